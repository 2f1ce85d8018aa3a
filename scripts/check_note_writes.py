#!/usr/bin/env python3
"""Fails on a note write made straight on the store outside the note door.

Every note write of the open vault goes through the session's catalogue
(`session->notes()`, services/session/note_catalogue.h), which announces it as a "note
changed" event; the derived (search) index, history and sync follow that event,
so a write made on the store (`EncryptedRepo`) itself is missed by all of them.

The check looks at every call of a note-writing store function (WRITES) under
app/ and fails when its receiver is the store: an accessor that gives it
(`store()`, `storeShared()`, `repo()`, `currentStore()`, `EncryptedRepo::instance()`
and every other function declared to return one), or a name declared with the
store's type (`EncryptedRepo&`, `std::shared_ptr<EncryptedRepo>`, a weak pointer's
`lock()`, `auto x = <store>`, a lambda's `x = <store>` capture, a member of such
a type). The note door itself (app/services/{notes,session,store}/note_*,
app/services/store/enc_store*) is
where these calls belong; a vault that no session has open (the target of a move into
another vault) has its own door there too (services/session/note_catalogue_target).
EXCEPTIONS names the few other files that may make
some of them, each with its reason; an exception that no longer matches a call
fails too, so the list cannot outgrow the code.

With --self-test it runs itself on small trees.
"""
import os
import re
import sys

from app_sources import sources, strip_comments, write_tree

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

# The store's functions that change a note: its document, its index record, its keys, or
# whether it exists. saveAttachment is not among them: it stores bytes beside a note and
# changes neither its document nor its record; what makes an attachment part of a note is the
# document's reference to it, and that write goes through the door and is announced.
WRITES = (
    "batchUpdateMeta", "updateIndexMeta", "insertIndexRecord", "updateCreatedMs", "importNotes", "create",
    "writePrimaryJson", "setNotePassword", "clearNotePassword", "moveToTrash", "batchMoveToTrash",
    "restoreFromTrash", "deleteForever", "deleteAllTrashed", "mergeIndexFromSync", "pruneOrphanedRecords",
)

# The note door: the catalogue, the note service and the store itself.
ALLOWED_PREFIXES = ("app/services/notes/note_", "app/services/session/note_", "app/services/store/note_",
                    "app/services/store/enc_store")

# file -> (the calls it may make, why)
EXCEPTIONS = {
    "app/services/store/vault_housekeeping.cpp": (
        {"deleteForever"},
        "the purge of old trash; its one caller is NoteCatalogue::purgeOldTrash, which announces "
        "every note it removed as \"purged\"",
    ),
}

# Helpers that make such writes on the store they are given: called from the note door only.
HELPERS = {
    "housekeeping::purgeOldTrash": "the purge of old trash deletes notes for good: NoteCatalogue::purgeOldTrash",
}

# Functions that give the store, besides those declared to return it (found in the headers).
ACCESSORS = {"store", "storeShared", "repo", "repoShared", "currentStore"}

REPO_TYPE = (r"(?:(?:const\s+)?std::(?:shared|weak)_ptr\s*<\s*(?:const\s+)?EncryptedRepo\s*>\s*(?:const\s*)?[&*]?"
             r"|(?:const\s+)?EncryptedRepo\s*(?:const\s*)?[&*]+)")
TYPED_NAME = re.compile(REPO_TYPE + r"\s*(\w+)\s*(?=[;,)=({\[]|$)", re.M)
FIELD = re.compile(REPO_TYPE + r"\s*(\w+)\s*(?:;|=(?!=)|\{)")
RETURNS = re.compile(r"(?:QCoro::Task\s*<\s*" + REPO_TYPE + r"\s*>|" + REPO_TYPE + r")\s*(?:\w+::)*(\w+)\s*\(")
AUTO_NAME = re.compile(r"\bauto\s*[&*]?\s*(\w+)\s*=(?!=)")
CAPTURES = re.compile(r"\[([^\[\]]*)\]\s*(?=\(|\{|mutable|->)")
CALL = re.compile(r"(->|\.)\s*(" + "|".join(WRITES) + r")\s*\(")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)
KEYWORDS = {"return", "co_return", "co_await", "if", "while", "for", "switch", "sizeof", "new", "delete", "case"}


def strip_code(text):
    """Comments, strings and character literals blanked out; lines and columns kept."""
    return strip_comments(text, strings=True, columns=True)


def blocks_of(code):
    """Each brace block as (open, close); unbalanced ends close at the end of the text."""
    stack, blocks = [], []
    for i, c in enumerate(code):
        if c == "{":
            stack.append(i)
        elif c == "}" and stack:
            blocks.append((stack.pop(), i))
    blocks += [(s, len(code)) for s in stack]
    return sorted(blocks)


def enclosing(blocks, pos):
    best = (-1, -1)
    for o, c in blocks:
        if o < pos < c and o > best[0]:
            best = (o, c)
        if o > pos:
            break
    return best if best[0] >= 0 else None


def is_function_body(code, open_pos):
    head = code[:open_pos].rstrip()
    start = max(head.rfind(";"), head.rfind("{"), head.rfind("}"))
    head = head[start + 1:]
    return ")" in head and not re.search(r"\b(class|struct|namespace|enum|union)\b", head)


def scope_of(code, blocks, pos):
    """Where a name declared at pos is seen: its block, the body after a parameter list, or the
    whole file for class members and names at namespace level."""
    depth, i = 0, pos
    block = enclosing(blocks, pos)
    floor = block[0] if block else -1
    while i > floor:
        i -= 1
        if code[i] == ")":
            depth += 1
        elif code[i] == "(":
            if depth == 0:
                break
            depth -= 1
        elif code[i] in ";{}" and depth == 0:
            i = floor
            break
    if i > floor and code[i] == "(" and re.search(r"\b(if|while|for|switch)\s*$", code[:i]):
        return block or (0, len(code))  # "if (auto x = ...)": seen in the block around it
    if i > floor and code[i] == "(":  # a parameter: the body that follows its list
        d, j = 0, i
        while j < len(code):
            if code[j] == "(":
                d += 1
            elif code[j] == ")":
                d -= 1
            elif code[j] == "{" and d == 0:
                for o, c in blocks:
                    if o == j:
                        return (o, c)
                break
            elif code[j] == ";" and d == 0:
                break
            j += 1
        return None
    if block is None or not is_function_body(code, block[0]):
        return (0, len(code))
    return block


def expression_end(code, start):
    """The end of the expression that starts at start (at ; or , or a closing bracket of depth 0)."""
    d, j = 0, start
    while j < len(code):
        c = code[j]
        if c in "([{":
            d += 1
        elif c in ")]}":
            if d == 0:
                return j
            d -= 1
        elif c in ";," and d == 0:
            return j
        j += 1
    return j


def receiver_before(code, end):
    """The receiver expression that ends at end (just before "." or "->")."""
    j = end
    while j > 0 and code[j - 1].isspace():
        j -= 1
    start = j
    while start > 0:
        c = code[start - 1]
        if c in ")]":
            close, opening, d = c, "(" if c == ")" else "[", 0
            k = start - 1
            while k >= 0:
                if code[k] == close:
                    d += 1
                elif code[k] == opening:
                    d -= 1
                    if d == 0:
                        break
                k -= 1
            start = k
        elif c.isalnum() or c == "_":
            start -= 1
        elif code[start - 2:start] in ("->", "::"):
            start -= 2
        elif c == "." or c == "*":
            start -= 1
        elif c == ">" and re.search(r"<[\w:\s,<>]*>$", code[:start]):  # template arguments
            k = code.rfind("<", 0, start)
            start = k
        else:
            break
    word = re.match(r"(\w+)", code[start:j])
    if word and word.group(1) in KEYWORDS:
        start += len(word.group(1))
    return code[start:j].strip()


class Names:
    def __init__(self, accessors, fields):
        self.accessors = accessors  # functions that give the store
        self.fields = fields  # members of the store's type in the headers a file includes
        self.scoped = []  # (name, scope start, scope end, declared at)

    def known(self, name, pos):
        if name in self.fields:
            return True
        return any(n == name and s <= pos <= e and d <= pos for n, s, e, d in self.scoped)

    def is_store(self, expr, pos):
        e = expr.strip()
        e = re.sub(r"^co_await\s+", "", e)
        while e.startswith("(") and expression_end(e, 1) == len(e) - 1:
            e = e[1:-1].strip()
        e = e.lstrip("*&").strip()
        e = re.sub(r"^this\s*->\s*", "", e)
        e = re.sub(r"^std::move\s*\((.*)\)$", r"\1", e, flags=re.S).strip()
        if re.fullmatch(r"(?:::)?(?:skerrow::)?EncryptedRepo::instance\s*\(\s*\)", e):
            return True
        m = re.search(r"(\w+)\s*(?:<[^<>]*>)?\s*\([^()]*\)$", e) if e.endswith(")") else None
        if m:
            name, head = m.group(1), e[:m.start()].rstrip()
            if name == "lock" and (head.endswith(".") or head.endswith("->")):
                return self.is_store(head.rstrip(".->"), pos)
            if name in ("get", "operator*"):
                return self.is_store(head.rstrip(".->"), pos)
            # A function that gives the store (a static one only by its class's name, above).
            return name in self.accessors and not head.endswith("::")
        m = re.fullmatch(r"(?:.*(?:\.|->))?\s*(\w+)", e, re.S)
        if not m:
            return False
        name = m.group(1)
        if e == name:
            return self.known(name, pos)
        return name in self.fields


def header_fields_and_accessors(root):
    fields, accessors = {}, set(ACCESSORS)
    for rel, full in sources(root):
        if not rel.endswith(".h"):
            continue
        rel = rel.removeprefix("app/")
        code = strip_code(open(full, encoding="utf-8", errors="replace").read())
        fields[rel] = {m.group(1) for m in FIELD.finditer(code)}
        for m in RETURNS.finditer(code):
            if rel.startswith("services/store/enc_store") and m.group(1) == "instance":
                continue  # EncryptedRepo::instance(), matched by its qualified name
            if m.group(1) not in ("operator",):
                accessors.add(m.group(1))
    return fields, accessors


def problems_in(rel, text, header_fields, accessors):
    code = strip_code(text)
    blocks = blocks_of(code)
    included = set()
    for inc in INCLUDE.findall(text):
        included |= header_fields.get(inc, set())
    own = header_fields.get(rel[len("app/"):], set()) if rel.endswith(".h") else set()
    names = Names(accessors, included | own)

    def declare(name, pos):
        scope = scope_of(code, blocks, pos)
        if scope and (name, scope[0], scope[1], pos) not in names.scoped:
            names.scoped.append((name, scope[0], scope[1], pos))
            return True
        return False

    for m in TYPED_NAME.finditer(code):
        if m.group(1) not in KEYWORDS:
            declare(m.group(1), m.start(1))
    # Names given a store by "auto x = ..." or a lambda capture "x = ...": until nothing new.
    changed = True
    while changed:
        changed = False
        for m in AUTO_NAME.finditer(code):
            expr = code[m.end():expression_end(code, m.end())]
            if names.is_store(expr, m.start()):
                changed |= declare(m.group(1), m.start(1))
        for m in CAPTURES.finditer(code):
            items, base = m.group(1), m.start(1)
            for item in re.finditer(r"(?:^|,)\s*&?\s*(\w+)\s*=(?!=)", items):
                expr_start = base + item.end()
                expr = code[expr_start:expression_end(code, expr_start)]
                if names.is_store(expr, m.start()):
                    lam = enclosing(blocks, code.find("{", m.end()) + 1)
                    if lam and (item.group(1), lam[0], lam[1], lam[0]) not in names.scoped:
                        names.scoped.append((item.group(1), lam[0], lam[1], lam[0]))
                        changed = True
    out = []
    for helper in HELPERS:
        for m in re.finditer(r"(?<![\w:])(?:skerrow::)?" + re.escape(helper) + r"\s*\(", code):
            out.append((rel, code.count("\n", 0, m.start()) + 1, helper, "the store it is given"))
    for m in CALL.finditer(code):
        receiver = receiver_before(code, m.start())
        if receiver and names.is_store(receiver, m.start()):
            line = code.count("\n", 0, m.start()) + 1
            out.append((rel, line, m.group(2), receiver))
    return out


def problems_of(root):
    header_fields, accessors = header_fields_and_accessors(root)
    found, used = [], set()
    for rel, full in sources(root):
        if rel.startswith(ALLOWED_PREFIXES):
            continue
        text = open(full, encoding="utf-8", errors="replace").read()
        for where, line, call, receiver in problems_in(rel, text, header_fields, accessors):
            allowed = EXCEPTIONS.get(where)
            if allowed and call in allowed[0]:
                used.add((where, call))
                continue
            if call in HELPERS:
                found.append(f"{where}:{line}: {call} writes on {receiver}: call {HELPERS[call].split(': ')[-1]}")
                continue
            found.append(f"{where}:{line}: {call} on the store ({receiver}): write through the "
                         f"session's catalogue (session->notes()), which announces the change")
    for where, (calls, _) in sorted(EXCEPTIONS.items()):
        for call in sorted(calls):
            if (where, call) not in used and os.path.exists(os.path.join(root, where)):
                found.append(f"{where}: the exception for {call} matches no call any more: remove it")
    return found


def self_test():
    """The checker on small trees: each kind of receiver is caught, the door and the named
    exceptions pass, other receivers pass."""
    import tempfile

    header = ("#pragma once\nclass EncryptedRepo { public: static EncryptedRepo& instance(); };\n"
              "struct Session { EncryptedRepo& store() const; std::shared_ptr<EncryptedRepo> storeShared() const;\n"
              "  Catalogue& notes() const; };\n")
    cases = [
        ("accessor", {"app/ui/a.cpp": "void f(Session* s) { co_await s->store().batchUpdateMeta(std::move(l), true); }"},
         ["app/ui/a.cpp:1: batchUpdateMeta"]),
        ("shared accessor", {"app/main/b.cpp": "void f(Session& s) {\n  s.storeShared()->deleteAllTrashed();\n}"},
         ["app/main/b.cpp:2: deleteAllTrashed"]),
        ("instance", {"app/ui/c.cpp": "void f() { co_await EncryptedRepo::instance().setNotePassword(id, p, h); }"},
         ["app/ui/c.cpp:1: setNotePassword"]),
        ("auto local and weak lock", {"app/main/d.cpp": (
            "void f(Session* s) {\n  auto store = s->storeShared();\n  std::weak_ptr<EncryptedRepo> w = store;\n"
            "  if (auto held = w.lock()) held->moveToTrash(id);\n  store->updateCreatedMs(id, day);\n}")},
         ["app/main/d.cpp:4: moveToTrash", "app/main/d.cpp:5: updateCreatedMs"]),
        ("typed parameter and member", {
            "app/services/explorer/e.h": "#pragma once\nclass E { std::shared_ptr<EncryptedRepo> store_; };",
            "app/services/explorer/e.cpp": ('#include "services/explorer/e.h"\n'
                                            "void g(EncryptedRepo& r) { r.create(kind, {}, t); }\n"
                                            "void E::h() { co_await store_->pruneOrphanedRecords(); }")},
         ["app/services/explorer/e.cpp:2: create", "app/services/explorer/e.cpp:3: pruneOrphanedRecords"]),
        ("a helper that writes on the store", {
            "app/main/h.cpp": "void f(std::shared_ptr<EncryptedRepo> st) {\n  housekeeping::purgeOldTrash(st, now);\n}",
            "app/main/i.cpp": "QCoro::Task<void> purgeOldTrash(Session& s) { co_await s.notes().purgeOldTrash(now); }\n"
                              "void g(Session& s) { purgeOldTrash(s); }"},
         ["app/main/h.cpp:2: housekeeping::purgeOldTrash"]),
        ("the line after a digit separator or a raw string", {"app/ui/j.cpp": (
            "void f(Session* s) {\n  const int kLong = 60'000;\n  const char* q = R\"(a \"b\"\n)\";\n"
            "  s->store().moveToTrash(id);\n}")},
         ["app/ui/j.cpp:5: moveToTrash"]),
        ("capture", {"app/ui/f.cpp": "auto k = [st = s->storeShared()]() { st->restoreFromTrash(id); };"},
         ["app/ui/f.cpp:1: restoreFromTrash"]),
        ("the door and other receivers pass", {
            "app/services/session/note_catalogue.cpp": "void f(Session& s) { s.store().batchUpdateMeta(l); }",
            "app/services/store/enc_store_trash.cpp": "void EncryptedRepo::g() { store().deleteAllTrashed(); }",
            "app/ui/g.cpp": ("void f(Session* s, NoteService& service) {\n"
                             "  s->notes().updateRecords(r);\n  service.moveToTrash(id);\n"
                             "  // s->store().batchUpdateMeta(l);\n  log(\"store().deleteForever(x)\");\n"
                             "  ReminderStore::instance().create(r);\n  s->store().saveAttachment(b, id, n);\n"
                             "  auto session = s;\n  session->notes().emptyTrash();\n}")},
         []),
        ("a named exception passes for its calls only", {
            "app/services/store/vault_housekeeping.cpp": (
                "void p(std::shared_ptr<EncryptedRepo> store) {\n  store->deleteForever(id);\n"
                "  store->batchUpdateMeta(l);\n}")},
         ["app/services/store/vault_housekeeping.cpp:3: batchUpdateMeta"]),
        ("another vault's store written beside its door", {
            "app/services/vault_transfer.cpp": (
                "void t(std::shared_ptr<EncryptedRepo> target) {\n  target->importNotes(n);\n"
                "  TargetVaultCatalogue door(target);\n  door.setNotePassword(id, p, h);\n}")},
         ["app/services/vault_transfer.cpp:2: importNotes"]),
        ("a stale exception fails", {"app/services/store/vault_housekeeping.cpp": "void p() {}"},
         ["vault_housekeeping.cpp: the exception for deleteForever matches no call"]),
    ]
    failed = 0
    for name, files, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {"app/services/store/enc_store.h": header, **files}, "\n")
            found = [p for p in problems_of(root) if "matches no call" not in p or "stale" in name]
            missing = [e for e in expected if not any(e in p for p in found)]
            extra = [p for p in found if not any(e in p for e in expected)]
            if missing or extra:
                print(f"check_note_writes self-test {name!r}: missing {missing}, unexpected {extra}")
                failed += 1
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    problems = problems_of(ROOT)
    for p in problems:
        print(p)
    if problems:
        print("lint: note writes made on the store outside the note door (see scripts/check_note_writes.py)",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
