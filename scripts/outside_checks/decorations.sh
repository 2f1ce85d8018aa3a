# Decorations seen from outside: a note opened from a vault made by vault_bench; the palette's
# "Insert Decoration" shows the picker, where a stamp and then a sticky note are chosen by
# keyboard (Tab to the tile, Space); the palette's "Select decoration" gives one the keyboard,
# arrows move it and Tab steps to the other; the stamp is clicked (its toolbar and handles named over
# AT-SPI), moved by arrows, copied and pasted; once the program has ended the stored vault's note
# holds all three in its "decorations" (read back by bench/sticker_tool); the stamp keeps the
# keyboard after its scale, and a second sticky note turned by its handle goes with Delete, the
# text whole. The stamp's, the sticky
# note's colour and the photo's panels are opened by keyboard, a value changed and Done; the
# stored changes are read back the same way. Each decoration is a named child of the note's one
# painted layer over AT-SPI; the one given the keyboard (by the palette or a click) is focused.

dc_pw() { echo "decorations pw 7"; }
dc_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }

# The palette's Insert Decoration, then Tab to the tile of the name and Space; true once the
# picker has closed with it chosen.
dc_place() {  # lang en-name zh-name label [en-category zh-category]
    local lang=$1
    xdotool key Escape; sleep 0.2; xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(dc_say "$lang" "Insert Decoration" "插入装饰")"; sleep 0.6
    xdotool key Return
    find_obj dialog "Insert Decoration" "插入装饰" >/dev/null || { fail "$lang: the palette's Insert Decoration showed no picker"; return 1; }
    sleep 0.5; shot "$out/$lang-decorations-picker-$4.png"
    # A picker with a tab per pack: that pack's tab first.
    if [ -n "${5:-}" ] && showing_now "check box" "$5" "$6"; then
        if TAB_LIMIT=20 tab_to "check box" "$5" "$6"; then xdotool key space; sleep 0.5
        else
            # The picker's own keyboard path is its walk's to check; here the pack is only reached.
            echo "[$lang] note: the picker's \"$(dc_say "$lang" "$5" "$6")\" tab was not reached by Tab ($KEY_TO_MISS); clicked"
            click_obj "$(find_obj "check box" "$5" "$6")"
            TAB_LIMIT=20 tab_to "check box" "$5" "$6" >/dev/null 2>&1 || true
        fi
    fi
    if TAB_LIMIT=80 tab_to "push button" "$2" "$3"; then
        xdotool key space
    elif [ -n "${5:-}" ] && showing_now "push button" "$2" "$3"; then
        echo "[$lang] note: the picker's \"$(dc_say "$lang" "$2" "$3")\" was not reached by Tab ($KEY_TO_MISS); clicked"
        click_obj "$(find_obj "push button" "$2" "$3")"
    else
        fail "$lang: the picker's \"$(dc_say "$lang" "$2" "$3")\" is not reached by keyboard: $KEY_TO_MISS"
        xdotool key Escape; return 1
    fi
    for _ in $(seq 20); do showing_now dialog "Insert Decoration" "插入装饰" || break; sleep 0.5; done
    if showing_now dialog "Insert Decoration" "插入装饰"; then fail "$lang: the picker stayed open after $4 was chosen"; return 1; fi
    echo "[$lang] $4 placed from the picker by keyboard"
}

# How many stamps the page shows; dc_wait_stamps waits until it is the number.
dc_stamps() {
    "$py" "$dump" --app Skerrow --wait 2 --showing --role filler 2>/dev/null |
        "$py" -c 'import json,sys; print(sum(1 for l in sys.stdin if json.loads(l)["name"].startswith(("Stamp: ", "印章："))))'
}
dc_wait_stamps() {  # count
    for _ in $(seq 20); do [ "$(dc_stamps)" = "$1" ] && return 0; sleep 0.5; done
    return 1
}

# The palette's "Select decoration" gives a decoration the keyboard: six Right presses move it six
# pixels (read over AT-SPI); Tab steps to the other one, which the same presses move; Escape goes
# back to the text.
dc_lefts() {  # the stamp's and the sticky note's left edges on screen
    local stamp note
    stamp=$(find_obj filler "Stamp: *" "印章：*") && note=$(find_obj filler "Sticky note*" "便签*") || return 1
    "$py" -c 'import json,sys; print(json.loads(sys.argv[1])["x"], json.loads(sys.argv[2])["x"])' "$stamp" "$note"
}
dc_nudged() {  # before after -> "stamp" or "note" when exactly one moved six pixels right
    "$py" -c '
import sys
a = [int(v) for v in sys.argv[1].split()]; b = [int(v) for v in sys.argv[2].split()]
d = [y - x for x, y in zip(a, b)]
print("stamp" if d == [6, 0] else "note" if d == [0, 6] else "moved %s" % d)' "$1" "$2"
}
dc_select_by_palette() {  # lang
    local lang=$1 before after first second
    before=$(dc_lefts) || { fail "$lang: the stamp and the sticky note are not both named on the page"; return 1; }
    xdotool key Escape; sleep 0.2; xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(dc_say "$lang" "Select decoration" "选择装饰")"; sleep 0.6
    xdotool key Return
    find_obj "push button" "Delete" "删除" >/dev/null || { fail "$lang: the palette's Select decoration selected no decoration"; return 1; }
    sleep 0.5; shot "$out/$lang-decorations-keyboard.png"
    # The decoration given the keyboard says so over AT-SPI.
    dc_wait_focused "Stamp: *" "印章：*" "Sticky note*" "便签*" ||
        { fail "$lang: after Select decoration no decoration has the keyboard over AT-SPI"; return 1; }
    xdotool key Right Right Right Right Right Right; sleep 1
    after=$(dc_lefts); first=$(dc_nudged "$before" "$after")
    case "$first" in stamp|note) ;; *) fail "$lang: arrows after Select decoration: $first (not one decoration six pixels right)"; return 1 ;; esac
    xdotool key Tab; sleep 0.6
    xdotool key Right Right Right Right Right Right; sleep 1
    before=$after; after=$(dc_lefts); second=$(dc_nudged "$before" "$after")
    if [ "$second" = "$first" ] || { [ "$second" != stamp ] && [ "$second" != note ]; }; then
        fail "$lang: Tab from the $first and arrows: $second, not the other decoration"; return 1
    fi
    xdotool key Escape; sleep 0.3
    echo "[$lang] Select decoration from the palette gave the $first the keyboard (moved by arrows); Tab stepped to the $second"
}

# Selects a decoration by the pointer: Escape back to the text, the decoration found by its
# spoken name, a click on it (its centre, or "corner": near its lower right), its toolbar
# waited for; the clicked decoration then holds the keyboard (its focused state over AT-SPI).
dc_select() {  # lang what en-name zh-name [corner]
    local lang=$1 what=$2 obj
    xdotool key Escape; sleep 0.3
    obj=$(find_obj filler "$3" "$4") || { fail "$lang: the $what is not named on the page"; return 1; }
    if [ "${5:-}" = corner ]; then
        xdotool mousemove $("$py" -c 'import json,sys; o=json.loads(sys.argv[1]); print(o["x"]+o["w"]-12, o["y"]+o["h"]-12)' "$obj") click 1; sleep 0.8
    else click_obj "$obj"; fi
    find_obj "push button" "Delete" "删除" >/dev/null || { fail "$lang: a click on the $what showed no toolbar"; return 1; }
    dc_wait_focused "$3" "$4" || { fail "$lang: the clicked $what does not have the keyboard over AT-SPI"; return 1; }
}

# Waits until a showing decoration of one of the names (a trailing * ends a prefix) is in the
# focused state.
dc_wait_focused() {  # name...
    local names; names=$(printf '%s\n' "$@")
    for _ in $(seq 10); do
        "$py" "$dump" --app Skerrow --wait 2 --showing --role filler 2>/dev/null | NAMES="$names" "$py" -c '
import json, os, sys
wanted = os.environ["NAMES"].split("\n")
match = lambda n: any(n.startswith(w[:-1]) if w.endswith("*") else n == w for w in wanted if w)
sys.exit(0 if any(match(o["name"]) and "focused" in o["states"] for o in map(json.loads, sys.stdin)) else 1)' && return 0
        sleep 0.3
    done
    return 1
}

# The placed stamp clicked: its toolbar and handles show (read by name); three arrow presses and
# Shift+Down move it, Ctrl+C and Ctrl+V paste a copy beside it, Escape goes back to the text.
dc_edit() {  # lang
    local lang=$1 stamp
    dc_select_by_palette "$lang" || return 1
    dc_select "$lang" stamp "Stamp: *" "印章：*" || return 1
    find_obj filler "Rotate" "旋转" >/dev/null || { fail "$lang: the selected stamp shows no rotate handle"; return 1; }
    find_obj filler "Scale from bottom right" "从右下角缩放" >/dev/null || { fail "$lang: the selected stamp shows no corner handle"; return 1; }
    shot "$out/$lang-decorations-selected.png"
    # The bottom-right handle pulled out by the stamp's own size: twice as large.
    local corner cx cy
    corner=$(find_obj filler "Scale from bottom right" "从右下角缩放")
    read -r cx cy <<<"$(centre "$corner")"
    xdotool mousemove "$cx" "$cy"; sleep 0.15; xdotool mousedown 1; sleep 0.05
    for i in 1 2 3 4 5 6; do xdotool mousemove $((cx + 6 * i)) $((cy + 6 * i)); sleep 0.05; done
    xdotool mouseup 1; sleep 0.6
    # The keyboard stays on the stamp after its scale, as after a move (no click again).
    if dc_wait_focused "Stamp: *" "印章：*"; then
        echo "[$lang] after the scale by its handle the stamp keeps the keyboard"
    else
        fail "$lang: after the scale by its handle the stamp lost the keyboard ($(describe_focus))"
        dc_select "$lang" "scaled stamp" "Stamp: *" "印章：*" || return 1
    fi
    xdotool key Right Right Right shift+Down; sleep 0.5
    xdotool key ctrl+c; sleep 0.3
    xdotool key ctrl+v; sleep 1
    local pasted=0
    dc_wait_stamps 2 && pasted=1
    [ "$pasted" = 1 ] || { fail "$lang: Ctrl+V on the selected stamp pasted no copy"; return 1; }
    shot "$out/$lang-decorations-pasted.png"
    # Ctrl+Z takes the copy away again, Ctrl+Y brings it back.
    xdotool key ctrl+z
    dc_wait_stamps 1 || { fail "$lang: Ctrl+Z on the selected stamp did not undo the paste"; return 1; }
    xdotool key ctrl+y
    dc_wait_stamps 2 || { fail "$lang: Ctrl+Y did not bring the pasted stamp back"; return 1; }
    xdotool key Escape; sleep 0.3
    echo "[$lang] the stamp selected by a click, scaled by its handle, moved by keys, copied and pasted; the paste undone and redone"
    # The sticky note typed in place: a double click opens it, leaving it stores the text.
    local note
    note=$(find_obj filler "Sticky note*" "便签*") || { fail "$lang: the sticky note is not named on the page"; return 1; }
    read -r cx cy <<<"$(centre "$note")"
    xdotool mousemove "$cx" $((cy + 30)); sleep 0.2; xdotool click --repeat 2 --delay 80 1; sleep 0.8
    find_obj text "Sticky note text" "便签文字" >/dev/null || { fail "$lang: a double click on the sticky note opened no text box"; return 1; }
    xdotool type --delay 40 "Buy seeds"; sleep 0.3
    shot "$out/$lang-decorations-typing.png"
    # Tab leaves the text box, which stores the text.
    xdotool key Tab; sleep 0.8
    find_obj filler "Sticky note: Buy seeds" "便签：Buy seeds" >/dev/null || { fail "$lang: the typed text did not reach the sticky note"; return 1; }
    echo "[$lang] the sticky note typed in place"
}

# A second yellow sticky note from the picker, selected by a click and turned by its rotate
# handle, then Delete with no click between: it goes (the keyboard stayed on it), the note's text
# keeps its first letter, and the vault holds one sticky note once the program has ended.
dc_turn_delete() {  # lang
    local lang=$1 rot rx ry i
    dc_place "$lang" "Yellow sticky note" "黄色便签" "second sticky note" "Sticky Notes" "便签" || return 1
    sleep 1
    dc_select "$lang" "second sticky note" "Sticky note" "便签" || return 1
    rot=$(find_obj filler "Rotate" "旋转") || { fail "$lang: the selected sticky note shows no rotate handle"; return 1; }
    read -r rx ry <<<"$(centre "$rot")"
    xdotool mousemove "$rx" "$ry"; sleep 0.15; xdotool mousedown 1; sleep 0.05
    for i in 1 2 3 4 5 6; do xdotool mousemove $((rx + 10 * i)) $((ry + 4 * i)); sleep 0.05; done
    xdotool mouseup 1; sleep 0.6
    shot "$out/$lang-decorations-turned.png"
    dc_wait_focused "Sticky note" "便签" && echo "[$lang] after the turn by its handle the sticky note keeps the keyboard" ||
        fail "$lang: after the turn by its handle the sticky note lost the keyboard ($(describe_focus))"
    xdotool key Delete; sleep 0.8
    if FIND_TRIES=3 find_obj filler "Sticky note" "便签" >/dev/null; then fail "$lang: Delete after the turn left the second sticky note on the page"
    else echo "[$lang] Delete after the turn took the second sticky note away"; fi
    editor_with "Tulips along the fence, roses by the gate." | grep -q . && echo "[$lang] the note's text is whole after the Delete" ||
        fail "$lang: the note's text changed under the Delete after the turn: $(editor_with "along the fence" | head -c 300)"
    shot "$out/$lang-decorations-turned-deleted.png"
}

# The three panels by keyboard: the stamp's (Enter on the stamp: its text typed, the oval chip
# taken by Tab and Space, Done by Enter in the text), the sticky note's colour (Alt+F10 into its
# toolbar, Tab to Colour, Space, arrows try colours on the page, Enter picks) and the photo's
# (its caption typed, a filter chip taken by Shift+Tab and Space, Done). The stored values are
# read back once the program has ended.
dc_panels() {  # lang
    local lang=$1
    dc_select "$lang" stamp "Stamp: *" "印章：*" || return 1
    xdotool key Return
    find_obj text "Stamp text" "印章文字" >/dev/null || { fail "$lang: Enter on the stamp opened no stamp panel"; return 1; }
    sleep 0.3; xdotool key ctrl+a; xdotool type --delay 40 "late"; sleep 0.3
    TAB_LIMIT=4 tab_to "push button" "Oval" "椭圆" || { fail "$lang: the stamp panel's Oval chip is not reached by Tab: $KEY_TO_MISS"; return 1; }
    xdotool key space; sleep 0.6
    shot "$out/$lang-$dc_theme-decorations-stamp-panel.png"
    TAB_LIMIT=4 key_to shift+Tab text "Stamp text" "印章文字" || { fail "$lang: Shift+Tab did not go back to the stamp text: $KEY_TO_MISS"; return 1; }
    xdotool key Return; sleep 0.6
    for _ in $(seq 20); do showing_now text "Stamp text" "印章文字" || break; sleep 0.3; done
    showing_now text "Stamp text" "印章文字" && { fail "$lang: Enter in the stamp text did not close the panel (Done)"; return 1; }
    find_obj filler "Stamp: late" "印章：late" >/dev/null || { fail "$lang: the stamp's typed text did not reach the page"; return 1; }
    echo "[$lang] the stamp panel opened by Enter: text typed, Oval by Tab and Space, Done by Enter"

    # Near its lower right corner: the scaled stamp covers its upper left.
    dc_select "$lang" "sticky note" "Sticky note*" "便签*" corner || return 1
    xdotool key alt+F10; sleep 0.4
    TAB_LIMIT=6 tab_to "push button" "Colour" "颜色" || { fail "$lang: the toolbar's Colour is not reached by Alt+F10 and Tab: $KEY_TO_MISS"; return 1; }
    xdotool key space
    find_obj "check box" "Background" "背景" >/dev/null || { fail "$lang: Colour opened no colour panel with its Background switch"; return 1; }
    # From its yellow (marked, with the keyboard) eight swatches on: #1565C0, tried on the page.
    sleep 0.3; xdotool key Right Right Right Right Right Right Right Right; sleep 0.6
    shot "$out/$lang-$dc_theme-decorations-colour-panel.png"
    xdotool key Return; sleep 0.6
    showing_now "check box" "Background" "背景" && { fail "$lang: Enter on a swatch did not pick it (the panel stayed)"; return 1; }
    echo "[$lang] the colour panel opened from the toolbar by keyboard; the arrows tried colours and Enter picked one"

    # Near its corner: the sticky note's toolbar, wider in English, reaches over the photo's top.
    dc_select "$lang" photo "Photo*" "照片*" corner || return 1
    xdotool key Return
    find_obj text "Caption" "说明文字" >/dev/null || { fail "$lang: Enter on the photo opened no photo panel"; return 1; }
    sleep 0.3; xdotool key ctrl+a; xdotool type --delay 40 "Tulips"; sleep 0.3
    TAB_LIMIT=4 key_to shift+Tab "push button" "Invert" "负片" || { fail "$lang: the photo panel's Invert chip is not reached by Shift+Tab: $KEY_TO_MISS"; return 1; }
    xdotool key space; sleep 0.6
    shot "$out/$lang-$dc_theme-decorations-photo-panel.png"
    TAB_LIMIT=6 tab_to "push button" "Done" "完成" || { fail "$lang: the photo panel's Done is not reached by Tab: $KEY_TO_MISS"; return 1; }
    xdotool key space; sleep 0.6
    for _ in $(seq 20); do showing_now text "Caption" "说明文字" || break; sleep 0.3; done
    showing_now text "Caption" "说明文字" && { fail "$lang: Done did not close the photo panel"; return 1; }
    find_obj filler "Photo: Tulips" "照片：Tulips" >/dev/null || { fail "$lang: the photo's caption did not reach the page"; return 1; }
    xdotool key Escape; sleep 0.3
    echo "[$lang] the photo panel opened by Enter: caption typed, Invert by Shift+Tab and Space, Done"
}

check_decorations() {  # lang
    local lang=$1 dir="$out/decorations-$1" tool="$build/bench/sticker_tool"
    rm -rf "$dir"
    # The photo comes with the note: a user sticker framed as a polaroid, its picture not in this
    # machine's library (it is drawn as a placeholder; its panel is the same).
    echo '{"notes": [{"title": "Garden diary", "body": "Tulips along the fence, roses by the gate.",
      "decorations": [{"id": "photo1", "kind": "sticker", "resource_id": "user-walk-photo",
        "anchor": {"rel": "free", "dx": 520, "dy": 150},
        "transform": {"scale": 1, "rotation": 0, "z_index": 0, "opacity": 1}, "extras": {"render": "polaroid", "text": "Beach"}}]}]}' >"$out/decorations-$lang-notes.json"
    # English on light paper, Chinese on dark (DC_THEME_SWAP=1 swaps them for the other pictures).
    dc_theme=light; [ "$lang" = zh ] && dc_theme=dark
    if [ "${DC_THEME_SWAP:-0}" = 1 ]; then [ "$dc_theme" = light ] && dc_theme=dark || dc_theme=light; fi
    make_vault "$dir" "$(dc_pw)" "$out/decorations-$lang-notes.json"

    CHECK=decorations launch "$lang" \
        "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"$dc_theme\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(dc_pw)" "decorations-unlock" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return; }
    focus_window; sleep 1
    focus_row "$lang" "Garden diary" || { stop_program; return; }
    xdotool key Return; sleep 1.5
    wait_editor_with "Tulips" 16 >/dev/null || { fail "$lang: \"Garden diary\" opens without its text"; stop_program; return; }

    dc_place "$lang" "Done stamp" "完成印章" stamp "Stamps" "印章" || { stop_program; return; }
    dc_place "$lang" "Yellow sticky note" "黄色便签" "sticky note" "Sticky Notes" "便签" || { stop_program; return; }
    sleep 2; shot "$out/$lang-decorations-placed.png"
    dc_edit "$lang" || { stop_program; return; }
    dc_turn_delete "$lang"
    dc_panels "$lang" || { stop_program; return; }
    kill -0 "$ppid" 2>/dev/null || fail "$lang: the program ended after the decorations were placed"
    # Ended by the usual quit request: the note's last save is made on the way out.
    end_pid "$ppid"

    local read="$out/decorations-$lang-stored.json"
    if ! "$tool" --vault "$dir" --password-file "$dir.password" --decorations "Garden diary" >"$read" 2>"$read.err"; then
        fail "$lang: sticker_tool could not read the note's decorations: $(head -c 300 "$read.err")"; return
    fi
    local found
    found=$("$py" -c 'import json,sys; print(" ".join(sorted(str(d.get("resource_id", "")) for d in json.load(open(sys.argv[1], encoding="utf-8"))["decorations"])))' "$read" 2>/dev/null)
    if [ "$found" = "stamp-done stamp-done sticky-note-yellow user-walk-photo" ]; then
        echo "[$lang] the stored note holds the stamp, its pasted copy and one sticky note: $found"
    else fail "$lang: the stored note's decorations are \"$found\", not the stamp, its copy and the sticky note"; fi
    # The copy has its own id and sits 24 pixels right of and below the moved stamp; the stamp
    # was scaled by its handle, and the sticky note holds the typed text.
    local copy
    copy=$("$py" -c '
import json, sys
ds = [d for d in json.load(open(sys.argv[1], encoding="utf-8"))["decorations"] if d.get("resource_id") == "stamp-done"]
if len(ds) != 2: print("not two stamps"); sys.exit()
a, b = ds
if a["id"] == b["id"]: print("both have the id " + a["id"]); sys.exit()
dx = b["anchor"]["dx"] - a["anchor"]["dx"]; dy = b["anchor"]["dy"] - a["anchor"]["dy"]
scale = a.get("transform", {}).get("scale", 1)
notes = [d for d in json.load(open(sys.argv[1], encoding="utf-8"))["decorations"] if d.get("resource_id") == "sticky-note-yellow"]
text = (notes[0].get("extras") or {}).get("text") if notes else None
if not (abs(dx - 24) < 0.01 and abs(dy - 24) < 0.01 and b["anchor"].get("block_id") == a["anchor"].get("block_id")): print("offset %.1f, %.1f" % (dx, dy))
elif not 1.6 < scale < 2.4: print("the stamp scale is %s, not about 2" % scale)
elif text != "Buy seeds": print("the sticky note text is %r" % text)
else: print("ok")' "$read" 2>&1)
    # The panels' changes: one stamp with the typed text and the oval frame, the sticky note's
    # background picked in the colour panel, the photo's caption and filter.
    local panels
    panels=$("$py" -c '
import json, sys
ds = json.load(open(sys.argv[1], encoding="utf-8"))["decorations"]
x = lambda d: d.get("extras") or {}
stamps = [x(d) for d in ds if d.get("resource_id") == "stamp-done"]
note = [x(d) for d in ds if d.get("resource_id") == "sticky-note-yellow"]
photo = [x(d) for d in ds if d.get("resource_id") == "user-walk-photo"]
edited = [e for e in stamps if e.get("text") == "late" and e.get("stamp_shape") == "oval"]
if len(edited) != 1: print("stamps %s" % stamps)
elif not note or note[0].get("bg_color") != "#1565C0": print("the sticky note colours %s" % note)
elif not photo or photo[0].get("text") != "Tulips" or photo[0].get("photo_filter") != "invert" or photo[0].get("render") != "polaroid": print("the photo %s" % photo)
else: print("ok")' "$read" 2>&1)
    if [ "$panels" = ok ]; then echo "[$lang] the stored note holds the panels' changes: stamp \"late\" in an oval, the sticky note on #1565C0, the photo captioned \"Tulips\" through Invert"
    else fail "$lang: the panels' changes were not stored: $panels"; fi
    if [ "$copy" = ok ]; then echo "[$lang] the pasted stamp has its own id, 24 px right of and below the original; the stamp's scale and the note's text were stored"
    else fail "$lang: the pasted stamp is wrong: $copy"; fi
}
