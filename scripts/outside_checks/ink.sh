# The ink canvas block, walked: a drawing inserted from the command palette ("Insert Ink Canvas")
# shows its empty hint; a double-click enters edit mode (the tool row shows); three strokes drawn
# by mouse drags are counted in its accessible name; Ctrl+Z and Ctrl+Y take one back and bring it
# again; Ctrl+= zooms (the description tells the zoom); the fullscreen button opens the drawing
# over the window, a fourth stroke is drawn there and Escape comes back; the height grip is
# dragged up; Escape leaves edit mode. After a quit, bench/ink_tool reads the note's drawing
# from the stored vault: four strokes in the blob, as many in the block's attributes, the new
# height stored; after a restart the block says four strokes again. The Chinese run is on dark
# paper; screenshots of each step are looked at.

. "$here/outside_checks/blocks.sh"

ik_pw() { echo "ink walk pw 1"; }
ik_dir() { echo "$out/ink-walk-$1"; }
ik_t() { [ "$1" = zh ] && echo "$3" || echo "$2"; }
ink_tool="$build/bench/ink_tool"

ik_dump() {  # lang label -> $out/<lang>-ink-<label>.jsonl
    "$py" "$dump" --app Skerrow --wait 2 --showing >"$out/$1-ink-$2.jsonl" 2>/dev/null
    shot "$out/$1-ink-$2.png"
}

# The drawing's surface (named "Drawing, N strokes") in a dump; with a count, only that one.
ik_surface() {  # dumpfile [count]
    "$py" - "$1" "${2:-}" <<'PY'
import json, re, sys
want = sys.argv[2]
for l in open(sys.argv[1]):
    o = json.loads(l)
    m = re.fullmatch(r"(?:Drawing, (\d+) strokes|绘图，(\d+) 笔)", o.get("name") or "")
    if m and (not want or (m.group(1) or m.group(2)) == want):
        print(l.strip()); break
PY
}

# Waits for the surface with that stroke count; prints it.
ik_wait_count() {  # lang label count
    local s=""
    for _ in $(seq 6); do
        ik_dump "$1" "$2"
        s=$(ik_surface "$out/$1-ink-$2.jsonl" "$3")
        [ -n "$s" ] && break
        sleep 0.5
    done
    echo "$s"
}

# A stroke: press at the start, a dozen moves along a wave, release.
ik_stroke() {  # x0 y0 dx dy
    local x0=$1 y0=$2 dx=$3 dy=$4
    xdotool mousemove "$x0" "$y0"; sleep 0.1
    xdotool mousedown 1; sleep 0.05
    for i in $(seq 1 12); do
        xdotool mousemove $((x0 + dx * i / 12)) $((y0 + dy * i / 12 + (i % 3) * 6)); sleep 0.03
    done
    xdotool mouseup 1; sleep 0.4
}

# The first showing object of any role with that name in a dump.
ik_named() {  # dumpfile name
    "$py" -c '
import json, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    if o.get("name") == sys.argv[2] and "w" in o: print(l.strip()); break' "$1" "$2"
}

ik_geometry() {  # json -> "x y w h"
    "$py" -c 'import json,sys; o=json.loads(sys.argv[1]); print(o["x"], o["y"], o["w"], o["h"])' "$1"
}

ik_launch() {  # lang label
    local lang=$1 dir; dir=$(ik_dir "$1")
    local theme=""
    [ "$lang" = zh ] && theme=', "themeMode": "dark", "editor": {"paperColorHex": "#1E1E1E", "fontColor": "#E0E0E0"}'
    CHECK=ink-$2 launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true$theme},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    if ! unlock_by_keyboard "$lang" "$(ik_pw)" "ink-unlock-$2" || ! find_obj "push button" "Tags" "标签" >/dev/null; then
        fail "$lang: the vault did not open"; stop_program; return 1
    fi
    focus_window; sleep 1
}

check_ink() {  # lang
    local lang=$1 dir; dir=$(ik_dir "$lang")
    rm -rf "$dir"
    cat >"$out/ink-walk-notes.json" <<'JSON'
{"notes": [{"title": "Ink walk", "body": "Start of the walk"}]}
JSON
    make_vault "$dir" "$(ik_pw)" "$out/ink-walk-notes.json"
    [ -x "$ink_tool" ] || { fail "$ink_tool is missing"; return; }
    ik_launch "$lang" first || return
    if ! bk_open "$lang" "Ink walk"; then stop_program; return; fi
    xdotool key ctrl+End; sleep 0.3
    xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(ik_t "$lang" "Insert Ink Canvas" "插入手写画板")"; sleep 0.6
    xdotool key Return; sleep 3
    local s; s=$(ik_wait_count "$lang" 1-inserted 0)
    if [ -z "$s" ]; then fail "$lang: no drawing named \"$(ik_t "$lang" "Drawing, 0 strokes" "绘图，0 笔")\" after the insert"; stop_program; return; fi
    echo "[$lang] inserted: $(name_of "$s") ($(ik_geometry "$s"))"

    # Double-click: edit mode, the tool row shows.
    xdotool mousemove $(centre "$s"); sleep 0.3; xdotool click --repeat 2 --delay 80 1; sleep 1
    ik_dump "$lang" 2-editing
    local pen; pen=$(ik_named "$out/$lang-ink-2-editing.jsonl" "$(ik_t "$lang" "Pen" "钢笔")")
    [ -n "$pen" ] && echo "[$lang] edit mode: the tool row shows ($(names_in "$out/$lang-ink-2-editing.jsonl" "push button" "toggle button" | grep -E "^(Pen|Pencil|Marker|Highlighter|Eraser|Partial eraser|Undo|Redo|Fit|Pan|Enter fullscreen|钢笔|铅笔|马克笔|荧光笔|橡皮擦|局部擦除|撤销|重做|适应|平移|进入全屏)$" | tr '\n' ',' | sed 's/,$//'))" ||
        fail "$lang: a double-click on the drawing shows no tool row"
    s=$(ik_surface "$out/$lang-ink-2-editing.jsonl")
    read -r sx sy sw sh <<<"$(ik_geometry "$s")"

    # Three strokes.
    ik_stroke $((sx + sw / 6)) $((sy + sh / 4)) $((sw / 3)) 20
    ik_stroke $((sx + sw / 6)) $((sy + sh / 2)) $((sw / 3)) -20
    ik_stroke $((sx + sw / 2)) $((sy + sh / 3)) 40 $((sh / 3))
    s=$(ik_wait_count "$lang" 3-three 3)
    [ -n "$s" ] && echo "[$lang] three strokes drawn: $(name_of "$s")" ||
        fail "$lang: after three drags the drawing does not say 3 strokes ($(ik_surface "$out/$lang-ink-3-three.jsonl" | head -c 200))"

    # Undo and redo by key.
    xdotool key ctrl+z; sleep 0.6
    s=$(ik_wait_count "$lang" 4-undone 2)
    [ -n "$s" ] && echo "[$lang] Ctrl+Z: $(name_of "$s")" || fail "$lang: Ctrl+Z did not take a stroke back"
    xdotool key ctrl+y; sleep 0.6
    s=$(ik_wait_count "$lang" 5-redone 3)
    [ -n "$s" ] && echo "[$lang] Ctrl+Y: $(name_of "$s")" || fail "$lang: Ctrl+Y did not bring the stroke again"

    # Zoom keys: the description tells the zoom.
    local before after
    before=$("$py" -c 'import json,sys; print(json.loads(sys.argv[1]).get("description",""))' "$s")
    xdotool key ctrl+equal; sleep 0.3; xdotool key ctrl+equal; sleep 0.8
    ik_dump "$lang" 6-zoomed
    after=$("$py" -c 'import json,sys; print(json.loads(sys.argv[1]).get("description",""))' "$(ik_surface "$out/$lang-ink-6-zoomed.jsonl")")
    [ -n "$after" ] && [ "$after" != "$before" ] && echo "[$lang] Ctrl+= twice: \"$before\" -> \"$after\"" ||
        fail "$lang: Ctrl+= did not zoom (\"$before\" -> \"$after\")"
    xdotool key ctrl+0; sleep 0.5

    # Fullscreen: the button, a fourth stroke there, Escape back.
    ik_dump "$lang" 6-zoomed-back
    local fs; fs=$(ik_named "$out/$lang-ink-6-zoomed-back.jsonl" "$(ik_t "$lang" "Enter fullscreen" "进入全屏")")
    if [ -n "$fs" ]; then
        click_obj "$fs"; sleep 1.5
        ik_dump "$lang" 7-fullscreen
        if grep -qF "$(ik_t "$lang" "Drawing, full screen" "绘图，全屏")" "$out/$lang-ink-7-fullscreen.jsonl"; then
            s=$(ik_surface "$out/$lang-ink-7-fullscreen.jsonl" 3)
            read -r fx fy fw fh <<<"$(ik_geometry "$s")"
            echo "[$lang] fullscreen: $(name_of "$s") at $fx,$fy ${fw}x$fh"
            ik_stroke $((fx + fw / 3)) $((fy + fh * 2 / 3)) $((fw / 4)) -30
            s=$(ik_wait_count "$lang" 8-fullscreen-stroke 4)
            [ -n "$s" ] && echo "[$lang] a stroke in fullscreen: $(name_of "$s")" || fail "$lang: the stroke in fullscreen was not counted"
            xdotool key Escape; sleep 1.2
            ik_dump "$lang" 9-back
            grep -qF "$(ik_t "$lang" "Drawing, full screen" "绘图，全屏")" "$out/$lang-ink-9-back.jsonl" &&
                fail "$lang: Escape did not leave fullscreen" || echo "[$lang] Escape left fullscreen"
        else
            fail "$lang: the fullscreen button opened no fullscreen drawing"
        fi
    else
        fail "$lang: no \"Enter fullscreen\" button in edit mode"
    fi

    # The height grip dragged up by 120 pixels, the page first scrolled (the wheel over its
    # margin, then Ctrl+End) so that the grip shows.
    read -r sx sy sw sh <<<"$(ik_geometry "$(ik_surface "$out/$lang-ink-9-back.jsonl")")"
    xdotool mousemove $((sx - 20)) $((sy + 40)); for _ in $(seq 8); do xdotool click 5; sleep 0.1; done
    xdotool key ctrl+End; sleep 1
    ik_dump "$lang" 9-scrolled
    local grip; grip=$(ik_named "$out/$lang-ink-9-scrolled.jsonl" "$(ik_t "$lang" "Drawing height" "绘图高度")")
    s=$(ik_surface "$out/$lang-ink-9-scrolled.jsonl")
    local h0; h0=$(ik_geometry "$s" | cut -d' ' -f4)
    if [ -n "$grip" ]; then
        read -r gx gy <<<"$(centre "$grip")"
        xdotool mousemove "$gx" "$gy"; sleep 0.2; xdotool mousedown 1; sleep 0.1
        for i in $(seq 1 6); do xdotool mousemove "$gx" $((gy - 20 * i)); sleep 0.05; done
        xdotool mouseup 1; sleep 1
        ik_dump "$lang" 10-shorter
        local h1; h1=$(ik_geometry "$(ik_surface "$out/$lang-ink-10-shorter.jsonl")" | cut -d' ' -f4)
        [ -n "$h1" ] && [ "$h1" -lt "$h0" ] && echo "[$lang] the grip made the drawing shorter: $h0 -> $h1" ||
            fail "$lang: dragging the grip did not change the height ($h0 -> ${h1:-?})"
    else
        fail "$lang: no grip named \"$(ik_t "$lang" "Drawing height" "绘图高度")\""
    fi

    # Escape leaves edit mode.
    xdotool key Escape; sleep 0.8
    ik_dump "$lang" 11-preview
    [ -n "$(ik_named "$out/$lang-ink-11-preview.jsonl" "$(ik_t "$lang" "Pen" "钢笔")")" ] && fail "$lang: Escape left the tool row showing" ||
        echo "[$lang] Escape left edit mode"
    sleep 2
    bk_quit "$lang"

    # The stored drawing.
    local stored="$out/$lang-ink-stored.jsonl"
    if "$ink_tool" --vault "$dir" --password-file "$dir.password" --note "Ink walk" >"$stored" 2>"$stored.err"; then
        local verdict; verdict=$("$py" - "$stored" <<'PY'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
if len(lines) != 1: print("BAD %d drawings stored" % len(lines)); sys.exit()
d = lines[0]; a = d["attrs"]
bad = []
if d.get("strokes") != 4: bad.append("%s strokes in the blob" % d.get("strokes"))
if a.get("stroke_count") != 4: bad.append("stroke_count %s" % a.get("stroke_count"))
if not d.get("agrees"): bad.append("blob and attributes disagree")
if not a.get("embed_height"): bad.append("no embed_height")
print(("BAD " + "; ".join(bad) + " — " if bad else "OK ") + "blob %s: %s strokes, %s points; stroke_count %s, embed_height %s" %
      (d.get("blob"), d.get("strokes"), d.get("points"), a.get("stroke_count"), a.get("embed_height")))
PY
)
        case "$verdict" in OK*) echo "[$lang] stored: ${verdict#OK }" ;; *) fail "$lang: stored: ${verdict#BAD }" ;; esac
    else
        fail "$lang: ink_tool could not read the stored drawing: $(head -1 "$stored.err")"
    fi

    # Reopened: the drawing says four strokes.
    ik_launch "$lang" reopened || return
    if bk_open "$lang" "Ink walk"; then
        xdotool key ctrl+End; sleep 1.5
        s=$(ik_wait_count "$lang" 12-reopened 4)
        [ -n "$s" ] && echo "[$lang] reopened: $(name_of "$s")" || fail "$lang: after a restart the drawing does not say 4 strokes"
        bk_quit "$lang"
    else
        stop_program
    fi
}
