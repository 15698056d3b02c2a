// Picture converters between the system's formats and planar YUV 4:2:0 (I420).
#pragma once

#include <cstdint>

#include "AVCore/WImageFilter/BitmapInfo.h"

namespace WImageFilter {

// What a format is made of, after its compression has been rewritten into libyuv's name.
struct PixelLayout {
    uint32_t fourcc = 0;     // libyuv's canonical name
    bool rgb = false;        // an RGB format for the flip rule
    bool planar420 = false;  // I420 family or NV12: rows of `width` bytes, chroma after the luma
    int bytesPerPixel = 0;   // packed formats only
};

// libyuv's name for a format (and whether it counts as RGB); false for a
// format the converter does not know.
bool CanonicalFourCC(const tagBITMAPINFOHEADER& format, PixelLayout& layout);

// Bytes of one row and of the whole picture in the format's tight layout.
int64_t TightRowBytes(const PixelLayout& layout, int width);
int64_t TightPictureBytes(const PixelLayout& layout, int width, int height);

class CImgConverterBase {
public:
    CImgConverterBase();
    virtual ~CImgConverterBase();

    virtual bool SetBmpInfo(const tagBITMAPINFOHEADER& input, const tagBITMAPINFOHEADER& output,
                            bool flip) = 0;
    virtual bool Convert(uint8_t* in, uint32_t inLength, int inStride, uint8_t* out, int outStride) = 0;
    // In place: the result replaces the `length` bytes at `data`.
    virtual bool Convert2(uint8_t* data, uint32_t length, int stride);

    CImgConverterBase(const CImgConverterBase&) = delete;
    CImgConverterBase& operator=(const CImgConverterBase&) = delete;

protected:
    tagBITMAPINFOHEADER m_input{};
    tagBITMAPINFOHEADER m_output{};
    bool m_flip = false;
    uint8_t* m_scratch = nullptr;
    uint32_t m_scratchSize = 0;
    // Set by a successful SetBmpInfo; a converter that could not be set up converts nothing.
    bool m_ready = false;
    PixelLayout m_inLayout;
    PixelLayout m_outLayout;
};

class TlibyuvConverter : public CImgConverterBase {
public:
    bool SetBmpInfo(const tagBITMAPINFOHEADER& input, const tagBITMAPINFOHEADER& output, bool flip) override;
    bool Convert(uint8_t* in, uint32_t inLength, int inStride, uint8_t* out, int outStride) override;

    bool IsToI420() const { return m_toI420; }
    bool IsRotated() const { return m_rotate; }

private:
    bool ConvertToI420Planes(uint8_t* in, uint32_t inLength, int inStride, uint8_t* out, int outStride);
    bool ConvertFromI420Planes(uint8_t* in, uint32_t inLength, int inStride, uint8_t* out, int outStride);

    bool m_toI420 = false;
    bool m_YV12 = false;
    // flip XOR (the non-I420 side is RGB): 180 degrees into I420, rows reversed out of it.
    bool m_rotate = false;
};

}  // namespace WImageFilter
