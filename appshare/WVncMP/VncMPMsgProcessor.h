// The sharing frame protocol: the system's own frames that carry the view's
// RFB bytes as the packets of one reliable session to the sharing relay.
//
// Frames (little-endian): the control frames of a view and a host, each of
// one exact length, and VncData, which carries one message of RFB bytes
// (one flush of the out-stream) cut into fragments of at most 64,512 bytes
// under one sequence number. Sending queues what the session cannot take
// at the moment, so fragments never overtake each other; SendData drains
// the queue when the session can send again (event 0x1007). Receiving
// reassembles fragments into a bounded buffer and drops a broken sequence
// whole: a fragment out of order, of another count, or beyond the buffer
// ends the message, and the rest of its fragments are dropped with it.
//
// Viewer thread only (checked: the first of WriteData, SendData and
// ProcessMsg binds it), except that control frames may be written from any
// thread (they only call ISessionManager::Send), and that Init and Release
// run on the owner's thread while the viewer thread is not running.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>

#include "appshare/WVncMP/IVncMPMsgReader.h"
#include "framecore/frameworksdk/IMemoryAllocator.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/zarivuve/WThreadChecker.h"

// Frame types.
constexpr uint16_t kVncFrameHostReq = 0x1300;
constexpr uint16_t kVncFrameHostBye = 0x1301;
constexpr uint16_t kVncFrameViewReq = 0x1302;
constexpr uint16_t kVncFrameViewBye = 0x1303;
constexpr uint16_t kVncFrameData = 0x1304;
constexpr uint16_t kVncFrameHostRep = 0x1310;
constexpr uint16_t kVncFrameViewRep = 0x1312;

// Frame lengths and limits.
constexpr uint32_t kVncHostReqLength = 28;
constexpr uint32_t kVncHostByeLength = 24;
constexpr uint32_t kVncViewReqLength = 32;
constexpr uint32_t kVncViewByeLength = 28;
constexpr uint32_t kVncHostRepLength = 26;
constexpr uint32_t kVncViewRepLength = 30;
constexpr uint32_t kVncDataHeaderLength = 6;
constexpr uint32_t kVncDataMaxPayload = 64512;
// A message travels in at most 255 fragments.
constexpr uint32_t kVncMaxMessage = 255 * kVncDataMaxPayload;
constexpr uint32_t kVncSendBufferSize = 65536;
// The viewer's reassembly buffer.
constexpr uint32_t kVncViewerReassemblySize = 4194304;

class CVncMPMsgProcessor {
public:
    CVncMPMsgProcessor() = default;
    ~CVncMPMsgProcessor();
    CVncMPMsgProcessor(const CVncMPMsgProcessor&) = delete;
    CVncMPMsgProcessor& operator=(const CVncMPMsgProcessor&) = delete;

    // False for a null pointer or session 0. A reassembly size of 0 means no
    // message of several fragments is ever delivered. The three objects are
    // not owned.
    bool Init(ISessionManager* sessionManager, IMemoryAllocator* allocator, IVncMPMsgReader* reader,
              uint16_t sessionId, uint32_t reassemblySize);
    // Returns every buffer and resets the sequence numbers; the bindings of
    // Init stay.
    void Release();

    // Control frames go out at once and are never queued; the result is
    // Send's.
    HRESULT WriteViewReq(GUID const& relay, uint32_t localUserId, uint32_t remoteUserId, uint32_t checkCode);
    HRESULT WriteViewBye(GUID const& relay, uint32_t localUserId, uint32_t remoteUserId);
    HRESULT WriteViewRep(GUID const& relay, uint32_t first, uint32_t second, uint16_t result);
    HRESULT WriteHostReq(GUID const& guid, uint32_t first, uint32_t second);
    HRESULT WriteHostRep(GUID const& guid, uint32_t value, uint16_t result);
    HRESULT WriteHostBye(GUID const& guid, uint32_t value);

    // One VncData message. Failures are logged; the sequence number
    // advances for every message below kVncMaxMessage, sent whole or not.
    void WriteData(uint8_t* data, uint32_t length);
    // Sends what the queue holds, in order, until the session refuses.
    void SendData();

    // One received session packet; the reader's answer, or false for a
    // frame that is ignored or dropped. Exceptions of the reader pass
    // through.
    bool ProcessMsg(uint8_t* frame, uint32_t length);

    uint32_t GetSendingDataLength() const { return m_dwSendingBytes; }
    void ClearSendingBuffer();
    bool AllocSendBuffer();

    uint16_t GetSessionID() const { return m_wSessionID; }
    ISessionManager* GetSessionManager() const { return m_pSessionManager; }

private:
    // One control frame of `length` bytes, all of whose fields are given.
    HRESULT WriteControl(uint16_t type, uint32_t length, bool reply, uint16_t result, GUID const& guid,
                         std::initializer_list<uint32_t> values);
    bool ProcessVncData(uint16_t seq, uint8_t count, uint8_t index, uint8_t* payload, uint32_t length);
    IWBuffer* TakeBuffer(uint32_t size);
    void Enqueue(IWBuffer* buffer, uint32_t length);

    ISessionManager* m_pSessionManager = nullptr;
    IMemoryAllocator* m_pAllocator = nullptr;
    IVncMPMsgReader* m_pReader = nullptr;
    uint16_t m_wSessionID = 0;
    ZARIVUVE::WThreadChecker m_ViewerThread;

    uint16_t m_wSendSeq = 0;
    std::deque<IWBuffer*> m_SendQueue;
    uint32_t m_dwSendingBytes = 0;
    IWBuffer* m_pSendBuffer = nullptr;

    // Reassembly: the message in progress and whether it broke.
    bool m_bStarted = false;
    bool m_bBroken = false;
    uint16_t m_wLastSeq = 0;
    uint8_t m_bLastCount = 0;
    uint8_t m_bLastIndex = 0;
    uint8_t* m_pReassembly = nullptr;
    uint32_t m_dwReassemblySize = 0;
    uint32_t m_dwGathered = 0;
};
