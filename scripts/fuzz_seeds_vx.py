#!/usr/bin/env python3
"""Writes the seed corpora of the queue-manager stand-in's fuzzing harnesses
(platform/vx/qm/testing/fuzz/<harness>/, platform/vx/testing/fuzz/<harness>/)
from the inputs its tests hold: statements and scripts, programmable-format
commands, definitions files, journals and message files, the installation file
and authority records. Run from anywhere; it replaces the files it writes
(seed-*) and leaves every other file of a corpus (found inputs) alone."""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fuzz_seeds_zvx import PCF, TOP, corpus, pad, record  # noqa: E402

# ---- statements and scripts ----------------------------------------------------

STATEMENTS = [
    "DEFINE QLOCAL ('TXT.A') DESCR('first (of two)')",
    "DEFINE QLOCAL( 'TXT.B' ) DESCR( 'it''s the second' ) MAXDEPTH( 5000 ) NOHARDENBO DEFPSIST( YES )",
    "DEFINE QLOCAL('OT.L') MAXDEPTH( 77 ) HARDENBO DEFPSIST(YES) GET(DISABLED) TRIGTYPE(EVERY) USAGE(XMITQ)",
    "DEFINE QALIAS('OT.A') TARGET('OT.L')",
    "DEFINE QREMOTE('OT.R') RNAME('FAR.Q') RQMNAME('QM.FAR') XMITQ('QM.FAR')",
    "DEFINE QMODEL('OT.M') DEFTYPE(PERMDYN)",
    "DEFINE CHANNEL('OT.SDR') CHLTYPE(SDR) CONNAME('far.host(1415)') XMITQ('QM.FAR') COMPMSG(RLE,ZLIBFAST)",
    "DEFINE NAMELIST('OT.NL') NAMES('N.ONE','N.TWO')",
    "DEFINE PROCESS('OT.P2') APPLICID('run(a') ENVRDATA('a) b') USERDATA(''' x')",
    "DEFINE LISTENER('OT.LS') TRPTYPE(TCP) PORT(1499)",
    "DEFINE SERVICE('OT.SV') STARTCMD('/bin/true')",
    "DEFINE AUTHINFO('OT.AI') AUTHTYPE(CRLLDAP) CONNAME('ldap.host')",
    "ALTER QMGR DESCR('the text server')",
    "ALTER QLOCAL('SYSTEM.DEFAULT.LOCAL.QUEUE') TRIGGER TRIGTYPE(EVERY)",
    "DISPLAY QUEUE('SYSTEM.*') TYPE(QLOCAL) ALL QSGDISP(QMGR)",
    "DISPLAY CHANNEL(*) TYPE(SDR)",
    "DISPLAY CHSTATUS('OT.SDR') CURRENT ALL",
    "STOP CHANNEL ('OT.SDR') MODE(FORCE)",
    "DELETE QLOCAL ('SYSTEM.DEFAULT.LOCAL.QUEUE') PURGE",
    "DISPLAY QMGR ALL",
    "DISPLAY GROUP",
    "DISPLAY NAMELIST('SEL.*') QSGDISP(SHARED)",
]

SCRIPT = """* A script as runvxsc reads it
DEFINE QLOCAL('S.ONE') -
       DESCR('continued') +
       MAXDEPTH(10)
DEFINE CHANNEL('S.CH') CHLTYPE(SDR) CONNAME('h(1414)') XMITQ('S.ONE')
DEFINE NAMELIST('S.NL') NAMES('A', -
  'B')
DISPLAY QUEUE('S.*') ALL
START CHANNEL('S.CH')
DISPLAY CHSTATUS(*)
DELETE QLOCAL('S.ONE')
"""


def vxcommandtext():
    seeds = []
    for i, s in enumerate(STATEMENTS):
        # Bits 1-3 choose the request's character set: 0 the queue manager's, 2 UTF-8.
        seeds.append(("statement-%02d" % i, bytes([0 if i % 2 == 0 else 4]) + s.encode("latin-1")))
    seeds.append(("statement-ebcdic", bytes([6]) + "DISPLAY QUEUE(*) ALL".encode("cp500")))
    seeds.append(("statement-sets", bytes([0x80]) + b"DISPLAY QUEUE(*)"))
    seeds.append(("statement-stranger", bytes([0x20]) + STATEMENTS[0].encode("latin-1")))
    seeds.append(("not-text", bytes([0x10]) + b"DISPLAY QMGR"))
    seeds.append(("script", bytes([1]) + SCRIPT.encode("latin-1")))
    with open(os.path.join(TOP, "platform/vx/samp/avxscoma.tst"), "rb") as sample:
        seeds.append(("script-sample", bytes([1]) + sample.read()))
    return seeds


# ---- programmable-format commands ------------------------------------------------

def command(code, count, big=False):
    return PCF(big).header(1, code, count)


def escape(text):
    return command(38, 2).integer(1017, 1).string(3014, text).data


def pcf_commands():
    return {
        "inquire-qmgr": command(2, 1).integers(1001, [1009]).data,
        "inquire-queues": command(13, 3).string(2016, "*").integer(20, 1001).integers(1002, [1009]).data,
        "inquire-queues-big": command(13, 2, True).string(2016, "SYSTEM.*").integer(20, 1).data,
        "create-queue": command(11, 4).string(2016, "FUZZ.Q").integer(20, 1).integer(15, 100)
        .string(2013, "made by the fuzzer").data,
        "change-queue": command(8, 3).string(2016, "FUZZ.Q").integer(20, 1).integer(15, 200).data,
        "delete-queue": command(12, 2).string(2016, "FUZZ.Q").integer(1007, 1).data,
        "reset-stats": command(17, 1).string(2016, "SYSTEM.*").data,
        "create-channel": command(23, 4).string(3501, "FUZZ.CH").integer(1511, 1)
        .string(3506, "127.0.0.1(1414)").string(3505, "FUZZ.Q").data,
        "inquire-channels": command(25, 2).string(3501, "*").integer(1511, 5).data,
        "channel-status": command(42, 1).string(3501, "*").data,
        "start-channel": command(28, 1).string(3501, "FUZZ.CH").data,
        "create-namelist": command(34, 2).string(2010, "FUZZ.NL").strings(2020, 48, ["A", "B"]).data,
        "inquire-namelists": command(36, 1).string(2010, "*").data,
        "inquire-connections": command(85, 1).bytestring(7012, b"").data,
        "listener-status": command(98, 1).string(3554, "*").data,
        "escape-define": escape("DEFINE QLOCAL('ESC.Q') DESCR('by escape')"),
        "escape-display": escape("DISPLAY QMGR ALL"),
        "group": command(13, 2).string(2016, "*").group(8000, 1).integer(20, 1).data,
        "int64": command(13, 2).string(2016, "*").int64(20, 1).data,
        "reply-type": PCF().header(2, 13, 1).string(2016, "*").data,
    }


def vxpcfcommands():
    c = pcf_commands()
    seeds = [(name, bytes([0 if not name.endswith("-big") else 1]) + record(data)) for name, data in c.items()]
    # Several requests in one input: one defines what the next change, display and remove.
    steps = [(0, c["create-queue"]), (0, c["change-queue"]), (2, c["inquire-queues"]), (0, c["delete-queue"])]
    seeds.append(("sequence-queue", b"".join(bytes([choice]) + record(data) for choice, data in steps)))
    steps = [(0, c["create-channel"]), (0, c["start-channel"]), (0, c["channel-status"]), (0, c["inquire-channels"])]
    seeds.append(("sequence-channel", b"".join(bytes([choice]) + record(data) for choice, data in steps)))
    seeds.append(("stranger", bytes([0x20]) + record(c["create-queue"])))
    seeds.append(("not-admin", bytes([0x10]) + record(c["inquire-qmgr"])))
    seeds.append(("utf8-strings", bytes([4]) + record(command(11, 3).string(2016, "FUZZ.U").integer(20, 1)
                                                      .string(2013, "in UTF-8").data)))
    # A string that its conversion would lengthen: the request fails as a whole.
    seeds.append(("utf8-lengthened", bytes([4]) + record(command(11, 3).string(2016, "FUZZ.U").integer(20, 1)
                                                         .string(2013, "caf\u00e9".encode("utf-8")).data)))
    return seeds


# ---- definitions, journals and messages --------------------------------------------

QMGR = """QMGR
 NAME=QMF
 DESCR=
 DEADQ=SYSTEM.DEAD.LETTER.QUEUE
 DEFXMITQ=
 CCSID=819
 CMDLEVEL=701
 PLATFORM=3
 MAXMSGL=4194304
 MAXHANDS=256
 MAXUMSGS=10000
 CRDATE=2026-12-17
 CRTIME=20.00.00
 QMID=QMF_2026-12-17_20.00.00
 OWNER=fuzzowner
 ALTDATE=
 ALTTIME=
 LOG=LogPrimaryFiles:3
"""


def queue(name, qtype=1, extra=""):
    return ("QUEUE\n NAME=%s\n TYPE=%d\n DEFTYPE=1\n DEFPSIST=0\n DEFPRTY=0\n GET=0\n PUT=0\n MAXDEPTH=5000\n"
            " MAXMSGL=4194304\n SHARE=1\n DEFSOPT=2\n USAGE=0\n MSGDLVSQ=0\n DESCR=\n TARGQ=\n RNAME=\n RQMNAME=\n"
            " XMITQ=\n CRDATE=2026-12-17\n CRTIME=20.00.00\n ALTDATE=\n ALTTIME=\n%s") % (name, qtype, extra)


CHANNEL = """OBJECT
 KIND=CHANNEL
 NAME=TO.QM2
 CRDATE=2026-12-17
 CRTIME=20.00.00
 ALTDATE=
 ALTTIME=
 A=3:1511:1
 A=4:3506:127.0.0.1(1414)
 A=4:3505:XMIT.Q
 A=5:1541:1,2
"""

NAMELIST = """OBJECT
 KIND=NAMELIST
 NAME=NL.ONE
 CRDATE=2026-12-17
 CRTIME=20.00.00
 ALTDATE=
 ALTTIME=
 A=6:2020:A,B%2CC,
 A=4:2009:two names%25
"""


def vxdefinitions():
    base = QMGR + queue("SYSTEM.DEFAULT.LOCAL.QUEUE") + queue("SYSTEM.ADMIN.COMMAND.QUEUE")
    return [
        ("plain", base.encode()),
        ("objects", (base + queue("APP.ALIAS", 3, " A=4:2002:X\n") + CHANNEL + NAMELIST).encode()),
        ("attributes", (base + queue("APP.EXTRA", 1, " A=3:24:1\n A=23:2000:-5\n A=5:1000:\n A=9:2050:%00%FF\n"))
         .encode()),
        ("model", (base + queue("SYSTEM.DEFAULT.MODEL.QUEUE", 2).replace("DEFTYPE=1", "DEFTYPE=2")).encode()),
        ("replaced-and-deleted", (base + queue("APP.ONE") + queue("APP.ONE", 1, " A=3:15:9\n") + "END\n" +
                                  "DELETED\n KIND=QUEUE\n NAME=SYSTEM.DEFAULT.LOCAL.QUEUE\n" +
                                  CHANNEL + "DELETED\n KIND=CHANNEL\n NAME=TO.QM2\n").encode()),
        ("escaped", (QMGR.replace(" DESCR=\n", " DESCR=100%25 sure%0D\n") + queue("Q%2FSLASH")).encode()),
        ("malformed", (QMGR + "QUEUE\nNAME=BAD\n").encode()),
    ]


def md(persistence=1, fmt=b"VXSTR   ", encoding=546, ccsid=819, expiry=-1, version=2):
    """A message descriptor as the queue manager keeps it (364 bytes, host order)."""
    fields = struct.pack("<4s7i8s2i24s24si48s48s12s32s32si28s8s8s4s24s4i",
                         b"MD  ", version, 0, 8, expiry, 0, encoding, ccsid, fmt, 0, persistence,
                         b"AVX QMF".ljust(24, b"\0"), b"\0" * 24, 0, b" " * 48, b" " * 48, b"fuzzowner   ",
                         b"\0" * 32, b" " * 32, 6, b"fuzzer".ljust(28), b"20261217", b"20000000", b"    ",
                         b"\0" * 24, 1, 0, 0, -1)
    assert len(fields) == 364
    return fields


def message(data, expires=-1, **kw):
    return md(**kw) + struct.pack("<qI", expires, len(data)) + data


def vxjournal():
    pcf = PCF().header(2, 13, 1).string(2016, "FUZZ.Q").data
    messages = b"VXMS" + message(b"hello") + message(b"caf\xe9", ccsid=819) + \
        message(pcf, fmt=b"VXADMIN ") + message(b"\x48\x45\x4c\x4c\x4f", ccsid=500)
    journal = ("QUEUE\n NAME=FUZZ.Q\n TYPE=1\n MAXDEPTH=10\nEND\n" + CHANNEL + "END\n").encode()
    deleting = b"DELETED\n KIND=QUEUE\n NAME=FUZZ.Q\nEND\n"
    cut = journal + b"QUEUE\n NAME=CUT.Q\n"
    return [
        ("nothing", bytes([0]) + record(b"") + record(b"")),
        ("messages", bytes([2 << 4]) + record(b"") + record(messages)),
        ("messages-converted", bytes([1 | 2 | (1 << 2) | (2 << 4)]) + record(b"") + record(messages)),
        ("messages-truncated", bytes([1 | (1 << 4)]) + record(b"") + record(messages)),
        ("journal", bytes([0]) + record(journal) + record(b"VXMS" + message(b"one"))),
        ("journal-deletes", bytes([0]) + record(deleting) + record(messages)),
        ("journal-cut", bytes([0]) + record(cut) + record(b"")),
        ("message-cut", bytes([0]) + record(b"") + record(messages[:-3])),
        ("expired", bytes([0]) + record(b"") + record(b"VXMS" + message(b"old", expires=1, expiry=10))),
        ("version-1", bytes([1]) + record(b"") + record(b"VXMS" + message(b"v1", version=1))),
    ]


# ---- installation file and authority records --------------------------------------

INI = """#*  VXSeries configuration file
#*  Maintained by crtvxm and dltvxm.

AllQueueManagers:
   DefaultPrefix=/var/vxm

DefaultQueueManager:
   Name=QM1

QueueManager:
   Name=QM1
   Prefix=/var/vxm
   Directory=QM1

QueueManager:
   Name=QM.TWO
"""

RECORDS = """staff:
  Authority=0x00040000
 principal=nobody:
  Authority=0x00000016
nogroup:
  Authority=0x00000008
"""


def vxinstallation():
    return [
        ("ini", bytes([0]) + INI.encode()),
        ("ini-odd", bytes([0]) + b"QueueManager:\nName = QM3 \r\n  Prefix=\n#x\nFoo:\nName=X\nQueueManager:\n"),
        ("records", bytes([1]) + RECORDS.encode()),
        ("records-odd", bytes([1]) + b" principal=:\n  Authority=0xzz\nname::\n  Authority=0x\n"),
    ]


def main():
    corpus("platform/vx/qm", "vxcommandtext", vxcommandtext())
    corpus("platform/vx/qm", "vxpcfcommands", vxpcfcommands())
    corpus("platform/vx/qm", "vxdefinitions", vxdefinitions())
    corpus("platform/vx/qm", "vxjournal", vxjournal())
    corpus("platform/vx", "vxinstallation", vxinstallation())


if __name__ == "__main__":
    main()
