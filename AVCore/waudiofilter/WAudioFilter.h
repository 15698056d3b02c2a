// C functions of the audio library: saturating mixers, the mixer and the
// capture chain behind opaque handles, and the list of audio encoders. A null
// handle makes every function return 0, false or nothing.
#pragma once

#include <cstdint>

#include "AVCore/audiocodec/AudioTypes.h"

class IPlaySyncTime;

// out[i] = a[i] + b[i], saturated to -32767 ... 32767.
void WAudio_Mix16_2(const short* a, const short* b, short* out, int samples);
void WAudio_Mix16(short* dst, const short* src, int samples);
// dst[i] += src[i] as signed bytes, saturated to -127 ... 127.
void WAudio_Mix8(uint8_t* dst, const uint8_t* src, int count);

void* WAudio_SourceGroup_Create(const tWAVEFORMATEX& format);
void WAudio_SourceGroup_Destroy(void*& handle);
uint32_t WAudio_SourceGroup_AddSource(void* handle);
bool WAudio_SourceGroup_RemoveSource(void* handle, uint32_t id);
bool WAudio_SourceGroup_SourceIsExist(void* handle, uint32_t id);
bool WAudio_SourceGroup_SetSyncTime(void* handle, uint32_t id, IPlaySyncTime* clock);
bool WAudio_SourceGroup_WriteSource(void* handle, uint32_t id, const uint8_t* data, uint32_t len);
uint32_t WAudio_SourceGroup_ReadSource(void* handle, uint32_t id, uint8_t* buf, uint32_t len);
uint32_t WAudio_SourceGroup_ReadData(void* handle, uint8_t* buf, uint32_t len);
void WAudio_SourceGroup_SetSourceVolume(void* handle, uint32_t id, int volume);
int WAudio_SourceGroup_GetSourceVolume(void* handle, uint32_t id);
void WAudio_SourceGroup_EnableSourceCalEnergy(void* handle, uint32_t id, bool enable);
uint32_t WAudio_SourceGroup_GetSourceEnergy(void* handle, uint32_t id);
void WAudio_SourceGroup_EnableCalEnergy(void* handle, bool enable);
uint32_t WAudio_SourceGroup_GetEnergy(void* handle);

void* WAudio_Processer_Create(const tWAVEFORMATEX& input);
void WAudio_Processer_Destroy(void*& handle);
bool WAudio_Processer_SetParam(void* handle, int id, const void* value, int size);
bool WAudio_Processer_GetParam(void* handle, int id, void* value, int size);
uint32_t WAudio_Processer_GetEnergy(void* handle);
bool WAudio_Processer_Process(void* handle, AudioStreamPacket& packet);
uint32_t WAudio_Processer_GetInputBlockSize(void* handle);

uint8_t WAudio_GetEncoderCount();
uint32_t WAudio_GetEncoderInfo(uint8_t index, uint8_t& id, uint32_t& bitrate, wchar_t* name, uint32_t size);
bool WAudio_GetEncoderParam(uint8_t id, tWAVEFORMATEX& format, uint32_t& pcmFrameBytes);
