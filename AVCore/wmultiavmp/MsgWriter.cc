/*
 * Turns control commands and channel messages into bytes and hands them to the session manager.
 * Control commands go out as text, channel logins and byes as small locals, and AV and QoS units
 * through one shared buffer with a type byte in front. These paths meet in Send, which fails while
 * no session manager is set; the void writers drop its result.
 */
#include "AVCore/wmultiavmp/MsgWriter.h"

#include <cstring>

#include "framecore/sessionmanager/ISessionManager2.h"

namespace WMultiAVMP {

// The pointer is loaded once, so SetSessionManager on another thread cannot change it between the
// test and the call. A result other than S_OK counts as not sent.
bool CMsgWriter::Send(uint16_t session, uint8_t* data, uint32_t length) {
    ISessionManager2* sessions = m_pSessionManager.load();
    if (!sessions) return false;
    return sessions->Send(session, data, length) == S_OK;
}

// Send takes a writable pointer, so the const text is copied first. The length leaves out the
// terminating zero.
bool CMsgWriter::SendText(std::string const& text, uint16_t session) {
    std::string copy = text;
    return Send(session, reinterpret_cast<uint8_t*>(copy.data()), static_cast<uint32_t>(copy.size()));
}

void CMsgWriter::WriteLoginReq(GUID const& conference, uint32_t localUserID, uint32_t checkCode,
                               uint16_t session) {
    SendText(BuildLoginReq(conference, localUserID, checkCode), session);
}

void CMsgWriter::WriteRecvReq(uint8_t mediaType, uint8_t mediaID, GUID const& conference,
                              uint32_t localUserID, int8_t recv, uint32_t srcUserID, uint32_t /*checkCode*/,
                              uint16_t session) {
    ZARIVUVE::WAutoLock hold(&m_Lock);
    SendText(BuildRecvReq(mediaType, mediaID, conference, localUserID, recv, srcUserID), session);
}

void CMsgWriter::WriteSendEnableRep(uint8_t mediaType, uint8_t mediaID, GUID const& conference,
                                    uint32_t localUserID, int8_t send, uint16_t session) {
    SendText(BuildSendEnableRep(mediaType, mediaID, conference, localUserID, send), session);
}

void CMsgWriter::WriteRecvPauseReq(uint8_t mediaType, uint8_t mediaID, GUID const& conference,
                                   uint32_t localUserID, uint32_t srcUserID, int8_t pause, uint16_t session) {
    SendText(BuildRecvPauseReq(mediaType, mediaID, conference, localUserID, srcUserID, pause), session);
}

void CMsgWriter::WriteBye(GUID const& conference, uint32_t localUserID, uint16_t session) {
    SendText(BuildBye(conference, localUserID), session);
}

// The message is built in a local, so this needs no hold on m_Buffer.
void CMsgWriter::WriteSendLoginReq(uint32_t channelID, uint32_t checkCode, uint16_t session) {
    auto m = BuildChannelLogin(kChanSendLoginReq, channelID, checkCode);
    Send(session, m.data(), static_cast<uint32_t>(m.size()));
}

void CMsgWriter::WriteRecvLoginReq(uint32_t channelID, uint32_t checkCode, uint16_t session) {
    auto m = BuildChannelLogin(kChanRecvLoginReq, channelID, checkCode);
    Send(session, m.data(), static_cast<uint32_t>(m.size()));
}

void CMsgWriter::WriteSendBye(uint16_t session) {
    auto m = BuildChannelBye(kChanSendBye);
    Send(session, m.data(), static_cast<uint32_t>(m.size()));
}

void CMsgWriter::WriteRecvBye(uint16_t session) {
    auto m = BuildChannelBye(kChanRecvBye);
    Send(session, m.data(), static_cast<uint32_t>(m.size()));
}

// The type byte takes one place in the buffer: with a limit of 1,430, a unit of 1,429 bytes just
// fits and goes out as 1,430.
bool CMsgWriter::WriteUnit(uint8_t type, uint8_t const* unit, uint32_t length, uint16_t session) {
    if (!unit || length >= kChanMaxMessage) return false;
    ZARIVUVE::WAutoLock hold(&m_Lock);
    m_Buffer[0] = type;
    std::memcpy(m_Buffer + 1, unit, length);
    // Still under the lock, because Send reads m_Buffer and another thread's unit would overwrite
    // it.
    return Send(session, m_Buffer, length + 1);
}

bool CMsgWriter::WriteAVData(uint8_t const* unit, uint32_t length, uint16_t session) {
    return WriteUnit(kChanAVData, unit, length, session);
}

bool CMsgWriter::WriteQosData(uint8_t const* unit, uint32_t length, uint16_t session) {
    return WriteUnit(kChanQosData, unit, length, session);
}

}  // namespace WMultiAVMP
