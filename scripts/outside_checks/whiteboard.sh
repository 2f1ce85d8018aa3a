# The whiteboard block, walked as a new user would: "Insert Whiteboard" from the command palette
# gives an empty block; a double click opens it for editing; two cards made by double clicks
# get typed text; one is dragged and resized, an edge is drawn from the other to it; a card
# deleted comes back with Ctrl+Z; the full-screen view opens from its button, takes a third card
# and hands the board back when closed; a press outside ends editing. The stored vault then
# holds the three cards with their text, the edge and the block's "embed_height"; the block's
# name over the accessibility tree counts its cards. Screenshots of each step are looked at;
# the Chinese run is on dark paper.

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

check_whiteboard() {  # lang
    local lang=$1 dir; dir=$(wb_dir "$lang")
    rm -rf "$dir"
    cat >"$out/whiteboard-walk-notes.json" <<'JSON'
{"notes": [{"title": "Whiteboard walk", "body": "Start of the walk"}]}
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
    for pair in "Add card|添加卡片" "Fit to view|适应视图" "Snap to grid|对齐网格" "Enter fullscreen|进入全屏" "Resize whiteboard|调整白板高度"; do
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
    # An edge from the second card's left point to the first card.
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
    case "$restored" in *"2 cards, 1 links"*|*"2 张卡片，1 条连线"*) ;; *) fail "$lang: Ctrl+Z did not bring the card and its edge back ($restored)" ;; esac

    # Full screen: a third card there, then back.
    local full; full=$(FIND_TRIES=2 find_obj "push button" "Enter fullscreen" "进入全屏")
    if [ -n "$full" ]; then
        click_obj "$full"; sleep 2
        wb_dump "$lang" 10-fullscreen
        f="$out/$lang-whiteboard-10-fullscreen.jsonl"
        local add exit
        add=$(wb_leftmost "$f" "$(wb_t "$lang" "Add card" "添加卡片")")
        exit=$(wb_named "$f" "$(wb_t "$lang" "Exit fullscreen" "退出全屏")")
        if [ -n "$add" ] && [ -n "$exit" ]; then
            echo "[$lang] the full-screen view shows its rail and exit button"
            click_obj "$add"; sleep 0.8
            xdotool type --delay 40 "Gamma"; xdotool key Escape; sleep 0.6
            wb_dump "$lang" 11-fullscreen-card
            click_obj "$exit"; sleep 1.5
        else
            fail "$lang: the full-screen view lacks \"Add card\" or \"Exit fullscreen\""; xdotool key Escape Escape; sleep 1
        fi
        wb_dump "$lang" 12-back
        f="$out/$lang-whiteboard-12-back.jsonl"
        if [ -n "$(wb_named "$f" "$(wb_t "$lang" "Exit fullscreen" "退出全屏")")" ]; then fail "$lang: the full-screen view did not close"
        else echo "[$lang] back from full screen: $(wb_block_name "$f")"; fi
        case "$(wb_block_name "$f")" in *"3 cards"*|*"3 张卡片"*) ;; *) fail "$lang: the full-screen card did not come back to the block" ;; esac
    else fail "$lang: no \"Enter fullscreen\" button on the active block"; fi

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
    bk_quit "$lang"

    local stored="$out/whiteboard-walk-$lang-stored.jsonl"
    if ! "$bench" --check --vault "$dir" --password-file "$dir.password" --notes-out "$stored" >"$stored.check.json" 2>"$stored.check.err"; then
        fail "$lang: the stored vault does not read: $(head -1 "$stored.check.err")"; return
    fi
    "$py" - "$stored" <<'PY' || fail "$lang: the stored whiteboard is not as the walk left it"
import json, sys
for l in open(sys.argv[1]):
    n = json.loads(l)
    body = (n.get("doc") or {}).get("doc") or {}
    for bid in body.get("root") or []:
        b = (body.get("blocks") or {}).get(bid) or {}
        if b.get("type") != "canvas":
            continue
        data = (b.get("content") or {}).get("canvas_data") or {}
        nodes = data.get("nodes") or []
        texts = sorted((x.get("text") or "") for x in nodes)
        edges = data.get("edges") or []
        vp = data.get("viewport") or {}
        print("    stored board: cards %s, %d edge(s), embed_height %s" % (texts, len(edges), vp.get("embed_height")))
        alpha = [x for x in nodes if x.get("text") == "Alpha"]
        ok = texts == ["Alpha", "Beta", "Gamma"] and len(edges) == 1 and vp.get("embed_height") is not None
        if alpha:
            print("    Alpha at %s,%s size %sx%s" % (alpha[0].get("x"), alpha[0].get("y"), alpha[0].get("width"), alpha[0].get("height")))
            ok = ok and alpha[0].get("width", 0) > 140
        sys.exit(0 if ok else 1)
print("    no stored whiteboard")
sys.exit(1)
PY
}
