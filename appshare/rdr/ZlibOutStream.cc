/*
 * Gathers written bytes in a buffer and deflates them directly into the underlying stream's
 * window. A full buffer is compressed by overrun without a flush, whereas flush() closes with a
 * full flush; both go through deflateWaiting and then add the consumed bytes to offset. One zlib
 * state serves the object's whole life.
 */
#include "appshare/rdr/ZlibOutStream.h"

#include <cstdio>
#include <cstring>

#include "appshare/rdr/Exception.h"

namespace rdr {

namespace {
constexpr int kDefaultBufSize = 16384;
}  // namespace

ZlibOutStream::ZlibOutStream(OutStream* os, int bufSize, int compressLevel)
    : underlying(os), buffer(bufSize > 0 ? bufSize : kDefaultBufSize) {
    if (deflateInit(&zs, compressLevel) != Z_OK) throw Exception("ZlibOutStream: deflateInit failed");
    ptr = buffer.data();
    end = buffer.data() + buffer.size();
}

ZlibOutStream::~ZlibOutStream() {
    try {
        // If bytes still wait, the underlying stream must be alive at this point.
        flush();
    } catch (Exception&) {
    }
    deflateEnd(&zs);
}

int ZlibOutStream::length() {
    // Counts bytes before compression, not the size of the deflated output.
    return offset + static_cast<int>(ptr - buffer.data());
}

void ZlibOutStream::deflateWaiting(int flushMode) {
    if (!underlying) throw Exception("ZlibOutStream: no underlying stream");
    zs.next_in = buffer.data();
    zs.avail_in = static_cast<uInt>(ptr - buffer.data());
    // A window filled to the end may mean deflate holds more output, so the pass repeats with
    // fresh room until some is left over.
    do {
        underlying->check(1);
        zs.next_out = underlying->getptr();
        zs.avail_out = static_cast<uInt>(underlying->getend() - underlying->getptr());
        int rc = deflate(&zs, flushMode);
        // A window that the last pass filled exactly leaves nothing to do.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;
        if (rc != Z_OK) throw Exception("ZlibOutStream: deflate failed");
        underlying->setptr(zs.next_out);
    } while (zs.avail_out == 0 || (flushMode == Z_FULL_FLUSH && zs.avail_in > 0));
}

void ZlibOutStream::flush() {
    const int waiting = static_cast<int>(ptr - buffer.data());
    // Returning here means an empty flush adds no marker and needs no underlying stream.
    if (waiting == 0) return;
    deflateWaiting(Z_FULL_FLUSH);
    offset += waiting;
    ptr = buffer.data();
}

int ZlibOutStream::overrun(int itemSize, int nItems) {
    if (itemSize > static_cast<int>(buffer.size()))
        throw Exception("ZlibOutStream overrun: max itemSize exceeded");
    while (end - ptr < itemSize) {
        const int waiting = static_cast<int>(ptr - buffer.data());
        // Without a flush zlib may keep the input inside its own state, so the buffer can be
        // reused before any output appears.
        deflateWaiting(Z_NO_FLUSH);
        if (zs.avail_in == 0) {
            offset += waiting;
            ptr = buffer.data();
        } else {
            fprintf(stderr, "z out buf not full, but in data not consumed\n");
            // With 100 bytes waiting and 30 not taken, offset grows by 70 and the 30 move to the
            // front, where ptr continues after them.
            const int consumed = waiting - static_cast<int>(zs.avail_in);
            memmove(buffer.data(), zs.next_in, zs.avail_in);
            offset += consumed;
            ptr = buffer.data() + zs.avail_in;
        }
    }
    const long long fits = (end - ptr) / itemSize;
    return static_cast<int>(fits < nItems ? fits : nItems);
}

}  // namespace rdr
