# A note in a window of its own: "Open in New Window" from the list row's menu (by keyboard)
# opens the note in a second window, which shows its text; text typed there and saved with
# Ctrl+S is in the stored vault with a history snapshot of the note, the main window's list
# still shows the note and moves it to the top of its list (newest first: the window's write was
# announced), and Ctrl+Q in the main window quits with the note window's text written. Read back
# from the stored vault.

nw_pw() { echo "note window pw 1"; }
nw_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }  # lang en zh

# The names of the main window's list rows, top first, one a line.
nw_rows() {
    "$py" "$dump" --app Skerrow --wait 2 --showing 2>/dev/null | "$py" -c '
import json, sys
rows = [o for o in map(json.loads, sys.stdin) if o["role"] == "list item" and o.get("name")]
rows.sort(key=lambda o: (o["y"], o["x"]))
print("\n".join(o["name"] for o in rows))'
}

# The program's visible windows, one id a line.
nw_windows() { xdotool search --onlyvisible --pid "$ppid" 2>/dev/null; }

check_note_window() {  # lang
    local lang=$1 dir="$out/note-window-$lang"
    local title; title=$(nw_say "$lang" "Window note" "窗口笔记")
    local now=$(($(date +%s) * 1000))
    rm -rf "$dir" "$dir.password"
    # The other note is the newer one: the vault opens on it, and the window's note comes from the list.
    cat >"$out/note-window-notes-$lang.json" <<EOF
[{"title": "Opened first", "body": "The main window shows this", "updated": $now},
 {"title": "$title", "body": "Written in the main window", "updated": $((now - 86400000))}]
EOF
    make_vault "$dir" "$(nw_pw)" "$out/note-window-notes-$lang.json"
    local id; id=$("$py" -c 'import json,sys
for l in open(sys.argv[1]):
    l = l.strip()
    if l.startswith("{"):
        o = json.loads(l)
        if o.get("index") == 1: print(o["id"])' "$dir.make_notes.log")
    [ -n "$id" ] || { fail "$lang: the note window vault names no id for \"$title\""; return; }
    # Without tabs the row's menu offers "Open in New Window" (with tabs a tab pops out instead).
    CHECK=note-window launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": false},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(nw_pw)" note-window-unlock || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the note window vault did not open"; stop_program; return; }
    sleep 1
    # The main window as focus_window takes it; the note window is the one that comes after.
    local before; before=$(nw_windows)
    local main; main=$(tail -1 <<<"$before")

    # 1. The row's menu, by keyboard: Open in New Window.
    focus_row "$lang" "$title" || { stop_program; return; }
    local items; items=$(menu_after "$out/$lang-note-window-menu.jsonl" Menu)
    echo "[$lang] the row menu: $items"
    if ! menu_pick "$items" "Open in New Window" "在新窗口打开"; then
        fail "$lang: the row menu has no \"Open in New Window\""; xdotool key Escape; stop_program; return
    fi
    local w=""
    for _ in $(seq 30); do
        w=$(nw_windows | grep -vxF "$before" | tail -1)
        [ -n "$w" ] && break
        sleep 0.5
    done
    [ -n "$w" ] || { fail "$lang: \"Open in New Window\" opens no window"; shot "$out/$lang-note-window-none.png"; stop_program; return; }
    echo "[$lang] a second window opened"
    xdotool windowfocus --sync "$w" 2>/dev/null; sleep 1
    if wait_editor_with "Written in the main window" 20 >/dev/null; then
        echo "[$lang] the note window shows the note's text"
    else
        fail "$lang: the note window does not show the note's text"
    fi
    check_view "$lang" note-window

    # 2. Typed in the note window (its editor has the keyboard) and saved with Ctrl+S.
    xdotool key ctrl+End; sleep 0.3
    xdotool type --delay 20 " and typed in its own window"; sleep 0.5
    xdotool key ctrl+s; sleep 2
    shot "$out/$lang-note-window-typed.png"
    local read
    read=$("$build/bench/home_tool" --vault "$dir" --password-file "$dir.password" --call read_primary_json \
        "{\"note_id\": \"$id\"}" 2>/dev/null)
    case "$read" in
        *"typed in its own window"*) echo "[$lang] Ctrl+S in the note window stored its text" ;;
        *) fail "$lang: after Ctrl+S in the note window the vault does not hold its text: $(echo "$read" | cut -c1-200)" ;;
    esac
    # That write reached the main window's vault session, which takes the note's history checkpoint.
    local snap=""
    for _ in $(seq 60); do
        snap=$(compgen -G "$dir/history/$id/*.hist.enc" | head -1)
        [ -n "$snap" ] && [ -f "$dir/history/$id/meta.json.enc" ] && break
        sleep 0.5
    done
    if [ -n "$snap" ]; then
        echo "[$lang] the note window's save left a history snapshot of the note: ${snap##*/}"
    else
        fail "$lang: after Ctrl+S in the note window the vault holds no history snapshot of the note"
    fi
    # The main window's list heard of the write: the note, now the newest, heads it.
    local top=""
    for _ in $(seq 20); do
        top=$(nw_rows | head -1)
        case "$top" in "$title"*) break ;; esac
        sleep 0.5
    done
    case "$top" in
        "$title"*) echo "[$lang] the main window's list now starts with \"$top\"" ;;
        *) fail "$lang: after the note window's save the main list still starts with \"$top\"" ;;
    esac

    # 3. More text, then Ctrl+Q from the main window: the note window's text is written first.
    xdotool type --delay 20 ", then quit"; sleep 0.5
    # The main window takes the keyboard back (no window manager activates it).
    xdotool windowfocus --sync "$main" 2>/dev/null; sleep 0.8
    xdotool key ctrl+q; sleep 1.5
    check_view "$lang" note-window-quit
    if find_obj "push button" "Quit" "退出" >/dev/null; then
        tab_to "push button" "Quit" "退出" && xdotool key space
    fi
    if program_ended "$lang" Ctrl+Q; then
        echo "[$lang] Ctrl+Q quit the program"
    else
        fail "$lang: Ctrl+Q with a note window open closed the windows but the program did not end"
        shot "$out/$lang-note-window-not-ended.png"
        stop_program
    fi
    read=$("$build/bench/home_tool" --vault "$dir" --password-file "$dir.password" --call read_primary_json \
        "{\"note_id\": \"$id\"}" 2>/dev/null)
    case "$read" in
        *"typed in its own window, then quit"*) echo "[$lang] the vault holds the note window's text typed before the quit" ;;
        *) fail "$lang: the note window's text typed before the quit is not in the vault: $(echo "$read" | cut -c1-200)" ;;
    esac
}
