// The in-stream contract every RFB reader and decoder reads through: a
// window of bytes [ptr, end) that a subclass refills in overrun(). Fields are
// big-endian; pixels are read "opaque", in the order their bytes lie in
// memory. Used on one thread at a time (the viewer thread).
#pragma once

#include <cstddef>
#include <cstring>

#include "appshare/rdr/types.h"

namespace rdr {

class InStream {
public:
    virtual ~InStream() = default;

    // Longest text readString accepts.
    static constexpr U32 maxStringLength = 65535;

    // The number of whole items (at most nItems) that can be read now.
    // When not even one item is there, overrun() decides: it refills, throws,
    // or (with wait false) answers 0 for "not yet".
    int check(int itemSize, int nItems = 1, bool wait = true) {
        ptrdiff_t have = end - ptr;
        if (static_cast<long long>(itemSize) * nItems > have) {
            if (itemSize > have) return overrun(itemSize, nItems, wait);
            nItems = static_cast<int>(have / itemSize);
        }
        return nItems;
    }

    U8 readU8() {
        check(1);
        return *ptr++;
    }
    U16 readU16() {
        check(2);
        U16 v = static_cast<U16>((ptr[0] << 8) | ptr[1]);
        ptr += 2;
        return v;
    }
    U32 readU32() {
        check(4);
        U32 v = (static_cast<U32>(ptr[0]) << 24) | (static_cast<U32>(ptr[1]) << 16) |
                (static_cast<U32>(ptr[2]) << 8) | ptr[3];
        ptr += 4;
        return v;
    }
    S8 readS8() { return static_cast<S8>(readU8()); }
    S16 readS16() { return static_cast<S16>(readU16()); }
    S32 readS32() { return static_cast<S32>(readU32()); }

    // A pixel of 1, 2 or 4 bytes as it lies in memory: storing the value
    // back in host order reproduces the bytes.
    U8 readOpaque8() { return readU8(); }
    U16 readOpaque16() {
        check(2);
        U16 v;
        memcpy(&v, ptr, 2);
        ptr += 2;
        return v;
    }
    U32 readOpaque32() {
        check(4);
        U32 v;
        memcpy(&v, ptr, 4);
        ptr += 4;
        return v;
    }
    // Three bytes into bytes 0-2 (24A) or 1-3 (24B) of a 32-bit pixel in
    // memory, the fourth byte 0.
    U32 readOpaque24A() {
        check(3);
        U8 b[4] = {ptr[0], ptr[1], ptr[2], 0};
        ptr += 3;
        U32 v;
        memcpy(&v, b, 4);
        return v;
    }
    U32 readOpaque24B() {
        check(3);
        U8 b[4] = {0, ptr[0], ptr[1], ptr[2]};
        ptr += 3;
        U32 v;
        memcpy(&v, b, 4);
        return v;
    }

    void skip(int bytes) {
        while (bytes > 0) {
            int n = check(1, bytes);
            ptr += n;
            bytes -= n;
        }
    }

    // Copies in pieces, refilling through overrun when the window is empty.
    // A length below 1 reads nothing.
    virtual void readBytes(void* data, int length);

    // U32 length, then that many bytes: a new zero-terminated array that the
    // caller frees with delete[]. A length above maxStringLength throws
    // "InStream max string length exceeded" before any text is read.
    char* readString();

    // Bytes read from the stream so far.
    virtual int pos() = 0;

    // The current window, for readers that look at a whole unit before they
    // decode it.
    const U8* getptr() const { return ptr; }
    const U8* getend() const { return end; }
    void setptr(const U8* p) { ptr = p; }
    int avail() const { return static_cast<int>(end - ptr); }

protected:
    InStream() = default;
    InStream(const InStream&) = delete;
    InStream& operator=(const InStream&) = delete;

    // Called when fewer than itemSize bytes are in the window; returns the
    // whole items now available (at most nItems), 0 only when wait is false.
    virtual int overrun(int itemSize, int nItems, bool wait) = 0;

    const U8* ptr = nullptr;
    const U8* end = nullptr;
};

}  // namespace rdr
