"""What the lint checks read: the C++ sources under app/ and their code without comments."""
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
