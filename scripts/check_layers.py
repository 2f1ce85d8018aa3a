#!/usr/bin/env python3
"""Checks the includes under app/ against the layer order in docs/ARCHITECTURE.md.

A unit is a top folder of app/, or one area of core/, widgets/ or services/ (files
directly in one of those form the unit "core", "widgets" or "services"). The order is the fenced
"layers" block of docs/ARCHITECTURE.md: one line per layer, lowest first, units
separated by spaces. A unit may include units on its own line or below; an include
of a unit on a higher line, a cycle between units, or a unit missing from the order
fails. Lines of "exception: A -> B  reason" allow the includes of unit A into unit B; when A
names a file (app/-relative, ending in .h or .cpp), only that file's, and such an exception
that matches no include fails, so it goes with the include it allowed.
With --self-test it runs itself on small trees that break each rule.
"""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*[<"]((?:\.\./)*)([^">]+)[">]', re.M)
SPLIT = {"core", "widgets", "services"}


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


def problems_of(root):
    """The broken rules of the tree at root, one line each."""
    try:
        rank, exceptions = read_order(root)
    except OrderError as e:
        return [str(e)]
    app = os.path.join(root, "app")
    sources = {}
    for d, dirs, files in os.walk(app):
        dirs[:] = [x for x in dirs if x != "resources"]
        for f in files:
            if f.endswith((".h", ".cpp", ".def")):
                full = os.path.join(d, f)
                sources[os.path.relpath(full, app).replace(os.sep, "/")] = full
    tops = {p.split("/")[0] for p in sources}
    edges, problems, used = {}, [], set()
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
            dst = unit_of(target)
            if dst == src:
                continue
            if (rel, dst) in exceptions:
                used.add((rel, dst))
                continue
            edges.setdefault(src, {}).setdefault(dst, []).append(rel)
            if (src, dst) in exceptions:
                continue
            if dst not in rank:
                problems.append(f"{rel}: includes {target} of unit {dst}, which is not in the layer order")
            elif rank[dst] > rank[src]:
                problems.append(f"{rel}: includes {target}, a layer above {src}")
    for a, b in sorted(exceptions):
        if a.endswith((".h", ".cpp")) and (a, b) not in used:
            problems.append(f"exception: {a} -> {b} matches no include (remove it)")
    # Upward includes are reported above; a cycle can still form between units of one line.
    level = {a: {b: f for b, f in bs.items() if b in rank and rank[b] == rank[a]} for a, bs in edges.items() if a in rank}
    problems += cycles(level, exceptions)
    return problems


def cycles(edges, exceptions):
    # Tarjan's strongly connected components over the unit graph.
    index, low, stack, on, out, counter = {}, {}, [], set(), [], [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in edges.get(v, {}):
            if (v, w) in exceptions:
                continue
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                links = [f"{a} -> {b} ({edges[a][b][0]})" for a in sorted(group) for b in sorted(edges.get(a, {}))
                         if b in group and (a, b) not in exceptions]
                out.append("cycle between " + ", ".join(sorted(group)) + ": " + "; ".join(links))

    sys.setrecursionlimit(10000)
    for v in sorted(edges):
        if v not in index:
            visit(v)
    return out


def self_test():
    """The checker on small trees: each broken rule is caught, a sound tree passes."""
    import tempfile

    order = "utils\nmodels core/a core/b\nservices\n"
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
        ("listed exception", {"utils/u.cpp": '#include "services/s.h"'}, "", "exception: utils -> services\n"),
        ("file exception", {"utils/u.cpp": '#include "services/s.h"'}, "", "exception: utils/u.cpp -> services\n"),
        ("file exception is the file's only", {"utils/u.cpp": '#include "services/s.h"', "utils/v.cpp": '#include "services/s.h"'},
         "utils/v.cpp: includes services/s.h, a layer above utils", "exception: utils/u.cpp -> services\n"),
        ("stale file exception", {}, "exception: utils/u.cpp -> services matches no include",
         "exception: utils/u.cpp -> services\n"),
        ("the vault's units keep their order", {"services/store/s.cpp": '#include "services/notes/n.h"'},
         "a layer above services/store", "services/store\nservices/notes\nservices/session\n"),
        ("cycle between the vault's units", {"services/store/s.h": '#include "services/notes/n.h"',
                                            "services/notes/n.cpp": '#include "services/store/s.h"'},
         "cycle between services/notes, services/store", "services/store services/notes\n"),
    ]
    failed = 0
    for name, files, expected, *extra in cases:
        with tempfile.TemporaryDirectory() as root:
            base = {"utils/u.h": "", "models/m.h": "", "core/a/a.h": "", "core/b/b.h": "", "services/s.h": ""}
            for rel, text in {**base, **files}.items():
                path = os.path.join(root, "app", rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text + "\n")
            os.makedirs(os.path.join(root, "docs"))
            with open(os.path.join(root, "docs", "ARCHITECTURE.md"), "w", encoding="utf-8") as f:
                f.write("```layers\n" + order + (extra[0] if extra else "") + "```\n")
            found = "\n".join(problems_of(root))
            if (expected and expected not in found) or (not expected and found):
                print(f"check_layers self-test {name!r}: expected {expected or 'no problem'!r}, got {found!r}")
                failed += 1
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    problems = problems_of(ROOT)
    for p in problems:
        print(p)
    if problems:
        print("lint: includes break the layer order of docs/ARCHITECTURE.md "
              "(move the value type down, or pass a resolver or hook in)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
