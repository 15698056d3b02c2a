/*
 * Three script commands drive one screen viewer that lives as long as the process. The watch
 * command creates the bridge adaptor on its first use, points it at a recording view and starts
 * it; unwatch stops the view but keeps the adaptor for the next watch. The frame command reaches
 * past the adaptor to the viewer, copies its pixels and encodes them as a PNG by hand with zlib.
 * All three share the state in TheShare, so a frame can be asked for only once a watch has created
 * the adaptor.
 */
#include "tools/driver/ShareCommands.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

#include "Adaptor/VNCAdaptor/VncViewMPAdaptor.h"
#include "appshare/WVncMP/VncViewMP.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "platform/runloop/RunLoop.h"
#include "platform/videoview/RecordingView.h"
#include "tools/driver/DriverOutput.h"

namespace qvdriver {

namespace {

// The sharing tab as the delegate of the viewer's bridge wrapper: each
// notification, handed to the main thread by the wrapper, prints a line.
class ShareTab final : public VNCViewDelegate {
public:
    void onVNCCallBack(const QVSize&) override {}
    void onVNCNotify(uint32_t code, const QVSize& size, const QVSize& view) override {
        switch (code) {
            case VNCViewNotifyStarted:
                Print("Vnc.OnStarted()");
                break;
            case VNCViewNotifyFailed:
                Print("Vnc.OnFailed()");
                break;
            case VNCViewNotifyClosed:
                Print("Vnc.OnClosed()");
                break;
            case VNCViewNotifySizeChanged:
                // The view goes out first and the image second, the reverse of the parameter
                // order.
                Print("Vnc.OnSize(%ux%u,%ux%u)", static_cast<unsigned>(view.width),
                      static_cast<unsigned>(view.height), static_cast<unsigned>(size.width),
                      static_cast<unsigned>(size.height));
                break;
            default:
                Print("Vnc.OnNotify(%u)", code);
                break;
        }
    }
};

// The adaptor stays null until the first watch. Being declared after the tab, it is destroyed
// before it.
struct Share {
    std::shared_ptr<ShareTab> tab = std::make_shared<ShareTab>();
    std::unique_ptr<VncViewMPAdaptor> adaptor;
};

Share& TheShare() {
    static Share share;
    return share;
}

// Writes one PNG chunk: big-endian length, type, data, then a CRC over type and data but not the
// length. The 13-byte IHDR thus starts with 00 00 00 0D.
void Chunk(FILE* f, const char* type, const std::vector<uint8_t>& data) {
    uint8_t len[4] = {uint8_t(data.size() >> 24), uint8_t(data.size() >> 16), uint8_t(data.size() >> 8),
                      uint8_t(data.size())};
    fwrite(len, 1, 4, f);
    fwrite(type, 1, 4, f);
    if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    // An empty vector may hand out a null pointer, for which crc32 returns its start value and
    // would lose the checksum of the type. IEND takes this path.
    if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    uint8_t c[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    fwrite(c, 1, 4, f);
}

// An 8-bit RGB PNG of a frame of 32-bit words 0x00RRGGBB.
bool WritePng(const std::string& path, const std::vector<uint8_t>& bgrx, int w, int h) {
    std::vector<uint8_t> raw;
    // Each row takes one filter byte and three bytes per pixel: 640x480 needs 480 * 1921 = 922080
    // bytes.
    raw.reserve(static_cast<size_t>(h) * (1 + w * 3));
    for (int y = 0; y < h; y++) {
        // Filter type 0: the row's bytes are stored unfiltered.
        raw.push_back(0);
        for (int x = 0; x < w; x++) {
            const uint8_t* p = bgrx.data() + (static_cast<size_t>(y) * w + x) * 4;
            // The little-endian word lies in memory as B, G, R, 0, so red is read from offset 2.
            raw.push_back(p[2]);
            raw.push_back(p[1]);
            raw.push_back(p[0]);
        }
    }
    // zlen goes in as the worst-case capacity and comes back as the compressed size, hence the
    // resize. Compression comes before fopen, so its failure leaves an existing file untouched.
    uLongf zlen = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> z(zlen);
    if (compress2(z.data(), &zlen, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return false;
    z.resize(zlen);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    fwrite(sig, 1, 8, f);
    // After the big-endian width and height: bit depth 8, colour type 2 (RGB), and zeros for
    // deflate, standard filtering and no interlace.
    std::vector<uint8_t> ihdr = {uint8_t(w >> 24),
                                 uint8_t(w >> 16),
                                 uint8_t(w >> 8),
                                 uint8_t(w),
                                 uint8_t(h >> 24),
                                 uint8_t(h >> 16),
                                 uint8_t(h >> 8),
                                 uint8_t(h),
                                 8,
                                 2,
                                 0,
                                 0,
                                 0};
    Chunk(f, "IHDR", ihdr);
    Chunk(f, "IDAT", z);
    Chunk(f, "IEND", {});
    return fclose(f) == 0;
}

// The frame buffer is a diagnostic tap no window has: from the viewer the
// wrapper holds, straight.
CVncViewMP* Viewer() {
    // Null before the first watch, and also when the adaptor's viewer is not a CVncViewMP.
    auto& adaptor = TheShare().adaptor;
    return adaptor ? dynamic_cast<CVncViewMP*>(adaptor->vncViewMP()) : nullptr;
}

// The sharing tab the viewer draws into: a view of its own that keeps what
// it was shown, as a window would show it.
platform::videoview::RecordingView& Tab(int width, int height) {
    // The sizes given here count only on the first call; Resize applies those of later calls to
    // the same view.
    static platform::videoview::RecordingView tab(width, height);
    tab.Resize(width, height);
    return tab;
}

bool Watch(CommandCall& call) {
    uint32_t host = 0;
    if (call.n() < 2 || !Number(call.w[1], host)) return call.Usage();
    int width = 640, height = 480;
    // Both numbers must parse and lie in 1 to 8192: "800x600" passes, "800" alone yields one match
    // and gets the usage text.
    if (call.n() >= 3 && (sscanf(call.w[2].c_str(), "%dx%d", &width, &height) != 2 || width < 1 ||
                          height < 1 || width > 8192 || height > 8192))
        return call.Usage();
    Share& share = TheShare();
    // Created once, with the first caller's call.c; later watches reuse it.
    if (!share.adaptor) share.adaptor = std::make_unique<VncViewMPAdaptor>(&call.c);
    auto config = std::make_shared<VNCViewConfigObj>();
    config->bEnableMouseAutoScroll = 1;
    config->hWndParent = Tab(width, height).Handle();
    config->rcView = QVRect{0, 0, static_cast<double>(width), static_cast<double>(height)};
    if (!share.adaptor->startView(host, config, share.tab)) return call.Refuse("the viewer did not start");
    Print("driver: watching %u", host);
    return true;
}

// Succeeds and prints its line even if nothing was ever watched.
bool Unwatch(CommandCall&) {
    if (TheShare().adaptor) TheShare().adaptor->stopView();
    Print("driver: watching nothing");
    return true;
}

bool Frame(CommandCall& call) {
    if (call.n() < 2) return call.Usage();
    CVncViewMP* viewer = Viewer();
    if (!viewer) return call.Refuse("no viewer");
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    // The size printed and encoded is the one CopyFrame reports, not the size given to watch.
    if (!viewer->CopyFrame(pixels, w, h, 5000)) return call.Refuse("no frame yet");
    if (!WritePng(call.w[1], pixels, w, h)) return call.Refuse("cannot write " + call.w[1]);
    Print("driver: vnc frame %dx%d %s", w, h, Text(call.w[1]).c_str());
    return true;
}

constexpr Command kShareCommands[] = {
    Command{"watch", "watch <userId> [<width>x<height> of the view]", Watch, true},
    Command{"unwatch", "unwatch", Unwatch, false},
    Command{"vnc-frame", "vnc-frame <file.png>", Frame, false},
};

}  // namespace

// The table has static storage, so the span stays valid after the return.
std::span<const Command> ShareCommands() {
    return kShareCommands;
}

}  // namespace qvdriver
