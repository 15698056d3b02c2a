// Tight rectangles (encoding 7): a solid fill, a JPEG image, or rows that
// passed a filter (copy, palette or gradient) and, from 12 bytes on, one of
// four zlib streams that run across rectangles until the control byte
// resets them or the decoder is dropped (at a new server pixel format).
//
// Colours of the "24-bit case" (depth 24, maxima 255) travel as red, green,
// blue bytes and are placed with the format's own shifts; JPEG rows are
// scaled to the format's maxima at every bits-per-pixel value. Data errors
// (a bad control byte or filter, a one-colour or overrun palette, zlib and
// JPEG errors, JPEG images of the wrong size, compressed data that inflate
// beyond the rectangle) throw rdr::Exception; nothing half-decoded is
// drawn after the fault. Viewer thread only.
#pragma once

#include <cstdio>
// jpeglib.h needs FILE declared first.
#include <jpeglib.h>
#include <zlib.h>

#include <csetjmp>
#include <vector>

#include "appshare/rdr/types.h"
#include "appshare/rfb/Decoder.h"
#include "appshare/rfb/PixelFormat.h"

namespace rdr {
class InStream;
}

namespace rfb {

class vncDecodeTight : public Decoder {
public:
    static Decoder* create(CMsgReader* reader);
    ~vncDecodeTight() override;
    void readRect(const Rect& r, CMsgHandler* handler) override;

    // 1 to 3 bytes, 7, 7 and 8 bits, low bits first.
    static int ReadCompactLen(rdr::InStream* is);

    // The two working buffers: the pixel buffer (filtered pixels, JPEG
    // pixels) and the zlib buffer (what inflate writes, JPEG's RGB rows).
    // Each is replaced by one of size + 256 bytes (its contents dropped)
    // when it is not larger than `size`. A request of 2^31 bytes or more
    // throws "Requested buffer size is too big." or "Requested zlib buffer
    // size is too big." and keeps the buffer as it was. The rectangle limits
    // of the reader keep every request of a decode far below that.
    void CheckBufferSize(size_t size);
    void CheckZlibBufferSize(size_t size);
    size_t BufferSize() const { return pixelBuf.size(); }
    size_t ZlibBufferSize() const { return rowBuf.size(); }

private:
    explicit vncDecodeTight(CMsgReader* reader);

    template <class PIXEL>
    void decodeRect(const Rect& r, int controlByte);
    // Returns the bits per pixel of the filtered data.
    template <class PIXEL>
    int initFilter(int filterId);
    template <class PIXEL>
    void filterRows(const rdr::U8* src, int rowSize, int numRows, PIXEL* dst);
    template <class PIXEL>
    PIXEL readTightPixel();
    template <class PIXEL>
    PIXEL pixelFromTriple(const rdr::U8* rgb) const;
    template <class PIXEL>
    void decompressJpegRect(const Rect& r);

    void resetStreams(int controlByte);
    // The inflate state of stream 0-3, started on first use.
    z_stream* stream(int id);
    // Paints rows [firstRow, firstRow + numRows) of filtered data.
    template <class PIXEL>
    void paintRows(const rdr::U8* rows, int rowSize, int firstRow, int numRows);

    // libjpeg calls, each with its own return point for libjpeg's fatal
    // errors; null on success, else the error text.
    const char* jpegBegin(const rdr::U8* data, int length, int w, int h);
    const char* jpegReadRows(rdr::U8* rgb, int numRows);
    void jpegEnd(bool finish);

    CMsgReader* reader;
    CMsgHandler* handler = nullptr;
    PixelFormat pf;
    rdr::InStream* is = nullptr;
    Rect rect;

    z_stream zstreams[4];
    bool zactive[4] = {false, false, false, false};

    enum class Filter { Copy, Palette, Gradient };
    Filter filter = Filter::Copy;
    bool cutZeros = false;
    int paletteSize = 0;
    rdr::U32 palette[256];
    std::vector<rdr::U8> rowBuf;
    std::vector<rdr::U8> pixelBuf;
    std::vector<int> prevRow;

    struct JpegError {
        jpeg_error_mgr pub;
        jmp_buf jump;
        char message[JMSG_LENGTH_MAX];
    };
    jpeg_decompress_struct jpeg;
    JpegError jpegErr;
    jpeg_source_mgr jpegSrc;
    bool jpegOpen = false;
    // Set when libjpeg wanted more than the data hold.
    bool jpegDataEnded = false;
    static void JpegInitSource(j_decompress_ptr cinfo);
    static boolean JpegFillInputBuffer(j_decompress_ptr cinfo);
    static void JpegSkipInputData(j_decompress_ptr cinfo, long numBytes);
    static void JpegTermSource(j_decompress_ptr cinfo);
    static void JpegErrorExit(j_common_ptr cinfo);
    static void JpegOutputMessage(j_common_ptr cinfo);
};

}  // namespace rfb
