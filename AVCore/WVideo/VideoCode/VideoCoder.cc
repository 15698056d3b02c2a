/*
 * Offers encoders and decoders as untyped handles, choosing the class by codec id. A Start call
 * creates the object and returns null if it cannot be opened, the compress and decompress calls
 * forward to it, and the Stop call closes it, deletes it and clears the caller's handle. The list
 * of codecs is wider than what can be opened: encoding accepts id 3, decoding ids 2, 3, 4 and 6.
 */
#include "AVCore/WVideo/VideoCode/VideoCoder.h"

#include <cwchar>
#include <new>

#include "AVCore/WVideo/VideoCode/VideoDecoder.h"
#include "AVCore/WVideo/VideoCode/VideoEncoderX264.h"

namespace WVideo {

const VideoCodeItem g_VideoCodeArray[7] = {
    {1, L"Mpeg4 Codec 1"}, {2, L"Mpeg4 Codec 2"}, {3, L"H264 Codec"}, {4, L"NAVX Codec"},
    {5, L"XVID Codec"},    {6, L"VP8 Codec"},     {7, L"VP9 Codec"},
};

}  // namespace WVideo

using WVideo::CVideoDecoder;
using WVideo::CVideoEncoder;

int VIDEO_Codec_GetCount() {
    return 7;
}

int VIDEO_Codec_GetInfo(int index, wchar_t* name, uint64_t capacity, int& codecID) {
    if (index < 0 || index >= 7 || !name) return 0;
    const WVideo::VideoCodeItem& item = WVideo::g_VideoCodeArray[index];
    size_t length = wcslen(item.szName);
    // The terminator needs room as well: "H264 Codec" has 10 characters, so a capacity of 10 fails
    // and 11 is enough.
    if (length >= capacity) return 0;
    wcscpy(name, item.szName);
    codecID = item.nCodecID;
    return static_cast<int>(length);
}

void* VIDEO_Encode_StartCompress(const Video_Encoder_Param& param, const tagBITMAPINFOHEADER& input) {
    if (param.nEncoderID != 3) return nullptr;
    auto* encoder = new (std::nothrow) WVideo::CVideoEncoderX264();
    if (!encoder) return nullptr;
    if (!encoder->StartCompress(input, param)) {
        delete encoder;
        return nullptr;
    }
    // The handle must hold the base class pointer, because the other calls cast the void pointer
    // straight back to CVideoEncoder.
    return static_cast<CVideoEncoder*>(encoder);
}

bool VIDEO_Encode_Compress(void* handle, Video_Code_Frame& frame) {
    return handle ? static_cast<CVideoEncoder*>(handle)->Compress(frame) : false;
}

// Taking the handle by reference lets it be cleared, so a second call with the same variable does
// nothing.
void VIDEO_Encode_StopCompress(void*& handle) {
    if (!handle) return;
    auto* encoder = static_cast<CVideoEncoder*>(handle);
    encoder->StopCompress();
    delete encoder;
    handle = nullptr;
}

void* VIDEO_Decode_StartDecompress(int codecID, const tagBITMAPINFOHEADER& output) {
    CVideoDecoder* decoder = nullptr;
    switch (codecID) {
        // Ids 3 and 4 share the H.264 decoder.
        case 3:
        case 4:
            decoder = new (std::nothrow) WVideo::CVideoDecoderFFH264();
            break;
        case 6:
            decoder = new (std::nothrow) WVideo::CVideoDecoderFFVP8();
            break;
        case 2:
            decoder = new (std::nothrow) WVideo::CVideoDecoderFFWMV9();
            break;
        default:
            return nullptr;
    }
    if (!decoder) return nullptr;
    if (!decoder->StartDecompress(output)) {
        delete decoder;
        return nullptr;
    }
    return decoder;
}

bool VIDEO_Decode_Decompress(void* handle, Video_Code_Frame& frame) {
    return handle ? static_cast<CVideoDecoder*>(handle)->Decompress(frame) : false;
}

void VIDEO_Decode_StopDecompress(void*& handle) {
    if (!handle) return;
    auto* decoder = static_cast<CVideoDecoder*>(handle);
    decoder->StopDecompress();
    delete decoder;
    handle = nullptr;
}
