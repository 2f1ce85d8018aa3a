#!/bin/bash
# Outside checks: the real program under Xvfb with a fresh profile, driven by keyboard with
# xdotool and read over AT-SPI (scripts/atspi_dump.py), in English and in Chinese. Each check
# (scripts/outside_checks/<name>.sh) lists every control a user operates that has no
# accessible name and every step the keyboard cannot take. scripts/test.sh runs them all.
#   tags     the tag, tag-path and date trees, tag menus, filter panel, calendar
#   agent         one agent turn per provider shape through bench/agent_tool on a vault: an unknown
#                 tool fed back wrapped, the text answer, the round limit; the restyled tag read
#                 from the stored styles and its chip's colour; generate_canvas approved in the
#                 note's chat, its cards read on the whiteboard and in the stored note
#   chat_engine  the chat engine of a note through bench/chat_tool on a vault: a question about the
#                 note, a slow answer stopped midway with its partial text, a question over all
#                 notes (a password note by title only), summarize in the run's language
#   chat         the chat panel by keyboard: Ctrl+Shift+A, a streamed answer read as a bubble, Stop,
#                 Insert read back from the vault, Create Reminder read back by reminder_tool, the
#                 .doc export, Escape to the capsule and back
#   ai_providers  AI Rewrite streamed from each protocol's stand-in, applied and read back from the
#            vault; each protocol's headers seen, no key in a log line, a 500 shown masked
#   ai_editor ghost text taken by Tab, Ctrl+/ in focus mode opens the AI popover read over
#            AT-SPI, "AI Template" from the palette: a template by keys, a topic, Insert; the
#            note read back from the vault; light and dark paper
#   ai_panel the AI suggestion panel by keyboard: Ctrl+/ in focus mode, "Rewrite" by arrows, the
#            answer read while it streams, Edit, typing, Apply Edit read back from the vault; a
#            follow-up answered as a bubble; a translation's chip switched to French; a 401
#   ai_writing  the tag bubble in a vault of Chinese tags: the stand-in saw the Chinese tag prompt,
#            the bubble offers the existing tag, accepted by keyboard and read back from the vault;
#            a note with its own password, opened with it, sends nothing
#   ai_settings  Settings > AI Assistant by keyboard: AI on, "Ollama (Local)" embeddings at the
#            stand-in tested and its models read and chosen, a keyed provider tested, tool calling
#            and 25 rounds; the settings file read back without the key, the key in the keyring
#   classify Smart Classify in Tags > Category: the AI's proposal ("AI") applied by keyboard and read
#            back from the vault, the rules' ("Rule") without the AI, cancelled
#   semantic search by meaning: the indexing count read until it goes, semantic rows for a query,
#            related notes on the Links tab, the password note never sent nor listed, the
#            index sealed in the vault
#   session  vault switcher, creating and switching vaults, password change, auto-lock
#   shell    tab strip, tab menus, sidebar toggle, snack bar
#   centre   the vault centre: every section, row, button and switch; pickers take a typed path
#   chrome   activity bar, help menu, narrow layout with bottom bar and More panel
#   narrow   a 700-px window: no showing buttons overlap, the sidebar narrows, a board takes the
#            editor's width; 900 and 1280 px read the same way
#   data     a damaged note, an auto-lock while saves fail, a note password after re-lock
#   journey  a new user's way from the first screen to a restart, read back from the vault
#   notes_door  imported Markdown opens with its text and word count, is found by search, closes
#            without a prompt, and opening, closing or a restart moves no stored note time
#   blocks   a note of every block kind shows a named placeholder for each kind without a full
#            one and keeps its stored blocks; a table past the cell limit opens with the note's
#            other blocks editable and keeps its stored block after an edit elsewhere; a
#            6,000-block Markdown paste is cut at 5,000, told
#   language a note typed in while the language switches by keyboard: its toolbar, metadata row
#            and footer read in the other language at once, the typing kept in the stored vault
#   diagram_render  a note with diagrams: each picture named as rendered (kind, size) or as source
#            with its error (DIAGRAM_RENDER_EXPECT=rendered demands the valid ones rendered); the
#            stored blocks unchanged by viewing
#   diagram  the diagram block walked: inserted from the palette, its menu by the Menu key, edited,
#            rendered, "Custom" theme and a custom render width, read back from the vault
#   startup_keys  an older settings file's AI key moves to the credential store after the first
#            paint; a start quit at once keeps the stored key
#   vault_save  a sentence typed into a note of a 10,000-note vault: the bytes written, the index
#            not written again whole, the sentence read back from the stored vault
#   vault_open  a 10,000-note vault opened at launch: the time from Return on the password to the
#            list's row "Note 9999: ..." and footer "10000 notes", no "Saving..."/"Saved", no
#            file of the vault written
#   maintenance  Backup Now (the archive passes zipfile's test), Check Note Integrity's counts,
#            Quarantine's question, files and manifest, Migrate and the legacy note's text
#   header   the note header by keyboard: a wrapping title and Down, an academic template, the
#            subtitle, author line and abstract, the tab closed with the abstract focused, the
#            fields read after reopening, the kind and the pin, read back from the vault
#   graph    the note graph from the activity bar: nodes and link counts read, a double click opens
#            the note, Escape closes; 300 notes pictured in dots, pills and each colour mode
#   ink      the drawing block walked: inserted, strokes drawn by mouse, undo and redo, zoom keys,
#            fullscreen and back, the rail's pens, layers and settings, a fill, the height grip,
#            read back from the vault and after a restart; the partial eraser
#   ink_dark a list typed ("2) item", Enter: "3) "; an empty "4) " and "• " go on Enter) and a
#            drawing in light, read back from the vault; in dark at 1000 px its stored black
#            strokes measured at 4.5:1 or more on the screenshot, every rail tool in the note's
#            view (the rest in "More tools"), three quick partial-eraser swipes cut both lines
#   ink_edit on a drawing: a selection copied, pasted and deleted, PNG export, Clear and undo, a
#            text box, JPG export, a star and a sticky note, read back from the vault; a large
#            drawing opened fitted
#   ink_actions  on a drawing: two stickers restacked from the selection toolbar, a text box
#            styled from its toolbar and font panel (Escape there keeps the box), Copy as PNG;
#            read back from the vault
#   pdf_import  a two-page PDF imported by a typed path loads the PDF reader module (not loaded
#            before), is stored and opens with both pages' words; a false .pdf adds no note
#   print_preview  the palette's Print shows the preview of a long note without the printing
#            library; paper, orientation and margins by keyboard re-paginate; Print writes the
#            PDF (SKERROW_PRINT_PDF) with the pages shown and every paragraph; Escape closes it
#   note_window  a note opened in its own window from the list row's menu shows its text; what is
#            typed there is stored by Ctrl+S and by the main window's Ctrl+Q, read back from the vault
#   single_instance  the running program's lock is there and empty and it answers on its socket;
#            a second start ends with status 0 while the first runs on; the start after a quit runs
#   sync     a vault synced by the program into a shared folder: switched on by keyboard in the
#            vault centre, Synced read, the folder holding the vault, a new note pushed on its own
#   sync_wizard  a vault uploaded by sync_tool round brought down by the gate's Sync from Cloud
#            by keyboard: address, user, password, Test Connection, the vault by arrows, a
#            folder, Start Sync, the vault password; the notes listed and in the stored folder
#   sync_folder  a vault linked to an external folder: Settings -> Sync -> External Folder by
#            keyboard, the centre's switch, Synced read, the folder holding the vault; shots of the
#            centre syncing and synced and of the sidebar in light (sync_folder_dark: in dark)
#   sync_dialogs  a vault joined by the gate's Sync from Cloud, then two locked notes changed on
#            both devices: Sync Now records both conflicts, the sidebar's sync signal opens Sync
#            Conflicts, Compare with a recommendation and with the raw files, Use Cloud Version and
#            Confirm settle one, read back from conflicts.json
#   sync_activity  the vault centre's sync activity list read from the vault's activity.json,
#            newest first, by keyboard; a damaged file reads as no activity and is left as it was
#   sync_two_devices  two devices through Apache on loopback: a note edited by keyboard on A,
#            sync_tool rounds to an empty folder B, the edit shown on B; a block edited on each,
#            both stored vaults hold both; the server holds no text in clear; B's centre lists
#            its activity.json with each kind's colour
#   sync_open_note  a note open and typed into on B while A changes another block of it (sync_tool
#            edit and round): B's round brings A's block into the open editor (AT-SPI), the caret
#            kept; after the rounds both stored vaults hold A's block and all of B's typing
#   sync_trust  rclone on loopback holding three damaged notes with updated entries: sync_tool
#            rounds keep every local note (quarantine, the server mended, all open with the
#            vault's reader, 0600); a planted plain index, then plain vault metadata, stop the
#            round with nothing changed (the vault read back from disk); the vault centre's sync
#            card and activity log say what was kept and why, by keyboard
#   tag_centre  the tag palette by Ctrl+Shift+T: filtering, the empty state, Escape, a tag
#            created from "New Tag" and read back from the vault, a tag row's style editor
#   tag_dialogs  the tag centre's AI Tag Recommendations against a loopback stand-in, picked by
#            keyboard and read back from the vault; a note with its own password is never sent
#   webdav   Settings -> Sync against Apache on loopback by keyboard: Save, Test Connection, the
#            server's FernVaults folder, the keyring entry, a 401; a self-signed TLS server's
#            trust question with its fingerprint, and the pin in the settings file; sync_tool
#            store round-trips a file through Apache, Apache over TLS and rclone
#   whiteboard_extras  a whiteboard generated by AI against a loopback stand-in, a sticker placed
#            with its handles and toolbar, the narrow window's mode bar (select all, More's
#            Export JSON Canvas, Done), read back from the vault; the board exported as a picture
#            shows the library's picture
#   mcp      the Agent API switched on by keyboard, then the MCP SDK's client through skerrow-mcp:
#            a note made and a board injected, found in the list and opened by keyboard, the board
#            read from the vault and over AT-SPI, an append on the open note keeping typed text
#   ai_live  a note open while Settings → AI sets up the custom provider at the stand-in and tool
#           calling: Continue Writing from the same editor's menu reaches the stand-in at once, the
#           chat offers its tools, the agent's note shows in the list over AT-SPI and its Undo takes
#           it out (the card says undone, the vault holds it in the trash)
#   ai_clients  Settings → AI by keyboard: the custom chat provider at the stand-in tested (the
#           check mark) and a listed model taken, the Agent API on, "Vault Generator" on the
#           clipboard, Claude Code and Cursor connected: their files keep the other server, mode
#           and link and hold no token; the MCP client started from the written entry makes a note
#   agent_api  Settings → AI → Agent API by keyboard, consent accepted; the server from outside
#           with curl (status, 401, foreign Host and Origin 403, oversize 413, pause, regenerate),
#           the token read from the keyring and found in neither the settings file nor the log;
#           Modify off by keyboard: an upload of a taken name gets a free one; caps refused with
#           400; thirty calls without a token leave the right one let through on REST and MCP
#   look_dark  the tag-path and tag trees and the Topics board in dark; the board's lane icons
#           read from the pixels against their bands
#   markdown_intake  an outside client's Markdown with every notation made into a note through the
#           api create, read from the stored vault (spans, formulas, folded section, table) and
#           over AT-SPI, opened by keyboard in light and dark
#   export_files  a note as Markdown, Word and notes package from export_tool (front matter,
#           python-docx, LibreOffice and pdftotext, the package's entries); the More dialog's
#           Export writes the Markdown into Downloads; the package imported into a second vault
#           through the vault centre by keyboard, read back with vault_bench --check
#   export_import  Ctrl+Shift+E on an open note: the export panel's controls named, a vector
#           PDF (pdftotext), a Word file (its document part) and a Markdown folder by typed paths;
#           a Word and a PowerPoint file imported by "Import Documents..." keep their structure;
#           three notes' Markdown as a ZIP and as a folder with their pictures under assets/, and
#           a long image PDF cancelled from the progress dialog leaving nothing behind
#   reminders_fire  a note reminder due after the open and a standalone one missed two days ago, with a
#           notification server of our own on the bus: the snack bar and the notifications worded by
#           the privacy level, the click opening the note, read back by reminder_tool; a restart
#           shows the missed one no more
#   reminders_task  a task item's stored reminder after a restart: the notification at its time on
#           the bus (the done task quiet), the log file in the state folder naming what was read
#   vector_pdf  a note's vector PDF from export_tool read back by pdftotext, pdfinfo, pdftohtml and
#           pdffonts (Chinese words found, outline, web links only, fonts embedded, a table's header
#           on each page); the note opened in the program shows the PDF's title and first heading
#   raster_html  a note as HTML (one file and folder with assets) and as a raster PDF from
#           export_tool: the pages parsed (no script, only allowed addresses, formulas as
#           pictures), the page in the web engine asking for nothing, the PDF's pages and footer;
#           the running program's export panel writes the same safe page by keyboard
#   organizer_engine  knowledge_tool against the AI stand-in on a vault of weak titles, untagged notes
#           and a tag renamed after it was assigned: the report's kinds, the applied notes read back by
#           vault_bench (new titles, tags by name), the tag tree of the program on that vault (the
#           renamed tag by its name), and --apply --undo on a copy leaving titles and tags as they were
#   guide    the user guide from the command palette: its 18 sections in the navigation and as cards,
#           the section search (two found, none found), Enter on an item jumping to its card, the
#           writing section's Bold key chip against the F1 sheet's key, every section by keyboard
#           with its body, the guide's Bold and Blockquote keys applied in a note and read back
#   agenda   the agenda by keyboard from the signals bar: its groups and rows read; a row dismissed
#           from its context menu and undone, one snoozed an hour, two selected and snoozed
#           together, the edit mode's rename, Ctrl+N and Ctrl+S; read back by reminder_tool
#   reminders_pick  Ctrl+Shift+R's quick reminder dialog by keyboard: a title, "Tomorrow morning",
#           "More...", weekly, a second alert and a colour, Create; read back by reminder_tool
#   reminder_dialogs  two note reminders firing into floating cards (Snooze an hour on one, Done on
#           the other, by keyboard), a calendar card's menu rescheduling its note reminder, the
#           year and month dialog to February 2026 (除夕 on the 16th in Chinese); read back by
#           reminder_tool; then in the dark theme the quick reminder, note reminder and due-date
#           dialogs and the agenda's chip popovers pictured and read, and a 560 px window filled
#   calendar_lunar  the calendar's lunar toggle and days moved by keyboard to two New Years, their
#           除夕 and 春节 cells read over AT-SPI against the published dates; in English the US
#           holidays' New Year on 1 January; the year above the month at 1600 and 700 px, light
#           and dark, measured whole and at 4.5:1 (XVFB_SCREEN=1700x1000 for the wide window)
#   decorations  a note opened; the palette's "Insert Decoration" picker, where a stamp and a sticky
#           note are chosen by keyboard; the stored note's "decorations" read back by sticker_tool;
#           the palette's "Select decoration", arrows and Tab between decorations; the stamp, photo
#           and colour panels opened by keyboard, a value changed in each and read back
#   thumbnails  the note list's Cards view by keyboard; each card's stored thumbnail read back by
#           thumbnail_tool (600 x 800 for plain notes, none for a note with its own password); a
#           large picture inserted by keyboard, "Compress Image?" taken, the stored picture read
#           back smaller; About's licences page searched for "openssl"
#   organizer  the palette's Knowledge Organizer, a Smart Complete scan against the AI stand-in, a
#           title rejected by Space, Apply and Undo; read back by vault_bench; Full Rebuild from
#           the scan-mode menu, a tree node renamed by F2 and read back
#   sticker_panel  the palette's sticker panel against the AI stand-in: the AI Pick row, My Library
#           reached by Tab, four AI stickers generated, one chosen by Enter; the stored note's
#           decoration and the vault's recent use read back; the vault copy's hash and the
#           library's backup export and import round trip
#   sticker_places  a PNG added to the sticker library through the panel's Add image and the file
#           dialog, placed by keyboard on the note and on a drawing, a second one put in by
#           sticker_tool --add picked from My Library, the note exported as PDF; the
#           library's item, the note's and the drawing's decorations and the PDF's page read back;
#           a note of every built-in decoration and a polaroid per filter, shot and exported as PDF
#
# usage: scripts/outside_check.sh [--check NAME[,NAME...]|all] [--build DIR] [--out DIR] [--lang en|zh|both]
#                                 [--jobs N]
# With --jobs, each check in each language runs on a session and display of its own, N at once,
# each into a folder of its own under the output folder; their logs follow in order.
# Exit codes: 0 every check passed, 1 a check failed, 2 bad input.
set -u
# Run as root here, where the web engine's sandbox refuses to start (the program never turns it off).
export QTWEBENGINE_DISABLE_SANDBOX=1

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build="$root/build/test-release"
out=""
langs="en zh"
checks="tags"
# Longest first (measured), so that with --jobs the last ones to start are short.
all_checks="guide reminder_dialogs agenda export_import sticker_places ai_providers ai_writing ai_panel ai_editor ai_settings ai_live semantic classify links graph data whiteboard ink ink_edit ink_actions ink_dark journey session tag_centre toolbox tables settings centre topics tags header shell notes_door math around_note page_style chrome whiteboard_extras source sync_two_devices sync_trust sync_open_note sync_dialogs vaults diagram blocks maintenance tag_map language pdf_import vault_open vault_save webdav sync_scan sync_activity sync sync_wizard sync_folder sync_folder_dark diagram_render sidebar tag_dialogs print_preview note_window startup_keys single_instance narrow look_dark agent chat_engine chat agent_api mcp ai_clients export_model export_files markdown_intake vector_pdf reminders_fire reminders_task organizer_engine reminders_pick decorations raster_html thumbnails organizer calendar_lunar sticker_panel"
inner=0
jobs=0

usage() { sed -n '2,30p' "$0" | sed 's/^# \{0,1\}//'; }
while [ $# -gt 0 ]; do
    case "$1" in
        -h|--help) usage; exit 0 ;;
        --build) [ $# -ge 2 ] || { echo "outside_check: --build needs a value" >&2; exit 2; }; build=$2; shift 2 ;;
        --out) [ $# -ge 2 ] || { echo "outside_check: --out needs a value" >&2; exit 2; }; out=$2; shift 2 ;;
        --check)
            [ $# -ge 2 ] || { echo "outside_check: --check needs a value" >&2; exit 2; }
            if [ "$2" = all ]; then checks=$all_checks; else checks=$(echo "$2" | tr ',' ' '); fi
            for c in $checks; do
                case " $all_checks " in *" $c "*) ;; *) echo "outside_check: no check named $c ($all_checks)" >&2; exit 2 ;; esac
            done
            shift 2 ;;
        --lang)
            [ $# -ge 2 ] || { echo "outside_check: --lang needs a value" >&2; exit 2; }
            case "$2" in en|zh) langs=$2 ;; both) langs="en zh" ;; *) echo "outside_check: --lang en|zh|both" >&2; exit 2 ;; esac
            shift 2 ;;
        --jobs)
            [ $# -ge 2 ] && [ "$2" -ge 1 ] 2>/dev/null || { echo "outside_check: --jobs needs a count of 1 or more" >&2; exit 2; }
            jobs=$2; shift 2 ;;
        --inner) inner=1; shift ;;
        *) echo "outside_check: unknown option $1" >&2; usage >&2; exit 2 ;;
    esac
done

# Absolute: the program runs from its walk's output folder.
[ -d "$build" ] && build=$(cd "$build" && pwd)
program="$build/host/skerrownotes"
bench="$build/bench/vault_bench"
for f in "$program" "$bench"; do
    [ -x "$f" ] || { echo "outside_check: $f is missing (build $build first)" >&2; exit 2; }
done
for tool in Xvfb xdotool dbus-run-session gnome-keyring-daemon /usr/libexec/at-spi-bus-launcher /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "outside_check: $tool is not installed" >&2; exit 2; }
done
[ -n "$out" ] || out=$(mktemp -d /tmp/outside_check.XXXXXX)
mkdir -p "$out" || exit 2
out=$(cd "$out" && pwd)

# Each check and language as a run of its own, N at once; then their logs in order.
if [ "$jobs" -gt 0 ]; then
    runs=()
    for c in $checks; do for l in $langs; do runs+=("$c-$l"); done; done
    running=0
    for r in "${runs[@]}"; do
        if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
        # A run that hangs fails after 15 minutes (the longest take 7) instead of holding the rest.
        ( start=$(date +%s)
          timeout --kill-after=30 900 "$0" --build "$build" --out "$out/$r" --check "${r%-*}" --lang "${r##*-}" >"$out/$r.log" 2>&1
          rc=$?
          [ "$rc" = 124 ] && echo "FAIL: $r did not end within 900 s" >>"$out/$r.log"
          echo "outside_check: $r took $(( $(date +%s) - start )) s, exit $rc" >>"$out/$r.log"
          echo "$rc" >"$out/$r.rc" ) &
        running=$((running + 1))
    done
    wait
    failed=0
    : >"$out/failed.txt"
    for r in "${runs[@]}"; do
        echo "==== $r"; cat "$out/$r.log"
        if [ "$(cat "$out/$r.rc" 2>/dev/null)" != 0 ]; then
            failed=$((failed + 1))
            # What failed, where a long log's tail (all a CI report may keep) still shows it.
            { echo "$r:"; grep -E "^FAIL|took [0-9]+ s, exit" "$out/$r.log" | head -n 12
              # A run that ended with no failed check (a signal, a helper's error): its last lines.
              grep -q "^FAIL" "$out/$r.log" || tail -n 8 "$out/$r.log" | sed 's/^/  | /'; } >>"$out/failed.txt"
        fi
    done
    echo "outside_check: output in $out"
    [ "$failed" = 0 ] && { echo "outside_check: passed (${#runs[@]} runs)"; exit 0; }
    cat "$out/failed.txt"
    echo "outside_check: $failed of ${#runs[@]} runs failed"; exit 1
fi

# Everything below runs on a private session bus of its own.
if [ "$inner" = 0 ]; then
    exec dbus-run-session -- "$0" --inner --build "$build" --out "$out" --check "$(echo $checks | tr ' ' ',')" \
        --lang "$( [ "$langs" = "en zh" ] && echo both || echo "$langs")"
fi

. "$here/outside_checks/lib.sh"
trap cleanup EXIT
start_env

for CHECK in $checks; do
    . "$here/outside_checks/$CHECK.sh"
    if declare -F "prepare_$CHECK" >/dev/null; then "prepare_$CHECK"; fi
    before=$failures
    for lang in $langs; do "check_$CHECK" "$lang"; done
    echo "outside_check: $CHECK: $([ "$failures" = "$before" ] && echo passed || echo "$((failures - before)) failure(s)")"
done
echo "outside_check: output in $out"
[ "$failures" = 0 ] && { echo "outside_check: passed"; exit 0; }
echo "outside_check: $failures check(s) failed"; exit 1
