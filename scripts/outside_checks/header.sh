# The note header on the page, by keyboard: a note opened from the list; Up from its first body
# line into the title, a title long enough to wrap typed and Down back into the body; the vault's
# template "Research paper" (front matter "header_style: academic") applied from the palette;
# the subtitle, author line and abstract reached by Tab and filled; the tab closed by Ctrl+W with
# the abstract focused; the note reopened and its fields read over AT-SPI; the kind changed in
# the header's kind menu and the note pinned by its "Pinned" switch; after Ctrl+Q the stored note
# read back (title, header style, fields, kind, pin).

. "$here/outside_checks/around_note.sh"

hd_pw() { echo "header walk pw 1"; }
hd_dir() { echo "$out/header-$1"; }
hd_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }  # lang en zh

hd_title() { hd_say "$1" "A header walk title long enough to wrap over more than one line of the page" \
    "一个足够长的页眉走查标题，长到在页面的宽度里要折成不止一行才能放得下它的全部文字"; }

hd_make() {  # lang
    local dir; dir=$(hd_dir "$1")
    rm -rf "$dir" "$dir.password"
    printf '{"notes": [{"title": "Header walk", "body": "Body line one"}, {"title": "Other note", "body": "Elsewhere"}]}\n' \
        >"$out/header-notes.json"
    make_vault "$dir" "$(hd_pw)" "$out/header-notes.json"
    mkdir -p "$dir/templates/full"
    cat >"$dir/templates/full/research.md" <<'EOF'
---
title: Research paper
header_style: academic
---
Method section
EOF
}

hd_launch() {  # lang label
    local lang=$1 dir; dir=$(hd_dir "$1")
    CHECK=header-$2 launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(hd_pw)" "header-unlock-$2" || return 1
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; return 1; }
    focus_window
    sleep 1
}

# Whether the focused object is the role and name given.
hd_focus_is() {  # role name...
    local f; f=$(focused)
    "$py" -c '
import json, sys
o = json.loads(sys.argv[1] or "{}")
sys.exit(0 if o.get("role") == sys.argv[2] and o.get("name") in sys.argv[3:] else 1)' "$f" "$@"
}

# The text of the showing text field named NAME (another tab's note has hidden ones of that name).
hd_text_of() {  # name
    local i t
    for i in 1 2 3 4 5; do
        t=$("$py" "$dump" --app Skerrow --wait 3 --showing --role text 2>/dev/null | NAME="$1" "$py" -c '
import json, os, sys
for l in sys.stdin:
    o = json.loads(l)
    if o.get("name") == os.environ["NAME"]:
        print(o.get("text", "").replace("\n", " ")); break')
        [ -n "$t" ] && { echo "$t"; return 0; }
        sleep 1
    done
    return 1
}

# Up from the body's first line into the title (Ctrl+P, Tab to the note text, Ctrl+Home, Up).
hd_to_title() {  # lang
    local lang=$1
    xdotool key Escape ctrl+p; sleep 0.4
    TAB_LIMIT=40 tab_to text "Note text" "笔记正文" || { fail "$lang: Tab never reaches the note text"; return 1; }
    xdotool key ctrl+Home; sleep 0.3; xdotool key Up; sleep 0.6
    hd_focus_is text "Note title" "笔记标题" || { fail "$lang: Up from the first line did not reach the title ($(describe_focus))"; return 1; }
}

# Clicks the empty subtitle where it shows, types "Subtitle" and reads the field, the focus
# and the note's text back.
hd_click_subtitle() {  # lang
    local lang=$1 o xy before fold
    before=$(hd_text_of "$(hd_say "$lang" "Note text" "笔记正文")")
    # The metadata folded, so it shows only under the pointer: the pointer coming in must not
    # move the field it is going to.
    if fold=$(FIND_TRIES=6 find_obj "push button" "Collapse metadata" "折叠元数据"); then click_obj "$fold"
    else fail "$lang: no fold toggle of the metadata"; fi
    # The pointer rests on the body first (the row fades), then goes to the field as a hand would.
    local body; body=$(find_obj text "Note text" "笔记正文")
    [ -n "$body" ] && { xdotool mousemove $("$py" -c 'import json,sys; o=json.loads(sys.argv[1]); print(o["x"]+o["w"]//2, o["y"]+o["h"]-30)' "$body"); sleep 0.8; }
    o=$(FIND_TRIES=6 find_obj text "Subtitle" "副标题") || { fail "$lang: no subtitle field to click"; return 1; }
    xy=$(centre "$o")
    xdotool mousemove $xy; sleep 0.3
    xdotool click 1; sleep 0.3
    xdotool type --delay 60 "Subtitle"; sleep 0.8
    shot "$out/$lang-header-subtitle-clicked.png"
    if hd_focus_is text "Subtitle" "副标题"; then echo "[$lang] the clicked subtitle keeps the keyboard"
    else fail "$lang: after a click on the subtitle and typing, the focus is on $(describe_focus)"; fi
    local got; got=$(hd_text_of "$(hd_say "$lang" "Subtitle" "副标题")")
    if [ "$got" = "Subtitle" ]; then echo "[$lang] the clicked subtitle reads \"$got\""
    else fail "$lang: typed \"Subtitle\" into the clicked subtitle, it reads \"$got\""; fi
    local text; text=$(hd_text_of "$(hd_say "$lang" "Note text" "笔记正文")")
    if [ "$text" = "$before" ]; then echo "[$lang] the note's text took none of the letters (\"$text\")"
    else fail "$lang: the note's text was \"$before\" before the click, \"$text\" after the typing"; fi
    # Enter commits the subtitle and leaves for the body; the metadata pinned open again.
    xdotool key Return; sleep 0.8
    if fold=$(FIND_TRIES=6 find_obj "push button" "Expand metadata" "展开元数据"); then click_obj "$fold"
    else fail "$lang: the fold toggle does not offer to expand the metadata"; fi
}

hd_walk() {  # lang
    local lang=$1 dir; dir=$(hd_dir "$1")
    hd_make "$lang"
    hd_launch "$lang" walk || { stop_program; return 1; }
    focus_row "$lang" "Header walk" || { stop_program; return 1; }
    xdotool key Return; sleep 2
    wait_editor_with "Body line one" 16 >/dev/null || { fail "$lang: the note opens without its text"; stop_program; return 1; }

    # 1. A wrapping title, then Down into the body.
    hd_to_title "$lang" || { stop_program; return 1; }
    local title; title=$(hd_title "$lang")
    xdotool key ctrl+a; paste_text "$title"; sleep 0.6
    shot "$out/$lang-header-title-typed.png"
    local t; t=$(find_obj text "Note title" "笔记标题")
    local h; h=$("$py" -c 'import json,sys; print(json.loads(sys.argv[1] or "{}").get("h", 0))' "$t")
    echo "[$lang] the title field is ${h} px high with the long title"
    [ "${h:-0}" -gt 60 ] || fail "$lang: the long title does not wrap (its field is ${h} px high)"
    xdotool key End; sleep 0.2; xdotool key Down; sleep 0.8
    if hd_focus_is text "Note text" "笔记正文"; then echo "[$lang] Down left the title for the body"
    else fail "$lang: Down in the title did not reach the body ($(describe_focus))"; fi

    # 2. The template with "header_style: academic", from the palette.
    xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(hd_say "$lang" "Insert Template" "插入模板")"; sleep 0.6
    xdotool key Return; sleep 1.5
    if find_obj list "Templates" "模板" >/dev/null; then
        check_view "$lang" header-template-picker
        if TAB_LIMIT=20 tab_to list "Templates" "模板"; then
            # The arrows from the first card to the vault's "Research paper".
            xdotool key Home; sleep 0.4
            local i picked=""
            for i in $(seq 12); do
                case "$(name_of "$(focused)")" in "Research paper"*) picked=yes; break ;; esac
                xdotool key Right; sleep 0.3
            done
            if [ -n "$picked" ]; then
                xdotool key Return; sleep 2; echo "[$lang] the picker's card \"Research paper\" chosen by keyboard"
                # A whole-note template asks before it replaces the note's text.
                if FIND_TRIES=4 find_obj "push button" "Replace" "替换" >/dev/null; then
                    focus_window
                    if TAB_LIMIT=6 tab_to "push button" "Replace" "替换"; then xdotool key space; sleep 2
                    else shot "$out/$lang-header-replace.png"; fail "$lang: Tab does not reach \"Replace\" ($(describe_focus))"; fi
                fi
            else fail "$lang: no card \"Research paper\" by the arrows ($(describe_focus))"; xdotool key Escape; fi
        else
            fail "$lang: Tab does not reach the template list"
        fi
    else
        fail "$lang: the palette's Insert Template opened no picker"
    fi
    if FIND_TRIES=6 find_obj text "Abstract" "摘要" >/dev/null; then echo "[$lang] the template made the header academic (its abstract shows)"
    else fail "$lang: no abstract field after the academic template"; fi
    shot "$out/$lang-header-academic.png"

    # 2b. The empty subtitle clicked with the pointer (coming in from the body) and a word typed
    # key by key: the keyboard and every letter stay in the field, the body gains nothing.
    hd_click_subtitle "$lang"

    # 3. The subtitle, author line and abstract, reached by Tab from the title.
    hd_to_title "$lang" || { stop_program; return 1; }
    local sub author abs
    sub=$(hd_say "$lang" "A subtitle typed" "键入的副标题")
    author=$(hd_say "$lang" "Ada Walker" "沃克")
    abs=$(hd_say "$lang" "An abstract typed and closed" "键入后关闭的摘要")
    if TAB_LIMIT=12 tab_to text "Subtitle" "副标题"; then paste_text "$sub"; sleep 0.4; else fail "$lang: Tab does not reach the subtitle"; fi
    if TAB_LIMIT=12 tab_to text "Author" "作者"; then paste_text "$author"; sleep 0.4; else fail "$lang: Tab does not reach the author line"; fi
    if TAB_LIMIT=12 tab_to text "Abstract" "摘要"; then paste_text "$abs"; sleep 0.4; else fail "$lang: Tab does not reach the abstract"; fi
    check_view "$lang" header-filled

    # 4. The tab closed with the abstract focused.
    hd_focus_is text "Abstract" "摘要" || fail "$lang: the abstract lost the keyboard before the close ($(describe_focus))"
    xdotool key ctrl+w; sleep 2
    if showing_now text "Abstract" "摘要"; then fail "$lang: Ctrl+W left the note's tab open"; else echo "[$lang] Ctrl+W closed the tab"; fi

    # 5. Reopened: the fields read back over the accessibility tree.
    focus_row "$lang" "${title:0:12}" || { stop_program; return 1; }
    xdotool key Return; sleep 2.5
    check_view "$lang" header-reopened
    local got
    for pair in "Subtitle|副标题|$sub" "Author|作者|$author" "Abstract|摘要|$abs" "Note title|笔记标题|$title"; do
        local en=${pair%%|*} rest=${pair#*|}; local zh=${rest%%|*} want=${rest#*|}
        got=$(hd_text_of "$(hd_say "$lang" "$en" "$zh")")
        if [ "$got" = "$want" ]; then echo "[$lang] reopened, \"$en\" reads \"$got\""
        else fail "$lang: reopened, \"$en\" reads \"$got\", not \"$want\""; fi
    done

    # 6. The kind from the header's kind menu, and the pin.
    hd_to_title "$lang" || { stop_program; return 1; }
    if TAB_LIMIT=20 tab_to "push button" "Kind: Note" "类型: 笔记"; then
        local items; items=$(menu_after "$out/$lang-header-kind-menu.jsonl" space)
        echo "[$lang] the kind menu: $items"
        if menu_pick "$items" "$(hd_say "$lang" "Project" "项目")"; then sleep 1.5
        else fail "$lang: no \"Project\" in the kind menu"; xdotool key Escape; fi
        # The owner offers the kind's page style: keep the page as it is.
        if FIND_TRIES=3 find_obj "push button" "Cancel" "取消" >/dev/null; then tab_to "push button" "Cancel" "取消" && xdotool key space; sleep 1; fi
    else
        fail "$lang: Tab does not reach the kind button"
    fi
    if FIND_TRIES=4 find_obj "push button" "Kind: Project" "类型: 项目" >/dev/null; then echo "[$lang] the header names the kind Project"
    else fail "$lang: the kind button does not read Project"; fi
    hd_to_title "$lang" || { stop_program; return 1; }
    if TAB_LIMIT=20 tab_to "check box" "Pinned" "置顶"; then
        xdotool key space; sleep 1.2
        local p; p=$(find_obj "check box" "Pinned" "置顶")
        if has_state "$p" checked; then echo "[$lang] \"Pinned\" is checked"; else fail "$lang: Space on \"Pinned\" left it unchecked"; fi
    else
        fail "$lang: Tab does not reach \"Pinned\""
    fi
    shot "$out/$lang-header-kind-pinned.png"

    # 7. Quit, then the stored note.
    bk_quit "$lang"
    local notes="$out/header-$lang-notes.jsonl"
    "$bench" --check --vault "$dir" --password-file "$dir.password" --notes-out "$notes" >"$notes.check.json" 2>"$notes.check.err" ||
        { fail "$lang: the stored vault does not read back"; return 1; }
    local verdict
    verdict=$("$py" - "$notes" "$title" "$sub" "$author" "$abs" <<'PY'
import json, sys
path, title, sub, author, abstract = sys.argv[1:6]
for l in open(path):
    n = json.loads(l)
    if n["title"] != title: continue
    m = (n.get("doc") or {}).get("meta") or {}
    want = {"header_preset_id": "academic", "subtitle": sub, "author_line": author, "abstract_text": abstract,
            "kind": "project"}
    bad = ["%s is %r, not %r" % (k, m.get(k), v) for k, v in want.items() if m.get(k) != v]
    # The pin and the kind as the index record holds them (the list reads them there).
    bad += ["the record's %s is %r, not %r" % (k, n.get(k), v) for k, v in (("pinned", True), ("kind", "project")) if n.get(k) != v]
    print("ok" if not bad else "; ".join(bad))
    break
else:
    print("no stored note titled %r" % title)
PY
)
    if [ "$verdict" = ok ]; then echo "[$lang] stored: the title, academic style, subtitle, author line, abstract, kind Project and the pin"
    else fail "$lang: the stored note: $verdict"; fi
}

check_header() {  # lang
    hd_walk "$1"
}
