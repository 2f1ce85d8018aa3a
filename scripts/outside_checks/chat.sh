# The chat panel of a note by keyboard against the AI stand-in (tests/support/ai_standin.py),
# fresh profile, the stand-in configured in the settings file: the note opened, Ctrl+Shift+A opens
# the panel with the keyboard in its input; a question typed and sent with Enter, its streamed
# answer read over AT-SPI as a bubble; a slow answer stopped with the Stop button; Tab to Insert
# and Space writes the answer into the note, read back from the stored vault; Create Reminder opens
# the quick reminder dialog titled by the answer and Create stores it (read back by reminder_tool);
# Word export through the save dialog, the file checked; Escape closes the panel to the "AI
# Assistant" capsule and Ctrl+Shift+A opens it again; in agent mode a "create_note" and a
# "generate_canvas" call approved with Enter (the note made, the board on the open note's
# whiteboard, read back). English on light paper, Chinese on dark.

CHAT_BODY="The harbour was calm and the boats rested by the pier."
CHAT_ANSWER="Boats float because water pushes up on them."
CHAT_SLOW="The first part of a slow answer."

. "$here/outside_checks/ai_common.sh"

prepare_chat() { ai_note_vault chat "Harbour" "$CHAT_BODY"; }

# A showing object whose name or text holds the words (not the note's own text); prints it.
chat_shows() {  # words seconds
    local i
    for i in $(seq $(($2 * 2))); do
        "$py" "$dump" --app Skerrow --wait 1 --showing >"$out/chat-now.jsonl" 2>/dev/null
        WORDS="$1" "$py" - "$out/chat-now.jsonl" <<'PY' && return 0
import json, os, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    if os.environ["WORDS"] in (o.get("text") or "") + (o.get("name") or "") and o.get("name") not in ("Note text", "笔记正文"):
        print("%s %r" % (o["role"], (o.get("name") or o.get("text")).replace("\n", " ")[:120])); sys.exit(0)
sys.exit(1)
PY
        sleep 0.5
    done
    return 1
}

# Queues one answer for the next chat request: its text in pieces, or a slow stream.
chat_queue() {  # url kind text
    "$py" - "$@" <<'PY'
import json, sys, urllib.request
url, kind, text = sys.argv[1:4]
def sse(t): return "data: " + json.dumps({"choices": [{"delta": {"content": t}}]}) + "\n\n"
if kind == "pieces":
    body = {"pieces": [w + " " for w in text.split(" ")[:-1]] + [text.split(" ")[-1]], "path": "/chat/completions"}
else:
    chunks = [{"text": sse(text)}] + [{"text": sse(" more %d." % i), "delay": 1.0} for i in range(40)]
    body = {"status": 200, "headers": {"Content-Type": "text/event-stream"}, "chunks": chunks + [{"text": "data: [DONE]\n\n"}],
            "path": "/chat/completions"}
urllib.request.urlopen(urllib.request.Request(url + "/__queue", data=json.dumps(body).encode(), method="POST"), timeout=30).read()
PY
}

# The chat input has the keyboard (its panel shows).
chat_input_focused() {
    local i
    for i in $(seq 20); do
        case "$(name_of "$(focused)")" in "Chat message"|"聊天消息") return 0 ;; esac
        sleep 0.5
    done
    return 1
}

# Queues an agent turn: a create_note call, then the closing text.
chat_queue_agent() {  # url
    "$py" - "$1" <<'PY'
import json, sys, urllib.request
url = sys.argv[1]
call = {"id": "c1", "type": "function", "function": {"name": "create_note",
        "arguments": json.dumps({"title": "Ideas", "content": "Boats and tides."})}}
first = {"choices": [{"message": {"role": "assistant", "content": None, "tool_calls": [call]}}]}
last = {"choices": [{"message": {"role": "assistant", "content": "Made the note."}}]}
for body in (first, last):
    answer = {"status": 200, "headers": {"Content-Type": "application/json"}, "body": json.dumps(body), "path": "/chat/completions"}
    urllib.request.urlopen(urllib.request.Request(url + "/__queue", data=json.dumps(answer).encode(), method="POST"), timeout=30).read()
PY
}

# Agent mode: a create_note call waits on its confirm card, which has the keyboard; Enter
# approves and the note is made.
chat_agent() {  # lang vault tag
    local lang=$1 vault=$2 tag=$3 so="$out/$1-chat-agent-standin.out"
    local stub url
    ai_standin_start "$so" --delay 0.2 || { fail "$tag the stand-in did not start"; return; }
    ai_launch "$lang" "$vault" "chat-agent-unlock" "$tag" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false,
 \"aiToolCallingEnabled\": true,
 \"ai\": {\"enabled\": true, \"ghostTextEnabled\": false, \"providerType\": \"openai\", \"apiKey\": \"sk-standin-walk-0005\", \"baseUrl\": \"$url/v1\", \"model\": \"stand-in\"}},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}" || { stop_program; end_pid "$stub"; return; }
    ai_open_note "$lang" "Harbour" "$tag" || { stop_program; end_pid "$stub"; return; }
    xdotool key ctrl+shift+a
    chat_input_focused || { fail "$tag (agent) Ctrl+Shift+A did not open the panel"; stop_program; end_pid "$stub"; return; }
    chat_queue_agent "$url"
    type_text "Create a note titled Ideas"; xdotool key Return
    local i card=""
    for i in $(seq 40); do
        case "$(name_of "$(focused)")" in "Action waiting for approval: "*|"待确认的操作："*) card=yes; break ;; esac
        sleep 0.5
    done
    check_view "$lang" chat-agent-card
    if [ -n "$card" ]; then
        echo "$tag the confirm card has the keyboard: $(describe_focus)"
        xdotool key Return
        chat_shows "Made the note." 30 >/dev/null || fail "$tag the agent turn never ended after Enter"
        check_view "$lang" chat-agent-done
    else
        fail "$tag no confirm card took the keyboard (at: $(describe_focus))"
    fi
    # A generated whiteboard: "generate_canvas" approved with Enter asks the stand-in for the
    # board, which lands on the open note's whiteboard (read back from the stored vault).
    local board=""
    if [ -n "$card" ]; then
        ai_queue_board "$url" c2 "Lighthouse keeper" "Fishing fleet" guides
        TAB_LIMIT=20 tab_to text "Chat message" "聊天消息" >/dev/null || true
        type_text "Draw a board about the harbour"; xdotool key Return
        for i in $(seq 40); do
            case "$(name_of "$(focused)")" in "Action waiting for approval: "*|"待确认的操作："*) board=yes; break ;; esac
            sleep 0.5
        done
        if [ -n "$board" ]; then
            xdotool key Return
            chat_shows "Board placed." 30 >/dev/null || fail "$tag the board turn never ended after Enter"
            check_view "$lang" chat-agent-board
        else
            fail "$tag no confirm card for generate_canvas took the keyboard (at: $(describe_focus))"
        fi
        xdotool key ctrl+s; sleep 2
    fi
    # A read-only call runs at once: its result card speaks the panel's language.
    if [ -n "$card" ]; then
        "$py" - "$url" <<'PY'
import json, sys, urllib.request
url = sys.argv[1]
call = {"id": "c3", "type": "function", "function": {"name": "get_current_note", "arguments": "{}"}}
for body in ({"choices": [{"message": {"role": "assistant", "content": None, "tool_calls": [call]}}]},
             {"choices": [{"message": {"role": "assistant", "content": "Read the note."}}]}):
    answer = {"status": 200, "headers": {"Content-Type": "application/json"}, "body": json.dumps(body), "path": "/chat/completions"}
    urllib.request.urlopen(urllib.request.Request(url + "/__queue", data=json.dumps(answer).encode(), method="POST"), timeout=30).read()
PY
        # The keyboard back in the input (the board took it).
        local input
        if input=$(FIND_TRIES=10 find_obj text "Chat message" "聊天消息"); then click_obj "$input"; fi
        chat_input_focused || fail "$tag the chat input does not take the keyboard back after the board"
        type_text "Which note is open?"; xdotool key Return
        chat_shows "Read the note." 30 >/dev/null || fail "$tag the get_current_note turn never ended"
        local said="Current note: Harbour"; [ "$lang" = zh ] && said="当前笔记：Harbour"
        check_view "$lang" chat-agent-current-note
        if chat_shows "$said" 5 >/dev/null; then echo "$tag the result card reads \"$said\""
        else fail "$tag the get_current_note card does not read \"$said\""; fi
    fi
    sleep 1
    stop_program; end_pid "$stub"
    local made; made=$(ai_stored "$vault" "Ideas")
    case "$made" in *"Boats and tides."*) echo "$tag Enter approved: the note Ideas holds \"$made\"" ;;
        *) fail "$tag no note Ideas was made (read: $made)" ;; esac
    if [ -n "$board" ]; then
        if "$py" - "$vault.notes.jsonl" <<'PY'
import json, sys
for l in open(sys.argv[1]):
    n = json.loads(l)
    if n.get("title") != "Harbour":
        continue
    doc = (n.get("doc") or {}).get("doc") or {}
    for b in (doc.get("blocks") or {}).values():
        text = json.dumps(b, ensure_ascii=False)
        if b.get("type") != "paragraph" and "Lighthouse keeper" in text and "Fishing fleet" in text:
            print("%s block holds the board's cards" % b.get("type")); sys.exit(0)
sys.exit(1)
PY
        then echo "$tag generate_canvas placed the board on the note's whiteboard"
        else fail "$tag the stored note Harbour holds no board with the generated cards"; fi
    fi
}

# The language switched by the top bar's menu (Ctrl+P, then Shift+Tab to its button): the open
# panel keeps the conversation (the answer's bubble still reads) and its input's Send button
# takes the new language.
chat_language_switch() {  # lang to tag
    local lang=$1 to=$2 tag=$3 items
    xdotool key ctrl+p; sleep 0.6
    if ! TAB_LIMIT=40 key_to shift+Tab "push button" "Language: *" "语言：*"; then
        fail "$tag Shift+Tab never reaches the language button"; return 1
    fi
    items=$(menu_after "$out/$lang-chat-language-$to.events" space)
    menu_pick "$items" "$([ "$to" = zh ] && echo "中文" || echo English)" || { fail "$tag no $to in the language menu ($items)"; return 1; }
    sleep 2
    check_view "$lang" "chat-language-$to"
    local read
    if read=$(chat_shows "$CHAT_ANSWER" 10); then
        echo "$tag after the switch to $to the conversation still shows: $read"
    else
        fail "$tag the switch to $to emptied the chat's conversation"
    fi
    local send=Send; [ "$to" = zh ] && send="发送"
    if has_obj "$out/$lang-chat-language-$to.jsonl" "push button" "$send"; then
        echo "$tag the input's button reads \"$send\" in $to"
    else
        fail "$tag the input's button is not \"$send\" after the switch to $to"
    fi
    # The keyboard back in the chat's input (the menu left it on the top bar).
    local input
    if input=$(FIND_TRIES=10 find_obj text "Chat message" "聊天消息"); then click_obj "$input"; else fail "$tag no chat input after the switch to $to"; fi
}

check_chat() {  # lang
    local lang=$1 tag="[$1 chat]"
    local vault="$out/chat-vault-$lang" so="$out/$lang-chat-standin.out"
    ai_vault_copy "$out/chat-vault" "$vault"
    local stub url
    ai_standin_start "$so" --delay 0.3 || { fail "$tag the stand-in did not start"; return; }
    local theme=light paper="#FFFFFF" font="#333333"
    [ "$lang" = zh ] && theme=dark paper="#1E1E1E" font="#E0E0E0"
    ai_launch "$lang" "$vault" "chat-unlock" "$tag" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"$theme\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false,
 \"editor\": {\"paperColorHex\": \"$paper\", \"fontColor\": \"$font\"},
 \"ai\": {\"enabled\": true, \"ghostTextEnabled\": false, \"providerType\": \"openai\", \"apiKey\": \"sk-standin-walk-0004\", \"baseUrl\": \"$url/v1\", \"model\": \"stand-in\"}},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}" || { stop_program; end_pid "$stub"; return; }
    ai_open_note "$lang" "Harbour" "$tag" || { stop_program; end_pid "$stub"; return; }

    # 1. Ctrl+Shift+A: the panel, the keyboard in its input.
    xdotool key ctrl+shift+a
    if ! chat_input_focused; then
        check_view "$lang" chat-no-panel
        fail "$tag Ctrl+Shift+A left the keyboard at: $(describe_focus)"
        stop_program; end_pid "$stub"; return
    fi
    check_view "$lang" chat-empty
    echo "$tag Ctrl+Shift+A opened the panel, the keyboard in its input"

    # 2. A question, Enter, the streamed answer read as a bubble.
    chat_queue "$url" pieces "$CHAT_ANSWER"
    local question="Why do boats float?"
    [ "$lang" = zh ] && question="船为什么会浮起来？"
    type_text "$question"; xdotool key Return
    local read
    if read=$(chat_shows "$CHAT_ANSWER" 30); then
        echo "$tag the answer reads as: $read"
    else
        check_view "$lang" chat-no-answer
        fail "$tag the streamed answer never showed"
    fi
    sleep 1
    check_view "$lang" chat-answer
    has_obj "$out/$lang-chat-answer.jsonl" "push button" "Insert" "插入到笔记" || fail "$tag the answer has no Insert"

    # 2b. A live language switch and back: the conversation stays, the chrome follows.
    local other=zh; [ "$lang" = zh ] && other=en
    chat_language_switch "$lang" "$other" "$tag" && chat_language_switch "$lang" "$lang" "$tag"

    # 3. A slow answer stopped with Stop (Tab from the input reaches it).
    chat_queue "$url" slow "$CHAT_SLOW"
    TAB_LIMIT=20 tab_to text "Chat message" "聊天消息" >/dev/null || true
    type_text "Tell me slowly"; xdotool key Return
    chat_shows "$CHAT_SLOW" 30 >/dev/null || fail "$tag the slow answer never began"
    if TAB_LIMIT=6 tab_to "push button" "Stop" "停止"; then
        xdotool key space; sleep 1.5
        find_obj "push button" "Send" "发送" >/dev/null || fail "$tag after Stop the button is not Send again"
        check_view "$lang" chat-stopped
        chat_shows " more 5." 3 >/dev/null && fail "$tag the answer went on after Stop"
        echo "$tag Stop ended the slow answer"
    else
        fail "$tag Tab never reaches Stop [$KEY_TO_MISS]"
    fi

    # 4. Ctrl+Shift+A closes the panel to the capsule and opens it again, the keyboard in the
    # input; Escape there closes it too.
    local capsule="AI Assistant"
    [ "$lang" = zh ] && capsule="AI 助手"
    xdotool key ctrl+shift+a; sleep 1
    if chat_shows "$capsule" 10 >/dev/null && ! showing_now text "Chat message" "聊天消息"; then
        check_view "$lang" chat-capsule
        echo "$tag Ctrl+Shift+A closed the panel to the capsule"
    else
        check_view "$lang" chat-capsule-missing
        fail "$tag closing left no capsule"
    fi
    xdotool key ctrl+shift+a
    chat_input_focused || fail "$tag Ctrl+Shift+A from the capsule did not open the panel"
    xdotool key Escape; sleep 1
    showing_now text "Chat message" "聊天消息" && fail "$tag Escape in the input left the panel open"
    xdotool key ctrl+shift+a
    chat_input_focused || fail "$tag Ctrl+Shift+A after Escape did not open the panel"

    # 4b. Create Reminder of the first answer (Shift+Tab from the input passes the stopped
    # answer's first): the quick reminder dialog opens with the answer's line as its title, and
    # Create stores it (read back with reminder_tool at the end).
    local made_reminder=""
    TAB_LIMIT=10 key_to shift+Tab "push button" "Create Reminder" "创建提醒" || true
    xdotool key shift+Tab
    if TAB_LIMIT=12 key_to shift+Tab "push button" "Create Reminder" "创建提醒"; then
        xdotool key space
        local create="Create" hint="What do you want to be reminded of?"
        [ "$lang" = zh ] && create="创建" hint="你想被提醒什么？"
        if find_obj "push button" "$create" >/dev/null; then
            local field; field=$(find_obj text "$hint")
            check_view "$lang" chat-reminder-dialog
            case "$field" in *"$CHAT_ANSWER"*) echo "$tag Create Reminder opened the dialog titled \"$CHAT_ANSWER\"" ;;
                *) fail "$tag the reminder dialog's title is not the answer's line: $(echo "$field" | cut -c1-200)" ;; esac
            if TAB_LIMIT=40 tab_to "push button" "$create"; then
                xdotool key space; sleep 1
                showing_now "push button" "$create" && fail "$tag the reminder dialog stayed open after Create"
                made_reminder=yes
            else
                fail "$tag Tab never reaches $create in the reminder dialog [$KEY_TO_MISS]"
            fi
        else
            fail "$tag Create Reminder opened no quick reminder dialog"
        fi
        focus_window
        TAB_LIMIT=30 tab_to text "Chat message" "聊天消息" >/dev/null || fail "$tag the chat input is not reached after the reminder [$KEY_TO_MISS]"
    else
        fail "$tag Shift+Tab never reaches Create Reminder [$KEY_TO_MISS]"
    fi

    # 5. Word export of the first answer through the save dialog (Shift+Tab from the input goes
    # up the messages' buttons, newest first: the stopped answer's Word, then the first's).
    local doc="$out/$lang-chat-answer.doc"; rm -f "$doc"
    TAB_LIMIT=10 key_to shift+Tab "push button" "Word" || true
    xdotool key shift+Tab
    if TAB_LIMIT=10 key_to shift+Tab "push button" "Word"; then
        xdotool key space
        if find_obj dialog "Export Notes (Word/HTML)" "导出笔记 (Word/HTML)" >/dev/null; then
            sleep 0.8; xdotool key ctrl+a; xdotool type --delay 10 "$doc"; xdotool key Return
            for _ in $(seq 20); do [ -s "$doc" ] && break; sleep 0.5; done
            focus_window  # no window manager gives the window back its focus after the dialog
            if [ -s "$doc" ]; then
                grep -q "<title>$CHAT_ANSWER</title>" "$doc" || fail "$tag the .doc lacks the answer's title"
                grep -q 'xmlns:w="urn:schemas-microsoft-com:office:word"' "$doc" || fail "$tag the .doc is not Word HTML"
                echo "$tag exported $(wc -c <"$doc") bytes to $(basename "$doc")"
            else
                fail "$tag the save dialog wrote no .doc"
            fi
        else
            fail "$tag Word opened no save dialog"
        fi
    else
        fail "$tag Shift+Tab never reaches Word [$KEY_TO_MISS]"
    fi

    # 6. Insert of the same answer (Shift+Tab on from Word) and Space: the note holds it.
    if TAB_LIMIT=8 key_to shift+Tab "push button" "Insert" "插入到笔记"; then
        xdotool key space; sleep 1
        echo "$tag Insert pressed by keyboard"
    else
        fail "$tag Shift+Tab never reaches Insert [$KEY_TO_MISS]"
    fi

    # The note saved and read back.
    xdotool key ctrl+s; sleep 2
    stop_program; end_pid "$stub"
    local stored; stored=$(ai_stored "$vault" "Harbour")
    echo "$tag stored: $stored"
    case "$stored" in *"$CHAT_ANSWER"*) ;; *) fail "$tag the stored note does not hold the inserted answer" ;; esac
    if [ -n "$made_reminder" ]; then
        "$build/bench/reminder_tool" --vault "$vault" --password-file "$vault.password" >"$out/$lang-chat-reminders.json" 2>&1
        if TITLE="$CHAT_ANSWER" "$py" -c '
import json, os, sys
v = json.load(open(sys.argv[1]))
r = [x for x in v["reminders"] if x["title"] == os.environ["TITLE"]]
if not r: sys.exit("no reminder titled %r" % os.environ["TITLE"])
r = r[0]
problems = []
if not r.get("linked_note_id"): problems.append("no linked note")
if r.get("linked_note_title_snapshot") != "Harbour": problems.append("note title %r" % r.get("linked_note_title_snapshot"))
if r.get("source") != "linkedNote": problems.append("source %r" % r.get("source"))
sys.exit("; ".join(problems) if problems else 0)' "$out/$lang-chat-reminders.json"; then
            echo "$tag the vault holds the reminder \"$CHAT_ANSWER\" linked to Harbour"
        else
            fail "$tag the reminder read back is wrong: $(cut -c1-400 "$out/$lang-chat-reminders.json")"
        fi
    fi

    chat_agent "$lang" "$vault" "$tag"
}
