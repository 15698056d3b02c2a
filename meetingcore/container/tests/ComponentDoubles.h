// Test support: recording stand-ins of the room's components and of the
// session manager, registered with the framework under their real class ids
// in place of the fixed modules. Every call goes to the script's CallLog as
// "<Component>.<Operation>(args)"; creation and destruction are logged too.
// The script sets what they answer and keeps what the core handed them (the
// media login's notification target, the file manager's notify), so that a
// test answers the sign-ins the way the real components do.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framecore/framework/ComponentEntrys.h"
#include "framecore/frameworksdk/ComponentDll.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/sessionmanager/testing/FakeSessionManager.h"
#include "framecore/zarivuve/WUtf8.h"
#include "meetingcore/config/ConfigSupport.h"
#include "meetingcore/container/ComponentInterfaces.h"
#include "meetingcore/procedures/ClientUpdate.h"
#include "meetingcore/testing/CallLog.h"

namespace qvtest {

// Ties a row of the module tables to ComponentScript::absent. It is consulted only when a class is
// created through Module::Create, so marking RenderManager absent does not stop VideoDeviceDouble
// from making its own LocalRender object; renderQueryFails does that.
enum class Kind {
    SessionManager,
    AudioDevice,
    VideoDevice,
    RenderManager,
    MultiAVMP,
    FileManager,
    WhiteBoard,
    Vnc
};

// The state shared by the test and the doubles. The doubles read their answers from here at the
// moment of each call and keep no copies, so a test may change a result or a name list while the
// doubles are alive and the next call sees it.
struct ComponentScript {
    // Borrowed. Destructors of the doubles write to it too, so the log must outlive the last
    // double, not just the last call. With null, nothing is recorded.
    CallLog* log = nullptr;
    // Classes whose creation fails (as a missing module's does).
    std::vector<Kind> absent;
    // Video devices whose creation fails, by creation order (0 = first).
    std::vector<int> failVideoDevice;
    // Must not exceed the size of cameraNames: VideoDeviceDouble checks an index against this
    // count only and then looks the name up by it. The seven default names cover values up to 7.
    // The audio doubles take their counts from the name lists themselves, so they need no such
    // care.
    int cameras = 1;
    std::vector<std::string> cameraNames{"Cam A", "Cam B", "Cam C", "Cam D", "Cam E", "Cam F", "Cam G"};
    // Affects the local preview renderer that a video device hands out; the separately registered
    // render manager is governed by `absent`.
    bool renderQueryFails = false;
    std::vector<std::string> capNames{"Mic A"};
    std::vector<std::string> playNames{"Speaker A"};
    HRESULT sessionStart = S_OK;
    HRESULT avmpInitialize = S_OK;
    // Returned for audio sources only; adding a non-null source of another type succeeds whatever
    // is set here.
    HRESULT avmpAddAudio = S_OK;
    HRESULT fileInitialize = S_OK;
    HRESULT fileLogin = S_OK;
    HRESULT wbInitialize = S_OK;
    // One result for three calls: StartAudioDevice, StartCapture and StartPlay. The stop calls
    // succeed regardless.
    HRESULT audioStart = S_OK;
    // Answers SetParam of every video device; StartCapture does not look at it and succeeds.
    HRESULT videoSetParam = S_OK;

    // What the core handed over.
    WBASE_NOTIFY avmpNotify{};
    // Follows the Login and Logout calls of the core, not the answer to the sign-in: it is already
    // true before AnswerMediaLogin runs and stays true after a negative answer.
    bool avmpLoggedIn = false;
    // Borrowed from the core and not cleared by FileManager.Logout, so it must still point to a
    // living object whenever AnswerFileLogin is called.
    IFileListNotify* fileNotify = nullptr;
    WBASE_NOTIFY wbNotify{};

    // The session manager made by the container, while it lives.
    FakeSessionManager* sessions = nullptr;
    // Numbers the devices from 0 and also counts those refused through failVideoDevice. A creation
    // refused through `absent` ends earlier, in Module::Create, and does not count.
    int videoDevicesMade = 0;
    // Raised and lowered by Counted. It covers the LocalRender objects as well, so a renderer that
    // the core forgets to release keeps it above zero.
    int liveObjects = 0;

    // Asked anew at each creation, so a test can make a class disappear or come back between two
    // attempts.
    bool IsAbsent(Kind kind) const {
        for (Kind k : absent)
            if (k == kind) return true;
        return false;
    }
    template <typename... Args>
    void Note(const char* name, Args&&... args) {
        // Without a log the arguments are still evaluated by the caller, but nothing is stored, so
        // the doubles also work before ResetScript has been called.
        if (log) log->Add(name, std::forward<Args>(args)...);
    }
};

inline ComponentScript& Script() {
    // A local static of an inline function is one object for the whole program, so every source
    // file that includes this header sees the same script. It is built on first use, which spares
    // it any order of initialization.
    static ComponentScript script;
    return script;
}

// One script per test; clears it and points it at `log`.
inline void ResetScript(CallLog* log) {
    // Also sets liveObjects to 0 and forgets `sessions`, so the doubles of the previous test must
    // be gone by now. If one were still alive, its later destruction would take the count to -1
    // and write to the new test's log.
    Script() = ComponentScript{};
    Script().log = log;
}

namespace doubles {

using FRAMEWORKSDK::CFrameUnknown;

inline std::string Utf8(wchar_t const* text) {
    // Null becomes the word "null", so that a missing text still shows in the log; a text that
    // really reads "null" looks the same there.
    return text ? ZARIVUVE::WideToUtf8Replacing(text) : std::string("null");
}

// `size` counts wide characters including the terminator, and longer names are cut. "Mic A" has 5
// characters: with size 6 it fits whole, with size 4 n is 3 and the result is "Mic" plus the
// terminator. The caller must have checked that index is within `names`, that `out` is not null
// and that size is at least 1.
inline void WriteName(const std::vector<std::string>& names, int index, wchar_t* out, uint32_t size) {
    const std::wstring wide = ZARIVUVE::Utf8ToWideReplacing(names[static_cast<size_t>(index)]);
    const size_t n = wide.size() < size ? wide.size() : size - 1;
    wide.copy(out, n);
    out[n] = L'\0';
}

// Counts live doubles so that a test can check that everything was released.
class Counted {
public:
    // The doubles inherit this class privately, so nobody outside can delete one through a Counted
    // pointer, which matters because the destructor is not virtual. As a base class it is counted
    // before the body of the double's constructor runs and discounted after the body of its
    // destructor.
    Counted() { ++Script().liveObjects; }
    ~Counted() { --Script().liveObjects; }
};

// Only the operations that need logging or a scripted answer are overridden here; the rest of the
// session manager's behaviour comes from FakeSessionManager. Tests reach the living object through
// Script().sessions.
class SessionManagerDouble : public FakeSessionManager, public CFrameUnknown, Counted {
public:
    SessionManagerDouble(IUnknown* outer, IComponentFactory* factory)
        : CFrameUnknown("SessionManagerDouble", outer, factory) {
        Script().sessions = this;
        Script().Note("SessionManager.Create");
    }
    ~SessionManagerDouble() override {
        // Clears the pointer only if it still means this object. When a second session manager was
        // made before the first one died, the script already points to the second and must keep
        // doing so.
        if (Script().sessions == this) Script().sessions = nullptr;
        Script().Note("SessionManager.Destroy");
    }
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        // The cast chooses the base whose address goes out. The class has several bases at
        // different addresses, and a pointer passed through void** is not adjusted on the
        // receiving side, so each interface id must be paired with exactly its own interface type.
        // The other doubles follow the same pattern.
        if (iid == IID_ISessionManager2)
            return GetComponentInterface(static_cast<ISessionManager2*>(this), out);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
    }
    HRESULT Start() override {
        // Logged before the scripted result is returned, so a failing start is visible in the log
        // as well. The other scripted operations keep this order.
        Script().Note("SessionManager.Start");
        return Script().sessionStart;
    }
    HRESULT Stop() override {
        Script().Note("SessionManager.Stop");
        return S_OK;
    }
    HRESULT SetPreferAddr(uint32_t ip) override {
        Script().Note("SessionManager.SetPreferAddr", ip);
        return S_OK;
    }
    // Ranked in the link's own order.
    uint32_t ParseAndSortAddrLink(char const* link, uint32_t, uint32_t, void*,
                                  SESSIONSRVADDRITEM** out) override {
        // Set before anything else is checked, so that with a return of 0 the caller finds null
        // rather than a leftover pointer.
        if (out) *out = nullptr;
        if (!link || !out) return 0;
        // Uses the core's own link parser, so the double accepts the same addresses as
        // CClientUpdate does. The ranking arguments are ignored.
        const std::vector<SESSIONSRVADDRITEM> items = CClientUpdate::ParseTcpAddrLink(link);
        if (items.empty()) return 0;
        *out = new SESSIONSRVADDRITEM[items.size()];
        // The array comes from new[] and no pointer to it is kept here: it belongs to the caller
        // from now on, and the returned count is the only record of its length.
        std::copy(items.begin(), items.end(), *out);
        return static_cast<uint32_t>(items.size());
    }
    // The module table holds the address of this function, so its signature has to match what
    // ComponentTemplate expects. `result` carries an HRESULT in an int, and a null return goes
    // with a failure code there, as VideoDeviceDouble::CreateInstance shows.
    static CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory, int* result) {
        *result = S_OK;
        return new SessionManagerDouble(outer, factory);
    }
};

// Serves in two roles that are told apart in the log by name: "RemoteRender" when created as a
// registered class, and "LocalRender" plus the device number when a video device makes it for its
// preview. Apart from creation and destruction its calls are not logged.
class RenderManagerDouble : public IVideoRenderManager, public CFrameUnknown, Counted {
public:
    RenderManagerDouble(IUnknown* outer, IComponentFactory* factory, std::string name)
        : CFrameUnknown("RenderManagerDouble", outer, factory), m_strName(std::move(name)) {
        Script().Note((m_strName + ".Create").c_str());
    }
    ~RenderManagerDouble() override { Script().Note((m_strName + ".Destroy").c_str()); }
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IVideoRenderManager)
            return GetComponentInterface(static_cast<IVideoRenderManager*>(this), out);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
    }
    // Ids start at 1 for each render manager, which leaves 0 free to report that no notify was
    // given.
    uint32_t AddRender(void*, WBASE_NOTIFY* notify) override { return notify ? ++m_nRenders : 0; }
    HRESULT SetSyncTime(uint32_t, IPlaySyncTime*) override { return S_OK; }
    HRESULT RemoveRender(uint32_t) override { return S_OK; }
    HRESULT Write(uint32_t, uint8_t*, uint32_t) override { return S_OK; }
    HRESULT SetRenderPos(uint32_t, tagRECT*) override { return S_OK; }
    HRESULT Show(uint32_t, bool) override { return S_OK; }
    HRESULT ShowText(uint32_t, wchar_t const*) override { return S_OK; }
    HRESULT OnDraw(uint32_t) override { return S_OK; }
    // Calls that would have to deliver data fail and leave their output arguments untouched, so a
    // caller must not read them afterwards.
    HRESULT SavePicture(uint32_t, wchar_t const*) override { return E_FAIL; }
    HRESULT GetState(uint32_t, VideoRender_State*) override { return E_FAIL; }
    HRESULT ShowText2(uint32_t, wchar_t const*, uint32_t, int, int, int, int) override { return S_OK; }
    HRESULT ShowText3(uint32_t, int, wchar_t const*, uint32_t, int, int, int, int) override { return S_OK; }
    HRESULT SetDisplayMode(uint32_t, int) override { return S_OK; }
    HRESULT ReadLastFrame(uint32_t, uint8_t*, uint32_t*) override { return E_FAIL; }
    HRESULT SetRawDataCallback(uint32_t, void*, VideoRenderRawCallback) override { return S_OK; }
    HRESULT SetRenderWnd(uint32_t, void*) override { return S_OK; }
    HRESULT GetRenderPos(uint32_t, tagRECT*) override { return E_FAIL; }
    static CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory, int* result) {
        *result = S_OK;
        return new RenderManagerDouble(outer, factory, "RemoteRender");
    }

private:
    std::string m_strName;
    // Grows with each AddRender and is not lowered by RemoveRender, so an id is not handed out
    // twice by the same object.
    uint32_t m_nRenders = 0;
};

// Logs the calls that start, stop or configure the audio device and add or remove sources; listing
// devices and setting volume or mute leave no trace, so a test cannot assert on those through the
// log.
class AudioDeviceDouble : public IAudioDevice, public CFrameUnknown, Counted {
public:
    AudioDeviceDouble(IUnknown* outer, IComponentFactory* factory)
        : CFrameUnknown("AudioDeviceDouble", outer, factory) {
        Script().Note("AudioDevice.Create");
    }
    ~AudioDeviceDouble() override { Script().Note("AudioDevice.Destroy"); }
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IAudioDevice) return GetComponentInterface(static_cast<IAudioDevice*>(this), out);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
    }
    uint32_t GetCapDevicesCount() override { return static_cast<uint32_t>(Script().capNames.size()); }
    uint32_t GetPlayDevicesCount() override { return static_cast<uint32_t>(Script().playNames.size()); }
    HRESULT GetCapDeviceInfo(int index, wchar_t* name, uint32_t size) override {
        // These checks guard WriteName, which tests nothing itself. A size of 0 in particular
        // would make its size - 1 wrap round to 4294967295 and put the terminator far outside the
        // buffer.
        if (index < 0 || index >= static_cast<int>(GetCapDevicesCount()) || !name || size == 0)
            return E_NOINTERFACE;
        WriteName(Script().capNames, index, name, size);
        return S_OK;
    }
    HRESULT GetPlayDeviceInfo(int index, wchar_t* name, uint32_t size) override {
        if (index < 0 || index >= static_cast<int>(GetPlayDevicesCount()) || !name || size == 0)
            return E_NOINTERFACE;
        WriteName(Script().playNames, index, name, size);
        return S_OK;
    }
    HRESULT StartAudioDevice(int cap, int play) override {
        // The device numbers are logged as given and not compared with the name lists, so a test
        // sees exactly what the core chose, even a number that has no device.
        Script().Note("AudioDevice.StartAudioDevice", cap, play);
        return Script().audioStart;
    }
    HRESULT StopAudioDevice() override {
        Script().Note("AudioDevice.StopAudioDevice");
        return S_OK;
    }
    HRESULT StartCapture(int device) override {
        Script().Note("AudioDevice.StartCapture", device);
        return Script().audioStart;
    }
    HRESULT StopCapture() override {
        Script().Note("AudioDevice.StopCapture");
        return S_OK;
    }
    HRESULT StartPlay(int device) override {
        Script().Note("AudioDevice.StartPlay", device);
        return Script().audioStart;
    }
    HRESULT StopPlay() override {
        Script().Note("AudioDevice.StopPlay");
        return S_OK;
    }
    HRESULT SetAudioEngine(int engine) override {
        Script().Note("AudioDevice.SetAudioEngine", engine);
        return S_OK;
    }
    // Accepted without a log entry; a test that needs to see one of these has to add a Note.
    HRESULT SetCapInputType(uint32_t) override { return S_OK; }
    HRESULT SetCapVolume(int) override { return S_OK; }
    HRESULT SetPlayVolume(int) override { return S_OK; }
    HRESULT SetCapMute(bool) override { return S_OK; }
    HRESULT SetPlayMute(bool) override { return S_OK; }
    HRESULT SetPlaySoftMute(bool) override { return S_OK; }
    // What the conference core does not call.
    uint32_t GetEncoderCount() override { return 0; }
    HRESULT GetEncoderInfo(int, int*, int*, wchar_t*, uint32_t) override { return E_NOTIMPL; }
    HRESULT AddCapDataSink(IAudioDataSink*, uint64_t) override { return E_NOTIMPL; }
    HRESULT RemoveCapDataSink(IAudioDataSink*) override { return E_NOTIMPL; }
    HRESULT AddPlayDataSink(IAudioDataSink*, uint64_t) override { return E_NOTIMPL; }
    HRESULT RemovePlayDataSink(IAudioDataSink*) override { return E_NOTIMPL; }
    HRESULT GetPlayDataFormat(tWAVEFORMATEX*) override { return E_NOTIMPL; }
    HRESULT GetParam(int, void*, int) override { return E_NOTIMPL; }
    HRESULT SetSyncTime(uint32_t, IPlaySyncTime*) override { return E_NOTIMPL; }
    bool SourceIsExist(uint32_t) override { return false; }
    HRESULT WriteSource(uint32_t, uint8_t*, uint32_t) override { return E_NOTIMPL; }
    HRESULT SetSourceVolume(uint32_t, int) override { return E_NOTIMPL; }
    HRESULT GetSourceVolume(uint32_t, int*, int*, int*) override { return E_NOTIMPL; }
    HRESULT GetSourceEnergy(uint32_t, int*, int*, int*) override { return E_NOTIMPL; }
    HRESULT GetCapEnergy(int*, int*, int*) override { return E_NOTIMPL; }
    HRESULT GetPlayEnergy(int*, int*, int*) override { return E_NOTIMPL; }
    HRESULT GetCapVolume(int*, int*, int*) override { return E_NOTIMPL; }
    HRESULT GetPlayVolume(int*, int*, int*) override { return E_NOTIMPL; }
    HRESULT GetCapMute(bool*) override { return E_NOTIMPL; }
    HRESULT GetPlayMute(bool*) override { return E_NOTIMPL; }
    HRESULT GetCapInputType(uint32_t*) override { return E_NOTIMPL; }
    HRESULT SetPlayLocal(bool) override { return E_NOTIMPL; }
    HRESULT GetPlayLocal(bool*) override { return E_NOTIMPL; }
    HRESULT GetPlaySoftMute(bool*) override { return E_NOTIMPL; }
    // The size tells how to read the value: 4 bytes as int32_t, 1 byte as int8_t. For another size
    // the value is not read and 0 is logged, with the real size beside it to tell it from a
    // genuine zero. A single byte 0xFF is logged as -1 with size 1. For sizes 4 and 1 the value
    // must not be null.
    HRESULT SetParam(int id, void* value, int size) override {
        int shown = 0;
        if (size == 4) shown = *static_cast<int32_t*>(value);
        if (size == 1) shown = *static_cast<int8_t*>(value);
        Script().Note("AudioDevice.SetParam", id, shown, size);
        return S_OK;
    }
    uint32_t AddSource() override {
        Script().Note("AudioDevice.AddSource");
        // The first source gets id 1, and ids are not reused after RemoveSource, so each id in the
        // log of one device names one source.
        return ++m_nSources;
    }
    HRESULT RemoveSource(uint32_t id) override {
        Script().Note("AudioDevice.RemoveSource", id);
        return S_OK;
    }
    static CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory, int* result) {
        *result = S_OK;
        return new AudioDeviceDouble(outer, factory);
    }

private:
    uint32_t m_nSources = 0;
};

// Each device carries its creation number in its log name, as in "VideoDevice0.Enable", so that a
// test can tell several cameras apart and check the order in which they were made.
class VideoDeviceDouble : public IVideoDevice, public CFrameUnknown, Counted {
public:
    VideoDeviceDouble(IUnknown* outer, IComponentFactory* factory, int index)
        : CFrameUnknown("VideoDeviceDouble", outer, factory),
          m_strName("VideoDevice" + std::to_string(index)),
          m_nIndex(index) {
        Script().Note((m_strName + ".Create").c_str());
    }
    ~VideoDeviceDouble() override { Script().Note((m_strName + ".Destroy").c_str()); }
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IVideoDevice) return GetComponentInterface(static_cast<IVideoDevice*>(this), out);
        if (iid == IID_IVideoRenderManager) {
            // The device's own preview renderer.
            if (Script().renderQueryFails) {
                *out = nullptr;
                return E_NOINTERFACE;
            }
            // Each query makes a fresh renderer that is a separate object with its own life, not
            // another face of this device. Asking device 0 twice logs "LocalRender0.Create" twice,
            // and each renderer has to be released on its own.
            auto* render =
                new RenderManagerDouble(nullptr, nullptr, "LocalRender" + std::to_string(m_nIndex));
            // Asks the new object for the one interface it was made for, so `out` is filled in the
            // same way as for an ordinary query.
            return render->NonDelegatingQueryInterface(IID_IVideoRenderManager, out);
        }
        return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
    }
    int GetCapDevicesCount() override {
        // Unlike the audio counts, this query is logged, so an extra enumeration of the cameras by
        // the core changes the expected log.
        Script().Note((m_strName + ".GetCapDevicesCount").c_str());
        return Script().cameras;
    }
    HRESULT GetCapDeviceInfo(int index, wchar_t* name, uint32_t size) override {
        // Fails with E_UNEXPECTED, where the audio double uses E_NOINTERFACE for the same kind of
        // bad argument; a caller should test for failure rather than for one code.
        if (index < 0 || index >= Script().cameras || !name || size == 0) return E_UNEXPECTED;
        WriteName(Script().cameraNames, index, name, size);
        return S_OK;
    }
    int GetVideoInputCount() override { return 1; }
    HRESULT GetVideoInputInfo(int, wchar_t*, uint32_t, int*) override { return E_FAIL; }
    HRESULT StartCapture(Video_CapEnc_Param* p) override {
        // Only the camera number is logged; the size and rate settings show up in the SetParam
        // entry. `p` must not be null in either call.
        Script().Note((m_strName + ".StartCapture").c_str(), p->capture.nCapDevIndex);
        return S_OK;
    }
    HRESULT SetParam(Video_CapEnc_Param const* p) override {
        // The order matters to expected logs: camera, width, height, the capture frame rate, then
        // the encoder's frame rate, bit rate, key frame interval and mode. The two frame rates
        // stand next to each other, capture first.
        Script().Note((m_strName + ".SetParam").c_str(), p->capture.nCapDevIndex, p->capture.nWidth,
                      p->capture.nHeight, p->capture.nFrameRate, p->encoder.nFrameRate, p->encoder.nBitRate,
                      p->encoder.nKeyFrameInterval, p->encoder.nEncoderMode);
        return Script().videoSetParam;
    }
    HRESULT StopCapture() override {
        Script().Note((m_strName + ".StopCapture").c_str());
        return S_OK;
    }
    HRESULT Enable(bool on) override {
        Script().Note((m_strName + ".Enable").c_str(), on);
        return S_OK;
    }
    HRESULT AddDataSink(IVideoDataSink*, uint64_t) override { return S_OK; }
    HRESULT RemoveDataSink(IVideoDataSink*) override { return S_OK; }
    HRESULT GetParam(Video_CapEnc_Param*) override { return E_FAIL; }
    HRESULT ShowPropertyPage(void*) override { return E_FAIL; }
    HRESULT ShowConfigPage(void*) override { return E_FAIL; }
    HRESULT ShowCrossbar(void*) override { return E_FAIL; }
    HRESULT GetVideoColor(int, long*) override { return E_FAIL; }
    HRESULT SetVideoColor(int, int) override { return E_FAIL; }
    HRESULT SetVideoInput(uint32_t, int, bool) override { return E_FAIL; }
    HRESULT SetText(wchar_t const*) override { return E_FAIL; }
    HRESULT SetText2(wchar_t const*, uint32_t, int, int, int, int) override { return E_FAIL; }
    HRESULT SetText3(int, wchar_t const*, uint32_t, int, int, int, int) override { return E_FAIL; }
    HRESULT WriteVideoSample(double, uint8_t*, long) override { return E_FAIL; }
    HRESULT AdjustVideoParamByWndSize(uint16_t, uint16_t) override { return E_FAIL; }
    static CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory, int* result) {
        // The number is taken before the failure check, so refused devices use one up. With
        // failVideoDevice {1} the first creation gives VideoDevice0, the second fails, and the
        // third gives VideoDevice2. A refused device logs no Create, because its constructor does
        // not run.
        const int index = Script().videoDevicesMade++;
        for (int failing : Script().failVideoDevice) {
            if (failing == index) {
                *result = E_FAIL;
                return nullptr;
            }
        }
        *result = S_OK;
        return new VideoDeviceDouble(outer, factory, index);
    }

private:
    std::string m_strName;
    int m_nIndex;
};

// Records the media calls and leaves the sign-in open: Login returns at once, and the test later
// decides the outcome through AnswerMediaLogin.
class MultiAVMPDouble : public IMultiAVMP, public CFrameUnknown, Counted {
public:
    MultiAVMPDouble(IUnknown* outer, IComponentFactory* factory)
        : CFrameUnknown("MultiAVMPDouble", outer, factory) {
        Script().Note("MultiAVMP.Create");
    }
    ~MultiAVMPDouble() override { Script().Note("MultiAVMP.Destroy"); }
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IMultiAVMP) return GetComponentInterface(static_cast<IMultiAVMP*>(this), out);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
    }
    HRESULT Initialize(IUnknown* audio, IUnknown* render, IUnknown* sessions) override {
        // Object pointers are logged as 1 or 0, for present or null, which keeps the log the same
        // from run to run. No reference is kept, so this double does not prolong the life of the
        // devices passed in.
        Script().Note("MultiAVMP.Initialize", audio ? 1 : 0, render ? 1 : 0, sessions ? 1 : 0);
        return Script().avmpInitialize;
    }
    HRESULT Login(GUID const&, uint32_t userID, uint32_t checkCode, uint16_t appID, char const* link,
                  WBASE_NOTIFY* notify) override {
        Script().Note("MultiAVMP.Login", userID, checkCode, appID, link ? link : "null");
        // Copies the structure rather than the pointer, because the answer comes after this call
        // has returned and the caller's structure may be gone by then. A null notify leaves the
        // earlier target in place.
        if (notify) Script().avmpNotify = *notify;
        Script().avmpLoggedIn = true;
        return S_OK;
    }
    HRESULT Logout() override {
        Script().Note("MultiAVMP.Logout");
        Script().avmpLoggedIn = false;
        return S_OK;
    }
    HRESULT AddSource(uint8_t type, uint8_t id, IUnknown* source) override {
        Script().Note("MultiAVMP.AddSource", type, id, source ? 1 : 0);
        // Logged first and refused afterwards, so the attempt appears in the log with a final 0. A
        // null source gives E_POINTER even when avmpAddAudio holds another result.
        if (!source) return E_POINTER;
        return type == AVMP_MEDIA_AUDIO ? Script().avmpAddAudio : S_OK;
    }
    HRESULT RemoveSource(uint8_t type, uint8_t id) override {
        Script().Note("MultiAVMP.RemoveSource", type, id);
        return S_OK;
    }
    HRESULT RemoveAllSource() override {
        Script().Note("MultiAVMP.RemoveAllSource");
        return S_OK;
    }
    HRESULT EnableAutoAdjust(uint8_t type, uint8_t id, bool on) override {
        Script().Note("MultiAVMP.EnableAutoAdjust", type, id, on);
        return S_OK;
    }
    HRESULT SetVideoSourceMaxParam(uint8_t id, VideoMaxParam const* p) override {
        Script().Note("MultiAVMP.SetVideoSourceMaxParam", id, p->nMaxWidth, p->nMaxHeight, p->nMaxFrameRate,
                      p->nMaxBitrate);
        return S_OK;
    }
    HRESULT StartRecvMedia(uint32_t user, uint8_t type, uint8_t id, uint32_t sink) override {
        Script().Note("MultiAVMP.StartRecvMedia", user, type, id, sink);
        return S_OK;
    }
    HRESULT StopRecvMedia(uint32_t user, uint8_t type, uint8_t id) override {
        Script().Note("MultiAVMP.StopRecvMedia", user, type, id);
        return S_OK;
    }
    HRESULT EnableSend(uint8_t type, uint8_t id, bool on) override {
        Script().Note("MultiAVMP.EnableSend", type, id, on);
        return S_OK;
    }
    HRESULT PauseRecvMedia(uint32_t user, uint8_t type, uint8_t id, bool pause) override {
        Script().Note("MultiAVMP.PauseRecvMedia", user, type, id, pause);
        return S_OK;
    }
    HRESULT SetDataSink(uint32_t user, uint32_t, uint8_t type, uint8_t id, IMediaDataSink* sink) override {
        // The second number of the call is left out of the log: the entry shows user, type, id and
        // whether a sink was given, where 0 means that the sink is taken away or missing.
        Script().Note("MultiAVMP.SetDataSink", user, type, id, sink ? 1 : 0);
        return S_OK;
    }
    HRESULT GetMixerUserID(uint32_t& id) override {
        // The same id on each call, so a test can compare against a fixed value. The query is not
        // logged.
        id = 0xFFFF0001u;
        return S_OK;
    }
    HRESULT EnableReuseUdpPort(bool on) override {
        Script().Note("MultiAVMP.EnableReuseUdpPort", on);
        return S_OK;
    }
    HRESULT GetQosState(MULTIAV_QOSSTATE* state) override {
        if (!state) return E_POINTER;
        *state = MULTIAV_QOSSTATE{};
        return S_OK;
    }
    static CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory, int* result) {
        *result = S_OK;
        return new MultiAVMPDouble(outer, factory);
    }
};

// Works like the media double: Login records its arguments and keeps the notify, and the test
// gives the file server's answer through AnswerFileLogin. The scripted fileLogin is only the
// immediate return value of the call.
class FileManagerDouble : public IFileManager, public CFrameUnknown, Counted {
public:
    FileManagerDouble(IUnknown* outer, IComponentFactory* factory)
        : CFrameUnknown("FileManagerDouble", outer, factory) {
        Script().Note("FileManager.Create");
    }
    ~FileManagerDouble() override { Script().Note("FileManager.Destroy"); }
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IFileManager) return GetComponentInterface(static_cast<IFileManager*>(this), out);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
    }
    HRESULT Initialize(IUnknown* sessions, wchar_t*, wchar_t*) override {
        // Only the session manager's presence is recorded; the two path arguments do not appear,
        // so a test cannot check them through this entry.
        Script().Note("FileManager.Initialize", sessions ? 1 : 0);
        return Script().fileInitialize;
    }
    HRESULT Login(uint16_t appID, char const* link, char const* roomNode, uint32_t roomID, uint8_t loginType,
                  char const* localNode, wchar_t const* userName, char const*, char const* roomPassword,
                  IFileListNotify* notify) override {
        // The user name is wide text and passes through Utf8 to be comparable with the other
        // arguments. The unnamed argument before the room password is not logged.
        Script().Note("FileManager.Login", appID, link, roomNode, roomID, loginType, localNode,
                      Utf8(userName), roomPassword);
        // Kept even when the scripted result is a failure, so AnswerFileLogin can still reach the
        // core after a refused Login. A null notify replaces the previous one and silences the
        // answer.
        Script().fileNotify = notify;
        return Script().fileLogin;
    }
    HRESULT Logout() override {
        // fileNotify stays set, which lets a test play an answer that arrives after the core has
        // already signed out.
        Script().Note("FileManager.Logout");
        return S_OK;
    }
    // The item and list operations are not the container's: they fail.
    HRESULT AddDir(GUID*, GUID const&, wchar_t const*) override { return E_NOTIMPL; }
    HRESULT DeleteDir(GUID*) override { return E_NOTIMPL; }
    HRESULT DeleteFile(GUID*) override { return E_NOTIMPL; }
    HRESULT Rename(GUID*, wchar_t const*) override { return E_NOTIMPL; }
    HRESULT MoveFile(GUID*, GUID*) override { return E_NOTIMPL; }
    // Returns a number instead of an HRESULT, so failure has to be 0 here: an error code such as
    // E_NOTIMPL would be non-zero and could pass for a valid transfer id.
    uint32_t StartSendFile(GUID*, wchar_t const*, wchar_t const*, WBASE_NOTIFY*) override { return 0; }
    uint32_t StartSendFile2(WFILELISTITEM*, wchar_t const*, wchar_t const*, WBASE_NOTIFY*) override {
        return 0;
    }
    HRESULT GetFileSrvInfo(uint32_t, uint32_t*, uint16_t*, char*, uint32_t) override { return E_FAIL; }
    uint32_t StartRecvFile(GUID*, uint32_t, uint16_t, char const*, wchar_t const*, wchar_t const*, int8_t,
                           WBASE_NOTIFY*) override {
        return 0;
    }
    uint32_t GetSubFileCount(uint32_t) override { return 0; }
    HRESULT GetSubFileInfo(uint32_t, uint32_t, WSUBFILEITEM*) override { return E_FAIL; }
    HRESULT TransferSubFile(uint32_t, uint32_t, uint32_t, int8_t) override { return E_FAIL; }
    HRESULT StopFile(uint32_t) override { return E_FAIL; }
    HRESULT GetProgress(uint32_t, uint32_t*, uint32_t*) override { return E_FAIL; }
    HRESULT GetFileUrl(uint32_t, wchar_t*, uint32_t) override { return E_FAIL; }
    uint32_t GetErrorCode(uint32_t) override { return E_FAIL; }
    int8_t EnableSaveFileInServer() override { return 0; }
    HRESULT Refresh() override { return E_NOTIMPL; }
    static CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory, int* result) {
        *result = S_OK;
        return new FileManagerDouble(outer, factory);
    }
};

// Logs how the core sets the boards up, opens documents and changes modes. Operations that only
// return a fixed value, such as Close and SetLanguage, are silent.
class WhiteBoardDouble : public IWMultiWhiteBoard, public CFrameUnknown, Counted {
public:
    WhiteBoardDouble(IUnknown* outer, IComponentFactory* factory)
        : CFrameUnknown("WhiteBoardDouble", outer, factory) {
        Script().Note("WhiteBoard.Create");
    }
    ~WhiteBoardDouble() override { Script().Note("WhiteBoard.Destroy"); }
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IWMultiWhiteBoard)
            return GetComponentInterface(static_cast<IWMultiWhiteBoard*>(this), out);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
    }
    HRESULT Initialize(IUnknown* sessions, IUnknown* files, WBASE_NOTIFY* notify) override {
        Script().Note("WhiteBoard.Initialize", sessions ? 1 : 0, files ? 1 : 0, notify ? 1 : 0);
        // Copied for the test's own use; neither AnswerMediaLogin nor AnswerFileLogin delivers to
        // it.
        if (notify) Script().wbNotify = *notify;
        return Script().wbInitialize;
    }
    HRESULT Create(void*, uint32_t type, GUID const*, uint32_t user, uint32_t check, uint16_t app,
                   char const* link) override {
        // The leading pointer and the GUID are not logged, so the entry starts with the board
        // type.
        Script().Note("WhiteBoard.Create", type, user, check, app, link ? link : "null");
        return S_OK;
    }
    HRESULT Destroy() override {
        // Named differently from the method on purpose of the log: "WhiteBoard.Destroy" is the
        // entry of the destructor, and a test must be able to tell closing the boards from
        // releasing the object.
        Script().Note("WhiteBoard.DestroyBoards");
        return S_OK;
    }
    HRESULT SetMaxCount(uint32_t n) override {
        Script().Note("WhiteBoard.SetMaxCount", n);
        return S_OK;
    }
    HRESULT Clear() override { return S_OK; }
    uint32_t Open(wchar_t const* path) override {
        Script().Note("WhiteBoard.Open", Utf8(path));
        // The path is logged but no document is opened, and the caller gets 0. The overload for a
        // file list item gives 0 without a log entry.
        return 0;
    }
    uint32_t Open(WFILELISTITEM const&) override { return 0; }
    HRESULT Save(uint32_t, uint32_t, wchar_t const*) override { return E_NOTIMPL; }
    HRESULT Close(uint32_t) override { return S_OK; }
    void* GetHwnd() override { return nullptr; }
    HRESULT SetAccessMode(uint32_t mode) override {
        Script().Note("WhiteBoard.SetAccessMode", mode);
        return S_OK;
    }
    HRESULT SetLanguage(int) override { return S_OK; }
    HRESULT SetParentGuid(GUID&) override { return S_OK; }
    wchar_t* GetFileFilter() override { return nullptr; }
    int IsSupportFileExName(wchar_t const*) override { return 0; }
    HRESULT SetDocShareSetting(WBDocShareSetting const* s) override {
        // A null argument is refused before logging, so such a call leaves no entry, unlike
        // MultiAVMP.AddSource, which logs first.
        if (!s) return E_POINTER;
        Script().Note("WhiteBoard.SetDocShareSetting", s->nOutType, s->bSaveNotify, s->bSaveInServer);
        return S_OK;
    }
    HRESULT SetFileFixedFolder(wchar_t const* folder) override {
        if (!folder) return E_POINTER;
        Script().Note("WhiteBoard.SetFileFixedFolder", Utf8(folder));
        return S_OK;
    }
    static CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory, int* result) {
        *result = S_OK;
        return new WhiteBoardDouble(outer, factory);
    }
};

// Stands in for the viewer side of application sharing, the single class of the AppShare module.
// Its calls succeed without a scripted result; to test a failure, mark Kind::Vnc absent.
class VncViewDouble : public IVncViewMP, public CFrameUnknown, Counted {
public:
    VncViewDouble(IUnknown* outer, IComponentFactory* factory)
        : CFrameUnknown("VncViewDouble", outer, factory) {
        Script().Note("VncView.Create");
    }
    ~VncViewDouble() override { Script().Note("VncView.Destroy"); }
    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IVncViewMP) return GetComponentInterface(static_cast<IVncViewMP*>(this), out);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
    }
    HRESULT Initialize(IUnknown* sessions, WBASE_NOTIFY const* notify) override {
        // Logs the message number itself, so a test can check which message the viewer was told to
        // send. A null notify is logged as 0 and cannot be told from a message number of 0. The
        // structure is not kept.
        Script().Note("VncView.Initialize", sessions ? 1 : 0, notify ? notify->dwNotifyMsg : 0u);
        return S_OK;
    }
    HRESULT StartView(GUID const&, uint32_t local, uint32_t host, uint32_t check, uint16_t app,
                      char const* link, VNCViewConfig const*) override {
        // The local user comes before the host in the entry. The GUID and the view configuration
        // are not shown.
        Script().Note("VncView.StartView", local, host, check, app, link ? link : "null");
        return S_OK;
    }
    HRESULT SetConfig(VNCViewConfig const*) override { return S_OK; }
    HRESULT GetConfig(VNCViewConfig*) override { return S_OK; }
    HRESULT StopView() override {
        Script().Note("VncView.StopView");
        return S_OK;
    }
    static CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory, int* result) {
        *result = S_OK;
        return new VncViewDouble(outer, factory);
    }
};

// A module of one or more classes; a class the script marks absent is not
// made (E_FAIL, as for a missing module).
struct ClassEntry {
    Kind kind;
    // Its m_ClsID must not be null, since Module::Create dereferences it to compare class ids.
    ComponentTemplate templ;
};

// The table is a template argument, so each table gets its own set of plain static functions,
// whose addresses can be registered without any object behind them. Count must equal the number of
// rows: a smaller value hides the last classes, a larger one would read past the end.
template <const ClassEntry* Table, int Count>
struct Module {
    static HRESULT GetObjects(ComponentTemplate** table, uint32_t* count) {
        // Static, because the address of the array may go out through `table` and has to stay
        // valid after the return. The copy is needed because Table is const while `table` expects
        // modifiable entries.
        static ComponentTemplate templates[Count];
        for (int i = 0; i < Count; ++i) templates[i] = Table[i].templ;
        return CPDllGetComponentObject(table, count, templates, Count);
    }
    static HRESULT Create(GUID const& clsid, GUID const& iid, IUnknown* outer, IComponentFactory* factory,
                          void** out) {
        for (int i = 0; i < Count; ++i) {
            // Absence is checked before any template is used, so a refused class runs no
            // constructor, logs nothing and leaves the live count alone. Only the requested class
            // is affected: with VideoDevice absent, AudioDevice from the same module can still be
            // made.
            if (clsid == *Table[i].templ.m_ClsID && Script().IsAbsent(Table[i].kind)) {
                // Cleared so that a caller that looks at the pointer instead of the result also
                // sees the failure.
                if (out) *out = nullptr;
                return E_FAIL;
            }
        }
        // A local copy is enough here, as the templates are needed only while this creation runs.
        // Class ids that are not in the table are left to CPDllCreateComponent2 to answer.
        ComponentTemplate templates[Count];
        for (int i = 0; i < Count; ++i) templates[i] = Table[i].templ;
        return CPDllCreateComponent2(clsid, iid, outer, factory, out, templates, Count);
    }
    // This is the function registered with the framework. It fills the table with two functions of
    // this module and two shared CPDll ones; Create has to be our own, or `absent` would have no
    // effect.
    static HRESULT Entry(ComponentDll* table) {
        return CPDllFillComponentDll(table, CPDllGetInfo, &GetObjects, CPDllCanUnloadNow, &Create);
    }
};

inline constexpr ClassEntry kSessionModule[] = {
    {Kind::SessionManager,
     {"SessionManager2", &CLSID_SessionManager2, nullptr, &SessionManagerDouble::CreateInstance}}};
// Three classes share one module, as the single WAVDevice registration requires. The order of the
// rows carries no meaning, since classes are found by id.
inline constexpr ClassEntry kDeviceModule[] = {
    {Kind::RenderManager,
     {"VideoRenderManager", &CLSID_VideoRenderManager, nullptr, &RenderManagerDouble::CreateInstance}},
    {Kind::VideoDevice, {"VideoDevice", &CLSID_VideoDevice, nullptr, &VideoDeviceDouble::CreateInstance}},
    {Kind::AudioDevice, {"AudioDevice", &CLSID_AudioDevice, nullptr, &AudioDeviceDouble::CreateInstance}}};
inline constexpr ClassEntry kAVMPModule[] = {
    {Kind::MultiAVMP, {"MultiAVMP", &CLSID_MultiAVMP, nullptr, &MultiAVMPDouble::CreateInstance}}};
inline constexpr ClassEntry kFileModule[] = {
    {Kind::FileManager, {"FileManager2", &CLSID_FileManager2, nullptr, &FileManagerDouble::CreateInstance}}};
inline constexpr ClassEntry kWBModule[] = {
    {Kind::WhiteBoard, {"RUDA", &CLSID_WMultiWhiteBoard, nullptr, &WhiteBoardDouble::CreateInstance}}};
inline constexpr ClassEntry kVncModule[] = {
    {Kind::Vnc, {"VncViewMP", &CLSID_VncViewMP, nullptr, &VncViewDouble::CreateInstance}}};

}  // namespace doubles

// Uses the same module names as InstallConfHostModules, so the core finds the doubles where it
// looks for the real modules. The network service and FileMP2 are not replaced here.
inline void InstallComponentDoubles() {
    using namespace doubles;
    FWSetComponentEntry("SessionManager", &Module<kSessionModule, 1>::Entry);
    // The number must follow the table: a class added to kDeviceModule is found only when this 3
    // is raised as well.
    FWSetComponentEntry("WAVDevice", &Module<kDeviceModule, 3>::Entry);
    FWSetComponentEntry("WMultiAVMP", &Module<kAVMPModule, 1>::Entry);
    FWSetComponentEntry("FileManager2", &Module<kFileModule, 1>::Entry);
    FWSetComponentEntry("MultiWhiteBoard", &Module<kWBModule, 1>::Entry);
    FWSetComponentEntry("AppShare", &Module<kVncModule, 1>::Entry);
}

inline void RemoveComponentDoubles() {
    // Has to list the same names as InstallComponentDoubles; a name missing here would leave its
    // double registered for whatever runs next in the process.
    for (const char* name :
         {"SessionManager", "WAVDevice", "WMultiAVMP", "FileManager2", "MultiWhiteBoard", "AppShare"})
        FWSetComponentEntry(name, nullptr);
}

// What a media transport does when its sign-in is answered: it calls the
// notification target it was given (wParam non-zero for success).
inline void AnswerMediaLogin(bool ok) {
    // Delivers to the target copied at the last Login that had one. It does not look at
    // avmpLoggedIn, so a test can also send an answer after Logout.
    ZARIVUVE::DeliverNotify(Script().avmpNotify, ok ? 1 : 0, 0);
}

// What the file manager does when the file server answers.
inline void AnswerFileLogin(uint32_t localError) {
    // Does nothing until a Login has handed over a notify. Only localError varies; the first three
    // arguments are the same for each answer.
    if (Script().fileNotify) Script().fileNotify->OnLoginResult(7, 1, 1, localError);
}

}  // namespace qvtest
