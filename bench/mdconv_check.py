#!/usr/bin/env python3
"""Runs mdconv over Markdown files and checks that a second trip through the draft
changes nothing and that no word of the input is lost.

usage: mdconv_check.py MDCONV FILE.md...   (gzipped .md.gz files are unpacked first)
Exit codes: 0 all files pass, 1 a file failed a check, 2 bad arguments."""
import collections, gzip, os, re, subprocess, sys, tempfile

WORD = re.compile(r"[^\W\d_]+", re.UNICODE)
# A link that shows its own address ("[https://x](https://x)") is written as the bare
# address: its words are in the text once, not twice.
SELF_LINK = re.compile(r"\[([^\]\s]+)\]\(\1\)")


# Markup, not text: HTML comments and tags, link and picture targets, task boxes.
MARKUP = re.compile(r"<!--.*?-->|</?[A-Za-z][^<>]*>|\]\([^()]*\)|^\s*[-*+] \[[ xX]\]",
                    re.DOTALL | re.MULTILINE)


def words(text):
    # Letters only: numbers of ordered items are renumbered by the dialect.
    return collections.Counter(WORD.findall(MARKUP.sub("]", SELF_LINK.sub(r"\1", text))))


def run(tool, path):
    out = subprocess.run([tool, "--round-trip", path], capture_output=True)
    if out.returncode != 0:
        raise RuntimeError(out.stderr.decode("utf-8", "replace").strip())
    return out.stdout.decode("utf-8")


def main():
    if len(sys.argv) < 3 or sys.argv[1] in ("-h", "--help"):
        print(__doc__)
        return 0 if len(sys.argv) == 2 else 2
    tool, files = sys.argv[1], sys.argv[2:]
    failed = 0
    total_bytes = 0
    total_words = 0
    with tempfile.TemporaryDirectory() as work:
        for path in files:
            src = path
            if path.endswith(".gz"):
                src = os.path.join(work, "in.md")
                with gzip.open(path, "rb") as f, open(src, "wb") as o:
                    o.write(f.read())
            try:
                original = open(src, encoding="utf-8").read()
            except UnicodeDecodeError:
                print(f"skip (not UTF-8): {path}")
                continue
            total_bytes += len(original.encode("utf-8"))
            total_words += sum(words(original).values())
            try:
                first = run(tool, src)
                mid = os.path.join(work, "first.md")
                with open(mid, "w", encoding="utf-8") as o:
                    o.write(first)
                second = run(tool, mid)
            except RuntimeError as e:
                print(f"FAIL {path}: {e}")
                failed += 1
                continue
            lost = words(original) - words(first)
            problems = []
            if first != second:
                problems.append("second trip changed the Markdown")
            if lost:
                problems.append("lost words: " + ", ".join(sorted(lost)[:10]))
            if problems:
                failed += 1
                print(f"FAIL {path}: " + "; ".join(problems))
            else:
                print(f"ok   {path}")
    print(f"{len(files) - failed}/{len(files)} files pass, {failed} failures, {total_words} words, {total_bytes} bytes of input")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
