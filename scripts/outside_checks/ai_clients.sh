# The chat provider and the outside AI clients on the running program, fresh profile and keyring,
# HOME a folder of its own holding a ".claude.json" with another server (mode 0600) and a
# ".cursor/mcp.json" that is a link: Settings → AI by keyboard, AI on, "Custom (OpenAI
# Compatible)" at the stand-in with a key, Test Connection answered with the check mark over
# AT-SPI and a listed model taken; the Agent API on with its consent; "Connect to AI Clients" →
# Claude Code, then Cursor: both files read back (the other server kept, mode and link kept, no
# token, the bridge's absolute path); the SDK's MCP client started with the written command and
# environment creates a note that the note list then shows; "Vault Generator" puts the skill
# prompt of the interface's language on the clipboard (xclip).

. "$here/outside_checks/ai_common.sh"

AIC_KEY="sk-aiclientswalk-0123456789"

prepare_ai_clients() { notes_vault; }

aic_free_port() { "$py" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# What a client file holds: "mode other-kept command url no-token" (a token is 64 hex digits).
aic_read() {  # file
    "$py" - "$1" <<'PY'
import json, os, re, stat, sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
root = json.loads(text)
servers = root.get("mcpServers", {})
entry = servers.get("skerrow", {})
print("%o %s %s %s %s" % (stat.S_IMODE(os.stat(path).st_mode), "other" in servers, entry.get("command", "-"),
                          entry.get("env", {}).get("SKERROW_HTTP_URL", "-"),
                          re.search(r"[0-9a-f]{64}", text) is None))
PY
}

# Settings → AI → the client menu by keyboard, then the client's entry; waits for its dialog.
aic_connect() {  # lang client
    local lang=$1 client=$2 items
    TAB_LIMIT=120 tab_to "push button" "Connect to AI Clients" "连接 AI 客户端" ||
        { fail "$lang: Tab never reaches \"Connect to AI Clients\" ($KEY_TO_MISS)"; return 1; }
    items=$(menu_after "$out/$lang-aic-menu-$client.jsonl" Return)
    echo "[$lang] the client menu reads: $items"
    menu_pick "$items" "$client" || { fail "$lang: the client menu has no \"$client\""; xdotool key Escape; return 1; }
    sleep 1
    FIND_TRIES=40 find_obj label "Restart the app to connect Skerrow.*" "重启该客户端即可连接 Skerrow。*" >/dev/null ||
        { fail "$lang: connecting $client showed no success dialog"; shot "$out/$lang-aic-$client-nodialog.png"; return 1; }
    check_view "$lang" "aic-$client-dialog"
    xdotool key Return; sleep 1
}

check_ai_clients() {  # lang
    local lang=$1 theme=light
    [ "$lang" = zh ] && theme=dark
    local port; port=$(aic_free_port)
    local stub url
    ai_standin_start "$out/$lang-aic-standin.out" --delay 0 || { fail "$lang: the AI stand-in did not start"; return; }
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"$theme\", \"autoBackupEnabled\": false,
 \"enableWelcomePanel\": false, \"tagAssistantEnabled\": false, \"ai\": {\"agentApiPort\": $port}},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    # The clients' files, read only when the user connects: another server with a secret of its
    # own (0600), and Cursor's file a link into a dotfiles folder.
    local home="$profile/home"
    printf '{\n  "numStartups": 3,\n  "mcpServers": {\n    "other": {"command": "other-server", "env": {"KEY": "other-secret"}}\n  }\n}\n' >"$home/.claude.json"
    chmod 600 "$home/.claude.json"
    mkdir -p "$home/dotfiles" "$home/.cursor"
    printf '{"mcpServers": {"other": {"command": "other-cursor"}}}\n' >"$home/dotfiles/cursor-mcp.json"
    chmod 640 "$home/dotfiles/cursor-mcp.json"
    ln -s ../dotfiles/cursor-mcp.json "$home/.cursor/mcp.json"

    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" aic-unlock || { stop_program; end_pid "$stub"; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: no vault opened"; stop_program; end_pid "$stub"; return; }
    mcp_ai_settings_aic "$lang" || { stop_program; end_pid "$stub"; return; }
    check_view "$lang" aic-off
    if TAB_LIMIT=20 tab_to "check box" "Enable AI Assistant" "启用 AI 助手"; then
        xdotool key space; sleep 1.5
    else
        fail "$lang: Tab never reaches the AI switch"
    fi
    FIND_TRIES=20 find_obj label "Chat AI Provider" "聊天 AI" >/dev/null || fail "$lang: AI on shows no \"Chat AI Provider\" group"
    FIND_TRIES=1 find_obj "check box" "Show floating AI capsule" "显示悬浮 AI 胶囊" >/dev/null ||
        fail "$lang: AI on shows no capsule switch"

    # The chat provider: the last preset by End, the stand-in's address, a key.
    if TAB_LIMIT=10 tab_to "combo box" "Ollama (Local)" "Ollama (本地)"; then
        xdotool key End; sleep 1.5
    else
        fail "$lang: Tab never reaches the chat provider ($KEY_TO_MISS)"
    fi
    showing_now "combo box" "Custom (OpenAI Compatible)" "自定义 (OpenAI 兼容)" || fail "$lang: End did not choose the custom preset"
    if TAB_LIMIT=10 tab_to text "Base URL" "服务地址"; then
        xdotool key ctrl+a; type_text "$url/v1"; sleep 0.8
    else
        fail "$lang: Tab never reaches the chat address"
    fi
    if TAB_LIMIT=10 tab_to "password text" "API Key" "API 密钥"; then
        type_text "$AIC_KEY"; sleep 1
    else
        fail "$lang: Tab never reaches the chat key"
    fi
    if TAB_LIMIT=10 tab_to "push button" "Test Connection" "测试连接"; then
        xdotool key space
        local line said
        if line=$(FIND_TRIES=60 find_obj label "Connection succeeded" "连接成功" "Connection failed" "连接失败"); then
            said=$(name_of "$line")
            echo "[$lang] Test Connection at $url/v1: $said"
            case "$said" in "Connection succeeded"|"连接成功") ;; *) fail "$lang: the chat test says \"$said\"" ;; esac
        else
            fail "$lang: the chat test shows no result"
        fi
    else
        fail "$lang: Tab never reaches \"Test Connection\""
    fi
    sleep 1.5
    check_view "$lang" aic-tested
    # The models the passed test listed; one taken by typing its name in the open list.
    if TAB_LIMIT=30 tab_to "combo box" "Model" "模型"; then
        xdotool key alt+Down; sleep 1.2
        shot "$out/$lang-aic-models-open.png"
        xdotool type --delay 40 "stand-in-e"; sleep 0.5
        xdotool key Return; sleep 1.5
    else
        fail "$lang: no chat model drop-down after the test ($KEY_TO_MISS)"
    fi
    echo "[$lang] stored: $(ai_settings_json ai.providerType ai.baseUrl ai.model ai.apiKey)"
    [ "$(ai_settings_json ai.model)" = 'ai.model="stand-in-embed"' ] || fail "$lang: the chosen chat model is not stored"

    # The Agent API on, with its consent.
    if TAB_LIMIT=120 tab_to "check box" "Agent API Server" "Agent API 服务器"; then
        xdotool key space; sleep 1.5
        FIND_TRIES=20 find_obj "check box" "I understand and want to enable AI access" "我已了解并希望启用 AI 访问" >/dev/null ||
            fail "$lang: turning the server on showed no consent dialog"
        TAB_LIMIT=10 tab_to "check box" "I understand and want to enable AI access" "我已了解并希望启用 AI 访问" &&
            xdotool key space && sleep 0.6
        TAB_LIMIT=10 tab_to "push button" "Enable AI Access" "启用 AI 访问" && xdotool key space && sleep 2
    else
        fail "$lang: Tab never reaches \"Agent API Server\""
    fi
    local code _
    for _ in $(seq 40); do
        code=$(curl -s -m 5 -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/api/v1/status")
        [ "$code" = 200 ] && break; sleep 0.5
    done
    [ "$code" = 200 ] || fail "$lang: the Agent API did not start after the switch"
    check_view "$lang" aic-agent-api

    # The skill prompt of the interface's language on the clipboard.
    printf 'before' | xclip -selection clipboard -i
    if TAB_LIMIT=40 tab_to "push button" "Vault Generator" "知识库生成"; then
        xdotool key space; sleep 1
        local clip; clip=$(xclip -selection clipboard -o 2>/dev/null)
        local want="$root/app/resources/skills/generate-fern-vault-$lang.txt"
        if [ "$clip" = "$(cat "$want")" ]; then
            echo "[$lang] the clipboard holds the $lang Vault Generator prompt ($(printf '%s' "$clip" | wc -c) bytes)"
        else
            fail "$lang: the clipboard does not hold the $lang Vault Generator prompt: $(printf '%s' "$clip" | head -c 80)"
        fi
        wait_snack "Vault Generator skill copied" "知识库生成技能已复制" >/dev/null || fail "$lang: no message after the copy"
    else
        fail "$lang: Tab never reaches \"Vault Generator\""
    fi

    # Both clients.
    aic_connect "$lang" "Claude Code"
    aic_connect "$lang" "Cursor"
    local token_in_settings; token_in_settings=$(ai_settings_json ai.agentApiToken)
    local bridge; bridge=$(cd "$(dirname "$program")" && pwd)/skerrow-mcp
    local claude cursor
    claude=$(aic_read "$home/.claude.json")
    cursor=$(aic_read "$home/.cursor/mcp.json")
    echo "[$lang] .claude.json: $claude"
    echo "[$lang] .cursor/mcp.json: $cursor"
    case "$claude" in "600 True $bridge http://127.0.0.1:$port/api/v1/mcp True") ;;
        *) fail "$lang: .claude.json is not as expected (want 600, the other server, $bridge)" ;; esac
    case "$cursor" in "640 True $bridge http://127.0.0.1:$port/api/v1/mcp True") ;;
        *) fail "$lang: Cursor's file is not as expected (want 640, the other server, $bridge)" ;; esac
    [ -L "$home/.cursor/mcp.json" ] || fail "$lang: Cursor's link became a plain file"
    grep -q 'other-secret' "$home/.claude.json" || fail "$lang: the other server's secret is gone"
    [ "$token_in_settings" = 'ai.agentApiToken=null' ] || fail "$lang: the settings file holds the token"

    # The client as Claude Code would start it: the written command and environment.
    local command env_url title="Client note $lang"
    read -r command env_url < <("$py" -c 'import json,sys
e = json.load(open(sys.argv[1]))["mcpServers"]["skerrow"]
print(e["command"], e["env"]["SKERROW_HTTP_URL"])' "$home/.claude.json")
    (cd "$build/tests/mcp_client" && env SKERROW_USE_KEYCHAIN=1 SKERROW_HTTP_URL="$env_url" MCP_NOTE_TITLE="$title" \
        timeout 240 node client.mjs stdio "$command") >"$out/aic-$lang-client.json" 2>"$out/aic-$lang-client.err"
    local ok tools
    read -r ok tools < <("$py" -c 'import json,sys
s = json.loads(open(sys.argv[1]).read().strip().splitlines()[-1] or "{}")
print(s.get("ok"), len(s.get("tools", [])))' "$out/aic-$lang-client.json" 2>/dev/null)
    echo "[$lang] the MCP client from the written entry: ok=$ok tools=$tools"
    [ "$ok" = True ] || fail "$lang: the MCP client from the written entry failed ($(tail -c 300 "$out/aic-$lang-client.err"))"
    xdotool key Escape; sleep 1
    local row
    for _ in $(seq 30); do row=$(FIND_TRIES=1 find_obj "list item" "$title*" 2>/dev/null) && [ -n "$row" ] && break; sleep 0.5; done
    if [ -n "$row" ]; then echo "[$lang] the note list shows \"$title\" over AT-SPI"
    else fail "$lang: the note the client made is not in the note list"; fi
    check_view "$lang" aic-note-listed
    stop_program
    end_pid "$stub"
    grep -rqF "$AIC_KEY" "$profile/data/skerrow-notes/app_settings.json" "$out/program-$lang-${CHECK:-check}.log" 2>/dev/null &&
        fail "$lang: the chat key stands in the settings file or the log"
}

# The settings centre opened by Ctrl+, at its AI section, by keyboard.
mcp_ai_settings_aic() {  # lang
    local lang=$1
    focus_window; sleep 1
    xdotool key ctrl+comma; sleep 1.5
    showing_now label "Settings" "设置中心" || { fail "$lang: Ctrl+, opened no settings centre"; return 1; }
    TAB_LIMIT=60 tab_to list "Settings sections" "设置分区" || { fail "$lang: Tab never reaches the settings rail"; return 1; }
    xdotool key Home; sleep 0.6
    for _ in $(seq 2 8); do xdotool key Down; sleep 0.6; done
    sleep 0.8
    showing_now "check box" "Enable AI Assistant" "启用 AI 助手" || { fail "$lang: the eighth rail entry shows no AI switch"; return 1; }
}
