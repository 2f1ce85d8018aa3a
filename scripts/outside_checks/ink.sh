# The ink canvas block, walked: a drawing inserted from the command palette ("Insert Ink Canvas")
# shows its empty hint; a double-click enters edit mode (the side rail shows, the one way to the
# tools: no second row of them); three strokes drawn
# by mouse drags are counted in its accessible name; Ctrl+Z and Ctrl+Y take one back and bring it
# again; Ctrl+= zooms (the description tells the zoom); the fullscreen button opens the drawing
# over the window, a fourth stroke is drawn there and Escape comes back; the height grip is
# dragged up; from the side rail by keyboard (Shift+Tab from the
# drawing) the marker of More pens, the colour typed as hex "#E53935", the width preset Thick
# (5.5), the layers panel (a layer added, renamed "Sketch" by keyboard and hidden), then grid paper, 40 px lines and A4 from the drawing settings, and a
# square drawn and filled with the rail's Fill; narrow, the dock in the rail's place with the
# colour and width chips, More pens and the drawing settings; Escape leaves edit mode. After a quit,
# bench/ink_tool reads the note's drawing from the stored vault: five strokes in the blob, all
# four of that marker, as many in the block's attributes, the fill, the paper, spacing and size, the
# new height stored; after a restart the block says five strokes again and its colour popover
# lists #E53935 under "Recent". The Chinese run is on dark
# paper; screenshots of each step are looked at. Last, in a note of its own, a quick swipe of the
# partial eraser (moves 40 px apart) across two drawn lines cuts both, as the stored blob shows.
# The selection, the drawing's menu, the text box, the decorations and the drawing opened fitted
# are walked in ink_edit.sh, which uses the helpers here (ik_actions, ik_opened_walk).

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
    m = re.fullmatch(r"(?:Drawing, (\d+) strokes?|绘图，(\d+) 笔)", o.get("name") or "")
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

# The first showing object whose name starts with the text; prints its line.
ik_named_prefix() {  # dumpfile prefix
    "$py" -c '
import json, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    if (o.get("name") or "").startswith(sys.argv[2]) and "w" in o: print(l.strip()); break' "$1" "$2"
}

ik_geometry() {  # json -> "x y w h"
    "$py" -c 'import json,sys; o=json.loads(sys.argv[1]); print(o["x"], o["y"], o["w"], o["h"])' "$1"
}


# The drawing's menu by Shift+F10 and one of its entries clicked.
ik_menu_choose() {  # lang label en zh
    xdotool key shift+F10; sleep 1
    ik_dump "$1" "$2"
    local e; e=$(ik_named "$out/$1-ink-$2.jsonl" "$(ik_t "$1" "$3" "$4")")
    [ -n "$e" ] || return 1
    click_obj "$e"
}

# Waits until the open text box (role text, "Text box") has the keyboard (focused) or is
# gone (stored); prints the box's line (or "gone").
ik_field() {  # lang label focused|gone
    local f="$out/$1-ink-$2.jsonl" name; name=$(ik_t "$1" "Text box" "文本框")
    for _ in $(seq 20); do
        "$py" "$dump" --app Skerrow --wait 1 --showing >"$f" 2>/dev/null
        local line; line=$("$py" -c '
import json, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    if o.get("role") == "text" and o.get("name") == sys.argv[2]: print(l.strip()); break' "$f" "$name")
        if [ "$3" = gone ]; then [ -z "$line" ] && { echo gone; return 0; }
        elif [ -n "$line" ] && has_state "$line" focused; then echo "$line"; return 0; fi
        sleep 0.3
    done
    return 1
}

# Waits until a showing object with that name is in the dump; prints it.
ik_wait_named() {  # lang label name
    local f="$out/$1-ink-$2.jsonl"
    for _ in $(seq 20); do
        "$py" "$dump" --app Skerrow --wait 1 --showing >"$f" 2>/dev/null
        local o; o=$(ik_named "$f" "$3")
        [ -n "$o" ] && { echo "$o"; return 0; }
        sleep 0.3
    done
    return 1
}

# The fullscreen page's chrome: wide, the side rail and the status line; the window made
# narrow, the dock instead and its second row; back to the width it had.
ik_fullscreen_chrome() {  # lang
    local lang=$1
    ik_dump "$lang" 7b-fullscreen-wide
    local col; col=$(ik_named "$out/$lang-ink-7b-fullscreen-wide.jsonl" "$(ik_t "$lang" "Drawing tools" "绘图工具")")
    local line; line=$("$py" -c '
import json, re, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    if re.fullmatch(r"[^·]+ · (L \d+/\d+ · )?\d+×\d+ · .*", o.get("name") or "") and "w" in o: print(o["name"]); break' "$out/$lang-ink-7b-fullscreen-wide.jsonl")
    local exitb; exitb=$(ik_named "$out/$lang-ink-7b-fullscreen-wide.jsonl" "$(ik_t "$lang" "Exit fullscreen" "退出全屏")")
    [ -n "$col" ] && [ -n "$line" ] && [ -n "$exitb" ] &&
        echo "[$lang] fullscreen, wide: the side rail, the status line \"$line\" and the exit button" ||
        fail "$lang: the wide fullscreen page lacks its side rail, status line or exit button (${col:+rail }${line:+line }${exitb:+exit})"
    local ph; ph=$(ik_named "$out/$lang-ink-7b-fullscreen-wide.jsonl" "$(ik_t "$lang" "Drawing is in fullscreen" "画布已进入全屏模式")")
    [ -n "$ph" ] || echo "[$lang] (the note's placeholder bar lies under the fullscreen page)"
    focus_window
    local geo; geo=$(xdotool getwindowgeometry "$wid" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
    xdotool windowsize "$wid" 460 760; sleep 2
    ik_dump "$lang" 7c-fullscreen-narrow
    local dock; dock=$(ik_named "$out/$lang-ink-7c-fullscreen-narrow.jsonl" "$(ik_t "$lang" "Drawing dock" "绘图工具栏")")
    local more; more=$(ik_named "$out/$lang-ink-7c-fullscreen-narrow.jsonl" "$(ik_t "$lang" "More tools" "更多工具")")
    if [ -n "$dock" ] && [ -z "$(ik_named "$out/$lang-ink-7c-fullscreen-narrow.jsonl" "$(ik_t "$lang" "Drawing tools" "绘图工具")")" ]; then
        echo "[$lang] fullscreen, narrow: the dock instead of the side rail"
        [ -n "$(ik_named "$out/$lang-ink-7c-fullscreen-narrow.jsonl" "$(ik_t "$lang" "Color" "颜色")")" ] &&
            [ -n "$(ik_named "$out/$lang-ink-7c-fullscreen-narrow.jsonl" "$(ik_t "$lang" "Width" "画笔宽度")")" ] &&
            echo "[$lang] the dock shows the marker's colour and width chips" || fail "$lang: the fullscreen dock has no colour or width chip"
        if [ -n "$more" ]; then
            # By keyboard: the row scrolls to show the button with it (row 1 is wider than the dock).
            if TAB_LIMIT=40 ik_key_to_name Tab "$(ik_t "$lang" "More tools" "更多工具")"; then
                xdotool key space; sleep 0.8
            else
                fail "$lang: Tab did not reach More tools in the fullscreen dock ($(describe_focus))"
            fi
            ik_dump "$lang" 7d-fullscreen-dock-expanded
            [ -n "$(ik_named "$out/$lang-ink-7d-fullscreen-dock-expanded.jsonl" "$(ik_t "$lang" "Fit all" "适应全部")")" ] &&
                echo "[$lang] More tools opens the dock's second row" || fail "$lang: More tools showed no second row"
            [ "$(name_of "$(focused)")" = "$(ik_t "$lang" "Show fewer" "收起工具")" ] && { xdotool key space; sleep 0.5; }
        else
            fail "$lang: the dock has no More tools"
        fi
    else
        fail "$lang: the narrow fullscreen page shows no dock (or still the side rail)"
    fi
    [ -n "$geo" ] && xdotool windowsize "$wid" $geo; sleep 1.5
    focus_window
    local s; s=$(ik_surface "$out/$lang-ink-7b-fullscreen-wide.jsonl")
    [ -n "$s" ] && { xdotool mousemove $(centre "$s"); sleep 0.2; }
}

# The status line's text in a dump (the tool first, then the canvas size), optionally ending so.
ik_status_line() {  # dumpfile [ending regex]
    "$py" -c '
import json, re, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    if re.fullmatch(r"[^·]+ · (?:L \d+/\d+ · )?\d+×\d+ · .*" + sys.argv[2], o.get("name") or "") and "w" in o: print(o["name"]); break' "$1" "${2:-}"
}

# Inline edit mode's chrome: the status line above the drawing with its strokes; the window
# made narrow, the dock under the drawing in the rail's place, with the colour and width chips,
# and its second row with More pens and the drawing settings; back to the width it had, the rail
# again.
ik_inline_chrome() {  # lang
    local lang=$1
    # Tab into the rail and back: the page shows its first button and the status line.
    xdotool key Tab; sleep 0.4; xdotool key shift+Tab; sleep 0.5
    ik_dump "$lang" 12a-inline-wide
    local line; line=$(ik_status_line "$out/$lang-ink-12a-inline-wide.jsonl" "(\\d+ strokes|1 stroke|No strokes|\\d+ 笔|暂无笔迹)")
    [ -n "$line" ] && echo "[$lang] inline, wide: the status line \"$line\" above the drawing" ||
        fail "$lang: editing inline shows no status line above the drawing"
    focus_window
    local geo; geo=$(xdotool getwindowgeometry "$wid" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
    xdotool windowsize "$wid" 460 760; sleep 2
    ik_dump "$lang" 12b-inline-narrow
    local f="$out/$lang-ink-12b-inline-narrow.jsonl"
    # The narrow window's layout hides and shows the note's editor: edit mode and the fill tool
    # stay (the dock takes the rail's place), and the keyboard is on the drawing again.
    if [ -z "$(ik_named "$f" "$(ik_t "$lang" "Drawing dock" "绘图工具栏")")" ]; then
        local d; d=$(ik_surface "$f")
        if [ -n "$d" ]; then
            fail "$lang: narrowing the window left edit mode (double-clicking the drawing again)"
            xdotool mousemove $(centre "$d"); sleep 0.3; xdotool click --repeat 2 --delay 80 1; sleep 1
        fi
    fi
    # Tab from the drawing into the dock: the page scrolls to show it.
    xdotool key Tab; sleep 0.8
    ik_dump "$lang" 12b-inline-narrow
    local dock; dock=$(ik_named "$f" "$(ik_t "$lang" "Drawing dock" "绘图工具栏")")
    local more; more=$(ik_named "$f" "$(ik_t "$lang" "More tools" "更多工具")")
    if [ -n "$dock" ] && [ -z "$(ik_named "$f" "$(ik_t "$lang" "Drawing tools" "绘图工具")")" ] && [ -z "$(ik_status_line "$f")" ]; then
        echo "[$lang] inline, narrow: the dock under the drawing, no rail, no status line"
        # The fill tool is current here: its colour chip shows, the width chip only for the pens.
        [ -n "$(ik_named "$f" "$(ik_t "$lang" "Color" "颜色")")" ] && [ -z "$(ik_named "$f" "$(ik_t "$lang" "Width" "画笔宽度")")" ] &&
            echo "[$lang] the dock shows the fill's colour chip and no width chip" || fail "$lang: the dock's chips do not follow the fill tool"
        local s; s=$(ik_surface "$f")
        if [ -n "$s" ]; then
            read -r _ sy _ sh <<<"$(ik_geometry "$s")"
            read -r _ dy _ _ <<<"$(ik_geometry "$dock")"
            [ "$dy" -ge $((sy + sh - 2)) ] && echo "[$lang] the dock stands below the drawing (drawing ends at $((sy + sh)), dock at $dy)" ||
                fail "$lang: the inline dock is not below the drawing (drawing ends at $((sy + sh)), dock at $dy)"
        fi
        if [ -n "$more" ]; then
            # By keyboard: back round the drawing's Tab ring to More tools, which the row scrolls to show whole; Space opens the second row and
            # folds it again.
            local want; want=$(ik_t "$lang" "More tools" "更多工具")
            for _ in $(seq 1 40); do
                xdotool key shift+Tab; sleep 0.3
                [ "$("$py" -c 'import json,sys; print(json.loads(sys.argv[1] or "{}").get("name") or "")' "$(focused)")" = "$want" ] && break
            done
            sleep 0.3
            xdotool key space; sleep 0.8
            ik_dump "$lang" 12c-inline-dock-expanded
            [ -n "$(ik_named "$out/$lang-ink-12c-inline-dock-expanded.jsonl" "$(ik_t "$lang" "Fit all" "适应全部")")" ] &&
                [ -n "$(ik_named "$out/$lang-ink-12c-inline-dock-expanded.jsonl" "$(ik_t "$lang" "Show fewer" "收起工具")")" ] &&
                echo "[$lang] inline, More tools opens the dock's second row" || fail "$lang: the inline dock's More tools showed no second row"
            [ -n "$(ik_named "$out/$lang-ink-12c-inline-dock-expanded.jsonl" "$(ik_t "$lang" "More pens" "更多笔具")")" ] &&
                [ -n "$(ik_named "$out/$lang-ink-12c-inline-dock-expanded.jsonl" "$(ik_t "$lang" "Drawing settings" "画板设置")")" ] &&
                echo "[$lang] the dock's second row holds More pens and the drawing settings" ||
                fail "$lang: the dock's second row lacks More pens or the drawing settings"
            xdotool key space; sleep 0.5
            xdotool key Tab; sleep 0.3  # round to the drawing
        else
            fail "$lang: the inline dock has no More tools"
        fi
    else
        fail "$lang: the narrow inline drawing shows no dock (or still the rail or status line)"
    fi
    [ -n "$geo" ] && xdotool windowsize "$wid" $geo; sleep 1.5
    focus_window
    ik_dump "$lang" 12d-inline-wide-again
    f="$out/$lang-ink-12d-inline-wide-again.jsonl"
    if [ -z "$(ik_named "$f" "$(ik_t "$lang" "Drawing tools" "绘图工具")")" ] && [ -z "$(ik_named "$f" "$(ik_t "$lang" "Drawing dock" "绘图工具栏")")" ]; then
        local w; w=$(ik_surface "$f")
        if [ -n "$w" ]; then
            fail "$lang: widening the window left edit mode (double-clicking the drawing again)"
            xdotool mousemove $(centre "$w"); sleep 0.3; xdotool click --repeat 2 --delay 80 1; sleep 1
            ik_dump "$lang" 12d-inline-wide-again
        fi
    fi
    [ -n "$(ik_named "$f" "$(ik_t "$lang" "Drawing tools" "绘图工具")")" ] &&
        echo "[$lang] wide again: the rail is back" || fail "$lang: the rail did not come back at the old width"
    # Tab into the rail and back: the page scrolls its first button into view for what follows.
    xdotool key Tab; sleep 0.4; xdotool key shift+Tab; sleep 0.5
}

# A selected sticker's handles and toolbar: the corner handle scales it, the rotate handle turns
# it, the toolbar's Colour panel tints it and its Opacity slider (End, then Left four times)
# makes it 80 %; each is stored (read back from the vault at the end).
ik_drag() {  # x0 y0 x1 y1
    xdotool mousemove "$1" "$2"; sleep 0.15; xdotool mousedown 1; sleep 0.05
    for i in $(seq 1 8); do xdotool mousemove $(($1 + ($3 - $1) * i / 8)) $(($2 + ($4 - $2) * i / 8)); sleep 0.04; done
    xdotool mouseup 1; sleep 0.6
}

ik_decoration_handles() {  # lang
    local lang=$1
    ik_dump "$lang" 10u2-sticker-handles
    local f="$out/$lang-ink-10u2-sticker-handles.jsonl"
    local corner; corner=$("$py" -c '
import json, sys
hs = [json.loads(l) for l in open(sys.argv[1]) if json.loads(l).get("name") == sys.argv[2] and "w" in json.loads(l)]
if hs: o = max(hs, key=lambda o: o["x"] + o["y"]); print(json.dumps(o))' "$f" "$(ik_t "$lang" "Scale from bottom right" "从右下角缩放")")
    local rot; rot=$(ik_named "$f" "$(ik_t "$lang" "Rotate" "旋转")")
    local bar; bar=$(ik_named "$f" "$(ik_t "$lang" "Decoration toolbar" "装饰工具栏")")
    if [ -z "$corner" ] || [ -z "$rot" ] || [ -z "$bar" ]; then
        fail "$lang: the selected sticker shows no handles or toolbar (${corner:+resize }${rot:+rotate }${bar:+toolbar})"; return
    fi
    echo "[$lang] the selected sticker: four resize handles, a rotate handle, its toolbar ($(names_in "$f" "push button" "slider" | tr ',' '\n' | sed 's/^ //' | grep -x -E "Edit|Colour|Opacity|Forward|Backward|Delete|编辑|颜色|不透明度|上移|下移|删除" | tr '\n' ',' | sed 's/,$//'))"
    read -r cx cy <<<"$(centre "$corner")"
    local rx ry; read -r rx ry <<<"$(centre "$rot")"
    ik_drag "$cx" "$cy" $((cx + 40)) $((cy + 40))
    shot "$out/$lang-ink-10u3-sticker-scaled.png"
    ik_dump "$lang" 10u4-sticker-scaled
    rot=$(ik_named "$out/$lang-ink-10u4-sticker-scaled.jsonl" "$(ik_t "$lang" "Rotate" "旋转")")
    corner=$("$py" -c '
import json, sys
hs = [json.loads(l) for l in open(sys.argv[1]) if json.loads(l).get("name") == sys.argv[2] and "w" in json.loads(l)]
if hs: o = max(hs, key=lambda o: o["x"] + o["y"]); print(json.dumps(o))' "$out/$lang-ink-10u4-sticker-scaled.jsonl" "$(ik_t "$lang" "Scale from bottom right" "从右下角缩放")")
    if [ -n "$rot" ] && [ -n "$corner" ]; then
        read -r rx ry <<<"$(centre "$rot")"
        read -r cx cy <<<"$(centre "$corner")"
        echo "[$lang] the corner handle's drag made the sticker bigger: its corner now at $cx,$cy, the rotate handle at $rx,$ry"
        # Pulled far to the right of the box's centre (at the rotate handle's x, halfway down).
        local my=$(((ry + cy) / 2))
        ik_drag "$rx" "$ry" $((rx + 160)) "$my"
        shot "$out/$lang-ink-10u5-sticker-rotated.png"
    else
        fail "$lang: after the resize drag the handles are gone"
    fi
    ik_dump "$lang" 10u6-sticker-toolbar
    local col; col=$(ik_named "$out/$lang-ink-10u6-sticker-toolbar.jsonl" "$(ik_t "$lang" "Colour" "颜色")")
    if [ -n "$col" ]; then
        click_obj "$col"
        local blue; blue=$(ik_wait_named "$lang" 10u7-colour-panel "#1565C0")
        shot "$out/$lang-ink-10u7-colour-panel.png"
        [ -n "$blue" ] && click_obj "$blue" || fail "$lang: the Colour panel shows no #1565C0 swatch"
    else
        fail "$lang: the sticker's toolbar has no Colour button"
    fi
    ik_dump "$lang" 10u8-sticker-opacity
    local op; op=$(ik_named "$out/$lang-ink-10u8-sticker-opacity.jsonl" "$(ik_t "$lang" "Opacity" "不透明度")")
    if [ -n "$op" ]; then
        click_obj "$op"
        xdotool key End; sleep 0.3
        for _ in 1 2 3 4; do xdotool key Left; sleep 0.25; done
        sleep 0.5
        shot "$out/$lang-ink-10u9-sticker-styled.png"
        echo "[$lang] the toolbar: #1565C0 from the Colour panel, the opacity slider to 80 %"
    else
        fail "$lang: the sticker's toolbar has no Opacity slider"
    fi
    # The walk's Escape next: the slider hands it to the drawing, which drops the selection.
}

# Clicks a rail tool by the pointer, as a user would: where the rail is too short for its tools
# and the tool lies past its shown part (or under an arrow at its ends), the rail's arrow
# towards it is pressed first. Returns 1 when the rail shows no such tool.
ik_rail_click() {  # lang name ("*" ends a prefix)
    local lang=$1 name=$2 f="$out/$1-ink-rail-click.jsonl" where _
    for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13; do
        "$py" "$dump" --app Skerrow --wait 2 --showing >"$f" 2>/dev/null
        where=$("$py" - "$f" "$name" "$(ik_t "$lang" "Drawing tools" "绘图工具")" \
            "$(ik_t "$lang" "Scroll tools up" "向上滚动工具")" "$(ik_t "$lang" "Scroll tools down" "向下滚动工具")" <<'PY'
import json, sys
objs = [json.loads(l) for l in open(sys.argv[1])]
w = sys.argv[2]
rail = next((o for o in objs if o.get("name") == sys.argv[3] and "w" in o), None)
if not rail: print("none"); sys.exit()
inside = [o for o in objs if o["path"].startswith(rail["path"] + ".") and "w" in o]
named = lambda o: (o.get("name") or "").startswith(w[:-1]) if w.endswith("*") else o.get("name") == w
tool = next((o for o in inside if o["role"] in ("push button", "toggle button", "check box") and named(o)), None)
if not tool: print("none"); sys.exit()
up = next((o for o in inside if o.get("name") == sys.argv[4]), None)
down = next((o for o in inside if o.get("name") == sys.argv[5]), None)
top = max(rail["y"] + (up["h"] if up else 0), 0)
bottom = min(rail["y"] + rail["h"] - (down["h"] if down else 0), 900)
if tool["y"] >= top - 1 and tool["y"] + tool["h"] <= bottom + 1: print("at " + json.dumps(tool))
elif tool["y"] < top and up: print("up " + json.dumps(up))
elif down: print("down " + json.dumps(down))
else: print("none")
PY
)
        case "$where" in
            at*) click_obj "${where#at }"; return 0 ;;
            up* | down*) click_obj "${where#* }"; sleep 0.4 ;;
            *) return 1 ;;
        esac
    done
    return 1
}

# Presses a rail button by keyboard: the key (Shift+Tab) round the drawing's ring until it has
# the keyboard, then Space. A rail too short for its tools folds the lower ones into its "More
# tools" menu: a tool the ring does not hold is taken from that menu.
ik_rail_press() {  # lang name [key] [limit]
    local lang=$1 name=$2 key=${3:-shift+Tab} limit=${4:-40} shown
    # A tool the rail shows is reached round the ring; a folded one straight from the menu
    # (going round the ring in vain moves the keyboard through the page).
    "$py" "$dump" --app Skerrow --wait 2 --showing >"$out/$lang-ink-rail-press.jsonl" 2>/dev/null
    shown=$("$py" -c '
import json, sys
w = sys.argv[2]
hit = any((o.get("name") or "").startswith(w[:-1]) if w.endswith("*") else o.get("name") == w
          for o in map(json.loads, open(sys.argv[1])) if o.get("role") in ("push button", "toggle button", "check box"))
print("yes" if hit else "no")' "$out/$lang-ink-rail-press.jsonl" "$name")
    if [ "$shown" = yes ] && TAB_LIMIT=$limit ik_key_to_name "$key" "$name"; then xdotool key space; sleep 0.6; return 0; fi
    # The same way round as the tool would have been reached: the keyboard stays in the ring.
    # Where the keyboard is not in the ring (the note's text has it), the menu's button is pressed.
    local items at more
    if TAB_LIMIT=$limit ik_key_to_name "$key" "$(ik_t "$lang" "More tools" "更多工具")"; then
        items=$(menu_after "$out/$lang-ink-rail-menu.events" space)
    else
        more=$(ik_named "$out/$lang-ink-rail-press.jsonl" "$(ik_t "$lang" "More tools" "更多工具")")
        [ -n "$more" ] || return 1
        "$py" "$dump" --app Skerrow --focus-events 4 >"$out/$lang-ink-rail-menu.events" 2>/dev/null &
        local watcher=$!
        sleep 1
        click_obj "$more"; xdotool key Down; sleep 0.4
        wait $watcher
        items=$("$py" -c '
import json, sys
print(", ".join(o["name"] or "<unnamed " + o["role"] + ">" for o in map(json.loads, open(sys.argv[1]))
                if o["event"] == "menu" and o["role"] != "separator"))' "$out/$lang-ink-rail-menu.events")
    fi
    # The entry by its name ("*" ends a prefix), from the first one, which has the keyboard.
    at=$("$py" -c '
import sys
w = sys.argv[2]
items = [i.strip() for i in sys.argv[1].split(",")]
hit = [n for n, i in enumerate(items) if (i.startswith(w[:-1]) if w.endswith("*") else i == w)]
# The last entry is one Up away (the arrows pass over disabled entries, which Down would count).
print(-2 if hit and hit[0] == len(items) - 1 else hit[0] if hit else -1)' "$items" "$name")
    [ "$at" -ge 0 ] || [ "$at" = -2 ] || { xdotool key Escape; return 1; }
    if [ "$at" = -2 ]; then xdotool key Up; sleep 0.1; else for _ in $(seq "$at"); do xdotool key Down; sleep 0.1; done; fi
    xdotool key Return
    echo "[$lang] \"$name\" taken from the rail's More tools menu"
    sleep 0.8
}

# A second star, deleted from its toolbar: the drawing keeps one star and the sticky note.
ik_decoration_delete() {  # lang
    local lang=$1
    ik_rail_press "$lang" "$(ik_t "$lang" "Decoration" "装饰")" || { fail "$lang: the keyboard did not reach the rail's Decoration ($(describe_focus))"; return; }
    local star; star=$(ik_wait_named "$lang" 10z-second-star "$(ik_t "$lang" "Star" "星星")")
    [ -n "$star" ] || { fail "$lang: the picker did not open for a second star"; return; }
    click_obj "$star"; sleep 1
    ik_dump "$lang" 10z2-second-star-placed
    local del; del=$(ik_named "$out/$lang-ink-10z2-second-star-placed.jsonl" "$(ik_t "$lang" "Delete" "删除")")
    shot "$out/$lang-ink-10z2-second-star-placed.png"
    if [ -n "$del" ]; then
        click_obj "$del"; sleep 0.6
        ik_dump "$lang" 10z3-second-star-deleted
        [ -z "$(ik_named "$out/$lang-ink-10z3-second-star-deleted.jsonl" "$(ik_t "$lang" "Decoration toolbar" "装饰工具栏")")" ] &&
            echo "[$lang] the second star's toolbar Delete took it (the toolbar went with it)" ||
            fail "$lang: the toolbar still shows after its Delete"
    else
        fail "$lang: the second star's toolbar has no Delete"
    fi
}

# Select, copy, paste and delete by keys; export a PNG to a typed path; clear and undo.
ik_actions() {  # lang
    local lang=$1 s sel
    ik_dump "$lang" 10a-before-select
    sel=$(ik_named_prefix "$out/$lang-ink-10a-before-select.jsonl" "$(ik_t "$lang" "Select · " "选择 · ")")
    if [ -n "$sel" ] && ik_rail_click "$lang" "$(ik_t "$lang" "Select · *" "选择 · *")"; then
        :
    else
        # A rail too short for every tool folds Select into its More tools menu.
        ik_rail_press "$lang" "$(ik_t "$lang" "Select · *" "选择 · *")" || { fail "$lang: no Select tool on the rail nor in its More tools menu"; return; }
    fi
    s=$(ik_surface "$out/$lang-ink-10a-before-select.jsonl" 4)
    [ -n "$s" ] || { fail "$lang: no drawing of 4 strokes before the selection"; return; }
    read -r sx sy sw sh <<<"$(ik_geometry "$s")"
    # A marquee over the whole view takes the four strokes.
    xdotool mousemove $((sx + 3)) $((sy + 3)); sleep 0.1; xdotool mousedown 1; sleep 0.05
    for i in $(seq 1 8); do xdotool mousemove $((sx + 3 + (sw - 6) * i / 8)) $((sy + 3 + (sh - 6) * i / 8)); sleep 0.03; done
    xdotool mouseup 1; sleep 0.5
    shot "$out/$lang-ink-10b-selected.png"
    xdotool key ctrl+c
    local m; m=$(wait_snack "Copied " "已复制 ") && echo "[$lang] Ctrl+C: the snack bar says \"$m\"" || fail "$lang: Ctrl+C showed no \"Copied\" message"
    xdotool key ctrl+v
    m=$(wait_snack "Pasted " "已粘贴 ") && echo "[$lang] Ctrl+V: the snack bar says \"$m\"" || fail "$lang: Ctrl+V showed no \"Pasted\" message"
    s=$(ik_wait_count "$lang" 10c-pasted 8)
    [ -n "$s" ] && echo "[$lang] pasted: $(name_of "$s")" || fail "$lang: after the paste the drawing does not say 8 strokes"
    xdotool key Delete
    m=$(wait_snack "Deleted " "已删除 ") && echo "[$lang] Delete: the snack bar says \"$m\"" || fail "$lang: Delete showed no \"Deleted\" message"
    s=$(ik_wait_count "$lang" 10d-deleted 4)
    [ -n "$s" ] && echo "[$lang] the pasted copies deleted: $(name_of "$s")" || fail "$lang: after Delete the drawing does not say 4 strokes"

    # Export as PNG through the menu, to a typed path.
    local png="$out/$lang-ink-export.png"; rm -f "$png"
    if ik_menu_choose "$lang" 10e-menu "Export as PNG…" "导出为 PNG…"; then
        sleep 1.5; shot "$out/$lang-ink-10f-save-dialog.png"
        type_text "$png"; sleep 0.4; xdotool key Return; sleep 0.5
        if "$py" "$dump" --app Skerrow --wait 1 --showing --role text 2>/dev/null | grep -qE '"name": "(File name:|文件名：)"'; then xdotool key Return; fi
        m=$(wait_snack "Exported to " "已导出到 ") && echo "[$lang] export: the snack bar says \"$m\"" || fail "$lang: the export showed no \"Exported to\" message"
        if [ -s "$png" ]; then
            ik_png_size=$("$py" -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8]==b"\x89PNG\r\n\x1a\n" else "not a PNG")' "$png")
            echo "[$lang] exported $png: $ik_png_size"
        else
            fail "$lang: no PNG was written at $png"
        fi
    else
        fail "$lang: Shift+F10 showed no \"$(ik_t "$lang" "Export as PNG…" "导出为 PNG…")\" entry"
    fi

    # Clear through the menu, confirmed; Ctrl+Z brings the strokes back.
    if ik_menu_choose "$lang" 10g-menu-clear "Clear" "清空"; then
        sleep 1
        ik_dump "$lang" 10h-clear-dialog
        local ok; ok=$(names_in "$out/$lang-ink-10h-clear-dialog.jsonl" "push button" | grep -c -x "$(ik_t "$lang" "Clear" "清空")")
        local b; b=$("$py" -c '
import json, sys
hits = [l for l in open(sys.argv[1]) if json.loads(l).get("role") == "push button" and json.loads(l).get("name") == sys.argv[2]]
print(hits[-1].strip() if hits else "")' "$out/$lang-ink-10h-clear-dialog.jsonl" "$(ik_t "$lang" "Clear" "清空")")
        if [ -n "$b" ]; then
            click_obj "$b"
            s=$(ik_wait_count "$lang" 10i-cleared 0)
            [ -n "$s" ] && echo "[$lang] cleared: $(name_of "$s")" || fail "$lang: after Clear the drawing does not say 0 strokes"
            xdotool key ctrl+z; sleep 0.6
            s=$(ik_wait_count "$lang" 10j-clear-undone 4)
            [ -n "$s" ] && echo "[$lang] Ctrl+Z after Clear: $(name_of "$s")" || fail "$lang: Ctrl+Z did not bring the cleared strokes back"
        else
            fail "$lang: the Clear dialog has no \"$(ik_t "$lang" "Clear" "清空")\" button ($ok)"
        fi
    else
        fail "$lang: Shift+F10 showed no \"$(ik_t "$lang" "Clear" "清空")\" entry"
    fi
    # A text box: the Text tool, a click on the paper, "Hello 你好" typed (pasted), Enter.
    ik_dump "$lang" 10k-before-text
    # Shown on the rail, or folded into its More tools menu (ik_rail_press takes either).
    local tt; tt=$(ik_named "$out/$lang-ink-10k-before-text.jsonl" "$(ik_t "$lang" "Text" "文字")")
    [ -z "$tt" ] && tt=$(ik_named "$out/$lang-ink-10k-before-text.jsonl" "$(ik_t "$lang" "More tools" "更多工具")")
    if [ -n "$tt" ]; then
        ik_rail_press "$lang" "$(ik_t "$lang" "Text" "文字")" || fail "$lang: the keyboard did not reach the rail's Text ($(describe_focus))"
        # The page may have scrolled to show the button: the drawing's place again.
        ik_dump "$lang" 10k2-text-tool
        local ts; ts=$(ik_surface "$out/$lang-ink-10k2-text-tool.jsonl")
        [ -n "$ts" ] && read -r sx sy sw sh <<<"$(ik_geometry "$ts")"
        # 30 below the drawing's top, or below the note view's top when the drawing starts above it.
        local ty=$((sy + 30)) nv vy
        nv=$(ik_named "$out/$lang-ink-10k2-text-tool.jsonl" "$(ik_t "$lang" "Note text" "笔记正文")")
        if [ -n "$nv" ]; then read -r _ vy _ _ <<<"$(ik_geometry "$nv")"; [ "$ty" -lt $((vy + 30)) ] && ty=$((vy + 30)); fi
        xdotool mousemove $((sx + sw / 2 + 30)) "$ty"; sleep 0.2; xdotool click 1; sleep 0.8
        paste_text "Hello 你好"; sleep 0.6
        ik_dump "$lang" 10l-text-typed
        # The toolbar's Bold on the open box (its buttons leave the keyboard in the box).
        local bold; bold=$(ik_named "$out/$lang-ink-10l-text-typed.jsonl" "$(ik_t "$lang" "Bold" "加粗")")
        [ -n "$bold" ] && click_obj "$bold" || fail "$lang: the open text box shows no toolbar with \"$(ik_t "$lang" "Bold" "加粗")\""
        shot "$out/$lang-ink-10l2-text-toolbar.png"
        local field; field=$(ik_field "$lang" 10l3-text-focused focused)
        [ -n "$field" ] && echo "[$lang] text box open, with the keyboard: $(echo "$field" | cut -c1-160)" || fail "$lang: no open text box with the keyboard after a click with the Text tool"
        # The box's own menu by Shift+F10 while the box is open, Select all, then Copy; each time
        # the box has the keyboard again first. Return then stores the box.
        xdotool key shift+F10
        local menu; menu=$(ik_wait_named "$lang" 10m2-text-menu "$(ik_t "$lang" "Select all" "全选")")
        local all; all=$(ik_named "$out/$lang-ink-10m2-text-menu.jsonl" "$(ik_t "$lang" "Select all" "全选")")
        if [ -n "$menu" ] && [ -n "$(ik_named "$out/$lang-ink-10m2-text-menu.jsonl" "$(ik_t "$lang" "Paste" "粘贴")")" ]; then
            shot "$out/$lang-ink-10m2-text-menu.png"
            echo "[$lang] the text box's menu: $(names_in "$out/$lang-ink-10m2-text-menu.jsonl" "push button" | tr ',' '\n' | sed 's/^ //' | grep -x -E "Cut|Copy|Paste|Select all|剪切|复制|粘贴|全选" | tr '\n' ',' | sed 's/,$//')"
            click_obj "$all"
            [ -n "$(ik_field "$lang" 10m2b-text-all focused)" ] || fail "$lang: after Select all the text box did not get the keyboard back"
            xdotool key shift+F10
            local copy; copy=$(ik_wait_named "$lang" 10m3-text-menu-selected "$(ik_t "$lang" "Copy" "复制")")
            if [ -n "$copy" ] && has_state "$copy" enabled; then
                printf 'clipboard before' | xclip -selection clipboard -i
                click_obj "$copy"
                [ -n "$(ik_field "$lang" 10m3b-text-copied focused)" ] || fail "$lang: after Copy the text box did not get the keyboard back"
                local clip; clip=$(xclip -selection clipboard -o 2>/dev/null)
                [ "$clip" = "Hello 你好" ] && echo "[$lang] Select all, then Copy from the text box's menu: the clipboard holds \"$clip\"" ||
                    fail "$lang: Copy from the text box's menu left \"$clip\" on the clipboard"
            else
                fail "$lang: after Select all the text box's menu offers no enabled Copy"
            fi
        else
            fail "$lang: Shift+F10 in the open text box showed no menu with \"$(ik_t "$lang" "Select all" "全选")\" and \"$(ik_t "$lang" "Paste" "粘贴")\""
        fi
        xdotool key Return
        ik_field "$lang" 10m4-text-stored gone >/dev/null && echo "[$lang] Return stored the text box" || fail "$lang: Return did not store the text box"
        shot "$out/$lang-ink-10m4-text-stored.png"
    else
        fail "$lang: no Text tool on the rail"
    fi
    # The rail's More by keyboard: Shift+Tab from the drawing reaches it (the rail's last), and
    # the page scrolls it into the note's view however far the page was scrolled; Space opens
    # its card with "Export drawing" focused, Space opens the format menu, whose JPG entry writes
    # a typed path.
    # The page is first scrolled to its end (the wheel over its margin, then Ctrl+End).
    xdotool mousemove $((sx - 20)) $((sy + 40)); for _ in $(seq 8); do xdotool click 5; sleep 0.1; done
    xdotool key ctrl+End; sleep 1
    ik_dump "$lang" 10n2-before-tab
    local view; view=$(ik_named "$out/$lang-ink-10n2-before-tab.jsonl" "$(ik_t "$lang" "Note text" "笔记正文")")
    local ex=""
    if TAB_LIMIT=40 ik_key_to_name shift+Tab "$(ik_t "$lang" "More" "更多")"; then
        sleep 0.5
        ik_dump "$lang" 10o-before-export
        ex=$(focused)
    fi
    if [ -n "$ex" ]; then
        local inside; inside=$("$py" -c '
import json, sys
b, v = json.loads(sys.argv[1]), json.loads(sys.argv[2] or "{}")
print("yes" if v and v["y"] <= b["y"] and b["y"] + b["h"] <= v["y"] + v["h"] else "no (button at y %s, the note view %s..%s)" % (b.get("y"), v.get("y"), v.get("y", 0) + v.get("h", 0)))' "$ex" "$view")
        [ "$inside" = yes ] && echo "[$lang] Shift+Tab reached the rail's More, which shows in the note's view" || fail "$lang: More has the keyboard but lies outside the note's view: $inside"
        xdotool key space; sleep 1
        ik_dump "$lang" 10o2-more-card
        if [ "$(name_of "$(focused)")" = "$(ik_t "$lang" "Export drawing" "导出画板")" ] &&
            [ -n "$(ik_named "$out/$lang-ink-10o2-more-card.jsonl" "$(ik_t "$lang" "Clear" "清空")")" ]; then
            echo "[$lang] the rail's More card: \"$(ik_t "$lang" "Export drawing" "导出画板")\" has the keyboard, \"$(ik_t "$lang" "Clear" "清空")\" below it"
        else
            fail "$lang: Space on the rail's More opened no card with Export drawing (focused) and Clear ($(describe_focus))"
        fi
        xdotool key space
        local jpg; jpg=$(ik_wait_named "$lang" 10p-export-menu "$(ik_t "$lang" "JPG image" "JPG 图片")")
        shot "$out/$lang-ink-10p-export-menu.png"
        if [ -n "$jpg" ] && [ -n "$(ik_named "$out/$lang-ink-10p-export-menu.jsonl" "$(ik_t "$lang" "Vector SVG" "矢量 SVG")")" ]; then
            echo "[$lang] the export menu: $(names_in "$out/$lang-ink-10p-export-menu.jsonl" "push button" | tr ',' '\n' | sed 's/^ //' | grep -E "SVG|PNG|JPG" | tr '\n' ',' | sed 's/,$//')"
            local jf="$out/$lang-ink-export.jpg"; rm -f "$jf"
            click_obj "$jpg"; sleep 1.5
            shot "$out/$lang-ink-10q-jpg-dialog.png"
            type_text "$jf"; sleep 0.4; xdotool key Return; sleep 0.5
            if "$py" "$dump" --app Skerrow --wait 1 --showing --role text 2>/dev/null | grep -qE '"name": "(File name:|文件名：)"'; then xdotool key Return; fi
            local m; m=$(wait_snack "Exported to " "已导出到 ") && echo "[$lang] export menu, JPG: the snack bar says \"$m\"" || fail "$lang: the JPG export showed no \"Exported to\" message"
            local jv; jv=$("$py" -c '
import sys
from PIL import Image
im = Image.open(sys.argv[1]); im.load()
print("%s %dx%d" % (im.format, im.size[0], im.size[1]))' "$jf" 2>&1 | tail -1)
            local want="${ik_png_size:-?}"
            case "$jv" in
                "JPEG $want") echo "[$lang] exported $jf: $jv, $(stat -c %s "$jf") bytes (the PNG was $want)" ;;
                *) fail "$lang: the JPG at $jf does not decode as a JPEG of $want: $jv" ;;
            esac
        else
            fail "$lang: Export drawing opened no format menu with SVG and JPG"
            xdotool key Escape; sleep 0.5
        fi
    else
        fail "$lang: Shift+Tab from the drawing did not reach the rail's More ($(describe_focus))"
    fi
    # Back to the pen for what follows. The save dialog was a window of its own: the main
    # window is raised again and gives the keyboard back to where it was (the rail's More).
    focus_window; sleep 0.6
    echo "[$lang] after the export the keyboard is on: $(describe_focus)"
    ik_dump "$lang" 10n-after-actions
    local pen; pen=$(ik_named "$out/$lang-ink-10n-after-actions.jsonl" "$(ik_t "$lang" "Pen" "画笔")")
    [ -n "$pen" ] && ik_rail_press "$lang" "$(ik_t "$lang" "Pen" "画笔")"

    # A sticker: the rail's Decoration opens the picker, its Star goes in the middle of the
    # drawing, selected; after Fit all a click there keeps it (no stroke is drawn), Escape drops the
    # selection and keeps edit mode.
    ik_dump "$lang" 10r-before-sticker
    local stk; stk=$(ik_named "$out/$lang-ink-10r-before-sticker.jsonl" "$(ik_t "$lang" "Decoration" "装饰")")
    [ -z "$stk" ] && stk=$(ik_named "$out/$lang-ink-10r-before-sticker.jsonl" "$(ik_t "$lang" "More tools" "更多工具")")
    local fit; fit=$(ik_named "$out/$lang-ink-10r-before-sticker.jsonl" "$(ik_t "$lang" "Fit all" "适应全部")")
    # Fit all folded into More tools is taken from there: the sticker goes in the fitted middle.
    [ -z "$fit" ] && fit=$(ik_named "$out/$lang-ink-10r-before-sticker.jsonl" "$(ik_t "$lang" "More tools" "更多工具")")
    if [ -n "$stk" ]; then
        [ -n "$fit" ] && ik_rail_press "$lang" "$(ik_t "$lang" "Fit all" "适应全部")"
        ik_rail_press "$lang" "$(ik_t "$lang" "Decoration" "装饰")" || fail "$lang: the keyboard did not reach the rail's Decoration ($(describe_focus))"
        local star; star=$(ik_wait_named "$lang" 10s-sticker-picker "$(ik_t "$lang" "Star" "星星")")
        shot "$out/$lang-ink-10s-sticker-picker.png"
        if [ -n "$star" ]; then
            click_obj "$star"; sleep 1
            ik_dump "$lang" 10t-sticker-placed
            local before; before=$(ik_surface "$out/$lang-ink-10t-sticker-placed.jsonl")
            local kx ky kw kh
            read -r kx ky kw kh <<<"$(ik_geometry "$before")"
            # The middle of the 2000 x 1500 drawing as fitted: centred across, 4 from the top.
            local mx my
            read -r mx my <<<"$("$py" -c 'import sys; x,y,w,h=map(int,sys.argv[1:]); s=min((w-8)/2000,(h-8)/1500,1); print(x + w//2, int(y + 4 + 750*s))' "$kx" "$ky" "$kw" "$kh")"
            xdotool mousemove "$mx" "$my"; sleep 0.2; xdotool click 1; sleep 0.6
            ik_dump "$lang" 10u-sticker-clicked
            local after; after=$(name_of "$(ik_surface "$out/$lang-ink-10u-sticker-clicked.jsonl")")
            [ "$after" = "$(name_of "$before")" ] &&
                echo "[$lang] the sticker took the click in the middle: $after" ||
                fail "$lang: a click on the sticker drew a stroke ($(name_of "$before") -> $after)"
            ik_decoration_handles "$lang"
            xdotool key Escape; sleep 0.6
            ik_dump "$lang" 10v-sticker-deselected
            [ -n "$(ik_named "$out/$lang-ink-10v-sticker-deselected.jsonl" "$(ik_t "$lang" "Drawing tools" "绘图工具")")" ] &&
                echo "[$lang] Escape dropped the sticker's selection, edit mode stays" ||
                fail "$lang: Escape on a selected sticker left edit mode"
            # A yellow sticky note over it: a double click opens it, "Hello 你好" typed, a click
            # in the drawing's corner stores it (ink_tool finds the text).
            ik_rail_press "$lang" "$(ik_t "$lang" "Decoration" "装饰")" || fail "$lang: the keyboard did not reach the rail's Decoration ($(describe_focus))"
            local sticky; sticky=$(ik_wait_named "$lang" 10w-sticky-picker "$(ik_t "$lang" "Yellow sticky note" "黄色便签")")
            if [ -n "$sticky" ]; then
                # The panel lists the sticky notes below the fold: their pack's chip, then the
                # note, by keyboard as a user would.
                TAB_LIMIT=20 tab_to "check box" "Sticky Notes" "便签" >/dev/null && { xdotool key space; sleep 0.6; }
                if TAB_LIMIT=40 tab_to "push button" "Yellow sticky note" "黄色便签" >/dev/null; then xdotool key space
                else click_obj "$sticky"; fi
                sleep 1
                xdotool mousemove "$mx" "$my"; sleep 0.2; xdotool click --repeat 2 --delay 80 1; sleep 0.8
                local ed; ed=$(ik_wait_named "$lang" 10x-sticky-open "$(ik_t "$lang" "Sticky note" "便签")")
                if [ -n "$ed" ]; then
                    # Pasted, as in the text box: typed Chinese goes through remapped keys,
                    # which a busy display loses now and then.
                    paste_text "Hello 你好"; sleep 0.6
                    shot "$out/$lang-ink-10x2-sticky-typed.png"
                    xdotool mousemove $((kx + 30)) $((ky + kh - 30)); sleep 0.2; xdotool click 1; sleep 0.8
                    ik_dump "$lang" 10y-sticky-stored
                    [ -z "$(ik_named "$out/$lang-ink-10y-sticky-stored.jsonl" "$(ik_t "$lang" "Sticky note" "便签")")" ] &&
                        echo "[$lang] a double click opened the sticky note; a click outside closed it" ||
                        fail "$lang: a click outside left the sticky note open"
                else
                    fail "$lang: a double click on the sticky note opened no editor"
                fi
            else
                fail "$lang: the picker showed no \"$(ik_t "$lang" "Yellow sticky note" "黄色便签")\""
            fi
            ik_decoration_delete "$lang"
        else
            fail "$lang: Decoration opened no picker with \"$(ik_t "$lang" "Star" "星星")\""
        fi
    else
        fail "$lang: no Decoration button on the rail"
    fi
}

# Presses the key until the focused object's name is one of the texts (a text ending in "*" is
# a prefix), whatever its role; TAB_LIMIT presses at most.
ik_key_to_name() {  # key name...
    local key=$1; shift
    local names; names=$(printf '%s\n' "$@")
    for _ in $(seq "${TAB_LIMIT:-40}"); do
        if focused | NAMES="$names" "$py" -c '
import json, os, sys
l = sys.stdin.read().strip()
n = (json.loads(l) if l else {}).get("name") or ""
sys.exit(0 if any(n.startswith(w[:-1]) if w.endswith("*") else n == w for w in os.environ["NAMES"].split("\n")) else 1)'; then
            return 0
        fi
        xdotool key "$key"; sleep 0.2
    done
    return 1
}

# The side rail by keyboard, before the strokes: Shift+Tab from the drawing into the rail,
# "Marker" from More pens, the colour typed as hex "#E53935", the width preset "Thick" (5.5),
# then the layers panel opened and closed. Every stroke after it is stored with that marker.
ik_rail() {  # lang
    local lang=$1
    ik_dump "$lang" 2r-rail
    local rail; rail=$(ik_named "$out/$lang-ink-2r-rail.jsonl" "$(ik_t "$lang" "Drawing tools" "绘图工具")")
    [ -n "$rail" ] && echo "[$lang] the side rail shows ($(ik_geometry "$rail"))" || { fail "$lang: no side rail in edit mode"; return 1; }
    if ! TAB_LIMIT=30 ik_key_to_name shift+Tab "$(ik_t "$lang" "More pens" "更多笔具")"; then
        fail "$lang: Shift+Tab from the drawing did not reach \"$(ik_t "$lang" "More pens" "更多笔具")\" ($(describe_focus))"; return 1
    fi
    xdotool key space; sleep 1
    ik_dump "$lang" 2s-more-pens
    echo "[$lang] more pens: $(names_in "$out/$lang-ink-2s-more-pens.jsonl" "push button" "toggle button" "check box" | tr ',' '\n' | sed 's/^ //' | grep -E "px$" | tr '\n' ',' | sed 's/,$//')"
    if ! TAB_LIMIT=4 ik_key_to_name Down "$(ik_t "$lang" "Marker 8px" "马克笔 8px")"; then
        fail "$lang: the more-pens menu has no \"Marker 8px\" ($(describe_focus))"; xdotool key Escape; return 1
    fi
    xdotool key space; sleep 0.8
    TAB_LIMIT=4 ik_key_to_name Tab "$(ik_t "$lang" "Color" "颜色")" || { fail "$lang: no colour chip after More pens ($(describe_focus))"; return 1; }
    xdotool key space; sleep 1
    ik_dump "$lang" 2t-color-popover
    local f; f=$(focused)
    [ "$(name_of "$f")" = "$(ik_t "$lang" "Hex colour" "十六进制色值")" ] || { fail "$lang: the colour popover's hex field has not the keyboard ($(describe_focus))"; xdotool key Escape; return 1; }
    type_text "#E53935"; sleep 0.3; xdotool key Return; sleep 0.8
    TAB_LIMIT=4 ik_key_to_name Tab "$(ik_t "$lang" "Width" "画笔宽度")" || { fail "$lang: no width chip ($(describe_focus))"; return 1; }
    xdotool key space; sleep 1
    ik_dump "$lang" 2u-width-popover
    if ! TAB_LIMIT=10 ik_key_to_name Tab "$(ik_t "$lang" "Thick 5.50" "粗 5.50")"; then
        fail "$lang: the width popover has no \"Thick\" preset ($(describe_focus))"; xdotool key Escape; return 1
    fi
    xdotool key space; sleep 0.8
    ik_dump "$lang" 2v-rail-after
    echo "[$lang] marker, #E53935 and 5.5 picked from the rail"
    ik_rail_press "$lang" "$(ik_t "$lang" "Layers" "图层")" Tab 12 || { fail "$lang: no Layers button on the rail ($(describe_focus))"; return 1; }
    sleep 0.4
    ik_dump "$lang" 2w-layers
    [ -n "$(ik_named "$out/$lang-ink-2w-layers.jsonl" "$(ik_t "$lang" "Add layer" "添加图层")")" ] &&
        echo "[$lang] the layers panel opens from the rail ($(names_in "$out/$lang-ink-2w-layers.jsonl" "text" | tr -d '\n' | head -c 120))" ||
        fail "$lang: the rail's Layers opened no layers panel"
    ik_layers "$lang"
    xdotool key Escape; sleep 0.6
}

# In the open layers panel, by keyboard: "Add layer", its rename typed "Sketch" and Enter, its
# eye to hide it, then "Layer 1" made the active layer again (the strokes after it go there).
ik_layers() {  # lang
    local lang=$1 added; added=$(ik_t "$lang" "Layer 2" "图层 2")
    local f; f=$(focused)
    [ "$(name_of "$f")" = "$(ik_t "$lang" "Add layer" "添加图层")" ] || { fail "$lang: the layers panel's Add layer has not the keyboard ($(describe_focus))"; return 1; }
    xdotool key space; sleep 0.8
    TAB_LIMIT=24 ik_key_to_name Tab "$(ik_t "$lang" "Rename" "重命名"), $added" || { fail "$lang: no rename button for the added \"$added\" ($(describe_focus))"; return 1; }
    xdotool key space; sleep 0.8
    f=$(focused)
    [ "$(name_of "$f")" = "$(ik_t "$lang" "Layer name" "图层名称")" ] || { fail "$lang: rename gave the name field no keyboard ($(describe_focus))"; return 1; }
    type_text "Sketch"; sleep 0.3; xdotool key Return; sleep 0.8
    ik_dump "$lang" 2w2-layer-renamed
    TAB_LIMIT=8 ik_key_to_name shift+Tab "$(ik_t "$lang" "Hide layer" "隐藏图层"), Sketch" || { fail "$lang: no eye for the renamed layer \"Sketch\" ($(describe_focus))"; return 1; }
    xdotool key space; sleep 0.8
    TAB_LIMIT=16 ik_key_to_name shift+Tab "Layer 1" || { fail "$lang: no row for \"Layer 1\" ($(describe_focus))"; return 1; }
    xdotool key space; sleep 0.8
    ik_dump "$lang" 2w3-layers-after
    [ -n "$(ik_named "$out/$lang-ink-2w3-layers-after.jsonl" "$(ik_t "$lang" "Show layer" "显示图层"), Sketch")" ] &&
        [ -n "$(ik_named "$out/$lang-ink-2w3-layers-after.jsonl" "2/10")" ] &&
        echo "[$lang] a layer added, renamed \"Sketch\" by keyboard and hidden; Layer 1 active again" ||
        fail "$lang: the layers panel does not show \"Sketch\" hidden among 2/10 layers"
}

# The rail's drawing settings by keyboard, at the end of the walk (the steps before click at
# the middle of a 4:3 drawing): grid paper, 40 px lines, then the A4 size, each sent at once.
ik_settings() {  # lang
    local lang=$1
    ik_rail_press "$lang" "$(ik_t "$lang" "Drawing settings" "画板设置")" shift+Tab 30 || { fail "$lang: no Drawing settings on the rail ($(describe_focus))"; return 1; }
    sleep 0.4
    ik_dump "$lang" 2y-settings
    ik_key_to_name Tab "$(ik_t "$lang" "Paper Style, *" "纸张样式, *")" && xdotool key space && sleep 0.8 &&
        TAB_LIMIT=8 ik_key_to_name Tab "$(ik_t "$lang" "Grid" "方格")" && { ik_dump "$lang" 2y2-paper-styles; xdotool key space; sleep 0.8; } ||
        fail "$lang: the settings panel did not offer grid paper ($(describe_focus))"
    # On grid paper the line's style and colour show: each page looked at, left by its Back.
    local pg en zh label
    for pg in "Line Style|线条样式|2y2b-line-style" "Line color|线条颜色|2y2c-line-color"; do
        IFS='|' read -r en zh label <<<"$pg"
        if TAB_LIMIT=10 ik_key_to_name Tab "$(ik_t "$lang" "$en, *" "$zh, *")"; then
            xdotool key space; sleep 0.8
            ik_dump "$lang" "$label"
            # The page's header (Back, Close) stands before its options: back round by Shift+Tab.
            TAB_LIMIT=30 ik_key_to_name shift+Tab "$(ik_t "$lang" "Back" "返回")" && { xdotool key space; sleep 0.6; } ||
                fail "$lang: the settings panel's $en page has no Back ($(describe_focus))"
        else
            fail "$lang: the settings panel on grid paper shows no $en row ($(describe_focus))"
        fi
    done
    TAB_LIMIT=10 ik_key_to_name Tab "$(ik_t "$lang" "Line spacing, *" "行间距, *")" && xdotool key space && sleep 0.8 &&
        TAB_LIMIT=10 ik_key_to_name Tab "40 px" && { ik_dump "$lang" 2y2d-line-spacing; xdotool key space; sleep 0.8; } ||
        fail "$lang: the settings panel did not offer 40 px line spacing ($(describe_focus))"
    ik_dump "$lang" 2y3-settings-after
    TAB_LIMIT=12 ik_key_to_name Tab "$(ik_t "$lang" "Drawing size, *" "画板尺寸, *")" && xdotool key space && sleep 1 &&
        { ik_dump "$lang" 2z-size; TAB_LIMIT=6 ik_key_to_name Tab "A4, *"; } && { xdotool key space; sleep 0.8; } ||
        fail "$lang: the size picker did not offer A4 ($(describe_focus))"
    echo "[$lang] grid paper, 40 px spacing and A4 chosen in the drawing settings"
}

# A closed square drawn with the tool the steps before left (the marker), then the rail's Fill by
# keyboard and a click inside: one fill of the fill tool's colour (the square is the fifth stroke).
ik_fill() {  # lang
    local lang=$1
    ik_dump "$lang" 2za-before-fill
    local s; s=$(ik_surface "$out/$lang-ink-2za-before-fill.jsonl")
    [ -n "$s" ] || { fail "$lang: no drawing before the fill"; return 1; }
    local fx fy fw fh; read -r fx fy fw fh <<<"$(ik_geometry "$s")"
    local x0=$((fx + fw * 3 / 4 - 40)) y0=$((fy + fh / 2 - 40))
    xdotool mousemove "$x0" "$y0"; sleep 0.1; xdotool mousedown 1; sleep 0.05
    local qx=0 qy=0 corner dx dy  # not px/py: $py is the Python the walk runs
    for corner in "80 0" "80 80" "0 80" "0 0" "12 0"; do
        read -r dx dy <<<"$corner"
        for i in 1 2 3 4; do
            xdotool mousemove $((x0 + qx + (dx - qx) * i / 4)) $((y0 + qy + (dy - qy) * i / 4)); sleep 0.03
        done
        qx=$dx; qy=$dy
    done
    xdotool mouseup 1; sleep 0.6
    sleep 1
    s=$(ik_wait_count "$lang" 2zb-square 5)
    [ -z "$s" ] && { sleep 2; s=$(ik_wait_count "$lang" 2zb-square 5); }
    [ -n "$s" ] && echo "[$lang] the square drawn: $(name_of "$s")" ||
        fail "$lang: the square was not drawn ($(name_of "$(ik_surface "$out/$lang-ink-2zb-square.jsonl")"))"
    if ! ik_rail_press "$lang" "$(ik_t "$lang" "Fill" "填充")" shift+Tab 30; then
        fail "$lang: Shift+Tab did not reach the rail's Fill ($(describe_focus))"; return 1
    fi
    xdotool mousemove $((x0 + 40)) $((y0 + 40)); sleep 0.2; xdotool click 1; sleep 1.5
    shot "$out/$lang-ink-2zc-filled.png"
    echo "[$lang] a square drawn and filled from the rail's Fill"
}

ik_launch() {  # lang label
    local lang=$1 dir; dir=$(ik_dir "$1")
    local theme=""
    [ "$lang" = zh ] && theme=', "themeMode": "dark", "editor": {"paperColorHex": "#1E1E1E", "fontColor": "#E0E0E0"}'
    CHECK=ink-$2 launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true$theme${IK_APP_EXTRA:-}},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    if ! unlock_by_keyboard "$lang" "$(ik_pw)" "ink-unlock-$2" || ! find_obj "push button" "Tags" "标签" >/dev/null; then
        fail "$lang: the vault did not open"; stop_program; return 1
    fi
    focus_window; sleep 1
}

# A quick swipe of the partial eraser, in a drawing of its own (note "Eraser walk"): two upright
# lines drawn slowly with the rail's Pen, then the rail's Partial and one horizontal swipe across
# both whose pointer moves lie 40 px apart (one xdotool run, no pauses). The drawing says four
# strokes; after a quit the stored blob holds four pieces, two of each line, one above the swipe
# and one below it.
ik_eraser_walk() {  # lang
    local lang=$1 dir; dir=$(ik_dir "$1")
    ik_launch "$lang" eraser || return
    if ! bk_open "$lang" "Eraser walk"; then stop_program; return; fi
    xdotool key ctrl+End; sleep 0.3
    xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(ik_t "$lang" "Insert Ink Canvas" "插入手写画板")"; sleep 0.6
    xdotool key Return; sleep 3
    local s; s=$(ik_wait_count "$lang" 20-eraser-inserted 0)
    [ -n "$s" ] || { fail "$lang: no empty drawing in the eraser walk's note"; bk_quit "$lang"; return; }
    xdotool mousemove $(centre "$s"); sleep 0.3; xdotool click --repeat 2 --delay 80 1; sleep 1
    ik_wait_named "$lang" 20b-eraser-editing "$(ik_t "$lang" "Drawing tools" "绘图工具")" >/dev/null ||
        { fail "$lang: the eraser walk's drawing did not enter edit mode"; bk_quit "$lang"; return; }
    ik_rail_click "$lang" "$(ik_t "$lang" "Pen" "画笔")"
    ik_dump "$lang" 20c-eraser-pen
    s=$(ik_surface "$out/$lang-ink-20c-eraser-pen.jsonl")
    local sx sy sw sh; read -r sx sy sw sh <<<"$(ik_geometry "$s")"
    local x1=$((sx + sw / 3)) x2=$((sx + sw / 2)) top=$((sy + sh / 5)) bottom=$((sy + sh * 4 / 5)) y
    local x
    for x in "$x1" "$x2"; do
        xdotool mousemove "$x" "$top"; sleep 0.1; xdotool mousedown 1; sleep 0.05
        for y in $(seq $((top + 8)) 8 "$bottom"); do xdotool mousemove "$x" "$y"; sleep 0.02; done
        xdotool mouseup 1; sleep 0.5
    done
    s=$(ik_wait_count "$lang" 21-eraser-lines 2)
    [ -n "$s" ] && echo "[$lang] eraser walk: two lines drawn ($(name_of "$s"))" ||
        { fail "$lang: the two lines of the eraser walk were not counted"; bk_quit "$lang"; return; }
    if ik_rail_click "$lang" "$(ik_t "$lang" "Partial" "局部")"; then
        :
    else
        # A short rail holds it in its More tools menu.
        ik_rail_press "$lang" "$(ik_t "$lang" "Partial" "局部")" ||
            { fail "$lang: no Partial eraser on the rail nor in its More tools menu"; bk_quit "$lang"; return; }
    fi
    # The swipe: one run of xdotool, the moves 40 px apart, no pause between them.
    local sweepY=$(((top + bottom) / 2)) from=$((x1 - 80)) to=$((x2 + 80)) moves=""
    for x in $(seq $((from + 40)) 40 "$to"); do moves="$moves mousemove $x $sweepY"; done
    xdotool mousemove "$from" "$sweepY"; sleep 0.3
    # shellcheck disable=SC2086
    xdotool mousedown 1 $moves mouseup 1; sleep 0.8
    s=$(ik_wait_count "$lang" 22-eraser-swiped 4)
    [ -n "$s" ] && echo "[$lang] a quick swipe of the partial eraser cut both lines: $(name_of "$s")" ||
        fail "$lang: the quick partial-eraser swipe did not cut the two lines ($(name_of "$(ik_surface "$out/$lang-ink-22-eraser-swiped.jsonl")"))"
    xdotool key Escape; sleep 0.8
    bk_quit "$lang"
    local stored="$out/$lang-ink-eraser-stored.jsonl" blobs="$out/$lang-ink-eraser-blobs"
    rm -rf "$blobs"; mkdir -p "$blobs"
    if "$ink_tool" --vault "$dir" --password-file "$dir.password" --note "Eraser walk" --blob-dir "$blobs" >"$stored" 2>"$stored.err"; then
        local blob; blob=$(ls "$blobs"/*.blob 2>/dev/null | head -1)
        "$ink_tool" --dump "$blob" >"$blobs/dump.json" 2>/dev/null
        local verdict; verdict=$("$py" - "$stored" "$blobs/dump.json" <<'PY'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
if len(lines) != 1: print("BAD %d drawings stored" % len(lines)); sys.exit()
d = lines[0]
text = open(sys.argv[2]).read()
try:
    dumped = json.loads(text)
except ValueError:
    dumped = [json.loads(l) for l in text.splitlines() if l.strip().startswith("{")]
if isinstance(dumped, dict): dumped = dumped.get("entities", [dumped])
strokes = [e for e in dumped if e.get("kind") == "stroke"]
def xy(p): return (p["x"], p["y"]) if isinstance(p, dict) else (p[0], p[1])
pieces = sorted(((min(xy(p)[0] for p in s["points"]), min(xy(p)[1] for p in s["points"]), max(xy(p)[1] for p in s["points"]))
                 for s in strokes if s.get("points")))
bad = []
if d.get("strokes") != 4 or len(pieces) != 4: bad.append("%s strokes stored (%d dumped), not four pieces" % (d.get("strokes"), len(pieces)))
if not d.get("agrees"): bad.append("blob and attributes disagree")
if len(pieces) == 4:
    for a, b in (pieces[0:2], pieces[2:4]):
        if abs(a[0] - b[0]) > 4: bad.append("pieces at x %.0f and %.0f are not of one line" % (a[0], b[0]))
        upper, lower = sorted((a, b), key=lambda p: p[1])
        if not upper[2] < lower[1]: bad.append("the pieces of the line at x %.0f overlap (%.0f..%.0f, %.0f..%.0f)" % (a[0], upper[1], upper[2], lower[1], lower[2]))
print(("BAD " + "; ".join(bad) + " — " if bad else "OK ") + "pieces (x, top, bottom): " + ", ".join("(%.0f, %.0f, %.0f)" % p for p in pieces))
PY
)
        case "$verdict" in OK*) echo "[$lang] eraser walk stored: ${verdict#OK }" ;; *) fail "$lang: eraser walk stored: ${verdict#BAD }" ;; esac
    else
        fail "$lang: ink_tool could not read the eraser walk's drawing: $(head -1 "$stored.err")"
    fi
}

# The status line's object (with its place) in a dump.
ik_status_obj() {  # dumpfile
    "$py" -c '
import json, re, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    if re.fullmatch(r"[^·]+ · (?:L \d+/\d+ · )?\d+×\d+ · .*", o.get("name") or "") and "w" in o: print(l.strip()); break' "$1"
}

# In view mode, the page scrolled by the wheel over the drawing's part in the note's view (the
# drawing leaves the wheel to the page) until the drawing's top lies near the wanted height on
# the screen; prints the drawing's object after it.
ik_scroll_drawing_to() {  # lang label want-top count view-top view-bottom
    local lang=$1 label=$2 want=$3 count=$4 vt=$5 vb=$6 s sx sy sw sh n=1 round
    for round in 1 2 3 4 5; do
        ik_dump "$lang" "$label"
        s=$(ik_surface "$out/$lang-ink-$label.jsonl" "$count")
        [ -n "$s" ] || return 1
        [ "$round" = 5 ] && break
        read -r sx sy sw sh <<<"$(ik_geometry "$s")"
        # About 72 pixels a notch (three steps of 24).
        n=$(( (sy - want) / 72 ))
        [ "$n" -eq 0 ] && break
        xdotool mousemove $((sx + sw / 2)) $(( ( (sy > vt ? sy : vt) + (sy + sh < vb ? sy + sh : vb) ) / 2 )); sleep 0.2
        if [ "$n" -gt 0 ]; then xdotool click --repeat "$n" --delay 80 5; else xdotool click --repeat $((-n)) --delay 80 4; fi
        sleep 1
    done
    echo "$s"
}

# In edit mode, with the drawing where the page was scrolled: the status line and the rail keep
# to the note's view (the status line at or below its top, the rail ending at or above its
# bottom, the fullscreen button inside it), and the rail's last button, More, is reached by the
# wheel over the rail if needed and opens its card to a pointer click.
ik_rail_in_view() {  # lang label where
    local lang=$1 label=$2 where=$3 f="$out/$1-ink-$2.jsonl"
    ik_dump "$lang" "$label"
    local view rail line more fsb
    view=$(ik_named "$f" "$(ik_t "$lang" "Note text" "笔记正文")")
    rail=$(ik_named "$f" "$(ik_t "$lang" "Drawing tools" "绘图工具")")
    line=$(ik_status_obj "$f")
    more=$(ik_named "$f" "$(ik_t "$lang" "More" "更多")")
    fsb=$(ik_named "$f" "$(ik_t "$lang" "Enter fullscreen" "进入全屏")")
    if [ -z "$view" ] || [ -z "$rail" ] || [ -z "$line" ] || [ -z "$more" ]; then
        fail "$lang: $where: no note view, rail, status line or More (${view:+view }${rail:+rail }${line:+line }${more:+more})"; return 1
    fi
    local verdict; verdict=$("$py" - "$view" "$rail" "$line" "${fsb:-null}" <<'PY'
import json, sys
v, r, l, b = (json.loads(a) for a in sys.argv[1:5])
top, bottom = max(v["y"], 0), min(v["y"] + v["h"], 900)
bad = []
if r["y"] < top - 1 or r["y"] + r["h"] > bottom + 1: bad.append("rail at %d..%d, the view %d..%d" % (r["y"], r["y"] + r["h"], top, bottom))
if l["y"] < top - 1: bad.append("status line at %d, above the view's top %d" % (l["y"], top))
if b and (b["y"] < top - 1 or b["y"] + b["h"] > bottom + 1): bad.append("fullscreen button at %d, outside %d..%d" % (b["y"], top, bottom))
print(("BAD " + "; ".join(bad) if bad else "OK") + " (view %d..%d, rail %d..%d, status line at %d%s)" % (top, bottom, r["y"], r["y"] + r["h"], l["y"], ", fullscreen button at %d" % b["y"] if b else ""))
PY
)
    case "$verdict" in OK*) echo "[$lang] $where: the tools keep to the note's view ${verdict#OK }" ;; *) fail "$lang: $where: ${verdict#BAD }" ;; esac
    # More inside the rail's shown box, else the wheel over the rail brings it.
    local inside rx ry
    read -r rx ry <<<"$(centre "$rail")"
    for _ in 1 2 3 4 5; do
        inside=$("$py" -c '
import json, sys
r, m = json.loads(sys.argv[1]), json.loads(sys.argv[2])
arrow = 16 if len(sys.argv) > 3 and sys.argv[3] else 0  # the arrows at the rail ends
print("yes" if r["y"] + arrow - 1 <= m["y"] and m["y"] + m["h"] <= r["y"] + r["h"] - arrow + 1 and m["y"] + m["h"] <= 901 else "no")' "$rail" "$more" "$(ik_named "$f" "$(ik_t "$lang" "Scroll tools down" "向下滚动工具")")")
        [ "$inside" = yes ] && break
        xdotool mousemove "$rx" "$ry"; sleep 0.2; xdotool click --repeat 3 --delay 60 5; sleep 0.6
        ik_dump "$lang" "$label-rail-scrolled"
        more=$(ik_named "$out/$lang-ink-$label-rail-scrolled.jsonl" "$(ik_t "$lang" "More" "更多")")
        [ -n "$more" ] || break
    done
    if [ "$inside" != yes ]; then fail "$lang: $where: the rail's More stays outside the rail's shown part ($(ik_geometry "$more"))"; return 1; fi
    click_obj "$more"; sleep 0.6
    local ex; ex=$(ik_wait_named "$lang" "$label-more-card" "$(ik_t "$lang" "Export drawing" "导出画板")")
    shot "$out/$lang-ink-$label-more-card.png"
    [ -n "$ex" ] && echo "[$lang] $where: the rail's More ($(ik_geometry "$more")) takes a pointer click and opens its card" ||
        fail "$lang: $where: a click on the rail's More opened no card"
    xdotool key Escape; sleep 0.6
}

# A drawing opened in view mode is fitted to its block's width from the first paint, and its
# rail stays on screen in the 900-pixel screen. In a note of its own ("Tall page", forty lines),
# a drawing put in the middle gets two upright lines with the pen, one in its left part and one
# at nine tenths of its width; after a quit and a restart (the drawing loads as the note
# opens), the drawing says its zoom ((width - 8) / 2000), and the screenshot shows both lines
# where that fit puts the stored strokes (at 100 % the right one would lie outside the block).
# Then in edit mode, with the page scrolled so that the drawing's top is off the view, and again
# so that its bottom is, the rail and status line keep to the view and More is clicked.
ik_opened_walk() {  # lang
    local lang=$1 dir; dir=$(ik_dir "$1")
    ik_launch "$lang" opened || return
    if ! bk_open "$lang" "Tall page"; then stop_program; return; fi
    xdotool key ctrl+End; sleep 0.3
    for _ in $(seq 20); do xdotool key Up; done; sleep 0.3
    xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(ik_t "$lang" "Insert Ink Canvas" "插入手写画板")"; sleep 0.6
    xdotool key Return; sleep 3
    local s; s=$(ik_wait_count "$lang" 30-opened-inserted 0)
    [ -n "$s" ] || { fail "$lang: no empty drawing in \"Tall page\""; bk_quit "$lang"; return; }
    local sx sy sw sh; read -r sx sy sw sh <<<"$(ik_geometry "$s")"
    # The middle of the part that shows.
    local cy=$(( (sy > 120 ? sy : 120) / 2 + (sy + sh < 880 ? sy + sh : 880) / 2 ))
    xdotool mousemove $((sx + sw / 2)) "$cy"; sleep 0.3; xdotool click --repeat 2 --delay 80 1; sleep 1
    ik_wait_named "$lang" 30b-opened-editing "$(ik_t "$lang" "Drawing tools" "绘图工具")" >/dev/null ||
        { fail "$lang: the drawing in \"Tall page\" did not enter edit mode"; bk_quit "$lang"; return; }
    s=$(ik_surface "$out/$lang-ink-30b-opened-editing.jsonl")
    read -r sx sy sw sh <<<"$(ik_geometry "$s")"
    local top=$(( (sy > 120 ? sy : 120) + 40 )) bottom=$(( (sy + sh < 880 ? sy + sh : 880) - 40 )) x y
    for x in $((sx + sw / 5)) $((sx + sw * 9 / 10)); do
        xdotool mousemove "$x" "$top"; sleep 0.1; xdotool mousedown 1; sleep 0.05
        for y in $(seq $((top + 8)) 8 "$bottom"); do xdotool mousemove "$x" "$y"; sleep 0.02; done
        xdotool mouseup 1; sleep 0.5
    done
    s=$(ik_wait_count "$lang" 31-opened-lines 2)
    [ -n "$s" ] && echo "[$lang] opened walk: two upright lines drawn, the right one at nine tenths of the drawing ($(name_of "$s"))" ||
        { fail "$lang: the two lines in \"Tall page\" were not counted"; bk_quit "$lang"; return; }
    xdotool key Escape; sleep 0.8
    bk_quit "$lang"
    local blobs="$out/$lang-ink-opened-blobs"; rm -rf "$blobs"; mkdir -p "$blobs"
    "$ink_tool" --vault "$dir" --password-file "$dir.password" --note "Tall page" --blob-dir "$blobs" >"$blobs/stored.jsonl" 2>"$blobs/stored.err"
    local blob; blob=$(ls "$blobs"/*.blob 2>/dev/null | head -1)
    [ -n "$blob" ] && "$ink_tool" --dump "$blob" >"$blobs/dump.json" 2>/dev/null
    local lines; lines=$("$py" - "$blobs/dump.json" <<'PY'
import json, sys
try:
    text = open(sys.argv[1]).read()
except OSError:
    sys.exit()
try:
    d = json.loads(text)
except ValueError:
    d = [json.loads(l) for l in text.splitlines() if l.strip().startswith("{")]
if isinstance(d, dict): d = d.get("entities", [d])
def xy(p): return (p["x"], p["y"]) if isinstance(p, dict) else (p[0], p[1])
for s in d:
    if s.get("kind") == "stroke" and s.get("points"):
        xs = [xy(p)[0] for p in s["points"]]; ys = [xy(p)[1] for p in s["points"]]
        print("%.1f,%.1f,%.1f" % (sum(xs) / len(xs), min(ys), max(ys)))
PY
)
    [ "$(echo "$lines" | grep -c .)" = 2 ] || { fail "$lang: the stored drawing of \"Tall page\" does not hold two strokes ($(head -c 200 "$blobs/dump.json"))"; return; }
    echo "[$lang] stored strokes (x, top, bottom in canvas units): $(echo $lines)"

    # Opened again in a new run: the drawing loads as the note opens.
    ik_launch "$lang" opened-again || return
    if ! bk_open "$lang" "Tall page"; then stop_program; return; fi
    # From the page's top, the wheel over its margin down to the drawing (the page builds it as
    # it comes near the view).
    xdotool key ctrl+Home; sleep 1.5
    ik_dump "$lang" 32a-opened-again
    local view vx=0 vt=0 vw=1400 vb=900 vh; view=$(ik_named "$out/$lang-ink-32a-opened-again.jsonl" "$(ik_t "$lang" "Note text" "笔记正文")")
    [ -n "$view" ] && { read -r vx vt vw vh <<<"$(ik_geometry "$view")"; vb=$((vt + vh)); }
    # The wheel over the page's text (the left margin holds the blocks' drag handles).
    local round
    for round in 1 2 3 4 5 6 7 8; do
        s=$(ik_surface "$out/$lang-ink-32a-opened-again.jsonl" 2)
        [ -n "$s" ] && break
        xdotool mousemove $((vx + vw / 3)) $(( (vt + vb) / 2 )); sleep 0.2
        for _ in 1 2 3 4; do xdotool click 5; sleep 0.1; done; sleep 1.2
        ik_dump "$lang" 32a-opened-again
    done
    [ -n "$s" ] || { fail "$lang: the reopened \"Tall page\" shows no drawing of 2 strokes"; bk_quit "$lang"; return; }
    read -r sx sy sw sh <<<"$(ik_geometry "$s")"
    # The page scrolled until the drawing shows whole.
    s=$(ik_scroll_drawing_to "$lang" 32-opened-again $((vt + 30)) 2 "$vt" "$vb")
    [ -n "$s" ] || { fail "$lang: the reopened drawing was lost while scrolling to it"; bk_quit "$lang"; return; }
    read -r sx sy sw sh <<<"$(ik_geometry "$s")"
    local want=$("$py" -c "print(round(($sw - 8) / 2000 * 100))") desc
    desc=$("$py" -c 'import json,sys; print(json.loads(sys.argv[1]).get("description",""))' "$s")
    case "$desc" in
        *" $want%"|*" $((want - 1))%"|*" $((want + 1))%") echo "[$lang] opened in view mode: \"$desc\" ($sw wide: the fit is $want %)" ;;
        *) fail "$lang: the drawing opened in view mode says \"$desc\", not the fit to its ${sw}-pixel width ($want %)" ;;
    esac
    local seen; seen=$("$py" - "$out/$lang-ink-32-opened-again.png" "$sx,$sy,$sw,$sh" "$vt,$vb" $lines <<'PY'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
sx, sy, sw, sh = map(int, sys.argv[2].split(","))
vt, vb = map(int, sys.argv[3].split(","))
top, bottom = max(sy, vt, 0) + 3, min(sy + sh, vb, im.size[1]) - 3
if bottom <= top: print("BAD the drawing does not show"); sys.exit()
paper = max(im.crop((sx, top, sx + sw, bottom)).getcolors(1 << 24))[1]
s = (sw - 8) / 2000.0
# A thin line fitted to a third of its size is faint on dark paper (about 39 levels above it).
def inked_near(x, y):
    return [dx for dx in range(-5, 6) if 0 <= x + dx < im.size[0] and max(abs(a - b) for a, b in zip(im.getpixel((x + dx, y)), paper)) > 25]
bad, said = [], []
for arg in sys.argv[4:]:
    X, Y0, Y1 = map(float, arg.split(","))
    rows = [y for y in (int(sy + 4 + (Y0 + (Y1 - Y0) * k / 10) * s) for k in range(2, 9)) if top <= y < bottom]
    if not rows: bad.append("the line at canvas x %.0f is not in sight" % X); continue
    col = int(round(sx + 4 + X * s))
    hit = [y for y in rows if inked_near(col, y)]
    cropped = int(round(sx + X))
    said.append("canvas x %.0f at screen x %d (%d of %d rows inked; at 100 %% it would be at %d%s)" % (X, col, len(hit), len(rows), cropped, ", outside the drawing" if cropped >= sx + sw else ""))
    if len(hit) * 2 < len(rows): bad.append("no ink at screen x %d where the fit puts canvas x %.0f" % (col, X))
print(("BAD " + "; ".join(bad) + " — " if bad else "OK ") + "; ".join(said))
PY
)
    case "$seen" in OK*) echo "[$lang] the screenshot shows the fitted drawing: ${seen#OK }" ;; *) fail "$lang: opened in view mode: ${seen#BAD }" ;; esac

    # Edit mode with the drawing's top scrolled off the view, then with its bottom below it.
    local step label want where
    for step in "34-top-off|$((vt - 220))|the drawing's top scrolled off" "35-bottom-off|$((vb - 300))|the drawing's bottom below the view"; do
        IFS='|' read -r label want where <<<"$step"
        s=$(ik_scroll_drawing_to "$lang" "$label-view" "$want" 2 "$vt" "$vb")
        [ -n "$s" ] || { fail "$lang: $where: the drawing was lost"; continue; }
        read -r sx sy sw sh <<<"$(ik_geometry "$s")"
        xdotool mousemove $((sx + sw / 2)) $(( ( (sy > vt ? sy : vt) + (sy + sh < vb ? sy + sh : vb) ) / 2 )); sleep 0.3
        xdotool click --repeat 2 --delay 80 1; sleep 1
        if ik_wait_named "$lang" "$label-editing" "$(ik_t "$lang" "Drawing tools" "绘图工具")" >/dev/null; then
            ik_rail_in_view "$lang" "$label" "$where"
        else
            fail "$lang: $where: a double click on the drawing did not enter edit mode"
        fi
        xdotool key Escape; sleep 0.8
    done
    bk_quit "$lang"
}

# The walk's vault made afresh (the ink walk's notes), the program started, "Ink walk" opened and
# a drawing inserted at its end by the command palette: the drawing's object in ik_inserted.
ik_begin() {  # lang launch-name shot-name
    local lang=$1 dir; dir=$(ik_dir "$lang")
    rm -rf "$dir"
    cat >"$out/ink-walk-notes.json" <<'JSON'
{"notes": [{"title": "Ink walk", "body": "Start of the walk"}, {"title": "Eraser walk", "body": "A quick swipe"},
 {"title": "Tall page", "body": "TALL_PAGE_BODY"}]}
JSON
    "$py" -c 'import sys; p = sys.argv[1]; t = open(p).read().replace("TALL_PAGE_BODY", "\\n\\n".join("Line %d" % i for i in range(1, 41))); open(p, "w").write(t)' "$out/ink-walk-notes.json"
    make_vault "$dir" "$(ik_pw)" "$out/ink-walk-notes.json"
    [ -x "$ink_tool" ] || { fail "$ink_tool is missing"; return 1; }
    ik_launch "$lang" "$2" || return 1
    if ! bk_open "$lang" "Ink walk"; then stop_program; return 1; fi
    xdotool key ctrl+End; sleep 0.3
    xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(ik_t "$lang" "Insert Ink Canvas" "插入手写画板")"; sleep 0.6
    xdotool key Return; sleep 3
    ik_inserted=$(ik_wait_count "$lang" "$3" 0)
    if [ -z "$ik_inserted" ]; then
        fail "$lang: no drawing named \"$(ik_t "$lang" "Drawing, 0 strokes" "绘图，0 笔")\" after the insert"; stop_program; return 1
    fi
}

check_ink() {  # lang
    local lang=$1 dir; dir=$(ik_dir "$lang")
    ik_begin "$lang" first 1-inserted || return
    local s=$ik_inserted
    echo "[$lang] inserted: $(name_of "$s") ($(ik_geometry "$s"))"
    # Under the pointer outside edit mode the drawing says how to edit it.
    xdotool mousemove $(centre "$s"); sleep 0.6
    ik_dump "$lang" 1b-hover
    [ -n "$(ik_named "$out/$lang-ink-1b-hover.jsonl" "$(ik_t "$lang" "Double-tap to edit" "双击进入编辑")")" ] &&
        echo "[$lang] hovered: \"$(ik_t "$lang" "Double-tap to edit" "双击进入编辑")\" shows" ||
        fail "$lang: no \"Double-tap to edit\" hint over the hovered drawing"

    # Double-click: edit mode, the side rail shows, the one way to the tools (no second row of them).
    xdotool mousemove $(centre "$s"); sleep 0.3; xdotool click --repeat 2 --delay 80 1; sleep 1
    ik_dump "$lang" 2-editing
    local pen; pen=$(ik_named "$out/$lang-ink-2-editing.jsonl" "$(ik_t "$lang" "Pen" "画笔")")
    local pens; pens=$(names_in "$out/$lang-ink-2-editing.jsonl" "push button" "toggle button" "check box" | tr ',' '\n' | sed 's/^ //' | grep -c -x -E "Pen|画笔|钢笔")
    [ -n "$pen" ] && [ "$pens" = 1 ] && [ -z "$(ik_named "$out/$lang-ink-2-editing.jsonl" "$(ik_t "$lang" "Sticker" "贴纸")")" ] &&
        echo "[$lang] edit mode: the side rail shows, one pen button, no tool row ($(names_in "$out/$lang-ink-2-editing.jsonl" "push button" "toggle button" "check box" | tr ',' '\n' | sed 's/^ //' | grep -E "^(Pen|Highlighter|More pens|Color|Width|Whole stroke|Partial|Fill|Text|Decoration|Layers|Fit width|Fit all|Pan mode|Drawing settings|More|画笔|荧光笔|更多笔具|颜色|画笔宽度|整笔|局部|填充|文字|装饰|图层|适合宽度|适应全部|平移模式|画板设置|更多)$" | tr '\n' ',' | sed 's/,$//'))" ||
        fail "$lang: a double-click on the drawing shows no side rail, or the tools twice ($pens pen buttons)"
    ik_rail "$lang"
    ik_dump "$lang" 2x-before-strokes
    s=$(ik_surface "$out/$lang-ink-2x-before-strokes.jsonl")
    read -r sx sy sw sh <<<"$(ik_geometry "$s")"

    # Three strokes.
    ik_stroke $((sx + sw / 6)) $((sy + sh / 4)) $((sw / 3)) 20
    ik_stroke $((sx + sw / 6)) $((sy + sh / 2)) $((sw / 3)) -20
    ik_stroke $((sx + sw / 2)) $((sy + sh / 3)) 40 $((sh / 3))
    s=$(ik_wait_count "$lang" 3-three 3)
    [ -n "$s" ] && echo "[$lang] three strokes drawn: $(name_of "$s")" ||
        fail "$lang: after three drags the drawing does not say 3 strokes ($(ik_surface "$out/$lang-ink-3-three.jsonl" | head -c 200))"

    # A stroke held down: the screenshot taken mid-stroke shows ink all along the drawn part
    # (the live stroke, its finished part kept between frames); Ctrl+= zooms under the pen, the
    # stroke goes on and is counted, and Ctrl+Z takes it back.
    local hx=$((sx + sw / 6)) hy=$((sy + sh * 2 / 5)) hpath=""
    xdotool mousemove "$hx" "$hy"; sleep 0.1; xdotool mousedown 1; sleep 0.05
    local i hxi hyi
    for i in $(seq 1 30); do
        hxi=$((hx + sw * i / 60)) hyi=$((hy - i / 2))  # nearly straight: the smoother keeps it on the pointer
        xdotool mousemove "$hxi" "$hyi"; sleep 0.03
        [ "$i" -le 26 ] && hpath="$hpath $hxi,$hyi"
    done
    sleep 0.5; shot "$out/$lang-ink-3b-held-stroke.png"
    if "$py" - "$out/$lang-ink-3b-held-stroke.png" "$sx,$sy,$sw,$sh" $hpath <<'PY'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
x, y, w, h = map(int, sys.argv[2].split(","))
paper = max(im.crop((x, y, x + w, y + h)).getcolors(1 << 24))[1]  # the commonest colour
def inked(x, y):
    return any(max(abs(a - b) for a, b in zip(im.getpixel((x + dx, y + dy)), paper)) > 60
               for dx in range(-4, 5) for dy in range(-4, 5))
bare = [p for p in sys.argv[3:] if not inked(*map(int, p.split(",")))]
print(f"{len(sys.argv) - 3 - len(bare)} of {len(sys.argv) - 3} points of the held stroke inked")
sys.exit(1 if bare else 0)
PY
    then echo "[$lang] a held stroke shows while it is drawn"; else fail "$lang: parts of a stroke held down do not show"; fi
    xdotool key ctrl+equal; sleep 0.5
    for i in $(seq 31 40); do xdotool mousemove $((hx + sw * i / 60)) $((hy + (i % 5) * 5)); sleep 0.03; done
    sleep 0.4; shot "$out/$lang-ink-3c-held-zoomed.png"
    xdotool mouseup 1; sleep 0.5
    s=$(ik_wait_count "$lang" 3d-held 4)
    [ -n "$s" ] && echo "[$lang] the held stroke, zoomed mid-way, is counted: $(name_of "$s")" ||
        fail "$lang: the held stroke was not counted"
    xdotool key ctrl+0; sleep 0.4; xdotool key ctrl+z; sleep 0.6
    s=$(ik_wait_count "$lang" 3e-held-undone 3)
    [ -n "$s" ] || fail "$lang: Ctrl+Z did not take the held stroke back"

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
            ik_fullscreen_chrome "$lang"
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

    # The drawing settings from the rail, while the keyboard is on the drawing (fullscreen's
    # Escape left it there). The selection, menu, text and decoration steps are in ink_edit.sh.
    ik_settings "$lang"
    ik_fill "$lang"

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

    # Last, as the window's narrow layout moves the editor: the inline chrome wide and narrow.
    ik_inline_chrome "$lang"

    # Escape leaves edit mode.
    xdotool key Escape; sleep 0.8
    ik_dump "$lang" 11-preview
    [ -n "$(ik_named "$out/$lang-ink-11-preview.jsonl" "$(ik_t "$lang" "Drawing tools" "绘图工具")")" ] && fail "$lang: Escape left the side rail showing" ||
        echo "[$lang] Escape left edit mode"
    # The pointer over the preview: its "Double-tap to edit" pill, for the screenshot.
    local pv; pv=$(ik_surface "$out/$lang-ink-11-preview.jsonl")
    if [ -n "$pv" ]; then
        xdotool mousemove $(centre "$pv"); sleep 0.6
        ik_dump "$lang" 11b-preview-hover
        [ -n "$(ik_named "$out/$lang-ink-11b-preview-hover.jsonl" "$(ik_t "$lang" "Double-tap to edit" "双击进入编辑")")" ] ||
            fail "$lang: the hovered preview shows no \"Double-tap to edit\""
    fi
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
if d.get("strokes") != 5: bad.append("%s strokes in the blob, not the four and the square" % d.get("strokes"))
if a.get("stroke_count") != 5: bad.append("stroke_count %s" % a.get("stroke_count"))
fills = d.get("fills") or []
if len(fills) != 1 or fills[0].get("color") != "#80FFCC00": bad.append("not one amber fill: %s" % fills)
if not d.get("agrees"): bad.append("blob and attributes disagree")
if not a.get("embed_height"): bad.append("no embed_height")
if a.get("paper_style") != "grid" or a.get("line_height") != 40 or sorted([a.get("width"), a.get("height")]) != [1240, 1754]:
    bad.append("settings not stored: paper %s, line height %s, size %sx%s" % (a.get("paper_style"), a.get("line_height"), a.get("width"), a.get("height")))
layers = a.get("layers") or []
if [(l.get("name"), l.get("visible", True)) for l in layers] != [("Layer 1", True), ("Sketch", False)] or a.get("active_layer_id", 0) != (layers[0].get("id") if layers else 0):
    bad.append("layers stored as %s, active %s, not Layer 1 (active) and Sketch hidden" % ([(l.get("name"), l.get("visible", True)) for l in layers], a.get("active_layer_id")))
styles = d.get("stroke_styles") or []
# The first four strokes were drawn with the rail's marker (the square, last, too).
if len(styles) < 4 or any(x != {"tool": "marker", "color": "#FFE53935", "width": 5.5} for x in styles[:4]): bad.append("strokes not the rail's marker #E53935 5.5: %s" % styles[:4])
print(("BAD " + "; ".join(bad) + " — " if bad else "OK ") + "blob %s: %s strokes, %s points, texts %s; stroke_count %s, embed_height %s, decorations %s" %
      (d.get("blob"), d.get("strokes"), d.get("points"), d.get("texts"), a.get("stroke_count"), a.get("embed_height"),
       [x.get("resource_id") for x in a.get("decorations") or []]) + "; stroke styles %s; fills %s; layers %s" % (styles[:1], d.get("fills"), [(l.get("name"), l.get("visible", True)) for l in layers]))
PY
)
        case "$verdict" in OK*) echo "[$lang] stored: ${verdict#OK }" ;; *) fail "$lang: stored: ${verdict#BAD }" ;; esac
    else
        fail "$lang: ink_tool could not read the stored drawing: $(head -1 "$stored.err")"
    fi

    # The recent colours were written to the settings file; the restart keeps that file's list
    # (a fresh profile otherwise: the list is carried over as a restart would keep it).
    local recent; recent=$("$py" -c '
import json, sys
try: a = json.load(open(sys.argv[1])).get("app", {})
except Exception: a = {}
print(json.dumps(a.get("inkCanvasRecentColors", [])))' "$out/profile-$lang/data/skerrow-notes/app_settings.json")
    case "$recent" in
        *4293212469*) echo "[$lang] the settings file keeps the recent colours $recent" ;;
        *) fail "$lang: the settings file has no recent #E53935 ($recent)" ;;
    esac
    # Reopened: the drawing says four strokes.
    IK_APP_EXTRA=", \"inkCanvasRecentColors\": $recent" ik_launch "$lang" reopened || return
    if bk_open "$lang" "Ink walk"; then
        xdotool key ctrl+End; sleep 1.5
        s=$(ik_wait_count "$lang" 12-reopened 5)
        [ -n "$s" ] && echo "[$lang] reopened: $(name_of "$s")" || fail "$lang: after a restart the drawing does not say 5 strokes"
        # The colour typed before the restart is among the recent colours (and a preset too).
        if [ -n "$s" ]; then
            xdotool mousemove $(centre "$s"); sleep 0.3; xdotool click --repeat 2 --delay 80 1; sleep 1
            if ! ik_wait_named "$lang" 12b-editing "$(ik_t "$lang" "Drawing tools" "绘图工具")" >/dev/null; then
                # The double click only took the keyboard (the page was settling): its menu's Edit.
                ik_menu_choose "$lang" 12c-menu "Edit" "编辑"; sleep 1
                ik_wait_named "$lang" 12d-editing "$(ik_t "$lang" "Drawing tools" "绘图工具")" >/dev/null ||
                    fail "$lang: the reopened drawing did not enter edit mode"
            fi
            if TAB_LIMIT=30 ik_key_to_name shift+Tab "$(ik_t "$lang" "Color" "颜色")"; then
                xdotool key space; sleep 1.5
                ik_dump "$lang" 13-recent
                local n; n=$("$py" -c '
import json, sys
print(sum(1 for l in open(sys.argv[1]) if json.loads(l).get("name") == "#E53935"))' "$out/$lang-ink-13-recent.jsonl")
                grep -qF "\"$(ik_t "$lang" "RECENT" "最近")\"" "$out/$lang-ink-13-recent.jsonl" && [ "$n" -ge 2 ] &&
                    echo "[$lang] after a restart the colour popover lists #E53935 under Recent" ||
                    fail "$lang: after a restart the colour popover has no recent #E53935 ($n swatches of it)"
                xdotool key Escape; sleep 0.5
            else
                fail "$lang: Shift+Tab did not reach the colour chip after the restart ($(describe_focus))"
            fi
            xdotool key Escape; sleep 0.5
        fi
        bk_quit "$lang"
    else
        stop_program
    fi
    ik_eraser_walk "$lang"
}
