# A drawing and a list as a new user meets them in both themes. First light, in a 1400-px window:
# in the note "List keys" the keyboard types "2) item" and Enter (the next line starts "3) "),
# "next", Enter and Enter again on the empty "4) " (it goes), then "• " and Enter (it goes too);
# in the note "Dark ink" a drawing gets a stroke in the default black and two upright lines drawn
# fast (pointer moves 60 px apart). After a quit the stored note holds "2) item", "3) next" and no
# marker line, and ink_tool reads three strokes in #FF111111. Then dark (the screen is 900 px high): the
# drawing's strokes stand out at least 4.5:1 from the dark page on the screenshot's pixels (the
# stored black is drawn in the page's ink); in edit mode every tool the rail shows lies inside the
# note's view, read over AT-SPI, or is brought into it by the rail's arrows and by Shift+Tab; three
# quick swipes of the partial eraser (moves 40 px apart) cross both lines, and after a quit the
# stored drawing holds the stroke and four pieces of each line; at 1000 px the drawing's tools are
# read with their places. Screenshots of each step.

. "$here/outside_checks/ink.sh"

idk_pw() { echo "ink dark pw 1"; }
idk_dir() { echo "$out/ink-dark-$1"; }

prepare_ink_dark() { :; }

idk_launch() {  # lang label theme
    local lang=$1 dir; dir=$(idk_dir "$1")
    CHECK=ink-dark-$2 launch "$lang" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"$3\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    if ! unlock_by_keyboard "$lang" "$(idk_pw)" "ink-dark-unlock-$2" || ! find_obj "push button" "Tags" "标签" >/dev/null; then
        fail "$lang: the vault did not open ($2)"; stop_program; return 1
    fi
    focus_window; sleep 1
}

# The texts of a stored note's blocks in their order, one a line.
idk_texts() {  # notes-file title
    "$py" - "$1" "$2" <<'PY'
import json, sys
for l in open(sys.argv[1]):
    n = json.loads(l)
    if n["title"] != sys.argv[2]: continue
    body = (n.get("doc") or {}).get("doc") or {}
    blocks = body.get("blocks") or {}
    root = body.get("root")
    order = root if isinstance(root, list) else (root or {}).get("children") or list(blocks)
    for i in order:
        b = blocks.get(i) or {}
        t = ((b.get("content") or {}).get("text"))
        if isinstance(t, str): print(t.replace("\u200b", ""))
PY
}

# Smart list Enter typed in the real editor, read over AT-SPI.
idk_list_keys() {  # lang
    local lang=$1
    bk_open "$lang" "List keys" || return 1
    xdotool key ctrl+End Return; sleep 0.3
    xdotool type --delay 30 "2) item"; sleep 0.2
    xdotool key Return; sleep 0.4
    xdotool type --delay 30 "next"; sleep 0.2
    xdotool key Return; sleep 0.4
    shot "$out/$lang-ink-dark-list-four.png"
    local four; four=$(editor_with "4) " | head -1)
    [ -n "$four" ] && echo "[$lang] Enter after \"3) next\" starts \"4) \"" || fail "$lang: Enter after \"3) next\" did not start \"4) \""
    xdotool key Return; sleep 0.4
    paste_text "• "; sleep 0.3
    xdotool key Return; sleep 0.4
    xdotool type --delay 30 "end"; sleep 0.6
    shot "$out/$lang-ink-dark-list.png"
    local ed; ed=$(editor_with "3) next" | head -1)
    if [ -z "$ed" ]; then fail "$lang: no editor shows \"3) next\" after \"2) item\" and Enter"; return 0; fi
    "$py" -c '
import json, sys
t = json.loads(sys.argv[1]).get("text", "").replace("\u200b", "")
bad = [w for w in ("4)", "\u2022") if w in t]
print("[%s] the editor reads: %r" % (sys.argv[2], t[t.find("2) item"):]))
sys.exit(1 if bad or "2) item" not in t else 0)' "$ed" "$lang" ||
        fail "$lang: after Enter on the empty \"4) \" and on \"• \" a marker stays in the editor"
}

# The drawing: inserted, a stroke and two fast upright lines with the pen.
idk_draw() {  # lang
    local lang=$1
    bk_open "$lang" "Dark ink" || return 1
    xdotool key ctrl+End; sleep 0.3
    xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(ik_t "$lang" "Insert Ink Canvas" "插入手写画板")"; sleep 0.6
    xdotool key Return; sleep 3
    local s; s=$(ik_wait_count "$lang" dark-1-inserted 0)
    [ -n "$s" ] || { fail "$lang: no empty drawing after the insert"; return 1; }
    xdotool mousemove $(centre "$s"); sleep 0.3; xdotool click --repeat 2 --delay 80 1; sleep 1
    ik_wait_named "$lang" dark-2-editing "$(ik_t "$lang" "Drawing tools" "绘图工具")" >/dev/null ||
        { fail "$lang: the drawing did not enter edit mode"; return 1; }
    ik_rail_click "$lang" "$(ik_t "$lang" "Pen" "画笔")"
    ik_dump "$lang" dark-3-pen
    s=$(ik_surface "$out/$lang-ink-dark-3-pen.jsonl")
    local sx sy sw sh; read -r sx sy sw sh <<<"$(ik_geometry "$s")"
    ik_stroke $((sx + sw / 6)) $((sy + sh / 8)) $((sw / 2)) 10
    local x y top=$((sy + sh / 4)) bottom=$((sy + sh * 9 / 10))
    for x in $((sx + sw / 3)) $((sx + sw / 2)); do
        local moves=""
        for y in $(seq $((top + 60)) 60 "$bottom"); do moves="$moves mousemove $x $y"; done
        xdotool mousemove "$x" "$top"; sleep 0.2
        # shellcheck disable=SC2086
        xdotool mousedown 1 $moves mouseup 1; sleep 0.6
    done
    s=$(ik_wait_count "$lang" dark-4-drawn 3)
    [ -n "$s" ] && echo "[$lang] a stroke and two fast lines drawn: $(name_of "$s")" ||
        { fail "$lang: the drawing does not say 3 strokes ($(name_of "$(ik_surface "$out/$lang-ink-dark-4-drawn.jsonl")"))"; return 1; }
    xdotool key Escape; sleep 0.6
}

# The stored drawing of "Dark ink": one JSON line from ink_tool.
idk_stored() {  # lang label
    local dir; dir=$(idk_dir "$1")
    rm -rf "$out/$1-ink-dark-$2-blobs"; mkdir -p "$out/$1-ink-dark-$2-blobs"
    "$ink_tool" --vault "$dir" --password-file "$dir.password" --note "Dark ink" --blob-dir "$out/$1-ink-dark-$2-blobs" \
        >"$out/$1-ink-dark-$2.jsonl" 2>"$out/$1-ink-dark-$2.err"
}

# In dark, in edit mode: every tool of the rail is within reach inside the note's view (and the
# screen). A rail too short for its tools shows an arrow at each end: the down arrow is clicked
# until it greys, each tool counting once it has lain whole inside the view, the rail and clear of
# the arrows; a tool never seen so fails. Then the up arrow takes the rail back to its top, and
# Shift+Tab from the drawing reaches More, which the rail scrolls into the view.
idk_rail_judge() {  # dumpfile seenfile
    "$py" - "$1" "$2" "$(ik_t "$lang" "Note text" "笔记正文")" "$(ik_t "$lang" "Drawing tools" "绘图工具")" \
        "$(ik_t "$lang" "Scroll tools up" "向上滚动工具")" "$(ik_t "$lang" "Scroll tools down" "向下滚动工具")" <<'PY'
import json, sys
objs = [json.loads(l) for l in open(sys.argv[1])]
seen = set(l.rstrip("\n") for l in open(sys.argv[2]))
view = next((o for o in objs if o.get("name") == sys.argv[3] and "w" in o), None)
rail = next((o for o in objs if o.get("name") == sys.argv[4] and "w" in o), None)
if not view or not rail:
    print("BAD no note view or rail"); sys.exit()
inside = [o for o in objs if o["path"].startswith(rail["path"] + ".") and "w" in o]
up = next((o for o in inside if o.get("name") == sys.argv[5]), None)
down = next((o for o in inside if o.get("name") == sys.argv[6]), None)
top = max(view["y"], rail["y"] + (up["h"] if up else 0), 0)
bottom = min(view["y"] + view["h"], rail["y"] + rail["h"] - (down["h"] if down else 0), 900)
tools = [o for o in inside if o["role"] in ("push button", "toggle button", "check box") and o not in (up, down)]
now = [o["name"] for o in tools if o["y"] >= top - 1 and o["y"] + o["h"] <= bottom + 1]
with open(sys.argv[2], "a") as f:
    for n in now:
        if n not in seen: f.write(n + "\n")
seen |= set(now)
missing = [o["name"] for o in tools if o["name"] not in seen]
more = "more" if down and "enabled" in down["states"] else "end"
print("%s %d/%d seen; the rail shows %d..%d in the view, rail %d..%d; in reach: %s; not yet: %s" % (
    more, len(tools) - len(missing), len(tools), top, bottom, rail["y"], rail["y"] + rail["h"],
    ", ".join(now) or "none", ", ".join(missing) or "none"))
PY
}

# Clicks the rail's up arrow until it greys (the rail at its top).
idk_rail_top() {  # lang
    local lang=$1 up k
    for k in 1 2 3 4 5 6 7 8 9 10 11 12; do
        ik_dump "$lang" dark-rail-up
        up=$(ik_named "$out/$lang-ink-dark-rail-up.jsonl" "$(ik_t "$lang" "Scroll tools up" "向上滚动工具")")
        [ -n "$up" ] && grep -q '"enabled"' <<<"$up" || break
        click_obj "$up"; sleep 0.4
    done
}

idk_rail() {  # lang
    local lang=$1 f="$out/$1-ink-dark-rail.jsonl" seen="$out/$1-ink-dark-rail-seen.txt" verdict k
    # The keyboard: Shift+Tab from the drawing reaches More, the rail's last tool, in the view.
    if ik_key_to_name shift+Tab "$(ik_t "$lang" "More" "更多")" >/dev/null 2>&1; then
        ik_dump "$lang" dark-rail-keys
        : >"$seen.keys"
        verdict=$(idk_rail_judge "$out/$lang-ink-dark-rail-keys.jsonl" "$seen.keys")
        case "$verdict" in
            *"in reach: "*"$(ik_t "$lang" "More" "更多")"*) echo "[$lang] dark: Shift+Tab brought More into the rail's view: $verdict" ;;
            *) fail "$lang: dark: More has the keyboard but lies out of the rail's view: $verdict" ;;
        esac
        # The keyboard back on the drawing (Tab from the last tool goes round to it).
        xdotool key Tab; sleep 0.4
    else
        fail "$lang: Shift+Tab does not reach the rail's More ($(describe_focus))"
    fi
    # The pointer, from the rail's top.
    idk_rail_top "$lang"
    : >"$seen"
    ik_dump "$lang" dark-rail
    verdict=$(idk_rail_judge "$f" "$seen")
    echo "[$lang] dark rail: $verdict"
    for k in 1 2 3 4 5 6 7 8 9 10 11 12; do
        case "$verdict" in *"not yet: none") break ;; more*) ;; *) break ;; esac
        click_obj "$(ik_named "$f" "$(ik_t "$lang" "Scroll tools down" "向下滚动工具")")"; sleep 0.5
        f="$out/$lang-ink-dark-rail-$k.jsonl"
        ik_dump "$lang" "dark-rail-$k"
        verdict=$(idk_rail_judge "$f" "$seen")
        echo "[$lang] dark rail after $k press(es) of its down arrow: $verdict"
    done
    case "$verdict" in
        *"not yet: none") echo "[$lang] dark: every rail tool came within reach in the note's view" ;;
        *) fail "$lang: dark: rail tools out of reach in the note's view: ${verdict##*not yet: }" ;;
    esac
    # Back to the top, where the swipes below find Partial.
    idk_rail_top "$lang"
}

# At 700 px the note toolbar keeps every control reachable: all inside the window, or the ones
# past its view in the overflow menu at its end, which lies inside the window.
idk_toolbar_700() {  # lang
    local lang=$1 f="$out/$1-ink-dark-700.jsonl"
    xdotool windowsize "$wid" 700 880; sleep 2
    "$py" "$dump" --app Skerrow --wait 2 --showing >"$f" 2>/dev/null
    shot "$out/$lang-ink-dark-700.png"
    local over; over=$(ik_named "$f" "$(ik_t "$lang" "More toolbar items" "更多工具栏按钮")")
    local wx; wx=$(xdotool getwindowgeometry "$wid" 2>/dev/null | sed -n 's/.*Position: \([0-9]*\),.*/\1/p')
    if [ -z "$over" ]; then
        # The sidebar folds at this width, and a toolbar that then fits needs no overflow: every
        # control must still lie inside the window.
        local past; past=$("$py" -c '
import json, sys
edge = int(sys.argv[2]) + 700
past = [o["name"] or o["role"] for o in map(json.loads, open(sys.argv[1]))
        if o.get("role") in ("push button", "toggle button", "check box") and "w" in o and o["w"] > 0 and o["x"] + o["w"] > edge + 1]
print(", ".join(past))' "$f" "${wx:-0}")
        if [ -n "$past" ]; then fail "$lang: at 700 px the toolbar has no overflow button and these lie past the window: $past"
        else echo "[$lang] 700 px: no overflow needed, every control lies inside the window"; fi
        return
    fi
    local ox; ox=$("$py" -c 'import json,sys; o=json.loads(sys.argv[1]); print(o["x"] + o["w"])' "$over")
    [ "$ox" -le $(( ${wx:-0} + 700 )) ] && echo "[$lang] 700 px: the toolbar's overflow button ends at x $ox, inside the window" ||
        fail "$lang: 700 px: the toolbar's overflow button ends at x $ox, past the window's edge $(( ${wx:-0} + 700 ))"
    "$py" "$dump" --app Skerrow --focus-events 4 >"$out/$lang-ink-dark-700.events" 2>/dev/null &
    local watcher=$!
    sleep 1; click_obj "$over"; xdotool key Down; sleep 0.4
    wait $watcher
    local items; items=$("$py" -c '
import json, sys
print(", ".join(o["name"] for o in map(json.loads, open(sys.argv[1])) if o["event"] == "menu" and o["role"] != "separator"))' "$out/$lang-ink-dark-700.events")
    shot "$out/$lang-ink-dark-700-menu.png"
    case "$items" in
        *"$(ik_t "$lang" "Markdown" "Markdown")"*) echo "[$lang] 700 px: the overflow menu lists: $items" ;;
        *) fail "$lang: 700 px: the toolbar's overflow menu lists \"$items\", not the Markdown source switch" ;;
    esac
    xdotool key Escape; sleep 0.4
}

check_ink_dark() {  # lang
    local lang=$1 dir; dir=$(idk_dir "$1")
    rm -rf "$dir" "$dir.password"
    [ -x "$ink_tool" ] || { fail "$ink_tool is missing"; return; }
    cat >"$out/ink-dark-notes.json" <<'JSON'
{"notes": [{"title": "Dark ink", "body": "A drawing below"}, {"title": "List keys", "body": "start"}]}
JSON
    make_vault "$dir" "$(idk_pw)" "$out/ink-dark-notes.json"

    # Light, 1400 px.
    idk_launch "$lang" light light || return
    idk_list_keys "$lang"
    idk_draw "$lang"
    bk_quit "$lang"
    local notes="$out/$lang-ink-dark-notes.jsonl"
    "$bench" --check --vault "$dir" --password-file "$dir.password" --notes-out "$notes" >"$notes.check.json" 2>"$notes.check.err"
    local texts; texts=$(idk_texts "$notes" "List keys" | tr '\n' '|')
    case "$texts" in
        *"2) item|3) next|end|"*) echo "[$lang] stored: $texts" ;;
        *) fail "$lang: the stored list note reads \"$texts\", not 2) item|3) next|end" ;;
    esac
    if idk_stored "$lang" light; then
        "$py" - "$out/$lang-ink-dark-light.jsonl" <<'PY' || fail "$lang: the stored drawing is not three strokes of #FF111111: $(cat "$out/$lang-ink-dark-light.jsonl")"
import json, sys
d = json.loads(open(sys.argv[1]).readline())
colors = [s["color"] for s in d.get("stroke_styles", [])]
print("[stored] strokes %s, colours %s" % (d.get("strokes"), colors))
sys.exit(0 if d.get("strokes") == 3 and set(colors) == {"#FF111111"} else 1)
PY
    else
        fail "$lang: ink_tool could not read the drawing: $(head -1 "$out/$lang-ink-dark-light.err")"
    fi

    # Dark, 1000 px.
    idk_launch "$lang" dark dark || return
    bk_open "$lang" "Dark ink" || { stop_program; return; }
    xdotool key Escape; sleep 1
    ik_dump "$lang" dark-5-view
    local s; s=$(ik_surface "$out/$lang-ink-dark-5-view.jsonl" 3)
    if [ -z "$s" ]; then fail "$lang: the dark page shows no drawing of 3 strokes"; bk_quit "$lang"; return; fi
    local sx sy sw sh; read -r sx sy sw sh <<<"$(ik_geometry "$s")"
    echo "[$lang] fitted in the dark page: $(name_of "$s"), $("$py" -c 'import json,sys; print(json.loads(sys.argv[1]).get("description",""))' "$s")"
    # Fitted, the strokes are thinner than a pixel: measured for the record, judged at 100 %.
    "$py" "$here/outside_checks/contrast.py" "$out/$lang-ink-dark-5-view.png" "$sx" $((sy + 30)) "$sw" $((sh - 60)) >/dev/null 2>&1 ||
        echo "[$lang] fitted (sub-pixel strokes): $("$py" "$here/outside_checks/contrast.py" "$out/$lang-ink-dark-5-view.png" "$sx" $((sy + 30)) "$sw" $((sh - 60)))"
    # Edit mode: one double-click (in edit mode a click with the pen would draw a dot).
    xdotool mousemove $((sx + sw * 3 / 4)) $((sy + sh / 2)); sleep 0.3; xdotool click --repeat 2 --delay 80 1; sleep 1.5
    ik_wait_named "$lang" dark-6-editing "$(ik_t "$lang" "Drawing tools" "绘图工具")" >/dev/null ||
        { fail "$lang: the dark drawing did not enter edit mode with its rail"; bk_quit "$lang"; return; }
    # At 100 % or more (Ctrl+= from the fitted view) each stroke is wider than a pixel.
    local z=0 zoom
    for z in 1 2 3 4 5 6 7 8; do
        ik_dump "$lang" dark-6b-zoom
        zoom=$("$py" - "$out/$lang-ink-dark-6b-zoom.jsonl" <<'PY'
import json, re, sys
for l in open(sys.argv[1]):
    m = re.search(r"(\d+)\s*%", json.loads(l).get("description") or "")
    if m and re.fullmatch(r"(?:Drawing, \d+ strokes?|绘图，\d+ 笔)", json.loads(l).get("name") or ""): print(m.group(1)); break
PY
)
        [ -n "$zoom" ] && [ "$zoom" -ge 100 ] && break
        xdotool key ctrl+equal; sleep 0.6
    done
    s=$(ik_surface "$out/$lang-ink-dark-6b-zoom.jsonl")
    read -r sx sy sw sh <<<"$(ik_geometry "$s")"
    echo "[$lang] zoomed to ${zoom:-?} %"
    # The surface below its status line and above its lower edge: strokes and the page only.
    need_contrast "$lang" "the drawing's stored black strokes on the dark page at ${zoom:-?} %" \
        "$out/$lang-ink-dark-6b-zoom.png" $((sx + 4)) $((sy + 40)) $((sw - 60)) $((sh - 80))
    # Back to the whole drawing for the swipes.
    local fitall; fitall=$(ik_named "$out/$lang-ink-dark-6b-zoom.jsonl" "$(ik_t "$lang" "Fit all" "适应全部")")
    xdotool key ctrl+0; sleep 0.8
    idk_rail "$lang"
    # Three quick swipes of the partial eraser across both lines, found on the screen's pixels.
    ik_dump "$lang" dark-7-before-swipes
    if ik_rail_click "$lang" "$(ik_t "$lang" "Partial" "局部")"; then
        :
    else
        # Folded: taken from the rail's More tools menu by keyboard.
        local items
        if ik_key_to_name shift+Tab "$(ik_t "$lang" "More tools" "更多工具")" >/dev/null 2>&1 &&
            items=$(menu_after "$out/$lang-ink-dark-partial.events" space) &&
            menu_pick "$items" "$(ik_t "$lang" "Partial" "局部")"; then
            sleep 0.6; echo "[$lang] Partial taken from the rail's More tools menu"
        else
            fail "$lang: no Partial eraser on the rail nor in its More tools menu"; bk_quit "$lang"; return
        fi
    fi
    ik_dump "$lang" dark-7b-partial
    local line; line=$(ik_status_obj "$out/$lang-ink-dark-7b-partial.jsonl")
    case "$(name_of "$line")" in
        "$(ik_t "$lang" "Eraser" "橡皮")"*) echo "[$lang] the status line says the eraser: $(name_of "$line")" ;;
        *) fail "$lang: after Partial the status line says \"$(name_of "$line")\"" ;;
    esac
    s=$(ik_surface "$out/$lang-ink-dark-7-before-swipes.jsonl")
    read -r sx sy sw sh <<<"$(ik_geometry "$s")"
    # Only the part of the drawing the note's view shows, below the status line.
    local view; view=$(ik_named "$out/$lang-ink-dark-7-before-swipes.jsonl" "$(ik_t "$lang" "Note text" "笔记正文")")
    local vy vh; vy=$("$py" -c 'import json,sys; print(json.loads(sys.argv[1])["y"])' "$view"); vh=$("$py" -c 'import json,sys; print(json.loads(sys.argv[1])["h"])' "$view")
    local top0=$(( (sy > vy ? sy : vy) + 30 )) bottom0=$(( (sy + sh < vy + vh ? sy + sh : vy + vh) - 4 ))
    local lines; lines=$("$py" - "$out/$lang-ink-dark-7-before-swipes.png" "$sx" "$top0" "$sw" $((bottom0 - top0)) <<'PY'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
x, y, w, h = map(int, sys.argv[2:6])
paper = max(im.crop((x, y, x + w, y + h)).getcolors(1 << 24))[1]
def inked(px, py): return max(abs(a - b) for a, b in zip(im.getpixel((px, py)), paper)) > 30
cols = []
for cx in range(x + 2, x + w - 2):
    rows = [cy for cy in range(y, y + h) if inked(cx, cy)]
    if len(rows) > h / 4: cols.append((cx, min(rows), max(rows)))
groups = []
for c in cols:
    if groups and c[0] - groups[-1][-1][0] <= 2: groups[-1].append(c)
    else: groups.append([c])
if len(groups) >= 2:
    a, b = groups[0], groups[1]
    print(a[len(a) // 2][0], b[len(b) // 2][0], max(a[0][1], b[0][1]), min(a[0][2], b[0][2]))
PY
)
    local x1 x2 top bottom k x
    read -r x1 x2 top bottom <<<"$lines"
    if [ -z "$bottom" ]; then fail "$lang: the two lines are not found on the screen before the swipes"; bk_quit "$lang"; return; fi
    echo "[$lang] the lines at x $x1 and $x2, from y $top to $bottom"
    for k in 1 2 3; do
        local yk=$((top + (bottom - top) * k / 4)) from=$((x1 - 80)) to=$((x2 + 80)) moves=""
        for x in $(seq $((from + 40)) 40 "$to"); do moves="$moves mousemove $x $yk"; done
        xdotool mousemove "$from" "$yk"; sleep 0.3
        # shellcheck disable=SC2086
        xdotool mousedown 1 $moves mouseup 1; sleep 0.8
    done
    s=$(ik_wait_count "$lang" dark-8-swiped 9)
    [ -n "$s" ] && echo "[$lang] three quick swipes cut both lines three times: $(name_of "$s")" ||
        fail "$lang: after three quick swipes the drawing says \"$(name_of "$(ik_surface "$out/$lang-ink-dark-8-swiped.jsonl")")\", not 9 strokes"
    # The window made 1000 px wide: the drawing's tools (a dock under a narrow drawing) read
    # over AT-SPI, each with its place.
    xdotool windowsize "$wid" 1000 880; sleep 2
    ik_dump "$lang" dark-9-narrow
    "$py" - "$out/$lang-ink-dark-9-narrow.jsonl" "$lang" <<'PY'
import json, sys
objs = [json.loads(l) for l in open(sys.argv[1])]
holder = next((o for o in objs if o.get("name") in ("Drawing dock", "绘图工具栏", "Drawing tools", "绘图工具") and "w" in o), None)
if not holder:
    print("[%s] 1000 px: no rail or dock read" % sys.argv[2]); sys.exit()
tools = [o for o in objs if o["path"].startswith(holder["path"] + ".") and o["role"] in ("push button", "toggle button", "check box") and "w" in o]
print("[%s] 1000 px: %s at %d,%d %dx%d holds %s" % (sys.argv[2], holder["name"], holder["x"], holder["y"], holder["w"], holder["h"],
      ", ".join("%s %d,%d" % (o["name"], o["x"], o["y"]) for o in tools)))
PY
    shot "$out/$lang-ink-dark-9-narrow.png"
    xdotool key Escape; sleep 0.8
    idk_toolbar_700 "$lang"
    bk_quit "$lang"
    if idk_stored "$lang" dark; then
        "$py" - "$out/$lang-ink-dark-dark.jsonl" <<'PY' || fail "$lang: the stored drawing after the swipes: $(cat "$out/$lang-ink-dark-dark.jsonl" | cut -c1-300)"
import json, sys
d = json.loads(open(sys.argv[1]).readline())
colors = {s["color"] for s in d.get("stroke_styles", [])}
print("[stored] after the swipes: %s strokes, colours %s, agrees %s" % (d.get("strokes"), sorted(colors), d.get("agrees")))
sys.exit(0 if d.get("strokes") == 9 and colors == {"#FF111111"} and d.get("agrees") else 1)
PY
    else
        fail "$lang: ink_tool could not read the drawing after the swipes"
    fi
}
