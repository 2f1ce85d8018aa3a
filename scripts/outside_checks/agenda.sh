# The agenda, seen from outside: a vault with note reminders (one three hours overdue, one in
# three days) and standalone reminders (in two hours, in four days), opened by the real program.
# The agenda is reached by keyboard (Calendar, then Agenda); its rows are read over AT-SPI as
# list items named "<title>, <time>, <group>". One row is dismissed from its context menu
# (Shift+F10) and undone from the message; another is snoozed an hour; two rows are selected
# (Shift+Space, Down, Space) and snoozed together; the edit mode renames a reminder, adds one
# with Ctrl+N and saves with Ctrl+S ("Saved 2 changes"). reminder_tool reads back the store,
# the note's index fields and the history.

ag_tool="$build/bench/reminder_tool"
ag_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }

# The showing agenda rows' names, one a line.
ag_rows() {
    "$py" "$dump" --app Skerrow --wait 2 --showing --role "list item" 2>/dev/null |
        "$py" -c 'import json,sys; [print(json.loads(l)["name"]) for l in sys.stdin]' | grep ', .*, ' || true
}
# Waits (up to 30 s) for a row whose name starts with the title; prints its name.
ag_row() {  # title
    local _ r
    for _ in $(seq 30); do
        r=$(ag_rows | grep -m1 "^$1, ") && { echo "$r"; return 0; }
        sleep 1
    done
    return 1
}
# The focused agenda row's name: a row is a widget of its own that takes the focus (no list view
# around it holds the focus), which lib.sh's focused() leaves out.
ag_focused_row() {
    "$py" "$dump" --app Skerrow --wait 2 --showing --focused 2>/dev/null |
        "$py" -c '
import json, sys
for o in map(json.loads, sys.stdin):
    if o["role"] == "list item" and "focused" in o["states"]:
        print(o["name"]); break'
}
# The showing message's Undo button (waits up to 10 s), as find_obj prints it: the one inside
# the message, not the editor toolbar's Undo.
ag_undo_button() {
    local _ line
    for _ in $(seq 40); do
        line=$("$py" "$dump" --app Skerrow --wait 1 --showing 2>/dev/null |
            "$py" -c '
import json, sys
objs = [json.loads(l) for l in sys.stdin]
alerts = [o["path"] + "." for o in objs if o["role"] == "alert"]
for o in objs:
    if o["role"] == "push button" and o["name"] in ("Undo", "撤销") and "w" in o \
            and any(o["path"].startswith(a) for a in alerts):
        print(json.dumps(o)); break')
        [ -n "$line" ] && { echo "$line"; return 0; }
        sleep 0.25
    done
    return 1
}
# The showing messages' texts, for a failure's report.
ag_alerts() {
    "$py" "$dump" --app Skerrow --wait 1 --showing --role alert 2>/dev/null |
        "$py" -c 'import json,sys; print("; ".join(json.loads(l)["name"] for l in sys.stdin) or "no message")'
}
# Presses the key until the focus is on the row whose name starts with the title (or the limit).
ag_key_to_row() {  # key title limit
    local _ now before='' tries passed=''
    for _ in $(seq "$3"); do
        now=$(ag_focused_row)
        tries=0
        # The focus can trail the key on a busy machine: wait for it to move before reading.
        while [ -n "$before" ] && [ "$now" = "$before" ] && [ $tries -lt 8 ]; do
            sleep 0.25; now=$(ag_focused_row); tries=$((tries + 1))
        done
        case "$now" in "$2, "*) return 0 ;; esac
        before=${now:-$before}
        [ -n "$now" ] && passed="$passed|$now"
        xdotool key "$1"; sleep 0.2
    done
    KEY_TO_MISS="$1 passed rows: ${passed#|}"
    return 1
}
# Puts the keyboard on the row: Tab or Shift+Tab from where it is (a row or a control of the
# agenda), else the signals bar's Reminders button again, which hands the keyboard to the first row.
ag_focus_row() {  # lang title
    ag_key_to_row Tab "$2" 12 && return 0
    kpress "$1" "push button" "Reminders" "提醒"
    ag_key_to_row Tab "$2" 40 || { fail "$1: Tab never reaches the row \"$2\" ($KEY_TO_MISS)"; return 1; }
}

check_agenda() {  # lang
    local lang=$1 dir="$out/agenda-$lang"
    rm -rf "$dir" "$dir.password"
    local now hour=3600000 day=86400000
    now=$(($(date +%s) * 1000))
    printf '%s\n' "{\"notes\": [
  {\"title\": \"Dentist\", \"body\": \"Call the practice\", \"created\": $((now - 3 * day)), \"updated\": $((now - 3 * day))},
  {\"title\": \"Taxes\", \"body\": \"File the return\", \"created\": $((now - 3 * day)), \"updated\": $((now - 3 * day))},
  {\"title\": \"Garden\", \"body\": \"Plants\", \"created\": $((now - 3 * day)), \"updated\": $((now - 1000))}
]}" >"$out/agenda-$lang-spec.json"
    make_vault "$dir" "agenda pw $lang" "$out/agenda-$lang-spec.json"
    if ! "$ag_tool" --vault "$dir" --password-file "$dir.password" --remind-note Dentist $((now - 3 * hour)) \
        --remind-note Taxes $((now + 3 * day)) --add-reminder "Call mum" $((now + 2 * hour)) \
        --add-reminder "Water plants" $((now + 4 * day)) --link Garden >"$out/agenda-$lang-set.json" 2>&1; then
        fail "$lang: reminder_tool could not set the reminders: $(cat "$out/agenda-$lang-set.json")"; return
    fi
    CHECK=agenda launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"notifications\": {\"enabled\": false}},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "agenda pw $lang" "agenda-unlock" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return; }
    focus_window

    # The signals bar's reminders button opens the agenda (the time dimension's agenda mode).
    kpress "$lang" "push button" "Reminders" "提醒"
    local later r
    later=$(ag_say "$lang" "Later" "更晚")
    if r=$(ag_row Dentist); then
        case "$r" in *"$(ag_say "$lang" "3h overdue" "过期 3 小时")"*) echo "[$lang] the overdue note reminder reads \"$r\"" ;;
        *) fail "$lang: the overdue reminder does not say how late it is: \"$r\"" ;; esac
    else fail "$lang: no agenda row for Dentist: $(ag_rows | tr '\n' '|')"; stop_program; return; fi
    echo "[$lang] agenda rows: $(ag_rows | tr '\n' '|' | cut -c1-400)"
    ag_rows | grep -q "^Water plants, " || fail "$lang: no row for the standalone reminder Water plants"
    shot "$out/$lang-agenda-upcoming.png"

    # Dismissed from the row's context menu, then undone from the message.
    ag_focus_row "$lang" Dentist || { stop_program; return; }
    local items m
    items=$(menu_after "$out/agenda-$lang-menu.jsonl" shift+F10)
    echo "[$lang] the row's menu: $items"
    shot "$out/$lang-agenda-menu.png"
    if ! menu_pick "$items" "Dismiss reminder" "完成提醒"; then
        fail "$lang: the row's menu has no Dismiss reminder: $items"; xdotool key Escape
    fi
    # The message with Undo shows for 3 s: its button is looked for and pressed in one read.
    local undo
    if undo=$(ag_undo_button); then
        click_obj "$undo"
        if ag_row Dentist >/dev/null; then echo "[$lang] Undo brought the Dentist reminder back"
        else fail "$lang: Undo did not bring the Dentist reminder back ($(ag_alerts))"; fi
    else fail "$lang: no message with Undo after the dismissal ($(ag_alerts))"; fi

    # Snoozed an hour from the menu.
    focus_window
    ag_focus_row "$lang" Taxes || { stop_program; return; }
    items=$(menu_after "$out/agenda-$lang-menu2.jsonl" shift+F10)
    menu_pick "$items" "Snooze 1 hour" "延后 1 小时" || { fail "$lang: no Snooze 1 hour: $items"; xdotool key Escape; }
    sleep 1
    if r=$(ag_row Taxes) && ! echo "$r" | grep -q ", $later$"; then echo "[$lang] snoozed an hour, Taxes reads \"$r\""
    else fail "$lang: Taxes did not move an hour ahead: \"$r\""; fi

    # Two rows selected by keyboard and snoozed together.
    ag_focus_row "$lang" "Call mum" || { stop_program; return; }
    xdotool key shift+space; sleep 0.6
    xdotool key Down; sleep 0.4
    xdotool key space; sleep 0.6
    local snooze2; snooze2=$(ag_say "$lang" "Snooze (2)" "推迟 (2)")
    if find_obj "push button" "$snooze2" >/dev/null; then
        echo "[$lang] two rows selected: the batch bar offers \"$snooze2\""
        shot "$out/$lang-agenda-multiselect.png"
        if TAB_LIMIT=40 key_to shift+Tab "push button" "$snooze2" || TAB_LIMIT=40 tab_to "push button" "$snooze2"; then
            items=$(menu_after "$out/agenda-$lang-menu3.jsonl" space)
            menu_pick "$items" "Snooze 1 hour" "延后 1 小时" || { fail "$lang: the batch menu has no Snooze 1 hour: $items"; xdotool key Escape; }
            sleep 1
            if showing_now "push button" "$snooze2"; then fail "$lang: multi-select stayed on after the batch snooze"
            else echo "[$lang] the two rows were snoozed and multi-select ended"; fi
        else fail "$lang: Shift+Tab never reaches $snooze2 ($KEY_TO_MISS)"; fi
    else fail "$lang: no batch bar after Shift+Space and Space"; fi

    # The edit mode: a title changed, a row added with Ctrl+N, saved with Ctrl+S.
    kpress "$lang" "push button" "Reminders" "提醒"
    kpress "$lang" "push button" "Edit" "编辑"
    if TAB_LIMIT=30 tab_to "text" "Title" "标题"; then
        # Added at the end of the title (type_text would clear the field first).
        xdotool key End; sleep 0.2; xdotool type --delay 15 " soon"; sleep 0.4
        xdotool key ctrl+n; sleep 0.8
        type_text "Buy milk"; sleep 0.4
        shot "$out/$lang-agenda-edit.png"
        xdotool key ctrl+s
        if m=$(wait_snack "$(ag_say "$lang" "Saved 2 changes" "已保存 2 项变更")"); then echo "[$lang] the save says \"$m\""
        else fail "$lang: no \"Saved 2 changes\" after Ctrl+S"; fi
    else fail "$lang: Tab never reaches a reminder's title in the edit mode ($KEY_TO_MISS)"; fi
    stop_program

    "$ag_tool" --vault "$dir" --password-file "$dir.password" >"$out/agenda-$lang-after.json" 2>&1
    if "$py" -c '
import json, sys
v = json.load(open(sys.argv[1]))
titles = sorted(r["title"] for r in v["reminders"] if r.get("status") == "active")
notes = {n["title"]: n for n in v["notes"]}
actions = sorted({h["action"] for h in v["history"]})
ok = "Buy milk" in titles and any(t.endswith(" soon") and len(t) > 5 for t in titles) \
     and notes.get("Dentist", {}).get("remind_at") and notes.get("Taxes", {}).get("remind_at") \
     and "dismissed" in actions and "snoozed" in actions
print(titles, actions)
sys.exit(0 if ok else 1)' "$out/agenda-$lang-after.json"; then
        echo "[$lang] the vault holds the new and renamed reminders, Dentist restored, the history's dismissal and snooze"
    else fail "$lang: the vault read back is not what the walk did: $(cut -c1-600 "$out/agenda-$lang-after.json")"; fi
}
