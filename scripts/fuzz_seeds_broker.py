#!/usr/bin/env python3
"""Writes the seed corpora of the broker side's fuzzing harnesses from the
inputs its tests hold: the broker stand-in's (platform/broker/testing/fuzz/)
deployments, administration commands, registrations, control-socket requests,
staged deployments and accounting counts; the broker's replies to the broker agent's
definitions sub-collectors (zbn/broker/testing/fuzz/zbnreplies/); the filter terms of the
statistics and definition tables with the samples they narrow (zbn/collectors/testing/fuzz/zbnfilters/); the
segment scripts of the segment's readers
(zbn/model/testing/fuzz/zbnsegment/, tools/zbndebug/testing/fuzz/zbndebug/). Run from anywhere; it replaces the files it writes
(seed-*) and leaves every other file of a corpus (found inputs) alone.
Records are a 16-bit little-endian length and the bytes (fuzz::InputReader)."""
import os
import struct
import sys

FOLDER = os.path.join("platform", "broker")

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fuzz_seeds_zvx import corpus  # noqa: E402


def b(text):
    return text if isinstance(text, bytes) else text.encode("utf-8")


def record(data):
    data = b(data)
    return struct.pack("<H", len(data)) + data


DEPLOYMENT = """group EG1 e0000000-0000-4000-8000-000000000001
  traceLevel=debug
  traceLogFileSize=2048
  eventLogFileMode=wrap
  statsSnapInterval=30
  pubsubStatsInterval=60
flow F1 f0000000-0000-4000-8000-000000000001
  state=started
  additionalInstances=2
  commitCount=5
  StatsArchivalOn=active
  StatsSnapPublicationOn=active
  StatsSnapThreadDataLevel=basic
  StatsSnapNodeDataLevel=advanced
node IN a0000000-0000-4000-8000-000000000001
  class=ComOrvVXInputNode
  queueName=IN.Q
node OUT a0000000-0000-4000-8000-000000000002
  class=ComOrvVXOutputNode
  queueName=OUT.Q
flow F2 f0000000-0000-4000-8000-000000000002
  state=stopped
group EG2 e0000000-0000-4000-8000-000000000002
flow F3 f0000000-0000-4000-8000-000000000003
"""

BUILTIN = """# An execution group of built-in nodes only.
group EG1
  bits=64
flow GEN
  state=started
  additionalInstances=1
node G
  class=ComOrvGeneratorNode
  count=3
  data=hello
node WORK
  class=ComOrvComputeNode
  delay=5
node T
  class=ComOrvThrowNode
  messageText=failed
  messageNumber=2951
  every=2
"""

SWITCHES = """group EG9
  bits=32
  test.refuseFactory=yes
  test.shortBitstream=12
  test.stopCheck=no
flow F
node N
  class=ComOrvComputeNode
  test.refuseInputTerminal=yes
  test.unwrittenBitstream=yes
"""

REFUSED = [
    ("refused-orphan-node", "node N\n  class=ComOrvComputeNode\n"),
    ("refused-instances", "group G\nflow F\n  additionalInstances=64\n"),
    ("refused-bits", "group G\n  bits=16\n"),
    ("refused-attribute", "group G\n  noequals\n"),
    ("refused-kind", "grope G\n"),
]

UUID = "b0000000-0000-4000-8000-000000000001"
BROKER = '<Broker uuid="%s" label="BRK1" version="1">' % UUID
COMMANDS = [
    BROKER + "<Report><BrokerControl></BrokerControl></Report></Broker>",
    BROKER + '<Report recursive="no"><AllExecutionGroups/></Report></Broker>',
    BROKER + '<ExecutionGroup uuid="e0000000-0000-4000-8000-000000000001"><Report recursive="no"><TraceLog/>'
    '<UserTraceLog/><EventLog/></Report><Report recursive="no"><AllMessageFlows/></Report></ExecutionGroup></Broker>',
    BROKER + '<ExecutionGroup uuid="e0000000-0000-4000-8000-000000000001"><Status><AllMessageFlows/></Status>'
    "</ExecutionGroup></Broker>",
    BROKER + '<ExecutionGroup uuid="e0000000-0000-4000-8000-000000000001"><Report recursive="yes"><MessageFlow '
    'uuid="f0000000-0000-4000-8000-000000000001"/></Report></ExecutionGroup></Broker>',
    BROKER + '<ExecutionGroup uuid="e0000000-0000-4000-8000-000000000001"><Stop><MessageFlow '
    'uuid="f0000000-0000-4000-8000-000000000001"/></Stop></ExecutionGroup></Broker>',
    BROKER + '<ExecutionGroup uuid="e0000000-0000-4000-8000-000000000002"><Start><AllMessageFlows/></Start>'
    "</ExecutionGroup></Broker>",
    BROKER + '<ControlGroup><DynamicSubscriptionEngine><Report recursive="yes"><AllTopics/></Report>'
    "</DynamicSubscriptionEngine></ControlGroup></Broker>",
    BROKER + '<ControlGroup><DynamicSubscriptionEngine><Report recursive="yes"><AllNeighbours/></Report>'
    "</DynamicSubscriptionEngine></ControlGroup></Broker>",
    BROKER + '<ControlGroup><DynamicSubscriptionEngine><Report recursive="yes"><AllRetainedPublications/>'
    "</Report></DynamicSubscriptionEngine></ControlGroup></Broker>",
    BROKER + '<ControlGroup><DynamicSubscriptionEngine><Topic name="x/y"><Delete><RetainedPublication '
    'subscriptionPoint="P1"/></Delete></Topic></DynamicSubscriptionEngine></ControlGroup></Broker>',
    BROKER + '<ControlGroup><DynamicSubscriptionEngine><Topic name="t"><Delete><AllRetainedPublications/>'
    "</Delete></Topic></DynamicSubscriptionEngine></ControlGroup></Broker>",
    '<Broker uuid="other"><Report><BrokerControl/></Report></Broker>',
    BROKER + "<Frobnicate/></Broker>",
    '<?xml version="1.0"?><!DOCTYPE Broker [<!ENTITY e "x">]><Broker uuid="u">&e;</Broker>',
    BROKER + "<Report><BrokerControl a='&lt;&#65;&#x42;&amp;'/></Report></Broker>",
]

PUBSUB = "neighbour B2 C1 QM2 Q2\nacl a/b alice allow deny inherit\nconfigmgr CM CFGQM\nconfigmgr missing\n"


def rfh2(folders, body=b"", big=True):
    order = ">" if big else "<"
    area = b""
    for f in folders:
        f = b(f)
        f += b" " * ((4 - len(f) % 4) % 4)
        area += struct.pack(order + "i", len(f)) + f
    fmt = b"VXSTR   " if body else b"        "
    encoding = 273 if big else 546
    header = b"RFH " + struct.pack(order + "iiii", 2, 36 + len(area), encoding, 1208) + fmt
    header += struct.pack(order + "ii", 0, 1208)
    return header + area + b(body)


def psc(command, opts, topic):
    text = "<psc><Command>%s</Command>" % command
    for o in opts:
        text += "<RegOpt>%s</RegOpt>" % o
    return text + "<Topic>%s</Topic></psc>" % topic


def step(kind, flags, *records):
    return bytes([kind, flags]) + b"".join(record(r) for r in records)


def admin_seeds():
    head = record(DEPLOYMENT) + record(PUBSUB)
    seeds = []
    for i, command in enumerate(COMMANDS):
        seeds.append(("command-%02d" % i, head + step(0, 0, command)))
    seeds.append(("command-noreply", head + step(0, 2, COMMANDS[0])))
    seeds.append(("command-format", head + step(0, 4, COMMANDS[0])))
    subscribe = step(1, 0, rfh2([psc("RegSub", ["CorrelAsId", "InformIfRet"], "$SYS/Broker/BRK1/#")]))
    seeds.append(("register-publish", head + subscribe + step(2, 1, "$SYS/Broker/BRK1/Status", "<b/>")
                  + step(1, 1, rfh2([psc("RegSub", [], "+/a/#")], big=False))
                  + step(2, 0, "x/a/b", "<c/>") + step(1, 0, rfh2([psc("DeregSub", ["CorrelAsId"], "+/a/#")]))))
    seeds.append(("register-retained", head + step(2, 3, "a/b", "<r/>")
                  + step(1, 0, rfh2([psc("RegSub", ["InformIfRet"], "a/#")]))
                  + step(0, 0, COMMANDS[11])))
    seeds.append(("control-garbage", head + step(1, 0, "not a header at all")))
    seeds.append(("control-twofolders", head + step(1, 0, rfh2(["<mcd><Msd>xml</Msd></mcd>",
                                                             psc("RegSub", [], "t")], "<body/>"))))
    for name, value in [("result", "failure"), ("noreply", "on"), ("malformed", "on"), ("unknownreply", "on"),
                        ("encoding", "546"), ("deregfailure", "on"), ("noresult", "yes"), ("delay", "0.5")]:
        seeds.append(("switch-" + name, head + step(3, 0, name, value) + step(0, 0, COMMANDS[0])
                      + step(1, 0, rfh2([psc("DeregSub", [], "t")]))))
    seeds.append(("control-stop-flows", head + step(0, 0, COMMANDS[5]) + step(0, 0, COMMANDS[6])))
    return seeds


def control_seeds():
    head = record(DEPLOYMENT)
    requests = [
        ("status", "status\n"),
        ("stop", "stop\n"),
        ("publish", "publish $SYS/Broker/BRK1/Topic/a retained 10\n<note/>abc"),
        ("publish-point", "publish a/b plain 4 P1\n<b/>"),
        ("publish-short", "publish a/b plain 40\n<b/>"),
        ("switch-result", "switch result failure with blanks\n"),
        ("switch-noreply", "switch noreply on\n"),
        ("switch-bad", "switch delay 99999\n"),
        ("burst", "burst 3\n"),
        ("burst-bad", "burst 100001\n"),
        ("flow-state", "flow EG1 F1 state stopped\n"),
        ("flow-setting", "flow EG1 F1 commitCount 7\n"),
        ("flow-unknown", "flow EG9 F9 state started\n"),
        ("flow-badstate", "flow EG1 F1 state paused\n"),
        ("deploy", "deploy\n"),
        ("deploy-staged", "deploy deployment.staged.abc123\n"),
        ("deploy-path", "deploy ../deployment.staged.x\n"),
        ("unknown", "frobnicate now\n"),
        ("noline", "status"),
        ("long", "switch result " + "x" * 1100 + "\n"),
    ]
    return [(name, head + b(text)) for name, text in requests] + [
        ("builtin-flow", record(BUILTIN) + b"flow EG1 GEN additionalInstances 3\n")]


def staged_seeds():
    changed = DEPLOYMENT.replace("commitCount=5", "commitCount=6").replace("state=stopped", "state=started")
    return [
        ("applies", bytes([0]) + record(DEPLOYMENT) + record(changed)),
        ("builtin", bytes([0]) + record(DEPLOYMENT) + record(BUILTIN)),
        ("groups-fail", bytes([8]) + record(DEPLOYMENT) + record(changed)),
        ("refused", bytes([0]) + record(DEPLOYMENT) + record("node N\n")),
        ("previous", bytes([1]) + record(changed) + record(DEPLOYMENT) + record(BUILTIN)),
        ("abandoned", bytes([2]) + record(DEPLOYMENT) + record(changed) + record(BUILTIN)),
        ("name-other", bytes([4]) + record(DEPLOYMENT) + record(changed) + record("deployment.staged.other")),
        ("name-path", bytes([4]) + record(DEPLOYMENT) + record(changed) + record("../deployment")),
        ("not-held", bytes([16]) + record(DEPLOYMENT) + record(changed)),
        ("all", bytes([0x1f]) + record(BUILTIN) + record(changed) + record(DEPLOYMENT) + record(SWITCHES)
         + record("deployment.staged.fuzz01")),
    ]


def place(group, flow, node, node_type, sub_flow=""):
    return bytes([0, group, flow, node, node_type]) + record(sub_flow)


def count(size, elapsed=1, queued=0):
    return bytes([1, size, elapsed, queued])


def events(message, posts):
    return bytes([2]) + record(message) + bytes([posts])


def over(area, offset, data):
    return bytes([4, area]) + struct.pack("<H", offset) + record(data)


READ = bytes([5])
REMOVE = bytes([3])


def record_header(type_, seconds=1, deleted=0):
    return b"RCRD" + struct.pack("<iiIII", deleted, type_, seconds, 0, 7) + struct.pack("<iIII", 2, 1, 0, 0)


def segment_seeds():
    flow = place(0, 0, 0, 1) + count(2) + count(3, 5, 2) + place(0, 0, 1, 2) + count(1)
    return [
        ("one-node", place(0, 0, 0, 1) + count(4) + READ + count(4) + READ),
        ("flow", flow + READ + place(1, 2, 3, 3) + count(9) + READ),
        ("sub-flow", place(0, 1, 0, 4, "SUB1") + count(2) + place(0, 1, 1, 5, "SUB1") + count(2) + READ),
        ("events", place(0, 0, 0, 1) + events("node failed", 3) + READ + events("again", 2) + READ),
        ("removed", flow + REMOVE + READ + place(0, 0, 1, 2) + READ),
        ("stats-header", flow + READ + over(0, 8, struct.pack("<ii", 4000, 40)) + READ),
        ("stats-size", flow + over(0, 4, struct.pack("<I", 0x7FFFFFF0)) + READ),
        ("stats-record", flow + READ + over(0, 100, record_header(6) + b"\xff" * 32) + READ),
        ("stats-bad-type", flow + over(0, 24, record_header(11) + b"\0" * 16) + READ),
        ("template-over", place(0, 0, 0, 1) + events("m", 2) + over(1, 24, record_header(7, 5)) + READ),
        ("data-over", place(0, 0, 0, 1) + events("m", 4) + READ + over(2, 24, record_header(8, 9) + b"\0" * 60)
         + events("n", 1) + READ),
        ("data-offsets", place(0, 0, 0, 1) + events("m", 1) + over(2, 8, struct.pack("<ii", -8, 1 << 30)) + READ),
        ("empty", b""),
    ]


def answers(pubsub, *steps):
    return bytes([1 if pubsub else 0]) + b"".join(steps)


SCRIPTED = bytes([0])


def splice(offset, cut, data):
    return bytes([1]) + struct.pack("<H", offset) + bytes([cut]) + record(data)


def whole(data):
    return bytes([2]) + record(data)


REPLY_HEAD = '<Broker uuid="0a1b2c3d-0000-1111-2222-333344445555" label="BRK1" version="1">'
REPLY_TAIL = '<OverallCompletionCode result="success"/></Broker>'


def replies_seeds():
    groups = (REPLY_HEAD + '<ReportResponse><ExecutionGroup uuid="g-9" label="EG9" traceLevel="debug"/>'
              '</ReportResponse>' + REPLY_TAIL)
    return [
        ("flows", answers(False, SCRIPTED * 48)),
        ("pubsub", answers(True, SCRIPTED * 24)),
        ("flows-failure", answers(False, whole(REPLY_HEAD + '<OverallCompletionCode result="failure">'
                                                '<LogEntry number="2003"/></OverallCompletionCode></Broker>'),
                                  SCRIPTED * 8)),
        ("flows-other-group", answers(False, SCRIPTED, whole(groups), SCRIPTED * 16)),
        ("flows-garbage", answers(False, whole("not xml at all"), whole(""), SCRIPTED * 8)),
        ("flows-doctype", answers(False, whole('<?xml version="1.0"?><!DOCTYPE Broker SYSTEM "file:///etc/passwd">'
                                               '<Broker/>'), SCRIPTED * 8)),
        ("flows-splice", answers(False, SCRIPTED, splice(60, 0, '<ReportResponse><ExecutionGroup uuid="x" '
                                                                'label="&lt;&amp;"/></ReportResponse>'),
                                 SCRIPTED * 16)),
        ("flows-cut", answers(False, SCRIPTED, SCRIPTED, splice(90, 40, ""), SCRIPTED * 16)),
        ("pubsub-failure", answers(True, whole(REPLY_HEAD + '<OverallCompletionCode result="failure"/></Broker>'),
                                   SCRIPTED * 8)),
        ("pubsub-neighbours", answers(True, whole(REPLY_HEAD + '<ControlGroup><DynamicSubscriptionEngine>'
                                                  '<ReportResponse><Neighbour name="N2" collectiveId="c"/>'
                                                  '<Neighbour/></ReportResponse></DynamicSubscriptionEngine>'
                                                  '</ControlGroup>' + REPLY_TAIL), SCRIPTED * 8)),
        ("pubsub-splice", answers(True, splice(120, 10, '<Topic name="a/#"><ACLEntry principal=""/></Topic>'),
                                  SCRIPTED * 8)),
    ]


def counts_number(n):
    return bytes([n]) if n < 250 else bytes([250]) + struct.pack("<Q", n)


def counts_meter(*values):
    return b"".join(counts_number(v) for v in values)


def made_counts(flows):
    """Counts made from the input: flows of (name, threads, nodes), threads a
    list of numbers, nodes of (label, type, terminals), terminals of (label, type)."""
    data = bytes([1, len(flows)])
    for name, threads, nodes in flows:
        data += record(name) + counts_meter(1, 0, 1, 0, 5, 2, len(threads)) + counts_meter(1, 40, 40, 40) * 3
        data += bytes([len(threads), len(nodes)])
        for number in threads:
            data += counts_number(number) + counts_meter(1, 40, 30, 0, 0) + counts_meter(1, 7, 7, 7)
        for label, type_, terminals in nodes:
            data += record(label) + record(type_) + counts_meter(1, 1) + counts_meter(1, 2, 2, 2) * 2
            data += bytes([len(terminals)])
            for terminal_label, terminal_type in terminals:
                data += record(terminal_label) + record(terminal_type) + counts_number(2 ** 64 - 1)
    return data


COUNTS_FLOW = "flow F 1 0 1 0 0 0 1 1 1 1 1 1 1 1 1 1 1 1 1\n"
COUNTS_NODE = "node N T 1 1 1 1 1 1 1 1 1 1\n"


def counts_seeds():
    text = [
        ("one-flow", COUNTS_FLOW),
        ("escaped", "flow F%201 1 0 1 0 0 0 2 1 7 7 7 1 0 0 0 1 7 7 7\n"
                    "thread 1 0 0 0 0 0 0 0 0 0\nthread 2 1 0 0 0 0 1 7 7 7\n"
                    "node IN ComOrvVXInputNode 0 1 1 1 1 1 1 1 1 1\nterminal out Output 1\n"
                    "flow % 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
                    "node n%25x t%09y 0 0 0 0 0 0 0 0 0 0\nterminal a%20b Output 3\n"),
        ("blank-lines", "\n  \n" + COUNTS_FLOW.replace(" ", "  ") + "\n"),
        ("large-numbers", "flow F 18446744073709551615 0 1 0 0 0 4294967295 1 1 1 1 1 1 1 1 1 1 1 1\n"),
        ("thread-first", "thread 1 1 1 1 1 1 1 1 1 1\n"),
        ("short-flow", "flow F 1 2\n"),
        ("number-too-large", "flow F 99999999999999999999 0 1 0 0 0 1 1 1 1 1 1 1 1 1 1 1 1 1\n"),
        ("bad-escape", "flow F%4 1 0 1 0 0 0 1 1 1 1 1 1 1 1 1 1 1 1 1\n"),
        ("terminal-without-node", COUNTS_FLOW + "terminal out Output 1\n"),
        ("unknown-record", COUNTS_FLOW + "queue Q 1\n"),
        ("negative", COUNTS_FLOW + "node N T -1 0 1 1 1 1 1 1 1 1\n"),
        ("terminals-16", COUNTS_FLOW + COUNTS_NODE + "terminal t Output 1\n" * 16),
        ("terminals-17", COUNTS_FLOW + COUNTS_NODE + "terminal t Output 1\n" * 17),
        ("threads-64", COUNTS_FLOW + "thread 1 0 0 0 0 0 0 0 0 0\n" * 64),
        ("threads-65", COUNTS_FLOW + "thread 1 0 0 0 0 0 0 0 0 0\n" * 65),
        ("name-1024", COUNTS_FLOW.replace(" F ", " %s " % ("n" * 1024))),
        ("name-1025", COUNTS_FLOW.replace(" F ", " %s " % ("n" * 1025))),
        ("escaped-name-1025", COUNTS_FLOW.replace(" F ", " %s " % ("%41" * 1025))),
        ("flows-257", "flow % 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n" * 257),
    ]
    made = [
        ("made", made_counts([("F 1", [1, 2], [("IN", "ComOrvVXInputNode", [("out", "Output")]),
                                              ("C", "Calc", [("in", "Input")])]),
                              ("", [], [("n%x", "t\ty", [("a b", "Output")])])])),
        ("made-odd-names", made_counts([("\x00\x7f\xff%%", [2 ** 32 - 1], [("\n", "", [("", "\r")])])])),
        ("made-threads-65", made_counts([("F", [1] * 65, [])])),
        ("made-terminals-17", made_counts([("F", [], [("N", "T", [("t", "Output")] * 17)])])),
        ("made-name-1025", made_counts([("F", [], [("n" * 1025, "T", [])])])),
    ]
    return [(name, b"\0" + b(data)) for name, data in text] + made


FILTER_COLUMNS = ["EXEC_GROUP", "UEXEC_GROP", "MSG_FLOW", "UMSG_FLOW", "NODE_LABEL", "UNODE_LABL", "TERM_LABEL",
                  "UTERM_LABL", "THNUM", "RTYPE", "QTYPE", "SAMPH", "QUERYTYPE", "MC_GROUP", "MC_TOPIC", "SUB_FLOW",
                  "USUB_FLOW", "STAT_UID", "ORIGINNODE", "QMNAME"]
FILTER_TABLES = ["ZBNTASMF", "ZBNTASTH", "ZBNTASND", "ZBNTASTR", "ZBNTPSST", "ZBNTPSMS", "ZBNTPSMG", "ZBNTPSMT",
                 "ZBNTSTMF", "ZBNTSTSF", "ZBNTSTFN", "ZBNTDFMF", "ZBNTDFFN", "ZBNTDFNA"]
SITUATION, ON_DEMAND, HISTORICAL = 0, 1, 2


def term(column, value=b"", compare=1, integer=False, function=None, name=None, blanks=0):
    """One filter term: a known column by name (else its name is written), a
    value as bytes, or the name of that index with blanks after it."""
    if column in FILTER_COLUMNS:
        data = bytes([FILTER_COLUMNS.index(column)])
    else:
        data = bytes([len(FILTER_COLUMNS)]) + record(column)
    flags = (1 if integer else 0) | (2 if function is not None else 0) | (4 if name is not None else 0)
    flags |= 8 if blanks else 0
    data += bytes([compare & 0xFF, flags]) + (bytes([function]) if function is not None else b"")
    if name is not None:
        return data + bytes([name]) + (bytes([blanks]) if blanks else b"")
    return data + record(struct.pack("<i", value) if integer else value)


def filters_seed(table, situation, names, samples, *terms, sample_type3=False):
    head = bytes([FILTER_TABLES.index(table), situation | (4 if sample_type3 else 0), len(names)])
    return head + b"".join(record(n) for n in names) + samples + b"".join(terms)


def accounting_samples(*publications):
    """Publications of (group, flow, archive, thread numbers, nodes of (label, terminal labels)) by name index."""
    data = bytes([len(publications) - 1])
    for group, flow, archive, threads, nodes in publications:
        data += bytes([group, flow, 1 if archive else 0, len(threads)] + threads + [len(nodes)])
        for label, terminals in nodes:
            data += bytes([label, len(terminals)] + terminals)
    return data


def pubsub_samples(*publications):
    """Publications of (kind, group, minute, entries of two name indexes)."""
    data = bytes([len(publications) - 1])
    for kind, group, minute, entries in publications:
        data += bytes([kind, group, minute, len(entries)]) + b"".join(bytes(e) for e in entries)
    return data


def node_samples(earlier, *nodes):
    """Nodes of (type, group, flow, node, sub-flow or attribute) by name index."""
    return bytes([1 if earlier else 0, len(nodes) - 1]) + b"".join(bytes(n) for n in nodes)


def filters_seeds():
    acct_names = ["EG1", "MF1", "IN", "out", "C", "in", "EG2"]
    acct = accounting_samples((0, 1, False, [1, 2], [(2, [3]), (4, [5, 3])]), (0, 1, True, [1], [(2, [3])]),
                              (6, 1, False, [3], [(4, [])]), (0, 4, False, [], []))
    long_group = "g" * 40
    seeds = [
        ("asmf-none", filters_seed("ZBNTASMF", SITUATION, acct_names, acct)),
        ("asmf-group-flow", filters_seed("ZBNTASMF", ON_DEMAND, acct_names, acct, term("EXEC_GROUP", name=0, blanks=2),
                                         term("UMSG_FLOW", name=1))),
        ("asmf-record-type", filters_seed("ZBNTASMF", SITUATION, acct_names, acct, term("RTYPE", 2, integer=True),
                                          term("QTYPE", 1, integer=True))),
        ("asmf-twice", filters_seed("ZBNTASMF", SITUATION, acct_names, acct, term("EXEC_GROUP", name=0),
                                    term("UEXEC_GROP", name=6), term("RTYPE", 1, integer=True),
                                    term("RTYPE", 2, integer=True))),
        ("asmf-long-group", filters_seed("ZBNTASMF", SITUATION, [long_group, "MF1"],
                                         accounting_samples((0, 1, False, [1], [])),
                                         term("UEXEC_GROP", name=0), term("EXEC_GROUP", "x" * 300))),
        ("asmf-handle", filters_seed("ZBNTASMF", ON_DEMAND, acct_names, acct, term("SAMPH", 1, integer=True),
                                     term("MSG_FLOW", name=4))),
        ("asmf-handle-missing", filters_seed("ZBNTASMF", SITUATION, acct_names, acct, term("SAMPH", 99, compare=3,
                                                                                            integer=True, function=9))),
        ("asmf-historical", filters_seed("ZBNTASMF", HISTORICAL, acct_names, acct, term("QTYPE", 1, integer=True))),
        ("asth-thread", filters_seed("ZBNTASTH", SITUATION, acct_names, acct, term("THNUM", 2, integer=True),
                                     term("EXEC_GROUP", name=0))),
        ("asth-thread-twice", filters_seed("ZBNTASTH", SITUATION, acct_names, acct, term("THNUM", 1, integer=True),
                                           term("THNUM", 2, integer=True), term("EXEC_GROUP", name=0))),
        ("asth-thread-short", filters_seed("ZBNTASTH", SITUATION, acct_names, acct, term("THNUM", b"\x01\x00"))),
        ("asnd-node", filters_seed("ZBNTASND", ON_DEMAND, acct_names, acct, term("UNODE_LABL", name=2))),
        ("asnd-node-on-flows", filters_seed("ZBNTASMF", SITUATION, acct_names, acct, term("NODE_LABEL", name=2))),
        ("astr-node-terminal", filters_seed("ZBNTASTR", SITUATION, acct_names, acct, term("UNODE_LABL", name=2),
                                            term("TERM_LABEL", name=3))),
        ("astr-terminal", filters_seed("ZBNTASTR", SITUATION, acct_names, acct, term("UTERM_LABL", name=3))),
        ("astr-not-equal", filters_seed("ZBNTASTR", SITUATION, acct_names, acct, term("EXEC_GROUP", name=0),
                                        term("TERM_LABEL", name=3, compare=2), term("RTYPE", 2, integer=True))),
        ("astr-historical", filters_seed("ZBNTASTR", HISTORICAL, acct_names, acct, term("UTERM_LABL", name=3))),
    ]
    ps_names = ["A", "G1", "239.0.0.1", "t/a", "G2", "B"]
    ps = pubsub_samples((0, 0, 0, []), (0, 0, 1, []), (2, 0, 0, [(1, 2), (4, 2)]), (3, 5, 0, [(3, 2), (3, 4)]))
    seeds += [
        ("psst-none", filters_seed("ZBNTPSST", SITUATION, ps_names, ps)),
        ("psst-query", filters_seed("ZBNTPSST", ON_DEMAND, ps_names, ps, term("QUERYTYPE", 1, integer=True),
                                    term("EXEC_GROUP", name=0))),
        ("psms-summary", filters_seed("ZBNTPSMS", SITUATION, ps_names,
                                      pubsub_samples((1, 0, 0, [(3, 2)]), (1, 0, 2, [])),
                                      term("QUERYTYPE", 1, integer=True))),
        ("psmg-group", filters_seed("ZBNTPSMG", SITUATION, ps_names, ps, term("EXEC_GROUP", name=0),
                                    term("MC_GROUP", name=1), term("QUERYTYPE", 1, integer=True))),
        ("psmg-greater", filters_seed("ZBNTPSMG", SITUATION, ps_names, ps, term("MC_GROUP", name=1, compare=3))),
        ("psmt-topic", filters_seed("ZBNTPSMT", ON_DEMAND, ps_names, ps, term("MC_TOPIC", name=3),
                                    term("MC_GROUP", name=2))),
        ("psmt-historical", filters_seed("ZBNTPSMT", HISTORICAL, ps_names, ps, term("MC_TOPIC", "t" * 300))),
    ]
    st_names = ["G1", "F1", "in", "out", "SUB1", "", "F2"]
    st = node_samples(True, (1, 0, 1, 2, 5), (2, 0, 1, 3, 5), (3, 0, 6, 2, 4), (1, 4, 1, 2, 4))
    seeds += [
        ("stmf-none", filters_seed("ZBNTSTMF", SITUATION, st_names, st)),
        ("stmf-group", filters_seed("ZBNTSTMF", ON_DEMAND, st_names, st, term("UEXEC_GROP", name=0),
                                    term("STAT_UID", "user1"))),
        ("stmf-sorted", filters_seed("ZBNTSTMF", SITUATION, st_names, st, term("EXEC_GROUP", name=0, blanks=3),
                                     sample_type3=True)),
        ("stsf-flow", filters_seed("ZBNTSTSF", HISTORICAL, st_names, st, term("MSG_FLOW", name=6),
                                   term("STAT_UID", "x" * 30))),
        ("stfn-sub-flow", filters_seed("ZBNTSTFN", SITUATION, st_names, st, term("USUB_FLOW", name=4, function=7),
                                       term("EXEC_GROUP", name=0))),
        ("stfn-twice", filters_seed("ZBNTSTFN", SITUATION, st_names, st, term("SUB_FLOW", name=4),
                                    term("USUB_FLOW", name=4))),
    ]
    df_names = ["G1", "F1", "In", "queueName", "G2", " G1 "]
    df = node_samples(False, (0, 0, 1, 2, 3), (0, 0, 1, 4, 3), (0, 4, 1, 2, 3), (0, 5, 1, 2, 0))
    seeds += [
        ("dfmf-group", filters_seed("ZBNTDFMF", SITUATION, df_names, df, term("UEXEC_GROP", name=0))),
        ("dffn-flow", filters_seed("ZBNTDFFN", ON_DEMAND, df_names, df, term("EXEC_GROUP", name=4),
                                   term("MSG_FLOW", name=1))),
        ("dffn-function", filters_seed("ZBNTDFFN", SITUATION, df_names, df, term("MSG_FLOW", name=1, function=1))),
        ("dfna-node", filters_seed("ZBNTDFNA", SITUATION, df_names, df, term("EXEC_GROUP", name=0),
                                   term("UMSG_FLOW", name=1), term("NODE_LABEL", name=2))),
        ("dfna-blanks", filters_seed("ZBNTDFNA", SITUATION, df_names, df, term("EXEC_GROUP", name=5),
                                     term("UMSG_FLOW", name=1), term("NODE_LABEL", name=2))),
        ("dfna-missing", filters_seed("ZBNTDFNA", HISTORICAL, df_names, df, term("EXEC_GROUP", name=0))),
        ("dfmf-unknown-column", filters_seed("ZBNTDFMF", SITUATION, df_names, df, term("EXEC_GROUP\x01", name=0),
                                             term("QMNAME", "QM1", compare=-5))),
    ]
    return seeds


def main():
    deployments = [("installed", DEPLOYMENT), ("builtin", BUILTIN), ("switches", SWITCHES),
                   ("comments", "# nothing but a comment\n\n   \n")] + REFUSED
    corpus(FOLDER, "brokerdeploy", [(name, b(text)) for name, text in deployments])
    corpus(FOLDER, "brokeradmin", admin_seeds())
    corpus(FOLDER, "brokercontrol", control_seeds())
    corpus(FOLDER, "brokerstaged", staged_seeds())
    corpus(FOLDER, "brokercounts", counts_seeds())
    corpus(os.path.join("zbn", "broker"), "zbnreplies", replies_seeds())
    corpus(os.path.join("zbn", "collectors"), "zbnfilters", filters_seeds())
    corpus(os.path.join("zbn", "model"), "zbnsegment", segment_seeds())
    corpus(os.path.join("tools", "zbndebug"), "zbndebug", segment_seeds())


if __name__ == "__main__":
    main()
