/*
 * Plays the server end of an RFB view and shows a computed, moving test picture. OnClientData
 * collects the client's bytes and gives them to one reader per handshake state, from the version
 * line to the normal messages. A full update request is answered at once, while an incremental one
 * sets m_pending and waits for Poll to draw the next frame when it is due. Replies are written to
 * m_out, where each flush closes one message, and TakeMessages hands them over. The count of
 * updates sent decides when the configured faults set in.
 */
#include "localservice/TestSharer.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/Encoder.h"
#include "appshare/rfb/PixelFormat.h"
#include "appshare/rfb/encodings.h"

namespace LOCALSERVICE {

namespace {

// Client message types and their lengths (RFC 6143).
constexpr int kSetPixelFormat = 0, kSetEncodings = 2, kUpdateRequest = 3, kKeyEvent = 4, kPointerEvent = 5,
              kClientCutText = 6;

bool parseFormat(std::string const& name, rfb::PixelFormat& pf) {
    // The suffix "be" is handled here and comes off before PixelFormat::parse sees the name:
    // "rgb565be" is parsed as "rgb565" and then marked big-endian.
    std::string base = name;
    bool big = false;
    if (base.size() > 2 && base.compare(base.size() - 2, 2, "be") == 0) {
        big = true;
        base.resize(base.size() - 2);
    }
    if (!pf.parse(base.c_str())) return false;
    if (pf.bpp > 8) pf.bigEndian = big;
    return pf.isValid();
}

// Turns a pixel's position into noise without keeping state, so a pixel gets the same colour
// however often it is redrawn. Both multipliers are odd and each step can be undone, so different
// inputs give different results.
uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    x ^= x >> 16;
    return x;
}

}  // namespace

// Words are applied in turn, so a repeated key takes its last value and a missing one keeps what
// `out` held. Settings ahead of a bad word are already stored when false comes back.
bool ParseSharerSettings(std::string const& text, SharerSettings& out, std::string& error) {
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        const size_t eq = word.find('=');
        if (eq == std::string::npos) {
            error = "sharing setting without '=': " + word;
            return false;
        }
        const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
        auto number = [&](int& field, int lo, int hi) {
            char* end = nullptr;
            long v = strtol(value.c_str(), &end, 10);
            // *end is non-zero when something follows the digits, so "64x" fails. A number too
            // large for a long comes back as the largest one and fails the range check.
            if (value.empty() || *end || v < lo || v > hi) {
                error = "sharing setting out of range: " + word;
                return false;
            }
            field = static_cast<int>(v);
            return true;
        };
        if (key == "width") {
            if (!number(out.width, 1, 4096)) return false;
        } else if (key == "height") {
            if (!number(out.height, 1, 4096)) return false;
        } else if (key == "frames") {
            if (!number(out.frames, 0, 1000000)) return false;
        } else if (key == "fps") {
            // At least 1 because Poll divides by it, and at most 1000 so that 1000 / fps
            // milliseconds does not round down to 0.
            if (!number(out.fps, 1, 1000)) return false;
        } else if (key == "format") {
            rfb::PixelFormat pf;
            if (!parseFormat(value, pf)) {
                error = "unknown pixel format: " + value;
                return false;
            }
            out.format = value;
        } else if (key == "encoding") {
            const int e = rfb::encodingNum(value.c_str());
            if (e < 0 || e > rfb::encodingMax || !rfb::Encoder::supported(static_cast<unsigned>(e))) {
                error = "no encoder for: " + value;
                return false;
            }
            out.encoding = static_cast<unsigned>(e);
        } else if (key == "version") {
            if (value == "3.3") {
                out.minor = 3;
            } else if (value == "3.7") {
                out.minor = 7;
            } else if (value == "3.8") {
                out.minor = 8;
            } else {
                error = "unknown version: " + value;
                return false;
            }
        } else {
            error = "unknown sharing setting: " + key;
            return false;
        }
    }
    return true;
}

// Each flush of the writer is one message.
class TestSharer::Out : public rdr::MemOutStream {
public:
    Out() : rdr::MemOutStream(65536) {}
    void flush() override {
        // A flush with nothing written must not leave an empty message in the list.
        if (length() == 0) return;
        messages.emplace_back(reinterpret_cast<char const*>(data()), static_cast<size_t>(length()));
        clear();
    }
    std::vector<std::string> messages;
};

// Frame 0 is drawn in full here, since later frames repaint only the block's two places. The
// writer gets pointers to m_cp and the stream; both are declared ahead of it and so outlive it.
TestSharer::TestSharer(SharerSettings const& settings)
    : m_settings(settings), m_out(std::make_unique<Out>()) {
    rfb::PixelFormat pf = rfb::nativeRenderFormat();
    parseFormat(settings.format, pf);
    m_cp.setPF(pf);
    m_cp.width = settings.width;
    m_cp.height = settings.height;
    m_cp.setName("Quorvane test sharer");
    m_picture.setPF(pf);
    m_picture.setSize(settings.width, settings.height);
    DrawPattern(m_picture, 0);
    m_writer = std::make_unique<rfb::SMsgWriterV3>(&m_cp, m_out.get());
}

// Defaulted here because destroying m_out needs the full definition of Out.
TestSharer::~TestSharer() = default;

// The remainders keep the block inside the desktop. At 640 x 480 it is 128 x 120 with spans of 512
// and 360, so frame 1 puts it at (37, 23) and frame 20 at (228, 100).
rfb::Rect TestSharer::BlockAt(int frame, int w, int h) {
    const int bw = std::max(1, w / 5), bh = std::max(1, h / 4);
    const int spanX = std::max(1, w - bw), spanY = std::max(1, h - bh);
    const int x = (frame * 37) % spanX, y = (frame * 23) % spanY;
    return rfb::Rect(x, y, x + bw, y + bh);
}

// A pixel's colour depends on its position and the frame alone, so painting a part gives the same
// pixels as painting the whole.
void TestSharer::DrawPattern(rfb::ManagedPixelBuffer& pb, int frame, rfb::Rect area) {
    const rfb::PixelFormat& pf = pb.getPF();
    const int w = pb.width(), h = pb.height();
    // An area that comes in empty stands for the whole picture. One that lies outside it becomes
    // empty in the cut below and draws nothing.
    if (area.is_empty()) area = pb.getRect();
    area = area.intersect(pb.getRect());
    if (area.is_empty()) return;
    static const uint8_t kBands[8][3] = {{200, 30, 30},   {30, 160, 60}, {20, 60, 200},  {240, 220, 40},
                                         {250, 250, 250}, {10, 10, 10},  {140, 40, 180}, {40, 200, 210}};
    const int n = pf.bpp / 8;
    int stride = 0;
    rdr::U8* base = pb.getPixelsRW(area, &stride);
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        const rdr::U32 v = pf.pixelFromRGB888(r, g, b);
        rdr::U8* at = base + (static_cast<size_t>(y - area.tl.y) * stride + (x - area.tl.x)) * n;
        // Stores the value in the format's byte order: 0xF800 at 16 bits becomes 00 F8, or F8 00
        // when big-endian.
        for (int k = 0; k < n; k++) at[k] = static_cast<rdr::U8>(v >> ((pf.bigEndian ? n - 1 - k : k) * 8));
    };
    const rfb::Rect block = BlockAt(frame, w, h);
    for (int y = area.tl.y; y < area.br.y; y++) {
        for (int x = area.tl.x; x < area.br.x; x++) {
            if (block.contains(rfb::Point(x, y))) {
                // The block: stripes whose phase follows the frame.
                const bool on = ((x - block.tl.x + y - block.tl.y + frame * 3) / 4) % 2 == 0;
                put(x, y, on ? 255 : 0, on ? 128 : 64, on ? 0 : 255);
            } else if (x >= w * 3 / 4 && y >= h / 2) {
                const uint32_t v = mix(static_cast<uint32_t>(y * 65536 + x));
                put(x, y, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                    static_cast<uint8_t>(v >> 16));
            } else {
                const uint8_t* c = kBands[((x / 24) + (y / 16) * 3) % 8];
                put(x, y, c[0], c[1], c[2]);
            }
        }
    }
}

std::vector<std::string> TestSharer::TakeMessages() {
    std::vector<std::string> out;
    out.swap(m_out->messages);
    return out;
}

std::vector<std::string> TestSharer::Start() {
    char line[13];
    snprintf(line, sizeof(line), "RFB 003.%03d\n", m_settings.minor);
    return {std::string(line, 12)};
}

// Bytes wait in m_in until a reader can take a whole step, and the loop handles several messages
// that arrive together. The 1 MiB cap counts waiting and new bytes and is checked before they are
// appended.
std::vector<std::string> TestSharer::OnClientData(uint8_t const* data, size_t length) {
    if (m_in.size() + length > (1u << 20)) throw rdr::Exception("sharer: client data too long");
    m_in.append(reinterpret_cast<char const*>(data), length);
    for (;;) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(m_in.data());
        const size_t have = m_in.size();
        size_t used = 0;
        if (m_state == State::kVersion)
            used = ReadVersion(p, have);
        else if (m_state == State::kSecurity)
            used = ReadSecurity(p, have);
        else if (m_state == State::kInit)
            used = ReadClientInit(have);
        else
            used = ReadClientMessage(p, have);
        if (used == 0) break;
        m_in.erase(0, used);
    }
    std::vector<std::string> out = TakeMessages();
    // Runs after the answers are taken, so a frame due for a request just read goes out in this
    // same reply, behind them.
    for (std::string& m : Poll(m_now)) out.push_back(std::move(m));
    return out;
}

// The client's choice sets the version from here on. For 3.3 the server states the security type
// as a 32-bit 1 and goes straight to the init step; for 3.7 and 3.8 it sends a list of one type
// and waits for the pick.
size_t TestSharer::ReadVersion(uint8_t const* p, size_t have) {
    if (have < 12) return 0;
    if (memcmp(p, "RFB 003.", 8) != 0 || p[11] != '\n') throw rdr::Exception("sharer: bad version line");
    const int minor = atoi(std::string(reinterpret_cast<const char*>(p) + 8, 3).c_str());
    if (minor != 3 && minor != 7 && minor != 8) throw rdr::Exception("sharer: version not offered");
    m_cp.setVersion(3, minor);
    if (minor == 3) {
        m_out->writeU32(1);
        m_out->flush();
        m_state = State::kInit;
    } else {
        m_out->writeU8(1);
        m_out->writeU8(1);
        m_out->flush();
        m_state = State::kSecurity;
    }
    return 12;
}

size_t TestSharer::ReadSecurity(uint8_t const* p, size_t have) {
    if (have < 1) return 0;
    if (p[0] != 1) throw rdr::Exception("sharer: security type not offered");
    // With security None, only 3.8 sends a result, a 32-bit 0 for success.
    if (m_cp.minorVersion == 8) {
        m_out->writeU32(0);
        m_out->flush();
    }
    m_state = State::kInit;
    return 1;
}

// The init is one byte, whose value makes no difference here. The answer is flushed once so that
// size, format and name form a single message.
size_t TestSharer::ReadClientInit(size_t have) {
    if (have < 1) return 0;
    m_out->writeU16(static_cast<rdr::U16>(m_cp.width));
    m_out->writeU16(static_cast<rdr::U16>(m_cp.height));
    m_cp.pf().write(m_out.get());
    const char* name = m_cp.name();
    m_out->writeU32(static_cast<rdr::U32>(strlen(name)));
    m_out->writeBytes(name, static_cast<int>(strlen(name)));
    m_out->flush();
    m_state = State::kNormal;
    return 1;
}

size_t TestSharer::ReadClientMessage(uint8_t const* p, size_t have) {
    if (have < 1) return 0;
    switch (p[0]) {
        case kSetPixelFormat:
            // The viewer never asks; a client that does keeps the
            // sharer's format (it says so with the format message).
            return have < 20 ? 0 : 20;
        case kSetEncodings: {
            if (have < 4) return 0;
            // The count is big-endian with four bytes per entry: 3 entries make 16 bytes. The
            // largest count makes 262,144, which still fits the cap on m_in.
            const size_t n = (static_cast<size_t>(p[2]) << 8) | p[3];
            return have < 4 + 4 * n ? 0 : 4 + 4 * n;
        }
        case kUpdateRequest: {
            if (have < 10) return 0;
            // The requested rectangle is not read: a full request gets the whole picture.
            // Incremental requests that arrive before the next frame merge into one flag and get
            // one update.
            const bool incremental = p[1] != 0;
            if (!incremental)
                SendUpdate(true);
            else
                m_pending = true;
            return 10;
        }
        case kKeyEvent:
            return have < 8 ? 0 : 8;
        case kPointerEvent:
            return have < 6 ? 0 : 6;
        case kClientCutText: {
            if (have < 8) return 0;
            const size_t n = (static_cast<size_t>(p[4]) << 24) | (p[5] << 16) | (p[6] << 8) | p[7];
            if (n > 262144) throw rdr::Exception("sharer: cut text too long");
            return have < 8 + n ? 0 : 8 + n;
        }
        default:
            throw rdr::Exception("sharer: unknown client message");
    }
}

// m_updates counts the updates already sent, so a limit of 2 lets two out and catches the third.
// Stalling is tested first and wins when both limits are reached.
void TestSharer::SendUpdate(bool full) {
    if (m_stalled || m_ended) return;
    if (m_settings.stallAfter >= 0 && m_updates >= m_settings.stallAfter) {
        m_stalled = true;
        return;
    }
    if (m_settings.endAfter >= 0 && m_updates >= m_settings.endAfter) {
        m_ended = true;
        return;
    }
    rfb::UpdateInfo update;
    if (full) {
        update.changed.reset(m_picture.getRect());
    } else {
        // m_frame is at least 1 here, because Poll advances it before it asks for a partial
        // update.
        update.changed.reset(BlockAt(m_frame - 1, m_cp.width, m_cp.height));
        update.changed.assign_union(rfb::Region(BlockAt(m_frame, m_cp.width, m_cp.height)));
    }
    rfb::Region sent;
    if (m_settings.malformedAfter >= 0 && m_updates >= m_settings.malformedAfter) {
        // A Raw rectangle that reaches past the desktop's right edge.
        m_writer->writeFramebufferUpdateStart(1);
        m_out->writeU16(static_cast<rdr::U16>(m_cp.width - 1));
        m_out->writeU16(0);
        m_out->writeU16(2);
        m_out->writeU16(1);
        m_out->writeU32(rfb::encodingRaw);
        // Length and padding match the two pixels, 8 bytes at 32 bits each, so the rectangle's
        // position is the fault the client meets.
        m_out->writeU32(static_cast<rdr::U32>(2 * m_cp.pf().bpp / 8));
        m_out->pad(2 * m_cp.pf().bpp / 8);
        m_out->flush();
    } else {
        // ZRLE sends what fits one payload and tells what it sent: the rest
        // goes in further rectangles of the same update.
        m_writer->writeFramebufferUpdateStart(0xFFFF);
        // `left` shrinks by what each call reports as sent. A call that sends nothing would repeat
        // for ever, so it throws.
        rfb::Region left = update.changed;
        while (!left.is_empty()) {
            rfb::UpdateInfo part;
            part.changed = left;
            m_writer->writeRects(part, &m_picture, &sent);
            if (sent.is_empty()) throw rdr::Exception("sharer: nothing of the update could be sent");
            left.assign_subtract(sent);
        }
        m_writer->writeFramebufferUpdateEnd();
    }
    m_updates++;
}

// Sends at most one frame per call, and only for a waiting request. The first call starts the
// clock, which makes the first frame due at once.
std::vector<std::string> TestSharer::Poll(uint32_t now) {
    m_now = now;
    if (!m_clockSet) {
        m_clockSet = true;
        m_nextFrameAt = now;
    }
    if (m_pending && m_state == State::kNormal && !m_stalled && !m_ended) {
        const bool more = m_settings.frames == 0 || m_frame < m_settings.frames;
        // Reading the difference as signed copes with the counter's wrap: with m_nextFrameAt at
        // 0xFFFFFFF0 and now at 0x10 it is 32, so the frame is due.
        if (more && static_cast<int32_t>(now - m_nextFrameAt) >= 0) {
            m_pending = false;
            m_frame++;
            // Only the block's old and new places change.
            DrawPattern(m_picture, m_frame, BlockAt(m_frame - 1, m_cp.width, m_cp.height));
            DrawPattern(m_picture, m_frame, BlockAt(m_frame, m_cp.width, m_cp.height));
            // Counted from now and not from the old due time, so a late frame does not set off a
            // burst.
            m_nextFrameAt = now + static_cast<uint32_t>(1000 / m_settings.fps);
            SendUpdate(false);
        }
    }
    return TakeMessages();
}

// These tests mirror the ones in Poll and must stay in step with them; a 0 for a frame that Poll
// will not send would make a caller that waits on this value spin.
int TestSharer::NextDueMs(uint32_t now) const {
    if (!m_pending || m_stalled || m_ended || m_state != State::kNormal) return -1;
    if (m_settings.frames != 0 && m_frame >= m_settings.frames) return -1;
    const int32_t left = static_cast<int32_t>(m_nextFrameAt - now);
    return left > 0 ? left : 0;
}

}  // namespace LOCALSERVICE
