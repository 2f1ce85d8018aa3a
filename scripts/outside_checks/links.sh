# Outline and links: three notes (Hub links [[Target]], Mentioner names "Target" without a link,
# Target has headings). Target's links tab, opened by keyboard (the palette's Show Backlinks),
# reads the incoming row "Hub"; Mentioner's unlinked mention of "Target" is converted and the
# stored note read back holds a wiki span to "Target" over that word only; the outline tab jumps
# to a heading, its level filter menu lists the four levels and its tasks segment the note's two
# to-do items; in Typist a wiki link typed whole and one picked from the "[[" suggestions (Chinese
# titles in Chinese) become links: the footer counts them, the Markdown source shows them and a
# trip through it keeps them, each target's links tab reads Typist and the stored note holds
# both wiki spans; after a switch to a second vault
# that also has a note "Target", its links tab shows no row of the first vault. The classic layout (dark in Chinese) shows the backlinks panel
# under Dangling, whose link to a note that does not exist is marked. The side panel of Target in
# Markdown source mode shows its three tabs on light and on dark paper. Each view is dumped (no
# unnamed control) and photographed.

. "$here/outside_checks/blocks.sh"

lk_pw() { echo "links pw $1"; }  # which
lk_dir() { echo "$out/links-$1-$2"; }  # lang which
lk_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }  # lang en zh
# The typed and the picked link's targets.
lk_typed_title() { lk_say "$1" Physics 物理; }
lk_picked_title() { lk_say "$1" Chemistry 化学; }

lk_make() {  # lang
    local a b; a=$(lk_dir "$1" first); b=$(lk_dir "$1" second)
    rm -rf "$a" "$b"
    cat >"$out/links-first.json" <<JSON
{"notes": [{"title": "Target", "body": "Target opens here.\n\n# First part\n\nSome words.\n\n- [ ] Write the plan\n- [x] Read the notes\n\n# Second part\n\nMore words at the end."},
 {"title": "Hub", "body": "Hub links to [[Target]] today."},
 {"title": "Mentioner", "body": "The alphabet talks about Target, not the targets."},
 {"title": "Dangling", "body": "See [[Nowhere]] for more."},
 {"title": "Typist", "body": "Typed here."},
 {"title": "$(lk_typed_title "$1")", "body": "Nobody links here yet."},
 {"title": "$(lk_picked_title "$1")", "body": "Nor here."}]}
JSON
    cat >"$out/links-second.json" <<'JSON'
{"notes": [{"title": "Target", "body": "The second vault's target, linked by nobody."},
 {"title": "Other", "body": "Nothing links here either."}]}
JSON
    make_vault "$a" "$(lk_pw first)" "$out/links-first.json"
    make_vault "$b" "$(lk_pw second)" "$out/links-second.json"
}

# The links tab of the open note, from the palette's "Show Backlinks".
lk_links_tab() {  # lang
    local lang=$1
    xdotool key Escape; sleep 0.2; xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(lk_say "$lang" "Show Backlinks" "显示反向链接")"; sleep 0.6
    xdotool key Return; sleep 1.5
    find_obj "check box" "$(lk_say "$lang" "Incoming (*" "入站 (*")" >/dev/null ||
        { shot "$out/$lang-links-no-tab.png"; fail "$lang: Show Backlinks opened no links tab"; return 1; }
}

# The classic layout's backlinks panel under a note linking to a missing note.
lk_classic() {  # lang
    local lang=$1 a; a=$(lk_dir "$lang" first)
    local theme=''; [ "$lang" = zh ] && theme=', "themeMode": "dark"'
    CHECK=links-classic launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true, \"editor\": {\"layoutMode\": \"classic\"}$theme},
 \"vault_registry\": {\"recents\": [\"$a\"], \"lastUsed\": \"$a\"}"
    unlock_by_keyboard "$lang" "$(lk_pw first)" links-classic-unlock || return
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return; }
    focus_window; sleep 2
    bk_open "$lang" "Dangling" || { stop_program; return; }
    if press "$lang" "push button" "$(lk_say "$lang" "Outgoing (1)" "出站 (1)")"; then
        if find_obj "push button" "$(lk_say "$lang" "Nowhere — Not Created" "Nowhere — 未创建")" >/dev/null; then
            echo "[$lang] the classic panel lists the missing target \"Nowhere\" as not created"
        else
            fail "$lang: the classic panel shows no missing row \"Nowhere\""
        fi
        check_view "$lang" links-classic-panel
    else
        fail "$lang: the classic layout shows no backlinks panel under Dangling"
    fi
    stop_program
}

# The side panel (Markdown source mode) of Target: its backlinks, outline and info tabs, on
# light or dark paper.
lk_panel() {  # lang paper
    local lang=$1 paper=$2 a; a=$(lk_dir "$lang" first)
    local editor=''
    [ "$paper" = dark ] && editor=', "themeMode": "dark", "editor": {"paperColorHex": "#1E1E1E", "fontColor": "#E0E0E0"}'
    CHECK=links-panel launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true$editor},
 \"vault_registry\": {\"recents\": [\"$a\"], \"lastUsed\": \"$a\"}"
    unlock_by_keyboard "$lang" "$(lk_pw first)" "links-panel-$paper-unlock" || return
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return; }
    focus_window; sleep 2
    bk_open "$lang" "Target" || { stop_program; return; }
    xdotool key Escape; sleep 0.2; xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(lk_say "$lang" "Toggle Preview" "切换预览")"; sleep 0.6
    xdotool key Return; sleep 1.5
    FIND_TRIES=20 find_obj text "Markdown source" "Markdown 源码" >/dev/null ||
        { fail "$lang: Toggle Preview shows no Markdown source of Target"; stop_program; return; }
    xdotool key Escape; sleep 0.2; xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(lk_say "$lang" "Show Backlinks" "显示反向链接")"; sleep 0.6
    xdotool key Return; sleep 1.5
    # Hub links Target by id, Mentioner (converted above) by title: both count.
    if find_obj "check box" "$(lk_say "$lang" "Backlinks (2)" "反向链接 (2)")" >/dev/null; then
        echo "[$lang] the side panel ($paper paper) opens on its backlinks tab, counting 2"
        find_obj "push button" "Hub" >/dev/null && find_obj "push button" "Mentioner" >/dev/null &&
            echo "[$lang] its backlinks tab lists Hub and Mentioner" ||
            fail "$lang: the side panel's backlinks tab does not list Hub and Mentioner ($paper paper)"
        check_view "$lang" "links-panel-$paper-backlinks"
        if press "$lang" "check box" "$(lk_say "$lang" "Outline" "大纲")"; then
            find_obj "list item" "Heading 1: Second part" "标题 1：Second part" >/dev/null &&
                echo "[$lang] its outline tab lists \"Second part\"" ||
                fail "$lang: the side panel's outline tab lists no \"Second part\" ($paper paper)"
            check_view "$lang" "links-panel-$paper-outline"
        fi
        if press "$lang" "check box" "$(lk_say "$lang" "Info" "属性")"; then
            find_obj label "$(lk_say "$lang" "Security Status" "安全状态")" >/dev/null &&
                echo "[$lang] its info tab shows the security status" ||
                fail "$lang: the side panel's info tab shows no security status ($paper paper)"
            check_view "$lang" "links-panel-$paper-info"
        fi
    else
        fail "$lang: Show Backlinks in source mode opens no side panel on its backlinks tab counting 2 ($paper paper)"
        shot "$out/$lang-links-panel-$paper-none.png"
    fi
    stop_program
}

# An object of one of the roles with the name, for controls whose role differs by style.
lk_find_any() {  # name roles...
    local name=$1 role; shift
    for role in "$@"; do FIND_TRIES=${FIND_TRIES:-4} find_obj "$role" "$name" && return 0; done
    return 1
}

# Typist: a wiki link typed whole, one picked from the "[[" suggestions; the footer, the
# Markdown source and back, each target's links tab, then the stored note.
lk_typed() {  # lang
    local lang=$1 a; a=$(lk_dir "$lang" first)
    local typed picked; typed=$(lk_typed_title "$lang"); picked=$(lk_picked_title "$lang")
    CHECK=links-typed launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true},
 \"vault_registry\": {\"recents\": [\"$a\"], \"lastUsed\": \"$a\"}"
    unlock_by_keyboard "$lang" "$(lk_pw first)" links-typed-unlock || return
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return; }
    focus_window; sleep 2
    bk_open "$lang" "Typist" || { stop_program; return; }
    xdotool key ctrl+End; sleep 0.3
    # Typed whole: the brackets by keys, a Chinese title as the input method hands it over.
    if [ "$lang" = zh ]; then
        xdotool type --delay 40 " [["; paste_text "$typed"; sleep 0.3; xdotool type --delay 40 "]] and "
    else
        xdotool type --delay 40 " [[$typed]] and "
    fi
    sleep 1
    # Picked: "[[" and the title's start, the suggestion list, Return; then Ctrl+S with the caret
    # still before the closing brackets: the save makes it the link, the caret after it.
    if [ "$lang" = zh ]; then xdotool type --delay 40 "[["; paste_text "${picked:0:1}"
    else xdotool type --delay 40 "[[${picked:0:4}"; fi
    sleep 1.5
    if find_obj list "Note suggestions" "笔记建议" >/dev/null; then
        echo "[$lang] \"[[\" offers the note suggestions"
        shot "$out/$lang-links-typed-suggestions.png"
        xdotool key Return; sleep 0.6; xdotool key ctrl+s; sleep 0.8
    else
        fail "$lang: typing \"[[\" shows no note suggestions"
        shot "$out/$lang-links-typed-no-suggestions.png"
    fi
    xdotool type --delay 40 " today."
    sleep 3  # the note's save
    shot "$out/$lang-links-typed.png"
    local line; line=$(wait_editor_with "today." 6)
    case "$line" in
        *"[["*) fail "$lang: Typist still shows link brackets: $(echo "$line" | head -c 300)" ;;
        *"$typed and $picked today."*) echo "[$lang] Typist reads \"... $typed and $picked today.\" without brackets" ;;
        *) fail "$lang: Typist does not read \"$typed and $picked today.\": $(echo "$line" | head -c 300)" ;;
    esac
    if lk_find_any "$(lk_say "$lang" "Outgoing 2" "出站 2")" "check box" "push button" "toggle button" >/dev/null; then
        echo "[$lang] Typist's footer counts 2 outgoing links"
    else
        fail "$lang: Typist's footer does not count 2 outgoing links"
    fi
    check_view "$lang" links-typed-footer

    # The Markdown source shows both links in brackets; back in the rich editor they are links still.
    xdotool key Escape; sleep 0.2; xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(lk_say "$lang" "Toggle Preview" "切换预览")"; sleep 0.6
    xdotool key Return; sleep 2.5
    local src; src=$(wait_editor_with "today." 6)
    shot "$out/$lang-links-typed-source.png"
    case "$src" in
        *"[[$typed]] and [[$picked]] today."*) echo "[$lang] the Markdown source reads \"[[$typed]] and [[$picked]] today.\"" ;;
        *) fail "$lang: the Markdown source does not hold both links: $(echo "$src" | head -c 300)" ;;
    esac
    local sf
    if sf=$(FIND_TRIES=6 find_obj text "Markdown source" "Markdown 源码") && ! has_state "$sf" focused; then click_obj "$sf"; fi
    xdotool key Menu; sleep 0.8; xdotool key Up Return; sleep 2.5
    line=$(wait_editor_with "today." 6)
    case "$line" in
        *"[["*) fail "$lang: after the source trip Typist shows link brackets: $(echo "$line" | head -c 300)" ;;
        *"$typed and $picked today."*) echo "[$lang] back in the rich editor Typist reads its links without brackets" ;;
        *) fail "$lang: after the source trip Typist reads otherwise: $(echo "$line" | head -c 300)" ;;
    esac
    lk_find_any "$(lk_say "$lang" "Outgoing 2" "出站 2")" "check box" "push button" "toggle button" >/dev/null &&
        echo "[$lang] after the source trip the footer still counts 2 outgoing links" ||
        fail "$lang: after the source trip Typist's footer does not count 2 outgoing links"
    shot "$out/$lang-links-typed-back.png"

    # Each target's links tab, after a switch to it: the incoming row Typist.
    local t
    for t in "$typed" "$picked"; do
        bk_open "$lang" "$t" || continue
        lk_links_tab "$lang" || continue
        if find_obj "check box" "$(lk_say "$lang" "Incoming (1)" "入站 (1)")" >/dev/null && find_obj "push button" "Typist" >/dev/null; then
            echo "[$lang] $t's links tab counts 1 incoming link, from Typist"
        else
            fail "$lang: $t's links tab shows no incoming link from Typist"
        fi
        check_view "$lang" "links-typed-target-$([ "$t" = "$typed" ] && echo typed || echo picked)"
    done
    stop_program

    # The stored Typist: a wiki span over each title, no brackets left in its text.
    local notes="$out/links-$lang-typed.jsonl"
    "$bench" --check --vault "$a" --password-file "$a.password" --notes-out "$notes" >"$notes.check.json" 2>"$notes.check.err"
    if "$py" - "$notes" "$typed" "$picked" <<'PY'
import json, sys
want = sorted(sys.argv[2:])
for line in open(sys.argv[1]):
    n = json.loads(line)
    if n.get("title") != "Typist":
        continue
    doc = n.get("doc") or {}
    blocks = (doc.get("doc") or doc).get("blocks") or {}
    blocks = blocks.values() if isinstance(blocks, dict) else blocks
    found = []
    for b in blocks:
        c = b.get("content") or {}
        text = c.get("text", "")
        if "[[" in text:
            print("    stored text keeps brackets: %r" % text)
            sys.exit(1)
        for s in c.get("spans") or []:
            if s.get("kind") == "wiki":
                word = text[s.get("start", 0):s.get("end", -1) + 1]  # the end is included
                target = (s.get("data") or {}).get("target")
                print("    stored wiki span: %r -> %r" % (word, target))
                if word == target:
                    found.append(target)
    sys.exit(0 if sorted(found) == want else 1)
print("    no stored note Typist")
sys.exit(1)
PY
    then echo "[$lang] the stored Typist links \"$typed\" and \"$picked\" by wiki spans over the titles"
    else fail "$lang: the stored Typist does not hold both wiki spans"; fi
}

check_links() {  # lang
    local lang=$1 a b
    lk_make "$lang"
    a=$(lk_dir "$lang" first); b=$(lk_dir "$lang" second)
    CHECK=links launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true},
 \"vault_registry\": {\"recents\": [\"$b\", \"$a\"], \"lastUsed\": \"$a\"}"
    unlock_by_keyboard "$lang" "$(lk_pw first)" links-unlock || return
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return; }
    focus_window; sleep 2

    # 2. Target's incoming row.
    bk_open "$lang" "Target" || { stop_program; return; }
    lk_links_tab "$lang" || { stop_program; return; }
    if find_obj "push button" "Hub" >/dev/null; then echo "[$lang] Target's links tab reads the incoming row \"Hub\""
    else fail "$lang: no incoming row \"Hub\" on Target's links tab"; fi
    check_view "$lang" links-incoming
    press "$lang" "check box" "$(lk_say "$lang" "Outgoing (0)" "出站 (0)")" && check_view "$lang" links-outgoing
    press "$lang" "check box" "$(lk_say "$lang" "Related Notes (0)" "相关笔记 (0)")" && {
        find_obj label "$(lk_say "$lang" "Click refresh to find related notes" "点击刷新按钮查找相关笔记")" >/dev/null &&
            echo "[$lang] related notes show their empty state (no embedding index)" ||
            fail "$lang: the related segment shows no empty state"
        check_view "$lang" links-related
    }

    # 4. The outline tab jumps to a heading.
    press "$lang" "check box" "Outline" "大纲"
    local heading; heading=$(find_obj "list item" "Heading 1: Second part" "标题 1：Second part")
    if [ -n "$heading" ]; then
        click_obj "$heading"; sleep 1
        echo "[$lang] the outline tab's \"Second part\" pressed"
        check_view "$lang" links-outline
    else
        fail "$lang: the outline tab lists no \"Second part\""
    fi
    # The outline tab's level filter menu, its four items, the current one checked.
    local level='' role
    for role in "push button" "push button menu" "menu button"; do
        level=$(FIND_TRIES=4 find_obj "$role" "$(lk_say "$lang" "Show Level: All Levels" "显示层级: 全部层级")") && break
    done
    if [ -n "$level" ]; then
        # Qt keeps popup menus out of the application's tree: their entries come as focus events.
        local ev="$out/$lang-links-outline-filter.events"
        "$py" "$dump" --app Skerrow --focus-events 4 >"$ev" 2>/dev/null &
        local watcher=$!
        sleep 1; click_obj "$level"; shot "$out/$lang-links-outline-filter.png"
        xdotool key Down; sleep 0.4
        wait $watcher
        local items; items=$("$py" -c '
import json, sys
print(", ".join(o["name"] for o in map(json.loads, open(sys.argv[1])) if o["event"] == "menu" and o["role"] != "separator"))' "$ev")
        echo "[$lang] the level filter offers: $items"
        case "$items" in
            *"✓ $(lk_say "$lang" "All Levels" "全部层级")"*"H1 - H2"*"H1 - H3"*"H1 - H4"*) ;;
            *) fail "$lang: the level filter menu does not offer the four levels with All Levels checked" ;;
        esac
        xdotool key Escape; sleep 0.3
    else
        fail "$lang: the outline tab shows no level filter"
    fi
    # The outline tab's tasks: the note's two to-do items, one of them done.
    if press "$lang" "check box" "$(lk_say "$lang" "Tasks" "任务")"; then
        sleep 0.6
        if find_obj "list item" "Write the plan" >/dev/null && find_obj "list item" "Read the notes" >/dev/null; then
            echo "[$lang] the tasks segment lists both to-do items"
            check_view "$lang" links-outline-tasks
        else
            fail "$lang: the tasks segment lists no to-do items"
        fi
        press "$lang" "check box" "$(lk_say "$lang" "Headings" "标题")"
    fi

    # 3. Mentioner's mention converted.
    bk_open "$lang" "Mentioner" || { stop_program; return; }
    lk_links_tab "$lang" || { stop_program; return; }
    if press "$lang" "check box" "$(lk_say "$lang" "Unlinked (1)" "未链接 (1)")"; then
        check_view "$lang" links-unlinked
        if press "$lang" "push button" "$(lk_say "$lang" "Convert to Link: Target" "转换为链接: Target")"; then
            sleep 1
            find_obj "check box" "$(lk_say "$lang" "Unlinked (0)" "未链接 (0)")" >/dev/null &&
                echo "[$lang] the mention is converted: the unlinked count reads 0" ||
                fail "$lang: the unlinked count did not drop after the conversion"
            check_view "$lang" links-converted
        fi
    else
        fail "$lang: Mentioner's links tab lists no unlinked mention"
    fi
    sleep 3  # the note's save

    # 5. The second vault: its "Target" shows no row of the first.
    xdotool key Escape ctrl+f; sleep 0.3
    if TAB_LIMIT=60 tab_to "push button" "Switch Vault · *" "切换笔记库 · *"; then
        xdotool key space; sleep 1.5
        if tab_to "push button" "Open vault links-$lang-second" "打开笔记库 links-$lang-second"; then
            xdotool key space; sleep 1.5
            tab_to "password text" "Vault Password" "库密码" && { xdotool type --delay 15 "$(lk_pw second)"; xdotool key Return; }
            sleep 3
            if find_obj "push button" "Switch Vault · links-$lang-second" "切换笔记库 · links-$lang-second" >/dev/null; then
                echo "[$lang] switched to the second vault"
                bk_open "$lang" "Target" && lk_links_tab "$lang" && {
                    if showing_now "push button" "Hub"; then fail "$lang: the second vault's Target shows the first vault's row \"Hub\""
                    else echo "[$lang] the second vault's Target shows no row of the first vault"; fi
                    find_obj "check box" "$(lk_say "$lang" "Incoming (0)" "入站 (0)")" >/dev/null ||
                        fail "$lang: the second vault's Target counts incoming links"
                    check_view "$lang" links-second-vault
                }
            else
                fail "$lang: the second vault did not open"
            fi
        else
            fail "$lang: Tab never reaches the second vault in the switcher"
        fi
    else
        fail "$lang: Tab never reaches the vault switcher"
    fi
    stop_program

    # The stored Mentioner: a wiki span to Target over "Target" alone.
    local notes="$out/links-$lang-notes.jsonl"
    "$bench" --check --vault "$a" --password-file "$a.password" --notes-out "$notes" >"$notes.check.json" 2>"$notes.check.err"
    if "$py" - "$notes" <<'PY'
import json, sys
for line in open(sys.argv[1]):
    n = json.loads(line)
    if n.get("title") != "Mentioner":
        continue
    doc = n.get("doc") or {}
    blocks = (doc.get("doc") or doc).get("blocks") or {}
    blocks = blocks.values() if isinstance(blocks, dict) else blocks
    for b in blocks:
        c = b.get("content") or {}
        text = c.get("text", "")
        for s in c.get("spans") or []:
            if s.get("kind") in ("wiki", "wikilink") or s.get("type") in ("wiki", "wikilink"):
                word = text[s.get("start", 0):s.get("end", -1) + 1]  # the end is included
                print("    stored wiki span: %r -> %r" % (word, (s.get("data") or {}).get("target")))
                sys.exit(0 if word == "Target" and (s.get("data") or {}).get("target") == "Target" else 1)
    print("    Mentioner holds no wiki span: %s" % json.dumps(doc)[:400])
    sys.exit(1)
print("    no stored note Mentioner")
sys.exit(1)
PY
    then echo "[$lang] the stored Mentioner links \"Target\" by a wiki span over the word"
    else fail "$lang: the stored Mentioner has no wiki span to Target over the word"; fi
    lk_typed "$lang"
    lk_classic "$lang"
    lk_panel "$lang" light
    lk_panel "$lang" dark
}
