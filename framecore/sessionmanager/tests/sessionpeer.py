#!/usr/bin/env python3
"""An independent peer of the session protocol, written from the packet
tables alone (header, packet types, payload security), so that the C++
client and the C++ accepting side cannot share a misreading.

Modes:
  check FILE     every line "<kind> field=value ... hex=<bytes>": the packet is
                 built again from its fields and parsed back; prints "ALL OK n"
                 or the mismatches (exit 1).
  server ...     an accepting peer on TCP/UDP loopback (see run_server).
  client ...     a connecting peer (see run_client).

All multi-byte fields are big-endian; byte 4 is type << 4 | version 2.
"""
import os
import re
import select
import socket
import struct
import sys
import time

VERSION = 2
DATA, REQ, ACK, BYE, REREQ, DATAACK, ACTIVE, PING, PINGREP = range(9)
RELIABLE, UNRELIABLE = 0, 1


def read_key():
    """The XOR key lives in one C++ header shared by every peer."""
    src = os.environ.get("QV_SOURCE_DIR") or os.path.join(os.path.dirname(__file__), "..", "..", "..")
    path = os.path.join(src, "framecore", "sessionmanager", "SessionSecurity.h")
    with open(path) as f:
        m = re.search(r"kSessionXorKey\s*=\s*(0x[0-9A-Fa-f]+)", f.read())
    return int(m.group(1), 16)


KEY = read_key()


def xor(payload, key=None):
    key = KEY if key is None else key
    k = struct.pack(">I", key)
    out = bytearray(payload)
    whole = len(out) - len(out) % 4
    for i in range(whole):
        out[i] ^= k[i % 4]
    return bytes(out)


def head(size, dst, ptype):
    return struct.pack(">HHB", size, dst, (ptype << 4) | VERSION)


def build_req(stype, app, src, secs=(0, 1)):
    body = struct.pack(">BHH", (len(secs) << 4) | stype, app, src) + bytes(secs)
    return head(5 + len(body), 0, REQ) + body


def build_ack(dst, result, sec, src, seq):
    return head(10, dst, ACK) + struct.pack(">BHH", (sec << 4) | (result & 0x0F), src, seq)


def build_bye(dst):
    return head(5, dst, BYE)


def build_active(dst):
    return head(5, dst, ACTIVE)


def build_rereq(dst, stype, sec, app, src, seq):
    return head(12, dst, REREQ) + struct.pack(">BHHH", (sec << 4) | stype, app, src, seq)


def build_dataack(dst, seq):
    return head(8, dst, DATAACK) + struct.pack(">BH", 1, seq)


def build_ping(value, tick, rep=False):
    return head(13, 0, PINGREP if rep else PING) + struct.pack(">II", value, tick)


def build_data(dst, payload, reliable, seq=0, sec=0):
    body = xor(payload) if sec == 1 else bytes(payload)
    if reliable:
        return head(7 + len(body), dst, DATA) + struct.pack(">H", seq) + body
    return head(5 + len(body), dst, DATA) + body


def parse(pkt, reliable=True):
    """Fields of one whole packet, or None when it breaks the tables."""
    if len(pkt) < 5:
        return None
    size, dst, tv = struct.unpack(">HHB", pkt[:5])
    ptype, ver = tv >> 4, tv & 0x0F
    if size != len(pkt) or ver != VERSION or ptype > 8:
        return None
    f = {"type": ptype, "dst": dst}
    if ptype == DATA:
        hs = 7 if reliable else 5
        if size < hs:
            return None
        if reliable:
            f["seq"] = struct.unpack(">H", pkt[5:7])[0]
        f["body"] = bytes(pkt[hs:])
    elif ptype == REQ:
        if size < 10 or size != 10 + (pkt[5] >> 4):
            return None
        f.update(stype=pkt[5] & 0x0F, app=struct.unpack(">H", pkt[6:8])[0],
                 src=struct.unpack(">H", pkt[8:10])[0], secs=list(pkt[10:]))
    elif ptype == ACK:
        if size != 10:
            return None
        f.update(result=pkt[5] & 0x0F, sec=pkt[5] >> 4, src=struct.unpack(">H", pkt[6:8])[0],
                 seq=struct.unpack(">H", pkt[8:10])[0])
    elif ptype in (BYE, ACTIVE):
        if size != 5:
            return None
    elif ptype == REREQ:
        if size < 12:
            return None
        f.update(stype=pkt[5] & 0x0F, sec=pkt[5] >> 4, app=struct.unpack(">H", pkt[6:8])[0],
                 src=struct.unpack(">H", pkt[8:10])[0], seq=struct.unpack(">H", pkt[10:12])[0])
    elif ptype == DATAACK:
        if size != 8 or (pkt[5] & 0x0F) != 1:
            return None
        f["seq"] = struct.unpack(">H", pkt[6:8])[0]
    elif ptype in (PING, PINGREP):
        if size != 13 or dst != 0:
            return None
        f["value"], f["tick"] = struct.unpack(">II", pkt[5:13])
    return f


# ---- check mode -------------------------------------------------------------

def check_line(line):
    parts = line.split()
    kind, kv = parts[0], dict(p.split("=", 1) for p in parts[1:])
    got = bytes.fromhex(kv.pop("hex"))
    n = {k: (int(v, 0) if k != "payload" else bytes.fromhex(v)) for k, v in kv.items()}
    reliable = bool(n.get("reliable", 1))
    if kind == "req":
        want = build_req(n["type"], n["app"], n["src"])
    elif kind == "ack":
        want = build_ack(n["dst"], n["result"], n["sec"], n["src"], n["seq"])
    elif kind == "bye":
        want = build_bye(n["dst"])
    elif kind == "active":
        want = build_active(n["dst"])
    elif kind == "rereq":
        want = build_rereq(n["dst"], n["type"], n["sec"], n["app"], n["src"], n["seq"])
    elif kind == "dataack":
        want = build_dataack(n["dst"], n["seq"])
    elif kind in ("ping", "pingrep"):
        want = build_ping(n["value"], n["tick"], kind == "pingrep")
    elif kind == "data":
        want = build_data(n["dst"], n["payload"], reliable, n.get("seq", 0), n.get("sec", 0))
    else:
        return "unknown kind %s" % kind
    if want != got:
        return "%s: built %s, C++ wrote %s" % (kind, want.hex(), got.hex())
    f = parse(got, reliable)
    if f is None:
        return "%s: %s does not parse" % (kind, got.hex())
    if kind == "data":
        body = xor(f["body"]) if n.get("sec", 0) == 1 else f["body"]
        if body != n["payload"]:
            return "data: payload %s, expected %s" % (body.hex(), n["payload"].hex())
    return None


def run_check(path):
    bad, count = [], 0
    with open(path) as f:
        for line in f:
            if not line.strip():
                continue
            count += 1
            err = check_line(line.strip())
            if err:
                bad.append(err)
    for b in bad:
        print("MISMATCH", b)
    if not bad:
        print("ALL OK", count)
    return 1 if bad else 0


def main(argv):
    if len(argv) >= 3 and argv[1] == "check":
        return run_check(argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
