/*
 * Carries files between room members and the store over two kinds of session. On a control session
 * a user logs in to send or receive one stored file and asks for its sub-files one at a time; each
 * granted request creates a channel with an id and a tag. The session that is to carry the data
 * then names both, which binds the channel to it. Uploaded blocks are written strictly in order,
 * downloads are pumped as the connection's queue allows, and FileSeek tells the sending side where
 * to go on. Progress is kept in the store's entries, so a new channel can resume an upload.
 */
#include "localservice/TransferService.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "framecore/zarivuve/WGuid.h"

namespace LOCALSERVICE {

namespace {

// Results the transfer service answers with beside 0.
constexpr uint16_t kBadFile = 4100;   // unknown file or wrong check code
constexpr uint16_t kTooBig = 4102;    // beyond the service's limits
constexpr uint16_t kBadIndex = 4104;  // no such sub-file
constexpr uint16_t kBadName = 8197;   // a name that cannot be kept
constexpr uint16_t kNotYours = 8193;  // another user's upload, or not signed in
constexpr uint16_t kBusy = 8199;      // the sub-file is not in yet

uint16_t Get16(uint8_t const* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened before its shift, so a top byte of 0x80 or more does not run into the sign
// bit of an int.
uint32_t Get32(uint8_t const* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    Put16(p, static_cast<uint16_t>(v));
    Put16(p + 2, static_cast<uint16_t>(v >> 16));
}

// The first three fields are little-endian numbers, while the last eight bytes are copied as they
// stand.
GUID GetGuid(uint8_t const* p) {
    GUID g{};
    g.Data1 = Get32(p);
    g.Data2 = Get16(p + 4);
    g.Data3 = Get16(p + 6);
    std::copy(p + 8, p + 16, g.Data4);
    return g;
}

// Builds one message: the id goes in first, and each call returns the writer so that fields are
// chained in wire order. The id 0x1410 becomes the bytes 10 14, and Name("abc") becomes 04 00 61
// 62 63 00.
class Writer {
public:
    explicit Writer(uint16_t id) { U16(id); }
    Writer& U8(uint8_t v) {
        bytes.push_back(static_cast<char>(v));
        return *this;
    }
    Writer& U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
    Writer& U32(uint32_t v) { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
    // A u16 length that counts the terminator, then the text and a zero.
    Writer& Name(std::string const& text) {
        U16(static_cast<uint16_t>(text.size() + 1));
        bytes += text;
        return U8(0);
    }
    Writer& Raw(uint8_t const* p, size_t n) {
        bytes.append(reinterpret_cast<char const*>(p), n);
        return *this;
    }
    std::string bytes;
};

// The name field at `p` of `n` bytes (the terminator counted); false when
// it is not n bytes ending in the only zero.
bool ReadName(uint8_t const* p, size_t n, std::string& out) {
    if (n == 0 || p[n - 1] != 0) return false;
    out.assign(reinterpret_cast<char const*>(p), n - 1);
    return out.find('\0') == std::string::npos;
}

uint32_t RandomTag() {
    uint32_t tag = 0;
    while (getrandom(&tag, sizeof tag, 0) != static_cast<ssize_t>(sizeof tag) && errno == EINTR) {
    }
    return tag;
}

}  // namespace

TransferService::TransferService(ServiceContext& ctx, FileStore& store, FileServer& files)
    : m_ctx(ctx), m_store(store), m_files(files) {}

TransferService::~TransferService() {
    for (auto& [id, channel] : m_channels)
        if (channel.fd >= 0) close(channel.fd);
}

bool TransferService::Send(uint32_t connId, std::string_view payload) {
    return m_ctx.SendRaw(connId, payload);
}

// Sorts messages by the little-endian id in their first two bytes. The handlers check the exact
// length before they act on the fields; a message that fails is logged and dropped without a
// reply.
void TransferService::OnData(Connection& conn, uint8_t const* p, size_t n) {
    if (!p || n < 2) {
        m_ctx.Log().Line(conn.Who() + " transfer message of " + std::to_string(n) + " bytes dropped");
        return;
    }
    switch (Get16(p)) {
        case 0x1400:
            return OnSendLogin(conn, p, n);
        case 0x1401:
            return OnRecvLogin(conn, p, n);
        case 0x1402:
            if (n == 4) {
                // Only the login goes. Channels already granted carry their own file and index and
                // run on without it.
                m_controls.erase(conn.id);
                m_ctx.Log().Line(conn.Who() + " Bye");
            }
            return;
        case 0x1404:
            return OnSendReq(conn, p, n);
        case 0x1405:
            return OnRecvReq(conn, p, n);
        case 0x1420:
        case 0x1421:
            return OnStart(conn, Get16(p) == 0x1420, p, n);
        case 0x1422:
            return OnSeek(conn, p, n);
        case 0x1423:
            return OnSendOK(conn, p, n);
        case 0x1424:
            return OnRecvOK(conn, p, n);
        case 0x1425:
            return OnFileData(conn, p, n);
        default:
            m_ctx.Log().Line(conn.Who() + " unknown transfer message " + std::to_string(Get16(p)) +
                             " dropped");
    }
}

// The name length at offset 34 must account for the rest of the message: without a name it is 36
// bytes, with "a.txt" and its zero 42.
void TransferService::OnSendLogin(Connection& conn, uint8_t const* p, size_t n) {
    if (n < 36 || n != 36u + Get16(p + 34))
        return m_ctx.Log().Line(conn.Who() + " malformed SendLoginReq dropped");
    const uint32_t user = Get32(p + 4), check = Get32(p + 8), total = Get32(p + 28);
    const GUID guid = GetGuid(p + 12);
    const uint16_t count = Get16(p + 32);
    std::string mainName;
    // ReadName fills its output before it looks for an inner zero, so a rejected name has to be
    // cleared. The login goes on without a main name.
    if (Get16(p + 34) && !ReadName(p + 36, Get16(p + 34), mainName)) mainName.clear();
    StoredFile* file = m_store.FindFile(guid);
    // The first test that fails sets the result. A file announced before must come with the same
    // number of sub-files, because its stored entries are kept.
    uint16_t result = 0;
    if (!file || file->checkCode != check)
        result = kBadFile;
    else if (file->uploader != user)
        result = kNotYours;
    else if (count == 0 || count > m_ctx.Config().maxSubFiles || total > m_ctx.Config().maxFileBytes ||
             (file->announced && file->subFiles.size() != count))
        result = kTooBig;
    m_ctx.Log().Line(conn.Who() + " SendLoginReq " + ZARIVUVE::GuidToString(guid) + " user " +
                     std::to_string(user) + " " + std::to_string(count) + " sub-files, " +
                     std::to_string(total) + " bytes: result " + std::to_string(result));
    Writer w(0x1410);
    w.U16(result);
    if (result != 0) {
        // Readers take a name of at least its terminator, also in a refusal.
        w.Name("");
        Send(conn.id, w.bytes);
        return;
    }
    // Only the first login lays out the sub-files. A later one, say after a broken connection,
    // leaves the entries and their held bytes alone so that the upload can go on.
    if (!file->announced) {
        file->announced = true;
        file->total = total;
        file->mainName = mainName;
        file->subFiles.assign(count, StoredSubFile{});
    }
    // Replaces an earlier login of this connection, so a connection is either sender or receiver,
    // and for one file.
    m_controls[conn.id] = Control{true, guid, user};
    w.Name(ZARIVUVE::GuidToString(guid));
    Send(conn.id, w.bytes);
    // Receivers who logged in before the upload was announced have had no answer yet and get it
    // here.
    for (auto const& [waiting, control] : m_controls)
        if (!control.upload && control.file == guid && waiting != conn.id) AnswerRecvLogin(waiting, *file);
}

void TransferService::OnRecvLogin(Connection& conn, uint8_t const* p, size_t n) {
    if (n != 28) return m_ctx.Log().Line(conn.Who() + " malformed RecvLoginReq dropped");
    const uint32_t user = Get32(p + 4), check = Get32(p + 8);
    const GUID guid = GetGuid(p + 12);
    StoredFile* file = m_store.FindFile(guid);
    // The room is taken from the stored file and not from the message, so the receiver must be
    // signed in where the file belongs.
    uint16_t result = 0;
    if (!file || file->checkCode != check)
        result = kBadFile;
    else if (!m_files.IsSignedIn(file->roomId, user))
        result = kNotYours;
    m_ctx.Log().Line(conn.Who() + " RecvLoginReq " + ZARIVUVE::GuidToString(guid) + " user " +
                     std::to_string(user) + ": result " + std::to_string(result));
    if (result != 0) {
        Send(conn.id, Writer(0x1411).U16(result).U32(0).U16(0).Name("").bytes);
        return;
    }
    m_controls[conn.id] = Control{false, guid, user};
    // Until the uploader said how many sub-files there are, the answer
    // waits.
    if (file->announced)
        AnswerRecvLogin(conn.id, *file);
    else
        m_ctx.Log().Line(conn.Who() + " waits for the upload of " + ZARIVUVE::GuidToString(guid) +
                         " to begin");
}

// Until the upload is complete the size is the total its sender announced, afterwards the bytes
// stored. The field has 32 bits, so a larger number goes out as 0xFFFFFFFF.
void TransferService::AnswerRecvLogin(uint32_t connId, StoredFile const& file) {
    Writer w(0x1411);
    w.U16(0);
    const uint64_t bytes = file.Complete() ? file.StoredBytes() : file.total;
    w.U32(static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFFFFFFu)))
        .U16(static_cast<uint16_t>(file.subFiles.size()))
        .Name(ZARIVUVE::GuidToString(file.guid));
    Send(connId, w.bytes);
}

void TransferService::OnSendReq(Connection& conn, uint8_t const* p, size_t n) {
    if (n < 12 || n != 12u + Get16(p + 10))
        return m_ctx.Log().Line(conn.Who() + " malformed SendReq dropped");
    auto control = m_controls.find(conn.id);
    // Needs a sender's login on this connection. Without one, or with a receiver's, file stays
    // null and the answer is kBadFile.
    StoredFile* file = control != m_controls.end() && control->second.upload
                           ? m_store.FindFile(control->second.file)
                           : nullptr;
    const uint16_t index = Get16(p + 2);
    const uint32_t size = Get32(p + 4);
    std::string name;
    uint16_t result = 0;
    uint64_t offered = 0;
    // Adds up the other sub-files offered so far and leaves this one out, so that a repeated offer
    // is not counted twice. With a limit of 100 and 60 offered elsewhere, a size of 50 makes 110
    // and is refused.
    if (file)
        for (size_t i = 0; i < file->subFiles.size(); ++i)
            if (i != index && file->subFiles[i].offered) offered += file->subFiles[i].size;
    if (!file)
        result = kBadFile;
    else if (index >= file->subFiles.size())
        result = kBadIndex;
    else if (!ReadName(p + 12, Get16(p + 10), name) || !IsPlainRelativeName(name))
        result = kBadName;
    else if (offered + size > m_ctx.Config().maxFileBytes)
        result = kTooBig;
    m_ctx.Log().Line(conn.Who() + " SendReq sub-file " + std::to_string(index) + " \"" + name + "\" " +
                     std::to_string(size) + " bytes" + (p[8] ? " compressed" : "") + ": result " +
                     std::to_string(result));
    Writer w(0x1414);
    if (result != 0) {
        w.U16(result).U16(index).U32(0).U32(0);
        Send(conn.id, w.bytes);
        return;
    }
    StoredSubFile& sub = file->subFiles[index];
    // Offered again as it was: the bytes held so far are kept.
    if (!sub.offered || sub.size != size || sub.compressed != p[8] || sub.name != name) {
        // A changed offer starts over with nothing held. The file is cut to 0 too, since OnStart
        // opens it without truncating and the tail of longer, earlier content would stay behind
        // the new bytes.
        sub = StoredSubFile{true, size, p[8], p[9], name, 0, false};
        truncate(FileStore::SubFilePath(*file, index).c_str(), 0);
    }
    // The channel belongs to no connection yet; OnStart binds it and opens its file once a session
    // brings the id and tag sent below.
    Channel channel;
    channel.id = m_nextChannel++;
    channel.tag = RandomTag();
    channel.file = file->guid;
    channel.index = index;
    channel.upload = true;
    m_channels[channel.id] = channel;
    w.U16(0).U16(index).U32(channel.id).U32(channel.tag);
    Send(conn.id, w.bytes);
}

void TransferService::OnRecvReq(Connection& conn, uint8_t const* p, size_t n) {
    if (n != 4) return m_ctx.Log().Line(conn.Who() + " malformed RecvReq dropped");
    auto control = m_controls.find(conn.id);
    StoredFile* file = control != m_controls.end() && !control->second.upload
                           ? m_store.FindFile(control->second.file)
                           : nullptr;
    const uint16_t index = Get16(p + 2);
    // The fault rule is tried last, so it is used up only by a request that would otherwise have
    // succeeded.
    uint16_t result = 0;
    if (!file)
        result = kBadFile;
    else if (index >= file->subFiles.size())
        result = kBadIndex;
    else if (!file->subFiles[index].complete)
        result = kBusy;
    else if (auto rule = m_ctx.Faults().Take(FaultKind::kBusy, 0x1405)) {
        result = kBusy;
        m_ctx.Log().Line(conn.Who() + " sub-file " + std::to_string(index) + " held back by fault rule " +
                         rule->text);
    }
    Writer w(0x1415);
    if (result != 0) {
        m_ctx.Log().Line(conn.Who() + " RecvReq sub-file " + std::to_string(index) + ": result " +
                         std::to_string(result));
        // An empty name of length 1: readers that want at least 23 bytes
        // take it too.
        w.U16(result).U16(index).U32(0).U32(0).U32(0).U8(0).U8(0).Name("");
        Send(conn.id, w.bytes);
        return;
    }
    StoredSubFile const& sub = file->subFiles[index];
    Channel channel;
    channel.id = m_nextChannel++;
    channel.tag = RandomTag();
    channel.file = file->guid;
    channel.index = index;
    channel.upload = false;
    m_channels[channel.id] = channel;
    // The fault rule changes this copy; the stored name stays as it was.
    std::string name = sub.name;
    if (auto rule = m_ctx.Faults().Take(FaultKind::kBadName, 0x1415)) {
        name = "../qv-escape-" + std::to_string(index) + ".txt";
        m_ctx.Log().Line(conn.Who() + " sub-file " + std::to_string(index) + " named \"" + name +
                         "\" by fault rule " + rule->text);
    }
    m_ctx.Log().Line(conn.Who() + " RecvReq sub-file " + std::to_string(index) + ": channel " +
                     std::to_string(channel.id));
    w.U16(0)
        .U16(index)
        .U32(channel.id)
        .U32(channel.tag)
        .U32(sub.size)
        .U8(sub.compressed)
        .U8(sub.main)
        .Name(name);
    Send(conn.id, w.bytes);
}

void TransferService::OnStart(Connection& conn, bool upload, uint8_t const* p, size_t n) {
    if (n != 12) return m_ctx.Log().Line(conn.Who() + " malformed channel start dropped");
    const uint32_t id = Get32(p + 4), tag = Get32(p + 8);
    auto it = m_channels.find(id);
    // Id, tag and direction must match the grant, and a channel already bound accepts only its own
    // connection. A refusal is logged, and the client gets no reply.
    if (it == m_channels.end() || it->second.tag != tag || it->second.upload != upload ||
        (it->second.conn && it->second.conn != conn.id)) {
        m_ctx.Log().Line(conn.Who() + " start of channel " + std::to_string(id) +
                         " refused: unknown or wrong tag");
        return;
    }
    // One channel at a time on a session: one still bound to it is over.
    for (auto other = m_channels.begin(); other != m_channels.end();) {
        if (other->first != id && other->second.conn == conn.id) {
            if (other->second.fd >= 0) close(other->second.fd);
            other = m_channels.erase(other);
        } else {
            ++other;
        }
    }
    // `it` is still valid here, because the loop skips this id when it erases.
    Channel& channel = it->second;
    StoredFile* file = m_store.FindFile(channel.file);
    // The channel holds only the file's GUID, so the file is looked up again and the channel ends
    // if the store no longer has it.
    if (!file) return EndChannel(id);
    const std::string path = FileStore::SubFilePath(*file, channel.index);
    channel.conn = conn.id;
    // Opened without O_TRUNC, because a resumed upload must keep the bytes already held.
    channel.fd = upload ? open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)
                        : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (channel.fd < 0) {
        m_ctx.Log().Line(conn.Who() + " channel " + std::to_string(id) + ": cannot open its file");
        return EndChannel(id);
    }
    if (upload) {
        // On an upload the service speaks first and names the first byte it lacks: with 5,000
        // bytes held the client goes on at offset 5000, and a new sub-file starts at 0. A download
        // sends nothing until the client's own FileSeek arrives.
        channel.next = file->subFiles[channel.index].held;
        Send(conn.id, Writer(0x1422).U32(id).U32(static_cast<uint32_t>(channel.next)).bytes);
    }
}

// A channel bound to another connection gives null, just like an unknown id, so the handlers that
// look channels up here act only on the session's own.
TransferService::Channel* TransferService::BoundChannel(uint32_t connId, uint32_t channelId) {
    auto it = m_channels.find(channelId);
    return it != m_channels.end() && it->second.conn == connId ? &it->second : nullptr;
}

void TransferService::OnSeek(Connection& conn, uint8_t const* p, size_t n) {
    if (n != 10) return m_ctx.Log().Line(conn.Who() + " malformed FileSeek dropped");
    Channel* channel = BoundChannel(conn.id, Get32(p + 2));
    StoredFile* file = channel ? m_store.FindFile(channel->file) : nullptr;
    if (!channel || channel->upload || !file) return;
    const uint32_t offset = Get32(p + 6);
    // An offset equal to the size is accepted: Pump then has no block to send and reports the end
    // at once. An empty sub-file is delivered this way.
    if (offset > file->subFiles[channel->index].size) {
        m_ctx.Log().Line(conn.Who() + " FileSeek past the end of channel " + std::to_string(channel->id) +
                         " dropped");
        return;
    }
    // A seek starts a download and can also move one that is under way, forward or back.
    channel->next = offset;
    channel->sending = true;
    Pump(*channel);
}

void TransferService::OnFileData(Connection& conn, uint8_t const* p, size_t n) {
    // The length is widened to 64 bits before the addition, so a huge value cannot wrap the sum
    // round to a small one.
    if (n < 14 || n != 14u + uint64_t{Get32(p + 10)})
        return m_ctx.Log().Line(conn.Who() + " malformed FileData dropped");
    Channel* channel = BoundChannel(conn.id, Get32(p + 2));
    StoredFile* file = channel ? m_store.FindFile(channel->file) : nullptr;
    if (!channel || !channel->upload || !file) return;
    StoredSubFile& sub = file->subFiles[channel->index];
    const uint64_t offset = Get32(p + 6), length = Get32(p + 10);
    // Blocks are taken strictly in order. With next at 1000, a block at 3000 draws one FileSeek
    // back to 1000, while a block at 500, or one that runs past the size, is dropped without a
    // reply.
    if (offset != channel->next || offset + length > sub.size) {
        // Ask once for what is missing; blocks already on their way are
        // dropped without asking again.
        if (offset > channel->next && !channel->seekAsked) {
            channel->seekAsked = true;
            Send(conn.id, Writer(0x1422).U32(channel->id).U32(static_cast<uint32_t>(channel->next)).bytes);
        }
        return;
    }
    // A short write counts as a failure too. held has not moved yet, so a later channel resumes at
    // the start of this block.
    if (pwrite(channel->fd, p + 14, length, static_cast<off_t>(offset)) != static_cast<ssize_t>(length)) {
        m_ctx.Log().Line(conn.Who() + " channel " + std::to_string(channel->id) + ": write failed; dropped");
        return EndChannel(channel->id);
    }
    channel->next += length;
    channel->moved += length;
    channel->seekAsked = false;
    // Progress is stored in the entry as well, because the channel goes when its connection closes
    // and the next one starts from held.
    sub.held = channel->next;
    // Comes last because it may end the channel, which leaves the pointer dangling.
    DropByFault(*channel);
}

void TransferService::OnSendOK(Connection& conn, uint8_t const* p, size_t n) {
    if (n != 6) return m_ctx.Log().Line(conn.Who() + " malformed SendOK dropped");
    Channel* channel = BoundChannel(conn.id, Get32(p + 2));
    StoredFile* file = channel ? m_store.FindFile(channel->file) : nullptr;
    if (!channel || !channel->upload || !file) return;
    StoredSubFile& sub = file->subFiles[channel->index];
    // The client says it is done but bytes are missing, so it is sent back to the first missing
    // one and the channel stays open.
    if (channel->next != sub.size) {
        Send(conn.id, Writer(0x1422).U32(channel->id).U32(static_cast<uint32_t>(channel->next)).bytes);
        return;
    }
    // From here on OnRecvReq can hand the sub-file out; until now it answered kBusy.
    sub.complete = true;
    m_ctx.Log().Line(conn.Who() + " sub-file " + std::to_string(channel->index) + " of " +
                     ZARIVUVE::GuidToString(file->guid) + " in: " + std::to_string(sub.size) + " bytes");
    const uint32_t id = channel->id;
    Send(conn.id, Writer(0x1424).U32(id).bytes);
    EndChannel(id);
}

// A download keeps its channel after the last block, so the receiver can still seek back; its
// confirmation ends the channel.
void TransferService::OnRecvOK(Connection& conn, uint8_t const* p, size_t n) {
    if (n != 6) return m_ctx.Log().Line(conn.Who() + " malformed RecvOK dropped");
    Channel* channel = BoundChannel(conn.id, Get32(p + 2));
    if (!channel || channel->upload) return;
    m_ctx.Log().Line(conn.Who() + " sub-file " + std::to_string(channel->index) + " of " +
                     ZARIVUVE::GuidToString(channel->file) + " delivered over channel " +
                     std::to_string(channel->id));
    EndChannel(channel->id);
}

// Sends blocks until the sub-file ends or the connection has kMaxQueuedBlocks queued. In the
// second case sending stays true, and OnWritable or Poll goes on from next.
void TransferService::Pump(Channel& channel) {
    StoredFile* file = m_store.FindFile(channel.file);
    if (!file || !channel.sending) return;
    const uint64_t size = file->subFiles[channel.index].size;
    while (channel.next < size && m_ctx.Queued(channel.conn) < kMaxQueuedBlocks) {
        // The last block is cut to what remains: with 5 bytes left, want is 5 if kBlock is larger.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlock, size - channel.next));
        // The message is built in place, its block read straight behind its head.
        if (!m_block) m_block = std::make_unique<BlockMessage>();
        uint8_t* head = m_block->Message();
        Put16(head, 0x1425);
        Put32(head + 2, channel.id);
        Put32(head + 6, static_cast<uint32_t>(channel.next));
        Put32(head + 10, static_cast<uint32_t>(want));
        const ssize_t got = pread(channel.fd, m_block->Data(), want, static_cast<off_t>(channel.next));
        if (got != static_cast<ssize_t>(want)) {
            m_ctx.Log().Line("channel " + std::to_string(channel.id) + ": read failed; dropped");
            return EndChannel(channel.id);
        }
        if (!Send(channel.conn,
                  std::string_view(reinterpret_cast<char const*>(head), BlockMessage::kHead + want)))
            return;
        // next moves only after Send has taken the block, so a refused block is read and sent
        // again on a later call.
        channel.next += want;
        channel.moved += want;
        // When this is true the channel has been erased, so the reference must not be touched
        // again.
        if (DropByFault(channel)) return;
    }
    // Clearing sending keeps later calls from reporting the end again. The loop can also stop on a
    // full queue, hence the test of next.
    if (channel.next >= size) {
        channel.sending = false;
        Send(channel.conn, Writer(0x1423).U32(channel.id).bytes);
    }
}

// Peek leaves the rule in place until the channel has moved enough, and only then does Take use it
// up. With a value of 5000 and blocks of 4,096 bytes it strikes after the second block, at 8,192.
// Bytes carried by earlier channels do not count.
bool TransferService::DropByFault(Channel& channel) {
    auto rule = m_ctx.Faults().Peek(FaultKind::kDropData, 0);
    if (!rule || channel.moved < static_cast<uint64_t>(rule->value)) return false;
    m_ctx.Faults().Take(FaultKind::kDropData, 0);
    // Copied out because EndChannel destroys the channel this reference names, and Close still
    // needs the connection.
    const uint32_t conn = channel.conn;
    m_ctx.Log().Line("channel " + std::to_string(channel.id) + " dropped after " +
                     std::to_string(channel.moved) + " bytes by fault rule " + rule->text);
    EndChannel(channel.id);
    m_ctx.Close(conn, CloseMode::kDrop, "fault");
    return true;
}

// Pointers and references to the channel dangle after this call, so callers must return or use
// copies. An unknown id is ignored. The sub-file's entry and its held bytes stay for a later
// channel.
void TransferService::EndChannel(uint32_t channelId) {
    auto it = m_channels.find(channelId);
    if (it == m_channels.end()) return;
    if (it->second.fd >= 0) close(it->second.fd);
    m_channels.erase(it);
}

void TransferService::OnClosed(Connection& conn) {
    m_controls.erase(conn.id);
    // The ids are gathered first, because EndChannel erases from the map that the loop walks.
    std::vector<uint32_t> gone;
    for (auto const& [id, channel] : m_channels)
        if (channel.conn == conn.id) gone.push_back(id);
    for (uint32_t id : gone) EndChannel(id);
}

// Stops at the first match: Pump may erase the channel and break the loop, and OnStart leaves a
// connection at most one bound channel.
void TransferService::OnWritable(uint32_t connId) {
    for (auto& [id, channel] : m_channels)
        if (channel.conn == connId && channel.sending) return Pump(channel);
}

// Works from a copy of the ids, because Pump may erase the channel it is given, and looks each one
// up again before using it.
void TransferService::Poll() {
    std::vector<uint32_t> sending;
    for (auto const& [id, channel] : m_channels)
        if (channel.sending) sending.push_back(id);
    for (uint32_t id : sending)
        if (auto it = m_channels.find(id); it != m_channels.end()) Pump(it->second);
}

}  // namespace LOCALSERVICE
