/*
 * Packs a command element into a flagged payload for the session sink, and unpacks a received
 * payload into an element. Output prints the element into m_strText, packs that text into
 * m_pPackBuf and sends it from there; Input goes through m_pUnpackBuf to the XML loader. Init with
 * mode 1 has to come first, since packing and unpacking fail without the buffers. The
 * element-level calls hold m_Lock while they use these shared members.
 */
#include "framecore/xmlprotocolparser/XmlMsgIOPack.h"

#include <tinyxml.h>
#include <zlib.h>

#include <cstring>

#include "framecore/xmlprotocolparser/WXmlParser.h"

CXmlMsgIOPack::CXmlMsgIOPack() = default;

CXmlMsgIOPack::~CXmlMsgIOPack() {
    Release();
}

bool CXmlMsgIOPack::Init(IConfSessionSink* sink, int mode) {
    if (!sink) return false;
    m_pSink = sink;
    m_strText.reserve(kBufferSize);
    if (mode == 1) {
        if (!m_pPackBuf) m_pPackBuf = std::make_unique<unsigned char[]>(kBufferSize);
        if (!m_pUnpackBuf) m_pUnpackBuf = std::make_unique<unsigned char[]>(kBufferSize);
        std::memset(m_pPackBuf.get(), 0, kBufferSize);
        std::memset(m_pUnpackBuf.get(), 0, kBufferSize);
        m_nCompress = 1;
    }
    return true;
}

void CXmlMsgIOPack::Release() {
    m_pUnpackBuf.reset();
    m_pPackBuf.reset();
}

HRESULT CXmlMsgIOPack::Output(TiXmlElement& element, unsigned short sessionID) {
    // Held until Send returns, because data points into m_pPackBuf and another Output would
    // overwrite it. Pack takes the same lock again on this thread, so the lock must allow
    // re-entry.
    ZARIVUVE::WAutoLock hold(&m_Lock);
    unsigned char* data = nullptr;
    unsigned int length = 0;
    if (!m_pSink || !Pack(element, data, length)) return E_FAIL;
    return m_pSink->Send(sessionID, data, length);
}

bool CXmlMsgIOPack::Pack(TiXmlElement& element, unsigned char*& data, unsigned int& length) {
    ZARIVUVE::WAutoLock hold(&m_Lock);
    m_strText.clear();
    m_strText << element;
    // A size beyond 32 bits is clamped so that it still exceeds kMaxSendText and is refused; a
    // bare cast would turn 4294967297 into 1.
    return Pack(reinterpret_cast<const unsigned char*>(m_strText.data()),
                static_cast<unsigned int>(m_strText.size() > UINT32_MAX ? UINT32_MAX : m_strText.size()),
                data, length);
}

bool CXmlMsgIOPack::Pack(const unsigned char* text, unsigned int length, unsigned char*& data,
                         unsigned int& packedLength) {
    if (!m_pPackBuf || (!text && length > 0) || length > kMaxSendText) return false;
    unsigned char* out = m_pPackBuf.get();
    if (m_nCompress == 1 && length >= kMinCompressText) {
        // The limit is 65527, not the buffer size: a stream that needs more makes compress fail,
        // and the text goes plain.
        uLongf compressed = kMaxSendText;
        if (compress(out + 1, &compressed, text, length) == Z_OK) {
            out[0] = 1;
            data = out;
            packedLength = static_cast<unsigned int>(compressed) + 1;
            return true;
        }
    }
    out[0] = 0;
    if (length > 0) std::memcpy(out + 1, text, length);
    data = out;
    packedLength = length + 1;
    return true;
}

bool CXmlMsgIOPack::UnPack(const unsigned char* payload, unsigned int length, unsigned char*& text,
                           unsigned int& textLength) {
    if (!payload || length < 2 || !m_pUnpackBuf) return false;
    unsigned char* out = m_pUnpackBuf.get();
    uint32_t n = 0;
    switch (payload[0]) {
        case 0:
            n = length - 1;
            if (n > kMaxRecvText) return false;
            std::memcpy(out, payload + 1, n);
            break;
        case 1: {
            uLongf inflated = kBufferSize;
            if (uncompress(out, &inflated, payload + 1, length - 1) != Z_OK) return false;
            // Exactly 65536 inflated bytes would fill the buffer and leave no room for the
            // terminator at out[n].
            if (inflated > kMaxRecvText) return false;
            n = static_cast<uint32_t>(inflated);
            break;
        }
        default:
            return false;
    }
    out[n] = 0;
    text = out;
    textLength = n;
    return true;
}

bool CXmlMsgIOPack::Input(const unsigned char* payload, unsigned int length, TiXmlElement& element) {
    ZARIVUVE::WAutoLock hold(&m_Lock);
    unsigned char* text = nullptr;
    unsigned int textLength = 0;
    if (!UnPack(payload, length, text, textLength)) return false;
    return WXmlParser_LoadCommand(element, reinterpret_cast<const char*>(text),
                                  static_cast<int>(textLength)) != nullptr;
}
