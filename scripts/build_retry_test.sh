#!/usr/bin/env bash
# Self-test of build_with_retry (scripts/build_retry.sh) on a two-file project whose compiler
# launcher is ended by SIGKILL the first KILLS times it runs, as the kernel ends a compile.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=build_retry.sh
source "$here/build_retry.sh"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cat >"$work/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.16)
project(retry CXX)
add_executable(retry a.cpp b.cpp)
CM
echo 'int b(); int main() { return b(); }' >"$work/a.cpp"
echo 'int b() { return 0; }' >"$work/b.cpp"
cat >"$work/launcher" <<'SH'
#!/usr/bin/env bash
# Only b.cpp's compile is counted and ended, so each attempt meets one kill.
case "$*" in *b.cpp*) ;; *) exec "$@" ;; esac
n=$(cat "$COUNT_FILE" 2>/dev/null || echo 0); echo $((n + 1)) >"$COUNT_FILE"
if [ "$n" -lt "$KILLS" ]; then
  echo "c++: fatal error: Killed signal terminated program cc1plus" >&2
  kill -9 $$
fi
exec "$@"
SH
chmod +x "$work/launcher"
fails=0
check() {  # kills source-text expect-status expect-note-part
  rm -rf "$work/build"; export KILLS=$1 COUNT_FILE=$work/count; rm -f "$COUNT_FILE"
  echo "$2" >"$work/b.cpp"
  cmake -S "$work" -B "$work/build" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER="$work/launcher" >/dev/null
  local status=0
  build_with_retry "$work/build" 8 "$work/log" >/dev/null || status=$?
  if { [ "$3" = 0 ] && [ "$status" -ne 0 ]; } || { [ "$3" != 0 ] && [ "$status" -eq 0 ]; }; then
    echo "build_retry_test: kills=$1: status $status, expected $3" >&2; fails=1
  fi
  if [[ "$BUILD_RETRY_NOTE" != *"$4"* ]]; then
    echo "build_retry_test: kills=$1: note \"$BUILD_RETRY_NOTE\" lacks \"$4\"" >&2; fails=1
  fi
}
good='int b() { return 0; }'
check 0 "$good" 0 ""
check 1 "$good" 0 "1 time(s) for want of memory; 4 jobs"
check 2 "$good" 0 "2 time(s) for want of memory; 2 jobs"
check 3 "$good" 1 "failed after 2 resumption(s)"
# A real compile error is not resumed: b.cpp's compile ran once.
check 0 'int b() { return undeclared; }' 1 ""
[ "$(cat "$work/count")" -eq 1 ] || { echo "build_retry_test: a compile error was resumed" >&2; fails=1; }
[ "$fails" -eq 0 ] && echo "build_retry_test: ok"
exit "$fails"
