#!/usr/bin/env python3
"""An independent peer of the session protocol, written from the packet
tables alone (header, packet types, payload security), so that the C++
client and the C++ accepting side cannot share a misreading.

Modes:
  check FILE     every line "<kind> field=value ... hex=<bytes>": the packet is
                 built again from its fields and parsed back; prints "ALL OK n"
                 or the mismatches (exit 1).
  server APP SEC                         an accepting peer on loopback; prints
                                         "PORT tcp udp" first (see run_server).
  client TCPPORT UDPPORT APP SEC COUNT   a connecting peer (see run_client).

All multi-byte fields are big-endian; byte 4 is type << 4 | version 2.
"""
import os
import re
import select
import socket
import struct
import sys
import time
import traceback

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


# ---- a live peer --------------------------------------------------------------

class Fail(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Fail(what)


def recv_exact(sock, n, timeout=20.0):
    sock.settimeout(timeout)
    out = b""
    while len(out) < n:
        chunk = sock.recv(n - len(out))
        if not chunk:
            return None
        out += chunk
    return out


def recv_packet(sock, timeout=20.0):
    """One packet of a TCP stream: the header says how long it is."""
    head = recv_exact(sock, 5, timeout)
    if head is None:
        return None
    size = struct.unpack(">H", head[:2])[0]
    check(size >= 5, "packet size %d below the header" % size)
    body = recv_exact(sock, size - 5, timeout) if size > 5 else b""
    if body is None:
        return None
    return head + body


class Endpoint:
    """One end of a reliable session: numbering, acknowledgement, resending."""

    def __init__(self, my_id, sec):
        self.my_id, self.peer_id, self.sec = my_id, 0, sec
        self.last_recv = 0xFFFF  # nothing received yet
        self.send_seq = 0
        self.unacked = []  # (seq, packet)
        self.received = []

    def data(self, payload):
        pkt = build_data(self.peer_id, payload, True, self.send_seq, self.sec)
        self.unacked.append((self.send_seq, pkt))
        self.send_seq = (self.send_seq + 1) & 0xFFFF
        return pkt

    def acked(self, seq):
        while self.unacked and ((seq - self.unacked[0][0]) & 0xFFFF) < 0x8000:
            self.unacked.pop(0)

    def on_data(self, f):
        check(f["seq"] == (self.last_recv + 1) & 0xFFFF,
              "data %d after %d" % (f["seq"], self.last_recv))
        self.last_recv = f["seq"]
        body = xor(f["body"]) if self.sec == 1 else f["body"]
        self.received.append(body)
        return body


def run_server(argv):
    """Accepts one reliable session over TCP (and answers Pings over UDP),
    echoes every data packet, takes the session back after a broken link
    (Rereq), and ends at the peer's Bye."""
    app, sec = int(argv[0]), int(argv[1])
    lsock = socket.socket()
    lsock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    lsock.bind(("127.0.0.1", 0))
    lsock.listen(4)
    usock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    usock.bind(("127.0.0.1", 0))
    print("PORT %d %d" % (lsock.getsockname()[1], usock.getsockname()[1]), flush=True)
    ep = Endpoint(0x0BAD, sec)
    pings = reconnects = 0

    def wait_conn():
        nonlocal pings
        while True:
            r, _, _ = select.select([lsock, usock], [], [], 20.0)
            check(r, "no connection")
            if usock in r:
                dgram, src = usock.recvfrom(2048)
                f = parse(dgram)
                if f and f["type"] == PING:
                    usock.sendto(build_ping(f["value"], f["tick"], True), src)
                    pings += 1
                continue
            conn, _ = lsock.accept()
            return conn

    conn = wait_conn()
    req = parse(recv_exact(conn, 12))
    check(req and req["type"] == REQ, "first packet is no SessionReq")
    check(req["secs"] == [0, 1] and req["app"] == app and req["stype"] == RELIABLE,
          "SessionReq fields %r" % req)
    ep.peer_id = req["src"]
    conn.sendall(build_ack(ep.peer_id, 0, sec, ep.my_id, 0))
    while True:
        pkt = recv_packet(conn)
        if pkt is None:
            # The link broke: the peer comes back with a Rereq.
            conn.close()
            conn = wait_conn()
            f = parse(recv_exact(conn, 12))
            check(f and f["type"] == REREQ, "reconnection starts without a Rereq")
            check(f["dst"] == ep.my_id and f["src"] == ep.peer_id and f["stype"] == RELIABLE and f["sec"] == sec,
                  "Rereq fields %r" % f)
            conn.sendall(build_ack(ep.peer_id, 0, sec, ep.my_id, ep.last_recv))
            ep.acked(f["seq"])
            reconnects += 1
            first = parse(recv_packet(conn))
            check(first and first["type"] == ACTIVE, "no Active after the Rereq's ack")
            for _, old in ep.unacked:
                conn.sendall(old)
            continue
        f = parse(pkt)
        check(f is not None, "malformed packet %s" % pkt.hex())
        check(f["dst"] == ep.my_id, "packet for %d" % f["dst"])
        if f["type"] == DATA:
            body = ep.on_data(f)
            conn.sendall(build_dataack(ep.peer_id, ep.last_recv))
            if body == b"close-now":
                conn.shutdown(socket.SHUT_RDWR)
                continue
            conn.sendall(ep.data(b"echo:" + body))
        elif f["type"] == DATAACK:
            ep.acked(f["seq"])
        elif f["type"] == BYE:
            print("DONE received=%d reconnects=%d pings=%d" % (len(ep.received), reconnects, pings), flush=True)
            return 0


def run_client(argv):
    """Opens sessions to our accepting side: a reliable one over TCP whose
    link it breaks and restores with a Rereq, and an unreliable one over
    UDP with a repeated SessionReq. The accepting side echoes data."""
    tcp_port, udp_port, app, sec, count = (int(a) for a in argv[:5])
    ep = Endpoint(0x0123, sec)
    conn = socket.create_connection(("127.0.0.1", tcp_port), 20)
    conn.sendall(build_req(RELIABLE, app, ep.my_id))
    ack = parse(recv_exact(conn, 10))
    check(ack and ack["type"] == ACK and ack["dst"] == ep.my_id, "no SessionAck")
    check(ack["result"] == 0 and ack["sec"] == sec and ack["src"] != 0 and ack["seq"] == 0, "ack %r" % ack)
    ep.peer_id = ack["src"]
    conn.sendall(build_active(ep.peer_id))

    def exchange(first, n):
        for i in range(first, first + n):
            conn.sendall(ep.data(b"msg %d" % i))
        want = first + n
        while len(ep.received) < want:
            pkt = recv_packet(conn)
            check(pkt is not None, "link closed with %d of %d echoes" % (len(ep.received), want))
            f = parse(pkt)
            check(f is not None and f["dst"] == ep.my_id, "bad packet %s" % pkt.hex())
            if f["type"] == DATA:
                body = ep.on_data(f)
                check(body == b"echo:msg %d" % (len(ep.received) - 1), "echo %r" % body)
                conn.sendall(build_dataack(ep.peer_id, ep.last_recv))
            elif f["type"] == DATAACK:
                ep.acked(f["seq"])

    exchange(0, count)
    # Break the link and come back for the same session.
    conn.close()
    conn = socket.create_connection(("127.0.0.1", tcp_port), 20)
    conn.sendall(build_rereq(ep.peer_id, RELIABLE, sec, app, ep.my_id, ep.last_recv))
    ack = parse(recv_exact(conn, 10))
    check(ack and ack["type"] == ACK and ack["result"] == 0 and ack["src"] == ep.peer_id, "Rereq ack %r" % ack)
    check(ack["seq"] == count - 1, "the acceptor has %d, not %d" % (ack["seq"], count - 1))
    ep.acked(ack["seq"])
    conn.sendall(build_active(ep.peer_id))
    for _, old in ep.unacked:
        conn.sendall(old)
    exchange(count, count)
    conn.sendall(build_bye(ep.peer_id))
    conn.close()

    # A Rereq for a session that does not exist is refused.
    bad = socket.create_connection(("127.0.0.1", tcp_port), 20)
    bad.sendall(build_rereq(0x7777, RELIABLE, sec, app, 0x0124, 0))
    ack = parse(recv_exact(bad, 10))
    check(ack and ack["result"] == 15 and ack["dst"] == 0x0124, "unknown Rereq answered %r" % ack)
    bad.close()

    u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    u.settimeout(20)
    u.sendto(build_ping(0x0100007F, 4242), ("127.0.0.1", udp_port))
    rep = parse(u.recvfrom(2048)[0])
    check(rep and rep["type"] == PINGREP and rep["value"] == 0x0100007F and rep["tick"] == 4242, "PingRep %r" % rep)
    # An unreliable session over UDP; the request is sent twice.
    ids = []
    for _ in range(2):
        u.sendto(build_req(UNRELIABLE, app, 0x0321), ("127.0.0.1", udp_port))
        ack = parse(u.recvfrom(2048)[0])
        check(ack and ack["type"] == ACK and ack["result"] == 0 and ack["dst"] == 0x0321, "UDP ack %r" % ack)
        ids.append(ack["src"])
    check(ids[0] == ids[1], "a repeated SessionReq got ids %r" % ids)
    u.sendto(build_active(ids[0]), ("127.0.0.1", udp_port))
    u.sendto(build_data(ids[0], b"datagram", False, 0, sec), ("127.0.0.1", udp_port))
    while True:
        f = parse(u.recvfrom(2048)[0], reliable=False)
        check(f is not None and f["dst"] == 0x0321, "bad datagram")
        if f["type"] == DATA:
            body = xor(f["body"]) if sec == 1 else f["body"]
            check(body == b"echo:datagram", "UDP echo %r" % body)
            break
    u.sendto(build_bye(ids[0]), ("127.0.0.1", udp_port))
    print("DONE sent=%d" % (2 * count), flush=True)
    return 0


def main(argv):
    if len(argv) >= 3 and argv[1] == "check":
        return run_check(argv[2])
    try:
        if len(argv) >= 4 and argv[1] == "server":
            return run_server(argv[2:])
        if len(argv) >= 7 and argv[1] == "client":
            return run_client(argv[2:])
    except (Fail, OSError) as e:
        traceback.print_exc(file=sys.stdout)  # where it failed, for the test's report
        print("FAIL", e, flush=True)
        return 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
