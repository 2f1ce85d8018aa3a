#!/usr/bin/env bash
# A launcher for compiles and, in the sanitizer build, test programs: holds a start back while
# less than SKERROW_GATE_GB (1.5) of memory is free, so that a build's or a test run's job count
# follows what other work takes as it runs, then runs it. The wait is bounded (SKERROW_GATE_TRIES
# half-seconds, 10 minutes by default); after it the command runs anyway (a killed compile is
# retried; a test has its own time limit, which the wait counts against).
need_kb=$(awk -v g="${SKERROW_GATE_GB:-1.5}" 'BEGIN { printf "%d", g * 1048576 }')
for _ in $(seq "${SKERROW_GATE_TRIES:-1200}"); do
  avail=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
  [ "${avail:-0}" -ge "$need_kb" ] && break
  sleep 0.5
done
exec "$@"
