#!/usr/bin/env python3
"""Writes the seed corpora of the configuration agent's fuzzing harnesses
(zgt/*/testing/fuzz/<harness>/) from the inputs its tests hold: request rows,
filter predicates, attribute and command text, PCF and command-text replies,
the proxy's request stream, the outputs of the middleware's programs and
the agent's own files. Run
from anywhere; it replaces the files it writes (seed-*) and leaves every other
file of a corpus (found inputs) alone. Records are a 16-bit little-endian
length and the bytes (fuzz::InputReader)."""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fuzz_seeds_zvx import corpus  # noqa: E402


def record(data):
    if isinstance(data, str):
        data = data.encode("latin-1")
    return struct.pack("<H", len(data)) + data


def i32(*values):
    return b"".join(struct.pack("<i", v) for v in values)


# ---- request rows (zgtrequests) ------------------------------------------------

TABLES = ["zdwconn", "zdwsrca", "zdwprca", "zdwgrcac", "zdwurcac", "zdwact"]
COLUMNS = ["MGSYS", "THRUMGSYS", "REQTYPE", "LUWID", "CORRID", "LAST", "RESNAME", "RESTYPE", "UPDTYPE",
           "ATTRBLOB", "INATTR", "UDESC_VAL", "ACTION", "ACTTYPE", "CMDTYPE", "CAPPL", "ORIGINNODE", "USERID"]


def sample(table, terms, other_user=False, groups=()):
    out = bytes([TABLES.index(table), len(terms) | (16 if other_user else 0)])
    for i, (column, value) in enumerate(terms):
        out += bytes([COLUMNS.index(column), 1 if i in groups else 0]) + record(value)
    return out


def element(script, correlator):
    return "<80;0;3;%s;1;%d;>" % (script, correlator)


def zgtrequests():
    get = [("REQTYPE", "1"), ("LUWID", "41"), ("MGSYS", "QMTEST"), ("ATTRBLOB", element("none", 1))]
    collect = [("REQTYPE", "3"), ("LUWID", "41"), ("MGSYS", "QMTEST")]
    update = [("REQTYPE", "1"), ("LUWID", "42"), ("CORRID", "1"), ("MGSYS", "QMTEST"), ("LAST", "2"),
              ("RESNAME", "echo"), ("ATTRBLOB", "<7;0;1;A")]
    last = [("REQTYPE", "1"), ("LUWID", "42"), ("CORRID", "1"), ("MGSYS", "QMTEST"), ("LAST", "1"),
            ("RESNAME", "echo"), ("ATTRBLOB", "B;>")]
    collect_update = [("REQTYPE", "3"), ("LUWID", "42"), ("MGSYS", "QMTEST")]
    action = [("INATTR", "<7;0;1;" + "i" * 40 + ";>"), ("REQTYPE", "1"), ("LUWID", "40"), ("MGSYS", "QMTEST"),
              ("RESNAME", "none"), ("CORRID", "1")]
    described = [("REQTYPE", "1"), ("LUWID", "43"), ("CORRID", "1"), ("MGSYS", "QMTEST"), ("RESNAME", "echo"),
                 ("ATTRBLOB", "<2013;1;1;a;>"), ("UDESC_VAL", "6109;New text")]
    return [
        ("get-collect", sample("zdwgrcac", get) + sample("zdwgrcac", collect)),
        ("update-two-rows", sample("zdwurcac", update) + sample("zdwurcac", last) +
         sample("zdwurcac", collect_update)),
        ("action", sample("zdwact", action, groups=(0,)) + sample("zdwact", [("REQTYPE", "3"), ("LUWID", "40"),
                                                                                ("MGSYS", "QMTEST")])),
        ("description", sample("zdwurcac", described)),
        ("other-user", sample("zdwurcac", update) + sample("zdwurcac", last, other_user=True)),
        ("malformed-text", sample("zdwurcac", [("REQTYPE", "1"), ("LUWID", "44"), ("CORRID", "1"),
                                              ("MGSYS", "QMTEST"), ("RESNAME", "echo"),
                                              ("ATTRBLOB", "<2013;1;2;a;>")])),
        ("bad-element", sample("zdwgrcac", [("REQTYPE", "1"), ("LUWID", "45"), ("MGSYS", "QMTEST"),
                                            ("ATTRBLOB", "<80;0;3;none;abc;1;>")])),
        ("long-system", sample("zdwgrcac", [("MGSYS", "S" * 48 + ".EVIL"), ("REQTYPE", "1"), ("LUWID", "46"),
                                            ("ATTRBLOB", element("none", 1))], groups=(0,))),
        ("connect", sample("zdwconn", [("MGSYS", "QMTEST")]) + sample("zdwconn", [])),
        ("command", sample("zdwsrca", [("MGSYS", "QMTEST"), ("CMDTYPE", "2"), ("CAPPL", "GT"),
                                       ("ATTRBLOB", "<3807;1;1;1;>")])),
        ("properties", sample("zdwprca", [("REQTYPE", "3")])),
        ("failed-get", sample("zdwgrcac", [("REQTYPE", "1"), ("LUWID", "47"), ("MGSYS", "QMOTHER"),
                                           ("ATTRBLOB", element("fail", 1) + element("none", 2))]) +
         sample("zdwgrcac", [("REQTYPE", "3"), ("LUWID", "47"), ("MGSYS", "QMOTHER")])),
    ]


# ---- filter predicates (zgtfilters) ----------------------------------------------

FILTER_COLUMNS = ["ORIGINNODE", "MGSYS", "THRUMGSYS", "CAPPL", "REQTYPE", "LUWID", "ATTRBLOB", "USERID",
                  "RESNAME", "CORRID", "LAST", "OTHER", ""]


def predicate(column, value, value_type=0, compare=1, flags=0):
    return bytes([FILTER_COLUMNS.index(column), value_type, compare, flags]) + record(value)


def zgtfilters():
    return [
        ("text", predicate("MGSYS", "QM1") + predicate("ATTRBLOB", "<3807;1;1;1;>") + b"\x00"),
        ("integer", predicate("LUWID", struct.pack("<i", 41), value_type=1) +
         predicate("REQTYPE", struct.pack("<i", 3), value_type=1) + b"\x03"),
        ("groups", predicate("MGSYS", "QM1", flags=1) + predicate("MGSYS", "QM2") + b"\x01"),
        ("not-equal", predicate("MGSYS", "QM1", compare=2) + b"\x02"),
        ("function", predicate("RESNAME", "A*", flags=2) + b"\x00"),
        ("negative-length", predicate("ATTRBLOB", "", flags=4) + b"\x01"),
        ("nul-first", predicate("USERID", "\0abc") + b"\x00"),
        ("twice", predicate("THRUMGSYS", "QMA") + predicate("THRUMGSYS", "QMB") + b"\x00"),
    ]


# ---- attribute text (zgtattrtext) ------------------------------------------------

def zgtattrtext():
    texts = [
        (1, "connect", "<3807;1;1;1;>"),
        (1, "two", "<2013;1;1;a description;><15;1;1;5;>"),
        (1, "doubled", "<2013;1;2;a;;b>>c;>"),
        (0, "plain", "<20;1;3;a;b;c;>"),
        (1, "element", "<80;0;3;none;1;2;>"),
        (1, "password", "<3518;1;1;secret;><2048;0;1;ldap;>"),
        (1, "negative-count", "<2013;1;-1;a;b;>"),
        (1, "unclosed", "<2013;1;1;a;><15;1;1;5;"),
        (3, "description", "6109;caf\xc3\xa9 au lait"),
        (1, "description-bad", "6109;caf\xe9"),
        (1, "marker", "<2013;1;1;a}b;>"),
        (1, "empty-values", "<4000;1;3;; ;x;>"),
    ]
    return [(name, bytes([flags]) + text.encode("latin-1")) for flags, name, text in texts]


# ---- command text (zgtcmdtext) ---------------------------------------------------

DISPLAY = ("QUEUE(SYSTEM.DEFAULT.LOCAL.QUEUE) TYPE(QLOCAL) ACCTQ(QMGR) ALTDATE(2026-01-01) BOQNAME( ) "
           "BOTHRESH(0) CLUSNL( ) DEFPSIST(NO) DEFTYPE(PREDEFINED) DESCR(a description (with parentheses)) "
           "GET(ENABLED) HARDENBO MAXDEPTH(5000) NOTRIGGER SHARE TRIGDATA( ) USAGE(NORMAL) CURRENT")


def zgtcmdtext():
    texts = [
        (5, 0, "queue", DISPLAY),
        (5, 1, "queue-appl1", DISPLAY),
        (2, 1, "channel", "CHANNEL(TO.HUB) CHLTYPE(SDR) CONNAME('host(1414)') XMITQ(XQ) COMPMSG(ZLIBFAST, RLE) "
                          "KAINT(AUTO) STATUS(RUNNING)"),
        (0, 1, "qmgr", "QMNAME(QMGET) CMDLEVEL(530) PLATFORM(UNIX) DEADQ(DLQ) DESCR('it''s mine')"),
        (4, 1, "namelist", "NAMELIST(NL) NAMES(A, B, C) DESCR( )"),
        (3, 1, "process", "PROCESS(P) APPLTYPE(UNIX) APPLICID('/bin/x') ENVRDATA( ) USERDATA( )"),
        (5, 3, "alter", "DESCR('Payroll in') MAXDEPTH(99999999999) PASSWORD('secret')"),
        (5, 9, "imported", "23;1;1;TRUE;"),
        (5, 9, "imported-enum", "1008;1;1;QUIESCE;"),
        (5, 1, "unclosed", "DESCR('open QUEUE(X"),
        (6, 1, "remote", "QUEUE(R) TYPE(QREMOTE) RNAME(X) RQMNAME(QM2) XMITQ( )"),
        (1, 1, "status", "CHANNEL('TO.HUB) STATUS(RUNNING)"),
        (5, 1, "authorities", "vxm,G,4294967295;app,U,6;bad;x,Q,abc;,U,1"),
    ]
    return [(name, bytes([t, flags]) + text.encode("latin-1")) for t, flags, name, text in texts]


# ---- replies (zgtreplies) ----------------------------------------------------------

def pcf(command, params, control=1, comp=0, reason=0):
    body = b"".join(p for p, _ in params)
    return i32(2, 36, 1, command, 1, control, comp, reason, len(params)) + body


def integer(id_, value):
    return i32(3, 16, id_, value), 1


def string(id_, s, ccsid=0):
    b = s.encode("latin-1")
    b += b" " * ((4 - len(b) % 4) % 4)
    return i32(4, 20 + len(b), id_, ccsid, len(b)) + b, 1


def integers(id_, values):
    return i32(5, 16 + 4 * len(values), id_, len(values)) + i32(*values), 1


def strings(id_, each, values):
    data = b"".join(v.ljust(each)[:each].encode("latin-1") for v in values)
    return i32(6, 24 + each * len(values), id_, 0, len(values), each) + data, 1


def replies(kind, pcf_connection, resource_type, variant, messages, other_order=False):
    choices = kind | (4 if pcf_connection else 0) | (8 if other_order else 0)
    return bytes([choices, resource_type, variant]) + b"".join(record(m) for m in messages)


def header(count, rc="00000000"):
    return "VXSN205I Messages%8d Return: %s Reason: 00000000" % (count, rc)


def big_endian_queue():
    name = b"APP.ONE".ljust(48)
    return (struct.pack(">9i", 2, 36, 1, 13, 1, 1, 0, 0, 2) + struct.pack(">5i", 4, 20 + 48, 2016, 0, 48) + name +
            struct.pack(">4i", 3, 16, 20, 1))


def zgtreplies():
    queue = pcf(13, [string(2016, "APP.ONE".ljust(48)), integer(20, 1), integer(7, 1), integer(3, 5),
                     string(2013, "incoming".ljust(64)), strings(2020, 48, ["NL.ONE", "NL.TWO"]),
                     integers(1002, [1, 2, 3])])
    qmgr = pcf(2, [string(2015, "QMGET"), integer(31, 600)])
    channel = pcf(25, [string(3501, "TO.HUB".ljust(20)), integer(1511, 1), string(3506, "127.0.0.1(1414)"),
                       integers(1568, [1, 2])])
    status = pcf(42, [string(3501, "TO.HUB".ljust(20)), integer(1527, 3)])
    # A string list of count 0x7fffffff strings of length 0: it once made the
    # translator append the whole text again for every element.
    empty_strings = i32(2, 36, 1, 13, 1, 1, 0, 0, 1) + i32(6, 24, 3019, 0, 0x7FFFFFFF, 0)
    return [
        ("get-queue-pcf", replies(0, True, 5, 0, [queue])),
        ("get-qmgr-pcf", replies(0, True, 0, 0, [qmgr])),
        ("get-channel-pcf", replies(0, True, 2, 1, [pcf(25, [], control=0), channel])),
        ("get-failed-pcf", replies(0, True, 5, 0, [pcf(13, [], comp=2, reason=2085)])),
        ("get-big-endian", replies(0, True, 5, 0, [big_endian_queue()], other_order=True)),
        ("action-status-pcf", replies(1, True, 2, 2, [status])),
        ("update-pcf", replies(2, True, 5, 0, [pcf(8, [])])),
        ("get-queue-text", replies(0, False, 5, 0, [header(4), "VXSM401I   QUEUE(APP.ONE) TYPE(QLOCAL) "
                                                    "DEFTYPE(PREDEFINED)", "VXSM401I   QUEUE(TMP.1) TYPE(QLOCAL) "
                                                    "DEFTYPE(TEMPDYN)", "VXS9022I   Command completed."])),
        ("get-none-text", replies(0, False, 5, 1, [header(2, "00000008"), "VXSM297I   No objects of that name found."])),
        ("get-qmgr-text", replies(0, False, 0, 0, [header(3), "VXSM409I   QMNAME(QMGET) CMDLEVEL(530) PLATFORM(UNIX)",
                                                   "VXS9022I   Command completed."])),
        ("action-text", replies(1, False, 2, 2, [header(3), "VXSM420I   CHANNEL(TO.HUB) STATUS(RUNNING)",
                                                 "VXS9022I   Command completed."])),
        ("action-start-text", replies(1, False, 2, 0, [header(2), "VXSM122I   Channel command accepted."])),
        ("update-text", replies(2, False, 5, 0, [header(2, "00000008"), "VXSM094I   Object PAY.IN not found."])),
        ("header-junk", replies(0, False, 5, 0, ["VXSN205I         12abc            00000000         00000000"])),
        ("zero-length-string-list", replies(0, True, 5, 0, [empty_strings])),
        ("zero-length-integer-list", replies(0, True, 5, 0, [i32(2, 36, 1, 13, 1, 1, 0, 0, 1) +
                                                             i32(5, 16, 1002, 0x7FFFFFFF)])),
    ]


# ---- the proxy's request stream (zgtproxy) -------------------------------------------

def proxy(script, *ops):
    return record(script) + b"".join(ops)


def op_connect(name="QM1"):
    return i32(1) + name.encode().ljust(48, b"\0")


def op_open(options=8208):
    od = bytearray(336)
    od[0:4] = b"OD  "
    od[12:12 + 10] = b"SYSTEM.ADM"
    return i32(4) + bytes(od) + i32(options)


def op_put(data):
    return i32(6) + i32(3) + bytes(364) + bytes(152) + i32(len(data)) + data


def op_get(length):
    return i32(5) + i32(3) + bytes(364) + bytes(100) + i32(length)


def op_inq(selectors, ints, chars):
    return i32(8) + i32(3) + i32(4 * len(selectors)) + i32(*selectors) + i32(4 * ints) + bytes(4 * ints) + \
        i32(chars) + bytes(chars)


def zgtproxy():
    calls = record(b"RESOLVED.Q") + record(b"QM1") + i32(3) + b"\0"  # handle 3, codes 0
    put_outputs = record(b"MESSAGE.ID") + record(b"") + b"\0"
    get_outputs = record(bytes(364)) + record(bytes(100)) + record(b"reply data") + i32(10) + b"\0"
    truncated = record(bytes(364)) + record(bytes(100)) + record(b"xx") + i32(100000) + b"\x01" + i32(2079)
    return [
        ("connect-open-put-get", proxy(i32(7) + b"\0" + calls + put_outputs + get_outputs + b"\0\0", op_connect(), op_open(),
                                       op_put(b"command text"), op_get(64), i32(3) + i32(3) + i32(0), i32(2))),
        ("inquiry", proxy(i32(7) + b"\0" + i32(5) + i32(6) + record(b"QMNAME") + b"\0", op_connect(),
                          op_inq([2015, 31], 2, 48))),
        ("truncated-get", proxy(truncated, op_get(2))),
        ("commit-back-end", proxy(b"\0\0\x02" + i32(2009), i32(9), i32(10), i32(11))),
        ("refused-length", proxy(b"", op_get(524289))),
        ("negative-put", proxy(b"", i32(6) + i32(3) + bytes(364) + bytes(152) + i32(-1))),
        ("unknown-ops", proxy(b"", i32(7), i32(0), i32(99), i32(2))),
        ("short-stream", proxy(b"", i32(1) + b"QM")),
    ]


# ---- the outputs of the programs (zgtoutputs) ------------------------------------------

def zgtoutputs():
    outputs = [
        (5, 0, "listing", "queue PAY.IN\n  /r/queues/PAY.IN  \nqueue APP.QUEUE\n/var/vxm/qmgrs/QM1/queues/APP.QUEUE\n"),
        (0, 1, "listing-qmgr", "qmgr QMGR\n/r/qmanager/self\n"),
        (5, 0, "mangled", "APP.QUEUE\nR/queues/@MANGLED/X\n"),
        (5, 0, "avxoamd", "setvxaut -m QM1 -n APP.QUEUE -t queue -g grp +get +put +inq\r\n"
                          "setvxaut -m QM1 -n APP.QUEUE -t queue -p user@domain +all \n"
                          "Message not valid\n"),
        (5, 0, "authority-file", "grp:\n  Authority=0x00000006\nb:\n  Authority=0x6\nc:\n  Authority=0x0000006g\n"),
        (0, 1, "vxs-ini", "#comment\nQueueManager:\n   Name=QM1\n   Prefix=/var/vxm\nQueueManager:\n\tName=QM2 x\n"),
        (0, 1, "messages", "AVX8118: queue manager does not exist\nAVX8135 not authorized\nAVX8146\n"
                           "VXSeries queue manager running\n"),
        (0, 1, "version", "Name:        VX\nVersion:     9.3.0.0\nCMVC level:  p930\nBuildType:   IKAP - (Production)\n"),
    ]
    return [(name, bytes([t, flags]) + text.encode("latin-1")) for t, flags, name, text in outputs]


# ---- the agent's own files (zgtfiles) -------------------------------------------------

def zgtfiles():
    files = [
        ("auto-create", "[LocalQueueManager]\nName = QM1\nBasedOn = PROTO\nGroup = G1\nPort = 1414\n"
                        "  ## [localqueuemanager] second\nname=QM2\n"),
        ("misplaced", "Name = QM0\n[LocalQueueManager]\nName = QM1\nunknown\n"),
        ("environment", "# environment of the queue managers of one prefix\nexport VXNSKVARPATH=/var/vx/one\n"
                        "add_define VXNSKOPTPATH=/opt/vx/one\nexport _RLD_LIB_PATH=$_RLD_LIB_PATH:/lib/vx\n"
                        "export PATH=$PATH:/opt/x\n"),
        ("assignments", "  add_define VXNSKVARPATH = /var/vx \r\nexport  export Y=1\nexport #PATH=/x\n"
                        "export =value\nexport \nFUZZ.QM1\n.QM\n"),
    ]
    return [(name, text.encode("latin-1")) for name, text in files]


def main():
    corpus("zgt/framework", "zgtrequests", zgtrequests())
    corpus("zgt/framework", "zgtfilters", zgtfilters())
    corpus("zgt/framework", "zgtattrtext", zgtattrtext())
    corpus("zgt/agent", "zgtcmdtext", zgtcmdtext())
    corpus("zgt/agent", "zgtreplies", zgtreplies())
    corpus("zgt/agent", "zgtproxy", zgtproxy())
    corpus("zgt/agent", "zgtoutputs", zgtoutputs())
    corpus("zgt/agent", "zgtfiles", zgtfiles())


if __name__ == "__main__":
    main()
