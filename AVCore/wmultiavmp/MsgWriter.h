// Sends the control commands and the media-channel messages of one session
// object (ControlCommands.h) through the session manager.
//
// Any thread: encoder threads, the QoS timer thread and the session thread
// send on the same writer; its lock serialises the one channel-message
// buffer. Send results are not reported except by Send itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "AVCore/wmultiavmp/ControlCommands.h"
#include "framecore/zarivuve/WGuid.h"
#include "framecore/zarivuve/WLock.h"

class ISessionManager2;

namespace WMultiAVMP {

class CMsgWriter {
public:
    CMsgWriter() = default;
    virtual ~CMsgWriter() = default;
    CMsgWriter(CMsgWriter const&) = delete;
    CMsgWriter& operator=(CMsgWriter const&) = delete;

    void SetSessionManager(ISessionManager2* sessions) { m_pSessionManager.store(sessions); }

    // True when the session manager took the payload.
    virtual bool Send(uint16_t session, uint8_t* data, uint32_t length);

    void WriteLoginReq(GUID const& conference, uint32_t localUserID, uint32_t checkCode, uint16_t session);
    void WriteRecvReq(uint8_t mediaType, uint8_t mediaID, GUID const& conference, uint32_t localUserID,
                      int8_t recv, uint32_t srcUserID, uint32_t checkCode, uint16_t session);
    void WriteSendEnableRep(uint8_t mediaType, uint8_t mediaID, GUID const& conference, uint32_t localUserID,
                            int8_t send, uint16_t session);
    void WriteRecvPauseReq(uint8_t mediaType, uint8_t mediaID, GUID const& conference, uint32_t localUserID,
                           uint32_t srcUserID, int8_t pause, uint16_t session);
    void WriteBye(GUID const& conference, uint32_t localUserID, uint16_t session);

    void WriteSendLoginReq(uint32_t channelID, uint32_t checkCode, uint16_t session);
    void WriteRecvLoginReq(uint32_t channelID, uint32_t checkCode, uint16_t session);
    void WriteSendBye(uint16_t session);
    void WriteRecvBye(uint16_t session);
    // A unit of 1,430 bytes or more is dropped (false).
    bool WriteAVData(uint8_t const* unit, uint32_t length, uint16_t session);
    bool WriteQosData(uint8_t const* unit, uint32_t length, uint16_t session);

private:
    bool SendText(std::string const& text, uint16_t session);
    bool WriteUnit(uint8_t type, uint8_t const* unit, uint32_t length, uint16_t session);

    std::atomic<ISessionManager2*> m_pSessionManager{nullptr};
    ZARIVUVE::WLock m_Lock;
    uint8_t m_Buffer[kChanMaxMessage] QV_GUARDED_BY(m_Lock) = {};
};

}  // namespace WMultiAVMP
