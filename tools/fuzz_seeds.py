#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Each seed is a small valid input, built here from the formats as the firmware reads them, so that
the fuzzer starts from the paths a real peer or file takes and mutates from there:

  z40_stream  Z40 frames (55 AA, address, length, type|tag, header checksum, data, data checksum):
              a status request, a small message uploaded plainly and compressed (announcement and
              blocks), a playlist add, and link-control frames; first two bytes: how the stream is
              cut into reads, and the link's settings.
  xml         the first byte picks the document (0 CONFIG.XML, 1 PLAYLIST.XML, 2 SYSTEM.XML,
              3 a .J4S schedule), the rest is the file.
  http        first byte: how the request is cut into reads; then the request.
  dns         an answer datagram.
  dhcp        a lease as the simulated network's server hands it out (ADDR/MASK,GATEWAY,DNS[,T1]).
  flash       a flash image: live files, a deleted one, an in-place write, a record cut mid-write.

Usage: python3 tools/fuzz_seeds.py [--out DIR]   (default: the repository's fuzz/corpus)
"""
import argparse
import base64
import os
import struct
import zlib

# ---- Z40 ----

SIGN = 1
SHORT_DATA, LINK_QUERY, LONG_DATA, LONG_QUERY, ENABLE_GROUP, GROUP_QUERY = 0, 3, 5, 7, 8, 11
J4 = 0x80
SEND_FILE, SEND_BLOCK, ADD_TO_PLAYLIST, REMOVE_FROM_PLAYLIST, SEND_COMPRESSED = 1, 5, 7, 8, 20
RUNNING_NAME = 23
LEGACY_STATUS = 2
NAME_BYTES = 110
MESSAGE = b'<MS><FR><WD h="16" w="96">HELLO</WD></FR></MS>'


def checksum(data):
    return (-sum(data)) & 0xFF


class Z40Stream:
    """Frames to the sign, each with the next tag, as a peer sends them."""

    def __init__(self, multiplier=1):
        self.multiplier = multiplier
        self.tag = 0
        self.data = bytearray()

    def frame(self, kind, payload=b'', address=SIGN):
        length = len(payload)
        if kind == LONG_DATA:
            units = -(-len(payload) // self.multiplier)
            payload = payload + bytes(units * self.multiplier - len(payload))
            length = units
        header = bytes([0x55, 0xAA, address, length, kind | (self.tag << 4)])
        self.data += header + bytes([checksum(header)])
        if kind in (SHORT_DATA, LONG_DATA, ENABLE_GROUP, 9, 12):
            self.data += payload + bytes([checksum(payload)])
        self.tag = (self.tag + 1) & 0x0F
        return self

    def request(self, payload):
        return self.frame(SHORT_DATA if len(payload) <= 255 else LONG_DATA, payload)

    def j4(self, code, option, fields):
        return self.request(bytes([J4, code, option]) + fields)


def padded_name(name):
    return name.encode().ljust(NAME_BYTES, b'\0')


def upload(stream, name, content, compressed, block_size):
    transfer = zlib.compress(content, 9) if compressed else content
    blocks = max(1, -(-len(transfer) // block_size))
    fields = padded_name(name) + struct.pack('<IHHI', 0, blocks, block_size, len(transfer))
    if compressed:
        fields += struct.pack('<I', len(content))
    stream.j4(SEND_COMPRESSED if compressed else SEND_FILE, 0, fields)
    for n in range(1, blocks + 1):
        piece = transfer[(n - 1) * block_size:n * block_size]
        stream.j4(SEND_BLOCK, 0, struct.pack('<HI', n, 0) + piece)


def add_to_playlist(stream, name):
    # play limit, expiry, priority, position, insert mode (1: append), owner, rotation
    stream.j4(ADD_TO_PLAYLIST, 0, padded_name(name) + struct.pack('<BIBBBBB', 0, 0, 0, 0, 1, 0, 0))


def z40_seeds():
    def seed(cut, settings, stream):
        return bytes([cut, settings]) + bytes(stream.data)

    status = Z40Stream().frame(LINK_QUERY).request(bytes([LEGACY_STATUS]))
    plain = Z40Stream()
    upload(plain, 'HELLO.J4M', MESSAGE, False, 32)
    add_to_playlist(plain, 'HELLO.J4M')
    plain.j4(RUNNING_NAME, 0, b'')
    packed = Z40Stream()
    upload(packed, 'PACKED.J4M', MESSAGE * 4, True, 64)
    add_to_playlist(packed, 'PACKED.J4M')
    packed.j4(REMOVE_FROM_PLAYLIST, 0, padded_name('PACKED.J4M') + struct.pack('<I', 0))
    # Multiplier index 2 (two-byte units): the long-frame query, then a long frame.
    long_frames = Z40Stream(multiplier=2).frame(LONG_QUERY)
    upload(long_frames, 'LONG.J4M', MESSAGE * 8, False, 300)
    groups = Z40Stream().frame(ENABLE_GROUP, bytes([241])).frame(GROUP_QUERY)
    groups.request(bytes([LEGACY_STATUS]))
    groups.frame(SHORT_DATA, bytes([LEGACY_STATUS]), address=241)
    return {
        'status.bin': seed(0x00, 0x00, status),             # one byte at a time, as the serial link reads
        'upload-plain.bin': seed(0x08, 0x00, plain),        # reads of up to 256 bytes
        'upload-compressed.bin': seed(0x2F, 0x00, packed),  # reads of up to 32 KB
        'long-frames.bin': seed(0x05, 0x02, long_frames),
        'groups.bin': seed(0x13, 0x00, groups),
    }


# ---- XML documents ----

FACTORY_CONFIG = (
    b'<CFG type="64x256RGB32K.NIM.J4" ds="" to="0" tph="65" tpl="55" logmax="100000" gamma="2.20" '
    b'mid="QN40112.RBF-011">\r\n'
    b'<ADDR sw="" ertd="1" ip="172.16.192.25" msk="255.255.0.0"/>\r\n'
    b'<PORT type="DIRECT" num="1" protocol="Z40" baud="19200"/>\r\n'
    b'<PORT type="DIRECT" num="2" protocol="RTD" baud="19200"/>\r\n'
    b'<PORT type="TCPIP" num="3001"  protocol="Z40"/>\r\n'
    b'<PORT type="UDPIP" num="3002"  protocol="RTD"/>\r\n'
    b'<TIME dst="0" zn="0"  clk="0"/>\r\n'
    b'<ENET spd="AUTO" dplx="AUTO"/>\r\n'
    b'</CFG>')
PLAYLIST = (
    b'<PL>\r\n'
    b'<ENT name="A.J4M" pr="0" nrt="2" own="0" ctr="5" opt="3" id="7" rot="0" exp="0"/>\r\n'
    b'<ENT name="B&amp;&#xE9;.J4M" pr="1" nrt="0" own="0" ctr="0" opt="0" id="-294967296" rot="0" exp="60"/>\r\n'
    b'<ENT name="R.J4M" pr="0" nrt="0" own="0" ctr="1" opt="2" id="9" rot="3" exp="0"/>\r\n'
    b'</PL>')
SYSTEM = (
    b'<SYS>\r\n'
    b'<SCH name="WEEK.J4S" tstamp="1700000123"/>\r\n'
    b'<DIM mod="0" val="40"/>\r\n'
    b'<DSP mod="2" tp="3"/>\r\n'
    b'<ADDR dhcp="kort0A0B0C" ip="0.0.0.0" pri="10.0.0.1" rtime="1700003600"/>\r\n'
    b'</SYS>')
SCHEDULE = (
    b'<SCH>\n'
    b'<ENT><TIME srtt="08:00" stpt="17:30" srtd="03/15/04" stpd="12/31/99" dow="0x3e" dom="0xffffffff" '
    b'moy="0xfff"/><MS ms="A.J4M" apr="HIGH" mpr="LOW" nrt="3" opt="2" rot="0" exp="60"/></ENT>\n'
    b'<ENT><FRQ val="10"/><POLL dev="1" add="270593"/></ENT>\n'
    b'<ENT own="1"><ALW/><CSET num="3" srt="-5" stp="100" inc="-2" opt="16" crtd="40"/></ENT>\n'
    b'<ENT><IN port="3" high="1" low="1"/><DIM mod="AUTO" val="0"/></ENT>\n'
    b'</SCH>')


def xml_seeds():
    return {
        'config.xml': b'\x00' + FACTORY_CONFIG,
        'playlist.xml': b'\x01' + PLAYLIST,
        'system.xml': b'\x02' + SYSTEM,
        'schedule.j4s': b'\x03' + SCHEDULE,
    }


# ---- HTTP requests ----

def http_seeds():
    token = base64.b64encode(b'admin:secret')
    return {
        'get.txt': b'\x03GET /index.htm?page=1&mode=2 HTTP/1.0\r\nHost: sign\r\n\r\n',
        'post-auth.txt': (b'\x08POST /config.htm?save=1 HTTP/1.1\r\nAuthorization: Basic ' + token +
                          b'\r\nContent-Length: 11\r\n\r\nip=10.0.0.5'),
        'head.txt': b'\x00HEAD /status.xml HTTP/1.0\r\ncontent-length: 0\r\n\r\n',
    }


# ---- DNS answers ----

def dns_name(name):
    return b''.join(bytes([len(label)]) + label.encode() for label in name.split('.')) + b'\0'


def dns_answer(ident, name, records, rcode=0):
    head = struct.pack('>HHHHHH', ident, 0x8180 | rcode, 1, len(records), 0, 0)
    question = dns_name(name) + struct.pack('>HH', 1, 1)
    body = b''
    for kind, data in records:
        body += b'\xC0\x0C' + struct.pack('>HHIH', kind, 1, 300, len(data)) + data
    return head + question + body


def dns_seeds():
    return {
        'a-record.bin': dns_answer(0x1234, 'ntp.example.com', [(1, bytes([192, 0, 2, 7]))]),
        'cname-then-a.bin': dns_answer(0x0101, 'time.example', [(5, dns_name('ntp.example')), (1, bytes([10, 1, 2, 3]))]),
        'no-such-name.bin': dns_answer(0x0202, 'missing.example', [], rcode=3),
    }


# ---- DHCP leases ----

def dhcp_seeds():
    return {
        'prefix.txt': b'192.168.7.20/24,192.168.7.1,192.168.7.2,3600',
        'dotted-mask.txt': b'10.0.0.9/255.255.0.0,,8.8.8.8',
        'no-renewal.txt': b'172.16.1.2/16,172.16.0.1,,0',
    }


# ---- Flash images ----

FLASH_CAPACITY = 14 * 1024 * 1024
COMMIT, LIVE, DEAD = b'OK!\n', b'\xff' * 4, b'\0' * 4
FILE_RECORD, PATCH_RECORD = 1, 2
TFS_CPRS, TFS_IPMOD, TFS_PROTECT = 0x40, 0x80, 0x400000


def align(data):
    return data + b'\xff' * (-len(data) % 4)


def superblock():
    head = b'J4FL' + struct.pack('>II', 1, FLASH_CAPACITY)
    return head + struct.pack('>I', zlib.crc32(head))


def record(kind, sequence, data, name=b'', info=b'', word16=0, word20=0, raw_size=0, append=0, trailer=COMMIT + LIVE):
    text = align(name + info)
    header_len = 44 + len(text)
    fixed = (b'J4TF' + bytes([kind, 1]) + struct.pack('>HII', header_len, sequence, len(data)) +
             struct.pack('>IIII', word16, word20, raw_size, append) + bytes([len(name), len(info), 0, 0]) +
             struct.pack('>I', zlib.crc32(data)))
    header = fixed + struct.pack('>I', zlib.crc32(fixed + text)) + text
    return header + align(data) + trailer


def flash_seeds():
    packed = zlib.compress(MESSAGE * 3)
    image = (superblock() +
             record(FILE_RECORD, 1, FACTORY_CONFIG, b'CONFIG.XML', word16=TFS_PROTECT) +
             record(FILE_RECORD, 2, MESSAGE, b'OLD.J4M', trailer=COMMIT + DEAD) +
             record(FILE_RECORD, 3, MESSAGE, b'HELLO.J4M', append=len(MESSAGE)) +
             record(FILE_RECORD, 4, packed, b'PACKED.J4M', str(len(MESSAGE * 3)).encode(), word16=TFS_CPRS,
                    raw_size=len(MESSAGE * 3), append=len(packed)) +
             record(FILE_RECORD, 5, b'\xff' * 64, b'SYSTEM.XML', word16=TFS_IPMOD) +
             record(PATCH_RECORD, 6, SYSTEM[:40], word16=5, word20=0))
    cut = record(FILE_RECORD, 7, MESSAGE, b'HALF.J4M')
    return {
        'files.img': image + cut[:len(cut) - 8] + b'\xff' * 8,   # the last record never committed
        'torn-tail.img': image + cut[:60],                       # the image ends inside a record
    }


def can_record(op, ident, frame, length=8):
    """One record of the CAN target: what happens, the 20-bit identifier, the length, 8 bytes."""
    return bytes([op, (ident >> 16) & 0xFF, (ident >> 8) & 0xFF, ident & 0xFF, length]) + bytes(frame).ljust(8, b'\0')


def can_seeds():
    reading = 0x40   # a data reply (type 1) to command 0
    temperature = [can_record(0, 0x42181, [reading, 1, 1, 20]), can_record(0, 0x42181, [reading, 1, 1, 27]),
                   can_record(0, 0x42181, [reading, 1, 1, 27]), can_record(6, 0, [70, 30])]
    light = [can_record(0, 0x42082, [reading, 1, 1, 0, 0, 0x01, 0x90]),
             can_record(0, 0x42082, [0x42, 1, 1, 0x00, 0x20, 0x01, 0x00]),   # identification
             can_record(0, 0x42082, [0x05, 1, 1]),                           # the node's own command
             can_record(5, 0, [])]
    gps = [can_record(0, 0x42881, [reading, 1, 1, 0x41, 12, 30, 5]),
           can_record(0, 0x42881, [reading, 1, 1, 0x42, 6, 15, 24, 7]),
           can_record(0, 0x42981, [reading, 1, 1, 0, 0, 40, 5])]
    supplies = [can_record(7, 0, [0]), can_record(0, 0x42B81, [reading, 1, 2, 0, 50, 51, 52, 53]),
                can_record(0, 0x42B81, [reading, 2, 2, 0, 54, 55, 0, 0])]
    pixels = [can_record(7, 0, [1])] + [can_record(0, 0x42B81, [reading, f, 3, 1, 200, 210, 190, 20])
                                         for f in (1, 2, 3)] + [can_record(7, 0, [1])]
    return {
        'temperature.bin': bytes([0]) + b''.join(temperature),
        'light.bin': bytes([1]) + b''.join(light),
        'gps-humidity.bin': bytes([2]) + b''.join(gps),
        'diagnostics.bin': bytes([0x40]) + b''.join(supplies + pixels),
    }


TARGETS = {
    'z40_stream': z40_seeds,
    'xml': xml_seeds,
    'http_request': http_seeds,
    'dns_answer': dns_seeds,
    'dhcp_answer': dhcp_seeds,
    'flash_mount': flash_seeds,
    'can_frames': can_seeds,
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--out', default=os.path.join(here, '..', 'fuzz', 'corpus'))
    args = parser.parse_args()
    for target, make in TARGETS.items():
        folder = os.path.join(args.out, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in make().items():
            with open(os.path.join(folder, name), 'wb') as out:
                out.write(data)
            print(f'{target}/{name}: {len(data)} bytes')


if __name__ == '__main__':
    main()
