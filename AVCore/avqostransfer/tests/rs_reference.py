#!/usr/bin/env python3
"""Independent model of the erasure code's parity, for cross-checking the C++ code.

Written from the construction alone, with deliberately different methods:
the field is built by carry-less multiplication, the top block of the
Vandermonde matrix is inverted by plain Gauss-Jordan elimination (not the
fast Vandermonde method), and products are computed bit by bit.

Field: GF(2^8) with x^8 + x^4 + x^3 + x^2 + 1 (0x11D), generator a = 2.
V is n x k: row 0 = (1, 0, ..., 0); row r + 1 = (a^(r*c) for c in 0..k-1).
G = V[k..n-1] * inverse(V[0..k-1]); parity packet i = sum_j G[i][j] * data[j].

Input file: cases of the form
    k n size
    <k lines, each a data packet in hex>
Output: for each case, n - k lines of parity packets k..n-1 in hex.
"""

import sys

POLY = 0x11D


def gf_mul(a, b):
    r = 0
    while b:
        if b & 1:
            r ^= a
        b >>= 1
        a <<= 1
        if a & 0x100:
            a ^= POLY
    return r


def gf_pow(a, e):
    r = 1
    for _ in range(e):
        r = gf_mul(r, a)
    return r


def gf_inv(a):
    # a^254 is the inverse in a field of 256 elements
    assert a != 0
    return gf_pow(a, 254)


def invert(m):
    k = len(m)
    a = [row[:] + [1 if i == j else 0 for j in range(k)] for i, row in enumerate(m)]
    for col in range(k):
        piv = next(r for r in range(col, k) if a[r][col] != 0)
        a[col], a[piv] = a[piv], a[col]
        inv = gf_inv(a[col][col])
        a[col] = [gf_mul(inv, x) for x in a[col]]
        for r in range(k):
            if r != col and a[r][col]:
                f = a[r][col]
                a[r] = [x ^ gf_mul(f, y) for x, y in zip(a[r], a[col])]
    return [row[k:] for row in a]


def encoding_rows(k, n):
    alpha_pow = [gf_pow(2, e) for e in range(255)]
    v = [[1] + [0] * (k - 1)]
    for r in range(n - 1):
        v.append([alpha_pow[(r * c) % 255] for c in range(k)])
    top_inv = invert(v[:k])
    g = []
    for i in range(k, n):
        g.append([0] * k)
        for j in range(k):
            acc = 0
            for t in range(k):
                acc ^= gf_mul(v[i][t], top_inv[t][j])
            g[-1][j] = acc
    return g


def main():
    lines = open(sys.argv[1]).read().split("\n")
    pos = 0
    mul = [[gf_mul(a, b) for b in range(256)] for a in range(256)]
    out = []
    while pos < len(lines):
        if not lines[pos].strip():
            pos += 1
            continue
        k, n, size = map(int, lines[pos].split())
        data = [bytes.fromhex(lines[pos + 1 + j].strip()) for j in range(k)]
        pos += 1 + k
        assert all(len(d) == size for d in data)
        for row in encoding_rows(k, n):
            p = bytearray(size)
            for j in range(k):
                c = row[j]
                if c:
                    m = mul[c]
                    d = data[j]
                    for b in range(size):
                        p[b] ^= m[d[b]]
            out.append(p.hex())
    sys.stdout.write("\n".join(out) + ("\n" if out else ""))


if __name__ == "__main__":
    main()
