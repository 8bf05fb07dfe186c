#!/usr/bin/env bash
# The configuration agent's part of the demonstration: zgtagent creates a
# queue manager, defines, reads back, alters and deletes a queue, starts,
# inspects and stops a channel, all through agfctl, and writes one audit line
# per change.
#   scripts/demo-zgtagent.sh BUILD_DIR ROOT
# ROOT is the demonstration's private root (AGF_HOST_ROOT); the caller removes it.
set -euo pipefail
build=$(cd "${1:?usage: scripts/demo-zgtagent.sh BUILD_DIR ROOT}" && pwd)
root=${2:?usage: scripts/demo-zgtagent.sh BUILD_DIR ROOT}
vx="$build/platform/vx"
agfctl="$build/platform/agf/agfctl"
qm=DEMO.CONFIG.QM

export AGF_HOST_ROOT="$root"
mkdir -m 700 "$root/zgtagent"
export AGF_SOCKET="$root/zgtagent/agf.sock"
export ZGT_VX_LOG_NAME="$root/zgtagent/RZGTVXLG"
# The agent runs the middleware's control programs and its proxy from its path.
export PATH="$build/tools/zgtcvxu1:$vx:$PATH"

agent_pid=
cleanup() {
  if [ -n "$agent_pid" ] && kill -0 "$agent_pid" 2>/dev/null; then
    kill "$agent_pid" 2>/dev/null || true
    wait "$agent_pid" 2>/dev/null || true
  fi
  "$vx/endvxm" -i "$qm" >/dev/null 2>&1 || true
}
trap cleanup EXIT

step() { printf '\n== %s\n' "$*"; }

# One row of a table sampled with equality terms: "rc=... reason=..." and,
# when asked, one more column.  row TABLE [--show COLUMN] NAME=VALUE...
row() {
  local table=$1 show=
  shift
  if [ "${1:-}" = --show ]; then
    show=$2
    shift 2
  fi
  local terms=()
  for term in "$@"; do terms+=(--equals "${term%%=*}" "${term#*=}"); done
  "$agfctl" --json sample "$table" "${terms[@]}" | python3 -c '
import json, sys
show = sys.argv[1]
for line in sys.stdin:
    if line.strip():
        row = json.loads(line)
        extra = " " + show + "=" + str(row[show]) if show else ""
        print("rc=%s reason=%s%s" % (row["rc"], row["reason"], extra))
' "$show"
}

# Collects a unit of work of TABLE until it is done (224), printing each row.
#   collect TABLE COLUMN LUWID
collect() {
  local table=$1 column=$2 luwid=$3 output
  for _ in $(seq 1 300); do
    output=$(row "$table" --show "$column" REQTYPE=3 "LUWID=$luwid" "MGSYS=$qm")
    case "$output" in
      *"rc=224 "*) printf '%s\n' "$output" | grep -v '^rc=224 ' || true; return 0 ;;
    esac
    sleep 0.1
  done
  echo "unit of work $luwid of $table did not finish" >&2
  return 1
}

# An update of one queue: kind (1 define, 2 alter, 3 delete), name, attributes.
update() {
  row ZGTURCAC REQTYPE=1 "LUWID=$1" "MGSYS=$qm" CORRID=1 "UPDTYPE=$2" LAST=1 "RESNAME=$3" "RESTYPE=$4" \
    "ATTRBLOB=${5:-}" >/dev/null
  collect ZGTURCAC corrid "$1"
}

step "Start the configuration agent zgtagent"
"$build/zgt/agent/zgtagent" >"$root/zgtagent/agent.log" 2>&1 &
agent_pid=$!
for _ in $(seq 1 300); do
  "$agfctl" info >/dev/null 2>&1 && break
  sleep 0.1
done
"$agfctl" list | grep -E 'ZGT'

step "ZGTSRCA: create queue manager $qm with its command server, and connect"
row ZGTSRCA "MGSYS=$qm" CMDTYPE=1 'ATTRBLOB=<3791;1;1;1;>'
row ZGTSRCA "MGSYS=$qm" CMDTYPE=2
"$vx/dspvxm" -m "$qm"

step "ZGTURCAC: define local queue DEMO.CONFIGURED"
update 1 1 DEMO.CONFIGURED 4101 "<2013;1;1;defined through the configuration agent;>"

step "ZGTGRCAC: read it back"
row ZGTGRCAC REQTYPE=1 LUWID=2 "MGSYS=$qm" 'ATTRBLOB=<80;0;3;DEMO.CONFIGURED;4101;1;>' >/dev/null
collect ZGTGRCAC attrblob 2 | grep -oE '<2016;1;1;[^;]*;>|<2013;1;1;[^;]*;>|<15;1;1;[^;]*;>' | paste -sd' '

step "ZGTURCAC: alter its description and maximum depth"
update 3 2 DEMO.CONFIGURED 4101 "<2013;1;1;altered through the configuration agent;><15;1;1;2500;>"
echo "DISPLAY QLOCAL(DEMO.CONFIGURED) DESCR MAXDEPTH" | "$vx/runvxsc" "$qm" | grep -E 'QUEUE\(|DESCR\(|MAXDEPTH\('

step "ZGTACT: start, inspect and stop a sender channel (no partner listens: it retries)"
echo "DEFINE QLOCAL(DEMO.XMIT) USAGE(XMITQ)
DEFINE CHANNEL(DEMO.SENDER) CHLTYPE(SDR) CONNAME('127.0.0.1(1)') XMITQ(DEMO.XMIT)" | "$vx/runvxsc" "$qm" >/dev/null
for action in 1 3 2; do
  row ZGTACT REQTYPE=1 "LUWID=1$action" "MGSYS=$qm" CORRID=1 "ACTTYPE=$action" RESNAME=DEMO.SENDER RESTYPE=4105 \
    >/dev/null
  result=$(collect ZGTACT outattr "1$action" | head -1 | cut -c1-120)
  printf 'action %s: %s\n' "$action" "${result:-done, no rows}"
  if [ "$action" = 1 ]; then
    echo "DISPLAY CHSTATUS(DEMO.SENDER)" | "$vx/runvxsc" "$qm" | grep -E 'CHANNEL\(|STATUS\(' || true
  fi
done

step "ZGTURCAC: delete the queue"
update 4 3 DEMO.CONFIGURED 4101
echo "DISPLAY QLOCAL(DEMO.CONFIGURED)" | "$vx/runvxsc" "$qm" | grep -E 'VXSM' || true

step "The audit file: one line per change"
cat "$ZGT_VX_LOG_NAME"

step "ZGTSRCA: stop and delete $qm, then shut the agent down"
echo "rc=0: done. Before it deletes, the agent makes sure the queue manager no longer answers: its"
echo "connection attempt fails with reason 2059 (VXRC_Q_MGR_NOT_AVAILABLE), which the delete's row keeps."
row ZGTSRCA "MGSYS=$qm" CMDTYPE=8
row ZGTSRCA "MGSYS=$qm" CMDTYPE=5
"$agfctl" shutdown
wait "$agent_pid" || true
agent_pid=
