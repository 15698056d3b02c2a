// Test support for the sharing viewer: a frame reader that keeps nothing, a
// session manager of the first interface version that records every packet
// sent and answers Send from a script, and a pooled-buffer allocator (the
// framework's own) that can be told to refuse. Single-threaded, for the
// sharing core's tests only.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "appshare/WVncMP/IVncMPMsgReader.h"
#include "framecore/framework/CMemoryAllocator.h"
#include "framecore/sessionmanager/ISessionManager2.h"

namespace vnctest {

class FakeVncSession : public ISessionManager {
public:
    // Answers of the coming Send calls, in order; S_OK once they run out.
    std::deque<HRESULT> sendResults;
    // What was sent (and accepted or not), one entry per Send call.
    struct Packet {
        std::vector<uint8_t> data;
        HRESULT result;
    };
    std::vector<Packet> sent;
    // Only the accepted packets.
    std::vector<std::vector<uint8_t>> accepted() const {
        std::vector<std::vector<uint8_t>> out;
        for (const Packet& p : sent)
            if (p.result == S_OK) out.push_back(p.data);
        return out;
    }
    SESSIONINFO info{};
    bool knowsSession = true;
    uint16_t lastSessionId = 0;

    HRESULT QueryInterface(GUID const&, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Start() override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    uint32_t AddUdpListen(uint32_t, uint16_t) override { return 0; }
    HRESULT RemoveUdpListen(uint32_t) override { return E_NOTIMPL; }
    uint32_t AddTcpListen(uint32_t, uint16_t) override { return 0; }
    HRESULT RemoveTcpListen(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetAddrLink(char*, uint32_t*, int8_t, int8_t) override { return E_NOTIMPL; }
    HRESULT RegisterApplication(uint16_t, WBASE_NOTIFY*, uint8_t) override { return E_NOTIMPL; }
    HRESULT UnRegisterApplication(uint16_t) override { return E_NOTIMPL; }
    uint16_t CreateSession(char const*, SESSIONTYPE, uint16_t, WBASE_NOTIFY*) override { return 0; }
    HRESULT Send(uint16_t sessionId, uint8_t* data, uint32_t len) override {
        lastSessionId = sessionId;
        HRESULT hr = S_OK;
        if (!sendResults.empty()) {
            hr = sendResults.front();
            sendResults.pop_front();
        }
        sent.push_back(Packet{std::vector<uint8_t>(data, data + len), hr});
        return hr;
    }
    HRESULT GetSessionInfo(uint16_t, SESSIONINFO* out) override {
        if (!knowsSession) return E_FAIL;
        *out = info;
        return S_OK;
    }
    HRESULT SetSessionNotify(uint16_t, WBASE_NOTIFY*) override { return E_NOTIMPL; }
    HRESULT SetUserData(uint16_t, uint64_t, uint64_t) override { return E_NOTIMPL; }
    SESSION_EVENT* GetEvent(uint16_t) override { return nullptr; }
    HRESULT FreeEvent(uint16_t, SESSION_EVENT*) override { return E_NOTIMPL; }
    HRESULT SetSessionTimeout(uint16_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT CloseSession(uint16_t) override { return S_OK; }
};

// A frame reader that takes everything and keeps nothing.
struct NullReader : IVncMPMsgReader {
    bool OnViewRep(GUID const&, uint32_t, uint32_t, uint16_t) override { return true; }
    bool OnViewBye(GUID const&, uint32_t, uint32_t) override { return true; }
    bool OnData(uint8_t*, uint32_t) override { return true; }
};

// The framework's allocator; `refuseNext` makes the next so many Alloc
// calls fail as an exhausted pool does.
class TestAllocator : public IMemoryAllocator {
public:
    TestAllocator() : m_inner(new CMemoryAllocator(nullptr, nullptr)) {
        m_inner->NonDelegatingAddRef();
        m_inner->Init2(128, 0x400000, 4);
    }
    ~TestAllocator() { m_inner->NonDelegatingRelease(); }
    TestAllocator(const TestAllocator&) = delete;
    TestAllocator& operator=(const TestAllocator&) = delete;

    HRESULT QueryInterface(GUID const&, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Alloc(uint32_t size, IWBuffer** out) override {
        allocs++;
        if (refuseNext > 0) {
            refuseNext--;
            *out = nullptr;
            return E_OUTOFMEMORY;
        }
        return m_inner->Alloc(size, out);
    }

    int refuseNext = 0;
    int allocs = 0;

private:
    CMemoryAllocator* m_inner;
};

}  // namespace vnctest
