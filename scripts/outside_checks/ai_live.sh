# AI set up in the settings while a note is open reaches that note's editor and chat at once, and
# the chat's agent writes reach the note list. Fresh profile with AI off, the AI stand-in
# (tests/support/ai_standin.py) started; the note opened by keyboard first, then Settings → AI by
# keyboard: AI on, "Custom (OpenAI Compatible)" at the stand-in with a key, Test Connection
# answered with the check mark, a listed model taken, "AI Tool Calling" on; the settings closed,
# Shift+F10 in the same editor → "AI Operations" → "Continue Writing" reaches the stand-in at once
# and the suggestion panel shows its answer. Then Ctrl+Shift+A: the chat's request offers the
# tools; the agent's "create_note" approved with Enter, the note list shows the new note over
# AT-SPI at once; the card's Undo by keyboard takes it out of the list again and the card says
# it was undone; after the program ends the vault holds the note in the trash.
# English runs in the light theme, Chinese in the dark one.

. "$here/outside_checks/ai_common.sh"

AIL_KEY="sk-ailivewalk-0123456789"
AIL_BODY="Gulls over the harbour wall at dawn."

prepare_ai_live() { ai_note_vault ail "Harbour" "$AIL_BODY"; }

# The stand-in's requests to the path, as JSON lines of {"system", "tools"} (the tools' names).
ail_requests() {  # url
    curl -s -m 10 "$1/__requests" | "$py" -c '
import json, sys
for r in json.load(sys.stdin):
    if not r["path"].endswith("/chat/completions"):
        continue
    b = json.loads(r["body"] or "{}")
    system = next((m.get("content") or "" for m in b.get("messages", []) if m.get("role") == "system"), "")
    print(json.dumps({"system": system[:120], "tools": [t.get("function", {}).get("name") for t in b.get("tools") or []]}))'
}

# Queues an agent turn: a create_note call, then the closing text.
ail_queue_agent() {  # url title
    "$py" - "$1" "$2" <<'PY'
import json, sys, urllib.request
url, title = sys.argv[1:3]
call = {"id": "c1", "type": "function", "function": {"name": "create_note",
        "arguments": json.dumps({"title": title, "content": "High water at six."})}}
first = {"choices": [{"message": {"role": "assistant", "content": None, "tool_calls": [call]}}]}
last = {"choices": [{"message": {"role": "assistant", "content": "Made the note."}}]}
for body in (first, last):
    answer = {"status": 200, "headers": {"Content-Type": "application/json"}, "body": json.dumps(body), "path": "/chat/completions",
              "when": "tools"}
    urllib.request.urlopen(urllib.request.Request(url + "/__queue", data=json.dumps(answer).encode(), method="POST"), timeout=30).read()
PY
}

# Whether a showing list row's name starts with the title, within the seconds.
ail_listed() {  # title seconds
    local i
    for i in $(seq $(($2 * 2))); do
        FIND_TRIES=1 find_obj "list item" "$1*" >/dev/null && return 0
        sleep 0.5
    done
    return 1
}

# Settings → AI by keyboard: AI on, the custom provider at the stand-in tested, a model, tools on.
ail_settings() {  # lang url
    local lang=$1 url=$2
    focus_window; sleep 1
    xdotool key ctrl+comma; sleep 1.5
    showing_now label "Settings" "设置中心" || { fail "$lang: Ctrl+, opened no settings centre"; return 1; }
    TAB_LIMIT=60 tab_to list "Settings sections" "设置分区" || { fail "$lang: Tab never reaches the settings rail"; return 1; }
    xdotool key Home; sleep 0.6
    for _ in $(seq 2 8); do xdotool key Down; sleep 0.6; done
    sleep 0.8
    showing_now "check box" "Enable AI Assistant" "启用 AI 助手" || { fail "$lang: the eighth rail entry shows no AI switch"; return 1; }
    TAB_LIMIT=20 tab_to "check box" "Enable AI Assistant" "启用 AI 助手" || { fail "$lang: Tab never reaches the AI switch"; return 1; }
    xdotool key space; sleep 1.5
    TAB_LIMIT=10 tab_to "combo box" "Ollama (Local)" "Ollama (本地)" || { fail "$lang: Tab never reaches the chat provider ($KEY_TO_MISS)"; return 1; }
    xdotool key End; sleep 1.5
    showing_now "combo box" "Custom (OpenAI Compatible)" "自定义 (OpenAI 兼容)" || fail "$lang: End did not choose the custom preset"
    TAB_LIMIT=10 tab_to text "Base URL" "服务地址" || { fail "$lang: Tab never reaches the chat address"; return 1; }
    xdotool key ctrl+a; type_text "$url/v1"; sleep 0.8
    TAB_LIMIT=10 tab_to "password text" "API Key" "API 密钥" || { fail "$lang: Tab never reaches the chat key"; return 1; }
    type_text "$AIL_KEY"; sleep 1
    TAB_LIMIT=10 tab_to "push button" "Test Connection" "测试连接" || { fail "$lang: Tab never reaches \"Test Connection\""; return 1; }
    xdotool key space
    local line said
    line=$(FIND_TRIES=60 find_obj label "Connection succeeded" "连接成功" "Connection failed" "连接失败") ||
        { fail "$lang: the chat test shows no result"; return 1; }
    said=$(name_of "$line")
    echo "[$lang] Test Connection at $url/v1: $said"
    case "$said" in "Connection succeeded"|"连接成功") ;; *) fail "$lang: the chat test says \"$said\""; return 1 ;; esac
    sleep 1.5
    if TAB_LIMIT=30 tab_to "combo box" "Model" "模型"; then
        xdotool key alt+Down; sleep 1.2
        xdotool type --delay 40 "stand-in-e"; sleep 0.5
        xdotool key Return; sleep 1.5
    else
        fail "$lang: no chat model drop-down after the test ($KEY_TO_MISS)"
    fi
    TAB_LIMIT=60 tab_to "check box" "AI Tool Calling" "AI 工具调用" || { fail "$lang: Tab never reaches \"AI Tool Calling\""; return 1; }
    xdotool key space; sleep 1.5
    check_view "$lang" ail-settings
    echo "[$lang] stored: $(ai_settings_json ai.enabled ai.providerType ai.model aiToolCallingEnabled)"
    xdotool key Escape; sleep 1.2
}

check_ai_live() {  # lang
    local lang=$1 theme=light tag="[$1 live]"
    [ "$lang" = zh ] && theme=dark
    local vault="$out/$lang-ail-vault" stub url
    ai_vault_copy "$out/ail-vault" "$vault"
    ai_standin_start "$out/$lang-ail-standin.out" --delay 0.2 || { fail "$tag the AI stand-in did not start"; return; }
    ai_launch "$lang" "$vault" ail-unlock "$tag" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"$theme\", \"autoBackupEnabled\": false,
 \"enableWelcomePanel\": false, \"tagAssistantEnabled\": false},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}" || { stop_program; end_pid "$stub"; return; }
    # The note is open in its editor before AI exists: what follows must reach this editor.
    ai_open_note "$lang" "Harbour" "$tag" || { stop_program; end_pid "$stub"; return; }
    ail_settings "$lang" "$url" || { stop_program; end_pid "$stub"; return; }

    # 1. Continue Writing from the same editor's menu, with no restart and no new tab.
    TAB_LIMIT=40 tab_to text "Note text" "笔记正文" || { fail "$tag Tab never reaches the note's text after the settings"; stop_program; end_pid "$stub"; return; }
    xdotool key ctrl+End; sleep 0.3
    local before; before=$(ail_requests "$url" | grep -c "writing assistant")
    local items; items=$(menu_after "$out/$lang-ail-menu.jsonl" shift+F10)
    echo "$tag the editor's menu reads: $items"
    # Entries above it may be disabled (Cut and Copy without a selection) and Down skips them:
    # counted from the bottom, Up wraps round to it.
    local up; up=$("$py" -c '
import sys
items = [i.strip() for i in sys.argv[1].split(",")]
at = next((n for n, i in enumerate(items) if i in ("AI Operations", "AI 操作")), -1)
print(len(items) - at if at >= 0 else 0)' "$items")
    if [ "$up" -gt 0 ]; then
        for _ in $(seq "$up"); do xdotool key Up; sleep 0.15; done
        xdotool key Right; sleep 1
        xdotool key Return
        local asked="" i
        for i in $(seq 30); do
            [ "$(ail_requests "$url" | grep -c "writing assistant")" -gt "$before" ] && { asked=yes; break; }
            sleep 0.5
        done
        if [ -n "$asked" ]; then
            echo "$tag Continue Writing reached the stand-in at once"
        else
            fail "$tag Continue Writing after the settings sent nothing to the stand-in"
        fi
        FIND_TRIES=20 find_obj "push button" "Apply" "应用" >/dev/null && echo "$tag the suggestion panel shows with Apply" ||
            fail "$tag no suggestion panel after Continue Writing"
        check_view "$lang" ail-continue
        xdotool key Escape; sleep 0.8
    else
        fail "$tag the editor's menu has no \"AI Operations\" after AI was set up (entries: $items)"
        xdotool key Escape Escape
    fi

    # 2. The chat offers its tools, and the agent's note reaches the list and leaves it on Undo.
    local made="Tide tables"
    [ "$lang" = zh ] && made="潮汐表"
    TAB_LIMIT=40 tab_to text "Note text" "笔记正文" >/dev/null
    xdotool key ctrl+shift+a
    local opened=""
    for i in $(seq 20); do
        case "$(name_of "$(focused)")" in "Chat message"|"聊天消息") opened=yes; break ;; esac
        sleep 0.5
    done
    [ -n "$opened" ] || { fail "$tag Ctrl+Shift+A left the keyboard at: $(describe_focus)"; stop_program; end_pid "$stub"; return; }
    # The empty agent chat: its heading whole under the quick actions, the examples below it.
    sleep 0.8
    check_view "$lang" ail-chat-empty
    showing_now label "AI Assistant" "AI 助手" || fail "$tag the empty chat shows no \"AI Assistant\" heading"
    showing_now label "✦ Try these:" "✦ 试试这些：" || fail "$tag the empty agent chat shows no examples in the user's language"
    ail_listed "$made" 1 && fail "$tag \"$made\" is listed before the agent made it"
    ail_queue_agent "$url" "$made"
    type_text "Create a note for the tides"; xdotool key Return
    local card=""
    for i in $(seq 40); do
        case "$(name_of "$(focused)")" in "Action waiting for approval: "*|"待确认的操作："*) card=yes; break ;; esac
        sleep 0.5
    done
    local tools; tools=$(ail_requests "$url" | "$py" -c 'import json,sys; print(max((len(json.loads(l)["tools"]) for l in sys.stdin), default=0))')
    echo "$tag the chat's request offered $tools tools"
    [ "${tools:-0}" -gt 0 ] || fail "$tag the chat offered no tools with \"AI Tool Calling\" on"
    [ -n "$card" ] || { fail "$tag no confirm card for create_note took the keyboard (at: $(describe_focus))"; stop_program; end_pid "$stub"; return; }
    xdotool key Return
    if ail_listed "$made" 10; then
        echo "$tag the note list shows \"$made\" over AT-SPI"
    else
        fail "$tag the note the agent made is not in the note list"
    fi
    check_view "$lang" ail-made
    for i in $(seq 20); do
        case "$(name_of "$(focused)")" in "Chat message"|"聊天消息") break ;; esac
        sleep 0.5
    done
    if TAB_LIMIT=20 key_to shift+Tab "push button" "Undo" "撤销"; then
        xdotool key space; sleep 1.5
        local gone=""
        for i in $(seq 20); do ail_listed "$made" 1 || { gone=yes; break; }; sleep 0.5; done
        [ -n "$gone" ] && echo "$tag after Undo the list no longer shows \"$made\"" || fail "$tag after Undo \"$made\" is still listed"
        if FIND_TRIES=10 find_obj label "↶ Undone" "↶ 已撤销" >/dev/null; then
            echo "$tag the card says it was undone"
        else
            fail "$tag the card does not say it was undone"
        fi
        check_view "$lang" ail-undone
    else
        fail "$tag Shift+Tab never reaches the card's Undo ($KEY_TO_MISS)"
    fi
    stop_program; end_pid "$stub"
    grep -rqF "$AIL_KEY" "$profile/data/skerrow-notes/app_settings.json" 2>/dev/null && fail "$tag the chat key stands in the settings file"
    # The vault: the note made, then moved to the trash by the undo.
    "$bench" --check --vault "$vault" --password-file "$vault.password" --notes-out "$vault.notes.jsonl" >"$vault.check.json" 2>"$vault.check.err" ||
        { fail "$tag vault_bench --check failed: $(head -3 "$vault.check.err")"; return; }
    local state; state=$("$py" -c '
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1])]
hit = [r for r in rows if r.get("title") == sys.argv[2]]
print("absent" if not hit else ("trashed" if hit[0].get("trashed") else "live"))' "$vault.notes.jsonl" "$made")
    echo "$tag stored \"$made\": $state"
    [ "$state" = live ] && fail "$tag the undone note is still live in the vault"
}
