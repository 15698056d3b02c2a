// A client of the session layer for tests and benchmarks: it opens sessions
// to the service as the meeting client does and speaks raw command texts on
// them. Notifications only note the session; every wait drains the noted
// sessions from the caller's thread. On a session marked count-only
// (benchmarks of large rooms) what arrives is counted by command id and no
// text is kept: Texts() of it stays empty.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framecore/sessionmanager/ISessionManager2.h"
#include "localservice/PayloadCodec.h"

namespace LOCALSERVICE::testing {

class SessionClient {
public:
    static constexpr int kWaitMs = 20000;

    explicit SessionClient(ISessionManager2* m) : m_m(m) {
        m_notify.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
        m_notify.pNotifyProc = &SessionClient::Callback;
        m_notify.dwNotifyMsg = 700;
        m_notify.dwUserData = reinterpret_cast<uint64_t>(this);
    }

    // Starts a reliable session without waiting; 0 when it cannot start.
    uint16_t Begin(uint16_t port, uint16_t app) {
        std::string link = "TCP:127.0.0.1:" + std::to_string(port) + ";";
        return m_m->CreateSession(link.c_str(), SESSIONTYPE_RELIABLE, app, &m_notify);
    }
    // Opens a reliable session; 0 when it was not created.
    uint16_t Open(uint16_t port, uint16_t app) {
        uint16_t sid = Begin(port, app);
        if (!sid) return 0;
        WaitFor([&] { return Has(sid, SESSION_EVENT_CREATED) || Has(sid, SESSION_EVENT_CREATE_FAILED); });
        return Has(sid, SESSION_EVENT_CREATED) ? sid : 0;
    }
    // True when the session could not be created (a refusal).
    bool Refused(uint16_t port, uint16_t app) {
        uint16_t sid = Begin(port, app);
        if (!sid) return true;
        WaitFor([&] { return Has(sid, SESSION_EVENT_CREATED) || Has(sid, SESSION_EVENT_CREATE_FAILED); });
        return Has(sid, SESSION_EVENT_CREATE_FAILED);
    }
    // Sends one command text, compressed from 257 bytes as the client does;
    // waits while the session is busy.
    bool Send(uint16_t sid, std::string const& text) {
        std::string payload;
        if (!PackPayload(text, true, payload)) return false;
        for (;;) {
            size_t writable = Count(sid, SESSION_EVENT_WRITABLE);
            HRESULT hr = m_m->Send(sid, reinterpret_cast<uint8_t*>(payload.data()),
                                   static_cast<uint32_t>(payload.size()));
            if (hr == S_OK) return true;
            if (hr != E_SEND_BUFFER_FULL) return false;
            if (!WaitFor([&] { return Count(sid, SESSION_EVENT_WRITABLE) > writable; })) return false;
        }
    }
    void Close(uint16_t sid) { m_m->CloseSession(sid); }
    // From now on the session's texts are counted, not kept.
    void CountOnly(uint16_t sid) {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_countOnly.insert(sid);
    }

    // Waits for `n` command texts on the session beyond those taken, and
    // takes what has come.
    std::vector<std::string> Texts(uint16_t sid, size_t n, int ms = kWaitMs) {
        WaitFor([&] { return Received(sid) >= Taken(sid) + n; }, ms);
        std::lock_guard<std::mutex> hold(m_mutex);
        auto& all = m_texts[sid];
        std::vector<std::string> out(all.begin() + static_cast<long>(m_taken[sid]), all.end());
        m_taken[sid] = all.size();
        return out;
    }
    // What arrives within a short while (to see that nothing does).
    std::vector<std::string> Quiet(uint16_t sid, int ms = 300) { return Texts(sid, 1000000, ms); }
    bool WaitEvent(uint16_t sid, uint32_t code, int ms = kWaitMs) {
        return WaitFor([&] { return Has(sid, code); }, ms);
    }
    bool Has(uint16_t sid, uint32_t code) { return Count(sid, code) > 0; }
    size_t Received(uint16_t sid) {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_received[sid];
    }
    // Texts received on every session together.
    size_t TotalReceived() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_total;
    }
    // Texts of one command id received on a session, or on all of them.
    size_t CountOf(uint16_t sid, uint16_t id) {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_byId[sid][id];
    }
    size_t TotalOf(uint16_t id) {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_totalById[id];
    }
    int Compressed() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_compressed;
    }
    bool WaitFor(std::function<bool()> const& done, int ms = kWaitMs) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            Pump();
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void Pump() {
        std::set<uint16_t> sids;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            sids.swap(m_pending);
        }
        for (uint16_t sid : sids) {
            while (SESSION_EVENT* e = m_m->GetEvent(sid)) {
                std::string data =
                    e->pData ? std::string(reinterpret_cast<char*>(e->pData), e->dwLength) : "";
                uint32_t code = e->dwEvent;
                m_m->FreeEvent(sid, e);
                std::lock_guard<std::mutex> hold(m_mutex);
                ++m_codes[sid][code];
                if (code != SESSION_EVENT_DATA) continue;
                std::string text, why;
                if (!data.empty() && data[0] == 1) ++m_compressed;
                if (!UnpackPayload(reinterpret_cast<uint8_t const*>(data.data()), data.size(), text, &why))
                    text = "UNPACK FAILED: " + why;
                ++m_byId[sid][CommandId(text)];
                ++m_totalById[CommandId(text)];
                ++m_received[sid];
                if (!m_countOnly.count(sid)) m_texts[sid].push_back(std::move(text));
                ++m_total;
            }
        }
    }

private:
    static uint16_t CommandId(std::string const& text) {
        static char const kHead[] = "<cmd id=\"";
        if (text.compare(0, sizeof(kHead) - 1, kHead) != 0) return 0;
        return static_cast<uint16_t>(std::strtoul(text.c_str() + sizeof(kHead) - 1, nullptr, 10));
    }
    size_t Taken(uint16_t sid) {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_taken[sid];
    }
    size_t Count(uint16_t sid, uint32_t code) {
        std::lock_guard<std::mutex> hold(m_mutex);
        auto it = m_codes.find(sid);
        if (it == m_codes.end()) return 0;
        auto c = it->second.find(code);
        return c == it->second.end() ? 0 : c->second;
    }
    static int8_t Callback(uint32_t, uint64_t, int64_t sid, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<SessionClient*>(user);
        std::lock_guard<std::mutex> hold(self->m_mutex);
        self->m_pending.insert(static_cast<uint16_t>(sid));
        return 1;
    }

    ISessionManager2* m_m;
    WBASE_NOTIFY m_notify{};
    std::mutex m_mutex;
    std::set<uint16_t> m_pending;
    std::set<uint16_t> m_countOnly;
    std::map<uint16_t, std::map<uint32_t, size_t>> m_codes;
    std::map<uint16_t, std::vector<std::string>> m_texts;
    std::map<uint16_t, size_t> m_received;
    std::map<uint16_t, size_t> m_taken;
    std::map<uint16_t, std::map<uint16_t, size_t>> m_byId;
    std::map<uint16_t, size_t> m_totalById;
    size_t m_total = 0;
    int m_compressed = 0;
};

}  // namespace LOCALSERVICE::testing
