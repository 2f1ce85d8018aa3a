# The whiteboard block, walked as a new user would: "Insert Whiteboard" from the command palette
# gives an empty block; a double click opens it for editing; two cards made by double clicks
# get typed text; one is dragged and resized, an edge is drawn from the other to it; a card
# deleted comes back with Ctrl+Z; the full-screen view opens from its button, takes a third card
# and hands the board back when closed; a press outside ends editing. The stored vault then
# holds the cards with their text, colour, shape and places, the group, the edges as left and
# the block's "embed_height"; the menus and toolbar have no unnamed entry; the block's
# name over the accessibility tree counts its cards. A note reference comes from the menu's
# picker (typed into, taken by Enter), its card is read over the accessibility tree with the
# others, and its "Open Note" opens the note it names. A third note takes a pasted board of two
# groups; each is marked as a frame from its menu, the side toolbar is reached by Tab, its menus
# opened by keyboard, and "Start Presentation" shows the frames as slides, stepped through by
# the keys and ended by Escape; the stored board keeps the two frames. Screenshots of each step
# are looked at; the Chinese run is on dark paper. A fourth note takes a pasted board that does
# not read: it says so, refuses editing, and is stored as pasted after an edit to the note's text.

. "$here/outside_checks/blocks.sh"

wb_pw() { echo "whiteboard walk pw 1"; }
wb_dir() { echo "$out/whiteboard-walk-$1"; }
wb_t() { [ "$1" = zh ] && echo "$3" || echo "$2"; }

wb_dump() {  # lang label -> $out/<lang>-whiteboard-<label>.jsonl
    "$py" "$dump" --app Skerrow --wait 2 --showing >"$out/$1-whiteboard-$2.jsonl" 2>/dev/null
    shot "$out/$1-whiteboard-$2.png"
}

# The first object of a dump whose name starts with one of the prefixes.
wb_named() {  # dumpfile prefix...
    "$py" - "$@" <<'PY'
import json, sys
prefixes = tuple(sys.argv[2:])
for l in open(sys.argv[1]):
    o = json.loads(l)
    if (o.get("name") or "").startswith(prefixes) and o.get("w", 0) > 0:
        print(l.strip()); break
PY
}

# The leftmost object of a dump named so (the full-screen rail lies left of the block's, which
# is still in the tree under the full-screen layer).
wb_leftmost() {  # dumpfile name
    "$py" - "$@" <<'PY'
import json, sys
objs = [json.loads(l) for l in open(sys.argv[1])]
objs = [o for o in objs if o.get("name") == sys.argv[2] and o.get("w", 0) > 0]
if objs:
    print(json.dumps(min(objs, key=lambda o: o["x"])))
PY
}

# The first object of a dump named exactly so.
wb_exact() {  # dumpfile name...
    "$py" - "$@" <<'PY'
import json, sys
names = set(sys.argv[2:])
for l in open(sys.argv[1]):
    o = json.loads(l)
    if (o.get("name") or "") in names and o.get("w", 0) > 0:
        print(l.strip()); break
PY
}

# A point of an object: fractions of its width and height.
wb_at() {  # obj fx fy
    "$py" -c 'import json,sys; o=json.loads(sys.argv[1]); print(int(o["x"]+o["w"]*float(sys.argv[2])), int(o["y"]+o["h"]*float(sys.argv[3])))' "$1" "$2" "$3"
}

# A drag by the mouse in small steps, the button held.
wb_drag() {  # x0 y0 x1 y1 [shot-file]
    local x0=$1 y0=$2 x1=$3 y1=$4 i
    xdotool mousemove "$x0" "$y0"; sleep 0.3
    xdotool mousedown 1; sleep 0.2
    for i in 1 2 3 4 5 6 7 8; do
        xdotool mousemove $((x0 + (x1 - x0) * i / 8)) $((y0 + (y1 - y0) * i / 8)); sleep 0.08
    done
    [ -n "${5:-}" ] && shot "$5"
    xdotool mouseup 1; sleep 0.6
}

wb_block_name() {  # dumpfile
    name_of "$(wb_named "$1" "Whiteboard block" "白板块")"
}

# Every showing button of a dump inside a box is named.
wb_unnamed() {  # dumpfile box-object
    "$py" - "$@" <<'PY'
import json, sys
box = json.loads(sys.argv[2])
bad = 0
for l in open(sys.argv[1]):
    o = json.loads(l)
    if o.get("role") not in ("push button", "menu item", "check box", "label") or "w" not in o:
        continue
    inside = box["x"] <= o["x"] < box["x"] + box["w"] and box["y"] <= o["y"] < box["y"] + box["h"]
    if inside and o.get("role") != "label" and not (o.get("name") or "").strip():
        bad += 1
print(bad)
PY
}

# Like find_obj, but never a button of the side toolbar, whose names ("Align", "Auto layout")
# the board's menus and toolbar share.
wb_find_off_rail() {  # role name...
    local role=$1 i line; shift
    for i in 1 2 3 4; do
        line=$("$py" "$dump" --app Skerrow --wait 2 --showing 2>/dev/null | "$py" -c '
import json, sys
role, names = sys.argv[1], sys.argv[2:]
objs = [json.loads(l) for l in sys.stdin]
rails = [o for o in objs if o.get("name") in ("Whiteboard tools", "白板工具") and o.get("w", 0) > 0]
def on_rail(o):
    return any(r["x"] <= o["x"] < r["x"] + r["w"] and r["y"] <= o["y"] < r["y"] + r["h"] for r in rails)
for o in objs:
    if o.get("role") == role and o.get("name") in names and o.get("w", 0) > 0 and not on_rail(o):
        print(json.dumps(o)); break' "$role" "$@")
        [ -n "$line" ] && { echo "$line"; return 0; }
        sleep 0.5
    done
    return 1
}

# The board's commands on the two cards: toolbar, pickers, menu by keyboard, clipboard, group,
# edge panel and a delete. ax/ay (Alpha) and cx/cy (Beta) are the cards' screen points.
wb_commands() {  # lang
    local lang=$1 f obj n
    xdotool mousemove "$cx" "$cy" click 1; sleep 0.5
    xdotool keydown shift; xdotool mousemove $((ax + 20)) $((ay + 10)) click 1; xdotool keyup shift; sleep 1
    wb_dump "$lang" 14-two-selected
    f="$out/$lang-whiteboard-14-two-selected.jsonl"
    # The edge drawn before is in the tree, named by the cards it joins.
    local joined; joined=$(LANG_=$lang "$py" -c '
import json, os, sys
kind = "连线" if os.environ["LANG_"] == "zh" else "Connection"
print("; ".join(o["name"] for o in map(json.loads, open(sys.argv[1])) if o.get("description") == kind))' "$f")
    case "$joined" in
        "$(wb_t "$lang" "From " "从 ")"*) echo "[$lang] the edge reads over the accessibility tree as \"$joined\"" ;;
        *) fail "$lang: the drawn edge is not in the accessibility tree (edges read: \"$joined\")" ;;
    esac
    obj=$(wb_named "$f" "$(wb_t "$lang" "Selection toolbar" "选择工具栏")")
    if [ -z "$obj" ]; then fail "$lang: no selection toolbar over two selected cards"; return; fi
    n=$(wb_unnamed "$f" "$obj"); [ "$n" = 0 ] && echo "[$lang] the selection toolbar's buttons are all named" || fail "$lang: $n unnamed toolbar button(s)"

    obj=$(FIND_TRIES=4 find_obj "push button" "More" "更多") && click_obj "$obj"
    shot "$out/$lang-whiteboard-15-toolbar-more.png"
    if ! obj=$(FIND_TRIES=4 find_obj "push button" "Color" "颜色"); then fail "$lang: no Color button on the toolbar"; return; fi
    click_obj "$obj"; sleep 0.6
    shot "$out/$lang-whiteboard-16-colour-picker.png"
    if obj=$(FIND_TRIES=4 find_obj "push button" "#FFCDD2"); then click_obj "$obj"; echo "[$lang] picked #FFCDD2"
    else fail "$lang: the colour picker shows no #FFCDD2 dot"; xdotool key Escape; fi
    # The small menus are popup menus, which Qt keeps out of the tree: their entries are read
    # from the focus events as the keys walk them, and picked by keyboard.
    if obj=$(FIND_TRIES=4 find_obj "push button" "Shape" "形状"); then
        local ev="$out/$lang-whiteboard-17-shape-menu.events" items
        "$py" "$dump" --app Skerrow --focus-events 4 >"$ev" 2>/dev/null &
        local watcher=$!
        sleep 1; click_obj "$obj"; shot "$out/$lang-whiteboard-17-shape-menu.png"
        xdotool key Down Down Down Down Down Down; sleep 0.4
        wait $watcher
        items=$("$py" -c '
import json, sys
print(", ".join(o["name"] for o in map(json.loads, open(sys.argv[1])) if o["event"] == "menu" and o["role"] != "separator"))' "$ev")
        echo "[$lang] the shape menu offers: $items"
        case "$items" in *"$(wb_t "$lang" "Hexagon" "六边形")"*) ;; *) fail "$lang: the shape menu does not offer Hexagon" ;; esac
        xdotool key Return; sleep 0.6
    else fail "$lang: no Shape button on the toolbar"; fi
    for pair in "Style Preset|样式预设" "Border|边框" "Align|对齐" "Distribute|等间距分布"; do
        obj=$(wb_find_off_rail "push button" "$(wb_t "$lang" "${pair%%|*}" "${pair#*|}")") || { fail "$lang: no toolbar button ${pair%%|*}"; continue; }
        click_obj "$obj"; sleep 0.6
        shot "$out/$lang-whiteboard-18-menu-${pair%%|*}.png"
        xdotool key Escape; sleep 0.5
    done
    obj=$(FIND_TRIES=4 find_obj "push button" "Emoji Badge" "Emoji 徽章") && click_obj "$obj"
    sleep 0.6; shot "$out/$lang-whiteboard-19-emoji-picker.png"
    xdotool key Escape; sleep 0.5

    # The board's menu by the Menu key, at the first selected card; Align, then Align Top.
    xdotool key Menu; sleep 1
    wb_dump "$lang" 20-menu
    f="$out/$lang-whiteboard-20-menu.jsonl"
    obj=$(wb_named "$f" "$(wb_t "$lang" "Whiteboard menu" "白板菜单")")
    if [ -z "$obj" ]; then fail "$lang: the Menu key opened no board menu"; return; fi
    n=$(wb_unnamed "$f" "$obj"); [ "$n" = 0 ] && echo "[$lang] the board menu's entries are all named" || fail "$lang: $n unnamed menu entries"
    if obj=$(wb_find_off_rail "push button" "$(wb_t "$lang" "Align" "对齐")"); then
        click_obj "$obj"; sleep 0.6
        wb_dump "$lang" 21-menu-align
        obj=$(FIND_TRIES=4 find_obj "push button" "Align Top" "顶对齐") && click_obj "$obj" || fail "$lang: no Align Top in the submenu"
    else fail "$lang: the node menu has no Align"; xdotool key Escape; fi
    sleep 0.6
    # The edge's and the board's menus with a submenu open, pictured.
    xdotool mousemove $((cx - 84)) "$cy" click 3; sleep 1
    obj=$(FIND_TRIES=4 find_obj "push button" "Line Style" "线型") && click_obj "$obj"
    shot "$out/$lang-whiteboard-22-edge-menu.png"; xdotool key Escape Escape; sleep 0.5
    read -r ex ey < <(wb_at "$board" 0.5 0.7)  # empty board inside the window
    xdotool mousemove "$ex" "$ey" click 3; sleep 1
    obj=$(wb_find_off_rail "push button" "$(wb_t "$lang" "Auto layout" "自动布局")") && click_obj "$obj"
    shot "$out/$lang-whiteboard-23-board-menu.png"; xdotool key Escape Escape; sleep 0.5

    # Copy, paste and duplicate the two cards, then group the copies from the toolbar.
    xdotool mousemove "$cx" "$cy" click 1; sleep 0.5
    # Alpha is a hexagon now, top-aligned with Beta: pressed near its middle.
    xdotool keydown shift; xdotool mousemove $((ax + 20)) $((cy + 10)) click 1; xdotool keyup shift; sleep 0.6
    xdotool key ctrl+c; sleep 0.3; xdotool key ctrl+v; sleep 0.8; xdotool key ctrl+d; sleep 1
    wb_dump "$lang" 24-copies
    echo "[$lang] after copy, paste and duplicate: $(wb_block_name "$out/$lang-whiteboard-24-copies.jsonl")"
    if obj=$(FIND_TRIES=4 find_obj "push button" "Create Group" "创建分组"); then click_obj "$obj"; echo "[$lang] grouped the copies"
    else fail "$lang: no Create Group under More for two selected cards"; fi
    sleep 0.6
    # The duplicated Beta deleted (its edge and its place in the group go with it).
    xdotool mousemove $((cx + 60)) $((cy + 60)) click 1; sleep 0.5
    xdotool key Delete; sleep 1
    # The first edge (it leaves Beta's left point) selected: its panel, at the lower right of
    # the part of the board the window shows (the board runs on below the window), without
    # scrolling the note.
    xdotool mousemove $((cx - 84)) "$cy" click 1; sleep 1
    wb_dump "$lang" 25-edge-panel
    local panel; panel=$(wb_named "$out/$lang-whiteboard-25-edge-panel.jsonl" "$(wb_t "$lang" "Edge properties" "连线属性")")
    if [ -z "$panel" ]; then
        fail "$lang: no edge panel for the selected edge"
    else
        local wh; wh=$(xdotool getdisplaygeometry | cut -d' ' -f2)
        if "$py" -c 'import json,sys; o=json.loads(sys.argv[1]); sys.exit(0 if o["y"] >= 0 and o["y"] + o["h"] <= int(sys.argv[2]) else 1)' "$panel" "$wh"; then
            echo "[$lang] the edge panel shows inside the window without scrolling ($(wb_at "$panel" 0 0))"
        else fail "$lang: the edge panel lies outside the window ($panel)"; fi
        for pair in "Bidirectional|双向箭头" "Orthogonal|正交折线" "Thick|粗"; do
            obj=$(FIND_TRIES=4 find_obj "push button" "$(wb_t "$lang" "${pair%%|*}" "${pair#*|}")") && click_obj "$obj" || fail "$lang: no ${pair%%|*} in the edge panel"
            # Each change is saved and the panel built again from the stored edge: the next
            # button is looked up once that has settled, not where the last one was.
            sleep 0.8
        done
        shot "$out/$lang-whiteboard-26-edge-panel-set.png"
    fi
    wb_dump "$lang" 27-commands-done
    echo "[$lang] after the commands: $(wb_block_name "$out/$lang-whiteboard-27-commands-done.jsonl")"
}

# The objects of a dump inside a box with a role, as "name" lines.
wb_inside() {  # dumpfile box-object role
    "$py" - "$@" <<'PY'
import json, sys
box = json.loads(sys.argv[2])
for l in open(sys.argv[1]):
    o = json.loads(l)
    if o.get("role") != sys.argv[3] or "w" not in o:
        continue
    cx, cy = o["x"] + o["w"] / 2, o["y"] + o["h"] / 2
    if box["x"] <= cx < box["x"] + box["w"] and box["y"] <= cy < box["y"] + box["h"]:
        print(json.dumps(o))
PY
}

# A note reference from the board's menu: the picker over the vault's notes, filtered by typing,
# taken by Enter; the new card is read over the accessibility tree with the board's other cards.
wb_note_ref() {  # lang
    local lang=$1 f obj dialog card names
    # Empty board left of the cards, in the part the window shows (the board runs on below).
    read -r rx ry < <("$py" -c 'import json,sys; o=json.loads(sys.argv[1]); print(int(o["x"]+o["w"]*0.15), int(o["y"]+min(250, o["h"]*0.75)))' "$board")
    xdotool mousemove "$rx" "$ry" click 3; sleep 1
    if ! obj=$(FIND_TRIES=4 find_obj "push button" "Note Reference" "笔记引用"); then
        fail "$lang: the board's menu offers no Note Reference"; xdotool key Escape; return
    fi
    click_obj "$obj"; sleep 1
    wb_dump "$lang" 28-picker
    f="$out/$lang-whiteboard-28-picker.jsonl"
    dialog=$(wb_named "$f" "$(wb_t "$lang" "Reference a note" "引用笔记")")
    if [ -z "$dialog" ]; then fail "$lang: Note Reference opened no note picker"; return; fi
    names=$(wb_inside "$f" "$dialog" "list item" | "$py" -c 'import json,sys; print(", ".join(json.loads(l)["name"] for l in sys.stdin))')
    echo "[$lang] the note picker lists: $names"
    case "$names" in *"Garden plan"*) ;; *) fail "$lang: the picker does not list \"Garden plan\"" ;; esac
    case "$names" in *"Whiteboard walk"*) fail "$lang: the picker lists the open note itself" ;; esac
    xdotool type --delay 60 "garden"; sleep 0.8
    shot "$out/$lang-whiteboard-29-picker-filtered.png"
    xdotool key Return; sleep 1.2
    wb_dump "$lang" 30-note-ref
    f="$out/$lang-whiteboard-30-note-ref.jsonl"
    [ -n "$(wb_named "$f" "$(wb_t "$lang" "Reference a note" "引用笔记")")" ] && fail "$lang: the picker stayed open after Enter"
    board=$(wb_exact "$f" "Whiteboard" "白板")
    card=$(wb_inside "$f" "$board" "list item" | "$py" -c '
import json, sys
for l in sys.stdin:
    o = json.loads(l)
    if o["name"] == "Garden plan": print(l.strip()); break')
    names=$(wb_inside "$f" "$board" "list item" | "$py" -c 'import json,sys; print(", ".join(repr(json.loads(l)["name"]) for l in sys.stdin))')
    echo "[$lang] the board's cards over the accessibility tree: $names"
    case "$names" in *"''"*) fail "$lang: a card of the board has no accessible name" ;; esac
    if [ -z "$card" ]; then fail "$lang: no card \"Garden plan\" on the board after the pick"; return; fi
    echo "[$lang] the reference card: $card"
    echo "$card" >"$out/$lang-whiteboard-note-ref-card.json"
}

# The reference card's "Open Note" opens the note it names (the board opened again first).
wb_open_ref() {  # lang
    local lang=$1 f preview obj card
    f="$out/$lang-whiteboard-13-preview.jsonl"
    preview=$(wb_named "$f" "Whiteboard preview" "白板预览")
    [ -z "$preview" ] && return
    xdotool mousemove $(wb_at "$preview" 0.08 0.9) click --repeat 2 --delay 90 1; sleep 1.5
    wb_dump "$lang" 31-open-again
    f="$out/$lang-whiteboard-31-open-again.jsonl"
    board=$(wb_exact "$f" "Whiteboard" "白板")
    card=$(wb_inside "$f" "$board" "list item" | "$py" -c '
import json, sys
for l in sys.stdin:
    o = json.loads(l)
    if o["name"] == "Garden plan": print(l.strip()); break')
    if [ -z "$card" ]; then fail "$lang: the reference card is not on the board opened again"; return; fi
    xdotool mousemove $(wb_at "$card" 0.5 0.5) click 3; sleep 1
    if ! obj=$(FIND_TRIES=4 find_obj "push button" "Open Note" "打开笔记"); then
        fail "$lang: the reference card's menu has no Open Note"; xdotool key Escape; return
    fi
    shot "$out/$lang-whiteboard-32-card-menu.png"
    click_obj "$obj"; sleep 2
    if wait_editor_with "Rows of beans" 10 >/dev/null; then echo "[$lang] Open Note opened \"Garden plan\""
    else fail "$lang: Open Note did not open the referenced note"; fi
    shot "$out/$lang-whiteboard-33-opened-note.png"
}


# An entry of the board's menu opened on empty board: a fraction of the board's width and a
# distance below its top (the board may run on below the window).
wb_board_menu() {  # lang fx dy en zh
    local lang=$1 obj ex ey
    read -r ex ey < <("$py" -c 'import json,sys; o=json.loads(sys.argv[1]); print(int(o["x"]+o["w"]*float(sys.argv[2])), int(o["y"]+min(float(sys.argv[3]), o["h"]*0.8)))' "$board" "$2" "$3")
    xdotool mousemove "$ex" "$ey" click 3; sleep 1
    if ! obj=$(FIND_TRIES=4 find_obj "push button" "$4" "$5"); then
        shot "$out/$lang-whiteboard-menu-without-$4.png"; xdotool key Escape; return 1
    fi
    click_obj "$obj"
}

# A path typed into the file picker that is open, taken by Enter.
wb_type_path() {  # path shot-file
    sleep 1.5; shot "$2"
    type_text "$1"; sleep 0.4; xdotool key Return; sleep 0.6
    if "$py" "$dump" --app Skerrow --wait 1 --showing --role text 2>/dev/null | grep -qE '"name": "(File name:|文件名：)"'; then xdotool key Return; sleep 0.6; fi
}

# The board exported as a picture and as a JSON Canvas file, both files read back.
wb_files() {  # lang
    local lang=$1 m png="$out/$lang-whiteboard-export.png" canvas="$out/$lang-whiteboard-export.canvas"
    rm -f "$png" "$canvas"
    if wb_board_menu "$lang" 0.55 290 "Export as Image" "导出为图片"; then
        wb_type_path "$png" "$out/$lang-whiteboard-34-image-dialog.png"
        m=$(wait_snack "Image export" "图片导出") && echo "[$lang] Export as Image: the snack bar says \"$m\"" || fail "$lang: Export as Image showed no message"
        shot "$out/$lang-whiteboard-35-image-exported.png"
        local size
        size=$("$py" -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8]==b"\x89PNG\r\n\x1a\n" else "not a PNG")' "$png" 2>/dev/null)
        case "$size" in *x*) echo "[$lang] exported $png: $size" ;; *) fail "$lang: no PNG at $png ($size)" ;; esac
    else fail "$lang: the board's menu offers no Export as Image"; fi
    if wb_board_menu "$lang" 0.55 290 "Export JSON Canvas" "导出 JSON Canvas"; then
        wb_type_path "$canvas" "$out/$lang-whiteboard-36-canvas-dialog.png"
        m=$(wait_snack "JSON Canvas" "JSON Canvas") && echo "[$lang] Export JSON Canvas: the snack bar says \"$m\"" || fail "$lang: Export JSON Canvas showed no message"
        "$py" - "$canvas" <<'PY' || fail "$lang: the exported JSON Canvas file does not read back"
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
nodes, edges = d.get("nodes"), d.get("edges")
assert isinstance(nodes, list) and isinstance(edges, list) and len(nodes) >= 6, d
ids = [n["id"] for n in nodes]
assert len(set(ids)) == len(ids), "repeated ids"
print("    exported JSON Canvas: %d nodes, %d edges, texts %s" % (len(nodes), len(edges), sorted(n.get("text", "") for n in nodes if n.get("type") == "text")))
PY
    else fail "$lang: the board's menu offers no Export JSON Canvas"; fi
}

# The minimap in the board's corner: a press on its left part moves the view there, so the
# leftmost card ("Garden plan") moves right on the screen.
wb_minimap() {  # lang
    local lang=$1 f map before after
    wb_dump "$lang" 36a-minimap
    f="$out/$lang-whiteboard-36a-minimap.jsonl"
    map=$(wb_exact "$f" "Minimap" "小地图")
    if [ -z "$map" ]; then fail "$lang: no minimap on the editing board"; return; fi
    wb_card_x() { "$py" -c '
import json, sys
for o in map(json.loads, open(sys.argv[1])):
    if o.get("role") == "list item" and o.get("name") == "Garden plan": print(o["x"]); break' "$1"; }
    before=$(wb_card_x "$f")
    xdotool mousemove $(wb_at "$map" 0.5 0.5); sleep 0.5
    shot "$out/$lang-whiteboard-36b-minimap-hover.png"
    xdotool mousemove $(wb_at "$map" 0.12 0.5) click 1; sleep 1
    shot "$out/$lang-whiteboard-36c-minimap-pressed.png"
    wb_dump "$lang" 36c-minimap-pressed
    after=$(wb_card_x "$out/$lang-whiteboard-36c-minimap-pressed.jsonl")
    echo "[$lang] the minimap at $(centre "$map"); the \"Garden plan\" card at x $before before the press, $after after"
    if [ -z "$before" ] || [ -z "$after" ] || [ "$after" -le "$before" ]; then fail "$lang: a press on the minimap's left did not move the view left"; fi
    xdotool mousemove $(wb_at "$map" 0.88 0.5) click 1; sleep 0.8
}

# A second board, in "Garden plan" (open after Open Note), takes in the exported file.
wb_import() {  # lang
    local lang=$1 f preview m canvas="$out/$lang-whiteboard-export.canvas"
    [ -s "$canvas" ] || { fail "$lang: no exported JSON Canvas file to import"; return; }
    xdotool key ctrl+End; sleep 0.3
    xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(wb_t "$lang" "Insert Whiteboard" "插入白板")"; sleep 0.6
    xdotool key Return; sleep 3
    wb_dump "$lang" 37-second-board
    f="$out/$lang-whiteboard-37-second-board.jsonl"
    preview=$(wb_named "$f" "Whiteboard preview" "白板预览")
    if [ -z "$preview" ]; then fail "$lang: no second whiteboard in \"Garden plan\""; return; fi
    xdotool mousemove $(wb_at "$preview" 0.5 0.5) click --repeat 2 --delay 90 1; sleep 1.5
    wb_dump "$lang" 38-second-active
    board=$(wb_exact "$out/$lang-whiteboard-38-second-active.jsonl" "Whiteboard" "白板")
    if ! wb_board_menu "$lang" 0.5 200 "Import JSON Canvas" "导入 JSON Canvas"; then fail "$lang: the board's menu offers no Import JSON Canvas"; return; fi
    wb_type_path "$canvas" "$out/$lang-whiteboard-39-import-dialog.png"
    m=$(wait_snack "Imported" "已导入") && echo "[$lang] Import JSON Canvas: the snack bar says \"$m\"" || fail "$lang: the import showed no message"
    sleep 1; shot "$out/$lang-whiteboard-40-imported.png"
    wb_dump "$lang" 41-imported
    echo "[$lang] the second board: $(wb_block_name "$out/$lang-whiteboard-41-imported.jsonl")"
    # A press above the block ends editing.
    local blk; blk=$(wb_named "$out/$lang-whiteboard-41-imported.jsonl" "Whiteboard block" "白板块")
    if [ -n "$blk" ]; then
        read -r tx ty < <("$py" -c 'import json,sys; o=json.loads(sys.argv[1]); print(o["x"]+30, max(o["y"]-14, 5))' "$blk")
        xdotool mousemove "$tx" "$ty" click 1; sleep 1.5
    fi
}

# The imported board as stored, against the exported file.
wb_check_import() {  # lang dir
    local lang=$1 dir=$2 stored="$out/whiteboard-walk-$1-imported.json"
    if ! "$build/bench/canvas_tool" --vault "$dir" --password-file "$dir.password" --boards "Garden plan" >"$stored" 2>"$stored.err"; then
        fail "$lang: canvas_tool does not read the imported board: $(head -1 "$stored.err")"; return
    fi
    "$py" - "$stored" "$out/$lang-whiteboard-export.canvas" <<'PY' || fail "$lang: the imported board is not the exported file"
import json, sys
out = json.load(open(sys.argv[1]))
file = json.load(open(sys.argv[2], encoding="utf-8"))
boards = [b for b in out.get("boards") or [] if "board" in b]
if not boards: print("    no stored board in Garden plan"); sys.exit(1)
nodes = boards[0]["board"].get("nodes") or []
edges = boards[0]["board"].get("edges") or []
print("    imported board: %d nodes, %d edges (file: %d, %d)" % (len(nodes), len(edges), len(file["nodes"]), len(file["edges"])))
texts = sorted(n.get("text") or "" for n in nodes if n.get("type", "text") == "text")
# A note card travels as a "file" node and comes back as a card with its title.
want = sorted((n.get("text") if n.get("type") == "text" else n.get("label") or n.get("file")) or ""
              for n in file["nodes"] if n.get("type") == "text" or (n.get("type") == "file" and not str(n.get("file")).startswith("att://")))
if len(nodes) != len(file["nodes"]) or len(edges) != len(file["edges"]) or texts != want:
    print("    texts %s, file %s" % (texts, want)); sys.exit(1)
ids = [n["id"] for n in nodes]
if len(set(ids)) != len(ids): print("    two nodes share an id"); sys.exit(1)
print("    imported cards: %s" % texts)
# The file gives a group's members by containment: each node belongs to the smallest group
# whose box holds its whole box. The stored groups hold just those.
def box(n): return (n["x"], n["y"], n["x"] + n["width"], n["y"] + n["height"])
def holds(g, n):
    a, b = box(g), box(n)
    return a[0] <= b[0] and a[1] <= b[1] and b[2] <= a[2] and b[3] <= a[3]
fgroups = [g for g in file["nodes"] if g.get("type") == "group"]
want = {g["id"]: [] for g in fgroups}
for n in file["nodes"]:
    holders = [g for g in fgroups if g["id"] != n["id"] and holds(g, n) and not (n.get("type") == "group" and box(g) == box(n))]
    if holders:
        want[min(holders, key=lambda g: g["width"] * g["height"])["id"]].append(n["id"])
got = {n["id"]: n.get("children") or [] for n in nodes if n.get("type") == "group"}
print("    imported groups and their members: %s" % got)
if {k: sorted(v) for k, v in got.items()} != {k: sorted(v) for k, v in want.items()}:
    print("    the groups should hold %s" % want); sys.exit(1)
if not any(want.values()): print("    the file's groups hold no cards"); sys.exit(1)
PY
}

# A board of two groups (the later one first on the board), three cards in them, one outside
# and three edges, as the block menu's Copy writes it, and a fourth edge whose ends are under
# keys the board does not use (it is left out, and said so).
wb_slides_board() {
    cat <<'JSON'
{"v":1,"qv_block":"canvas","data":{"version":2,"viewport":{"x":30,"y":24,"zoom":0.55,"embed_height":420},
 "nodes":[{"id":"g2","type":"group","x":0,"y":300,"width":460,"height":260,"z_index":-1,"label":"Act two","children":["c3"]},
  {"id":"g1","type":"group","x":0,"y":0,"width":460,"height":260,"z_index":-1,"label":"Act one","children":["c1","c2"]},
  {"id":"c1","type":"text","x":30,"y":60,"width":180,"height":70,"text":"Opening"},
  {"id":"c2","type":"text","x":250,"y":60,"width":180,"height":70,"text":"Cue"},
  {"id":"c3","type":"text","x":30,"y":360,"width":180,"height":70,"text":"Finale"},
  {"id":"c4","type":"text","x":520,"y":100,"width":180,"height":70,"text":"Backstage"}],
 "edges":[{"id":"e1","from":"c1","to":"c2"},{"id":"e2","from":"c2","to":"c3"},{"id":"e3","from":"c3","to":"c4"},
  {"id":"e4","fromNode":"c1","toNode":"c4"}]}}
JSON
}

# The board's cards (list items) in a dump, by name, as "name" lines.
wb_card() {  # dumpfile name
    "$py" - "$@" <<'PY'
import json, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    if o.get("role") == "list item" and o.get("name") == sys.argv[2] and o.get("w", 0) > 0:
        print(l.strip()); break
PY
}

# The names of the cards on the slide showing (list items under the slide's board; the block's
# own board stays in the tree under the show's layer).
wb_cards() {  # dumpfile (the cards alone: edges read as connections are left out)
    "$py" -c '
import json, sys
objs = [json.loads(l) for l in open(sys.argv[1])]
slides = [o["path"] for o in objs if o.get("name") in ("Slide", "幻灯片") and o.get("w", 0) > 0]
print(", ".join(sorted(o["name"] for o in objs if o.get("role") == "list item" and o.get("w", 0) > 0
                       and o.get("description") not in ("Connection", "连线")
                       and any(o["path"].startswith(p + ".") for p in slides))))' "$1"
}

# The rail's menu button focused now opened by Space and pictured, its entries read from the
# focus events as Down walks them; Escape puts it away.
wb_rail_menu() {  # lang en zh label
    local lang=$1 ev="$out/$1-whiteboard-$4.events" watcher items
    if ! TAB_LIMIT=30 tab_to "push button" "$2" "$3"; then fail "$lang: Tab does not reach the rail's \"$2\""; return 1; fi
    "$py" "$dump" --app Skerrow --focus-events 4 >"$ev" 2>/dev/null &
    watcher=$!
    sleep 1; xdotool key space; sleep 0.8
    shot "$out/$lang-whiteboard-$4.png"
    xdotool key Down Down Down Down Down Down; sleep 0.4
    wait $watcher
    items=$("$py" -c '
import json, sys
seen = []
for o in map(json.loads, open(sys.argv[1])):
    if o["event"] == "menu" and o["role"] != "separator" and o["name"] not in seen: seen.append(o["name"])
print(" | ".join(seen))' "$ev")
    echo "[$lang] the rail's $2 menu: $items"
    xdotool key Escape; sleep 0.5
    RAIL_ITEMS=$items
}

# The slide show of a board with two frames: pasted into "Slide deck", each group marked as a
# frame from its menu, the rail reached by Tab, its menus opened, the show started by keyboard.
wb_present() {  # lang
    local lang=$1 f preview board obj g1 g2 show counter cards m
    if ! bk_open "$lang" "Slide deck"; then return; fi
    xdotool key ctrl+End; sleep 0.3
    paste_text "$(wb_slides_board | tr -d '\n')"
    m=$(wait_snack "could not be read" "无法读取") && echo "[$lang] the pasted board says: \"$m\"" \
        || fail "$lang: the pasted board did not say it left an edge out"
    sleep 2
    wb_dump "$lang" 50-slides-pasted
    f="$out/$lang-whiteboard-50-slides-pasted.jsonl"
    preview=$(wb_named "$f" "Whiteboard preview" "白板预览")
    if [ -z "$preview" ]; then fail "$lang: the pasted board shows no whiteboard in \"Slide deck\""; return; fi
    read -r px py_ < <("$py" -c 'import json,sys; o=json.loads(sys.argv[1]); print(int(o["x"]+o["w"]*0.5), int(o["y"]+min(60, o["h"]/2)))' "$preview")
    xdotool mousemove "$px" "$py_" click --repeat 2 --delay 90 1; sleep 1.5
    wb_dump "$lang" 51-slides-active
    f="$out/$lang-whiteboard-51-slides-active.jsonl"
    board=$(wb_exact "$f" "Whiteboard" "白板")
    [ -z "$board" ] && { fail "$lang: the pasted board did not open for editing"; return; }
    # Each group's menu, opened on its empty lower right part, marks it as a frame.
    for group in "Act one" "Act two"; do
        obj=$(wb_card "$f" "$group")
        if [ -z "$obj" ]; then fail "$lang: the group \"$group\" is not among the board's cards"; continue; fi
        xdotool mousemove $(wb_at "$obj" 0.92 0.88) click 3; sleep 1
        if obj=$(FIND_TRIES=4 find_obj "push button" "Mark as Frame" "标记为帧"); then
            [ "$group" = "Act one" ] && shot "$out/$lang-whiteboard-52-mark-as-frame.png"
            click_obj "$obj"; echo "[$lang] \"$group\" marked as a frame from its menu"
        else fail "$lang: the menu of the group \"$group\" offers no Mark as Frame"; xdotool key Escape; sleep 0.5; fi
    done
    obj=$(wb_card "$f" "Act one")
    if [ -n "$obj" ]; then
        xdotool mousemove $(wb_at "$obj" 0.92 0.88) click 3; sleep 1
        if FIND_TRIES=3 find_obj "push button" "Unmark Frame" "取消标记为帧" >/dev/null; then echo "[$lang] the frame's menu now offers Unmark Frame"
        else fail "$lang: the marked group's menu offers no Unmark Frame"; fi
        xdotool key Escape; sleep 0.5
    fi
    # Two cards selected, so that Align answers; the keyboard then goes on from the board.
    local c1 c2
    c1=$(wb_card "$f" "Opening"); c2=$(wb_card "$f" "Cue")
    if [ -n "$c1" ] && [ -n "$c2" ]; then
        xdotool mousemove $(wb_at "$c1" 0.5 0.5) click 1; sleep 0.4
        xdotool keydown shift; xdotool mousemove $(wb_at "$c2" 0.5 0.5) click 1; xdotool keyup shift; sleep 0.8
    fi
    wb_rail_menu "$lang" "Add node" "添加节点" 53-rail-add-node
    case "$RAIL_ITEMS" in *"$(wb_t "$lang" "Text Card" "文本卡片")"*) ;; *) fail "$lang: the rail's Add node menu offers no Text Card" ;; esac
    wb_rail_menu "$lang" "Auto layout" "自动布局" 54-rail-auto-layout
    wb_rail_menu "$lang" "Align" "对齐" 55-rail-align
    case "$RAIL_ITEMS" in *"$(wb_t "$lang" "Align Top" "顶对齐")"*) ;; *) fail "$lang: the rail's Align menu offers no Align Top" ;; esac
    wb_rail_menu "$lang" "Default Line Style" "默认线型" 56-rail-line-style
    case "$RAIL_ITEMS" in *"✓"*) ;; *) fail "$lang: the rail's line style menu marks no default" ;; esac
    # The show, started from the rail by keyboard (the button is scrolled into sight).
    if ! TAB_LIMIT=30 tab_to "push button" "Start Presentation" "开始演示"; then fail "$lang: Tab does not reach Start Presentation"; return; fi
    shot "$out/$lang-whiteboard-57-rail-present-focused.png"
    wb_dump "$lang" 57-rail-present-focused
    obj=$(wb_exact "$out/$lang-whiteboard-57-rail-present-focused.jsonl" "$(wb_t "$lang" "Start Presentation" "开始演示")")
    local rail; rail=$(wb_exact "$out/$lang-whiteboard-57-rail-present-focused.jsonl" "$(wb_t "$lang" "Whiteboard tools" "白板工具")")
    if [ -n "$obj" ] && [ -n "$rail" ] && "$py" -c 'import json,sys; b=json.loads(sys.argv[1]); r=json.loads(sys.argv[2]); sys.exit(0 if r["y"] <= b["y"] and b["y"]+b["h"] <= r["y"]+r["h"] else 1)' "$obj" "$rail"; then
        echo "[$lang] the focused Start Presentation lies inside the rail ($(wb_at "$obj" 0 0))"
    else fail "$lang: the focused Start Presentation is out of the rail's sight ($obj; rail $rail)"; fi
    xdotool key space; sleep 1.5
    wb_dump "$lang" 58-slide-1
    f="$out/$lang-whiteboard-58-slide-1.jsonl"
    show=$(wb_exact "$f" "Presentation" "演示")
    if [ -z "$show" ]; then fail "$lang: Start Presentation showed no slide show"; return; fi
    counter=$(grep -c "\"name\": \"1 / 2\"" "$f")
    cards=$(wb_cards "$f")
    echo "[$lang] slide 1: counter 1 / 2 shown $counter time(s); the cards shown: $cards"
    [ "$counter" -ge 1 ] || fail "$lang: the first slide does not say 1 / 2"
    case "$cards" in "Act one, Cue, Opening") ;; *) fail "$lang: the first slide is not Act one with Opening and Cue alone ($cards)" ;; esac
    xdotool key Right; sleep 1
    wb_dump "$lang" 59-slide-2
    f="$out/$lang-whiteboard-59-slide-2.jsonl"
    cards=$(wb_cards "$f")
    echo "[$lang] after Right: $(grep -c "\"name\": \"2 / 2\"" "$f") \"2 / 2\"; the cards shown: $cards"
    grep -q "\"name\": \"2 / 2\"" "$f" || fail "$lang: Right did not go to the second slide"
    case "$cards" in *Finale*) ;; *) fail "$lang: the second slide does not show Finale ($cards)" ;; esac
    case "$cards" in *Backstage*) fail "$lang: a card outside every frame is on a slide" ;; esac
    xdotool key space; sleep 0.8
    grep -q "\"name\": \"2 / 2\"" <("$py" "$dump" --app Skerrow --wait 1 --showing 2>/dev/null) && echo "[$lang] Space on the last slide stays there" || fail "$lang: Space on the last slide moved"
    xdotool key Left; sleep 1
    shot "$out/$lang-whiteboard-60-back-to-slide-1.png"
    grep -q "\"name\": \"1 / 2\"" <("$py" "$dump" --app Skerrow --wait 1 --showing 2>/dev/null) && echo "[$lang] Left went back to slide 1" || fail "$lang: Left did not go back"
    # A wheel's notch and a sideways swipe over the slide turn the page as the keys do.
    xdotool mousemove $(wb_at "$show" 0.5 0.45); sleep 0.3
    xdotool click 5; sleep 1
    grep -q "\"name\": \"2 / 2\"" <("$py" "$dump" --app Skerrow --wait 1 --showing 2>/dev/null) && echo "[$lang] a wheel notch down went to slide 2" || fail "$lang: the wheel did not turn the page"
    xdotool click 4; sleep 1
    grep -q "\"name\": \"1 / 2\"" <("$py" "$dump" --app Skerrow --wait 1 --showing 2>/dev/null) && echo "[$lang] a notch up came back to slide 1" || fail "$lang: the wheel up did not come back"
    xdotool mousemove $(wb_at "$show" 0.75 0.45) mousedown 1; sleep 0.1
    for _ in $(seq 8); do xdotool mousemove_relative -- -50 0; sleep 0.03; done
    xdotool mouseup 1; sleep 1
    shot "$out/$lang-whiteboard-60b-swiped.png"
    grep -q "\"name\": \"2 / 2\"" <("$py" "$dump" --app Skerrow --wait 1 --showing 2>/dev/null) && echo "[$lang] a swipe to the left went to slide 2" || fail "$lang: the swipe did not turn the page"
    xdotool key Left; sleep 1
    xdotool key Escape; sleep 1.2
    wb_dump "$lang" 61-after-show
    f="$out/$lang-whiteboard-61-after-show.jsonl"
    if [ -n "$(wb_exact "$f" "Presentation" "演示")" ]; then fail "$lang: Escape did not end the slide show"
    elif [ -n "$(wb_exact "$f" "Whiteboard" "白板")" ]; then echo "[$lang] Escape ended the show; the board is back, still open for editing"
    else fail "$lang: after the show the board is not shown"; fi
    # A press above the block ends editing.
    local blk; blk=$(wb_named "$f" "Whiteboard block" "白板块")
    if [ -n "$blk" ]; then
        read -r tx ty < <("$py" -c 'import json,sys; o=json.loads(sys.argv[1]); print(o["x"]+30, max(o["y"]-14, 5))' "$blk")
        xdotool mousemove "$tx" "$ty" click 1; sleep 1.5
    fi
}

# The slide board as stored: the two groups are frames, nothing else changed.
wb_check_present() {  # lang dir
    local lang=$1 dir=$2 stored="$out/whiteboard-walk-$1-slides.json"
    if ! "$build/bench/canvas_tool" --vault "$dir" --password-file "$dir.password" --boards "Slide deck" >"$stored" 2>"$stored.err"; then
        fail "$lang: canvas_tool does not read the slide board: $(head -1 "$stored.err")"; return
    fi
    "$py" - "$stored" <<'PY' || fail "$lang: the stored slide board is not as the walk left it"
import json, sys
out = json.load(open(sys.argv[1]))
boards = [b for b in out.get("boards") or [] if "board" in b]
if not boards: print("    no stored board in Slide deck"); sys.exit(1)
nodes = boards[0]["board"].get("nodes") or []
frames = sorted(n.get("label") for n in nodes if n.get("type") == "group" and n.get("is_frame"))
texts = sorted(n.get("text") for n in nodes if n.get("type") == "text")
print("    slide board: frames %s, cards %s, %d edges" % (frames, texts, len(boards[0]["board"].get("edges") or [])))
ends = sorted((e.get("from"), e.get("to")) for e in boards[0]["board"].get("edges") or [])
if frames != ["Act one", "Act two"] or texts != ["Backstage", "Cue", "Finale", "Opening"]: sys.exit(1)
if ends != [("c1", "c2"), ("c2", "c3"), ("c3", "c4")]: print("    edges %s" % ends); sys.exit(1)
if boards[0].get("edges_left_out"): print("    stored with %s edge(s) without ends" % boards[0]["edges_left_out"]); sys.exit(1)
PY
}

# A pasted board whose cards hold a key of the wrong type: the block says it cannot be read and
# refuses a double tap, the note's text takes an edit, and the stored board stays as pasted.
wb_damaged_data() { echo '{"version":2,"nodes":[{"id":"d1","type":"text","x":"left","y":0,"width":160,"height":60,"text":"Kept"}],"edges":[]}'; }
wb_damaged() {  # lang
    local lang=$1 f blk m
    if ! bk_open "$lang" "Damaged board"; then return; fi
    xdotool key ctrl+End; sleep 0.3
    paste_text "{\"v\":1,\"qv_block\":\"canvas\",\"data\":$(wb_damaged_data)}"; sleep 2
    wb_dump "$lang" 70-damaged
    f="$out/$lang-whiteboard-70-damaged.jsonl"
    blk=$(wb_named "$f" "This whiteboard could not be read" "此白板无法读取")
    if [ -z "$blk" ]; then fail "$lang: the damaged board does not say it cannot be read"; return; fi
    echo "[$lang] the damaged board reads: \"$(name_of "$blk")\""
    xdotool mousemove $(wb_at "$blk" 0.5 0.4) click --repeat 2 --delay 90 1
    m=$(wait_snack "could not be read" "无法读取") && echo "[$lang] a double tap on it says: \"$m\"" \
        || fail "$lang: a double tap on the damaged board said nothing"
    wb_dump "$lang" 71-damaged-tapped
    [ -n "$(wb_exact "$out/$lang-whiteboard-71-damaged-tapped.jsonl" "Whiteboard" "白板")" ] && fail "$lang: the damaged board opened for editing"
    # An edit elsewhere in the note: the end of the line above the board.
    read -r tx ty < <("$py" -c 'import json,sys; o=json.loads(sys.argv[1]); print(int(o["x"]+o["w"]*0.5), max(o["y"]-40, 5))' "$blk")
    xdotool mousemove "$tx" "$ty" click 1; sleep 0.5
    xdotool key End; sleep 0.2; xdotool type --delay 20 " edited"; sleep 2.5
    wb_dump "$lang" 72-damaged-edited
    if wait_editor_with "Kept as it came edited" 6 >/dev/null; then echo "[$lang] the note's text took an edit beside the damaged board"
    else fail "$lang: the note's text did not take an edit beside the damaged board"; fi
}

# The damaged board as stored: still not read, and its data as pasted, key for key.
wb_check_damaged() {  # lang dir
    local lang=$1 dir=$2 stored="$out/whiteboard-walk-$1-damaged.json"
    if ! "$build/bench/canvas_tool" --vault "$dir" --password-file "$dir.password" --boards "Damaged board" >"$stored" 2>"$stored.err"; then
        fail "$lang: canvas_tool does not read the note with the damaged board: $(head -1 "$stored.err")"; return
    fi
    "$py" - "$stored" "$(wb_damaged_data)" <<'PY' || fail "$lang: the damaged board was stored over"
import json, sys
out = json.load(open(sys.argv[1]))
boards = out.get("boards") or []
if len(boards) != 1: print("    boards: %s" % boards); sys.exit(1)
b = boards[0]
print("    damaged board stored: error %r" % b.get("error"))
if "error" not in b or b.get("stored") != json.loads(sys.argv[2]): print("    stored: %s" % b); sys.exit(1)
PY
}

check_whiteboard() {  # lang
    local lang=$1 dir; dir=$(wb_dir "$lang")
    rm -rf "$dir"
    cat >"$out/whiteboard-walk-notes.json" <<'JSON'
{"notes": [{"title": "Whiteboard walk", "body": "Start of the walk"},
           {"title": "Garden plan", "body": "Rows of beans and carrots"},
           {"title": "Slide deck", "body": "Two acts"},
           {"title": "Damaged board", "body": "Kept as it came"}]}
JSON
    make_vault "$dir" "$(wb_pw)" "$out/whiteboard-walk-notes.json"
    local theme=""
    [ "$lang" = zh ] && theme=', "themeMode": "dark", "editor": {"paperColorHex": "#1E1E1E", "fontColor": "#E0E0E0"}'
    CHECK=whiteboard-walk launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true$theme},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    if ! unlock_by_keyboard "$lang" "$(wb_pw)" "whiteboard-walk-unlock" || ! find_obj "push button" "Tags" "标签" >/dev/null; then
        fail "$lang: the vault did not open"; stop_program; return
    fi
    focus_window; sleep 1
    if ! bk_open "$lang" "Whiteboard walk"; then stop_program; return; fi
    xdotool key ctrl+End; sleep 0.3
    xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(wb_t "$lang" "Insert Whiteboard" "插入白板")"; sleep 0.6
    xdotool key Return; sleep 3
    wb_dump "$lang" 1-inserted
    local f="$out/$lang-whiteboard-1-inserted.jsonl" preview
    preview=$(wb_named "$f" "Whiteboard preview" "白板预览")
    if [ -z "$preview" ]; then fail "$lang: no whiteboard preview after \"Insert Whiteboard\""; bk_quit "$lang"; return; fi
    echo "[$lang] inserted: $(wb_block_name "$f")"
    xdotool mousemove $(wb_at "$preview" 0.5 0.5); sleep 0.8
    shot "$out/$lang-whiteboard-1-hover.png"

    # A double click opens the board.
    xdotool click --repeat 2 --delay 90 1; sleep 1.5
    wb_dump "$lang" 2-active
    f="$out/$lang-whiteboard-2-active.jsonl"
    local board; board=$(wb_exact "$f" "Whiteboard" "白板")
    case "$(name_of "$board")" in
        Whiteboard|白板) echo "[$lang] the double click opened the board for editing" ;;
        *) fail "$lang: no editable board after a double click on the preview ($(name_of "$board"))"; bk_quit "$lang"; return ;;
    esac
    for pair in "Add node|添加节点" "Fit to view|适应视图" "Default Line Style|默认线型" "Start Presentation|开始演示" "Snap to Grid|吸附网格" "Enter fullscreen|进入全屏" "Resize whiteboard|调整白板高度"; do
        local want; want=$(wb_t "$lang" "${pair%%|*}" "${pair#*|}")
        if grep -qF "\"name\": \"$want\"" "$f"; then echo "[$lang] named: $want"; else fail "$lang: no control named \"$want\" on the active block"; fi
    done

    # Two cards by double clicks, each with typed text.
    read -r ax ay < <(wb_at "$board" 0.35 0.35)
    read -r cx cy < <(wb_at "$board" 0.72 0.35)
    xdotool mousemove "$ax" "$ay" click --repeat 2 --delay 90 1; sleep 1
    if FIND_TRIES=2 find_obj text "Card text" "卡片文字" >/dev/null; then echo "[$lang] the new card is open for typing"
    else fail "$lang: no card text field after a double click on the board"; fi
    xdotool type --delay 40 "Alpha"; xdotool key Escape; sleep 0.6
    xdotool mousemove "$cx" "$cy" click --repeat 2 --delay 90 1; sleep 1
    xdotool type --delay 40 "Beta"; xdotool key Escape; sleep 0.6
    wb_dump "$lang" 3-two-cards
    echo "[$lang] after two cards: $(wb_block_name "$out/$lang-whiteboard-3-two-cards.jsonl")"

    # The first card dragged 60 down, then its lower right corner 40 right and 20 down.
    wb_drag "$ax" "$ay" "$ax" $((ay + 60))
    ay=$((ay + 60))
    wb_drag $((ax + 70)) $((ay + 22)) $((ax + 110)) $((ay + 42))
    xdotool mousemove $((ax + 20)) $((ay + 10)); sleep 0.6
    shot "$out/$lang-whiteboard-4-handles.png"
    # An edge from the second card's left point to the first card; Escape first puts away the
    # selection toolbar, which floats over the first card and may cover that point.
    xdotool key Escape; sleep 0.5
    xdotool mousemove "$cx" "$cy"; sleep 0.5
    wb_drag $((cx - 70)) "$cy" $((ax + 20)) $((ay + 10)) "$out/$lang-whiteboard-5-edge-drawn.png"
    # A marquee over empty board (Shift held), pictured while it is open.
    read -r mx my < <(wb_at "$board" 0.55 0.8)
    xdotool keydown shift
    wb_drag "$mx" "$my" $((mx + 120)) $((my + 40)) "$out/$lang-whiteboard-6-marquee.png"
    xdotool keyup shift
    wb_dump "$lang" 7-edited
    f="$out/$lang-whiteboard-7-edited.jsonl"
    echo "[$lang] after the drag, resize and edge: $(wb_block_name "$f")"

    # The second card deleted, then back with Ctrl+Z.
    xdotool mousemove "$cx" "$cy" click 1; sleep 0.5
    xdotool key Delete; sleep 1.2
    wb_dump "$lang" 8-deleted
    local deleted restored
    deleted=$(wb_block_name "$out/$lang-whiteboard-8-deleted.jsonl")
    xdotool key ctrl+z; sleep 1.5
    wb_dump "$lang" 9-undone
    restored=$(wb_block_name "$out/$lang-whiteboard-9-undone.jsonl")
    echo "[$lang] Delete: \"$deleted\"; Ctrl+Z: \"$restored\""
    case "$deleted" in *" 1 "*|*"1 张"*) ;; *) fail "$lang: Delete on the selected card did not take it away ($deleted)" ;; esac
    case "$restored" in *"2 cards, 1 link"*|*"2 张卡片，1 条连线"*) ;; *) fail "$lang: Ctrl+Z did not bring the card and its edge back ($restored)" ;; esac

    # Full screen: a third card there, then back.
    local full; full=$(FIND_TRIES=2 find_obj "push button" "Enter fullscreen" "进入全屏")
    if [ -n "$full" ]; then
        click_obj "$full"
        # The full-screen layer is built after the click is taken: on a loaded machine that took
        # more than the two seconds once waited, so the walk waits for its exit button to show.
        local add exit
        for _ in $(seq 20); do
            wb_dump "$lang" 10-fullscreen
            f="$out/$lang-whiteboard-10-fullscreen.jsonl"
            exit=$(wb_named "$f" "$(wb_t "$lang" "Exit fullscreen" "退出全屏")")
            [ -n "$exit" ] && break
            sleep 0.5
        done
        add=$(wb_leftmost "$f" "$(wb_t "$lang" "Add node" "添加节点")")
        if [ -n "$add" ] && [ -n "$exit" ]; then
            echo "[$lang] the full-screen view shows its rail and exit button"
            for pair in "Undo|撤销" "Redo|重做"; do
                grep -qF "\"name\": \"$(wb_t "$lang" "${pair%%|*}" "${pair#*|}")\"" "$f" || fail "$lang: the full-screen rail has no ${pair%%|*}"
            done
            # Add node opens its menu beside the rail; Enter takes its first entry, a text card.
            click_obj "$add"
            # Enter goes to the menu only once it shows.
            for _ in $(seq 20); do
                "$py" "$dump" --app Skerrow --wait 2 --showing --role "menu item" 2>/dev/null | grep -q . && break
                sleep 0.5
            done
            shot "$out/$lang-whiteboard-10b-add-node-menu.png"
            xdotool key Return; sleep 0.8
            xdotool type --delay 40 "Gamma"; xdotool key Escape; sleep 0.6
            wb_dump "$lang" 11-fullscreen-card
            click_obj "$exit"
        else
            fail "$lang: the full-screen view lacks \"Add card\" or \"Exit fullscreen\""; xdotool key Escape Escape
        fi
        # Back in the note once the full-screen layer has gone.
        for _ in $(seq 20); do
            wb_dump "$lang" 12-back
            f="$out/$lang-whiteboard-12-back.jsonl"
            [ -z "$(wb_named "$f" "$(wb_t "$lang" "Exit fullscreen" "退出全屏")")" ] && break
            sleep 0.5
        done
        if [ -n "$(wb_named "$f" "$(wb_t "$lang" "Exit fullscreen" "退出全屏")")" ]; then fail "$lang: the full-screen view did not close"
        else echo "[$lang] back from full screen: $(wb_block_name "$f")"; fi
        case "$(wb_block_name "$f")" in *"3 cards"*|*"3 张卡片"*) ;; *) fail "$lang: the full-screen card did not come back to the block" ;; esac
    else fail "$lang: no \"Enter fullscreen\" button on the active block"; fi

    f="$out/$lang-whiteboard-12-back.jsonl"
    board=$(wb_exact "$f" "Whiteboard" "白板")
    wb_commands "$lang"
    wb_note_ref "$lang"
    wb_files "$lang"
    wb_minimap "$lang"
    wb_dump "$lang" 27-commands-done
    f="$out/$lang-whiteboard-27-commands-done.jsonl"

    # A press outside (the note's first line) ends editing.
    local text; text=$(FIND_TRIES=2 find_obj text "Note text" "笔记正文")
    local blk; blk=$(wb_named "$f" "Whiteboard block" "白板块")
    if [ -n "$blk" ]; then
        read -r tx ty < <("$py" -c 'import json,sys; o=json.loads(sys.argv[1]); print(o["x"]+30, max(o["y"]-14, 5))' "$blk")
        xdotool mousemove "$tx" "$ty" click 1; sleep 1.5
    fi
    wb_dump "$lang" 13-preview
    if [ -n "$(wb_named "$out/$lang-whiteboard-13-preview.jsonl" "Whiteboard preview" "白板预览")" ]; then
        echo "[$lang] a press outside ended editing"
    else fail "$lang: a press outside the block did not end editing"; fi
    sleep 2
    wb_open_ref "$lang"
    wb_import "$lang"
    wb_present "$lang"
    wb_damaged "$lang"
    bk_quit "$lang"
    wb_check_import "$lang" "$dir"
    wb_check_present "$lang" "$dir"
    wb_check_damaged "$lang" "$dir"

    # The stored note read back as the app reads it, each whiteboard block's board.
    local stored="$out/whiteboard-walk-$lang-boards.json"
    if ! "$build/bench/canvas_tool" --vault "$dir" --password-file "$dir.password" --boards "Whiteboard walk" >"$stored" 2>"$stored.err"; then
        fail "$lang: canvas_tool does not read the stored boards: $(head -1 "$stored.err")"; return
    fi
    "$py" - "$stored" <<'PY' || fail "$lang: the stored whiteboard is not as the walk left it"
import json, sys
out = json.load(open(sys.argv[1]))
for entry in out.get("boards") or []:
        if "error" in entry:
            print("    the board does not read: %s" % entry["error"]); sys.exit(1)
        data = entry.get("board") or {}
        nodes = data.get("nodes") or []
        cards = [x for x in nodes if x.get("type", "text") == "text"]
        groups = [x for x in nodes if x.get("type") == "group"]
        texts = sorted((x.get("text") or "") for x in cards)
        edges = data.get("edges") or []
        vp = data.get("viewport") or {}
        print("    stored board: cards %s, %d group(s), %d edge(s), embed_height %s" % (texts, len(groups), len(edges), vp.get("embed_height")))
        def problem(what):
            print("    " + what); sys.exit(1)
        if texts != ["Alpha", "Alpha", "Alpha", "Beta", "Beta", "Gamma"]:
            problem("the cards are not the three, the pasted pair and the duplicated Alpha")
        if vp.get("embed_height") is None:
            problem("no embed_height")
        alphas = [x for x in cards if x.get("text") == "Alpha"]
        betas = [x for x in cards if x.get("text") == "Beta"]
        a, b = alphas[0], betas[0]
        print("    Alpha at %s,%s size %sx%s, %s %s; Beta at %s,%s, %s %s" % (a.get("x"), a.get("y"), a.get("width"), a.get("height"),
              a.get("color"), a.get("shape"), b.get("x"), b.get("y"), b.get("color"), b.get("shape")))
        if a.get("width", 0) <= 140: problem("Alpha lost its resize")
        for c in alphas + betas:
            if (c.get("color") or "").upper() != "#FFCDD2" or c.get("shape") != "hexagon":
                problem("a card of the selection or its copies is not #FFCDD2 and hexagon: %s" % c)
        if a.get("y") != b.get("y"): problem("Align Top left Alpha at y %s and Beta at %s" % (a.get("y"), b.get("y")))
        xs = sorted(c.get("x") for c in alphas)
        if xs != [a["x"], a["x"] + 30, a["x"] + 60]: problem("the pasted and duplicated Alpha are not at +30 and +60: %s" % xs)
        refs = [x for x in nodes if x.get("type") == "note_ref"]
        if len(refs) != 1 or refs[0].get("target_title") != "Garden plan" or not refs[0].get("target_note_id"):
            problem("the board does not hold one reference card to Garden plan: %s" % refs)
        print("    reference card: %s -> %s" % (refs[0].get("target_title"), refs[0].get("target_note_id")))
        ids = [x["id"] for x in nodes]
        if len(set(ids)) != len(ids): problem("two nodes share an id")
        if len(groups) != 1 or (groups[0].get("children") or []) != [alphas[2]["id"]]:
            problem("the group does not hold just the duplicated Alpha: %s" % groups)
        if len(edges) != 2: problem("the edges are not the first and the pasted one: %s" % edges)
        first = [e for e in edges if e.get("from") == b["id"]]
        if not first or first[0].get("arrow_mode") != "both" or first[0].get("style") != "orthogonal" or first[0].get("stroke_width") != 3:
            problem("the first edge lacks the panel's arrows, style and width: %s" % first)
        print("    edge: %s" % first[0])
        sys.exit(0)
print("    no stored whiteboard")
sys.exit(1)
PY
}
