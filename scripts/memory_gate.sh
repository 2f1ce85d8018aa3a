#!/usr/bin/env bash
# A launcher for compiles and, in the sanitizer build, test programs: a start waits until memory
# holds what it is expected to take, then runs. Each start counts on SKERROW_GATE_GB (1.5) for
# itself; the programs it let through earlier and that still run count for what they have yet to
# take (that figure less what they and their children hold now), and SKERROW_GATE_KEEP_GB (0.5)
# stays spare. Twelve sanitizer tests started in one second all saw the same free memory when the
# gate read only that, took 1.4 GB each a minute later, and the machine ran out beside a load.
# With none of its programs running the gate waits only for SKERROW_GATE_GB free, since waiting
# for more would free nothing of its own. The wait is bounded (SKERROW_GATE_TRIES half-seconds,
# 10 minutes by default); after it the command runs anyway (a killed compile is resumed; a test
# has its own time limit, which the wait counts against). The programs let through are listed in
# SKERROW_GATE_DIR, one file each, read and written under a lock. `memory_gate.sh --check` only
# answers whether a start would run now (exit 0) or wait (exit 1).
kb() { awk -v g="$1" 'BEGIN { printf "%d", g * 1048576 }'; }
expect_kb=$(kb "${SKERROW_GATE_GB:-1.5}")
keep_kb=$(kb "${SKERROW_GATE_KEEP_GB:-0.5}")
dir=${SKERROW_GATE_DIR:-${TMPDIR:-/tmp}/skerrow-memory-gate-$(id -u)}
mkdir -p "$dir" 2>/dev/null || true

meminfo=${SKERROW_GATE_MEMINFO:-/proc/meminfo}
mem_available_kb() { awk '/^MemAvailable:/ { v = $2 } END { print v + 0 }' "$meminfo" 2>/dev/null || echo 0; }
started() { awk '{ sub(/^.*\) /, ""); print $20 }' "/proc/$1/stat" 2>/dev/null; }
tree_rss_kb() {  # pid: resident memory of it and its descendants
  local pid=$1 total child
  total=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
  total=${total:-0}
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do
    total=$((total + $(tree_rss_kb "$child")))
  done
  echo "$total"
}

admit() {  # try-is-last: 0 when this start may run now
  local reserved=0 live=0 file pid start rss avail
  for file in "$dir"/*.pid; do
    [ -e "$file" ] || continue
    read -r pid start <"$file" || { rm -f "$file"; continue; }
    if [ "$(started "$pid")" != "$start" ]; then rm -f "$file"; continue; fi
    live=$((live + 1))
    rss=$(tree_rss_kb "$pid")
    [ "$rss" -lt "$expect_kb" ] && reserved=$((reserved + expect_kb - rss))
  done
  avail=$(mem_available_kb)
  [ "$1" = 1 ] && return 0
  if [ "$live" -eq 0 ]; then
    [ "$avail" -ge "$expect_kb" ]
  else
    [ $((avail - reserved)) -ge $((expect_kb + keep_kb)) ]
  fi
}

if [ "${1:-}" = --check ]; then
  exec 9>>"$dir/lock" && flock 9 && admit 0
  exit
fi

tries=${SKERROW_GATE_TRIES:-1200}
for ((try = 1; try <= tries; try++)); do
  last=0; [ "$try" -eq "$tries" ] && last=1
  if [ -d "$dir" ] && exec 9>>"$dir/lock" && flock 9; then
    if admit "$last"; then
      # The command takes this process's place, so its entry is this pid and start time.
      echo "$$ $(started $$)" >"$dir/$$.pid"
      exec 9>&-
      exec "$@"
    fi
    exec 9>&-
  else
    # No shared list (a read-only or missing folder): the free memory alone decides.
    [ "$(mem_available_kb)" -ge "$expect_kb" ] || [ "$last" = 1 ] && exec "$@"
  fi
  sleep 0.5
done
exec "$@"
