/*
 * Decodes video rectangles: a frame is read from the connection's stream, decoded by the video
 * engine and passed to the message handler as an image in the connection's pixel format. One
 * engine decoder is kept from rectangle to rectangle and replaced when the codec, size or format
 * changes. If the engine can write the connection's format, it decodes straight into the reader's
 * image buffer and the rows are flipped there. Otherwise it decodes into a 32-bit scratch picture,
 * which is then converted and flipped in one pass.
 */
#include "appshare/rfb/VideoDecoder.h"

#include <algorithm>
#include <cstring>

#include "AVCore/WImageFilter/BitmapInfo.h"
#include "AVCore/WImageFilter/TImageFilter.h"
#include "AVCore/WImageFilter/VideoCodecDefs.h"
#include "AVCore/WVideo/VideoCode/VideoCoder.h"
#include "appshare/rdr/Exception.h"
#include "appshare/rdr/InStream.h"
#include "appshare/rfb/CMsgHandler.h"
#include "appshare/rfb/CMsgReader.h"
#include "appshare/rfb/LogWriter.h"

namespace rfb {

static LogWriter vlog("VideoDecoder");

namespace {

// Kinds of TImage_GetBitmapInfoHeader.
constexpr int kBitmapRGB5 = 5;
constexpr int kBitmapRGB32 = 8;

bool isFormat(const PixelFormat& pf, int bpp, bool bigEndian, int rm, int gm, int bm, int rs, int gs,
              int bs) {
    return pf.trueColour && pf.bpp == bpp && pf.bigEndian == bigEndian && pf.redMax == rm &&
           pf.greenMax == gm && pf.blueMax == bm && pf.redShift == rs && pf.greenShift == gs &&
           pf.blueShift == bs;
}

}  // namespace

// The two 32-bit forms name the same bytes: blue at shift 24 of a big-endian pixel and at shift 0
// of a little-endian one is the first byte in memory either way.
bool VideoDecoder::engineWritesFormat(const PixelFormat& pf) {
    // 32 bits: bytes blue, green, red, unused; 16 bits: 5-6-5 or 5-5-5,
    // little-endian.
    return isFormat(pf, 32, false, 255, 255, 255, 16, 8, 0) ||
           isFormat(pf, 32, true, 255, 255, 255, 8, 16, 24) ||
           isFormat(pf, 16, false, 31, 63, 31, 11, 5, 0) || isFormat(pf, 16, false, 31, 31, 31, 10, 5, 0);
}

Decoder* VideoDecoder::create(CMsgReader* reader) {
    return new VideoDecoder(reader);
}

VideoDecoder::VideoDecoder(CMsgReader* reader_) : reader(reader_) {}

VideoDecoder::~VideoDecoder() {
    stop();
}

void VideoDecoder::stop() {
    VIDEO_Decode_StopDecompress(m_decoder);
}

bool VideoDecoder::openDecoder(int codec, int w, int ht, const PixelFormat& pf) {
    // A matching decoder is kept, along with any state the engine carries between frames.
    if (m_decoder && codec == m_codec && w == m_width && ht == m_height && pf.equal(m_pf)) return true;
    stop();
    bool direct = engineWritesFormat(pf);
    // Plain 32-bit RGB, or at 16 bits "RGB5" (5-5-5) or plain RGB (5-6-5).
    tagBITMAPINFOHEADER out;
    const bool sixteen = direct && pf.bpp == 16;
    TImage_GetBitmapInfoHeader(sixteen ? kBitmapRGB5 : kBitmapRGB32, w, ht, out);
    // Only two 16-bit formats count as direct, so greenMax alone tells them apart: 31 for 5-5-5,
    // 63 for 5-6-5.
    if (sixteen && pf.greenMax != 31) out.biCompression = QV_BI_RGB;
    m_decoder = VIDEO_Decode_StartDecompress(codec, out);
    // On failure the handle is null, so the next rectangle tries to open a decoder again.
    if (!m_decoder) {
        vlog.error("VIDEO_Decode_StartDecompress failed");
        return false;
    }
    // Recorded only after success, for the comparison at the top on the next call.
    m_codec = codec;
    m_width = w;
    m_height = ht;
    m_pf = pf;
    m_direct = direct;
    vlog.info("VIDEO_Decode_StartDecompress success,code = %d,width = %d,height = %d,bpp = %d", codec, w, ht,
              pf.bpp);
    return true;
}

namespace {

// RGB pictures come from the engine bottom row first; the rectangle's top
// row is drawn first.
void flipRows(rdr::U8* image, size_t rowBytes, int ht) {
    std::vector<rdr::U8> row(rowBytes);
    // The middle row of an odd height stays put: with 5 rows, 0 and 4 trade places, then 1 and 3.
    for (int top = 0, bottom = ht - 1; top < bottom; top++, bottom--) {
        memcpy(row.data(), image + top * rowBytes, rowBytes);
        memcpy(image + top * rowBytes, image + bottom * rowBytes, rowBytes);
        memcpy(image + bottom * rowBytes, row.data(), rowBytes);
    }
}

// A bottom-up 32-bit picture into the connection's format, top row first.
void convertPicture(const rdr::U8* picture, rdr::U8* image, int w, int ht, const PixelFormat& pf) {
    // This is 2 or 4, because readRect turns away other depths.
    const int bytesPerPixel = pf.bpp / 8;
    const size_t rowBytes = static_cast<size_t>(w) * bytesPerPixel;
    const bool swap = pf.bigEndian != (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
    for (int y = 0; y < ht; y++) {
        // Reading from the last row upwards does the flip: with 3 rows, output row 0 comes from
        // picture row 2.
        const rdr::U8* src = picture + static_cast<size_t>(ht - 1 - y) * w * 4;
        rdr::U8* dst = image + y * rowBytes;
        for (int x = 0; x < w; x++, src += 4) {
            // The picture's bytes are blue, green, red, unused, so red is at offset 2.
            rdr::U32 p = pf.pixelFromRGB888(src[2], src[1], src[0]);
            if (bytesPerPixel == 4) {
                if (swap) p = __builtin_bswap32(p);
                memcpy(dst + x * 4, &p, 4);
            } else {
                rdr::U16 p16 = static_cast<rdr::U16>(p);
                if (swap) p16 = static_cast<rdr::U16>((p16 >> 8) | (p16 << 8));
                memcpy(dst + x * 2, &p16, 2);
            }
        }
    }
}

}  // namespace

void VideoDecoder::readRect(const Rect& r, CMsgHandler* h) {
    handler = h;
    const PixelFormat& pf = h->cp.pf();
    if (pf.bpp != 16 && pf.bpp != 32) return;
    rdr::InStream* is = reader->getInStream();
    rdr::U32 frameLength = is->readU32();
    // The length counts the codec byte, so 2 is the least that carries any data. The signed
    // comparison also rejects lengths from 0x80000000 up, which keeps the later cast to int in
    // range.
    if (static_cast<rdr::S32>(frameLength) < 2) return;
    // The frame is decoded where it lies: all of it must be there first.
    if (frameLength > static_cast<rdr::U32>(is->avail()))
        throw rdr::Exception("Video frame longer than its rectangle");
    // The codec is the upper half of the byte: 0x50 gives 5.
    int codec = is->readU8() >> 4;
    int w = r.width(), ht = r.height();
    if (w <= 0 || ht <= 0) return;
    if (!openDecoder(codec, w, ht, pf)) return;

    const int bytesPerPixel = pf.bpp / 8;
    rdr::U8* image = reader->getImageBuf(w * ht, w * ht);
    const size_t rowBytes = static_cast<size_t>(w) * bytesPerPixel;
    rdr::U8* picture = image;
    size_t pictureBytes = rowBytes * ht;
    if (!m_direct) {
        pictureBytes = static_cast<size_t>(w) * ht * 4;
        // The scratch picture only grows, so smaller rectangles reuse it without allocating.
        if (m_picture.size() < pictureBytes) m_picture.resize(pictureBytes);
        picture = m_picture.data();
    }

    Video_Code_Frame frame{};
    // The engine reads the stream's own buffer, without a copy, so the stream must not move on
    // until decoding is done.
    frame.inData = const_cast<rdr::U8*>(is->getptr());
    frame.inLen = frameLength - 1;
    frame.outData = picture;
    frame.outLen = static_cast<uint32_t>(pictureBytes);
    if (!VIDEO_Decode_Decompress(m_decoder, frame)) {
        vlog.error("VIDEO_Decode_Decompress failed");
        return;
    }
    // The codec byte was consumed by readU8, leaving frameLength - 1 bytes to pass over.
    is->skip(static_cast<int>(frameLength - 1));
    if (m_direct)
        flipRows(image, rowBytes, ht);
    else
        convertPicture(picture, image, w, ht, pf);
    // By now the image is top row first and in the connection's format on both paths.
    handler->imageRect(r, image);
}

}  // namespace rfb
