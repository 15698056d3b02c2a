/*
 * Keeps the agreed state of one RFB connection and moves its version line over the wire. Reading
 * the line may take several calls, with progress held in the object. The setters replace the pixel
 * format, the name and the encoding list, the last two being heap arrays owned here. A new
 * encoding list also resets the capability flags and picks the current encoding through the
 * encoder registry.
 */
#include "appshare/rfb/ConnParams.h"

#include <cstdio>

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/InStream.h"
#include "appshare/rdr/OutStream.h"
#include "appshare/rfb/Encoder.h"
#include "appshare/rfb/encodings.h"
#include "appshare/rfb/util.h"

namespace rfb {

// The area limit bites before both sides reach theirs: 16384 x 4096 is exactly the 67108864 pixels
// allowed, 16384 x 4097 is refused. Zero sides pass.
bool isSaneDesktopSize(int width, int height) {
    return width >= 0 && height >= 0 && width <= kMaxDesktopSide && height <= kMaxDesktopSide &&
           static_cast<long long>(width) * height <= kMaxDesktopPixels;
}

ConnParams::ConnParams() : m_name(strDup("")) {}

ConnParams::~ConnParams() {
    strFree(m_name);
    delete[] m_encodings;
}

bool ConnParams::readVersion(rdr::InStream* is, bool* done) {
    if (m_verStrPos >= 12) return false;
    // m_verStrPos survives between calls, so a line arriving as 5 and then 7 bytes resumes at the
    // sixth.
    while (m_verStrPos < 12 && is->check(1, 1, false))
        m_verStr[m_verStrPos++] = static_cast<char>(is->readU8());
    if (m_verStrPos < 12) {
        *done = false;
        return true;
    }
    *done = true;
    m_verStr[12] = '\0';
    return sscanf(m_verStr, "RFB %03d.%03d\n", &majorVersion, &minorVersion) == 2;
}

void ConnParams::writeVersion(rdr::OutStream* os) {
    char str[16];
    // The modulo drops digits above the third, so the line keeps the 12 bytes sent below: 3.8
    // gives "RFB 003.008" and a newline.
    snprintf(str, sizeof str, "RFB %03d.%03d\n", majorVersion % 1000, minorVersion % 1000);
    os->writeBytes(str, 12);
    os->flush();
}

void ConnParams::setPF(const PixelFormat& pf) {
    m_pf = pf;
    if (pf.bpp != 8 && pf.bpp != 16 && pf.bpp != 32) throw rdr::Exception("setPF: not 8, 16 or 32 bpp?");
}

void ConnParams::setName(const char* name) {
    // The previous array is released on return, after the copy, so name may point into the current
    // name.
    CharArray old(m_name);
    m_name = strDup(name ? name : "");
}

void ConnParams::setEncodings(int nEncodings, const rdr::U32* encodings) {
    if (nEncodings < 0) nEncodings = 0;
    if (nEncodings > m_nEncodings) {
        delete[] m_encodings;
        m_encodings = new rdr::U32[nEncodings];
    }
    m_nEncodings = nEncodings;
    useCopyRect = false;
    supportsLocalCursor = false;
    supportsDesktopResize = false;
    m_currentEncoding = encodingRaw;
    // Walking backwards lets the earliest supported entry overwrite later ones; if none is
    // supported, Raw stays.
    for (int i = nEncodings - 1; i >= 0; i--) {
        m_encodings[i] = encodings[i];
        int e = static_cast<int>(encodings[i]);
        if (e == encodingCopyRect) {
            useCopyRect = true;
        } else if (e == pseudoEncodingCursor) {
            supportsLocalCursor = true;
        } else if (e == pseudoEncodingDesktopSize) {
            supportsDesktopResize = true;
        } else if (encodings[i] <= static_cast<rdr::U32>(encodingMax) && Encoder::supported(encodings[i])) {
            m_currentEncoding = e;
        }
    }
}

}  // namespace rfb
