// C functions of the image-filter library over opaque handles. A null handle
// makes every function do nothing and answer 0 or false. On this platform only
// the converter does real work; the text, denoise, sharpen, colour and line
// filters do nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "AVCore/WImageFilter/BitmapInfo.h"

namespace WImageFilter {

// A text-drawing filter (none exists in this system; TImage_TextFilter_Create gives null).
class CTextFilterBase {
public:
    virtual ~CTextFilterBase() = default;
    virtual void DrawText2(uint8_t* picture, int rowBytes, int a, int b) = 0;
    virtual void DrawText(uint8_t* picture, int width) = 0;
    virtual void SetText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d) = 0;
    virtual void SetText(const wchar_t* text) = 0;
    virtual bool SetFormat(const tagBITMAPINFOHEADER& format) = 0;
};

}  // namespace WImageFilter

// Converter.
void* TImage_Convert_Create();
bool TImage_Convert_SetFormat(void* handle, const tagBITMAPINFOHEADER& input,
                              const tagBITMAPINFOHEADER& output, bool flip);
bool TImage_Convert_Convert(void* handle, uint8_t* in, uint32_t inLength, int inStride, uint8_t* out,
                            int outStride);
bool TImage_Convert_Convert(void* handle, uint8_t* data, uint32_t length, int stride);
void TImage_Convert_Destroy(void*& handle);
bool TImage_Convert_SupportFormat(const tagBITMAPINFOHEADER& format);

// Fills a format by kind 1-11 (I420, YV12, YUYV, UYVY, RGB5, RGB6, RGB 24, RGB 32, NV12, BGRA, BGRA).
bool TImage_GetBitmapInfoHeader(int kind, int width, int height, tagBITMAPINFOHEADER& format);

// Box-filter scaling of a tightly packed I420 picture (Y, then U, then V) into
// another of a different size. Sizes must be even; both blocks must hold their
// whole picture. False (and nothing written) otherwise.
bool TImage_I420Scale(const uint8_t* src, uint32_t srcLength, int srcWidth, int srcHeight, uint8_t* dst,
                      uint32_t dstCapacity, int dstWidth, int dstHeight);

// Text filter.
bool TImage_TextFilter_IsSupportFormat(const tagBITMAPINFOHEADER& input, tagBITMAPINFOHEADER* output);
void* TImage_TextFilter_Create();
bool TImage_TextFilter_SetFormat(void* handle, const tagBITMAPINFOHEADER& format);
void TImage_TextFilter_SetText(void* handle, const wchar_t* text);
void TImage_TextFilter_SetText2(void* handle, const wchar_t* text, uint32_t colour, int a, int b, int c,
                                int d);
void TImage_TextFilter_DrawText(void* handle, uint8_t* picture, int width);
void TImage_TextFilter_DrawText2(void* handle, uint8_t* picture, int rowBytes, int a, int b);
void TImage_TextFilter_Destroy(void* handle);

// Denoise, sharpen and colour filters: none on this platform.
void* TImage_DenoiseFilter_Create();
bool TImage_DenoiseFilter_SetFormat(void* handle, const tagBITMAPINFOHEADER& format);
void TImage_DenoiseFilter_SetStrength(void* handle, int strength);
void TImage_DenoiseFilter_Process(void* handle, uint8_t* picture, uint32_t length);
void TImage_DenoiseFilter_Destroy(void* handle);
void* TImage_SharpenFilter_Create();
bool TImage_SharpenFilter_SetFormat(void* handle, const tagBITMAPINFOHEADER& format);
void TImage_SharpenFilter_Process(void* handle, uint8_t* picture, uint32_t length);
void TImage_SharpenFilter_Destroy(void* handle);
void* TImage_ColorEnhance_Create();
bool TImage_ColorEnhance_SetFormat(void* handle, const tagBITMAPINFOHEADER& format);
void TImage_ColorEnhance_Process(void* handle, uint8_t* picture, uint32_t length);
void TImage_ColorEnhance_Destroy(void* handle);
void TImage_LineFilter_ProcessRGB(uint8_t* picture, int width, int height);
void TImage_LineFilter_ProcessYUV(uint8_t* picture, int width, int height);

void* TFastMemcpy(void* dst, const void* src, size_t n);
