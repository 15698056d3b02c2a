// The records shared by the video codecs, the codec plug-ins and the camera
// pipeline: channel parameters, the call record of one encode or decode, and
// the plug-in table with its info record.
//
// They sit here, at the bottom of the video chain, so that the codec plug-ins
// can use them without including the video library that loads them.
#pragma once

#include <cstdint>

#include "AVCore/WImageFilter/BitmapInfo.h"

// The camera part of a video channel's parameters.
struct Video_Capture_Param {
    int32_t nCapDevIndex;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nFrameRate;
    int32_t nVideoInputIndex;
    int32_t nVideoStandand;
    uint8_t bVideoDenoise;
    uint8_t bVFlip;
    int32_t nVideoCsp;
};

// The encoder part: codec id, rate control (0 constant quality, 1 average bit
// rate, 2 constant quality steered by the bit rate), rates and key interval.
struct Video_Encoder_Param {
    int32_t nEncoderID;
    int32_t nEncoderMode;
    int32_t nFrameRate;
    int32_t nVBRQuality;
    int32_t nQuality;
    int32_t nBitRate;
    int32_t nKeyFrameInterval;
};

struct Video_CapEnc_Param {
    Video_Capture_Param capture;
    Video_Encoder_Param encoder;
};

// One encode or decode. outLen is the output capacity on the way in and the
// number of bytes produced on the way out; keyFrame is a key-frame request to
// the encoder and its answer.
struct Video_Code_Frame {
    uint8_t* inData;
    uint32_t inLen;
    uint8_t* outData;
    uint32_t outLen;
    uint32_t keyFrame;
};

struct VideoCodecPluginInfo {
    uint32_t dwVersion;
    uint32_t dwCodecID;
    uint8_t bCanEncode;
    uint8_t bCanDecode;
    wchar_t szName[64];
};

// A codec plug-in: eight entry points; a null entry is one the plug-in does not offer.
struct VideoCodecDll {
    int (*GetInfo)(VideoCodecPluginInfo* info);
    void* (*EncOpen)(const Video_Encoder_Param* param, const tagBITMAPINFOHEADER* input);
    bool (*Encode)(void* handle, Video_Code_Frame* frame);
    bool (*EncConfig)(void* handle, const Video_Encoder_Param* param);
    void (*EncClose)(void* handle);
    void* (*DecOpen)(const tagBITMAPINFOHEADER* output);
    bool (*Decode)(void* handle, Video_Code_Frame* frame);
    void (*DecClose)(void* handle);
};
