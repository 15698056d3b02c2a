// What the login, room-selection and start-up procedures share: the options
// they are made with, the start of the update check (the proxy setting, the
// copy of the settings it works on), the front server's login session and
// user login. The installation of the procedures into the state controller
// is InstallProcedures.h.
#pragma once

#include <cstdint>
#include <functional>

#include "meetingcore/procedures/ClientUpdate.h"
#include "meetingcore/procedures/ReplyTimer.h"

class CConfDataContainer;
class IConfEventCallback;
class OwnedCommonMsgHandler;

struct ProcedureOptions {
    // Null: timers on the main run loop.
    ReplyTimerFactory replyTimers;
    uint32_t replyTimeoutMs = kReplyTimeoutMs;
    // Called on each checker right before it starts (tests shorten its waits
    // or rank the servers themselves).
    std::function<void(CClientUpdate&)> configureUpdate;
    // The longest the main thread waits for a proxy host's address.
    uint32_t proxyLookupMs = 2000;
};

std::unique_ptr<IReplyTimer> MakeReplyTimer(const ProcedureOptions& options);

// The proxy as the cached network settings give it: no proxy in use forces
// the type to none (and writes that back to the cache); a host name is
// looked up (bounded; a name that does not resolve leaves the host as it
// is); then the setting goes to the network service, in every case.
void ApplyProxySetting(CConfDataContainer& container, const ProcedureOptions& options);

// Main thread: the settings a check works on.
UpdateCheckSnapshot TakeUpdateSnapshot(CConfDataContainer& container);

// The update check as the login and the full start-up begin it: the proxy
// applied, a new handler (the old one deleted) for the checker's events to
// `owner`, `announce` (if any) called, then the check started on the session
// manager's ranking of the servers. False, logged, when it did not start.
bool StartUpdateCheck(CConfDataContainer& container, CClientUpdate& update, OwnedCommonMsgHandler*& handler,
                      IConfEventCallback* owner, const ProcedureOptions& options,
                      const std::function<void()>& announce = {});

// The front server's login session, opened anew (one still open is closed)
// on the cached login link: its id, 0 when it could not be made.
uint16_t OpenLoginSession(CConfDataContainer& container);

// The front user login (30000) on the login session, with the cached
// login settings.
void WriteFrontUserLogin(CConfDataContainer& container);

// The session manager's ranking of an address link (TCP entries, TCP first).
UpdateServerRanker SessionManagerRanker(ISessionManager2* sessions);
