#!/usr/bin/env python3
"""Keeps process-wide state a short, known set and the open vault reached through its session.

1. Every singleton under app/ is listed here: a class with an `instance()` (defined as
   `X& X::instance()`, `X* X::instance()` or inline `static X& instance() {`) in SINGLETONS,
   and every other static that can change in LOCAL_STATICS: a function-local static (as
   "file:function", or "file:function:name" where a function holds several) and a variable at
   namespace scope, `static` or not, named or anonymous namespace (as "file:name"). Constants
   are no state: `constexpr`, and `const` of a value type; a const pointer or a const handle
   (`static const std::shared_ptr<T>`) to something that changes is state. The free functions
   that install into such a static (install*, bind*, set*Hooks) are listed in INSTALLERS. One
   not listed fails, and so does a listed one that no longer exists (drop its line). Per-vault state belongs to the vault
   session (services/session/vault_session.h), which builds it and lets it go; the entries of
   PER_VAULT are per-vault state that is still a singleton, to move there.
2. The open session is looked up (`VaultSession::current()`, `currentShared()`, `require()`)
   only in app/main: other code is handed the session (or the part of it it needs) by the screen
   that made it. The callers still left are listed in CURRENT_CALLERS with their number of calls.
3. A widget (app/widgets/**) calls no service's `instance()` (a class whose instance() is
   defined outside app/widgets): it takes what it needs from its screen's host or from an
   interface handed in. The callers still left are listed in WIDGET_CALLERS with their number.

The lists of 2 and 3 only shrink: a file over its number, or a file not listed, fails; a listed
file with fewer calls fails too (lower the number, drop the line).
With --self-test it runs itself on small trees; --counts prints what it finds.
"""
import os
import re
import sys

from app_sources import read_code, sources, verdict, write_tree
from cpp_bodies import matching

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

# Process-wide by nature: one for the application, whichever vault its windows show.
SINGLETONS = {
    "AiExtractionService",  # AI front end: extraction requests
    "AiJobScheduler",  # AI front end: the one queue of the editor's AI requests
    "AiService",  # AI front end: the provider chosen in the settings
    "AiWritingService",  # AI front end: writing requests
    "CanvasNodeRendererRegistry",  # the board's node renderers, registered at start-up
    "ClipboardGuard",  # clears copied secrets from the system clipboard
    "CommandBindingContext",  # the focused screen's command bindings
    "CommandRegistry",  # the application's commands
    "CredentialStore",  # the system credential store
    "DecorationClipboard",  # the decoration copied last, in this window's process
    "DiagnosticLog",  # the diagnostics log
    "DiagnosticService",  # the diagnostic package of the application
    "DialogService",  # the dialogs' front end (a test installs its own)
    "InternalRichClipboard",  # the rich copy the application's editors share
    "MaterialLibraryService",  # the sticker library that ships with the application
    "NotificationService",  # in-app notifications
    "PdfFontService",  # the system's font faces the PDF writer sets text in, per export theme
    "SettingsService",  # the application's settings
    "SignalService",  # the status signals of the windows
    "SyncKeychain",  # sync credentials in the credential store
    "SyncSessionGuard",  # one sync at a time in the process
    "SyncStatusService",  # one sync status stream for the process, its state kept per vault
    "SystemColorScheme",  # the system's light or dark scheme
    "TagStylePresetManager",  # the tag style presets that ship with the application
    "TopicDiscoveryService",  # AI front end: topic discovery requests
    "TopicInsightService",  # AI front end: topic insight requests
    "UserStickerImages",  # pictures of the machine's sticker library for painters handed no vault's (each session holds its own)
    "UnlockThrottle",  # wrong-password back-off, across vaults
    "UpdateService",  # the application's update checks
    "V2SchemaValidator",  # the document schema, constant
    "VaultKeychain",  # vault keys in the credential store
    "WindowHost",  # the window host
    "WindowMessageBus",  # messages between the windows
    "WindowRegistry",  # the open windows
    "WelcomeMomentCache",  # the welcome panel's AI messages of the week, kept in the app settings
}
# Per-vault state still held by a singleton; each goes to the vault session, and its line with it.
PER_VAULT: set[str] = set()

# Statics that can change: "file:function" (function-local) or "file:name" (namespace scope) -> what
# it holds. One entry a line; the list only shrinks.
LOCAL_STATICS = {
    "app/config/qv_config.cpp:facts": "facts of the build, read once",
    "app/config/s.cpp:slot": "the current language's texts",
    "app/core/backup/backup_service.cpp:hookLock": "a test's write hook, guarded",
    "app/core/backup/backup_service.cpp:writtenHook": "a test's write hook",
    "app/core/decoration/export/decoration_export.cpp:installedPreloader": "the exports' sticker preload, installed by the sticker layer",
    "app/core/decoration/visuals/decoration_resources.cpp:installed": "the painters' lookups, installed by the layers above",
    "app/core/decoration/visuals/polaroid_card.cpp:aspectMutex": "guards the aspects (exports paint off the UI thread)",
    "app/core/math/math_render_service.cpp:sharedService": "the formula renderer shared by the editors",
    "app/core/sync/sync_controller.cpp:factory": "how sync controllers are made (a test's own)",
    "app/services/explorer/lunar_calendar.cpp:labelCache": "the calendar's lunar day labels, per month, guarded",
    "app/export/typography/math_image_renderer.cpp:mathImageRenderer": "the formula typesetter",
    "app/models/ink_canvas/ink_stroke_clipboard.cpp:heldEntities": "copied ink, across windows",
    "app/models/ink_canvas/ink_stroke_clipboard.cpp:heldStrokes": "copied ink, across windows",
    "app/models/note_model.cpp:anyListeners": "the views told of any note entry's change",
    "app/platform/app_paths.cpp:overridePath": "the data folder a test chose",
    "app/platform/biometric_check.cpp:BiometricCheck::platform": "the system's biometric check",
    "app/platform/credential_store.cpp:accessHook": "a test's credential store hook",
    "app/platform/credential_store.cpp:refusalMemo": "the store's last refusal, told once",
    "app/archive/zip_archive_loader.cpp:module": "the loaded ZIP archive module",
    "app/platform/credential_store_loader.cpp:module": "the loaded credential store module",
    "app/services/imports/pdf_reader_loader.cpp:module": "the loaded PDF reader module",
    "app/platform/svg_drawing.cpp:module": "the loaded SVG module",
    "app/platform/svg_drawing.cpp:failureTold": "whether the SVG module's failure to load was told",
    "app/platform/net/net_client.cpp:module": "the loaded network module",
    "app/platform/net/net_client.cpp:failureTold": "whether the network module's failure to load was told",
    "app/services/process/local_auth_service.cpp:state": "the system authentication in progress",
    "app/services/session/vault_session.cpp:keptAlive": "parts of closed sessions whose work runs on",
    "app/ui/editor_pane/print_preview_loader.cpp:module": "the loaded print preview module",
    "app/ui/sidebar/views/tag_facet_view.cpp:classifierAi": "the AI Smart Classify asks, set once by app/main",
    "app/ui/tag_center/widgets/tag_context_menu.cpp:tagMenuAsks": "the tag menu's questions (a test's own)",
    "app/utils/atomic_file.cpp:stepHook": "a test's write step hook",
    "app/utils/clock.cpp:systemClock": "the system clock",
    "app/utils/event_turn.cpp:watch": "the event loop's turn watch",
    "app/utils/log.cpp:sinks": "the log's sinks",
    "app/utils/log_file.cpp:processLog": "the program's log file, written by the log's sink",
    "app/widgets/blocks/diagram/diagram_builder.cpp:hooksStore": "the diagram block's hooks",
    "app/widgets/note_list_menu/note_context_menu.cpp:currentMenu": "the one note menu open",
    "app/widgets/rich_doc_editor/editor_body.cpp:skipNextEditorTap": "a tap already taken by a popup",
    "app/config/s.cpp:S::currentOrEnglish": "the English texts, a fallback made once",
    "app/core/save_manager.cpp:SaveManager::writeAtomic": "the last write stamp, so stamps only grow",
    "app/core/ai/ai_write_back_service.cpp:defaultNid": "a counter that makes node ids unique",
    "app/core/ai/topics/topic_insight_service.cpp:pinnedChinese": "a test's pinned answer language",
    "app/core/canvas/board_decorations.cpp:newBoardDecorationId": "the last decoration id, so ids only grow",
    "app/core/canvas/node_card_painter.cpp:fillBlurredPath:cacheMutex": "guards the blurred shadow cache",
    "app/core/canvas/node_card_painter.cpp:fillBlurredPath:cache": "blurred shadows by their shape, any board",
    "app/core/canvas/node_card_painter.cpp:fitText:cacheMutex": "guards the fitted text cache",
    "app/core/canvas/node_card_painter.cpp:fitText:cache": "text fitted to a card's size, any board",
    "app/core/decoration/visuals/decoration_resources.cpp:ensureDecorationFonts:mutex": "guards the fonts' one loading",
    "app/core/decoration/visuals/decoration_resources.cpp:ensureDecorationFonts:done": "the decoration fonts loaded once",
    "app/core/decoration/visuals/photo_filters.cpp:maybePolaroidFilter:mutex": "guards the filtered photo cache",
    "app/core/decoration/visuals/photo_filters.cpp:maybePolaroidFilter:cache": "filtered photos by their content's key",
    "app/core/decoration/visuals/polaroid_card.cpp:aspectCache": "photos' aspects by their content's key, guarded",
    "app/core/derived/search_text_packing.cpp:threadInflater": "a worker thread's own inflater",
    "app/core/diagnostics/diagnostic_service.cpp:installationSalt": "the installation's salts, read once",
    "app/core/diagram/backends/cli_process.cpp:running": "the diagram tools running, across windows",
    "app/core/diagram/service/diagram_render_service.cpp:DiagramRenderService::shared": "the diagram renderer shared by the editors",
    "app/core/editor/model/attribution.cpp:Attribution::wikiSyntax": "a counter that makes link ids unique",
    "app/core/ink_canvas/ink_canvas_state_decorations.cpp:InkCanvasState::uniqueDecorationId": "the last ink decoration id, so ids only grow",
    "app/core/layout/force_simulation.cpp:pushPool": "the layout's worker threads",
    "app/core/math/math_render_service.cpp:sharedReleased": "the shared formula renderer let go at exit",
    "app/core/sync/sync_scanner.cpp:filesHashed": "files hashed, a count for tests and the benchmark",
    "app/core/sync/vault_sync_service.cpp:generationCounter": "a counter that makes sync generations unique",
    "app/core/table/table_formula_evaluator.cpp:threadEvaluations": "a thread's formula depth guard",
    "app/export/print/print_text.cpp:isPictureFace:mutex": "guards the picture font answers",
    "app/export/print/print_text.cpp:isPictureFace:known": "whether a system font face draws pictures",
    "app/main/app_entry.cpp:askDesktopMotion": "the desktop asked for its motion setting after the first paint",
    "app/main/notes_app.cpp:NotesApp::build": "the palette applied last to the application",
    "app/main/reminder_step.cpp:armedBy": "the window whose hooks the process's notification schedule calls",
    "app/markdown/cmark_setup.cpp:ensureCmarkExtensionsRegistered": "the Markdown extensions registered once",
    "app/models/canvas_data.cpp:lastIssuedMicros": "the last canvas time stamp, so stamps only grow",
    "app/platform/single_instance.cpp:currentInstance": "the process's one running instance guard",
    "app/platform/web_engine_loader.cpp:loadModule": "the web module's absence told once",
    "app/platform/web_engine_loader.cpp:factory": "the loaded web module's profile factory",
    "app/services/explorer/pin_order_store.cpp:slotFor": "one save turn a pin order file, by its path",
    "app/services/process/window_shared_files.cpp:queueFor": "one write turn a file the windows share, by its path",
    "app/services/session/note_history_hooks.cpp:checkpoints": "history checkpoints running, waited for at exit",
    "app/services/session/note_history_hooks.cpp:checkpointTurns": "the checkpoints' turns on the UI thread",
    "app/services/session/vault_session.cpp:currentSession": "the open session, looked up only in app/main",
    "app/services/store/crypto_core.cpp:recentMutex": "guards the last key derived",
    "app/services/store/crypto_core.cpp:recentKey": "the last key derived, so an unlock does not derive it twice",
    "app/services/thumbnails/thumbnail_generator.cpp:pool": "the thumbnails' worker threads",
    "app/theme/theme_config.cpp:AppTheme::applyTo": "the application's style, installed once",
    "app/theme/theme_config.cpp:desktopFontFaceSource": "where the theme learns the desktop's font face",
    "app/ui/editor_pane/known_titles.cpp:knownNoteTitles": "the note titles' digests, one per vault held by its tabs",
    "app/ui/editor_pane/pane_smart_tags.cpp:inFlightCount": "smart tag asks running, for tests",
    "app/ui/graph/graph_view.cpp:probeFile": "the graph's probe log a test asked for",
    "app/ui/graph/graph_view_accessible.cpp:registry": "the graphs' accessible node ids, by view",
    "app/ui/home/keyboard_at_start.cpp:pressCounter:counter": "the keys pressed before the window showed",
    "app/ui/home/keyboard_at_start.cpp:pressCounter:watched": "the application the key counter watches",
    "app/ui/sidebar/row_colors.cpp:derived": "colours derived from a tag colour",
    "app/ui/sidebar/row_delegates.cpp:RowDelegateBase::paintNoteRow": "a chip reused to paint the rows' tags",
    "app/ui/windows/editor_window.cpp:currentWindow": "the editor window in front",
    "app/utils/atomic_file.cpp:queues": "one write turn a file, by its path",
    "app/utils/clock.cpp:installed": "the clock a test installed",
    "app/utils/event_turn.cpp:~LaterTurns": "turns left when the event loop went, never run",
    "app/utils/event_turn.cpp:inALaterTurn": "the event loop's later turns",
    "app/utils/heap_trim.cpp:trimTimer": "the heap trim's timer",
    "app/utils/heap_trim.cpp:releaseFreedMemoryNow": "one heap trim at a time",
    "app/utils/low_priority_worker.h:lowPriorityPool": "the low priority worker thread",
    "app/widgets/tag_chip_cached.cpp:TagChipCache::map": "tag chip styles by tag colour",
    "app/widgets/blocks/kept_block.cpp:texts": "the English texts, a fallback made once",
    "app/widgets/canvas/canvas_board_accessible.cpp:registry": "the boards' accessible node ids, by board",
    "app/widgets/canvas/infinite_canvas_widget.cpp:monotonicMs": "the board's steady clock, started once",
    "app/widgets/common/block_questions.cpp:chooserFolders": "the folder a file chooser opened last, by kind",
    "app/widgets/common/glyph_button_names.cpp:installGlyphButtonNames": "the watcher that names glyph buttons",
    "app/widgets/dialogs/dialog_service.cpp:installed": "the dialog front end a test installed",
    "app/widgets/dialogs/math_edit_dialog.cpp:texts": "the English texts, a fallback made once",
    "app/widgets/dialogs/recovery_key_setup_dialog.cpp:copyGeneration": "the last copy of a recovery key, whose clearing acts",
    "app/widgets/ink_canvas/ink_sticker_pictures.cpp:inkStickerPictures:mutex": "guards the ink stickers' pictures",
    "app/widgets/ink_canvas/ink_sticker_pictures.cpp:inkStickerPictures:made": "the ink stickers' pictures, made once",
    "app/widgets/rich_doc_editor/diagram_placeholder.cpp:failures": "diagram renders that failed, by source",
    "app/widgets/rich_doc_editor/editor_toast.cpp:observer": "a test's watch on the editor's toasts",
    "app/widgets/rich_doc_editor/platform_undo.cpp:PlatformUndoBridge::watchFocus": "the focus watched once",
    "app/widgets/rich_doc_editor/wys_controller.cpp:WysController::viewportChange": "the viewport tick of editors gone",
    "app/widgets/toolbox/tabs/page_tab/page_tab.cpp:segmentIcon": "the page tab's icons, made once",
    "app/widgets/qvtag_chip.cpp:preparedIcons": "the first screen's icons, drawn ahead on a worker",
    "app/widgets/help/welcome_dialog.cpp:preparedLeaves": "the first screens' leaf, drawn ahead on a worker",
}

# Free functions that install into a static (install*, bind*, set*Hooks): "file:function" -> what.
# One entry a line; the list only shrinks: what they install belongs to the owner that uses it.
INSTALLERS = {
    "app/core/decoration/export/decoration_export.cpp:installUserStickerPreloader": "the exports' sticker preload",
    "app/core/decoration/visuals/decoration_resources.cpp:installDecorationResources": "the painters' lookups",
    "app/core/sticker/sticker_catalogue.cpp:installStickerCatalogueIntoVisuals": "the sticker catalogue into the painters' lookups",
    "app/services/session/store_status_hooks.cpp:installStoreStatusHooks": "the open store's figures into the diagnostics",
    "app/widgets/blocks/diagram/diagram_builder.cpp:setDiagramSurfaceHooks": "the diagram block's hooks",
    "app/widgets/common/glyph_button_names.cpp:installGlyphButtonNames": "the watcher that names glyph buttons",
}

# file -> lookups of the open session still made there (only ever lowered).
CURRENT_CALLERS = {
}

# file -> service instance() calls a widget still makes (only ever lowered).
WIDGET_CALLERS = {
}

CLASS_INSTANCE = re.compile(
    r"(?:^|[^\w:])(?:const\s+)?(\w+)\s*[&*]\s*(\w+)::instance\s*\(\s*\)\s*(?:const\s*)?(?:noexcept\s*)?\{", re.M)
INLINE_INSTANCE = re.compile(r"\bstatic\s+(?:inline\s+)?(?:const\s+)?(\w+)\s*[&*]\s*instance\s*\(\s*\)\s*(?:noexcept\s*)?\{")
INSTALLER = re.compile(r"^(?:install|bind)[A-Z]\w*$|^set\w*Hooks$")
CURRENT = re.compile(r"\bVaultSession::(?:current|currentShared|require)\s*\(\s*\)")
CURRENT_DEFINITION = re.compile(r"\bVaultSession::(?:current|currentShared|require)\s*\(\s*\)\s*\{")
ANY_INSTANCE = re.compile(r"\b(\w+)::instance\s*\(\s*\)")


IDENT = re.compile(r"[A-Za-z_]\w*")
SMART = re.compile(r"\b(?:std::)?(?:shared_ptr|unique_ptr|weak_ptr)\s*<\s*(const\b)?|\bQ(?:Shared|Scoped|Weak)Pointer\s*<\s*(const\b)?|\bQPointer\s*<\s*(const\b)?")


def statement_end(code, i):
    """Index of the ';' ending the statement at i (brackets skipped)."""
    depth = 0
    for j in range(i, len(code)):
        c = code[j]
        if c in "({[":
            depth += 1
        elif c in ")}]":
            depth -= 1
            if depth < 0:
                return j
        elif c == ";" and depth == 0:
            return j
    return len(code)


def split_top(text, sep=","):
    depth, parts, start = 0, [], 0
    for j, c in enumerate(text):
        if c in "(<{[":
            depth += 1
        elif c in ")>}]":
            depth -= 1
        elif c == sep and depth == 0:
            parts.append(text[start:j])
            start = j + 1
    parts.append(text[start:])
    return parts


def declarator(decl):
    """(type text, name, rest) of a variable declaration, or None for a function or no variable."""
    depth = 0
    cut = len(decl)
    for j, c in enumerate(decl):
        if c in "(<[":
            if c == "(" and depth == 0:
                cut = j
                break
            depth += 1
        elif c in ")>]":
            depth -= 1
        elif depth == 0 and c in "={":
            cut = j
            break
    head = decl[:cut].rstrip()
    m = re.search(r"([A-Za-z_]\w*)\s*(?:\[[^\]]*\])?$", head)
    if not m:
        return None
    name, type_ = m.group(1), head[:m.start()].strip()
    if not type_ or not re.search(r"[\w>*&]$", type_):
        return None
    rest = decl[cut:].lstrip()
    if rest.startswith("("):
        return type_, name, rest, True
    return type_, name, rest, False


KEYWORDS = {"return", "using", "typedef", "friend", "template", "operator", "namespace", "class", "struct",
            "union", "enum", "extern", "goto", "case", "throw", "delete", "new", "co_return", "co_await"}


def top_level(type_):
    """The type with its template arguments left out."""
    out, depth = [], 0
    for c in type_:
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif depth == 0:
            out.append(c)
    return "".join(out)


def constant(type_):
    """Whether a variable of this declared type holds nothing that can change."""
    t = " " + top_level(type_) + " "
    if re.search(r"\bconstexpr\b", t):
        return True
    if "&" in t:
        return re.search(r"\bconst\b", t.split("&")[0]) is not None
    if "*" in t:
        before, after = t.split("*", 1)[0], t.rsplit("*", 1)[1]
        if re.search(r"\bconst\b", after):
            return bool(re.search(r"\bconst\b", before))
        # a literal text's pointer (a table of names) is read, never set
        return bool(re.search(r"\bconst\b", before)) and re.search(r"\b(?:char|char16_t|wchar_t)\b", before) is not None
    if not re.search(r"\bconst\b", t):
        return False
    for m in SMART.finditer(" " + type_ + " "):
        if not any(m.groups()):
            return False  # a constant handle to something that changes
    return True


def scopes(code):
    """Yield (kind, name, start, end) for every brace: namespace, class, function, block, init."""
    out = []

    def head_of(i):
        j = i - 1
        while j >= 0 and code[j] not in ";{}":
            j -= 1
        return code[j + 1:i]

    stack = []
    for i, c in enumerate(code):
        if c == "{":
            head = head_of(i).strip()
            parent = stack[-1][0] if stack else "namespace"
            if re.search(r"\bnamespace\b[\w\s:]*$", head) or re.fullmatch(r'extern\s+""', head):
                kind, name = "namespace", ""
            elif re.search(r"\b(?:class|struct|union|enum)\b[^()=]*$", head) and not head.endswith(")"):
                kind, name = "class", ""
            elif parent in ("namespace", "class") and re.search(r"\)\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:final\s*)?(?:->[^{]*)?$|\)\s*:[^;]*$", head):
                kind = "function"
                m = re.search(r"([~\w:]+)\s*\((?:[^()]|\([^()]*\))*\)\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:final\s*)?(?:->[^{]*)?(?::[^;]*)?$", head)
                name = m.group(1) if m else "?"
            elif parent in ("namespace", "class"):
                kind, name = "init", ""
            else:
                kind, name = "block", ""
            stack.append((kind, name, i))
        elif c == "}" and stack:
            kind, name, start = stack.pop()
            out.append((kind, name, start, i, [s[:2] for s in stack]))
    return out


def find_statics(code):
    """(name, function or '', position, declaration) of every non-constant static in code."""
    found = []
    spans = scopes(code)

    def enclosing(pos):
        best = None
        for kind, name, s, e, outer in spans:
            if s < pos < e and (best is None or s > best[2]):
                best = (kind, name, s, e, outer)
        return best

    def function_of(pos):
        best = None
        for kind, name, s, e, outer in spans:
            if kind == "function" and s < pos < e and (best is None or s < best[0]):
                best = (s, name)
        return best[1] if best else ""

    def consider(pos, decl, local):
        decl = re.sub(r"\s+", " ", decl).strip()
        if not decl or decl.split(" ")[0] in KEYWORDS:
            return
        parts = split_top(decl)
        first = declarator(parts[0])
        if not first:
            return
        type_, name, rest, paren = first
        if paren and not local:
            return  # a function
        if paren and local and re.match(r"\((?:[^()]|\([^()]*\))*\)\s*(?:const\s*)?\{", rest):
            return
        if re.search(r"\b(?:extern|typedef|using|friend|operator)\b", type_) or name in KEYWORDS:
            return
        if not local and not re.search(r"[\w>*&]", type_):
            return
        if constant(type_):
            return
        found.append((name, function_of(pos) if local else "", pos, decl))

    # statics inside function bodies, namespace statics
    for m in re.finditer(r"\bstatic\b", code):
        scope = enclosing(m.start())
        kind = scope[0] if scope else "namespace"
        if kind in ("class", "init"):
            continue
        end = statement_end(code, m.end())
        consider(m.start(), code[m.start():end], kind in ("function", "block"))
    # namespace-scope variables without `static`
    for kind, name, s, e, outer in spans + [("namespace", "", -1, len(code), [])]:
        if kind != "namespace":
            continue
        inner = [(ss, ee) for k, n, ss, ee, o in spans if s < ss < e and ee <= e]
        i = s + 1
        while i < e:
            nested = next(((ss, ee) for ss, ee in inner if ss >= i and not any(s2 < ss < e2 for s2, e2 in inner if (s2, e2) != (ss, ee))), None)
            j = i
            stmt_start = i
            # walk one statement
            while j < e and code[j] not in ";{}":
                j += 1
            if j >= e:
                break
            if code[j] == ";":
                stmt = code[stmt_start:j]
                if not re.search(r"\bstatic\b", stmt) and stmt.strip() and not stmt.strip().startswith("#"):
                    consider(stmt_start + len(stmt) - len(stmt.lstrip()), stmt.strip(), False)
                i = j + 1
            elif code[j] == "{":
                close = matching(code, j) - 1  # the closing brace itself
                head = code[stmt_start:j]
                k = [sp for sp in spans if sp[2] == j]
                sk = k[0][0] if k else "block"
                if sk == "init":
                    end = statement_end(code, close + 1)
                    stmt = code[stmt_start:end]
                    if not re.search(r"\bstatic\b", stmt):
                        consider(stmt_start + len(stmt) - len(stmt.lstrip()), stmt.strip(), False)
                    i = end + 1
                else:
                    i = close + 1
            else:
                i = j + 1
    return found


def static_keys(code):
    """"function" or "function:name" or "name" -> position, for the statics of one file that can change."""
    found = [f for f in find_statics(code) if f[1].split("::")[-1] != "instance"]
    per_function = {}
    for name, function, pos, decl in found:
        if function:
            per_function[function] = per_function.get(function, 0) + 1
    keys = {}
    for name, function, pos, decl in found:
        key = (function if per_function[function] == 1 else f"{function}:{name}") if function else name
        keys.setdefault(key, pos)
    return keys, found


SETS = r"\s*(?:\.|->)\s*(?:set[A-Z]\w*\s*\(|on[A-Z]\w*\s*=[^=])"


def sets_singleton(body):
    """Whether a body sets a hook of a singleton (`X::instance().setY(`, or through a local)."""
    if re.search(r"\b\w+::instance\s*\(\s*\)" + SETS, body):
        return True
    held = re.findall(r"(\w+)\s*=\s*\w+::instance\s*\(\s*\)", body)
    return any(re.search(r"\b" + re.escape(h) + SETS, body) for h in held)


def installers_of(code, found):
    """Free install*/bind*/set*Hooks functions: function -> (position, whether its body sets a
    static of its file or a singleton's hook, the unqualified functions it calls)."""
    names = {n for n, fn, p, d in found if not fn} | {fn.split("::")[-1] for n, fn, p, d in found if fn}
    out = {}
    for kind, name, start, end, outer in scopes(code):
        if kind != "function" or "::" in name or not INSTALLER.match(name) or any(k == "class" for k, _ in outer):
            continue
        body = code[start:end]
        calls = set(re.findall(r"(?<![\w:.>])(\w+)\s*\(", body))
        direct = (any(start < p < end for n, fn, p, d in found) or bool(calls & names) or
                  any(re.search(r"(?<![\w:.>])" + re.escape(n) + r"\b\s*[=.\[]", body) for n in names) or
                  sets_singleton(body))
        out[name] = (start, direct, calls)
    return out


def line_of(code, pos):
    return code.count("\n", 0, pos) + 1


def scan(root):
    """What the tree holds: singletons, local statics, current() and widget calls."""
    classes, statics, installers, candidates = {}, {}, {}, {}
    codes = {}
    for rel, full in sources(root):
        code = read_code(full, strings=True)
        codes[rel] = code
        for m in CLASS_INSTANCE.finditer(code):
            if m.group(1) == m.group(2):
                classes.setdefault(m.group(2), f"{rel}:{line_of(code, m.start(2))}")
        for m in INLINE_INSTANCE.finditer(code):
            classes.setdefault(m.group(1), f"{rel}:{line_of(code, m.start(1))}")
        keys, found = static_keys(code)
        for key, pos in keys.items():
            statics[f"{rel}:{key}"] = f"{rel}:{line_of(code, pos)}"
        for name, (pos, direct, calls) in installers_of(code, found).items():
            candidates[f"{rel}:{name}"] = (f"{rel}:{line_of(code, pos)}", direct, calls)
    # An installer that only calls another installer installs into its static too.
    installers = {key: where for key, (where, direct, calls) in candidates.items() if direct}
    direct_names = {key.split(":", 1)[1] for key in installers}
    for key, (where, direct, calls) in candidates.items():
        if not direct and calls & direct_names:
            installers[key] = where
    services = {c for c, where in classes.items() if not where.startswith("app/widgets/")}
    current, widget = {}, {}
    for rel, code in codes.items():
        if not rel.startswith("app/main/"):
            n = len(CURRENT.findall(code)) - len(CURRENT_DEFINITION.findall(code))
            if n > 0:
                current[rel] = n
        if rel.startswith("app/widgets/"):
            n = sum(1 for m in ANY_INSTANCE.finditer(code) if m.group(1) in services)
            if n:
                widget[rel] = n
    return classes, statics, current, widget, installers


def shrinking(found, listed, what, fix):
    problems = []
    for rel, n in sorted(found.items()):
        allowed = listed.get(rel, 0)
        if n > allowed:
            problems.append(f"{rel}: {n} {what}, {allowed} allowed ({fix})")
    for rel, allowed in sorted(listed.items()):
        if found.get(rel, 0) < allowed:
            problems.append(f"{rel}: {found.get(rel, 0)} {what} left, the list says {allowed}: lower it")
    return problems


def problems_of(root, singletons, statics_listed, current_callers, widget_callers, installers_listed=None):
    classes, statics, current, widget, installers = scan(root)
    installers_listed = installers_listed or {}
    problems = []
    for name, where in sorted(classes.items()):
        if name not in singletons:
            problems.append(f"{where}: singleton {name} is not in the list of process-wide singletons "
                            "(per-vault state belongs to the vault session)")
    for name in sorted(set(singletons) - set(classes)):
        problems.append(f"singleton {name} is listed but has no instance() any more: drop it from the list")
    for key, where in sorted(statics.items()):
        if key not in statics_listed:
            problems.append(f"{where}: static {key.split(':', 1)[1]} is not in the list "
                            "(per-vault state belongs to the vault session)")
    for key in sorted(set(statics_listed) - set(statics)):
        problems.append(f"{key}: listed static not found: drop it from the list")
    for key, where in sorted(installers.items()):
        if key not in installers_listed:
            problems.append(f"{where}: {key.split(':', 1)[1]} installs into a static and is not in the list "
                            "(hand it to the owner that uses it)")
    for key in sorted(set(installers_listed) - set(installers)):
        problems.append(f"{key}: listed installer not found: drop it from the list")
    problems += shrinking(current, current_callers, "lookups of the open VaultSession",
                          "hand the session in from the screen that made it")
    problems += shrinking(widget, widget_callers, "service instance() calls in a widget",
                          "take it from the screen's host or an interface handed in")
    return problems


def self_test():
    import tempfile

    listed = {"Guard"}
    cases = [
        ("sound", {"app/core/guard.cpp": "Guard& Guard::instance() {\n static Guard g; return g; }",
                   "app/main/page.cpp": "void f() { VaultSession* s = VaultSession::current(); }",
                   "app/ui/a.cpp": "void f(VaultSession& s) { s.notes(); }",
                   "app/widgets/w/own.cpp": "Popup& Popup::instance() { static Popup p; return p; }\nPopup::instance();"},
         {"Guard", "Popup"}, {}, {}, {}, ""),
        ("planted singleton", {"app/core/store.cpp": "Store& Store::instance() {\n static Store s;\n return s; }"},
         set(), {}, {}, {}, "singleton Store is not in the list"),
        ("planted inline singleton", {"app/core/store.h": "class Store { static Store& instance() { static Store s; return s; } };"},
         set(), {}, {}, {}, "singleton Store is not in the list"),
        ("planted pointer singleton", {"app/core/store.cpp": "Store& Store::instance() { static auto* s = new Store; return *s; }"},
         set(), {}, {}, {}, "singleton Store is not in the list"),
        ("planted local static", {"app/services/r.cpp": "namespace { Reminders& reminders() { static Reminders r; return r; } }"},
         set(), {}, {}, {}, "static reminders is not in the list"),
        ("a constant is no singleton", {"app/services/r.cpp": "const List& none() { static const List n; return n; }"},
         set(), {}, {}, {}, ""),
        # Statics by every spelling: seen unless constant.
        ("planted templated static", {"app/ui/f.cpp": "QHash<int, QString>& folders() {\n static QHash<int, QString> f; return f; }"},
         set(), {}, {}, {}, "app/ui/f.cpp:2: static folders is not in the list"),
        ("planted pointer static", {"app/ui/f.cpp": "Cache* cache() { static Cache* c = new Cache; return c; }"},
         set(), {}, {}, {}, "static cache is not in the list"),
        ("planted const handle", {"app/ui/f.cpp": "void f() { static const std::shared_ptr<Service> s = make(); s->go(); }"},
         set(), {}, {}, {}, "static f is not in the list"),
        ("planted anonymous namespace pointer", {"app/main/s.cpp": "namespace {\nconst Step* armedBy = nullptr;\n}\nvoid g() {}"},
         set(), {}, {}, {}, "app/main/s.cpp:2: static armedBy is not in the list"),
        ("planted namespace static", {"app/core/n.cpp": "namespace skerrow {\nstatic std::map<QString, std::vector<int>> byVault;\n}"},
         set(), {}, {}, {}, "static byVault is not in the list"),
        ("two statics of one function", {"app/ui/f.cpp": "QImage& made() { static QMutex m; static QHash<QString, QImage> h; return h[m.x]; }"},
         set(), {"app/ui/f.cpp:made:m": "guards", "app/ui/f.cpp:made:h": "pictures"}, {}, {}, ""),
        ("constants are no state", {"app/ui/k.cpp": "namespace {\nconst QString kTag = \"t\";\nconstexpr int kMax = 3;\n"
                                                     "const char* kName = \"n\";\nconst std::array<const char*, 2> kNames = {\"a\", \"b\"};\n}\n"
                                                     "static const QHash<QString, int> table = {{\"a\", 1}};\n"
                                                     "static const std::shared_ptr<const Table> shared = make();\n"
                                                     "static void helper(int x) { static const QRegularExpression re(\"x\"); "
                                                     "static constexpr int n = 2; if (x) helper(n); }\n"
                                                     "class A { static int count; static A& make(); int f() { return 1; } };\n"
                                                     "struct B { static inline QString name; };\nint A::count = 0;"},
         set(), {}, {}, {}, ""),
        ("listed static found", {"app/ui/f.cpp": "Cache* cache() { static Cache* c = new Cache; return c; }"},
         set(), {"app/ui/f.cpp:cache": "x"}, {}, {}, ""),
        # Free functions that install into a static.
        ("planted installer", {"app/ui/i.cpp": "Hooks& hooks() { static Hooks h; return h; }\nvoid setPaneHooks(Hooks h) { hooks() = h; }"},
         set(), {"app/ui/i.cpp:hooks": "x"}, {}, {}, "setPaneHooks installs into a static and is not in the list"),
        ("planted installer of a singleton's hook", {"app/ui/i.cpp": "void installFigures(int n) {\n auto& d = Diag::instance();\n d.setCount([n] { return n; }); }"},
         set(), {}, {}, {}, "installFigures installs into a static"),
        ("an installer through another", {"app/ui/i.cpp": "Hooks& hooks() { static Hooks h; return h; }\nvoid bindHooks(Hooks h) { hooks() = h; }\n"
                                                          "void installAll() { bindHooks({}); }"},
         set(), {"app/ui/i.cpp:hooks": "x"}, {}, {}, "installAll installs into a static"),
        ("an install into an argument is none", {"app/ui/i.cpp": "void installInserts(Config& c) {\n c.onInsert = [] { Dialogs::instance().ask(); };\n"
                                                                 " QAccessible::installFactory(make); }"},
         set(), {}, {}, {}, ""),
        ("listed installer gone", {"app/ui/i.cpp": "void installInserts(Config& c) { c.x = 1; }"},
         set(), {}, {}, {}, "app/ui/i.cpp:bindHooks: listed installer not found", {"app/ui/i.cpp:bindHooks": "x"}),
        ("installer listed", {"app/ui/i.cpp": "Hooks& hooks() { static Hooks h; return h; }\nvoid setPaneHooks(Hooks h) { hooks() = h; }"},
         set(), {"app/ui/i.cpp:hooks": "x"}, {}, {}, "", {"app/ui/i.cpp:setPaneHooks": "x"}),
        ("listed one gone", {"app/core/a.cpp": "int x;"}, listed, {}, {}, {}, "has no instance() any more"),
        ("listed static gone", {"app/core/a.cpp": "const int x = 1;"}, set(), {"app/core/a.cpp:f": "x"}, {}, {}, "not found"),
        ("current() in a screen", {"app/ui/a.cpp": "auto* s = VaultSession::current();"},
         set(), {}, {}, {}, "1 lookups of the open VaultSession, 0 allowed"),
        ("currentShared() in a screen", {"app/ui/a.cpp": "auto s = VaultSession::currentShared();\nVaultSession::require();"},
         set(), {}, {}, {}, "2 lookups of the open VaultSession, 0 allowed"),
        ("current() listed", {"app/ui/a.cpp": "void f() { auto* s = VaultSession::current(); }"},
         set(), {}, {"app/ui/a.cpp": 1}, {}, ""),
        ("current() list outgrows the code", {"app/ui/a.cpp": "// VaultSession::current()"},
         set(), {}, {"app/ui/a.cpp": 1}, {}, "lower it"),
        ("the definitions are no calls", {"app/services/session/vault_session.cpp":
                                        "VaultSession* VaultSession::current() { return open; }\n"
                                        "std::shared_ptr<VaultSession> VaultSession::currentShared() { return x; }"},
         set(), {}, {}, {}, ""),
        ("widget calls a service", {"app/core/guard.cpp": "Guard& Guard::instance() { static Guard g; return g; }",
                                    "app/widgets/w/a.cpp": "Guard::instance().clear();"},
         listed, {}, {}, {}, "1 service instance() calls in a widget, 0 allowed"),
        ("widget caller listed", {"app/core/guard.cpp": "Guard& Guard::instance() { static Guard g; return g; }",
                                  "app/widgets/w/a.cpp": "Guard::instance().clear();"},
         listed, {}, {}, {"app/widgets/w/a.cpp": 1}, ""),
        ("widget list outgrows the code", {"app/core/guard.cpp": "Guard& Guard::instance() { static Guard g; return g; }",
                                           "app/widgets/w/a.cpp": "int x;"},
         listed, {}, {}, {"app/widgets/w/a.cpp": 1}, "lower it"),
    ]
    failed = 0
    for name, files, singletons, statics, current, widget, expected, *installers in cases:
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files, "\n")
            found = "\n".join(problems_of(root, singletons, statics, current, widget, *installers))
            failed += verdict("check_owners", name, expected, found)
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if argv[1:] == ["--counts"]:
        classes, statics, current, widget, installers = scan(ROOT)
        print("# singletons")
        for name, where in sorted(classes.items()):
            print(f'    "{name}",  # {where}')
        print(f"# statics: {len(statics)}")
        for key in sorted(statics):
            print(f'    "{key}"')
        print(f"# installers: {len(installers)}")
        for key in sorted(installers):
            print(f'    "{key}"')
        for title, found in (("CURRENT_CALLERS", current), ("WIDGET_CALLERS", widget)):
            print(f"# {title}: {sum(found.values())} calls in {len(found)} files")
            for rel, n in sorted(found.items()):
                print(f'    "{rel}": {n},')
        return 0
    problems = problems_of(ROOT, SINGLETONS | PER_VAULT, LOCAL_STATICS, CURRENT_CALLERS, WIDGET_CALLERS, INSTALLERS)
    for p in problems:
        print(p)
    if problems:
        print("lint: process-wide singletons are the listed set, and the open vault's services are reached "
              "through the session a screen was given", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
