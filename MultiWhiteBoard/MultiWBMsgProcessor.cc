/*
 * Turns whiteboard operations into little-endian frames for a reliable session, and received
 * payloads back into calls on a reader. The writers build a frame body and hand it to Send, which
 * packs it and gives it to the session or queues it; Flush later drains that queue in order.
 * Inward, ProcessMsg unpacks a payload, checks its lengths and calls the reader, except that
 * document chunks are first collected until the announced size is reached. Init must succeed
 * before anything is sent or read, and every writer but the login request needs an accepted login.
 */
#include "MultiWhiteBoard/MultiWBMsgProcessor.h"

#include <cstring>

#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/zarivuve/WBaseDefs.h"

namespace {

uint16_t Get16(uint8_t const* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Get32(uint8_t const* p) {
    // Each byte is widened before its shift: a top byte of 0x80 or more shifted by 24 as an int
    // would reach the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The length a string field takes after its u16; 0 for an absent string.
size_t StringLength(char const* s) {
    // The zero is counted, so "abc" takes 4 and an empty string 1, which keeps an empty string
    // apart from an absent one.
    return s ? std::strlen(s) + 1 : 0;
}
void PutString(std::vector<uint8_t>& b, char const* s, size_t length) {
    Put16(b, static_cast<uint16_t>(length));
    if (length) b.insert(b.end(), s, s + length);  // with its zero
}
std::vector<uint8_t> Short(uint16_t id) {
    std::vector<uint8_t> b;
    Put16(b, id);
    Put16(b, 0);
    return b;
}

// Reads one string field at `at`; forces its last byte to zero so that it
// ends inside the frame whatever was sent. False when it does not fit.
bool TakeString(uint8_t* p, uint32_t n, uint32_t& at, char*& out) {
    // The sums are made in 64 bits so that they cannot wrap. With n = 12 and at = 4, a length of 6
    // just fits (6 + 6 = 12) and 7 is refused.
    if (static_cast<uint64_t>(at) + 2 > n) return false;
    const uint16_t length = Get16(p + at);
    at += 2;
    if (static_cast<uint64_t>(at) + length > n) return false;
    if (length == 0) {
        out = nullptr;
    } else {
        p[at + length - 1] = 0;
        out = reinterpret_cast<char*>(p + at);
    }
    at += length;
    return true;
}

}  // namespace

CMultiWBMsgProcessor::CMultiWBMsgProcessor() = default;

CMultiWBMsgProcessor::~CMultiWBMsgProcessor() {
    DropGathering();
    m_Pack.Release();
}

bool CMultiWBMsgProcessor::Init(IXMLDocMsgReaderCallback* reader, ISessionManager2* sessionManager,
                                IMemoryAllocator* allocator, uint16_t sessionID) {
    if (!sessionManager || !allocator) return false;
    // The sink gets its session manager before the pack is given the sink's address. If the pack
    // fails, m_bPackReady is false and both Send and ProcessMsg refuse.
    m_Sink.SetSessionManager(sessionManager);
    m_bPackReady = m_Pack.Init(&m_Sink, 1);
    if (!m_bPackReady) return false;
    m_pReader = reader;
    m_pSessionManager = sessionManager;
    m_pAllocator = allocator;
    m_wSessionID = sessionID;
    m_bLoggedIn = false;
    DropGathering();
    m_Queue.clear();
    return true;
}

void CMultiWBMsgProcessor::Release() {
    m_Pack.Release();
    m_bPackReady = false;
    m_bLoggedIn = false;
    DropGathering();
    m_Queue.clear();
    m_pReader = nullptr;
    m_wSessionID = 0;
}

bool CMultiWBMsgProcessor::Send(std::vector<uint8_t> const& frame) {
    if (!m_bPackReady || !m_pSessionManager || frame.size() > WBFrame::kMaxFrame) return false;
    unsigned char* packed = nullptr;
    unsigned int packedLength = 0;
    if (!m_Pack.Pack(frame.data(), static_cast<unsigned int>(frame.size()), packed, packedLength))
        return false;
    if (!m_Queue.empty()) {
        // Older frames wait: this one goes behind them.
        if (m_Queue.size() >= WBFrame::kMaxQueuedFrames) return false;
        m_Queue.emplace_back(packed, packed + packedLength);
        return true;
    }
    const HRESULT hr = m_pSessionManager->Send(m_wSessionID, packed, packedLength);
    if (hr == S_OK) return true;
    if (hr == E_SEND_BUFFER_FULL) {
        // The queue is empty on this path, so its limit needs no check. The packed bytes are
        // copied because they must last until Flush.
        m_Queue.emplace_back(packed, packed + packedLength);
        return true;
    }
    return false;
}

bool CMultiWBMsgProcessor::Flush() {
    while (!m_Queue.empty() && m_pSessionManager) {
        std::vector<uint8_t>& front = m_Queue.front();
        const HRESULT hr =
            m_pSessionManager->Send(m_wSessionID, front.data(), static_cast<uint32_t>(front.size()));
        // The refused frame stays at the front, so the next Flush tries it first and the order
        // holds.
        if (hr == E_SEND_BUFFER_FULL) return true;
        m_Queue.pop_front();
        if (hr != S_OK) {
            m_Queue.clear();
            return false;
        }
    }
    return true;
}

// The one writer without a login check, since the login comes from its reply. The body is 28
// bytes: 4 for the id and a zero, 8 for the two numbers and 16 for the GUID, written field by
// field.
bool CMultiWBMsgProcessor::WriteLoginReq(uint32_t userID, uint32_t checkCode, GUID const& serverGuid) {
    std::vector<uint8_t> b = Short(WBFrame::kLoginReq);
    Put32(b, userID);
    Put32(b, checkCode);
    Put32(b, serverGuid.Data1);
    Put16(b, serverGuid.Data2);
    Put16(b, serverGuid.Data3);
    b.insert(b.end(), serverGuid.Data4, serverGuid.Data4 + 8);
    return Send(b);
}

bool CMultiWBMsgProcessor::WriteBye() {
    return m_bLoggedIn && Send(Short(WBFrame::kBye));
}

bool CMultiWBMsgProcessor::WriteGetDocReq() {
    return m_bLoggedIn && Send(Short(WBFrame::kGetDocReq));
}

bool CMultiWBMsgProcessor::WriteClearDoc() {
    return m_bLoggedIn && Send(Short(WBFrame::kClearDoc));
}

bool CMultiWBMsgProcessor::WriteInsertDocNode(uint8_t first, uint8_t second, char const* path,
                                              char const* name, char const* xml) {
    if (!m_bLoggedIn) return false;
    const size_t l1 = StringLength(path), l2 = StringLength(name), l3 = StringLength(xml);
    // 10 is the id, the two single bytes and three u16 lengths. The limit also keeps each string
    // length within its u16, so the cast in PutString loses nothing.
    if (10 + l1 + l2 + l3 > WBFrame::kMaxFrame) return false;
    std::vector<uint8_t> b;
    b.reserve(10 + l1 + l2 + l3);
    Put16(b, WBFrame::kInsertDocNode);
    b.push_back(first);
    b.push_back(second);
    PutString(b, path, l1);
    PutString(b, name, l2);
    PutString(b, xml, l3);
    return Send(b);
}

bool CMultiWBMsgProcessor::WriteModifyDocNode(char const* path, char const* xml) {
    if (!m_bLoggedIn) return false;
    const size_t l1 = StringLength(path), l2 = StringLength(xml);
    if (6 + l1 + l2 > WBFrame::kMaxFrame) return false;
    std::vector<uint8_t> b;
    b.reserve(6 + l1 + l2);
    Put16(b, WBFrame::kModifyDocNode);
    PutString(b, path, l1);
    PutString(b, xml, l2);
    return Send(b);
}

bool CMultiWBMsgProcessor::WriteDelDocNode(char const* path) {
    if (!m_bLoggedIn) return false;
    const size_t l1 = StringLength(path);
    if (4 + l1 > WBFrame::kMaxFrame) return false;
    std::vector<uint8_t> b;
    Put16(b, WBFrame::kDelDocNode);
    PutString(b, path, l1);
    return Send(b);
}

bool CMultiWBMsgProcessor::ProcessMsg(uint8_t const* data, uint32_t length) {
    if (!data || length < 3 || !m_pReader || !m_bPackReady) return false;
    unsigned char* p = nullptr;
    unsigned int n = 0;
    if (!m_Pack.UnPack(data, length, p, n)) return false;
    if (n < 2) return false;
    switch (Get16(p)) {
        case WBFrame::kLoginRep: {
            if (n != 6) return false;
            const uint16_t result = Get16(p + 2);
            // Set before the reader is told, so that it can already write from inside OnLoginRep;
            // a non-zero result takes the login away.
            m_bLoggedIn = result == 0;
            return m_pReader->OnLoginRep(result);
        }
        case WBFrame::kBye:
            return n == 4 && m_pReader->OnBye();
        case WBFrame::kClearDoc:
            return n == 4 && m_pReader->OnClearDoc();
        case WBFrame::kInsertDocNode: {
            if (n < 4) return false;
            uint32_t at = 4;
            char *path = nullptr, *name = nullptr, *xml = nullptr;
            if (!TakeString(p, n, at, path) || !TakeString(p, n, at, name) || !TakeString(p, n, at, xml))
                return false;
            return m_pReader->OnInsertDocNode(p[2], p[3], path, name, xml);
        }
        case WBFrame::kModifyDocNode: {
            uint32_t at = 2;
            char *path = nullptr, *xml = nullptr;
            if (!TakeString(p, n, at, path) || !TakeString(p, n, at, xml)) return false;
            return m_pReader->OnModifyDocNode(path, xml);
        }
        case WBFrame::kDelDocNode: {
            // Here the string must fill the frame exactly; the first test makes sure its length
            // can be read at all.
            if (n < 4 || n != 4u + Get16(p + 2)) return false;
            uint32_t at = 2;
            char* path = nullptr;
            if (!TakeString(p, n, at, path)) return false;
            return m_pReader->OnDelDocNode(path);
        }
        case WBFrame::kDocChunk:
            return OnDocChunk(p, n);
        default:
            return false;
    }
}

// Gathers one document from chunks of a 10-byte header and at least one byte of text. For a size
// of 100000 sent as 60000 and 40000, the first chunk only fills m_Doc, and the second reaches the
// size and calls the reader.
bool CMultiWBMsgProcessor::OnDocChunk(uint8_t* p, uint32_t n) {
    if (n < 11) return false;
    const uint32_t docSize = Get32(p + 2);
    const uint16_t seq = Get16(p + 6);
    const uint16_t subLength = Get16(p + 8);
    if (n != 10u + subLength) return false;
    if (!m_bGathering) {
        // Only chunk 0 may open a document. An announced size of 0 is refused too, as subLength is
        // at least 1.
        if (seq != 0 || subLength > docSize || docSize > WBFrame::kMaxDocSize) {
            DropGathering();
            return false;
        }
        m_bGathering = true;
        m_dwDocSize = docSize;
        m_Doc.clear();
        m_Doc.reserve(static_cast<size_t>(docSize) + 1);
    } else if (seq == 0 || docSize != m_dwDocSize ||
               static_cast<uint64_t>(m_Doc.size()) + subLength > m_dwDocSize) {
        // Not a continuation of this document: what was gathered is dropped,
        // so that the next first chunk starts afresh.
        DropGathering();
        return false;
    }
    m_Doc.insert(m_Doc.end(), p + 10, p + 10 + subLength);
    if (m_Doc.size() < m_dwDocSize) return true;
    m_Doc.push_back(0);
    std::vector<char> doc;
    // The text moves to a local and the gathering is reset before the call, so the buffer lasts
    // through the callback and the reader finds the processor ready for another document.
    doc.swap(m_Doc);
    const uint32_t size = m_dwDocSize;
    DropGathering();
    return m_pReader->OnGetDocRep(doc.data(), size);
}

void CMultiWBMsgProcessor::DropGathering() {
    m_bGathering = false;
    m_dwDocSize = 0;
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<char>().swap(m_Doc);
}
