# The MCP endpoint on the running program with a fresh profile and keyring: Settings → AI →
# "Agent API" switched on by keyboard with its consent, then the MCP SDK's own client
# (tests/mcp_client) through the skerrow-mcp bridge, which reads the token from the keyring:
# fourteen tools, a note created with a formula and a table, read, searched and updated, and a
# board injected into it. The note is found in the note list over AT-SPI and opened by
# keyboard; its board's nodes are read from the stored vault with canvas_tool --boards and over
# AT-SPI; update_note on the open note while typed text waits for its save keeps both;
# generate_canvas against the AI stand-in writes a laid-out board into a new note, read from the
# vault and over AT-SPI. The activity list shows the MCP calls.

. "$here/outside_checks/ai_common.sh"

prepare_mcp() { notes_vault; }

mcp_free_port() { "$py" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# One tool call through the bridge: the tool's answer text (JSON), or the JSON-RPC error.
mcp_tool() {  # tool arguments-json
    local request
    request=$("$py" -c 'import json,sys; print(json.dumps({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":sys.argv[1],"arguments":json.loads(sys.argv[2])}}))' "$1" "$2")
    printf '%s\n' "$request" | SKERROW_HTTP_URL="http://127.0.0.1:$mcp_port/api/v1/mcp" \
        timeout 120 "$build/host/mcp_bridge/skerrow-mcp" 2>>"$out/mcp-bridge.log" |
        "$py" -c 'import json,sys
a = json.loads(sys.stdin.read() or "{}")
print(a["result"]["content"][0]["text"] if "result" in a else json.dumps(a.get("error")))'
}

# The settings centre opened by Ctrl+, at its AI section, by keyboard.
mcp_ai_settings() {  # lang
    local lang=$1
    focus_window; sleep 1
    xdotool key ctrl+comma; sleep 1.5
    showing_now label "Settings" "设置中心" || { fail "$lang: Ctrl+, opened no settings centre"; return 1; }
    TAB_LIMIT=60 tab_to list "Settings sections" "设置分区" || { fail "$lang: Tab never reaches the settings rail"; return 1; }
    xdotool key Home; sleep 0.6
    for _ in $(seq 2 8); do xdotool key Down; sleep 0.6; done
    sleep 0.8
}

# Settings → AI → "Agent API Server" on, the consent ticked and accepted, all by keyboard.
mcp_switch_on() {  # lang
    local lang=$1
    mcp_ai_settings "$lang" || return 1
    TAB_LIMIT=80 tab_to "check box" "Agent API Server" "Agent API 服务器" ||
        { fail "$lang: Tab never reaches the \"Agent API Server\" switch"; return 1; }
    xdotool key space; sleep 1.5
    FIND_TRIES=20 find_obj "check box" "I understand and want to enable AI access" "我已了解并希望启用 AI 访问" >/dev/null ||
        { fail "$lang: turning the server on showed no consent dialog"; return 1; }
    TAB_LIMIT=10 tab_to "check box" "I understand and want to enable AI access" "我已了解并希望启用 AI 访问" &&
        xdotool key space && sleep 0.6
    TAB_LIMIT=10 tab_to "push button" "Enable AI Access" "启用 AI 访问" && xdotool key space && sleep 2
    local said _
    for _ in $(seq 40); do
        said=$(curl -s -m 5 -o /dev/null -w '%{http_code}' "http://127.0.0.1:$mcp_port/api/v1/status")
        [ "$said" = 200 ] && break; sleep 0.5
    done
    [ "$said" = 200 ] || { fail "$lang: the Agent API did not start after the switch"; return 1; }
    echo "[$lang] the Agent API answers on port $mcp_port"
}

# The stored note's boards as canvas_tool reads them (JSON).
mcp_boards() { "$build/bench/canvas_tool" --vault "$vault" --password-file "$vault.password" --boards "$1" 2>>"$out/mcp-canvas-tool.log"; }

check_mcp() {  # lang
    local lang=$1
    mcp_port=$(mcp_free_port)
    # The stand-in AI service that generate_canvas asks.
    local stub url
    ai_standin_start "$out/$lang-mcp-standin.out" --delay 0 || { fail "$lang: the AI stand-in did not start"; return; }
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false,
 \"tagAssistantEnabled\": false,
 \"ai\": {\"enabled\": true, \"agentApiPort\": $mcp_port, \"providerType\": \"openai\", \"apiKey\": \"sk-standin-walk-0118\",
 \"baseUrl\": \"$url/v1\", \"model\": \"stand-in\"}},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" mcp-unlock || { stop_program; end_pid "$stub"; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: no vault opened"; stop_program; end_pid "$stub"; return; }
    mcp_switch_on "$lang" || { stop_program; end_pid "$stub"; return; }
    xdotool key Escape; sleep 1

    # The SDK's client through the bridge; the bridge finds the token in the keyring.
    local seen="$out/mcp-$lang-client.json" bridge
    bridge=$(readlink -f "$build/host/mcp_bridge/skerrow-mcp")
    local title="SDK note $lang"
    (cd "$build/tests/mcp_client" && SKERROW_HTTP_URL="http://127.0.0.1:$mcp_port/api/v1/mcp" MCP_NOTE_TITLE="$title" \
        timeout 240 node client.mjs stdio "$bridge") >"$seen" 2>"$out/mcp-$lang-client.err"
    echo "[$lang] the SDK client saw: $(tail -1 "$seen" | cut -c1-400)"
    local id tools ok
    read -r ok tools id < <("$py" -c 'import json,sys
s = json.loads(open(sys.argv[1]).read().strip().splitlines()[-1] or "{}")
print(s.get("ok"), len(s.get("tools", [])), s.get("noteId", "-"))' "$seen" 2>/dev/null)
    [ "$ok" = True ] || fail "$lang: the SDK client through skerrow-mcp failed ($(tail -c 300 "$out/mcp-$lang-client.err"))"
    [ "$tools" = 14 ] || fail "$lang: the SDK client listed $tools tools, not 14"

    # The new note in the running program's list, then opened by keyboard.
    local row _
    for _ in $(seq 30); do row=$(FIND_TRIES=1 find_obj "list item" "$title*" 2>/dev/null) && [ -n "$row" ] && break; sleep 0.5; done
    if [ -n "$row" ]; then echo "[$lang] the note list shows \"$title\" over AT-SPI"
    else fail "$lang: the note the SDK client made is not in the note list"; fi

    # The injected board, read from the stored vault.
    local boards; boards=$(mcp_boards "$id")
    echo "[$lang] canvas_tool --boards: $(echo "$boards" | cut -c1-300)"
    case "$boards" in *Sun*Planet*) ;; *) fail "$lang: the stored note holds no board with the nodes Sun and Planet" ;; esac

    ai_open_note "$lang" "$title" "$lang:" || { stop_program; end_pid "$stub"; return; }
    check_view "$lang" mcp-note-open
    if "$py" "$dump" --app Skerrow --wait 3 --showing 2>/dev/null | grep -q '"Planet'; then
        echo "[$lang] the open note's board shows the node Planet over AT-SPI"
    else
        fail "$lang: the open note's board shows no node Planet over AT-SPI"
    fi

    # Typed text still inside the editor's pause (not yet handed to the note's save queue),
    # then an append through MCP at once: both are kept.
    xdotool key ctrl+End; sleep 0.3
    xdotool key Return; xdotool type --delay 15 "typed by hand $lang"; sleep 0.1
    local said; said=$(mcp_tool update_note "{\"id\":\"$id\",\"append\":\"appended by MCP $lang\"}")
    echo "[$lang] update_note on the open note: $said"
    [ "$said" = '{"ok":true}' ] || fail "$lang: update_note on the open note answered $said"
    local stored=""
    for _ in $(seq 20); do
        stored=$(ai_stored "$vault" "$title")
        case "$stored" in *"typed by hand $lang"*"appended by MCP $lang"*) break ;; esac
        sleep 1
    done
    echo "[$lang] stored texts: $(echo "$stored" | tr '\n' '|' | cut -c1-300)"
    case "$stored" in *"typed by hand $lang"*) ;; *) fail "$lang: the typed text was lost" ;; esac
    case "$stored" in *"appended by MCP $lang"*) ;; *) fail "$lang: the MCP append was lost" ;; esac
    wait_editor_with "appended by MCP $lang" 20 >/dev/null || fail "$lang: the open editor does not show the MCP append"

    # A board generated by the application's AI (the stand-in) into a new note.
    local graph='{"kind":"mindmap","nodes":[{"id":"1","label":"River","emphasis":"hub"},{"id":"2","label":"Delta"},{"id":"3","label":"Source"},{"id":"4","label":"Estuary"}],"edges":[{"from":"1","to":"2","label":"ends in"},{"from":"1","to":"3"},{"from":"1","to":"4"},{"from":"3","to":"2"}]}'
    curl -s -X POST "$url/__queue" -d "$("$py" -c 'import json,sys; print(json.dumps({"pieces":[sys.argv[1]],"path":"/chat/completions","keep":True}))' "$graph")" >/dev/null
    local made gid gen
    made=$(mcp_tool create_note "{\"title\":\"Generated board $lang\"}")
    gid=$("$py" -c 'import json,sys; print(json.loads(sys.argv[1]).get("id",""))' "$made" 2>/dev/null)
    gen=$(mcp_tool generate_canvas "{\"topic\":\"Rivers\",\"nodeCount\":4,\"densityHint\":\"sparse\",\"noteId\":\"$gid\"}")
    echo "[$lang] generate_canvas: $(echo "$gen" | cut -c1-300)"
    case "$gen" in *'"written":true'*) ;; *) fail "$lang: generate_canvas wrote no board ($gen)" ;; esac
    case "$(mcp_boards "$gid")" in *River*Delta*Source*Estuary*) echo "[$lang] the generated board is stored with its four nodes" ;;
        *) fail "$lang: the stored note holds no generated board with its nodes" ;; esac
    ai_open_note "$lang" "Generated board $lang" "$lang:" && check_view "$lang" mcp-generated-board
    # The hub node and its edges by name (nodes outside the block's frame are not shown).
    local shown; shown=$("$py" "$dump" --app Skerrow --wait 3 --showing 2>/dev/null)
    if grep -q '"name": "River"' <<<"$shown" && grep -Eq '"name": "(From River to Estuary|从 River 到 Estuary)"' <<<"$shown"; then
        echo "[$lang] the generated board shows River and its edge to Estuary over AT-SPI"
    else
        fail "$lang: the generated board shows no node River with its edge to Estuary over AT-SPI"
    fi

    # The activity list: the MCP calls.
    xdotool key Escape; sleep 0.5
    mcp_ai_settings "$lang" || { stop_program; end_pid "$stub"; return; }
    if TAB_LIMIT=120 tab_to "push button" "Recent AI Activity" "最近 AI 活动"; then
        xdotool key space; sleep 1.5
        xdotool key Tab; sleep 0.8
        check_view "$lang" mcp-activity
        # Rows show time, method, path and status (the action names are not shown).
        local rows injected
        rows=$(grep -c '"name": "[0-9][0-9]:[0-9][0-9]:[0-9][0-9] POST /mcp 200"' "$out/$lang-mcp-activity.jsonl" || true)
        injected=$(grep -c '"name": "[0-9][0-9]:[0-9][0-9]:[0-9][0-9] POST /mcp/inject_canvas 200"' "$out/$lang-mcp-activity.jsonl" || true)
        echo "[$lang] activity rows read over AT-SPI: $rows POST /mcp, $injected POST /mcp/inject_canvas"
        [ "${rows:-0}" -ge 5 ] || fail "$lang: the activity list shows fewer than 5 POST /mcp rows"
        [ "${injected:-0}" -ge 1 ] || fail "$lang: the activity list shows no board injection"
    else
        fail "$lang: Tab never reaches \"Recent AI Activity\""
    fi
    stop_program
    end_pid "$stub"
}
