# The knowledge organizer from outside: a vault of three notes, two with weak titles, no tags; the AI
# stand-in answering the organizer's prompts; the palette's "Knowledge Organizer" opened by
# keyboard, Full Rebuild chosen in the scan-mode menu by keyboard and scanned, one of the two
# proposed titles rejected in its list by Space, one node of the proposed tag tree renamed by F2,
# Apply; the stored vault (read by vault_bench) has the accepted title and the tree's tags by name
# (the renamed one under its new name), not the rejected title; Undo on the result screen, and
# once the program has ended the stored vault is as before.

og_pw() { echo "organizer walk pw 5"; }
og_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }

# The name of the last focused menu entry in a focus-event file.
og_last_menu_focus() {
    "$py" -c '
import json, sys
names = [o["name"] for o in map(json.loads, open(sys.argv[1])) if o.get("event") == "focus" and o.get("role") == "menu item"]
print(names[-1] if names else "")' "$1" 2>/dev/null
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

# The stored notes, one a line, "title|tag,tag" sorted.
og_notes() {  # vault file
    "$bench" --check --vault "$1" --password-file "$1.password" --notes-out "$2.jsonl" >"$2.log" 2>&1 || return 1
    "$py" -c '
import json, sys
rows = sorted("%s|%s" % (d.get("title", ""), ",".join(d.get("tags", []))) for d in map(json.loads, open(sys.argv[1])))
print("\n".join(rows))' "$2.jsonl" >"$2"
}

check_organizer() {  # lang
    local lang=$1 tag="[$1 organizer]" vault="$out/og-vault-$1" so="$out/$1-og-standin.out"
    rm -rf "$vault"
    cat >"$out/og-$lang-spec.json" <<'JSON'
{"notes": [
 {"title": "Untitled", "body": "The budget meeting covered the quarterly numbers and the hiring plan."},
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
    CHECK=organizer launch "$lang" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"$theme\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false,
 \"ai\": {\"enabled\": true, \"providerType\": \"openai\", \"apiKey\": \"sk-standinorganizer-000222\", \"baseUrl\": \"$url/v1\", \"model\": \"stand-in\"}},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$(og_pw)" og-unlock || { stop_program; end_pid "$stub"; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$tag the main window never showed"; stop_program; end_pid "$stub"; return; }
    focus_window; sleep 1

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
rows = dict(l.rstrip("\n").split("|", 1) for l in open(sys.argv[1]) if "|" in l)
budget = rows.get("The budget meeting covered", None)
harbour = rows.get("2024-05-01", None)
ok = budget is not None and {"Work", "Finance", "Meetings"} <= set(budget.split(","))
ok = ok and harbour is not None and {"Travel", "Voyages"} <= set(harbour.split(",")) and "Trips" not in harbour
sys.exit(0 if ok else 1)
PY

    # Undo from the result screen: once the program has ended the vault is as it was.
    if TAB_LIMIT=20 tab_to "push button" "Undo organizer changes" "撤销本次整理"; then xdotool key space; else fail "$tag Tab never reaches Undo: $KEY_TO_MISS"; fi
    for _ in $(seq 30); do showing_now "push button" "Undo organizer changes" "撤销本次整理" || break; sleep 0.5; done
    showing_now "push button" "Undo organizer changes" "撤销本次整理" && fail "$tag Undo is still offered after it was pressed"
    shot "$out/$lang-organizer-undone.png"
    end_pid "$ppid"
    end_pid "$stub"
    og_notes "$vault" "$out/og-$lang-undone" || { fail "$tag vault_bench cannot read the undone vault back"; return; }
    diff -u "$out/og-$lang-before" "$out/og-$lang-undone" >"$out/og-$lang-undo.diff" || { fail "$tag the undone vault differs from the vault before:"; cat "$out/og-$lang-undo.diff"; }
}
