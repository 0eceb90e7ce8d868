#!/usr/bin/env python3
"""Writes the example BBS's white-pages files (examples/bbs/WP/ by default).

Every record is one line:
    C~CALL Q~HOMEBBS.ST.USA.NA O~YYMMDD N~Name Z~ZIP L~City, ST
and lives in the file named by the group digit of the call's second-to-last
character, the call's last character and ".WP" (W9ABC -> 1C.WP). The example
setup file does not use the S mode, so the group digits are the real ones.

The output is the same on every run: the calls, names and places come from a
fixed seed. Calls and BBSs are fictional US-style values; the demo relies on
W1AW, N0CALL, KB9XYZ and WA6ABC being on file and on K7NOT and N9ZZZ not
being on file.

Usage: make_example_wp.py [OUTPUT_DIR] [--count N]
"""

import argparse
import os
import random
import sys

SEED = 19960115
MAX_FILE_SIZE = 32767

# Call district -> states of that district, with places and ZIP prefixes.
DISTRICTS = {
    "0": {"MN": [("Minneapolis", "554"), ("Duluth", "558"), ("Rochester", "559")],
          "IA": [("Des Moines", "503"), ("Cedar Rapids", "524")],
          "CO": [("Denver", "802"), ("Boulder", "803"), ("Pueblo", "810")],
          "MO": [("Springfield", "658"), ("Columbia", "652")],
          "NE": [("Omaha", "681"), ("Lincoln", "685")],
          "KS": [("Wichita", "672"), ("Topeka", "666")]},
    "1": {"CT": [("Newington", "061"), ("Hartford", "061"), ("New Haven", "065")],
          "MA": [("Worcester", "016"), ("Springfield", "011"), ("Lowell", "018")],
          "NH": [("Concord", "033"), ("Nashua", "030")],
          "ME": [("Portland", "041"), ("Bangor", "044")],
          "VT": [("Burlington", "054")],
          "RI": [("Providence", "029")]},
    "2": {"NY": [("Albany", "122"), ("Buffalo", "142"), ("Syracuse", "132"), ("Ithaca", "148")],
          "NJ": [("Trenton", "086"), ("Camden", "081"), ("Princeton", "085")]},
    "3": {"PA": [("Harrisburg", "171"), ("Pittsburgh", "152"), ("Erie", "165")],
          "MD": [("Baltimore", "212"), ("Annapolis", "214")],
          "DE": [("Dover", "199"), ("Wilmington", "198")]},
    "4": {"GA": [("Atlanta", "303"), ("Macon", "312")],
          "FL": [("Orlando", "328"), ("Tampa", "336"), ("Gainesville", "326")],
          "NC": [("Raleigh", "276"), ("Asheville", "288")],
          "TN": [("Knoxville", "379"), ("Memphis", "381")],
          "VA": [("Richmond", "232"), ("Roanoke", "240")],
          "KY": [("Louisville", "402")],
          "AL": [("Huntsville", "358")]},
    "5": {"TX": [("Austin", "787"), ("Dallas", "752"), ("El Paso", "799"), ("Amarillo", "791")],
          "OK": [("Tulsa", "741"), ("Norman", "730")],
          "LA": [("Baton Rouge", "708"), ("Shreveport", "711")],
          "NM": [("Albuquerque", "871"), ("Las Cruces", "880")],
          "AR": [("Little Rock", "722")],
          "MS": [("Jackson", "392")]},
    "6": {"CA": [("San Diego", "921"), ("Fresno", "937"), ("Sacramento", "958"),
                 ("Santa Rosa", "954"), ("Bakersfield", "933"), ("Pasadena", "911")]},
    "7": {"WA": [("Spokane", "992"), ("Tacoma", "984"), ("Olympia", "985")],
          "OR": [("Portland", "972"), ("Eugene", "974")],
          "ID": [("Boise", "837"), ("Pocatello", "832")],
          "AZ": [("Phoenix", "850"), ("Tucson", "857")],
          "UT": [("Provo", "846"), ("Ogden", "844")],
          "NV": [("Reno", "895")],
          "MT": [("Missoula", "598")],
          "WY": [("Casper", "826")]},
    "8": {"OH": [("Columbus", "432"), ("Dayton", "454"), ("Toledo", "436")],
          "MI": [("Lansing", "489"), ("Detroit", "482"), ("Marquette", "498")],
          "WV": [("Charleston", "253"), ("Morgantown", "265")]},
    "9": {"IL": [("Chicago", "606"), ("Peoria", "616"), ("Rockford", "611"), ("Joliet", "604")],
          "WI": [("Madison", "537"), ("Milwaukee", "532"), ("Green Bay", "543")],
          "IN": [("Indianapolis", "462"), ("Fort Wayne", "468"), ("Bloomington", "474")]},
}

# Fictional BBS calls: Q is no US prefix, so none of them can be a real station.
BBS_SUFFIXES = ["BBS", "PKT", "NET"]

NAMES = [
    "Al", "Alice", "Ann", "Art", "Barb", "Ben", "Bill", "Bob", "Carl", "Carol", "Chuck", "Cindy",
    "Dale", "Dan", "Dave", "Deb", "Don", "Doug", "Ed", "Ellen", "Frank", "Fred", "Gary", "Gene",
    "Glen", "Greg", "Hal", "Helen", "Jack", "Jan", "Jean", "Jeff", "Jim", "Joan", "Joe", "John",
    "Judy", "Karen", "Ken", "Larry", "Linda", "Lou", "Marge", "Mark", "Mary", "Mike", "Nancy",
    "Pat", "Paul", "Pete", "Phil", "Ray", "Rick", "Rita", "Ron", "Rose", "Russ", "Sam", "Sue",
    "Ted", "Tom", "Vern", "Walt", "Wes",
]

LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"

# (call, district, name, state, city, zip) of the calls the demo asks for.
FIXED = [
    ("W1AW", "1", "Hank", "CT", "Newington", "06111"),
    ("N0CALL", "0", "Nora", "MN", "Minneapolis", "55401"),
    ("KB9XYZ", "9", "Kim", "IL", "Chicago", "60601"),
    ("WA6ABC", "6", "Walt", "CA", "San Diego", "92101"),
]
# Calls that must stay off file (nor may any call on file begin with them,
# since a lookup matches the first record whose call begins with the one asked for).
ABSENT = ["K7NOT", "N9ZZZ"]


def group_digit(c):
    code = ord(c)
    if 48 <= code <= 57:
        return 0
    for digit, letters in enumerate(["AB", "CDE", "FGH", "IJK", "LMN", "OPQ", "RST", "UVW"], start=1):
        if c in letters:
            return digit
    if 88 <= code <= 122:
        return 9
    return None


def file_name(call):
    selector = call[-2] if len(call) >= 2 else call[0]
    return "%d%s.WP" % (group_digit(selector), call[-1])


def random_call(rng, district):
    form = rng.choice(["1x2", "1x3", "1x3", "2x1", "2x2", "2x3", "2x3", "A2x2"])
    if form.startswith("A"):
        prefix = "A" + rng.choice("ABCDEFGHIJKL")
    elif form.startswith("1"):
        prefix = rng.choice("KNW")
    else:
        prefix = rng.choice("KNW") + rng.choice(LETTERS)
    suffix_length = int(form[-1])
    return prefix + district + "".join(rng.choice(LETTERS) for _ in range(suffix_length))


def home_bbs(rng, district, state):
    return "Q%s%s.%s.USA.NA" % (district, rng.choice(BBS_SUFFIXES), state)


def date_text(rng):
    year = rng.choice([94, 95, 96, 97, 98, 99, 0, 1, 2])
    return "%02d%02d%02d" % (year, rng.randint(1, 12), rng.randint(1, 28))


def conflicts(call, taken):
    """True when call would be shadowed by, or shadow, a call on file or an absent one."""
    for other in list(taken) + ABSENT:
        if call.startswith(other) or other.startswith(call):
            return True
    return False


def build_records(count):
    rng = random.Random(SEED)
    records = []  # (call, line body without line end)
    taken = set()
    for call, district, name, state, city, zip_code in FIXED:
        records.append((call, "C~%s Q~%s O~%s N~%s Z~%s L~%s, %s" % (
            call, home_bbs(rng, district, state), date_text(rng), name, zip_code, city, state)))
        taken.add(call)
    while len(records) < count:
        district = rng.choice(sorted(DISTRICTS))
        call = random_call(rng, district)
        if conflicts(call, taken):
            continue
        taken.add(call)
        state = rng.choice(sorted(DISTRICTS[district]))
        city, zip_prefix = rng.choice(DISTRICTS[district][state])
        zip_code = zip_prefix + "%02d" % rng.randint(1, 99)
        records.append((call, "C~%s Q~%s O~%s N~%s Z~%s L~%s, %s" % (
            call, home_bbs(rng, district, state), date_text(rng), rng.choice(NAMES), zip_code, city, state)))
    rng.shuffle(records)
    return records, rng


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    default_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "bbs", "WP")
    parser.add_argument("output", nargs="?", default=default_dir)
    parser.add_argument("--count", type=int, default=300)
    args = parser.parse_args()

    records, rng = build_records(args.count)
    files = {}
    for call, line in records:
        files.setdefault(file_name(call), []).append(line)

    os.makedirs(args.output, exist_ok=True)
    for old in os.listdir(args.output):
        if old.upper().endswith(".WP"):
            os.remove(os.path.join(args.output, old))
    for name in sorted(files):
        line_end = rng.choice(["\n", "\r\n"])  # the BBS may keep either
        data = "".join(line + line_end for line in files[name]).encode("ascii")
        if len(data) > MAX_FILE_SIZE:
            sys.exit("%s would hold %d bytes, more than a white-pages file can" % (name, len(data)))
        with open(os.path.join(args.output, name), "wb") as out:
            out.write(data)
    print("%d records in %d files under %s" % (len(records), len(files), os.path.normpath(args.output)))


if __name__ == "__main__":
    main()
