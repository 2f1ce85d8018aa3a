# The toolbox's style tab by keyboard: on a note (Ctrl+; then the Style tab) the scope reads
# "This Note"; Ctrl+3 shows the paper, where Grid and a paper swatch are pressed, Ctrl+4 the
# text, where the font size and line height are raised; the stored note's "style_override"
# holds them. At Global the line height is raised again: the settings file holds it and the
# note's own style no longer does. After a restart (same profile) the tab reads the values back;
# then every segment on dark paper and the paper colour picker are photographed. Last, on lined
# paper, a note with a table and a tall inline formula: no rule runs through the table.

. "$here/outside_checks/blocks.sh"

ps_pw() { echo "page style pw"; }
ps_dir() { echo "$out/page-style-$1"; }  # lang
ps_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }  # lang en zh
ps_settings() { echo "$profile/data/skerrow-notes/app_settings.json"; }

ps_read() {  # lang file
    local dir; dir=$(ps_dir "$1")
    "$bench" --check --vault "$dir" --password-file "$dir.password" --notes-out "$2" >"$2.check.json" 2>"$2.check.err"
}

# The note's stored own style as compact JSON ("{}" when none).
ps_override() {  # notes-file title
    "$py" -c '
import json, sys
def find(o):
    if isinstance(o, dict):
        if "style_override" in o: return o["style_override"]
        for v in o.values():
            r = find(v)
            if r is not None: return r
    if isinstance(o, list):
        for v in o:
            r = find(v)
            if r is not None: return r
    return None
for line in open(sys.argv[1]):
    n = json.loads(line)
    if n.get("title") == sys.argv[2]:
        print(json.dumps(find(n) or {}, sort_keys=True)); break
else:
    print("{}")' "$1" "$2"
}

# The same profile again: the settings the program wrote stay.
ps_relaunch() {  # lang
    env HOME="$profile/home" XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" \
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb \
        "$program" >"$out/program-$1-page-style-again.log" 2>&1 &
    ppid=$!
    own_pid "$ppid"
}

# Opens the note and its Style tab; fails when the tab does not read "This Note".
ps_open_tab() {  # lang label
    local lang=$1
    bk_open "$lang" "Paper note" || return 1
    xdotool key ctrl+semicolon; sleep 1.5
    press "$lang" "check box" "Style" "样式" || return 1
    sleep 1
    if find_obj "check box" "$(ps_say "$lang" "This Note" "本篇")" >/dev/null; then
        echo "[$lang] the Style tab offers \"$(ps_say "$lang" "This Note" "本篇")\""
    else
        fail "$lang: the Style tab reads no \"This Note\""; return 1
    fi
    check_view "$lang" "page-style-$2"
}

check_page_style() {  # lang
    local lang=$1 dir; dir=$(ps_dir "$lang")
    rm -rf "$dir"
    cat >"$out/page-style.json" <<'JSON'
{"notes": [{"title": "Paper note", "body": "Paper note\n\nA few words on the page.\n\nAnd a second paragraph."}]}
JSON
    make_vault "$dir" "$(ps_pw)" "$out/page-style.json"
    CHECK=page-style launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(ps_pw)" page-style-unlock || return
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return; }
    focus_window; sleep 2

    # 1. This Note.
    ps_open_tab "$lang" note || { stop_program; return; }
    shot "$out/$lang-page-style-presets.png"

    # 2. Ctrl+3: Grid and a swatch; Ctrl+4: a larger font and line height.
    xdotool key ctrl+3; sleep 1
    check_view "$lang" page-style-paper
    press "$lang" "check box" "$(ps_say "$lang" "Grid" "方格")" || { stop_program; return; }
    press "$lang" "push button" "$(ps_say "$lang" "Soft Beige" "柔和米色")" || { stop_program; return; }
    sleep 1; shot "$out/$lang-page-style-paper-grid.png"
    # A fixed A4 page: the paper segment scrolled down to its page layout first.
    local lined; lined=$(find_obj label "$(ps_say "$lang" "Lined" "横线")")
    if [ -n "$lined" ]; then
        xdotool mousemove $(centre "$lined"); for _ in $(seq 12); do xdotool click 5; sleep 0.05; done; sleep 0.8
    fi
    if press "$lang" "check box" "$(ps_say "$lang" "Fixed Page" "固定页面")"; then
        sleep 1.5; shot "$out/$lang-page-style-fixed-a4.png"
        press "$lang" "check box" "$(ps_say "$lang" "Adaptive" "自适应")"; sleep 1
    fi
    xdotool key ctrl+4; sleep 1
    check_view "$lang" page-style-text
    press "$lang" "push button" "$(ps_say "$lang" "Font Size +" "字号 +")" || { stop_program; return; }
    press "$lang" "push button" "$(ps_say "$lang" "Line Height +" "行高 +")" || { stop_program; return; }
    sleep 1; shot "$out/$lang-page-style-text.png"
    xdotool key ctrl+5; sleep 1; check_view "$lang" page-style-decoration
    xdotool key ctrl+2; sleep 1; check_view "$lang" page-style-header
    xdotool key ctrl+1; sleep 1; check_view "$lang" page-style-presets-again
    sleep 4  # the note's save

    # 3. The stored style.
    ps_read "$lang" "$out/$lang-page-style-notes.jsonl"
    local own; own=$(ps_override "$out/$lang-page-style-notes.jsonl" "Paper note")
    echo "[$lang] stored style_override: $own"
    case "$own" in *'"paper_style": "grid"'*) ;; *) fail "$lang: the note's style holds no grid paper" ;; esac
    case "$own" in *'"paper_color": "#FAF3E0"'*) ;; *) fail "$lang: the note's style holds no Soft Beige paper" ;; esac
    case "$own" in *'"font_size": 17'*) ;; *) fail "$lang: the note's style holds no font size 17" ;; esac
    case "$own" in *'"line_height"'*) ;; *) fail "$lang: the note's style holds no line height" ;; esac

    # 4. Global: the line height goes to the settings and leaves the note.
    press "$lang" "check box" "$(ps_say "$lang" "Global" "全局")" || { stop_program; return; }
    xdotool key ctrl+4; sleep 1
    press "$lang" "push button" "$(ps_say "$lang" "Line Height +" "行高 +")" || { stop_program; return; }
    sleep 1; check_view "$lang" page-style-global
    sleep 4
    local lh; lh=$("$py" -c 'import json,sys; print(json.load(open(sys.argv[1]))["app"]["editor"]["lineHeight"])' "$(ps_settings)" 2>/dev/null)
    echo "[$lang] settings file editor.lineHeight: ${lh:-none}"
    [ "$lh" = "1.6" ] || fail "$lang: the settings file holds line height ${lh:-none}, not 1.6"
    ps_read "$lang" "$out/$lang-page-style-notes2.jsonl"
    own=$(ps_override "$out/$lang-page-style-notes2.jsonl" "Paper note")
    echo "[$lang] style_override after the global edit: $own"
    case "$own" in *'"line_height"'*) fail "$lang: the note still holds its own line height" ;; esac
    case "$own" in *'"paper_style": "grid"'*) ;; *) fail "$lang: the global edit took the note's grid paper too" ;; esac
    stop_program; sleep 1

    # 5. Restart: the values read back.
    ps_relaunch "$lang"
    unlock_by_keyboard "$lang" "$(ps_pw)" page-style-unlock-again || return
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open again"; stop_program; return; }
    focus_window; sleep 2
    ps_open_tab "$lang" again || { stop_program; return; }
    xdotool key ctrl+4; sleep 1
    check_view "$lang" page-style-text-again
    has_obj "$out/$lang-page-style-text-again.jsonl" label "17" && echo "[$lang] after the restart the font size reads 17" ||
        fail "$lang: after the restart the font size does not read 17"
    has_obj "$out/$lang-page-style-text-again.jsonl" label "1.6" && echo "[$lang] after the restart the line height reads 1.6" ||
        fail "$lang: after the restart the line height does not read 1.6"
    # Dark paper: the whole tab on it; the grouped picker, closed without a choice.
    xdotool key ctrl+3; sleep 1
    press "$lang" "push button" "$(ps_say "$lang" "Graphite" "石墨")" && { sleep 1; shot "$out/$lang-page-style-dark-paper.png"; }
    press "$lang" "push button" "$(ps_say "$lang" "More colours" "更多颜色")" && {
        sleep 1; shot "$out/$lang-page-style-picker.png"; xdotool key Escape; sleep 0.8; }
    # After the picker the segments are pressed (the focus went back to the window).
    local seg en zh name
    for seg in "Text|文字|text" "Decoration|装饰|decoration" "Header|版式|header" "Presets|预设|presets"; do
        IFS='|' read -r en zh name <<<"$seg"
        press "$lang" "check box" "$(ps_say "$lang" "$en" "$zh")" && { sleep 1; shot "$out/$lang-page-style-dark-$name.png"; }
    done
    stop_program

    # 6. Lined paper under a table and a formula.
    ps_ruled "$lang"
}

# Lined paper with red rules (a profile of its own): a note with a tall inline formula and a
# table, photographed; no rule row inside the table (read over AT-SPI for its place), rules above
# and below it.
ps_ruled() {  # lang
    local lang=$1 dir; dir="$out/page-style-ruled-$1"
    rm -rf "$dir"
    cat >"$out/page-style-ruled.json" <<'JSON'
{"notes": [{"title": "Ruled note", "body": "Ruled note\n\nThe ratio $\\frac{a^2}{b_1}$ stands in this line of text and the rest of it runs on over the width of the note to a second line and a third one and on.\n\n| Tide | Low | High |\n|---|---|---|\n| Mon | 1 | 2 |\n| Tue | 3 | 4 |\n\nAfter the table on the rules.\n\nAnd one more line.\n"}]}
JSON
    make_vault "$dir" "$(ps_pw)" "$out/page-style-ruled.json"
    CHECK=page-style-ruled launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true,
 \"editor\": {\"lined\": true, \"lineColor\": \"#FF0000\"}},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(ps_pw)" page-style-ruled-unlock || return
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the ruled vault did not open"; stop_program; return; }
    focus_window; sleep 2
    bk_open "$lang" "Ruled note" || { stop_program; return; }
    sleep 2
    local f="$out/$lang-page-style-ruled.jsonl" png="$out/$lang-page-style-ruled.png"
    "$py" "$dump" --app Skerrow --wait 3 --showing >"$f" 2>/dev/null
    shot "$png"
    local verdict
    verdict=$("$py" - "$f" "$png" <<'PY'
import json, sys
from PIL import Image
objs = [json.loads(l) for l in open(sys.argv[1])]
tables = [o for o in objs if o.get("role") == "table" and "w" in o]
text = [o for o in objs if o.get("role") == "text" and o.get("name") in ("Note text", "笔记正文") and "w" in o]
if not tables or not text:
    print("no showing table or note text over AT-SPI"); sys.exit()
t, e = tables[0], text[0]
img = Image.open(sys.argv[2]).convert("RGB")
px = img.load()
def red_row(y, x0, x1):
    return any(px[x, y][0] > 200 and px[x, y][1] < 80 and px[x, y][2] < 80 for x in range(x0, x1, 2))
x0, x1 = e["x"] + 4, e["x"] + e["w"] - 4
inside = [y for y in range(t["y"] + 2, t["y"] + t["h"] - 2) if red_row(y, x0, x1)]
above = [y for y in range(e["y"], t["y"] - 2) if red_row(y, x0, x1)]
below = [y for y in range(t["y"] + t["h"] + 2, min(img.size[1], t["y"] + t["h"] + 150)) if red_row(y, x0, x1)]
bad = []
if t["y"] + t["h"] + 60 > e["y"] + e["h"]: bad.append("the table is not wholly in view (%d..%d, the text ends at %d)" % (t["y"], t["y"] + t["h"], e["y"] + e["h"]))
if inside: bad.append("rules inside the table at rows %s" % inside[:6])
if len(above) < 2: bad.append("%d rule rows above the table" % len(above))
if len(below) < 2: bad.append("%d rule rows below the table" % len(below))
print("ok %d rule rows above, %d below, table %dx%d at %d,%d" % (len(above), len(below), t["w"], t["h"], t["x"], t["y"])
      if not bad else "; ".join(bad))
PY
)
    case "$verdict" in ok*) echo "[$lang] lined paper with a table: $verdict" ;;
        *) fail "$lang: lined paper with a table: $verdict" ;; esac
    stop_program
}

prepare_page_style() { :; }
