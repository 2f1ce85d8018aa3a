#!/usr/bin/env python3
"""Writes the licences of the libraries the program links, as JSON for the licences page.

Arguments: the output file, then the library files of the link line. Each file is looked up
in the Debian package database (dpkg -S); the libraries of one source package become one
entry with its version, home page, summary and the package's copyright file. A library that
cannot be looked up is still listed, with no licence text, and the build goes on.
"""
import json
import os
import subprocess
import sys


def run(args):
    try:
        return subprocess.run(args, capture_output=True, text=True, errors="replace", timeout=60).stdout
    except (OSError, subprocess.SubprocessError) as e:
        print("licences: %s failed: %s" % (args[0], e), file=sys.stderr)
        return ""


def owners(paths):
    """Map each path to its binary package (without the architecture)."""
    queries = []
    for p in paths:
        queries.append(p)
        # Merged /usr: a package may have registered the file under /lib.
        if p.startswith("/usr/lib/"):
            queries.append(p[len("/usr"):])
    found = {}
    for line in run(["dpkg", "-S"] + queries).splitlines():
        if ": " not in line:
            continue
        pkgs, path = line.split(": ", 1)
        pkg = pkgs.split(",")[0].strip().split(":")[0]
        found[path.strip()] = pkg
    result = {}
    for p in paths:
        pkg = found.get(p) or (found.get(p[len("/usr"):]) if p.startswith("/usr/lib/") else None)
        if pkg:
            result[p] = pkg
    return result


def sonames(paths):
    """The name each shared library is loaded by; none for other files."""
    names = {}
    current = None
    for line in run(["readelf", "-d"] + paths).splitlines():
        if line.startswith("File: "):
            current = line[len("File: "):].strip()
        elif current and "(SONAME)" in line and "[" in line:
            names[current] = line[line.index("[") + 1:line.rindex("]")]
    return names


def package_facts(pkgs):
    facts = {}
    if not pkgs:
        return facts
    fmt = "${Package}\t${source:Package}\t${Version}\t${Homepage}\t${binary:Summary}\n"
    for line in run(["dpkg-query", "-W", "-f=" + fmt] + sorted(pkgs)).splitlines():
        parts = line.split("\t")
        if len(parts) == 5:
            facts[parts[0]] = {"source": parts[1] or parts[0], "version": parts[2], "homepage": parts[3],
                               "summary": parts[4]}
    return facts


# Some copyright files name every source file (Boost's is 2 MB): above this size only the
# header, the paragraph of the files in general and the licence texts are kept.
LARGE = 256 * 1024


def shorten(text):
    paragraphs = text.split("\n\n")
    kept = [p for i, p in enumerate(paragraphs)
            if i == 0 or p.startswith("Files: *\n") or p.startswith("License:")]
    return "\n\n".join(kept) + "\n"


def copyright_text(pkg):
    try:
        with open("/usr/share/doc/%s/copyright" % pkg, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return ""
    if len(text) > LARGE and text.startswith("Format:"):
        text = shorten(text)
    return text


def main():
    if len(sys.argv) < 2:
        print("usage: collect_linked_licences.py OUTPUT [LIBRARY...]", file=sys.stderr)
        return 2
    out, files = sys.argv[1], sys.argv[2:]
    paths = sorted({os.path.realpath(f) for f in files if os.path.exists(f)})
    missing = sorted({f for f in files if not os.path.exists(f)})
    owner = owners(paths)
    facts = package_facts(set(owner.values()))
    soname = sonames(paths) if paths else {}
    entries = {}
    for p in paths:
        pkg = owner.get(p)
        fact = facts.get(pkg) if pkg else None
        key = fact["source"] if fact else os.path.basename(p)
        e = entries.setdefault(key, {"name": key, "packages": [], "version": "", "homepage": "",
                                     "description": "", "files": [], "text": ""})
        e["files"].append(soname.get(p) or os.path.basename(p))
        if fact:
            if pkg not in e["packages"]:
                e["packages"].append(pkg)
            e["version"] = e["version"] or fact["version"]
            e["homepage"] = e["homepage"] or fact["homepage"]
            e["description"] = e["description"] or fact["summary"]
            if not e["text"]:
                e["text"] = copyright_text(pkg)
    for f in missing:
        entries.setdefault(os.path.basename(f), {"name": os.path.basename(f), "packages": [], "version": "",
                                                 "homepage": "", "description": "", "files": [os.path.basename(f)],
                                                 "text": ""})
    unresolved = [e["name"] for e in entries.values() if not e["text"]]
    if unresolved:
        print("licences: no licence text found for " + ", ".join(sorted(unresolved)), file=sys.stderr)
    text = json.dumps({"libraries": sorted(entries.values(), key=lambda e: e["name"])}, indent=1,
                      ensure_ascii=False)
    try:
        with open(out, encoding="utf-8") as f:
            if f.read() == text:
                return 0  # unchanged: nothing rebuilds
    except OSError:
        pass
    os.makedirs(os.path.dirname(out) or ".", exist_ok=True)
    with open(out + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(out + ".tmp", out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
