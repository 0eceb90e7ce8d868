#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the test fixtures.

Run from anywhere; it rewrites the seeds in fuzz/corpus/<target>/ from
examples/bbs and the e2e cases. Seeds are named after where they came from;
regression_* seeds are inputs that once broke a target and are kept.
"""
import hashlib
import pathlib
import struct

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
CASES = ROOT / "tests" / "e2e" / "cases"
BBS = ROOT / "examples" / "bbs"


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def fixture_files(file_name):
    """(seed name, bytes) of every fixture file with this name (any case)."""
    found = []
    for path in sorted([BBS] + [c / "input" for c in sorted(CASES.iterdir())]):
        if not path.is_dir():
            continue
        for f in sorted(path.iterdir()):
            if f.is_file() and f.name.upper() == file_name:
                owner = "example" if path == BBS else path.parent.name
                found.append((owner, f.read_bytes()))
    return found


def request_files():
    seen = set()
    for name in ("TOLMA.IN", "TOLMA", "NAME"):
        for owner, data in fixture_files(name):
            digest = hashlib.sha1(data).hexdigest()
            if digest not in seen:
                seen.add(digest)
                write("request_file_fuzzer", owner, data)


def setup_files():
    seen = set()
    for owner, data in fixture_files("KVELDOR.CFG"):
        digest = hashlib.sha1(data).hexdigest()
        if digest not in seen:
            seen.add(digest)
            write("setup_file_fuzzer", owner, data)


def rotation_files():
    for owner, data in fixture_files("ROTATE.TRL"):
        write("rotation_fuzzer", owner, data)
    write("rotation_fuzzer", "narrow_counter", b" 9\r\nA\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\nI\r\n")


def whitepages_files():
    """Flag byte, the call, LF, the file: one seed per example file, in each form."""
    wp = BBS / "WP"
    files = sorted(wp.iterdir())[:12]
    for i, f in enumerate(files):
        data = f.read_bytes()
        start = data.find(b"C~")
        call = data[start + 2:data.find(b" ", start)] if start >= 0 else b"W9ABC"
        flags = i % 8
        line = call
        if flags & 4:
            line = call + b" " + call
        write("whitepages_fuzzer", f.stem + "_%d" % flags, bytes([flags]) + line + b"\n" + data)


def callbook_replies():
    """Answers in the order the callbook step asks: AX, then each reply area."""
    record = bytearray(b" " * 600)

    def put(offset, text):
        record[offset:offset + len(text)] = text

    put(40, b"W9ABC\0")
    put(47, b"T\0DOE\0")
    put(70, b"JOHN\0")
    put(82, b"Q")
    put(84, b"1 MAIN ST\0")
    put(120, b"SPRINGFIELD\0")
    put(141, b"IL\0")
    put(144, b"62701\0")
    put(150, b"50\0")
    put(153, struct.pack("<hhBhBB", 71, 60, 5, 32, 85, 1))
    greeting = bytearray(record)
    greeting[40:46] = b"N0CALL"

    def area(status=b" ", offset=4, text=b""):
        a = bytearray(b" " * 100)
        a[0:1] = status
        a[offset:offset + len(text)] = text
        return bytes(a)

    for capabilities in (0x0F, 0x07, 0x00):
        data = struct.pack("<H", 0x9901)
        data += area(offset=3, text=b" Test 2026 ")
        data += bytes(greeting)
        data += area()                                   # 02h
        data += area(offset=4, text=bytes([capabilities]))  # 16h
        if capabilities & 8:
            data += area(b"\0", 4, b"W9ABC ")            # 17h
        data += bytes(record)                            # 04h
        data += area(b"\0", 4, b"SANGAMON\0")            # 15h
        if capabilities & 8:
            data += area(b"\0", 8, b"W9OLD ")            # 18h
        write("callbook_reply_fuzzer", "record_caps_%02x" % capabilities, data)
    write("callbook_reply_fuzzer", "absent", struct.pack("<H", 0x9900))


def samdriver_requests():
    tail = b"\0" + b" " * 50 + b"\0"
    requests = {
        "prepare": b"\x02",
        "edition": b"\x03",
        "capabilities": b"\x16",
        "lookup": b"\x04\0\0\0\0\x3fN0CALL" + b" " * 500 + b"\0",
        "county": b"\x15\0\0\0" + b"62701" + b"\0" * 4 + tail,
        "new_call": b"\x17\0\0\0" + b"WB6OLD" + tail,
        "old_call": b"\x18\0\0\0" + b"10" + b"WA6ABC" + tail,
    }
    for name, request in requests.items():
        size = 600 if name == "lookup" else 100
        write("samdriver_request_fuzzer", name, struct.pack("<H", size) + request)
    write("samdriver_request_fuzzer", "lookup_short_reply", struct.pack("<H", 50) + requests["lookup"])


def import_files():
    """Import files the e2e cases leave, whole and cut at a few points."""
    for case in sorted(CASES.iterdir()):
        out = case / "expected" / "TOLMA.OUT"
        if not out.is_file() or out.stat().st_size > 20000:
            continue
        data = out.read_bytes()
        write("import_repair_fuzzer", case.name, data)
        for cut in (len(data) // 3, len(data) // 2, len(data) - 3):
            write("import_repair_fuzzer", "%s_cut_%d" % (case.name, cut), data[:cut])


def wp_sys_files():
    """FBB's white-pages database in both record layouts, and one cut short."""
    fixtures = ROOT / "tests" / "fbb" / "fixtures"
    for name, seed in (("wp.sys", "fbb64.sys"), ("wp32.sys", "fbb32.sys")):
        data = (fixtures / name).read_bytes()
        write("wp_sys_fuzzer", seed, data)
        write("wp_sys_fuzzer", seed + "_cut", data[: len(data) - 100])


def bpq_white_pages_files():
    """LinBPQ's WP.cfg as it wrote one, cut short, and the older WP group of linmail.cfg."""
    data = (ROOT / "tests" / "bpq" / "fixtures" / "WP.cfg").read_bytes()
    write("bpq_white_pages_fuzzer", "wp.cfg", data)
    write("bpq_white_pages_fuzzer", "wp.cfg_cut", data[: len(data) // 2])
    write("bpq_white_pages_fuzzer", "linmail.cfg",
          b'main : { BBSName = "Q2BBS"; };\n'
          b'WP : {\n'
          b'  R1 = "W9ABC|Pat|85|1|3|Q2BBS.WI.USA.NA|Q3BBS|53703||Madison, WI||1798761600|1798761600";\n'
          b'  R2 = "K5XY|Bart|G|0|0||Q3BBS.TX.USA.NA|||||0|0|";\n'
          b'};\n')


ADAPTER_CASES = ("wp_lookups", "dispatch_rows", "hostile_nul_and_high_bytes", "hostile_path_calls",
                 "information_text", "body_limits")


def adapter_files():
    """The BBSes' files the adapters read and the server's import file they take replies from."""
    for name in ADAPTER_CASES:
        case = CASES / name
        requests = (case / "input" / "TOLMA.IN").read_bytes()
        replies = (case / "expected" / "TOLMA.OUT").read_bytes()
        # FBB's request file is one message: head and subject ended by LF, the body by CR LF.
        lines = requests.replace(b"\r\n", b"\n").split(b"\n")
        end = next((i for i, line in enumerate(lines) if line.upper().startswith(b"/EX")), len(lines))
        head = lines[:2]
        body = [line for line in lines[2:end]]
        write("fbb_request_fuzzer", name, b"\n".join(head) + b"\n" + b"".join(l + b"\r\n" for l in body) + b"\n/EX\n")
        write("bpq_export_fuzzer", name, requests)
        write("fbb_import_fuzzer", name, replies)
        write("bpq_import_fuzzer", name, replies)
    # LinBPQ's export as its FILE script writes it, after the event line of MailNewMsg.
    write("bpq_export_fuzzer", "event_and_export",
          b"1      P N     36 WPSRV         N0USR  261223 W1AW\r\n"
          b"SP WPSRV < N0USR $1_Q2BBS\r\nW1AW\r\nR:261223/1607Z 1@Q2BBS.MN.USA.NA LinBPQ6.0.25\r\n\r\n"
          b"/EXIT now\r\n/ex\r\n\r\nSP WPSRV @ Q2BBS < N0ABC $2_Q2BBS\nINFO\nbody\x1a\n")
    write("fbb_import_fuzzer", "fbb.conf",
          b"# FBB configuration\ncallsign = Q1BBS.MN.USA.NA\r\nIMPORT\t=\t/var/lib/ax25/fbb/mail/mail.in  \r\n")


def main():
    # Seeds are rewritten in place; inputs kept from findings (regression_*) stay.
    request_files()
    setup_files()
    rotation_files()
    whitepages_files()
    callbook_replies()
    samdriver_requests()
    import_files()
    wp_sys_files()
    bpq_white_pages_files()
    adapter_files()


if __name__ == "__main__":
    main()
