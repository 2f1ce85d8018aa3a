# A language switch with a note open, in place: the note opened and typed in, the language
# switched by keyboard (the top bar's language button) while the note stays open, then the
# note's toolbar, metadata row and footer read over AT-SPI in the other language (names and
# tips), more typed at the caret the switch left, and after Ctrl+Q the note read back from the
# stored vault with both typings where they were typed.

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

check_language() {  # lang: the language the program starts in; the walk switches to the other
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
    # Space until it names the other language (English, then "System", then Chinese).
    xdotool key Escape ctrl+p; sleep 0.4
    if ! TAB_LIMIT=40 key_to shift+Tab "push button" "Language: *" "语言：*"; then
        fail "$lang: Shift+Tab never reaches the language button"; stop_program; return
    fi
    local button="" i
    for i in 1 2 3; do
        xdotool key space; sleep 1.5
        button=$(name_of "$(focused)")
        case "$to:$button" in "zh:语言：中文"|"en:Language: English") break ;; esac
    done
    echo "[$lang] the language button reads \"$button\" after $i press(es)"
    case "$to:$button" in "zh:语言：中文"|"en:Language: English") ;; *) fail "$lang: Space on the language button never reached $to" ;; esac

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
