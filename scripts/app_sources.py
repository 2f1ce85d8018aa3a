"""What the lint checks read: the C++ sources under app/ and their code without comments; and
the planted trees their self-tests run on."""
import os
import re


def sources(root, folders=("app",)):
    """(path relative to root, full path) of every .h and .cpp under the folders (app/ unless told),
    resources left out, in order."""
    for folder in folders:
        for d, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = sorted(x for x in dirs if x != "resources")
            for f in sorted(files):
                if f.endswith((".h", ".cpp")):
                    full = os.path.join(d, f)
                    yield os.path.relpath(full, root).replace(os.sep, "/"), full


def strip_comments(text, strings=False):
    """The text without comments (block comments keep their lines); with strings, string
    literals are emptied first, so that a "//" inside one starts no comment."""
    text = re.sub(r"/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.S)
    if strings:
        text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    return re.sub(r"//[^\n]*", "", text)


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
