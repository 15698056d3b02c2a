// What the transfer engine's parts share: the ids and sizes of the transfer
// messages, the record of one sub-file, the transfer's names of its local
// error numbers and the ids of the messages on a transfer's queue.
#pragma once

#include <cstdint>
#include <string>

#include "FileMP/FileErrors.h"

namespace FileMsg {
// Control session, client to server.
constexpr uint16_t kSendLoginReq = 0x1400;
constexpr uint16_t kRecvLoginReq = 0x1401;
constexpr uint16_t kBye = 0x1402;  // both ways
constexpr uint16_t kSendReq = 0x1404;
constexpr uint16_t kRecvReq = 0x1405;
// Control session, server to client.
constexpr uint16_t kSendLoginRep = 0x1410;
constexpr uint16_t kRecvLoginRep = 0x1411;
constexpr uint16_t kSendRep = 0x1414;
constexpr uint16_t kRecvRep = 0x1415;
// Channel sessions.
constexpr uint16_t kSendStart = 0x1420;
constexpr uint16_t kRecvStart = 0x1421;
constexpr uint16_t kFileSeek = 0x1422;
constexpr uint16_t kSendOK = 0x1423;
constexpr uint16_t kRecvOK = 0x1424;
constexpr uint16_t kFileData = 0x1425;

// One FileData block; the message (14 bytes of header more) fits the
// shared send buffer.
constexpr uint32_t kBlockSize = 49152;
// FileData's id, channel, offset and length before its bytes.
constexpr uint32_t kFileDataHeadSize = 14;
// Bytes a channel's session may have unacknowledged before a send waits.
constexpr int32_t kChannelWindowBytes = 4 << 20;
constexpr uint32_t kSendBufferSize = 65536;
// A name on the wire: UTF-8 with its terminator, at most this long.
constexpr uint32_t kMaxNameBytes = 512;
// A sub-file's name in characters (without the terminator).
constexpr uint32_t kMaxNameChars = 255;
// Results of the server beside 0 that the transfers act on.
constexpr uint16_t kResultBusy = 8199;  // the sub-file cannot be served yet
}  // namespace FileMsg

// One sub-file of a transfer. The name is relative to the transfer folder,
// "/" between folders.
struct SubFileItem {
    uint32_t dwChannelID = 0;  // 0 while no channel carries it
    uint32_t dwChannelTag = 0;
    uint32_t dwIndex = 0;
    uint32_t dwSize = 0;
    uint32_t dwTransfered = 0;
    uint8_t bReady = 0;     // upload: its compressed copy exists
    uint8_t bCompress = 0;  // the bytes on the wire are a gzip stream of the file
    uint8_t bMainFile = 0;
    std::wstring strName;
    // Beside the counts, so that a sub-file of 0 bytes is told apart:
    // download: the server described it; both: every byte is through.
    uint8_t bDescribed = 0;
    uint8_t bDone = 0;
    // Channels of this sub-file that failed in a row.
    uint32_t dwFailures = 0;
};

// The transfer's own names for its causes in the shared list of local error
// numbers (FileErrors.h); results from the service go through its table.
namespace FileErr {
constexpr uint32_t kNone = WFILE_ERR_NONE;
constexpr uint32_t kServer = WFILE_ERR_SERVER;
constexpr uint32_t kNoSession = WFILE_ERR_NO_SESSION;          // the control session was not created
constexpr uint32_t kSessionClosed = WFILE_ERR_SESSION_CLOSED;  // it closed, or Bye came, before the end
constexpr uint32_t kNoFile = WFILE_ERR_NO_FILE;                // nothing to send, or a file did not open
constexpr uint32_t kCompression = WFILE_ERR_COMPRESSION;
constexpr uint32_t kWrite = WFILE_ERR_WRITE;
constexpr uint32_t kNotStarted = WFILE_ERR_NOT_STARTED;  // no session, no channel, a bad or unknown sub-file
}  // namespace FileErr

// Messages on a transfer's queue.
namespace FileQueueMsg {
constexpr uint32_t kSession = 200;   // lParam: the session id in its low 16 bits
constexpr uint32_t kChannel = 201;   // wParam: kChannelDone or kChannelFailed; lParam: the channel id
constexpr uint32_t kSubFile = 202;   // wParam: the requested sub-file's index
constexpr uint32_t kFileTask = 203;  // wParam: 0 done, 1 failed; lParam: the sub-file's index
constexpr uint64_t kChannelDone = 3;
constexpr uint64_t kChannelFailed = 1;
}  // namespace FileQueueMsg
