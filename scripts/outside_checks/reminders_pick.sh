# Choosing when, seen from outside: Ctrl+Shift+R opens the quick reminder dialog; a title is
# typed, "Tomorrow morning" taken, "More..." opened, "Weekly", a second alert and a colour chosen
# by keyboard, and "Create" pressed. reminder_tool reads the reminder back from the vault.

rp_tool="$build/bench/reminder_tool"
rp_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }

check_reminders_pick() {  # lang
    local lang=$1 dir="$out/pick-$lang"
    rm -rf "$dir" "$dir.password"
    local now
    now=$(($(date +%s) * 1000))
    printf '%s\n' "{\"notes\": [
  {\"title\": \"Garden\", \"body\": \"Plants\", \"created\": $((now - 86400000)), \"updated\": $((now - 1000))}
]}" >"$out/pick-$lang-spec.json"
    make_vault "$dir" "pick pw $lang" "$out/pick-$lang-spec.json"
    CHECK=reminders_pick launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"notifications\": {\"enabled\": false}},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "pick pw $lang" "pick-unlock" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return; }
    focus_window

    xdotool key ctrl+shift+r
    if ! find_obj "push button" "Create" "创建" >/dev/null; then
        fail "$lang: Ctrl+Shift+R showed no quick reminder dialog"; stop_program; return
    fi
    echo "[$lang] the quick reminder dialog is open"
    shot "$out/$lang-pick-dialog.png"
    local hint; hint=$(rp_say "$lang" "What do you want to be reminded of?" "你想被提醒什么？")
    if ! TAB_LIMIT=3 key_to Tab "text" "$hint"; then
        TAB_LIMIT=30 tab_to "text" "$hint" || { fail "$lang: Tab never reaches the title field ($KEY_TO_MISS)"; stop_program; return; }
    fi
    type_text "Water the roses"; sleep 0.3
    local step name
    # The choices are toggles (read as check boxes); "More..." is a plain button.
    local role
    for step in "check box|Tomorrow morning|明天早上" "push button|More...|更多…" "check box|Weekly|每周" \
        "check box|15 min before|提前15分钟" "check box|#4285F4|#4285F4"; do
        role=${step%%|*}; step=${step#*|}
        name=$(rp_say "$lang" "${step%%|*}" "${step##*|}")
        if TAB_LIMIT=40 tab_to "$role" "$name"; then
            xdotool key space; sleep 0.6
            echo "[$lang] chose \"$name\""
        else fail "$lang: Tab never reaches \"$name\" ($KEY_TO_MISS)"; fi
    done
    shot "$out/$lang-pick-details.png"
    name=$(rp_say "$lang" "Create" "创建")
    if TAB_LIMIT=40 tab_to "push button" "$name"; then xdotool key space; sleep 1
    else fail "$lang: Tab never reaches \"$name\" ($KEY_TO_MISS)"; fi
    if showing_now "push button" "$name"; then fail "$lang: the dialog stayed open after Create"; fi
    stop_program

    "$rp_tool" --vault "$dir" --password-file "$dir.password" >"$out/pick-$lang-after.json" 2>&1
    if "$py" -c '
import json, sys, datetime
v = json.load(open(sys.argv[1]))
r = [x for x in v["reminders"] if x["title"] == "Water the roses"]
if not r: sys.exit("no reminder named Water the roses")
r = r[0]
start = datetime.datetime.fromtimestamp(r["start_at"] / 1000)
tomorrow = datetime.date.today() + datetime.timedelta(days=1)
problems = []
if (start.date(), start.hour, start.minute) != (tomorrow, 9, 0): problems.append("start %s" % start)
if r.get("recurring_pattern") != "weekly": problems.append("pattern %s" % r.get("recurring_pattern"))
if sorted(r.get("alerts_before", [])) != [0, 15]: problems.append("alerts %s" % r.get("alerts_before"))
if (r.get("color") or "").upper() != "#4285F4": problems.append("colour %s" % r.get("color"))
if r.get("status") != "active": problems.append("status %s" % r.get("status"))
print(r)
sys.exit("; ".join(problems) if problems else 0)' "$out/pick-$lang-after.json"; then
        echo "[$lang] the vault holds the reminder: tomorrow 9:00, weekly, alerts 0 and 15, blue"
    else fail "$lang: the reminder read back is not what was chosen: $(cut -c1-600 "$out/pick-$lang-after.json")"; fi
}
