# The ink canvas's actions on what is placed on it, walked through the side rail by keyboard: a
# drawing inserted from the command palette, edit mode by double click; the status line tells the
# tool, size and "No strokes"; a star and then a heart from the rail's Decoration land in the
# middle, the heart selected with its handles and toolbar, whose Backward puts it behind the star;
# the rail's More card offers Export drawing on a drawing of only stickers; with the Text tool
# "Hello 你好" is typed into a new box, its toolbar's Font opens the font panel, Escape there
# closes only the panel (the box keeps its text and the keyboard), the panel opened again is
# searched by typing "conso" and its Consolas taken, Larger twice (18 to 22) and Bold, Return
# stores the box; Shift+F10's "Copy as PNG" says so in the snack bar and the clipboard holds a PNG
# of the drawing's size; a stroke drawn, selected and copied, a new layer added and hidden, Ctrl+V
# there is refused with "This layer is hidden. Show it to paste." and the drawing keeps one
# stroke. The rail's select mode turned to the lasso, a loop round the stroke selects it (handles
# and action bar); a drag inside moves it, the rotate handle turns it (a picture mid-turn), the
# top edge's handle makes it taller, each one undo step (Ctrl+Z puts the action bar back, Ctrl+Y
# again). The pen's colour typed as #00897B, the colour popover's Eyedropper shows its hint and a
# click on the star takes the star's colour.
# After a quit, bench/ink_tool reads the drawing from the stored vault: the heart's z-index below
# the star's, the text box "Hello 你好" in Consolas, weight 700, size 22. The Chinese run is on dark paper;
# screenshots of each step are looked at.

. "$here/outside_checks/ink.sh"

ia_dir() { echo "$out/ink-actions-$1"; }

ia_dump() {  # lang label -> $out/<lang>-inkact-<label>.jsonl
    "$py" "$dump" --app Skerrow --wait 2 --showing >"$out/$1-inkact-$2.jsonl" 2>/dev/null
    shot "$out/$1-inkact-$2.png"
}

# Waits until a showing object with that name is in the dump; prints it.
ia_wait_named() {  # lang label name
    local f="$out/$1-inkact-$2.jsonl"
    for _ in $(seq 20); do
        "$py" "$dump" --app Skerrow --wait 1 --showing >"$f" 2>/dev/null
        local o; o=$(ik_named "$f" "$3")
        [ -n "$o" ] && { echo "$o"; return 0; }
        sleep 0.3
    done
    return 1
}

# The open text box (role text, "Text box") with the keyboard, or its being gone; as ik_field.
ia_field() {  # lang label focused|gone
    local f="$out/$1-inkact-$2.jsonl" name; name=$(ik_t "$1" "Text box" "文本框")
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

# A sticker from the rail's Decoration button, by its name in the picker.
ia_sticker() {  # lang label en zh
    local lang=$1 f="$out/$1-inkact-$2.jsonl"
    ia_dump "$lang" "$2"
    ik_rail_press "$lang" "$(ik_t "$lang" "Decoration" "装饰")" ||
        { fail "$lang: the keyboard did not reach the rail's Decoration ($(describe_focus))"; return 1; }
    local pick; pick=$(ia_wait_named "$lang" "$2-picker" "$(ik_t "$lang" "$3" "$4")")
    [ -n "$pick" ] || { fail "$lang: the sticker picker shows no \"$(ik_t "$lang" "$3" "$4")\""; return 1; }
    shot "$out/$lang-inkact-$2-picker.png"
    click_obj "$pick"; sleep 1
    # The picker was a window of its own: the main window is raised again (no window manager
    # here does it), its keyboard on the drawing.
    focus_window; sleep 0.4
}

# Two stickers, the second sent behind the first by its toolbar's Backward.
ia_stickers() {  # lang
    local lang=$1
    ia_sticker "$lang" 3-star Star 星星 || return
    ia_sticker "$lang" 4-heart Heart 爱心 || return
    ia_dump "$lang" 5-heart-selected
    local f="$out/$lang-inkact-5-heart-selected.jsonl"
    local bar; bar=$(ik_named "$f" "$(ik_t "$lang" "Decoration toolbar" "装饰工具栏")")
    local rot; rot=$(ik_named "$f" "$(ik_t "$lang" "Rotate" "旋转")")
    local back; back=$(ik_named "$f" "$(ik_t "$lang" "Backward" "下移")")
    if [ -z "$bar" ] || [ -z "$rot" ] || [ -z "$back" ]; then
        fail "$lang: the placed heart shows no handles or toolbar with Backward (${bar:+toolbar }${rot:+rotate }${back:+backward})"; return
    fi
    echo "[$lang] the heart placed over the star: selected, its handles and toolbar show"
    click_obj "$back"; sleep 0.8
    ia_dump "$lang" 6-heart-behind
    [ -n "$(ik_named "$out/$lang-inkact-6-heart-behind.jsonl" "$(ik_t "$lang" "Decoration toolbar" "装饰工具栏")")" ] &&
        echo "[$lang] Backward: the heart stays selected (stored behind the star, read back at the end)" ||
        fail "$lang: after Backward the heart's toolbar is gone"
    xdotool key Escape; sleep 0.6
    ia_dump "$lang" 7-deselected
    [ -z "$(ik_named "$out/$lang-inkact-7-deselected.jsonl" "$(ik_t "$lang" "Decoration toolbar" "装饰工具栏")")" ] &&
        [ -n "$(ik_named "$out/$lang-inkact-7-deselected.jsonl" "$(ik_t "$lang" "Pen" "画笔")")" ] &&
        echo "[$lang] Escape dropped the heart's selection, edit mode stays" ||
        fail "$lang: Escape did not drop the heart's selection, or left edit mode"
    # A drawing of only stickers has a picture to export: the rail's More card offers it.
    ik_rail_press "$lang" "$(ik_t "$lang" "More" "更多")" || { fail "$lang: the keyboard did not reach the rail's More ($(describe_focus))"; return; }
    local ex; ex=$(ia_wait_named "$lang" 7b-more-card "$(ik_t "$lang" "Export drawing" "导出画板")")
    [ -n "$ex" ] && has_state "$ex" enabled && echo "[$lang] with only the two stickers the More card's Export drawing is enabled" ||
        fail "$lang: with only stickers the More card's Export drawing is disabled or missing"
    xdotool key Escape; sleep 0.6
}

# A text box styled from its toolbar and the font panel.
ia_text() {  # lang sx sy sw sh
    local lang=$1 sx=$2 sy=$3 sw=$4 sh=$5
    ia_dump "$lang" 8-before-text
    ik_rail_press "$lang" "$(ik_t "$lang" "Text" "文字")" || { fail "$lang: the keyboard did not reach the rail's Text ($(describe_focus))"; return; }
    xdotool mousemove $((sx + sw / 8)) $((sy + sh / 6)); sleep 0.2; xdotool click 1; sleep 0.8
    paste_text "Hello 你好"; sleep 0.6
    [ -n "$(ia_field "$lang" 9-text-open focused)" ] || { fail "$lang: no open text box with the keyboard after a click with the Text tool"; return; }
    local font; font=$(ia_wait_named "$lang" 9b-text-toolbar "$(ik_t "$lang" "Font" "字体")")
    [ -n "$font" ] || { fail "$lang: the open text box shows no toolbar with \"$(ik_t "$lang" "Font" "字体")\""; return; }
    shot "$out/$lang-inkact-9b-text-toolbar.png"
    # The font panel, then Escape: only the panel closes.
    click_obj "$font"
    local search; search=$(ia_wait_named "$lang" 10-font-panel "$(ik_t "$lang" "Search fonts..." "搜索字体...")")
    [ -n "$search" ] || { fail "$lang: Font opened no panel with \"$(ik_t "$lang" "Search fonts..." "搜索字体...")\""; return; }
    shot "$out/$lang-inkact-10-font-panel.png"
    has_state "$search" focused && echo "[$lang] Font opened the font panel, its search field has the keyboard" ||
        fail "$lang: the font panel's search field does not have the keyboard"
    xdotool key Escape; sleep 0.6
    ia_dump "$lang" 11-panel-escaped
    if [ -z "$(ik_named "$out/$lang-inkact-11-panel-escaped.jsonl" "$(ik_t "$lang" "Search fonts..." "搜索字体...")")" ] &&
        [ -n "$(ia_field "$lang" 11b-text-kept focused)" ]; then
        echo "[$lang] Escape in the font panel closed the panel; the box stays open with the keyboard"
    else
        fail "$lang: Escape in the font panel did not close only the panel (the box is $(ia_field "$lang" 11c-text-state gone >/dev/null && echo gone || echo there))"
        return
    fi
    # Again, searched by typing: Consolas taken.
    font=$(ik_named "$out/$lang-inkact-11b-text-kept.jsonl" "$(ik_t "$lang" "Font" "字体")")
    [ -n "$font" ] && click_obj "$font"
    if ! ia_wait_named "$lang" 12-font-panel-again "$(ik_t "$lang" "Search fonts..." "搜索字体...")" >/dev/null; then
        # Say what the screen holds instead, then try the button once more where it now stands.
        echo "[$lang] no font panel after the second click on Font ($font); the keyboard is on $(describe_focus); showing: $(names_in "$out/$lang-inkact-12-font-panel-again.jsonl" "push button" | cut -c1-300)"
        shot "$out/$lang-inkact-12-font-panel-missed.png"
        font=$(ik_named "$out/$lang-inkact-12-font-panel-again.jsonl" "$(ik_t "$lang" "Font" "字体")")
        [ -n "$font" ] && click_obj "$font"
        ia_wait_named "$lang" 12b-font-panel-again "$(ik_t "$lang" "Search fonts..." "搜索字体...")" >/dev/null ||
            { fail "$lang: Font did not open the panel a second time"; return; }
    fi
    xdotool type --delay 80 conso; sleep 0.8
    local cons; cons=$(ia_wait_named "$lang" 13-font-searched Consolas)
    shot "$out/$lang-inkact-13-font-searched.png"
    local listed; listed=$(names_in "$out/$lang-inkact-13-font-searched.jsonl" "push button" | tr ',' '\n' | sed 's/^ //' | grep -x -E "Consolas|Cascadia Code|JetBrains Mono|System Default|系统默认" | tr '\n' ',' | sed 's/,$//')
    if [ -n "$cons" ] && [ "$listed" = "Consolas" ]; then
        echo "[$lang] \"conso\" typed into the search lists only Consolas"
        click_obj "$cons"; sleep 0.6
    else
        fail "$lang: the search \"conso\" lists \"$listed\", not only Consolas"; return
    fi
    ia_dump "$lang" 14-font-picked
    [ -z "$(ik_named "$out/$lang-inkact-14-font-picked.jsonl" "$(ik_t "$lang" "Search fonts..." "搜索字体...")")" ] ||
        fail "$lang: the font panel stays open after Consolas was taken"
    local larger; larger=$(ik_named "$out/$lang-inkact-14-font-picked.jsonl" "$(ik_t "$lang" "Larger" "增大字号")")
    local bold; bold=$(ik_named "$out/$lang-inkact-14-font-picked.jsonl" "$(ik_t "$lang" "Bold" "加粗")")
    if [ -n "$larger" ] && [ -n "$bold" ]; then
        click_obj "$larger"; sleep 0.3; click_obj "$larger"; sleep 0.3; click_obj "$bold"; sleep 0.5
    else
        fail "$lang: the text toolbar has no Larger or Bold"
    fi
    ia_dump "$lang" 15-text-styled
    [ -n "$(ia_field "$lang" 15b-text-focused focused)" ] && echo "[$lang] Consolas, Larger twice and Bold: the box keeps the keyboard" ||
        fail "$lang: after the toolbar's buttons the text box lost the keyboard"
    ia_text_turn "$lang" "$sx" "$sy" "$sw" "$sh"
    xdotool key Return
    ia_field "$lang" 16-text-stored gone >/dev/null && echo "[$lang] Return stored the text box" || fail "$lang: Return did not store the text box"
    shot "$out/$lang-inkact-16-text-stored.png"
}

# The slant of the open text box's first line on screen, in degrees, from the accessibility
# tree's extents of its first and eighth characters ("H" and "好"); nothing without the box.
ia_text_slant() {
    "$py" - "$(ik_t "$1" "Text box" "文本框")" <<'PY'
import math, sys
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
def find(o, depth=0):
    if o is None or depth > 60: return None
    try:
        if o.get_role_name() == "text" and o.get_name() == sys.argv[1]: return o
        for i in range(o.get_child_count()):
            r = find(o.get_child_at_index(i), depth + 1)
            if r: return r
    except Exception: return None
d = Atspi.get_desktop(0)
for i in range(d.get_child_count()):
    a = d.get_child_at_index(i)
    if a is not None and "skerrow" in (a.get_name() or "").lower():
        t = find(a)
        if t:
            r0 = Atspi.Text.get_character_extents(t, 0, Atspi.CoordType.SCREEN)
            r1 = Atspi.Text.get_character_extents(t, 7, Atspi.CoordType.SCREEN)
            c0 = (r0.x + r0.width / 2, r0.y + r0.height / 2); c1 = (r1.x + r1.width / 2, r1.y + r1.height / 2)
            if c0 != c1: print("%.0f" % math.degrees(math.atan2(c1[1] - c0[1], c1[0] - c0[0])))
        break
PY
}

# The open box turned by its rotate knob (24 canvas units over the top's middle; the box,
# 252 x 36 at size 18, stands where the Text tool clicked): its line slants on screen, the box
# keeps the keyboard and its toolbar, and the font panel opens over the turned box.
ia_text_turn() {  # lang sx sy sw sh
    local lang=$1 sx=$2 sy=$3 sw=$4 sh=$5
    local z; z=$(ia_zoom "$out/$lang-inkact-15-text-styled.jsonl")
    [ -n "$z" ] || { fail "$lang: no zoom in the drawing's description"; return; }
    local a0; a0=$(ia_text_slant "$lang")
    local kx ky; read -r kx ky <<<"$("$py" -c 'import sys; x,y,z=map(float,sys.argv[1:]); print(round(x + 126*z), round(y - 24*z))' $((sx + sw / 8)) $((sy + sh / 6)) "$z")"
    xdotool mousemove "$kx" "$ky"; sleep 0.15; xdotool mousedown 1; sleep 0.05
    local i; for i in $(seq 1 8); do xdotool mousemove $((kx + 5 * i)) $((ky + i)); sleep 0.04; done
    xdotool mouseup 1; sleep 0.6
    local a1; a1=$(ia_text_slant "$lang")
    ia_dump "$lang" 15c-text-turned
    if [ -n "$a1" ] && [ "${a1#-}" -ge 30 ] && [ "${a0:-0}" -gt -5 ] && [ "${a0:-0}" -lt 5 ]; then
        echo "[$lang] the rotate knob turned the open box: its line slants ${a1}° on screen (was ${a0}°)"
    else
        fail "$lang: the rotate knob at $kx,$ky did not turn the open box (its line at ${a0:-?}° then ${a1:-?}°)"; return
    fi
    [ -n "$(ia_field "$lang" 15d-turned-focused focused)" ] || fail "$lang: the turned box lost the keyboard"
    local font; font=$(ik_named "$out/$lang-inkact-15d-turned-focused.jsonl" "$(ik_t "$lang" "Font" "字体")")
    [ -n "$font" ] || { fail "$lang: the turned box shows no toolbar with Font"; return; }
    click_obj "$font"
    local search; search=$(ia_wait_named "$lang" 15e-turned-font-panel "$(ik_t "$lang" "Search fonts..." "搜索字体...")")
    shot "$out/$lang-inkact-15e-turned-font-panel.png"
    local cons; cons=$(ik_named "$out/$lang-inkact-15e-turned-font-panel.jsonl" Consolas)
    if [ -n "$search" ] && [ -n "$cons" ] && [ -n "$(ik_named "$out/$lang-inkact-15e-turned-font-panel.jsonl" "$(ik_t "$lang" "Bold" "加粗")")" ]; then
        echo "[$lang] the turned box with its toolbar and the font panel open (Consolas listed)"
    else
        fail "$lang: the turned box's Font opened no panel listing Consolas beside the toolbar"
    fi
    xdotool key Escape; sleep 0.6
    [ -n "$(ia_field "$lang" 15f-turned-kept focused)" ] || fail "$lang: Escape in the font panel over the turned box lost the box"
}

# A long press on the rail's Pen opens the nib menu: "Nib" with its one round tip.
ia_nib() {  # lang
    local lang=$1
    # In select mode the rail's first place is Select: the Pen is taken by the keyboard first,
    # and the button then holding the keyboard is the one long-pressed.
    ik_rail_press "$lang" "$(ik_t "$lang" "Pen" "画笔")" || { fail "$lang: the keyboard did not reach the rail's Pen ($(describe_focus))"; return; }
    local pen; pen=$(focused)
    [ "$(name_of "$pen")" = "$(ik_t "$lang" "Pen" "画笔")" ] || { fail "$lang: the keyboard is not on the rail's Pen ($(describe_focus))"; return; }
    xdotool mousemove $(centre "$pen"); sleep 0.2; xdotool mousedown 1; sleep 0.9; xdotool mouseup 1
    local tip; tip=$(ia_wait_named "$lang" 30d-nib-menu "$(ik_t "$lang" "Round tip" "圆头")")
    shot "$out/$lang-inkact-30d-nib-menu.png"
    [ -n "$tip" ] && [ -n "$(ik_named "$out/$lang-inkact-30d-nib-menu.jsonl" "$(ik_t "$lang" "Nib" "笔尖")")" ] &&
        echo "[$lang] a long press on the rail's Pen opened the nib menu: \"$(ik_t "$lang" "Nib" "笔尖")\", \"$(name_of "$tip")\"" ||
        fail "$lang: a long press on the rail's Pen opened no nib menu with \"$(ik_t "$lang" "Round tip" "圆头")\""
    xdotool key Escape; sleep 0.6
    ia_dump "$lang" 30e-nib-closed
    [ -z "$(ik_named "$out/$lang-inkact-30e-nib-closed.jsonl" "$(ik_t "$lang" "Round tip" "圆头")")" ] ||
        fail "$lang: Escape did not close the nib menu"
}

# The drawing settings on grid paper: Line color's "More colours" page, its palette named,
# and its Back to the Line color page.
ia_line_colours() {  # lang
    local lang=$1 f
    ik_rail_press "$lang" "$(ik_t "$lang" "Drawing settings" "画板设置")" || { fail "$lang: no Drawing settings on the rail ($(describe_focus))"; return; }
    sleep 0.6
    ik_key_to_name Tab "$(ik_t "$lang" "Paper Style, *" "纸张样式, *")" && xdotool key space && sleep 0.8 &&
        TAB_LIMIT=8 ik_key_to_name Tab "$(ik_t "$lang" "Grid" "方格")" && { xdotool key space; sleep 0.8; } ||
        { fail "$lang: the settings panel did not offer grid paper ($(describe_focus))"; xdotool key Escape; return; }
    TAB_LIMIT=10 ik_key_to_name Tab "$(ik_t "$lang" "Line color, *" "线条颜色, *")" && { xdotool key space; sleep 0.8; } ||
        { fail "$lang: no Line color row on grid paper ($(describe_focus))"; xdotool key Escape; return; }
    TAB_LIMIT=20 ik_key_to_name Tab "$(ik_t "$lang" "More colours" "更多颜色")" && { xdotool key space; sleep 0.8; } ||
        { fail "$lang: the Line color page has no More colours ($(describe_focus))"; xdotool key Escape; return; }
    ia_dump "$lang" 34-more-line-colours
    f="$out/$lang-inkact-34-more-line-colours.jsonl"
    local n; n=$("$py" -c '
import json, re, sys
print(sum(1 for l in open(sys.argv[1]) if re.search(r" #[0-9A-Fa-f]{6,8}$", json.loads(l).get("name") or "")))' "$f")
    if grep -qF "\"$(ik_t "$lang" "Select Line Color" "选择线条颜色")\"" "$f" && [ "$n" -ge 6 ] &&
        [ -z "$(ik_named "$f" "$(ik_t "$lang" "More colours" "更多颜色")")" ]; then
        echo "[$lang] More colours: \"$(ik_t "$lang" "Select Line Color" "选择线条颜色")\" with $n named colours"
    else
        fail "$lang: the More colours page shows no \"Select Line Color\" palette ($n named colours)"
    fi
    TAB_LIMIT=30 ik_key_to_name shift+Tab "$(ik_t "$lang" "Back" "返回")" && { xdotool key space; sleep 0.6; }
    ia_dump "$lang" 34b-line-colour-back
    [ -n "$(ik_named "$out/$lang-inkact-34b-line-colour-back.jsonl" "$(ik_t "$lang" "More colours" "更多颜色")")" ] &&
        echo "[$lang] Back from More colours returned to the Line color page" ||
        fail "$lang: Back from More colours did not return to the Line color page"
    xdotool key Escape; sleep 0.6
}

# Out of edit mode, Shift+F10 on the drawing opens its view-mode menu: Edit first (no Done),
# Fit all, the alignments (the current one carries a check mark), Copy as PNG and the exports, Delete.
ia_view_menu() {  # lang
    local lang=$1 f
    ia_dump "$lang" 35-view-mode
    f="$out/$lang-inkact-35-view-mode.jsonl"
    [ -z "$(ik_named "$f" "$(ik_t "$lang" "Drawing tools" "绘图工具")")" ] || { fail "$lang: Escape did not leave edit mode"; return; }
    xdotool key shift+F10; sleep 1
    ia_dump "$lang" 36-view-menu
    f="$out/$lang-inkact-36-view-menu.jsonl"
    local row missing=""
    for row in "Drawing menu|画板菜单" "Edit|编辑" "Fit all|适应全部" "Align Left|左对齐" "Copy as PNG|复制为 PNG" "Export as SVG…|导出为 SVG…" "Delete|删除"; do
        [ -n "$(ik_named "$f" "$(ik_t "$lang" "${row%|*}" "${row#*|}")")" ] || missing="$missing ${row%|*}"
    done
    local e; e=$(ik_named "$f" "$(ik_t "$lang" "Export as SVG…" "导出为 SVG…")")
    if [ -z "$missing" ] && [ -z "$(ik_named "$f" "$(ik_t "$lang" "Done" "完成")")" ] && has_state "$e" enabled; then
        echo "[$lang] view mode, Shift+F10: the drawing's menu with Edit, Fit all, the alignments, Copy as PNG, the exports and Delete"
    else
        fail "$lang: the view-mode menu lacks:${missing:- (none)}, or shows Done, or its SVG export is disabled"
    fi
    xdotool key Escape; sleep 0.6
    ia_dump "$lang" 36b-view-menu-closed
    [ -z "$(ik_named "$out/$lang-inkact-36b-view-menu-closed.jsonl" "$(ik_t "$lang" "Drawing menu" "画板菜单")")" ] ||
        fail "$lang: Escape did not close the view-mode menu"
}

# Shift+F10, "Delete": the drawing asks first ("Delete this drawing?", Cancel and "Delete
# drawing", the block's question through the pane's dialogs); Cancel keeps it (the stored check
# after the quit finds the one drawing).
ia_delete_asks() {  # lang
    local lang=$1 e q
    q=$(ik_t "$lang" "Delete this drawing?" "删除整个画板？")
    xdotool key shift+F10; sleep 1
    ia_dump "$lang" 37-menu-for-delete
    e=$(ik_named "$out/$lang-inkact-37-menu-for-delete.jsonl" "$(ik_t "$lang" "Delete" "删除")")
    [ -n "$e" ] || { fail "$lang: the drawing's menu has no Delete"; xdotool key Escape; return; }
    click_obj "$e"
    ia_wait_named "$lang" 37b-delete-asked "$q" >/dev/null
    shot "$out/$lang-inkact-37b-delete-asked.png"
    local f="$out/$lang-inkact-37b-delete-asked.jsonl" cancel
    cancel=$(ik_named "$f" "$(ik_t "$lang" "Cancel" "取消")")
    if [ -n "$(ik_named "$f" "$q")" ] && [ -n "$cancel" ] && [ -n "$(ik_named "$f" "$(ik_t "$lang" "Delete drawing" "删除画板")")" ]; then
        echo "[$lang] Delete on the drawing asks first: \"$q\" with Cancel and \"$(ik_t "$lang" "Delete drawing" "删除画板")\""
    else
        fail "$lang: Delete on the drawing showed no question with Cancel and Delete drawing"; xdotool key Escape; return
    fi
    click_obj "$cancel"; sleep 1
    ia_dump "$lang" 37c-delete-cancelled
    [ -z "$(ik_named "$out/$lang-inkact-37c-delete-cancelled.jsonl" "$q")" ] && echo "[$lang] Cancel closed the question" ||
        fail "$lang: Cancel did not close the drawing's delete question"
}

# Shift+F10, "Copy as PNG": the snack bar, and a PNG of the drawing's size on the clipboard.
ia_copy_png() {  # lang
    local lang=$1
    printf 'clipboard before' | xclip -selection clipboard -i
    xdotool key shift+F10; sleep 1
    ia_dump "$lang" 17-menu
    local e; e=$(ik_named "$out/$lang-inkact-17-menu.jsonl" "$(ik_t "$lang" "Copy as PNG" "复制为 PNG")")
    [ -n "$e" ] || { fail "$lang: Shift+F10 showed no \"$(ik_t "$lang" "Copy as PNG" "复制为 PNG")\""; xdotool key Escape; return; }
    has_state "$e" enabled || fail "$lang: \"Copy as PNG\" is disabled on a drawing of stickers and a text box"
    click_obj "$e"
    local m; m=$(wait_snack "Copied to clipboard" "已复制到剪贴板") && echo "[$lang] Copy as PNG: the snack bar says \"$m\"" ||
        fail "$lang: Copy as PNG showed no \"Copied to clipboard\" message"
    local png="$out/$lang-inkact-clip.png"
    xclip -selection clipboard -t image/png -o >"$png" 2>/dev/null
    ia_png_size=$("$py" -c '
import struct, sys
b = open(sys.argv[1], "rb").read()
if b[:8] == b"\x89PNG\r\n\x1a\n": w, h = struct.unpack(">II", b[16:24]); print("%dx%d" % (w, h))' "$png")
    [ "$ia_png_size" = 2000x1500 ] && echo "[$lang] the clipboard holds a ${ia_png_size} PNG" ||
        fail "$lang: the clipboard holds no 2000x1500 PNG (${ia_png_size:-none})"
}

# A stroke copied, then a new layer added and hidden: Ctrl+V there is refused with the snack bar
# (pasted items could not be seen or selected), and the drawing keeps its one stroke.
ia_hidden_paste() {  # lang sx sy sw sh
    local lang=$1 sx=$2 sy=$3 sw=$4 sh=$5
    ia_dump "$lang" 18-before-stroke
    ik_rail_press "$lang" "$(ik_t "$lang" "Pen" "画笔")" || { fail "$lang: the keyboard did not reach the rail's Pen ($(describe_focus))"; return; }
    ik_stroke $((sx + sw * 6 / 10)) $((sy + sh * 2 / 5)) $((sw / 5)) 10
    local s; s=$(ik_wait_count "$lang" inkact-19-stroke 1)
    [ -n "$s" ] || { fail "$lang: the pen stroke is not counted (no \"1 stroke\" drawing)"; return; }
    ik_rail_press "$lang" "$(ik_t "$lang" "Select · *" "选择 · *")" || { fail "$lang: the keyboard did not reach the rail's Select ($(describe_focus))"; return; }
    xdotool mousemove $((sx + sw * 55 / 100)) $((sy + sh * 25 / 100)); sleep 0.1; xdotool mousedown 1; sleep 0.05
    for i in $(seq 1 8); do xdotool mousemove $((sx + sw * 55 / 100 + sw * 35 / 100 * i / 8)) $((sy + sh * 25 / 100 + sh * 35 / 100 * i / 8)); sleep 0.03; done
    xdotool mouseup 1; sleep 0.5
    xdotool key ctrl+c
    local m; m=$(wait_snack "Copied " "已复制 ") && echo "[$lang] the stroke selected, Ctrl+C: \"$m\"" ||
        { fail "$lang: Ctrl+C on the selected stroke showed no \"Copied\" message"; return; }
    ia_dump "$lang" 20-before-layers
    ik_rail_press "$lang" "$(ik_t "$lang" "Layers" "图层")" || { fail "$lang: the keyboard did not reach the rail's Layers ($(describe_focus))"; return; }
    local add; add=$(ia_wait_named "$lang" 21-layers "$(ik_t "$lang" "Add layer" "添加图层")")
    [ -n "$add" ] || { fail "$lang: Layers opened no panel with \"Add layer\""; return; }
    click_obj "$add"; sleep 0.8
    local eye; eye=$(ia_wait_named "$lang" 22-layer-added "$(ik_t "$lang" "Hide layer, Layer 2" "隐藏图层, 图层 2")")
    [ -n "$eye" ] || { fail "$lang: the added layer has no \"Hide layer\" eye"; return; }
    click_obj "$eye"; sleep 0.8
    ia_dump "$lang" 23-layer-hidden
    [ -n "$(ik_named "$out/$lang-inkact-23-layer-hidden.jsonl" "$(ik_t "$lang" "Show layer, Layer 2" "显示图层, 图层 2")")" ] &&
        echo "[$lang] Layer 2 added (the active layer) and hidden" || fail "$lang: Layer 2 does not show as hidden"
    ia_layer_confirm "$lang"
    xdotool key Escape; sleep 0.6
    # The keyboard back on the drawing: a click on empty paper (the Select tool draws nothing).
    ia_dump "$lang" 24-panel-closed
    s=$(ik_surface "$out/$lang-inkact-24-panel-closed.jsonl")
    [ -n "$s" ] && { xdotool mousemove $((sx + sw / 2)) $((sy + 40)); sleep 0.2; xdotool click 1; sleep 0.4; }
    xdotool key ctrl+v
    m=$(wait_snack "This layer is hidden. Show it to paste." "图层已隐藏，请先显示后再粘贴。") &&
        echo "[$lang] Ctrl+V onto the hidden layer: \"$m\"" || fail "$lang: Ctrl+V onto the hidden layer showed no refusal"
    shot "$out/$lang-inkact-25-hidden-paste.png"
    s=$(ik_wait_count "$lang" inkact-25-after-paste 1)
    [ -n "$s" ] && echo "[$lang] the drawing still says $(name_of "$s")" || fail "$lang: after the refused paste the drawing does not say 1 stroke"
}

# Layer 2's More actions, its second row Delete: the panel asks first ("Delete layer?", what goes, Cancel and
# Delete); Cancel keeps the layer.
ia_layer_confirm() {  # lang
    local lang=$1 f
    local more; more=$(ik_named "$out/$lang-inkact-23-layer-hidden.jsonl" "$(ik_t "$lang" "More actions, Layer 2" "更多操作, 图层 2")")
    [ -n "$more" ] || { fail "$lang: Layer 2 has no More actions"; return; }
    # Its menu (Merge down, Delete) is a plain popup menu, not in the accessibility tree: taken by
    # the keyboard, its second row.
    click_obj "$more"; sleep 0.4
    xdotool key Down; sleep 0.2; xdotool key Down; sleep 0.2; xdotool key Return; sleep 0.8
    ia_wait_named "$lang" 23c-delete-asked "$(ik_t "$lang" "Delete layer?" "删除图层？")" >/dev/null
    shot "$out/$lang-inkact-23c-delete-asked.png"
    f="$out/$lang-inkact-23c-delete-asked.jsonl"
    local q; q=$(ik_t "$lang" "All strokes on “Layer 2” will be removed. You can undo once afterwards." "“图层 2” 图层上的所有笔迹将被删除。删除后可撤销一次。")
    if [ -n "$(ik_named "$f" "$(ik_t "$lang" "Delete layer?" "删除图层？")")" ] && grep -qF "\"$q\"" "$f" &&
        [ -n "$(ik_named "$f" "$(ik_t "$lang" "Cancel" "取消")")" ] && [ -n "$(ik_named "$f" "$(ik_t "$lang" "Delete" "删除")")" ]; then
        echo "[$lang] Delete asks first: \"$(ik_t "$lang" "Delete layer?" "删除图层？")\" — \"$q\""
    else
        fail "$lang: Delete on Layer 2 showed no confirmation page"; xdotool key Escape; return
    fi
    click_obj "$(ik_named "$f" "$(ik_t "$lang" "Cancel" "取消")")"
    [ -n "$(ia_wait_named "$lang" 23d-delete-cancelled "$(ik_t "$lang" "Show layer, Layer 2" "显示图层, 图层 2")")" ] &&
        echo "[$lang] Cancel kept Layer 2 (hidden)" || fail "$lang: after Cancel Layer 2 is not listed"
    more=$(ik_named "$out/$lang-inkact-23d-delete-cancelled.jsonl" "$(ik_t "$lang" "More actions, Layer 2" "更多操作, 图层 2")")
    [ -n "$more" ] && has_state "$more" focused && echo "[$lang] after Cancel the keyboard is back on Layer 2's More actions" ||
        fail "$lang: after Cancel the keyboard is not on Layer 2's More actions ($(describe_focus))"
}

# The selection bar's top-left in a dump ("x y"), or nothing.
ia_bar() {  # lang dumpfile
    local b; b=$(ik_named "$2" "$(ik_t "$1" "Selection actions" "选区操作")")
    [ -n "$b" ] && ik_geometry "$b" | cut -d' ' -f1,2
}

# The drawing's zoom as a factor, from its description ("Editing, zoom 30%").
ia_zoom() {  # dumpfile
    "$py" -c '
import json, re, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    m = re.search(r"(\d+)%", o.get("description") or "")
    if re.fullmatch(r"(?:Drawing, .*|绘图，.*)", o.get("name") or "") and m: print(int(m.group(1)) / 100); break' "$1"
}

# A lasso round the part of the drawing where the stroke goes (right of the star, above the
# minimap); prints the selection bar's place, or nothing.
ia_lasso() {  # lang label cx cy rx ry
    local lang=$1 label=$2 cx=$3 cy=$4 rx=$5 ry=$6
    local pts; pts=$("$py" -c 'import math,sys; cx,cy,rx,ry=map(int,sys.argv[1:]); print(" ".join("%d,%d" % (cx + rx*math.cos(a*math.pi/12), cy + ry*math.sin(a*math.pi/12)) for a in range(25)))' "$cx" "$cy" "$rx" "$ry")
    local first=${pts%% *} p
    xdotool mousemove "${first%,*}" "${first#*,}"; sleep 0.1; xdotool mousedown 1; sleep 0.05
    for p in $pts; do xdotool mousemove "${p%,*}" "${p#*,}"; sleep 0.03; done
    sleep 0.2; shot "$out/$lang-inkact-$label-drawing.png"
    xdotool mouseup 1; sleep 0.6
    ia_dump "$lang" "$label"
    ia_bar "$lang" "$out/$lang-inkact-$label.jsonl"
}

# Two places "x y" within 2 pixels of each other.
ia_near() { "$py" -c 'import sys; a=sys.argv[1].split(); b=sys.argv[2].split(); sys.exit(0 if len(a)==2==len(b) and all(abs(int(x)-int(y))<=2 for x,y in zip(a,b)) else 1)' "$1" "$2"; }

# One change of the selection undone and redone by keys: Ctrl+Z leaves the one stroke (it took the
# change, not the stroke) where the lasso finds it as before, Ctrl+Y where it went.
ia_undo_redo() {  # lang label before after cx cy rx ry -> ok|why
    local lang=$1 label=$2 before=$3 after=$4
    xdotool key ctrl+z; sleep 0.6
    [ -n "$(ik_wait_count "$lang" "inkact-$label-undone" 1)" ] || { echo "Ctrl+Z left no single stroke"; return; }
    local u; u=$(ia_lasso "$lang" "$label-undone-lasso" "$5" "$6" "$7" "$8")
    ia_near "$u" "$before" || { echo "after Ctrl+Z the selection stands at ${u:-nothing}, not $before"; return; }
    xdotool key ctrl+y; sleep 0.6
    local r; r=$(ia_lasso "$lang" "$label-redone-lasso" "$5" "$6" "$7" "$8")
    ia_near "$r" "$after" || { echo "after Ctrl+Y the selection stands at ${r:-nothing}, not $after"; return; }
    echo ok
}

# The stroke selected by a lasso (the rail's Rectangle select turned to Lasso select): its
# handles and action bar. Dragged inside, it moves; by the rotate handle it turns (a picture
# mid-turn); by the top edge's handle it grows; each is one undo step: after Ctrl+Z and after
# Ctrl+Y the lasso finds the stroke where it was and where it went (an undo drops the selection).
# The bar stands centred over the selection, 4 pixels above the rotate handle's reach (36 canvas
# units over the top): the handles are found from the bar and the zoom.
# The selection's top edge handle in a picture, found above the action bar when the bar sits
# under the selection (nothing when it sits over it).
ia_top_handle() {  # picture x bar-y
    "$py" - "$1" "$2" "$3" <<'PY'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("L")
x, bar = int(sys.argv[2]), int(sys.argv[3])
# An edge's handle is a wide bar in the handles' colour (black on light paper, white on dark):
# rows with 24 or more pixels (of 29) far from the paper's across its middle.
col = sorted(im.getpixel((x - 30, y)) for y in range(max(0, bar - 500), bar))
paper = col[len(col) // 2]
wide = lambda y: sum(abs(im.getpixel((i, y)) - paper) > 90 for i in range(x - 14, x + 15)) >= 24
rows = [y for y in range(bar - 1, max(0, bar - 500), -1) if wide(y)]
# The bottom edge's within 60 px under it means the bar is under the selection.
if rows and rows[0] > bar - 60:
    bottom = [rows[0]]
    for y in rows[1:]:
        if y < bottom[-1] - 1: break
        bottom.append(y)
    upper = [y for y in rows if y < bottom[-1] - 1]
    if upper:
        run = [upper[0]]
        for y in upper[1:]:
            if y < run[-1] - 1: break
            run.append(y)
        print((run[0] + run[-1]) // 2)
PY
}

ia_selection() {  # lang sx sy sw sh
    local lang=$1 sx=$2 sy=$3 sw=$4 sh=$5 f
    ia_dump "$lang" 26-before-lasso
    f="$out/$lang-inkact-26-before-lasso.jsonl"
    [ -n "$(ik_named_prefix "$f" "$(ik_t "$lang" "Select · " "选择 · ")")" ] ||
        [ -n "$(ik_named_prefix "$f" "$(ik_t "$lang" "More tools" "更多工具")")" ] || { fail "$lang: no Select tool on the rail nor a More tools menu"; return; }
    # Select is current since the paste: the mode button beside it turns it to the lasso.
    ik_rail_press "$lang" "$(ik_t "$lang" "Rectangle select" "矩形框选")" ||
        { fail "$lang: the rail shows no \"$(ik_t "$lang" "Rectangle select" "矩形框选")\" while selecting ($(describe_focus))"; return; }
    ia_dump "$lang" 26b-lasso-mode
    [ -n "$(ik_named_prefix "$out/$lang-inkact-26b-lasso-mode.jsonl" "$(ik_t "$lang" "Select · Lasso select" "选择 · 套索框选")")" ] &&
        echo "[$lang] the rail's select mode is now the lasso" || { fail "$lang: the select mode button did not turn to the lasso"; return; }
    # The stroke lies 6/10 across, 2/5 down, a fifth of the width long; the loop takes in where
    # it goes below (moved up and right, turned, grown).
    local x0=$((sx + sw * 6 / 10)) y0=$((sy + sh * 2 / 5))
    local lx=$((x0 + sw / 10 + 50)) ly=$((y0 - 50)) lrx=$((sw / 10 + 50)) lry=90
    local b0; b0=$(ia_lasso "$lang" 27-lassoed "$lx" "$ly" "$lrx" "$lry")
    local s; s=$(ia_zoom "$out/$lang-inkact-27-lassoed.jsonl")
    if [ -z "$b0" ] || [ -z "$s" ]; then fail "$lang: the lasso selected nothing (no action bar; zoom ${s:-?})"; return; fi
    echo "[$lang] the lasso round the stroke selected it: handles and the action bar at $b0 (zoom $s)"
    local bx by hx hy v; read -r bx by <<<"$b0"
    # Moved: a drag from 10 below the selection's top (76 pixels under the bar's top at any zoom),
    # 16 right of its middle, beyond the 12-pixel reach of the top edge's handle.
    hy=$((by + 76 + 10))
    ik_drag $((bx + 72 + 16)) "$hy" $((bx + 72 + 16 + 40)) $((hy - 50))
    ia_dump "$lang" 28-moved
    local b1; b1=$(ia_bar "$lang" "$out/$lang-inkact-28-moved.jsonl")
    if ia_near "$b1" "$((bx + 40)) $((by - 50))"; then
        v=$(ia_undo_redo "$lang" 28b-move "$b0" "$b1" "$lx" "$ly" "$lrx" "$lry")
        [ "$v" = ok ] && echo "[$lang] the drag moved the selection ($b0 -> $b1), one undo step: Ctrl+Z put it back, Ctrl+Y moved it again" ||
            fail "$lang: the move is not one undo step: $v"
    else
        fail "$lang: the drag did not move the selection by (40, -50): bar $b0 -> ${b1:-none}"; return
    fi
    # Turned by the rotate handle, 24 pixels over the top edge's middle.
    read -r bx by <<<"$b1"
    hx=$((bx + 72)) hy=$((by + 76 - 24))
    xdotool mousemove "$hx" "$hy"; sleep 0.15; xdotool mousedown 1; sleep 0.05
    local i; for i in $(seq 1 8); do xdotool mousemove $((hx + 8 * i)) $((hy + 4 * i)); sleep 0.04; done
    sleep 0.3; shot "$out/$lang-inkact-29-rotating.png"
    xdotool mouseup 1; sleep 0.6
    ia_dump "$lang" 29b-rotated
    local b2; b2=$(ia_bar "$lang" "$out/$lang-inkact-29b-rotated.jsonl")
    if [ -n "$b2" ] && ! ia_near "$b2" "$b1"; then
        v=$(ia_undo_redo "$lang" 29c-rotate "$b1" "$b2" "$lx" "$ly" "$lrx" "$lry")
        [ "$v" = ok ] && echo "[$lang] the rotate handle turned the selection (bar $b1 -> $b2), one undo step" ||
            fail "$lang: the turn is not one undo step: $v"
    else
        fail "$lang: the rotate handle did not turn the selection (bar $b1 -> ${b2:-none})"; return
    fi
    # Grown by the top edge's handle, pulled up 40 pixels. The bar sits over the selection, or
    # under it when the selection's top is near the drawing's: the handle is then found in the
    # picture, the first black run above the bar beside the rotate knob's line.
    read -r bx by <<<"$b2"
    hx=$((bx + 72)) hy=$((by + 76))
    local top; top=$(ia_top_handle "$out/$lang-inkact-29b-rotated.png" "$((bx + 72))" "$by")
    [ -n "$top" ] && [ "$top" -lt "$by" ] && hy=$top
    ik_drag "$hx" "$hy" "$hx" $((hy - 40))
    ia_dump "$lang" 30-scaled
    local b3; b3=$(ia_bar "$lang" "$out/$lang-inkact-30-scaled.jsonl")
    if [ -n "$top" ] && [ "$hy" = "$top" ]; then
        # The bar stays under the selection as its top goes up: it moves only as the box's
        # width follows; the change must be there and be one undo step (the picture shows it).
        if [ -n "$b3" ] && ! ia_near "$b3" "$b2"; then
            v=$(ia_undo_redo "$lang" 30b-scale "$b2" "$b3" "$lx" "$ly" "$lrx" "$lry")
            [ "$v" = ok ] && echo "[$lang] the top edge's handle (found in the picture at y $top) changed the selection (bar $b2 -> $b3), one undo step" ||
                fail "$lang: the growth is not one undo step: $v"
        else
            fail "$lang: the top edge's handle at y $top did not change the selection (bar $b2 -> ${b3:-none})"
        fi
    elif [ -n "$b3" ] && [ $((by - ${b3#* })) -ge 30 ]; then
        v=$(ia_undo_redo "$lang" 30b-scale "$b2" "$b3" "$lx" "$ly" "$lrx" "$lry")
        [ "$v" = ok ] && echo "[$lang] the top edge's handle made the selection taller (its top $((by - ${b3#* })) pixels higher), one undo step" ||
            fail "$lang: the growth is not one undo step: $v"
    else
        fail "$lang: the top edge's handle did not make the selection taller (bar $b2 -> ${b3:-none})"
    fi
}

# The eyedropper from the colour popover: the pen's colour typed as #00897B, then the popover's
# Eyedropper shows its hint (read over the accessibility tree) and a click on the star in the
# middle of the drawing takes the star's colour (the popover's hex says so afterwards).
ia_eyedropper() {  # lang
    local lang=$1 f
    ia_dump "$lang" 31-before-eyedropper
    f="$out/$lang-inkact-31-before-eyedropper.jsonl"
    ik_rail_press "$lang" "$(ik_t "$lang" "Pen" "画笔")" || { fail "$lang: the keyboard did not reach the rail's Pen ($(describe_focus))"; return; }
    ik_rail_press "$lang" "$(ik_t "$lang" "Color" "颜色")" || { fail "$lang: the keyboard did not reach the rail's Color ($(describe_focus))"; return; }
    local hex; hex=$(ia_wait_named "$lang" 31b-colour "$(ik_t "$lang" "Hex colour" "十六进制色值")")
    [ -n "$hex" ] && has_state "$hex" focused || { fail "$lang: the colour popover's hex field has not the keyboard"; return; }
    type_text "#00897B"; sleep 0.3; xdotool key Return; sleep 0.8
    ik_rail_press "$lang" "$(ik_t "$lang" "Color" "颜色")" || { fail "$lang: the keyboard did not reach the rail's Color again ($(describe_focus))"; return; }
    local drop; drop=$(ia_wait_named "$lang" 31c-colour-again "$(ik_t "$lang" "Eyedropper" "吸管")")
    [ -n "$drop" ] || { fail "$lang: the colour popover has no Eyedropper"; xdotool key Escape; return; }
    shot "$out/$lang-inkact-31c-colour-popover.png"
    local typed; typed=$("$py" -c '
import json, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    if o.get("name") == sys.argv[2]: print(o.get("text", "")); break' "$out/$lang-inkact-31c-colour-again.jsonl" "$(ik_t "$lang" "Hex colour" "十六进制色值")")
    [ "$typed" = "#00897B" ] || fail "$lang: the pen's colour is $typed after #00897B was typed"
    click_obj "$drop"
    local hint; hint=$(ia_wait_named "$lang" 32-eyedropper "$(ik_t "$lang" "Tap the drawing to pick a colour · Esc to cancel" "点按画布任意处取色 · Esc 取消")")
    shot "$out/$lang-inkact-32-eyedropper-hint.png"
    [ -n "$hint" ] && echo "[$lang] the eyedropper's hint shows: \"$(name_of "$hint")\"" || { fail "$lang: the eyedropper shows no hint"; return; }
    # The stickers are the only warm colours on the drawing (the stroke is the pen's blue): the
    # middle of their pixels in the picture of the hint (the star over the heart).
    local s; s=$(ik_surface "$out/$lang-inkact-32-eyedropper.jsonl")
    local mx my; read -r mx my <<<"$("$py" - "$out/$lang-inkact-32-eyedropper-hint.png" "$(ik_geometry "$s")" <<'PY'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
x, y, w, h = map(int, sys.argv[2].split())
# The drawing fitted to the block's width may run past the screen's bottom: only what shows.
w, h = min(w, im.width - x), min(h, im.height - y)
pts = [(i, j) for j in range(y + 40, y + h, 1) for i in range(x, x + w, 1)
       if (lambda c: c[0] > 150 and c[0] - c[2] > 90)(im.getpixel((i, j)))]  # warm: not the blue pen's stroke
if pts: print(sum(p[0] for p in pts) // len(pts), sum(p[1] for p in pts) // len(pts))
PY
)"
    [ -n "$my" ] || { fail "$lang: no sticker found in the picture of the drawing"; xdotool key Escape; return; }
    xdotool mousemove "$mx" "$my"; sleep 0.2; xdotool click 1; sleep 1
    ia_dump "$lang" 33-picked
    [ -z "$(ik_named "$out/$lang-inkact-33-picked.jsonl" "$(name_of "$hint")")" ] && echo "[$lang] the pick ended the eyedropper (its hint is gone)" ||
        fail "$lang: the eyedropper's hint still shows after the pick"
    ik_rail_press "$lang" "$(ik_t "$lang" "Color" "颜色")" || fail "$lang: the keyboard did not reach the rail's Color after the pick ($(describe_focus))"
    ia_wait_named "$lang" 33b-colour-after "$(ik_t "$lang" "Hex colour" "十六进制色值")" >/dev/null
    local picked; picked=$("$py" -c '
import json, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    if o.get("name") == sys.argv[2]: print(o.get("text", "")); break' "$out/$lang-inkact-33b-colour-after.jsonl" "$(ik_t "$lang" "Hex colour" "十六进制色值")")
    case "$picked" in
        "#00897B" | "" | "#FFFFFF" | "#1E1E1E") fail "$lang: the eyedropper on the star left the colour $picked" ;;
        *) echo "[$lang] the eyedropper took the star's colour: $picked (was #00897B)" ;;
    esac
    xdotool key Escape; sleep 0.5
}

check_ink_actions() {  # lang
    local lang=$1 dir; dir=$(ia_dir "$lang")
    rm -rf "$dir" "$dir.blobs"
    cat >"$out/ink-actions-notes.json" <<'JSON'
{"notes": [{"title": "Ink actions", "body": "Start of the walk"}]}
JSON
    make_vault "$dir" "$(ik_pw)" "$out/ink-actions-notes.json"
    [ -x "$ink_tool" ] || { fail "$ink_tool is missing"; return; }
    local theme=""
    [ "$lang" = zh ] && theme=', "themeMode": "dark", "editor": {"paperColorHex": "#1E1E1E", "fontColor": "#E0E0E0"}'
    CHECK=ink_actions launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true$theme},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    if ! unlock_by_keyboard "$lang" "$(ik_pw)" "inkact-unlock" || ! find_obj "push button" "Tags" "标签" >/dev/null; then
        fail "$lang: the vault did not open"; stop_program; return
    fi
    focus_window; sleep 1
    if ! bk_open "$lang" "Ink actions"; then stop_program; return; fi
    xdotool key ctrl+End; sleep 0.3
    xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(ik_t "$lang" "Insert Ink Canvas" "插入手写画板")"; sleep 0.6
    xdotool key Return; sleep 3
    ia_dump "$lang" 1-inserted
    local s; s=$(ik_surface "$out/$lang-inkact-1-inserted.jsonl" 0)
    [ -n "$s" ] || { fail "$lang: no drawing of 0 strokes after the insert"; stop_program; return; }
    xdotool mousemove $(centre "$s"); sleep 0.3; xdotool click --repeat 2 --delay 80 1; sleep 1
    if ! ia_wait_named "$lang" 2-editing "$(ik_t "$lang" "Drawing tools" "绘图工具")" >/dev/null; then
        fail "$lang: a double click on the drawing did not enter edit mode"; stop_program; return
    fi
    local st; st=$(ik_status_line "$out/$lang-inkact-2-editing.jsonl" "$(ik_t "$lang" "No strokes" "暂无笔迹")")
    [ -n "$st" ] && echo "[$lang] edit mode; the status line says \"$st\"" || fail "$lang: no status line ending \"$(ik_t "$lang" "No strokes" "暂无笔迹")\""
    local fit; fit=$(ik_named "$out/$lang-inkact-2-editing.jsonl" "$(ik_t "$lang" "Fit" "适应")")
    [ -n "$fit" ] && { click_obj "$fit"; sleep 0.6; }
    ia_dump "$lang" 2b-fitted
    s=$(ik_surface "$out/$lang-inkact-2b-fitted.jsonl")
    local sx sy sw sh; read -r sx sy sw sh <<<"$(ik_geometry "$s")"
    # Only the part of the drawing inside the note's view takes clicks: its height (sh) is cut
    # at the view's bottom.
    local view; view=$(ik_named "$out/$lang-inkact-2b-fitted.jsonl" "$(ik_t "$lang" "Note text" "笔记正文")")
    if [ -n "$view" ]; then
        local vx vy vw vh; read -r vx vy vw vh <<<"$(ik_geometry "$view")"
        [ $((vy + vh)) -lt $((sy + sh)) ] && sh=$((vy + vh - sy))
    fi
    echo "[$lang] the drawing's part in view: $sw x $sh at $sx,$sy"

    ia_stickers "$lang"
    ia_text "$lang" "$sx" "$sy" "$sw" "$sh"
    ia_copy_png "$lang"
    ia_hidden_paste "$lang" "$sx" "$sy" "$sw" "$sh"
    ia_selection "$lang" "$sx" "$sy" "$sw" "$sh"
    ia_nib "$lang"
    ia_eyedropper "$lang"
    ia_line_colours "$lang"
    xdotool key Escape; sleep 0.6
    ia_view_menu "$lang"
    ia_delete_asks "$lang"
    sleep 2
    bk_quit "$lang"

    local stored="$out/$lang-inkact-stored.jsonl"
    mkdir -p "$dir.blobs"
    if ! "$ink_tool" --vault "$dir" --password-file "$dir.password" --note "Ink actions" --blob-dir "$dir.blobs" >"$stored" 2>"$stored.err"; then
        fail "$lang: ink_tool could not read the stored drawing: $(head -1 "$stored.err")"; return
    fi
    local blob; blob=$(ls "$dir.blobs"/*.blob 2>/dev/null | head -1)
    [ -n "$blob" ] && "$ink_tool" --dump "$blob" >"$out/$lang-inkact-blob.json" 2>"$out/$lang-inkact-blob.err"
    local verdict; verdict=$("$py" - "$stored" "$out/$lang-inkact-blob.json" <<'PY'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
if len(lines) != 1: print("BAD %d drawings stored" % len(lines)); sys.exit()
a = lines[0]["attrs"]; bad = []
decos = a.get("decorations") or []
z = {}
for x in decos:
    for k in ("star", "heart"):
        if k in (x.get("resource_id") or ""): z[k] = (x.get("transform") or {}).get("z_index", (x.get("transform") or {}).get("zIndex", 0))
if set(z) != {"star", "heart"}: bad.append("decorations stored: %s" % [x.get("resource_id") for x in decos])
elif not z["heart"] < z["star"]: bad.append("the heart's z-index %s is not below the star's %s" % (z["heart"], z["star"]))
try: ents = json.load(open(sys.argv[2]))
except Exception as e: ents = []; bad.append("the blob did not dump: %s" % e)
if isinstance(ents, dict): ents = ents.get("entities", [])
strokes = [e for e in ents if e.get("kind") == "stroke"]
if len(strokes) != 1: bad.append("%d strokes in the blob, not the one drawn (the paste was refused)" % len(strokes))
layers = a.get("layers") or []
if [l.get("visible", True) for l in layers] != [True, False]: bad.append("layers stored as %s, not Layer 1 and a hidden Layer 2" % [(l.get("name"), l.get("visible", True)) for l in layers])
boxes = [e for e in ents if e.get("kind") == "textBox" or "fontFamily" in e]
if len(boxes) != 1: bad.append("%d text boxes in the blob" % len(boxes))
else:
    b = boxes[0]
    if b.get("text") != "Hello 你好": bad.append("the box says %r" % b.get("text"))
    if b.get("fontFamily") != "Consolas": bad.append("the box's font is %s" % b.get("fontFamily"))
    if b.get("fontWeight") != 700: bad.append("the box's weight is %s" % b.get("fontWeight"))
    if b.get("fontSize") != 22: bad.append("the box's size is %s, not 18 and Larger twice" % b.get("fontSize"))
    if abs(b.get("rotation") or 0) < 0.3: bad.append("the box's rotation is %s, not turned" % b.get("rotation"))
print(("BAD " + "; ".join(bad) + " — " if bad else "OK ") + "z-index %s; text boxes %s" %
      (z, [(b.get("text"), b.get("fontFamily"), b.get("fontWeight"), b.get("fontSize"), round(b.get("rotation") or 0, 2)) for b in boxes]))
PY
)
    case "$verdict" in OK*) echo "[$lang] stored: ${verdict#OK }" ;; *) fail "$lang: stored: ${verdict#BAD }" ;; esac
}
