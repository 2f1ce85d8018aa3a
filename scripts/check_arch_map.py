#!/usr/bin/env python3
"""Keeps docs/ARCHITECTURE.md a map a newcomer can read through.

1. The map is at most MAX_LINES lines: the decisions live in docs/areas/*.md.
2. Its "Units" section has one line `- \`app/UNIT\`: ...` for every unit folder under app/: each
   top folder, and each folder directly under core/, widgets/, services/ and ui/ (a folder counts
   when it holds a source file, .h, .cpp or .def, at any depth; app/resources is no unit). A new
   folder without its line fails, and so does a line for a folder that is gone.
3. Every docs/areas/*.md is linked from the map, and every areas/ link of the map names a file
   that exists.

Usage: check_arch_map.py [ROOT] (the repository by default); --self-test runs it on small trees
that break each rule.
"""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
MAX_LINES = 400
SPLIT = ("core", "widgets", "services", "ui")
SOURCES = (".h", ".cpp", ".def")
UNIT_LINE = re.compile(r"^- `app/([A-Za-z0-9_/]+)`")
AREA_LINK = re.compile(r"\]\(areas/([^)#\s]+)\)")


def has_sources(folder):
    for _, _, files in os.walk(folder):
        if any(f.endswith(SOURCES) for f in files):
            return True
    return False


def unit_folders(root):
    app = os.path.join(root, "app")
    units = set()
    for top in sorted(os.listdir(app)):
        path = os.path.join(app, top)
        if top == "resources" or not os.path.isdir(path) or not has_sources(path):
            continue
        units.add(top)
        if top in SPLIT:
            for sub in os.listdir(path):
                if os.path.isdir(os.path.join(path, sub)) and has_sources(os.path.join(path, sub)):
                    units.add(top + "/" + sub)
    return units


def units_section(lines):
    """The unit names listed in the map's "## Units" section, or None without one."""
    start = next((i for i, l in enumerate(lines) if l.startswith("## Units")), None)
    if start is None:
        return None
    listed = []
    for line in lines[start + 1:]:
        if line.startswith("## "):
            break
        m = UNIT_LINE.match(line)
        if m:
            listed.append(m.group(1).rstrip("/"))
    return listed


def problems_of(root):
    """What breaks the rules in the tree at root, one line each."""
    doc = os.path.join(root, "docs", "ARCHITECTURE.md")
    try:
        lines = open(doc, encoding="utf-8").read().splitlines()
    except OSError as e:
        return [f"docs/ARCHITECTURE.md cannot be read: {e.strerror}"]
    problems = []
    if len(lines) > MAX_LINES:
        problems.append(f"docs/ARCHITECTURE.md has {len(lines)} lines, over {MAX_LINES}: "
                        "move decisions into docs/areas/")
    listed = units_section(lines)
    if listed is None:
        problems.append('docs/ARCHITECTURE.md has no "## Units" section')
        listed = []
    units = unit_folders(root)
    for u in sorted(units - set(listed)):
        problems.append(f"unit app/{u} has no line in the map's Units section (- `app/{u}`: what it holds)")
    for u in sorted(set(listed) - units):
        problems.append(f"the map's Units section lists app/{u}, which holds no sources (remove its line)")
    for u in sorted({u for u in listed if listed.count(u) > 1}):
        problems.append(f"the map's Units section lists app/{u} twice")
    areas_dir = os.path.join(root, "docs", "areas")
    areas = {f for f in os.listdir(areas_dir) if f.endswith(".md")} if os.path.isdir(areas_dir) else set()
    linked = set(AREA_LINK.findall("\n".join(lines)))
    for a in sorted(areas - linked):
        problems.append(f"docs/areas/{a} is not linked from the map")
    for a in sorted(linked - areas):
        problems.append(f"the map links areas/{a}, which does not exist")
    return problems


def self_test():
    """The check on small trees: each broken rule is caught, a sound tree passes."""
    import tempfile

    base_files = {"app/utils/log.h": "", "app/core/table/cell.h": "", "app/core/loose.cpp": "",
                  "app/ui/home/bar.h": "", "app/resources/icons/a.svg": "", "docs/areas/tables.md": ""}
    base_units = ["utils", "core", "core/table", "ui", "ui/home"]

    def map_text(units, extra="", links=("tables.md",)):
        body = "".join(f"- `app/{u}`: what it holds\n" for u in units)
        refs = "".join(f"- [{a}](areas/{a})\n" for a in links)
        return "# Map\n\n## Units\n" + body + "\n## Areas\n" + refs + extra

    cases = [
        # name, files added, map text (None: the base map), expected text of a problem ("": none)
        ("sound", {}, None, ""),
        ("a planted core folder", {"app/core/sync/engine.cpp": ""}, None, "unit app/core/sync has no line"),
        ("a planted ui folder, nested source", {"app/ui/graph/views/v.h": ""}, None, "unit app/ui/graph has no line"),
        ("a planted top folder", {"app/markdown/reader.h": ""}, None, "unit app/markdown has no line"),
        ("a folder under an unsplit top is no unit", {"app/utils/extra/x.h": ""}, None, ""),
        ("a folder without sources is no unit", {"app/core/notes/readme.txt": "", "app/resources/web/a.h": "",
                                                 "app/web/page.html": ""}, None, ""),
        ("a unit line for a folder that is gone", {}, map_text(base_units + ["core/gone"]),
         "lists app/core/gone, which holds no sources"),
        ("a unit listed twice", {}, map_text(base_units + ["core/table"]), "lists app/core/table twice"),
        ("a unit named outside the Units section does not count", {},
         map_text([u for u in base_units if u != "ui/home"], "- `app/ui/home`: named in a flow\n"),
         "unit app/ui/home has no line"),
        ("no Units section", {}, "# Map\n- [t](areas/tables.md)\n", 'has no "## Units" section'),
        ("over the line limit", {}, map_text(base_units, "text\n" * MAX_LINES), "over 400"),
        ("exactly at the limit", {}, None, "", MAX_LINES),
        ("an area file not linked", {"docs/areas/store.md": ""}, None, "docs/areas/store.md is not linked"),
        ("a link to a missing area", {}, map_text(base_units, links=("tables.md", "ink.md")),
         "links areas/ink.md, which does not exist"),
    ]
    failed = 0
    for name, files, text, expected, *pad in cases:
        with tempfile.TemporaryDirectory() as root:
            for rel, content in {**base_files, **files}.items():
                path = os.path.join(root, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(content)
            text = map_text(base_units) if text is None else text
            if pad:
                text += "filler\n" * (pad[0] - text.count("\n"))
            with open(os.path.join(root, "docs", "ARCHITECTURE.md"), "w", encoding="utf-8") as f:
                f.write(text)
            found = "\n".join(problems_of(root))
            if (expected and expected not in found) or (not expected and found):
                print(f"check_arch_map self-test {name!r}: expected {expected or 'no problem'!r}, got {found!r}")
                failed += 1
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    root = argv[1] if len(argv) > 1 else ROOT
    problems = problems_of(root)
    for p in problems:
        print(p)
    if problems:
        print("lint: docs/ARCHITECTURE.md is no longer a map of app/ (give each unit its line, keep it "
              f"under {MAX_LINES} lines, link every area)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
