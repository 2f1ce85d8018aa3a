# A language switch with a note open, in place: the note opened and typed in, the language
# switched by keyboard (the top bar's language button) while the note stays open, then the
# note's toolbar, metadata row and footer read over AT-SPI in the other language (names and
# tips), more typed at the caret the switch left, and after Ctrl+Q the note read back from the
# stored vault with both typings where they were typed. Then, started in each language, the
# properties tab, the page tab, the topic timeline and a file chooser read in that language
# only (check_language_texts below).

lg_pw() { echo "language pw 5"; }
lg_dir() { echo "$out/language-$1"; }

# The pane's controls: role, English name, Chinese name, English tip, Chinese tip ("" when the
# tip is not read; a name or tip ending in "*" is a prefix).
lg_controls() {
    cat <<'EOF_CONTROLS'
toolbar	push button	Undo	撤销	Undo	撤销
toolbar	push button	Redo	重做	Redo	重做
toolbar	push button	Format Painter	格式刷	Format Painter	格式刷
toolbar	push button	Clear Formatting	清除格式	Clear Formatting	清除格式
toolbar	push button	Heading	标题	Heading	标题
toolbar	push button	Bold (Ctrl+B)	加粗 (Ctrl+B)	Bold (Ctrl+B)	加粗 (Ctrl+B)
toolbar	push button	Italic (Ctrl+I)	斜体 (Ctrl+I)	Italic (Ctrl+I)	斜体 (Ctrl+I)
toolbar	push button	Underline	下划线	Underline	下划线
toolbar	push button	Strikethrough	删除线	Strikethrough	删除线
toolbar	push button	List	列表	List	列表
toolbar	push button	Symbols & Formula	符号与公式	Symbols & Formula	符号与公式
toolbar	push button	Insert	插入	Insert	插入
toolbar	push button	More	更多	More	更多
toolbar	check box	Markdown Source	Markdown 源码	Markdown Source	Markdown 源码
metadata	push button	Collapse metadata	折叠元数据	Collapse metadata	折叠元数据
metadata	push button	Creation date: *	创建日期: *	Created at: *	创建于：*
metadata	push button	Kind: Note	类型: 笔记	Note	笔记
metadata	push button	Tags	标签	Add Tag	添加标签
metadata	check box	Pinned	置顶	Pin Note	置顶笔记
metadata	check box	Hidden from lists	在列表中隐藏	Hidden	已隐藏
metadata	check box	Note password	笔记密码	Lock Note	锁定笔记
metadata	text	Note title	笔记标题		
editor	text	Note text	笔记正文		
footer	label	* words · * scrolled	* 字 · 已浏览 *		
footer	push button	Zoom: 100%	缩放: 100%	Page zoom (Ctrl + scroll to adjust)	页面缩放（Ctrl + 滚轮调整）
EOF_CONTROLS
}

# Reads the controls in the dump in the language: prints "ok group role name" or "FAIL ..." for
# each, a control found only in the other language said so.
lg_read() {  # dumpfile lang
    lg_controls | "$py" -c '
import json, sys
dump = [json.loads(l) for l in open(sys.argv[1])]
zh = sys.argv[2] == "zh"
def match(name, wanted):
    if "*" not in wanted: return name == wanted
    parts = wanted.split("*")
    at = 0
    if not name.startswith(parts[0]): return False
    for p in parts[1:]:
        i = name.find(p, at if p else len(name))
        if i < 0: return False
        at = i + len(p)
    return wanted.endswith("*") or name.endswith(parts[-1])
for line in sys.stdin:
    group, role, en, cn, tip_en, tip_cn = line.rstrip("\n").split("\t")
    want, other = (cn, en) if zh else (en, cn)
    tip = tip_cn if zh else tip_en
    hits = [o for o in dump if o["role"] == role and match(o["name"], want)]
    if hits:
        # A name the chrome of the window shares (the "Tags" of the activity bar) is told apart by its tip.
        o = next((h for h in hits if not tip or match(h.get("description", ""), tip)), hits[0])
        if tip and not match(o.get("description", ""), tip):
            print("FAIL %s %s \"%s\": its tip reads \"%s\", not \"%s\"" % (group, role, o["name"], o.get("description", ""), tip))
        else:
            print("ok %s %s \"%s\"%s" % (group, role, o["name"], " (tip \"%s\")" % tip if tip else ""))
    else:
        old = [o["name"] for o in dump if o["role"] == role and match(o["name"], other)]
        print("FAIL %s %s \"%s\": %s" % (group, role, want, "still \"%s\"" % old[0] if old else "not there"))
' "$1" "$2"
}

lg_switch() {  # lang: the language the program starts in; the walk switches to the other
    local lang=$1 to dir; dir=$(lg_dir "$1")
    to=$([ "$lang" = zh ] && echo en || echo zh)
    rm -rf "$dir" "$dir.password"
    printf '{"notes": [{"title": "Language walk", "body": "First line"}]}\n' >"$out/language-notes.json"
    make_vault "$dir" "$(lg_pw)" "$out/language-notes.json"
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(lg_pw)" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: no vault opened"; stop_program; return; }
    sleep 1
    focus_row "$lang" "Language walk" || { stop_program; return; }
    xdotool key Return; sleep 1.5
    wait_editor_with "First line" 16 >/dev/null || { fail "$lang: the note opens without its text"; stop_program; return; }
    xdotool key Escape ctrl+p; sleep 0.4
    TAB_LIMIT=40 tab_to text "Note text" "笔记正文" || { fail "$lang: Tab never reaches the note text"; stop_program; return; }
    xdotool key ctrl+End; sleep 0.2
    xdotool type --delay 20 " typed before"; sleep 0.3
    check_view "$lang" language-before
    local r; r=$(lg_read "$out/$lang-language-before.jsonl" "$lang")
    case "$r" in *FAIL*) fail "$lang: before the switch the pane is not all in its language:"; echo "$r" | grep FAIL ;; esac

    # The language button, by keyboard: Shift+Tab from the search field back to the top bar,
    # Space opens its menu of the languages, each in its own name; the other one is picked.
    xdotool key Escape ctrl+p; sleep 0.4
    if ! TAB_LIMIT=40 key_to shift+Tab "push button" "Language: *" "语言：*"; then
        fail "$lang: Shift+Tab never reaches the language button"; stop_program; return
    fi
    local items button="" i
    items=$(menu_after "$out/$lang-language-menu-events.jsonl" space)
    echo "[$lang] the language menu offers: $items"
    case "$items" in *"中文"*English*) ;; *) fail "$lang: the language menu does not list 中文 and English by their own names ($items)" ;; esac
    menu_pick "$items" "$([ "$to" = zh ] && echo "中文" || echo English)" || fail "$lang: no entry for $to in the language menu"
    for i in $(seq 10); do
        sleep 0.5
        button=$(name_of "$(focused)")
        case "$to:$button" in "zh:语言：中文"|"en:Language: English") break ;; esac
    done
    echo "[$lang] the language button reads \"$button\""
    case "$to:$button" in "zh:语言：中文"|"en:Language: English") ;; *) fail "$lang: the language menu did not switch to $to" ;; esac

    check_view "$lang" language-after
    r=$(lg_read "$out/$lang-language-after.jsonl" "$to")
    echo "$r" | sed "s/^/[$lang -> $to] /"
    local bad; bad=$(echo "$r" | grep -c '^FAIL')
    [ "$bad" = 0 ] && echo "[$lang] the toolbar, the metadata row and the footer read in $to with the note open" ||
        fail "$lang: $bad control(s) of the open note not in $to after the switch"
    if wait_editor_with "First line typed before" 4 >/dev/null; then echo "[$lang] the typed text is still in the editor"
    else fail "$lang: the text typed before the switch is not in the editor after it"; fi

    # Back in the text: what is typed now lands where the caret was left.
    xdotool key Escape ctrl+p; sleep 0.4
    TAB_LIMIT=40 tab_to text "Note text" "笔记正文" || { fail "$lang: Tab never reaches the note text after the switch"; stop_program; return; }
    xdotool type --delay 20 " and after"; sleep 0.5
    shot "$out/$lang-language-typed-after.png"

    # Ctrl+Q through the quit confirmation, then the stored note.
    xdotool key ctrl+q; sleep 1.5
    if FIND_TRIES=4 find_obj "push button" "Quit" "退出" >/dev/null; then
        tab_to "push button" "Quit" "退出" && xdotool key space
    fi
    if ! program_ended "$lang" Ctrl+Q; then fail "$lang: Ctrl+Q did not quit"; stop_program; fi
    local notes="$out/language-$lang-notes.jsonl"
    "$bench" --check --vault "$dir" --password-file "$dir.password" --notes-out "$notes" >"$notes.check.json" 2>"$notes.check.err" ||
        { fail "$lang: the stored vault does not read back"; return; }
    local stored
    stored=$("$py" -c '
import json, sys
def text_of(node):
    if isinstance(node, str): return node
    if isinstance(node, dict):
        return " ".join(t for t in (text_of(node[k]) for k in ("text", "content", "children", "runs", "spans") if k in node) if t)
    if isinstance(node, list): return " ".join(t for t in (text_of(n) for n in node) if t)
    return ""
for l in open(sys.argv[1]):
    n = json.loads(l)
    if n["title"] != "Language walk": continue
    if "text" in n: print(n["text"].replace("\n", " / ")); break
    body = (n.get("doc") or {}).get("doc") or {}
    blocks = body.get("blocks") or {}
    print(" / ".join(text_of(blocks.get(b, {}).get("content")) for b in body.get("root") or []))' "$notes")
    echo "[$lang] stored: $stored"
    case "$stored" in *"First line typed before and after"*) echo "[$lang] both typings are in the stored vault, in order" ;;
        *) fail "$lang: the stored note reads \"$stored\", not \"First line typed before and after\"" ;; esac
}

# Screens in the program's language and none other: the properties tab (its dates), the page
# tab (the paper's name), the topic timeline (its periods) and a file chooser (its labels and
# buttons), each read over AT-SPI in the language the program starts in. A Chinese name or tip
# holding English words (beyond names of the product, formats, platforms, keys and units, and
# the user's own titles and tags), an English one holding Chinese, or an English "1 notes"
# fails. The user's content is written in the same language, so that it never counts.
lg_texts_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }  # lang en zh

# Prints "FAIL <role> \"<name>\": ..." for each showing object in the other language.
lg_other_language() {  # dumpfile lang content-word...
    local f=$1 lang=$2; shift 2
    "$py" - "$f" "$lang" "$@" <<'PY'
import json, re, sys
f, lang, content = sys.argv[1], sys.argv[2], [c for c in sys.argv[3:] if c]
cjk = re.compile(r"[\u3000-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uff00-\uffef]")
names = set("""Skerrow Notes SkerrowNotes Markdown LaTeX TeX Mermaid PlantUML Excalidraw WebP WebDAV WikiLink Emoji emoji
Unicode Web Windows Mac macOS Linux GitHub Nord Solarized Monokai Ctrl Shift Alt Cmd Enter Esc Tab Space Backspace Delete
Home End PgUp PgDn Caps Lock Win px pt mm ms KiB MiB nbk qvn zip md txt Aa""".split())  # "Aa": the characters' glyph
plural1 = re.compile(r"(?<![\d.,])1 (notes|tags|days|hours|minutes|seconds|weeks|months|years|items|cards|links|files|"
                     r"reminders|connections|shortcuts|changes|references|snapshots|levels|words|characters)\b")
# A row's or a field's own text is content (file names in a chooser, the note's text).
skip_roles = {"list item", "table cell", "tree item", "text", "paragraph", "document text", "document frame"}
def english_words(s):
    for c in content: s = s.replace(c, " ")
    s = re.sub(r"[A-Za-z]:(\\[\w.~*-]+)+\\?|[\w~.*-]*/[\w~.*/-]*|[\w*-]*\.[A-Za-z][\w.]*|\b[a-z]+\d*[A-Z]\w*", " ", s)
    out = []
    for w in re.findall(r"[A-Za-z][A-Za-z0-9]*", s):
        if len(w) == 1 or w in names or re.fullmatch(r"[A-Z][A-Z0-9]+[a-z]?|F\d+", w): continue
        out.append(w)
    return out
seen = set()
for line in open(f):
    o = json.loads(line)
    if o.get("role") in skip_roles: continue
    for what in ("name", "description"):
        s = o.get(what) or ""
        if not s or (o.get("role"), s) in seen: continue
        seen.add((o.get("role"), s))
        bare = s
        for c in content: bare = bare.replace(c, " ")
        if lang == "zh":
            w = english_words(s)
            if w: print('FAIL %s "%s": its %s holds English (%s)' % (o["role"], s, what, ", ".join(w)))
        else:
            if cjk.search(bare): print('FAIL %s "%s": its %s holds Chinese' % (o["role"], s, what))
            m = plural1.search(bare)
            if m: print('FAIL %s "%s": its %s says "%s"' % (o["role"], s, what, m.group(0)))
PY
}

lg_texts_view() {  # lang label content-word...
    local lang=$1 label=$2; shift 2
    if [ -n "${TOOLKIT_DIALOG:-}" ]; then
        # The toolkit's file dialog: its list leaves a folder's size cell empty, which is not ours to name.
        "$py" "$dump" --app Skerrow --wait 5 --showing >"$out/$lang-$label.jsonl" 2>"$out/$lang-$label.err" || fail "$lang $label: dump failed"
        shot "$out/$lang-$label.png"
    else
        check_view "$lang" "$label"
    fi
    local r; r=$(lg_other_language "$out/$lang-$label.jsonl" "$lang" "$@")
    if [ -n "$r" ]; then fail "$lang: $label shows text in the other language:"; echo "$r" | head -20
    else echo "[$lang] $label: every name and tip read is in $lang"; fi
}

check_language_texts() {  # lang
    local lang=$1 dir="$out/language-texts-$1"
    rm -rf "$dir" "$dir.password"
    local day=86400000 now; now=$(($(date +%s) * 1000))
    # The first note was changed this week whatever the day: a minute ago, or at this week's
    # Monday midnight when the walk runs in Monday's first minute (a day ago is last week on Mondays).
    local monday t1_changed
    monday=$(($(date -d "$(date +%F) -$(($(date +%u) - 1)) days" +%s) * 1000))
    t1_changed=$((now - 60000)); [ "$t1_changed" -lt "$monday" ] && t1_changed=$monday
    local t1 t2 t3 tag body
    t1=$(lg_texts_say "$lang" "Garden plan" "花园计划"); t2=$(lg_texts_say "$lang" "Seed list" "种子清单")
    t3=$(lg_texts_say "$lang" "Harvest" "收获"); tag=$(lg_texts_say "$lang" "Garden" "花园")
    body=$(lg_texts_say "$lang" "Tomatoes by the wall" "墙边种番茄")
    cat >"$out/language-texts-$lang.json" <<JSON
{"notes": [
  {"title": "$t1", "body": "$body", "tags": ["$tag"], "created": $((now - 2 * day)), "updated": $t1_changed},
  {"title": "$t2", "body": "$body", "tags": ["$tag"], "created": $((now - 3 * day)), "updated": $((now - 2 * day))},
  {"title": "$t3", "body": "$body", "tags": ["$tag"], "created": $((now - 40 * day)), "updated": $((now - 40 * day))}
]}
JSON
    make_vault "$dir" "$(lg_pw)" "$out/language-texts-$lang.json"
    local words=("$t1" "$t2" "$t3" "$tag" "$body" "$(basename "$dir")")
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(lg_pw)" language-texts-unlock || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: no vault opened"; stop_program; return; }
    sleep 1

    # The properties tab of a note: its dates in the program's language.
    focus_row "$lang" "$t1" || { stop_program; return; }
    xdotool key Return; sleep 2
    xdotool key Escape ctrl+p; sleep 0.4
    TAB_LIMIT=40 tab_to text "Note text" "笔记正文" || fail "$lang: Tab never reaches the text of \"$t1\""
    xdotool key ctrl+semicolon; sleep 1.5
    if press "$lang" "check box" "$(lg_texts_say "$lang" Properties 属性)"; then
        sleep 1.5
        lg_texts_view "$lang" language-texts-properties "${words[@]}"
        local created
        created=$("$py" -c '
import json, re, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    if re.search(r"\d{2}:\d{2}$", o.get("name", "")) and o.get("role") == "label": print(o["name"]); break' \
            "$out/$lang-language-texts-properties.jsonl")
        echo "[$lang] the properties tab gives the date as \"$created\""
        case "$lang:$created" in
            zh:*年*月*日*) ;;
            en:*[A-Z][a-z][a-z]\ [0-9]*,\ 20[0-9][0-9]\ [0-9][0-9]:[0-9][0-9]) ;;
            *) fail "$lang: the properties tab's date \"$created\" is not written in $lang" ;;
        esac
    else
        fail "$lang: no Properties tab in the toolbox"
    fi

    # The page tab: the paper's name among its texts.
    if press "$lang" "check box" "$(lg_texts_say "$lang" Style 样式)"; then
        sleep 1.5
        lg_texts_view "$lang" language-texts-page "${words[@]}"
    else
        fail "$lang: no Style tab in the toolbox"
    fi
    xdotool key Escape; sleep 0.5

    # The topic timeline of the topic Garden: its periods.
    xdotool key Escape Escape ctrl+p; sleep 0.4
    if TAB_LIMIT=60 tab_to "push button" "Topics" "主题"; then xdotool key space; sleep 1.5
    else press "$lang" "push button" "Topics" "主题"; sleep 1.5; fi
    if TAB_LIMIT=40 key_to shift+Tab "check box" "Topic Timeline" "主题时间线"; then
        xdotool key space; sleep 1.5
        lg_texts_view "$lang" language-texts-timeline "${words[@]}"
        has_obj "$out/$lang-language-texts-timeline.jsonl" label "$(lg_texts_say "$lang" "This Week" "本周")" ||
            fail "$lang: the timeline does not name the period \"$(lg_texts_say "$lang" "This Week" "本周")\""
    else
        fail "$lang: Shift+Tab never reaches the Topic Timeline tab"
    fi

    # A chooser: the vault centre's import of a vault package, its file dialog.
    xdotool key Escape ctrl+f; sleep 0.3
    if TAB_LIMIT=40 tab_to "push button" "Vault Center" "库中心"; then
        xdotool key space; sleep 2
        TAB_LIMIT=40 tab_to "check box" "$(lg_texts_say "$lang" Data 数据)" && xdotool key space; sleep 1.2
        lg_texts_view "$lang" language-texts-centre "${words[@]}"
        if TAB_LIMIT=40 tab_to "push button" "Import Vault Package (.nbk)" "导入笔记库包 (.nbk)"; then
            xdotool key space; sleep 2
            if find_obj text "File name:" "文件名：" >/dev/null; then
                TOOLKIT_DIALOG=1 lg_texts_view "$lang" language-texts-chooser "${words[@]}"
                has_obj "$out/$lang-language-texts-chooser.jsonl" "push button" "$(lg_texts_say "$lang" Cancel 取消)" ||
                    fail "$lang: the chooser has no \"$(lg_texts_say "$lang" Cancel 取消)\" button"
                xdotool key Escape; sleep 1
            else
                fail "$lang: the vault package import opened no file dialog with \"$(lg_texts_say "$lang" "File name:" "文件名：")\""
            fi
        else
            fail "$lang: Tab never reaches the vault package import"
        fi
    else
        fail "$lang: Tab never reaches Vault Center"
    fi
    stop_program
}

check_language() {  # lang
    lg_switch "$1"
    check_language_texts "$1"
}
