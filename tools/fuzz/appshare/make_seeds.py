#!/usr/bin/env python3
"""Seed inputs for the sharing viewer's fuzz targets, cut from the RFB
fixtures of the decoder tests (and, when ffmpeg is there, one H.264 frame
for the video decoder).

Usage: make_seeds.py OUTPUT_FOLDER (the committed seeds: corpus)
Writes OUTPUT_FOLDER/<target>/<case> for the targets msg_reader, frames and
raw, rre, hextile, zrle, tight, video. Inputs that once made a target fail
are kept beside them, named after what they found.
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
GENERATOR = os.path.join(ROOT, "appshare", "WVncMP", "tests", "fixtures", "make_rfb_fixtures.py")

# The formats of FuzzSupport.h, in its order.
FORMATS = [
    "32 24 0 1 255 255 255 16 8 0", "32 24 0 1 255 255 255 0 8 16", "32 24 0 1 255 255 255 24 16 8",
    "32 24 1 1 255 255 255 16 8 0", "16 16 0 1 31 63 31 11 5 0", "16 15 0 1 31 31 31 10 5 0",
    "8 8 0 1 7 7 3 0 3 6", "8 8 0 0 0 0 0 0 0 0",
]
NAMES = {0: "raw", 2: "rre", 5: "hextile", 7: "tight", 8: "video", 16: "zrle"}


def cases():
    with tempfile.NamedTemporaryFile(suffix=".txt") as f:
        subprocess.run([sys.executable, GENERATOR, f.name], check=True)
        block = {}
        for line in open(f.name):
            key, _, rest = line.rstrip("\n").partition(" ")
            if key == "case":
                block = {"name": rest}
            elif key == "end":
                yield block
            else:
                block[key] = rest


def rects(stream, bpp):
    """(encoding, x, y, w, h, payload) of every ordinary rectangle."""
    name_len = struct.unpack(">I", stream[20:24])[0]
    pos = 24 + name_len
    out = []
    while pos < len(stream):
        t = stream[pos]
        if t == 10:
            pos += 20
            continue
        assert t == 0, t
        count = struct.unpack(">H", stream[pos + 2:pos + 4])[0]
        pos += 4
        for _ in range(count):
            x, y, w, h, enc = struct.unpack(">HHHHi", stream[pos:pos + 12])
            pos += 12
            if enc == -224:
                break
            if enc == -239:
                pos += w * h * bpp // 8 + (w + 7) // 8 * h
                continue
            if enc == -223:
                continue
            n = struct.unpack(">I", stream[pos:pos + 4])[0]
            out.append((enc, x, y, w, h, stream[pos + 4:pos + 4 + n]))
            pos += 4 + n
    return out


def write(folder, target, name, data):
    os.makedirs(os.path.join(folder, target), exist_ok=True)
    with open(os.path.join(folder, target, name), "wb") as f:
        f.write(data)


def frames(stream):
    """The stream as sharing frames of messages up to 100,000 bytes."""
    out = b""
    seq = 0
    for at in range(0, len(stream), 100000):
        msg = stream[at:at + 100000]
        parts = [msg[i:i + 64512] for i in range(0, len(msg), 64512)]
        for i, p in enumerate(parts):
            frame = struct.pack("<HHBB", 0x1304, seq, len(parts), i) + p
            out += struct.pack("<H", len(frame)) + frame
        seq += 1
    return out


def video_seed(folder):
    w, h = 64, 32
    with tempfile.TemporaryDirectory() as d:
        ppm = os.path.join(d, "in.ppm")
        with open(ppm, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (w, h) + bytes([200, 30, 30]) * (w * h))
        try:
            h264 = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", ppm, "-c:v", "libx264", "-pix_fmt",
                                   "yuv420p", "-f", "h264", "-"], check=True, capture_output=True).stdout
        except (OSError, subprocess.CalledProcessError):
            return
    payload = struct.pack(">I", len(h264) + 1) + b"\x30" + h264
    if len(payload) < 65536:
        write(folder, "video", "h264", bytes([0, w - 1, h - 1, 0, 0, w, h]) + struct.pack("<H", len(payload)) + payload)


def main():
    folder = sys.argv[1]
    for c in cases():
        if c["name"] == "zrle_noise_high32":
            continue  # as zrle_noise_native, for another format
        stream = bytes.fromhex(c["stream"])
        write(folder, "msg_reader", c["name"], b"\x00" + stream)
        if c["name"] in ("plain_native", "zrle_native", "tight_native"):
            # The same streams cut into messages of 7 bytes.
            write(folder, "msg_reader", c["name"] + "_by7", b"\x07" + stream)
        write(folder, "frames", c["name"], frames(stream))
        fmt = c["format"]
        if fmt not in FORMATS:
            continue
        w, h = (int(v) for v in c["desktop"].split())
        bpp = int(fmt.split()[0])
        per = {}
        for enc, x, y, rw, rh, payload in rects(stream, bpp):
            if enc in NAMES and len(payload) < 65536 and w <= 256 and h <= 256:
                per.setdefault(enc, b"")
                per[enc] += bytes([x, y, rw, rh]) + struct.pack("<H", len(payload)) + payload
        for enc, body in per.items():
            write(folder, NAMES[enc], c["name"], bytes([FORMATS.index(fmt), w - 1, h - 1]) + body)
    video_seed(folder)


main()
