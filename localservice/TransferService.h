// The file server's transfer service: the binary messages of file
// transfers (little-endian, GUIDs in memory order), written here from the
// wire tables and not shared with the client, so that each side checks the
// other. An upload signs in on a control session with the check code the
// file server handed out, offers its sub-files one at a time and streams
// each over a channel on a session of its own (a session may carry one
// channel after another); a download signs in likewise, asks for sub-files
// that are in and receives them in blocks of 49,152 bytes, as fast as its
// session takes them. What a channel receives is written at the sub-file's
// place in the room's folder; a channel that comes back after a break
// resumes at the bytes held.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "localservice/FileServer.h"
#include "localservice/FileStore.h"
#include "localservice/ServiceContext.h"

namespace LOCALSERVICE {

class TransferService {
public:
    static constexpr uint32_t kBlock = 49152;
    // Blocks a download keeps waiting in its connection at most. The session's own window
    // holds about ten in flight; a block refused by it waits there for "writable", and
    // more of them would only be copied once more on their way.
    static constexpr size_t kMaxQueuedBlocks = 1;

    TransferService(ServiceContext& ctx, FileStore& store, FileServer& files);
    ~TransferService();

    void OnData(Connection& conn, uint8_t const* data, size_t length);
    void OnClosed(Connection& conn);
    // The connection can take more: a download goes on.
    void OnWritable(uint32_t connId);
    // Goes on with every download that waits for room.
    void Poll();

private:
    struct Control {
        bool upload = false;
        GUID file{};
        uint32_t user = 0;
    };
    struct Channel {
        uint32_t id = 0;
        uint32_t tag = 0;
        GUID file{};
        uint32_t index = 0;
        bool upload = false;
        uint32_t conn = 0;       // the session bound by SendStart or RecvStart; 0 none
        uint64_t next = 0;       // upload: the offset expected; download: the next to send
        bool sending = false;    // download: FileSeek came, blocks go out
        bool seekAsked = false;  // upload: a FileSeek for `next` is outstanding
        int fd = -1;
        uint64_t moved = 0;  // bytes this channel moved, for the drop fault
    };

    void OnSendLogin(Connection& conn, uint8_t const* p, size_t n);
    void OnRecvLogin(Connection& conn, uint8_t const* p, size_t n);
    void AnswerRecvLogin(uint32_t connId, StoredFile const& file);
    void OnSendReq(Connection& conn, uint8_t const* p, size_t n);
    void OnRecvReq(Connection& conn, uint8_t const* p, size_t n);
    void OnStart(Connection& conn, bool upload, uint8_t const* p, size_t n);
    void OnSeek(Connection& conn, uint8_t const* p, size_t n);
    void OnFileData(Connection& conn, uint8_t const* p, size_t n);
    void OnSendOK(Connection& conn, uint8_t const* p, size_t n);
    void OnRecvOK(Connection& conn, uint8_t const* p, size_t n);
    // Sends download blocks until the connection holds enough.
    void Pump(Channel& channel);
    Channel* BoundChannel(uint32_t connId, uint32_t channelId);
    void EndChannel(uint32_t channelId);
    // The drop fault: breaks the channel's connection once it moved enough.
    bool DropByFault(Channel& channel);
    bool Send(uint32_t connId, std::string_view payload);

    ServiceContext& m_ctx;
    FileStore& m_store;
    FileServer& m_files;
    std::map<uint32_t, Control> m_controls;  // by connection
    std::map<uint32_t, Channel> m_channels;  // by channel id
    uint32_t m_nextChannel = 1;
    // The FileData message being built (service thread), its block read
    // behind room for the head. The block starts 64 bytes into an aligned
    // buffer: a read from the page cache into a place a few bytes past a
    // 4 KiB boundary copied about three times slower.
    struct alignas(64) BlockMessage {
        static constexpr size_t kRoom = 64;
        static constexpr size_t kHead = 14;  // id, channel, offset, length
        uint8_t bytes[kRoom + kBlock];
        uint8_t* Data() { return bytes + kRoom; }
        uint8_t* Message() { return bytes + kRoom - kHead; }
    };
    std::unique_ptr<BlockMessage> m_block;
};

}  // namespace LOCALSERVICE
