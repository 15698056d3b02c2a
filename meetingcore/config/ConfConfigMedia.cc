// The audio, video, camera, AV, media-sharing and on-screen display sections of the configuration: their
// defaults, field tables and rules.
#include "meetingcore/config/ConfConfig.h"

#include <algorithm>
#include <string>
#include <vector>

#include "framecore/zarivuve/WFile.h"
#include "framecore/zarivuve/WUtf8Field.h"
#include "meetingcore/config/ConfigSection.h"
#include "meetingcore/config/ConfigSupport.h"

using confcfg::DesktopLog;
using namespace confcfg::section;

// --- Audio -----------------------------------------------------------------------

namespace {

// What GetDefaultAudioParam sets.
void SetDefaults(AudioParam& p) {
    // Device indices, device names and both volumes are left alone, so a user who asks for the
    // defaults through GetDefaultAudioParam keeps the chosen devices and loudness.
    p.nCapInput = 0;
    p.nEncoderID = 6;
    p.nAEC = p.nANS = p.nFEC = p.nAGC = 1;
    p.nVAD = 0;
    p.bCapVolumeAutoAdjust = 1;
    p.bAutoAdjust = 1;
    p.bAudioEngine = 1;
}

// A fresh record: the defaults at full volumes.
AudioParam InitialAudioParam() {
    // The volumes are set here because SetDefaults does not touch them. If it ever did, its later
    // call would override the 100 given here.
    AudioParam p;
    p.nCapVolume = 100;
    p.nPlayVolume = 100;
    SetDefaults(p);
    return p;
}

// AutoAdjust and AudioEngine carry Dir::W, the write direction, so their values come from the
// defaults or from WriteAudioParam and not from the file. The remaining entries go both ways.
std::vector<Field<AudioParam>> AudioFields() {
    using R = AudioParam;
    return {
        V("AudioCapture", &R::nCapDevIndex),
        V("AudioPlayer", &R::nPlayDevIndex),
        V("AudioInput", &R::nCapInput),
        V("CaptureVolume", &R::nCapVolume),
        V("PlayerVolume", &R::nPlayVolume),
        V("CapVolumeAutoAdjust", &R::bCapVolumeAutoAdjust),
        V("AudioEncoder", &R::nEncoderID),
        V("AEC", &R::nAEC),
        V("ANS", &R::nANS),
        V("AGC", &R::nAGC),
        V("FEC", &R::nFEC),
        V("VAD", &R::nVAD),
        V("AutoAdjust", &R::bAutoAdjust, Dir::W),
        V("AudioEngine", &R::bAudioEngine, Dir::W),
        V("LastCapDevName", &R::strLastCapDevName),
        V("LastPlayDevName", &R::strLastPlayDevName),
    };
}

}  // namespace

bool CConfConfig::GetDefaultAudioParam(AudioParam& p) {
    SetDefaults(p);
    return true;
}

// The section name and the field table must be the same as in SaveAudioParam, or saved settings
// would not be found again.
void CConfConfig::LoadAudioParam() {
    LoadSection(m_XmlPersist, "Audio", m_AudioParam, AudioFields());
}
bool CConfConfig::SaveAudioParam() {
    return SaveSection(m_XmlPersist, "Audio", m_AudioParam, AudioFields());
}

bool CConfConfig::ReadAudioParam(AudioParam& param) {
    param = m_AudioParam;
    return true;
}

bool CConfConfig::WriteAudioParam(AudioParam const& param) {
    m_AudioParam = param;
    return SaveAudioParam();
}

// --- Video and camera channels ---------------------------------------------------

namespace {

// What GetDefaultVideoParam sets.
void SetDefaults(VideoParam& p) {
    // nCapDevIndex and nVideoInput are not set, so a reset through GetDefaultVideoParam keeps the
    // caller's camera and input. The picture is CIF, 352 by 288, and the bit rate of 307200 is 300
    // times 1024.
    p.nEncoderID = 3;
    p.nEncoderMode = 2;
    p.nFrameRate = 10;
    p.nVBRQuality = 70;
    p.nBitrate = 307200;
    p.nKeyFrameInterval = 20;
    p.nWidth = 352;
    p.nHeigth = 288;
    p.nVideoStandand = 1;
    p.bAutoAdjust = 1;
    p.bDenoise = 1;
    p.bShowSysTime = 0;
    p.bShowUserName = 1;
    p.bVSlip = 0;
}

// A fresh record of a channel: the defaults, and the channel's own camera.
VideoParam InitialVideoParam(int channel) {
    VideoParam p;
    SetDefaults(p);
    // Channel 2 starts with camera index 2, for example, so the channels do not all begin on the
    // same device.
    p.nCapDevIndex = channel;
    return p;
}

// Each channel starts with the device index equal to its own number, as InitialVideoParam does for
// the capture index. The speed of 9600 is a common serial line rate.
CameraParam InitialCameraParam(int channel) {
    CameraParam p;
    p.nDevIndex = channel;
    p.nBaudRate = 9600;
    p.nAddrCode = 1;
    return p;
}

std::vector<Field<VideoParam>> VideoFields() {
    using R = VideoParam;
    // V supplies the key and the basic entry, then both of its functions are replaced to add the
    // check on the index.
    Field<R> capture = V("VideoCapture", &R::nCapDevIndex);
    // Without a camera no index is valid; an older file may hold -1 for it.
    capture.load = [](CXmlPersist& x, R& r) {
        // A missing or negative value leaves the record's index alone. If channel 2 holds index 2
        // and the file says -1, the index remains 2.
        int32_t v;
        if (x.ReadValue("VideoCapture", v) && v >= 0) r.nCapDevIndex = v;
    };
    // The index is written without a check, because WriteVideoParam has already replaced a
    // negative one before it saves.
    capture.save = [](CXmlPersist& x, const R& r) {
        x.WriteValue("VideoCapture", r.nCapDevIndex);
        return true;
    };
    return {
        capture,
        V("VideoEncoder", &R::nEncoderID),
        V("EncoderMode", &R::nEncoderMode),
        V("FrameRate", &R::nFrameRate),
        V("VBRQuality", &R::nVBRQuality),
        V("Bitrate", &R::nBitrate),
        V("KeyFrameInterval", &R::nKeyFrameInterval),
        V("VideoWidth", &R::nWidth),
        V("VideoHeight", &R::nHeigth),
        V("VideoInput", &R::nVideoInput),
        V("VideoStandand", &R::nVideoStandand),
        V("AutoAdjust", &R::bAutoAdjust, Dir::W),
        V("Denoise", &R::bDenoise),
        V("VSlip", &R::bVSlip),
        V("ShowSysTime", &R::bShowSysTime),
        V("ShowUserName", &R::bShowUserName),
    };
}

std::vector<Field<CameraParam>> CameraFields() {
    using R = CameraParam;
    // The camera's device index follows the same rule as the capture index: a negative number from
    // the file is ignored, and WriteCameraParam keeps one from being stored.
    Field<R> dev = V("DevIndex", &R::nDevIndex);
    dev.load = [](CXmlPersist& x, R& r) {
        int32_t v;
        if (x.ReadValue("DevIndex", v) && v >= 0) r.nDevIndex = v;
    };
    dev.save = [](CXmlPersist& x, const R& r) {
        x.WriteValue("DevIndex", r.nDevIndex);
        return true;
    };
    return {
        dev,
        V("CameraType", &R::nCameraType),
        V("ControlPort", &R::nControlPort),
        V("BaudRate", &R::nBaudRate),
        V("AddrCode", &R::nAddrCode),
    };
}

}  // namespace

bool CConfConfig::GetDefaultVideoParam(VideoParam& p) {
    SetDefaults(p);
    return true;
}

// The channel is used directly as an array index, so the caller must pass a value from 0 to
// MAX_VIDEOCHANNEL_COUNT - 1. Indexed builds the section name in the same way for loading and
// saving.
void CConfConfig::LoadVideoParam(int channel) {
    LoadSection(m_XmlPersist, Indexed("Video", channel).c_str(), m_VideoParam[channel], VideoFields());
}

// Every channel is written, even when only one has changed. WriteVideoParam relies on this and
// does not say which slot it touched.
bool CConfConfig::SaveVideoParams() {
    bool ok = true;
    auto fields = VideoFields();
    // SaveSection stands before "&& ok" so that it runs even after a failure. If channel 0 fails,
    // channel 1 and the rest are still written, and the result is false. Swapping the operands
    // would stop all writing after the first error.
    for (int i = 0; i < MAX_VIDEOCHANNEL_COUNT; ++i)
        ok = SaveSection(m_XmlPersist, Indexed("Video", i).c_str(), m_VideoParam[i], fields) && ok;
    return ok;
}

void CConfConfig::LoadCameraParam(int channel) {
    LoadSection(m_XmlPersist, Indexed("Cam", channel).c_str(), m_CameraParam[channel], CameraFields());
}

// This works like SaveVideoParams: one table serves all channels, each is tried, and a single
// failure makes the result false.
bool CConfConfig::SaveCameraParams() {
    bool ok = true;
    auto fields = CameraFields();
    for (int i = 0; i < MAX_VIDEOCHANNEL_COUNT; ++i)
        ok = SaveSection(m_XmlPersist, Indexed("Cam", i).c_str(), m_CameraParam[i], fields) && ok;
    return ok;
}

// With multiple video off, all channels share record 0, so a call for channel 3 reads or changes
// record 0; with it on, channel 3 has record 3. There is no range check here, so callers make it
// first.
int CConfConfig::VideoSlot(uint8_t channel) const {
    return m_ClientConfig.config.bEnableMultiVideo ? channel : 0;
}

bool CConfConfig::ReadVideoParam(VideoParam& param, uint8_t channel) {
    // The channel is checked as given, before VideoSlot can map it to 0, so a number out of range
    // fails whether or not multiple video is on.
    if (channel >= MAX_VIDEOCHANNEL_COUNT) return false;
    VideoParam& stored = m_VideoParam[VideoSlot(channel)];
    // With multiple video on, the camera is tied to the channel number. stored is a reference, so
    // this read also corrects the record itself, and a later save writes the corrected index.
    if (m_ClientConfig.config.bEnableMultiVideo) stored.nCapDevIndex = channel;
    param = stored;
    const RoomConfig& rc = m_ClientConfig.config;
    // The limits of the room apply to the caller's copy only. With a stored width of 1280 and a
    // limit of 640 the caller gets 640, while the record keeps 1280 for a room that allows more.
    // The test for a positive number comes first because a negative one would turn into a huge
    // unsigned value. Width and height are limited separately, so the proportions can change.
    if (param.nWidth > 0 && static_cast<uint32_t>(param.nWidth) > rc.dwVideoWidth)
        param.nWidth = static_cast<int32_t>(rc.dwVideoWidth);
    if (param.nHeigth > 0 && static_cast<uint32_t>(param.nHeigth) > rc.dwVideoHeight)
        param.nHeigth = static_cast<int32_t>(rc.dwVideoHeight);
    return true;
}

bool CConfConfig::WriteVideoParam(VideoParam const& param, uint8_t channel) {
    if (channel >= MAX_VIDEOCHANNEL_COUNT) return false;
    VideoParam& stored = m_VideoParam[VideoSlot(channel)];
    // The old index has to be taken before the assignment below overwrites it; it is the value to
    // fall back on.
    const int32_t previous = stored.nCapDevIndex;
    stored = param;
    if (m_ClientConfig.config.bEnableMultiVideo) {
        // The index in param is ignored here, whatever it is, as the channel number decides the
        // camera.
        stored.nCapDevIndex = channel;
    } else if (param.nCapDevIndex < 0) {
        // No camera: keep the last real index instead of storing -1.
        DesktopLog("WriteVideoParam: camera index %d not stored, %d kept.\n", param.nCapDevIndex, previous);
        stored.nCapDevIndex = previous;
    }
    return SaveVideoParams();
}

bool CConfConfig::ReadCameraParam(CameraParam& param, uint8_t channel) {
    if (channel >= MAX_VIDEOCHANNEL_COUNT) return false;
    // Unlike ReadVideoParam, this returns the record as it is: no index is forced to the channel
    // and nothing is limited.
    param = m_CameraParam[VideoSlot(channel)];
    return true;
}

bool CConfConfig::WriteCameraParam(CameraParam const& param, uint8_t channel) {
    if (channel >= MAX_VIDEOCHANNEL_COUNT) return false;
    CameraParam& stored = m_CameraParam[VideoSlot(channel)];
    // The previous index is saved before the whole record is replaced. If it was 1 and param holds
    // -1, then 1 stays, while the type, port, speed and address code are taken from param.
    const int32_t previous = stored.nDevIndex;
    stored = param;
    if (param.nDevIndex < 0) {
        DesktopLog("WriteCameraParam: camera index %d not stored, %d kept.\n", param.nDevIndex, previous);
        stored.nDevIndex = previous;
    }
    return SaveCameraParams();
}

// --- AVSetting ---------------------------------------------------------------------

namespace {

// The folder names are appended directly, so data must already end with a separator: "/data/"
// gives "/data/Photo", but "/data" would give "/dataPhoto".
AVParam InitialAVParam(const std::string& data) {
    AVParam p;
    p.wVideoPollTime = 15;
    p.nVideoDispMode = 2;
    p.bVNCShareStopVideoBrd = 1;
    p.bMediaShareStopVideoBrd = 1;
    p.strPhotoPath = data + "Photo";
    p.strTestSoundAudioPath = data + "Sound/LoopyMusic.wav";
    return p;
}

// File paths use PathValue instead of V. TestSoundAudioPath carries Dir::R, the read direction, so
// the file may replace the default sound but a save does not write the path back.
std::vector<Field<AVParam>> AVFields() {
    using R = AVParam;
    return {
        PathValue("PhotoSavePath", &R::strPhotoPath),
        PathValue("TestSoundAudioPath", &R::strTestSoundAudioPath, Dir::R),
        V("VideoPollTime", &R::wVideoPollTime),
        V("VideoDispMode", &R::nVideoDispMode),
        V("OpenScreenDevice", &R::bOpenScreenDevice),
        V("VNCShareStopVideoBrd", &R::bVNCShareStopVideoBrd),
        V("MediaShareStopVideoBrd", &R::bMediaShareStopVideoBrd),
        V("LastAudioCapDevCount", &R::nLastAudioCapDevCount),
        V("LastAudioPlayDevCount", &R::nLastAudioPlayDevCount),
    };
}

}  // namespace

void CConfConfig::LoadAVParam() {
    LoadSection(m_XmlPersist, "AVSetting", m_AVParam, AVFields());
}
bool CConfConfig::SaveAVParam() {
    return SaveSection(m_XmlPersist, "AVSetting", m_AVParam, AVFields());
}

bool CConfConfig::ReadAVParam(AVParam& param) {
    param = m_AVParam;
    return true;
}

bool CConfConfig::WriteAVParam(AVParam const& param) {
    m_AVParam = param;
    return SaveAVParam();
}

// --- MediaShare --------------------------------------------------------------------

namespace {

// Shared media has its own encoder, frame rate and bit rate, separate from those in AudioParam and
// VideoParam, so changing one set does not affect the other.
MediaShareParam InitialMediaShareParam() {
    MediaShareParam p;
    p.nAudioEncoderID = 7;
    p.nAudioFEC = 1;
    p.nVideoEncoderID = 3;
    p.nVideoFrameRate = 15;
    p.nVideoBitrate = 500;
    p.bShareAudio = p.bShareVideo = p.bUserRawVideSize = 1;
    p.bAutoAdjust = p.bShowPlayList = 1;
    return p;
}

// AutoAdjust is both loaded and saved here, while the keys of that name in the audio and video
// tables are limited to writing. The play list needs a rule because it spans a count and one key
// for each item.
std::vector<Field<MediaShareParam>> MediaShareFields() {
    using R = MediaShareParam;
    return {
        V("AudioCodec", &R::nAudioEncoderID),
        V("AudioFEC", &R::nAudioFEC),
        V("VideoCodec", &R::nVideoEncoderID),
        V("VideoFrameRate", &R::nVideoFrameRate),
        V("VideoBitrate", &R::nVideoBitrate),
        V("ShareAudio", &R::bShareAudio),
        V("ShareVideo", &R::bShareVideo),
        V("UseRawVideoSize", &R::bUserRawVideSize),
        V("AutoAdjust", &R::bAutoAdjust),
        V("ShowPlayList", &R::bShowPlayList),
        Rule<R>(
            [](CXmlPersist& x, R& r) {
                // Clearing first keeps a second load from adding the items twice. If the count is
                // missing, the list stays empty.
                r.lsPlayList.clear();
                uint32_t n = 0;
                if (!x.ReadValue("PlayListCount", n)) return;
                // The count comes from the file and may be any number; the cap limits both the
                // loop and the length of the list.
                n = std::min(n, kMaxPlayItems);
                for (uint32_t i = 0; i < n; ++i) {
                    std::string v;
                    // The first missing item ends the list. With a count of 5 and item 2 missing,
                    // only items 0 and 1 are loaded, even if 3 and 4 exist.
                    if (!x.ReadStringValueA(Indexed("PlayItem", static_cast<int>(i)).c_str(), v)) break;
                    r.lsPlayList.push_back(v);
                }
            },
            [](CXmlPersist& x, const R& r) {
                // Saving uses the same cap as loading, so the written count equals the number of
                // items written. Items past the cap stay in memory but do not reach the file.
                uint32_t n = std::min(static_cast<uint32_t>(r.lsPlayList.size()), kMaxPlayItems);
                x.WriteValue("PlayListCount", n);
                for (uint32_t i = 0; i < n; ++i)
                    x.WriteStringValueA(Indexed("PlayItem", static_cast<int>(i)).c_str(),
                                        r.lsPlayList[i].c_str());
                return true;
            }),
    };
}

}  // namespace

void CConfConfig::LoadMediaShareParam() {
    LoadSection(m_XmlPersist, "MediaShare", m_MediaShareParam, MediaShareFields());
}
bool CConfConfig::SaveMediaShareParam() {
    return SaveSection(m_XmlPersist, "MediaShare", m_MediaShareParam, MediaShareFields());
}

bool CConfConfig::WriteMediaShareParam(MediaShareParam const& param) {
    m_MediaShareParam = param;
    return SaveMediaShareParam();
}

bool CConfConfig::ReadMediaShareParam(MediaShareParam& param) {
    param = m_MediaShareParam;
    return true;
}

// --- OSD -------------------------------------------------------------------------

namespace {

// What GetDefaultOSDParam sets (every field).
void SetDefaults(VideoOSDParam& p) {
    // Since no field is left out, InitMediaDefaults can call this on the existing record without
    // making a new one first.
    p.DateTime.nPos = 3;
    p.DateTime.nSize = 2;
    p.DateTime.dwColor = 0xFF8000;
    p.UserName.nPos = 1;
    p.UserName.nSize = 2;
    p.UserName.dwColor = 0xFF8000;
}

std::vector<Field<VideoOSDParam>> OSDFields() {
    using R = VideoOSDParam;
    // This helper builds one rule for each on-screen text, so both share the same code. The prefix
    // "DateTime" gives the keys DateTimePos, DateTimeSize and DateTimeColor.
    auto setting = [](const char* prefix, OSDSetting R::*member) {
        std::string pos = std::string(prefix) + "Pos", size = std::string(prefix) + "Size",
                    color = std::string(prefix) + "Color";
        // The key strings and the member pointer are captured by copy because the rule is used
        // after this function has returned. Captured by reference, they would be gone by then.
        return Rule<R>(
            [=](CXmlPersist& x, R& r) {
                x.ReadValue(pos.c_str(), (r.*member).nPos);
                x.ReadValue(size.c_str(), (r.*member).nSize);
                x.ReadValue(color.c_str(), (r.*member).dwColor);
            },
            [=](CXmlPersist& x, const R& r) {
                x.WriteValue(pos.c_str(), (r.*member).nPos);
                x.WriteValue(size.c_str(), (r.*member).nSize);
                x.WriteValue(color.c_str(), (r.*member).dwColor);
                return true;
            });
    };
    return {setting("DateTime", &R::DateTime), setting("UserName", &R::UserName)};
}

}  // namespace

bool CConfConfig::GetDefaultOSDParam(VideoOSDParam& p) {
    SetDefaults(p);
    return true;
}

void CConfConfig::LoadOSDParam() {
    LoadSection(m_XmlPersist, "OSD", m_VideoOSDParam, OSDFields());
}
bool CConfConfig::SaveOSDParam() {
    return SaveSection(m_XmlPersist, "OSD", m_VideoOSDParam, OSDFields());
}

bool CConfConfig::WriteOSDParam(VideoOSDParam const& param) {
    m_VideoOSDParam = param;
    return SaveOSDParam();
}

bool CConfConfig::ReadOSDParam(VideoOSDParam& param) {
    param = m_VideoOSDParam;
    return true;
}

// --- The group's defaults ----------------------------------------------------------

void CConfConfig::InitMediaDefaults(const std::string& data) {
    // This overwrites every media record, so it must run before the Load methods. Only the AV
    // record needs the data folder, for its two paths.
    m_AVParam = InitialAVParam(data);
    // All channels get defaults even if multiple video is off and only slot 0 is in use, because
    // the save methods write every slot.
    for (int i = 0; i < MAX_VIDEOCHANNEL_COUNT; ++i) {
        m_VideoParam[i] = InitialVideoParam(i);
        m_CameraParam[i] = InitialCameraParam(i);
    }
    m_AudioParam = InitialAudioParam();
    m_MediaShareParam = InitialMediaShareParam();
    SetDefaults(m_VideoOSDParam);
}
