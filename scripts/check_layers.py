#!/usr/bin/env python3
"""Checks the includes under app/ against the layer order in docs/ARCHITECTURE.md.

A unit is a top folder of app/, or one area of core/, widgets/, services/ or ui/ (files
directly in one of those form the unit "core", "widgets", "services" or "ui"). The order is the fenced
"layers" block of docs/ARCHITECTURE.md: one line per layer, lowest first, units
separated by spaces. A unit may include units on its own line or below; an include
of a unit on a higher line, a cycle between units, or a unit missing from the order
fails. Lines of "exception: A -> B  reason" allow the includes of unit A into unit B; when A
names a file (app/-relative, ending in .h or .cpp), only that file's, and such an exception
that matches no include fails, so it goes with the include it allowed. Units on one line
may include each other; a cycle between units fails wherever their lines are, unless an
exception allows one of its links (those cycles are printed as held open). The exception
lines may only grow fewer: more than MAX_EXCEPTIONS fails.
Cycles are also sought at every depth: the graph of folders (each file's own folder under app/,
"core/ai" apart from "core/ai/chat") may hold no cycle but the ones in FOLDER_CYCLES, a list that
only shrinks: a new folder cycle fails, and so does a listed one that is gone (take it off).
It also prints the largest include tangle: files are joined with their header (a.h and a.cpp
are one node) and the largest strongly connected set of nodes under app/ may hold no more
than MAX_TANGLE of them. Both figures may only go down: lower them when a change allows.
With --self-test it runs itself on small trees that break each rule.
"""
import os
import re
import sys

from app_sources import sources as app_sources
from app_sources import verdict, write_tree

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*[<"]((?:\.\./)*)([^">]+)[">]', re.M)
SPLIT = {"core", "widgets", "services", "ui"}
MAX_EXCEPTIONS = 0
MAX_TANGLE = 34
# The folder cycles still open, each as its folders sorted and joined by ", ". Only shrinks.
FOLDER_CYCLES = set()


def unit_of(path):
    parts = path.split("/")
    if parts[0] in SPLIT and len(parts) > 2:
        return parts[0] + "/" + parts[1]
    return parts[0]


class OrderError(Exception):
    pass


def read_order(root):
    text = open(os.path.join(root, "docs", "ARCHITECTURE.md"), encoding="utf-8").read()
    m = re.search(r"^```layers\n(.*?)^```", text, re.M | re.S)
    if not m:
        raise OrderError("docs/ARCHITECTURE.md has no ```layers block")
    rank, exceptions = {}, set()
    for n, line in enumerate(l.split("#")[0].strip() for l in m.group(1).splitlines()):
        if line.startswith("exception:"):
            a, _, b = line[len("exception:"):].split()[:3]
            exceptions.add((a, b))
            continue
        for u in line.split():
            if u in rank:
                raise OrderError(f"the layer order lists {u} twice")
            rank[u] = n
    return rank, exceptions


def problems_of(root, max_exceptions=MAX_EXCEPTIONS, max_tangle=MAX_TANGLE, report=None, folder_cycles=None):
    """The broken rules of the tree at root, one line each; report gets the figures."""
    try:
        rank, exceptions = read_order(root)
    except OrderError as e:
        return [str(e)]
    sources = {rel.removeprefix("app/"): full for rel, full in app_sources(root, endings=(".h", ".cpp", ".def"))}
    tops = {p.split("/")[0] for p in sources}
    if folder_cycles is None:
        folder_cycles = FOLDER_CYCLES
    edges, all_edges, file_edges, folder_edges, problems, used = {}, {}, {}, {}, [], set()
    for rel, full in sorted(sources.items()):
        src = unit_of(rel)
        if src not in rank:
            problems.append(f"{rel}: unit {src} is not in the layer order of docs/ARCHITECTURE.md")
            continue
        text = open(full, encoding="utf-8", errors="replace").read()
        for m in INCLUDE.finditer(text):
            target = m.group(2)
            if m.group(1):  # a relative include climbing out of its folder
                target = os.path.normpath(os.path.join(os.path.dirname(rel), m.group(1) + target))
            if target.split("/")[0] not in tops:
                continue
            if target in sources:
                file_edges.setdefault(node_of(rel), {}).setdefault(node_of(target), [rel])
            dst = unit_of(target)
            excepted = (rel, dst) in exceptions or (src, dst) in exceptions
            if os.path.dirname(target) != os.path.dirname(rel) and (dst == src or not excepted):
                folder_edges.setdefault(os.path.dirname(rel), {}).setdefault(os.path.dirname(target), []).append(rel)
            if dst == src:
                continue
            all_edges.setdefault(src, {}).setdefault(dst, []).append(rel)
            if (rel, dst) in exceptions:
                used.add((rel, dst))
                continue
            edges.setdefault(src, {}).setdefault(dst, []).append(rel)
            if (src, dst) in exceptions:
                used.add((src, dst))
                continue
            if dst not in rank:
                problems.append(f"{rel}: includes {target} of unit {dst}, which is not in the layer order")
            elif rank[dst] > rank[src]:
                problems.append(f"{rel}: includes {target}, a layer above {src}")
    for a, b in sorted(exceptions - used):
        problems.append(f"exception: {a} -> {b} matches no include (remove it)")
    if len(exceptions) > max_exceptions:
        problems.append(f"{len(exceptions)} exception lines, more than the {max_exceptions} allowed: "
                        "move the shared piece down instead")
    # A cycle fails wherever its units stand; one an exception allows a link of is only shown.
    problems += ["cycle between " + c for c in cycles(edges, exceptions)]
    held = [c for c in cycles(all_edges, set()) if "cycle between " + c not in problems]
    found_folders = {}
    for c in cycles(folder_edges, set()):
        found_folders[c.split(":")[0]] = c
    for key, c in sorted(found_folders.items()):
        if key not in folder_cycles:
            problems.append("folder cycle between " + c)
    for key in sorted(set(folder_cycles) - set(found_folders)):
        problems.append(f"folder cycle {key!r} is gone: take it off FOLDER_CYCLES")
    tangles = sorted(components(file_edges), key=len, reverse=True)
    largest = tangles[0] if tangles else []
    if len(largest) > max_tangle:
        problems.append(f"the largest include tangle holds {len(largest)} files, more than the {max_tangle} "
                        f"allowed: {', '.join(largest)}")
    if report is not None:
        report.update(held=held, tangle=largest, next_tangle=tangles[1] if len(tangles) > 1 else [], exceptions=len(exceptions), folder_cycles=len(found_folders))
    return problems


def node_of(path):
    # A header and its source are one node: the tangle is between such pairs.
    return os.path.splitext(path)[0]


def components(edges):
    """The strongly connected sets of more than one node, each sorted (iterative Tarjan)."""
    index, low, on, stack, out = {}, {}, set(), [], []
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, {}))))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on.add(start)
        while work:
            v, it = work[-1]
            w = next(it, None)
            if w is not None:
                if w not in index:
                    index[w] = low[w] = len(index)
                    stack.append(w)
                    on.add(w)
                    work.append((w, iter(sorted(edges.get(w, {})))))
                elif w in on:
                    low[v] = min(low[v], index[w])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[v])
            if low[v] == index[v]:
                group = []
                while True:
                    w = stack.pop()
                    on.discard(w)
                    group.append(w)
                    if w == v:
                        break
                if len(group) > 1:
                    out.append(sorted(group))
    return out


def cycles(edges, exceptions):
    """Each unit cycle as "a, b: a -> b (file); ..." over the links no exception allows."""
    kept = {a: {b: f for b, f in bs.items() if (a, b) not in exceptions} for a, bs in edges.items()}
    out = []
    for group in components(kept):
        links = [f"{a} -> {b} ({kept[a][b][0]})" for a in group for b in sorted(kept.get(a, {})) if b in group]
        out.append(", ".join(group) + ": " + "; ".join(links))
    return out


def self_test():
    """The checker on small trees: each broken rule is caught, a sound tree passes."""
    import tempfile

    order = "utils\nmodels core/a core/b\nservices\n"  # ui areas come in each case's own lines
    ONE = {"max_exceptions": 1}  # the exception mechanism, tested under a bound that allows one
    cases = [
        ("sound", {"models/m.h": '#include "utils/u.h"', "core/a/a.h": '#include "core/b/b.h"'}, ""),
        ("upward", {"utils/u.cpp": '#include "services/s.h"'}, "a layer above utils"),
        ("relative upward", {"models/x/m.cpp": '#include "../../services/s.h"'}, "a layer above models"),
        ("cycle on one line", {"core/a/a.h": '#include "core/b/b.h"', "core/b/b.cpp": '#  include "core/a/a.h"'},
         "cycle between core/a, core/b"),
        ("cycle inside services", {"services/x/x.h": '#include "services/y/y.h"', "services/y/y.cpp": '#include "services/x/x.h"'},
         "cycle between services/x, services/y", "services/x services/y\n"),
        ("services below its areas", {"services/s.cpp": '#include "services/x/x.h"'}, "a layer above services",
         "services/x services/y\n"),
        ("unlisted folder", {"widgets/w.h": '#include "utils/u.h"'}, "not in the layer order"),
        ("listed exception", {"utils/u.cpp": '#include "services/s.h"'}, "", "exception: utils -> services\n", ONE),
        ("no exception is allowed any more", {"utils/u.cpp": '#include "services/s.h"'},
         "1 exception lines, more than the 0 allowed", "exception: utils -> services\n"),
        ("file exception", {"utils/u.cpp": '#include "services/s.h"'}, "", "exception: utils/u.cpp -> services\n", ONE),
        ("file exception is the file's only", {"utils/u.cpp": '#include "services/s.h"', "utils/v.cpp": '#include "services/s.h"'},
         "utils/v.cpp: includes services/s.h, a layer above utils", "exception: utils/u.cpp -> services\n", ONE),
        ("stale file exception", {}, "exception: utils/u.cpp -> services matches no include",
         "exception: utils/u.cpp -> services\n", ONE),
        ("the vault's units keep their order", {"services/store/s.cpp": '#include "services/notes/n.h"'},
         "a layer above services/store", "services/store\nservices/notes\nservices/session\n"),
        ("cycle between the vault's units", {"services/store/s.h": '#include "services/notes/n.h"',
                                            "services/notes/n.cpp": '#include "services/store/s.h"'},
         "cycle between services/notes, services/store", "services/store services/notes\n"),
        ("ui areas are units", {"ui/home/h.cpp": '#include "ui/pane/p.h"', "ui/pane/p.h": ""},
         "ui/home/h.cpp: includes ui/pane/p.h, a layer above ui/home", "ui/home\nui/pane\n"),
        ("folder cycle between ui areas", {"ui/home/h.h": '#include "ui/pane/p.h"', "ui/pane/p.cpp": '#include "ui/home/h.h"'},
         "cycle between ui/home, ui/pane: ui/home -> ui/pane (ui/home/h.h); ui/pane -> ui/home (ui/pane/p.cpp)",
         "ui/home ui/pane\n"),
        ("a cycle through an exception is held, not failed",
         {"utils/u.cpp": '#include "services/s.h"', "services/s.cpp": '#include "utils/u.h"'}, "",
         "exception: utils/u.cpp -> services\n", ONE),
        ("stale unit exception", {}, "exception: utils -> services matches no include", "exception: utils -> services\n", ONE),
        ("exceptions over the bound", {"utils/u.cpp": '#include "services/s.h"', "models/m.cpp": '#include "services/s.h"'},
         "2 exception lines, more than the 1 allowed",
         "exception: utils/u.cpp -> services\nexception: models/m.cpp -> services\n", {"max_exceptions": 1}),
        ("tangle over the bound", {"utils/a.cpp": '#include "utils/b.h"', "utils/b.cpp": '#include "utils/c.h"',
                                   "utils/c.cpp": '#include "utils/a.h"', "utils/a.h": "", "utils/b.h": "", "utils/c.h": ""},
         "the largest include tangle holds 3 files, more than the 2 allowed: utils/a, utils/b, utils/c", "", {"max_tangle": 2}),
        ("tangle at the bound", {"utils/a.cpp": '#include "utils/b.h"', "utils/b.cpp": '#include "utils/c.h"',
                                 "utils/c.cpp": '#include "utils/a.h"', "utils/a.h": "", "utils/b.h": "", "utils/c.h": ""},
         "", "", {"max_tangle": 3}),
        ("a chain is no tangle", {"utils/a.cpp": '#include "utils/a.h"\n#include "utils/b.h"', "utils/b.cpp": '#include "utils/b.h"',
                                  "utils/a.h": '#include "utils/b.h"', "utils/b.h": ""}, "", "", {"max_tangle": 0}),
        ("folder cycle inside a unit", {"core/a/a.h": '#include "core/a/sub/s.h"', "core/a/sub/s.cpp": '#include "core/a/a.h"',
                                        "core/a/sub/s.h": ""},
         "folder cycle between core/a, core/a/sub: core/a -> core/a/sub (core/a/a.h); core/a/sub -> core/a (core/a/sub/s.cpp)"),
        ("folder ring inside a unit", {"core/a/x/x.h": '#include "core/a/y/y.h"', "core/a/y/y.h": '#include "core/a/z/z.h"',
                                       "core/a/z/z.cpp": '#include "core/a/x/x.h"'},
         "folder cycle between core/a/x, core/a/y, core/a/z"),
        ("a listed folder cycle is allowed", {"core/a/a.h": '#include "core/a/sub/s.h"', "core/a/sub/s.cpp": '#include "core/a/a.h"',
                                              "core/a/sub/s.h": ""}, "", "", {"folder_cycles": {"core/a, core/a/sub"}}),
        ("a listed folder cycle that is gone", {"core/a/a.h": '#include "core/a/sub/s.h"', "core/a/sub/s.h": ""},
         "folder cycle 'core/a, core/a/sub' is gone", "", {"folder_cycles": {"core/a, core/a/sub"}}),
        ("subfolders one way are no cycle", {"core/a/a.h": '#include "core/a/sub/s.h"', "core/a/sub/s.cpp": '#include "utils/u.h"',
                                             "core/a/sub/s.h": ""}, "", "", {"folder_cycles": set()}),
    ]
    failed = 0
    for name, files, expected, *extra in cases:
        limits = extra[1] if len(extra) > 1 else {}
        with tempfile.TemporaryDirectory() as root:
            base = {"utils/u.h": "", "models/m.h": "", "core/a/a.h": "", "core/b/b.h": "", "services/s.h": ""}
            write_tree(os.path.join(root, "app"), {**base, **files}, "\n")
            os.makedirs(os.path.join(root, "docs"))
            with open(os.path.join(root, "docs", "ARCHITECTURE.md"), "w", encoding="utf-8") as f:
                f.write("```layers\n" + order + (extra[0] if extra else "") + "```\n")
            found = "\n".join(problems_of(root, **{"folder_cycles": set(), **limits}))
            failed += verdict("check_layers", name, expected, found)
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    report = {}
    problems = problems_of(ROOT, report=report)
    for c in report.get("held", []):
        print("held open by an exception: cycle between " + c)
    if "tangle" in report:
        print(f"largest include tangle: {len(report['tangle'])} files (at most {MAX_TANGLE}): "
              f"{', '.join(report['tangle'])}")
        print(f"next include tangle: {len(report['next_tangle'])} files: {', '.join(report['next_tangle'])}")
        print(f"folder cycles: {report['folder_cycles']} (at most {len(FOLDER_CYCLES)}); "
              f"exception lines: {report['exceptions']} (at most {MAX_EXCEPTIONS})")
    for p in problems:
        print(p)
    if problems:
        print("lint: includes break the layer order of docs/ARCHITECTURE.md "
              "(move the value type down, or pass a resolver or hook in)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
