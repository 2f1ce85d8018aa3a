# The diagram block, walked: a diagram inserted from the command palette is named by its picture;
# the Menu key with the caret on the block opens its menu and "Edit" the split view; typed code
# shows the pending bar, Ctrl+Enter renders it; the theme menu's "Custom" and a custom render
# width through its dialog; a press outside ends editing. Every control of the block is named in
# the language of the run; the stored vault holds the new source, the options and the width.
# Screenshots of each view are looked at; the Chinese run is on dark paper.
#
# Before it, the math symbol panel: a formula from it, its dialog and the panel closed (the
# program once vanished on Insert Diagram after it).
# Also: a template from the template picker by keyboard (the source then starts with its first
# line), the accent typed into the accent picker's hex field ("#14B8A6" stored), and the
# fullscreen editor opened by its button with the focus in its code field, its controls named,
# and closed by Escape. The small flowchart inserted is previewed at its natural size.

. "$here/outside_checks/blocks.sh"

dg_pw() { echo "diagram walk pw 1"; }
dg_dir() { echo "$out/diagram-walk-$1"; }
dg_t() { [ "$1" = zh ] && echo "$3" || echo "$2"; }

dg_read() {  # lang file
    local dir; dir=$(dg_dir "$1")
    "$bench" --check --vault "$dir" --password-file "$dir.password" --notes-out "$2" >"$2.check.json" 2>"$2.check.err"
}

dg_dump() {  # lang label -> $out/<lang>-diagram-walk-<label>.jsonl
    "$py" "$dump" --app Skerrow --wait 2 --showing >"$out/$1-diagram-walk-$2.jsonl" 2>/dev/null
    shot "$out/$1-diagram-walk-$2.png"
}

# The diagram's own object (its picture's name) in a dump.
dg_block() {  # dumpfile
    "$py" - "$1" <<'PY'
import json, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    n = o.get("name") or ""
    if n.startswith(("Rendered diagram", "Diagram source", "Diagram editor", "已渲染的图表", "图表源码", "图表编辑器")):
        print(l.strip()); break
PY
}

check_diagram() {  # lang
    local lang=$1 dir; dir=$(dg_dir "$lang")
    rm -rf "$dir"
    cat >"$out/diagram-walk-notes.json" <<'JSON'
{"notes": [{"title": "Diagram walk", "body": "Start of the walk"}]}
JSON
    make_vault "$dir" "$(dg_pw)" "$out/diagram-walk-notes.json"
    # Chinese runs on dark paper.
    local theme=""
    [ "$lang" = zh ] && theme=', "themeMode": "dark", "editor": {"paperColorHex": "#1E1E1E", "fontColor": "#E0E0E0"}'
    CHECK=diagram-walk launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true$theme},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    if ! unlock_by_keyboard "$lang" "$(dg_pw)" "diagram-walk-unlock" || ! find_obj "push button" "Tags" "标签" >/dev/null; then
        fail "$lang: the vault did not open"; stop_program; return
    fi
    focus_window; sleep 1
    if ! bk_open "$lang" "Diagram walk"; then stop_program; return; fi
    xdotool key ctrl+End; sleep 0.3
    # First the math symbol panel, as a user met a crash after it: a formula chip pressed opens
    # the formula dialog on the new formula, Escape closes it, the panel's close button closes it.
    xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(dg_t "$lang" "Math Formula Panel" "数学公式面板")"; sleep 0.6
    xdotool key Return; sleep 1.5
    "$py" "$dump" --app Skerrow --wait 2 --showing >"$out/$lang-diagram-walk-panel.jsonl" 2>/dev/null
    local chip; chip=$("$py" -c '
import json, sys
for o in map(json.loads, open(sys.argv[1])):
    if o["role"] == "push button" and o["name"] == "x\u207f x^{n}": print(json.dumps(o)); break' "$out/$lang-diagram-walk-panel.jsonl")
    if [ -n "$chip" ]; then
        click_obj "$chip"; sleep 1.5; xdotool key Escape; sleep 0.8
        "$py" "$dump" --app Skerrow --wait 2 --showing >"$out/$lang-diagram-walk-panel.jsonl" 2>/dev/null
        local close; close=$("$py" -c '
import json, sys
for o in map(json.loads, open(sys.argv[1])):
    if o["role"] == "push button" and o["name"] in ("Close", "关闭") and o.get("y", 999) < 200: print(json.dumps(o)); break' \
            "$out/$lang-diagram-walk-panel.jsonl")
        [ -n "$close" ] && click_obj "$close" || fail "$lang: the symbol panel shows no close button"
        bk_open "$lang" "Diagram walk" || fail "$lang: the note's text is not reached after the symbol panel"
        xdotool key ctrl+End; sleep 0.3
    else
        fail "$lang: the symbol panel shows no x^{n} chip"
    fi
    # Insert Diagram from the command palette.
    xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(dg_t "$lang" "Insert Diagram" "插入图表")"; sleep 0.6
    xdotool key Return; sleep 4
    dg_dump "$lang" inserted
    local b; b=$(dg_block "$out/$lang-diagram-walk-inserted.jsonl")
    [ -n "$b" ] && echo "[$lang] inserted diagram: $(name_of "$b")" || fail "$lang: no diagram block after \"Insert Diagram\""
    # The small flowchart is shown at its natural size: the block is at least as tall as the
    # picture its name reports (a shrunk picture makes a lower block).
    if [ -n "$b" ]; then
        "$py" - "$b" "$lang" <<'PY' || fail "$lang: the small flowchart's preview is shrunk"
import json, re, sys
o = json.loads(sys.argv[1])
m = re.search(r"(\d+) × (\d+)", o.get("name") or "")
if not m: print("    no picture size in the name"); sys.exit(1)
w, h = int(m.group(1)), int(m.group(2))
print("[%s] preview %d × %d for a picture of %d × %d" % (sys.argv[2], o["w"], o["h"], w, h))
sys.exit(0 if o["h"] >= h and o["w"] >= w else 1)
PY
    fi
    # Hover hint over the picture.
    if [ -n "$b" ]; then xdotool mousemove $(centre "$b"); sleep 0.8; shot "$out/$lang-diagram-walk-hover.png"; fi

    # The caret onto the block (it sits in the paragraph after it), the Menu key, "Edit".
    xdotool key Up; sleep 0.5
    shot "$out/$lang-diagram-walk-selected.png"
    xdotool key Menu; sleep 1
    dg_dump "$lang" menu
    local edit; edit=$(FIND_TRIES=2 find_obj "push button" "Edit" "编辑")
    if [ -n "$edit" ]; then
        echo "[$lang] the Menu key opened the block menu: $(names_in "$out/$lang-diagram-walk-menu.jsonl" "push button" | tr '\n' ',' | cut -c1-300)"
        click_obj "$edit"; sleep 1.5
    else
        fail "$lang: the Menu key on the diagram opened no block menu with \"Edit\""
    fi
    dg_dump "$lang" split
    local code; code=$(FIND_TRIES=2 find_obj text "Diagram code" "图表代码")
    [ -n "$code" ] && echo "[$lang] split view: the code field is showing" || fail "$lang: no code field after \"Edit\""

    # The template picker: its cards are named; Return on the first (focused) card replaces the code.
    local tpl; tpl=$(FIND_TRIES=2 find_obj "push button" "Template" "模板")
    if [ -n "$tpl" ]; then
        click_obj "$tpl"; sleep 1
        dg_dump "$lang" templates
        local first; first=$(dg_t "$lang" "Flowchart (Top-Down)" "流程图 (上下)")
        if grep -qF "\"$first\"" "$out/$lang-diagram-walk-templates.jsonl"; then echo "[$lang] template picker: \"$first\" named"
        else fail "$lang: the template picker shows no card named \"$first\""; fi
        xdotool key Return; sleep 2
        code=$(FIND_TRIES=2 find_obj text "Diagram code" "图表代码")
        [ -n "$code" ] && click_obj "$code"; sleep 0.3
    else fail "$lang: no template button"; fi

    # Type a line: the pending bar shows until the pause renders it (seen in the screenshot; the
    # tree read takes longer than the pause); Ctrl+Enter renders at once.
    xdotool key ctrl+End Return; xdotool type --delay 30 "    B --> C[Walked]"
    shot "$out/$lang-diagram-walk-pending.png"
    xdotool key ctrl+Return; sleep 4
    dg_dump "$lang" rendered
    # A broken line shows the error bar; taken back, it renders again.
    xdotool key Return; xdotool type --delay 30 "  ]]((broken"; xdotool key ctrl+Return; sleep 4
    dg_dump "$lang" error
    for _ in $(seq 21); do xdotool key BackSpace; done  # the text, the indentation Enter kept, the break
    xdotool key ctrl+Return; sleep 3

    # Every control of the block is named.
    local f="$out/$lang-diagram-walk-rendered.jsonl" missing=0
    for pair in "Template|模板" "Diagram Theme|图表主题" "Render Width|渲染宽度" "Mermaid Docs|Mermaid 文档" \
                "Render preview (Ctrl+Enter)|渲染预览 (Ctrl+Enter)" "Edit|编辑" "Diagram code|图表代码" "Enter fullscreen|进入全屏"; do
        local want; want=$([ "$lang" = zh ] && echo "${pair#*|}" || echo "${pair%%|*}")
        if grep -qF "\"name\": \"$want\"" "$f" || grep -qF "\"name\":\"$want\"" "$f"; then echo "[$lang] named: $want"
        else fail "$lang: no control named \"$want\" in the edit view"; missing=1; fi
    done
    unnamed "$f" | grep -i diagram && fail "$lang: unnamed controls in the diagram block"

    # The theme menu: "Custom" (the last entry).
    local theme; theme=$(FIND_TRIES=2 find_obj "push button" "Diagram Theme" "图表主题")
    if [ -n "$theme" ]; then
        click_obj "$theme"; sleep 0.8
        shot "$out/$lang-diagram-walk-theme-menu.png"
        xdotool key Up; sleep 0.2; xdotool key Return; sleep 3
        # The accent picker opens after "Custom": a colour typed into its hex field, Return.
        dg_dump "$lang" accent
        local hex; hex=$(FIND_TRIES=3 find_obj text "Hex colour" "十六进制颜色")
        if [ -n "$hex" ]; then
            echo "[$lang] accent picker: $(names_in "$out/$lang-diagram-walk-accent.jsonl" "check box" | grep -c "主题色 #\|Accent colour #") swatches named"
            click_obj "$hex"; sleep 0.3
            xdotool key ctrl+a; xdotool type --delay 40 "#14B8A6"; xdotool key Return; sleep 2
            shot "$out/$lang-diagram-walk-accent-picked.png"
            # Escape in its hex field closes it and gives the focus back to the block's toolbar.
            xdotool key Escape; sleep 1
            if grep -q . <(FIND_TRIES=1 find_obj text "Hex colour" "十六进制颜色"); then fail "$lang: Escape did not close the accent picker"; fi
        else fail "$lang: no accent picker (hex field) after \"Custom\""; fi
    else fail "$lang: no theme chip"; fi
    # The render width menu's "Custom...", then 1000 in its dialog.
    local width; width=$(FIND_TRIES=2 find_obj "push button" "Render Width" "渲染宽度")
    if [ -n "$width" ]; then
        click_obj "$width"; sleep 0.8
        shot "$out/$lang-diagram-walk-width-menu.png"
        xdotool key Up; sleep 0.2; xdotool key Return; sleep 1.2
        shot "$out/$lang-diagram-walk-width-dialog.png"
        xdotool type --delay 40 "1000"; xdotool key Return; sleep 3
    else fail "$lang: no render width chip"; fi
    dg_dump "$lang" options
    # The fullscreen editor: opened by its button with the focus in its code field, every control
    # named, closed by Escape from there.
    local full; full=$(FIND_TRIES=2 find_obj "push button" "Enter fullscreen" "进入全屏")
    if [ -n "$full" ]; then
        click_obj "$full"; sleep 3
        dg_dump "$lang" fullscreen
        local fs="$out/$lang-diagram-walk-fullscreen.jsonl"
        # The focus starts in the code field: the focused object of the editor's own window (the
        # one holding "Exit fullscreen"; the main window behind keeps a stale focused row).
        local focused; focused=$("$py" - "$fs" "$(dg_t "$lang" "Exit fullscreen" "退出全屏")" <<'PY'
import json, sys
objs = [json.loads(l) for l in open(sys.argv[1])]
tops = {o["path"].split(".")[0] for o in objs if o.get("name") == sys.argv[2]}
for o in objs:
    if o["path"].split(".")[0] in tops and "focused" in (o.get("states") or []) and o.get("role") != "filler":
        print("%s|%s" % (o.get("role"), o.get("name"))); break
PY
)
        if [ "$focused" = "text|$(dg_t "$lang" "Diagram code" "图表代码")" ]; then echo "[$lang] fullscreen opened with the focus in its code field"
        else fail "$lang: fullscreen opened with the focus on \"$focused\", not its code field"; fi
        for pair in "Diagram preview|图表预览" "Exit fullscreen|退出全屏" "Resize panes|调整窗格" "Template|模板" \
                    "Mermaid Docs|Mermaid 文档"; do
            local want; want=$([ "$lang" = zh ] && echo "${pair#*|}" || echo "${pair%%|*}")
            if grep -qF "\"name\": \"$want\"" "$fs" || grep -qF "\"name\":\"$want\"" "$fs"; then echo "[$lang] fullscreen named: $want"
            else fail "$lang: no control named \"$want\" in the fullscreen editor"; fi
        done
        xdotool key Escape; sleep 1.5
        dg_dump "$lang" after-fullscreen
        if grep -qF "$(dg_t "$lang" "Exit fullscreen" "退出全屏")" "$out/$lang-diagram-walk-after-fullscreen.jsonl"; then
            fail "$lang: Escape did not close the fullscreen editor"
        else echo "[$lang] the fullscreen editor closed by Escape"; fi
    else fail "$lang: no fullscreen button"; fi

    # A press outside (on the paragraph above the block) ends editing.
    b=$(dg_block "$out/$lang-diagram-walk-options.jsonl")
    if [ -n "$b" ]; then
        read -r tx ty < <("$py" -c 'import json,sys; o=json.loads(sys.argv[1]); print(o["x"]+30, o["y"]-22)' "$b")
        xdotool mousemove "$tx" "$ty" click 1; sleep 2
    else fail "$lang: the block is not found before the press outside"; fi
    dg_dump "$lang" preview
    b=$(dg_block "$out/$lang-diagram-walk-preview.jsonl")
    case "$(name_of "$b")" in
        "Rendered diagram"*|"Diagram source"*|"已渲染的图表"*|"图表源码"*) echo "[$lang] back in preview: $(name_of "$b")" ;;
        *) fail "$lang: not back in preview after a press outside: $(name_of "$b")" ;;
    esac
    sleep 2
    bk_quit "$lang"

    local stored="$out/diagram-walk-$lang-stored.jsonl"
    if ! dg_read "$lang" "$stored"; then fail "$lang: the stored vault does not read: $(head -1 "$stored.check.err")"; return; fi
    "$py" - "$stored" <<'PY' || fail "$lang: the stored diagram is not as the walk left it"
import json, sys
for l in open(sys.argv[1]):
    n = json.loads(l)
    body = (n.get("doc") or {}).get("doc") or {}
    for bid in body.get("root") or []:
        b = (body.get("blocks") or {}).get(bid) or {}
        if b.get("type") != "diagram":
            continue
        text = (b.get("content") or {}).get("text", "")
        attrs = b.get("attrs") or {}
        print("    stored diagram: %r attrs %s" % (text, json.dumps(attrs, ensure_ascii=False)))
        ok = text.startswith("graph TD\n    A[Start] --> B{Decision}") and "B --> C[Walked]" in text and "broken" not in text
        ok = ok and (attrs.get("options") or {}).get("theme") == "custom"
        ok = ok and (attrs.get("options") or {}).get("accentColor") == "#14B8A6"
        ok = ok and attrs.get("renderWidth") == 1000
        sys.exit(0 if ok else 1)
print("    no stored diagram")
sys.exit(1)
PY
}
