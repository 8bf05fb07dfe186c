#!/usr/bin/env python3
"""Writes the seed corpora of the queue-manager agent's fuzzing harnesses
(zvx/*/testing/fuzz/<harness>/) from the inputs its tests hold: replies,
events, accounting and statistics messages, history files, error-log blocks,
command files and filter terms. Run from anywhere; it replaces the files it
writes (seed-*) and leaves every other file of a corpus (found inputs) alone.
Records are a 16-bit little-endian length and the bytes (fuzz::InputReader)."""
import os
import struct

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def corpus(folder, harness, seeds):
    path = os.path.join(TOP, folder, "testing", "fuzz", harness)
    os.makedirs(path, exist_ok=True)
    for name in os.listdir(path):
        if name.startswith("seed-") or name == "empty":
            os.remove(os.path.join(path, name))
    for name, data in seeds:
        with open(os.path.join(path, "seed-" + name), "wb") as out:
            out.write(data)


def record(data):
    return struct.pack("<H", len(data)) + data


class PCF:
    """A PCF message written structure by structure, in either byte order."""

    def __init__(self, big=False):
        self.order = ">" if big else "<"
        self.data = b""

    def i32(self, *values):
        for v in values:
            self.data += struct.pack(self.order + "i", v)
        return self

    def i64(self, v):
        self.data += struct.pack(self.order + "q", v)
        return self

    def text(self, t):
        self.data += t if isinstance(t, bytes) else t.encode("latin-1")
        return self

    def header(self, type_, command, count, sequence=1, control=1, comp=0, reason=0):
        return self.i32(type_, 36, 1, command, sequence, control, comp, reason, count)

    def integer(self, id_, value):
        return self.i32(3, 16, id_, value)

    def string(self, id_, s, ccsid=0, pad=True):
        b = s if isinstance(s, bytes) else s.encode("latin-1")
        if pad:
            b += b" " * ((4 - len(b) % 4) % 4)
        return self.i32(4, 20 + len(b), id_, ccsid, len(b)).text(b)

    def integers(self, id_, values):
        self.i32(5, 16 + 4 * len(values), id_, len(values))
        return self.i32(*values)

    def strings(self, id_, each, values):
        self.i32(6, 24 + each * len(values), id_, 0, len(values), each)
        for v in values:
            self.text(v.ljust(each)[:each])
        return self

    def bytestring(self, id_, b):
        padded = b + b"\0" * ((4 - len(b) % 4) % 4)
        return self.i32(9, 16 + len(padded), id_, len(b)).text(padded)

    def int64(self, id_, v):
        return self.i32(23, 24, id_, 0).i64(v)

    def integers64(self, id_, values):
        self.i32(25, 16 + 8 * len(values), id_, len(values))
        for v in values:
            self.i64(v)
        return self

    def group(self, id_, count):
        return self.i32(20, 16, id_, count)


def pad(s, width):
    return s.ljust(width)[:width]


# ---- command-server replies --------------------------------------------------

def queue_reply(name, qtype=1, deftype=1, cluster=None, clusqmgr=None, big=False):
    count = 3 + (cluster is not None) + (clusqmgr is not None) + 6
    p = PCF(big).header(2, 13, count).string(2016, pad(name, 48)).integer(20, qtype).integer(7, deftype)
    if cluster is not None:
        p.string(2029, pad(cluster, 48))
    if clusqmgr is not None:
        p.string(2031, pad(clusqmgr, 48))
    p.integer(3, 5).integer(15, 5000).integer(40, 80).string(2004, "2026-12-13  ").string(2005, "21.05.09")
    p.string(2013, pad("incoming", 64))
    return p.data


def reset_reply(name, put=4):
    return PCF().header(2, 17, 5).string(2016, pad(name, 48)).integer(35, 60).integer(36, 7).integer(37, put) \
        .integer(38, 3).data


def channel_reply(name, ctype=1, big=False):
    return PCF(big).header(2, 25, 6).string(3501, pad(name, 20)).integer(1511, ctype) \
        .string(3506, pad("127.0.0.1(1414)", 264)).integer(1501, 50).string(3502, pad("to the other", 64)) \
        .strings(2020, 48, ["NL.ONE", "NL.TWO"]).data


def status_reply(name, ctype=1, connection="peer"):
    return PCF().header(2, 42, 5).string(3501, pad(name, 20)).integer(1511, ctype) \
        .string(3506, pad(connection, 264)).integer(1527, 3).integer(1528, 0).data


def clusqmgr_reply(name, cluster="CL", qmgr="QMB"):
    return PCF().header(2, 70, 4).string(3501, pad(name, 20)).string(2029, pad(cluster, 48)) \
        .string(2031, pad(qmgr, 48)).integer(1096, 3).data


def manager_reply(big=False):
    return PCF(big).header(2, 2, 6).string(2015, pad("QM1", 48)).string(2014, pad("queue manager one", 64)) \
        .integer(2, 546).integer(31, 2).integer(32, 9).string(2019, pad("SYSTEM.DEAD.LETTER.QUEUE", 48)).data


def replies_input(steps):
    return b"".join(bytes([which, flags]) + record(reply) for which, flags, reply in steps)


def zvxreplies():
    return [
        ("queues", replies_input([(0, 0, queue_reply("APP.IN")), (0, 0, queue_reply("APP.OUT", 3)),
                                  (1, 0, reset_reply("APP.IN"))])),
        ("queues-big", replies_input([(0, 1, queue_reply("APP.IN", big=True))])),
        ("cluster-queues", replies_input([(0, 0, queue_reply("CQ", 7, 0, "CL", "QMA")),
                                          (0, 0, queue_reply("CQ", 7, 0, "CL", "QMB"))])),
        ("dynamic-queue", replies_input([(0, 0, queue_reply("TMP", 1, 3))])),
        ("channels", replies_input([(2, 0, channel_reply("TO.QMB")), (3, 0, status_reply("TO.QMB")),
                                    (2, 0, channel_reply("SVRCONN.CH", 7)), (3, 0, status_reply("SVRCONN.CH", 7, "a")),
                                    (3, 0, status_reply("SVRCONN.CH", 7, "b"))])),
        ("cluster-qmgrs", replies_input([(4, 0, clusqmgr_reply("TO.QMB")), (2, 0, channel_reply("TO.QMB"))])),
        ("manager", replies_input([(5, 0, manager_reply()), (5, 1, manager_reply(True))])),
        ("failed", replies_input([(0, 0, PCF().header(2, 13, 0, comp=2, reason=2085).data),
                                  (0, 0, PCF().header(2, 13, 0, comp=2, reason=2101).data)])),
        ("empty-list", replies_input([(2, 0, PCF().header(2, 25, 2).string(3501, pad("CH", 20))
                                       .i32(6, 24, 2020, 0, 0x7FFFFFFF, 0).data)])),
    ]


def inquiry_queue_reply(big=False, sequence=1, last=1):
    p = PCF(big).i32(2, 36, 1, 13, sequence, last, 0, 0, 12)
    p.string(2016, pad("APP.QUEUE.ONE", 48)).integer(20, 1).integer(3, 5).integer(15, 5000)
    p.integer(40, 80).integer(17, 3).string(2004, "2026-12-13  ").string(2005, "21.05.09")
    p.i32(5, 24, 1226, 2, 4, 9)
    p.i32(9, 24, 7009, 8).text(bytes(range(1, 9)))
    p.string(3130, "2026-12-02  ").string(2019, pad("BACKOUT.Q", 16))
    return p.data


def inquiry_channel_reply():
    p = PCF().header(2, 25, 14)
    p.string(3501, pad("TO.QM2", 20)).integer(1511, 9).string(2031, "QM2").integer(1085, 1)
    p.i32(6, 24 + 3 * 16, 3510, 0, 3, 16).text("E" * 48)
    p.i32(6, 24 + 2 * 48, 2020, 0, 2, 48).text("N" * 96)
    p.i32(5, 20, 1611, 1, 7)
    p.i32(9, 16 + 24, 7006, 24).text(b"\x0a" * 24)
    p.i32(9, 16 + 4, 7005, 4).text(b"\x01\x02\x03\x04")
    p.string(3555, "listener description").integer(1599, 2).string(3556, "2026-12-13").string(3557, "10.00.00")
    p.integer(1149, 2).string(3074, "/var/vxm/log")
    return p.data


def namelist_reply():
    return PCF().header(2, 15, 3).string(2010, pad("NL.ONE", 48)).integer(1001, 3) \
        .strings(2020, 48, ["Q.ONE", "Q.TWO", "Q.THREE"]).data


def zvxinquiries():
    def steps(*replies):
        return b"".join(bytes([flags]) + record(r) for flags, r in replies)
    return [
        ("queue", steps((0, inquiry_queue_reply()))),
        ("queue-big", steps((1, inquiry_queue_reply(True)))),
        ("queue-utf8", steps((2, inquiry_queue_reply()))),
        ("queue-answer", steps((0, inquiry_queue_reply(sequence=1, last=0)), (0, inquiry_queue_reply(sequence=2)))),
        ("channel", steps((0, inquiry_channel_reply()))),
        ("namelist", steps((0, namelist_reply()))),
        ("failed", steps((0, PCF().header(2, 13, 0, comp=2, reason=2085).data))),
    ]


# ---- the PCF codec ---------------------------------------------------------------

def headers_message(big):
    enc = 273 if big else 546
    p = PCF(big)
    p.text("MDE ").i32(2, 72, enc, 0).text("VXDEAD  ").i32(0)
    p.text(b"\x01" * 24).i32(1, 0, 0, -1)
    p.text("DLH ").i32(1, 2033).text(" " * 96).i32(enc, 0).text("VXSTR   ")
    p.i32(6).text("p" * 28).text("20240101").text("12000000")
    p.text("user data")
    return p.data


def codec_reply(big):
    p = PCF(big).header(2, 13, 6).integer(1, 5).string(2016, pad("QUEUE.ONE", 16)).group(8, 2).integer(2, 7)
    p.i32(9, 20, 3, 4).text("abcd")
    p.i32(5, 24, 4, 2, 1, 2)
    p.i32(25, 24, 5, 1).i64(9)
    p.i32(6, 32, 6, 0, 2, 4).text("WXYZABCD")
    return p.data


def zvxpcf():
    # The label byte: bit 0 big-endian, bits 1-2 the character set, bits 3-5 the header walk's format.
    seeds = [
        ("reply", bytes([0]) + codec_reply(False)),
        ("reply-big", bytes([1]) + codec_reply(True)),
        ("reply-ebcdic", bytes([2]) + codec_reply(False)),
        ("reply-utf8", bytes([4]) + codec_reply(False)),
        ("no-strings", bytes([0]) + PCF().header(2, 13, 1).i32(6, 24, 3019, 0, 0, 8).data),
        ("queue", bytes([0]) + inquiry_queue_reply()),
        ("channel", bytes([0]) + inquiry_channel_reply()),
    ]
    for fmt in range(5):
        seeds.append(("headers-%d" % fmt, bytes([fmt << 3]) + headers_message(False)))
        seeds.append(("headers-%d-big" % fmt, bytes([(fmt << 3) | 1]) + headers_message(True)))
    return seeds


# ---- events ----------------------------------------------------------------------

def pure_event(reason):
    p = PCF().i32(7, 36, 1, 45, 1, 1, 2, reason, 8)
    p.string(2015, "QMF ").string(2016, "FUZZ.Q  ").integer(36, 5).integer(37, 3).integer(38, 2)
    p.integer(1016, 3).string(2012, "PROC").string(3024, "APPL").integer(1020, 1)
    p.string(2094, "topic/\xc3\xa9/x", 1208)
    return p.data


def current_event(reason):
    p = PCF().i32(7, 36, 1, 46, 1, 1, 2, reason, 7)
    p.string(2015, "QMF ").string(2016, "FUZZ.Q  ").string(2002, "BASE.Q  ").string(3501, "CH.FUZZ ")
    p.string(3506, "host(1414)  ").integer(1020, reason % 8).integer(1013, 0x20009514)
    return p.data


def zvxevents():
    seeds = []
    for reason in (2053, 2224, 2225, 2226, 2227, 2368, 2282):
        seeds.append(("event-%d" % reason, record(pure_event(reason))))
    pairs = [(2053, 2224), (2224, 2226), (2226, 2227), (2283, 2282), (2296, 2295), (2126, 2125)]
    for first, second in pairs:
        seeds.append(("open-close-%d-%d" % (first, second), record(current_event(first)) + record(current_event(second))))
    return seeds


# ---- accounting and statistics ---------------------------------------------------

def writer_string(p, id_, s):
    b = s.encode("latin-1")
    b += b" " * ((4 - len(b) % 4) % 4)
    return p.i32(4, 20 + len(b), id_, 0, len(b)).text(b)


def interval(p):
    for id_, s in ((2711, "2026-12-14"), (2712, "01.02.03"), (2707, "2026-12-14"), (2708, "01.12.03")):
        writer_string(p, id_, s)
    return p


def stats_message(command, count, body):
    return PCF().i32(1, 36, 1, command, 1, 1, 0, 0, count).data + body


def accounting(queue_accounting):
    p = PCF()
    writer_string(p, 2015, "QM1").integer(31, 600)
    interval(p)
    p.bytestring(7006, b"\x07" * 24)
    writer_string(p, 3024, "PROGRAM")
    writer_string(p, 3025, "USER")
    count = 9
    if not queue_accounting:
        p.integers(733, [2] * 13).integers(735, [1, 2]).integers64(748, [100, 200])
        writer_string(p, 3506, "127.0.0.1")
        writer_string(p, 3501, "CHANNEL")
        p.integer(710, 3)
        return stats_message(167, count + 6, p.data)
    for i in range(3):
        g = PCF()
        writer_string(g, 2016, "Q%d" % i).integer(733, 1).integers(735, [1, 2]).integers(737, [3, 4])
        g.integers64(747, [5, 6]).integers(741, [7, 8])
        writer_string(g, 2709, "2026-12-14")
        writer_string(g, 2710, "01.02.03")
        p.group(8010, 8).text(g.data)
    p.integer(732, 3)
    return stats_message(168, count + 4, p.data)


def statistics(command):
    p = PCF()
    writer_string(p, 2015, "QM1").integer(31, 600)
    interval(p)
    if command == 164:
        p.integer(712, 4).integers(714, [1, 2, 3]).integers(733, [2] * 13).integers(735, [1, 2])
        p.integers64(748, [100, 200]).integer(758, 3)
        return stats_message(164, 12, p.data)
    if command == 165:
        p.integer(732, 3)
        for i in range(3):
            g = PCF()
            writer_string(g, 2016, "Q%d" % i)
            writer_string(g, 2004, "2026-12-14")
            writer_string(g, 2005, "01.00.00")
            g.integer(20, 1).integers(703, [7, 8]).integers(735, [1, 2]).integers64(747, [5, 6]).integer(759, 0)
            p.group(8011, 8).text(g.data)
        return stats_message(165, 10, p.data)
    p.integer(732, 2)
    for i in range(2):
        g = PCF()
        writer_string(g, 3501, "CH%d" % i)
        writer_string(g, 2017, "QM2")
        writer_string(g, 3506, "host(1414)")
        g.integer(728, 10).int64(746, 1000).integer(720, 1)
        p.group(8012, 6).text(g.data)
    return stats_message(166, 9, p.data)


def zvxacctstat():
    return [
        ("accounting-vxi", bytes([0]) + record(accounting(False))),
        ("accounting-queues", bytes([0]) + record(accounting(True))),
        ("accounting-both", bytes([0]) + record(accounting(False)) + record(accounting(True))),
        ("statistics-vxi", bytes([1]) + record(statistics(164))),
        ("statistics-queues", bytes([1]) + record(statistics(165))),
        ("statistics-channels", bytes([1]) + record(statistics(166))),
        ("statistics-all", bytes([1]) + record(statistics(164)) + record(statistics(165)) + record(statistics(166))),
    ]


# ---- history files ---------------------------------------------------------------

EVENT_LOG_HEADER = ("TMZDIFF(int,0,4)\tWRITETIME(char,4,16)\tQMEVENTH.originnode(char,20,128)\t"
                    "QMEVENTH.qmname(char,148,48)\tQMEVENTH.evdat_time(char,196,16)\tQMEVENTH.host_name(char,212,48)\t"
                    "QMEVENTH.event_id(char,260,8)\tQMEVENTH.event_name(long,268,4)\tQMEVENTH.ev_resrc(char,272,48)\t"
                    "QMEVENTH.evap_type(long,320,4)\tQMEVENTH.evap_name(char,324,28)\tQMEVENTH.ev_count(long,352,4)\t"
                    "QMEVENTH.orig_host(char,356,48)\tQMEVENTH.orig_qmgr(char,404,48)\tQMEVENTH.num_parms(long,452,4)\t"
                    "QMEVENTH.pcf_length(long,456,4)\tQMEVENTH.pcf_parms(char,460,2048)\tSAMPLES(int,2508,4)\t"
                    "INTERVAL(int,2512,4)\r\n")


def history_header(descriptors):
    return "\t".join(descriptors) + "\r\n"


def history_records(row_size, count, stamp="1261213180000000"):
    out = b""
    for _ in range(count):
        out += struct.pack("<i", -3600) + stamp.encode() + b"r" * row_size + struct.pack("<ii", 1, 900)
    return out


def zvxhistory():
    queue_header = history_header(["TMZDIFF(int,0,4)", "WRITETIME(char,4,16)", "QMQ_LH.originnode(char,20,128)",
                                   "QMQ_LH.qname(char,196,48)", "SAMPLES(int,632,4)", "INTERVAL(int,636,4)"])
    channel_header = history_header(["TMZDIFF(int,0,4)", "WRITETIME(char,4,16)", "QMCH_LH.originnode(char,20,128)",
                                     "SAMPLES(int,952,4)", "INTERVAL(int,956,4)"])
    seeds = []
    for reader, header, row in ((0, EVENT_LOG_HEADER, 2488), (1, queue_header, 612), (2, channel_header, 932)):
        for count in (1, 2):
            seeds.append(("reader%d-%d" % (reader, count),
                          bytes([reader]) + record(header.encode()) + history_records(row, count)))
        seeds.append(("reader%d-cut" % reader, bytes([reader]) + record(header.encode()) + history_records(row, 2)[:-5]))
    return seeds


# ---- error-log files -------------------------------------------------------------

ERRLOG_BLOCKS = [
    b"01/08/2009 06:53:18 PM\nAVX7001: Channel 'TO.QM2' ended.\n\nEXPLANATION:\nThe channel 'TO.QM2' ended\n"
    b"because of an error.\nACTION:\nNone.\n------\n",
    b"08/01/2009 18:53:18\nAVX7001: Le canal 'VERS.QM2' est termin\xc3\xa9.\nEXPLICATION :\nUne erreur.\nACTION :\n"
    b"Aucune.\n-----\n",
    b"08.01.09, 18:53:18\nAVX7004: Kan\xe4l 'Q\xdc'\nERKL\xc4RUNG:\nGr\xfcnde.\nAKTION:\nKeine.\n---\n",
    b"01/08/2009 06:53:18 PM\nAVX7002 has no colon\nEXPLANATION:\nx\nACTION:\ny\n---\n",
    b"not a date\nAVX7003: first part\nNote:\nexplained\nWhat to do:\nnothing\n---\n",
]


def zvxerrlog():
    seeds = []
    for i, block in enumerate(ERRLOG_BLOCKS):
        for german in (0, 1):
            seeds.append(("block%d-%s" % (i, "de" if german else "plain"), bytes([german, 0]) + record(block)))
    seeds.append(("appended", bytes([0, 0]) + record(ERRLOG_BLOCKS[0]) + bytes([0]) + record(ERRLOG_BLOCKS[3])))
    seeds.append(("switched", bytes([0, 0]) + record(ERRLOG_BLOCKS[0] * 2) + bytes([1]) + record(ERRLOG_BLOCKS[0])))
    seeds.append(("half-block", bytes([0, 0]) + record(ERRLOG_BLOCKS[0][:40]) + bytes([0]) + record(ERRLOG_BLOCKS[0][40:])))
    return seeds


# ---- the command file ------------------------------------------------------------

COMMAND_FILES = {
    "start": "SET MANAGER NAME(QM1)\nPERFORM STARTMON SAMPINT(60)\n",
    "groups": "SET GROUP NAME(G1) ACTIONACCOUNT(VXAGENT)\nSET QUEUE NAME(A*) GROUP(G1)\n"
              "SET CHANNEL NAME(C*) GROUP(G1)\nSET GROUP NAME(X) LIKE(G1) DEFAULT(YES) MAXEVENT(4)\n"
              "SET MANAGER NAME(QM1) NICKNAME(PROD) GROUP(G1)\nSET QUEUE NAME(A*) GROUP(G1) STATUS(DELETE)\n",
    "continued": "SET MANAGER -\n* a comment\nNAME(QM1) -\nGROUP(G1)\nSET MANAGER NAME(QM2)-\nGROUP(G1)\n"
                 "SET AGENT -X\nNAME(A)\n",
    "qaccess": "SET QACCESS NAME(APP.*) MSGAUTHUSERS(ops*,admin) MSGACCOUNT(UIUSER) -\n MSGACCESS(DATA)\n"
               "SET QACCESS NAME(Q1) GROUP(DEFAULT) MSGAUTHUSERS(A) MSGACCOUNT(USER=bob) MSGACCESS(DESC)\n",
    "startmon": "PERFORM STARTMON SAMPINT(99999999999) SAMPINT(30x)\nPERFORM STARTMON HISTORY(YES) SVRCONN(NO) "
                "ROWLIM(500)\nPERFORM STARTMON SAMPINT(-2147483648)\nPERFORM STARTUP\nPERFORM SHUTDOWN\n",
    "events": "SET EVENTQIN MGRNAME(QM1) QUEUE(SYSTEM.ADMIN.QMGR.EVENT)\nSET EVENTQOUT MGRNAME(QM1) "
              "QUEUE(COPY.EVENTS)\nSET EVENTLOG SIZE(5) ARCHIVE(2)\n",
    "include": "SET AGENT NAME(B)\nPERFORM INCLUDE LIST(zvx.cfg)\nSET GROUP NAME(G1)\nPERFORM INCLUDE LIST(none.cfg)\n",
    "malformed": "SET MANAGER NAME(APP(*) GROUP(\nSET\nPERFORM\nSET QUEUE NAME() GROUP(G1) -\n",
}


def zvxcmdfile():
    return [(name, text.encode()) for name, text in COMMAND_FILES.items()]


# ---- filter terms ----------------------------------------------------------------

TABLES = ["QMQUEUE", "QMCHANNEL", "QMQUEUES", "QMCHANS", "QMMSG_SUM", "QMMSG_DET", "QMMSG_DATA", "QMMSG_DEL",
          "QMMSG_RET", "QMQ_LH", "QMCH_LH", "QMEVENTH", "QMQ_ACCT", "QMQ_STAT", "QMQ_DATA", "QMNAMELS",
          "QMCOMMAND", "QMCH_DATA"]
COLUMNS = ["PARMA", "QNAME", "MSGID", "CORRELID", "VXMD_CRC", "CMWUID", "SDATE_TIME", "EVDAT_TIME", "CHANNEL",
           "CONNAME", "QMNAME", "USERID", "STAT_UID", "CHTYPE", "NAMELIST", "APPLTAG", "RQSTSTATUS", "ORIGINNODE"]


def terms_input(table, flags, terms):
    out = bytes([TABLES.index(table), flags])
    for column, compare, term_flags, value in terms:
        v = value if isinstance(value, bytes) else (struct.pack("<i", value) if isinstance(value, int) else value.encode())
        out += bytes([COLUMNS.index(column), compare, term_flags]) + record(v)
    return out


def zvxfilters():
    hexid = "414D5120514D3120202020202020202065A1B2C300000001"
    return [
        ("rows-first", terms_input("QMQUEUE", 1, [("PARMA", 1, 0, "FIRST;ROWS;5")])),
        ("rows-last", terms_input("QMCHANNEL", 1, [("PARMA", 1, 0, "LAST;ROWS;3"), ("QNAME", 1, 8, "APP.*")])),
        ("message", terms_input("QMMSG_DET", 1, [("QNAME", 1, 0, "APP.IN"), ("MSGID", 1, 0, hexid),
                                                 ("CORRELID", 1, 0, "0" * 48), ("VXMD_CRC", 1, 0, "00A1B2C3"),
                                                 ("CMWUID", 1, 0, "operator")])),
        ("forward", terms_input("QMMSG_RET", 1, [("QNAME", 1, 0, "APP.IN"), ("MSGID", 1, 0, hexid),
                                                 ("PARMA", 1, 0, "FWDQNAME:OTHER.Q"), ("PARMA", 1, 0, "FWDQMGR:QM2"),
                                                 ("PARMA", 1, 0, "ACTTYPE:RETRY"), ("PARMA", 1, 0, "REALUID:bob")])),
        ("history", terms_input("QMQ_LH", 3, [("QNAME", 1, 0, "APP.IN"), ("SDATE_TIME", 3, 0, "1261213000000000"),
                                              ("SDATE_TIME", 4, 0, "1261214000000000")])),
        ("events", terms_input("QMEVENTH", 1, [("EVDAT_TIME", 3, 0, "1261213000000000")])),
        ("accounting", terms_input("QMQ_ACCT", 1, [("QNAME", 1, 0, "Q1"), ("STAT_UID", 1, 1, 7)])),
        ("channels", terms_input("QMCHANNEL", 0, [("CHTYPE", 1, 1, 254), ("CHANNEL", 2, 8, "TO.*")])),
        ("demand", terms_input("QMQ_DATA", 1, [("QNAME", 1, 2, "APP.*"), ("NAMELIST", 1, 4, "NL.ONE"),
                                               ("CHANNEL", 1, 6, "SVR")])),
        ("long-name", terms_input("QMMSG_DEL", 1, [("QNAME", 1, 0, "Q" * 49), ("MSGID", 1, 0, hexid)])),
    ]


def main():
    corpus("zvx/runtime", "zvxpcf", zvxpcf())
    corpus("zvx/access", "zvxreplies", zvxreplies())
    corpus("zvx/access", "zvxinquiries", zvxinquiries())
    corpus("zvx/streams", "zvxevents", zvxevents())
    corpus("zvx/streams", "zvxacctstat", zvxacctstat())
    corpus("zvx/streams", "zvxhistory", zvxhistory())
    corpus("zvx/streams", "zvxerrlog", zvxerrlog())
    corpus("zvx/config", "zvxcmdfile", zvxcmdfile())
    corpus("zvx/collectors", "zvxfilters", zvxfilters())


if __name__ == "__main__":
    main()
