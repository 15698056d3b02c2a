#include "tools/driver/ShareCommands.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

#include "appshare/WVncMP/VncViewMP.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "platform/runloop/RunLoop.h"
#include "tools/driver/DriverOutput.h"

namespace qvdriver {

namespace {

// The viewer calls this on its own thread: the line is printed on the
// main thread.
int8_t OnViewer(uint32_t, uint64_t wParam, int64_t lParam, uint32_t code, uint64_t) {
    platform::runloop::post([wParam, lParam, code] {
        switch (code) {
            case VNCVIEW_NOTIFY_STARTED:
                Print("Vnc.OnStarted()");
                break;
            case VNCVIEW_NOTIFY_FAILED:
                Print("Vnc.OnFailed()");
                break;
            case VNCVIEW_NOTIFY_CLOSED:
                Print("Vnc.OnClosed()");
                break;
            case VNCVIEW_NOTIFY_SIZE_CHANGED:
                Print("Vnc.OnSize(%ux%u,%ux%u)", static_cast<unsigned>((wParam >> 16) & 0xFFFF),
                      static_cast<unsigned>(wParam & 0xFFFF), static_cast<unsigned>((lParam >> 16) & 0xFFFF),
                      static_cast<unsigned>(lParam & 0xFFFF));
                break;
            default:
                Print("Vnc.OnNotify(%u)", code);
                break;
        }
    });
    return 1;
}

void Chunk(FILE* f, const char* type, const std::vector<uint8_t>& data) {
    uint8_t len[4] = {uint8_t(data.size() >> 24), uint8_t(data.size() >> 16), uint8_t(data.size() >> 8),
                      uint8_t(data.size())};
    fwrite(len, 1, 4, f);
    fwrite(type, 1, 4, f);
    if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    uint8_t c[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    fwrite(c, 1, 4, f);
}

// An 8-bit RGB PNG of a frame of 32-bit words 0x00RRGGBB.
bool WritePng(const std::string& path, const std::vector<uint8_t>& bgrx, int w, int h) {
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(h) * (1 + w * 3));
    for (int y = 0; y < h; y++) {
        raw.push_back(0);
        for (int x = 0; x < w; x++) {
            const uint8_t* p = bgrx.data() + (static_cast<size_t>(y) * w + x) * 4;
            raw.push_back(p[2]);
            raw.push_back(p[1]);
            raw.push_back(p[0]);
        }
    }
    uLongf zlen = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> z(zlen);
    if (compress2(z.data(), &zlen, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return false;
    z.resize(zlen);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    fwrite(sig, 1, 8, f);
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

CVncViewMP* Viewer(CConfDataContainer& c) {
    return dynamic_cast<CVncViewMP*>(c.m_pVncViewMP);
}

bool Watch(CommandCall& call) {
    uint32_t host = 0;
    if (call.n() < 2 || !Number(call.w[1], host)) return call.Usage();
    VNCViewConfig config;
    VNCClient_GetDefaultConfig(&config);
    WBASE_NOTIFY notify{};
    notify.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    notify.pNotifyProc = &OnViewer;
    notify.dwNotifyMsg = 207;
    if (!call.c.StartVncViewEx(host, config, notify)) return call.Refuse("the viewer did not start");
    Print("driver: watching %u", host);
    return true;
}

bool Unwatch(CommandCall& call) {
    call.c.StopVncView();
    Print("driver: watching nothing");
    return true;
}

bool Frame(CommandCall& call) {
    if (call.n() < 2) return call.Usage();
    CVncViewMP* viewer = Viewer(call.c);
    if (!viewer) return call.Refuse("no viewer");
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    if (!viewer->CopyFrame(pixels, w, h, 5000)) return call.Refuse("no frame yet");
    if (!WritePng(call.w[1], pixels, w, h)) return call.Refuse("cannot write " + call.w[1]);
    Print("driver: vnc frame %dx%d %s", w, h, Text(call.w[1]).c_str());
    return true;
}

constexpr Command kShareCommands[] = {
    Command{"watch", "watch <userId>", Watch, true},
    Command{"unwatch", "unwatch", Unwatch, false},
    Command{"vnc-frame", "vnc-frame <file.png>", Frame, false},
};

}  // namespace

std::span<const Command> ShareCommands() {
    return kShareCommands;
}

}  // namespace qvdriver
