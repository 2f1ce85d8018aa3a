# Decorations seen from outside: a note opened from a vault made by vault_bench; the palette's
# "Insert Decoration" shows the picker, where a stamp and then a sticky note are chosen by
# keyboard (Tab to the tile, Space); the note shows them, and once the program has ended the
# stored vault's note holds both in its "decorations" (read back by bench/sticker_tool).

dc_pw() { echo "decorations pw 7"; }
dc_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }

# The palette's Insert Decoration, then Tab to the tile of the name and Space; true once the
# picker has closed with it chosen.
dc_place() {  # lang en-name zh-name label
    local lang=$1
    xdotool key Escape; sleep 0.2; xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(dc_say "$lang" "Insert Decoration" "插入装饰")"; sleep 0.6
    xdotool key Return
    find_obj dialog "Insert Decoration" "插入装饰" >/dev/null || { fail "$lang: the palette's Insert Decoration showed no picker"; return 1; }
    sleep 0.5; shot "$out/$lang-decorations-picker-$4.png"
    if ! TAB_LIMIT=80 tab_to "push button" "$2" "$3"; then
        fail "$lang: the picker's \"$(dc_say "$lang" "$2" "$3")\" is not reached by keyboard: $KEY_TO_MISS"
        xdotool key Escape; return 1
    fi
    xdotool key space
    for _ in $(seq 20); do showing_now dialog "Insert Decoration" "插入装饰" || break; sleep 0.5; done
    if showing_now dialog "Insert Decoration" "插入装饰"; then fail "$lang: the picker stayed open after $4 was chosen"; return 1; fi
    echo "[$lang] $4 placed from the picker by keyboard"
}

check_decorations() {  # lang
    local lang=$1 dir="$out/decorations-$1" tool="$build/bench/sticker_tool"
    rm -rf "$dir"
    echo '{"notes": [{"title": "Garden diary", "body": "Tulips along the fence, roses by the gate."}]}' >"$out/decorations-$lang-notes.json"
    make_vault "$dir" "$(dc_pw)" "$out/decorations-$lang-notes.json"

    CHECK=decorations launch "$lang" \
        "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(dc_pw)" "decorations-unlock" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return; }
    focus_window; sleep 1
    focus_row "$lang" "Garden diary" || { stop_program; return; }
    xdotool key Return; sleep 1.5
    wait_editor_with "Tulips" 16 >/dev/null || { fail "$lang: \"Garden diary\" opens without its text"; stop_program; return; }

    dc_place "$lang" "Done stamp" "完成印章" stamp || { stop_program; return; }
    dc_place "$lang" "Yellow sticky note" "黄色便签" "sticky note" || { stop_program; return; }
    sleep 2; shot "$out/$lang-decorations-placed.png"
    kill -0 "$ppid" 2>/dev/null || fail "$lang: the program ended after the decorations were placed"
    # Ended by the usual quit request: the note's last save is made on the way out.
    end_pid "$ppid"

    local read="$out/decorations-$lang-stored.json"
    if ! "$tool" --vault "$dir" --password-file "$dir.password" --decorations "Garden diary" >"$read" 2>"$read.err"; then
        fail "$lang: sticker_tool could not read the note's decorations: $(head -c 300 "$read.err")"; return
    fi
    local found
    found=$("$py" -c 'import json,sys; print(" ".join(sorted(str(d.get("resource_id", "")) for d in json.load(open(sys.argv[1], encoding="utf-8"))["decorations"])))' "$read" 2>/dev/null)
    if [ "$found" = "stamp-done sticky-note-yellow" ]; then
        echo "[$lang] the stored note holds the stamp and the sticky note: $found"
    else fail "$lang: the stored note's decorations are \"$found\", not the stamp and the sticky note"; fi
}
