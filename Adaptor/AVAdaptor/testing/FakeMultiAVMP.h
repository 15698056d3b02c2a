// A fake of the media transport that records every call as a line
// "Name(arg,...)", answers `result`, keeps the data sinks it was given and
// can deliver a sample to them as a channel thread would.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "AVCore/wmultiavmp/IMultiAVMP.h"
#include "Adaptor/AVAdaptor/testing/FakeMediaDevices.h"

namespace avtest {

// Nearly every operation passes its arguments to Note and returns what that returns, so a test
// sets one result for all of them and reads back the recorded line. Some methods also move data:
// SetVideoSourceMaxParam keeps a copy of the bounds, while GetQosState and GetMixerUserID write
// fixed values whatever the result is. SetDataSink stores the sink that Deliver later calls, both
// under sinkLock, so a test may deliver from a second thread.
class FakeMultiAVMP final : public IMultiAVMP, public CallRecorder {
public:
    HRESULT QueryInterface(GUID const&, void**) override { return E_NOINTERFACE; }
    // The count is a constant and Release deletes nothing, so the fake can be a plain member of a
    // fixture.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Initialize(IUnknown*, IUnknown*, IUnknown*) override { return Note("Initialize"); }
    HRESULT Login(GUID const&, uint32_t, uint32_t, uint16_t, char const*, WBASE_NOTIFY*) override {
        return Note("Login");
    }
    HRESULT Logout() override { return Note("Logout"); }
    HRESULT AddSource(uint8_t t, uint8_t m, IUnknown* s) override {
        return Note("AddSource", t, m, static_cast<void*>(s));
    }
    HRESULT RemoveSource(uint8_t t, uint8_t m) override { return Note("RemoveSource", t, m); }
    HRESULT RemoveAllSource() override { return Note("RemoveAllSource"); }
    HRESULT EnableAutoAdjust(uint8_t t, uint8_t m, bool e) override {
        return Note("EnableAutoAdjust", t, m, e);
    }
    HRESULT SetVideoSourceMaxParam(uint8_t m, VideoMaxParam const* p) override {
        // Copied during the call, so the values outlive the caller's struct; a null pointer leaves
        // the previous bounds standing.
        if (p) bounds = *p;
        return Note("SetVideoSourceMaxParam", m, static_cast<const void*>(p));
    }
    HRESULT EnableSend(uint8_t t, uint8_t m, bool e) override { return Note("EnableSend", t, m, e); }
    HRESULT StartRecvMedia(uint32_t u, uint8_t t, uint8_t m, uint32_t s) override {
        return Note("StartRecvMedia", u, t, m, s);
    }
    HRESULT StopRecvMedia(uint32_t u, uint8_t t, uint8_t m) override {
        return Note("StopRecvMedia", u, t, m);
    }
    HRESULT PauseRecvMedia(uint32_t u, uint8_t t, uint8_t m, bool p) override {
        return Note("PauseRecvMedia", u, t, m, p);
    }
    HRESULT SetDataSink(uint32_t u, uint32_t d, uint8_t t, uint8_t m, IMediaDataSink* s) override {
        {
            std::lock_guard<std::mutex> hold(sinkLock);
            sink = s;
        }
        return Note("SetDataSink", u, d, t, m, static_cast<void*>(s));
    }
    HRESULT GetMixerUserID(uint32_t& id) override {
        // Noted before id is overwritten, so the line shows what the caller passed in: 5 gives
        // "GetMixerUserID(5)".
        const HRESULT hr = Note("GetMixerUserID", id);
        id = 0xFFFFFFFEu;
        return hr;
    }
    HRESULT GetQosState(MULTIAV_QOSSTATE* s) override {
        // Six different values, one of them negative, let a test notice swapped fields or a lost
        // sign.
        if (s) *s = MULTIAV_QOSSTATE{9, 1, 5, 30, -1, 12};
        return Note("GetQosState", static_cast<void*>(s));
    }
    HRESULT EnableReuseUdpPort(bool e) override { return Note("EnableReuseUdpPort", e); }

    // A sample to the last sink given, as a channel thread would; its answer.
    HRESULT Deliver(uint8_t type, uint8_t id, uint8_t* data, uint32_t len, uint32_t user, uint32_t userData) {
        // Held during the sink's call as well, so a sink must not call SetDataSink from
        // OnMediaData: the mutex is not recursive.
        std::lock_guard<std::mutex> hold(sinkLock);
        return sink ? sink->OnMediaData(type, id, data, len, user, userData) : -1;
    }

    VideoMaxParam bounds{};

private:
    std::mutex sinkLock;
    // Borrowed, not owned; null until SetDataSink gives one, and Deliver then answers -1.
    IMediaDataSink* sink = nullptr;
};

}  // namespace avtest
