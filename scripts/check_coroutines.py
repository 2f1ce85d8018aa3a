#!/usr/bin/env python3
"""Finds the coroutine shapes GCC 12 miscompiles (the sanitizer found leaks and use-after-free):

1. `co_await` as an operand of `&&`, `||` or `?:` (`if (a && co_await f())`, `x ? co_await f() : y`):
   the awaited temporaries are destroyed on the wrong path.
2. A lambda written inside the awaited expression (`co_await run([&] { ... })`): its captures are
   destroyed twice.
3. A choice (`?:`) inside the awaited operand (`co_await write(path, a ? *a : b.toUtf8())`): the
   chosen temporary is destroyed with the wrong frame state (a headless export crashed).
4. A member called on the awaited temporary (`(co_await t).value_or(x)`, `(co_await t)->ok()`):
   the temporary is gone before the call.
5. A coroutine lambda with captures that is kept rather than invoked on the spot (held in a
   std::function, passed on, returned): its frame reads the captures through the closure, which
   goes with its holder while the coroutine waits. It calls a coroutine that takes what it needs
   by value instead (`[this, id] { return rename(id); }`), or is wrapped in ownedCoroutine(),
   which runs it from a copy its own frame holds. A local `auto f = [x]() -> Task<> {...};`
   only ever called (`co_await f();`) is fine.

Each is written plainly instead: the awaited result goes into a local first. The sites still
left in files other work holds are listed in ALLOWED with their number per kind; a file over its
number, or not listed, fails, and so does a listed file with fewer (lower the number).
With --self-test it runs itself on small sources; --list prints every site found.
"""
import os
import re
import sys

from app_sources import sources, verdict

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
FOLDERS = ("app", "bench", "tests")

KINDS = {
    "conditional": "co_await as an operand of &&, || or ?: (await into a local first)",
    "lambda": "lambda inside a co_await operand (bind it to a local first)",
    "member": "member called on an awaited temporary (keep the awaited result in a local first)",
    "kept": "coroutine lambda with captures kept past the spot (call a coroutine taking them by value)",
    "choice": "?: inside a co_await operand (compute the argument into a local first)",
}

# (file, kind) -> sites still allowed; only goes down.
ALLOWED = {
    ("app/main/window_vault.cpp", "conditional"): 1,
    ("app/ui/sidebar/panel/note_list_body.cpp", "conditional"): 5,
    # Coroutine lambdas kept past the spot: the tests' hand theirs to objects the test itself
    # holds; the embedding index's goes with its rework.
    ("app/services/session/embedding_index.cpp", "kept"): 1,
    ("tests/core/ai/ai_topic_service_test.cpp", "kept"): 2,
    ("tests/core/ai/embedding/embedding_service_test.cpp", "kept"): 2,
    ("tests/core/ai/embedding/embedding_store_test.cpp", "kept"): 1,
    ("tests/core/ai/providers/openai_compatible_provider_test.cpp", "kept"): 3,
    ("tests/core/canvas/board_card_files_test.cpp", "kept"): 1,
    ("tests/core/canvas/canvas_resource_cache_test.cpp", "kept"): 1,
    ("tests/core/derived/derived_service_test.cpp", "kept"): 2,
    ("tests/core/paste/html_paste_test.cpp", "kept"): 2,
    ("tests/core/paste/image_downloader_test.cpp", "kept"): 3,
    ("tests/core/paste/internal_rich_clipboard_test.cpp", "kept"): 2,
    ("tests/core/sync/action_applier_test.cpp", "kept"): 2,
    ("tests/core/sync/cloud_sync_wizard_model_test.cpp", "kept"): 1,
    ("tests/core/sync/dropbox_round_test.cpp", "kept"): 1,
    ("tests/core/sync/encrypted_index_codec_test.cpp", "kept"): 4,
    ("tests/core/sync/remote_index_reader_test.cpp", "kept"): 1,
    ("tests/core/sync/sealed_files_sync_client_test.cpp", "kept"): 1,
    ("tests/core/sync/sync_controller_engine_test.cpp", "kept"): 3,
    ("tests/core/sync/sync_controller_test.cpp", "kept"): 3,
    ("tests/core/sync/sync_round_test.cpp", "kept"): 4,
    ("tests/core/sync/sync_scheduler_test.cpp", "kept"): 1,
    ("tests/core/sync/vault_meta_sync_test.cpp", "kept"): 2,
    ("tests/core/sync/vault_sync_service_test.cpp", "kept"): 1,
    ("tests/core/sync/webdav_round_test.cpp", "kept"): 1,
    ("tests/core/tags/tag_rename_test.cpp", "kept"): 1,
    ("tests/core/tags/tag_service_v2_test.cpp", "kept"): 1,
    ("tests/main/cloud_vault_link_test.cpp", "kept"): 3,
    ("tests/main/note_actions_test.cpp", "kept"): 1,
    ("tests/main/sync_step_test.cpp", "kept"): 2,
    ("tests/main/vault_recovery_test.cpp", "kept"): 2,
    ("tests/main/window_vault_test.cpp", "kept"): 1,
    ("tests/platform/platform_utils_test.cpp", "kept"): 2,
    ("tests/platform/window_host_test.cpp", "kept"): 2,
    ("tests/services/attachment_store_test.cpp", "kept"): 1,
    ("tests/services/index_store_test.cpp", "kept"): 1,
    ("tests/services/knowledge_service_test.cpp", "kept"): 6,
    ("tests/services/link_preview_service_test.cpp", "kept"): 1,
    ("tests/services/main_window_ipc_test.cpp", "kept"): 1,
    ("tests/services/note_service_test.cpp", "kept"): 1,
    ("tests/services/password_change_journal_test.cpp", "kept"): 2,
    ("tests/services/tabs/meta_save_controller_test.cpp", "kept"): 1,
    ("tests/services/tabs/tabs_controller_test.cpp", "kept"): 6,
    ("tests/services/vault_session_test.cpp", "kept"): 1,
    ("tests/support/embedding_flush_child.cpp", "kept"): 1,
    ("tests/ui/editor_pane/source_preview_test.cpp", "kept"): 1,
    ("tests/ui/sidebar/note_list_body_test.cpp", "kept"): 5,
    ("tests/ui/sidebar/tag_views_test.cpp", "kept"): 3,
    ("tests/ui/sidebar/topic_body_test.cpp", "kept"): 1,
    ("tests/ui/tag_center/dialogs/batch_ai_tag_dialog_test.cpp", "kept"): 1,
    ("tests/ui/tag_center/dialogs/tag_merge_wizard_test.cpp", "kept"): 1,
    ("tests/ui/vault_centre/maintenance_center_panel_test.cpp", "kept"): 13,
    ("tests/ui/windows/guide_window_test.cpp", "kept"): 1,
    ("tests/widgets/blocks/diagram_block_test.cpp", "kept"): 1,
    ("tests/widgets/blocks/note_blocks_test.cpp", "kept"): 1,
    ("tests/widgets/blocks/note_cards_test.cpp", "kept"): 4,
    ("tests/widgets/canvas/canvas_attachment_cards_widget_test.cpp", "kept"): 1,
    ("tests/widgets/canvas/canvas_block_test.cpp", "kept"): 1,
    ("tests/widgets/dialogs/dialog_service_test.cpp", "kept"): 7,
    ("tests/widgets/dialogs/master_password_dialog_test.cpp", "kept"): 2,
    ("tests/widgets/dialogs/password_form_test.cpp", "kept"): 1,
    ("tests/widgets/dialogs/recovery_key_input_dialog_test.cpp", "kept"): 1,
    ("tests/widgets/dialogs/vault_dialogs_test.cpp", "kept"): 1,
    ("tests/widgets/editor/note_header_test.cpp", "kept"): 2,
    ("tests/widgets/note_list_menu/note_context_menu_test.cpp", "kept"): 4,
    ("tests/widgets/rich_doc_editor/automatic_spans_test.cpp", "kept"): 1,
    ("tests/widgets/rich_doc_editor/draft_emission_test.cpp", "kept"): 1,
    ("tests/widgets/rich_doc_editor/editor_body_test.cpp", "kept"): 1,
    ("tests/widgets/rich_doc_editor/editor_clipboard_test.cpp", "kept"): 3,
    ("tests/widgets/rich_doc_editor/link_dialog_test.cpp", "kept"): 1,
    ("tests/widgets/rich_doc_editor/link_opening_test.cpp", "kept"): 1,
    ("tests/widgets/rich_doc_editor/math_block_test.cpp", "kept"): 1,
    ("tests/widgets/rich_doc_editor/math_editing_test.cpp", "kept"): 1,
    ("tests/widgets/rich_doc_editor/table_host_test.cpp", "kept"): 1,
    ("tests/widgets/table/table_block_ops_test.cpp", "kept"): 2,
    ("tests/widgets/table/table_cell_painter_test.cpp", "kept"): 2,
    ("tests/widgets/tag_quick_popover_test.cpp", "kept"): 2,
    ("tests/widgets/toolbox/properties_tab_test.cpp", "kept"): 2,
}

TOKEN = re.compile(
    r"""(?P<ws>\s+)
      | (?P<comment>//[^\n]*|/\*.*?\*/)
      | (?P<raw>R"(?P<delim>[^()\\\s]{0,16})\(.*?\)(?P=delim)")
      | (?P<string>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
      | (?P<char>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])+')
      | (?P<number>\.?\d(?:[\w.']|[eEpP][+-])*)
      | (?P<ident>[A-Za-z_]\w*)
      | (?P<op>->\*?|\+\+|--|<<=|>>=|<=>|::|&&|\|\||[-+*/%&|^!=<>]=|\.\.\.|[^\s\w])
    """,
    re.S | re.X,
)
OPENERS = {"(": ")", "[": "]", "{": "}"}
CLOSERS = {")", "]", "}"}
ASSIGN = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="}
CONTROL = {"if", "while", "for", "switch", "return", "co_return", "co_yield", "throw", "case"}


def tokens(text):
    """(kind, text, line) of the code, comments and preprocessor lines left out."""
    text = re.sub(r"(?m)^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", lambda m: "\n" * m.group(0).count("\n"), text)
    out, pos, line = [], 0, 1
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            pos += 1
            continue
        kind = m.lastgroup if m.lastgroup != "delim" else "raw"
        if kind not in ("ws", "comment"):
            out.append((kind, m.group(0), line))
        line += m.group(0).count("\n")
        pos = m.end()
    return out


def matching(toks):
    """Index of the partner of every bracket."""
    partner, stack = {}, []
    for i, (_, t, _) in enumerate(toks):
        if t in OPENERS:
            stack.append(i)
        elif t in CLOSERS and stack:
            j = stack.pop()
            partner[i], partner[j] = j, i
    return partner


def is_value_end(tok):
    kind, t, _ = tok
    return kind in ("ident", "number", "string", "raw", "char") and t not in CONTROL or t in (")", "]", ">")


def operand_end(toks, partner, i):
    """Index one past the operand of the co_await at i (a unary expression: prefix operators, a
    primary, then member access, calls and subscripts)."""
    j = i + 1
    while j < len(toks) and toks[j][1] in ("!", "*", "&", "-", "+", "~", "co_await", "::"):
        j += 1
    while j < len(toks):
        t = toks[j][1]
        if t in OPENERS:
            j = partner.get(j, len(toks) - 1) + 1
        elif toks[j][0] in ("ident", "number", "string", "raw", "char") and t not in CONTROL:
            j += 1
        elif t == "<" and j > i + 1 and toks[j - 1][0] == "ident":
            # Template arguments close before anything that is not a type.
            depth, k = 0, j
            while k < len(toks):
                if toks[k][1] == "<":
                    depth += 1
                elif toks[k][1] == ">":
                    depth -= 1
                    if depth == 0:
                        break
                elif toks[k][1] in (";", "{", "}", "&&", "||"):
                    return j
                k += 1
            j = k + 1
        else:
            break
        if j < len(toks) and toks[j][1] in (".", "->", "::"):
            j += 1
            continue
        if j < len(toks) and toks[j][1] in ("(", "[", "{"):
            continue
        break
    return j


def group_of(toks, partner, i):
    """The span [start, end) of the expression that holds token i: up to the nearest enclosing
    bracket, statement end, comma or assignment. Grouping parentheses that hold only the awaited
    expression are left for the expression around them."""
    start = i
    while start > 0:
        t = toks[start - 1][1]
        if t in CLOSERS:
            start = partner.get(start - 1, start - 1)
            continue
        if t in OPENERS or t in (";", ",") or t in ASSIGN:
            break
        start -= 1
    end = i
    while end < len(toks):
        t = toks[end][1]
        if t in OPENERS:
            end = partner.get(end, len(toks) - 1) + 1
            continue
        if t in CLOSERS or t in (";", ",") or t in ASSIGN:
            break
        end += 1
    return start, end


def enclosing(toks, partner, i):
    """The groups that hold token i, innermost first, out through parentheses and brackets (a
    call's argument is evaluated only when the call is) up to a statement or a condition."""
    while True:
        start, end = group_of(toks, partner, i)
        yield start, end
        k = start - 1
        while k >= 0 and toks[k][1] not in OPENERS:
            k = partner.get(k, k) - 1 if toks[k][1] in CLOSERS else k - 1
        if k < 0 or toks[k][1] == "{" or (k > 0 and toks[k - 1][1] in ("if", "while", "for", "switch")):
            return
        i = k


def top_level(toks, partner, start, end):
    """The tokens of [start, end) outside any bracket."""
    k = start
    while k < end:
        yield k
        k = partner[k] + 1 if toks[k][1] in OPENERS and k in partner else k + 1


SPECIFIERS = {"mutable", "constexpr", "consteval", "noexcept", "static"}
COROUTINE = {"co_await", "co_return", "co_yield"}
# Wrappers that run the lambda from a copy their own coroutine frame holds.
OWNING = {"ownedCoroutine"}


def lambda_at(toks, partner, i):
    """(body open, body close) of the lambda whose introducer opens at i, else None."""
    if toks[i][1] != "[" or i not in partner:
        return None
    if i > 0 and (is_value_end(toks[i - 1]) or toks[i - 1][1] in ("[", "operator", "delete", "new")):
        return None
    j = partner[i] + 1
    if j < len(toks) and toks[j][1] == "[":
        return None
    if j < len(toks) and toks[j][1] == "<":
        while j < len(toks) and toks[j][1] != ">":
            j += 1
        j += 1
    if j < len(toks) and toks[j][1] == "(":
        j = partner.get(j, j) + 1
    while j < len(toks) and (toks[j][1] in SPECIFIERS or toks[j][1] == "("):
        j = partner.get(j, j) + 1 if toks[j][1] == "(" else j + 1
    if j < len(toks) and toks[j][1] == "->":
        while j < len(toks) and toks[j][1] not in ("{", ";", ")", "}", "]", ","):
            j = partner.get(j, j) + 1 if toks[j][1] in ("(", "[") else j + 1
    if j < len(toks) and toks[j][1] == "{" and j in partner:
        return j, partner[j]
    return None


def is_coroutine_body(toks, partner, start, end):
    """Whether [start, end) awaits, yields or co_returns outside the lambdas written in it."""
    k = start
    while k < end:
        if toks[k][1] in COROUTINE:
            return True
        inner = lambda_at(toks, partner, k)
        k = inner[1] + 1 if inner else k + 1
    return False


def kept_lambdas(toks, partner):
    """Lines of the coroutine lambdas with captures that are not invoked on the spot."""
    found = []
    for i, (_, t, line) in enumerate(toks):
        if t != "[":
            continue
        span = lambda_at(toks, partner, i)
        if not span or partner[i] == i + 1:
            continue
        body, close = span
        if not is_coroutine_body(toks, partner, body + 1, close):
            continue
        after = close + 1
        if after < len(toks) and toks[after][1] == "(":
            continue
        if i >= 2 and toks[i - 1][1] == "(" and toks[i - 2][1] in OWNING:
            continue
        # A local closure is fine while every later use of it is a call.
        if i >= 3 and toks[i - 1][1] == "=" and toks[i - 2][0] == "ident" and toks[i - 3][1] in ("auto", "&"):
            name = toks[i - 2][1]
            depth, k = 0, i - 1
            while k >= 0:
                if toks[k][1] in CLOSERS:
                    k = partner.get(k, k) - 1
                    continue
                if toks[k][1] == "{":
                    break
                k -= 1
            scope_end = partner.get(k, len(toks)) if k >= 0 else len(toks)
            uses = [u for u in range(after, min(scope_end, len(toks)))
                    if toks[u][1] == name and toks[u - 1][1] not in (".", "->", "::")]
            if all(u + 1 < len(toks) and toks[u + 1][1] == "(" for u in uses):
                continue
        found.append((line, "kept"))
    return found


def find(text):
    """(line, kind) of every site in text."""
    toks = tokens(text)
    partner = matching(toks)
    found = []
    for i, (_, t, line) in enumerate(toks):
        if t != "co_await":
            continue
        if any(toks[k][1] in ("&&", "||", "?")
               for start, end in enclosing(toks, partner, i) for k in top_level(toks, partner, start, end)):
            found.append((line, "conditional"))
        stop = operand_end(toks, partner, i)
        if any(toks[k][1] == "?" for k in range(i + 1, stop)):
            found.append((line, "choice"))
        for k in range(i + 1, stop):
            if toks[k][1] == "[" and not is_value_end(toks[k - 1]) and toks[k - 1][1] != "[" and not (k + 1 < stop and toks[k + 1][1] == "["):
                found.append((line, "lambda"))
                break
        if i > 0 and toks[i - 1][1] == "(" and (i - 1) in partner:
            close = partner[i - 1]
            if close + 1 < len(toks) and toks[close + 1][1] in (".", "->"):
                found.append((line, "member"))
    found.extend(kept_lambdas(toks, partner))
    found.sort(key=lambda site: site[0])
    return found


def scan(root):
    """path -> [(line, kind)] for every source with a site."""
    sites = {}
    for rel, full in sources(root, FOLDERS):
        got = find(open(full, encoding="utf-8", errors="replace").read())
        if got:
            sites[rel] = got
    return sites


def problems(sites, allowed):
    out = []
    counts = {}
    for path, found in sites.items():
        for line, kind in found:
            counts[(path, kind)] = counts.get((path, kind), 0) + 1
    for (path, kind), n in sorted(counts.items()):
        limit = allowed.get((path, kind), 0)
        if n > limit:
            lines = ", ".join(str(line) for line, k in sites[path] if k == kind)
            out.append(f"{path}:{lines}: {KINDS[kind]} ({n} sites, {limit} allowed)")
    for (path, kind), limit in sorted(allowed.items()):
        if counts.get((path, kind), 0) < limit:
            out.append(f"{path}: {counts.get((path, kind), 0)} {kind} sites, {limit} allowed: lower it in check_coroutines.py")
    return out


CASES = [
    # (name, source, expected kinds)
    ("plain await", "auto r = co_await f(b, x && y);", []),
    ("choice inside the operand", "auto r = co_await f(a ? b : c, x);", ["choice"]),
    ("choice chosen into a local first", "const auto v = a ? b : c;\nauto r = co_await f(v);", []),
    ("await into local then test", "const bool ok = co_await f();\nif (!ok || !self) co_return;", []),
    ("await in ||", "if (!self || !co_await self->switchTo(n) || !self) co_return;", ["conditional"]),
    ("await in &&", "if (co_await trash(notes) && self) done();", ["conditional"]),
    ("await in ternary", "written = has ? co_await save(e) : false;", ["conditional"]),
    ("await as ternary condition", "x = co_await ok() ? 1 : 2;", ["conditional"]),
    ("parenthesised await in &&", "if ((co_await f()) && g) {}", ["conditional"]),
    ("await inside a call argument of &&", "if (a && g(co_await f())) {}", ["conditional"]),
    ("&& of a reference type", "auto&& r = co_await f();", []),
    ("await in an argument beside &&", "x = f(a, co_await b) && c;", ["conditional"]),
    ("await in a condition's call", "if (g(co_await f())) {}", []),
    ("range-for over an await", "for (const auto& r : co_await store->list()) use(r);", []),
    ("await in a lambda body beside &&", "if (a && run([]() -> Task<> { co_await f(); })) {}", []),
    ("comment and string", '// a && co_await f()\nauto s = "x || co_await y"; co_await g();', []),
    ("lambda in operand", "co_await run([&] { go(); });", ["lambda"]),
    ("mutable lambda in operand", "auto v = co_await when(x, [x]() mutable { return x; });", ["lambda"]),
    ("subscript is no lambda", "co_await jobs[i];\nco_await f(v[0]);", []),
    ("lambda after the operand", "co_await f(); auto g = [] {};", []),
    ("attribute is no lambda", "co_await f([[maybe_unused]] int);", []),
    ("member on awaited temporary", "auto p = (co_await secret(a)).value_or(QString());", ["member"]),
    ("arrow on awaited temporary", "if (!(co_await t)->ok()) ++failed;", ["member"]),
    ("awaited call result member", "co_await f().then(g);", []),
    ("raw string", 'auto s = R"x(a && co_await b)x"; co_await c();', []),
    ("template operand", "ok = co_await run<int>(x) && y;", ["conditional"]),
    ("kept in a member", "h.save = [this](QString id) -> QCoro::Task<void> {\n co_await write(id); done(id);\n};", ["kept"]),
    ("kept as an argument", "connect(b, &B::clicked, [self, id]() mutable -> Task<> { co_await f(); self->g(id); });", ["kept"]),
    ("kept by return", "return [s = std::move(s)]() -> Task<int> { co_return co_await s->n(); };", ["kept"]),
    ("local invoked on the spot", "auto f = [&, x]() -> Task<> { co_await g(x); };\nco_await f();\nauto t = f(); co_await t;", []),
    ("local copied into a kept one", "const auto f = [x]() -> Task<> { co_await g(x); };\nh.on = [f]() { return f(); };", ["kept"]),
    ("invoked where written", "co_await [x]() -> Task<> { co_await g(x); }();", []),
    ("empty capture", "h.save = [](QString id) -> QCoro::Task<void> { co_await write(id); };", []),
    ("not a coroutine", "h.save = [this](QString id) -> QCoro::Task<void> { return write(id); };", []),
    ("inner coroutine lambda only", "h.run = [this]() { auto g = [x]() -> Task<> { co_await f(x); }; return g(); };", []),
    ("wrapped to own its captures", "h.save = ownedCoroutine([this](QString id) -> Task<> { co_await write(id); });", []),
    ("structured binding and subscripts", "auto& [a, b] = v[i];\nco_await f(v[0]);", []),
]


def self_test():
    failed = 0
    for name, source, expected in CASES:
        got = [kind for _, kind in find(source)]
        if got != expected:
            print(f"check_coroutines self-test {name!r}: expected {expected}, got {got}")
            failed += 1
    sites = {"app/a.cpp": [(3, "conditional"), (9, "conditional")]}
    for name, allowed, expected in [
        ("unlisted file", {}, "2 sites, 0 allowed"),
        ("listed", {("app/a.cpp", "conditional"): 2}, ""),
        ("over its number", {("app/a.cpp", "conditional"): 1}, "app/a.cpp:3, 9:"),
        ("list outgrows the code", {("app/a.cpp", "conditional"): 3}, "lower it"),
    ]:
        found = "\n".join(problems(sites, allowed))
        failed += verdict("check_coroutines", name, expected, found)
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    sites = scan(ROOT)
    if argv[1:] == ["--list"]:
        for path, found in sorted(sites.items()):
            for line, kind in found:
                print(f"{path}:{line}: {kind}")
        return 0
    found = problems(sites, ALLOWED)
    for p in found:
        print(f"lint: {p}", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
