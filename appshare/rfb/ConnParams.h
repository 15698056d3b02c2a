// What both ends of one RFB connection have agreed so far: the protocol
// version, the desktop size, the pixel format, the desktop name and (sharer
// side) the client's encoding list. Owned by the message handler; viewer
// thread only.
#pragma once

#include "appshare/rdr/types.h"
#include "appshare/rfb/PixelFormat.h"

namespace rdr {
class InStream;
class OutStream;
}  // namespace rdr

namespace rfb {

// The largest desktop the viewer takes from a server: a frame buffer of
// this many pixels is allocated before any picture arrives, so sizes from
// the wire are checked against it first.
constexpr int kMaxDesktopSide = 16384;
constexpr long long kMaxDesktopPixels = 64LL * 1024 * 1024;
// Whether a desktop size from the wire may be allocated.
bool isSaneDesktopSize(int width, int height);

class ConnParams {
public:
    ConnParams();
    ~ConnParams();
    ConnParams(const ConnParams&) = delete;
    ConnParams& operator=(const ConnParams&) = delete;

    // The 12-byte "RFB xxx.yyy\n" line, byte by byte as it arrives: true
    // with *done false while it is incomplete, true with *done true once it
    // parsed, false when it does not parse or was already read.
    bool readVersion(rdr::InStream* is, bool* done);
    // Writes the line of the current version and flushes.
    void writeVersion(rdr::OutStream* os);

    int majorVersion = 0;
    int minorVersion = 0;

    void setVersion(int major, int minor) {
        majorVersion = major;
        minorVersion = minor;
    }
    bool isVersion(int major, int minor) const { return majorVersion == major && minorVersion == minor; }
    bool beforeVersion(int major, int minor) const {
        return majorVersion < major || (majorVersion == major && minorVersion < minor);
    }
    bool afterVersion(int major, int minor) const { return !beforeVersion(major, minor + 1); }

    int width = 0;
    int height = 0;

    const PixelFormat& pf() const { return m_pf; }
    // Takes the format, then refuses bits per pixel other than 8, 16 or 32
    // with "setPF: not 8, 16 or 32 bpp?".
    void setPF(const PixelFormat& pf);

    const char* name() const { return m_name; }
    void setName(const char* name);

    rdr::U32 nEncodings() const { return m_nEncodings; }
    const rdr::U32* encodings() const { return m_encodings; }
    // Copies the list; the flags and the current encoding come from it
    // (the earliest encoding below 256 that an encoder supports wins).
    void setEncodings(int nEncodings, const rdr::U32* encodings);

    bool useCopyRect = false;
    bool supportsLocalCursor = false;
    bool supportsDesktopResize = true;
    int currentEncoding() const { return m_currentEncoding; }

private:
    PixelFormat m_pf;
    char* m_name;
    int m_nEncodings = 0;
    rdr::U32* m_encodings = nullptr;
    int m_currentEncoding = 0;
    char m_verStr[13] = {};
    int m_verStrPos = 0;
};

}  // namespace rfb
