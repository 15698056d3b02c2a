// The audio manager's C functions: an opaque handle over a
// CLinuxAudioManager, which the audio engines create, start, stop, set and
// destroy. A null handle gives 0, false or nothing.
//
// Threads: the functions of one handle are called by one engine at a time
// (under its owner's engine lock); the callbacks given to the start
// functions run on the stream threads.
#pragma once

#include <cstdint>

#include "AVCore/audiocodec/AudioTypes.h"
#include "AVCore/waudio/AudioManagerBase.h"

// The module's wide log function for the audio layer's lines (those of the
// manager, the echo canceller, the capture chain and the mixer); null sends
// them to standard output again.
using WAudioLogFunc = void (*)(wchar_t const* format, ...);
void WAudio_SetLogFunc(WAudioLogFunc log);

void* WAudio_Create(tWAVEFORMATEX const& format);
// Stops play and capture (no callback runs after it returns) and frees.
void WAudio_Destroy(void* handle);
bool WAudio_StartCapture(void* handle, int device, void* user, WAudio::WAudioCallback callback);
void WAudio_StopCapture(void* handle);
bool WAudio_StartPlay(void* handle, int device, void* user, WAudio::WAudioCallback callback);
void WAudio_StopPlay(void* handle);
bool WAudio_SetParam(void* handle, int id, void* value, int size);
bool WAudio_GetParam(void* handle, int id, void* value, int size);
uint32_t WAudio_GetCapDevicesCount(void* handle);
uint32_t WAudio_GetCapDeviceInfo(void* handle, uint32_t index, wchar_t* name, uint32_t size);
uint32_t WAudio_GetPlayDevicesCount(void* handle);
uint32_t WAudio_GetPlayDeviceInfo(void* handle, uint32_t index, wchar_t* name, uint32_t size);
