// The video library's C functions that stand without the capture pipeline:
// library set-up, the encoding processor, the frame-rate limiter and the text
// writer. Every function taking a handle does nothing and answers 0, false or
// null for a null handle.
#pragma once

#include <cstdint>

#include "AVCore/WImageFilter/VideoCodecDefs.h"

// Loads the encoder and decoder plug-in tables (once); the last call's module
// and log function are kept. True.
bool WVideo_Initialize(void* module, void (*log)(const wchar_t* format, ...));
void WVideo_Release();

void* WVideo_EncProcessor_Create();
void WVideo_EncProcessor_Destroy(void* handle);
bool WVideo_EncProcessor_SetParam(void* handle, const tagBITMAPINFOHEADER& input,
                                  const Video_Encoder_Param& param);
bool WVideo_EncProcessor_Process(void* handle, Video_Code_Frame& frame);

void* WVideo_FrameRateCtl_Create();
void WVideo_FrameRateCtl_SetFrameRate(void* handle, int fps);
bool WVideo_FrameRateCtl_RateControl(void* handle);
void WVideo_FrameRateCtl_Destroy(void* handle);

void* WVideo_TextWriter_CreateManager();
void WVideo_TextWriter_DestroyManager(void* handle);
int WVideo_TextWriter_GetTextCount(void* handle);
void WVideo_TextWriter_WriteText(void* handle, uint8_t* picture, int width);
void WVideo_TextWriter_SetVideoFormat(void* handle, const tagBITMAPINFOHEADER& format);
void WVideo_TextWriter_SetText3(void* handle, int index, const wchar_t* text, uint32_t colour, int a, int b,
                                int c, int d);
void WVideo_TextWriter_SetText2(void* handle, const wchar_t* text, uint32_t colour, int a, int b, int c,
                                int d);
void WVideo_TextWriter_SetText(void* handle, const wchar_t* text);
void WVideo_TextWriter_ClearText(void* handle);
bool WVideo_TextWriter_IsSupportFormat(const tagBITMAPINFOHEADER& input, tagBITMAPINFOHEADER* output);
