#!/usr/bin/env python3
"""Keeps process-wide state a short, known set and the open vault reached through its session.

1. Every singleton under app/ is listed here: a class with an `instance()` (defined as
   `X& X::instance()`, `X* X::instance()` or inline `static X& instance() {`) in SINGLETONS,
   and a function that hands out a function-local static (`T& f() { static T t; return t; }`,
   also through a pointer) in LOCAL_STATICS, as "file:function". One not listed fails, and so
   does a listed one that no longer exists (drop its line). Per-vault state belongs to the vault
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

from app_sources import read_code, sources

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
    "ReminderScheduler",  # the application's reminder timers
    "SettingsService",  # the application's settings
    "SignalService",  # the status signals of the windows
    "SyncKeychain",  # sync credentials in the credential store
    "SyncSessionGuard",  # one sync at a time in the process
    "SyncStatusService",  # one sync status stream for the process, its state kept per vault
    "SystemColorScheme",  # the system's light or dark scheme
    "SystemNotificationScheduler",  # the operating system's notification schedule
    "TagStylePresetManager",  # the tag style presets that ship with the application
    "TopicDiscoveryService",  # AI front end: topic discovery requests
    "TopicInsightService",  # AI front end: topic insight requests
    "UserStickerImages",  # pictures of the machine's sticker library; the pane showing a vault binds its copies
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

# Function-local statics handed out by a function: "file:function" -> what it holds.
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
    "app/core/tags/tag_names.cpp:sessionNames": "the open session's tag names for the note model",
    "app/services/explorer/lunar_calendar.cpp:labelCache": "the calendar's lunar day labels, per month, guarded",
    "app/export/typography/math_image_renderer.cpp:mathImageRenderer": "the formula typesetter",
    "app/models/ink_canvas/ink_stroke_clipboard.cpp:heldEntities": "copied ink, across windows",
    "app/models/ink_canvas/ink_stroke_clipboard.cpp:heldStrokes": "copied ink, across windows",
    "app/models/note_model.cpp:anyListeners": "the views told of any note entry's change",
    "app/platform/app_paths.cpp:overridePath": "the data folder a test chose",
    "app/platform/biometric_check.cpp:BiometricCheck::platform": "the system's biometric check",
    "app/platform/credential_store.cpp:accessHook": "a test's credential store hook",
    "app/platform/credential_store.cpp:refusalMemo": "the store's last refusal, told once",
    "app/platform/credential_store_loader.cpp:module": "the loaded credential store module",
    "app/services/imports/pdf_reader_loader.cpp:module": "the loaded PDF reader module",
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
    "app/widgets/sticker_panel_services.cpp:hooksStore": "the sticker panel's services, installed by app/main",
    "app/widgets/rich_doc_editor/editor_body.cpp:skipNextEditorTap": "a tap already taken by a popup",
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
LOCAL_STATIC = re.compile(
    r"[\w:<>]+\s*[&*]\s*([\w:~]+)\s*\([^;{)]*\)\s*(?:const\s*)?(?:noexcept\s*)?\{\s*"
    r"static\s+(?!const\b|constexpr\b)(?:thread_local\s+)?[\w:<>]+(?:\s*\*)?\s+(\w+)[^;]*;\s*return\s+\*?\2\s*;\s*\}")
CURRENT = re.compile(r"\bVaultSession::(?:current|currentShared|require)\s*\(\s*\)")
CURRENT_DEFINITION = re.compile(r"\bVaultSession::(?:current|currentShared|require)\s*\(\s*\)\s*\{")
ANY_INSTANCE = re.compile(r"\b(\w+)::instance\s*\(\s*\)")


def line_of(code, pos):
    return code.count("\n", 0, pos) + 1


def scan(root):
    """What the tree holds: singletons, local statics, current() and widget calls."""
    classes, statics = {}, {}
    codes = {}
    for rel, full in sources(root):
        code = read_code(full, strings=True)
        codes[rel] = code
        for m in CLASS_INSTANCE.finditer(code):
            if m.group(1) == m.group(2):
                classes.setdefault(m.group(2), f"{rel}:{line_of(code, m.start(2))}")
        for m in INLINE_INSTANCE.finditer(code):
            classes.setdefault(m.group(1), f"{rel}:{line_of(code, m.start(1))}")
        for m in LOCAL_STATIC.finditer(code):
            name = m.group(1)
            if name == "instance" or name.endswith("::instance"):
                continue
            statics.setdefault(f"{rel}:{name}", f"{rel}:{line_of(code, m.start(1))}")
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
    return classes, statics, current, widget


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


def problems_of(root, singletons, statics_listed, current_callers, widget_callers):
    classes, statics, current, widget = scan(root)
    problems = []
    for name, where in sorted(classes.items()):
        if name not in singletons:
            problems.append(f"{where}: singleton {name} is not in the list of process-wide singletons "
                            "(per-vault state belongs to the vault session)")
    for name in sorted(set(singletons) - set(classes)):
        problems.append(f"singleton {name} is listed but has no instance() any more: drop it from the list")
    for key, where in sorted(statics.items()):
        if key not in statics_listed:
            problems.append(f"{where}: function-local static handed out by {key.split(':', 1)[1]} is not in the list "
                            "(per-vault state belongs to the vault session)")
    for key in sorted(set(statics_listed) - set(statics)):
        problems.append(f"{key}: listed function-local static not found: drop it from the list")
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
                   "app/main/page.cpp": "VaultSession* s = VaultSession::current();",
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
         set(), {}, {}, {}, "handed out by reminders is not in the list"),
        ("a constant is no singleton", {"app/services/r.cpp": "const List& none() { static const List n; return n; }"},
         set(), {}, {}, {}, ""),
        ("listed one gone", {"app/core/a.cpp": "int x;"}, listed, {}, {}, {}, "has no instance() any more"),
        ("listed static gone", {"app/core/a.cpp": "int x;"}, set(), {"app/core/a.cpp:f": "x"}, {}, {}, "not found"),
        ("current() in a screen", {"app/ui/a.cpp": "auto* s = VaultSession::current();"},
         set(), {}, {}, {}, "1 lookups of the open VaultSession, 0 allowed"),
        ("currentShared() in a screen", {"app/ui/a.cpp": "auto s = VaultSession::currentShared();\nVaultSession::require();"},
         set(), {}, {}, {}, "2 lookups of the open VaultSession, 0 allowed"),
        ("current() listed", {"app/ui/a.cpp": "auto* s = VaultSession::current();"},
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
    for name, files, singletons, statics, current, widget, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            for rel, text in files.items():
                path = os.path.join(root, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text + "\n")
            found = "\n".join(problems_of(root, singletons, statics, current, widget))
            if (expected and expected not in found) or (not expected and found):
                print(f"check_owners self-test {name!r}: expected {expected or 'no problem'!r}, got {found!r}")
                failed += 1
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if argv[1:] == ["--counts"]:
        classes, statics, current, widget = scan(ROOT)
        print("# singletons")
        for name, where in sorted(classes.items()):
            print(f'    "{name}",  # {where}')
        print("# local statics")
        for key in sorted(statics):
            print(f'    "{key}"')
        for title, found in (("CURRENT_CALLERS", current), ("WIDGET_CALLERS", widget)):
            print(f"# {title}: {sum(found.values())} calls in {len(found)} files")
            for rel, n in sorted(found.items()):
                print(f'    "{rel}": {n},')
        return 0
    problems = problems_of(ROOT, SINGLETONS | PER_VAULT, LOCAL_STATICS, CURRENT_CALLERS, WIDGET_CALLERS)
    for p in problems:
        print(p)
    if problems:
        print("lint: process-wide singletons are the listed set, and the open vault's services are reached "
              "through the session a screen was given", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
