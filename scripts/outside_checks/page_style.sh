# The toolbox's style tab by keyboard: on a note (Ctrl+; then the Style tab) the scope reads
# "This Note"; Ctrl+3 shows the paper, where Grid and a paper swatch are pressed, Ctrl+4 the
# text, where the font size and line height are raised; the stored note's "style_override"
# holds them. At Global the line height is raised again: the settings file holds it and the
# note's own style no longer does. After a restart (same profile) the tab reads the values back;
# then every segment on dark paper and the paper colour picker are photographed.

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
    pids+=($ppid)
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
    press "$lang" "push button" "Soft Beige" || { stop_program; return; }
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
    press "$lang" "push button" "Graphite" && { sleep 1; shot "$out/$lang-page-style-dark-paper.png"; }
    press "$lang" "push button" "$(ps_say "$lang" "More colours" "更多颜色")" && {
        sleep 1; shot "$out/$lang-page-style-picker.png"; xdotool key Escape; sleep 0.8; }
    # After the picker the segments are pressed (the focus went back to the window).
    local seg en zh name
    for seg in "Text|文字|text" "Decoration|装饰|decoration" "Header|版式|header" "Presets|预设|presets"; do
        IFS='|' read -r en zh name <<<"$seg"
        press "$lang" "check box" "$(ps_say "$lang" "$en" "$zh")" && { sleep 1; shot "$out/$lang-page-style-dark-$name.png"; }
    done
    stop_program
}

prepare_page_style() { :; }
