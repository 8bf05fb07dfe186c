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
  seq 1 20 | sed "s/^/parcel $round-/" | "$vx/vxsput" DISPATCH.IN DEMO.QM1
  sleep 1
done

# The statistics area is read once per full cycle of the agent.
for _ in $(seq 1 600); do
  "$agfctl" --json sample ZBNTSTMF --node BRK1::ZBNB 2>/dev/null | grep -q '"stmf_omsgi":60' && break
  sleep 0.2
done
step "agfctl sample ZBNTSTMF --node BRK1::ZBNB: messages, rates (hundredths per second) and times per flow"
"$agfctl" sample ZBNTSTMF --node BRK1::ZBNB

step "agfctl sample ZBNTSTFN --where MSG_FLOW=Dispatch: the monitoring nodes of the flow"
"$agfctl" sample ZBNTSTFN --node BRK1::ZBNB --where MSG_FLOW=Dispatch

# Accounting snapshots come every 5 seconds and the agent keeps only the
# recent ones, so a fresh round of messages shows in the next snapshots.
seq 1 20 | sed "s/^/parcel 4-/" | "$vx/vxsput" DISPATCH.IN DEMO.QM1
for _ in $(seq 1 300); do
  "$agfctl" --json sample ZBNTASMF --node BRK1::ZBNB --where MSG_FLOW=Dispatch --where QTYPE=1 2>/dev/null |
    grep -q '"totm":[1-9]' && break
  sleep 0.2
done
step "agfctl sample ZBNTASMF --where MSG_FLOW=Dispatch --where QTYPE=1: the flow's accounting snapshots"
"$agfctl" sample ZBNTASMF --node BRK1::ZBNB --where MSG_FLOW=Dispatch --where QTYPE=1
