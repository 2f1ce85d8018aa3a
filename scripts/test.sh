#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test: the unit tests in a Release build and
# in a Debug build with AddressSanitizer and UndefinedBehaviorSanitizer, and the outside checks
# (the real program under Xvfb, driven by keyboard and read over AT-SPI) on the Release build.
# The unit tests run inside a private D-Bus session with an unlocked keyring daemon.
#
# The Release tests and the outside checks run side by side while the sanitizer build compiles
# beside them at the lowest priority (they take the processors they need, the build what is
# left); the sanitizer tests start as soon as that build is done.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
start=$(date +%s)
mem_free_gb() { awk '/^MemAvailable:/ { printf "%.1f", $2 / 1048576 }' /proc/meminfo; }
phases=()
phase() {
  local line="== $1 ($(($(date +%s) - start)) s, $(df -h --output=avail . | tail -n 1 | tr -d " ") free, $(mem_free_gb) GB memory free)"
  echo "$line"; phases+=("$line")
}
# The disk is shared with other work and its free space varies from run to run (once 1 GB was
# left when the outside checks began, and they failed writing their logs).
free_gb() { df -B1G --output=avail . | tail -n 1 | tr -d " "; }
# A built tree's precompiled headers serve only its compilation (1.5 GB in Release, more with
# debug information): where space is short they go once the tree is built.
drop_pch_if_short() {  # build-dir
  if [ "$(free_gb)" -lt 40 ]; then
    find "$1" -name 'cmake_pch*.gch' -delete
    echo "== $(free_gb) GB free: the precompiled headers of $1 were removed"
  fi
}

scripts/setup.sh
scripts/lint.sh
# A compile the kernel ends for want of memory is resumed with fewer jobs (scripts/build_retry.sh).
source scripts/build_retry.sh
scripts/build_retry_test.sh
# Compiles and sanitizer tests start through scripts/memory_gate.sh.
scripts/memory_gate_test.sh
retry_notes=()

JOBS=$(nproc)
WERROR=${SKERROW_WERROR:-ON}

# The builds list each test program's tests, so the environment the tests run in comes first.
export QT_QPA_PLATFORM=offscreen
# The tests run as root, where the web engine's sandbox refuses to start; the program itself
# never turns it off.
export QTWEBENGINE_DISABLE_SANDBOX=1
# The web engine's own library deletes some of its objects by a smaller type than it made them
# (seen when a page goes); that check is left to the compiler's warnings for our code.
# The sanitizer runtime of this compiler misreads the C library's table of a loaded library's
# thread-local blocks, and the leak checker's tracer then crashed scanning a made-up range as
# some programs ended ("Tracer caught signal 11", every time for one PDF test): those blocks are
# not tracked.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:new_delete_type_mismatch=0:intercept_tls_get_addr=0
export LSAN_OPTIONS=suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

phase "Release build"
ccache -z >/dev/null 2>&1 || true
cmake -S . -B build/test-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKERROW_WERROR="$WERROR"
build_with_retry build/test-release "$JOBS" -
[ -n "$BUILD_RETRY_NOTE" ] && retry_notes+=("$BUILD_RETRY_NOTE")
# Where the run is and how much the compiler cache served, to plan the build's time.
echo "== built in $ROOT; compiler cache: $(ccache -s 2>/dev/null | grep -m1 -E '^ *Hits' | tr -s ' ')"
drop_pch_if_short build/test-release

# Line tables are all a sanitizer report needs for its stacks; full debug information made this
# tree half as large again (15 GB against 10) and filled the disk the outside checks share.
# They are kept compressed (-gz), which the symbolizer reads as they are.
cmake -S . -B build/test-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSKERROW_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1 -gz" -DCMAKE_C_FLAGS_DEBUG="-g1 -gz" \
  -DCMAKE_EXE_LINKER_FLAGS=-gz -DCMAKE_SHARED_LINKER_FLAGS=-gz \
  -DSKERROW_WERROR="$WERROR" -DSKERROW_BUILD_BENCH=OFF \
  -DSKERROW_COMPILE_GATE="$ROOT/scripts/memory_gate.sh" -DSKERROW_TEST_GATE="$ROOT/scripts/memory_gate.sh"
asan_log=build/test-asan-build.log
asan_retry=build/test-asan-retry.txt
nopch_log=build/test-nopch-build.log
nopch_failed=build/test-nopch-failed
rm -f "$asan_log" "$asan_retry" "$nopch_log" "$nopch_failed"
# A sanitizer compile takes up to 1.3 GB, and the machine has no swap: sixteen at once beside the
# tests and twelve programs under the outside checks ran memory out, which slowed the checks
# (their programs' pages read back from disk) until some ran out of time. The build takes what
# memory leaves: 10 GB are kept for the tests and checks, 1.5 GB a compile. Should memory still
# run out, the kernel ends a compile rather than a program under check, and the build resumes
# with fewer jobs. Each compile also starts through scripts/memory_gate.sh, which lets it through
# only while free memory, less what the compiles and tests it let through have yet to take, holds
# 1.5 GB more, so the job count follows what the tests, checks and other work take as they run.
mem_total_gb=$(awk '/^MemTotal:/ { print int($2 / 1048576) }' /proc/meminfo)
# How many sanitizer jobs fit at 1.5 GB each once `keep` GB are set aside: 2 to $JOBS.
jobs_within_memory() {  # keep-gb
  local n=$(( (mem_total_gb - $1) * 2 / 3 ))
  [ "$n" -gt "$JOBS" ] && n=$JOBS
  [ "$n" -lt 2 ] && n=2
  echo "$n"
}
ASAN_JOBS=$(jobs_within_memory 10)
echo "== the sanitizer build runs $ASAN_JOBS compiles at once (${mem_total_gb} GB of memory)"
( echo 1000 >/proc/self/oom_score_adj 2>/dev/null || true
  status=0
  nice -n 19 bash -c 'source scripts/build_retry.sh; build_with_retry build/test-asan "$1" "$2"; s=$?
    [ -n "$BUILD_RETRY_NOTE" ] && echo "$BUILD_RETRY_NOTE" >"$3"; exit $s' _ "$ASAN_JOBS" "$asan_log" "$asan_retry" || status=$?
  [ "$status" -eq 0 ] && drop_pch_if_short build/test-asan >>"$asan_log"
  exit "$status" ) &
asan_build=$!

# A private session bus and keyring, so that the credential store is real and
# nothing touches the user's own.
XDG_DATA_HOME=$(mktemp -d)
XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_DATA_HOME XDG_RUNTIME_DIR
trap 'kill "$asan_build" 2>/dev/null || true; rm -rf "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"' EXIT

unit_tests() {  # build-dir [ctest options]
  # Backups a test makes in the default folder go to a folder of the run, not the real
  # Documents (that folder is the profile named by USERPROFILE when it is set). A whole home of
  # their own made the leak checker crash as some test programs ended. A test without a time
  # limit of its own gets 600 s: one that hangs must fail, not hold the run to its end.
  # The output is kept in the tree, so the run's end can name what failed even where a report
  # keeps only its tail.
  USERPROFILE=$(mktemp -d) dbus-run-session -- bash -c '
    set -euo pipefail
    printf pw | gnome-keyring-daemon --unlock --daemonize --components=secrets >/dev/null
    ctest --test-dir "$1" --output-on-failure --timeout 600 -j "$2" "${@:3}"
  ' _ "$1" "${UNIT_JOBS:-$JOBS}" "${@:2}" 2>&1 | tee "$1/unit-tests.log"
  return "${PIPESTATUS[0]}"
}
# The tests that failed a run, the first time included (a test passing only on its second run
# is named too, to be mended).
first_failures() {  # build-dir
  [ -f "$1/unit-tests.log" ] || return 0
  grep -aE 'Test +#[0-9]+: .*\*\*\*(Failed|Timeout|Exception)' "$1/unit-tests.log" |
    sed -E 's/^ *([0-9]+\/[0-9]+ )?//; s/ \.{3,}/ /; s/ +[0-9.]+ sec$//' | sort -u | sed "s|^|== $1: |" || true
}
# What a failed test printed of its failure, a few lines each (its assertions, a sanitizer's
# finding): the report of a run keeps only the tail of its output, where the names alone told
# nothing of why.
failure_digest() {  # build-dir
  [ -f "$1/unit-tests.log" ] || return 0
  awk -v max="${DIGEST_LINES:-6}" '
    /Test +#[0-9]+: .*\*\*\*(Failed|Timeout|Exception)/ { cur = $0; sub(/.*Test +#[0-9]+: /, "", cur); sub(/ .*/, "", cur); after = 0; next }
    /^ *Start +[0-9]+: |Test +#[0-9]+: / { cur = ""; next }
    cur == "" || shown[cur] >= max { next }
    / Failure$|runtime error|did not start/ { after = 3 }
    /ERROR: [A-Za-z]+Sanitizer/ { after = 4 }
    /^\[  FAILED  \] [A-Za-z]|^SUMMARY: / { after = 1 }
    after > 0 {
      after--
      line = substr($0, 1, 150)
      if (seen[cur, line]++) next
      if (!shown[cur]++) print "== " cur ":"
      print "   " line
    }
  ' "$1/unit-tests.log" || true
}

# The precompiled header hides a unit's missing include, and the fuzz build goes without one:
# the engine is built once without it, so such a unit fails here and not only in the fuzz build.
nopch_build() {
  { cmake -S . -B build/test-nopch -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKERROW_PCH=OFF -DSKERROW_WERROR="$WERROR" \
      -DSKERROW_BUILD_TESTS=OFF -DSKERROW_BUILD_BENCH=OFF -DSKERROW_COMPILE_GATE="$ROOT/scripts/memory_gate.sh" &&
    nice -n 19 cmake --build build/test-nopch -j "$ASAN_JOBS" --target app_engine; } >"$nopch_log" 2>&1 ||
    echo failed >"$nopch_failed"
  rm -rf build/test-nopch  # the compiler cache keeps what the next run needs
}

# A failed test runs once more: one test in six thousand that a busy machine upsets now and then
# held every run back; the run's end still names it. The Release tests share the processors with
# the outside checks, so they take half of them.
release_tests() {
  local status=0
  UNIT_JOBS=$(( JOBS / 2 > 2 ? JOBS / 2 : 2 )) unit_tests build/test-release --repeat until-pass:2 >/dev/null || status=$?
  # The test programs (3 GB) are done with once they ran; the checks use the program, the
  # benchmarks' tools and the children in tests/ that are not test programs.
  if [ "$(free_gb)" -lt 40 ]; then
    find build/test-release/tests -maxdepth 1 -type f -name '*_test' -delete
    echo "$(free_gb) GB free: the Release test programs were removed after their run" >>build/test-release/unit-tests.log
  fi
  return "$status"
}

# Each check in each language on a display and session of its own, twelve at once (on 16
# processors they kept steady beside a full processor load); the checks make their own sessions,
# outside the unit tests' private one.
outside_checks() {
  rm -rf build/outside-checks
  env -u QT_QPA_PLATFORM scripts/outside_check.sh --check all --lang both --jobs 12 \
    --build build/test-release --out build/outside-checks >build/outside-checks.log 2>&1
}

# A sanitizer test program takes up to 1.5 GB (more with a web page process of its own), and the
# longest ones start together: sixteen at once on 23 GB ran memory out and the kernel ended some
# of them. As many run at once as memory holds, 5 GB kept spare; each program also starts through
# the build's memory gate, which counts 1.5 GB for it and for each one it let through until
# those take it, keeping 1 GB spare, so they follow what the outside checks and any other load
# beside them take (with the free memory alone, twelve started in one second beside a load that
# held 8 GB and ran the machine out). A program waits 4 minutes at most. They yield the
# processors to the checks.
asan_tests() {  # jobs
  renice -n 5 -p "$BASHPID" >/dev/null 2>&1 || true
  SKERROW_GATE_GB=1.5 SKERROW_GATE_KEEP_GB=1 SKERROW_GATE_TRIES=480 UNIT_JOBS=$1 unit_tests build/test-asan --repeat until-pass:2 >/dev/null
}

# The phases run side by side, each into its own log, printed as it ends: the Release tests and
# the outside checks on the Release build while the sanitizer build compiles beside them at the
# lowest priority; the sanitizer tests and the engine built without its precompiled header as
# soon as that build is done, while the checks may still run.
renice_tree() {  # pid niceness
  local child
  for child in $(pgrep -P "$1" 2>/dev/null); do renice_tree "$child" "$2"; done
  renice -n "$2" -p "$1" >/dev/null 2>&1 || true
}
declare -A running=()
start_job() {  # name function [args]
  local name=$1; shift
  "$@" & running[$!]=$name
  phase "$name began"
}
failed=()
start_job "Release tests" release_tests
start_job "Outside checks" outside_checks
running[$asan_build]="AddressSanitizer/UndefinedBehaviorSanitizer build"
while ((${#running[@]})); do
  done_pid="" rc=0
  wait -n -p done_pid "${!running[@]}" || rc=$?
  [ -n "$done_pid" ] || break
  name=${running[$done_pid]}
  unset "running[$done_pid]"
  phase "$name ended, exit $rc"
  case $name in
    "Release tests")
      if [ "$rc" -eq 0 ]; then grep -aE "tests passed|Total Test time" build/test-release/unit-tests.log || true; else cat build/test-release/unit-tests.log; failed+=("Release tests"); fi
      # The checks go on alone: the sanitizer build takes the processors they leave.
      [ -n "${running[$asan_build]:-}" ] && renice_tree "$asan_build" 10 ;;
    "Outside checks")
      cat build/outside-checks.log
      [ "$rc" -eq 0 ] || failed+=("outside checks")
      [ -n "${running[$asan_build]:-}" ] && renice_tree "$asan_build" 0 ;;
    "AddressSanitizer/UndefinedBehaviorSanitizer build")
      if [ "$rc" -eq 0 ]; then
        echo "== the sanitizer tests run $(jobs_within_memory 5) at once"
        start_job "AddressSanitizer/UndefinedBehaviorSanitizer tests" asan_tests "$(jobs_within_memory 5)"
        start_job "Engine build without the precompiled header" nopch_build
        nopch_job=$!
      else
        tail -n 60 "$asan_log"
        failed+=("sanitizer build")
      fi ;;
    "AddressSanitizer/UndefinedBehaviorSanitizer tests")
      if [ "$rc" -eq 0 ]; then grep -aE "tests passed|Total Test time" build/test-asan/unit-tests.log || true; else cat build/test-asan/unit-tests.log; failed+=("sanitizer tests"); fi ;;
  esac
  # Left alone, the build without the precompiled header goes at the normal priority: at the
  # lowest beside a machine's own busy loops it made a few objects a minute (334 of some 660 in an
  # hour once the sanitizer tests were done), and the run waited for it.
  if [ -n "${nopch_job:-}" ] && [ -n "${running[$nopch_job]:-}" ] && [ "${#running[@]}" -eq 1 ]; then
    renice_tree "$nopch_job" 0
    nopch_job=""
  fi
done

[ -s "$asan_retry" ] && retry_notes+=("$(cat "$asan_retry")")
if [ -e "$nopch_failed" ]; then
  tail -n 40 "$nopch_log"
  failed+=("engine build without the precompiled header")
fi
phase "test run took $(($(date +%s) - start)) s"
for note in "${retry_notes[@]}"; do echo "== $note"; done
first_failures build/test-release
first_failures build/test-asan
if ((${#failed[@]})); then
  # The phases' times and free memory, and why the tests failed, where a report keeping only the
  # tail still shows them.
  printf '%s\n' "${phases[@]}"
  [ -s build/outside-checks/failed.txt ] && cat build/outside-checks/failed.txt
  failure_digest build/test-release
  failure_digest build/test-asan
  echo "== FAILED: ${failed[*]}"
  exit 1
fi
