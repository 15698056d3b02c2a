// The command sink of a client that sends through the session manager: the
// packer's payloads go to ISessionManager2::Send, and the server address of
// a session is what GetSessionInfo reports. Any thread; it keeps no state of
// its own beyond the manager it was given (not owned, no reference taken).
#pragma once

#include <cstdint>
#include <string>

#include "framecore/xmlprotocolparser/IConfSessionSink.h"

class ISessionManager2;

class CSessionManagerSink : public IConfSessionSink {
public:
    explicit CSessionManagerSink(ISessionManager2* sessions = nullptr) : m_pSessions(sessions) {}

    void SetSessionManager(ISessionManager2* sessions) { m_pSessions = sessions; }
    ISessionManager2* GetSessionManager() const { return m_pSessions; }

    // E_FAIL without a session manager.
    HRESULT Send(uint16_t sessionID, const uint8_t* data, uint32_t length) override;
    // The session's remote IPv4 address (dotted) and port; false without a
    // session manager or when the manager does not know the session.
    bool GetSessionServer(uint16_t sessionID, std::string& ip, uint16_t& port) override;

private:
    ISessionManager2* m_pSessions;
};
