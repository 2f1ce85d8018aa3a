"""What the lint checks read: the C++ sources under app/ and their code without comments; and
the planted trees their self-tests run on."""
import os
import re


def sources(root, folders=("app",), endings=(".h", ".cpp")):
    """(path relative to root, full path) of every .h and .cpp (or file of the endings given) under
    the folders (app/ unless told), resources left out, in order."""
    for folder in folders:
        for d, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = sorted(x for x in dirs if x != "resources")
            for f in sorted(files):
                if f.endswith(endings):
                    full = os.path.join(d, f)
                    yield os.path.relpath(full, root).replace(os.sep, "/"), full


RAW_STRING = re.compile(r'R"([^()\\\s"]{0,16})\(')
LITERAL_PREFIXES = ("", "u8", "u", "U", "L")
LITERAL_OR_COMMENT = re.compile(r"//|/\*|\"|'")
QUOTED = re.compile(r'"(?:\\.|[^"\\\n])*"')
CHARACTER = re.compile(r"'(?:\\.|[^'\\\n])'")


def word_before(text, i):
    j = i
    while j > 0 and (text[j - 1].isalnum() or text[j - 1] == "_"):
        j -= 1
    return text[j:i]


def strip_comments(text, strings=False, columns=False):
    """The text without comments (a block comment keeps its lines); with strings, the contents of
    string literals (raw ones included, their lines kept) and character literals are emptied too;
    with columns, what goes is blanked instead, so that every line and column stays where it was
    (a literal keeps its quotes). Read in one pass, so that a "//" or "/*" inside a literal starts
    no comment, a quote written as a character ('"') starts no string and a digit separator
    (1'000) is no quote."""
    out, i, n = [], 0, len(text)
    while True:
        m = LITERAL_OR_COMMENT.search(text, i)
        if not m:
            out.append(text[i:])
            break
        k = m.start()
        out.append(text[i:k])
        c = m.group(0)
        if c == "//":
            j = text.find("\n", k)
            j = n if j < 0 else j
            out.append(" " * (j - k) if columns else "")
            i = j
        elif c == "/*":
            j = text.find("*/", k + 2)
            j = n if j < 0 else j + 2
            out.append(blank(text[k:j]))
            i = j
        elif c == '"':
            raw = k and text[k - 1] == "R" and word_before(text, k - 1) in LITERAL_PREFIXES and RAW_STRING.match(text, k - 1)
            if raw:
                end = text.find(")" + raw.group(1) + '"', raw.end())
                j = n if end < 0 else end + len(raw.group(1)) + 2
            else:
                q = QUOTED.match(text, k)
                j = q.end() if q else -1
            if j < 0:
                out.append(c)  # an unclosed quote stays
                i = k + 1
            else:
                out.append(emptied(text[k:j], strings, columns))
                i = j
        else:
            q = None if word_before(text, k)[:1].isdigit() else CHARACTER.match(text, k)
            out.append(emptied(q.group(0), strings, columns) if q else c)
            i = q.end() if q else k + 1
    return "".join(out)


def blank(s):
    return re.sub(r"[^\n]", " ", s)


def emptied(literal, strings, columns):
    """A literal as the stripped text holds it: as written, or emptied (its lines kept, or with
    columns its length too)."""
    if not strings:
        return literal
    if columns:
        return literal[0] + blank(literal[1:-1]) + literal[-1]
    return literal[0] * 2 + "\n" * literal.count("\n") if literal[0] == '"' else "' '"


def read_code(full, strings=False):
    return strip_comments(open(full, encoding="utf-8", errors="replace").read(), strings)


def write_tree(root, files, end=""):
    """Writes a self-test's planted tree: each text of files ({path under root: text}) with end after it."""
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text + end)


def verdict(check, case, expected, found):
    """1, said, when a self-test case's problems (found) miss the one expected or, none expected,
    are any; else 0."""
    if (expected and expected not in found) or (not expected and found):
        print(f"{check} self-test {case!r}: expected {expected or 'no problem'!r}, got {found!r}")
        return 1
    return 0
