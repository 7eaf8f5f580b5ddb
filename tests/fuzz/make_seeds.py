#!/usr/bin/env python3
"""Writes the fuzzers' seed corpus (tests/fuzz/corpus/), which is kept in the repository:

    python3 tests/fuzz/make_seeds.py

corpus/records/  one input per reader of tovalin_fuzz_records: the reader's number as the first
                 byte (the Reader enumeration of records_fuzzer.cpp), then its text.
corpus/unpacker/ ZIP packages for tovalin_fuzz_unpacker, written byte by byte so that they can
                 say what a ZIP writer never would: sizes that disagree between the central
                 directory, the local header and the data, names in Shift-JIS without the UTF-8
                 flag or flagged UTF-8 that is not, names Windows cannot hold, ".." and absolute
                 paths, links leading inside and out, special files.

Only Python's standard library is needed. Files are written anew each time (the same bytes for
the same script); files of the corpus that the script does not make (inputs the fuzzers once
crashed on, kept as seeds) are left alone.
"""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")

# --- records ----------------------------------------------------------------------------------

# The order of the Reader enumeration in records_fuzzer.cpp.
READERS = [
    "version_text", "version_order", "date_time", "dot_env", "service_answer", "marker",
    "stored_auth", "stored_bookmark", "stored_saved_game_binary", "user", "facility", "plan",
    "body_part", "move", "sensor", "staff_role", "game_binary", "game", "information",
    "platform_info",
]

FACILITY = ('{"id":3,"name":"Sunrise Day Care","organization":"Sunrise Welfare Corp.",'
            '"service_formats":[1,5,9],"num_of_therapist":4,"user_capacity":25,'
            '"website":"https://sunrise.example/","phone_number":null}')
GAME_BINARY = ('{"game_id":12,"version":"1.4.0-beta.2+build.7",'
               '"binary_url":"https://cdn.example/games/12/game.zip"}')
STAFF_ROLE = ('{"credit":"Studio Lark","graphic":null,"program":"K. Ono","planning":null,'
              '"sound":"Rin"}')
BODY_PART = '{"id":1,"name":"Arm","name_ja":"腕","icon_url":"https://cdn.example/arm.png"}'
MOVE = ('{"id":2,"name":"Reach","name_ja":"伸ばす","icon_url_a":"https://cdn.example/a.png",'
        '"icon_url_b":null}')
SENSOR = '{"id":5,"name":"Camera","icon_url":null}'
PLANS = '[{"id":1,"is_premium":0},{"id":2,"is_premium":1}]'
GAME = ('{"id":12,"name":"Balloon Pop","is_favorite":true,"icon_url":"https://cdn.example/i.png",'
        '"logo_url":null,"text":"Reach up and pop.","latest_binary":' + GAME_BINARY + ','
        '"body_parts":[' + BODY_PART + '],"moves":[' + MOVE + '],"sensors":[' + SENSOR + '],'
        '"plans":' + PLANS + ',"staff_role":' + STAFF_ROLE + '}')
USER = ('{"id":41,"workplace":' + FACILITY + ',"name":"staff41",'
        '"email":"staff41@sunrise.example","full_name":"Tono Aki","full_name_kana":"トノ アキ",'
        '"country":"japan","birthday":"1988-11-23 00:00:00","is_epilepsy":false,'
        '"disease_name":null,"desired_body_part":' + BODY_PART + ',"plan":{"id":2,"is_premium":1}}')

RECORD_SEEDS = {
    "version_text": ["3.1.02", "1.0.0-rc.1+7", "2", "1.2.3-alpha.10.beta+exp.sha.5114f85",
                     "99999999999999999999.0.0", "1..2", "0.0.0-0.a.00"],
    "version_order": ["1.0.0-alpha\n1.0.0-alpha.1", "1.0.0-beta.11\n1.0.0-beta.2",
                      "3.1.02\n3.1.2+build", "1.0.0-0010\n1.0.0-9"],
    "date_time": ["2024-01-31", "2024-01-31 08:05:00", "2024-01-31T08:05Z",
                  "20240131T080500+0900", "2000-10-01 00:30:00", "2000-02-20 00:30:00.123456",
                  "9999-12-31T23:59:59-05:00", "0001-01-01T00:00:00+01:00", "2023-02-29"],
    "dot_env": ["API_BASE_URL=https://api.example.org\nAPP_ENVIRONMENT=production\n"
                "APP_LOG_PATH_SEGMENT=app-log\n# comment\nexport MAKER_WEBSITE_URL='https://x'\n",
                "APP_ENVIRONMENT=\"local\"\r\n=novalue\nNOEQUALS\n  KEY = spaced value  \n",
                "\ufeffAPP_ENVIRONMENT=staging\nAPP_DEVELOPMENT_LOGGING=true\n"],
    "service_answer": ["application/json\n" + GAME,
                       "text/plain; charset=shift_jis\n" + '{"id":1,"is_premium":1}',
                       'application/json; charset="utf-16"\n[' + SENSOR + "]",
                       "application/vnd.api+json\n" + "[" * 300 + "]" * 300],
    "marker": ['{"id":12,"version":"1.4.0-beta.2+build.7"}', '{"id":12,"version":"1.0"}',
               '{"id":18446744073709551615,"version":"1.0.0"}'],
    "stored_auth": ['{"token":"abc.def"}', '{"token":"a b"}'],
    "stored_bookmark": ['{"app_user_id":41,"game_ids":[12,3,12]}',
                        '{"app_user_id":41,"game_ids":[]}'],
    "stored_saved_game_binary": ['{"id":12,"version":"3.1.02",'
                                 '"binary_path":"/home/u/.cache/Tovalin/12-game"}'],
    "user": [USER, '{"id":1,"email":"e","birthday":"1990-05-01T00:00:00+09:00"}'],
    "facility": [FACILITY, '{"id":1,"name":"n","organization":"o","service_formats":null}'],
    "plan": ['{"id":9,"is_premium":1}', '{"id":1,"is_premium":2.5}'],
    "body_part": [BODY_PART],
    "move": [MOVE],
    "sensor": [SENSOR],
    "staff_role": [STAFF_ROLE],
    "game_binary": [GAME_BINARY, '{"game_id":1,"version":"1.0.0",'
                                 '"binary_url":"https://x/a b.zip"}'],
    "game": [GAME],
    "information": ['{"id":8,"title":"Maintenance","text":"Sunday 2:00","is_important":1,'
                    '"is_read":false}'],
    "platform_info": ['{"id":4,"url":"https://cdn.example/base/3.2.0.zip","version":"3.2.0"}'],
}


def write_records():
    folder = os.path.join(CORPUS, "records")
    os.makedirs(folder, exist_ok=True)
    for name, texts in RECORD_SEEDS.items():
        for number, text in enumerate(texts):
            data = bytes([READERS.index(name)]) + text.encode("utf-8")
            with open(os.path.join(folder, "%s-%d" % (name, number)), "wb") as seed:
                seed.write(data)


# --- ZIP packages -----------------------------------------------------------------------------

UTF8_FLAG = 0x0800
DESCRIPTOR_FLAG = 0x0008
S_IFREG, S_IFDIR, S_IFLNK, S_IFIFO, S_IFCHR = 0o100000, 0o040000, 0o120000, 0o010000, 0o020000
DOS_TIME, DOS_DATE = 0x6000, 0x5821  # 2024-01-01 12:00


class Entry:
    """One entry; the fields after `data` say where the archive lies about it."""

    def __init__(self, name, data=b"", mode=S_IFREG | 0o644, deflate=False, flags=None,
                 local_name=None, crc=None, local_sizes=None, central_sizes=None,
                 descriptor_sizes=None):
        self.name = name if isinstance(name, bytes) else name.encode("utf-8")
        self.data = data
        self.mode = mode
        self.deflate = deflate
        if flags is None:
            # The UTF-8 flag where the name is not plain ASCII and nothing else was asked for.
            flags = UTF8_FLAG if any(b >= 0x80 for b in self.name) else 0
        self.flags = flags
        self.local_name = local_name
        self.crc = crc
        self.local_sizes = local_sizes          # (compressed, uncompressed) in the local header
        self.central_sizes = central_sizes      # ... in the central directory
        self.descriptor_sizes = descriptor_sizes  # ... in a data descriptor after the data


def folder(name, mode=0o755):
    return Entry(name.rstrip("/") + "/", mode=S_IFDIR | mode)


def link(name, target):
    return Entry(name, target.encode("utf-8"), mode=S_IFLNK | 0o777)


def zip_bytes(entries, cut=None):
    out = bytearray()
    central = bytearray()
    for entry in entries:
        if entry.deflate:
            packer = zlib.compressobj(9, zlib.DEFLATED, -15)
            body = packer.compress(entry.data) + packer.flush()
            method = 8
        else:
            body = entry.data
            method = 0
        crc = zlib.crc32(entry.data) if entry.crc is None else entry.crc
        real = (len(body), len(entry.data))
        flags = entry.flags | (DESCRIPTOR_FLAG if entry.descriptor_sizes else 0)
        local_sizes = entry.local_sizes or real
        central_sizes = entry.central_sizes or real
        local_name = entry.name if entry.local_name is None else entry.local_name
        offset = len(out)
        local_crc = 0 if entry.descriptor_sizes else crc
        if entry.descriptor_sizes:
            local_sizes = (0, 0)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, DOS_TIME, DOS_DATE,
                           local_crc, local_sizes[0], local_sizes[1], len(local_name), 0)
        out += local_name + body
        if entry.descriptor_sizes:
            out += struct.pack("<IIII", 0x08074B50, crc, *entry.descriptor_sizes)
        # Made on a unix system (3), so the upper half of the external attributes is the mode.
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (3 << 8) | 20, 20, flags, method,
                               DOS_TIME, DOS_DATE, crc, central_sizes[0], central_sizes[1],
                               len(entry.name), 0, 0, 0, 0, (entry.mode << 16) & 0xFFFFFFFF,
                               offset)
        central += entry.name
    start = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central),
                       start, 0)
    return bytes(out if cut is None else out[:cut])


PROGRAM = Entry("game.exe", b"MZ" + b"\0" * 62, mode=S_IFREG | 0o755)
README = Entry("data/readme.txt", b"Reach up and pop.\n" * 4, deflate=True)

PACKAGES = {
    # What a package looks like.
    "plain": [PROGRAM, folder("data"), README, Entry("data/empty.bin")],
    "stored-and-deflated": [PROGRAM, Entry("a.txt", b"x" * 300, deflate=True),
                            Entry("b.txt", b"y" * 300), Entry("sub/dir/c.txt", b"z")],
    "modes": [PROGRAM, Entry("run.sh", b"#!/bin/sh\n", mode=S_IFREG | 0o4755),
              Entry("locked.txt", b"l", mode=S_IFREG | 0o000), folder("closed", 0o000),
              Entry("closed/inner.txt", b"i")],
    "empty": [],
    "cut-short": zip_bytes([PROGRAM, README], cut=90),
    "no-central-directory": zip_bytes([PROGRAM, README])[:150],

    # Sizes that disagree: the central directory, the local header and the data.
    "sizes-central-smaller": [PROGRAM, Entry("lie.txt", b"a" * 100, central_sizes=(4, 4))],
    "sizes-central-larger": [PROGRAM, Entry("lie.txt", b"a" * 10, central_sizes=(5000, 5000))],
    "sizes-local-differs": [PROGRAM, Entry("lie.txt", b"a" * 40, local_sizes=(7, 7))],
    "sizes-deflated-uncompressed-smaller": [
        PROGRAM, Entry("bomb.txt", b"\0" * 20000, deflate=True, central_sizes=None,
                       local_sizes=None),
        Entry("lie.txt", b"b" * 5000, deflate=True, central_sizes=(30, 10), local_sizes=(30, 10))],
    "sizes-compressed-overruns": [
        PROGRAM, Entry("lie.txt", b"c" * 50, central_sizes=(500, 50), local_sizes=(500, 50)),
        Entry("after.txt", b"after")],
    "sizes-descriptor-differs": [
        PROGRAM, Entry("lie.txt", b"d" * 64, descriptor_sizes=(10, 10))],
    "sizes-huge": [PROGRAM, Entry("huge.bin", b"h", central_sizes=(1, 0xFFFFFFFE))],
    "crc-wrong": [PROGRAM, Entry("bad-crc.txt", b"payload", crc=0x12345678)],
    "names-differ": [PROGRAM, Entry("inside.txt", b"n", local_name=b"../outside.txt")],

    # Names in Shift-JIS (CP932) without the UTF-8 flag, and flagged UTF-8 that is not.
    "names-shift-jis": [
        Entry("ゲーム.exe".encode("cp932"), b"MZ", flags=0, mode=S_IFREG | 0o755),
        Entry("データ/説明.txt".encode("cp932"), b"s", flags=0),
        Entry("表示.txt".encode("cp932"), b"0x5C in the second byte", flags=0)],
    "names-invalid-utf8": [
        PROGRAM, Entry(b"\xff\xfe.txt", b"1", flags=UTF8_FLAG),
        Entry(b"caf\xc3(.txt", b"2", flags=UTF8_FLAG),
        Entry(b"\xc0\xae\xc0\xae/escape.txt", b"3", flags=UTF8_FLAG),
        Entry(b"\xed\xa0\x80.txt", b"4", flags=UTF8_FLAG)],
    "names-utf8": [PROGRAM, Entry("ゲーム/説明.txt", b"u"), Entry("e\u0301.txt", b"v")],

    # Names outside the folder: skipped, the rest unpacked.
    "escapes": [PROGRAM, Entry("../escape.txt", b"e"), Entry("a/../../escape.txt", b"e"),
                Entry("..\\escape.txt", b"e"), Entry("/tmp/absolute.txt", b"a"),
                Entry("C:/drive.txt", b"d"), Entry("C:drive.txt", b"d"),
                Entry("\\\\server\\share\\unc.txt", b"u"), Entry("./../dot.txt", b"d"),
                Entry("sub\\..\\..\\back.txt", b"b"), Entry("//double.txt", b"d"),
                Entry("a/./b/../c.txt", b"c"), Entry(".", b""), folder("..")],

    # Links, inside and out, and writes through them.
    "links-inside": [PROGRAM, README, link("readme", "data/readme.txt"), link("here", "."),
                     link("datalink", "data"), Entry("datalink/through.txt", b"t"),
                     link("data/up", "../game.exe"), link("data/self", "self")],
    "links-outside": [PROGRAM, folder("data"), link("out", "../outside"), link("abs", "/etc/passwd"),
                      link("parent", ".."), link("data/up2", "../../x"),
                      link("mid", "data/../../x"), link("drive", "C:/x"),
                      link("back", "..\\x"), Entry("parent/escape.txt", b"p"),
                      Entry("out/escape.txt", b"o")],
    "links-chained": [PROGRAM, folder("a/b"), link("a/b/up", ".."), link("a/b/up/up2", ".."),
                      Entry("a/b/up/file.txt", b"f"), link("a/b/l", "up/.."),
                      Entry("a/b/l/file.txt", b"g")],
    "link-then-file": [PROGRAM, link("x", "../outside"), Entry("x", b"replaces the link"),
                       link("y", "game.exe"), Entry("y", b"y")],
    "file-then-folder": [PROGRAM, Entry("d", b"file"), folder("d"), Entry("d/inner.txt", b"i"),
                         folder("e"), Entry("e", b"not a folder")],
    "fifo-and-device": [PROGRAM, Entry("fifo", mode=S_IFIFO | 0o644),
                        Entry("device", mode=S_IFCHR | 0o644), Entry("kept.txt", b"k")],
}

# Names Windows cannot hold: each package holds one, and is refused as a whole.
WINDOWS_NAMES = {
    "con": "CON", "nul": "sub/NUL", "aux-txt": "aux.txt", "com1": "com1", "lpt1-log": "LPT1.log",
    "com-superscript": "COM\u00b9.txt", "conin": "CONIN$", "trailing-dot": "name.",
    "trailing-space": "name ", "folder-trailing-dot": "dir./x.txt", "less": "a<b", "greater": "a>b",
    "quote": 'a"b', "pipe": "a|b", "star": "a*b", "question": "a?b", "colon-stream": "data.txt:stream",
    "control": "a\x01b", "tab": "a\tb",
}


def write_unpacker():
    folder_path = os.path.join(CORPUS, "unpacker")
    os.makedirs(folder_path, exist_ok=True)
    packages = dict(PACKAGES)
    for name, entry_name in WINDOWS_NAMES.items():
        packages["windows-" + name] = [PROGRAM, Entry(entry_name, b"w")]
    for name, package in packages.items():
        data = package if isinstance(package, bytes) else zip_bytes(package)
        with open(os.path.join(folder_path, name + ".zip"), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    write_records()
    write_unpacker()
