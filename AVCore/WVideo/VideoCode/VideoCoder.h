// The video codec interface: the codec table, an H.264 encoder and decoders
// for H.264, VP8 and WMV9 by codec id, over opaque handles.
#pragma once

#include <cstdint>

#include "AVCore/WImageFilter/VideoCodecDefs.h"

namespace WVideo {

struct VideoCodeItem {
    int32_t nCodecID;
    wchar_t szName[64];
};

extern const VideoCodeItem g_VideoCodeArray[7];

}  // namespace WVideo

int VIDEO_Codec_GetCount();
// The name's length in characters when it fits the capacity (with its
// terminator); else 0 and nothing written.
int VIDEO_Codec_GetInfo(int index, wchar_t* name, uint64_t capacity, int& codecID);

void* VIDEO_Encode_StartCompress(const Video_Encoder_Param& param, const tagBITMAPINFOHEADER& input);
bool VIDEO_Encode_Compress(void* handle, Video_Code_Frame& frame);
void VIDEO_Encode_StopCompress(void*& handle);

void* VIDEO_Decode_StartDecompress(int codecID, const tagBITMAPINFOHEADER& output);
bool VIDEO_Decode_Decompress(void* handle, Video_Code_Frame& frame);
void VIDEO_Decode_StopDecompress(void*& handle);
