// FFmpeg's decoding calls, from libavcodec and libavutil loaded when the
// first decoder opens: the two libraries bring some ninety more with them,
// which a client that signs in and enters a room before any video comes
// would otherwise load (and relocate) before its first line.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace FFMPEG_DEC {

// Each member has the name and the type of the library's function.
struct FFApi {
    decltype(&::avcodec_find_decoder) avcodec_find_decoder;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3;
    decltype(&::avcodec_free_context) avcodec_free_context;
    decltype(&::avcodec_open2) avcodec_open2;
    decltype(&::avcodec_send_packet) avcodec_send_packet;
    decltype(&::avcodec_receive_frame) avcodec_receive_frame;
    decltype(&::av_packet_alloc) av_packet_alloc;
    decltype(&::av_packet_free) av_packet_free;
    decltype(&::av_packet_unref) av_packet_unref;
    decltype(&::av_new_packet) av_new_packet;
    decltype(&::av_frame_alloc) av_frame_alloc;
    decltype(&::av_frame_free) av_frame_free;
    decltype(&::av_frame_unref) av_frame_unref;
    decltype(&::av_frame_move_ref) av_frame_move_ref;
    decltype(&::av_mallocz) av_mallocz;
    decltype(&::av_log_set_level) av_log_set_level;
};

// The calls, loaded on the first call (any thread; later calls wait for it); null when a library
// or a function could not be had, which is logged once.
const FFApi* Api();

}  // namespace FFMPEG_DEC
