// Fakes of the media components the audio and video wrappers borrow: each
// records every call as a line "Name(arg,...)" and answers `result` (a
// count, an id or a code as the operation returns), so that a test can see
// what reached the component and what came back. Names written by the
// device-name calls are `name`. Render managers keep the records they were
// given and can notify through them as the component's thread would.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "AVCore/WAVDevice/AudioDeviceInterfaces.h"
#include "AVCore/WAVDevice/VideoDeviceInterfaces.h"
#include "framecore/zarivuve/WNotify.h"
#include "framecore/zarivuve/WUtf8.h"

namespace avtest {

// Common base of the fakes: operations end in Note or WriteName, which log the call and return
// `result`. The mutex protects just the list of lines; result, name and lastCapacity are plain
// fields, so a test sets them before other threads call the fake.
class CallRecorder {
public:
    // Returns a copy made under the lock, so a test can walk through it while another thread keeps
    // recording.
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> hold(lock_);
        return calls_;
    }
    // An empty string means nothing was recorded since the start or the last Clear. Operations
    // that log two lines show their second one here.
    std::string Last() {
        std::lock_guard<std::mutex> hold(lock_);
        return calls_.empty() ? std::string() : calls_.back();
    }
    // Forgets the lines alone; result, name and whatever the derived fakes keep, such as sinks or
    // render records, stay as they are.
    void Clear() {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.clear();
    }

    // What every operation answers.
    HRESULT result = 0;
    // What the name operations write (nothing when empty), and how many
    // characters they fill regardless of the capacity given (0: the text's).
    std::wstring name;
    // The capacity the last name operation was given.
    uint32_t lastCapacity = 0;

protected:
    // The fold over the comma operator runs from left to right, so arguments appear in call order,
    // and `first` keeps the comma away from the first one. Note("SetVideoColor", 2, -5) records
    // "SetVideoColor(2,-5)", and without arguments the result is "StopCapture()".
    template <typename... A>
    HRESULT Note(const char* op, A... args) {
        std::string line = std::string(op) + "(";
        bool first = true;
        ((line += (first ? "" : ","), line += Text(args), first = false), ...);
        line += ")";
        // The line is finished before the lock is taken, so formatting does not hold up other
        // threads.
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back(line);
        return result;
    }
    // Writes the name without a terminator: for "abc" and a capacity of 256 exactly three
    // characters change, and a name of 300 fills all 256. The reader must therefore provide the
    // terminator itself, which lets a test check that it does. The line shows index and capacity,
    // not the buffer.
    HRESULT WriteName(const char* op, int index, wchar_t* buffer, uint32_t size) {
        lastCapacity = size;
        // With an empty name the buffer stays untouched, as with a device that reports nothing.
        if (buffer && !name.empty()) {
            const size_t n = std::min<size_t>(name.size(), size);
            std::wmemcpy(buffer, name.data(), n);
        }
        return Note(op, index, size);
    }

private:
    static std::string Text(const char* s) { return s ? s : "null"; }
    static std::string Text(const std::string& s) { return s; }
    // Quotes set an empty text ("") apart from a null pointer (null). The text is read up to its
    // terminator, so the caller must have ended it.
    static std::string Text(const wchar_t* s) {
        if (!s) return "null";
        return "\"" + ZARIVUVE::WideToUtf8Replacing(s) + "\"";
    }
    // An exact match that is not a template wins over the integer template below, so a bool is
    // logged as true or false and not as 1 or 0.
    static std::string Text(bool b) { return b ? "true" : "false"; }
    // Addresses differ from run to run, so a pointer is reduced to whether it was null. Other
    // object pointers also land here, because conversion to const void* ranks above conversion to
    // bool.
    static std::string Text(const void* p) { return p ? "ptr" : "null"; }
    // std::to_string prints six decimals, so 0.5 is expected as "0.500000" in a test.
    static std::string Text(double d) { return std::to_string(d); }
    // Takes the integer types of any width and sign. The constraint keeps doubles and pointers
    // out, so those select their own overloads.
    template <typename N>
    static std::string Text(N n) requires std::is_integral_v<N> {
        return std::to_string(n);
    }

    std::mutex lock_;
    std::vector<std::string> calls_;
};

// IUnknown of a fake that the test owns: no counting.
#define AVTEST_UNKNOWN                                     \
    HRESULT QueryInterface(GUID const&, void**) override { \
        return E_NOINTERFACE;                              \
    }                                                      \
    uint32_t AddRef() override {                           \
        return 1;                                          \
    }                                                      \
    uint32_t Release() override {                          \
        return 1;                                          \
    }

// Audio fake that, besides logging, really keeps the registered sinks, so Deliver can push data
// through them. The getters write fixed values whatever `result` is, which allows a test to
// combine a failure code with filled outputs.
class FakeAudioDevice final : public IAudioDevice, public CallRecorder {
public:
    AVTEST_UNKNOWN
    uint32_t GetCapDevicesCount() override { return static_cast<uint32_t>(Note("GetCapDevicesCount")); }
    HRESULT GetCapDeviceInfo(int i, wchar_t* n, uint32_t s) override {
        return WriteName("GetCapDeviceInfo", i, n, s);
    }
    uint32_t GetPlayDevicesCount() override { return static_cast<uint32_t>(Note("GetPlayDevicesCount")); }
    HRESULT GetPlayDeviceInfo(int i, wchar_t* n, uint32_t s) override {
        return WriteName("GetPlayDeviceInfo", i, n, s);
    }
    uint32_t GetEncoderCount() override { return static_cast<uint32_t>(Note("GetEncoderCount")); }
    HRESULT GetEncoderInfo(int i, int* id, int* rate, wchar_t* n, uint32_t s) override {
        if (id) *id = 7;
        if (rate) *rate = 24000;
        // Logs a line of its own, "ids(ptr,ptr)", before the GetEncoderInfo line, so a test can
        // see which output pointers were given; Calls() grows by two here.
        Note("ids", id, rate);
        return WriteName("GetEncoderInfo", i, n, s);
    }
    HRESULT StartCapture(int d) override { return Note("StartCapture", d); }
    HRESULT StopCapture() override { return Note("StopCapture"); }
    HRESULT StartPlay(int d) override { return Note("StartPlay", d); }
    HRESULT StopPlay() override { return Note("StopPlay"); }
    // The sink is kept as a bare pointer even if `result` is a failure code. It must stay alive
    // until it is removed or no more Deliver calls follow.
    HRESULT AddCapDataSink(IAudioDataSink* s, uint64_t u) override {
        AddSink(cap, s);
        return Note("AddCapDataSink", static_cast<void*>(s), u);
    }
    HRESULT RemoveCapDataSink(IAudioDataSink* s) override {
        RemoveSink(cap, s);
        return Note("RemoveCapDataSink", static_cast<void*>(s));
    }
    HRESULT AddPlayDataSink(IAudioDataSink* s, uint64_t u) override {
        AddSink(play, s);
        return Note("AddPlayDataSink", static_cast<void*>(s), u);
    }
    HRESULT RemovePlayDataSink(IAudioDataSink* s) override {
        RemoveSink(play, s);
        return Note("RemovePlayDataSink", static_cast<void*>(s));
    }
    HRESULT GetPlayDataFormat(tWAVEFORMATEX* f) override {
        // Seven different values, so two fields swapped on the way to the caller show up.
        if (f) *f = tWAVEFORMATEX{1, 2, 3, 4, 5, 6, 7};
        return Note("GetPlayDataFormat", static_cast<void*>(f));
    }
    HRESULT SetParam(int id, void* v, int s) override { return Note("SetParam", id, v, s); }
    // Logs the pointer and size but writes nothing to v; the caller's memory keeps what it held.
    HRESULT GetParam(int id, void* v, int s) override { return Note("GetParam", id, v, s); }
    uint32_t AddSource() override { return static_cast<uint32_t>(Note("AddSource")); }
    HRESULT SetSyncTime(uint32_t id, IPlaySyncTime* c) override {
        return Note("SetSyncTime", id, static_cast<void*>(c));
    }
    HRESULT RemoveSource(uint32_t id) override { return Note("RemoveSource", id); }
    // Anything but 0 counts as existing, including a negative failure code.
    bool SourceIsExist(uint32_t id) override { return Note("SourceIsExist", id) != 0; }
    HRESULT WriteSource(uint32_t id, uint8_t* d, uint32_t n) override {
        return Note("WriteSource", id, static_cast<void*>(d), n);
    }
    HRESULT SetSourceVolume(uint32_t id, int v) override { return Note("SetSourceVolume", id, v); }
    HRESULT GetSourceVolume(uint32_t id, int* v, int* mx, int* mn) override {
        return Levels("GetSourceVolume", id, v, mx, mn);
    }
    HRESULT GetSourceEnergy(uint32_t id, int* v, int* mx, int* mn) override {
        return Levels("GetSourceEnergy", id, v, mx, mn);
    }
    HRESULT GetCapEnergy(int* v, int* mx, int* mn) override { return Levels("GetCapEnergy", 0, v, mx, mn); }
    HRESULT GetPlayEnergy(int* v, int* mx, int* mn) override { return Levels("GetPlayEnergy", 0, v, mx, mn); }
    HRESULT SetCapVolume(int v) override { return Note("SetCapVolume", v); }
    HRESULT GetCapVolume(int* v, int* mx, int* mn) override { return Levels("GetCapVolume", 0, v, mx, mn); }
    HRESULT SetPlayVolume(int v) override { return Note("SetPlayVolume", v); }
    HRESULT GetPlayVolume(int* v, int* mx, int* mn) override { return Levels("GetPlayVolume", 0, v, mx, mn); }
    HRESULT SetCapMute(bool m) override { return Note("SetCapMute", m); }
    HRESULT GetCapMute(bool* m) override { return Flag("GetCapMute", m); }
    HRESULT SetPlayMute(bool m) override { return Note("SetPlayMute", m); }
    HRESULT GetPlayMute(bool* m) override { return Flag("GetPlayMute", m); }
    HRESULT SetCapInputType(uint32_t t) override { return Note("SetCapInputType", t); }
    HRESULT GetCapInputType(uint32_t* t) override {
        // Logged before the overwrite, so the line shows what the caller passed in.
        const HRESULT hr = Note("GetCapInputType", t ? *t : 0u);
        // The top bit is set on purpose of the check: widened as unsigned this is 3221225473, with
        // sign extension it would be -1073741823, so the wrong widening is visible.
        if (t) *t = 0xC0000001u;
        return hr;
    }
    HRESULT SetPlayLocal(bool on) override { return Note("SetPlayLocal", on); }
    HRESULT GetPlayLocal(bool* on) override { return Flag("GetPlayLocal", on); }
    HRESULT SetPlaySoftMute(bool on) override { return Note("SetPlaySoftMute", on); }
    HRESULT GetPlaySoftMute(bool* on) override { return Flag("GetPlaySoftMute", on); }
    HRESULT SetAudioEngine(int k) override { return Note("SetAudioEngine", k); }
    HRESULT StartAudioDevice(int c, int p) override { return Note("StartAudioDevice", c, p); }
    HRESULT StopAudioDevice() override { return Note("StopAudioDevice"); }

    // Sends a buffer to every capture (or play) sink, as the worker would.
    void Deliver(bool toPlay, uint8_t* data, uint32_t len, uint32_t user) {
        // Held while the sinks run, and std::mutex is not recursive, so a sink must not add or
        // remove sinks, or call SinkCount, from OnAudioData. It also means that a removal waits
        // until a delivery in progress has ended.
        std::lock_guard<std::mutex> hold(sinkLock);
        // With several sinks the answer of the last one remains; with none, lastAnswer keeps its
        // former value.
        for (IAudioDataSink* s : toPlay ? play : cap) lastAnswer = s->OnAudioData(data, len, user);
    }
    size_t SinkCount(bool ofPlay) {
        std::lock_guard<std::mutex> hold(sinkLock);
        return (ofPlay ? play : cap).size();
    }
    HRESULT lastAnswer = 0;

private:
    // Three distinct levels (40, 100, 0) reveal mixed-up outputs, and each null pointer is
    // skipped. Device-wide levels pass id 0, so they are logged as "GetCapVolume(0,ptr,ptr,ptr)".
    HRESULT Levels(const char* op, uint32_t id, int* v, int* mx, int* mn) {
        if (v) *v = 40;
        if (mx) *mx = 100;
        if (mn) *mn = 0;
        return Note(op, id, static_cast<void*>(v), static_cast<void*>(mx), static_cast<void*>(mn));
    }
    // Logs the incoming flag, then returns its opposite, so one call proves both directions: false
    // in gives "GetCapMute(false)" and true out. A null pointer is logged as false too.
    HRESULT Flag(const char* op, bool* b) {
        const HRESULT hr = Note(op, b ? *b : false);
        if (b) *b = !*b;
        return hr;
    }
    void AddSink(std::vector<IAudioDataSink*>& list, IAudioDataSink* s) {
        std::lock_guard<std::mutex> hold(sinkLock);
        // Null and repeated sinks are ignored, so a sink added twice receives each buffer once and
        // a single removal takes it out. The user value given at registration is not stored;
        // Deliver supplies its own.
        if (s && std::find(list.begin(), list.end(), s) == list.end()) list.push_back(s);
    }
    // Removing a sink that is not in the list changes nothing, and the operation still answers
    // `result`.
    void RemoveSink(std::vector<IAudioDataSink*>& list, IAudioDataSink* s) {
        std::lock_guard<std::mutex> hold(sinkLock);
        std::erase(list, s);
    }
    // Guards the two lists and is separate from the recorder's lock, so a sink may call logging
    // operations such as StopCapture during a delivery.
    std::mutex sinkLock;
    std::vector<IAudioDataSink*> cap, play;
};

// Camera fake with one parameter record for each direction: `given` receives what StartCapture or
// SetParam was passed, `kept` is what GetParam hands out. The log shows a record merely as "ptr",
// so tests compare fields through these two.
class FakeVideoDevice final : public IVideoDevice, public CallRecorder {
public:
    AVTEST_UNKNOWN
    int GetCapDevicesCount() override { return Note("GetCapDevicesCount"); }
    HRESULT GetCapDeviceInfo(int i, wchar_t* n, uint32_t s) override {
        return WriteName("GetCapDeviceInfo", i, n, s);
    }
    HRESULT StartCapture(Video_CapEnc_Param* p) override {
        // Copied because the caller's record may be a local that is gone when the test looks. A
        // null pointer resets `given` to zeros, and the log line tells the two cases apart.
        given = p ? *p : Video_CapEnc_Param{};
        return Note("StartCapture", static_cast<void*>(p));
    }
    HRESULT StopCapture() override { return Note("StopCapture"); }
    HRESULT AddDataSink(IVideoDataSink* s, uint64_t u) override {
        return Note("AddDataSink", static_cast<void*>(s), u);
    }
    HRESULT RemoveDataSink(IVideoDataSink* s) override {
        return Note("RemoveDataSink", static_cast<void*>(s));
    }
    HRESULT SetParam(Video_CapEnc_Param const* p) override {
        // Shares `given` with StartCapture, so a test checks it before making the next of these
        // calls.
        given = p ? *p : Video_CapEnc_Param{};
        return Note("SetParam", static_cast<const void*>(p));
    }
    HRESULT GetParam(Video_CapEnc_Param* p) override {
        // Filled even when `result` is a failure, which is how a test can see that the adaptor's
        // getParam copies the record back regardless.
        if (p) *p = kept;
        return Note("GetParam", static_cast<void*>(p));
    }
    HRESULT ShowPropertyPage(void* v) override { return Note("ShowPropertyPage", v); }
    HRESULT ShowConfigPage(void* v) override { return Note("ShowConfigPage", v); }
    HRESULT ShowCrossbar(void* v) override { return Note("ShowCrossbar", v); }
    int GetVideoInputCount() override { return Note("GetVideoInputCount"); }
    HRESULT GetVideoInputInfo(int i, wchar_t* n, uint32_t s, int* type) override {
        // An extra line with the incoming type, so the low 32 bits passed down can be checked. A
        // null pointer and a type of 0 both give "type(0)".
        Note("type", type ? *type : 0);
        // Negative, so the caller's 64-bit value must read -3; widening without the sign would
        // make it 4294967293.
        if (type) *type = -3;
        return WriteName("GetVideoInputInfo", i, n, s);
    }
    // The -77 fills a whole long, so a caller that took just part of it would see a different
    // number.
    HRESULT GetVideoColor(int p, long* v) override {
        if (v) *v = -77;
        return Note("GetVideoColor", p, static_cast<void*>(v));
    }
    HRESULT SetVideoColor(int p, int v) override { return Note("SetVideoColor", p, v); }
    HRESULT SetVideoInput(uint32_t i, int t, bool b) override { return Note("SetVideoInput", i, t, b); }
    HRESULT SetText(wchar_t const* t) override { return Note("SetText", t); }
    HRESULT SetText2(wchar_t const* t, uint32_t c, int a, int b, int x, int y) override {
        return Note("SetText2", t, c, a, b, x, y);
    }
    HRESULT SetText3(int i, wchar_t const* t, uint32_t c, int a, int b, int x, int y) override {
        return Note("SetText3", i, t, c, a, b, x, y);
    }
    HRESULT Enable(bool e) override { return Note("Enable", e); }
    // The samples are not read; pointer, length and time are all that is logged, as in
    // "WriteVideoSample(0.500000,ptr,16)".
    HRESULT WriteVideoSample(double t, uint8_t* d, long n) override {
        return Note("WriteVideoSample", t, static_cast<void*>(d), n);
    }
    HRESULT AdjustVideoParamByWndSize(uint16_t w, uint16_t h) override {
        return Note("AdjustVideoParamByWndSize", w, h);
    }

    Video_CapEnc_Param given{};
    // Set by the test before GetParam; nothing in the fake changes it, and SetParam does not feed
    // it.
    Video_CapEnc_Param kept{};
};

// Render manager fake that stores the notification records it was given and can call them later
// through Notify. It does not model single renders: the ids come from `result`, and state, rect
// and lastText are shared by all ids.
class FakeRenderManager final : public IVideoRenderManager, public CallRecorder {
public:
    AVTEST_UNKNOWN
    uint32_t AddRender(void* v, WBASE_NOTIFY* n) override {
        // The record is copied, as the adaptor's is a local of addRender. It is stored even when
        // `result` is 0, so a refused render takes up an index as well, while a null record takes
        // none.
        if (n) {
            std::lock_guard<std::mutex> hold(recordLock);
            records.push_back(*n);
        }
        return static_cast<uint32_t>(Note("AddRender", v, static_cast<void*>(n)));
    }
    HRESULT SetSyncTime(uint32_t id, IPlaySyncTime* c) override {
        return Note("SetSyncTime", id, static_cast<void*>(c));
    }
    // The stored record stays, so indexes do not shift and a test can send a notification that
    // arrives after the removal.
    HRESULT RemoveRender(uint32_t id) override { return Note("RemoveRender", id); }
    HRESULT Write(uint32_t id, uint8_t* d, uint32_t n) override {
        return Note("Write", id, static_cast<void*>(d), n);
    }
    HRESULT SetRenderPos(uint32_t id, tagRECT* r) override {
        // A null rectangle leaves `rect` as it was and is logged as four zeros, the same as an
        // empty one.
        if (r) rect = *r;
        return Note("SetRenderPos", id, r ? r->left : 0, r ? r->top : 0, r ? r->right : 0, r ? r->bottom : 0);
    }
    HRESULT Show(uint32_t id, bool s) override { return Note("Show", id, s); }
    HRESULT ShowText(uint32_t id, wchar_t const* t) override {
        // Stored unquoted and in wide form, so a test can check the exact length of a cut text,
        // for example 255 characters.
        lastText = t ? t : L"";
        return Note("ShowText", id, t);
    }
    HRESULT OnDraw(uint32_t id) override { return Note("OnDraw", id); }
    HRESULT SavePicture(uint32_t id, wchar_t const* p) override { return Note("SavePicture", id, p); }
    HRESULT GetState(uint32_t id, VideoRender_State* s) override {
        // Handed out whatever `result` says, so a test can pair a failing code with a filled
        // record. The log line has the id alone.
        if (s) *s = state;
        return Note("GetState", id);
    }
    HRESULT ShowText2(uint32_t id, wchar_t const* t, uint32_t c, int a, int b, int x, int y) override {
        return Note("ShowText2", id, t, c, a, b, x, y);
    }
    HRESULT ShowText3(uint32_t id, int i, wchar_t const* t, uint32_t c, int a, int b, int x, int y) override {
        return Note("ShowText3", id, i, t, c, a, b, x, y);
    }
    HRESULT SetDisplayMode(uint32_t id, int m) override { return Note("SetDisplayMode", id, m); }
    HRESULT ReadLastFrame(uint32_t id, uint8_t* b, uint32_t* s) override {
        // Logged before 1234 replaces the size, so both the incoming and the returned value can be
        // checked. The frame buffer itself is not written.
        const HRESULT hr = Note("ReadLastFrame", id, static_cast<void*>(b), s ? *s : 0u);
        if (s) *s = 1234;
        return hr;
    }
    HRESULT SetRawDataCallback(uint32_t id, void*, VideoRenderRawCallback) override {
        return Note("SetRawDataCallback", id);
    }
    HRESULT SetRenderWnd(uint32_t id, void* v) override { return Note("SetRenderWnd", id, v); }
    HRESULT GetRenderPos(uint32_t id, tagRECT*) override { return Note("GetRenderPos", id); }

    // Calls the record of render `index` (in AddRender order) as the
    // render's thread would; false when there is none.
    bool Notify(size_t index, uint64_t wParam, int64_t lParam, uint32_t reserved = 0) {
        // The record is copied under the lock and called after its release, so the callback may
        // call AddRender or Records without blocking itself.
        WBASE_NOTIFY n;
        {
            std::lock_guard<std::mutex> hold(recordLock);
            if (index >= records.size()) return false;
            n = records[index];
        }
        // Runs on the thread that calls Notify; to imitate a foreign thread, the test calls it
        // from one. The record must carry a callback, as it is called without a null check. With
        // the adaptor's callback the answer is 0 once its context has been revoked.
        lastNotifyAnswer = n.pNotifyProc(n.dwNotifyMsg, wParam, lParam, reserved, n.dwUserData);
        return true;
    }
    // A copy, so a test can inspect message id and context while renders are still being added.
    std::vector<WBASE_NOTIFY> Records() {
        std::lock_guard<std::mutex> hold(recordLock);
        return records;
    }

    tagRECT rect{};
    std::wstring lastText;
    VideoRender_State state{};
    // Starts at -1, which the adaptor's callback does not return, so "never notified" differs from
    // its answers 0 and 1.
    int8_t lastNotifyAnswer = -1;

private:
    std::mutex recordLock;
    // Grows with AddRender and is not shortened by anything here, which keeps the index used by
    // Notify stable for the life of the fake.
    std::vector<WBASE_NOTIFY> records;
};

#undef AVTEST_UNKNOWN

}  // namespace avtest
