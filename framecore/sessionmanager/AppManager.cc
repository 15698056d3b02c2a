/*
 * Keeps a locked map from application id to notify target and security type, and checks a peer's
 * offered types against the registered one. Registration, removal and lookup take the same lock,
 * so a lookup copies out a complete entry. The raw prefix test is separate and touches no shared
 * state.
 */
#include "framecore/sessionmanager/AppManager.h"

#include <cctype>
#include <cstring>

#include "framecore/sessionmanager/SessionSecurity.h"

namespace WSESSION {

void CAppManager::Release() {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    m_Apps.clear();
}

HRESULT CAppManager::RegisterApplication(uint16_t appId, WBASE_NOTIFY* notify, uint8_t securityType) {
    if (!notify) return E_POINTER;
    if (!CSessionSecurityFacroty::IsSupported(securityType)) return E_FAIL;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    if (m_Apps.count(appId)) return E_FAIL;
    m_Apps[appId] = AppItem{appId, *notify, securityType};
    return S_OK;
}

HRESULT CAppManager::UnRegisterApplication(uint16_t appId) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    m_Apps.erase(appId);
    return S_OK;
}

bool CAppManager::VerifySessionReq(uint16_t appId, uint8_t offeredCount, uint8_t const* offeredTypes,
                                   uint8_t& securityType, WBASE_NOTIFY& notify) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    auto it = m_Apps.find(appId);
    if (it == m_Apps.end()) return false;
    securityType = it->second.bSecurityType;
    notify = it->second.notify;
    if (!offeredTypes) return false;
    for (uint8_t i = 0; i < offeredCount; ++i)
        if (offeredTypes[i] == securityType) return true;
    return false;
}

bool RawPrefixMatches(SESSIONRAWAPP const& app, uint8_t const* data, uint32_t len) {
    // The length must exceed the prefix: with a 4-byte prefix, 4 bytes of data fail and 5 are
    // compared. The bound on dwPrefixLen keeps both comparisons inside abPrefix.
    if (!data || app.dwPrefixLen > sizeof app.abPrefix || len <= app.dwPrefixLen) return false;
    if (app.bCompare) return std::memcmp(data, app.abPrefix, app.dwPrefixLen) == 0;
    for (uint32_t i = 0; i < app.dwPrefixLen; ++i)
        if (std::tolower(data[i]) != std::tolower(app.abPrefix[i])) return false;
    return true;
}

}  // namespace WSESSION
