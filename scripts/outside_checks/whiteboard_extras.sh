# The whiteboard's extras, walked as a new user would, with the AI stand-in (tests/support/ai_standin.py)
# on 127.0.0.1 in "ai.baseUrl": a whiteboard inserted from the palette and opened; the rail's
# "AI Generate" asks for a topic (typed, Enter), shows its progress card and puts the stand-in's
# board on the whiteboard; the rail's "Add decoration" opens the sticker picker, the star lands
# in the view with its handles and toolbar, and "]" twice turns it by 30 degrees; a sticky note
# from the picker is turned back by "[" twice and its text typed (Enter opens the field, turned
# with the note; Ctrl+Enter keeps it); a picture of the sticker library (put there by
# bench/sticker_tool) is placed from the picker's My Library and shows on the board. The rail's "Add node" menu, reached by Tab and taken by the
# arrows, adds a picture ("Add Image") and a file ("Add File") through the file dialog (a typed
# path): the cards are read over the accessibility tree (name, kind and size). The window
# narrowed: the bottom slot holds the mode bar, whose toggle selects every card, whose More opens
# the sheet of further commands and its "Export JSON Canvas" (a typed path, read back; the next
# export's chooser, "Export as Image", opens in that file's folder; the picture it writes shows
# the library's picture, read from its pixels), whose
# More > "Default Line Style" sheet sets "Orthogonal", and whose Done ends canvas mode. The
# stored note is read back with bench/canvas_tool: the generated cards with their hub, the
# edges, the picture and file cards with their attachments, the turned sticker, the turned sticky
# note with its text and the default line style; the exported file's picture and file beside it.
# bench/sticker_tool reads the board's library picture back: its "sha256" is the file's, and the
# vault's decoration blob of that name holds the picture (another machine shows it from there).
# A second vault takes in a JSON Canvas file with a card of 50 MB of text: the import tells of the
# cut, the board opens, its other cards read over the accessibility tree, the stored card is cut.
# Screenshots of each step are looked at; the Chinese run is on dark paper.

. "$here/outside_checks/whiteboard.sh"

we_dump() {  # lang label
    "$py" "$dump" --app Skerrow --wait 2 --showing >"$out/$1-wbextras-$2.jsonl" 2>/dev/null
    shot "$out/$1-wbextras-$2.png"
}

# A sheet's row by name (48 high; the rail under the sheet has buttons of the same names).
we_sheet_row() {  # dumpfile name
    "$py" -c '
import json, sys
for l in open(sys.argv[1], encoding="utf-8"):
    o = json.loads(l)
    if o.get("role") == "push button" and o.get("name") == sys.argv[2] and o.get("h") == 48:
        print(l.strip()); break' "$1" "$2"
}

# A picture or file card from the rail's "Add node" menu (Tab to the button, Space, the arrows,
# Return) and the file dialog's typed path.
we_add_file_card() {  # lang en zh path label
    local lang=$1 ev="$out/$1-wbextras-$5.events" items live
    # A click on an empty part of the board lets the selection go (a sticky note's toolbar and
    # handles, a new card's toolbar) and gives the board the keys; the keyboard does the rest.
    we_dump "$lang" "$5-before"
    live=$(wb_exact "$out/$lang-wbextras-$5-before.jsonl" "$(wb_t "$lang" "Whiteboard" "白板")")
    [ -n "$live" ] && { xdotool mousemove $(wb_at "$live" 0.3 0.55) click 1; sleep 0.8; }
    if ! TAB_LIMIT=40 tab_to "push button" "Add node" "添加节点"; then
        fail "$lang: Tab does not reach the rail's Add node (the focus: $(describe_focus))"; return 1
    fi
    items=$(menu_after "$ev" space)
    echo "[$lang] the rail's Add node menu: $items"
    shot "$out/$lang-wbextras-$5-menu.png"
    # The arrows from the entry that has the focus now (the last one the events name) to the one wanted.
    local downs
    downs=$("$py" - "$ev" "$2" "$3" <<'PY'
import json, sys
events = [o for o in map(json.loads, open(sys.argv[1], encoding="utf-8")) if o.get("role") == "menu item"]
items = []
for o in events:
    if o["name"] not in items: items.append(o["name"])
now = [o["name"] for o in events if "focused" in o["states"]]
want = [i for i, n in enumerate(items) if n in sys.argv[2:]]
if not now or not want: sys.exit(1)
print((want[0] - items.index(now[-1])) % len(items))
PY
    ) || { fail "$lang: the rail's Add node menu offers no $2 ($items)"; xdotool key Escape; return 1; }
    for _ in $(seq "$downs"); do xdotool key Down; sleep 0.15; done
    xdotool key Return
    if ! FIND_TRIES=6 find_obj text "File name:" "文件名：" >/dev/null; then fail "$lang: $2 opened no file dialog"; return 1; fi
    wb_type_path "$4" "$out/$lang-wbextras-$5-dialog.png"
    sleep 2
}

# The picture and the file the walk puts on the board.
we_card_files() {  # dir
    mkdir -p "$1"
    "$py" - "$1/harbour-map.png" <<'PY'
import sys
from PIL import Image, ImageDraw
im = Image.new("RGB", (640, 420), (40, 110, 170))
d = ImageDraw.Draw(im)
d.rectangle([0, 300, 640, 420], fill=(230, 200, 120))
d.ellipse([420, 40, 540, 160], fill=(250, 220, 60))
d.polygon([(120, 300), (220, 120), (320, 300)], fill=(240, 240, 240))
im.save(sys.argv[1])
PY
    "$py" -c 'import sys; open(sys.argv[1], "wb").write(b"%PDF-1.4\n% the harbour timetable\n" + b"x" * 5000)' "$1/timetable.pdf"
}

check_whiteboard_extras() {  # lang
    local lang=$1 dir="$out/wbextras-$1" stub_log="$out/$1-wbextras-stub.jsonl" f obj m
    rm -rf "$dir" "$stub_log"
    cat >"$out/wbextras-notes.json" <<'JSON'
{"notes": [{"title": "Board extras", "body": "Start of the walk"}]}
JSON
    make_vault "$dir" "$(wb_pw)" "$out/wbextras-notes.json"
    "$py" "$root/tests/support/ai_standin.py" --port 0 --delay 2 --log "$stub_log" >"$out/$lang-wbextras-stub.out" 2>&1 &
    local stub=$!
    own_pid "$stub"
    local url=""
    for _ in $(seq 50); do url=$(head -1 "$out/$lang-wbextras-stub.out" 2>/dev/null); [ -n "$url" ] && break; sleep 0.1; done
    [ -n "$url" ] || { fail "$lang: the AI stand-in did not start"; return; }
    local theme=""
    [ "$lang" = zh ] && theme=', "themeMode": "dark", "editor": {"paperColorHex": "#1E1E1E", "fontColor": "#E0E0E0"}'
    CHECK=whiteboard_extras launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false$theme,
 \"ai\": {\"enabled\": true, \"providerType\": \"openai\", \"apiKey\": \"sk-standin-walk-0001\", \"baseUrl\": \"${url}v1\", \"model\": \"stub\"}},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    if ! unlock_by_keyboard "$lang" "$(wb_pw)" "wbextras-unlock" || ! find_obj "push button" "Tags" "标签" >/dev/null; then
        fail "$lang: the vault did not open"; stop_program; end_pid "$stub"; return
    fi
    focus_window; sleep 1
    # A picture of this machine's sticker library, put there by sticker_tool while the program runs.
    local flag="$out/wbextras-flag-$lang.png" flag_name="Harbour flag $lang"
    "$py" - "$flag" <<'PY'
import sys
from PIL import Image, ImageDraw
im = Image.new("RGBA", (96, 96), (0, 0, 0, 0))
ImageDraw.Draw(im).ellipse([4, 4, 92, 92], fill=(220, 0, 220, 255))
im.save(sys.argv[1])
PY
    env HOME="$profile/home" XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" \
        "$build/bench/sticker_tool" --add "$flag" --name "$flag_name" >"$out/wbextras-$lang-flag.out" 2>&1 ||
        fail "$lang: sticker_tool --add: $(head -1 "$out/wbextras-$lang-flag.out")"
    if ! bk_open "$lang" "Board extras"; then stop_program; end_pid "$stub"; return; fi
    xdotool key ctrl+End; sleep 0.3
    xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(wb_t "$lang" "Insert Whiteboard" "插入白板")"; sleep 0.6
    xdotool key Return; sleep 3
    we_dump "$lang" 1-inserted
    f="$out/$lang-wbextras-1-inserted.jsonl"
    local preview; preview=$(wb_named "$f" "Whiteboard preview" "白板预览")
    if [ -z "$preview" ]; then fail "$lang: no whiteboard after \"Insert Whiteboard\""; bk_quit "$lang"; end_pid "$stub"; return; fi
    # The page scrolled first (the wheel over its margin): the rail's lower buttons in sight.
    xdotool mousemove $(wb_at "$preview" 0 0.5); xdotool mousemove_relative -- -25 0
    for _ in $(seq 8); do xdotool click 5; sleep 0.1; done; sleep 0.8
    we_dump "$lang" 1b-scrolled
    preview=$(wb_named "$out/$lang-wbextras-1b-scrolled.jsonl" "Whiteboard preview" "白板预览")
    [ -n "$preview" ] || { fail "$lang: the whiteboard went when the page scrolled"; bk_quit "$lang"; end_pid "$stub"; return; }
    xdotool mousemove $(wb_at "$preview" 0.5 0.5) click --repeat 2 --delay 90 1; sleep 1.5

    # AI generation from the rail: the topic dialog, its progress card, the answer on the board.
    # The rail scrolls within a short board: the wheel over it brings its lower buttons up.
    we_rail_wheel() {  # button (4 up, 5 down)
        local node; node=$(FIND_TRIES=4 find_obj "push button" "Add node" "添加节点") || node=$(FIND_TRIES=2 find_obj "push button" "Snap to Grid" "吸附网格") || return 0
        xdotool mousemove $(centre "$node"); for _ in $(seq 10); do xdotool click "$1"; sleep 0.05; done; sleep 0.5
    }
    # A rail button in the rail's sight once its scrolling has settled (a busy machine takes a
    # while over the wheel's steps): the click goes where the button is shown.
    we_rail_button() {  # en zh
        local i f
        for i in $(seq 8); do
            f="$out/$lang-wbextras-rail-$i.jsonl"
            "$py" "$dump" --app Skerrow --wait 1 --showing >"$f" 2>/dev/null
            "$py" - "$f" "$(wb_t "$lang" "Whiteboard tools" "白板工具")" "$(wb_t "$lang" "$1" "$2")" <<'PY' && return 0
import json, sys
rail = button = None
for l in open(sys.argv[1], encoding="utf-8"):
    o = json.loads(l)
    if o.get("name") == sys.argv[2] and o.get("w", 0) > 0 and rail is None: rail = o
    if o.get("role") == "push button" and o.get("name") == sys.argv[3] and o.get("w", 0) > 0 and button is None: button = o
if not rail or not button or not (rail["y"] <= button["y"] and button["y"] + button["h"] <= rail["y"] + rail["h"]): sys.exit(1)
print(json.dumps(button))
PY
            sleep 0.5
        done
        return 1
    }
    we_rail_wheel 5
    if ! obj=$(we_rail_button "AI Generate" "AI 生成"); then
        we_dump "$lang" 2-no-ai; fail "$lang: the rail shows no AI Generate with AI configured"; bk_quit "$lang"; end_pid "$stub"; return
    fi
    click_obj "$obj"; sleep 1
    if ! FIND_TRIES=4 find_obj text "Topic" "主题" >/dev/null; then
        we_dump "$lang" 2-no-dialog; fail "$lang: AI Generate opened no topic dialog"; xdotool key Escape; bk_quit "$lang"; end_pid "$stub"; return
    fi
    local topic; topic=$(wb_t "$lang" "Harbour life" "港口生活")
    paste_text "$topic"; sleep 0.5
    we_dump "$lang" 2-ai-topic
    xdotool key Return; sleep 0.8
    we_dump "$lang" 3-ai-progress
    if grep -qF "\"name\": \"$(wb_t "$lang" "AI is generating..." "AI 正在生成...")\"" "$out/$lang-wbextras-3-ai-progress.jsonl"; then
        echo "[$lang] the progress card shows while the stand-in answers"
    else fail "$lang: no progress card while the answer is awaited"; fi
    local name=""
    for _ in $(seq 20); do
        sleep 0.5
        we_dump "$lang" 4-ai-done
        name=$(wb_block_name "$out/$lang-wbextras-4-ai-done.jsonl")
        case "$name" in *" 6 cards"*|*"6 张卡片"*) break ;; esac
    done
    echo "[$lang] after AI Generate: $name"
    case "$name" in *" 6 cards"*|*"6 张卡片"*) ;; *) fail "$lang: the stand-in's six cards did not come onto the board ($name)" ;; esac
    grep -qF "\"name\": \"$(wb_t "$lang" "AI is generating..." "AI 正在生成...")\"" "$out/$lang-wbextras-4-ai-done.jsonl" &&
        fail "$lang: the progress card stayed after the answer"
    sleep 2  # the layout that follows
    shot "$out/$lang-wbextras-5-ai-laid-out.png"

    # A sticker from the rail: the picker, the star in the middle of the view, its handles and toolbar.
    we_rail_wheel 4
    if obj=$(FIND_TRIES=4 find_obj "push button" "Add decoration" "添加装饰"); then
        click_obj "$obj"; sleep 1
        we_dump "$lang" 6-sticker-picker
        if obj=$(FIND_TRIES=4 find_obj "push button" "Star" "星星"); then
            click_obj "$obj"; sleep 1
            we_dump "$lang" 7-sticker
            if [ -n "$(wb_named "$out/$lang-wbextras-7-sticker.jsonl" "$(wb_t "$lang" "Decoration toolbar" "装饰工具栏")")" ]; then
                echo "[$lang] the placed sticker shows its toolbar"
            else fail "$lang: no decoration toolbar over the placed sticker"; fi
            for pair in "Colour|颜色" "Opacity|不透明度" "Delete|删除"; do
                grep -qF "\"name\": \"$(wb_t "$lang" "${pair%%|*}" "${pair#*|}")\"" "$out/$lang-wbextras-7-sticker.jsonl" ||
                    fail "$lang: the decoration toolbar has no ${pair%%|*}"
            done
            # The handles' work by keyboard: "]" twice turns the selected sticker by 30 degrees.
            xdotool key bracketright; sleep 0.3; xdotool key bracketright; sleep 0.8
            shot "$out/$lang-wbextras-7b-sticker-turned.png"
            # A sticky note turned back by "[" twice, then Enter: its text typed turned with it.
            if obj=$(FIND_TRIES=4 find_obj "push button" "Add decoration" "添加装饰"); then
                click_obj "$obj"; sleep 1
                # The panel lists the sticky notes under their pack's chip, below the fold otherwise.
                if chip=$(FIND_TRIES=2 find_obj "check box" "Sticky Notes" "便签"); then click_obj "$chip"; sleep 0.6; fi
                if obj=$(FIND_TRIES=4 find_obj "push button" "Yellow sticky note" "黄色便签"); then
                    click_obj "$obj"; sleep 1
                    xdotool key bracketleft; sleep 0.3; xdotool key bracketleft; sleep 0.5
                    xdotool key Return; sleep 0.8
                    paste_text "$(wb_t "$lang" "Tilted words" "倾斜的字")"; sleep 0.6
                    shot "$out/$lang-wbextras-7c-sticky-turned-typing.png"
                    xdotool key ctrl+Return; sleep 1
                    shot "$out/$lang-wbextras-7d-sticky-kept.png"
                else fail "$lang: the sticker picker offers no Yellow sticky note"; xdotool key Escape; fi
            else fail "$lang: the rail shows no Add decoration with a sticker on the board"; fi
            # The library's picture: the picker's My Library chip, its tile; it lands in the view.
            if obj=$(FIND_TRIES=4 find_obj "push button" "Add decoration" "添加装饰"); then
                click_obj "$obj"; sleep 1
                if chip=$(FIND_TRIES=4 find_obj "check box" "My Library" "我的素材"); then click_obj "$chip"; sleep 0.8; fi
                if obj=$(FIND_TRIES=6 find_obj "push button" "$flag_name"); then
                    click_obj "$obj"; sleep 2
                    shot "$out/$lang-wbextras-7h-library-picture.png"
                    we_dump "$lang" 7h-library-picture
                    echo "[$lang] the library's picture \"$flag_name\" placed from the picker's My Library"
                else fail "$lang: the picker's My Library shows no tile \"$flag_name\""; xdotool key Escape; fi
            else fail "$lang: the rail shows no Add decoration for the library's picture"; fi
        else fail "$lang: the sticker picker offers no Star"; xdotool key Escape; fi
    else fail "$lang: the rail shows no Add decoration"; fi

    # A picture and a file from the rail's Add node menu, by keyboard and the file dialog.
    local files="$out/wbextras-files-$lang"; we_card_files "$files"
    we_add_file_card "$lang" "Add Image" "添加图片" "$files/harbour-map.png" 7e-add-image
    we_add_file_card "$lang" "Add File" "添加文件" "$files/timetable.pdf" 7f-add-file
    sleep 1.5
    we_dump "$lang" 7g-file-cards
    "$py" - "$out/$lang-wbextras-7g-file-cards.jsonl" "$(wb_t "$lang" "Picture" "图片")" "$(wb_t "$lang" "File" "文件")" <<'PY' ||
import json, sys
cards = {o["name"]: o for o in map(json.loads, open(sys.argv[1], encoding="utf-8")) if o.get("role") == "list item"}
pic, doc = cards.get("harbour-map.png"), cards.get("timetable.pdf")
if not pic or not doc: print("    cards: %s" % sorted(cards)); sys.exit(1)
print("    the picture card: %r, %r; the file card: %r, %r" % (pic["name"], pic["description"], doc["name"], doc["description"]))
if not pic["description"].startswith(sys.argv[2]) or not doc["description"].startswith(sys.argv[3]): sys.exit(1)
import re
if not re.search(r"\d( [kKMG]?B| 字节)", doc["description"]): sys.exit(1)  # its size, once read from the vault
PY
        fail "$lang: the accessibility tree does not list the picture and file cards with their kinds and sizes"
    # The new card's selection goes, as the narrow window's steps begin with none.
    obj=$(wb_exact "$out/$lang-wbextras-7g-file-cards.jsonl" "$(wb_t "$lang" "Whiteboard" "白板")")
    [ -n "$obj" ] && { xdotool mousemove $(wb_at "$obj" 0.3 0.55) click 1; sleep 0.8; }

    # The narrow window: the mode bar in the bottom slot while the board is in canvas mode.
    focus_window
    xdotool windowsize "$wid" 600 780; sleep 2.5
    we_dump "$lang" 8-narrow
    f="$out/$lang-wbextras-8-narrow.jsonl"
    local bar; bar=$(wb_named "$f" "$(wb_t "$lang" "Whiteboard toolbar" "白板工具栏")")
    if [ -z "$bar" ]; then
        fail "$lang: no mode bar in the narrow window while the board is in canvas mode"
    else
        echo "[$lang] the mode bar at $(wb_at "$bar" 0 0), $(wb_at "$bar" 1 1)"
        n=$(wb_unnamed "$f" "$bar"); [ "$n" = 0 ] && echo "[$lang] the mode bar's buttons are all named" || fail "$lang: $n unnamed mode bar button(s)"
        if obj=$(grep -F "\"name\": \"$(wb_t "$lang" "Select all" "全选")\"" "$f" | head -1) && [ -n "$obj" ]; then
            click_obj "$obj"; sleep 0.8
            FIND_TRIES=4 find_obj "push button" "Deselect all" "取消选择" >/dev/null && echo "[$lang] Select all selected the cards: the toggle reads Deselect all" ||
                fail "$lang: the toggle did not turn into Deselect all"
        else fail "$lang: the mode bar has no Select all"; fi
        shot "$out/$lang-wbextras-9-narrow-selected.png"
        # The home page's file command: More opens the board's menu, Export JSON Canvas.
        local canvas="$out/$lang-wbextras-export.canvas"; rm -f "$canvas"
        # The bar's own More (the narrow page's bottom bar has one too).
        obj=$(grep -F "\"name\": \"$(wb_t "$lang" "More" "更多")\"" "$f" | "$py" -c '
import json, sys
bar = json.loads(sys.argv[1])
for l in sys.stdin:
    o = json.loads(l)
    # Its 40 x 40 buttons, not those of the page bar under it.
    if o.get("role") == "push button" and o.get("w") == 40 and bar["y"] <= o["y"] + o["h"] / 2 < bar["y"] + bar["h"]:
        print(l.strip()); break' "$bar")
        local more="$obj"
        if [ -n "$obj" ]; then
            click_obj "$obj"; sleep 1
            we_dump "$lang" 10-more-sheet
            f="$out/$lang-wbextras-10-more-sheet.jsonl"
            if [ -n "$(wb_named "$f" "$(wb_t "$lang" "More" "更多")" | grep -F '"role": "panel"')" ] || grep -qF "\"name\": \"$(wb_t "$lang" "Default Line Style" "默认线型")\"" "$f"; then
                local rows=0
                for pair in "Add Web Embed|添加网页嵌入" "Paste|粘贴" "Cut|剪切" "Duplicate|创建副本" "Create Group|创建分组" "Auto layout|自动布局" \
                    "Default Line Style|默认线型" "Import JSON Canvas|导入 JSON Canvas" "Export JSON Canvas|导出 JSON Canvas" "Export as Image|导出为图片" "AI Generate|AI 生成"; do
                    grep -qF "\"name\": \"$(wb_t "$lang" "${pair%%|*}" "${pair#*|}")\"" "$f" && rows=$((rows + 1)) || fail "$lang: the More sheet has no ${pair%%|*}"
                done
                echo "[$lang] More opened the sheet of further commands: $rows of 11 rows"
            else fail "$lang: More opened no sheet"; fi
            if obj=$(FIND_TRIES=4 find_obj "push button" "Export JSON Canvas" "导出 JSON Canvas"); then
                click_obj "$obj"
                wb_type_path "$canvas" "$out/$lang-wbextras-11-export-dialog.png"
                m=$(wait_snack "JSON Canvas") && echo "[$lang] the mode bar's More > Export JSON Canvas: \"$m\"" || fail "$lang: the export showed no message"
                "$py" - "$canvas" <<'PY' || fail "$lang: the exported file does not read back"
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
assert len(d["nodes"]) == 8 and len(d["edges"]) >= 5, (len(d["nodes"]), len(d["edges"]))
import os
here = os.path.dirname(sys.argv[1])
files = [n["file"] for n in d["nodes"] if n.get("type") == "file"]
assert sorted(os.path.basename(f) for f in files) == ["harbour-map.png", "timetable.pdf"], files
for f in files:
    assert not os.path.isabs(f) and ".." not in f and os.path.getsize(os.path.join(here, f)) > 1000, f
print("    exported from the narrow window: %d nodes, %d edges, files beside it: %s" % (len(d["nodes"]), len(d["edges"]), files))
PY
            else fail "$lang: the More sheet offers no Export JSON Canvas"; xdotool key Escape; fi
            # The board's next export (as an image) opens where that one went: the chooser's
            # "Look in" box names the folder; Escape cancels it.
            click_obj "$more"; sleep 1
            if obj=$(FIND_TRIES=4 find_obj "push button" "Export as Image" "导出为图片"); then
                click_obj "$obj"
                if FIND_TRIES=6 find_obj text "File name:" "文件名：" >/dev/null; then
                    shot "$out/$lang-wbextras-11b-image-chooser.png"
                    local lookin; lookin=$("$py" "$dump" --app Skerrow --wait 2 --showing --role "combo box" 2>/dev/null |
                        "$py" -c 'import json, sys
print("\n".join(json.loads(l)["name"] for l in sys.stdin))')
                    if printf '%s\n' "$lookin" | grep -qxF "$(dirname "$canvas")"; then echo "[$lang] the image export chooser opens where the JSON Canvas went: $(dirname "$canvas")"
                    else fail "$lang: the image export chooser opens in \"$(printf '%s' "$lookin" | tr '\n' '|')\", not $(dirname "$canvas") where the JSON Canvas went"; fi
                    # The picture written: the library's picture on it is painted (the board's
                    # note's vault copy), not its placeholder.
                    local picture="$out/$lang-wbextras-export.png"; rm -f "$picture"
                    wb_type_path "$picture" "$out/$lang-wbextras-11c-image-path.png"
                    m=$(wait_snack "Image export" "图片导出") && echo "[$lang] the mode bar's More > Export as Image: \"$m\"" || fail "$lang: Export as Image showed no message"
                    "$py" - "$picture" <<'PY' || fail "$lang: the exported picture does not show the library's picture"
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGBA")
px = im.load()
# The flag's magenta (220, 0, 220) as painted (a shade off it): red and blue high, green low.
flag = sum(1 for y in range(im.height) for x in range(im.width)
           if px[x, y][3] > 200 and px[x, y][0] > 180 and px[x, y][2] > 150 and px[x, y][1] < 90)
print("    the exported picture: %dx%d, %d pixels of the library's picture" % (im.width, im.height, flag))
sys.exit(0 if flag > 400 else 1)
PY
                else fail "$lang: Export as Image opened no chooser"; fi
            else fail "$lang: the More sheet offers no Export as Image"; xdotool key Escape; fi
            # More > Default Line Style: the second sheet, Bezier checked, Orthogonal chosen.
            click_obj "$more"; sleep 1
            we_dump "$lang" 10b-more-again
            obj=$(we_sheet_row "$out/$lang-wbextras-10b-more-again.jsonl" "$(wb_t "$lang" "Default Line Style" "默认线型")")
            if [ -n "$obj" ]; then
                click_obj "$obj"; sleep 1
                we_dump "$lang" 10c-line-style-sheet
                f="$out/$lang-wbextras-10c-line-style-sheet.jsonl"
                for pair in "Bezier|贝塞尔曲线" "Straight|直线" "Orthogonal|正交折线" "Bracket|括号" "Apply default to all edges|应用默认线型到所有连线"; do
                    grep -qF "\"name\": \"$(wb_t "$lang" "${pair%%|*}" "${pair#*|}")\"" "$f" || fail "$lang: the line style sheet has no ${pair%%|*}"
                done
                obj=$(we_sheet_row "$f" "$(wb_t "$lang" "Orthogonal" "正交折线")")
                if [ -n "$obj" ]; then
                    click_obj "$obj"; sleep 1.2
                    shot "$out/$lang-wbextras-10d-orthogonal.png"
                    echo "[$lang] the line style sheet set Orthogonal"
                else fail "$lang: the line style sheet offers no Orthogonal"; xdotool key Escape; fi
            else fail "$lang: the More sheet offers no Default Line Style"; xdotool key Escape; fi
        else fail "$lang: the mode bar has no More"; fi
        # Done ends canvas mode: the bar goes, the preview comes back.
        if obj=$(FIND_TRIES=4 find_obj "push button" "Done" "完成"); then
            click_obj "$obj"; sleep 1.5
            we_dump "$lang" 12-done
            f="$out/$lang-wbextras-12-done.jsonl"
            [ -n "$(wb_named "$f" "$(wb_t "$lang" "Whiteboard toolbar" "白板工具栏")")" ] && fail "$lang: the mode bar stayed after Done"
            [ -n "$(wb_named "$f" "Whiteboard preview" "白板预览")" ] && echo "[$lang] Done left canvas mode: the preview shows, the bar is gone" ||
                fail "$lang: Done did not end canvas mode"
        else fail "$lang: the mode bar has no Done"; fi
    fi
    bk_quit "$lang"
    end_pid "$stub"
    echo "[$lang] stand-in requests: $(wc -l <"$stub_log" 2>/dev/null || echo 0)"

    # The stored note as the app reads it: the generated cards, their hub and edges, the sticker.
    local stored="$out/wbextras-$lang-boards.json"
    if ! "$build/bench/canvas_tool" --vault "$dir" --password-file "$dir.password" --boards "Board extras" >"$stored" 2>"$stored.err"; then
        fail "$lang: canvas_tool does not read the stored board: $(head -1 "$stored.err")"; return
    fi
    local flag_sha; flag_sha=$(sha256sum "$flag" | cut -d' ' -f1)
    TOPIC="$topic" NOTE="$(wb_t "$lang" "Tilted words" "倾斜的字")" FLAG_SHA="$flag_sha" "$py" - "$stored" "$stub_log" <<'PY' || fail "$lang: the stored whiteboard is not as the walk left it"
import json, os, sys
out = json.load(open(sys.argv[1]))
boards = [b for b in out.get("boards") or [] if "board" in b]
if not boards: print("    no stored whiteboard"); sys.exit(1)
data = boards[0]["board"]
nodes, edges, decos = data.get("nodes") or [], data.get("edges") or [], data.get("decorations") or []
cards = [n for n in nodes if n.get("type") == "image"]
nodes = [n for n in nodes if n.get("type") != "image"]
texts = sorted(n.get("text") or "" for n in nodes)
by_name = {(n.get("resource_id") or n.get("resourceId")): n.get("mime") for n in cards}
print("    picture and file cards: %s" % by_name)
if by_name != {"harbour-map.png": "image/png", "timetable.pdf": "application/pdf"}:
    print("    the stored board does not hold the picture and file cards"); sys.exit(1)
print("    stored board: cards %s, %d edges, decorations %s" % (texts, len(edges), [(d.get("id"), d.get("kind"), d.get("resource_id")) for d in decos]))
def problem(what):
    print("    " + what); sys.exit(1)
if len(nodes) != 6 or os.environ["TOPIC"] not in texts: problem("not the stand-in's six cards with the topic")
hubs = [n for n in nodes if n.get("shape") == "hexagon"]
if len(hubs) != 1 or hubs[0].get("text") != os.environ["TOPIC"]: problem("the topic is not the one hexagon hub: %s" % hubs)
ids = {n["id"] for n in nodes}
if len(edges) != 5 or any(e.get("from") not in ids or e.get("to") not in ids for e in edges): problem("the edges are not the five to the hub")
stars = [d for d in decos if d.get("resource_id") in ("star", "sticker-star")]  # the catalogue's id, or the earlier one
notes = [d for d in decos if d.get("kind") == "sticky_note"]
users = [d for d in decos if (d.get("resource_id") or "").startswith("user-")]
if len(decos) != 3 or len(stars) != 1 or len(notes) != 1 or len(users) != 1 or not all(d["id"].startswith("cdeco-") for d in decos):
    problem("the board does not hold the one star sticker, the one sticky note and the one library picture")
flag_sha = (users[0].get("extras") or {}).get("sha256")
if flag_sha != os.environ["FLAG_SHA"]:
    problem("the library picture's sha256 is %r, not the file's %s" % (flag_sha, os.environ["FLAG_SHA"]))
print("    the library picture %s names its vault copy %s" % (users[0]["resource_id"], flag_sha))
note_turn = (notes[0].get("transform") or {}).get("rotation") or 0
note_text = (notes[0].get("extras") or {}).get("text")
if abs(note_turn + 0.5235987756) > 1e-6 or note_text != os.environ["NOTE"]:
    problem("the sticky note is not turned back 30 degrees with its typed text: %s %r" % (note_turn, note_text))
print("    the sticky note turned %.4f, its text %r" % (note_turn, note_text))
turn = (stars[0].get("transform") or {}).get("rotation") or 0
if abs(turn - 0.5235987756) > 1e-6: problem("the sticker is not turned by 30 degrees: %s" % turn)
style = (data.get("viewport") or {}).get("default_edge_style")
if style != "orthogonal": problem("the default line style is not orthogonal: %s (%s)" % (style, data.get("viewport")))
print("    the sticker turned %.4f, the default line style %s" % (turn, style))
log = [json.loads(l) for l in open(sys.argv[2], encoding="utf-8")]
canvas = [l for l in log if "canvas content generator" in l.get("system", "") or "画板内容生成器" in l.get("system", "")]
if len(canvas) != 1 or canvas[0]["prompt"] != os.environ["TOPIC"]: problem("the stand-in did not get the one topic: %s" % log)
print("    the stand-in got: %s" % canvas[0])
PY
    # The vault's copy of the library picture, read back by sticker_tool.
    local copies="$out/wbextras-$lang-decorations.json"
    if "$build/bench/sticker_tool" --vault "$dir" --password-file "$dir.password" --decorations "Board extras" >"$copies" 2>"$copies.err"; then
        "$py" - "$copies" "$flag_sha" <<'PY' || fail "$lang: the vault holds no copy of the board's library picture"
import json, sys
o = json.load(open(sys.argv[1], encoding="utf-8"))
blobs = [b for b in o.get("blobs") or [] if b.get("sha256") == sys.argv[2]]
print("    the vault's copy of the board's library picture: %s" % blobs)
if not blobs or not all(b.get("present") and b.get("hash_matches") for b in blobs): sys.exit(1)
PY
    else fail "$lang: sticker_tool could not read the board's decorations: $(head -1 "$copies.err")"; fi
    we_long_card "$lang"
}

# A JSON Canvas file with one card of 50 MB of text, imported into a new board of a vault of its
# own: the import says that one card's text was cut to its first 100,000 characters, the board
# opens at once, its other cards are read over the accessibility tree whole and the long one
# marked as cut; the stored note holds the long card's first 100,000 characters.

wl_dump() {  # lang label
    "$py" "$dump" --app Skerrow --wait 2 --showing >"$out/$1-wblong-$2.jsonl" 2>/dev/null
    shot "$out/$1-wblong-$2.png"
}

# The file: a card of 50 MB of text beside two short cards and an edge between those.
wl_file() {  # path
    "$py" - "$1" <<'PY'
import json, sys
text = ("Harbour log. " * (50 * 1024 * 1024 // 13 + 1))[:50 * 1024 * 1024]
nodes = [{"id": "log", "type": "text", "text": text, "x": 0, "y": 0, "width": 260, "height": 160},
         {"id": "tide", "type": "text", "text": "Tide tables", "x": 320, "y": 0, "width": 200, "height": 80},
         {"id": "crew", "type": "text", "text": "Crew roster", "x": 320, "y": 120, "width": 200, "height": 80}]
json.dump({"nodes": nodes, "edges": [{"id": "e1", "fromNode": "tide", "toNode": "crew"}]}, open(sys.argv[1], "w"))
PY
}

# A board as the block's Copy writes it, with a card of 300,000 characters.
wl_stored_board() {
    "$py" -c '
import json
text = ("Ship log " * 40000)[:300000]
data = {"version": 2, "viewport": {"x": 20, "y": 20, "zoom": 0.8},
        "nodes": [{"id": "ship", "type": "text", "x": 0, "y": 0, "width": 260, "height": 160, "text": text},
                  {"id": "master", "type": "text", "x": 320, "y": 0, "width": 200, "height": 80, "text": "Harbour master"}],
        "edges": []}
print(json.dumps({"v": 1, "qv_block": "canvas", "data": data}, separators=(",", ":")))'
}

we_long_card() {  # lang
    local lang=$1 dir="$out/wblong-$1" f preview board m file="$out/wblong-log.canvas"
    rm -rf "$dir"
    [ -s "$file" ] || wl_file "$file"
    cat >"$out/wblong-notes.json" <<'JSON'
{"notes": [{"title": "Harbour board", "body": "Start of the walk"},
           {"title": "Stored long card", "body": "A board pasted below"}]}
JSON
    make_vault "$dir" "$(wb_pw)" "$out/wblong-notes.json"
    local theme=""
    [ "$lang" = zh ] && theme=', "themeMode": "dark", "editor": {"paperColorHex": "#1E1E1E", "fontColor": "#E0E0E0"}'
    CHECK=whiteboard_extras-long launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false$theme},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    if ! unlock_by_keyboard "$lang" "$(wb_pw)" "wblong-unlock" || ! find_obj "push button" "Tags" "标签" >/dev/null; then
        fail "$lang: the vault did not open"; stop_program; return
    fi
    focus_window; sleep 1
    if ! bk_open "$lang" "Harbour board"; then stop_program; return; fi
    xdotool key ctrl+End; sleep 0.3
    xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(wb_t "$lang" "Insert Whiteboard" "插入白板")"; sleep 0.6
    xdotool key Return; sleep 3
    wl_dump "$lang" 1-inserted
    preview=$(wb_named "$out/$lang-wblong-1-inserted.jsonl" "Whiteboard preview" "白板预览")
    if [ -z "$preview" ]; then fail "$lang: no whiteboard after \"Insert Whiteboard\""; bk_quit "$lang"; return; fi
    xdotool mousemove $(wb_at "$preview" 0.5 0.5) click --repeat 2 --delay 90 1; sleep 1.5
    wl_dump "$lang" 2-active
    board=$(wb_exact "$out/$lang-wblong-2-active.jsonl" "Whiteboard" "白板")
    if [ -z "$board" ]; then fail "$lang: the double click opened no board"; bk_quit "$lang"; return; fi

    # The board's menu: Import JSON Canvas, the typed path; two messages tell what came.
    if ! wb_board_menu "$lang" 0.5 200 "Import JSON Canvas" "导入 JSON Canvas"; then
        fail "$lang: the board's menu offers no Import JSON Canvas"; bk_quit "$lang"; return
    fi
    local started=$SECONDS
    wb_type_path "$file" "$out/$lang-wblong-3-import-dialog.png"
    if m=$(wait_snack "was cut" "文字过长"); then
        echo "[$lang] the import says: \"$m\" ($((SECONDS - started)) s after the path was typed)"
        case "$m" in
            *"100,000"*"52,428,800"*) ;;
            *) fail "$lang: the message does not tell the cap and the card's length: $m" ;;
        esac
    else fail "$lang: the import did not say a card's text was cut"; fi
    sleep 1
    wl_dump "$lang" 4-imported
    f="$out/$lang-wblong-4-imported.jsonl"
    echo "[$lang] the board: $(wb_block_name "$f")"
    "$py" - "$f" "$(wb_t "$lang" "Cut: 100,000 of 52,428,800 characters" "已截断：52,428,800 个字符中的 100,000 个")" <<'PY' ||
import json, sys
cards = [o for o in map(json.loads, open(sys.argv[1], encoding="utf-8")) if o.get("role") == "list item"]
names = {o["name"][:40]: o.get("description", "") for o in cards}
print("    cards: %s" % names)
long = [o for o in cards if o["name"].startswith("Harbour log. Harbour log.")]
if {"Tide tables", "Crew roster"} - set(names) or len(long) != 1: sys.exit(1)
# An imported card keeps only what it shows (the import told of the cut): no mark.
if len(long[0]["name"]) > 100000 or sys.argv[2] in long[0].get("description", ""):
    print("    the long card: %d characters, %r" % (len(long[0]["name"]), long[0].get("description"))); sys.exit(1)
PY
        fail "$lang: the accessibility tree does not read the two short cards whole and the long one cut"

    # A press above the block ends editing.
    local blk; blk=$(wb_named "$f" "Whiteboard block" "白板块")
    if [ -n "$blk" ]; then
        read -r tx ty < <("$py" -c 'import json,sys; o=json.loads(sys.argv[1]); print(o["x"]+30, max(o["y"]-14, 5))' "$blk")
        xdotool mousemove "$tx" "$ty" click 1; sleep 1.5
    fi
    shot "$out/$lang-wblong-4b-left.png"

    # A board whose stored card runs past the cap (pasted as the block's Copy writes it): the card
    # shows its first 100,000 characters and says so, and the note keeps the card as stored.
    if bk_open "$lang" "Stored long card"; then
        xdotool key ctrl+End; sleep 0.3
        paste_text "$(wl_stored_board)"; sleep 3
        wl_dump "$lang" 5-stored-pasted
        preview=$(wb_named "$out/$lang-wblong-5-stored-pasted.jsonl" "Whiteboard preview" "白板预览")
        if [ -z "$preview" ]; then
            fail "$lang: the pasted board shows no whiteboard"
        else
            xdotool mousemove $(wb_at "$preview" 0.5 0.5) click --repeat 2 --delay 90 1; sleep 1.5
            wl_dump "$lang" 6-stored-open
            "$py" - "$out/$lang-wblong-6-stored-open.jsonl" "$(wb_t "$lang" "Cut: 100,000 of 300,000 characters" "已截断：300,000 个字符中的 100,000 个")" <<'PY' ||
import json, sys
cards = [o for o in map(json.loads, open(sys.argv[1], encoding="utf-8")) if o.get("role") == "list item"]
long = [o for o in cards if o["name"].startswith("Ship log")]
print("    cards: %s" % {o["name"][:30]: o.get("description", "") for o in cards})
if len(long) != 1 or sys.argv[2] not in long[0].get("description", "") or len(long[0]["name"]) > 100000: sys.exit(1)
if "Harbour master" not in [o["name"] for o in cards]: sys.exit(1)
PY
                fail "$lang: the stored long card is not shown cut and marked beside the other card"
        fi
    fi
    bk_quit "$lang"

    local stored="$out/wblong-$lang-boards.json"
    if ! "$build/bench/canvas_tool" --vault "$dir" --password-file "$dir.password" --boards "Harbour board" >"$stored" 2>"$stored.err"; then
        fail "$lang: canvas_tool does not read the stored board: $(head -1 "$stored.err")"; return
    fi
    "$py" - "$stored" <<'PY' || fail "$lang: the stored whiteboard does not hold the cards as imported"
import json, sys
boards = [b for b in json.load(open(sys.argv[1])).get("boards") or [] if "board" in b]
if not boards: print("    no stored whiteboard"); sys.exit(1)
board = boards[0]["board"]
nodes = {n["id"]: n for n in board.get("nodes") or []}
texts = {k: len(n.get("text") or "") for k, n in nodes.items()}
print("    stored cards and their text lengths: %s, %d edge(s)" % (texts, len(board.get("edges") or [])))
if texts != {"log": 100000, "tide": 11, "crew": 11} or len(board.get("edges") or []) != 1: sys.exit(1)
if not nodes["log"]["text"].startswith("Harbour log. Harbour log."): sys.exit(1)
PY
    "$build/bench/canvas_tool" --vault "$dir" --password-file "$dir.password" --boards "Stored long card" >"$stored" 2>"$stored.err"
    "$py" - "$stored" <<'PY' || fail "$lang: the stored long card was not kept as pasted"
import json, sys
boards = [b for b in json.load(open(sys.argv[1])).get("boards") or [] if "board" in b]
if not boards: print("    no stored whiteboard"); sys.exit(1)
texts = {n["id"]: len(n.get("text") or "") for n in boards[0]["board"].get("nodes") or []}
print("    the pasted board as stored: %s" % texts)
if texts != {"ship": 300000, "master": 14}: sys.exit(1)
PY
}
