// A read callback that writes every call down as one line of text, with its
// arguments; records show only the fields that differ from a default one,
// so an expected line names exactly what the reader filled in.
#pragma once

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "framecore/zarivuve/WGuid.h"
#include "framecore/zarivuve/WUtf8.h"
#include "meetingcore/protocol/IConfMsgReadCallback.h"

namespace qvtest {

// Brings wide names into the narrow line as UTF-8. The describe overloads for cameras, device
// names and video items rely on it, so their expected text must be UTF-8 too.
inline std::string wide(const std::wstring& w) {
    std::string out;
    ZARIVUVE::WideToUtf8(w, out);
    return out;
}

// "name=value" pairs of the fields that are not at their default.
class Fields {
public:
    // Both values must have exactly the same type, or T cannot be deduced; that is why callers
    // write 0u or size_t{0} rather than a plain 0. A field that was set to its default value looks
    // the same as one that was never touched.
    template <typename T>
    Fields& add(const char* name, const T& value, const T& fallback) {
        if (!(value == fallback)) put(name, value);
        return *this;
    }
    // An empty string counts as not filled in, so no default record is needed for the comparison.
    Fields& text(const char* name, const std::string& value) {
        if (!value.empty()) put(name, value);
        return *this;
    }
    // Adds the pair without any test. It serves values that the caller has already checked and
    // formatted, such as a nested record, and fields that must show even when empty or zero.
    Fields& raw(const char* name, const std::string& value) {
        put(name, value);
        return *this;
    }
    // With no field added the result is "{}", which is how a record equal to its defaults appears
    // in an expected line.
    std::string str() const { return "{" + out_ + "}"; }

private:
    template <typename T>
    void put(const char* name, const T& value) {
        std::ostringstream s;
        // A stream writes one-byte integers as characters, so 65 would come out as "A" and 1 as a
        // control character. The cast makes them digits; wider numbers and strings are streamed as
        // they are.
        if constexpr (sizeof(T) == 1 && std::is_integral_v<T>) {
            s << static_cast<int>(value);
        } else {
            s << value;
        }
        // The space goes in front of every pair but the first, giving "a=1 b=2" with nothing
        // trailing.
        if (!out_.empty()) out_ += " ";
        out_ += std::string(name) + "=" + s.str();
    }
    // The pairs so far, without the braces. It must stay empty until the first pair, because put
    // decides on the separator from that.
    std::string out_;
};

// Written after a dot, so f.QV_F(r, d, dwRoomID) becomes f.add("dwRoomID", r.dwRoomID,
// d.dwRoomID). The member's own name is the label, which means that renaming a member also changes
// the expected lines.
#define QV_F(rec, def, field) add(#field, rec.field, def.field)

// Compares with a default-constructed RoomInfo. The pairs come out in the order of the calls
// below, not in the order of the members, so moving a call changes the expected text. The other
// overloads built on Fields work in the same way.
inline std::string describe(const RoomInfo& r) {
    RoomInfo d;
    Fields f;
    f.QV_F(r, d, dwRoomID).QV_F(r, d, wRoomAppID).QV_F(r, d, dwRoomUserID).QV_F(r, d, dwMaxUserCount);
    f.QV_F(r, d, dwCurUserCount)
        .text("strRoomName", r.strRoomName)
        .QV_F(r, d, nVerifyMode)
        .QV_F(r, d, bIsTopNode);
    // Each service adds a block such as "[addr|name]". No services leave the string empty, and
    // text() then drops the whole field.
    std::string services;
    for (const RoomServiceInfo& s : r.lsService) services += "[" + s.strSrvAddr + "|" + s.strSrvName + "]";
    f.text("lsService", services).text("strRoomNodeID", r.strRoomNodeID);
    f.text("strRoomSrvNodeID", r.strRoomSrvNodeID).text("strToken", r.strToken);
    f.QV_F(r, d, bRoomMode).QV_F(r, d, bRoomLock).QV_F(r, d, bEnableRecord).QV_F(r, d, bEnableChat);
    f.QV_F(r, d, bEnableP2PChat)
        .QV_F(r, d, bEnablePubChat)
        .QV_F(r, d, bEnableSendFile)
        .QV_F(r, d, bEnableSaveWB);
    f.QV_F(r, d, bReservePresenterVideo).QV_F(r, d, bWaterMarkState).QV_F(r, d, bUserSrvAVSetting);
    f.QV_F(r, d, bUserRight);
    // Zero means that no start time was filled in, so nothing is shown. An absolute time could not
    // be written into an expected line, hence the age in seconds.
    if (r.tStartTime != 0) {
        // Seconds before now, to ten seconds, so that a clock tick between
        // the reader and here does not matter.
        long long ago = static_cast<long long>(std::time(nullptr)) - r.tStartTime;
        // Integer division cuts the last digit: an age of 3605 gives 360, then 3600. An age that
        // starts on a multiple of ten can grow by nine seconds before the text changes. raw()
        // keeps the field visible even when the result is 0.
        f.raw("startAgo", std::to_string(ago / 10 * 10));
    }
    return f.str();
}

inline std::string describe(const RoomConfig& c) {
    RoomConfig d;
    Fields f;
    f.QV_F(c, d, bEnableWB).QV_F(c, d, bEnableWEB).QV_F(c, d, bEnableApp).QV_F(c, d, bEnableMedia);
    f.QV_F(c, d, bEnableChat).QV_F(c, d, bEnableFile).QV_F(c, d, bEnableVote).QV_F(c, d, bEnablePhoneInvite);
    f.QV_F(c, d, bEnableAudio)
        .QV_F(c, d, bEnableVideo)
        .QV_F(c, d, bEnableMultiVideo)
        .QV_F(c, d, bEnableDualDisp);
    f.QV_F(c, d, bEnableAVMix).QV_F(c, d, bWndMode).QV_F(c, d, dwAudioBrdCount).QV_F(c, d, dwVideoBrdCount);
    f.QV_F(c, d, dwVideoRcvCountChair).QV_F(c, d, dwVideoRcvCountAttender).QV_F(c, d, dwVideoWidth);
    f.QV_F(c, d, dwVideoHeight)
        .QV_F(c, d, dwVideoBitrate)
        .QV_F(c, d, dwVideoFrameRate)
        .QV_F(c, d, dwMediaBitrate);
    return f.str();
}

inline std::string describe(const AudioChannel& a) {
    AudioChannel d;
    Fields f;
    f.QV_F(a, d, nCapDevIndex)
        .QV_F(a, d, nOperation)
        .QV_F(a, d, bID)
        .QV_F(a, d, bState)
        .QV_F(a, d, bHasAudio);
    f.QV_F(a, d, dwSourceID).text("strName", a.strName);
    return f.str();
}

inline std::string describe(const VideoChannel& v) {
    VideoChannel d;
    Fields f;
    f.QV_F(v, d, nCapDevIndex)
        .QV_F(v, d, nOperation)
        .QV_F(v, d, bID)
        .QV_F(v, d, bState)
        .QV_F(v, d, bHasVideo);
    f.QV_F(v, d, bRecvVideo).text("strName", v.strName);
    return f.str();
}

// The map is walked in ascending key order, so the text does not depend on the order of insertion.
// Keys 1 and 2 give "[1:{...}2:{...}]"; the braces of each channel do the separating, and an empty
// map gives "[]".
inline std::string describe(const std::map<unsigned int, VideoChannel>& videos) {
    std::string out = "[";
    for (const auto& [id, v] : videos) out += std::to_string(id) + ":" + describe(v);
    return out + "]";
}

// Scalar fields come first, then the nested channels, then the strings. A new member of
// RoomUserInfo stays invisible in the recorded lines until it is added here.
inline std::string describe(const RoomUserInfo& u) {
    RoomUserInfo d;
    Fields f;
    f.QV_F(u, d, dwUserID).QV_F(u, d, nSeatList).QV_F(u, d, dwPrivateTalkDstUserID).QV_F(u, d, TerminalType);
    f.QV_F(u, d, bUserState)
        .QV_F(u, d, bUserType)
        .QV_F(u, d, bUserRight)
        .QV_F(u, d, bUserLevel)
        .QV_F(u, d, bSex);
    f.QV_F(u, d, bCallRight).QV_F(u, d, dwBuyServer).QV_F(u, d, bDataState).QV_F(u, d, bVNCState);
    f.QV_F(u, d, bPrivateTalkState)
        .QV_F(u, d, bAudioShareID)
        .QV_F(u, d, bVideoShareID)
        .QV_F(u, d, bAudioOutMute);
    f.QV_F(u, d, bGroupState).QV_F(u, d, bEnableChat).QV_F(u, d, bWBMarkState).QV_F(u, d, bEnableWaterMark);
    // The user is const here; the copy gives a manager that can be called without that restriction
    // and leaves the user unchanged.
    CVideoChannelManager channels = u.vclMgr;
    // A user without video channels shows no video field at all, unlike OnUserVideoState, which
    // writes "[]" for an empty map.
    if (channels.GetChannelCount() > 0) f.raw("video", describe(channels.GetChannelMap()));
    if (!(u.audioChannel == AudioChannel())) f.raw("audio", describe(u.audioChannel));
    f.text("strUserIP", u.strUserIP).text("strDeptID", u.strDeptID).text("strNodeID", u.strNodeID);
    f.text("strUserName", u.strUserName).text("strNickName", u.strNickName).text("strTel", u.strTel);
    f.text("strMobile", u.strMobile).text("strEMail", u.strEMail);
    return f.str();
}

// All four values are shown by position, whether or not they are at their default. An empty parent
// leaves nothing after the last bar, as in "{1|n1|Root|}".
inline std::string describe(const DeptNodeInfo& n) {
    return "{" + std::to_string(n.nNodeType) + "|" + n.strNodeID + "|" + n.strNodeName + "|" + n.strParentID +
           "}";
}

// bVSlip comes last here, whereas kSampleVideoFields has VSlip before ShowSysTime, so one order
// cannot be copied from the other.
inline std::string describe(const VideoParam& v) {
    VideoParam d;
    Fields f;
    f.QV_F(v, d, nEncoderID).QV_F(v, d, nEncoderMode).QV_F(v, d, nFrameRate).QV_F(v, d, nVBRQuality);
    f.QV_F(v, d, nBitrate).QV_F(v, d, nKeyFrameInterval).QV_F(v, d, nCapDevIndex).QV_F(v, d, nWidth);
    f.QV_F(v, d, nHeigth).QV_F(v, d, nVideoInput).QV_F(v, d, nVideoStandand).QV_F(v, d, bAutoAdjust);
    f.QV_F(v, d, bDenoise).QV_F(v, d, bShowSysTime).QV_F(v, d, bShowUserName).QV_F(v, d, bVSlip);
    return f.str();
}

inline std::string describe(const AudioParam& a) {
    AudioParam d;
    Fields f;
    f.QV_F(a, d, nCapDevIndex).QV_F(a, d, nPlayDevIndex).QV_F(a, d, nCapInput).QV_F(a, d, nCapVolume);
    f.QV_F(a, d, nPlayVolume).QV_F(a, d, bCapVolumeAutoAdjust).QV_F(a, d, nEncoderID).QV_F(a, d, nAEC);
    f.QV_F(a, d, nANS).QV_F(a, d, nFEC).QV_F(a, d, nAGC).QV_F(a, d, nVAD).QV_F(a, d, bAutoAdjust);
    f.QV_F(a, d, bAudioEngine);
    return f.str();
}

inline std::string describe(const RoomSrvAVItem& s) {
    RoomSrvAVItem d;
    Fields f;
    f.QV_F(s, d, wAppID).QV_F(s, d, dwCheckCode).text("strAddr", s.strAddr);
    // put() writes its value with a stream, so the GUID is turned into text first. An all-zero
    // GUID counts as not filled in.
    if (s.guid != GUID{}) f.raw("guid", ZARIVUVE::GuidToString(s.guid));
    return f.str();
}

// The address comes after the guid here but before it in the overload for RoomSrvAVItem; expected
// lines have to follow each order.
inline std::string describe(const RoomSrvDocItem& s) {
    RoomSrvDocItem d;
    Fields f;
    f.QV_F(s, d, wAppID).QV_F(s, d, dwCheckCode);
    if (s.guid != GUID{}) f.raw("guid", ZARIVUVE::GuidToString(s.guid));
    f.text("strAddr", s.strAddr);
    return f.str();
}

// Each server appears under a short label, and only if it differs from a default record as a
// whole. The nested describe then applies the same rule to its fields, giving text such as "{ver=1
// AV={wAppID=5}}".
inline std::string describe(const RoomSrvInfo& s) {
    Fields f;
    f.text("ver", s.strVersion);
    if (!(s.AVServer == RoomSrvAVItem())) f.raw("AV", describe(s.AVServer));
    if (!(s.VNCServer == RoomSrvAVItem())) f.raw("VNC", describe(s.VNCServer));
    if (!(s.WBDoc == RoomSrvDocItem())) f.raw("WB", describe(s.WBDoc));
    if (!(s.WebDoc == RoomSrvDocItem())) f.raw("Web", describe(s.WebDoc));
    if (!(s.FilesServer == RoomSrvFileItem())) {
        // The file server has no overload of its own; its two values are written by position,
        // without braces or names.
        f.raw("Files", std::to_string(s.FilesServer.wAppID) + "|" + s.FilesServer.strAddr);
    }
    return f.str();
}

// Every value is shown by position, zeros included. The first sample camera gives
// "{0|PTZ|0|1|2|9600|1}": media ID and name, then the five members of param. The XML samples put
// the name before the media ID.
inline std::string describe(const RemoteCameraParam& c) {
    return "{" + std::to_string(c.nMediaID) + "|" + wide(c.strName) + "|" +
           std::to_string(c.param.nDevIndex) + "|" + std::to_string(c.param.nCameraType) + "|" +
           std::to_string(c.param.nControlPort) + "|" + std::to_string(c.param.nBaudRate) + "|" +
           std::to_string(c.param.nAddrCode) + "}";
}

inline std::string describe(const std::list<std::wstring>& names) {
    std::string out = "[";
    // The length tells whether a name has been written: at the first one the text is just "[", one
    // character long, so no comma is added. Two names give "[Speakers,Kopfhörer]".
    for (const std::wstring& n : names) out += (out.size() > 1 ? "," : "") + wide(n);
    return out + "]";
}

inline std::string describe(const RemoteVideoParam& r) {
    RemoteVideoParam d;
    Fields f;
    f.QV_F(r, d, nMaxVideoWidth).QV_F(r, d, nMaxVideoHeight).QV_F(r, d, nMaxQuality).QV_F(r, d, nMaxBitrate);
    f.QV_F(r, d, nMaxFrameRate).QV_F(r, d, nIndexCur).QV_F(r, d, bEnableQos);
    std::string items;
    // Each item is written as device, inputs and parameters; the sample starts "[Cam [In1,In2] {".
    // Without items the field is left out.
    for (const RemoteVideoParamItem& i : r.lsVideoParam) {
        items += "[" + wide(i.szCapDevice) + " " + describe(i.lsInput) + " " + describe(i.param) + "]";
    }
    f.text("items", items);
    return f.str();
}

// The identifying fields go through raw(), so an empty description still shows as "desc=". Only
// the two totals disappear at zero, so a vote with no totals filled in has neither "voted" nor
// "giveup" in its text.
inline std::string describe(const CVoteInfo& v) {
    Fields f;
    f.raw("id", std::to_string(v.m_dwVoteID)).raw("creator", std::to_string(v.m_dwCreator));
    f.raw("name", v.m_strName).raw("desc", v.m_strDesc).raw("dura", std::to_string(v.m_nDuration));
    f.raw("remem", std::to_string(v.m_bRememName));
    f.add("voted", v.m_dwVotedCount, 0u).add("giveup", v.m_dwGiveupCount, 0u);
    std::string items;
    // With counts, the sample vote gives "[1 Place?: Café=2 Park=0][2 Time?: 12=1]". The count of
    // an option is written even when it is 0.
    for (const VoteItem& i : v.m_vecItem) {
        items += "[" + std::to_string(i.nType) + " " + i.strContent + ":";
        for (const VoteOption& o : i.lsOption) items += " " + o.strText + "=" + std::to_string(o.nVotedCount);
        items += "]";
    }
    f.raw("items", items);
    return f.str();
}

// An answer to item 1 with selections 0 and 2 gives "[{1: 0 2}]", in list order. An item with
// nothing selected gives "{1:}", so it differs from an item that is missing.
inline std::string describe(const std::list<VoteItemResult>& results) {
    std::string out = "[";
    for (const VoteItemResult& r : results) {
        out += "{" + std::to_string(r.nItem) + ":";
        for (int s : r.lsSel) out += " " + std::to_string(s);
        out += "}";
    }
    return out + "]";
}

inline std::string describe(const GroupRoomInfo& g) {
    GroupRoomInfo d;
    Fields f;
    f.QV_F(g, d, dwRoomID).QV_F(g, d, dwCreator).QV_F(g, d, dwDuration).QV_F(g, d, dwMaxUserCount);
    f.QV_F(g, d, bEnableJoin).QV_F(g, d, bEnableLeave).text("strTheme", g.strTheme);
    f.text("strRoomSrvNodeID", g.strRoomSrvNodeID)
        .text("strSrvAddr", g.strSrvAddr)
        .text("strToken", g.strToken);
    // Only the number of users is shown: 2 for the first sample group, and no field for an empty
    // map. Tests that need the users themselves can look in lastGroupRooms.
    f.add("users", g.mapUser.size(), size_t{0});
    return f.str();
}

// Takes a pointer because the font of a chat message may be absent. "null" then differs from "{}",
// which is a font that is present with every field at its default.
inline std::string describe(const tagLOGFONTA* font) {
    if (!font) return "null";
    tagLOGFONTA d;
    Fields f;
    f.add("height", font->lfHeight, d.lfHeight).add("width", font->lfWidth, d.lfWidth);
    f.add("esc", font->lfEscapement, d.lfEscapement).add("orient", font->lfOrientation, d.lfOrientation);
    f.add("weight", font->lfWeight, d.lfWeight).add("italic", font->lfItalic, d.lfItalic);
    f.add("underline", font->lfUnderline, d.lfUnderline).add("strike", font->lfStrikeOut, d.lfStrikeOut);
    f.add("charset", font->lfCharSet, d.lfCharSet).add("out", font->lfOutPrecision, d.lfOutPrecision);
    f.add("clip", font->lfClipPrecision, d.lfClipPrecision).add("quality", font->lfQuality, d.lfQuality);
    f.add("pitch", font->lfPitchAndFamily, d.lfPitchAndFamily);
    // strnlen stops at the end of the array, so a face name that fills it without a terminator is
    // still read within bounds.
    f.text("face", std::string(font->lfFaceName, strnlen(font->lfFaceName, sizeof(font->lfFaceName))));
    return f.str();
}

#undef QV_F

// Each override turns its arguments into text during the call and passes them to rec(), so the
// recorded line holds no reference to the caller's objects. The only records kept as objects are
// the copies in lastUsers and lastGroupRooms.
class RecordingCallback : public IConfMsgReadCallback {
public:
    // One line per callback, in the order of the calls, so a test can check the sequence as well
    // as the content. Nothing in this class empties it; lines from several reads add up until the
    // owner clears it.
    std::vector<std::string> calls;

    // Every argument must be something arg() can stream. Records have to go through describe() or
    // list() first, and GUIDs through GuidToString.
    template <typename... A>
    void rec(const char* name, const A&... args) {
        std::ostringstream s;
        s << name << "(";
        // Counts the arguments already written. The fold runs from left to right and i++ yields 0
        // for the first, so only later ones get a comma: "OnUserKicked(1, 2)". With no arguments
        // the line is just "OnSilentNotify()".
        int i = 0;
        ((s << (i++ ? ", " : "") << arg(args)), ...);
        s << ")";
        calls.push_back(s.str());
    }

    // The two values of the record are joined with a bar into one argument of the recorded line.
    void OnFrontUserLoginRep(int result, LocalDoMainInfo& info) override {
        rec("OnFrontUserLoginRep", result, std::to_string(info.LocalUserID) + "|" + info.LocalNodeID);
    }
    void OnFrontRoomListRep(int result, std::list<RoomInfo>& rooms) override {
        rec("OnFrontRoomListRep", result, list(rooms));
    }
    void OnFrontRoomLoginRep(int result, RoomInfo& room) override {
        rec("OnFrontRoomLoginRep", result, describe(room));
    }
    void OnFrontRoomLoginOutRep() override { rec("OnFrontRoomLoginOutRep"); }
    void OnFrontUserLoginOutRep() override { rec("OnFrontUserLoginOutRep"); }
    void OnSilentNotify() override { rec("OnSilentNotify"); }
    void OnMeetingCharNotify(std::string content, int rollTime, unsigned int fontColor) override {
        rec("OnMeetingCharNotify", content, rollTime, fontColor);
    }
    // All eight arguments are written in the order of the signature, even those the reader left
    // alone: an unfilled record shows as "{}" and an empty list as "[]", so the positions in the
    // line stay fixed.
    void OnLoginRep(int result, std::list<DeptNodeInfo>& nodes, std::list<DeptNodeInfo>& depts,
                    RoomInfo& room, RoomConfig& config, RoomUserInfo& user, VideoParam& video,
                    RoomSrvInfo& servers) override {
        rec("OnLoginRep", result, list(nodes), list(depts), describe(room), describe(config), describe(user),
            describe(video), describe(servers));
    }
    void OnRoomLockedWaiting() override { rec("OnRoomLockedWaiting"); }
    void OnUserEnter(std::vector<RoomUserInfo>& users) override {
        std::string all = "[";
        for (const RoomUserInfo& u : users) all += describe(u);
        rec("OnUserEnter", all + "]");
        // Copies the vector, since the reader owns the original. Each call replaces the earlier
        // users, while the lines in calls keep all of them.
        lastUsers = users;
    }
    void OnUserLeave(unsigned int userID) override { rec("OnUserLeave", userID); }
    void OnUserKicked(unsigned int kickID, unsigned int userID) override {
        rec("OnUserKicked", kickID, userID);
    }
    void OnCloseRoom(int reason) override { rec("OnCloseRoom", reason); }
    // The two signed char flags come out as numbers through arg(), so -1 is recorded as "-1".
    void OnUserAVInfoState(unsigned int userID, signed char hasAudio, signed char hasVideo,
                           AudioChannel& audio, std::map<unsigned int, VideoChannel>& videos) override {
        rec("OnUserAVInfoState", userID, hasAudio, hasVideo, describe(audio), describe(videos));
    }
    void OnUserAudioState(unsigned int userID, unsigned char channelID, unsigned char state) override {
        rec("OnUserAudioState", userID, channelID, state);
    }
    void OnUserDataState(unsigned int userID, unsigned char state) override {
        rec("OnUserDataState", userID, state);
    }
    void OnUserVideoState(unsigned int userID, std::map<unsigned int, VideoChannel>& videos) override {
        rec("OnUserVideoState", userID, describe(videos));
    }
    void OnUserVNCState(unsigned int userID, unsigned char state) override {
        rec("OnUserVNCState", userID, state);
    }
    void OnUserMediaShare(unsigned int userID, unsigned char audioShareID,
                          unsigned char videoShareID) override {
        rec("OnUserMediaShare", userID, audioShareID, videoShareID);
    }
    void OnUserAudioOutMute(unsigned int userID, unsigned char mute) override {
        rec("OnUserAudioOutMute", userID, mute);
    }
    void OnUserPrivateTalkState(unsigned int optUserID, unsigned int userID, unsigned int dstUserID,
                                unsigned char state) override {
        rec("OnUserPrivateTalkState", optUserID, userID, dstUserID, state);
    }
    void OnUserUpdateInfo(const RoomUserInfo& user) override { rec("OnUserUpdateInfo", describe(user)); }
    void OnUserWBMarkState(unsigned int userID, unsigned char state) override {
        rec("OnUserWBMarkState", userID, state);
    }
    void OnSetRoomMode(unsigned char mode) override { rec("OnSetRoomMode", mode); }
    void OnSetRoomLock(unsigned char lock) override { rec("OnSetRoomLock", lock); }
    void OnSetRoomRecord(unsigned char record) override { rec("OnSetRoomRecord", record); }
    void OnChatMsg(unsigned int src, unsigned int dst, unsigned int color, const char* text,
                   tagLOGFONTA* font) override {
        // Building a std::string from a null pointer is undefined, so a missing text is recorded
        // as "<null>". An empty text stays empty, which keeps the two cases apart.
        rec("OnChatMsg", src, dst, color, std::string(text ? text : "<null>"), describe(font));
    }
    // The state is written as six plain numbers, zeros included, rather than as named fields. The
    // sample state begins "2,1,0,3", followed by the user and media ID of fullVideoMedia. Each
    // position then adds a block of user, media ID and place.
    void OnWndState(RoomWndState& state, const std::list<RECORD_VIDEOITEMPOS>& positions,
                    signed char validFullMode) override {
        std::string pos = "[";
        for (const RECORD_VIDEOITEMPOS& p : positions) {
            pos += "{" + std::to_string(p.dwUserID) + "," + std::to_string(p.bMediaID) + "," +
                   std::to_string(p.bPos) + "}";
        }
        rec("OnWndState",
            std::to_string(state.bMode) + "," + std::to_string(state.bFull) + "," +
                std::to_string(state.bDataActive) + "," + std::to_string(state.bVideoRelayID) + "," +
                std::to_string(state.fullVideoMedia.dwUserID) + "," +
                std::to_string(state.fullVideoMedia.bMediaID),
            pos + "]", validFullMode);
    }
    void OnVNCControlState(unsigned int src, unsigned int dst, unsigned char state) override {
        rec("OnVNCControlState", src, dst, state);
    }
    void OnControlCamera(unsigned int src, unsigned int dst, unsigned char cmd,
                         unsigned char mediaID) override {
        rec("OnControlCamera", src, dst, cmd, mediaID);
    }
    void OnAudioParamReq(unsigned int src, unsigned int dst) override { rec("OnAudioParamReq", src, dst); }
    // The device lists come before the parameters, playback first: the sample begins
    // "[Speakers,Kopfhörer], [Mic], " and the AudioParam text follows.
    void OnAudioParamRep(unsigned int src, unsigned int dst, RemoteAudioParam& param) override {
        rec("OnAudioParamRep", src, dst, describe(param.lsPlayDevice), describe(param.lsCapDevice),
            describe(param.param));
    }
    void OnSetAudioParam(unsigned int src, unsigned int dst, AudioParam& param) override {
        rec("OnSetAudioParam", src, dst, describe(param));
    }
    void OnSetVVDev(unsigned int src, unsigned int dst, int vvDev) override {
        rec("OnSetVVDev", src, dst, vvDev);
    }
    void OnVideoParamReq(unsigned int src, unsigned int dst) override { rec("OnVideoParamReq", src, dst); }
    void OnVideoParamRep(unsigned int src, unsigned int dst, RemoteVideoParam& param) override {
        rec("OnVideoParamRep", src, dst, describe(param));
    }
    void OnSetVideoParam(unsigned int src, unsigned int dst, signed char enableQos,
                         VideoParam& param) override {
        rec("OnSetVideoParam", src, dst, enableQos, describe(param));
    }
    void OnCameraParamReq(unsigned int src, unsigned int dst) override { rec("OnCameraParamReq", src, dst); }
    void OnCameraParamRep(unsigned int src, unsigned int dst, std::list<RemoteCameraParam>& params) override {
        rec("OnCameraParamRep", src, dst, list(params));
    }
    void OnSetCameraParam(unsigned int src, unsigned int dst, RemoteCameraParam& param) override {
        rec("OnSetCameraParam", src, dst, describe(param));
    }
    void OnKnockUserNotify(unsigned int userID, const char* displayName, signed char online) override {
        rec("OnKnockUserNotify", userID, std::string(displayName), online);
    }
    void OnAllowKnockUserNotify(unsigned int userID, signed char allow) override {
        rec("OnAllowKnockUserNotify", userID, allow);
    }
    void OnSendFileNotify(unsigned int src, GUID& fileGuid, std::string& name, unsigned int size,
                          unsigned int checkCode, unsigned short srvAppID,
                          std::string& srvAddrLink) override {
        rec("OnSendFileNotify", src, ZARIVUVE::GuidToString(fileGuid), name, size, checkCode, srvAppID,
            srvAddrLink);
    }
    void OnTransDataFileStatus(unsigned int src, unsigned int dst, GUID& fileGuid,
                               unsigned char recvState) override {
        rec("OnTransDataFileStatus", src, dst, ZARIVUVE::GuidToString(fileGuid), recvState);
    }
    // Forms two arguments, one with the two audio values and one with the eight video values.
    // Nothing is left out at its default, so the position alone tells which value is which.
    void OnAVMixParamRep(const AudioMixParam& a, const VideoMixParam& v) override {
        rec("OnAVMixParamRep", std::to_string(a.nEncoderID) + "," + std::to_string(a.nFecType),
            std::to_string(v.nWidth) + "," + std::to_string(v.nHeight) + "," + std::to_string(v.nFrameRate) +
                "," + std::to_string(v.nEncoderID) + "," + std::to_string(v.nEncoderMode) + "," +
                std::to_string(v.nBitrate) + "," + std::to_string(v.nVBRQuality) + "," +
                std::to_string(v.nKeyFrameInterval));
    }
    // The name has to match the interface for override to compile, and the recorded line uses the
    // same spelling. Date and user name each give one argument of position, size and color.
    void OnOSDParamNoitfy(const VideoOSDParam& osd) override {
        rec("OnOSDParamNoitfy",
            std::to_string(osd.DateTime.nPos) + "," + std::to_string(osd.DateTime.nSize) + "," +
                std::to_string(osd.DateTime.dwColor),
            std::to_string(osd.UserName.nPos) + "," + std::to_string(osd.UserName.nSize) + "," +
                std::to_string(osd.UserName.dwColor));
    }
    void OnSysMsg(int type, const char* msg) override { rec("OnSysMsg", type, std::string(msg)); }
    void OnStartQuickRollCall(unsigned int src, const GUID& guid, unsigned int duration) override {
        rec("OnStartQuickRollCall", src, ZARIVUVE::GuidToString(guid), duration);
    }
    void OnStopQuickRollCall(unsigned int src, const GUID& guid) override {
        rec("OnStopQuickRollCall", src, ZARIVUVE::GuidToString(guid));
    }
    void OnAckQuickRollCall(unsigned int src, unsigned int dst, const GUID& guid) override {
        rec("OnAckQuickRollCall", src, dst, ZARIVUVE::GuidToString(guid));
    }
    void OnUserRight(unsigned int userID, unsigned char right) override { rec("OnUserRight", userID, right); }
    void OnReqChairRightRet(unsigned char chairRight, int result) override {
        rec("OnReqChairRightRet", chairRight, result);
    }
    // This and the similar switches below record the flag as a digit, such as
    // "OnRoomEnableChat(1)", because arg() converts one-byte integers.
    void OnRoomEnableChat(signed char v) override { rec("OnRoomEnableChat", v); }
    void OnRoomEnableP2PChat(signed char v) override { rec("OnRoomEnableP2PChat", v); }
    void OnRoomEnablePubChat(signed char v) override { rec("OnRoomEnablePubChat", v); }
    void OnRoomEnableSendFile(signed char v) override { rec("OnRoomEnableSendFile", v); }
    void OnRoomEnableSaveWB(signed char v) override { rec("OnRoomEnableSaveWB", v); }
    void OnRoomReservePresenterVideo(signed char v) override { rec("OnRoomReservePresenterVideo", v); }
    void OnUserEnableChat(unsigned int userID, signed char v) override { rec("OnUserEnableChat", userID, v); }
    void OnVideoPollPreNotify(unsigned int src, unsigned int userID, unsigned char mediaID,
                              unsigned int remainTime) override {
        rec("OnVideoPollPreNotify", src, userID, mediaID, remainTime);
    }
    void OnStartVote(unsigned int src, const CVoteInfo& vote) override {
        rec("OnStartVote", src, describe(vote));
    }
    void OnStopVote(unsigned int src, unsigned int voteID) override { rec("OnStopVote", src, voteID); }
    void OnCloseVote(unsigned int src, unsigned int voteID) override { rec("OnCloseVote", src, voteID); }
    // Uses the same text as OnStartVote, so the two lines differ only in the callback name as long
    // as no votes have been counted.
    void OnBrdVoteResult(unsigned int src, const CVoteInfo& vote) override {
        rec("OnBrdVoteResult", src, describe(vote));
    }
    void OnVoteResult(unsigned int src, unsigned int voteID, signed char giveUp,
                      const std::list<VoteItemResult>& results) override {
        rec("OnVoteResult", src, voteID, giveUp, describe(results));
    }
    void OnCreateGroupRoomMsg(const std::list<GroupRoomInfo>& rooms) override {
        rec("OnCreateGroupRoomMsg", list(rooms));
        // The recorded line gives just the number of users in each group, so the full records are
        // copied here for tests that check the user maps. A later call replaces them.
        lastGroupRooms = rooms;
    }
    void OnUserGroupStateMsg(unsigned int userID, unsigned char state) override {
        rec("OnUserGroupStateMsg", userID, state);
    }
    void OnUserEnterGroupRoomRep(unsigned int src, const GroupRoomInfo& room, unsigned char right) override {
        rec("OnUserEnterGroupRoomRep", src, describe(room), right);
    }
    void OnUserEnterMainRoomRep(unsigned int src) override { rec("OnUserEnterMainRoomRep", src); }
    void OnCloseGroupRoomMsg(std::list<unsigned int>& roomIDs) override {
        std::string ids = "[";
        // IDs 5 and 6 give "[5,6]"; as long as the text is only the opening bracket, no comma is
        // added.
        for (unsigned int id : roomIDs) ids += (ids.size() > 1 ? "," : "") + std::to_string(id);
        rec("OnCloseGroupRoomMsg", ids + "]");
    }
    void OnSendWaterMark(unsigned int v) override { rec("OnSendWaterMark", v); }
    void OnRetWaterMark(unsigned int v) override { rec("OnRetWaterMark", v); }
    // A bool is a one-byte integer on the usual platforms, so arg() writes it as 1 or 0:
    // "OnSetWaterMark(1, 30)".
    void OnSetWaterMark(bool state, int timer) override { rec("OnSetWaterMark", state, timer); }

    // The users of the latest OnUserEnter only, empty before the first one. It gives access to
    // whatever describe() leaves out.
    std::vector<RoomUserInfo> lastUsers;
    std::list<GroupRoomInfo> lastGroupRooms;

private:
    // Applies the same one-byte rule as Fields::put to the arguments of rec(). Strings are neither
    // quoted nor escaped, so a comma inside one looks like the comma between two arguments.
    template <typename T>
    static std::string arg(const T& v) {
        std::ostringstream s;
        if constexpr (sizeof(T) == 1 && std::is_integral_v<T>) {
            s << static_cast<int>(v);
        } else {
            s << v;
        }
        return s.str();
    }
    // Works for any container whose elements have a describe() overload. An overload for a new
    // record belongs above this class, where the lookup from this template finds it. Elements
    // follow each other without a separator, and an empty container gives "[]".
    template <typename L>
    static std::string list(const L& items) {
        std::string out = "[";
        for (const auto& i : items) out += describe(i);
        return out + "]";
    }
};

}  // namespace qvtest
