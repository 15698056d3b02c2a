/*
 * Decodes H.264, WMV9 and VP8 frames through FFmpeg and writes each accepted picture as packed
 * I420 or YV12, or through a converter into another pixel format. An open call loads FFmpeg once,
 * checks the picture size and builds an FFDecContext, which later calls take as an opaque pointer.
 * A frame passes the WMV9 prefix (for that codec), the decoder, then the error, key frame, layout,
 * size and capacity checks before any output is written. FFmpeg contexts are opened and freed
 * under g_lockCodec; decoding takes no lock, so one context must not be used by two threads at
 * once.
 */
#include "AVCore/ffmpeg_dec/FFDecDecoder.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "AVCore/WImageFilter/TImageFilter.h"
#include "AVCore/WImageFilter/VideoConsole.h"
#include "AVCore/ffmpeg_dec/FFLibrary.h"
#include "AVCore/ffmpeg_dec/FFLock.h"

using FFMPEG_DEC::FFAutoLock;
using FFMPEG_DEC::g_lockCodec;
using WImageFilter::kVideoConsoleError;
using WImageFilter::kVideoConsoleInfo;
using WImageFilter::VideoConsolePrint;

namespace {

constexpr uint32_t kCodecWMV9 = 2;
constexpr uint32_t kCodecH264 = 3;
constexpr uint32_t kCodecVP8 = 6;
// Upper bound for a WMV9 sequence header; ReadWmv9Prefix refuses a longer one, which keeps its
// memcpy inside privateData.
constexpr uint32_t kMaxPrivateData = 16;

// State of one open decoder. It is created zeroed, so ReleaseContext can tell what a half-finished
// open had allocated: the pointers not reached yet are still null.
struct FFDecContext {
    uint32_t codecId;
    // Null after a failed WMV9 open or reopen; _DllDecode_FFMPEGDEC then refuses every further
    // frame.
    AVCodecContext* codec;
    AVFrame* picture;
    // One packet reused for all frames: filled and unreferenced again inside DecodePacket.
    AVPacket* packet;
    // 1 until a frame gets past the prefix check with data left. WMV9 alone depends on it: while
    // it is set, a frame without a sequence header is refused.
    uint32_t firstFrame;
    // Copy of the format the caller asked for; its biBitCount and biCompression decide the output
    // layout and the reported length.
    tagBITMAPINFOHEADER output;
    // Null for I420 and YV12 output, where the planes are copied straight into the caller's
    // buffer.
    void* converter;
    uint8_t* convertBuffer;
    uint8_t privateData[kMaxPrivateData];
    // Valid bytes in privateData, 0 to kMaxPrivateData.
    uint32_t privateLength;
    // The picture the decoder hands out next; swapped into `picture` so that
    // the last picture of a packet is the one kept.
    AVFrame* received;
    // Size the context was opened for; decoded pictures of another size are
    // dropped, since every buffer downstream is sized from it.
    int width;
    // Absolute value of the requested biHeight, whose sign survives in `output`.
    int height;
    // After a decoder error nothing is shown until the next key frame.
    bool waitKeyFrame;
    uint32_t dropped;
};

// FFmpeg's calls, once the first decoder opened; null when the libraries could not be loaded.
const FFMPEG_DEC::FFApi* g_ff = nullptr;
// Set once inside RegisterDecoders and read without a lock afterwards; null when the loaded FFmpeg
// has no such decoder.
const AVCodec* g_h264 = nullptr;
const AVCodec* g_wmv3 = nullptr;
const AVCodec* g_vp8 = nullptr;
std::once_flag g_registerOnce;

// Runs once per process, also when loading fails: g_ff then stays null and later opens return null
// without another attempt.
void RegisterDecoders() {
    std::call_once(g_registerOnce, [] {
        g_ff = FFMPEG_DEC::Api();
        if (!g_ff) return;
        g_h264 = g_ff->avcodec_find_decoder(AV_CODEC_ID_H264);
        g_wmv3 = g_ff->avcodec_find_decoder(AV_CODEC_ID_WMV3);
        g_vp8 = g_ff->avcodec_find_decoder(AV_CODEC_ID_VP8);
        // Our own lines report every dropped frame; FFmpeg's per-slice error
        // chatter on damaged input would only flood the console.
        g_ff->av_log_set_level(AV_LOG_FATAL);
    });
}

const AVCodec* DecoderFor(uint32_t codecId) {
    switch (codecId) {
        case kCodecWMV9:
            return g_wmv3;
        case kCodecVP8:
            return g_vp8;
        default:
            return g_h264;
    }
}

// Counts every drop but prints few: a context that drops 250 frames logs numbers 1, 100 and 200.
void Drop(FFDecContext* c, const char* why) {
    ++c->dropped;
    // A damaged or hostile stream may fail on every frame: report the first
    // drop and then one in a hundred.
    if (c->dropped == 1 || c->dropped % 100 == 0)
        VideoConsolePrint(kVideoConsoleError, "_DllDecode,codecid = %u,frame dropped (%s),dropped = %u.\n",
                          c->codecId, why, c->dropped);
}

// Makes a fresh codec context for the context's decoder; for WMV9 with the
// stored private data as extradata. Called under the process-wide lock.
bool AllocCodecContext(FFDecContext* c, bool withPrivateData) {
    // Failure leaves c->codec as it was; success overwrites it without freeing, so the caller must
    // have released the previous context first.
    const AVCodec* decoder = DecoderFor(c->codecId);
    if (!decoder) return false;
    AVCodecContext* ctx = g_ff->avcodec_alloc_context3(decoder);
    if (!ctx) return false;
    ctx->width = c->width;
    ctx->height = c->height;
    ctx->bit_rate = 1024000;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1001, 25025};
    // Frame threads would delay every picture by a frame per thread.
    ctx->thread_count = 1;
    // FFmpeg refuses to allocate pictures beyond this, whatever a stream claims.
    ctx->max_pixels = QV_VIDEO_MAX_PIXELS;
    // Reached with false at open, when no sequence header is known yet, and with true from
    // ReadWmv9Prefix.
    if (withPrivateData && c->privateLength > 0) {
        ctx->extradata =
            static_cast<uint8_t*>(g_ff->av_mallocz(c->privateLength + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!ctx->extradata) {
            g_ff->avcodec_free_context(&ctx);
            return false;
        }
        // The zeroed padding after the copied bytes is required by FFmpeg's bit readers. The block
        // belongs to the codec context from here on and is freed with it.
        memcpy(ctx->extradata, c->privateData, c->privateLength);
        ctx->extradata_size = static_cast<int>(c->privateLength);
    }
    c->codec = ctx;
    return true;
}

// Frees an open or half-open context. FFmpeg's free functions accept a pointer to null and set it
// to null, so no step needs to know how far the open got.
void ReleaseContext(FFDecContext* c) {
    FFAutoLock hold(&g_lockCodec);
    g_ff->avcodec_free_context(&c->codec);
    g_ff->av_packet_free(&c->packet);
    g_ff->av_frame_free(&c->picture);
    g_ff->av_frame_free(&c->received);
    free(c->convertBuffer);
    TImage_Convert_Destroy(c->converter);
    delete c;
}

bool IsPlanarOutput(uint32_t compression) {
    return compression == QV_FOURCC_I420 || compression == QV_FOURCC_YV12;
}

// Takes every picture the decoder has ready; keeps the last one.
bool DrainPictures(FFDecContext* c, bool& error) {
    // Needed because one packet may yield several pictures, or none. An error ends the loop but
    // does not clear `got`, so the caller has to look at both results.
    bool got = false;
    for (;;) {
        int r = g_ff->avcodec_receive_frame(c->codec, c->received);
        // EAGAIN means the decoder wants more input, which is the normal way out of this loop.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) {
            error = true;
            break;
        }
        // av_frame_move_ref overwrites its target without releasing it, so the old picture must be
        // unreferenced first or its buffers would leak. The move leaves `received` blank for the
        // next round.
        g_ff->av_frame_unref(c->picture);
        g_ff->av_frame_move_ref(c->picture, c->received);
        got = true;
    }
    return got;
}

// Returns true when a picture arrived. False with `error` still false means the decoder took the
// packet and has nothing to show yet.
bool DecodePacket(FFDecContext* c, const uint8_t* data, uint32_t length, bool& error) {
    // av_new_packet zeroes the padding FFmpeg's bit readers may run into.
    if (length > static_cast<uint32_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) ||
        g_ff->av_new_packet(c->packet, static_cast<int>(length)) < 0) {
        error = true;
        return false;
    }
    memcpy(c->packet->data, data, length);
    bool got = false;
    int r = g_ff->avcodec_send_packet(c->codec, c->packet);
    // The decoder refuses input while pictures wait inside it. A refused packet is not consumed,
    // so the same one is sent again after draining.
    if (r == AVERROR(EAGAIN)) {
        got = DrainPictures(c, error);
        r = g_ff->avcodec_send_packet(c->codec, c->packet);
    }
    // The decoder keeps its own reference to the data, so the packet can be released whether or
    // not sending succeeded.
    g_ff->av_packet_unref(c->packet);
    if (r < 0) {
        error = true;
        return false;
    }
    // DrainPictures must stand on the left of ||: with `got` first, a picture from the earlier
    // drain would skip this one and leave pictures queued.
    got = DrainPictures(c, error) || got;
    return got;
}

// WMV9 frames start with a prefix that may carry the sequence header; opens
// or reopens the decoder when that changes. False when the frame cannot be
// decoded; `data`/`length` then describe the frame after the prefix.
bool ReadWmv9Prefix(FFDecContext* c, const uint8_t*& data, uint32_t& length) {
    if (length < 1) return false;
    // 'I' announces a sequence header; any other first byte is a one-byte prefix without one.
    bool hasPrivate = data[0] == 'I';
    bool changed = false;
    if (hasPrivate) {
        if (length < 5) return false;
        // Assembled byte by byte, so host byte order and alignment do not matter. 04 00 00 00
        // gives 4; FF FF FF FF gives -1 and is refused below.
        int32_t declared = static_cast<int32_t>(
            static_cast<uint32_t>(data[1]) | (static_cast<uint32_t>(data[2]) << 8) |
            (static_cast<uint32_t>(data[3]) << 16) | (static_cast<uint32_t>(data[4]) << 24));
        if (declared < 0 || declared > static_cast<int32_t>(kMaxPrivateData)) return false;
        uint32_t len = static_cast<uint32_t>(declared);
        // The announced private data must lie inside the frame.
        if (length < 5 + len) return false;
        // The length is compared first, which keeps memcmp within the bytes stored earlier. A
        // repeated identical header does not reopen the decoder.
        if (len != c->privateLength || memcmp(c->privateData, data + 5, len) != 0) {
            memcpy(c->privateData, data + 5, len);
            c->privateLength = len;
            changed = true;
        }
        // With a 4-byte header the prefix takes 9 bytes, so a 209-byte frame leaves 200 for the
        // decoder. The length check above keeps the subtraction from wrapping.
        data += 5 + len;
        length -= 5 + len;
    } else {
        data += 1;
        length -= 1;
    }
    if (c->firstFrame && !hasPrivate) return false;
    if (c->firstFrame || changed) {
        FFAutoLock hold(&g_lockCodec);
        if (!c->firstFrame) VideoConsolePrint(kVideoConsoleInfo, "wmv9 codec private data changed.");
        // Must come before AllocCodecContext, which would otherwise overwrite the old pointer. It
        // also disposes of the unopened context made when the decoder was created.
        g_ff->avcodec_free_context(&c->codec);
        bool opened = AllocCodecContext(c, true) && g_ff->avcodec_open2(c->codec, g_wmv3, nullptr) >= 0;
        if (!opened) {
            VideoConsolePrint(kVideoConsoleError, "Failed to open wmv9 codec.");
            // Clears c->codec again after a failed avcodec_open2, so that the next decode call
            // stops at its null check.
            g_ff->avcodec_free_context(&c->codec);
            return false;
        }
        // A new decoder holds no reference pictures, so anything before the next key frame would
        // be wrong.
        c->waitKeyFrame = true;
    }
    return true;
}

int FillInfo(VideoCodecPluginInfo* info, uint32_t codecId, const wchar_t* name) {
    if (!info) return 0;
    memset(info, 0, sizeof(*info));
    info->dwVersion = 2;
    info->dwCodecID = codecId;
    info->bCanEncode = 0;
    info->bCanDecode = 1;
    // At most 63 characters are copied into the zeroed struct, so a longer name still ends in a
    // null.
    wcsncpy(info->szName, name, 63);
    return 0;
}

// Row order is visible to callers: QVVCodec_FFMPEGDEC hands out row 0, and the index of
// QVVCodecGetInfo_FFMPEGDEC counts these rows. The four null slots are the encoder entries.
const VideoCodecDll g_VideoCodec[] = {
    {_DllGetInfoH264, nullptr, nullptr, nullptr, nullptr, _DllDecOpenH264, _DllDecode_FFMPEGDEC,
     _DllDecClose_FFMPEGDEC},
    {_DllGetInfoWMV9, nullptr, nullptr, nullptr, nullptr, _DllDecOpenWMV9, _DllDecode_FFMPEGDEC,
     _DllDecClose_FFMPEGDEC},
    {_DllGetInfoVP8, nullptr, nullptr, nullptr, nullptr, _DllDecOpenVP8, _DllDecode_FFMPEGDEC,
     _DllDecClose_FFMPEGDEC},
};
// Must equal the number of rows above, since the index check relies on it.
constexpr uint32_t g_nCodecCount = 3;

}  // namespace

int _DllGetInfoH264(VideoCodecPluginInfo* info) {
    return FillInfo(info, kCodecH264, L"FFMPEG H264 Decoder");
}
int _DllGetInfoWMV9(VideoCodecPluginInfo* info) {
    return FillInfo(info, kCodecWMV9, L"FFMPEG WMV9 Decoder");
}
int _DllGetInfoVP8(VideoCodecPluginInfo* info) {
    return FillInfo(info, kCodecVP8, L"FFMPEG VP8 Decoder");
}
void* _DllDecOpenH264(const tagBITMAPINFOHEADER* output) {
    return _DllDecOpen2_FFMPEGDEC(output, kCodecH264);
}
void* _DllDecOpenWMV9(const tagBITMAPINFOHEADER* output) {
    return _DllDecOpen2_FFMPEGDEC(output, kCodecWMV9);
}
void* _DllDecOpenVP8(const tagBITMAPINFOHEADER* output) {
    return _DllDecOpen2_FFMPEGDEC(output, kCodecVP8);
}

int QVVCodec_FFMPEGDEC(VideoCodecDll* out) {
    if (out) *out = g_VideoCodec[0];
    return 0;
}

int QVVCodecGetCount_FFMPEGDEC(uint32_t* count) {
    if (count) *count = g_nCodecCount;
    return 0;
}

int QVVCodecGetInfo_FFMPEGDEC(int index, VideoCodecDll* out) {
    if (index < 0 || index >= static_cast<int>(g_nCodecCount) || !out) return static_cast<int>(0x80070057u);
    *out = g_VideoCodec[index];
    return 0;
}

void* _DllDecOpen2_FFMPEGDEC(const tagBITMAPINFOHEADER* output, int codecID) {
    if (!output) return nullptr;
    RegisterDecoders();
    if (!g_ff) return nullptr;
    auto* c = new (std::nothrow) FFDecContext{};
    if (!c) return nullptr;
    VideoConsolePrint(kVideoConsoleInfo,
                      "_DllDecOpen,codecid = %d,width = %d,height = %d.compression = %u.\n", codecID,
                      output->biWidth, output->biHeight, output->biCompression);
    // Maps unknown ids to H.264: 4, 0 or -3 all become kCodecH264, while the log line above shows
    // the id as passed.
    c->codecId = (codecID == static_cast<int>(kCodecWMV9) || codecID == static_cast<int>(kCodecVP8))
                     ? static_cast<uint32_t>(codecID)
                     : kCodecH264;
    c->width = output->biWidth;
    c->height = output->biHeight < 0 ? -output->biHeight : output->biHeight;
    c->waitKeyFrame = true;
    // Set by the first step that fails; the else-if chain skips the rest, whose pointers stay null
    // for ReleaseContext.
    const char* failure = nullptr;
    {
        FFAutoLock hold(&g_lockCodec);
        // Sizes come from a peer's frame header: check them before anything is
        // sized from them. 4:2:0 pictures of odd size do not fit the packed layout.
        if (!QV_IsSanePictureSize(c->width, c->height) || c->width % 2 || c->height % 2) {
            failure = "_DllDecOpen,invalid picture size.";
        } else if (!(c->packet = g_ff->av_packet_alloc())) {
            failure = "Failed to alloc codec AVPacket.";
        } else if (!AllocCodecContext(c, false)) {
            failure = "Failed to alloc codec context.";
        } else if (!(c->picture = g_ff->av_frame_alloc()) || !(c->received = g_ff->av_frame_alloc())) {
            failure = "Failed to alloc codec frame.";
        } else if (c->codecId != kCodecWMV9 &&
                   g_ff->avcodec_open2(c->codec, DecoderFor(c->codecId), nullptr) < 0) {
            // WMV9 does not come here: its context stays unopened until ReadWmv9Prefix has a
            // sequence header.
            failure = "Failed to open codec.";
        }
    }
    if (!failure) {
        c->firstFrame = 1;
        c->output = *output;
        if (!IsPlanarOutput(output->biCompression)) {
            // Describes the packed picture that the converter reads: for 176x144 it is 176 * 144 *
            // 12 / 8 = 38016 bytes, which is also the size of convertBuffer.
            tagBITMAPINFOHEADER i420{};
            i420.biSize = 40;
            i420.biWidth = c->width;
            i420.biHeight = c->height;
            i420.biBitCount = 12;
            i420.biCompression = QV_FOURCC_I420;
            i420.biSizeImage = static_cast<uint32_t>(c->width * c->height * 12 / 8);
            uint32_t comp = output->biCompression;
            bool flip = comp == QV_BI_RGB || comp == QV_FOURCC_RGB5 || comp == QV_FOURCC_RGB6;
            if (!(c->converter = TImage_Convert_Create())) {
                failure = "Failed to TImage_Convert_Create.";
            } else if (!TImage_Convert_SetFormat(c->converter, i420, *output, flip)) {
                failure = "Failed to set the output format.";
            } else if (!(c->convertBuffer = static_cast<uint8_t*>(malloc(i420.biSizeImage)))) {
                failure = "Failed to alloc convert buffer.";
            }
        }
    }
    if (failure) {
        VideoConsolePrint(kVideoConsoleError, "%s", failure);
        // The block above has already given up the lock; ReleaseContext takes it for itself.
        ReleaseContext(c);
        return nullptr;
    }
    return c;
}

bool _DllDecode_FFMPEGDEC(void* context, Video_Code_Frame* frame) {
    auto* c = static_cast<FFDecContext*>(context);
    if (!c || !c->codec || !frame || !frame->inData || frame->inLen == 0) return false;
    const uint8_t* data = frame->inData;
    uint32_t length = frame->inLen;
    if (c->codecId == kCodecWMV9) {
        if (!ReadWmv9Prefix(c, data, length)) return false;
        // A frame that is all prefix ends here with firstFrame unchanged, so after a first frame
        // of this kind the next one must bring its header again.
        if (length == 0) return false;
    }
    c->firstFrame = 0;

    bool error = false;
    bool got = DecodePacket(c, data, length, error);
    AVFrame* pic = c->picture;
    // FFmpeg can return a picture in which it concealed damage. Its flags turn that into an error,
    // so that neither it nor the pictures predicted from it are shown.
    if (got && (pic->decode_error_flags || (pic->flags & AV_FRAME_FLAG_CORRUPT))) error = true;
    if (error) {
        c->waitKeyFrame = true;
        Drop(c, "decoder error");
        return false;
    }
    // No picture and no error: nothing is counted as dropped and the key frame state stays as it
    // is.
    if (!got || !pic->data[0]) return false;
    if (c->waitKeyFrame) {
        if (!pic->key_frame) {
            Drop(c, "waiting for a key frame");
            return false;
        }
        c->waitKeyFrame = false;
    }
    if (pic->format != AV_PIX_FMT_YUV420P && pic->format != AV_PIX_FMT_YUVJ420P) {
        Drop(c, "not 4:2:0");
        return false;
    }
    // Guards the copies below, which use the opened size for both the source planes and the
    // destination.
    if (pic->width != c->width || pic->height != c->height) {
        Drop(c, "picture size differs from the opened size");
        return false;
    }
    const int w = c->width, h = c->height;
    const int bytesPerPixel = c->output.biBitCount / 8;
    // Computed in 64 bits before any write. For 176x144 this is 38016 bytes for planar output and
    // 101376 for 32-bit RGB; outLen holds the buffer's capacity at this point.
    const int64_t needed =
        c->converter ? static_cast<int64_t>(w) * bytesPerPixel * h : static_cast<int64_t>(w) * h * 3 / 2;
    if (!frame->outData || needed > frame->outLen || needed <= 0) {
        Drop(c, "output buffer too small");
        return false;
    }

    uint8_t* dst = c->converter ? c->convertBuffer : frame->outData;
    // V and U change places only in direct output; the converter was set up for I420 input.
    bool yv12 = !c->converter && c->output.biCompression == QV_FOURCC_YV12;
    const uint8_t* planes[3] = {pic->data[0], pic->data[yv12 ? 2 : 1], pic->data[yv12 ? 1 : 2]};
    const int strides[3] = {pic->linesize[0], pic->linesize[yv12 ? 2 : 1], pic->linesize[yv12 ? 1 : 2]};
    // Copied row by row because FFmpeg's rows may be padded: linesize can exceed the width, while
    // the output is packed.
    for (int r = 0; r < h; ++r)
        memcpy(dst + static_cast<size_t>(r) * w, planes[0] + static_cast<ptrdiff_t>(r) * strides[0], w);
    // For 176x144 the first chroma plane starts at 25344 and the second at 31680, and each holds
    // 88 * 72 = 6336 bytes, ending at 38016.
    uint8_t* chroma = dst + static_cast<size_t>(w) * h;
    const int cw = w / 2, ch = (h + 1) / 2;
    for (int p = 1; p <= 2; ++p) {
        for (int r = 0; r < ch; ++r)
            memcpy(chroma + static_cast<size_t>(r) * cw, planes[p] + static_cast<ptrdiff_t>(r) * strides[p],
                   cw);
        chroma += static_cast<size_t>(cw) * ch;
    }
    if (c->converter &&
        !TImage_Convert_Convert(c->converter, c->convertBuffer, static_cast<uint32_t>(w * h * 3 / 2), w,
                                frame->outData, w * bytesPerPixel)) {
        Drop(c, "conversion failed");
        return false;
    }
    // Changes meaning here from capacity to bytes produced; on every failure above it keeps the
    // caller's value.
    frame->outLen = static_cast<uint32_t>(static_cast<int64_t>(c->output.biBitCount) * w * h / 8);
    return frame->outLen >= 1;
}

void _DllDecClose_FFMPEGDEC(void* context) {
    if (!context) return;
    // Logs just the low 32 bits of the pointer on a 64-bit build.
    VideoConsolePrint(kVideoConsoleInfo, "_DllDecClose,context = %u.\n",
                      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context)));
    ReleaseContext(static_cast<FFDecContext*>(context));
}

// Frames refused by the WMV9 prefix check and packets that yield no picture are not in this count.
uint32_t FFMPEGDEC_GetDroppedCount(void* context) {
    return context ? static_cast<FFDecContext*>(context)->dropped : 0;
}
