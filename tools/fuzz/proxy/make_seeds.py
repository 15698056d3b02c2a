#!/usr/bin/env python3
"""Writes the seed corpora of the proxy fuzz targets into corpus/<target>/.

The SOCKS and plain HTTP replies were recorded from tinyproxy 1.11, dante
1.4 and microsocks on loopback; the NTLM challenges are those of MS-NLMP's
examples (sections 4.2.2.3 and 4.2.4.3). Input layouts are described in
FuzzFeed.h and the targets' sources.
"""
import base64
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
NEXT = b"\n--next connection--\n"


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def handshake(options, sizes, stream):
    return bytes([options, len(sizes)]) + bytes(sizes) + stream


def challenge(flags, target_name, target_info):
    """A challenge message laid out as MS-NLMP 2.2.1.2 gives it, with a version."""
    name = target_name.encode("utf-16-le")
    info = b"".join(struct.pack("<HH", k, len(v)) + v for k, v in target_info)
    if target_info:
        info += struct.pack("<HH", 0, 0)
    head = 56
    return (b"NTLMSSP\0" + struct.pack("<I", 2) + struct.pack("<HHI", len(name), len(name), head) +
            struct.pack("<I", flags) + bytes.fromhex("0123456789abcdef") + bytes(8) +
            struct.pack("<HHI", len(info), len(info), head + len(name) if info else 0) +
            bytes.fromhex("060070170000000f") + name + info)


# MS-NLMP 4.2.2.3: target name "Server".
T2_V1 = challenge(0xE20A8233, "Server", [])
# MS-NLMP 4.2.4.3: the same with target information (domain and server names).
T2_V2 = challenge(0xE28A8233, "Server", [(2, "Domain".encode("utf-16-le")), (1, "Server".encode("utf-16-le"))])

# Recorded replies.
TP_OK = b"HTTP/1.0 200 Connection established\r\nProxy-agent: tinyproxy/1.11.1\r\n\r\n"
TP_407 = (b"HTTP/1.0 407 Proxy Authentication Required\r\nServer: tinyproxy/1.11.1\r\n"
          b"Content-Type: text/html\r\nProxy-Authenticate: Basic realm=\"Tinyproxy\"\r\n"
          b"Connection: close\r\n\r\n<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<html>\n"
          b"<head><title>407 Proxy Authentication Required</title></head>\n</html>\n")
TP_403 = (b"HTTP/1.1 403 Access violation\r\nServer: tinyproxy/1.11.1\r\nContent-Type: text/html\r\n"
          b"Connection: close\r\n\r\n<html>\n<head><title>403 Access violation</title></head>\n</html>\n")
TP_GET_OK = (b"HTTP/1.1 200 OK\r\nVia: 1.1 vm (tinyproxy/1.11.1)\r\nContent-Type: text/plain\r\n"
             b"Content-Length: 3\r\n\r\nack")
S4_OK = bytes.fromhex("005ad0097f000001")
S4_REFUSED = bytes.fromhex("005b00097f000001")
S5_NONE = bytes.fromhex("0500")
S5_CONNECT_OK = bytes.fromhex("050000017f000001b547")
S5_REFUSED = bytes.fromhex("050200017f0000010009")
S5_UDP_OK = bytes.fromhex("050000017f000001be99")
S5_USER = bytes.fromhex("0502")
S5_AUTH_OK = bytes.fromhex("0100")
S5_AUTH_BAD = bytes.fromhex("0102")
S5_NO_METHOD = bytes.fromhex("05ff")
S5_UNSPECIFIED_OK = bytes.fromhex("05000001000000000000")


def ntlm_407(token, body=b"", extra=b""):
    scheme = b"NTLM " + token if token else b"NTLM"
    return (b"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: " + scheme + b"\r\n" + extra +
            b"Content-Type: text/html\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)


def main():
    # SOCKS4
    write("socks4", "granted", handshake(0, [], S4_OK + b"tunnel"))
    write("socks4", "granted-split", handshake(0, [1, 3, 0, 2], S4_OK))
    write("socks4", "refused", handshake(0, [5], S4_REFUSED))

    # SOCKS5: options bit 0 UDP, bits 1-2 credentials (1: a user name)
    write("socks5", "connect", handshake(0, [], S5_NONE + S5_CONNECT_OK + b"tunnel"))
    write("socks5", "connect-split", handshake(0, [1, 0, 4], S5_NONE + S5_CONNECT_OK))
    write("socks5", "refused", handshake(0, [3], S5_NONE + S5_REFUSED))
    write("socks5", "udp", handshake(1, [2], S5_NONE + S5_UDP_OK))
    write("socks5", "udp-unspecified", handshake(1, [], S5_NONE + bytes.fromhex("0500000100000000be99")))
    write("socks5", "user", handshake(2, [1], S5_USER + S5_AUTH_OK + S5_UNSPECIFIED_OK))
    write("socks5", "user-rejected", handshake(2, [], S5_USER + S5_AUTH_BAD))
    write("socks5", "no-method", handshake(0, [], S5_NO_METHOD))
    write("socks5", "name", handshake(0, [7], S5_NONE + b"\x05\x00\x00\x03\x0bproxy.local\x01\xbb" + b"data"))
    write("socks5", "ipv6", handshake(2, [9], S5_USER + S5_AUTH_OK + b"\x05\x00\x00\x04" + bytes(15) + b"\x01\x1f\x90"))

    # HTTP: options bits 0-2 credentials (0: a user with a password)
    v1 = base64.b64encode(T2_V1)
    v2 = base64.b64encode(T2_V2)
    write("http", "connect", handshake(0, [], TP_OK + b"tunnel"))
    write("http", "connect-split", handshake(0, [7, 1, 0, 30], TP_OK))
    write("http", "basic", handshake(0, [], TP_407 + NEXT + TP_OK))
    write("http", "refused-get", handshake(0, [13], TP_403 + NEXT + TP_GET_OK + b"tunnel"))
    write("http", "ntlm-connect", handshake(0, [], ntlm_407(b"", b"", b"Proxy-Authenticate: Basic realm=\"q\"\r\n") + NEXT +
                                            ntlm_407(v2, b"<html>denied</html>") + TP_OK))
    write("http", "ntlm-connect-v1", handshake(2, [11, 2], ntlm_407(b"") + NEXT + ntlm_407(v1, b"x") + TP_OK))
    write("http", "ntlm-get", handshake(0, [], TP_403 + NEXT + ntlm_407(b"") + NEXT + ntlm_407(v2, b"no") +
                                        TP_GET_OK))
    write("http", "basic-get", handshake(0, [5], TP_403 + NEXT +
                                         b"HTTP/1.1 407 Auth\r\nProxy-Authenticate: Basic realm=\"r\"\r\n\r\n" + NEXT +
                                         b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                         b"3;x=y\r\nack\r\n0\r\nTrailer: t\r\n\r\ntunnel"))
    write("http", "continue", handshake(0, [], b"HTTP/1.1 100 Continue\r\n\r\n" + TP_OK))
    # Near the limits: a head just under 16 KiB, a chunk line over 1 KiB,
    # bodies over 1 MiB (run with -max_len=40000 to grow around them).
    pad = b"X-Pad: " + b"a" * (16384 - 2 - len(TP_OK) - 9) + b"\r\n"
    write("http", "long-head", handshake(0, [200], TP_OK[:-2] + pad + b"\r\n"))
    write("http", "head-over-16kib", handshake(0, [], TP_OK[:-2] + b"X" * 8 + pad + b"\r\n"))
    write("http", "long-chunk-line", handshake(0, [], TP_403 + NEXT + b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                               b"3;" + b"e" * 1100 + b"\r\nack\r\n0\r\n\r\n"))
    write("http", "chunks-over-1mib", handshake(0, [], TP_403 + NEXT + b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                b"100001\r\n" + b"z" * 64))
    write("http", "ntlm-body-over-1mib", handshake(0, [], ntlm_407(b"") + NEXT +
                                                   ntlm_407(v1).replace(b"Length: 0", b"Length: 1048577")))

    # NTLM: byte 0 options, byte 1 output room (0: 1019 bytes)
    write("ntlm", "v1", bytes([0, 0]) + T2_V1)
    write("ntlm", "v2-domain", bytes([8, 0]) + T2_V2)
    write("ntlm", "v2-text-utf8", bytes([1 | 2, 0]) + v2)
    write("ntlm", "v1-text-tight", bytes([1 | 6, 60]) + v1)

    # Base64: byte 0 output room (0: exactly what is needed)
    write("base64", "challenge", bytes([0]) + v2)
    write("base64", "padded", bytes([0]) + b"YWxpY2U6d29uZGVyOmxhbmQ=")
    write("base64", "padded2", bytes([3]) + b"QQ==")
    write("base64", "bad", bytes([0]) + b"TlRM=A==")


if __name__ == "__main__":
    sys.exit(main())
