/*
 * Sends a rectangle as plain pixels, fetching as many whole rows as the writer's shared buffer
 * holds and copying them to the open rectangle's stream until no row is left.
 */
#include "appshare/rfb/RawEncoder.h"

#include <algorithm>

#include "appshare/rdr/OutStream.h"
#include "appshare/rfb/ColourMap.h"
#include "appshare/rfb/SMsgWriter.h"
#include "appshare/rfb/encodings.h"

namespace rfb {

Encoder* RawEncoder::create(SMsgWriter* writer) {
    return new RawEncoder(writer);
}

bool RawEncoder::writeRect(const Rect& r, ImageGetter* ig, Rect*) {
    const int x = r.tl.x, y = r.tl.y, w = r.width(), h = r.height();
    writer->beginRect(r, encodingRaw);
    rdr::OutStream* os = writer->getOutStream();
    if (w > 0 && h > 0) {
        int nPixels = 0;
        rdr::U8* buf = writer->getImageBuf(w, w * h, &nPixels);
        const int bytesPerRow = w * (writer->bpp() / 8);
        int row = 0;
        while (row < h) {
            // nPixels covers at least one row, so the loop advances: w = 100, h = 5 and nPixels =
            // 250 give 2, 2 and 1 rows.
            int n = std::min(h - row, nPixels / w);
            Rect part(x, y + row, x + w, y + row + n);
            ig->getImage(buf, part);
            os->writeBytes(buf, n * bytesPerRow);
            row += n;
        }
    }
    writer->endRect();
    return true;
}

}  // namespace rfb
