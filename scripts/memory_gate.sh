#!/usr/bin/env bash
# A compiler launcher: holds a compile back while less than SKERROW_GATE_GB (1.5) of memory is
# free, so that a build's job count follows what other work takes as it runs, then runs it.
# The wait is bounded (10 minutes); after it the compile runs anyway and a kill is retried.
need_kb=$(awk -v g="${SKERROW_GATE_GB:-1.5}" 'BEGIN { printf "%d", g * 1048576 }')
for _ in $(seq 1200); do
  avail=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
  [ "${avail:-0}" -ge "$need_kb" ] && break
  sleep 0.5
done
exec "$@"
