// The whiteboard frames (0x1500 to 0x1513): what a board set writes to the
// room's whiteboard server over its reliable session (login, goodbye, the
// document request and the four node operations) and what it reads back
// (the login reply, the goodbye, the document in chunks and the node
// operations of the others). Every frame is little-endian and packed by
// CXmlMsgIOPack (a flag byte, then the body, zlib-compressed from 257 bytes
// on). Strings are a u16 length counting their terminating zero, then the
// bytes; an absent string has length 0.
//
// Frames the session cannot take at the moment (its send buffer is full)
// wait here in order and go out with Flush() when the session says it is
// writable again; a writer answers false only when a frame can neither be
// sent nor kept. Main thread only (the session's events are handled there).
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "framecore/xmlprotocolparser/SessionManagerSink.h"
#include "framecore/xmlprotocolparser/XmlMsgIOPack.h"
#include "framecore/zarivuve/WGuid.h"

class IMemoryAllocator;
class ISessionManager2;

namespace WBFrame {
constexpr uint16_t kLoginReq = 0x1500;
constexpr uint16_t kBye = 0x1501;
constexpr uint16_t kGetDocReq = 0x1503;
constexpr uint16_t kClearDoc = 0x1504;
constexpr uint16_t kInsertDocNode = 0x1505;
constexpr uint16_t kModifyDocNode = 0x1506;
constexpr uint16_t kDelDocNode = 0x1507;
constexpr uint16_t kLoginRep = 0x1510;
constexpr uint16_t kDocChunk = 0x1513;
// No frame is longer.
constexpr uint32_t kMaxFrame = 65000;
// The longest shared document taken from a server; a larger announced size
// is refused before anything is allocated.
constexpr uint32_t kMaxDocSize = 32u * 1024 * 1024;
// Frames kept while the session is busy; beyond these a writer fails.
constexpr size_t kMaxQueuedFrames = 4096;
}  // namespace WBFrame

// Where received frames go (the set controller). Strings are terminated
// inside the frame; null for an absent string.
class IXMLDocMsgReaderCallback {
public:
    virtual bool OnLoginRep(uint16_t result) = 0;
    virtual bool OnBye() = 0;
    virtual bool OnGetDocRep(char* document, uint32_t size) = 0;
    virtual bool OnClearDoc() = 0;
    virtual bool OnInsertDocNode(uint8_t first, uint8_t second, char* path, char* name, char* xml) = 0;
    virtual bool OnModifyDocNode(char* path, char* xml) = 0;
    virtual bool OnDelDocNode(char* path) = 0;

protected:
    ~IXMLDocMsgReaderCallback() = default;
};

// What the shared-document mapping writes through. True when the frame was
// sent or is kept to be sent.
class IXMLDocMsgWriter {
public:
    virtual bool WriteLoginReq(uint32_t userID, uint32_t checkCode, GUID const& serverGuid) = 0;
    virtual bool WriteBye() = 0;
    virtual bool WriteGetDocReq() = 0;
    virtual bool WriteClearDoc() = 0;
    virtual bool WriteInsertDocNode(uint8_t first, uint8_t second, char const* path, char const* name,
                                    char const* xml) = 0;
    virtual bool WriteModifyDocNode(char const* path, char const* xml) = 0;
    virtual bool WriteDelDocNode(char const* path) = 0;

protected:
    ~IXMLDocMsgWriter() = default;
};

class IXMLDocMsgProcessor {
public:
    // One received payload; false when it was not read (or the reader said
    // false).
    virtual bool ProcessMsg(uint8_t const* data, uint32_t length) = 0;
    virtual ~IXMLDocMsgProcessor() = default;
};

class CMultiWBMsgProcessor : public IXMLDocMsgProcessor, public IXMLDocMsgWriter {
public:
    CMultiWBMsgProcessor();
    ~CMultiWBMsgProcessor() override;
    CMultiWBMsgProcessor(CMultiWBMsgProcessor const&) = delete;
    CMultiWBMsgProcessor& operator=(CMultiWBMsgProcessor const&) = delete;

    // False without a session manager or an allocator (the allocator is
    // only checked: buffers are the processor's own).
    bool Init(IXMLDocMsgReaderCallback* reader, ISessionManager2* sessionManager, IMemoryAllocator* allocator,
              uint16_t sessionID);
    void Release();

    bool ProcessMsg(uint8_t const* data, uint32_t length) override;

    bool WriteLoginReq(uint32_t userID, uint32_t checkCode, GUID const& serverGuid) override;
    bool WriteBye() override;
    bool WriteGetDocReq() override;
    bool WriteClearDoc() override;
    bool WriteInsertDocNode(uint8_t first, uint8_t second, char const* path, char const* name,
                            char const* xml) override;
    bool WriteModifyDocNode(char const* path, char const* xml) override;
    bool WriteDelDocNode(char const* path) override;

    // The session can take more: sends what waits, in order, until it is
    // busy again. False when a frame was refused for another reason (it is
    // dropped then, as the session is gone).
    bool Flush();
    size_t QueuedFrames() const { return m_Queue.size(); }
    bool IsLoggedIn() const { return m_bLoggedIn; }
    bool IsGathering() const { return m_bGathering; }

private:
    bool Send(std::vector<uint8_t> const& frame);
    bool SendPacked(uint8_t* data, uint32_t length);
    bool OnDocChunk(uint8_t* p, uint32_t n);
    void DropGathering();

    bool m_bLoggedIn = false;
    ISessionManager2* m_pSessionManager = nullptr;
    IMemoryAllocator* m_pAllocator = nullptr;
    IXMLDocMsgReaderCallback* m_pReader = nullptr;
    uint16_t m_wSessionID = 0;
    CSessionManagerSink m_Sink;
    CXmlMsgIOPack m_Pack;
    bool m_bPackReady = false;
    // The document being gathered.
    bool m_bGathering = false;
    uint32_t m_dwDocSize = 0;
    std::vector<char> m_Doc;
    // Packed frames the session was too busy to take.
    std::deque<std::vector<uint8_t>> m_Queue;
};
