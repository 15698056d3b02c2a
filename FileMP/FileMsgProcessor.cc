/*
 * Builds the transfer's outgoing messages byte by byte and turns received payloads into calls on
 * two readers. A writer fills a small zeroed array on its stack or, for the messages carrying a
 * name or a file block, the shared buffer, and then hands the bytes to the session manager through
 * Send. WriteFileDataInPlace works in the caller's buffer instead. In the other direction
 * ProcessMsg has DecodeFileMsg check the exact length and fill a FileMsgUnit, then picks the
 * control or the data reader by id. Init has to come first: without a session manager nothing is
 * sent or delivered.
 */
#include "FileMP/FileMsgProcessor.h"

#include <cstdio>
#include <cstring>

#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WUtf8.h"
#include "framecore/zarivuve/WUtf8Field.h"

namespace {

using namespace FileMsg;

// Low byte first whatever the host's byte order: 0x1234 is stored as 34 12. Storing single bytes
// also lets a field stand at an unaligned offset.
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t Get16(uint8_t const* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Get32(uint8_t const* p) {
    // Each byte is widened before its shift. Left as a promoted int, a top byte of 0x80 or more
    // shifted by 24 would run into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Fills exactly 16 bytes. Data4 is a plain byte array, so it is copied without reordering.
void PutGuid(uint8_t* p, GUID const& g) {
    Put32(p, g.Data1);
    Put16(p + 4, g.Data2);
    Put16(p + 6, g.Data3);
    std::memcpy(p + 8, g.Data4, 8);
}

// The process-wide buffer of the three long messages.
struct SharedSendBuffer {
    ZARIVUVE::WMutex lock;
    // The writers do not compare their total with this size. It must therefore cover the longest
    // message they build: 36 + kMaxNameBytes for a login request, kFileDataHeadSize + kBlockSize
    // for file data.
    uint8_t bytes[kSendBufferSize] QV_GUARDED_BY(lock);
};

// A function-local static is built on first use, and the language makes that first use safe
// between threads.
SharedSendBuffer& Shared() {
    static SharedSendBuffer buffer;
    return buffer;
}

// A name of n bytes (terminator counted): the bytes before the last one, up
// to the first zero. Invalid UTF-8 or more than kMaxNameChars characters
// give an invalid name.
void ReadName(uint8_t const* p, uint16_t n, FileMsgUnit& out) {
    out.name.clear();
    out.nameValid = true;
    // Without this return, n - 1 below would be -1 and turn into a huge string length.
    if (n == 0) return;
    std::string text(reinterpret_cast<char const*>(p), n - 1);
    // Cuts at an embedded zero. For n = 6 and the bytes "ab", 0, "cd", 0, the line above copies
    // five bytes and this one leaves "ab".
    text.resize(std::strlen(text.c_str()));
    // The character limit applies to the converted text, not to the UTF-8 bytes. A bad name is
    // emptied but does not make DecodeFileMsg refuse the message; only nameValid tells it from a
    // name that was not given.
    if (!ZARIVUVE::Utf8ToWide(text.c_str(), out.name) || out.name.size() > kMaxNameChars) {
        out.name.clear();
        out.nameValid = false;
    }
}

}  // namespace

bool DecodeFileMsg(uint8_t const* p, uint32_t length, FileMsgUnit& out) {
    // Clears whatever an earlier message left, so fields that this id does not carry read as zero
    // or empty.
    out = FileMsgUnit{};
    if (!p || length < 2) return false;
    out.id = Get16(p);
    switch (out.id) {
        case kBye:
            // The two bytes after the id have to be present but are not looked at.
            return length == 4;
        case kSendLoginRep: {
            // A name of length 0 is read as "no name".
            if (length < 6 || length != 6u + Get16(p + 4)) return false;
            out.result = Get16(p + 2);
            ReadName(p + 6, Get16(p + 4), out);
            return true;
        }
        case kRecvLoginRep: {
            // The minimum is tested first because the name length itself stands in bytes 10 and
            // 11. The total must then match exactly: a name length of 6 needs a payload of 18
            // bytes, and one byte more or less is refused.
            if (length < 12 || length != 12u + Get16(p + 10)) return false;
            out.result = Get16(p + 2);
            out.totalBytes = Get32(p + 4);
            out.subFileCount = Get16(p + 8);
            ReadName(p + 12, Get16(p + 10), out);
            return true;
        }
        case kSendRep:
            if (length != 14) return false;
            out.result = Get16(p + 2);
            out.index = Get16(p + 4);
            out.channelID = Get32(p + 6);
            out.channelTag = Get32(p + 10);
            return true;
        case kRecvRep: {
            if (length < 22 || length != 22u + Get16(p + 20)) return false;
            out.result = Get16(p + 2);
            out.index = Get16(p + 4);
            out.channelID = Get32(p + 6);
            out.channelTag = Get32(p + 10);
            out.size = Get32(p + 14);
            // Both flags are passed on as the raw bytes received, not reduced to 0 or 1.
            out.compressed = p[18];
            out.mainFile = p[19];
            ReadName(p + 22, Get16(p + 20), out);
            return true;
        }
        case kFileSeek:
            if (length != 10) return false;
            out.channelID = Get32(p + 2);
            out.offset = Get32(p + 6);
            return true;
        case kSendOK:
        case kRecvOK:
            if (length != 6) return false;
            out.channelID = Get32(p + 2);
            return true;
        case kFileData: {
            // The sum is taken in 64 bits so that a huge block length cannot wrap: 14 + 0xFFFFFFFF
            // would be 13 in 32 bits. A block length of 0 passes, with a payload of exactly 14
            // bytes.
            if (length < 14 || uint64_t{length} != 14u + uint64_t{Get32(p + 10)}) return false;
            out.channelID = Get32(p + 2);
            out.offset = Get32(p + 6);
            out.dataLength = Get32(p + 10);
            // No copy is made, so the unit must not be used after the payload is gone.
            out.data = p + 14;
            return true;
        }
        default:
            return false;
    }
}

// The three pointers are borrowed: nothing here deletes them, so they must outlive their use. A
// refused call leaves earlier settings as they were.
bool CFileMsgProcessor::Init(ISessionManager* sessionManager, CFileControlMsgReader* control,
                             CFileDataMsgReader* data) {
    if (!sessionManager) return false;
    m_pSessionManager = sessionManager;
    m_pControl = control;
    m_pData = data;
    return true;
}

bool CFileMsgProcessor::NameBytes(wchar_t const* name, std::string& out) {
    out.clear();
    if (!name) return true;
    // The string's size leaves out the terminator while kMaxNameBytes counts it, hence the + 1. A
    // null name has already returned true with an empty result.
    if (!ZARIVUVE::WideToUtf8(name, out) || out.size() + 1 > kMaxNameBytes) {
        out.clear();
        return false;
    }
    return true;
}

// Writers using the shared buffer call this with its lock held, so no other writer can change the
// bytes before the session manager's Send returns.
HRESULT CFileMsgProcessor::Send(uint16_t session, uint8_t* data, uint32_t length) {
    if (!m_pSessionManager) return E_FAIL;
    return m_pSessionManager->Send(session, data, length);
}

HRESULT CFileMsgProcessor::WriteSendLoginReq(uint32_t userID, uint32_t checkCode, GUID const& fileGuid,
                                             uint32_t totalBytes, uint16_t subFileCount,
                                             wchar_t const* mainFileName, uint16_t session) {
    // The main file's name only tells the server what to call the file: one
    // that does not fit is cut at a character.
    std::string name;
    if (mainFileName && !ZARIVUVE::WideToUtf8(mainFileName, name)) name.clear();
    name = ZARIVUVE::CutUtf8(name, kMaxNameBytes - 1);
    // Null and empty names differ on the wire: null gives length 0 and no bytes, while an empty or
    // unconvertible name gives length 1, the terminator alone. The cut above to kMaxNameBytes - 1
    // leaves room for that terminator.
    const uint16_t n = mainFileName ? static_cast<uint16_t>(name.size() + 1) : 0;
    SharedSendBuffer& buf = Shared();
    ZARIVUVE::WMutexLock hold(buf.lock);
    uint8_t* p = buf.bytes;
    Put16(p, kSendLoginReq);
    // The shared buffer still holds the previous message, so these unused bytes need clearing by
    // hand. The stack arrays of the short messages start zeroed.
    p[2] = 0;
    p[3] = 0;
    Put32(p + 4, userID);
    Put32(p + 8, checkCode);
    PutGuid(p + 12, fileGuid);
    Put32(p + 28, totalBytes);
    Put16(p + 32, subFileCount);
    Put16(p + 34, n);
    if (n) std::memcpy(p + 36, name.c_str(), n);
    return Send(session, p, 36u + n);
}

HRESULT CFileMsgProcessor::WriteRecvLoginReq(uint32_t userID, uint32_t checkCode, GUID const& fileGuid,
                                             uint16_t session) {
    uint8_t p[28] = {};
    Put16(p, kRecvLoginReq);
    Put32(p + 4, userID);
    Put32(p + 8, checkCode);
    PutGuid(p + 12, fileGuid);
    return Send(session, p, sizeof p);
}

HRESULT CFileMsgProcessor::WriteBye(uint16_t session) {
    uint8_t p[4] = {};
    Put16(p, kBye);
    return Send(session, p, sizeof p);
}

HRESULT CFileMsgProcessor::WriteSendReq(SubFileItem const& item, uint16_t session) {
    std::string name;
    // Unlike the main file's name in the login request, a name that does not fit is refused here
    // rather than cut. The index has 16 bits on the wire, where 65536 would arrive as 0.
    if (!NameBytes(item.strName.c_str(), name) || item.dwIndex > 0xFFFF) return E_INVALIDARG;
    const auto n = static_cast<uint16_t>(name.size() + 1);
    SharedSendBuffer& buf = Shared();
    // Taken after the conversion, so other writers wait only for the filling and the sending.
    ZARIVUVE::WMutexLock hold(buf.lock);
    uint8_t* p = buf.bytes;
    Put16(p, kSendReq);
    Put16(p + 2, static_cast<uint16_t>(item.dwIndex));
    Put32(p + 4, item.dwSize);
    p[8] = item.bCompress ? 1 : 0;
    p[9] = item.bMainFile ? 1 : 0;
    Put16(p + 10, n);
    std::memcpy(p + 12, name.c_str(), n);
    return Send(session, p, 12u + n);
}

HRESULT CFileMsgProcessor::WriteRecvReq(uint16_t index, uint16_t session) {
    uint8_t p[4] = {};
    Put16(p, kRecvReq);
    Put16(p + 2, index);
    return Send(session, p, sizeof p);
}

// Byte 3 stays zero and keepSession is reduced to 0 or 1, so the channel id starts at offset 4.
HRESULT CFileMsgProcessor::WriteStart(uint16_t id, uint32_t channelID, int8_t keepSession,
                                      uint32_t channelTag, uint16_t session) {
    uint8_t p[12] = {};
    Put16(p, id);
    p[2] = keepSession ? 1 : 0;
    Put32(p + 4, channelID);
    Put32(p + 8, channelTag);
    return Send(session, p, sizeof p);
}

HRESULT CFileMsgProcessor::WriteSendStart(uint32_t channelID, int8_t keepSession, uint32_t channelTag,
                                          uint16_t session) {
    return WriteStart(kSendStart, channelID, keepSession, channelTag, session);
}

HRESULT CFileMsgProcessor::WriteRecvStart(uint32_t channelID, int8_t keepSession, uint32_t channelTag,
                                          uint16_t session) {
    return WriteStart(kRecvStart, channelID, keepSession, channelTag, session);
}

HRESULT CFileMsgProcessor::WriteFileSeek(uint32_t channelID, uint32_t offset, uint16_t session) {
    // This layout has no padding: the channel id follows the id directly at offset 2.
    uint8_t p[10] = {};
    Put16(p, kFileSeek);
    Put32(p + 2, channelID);
    Put32(p + 6, offset);
    return Send(session, p, sizeof p);
}

HRESULT CFileMsgProcessor::WriteChannelOnly(uint16_t id, uint32_t channelID, uint16_t session) {
    uint8_t p[6] = {};
    Put16(p, id);
    Put32(p + 2, channelID);
    return Send(session, p, sizeof p);
}

HRESULT CFileMsgProcessor::WriteSendOK(uint32_t channelID, uint16_t session) {
    return WriteChannelOnly(kSendOK, channelID, session);
}

HRESULT CFileMsgProcessor::WriteRecvOK(uint32_t channelID, uint16_t session) {
    const HRESULT hr = WriteChannelOnly(kRecvOK, channelID, session);
    if (FAILED(hr)) std::printf("hr:%ld\n", static_cast<long>(hr));
    return hr;
}

namespace {

// Fills bytes 0 to 13, the same layout DecodeFileMsg reads, with the block expected right behind.
// kFileDataHeadSize must agree with that.
void PutFileDataHead(uint8_t* p, uint32_t channelID, uint32_t offset, uint32_t length) {
    Put16(p, kFileData);
    Put32(p + 2, channelID);
    Put32(p + 6, offset);
    Put32(p + 10, length);
}

}  // namespace

HRESULT CFileMsgProcessor::WriteFileData(uint32_t channelID, uint32_t offset, uint8_t const* data,
                                         uint32_t length, uint16_t session) {
    // The upper limit is what keeps the copy below inside the shared buffer.
    if (!data || length == 0 || length > kBlockSize) return E_INVALIDARG;
    SharedSendBuffer& buf = Shared();
    ZARIVUVE::WMutexLock hold(buf.lock);
    uint8_t* p = buf.bytes;
    PutFileDataHead(p, channelID, offset, length);
    std::memcpy(p + kFileDataHeadSize, data, length);
    return Send(session, p, kFileDataHeadSize + length);
}

// Takes no lock because the shared buffer is not involved. The caller must keep other threads off
// the message until this returns, and its first kFileDataHeadSize bytes are overwritten.
HRESULT CFileMsgProcessor::WriteFileDataInPlace(uint32_t channelID, uint32_t offset, uint8_t* message,
                                                uint32_t length, uint16_t session) {
    if (!message || length == 0 || length > kBlockSize) return E_INVALIDARG;
    PutFileDataHead(message, channelID, offset, length);
    return Send(session, message, kFileDataHeadSize + length);
}

// A refused payload, an absent reader and a reader's own refusal all come back as false, so the
// caller cannot tell them apart. Control readers take userValue2 before userValue1, the reverse of
// the order here.
bool CFileMsgProcessor::ProcessMsg(uint32_t userValue1, uint32_t userValue2, uint8_t* data, uint32_t length,
                                   uint16_t session) {
    if (!m_pSessionManager) return false;
    FileMsgUnit m;
    if (!DecodeFileMsg(data, length, m)) return false;
    switch (m.id) {
        case kBye:
            return m_pControl && m_pControl->OnBye(userValue2, userValue1, session);
        case kSendLoginRep:
            // The name belongs to the local unit, so a reader that wants to keep it has to copy
            // it.
            return m_pControl &&
                   m_pControl->OnSendLoginRep(userValue2, userValue1, m.result, m.name.data(), session);
        case kRecvLoginRep:
            return m_pControl && m_pControl->OnRecvLoginRep(userValue2, userValue1, m.totalBytes, m.result,
                                                            m.subFileCount, m.name.data(), session);
        case kSendRep:
            return m_pControl && m_pControl->OnSendRep(userValue2, userValue1, m.channelID, m.channelTag,
                                                       m.index, m.result, session);
        case kRecvRep: {
            if (!m_pControl) return false;
            SubFileItem item;
            item.dwChannelID = m.channelID;
            item.dwChannelTag = m.channelTag;
            item.dwIndex = m.index;
            item.dwSize = m.size;
            item.bCompress = m.compressed;
            item.bMainFile = m.mainFile;
            // An invalid name arrives here already emptied. Fields the message does not carry stay
            // as a new SubFileItem has them.
            item.strName = m.name;
            return m_pControl->OnRecvRep(userValue2, userValue1, m.channelID, m.channelTag, item, m.result,
                                         session);
        }
        case kFileSeek:
            return m_pData && m_pData->OnSeek(m.channelID, m.offset, session);
        case kSendOK:
            return m_pData && m_pData->OnSendOK(m.channelID, session);
        case kRecvOK:
            return m_pData && m_pData->OnRecvOK(m.channelID, session);
        case kFileData:
            // Dropping const is sound because the pointer leads into the payload, which came in as
            // writable memory.
            return m_pData && m_pData->OnFileData(m.channelID, m.offset, const_cast<uint8_t*>(m.data),
                                                  m.dataLength, session);
        default:
            return false;
    }
}
