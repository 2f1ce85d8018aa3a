# A task item's reminder across a restart, seen from outside: a note whose task line holds a due
# time and a lead of one minute (as its editor stores them), opened by the real program, which is
# then closed before the alert and started again. The second session, where nobody sets the due
# date again, notifies at the alert's time on the walk's session bus (the server of reminder_tool),
# worded by the privacy level; the done task stays quiet; the program's log file in the user's
# state folder names the reminders read and holds neither the password nor the note's text.

. "$here/outside_checks/reminders_fire.sh"

check_reminders_task() {  # lang
    local lang=$1 dir="$out/reminders-task-$lang"
    rm -rf "$dir" "$dir.password"
    local now alert due
    now=$(($(date +%s) * 1000))
    # The alert once both sessions had time to open on a busy machine.
    alert=$((now + 200000))
    due=$((alert + 60000))
    local dueText; dueText=$(date -d "@$((due / 1000))" +%Y-%m-%dT%H:%M:%S.000)
    printf '%s\n' "{\"notes\": [{\"title\": \"Errands\", \"body\": \"- [ ] Call the bank <!-- due:$dueText remind:1 -->\\n- [x] Post the letter <!-- due:$dueText remind:1 -->\\n\", \"created\": $((now - 86400000)), \"updated\": $((now - 1000))}]}" \
        >"$out/reminders-task-$lang-spec.json"
    make_vault "$dir" "$(rf_pw "$lang")" "$out/reminders-task-$lang-spec.json"
    local privacy; privacy=$(rf_say "$lang" normal full)

    rf_serve "$lang" task-first || return
    rf_open_vault "$lang" "$dir" "$privacy" task-first "$(rf_say "$lang" "Reminder:" "提醒：")" ||
        { stop_program; end_pid "$rf_server"; return; }
    shot "$out/$lang-reminders-task-first.png"
    stop_program
    end_pid "$rf_server"
    if [ "$(date +%s)000" -ge "$alert" ]; then fail "$lang: the first session outlasted the alert time"; return; fi

    rf_serve "$lang" task-second || return
    rf_open_vault "$lang" "$dir" "$privacy" task-second "$(rf_say "$lang" "Reminder:" "提醒：")" ||
        { stop_program; end_pid "$rf_server"; return; }
    local logFile="$profile/home/.local/state/skerrownotes/skerrownotes.log"
    local _ id=""
    for _ in $(seq 400); do
        if [ "$lang" = zh ]; then id=$(rf_notify_id "Call the bank" "*" 2>/dev/null)
        else id=$(rf_notify_id "Task Due Soon" "Call the bank" 2>/dev/null); fi
        [ -n "$id" ] && break
        [ "$(date +%s)000" -gt $((alert + 90000)) ] && break
    done
    local seen=$(($(date +%s) * 1000))
    if [ -z "$id" ]; then
        fail "$lang: no notification for the task's reminder after the restart: $(cat "$rf_log")"
    elif [ "$seen" -lt $((alert - 1000)) ]; then
        fail "$lang: the task's reminder came $(((alert - seen) / 1000)) s early"
    else
        echo "[$lang] after the restart the task's reminder notified at its time (+$(((seen - alert) / 1000)) s, id $id, privacy \"$privacy\")"
        shot "$out/$lang-reminders-task-due.png"
    fi
    if [ "$(rf_notify_count)" != 1 ]; then
        fail "$lang: the done task or something else notified too: $(cat "$rf_log")"
    else echo "[$lang] the done task stayed quiet"; fi
    if [ -s "$logFile" ] && grep -q '\[ReminderStore\] Loaded 0 reminders' "$logFile" &&
        grep -q 'task item reminders armed: 1 of 1 notes' "$logFile"; then
        echo "[$lang] the log file in the state folder names what was read ($(grep -c . "$logFile") lines)"
    else fail "$lang: the log file $logFile lacks the reminders' lines: $(tail -5 "$logFile" 2>/dev/null)"; fi
    if grep -qF "$(rf_pw "$lang")" "$logFile" 2>/dev/null || grep -q 'Call the bank' "$logFile" 2>/dev/null; then
        fail "$lang: the log file holds the password or the note's text"
    else echo "[$lang] the log holds neither the password nor the note's text"; fi
    stop_program
    end_pid "$rf_server"
}
