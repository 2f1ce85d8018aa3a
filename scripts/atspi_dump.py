#!/usr/bin/python3
"""Dumps a running application's accessible tree over AT-SPI as JSON lines.

Each line is one accessible object: "path" (child indices from the application, dot
separated), "role", "name", "description", "states", "children" (its child count), for
editable text fields (not password fields) their "text", and, for objects on screen, "x", "y",
"w", "h" in screen pixels. Run it inside the program's session
bus with the AT-SPI bus up (see scripts/outside_check.sh); it needs the system python, which
has gi with Atspi.

With --focus-events S it instead listens for S seconds and prints each object that takes the
focus, with "event": "focus", followed by the other children of its parent when that is a
menu: Qt keeps its popup menus out of the application's tree, so they are read this way.

Exit codes: 0 done, 1 the application did not appear in time, 2 bad input.
"""

import argparse
import json
import signal
import sys
import time


def parse_args(argv):
    p = argparse.ArgumentParser(
        prog="atspi_dump.py",
        description="Dump an application's accessible tree over AT-SPI as JSON lines "
        "(role, name, states, path).")
    p.add_argument("--app", help="part of the application's accessible name (case ignored)")
    p.add_argument("--list", action="store_true", help="list the applications on the bus and exit")
    p.add_argument("--wait", type=float, default=10.0,
                   help="seconds to wait for the application to appear (default 10)")
    p.add_argument("--showing", action="store_true",
                   help="leave out objects (and what is under them) that are not showing")
    p.add_argument("--max-depth", type=int, default=60, help="deepest level walked (default 60)")
    p.add_argument("--max-children", type=int, default=400,
                   help="children read per object at most (default 400), so long lists end")
    p.add_argument("--under", default="",
                   help="walk only below this path (as printed in \"path\")")
    p.add_argument("--focus-events", type=float, default=None, metavar="S",
                   help="print what takes the focus during S seconds (menus with their items)")
    p.add_argument("--role", action="append", default=[],
                   help="print only objects with this role (repeatable), e.g. 'tree item'")
    p.add_argument("--name-contains", default=None, help="print only objects whose name has this text")
    p.add_argument("--focused", action="store_true",
                   help="print only objects in the focused state (reads little of the others: fast)")
    try:
        args = p.parse_args(argv)
    except SystemExit as e:
        sys.exit(0 if e.code == 0 else 2)
    if not args.list and not args.app:
        print("atspi_dump.py: --app NAME or --list is needed", file=sys.stderr)
        sys.exit(2)
    if args.focus_events is not None and not 0 < args.focus_events <= 600:
        print("atspi_dump.py: --focus-events takes 0 < S <= 600", file=sys.stderr)
        sys.exit(2)
    if args.wait < 0 or args.max_depth < 0 or args.max_children < 1:
        print("atspi_dump.py: --wait and --max-depth must not be negative, --max-children positive",
              file=sys.stderr)
        sys.exit(2)
    if args.under and not all(part.isdigit() for part in args.under.split(".")):
        print("atspi_dump.py: --under takes a path like 0.2.1", file=sys.stderr)
        sys.exit(2)
    return args


def load_atspi():
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
    except (ImportError, ValueError) as e:
        print("atspi_dump.py: no Atspi in this python (%s); run it with /usr/bin/python3" % e,
              file=sys.stderr)
        sys.exit(2)
    return Atspi


def applications(Atspi):
    desktop = Atspi.get_desktop(0)
    apps = []
    for i in range(desktop.get_child_count()):
        try:
            child = desktop.get_child_at_index(i)
            if child is not None:
                apps.append(child)
        except Exception:  # an application that went away while listed
            continue
    return apps


def process_lives(pid):
    """False when the process is gone or a zombie, or its pid cannot be asked (it left the bus);
    a pid of 0 (not known) counts as alive."""
    if pid is None:
        return False
    if pid == 0:
        return True
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def safe(call, default):
    try:
        return call()
    except Exception:
        return default


def describe(Atspi, obj, path):
    states = safe(lambda: obj.get_state_set().get_states(), [])
    line = {
        "path": path,
        "role": safe(obj.get_role_name, ""),
        "name": safe(obj.get_name, "") or "",
        "description": safe(obj.get_description, "") or "",
        "states": sorted(s.value_nick for s in states),
        "children": safe(obj.get_child_count, 0),
    }
    # The content of editable text fields (never of password fields), cut at 200 characters.
    if line["role"] in ("text", "entry") and "editable" in line["states"]:
        count = safe(lambda: Atspi.Text.get_character_count(obj), None)
        if count is not None:
            line["text"] = safe(lambda: Atspi.Text.get_text(obj, 0, min(count, 200)), "") or ""
    if "showing" in line["states"]:
        ext = safe(lambda: obj.get_extents(Atspi.CoordType.SCREEN), None)
        if ext is not None and ext.width > 0 and ext.height > 0:
            line.update(x=ext.x, y=ext.y, w=ext.width, h=ext.height)
    return line


def walk(Atspi, obj, path, depth, args, out):
    if (args.focused or args.role) and args.name_contains is None:
        # Each read is a round trip to the application: of an object not printed, only what
        # decides whether it is (its states, its role) and its child count.
        states = {s.value_nick for s in safe(lambda: obj.get_state_set().get_states(), [])}
        if args.showing and path and "showing" not in states:
            return
        wanted = (not args.focused or "focused" in states) and (
            not args.role or safe(obj.get_role_name, "") in args.role)
        if wanted:
            line = describe(Atspi, obj, path)
            out.write(json.dumps(line, ensure_ascii=False) + "\n")
        children = line["children"] if wanted else safe(obj.get_child_count, 0)
        if depth < args.max_depth:
            for i in range(min(children, args.max_children)):
                child = safe(lambda: obj.get_child_at_index(i), None)
                if child is not None:
                    walk(Atspi, child, ("%s.%d" % (path, i)) if path else str(i), depth + 1, args, out)
        return
    line = describe(Atspi, obj, path)
    if args.showing and path and "showing" not in line["states"]:
        return
    wanted = (not args.role or line["role"] in args.role) and (
        args.name_contains is None or args.name_contains in line["name"])
    if wanted:
        out.write(json.dumps(line, ensure_ascii=False) + "\n")
    if depth >= args.max_depth:
        return
    for i in range(min(line["children"], args.max_children)):
        child = safe(lambda: obj.get_child_at_index(i), None)
        if child is not None:
            walk(Atspi, child, ("%s.%d" % (path, i)) if path else str(i), depth + 1, args, out)


def watch_focus(Atspi, app_name, seconds, out):
    from gi.repository import GLib
    menus_seen = set()

    def on_event(event):
        if not event.detail1:
            return
        obj = event.source
        app = safe(obj.get_application, None)
        if app is None or app_name.lower() not in (safe(app.get_name, "") or "").lower():
            return
        line = describe(Atspi, obj, "")
        line["event"] = "focus"
        out.write(json.dumps(line, ensure_ascii=False) + "\n")
        parent = safe(obj.get_parent, None)
        if parent is not None and safe(parent.get_role_name, "") in ("menu", "popup menu"):
            key = safe(lambda: hash(parent), id(parent))
            if key not in menus_seen:
                menus_seen.add(key)
                for i in range(min(safe(parent.get_child_count, 0), 200)):
                    child = safe(lambda: parent.get_child_at_index(i), None)
                    if child is not None:
                        item = describe(Atspi, child, "menu.%d" % i)
                        item["event"] = "menu"
                        out.write(json.dumps(item, ensure_ascii=False) + "\n")
        out.flush()

    listener = Atspi.EventListener.new(on_event)
    listener.register("object:state-changed:focused")
    GLib.timeout_add(int(seconds * 1000), lambda: (Atspi.event_quit(), False)[1])
    Atspi.event_main()
    return 0


def main(argv):
    args = parse_args(argv)
    Atspi = load_atspi()
    if args.list:
        for app in applications(Atspi):
            print(json.dumps({"name": safe(app.get_name, ""), "pid": safe(app.get_process_id, 0)},
                             ensure_ascii=False))
        return 0
    if args.focus_events is not None:
        return watch_focus(Atspi, args.app, args.focus_events, sys.stdout)
    deadline = time.monotonic() + args.wait
    app = None
    while app is None:
        # An instance that ended a moment ago can still be listed under the same name, ahead of
        # the one running: only a live process is read.
        for candidate in applications(Atspi):
            if (args.app.lower() in (safe(candidate.get_name, "") or "").lower()
                    and process_lives(safe(candidate.get_process_id, None))):
                app = candidate
                break
        if app is None:
            if time.monotonic() >= deadline:
                print("atspi_dump.py: no application named like '%s' on the bus" % args.app,
                      file=sys.stderr)
                return 1
            time.sleep(0.2)
    start, path = app, ""
    if args.under:
        for part in args.under.split("."):
            start = safe(lambda: start.get_child_at_index(int(part)), None)
            if start is None:
                print("atspi_dump.py: no object at path %s" % args.under, file=sys.stderr)
                return 2
        path = args.under
    walk(Atspi, start, path, 0, args, sys.stdout)
    return 0


if __name__ == "__main__":
    # Walks read a dump through grep -q or head: the first match ends the reading quietly.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    sys.exit(main(sys.argv[1:]))
