#!/usr/bin/env python3
"""Cold start of skerrownotes to its first painted main window.

Starts its own virtual X display (Xvfb), runs the program RUNS times with
SKERROW_STARTUP_PROBE=1 (the program prints "first paint <ms since process
start>" and quits) in fresh data and runtime folders, and prints the median,
minimum and maximum of the program's figure and of the wall time from launch
to exit.

usage: startup_bench.py [--runs N] PATH_TO_SKERROWNOTES
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def fail(message, code=2):
    print(f"startup_bench: {message}", file=sys.stderr)
    sys.exit(code)


def start_xvfb():
    if not shutil.which("Xvfb"):
        fail("Xvfb is not installed (scripts/setup.sh installs it)", 1)
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as r:
        number = r.readline().strip()
    if not number:
        proc.kill()
        fail("Xvfb did not start", 1)
    return proc, ":" + number


def main():
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument("--runs", type=int, default=15, help="number of starts (at least 10 for a median)")
    parser.add_argument("program", help="path to the skerrownotes program")
    args = parser.parse_args()
    if args.runs < 1:
        fail("--runs must be at least 1")
    if not os.access(args.program, os.X_OK):
        fail(f"not an executable program: {args.program}")

    xvfb, display = start_xvfb()
    painted, walls = [], []
    try:
        for _ in range(args.runs):
            with tempfile.TemporaryDirectory() as data, tempfile.TemporaryDirectory() as runtime:
                os.chmod(runtime, 0o700)
                env = dict(os.environ, DISPLAY=display, SKERROW_STARTUP_PROBE="1", XDG_DATA_HOME=data,
                           XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb")
                env.pop("WAYLAND_DISPLAY", None)
                t0 = time.monotonic()
                done = subprocess.run([args.program], env=env, capture_output=True, text=True, timeout=60)
                walls.append((time.monotonic() - t0) * 1000)
                m = re.search(r"first paint ([0-9.]+)", done.stderr)
                if done.returncode != 0 or not m:
                    fail(f"the program ended with {done.returncode} without a first paint: {done.stderr.strip()[:300]}", 1)
                painted.append(float(m.group(1)))
    finally:
        xvfb.kill()
        xvfb.wait()

    def line(name, values):
        return (f"{name}: median {statistics.median(values):.1f} ms, min {min(values):.1f} ms, "
                f"max {max(values):.1f} ms over {len(values)} runs")

    print(line("first paint since process start", painted))
    print(line("launch to exit (wall)", walls))


if __name__ == "__main__":
    main()
