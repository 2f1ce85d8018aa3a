# The user guide: opened from the command palette by keyboard over a fresh profile, in the
# window's language. Its 18 section titles are read in the navigation list ("Sections" /
# "章节") and as the names of the section cards; typing into "Search sections..." leaves the
# matching items (one search that finds two sections, one that finds none and shows "No
# matching sections", the AI chapters found by their words: agent, API, MCP, Claude, chat, organizer); Enter on an item selects it and glides its card to the top of the page;
# the writing section's Bold key chip reads the key the F1 sheet shows for Bold, and the
# shortcuts section's Bold and Blockquote rows show the program's keys (Ctrl+Shift+9, not Ctrl+Q).
# Then every section is reached by keyboard from the navigation and its card's body read (texts
# in the window's language); last, in the main window, a word typed into a note is selected and
# given the two keys the guide's Bold and Blockquote rows show, and the stored note holds the
# word bold inside a quote block.

gd_pw() { echo "guide pw 1"; }
gd_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }  # lang en zh

gd_titles() {  # lang
    if [ "$1" = zh ]; then
        echo "界面概览|开始写作|标签系统|提醒与截止日期|高级功能|白板|画板|装饰|知识图谱|搜索与命令|多笔记库|安全与加密|同步、备份与版本历史|导出|导入文档|AI 助手|笔记样式定制|快捷键"
    else
        echo "Interface Overview|Start Writing|Tag System|Reminders & Due Dates|Advanced Features|Whiteboard|Drawing|Decorations|Knowledge Graph|Search & Commands|Multiple Vaults|Security & Encryption|Sync, Backup & History|Export|Import Documents|AI Assistant|Note Style Customization|Keyboard Shortcuts"
    fi
}

# The names of the items of the list named one of the texts, joined by "|"; with SELECTED set,
# only the selected ones.
gd_items() {  # dumpfile list-name...
    local f=$1; shift
    SELECTED="${SELECTED:-}" "$py" -c '
import json, os, sys
objs = [json.loads(l) for l in open(sys.argv[1])]
lists = [o["path"] for o in objs if o["role"] == "list" and o["name"] in sys.argv[2:]]
out = []
for o in objs:
    if o["role"] == "list item" and any(o["path"].startswith(p + ".") for p in lists):
        if os.environ["SELECTED"] and "selected" not in o["states"]: continue
        out.append(o["name"])
print("|".join(out))' "$f" "$@"
}

# The first showing object named one of the texts whose role is not a list item (a card).
gd_card() {  # dumpfile name
    "$py" -c '
import json, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    if o["name"] == sys.argv[2] and o["role"] not in ("list item", "label", "list") and "y" in o:
        print(json.dumps(o, ensure_ascii=False)); break' "$1" "$2"
}

gd_dump() {  # file
    "$py" "$dump" --app Skerrow --wait 5 --showing >"$1" 2>/dev/null
}

gd_search() {  # lang text [key]
    local lang=$1
    key_to "${3:-Tab}" text "$(gd_say "$lang" "Search sections..." "搜索章节...")" ||
        { fail "$lang: Tab does not reach the guide's search field: $KEY_TO_MISS"; return 1; }
    type_text "$2"; sleep 1
}

# Reaches each section from the navigation by keyboard (the search emptied, Tab to the list,
# Home, then Down and Enter item by item) and reads its card below the card's own path: the
# card's top shows in the guide's window, its item is the selected one, its body texts are in
# the window's language. The paths come from the dump taken when the guide opened.
gd_every_section() {  # lang opendump
    local lang=$1 open=$2 sections; sections=$(gd_say "$lang" Sections 章节)
    local guide; guide=$(gd_say "$lang" "User Guide" "用户手册")
    gd_search "$lang" "" shift+Tab || return 1
    xdotool key ctrl+a BackSpace; sleep 0.8
    TAB_LIMIT=6 key_to Tab "list item" "*" || TAB_LIMIT=6 key_to Tab list "$sections" ||
        { fail "$lang: Tab from the search does not reach the sections list"; return 1; }
    xdotool key Home; sleep 0.3
    local listpath frame
    listpath=$("$py" -c '
import json, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    if o["role"] == "list" and o["name"] == sys.argv[2]: print(o["path"]); break' "$open" "$sections")
    frame=$("$py" -c '
import json, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    if o["path"].count(".") == 0 and o["name"] == sys.argv[2] and "y" in o: print(o["y"], o["y"] + o["h"]); break' "$open" "$guide")
    local reached=0 i=0 t df="$out/$lang-guide-each.jsonl"
    IFS='|' read -ra all <<<"$(gd_titles "$lang")"
    for t in "${all[@]}"; do
        [ "$i" -gt 0 ] && xdotool key Down
        i=$((i + 1))
        xdotool key Return
        # The card inside the guide's window (the main window has a button of the same name).
        local cardpath; cardpath=$("$py" -c '
import json, sys
objs = [json.loads(l) for l in open(sys.argv[1])]
root = next((o["path"] for o in objs if o["path"].count(".") == 0 and o["name"] == sys.argv[3]), None)
for o in objs:
    if root and o["path"].startswith(root + ".") and o["name"] == sys.argv[2] and o["role"] not in ("list item", "label", "list"):
        print(o["path"]); break' "$open" "$t" "$guide")
        [ -n "$cardpath" ] || { fail "$lang: no card \"$t\" in the guide"; continue; }
        local ok="" why=""
        for _ in $(seq 12); do
            sleep 0.8
            "$py" "$dump" --app Skerrow --wait 3 --under "$listpath" >"$df.list" 2>/dev/null
            "$py" "$dump" --app Skerrow --wait 3 --under "$cardpath" >"$df" 2>/dev/null
            why="selected: $(SELECTED=1 gd_items "$df.list" "$sections")"
            [ "$(SELECTED=1 gd_items "$df.list" "$sections")" = "$t" ] || continue
            why="card $cardpath: $(grep -c . "$df") objects, $(head -1 "$df" | cut -c1-160)"
            ok=$(DF="$df" CARD="$cardpath" FRAME="$frame" LANG_WANT="$lang" "$py" -c '
import json, os, re
objs = [json.loads(l) for l in open(os.environ["DF"])]
card = next((o for o in objs if o["path"] == os.environ["CARD"]), None)
top, bottom = (int(v) for v in os.environ["FRAME"].split())
if card and "y" in card and top <= card["y"] < bottom:
    texts = [o["name"] for o in objs if o["role"] == "label" and o["name"]][2:]
    han = [bool(re.search("[\u4e00-\u9fff]", x)) for x in texts]
    if texts and (any(han) if os.environ["LANG_WANT"] == "zh" else not any(han)):
        print(len(texts))')
            [ -n "$ok" ] && break
        done
        shot "$out/$lang-guide-section-$i.png"
        if [ -n "$ok" ]; then reached=$((reached + 1))
        else fail "$lang: Enter on \"$t\" does not bring its card, in the window's language, into view ($why)"; fi
    done
    shot "$out/$lang-guide-last-section.png"
    [ "$reached" -eq 18 ] && echo "[$lang] all 18 sections reached by keyboard from the navigation, each body in the window's language" ||
        fail "$lang: only $reached of 18 sections reached with their body"
}

# The stored "Guide note": whether a quote block holds the word with a bold span over it, after
# the note's own first line.
gd_stored_bold_quote() {  # vault word
    "$bench" --check --vault "$1" --password-file "$1.password" --notes-out "$1.notes.jsonl" >"$1.check.json" 2>"$1.check.err" || return 1
    "$py" -c '
import json, sys
word = sys.argv[2]
for l in open(sys.argv[1]):
    n = json.loads(l)
    if n.get("title") != "Guide note": continue
    doc = (n.get("doc") or {}).get("doc") or {}
    texts = [((doc.get("blocks") or {}).get(b) or {}).get("content", {}).get("text", "") for b in doc.get("root") or []]
    if not texts or texts[0] != "Guide walk": continue
    for b in (doc.get("blocks") or {}).values():
        c = b.get("content") or {}
        t = c.get("text", "")
        if b.get("type") != "blockquote" or word not in t: continue
        i = t.index(word)
        if any(s.get("kind") == "bold" and s.get("start", 0) <= i and s.get("end", 0) >= i + len(word) - 1 for s in c.get("spans") or []):  # the end is inclusive
            sys.exit(0)
sys.exit(1)' "$1.notes.jsonl" "$2"
}

check_guide() {  # lang
    local lang=$1 dir="$out/guide-$lang"
    local sections; sections=$(gd_say "$lang" Sections 章节)
    rm -rf "$dir" "$dir.password"
    echo '[{"title": "Guide note", "body": "Guide walk"}]' >"$out/guide-notes-$lang.json"
    make_vault "$dir" "$(gd_pw)" "$out/guide-notes-$lang.json"
    # GUIDE_THEME=dark walks the guide in the dark theme.
    CHECK=guide launch "$lang" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"${GUIDE_THEME:-light}\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(gd_pw)" guide-unlock || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the guide walk's vault did not open"; stop_program; return; }
    focus_window

    # The F1 sheet's key for Bold, read from its key caps.
    xdotool key F1; sleep 1.5
    local bold; bold=$(gd_say "$lang" Bold 粗体)
    paste_text "$bold"; sleep 1
    gd_dump "$out/$lang-guide-f1.jsonl"
    local f1key; f1key=$("$py" -c '
import json, sys
objs = [json.loads(l) for l in open(sys.argv[1])]
for o in objs:
    if o["role"] == "label" and o["name"] == sys.argv[2]:
        row = o["path"].rsplit(".", 1)[0]
        caps = [c["name"] for c in objs if c["role"] == "label" and c["path"].startswith(row + ".") and c["path"] != o["path"]]
        print("+".join(caps)); break' "$out/$lang-guide-f1.jsonl" "$bold")
    shot "$out/$lang-guide-f1.png"
    xdotool key Escape; sleep 0.8
    [ -n "$f1key" ] || fail "$lang: the F1 sheet shows no key for \"$bold\""
    echo "[$lang] the F1 sheet's key for $bold: $f1key"

    # 1. The guide from the command palette.
    focus_window
    xdotool key ctrl+shift+p; sleep 1
    paste_text "$(gd_say "$lang" "User Guide" "用户指南")"; sleep 0.8
    xdotool key Return
    find_obj list "$sections" >/dev/null || { fail "$lang: the palette's User Guide opens no guide"; shot "$out/$lang-guide-none.png"; stop_program; return; }
    local gw; gw=$(xdotool search --onlyvisible --pid "$ppid" 2>/dev/null | tail -1)
    xdotool windowfocus --sync "$gw" 2>/dev/null; sleep 1
    gd_dump "$out/$lang-guide-open.jsonl"
    shot "$out/$lang-guide-open.png"
    local want; want=$(gd_titles "$lang")
    local got; got=$(gd_items "$out/$lang-guide-open.jsonl" "$sections")
    # The list shows its first items; the rest are below its fold.
    case "$want|" in
        "$got|"*) [ "$(tr -cd '|' <<<"$got" | wc -c)" -ge 9 ] && echo "[$lang] the navigation lists the sections in order: $got" ||
                      fail "$lang: the navigation shows only: $got" ;;
        *) fail "$lang: the navigation lists: $got" ;;
    esac
    local missing="" t
    IFS='|' read -ra all <<<"$want"
    for t in "${all[@]}"; do
        "$py" -c '
import json, sys
sys.exit(0 if any(json.loads(l)["name"] == sys.argv[2] and json.loads(l)["role"] not in ("list item", "label", "list")
                  for l in open(sys.argv[1])) else 1)' "$out/$lang-guide-open.jsonl" "$t" || missing="$missing|$t"
    done
    if [ -z "$missing" ]; then echo "[$lang] every section card is named by its title"; else fail "$lang: no card named$missing"; fi
    local u; u=$(unnamed "$out/$lang-guide-open.jsonl")
    [ -z "$u" ] || { fail "$lang: controls of the guide without a name:"; echo "$u"; }
    # Read on the screenshot: the search field's placeholder and the first section's name in
    # the navigation, each against its own ground.
    local field item geo
    field=$(gd_card "$out/$lang-guide-open.jsonl" "$(gd_say "$lang" "Search sections..." "搜索章节...")")
    if [ -n "$field" ]; then
        geo=$("$py" -c 'import json,sys; o=json.loads(sys.argv[1]); print(o["x"] + 30, o["y"] + 4, max(10, o["w"] - 60), max(6, o["h"] - 8))' "$field")
        # shellcheck disable=SC2086
        need_contrast "$lang" "the guide's search placeholder (${GUIDE_THEME:-light})" "$out/$lang-guide-open.png" $geo
    fi
    item=$("$py" -c '
import json, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    if o["role"] == "list item" and o["name"] == sys.argv[2] and "w" in o: print(o["x"], o["y"], o["w"], o["h"]); break' "$out/$lang-guide-open.jsonl" "$(gd_titles "$lang" | cut -d'|' -f2)")
    # shellcheck disable=SC2086
    [ -n "$item" ] && need_contrast "$lang" "the guide's navigation item (${GUIDE_THEME:-light})" "$out/$lang-guide-open.png" $item

    # 2. The section search: two sections, then none.
    gd_search "$lang" "$(gd_say "$lang" tag 画板)" || { stop_program; return; }
    gd_dump "$out/$lang-guide-search.jsonl"
    shot "$out/$lang-guide-search.png"
    got=$(gd_items "$out/$lang-guide-search.jsonl" "$sections")
    want=$(gd_say "$lang" "Tag System|Reminders & Due Dates|AI Assistant" "白板|画板")
    if [ "$got" = "$want" ]; then echo "[$lang] the search leaves: $got"; else fail "$lang: the search leaves \"$got\", not \"$want\""; fi
    type_text "zqxj"; sleep 1
    gd_dump "$out/$lang-guide-none.jsonl"
    shot "$out/$lang-guide-nomatch.png"
    got=$(gd_items "$out/$lang-guide-none.jsonl" "$sections")
    [ -z "$got" ] || fail "$lang: a search matching nothing still lists $got"
    if grep -q "\"$(gd_say "$lang" "No matching sections" "无匹配章节")\"" "$out/$lang-guide-none.jsonl"; then
        echo "[$lang] a search matching nothing says so"
    else
        fail "$lang: a search matching nothing does not say \"No matching sections\""
    fi

    # The AI chapters (the Agent API, outside clients, the chat, the organizer) by their words.
    local q queries ai; ai=$(gd_say "$lang" "AI Assistant" "AI 助手")
    if [ "$lang" = zh ]; then queries="智能体|Agent|API|MCP|聊天|整理"; else queries="agent|API|MCP|Claude|chat|organizer"; fi
    IFS='|' read -ra qs <<<"$queries"
    for q in "${qs[@]}"; do
        type_text "$q"; sleep 0.8
        gd_dump "$out/$lang-guide-q.jsonl"
        got=$(gd_items "$out/$lang-guide-q.jsonl" "$sections")
        case "|$got|" in
            *"|$ai|"*) echo "[$lang] \"$q\" finds: $got" ;;
            *) fail "$lang: the guide's search for \"$q\" finds \"$got\", not the $ai section" ;;
        esac
    done
    shot "$out/$lang-guide-search-ai.png"

    # 3. Enter on an item: it is selected and its card glides to the top of the page.
    local target; target=$(gd_say "$lang" "Import Documents" "导入文档")
    type_text "$(gd_say "$lang" documents 导入文档)"; sleep 1
    xdotool key Down; sleep 0.5; xdotool key Return; sleep 2
    gd_dump "$out/$lang-guide-jump.jsonl"
    shot "$out/$lang-guide-jump.png"
    got=$(SELECTED=1 gd_items "$out/$lang-guide-jump.jsonl" "$sections")
    [ "$got" = "$target" ] && echo "[$lang] Enter selects \"$target\"" || fail "$lang: after Enter the selected item is \"$got\""
    local card; card=$(gd_card "$out/$lang-guide-jump.jsonl" "$target")
    # The guide's window: the top-level object named by its title.
    local frame; frame=$("$py" -c '
import json, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    if o["path"].count(".") == 0 and o["name"] == sys.argv[2] and "y" in o: print(o["y"]); break' "$out/$lang-guide-jump.jsonl" "$(gd_say "$lang" "User Guide" "用户手册")")
    if [ -n "$card" ] && [ -n "$frame" ]; then
        local dy; dy=$("$py" -c 'import json,sys; print(json.loads(sys.argv[1])["y"] - int(sys.argv[2]))' "$card" "$frame")
        if [ "$dy" -ge 10 ] && [ "$dy" -le 22 ]; then echo "[$lang] the \"$target\" card stands at the page's top ($dy px)"
        else fail "$lang: after the jump the \"$target\" card stands $dy px from the top"; fi
    else
        fail "$lang: after the jump no \"$target\" card shows"
    fi

    # 4. The writing section's Bold chip shows the F1 sheet's key.
    gd_search "$lang" "$(gd_say "$lang" "Start Writing" "开始写作")" shift+Tab || { stop_program; return; }
    xdotool key Down; sleep 0.5; xdotool key Return; sleep 2
    gd_dump "$out/$lang-guide-writing.jsonl"
    shot "$out/$lang-guide-writing.png"
    local chip; chip=$("$py" -c '
import json, sys
objs = [json.loads(l) for l in open(sys.argv[1])]
guide = [o["path"] for o in objs if o["path"].count(".") == 0 and o["path"] and o["name"] == sys.argv[3]]
for o in objs:
    if guide and o["path"].startswith(guide[0] + ".") and o["name"].startswith(sys.argv[2] + " ") and o["role"] != "label":
        print(o["name"][len(sys.argv[2]) + 1:]); break' "$out/$lang-guide-writing.jsonl" "$bold" "$(gd_say "$lang" "User Guide" "用户手册")")
    if [ -n "$chip" ] && [ "$chip" = "$f1key" ]; then echo "[$lang] the Bold chip reads $chip, as the F1 sheet"
    else fail "$lang: the Bold chip reads \"$chip\", the F1 sheet \"$f1key\""; fi

    # 5. The shortcuts section's Bold and Blockquote rows: the program's keys.
    gd_search "$lang" "$(gd_say "$lang" "Keyboard Shortcuts" "快捷键")" shift+Tab || { stop_program; return; }
    xdotool key Down; sleep 0.5; xdotool key Return; sleep 2
    gd_dump "$out/$lang-guide-shortcuts.jsonl"
    shot "$out/$lang-guide-shortcuts.png"
    local quote; quote=$(gd_say "$lang" Blockquote 引用)
    for row in "$f1key $bold" "Ctrl+Shift+9 $quote"; do
        if grep -qF "\"name\": \"$row\"" "$out/$lang-guide-shortcuts.jsonl"; then echo "[$lang] the shortcuts section shows \"$row\""
        else fail "$lang: the shortcuts section has no row \"$row\""; fi
    done
    grep -qF "\"name\": \"Ctrl+Q $quote\"" "$out/$lang-guide-shortcuts.jsonl" && fail "$lang: the shortcuts section gives Ctrl+Q (Quit) for $quote"
    # The keys as the rows show them, for the main window below.
    local quotekey; quotekey=$("$py" -c '
import json, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    if o["name"].endswith(" " + sys.argv[2]) and o["role"] != "label":
        print(o["name"][:-len(sys.argv[2]) - 1]); break' "$out/$lang-guide-shortcuts.jsonl" "$quote")

    # 6. Every section from the navigation.
    gd_every_section "$lang" "$out/$lang-guide-open.jsonl"

    # 7. The guide's keys in the main window: a word made bold and a quote.
    # The main window: the program's window that is not the guide's.
    local w mw=""
    for w in $(xdotool search --onlyvisible --pid "$ppid" 2>/dev/null); do
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$(gd_say "$lang" "User Guide" "用户手册")" ] || mw=$w
    done
    [ -n "$mw" ] || { fail "$lang: no main window beside the guide"; stop_program; return; }
    xdotool windowraise "$mw" 2>/dev/null; xdotool windowfocus --sync "$mw" 2>/dev/null; sleep 0.8
    focus_row "$lang" "Guide note" || { stop_program; return; }
    xdotool key Return
    wait_editor_with "Guide walk" 16 >/dev/null || { fail "$lang: \"Guide note\" opens without its text"; stop_program; return; }
    xdotool key Escape ctrl+p; sleep 0.4
    TAB_LIMIT=40 tab_to text "Note text" "笔记正文" || { fail "$lang: Tab never reaches the text of \"Guide note\""; stop_program; return; }
    # Typed as it is (type_text would clear the note first).
    xdotool key ctrl+End Return; sleep 0.3
    xdotool type --delay 15 "Emphasis"; sleep 0.5
    xdotool key shift+Home; sleep 0.3
    local k
    for k in "$f1key" "$quotekey"; do xdotool key "$(tr 'A-Z' 'a-z' <<<"$k")"; sleep 0.6; done
    xdotool key ctrl+s
    shot "$out/$lang-guide-keys-note.png"
    local stored=""
    for _ in $(seq 8); do
        sleep 1.5
        gd_stored_bold_quote "$dir" Emphasis && { stored=1; break; }
    done
    if [ -n "$stored" ]; then echo "[$lang] the guide's $f1key and $quotekey made the typed word bold inside a quote block"
    else fail "$lang: after the guide's $f1key and $quotekey the stored note holds no bold word in a quote block below its first line \"Guide walk\""; fi
    stop_program
}
