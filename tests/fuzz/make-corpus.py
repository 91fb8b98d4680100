#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/<target>/.

Real messages are recorded from the simulated box (built in BUILD_DIR): the control stream of a
session (login, reports, commands and their answers, the log archive) and its datagrams
(handshake, time replies, Opus and raw audio). Beside them go messages built at the bounds the
decoders keep: the largest and the most deeply nested ones, so the fuzzer starts at the limits.

Usage: tests/fuzz/make-corpus.py BUILD_DIR
"""
import hashlib
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
SOURCE = os.path.dirname(os.path.dirname(HERE))
BOX = "127.0.0.2"


def free_port(kind):
    s = socket.socket(socket.AF_INET, kind)
    s.bind((BOX, 0))
    port = s.getsockname()[1]
    s.close()
    return port


# MessagePack, as much of it as the seeds need.
def mp_int(v):
    if 0 <= v < 0x80:
        return bytes([v])
    if -32 <= v < 0:
        return struct.pack(">b", v)
    if 0 <= v <= 0xFF:
        return b"\xcc" + struct.pack(">B", v)
    if 0 <= v <= 0xFFFF:
        return b"\xcd" + struct.pack(">H", v)
    if 0 <= v <= 0xFFFFFFFF:
        return b"\xce" + struct.pack(">I", v)
    if v >= 0:
        return b"\xcf" + struct.pack(">Q", v)
    if v >= -128:
        return b"\xd0" + struct.pack(">b", v)
    if v >= -32768:
        return b"\xd1" + struct.pack(">h", v)
    if v >= -(2**31):
        return b"\xd2" + struct.pack(">i", v)
    return b"\xd3" + struct.pack(">q", v)


def mp_str(text):
    b = text.encode() if isinstance(text, str) else text
    n = len(b)
    if n < 32:
        return bytes([0xA0 | n]) + b
    if n < 256:
        return b"\xd9" + bytes([n]) + b
    if n < 65536:
        return b"\xda" + struct.pack(">H", n) + b
    return b"\xdb" + struct.pack(">I", n) + b


def mp_bin(b):
    n = len(b)
    if n < 256:
        return b"\xc4" + bytes([n]) + b
    if n < 65536:
        return b"\xc5" + struct.pack(">H", n) + b
    return b"\xc6" + struct.pack(">I", n) + b


def mp_array(count):
    if count < 16:
        return bytes([0x90 | count])
    if count < 65536:
        return b"\xdc" + struct.pack(">H", count)
    return b"\xdd" + struct.pack(">I", count)


def mp_map(count):
    if count < 16:
        return bytes([0x80 | count])
    if count < 65536:
        return b"\xde" + struct.pack(">H", count)
    return b"\xdf" + struct.pack(">I", count)


def task(destination, command, data=b"\xc0"):
    return b"\x93" + mp_int(destination) + mp_int(command) + data


def split_messages(stream):
    """The MessagePack values of a stream, one after another."""

    def skip(at):
        tag = stream[at]
        at += 1
        if tag <= 0x7F or tag >= 0xE0 or tag in (0xC0, 0xC2, 0xC3):
            return at
        if 0x80 <= tag <= 0x8F:
            for _ in range(2 * (tag & 0x0F)):
                at = skip(at)
            return at
        if 0x90 <= tag <= 0x9F:
            for _ in range(tag & 0x0F):
                at = skip(at)
            return at
        if 0xA0 <= tag <= 0xBF:
            return at + (tag & 0x1F)
        sizes = {0xC4: 1, 0xC5: 2, 0xC6: 4, 0xD9: 1, 0xDA: 2, 0xDB: 4}
        if tag in sizes:
            n = int.from_bytes(stream[at:at + sizes[tag]], "big")
            return at + sizes[tag] + n
        fixed = {0xCA: 4, 0xCB: 8, 0xCC: 1, 0xCD: 2, 0xCE: 4, 0xCF: 8, 0xD0: 1, 0xD1: 2, 0xD2: 4, 0xD3: 8}
        if tag in fixed:
            return at + fixed[tag]
        counts = {0xDC: (2, 1), 0xDD: (4, 1), 0xDE: (2, 2), 0xDF: (4, 2)}
        if tag in counts:
            width, per = counts[tag]
            n = int.from_bytes(stream[at:at + width], "big")
            at += width
            for _ in range(n * per):
                at = skip(at)
            return at
        raise ValueError("unexpected tag %02x" % tag)

    messages, at = [], 0
    while at < len(stream):
        try:
            end = skip(at)
        except (IndexError, ValueError):
            break
        if end > len(stream):
            break
        messages.append(stream[at:end])
        at = end
    return messages


def client_datagram(payload_type, payload, flag=False, sequence=0):
    now = int(time.time() * 1000)
    return b"\x95" + mp_int(payload_type) + (b"\xc3" if flag else b"\xc2") + mp_int(sequence) \
        + b"\xcf" + struct.pack(">Q", now) + mp_bin(payload)


def box_datagram(payload_type, payload, flag=False, sequence=0, stamp=1700000000000, meter=0, as_str=False):
    return b"\x96" + mp_int(payload_type) + (b"\xc3" if flag else b"\xc2") + mp_int(sequence) \
        + mp_int(stamp) + mp_int(meter) + (mp_str(payload) if as_str else mp_bin(payload))


def read_for(sock, seconds):
    sock.settimeout(0.05)
    data = b""
    end = time.time() + seconds
    while time.time() < end:
        try:
            chunk = sock.recv(1 << 20)
            if not chunk:
                break
            data += chunk
        except socket.timeout:
            pass
    return data


def record_session(build):
    control, audio = free_port(socket.SOCK_STREAM), free_port(socket.SOCK_DGRAM)
    sim = subprocess.Popen([os.path.join(build, "remote-box-sim"), "--address", BOX, "--port", str(control),
                            "--audio-port", str(audio), "--greeting", "Welcome, operator"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        tcp = None
        for _ in range(100):
            try:
                tcp = socket.create_connection((BOX, control), timeout=1)
                break
            except OSError:
                time.sleep(0.05)
        version = tcp.recv(3)
        tcp.sendall(task(2, 4, mp_array(2) + mp_str("operator") + mp_str("sim-remote")))
        stream = read_for(tcp, 0.5)
        for command in (task(6, 1, mp_int(14074000)), task(6, 3, mp_int(2)), task(6, 10, b"\xc3"),
                        task(3, 1, mp_int(2)), task(5, 1, mp_int(28)), task(5, 3, mp_str("CQ TEST")),
                        task(6, 0, b"\xc3"), task(2, 6)):
            tcp.sendall(command)
            stream += read_for(tcp, 0.4)
        stream += read_for(tcp, 1.5)  # the CW echo and the meters while transmitting
        tcp.sendall(task(6, 0, b"\xc2"))
        stream += read_for(tcp, 0.3)

        udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        udp.bind((BOX, 0))
        udp.settimeout(0.2)
        datagrams = []

        def collect(count):
            for _ in range(count):
                try:
                    datagrams.append(udp.recvfrom(65536)[0])
                except socket.timeout:
                    break

        udp.sendto(client_datagram(2, b"handshake"), (BOX, audio))
        collect(30)
        for _ in range(3):
            request = json.dumps({"o": time.strftime("%Y-%m-%d %H:%M:%S.000", time.gmtime()), "r": "", "t": ""})
            udp.sendto(client_datagram(3, request.encode()), (BOX, audio))
            collect(5)
        # Raw audio cut to a small MTU.
        tcp.sendall(task(4, 31, mp_int(200)) + task(4, 30, b"\xc2"))
        stream += read_for(tcp, 0.3)
        collect(40)
        tcp.close()
        return version, stream, datagrams
    finally:
        sim.terminate()
        sim.wait()


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def task_stream_seeds(stream):
    messages = split_messages(stream)
    # The first byte of an input says how the rest is cut into pieces (0: all at once).
    write("fuzz_taskstream", "session-whole", b"\x00" + stream)
    write("fuzz_taskstream", "session-in-3-byte-pieces", b"\x02" + stream)
    seen = set()
    for message in messages:
        kind = message[:3].hex()
        if kind in seen:
            continue
        seen.add(kind)
        write("fuzz_taskstream", "task-" + kind, b"\x00" + message[:4096])
    nils = lambda n: b"\xc0" * n
    seeds = {
        # Every value type inside a task.
        "all-value-types": task(4, 20, mp_array(12) + b"\xc0\xc2\xc3" + mp_int(-1) + mp_int(2**40)
                                + b"\xca\x3f\x80\x00\x00\xcb" + struct.pack(">d", 1.5) + mp_str("Ж")
                                + mp_bin(b"\x00\x01") + mp_map(1) + mp_str("k") + mp_str("v")
                                + b"\xd4\x01\x02" + b"\xc7\x02\x05ab"),
        # At the bound: 65536 values in nested lists of nils (the costliest shape per byte).
        "nested-nils-at-the-bound": task(6, 3, mp_array(256) + (mp_array(255) + nils(255)) * 255
                                         + mp_array(251) + nils(251)),
        "nested-nils-one-over": task(6, 3, mp_array(256) + (mp_array(255) + nils(255)) * 255
                                     + mp_array(252) + nils(252)) + task(6, 10, b"\xc3"),
        "flat-list-at-the-bound": task(4, 13, mp_array(65533) + nils(65533)),
        "map-of-pairs": task(4, 13, mp_map(300) + (mp_int(1) + mp_str("x")) * 300),
        # 32 levels of nesting and one more.
        "nested-32-levels": task(4, 13, b"\x91" * 31 + b"\xc0"),
        "nested-33-levels": task(4, 13, b"\x91" * 32 + b"\xc0") + task(6, 10, b"\xc3"),
        # Large: a log archive of 1 MiB as a byte string and as a string.
        "log-archive-bin": task(1, 3, mp_bin(bytes(range(256)) * 4096)),
        "log-archive-str": task(1, 3, mp_str(b"remote box log line\n" * 3277)),
        # Headers that declare more than any message may hold.
        "string-declaring-4-GiB": task(1, 3, b"\xdb\xff\xff\xff\xff") + b"xxxx",
        "array-declaring-2^32-1": b"\xdd\xff\xff\xff\xff" + nils(16),
        "map-declaring-2^32-1": b"\xdf\xff\xff\xff\xff" + nils(16),
        "reserved-byte": task(6, 10, b"\xc3") + b"\xc1" + task(6, 1, mp_int(7000000)),
        "not-tasks": mp_int(7) + b"\x92\x06\x01" + task(9, 1, mp_str("x")) + b"\x93\xa1x\x01\xc0",
        "truncated": task(6, 1, mp_int(14074000))[:-2],
    }
    for name, data in seeds.items():
        write("fuzz_taskstream", name, b"\x00" + data)
    write("fuzz_taskstream", "nested-33-levels-byte-by-byte", b"\x01" + seeds["nested-33-levels"])


def datagram_seeds(datagrams):
    seen = {}
    for d in datagrams:
        kind = d[1]
        seen.setdefault(kind, [])
        if len(seen[kind]) < 3:
            seen[kind].append(d)
    names = {1: "opus", 2: "handshake-ack", 3: "time-reply", 6: "pcm"}
    for kind, items in seen.items():
        for i, d in enumerate(items):
            write("fuzz_boxdatagram", "%s-%d" % (names.get(kind, "type-%d" % kind), i), d)
            if kind == 3:
                write("fuzz_timereply", "recorded-%d" % i, json_payload(d))
    extra = {
        "meter-reading": box_datagram(1, b"\xf8\xff\xfe", flag=False, sequence=7, meter=-5),
        "largest-payload": box_datagram(6, b"\x01\x00" * 32000, flag=True, sequence=2**31 - 1),
        "payload-as-str": box_datagram(1, b"\xf8\xff\xfe", as_str=True),
        "unknown-type": box_datagram(7, b"?"),
        "negative-type": box_datagram(-1, b"?"),
        "ping": box_datagram(5, b"pingping"),
        "flag-is-an-integer": bytes.fromhex("96010100000000c400"),
        "five-elements": bytes.fromhex("9501c2000000c400"),
        "extra-bytes-after": box_datagram(2, b"handshake") + b"\xc0\xc0",
        "sequence-wraps": box_datagram(1, b"\xf8\xff\xfe", sequence=-2),
        "time-64-bit-extremes": box_datagram(1, b"\xf8", stamp=-(2**63)) + box_datagram(1, b"\xf8", stamp=2**63 - 1),
    }
    for name, data in extra.items():
        write("fuzz_boxdatagram", name, data)


def json_payload(datagram):
    # [type, flag, sequence, stamp, meter, payload]: skip five values, then str or bin.
    values = split_messages(datagram[1:])
    last = values[5]
    tag = last[0]
    if 0xA0 <= tag <= 0xBF:
        return last[1:]
    width = {0xC4: 1, 0xC5: 2, 0xC6: 4, 0xD9: 1, 0xDA: 2, 0xDB: 4}[tag]
    return last[1 + width:]


def time_reply_seeds():
    seeds = {
        "request": b'{\n    "o": "2024-05-01 12:00:00.000",\n    "r": "",\n    "t": ""\n}\n',
        "reply": b'{\n    "o": "2024-05-01 12:00:00.000",\n    "r": "2024-05-01 12:00:00.120",\n'
                 b'    "t": "2024-05-01 12:00:00.130"\n}\n',
        "far-dates": b'{"o": "0001-01-01 00:00:00.000", "r": "9999-12-31 23:59:59.999", "t": "9999-12-31 23:59:59.999"}',
        "not-strings": b'{"o": 1, "r": [], "t": {"a": null}}',
        "not-an-object": b'["o", "r", "t"]',
        "deep": b"[" * 2000 + b"]" * 2000,
        "bad-dates": b'{"o": "2024-02-30 25:61:61.999", "r": "x", "t": "2024-05-01 12:00:00"}',
        "empty": b"",
    }
    for name, data in seeds.items():
        write("fuzz_timereply", name, data)


def theme_seeds():
    with open(os.path.join(SOURCE, "themes", "default.theme"), "rb") as f:
        builtin = json.loads(f.read())
    write("fuzz_themefile", "built-in", json.dumps(builtin, indent=2).encode())
    write("fuzz_themefile", "readme-example", json.dumps([
        {"name": "large", "parent": "alternate", "backgrounds": {"fontPixelSize": 18, "color1": "#202428"},
         "button": {"pressed": {"text_color": "#ffd000"}}}]).encode())
    chain = [{"name": "t0"}] + [{"name": "t%d" % i, "parent": "t%d" % (i - 1)} for i in range(1, 2000)]
    write("fuzz_themefile", "chain-of-2000-parents", json.dumps(chain).encode())
    write("fuzz_themefile", "parents-in-a-cycle", json.dumps([
        {"name": "a", "parent": "b", "backgrounds": {"color1": "#010203"}},
        {"name": "b", "parent": "a"}, {"name": "c", "parent": "missing"}]).encode())
    write("fuzz_themefile", "wrong-types", json.dumps([
        {"name": "w", "button": {"font": 5, "fontPixelSize": "18", "normal": {"text_color": 7}},
         "backgrounds": {"headerTextPixelSize": 1.5, "color1": "not a colour", "font": None}},
        {"name": 3}, 7, {"name": "after"}]).encode())
    write("fuzz_themefile", "huge-numbers", json.dumps([
        {"name": "h", "backgrounds": {"fontPixelSize": 1e300, "headerTextPixelSize": -1e300},
         "button": {"fontPixelSize": 2147483648}}]).encode())
    write("fuzz_themefile", "not-an-array", b'{"name": "x"}')
    write("fuzz_themefile", "broken-json", b'[{"name": "x", ')


def settings_seeds(build):
    folder = os.path.join(CORPUS, "..", "tmp-settings")
    shutil.rmtree(folder, ignore_errors=True)
    subprocess.run([os.path.join(build, "remote-box-sim"), "--configure-client", folder], check=True,
                   stdout=subprocess.DEVNULL)
    with open(os.path.join(folder, "ZarerOruviv", "DezavUzavazIzirer.conf"), "rb") as f:
        written = f.read()
    shutil.rmtree(folder, ignore_errors=True)
    write("fuzz_settingsfile", "written-by-the-box", written)
    full = b"""theme=alternate

[audio]
api=ALSA
audio-buffer-len=5
audio_input=default
audio_output=dz_speaker
digi-buffer-len=7
mic-level=abc
playback-level=80
vac-in-level=50
vac-out-level=50
vac_api=ALSA
vac_input=dz_vac_in
vac_output=dz_vac_out

[cwx]
f1=CQ CQ DE %1
f4=TU
f5=5NN
f8=
pitch=700
pitch-level=30
wpm=301

[main]
address=192.168.1.50
audio_port=6992
control_port=6991
language=@Variant(\\0\\0\\0\\x12\\0\\0\\0\\0\\n\\0r\\0u\\0_\\0R\\0U)
password=sim-remote
step=1000
user=operator

[serial]
cat\\port=/dev/ttyUSB0
cw\\port=/dev/ttyS1
foot_switch\\port=/dev/ttyS2
foot_switch\\type=1
winkey\\port=/dev/ttyUSB1
"""
    write("fuzz_settingsfile", "every-key", full)
    write("fuzz_settingsfile", "variants", b"""[main]
language=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x10QByteArrayList\\0\\0\\0\\0\\xff\\xff\\xff\\xff)
step=@Variant(\\0\\0\\0\\x2\\0\\xff\\xff\\xff\\xff)
control_port=@ByteArray(\\xff\\xfe)
audio_port=99999999999999999999
user=@Invalid()
address="quoted, with comma", second
[cwx]
wpm=-5
""")
    write("fuzz_settingsfile", "broken-lines", b"[main\n=value\nkey\n[[x]]\n\xff\xfe\x00bad=\\x\n" + b"a" * 5000 + b"=1\n")


def tci_text_seeds():
    target = "fuzz_tcitext"
    # 0xFF ends a WebSocket message; what a digital-mode program says over a contact.
    session = [
        "start;", "audio_start:0;", "rx_enable:0,true;", "rx_sensors_enable:true,500;",
        "vfo:0,0,14074000;modulation:0,usb;", "split_enable:false;", "vfo:0,1,14076000;",
        "trx:0,true,tci;", "drive:0,50.5;", "trx:0,false;", "trx:0,true;", "trx:0,false,tci;",
        "tx_sensors_enable:true,100;", "audio_stop:0;", "stop;",
    ]
    write(target, "session", b"\xff".join(s.encode() for s in session))
    write(target, "session-one-message", "".join(session).encode())
    write(target, "commands-split-across-messages", b"vfo:0,0,7\xff074000;mod\xffulation:0,\xfflsb;trx:0,tr\xffue;")
    write(target, "announced-names", b"vfo_limits:0,1;if_limits:9;trx_count:9;channels_count:9;device:x;"
          b"receive_only:false;modulations_list:am;protocol:x,1.5;ready;")
    # A client library's start: the read forms, then the audio set-up, in capitals as the
    # protocol document writes its examples.
    write(target, "read-forms", b"vfo:0,0;vfo:0,1;modulation:0;trx:0;split_enable:0;drive:0;rx_enable:0;"
          b"VFO:0,0;Modulation:0;")
    write(target, "audio-set-up", b"AUDIO_SAMPLERATE:48000;AUDIO_STREAM_SAMPLE_TYPE:INT16;"
          b"AUDIO_STREAM_CHANNELS:1;AUDIO_STREAM_SAMPLES:512;AUDIO_START:0;\xff"
          b"audio_samplerate:8000;audio_stream_sample_type:int24;audio_stream_channels:3;"
          b"audio_stream_samples:99;audio_stream_samples:2049;audio_stream_samples;audio_samplerate;")
    write(target, "mode-and-split", b"modulation:0,USB;modulation:0,digu;modulation:0,;split_enable:0,true;"
          b"split_enable:0,false;split_enable:true;")
    write(target, "unknown-and-empty", b";;:;:a;x:1;VFO:0,0,1;vfo :0;\xffunknown_command:1,2,3;")
    write(target, "bad-arguments", b"vfo:0,0,99999999999999999999;vfo:-1,-1,-1;vfo;vfo:;vfo:,,,,,;"
          b"trx:0,TRUE;trx:0,true,cat;trx:99999999999,true,tci;drive:0,nan;drive:0,inf;"
          b"drive:0,-1e40;modulation:0,;modulation:0,\xd0\xb0\xd0\xbc;modulation;")
    write(target, "many-arguments", b"vfo:" + b"," * 20000 + b";")
    write(target, "not-utf-8", b"vfo:0,0,\xc3\x28;\xed\xa0\x80;trx:\xf0\x28\x8c\xbc;\x00\x01;")
    # The parser keeps at most 64 Ki characters of unfinished text.
    write(target, "unfinished-at-the-bound", b"a" * (64 * 1024) + b"\xff;")
    write(target, "unfinished-one-over", b"a" * (64 * 1024 + 1) + b"\xffvfo:0,0,1;")
    write(target, "unfinished-in-pieces", b"\xff".join([b"b" * 4096] * 20) + b"\xff;")
    # The largest message a client may send (1 MiB), all commands.
    write(target, "largest-message-of-empty-commands", b";" * (1024 * 1024))
    write(target, "largest-message-of-vfo", b"vfo:0,0,1;" * (1024 * 1024 // 10))


def tci_header(receiver=0, rate=48000, fmt=3, codec=0, crc=0, length=0, kind=2, channels=2):
    return struct.pack("<16I", receiver, rate, fmt, codec, crc, length, kind, channels, *([0] * 8))


def tci_frame_seeds():
    target = "fuzz_tciframe"
    twenty_ms = struct.pack("<1920f", *[0.25 * ((i // 2) % 40 - 20) / 20 for i in range(1920)])
    write(target, "tx-stereo-20-ms", tci_header(length=960) + twenty_ms)
    write(target, "tx-stereo-length-in-values", tci_header(length=1920) + twenty_ms)
    write(target, "tx-mono-20-ms", tci_header(length=960, channels=1) + twenty_ms[:3840])
    write(target, "tx-one-second", tci_header(length=48000) + b"\x00" * (48000 * 8))
    write(target, "tx-one-second-and-a-pair", tci_header(length=48001) + b"\x00" * (48001 * 8))
    write(target, "tx-odd-tail", tci_header(length=3) + b"\x00\x00\x80\x3f" * 3 + b"\x01\x02\x03")
    write(target, "tx-beyond-full-scale", tci_header(length=4) + struct.pack(
        "<8f", float("nan"), float("inf"), float("-inf"), 1e30, -1e30, 2.0, -2.0, float("nan")))
    write(target, "tx-int16", tci_header(fmt=0, length=960) + b"\x00" * 1920)
    write(target, "tx-channels-7", tci_header(channels=7, length=2) + b"\x00" * 16)
    write(target, "header-only", tci_header(length=0xFFFFFFFF))
    write(target, "shorter-than-a-header", tci_header()[:63])
    write(target, "empty", b"")
    write(target, "rx-audio", tci_header(kind=1, length=960) + twenty_ms)
    write(target, "tx-chrono", tci_header(kind=3, length=960))
    write(target, "iq", tci_header(kind=0, length=4) + b"\x00" * 32)


def winkey_seeds():
    target = "fuzz_winkey"
    # The first byte sets how the port hands the bytes over (0: all at once).
    session = (b"\x00\x02"  # host open
               b"\x0e\x44\x02\x19\x03\x32\x05\x05\x1e\x00\x11\x32\x15"  # mode, speeds, status
               b"CQ TEST DL1ABC\x1b\x41\x52\x1a\x05DL1ABC 5NN"  # text, prosign, wait
               b"\x08\x0a\x0a\x02\x00\x02\xff\x02\x63\x02\x64"  # backspace, clear, odd speeds
               b"\x16\x00\x16\x01\x16\x03\x05\x16\x07\xc0\x1c\x00"
               b"\x00\x04\x55\x00\x0e\x01\x00\x0f\x00\x00\x13\x01\x02\x00\x08\x00\x03")  # admin, close
    write(target, "session-whole", b"\x00" + session)
    write(target, "session-byte-by-byte", b"\x01" + session)
    write(target, "eeprom-load", b"\x05\x00\x0d" + bytes(range(256)) + b"\x15")
    write(target, "eeprom-load-cut-short", b"\x00\x00\x0d" + bytes(200))
    write(target, "every-byte", b"\x03" + bytes(range(256)))
    write(target, "every-admin", b"\x02" + b"".join(b"\x00" + bytes([i, 0x41, 0x42]) for i in range(32)))
    write(target, "utf-8-and-high-bytes", b"\x00" + "ПРИВЕТ".encode() + b"\x80\xfe\xff")


def cat_seeds():
    target = "fuzz_cat"
    # What a logging program asks over a contact (rigctl with the TS-2000 model, say).
    session = (b"ID;AI0;PS;FA;IF;MD;FA00014074000;FA;MD2;MD;TX;IF;RX;TX0;RX;FB;FR;FT;SP;KS;KS025;"
               b"AG0;RM;SM0;PC;PC050;EX;FA0000070740;FA0001407400;")
    # The first byte sets how the port hands the bytes over (0: all at once).
    write(target, "session-whole", b"\x00" + session)
    write(target, "session-byte-by-byte", b"\x01" + session)
    write(target, "session-in-5-byte-pieces", b"\x03" + session)
    write(target, "bad-frequencies", b"\x00FA;FA-0000000001;FA99999999999;FA00000000000000000000001;FAx;FA 1;"
          b"FA4294967296;FA00002147483648;")
    write(target, "unknown-and-empty", b"\x00;;;;X;??;\x00\x01\xff;fa;Fa123;")
    # Hamlib's TS-2000 model, WSJT-X and fldigi: VFOs, split, mode, data mode and auto information.
    write(target, "vfo-split-mode", b"\x00AI0;FR;FT;FR1;FT0;FB;FB00014076000;FR0;FT1;IF;SA;TY;MD1;MD6;MD7;MD9;"
          b"DA1;DA;AI2;AI;FR2;FT3;FR12;MDx;SA0;TY1;PS1;PS;")
    # The framer keeps at most 256 bytes of unterminated text.
    write(target, "unterminated-at-the-bound", b"\x00" + b"F" * 256 + b";IF;")
    write(target, "unterminated-one-over", b"\x00" + b"F" * 257 + b";IF;")
    write(target, "noise-without-end", b"\x07" + bytes(range(1, 256)) * 8)


def rigctl_seeds():
    target = "fuzz_rigctl"
    # WSJT-X opening "Hamlib NET rigctl" and polling, then setting frequency, mode, split, PTT.
    session = (b"\\chk_vfo\n\\dump_state\nv\nf\nf\ns\nm\nF 14074000.000000\nf\nv\ns\nm\nt\n"
               b"M PKTUSB 0\nS 1 VFOB\nI 14076000.000000\nT 1\nt\nT 0\n\\get_powerstat\n"
               b"\\get_lock_mode\nV VFOB\nf\nV Main\nq\n")
    # The first byte sets how the socket hands the bytes over (0: all at once).
    write(target, "session-whole", b"\x00" + session)
    write(target, "session-byte-by-byte", b"\x01" + session)
    write(target, "session-in-pieces", b"\x05" + session.replace(b"\n", b"\r\n"))
    write(target, "extended-forms", b"\x00+f\n+\\get_freq\n;m\n|s\n,t\n+ v\n+F 7074000\n+\\chk_vfo\n"
          b"+\\dump_state\n+l RFPOWER\n+\n;\n")
    write(target, "several-on-a-line", b"\x00f m t s i x v\nF 7000000 M LSB 0 T 1 T 0 q f\n")
    write(target, "bad-arguments", b"\x00F\nF abc\nF -1\nF 1e300\nF nan\nF inf\nF 99999999999\nM\nM FOO\n"
          b"M USB x\nV\nV VFOZ\nS 5 VFOB\nS 1\nT 9\nT -1\nI 0\n\\set_freq\n")
    write(target, "unknown-and-not-available", b"\x00\\frob 1 2 3\nk\nl\nL AF 0.5\nu MUTE\nU MUTE 1\n"
          b"\\set_powerstat 0\n\\get_vfo_info VFOA\n\\\n\x00\xff\n")
    # The reader keeps at most 1024 bytes of a line.
    write(target, "line-at-the-bound", b"\x00" + b"f" * 1024 + b"\nf\n")
    write(target, "line-one-over", b"\x00" + b"f" * 1025 + b"\nf\n")
    write(target, "noise-without-end", b"\x07" + bytes(range(1, 256)) * 8)


def knob_seeds():
    target = "fuzz_knob"
    # First byte: the pieces; second: the step (and a frequency near the top of the range).
    turns = b"U;U;U;D;U03;D05;U99;D99;S1C;S1L;S2C;S3C;C;X1S;"
    write(target, "turns-step-10", b"\x00\x01" + turns)
    write(target, "turns-step-1000-in-pieces", b"\x02\x03" + turns)
    write(target, "turns-no-step", b"\x00\x05" + turns)
    write(target, "turns-near-the-top", b"\x00\x81" + b"U99;" * 20 + b"U2147483647;")
    write(target, "turns-below-zero", b"\x00\x04" + b"D99;" * 20 + b"D-2147483648;U-5;D2147483647;")
    write(target, "big-counts", b"\x00\x07U99999999999999999999;D00000000000000000099;U+5;U 5;Ux;")
    write(target, "unterminated-one-over", b"\x00\x01" + b"U" * 257 + b";U;")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    shutil.rmtree(CORPUS, ignore_errors=True)
    version, stream, datagrams = record_session(build)
    task_stream_seeds(stream)
    datagram_seeds(datagrams)
    time_reply_seeds()
    theme_seeds()
    settings_seeds(build)
    tci_text_seeds()
    tci_frame_seeds()
    winkey_seeds()
    cat_seeds()
    rigctl_seeds()
    knob_seeds()
    for target in sorted(os.listdir(CORPUS)):
        files = os.listdir(os.path.join(CORPUS, target))
        size = sum(os.path.getsize(os.path.join(CORPUS, target, f)) for f in files)
        print("%-20s %3d inputs, %8d bytes" % (target, len(files), size))
    return 0


if __name__ == "__main__":
    sys.exit(main())
