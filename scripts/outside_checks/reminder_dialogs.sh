# The reminder screens, seen from outside: two note reminders due shortly after the open fire
# into floating cards (read over AT-SPI) while a notification server of our own owns
# org.freedesktop.Notifications; Snooze ("In 1 hour") is taken on one card and Done on the other
# by keyboard. In the calendar a note's reminder card opens its menu (Shift+F10), whose
# "Reschedule" opens the note reminder dialog: "Tomorrow morning", then "Confirm".
# reminder_tool reads back the snoozed, the cleared and the rescheduled reminder. Then the year
# and month dialog (a double click on the month) goes to February 2026, whose cells read, in
# Chinese with the lunar toggle on, 除夕 on the 16th. Then, started again in the dark theme,
# every reminder dialog and popover is pictured and its controls' names read (rd_dark), and in
# a 560 px window the quick reminder dialog fills it. (Choosing in the quick reminder dialog is
# reminders_pick's walk.)

rd_tool="$build/bench/reminder_tool"
rd_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }

# The notification server in the walk's session; sets rd_server.
rd_serve() {  # lang
    local log="$out/reminder-dialogs-$1.notify.log" started="$out/reminder-dialogs-$1.server.out"
    : >"$log"
    "$rd_tool" --serve-notifications "$log" >"$started" 2>&1 &
    rd_server=$!
    own_pid "$rd_server"
    for _ in $(seq 100); do grep -q '^serving' "$started" 2>/dev/null && return 0; sleep 0.1; done
    fail "$1: the notification server did not start: $(cat "$started")"
    return 1
}

# The showing floating cards' subline texts and titles: the cards' buttons, one "role|name" a line.
rd_buttons() {
    "$py" "$dump" --app Skerrow --wait 2 --showing --role "push button" 2>/dev/null |
        "$py" -c 'import json,sys; [print(json.loads(l)["name"]) for l in sys.stdin]'
}
# Waits (up to the seconds) for n floating cards: n showing Done buttons.
rd_cards() {  # lang n seconds
    local done_name end=$((SECONDS + $3))
    done_name=$(rd_say "$1" "Done" "完成")
    while [ "$SECONDS" -lt "$end" ]; do
        local names; names=$(rd_buttons)
        [ "$(grep -cx "$done_name" <<<"$names")" -ge "$2" ] && return 0
        sleep 1
    done
    return 1
}

# The showing object of the role whose name is one of the texts and which spans the whole
# window's width (the window is the showing frame): a dialog filling a narrow window.
rd_fills() {  # role name...
    local role=$1; shift
    "$py" "$dump" --app Skerrow --wait 2 --showing 2>/dev/null | NAMES="$(printf '%s\n' "$@")" ROLE="$role" "$py" -c '
import json, os, sys
objs = [json.loads(l) for l in sys.stdin]
frame = next((o for o in objs if o["role"] == "frame" and "." not in o["path"] and "w" in o), None)
wanted = os.environ["NAMES"].split("\n")
for o in objs:
    if o["role"] == os.environ["ROLE"] and o["name"] in wanted and "w" in o:
        print("%s %dx%d at %d,%d in a %dx%d window" % (o["name"], o["w"], o["h"], o["x"], o["y"], frame["w"], frame["h"]))
        sys.exit(0 if o["x"] == frame["x"] and o["w"] == frame["w"] else 1)
sys.exit(2)'
}

# Presses Space while listening for focus events; true when the focus went to an object named one
# of the texts (a control of the popover the key opened).
rd_popover_after() {  # eventsfile name...
    local ev=$1; shift
    "$py" "$dump" --app Skerrow --focus-events 3 >"$ev" 2>/dev/null &
    local watcher=$!
    sleep 1
    xdotool key space; sleep 0.8
    wait $watcher
    "$py" -c '
import json, sys
wanted = set(sys.argv[2:])
sys.exit(0 if any(o.get("name") in wanted for o in map(json.loads, open(sys.argv[1]))) else 1)' "$ev" "$@"
}

# In a menu menu_after left open, moves from the focused entry to the one named one of the texts
# over the enabled entries (Down skips disabled ones) and presses Return; 1 when none is named so.
rd_menu_pick() {  # eventsfile name...
    local ev=$1; shift
    local steps
    steps=$(NAMES="$(printf '%s\n' "$@")" "$py" -c '
import json, os, sys
wanted = os.environ["NAMES"].split("\n")
items = [o for o in map(json.loads, open(sys.argv[1])) if o["event"] == "menu" and o["role"] != "separator"]
enabled = [o for o in items if "enabled" in o["states"]]
at = next((n for n, o in enumerate(enabled) if "focused" in o["states"]), 0)
to = next((n for n, o in enumerate(enabled) if o["name"].split("\t")[0].strip() in wanted), -1)
print(to - at if to >= at else -1)' "$ev")
    [ "$steps" -ge 0 ] || return 1
    for _ in $(seq "$steps"); do xdotool key Down; sleep 0.1; done
    xdotool key Return
}

# Waits (up to 30 s) for the showing object named "Plan, <time>" (a calendar reminder card, of
# whatever role); prints its line.
rd_card() {
    local _ line
    for _ in $(seq 30); do
        line=$("$py" "$dump" --app Skerrow --wait 2 --showing --name-contains "Plan" 2>/dev/null | "$py" -c '
import json, sys
for l in sys.stdin:
    o = json.loads(l)
    if (o["name"].startswith("Plan, ") or o["name"].startswith("Plan，")) and "w" in o: print(l.strip()); break')
        [ -n "$line" ] && { echo "$line"; return 0; }
        sleep 1
    done
    return 1
}

# The day cells' names in the showing tree, one a line.
rd_cells() {
    "$py" "$dump" --app Skerrow --wait 2 --showing --role "check box" 2>/dev/null | "$py" -c '
import json, re, sys
for l in sys.stdin:
    n = json.loads(l)["name"]
    if re.match(r"^(\d{4}年\d{1,2}月\d{1,2}日|[A-Z][a-z]+ \d{1,2}, \d{4})", n): print(n)'
}

check_reminder_dialogs() {  # lang
    local lang=$1 dir="$out/reminder-dialogs-$lang"
    rm -rf "$dir" "$dir.password"
    local now day=86400000
    now=$(($(date +%s) * 1000))
    cat >"$out/reminder-dialogs-$lang-spec.json" <<EOF
{"notes": [
  {"title": "Garden", "body": "Plants", "created": $((now - 3 * day)), "updated": $((now - 1000))},
  {"title": "Dentist", "body": "Call the practice", "created": $((now - 3 * day)), "updated": $((now - 3 * day))},
  {"title": "Passport", "body": "Renew it", "created": $((now - 3 * day)), "updated": $((now - 3 * day))},
  {"title": "Plan", "body": "The week ahead", "created": $((now - 3 * day)), "updated": $((now - 3 * day))},
  {"title": "Seeds", "body": "For the beds\n\n- [ ] Buy seeds", "created": $((now - 3 * day)), "updated": $((now - 3 * day))}
]}
EOF
    make_vault "$dir" "dialogs pw $lang" "$out/reminder-dialogs-$lang-spec.json"
    # Due once the vault had time to open on a busy machine; the calendar's reminder at 23:59
    # today (none when that is too near: the calendar shows today).
    local due=$((now + 75000)) plan
    plan=$("$py" -c '
import datetime, sys
now = datetime.datetime.now()
at = now.replace(hour=23, minute=59, second=0, microsecond=0)
print(int(at.timestamp() * 1000) if at - now > datetime.timedelta(minutes=20) else "")')
    if ! "$rd_tool" --vault "$dir" --password-file "$dir.password" --remind-note Dentist "$due" --remind-note Passport "$due" \
        ${plan:+--remind-note Plan "$plan"} >"$out/reminder-dialogs-$lang-set.json" 2>&1; then
        fail "$lang: reminder_tool could not set the reminders: $(cat "$out/reminder-dialogs-$lang-set.json")"; return
    fi
    rd_serve "$lang" || return
    CHECK=reminder_dialogs launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"notifications\": {\"enabled\": true}},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "dialogs pw $lang" "reminder-dialogs-unlock" || { stop_program; end_pid "$rd_server"; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; end_pid "$rd_server"; return; }
    focus_window
    # The note opened at the start closes: an editor would keep every Tab after it.
    xdotool key Escape; sleep 0.2; xdotool key ctrl+w; sleep 1.5

    # The two reminders fire into two cards.
    if ! rd_cards "$lang" 2 150; then
        fail "$lang: no two floating reminder cards: $(rd_buttons | tr '\n' '|' | cut -c1-400)"
        stop_program; end_pid "$rd_server"; return
    fi
    echo "[$lang] two floating reminder cards show"
    shot "$out/$lang-reminder-cards.png"
    local items snooze done_name
    snooze=$(rd_say "$lang" "Snooze" "延后"); done_name=$(rd_say "$lang" "Done" "完成")
    # Snooze on the first card the keyboard reaches: the cards come last in the window's Tab
    # order, so Shift+Tab from the search field. Its menu, "In 1 hour".
    xdotool key ctrl+f; sleep 0.3
    if TAB_LIMIT=12 key_to shift+Tab "push button" "$snooze" || { xdotool key ctrl+f; sleep 0.3; TAB_LIMIT=60 tab_to "push button" "$snooze"; }; then
        items=$(menu_after "$out/reminder-dialogs-$lang-snooze.jsonl" space)
        echo "[$lang] the snooze menu: $items"
        menu_pick "$items" "In 1 hour" "1 小时后" || { fail "$lang: the snooze menu has no \"In 1 hour\": $items"; xdotool key Escape; }
    else fail "$lang: Tab never reaches a card's Snooze ($KEY_TO_MISS)"; fi
    # The card goes once the snooze is stored; on a busy machine that takes its time, so the
    # limit only catches a card that never goes.
    local left end=$((SECONDS + 120))
    left=$(rd_buttons | grep -cx "$done_name")
    while [ "$left" -ge 2 ] && [ "$SECONDS" -lt "$end" ]; do sleep 0.5; left=$(rd_buttons | grep -cx "$done_name"); done
    if [ "$left" = 1 ]; then echo "[$lang] the snoozed card went"
    else fail "$lang: the snoozed card stayed: $(rd_buttons | tr '\n' '|' | cut -c1-300)"; fi
    # Done on the other.
    xdotool key ctrl+f; sleep 0.3
    if TAB_LIMIT=12 key_to shift+Tab "push button" "$done_name"; then xdotool key space; sleep 1
    else
        xdotool key ctrl+f; sleep 0.3
        if TAB_LIMIT=60 tab_to "push button" "$done_name"; then xdotool key space; sleep 1
        else echo "[$lang] the keyboard does not reach the card's Done ($KEY_TO_MISS); clicking it"; press "$lang" "push button" "$done_name"; fi
    fi
    local end=$((SECONDS + 20))
    left=$(rd_buttons | grep -cx "$done_name")
    while [ "$SECONDS" -lt "$end" ] && [ "$left" != 0 ]; do sleep 0.5; left=$(rd_buttons | grep -cx "$done_name"); done
    if [ "$left" != 0 ]; then fail "$lang: the card stayed after Done"
    else echo "[$lang] Done took the last card away"; fi
    shot "$out/$lang-reminder-cards-gone.png"

    # The calendar: the Plan card's menu reschedules it through the note reminder dialog.
    kpress "$lang" "push button" "Calendar" "日历"
    find_obj "push button" "Next month" "下个月" >/dev/null || { fail "$lang: the calendar month did not show"; stop_program; end_pid "$rd_server"; return; }
    if [ -n "$plan" ]; then
        local card
        if card=$(rd_card); then
            echo "[$lang] the calendar card: $(echo "$card" | cut -c1-200)"
            # The selected day (today) is the grid's one Tab stop; the day's cards follow it.
            local role today
            role=$("$py" -c 'import json,sys; print(json.loads(sys.argv[1])["role"])' "$card")
            today=$("$py" -c '
import datetime, sys
d = datetime.date.today()
print("%d年%d月%d日*" % (d.year, d.month, d.day) if sys.argv[1] == "zh" else d.strftime("%B ") + "%d, %d*" % (d.day, d.year))' "$lang")
            xdotool key ctrl+f; sleep 0.3
            TAB_LIMIT=60 tab_to "check box" "$today" || fail "$lang: Tab never reaches today's day cell ($KEY_TO_MISS)"
            if TAB_LIMIT=20 tab_to "$role" "Plan，*" "Plan, *"; then
                items=$(menu_after "$out/reminder-dialogs-$lang-card-menu.jsonl" shift+F10)
                echo "[$lang] the card's menu: $items"
                shot "$out/$lang-calendar-card-menu.png"
                case "$items" in
                *"$(rd_say "$lang" "Rename..." "修改标题...")"*) ;;
                *) fail "$lang: the card's menu is not the note reminder's: $items" ;;
                esac
                if menu_pick "$items" "Reschedule" "改期"; then
                    local confirm; confirm=$(rd_say "$lang" "Confirm" "确认")
                    if find_obj "push button" "$confirm" >/dev/null; then
                        shot "$out/$lang-calendar-reschedule.png"
                        if TAB_LIMIT=30 tab_to "check box" "$(rd_say "$lang" "Tomorrow morning" "明天早上")"; then
                            xdotool key space; sleep 0.6
                        else fail "$lang: Tab never reaches \"Tomorrow morning\" ($KEY_TO_MISS)"; fi
                        if TAB_LIMIT=30 tab_to "push button" "$confirm"; then xdotool key space; sleep 1
                        else fail "$lang: Tab never reaches \"$confirm\" ($KEY_TO_MISS)"; fi
                    else fail "$lang: Reschedule showed no note reminder dialog"; fi
                else fail "$lang: the card's menu has no Reschedule: $items"; xdotool key Escape; fi
            else fail "$lang: Tab never reaches the Plan card ($KEY_TO_MISS)"; fi
        else fail "$lang: no calendar card for Plan"; fi
    else echo "[$lang] too near midnight for a reminder today: the calendar card's menu is not walked"; fi

    # The year and month dialog, to February 2026 (its 16th is Chinese New Year's Eve).
    if [ "$lang" = zh ]; then
        xdotool key ctrl+f; sleep 0.3
        if TAB_LIMIT=20 tab_to "check box" "农历"; then xdotool key space; sleep 0.8
        else press "$lang" "check box" "农历"; fi
    fi
    local title
    if title=$("$py" "$dump" --app Skerrow --wait 2 --showing --role "push button" 2>/dev/null | "$py" -c '
import json, sys
for l in sys.stdin:
    o = json.loads(l)
    if ("double-click to pick a month" in o["name"] or "双击选择月份" in o["name"]) and "w" in o: print(l.strip()); break' | grep .); then
        local xy; xy=$(centre "$title")
        xdotool mousemove $xy click --repeat 2 --delay 80 1; sleep 0.8
        if find_obj "list" "Year" "年份" >/dev/null; then
            shot "$out/$lang-year-month-dialog.png"
            # The year list has the keyboard first: typing a year moves to it.
            if TAB_LIMIT=10 tab_to "list" "Year" "年份"; then xdotool type --delay 60 "2026"; sleep 0.5
            else fail "$lang: Tab never reaches the year list ($KEY_TO_MISS)"; fi
            if TAB_LIMIT=20 tab_to "toggle button" "02" "02月" || TAB_LIMIT=20 tab_to "check box" "02" "02月" || TAB_LIMIT=20 tab_to "push button" "02" "02月"; then
                xdotool key space; sleep 1
            else fail "$lang: Tab never reaches the month chip 02 ($KEY_TO_MISS)"; fi
            local cells end=$((SECONDS + 120))
            cells=$(rd_cells)
            while ! grep -q "2026年2月1日\|February 1, 2026" <<<"$cells" && [ "$SECONDS" -lt "$end" ]; do sleep 0.5; cells=$(rd_cells); done
            if grep -q "2026年2月1日\|February 1, 2026" <<<"$cells"; then echo "[$lang] the calendar shows February 2026"
            else fail "$lang: the dialog did not bring February 2026: $(head -3 <<<"$cells" | tr '\n' '|')"; fi
            if [ "$lang" = zh ]; then
                if grep -q "^2026年2月16日.*除夕" <<<"$cells"; then echo "[$lang] 16 February 2026 reads 除夕"
                else fail "zh: 16 February 2026 does not read 除夕: $(grep "2026年2月16日" <<<"$cells")"; fi
            fi
            shot "$out/$lang-calendar-february-2026.png"
        else fail "$lang: the double click showed no year and month dialog"; fi
    else fail "$lang: no month title to double-click"; fi
    check_view "$lang" reminder-dialogs
    # Locking the vault writes what it holds before the program is stopped.
    xdotool key Escape ctrl+shift+p; sleep 0.8
    paste_text "$(rd_say "$lang" "Lock Vault" "锁定笔记库")"; sleep 0.8
    xdotool key Return
    find_obj "password text" "*" >/dev/null || fail "$lang: the vault did not lock"
    stop_program
    end_pid "$rd_server"

    # What the vault keeps: one card's note snoozed an hour, the other's cleared, Plan tomorrow 9:00.
    "$rd_tool" --vault "$dir" --password-file "$dir.password" >"$out/reminder-dialogs-$lang-after.json" 2>&1
    if "$py" -c '
import json, sys, datetime
v = json.load(open(sys.argv[1]))
notes = {n["title"]: n for n in v["notes"]}
due, plan = int(sys.argv[2]), sys.argv[3]
fired = [t for t in ("Dentist", "Passport") if t in notes]
problems = []
if len(fired) != 1: problems.append("cards left reminders on %s" % fired)
else:
    n = notes[fired[0]]
    if n["remind_fired"] or not (due + 50 * 60000 <= n["remind_at"] <= due + 80 * 60000 + 600000):
        problems.append("%s snoozed to %s" % (fired[0], n))
if plan:
    p = notes.get("Plan")
    tomorrow = datetime.date.today() + datetime.timedelta(days=1)
    at = datetime.datetime.fromtimestamp(p["remind_at"] / 1000) if p else None
    if not at or (at.date(), at.hour, at.minute) != (tomorrow, 9, 0): problems.append("Plan at %s" % at)
print(sorted(notes))
sys.exit("; ".join(problems) if problems else 0)' "$out/reminder-dialogs-$lang-after.json" "$due" "$plan"; then
        echo "[$lang] the vault holds one note snoozed an hour, the other cleared${plan:+, Plan tomorrow 9:00}"
    else fail "$lang: the reminders read back are not what was chosen: $(cut -c1-600 "$out/reminder-dialogs-$lang-after.json")"; fi
    # No screen arms a timer by hand: the snooze's and the reschedule's writes re-armed their notes'.
    local logFile="$profile/home/.local/state/skerrownotes/skerrownotes.log" rearmed
    if rearmed=$("$py" -c '
import json, sys
v = json.load(open(sys.argv[1]))
log = open(sys.argv[2], encoding="utf-8", errors="replace").read()
wanted = [n for n in v["notes"] if n["title"] in ("Dentist", "Passport", "Plan") and n["remind_at"] and not n["remind_fired"]]
missing = [n["title"] for n in wanted if "note reminder of %s armed by its write for %d" % (n["id"], n["remind_at"]) not in log]
print(", ".join(n["title"] for n in wanted))
sys.exit("not re-armed by their writes: %s" % missing if missing or not wanted else 0)' "$out/reminder-dialogs-$lang-after.json" "$logFile" 2>&1); then
        echo "[$lang] the log file says each write re-armed its own timer ($rearmed)"
    else fail "$lang: $rearmed"; fi
    rd_dark "$lang" "$dir"
}

# The dialogs and popovers again in the dark theme, pictured and their named controls read: the
# quick reminder dialog folded and with the picker's More form, the note reminder dialog from a
# note's menu (folded, then unfolded), the due-date dialog from a task's menu in the editor, the
# agenda editor's time and repeat chip popovers; then the window narrowed to 560 px, where the
# quick reminder dialog fills it.
rd_dark() {  # lang dir
    local lang=$1 dir=$2 now
    now=$(($(date +%s) * 1000))
    "$rd_tool" --vault "$dir" --password-file "$dir.password" --add-reminder "Call mum" $((now + 2 * 86400000)) \
        >"$out/reminder-dialogs-$lang-dark-set.json" 2>&1 ||
        { fail "$lang dark: reminder_tool could not add a reminder: $(cat "$out/reminder-dialogs-$lang-dark-set.json")"; return; }
    CHECK=reminder_dialogs_dark launch "$lang" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"dark\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"notifications\": {\"enabled\": false}},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "dialogs pw $lang" "reminder-dialogs-dark-unlock" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang dark: the vault did not open"; stop_program; return; }
    focus_window
    xdotool key Escape; sleep 0.2; xdotool key ctrl+w; sleep 1
    local more create confirm
    more=$(rd_say "$lang" "More..." "更多…"); create=$(rd_say "$lang" "Create" "创建"); confirm=$(rd_say "$lang" "Confirm" "确认")

    # The quick reminder dialog, folded, then with More.
    xdotool key ctrl+shift+r
    if find_obj "push button" "$create" >/dev/null; then
        check_view "$lang" reminder-dark-quick
        if TAB_LIMIT=30 tab_to "push button" "$more"; then
            xdotool key space; sleep 0.8
            check_view "$lang" reminder-dark-quick-more
            # In Chinese the lunar year pattern, with the picker's lunar hint under it.
            if [ "$lang" = zh ]; then
                if TAB_LIMIT=30 tab_to "check box" "农历年"; then
                    xdotool key space; sleep 0.8
                    check_view "$lang" reminder-dark-quick-lunar
                    has_obj "$out/$lang-reminder-dark-quick-lunar.jsonl" label "ⓘ *" ||
                        fail "zh dark: 农历年 shows no lunar hint"
                else fail "zh dark: Tab never reaches 农历年 ($KEY_TO_MISS)"; fi
            fi
        else fail "$lang dark: Tab never reaches \"$more\" in the quick reminder dialog ($KEY_TO_MISS)"; fi
        xdotool key Escape; sleep 0.6
        showing_now "push button" "$create" && fail "$lang dark: Escape left the quick reminder dialog open"
    else fail "$lang dark: Ctrl+Shift+R showed no quick reminder dialog"; fi

    # The note reminder dialog from Garden's menu ("Remind me..."), folded, then unfolded.
    if focus_row "$lang" Garden; then
        local items; items=$(menu_after "$out/reminder-dialogs-$lang-dark-note-menu.jsonl" shift+F10)
        if menu_pick "$items" "Remind me..." "提醒我..."; then
            if find_obj "push button" "$confirm" >/dev/null; then
                check_view "$lang" reminder-dark-note
                if TAB_LIMIT=30 tab_to "push button" "$more"; then
                    xdotool key space; sleep 0.8
                    check_view "$lang" reminder-dark-note-more
                else fail "$lang dark: Tab never reaches \"$more\" in the note reminder dialog ($KEY_TO_MISS)"; fi
                xdotool key Escape; sleep 0.6
            else fail "$lang dark: \"Remind me...\" showed no note reminder dialog"; fi
        else fail "$lang dark: the note's menu has no \"Remind me...\": $items"; xdotool key Escape; fi
    fi

    # The due-date dialog from the task's menu in Seeds.
    if focus_row "$lang" Seeds; then
        xdotool key Return; sleep 2
        xdotool key Escape ctrl+p; sleep 0.4
        if TAB_LIMIT=40 tab_to text "Note text" "笔记正文"; then
            xdotool key ctrl+End; sleep 0.4
            local items; items=$(menu_after "$out/reminder-dialogs-$lang-dark-task-menu.jsonl" Menu)
            if rd_menu_pick "$out/reminder-dialogs-$lang-dark-task-menu.jsonl" "Set Reminder..." "设置提醒..."; then
                if find_obj "push button" "$confirm" >/dev/null; then
                    check_view "$lang" reminder-dark-due
                    xdotool key Escape; sleep 0.6
                else fail "$lang dark: the task's \"Set Reminder...\" showed no due-date dialog"; fi
            else fail "$lang dark: the task's menu has no \"Set Reminder...\": $items"; xdotool key Escape; fi
        else fail "$lang dark: Tab never reaches the text of Seeds ($KEY_TO_MISS)"; fi
        # The note closes: its editor would take Ctrl+F.
        xdotool key Escape ctrl+w; sleep 1
    fi

    # The agenda's edit mode: Call mum's time chip, then its repeat chip, each popover pictured.
    kpress "$lang" "push button" "Reminders" "提醒"
    kpress "$lang" "push button" "Edit" "编辑"
    if TAB_LIMIT=30 tab_to "text" "Title" "标题"; then
        xdotool key Tab; sleep 0.3
        describe_focus
        # Popups stay out of the application's tree: the focus going into one tells it opened.
        if rd_popover_after "$out/reminder-dialogs-$lang-time-chip.jsonl" "$(rd_say "$lang" Date 日期)" "$(rd_say "$lang" Time 时间)"; then
            echo "[$lang] the time chip's popover has the keyboard"
        else fail "$lang dark: Space on the time chip opened no popover with its date field"; fi
        shot "$out/$lang-reminder-dark-time-chip.png"
        xdotool key Escape; sleep 0.4
        xdotool key Tab; sleep 0.3
        describe_focus
        if rd_popover_after "$out/reminder-dialogs-$lang-repeat-chip.jsonl" None Daily Weekdays Weekly Biweekly Monthly Yearly Custom \
            不重复 每天 工作日 每周 双周 每月 每年 自定义; then
            echo "[$lang] the repeat chip's popover has the keyboard"
        else fail "$lang dark: Space on the repeat chip opened no popover with its patterns"; fi
        shot "$out/$lang-reminder-dark-repeat-chip.png"
        xdotool key Escape; sleep 0.4
    else fail "$lang dark: Tab never reaches a reminder's title in the agenda's edit mode ($KEY_TO_MISS)"; fi
    xdotool key Escape; sleep 0.4

    # A 560 px window: the quick reminder dialog fills it.
    local size; size=$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(WIDTH|HEIGHT)=' | cut -d= -f2 | tr '\n' ' ')
    xdotool windowsize "$wid" 560 760; sleep 2
    focus_window
    xdotool key ctrl+shift+r
    if find_obj "push button" "$create" >/dev/null; then
        local fit
        if fit=$(rd_fills frame "$(rd_say "$lang" "Quick Reminder" "快速提醒")"); then
            echo "[$lang] narrow: $fit"
        else fail "$lang dark: in a 560 px window the quick reminder dialog does not fill it: ${fit:-not found}"; fi
        check_view "$lang" reminder-dark-narrow-quick
        xdotool key Escape; sleep 0.6
    else fail "$lang dark: Ctrl+Shift+R in a narrow window showed no quick reminder dialog"; fi
    [ -n "$size" ] && xdotool windowsize "$wid" $size
    stop_program
}
