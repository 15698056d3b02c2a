/*
 * Adapts the C++ encoder object to a table of plain functions whose handle is an opaque pointer. A
 * host fills the table, opens a handle, encodes or reconfigures through it, and closes it once.
 * The encoder entries turn null arguments away, then cast the handle back to the encoder and
 * forward the call. The decoder functions are stubs that use none of their arguments.
 */
#include "AVCore/H264Enc/H264Enc.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "AVCore/H264Enc/VideoEncoderX264.h"

int QVVCodec_H264ENC(VideoCodecDll* table) {
    if (!table) return 0;
    memset(table, 0, sizeof(*table));
    table->GetInfo = _DllGetInfo_H264ENC;
    table->EncOpen = _DllEncOpen_H264ENC;
    table->Encode = _DllEncode_H264ENC;
    table->EncConfig = EncConfig_H264ENC;
    table->EncClose = _DllEncClose_H264ENC;
    return 0;
}

int _DllGetInfo_H264ENC(VideoCodecPluginInfo* info) {
    if (!info) return 0;
    memset(info, 0, sizeof(*info));
    info->dwVersion = 103;
    info->dwCodecID = 3;
    info->bCanEncode = 1;
    info->bCanDecode = 0;
    wcsncpy(info->szName, L"H264 Codec", 63);
    return 0;
}

void* _DllEncOpen_H264ENC(const Video_Encoder_Param* param, const tagBITMAPINFOHEADER* input) {
    if (!param || !input) return nullptr;
    auto* encoder = new (std::nothrow) CVideoEncoderX264();
    if (!encoder) return nullptr;
    // StartCompress fails for an unsupported pixel format, picture size or frame rate. The object
    // is destroyed here, so a null handle leaves the caller nothing to close.
    if (!encoder->StartCompress(*input, *param)) {
        encoder->StopCompress();
        delete encoder;
        return nullptr;
    }
    return encoder;
}

bool _DllEncode_H264ENC(void* handle, Video_Code_Frame* frame) {
    if (!handle || !frame) return false;
    return static_cast<CVideoEncoderX264*>(handle)->Compress(*frame);
}

bool EncConfig_H264ENC(void* handle, const Video_Encoder_Param* param) {
    if (!handle || !param) return false;
    return static_cast<CVideoEncoderX264*>(handle)->Config(param);
}

void _DllEncClose_H264ENC(void* handle) {
    if (!handle) return;
    auto* encoder = static_cast<CVideoEncoderX264*>(handle);
    encoder->StopCompress();
    delete encoder;
}

void* _DllDecOpen_H264ENC(const tagBITMAPINFOHEADER*) {
    return nullptr;
}
bool _DllDecode_H264ENC(void*, Video_Code_Frame*) {
    return false;
}
void _DllDecClose_H264ENC(void*) {}
