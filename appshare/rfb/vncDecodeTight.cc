/*
 * Decodes Tight rectangles: one-colour fills, JPEG images, and pixel rows that are filtered and
 * usually deflated. readRect stores the rectangle's handler, format and input in members that the
 * other methods read, applies the stream resets and picks the pixel type for decodeRect. Rows then
 * go in bands from rowBuf through filterRows into pixelBuf and on to the handler, so memory does
 * not grow with the height. The four zlib streams outlive a rectangle and carry their history to
 * later ones until the control byte resets them. Faults in the data throw rdr::Exception, and
 * bands painted before a fault stay painted.
 */
#include "appshare/rfb/vncDecodeTight.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/InStream.h"
#include "appshare/rfb/CMsgHandler.h"
#include "appshare/rfb/CMsgReader.h"
#include "appshare/rfb/PixelIO.h"

namespace rfb {

namespace {

constexpr int kFill = 8;
constexpr int kJpeg = 9;
constexpr int kFilterCopy = 0;
constexpr int kFilterPalette = 1;
constexpr int kFilterGradient = 2;
// Filtered data shorter than this follow uncompressed.
constexpr int kMinToCompress = 12;
// Rows are inflated and painted in bands of about this many bytes.
constexpr int kBandBytes = 128 * 1024;
// Buffer requests from here on are refused.
constexpr size_t kMaxBufferRequest = size_t{1} << 31;
// libjpeg's working memory for one rectangle.
constexpr long kJpegMaxMemory = 64L * 1024 * 1024;

[[noreturn]] void fail(const char* what) {
    throw rdr::Exception(what);
}

template <class PIXEL>
PIXEL swapPixel(PIXEL v) {
    // For two bytes 0x1234 becomes 0x3412; one-byte pixels fall through unchanged.
    if constexpr (sizeof(PIXEL) == 2) return static_cast<PIXEL>((v >> 8) | (v << 8));
    if constexpr (sizeof(PIXEL) == 4) return __builtin_bswap32(v);
    return v;
}

}  // namespace

Decoder* vncDecodeTight::create(CMsgReader* reader) {
    return new vncDecodeTight(reader);
}

vncDecodeTight::vncDecodeTight(CMsgReader* reader_) : reader(reader_) {
    for (z_stream& zs : zstreams) zs = z_stream{};
    jpeg = jpeg_decompress_struct{};
}

// zactive and jpegOpen tell which library states exist, so only those are released, also after a
// rectangle that threw.
vncDecodeTight::~vncDecodeTight() {
    for (int i = 0; i < 4; i++) {
        if (zactive[i]) inflateEnd(&zstreams[i]);
    }
    jpegEnd(false);
}

// Grows only, and growing discards the contents and moves the array, so take data() after this
// call and keep nothing in the buffer across it.
void vncDecodeTight::CheckBufferSize(size_t size) {
    if (size >= kMaxBufferRequest) fail("Requested buffer size is too big.");
    if (pixelBuf.size() <= size) pixelBuf = std::vector<rdr::U8>(size + 256);
}

// The same rule for rowBuf, which holds inflated rows or decoded JPEG rows. It is apart from
// pixelBuf because paintRows may replace that one while it still reads the rows.
void vncDecodeTight::CheckZlibBufferSize(size_t size) {
    if (size >= kMaxBufferRequest) fail("Requested zlib buffer size is too big.");
    if (rowBuf.size() <= size) rowBuf = std::vector<rdr::U8>(size + 256);
}

// One to three bytes, low seven bits first, the top bit of the first two saying that another
// follows: 0x85 0x03 is 5 + 3 * 128 = 389. The third byte counts with its full eight bits, so the
// result stays below 2^22.
int vncDecodeTight::ReadCompactLen(rdr::InStream* is) {
    int b = is->readU8();
    int len = b & 0x7f;
    if (b & 0x80) {
        b = is->readU8();
        len |= (b & 0x7f) << 7;
        if (b & 0x80) {
            b = is->readU8();
            len |= b << 14;
        }
    }
    return len;
}

// Bits 0 to 3 of the control byte each end one stream, also ahead of a fill or a JPEG image.
// Streams not in use are passed over, as inflateEnd would report an error for them.
void vncDecodeTight::resetStreams(int controlByte) {
    for (int i = 0; i < 4; i++) {
        if ((controlByte & (1 << i)) && zactive[i]) {
            // Cleared first, so that the destructor does not end the stream again if the next line
            // throws.
            zactive[i] = false;
            if (inflateEnd(&zstreams[i]) != Z_OK) fail("Tight: inflateEnd failed");
        }
    }
}

// Opens a stream at its first use after construction or a reset; otherwise returns it with its
// history, which the sender's later data refer to.
z_stream* vncDecodeTight::stream(int id) {
    z_stream* zs = &zstreams[id];
    if (!zactive[id]) {
        *zs = z_stream{};
        if (inflateInit(zs) != Z_OK) fail("Tight: inflateInit failed");
        zactive[id] = true;
    }
    return zs;
}

template <class PIXEL>
PIXEL vncDecodeTight::pixelFromTriple(const rdr::U8* rgb) const {
    PIXEL v = static_cast<PIXEL>((static_cast<rdr::U32>(rgb[0]) << pf.redShift) |
                                 (static_cast<rdr::U32>(rgb[1]) << pf.greenShift) |
                                 (static_cast<rdr::U32>(rgb[2]) << pf.blueShift));
    // The shifts build the pixel as a number of this machine; it is swapped when the connection's
    // byte order differs.
    return pf.bigEndian == (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) ? v : swapPixel(v);
}

template <class PIXEL>
PIXEL vncDecodeTight::readTightPixel() {
    // With cutZeros a pixel arrives as red, green and blue bytes, whatever the shifts of the
    // format are.
    if (cutZeros) {
        rdr::U8 rgb[3];
        is->readBytes(rgb, 3);
        return pixelFromTriple<PIXEL>(rgb);
    }
    return readPixel<PIXEL>(is);
}

void vncDecodeTight::readRect(const Rect& r, CMsgHandler* h) {
    int bpp = reader->bpp();
    if (bpp != 8 && bpp != 16 && bpp != 32) return;
    handler = h;
    // These members are set anew for each rectangle, before the control byte is read, because the
    // filter and pixel methods take them from here and not as arguments.
    pf = h->cp.pf();
    is = reader->getInStream();
    rect = r;
    // In such a format one byte of the four carries no colour, so the sender leaves it out and a
    // pixel takes three bytes.
    cutZeros = pf.bpp == 32 && pf.depth == 24 && pf.trueColour && pf.redMax == 255 && pf.greenMax == 255 &&
               pf.blueMax == 255;

    int controlByte = is->readU8();
    resetStreams(controlByte);
    switch (bpp) {
        case 8:
            decodeRect<rdr::U8>(r, controlByte);
            break;
        case 16:
            decodeRect<rdr::U16>(r, controlByte);
            break;
        case 32:
            decodeRect<rdr::U32>(r, controlByte);
            break;
    }
}

// Reads the filter's own parameters from the uncompressed input and returns the bits that one
// pixel takes in the filtered rows, from which decodeRect works out the row size.
template <class PIXEL>
int vncDecodeTight::initFilter(int filterId) {
    int copyBits = cutZeros ? 24 : pf.bpp;
    switch (filterId) {
        case kFilterCopy:
            filter = Filter::Copy;
            return copyBits;
        case kFilterPalette: {
            filter = Filter::Palette;
            // The byte holds the count less one: 1 means two colours and 255 means 256, while 0
            // would be a single colour and is refused.
            paletteSize = is->readU8() + 1;
            if (paletteSize < 2) fail("Tight: palette of one colour");
            for (int i = 0; i < paletteSize; i++) palette[i] = readTightPixel<PIXEL>();
            // Two colours are packed as one bit per pixel, larger palettes take a byte.
            return paletteSize == 2 ? 1 : 8;
        }
        case kFilterGradient:
            if (!pf.trueColour) fail("Tight: gradient filter on a colour map");
            filter = Filter::Gradient;
            // Three components per pixel. The zeros stand for the row above the first one; later
            // bands find the last row of the band before here, so it is reset per rectangle and
            // not per band.
            prevRow.assign(static_cast<size_t>(rect.width()) * 3, 0);
            return copyBits;
        default:
            fail("Tight: unknown filter");
    }
}

// Turns numRows filtered rows into pixels in the connection's byte order, written to dst without
// gaps.
template <class PIXEL>
void vncDecodeTight::filterRows(const rdr::U8* src, int rowSize, int numRows, PIXEL* dst) {
    const int w = rect.width();
    const bool swap = pf.bigEndian != (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
    switch (filter) {
        case Filter::Copy:
            if (cutZeros) {
                for (int y = 0; y < numRows; y++) {
                    const rdr::U8* s = src + static_cast<size_t>(y) * rowSize;
                    for (int x = 0; x < w; x++) *dst++ = pixelFromTriple<PIXEL>(s + x * 3);
                }
            } else {
                // Whole pixels have no padding at the row's end, so rowSize is w * sizeof(PIXEL)
                // and one copy takes the band.
                memcpy(dst, src, static_cast<size_t>(numRows) * w * sizeof(PIXEL));
            }
            break;
        case Filter::Palette:
            for (int y = 0; y < numRows; y++) {
                const rdr::U8* s = src + static_cast<size_t>(y) * rowSize;
                if (paletteSize == 2) {
                    // The leftmost pixel is the high bit: pixel 10 is bit 5 of the second byte.
                    // One bit cannot point beyond two colours, so no check is needed.
                    for (int x = 0; x < w; x++)
                        *dst++ = static_cast<PIXEL>(palette[(s[x / 8] >> (7 - x % 8)) & 1]);
                } else {
                    for (int x = 0; x < w; x++) {
                        // An index byte can reach 255 while the palette may be shorter.
                        if (s[x] >= paletteSize) fail("Tight: palette index beyond the palette");
                        *dst++ = static_cast<PIXEL>(palette[s[x]]);
                    }
                }
            }
            break;
        case Filter::Gradient: {
            int max[3], shift[3];
            if (cutZeros) {
                max[0] = max[1] = max[2] = 255;
            } else {
                max[0] = pf.redMax, max[1] = pf.greenMax, max[2] = pf.blueMax;
                shift[0] = pf.redShift, shift[1] = pf.greenShift, shift[2] = pf.blueShift;
            }
            // Holds the previous row's components and is overwritten from left to right with those
            // of the current row.
            int* above = prevRow.data();
            for (int y = 0; y < numRows; y++) {
                const rdr::U8* s = src + static_cast<size_t>(y) * rowSize;
                int left[3] = {0, 0, 0}, aboveLeft[3] = {0, 0, 0};
                for (int x = 0; x < w; x++) {
                    int diff[3];
                    if (cutZeros) {
                        diff[0] = s[x * 3], diff[1] = s[x * 3 + 1], diff[2] = s[x * 3 + 2];
                    } else {
                        PIXEL raw;
                        // Copied because the row data need not be aligned for PIXEL.
                        memcpy(&raw, s + x * sizeof(PIXEL), sizeof(PIXEL));
                        rdr::U32 v = swap ? swapPixel(raw) : raw;
                        for (int c = 0; c < 3; c++) diff[c] = static_cast<int>((v >> shift[c]) & max[c]);
                    }
                    int value[3];
                    for (int c = 0; c < 3; c++) {
                        int up = above[x * 3 + c];
                        int est = up;
                        // The estimate is left plus above minus above-left, held within the
                        // component's range; the first pixel of a row uses only the one above.
                        if (x > 0) est = std::clamp(left[c] + up - aboveLeft[c], 0, max[c]);
                        // The sum wraps at the component's width. With left 200, above 100 and
                        // above-left 20 the estimate is 280, held to 255; a difference of 5 gives
                        // 260 & 255 = 4.
                        value[c] = (diff[c] + est) & max[c];
                        // The old value above was saved in up and becomes above-left for the next
                        // pixel; only then may its place take the new value.
                        aboveLeft[c] = up;
                        left[c] = value[c];
                        above[x * 3 + c] = value[c];
                    }
                    if (cutZeros) {
                        rdr::U8 rgb[3] = {static_cast<rdr::U8>(value[0]), static_cast<rdr::U8>(value[1]),
                                          static_cast<rdr::U8>(value[2])};
                        *dst++ = pixelFromTriple<PIXEL>(rgb);
                    } else {
                        PIXEL p = static_cast<PIXEL>((static_cast<rdr::U32>(value[0]) << shift[0]) |
                                                     (static_cast<rdr::U32>(value[1]) << shift[1]) |
                                                     (static_cast<rdr::U32>(value[2]) << shift[2]));
                        *dst++ = swap ? swapPixel(p) : p;
                    }
                }
            }
            break;
        }
    }
}

// Filters one band and paints it at once. firstRow counts from the top of the rectangle, and the
// handler gets a rectangle of full width and numRows height.
template <class PIXEL>
void vncDecodeTight::paintRows(const rdr::U8* rows, int rowSize, int firstRow, int numRows) {
    size_t need = static_cast<size_t>(numRows) * rect.width() * sizeof(PIXEL);
    CheckBufferSize(need);
    PIXEL* pixels = reinterpret_cast<PIXEL*>(pixelBuf.data());
    filterRows<PIXEL>(rows, rowSize, numRows, pixels);
    Rect band(rect.tl.x, rect.tl.y + firstRow, rect.br.x, rect.tl.y + firstRow + numRows);
    handler->imageRect(band, pixels);
}

template <class PIXEL>
void vncDecodeTight::decodeRect(const Rect& r, int controlByte) {
    // The low four bits were the resets; the high four choose the kind. For 0 to 7, bit 2 says
    // that a filter byte follows and bits 0-1 name the stream: 0x61 resets stream 0, then reads a
    // filter and uses stream 2.
    int kind = controlByte >> 4;
    if (kind == kFill) {
        PIXEL pix = readTightPixel<PIXEL>();
        handler->fillRect(r, pix);
        return;
    }
    if (kind == kJpeg) {
        decompressJpegRect<PIXEL>(r);
        return;
    }
    if (kind > kJpeg) fail("Tight: invalid compression control");

    int filterId = (kind & 4) ? is->readU8() : kFilterCopy;
    // Comes before the test for an empty rectangle, so the filter byte and the palette are taken
    // from the input in that case too.
    int bits = initFilter<PIXEL>(filterId);
    const int w = r.width(), h = r.height();
    if (w <= 0 || h <= 0) return;
    // Rows start on a byte: ten pixels of one bit take (10 + 7) / 8 = 2 bytes. The wide type keeps
    // the product from overflowing.
    const int rowSize = static_cast<int>((static_cast<long long>(w) * bits + 7) / 8);
    const long long dataSize = static_cast<long long>(rowSize) * h;

    // Such short data come without a length and without zlib: three pixels of three bytes are 9
    // bytes and raw, four are 12 and compressed.
    if (dataSize < kMinToCompress) {
        rdr::U8 raw[kMinToCompress];
        is->readBytes(raw, static_cast<int>(dataSize));
        paintRows<PIXEL>(raw, rowSize, 0, h);
        return;
    }

    int length = ReadCompactLen(is);
    if (length == 0) fail("Tight: empty zlib data");
    // zlib reads straight from the input's buffer, so the whole length has to be there.
    if (length > is->avail()) fail("Tight: zlib data longer than its rectangle");
    z_stream* zs = stream(kind & 3);
    zs->next_in = const_cast<rdr::U8*>(is->getptr());
    zs->avail_in = static_cast<uInt>(length);

    // At 1920 pixels of three bytes a row has 5760 bytes, which gives 131072 / 5760 = 22 rows per
    // band. A row longer than a band still goes through alone; h is at least 1 here, as clamp
    // requires.
    const int bandRows = std::clamp(kBandBytes / rowSize, 1, h);
    CheckZlibBufferSize(static_cast<size_t>(bandRows) * rowSize);
    for (int done = 0; done < h;) {
        int rows = std::min(bandRows, h - done);
        zs->next_out = rowBuf.data();
        zs->avail_out = static_cast<uInt>(rows) * rowSize;
        // Repeats until the band is full, since inflate may return with less. A stream end is
        // accepted only when it falls exactly on the end of the band.
        while (zs->avail_out > 0) {
            int rc = inflate(zs, Z_SYNC_FLUSH);
            if (rc == Z_BUF_ERROR || (rc == Z_STREAM_END && zs->avail_out > 0)) {
                fail("Tight: zlib data ended before the rectangle");
            }
            if (rc != Z_OK && rc != Z_STREAM_END) fail("Tight: inflate failed");
        }
        paintRows<PIXEL>(rowBuf.data(), rowSize, done, rows);
        done += rows;
    }
    // What is left of the rectangle's data (the sender's flush marker) still
    // belongs to the stream, but must not inflate to anything: that would be
    // pixels of no rectangle, or a bomb.
    for (;;) {
        rdr::U8 scratch[64];
        zs->next_out = scratch;
        zs->avail_out = sizeof scratch;
        uInt before = zs->avail_in;
        int rc = inflate(zs, Z_SYNC_FLUSH);
        // A single byte of output here is already one too many.
        if (zs->avail_out != sizeof scratch) fail("Tight: zlib data beyond the rectangle");
        if (rc == Z_STREAM_END || rc == Z_BUF_ERROR || zs->avail_in == 0 || zs->avail_in == before) break;
        if (rc != Z_OK) fail("Tight: inflate failed");
    }
    // The input moves on only now, past the full stated length, because zlib was reading from its
    // buffer until here.
    is->skip(length);
}

void vncDecodeTight::JpegInitSource(j_decompress_ptr) {}

boolean vncDecodeTight::JpegFillInputBuffer(j_decompress_ptr cinfo) {
    // The data are used up: offer an end-of-image marker so that libjpeg
    // stops, and remember that the image was cut short.
    static const JOCTET kEoi[2] = {0xFF, JPEG_EOI};
    auto* self = static_cast<vncDecodeTight*>(cinfo->client_data);
    self->jpegDataEnded = true;
    cinfo->src->next_input_byte = kEoi;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}

// A skip beyond the data counts as their end. Nothing can be loaded later, because the whole image
// was in the buffer from the start.
void vncDecodeTight::JpegSkipInputData(j_decompress_ptr cinfo, long numBytes) {
    if (numBytes <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    if (static_cast<size_t>(numBytes) > src->bytes_in_buffer) {
        JpegFillInputBuffer(cinfo);
        return;
    }
    src->next_input_byte += numBytes;
    src->bytes_in_buffer -= numBytes;
}

void vncDecodeTight::JpegTermSource(j_decompress_ptr) {}

// libjpeg's own handler ends the process, and this function must not return to libjpeg. It stores
// the message and jumps to the latest setjmp on jpegErr.jump. The cast needs pub to be the first
// member of JpegError.
void vncDecodeTight::JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

// Empty, so that libjpeg's messages do not go to the standard error stream.
void vncDecodeTight::JpegOutputMessage(j_common_ptr) {}

// The three libjpeg steps keep no objects with destructors between their
// setjmp and the libjpeg calls, so a fatal error may jump back over them.
const char* vncDecodeTight::jpegBegin(const rdr::U8* data, int length, int w, int h) {
    // The error manager has to be in place before the decompressor is created, since creating it
    // can already fail.
    jpeg.err = jpeg_std_error(&jpegErr.pub);
    jpegErr.pub.error_exit = JpegErrorExit;
    jpegErr.pub.output_message = JpegOutputMessage;
    jpegErr.message[0] = '\0';
    // A fatal error in the calls below comes back here with a nonzero result. After cut data the
    // cause is reported as such, not with the message libjpeg derived from the inserted marker.
    if (setjmp(jpegErr.jump)) {
        jpegEnd(false);
        return jpegDataEnded ? "JPEG data ended early" : jpegErr.message;
    }
    jpegDataEnded = false;
    jpeg_create_decompress(&jpeg);
    jpegOpen = true;
    jpeg.client_data = this;
    // mem exists only once the decompressor is created, so the limit is set after that and before
    // the header is read.
    jpeg.mem->max_memory_to_use = kJpegMaxMemory;
    jpegSrc.init_source = JpegInitSource;
    jpegSrc.fill_input_buffer = JpegFillInputBuffer;
    jpegSrc.skip_input_data = JpegSkipInputData;
    jpegSrc.resync_to_restart = jpeg_resync_to_restart;
    jpegSrc.term_source = JpegTermSource;
    jpegSrc.next_input_byte = data;
    jpegSrc.bytes_in_buffer = static_cast<size_t>(length);
    jpeg.src = &jpegSrc;
    jpeg_read_header(&jpeg, TRUE);
    // The size is checked before libjpeg allocates for the image.
    if (jpeg.image_width != static_cast<JDIMENSION>(w) || jpeg.image_height != static_cast<JDIMENSION>(h)) {
        jpegEnd(false);
        return "JPEG image of another size than its rectangle";
    }
    jpeg.out_color_space = JCS_RGB;
    jpeg_start_decompress(&jpeg);
    // jpegReadRows and the band buffer count on three bytes per pixel.
    if (jpeg.output_components != 3) {
        jpegEnd(false);
        return "JPEG image without three colour components";
    }
    if (jpegDataEnded) {
        jpegEnd(false);
        return "JPEG data ended early";
    }
    return nullptr;
}

const char* vncDecodeTight::jpegReadRows(rdr::U8* rgb, int numRows) {
    // A jump target dies with the function that set it, so the one from jpegBegin cannot serve
    // here and has to be replaced before libjpeg is called.
    if (setjmp(jpegErr.jump)) {
        jpegEnd(false);
        return jpegDataEnded ? "JPEG data ended early" : jpegErr.message;
    }
    for (int i = 0; i < numRows; i++) {
        JSAMPROW row = rgb + static_cast<size_t>(i) * jpeg.output_width * 3;
        // libjpeg goes on delivering rows after the inserted end marker, so the flag is checked
        // with each row and not just the row count.
        if (jpeg_read_scanlines(&jpeg, &row, 1) != 1 || jpegDataEnded) {
            jpegEnd(false);
            return "JPEG data ended early";
        }
    }
    return nullptr;
}

// Does nothing when no decompressor is open, so the error paths and the destructor may both call
// it.
void vncDecodeTight::jpegEnd(bool finish) {
    if (!jpegOpen) return;
    if (finish) {
        // With its own jump target, an error while finishing still leads to the destroy call
        // below.
        if (setjmp(jpegErr.jump) == 0) jpeg_finish_decompress(&jpeg);
    }
    jpeg_destroy_decompress(&jpeg);
    jpegOpen = false;
}

template <class PIXEL>
void vncDecodeTight::decompressJpegRect(const Rect& r) {
    int length = ReadCompactLen(is);
    if (length == 0) fail("Tight: empty JPEG data");
    if (length > is->avail()) fail("Tight: JPEG data longer than its rectangle");
    const rdr::U8* data = is->getptr();
    const int w = r.width(), h = r.height();
    if (!pf.trueColour) fail("Tight: JPEG on a colour map");
    if (w <= 0 || h <= 0) {
        is->skip(length);
        return;
    }
    // libjpeg reads directly from the input's buffer, so the input is not moved on until the
    // decompressor is closed.
    const char* error = jpegBegin(data, length, w, h);
    if (error) {
        char text[rdr::Exception::kMaxText + 1];
        // The text is cut to what an exception can hold.
        snprintf(text, sizeof text, "Tight: %s", error);
        throw rdr::Exception(text);
    }
    const int bandRows = std::clamp(kBandBytes / (w * 3), 1, h);
    CheckZlibBufferSize(static_cast<size_t>(bandRows) * w * 3);
    // Both buffers get their full band size before the loop, so they are not replaced while rows
    // are converted.
    CheckBufferSize(static_cast<size_t>(bandRows) * w * sizeof(PIXEL));
    const bool swap = pf.bigEndian != (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
    for (int done = 0; done < h;) {
        int rows = std::min(bandRows, h - done);
        error = jpegReadRows(rowBuf.data(), rows);
        if (error) {
            char text[rdr::Exception::kMaxText + 1];
            snprintf(text, sizeof text, "Tight: %s", error);
            throw rdr::Exception(text);
        }
        PIXEL* out = reinterpret_cast<PIXEL*>(pixelBuf.data());
        const rdr::U8* in = rowBuf.data();
        for (int i = 0; i < rows * w; i++, in += 3) {
            PIXEL p = static_cast<PIXEL>(pf.pixelFromRGB888(in[0], in[1], in[2]));
            // The pixel is made as a number of this machine and swapped when the connection's byte
            // order differs.
            out[i] = swap ? swapPixel(p) : p;
        }
        handler->imageRect(Rect(r.tl.x, r.tl.y + done, r.br.x, r.tl.y + done + rows), out);
        done += rows;
    }
    // Closes the decompressor first, because its source still points into the data that the next
    // line skips.
    jpegEnd(true);
    is->skip(length);
}

}  // namespace rfb
