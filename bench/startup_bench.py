#!/usr/bin/env python3
"""Cold start of skerrownotes to its first painted main window, beside a bare Qt window.

Starts its own virtual X display (Xvfb) and, RUNS times in turn, three programs, each in fresh
data, runtime and home folders: the bare Qt window (bench/bare_window), skerrownotes with a fresh
profile (the vault gate), and skerrownotes with a last used vault (the unlock screen). Both
print "first paint <ms since process start>" and quit (skerrownotes with
SKERROW_STARTUP_PROBE=1). Prints the median, minimum and maximum of each, each median as a
multiple of the bare window's, and the wall time from launch to exit.

The last used vault is --vault DIR, or else a vault of 3 notes made with bench/vault_bench
beside the program's build.

usage: startup_bench.py [--runs N] [--bare PATH] [--vault DIR] PATH_TO_SKERROWNOTES
"""

import argparse
import json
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


def first_paint(cmd, env, name):
    t0 = time.monotonic()
    done = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=60)
    wall = (time.monotonic() - t0) * 1000
    m = re.search(r"first paint ([0-9.]+)", done.stderr)
    if done.returncode != 0 or not m:
        fail(f"{name} ended with {done.returncode} without a first paint: {done.stderr.strip()[:300]}", 1)
    return float(m.group(1)), wall


def make_vault(build_bench, folder):
    tool = os.path.join(build_bench, "vault_bench")
    if not os.access(tool, os.X_OK):
        fail(f"no --vault given and {tool} is missing (build the vault_bench target)")
    password = os.path.join(folder, "password")
    with open(password, "w") as f:
        f.write("startup bench\n")
    vault = os.path.join(folder, "vault")
    done = subprocess.run([tool, "--vault", vault, "--notes", "3", "--password-file", password],
                          capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        fail(f"vault_bench failed: {done.stderr.strip()[:300]}", 1)
    return vault


def main():
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument("--runs", type=int, default=15, help="starts of each program (at least 10 for a median)")
    parser.add_argument("--bare", help="the bare window program (default: bench/bare_window of the same build)")
    parser.add_argument("--vault", help="the last used vault of the second profile (default: a new 3-note vault)")
    parser.add_argument("program", help="path to the skerrownotes program")
    args = parser.parse_args()
    if args.runs < 1:
        fail("--runs must be at least 1")
    if not os.access(args.program, os.X_OK):
        fail(f"not an executable program: {args.program}")
    build_bench = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(args.program))), "bench")
    bare = args.bare or os.path.join(build_bench, "bare_window")
    if not os.access(bare, os.X_OK):
        fail(f"not an executable program: {bare} (build the bare_window target, or give --bare)")
    if args.vault and not os.path.isfile(os.path.join(args.vault, "mk.json")):
        fail(f"not a vault: {args.vault}")

    figures = {"bare window": [], "fresh profile (gate)": [], "last vault (unlock screen)": []}
    walls = {k: [] for k in figures}
    with tempfile.TemporaryDirectory() as made:
        vault = os.path.abspath(args.vault) if args.vault else make_vault(build_bench, made)
        xvfb, display = start_xvfb()
        try:
            for _ in range(args.runs):
                for name in figures:
                    with tempfile.TemporaryDirectory() as data, tempfile.TemporaryDirectory() as runtime:
                        os.chmod(runtime, 0o700)
                        # A home of the run's own: the vault gate makes its default vaults folder
                        # in the documents folder.
                        env = dict(os.environ, DISPLAY=display, SKERROW_STARTUP_PROBE="1", XDG_DATA_HOME=data,
                                   XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb", HOME=data)
                        env.pop("WAYLAND_DISPLAY", None)
                        if name.startswith("last vault"):
                            os.makedirs(os.path.join(data, "skerrow-notes"))
                            with open(os.path.join(data, "skerrow-notes", "app_settings.json"), "w") as f:
                                json.dump({"vault_registry": {"recents": [vault], "lastUsed": vault}}, f)
                        cmd = [bare] if name == "bare window" else [args.program]
                        paint, wall = first_paint(cmd, env, name)
                        figures[name].append(paint)
                        walls[name].append(wall)
        finally:
            xvfb.kill()
            xvfb.wait()

    base = statistics.median(figures["bare window"])
    for name, values in figures.items():
        median = statistics.median(values)
        print(f"first paint, {name}: median {median:.1f} ms ({median / base:.2f}x the bare window), "
              f"min {min(values):.1f} ms, max {max(values):.1f} ms over {len(values)} runs; "
              f"launch to exit median {statistics.median(walls[name]):.1f} ms")


if __name__ == "__main__":
    main()
