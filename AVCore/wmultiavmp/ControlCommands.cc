/*
 * Turns control commands into XML text and back, and packs the short binary messages of a media
 * channel. Each text builder fills a "cmd" element with an id and fields and prints it;
 * ReadServerCommand goes the other way, loading the payload, reading the id and filling only the
 * record that belongs to it. The small field readers decide whether a field may be absent and put
 * the one that failed into `why`. Nothing is kept between calls.
 */
#include "AVCore/wmultiavmp/ControlCommands.h"

#include <tinyxml.h>

#include "framecore/xmlprotocolparser/WXmlParser.h"

namespace WMultiAVMP {

namespace {

// For example, 3000000000 is written as -1294967296, and U32 casts that back to 3000000000.
int AsField(uint32_t v) {
    return static_cast<int>(v);  // ids above 2^31 go out negative and read back to the same bits
}

std::string Print(TiXmlElement& cmd) {
    TiXmlPrinter printer;
    // Stream printing leaves out indentation and line breaks, which gives the compact text a
    // control payload consists of.
    printer.SetStreamPrinting();
    cmd.Accept(&printer);
    return printer.CStr();
}

// Reads one integer field; false when it is missing or no number.
bool Int(TiXmlElement* e, char const* name, int32_t& out, std::string* why, bool mandatory = true) {
    int v = 0;
    if (WXmlParser_GetFieldValue(e, name, v)) {
        out = v;
        return true;
    }
    // An absent optional field counts as success and leaves `out` at its default, such as -1 for
    // the login Result.
    if (mandatory && why) *why = name;
    return !mandatory;
}
bool U32(TiXmlElement* e, char const* name, uint32_t& out, std::string* why, bool mandatory = true) {
    int v = 0;
    if (!WXmlParser_GetFieldValue(e, name, v)) {
        if (mandatory && why) *why = name;
        return !mandatory;
    }
    out = static_cast<uint32_t>(v);
    return true;
}
// A media type or id: one byte on the wire of the channels.
bool U8(TiXmlElement* e, char const* name, uint8_t& out, std::string* why) {
    int32_t v = 0;
    if (!Int(e, name, v, why)) return false;
    // Tested at full width before the cast: 256 cut down to a byte would become 0 and pass for a
    // valid id.
    if (v < 0 || v > 255) {
        // The caller still gets kMissingField; only this text tells a value such as 256 from an
        // absent field.
        if (why) *why = std::string(name) + " out of range";
        return false;
    }
    out = static_cast<uint8_t>(v);
    return true;
}
// The outcome of the read is ignored, so an unreadable Guid does not refuse the command. A caller
// that depends on the conference must compare it.
void Guid(TiXmlElement* e, GUID& out) {
    WXmlParser_GetFieldValue(e, "Guid", out);
}

}  // namespace

std::string BuildLoginReq(GUID const& conference, uint32_t localUserID, uint32_t checkCode) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, kCmdLoginReq);
    WXmlParser_AddFieldValue(&cmd, "Guid", conference);
    WXmlParser_AddFieldValue(&cmd, "FrontUserID", AsField(localUserID));
    WXmlParser_AddFieldValue(&cmd, "CheckCode", AsField(checkCode));
    return Print(cmd);
}

std::string BuildRecvReq(uint8_t mediaType, uint8_t mediaID, GUID const& conference, uint32_t localUserID,
                         int8_t recv, uint32_t srcUserID) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, kCmdRecvReq);
    WXmlParser_AddFieldValue(&cmd, "Recv", static_cast<int>(recv));
    WXmlParser_AddFieldValue(&cmd, "MediaType", static_cast<int>(mediaType));
    // Guid stands between MediaType and MediaID here, while the other builders with media fields
    // write it after both.
    WXmlParser_AddFieldValue(&cmd, "Guid", conference);
    WXmlParser_AddFieldValue(&cmd, "MediaID", static_cast<int>(mediaID));
    WXmlParser_AddFieldValue(&cmd, "FrontUserID", AsField(localUserID));
    WXmlParser_AddFieldValue(&cmd, "SrcUserID", AsField(srcUserID));
    return Print(cmd);
}

std::string BuildSendEnableRep(uint8_t mediaType, uint8_t mediaID, GUID const& conference,
                               uint32_t localUserID, int8_t send) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, kCmdSendEnableRep);
    WXmlParser_AddFieldValue(&cmd, "Send", static_cast<int>(send));
    WXmlParser_AddFieldValue(&cmd, "MediaType", static_cast<int>(mediaType));
    WXmlParser_AddFieldValue(&cmd, "MediaID", static_cast<int>(mediaID));
    // Written as 0 whatever `send` is, so the reply tells the sender's state through Send alone.
    WXmlParser_AddFieldValue(&cmd, "Result", 0);
    WXmlParser_AddFieldValue(&cmd, "Guid", conference);
    WXmlParser_AddFieldValue(&cmd, "FrontUserID", AsField(localUserID));
    return Print(cmd);
}

std::string BuildRecvPauseReq(uint8_t mediaType, uint8_t mediaID, GUID const& conference,
                              uint32_t localUserID, uint32_t srcUserID, int8_t pause) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, kCmdRecvPauseReq);
    WXmlParser_AddFieldValue(&cmd, "Pause", static_cast<int>(pause));
    WXmlParser_AddFieldValue(&cmd, "MediaType", static_cast<int>(mediaType));
    WXmlParser_AddFieldValue(&cmd, "MediaID", static_cast<int>(mediaID));
    WXmlParser_AddFieldValue(&cmd, "Guid", conference);
    // FrontUserID is this client and SrcUserID the user whose media is meant. Both are plain
    // numbers, so swapped arguments would go unnoticed here.
    WXmlParser_AddFieldValue(&cmd, "FrontUserID", AsField(localUserID));
    WXmlParser_AddFieldValue(&cmd, "SrcUserID", AsField(srcUserID));
    return Print(cmd);
}

// 8709 is the one id used in both directions: ReadServerCommand accepts it as well.
std::string BuildBye(GUID const& conference, uint32_t localUserID) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, kCmdBye);
    WXmlParser_AddFieldValue(&cmd, "Guid", conference);
    WXmlParser_AddFieldValue(&cmd, "FrontUserID", AsField(localUserID));
    return Print(cmd);
}

ReadResult ReadServerCommand(uint8_t const* data, size_t length, ServerCommand& out, std::string* why) {
    // Clears what an earlier command left. Fields read before a refusal do stay in `out`, so the
    // record may be used only after kOk.
    out = ServerCommand{};
    if (!data || length < 3) return ReadResult::kShort;
    // The parser takes an int length, and a larger size would not survive the cast below.
    if (length > 0x7FFFFFFF) return ReadResult::kNotCommand;
    TiXmlElement cmd("cmd");
    if (!WXmlParser_LoadCommand(cmd, reinterpret_cast<char const*>(data), static_cast<int>(length)))
        return ReadResult::kNotCommand;
    uint16_t id = 0;
    if (!WXmlParser_GetCommand(&cmd, id)) return ReadResult::kNotCommand;
    // Set before the fields are checked, so the id is known for kNotForClient and kMissingField
    // too.
    out.id = id;
    TiXmlElement* e = &cmd;
    bool ok = true;
    switch (id) {
        // Nothing here changes `ok`, so even a reply without fields is kOk, and Accepted() then
        // refuses it because the low 16 bits of -1 are 0xFFFF. A Result of 65536 has low bits 0
        // and counts as accepted.
        case kCmdLoginRep:
            // A reply without Result is a refusal, not a malformed command.
            Int(e, "Result", out.login.result, why, false);
            Guid(e, out.login.guid);
            U32(e, "FrontUserID", out.login.frontUserID, why, false);
            U32(e, "MixerUserID", out.login.mixerUserID, why, false);
            break;
        case kCmdRecvRep: {
            RecvRep& r = out.recv;
            Guid(e, r.guid);
            U32(e, "FrontUserID", r.frontUserID, why, false);
            // The chain stops at the first bad field: `why` names that one, and the later fields
            // keep their defaults.
            ok = U8(e, "MediaID", r.mediaID, why) && U8(e, "MediaType", r.mediaType, why) &&
                 U32(e, "SrcUserID", r.srcUserID, why) && Int(e, "Recv", r.recv, why);
            // A channel is needed only to receive.
            if (ok && r.On())
                ok = U32(e, "ChannelID", r.channelID, why) &&
                     U32(e, "ChannelCheckCode", r.channelCheckCode, why);
            break;
        }
        case kCmdSendEnable: {
            SendEnable& s = out.send;
            Guid(e, s.guid);
            U32(e, "FrontUserID", s.frontUserID, why, false);
            ok = U8(e, "MediaID", s.mediaID, why) && U8(e, "MediaType", s.mediaType, why) &&
                 Int(e, "Send", s.send, why);
            // Send 1 without a ChannelID is refused, while Send 0 passes without one, and so does
            // 256, whose low byte is 0.
            if (ok && s.On())
                ok = U32(e, "ChannelID", s.channelID, why) &&
                     U32(e, "ChannelCheckCode", s.channelCheckCode, why);
            break;
        }
        case kCmdRecvPauseRep: {
            RecvPauseRep& p = out.pause;
            Guid(e, p.guid);
            ok = U32(e, "SrcUserID", p.srcUserID, why) && U8(e, "MediaID", p.mediaID, why) &&
                 U8(e, "MediaType", p.mediaType, why) && Int(e, "Pause", p.pause, why);
            // Optional, and 0 when absent, unlike the login Result, whose absence means refusal.
            Int(e, "Result", p.result, why, false);
            break;
        }
        case kCmdBye:
            Guid(e, out.bye.guid);
            U32(e, "FrontUserID", out.bye.frontUserID, why, false);
            break;
        // The client's own request ids, such as 8701 and 8703, end here too.
        default:
            return ReadResult::kNotForClient;
    }
    return ok ? ReadResult::kOk : ReadResult::kMissingField;
}

std::array<uint8_t, kChanLoginReqLength> BuildChannelLogin(uint8_t type, uint32_t channelID,
                                                           uint32_t checkCode) {
    std::array<uint8_t, kChanLoginReqLength> m{};
    m[0] = type;
    m[1] = 0;
    // Shifts of 24, 16, 8 and 0 put the high byte first: channel id 0x01020304 fills bytes 2 to 5
    // with 01 02 03 04. The check code takes bytes 6 to 9, which completes the 10.
    for (int i = 0; i < 4; ++i) {
        m[2 + i] = static_cast<uint8_t>(channelID >> (24 - 8 * i));
        m[6 + i] = static_cast<uint8_t>(checkCode >> (24 - 8 * i));
    }
    return m;
}

// Carries no channel id, unlike the login. The type is not checked, so the caller must pass
// kChanSendBye or kChanRecvBye.
std::array<uint8_t, 2> BuildChannelBye(uint8_t type) {
    return {type, 0};
}

}  // namespace WMultiAVMP
