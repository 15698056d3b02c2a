// Sample arguments shared by the writer's golden table and the round trips.
#pragma once

#include <cstdio>
#include <list>
#include <string>

#include "framecore/zarivuve/WGuid.h"
#include "meetingcore/config/ConfigParams.h"
#include "meetingcore/protocol/RelayRecords.h"
#include "meetingcore/records/RoomRecords.h"
#include "meetingcore/vote/VoteInfo.h"

namespace qvtest {

// The bytes inside each field differ from one another, so a swapped byte order would show in the
// text form.
constexpr GUID kSampleGuid = {0x0123abcd, 0x4567, 0x89ef, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};
// The first three fields print as numbers and the last eight bytes in array order, with a dash
// after the second. It must change together with kSampleGuid.
constexpr char kSampleGuidText[] = "{0123abcd-4567-89ef-0123-456789abcdef}";

inline AudioParam sampleAudioParam() {
    AudioParam a;
    a.nCapDevIndex = 1;
    a.nPlayDevIndex = 2;
    a.nCapInput = 3;
    a.nCapVolume = 80;
    a.nPlayVolume = 90;
    a.bCapVolumeAutoAdjust = 1;
    a.nEncoderID = 6;
    a.nAEC = 1;
    a.nANS = 1;
    a.nFEC = 0;
    a.nAGC = 1;
    a.nVAD = 0;
    a.bAutoAdjust = 1;
    a.bAudioEngine = 1;
    return a;
}

// Holds the values of sampleAudioParam in the order they are set there, so the two must change
// together. nCapDevIndex and nPlayDevIndex appear as CapDevId and PlayDevId.
constexpr char kSampleAudioFields[] =
    "<CapDevId val=\"1\" /><PlayDevId val=\"2\" /><CapInput val=\"3\" /><CapVolume val=\"80\" />"
    "<PlayVolume val=\"90\" /><CapVolumeAutoAdjust val=\"1\" /><EncoderID val=\"6\" /><AEC val=\"1\" />"
    "<ANS val=\"1\" /><FEC val=\"0\" /><AGC val=\"1\" /><VAD val=\"0\" /><AutoAdjust val=\"1\" />"
    "<AudioEngine val=\"1\" />";

inline VideoParam sampleVideoParam() {
    VideoParam v;
    v.nEncoderID = 3;
    v.nEncoderMode = 2;
    v.nFrameRate = 15;
    v.nVBRQuality = 70;
    v.nBitrate = 307200;
    v.nKeyFrameInterval = 20;
    v.nCapDevIndex = 0;
    v.nWidth = 640;
    v.nHeigth = 480;
    v.nVideoInput = 1;
    v.nVideoStandand = 1;
    v.bAutoAdjust = 1;
    v.bDenoise = 1;
    v.bVSlip = 0;
    v.bShowSysTime = 0;
    v.bShowUserName = 1;
    return v;
}

// The literals join into one string with no gap between elements. Element names are part of the
// expected text, so Heigth and VideoStandand keep the spelling of the fields.
constexpr char kSampleVideoFields[] =
    "<EncoderID val=\"3\" /><EncoderMode val=\"2\" /><FrameRate val=\"15\" /><VBRQuality val=\"70\" />"
    "<Bitrate val=\"307200\" /><KeyFrameInterval val=\"20\" /><CapDevId val=\"0\" /><Width val=\"640\" />"
    "<Heigth val=\"480\" /><VideoInput val=\"1\" /><VideoStandand val=\"1\" /><AutoAdjust val=\"1\" />"
    "<Denoise val=\"1\" /><VSlip val=\"0\" /><ShowSysTime val=\"0\" /><ShowUserName val=\"1\" />";

// Zero selects the first camera and every other value the second. The braces fill param by
// position, so they depend on the order in which its members are declared.
inline RemoteCameraParam sampleCamera(int which) {
    RemoteCameraParam c;
    if (which == 0) {
        c.nMediaID = 0;
        c.strName = L"PTZ";
        c.param = {0, 1, 2, 9600, 1};
    } else {
        c.nMediaID = 1;
        // The ô is one wide character but two bytes in UTF-8, so this name exercises the
        // conversion in a way plain ASCII would not.
        c.strName = L"Dôme";
        c.param = {1, 2, 3, 4800, 2};
    }
    return c;
}

constexpr char kSampleCamera0Fields[] =
    "<Name val=\"PTZ\" /><MediaID val=\"0\" /><DevIndex val=\"0\" /><Type val=\"1\" /><Port val=\"2\" />"
    "<BaudRate val=\"9600\" /><AddrCode val=\"1\" />";
constexpr char kSampleCamera1Fields[] =
    "<Name val=\"Dôme\" /><MediaID val=\"1\" /><DevIndex val=\"1\" /><Type val=\"2\" /><Port val=\"3\" />"
    "<BaudRate val=\"4800\" /><AddrCode val=\"2\" />";

inline RemoteAudioParam sampleRemoteAudio() {
    RemoteAudioParam r;
    r.param = sampleAudioParam();
    r.lsPlayDevice = {L"Speakers", L"Kopfhörer"};
    r.lsCapDevice = {L"Mic"};
    return r;
}

// The limits of 1280 by 720 differ from the 640 by 480 of the nested param, so a mix-up of the two
// shows.
inline RemoteVideoParam sampleRemoteVideo() {
    RemoteVideoParam r;
    r.nMaxVideoWidth = 1280;
    r.nMaxVideoHeight = 720;
    r.nMaxQuality = 90;
    r.nMaxBitrate = 2000;
    r.nMaxFrameRate = 30;
    r.nIndexCur = 0;
    r.bEnableQos = 1;
    RemoteVideoParamItem item;
    item.param = sampleVideoParam();
    item.szCapDevice = L"Cam";
    item.lsInput = {L"In1", L"In2"};
    r.lsVideoParam.push_back(item);
    return r;
}

// Without counts the totals keep the defaults of CVoteInfo and each option has zero votes. With
// them Café gets 2, 12 gets 1 and Park stays at 0.
inline CVoteInfo sampleVote(bool withCounts) {
    CVoteInfo v;
    // The top bit is set: 0x80000001 is 2147483649 unsigned but -2147483647 as a signed 32-bit
    // number, which is the ID in kSampleVoteHeader.
    v.m_dwVoteID = 0x80000001u;
    v.m_dwCreator = 3;
    v.m_strName = "Lunch";
    v.m_strDesc = "Where?";
    v.m_nDuration = 15;
    v.m_bRememName = 1;
    VoteItem place;
    place.nType = 1;
    place.strContent = "Place?";
    place.lsOption = {{"Café", 0, withCounts ? 2 : 0}, {"Park", 0, 0}};
    VoteItem time;
    time.nType = 2;
    time.strContent = "Time?";
    time.lsOption = {{"12", 0, withCounts ? 1 : 0}};
    v.m_vecItem = {place, time};
    if (withCounts) {
        v.m_dwVotedCount = 2;
        v.m_dwGiveupCount = 1;
    }
    return v;
}

constexpr char kSampleVoteHeader[] =
    "<ID val=\"-2147483647\" /><Creator val=\"3\" /><Name val=\"Lunch\" /><Desc val=\"Where?\" />"
    "<Dura val=\"15\" /><Remem val=\"1\" />";

inline RoomWndState sampleWndState() {
    RoomWndState s;
    s.bMode = 2;
    s.bFull = 1;
    s.bDataActive = 0;
    s.bVideoRelayID = 3;
    s.fullVideoMedia = {7, 1};
    return s;
}

inline tagLOGFONTA sampleFont() {
    tagLOGFONTA f;
    f.lfHeight = -12;
    f.lfWeight = 400;
    f.lfItalic = 1;
    f.lfCharSet = 134;
    std::snprintf(f.lfFaceName, sizeof(f.lfFaceName), "%s", "Sans");
    return f;
}

// G1 lists user 9 before user 4, out of key order, and G2 sets no users, so both a filled and an
// unfilled map are covered.
inline std::list<GroupRoomInfo> sampleGroupRooms() {
    GroupRoomInfo a;
    a.strTheme = "G1";
    a.dwMaxUserCount = 5;
    a.bEnableJoin = 1;
    a.bEnableLeave = 0;
    a.mapUser = {{9, {9, 1}}, {4, {4, 2}}};
    GroupRoomInfo b;
    b.strTheme = "G2";
    // All 32 bits are set; read as a signed number this is -1.
    b.dwMaxUserCount = 0xFFFFFFFFu;
    b.bEnableJoin = 0;
    b.bEnableLeave = 1;
    return {a, b};
}

}  // namespace qvtest
