// The registry of session applications: which application ids accept
// sessions, with which payload security, and whom to tell.
#pragma once

#include <cstdint>
#include <map>

#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/zarivuve/WBaseDefs.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WNotify.h"

namespace WSESSION {

class CAppManager {
public:
    bool Init() { return true; }
    void Release();

    // E_POINTER for a null notify; E_FAIL for an unsupported security type
    // or an id already registered; else S_OK (the target is copied).
    HRESULT RegisterApplication(uint16_t appId, WBASE_NOTIFY* notify, uint8_t securityType);
    HRESULT UnRegisterApplication(uint16_t appId);
    // False when appId is not registered (outputs untouched). Otherwise the
    // outputs are the registered type and target, and the answer is whether
    // the registered type is among the offered ones.
    bool VerifySessionReq(uint16_t appId, uint8_t offeredCount, uint8_t const* offeredTypes,
                          uint8_t& securityType, WBASE_NOTIFY& notify);

private:
    struct AppItem {
        uint16_t wAppID;
        WBASE_NOTIFY notify;
        uint8_t bSecurityType;
    };
    ZARIVUVE::WLock m_Lock;
    std::map<uint16_t, AppItem> m_Apps;
};

// Whether data taken by the session listens belongs to raw application
// `app`: it is longer than the prefix and begins with it, byte for byte or,
// in compare mode 0, ignoring the case of letters.
bool RawPrefixMatches(SESSIONRAWAPP const& app, uint8_t const* data, uint32_t len);

}  // namespace WSESSION
