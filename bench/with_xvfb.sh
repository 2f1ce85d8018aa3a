#!/usr/bin/env bash
# Runs a command on an X display of its own: Xvfb picks a free display and writes its number,
# so runs side by side never take each other's display (as a guessed display number can).
# usage: with_xvfb.sh COMMAND [ARGS...]
set -uo pipefail
if (($# == 0)); then echo "with_xvfb.sh: no command given" >&2; exit 2; fi
numfile=$(mktemp)
trap 'rm -f "$numfile"; [[ -n ${xpid:-} ]] && kill "$xpid" 2>/dev/null' EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
xpid=$!
# Waits on Xvfb itself: the number is written once the display is ready, or Xvfb ends.
while [[ ! -s $numfile ]] && kill -0 "$xpid" 2>/dev/null; do sleep 0.05; done
[[ -s $numfile ]] || { echo "with_xvfb.sh: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(tr -d '[:space:]' <"$numfile")" "$@"
