// Short texts of the bridge's mirrors and arguments, for the recording
// receivers and the tests that read their logs: a number as its decimal
// value (8-bit ones too), a text as it is ("nil" for nullopt), a mirror by
// its main fields. Header only; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/CVoteInfoObj.h"
#include "Adaptor/MeetingCoreAdaptor/QVConfigDataTypeAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/QVDataTypeAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/QVTypeConvert.h"
#include "framecore/zarivuve/WGuid.h"

namespace bridgetest {

// Builds short strings through one overload set, Describe, chosen by the argument's static type.
// Plain values and mirrors are handled directly, while the two templates at the end unwrap a
// shared_ptr or walk a vector and call back into the set for what is inside. A vector of pointers
// therefore passes through three overloads: list, pointer, mirror. Nothing is shared between
// calls, and the mirrors are only read.
template <typename T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
std::string Describe(T value) {
    // One-byte values go through int so that they come out as numbers: a uint8_t of 65 gives "65",
    // not the letter A.
    if constexpr (sizeof(T) == 1)
        return std::to_string(static_cast<int>(value));
    else
        return std::to_string(value);
}

inline std::string Describe(const std::string& text) {
    return text;
}

inline std::string Describe(const std::optional<std::string>& text) {
    // A text that is present but empty gives an empty string, so it still differs from nullopt.
    return text ? *text : "nil";
}

inline std::string Describe(const _guid_adaptor& guid) {
    // Converted back to the core's GUID type first, so the text has the form that GuidToString
    // gives.
    return ZARIVUVE::GuidToString(QVTypeConvert::FromGuidAdaptor(guid));
}

inline std::string Describe(const QVColorObj& color) {
    return "color(" + std::to_string(color.dwColor) + ")";
}
// Shows only that a font was there; a null pointer gives "nil" through the pointer overload.
inline std::string Describe(const QVFontObj&) {
    return "font";
}
inline std::string Describe(const CallUserInfoObj&) {
    return "call";
}

inline std::string Describe(const RoomUserInfoObj& u) {
    // The nickname goes in unescaped, so a comma inside it looks like a field separator in the
    // result.
    return "user(" + std::to_string(u.dwUserID) + "," + u.strNickName + "," + Describe(u.bUserRight) + ")";
}

inline std::string Describe(const RoomInfoObj& room) {
    return "room(" + std::to_string(room.dwRoomID) + "," + room.strRoomName + ")";
}

inline std::string Describe(const PrivatetalkInfoObj& t) {
    return "talk(" + std::to_string(t.dwOptUserID) + "," + std::to_string(t.dwStateUserID) + "," +
           std::to_string(t.dwDstUserID) + "," + Describe(t.bPrivateTalkState) + ")";
}

inline std::string Describe(const RoomWndStateObj& w) {
    // Without a full-screen item a default-constructed one stands in, so the text keeps the same
    // number of fields.
    const RecordMediaItemObj full = w.fullVideoMedia ? *w.fullVideoMedia : RecordMediaItemObj{};
    return "wnd(" + Describe(w.bMode) + "," + Describe(w.bFull) + "," + Describe(w.bDataActive) + "," +
           Describe(w.bVideoRelayID) + "," + std::to_string(full.dwUserID) + ":" + Describe(full.bMediaID) +
           ")";
}

inline std::string Describe(const RecordVideoItemPosObj& p) {
    return std::to_string(p.dwUserID) + ":" + Describe(p.bMediaID) + ":" + Describe(p.bPos);
}

inline std::string Describe(const AudioParamObj& a) {
    return "audio(" + std::to_string(a.nCapDevIndex) + "," + std::to_string(a.nPlayDevIndex) + "," +
           std::to_string(a.nCapVolume) + "," + std::to_string(a.nPlayVolume) + "," +
           std::to_string(a.nEncoderID) + "," + a.strLastCapDevName + "," + a.strLastPlayDevName + ")";
}

inline std::string Describe(const VideoParamObj& v) {
    return "video(" + std::to_string(v.nEncoderID) + "," + std::to_string(v.nFrameRate) + "," +
           std::to_string(v.nBitrate) + "," + std::to_string(v.nWidth) + "x" + std::to_string(v.nHeigth) +
           ")";
}

inline std::string Describe(const RemoteAudioParamObj& r) {
    auto join = [](const std::vector<std::string>& names) {
        std::string out;
        // The separator depends on what has been collected so far: {"a","b"} gives "a|b", while
        // {"","b"} gives just "b".
        for (const auto& n : names) out += (out.empty() ? "" : "|") + n;
        return out;
    };
    return "remoteaudio(capture=" + join(r.lsCapDevice) + ",playback=" + join(r.lsPlayDevice) + ")";
}

inline std::string Describe(const RemoteVideoParamObj& r) {
    std::string cams;
    for (const auto& item : r.lsVideoParam)
        cams += (cams.empty() ? "" : "|") + (item ? item->szCapDevice : "nil");
    return "remotevideo(" + std::to_string(r.nMaxVideoWidth) + "x" + std::to_string(r.nMaxVideoHeight) +
           ",cameras=" + cams + ")";
}

inline std::string Describe(const RemoteCameraParamObj& c) {
    return std::to_string(c.nMediaID) + ":" + c.strName;
}

inline std::string Describe(const AudioMixParamObj& a) {
    return "amix(" + std::to_string(a.nEncoderID) + "," + std::to_string(a.nFecType) + ")";
}

inline std::string Describe(const VideoMixParamObj& v) {
    return "vmix(" + std::to_string(v.nWidth) + "x" + std::to_string(v.nHeight) + ")";
}

inline std::string Describe(const VideoOSDParamObj& o) {
    auto item = [](const std::shared_ptr<OSDSettingObj>& s) {
        // Position, size and colour, the colour in decimal: 3, 2 and 0xFF8000 give "3,2,16744448".
        return s ? std::to_string(s->nPos) + "," + std::to_string(s->nSize) + "," + std::to_string(s->dwColor)
                 : std::string("nil");
    };
    return "osd(" + item(o.DateTime) + "/" + item(o.UserName) + ")";
}

inline std::string Describe(const FileListItemObj& f) {
    return "file(" + f.strFileName + "," + std::to_string(f.dwFileSize) + ")";
}

inline std::string Describe(const GroupRoomInfoObj& g) {
    std::string users;
    // Only the keys are shown, joined by "+". A null map and an empty one both leave this part
    // empty.
    if (g.mapUser)
        for (const auto& [id, user] : *g.mapUser) users += (users.empty() ? "" : "+") + std::to_string(id);
    return "group(" + std::to_string(g.dwRoomID) + "," + g.strTheme + "," + users + ")";
}

inline std::string Describe(const CVoteInfoObj& v) {
    // The getters are called through a non-const reference. The cast stays valid only while they
    // change nothing in an object that was created const.
    auto& vote = const_cast<CVoteInfoObj&>(v);
    std::string name;
    vote.getName(name);
    std::vector<std::shared_ptr<VoteItemObj>> items;
    vote.getVoteItemList(items);
    return "vote(" + std::to_string(vote.getVoteID()) + "," + name + "," + std::to_string(items.size()) + ")";
}

inline std::string Describe(const VoteItemResultObj& r) {
    std::string sel;
    // Item 2 with selections 0 and 1 gives "2:0+1"; with no selection it gives "2:".
    for (int32_t s : r.lsSel) sel += (sel.empty() ? "" : "+") + std::to_string(s);
    return std::to_string(r.nItem) + ":" + sel;
}

// Declared last, so that they see every overload above.
template <typename T>
std::string Describe(const std::shared_ptr<T>& object) {
    if (!object) return "nil";
    return Describe(*object);
}

// Has to stand after the pointer template, because a vector of shared pointers finds that overload
// by ordinary lookup from here.
template <typename T>
std::string Describe(const std::vector<T>& items) {
    std::string out = "[";
    // A size of 1 means that only the bracket is there, so no space is added: {1,2} gives "[1 2]"
    // and an empty list "[]". A leading empty text leaves the size at 1, so {"","a"} gives "[a]".
    for (const auto& item : items) out += (out.size() > 1 ? " " : "") + Describe(item);
    return out + "]";
}

}  // namespace bridgetest
