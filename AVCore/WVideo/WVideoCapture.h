// The video library's C functions of the camera pipeline: the
// capture-and-encode objects of cameras (WVideo_CapDS_*) and the video
// processors (WVideo_Processor_*). Every function taking a handle does
// nothing and answers 0, false or null for a null handle; the two Destroy
// functions take the handle by reference and clear it.
//
// Callers: the device module's capture objects (AVCore/WAVDevice).
#pragma once

#include <cstdint>

#include "AVCore/WImageFilter/VideoCodecDefs.h"

// The encoded-frame callback: (context, the frame with its 7-byte header,
// its length, key frame). Runs on the encoding thread.
using WVideo_DataCallback = int (*)(void* context, uint8_t* data, uint32_t length, bool keyFrame);

int WVideo_CapDS_GetEncoderCount();
int WVideo_CapDS_GetEncoderInfo(int index, wchar_t* name, uint64_t capacity, int& codecID);
// The cameras of the platform's camera layer, in the order of every camera index.
uint32_t WVideo_CapDS_GetDevicesCount();
// The camera's name; 0 (nothing written) for a null name, a capacity below
// 64 or an index outside the list.
int WVideo_CapDS_GetDeviceInfo(uint32_t index, wchar_t* name, uint32_t capacity);
// A started pipeline, or null when the camera or the processor refuses.
void* WVideo_CapDS_Create(const Video_CapEnc_Param& param, void* context, WVideo_DataCallback callback);
void WVideo_CapDS_EnableDataCallback(void* handle, bool on);
bool WVideo_CapDS_SetParam(void* handle, const Video_CapEnc_Param& param);
bool WVideo_CapDS_GetParam(void* handle, Video_CapEnc_Param& param);
bool WVideo_CapDS_ShowPropertyPage(void* handle, void* parent);
bool WVideo_CapDS_ShowConfigPage(void* handle, void* parent);
void WVideo_CapDS_ShowCrossbar(void* handle, void* parent);
uint32_t WVideo_CapDS_GetInputCount(void* handle);
bool WVideo_CapDS_GetInputInfo(void* handle, uint32_t index, wchar_t* name, uint32_t capacity, int& type);
bool WVideo_CapDS_SetVideoInput(void* handle, uint32_t input, int type, bool byIndex);
bool WVideo_CapDS_GetVideoColor(void* handle, int property, long& value);
bool WVideo_CapDS_SetVideoColor(void* handle, int property, long value);
bool WVideo_CapDS_Attach(void* handle, void* renderManager);
void WVideo_CapDS_SetText(void* handle, const wchar_t* text);
void WVideo_CapDS_SetText2(void* handle, const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
void WVideo_CapDS_SetText3(void* handle, int index, const wchar_t* text, uint32_t colour, int a, int b, int c,
                           int d);
// An outside picture enters exactly as a camera picture (of the capture length).
void WVideo_CapDS_WriteVideoSample(void* handle, double time, uint8_t* data, long length);
bool WVideo_CapDS_AdjustVideoParamByWndSize(void* handle, uint16_t width, uint16_t height);
void WVideo_CapDS_Destroy(void*& handle);

// A started processor, or null when it cannot start.
void* WVideo_Processor_Create(void* context, WVideo_DataCallback callback);
void WVideo_Processor_EnableDataCallback(void* handle, bool on);
bool WVideo_Processor_SetParam(void* handle, const tagBITMAPINFOHEADER& input, int captureFrameRate,
                               bool denoise, bool deinterlace, bool vflip,
                               const Video_Encoder_Param& encoder);
bool WVideo_Processor_Attach(void* handle, void* renderManager);
void WVideo_Processor_SetText(void* handle, const wchar_t* text);
void WVideo_Processor_SetText2(void* handle, const wchar_t* text, uint32_t colour, int a, int b, int c,
                               int d);
void WVideo_Processor_SetText3(void* handle, int index, const wchar_t* text, uint32_t colour, int a, int b,
                               int c, int d);
void WVideo_Processor_WriteVideoSample(void* handle, double time, uint8_t* data, uint32_t length);
bool WVideo_Processor_AdjustVideoParamByWndSize(void* handle, uint16_t width, uint16_t height);
void WVideo_Processor_Destroy(void*& handle);
