#!/usr/bin/env python3
"""Cuts fuzz seeds out of a real run and out of the bundle's own files.

capture.sh runs end-to-end tests with RunRecorder.c preloaded; this reads what
it recorded and writes, below the given tools/fuzz folder, the seeds of the
targets that read what a server sends or a client keeps:

  sessionmanager/corpus_packets   session packets (both ends read them)
  wmultiavmp/corpus               media control commands, channel messages
  FileMP/corpus                   transfer messages, file-server commands
  meetingcore/corpus_update       update-check replies
  meetingcore/corpus_files        settings, config.xml, QosCfg.xml, votes,
                                  saved passwords
  localservice/corpus             localservice.xml as the runs had it
  platform/corpus_wav             what the virtual speakers recorded
  launch/corpus                   launch URLs and instance lines of the
                                  windowed runs, the bundle's property lists
                                  and string tables

and, into STREAMS, each media channel's messages in order, for
qv-media-seeds. Each seed starts with its target's selector byte where the
target has one. Payloads of session data packets are taken back out of the
session's XOR form (the key is the session layer's constant). Of each kind
it keeps a few samples, the smallest and the largest under 16 KiB.

  cut_seeds.py CAPTURE_DIR TOOLS_FUZZ_DIR STREAMS_DIR
"""
import glob
import hashlib
import os
import re
import sys
import zlib

XOR_KEY = bytes.fromhex('5A3CC3A5')
PER_KIND = 3
MAX_SEED = 16384

# Selector bytes, as the harnesses read them.
SESSION_SELECTORS = {1: 0, 2: 1, 4: 2, 5: 3, 7: 4, 8: 4}  # packet type -> selector
SESSION_DATA_RELIABLE, SESSION_DATA_UNRELIABLE = 5, 6
MEDIA_COMMAND, MEDIA_RECEIVER, MEDIA_SENDER = 0, 1, 2
FILE_TRANSFER, FILE_SERVER = 0, 1
SETTINGS, CONFIG, QOSCFG, QOSDATA, VOTE, PASSWORD = range(6)
LAUNCH_URL, INSTANCE_LINE, PROPERTY_LIST, STRING_TABLE = range(4)
TRANSFER_IDS = {0x1402, 0x1410, 0x1411, 0x1414, 0x1415, 0x1420, 0x1421, 0x1422, 0x1423, 0x1424, 0x1425}


def unxor(data):
    whole = len(data) & ~3
    return bytes(b ^ XOR_KEY[i & 3] for i, b in enumerate(data[:whole])) + data[whole:]


def session_packets(stream):
    """The packets of a TCP session stream; None when it is no such stream."""
    out, at = [], 0
    while at + 5 <= len(stream):
        size = int.from_bytes(stream[at:at + 2], 'big')
        if size < 5 or at + size > len(stream) or stream[at + 4] & 0x0F != 2:
            return out or None
        out.append(stream[at:at + size])
        at += size
    return out


def datagrams(blob):
    out, at = [], 0
    while at + 4 <= len(blob):
        n = int.from_bytes(blob[at:at + 4], 'little')
        out.append(blob[at + 4:at + 4 + n])
        at += 4 + n
    return out


class Seeds:
    def __init__(self):
        self.kinds = {}

    def add(self, target, kind, data):
        self.kinds.setdefault((target, kind), {})[hashlib.sha1(data).hexdigest()] = data

    def write(self, root):
        written = 0
        for (target, kind), found in sorted(self.kinds.items()):
            ordered = sorted((d for d in found.values() if len(d) <= MAX_SEED), key=len)
            keep = ordered[:PER_KIND - 1] + ordered[-1:] if len(ordered) > PER_KIND else ordered
            folder = os.path.join(root, target)
            os.makedirs(folder, exist_ok=True)
            for i, data in enumerate(keep):
                with open(os.path.join(folder, '%s-%d' % (kind, i)), 'wb') as f:
                    f.write(data)
                written += 1
        return written


def classify_payload(seeds, payload, udp):
    if not payload:
        return
    if payload.startswith(b'<cmd') and re.search(rb'id="87(0[2-9])"', payload[:40]):
        seeds.add('wmultiavmp/corpus', 'command-' + re.search(rb'id="(\d+)"', payload).group(1).decode(),
                  bytes([MEDIA_COMMAND]) + payload)
        return
    if udp and payload[0] in (5, 6, 17, 18):
        # Replies of type 17 and quality data reach senders, the rest receivers.
        if payload[0] in (5, 6, 18):
            seeds.add('wmultiavmp/corpus', 'receiver-%d' % payload[0], bytes([MEDIA_RECEIVER]) + payload)
        if payload[0] in (6, 17):
            seeds.add('wmultiavmp/corpus', 'sender-%d' % payload[0], bytes([MEDIA_SENDER]) + payload)
        return
    if len(payload) >= 2 and int.from_bytes(payload[:2], 'little') in TRANSFER_IDS:
        seeds.add('FileMP/corpus', 'transfer-%04x' % int.from_bytes(payload[:2], 'little'),
                  bytes([FILE_TRANSFER]) + payload)
        return
    if payload[0] in (0, 1):
        try:
            body = payload[1:] if payload[0] == 0 else zlib.decompress(payload[1:])
        except zlib.error:
            return
        m = re.match(rb'\s*<cmd id="(88\d\d)"', body)
        if m:
            seeds.add('FileMP/corpus', 'fileserver-' + m.group(1).decode(), bytes([FILE_SERVER]) + payload)


def traffic(seeds, capture, streams):
    channels = 0
    for name in sorted(os.listdir(capture)):
        m = re.match(r'(.+)-(\d+)-(\d+)-(tcp|udp)-(\d+)-(\d+)$', name)
        if not m or m.group(1) not in ('qv-driver', 'qv-localservice') or m.group(6) == '0':
            continue
        client = m.group(1) == 'qv-driver'
        with open(os.path.join(capture, name), 'rb') as f:
            blob = f.read()
        udp = m.group(4) == 'udp'
        packets = datagrams(blob) if udp else session_packets(blob)
        if packets is None:
            # Plain TCP: the update service's reply is the one the client reads.
            if client and len(blob) >= 8 and b'10010' in blob[8:80]:
                seeds.add('meetingcore/corpus_update', 'reply', blob)
            continue
        secure, channel = {}, []
        for p in packets:
            if len(p) < 5:
                continue
            kind = p[4] >> 4
            if kind == 2 and len(p) == 10:
                secure[int.from_bytes(p[2:4], 'big')] = p[5] >> 4
            if kind in SESSION_SELECTORS:
                seeds.add('sessionmanager/corpus_packets', 'type%d' % kind, bytes([SESSION_SELECTORS[kind]]) + p)
            if kind != 0 or not client:
                continue
            seeds.add('sessionmanager/corpus_packets', 'data-' + ('udp' if udp else 'tcp'),
                      bytes([SESSION_DATA_UNRELIABLE if udp else SESSION_DATA_RELIABLE]) + p)
            body = p[5:] if udp else p[7:]
            if secure.get(int.from_bytes(p[2:4], 'big'), 1) == 1:
                body = unxor(body)
            classify_payload(seeds, body, udp)
            if udp and body and body[0] in (5, 6):
                channel.append(body)
        if channel:
            with open(os.path.join(streams, 'channel-%d' % channels), 'wb') as f:
                for message in channel:
                    f.write(len(message).to_bytes(4, 'little') + message)
            channels += 1


def short_wav(data, keep=8000):
    """The WAV with its samples cut to the first `keep` bytes, lengths mended."""
    at = 12
    while at + 8 <= len(data):
        size = int.from_bytes(data[at + 4:at + 8], 'little')
        if data[at:at + 4] == b'data':
            body = data[at + 8:at + 8 + min(size, keep)]
            head = data[:at] + b'data' + len(body).to_bytes(4, 'little')
            out = head + body
            return out[:4] + (len(out) - 8).to_bytes(4, 'little') + out[8:]
        at += 8 + size + (size & 1)
    return data


def files(seeds, capture):
    kinds = [(r'configData\.xml', 'meetingcore/corpus_files', SETTINGS, 'settings'),
             (r'config\.xml', 'meetingcore/corpus_files', CONFIG, 'config'),
             (r'QosCfg\.xml', 'meetingcore/corpus_files', QOSCFG, 'qoscfg'),
             (r'(vote|.*result)\.xml', 'meetingcore/corpus_files', VOTE, 'vote'),
             (r'localservice\.xml', 'localservice/corpus', None, 'localservice'),
             (r'.*\.wav', 'platform/corpus_wav', None, 'recorded')]
    for path in sorted(glob.glob(os.path.join(capture, 'files', '*'))):
        base = re.sub(r'-\d+-\d+$', '', os.path.basename(path))
        with open(path, 'rb') as f:
            data = f.read()
        if base.endswith('.wav'):
            data = short_wav(data)
        for pattern, target, selector, kind in kinds:
            if re.fullmatch(pattern, base):
                seeds.add(target, kind, data if selector is None else bytes([selector]) + data)
                break
        if base == 'configData.xml':
            for stored in re.findall(rb'qvsb1:[A-Za-z0-9+/=]+', data):
                seeds.add('meetingcore/corpus_files', 'password', bytes([PASSWORD]) + stored)


def bundle(seeds, source):
    with open(os.path.join(source, 'resources/bundle/config.xml'), 'rb') as f:
        seeds.add('meetingcore/corpus_files', 'bundle-config', bytes([CONFIG]) + f.read())
    for path in sorted(glob.glob(os.path.join(source, 'resources/**/*.plist'), recursive=True)):
        with open(path, 'rb') as f:
            seeds.add('launch/corpus', 'plist', bytes([PROPERTY_LIST]) + f.read())
    for path in sorted(glob.glob(os.path.join(source, 'resources/**/*.strings'), recursive=True)):
        with open(path, 'rb') as f:
            seeds.add('launch/corpus', 'strings', bytes([STRING_TABLE]) + f.read())
    # The launches of the windowed runs, as the desktop hands them over.
    for path in sorted(glob.glob(os.path.join(source, 'tests/e2e/windowed/*.sh'))):
        with open(path, 'rb') as f:
            for url in re.findall(rb'"(quorvane://[^"]+)"', f.read()):
                url = url.replace(b'$port', b'1089').replace(b'$1', b'Ann')
                seeds.add('launch/corpus', 'url', bytes([LAUNCH_URL]) + url)
                seeds.add('launch/corpus', 'instance', bytes([INSTANCE_LINE]) + b'url ' + url + b'\n')
    seeds.add('launch/corpus', 'instance', bytes([INSTANCE_LINE]) + b'activate\n')


def main():
    capture, root, streams = sys.argv[1], sys.argv[2], sys.argv[3]
    seeds = Seeds()
    traffic(seeds, capture, streams)
    files(seeds, capture)
    bundle(seeds, os.path.join(root, '..', '..'))
    print('cut_seeds: %d seeds written' % seeds.write(root))


if __name__ == '__main__':
    main()
