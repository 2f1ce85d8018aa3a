# Sourced by scripts/test.sh: a build that the kernel cut for want of memory is resumed.
# build_with_retry DIR JOBS LOG: builds DIR with JOBS compiles at once, its output in LOG (and on
# stdout when LOG is "-"). A compile or link ended by SIGKILL ("Killed signal terminated
# program", "terminated with signal 9") is resumed with half the jobs (two at least), up to
# twice; any other failure ends it at once. BUILD_RETRY_NOTE is left holding what happened.
BUILD_RETRY_NOTE=""
build_killed() {  # log
  grep -qE 'Killed signal terminated program|terminated with signal 9|signal 9 \[Killed\]' "$1"
}
build_with_retry() {  # dir jobs log
  local dir=$1 jobs=$2 log=$3 tmp attempt status errexit=0
  [[ $- == *e* ]] && errexit=1
  tmp=$(mktemp)
  BUILD_RETRY_NOTE=""
  for attempt in 0 1 2; do
    set +e
    if [ "$log" = - ]; then
      cmake --build "$dir" -j "$jobs" 2>&1 | tee "$tmp"; status=${PIPESTATUS[0]}
    else
      cmake --build "$dir" -j "$jobs" >"$tmp" 2>&1; status=$?
      cat "$tmp" >>"$log"
    fi
    [ "$errexit" -eq 1 ] && set -e
    if [ "$status" -eq 0 ]; then
      [ "$attempt" -gt 0 ] && BUILD_RETRY_NOTE="$dir: the kernel ended compiles $attempt time(s) for want of memory; $jobs jobs at once finished the build"
      rm -f "$tmp"; return 0
    fi
    if [ "$attempt" -eq 2 ] || ! build_killed "$tmp"; then
      [ "$attempt" -gt 0 ] && BUILD_RETRY_NOTE="$dir: the build failed after $attempt resumption(s) with fewer jobs ($jobs at the end)"
      rm -f "$tmp"; return "$status"
    fi
    jobs=$(( jobs / 2 )); [ "$jobs" -lt 2 ] && jobs=2
    echo "== $dir: a compile was ended by the kernel (memory); the build resumes with $jobs jobs" | tee -a "$([ "$log" = - ] && echo /dev/null || echo "$log")"
  done
}
