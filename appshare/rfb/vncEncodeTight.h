// The sharer side of Tight (7): rectangles split into solid areas and
// subrectangles, each sent as a fill, a two-colour mask, an indexed image,
// plain pixels or a JPEG image, through four zlib streams that live as long
// as the encoder. Settings are fixed: compression level 9, JPEG quality
// level 6, solid-area search on. Created by the encoder registry for one
// writer; one thread at a time.
#pragma once

#include <zlib.h>

#include <vector>

#include "appshare/rdr/types.h"
#include "appshare/rfb/Encoder.h"
#include "appshare/rfb/PixelFormat.h"

namespace rfb {

class vncEncodeTight : public Encoder {
public:
    static Encoder* create(SMsgWriter* writer);
    ~vncEncodeTight() override;

    // Encodes the whole rectangle (true), or nothing when the writer cannot
    // give a frame-sized image buffer (false). `actual` is not set.
    bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) override;
    // 0 when the count is decided while encoding.
    int NumCodedRects(Rect& r) override;

    // One row of the per-level table.
    struct TightConf {
        int maxRectSize, maxRectWidth, monoMinRectSize, gradientMinRectSize;
        int idxZlibLevel, monoZlibLevel, rawZlibLevel, gradientZlibLevel;
        unsigned long gradientThreshold, gradientThreshold24;
        int idxMaxColorsDivisor, jpegQuality;
        unsigned long jpegThreshold, jpegThreshold24;
    };
    static const TightConf m_conf[10];

private:
    explicit vncEncodeTight(SMsgWriter* writer);

    void writeRect(rdr::U8* frame, const Rect& r);
    void EncodeRectSimple(int x, int y, int w, int h);
    void EncodeSubrect(int x, int y, int w, int h);
    void SendSolidArea(int x, int y, int w, int h, rdr::U32 colour);
    bool CheckSolidTile(int x, int y, int w, int h, rdr::U32* colour, bool needSameColour);
    void FindBestSolidArea(int x, int y, int w, int h, rdr::U32 colour, int* wBest, int* hBest);
    void ExtendSolidArea(int x, int y, int w, int h, rdr::U32 colour, int* cx, int* cy, int* cw, int* ch);

    rdr::U32 pixelAt(const rdr::U8* p) const;
    rdr::U32 valueOf(rdr::U32 stored) const;
    void appendColour(rdr::U32 stored);

    template <class PIXEL>
    void FillPalette(int count);
    void PaletteReset();
    int PaletteInsert(rdr::U32 pixel, int count);
    bool DetectSmoothImage(int w, int h);

    int SendSolidRect();
    int SendMonoRect(int w, int h);
    int SendIndexedRect(int w, int h);
    int SendFullColorRect(int w, int h);
    int SendJpegRect(int w, int h, int quality);
    int CompressData(int streamId, int dataLen, int zlibLevel, int zlibStrategy);
    void SendCompressedData(int len);

    SMsgWriter* writer;
    const int m_compressLevel = 9;
    const int m_qualityLevel = 6;
    const bool m_enableSubdivision = true;

    PixelFormat pf;
    bool m_usePixelFormat24 = false;
    bool m_swap = false;
    int bytesPerPixel = 4;
    int m_frameWidth = 0;  // pixels per frame row
    rdr::U8* m_frame = nullptr;

    std::vector<rdr::U8> m_tightBeforeBuf;  // the subrectangle's pixels, packed
    std::vector<rdr::U8> m_tightAfterBuf;   // its encoded data
    rdr::U8 m_header[1044];
    int m_headerLen = 0;

    struct PaletteEntry {
        rdr::U32 pixel;
        int count;
        int slot;  // its place in the lookup table
    };
    PaletteEntry m_palette[256];
    // Open addressing over stored pixel values: the entry's position, or -1.
    int findSlot(rdr::U32 pixel) const;
    rdr::U32 m_slotKey[1024];
    short m_slotPos[1024];
    int m_paletteNumColors = 0;
    int m_paletteMaxColors = 0;
    rdr::U32 m_monoBackground = 0, m_monoForeground = 0;

    z_stream m_zsStruct[4];
    bool m_zsActive[4] = {};
    int m_zsLevel[4] = {};
};

}  // namespace rfb
