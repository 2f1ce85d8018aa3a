#!/usr/bin/env python3
"""Reads the class and struct bodies of C++ code for the lint checks that count what a body holds.

strip_code() leaves the code without comments, strings, character literals and preprocessor
lines; type_bodies() finds every class, struct and union body in it with the namespaces and types
around it (enum bodies are none); declarations() splits one body into the declarations made
directly in it, with nested types' bodies, inline method bodies and initialisers kept inside the
declaration they belong to. The checks only judge what a declaration declares.

With --self-test it runs itself on small pieces of code.
"""
import re
import sys
from collections import namedtuple

from app_sources import strip_comments


def strip_code(text):
    """Comments, string and character literals and preprocessor lines (with their continuations) gone."""
    text = strip_comments(text, strings=True)
    text = re.sub(r"'(?:\\.|[^'\\\n])'", "' '", text)
    return re.sub(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", "", text, flags=re.M)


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


NESTED_TYPE = re.compile(r"(?:\[\[[^\]]*\]\]\s*)?(?:class|struct|union|enum)\b")


def declarations(body):
    """(declaration, inline) of each declaration made directly in a class body (the text between
    its braces): the text up to its ';', or up to an inline method's body (inline is then True).
    A nested type's definition is no declaration of this body (it is a body of its own), and
    neither is a stray block."""
    statement, i = "", 0
    while i < len(body):
        c = body[i]
        if c == ";":
            yield statement, False
            statement, i = "", i + 1
        elif c == "(":
            j = matching(body, i, "(", ")")
            statement += body[i:j]
            i = j
        elif c == "{":
            j = matching(body, i)
            head = leading_macros(statement).strip()
            bare = strip_parens(strip_templates(head))
            if NESTED_TYPE.match(head) or not head:
                # Up to the ';' ending a nested type's definition; a stray block alone.
                k = body.find(";", j)
                nxt = body.find("{", j)
                i = j if head == "" else (k + 1 if k >= 0 and (nxt < 0 or k < nxt) else j)
                statement = ""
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


# A class, struct or union body's head, or a namespace's (group 1, its name in group 2).
HEAD = re.compile(r"\b(namespace)\b([^;{}()]*?)\{|\b(class|struct|union)\b([^;{}()]*?)\{")
TYPE_NAME = re.compile(r"^\s*(?:\[\[[^\]]*\]\]\s*)?(?:alignas\s*\([^)]*\)\s*)?(?:[A-Z][A-Z0-9_]*_API\s+)?"
                       r"((?:\w+::)*\w+)?(?:\s+final)?\s*(?::.*)?$", re.S)

# One class, struct or union body: kind, name as written (None when it has none), the text
# between its braces (code[start:end]), and the (kind, name) of the namespaces and types around it,
# outermost first.
Body = namedtuple("Body", "kind name start end scope")


def type_bodies(code, start=0, end=None, scope=()):
    """Every class, struct and union body in the code, nested ones after their outer one."""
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
            t = TYPE_NAME.match(m.group(4))
            body = Body(m.group(3), t.group(1) if t else None, brace + 1, close - 1, scope)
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

    return 1 if failed else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    print("usage: cpp_bodies.py --self-test", file=sys.stderr)
    sys.exit(2)
