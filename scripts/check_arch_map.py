#!/usr/bin/env python3
"""Keeps docs/ARCHITECTURE.md a map a newcomer can read through.

1. The map is at most MAX_LINES lines: the decisions live in docs/areas/*.md.
2. Its "Units" section has one line `- \`app/UNIT\`: ...` for every unit folder under app/: each
   top folder, and each folder directly under core/, widgets/, services/ and ui/ (a folder counts
   when it holds a source file, .h, .cpp or .def, at any depth; app/resources is no unit). A new
   folder without its line fails, and so does a line for a folder that is gone.
3. Every docs/areas/*.md is linked from the map, and every areas/ link of the map names a file
   that exists.
4. Its "Owners" section names the process-wide singletons the owner check lists
   (scripts/check_owners.py, SINGLETONS and PER_VAULT), no more and no fewer: in the bullet that
   says "process-wide `instance()`s", each in backticks.
5. Its "Vault session" owner gives the session's open order as VaultSession::start records its
   steps (`started_ << "..."`, app/services/session/vault_session.cpp), after "open order:" up
   to the next ";", each step in backticks; and names in backticks every service the session
   holds (each `std::unique_ptr<T> x_;` or `std::shared_ptr<T> x_;` of vault_session.h).

Usage: check_arch_map.py [ROOT] (the repository by default); --self-test runs it on small trees
that break each rule.
"""
import os
import re
import sys

from app_sources import verdict, write_tree

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
MAX_LINES = 400
SPLIT = ("core", "widgets", "services", "ui")
SOURCES = (".h", ".cpp", ".def")
SINGLETON_MARK = "process-wide `instance()`s"
ORDER_MARK = "open order:"
SESSION_MARK = "**Vault session.**"
SESSION_SOURCE = os.path.join("app", "services", "session", "vault_session")
STEP = re.compile(r'started_\s*<<\s*QStringLiteral\("([\w-]+)"\)')
MEMBER = re.compile(r"std::(?:unique|shared)_ptr<(?:\w+::)*(\w+)>\s+\w+_\s*;")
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


def section(lines, heading):
    """The text of the "## heading" section, or None without one."""
    start = next((i for i, l in enumerate(lines) if l.startswith("## " + heading)), None)
    if start is None:
        return None
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
    return "\n".join(lines[start + 1:end])


def bullet_with(text, mark):
    """The top-level bullet of text that holds mark, joined into one line, or None."""
    for bullet in re.split(r"\n(?=- )", text):
        joined = " ".join(l.strip() for l in bullet.splitlines())
        if mark in joined:
            return joined
    return None


def session_in_code(root):
    """(the steps VaultSession::start records, in order; the services it holds), or None."""
    try:
        source = open(os.path.join(root, SESSION_SOURCE + ".cpp"), encoding="utf-8").read()
        header = open(os.path.join(root, SESSION_SOURCE + ".h"), encoding="utf-8").read()
    except OSError:
        return None
    m = re.search(r"VaultSession::start\(.*?\n\}\n", source, re.S)
    steps = STEP.findall(m.group(0)) if m else []
    return steps, sorted(set(MEMBER.findall(header)))


def owner_problems(lines, root, singletons):
    owners = section(lines, "Owners")
    if owners is None:
        return ['docs/ARCHITECTURE.md has no "## Owners" section']
    problems = []
    listing = bullet_with(owners, SINGLETON_MARK)
    if listing is None:
        problems.append(f"the map's Owners section has no bullet listing the {SINGLETON_MARK}")
    else:
        named = set(re.findall(r"`([A-Z]\w*)`", listing.split(SINGLETON_MARK, 1)[1]))
        for name in sorted(singletons - named):
            problems.append(f"the map's list of {SINGLETON_MARK} lacks `{name}` (scripts/check_owners.py lists it)")
        for name in sorted(named - singletons):
            problems.append(f"the map's list of {SINGLETON_MARK} names `{name}`, which scripts/check_owners.py "
                            "does not list")
    code = session_in_code(root)
    if code is None:
        return problems + [f"{SESSION_SOURCE}.h/.cpp cannot be read: the session's open order is not checked"]
    steps, members = code
    bullet = bullet_with(owners, SESSION_MARK)
    if bullet is None:
        return problems + [f"the map's Owners section has no {SESSION_MARK} bullet"]
    if ORDER_MARK not in bullet:
        problems.append(f"the map's {SESSION_MARK} bullet gives no \"{ORDER_MARK}\"")
    else:
        order = re.findall(r"`([\w-]+)`", bullet.split(ORDER_MARK, 1)[1].split(";", 1)[0])
        if order != steps:
            problems.append(f"the map's session open order is {', '.join(order) or 'empty'}; VaultSession::start "
                            f"opens {', '.join(steps) or 'nothing'}")
    named = set(re.findall(r"`(\w+)`", bullet))
    for t in members:
        if t not in named:
            problems.append(f"the map's {SESSION_MARK} bullet does not name `{t}`, which VaultSession holds")
    return problems


def problems_of(root, singletons=None):
    """What breaks the rules in the tree at root, one line each."""
    if singletons is None:
        import check_owners
        singletons = set(check_owners.SINGLETONS) | set(check_owners.PER_VAULT)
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
    return problems + owner_problems(lines, root, singletons)


def self_test():
    """The check on small trees: each broken rule is caught, a sound tree passes."""
    import tempfile

    session_cpp = ("QCoro::Task<void> VaultSession::start(Options o) {\n    started_ << QStringLiteral(\"store\");\n"
                   "    started_ << QStringLiteral(\"open-notes\");\n}\n"
                   "void VaultSession::other() {\n    started_ << QStringLiteral(\"later\");\n}\n")
    session_h = "class VaultSession {\n    std::shared_ptr<EncryptedRepo> store_;\n    std::unique_ptr<OpenNotes> openNotes_;\n};\n"
    base_files = {"app/utils/log.h": "", "app/core/table/cell.h": "", "app/core/loose.cpp": "",
                  "app/ui/home/bar.h": "", "app/resources/icons/a.svg": "", "docs/areas/tables.md": "",
                  "app/services/session/vault_session.cpp": session_cpp, "app/services/session/vault_session.h": session_h}
    base_units = ["utils", "core", "core/table", "ui", "ui/home", "services", "services/session"]
    singletons = {"Clock", "WindowHost"}
    sound_owners = ("- **Process.** The process-wide `instance()`s (2): `Clock`,\n  `WindowHost`.\n"
                    "- **Vault session.** `VaultSession`, its open order: `store` (unlock) -> `open-notes`; it holds\n"
                    "  `EncryptedRepo` and `OpenNotes`.\n")

    def map_text(units, extra="", links=("tables.md",), owners=sound_owners):
        body = "".join(f"- `app/{u}`: what it holds\n" for u in units)
        refs = "".join(f"- [{a}](areas/{a})\n" for a in links)
        return "# Map\n\n## Units\n" + body + "\n## Owners and their lifetimes\n" + owners + "\n## Areas\n" + refs + extra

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
        ("no Units section", {}, "# Map\n- [t](areas/tables.md)\n## Owners\n" + sound_owners, 'has no "## Units" section'),
        ("over the line limit", {}, map_text(base_units, "text\n" * MAX_LINES), "over 400"),
        ("exactly at the limit", {}, None, "", MAX_LINES),
        ("an area file not linked", {"docs/areas/store.md": ""}, None, "docs/areas/store.md is not linked"),
        ("a link to a missing area", {}, map_text(base_units, links=("tables.md", "ink.md")),
         "links areas/ink.md, which does not exist"),
        ("a singleton the map leaves out", {}, map_text(base_units, owners=sound_owners.replace(",\n  `WindowHost`", "")),
         "lacks `WindowHost` (scripts/check_owners.py lists it)"),
        ("a singleton the owner check does not list", {},
         map_text(base_units, owners=sound_owners.replace("`Clock`,", "`Clock`, `Registry`,")),
         "names `Registry`, which scripts/check_owners.py does not list"),
        ("no singleton list", {}, map_text(base_units, owners=sound_owners.replace("process-wide `instance()`s", "singletons")),
         "has no bullet listing the process-wide"),
        ("the session opens in another order", {},
         map_text(base_units, owners=sound_owners.replace("`store` (unlock) -> `open-notes`", "`open-notes` -> `store`")),
         "the map's session open order is open-notes, store; VaultSession::start opens store, open-notes"),
        ("a step the map leaves out", {"app/services/session/vault_session.cpp": session_cpp.replace(
            "}\nvoid", "    started_ << QStringLiteral(\"ink\");\n}\nvoid", 1)}, None,
         "VaultSession::start opens store, open-notes, ink"),
        ("a service the session holds unnamed", {"app/services/session/vault_session.h": session_h.replace(
            "};", "    std::unique_ptr<InkStrokeStore> ink_;\n};")}, None,
         "does not name `InkStrokeStore`, which VaultSession holds"),
        ("no open order", {}, map_text(base_units, owners=sound_owners.replace("open order:", "order")),
         'bullet gives no "open order:"'),
    ]
    failed = 0
    for name, files, text, expected, *pad in cases:
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {**base_files, **files})
            text = map_text(base_units) if text is None else text
            if pad:
                text += "filler\n" * (pad[0] - text.count("\n"))
            with open(os.path.join(root, "docs", "ARCHITECTURE.md"), "w", encoding="utf-8") as f:
                f.write(text)
            found = "\n".join(problems_of(root, singletons))
            failed += verdict("check_arch_map", name, expected, found)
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
