#!/usr/bin/env python3
"""Writes the input/ folders of the hostile end-to-end cases (tests/e2e/cases/hostile_*).

The inputs hold NUL bytes, bytes above 127 and control characters, so they are
made here, where every byte can be read. After a change: run this, then the
e2e test with KVELDOR_UPDATE_EXPECTED=1, then read every expected file.
"""
import pathlib
import shutil

CASES = pathlib.Path(__file__).resolve().parent.parent / "e2e" / "cases"

SETUP = b"Q1BBS\r\nWPSRV\r\n.\\\r\nWP\\\r\n-\r\nWP@N9ZZZ\r\n?\r\nWP REQUEST\r\n"
TRAILER = b"73 de the Q1BBS sysop\r\n"
ROTATION = b" 2    \r\nTip one\r\nTip two\r\n"

# A few white-pages files: W9ABC in 1C.WP, W1AW in 1W.WP, K7NOT in 6T.WP.
WP = {
    "1C.WP": b"C~W9ABC Q~N9XX.IL.USA.NA O~941024 N~Pat Z~60601 L~Chicago, IL\r\n",
    "1W.WP": b"C~W1AW Q~Q1NET.CT.USA.NA O~940125 N~Hank Z~06111 L~Newington, CT\r\n",
    "6T.WP": b"C~K7NOT Q~Q7BBS.ID.USA.NA O~950310 N~Ned Z~83702 L~Boise, ID\r\n",
}


def message(sender, subject, body=(), number=1, route=None):
    lines = [b"SP WPSRV < " + sender + b" $%d_Q1BBS" % number, subject]
    if route:
        lines.append(route)
    lines += list(body) + [b"/EX"]
    return b"".join(line + b"\r\n" for line in lines)


def write_case(name, files):
    root = CASES / name / "input"
    if root.exists():
        shutil.rmtree(root)
    for path, data in files.items():
        target = root / path
        target.parent.mkdir(parents=True, exist_ok=True)
        if data is None:
            target.mkdir(parents=True, exist_ok=True)
        else:
            target.write_bytes(data)


def base(extra=None, wp=True):
    files = {"KVELDOR.CFG": SETUP, "KVELDOR.TRL": TRAILER, "ROTATE.TRL": ROTATION}
    if wp:
        for name, data in WP.items():
            files["WP/" + name] = data
    files.update(extra or {})
    return files


def nul_and_high_bytes():
    # NUL bytes and bytes above 127 in every file the run reads: settings,
    # header lines, subjects, routing lines, body lines, a white-pages record,
    # the trailer, the rotation file and the information text.
    setup = b"Q1BB\xc9\r\nWPSRV\xa0\r\n.\\\r\nWP\\\r\n-\r\nWP@N9ZZ\xdf\r\n?\x00\xff\r\nWP REQU\xcaST\r\n"
    requests = b"".join([
        message(b"N\x00CALL", b"W1AW\xe9", number=1),
        b"\xff\xfe junk \x00 between messages\r\n",
        message(b"KB9\xd8YZ", b"\x00I", [b"\x00\x00"], number=2, route=None).replace(b"SP WPSRV", b"SP WP\xff\xfe", 1),
        message(b"N0CALL", b"wp \xe9\xe8", [b"\x00\x00\x00", b"K7NOT\x00", b"\x80\x81 W9ABC \xff", b"W\xb11AW"], number=3,
                route=b"R:261221/2104Z 4411@Q1\xc4BBS.MN.USA.NA $:3_Q\xc4"),
        message(b"KB9XYZ", b"\xe9 W9ABC \x00", number=4),
        message(b"KB9XYZ", b"I", number=5),
    ])
    wp = dict(WP)
    wp["1C.WP"] = b"C~W9ABC Q~N9\xe9XX N~P\x00t Z~6\xff01 O~9\x80 L~Chic\x00go, \xc9L\r\n"
    files = {"KVELDOR.CFG": setup, "TOLMA.IN": requests, "KVELDOR.TRL": b"73 de Q1BB\xc9 \x00 sysop\r\n",
             "ROTATE.TRL": b" 2    \r\nTip \xe9\x00\r\nTip \xff\r\n", "KVELDOR.REP": b"Info \xe9\x00 text\r\n\x00\xff\r\n"}
    for name, data in wp.items():
        files["WP/" + name] = data
    write_case("hostile_nul_and_high_bytes", files)


def digit_subjects():
    # Subjects of digits only: one digit, one long number, many one-digit
    # words (more than the nine slots), a number of twenty digits, and more
    # than nine calls.
    requests = b"".join([
        message(b"N0CALL", b"0", number=1),
        message(b"N0CALL", b"1234567890123", number=2),
        message(b"N0CALL", b"1 2 3 4 5 6 7 8 9 10 11 12", number=3),
        message(b"N0CALL", b"99999999999999999999", number=4),
        message(b"N0CALL", b"  7  ", number=5),
        message(b"N0CALL", b"W1AW 4X1AB K7NOT 55 66 77 88 99 11 22 33", number=6),
    ])
    write_case("hostile_digit_subjects", base({"TOLMA.IN": requests}))


def path_calls():
    # Calls that are path tricks, in the subject, in the body and as the
    # sender: parent directories, absolute paths, backslashes, drive letters,
    # device names, wildcards, NUL and control characters. None may name a
    # file outside the white-pages folder; none may be left behind there.
    subject = b"../../ETC/PASSWD1 ..\\..\\WIN1 /ETC/1 \\\\1 C:\\1 A1/ A1\\ 1.. NUL1"
    body = [b"../1", b"..\\1", b"/1", b"\\1", b"1/..", b"W1\x00X", b"W1\tA", b"W1\x1bA", b"W1\x7fA", b"W1*",
            b"W1?", b"W1:", b"C:1", b"A1..", b"1.", b"LPT1", b"/EX1", b"~/1", b"1\\.", b"%1%"]
    requests = b"".join([
        message(b"../../1", subject, number=1),
        message(b"N0CALL", b"WP", body, number=2),
        message(b"..\\..\\X1", b"/ETC/PASSWD1", number=3),
        message(b"N0CALL", b"W1\x00/", number=4),
    ])
    write_case("hostile_path_calls", base({"TOLMA.IN": requests}))


def wp_directory():
    # The white-pages file of W9ABC is a directory (with a file in it): the
    # lookup gives nothing for the call and leaves the directory alone.
    files = base({"TOLMA.IN": message(b"N0CALL", b"W9ABC W1AW", number=1) + message(b"N0CALL", b"W9ABC", number=2)})
    del files["WP/1C.WP"]
    files["WP/1C.WP/KEEP"] = b"not a record\r\n"
    write_case("hostile_wp_directory", files)


def setup_missing_dirs():
    # The white-pages path points at a folder that does not exist, behind a
    # drive letter: lookups give nothing, the run goes on and creates no folder.
    setup = SETUP.replace(b"WP\\\r\n", b"C:\\NO\\SUCH\\WP\\\r\n")
    write_case("hostile_setup_missing_wp_dir",
               base({"KVELDOR.CFG": setup, "TOLMA.IN": message(b"N0CALL", b"W1AW K7NOT", number=1)}, wp=False))
    # The work path goes through a file, not a folder: the log cannot be
    # started, the run fails before any request and writes only its report.
    setup = SETUP.replace(b".\\\r\n", b"KVELDOR.TRL\\\r\n")
    write_case("hostile_setup_work_path_is_file",
               base({"KVELDOR.CFG": setup, "TOLMA.IN": message(b"N0CALL", b"W1AW", number=1)}))
    # A NUL byte in the work path names no file at all.
    setup = SETUP.replace(b".\\\r\n", b".\\\x00LOG\\\r\n")
    write_case("hostile_setup_nul_in_work_path",
               base({"KVELDOR.CFG": setup, "TOLMA.IN": message(b"N0CALL", b"W1AW", number=1)}))


def rotation_hex_counter():
    # A counter written as a hexadecimal number far beyond any line count
    # (it once made the counter's conversion undefined): the rotation runs to
    # the last line and starts again.
    write_case("hostile_rotation_hex_counter",
               base({"ROTATE.TRL": b"&h7777777777777777777\r\nTip one\r\nTip two\r\n",
                     "TOLMA.IN": message(b"N0CALL", b"W1AW", number=1) + message(b"N0CALL", b"K7NOT", number=2)}))


if __name__ == "__main__":
    nul_and_high_bytes()
    digit_subjects()
    path_calls()
    wp_directory()
    setup_missing_dirs()
    rotation_hex_counter()
