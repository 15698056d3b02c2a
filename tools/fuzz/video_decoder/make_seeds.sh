#!/usr/bin/env bash
# Writes a seed corpus for fuzz_video_decoder into the given folder: short
# H.264 and VP8 clips made by ffmpeg, cut into packets in the fuzzer's format.
set -euo pipefail
out="${1:?usage: make_seeds.sh FOLDER}"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
ffmpeg -v error -y -f lavfi -i testsrc2=size=176x144:rate=15 -frames:v 6 \
    -c:v libx264 -tune zerolatency -g 3 -bsf:v h264_metadata=aud=insert -f h264 "$tmp/a.h264"
ffmpeg -v error -y -f lavfi -i testsrc2=size=176x144:rate=15 -frames:v 6 \
    -c:v libvpx -deadline realtime -g 3 -f ivf "$tmp/a.ivf"
python3 - "$tmp" "$out" <<'PY'
import struct, sys
tmp, out = sys.argv[1], sys.argv[2]
def seed(name, head, packets):
    with open(f"{out}/{name}", "wb") as f:
        f.write(bytes(head))
        for p in packets:
            f.write(struct.pack("<H", len(p)) + p)
h264 = open(f"{tmp}/a.h264", "rb").read()
aus = [b"\x00\x00\x00\x01\x09" + a for a in h264.split(b"\x00\x00\x00\x01\x09") if a]
vp8 = open(f"{tmp}/a.ivf", "rb").read()
frames, pos = [], struct.unpack("<H", vp8[6:8])[0]
while pos + 12 <= len(vp8):
    n = struct.unpack("<I", vp8[pos:pos + 4])[0]
    frames.append(vp8[pos + 12:pos + 12 + n]); pos += 12 + n
for fmt in range(4):
    seed(f"h264-{fmt}", [0 | fmt << 2, 0], aus)
    seed(f"vp8-{fmt}", [1 | fmt << 2, 0], frames)
    seed(f"h264-small-{fmt}", [0 | fmt << 2, 1], aus[:2])
seed("wmv9", [2, 0], [b"I\x04\x00\x00\x00\x40\x00\x10\x81" + b"\x00" * 40, b"\x00" * 30])
PY
