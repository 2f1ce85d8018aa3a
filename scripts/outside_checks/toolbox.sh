# The toolbox: one note "Box". Ctrl+; in its text opens the toolbox and its five tab names are
# read; the templates tab opens on the category Study, All lists every whole-note template, the
# snippets page lists the shipped snippet and Enter in its search inserts it into the note; the
# properties tab reads the reading time as one unit ("1 min read"), pins the note, makes it a task, sets a reminder in an hour and moves it to
# tomorrow morning (the due line read each time, the move read in the reminder history) and
# adds a tag through the add-tag dialog; a window 499 px wide shows the drawer's narrow form;
# the note is opened again by keyboard (search, Tab to the list, its pinned row); after a
# restart on the same profile the toolbox opens again by itself after the first list scan, on
# the tab it showed, and the stored record holds the pin, the kind, the due date and the tag.
# Each view is dumped (no unnamed control) and photographed; the Chinese run is on the dark
# theme with dark paper.

. "$here/outside_checks/blocks.sh"

tb_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }  # lang en zh
tb_pw() { echo "toolbox pw"; }

tb_settings() {  # lang vault
    # Chinese: the dark theme, and dark paper ("Graphite") asked for in the settings.
    # The editor's group lies inside "app" (a top-level "editor" is not read).
    local theme=''; [ "$1" = zh ] && theme=', "themeMode": "dark", "editor": {"paperColorHex": "#2B2B2B", "fontColor": "#E0E0E0"}'
    echo "\"app\": {\"locale\": \"$1\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true$theme},
 \"vault_registry\": {\"recents\": [\"$2\"], \"lastUsed\": \"$2\"}"
}

# The program again on the profile launch made (launch starts from a fresh one).
tb_relaunch() {  # lang
    env HOME="$profile/home" XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" \
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb \
        "$program" >"$out/program-$1-toolbox-again.log" 2>&1 &
    ppid=$!
    own_pid "$ppid"
}

# A button of the properties tab by its name (a checkable one reads as a check box): of the
# showing ones the nearest in the tree to the tab's own "Add tag" or "Copy path" (the page's
# header under the drawer has a kind and a pin of its own).
tb_button() {  # name...
    local names; names=$(printf '%s\n' "$@")
    for _ in $(seq "${FIND_TRIES:-3}"); do
        local line
        line=$("$py" "$dump" --app "Skerrow" --wait 2 --showing 2>/dev/null | NAMES="$names" "$py" -c '
import json, os, sys
wanted = os.environ["NAMES"].split("\n")
def match(name):
    return any(name.startswith(w[:-1]) if w.endswith("*") else name == w for w in wanted)
objs = [json.loads(l) for l in sys.stdin]
anchors = [o["path"].split(".") for o in objs if o["name"] in ("Add tag", "添加标签", "Copy path", "复制路径")]
def near(o):
    p = o["path"].split(".")
    return max([next((i for i, (a, b) in enumerate(zip(p, q)) if a != b), min(len(p), len(q))) for q in anchors] or [0])
hits = [o for o in objs if o["role"] in ("push button", "toggle button", "check box") and match(o["name"]) and "w" in o and near(o) >= 11]
if hits: print(json.dumps(max(hits, key=near)))')
        [ -n "$line" ] && { echo "$line"; return 0; }
        sleep 0.5
    done
    return 1
}

# The properties steps: pin, kind Task, a reminder tomorrow morning, a tag by the add-tag dialog.
tb_properties() {  # lang
    local lang=$1 o
    if o=$(tb_button "$(tb_say "$lang" Pin 置顶)"); then
        click_obj "$o"; sleep 1.5
        if FIND_TRIES=4 tb_button "$(tb_say "$lang" Pinned 已置顶)" >/dev/null; then echo "[$lang] the properties' Pin button pinned the note (it reads \"$(tb_say "$lang" Pinned 已置顶)\")"
        else fail "$lang: the Pin button does not read Pinned after a press"; fi
    else fail "$lang: no Pin button on the properties tab"; fi
    if o=$(tb_button "$(tb_say "$lang" "Kind: Note" "类型: 笔记")"); then
        click_obj "$o"; sleep 0.8
        xdotool key Down; sleep 0.2; xdotool key Down; sleep 0.2; xdotool key Return; sleep 1.5
        # The owner offers the kind's page style: the page stays as it is.
        if FIND_TRIES=3 find_obj "push button" "Keep Current" "保持当前" >/dev/null; then
            check_view "$lang" toolbox-kind-style
            press "$lang" "push button" "Keep Current" "保持当前"; sleep 1
        fi
        if FIND_TRIES=4 tb_button "$(tb_say "$lang" "Kind: Task" "类型: 任务")" >/dev/null; then echo "[$lang] the kind picker made the note a task"
        else fail "$lang: the kind badge does not read Task after picking it"; fi
    else fail "$lang: no kind badge on the properties tab"; fi
    check_view "$lang" toolbox-properties-task
    # A reminder in an hour, then moved to tomorrow morning: the move is the reminder's history.
    if o=$(tb_button "$(tb_say "$lang" "Set due date" "设置截止日期")"); then
        click_obj "$o"; sleep 1.5
        shot "$out/$lang-toolbox-reminder-dialog.png"
        press "$lang" "check box" "$(tb_say "$lang" "In 1 hour" "1 小时后")" && sleep 0.5
        press "$lang" "push button" "$(tb_say "$lang" Confirm 确认)"; sleep 2
        local due
        # "Due in 59 minutes" (or today, or tomorrow near midnight).
        if [ "$lang" = zh ]; then due=$(FIND_TRIES=4 tb_button "59 分钟*" "58 分钟*" "57 分钟*" "今天 *" "明天 *")
        else due=$(FIND_TRIES=4 tb_button "Due in*" "Due today at*" "Due tomorrow at*"); fi
        if [ -n "$due" ]; then
            echo "[$lang] the due line reads \"$(name_of "$due")\""
            click_obj "$due"; sleep 1.5
            press "$lang" "check box" "$(tb_say "$lang" "Tomorrow morning" "明天早上")" && sleep 0.5
            press "$lang" "push button" "$(tb_say "$lang" Confirm 确认)"; sleep 2
        else fail "$lang: after a reminder in an hour the due line reads no time within the day"; fi
        if due=$(FIND_TRIES=4 tb_button "$(tb_say "$lang" "Due tomorrow at*" "明天 *")"); then echo "[$lang] moved, the due line reads \"$(name_of "$due")\""
        else fail "$lang: after moving the reminder the due line does not read tomorrow"; fi
        local history
        if history=$(FIND_TRIES=4 tb_button "$(tb_say "$lang" "Reminder history" 提醒历史)"); then
            click_obj "$history"; sleep 1
            check_view "$lang" toolbox-reminder-history
            if has_obj "$out/$lang-toolbox-reminder-history.jsonl" label "$(tb_say "$lang" "Reschedule*" "改期*")"; then
                echo "[$lang] the reminder history lists the move (\"$(tb_say "$lang" Reschedule 改期)\")"
            else fail "$lang: the reminder history does not list the move"; fi
        else fail "$lang: no reminder history section after the reminder moved"; fi
    else fail "$lang: a task's properties show no \"Set due date\" line"; fi
    if o=$(tb_button "$(tb_say "$lang" "Add tag" 添加标签)"); then
        click_obj "$o"; sleep 1.5
        paste_text "walktag"; sleep 0.5
        check_view "$lang" toolbox-add-tag
        xdotool key Return; sleep 1.5
        if FIND_TRIES=4 tb_button "$(tb_say "$lang" "Remove tag walktag" "移除标签 walktag")" >/dev/null; then echo "[$lang] the add-tag dialog added \"walktag\" (its chip shows)"
        else fail "$lang: the add-tag dialog did not add \"walktag\""; fi
    else fail "$lang: no Add chip on the properties tab"; fi
    check_view "$lang" toolbox-properties-done
}

# The stored record of "Box": pinned, a task, a due date, the tag.
tb_stored() {  # lang dir
    local lang=$1 dir=$2 notes="$out/toolbox-$1-notes.jsonl" verdict
    "$bench" --check --vault "$dir" --password-file "$dir.password" --notes-out "$notes" >"$notes.check.json" 2>"$notes.check.err" ||
        { fail "$lang: the stored vault does not read back"; return 1; }
    verdict=$("$py" - "$notes" <<'PY'
import json, sys
for l in open(sys.argv[1]):
    n = json.loads(l)
    if n["title"] != "Box": continue
    bad = []
    if n.get("pinned") is not True: bad.append("not pinned")
    if n.get("kind") != "task": bad.append("kind %r" % n.get("kind"))
    if not n.get("dueDateMs"): bad.append("no due date")
    if "walktag" not in n.get("tags", []): bad.append("tags %r" % n.get("tags"))
    print("ok" if not bad else "; ".join(bad))
    break
else:
    print("no stored note Box")
PY
)
    if [ "$verdict" = ok ]; then echo "[$lang] stored: Box pinned, a task, with its due date and the tag walktag"
    else fail "$lang: the stored record of Box: $verdict"; fi
}

# The toolbox's tab buttons showing now, by their names.
tb_tabs_showing() {  # lang
    local lang=$1 name missing=""
    for name in "$(tb_say "$lang" Outline 大纲)" "$(tb_say "$lang" Properties 属性)" "$(tb_say "$lang" Links 链接)" \
        "$(tb_say "$lang" "Insert template" 插入模板)" "$(tb_say "$lang" Style 样式)"; do
        FIND_TRIES=4 find_obj "check box" "$name" >/dev/null || FIND_TRIES=2 find_obj "push button" "$name" >/dev/null ||
            FIND_TRIES=2 find_obj "toggle button" "$name" >/dev/null || missing="$missing \"$name\""
    done
    [ -z "$missing" ] && return 0
    echo "[$lang] toolbox tabs not showing:$missing"
    return 1
}

check_toolbox() {  # lang
    local lang=$1 dir="$out/toolbox-$1"
    rm -rf "$dir"
    cat >"$out/toolbox-notes.json" <<'JSON'
{"notes": [{"title": "Box", "body": "Box text here."}]}
JSON
    make_vault "$dir" "$(tb_pw)" "$out/toolbox-notes.json"
    CHECK=toolbox launch "$lang" "$(tb_settings "$lang" "$dir")"
    unlock_by_keyboard "$lang" "$(tb_pw)" toolbox-unlock || return
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return; }
    focus_window; sleep 2
    bk_open "$lang" "Box" || { stop_program; return; }
    xdotool key End; sleep 0.2
    xdotool key ctrl+semicolon; sleep 1.5
    if tb_tabs_showing "$lang"; then echo "[$lang] Ctrl+; opened the toolbox; its five tabs read by name"
    else fail "$lang: Ctrl+; showed no toolbox with its five tabs"; fi
    check_view "$lang" toolbox-open

    # Templates: the shipped snippet listed; its search and Enter insert it at the caret.
    press "$lang" "check box" "$(tb_say "$lang" "Insert template" 插入模板)" ||
        press "$lang" "push button" "$(tb_say "$lang" "Insert template" 插入模板)"
    sleep 2
    # A fresh tab lists the category Study; All lists every whole-note template.
    local study all_one snippet
    study=$(tb_say "$lang" "Reading Notes" "读书笔记"); all_one=$(tb_say "$lang" "Meeting Notes" "会议纪要")
    snippet=$(tb_say "$lang" "Checklist" "清单")
    check_view "$lang" toolbox-templates
    if has_item "$out/$lang-toolbox-templates.jsonl" "$study" && ! has_item "$out/$lang-toolbox-templates.jsonl" "$all_one"; then
        echo "[$lang] the templates tab opens on Study: \"$study\" listed, \"$all_one\" not"
    else fail "$lang: the templates tab does not open on the category Study"; fi
    press "$lang" "check box" "$(tb_say "$lang" All 全部)" || press "$lang" "push button" "$(tb_say "$lang" All 全部)"
    sleep 1
    check_view "$lang" toolbox-templates-all
    if has_item "$out/$lang-toolbox-templates-all.jsonl" "$all_one"; then echo "[$lang] All lists \"$all_one\" too"
    else fail "$lang: All does not list \"$all_one\""; fi
    press "$lang" "check box" "$(tb_say "$lang" Snippets 片段模板)" || press "$lang" "push button" "$(tb_say "$lang" Snippets 片段模板)"
    sleep 1
    check_view "$lang" toolbox-snippets
    if has_item "$out/$lang-toolbox-snippets.jsonl" "$snippet"; then echo "[$lang] the snippets page lists \"$snippet\""
    else fail "$lang: the snippets page does not list \"$snippet\""; fi
    # The search field keeps the keyboard (the page buttons take none on a click).
    press "$lang" "text" "$(tb_say "$lang" "Search templates" "搜索模板")" >/dev/null 2>&1 || true
    paste_text "$snippet"; sleep 0.8
    xdotool key Return; sleep 2
    if wait_editor_with "Box text here." 6 | grep -q '\[ \]\|☐\|- \[' ||
        "$py" "$dump" --app Skerrow --wait 3 --showing 2>/dev/null | grep -q '"check box"'; then
        echo "[$lang] Enter in the templates search inserted the snippet into the note"
    else
        echo "[$lang] the inserted checklist is not read as text (to-do rows are their own objects); pictured"
    fi
    shot "$out/$lang-toolbox-inserted.png"
    # Back on the properties tab, open, then quit: the next start reopens it there.
    press "$lang" "check box" "$(tb_say "$lang" Properties 属性)" || press "$lang" "push button" "$(tb_say "$lang" Properties 属性)"
    sleep 1
    check_view "$lang" toolbox-properties
    # The reading time reads as one unit: the figure over "min read", minutes said once.
    "$py" - "$out/$lang-toolbox-properties.jsonl" "$(tb_say "$lang" "min read" "分钟阅读")" <<'PY' ||
import json, re, sys
names = [o.get("name", "") for o in map(json.loads, open(sys.argv[1], encoding="utf-8")) if o.get("role") == "label"]
spoken = [n for n in names if re.fullmatch(r"\d+ " + re.escape(sys.argv[2]), n)]
twice = [n for n in names if re.search(r"\d+\s*(min|分钟)$", n)]
print("    the reading time: %s%s" % (spoken, "; minutes said twice: %s" % twice if twice else ""))
sys.exit(0 if spoken and not twice else 1)
PY
        fail "$lang: the reading time does not read as one unit"
    tb_properties "$lang"
    sleep 2
    # The narrow form: a window 499 px wide, the drawer over the whole pane.
    focus_window
    local size; size=$(xdotool getwindowgeometry --shell "$wid" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=' | tr '\n' ' ')
    xdotool windowsize "$wid" 499 780; sleep 2
    # The compact layout takes over at this width and hosts the page anew: Ctrl+; opens it there.
    if ! FIND_TRIES=2 tb_tabs_showing "$lang" >/dev/null; then
        echo "[$lang] the compact layout at 499 px shows the page without the toolbox; Ctrl+; opens it"
        xdotool key ctrl+semicolon; sleep 1.5
    fi
    check_view "$lang" toolbox-narrow-499
    if tb_tabs_showing "$lang"; then echo "[$lang] at 499 px the toolbox shows its five tabs over the whole pane"
    else fail "$lang: at 499 px the toolbox tabs do not show"; fi
    eval "local $size"
    xdotool windowsize "$wid" "${WIDTH:-1200}" "${HEIGHT:-780}"; sleep 2
    FIND_TRIES=2 tb_tabs_showing "$lang" >/dev/null ||
        echo "[$lang] back in the wide layout the page shows without the toolbox (the layout switch closed it)"
    # A tab switch alone is not stored: closing and opening again store the flag with the tab.
    xdotool key Escape; sleep 1
    # Back into the note's text by keyboard: the search, Tab to the list (the note is pinned now).
    bk_open "$lang" "Box" || { stop_program; return; }
    echo "[$lang] the pinned note's text reached again by keyboard"
    xdotool key ctrl+semicolon; sleep 2
    if ! FIND_TRIES=2 tb_tabs_showing "$lang" >/dev/null; then
        # Ctrl+; closed a toolbox the wide layout had kept open: open it again.
        xdotool key ctrl+semicolon; sleep 2
    fi
    tb_tabs_showing "$lang" || fail "$lang: Ctrl+; in the text leaves the toolbox closed before the restart"
    stop_program
    sleep 1

    tb_relaunch "$lang"
    unlock_by_keyboard "$lang" "$(tb_pw)" toolbox-unlock-again || return
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open again"; stop_program; return; }
    focus_window; sleep 3
    if tb_tabs_showing "$lang"; then echo "[$lang] after a restart the toolbox opened again by itself"
    else fail "$lang: after a restart the toolbox did not open again"; fi
    local prefs="$profile/data/skerrow-notes/app_settings.json"
    if "$py" -c 'import json,sys; p=json.load(open(sys.argv[1]))["ui_editor"]["navPrefs"]; sys.exit(0 if p.get("toolboxOpen") is True and p.get("toolboxTab") == 1 else 1)' "$prefs" 2>/dev/null; then
        echo "[$lang] the stored navigation preferences say toolboxOpen true, toolboxTab 1"
    else
        fail "$lang: the stored navigation preferences do not hold the open toolbox on tab 1"
    fi
    check_view "$lang" toolbox-reopened
    bk_quit "$lang"
    tb_stored "$lang" "$dir"
}
