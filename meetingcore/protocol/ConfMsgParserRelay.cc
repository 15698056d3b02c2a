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
constexpr size_t kCapDeviceChars = 255;

// A device name as wide text, cut to `maxChars` characters; false when it is
// missing or not UTF-8.
bool wideField(TiXmlElement* field, size_t maxChars, std::wstring& out) {
    const char* text = field ? field->Attribute("val") : nullptr;
    if (!text || !ZARIVUVE::Utf8ToWide(text, out)) return false;
    if (out.size() > maxChars) out.resize(maxChars);
    return true;
}

void readVoteHeader(TiXmlElement* msg, CVoteInfo& vote) {
    GetIntIf(msg, "ID", vote.m_dwVoteID);
    GetIntIf(msg, "Creator", vote.m_dwCreator);
    std::string text;
    if (GetText(msg, "Name", text)) vote.m_strName = ZARIVUVE::CutUtf8(text, kVoteText);
    if (GetText(msg, "Desc", text)) vote.m_strDesc = ZARIVUVE::CutUtf8(text, kVoteText);
    GetIntIf(msg, "Dura", vote.m_nDuration);
    GetIntIf(msg, "Remem", vote.m_bRememName);
}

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
            if (withCounts) GetIntIf(o, "Count", option.nVotedCount);
            item.lsOption.push_back(option);
        }
        if (!item.lsOption.empty()) vote.m_vecItem.push_back(item);
    }
}

}  // namespace

void ConfMsgParser::ReadRelay(TiXmlElement* cmd) {
    uint32_t src = 0;
    if (!GetUInt(cmd, "SrcUserID", src)) return;
    // Messages addressed by a list carry no single addressee.
    uint32_t dst = src;
    GetUInt(cmd, "DstUserID", dst);
    TiXmlElement* msg = cmd->FirstChildElement("msg");
    uint16_t inner = 0;
    if (!msg || !WXmlParser_GetCommand(msg, inner)) return;
    IConfMsgReadCallback* cb = m_pReadCallback;

    switch (inner) {
        case cmdid::kVNCControlState: {
            uint8_t state = 0;
            if (GetIntIf(msg, "state", state)) cb->OnVNCControlState(src, dst, state);
            break;
        }
        case cmdid::kControlCamera: {
            uint8_t code = 0;
            uint8_t mediaID = 0;
            if (!GetIntIf(msg, "cmd", code)) break;
            GetIntOr(msg, "ID", mediaID, 0);
            cb->OnControlCamera(src, dst, code, mediaID);
            break;
        }
        case cmdid::kSetVideoParam: {
            VideoParam param;
            ReadVideoParamFields(msg, param);
            signed char enableQos = 1;
            GetIntOr(msg, "EnableQos", enableQos, 1);
            cb->OnSetVideoParam(src, dst, enableQos, param);
            break;
        }
        case cmdid::kTransDataReceiveInfo: {
            GUID guid{};
            uint8_t state = 0xFF;
            GetGuid(msg, "Guid", guid);
            GetIntOr(msg, "RecvState", state, 0xFF);
            cb->OnTransDataFileStatus(src, dst, guid, state);
            break;
        }
        case cmdid::kSetVVDev: {
            int dev = 0;
            if (GetInt(msg, "VVDev", dev)) cb->OnSetVVDev(src, dst, dev);
            break;
        }
        case cmdid::kCameraParamReq:
            cb->OnCameraParamReq(src, dst);
            break;
        case cmdid::kCameraParamRep: {
            std::list<RemoteCameraParam> params;
            for (TiXmlElement* p = msg->FirstChildElement("ParamItem"); p;
                 p = p->NextSiblingElement("ParamItem")) {
                RemoteCameraParam param;
                ReadCameraFields(p, param);
                params.push_back(param);
            }
            cb->OnCameraParamRep(src, dst, params);
            break;
        }
        case cmdid::kSetCameraParam: {
            RemoteCameraParam param;
            ReadCameraFields(msg, param);
            cb->OnSetCameraParam(src, dst, param);
            break;
        }
        case cmdid::kAudioParamReq:
            cb->OnAudioParamReq(src, dst);
            break;
        case cmdid::kAudioParamRep: {
            RemoteAudioParam param;
            std::wstring name;
            for (TiXmlElement* d = msg->FirstChildElement("PlayDevice"); d;
                 d = d->NextSiblingElement("PlayDevice")) {
                if (wideField(d, kDeviceNameChars, name)) param.lsPlayDevice.push_back(name);
            }
            for (TiXmlElement* d = msg->FirstChildElement("CapDevice"); d;
                 d = d->NextSiblingElement("CapDevice")) {
                if (wideField(d, kDeviceNameChars, name)) param.lsCapDevice.push_back(name);
            }
            ReadAudioParamFields(msg, param.param);
            cb->OnAudioParamRep(src, dst, param);
            break;
        }
        case cmdid::kVideoParamRep: {
            RemoteVideoParam param;
            GetIntIf(msg, "MaxVideoWidth", param.nMaxVideoWidth);
            GetIntIf(msg, "MaxVideoHeight", param.nMaxVideoHeight);
            GetIntIf(msg, "MaxQulity", param.nMaxQuality);
            GetIntIf(msg, "MaxBitRate", param.nMaxBitrate);
            GetIntIf(msg, "MaxFrameRate", param.nMaxFrameRate);
            GetIntIf(msg, "IndexCur", param.nIndexCur);
            GetIntIf(msg, "EnableQos", param.bEnableQos);
            for (TiXmlElement* p = msg->FirstChildElement("paramitem"); p;
                 p = p->NextSiblingElement("paramitem")) {
                RemoteVideoParamItem item;
                std::string device;
                if (!GetText(p, "CapDevice", device) ||
                    !ZARIVUVE::Utf8ToWide(device.c_str(), item.szCapDevice) ||
                    item.szCapDevice.size() > kCapDeviceChars) {
                    continue;
                }
                if (TiXmlElement* inputs = p->FirstChildElement("VideoInputList")) {
                    std::wstring input;
                    for (TiXmlElement* i = inputs->FirstChildElement("Input"); i;
                         i = i->NextSiblingElement("Input")) {
                        if (wideField(i, kDeviceNameChars, input)) item.lsInput.push_back(input);
                    }
                }
                ReadVideoParamFields(p, item.param);
                param.lsVideoParam.push_back(item);
            }
            cb->OnVideoParamRep(src, dst, param);
            break;
        }
        case cmdid::kStartQuickRollCall: {
            GUID guid{};
            if (!GetGuid(msg, "GUID", guid)) break;
            uint32_t duration = 15;
            GetIntOr(msg, "Duration", duration, 15);
            cb->OnStartQuickRollCall(src, guid, duration);
            break;
        }
        case cmdid::kStopQuickRollCall: {
            GUID guid{};
            if (GetGuid(msg, "GUID", guid)) cb->OnStopQuickRollCall(src, guid);
            break;
        }
        case cmdid::kAckQuickRollCall: {
            GUID guid{};
            if (GetGuid(msg, "GUID", guid)) cb->OnAckQuickRollCall(src, dst, guid);
            break;
        }
        case cmdid::kSetAudioParam: {
            AudioParam param;
            ReadAudioParamFields(msg, param);
            cb->OnSetAudioParam(src, dst, param);
            break;
        }
        case cmdid::kVideoParamReq:
            cb->OnVideoParamReq(src, dst);
            break;
        case cmdid::kVideoPollPreNotify: {
            uint32_t userID = 0;
            uint32_t remain = 0;
            uint8_t mediaID = 0;
            if (!GetUInt(msg, "UserID", userID) || !GetUInt(msg, "RemainTime", remain) ||
                !GetIntIf(msg, "MediaID", mediaID) || userID == 0 || remain == 0) {
                break;
            }
            cb->OnVideoPollPreNotify(src, userID, mediaID, remain);
            break;
        }
        case cmdid::kStartVote:
        case cmdid::kBrdVoteResult: {
            CVoteInfo vote;
            readVoteHeader(msg, vote);
            bool result = inner == cmdid::kBrdVoteResult;
            if (result) {
                GetIntIf(msg, "Voted", vote.m_dwVotedCount);
                GetIntIf(msg, "Giveup", vote.m_dwGiveupCount);
            }
            readVoteItems(msg, vote, result);
            if (result) {
                cb->OnBrdVoteResult(src, vote);
            } else {
                cb->OnStartVote(src, vote);
            }
            break;
        }
        case cmdid::kStopVote:
        case cmdid::kCloseVote: {
            uint32_t voteID = 0;
            if (!GetUInt(msg, "ID", voteID)) break;
            if (inner == cmdid::kStopVote) {
                cb->OnStopVote(src, voteID);
            } else {
                cb->OnCloseVote(src, voteID);
            }
            break;
        }
        case cmdid::kVoteResult: {
            uint32_t voteID = 0;
            signed char giveUp = 0;
            GetIntOr(msg, "ID", voteID, 0);
            GetIntOr(msg, "Giveup", giveUp, 0);
            std::list<VoteItemResult> results;
            if (giveUp == 0) {
                for (TiXmlElement* r = msg->FirstChildElement("Ret"); r; r = r->NextSiblingElement("Ret")) {
                    VoteItemResult result;
                    if (!GetIntIf(r, "Item", result.nItem)) continue;
                    for (TiXmlElement* s = r->FirstChildElement("Sel"); s; s = s->NextSiblingElement("Sel")) {
                        int sel = 0;
                        if (FieldInt(s, sel)) result.lsSel.push_back(sel);
                    }
                    if (!result.lsSel.empty()) results.push_back(result);
                }
            }
            cb->OnVoteResult(src, voteID, giveUp, results);
            break;
        }
        default:
            // Watermark messages (6748, 6749) and ids without a reader.
            break;
    }
}
