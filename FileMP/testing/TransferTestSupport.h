// Test support for the transfer engine: the file server's side of the
// transfer messages written from the wire tables (not with the engine's own
// writer), a reader of what the client sent, and a harness that runs one
// transfer against the in-memory session manager on the main thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "FileMP/FileMP.h"
#include "FileMP/FileMsgDefs.h"
#include "framecore/framework/CMemoryAllocator.h"
#include "framecore/frameworksdk/IComponentFactory.h"
#include "framecore/sessionmanager/testing/FakeSessionManager.h"
#include "framecore/zarivuve/WGuid.h"
#include "platform/runloop/RunLoop.h"

namespace qvtest {

using Bytes = std::vector<uint8_t>;

// A FileData block carries at most 49,152 bytes of a sub-file.
constexpr uint32_t kBlock = 49152;

inline void Put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutName(Bytes& b, std::string const& utf8) {
    Put16(b, static_cast<uint16_t>(utf8.size() + 1));
    b.insert(b.end(), utf8.begin(), utf8.end());
    b.push_back(0);
}
inline uint16_t Get16(Bytes const& b, size_t at) {
    return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
inline uint32_t Get32(Bytes const& b, size_t at) {
    return static_cast<uint32_t>(b.at(at)) | (static_cast<uint32_t>(b.at(at + 1)) << 8) |
           (static_cast<uint32_t>(b.at(at + 2)) << 16) | (static_cast<uint32_t>(b.at(at + 3)) << 24);
}

// What the server sends.
inline Bytes SendLoginRep(uint16_t result, std::string const& name) {
    Bytes b;
    Put16(b, 0x1410);
    Put16(b, result);
    if (name.empty())
        Put16(b, 0);
    else
        PutName(b, name);
    return b;
}
inline Bytes RecvLoginRep(uint16_t result, uint32_t total, uint16_t count, std::string const& name) {
    Bytes b;
    Put16(b, 0x1411);
    Put16(b, result);
    Put32(b, total);
    Put16(b, count);
    PutName(b, name);
    return b;
}
inline Bytes SendRep(uint16_t result, uint16_t index, uint32_t channel, uint32_t tag) {
    Bytes b;
    Put16(b, 0x1414);
    Put16(b, result);
    Put16(b, index);
    Put32(b, channel);
    Put32(b, tag);
    return b;
}
inline Bytes RecvRep(uint16_t result, uint16_t index, uint32_t channel, uint32_t tag, uint32_t size,
                     uint8_t compressed, std::string const& name) {
    Bytes b;
    Put16(b, 0x1415);
    Put16(b, result);
    Put16(b, index);
    Put32(b, channel);
    Put32(b, tag);
    Put32(b, size);
    b.push_back(compressed);
    b.push_back(0);
    PutName(b, name);
    return b;
}
inline Bytes FileSeek(uint32_t channel, uint32_t offset) {
    Bytes b;
    Put16(b, 0x1422);
    Put32(b, channel);
    Put32(b, offset);
    return b;
}
inline Bytes ChannelOnly(uint16_t id, uint32_t channel) {
    Bytes b;
    Put16(b, id);
    Put32(b, channel);
    return b;
}
inline Bytes FileData(uint32_t channel, uint32_t offset, std::string const& data) {
    Bytes b;
    Put16(b, 0x1425);
    Put32(b, channel);
    Put32(b, offset);
    Put32(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

inline std::string ReadFile(std::filesystem::path const& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
inline void WriteFile(std::filesystem::path const& p, std::string const& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}
inline std::string Pattern(size_t n, unsigned seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

// One notification of a transfer: code, id, extra.
struct Note {
    uint32_t code;
    uint32_t id;
    uint32_t extra;
};

// The engine's world for one test: the session manager, the framework's
// pooled buffers, the record that collects notifications, and a main-thread
// pump.
class TransferHarness {
public:
    TransferHarness() : allocator(nullptr, nullptr) {
        // The harness holds one reference: what others take and give back
        // never destroys it.
        allocator.AddRef();
        allocator.Init2(128, 0x400000, 4);
        notify.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
        notify.pNotifyProc = &TransferHarness::OnNotify;
        notify.dwNotifyMsg = 201;
        notify.dwUserData = reinterpret_cast<uint64_t>(this);
    }

    static int8_t OnNotify(uint32_t, uint64_t code, int64_t id, uint32_t extra, uint64_t user) {
        auto* self = reinterpret_cast<TransferHarness*>(user);
        std::lock_guard<std::mutex> hold(self->mutex);
        self->notes.push_back(Note{static_cast<uint32_t>(code), static_cast<uint32_t>(id), extra});
        return 1;
    }

    // Runs the main loop until `done` or the time is up.
    template <typename F>
    bool Pump(F done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        return platform::runloop::runUntil([&] { return done(); }, limit);
    }

    std::vector<Note> Notes() {
        std::lock_guard<std::mutex> hold(mutex);
        return notes;
    }
    // The codes in order, 4101 left out.
    std::vector<uint32_t> Codes() {
        std::vector<uint32_t> out;
        for (Note const& n : Notes())
            if (n.code != 4101) out.push_back(n.code);
        return out;
    }
    bool Saw(uint32_t code) {
        for (Note const& n : Notes())
            if (n.code == code) return true;
        return false;
    }

    // Messages sent on a session, in order.
    std::vector<Bytes> SentOn(uint16_t session) {
        std::vector<Bytes> out;
        for (auto const& s : sessions.SentData())
            if (s.sessionId == session) out.push_back(s.data);
        return out;
    }
    // Messages of one id sent on a session.
    std::vector<Bytes> Sent(uint16_t session, uint16_t id) {
        std::vector<Bytes> out;
        for (Bytes const& b : SentOn(session))
            if (b.size() >= 2 && Get16(b, 0) == id) out.push_back(b);
        return out;
    }
    // Waits until `count` messages of that id went out on the session.
    bool WaitSent(uint16_t session, uint16_t id, size_t count = 1) {
        return Pump([&] { return Sent(session, id).size() >= count; });
    }
    // The newest session the client asked for, after `after` of them.
    uint16_t WaitNewSession(size_t after) {
        Pump([&] { return sessions.Created().size() > after; });
        auto created = sessions.Created();
        return created.size() > after ? created.back().id : 0;
    }
    // The session on which SendStart or RecvStart (`startId`) for the
    // channel went out; 0 when none did yet.
    uint16_t StartedOn(uint16_t startId, uint32_t channel) {
        for (auto const& s : sessions.SentData())
            if (s.data.size() == 12 && Get16(s.data, 0) == startId && Get32(s.data, 4) == channel)
                return s.sessionId;
        return 0;
    }
    // The channel's session once its start went out: a parked session takes
    // the channel at once, a new one is reported created first.
    uint16_t ChannelSession(uint16_t startId, uint32_t channel, size_t createdBefore) {
        Pump([&] { return StartedOn(startId, channel) || sessions.Created().size() > createdBefore; });
        if (!StartedOn(startId, channel) && sessions.Created().size() > createdBefore) {
            Event(sessions.Created().back().id, SESSION_EVENT_CREATED);
            Pump([&] { return StartedOn(startId, channel) != 0; });
        }
        return StartedOn(startId, channel);
    }
    void Inject(uint16_t session, Bytes const& message) {
        sessions.InjectEvent(session, SESSION_EVENT_DATA, std::string(message.begin(), message.end()));
    }
    void Event(uint16_t session, uint32_t code) { sessions.InjectEvent(session, code); }

    FakeSessionManager sessions;
    CMemoryAllocator allocator;
    WBASE_NOTIFY notify{};
    std::mutex mutex;
    std::vector<Note> notes;
};

// A folder of its own below /tmp, removed with what it holds.
class TempDir {
public:
    explicit TempDir(std::string const& prefix = "qv-transfer") {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        path = mkdtemp(buf.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path;
};

// The framework as far as the file-sharing components need it: the pooled
// buffers and the transfer engine's module.
class EngineFactory : public IComponentFactory {
public:
    explicit EngineFactory(IMemoryAllocator* allocator) : m_pAllocator(allocator) {
        m_Table.cbSize = kComponentDllSize;
        QVDll_FileMP2(&m_Table);
    }
    HRESULT QueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid != IID_IMemoryAllocator) return E_NOINTERFACE;
        m_pAllocator->AddRef();
        *out = m_pAllocator;
        return S_OK;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(GUID const& clsid, GUID const& iid, IUnknown* outer, void** out) override {
        return m_Table.CreateComponent(clsid, iid, outer, this, out);
    }
    HRESULT EnumCategory(GUID const&, PFN_EnumCategoryCallback, uint64_t) override { return E_FAIL; }

private:
    IMemoryAllocator* m_pAllocator;
    ComponentDll m_Table{};
};

inline GUID FileGuid() {
    GUID g{};
    ZARIVUVE::GUIDFromString("{0123abcd-0001-0002-0304-05060708090a}", &g);
    return g;
}

}  // namespace qvtest
