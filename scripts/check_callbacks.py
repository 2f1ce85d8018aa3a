#!/usr/bin/env python3
"""Keeps bags of callbacks small: a struct or class holds at most 12 std::function data members.

A seam wider than that is an interface class (pure virtual methods, as EditorAi is): one object
handed in says what it offers, is implemented in one place and is read in one place, where a bag
of loose functions is filled field by field wherever it is built and any field may be left empty.

Counted: the non-static data members under app/ (headers and .cpp files) whose declared type
names std::function, also inside another template (std::optional<std::function<...>>,
std::array<std::function<...>, 3>) or in an array (std::function<void()> f[3]); each declarator
counts (std::function<void()> a, b is two). Methods, parameters, static members and aliases are
not counted. Each struct or class counts for itself, nested ones included; its name is qualified
by its enclosing namespaces and classes, the project's own namespace left out
(vault_centre::Actions, HomePaneHost::Hooks).

The ones still over are listed in callback_bags.txt ("count name" a line): one over its count,
or over the limit and not listed, fails; a listed one under its count fails too, so the list only
shrinks (lower the count, drop the line once within the limit). The total counted is printed.

With --self-test it runs itself on small trees; --counts prints the list as it is now.
"""
import os
import re
import sys

from app_sources import sources, verdict, write_tree
from cpp_bodies import self_test as bodies_self_test
from cpp_bodies import declarations, leading_macros, strip_code, strip_nested, type_bodies

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "callback_bags.txt")

MAX_CALLBACKS = 12

NOT_MEMBER = re.compile(r"^\s*(?:using|typedef|friend|static|template|enum|class|struct|union|virtual|explicit|"
                        r"constexpr|inline|operator|consteval|return)\b|\boperator\b|^\s*~")
FUNCTION = re.compile(r"\bstd\s*::\s*function\s*<")


def callbacks_in(statement):
    """std::function data members declared by one statement of a class body."""
    s = re.sub(r"\[\[[^\]]*\]\]", " ", leading_macros(statement)).strip()
    if not s or NOT_MEMBER.search(s):
        return 0
    # Initialisers go first: a lambda's body or a call may name std::function too.
    flat = strip_nested(s, r"\([^()]*\)", "()")
    flat = strip_nested(flat, r"\{[^{}]*\}", "{}")
    declarators = []
    for part in split_top(flat):
        cut = re.search(r"=|\{", part)
        declarators.append(part[: cut.start()] if cut else part)
    head = declarators[0]
    if not FUNCTION.search(head):
        return 0
    bare = strip_nested(head, r"<[^<>]*>", "")
    if "(" in bare:
        return 0  # a method returning a std::function
    return len([d for d in declarators if d.strip()])


def split_top(s):
    """The declarators of a statement: split at the commas outside <>, () and {}."""
    parts, depth, start = [], 0, 0
    for i, c in enumerate(s):
        if c in "<({[":
            depth += 1
        elif c in ">)}]":
            depth = max(0, depth - 1)
        elif c == "," and depth == 0:
            parts.append(s[start:i])
            start = i + 1
    parts.append(s[start:])
    return parts


def bags_in(code):
    """(qualified name, std::function data members) of each struct, class and union body in the code:
    named by its namespaces and the types around it, the project's own namespace left out."""
    out = []
    for b in type_bodies(code):
        names = [name if kind == "namespace" else short_name(name) for kind, name in b.scope + ((b.kind, b.name),)]
        out.append(("::".join(n for n in names if n).removeprefix("skerrow::"), callbacks_of(code[b.start:b.end])))
    return out


def short_name(name):
    return name.split("::")[-1] if name else "(anonymous)"


def callbacks_of(body):
    """std::function data members declared directly in a class body (text between its braces)."""
    return sum(callbacks_in(statement) for statement, inline in declarations(body) if not inline)


def tree_bags(root):
    """(qualified name, std::function data members) of every struct, class and union body under app/."""
    return [bag for _, full in sources(root) for bag in bags_in(strip_code(open(full, encoding="utf-8", errors="replace").read()))]


def census(root, bags=None):
    """qualified name -> std::function data members (the largest, where a name is defined twice)."""
    found = {}
    for name, n in tree_bags(root) if bags is None else bags:
        found[name] = max(found.get(name, 0), n)
    return found


def census_total(root, bags=None):
    return sum(n for _, n in (tree_bags(root) if bags is None else bags))


def read_list(path):
    listed = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            count, _, name = line.partition(" ")
            if not count.isdigit() or not name.strip():
                raise ValueError(f"{path}:{number}: expected \"count name\", got {line!r}")
            listed[name.strip()] = int(count)
    return listed


def problems_of(root, listed, bags=None):
    problems = []
    found = census(root, bags)
    for name, n in sorted(found.items()):
        allowed = max(listed.get(name, MAX_CALLBACKS), MAX_CALLBACKS)
        if n > allowed:
            problems.append(f"{name}: {n} std::function members, {allowed} allowed (make the seam an interface class)")
    for name, allowed in sorted(listed.items()):
        n = found.get(name, 0)
        if n <= MAX_CALLBACKS:
            problems.append(f"{name}: {n} std::function members, within the limit: drop it from the list")
        elif n < allowed:
            problems.append(f"{name}: {n} std::function members, the list says {allowed}: lower it")
    return problems


def self_test():
    import tempfile

    def bag(n, name="Bag", extra=""):
        fields = "".join(f"    std::function<void()> f{i};\n" for i in range(n))
        return f"#pragma once\nstruct {name} {{\n{fields}{extra}}};\n"

    thirteen_kinds = (
        "#pragma once\nnamespace ui::parts {\nclass SKERROW_APP_API Host final : public QObject {\n    Q_OBJECT\npublic:\n"
        "    std::function<void(int, QString)> a;\n"
        "    std::function<bool(const QString&, std::pair<int, int>)> b = [](const QString&, std::pair<int, int>) { return true; };\n"
        "    std::optional<std::function<void()>> c;\n"
        "    std::array<std::function<void()>, 3> d{};\n"
        "    std::function<void()> e[4];\n"
        "    std::function<void()> f, g;\n"
        "    std::vector<std::function<void(int)>> h;\n"
        "    std::function<void()> i{};\n"
        "    std::function<void()> j = nullptr, k;\n"
        "    std::map<int, std::function<void()>> l;\n"
        "    std::function<QString(int)> m = [](int x) { return QString::number(x, 10); };\n"
        "    std::function<void()> callback() const;\n"
        "    void set(std::function<void()> f, int n);\n"
        "    std::function<void()> make() { return [] {}; }\n"
        "    static std::function<void()> shared;\n"
        "    using Cb = std::function<void()>;\n"
        "    int plain = 0;\n"
        "};\n}\n")
    nested = ("#pragma once\nclass Pane {\npublic:\n    struct Hooks {\n"
              + "".join(f"        std::function<void()> h{i};\n" for i in range(8))
              + "    };\n    Hooks hooks;\n"
              + "".join(f"        std::function<void()> p{i};\n" for i in range(8))
              + "};\n")
    cases = [
        ("12 members pass", {"app/a.h": bag(12)}, {}, "", 12),
        ("13 members fail", {"app/a.h": bag(13)}, {}, "Bag: 13 std::function members, 12 allowed", 13),
        ("13 in a .cpp fail", {"app/a.cpp": "namespace {\n" + bag(13).replace("#pragma once\n", "") + "}\n"},
         {}, "Bag: 13 std::function members", 13),
        ("commas, templates, arrays, optionals and declarators",
         {"app/a.h": thirteen_kinds}, {}, "ui::parts::Host: 13 std::function members, 12 allowed", 13),
        ("nested structs count per struct", {"app/a.h": nested}, {}, "", 16),
        ("nested struct over the limit is named by its class",
         {"app/a.h": nested.replace("        std::function<void()> h0;\n", "".join(f"        std::function<void()> x{i};\n" for i in range(6)))},
         {}, "Pane::Hooks: 13 std::function members", 21),
        ("a template's own name, not its parameter's", {"app/a.h": bag(13).replace("struct Bag", "template <class T, class U>\nstruct Bag")},
         {}, "Bag: 13 std::function members", 13),
        ("a namespace qualifies the name", {"app/a.h": "namespace skerrow::vault_centre {\n" + bag(14, "Actions") + "}\n"},
         {"vault_centre::Actions": 14}, "", 14),
        ("listed at its count", {"app/a.h": bag(20)}, {"Bag": 20}, "", 20),
        ("listed and over its count", {"app/a.h": bag(21)}, {"Bag": 20}, "Bag: 21 std::function members, 20 allowed", 21),
        ("list outgrows the code", {"app/a.h": bag(15)}, {"Bag": 20}, "the list says 20: lower it", 15),
        ("listed and within the limit", {"app/a.h": bag(12)}, {"Bag": 20}, "within the limit: drop it", 12),
        ("listed and gone", {"app/a.h": "struct Other {};\n"}, {"Bag": 20}, "Bag: 0 std::function members, within the limit", 0),
        ("comments and strings are no members",
         {"app/a.h": bag(12, extra="    // std::function<void()> x;\n    /* std::function<void()> y; */\n"
                                   "    QString z = \"std::function<void()> w;\";\n")}, {}, "", 12),
    ]
    failed = bodies_self_test()  # the shared reader this check stands on
    for name, files, listed, expected, total in cases:
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files)
            found = "\n".join(problems_of(root, listed))
            counted = census_total(root)
            failed += verdict("check_callbacks", name, expected, found)
            if counted != total:
                print(f"check_callbacks self-test {name!r}: counted {counted} std::function members, expected {total}")
                failed += 1
    with tempfile.TemporaryDirectory() as root:
        path = os.path.join(root, "list.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write("# comment\n37 vault_centre::Actions\n\n24 HomePaneHost::Hooks  # the home page\n")
        if read_list(path) != {"vault_centre::Actions": 37, "HomePaneHost::Hooks": 24}:
            print(f"check_callbacks self-test 'list file': read {read_list(path)!r}")
            failed += 1
        with open(path, "w", encoding="utf-8") as f:
            f.write("HomePaneHost::Hooks 24\n")
        try:
            read_list(path)
            print("check_callbacks self-test 'bad list line': accepted")
            failed += 1
        except ValueError:
            pass
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    bags = tree_bags(ROOT)  # read once for the census, the total and the list's check
    found = census(ROOT, bags)
    total = census_total(ROOT, bags)
    if argv[1:] == ["--counts"]:
        for name, n in sorted(found.items(), key=lambda kv: (-kv[1], kv[0])):
            if n > MAX_CALLBACKS:
                print(f"{n} {name}")
        print(f"# {total} std::function data members in all", file=sys.stderr)
        return 0
    problems = problems_of(ROOT, read_list(LIST), bags)
    for p in problems:
        print(p)
    listed = read_list(LIST)
    print(f"check_callbacks: {total} std::function data members in all, {len(listed)} structs or classes "
          f"over {MAX_CALLBACKS} listed ({sum(listed.values())} members)")
    if problems:
        print(f"lint: a struct or class holds at most {MAX_CALLBACKS} std::function data members (a wider seam is an "
              "interface class); the ones still over are listed in scripts/callback_bags.txt, whose counts only go down",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
