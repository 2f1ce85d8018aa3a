# The ink canvas block, walked: a drawing inserted from the command palette ("Insert Ink Canvas")
# shows its empty hint; a double-click enters edit mode (the tool row shows); three strokes drawn
# by mouse drags are counted in its accessible name; Ctrl+Z and Ctrl+Y take one back and bring it
# again; Ctrl+= zooms (the description tells the zoom); the fullscreen button opens the drawing
# over the window, a fourth stroke is drawn there and Escape comes back; the height grip is
# dragged up; with the Select tool a marquee takes the four strokes, Ctrl+C, Ctrl+V and Delete
# say so in the snack bar (read over the accessibility tree); Shift+F10 opens the drawing's menu,
# "Export as PNG…" writes a typed path (its PNG is the drawing's size); "Clear", confirmed, leaves
# no stroke and Ctrl+Z brings them back; with the Text tool "Hello 你好" is typed into a new text
# box, the box's own menu (Shift+F10, once the box has the keyboard) selects all and copies (the
# clipboard holds the text) and Return stores it (the box leaves the tree; ink_tool finds it in
# the blob); Tab from the drawing goes into its tool row, which scrolls into the note's view, on
# to Export, Space opens the format menu and its JPG entry writes a typed path (decoded: a JPEG
# of the PNG's size); the tool row's Sticker puts a star in the middle, which takes a click there
# (no stroke) and Escape drops its selection; a yellow sticky note opened by a double click takes
# "Hello 你好", stored by a click outside; Escape leaves edit mode. After a quit, bench/ink_tool reads the note's drawing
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

# Select, copy, paste and delete by keys; export a PNG to a typed path; clear and undo.
ik_actions() {  # lang
    local lang=$1 s sel
    ik_dump "$lang" 10a-before-select
    sel=$(ik_named "$out/$lang-ink-10a-before-select.jsonl" "$(ik_t "$lang" "Select" "选择")")
    [ -n "$sel" ] || { fail "$lang: no Select tool in the tool row"; return; }
    click_obj "$sel"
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
        if "$py" "$dump" --app Skerrow --wait 1 --showing --role text 2>/dev/null | grep -q '"name": "File name:"'; then xdotool key Return; fi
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
    local tt; tt=$(ik_named "$out/$lang-ink-10k-before-text.jsonl" "$(ik_t "$lang" "Text" "文字")")
    if [ -n "$tt" ]; then
        click_obj "$tt"
        xdotool mousemove $((sx + sw / 2 + 30)) $((sy + 30)); sleep 0.2; xdotool click 1; sleep 0.8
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
        fail "$lang: no Text tool in the tool row"
    fi
    # The tool row's Export by keyboard: Tab from the drawing goes into its tool row, which
    # scrolls into the note's view however far the page was scrolled; Tab on to Export, Space
    # opens the format menu, its JPG entry writes a typed path.
    # The page is first scrolled to its end (the wheel over its margin, then Ctrl+End), which
    # takes the tool row above the note's view.
    xdotool mousemove $((sx - 20)) $((sy + 40)); for _ in $(seq 8); do xdotool click 5; sleep 0.1; done
    xdotool key ctrl+End; sleep 1
    ik_dump "$lang" 10n2-before-tab
    local view; view=$(ik_named "$out/$lang-ink-10n2-before-tab.jsonl" "$(ik_t "$lang" "Note text" "笔记正文")")
    local ex0; ex0=$(ik_named "$out/$lang-ink-10n2-before-tab.jsonl" "$(ik_t "$lang" "Export" "导出")")
    if [ -n "$ex0" ] && [ -n "$view" ]; then
        "$py" -c 'import json,sys; b,v=json.loads(sys.argv[1]),json.loads(sys.argv[2]); sys.exit(0 if b["y"] < v["y"] else 1)' "$ex0" "$view" &&
            echo "[$lang] scrolled to the end: the tool row lies above the note's view (Export at y $(ik_geometry "$ex0" | cut -d' ' -f2))" ||
            echo "[$lang] scrolled to the end: the tool row still shows"
    fi
    local ex=""
    if TAB_LIMIT=24 tab_to "push button" "$(ik_t "$lang" "Export" "导出")"; then
        sleep 0.5
        ik_dump "$lang" 10o-before-export
        ex=$(ik_named "$out/$lang-ink-10o-before-export.jsonl" "$(ik_t "$lang" "Export" "导出")")
    fi
    if [ -n "$ex" ]; then
        local inside; inside=$("$py" -c '
import json, sys
b, v = json.loads(sys.argv[1]), json.loads(sys.argv[2] or "{}")
print("yes" if v and v["y"] <= b["y"] and b["y"] + b["h"] <= v["y"] + v["h"] else "no (button at y %s, the note view %s..%s)" % (b["y"], v.get("y"), v.get("y", 0) + v.get("h", 0)))' "$ex" "$view")
        [ "$inside" = yes ] && echo "[$lang] Tab reached the tool row's Export, which shows in the note's view" || fail "$lang: Export has the keyboard but lies outside the note's view: $inside"
        xdotool key space
        local jpg; jpg=$(ik_wait_named "$lang" 10p-export-menu "$(ik_t "$lang" "JPG image" "JPG 图片")")
        shot "$out/$lang-ink-10p-export-menu.png"
        if [ -n "$jpg" ] && [ -n "$(ik_named "$out/$lang-ink-10p-export-menu.jsonl" "$(ik_t "$lang" "Vector SVG" "矢量 SVG")")" ]; then
            echo "[$lang] the export menu: $(names_in "$out/$lang-ink-10p-export-menu.jsonl" "push button" | tr ',' '\n' | sed 's/^ //' | grep -E "SVG|PNG|JPG" | tr '\n' ',' | sed 's/,$//')"
            local jf="$out/$lang-ink-export.jpg"; rm -f "$jf"
            click_obj "$jpg"; sleep 1.5
            shot "$out/$lang-ink-10q-jpg-dialog.png"
            type_text "$jf"; sleep 0.4; xdotool key Return; sleep 0.5
            if "$py" "$dump" --app Skerrow --wait 1 --showing --role text 2>/dev/null | grep -q '"name": "File name:"'; then xdotool key Return; fi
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
            fail "$lang: Space on Export opened no format menu with SVG and JPG"
        fi
    else
        fail "$lang: Tab from the drawing did not reach an Export button in the tool row ($(describe_focus))"
    fi
    # Back to the pen for what follows.
    ik_dump "$lang" 10n-after-actions
    local pen; pen=$(ik_named "$out/$lang-ink-10n-after-actions.jsonl" "$(ik_t "$lang" "Pen" "钢笔")")
    [ -n "$pen" ] && click_obj "$pen"

    # A sticker: the tool row's Sticker opens the picker, its Star goes in the middle of the
    # drawing, selected; after Fit a click there keeps it (no stroke is drawn), Escape drops the
    # selection and keeps edit mode.
    ik_dump "$lang" 10r-before-sticker
    local stk; stk=$(ik_named "$out/$lang-ink-10r-before-sticker.jsonl" "$(ik_t "$lang" "Sticker" "贴纸")")
    local fit; fit=$(ik_named "$out/$lang-ink-10r-before-sticker.jsonl" "$(ik_t "$lang" "Fit" "适应")")
    if [ -n "$stk" ]; then
        [ -n "$fit" ] && click_obj "$fit"
        click_obj "$stk"
        local star; star=$(ik_wait_named "$lang" 10s-sticker-picker "$(ik_t "$lang" "Star" "星星")")
        shot "$out/$lang-ink-10s-sticker-picker.png"
        if [ -n "$star" ]; then
            click_obj "$star"; sleep 1
            ik_dump "$lang" 10t-sticker-placed
            local before; before=$(ik_surface "$out/$lang-ink-10t-sticker-placed.jsonl")
            local kx ky kw kh
            read -r kx ky kw kh <<<"$(ik_geometry "$before")"
            xdotool mousemove $((kx + kw / 2)) $((ky + kh / 2)); sleep 0.2; xdotool click 1; sleep 0.6
            ik_dump "$lang" 10u-sticker-clicked
            local after; after=$(name_of "$(ik_surface "$out/$lang-ink-10u-sticker-clicked.jsonl")")
            [ "$after" = "$(name_of "$before")" ] &&
                echo "[$lang] the sticker took the click in the middle: $after" ||
                fail "$lang: a click on the sticker drew a stroke ($(name_of "$before") -> $after)"
            xdotool key Escape; sleep 0.6
            ik_dump "$lang" 10v-sticker-deselected
            [ -n "$(ik_named "$out/$lang-ink-10v-sticker-deselected.jsonl" "$(ik_t "$lang" "Pen" "钢笔")")" ] &&
                echo "[$lang] Escape dropped the sticker's selection, edit mode stays" ||
                fail "$lang: Escape on a selected sticker left edit mode"
            # A yellow sticky note over it: a double click opens it, "Hello 你好" typed, a click
            # in the drawing's corner stores it (ink_tool finds the text).
            click_obj "$stk"
            local sticky; sticky=$(ik_wait_named "$lang" 10w-sticky-picker "$(ik_t "$lang" "Yellow sticky note" "黄色便签")")
            if [ -n "$sticky" ]; then
                click_obj "$sticky"; sleep 1
                xdotool mousemove $((kx + kw / 2)) $((ky + kh / 2)); sleep 0.2; xdotool click --repeat 2 --delay 80 1; sleep 0.8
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
        else
            fail "$lang: Sticker opened no picker with \"$(ik_t "$lang" "Star" "星星")\""
        fi
    else
        fail "$lang: no Sticker button in the tool row"
    fi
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
    [ -n "$pen" ] && echo "[$lang] edit mode: the tool row shows ($(names_in "$out/$lang-ink-2-editing.jsonl" "push button" "toggle button" "check box" | tr ',' '\n' | sed 's/^ //' | grep -E "^(Pen|Pencil|Marker|Highlighter|Eraser|Partial eraser|Select|Text|Layers|Undo|Redo|Fit|Pan|Enter fullscreen|钢笔|铅笔|马克笔|荧光笔|橡皮擦|局部擦除|选择|文字|图层|撤销|重做|适应|平移|进入全屏)$" | tr '\n' ',' | sed 's/,$//'))" ||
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

    ik_actions "$lang"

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
        local verdict; verdict=$("$py" - "$stored" "${ik_png_size:-}" <<'PY'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
if len(lines) != 1: print("BAD %d drawings stored" % len(lines)); sys.exit()
d = lines[0]; a = d["attrs"]
bad = []
if d.get("strokes") != 4: bad.append("%s strokes in the blob" % d.get("strokes"))
if a.get("stroke_count") != 4: bad.append("stroke_count %s" % a.get("stroke_count"))
if not d.get("agrees"): bad.append("blob and attributes disagree")
if not a.get("embed_height"): bad.append("no embed_height")
decos = a.get("decorations") or []
if len(decos) != 2: bad.append("%d decorations stored, not the star and the sticky note" % len(decos))
if not any((x.get("extras") or {}).get("text") == "Hello 你好" for x in decos): bad.append("no sticky note saying \"Hello 你好\"")
if "Hello 你好" not in (d.get("texts") or []): bad.append("no text box \"Hello 你好\" (texts %s)" % d.get("texts"))
png = sys.argv[2] if len(sys.argv) > 2 else ""
if png and png != "%dx%d" % (a.get("width", 0), a.get("height", 0)): bad.append("the exported PNG is %s, the drawing %sx%s" % (png, a.get("width"), a.get("height")))
print(("BAD " + "; ".join(bad) + " — " if bad else "OK ") + "blob %s: %s strokes, %s points, texts %s; stroke_count %s, embed_height %s, decorations %s" %
      (d.get("blob"), d.get("strokes"), d.get("points"), d.get("texts"), a.get("stroke_count"), a.get("embed_height"),
       [x.get("resource_id") for x in a.get("decorations") or []]))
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
