#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test twice: in a Release
# build and in a Debug build with AddressSanitizer and UndefinedBehaviorSanitizer.
# The tests run inside a private D-Bus session with an unlocked keyring daemon.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
start=$(date +%s)

scripts/setup.sh
scripts/lint.sh

JOBS=$(nproc)
WERROR=${SKERROW_WERROR:-ON}

cmake -S . -B build/test-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKERROW_WERROR="$WERROR"
cmake --build build/test-release -j "$JOBS"

cmake -S . -B build/test-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSKERROW_SANITIZE=ON \
  -DSKERROW_WERROR="$WERROR" -DSKERROW_BUILD_BENCH=OFF
cmake --build build/test-asan -j "$JOBS"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# A private session bus and keyring, so that the credential store is real and
# nothing touches the user's own.
XDG_DATA_HOME=$(mktemp -d)
XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_DATA_HOME XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"' EXIT

dbus-run-session -- bash -c '
  set -euo pipefail
  printf pw | gnome-keyring-daemon --unlock --daemonize --components=secrets >/dev/null
  echo "== Release tests"
  ctest --test-dir build/test-release --output-on-failure -j "$1"
  echo "== AddressSanitizer/UndefinedBehaviorSanitizer tests"
  ctest --test-dir build/test-asan --output-on-failure -j "$1"
' _ "$JOBS"

echo "== test run took $(( $(date +%s) - start )) s"
