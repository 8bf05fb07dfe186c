#!/usr/bin/env python3
"""Writes the seed corpora of the broker side's fuzzing harnesses from the
inputs its tests hold: the broker stand-in's (platform/broker/testing/fuzz/)
deployments, administration commands, registrations, control-socket requests,
staged deployments and accounting counts; the broker's replies to the broker agent's
definitions sub-collectors (zbn/broker/testing/fuzz/zbnreplies/); the segment scripts of the segment's readers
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
        ("events", place(0, 0, 0, 1) + events("BIP2951 node failed", 3) + READ + events("again", 2) + READ),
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


def main():
    deployments = [("installed", DEPLOYMENT), ("builtin", BUILTIN), ("switches", SWITCHES),
                   ("comments", "# nothing but a comment\n\n   \n")] + REFUSED
    corpus(FOLDER, "brokerdeploy", [(name, b(text)) for name, text in deployments])
    corpus(FOLDER, "brokeradmin", admin_seeds())
    corpus(FOLDER, "brokercontrol", control_seeds())
    corpus(FOLDER, "brokerstaged", staged_seeds())
    corpus(FOLDER, "brokercounts", counts_seeds())
    corpus(os.path.join("zbn", "broker"), "zbnreplies", replies_seeds())
    corpus(os.path.join("zbn", "model"), "zbnsegment", segment_seeds())
    corpus(os.path.join("tools", "zbndebug"), "zbndebug", segment_seeds())


if __name__ == "__main__":
    main()
