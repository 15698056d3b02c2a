// The H.264 encoder plug-in: a codec table whose encoder entries drive x264.
#pragma once

#include "AVCore/WImageFilter/VideoCodecDefs.h"

// Fills the table's encoder entries (the decoder entries stay null); 0.
int QVVCodec_H264ENC(VideoCodecDll* table);

int _DllGetInfo_H264ENC(VideoCodecPluginInfo* info);
void* _DllEncOpen_H264ENC(const Video_Encoder_Param* param, const tagBITMAPINFOHEADER* input);
bool _DllEncode_H264ENC(void* handle, Video_Code_Frame* frame);
bool EncConfig_H264ENC(void* handle, const Video_Encoder_Param* param);
void _DllEncClose_H264ENC(void* handle);

// The plug-in offers no decoder; these exist for the table's shape only.
void* _DllDecOpen_H264ENC(const tagBITMAPINFOHEADER* output);
bool _DllDecode_H264ENC(void* handle, Video_Code_Frame* frame);
void _DllDecClose_H264ENC(void* handle);
