# A narrow window adapts: at 700x800 with a note holding a whiteboard open, over AT-SPI no two
# showing buttons overlap, the sidebar folds so that the editor keeps the window, the board is
# at least the figure's least width (280), the top row's palette button is an icon with its
# label as name and tooltip; the list called back by Ctrl+P shows beside an editor of 400 px or
# more and folds again once a note is opened from it; at 900 and 1280 px the sidebar shows its
# stored 380 px; back at 700 px it folds again. Each size is pictured.

. "$here/outside_checks/blocks.sh"

nw_pw() { echo "narrow walk pw 1"; }
nw_dir() { echo "$out/narrow-walk-$1"; }
nw_t() { [ "$1" = zh ] && echo "$3" || echo "$2"; }

# Geometry of one size from a dump: overlapping showing buttons, the sidebar's list width, the
# editor's text width, the board's width, the window's width. Prints "key=value" words.
nw_measure() {  # dumpfile
    "$py" - "$1" <<'PY'
import json, sys
objs = [json.loads(l) for l in open(sys.argv[1])]
objs = [o for o in objs if o.get("w", 0) > 0 and o.get("h", 0) > 0]
frame = max((o for o in objs if o["role"] in ("frame", "window")), key=lambda o: o["w"] * o["h"], default=None)
buttons = [o for o in objs if o["role"] in ("push button", "toggle button", "check box") and o["w"] >= 4 and o["h"] >= 4]
# A toolbar tool scrolled partly past the row's end is cut there, at the overflow button's edge
# (the tree gives its whole box): what shows of it is compared.
for ovf in [o for o in buttons if o.get("name") in ("More toolbar items", "更多工具栏按钮")]:
    for a in buttons:
        if a is ovf or not (a["y"] < ovf["y"] + ovf["h"] and ovf["y"] < a["y"] + a["h"]):
            continue
        if a["x"] < ovf["x"] < a["x"] + a["w"]:
            a["w"] = ovf["x"] - a["x"]
        elif ovf["x"] <= a["x"] < ovf["x"] + ovf["w"]:
            a["w"] = 0  # wholly past the row's end, behind the button: not shown
buttons = [o for o in buttons if o["w"] > 0]
over = []
for i, a in enumerate(buttons):
    for b in buttons[i + 1:]:
        if a["path"].startswith(b["path"] + ".") or b["path"].startswith(a["path"] + "."):
            continue
        ix = min(a["x"] + a["w"], b["x"] + b["w"]) - max(a["x"], b["x"])
        iy = min(a["y"] + a["h"], b["y"] + b["h"]) - max(a["y"], b["y"])
        if ix > 2 and iy > 2:
            over.append("%r/%r" % (a.get("name"), b.get("name")))
def widest(names, roles=None):
    c = [o for o in objs if o.get("name") in names and (roles is None or o["role"] in roles)]
    return max(c, key=lambda o: o["w"] * o["h"]) if c else None
text = widest(("Note text", "笔记正文"))
board = widest(("Whiteboard", "白板")) or next((o for o in objs if (o.get("name") or "").startswith(("Whiteboard preview", "白板预览"))), None)
# The splitter's two panes: the one holding the search field is the sidebar, the other the editor.
split = next((o for o in objs if o["role"] == "split pane"), None)
side = edit = None
if split:
    kids = [o for o in objs if o["path"].startswith(split["path"] + ".") and o["path"].count(".") == split["path"].count(".") + 1]
    search = next((o for o in objs if o["role"] == "text" and o.get("name") in ("Search notes", "搜索笔记")), None)
    for k in kids:
        if search and search["path"].startswith(k["path"] + "."): side = k
        elif edit is None or k["w"] > edit["w"]: edit = k
print("window=%d" % (frame["w"] if frame else 0))
print("text=%d" % (text["w"] if text else 0))
print("text_x=%d" % (text["x"] if text else 0))
print("board=%d" % (board["w"] if board else 0))
print("sidebar=%d" % (side["w"] if side else 0))
print("editor=%d" % (edit["w"] if edit else 0))
print("overlaps=%s" % (";".join(over[:8]) or "none"))
PY
}

nw_size() {  # lang w h label [folded|shown]
    local lang=$1 w=$2 h=$3 label=$4 want=${5:-shown}
    focus_window
    xdotool windowsize "$wid" "$w" "$h"; sleep 2.5
    local f="$out/$lang-narrow-$label.jsonl"
    "$py" "$dump" --app Skerrow --wait 5 --showing >"$f" 2>/dev/null
    shot "$out/$lang-narrow-$label.png"
    local m; m=$(nw_measure "$f")
    echo "[$lang] ${w}x$h: $(echo $m)"
    local over; over=$(sed -n 's/^overlaps=//p' <<<"$m")
    [ "$over" = none ] || fail "$lang ${w}px: showing buttons overlap: $over"
    local side edit board
    side=$(sed -n 's/^sidebar=//p' <<<"$m"); edit=$(sed -n 's/^editor=//p' <<<"$m"); board=$(sed -n 's/^board=//p' <<<"$m")
    if [ "$want" = folded ]; then
        # Folded: no list beside the editor, which keeps the window but for the activity bar.
        [ "$side" -eq 0 ] || fail "$lang ${w}px: the sidebar keeps $side px of $w"
        [ "$edit" -ge $((w - 80)) ] || fail "$lang ${w}px: the editor keeps only $edit px of $w"
    else
        [ "$side" -ge 240 ] && [ "$side" -le 800 ] || fail "$lang ${w}px: the sidebar is $side px wide, outside 240..800"
        [ "$edit" -ge 400 ] || fail "$lang ${w}px: the editor keeps only $edit px"
    fi
    # The stored width (380) shows wherever the editor keeps its 400 px beside it.
    if [ "$w" -ge 900 ]; then [ "$side" -eq 380 ] || fail "$lang ${w}px: the sidebar is $side px, not its stored 380"; fi
    # A board in a narrow editor is the figure's least width (280) or more, not a sliver.
    [ "$board" -ge 270 ] || fail "$lang ${w}px: the board is only $board px wide"
}

# At 700 px the top row's palette button is an icon: its name stays the label, and hovering
# it shows the label as a tooltip.
nw_icons() {  # lang
    local lang=$1 en="Command Palette (Ctrl+Shift+P)" zh="命令面板 (Ctrl+Shift+P)" b w
    b=$(FIND_TRIES=3 find_obj "push button" "$en" "$zh") || { fail "$lang: no palette button named at 700 px"; return; }
    w=$("$py" -c 'import json,sys; print(json.loads(sys.argv[1])["w"])' "$b")
    [ "$w" -le 48 ] && echo "[$lang] the palette button is an icon ($w px) named \"$(name_of "$b")\"" ||
        fail "$lang: the palette button is $w px wide at 700 px, not an icon"
    xdotool mousemove $(centre "$b"); sleep 2
    local f="$out/$lang-narrow-tooltip.jsonl"
    "$py" "$dump" --app Skerrow --wait 5 --showing >"$f" 2>/dev/null
    shot "$out/$lang-narrow-tooltip.png"
    local tips; tips=$(grep -cF "\"name\": \"$(name_of "$b")\"" "$f")
    [ "$tips" -ge 2 ] && echo "[$lang] hovering it shows the tooltip \"$(name_of "$b")\"" ||
        fail "$lang: hovering the palette icon shows no tooltip with its label"
    xdotool mousemove 10 10; sleep 0.5
}

check_narrow() {  # lang
    local lang=$1 dir; dir=$(nw_dir "$lang")
    rm -rf "$dir"
    cat >"$out/narrow-walk-notes.json" <<'JSON'
{"notes": [{"title": "Board note", "body": "A board below"}, {"title": "Second", "body": "Other"}]}
JSON
    make_vault "$dir" "$(nw_pw)" "$out/narrow-walk-notes.json"
    CHECK=narrow-walk launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    if ! unlock_by_keyboard "$lang" "$(nw_pw)" "narrow-walk-unlock" || ! find_obj "push button" "Tags" "标签" >/dev/null; then
        fail "$lang: the vault did not open"; stop_program; return
    fi
    focus_window; sleep 1
    xdotool windowsize "$wid" 1280 800; sleep 2
    if ! bk_open "$lang" "Board note"; then stop_program; return; fi
    xdotool key ctrl+End; sleep 0.3
    xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(nw_t "$lang" "Insert Whiteboard" "插入白板")"; sleep 0.6
    xdotool key Return; sleep 3
    nw_size "$lang" 700 800 700 folded
    nw_icons "$lang"
    # The list called back (Ctrl+P) shows beside the editor; a note opened from it folds it.
    focus_window
    xdotool key Escape ctrl+p; sleep 1.2
    "$py" "$dump" --app Skerrow --wait 5 --showing >"$out/$lang-narrow-700-list.jsonl" 2>/dev/null
    shot "$out/$lang-narrow-700-list.png"
    local m side edit
    m=$(nw_measure "$out/$lang-narrow-700-list.jsonl")
    side=$(sed -n 's/^sidebar=//p' <<<"$m"); edit=$(sed -n 's/^editor=//p' <<<"$m")
    echo "[$lang] 700 px, the list called back: sidebar $side, editor $edit"
    [ "$side" -ge 240 ] && [ "$edit" -ge 400 ] || fail "$lang 700px: the list called back is $side px beside an editor of $edit px"
    if focus_row "$lang" "Board note"; then
        xdotool key Return; sleep 2
        nw_size "$lang" 700 800 700-opened folded
    fi
    nw_size "$lang" 900 800 900
    nw_size "$lang" 1280 800 1280
    nw_size "$lang" 700 800 700-again folded
    bk_quit "$lang"
}
