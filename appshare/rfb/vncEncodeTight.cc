/*
 * Encodes a rectangle of the screen as Tight rectangles. The pixels are fetched into a frame-sized
 * buffer, large one-colour areas are split off and sent as fills, and the rest is cut into pieces
 * within the size limits of the level. Each piece is copied into m_tightBeforeBuf, its colours are
 * counted, and the count selects a fill, a two-colour bitmap, palette indices, JPEG or plain
 * pixels. The Send methods build control bytes, palette and length in m_header and leave the data
 * in m_tightAfterBuf; EncodeSubrect then writes both. The zlib streams keep their state between
 * rectangles, so pieces must reach the output in the order they were compressed.
 */
#include "appshare/rfb/vncEncodeTight.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/OutStream.h"
#include "appshare/rfb/ColourMap.h"
#include "appshare/rfb/ConnParams.h"
#include "appshare/rfb/SMsgWriter.h"
#include "appshare/rfb/encodings.h"

namespace rfb {

// One row for each level from 0 to 9, looked up in two ways: m_compressLevel picks the row for
// size limits, palette limits and zlib levels, m_qualityLevel the row for JPEG quality and the
// smoothness thresholds. The two levels may therefore point at different rows for the same
// rectangle.
const vncEncodeTight::TightConf vncEncodeTight::m_conf[10] = {
    {512, 32, 6, 65536, 0, 0, 0, 0, 0, 0, 4, 5, 10000, 23000},
    {2048, 128, 6, 65536, 1, 1, 1, 0, 0, 0, 8, 10, 8000, 18000},
    {6144, 256, 8, 65536, 3, 3, 2, 0, 0, 0, 24, 15, 6500, 15000},
    {10240, 1024, 12, 65536, 5, 5, 3, 0, 0, 0, 32, 25, 5000, 12000},
    {16384, 2048, 12, 65536, 6, 6, 4, 0, 0, 0, 32, 37, 4000, 10000},
    {32768, 2048, 12, 4096, 7, 7, 5, 4, 150, 380, 32, 50, 3000, 8000},
    {65536, 2048, 16, 4096, 7, 7, 6, 4, 170, 420, 48, 60, 2000, 5000},
    {65536, 2048, 16, 4096, 8, 8, 7, 5, 180, 450, 64, 70, 1000, 2500},
    {65536, 2048, 32, 8192, 9, 9, 8, 6, 190, 475, 64, 75, 500, 1200},
    {65536, 2048, 32, 8192, 9, 9, 9, 6, 200, 500, 96, 80, 200, 500},
};

namespace {

// In bytes: shorter data go out raw and without a length, and the reader applies the same limit,
// so the two must agree.
constexpr int kMinToCompress = 12;
// In pixels. Smaller rectangles are neither searched for solid areas nor considered for JPEG.
constexpr int kMinSplitRectSize = 4096;
// In pixels. A smaller solid area is not worth splitting for, unless it fills all that is left of
// the rectangle.
constexpr int kMinSolidSubrectSize = 2048;
constexpr int kMaxSplitTileSize = 16;

// The stream number goes into bits 4 and 5 of the control byte. Each kind of data keeps to its own
// stream, so bitmaps, indices and colours do not share a zlib history.
constexpr int kStreamPlain = 0, kStreamMono = 1, kStreamIndexed = 2;
constexpr rdr::U8 kFill = 0x80, kJpeg = 0x90, kExplicitFilter = 0x40;
constexpr rdr::U8 kFilterPalette = 1;

// Reverses the low 2 or 4 bytes: with bytes = 2, 0x1234 becomes 0x3412, the cast dropping what the
// left shift pushed above bit 15. One-byte values come back unchanged.
rdr::U32 bswap(rdr::U32 v, int bytes) {
    if (bytes == 2) return static_cast<rdr::U16>((v >> 8) | (v << 8));
    if (bytes == 4) return __builtin_bswap32(v);
    return v;
}

// libjpeg's fatal errors come back here; each compressor has its own.
struct JpegErr {
    // Must stay the first member: JpegErrorExit casts libjpeg's pointer to this part back to the
    // whole struct.
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// libjpeg requires that error_exit does not return, hence the jump to the setjmp in compressJpeg.
void JpegErrorExit(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<JpegErr*>(cinfo->err)->jump, 1);
}

// Keeps libjpeg from printing its messages to stderr.
void JpegOutputMessage(j_common_ptr) {}

// The destination over the output buffer; running out of room is an error
// that sends the subrectangle as plain pixels instead.
struct JpegDest {
    // First member for the same reason as in JpegErr: the callbacks cast cinfo->dest to JpegDest.
    jpeg_destination_mgr pub;
    rdr::U8* buffer;
    size_t capacity;
    size_t dataLen;
    bool error;
};

void JpegInitDestination(j_compress_ptr cinfo) {
    JpegDest* d = reinterpret_cast<JpegDest*>(cinfo->dest);
    d->error = false;
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = d->capacity;
}

// Called when the buffer is full. Rewinding to the start gives libjpeg valid room to go on, so it
// never writes past the end; the bytes are spoilt by then, which the error flag records.
boolean JpegEmptyOutputBuffer(j_compress_ptr cinfo) {
    JpegDest* d = reinterpret_cast<JpegDest*>(cinfo->dest);
    d->error = true;
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = d->capacity;
    return TRUE;
}

// Reached through jpeg_finish_compress, so dataLen stays 0 until the image is complete.
void JpegTermDestination(j_compress_ptr cinfo) {
    JpegDest* d = reinterpret_cast<JpegDest*>(cinfo->dest);
    d->dataLen = d->capacity - d->pub.free_in_buffer;
}

// The whole compression holds no C++ objects, so a fatal error may jump
// back over it. Answers the bytes produced, or -1.
int compressJpeg(rdr::U8* rgbRows, int w, int h, int quality, rdr::U8* out, size_t capacity) {
    jpeg_compress_struct cinfo;
    JpegErr err;
    JpegDest dest;
    // Zeroed before setjmp, so that jpeg_destroy_compress in the error branch is valid even if
    // jpeg_create_compress itself fails.
    std::memset(&cinfo, 0, sizeof(cinfo));
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegErrorExit;
    err.pub.output_message = JpegOutputMessage;
    dest.buffer = out;
    dest.capacity = capacity;
    dest.dataLen = 0;
    dest.error = false;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return -1;
    }
    jpeg_create_compress(&cinfo);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space set beforehand, and resets the quality, so jpeg_set_quality has to
    // follow it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    dest.pub.init_destination = JpegInitDestination;
    dest.pub.empty_output_buffer = JpegEmptyOutputBuffer;
    dest.pub.term_destination = JpegTermDestination;
    cinfo.dest = &dest.pub;
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < h && !dest.error; y++) {
        JSAMPROW row = rgbRows + static_cast<size_t>(y) * w * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    if (!dest.error) jpeg_finish_compress(&cinfo);
    // Read after jpeg_finish_compress, because flushing the last bytes can also run out of room.
    const bool failed = dest.error;
    const int len = static_cast<int>(dest.dataLen);
    jpeg_destroy_compress(&cinfo);
    return failed ? -1 : len;
}

}  // namespace

Encoder* vncEncodeTight::create(SMsgWriter* writer) {
    return new vncEncodeTight(writer);
}

vncEncodeTight::vncEncodeTight(SMsgWriter* writer_) : writer(writer_) {
    std::memset(m_zsStruct, 0, sizeof(m_zsStruct));
}

vncEncodeTight::~vncEncodeTight() {
    for (int i = 0; i < 4; i++) {
        if (m_zsActive[i]) deflateEnd(&m_zsStruct[i]);
    }
}

// With subdivision on, a rectangle of 4096 pixels or more gives 0: the number depends on the solid
// areas found in the pixels. Otherwise it is columns times rows of the grid that EncodeRectSimple
// cuts, and both must use the same arithmetic. With limits of 2048 wide and 65536 pixels, 5000 x
// 100 gives rows of 65536 / 2048 = 32 lines, so 3 columns times 4 rows, 12 rectangles.
int vncEncodeTight::NumCodedRects(Rect& r) {
    const TightConf& c = m_conf[m_compressLevel];
    const int w = r.width(), h = r.height();
    if (m_enableSubdivision && w * h >= kMinSplitRectSize) return 0;
    if (w <= c.maxRectWidth && w * h <= c.maxRectSize) return 1;
    const int subw = std::min(w, c.maxRectWidth);
    const int rows = c.maxRectSize / subw;
    return ((w - 1) / c.maxRectWidth + 1) * ((h - 1) / rows + 1);
}

// Returns the pixel as the bytes lie in memory, read in host order; memcpy avoids any alignment
// demand on p. Such values are good for comparing and for palette keys, but need valueOf before
// channels are shifted out.
rdr::U32 vncEncodeTight::pixelAt(const rdr::U8* p) const {
    switch (bytesPerPixel) {
        case 1:
            return *p;
        case 2: {
            rdr::U16 v;
            std::memcpy(&v, p, 2);
            return v;
        }
        default: {
            rdr::U32 v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

// Turns a stored pixel into the number that the shifts of the pixel format apply to.
rdr::U32 vncEncodeTight::valueOf(rdr::U32 stored) const {
    return m_swap ? bswap(stored, bytesPerPixel) : stored;
}

// A colour of the header: three bytes red, green, blue in the 24-bit case,
// else the pixel as stored.
void vncEncodeTight::appendColour(rdr::U32 stored) {
    if (m_usePixelFormat24) {
        const rdr::U32 v = valueOf(stored);
        m_header[m_headerLen++] = static_cast<rdr::U8>(v >> pf.redShift);
        m_header[m_headerLen++] = static_cast<rdr::U8>(v >> pf.greenShift);
        m_header[m_headerLen++] = static_cast<rdr::U8>(v >> pf.blueShift);
    } else {
        std::memcpy(m_header + m_headerLen, &stored, bytesPerPixel);
        m_headerLen += bytesPerPixel;
    }
}

// Prepares the state that the other methods rely on (pf, bytesPerPixel, m_swap, buffer sizes,
// m_frameWidth), then fetches and encodes. It is worked out anew on each call, so a changed format
// or level takes effect with the next rectangle. An empty rectangle succeeds without output; a
// frame buffer that cannot be had gives false.
bool vncEncodeTight::writeRect(const Rect& r, ImageGetter* ig, Rect*) {
    ConnParams* cp = writer->getConnParams();
    pf = cp->pf();
    bytesPerPixel = pf.bpp / 8;
    if (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 4) return true;
    // Single bytes have no order, so they are never swapped.
    m_swap = bytesPerPixel > 1 && pf.bigEndian != (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
    m_usePixelFormat24 = pf.bpp == 32 && pf.depth == 24 && pf.trueColour && pf.redMax == 255 &&
                         pf.greenMax == 255 && pf.blueMax == 255;
    const TightConf& c = m_conf[m_compressLevel];
    // No piece exceeds maxRectSize pixels, so this bounds the packed copy. The second buffer gets
    // 1% and 16 bytes more, the same margin CompressData asks for, since zlib can enlarge data
    // that do not compress.
    const size_t most = static_cast<size_t>(c.maxRectSize) * bytesPerPixel;
    if (m_tightBeforeBuf.size() < most) m_tightBeforeBuf.resize(most);
    if (m_tightAfterBuf.size() < most + most / 100 + 16) m_tightAfterBuf.resize(most + most / 100 + 16);
    m_frameWidth = cp->width;
    const long long framePixels = static_cast<long long>(cp->width) * cp->height;
    // The division by 4 keeps the frame's size in bytes within an int even at 4 bytes a pixel.
    if (framePixels <= 0 || framePixels > 0x7fffffffLL / 4) return false;
    int have = 0;
    rdr::U8* frame;
    try {
        frame = writer->getImageBuf(static_cast<int>(framePixels), 0, &have);
    } catch (rdr::Exception&) {
        return false;
    }
    if (have < framePixels) return false;
    if (r.is_empty()) return true;
    // The image goes to its own place in the frame, with the frame width as the row stride, so
    // that every later step can address pixels by screen coordinates.
    ig->getImage(frame + (static_cast<size_t>(r.tl.y) * m_frameWidth + r.tl.x) * bytesPerPixel, r,
                 m_frameWidth);
    writeRect(frame, r);
    return true;
}

// Scans 16 x 16 tiles for a one-colour area worth a fill. Once one is found, the rest is split
// into up to four rectangles around it (above, left, right, below), each encoded by a recursive
// call. The fill is never empty, so the parts always shrink and the recursion ends.
void vncEncodeTight::writeRect(rdr::U8* frame, const Rect& r) {
    m_frame = frame;
    int x = r.tl.x, y = r.tl.y, w = r.width(), h = r.height();
    const TightConf& c = m_conf[m_compressLevel];
    if (!m_enableSubdivision || w * h < kMinSplitRectSize) {
        EncodeRectSimple(x, y, w, h);
        return;
    }
    const int nMaxRows = c.maxRectSize / std::min(w, c.maxRectWidth);
    for (int dy = y; dy < y + h; dy += kMaxSplitTileSize) {
        // The rows above have been scanned without a find and already make a piece of full height.
        // They are sent now, and y and h move on, so a later find cannot reach back into rows
        // already sent.
        if (dy - y >= nMaxRows) {
            EncodeRectSimple(x, y, w, nMaxRows);
            y += nMaxRows;
            h -= nMaxRows;
        }
        const int dh = std::min(kMaxSplitTileSize, y + h - dy);
        for (int dx = x; dx < x + w; dx += kMaxSplitTileSize) {
            const int dw = std::min(kMaxSplitTileSize, x + w - dx);
            rdr::U32 colour;
            // Passing false accepts a tile of any single colour and returns that colour, which the
            // following searches must match.
            if (!CheckSolidTile(dx, dy, dw, dh, &colour, false)) continue;
            int wBest, hBest;
            FindBestSolidArea(dx, dy, w - (dx - x), h - (dy - y), colour, &wBest, &hBest);
            if (wBest * hBest != w * h && wBest * hBest < kMinSolidSubrectSize) continue;
            int xBest = dx, yBest = dy;
            ExtendSolidArea(x, y, w, h, colour, &xBest, &yBest, &wBest, &hBest);
            // Above and below take the full width, left and right only the height of the solid
            // area, so the parts cover the rectangle without overlap.
            if (yBest != y) writeRect(frame, Rect(x, y, x + w, yBest));
            if (xBest != x) writeRect(frame, Rect(x, yBest, xBest, yBest + hBest));
            SendSolidArea(xBest, yBest, wBest, hBest, colour);
            if (xBest + wBest != x + w) writeRect(frame, Rect(xBest + wBest, yBest, x + w, yBest + hBest));
            if (yBest + hBest != y + h) writeRect(frame, Rect(x, yBest + hBest, x + w, y + h));
            return;
        }
    }
    EncodeRectSimple(x, y, w, h);
}

// True if all pixels of the tile are equal; with needSameColour they must also equal *colour. On
// failure *colour is left as it was. The tile must lie inside the frame and hold at least one
// pixel.
bool vncEncodeTight::CheckSolidTile(int x, int y, int w, int h, rdr::U32* colour, bool needSameColour) {
    const rdr::U8* row = m_frame + (static_cast<size_t>(y) * m_frameWidth + x) * bytesPerPixel;
    const rdr::U32 first = pixelAt(row);
    if (needSameColour && first != *colour) return false;
    for (int dy = 0; dy < h; dy++, row += static_cast<size_t>(m_frameWidth) * bytesPerPixel) {
        for (int dx = 0; dx < w; dx++) {
            if (pixelAt(row + dx * bytesPerPixel) != first) return false;
        }
    }
    *colour = first;
    return true;
}

// Goes down in bands of up to 16 rows. A band can be no wider than the one above it, so every
// candidate is a solid rectangle from the top-left corner, and the largest is kept. If the colour
// is 64 wide for 16 rows, then 32 wide for 32 more, the areas are 1024, 1024 and 1536, and 32 x 48
// wins.
void vncEncodeTight::FindBestSolidArea(int x, int y, int w, int h, rdr::U32 colour, int* wBest, int* hBest) {
    int wPrev = w;
    *wBest = *hBest = 0;
    for (int dy = y; dy < y + h; dy += kMaxSplitTileSize) {
        const int dh = std::min(kMaxSplitTileSize, y + h - dy);
        int dw = std::min(kMaxSplitTileSize, wPrev);
        rdr::U32 c = colour;
        // A band whose first tile fails ends the search, as nothing below it could join the area.
        if (!CheckSolidTile(x, dy, dw, dh, &c, true)) break;
        int dx = x + dw;
        while (dx < x + wPrev) {
            dw = std::min(kMaxSplitTileSize, x + wPrev - dx);
            if (!CheckSolidTile(dx, dy, dw, dh, &c, true)) break;
            dx += dw;
        }
        wPrev = dx - x;
        if (wPrev * (dy + dh - y) > *wBest * *hBest) {
            *wBest = wPrev;
            *hBest = dy + dh - y;
        }
    }
}

// Tiles find the area only to the nearest 16 pixels; this grows it line by line up to the true
// edge of the colour, within the given bounds. Each new line is tested over the full current width
// or height, so the area stays solid.
void vncEncodeTight::ExtendSolidArea(int x, int y, int w, int h, rdr::U32 colour, int* cx, int* cy, int* cw,
                                     int* ch) {
    rdr::U32 c = colour;
    int top = *cy - 1;
    while (top >= y && CheckSolidTile(*cx, top, *cw, 1, &c, true)) top--;
    *ch += *cy - (top + 1);
    *cy = top + 1;
    int bottom = *cy + *ch;
    while (bottom < y + h && CheckSolidTile(*cx, bottom, *cw, 1, &c, true)) bottom++;
    *ch = bottom - *cy;
    // Columns come after rows and are tested over the height just gained; testing them at the old
    // height could take in pixels of another colour.
    int left = *cx - 1;
    while (left >= x && CheckSolidTile(left, *cy, 1, *ch, &c, true)) left--;
    *cw += *cx - (left + 1);
    *cx = left + 1;
    int right = *cx + *cw;
    while (right < x + w && CheckSolidTile(right, *cy, 1, *ch, &c, true)) right++;
    *cw = right - *cx;
}

// A fill is complete with its header: no length and no data follow, and no zlib stream is touched.
void vncEncodeTight::SendSolidArea(int x, int y, int w, int h, rdr::U32 colour) {
    writer->beginRect(Rect(x, y, x + w, y + h), encodingTight);
    m_headerLen = 0;
    m_header[m_headerLen++] = kFill;
    appendColour(colour);
    writer->getOutStream()->writeBytes(m_header, m_headerLen);
    writer->endRect();
}

// Cuts the area into a grid, row by row from the top left, with narrower pieces at the right edge
// and lower ones at the bottom. Height is derived from the width actually used, so narrow
// rectangles get taller pieces.
void vncEncodeTight::EncodeRectSimple(int x, int y, int w, int h) {
    const TightConf& c = m_conf[m_compressLevel];
    if (w > c.maxRectWidth || w * h > c.maxRectSize) {
        const int subw = std::min(w, c.maxRectWidth);
        const int subh = c.maxRectSize / subw;
        for (int dy = 0; dy < h; dy += subh) {
            for (int dx = 0; dx < w; dx += c.maxRectWidth) {
                EncodeSubrect(x + dx, y + dy, std::min(c.maxRectWidth, w - dx), std::min(subh, h - dy));
            }
        }
    } else {
        EncodeSubrect(x, y, w, h);
    }
}

// Encodes one piece and writes it as one rectangle. The piece must be within maxRectSize, or the
// packed copy would not fit. The Send methods may overwrite that copy, so anything that examines
// the pixels has to run before them.
void vncEncodeTight::EncodeSubrect(int x, int y, int w, int h) {
    const TightConf& c = m_conf[m_compressLevel];
    writer->beginRect(Rect(x, y, x + w, y + h), encodingTight);
    m_headerLen = 0;
    // The pixels, rows packed tightly.
    const size_t rowBytes = static_cast<size_t>(w) * bytesPerPixel;
    for (int dy = 0; dy < h; dy++) {
        std::memcpy(m_tightBeforeBuf.data() + dy * rowBytes,
                    m_frame + (static_cast<size_t>(y + dy) * m_frameWidth + x) * bytesPerPixel, rowBytes);
    }
    // Bigger pieces may have more palette colours: 64 x 64 pixels with a divisor of 32 allow 128.
    // A piece too small for two by this rule still gets two if it reaches monoMinRectSize, which
    // makes the bitmap form possible.
    m_paletteMaxColors = w * h / c.idxMaxColorsDivisor;
    if (m_paletteMaxColors < 2 && w * h >= c.monoMinRectSize) m_paletteMaxColors = 2;
    switch (bytesPerPixel) {
        case 1:
            FillPalette<rdr::U8>(w * h);
            break;
        case 2:
            FillPalette<rdr::U16>(w * h);
            break;
        default:
            FillPalette<rdr::U32>(w * h);
            break;
    }
    int len;
    // 0 stands for too many colours for a palette, not for an empty piece.
    switch (m_paletteNumColors) {
        case 0:
            if (DetectSmoothImage(w, h)) {
                len = SendJpegRect(w, h, m_conf[m_qualityLevel].jpegQuality);
            } else {
                len = SendFullColorRect(w, h);
            }
            break;
        case 1:
            len = SendSolidRect();
            break;
        case 2:
            len = SendMonoRect(w, h);
            break;
        default:
            len = SendIndexedRect(w, h);
            break;
    }
    if (len < 0) {
        // A rectangle never goes out without its data: plain pixels, or the
        // stream is given up.
        m_headerLen = 0;
        len = SendFullColorRect(w, h);
        if (len < 0) throw rdr::Exception("Tight: compression failed");
    }
    rdr::OutStream* os = writer->getOutStream();
    os->writeBytes(m_header, m_headerLen);
    os->writeBytes(m_tightAfterBuf.data(), len);
    writer->endRect();
}

// Finds the slot that holds the pixel or, if it is new, the free slot where it belongs. Collisions
// step to the next slot, wrapping at 1024. At most 256 slots are ever taken, so the search always
// meets a match or a free one.
int vncEncodeTight::findSlot(rdr::U32 pixel) const {
    int h = static_cast<int>(((pixel >> 8) + (pixel >> 16) + pixel) & 1023);
    while (m_slotPos[h] >= 0 && m_slotKey[h] != pixel) h = (h + 1) & 1023;
    return h;
}

void vncEncodeTight::PaletteReset() {
    m_paletteNumColors = 0;
    // Bytes of 0xff make every position -1, which marks a free slot. The keys can stay, since they
    // are read only for taken slots.
    std::memset(m_slotPos, 0xff, sizeof(m_slotPos));
}

// The number of colours after the insertion; 0 once there are too many.
int vncEncodeTight::PaletteInsert(rdr::U32 pixel, int count) {
    const int slot = findSlot(pixel);
    int pos = m_slotPos[slot];
    if (pos >= 0) {
        const int total = m_palette[pos].count + count;
        // The palette is kept sorted by falling count. Entries that are overtaken move down by
        // one, and the position in their hash slot has to move with them, or findSlot would lead
        // to the wrong colour.
        while (pos > 0 && m_palette[pos - 1].count < total) {
            m_palette[pos] = m_palette[pos - 1];
            m_slotPos[m_palette[pos].slot] = static_cast<short>(pos);
            pos--;
        }
        m_palette[pos] = PaletteEntry{pixel, total, slot};
        m_slotPos[slot] = static_cast<short>(pos);
        return m_paletteNumColors;
    }
    // Index bytes allow 256 colours at most, and the limit for this piece may be lower. The count
    // of 0 is also what EncodeSubrect sees; the table is left filled until the next PaletteReset.
    if (m_paletteNumColors == 256 || m_paletteNumColors >= m_paletteMaxColors) {
        m_paletteNumColors = 0;
        return 0;
    }
    pos = m_paletteNumColors;
    while (pos > 0 && m_palette[pos - 1].count < count) {
        m_palette[pos] = m_palette[pos - 1];
        m_slotPos[m_palette[pos].slot] = static_cast<short>(pos);
        pos--;
    }
    m_palette[pos] = PaletteEntry{pixel, count, slot};
    m_slotKey[slot] = pixel;
    m_slotPos[slot] = static_cast<short>(pos);
    return ++m_paletteNumColors;
}

template <class PIXEL>
void vncEncodeTight::FillPalette(int count) {
    const PIXEL* data = reinterpret_cast<const PIXEL*>(m_tightBeforeBuf.data());
    const PIXEL c0 = data[0];
    int i = 1;
    while (i < count && data[i] == c0) i++;
    if (i >= count) {
        m_paletteNumColors = 1;
        return;
    }
    if (m_paletteMaxColors < 2) {
        m_paletteNumColors = 0;
        return;
    }
    // The first run has i pixels of c0. The loop below starts on the first pixel of c1 and so
    // counts it in n1.
    int n0 = i;
    const PIXEL c1 = data[i];
    int n1 = 0;
    for (; i < count; i++) {
        if (data[i] == c0) {
            n0++;
        } else if (data[i] == c1) {
            n1++;
        } else {
            break;
        }
    }
    if (i >= count) {
        // The more frequent colour becomes the background, whose bits are 0; on a tie it is c1.
        if (n0 > n1) {
            m_monoBackground = c0;
            m_monoForeground = c1;
        } else {
            m_monoBackground = c1;
            m_monoForeground = c0;
        }
        m_paletteNumColors = 2;
        return;
    }
    // For one-byte pixels an index would be as large as the pixel itself, so a palette gains
    // nothing.
    if (sizeof(PIXEL) == 1) {
        m_paletteNumColors = 0;
        return;
    }
    PaletteReset();
    // These two always fit, as the limit is at least 2 here. From then on whole runs are inserted
    // instead of single pixels, which saves lookups.
    PaletteInsert(c0, n0);
    PaletteInsert(c1, n1);
    PIXEL ci = data[i];
    int ni = 1;
    for (i++; i < count; i++) {
        if (data[i] == ci) {
            ni++;
        } else {
            if (!PaletteInsert(ci, ni)) return;
            ci = data[i];
            ni = 1;
        }
    }
    // The last run is still pending when the loop ends. The result is not needed, because
    // PaletteInsert sets m_paletteNumColors itself, also to 0 on overflow.
    PaletteInsert(ci, ni);
}

// Judges from a sample whether the piece looks like a photograph. It collects the differences
// between horizontal neighbours in a histogram: text and drawings give mostly zeros with a few
// large jumps, photographs many small steps that thin out evenly.
bool vncEncodeTight::DetectSmoothImage(int w, int h) {
    if (bytesPerPixel == 1 || !pf.trueColour || w < 8 || h < 8) return false;
    // The JPEG quality level is always set here.
    if (w * h < kMinSplitRectSize) return false;
    const TightConf& q = m_conf[m_qualityLevel];
    const rdr::U8* buf = m_tightBeforeBuf.data();
    unsigned long stats[256] = {};
    unsigned long pixelCount = 0;
    int max[3] = {pf.redMax, pf.greenMax, pf.blueMax};
    int shift[3] = {pf.redShift, pf.greenShift, pf.blueShift};
    auto components = [&](int x, int y, int out[3]) {
        const rdr::U32 v = valueOf(pixelAt(buf + (static_cast<size_t>(y) * w + x) * bytesPerPixel));
        for (int c = 0; c < 3; c++) out[c] = static_cast<int>((v >> shift[c]) & max[c]);
    };
    int x = 0, y = 0;
    while (y < h && x < w) {
        // Samples run along diagonals: at each step down, 8 pixels in a row give 7 differences,
        // and the diagonal restarts in the next square. A piece of 128 x 64 yields 64 runs from x
        // = 0 and 57 from x = 64, so pixelCount is 7 * 121 = 847.
        for (int d = 0; d < h - y && d < w - x - 7; d++) {
            int prev[3], cur[3];
            components(x + d, y + d, prev);
            for (int dx = 1; dx < 8; dx++) {
                components(x + d + dx, y + d, cur);
                if (m_usePixelFormat24) {
                    for (int c = 0; c < 3; c++) stats[std::abs(cur[c] - prev[c])]++;
                } else {
                    int diff =
                        std::abs(cur[0] - prev[0]) + std::abs(cur[1] - prev[1]) + std::abs(cur[2] - prev[2]);
                    // Here the three channels are added into one entry, and the sum can pass 255
                    // with wide channels, so it is capped to the table.
                    stats[std::min(diff, 255)]++;
                }
                std::memcpy(prev, cur, sizeof(prev));
            }
            pixelCount += 7;
        }
        if (w > h) {
            x += h;
            y = 0;
        } else {
            x = 0;
            y += w;
        }
    }
    if (pixelCount == 0) return false;
    if (m_usePixelFormat24) {
        // Each sample made three entries, so 33 instead of 100 gives a percentage. With 1000
        // samples and 2900 zeros it is 95, and the piece is refused as too flat.
        if (stats[0] * 33 / pixelCount >= 95) return false;
    } else {
        if ((stats[0] + stats[1]) * 100 / pixelCount >= 90) return false;
    }
    // Every difference from 1 to 7 must occur, and none more than twice as often as the one
    // before; gaps or peaks point to drawn content.
    for (int c = 1; c < 8; c++) {
        if (stats[c] == 0 || stats[c] > stats[c - 1] * 2) return false;
    }
    unsigned long avgError = 0;
    for (int c = 1; c < 256; c++) avgError += stats[c] * c * c;
    // Zeros are left out, so the average of the squares covers only places where the colour
    // changes. A high value means hard edges, which JPEG would blur.
    const unsigned long denom = m_usePixelFormat24 ? pixelCount * 3 - stats[0] : pixelCount - stats[0];
    if (denom == 0) return false;
    avgError /= denom;
    return avgError < (m_usePixelFormat24 ? q.jpegThreshold24 : q.jpegThreshold);
}

int vncEncodeTight::SendSolidRect() {
    m_header[m_headerLen++] = kFill;
    appendColour(pixelAt(m_tightBeforeBuf.data()));
    return 0;
}

int vncEncodeTight::SendMonoRect(int w, int h) {
    const TightConf& c = m_conf[m_compressLevel];
    // Gives 0x50: stream 1 in bits 4 and 5, and bit 6 to say that a filter byte follows.
    m_header[m_headerLen++] = static_cast<rdr::U8>((kStreamMono | 4) << 4);
    m_header[m_headerLen++] = kFilterPalette;
    // The number of colours less one. The background comes first because its index is 0, matching
    // the clear bits.
    m_header[m_headerLen++] = 1;
    appendColour(m_monoBackground);
    appendColour(m_monoForeground);
    // One bit a pixel, 1 for the foreground, rows on whole bytes; written
    // over the packed pixels, which it never overtakes.
    const rdr::U8* src = m_tightBeforeBuf.data();
    std::vector<rdr::U8> bits(static_cast<size_t>((w + 7) / 8) * h, 0);
    size_t k = 0;
    for (int y = 0; y < h; y++) {
        rdr::U8* row = bits.data() + static_cast<size_t>(y) * ((w + 7) / 8);
        for (int x = 0; x < w; x++, k++) {
            if (pixelAt(src + k * bytesPerPixel) != m_monoBackground)
                row[x / 8] |= static_cast<rdr::U8>(0x80 >> (x % 8));
        }
    }
    std::memcpy(m_tightBeforeBuf.data(), bits.data(), bits.size());
    return CompressData(kStreamMono, static_cast<int>(bits.size()), c.monoZlibLevel, Z_DEFAULT_STRATEGY);
}

int vncEncodeTight::SendIndexedRect(int w, int h) {
    if (bytesPerPixel == 1) return -1;
    const TightConf& c = m_conf[m_compressLevel];
    m_header[m_headerLen++] = static_cast<rdr::U8>((kStreamIndexed | 4) << 4);
    m_header[m_headerLen++] = kFilterPalette;
    m_header[m_headerLen++] = static_cast<rdr::U8>(m_paletteNumColors - 1);
    // Sent in palette order, so the position that findSlot leads to is the index the reader will
    // use. Nothing may be inserted between here and the loop below.
    for (int i = 0; i < m_paletteNumColors; i++) appendColour(m_palette[i].pixel);
    const int n = w * h;
    rdr::U8* buf = m_tightBeforeBuf.data();
    // Index bytes overwrite the pixels front to back: index i is written
    // after pixel i was read.
    for (int i = 0; i < n; i++) {
        const int pos = m_slotPos[findSlot(pixelAt(buf + static_cast<size_t>(i) * bytesPerPixel))];
        buf[i] = static_cast<rdr::U8>(pos < 0 ? 0 : pos);
    }
    return CompressData(kStreamIndexed, n, c.idxZlibLevel, Z_DEFAULT_STRATEGY);
}

int vncEncodeTight::SendFullColorRect(int w, int h) {
    const TightConf& c = m_conf[m_compressLevel];
    // Stream 0, no filter byte and no stream reset.
    m_header[m_headerLen++] = 0x00;
    const int n = w * h;
    int len;
    if (m_usePixelFormat24) {
        // Three bytes a pixel, in place: byte 3i+2 never passes pixel i.
        rdr::U8* buf = m_tightBeforeBuf.data();
        for (int i = 0; i < n; i++) {
            const rdr::U32 v = valueOf(pixelAt(buf + static_cast<size_t>(i) * 4));
            buf[i * 3] = static_cast<rdr::U8>(v >> pf.redShift);
            buf[i * 3 + 1] = static_cast<rdr::U8>(v >> pf.greenShift);
            buf[i * 3 + 2] = static_cast<rdr::U8>(v >> pf.blueShift);
        }
        len = n * 3;
    } else {
        len = n * bytesPerPixel;
    }
    return CompressData(kStreamPlain, len, c.rawZlibLevel, Z_DEFAULT_STRATEGY);
}

// Builds RGB rows apart from the packed pixels, which stay intact, so plain pixels can still be
// sent if JPEG fails. The control byte is added only after success, leaving the header empty for
// that case.
int vncEncodeTight::SendJpegRect(int w, int h, int quality) {
    if (bytesPerPixel == 1) return SendFullColorRect(w, h);
    const int n = w * h;
    std::vector<rdr::U8> rgb(static_cast<size_t>(n) * 3);
    const rdr::U8* buf = m_tightBeforeBuf.data();
    for (int i = 0; i < n; i++) {
        const rdr::U32 v = valueOf(pixelAt(buf + static_cast<size_t>(i) * bytesPerPixel));
        if (m_usePixelFormat24) {
            rgb[i * 3] = static_cast<rdr::U8>(v >> pf.redShift);
            rgb[i * 3 + 1] = static_cast<rdr::U8>(v >> pf.greenShift);
            rgb[i * 3 + 2] = static_cast<rdr::U8>(v >> pf.blueShift);
        } else {
            // Stretches a channel to 0-255: with a maximum of 31, 31 becomes 255 and 16 becomes 16
            // * 255 / 31 = 131.
            rgb[i * 3] = static_cast<rdr::U8>(((v >> pf.redShift) & pf.redMax) * 255 / pf.redMax);
            rgb[i * 3 + 1] = static_cast<rdr::U8>(((v >> pf.greenShift) & pf.greenMax) * 255 / pf.greenMax);
            rgb[i * 3 + 2] = static_cast<rdr::U8>(((v >> pf.blueShift) & pf.blueMax) * 255 / pf.blueMax);
        }
    }
    // A JPEG image that would take more room than the stored pixels is given up.
    const size_t capacity = static_cast<size_t>(n) * bytesPerPixel;
    const int len = compressJpeg(rgb.data(), w, h, quality, m_tightAfterBuf.data(), capacity);
    if (len < 0) return SendFullColorRect(w, h);
    m_header[m_headerLen++] = kJpeg;
    SendCompressedData(len);
    return len;
}

// Compresses the first dataLen bytes of m_tightBeforeBuf into m_tightAfterBuf, adds the length to
// the header and returns the number of bytes to send, or -1. Control byte, filter and palette must
// already be in the header, since the length comes after them.
int vncEncodeTight::CompressData(int streamId, int dataLen, int zlibLevel, int zlibStrategy) {
    if (dataLen < kMinToCompress) {
        std::memcpy(m_tightAfterBuf.data(), m_tightBeforeBuf.data(), dataLen);
        return dataLen;
    }
    z_stream* zs = &m_zsStruct[streamId];
    const size_t room = static_cast<size_t>(dataLen) + dataLen / 100 + 16;
    if (m_tightAfterBuf.size() < room) m_tightAfterBuf.resize(room);
    // A stream is opened on first use and then kept, so later rectangles profit from what it has
    // seen.
    if (!m_zsActive[streamId]) {
        std::memset(zs, 0, sizeof(*zs));
        if (deflateInit2(zs, zlibLevel, Z_DEFLATED, 15, 9, zlibStrategy) != Z_OK) return -1;
        m_zsActive[streamId] = true;
        m_zsLevel[streamId] = zlibLevel;
    }
    zs->next_in = m_tightBeforeBuf.data();
    zs->avail_in = static_cast<uInt>(dataLen);
    zs->next_out = m_tightAfterBuf.data();
    zs->avail_out = static_cast<uInt>(room);
    // Comes after the buffers are set, because deflateParams may compress input and write output
    // while it switches levels.
    if (zlibLevel != m_zsLevel[streamId]) {
        if (deflateParams(zs, zlibLevel, zlibStrategy) != Z_OK) return -1;
        m_zsLevel[streamId] = zlibLevel;
    }
    // The full flush pushes out everything for this rectangle, so the reader can decode it without
    // waiting for the next. A completely filled output buffer counts as failure, as more bytes
    // could still be pending.
    if (deflate(zs, Z_FULL_FLUSH) != Z_OK || zs->avail_in != 0 || zs->avail_out == 0) return -1;
    const int produced = static_cast<int>(room - zs->avail_out);
    SendCompressedData(produced);
    return produced;
}

// Writes the length as 7, 7 and 8 bits, low bits first, with the top bit of the first two bytes
// set when another follows. 20000 becomes 0xA0, 0x9C, 0x01: 32 + 28 * 128 + 1 * 16384. Lengths up
// to 4194303 fit.
void vncEncodeTight::SendCompressedData(int len) {
    m_header[m_headerLen++] = static_cast<rdr::U8>(len & 0x7F);
    if (len > 0x7F) {
        m_header[m_headerLen - 1] |= 0x80;
        m_header[m_headerLen++] = static_cast<rdr::U8>((len >> 7) & 0x7F);
        if (len > 0x3FFF) {
            m_header[m_headerLen - 1] |= 0x80;
            m_header[m_headerLen++] = static_cast<rdr::U8>((len >> 14) & 0xFF);
        }
    }
}

}  // namespace rfb
