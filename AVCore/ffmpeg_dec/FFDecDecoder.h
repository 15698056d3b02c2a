// The FFmpeg decoder plug-in: three rows of codec entry points (H.264, WMV9,
// VP8) in the form the video codec interface loads. One compressed frame in,
// one planar YUV 4:2:0 picture (optionally converted) out.
#pragma once

#include <cstdint>

#include "AVCore/WImageFilter/VideoCodecDefs.h"

// Plug-in entry functions.
int QVVCodec_FFMPEGDEC(VideoCodecDll* out);
int QVVCodecGetCount_FFMPEGDEC(uint32_t* count);
int QVVCodecGetInfo_FFMPEGDEC(int index, VideoCodecDll* out);

int _DllGetInfoH264(VideoCodecPluginInfo* info);
int _DllGetInfoWMV9(VideoCodecPluginInfo* info);
int _DllGetInfoVP8(VideoCodecPluginInfo* info);
void* _DllDecOpenH264(const tagBITMAPINFOHEADER* output);
void* _DllDecOpenWMV9(const tagBITMAPINFOHEADER* output);
void* _DllDecOpenVP8(const tagBITMAPINFOHEADER* output);

// Opens a decoder context for codec 2 (WMV9), 6 (VP8) or any other id (H.264).
void* _DllDecOpen2_FFMPEGDEC(const tagBITMAPINFOHEADER* output, int codecID);
// True when a picture was written into the frame's output.
bool _DllDecode_FFMPEGDEC(void* context, Video_Code_Frame* frame);
void _DllDecClose_FFMPEGDEC(void* context);

// Frames a context has dropped since it was opened (decoder errors, pictures
// of another size or chroma layout, pictures too large for the output).
uint32_t FFMPEGDEC_GetDroppedCount(void* context);
