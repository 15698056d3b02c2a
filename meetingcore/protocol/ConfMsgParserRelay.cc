// Reading of the relayed data command 6700: who sends it, to whom, and the
// inner message in its "msg" child.
#include <tinyxml.h>

#include "framecore/xmlprotocolparser/WXmlParser.h"
#include "framecore/zarivuve/WUtf8.h"
#include "framecore/zarivuve/WUtf8Field.h"
#include "meetingcore/protocol/ConfCommandIds.h"
#include "meetingcore/protocol/ConfMsgFields.h"
#include "meetingcore/protocol/ConfMsgParser.h"

using namespace meetingcore::fields;
namespace cmdid = meetingcore::cmdid;

namespace {

// Vote texts are held in 1,023 bytes.
constexpr size_t kVoteText = 1023;
// Device names of the audio and video parameter replies, in characters.
constexpr size_t kDeviceNameChars = 1023;
// A name over this length makes readVideoParamItem refuse the whole item, whereas names read
// through wideField are only cut.
constexpr size_t kCapDeviceChars = 255;

// A device name as wide text, cut to `maxChars` characters; false when it is
// missing or not UTF-8.
bool wideField(TiXmlElement* field, size_t maxChars, std::wstring& out) {
    // A null `field` counts as missing, so callers may pass the result of a child lookup straight
    // in.
    const char* text = field ? field->Attribute("val") : nullptr;
    if (!text || !ZARIVUVE::Utf8ToWide(text, out)) return false;
    // The limit is applied after conversion and so counts wide characters, not UTF-8 bytes: a name
    // of 1,030 keeps its first 1,023.
    if (out.size() > maxChars) out.resize(maxChars);
    return true;
}

// Used for both a starting vote and its result. No field is mandatory: one that is absent leaves
// what CVoteInfo was constructed with, and the caller is not told.
void readVoteHeader(TiXmlElement* msg, CVoteInfo& vote) {
    GetIntIf(msg, "ID", vote.m_dwVoteID);
    GetIntIf(msg, "Creator", vote.m_dwCreator);
    std::string text;
    // `text` serves both fields, but is copied only after GetText succeeds, so a missing Desc does
    // not pick up the Name.
    if (GetText(msg, "Name", text)) vote.m_strName = ZARIVUVE::CutUtf8(text, kVoteText);
    if (GetText(msg, "Desc", text)) vote.m_strDesc = ZARIVUVE::CutUtf8(text, kVoteText);
    GetIntIf(msg, "Dura", vote.m_nDuration);
    GetIntIf(msg, "Remem", vote.m_bRememName);
}

// Appends the usable items to the vote. An item needs a type, a content and at least one option
// with text; otherwise it is skipped and reading goes on. Of three "Item" elements where the
// second has no "Opt", two entries result, so a position in m_vecItem need not match the position
// in the message.
void readVoteItems(TiXmlElement* msg, CVoteInfo& vote, bool withCounts) {
    for (TiXmlElement* e = msg->FirstChildElement("Item"); e; e = e->NextSiblingElement("Item")) {
        VoteItem item;
        std::string content;
        if (!GetIntIf(e, "Type", item.nType) || !GetText(e, "Cont", content)) continue;
        item.strContent = ZARIVUVE::CutUtf8(content, kVoteText);
        for (TiXmlElement* o = e->FirstChildElement("Opt"); o; o = o->NextSiblingElement("Opt")) {
            VoteOption option;
            std::string text;
            if (!GetText(o, "Text", text)) continue;
            option.strText = ZARIVUVE::CutUtf8(text, kVoteText);
            // Only a result carries counts; for a starting vote a "Count" in the message is
            // ignored.
            if (withCounts) GetIntIf(o, "Count", option.nVotedCount);
            item.lsOption.push_back(option);
        }
        if (!item.lsOption.empty()) vote.m_vecItem.push_back(item);
    }
}

// What every reader of a relayed message is handed: the sender, the
// addressee (the sender when the message names none), the inner message and
// the reader's callback.
struct Relay {
    // ReadRelay fills this struct by position, and src and dst have the same type, so swapping the
    // two fields would still compile and exchange sender and addressee.
    uint32_t src;
    uint32_t dst;
    // Points into the parsed command and is not owned; a reader must copy what it wants to keep.
    // Not null, as ReadRelay checks it first.
    TiXmlElement* msg;
    IConfMsgReadCallback* cb;
};

void readVNCControlState(const Relay& r) {
    uint8_t state = 0;
    if (GetIntIf(r.msg, "state", state)) r.cb->OnVNCControlState(r.src, r.dst, state);
}

// The camera code is mandatory, while a missing "ID" is reported as media 0.
void readControlCamera(const Relay& r) {
    uint8_t code = 0;
    uint8_t mediaID = 0;
    if (!GetIntIf(r.msg, "cmd", code)) return;
    GetIntOr(r.msg, "ID", mediaID, 0);
    r.cb->OnControlCamera(r.src, r.dst, code, mediaID);
}

// The parameter fields sit directly in the inner message. The call is made whatever is present,
// with EnableQos taken as 1 when absent.
void readSetVideoParam(const Relay& r) {
    VideoParam param;
    ReadVideoParamFields(r.msg, param);
    signed char enableQos = 1;
    GetIntOr(r.msg, "EnableQos", enableQos, 1);
    r.cb->OnSetVideoParam(r.src, r.dst, enableQos, param);
}

// Neither field is mandatory here, unlike the GUID of the roll call readers: the result of GetGuid
// is not tested, and a missing state reaches the callback as 0xFF.
void readTransDataReceiveInfo(const Relay& r) {
    GUID guid{};
    uint8_t state = 0xFF;
    GetGuid(r.msg, "Guid", guid);
    GetIntOr(r.msg, "RecvState", state, 0xFF);
    r.cb->OnTransDataFileStatus(r.src, r.dst, guid, state);
}

void readSetVVDev(const Relay& r) {
    int dev = 0;
    if (GetInt(r.msg, "VVDev", dev)) r.cb->OnSetVVDev(r.src, r.dst, dev);
}

void readCameraParamReq(const Relay& r) {
    r.cb->OnCameraParamReq(r.src, r.dst);
}

// The callback is made even without any "ParamItem", so an empty reply still arrives, as an empty
// list.
void readCameraParamRep(const Relay& r) {
    std::list<RemoteCameraParam> params;
    for (TiXmlElement* p = r.msg->FirstChildElement("ParamItem"); p; p = p->NextSiblingElement("ParamItem")) {
        RemoteCameraParam param;
        ReadCameraFields(p, param);
        params.push_back(param);
    }
    r.cb->OnCameraParamRep(r.src, r.dst, params);
}

void readSetCameraParam(const Relay& r) {
    RemoteCameraParam param;
    ReadCameraFields(r.msg, param);
    r.cb->OnSetCameraParam(r.src, r.dst, param);
}

void readAudioParamReq(const Relay& r) {
    r.cb->OnAudioParamReq(r.src, r.dst);
}

// Play and capture devices are repeated sibling elements. A name that cannot be read is left out
// without ending the loop, and the reply is reported even if both lists stay empty.
void readAudioParamRep(const Relay& r) {
    RemoteAudioParam param;
    std::wstring name;
    for (TiXmlElement* d = r.msg->FirstChildElement("PlayDevice"); d;
         d = d->NextSiblingElement("PlayDevice")) {
        if (wideField(d, kDeviceNameChars, name)) param.lsPlayDevice.push_back(name);
    }
    for (TiXmlElement* d = r.msg->FirstChildElement("CapDevice"); d; d = d->NextSiblingElement("CapDevice")) {
        if (wideField(d, kDeviceNameChars, name)) param.lsCapDevice.push_back(name);
    }
    ReadAudioParamFields(r.msg, param.param);
    r.cb->OnAudioParamRep(r.src, r.dst, param);
}

// One "paramitem" of a video parameter reply; false when its device name is
// missing, not UTF-8 or too long.
bool readVideoParamItem(TiXmlElement* p, RemoteVideoParamItem& item) {
    std::string device;
    // The name is checked before anything else is read, since failing it discards the item. A name
    // of 255 characters is accepted, one of 256 is refused.
    if (!GetText(p, "CapDevice", device) || !ZARIVUVE::Utf8ToWide(device.c_str(), item.szCapDevice) ||
        item.szCapDevice.size() > kCapDeviceChars) {
        return false;
    }
    // The input list is optional; without it the item is kept with an empty lsInput.
    if (TiXmlElement* inputs = p->FirstChildElement("VideoInputList")) {
        std::wstring input;
        for (TiXmlElement* i = inputs->FirstChildElement("Input"); i; i = i->NextSiblingElement("Input")) {
            if (wideField(i, kDeviceNameChars, input)) item.lsInput.push_back(input);
        }
    }
    ReadVideoParamFields(p, item.param);
    return true;
}

void readVideoParamRep(const Relay& r) {
    RemoteVideoParam param;
    GetIntIf(r.msg, "MaxVideoWidth", param.nMaxVideoWidth);
    GetIntIf(r.msg, "MaxVideoHeight", param.nMaxVideoHeight);
    // The element name is spelled this way by WriteVideoParamRep too. Both sides must change
    // together or the value is lost.
    GetIntIf(r.msg, "MaxQulity", param.nMaxQuality);
    GetIntIf(r.msg, "MaxBitRate", param.nMaxBitrate);
    GetIntIf(r.msg, "MaxFrameRate", param.nMaxFrameRate);
    GetIntIf(r.msg, "IndexCur", param.nIndexCur);
    GetIntIf(r.msg, "EnableQos", param.bEnableQos);
    // TinyXML compares element names by case, so this lower-case name is distinct from the
    // "ParamItem" of the camera reply.
    for (TiXmlElement* p = r.msg->FirstChildElement("paramitem"); p; p = p->NextSiblingElement("paramitem")) {
        RemoteVideoParamItem item;
        if (readVideoParamItem(p, item)) param.lsVideoParam.push_back(item);
    }
    r.cb->OnVideoParamRep(r.src, r.dst, param);
}

// Without a GUID the message is dropped, because stop and acknowledgement refer to a roll call by
// that value. A missing duration becomes 15.
void readStartQuickRollCall(const Relay& r) {
    GUID guid{};
    if (!GetGuid(r.msg, "GUID", guid)) return;
    uint32_t duration = 15;
    GetIntOr(r.msg, "Duration", duration, 15);
    r.cb->OnStartQuickRollCall(r.src, guid, duration);
}

void readStopQuickRollCall(const Relay& r) {
    GUID guid{};
    if (GetGuid(r.msg, "GUID", guid)) r.cb->OnStopQuickRollCall(r.src, guid);
}

void readAckQuickRollCall(const Relay& r) {
    GUID guid{};
    if (GetGuid(r.msg, "GUID", guid)) r.cb->OnAckQuickRollCall(r.src, r.dst, guid);
}

void readSetAudioParam(const Relay& r) {
    AudioParam param;
    ReadAudioParamFields(r.msg, param);
    r.cb->OnSetAudioParam(r.src, r.dst, param);
}

void readVideoParamReq(const Relay& r) {
    r.cb->OnVideoParamReq(r.src, r.dst);
}

void readVideoPollPreNotify(const Relay& r) {
    uint32_t userID = 0;
    uint32_t remain = 0;
    uint8_t mediaID = 0;
    // All three fields must be present, but only the user and the remaining time must also be
    // non-zero. User 7, media 0, time 5 is reported; the same with time 0 is dropped.
    if (!GetUInt(r.msg, "UserID", userID) || !GetUInt(r.msg, "RemainTime", remain) ||
        !GetIntIf(r.msg, "MediaID", mediaID) || userID == 0 || remain == 0) {
        return;
    }
    r.cb->OnVideoPollPreNotify(r.src, userID, mediaID, remain);
}

void readStartVote(const Relay& r) {
    CVoteInfo vote;
    readVoteHeader(r.msg, vote);
    readVoteItems(r.msg, vote, false);
    r.cb->OnStartVote(r.src, vote);
}

// Reads what readStartVote reads, plus the two totals and the count of each option.
void readBrdVoteResult(const Relay& r) {
    CVoteInfo vote;
    readVoteHeader(r.msg, vote);
    GetIntIf(r.msg, "Voted", vote.m_dwVotedCount);
    GetIntIf(r.msg, "Giveup", vote.m_dwGiveupCount);
    readVoteItems(r.msg, vote, true);
    r.cb->OnBrdVoteResult(r.src, vote);
}

void readStopVote(const Relay& r) {
    uint32_t voteID = 0;
    if (GetUInt(r.msg, "ID", voteID)) r.cb->OnStopVote(r.src, voteID);
}

void readCloseVote(const Relay& r) {
    uint32_t voteID = 0;
    if (GetUInt(r.msg, "ID", voteID)) r.cb->OnCloseVote(r.src, voteID);
}

// One "Ret" of a vote answer: the item and the options chosen; false when
// it names no item or no option.
bool readVoteItemResult(TiXmlElement* ret, VoteItemResult& result) {
    if (!GetIntIf(ret, "Item", result.nItem)) return false;
    for (TiXmlElement* s = ret->FirstChildElement("Sel"); s; s = s->NextSiblingElement("Sel")) {
        int sel = 0;
        // A selection that is not a number is skipped; the answer stands as long as one other
        // remains.
        if (FieldInt(s, sel)) result.lsSel.push_back(sel);
    }
    return !result.lsSel.empty();
}

// A missing "ID" or "Giveup" is read as 0 and the callback is still made. With Giveup 1, any "Ret"
// elements are ignored and the result list is empty.
void readVoteResult(const Relay& r) {
    uint32_t voteID = 0;
    signed char giveUp = 0;
    GetIntOr(r.msg, "ID", voteID, 0);
    GetIntOr(r.msg, "Giveup", giveUp, 0);
    std::list<VoteItemResult> results;
    if (giveUp == 0) {
        for (TiXmlElement* ret = r.msg->FirstChildElement("Ret"); ret; ret = ret->NextSiblingElement("Ret")) {
            VoteItemResult result;
            if (readVoteItemResult(ret, result)) results.push_back(result);
        }
    }
    r.cb->OnVoteResult(r.src, voteID, giveUp, results);
}

// One reader per relayed id. Watermark messages (6748, 6749) and ids
// without a row are dropped.
constexpr struct {
    uint16_t id;
    // A plain function pointer, so a new reader must be a free function taking a Relay, with its
    // own row in the table.
    void (*read)(const Relay&);
} kRelayReaders[] = {
    {cmdid::kVNCControlState, readVNCControlState},
    {cmdid::kControlCamera, readControlCamera},
    {cmdid::kSetVideoParam, readSetVideoParam},
    {cmdid::kTransDataReceiveInfo, readTransDataReceiveInfo},
    {cmdid::kSetVVDev, readSetVVDev},
    {cmdid::kCameraParamReq, readCameraParamReq},
    {cmdid::kCameraParamRep, readCameraParamRep},
    {cmdid::kSetCameraParam, readSetCameraParam},
    {cmdid::kAudioParamReq, readAudioParamReq},
    {cmdid::kAudioParamRep, readAudioParamRep},
    {cmdid::kVideoParamRep, readVideoParamRep},
    {cmdid::kStartQuickRollCall, readStartQuickRollCall},
    {cmdid::kStopQuickRollCall, readStopQuickRollCall},
    {cmdid::kAckQuickRollCall, readAckQuickRollCall},
    {cmdid::kSetAudioParam, readSetAudioParam},
    {cmdid::kVideoParamReq, readVideoParamReq},
    {cmdid::kVideoPollPreNotify, readVideoPollPreNotify},
    {cmdid::kStartVote, readStartVote},
    {cmdid::kBrdVoteResult, readBrdVoteResult},
    {cmdid::kStopVote, readStopVote},
    {cmdid::kCloseVote, readCloseVote},
    {cmdid::kVoteResult, readVoteResult},
};

}  // namespace

// Unwraps the relay envelope and hands the inner message to the first table row with its id. A
// missing sender, a missing "msg" or an unreadable inner id ends the read without a callback.
void ConfMsgParser::ReadRelay(TiXmlElement* cmd) {
    uint32_t src = 0;
    if (!GetUInt(cmd, "SrcUserID", src)) return;
    // Messages addressed by a list carry no single addressee.
    uint32_t dst = src;
    // The result is ignored on purpose, as `dst` already holds the fallback. From sender 5 without
    // this element dst is 5; with a DstUserID of 0, as the vote end is sent, it is 0.
    GetUInt(cmd, "DstUserID", dst);
    TiXmlElement* msg = cmd->FirstChildElement("msg");
    uint16_t inner = 0;
    if (!msg || !WXmlParser_GetCommand(msg, inner)) return;
    for (const auto& reader : kRelayReaders) {
        // Returns on the first match, so a second row with the same id would not be reached. An id
        // without a match falls out of the loop and nothing is called.
        if (reader.id == inner) return reader.read(Relay{src, dst, msg, m_pReadCallback});
    }
}
