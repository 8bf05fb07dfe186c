#!/usr/bin/env python3
"""Writes the seed corpora of the agent framework's fuzzing harnesses
(platform/agf/testing/fuzz/<harness>/) from the inputs its tests hold: the
requests a requester sends, the answers agfctl is given (well formed, cut,
malformed, hostile), watches, history settings, headers and answers, and
filter terms. Run from anywhere; it replaces the files it writes (seed-*, and the two
inputs of agfctl's over-read that issue 96 found) and leaves every other file
of a corpus (found inputs) alone. Records are a 16-bit
little-endian length and the bytes (fuzz::InputReader)."""
import os
import struct
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDER = "platform/agf"

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fuzz_seeds_zvx import corpus  # noqa: E402

INTEGER, UNSIGNED, CHARACTER, UTF8 = 3, 4, 9, 12


def record(data):
    data = data if isinstance(data, bytes) else data.encode("latin-1")
    return struct.pack("<H", len(data)) + data


# The framework socket's payloads (agf/wire.h).
def u8(v): return struct.pack("<B", v)
def u16(v): return struct.pack("<H", v)
def u32(v): return struct.pack("<I", v)
def i32(v): return struct.pack("<i", v)
def i64(v): return struct.pack("<q", v)


def s(text):
    b = text if isinstance(text, bytes) else text.encode("latin-1")
    return u32(len(b)) + b


def payload(kind, body=b""):
    return u8(1) + kind.encode() + body


def frame(p):
    return u32(len(p)) + p


def layout(columns, app="ZTS", table="T"):
    body = s(app) + s(table) + u32(len(columns))
    for name, offset, length, type_ in columns:
        body += s(name) + i32(offset) + i32(length) + i32(type_)
    return payload("T", body)


def text_layout(width):
    return layout([("text", 0, width, CHARACTER)])


def rows(count, size, fill=b"x"):
    return payload("R", u32(size) + u32(count) + s((fill * (count * size))[:count * size]))


def end(status=0, message=""):
    return payload("Z", i32(status) + s(message))


def error(message): return payload("E", s(message))
def bad_request(message): return payload("B", s(message))
def lost(count): return payload("D", u32(count))


def action_result(rc=0, result=None, message=""):
    return payload("C", i64(rc) + u8(result is not None) + i64(result or 0) + s(message))


def reflex(row=0, ran=True, rc=0, result=None, message="", err=""):
    return payload("F", i32(row) + u8(ran) + i64(rc) + u8(result is not None) + i64(result or 0) + s(message) + s(err))


def info(product="ZT", tables=(("ZTSQUEUE", "RegisterWithManager"),), subnodes=(("QM1:ZT", ["%ZT"]),)):
    body = s(product) + s("01.00.00") + u32(1) + s("%ZT.FUZZ") + s("host") + s(":") + s("ZT")
    body += u8(1) + i32(2) + i32(60) + u32(len(tables))
    for table, registration in tables:
        body += s(table) + s(registration)
    body += s("host:ZT") + u32(len(subnodes))
    for node, affinities in subnodes:
        body += s(node) + s("ZT") + s("01.00.00") + u32(len(affinities))
        for affinity in affinities:
            body += s(affinity)
        body += s("info") + s("location") + s("127.0.0.1")
    return payload("N", body)


def answer(*payloads):
    return b"".join(frame(p) for p in payloads)


HOSTILE = "a\x1b]0;b\x07c\nd\re"
TWO_COLUMNS = layout([("text", 0, 4, CHARACTER), ("n", 4, 4, INTEGER)])

# agfreplies: the command line's index in the harness's table, then the answer.
LIST, LIST_T, LIST_JSON, SAMPLE, SAMPLE_JSON, SAMPLE_COLUMNS, SAMPLE_COLUMNS_JSON = range(7)
WATCH, WATCH_JSON, WATCH_COUNT, WATCH_INTERVAL_COUNT_JSON, WATCH_ACTION_COUNT_JSON, WATCH_ACTION = range(7, 13)
ACTION, ACTION_NODE_JSON, HISTORY, HISTORY_JSON, INFO, INFO_JSON, SHUTDOWN, SHUTDOWN_JSON = range(13, 21)


def agfreplies():
    two_rows = rows(2, 8, b"ab\x01\x00\x00\x00\x00\x00" + b"cd  \xff\xff\xff\xff")
    wide = answer(text_layout(4), rows(1, 4), text_layout(4000), end())
    seeds = [
        ("list", u8(LIST) + answer(text_layout(4), TWO_COLUMNS, end())),
        ("list-table", u8(LIST_T) + answer(layout([(HOSTILE, 0, 4, CHARACTER)]), end())),
        ("list-json", u8(LIST_JSON) + answer(TWO_COLUMNS, end())),
        ("list-rows", u8(LIST) + answer(rows(1, 4))),
        ("sample", u8(SAMPLE) + answer(TWO_COLUMNS, two_rows, end(0, "2 rows"))),
        ("sample-json", u8(SAMPLE_JSON) + answer(TWO_COLUMNS, two_rows, end(0, "2 rows"))),
        ("sample-columns", u8(SAMPLE_COLUMNS) + answer(TWO_COLUMNS, two_rows, end())),
        ("sample-columns-json", u8(SAMPLE_COLUMNS_JSON) + answer(TWO_COLUMNS, two_rows, end())),
        ("sample-cut", u8(SAMPLE) + answer(text_layout(4), rows(1, 4), end(3, HOSTILE))),
        ("sample-cut-json", u8(SAMPLE_JSON) + answer(text_layout(4), rows(1, 4), end(3, "1 kept, 2 refused"))),
        ("sample-longer-rows", u8(SAMPLE) + answer(text_layout(4), rows(2, 6), end())),
        ("sample-error", u8(SAMPLE) + answer(error(HOSTILE))),
        ("sample-bad-request", u8(SAMPLE_JSON) + answer(bad_request(HOSTILE))),
        ("sample-empty-rows", u8(SAMPLE) + answer(layout([]), rows(0xFFFFFFFF, 0), end())),
        ("sample-short-integer", u8(SAMPLE) + answer(layout([("n", 0, 0, INTEGER)]), rows(1, 1), end())),
        ("sample-integer-past-row", u8(SAMPLE_JSON) + answer(layout([("n", 3, 1, UNSIGNED)]), rows(1, 4), end())),
        ("sample-lost", u8(SAMPLE) + answer(text_layout(4), rows(1, 4), lost(1), end())),
        ("sample-empty-frame", u8(SAMPLE) + answer(b"")),
        ("sample-utf8", u8(SAMPLE_JSON) + answer(layout([("t", 0, 6, UTF8)]), payload("R", u32(6) + u32(1) + s("\xc3\xa9t\xe2\x82\x00")), end())),
        ("watch", u8(WATCH) + answer(text_layout(4), rows(1, 4, b"a"), rows(2, 4, b"b"), end(0, "the framework is shutting down"))),
        ("watch-json", u8(WATCH_JSON) + answer(TWO_COLUMNS, two_rows, lost(3))),
        ("watch-count", u8(WATCH_COUNT) + answer(text_layout(4), rows(1, 4, b"a"), lost(4000000000), rows(1, 4))),
        ("watch-dropped", u8(WATCH_INTERVAL_COUNT_JSON) + answer(text_layout(4), *[lost(1)] * 20)),
        ("watch-action", u8(WATCH_ACTION_COUNT_JSON) + answer(text_layout(4), rows(1, 4, b"a"), rows(1, 4, b"b"),
                                                               reflex(), lost(1), rows(1, 4, b"c"))),
        ("watch-action-text", u8(WATCH_ACTION) + answer(text_layout(4), rows(1, 4), reflex(0, True, 0, 7, HOSTILE),
                                                        reflex(-1, False, err="too many rows waiting"), end())),
        ("action", u8(ACTION) + answer(action_result(0, 7, HOSTILE))),
        ("action-json", u8(ACTION_NODE_JSON) + answer(action_result(-2, None, "no such node"))),
        ("action-layout", u8(ACTION) + answer(text_layout(4))),
        ("history", u8(HISTORY) + answer(end(0, "12"))),
        ("history-json", u8(HISTORY_JSON) + answer(end(0, "18446744073709551615"))),
        ("history-negative", u8(HISTORY) + answer(end(0, "-1"))),
        ("info", u8(INFO) + answer(info(HOSTILE))),
        ("info-json", u8(INFO_JSON) + answer(info("ZT", (("A", "RegisterClass"), ("B", "RegisterWithManager"))))),
        ("info-end", u8(INFO) + answer(end())),
        ("shutdown", u8(SHUTDOWN) + answer(end(0, "shutting down"))),
        ("shutdown-json", u8(SHUTDOWN_JSON) + answer(text_layout(4))),
        ("shutdown-closed", u8(SHUTDOWN)),
    ]
    # Issue 96: a table frame with a wider layout after rows made agfctl read
    # past its row buffer; kept as the input that found it.
    found = [("crash-wider-layout-after-rows", u8(SAMPLE) + wide),
             ("crash-wider-layout-after-rows-watch", u8(WATCH) + answer(text_layout(4), rows(1, 4, b"a"),
                                                                        text_layout(4000), rows(1, 4)))]
    return seeds, found


# agfwatch: flags, --count, the layout's widths; then frames by kind.
def w_rows(count, extra, pattern): return u8(0) + u8(count) + u8(extra) + record(pattern)
def w_lost(count): return u8(1) + u32(count)
def w_reflex(bits, row, message, err=""): return u8(2) + u8(bits) + i32(row) + record(message) + record(err)
def w_end(status, message=""): return u8(3) + u8(status) + record(message)
def w_error(bad, message): return u8(4) + u8(bad) + record(message)
def w_layout(widths): return u8(5) + record(widths)
def w_payload(p): return u8(6) + record(p)


def watch(flags, count, widths, *frames):
    return u8(flags) + u8(count) + record(widths) + b"".join(frames)


JSON, ACTING, ONE_COLUMN, FOUR_COLUMNS, TWELVE_COLUMNS = 1, 2, 1 << 2, 2 << 2, 3 << 2


def agfwatch():
    return [
        ("count-rows-and-dropped", watch(JSON | ONE_COLUMN, 3, bytes([4]), w_rows(1, 0, "aaaa"), w_lost(4000000000),
                                         w_rows(1, 0, "bbbb"))),
        ("count-outcomes", watch(JSON | ACTING | ONE_COLUMN, 2, bytes([4]), w_rows(1, 0, "aaaa"), w_rows(1, 0, "bbbb"),
                                 w_reflex(1, 0, "ok"), w_lost(1), w_rows(1, 0, "cccc"))),
        ("all-dropped", watch(JSON | ONE_COLUMN, 2, bytes([4]), *[w_lost(1)] * 20)),
        ("samples-in-a-row", watch(FOUR_COLUMNS, 0, bytes([6, 4, 10, 4]), w_rows(5, 0, "Q.A   \x05\x00\x00\x00abc"),
                                   w_rows(5, 0, "Q.B"), w_rows(0, 0, ""), w_end(0, "the framework is shutting down"))),
        ("twelve-columns", watch(JSON | TWELVE_COLUMNS, 10, bytes([1, 4, 2, 4, 0, 4, 200, 4, 3, 4, 7, 4]),
                                 w_rows(3, 0, "\xc3\xa9\x00 \x1b[31m"), w_rows(2, 1, "z"))),
        ("second-layout", watch(ONE_COLUMN, 0, bytes([4]), w_rows(1, 0, "aaaa"), w_layout(bytes([200, 4, 4, 4])),
                                w_rows(1, 0, "bbbb"))),
        ("error-midway", watch(JSON | ONE_COLUMN, 0, bytes([4]), w_rows(2, 0, "ab"), w_error(0, "the sample failed"))),
        ("bad-request", watch(ONE_COLUMN, 0, bytes([4]), w_error(1, "table T has no column X"))),
        ("outcomes-without-action", watch(JSON | ONE_COLUMN, 2, bytes([4]), w_reflex(3, 1, "m"), w_reflex(0, -1, "", "e"),
                                          w_reflex(1, 2, "n"))),
        ("end-cut", watch(ONE_COLUMN, 0, bytes([4]), w_rows(1, 0, "x"), w_end(3, "1 kept, 9 refused"))),
        ("raw-frames", watch(ACTING | ONE_COLUMN, 1, bytes([4]), w_payload(b""), w_payload(b"\x01R"))),
        ("no-columns", watch(JSON, 5, b"", w_rows(3, 0, ""), w_rows(200, 2, "ab"))),
    ]


# agfrequests: the frames a requester sends.
def query(kind, table, nodes=(), situation=None, sample_type=0, interval=0, user="", terms=(), action=""):
    body = s(table) + u32(len(nodes)) + b"".join(s(n) for n in nodes)
    body += u8(situation is not None) + s(situation or "") + i32(sample_type) + i32(interval) + s(user)
    body += u32(len(terms))
    for column, compare, logical, function, value in terms:
        body += s(column) + u16(compare) + u16(logical) + i32(function) + s(value)
    return payload(kind, body + s(action))


def agfrequests():
    return [
        ("list", frame(payload("L"))),
        ("info", frame(payload("I"))),
        ("sample", frame(query("S", "ZTSQUEUE"))),
        ("sample-terms", frame(query("S", "ztsqueue", terms=[("QNAME", 1, 6, 0, "Q.A"), ("DEPTH", 3, 7, 0, "10"),
                                                               ("MAXDEPTH", 6, 7, 0, "4000000000")]))),
        ("sample-parameter", frame(query("S", "ZTSQUEUE", sample_type=3, terms=[("PARMA", 1, 7, 0, "FIRST;ROWS;2")]))),
        ("sample-user-column", frame(query("S", "ZTSQUEUE", terms=[("CMWUID", 1, 7, 0, "root")]))),
        ("sample-bad-compare", frame(query("S", "ZTSQUEUE", terms=[("QNAME", 9, 7, 0, "Q.A")]))),
        ("sample-bad-integer", frame(query("S", "ZTSQUEUE", terms=[("DEPTH", 1, 7, 0, "12abc")]))),
        ("sample-no-column", frame(query("S", "ZTSQUEUE", terms=[("NOPE", 1, 7, 0, "x")]))),
        ("sample-boom", frame(query("S", "ZTSQUEUE", terms=[("QNAME", 1, 7, 0, "BOOM")]))),
        ("sample-stats", frame(query("S", "ZTSSTATS", terms=[("STAT_UID", 1, 6, 0, "bob"), ("NAME", 1, 7, 0, "x")]))),
        ("sample-node", frame(query("S", "ZTSQUEUE", nodes=["QM1:ZT", "QM2:ZT"]))),
        ("sample-other-user", frame(query("S", "ZTSQUEUE", user="nobody"))),
        ("sample-no-table", frame(query("S", "NOTABLE"))),
        ("watch-pushed", frame(query("W", "ZTSEVENT"))),
        ("watch-interval", frame(query("W", "ZTSQUEUE", interval=60))),
        ("watch-action", frame(query("W", "ZTSQUEUE", situation="S", interval=60, action="ZT ROW"))),
        ("watch-action-no-situation", frame(query("W", "ZTSQUEUE", action="ZT ROW"))),
        ("action", frame(payload("A", u32(1) + s("QM1:ZT") + s("ZT ROW")))),
        ("action-unrouted", frame(payload("A", u32(0) + s("OTHER COMMAND")))),
        ("history", frame(payload("H", s("ZTSQUEUE")))),
        ("shutdown", frame(payload("X", i32(4)))),
        ("version-two", frame(b"\x02L")),
        ("unknown-kind", frame(payload("Q"))),
        ("trailing-bytes", frame(payload("L") + b"\x00")),
        ("cut-frame", frame(query("S", "ZTSQUEUE"))[:-3]),
        ("too-many-terms", frame(payload("S", s("ZTSQUEUE") + u32(0) + u8(0) + s("") + i32(0) + i32(0) + s("") +
                                         u32(5000)))),
        ("huge-length", u32(0xFFFFFFFF) + payload("L")),
        ("two-frames", frame(payload("I")) + frame(payload("L"))),
    ]


# agfhistory: the setting, the planted header, the rows, the answer.
QUEUE_COLUMNS = [("qname", 0, 16, CHARACTER), ("depth", 16, 4, INTEGER), ("status", 20, 8, CHARACTER),
                 ("cmwuid", 28, 16, CHARACTER), ("requser", 44, 16, CHARACTER), ("maxdepth", 60, 4, UNSIGNED)]


def history_header(table, columns, row_size):
    header = "TMZDIFF(int,0,4)\tWRITETIME(char,4,16)"
    for name, offset, length, type_ in columns:
        kind = "(long," if type_ in (INTEGER, UNSIGNED) else "(char,"
        header += "\t%s.%s%s%d,%d)" % (table, name, kind, 20 + offset, length)
    return header + "\tSAMPLES(int,%d,4)\tINTERVAL(int,%d,4)\r\n" % (20 + row_size, 24 + row_size)


QUEUE, STATS, EVENT, NO_HEADER = range(4)


def history(setting, planted=NO_HEADER, header="", row_size=0, rows_=b"", status=0, count="0"):
    return record(setting) + u8(planted) + record(header) + u8(row_size) + record(rows_) + u8(status) + record(count)


def agfhistory():
    queue_header = history_header("ZTSQUEUE", QUEUE_COLUMNS, 64)
    row = b"Q.A" + b" " * 13 + i32(5) + b"RUNNING " + b" " * 32 + u32(100)
    return [
        ("sampled", history("ZTSQUEUE:60", count="5")),
        ("several", history("ZTSQUEUE:60, ZTSSTATS:900,ZTSEVENT:1", count="18446744073709551615")),
        ("header-agrees", history("ZTSQUEUE:60", QUEUE, queue_header, 0, row * 2, 0, "2")),
        ("header-differs", history("ZTSQUEUE:60", QUEUE, queue_header.replace("64", "65"), 0, row, 0, "-1")),
        ("header-cut", history("ZTSQUEUE:60", QUEUE, queue_header[:40], 0, row)),
        ("odd-row-size", history("ZTSSTATS:5", STATS, "", 7, b"abcdefg" * 3, 3, "1 kept, 2 refused")),
        ("bad-entries", history("ZTSQUEUE:0, :5, ZTSSTATS:abc, ZTSEVENT:1, ztsqueue:60,ZTSQUEUE:7,NOTABLE:60,"
                                "ZTSSTATS:2147483648,Z T:5", count="+5")),
        ("empty", history("", count="")),
        ("answer-overflow", history("", count="18446744073709551616", status=1)),
    ]


# agffilters: the table, agfctl's arguments, further terms, the rows.
ZFZROWS, ZTSQUEUE, ZTSSTATS = range(3)


def filters(table, args, terms=(), rows_=b""):
    data = u8(table) + u8(len(args)) + b"".join(record(a) for a in args) + u8(len(terms))
    for column, compare, logical, value in terms:
        data += u8(column) + u16(compare) + u8(logical) + record(value)
    return data + rows_


def zfz_row(text, n, u, utf, uid=b"", stat=b""):
    def pad(b, width): return (b + b" " * width)[:width]
    return pad(text, 8) + i32(n) + u32(u) + pad(utf, 12) + pad(uid, 16) + pad(stat, 20)


# The user column holds the requesting user "fuzzer" as the framework scrambles it
# in its user terms, in all rows but the last.
FUZZER = b"H^cKO_"
ZFZ_ROWS = zfz_row(b"abc", 5, 4000000000, "é".encode(), FUZZER) + zfz_row(b"abc\x00\x00", -7, 1, b"<x", FUZZER) + \
    zfz_row(b"zz", 2147483647, 0, b"", FUZZER) + zfz_row(b"abc", 5, 4000000000, b"", b"other")
# kTermColumns' order in the harness.
TEXT, N, U, UTF, CMWUID, STAT_UID, PARMA = range(7)


def agffilters():
    return [
        ("where-or", filters(ZFZROWS, ["--where", "TEXT=abc", "--or", "--where", "N>=5"], rows_=ZFZ_ROWS)),
        ("equals", filters(ZFZROWS, ["--equals", "UTF", "<x", "--where", "U<4000000000"], rows_=ZFZ_ROWS)),
        ("every-operator", filters(ZFZROWS, ["--where", "N!=5", "--where", "N<=9", "--where", "U>0", "--where",
                                             "TEXT<zz"], rows_=ZFZ_ROWS)),
        ("integer-junk", filters(ZFZROWS, ["--where", "N=12abc"], rows_=ZFZ_ROWS)),
        ("parameter", filters(ZFZROWS, ["--sample-type", "3", "--where", "PARMA=FIRST;ROWS;10", "--where", "N>0"],
                              rows_=ZFZ_ROWS)),
        ("user-column", filters(ZFZROWS, ["--where", "CMWUID=root"], rows_=ZFZ_ROWS)),
        ("stat-uid", filters(ZTSSTATS, ["--where", "STAT_UID=bob", "--where", "NAME=x"])),
        ("queue", filters(ZTSQUEUE, ["--where", "DEPTH>=10", "--where", "STATUS!=STOPPED", "--or", "--where",
                                     "QNAME=Q.E"])),
        ("raw-bad-compare", filters(ZFZROWS, [], [(U, 7, 7, b"1")], ZFZ_ROWS)),
        ("raw-terms", filters(ZFZROWS, [], [(TEXT, 1, 6, b"abc\x00"), (N, 3, 7, b"-7"), (PARMA, 1, 7, b"x"),
                                            (U, 6, 7, b"1")], ZFZ_ROWS)),
        ("raw-value-with-nul", filters(ZFZROWS, [], [(TEXT, 1, 7, b"abc\x00\x00"), (UTF, 2, 7, b"")], ZFZ_ROWS)),
        ("raw-user-column", filters(ZTSQUEUE, [], [(CMWUID, 1, 7, b"root")])),
        ("other-user", filters(ZFZROWS, ["--user", "nobody"], rows_=ZFZ_ROWS)),
        ("bad-arguments", filters(ZFZROWS, ["--or", "--where", "=x", "--columns", ","])),
    ]


def main():
    replies, found = agfreplies()
    corpus(FOLDER, "agfreplies", replies)
    for name, data in found:
        with open(os.path.join(TOP, FOLDER, "testing", "fuzz", "agfreplies", name), "wb") as out:
            out.write(data)
    corpus(FOLDER, "agfwatch", agfwatch())
    corpus(FOLDER, "agfrequests", agfrequests())
    corpus(FOLDER, "agfhistory", agfhistory())
    corpus(FOLDER, "agffilters", agffilters())


if __name__ == "__main__":
    main()
