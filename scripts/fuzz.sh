#!/usr/bin/env bash
# Builds the libFuzzer targets under fuzz/ with clang (AddressSanitizer,
# UndefinedBehaviorSanitizer, LeakSanitizer) and runs them.
#
#   scripts/fuzz.sh [TARGET[,TARGET...]|all] [SECONDS]   default: all targets, 600 s each
#   scripts/fuzz.sh --list                               the target names
#
# A target with a list beside it (fuzz/NAME.list, one word a line) runs once a word, the
# word in SKERROW_FUZZ_KIND: block_kinds:table is the table kind's reader, block_kinds all
# of them.
#
# Up to FUZZ_PARALLEL targets (default 4, at most the number of processors) run at once,
# one process each; the build uses as many jobs. The harness's own check runs first. Each
# target writes fresh seeds into build/fuzz/seeds/TARGET, keeps what it finds in
# build/fuzz/corpus/TARGET (kept between runs), and leaves crashes, leaks and
# timeouts in build/fuzz/artifacts/TARGET. Logs: build/fuzz/logs/TARGET.log.
# Exit code 1 when any target left an artifact, 2 for bad arguments.
# Not part of CI: the normal build and scripts/test.sh do not use clang.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=$ROOT/build/fuzz

usage() { sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; }

# One line a run: NAME_fuzz, or NAME_fuzz:WORD for each word of fuzz/NAME.list.
targets_in_tree() {
  local f name
  for f in fuzz/*_fuzz.cpp; do
    name=$(basename "$f" .cpp)
    if [[ -f fuzz/${name%_fuzz}.list ]]; then
      grep -v -e '^#' -e '^[[:space:]]*$' "fuzz/${name%_fuzz}.list" | sed "s/^/$name:/"
    else
      echo "$name"
    fi
  done
}

case "${1:-all}" in
  -h|--help) usage; exit 0 ;;
  --list) targets_in_tree | sed 's/_fuzz\(:\|$\)/\1/'; exit 0 ;;
esac
WHICH=${1:-all}
SECONDS_EACH=${2:-600}
PARALLEL=${FUZZ_PARALLEL:-4}
if ! [[ $SECONDS_EACH =~ ^[0-9]+$ ]] || ((SECONDS_EACH < 1)); then
  echo "fuzz.sh: SECONDS must be a positive whole number, got '$SECONDS_EACH'" >&2; exit 2
fi
PROCESSORS=$(nproc 2>/dev/null || echo 1)
if ! [[ $PARALLEL =~ ^[0-9]+$ ]] || ((10#$PARALLEL < 1 || 10#$PARALLEL > PROCESSORS)); then
  echo "fuzz.sh: FUZZ_PARALLEL must be 1 to $PROCESSORS (the processors here), got '$PARALLEL'" >&2; exit 2
fi
PARALLEL=$((10#$PARALLEL))
if [[ $WHICH == all ]]; then
  mapfile -t TARGETS < <(targets_in_tree)
else
  TARGETS=()
  IFS=, read -r -a asked <<<"$WHICH"
  ((${#asked[@]})) || { echo "fuzz.sh: no target named in '$WHICH'" >&2; exit 2; }
  for one in "${asked[@]}"; do
    base=${one%%:*}
    base=${base%_fuzz}_fuzz
    word=""
    [[ $one == *:* ]] && word=${one#*:}
    if [[ -z ${one%%:*} || ! -f fuzz/$base.cpp ]]; then
      echo "fuzz.sh: no target '$one' (scripts/fuzz.sh --list)" >&2; exit 2
    fi
    mapfile -t found < <(targets_in_tree | grep -x -F -e "$base" -e "$base:$word" || true)
    [[ -z $word ]] && mapfile -t found < <(targets_in_tree | grep -x -e "$base" -e "$base:.*" || true)
    if ((${#found[@]} == 0)); then
      echo "fuzz.sh: no target '$one' (scripts/fuzz.sh --list)" >&2; exit 2
    fi
    TARGETS+=("${found[@]}")
  done
  # A target named twice runs once.
  mapfile -t TARGETS < <(printf '%s\n' "${TARGETS[@]}" | awk '!seen[$0]++')
fi

# clang and its sanitizer and libFuzzer runtimes; the normal build does not need them.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
missing=()
for p in "${FUZZ_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Vault copies live in memory when it can, and go away with this run.
WORK=$(mktemp -d "$( [[ -d /dev/shm && -w /dev/shm ]] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/skerrow-fuzz.XXXXXX")
mkdir "$WORK/pids"
# Stopped early, the running fuzzers end before their vault copies go.
cleanup() {
  local f
  for f in "$WORK"/pids/*; do [[ -f $f ]] && kill "$(cat "$f")" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK" "${BIN:-}"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mapfile -t PROGRAMS < <(printf '%s\n' "${TARGETS[@]}" | sed 's/:.*//' | sort -u)
# One build at a time in the shared folder (two ninjas there spoil each other's state), and
# this run's programs linked aside under the lock: a later build replaces them while they run.
mkdir -p "$BUILD"
BIN=$(mktemp -d "$BUILD/run-bin.XXXXXX")
(
  flock 9
  CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKERROW_FUZZ=ON >/dev/null
  ninja -C "$BUILD" -j "$PARALLEL" "${PROGRAMS[@]}" fuzz_support_check
  for p in "${PROGRAMS[@]}" fuzz_support_check; do ln -f "$BUILD/fuzz/$p" "$BIN/$p" 2>/dev/null || cp "$BUILD/fuzz/$p" "$BIN/$p"; done
) 9>"$BUILD/.build.lock"
export TMPDIR=$WORK
export QT_QPA_PLATFORM=offscreen
# No credential store is reached: the keyguard runs as it does without a keyring.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$WORK/no-bus
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$ROOT/fuzz/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The harness first: a vault copy that a signal can spoil fails every target that copies one.
if ! "$BIN/fuzz_support_check" >"$WORK/support-check.log" 2>&1; then
  cat "$WORK/support-check.log" >&2
  echo "fuzz.sh: the harness's own check failed" >&2; exit 1
fi
tail -1 "$WORK/support-check.log"

run_target() {
  local t=$1 program=${1%%:*} word="" name=${1/:/-}
  [[ $t == *:* ]] && word=${t#*:}
  local seeds=$BUILD/seeds/$name corpus=$BUILD/corpus/$name artifacts=$BUILD/artifacts/$name
  rm -rf "$seeds"
  mkdir -p "$corpus" "$artifacts" "$BUILD/logs"
  SKERROW_FUZZ_KIND=$word SKERROW_FUZZ_SEEDS=$seeds "$BIN/$program"
  SKERROW_FUZZ_KIND=$word "$BIN/$program" -max_total_time="$SECONDS_EACH" -timeout=25 -rss_limit_mb=2048 -max_len=16384 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "$seeds" >"$BUILD/logs/$name.log" 2>&1 &
  echo $! >"$WORK/pids/$name"
  wait $! || true
  rm -f "$WORK/pids/$name"
}

echo "== fuzzing ${TARGETS[*]} for $SECONDS_EACH s each, $PARALLEL at a time"
running=0
for t in "${TARGETS[@]}"; do
  if ((running >= PARALLEL)); then wait -n || true; running=$((running - 1)); fi
  run_target "$t" &
  running=$((running + 1))
done
wait

status=0
printf '%-30s %12s %9s %7s %7s %7s  %s\n' target execs exec/s cov ft corpus artifacts
for t in "${TARGETS[@]}"; do
  name=${t/:/-}
  log=$BUILD/logs/$name.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  found=$(find "$BUILD/artifacts/$name" -type f | wc -l)
  ((found == 0)) || status=1
  printf '%-30s %12s %9s %7s %7s %7s  %s\n' "$t" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$found"
done
((status == 0)) || echo "== artifacts left in $BUILD/artifacts (see the logs in $BUILD/logs)"
exit $status
