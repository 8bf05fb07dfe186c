#!/usr/bin/env bash
# The demonstration itself, run against an existing build tree.
#   scripts/run-demo.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: scripts/run-demo.sh BUILD_DIR}" && pwd)
vx="$build/platform/vx"
agfctl="$build/platform/agf/agfctl"
qm=DEMO.QM

# Everything runs under a private root, so no real host path is touched and a
# second run needs no clean-up.
root=$(mktemp -d /tmp/vxagents-demo.XXXXXX)
agent_pid=
cleanup() {
  if [ -n "$agent_pid" ] && kill -0 "$agent_pid" 2>/dev/null; then
    kill "$agent_pid" 2>/dev/null || true
    wait "$agent_pid" 2>/dev/null || true
  fi
  "$vx/endvxm" -i "$qm" >/dev/null 2>&1 || true
  rm -rf "$root"
}
trap cleanup EXIT
export AGF_HOST_ROOT="$root"

step() { printf '\n== %s\n' "$*"; }

step "Create and start queue manager $qm"
"$vx/crtvxm" -q "$qm"
"$vx/strvxm" "$qm"
"$vx/dspvxm"

step "Put three messages on SYSTEM.DEFAULT.LOCAL.QUEUE"
printf 'first message\nsecond message\nthird message\n' | "$vx/vxsput" SYSTEM.DEFAULT.LOCAL.QUEUE "$qm"

step "Browse them"
"$vx/vxsget" -b SYSTEM.DEFAULT.LOCAL.QUEUE "$qm"

step "Start the command server and define sample queues and channels"
"$vx/strvxcsv" "$qm"
"$vx/runvxsc" "$qm" <<'EOF_OBJECTS' | grep -E '^ +[0-9]+ :|commands'
DEFINE QLOCAL(DEMO.DLQ) DESCR('dead letters')
ALTER QMGR DEADQ(DEMO.DLQ)
DEFINE QLOCAL(ORDERS.IN) DESCR('incoming orders') MAXDEPTH(1000)
DEFINE QLOCAL(ORDERS.OUT) DESCR('outgoing orders')
DEFINE QLOCAL(TO.HUB.XMIT) USAGE(XMITQ) DESCR('transmission to the hub')
DEFINE QALIAS(ORDERS) TARGET(ORDERS.IN) DESCR('where applications put orders')
DEFINE QREMOTE(HUB.ORDERS) RNAME(ORDERS.IN) RQMNAME(HUB.QM) XMITQ(TO.HUB.XMIT)
DEFINE CHANNEL(DEMO.TO.HUB) CHLTYPE(SDR) TRPTYPE(TCP) CONNAME('hub.example(1414)') XMITQ(TO.HUB.XMIT) DESCR('orders to the hub')
DEFINE CHANNEL(HUB.TO.DEMO) CHLTYPE(RCVR) DESCR('replies from the hub')
DEFINE CHANNEL(DEMO.CLIENTS) CHLTYPE(SVRCONN) DESCR('client applications')
START CHANNEL(DEMO.TO.HUB)
EOF_OBJECTS
printf 'order 1\norder 2\norder 3\n' | "$vx/vxsput" ORDERS.IN "$qm" >/dev/null
printf 'shipped 1\n' | "$vx/vxsput" ORDERS.OUT "$qm" >/dev/null
# An order that could not be delivered: a dead-letter message naming its destination.
printf 'order 4\n' | "$vx/vxsput" -d "ORDERS.IN,$qm,2053" DEMO.DLQ "$qm" >/dev/null
echo "Put three orders on ORDERS.IN, one on ORDERS.OUT, and on DEMO.DLQ an order that could not be delivered."

step "Start the agent zvxlocal"
mkdir -m 700 "$root/agent"
export AGF_SOCKET="$root/agent/agf.sock"
cat >"$root/agent/demo.cfg" <<EOF_CONFIG
SET MANAGER NAME($qm)
PERFORM STARTMON SAMPINT(30)
EOF_CONFIG
"$build/zvxlocal" "$root/agent/demo.cfg" >"$root/agent/agent.log" 2>&1 &
agent_pid=$!

# The first sample is in once the running channel has been counted.
printf 'waiting for the first sample'
sampled=
for _ in $(seq 1 150); do
  if ! kill -0 "$agent_pid" 2>/dev/null; then break; fi
  if [ -n "$("$agfctl" --json sample QMANAGER --where 'CH_SENDACT>0' 2>/dev/null)" ]; then
    sampled=yes
    break
  fi
  printf '.'
  sleep 0.2
done
echo
if [ -z "$sampled" ]; then
  echo "the agent did not sample within 30 seconds; its output:" >&2
  cat "$root/agent/agent.log" >&2
  exit 1
fi

# Prints the named columns of a table's sample as an aligned table.
# show TABLE [--where TERM] COLUMN...
show() {
  local table=$1
  shift
  local filter=()
  if [ "${1:-}" = --where ]; then
    filter=(--where "$2")
    shift 2
  fi
  local IFS=,
  "$agfctl" sample "$table" "${filter[@]}" --columns "$*"
}

step "agfctl sample QMANAGER"
show QMANAGER qmname status type q_total q_local q_alias q_remote q_xmit q_msgs ch_total ch_tact ch_sendact dlq_name

step "agfctl sample QMQUEUE"
show QMQUEUE qname qtype qusage qdeftype qdesc altdat_tim

step "agfctl sample QMCHANNEL"
show QMCHANNEL chname chtype chtrtype chconnam chdesc

step "agfctl sample QMMSG_SUM --where QNAME=ORDERS.IN"
show QMMSG_SUM --where QNAME=ORDERS.IN qname msgid vxmd_crc length format put_dt_tim status

step "agfctl sample QMMSG_SUM (no QNAME: the dead-letter queue)"
show QMMSG_SUM qname length format dlq_reason dest_qname dest_qmgr dlq_format status

step "agfctl action: a take-action command defines a queue"
"$agfctl" action "VX:DEFINE QLOCAL(DEMO.ACTION) DESCR('made by a take-action command')"
echo "DISPLAY QLOCAL(DEMO.ACTION) DESCR" | "$vx/runvxsc" "$qm" | grep -E 'QUEUE\(|DESCR\('

step "Shut the agent down"
"$agfctl" shutdown
for _ in $(seq 1 100); do
  kill -0 "$agent_pid" 2>/dev/null || break
  sleep 0.1
done
wait "$agent_pid" || true
agent_pid=

step "Stop the queue manager"
"$vx/endvxm" -i "$qm"
"$vx/dspvxm"

# The configuration agent zgtagent at work through agfctl.
"$(dirname "${BASH_SOURCE[0]}")/demo-zgtagent.sh" "$build" "$root"

# The broker agent: two brokers of the broker stand-in on two queue managers.
# Its user must belong to the groups vxbrkrs and vxm (scripts/setup.sh makes
# them); as root the demo gives them to the agent with setpriv.
if [ "$(id -u)" = 0 ] && getent group vxbrkrs >/dev/null && getent group vxm >/dev/null; then
  brk="$build/platform/broker"
  export PATH="$vx:$brk:$PATH"
  for n in 1 2; do
    step "Create and start queue manager DEMO.QM$n and broker BRK$n"
    "$vx/crtvxm" -q "DEMO.QM$n"
    "$vx/strvxm" "DEMO.QM$n"
    "$brk/vxsibrk" create "BRK$n" "DEMO.QM$n"
    "$brk/vxsistart" "BRK$n"
  done
  step "Deploy two execution groups with a few flows to BRK1"
  # The plug-in node gives the monitoring nodes; its files go below the root.
  mkdir -p "$root/var/vxsi/work/BRK1/plugins64" "$root/opt/fvxi/lil" "$root/zbntmp"
  cp "$build/zbn/plugin/zbnpnode64.lil" "$root/var/vxsi/work/BRK1/plugins64/"
  echo "ZBNTempDirectory $root/zbntmp/" >"$root/opt/fvxi/lil/zbnpnode.cfg"
  cat >"$root/brk1.deploy" <<'DEPLOY'
group ORDERS
flow Intake
  commitCount=5
node Watch
  class=ComPellamMonitorNode
  type=start
  eventMessage=intake-started
node Price
  class=ComOrvComputeNode
  computeExpression=Price_Order
flow Reject
  state=stopped
node Fail
  class=ComOrvThrowNode
  every=1000000000
  messageNumber=3001
  messageText=order-rejected
group BILLING
flow Invoice
node Total
  class=ComOrvComputeNode
  computeExpression=Invoice_Total
DEPLOY
  "$brk/vxsibrk" deploy BRK1 "$root/brk1.deploy"

  # The brokers' administration commands run inside the installation's profile.
  mkdir -p "$root/var/vxsi" "$root/opt/vxsi61/bin"
  echo "home$root/opt/vxsi61=6.1.0.2" >"$root/var/vxsi/install.properties"
  echo "PATH='$brk':\"\$PATH\"; export PATH" >"$root/opt/vxsi61/bin/vxsiprofile"
  "$brk/vxsiinst" toolkit 6.1 6.1.0.2

  step "Start the broker agent zbnagent"
  echo "It finds the broker product's components on the host and watches every broker it finds."
  echo '<ZBNAgent discoveryInterval="60" defaultCollectNodeData="yes"/>' >"$root/zbnagent.xml"
  export ZBN_MSG_PATH="$build/zbn/runtime/msg"
  setpriv --groups vxbrkrs,vxm "$build/zbnagent" "$root/zbnagent.xml" >"$root/zbnagent.log" 2>&1 &
  agent_pid=$!
  for _ in $(seq 1 300); do
    "$agfctl" info >/dev/null 2>&1 && break
    sleep 0.1
  done

  step "agfctl info: what zbnagent registered with the framework"
  echo "Product BN, node type ZBNA, and one subnode BROKER::ZBNB per broker it watches; a subnode's"
  echo "host line reads: operating system~version | host name | address."
  "$agfctl" info | grep -E '^(product|version|node type|origin node|subnodes):|::ZBNB|^    host '

  step "agfctl sample ZBNTCOMP: the components found on the host"
  echo "COMP_TYPE 5 is the installed product (a development toolkit), 1 a broker; COMP_STAT 1: its"
  echo "process runs, 3: installed only. The host runs $(uname -s) $(uname -r)."
  "$agfctl" sample ZBNTCOMP --columns component,comp_type,comp_stat,comp_pid,comp_qmgr,comp_ver,comp_host,comp_plat

  # The first load of the brokers' definitions comes with their first cycle.
  for _ in $(seq 1 300); do
    "$agfctl" --json sample ZBNTDFMF --node BRK1::ZBNB 2>/dev/null | grep -q '"msg_flow":"Invoice"' && break
    sleep 0.1
  done
  step "agfctl sample ZBNTBRKR: the brokers"
  echo "BRKR_BSTAT 1: the broker runs; BRKR_QMSTA 1: the agent is connected to its queue manager;"
  echo "then its execution groups and message flows: all, started, not started."
  "$agfctl" sample ZBNTBRKR \
    --columns broker,brkr_bstat,brkr_qmgr,brkr_qmsta,brkr_pid,brkr_ver,brkr_egcnt,brkr_mfcnt,brkr_mfact,brkr_mfina

  step "agfctl sample ZBNTDFEG: the execution groups of both brokers"
  echo "Only BRK1 has groups deployed; each with its message flows: all, started, not started."
  "$agfctl" sample ZBNTDFEG --columns broker,exec_group,dfeg_mfcnt,dfeg_mfact,dfeg_mfina

  step "agfctl sample ZBNTDFMF --node BRK1::ZBNB: BRK1's message flows"
  echo "Each flow's state, the nodes it has and how many messages make one commit (Reject was deployed stopped)."
  "$agfctl" sample ZBNTDFMF --node BRK1::ZBNB --columns exec_group,msg_flow,dfmf_stat,dfmf_pncnt,dfmf_cmcnt

  # Flow statistics: messages through a monitored flow of BRK1.
  "$(dirname "${BASH_SOURCE[0]}")/demo-zbnstats.sh" "$build" "$root"

  step "Shut the broker agent down and stop the brokers"
  echo "On a controlled stop each broker collector ends its current cycle, withdraws its"
  echo "subscription from the broker (waiting at most 2 seconds for the answer) and ends."
  started=$SECONDS
  "$agfctl" shutdown
  wait "$agent_pid" || true
  agent_pid=
  echo "zbnagent ended after $((SECONDS - started)) seconds."
  for n in 1 2; do
    "$brk/vxsistop" "BRK$n" || true
    "$vx/endvxm" -i "DEMO.QM$n" || true
  done
fi
