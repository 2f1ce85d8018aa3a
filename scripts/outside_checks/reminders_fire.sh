# Reminders that fire, seen from outside: a vault with a note reminder due shortly after the
# open and a standalone reminder due two days ago, opened by the real program while a
# notification server of our own (bench/reminder_tool --serve-notifications) owns
# org.freedesktop.Notifications on the walk's session bus. The missed reminder shows once in
# the snack bar and as a notification that only says a reminder waits; the due one shows in the
# snack bar and as a notification worded by the privacy level ("normal" in English, "full" in
# Chinese); its click, sent by the server, opens the note (its text read over AT-SPI). The vault
# read back by reminder_tool holds the note fired and the missed reminder's receipt; a restart
# shows the missed reminder no more.

rf_tool="$build/bench/reminder_tool"
rf_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }
rf_pw() { echo "reminders pw $1"; }

# The server, started in the walk's session; sets rf_server and rf_log.
rf_serve() {  # lang label
    rf_log="$out/reminders-$1-$2.notify.log"
    : >"$rf_log"
    "$rf_tool" --serve-notifications "$rf_log" >"$out/reminders-$1-$2.server.out" 2>&1 &
    rf_server=$!
    own_pid "$rf_server"
    for _ in $(seq 100); do grep -q '^serving' "$out/reminders-$1-$2.server.out" 2>/dev/null && return 0; sleep 0.1; done
    fail "$1: the notification server did not start: $(cat "$out/reminders-$1-$2.server.out")"
    return 1
}
# Waits (up to 90 s) for a Notify whose summary and body are the given ones; prints its id.
rf_notify_id() {  # summary body-or-*
    local _ id
    for _ in $(seq 180); do
        id=$(SUMMARY="$1" BODY="$2" "$py" -c '
import json, os, sys
for l in open(sys.argv[1], encoding="utf-8"):
    n = json.loads(l)
    if "summary" in n and n["summary"] == os.environ["SUMMARY"] and (os.environ["BODY"] == "*" or n["body"] == os.environ["BODY"]):
        print(n["id"]); break' "$rf_log" 2>/dev/null)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.5
    done
    return 1
}
rf_notify_count() { local n; n=$(grep -c '"summary"' "$rf_log" 2>/dev/null); echo "${n:-0}"; }
# Waits (up to 30 s) for the program to withdraw the notification of that id.
rf_closed() {  # id
    local _
    for _ in $(seq 60); do grep -qx "{\"closed\":$1}" "$rf_log" 2>/dev/null && return 0; sleep 0.5; done
    return 1
}
# Waits up to the seconds for the snack bar to show one of the texts.
rf_wait_snack() {  # seconds text...
    local end=$((SECONDS + $1)); shift
    while [ "$SECONDS" -lt "$end" ]; do
        wait_snack "$@" && return 0
    done
    return 1
}
# Opens the vault; the snack bar read from the unlock on (a missed reminder shows at once, for a
# few seconds) goes to rf_snack.
rf_open_vault() {  # lang dir privacy label missed-text
    local lang=$1 dir=$2 privacy=$3 label=$4
    rf_snack=""
    CHECK=reminders-$label launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"notifications\": {\"enabled\": true, \"privacyLevel\": \"$privacy\"}},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(rf_pw "$lang")" "reminders-$label-unlock" || return 1
    rf_snack=$(rf_wait_snack 40 "$5")
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; return 1; }
    focus_window
}

check_reminders_fire() {  # lang
    local lang=$1 dir="$out/reminders-$lang"
    rm -rf "$dir" "$dir.password"
    local now day=86400000
    now=$(($(date +%s) * 1000))
    cat >"$out/reminders-$lang-spec.json" <<EOF
{"notes": [
  {"title": "Agenda", "body": "The first note", "created": $((now - 3 * day)), "updated": $((now - 1000))},
  {"title": "Dentist", "body": "Open me from the notification", "created": $((now - 3 * day)), "updated": $((now - 3 * day))},
  {"title": "Passport", "body": "Renew it", "created": $((now - 3 * day)), "updated": $((now - 3 * day))}
]}
EOF
    make_vault "$dir" "$(rf_pw "$lang")" "$out/reminders-$lang-spec.json"
    # Due once the vault had time to open on a busy machine; missed two days ago.
    local due=$((now + 75000))
    if ! "$rf_tool" --vault "$dir" --password-file "$dir.password" --remind-note Dentist "$due" \
        --add-reminder "Pack bags" $((now - 2 * day)) --link Passport >"$out/reminders-$lang-set.json" 2>&1; then
        fail "$lang: reminder_tool could not set the reminders: $(cat "$out/reminders-$lang-set.json")"; return
    fi
    rf_serve "$lang" first || return
    local privacy; privacy=$(rf_say "$lang" normal full)
    local missedText; missedText=$(rf_say "$lang" "Missed reminder: Pack bags" "错过的提醒：Pack bags")
    rf_open_vault "$lang" "$dir" "$privacy" first "$missedText" || { stop_program; end_pid "$rf_server"; return; }

    local m
    if [ -n "$rf_snack" ]; then
        echo "[$lang] the snack bar tells the missed reminder: \"$rf_snack\""
    else fail "$lang: no snack bar for the missed reminder"; fi
    local missedId
    if missedId=$(rf_notify_id "Skerrow Notes" "$(rf_say "$lang" "You have a pending reminder" "你有一个待处理提醒")"); then
        echo "[$lang] the missed reminder's notification only says a reminder waits (id $missedId)"
    else fail "$lang: no notification for the missed reminder: $(cat "$rf_log")"; fi
    shot "$out/$lang-reminders-missed.png"
    if editor_with "Open me from the notification" | grep -q .; then
        fail "$lang: the note Dentist shows before any click"
    fi

    if m=$(rf_wait_snack 120 "$(rf_say "$lang" "Reminder: Dentist" "提醒：Dentist")"); then
        echo "[$lang] the snack bar tells the due reminder: \"$m\""
    else fail "$lang: no snack bar for the due reminder"; fi
    local dueId
    if [ "$lang" = zh ]; then dueId=$(rf_notify_id "Dentist" "*")
    else dueId=$(rf_notify_id "Note Reminder" "Dentist"); fi
    if [ -n "$dueId" ]; then
        local body; body=$("$py" -c 'import json,sys; print([n for n in map(json.loads, open(sys.argv[1])) if "body" in n][-1]["body"])' "$rf_log")
        echo "[$lang] the due reminder's notification is worded at privacy \"$privacy\" (id $dueId, body \"$body\")"
        "$py" -c '
import json, sys
n = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8")]
n = [x for x in n if x.get("id") == int(sys.argv[2])][-1]
ok = n["app_name"] == "Skerrow Notes" and n["hints"].get("desktop-entry") == "skerrownotes" and n["actions"][:1] == ["default"]
sys.exit(0 if ok else 1)' "$rf_log" "$dueId" && echo "[$lang] it names the program, its desktop entry and a click action" ||
            fail "$lang: the due notification lacks the program's name, desktop entry or click action: $(tail -1 "$rf_log")"
        shot "$out/$lang-reminders-due.png"
        gdbus call --session --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications \
            --method org.skerrow.TestNotifications.Click "$dueId" >/dev/null 2>&1 ||
            fail "$lang: the server could not send the click"
        if wait_editor_with "Open me from the notification" 30 >/dev/null; then
            echo "[$lang] the click opened the note Dentist"
        else fail "$lang: the click did not open the note Dentist"; fi
        shot "$out/$lang-reminders-clicked.png"
    else
        fail "$lang: no notification for the due reminder at privacy \"$privacy\": $(cat "$rf_log")"
    fi
    # Locking takes back what the desktop still shows: the missed reminder's notification.
    if [ -n "$missedId" ]; then
        xdotool key Escape ctrl+shift+p; sleep 0.8
        paste_text "$(rf_say "$lang" "Lock Vault" "锁定笔记库")"; sleep 0.8
        xdotool key Return
        if rf_closed "$missedId"; then echo "[$lang] locking the vault withdrew notification $missedId"
        else fail "$lang: locking the vault left notification $missedId on the desktop: $(cat "$rf_log")"; fi
    fi
    stop_program
    end_pid "$rf_server"

    # What the vault keeps: the note fired, the missed reminder's receipt.
    "$rf_tool" --vault "$dir" --password-file "$dir.password" >"$out/reminders-$lang-after.json" 2>&1
    if "$py" -c '
import json, sys
v = json.load(open(sys.argv[1]))
note = [n for n in v["notes"] if n["title"] == "Dentist"][0]
pack = [r for r in v["reminders"] if r["title"] == "Pack bags"][0]
got = any(r["reminder_id"] == pack["id"] and r["occurrence_start"] == pack["start_at"] for r in v["receipts"])
sys.exit(0 if note["remind_fired"] and got else 1)' "$out/reminders-$lang-after.json"; then
        echo "[$lang] the vault holds Dentist's reminder fired and the missed reminder's receipt"
    else fail "$lang: the vault read back lacks the fired mark or the receipt: $(cat "$out/reminders-$lang-after.json")"; fi

    # A restart: the missed reminder shows no more.
    rf_serve "$lang" second || return
    rf_open_vault "$lang" "$dir" "$privacy" second "$(rf_say "$lang" "Missed reminder" "错过的提醒")" ||
        { stop_program; end_pid "$rf_server"; return; }
    if [ -n "$rf_snack" ]; then
        fail "$lang: the restart showed the missed reminder again"
    elif [ "$(rf_notify_count)" != 0 ]; then
        fail "$lang: the restart notified again: $(cat "$rf_log")"
    else
        echo "[$lang] a restart shows the missed reminder no more"
    fi
    stop_program
    end_pid "$rf_server"
}
