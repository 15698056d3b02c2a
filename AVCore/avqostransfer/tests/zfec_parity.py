#!/usr/bin/env python3
"""Prints parity packets k..n-1 computed by Debian's zfec for the cases in a file.

Same input format as rs_reference.py. Exit status 77 when zfec is not installed.
"""

import sys

try:
    import zfec
except ImportError:
    sys.exit(77)


def main():
    lines = [l for l in open(sys.argv[1]).read().split("\n")]
    pos = 0
    out = []
    while pos < len(lines):
        if not lines[pos].strip():
            pos += 1
            continue
        k, n, size = map(int, lines[pos].split())
        data = [bytes.fromhex(lines[pos + 1 + j].strip()) for j in range(k)]
        pos += 1 + k
        if n > k:
            enc = zfec.Encoder(k, n)
            for p in enc.encode(data, list(range(k, n))):
                out.append(bytes(p).hex())
    sys.stdout.write("\n".join(out) + ("\n" if out else ""))


if __name__ == "__main__":
    main()
