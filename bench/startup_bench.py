#!/usr/bin/env python3
"""Cold start of skerrownotes to its first painted main window, beside a bare Qt window.

Starts its own virtual X display (Xvfb) and its own session bus (dbus-daemon), and, RUNS times
in turn, three programs in each of two cases: the bare Qt window (bench/bare_window),
skerrownotes with a fresh profile (the vault gate), and skerrownotes with a last used vault (the
unlock screen); once without a session bus (no bus address, a runtime folder without one: the
bus library then asks dbus-launch, where it is installed, for the display's bus, and the first
start makes one that the later ones find) and once on the bench's session bus. The display is
not reset between starts, as a desktop's is not. Every start has fresh data, runtime and home
folders. Both programs print "first paint <ms since process start>" after their first paint and
quit (skerrownotes with SKERROW_STARTUP_PROBE=1).

The figure is the time from the launch to that line (the bench's own clock: the kernel's start
time of a process has 10 ms ticks). Prints, for each case, the median, minimum and maximum of
each program, each median as a multiple of the bare window's in the same case, and the
programs' own figure (since process start); one untimed round of each case goes first (disk
cache, the bus's own services). The machine's load average at the start and the end closes it.

The last used vault is --vault DIR, or else a vault of 3 notes made with bench/vault_bench
beside the program's build.

With --steps the programs also print their steps (SKERROW_STARTUP_TRACE: the launch's
CLOCK_MONOTONIC), and each step's median since the launch is printed under its program;
skerrownotes also tells its UI thread's processor time at each step ("cpu_<step>", ms), which
the machine's load sways far less than the clock.

usage: startup_bench.py [--runs N] [--case both|bus|no-bus] [--bare PATH] [--vault DIR] [--steps] PATH_TO_SKERROWNOTES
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

PROGRAMS = ("bare window", "fresh profile (gate)", "last vault (unlock screen)")
NO_BUS, BUS = "no session bus", "session bus"


def fail(message, code=2):
    print(f"startup_bench: {message}", file=sys.stderr)
    sys.exit(code)


def start_xvfb():
    if not shutil.which("Xvfb"):
        fail("Xvfb is not installed (scripts/setup.sh installs it)", 1)
    read_fd, write_fd = os.pipe()
    # -noreset: a desktop's server does not reset between programs (its window manager stays
    # connected); without it every start here would also wait for the server's reset after the
    # one before, or not, as a client that stayed connected (the bus dbus-launch starts for a
    # program without a bus) decides.
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                             "-noreset"],
                            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as r:
        number = r.readline().strip()
    if not number:
        proc.kill()
        fail("Xvfb did not start", 1)
    return proc, ":" + number


def start_session_bus():
    if not shutil.which("dbus-daemon"):
        fail("dbus-daemon is not installed (scripts/setup.sh installs it)", 1)
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(["dbus-daemon", "--session", "--nofork", f"--print-address={write_fd}"],
                            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as r:
        address = r.readline().strip()
    if not address:
        proc.kill()
        fail("dbus-daemon did not start", 1)
    return proc, address


def first_paint(cmd, env, name, steps=None):
    """(ms from the launch to the program's first-paint line, the program's own figure, ms to its exit).

    With a dict for steps, the program is asked for its steps (SKERROW_STARTUP_TRACE) and each
    one's ms since the launch is appended to steps[step]."""
    t0 = time.monotonic()
    if steps is not None:
        env = dict(env, SKERROW_STARTUP_TRACE=f"{t0:.6f}")
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    painted = own = None
    lines = []
    for line in proc.stderr:
        m = re.match(r"first paint ([0-9.]+)", line)
        step = re.match(r"trace (\S+) (-?[0-9.]+)$", line.strip())
        if m and painted is None:
            painted = (time.monotonic() - t0) * 1000
            own = float(m.group(1))
        elif step and steps is not None:
            steps.setdefault(step.group(1), []).append(float(step.group(2)))
        elif len(lines) < 20:
            lines.append(line.strip())
    try:
        rc = proc.wait(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        fail(f"{name} did not end within 60 s of its start", 1)
    wall = (time.monotonic() - t0) * 1000
    if rc != 0 or painted is None:
        fail(f"{name} ended with {rc} without a first paint: {' | '.join(lines)[:300]}", 1)
    return painted, own, wall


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


def one_start(name, case, bare, program, vault, display, bus_address, steps=None):
    with tempfile.TemporaryDirectory() as data, tempfile.TemporaryDirectory() as runtime:
        os.chmod(runtime, 0o700)
        # A home of the run's own: the vault gate makes its default vaults folder in the
        # documents folder.
        env = dict(os.environ, DISPLAY=display, SKERROW_STARTUP_PROBE="1", XDG_DATA_HOME=data,
                   XDG_CONFIG_HOME=os.path.join(data, "config"), XDG_RUNTIME_DIR=runtime,
                   QT_QPA_PLATFORM="xcb", HOME=data)
        for key in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"):
            env.pop(key, None)
        if case == BUS:
            env["DBUS_SESSION_BUS_ADDRESS"] = bus_address
        if name == PROGRAMS[2]:
            os.makedirs(os.path.join(data, "skerrow-notes"))
            with open(os.path.join(data, "skerrow-notes", "app_settings.json"), "w") as f:
                json.dump({"vault_registry": {"recents": [vault], "lastUsed": vault}}, f)
        return first_paint([bare] if name == PROGRAMS[0] else [program], env, f"{name} ({case})", steps)


def main():
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument("--runs", type=int, default=15, help="starts of each program in each case (at least 10 for a median)")
    parser.add_argument("--case", choices=("both", "bus", "no-bus"), default="both",
                        help="with the bench's session bus, without one, or both (default)")
    parser.add_argument("--bare", help="the bare window program (default: bench/bare_window of the same build)")
    parser.add_argument("--vault", help="the last used vault of the third program (default: a new 3-note vault)")
    parser.add_argument("--steps", action="store_true",
                        help="also print each program's steps (median ms since the launch), as the programs trace them")
    parser.add_argument("program", help="path to the skerrownotes program")
    parser.error = fail  # one line, as the bench's other bad input gives
    args = parser.parse_args()
    if args.runs < 1:
        fail("--runs must be at least 1")
    if not os.access(args.program, os.X_OK):
        fail(f"not an executable program: {args.program}")
    program = os.path.abspath(args.program)
    build_bench = os.path.join(os.path.dirname(os.path.dirname(program)), "bench")
    bare = os.path.abspath(args.bare or os.path.join(build_bench, "bare_window"))
    if not os.access(bare, os.X_OK):
        fail(f"not an executable program: {bare} (build the bare_window target, or give --bare)")
    if args.vault and not os.path.isfile(os.path.join(args.vault, "mk.json")):
        fail(f"not a vault: {args.vault}")
    cases = {"both": (NO_BUS, BUS), "bus": (BUS,), "no-bus": (NO_BUS,)}[args.case]

    load_before = os.getloadavg()[0]
    figures = {(c, p): [] for c in cases for p in PROGRAMS}
    own = {k: [] for k in figures}
    walls = {k: [] for k in figures}
    steps = {k: {} for k in figures} if args.steps else None
    with tempfile.TemporaryDirectory() as made:
        vault = os.path.abspath(args.vault) if args.vault else make_vault(build_bench, made)
        xvfb, display = start_xvfb()
        bus, address = start_session_bus() if BUS in cases else (None, None)
        try:
            for case in cases:
                for name in PROGRAMS:
                    one_start(name, case, bare, program, vault, display, address)
            # Interleaved, so that a change of the machine's load falls on every program alike.
            for _ in range(args.runs):
                for case in cases:
                    for name in PROGRAMS:
                        painted, mine, wall = one_start(name, case, bare, program, vault, display, address,
                                                        steps[(case, name)] if steps is not None else None)
                        figures[(case, name)].append(painted)
                        own[(case, name)].append(mine)
                        walls[(case, name)].append(wall)
        finally:
            for proc in (bus, xvfb):
                if proc:
                    proc.kill()
                    proc.wait()

    for case in cases:
        base = statistics.median(figures[(case, PROGRAMS[0])])
        print(f"{case}:")
        for name in PROGRAMS:
            values = figures[(case, name)]
            median = statistics.median(values)
            print(f"  first paint, {name}: median {median:.1f} ms from the launch ({median / base:.2f}x the bare "
                  f"window), min {min(values):.1f} ms, max {max(values):.1f} ms over {len(values)} runs; "
                  f"since process start median {statistics.median(own[(case, name)]):.1f} ms; "
                  f"launch to exit median {statistics.median(walls[(case, name)]):.1f} ms")
            if steps is not None:
                told = sorted(steps[(case, name)].items(), key=lambda kv: statistics.median(kv[1]))
                print("    steps (median ms since the launch): " +
                      ", ".join(f"{step} {statistics.median(v):.1f}" for step, v in told))
    ratios = ", ".join(
        f"{case} {statistics.median(figures[(case, PROGRAMS[1])]) / statistics.median(figures[(case, PROGRAMS[0])]):.2f}x"
        for case in cases)
    print(f"fresh profile against the bare window: {ratios}")
    # The rounds swing with the machine's load more than most changes move them.
    print(f"load average (1 min): {load_before:.1f} at the start, {os.getloadavg()[0]:.1f} at the end")


if __name__ == "__main__":
    main()
