#!/usr/bin/env python3
"""Keeps each class small enough to read: at most 40 data members, defined in at most 2 .cpp files.

A class that grows past either holds several jobs; they go to owners of their own (classes with
their own state), not to more members or to another file of the same class.

Data members are counted in the class bodies of the headers under app/ (non-static data members;
methods, nested types, static members, using and friend declarations are not counted; each class,
nested ones included, is counted for itself). The .cpp files of a class are those under app/ that
define a `Class::` method at the start of a line.

The classes still over a limit are listed in EXCEPTIONS with their numbers: a class over its
numbers, or over a limit and not listed, fails; a listed class under its numbers fails too, so the
list only shrinks (lower the number, drop the line once within both limits).

With --self-test it runs itself on small trees; --counts prints every class over a limit.
"""
import os
import re
import sys

from app_sources import sources, verdict, write_tree
from cpp_bodies import self_test as bodies_self_test
from cpp_bodies import declarations, enclosing_class, leading_macros, strip_code, strip_parens, strip_templates, type_bodies

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

MAX_MEMBERS = 40
MAX_CPP_FILES = 2

# class -> (data members, .cpp files) still allowed (only ever lowered).
EXCEPTIONS = {
    "DiagramSurface": (60, 3),
    "EditorCommandHandlers": (67, 0),
    "EncryptedRepo": (24, 9),
    "GraphPage": (44, 1),
    "GraphView": (61, 1),
    "HistoryViewerDialog": (50, 1),
    "InkCanvasState": (53, 5),
    "MathEditDialog": (48, 1),
    "NoteHeaderWidget": (50, 2),
    "RichDocEditor": (63, 5),
    "RichDocEditorConfig": (101, 0),
    "TagGraphView": (41, 1),
}


NOT_MEMBER = re.compile(r"^\s*(?:using|typedef|friend|static|template|enum|class|struct|union|virtual|explicit|"
                        r"constexpr|inline|operator|~|consteval)\b|\boperator\b|^\s*~")


def members_in(statement):
    s = leading_macros(statement).strip()
    s = re.sub(r"\[\[[^\]]*\]\]", " ", s).strip()
    if not s or NOT_MEMBER.search(s):
        return 0
    s = strip_templates(s)
    s = strip_parens(s)
    cut = re.search(r"[={]", s)
    head = s[: cut.start()] if cut else s
    if "(" in head:
        return 0
    # Initialisers between declarators ("int a = 1, b = 2") were cut with the first one.
    if cut:
        tail = s[cut.start():]
        tail = re.sub(r"\{[^{}]*\}", "", tail)
        return 1 + len(re.findall(r",\s*[*&]*\w+\s*(?=[=,{]|$)", tail))
    return len([d for d in head.split(",") if d.strip()])


def members_of(body):
    """Data members declared directly in a class body (text between its braces)."""
    return sum(members_in(statement) for statement, inline in declarations(body) if not inline)


def class_bodies(code):
    """(qualified name, body text) of each named class or struct defined in the code, nested ones
    included: a nested one is named by the class around it (Outer::Inner)."""
    out = []
    for b in type_bodies(code):
        if b.kind in ("class", "struct") and b.name:
            outer = enclosing_class(b)
            out.append((f"{outer}::{b.name}" if outer else b.name, code[b.start:b.end]))
    return out


def classes_in(code):
    """(qualified name, data members) of each class defined in the code, nested ones included."""
    return [(name, members_of(body)) for name, body in class_bodies(code)]


DEFINITION = re.compile(r"^(?:[^\s/#{}][^;{}()=]*?[\s*&])?((?:\w+::)*\w+)::(~?\w+|operator\W+)\s*\(", re.M)


def census(root):
    """class -> [data members, set of .cpp files defining its methods]."""
    classes, cpps = {}, []
    for rel, full in sources(root):
        code = strip_code(open(full, encoding="utf-8", errors="replace").read())
        if rel.endswith(".h"):
            for name, n in classes_in(code):
                entry = classes.setdefault(name, [0, set()])
                entry[0] = max(entry[0], n)
        else:
            cpps.append((rel, code))
    by_tail = {}
    for name in classes:
        by_tail.setdefault(name.split("::")[-1], []).append(name)
    for rel, code in cpps:
        for m in DEFINITION.finditer(code):
            parts = m.group(1).split("::")
            names = ["::".join(parts[-2:])] if len(parts) > 1 and "::".join(parts[-2:]) in classes else by_tail.get(parts[-1], [])
            for name in names[:1]:
                classes[name][1].add(rel)
    return classes


def problems_of(root, exceptions):
    problems = []
    classes = census(root)
    for name, (n, files) in sorted(classes.items()):
        members_allowed, files_allowed = exceptions.get(name, (MAX_MEMBERS, MAX_CPP_FILES))
        members_allowed = max(members_allowed, MAX_MEMBERS)
        files_allowed = max(files_allowed, MAX_CPP_FILES)
        if n > members_allowed:
            problems.append(f"{name}: {n} data members, {members_allowed} allowed (give a job and its state to an owner of its own)")
        if len(files) > files_allowed:
            problems.append(f"{name}: defined in {len(files)} .cpp files ({', '.join(sorted(files))}), {files_allowed} allowed")
    for name, (members_allowed, files_allowed) in sorted(exceptions.items()):
        n, files = classes.get(name, (0, set()))
        if members_allowed > MAX_MEMBERS and n < members_allowed:
            problems.append(f"{name}: {n} data members, the list says {members_allowed}: lower it")
        if files_allowed > MAX_CPP_FILES and len(files) < files_allowed:
            problems.append(f"{name}: {len(files)} .cpp files, the list says {files_allowed}: lower it")
        if members_allowed <= MAX_MEMBERS and files_allowed <= MAX_CPP_FILES:
            problems.append(f"{name}: within both limits: drop it from the list")
    return problems


def self_test():
    import tempfile

    def members(n, extra=""):
        decls = "\n".join(f"    int m{i}_ = 0;" for i in range(n))
        return ("#pragma once\nclass SKERROW_APP_API Big : public QWidget {\n    Q_OBJECT\n    Q_PROPERTY(int x READ x)\n"
                "public:\n    explicit Big(QWidget* parent = nullptr);\n    int x() const { return m0_; }\n"
                "    static constexpr int kLimit = 3;\n    std::function<void(int)> callback() const;\n"
                "    enum class Kind { a, b };\n    struct Inner {\n        int a = 0;\n        int b = 0;\n    };\n"
                "private:\n" + decls + extra + "\n};\n")

    cpp = lambda name: f'#include "a.h"\nvoid Big::{name}() {{\n    other::call();\n}}\n'
    cases = [
        ("sound", {"app/a.h": members(40), "app/a.cpp": cpp("f"), "app/b.cpp": cpp("g")}, {}, ""),
        ("41 members", {"app/a.h": members(41)}, {}, "Big: 41 data members, 40 allowed"),
        ("declarators, initialisers and templates count",
         {"app/a.h": members(37, "\n    QColor ink_, paper_;\n    std::map<int, std::pair<int, int>> map_{};\n"
                                 "    std::function<void(int)> cb_ = [](int) {};\n")}, {}, "Big: 41 data members"),
        ("a member after an inline operator counts",
         {"app/a.h": members(40, "\n    bool operator==(const Big& o) const { return m0_ == o.m0_; }\n    int after_ = 0;\n")},
         {}, "Big: 41 data members"),
        ("members declared with their type's definition count",
         {"app/a.h": members(39, "\n    enum class Align { top, bottom } align_ = Align::top;\n    struct { int x = 0; } point_;\n")},
         {}, "Big: 41 data members"),
        ("third .cpp file", {"app/a.h": members(3), "app/a.cpp": cpp("f"), "app/b.cpp": cpp("g"), "app/c.cpp": cpp("h")},
         {}, "Big: defined in 3 .cpp files"),
        ("listed class at its numbers", {"app/a.h": members(41), "app/a.cpp": cpp("f"), "app/b.cpp": cpp("g"), "app/c.cpp": cpp("h")},
         {"Big": (41, 3)}, ""),
        ("listed class over its number", {"app/a.h": members(43)}, {"Big": (42, 2)}, "43 data members, 42 allowed"),
        ("list outgrows the code", {"app/a.h": members(41)}, {"Big": (45, 2)}, "lower it"),
        ("listed class within the limits", {"app/a.h": members(12)}, {"Big": (41, 2)}, "lower it"),
        ("nested members are the nested class's", {"app/a.h": members(30, "\n    struct Cache {\n" +
                                                                     "".join(f"        int c{i} = 0;\n" for i in range(20)) + "    };\n    Cache cache_;\n")},
         {}, ""),
    ]
    failed = bodies_self_test()  # the shared reader this check stands on
    for name, files, exceptions, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files)
            found = "\n".join(problems_of(root, exceptions))
            failed += verdict("check_classes", name, expected, found)
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if argv[1:] == ["--counts"]:
        over = [(name, n, files) for name, (n, files) in census(ROOT).items() if n > MAX_MEMBERS or len(files) > MAX_CPP_FILES]
        for name, n, files in sorted(over):
            print(f'    "{name}": ({n}, {len(files)}),')
        print(f"# {len(over)} classes over a limit", file=sys.stderr)
        return 0
    if argv[1:2] == ["--class"]:
        classes = census(ROOT)
        for name in argv[2:]:
            n, files = classes.get(name, (0, set()))
            print(f"{name}: {n} data members, {len(files)} .cpp files {sorted(files)}")
        return 0
    problems = problems_of(ROOT, EXCEPTIONS)
    for p in problems:
        print(p)
    if problems:
        print(f"lint: a class holds at most {MAX_MEMBERS} data members and is defined in at most {MAX_CPP_FILES} .cpp files; "
              "the classes still over are listed with their numbers, which only go down", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
