// The media server's control commands (XML "cmd" elements, ids 8701 to
// 8709) and the binary messages of a media channel (types 1 to 6, 17, 18):
// the text or bytes each client command is made of, and the readers of the
// server's commands.
//
// Control payloads are the element's compact text alone (no flag byte, no
// terminator). Readers take exactly one payload and either yield a record
// with every field set or refuse it (a missing mandatory field, a bad
// number), so that nothing half-read is acted on. Pure functions: any
// thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "framecore/zarivuve/WGuid.h"

namespace WMultiAVMP {

// Control command ids.
constexpr uint16_t kCmdLoginReq = 8701;
constexpr uint16_t kCmdLoginRep = 8702;
constexpr uint16_t kCmdRecvReq = 8703;
constexpr uint16_t kCmdRecvRep = 8704;
constexpr uint16_t kCmdSendEnable = 8705;
constexpr uint16_t kCmdSendEnableRep = 8706;
constexpr uint16_t kCmdRecvPauseReq = 8707;
constexpr uint16_t kCmdRecvPauseRep = 8708;
constexpr uint16_t kCmdBye = 8709;

// Media-channel message types (byte 0).
constexpr uint8_t kChanSendLoginReq = 1;
constexpr uint8_t kChanRecvLoginReq = 2;
constexpr uint8_t kChanSendBye = 3;
constexpr uint8_t kChanRecvBye = 4;
constexpr uint8_t kChanAVData = 5;
constexpr uint8_t kChanQosData = 6;
constexpr uint8_t kChanSendLoginRep = 17;
constexpr uint8_t kChanRecvLoginRep = 18;
// A channel login request, and a login reply.
constexpr size_t kChanLoginReqLength = 10;
constexpr size_t kChanLoginRepLength = 6;
// The longest channel message (type byte and unit).
constexpr uint32_t kChanMaxMessage = 1430;

// ---- client commands (texts) ----
std::string BuildLoginReq(GUID const& conference, uint32_t localUserID, uint32_t checkCode);
// The check code is not part of the command.
std::string BuildRecvReq(uint8_t mediaType, uint8_t mediaID, GUID const& conference, uint32_t localUserID,
                         int8_t recv, uint32_t srcUserID);
std::string BuildSendEnableRep(uint8_t mediaType, uint8_t mediaID, GUID const& conference,
                               uint32_t localUserID, int8_t send);
std::string BuildRecvPauseReq(uint8_t mediaType, uint8_t mediaID, GUID const& conference,
                              uint32_t localUserID, uint32_t srcUserID, int8_t pause);
std::string BuildBye(GUID const& conference, uint32_t localUserID);

// ---- server commands (records) ----
struct LoginRep {
    int32_t result = -1;  // missing: -1, a refusal
    GUID guid{};
    uint32_t frontUserID = 0;
    uint32_t mixerUserID = 0;
    // Only the low 16 bits of the result count.
    bool Accepted() const { return (static_cast<uint32_t>(result) & 0xFFFFu) == 0; }
};
struct RecvRep {
    GUID guid{};
    uint32_t frontUserID = 0;
    uint8_t mediaID = 0;
    uint8_t mediaType = 0;
    uint32_t srcUserID = 0;
    int32_t recv = 0;
    uint32_t channelID = 0;
    uint32_t channelCheckCode = 0;
    // Only the low byte of Recv counts.
    bool On() const { return (static_cast<uint32_t>(recv) & 0xFFu) != 0; }
};
struct SendEnable {
    GUID guid{};
    uint32_t frontUserID = 0;
    uint8_t mediaID = 0;
    uint8_t mediaType = 0;
    int32_t send = 0;
    uint32_t channelID = 0;
    uint32_t channelCheckCode = 0;
    bool On() const { return (static_cast<uint32_t>(send) & 0xFFu) != 0; }
};
struct RecvPauseRep {
    GUID guid{};
    uint32_t srcUserID = 0;
    uint8_t mediaID = 0;
    uint8_t mediaType = 0;
    int32_t pause = 0;
    int32_t result = 0;
};
struct ByeCmd {
    GUID guid{};
    uint32_t frontUserID = 0;
};

// One server command read from a control payload.
struct ServerCommand {
    uint16_t id = 0;
    LoginRep login;
    RecvRep recv;
    SendEnable send;
    RecvPauseRep pause;
    ByeCmd bye;
};

enum class ReadResult {
    kOk,
    kShort,         // missing or under 3 bytes
    kNotCommand,    // no "cmd" root or no id
    kNotForClient,  // an id outside 8702..8709 or a client command
    kMissingField,  // a mandatory field is missing or not a number
};

// Reads one control payload. `why` names the missing field when refused.
ReadResult ReadServerCommand(uint8_t const* data, size_t length, ServerCommand& out,
                             std::string* why = nullptr);

// ---- channel messages ----
// Types 1 and 2: type, 0, channel id and check code big-endian.
std::array<uint8_t, kChanLoginReqLength> BuildChannelLogin(uint8_t type, uint32_t channelID,
                                                           uint32_t checkCode);
// Types 3 and 4: type, 0.
std::array<uint8_t, 2> BuildChannelBye(uint8_t type);

}  // namespace WMultiAVMP
