#!/usr/bin/env bash
# The broker agent's flow statistics in the demonstration: a flow with
# monitoring nodes joins BRK1's deployment, messages stream through it, and
# the agent's ZBNTSTMF and ZBNTSTFN rows show their counts and rates; the
# flow's accounting snapshots show in ZBNTASMF.
#   scripts/demo-zbnstats.sh BUILD_DIR ROOT
# Called by run-demo.sh while BRK1 (on DEMO.QM1) and zbnagent run; ROOT is the
# demonstration's private root, holding BRK1's deployment in brk1.deploy.
set -euo pipefail
build=$(cd "${1:?usage: scripts/demo-zbnstats.sh BUILD_DIR ROOT}" && pwd)
root=${2:?usage: scripts/demo-zbnstats.sh BUILD_DIR ROOT}
vx="$build/platform/vx"
brk="$build/platform/broker"
agfctl="$build/platform/agf/agfctl"

step() { printf '\n== %s\n' "$*"; }

step "Add a monitored flow to BRK1 and stream messages through it"
cat "$root/brk1.deploy" - >"$root/brk1-stats.deploy" <<'DEPLOY'
group SHIPPING
  statsSnapInterval=5
flow Dispatch
  StatsSnapPublicationOn=active
  StatsSnapThreadDataLevel=basic
node IN
  class=ComOrvVXInputNode
  queueName=DISPATCH.IN
node Arrived
  class=ComPellamMonitorNode
  type=input
  collectQueueTime=yes
node Pack
  class=ComOrvComputeNode
node Left
  class=ComPellamMonitorNode
  type=output
node OUT
  class=ComOrvVXOutputNode
  queueName=DISPATCH.OUT
DEPLOY
"$brk/vxsibrk" deploy BRK1 "$root/brk1-stats.deploy"
for round in 1 2 3; do
  seq 1 20 | sed "s/^/parcel $round-/" | "$vx/vxsput" DISPATCH.IN DEMO.QM1 >/dev/null
  sleep 1
done
echo "Put 60 parcels on DISPATCH.IN, 20 a second; the flow Dispatch moves them to DISPATCH.OUT."

# Waits, with a dot every second, at most SECONDS seconds until the agent's
# sample of TABLE (on BRK1) shows a row that matches the extended regular
# expression PATTERN; returns 1 when none did.
#   await SECONDS TABLE PATTERN [agfctl sample options...]
await() {
  local seconds=$1 table=$2 pattern=$3
  shift 3
  for _ in $(seq 1 "$seconds"); do
    "$agfctl" --json sample "$table" --node BRK1::ZBNB "$@" 2>/dev/null | grep -qE "$pattern" && { echo; return 0; }
    printf '.'
    sleep 1
  done
  echo
  return 1
}

# The statistics area is read once per full cycle of the agent.
printf 'waiting for the agent to read the statistics in its next full cycle (about a minute)\n'
await 120 ZBNTSTMF '"stmf_omsgi":60' || { echo "the agent did not show them within 2 minutes" >&2; exit 1; }
step "agfctl sample ZBNTSTMF --node BRK1::ZBNB: messages through each flow"
echo "Messages in and out in the last interval (CMSGI, CMSGO) and overall (OMSGI, OMSGO); input rates in"
echo "hundredths of a message per second (3000: 30 a second); CASIZ the average message size in bytes;"
echo "NODES the flow's monitoring nodes. No message went through Intake."
"$agfctl" sample ZBNTSTMF --node BRK1::ZBNB \
  --columns msg_flow,stmf_nodes,stmf_cmsgi,stmf_cmsgo,stmf_cirat,stmf_casiz,stmf_omsgi,stmf_omsgo,stmf_oirat

step "agfctl sample ZBNTSTFN --where MSG_FLOW=Dispatch: the monitoring nodes of the flow"
echo "NODE_TYPE 1: the node where messages come in, 2: where they leave; messages and rates as above,"
echo "CAQUE the average time in milliseconds a message waited on DISPATCH.IN (Arrived collects it)."
"$agfctl" sample ZBNTSTFN --node BRK1::ZBNB --where MSG_FLOW=Dispatch \
  --columns msg_flow,node_label,node_type,stfn_cmsg,stfn_crat,stfn_caque,stfn_omsg,stfn_orat

# Accounting snapshots come every 5 seconds and the agent keeps the 15 most
# recent; when those that counted the parcels are gone, a fresh round shows in
# the snapshots its next full cycle reads.
accounting=(--where MSG_FLOW=Dispatch --where QTYPE=1)
printf 'looking for the accounting snapshots that counted the parcels'
if ! await 5 ZBNTASMF '"totm":[1-9]' "${accounting[@]}"; then
  seq 1 20 | sed "s/^/parcel 4-/" | "$vx/vxsput" DISPATCH.IN DEMO.QM1 >/dev/null
  echo "They are no longer kept (the agent keeps the 15 most recent): put 20 more parcels on DISPATCH.IN."
  printf 'waiting for the agent to read the accounting snapshot that counts them'
  await 120 ZBNTASMF '"totm":[1-9]' "${accounting[@]}" ||
    echo "(the agent did not read such a snapshot within 2 minutes)"
fi
step "agfctl sample ZBNTASMF --where MSG_FLOW=Dispatch --where QTYPE=1 --where TOTM>0: accounting"
echo "BRK1 writes an accounting snapshot of the flow every 5 seconds and the agent keeps the 15 most"
echo "recent; shown are those with messages (TOTM>0): the others cover quiet intervals and hold zeros."
echo "From STIME to ETIME: TOTM messages, TOTS their bytes, MAXS the largest, AVGE_S the average time"
echo "per message (seconds:milliseconds:microseconds), CMIT commits, BKOUT backouts."
"$agfctl" sample ZBNTASMF --node BRK1::ZBNB "${accounting[@]}" --where 'TOTM>0' \
  --columns msg_flow,sdate,stime,etime,totm,tots,maxs,avge_s,cmit,bkout
