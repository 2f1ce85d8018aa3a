# The knowledge organizer from outside: a vault of three notes, two with weak titles, no tags; the AI
# stand-in answering the organizer's prompts; the palette's "Knowledge Organizer" opened by
# keyboard, Full Rebuild chosen in the scan-mode menu by keyboard and scanned, one of the two
# proposed titles rejected in its list by Space, one node of the proposed tag tree renamed by F2,
# Apply; the stored vault (read by vault_bench) has the accepted title and the tree's tags by name
# (the renamed one under its new name), not the rejected title, and the wiki link the stand-in
# proposed (the budget note names "2024-05-01"; the pasta note, open in the editor, names none);
# the note list's rows (the flat list, whose rows show
# tag chips) describe the same tags over AT-SPI; Undo on the result screen; then two notes
# selected in the note list by Shift+Down get a tag from Manage Tags, read on their rows and, once
# the program has ended, in the stored vault, which is otherwise as before. The batch dialog is
# photographed, and with OG_PAGE_FORM=1 the organizer's page form (a window under 600 wide).

og_pw() { echo "organizer walk pw 5"; }
og_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }

# The name of the last focused menu entry in a focus-event file.
og_last_menu_focus() {
    "$py" -c '
import json, sys
names = [o["name"] for o in map(json.loads, open(sys.argv[1])) if o.get("event") == "focus" and o.get("role") == "menu item"]
print(names[-1] if names else "")' "$1" 2>/dev/null
}

# Opens a menu with the key and presses Down until the entry named want has the focus (read from
# focus events), then Return.
og_menu_to() {  # key want event-file
    "$py" "$dump" --app Skerrow --focus-events 20 >"$3" 2>/dev/null &
    local watcher=$! got=1
    own_pid "$watcher"
    sleep 1
    xdotool key "$1"
    for _ in $(seq 16); do
        sleep 0.4
        case "$(og_last_menu_focus "$3")" in "$2"*) xdotool key Return; got=0; break ;; esac
        xdotool key Down
    done
    end_pid "$watcher"
    return $got
}

# With the scan-mode chip focused: opens its menu with Space and presses Down until the entry
# "Full Rebuild" has the focus (read from focus events: Qt keeps popup menus out of the tree),
# then Return. A Space the program missed (no menu entry ever focused, the chip still focused)
# is pressed again.
og_pick_full_rebuild() {  # lang
    local ev="$out/$1-og-mode-menu.jsonl" want; want=$(og_say "$1" "Full Rebuild" "全库重建")
    "$py" "$dump" --app Skerrow --focus-events 30 >"$ev" 2>/dev/null &
    local watcher=$! got=1
    own_pid "$watcher"
    sleep 1
    xdotool key space
    for i in $(seq 16); do
        sleep 0.5
        local last; last=$(og_last_menu_focus "$ev")
        case "$last" in "$want"*) xdotool key Return; got=0; break ;; esac
        if [ -z "$last" ] && [ "$i" = 6 ]; then
            case "$(name_of "$(focused)")" in "Scan mode: "*|"扫描模式："*) xdotool key space; continue ;; esac
        fi
        xdotool key Down
    done
    end_pid "$watcher"
    return $got
}

# The stored notes, one a line, "title|tag,tag|wiki link targets" sorted.
og_notes() {  # vault file
    "$bench" --check --vault "$1" --password-file "$1.password" --notes-out "$2.jsonl" >"$2.log" 2>&1 || return 1
    "$py" -c '
import json, sys
def links(d):
    blocks = d.get("doc", {}).get("doc", {}).get("blocks", {})
    return [s.get("data", {}).get("target", "") for b in (blocks.values() if isinstance(blocks, dict) else blocks)
            for s in b.get("content", {}).get("spans", []) if s.get("kind") == "wiki"]
rows = sorted("%s|%s|%s" % (d.get("title", ""), ",".join(d.get("tags", [])), ",".join(links(d))) for d in map(json.loads, open(sys.argv[1])))
print("\n".join(rows))' "$2.jsonl" >"$2"
}

# The note list's rows over AT-SPI, one a line, "title|tag,tag" sorted: the title is the row
# name's first part, the tags its description's ("Tags: a, b" / "标签：a, b").
og_list_rows() {  # file
    "$py" "$dump" --app Skerrow --wait 2 --showing --role "list item" 2>/dev/null | "$py" -c '
import json, sys
rows = []
for o in map(json.loads, sys.stdin):
    d = o.get("description", "")
    for head in ("Tags: ", "标签："):
        if d.startswith(head):
            rows.append("%s|%s" % (o["name"].split(", ")[0], ",".join(sorted(d[len(head):].split(", ")))))
print("\n".join(sorted(rows)))' >"$1"
}

check_organizer() {  # lang
    local lang=$1 tag="[$1 organizer]" vault="$out/og-vault-$1" so="$out/$1-og-standin.out"
    rm -rf "$vault"
    cat >"$out/og-$lang-spec.json" <<'JSON'
{"notes": [
 {"title": "Untitled", "body": "The budget meeting covered the quarterly numbers and the hiring plan, as agreed on 2024-05-01."},
 {"title": "2024-05-01", "body": "Walked along the harbour wall and watched the boats come in."},
 {"title": "Pasta night", "body": "A recipe for a quick tomato pasta with basil and garlic."}
]}
JSON
    make_vault "$vault" "$(og_pw)" "$out/og-$lang-spec.json"
    og_notes "$vault" "$out/og-$lang-before" || { fail "$tag vault_bench cannot read the made vault back"; return; }
    "$py" "$root/tests/support/ai_standin.py" --port 0 --delay 0 >"$so" 2>&1 &
    local stub=$! url=""
    own_pid "$stub"
    for _ in $(seq 100); do url=$(head -1 "$so" 2>/dev/null); [ -n "$url" ] && break; sleep 0.1; done
    [ -n "$url" ] || { fail "$tag the stand-in did not start"; return; }
    url=${url%/}

    # Chinese in the dark theme, English in the light one: both are looked at.
    local theme=${OG_THEME:-light}
    [ "$lang" = zh ] && [ -z "${OG_THEME:-}" ] && theme=dark
    # The flat list: its rows show tag chips.
    CHECK=organizer launch "$lang" "\"ui_editor\": {\"navPrefs\": {\"lastActivity\": \"library\", \"viewPrefs\": {\"all\": \"flat\"}}},
 \"app\": {\"locale\": \"$lang\", \"themeMode\": \"$theme\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false,
 \"ai\": {\"enabled\": true, \"providerType\": \"openai\", \"apiKey\": \"sk-standinorganizer-000222\", \"baseUrl\": \"$url/v1\", \"model\": \"stand-in\"}},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$(og_pw)" og-unlock || { stop_program; end_pid "$stub"; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$tag the main window never showed"; stop_program; end_pid "$stub"; return; }
    focus_window; sleep 1
    # The list's day of the three notes opened (Return on its header), so that its rows show;
    # Ctrl+P reaches the list's search field from the editor.
    xdotool key Escape ctrl+p; sleep 0.4
    if TAB_LIMIT=12 tab_to list "*"; then
        xdotool key Home; sleep 0.3
        case "$(name_of "$(focused)")" in *" ("[0-9]*")") xdotool key Return ;; esac
        find_obj "list item" "Pasta night, *" >/dev/null || fail "$tag the note list shows no row of Pasta night"
    else
        fail "$tag Tab never reaches the note list: $KEY_TO_MISS"
    fi

    # The palette's command opens the organizer; its scan starts from the keyboard.
    xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(og_say "$lang" "Knowledge Organizer" "知识库整理")"; sleep 0.6
    xdotool key Return
    find_obj "push button" "Start Scan" "开始扫描" >/dev/null || { fail "$tag the palette's Knowledge Organizer showed no organizer"; stop_program; end_pid "$stub"; return; }
    # Full Rebuild from the scan-mode chip's menu: its two option chips appear.
    if TAB_LIMIT=20 tab_to "push button" "Scan mode: *" "扫描模式：*"; then
        og_pick_full_rebuild "$lang" || fail "$tag the scan-mode menu never had Full Rebuild focused"
    else
        fail "$tag Tab never reaches the scan-mode chip: $KEY_TO_MISS"
    fi
    find_obj "push button" "Tag granularity: *" "标签粒度：*" >/dev/null || { fail "$tag Full Rebuild shows no granularity chip"; shot "$out/$lang-organizer-nomode.png"; stop_program; end_pid "$stub"; return; }
    sleep 0.5; shot "$out/$lang-organizer-intro.png"
    if ! TAB_LIMIT=20 tab_to "push button" "Start Scan" "开始扫描"; then
        fail "$tag Tab never reaches Start Scan: $KEY_TO_MISS"; stop_program; end_pid "$stub"; return
    fi
    xdotool key space
    local titles; titles=$(og_say "$lang" "2 titles to change" "修改 2 个标题")
    find_obj "push button" "$titles" >/dev/null || { fail "$tag the scan showed no titles card"; shot "$out/$lang-organizer-noscan.png"; stop_program; end_pid "$stub"; return; }
    sleep 0.5; shot "$out/$lang-organizer-overview.png"
    find_obj "push button" "Tags" "标签" >/dev/null || fail "$tag the full rebuild showed no tag tree card"

    # The titles' list: the proposal for "2024-05-01" rejected by Space, then back.
    if TAB_LIMIT=20 tab_to "push button" "$titles"; then xdotool key Return; sleep 0.6; else fail "$tag Tab never reaches the titles card: $KEY_TO_MISS"; fi
    if TAB_LIMIT=20 tab_to "list" "Proposals" "建议" && TAB_LIMIT=4 key_to Down "list item" "「2024-05-01」*"; then
        xdotool key space; sleep 0.5
        local row; row=$(name_of "$(find_obj "list item" "「2024-05-01」*")")
        case "$row" in *", $(og_say "$lang" rejected 已拒绝)") ;; *) fail "$tag the rejected title's row is named \"$row\"" ;; esac
    else
        fail "$tag the title proposal of 2024-05-01 is not reached by keyboard: $KEY_TO_MISS"
    fi
    shot "$out/$lang-organizer-titles.png"
    if TAB_LIMIT=20 tab_to "push button" "Back" "返回"; then xdotool key space; sleep 0.6; else fail "$tag Tab never reaches Back: $KEY_TO_MISS"; fi

    # The tag tree: "Trips" renamed "Voyages" with F2.
    if TAB_LIMIT=20 tab_to "push button" "Tags" "标签"; then xdotool key Return; sleep 0.6; else fail "$tag Tab never reaches the tag tree card: $KEY_TO_MISS"; fi
    # A tree's rows are table cells on the accessibility tree; Home from whichever row is current.
    if TAB_LIMIT=20 tab_to "table cell" "*" && { xdotool key Home; sleep 0.3; TAB_LIMIT=8 key_to Down "table cell" "Trips, *"; }; then
        xdotool key F2; sleep 0.8
        type_text "Voyages"; sleep 0.3
        xdotool key Return
        find_obj "table cell" "Voyages, level 2, *" "Voyages, 第 2 层, *" >/dev/null || fail "$tag the renamed tree node is not shown as Voyages under its parent"
    else
        fail "$tag the tree node Trips is not reached by keyboard: $KEY_TO_MISS"
    fi
    shot "$out/$lang-organizer-tree.png"
    if TAB_LIMIT=20 tab_to "push button" "Back" "返回"; then xdotool key space; sleep 0.6; else fail "$tag Tab never reaches Back: $KEY_TO_MISS"; fi

    # Apply, then the stored vault has the accepted title and the tree's tags by name.
    if TAB_LIMIT=30 tab_to "push button" "Apply (*" "应用 (*"; then xdotool key space; else fail "$tag Tab never reaches Apply: $KEY_TO_MISS"; fi
    find_obj "push button" "Undo organizer changes" "撤销本次整理" >/dev/null || { fail "$tag the result shows no Undo"; shot "$out/$lang-organizer-noresult.png"; stop_program; end_pid "$stub"; return; }
    sleep 0.5; shot "$out/$lang-organizer-result.png"
    og_notes "$vault" "$out/og-$lang-applied" || fail "$tag vault_bench cannot read the applied vault back"
    echo "[$lang] stored after Apply:"; sed 's/^/  /' "$out/og-$lang-applied"
    "$py" - "$out/og-$lang-applied" <<'PY' || fail "$tag the stored titles and tags are not the accepted ones"
import sys
rows = {l.split("|")[0]: l.rstrip("\n").split("|")[1:] for l in open(sys.argv[1]) if "|" in l}
budget = rows.get("The budget meeting covered", None)
harbour = rows.get("2024-05-01", None)
pasta = rows.get("Pasta night", None)
ok = budget is not None and {"Work", "Finance", "Meetings"} <= set(budget[0].split(","))
ok = ok and harbour is not None and {"Travel", "Voyages"} <= set(harbour[0].split(",")) and "Trips" not in harbour[0]
sys.exit(0 if ok else 1)
PY
    grep -qx 'The budget meeting covered|[^|]*|2024-05-01' "$out/og-$lang-applied" || fail "$tag the stored budget note has no wiki link to 2024-05-01"
    # The list was read again after the apply: its rows describe the tags the vault holds.
    "$py" -c '
import sys
rows = [l.split("|")[:2] for l in open(sys.argv[1]) if "|" in l]
print("\n".join(sorted("%s|%s" % (t, ",".join(sorted(g.split(",")))) for t, g in rows if g)))' "$out/og-$lang-applied" >"$out/og-$lang-applied-tags"
    local same=1
    for _ in $(seq 10); do
        og_list_rows "$out/og-$lang-list-applied"
        cmp -s "$out/og-$lang-applied-tags" "$out/og-$lang-list-applied" && { same=0; break; }
        sleep 0.5
    done
    [ "$same" = 0 ] || { fail "$tag the note list's rows do not describe the stored tags:"; diff "$out/og-$lang-applied-tags" "$out/og-$lang-list-applied"; }

    # Undo from the result screen: once the program has ended the vault is as it was.
    if TAB_LIMIT=20 tab_to "push button" "Undo organizer changes" "撤销本次整理"; then xdotool key space; else fail "$tag Tab never reaches Undo: $KEY_TO_MISS"; fi
    for _ in $(seq 30); do showing_now "push button" "Undo organizer changes" "撤销本次整理" || break; sleep 0.5; done
    showing_now "push button" "Undo organizer changes" "撤销本次整理" && fail "$tag Undo is still offered after it was pressed"
    shot "$out/$lang-organizer-undone.png"
    og_notes "$vault" "$out/og-$lang-undone" || fail "$tag vault_bench cannot read the undone vault back"
    diff -u "$out/og-$lang-before" "$out/og-$lang-undone" >"$out/og-$lang-undo.diff" || { fail "$tag the undone vault differs from the vault before:"; cat "$out/og-$lang-undo.diff"; }

    # Manage Tags on two notes: the organizer closed, the first two rows selected by Shift+Down.
    xdotool key Escape; sleep 0.6
    showing_now "push button" "Start Scan" "开始扫描" && fail "$tag Escape left the organizer open"
    og_manage_tags "$lang" || { shot "$out/$lang-og-batch-missed.png"; stop_program; end_pid "$stub"; return; }

    # With OG_PAGE_FORM=1 (for looking at it; the walk's budget leaves it out): a window under 600
    # wide shows the organizer as a page over the home page's content.
    if [ "${OG_PAGE_FORM:-}" = 1 ]; then
        xdotool windowsize "$wid" 560 700; sleep 1
        xdotool key ctrl+shift+p; sleep 0.8
        paste_text "$(og_say "$lang" "Knowledge Organizer" "知识库整理")"; sleep 0.6
        xdotool key Return
        if find_obj "push button" "Start Scan" "开始扫描" >/dev/null; then
            sleep 0.5; shot "$out/$lang-organizer-page.png"
            find_obj "push button" "Back" "返回" >/dev/null || fail "$tag the organizer's page form has no back control"
        else
            fail "$tag the palette's Knowledge Organizer showed no organizer in a narrow window"
        fi
    fi
    end_pid "$ppid"
    end_pid "$stub"
    og_notes "$vault" "$out/og-$lang-tagged" || { fail "$tag vault_bench cannot read the tagged vault back"; return; }
    "$py" - "$out/og-$lang-before" "$out/og-$lang-tagged" "$out/og-$lang-picked" <<'PY' || { fail "$tag the stored vault is not the vault before with the picked tag on the two selected notes:"; cat "$out/og-$lang-tagged"; }
import sys
before = {l.split("|")[0]: l.rstrip("\n").split("|") for l in open(sys.argv[1]) if "|" in l}
after = {l.split("|")[0]: l.rstrip("\n").split("|") for l in open(sys.argv[2]) if "|" in l}
picked = set(open(sys.argv[3]).read().split("\n")) - {""}
ok = len(picked) == 2 and set(before) == set(after)
for title, (t, tags, links) in before.items():
    want = [x for x in tags.split(",") if x] + (["Picked"] if title in picked else [])
    ok = ok and after[title] == [t, ",".join(want), links]
sys.exit(0 if ok else 1)
PY
}

# In the note list (reached from its search field, Ctrl+P): Home, down to the first note row, Shift+Down;
# the two selected rows' titles go to og-LANG-picked. The multi-selection menu's Manage Tags, a tag
# typed and Apply; both rows then describe the tag.
og_manage_tags() {  # lang
    local lang=$1 tag="[$1 organizer]"
    xdotool key ctrl+p; sleep 0.4
    TAB_LIMIT=12 tab_to list "*" || { fail "$tag Tab never reaches the note list: $KEY_TO_MISS"; return 1; }
    xdotool key Home; sleep 0.3
    # A day header first: its name ends with its count.
    for _ in 1 2 3; do
        case "$(name_of "$(focused)")" in *" ("[0-9]*")") xdotool key Down; sleep 0.3 ;; *) break ;; esac
    done
    xdotool key shift+Down; sleep 0.5
    "$py" "$dump" --app Skerrow --wait 2 --showing --role "list item" 2>/dev/null | "$py" -c '
import json, sys
for o in map(json.loads, sys.stdin):
    parts = o["name"].split(", ")
    if "selected" in parts or "已选中" in parts: print(parts[0])' >"$out/og-$lang-picked"
    [ "$(grep -c . "$out/og-$lang-picked")" = 2 ] || { fail "$tag Shift+Down did not select two rows: $(tr '\n' ';' <"$out/og-$lang-picked")"; return 1; }
    og_menu_to shift+F10 "$(og_say "$lang" "Manage Tags" "管理标签")" "$out/$lang-og-multi-menu.jsonl" ||
        { fail "$tag the selection's menu never had Manage Tags focused"; xdotool key Escape; return 1; }
    find_obj "push button" "Apply" "应用" >/dev/null || { fail "$tag Manage Tags opened no batch dialog"; return 1; }
    TAB_LIMIT=10 tab_to "text" "Add Tags" "添加标签" || { fail "$tag Tab never reaches the dialog's tag field: $KEY_TO_MISS"; return 1; }
    type_text "Picked"; xdotool key Return; sleep 0.5
    shot "$out/$lang-organizer-batch.png"
    TAB_LIMIT=12 tab_to "push button" "Apply" "应用" || { fail "$tag Tab never reaches the batch dialog's Apply: $KEY_TO_MISS"; return 1; }
    xdotool key space
    local seen=1
    for _ in $(seq 20); do
        og_list_rows "$out/og-$lang-list-picked"
        [ "$(grep -c '|\(.*,\)\?Picked\(,.*\)\?$' "$out/og-$lang-list-picked")" = 2 ] && { seen=0; break; }
        sleep 0.5
    done
    [ "$seen" = 0 ] || fail "$tag the list's rows do not describe the picked tag on two notes: $(tr '\n' ';' <"$out/og-$lang-list-picked")"
    cut -d'|' -f1 "$out/og-$lang-list-picked" | sort >"$out/og-$lang-list-picked-titles"
    sort "$out/og-$lang-picked" | cmp -s - "$out/og-$lang-list-picked-titles" || fail "$tag the rows with the tag are not the selected ones"
    return 0
}
