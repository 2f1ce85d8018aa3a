#!/usr/bin/env bash
# Self-test of scripts/memory_gate.sh on a made-up /proc/meminfo: programs it let through count
# for what they have yet to take, so the third of three 1.5 GB starts on 4 GB waits, and runs
# once one of the first two has ended; with none of its own running it waits only for its own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
gate=$here/memory_gate.sh
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
export SKERROW_GATE_DIR=$work/gate SKERROW_GATE_MEMINFO=$work/meminfo SKERROW_GATE_GB=1.5 SKERROW_GATE_KEEP_GB=0.5
mkdir -p "$SKERROW_GATE_DIR"
avail() { echo "MemAvailable:   $(( $1 * 1048576 )) kB" >"$SKERROW_GATE_MEMINFO"; }
fails=0
expect() {  # 0|1 what
  local status=0
  "$gate" --check || status=$?
  if [ "$status" -ne "$1" ]; then echo "memory_gate_test: $2: --check said $status, expected $1" >&2; fails=1; fi
}
started() {  # pid: waits until the gate let it through (its entry is written before it runs)
  while [ ! -e "$SKERROW_GATE_DIR/$1.pid" ]; do sleep 0.1; done
}
avail 1
expect 1 "none running and 1 GB free"
avail 4
expect 0 "none running and 4 GB free"
"$gate" sleep 300 & pids+=($!); started "${pids[0]}"
expect 0 "one running: 4 - 1.5 GB left"
"$gate" sleep 300 & pids+=($!); started "${pids[1]}"
expect 1 "two running: 4 - 3 GB left"
kill "${pids[0]}"; wait "${pids[0]}" 2>/dev/null || true
expect 0 "one ended"
# An entry whose process has gone, or whose pid now names another process, counts for nothing.
echo "999999999 1" >"$SKERROW_GATE_DIR/999999999.pid"
echo "$$ 1" >"$SKERROW_GATE_DIR/$$.pid"
expect 0 "stale entries"
[ ! -e "$SKERROW_GATE_DIR/999999999.pid" ] && [ ! -e "$SKERROW_GATE_DIR/$$.pid" ] ||
  { echo "memory_gate_test: stale entries were kept" >&2; fails=1; }
# A start that cannot be let through runs once its wait is over, and its command's status is kept.
avail 0
status=0; SKERROW_GATE_TRIES=2 "$gate" sh -c 'exit 7' || status=$?
[ "$status" -eq 7 ] || { echo "memory_gate_test: a start after its wait ended $status, expected 7" >&2; fails=1; }
[ "$fails" -eq 0 ] && echo "memory_gate_test: ok"
exit "$fails"
