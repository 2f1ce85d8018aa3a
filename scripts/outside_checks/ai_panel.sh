# The AI suggestion panel by keyboard against the AI stand-in (tests/support/ai_standin.py): a note
# opened, its sentence selected, focus mode, Ctrl+/ opens the AI popover and "Rewrite" is reached
# by arrows and Enter; the panel's answer is read over AT-SPI while it streams; Edit, typing and
# Apply Edit write the edited answer, read back from the stored vault. Then a follow-up asked in the
# panel and its answer read as a bubble under "AI Conversation"; a translation whose language chip
# is switched to French by keys (the stand-in saw "to French (Français)"); a scripted 401 failure. English
# runs on light paper, Chinese on dark.

AIPN_SENTENCE="The morning was calm and the boats rested in the harbour."
AIPN_ANSWER="Calm morning, and boats at rest by the wall."
AIPN_TYPED=" Gulls called."
AIPN_FOLLOW="Short version: calm boats."

. "$here/outside_checks/ai_common.sh"

prepare_ai_panel() { ai_note_vault aipn "Harbour morning" "$AIPN_SENTENCE"; }

# Whether a showing object holds the words in its name or text; prints it.
aipn_shows() {  # words seconds
    local i
    for i in $(seq $(($2 * 2))); do
        "$py" "$dump" --app Skerrow --wait 1 --showing >"$out/aipn-now.jsonl" 2>/dev/null
        WORDS="$1" "$py" - "$out/aipn-now.jsonl" <<'PY' && return 0
import json, os, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    if os.environ["WORDS"] in (o.get("text") or "") + (o.get("name") or "") and o.get("name") not in ("Note text", "笔记正文"):
        print("%s %r" % (o["role"], (o.get("text") or o.get("name")).replace("\n", " ")[:120])); sys.exit(0)
sys.exit(1)
PY
        sleep 0.5
    done
    return 1
}

# The sentence selected, Ctrl+/ (in focus mode) opens the popover, arrows to the entry, Enter.
# The popup's rows are not in the accessible tree: the entry is counted (the first row is active at opening: Rewrite is 6 rows down
# with a selection, Translate 7), and the panel's title read after Enter tells which opened.
aipn_popover() {  # lang downs title-en title-zh label
    local lang=$1 tag="[$1 ai_panel]"
    xdotool key ctrl+End shift+Home; sleep 0.4
    xdotool key ctrl+slash; sleep 1
    local i
    for i in $(seq "$2"); do xdotool key Down; sleep 0.15; done
    shot "$out/$lang-aipn-$5-popover.png"
    xdotool key Return; sleep 0.8
    if ! FIND_TRIES=10 find_obj label "$3" "$4" >/dev/null; then
        check_view "$lang" "aipn-$5-missing"
        fail "$tag the popover's row $2 by arrows and Enter opened no panel titled $3"
        return 1
    fi
    echo "$tag Ctrl+/, Down x$2, Enter: the panel \"$3\" opened"
}

# Waits for the panel's Retry to be enabled (nothing streams); false after the seconds.
aipn_settled() {  # seconds
    local i o
    for i in $(seq "$1"); do
        o=$(FIND_TRIES=1 find_obj "push button" "Retry" "重试") && has_state "$o" enabled && return 0
        sleep 1
    done
    return 1
}

check_ai_panel() {  # lang
    local lang=$1 tag="[$1 ai_panel]"
    local vault="$out/aipn-vault-$lang" so="$out/$lang-aipn-standin.out"
    ai_vault_copy "$out/aipn-vault" "$vault"
    local stub url
    ai_standin_start "$so" --delay 0.7 --answer "rewrite=$AIPN_ANSWER" --answer "custom=$AIPN_FOLLOW" ||
        { fail "$tag the stand-in did not start"; return; }
    local theme=light
    [ "$lang" = zh ] && theme=dark
    ai_launch "$lang" "$vault" "aipn-unlock" "$tag" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"$theme\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false,
 \"ai\": {\"enabled\": true, \"providerType\": \"openai\", \"apiKey\": \"sk-standin-walk-0003\", \"baseUrl\": \"$url/v1\", \"model\": \"stand-in\"}},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}" || { stop_program; end_pid "$stub"; return; }
    ai_open_note "$lang" "Harbour morning" "$tag" || { stop_program; end_pid "$stub"; return; }
    # Focus mode: Ctrl+/ is the AI popover there.
    xdotool key ctrl+shift+f; sleep 1.2
    TAB_LIMIT=40 tab_to text "Note text" "笔记正文" || echo "$tag (focus mode moved the keyboard off the note's text)"

    # 1. Rewrite, read while it streams; Edit, typing, Apply Edit.
    aipn_popover "$lang" 6 "Rewrite" "改写" rewrite || { stop_program; end_pid "$stub"; return; }
    local reads last
    ai_stream_reads "$AIPN_ANSWER" 20 any "$out/$lang-aipn-reads.txt" check_view "$lang" aipn-streaming
    reads=$(cat "$out/$lang-aipn-reads.txt"); last=$(tail -1 <<<"$reads")
    local parts; parts=$(grep -cvxF "$AIPN_ANSWER" <<<"$reads")
    if [ "$last" = "$AIPN_ANSWER" ]; then
        echo "$tag the answer read while streaming: $parts part(s) before the whole, first: $(head -1 <<<"$reads")"
        [ "$parts" -ge 1 ] || fail "$tag no part of the answer was read before the whole"
    else
        fail "$tag the panel's answer never held the stand-in's answer (last read: $last)"
    fi
    aipn_settled 20 || fail "$tag Retry never came back after the answer"
    check_view "$lang" aipn-ready
    has_obj "$out/$lang-aipn-ready.jsonl" "push button" "Copy" "复制" || fail "$tag no Copy on the finished answer"
    if TAB_LIMIT=15 tab_to "push button" "Edit" "编辑"; then
        xdotool key Return; sleep 0.6
        local at; at=$(focused)
        case "$(name_of "$at")" in
            "Edit the answer"|"编辑回答") echo "$tag Edit put the keyboard in the answer's field" ;;
            *) fail "$tag after Edit the keyboard is not in the field: $(describe_focus)" ;;
        esac
        xdotool key ctrl+End; xdotool type --delay 20 "$AIPN_TYPED"; sleep 0.5
        shot "$out/$lang-aipn-editing.png"
        if TAB_LIMIT=15 tab_to "push button" "Apply Edit" "应用编辑"; then
            xdotool key Return; sleep 1.2
            case "$(name_of "$(focused)")" in
                "Note text"|"笔记正文") echo "$tag Apply Edit closed the panel; the keyboard is on the note's text" ;;
                *) fail "$tag after Apply Edit the keyboard is not on the note's text: $(describe_focus)" ;;
            esac
        else
            fail "$tag Tab never reaches Apply Edit [$KEY_TO_MISS]"
        fi
    else
        fail "$tag Tab never reaches Edit [$KEY_TO_MISS]"
    fi
    xdotool key ctrl+s; sleep 1.5

    # 2. A follow-up asked and answered in the conversation.
    aipn_popover "$lang" 6 "Rewrite" "改写" followup || { stop_program; end_pid "$stub"; return; }
    aipn_settled 40 || fail "$tag the second rewrite never finished"
    if TAB_LIMIT=15 tab_to text "Follow-up question" "追问"; then
        xdotool type --delay 20 "Make it shorter"; xdotool key Return; sleep 0.5
        local bubble
        if bubble=$(aipn_shows "$AIPN_FOLLOW" 30); then
            aipn_settled 20
            check_view "$lang" aipn-conversation
            echo "$tag the follow-up's answer reads as: $bubble"
            has_obj "$out/$lang-aipn-conversation.jsonl" label "Make it shorter" || fail "$tag the question is not read as a bubble"
            has_obj "$out/$lang-aipn-conversation.jsonl" label "AI Conversation" "AI 对话" || fail "$tag the title is not the conversation's"
        else
            fail "$tag the follow-up's answer never showed"
            check_view "$lang" aipn-conversation
        fi
    else
        fail "$tag Tab never reaches the follow-up field [$KEY_TO_MISS]"
    fi
    xdotool key Escape; sleep 0.8

    # 3. A translation; its language chip switched to French by keys.
    aipn_popover "$lang" 7 "Translate" "翻译" translate || { stop_program; end_pid "$stub"; return; }
    aipn_settled 40 || fail "$tag the translation never finished"
    if TAB_LIMIT=20 tab_to "push button" "Target language: *" "目标语言：*"; then
        xdotool key Return; sleep 0.6
        check_view "$lang" aipn-chips
        local before; before=$(curl -s "$url/__requests" | "$py" -c 'import json,sys; print(len(json.load(sys.stdin)))')
        if TAB_LIMIT=10 tab_to "check box" "Français French"; then
            xdotool key Return; sleep 1
            aipn_settled 40
            curl -s "$url/__requests" >"$out/$lang-aipn-requests.json"
            "$py" - "$out/$lang-aipn-requests.json" "$before" <<'PY' || fail "$tag the chip did not ask for a French translation"
import json, sys
later = json.load(open(sys.argv[1]))[int(sys.argv[2]):]
french = [r for r in later if "to French (Fran" in r.get("body", "") or "into French" in r.get("body", "")]
print("    requests after the chip: %d, asking for French: %d" % (len(later), len(french)))
sys.exit(0 if french else 1)
PY
            check_view "$lang" aipn-french
            has_obj "$out/$lang-aipn-french.jsonl" "push button" "Target language: Français" "目标语言：Français" ||
                fail "$tag the chip does not name French after the switch"
        else
            fail "$tag Tab never reaches the French chip [$KEY_TO_MISS]"
        fi
    else
        fail "$tag Tab never reaches the language chip [$KEY_TO_MISS]"
    fi
    xdotool key Escape; sleep 0.8

    # 4. A failure: the short text, Apply off.
    curl -s -X POST "$url/__queue" -d '{"status": 401, "body": "{\"error\": {\"message\": \"invalid key sk-leakedpanelwalk0123456789\"}}"}' >/dev/null
    aipn_popover "$lang" 6 "Rewrite" "改写" failed || { stop_program; end_pid "$stub"; return; }
    local err
    if err=$(aipn_shows "$([ "$lang" = zh ] && echo "不接受该 API 密钥" || echo "did not accept the API key")" 20); then
        check_view "$lang" aipn-failed
        echo "$tag the failure reads: $err"
        grep -qF "sk-leaked" "$out/$lang-aipn-failed.jsonl" && fail "$tag the failure shows the key"
        local apply
        apply=$(FIND_TRIES=2 find_obj "push button" "Apply" "应用") && has_state "$apply" enabled && fail "$tag Apply is enabled after the failure"
    else
        fail "$tag the 401 shows no failure text"
    fi
    xdotool key Escape; sleep 0.8
    xdotool key ctrl+s; sleep 2
    stop_program; end_pid "$stub"
    local stored; stored=$(ai_stored "$vault" "Harbour morning")
    echo "$tag stored: $stored"
    case "$stored" in *"$AIPN_ANSWER$AIPN_TYPED"*) ;; *) fail "$tag the stored note does not hold the edited answer" ;; esac
    case "$stored" in *"$AIPN_SENTENCE"*) fail "$tag the stored note still holds the rewritten sentence" ;; esac
    case "$stored" in *"$AIPN_FOLLOW"*) fail "$tag the rejected follow-up's answer is in the note" ;; esac
}
