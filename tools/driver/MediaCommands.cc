/*
 * Runs the driver's media commands, which open, save, pause, stop and measure audio and video
 * received from others and set how the local video is sent. A handler checks its words first, then
 * works through the adaptors created for the room. Opened videos stay in a map under g_lock and
 * opened audios in a plain list, so that later stop, save and report commands can find them by
 * user and media id. Decoded pictures arrive on render threads, which update atomics in the
 * video's entry; the report reads these on the main thread.
 */
#include "tools/driver/MediaCommands.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <memory>

#include "AVCore/WAVDevice/VideoDeviceInterfaces.h"
#include "AVCore/WImageFilter/BitmapInfo.h"
#include "AVCore/wmultiavmp/IMultiAVMP.h"
#include "AVCore/wmultiavmp/MultiAVMP_Impl.h"
#include "Adaptor/AVAdaptor/AudioDeviceAdaptor.h"
#include "Adaptor/AVAdaptor/MultiAVMPAdaptor.h"
#include "Adaptor/AVAdaptor/VideoRenderManagerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WStageTrace.h"
#include "framecore/zarivuve/WTime.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "platform/capture/TestPattern.h"
#include "platform/paths/Paths.h"
#include "tools/driver/DriverOutput.h"

namespace qvdriver {

namespace {

// One opened video, as a video tile holds it: its render, made through the
// render manager's bridge wrapper with the watch as the target of its
// notifications, and what the render thread saw.
struct Watch {
    // The user and media id are what the stop and save commands search by. They are plain fields
    // because they are set before the entry is published and not changed afterwards.
    uint32_t user = 0;
    uint8_t media = 0;
    uint32_t render = 0;
    std::shared_ptr<VideoRenderManagerAdaptor> renders;
    uint64_t notices = 0;  // render notifications, on the main thread
    void onRender(RenderNotifyDict const&) { ++notices; }
    // Written by the render thread and read by Report without a common lock, hence the atomics.
    // stamp and age keep their last good reading when a later picture has no readable stamp.
    std::atomic<uint64_t> frames{0};
    std::atomic<int64_t> stamp{-1};
    std::atomic<int64_t> age{-1};
    std::atomic<int> width{0}, height{0};
};

// Guards the map itself, not the counters inside an entry: OnPicture reaches its Watch by pointer
// and never takes this lock.
ZARIVUVE::WMutex g_lock;
std::map<uint32_t, std::shared_ptr<Watch>>& Watches() QV_REQUIRES(g_lock) {  // by render id
    static std::map<uint32_t, std::shared_ptr<Watch>> w;
    return w;
}

// On a render thread: every decoded picture.
int OnPicture(void* context, tagBITMAPINFOHEADER* format, uint8_t* data, uint32_t length) {
    // The pointer carries no ownership. The shared_ptr in the map keeps the Watch alive, so the
    // entry has to stay there for as long as its render can still call this.
    auto* w = static_cast<Watch*>(context);
    // Counted before any check, so frames includes pictures that come without data or are too
    // small to hold a stamp.
    ++w->frames;
    if (!format || !data) return 0;
    const int width = format->biWidth;
    // A bitmap header uses a negative height for rows stored top-down, so -720 is taken as 720
    // here.
    const int height = format->biHeight < 0 ? -format->biHeight : format->biHeight;
    w->width.store(width);
    w->height.store(height);
    if (width < 32 || height < 30) return 0;
    // The length is checked before reading, as ReadStamp is given no buffer size. For 1280x720,
    // four bytes a pixel need 3686400 bytes, while the luma plane alone needs 921600; the chroma
    // behind it is not looked at.
    platform::capture::Stamp s;
    bool ok = false;
    // The renders decode to I420: the luma plane comes first.
    if (format->biBitCount == 32 && length >= static_cast<uint32_t>(width) * height * 4)
        ok = platform::capture::ReadStamp(data, width, height, width * 4, true, s);
    else if (length >= static_cast<uint32_t>(width) * height)
        ok = platform::capture::ReadStamp(data, width, height, width, false, s);
    if (ok) {
        w->stamp.store(s.frame);
        // The cast keeps the low 32 bits as a signed number, so the age survives a wrap of the
        // tick counter: a stamp at 4294967291 read at tick 5 gives 10. A stamp slightly ahead of
        // the clock gives a small negative age.
        w->age.store(static_cast<int32_t>(ZARIVUVE::GetTickCount() - s.tickMs));
        ZARIVUVE::StageStamp("shown", s.tickMs, static_cast<int32_t>(ZARIVUVE::GetTickCount() - s.tickMs));
    }
    return 0;
}

// Matches the exact lower-case words; on anything else out is left untouched and the caller
// answers with the usage.
bool MediaType(std::string const& text, uint8_t& out) {
    if (text == "audio")
        out = AVMP_MEDIA_AUDIO;
    else if (text == "video")
        out = AVMP_MEDIA_VIDEO;
    else
        return false;
    return true;
}

// Builds the chain from its far end: render, watch, picture tap, map entry, and reception last, so
// that the first picture already finds everything in place. The command name counts as a word,
// hence three words for two arguments.
bool Video(CommandCall& k) {
    uint32_t user = 0;
    uint8_t media = 0;
    if (k.n() != 3 || !k.UserOf(k.w[1], user) || !SmallNumber(k.w[2], media)) return k.Usage();
    auto renders = VideoRenderManagerAdaptor::createForRemoteRenderManager(&k.c);
    // The transport is created just to learn whether the room has one; reception itself is started
    // through the facade below.
    if (!renders || !MultiAVMPAdaptor::create(&k.c))
        return k.Refuse("no media transport or render manager in this room");
    auto w = std::make_shared<Watch>();
    const uint32_t render = renders->addRender(nullptr, w, &Watch::onRender);
    if (render == 0) return k.Refuse("the render manager made no render");
    w->user = user;
    w->media = media;
    w->render = render;
    // Kept so that save and stop later act through the same wrapper that made the render.
    w->renders = renders;
    // The decoded pictures are a diagnostic tap no window has (the
    // wrapper's raw-data message does nothing): straight to the manager.
    renders->videoRenderManager()->SetRawDataCallback(render, w.get(), &OnPicture);
    {
        ZARIVUVE::WMutexLock hold(g_lock);
        // The move leaves w empty, which is why the tap above had to take w.get() before this
        // point.
        Watches()[render] = std::move(w);
    }
    if (!k.facade.startRecvVideo(user, render, media)) return k.Refuse("the transport refused to receive it");
    Print("driver: media video user=%u media=%u render=%u", user, media, render);
    return true;
}

// Stops reception before taking the render away. It also succeeds when no opened video matches,
// unlike the audio counterpart, which refuses.
bool VideoStop(CommandCall& k) {
    uint32_t user = 0;
    uint8_t media = 0;
    if (k.n() != 3 || !k.UserOf(k.w[1], user) || !SmallNumber(k.w[2], media)) return k.Usage();
    k.facade.stopRecvVideo(user, media);
    // Declared outside the locked block so that the entry's last references here are dropped after
    // g_lock is released.
    std::shared_ptr<Watch> gone;
    {
        ZARIVUVE::WMutexLock hold(g_lock);
        for (auto it = Watches().begin(); it != Watches().end(); ++it)
            if (it->second->user == user && it->second->media == media) {
                // The render is removed while the entry still holds its wrapper; the next line
                // moves the entry out. Erasing invalidates the iterator, so the loop must end
                // right there.
                it->second->renders->removeRender(it->first);
                gone = std::move(it->second);
                Watches().erase(it);
                break;
            }
    }
    return true;
}

// What a render shows, as a BMP file in the data folder.
bool VideoSave(CommandCall& k) {
    uint32_t user = 0;
    uint8_t media = 0;
    if (k.n() != 4 || !k.UserOf(k.w[1], user) || !SmallNumber(k.w[2], media) || !PlainFileName(k.w[3]))
        return k.Usage();
    uint32_t render = 0;
    std::shared_ptr<VideoRenderManagerAdaptor> renders;
    {
        // Copies the id and the wrapper out under the lock, so the picture is written without
        // holding it. The shared_ptr copy keeps the wrapper alive meanwhile.
        ZARIVUVE::WMutexLock hold(g_lock);
        for (auto const& [id, w] : Watches())
            if (w->user == user && w->media == media) {
                render = id;
                renders = w->renders;
            }
    }
    if (render == 0 || !renders) return k.Refuse("no video of that user is open");
    const std::string path = platform::paths::join(platform::paths::documentsFolder(), k.w[3]);
    if (renders->savePicture(render, path) < 0) return k.Refuse("the render has no picture yet");
    Print("driver: media saved %s", path.c_str());
    return true;
}

// A remote user's audio of one media id (a media share's, say) into a
// mixer source of its own, as the media-share tab plays it.
struct Listen {
    uint32_t user;
    uint8_t media;
    uint64_t source;
};
// Needs no lock, because the command handlers use it and the render threads do not.
std::vector<Listen>& Listens() {
    static std::vector<Listen> l;
    return l;
}

// An entry is recorded once both the mixer source and the reception exist, so a refused command
// leaves nothing in the list.
bool Audio(CommandCall& k) {
    uint32_t user = 0;
    uint8_t media = 0;
    if (k.n() != 3 || !k.UserOf(k.w[1], user) || !SmallNumber(k.w[2], media)) return k.Usage();
    auto audio = AudioDeviceAdaptor::create(&k.c);
    auto transport = MultiAVMPAdaptor::create(&k.c);
    if (!audio || !transport) return k.Refuse("no audio device or media transport in this room");
    // Checked before a source is added, so this refusal has nothing to undo.
    for (auto const& l : Listens())
        if (l.user == user && l.media == media) return k.Refuse("that audio is open already");
    const uint64_t source = audio->addSource();
    if (source == 0) return k.Refuse("the mixer gave no source");
    // The source id goes along with the request to tie the received audio to that source. A
    // negative result means failure, and the source just added is given back.
    if (transport->startRecvMedia(user, AVMP_MEDIA_AUDIO, media, source) < 0) {
        audio->removeSource(source);
        return k.Refuse("the transport refused to receive it");
    }
    Listens().push_back({user, media, source});
    Print("driver: media audio user=%u media=%u source=%llu", user, media,
          static_cast<unsigned long long>(source));
    return true;
}

bool AudioStop(CommandCall& k) {
    uint32_t user = 0;
    uint8_t media = 0;
    if (k.n() != 3 || !k.UserOf(k.w[1], user) || !SmallNumber(k.w[2], media)) return k.Usage();
    auto& all = Listens();
    auto it = std::find_if(all.begin(), all.end(),
                           [&](Listen const& l) { return l.user == user && l.media == media; });
    if (it == all.end()) return k.Refuse("that audio is not open");
    // Both adaptors are fetched anew, and a missing one skips its own step. The entry is erased
    // either way, so the same audio can be opened again.
    if (auto audio = AudioDeviceAdaptor::create(&k.c)) audio->removeSource(it->source);
    if (auto transport = MultiAVMPAdaptor::create(&k.c))
        transport->stopRecvMedia(user, AVMP_MEDIA_AUDIO, media);
    all.erase(it);
    return true;
}

// Goes straight to the transport by user, type and media id, without asking whether these commands
// opened that media.
bool Pause(CommandCall& k) {
    uint32_t user = 0;
    uint8_t type = 0, media = 0;
    uint32_t on = 0;
    if (k.n() != 5 || !k.UserOf(k.w[1], user) || !MediaType(k.w[2], type) || !SmallNumber(k.w[3], media) ||
        !Number(k.w[4], on) || on > 1)
        return k.Usage();
    auto transport = MultiAVMPAdaptor::create(&k.c);
    if (!transport) return k.Refuse("no media transport in this room");
    transport->pauseRecvMedia(user, type, media, on ? 1 : 0);
    return true;
}

bool Report(CommandCall& k) {
    {
        // Printing under the lock does not hold up the render threads. The atomics are read one by
        // one, so a line may combine values from two successive pictures.
        ZARIVUVE::WMutexLock hold(g_lock);
        for (auto const& [render, w] : Watches())
            Print("driver: media video user=%u media=%u render=%u frames=%llu stamp=%lld age=%lld size=%dx%d",
                  w->user, w->media, render, static_cast<unsigned long long>(w->frames.load()),
                  static_cast<long long>(w->stamp.load()), static_cast<long long>(w->age.load()),
                  w->width.load(), w->height.load());
    }
    std::vector<RoomUserInfo> users;
    k.c.m_UserManager.GetUserList(users, USERLIST_WITH_GROUP);
    auto audio = AudioDeviceAdaptor::create(&k.c);
    for (auto const& u : users) {
        // Leaves out the local user and users without a playback source; without an audio device
        // this part prints nothing.
        if (u.dwUserID == k.self || u.audioChannel.dwSourceID == 0 || !audio) continue;
        int32_t energy = 0, mx = 0, mn = 0;
        audio->getSourceEnergy(u.audioChannel.dwSourceID, &energy, &mx, &mn);
        Print("driver: media audio user=%u source=%u level=%d", u.dwUserID, u.audioChannel.dwSourceID,
              energy);
    }
    for (auto const& l : Listens()) {
        // The zeros stand when there is no audio device, so an opened audio is still listed, with
        // level 0.
        int32_t energy = 0, mx = 0, mn = 0;
        if (audio) audio->getSourceEnergy(l.source, &energy, &mx, &mn);
        Print("driver: media audio user=%u media=%u source=%llu level=%d", l.user, l.media,
              static_cast<unsigned long long>(l.source), energy);
    }
    // A null transport passes through the cast below as null, as does a different implementation;
    // the receiver and control lines are then left out.
    auto transport = MultiAVMPAdaptor::create(&k.c);
    // The receivers' details are the component's own diagnostics, beyond
    // what the wrapper offers.
    if (auto* impl =
            dynamic_cast<WMultiAVMP::CMultiAVMP_Impl*>(transport ? transport->getMultiAVMPPtr() : nullptr)) {
        for (auto const& r : impl->Receivers())
            Print(
                "driver: media receiver user=%u type=%u media=%u in=%d lost=%d samples=%llu plr=%u fplr=%u "
                "age=%lld",
                r.userID, r.mediaType, r.mediaID, r.loggedIn ? 1 : 0, r.mediaLost ? 1 : 0,
                static_cast<unsigned long long>(r.samples), r.plr, r.fplr, static_cast<long long>(r.playAge));
        Print("driver: media control lost=%d", impl->ControlLost() ? 1 : 0);
    }
    // The summary is printed even without a transport, with the values a new object starts with.
    auto q = std::make_shared<MultiavQosStateObj>();
    if (transport) transport->getQosState(q);
    Print("driver: media up=%d/%d/%d down=%d/%d/%d", q->nUpMinLostRate, q->nUpAvgLostRate, q->nUpMaxLostRate,
          q->nDownMinLostRate, q->nDownAvgLostRate, q->nDownMaxLostRate);
    return true;
}

// The local camera's capture and encoder parameters, as the settings
// window applies them.
bool VideoParam(CommandCall& k) {
    uint32_t w = 0, h = 0, fps = 0, kbps = 0;
    // The limits are tested after all four numbers have parsed, and a value out of range gets the
    // usage answer.
    if (k.n() != 5 || !Number(k.w[1], w) || !Number(k.w[2], h) || !Number(k.w[3], fps) ||
        !Number(k.w[4], kbps) || w < 16 || h < 16 || w > 4096 || h > 4096 || fps < 1 || fps > 60 ||
        kbps < 8 || kbps > 100000)
        return k.Usage();
    auto p = std::make_shared<VideoParamObj>();
    p->nWidth = static_cast<int32_t>(w);
    p->nHeigth = static_cast<int32_t>(h);
    p->nFrameRate = static_cast<int32_t>(fps);
    // The limit of 100000 kbit/s gives 100000000 here, well within an int32_t; 1500 becomes
    // 1500000.
    p->nBitrate = static_cast<int32_t>(kbps * 1000);  // the parameter is in bit/s
    p->nVBRQuality = 80;
    if (!k.facade.applyVideoParam(p)) return k.Refuse("the video device took no parameters");
    return true;
}

// Holds the sender's own video at the size it was given: by default it
// follows the size of the receivers' windows, which a measuring run of the
// receivers' decoding must not let it do. Given after the video started,
// since starting it turns the following on again.
bool VideoFixed(CommandCall& k) {
    uint8_t media = 0;
    uint32_t on = 0;
    if (k.n() != 3 || !SmallNumber(k.w[1], media) || !Number(k.w[2], on) || on > 1) return k.Usage();
    auto transport = MultiAVMPAdaptor::create(&k.c);
    if (!transport) return k.Refuse("no media transport in this room");
    // The flag is turned round: 1 on the command line holds the size, which means automatic
    // adjustment 0.
    transport->enableAutoAdjust(AVMP_MEDIA_VIDEO, media, on ? 0 : 1);
    return true;
}

// A row ties a name and its usage text to a handler. The handler checks the word count itself, so
// both change together: media-pause shows four arguments and Pause expects five words.
constexpr std::array kMediaCommands{
    Command{"media-video-param", "media-video-param <width> <height> <fps> <kbit/s>", VideoParam, false},
    Command{"media-video-fixed", "media-video-fixed <mediaId> <0|1>", VideoFixed, false},
    Command{"media-video", "media-video <userId> <mediaId>", Video, false},
    Command{"media-video-save", "media-video-save <userId> <mediaId> <file name>", VideoSave, false},
    Command{"media-video-stop", "media-video-stop <userId> <mediaId>", VideoStop, false},
    Command{"media-audio", "media-audio <userId> <mediaId>", Audio, false},
    Command{"media-audio-stop", "media-audio-stop <userId> <mediaId>", AudioStop, false},
    Command{"media-pause", "media-pause <userId> audio|video <mediaId> <0|1>", Pause, false},
    Command{"media-report", "media-report", Report, false},
};

}  // namespace

// Hands out a view, not a copy; the array has static storage, so the span stays valid for the
// whole run.
std::span<const Command> MediaCommands() {
    return kMediaCommands;
}

}  // namespace qvdriver
