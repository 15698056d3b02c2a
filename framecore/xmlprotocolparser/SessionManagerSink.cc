/*
 * Passes payloads and server-address queries on to the session manager it was given, and answers
 * with a failure while there is none.
 */
#include "framecore/xmlprotocolparser/SessionManagerSink.h"

#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/zarivuve/WIPText.h"

HRESULT CSessionManagerSink::Send(uint16_t sessionID, const uint8_t* data, uint32_t length) {
    if (!m_pSessions) return E_FAIL;
    return m_pSessions->Send(sessionID, const_cast<uint8_t*>(data), length);
}

bool CSessionManagerSink::GetSessionServer(uint16_t sessionID, std::string& ip, uint16_t& port) {
    if (!m_pSessions) return false;
    SESSIONINFO info{};
    if (FAILED(m_pSessions->GetSessionInfo(sessionID, &info))) return false;
    char text[ZARIVUVE::kIPTextSize] = {};
    ZARIVUVE::IPToString(info.dwRemoteIP, text);
    // Written only after the lookup succeeded, so a false return leaves ip and port as they were.
    ip = text;
    port = info.wRemotePort;
    return true;
}
