// The out-stream contract every RFB writer writes through: a window of room
// [ptr, end) that a subclass empties or grows in overrun(). Fields are
// written big-endian; pixels opaque, in memory order. Used on one thread at
// a time.
#pragma once

#include <cstddef>
#include <cstring>

#include "appshare/rdr/types.h"

namespace rdr {

class OutStream {
public:
    virtual ~OutStream() = default;

    // The number of whole items (at most nItems) that fit now; overrun()
    // makes room when not even one fits.
    int check(int itemSize, int nItems = 1) {
        ptrdiff_t room = end - ptr;
        if (static_cast<long long>(itemSize) * nItems > room) {
            if (itemSize > room) return overrun(itemSize, nItems);
            nItems = static_cast<int>(room / itemSize);
        }
        return nItems;
    }

    void writeU8(U8 v) {
        check(1);
        *ptr++ = v;
    }
    void writeU16(U16 v) {
        check(2);
        *ptr++ = static_cast<U8>(v >> 8);
        *ptr++ = static_cast<U8>(v);
    }
    void writeU32(U32 v) {
        check(4);
        *ptr++ = static_cast<U8>(v >> 24);
        *ptr++ = static_cast<U8>(v >> 16);
        *ptr++ = static_cast<U8>(v >> 8);
        *ptr++ = static_cast<U8>(v);
    }
    void writeS8(S8 v) { writeU8(static_cast<U8>(v)); }
    void writeS16(S16 v) { writeU16(static_cast<U16>(v)); }
    void writeS32(S32 v) { writeU32(static_cast<U32>(v)); }

    void writeOpaque8(U8 v) { writeU8(v); }
    void writeOpaque16(U16 v) {
        check(2);
        memcpy(ptr, &v, 2);
        ptr += 2;
    }
    void writeOpaque32(U32 v) {
        check(4);
        memcpy(ptr, &v, 4);
        ptr += 4;
    }

    // `bytes` zero bytes.
    void pad(int bytes) {
        while (bytes-- > 0) writeU8(0);
    }

    // Fills what fits and asks overrun() for more. A length below 1 writes
    // nothing.
    virtual void writeBytes(const void* data, int length);

    // Bytes written so far (the meaning of "so far" is the subclass's).
    virtual int length() = 0;
    virtual void flush() {}

    // The free window itself, for adaptors that fill it in place (the zlib
    // out-stream deflates straight into it): check() first, then write at
    // getptr() up to getend() and move on with setptr().
    U8* getptr() { return ptr; }
    U8* getend() { return end; }
    void setptr(U8* p) { ptr = p; }

protected:
    OutStream() = default;
    OutStream(const OutStream&) = delete;
    OutStream& operator=(const OutStream&) = delete;

    virtual int overrun(int itemSize, int nItems) = 0;

    U8* ptr = nullptr;
    U8* end = nullptr;
};

}  // namespace rdr
