// Turns one XML command element into the payload of one session data packet
// and back:
//
//   offset 0: form flag, 0 = plain, 1 = zlib stream (compress, default level)
//   offset 1: the compact XML text, or its compressed form
//
// Texts of 257 bytes or more are compressed when compression is on and the
// compressed form fits; otherwise the text goes plain. Every payload fits in
// one reliable session data packet, so the longest text sent is
// kMaxSendText bytes. A received text may inflate to kMaxRecvText bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framecore/xmlprotocolparser/IConfSessionSink.h"
#include "framecore/zarivuve/WLock.h"

class TiXmlElement;

class CXmlMsgIOPack {
public:
    // A session packet is at most 65,535 bytes; a reliable data packet spends
    // 7 of them on its header and sequence number.
    static constexpr uint32_t kMaxSessionPayload = 65535 - 7;
    // The flag byte takes one more.
    static constexpr uint32_t kMaxSendText = kMaxSessionPayload - 1;
    // Shorter texts are never compressed.
    static constexpr uint32_t kMinCompressText = 257;
    // What a received payload may unpack to.
    static constexpr uint32_t kMaxRecvText = 65535;
    static constexpr uint32_t kBufferSize = 65536;

    CXmlMsgIOPack();
    virtual ~CXmlMsgIOPack();

    CXmlMsgIOPack(const CXmlMsgIOPack&) = delete;
    CXmlMsgIOPack& operator=(const CXmlMsgIOPack&) = delete;

    // A null sink fails and changes nothing. Mode 1 allocates the buffers
    // and turns compression on; other modes leave the packer unable to pack
    // or unpack.
    bool Init(IConfSessionSink* sink, int mode);
    void Release();

    // Packs the element and hands it to the sink. The sink's result, or
    // E_FAIL when the element cannot be packed (nothing is sent then).
    HRESULT Output(TiXmlElement& element, unsigned short sessionID);
    bool Pack(TiXmlElement& element, unsigned char*& data, unsigned int& length);

    // Byte-level forms. The output points into this packer's own buffer and
    // stays valid until its next packing (or unpacking); they take no lock.
    bool Pack(const unsigned char* text, unsigned int length, unsigned char*& data,
              unsigned int& packedLength);
    bool UnPack(const unsigned char* payload, unsigned int length, unsigned char*& text,
                unsigned int& textLength);

    // Unpacks the payload and parses it into `element`; true only when the
    // text is a well-formed element named "cmd".
    bool Input(const unsigned char* payload, unsigned int length, TiXmlElement& element);

    void SetCompress(bool on) { m_nCompress = on ? 1 : 0; }

private:
    IConfSessionSink* m_pSink = nullptr;
    ZARIVUVE::WLock m_Lock;
    std::string m_strText;
    std::unique_ptr<unsigned char[]> m_pPackBuf;
    std::unique_ptr<unsigned char[]> m_pUnpackBuf;
    int32_t m_nCompress = 0;
};
