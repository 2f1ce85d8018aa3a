#!/usr/bin/env python3
"""Reads the class and struct bodies of C++ code for the lint checks that count what a body holds.

strip_code() leaves the code without comments, preprocessor lines and the contents of string and
character literals, every line kept; type_bodies() finds every class, struct and union body in it,
with the namespaces and types around it (enum bodies are none, nor are forward declarations);
declarations() splits one body into the declarations made directly in it: an inline method's body
and a nested type's body are no part of them, initialisers and a constructor's braced list are.
The checks only judge what a declaration declares.

With --self-test it runs itself on small pieces of code.
"""
import re
import sys
from collections import namedtuple

from app_sources import strip_comments


def strip_code(text):
    """The code without comments, preprocessor lines (with their continuations) and the contents
    of string and character literals, every line kept."""
    return re.sub(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", lambda m: "\n" * m.group(0).count("\n"),
                  strip_comments(text, strings=True), flags=re.M)


def matching(text, i, open_ch="{", close_ch="}"):
    """Index just past the bracket that closes the one at i (the end of the text when none does)."""
    depth = 0
    for j in range(i, len(text)):
        c = text[j]
        if c == open_ch:
            depth += 1
        elif c == close_ch:
            depth -= 1
            if depth == 0:
                return j + 1
    return len(text)


def strip_nested(s, pattern, repl):
    """s with pattern replaced until nothing changes (innermost brackets first)."""
    prev = None
    while prev != s:
        prev = s
        s = re.sub(pattern, repl, s)
    return s


def strip_templates(s):
    """s without its template argument lists."""
    return strip_nested(s, r"<[^<>;{}]*>", "")


def strip_parens(s):
    """s with every parenthesised group emptied to ()."""
    return strip_nested(s, r"\([^()]*\)", "()")


ACCESS = re.compile(r"(?<![:\w])(?:public|private|protected|Q_SIGNALS|signals|Q_SLOTS|slots)(?:\s+(?:Q_SLOTS|slots))?\s*:(?!:)")
QT_MACRO = re.compile(r"^\s*Q_[A-Z_]+\b\s*")


def leading_macros(s):
    """Drops the access specifiers and Qt macros (Q_OBJECT, Q_PROPERTY(...)) before a declaration."""
    while True:
        s = ACCESS.sub(" ", s)
        m = QT_MACRO.match(s)
        if not m:
            return s
        rest = s[m.end():]
        if rest.startswith("("):
            rest = rest[matching(rest, 0, "(", ")"):]
        s = rest


# An operator's name ("operator==", "operator()"), whose symbols are no initialiser or call.
OPERATOR = re.compile(r"\boperator\s*(?:\(\s*\)|\[\s*\]|[^\w\s(]+)")
NESTED_TYPE = re.compile(r"(?:\[\[[^\]]*\]\]\s*)?(?:class|struct|union|enum)\b")
TYPE_NAME = re.compile(r"(?:\[\[[^\]]*\]\]\s*)?(?:enum\s+)?(?:class|struct|union|enum)\b(?:\s*\[\[[^\]]*\]\])*"
                       r"(?:\s*alignas\s*\([^()]*\))?(?:\s+[A-Z][A-Z0-9_]*_API)?(?:\s+(\w+))?")


def declarations(body):
    """(declaration, inline) of each declaration made directly in a class body (the text between
    its braces): the text up to its ';', or up to an inline method's body (inline is then True).
    A nested type's definition is no declaration of this body (it is a body of its own), and
    neither is a stray block; the declarators after a nested type's body (`enum class K { a } k;`)
    are one, of that type (`K k`)."""
    statement, i = "", 0
    typed = None  # the nested type just defined, while nothing but it stands in the statement
    while i < len(body):
        c = body[i]
        if c == ";":
            if statement.strip() != typed:
                yield statement, False
            statement, typed, i = "", None, i + 1
        elif c == "(":
            j = matching(body, i, "(", ")")
            statement += body[i:j]
            i = j
        elif c == "{":
            j = matching(body, i)
            head = leading_macros(statement).strip()
            bare = strip_parens(strip_templates(OPERATOR.sub("operator", head)))
            if NESTED_TYPE.match(head) or not head:
                typed = (TYPE_NAME.match(head).group(1) or "") if head else None
                statement, i = typed or "", j
            elif "(" in bare.split("=")[0] and "=" not in bare and body[j:].lstrip()[:1] not in (",", "{"):
                # An inline method's body ends its declaration (a braced initialiser in a
                # constructor's list is followed by the next one or by the body).
                yield statement, True
                statement, i = "", j
                if body[i:].lstrip().startswith(";"):
                    i = body.index(";", i) + 1
            else:
                statement += body[i:j]
                i = j
        else:
            statement += c
            i += 1


# A namespace's head (group 1, its name in group 2), or a class, struct or union body's (kind in
# group 3, name as written in group 4, None for an anonymous one): attributes, alignas, an export
# macro, a specialisation's arguments, final and the bases may come between the kind and the brace.
HEAD = re.compile(r"\b(namespace)\b([^;{}()]*?)\{|"
                  r"\b(class|struct|union)\b(?:\s*\[\[[^\]]*\]\])*(?:\s*alignas\s*\([^()]*\))?(?:\s+[A-Z][A-Z0-9_]*_API)?"
                  r"(?:\s+((?:\w+::)*\w+)(?:\s*<[^;{}()]*>)?)?(?:\s+final)?\s*(?::(?!:)[^;{}()]*)?\{")

# One class, struct or union body: its kind, its name as written (None when it has none), the text
# between its braces (code[start:end]) and the (kind, name) of the namespaces and types around it,
# outermost first (an anonymous namespace's name is "").
Body = namedtuple("Body", "kind name start end scope")


def enclosing_class(body):
    """The name of the nearest named class or struct around a body, or None."""
    names = [name for kind, name in body.scope if kind in ("class", "struct") and name]
    return names[-1] if names else None


def type_bodies(code, start=0, end=None, scope=()):
    """Every class, struct and union body in the code (function bodies searched too), each nested
    one after the one around it."""
    out = []
    end = len(code) if end is None else end
    i = start
    while True:
        m = HEAD.search(code, i, end)
        if not m:
            return out
        brace = m.end() - 1
        close = matching(code, brace)
        if m.group(1):
            name = m.group(2).strip()
            out += type_bodies(code, brace + 1, close - 1, scope + (("namespace", name),))
        elif not re.search(r"\benum\s*$", code[max(0, m.start() - 12): m.start()]):
            body = Body(m.group(3), m.group(4), brace + 1, close - 1, scope)
            out.append(body)
            out += type_bodies(code, brace + 1, close - 1, scope + ((body.kind, body.name),))
        i = close


def self_test():
    failed = 0

    def check(name, got, expected):
        nonlocal failed
        if got != expected:
            print(f"cpp_bodies self-test {name!r}: expected {expected!r}, got {got!r}")
            failed += 1

    def bodies(text):
        code = strip_code(text)
        return [f"{b.kind} " + "::".join([n or "?" for _, n in b.scope if _ != "namespace" or n] + [b.name or "?"])
                + " {" + " ".join(code[b.start:b.end].split()) + "}" for b in type_bodies(code)]

    cases = [
        ("nested types are bodies of their own",
         "namespace a::b {\nclass Outer {\n    struct Inner { int x; };\n    union { int u; float f; };\n};\n}\n",
         ["class a::b::Outer {struct Inner { int x; }; union { int u; float f; };}",
          "struct a::b::Outer::Inner {int x;}", "union a::b::Outer::? {int u; float f;}"]),
        ("enum bodies are none", "enum class Kind : quint8 { a, b };\nenum struct E { c };\nenum F { d };\nstruct After {};\n",
         ["struct After {}"]),
        ("forward and friend declarations are none",
         "class Fwd;\nstruct Later;\nclass Host {\n    friend class Fwd;\n    friend struct Later;\n};\n",
         ["class Host {friend class Fwd; friend struct Later;}"]),
        ("templates with commas and specialisations",
         "template <class T, class U = std::map<int, T>>\nstruct Pair : Base<T, U> { T t; };\n"
         "template <>\nstruct std::hash<skerrow::NoteId> { size_t operator()(const NoteId&) const; };\n",
         ["struct Pair {T t;}", "struct std::hash {size_t operator()(const NoteId&) const;}"]),
        ("attributes, export macro, final and bases",
         "class [[nodiscard]] SKERROW_APP_API Widget final : public QObject, private Mixin<int, int> { int w; };\n"
         "struct alignas(16) Packed { char c; };\n",
         ["class Widget {int w;}", "struct Packed {char c;}"]),
        ("braces in comments, strings and characters",
         "// struct Gone {\n/* class Gone2 { */\nconst char* s = \"struct Gone3 {\";\n"
         "struct Real {\n    QString open = \"{\";\n    char close = '}';  // }\n    int n;\n};\n"
         "#define BODY struct Gone4 {\n",
         ["struct Real {QString open = \"\"; char close = ' '; int n;}"]),
        ("elaborated types and local classes",
         "struct stat st{};\nstruct tm* when() { return nullptr; }\nvoid f() {\n    struct Local { int a; };\n}\n",
         ["struct Local {int a;}"]),
    ]
    for name, text, expected in cases:
        check(name, bodies(text), expected)

    def split(body):
        return [(" ".join(leading_macros(s).split()), inline) for s, inline in declarations(strip_code(body))]

    cases = [
        ("data members, inline methods and nested types",
         "    Q_OBJECT\n    Q_PROPERTY(int a READ a)\npublic:\n    int a = 0, b{1};\n"
         "    int f() const { if (a) { return b; } return 0; }\n"
         "    std::map<int, std::pair<int, int>> m;\n    struct Inner { int z; };\n    enum class K { x, y };\n"
         "    Inner inner;\n",
         [("int a = 0, b{1}", False), ("int f() const", True), ("std::map<int, std::pair<int, int>> m", False),
          ("Inner inner", False)]),
        ("declarators after a nested type's body",
         "    enum class VAlign : quint8 { top, bottom } valign = VAlign::top;\n    struct { int a; } state_, *other_;\n"
         "    struct Inner { int z; };\n    union { int u; };\n    int after_;\n",
         [("VAlign valign = VAlign::top", False), ("state_, *other_", False), ("int after_", False)]),
        ("operator() and a constructor's braced initialisers",
         "    bool operator()(int a, int b) const { return a < b; }\n"
         "    Big(int n) : a_{n}, b_{2} { run(); };\n    int a_;\n",
         [("bool operator()(int a, int b) const", True), ("Big(int n) : a_{n}, b_{2}", True), ("int a_", False)]),
        ("an inline operator with '=' in its name ends its declaration",
         "    bool operator==(const A& o) const { return x == o.x; }\n    A& operator=(const A& o) { x = o.x; return *this; }\n"
         "    int operator[](int i) const { return i; }\n    int after_;\n",
         [("bool operator==(const A& o) const", True), ("A& operator=(const A& o)", True), ("int operator[](int i) const", True),
          ("int after_", False)]),
        ("friends and forward declarations",
         "    friend class Other;\n    class Fwd;\n    friend bool less(const A& a, const A& b) { return a.x < b.x; }\n"
         "    int after_;\n",
         [("friend class Other", False), ("class Fwd", False), ("friend bool less(const A& a, const A& b)", True),
          ("int after_", False)]),
        ("initialisers keep their braces",
         "    std::function<void(int)> cb_ = [](int) { call(); };\n    QTimer timer_{this};\n    int n_;\n",
         [("std::function<void(int)> cb_ = [](int) { call(); }", False), ("QTimer timer_{this}", False), ("int n_", False)]),
        ("raw strings, a quote as a character and comment marks in strings",
         "    const char* sheet = R\"x(a { \"b\": 1; }\n)x\";\n"
         "    bool q(QChar c) const { if (c == '\"') { return s == \"x\"; } return false; }\n"
         "    QString open = \"/*\";\n    int big = 1'000'000;\n    QString close = \"*/\";\n",
         [("const char* sheet = R\"\"", False), ("bool q(QChar c) const", True), ("QString open = \"\"", False),
          ("int big = 1'000'000", False), ("QString close = \"\"", False)]),
        ("strings and comments with braces and semicolons",
         "    QString a = \"{;\";  // b; {\n    /* int c; { */\n    char d = ';';\n",
         [("QString a = \"\"", False), ("char d = ' '", False)]),
    ]
    for name, body, expected in cases:
        check(name, split(body), expected)
    text = "a = R\"(\n{\n)\";  /* b\n */ c = \"\\\"\";\n#define D \\\n  {\nint e;\n"
    check("lines are kept", strip_code(text).split("\n"), ['a = R""', "", ";      ", "    c = \"\";", "", "", "int e;", ""])
    check("literals kept, comments gone", strip_comments('u = "http://a"; // b\nc = \'"\'; d = "/*"; /* e */ f = 1\'0;\n'),
          'u = "http://a"; \nc = \'"\'; d = "/*";         f = 1\'0;\n')
    check("columns kept", strip_comments('a = "x//y"; // c\nb = R"(\n)" + \'q\' + 1\'0; /* d */\n', strings=True, columns=True),
          'a = "    ";     \nb = R" \n " + \' \' + 1\'0;        \n')
    check("an unclosed bracket ends at the end", matching("{ ( }", 2, "(", ")"), 5)
    return 1 if failed else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    print("usage: cpp_bodies.py --self-test", file=sys.stderr)
    sys.exit(2)
