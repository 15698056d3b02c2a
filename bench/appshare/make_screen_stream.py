#!/usr/bin/env python3
"""A screen-like recording for the sharing viewer's decode benchmark.

Draws a desktop of windows (title bars, text on white, a toolbar of few
colours, a photo-like picture, a flat background) and two later frames (text
scrolled, a window moved), and writes, for each of ZRLE, Tight, Hextile and
Raw, the server stream of those frames in the native format as the sharer
would send it (one update per frame, rectangles with the payload length).
For ZRLE and Tight it also writes the zlib data of the stream alone, so that
the benchmark can inflate the very same bytes.

Usage: make_screen_stream.py OUTPUT_FOLDER
Writes OUTPUT_FOLDER/{zrle,tight,hextile,raw}.rfb, zrle.zlib and
tight.zlib0 ... tight.zlib3 (one file per Tight stream).
"""
import os
import random
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "appshare", "WVncMP",
                                "tests", "fixtures"))
import make_rfb_fixtures as fx  # noqa: E402

W, H = 1024, 640
FMT = fx.NATIVE


def screen(scroll, window_x):
    rnd = random.Random(3)
    glyph_rows = [[rnd.random() < 0.3 for _ in range(7 * 12)] for _ in range(64)]
    photo = [[(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(32)] for _ in range(32)]
    px = [None] * (W * H)

    def put(x0, y0, w, h, f):
        for y in range(max(0, y0), min(H, y0 + h)):
            row = y * W
            for x in range(max(0, x0), min(W, x0 + w)):
                px[row + x] = f(x - x0, y - y0)

    put(0, 0, W, H, lambda x, y: (58, 110, 165))
    put(0, H - 32, W, 32, lambda x, y: (40, 40, 48) if (x // 40) % 6 else (200, 160, 40))

    def text(x, y):
        g = glyph_rows[((x // 7) * 13 + ((y + scroll) // 12) * 7) % 64]
        return (20, 20, 20) if g[((y + scroll) % 12) * 7 + x % 7] else (255, 255, 255)

    # An editor window: title bar, toolbar, text.
    put(40, 30, 600, 24, lambda x, y: (32, 64, 140))
    put(40, 54, 600, 28, lambda x, y: [(230, 230, 230), (200, 60, 60), (60, 160, 60), (90, 90, 90)][(x // 28) % 4 if y % 28 < 20 and x % 28 < 20 else 0])
    put(40, 82, 600, 420, text)
    # A viewer window with a photo-like picture.
    put(window_x, 120, 340, 24, lambda x, y: (70, 70, 70))

    def picture(x, y):
        a, b = photo[(y // 8) % 32][(x // 8) % 32], photo[(y // 8 + 1) % 32][(x // 8) % 32]
        t = (y % 8) / 8.0
        return tuple(int(a[i] * (1 - t) + b[i] * t) for i in range(3))
    put(window_x, 144, 340, 260, picture)
    return [FMT.value(c) for c in px], px


def rows_of(vals, x, y, w, h):
    return [vals[(y + j) * W + x + i] for j in range(h) for i in range(w)]


def zrle_tile_best(tile, tw, th):
    options = [fx.zrle_tile(FMT, tile, tw, th, m) for m in ("packed", "plainrle", "prle", "raw")]
    return min(options, key=len)


def encode(kind, frames):
    stream = fx.server_init(FMT, W, H, b"bench")
    zlib_parts = {}
    z = zlib.compressobj(9)
    streams = fx.TightStreams()
    for vals, rgb in frames:
        rects = []
        if kind == "raw":
            rects.append(fx.rect(0, 0, W, H, 0, fx.enc_raw(FMT, vals)))
        elif kind == "hextile":
            rects.append(fx.rect(0, 0, W, H, 5, fx.enc_hextile(FMT, vals, W, H, ["mono"])))
        elif kind == "zrle":
            # Bands of 64 rows keep each rectangle well inside one message.
            for y in range(0, H, 64):
                h = min(64, H - y)
                tiles = b""
                for x in range(0, W, 64):
                    tw = min(64, W - x)
                    tiles += zrle_tile_best(rows_of(vals, x, y, tw, h), tw, h)
                data = z.compress(tiles) + z.flush(zlib.Z_SYNC_FLUSH)
                zlib_parts.setdefault("zrle.zlib", []).append(data)
                rects.append(fx.rect(0, y, W, h, 16, struct.pack(">I", len(data)) + data))
        else:
            for y in range(0, H, 64):
                h = min(64, H - y)
                for x in range(0, W, 256):
                    w = min(256, W - x)
                    v = rows_of(vals, x, y, w, h)
                    colours = set(v)
                    img = (lambda x0, y0: lambda i, j: rgb[(y0 + j) * W + x0 + i])(x, y)
                    if len(colours) == 1:
                        payload = fx.enc_tight_fill(FMT, v[0], rgb[y * W + x])
                    else:
                        filt, sid = ("palette", 1) if len(colours) <= 256 else ("copy", 0)
                        payload = fx.enc_tight_basic(streams, FMT, img, v, w, h, sid, filt)
                        # The zlib bytes are what follows the compact length.
                        head = 1 if filt == "copy" else 3 + 3 * len(colours)
                        body = payload[head:]
                        n = body[0] & 0x7f
                        skip = 1
                        if body[0] & 0x80:
                            n |= (body[1] & 0x7f) << 7
                            skip = 2
                            if body[1] & 0x80:
                                n |= body[2] << 14
                                skip = 3
                        zlib_parts.setdefault("tight.zlib%d" % sid, []).append(body[skip:skip + n])
                    rects.append(fx.rect(x, y, w, h, 7, payload))
        stream += fx.update(rects)
    return stream, zlib_parts


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    frames = [screen(0, 660), screen(24, 660), screen(24, 600)]
    for kind in ("raw", "hextile", "zrle", "tight"):
        stream, parts = encode(kind, frames)
        with open(os.path.join(out, kind + ".rfb"), "wb") as f:
            f.write(stream)
        for name, pieces in parts.items():
            with open(os.path.join(out, name), "wb") as f:
                f.write(b"".join(pieces))
    # Streams Tight did not use are written empty, so the set is complete.
    for i in range(4):
        path = os.path.join(out, "tight.zlib%d" % i)
        if not os.path.exists(path):
            open(path, "wb").close()


main()
