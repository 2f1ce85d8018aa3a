#!/usr/bin/env python3
"""Keeps the home page a thin window and the open vault reached through its session.

1. `HomePage::` is defined only in app/main/home_page.cpp: what the page does beyond its
   layout and wiring belongs to an owner of its own (app/main/window_vault, home_navigation,
   note_actions, vault_services, ...), not to another home_page_*.cpp.
2. A per-vault service's `instance()` (the store, the file, note, creation, resolver, derived,
   tag, history, image, ink and knowledge services) is called only by the service itself and
   by the session that owns it; other code is handed the session or a narrow interface of it.
   The callers that are still left are listed in CALLERS with their number of calls: a file
   over its number, or a file not listed, fails; a listed file with fewer calls fails too, so
   the list only shrinks (lower the number, drop the line).

With --self-test it runs itself on small trees; --counts prints the calls found per file.
"""
import os
import re
import sys

from app_sources import read_code, sources, verdict, write_tree

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

SERVICES = {
    "EncryptedRepo": ("app/services/store/enc_store",),
    "FileService": ("app/services/notes/file_service",),
    "NoteService": ("app/services/notes/note_service",),
    "NoteCreationService": ("app/services/notes/note_creation_service",),
    "NoteResolver": ("app/services/notes/note_resolver",),
    "KnowledgeService": ("app/services/session/knowledge_service",),
    "InkStrokeStore": ("app/services/notes/ink_stroke_store",),
    "DerivedService": ("app/core/derived/derived_service",),
    "TagServiceV2": ("app/core/tags/tag_service",),
    "NoteHistoryService": ("app/core/history/note_history_service",),
    "ImageLruCache": ("app/core/cache/image_lru_cache",),
}
# The session builds and wires the services: it may name every one of them.
OWNERS = ("app/services/session/vault_session",)

# file -> calls still made there (only ever lowered).
CALLERS = {}

CALL = re.compile(r"\b(" + "|".join(SERVICES) + r")::instance\s*\(\s*\)")
DEFINITION = re.compile(r"^[^\s/#].*\bHomePage::~?\w+\s*\(", re.M)


def counts_of(root):
    out, defs = {}, []
    for rel, full in sources(root):
        code = read_code(full)
        if rel != "app/main/home_page.cpp" and rel.endswith(".cpp"):
            for m in DEFINITION.finditer(code):
                defs.append(f"{rel}:{code.count(chr(10), 0, m.start()) + 1}: HomePage:: defined outside app/main/home_page.cpp")
        if rel.startswith(OWNERS):
            continue
        n = sum(1 for m in CALL.finditer(code) if not rel.startswith(SERVICES[m.group(1)]))
        if n:
            out[rel] = n
    return out, defs


def problems_of(root, callers):
    found, problems = counts_of(root)
    for rel, n in sorted(found.items()):
        allowed = callers.get(rel, 0)
        if n > allowed:
            problems.append(f"{rel}: {n} per-vault instance() calls, {allowed} allowed (take the session instead)")
    for rel, allowed in sorted(callers.items()):
        if found.get(rel, 0) < allowed:
            problems.append(f"{rel}: {found.get(rel, 0)} per-vault instance() calls left, the list says {allowed}: lower it")
    return problems


def self_test():
    import tempfile

    cases = [
        ("sound", {"app/main/home_page.cpp": "void HomePage::save() {}", "app/ui/a.cpp": "void f(VaultSession& s) { s.notes(); }"}, {}, ""),
        ("page elsewhere", {"app/main/home_page_x.cpp": "QCoro::Task<void> HomePage::quit() {}"}, {}, "defined outside"),
        ("unlisted caller", {"app/ui/a.cpp": "auto& n = NoteService::instance();"}, {}, "0 allowed"),
        ("listed caller", {"app/ui/a.cpp": "auto& n = NoteService::instance();"}, {"app/ui/a.cpp": 1}, ""),
        ("list outgrows the code", {"app/ui/a.cpp": "// NoteService::instance()"}, {"app/ui/a.cpp": 1}, "lower it"),
        ("own service and session", {"app/services/notes/note_service.cpp": "NoteService& NoteService::instance() { return x; }",
                                     "app/services/session/vault_session.cpp": "FileService::instance();"}, {}, ""),
    ]
    failed = 0
    for name, files, callers, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files, "\n")
            found = "\n".join(problems_of(root, callers))
            failed += verdict("check_home_page", name, expected, found)
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if argv[1:] == ["--counts"]:
        found, _ = counts_of(ROOT)
        for rel, n in sorted(found.items()):
            print(f'    "{rel}": {n},')
        print(f"# {sum(found.values())} calls in {len(found)} files", file=sys.stderr)
        return 0
    problems = problems_of(ROOT, CALLERS)
    for p in problems:
        print(p)
    if problems:
        print("lint: the home page defines only its layout and wiring in home_page.cpp; the vault's "
              "services are reached through the session", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
