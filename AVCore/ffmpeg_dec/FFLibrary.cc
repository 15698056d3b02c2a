/*
 * Loads libavutil and libavcodec with dlopen and fills a table of function pointers that the
 * decoders call through. Api runs Load once; Load opens both libraries and has Resolve look up
 * each name. The result is all or nothing: one missing function makes Api return null for the rest
 * of the run.
 */
#include "AVCore/ffmpeg_dec/FFLibrary.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "AVCore/WImageFilter/VideoConsole.h"

namespace FFMPEG_DEC {

namespace {

// The major versions the headers were built for: another major version has another layout.
const std::string kAvcodec = "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR);
const std::string kAvutil = "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR);

// The caller's member supplies the type, so the cast matches FFmpeg's own declaration.
template <typename Fn>
bool Resolve(void* library, const char* name, Fn& out) {
    out = reinterpret_cast<Fn>(dlsym(library, name));
    if (!out) WImageFilter::VideoConsolePrint(WImageFilter::kVideoConsoleError, "FFmpeg has no %s.\n", name);
    return out != nullptr;
}

bool Load(FFApi& api) {
    // Never closed: decoders of the whole run use them.
    void* avutil = dlopen(kAvutil.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Skipped when avutil failed, so that dlerror still describes that first failure.
    void* avcodec = avutil ? dlopen(kAvcodec.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!avcodec) {
        const char* why = dlerror();
        WImageFilter::VideoConsolePrint(WImageFilter::kVideoConsoleError, "FFmpeg did not load: %s.\n",
                                        why ? why : "?");
        return false;
    }
// One name serves as both symbol string and FFApi member, so the two cannot drift apart.
#define QV_FF_RESOLVE(lib, fn) Resolve(lib, #fn, api.fn)
    // Stops at the first missing function, leaving later members null.
    return QV_FF_RESOLVE(avcodec, avcodec_find_decoder) && QV_FF_RESOLVE(avcodec, avcodec_alloc_context3) &&
           QV_FF_RESOLVE(avcodec, avcodec_free_context) && QV_FF_RESOLVE(avcodec, avcodec_open2) &&
           QV_FF_RESOLVE(avcodec, avcodec_send_packet) && QV_FF_RESOLVE(avcodec, avcodec_receive_frame) &&
           QV_FF_RESOLVE(avcodec, av_packet_alloc) && QV_FF_RESOLVE(avcodec, av_packet_free) &&
           QV_FF_RESOLVE(avcodec, av_packet_unref) && QV_FF_RESOLVE(avcodec, av_new_packet) &&
           QV_FF_RESOLVE(avutil, av_frame_alloc) && QV_FF_RESOLVE(avutil, av_frame_free) &&
           QV_FF_RESOLVE(avutil, av_frame_unref) && QV_FF_RESOLVE(avutil, av_frame_move_ref) &&
           QV_FF_RESOLVE(avutil, av_mallocz) && QV_FF_RESOLVE(avutil, av_log_set_level);
#undef QV_FF_RESOLVE
}

}  // namespace

const FFApi* Api() {
    static FFApi api{};
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] { loaded = Load(api); });
    return loaded ? &api : nullptr;
}

}  // namespace FFMPEG_DEC
