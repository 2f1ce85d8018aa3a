# Around the note: a fresh vault shows "Start Your First Note" and its button creates a note; two
# linked notes show the links footer, expanded on its Outgoing tab, whose row opens the other
# note; the edge handle "Toolbox" opens the drawer; Search & Highlight picks "Mint" and Title 8,
# read back from app_settings.json; a details block in the Markdown preview opens by keyboard;
# the classic layout's header bar opens its "more" menu, and Page Settings from the Markdown
# toolbar's More menu, "This Note Only", "Writing" and Apply store the note's own style, read
# back from the vault.
# Each view is dumped (no unnamed control) and photographed.

. "$here/outside_checks/blocks.sh"

an_pw() { echo "around note pw 1"; }
an_dir() { echo "$out/around-$1-$2"; }  # lang name

an_launch() {  # lang name label [editor-json]
    local lang=$1 dir; dir=$(an_dir "$1" "$2")
    local editor=${4:-}
    CHECK=around-$3 launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true${editor}},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(an_pw)" "around-unlock-$3" || return 1
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; return 1; }
    focus_window
    sleep 1
}

# The accessible text of the showing object named NAME (the preview is read-only text).
an_text_of() {  # name (the bus may lose a just-made object: tried a few times)
    local t i
    for i in 1 2 3 4 5 6 7 8; do
        t=$(an_text_once "$1")
        [ -n "$t" ] && { echo "$t"; return 0; }
        sleep 1
    done
    return 1
}
an_text_once() {  # name
    "$py" - "$1" 2>>"$out/atspi-text.err" <<'PY'
import sys, gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
def find(o, depth=0, found=None):
    # Every object of that name: the bus may still list one the program has destroyed.
    found = [] if found is None else found
    if o is None or depth > 40:
        return found
    try:
        if o.get_name() == sys.argv[1]:
            found.append(o)
        for i in range(min(o.get_child_count(), 400)):
            find(o.get_child_at_index(i), depth + 1, found)
    except Exception as e:
        print("atspi:", e, file=sys.stderr)
    return found
def text(x):
    try:
        return Atspi.Text.get_text(x, 0, Atspi.Text.get_character_count(x))
    except Exception as e:
        print("atspi text:", e, file=sys.stderr)
        return ""
d = Atspi.get_desktop(0)
for i in range(d.get_child_count()):
    a = d.get_child_at_index(i)
    if a and "Skerrow" in (a.get_name() or ""):
        matches = find(a)
        t = ""
        for o in matches:
            t = text(o)
            try:
                for j in range(o.get_child_count()):
                    t = t or text(o.get_child_at_index(j))
            except Exception as e:
                print("atspi:", e, file=sys.stderr)
            if t:
                break
        if not matches:
            print("atspi: no object named", sys.argv[1], file=sys.stderr)
        print(t)
        break
PY
}

an_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }  # lang en zh

an_first_note() {  # lang
    local lang=$1 dir; dir=$(an_dir "$lang" empty)
    rm -rf "$dir"
    echo '{"notes": []}' >"$out/around-empty.json"
    make_vault "$dir" "$(an_pw)" "$out/around-empty.json"
    an_launch "$lang" empty first || return 1
    local title; title=$(an_say "$lang" "Start Your First Note" "开始你的第一篇笔记")
    if find_obj label "$title" >/dev/null; then echo "[$lang] the empty vault reads \"$title\""; else fail "$lang: no \"$title\""; fi
    check_view "$lang" around-empty-state
    local button; button=$(an_say "$lang" "Create First Note" "创建第一篇笔记")
    if TAB_LIMIT=40 tab_to "push button" "$button"; then
        echo "[$lang] Tab reaches \"$button\""; xdotool key space; sleep 2
    else
        echo "[$lang] Tab does not reach \"$button\"; clicking it"; press "$lang" "push button" "$button"; sleep 2
    fi
    if find_obj text "Note text" "笔记正文" >/dev/null; then echo "[$lang] a new note is open"; else fail "$lang: the button opened no note"; fi
    shot "$out/$lang-around-first-note.png"
    stop_program
}

an_make_linked() {  # lang
    local dir; dir=$(an_dir "$1" linked)
    rm -rf "$dir"
    cat >"$out/around-linked.json" <<'JSON'
{"notes": [{"title": "Alpha", "body": "Alpha goes to [[Beta]] today."},
 {"title": "Beta", "body": "Beta stands alone."},
 {"title": "Folded", "body": "Before\n\n<details>\n<summary>More</summary>\nhidden words\n</details>\n\nAfter"}]}
JSON
    make_vault "$dir" "$(an_pw)" "$out/around-linked.json"
}

an_linked() {  # lang
    local lang=$1 dir; dir=$(an_dir "$lang" linked)
    an_make_linked "$lang"
    an_launch "$lang" linked footer || return 1
    bk_open "$lang" "Alpha" || { stop_program; return 1; }
    xdotool key ctrl+End; sleep 1
    local out1 in1 out0
    out1=$(an_say "$lang" "Outgoing 1" "出站 1"); in1=$(an_say "$lang" "Incoming 1" "入站 1"); out0=$(an_say "$lang" "Outgoing 0" "出站 0")
    if press "$lang" "push button" "$out1"; then
        echo "[$lang] the footer's tab \"$out1\" pressed"
        check_view "$lang" around-footer-outgoing
        if press "$lang" "push button" "Beta"; then
            sleep 2; xdotool key ctrl+End; sleep 1
            if find_obj "push button" "$out0" >/dev/null && showing_now "push button" "$in1"; then
                echo "[$lang] the row opened Beta: its footer reads \"$in1\" and \"$out0\""
                press "$lang" "push button" "$in1"
                check_view "$lang" around-footer-incoming
            else
                fail "$lang: the footer's row did not open Beta"
            fi
        fi
    fi

    # The edge handle.
    local toolbox; toolbox=$(an_say "$lang" "Toolbox" "工具箱")
    local h; h=$(find_obj "push button" "$toolbox")
    if [ -n "$h" ]; then
        xdotool mousemove $(centre "$h"); sleep 0.6; shot "$out/$lang-around-handle-hovered.png"
        click_obj "$h"
        if find_obj "check box" "Outline" "大纲" >/dev/null; then
            echo "[$lang] \"$toolbox\" opened the drawer"
        else
            fail "$lang: \"$toolbox\" opened no drawer"
        fi
        check_view "$lang" around-drawer
        xdotool key Escape; sleep 0.5
    else
        fail "$lang: no edge handle \"$toolbox\""
    fi

    # Search & Highlight from the search field's tune action.
    local tune; tune=$(an_say "$lang" "Search & Highlight Settings" "搜索与高亮设置")
    if press "$lang" "push button" "$tune"; then
        local mint title save
        mint=$(an_say "$lang" "Mint" "薄荷绿"); title=$(an_say "$lang" "Title" "标题"); save=$(an_say "$lang" "Save" "保存")
        check_view "$lang" around-search-dialog
        press "$lang" "check box" "$mint"
        local s; s=$(find_obj slider "$title")
        if [ -n "$s" ]; then click_obj "$s"; xdotool key End; sleep 0.3; else fail "$lang: no slider \"$title\""; fi
        shot "$out/$lang-around-search-dialog-set.png"
        # The window has a Save of its own: the dialog's is reached by Tab (it keeps the focus in).
        if TAB_LIMIT=20 tab_to "push button" "$save"; then xdotool key space; sleep 2; else fail "$lang: Tab does not reach the dialog's \"$save\""; fi
        local file="$profile/data/skerrow-notes/app_settings.json"
        if "$py" - "$file" <<'PY'
import json, sys
o = json.load(open(sys.argv[1]))
w = o.get("app", {}).get("weights", {})
h = o.get("ui_editor", {}).get("highlight")
print("    app_settings.json: weights %s, highlight %s" % (w, h))
sys.exit(0 if w.get("title") == 8 and h == "#C8E6C9" else 1)
PY
        then echo "[$lang] Title 8 and Mint stored"; else fail "$lang: app_settings.json does not hold Title 8 and #C8E6C9"; fi
    fi
    stop_program
}

an_details() {  # lang
    local lang=$1
    [ -d "$(an_dir "$lang" linked)" ] || an_make_linked "$lang"
    local theme=''; [ "$lang" = zh ] && theme=', "themeMode": "dark"'
    an_launch "$lang" linked details ", \"previewMode\": \"markdown\"$theme" || return 1
    focus_row "$lang" "Folded" || { stop_program; return 1; }
    xdotool key Return; sleep 2
    # The pane's preview switch, from the palette (Toggle Preview: the source mode's preview).
    xdotool key Escape; sleep 0.2; xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(an_say "$lang" "Toggle Preview" "切换预览")"; sleep 0.6
    xdotool key Return; sleep 2.5
    local name; name=$(an_say "$lang" "Markdown preview" "Markdown 预览")
    local before; before=$(an_text_of "$name")
    shot "$out/$lang-around-details-closed.png"
    case "$before" in *More*) echo "[$lang] the details header reads \"More\"" ;; *) fail "$lang: no details header \"More\" in the preview: $(echo "$before" | head -c 200)" ;; esac
    case "$before" in *"hidden words"*) fail "$lang: the closed details block shows its body" ;; esac
    # The preview has the keyboard: Tab goes to its first link (the header), Return follows it.
    local p; p=$(find_obj label "$name")
    [ -n "$p" ] && ! has_state "$p" focused && click_obj "$p"
    xdotool key Tab; sleep 0.4; xdotool key Return; sleep 1.5
    local after; after=$(an_text_of "$name")
    case "$after" in *"hidden words"*) echo "[$lang] Tab and Return open it: \"hidden words\" is in the preview's text" ;;
        *) fail "$lang: the opened details block shows no \"hidden words\": $(echo "$after" | head -c 200)" ;; esac
    shot "$out/$lang-around-details-open.png"
    stop_program
}


# The note's stored style override (a "style_override" object or line), printed; exit 0 when it
# holds the Writing preset's paper.
an_style_stored() {  # notes-file title
    "$py" - "$1" "$2" <<'PY'
import json, sys
def find(o):
    if isinstance(o, dict):
        if "paper_color" in o or "paper_style" in o:
            return o
        for v in o.values():
            f = find(v)
            if f is not None:
                return f
    if isinstance(o, list):
        for v in o:
            f = find(v)
            if f is not None:
                return f
    if isinstance(o, str) and "style_override" in o:
        for line in o.splitlines():
            if "style_override" in line:
                try:
                    return json.loads(line.split(":", 1)[1])
                except Exception:
                    return {"raw": line}
    return None
found = None
for line in open(sys.argv[1]):
    n = json.loads(line)
    if n.get("title") == sys.argv[2]:
        found = find(n.get("doc", n.get("text")))
print("    stored style override: %s" % json.dumps(found, ensure_ascii=False))
ok = bool(found) and str(found.get("paper_color", "")).upper() == "#FAF8F1" and found.get("paper_style") == "line"
sys.exit(0 if ok else 1)
PY
}

an_style() {  # lang
    local lang=$1 dir; dir=$(an_dir "$lang" styled)
    rm -rf "$dir"
    cat >"$out/around-styled.json" <<'JSON'
{"notes": [{"title": "Styled", "body": "A note to dress."}, {"title": "Other", "body": "Stays plain."}]}
JSON
    make_vault "$dir" "$(an_pw)" "$out/around-styled.json"
    an_launch "$lang" styled style ', "previewMode": "markdown", "editor": {"layoutMode": "classic"}' || return 1
    focus_row "$lang" "Styled" || { stop_program; return 1; }
    xdotool key Return; sleep 2

    # The classic header bar and its "more" menu.
    local more; more=$(an_say "$lang" "More Actions" "更多操作")
    check_view "$lang" around-header-bar
    local m; m=$(find_obj "push button" "$more")
    if [ -n "$m" ]; then
        click_obj "$m"; sleep 0.8
        shot "$out/$lang-around-bar-menu.png"
        echo "[$lang] the header bar's \"$more\" menu opened"
        xdotool key Escape; sleep 0.4
    else
        fail "$lang: no header bar button \"$more\""
    fi

    # Page Settings from the Markdown toolbar's More menu.
    local page; page=$(an_say "$lang" "Page Settings" "页面设置")
    # The toolbar's buttons take no keyboard focus: the button is clicked, the menu then walked by keys.
    local tb; tb=$(find_obj "push button" "More" "更多")
    if [ -n "$tb" ]; then
        local ev="$out/$lang-style-menu.ev"
        "$py" "$dump" --app Skerrow --focus-events 4 >"$ev" 2>/dev/null &
        local watcher=$!
        sleep 1
        click_obj "$tb"; sleep 0.4
        xdotool key Down; sleep 0.4
        wait $watcher
        local items; items=$("$py" -c '
import json, sys
print(", ".join(o["name"] or "<unnamed " + o["role"] + ">" for o in map(json.loads, open(sys.argv[1]))
                if o["event"] == "menu" and o["role"] != "separator"))' "$ev")
        echo "    the toolbar's More menu: $items"
        menu_pick "$items" "$page" || { fail "$lang: the More menu has no \"$page\""; xdotool key Escape; }
    else
        fail "$lang: no toolbar button \"More\""
    fi
    sleep 1.5
    local noteOnly; noteOnly=$(an_say "$lang" "This Note Only" "仅本篇")
    if ! find_obj "check box" "$noteOnly" >/dev/null; then
        shot "$out/$lang-around-style-missing.png"
        "$py" "$dump" --app Skerrow --showing >"$out/$lang-around-style-missing.jsonl" 2>/dev/null
        fail "$lang: \"$page\" did not open"; stop_program; return 1
    fi
    echo "[$lang] \"$page\" opened from the More menu"
    shot "$out/$lang-around-style-light.png"
    check_view "$lang" around-style-dialog
    press "$lang" "check box" "$noteOnly"; sleep 0.5
    # Nocturne's paper (#1E1E1E) turns the dialog dark; its paper picker is grouped.
    press "$lang" "push button" "$(an_say "$lang" "Nocturne" "墨夜")"; sleep 0.6
    shot "$out/$lang-around-style-dark.png"
    local pill; pill=$(find_obj "push button" "$(an_say "$lang" "Select Paper Color" "选择纸张颜色"): *")
    if [ -n "$pill" ]; then
        click_obj "$pill"; sleep 0.8
        if find_obj "push button" "$(an_say "$lang" "Solarized Light" "Solarized 浅色")" >/dev/null; then echo "[$lang] the grouped paper picker opened"; else fail "$lang: no paper picker"; fi
        shot "$out/$lang-around-paper-picker.png"
        check_view "$lang" around-paper-picker
        xdotool key Escape; sleep 0.5
    else
        fail "$lang: no paper colour button"
    fi
    press "$lang" "push button" "$(an_say "$lang" "Writing" "书写")"; sleep 0.6
    shot "$out/$lang-around-style-writing.png"
    press "$lang" "push button" "$(an_say "$lang" "Apply" "应用")"; sleep 2
    if showing_now "check box" "$noteOnly"; then fail "$lang: Apply in the note scope left the dialog open"; fi
    shot "$out/$lang-around-style-applied.png"
    stop_program
    local notes="$out/$lang-around-styled.notes"
    "$bench" --check --vault "$dir" --password-file "$dir.password" --notes-out "$notes" >"$notes.check.json" 2>"$notes.check.err"
    if an_style_stored "$notes" "Styled"; then echo "[$lang] the note holds the Writing style of its own"; else fail "$lang: the note's stored style is not Writing's"; fi
    if an_style_stored "$notes" "Other" >/dev/null; then fail "$lang: the other note took the style too"; fi
}

# AN_ONLY=first|linked|details|style runs one part.
check_around_note() {  # lang
    case "${AN_ONLY:-all}" in first | all) an_first_note "$1" ;; esac
    case "${AN_ONLY:-all}" in linked | all) an_linked "$1" ;; esac
    case "${AN_ONLY:-all}" in details | all) an_details "$1" ;; esac
    case "${AN_ONLY:-all}" in style | all) an_style "$1" ;; esac
}
