# Settings → "AI Assistant" by keyboard on a fresh profile, against the stand-in of the local
# model server (tests/support/ai_standin.py): the rail reached by Tab, the section by arrows, AI
# switched on, "Ollama (Local)" chosen as the embedding provider at the stand-in's address,
# "Test Embedding Connection" answered with the check mark, the listed models read over AT-SPI
# from the open drop-down (grouped under their headings; the test and the list one request to
# the stand-in) and one chosen; then "Custom (OpenAI
# Compatible)" at the stand-in's OpenAI-compatible address with a key typed, tested again; "AI
# Tool Calling" on and "Max Tool Rounds" 25. app_settings.json is read back (provider, address,
# model, the two feature fields, and no key), the key found in the credential store.
# Then the chat model across a restart: the chat provider (OpenAI compatible, its key in the
# settings file as an older version left it) at the stand-in tested, a model chosen
# from the listed ones, Ctrl+Q, the program started again, and the model box read over AT-SPI
# names the chosen model (it read "Choose a model" with the model only in the manual field).
# English runs in the light theme, Chinese in the dark one.

. "$here/outside_checks/ai_common.sh"

AIS_KEY="sk-aisettingswalk-0123456789"

prepare_ai_settings() { notes_vault; }

ais_keyring_has() {  # entry
    local found
    found=$(gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
        --method org.freedesktop.Secret.Service.SearchItems "{'user': '$1'}" 2>&1)
    case "$found" in *"/org/freedesktop/secrets/collection/"*) return 0 ;; *) return 1 ;; esac
}

# How many requests for a path ending so reached the stand-in.
ais_asked() {  # url path-end
    curl -s -m 10 "$1/__requests" | "$py" -c 'import json,sys; print(sum(1 for r in json.load(sys.stdin) if r["path"].endswith(sys.argv[1])))' "$2"
}

# Presses Test and waits for its result; prints the result's name.
ais_test() {  # lang
    if ! TAB_LIMIT=40 tab_to "push button" "Test Embedding Connection" "测试嵌入连接"; then
        fail "$1: Tab never reaches \"Test Embedding Connection\" ($KEY_TO_MISS)"; return 1
    fi
    xdotool key space
    local line
    line=$(FIND_TRIES=60 find_obj label "Connection succeeded" "连接成功" "Connection failed" "连接失败") || return 1
    name_of "$line"
}

# The names shown in the open drop-down, one a line: the rows from its prompt on (the note list
# and the rail are lists too).
ais_popup_items() {  # dumpfile
    "$py" - "$1" <<'PY'
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1])]
rows = [o["name"] for o in rows if o["role"] in ("list item", "menu item") and o["name"] and "showing" in o["states"]]
start = next((i for i, n in enumerate(rows) if n in ("Choose a model", "选择模型")), len(rows))
print("\n".join(rows[start:]))
PY
}

# Settings by Ctrl+, and the AI section by the rail (Tab, then the eighth entry by arrows).
ais_open_section() {  # lang
    focus_window; sleep 1
    xdotool key ctrl+comma; sleep 1.5
    if ! showing_now label "Settings" "设置中心"; then fail "$1: Ctrl+, opened no settings centre"; return 1; fi
    if ! TAB_LIMIT=60 tab_to list "Settings sections" "设置分区"; then
        fail "$1: Tab never reaches the settings rail"; return 1
    fi
    xdotool key Home; sleep 0.6
    for _ in $(seq 2 8); do xdotool key Down; sleep 0.6; done
    sleep 0.8
}

# The showing model box's name (the chat group's, the first combo box after the provider's).
ais_model_box() {  # dumpfile
    "$py" - "$1" <<'PY'
import json, sys
objs = [json.loads(l) for l in open(sys.argv[1])]
boxes = [o for o in objs if o["role"] == "combo box"]
names = [o.get("name") or "" for o in boxes]
# The chat group's boxes come first: provider, model.
print(names[1] if len(names) > 1 else "")
PY
}

ais_model_restart() {  # lang url theme
    local lang=$1 url=$2 theme=$3
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"$theme\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false,
 \"ai\": {\"enabled\": true, \"providerType\": \"custom\", \"baseUrl\": \"$url/v1\", \"apiKey\": \"$AIS_KEY\"}},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" ais-model-unlock || { stop_program; return; }
    ais_open_section "$lang" || { stop_program; return; }
    if ! TAB_LIMIT=30 tab_to "push button" "Test Connection" "测试连接"; then
        fail "$lang: Tab never reaches the chat group's Test Connection ($KEY_TO_MISS)"; stop_program; return
    fi
    xdotool key space
    local line said
    line=$(FIND_TRIES=60 find_obj label "Connection succeeded" "连接成功" "Connection failed" "连接失败") && said=$(name_of "$line")
    echo "[$lang] Test Connection of the chat provider at $url: ${said:-no result}"
    case "$said" in "Connection succeeded"|"连接成功") ;; *)
        check_view "$lang" ais-model-test-failed
        fail "$lang: the chat test at the stand-in says \"${said:-nothing}\""; stop_program; return ;; esac
    sleep 2
    # The chat group's box stands before its refresh button (the embedding group has one too).
    if ! TAB_LIMIT=30 tab_to "push button" "Refresh model list" "刷新模型列表"; then
        check_view "$lang" ais-model-no-box
        fail "$lang: no chat model list after the test ($KEY_TO_MISS)"; stop_program; return
    fi
    xdotool key shift+Tab; sleep 0.5
    case "$(focused)" in *'"combo box"'*) ;; *) fail "$lang: before the refresh button stands no model box ($(describe_focus))"; stop_program; return ;; esac
    xdotool key alt+Down; sleep 1.2
    shot "$out/$lang-ais-model-list.png"
    xdotool type --delay 40 "stand-in"; sleep 0.5
    xdotool key Return; sleep 2
    local chosen; chosen=$(ai_settings_json ai.model)
    echo "[$lang] chat model chosen: $chosen"
    case "$chosen" in 'ai.model="stand-in'*) ;; *) fail "$lang: the chosen chat model is not stored ($chosen)"; stop_program; return ;; esac
    check_view "$lang" ais-model-chosen
    xdotool key Escape; sleep 1
    focus_window; xdotool key ctrl+q; sleep 1.5
    # The quit asks first.
    if FIND_TRIES=4 find_obj "push button" "Quit" "退出" >/dev/null; then
        TAB_LIMIT=10 tab_to "push button" "Quit" "退出" && xdotool key space
    fi
    program_ended "$lang" "Ctrl+Q" || { fail "$lang: Ctrl+Q did not end the program"; stop_program; }
    # Started again on the same profile: the box names the stored model.
    env HOME="$profile/home" XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" \
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb \
        "$program" >"$out/program-$lang-ai-settings-again.log" 2>&1 &
    ppid=$!
    own_pid "$ppid"
    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" ais-model-unlock-again || { stop_program; return; }
    ais_open_section "$lang" || { stop_program; return; }
    check_view "$lang" ais-model-restarted
    local box model; box=$(ais_model_box "$out/$lang-ais-model-restarted.jsonl")
    model=$(sed 's/^ai.model="\(.*\)"$/\1/' <<<"$chosen")
    echo "[$lang] after the restart the model box reads \"$box\" (stored: $model)"
    [ "$box" = "$model" ] || fail "$lang: after the restart the model box reads \"$box\", not the chosen $model"
    xdotool key Escape; sleep 1
    stop_program
}

check_ai_settings() {  # lang
    local lang=$1 theme=light
    [ "$lang" = zh ] && theme=dark
    local so="$out/$lang-ais-standin.out"
    "$py" "$root/tests/support/ai_standin.py" --port 0 --delay 0 >"$so" 2>&1 &
    local stub=$! url=""
    own_pid "$stub"
    for _ in $(seq 50); do url=$(head -1 "$so" 2>/dev/null); [ -n "$url" ] && break; sleep 0.1; done
    [ -n "$url" ] || { fail "$lang: the stand-in did not start"; return; }
    url=${url%/}
    local hostport=${url#http://}
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"$theme\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" ais-unlock || { stop_program; end_pid "$stub"; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: no vault opened"; stop_program; end_pid "$stub"; return; }
    focus_window; sleep 1
    xdotool key ctrl+comma; sleep 1.5
    if ! showing_now label "Settings" "设置中心"; then fail "$lang: Ctrl+, opened no settings centre"; stop_program; end_pid "$stub"; return; fi
    # The rail by Tab, "AI Assistant" by arrows (the eighth entry without developer mode).
    if ! TAB_LIMIT=60 tab_to list "Settings sections" "设置分区"; then
        fail "$lang: Tab never reaches the settings rail"; stop_program; end_pid "$stub"; return
    fi
    xdotool key Home; sleep 0.6
    for _ in $(seq 2 8); do xdotool key Down; sleep 0.6; done
    sleep 0.8
    if ! showing_now "check box" "Enable AI Assistant" "启用 AI 助手"; then
        fail "$lang: the eighth rail entry shows no AI switch"; stop_program; end_pid "$stub"; return
    fi
    FIND_TRIES=1 find_obj "list item" "AI Assistant" "AI 助手" >/dev/null || fail "$lang: the rail has no \"AI Assistant\" entry"
    check_view "$lang" ais-off
    showing_now "combo box" "Same as Chat AI" "与聊天 AI 相同" && fail "$lang: with AI off the embedding group shows"

    # The switch on: the groups show.
    if TAB_LIMIT=20 tab_to "check box" "Enable AI Assistant" "启用 AI 助手"; then
        xdotool key space; sleep 1.5
        echo "[$lang] AI switched on: $(ai_settings_json ai.enabled)"
    else
        fail "$lang: Tab never reaches the AI switch"
    fi
    # The provider drop-down is named by its value (its label names it through the relation).
    if TAB_LIMIT=20 tab_to "combo box" "Same as Chat AI" "与聊天 AI 相同"; then
        xdotool key Down; sleep 1.5
        echo "[$lang] embedding provider by Down: $(ai_settings_json ai.embeddingProviderType ai.embeddingBaseUrl)"
    else
        fail "$lang: Tab never reaches the embedding provider ($KEY_TO_MISS)"
    fi
    showing_now "combo box" "Ollama (Local)" "Ollama (本地)" || fail "$lang: the provider does not read \"Ollama (Local)\""
    showing_now "password text" "API Key" "API 密钥" && fail "$lang: the local provider shows a key field"
    if TAB_LIMIT=10 tab_to text "Base URL" "服务地址"; then
        xdotool key ctrl+a; type_text "$hostport"; sleep 0.8
    else
        fail "$lang: Tab never reaches the embedding address"
    fi
    local said asked_before
    asked_before=$(ais_asked "$url" /api/tags)
    if said=$(ais_test "$lang"); then
        echo "[$lang] Test Embedding Connection at $url: $said"
        case "$said" in "Connection succeeded"|"连接成功") ;; *) fail "$lang: the test at the stand-in says \"$said\"" ;; esac
    else
        fail "$lang: the test shows no result"
    fi
    sleep 1.5
    echo "[$lang] stored: $(ai_settings_json ai.embeddingProviderType ai.embeddingBaseUrl)"
    case "$(ai_settings_json ai.embeddingBaseUrl)" in *"\"$url\""*) ;; *) fail "$lang: the address stored is not the stand-in's" ;; esac
    check_view "$lang" ais-ollama-tested

    # The listed models, read from the open drop-down; one chosen by typing its name.
    # From the test button, or from the top when the answer took the focus away: the chat
    # provider group comes first.
    if TAB_LIMIT=30 tab_to "combo box" "Choose a model" "选择模型"; then
        xdotool key alt+Down; sleep 1.2
        "$py" "$dump" --app Skerrow --wait 2 --showing >"$out/$lang-ais-models.jsonl" 2>/dev/null
        shot "$out/$lang-ais-models-open.png"
        local items; items=$(ais_popup_items "$out/$lang-ais-models.jsonl" | paste -sd '|')
        echo "[$lang] the model list reads: $items"
        # The list shown came with the test's one answer: the server was not asked again.
        local asked=$(( $(ais_asked "$url" /api/tags) - asked_before ))
        echo "[$lang] model-list requests for the test and the list: $asked"
        [ "$asked" = 1 ] || fail "$lang: the test and the list asked the server $asked times, not once"
        case "$items" in
            "Choose a model|— Embedding Models —|stand-in-embed|— Other Models —|stand-in"|"选择模型|— 嵌入模型 —|stand-in-embed|— 其他模型 —|stand-in") ;;
            *) fail "$lang: the model list is not grouped as expected" ;;
        esac
        xdotool type --delay 40 "stand-in-e"; sleep 0.5
        xdotool key Return; sleep 1.5
        echo "[$lang] model chosen: $(ai_settings_json ai.embeddingModel)"
        [ "$(ai_settings_json ai.embeddingModel)" = 'ai.embeddingModel="stand-in-embed"' ] || fail "$lang: the chosen model is not stored"
    else
        fail "$lang: no model drop-down after the test ($KEY_TO_MISS)"
    fi

    # A provider with a key: the key goes to the credential store, never to the file.
    if TAB_LIMIT=20 key_to shift+Tab "combo box" "Ollama (Local)" "Ollama (本地)"; then
        xdotool key End; sleep 1.5
        echo "[$lang] provider by End: $(ai_settings_json ai.embeddingProviderType)"
    else
        fail "$lang: Shift+Tab never reaches the provider drop-down"
    fi
    if TAB_LIMIT=10 tab_to text "Base URL" "服务地址"; then
        xdotool key ctrl+a; type_text "$url/v1"; sleep 0.8
    else
        fail "$lang: Tab never reaches the custom provider's address"
    fi
    if TAB_LIMIT=10 tab_to "password text" "API Key" "API 密钥"; then
        type_text "$AIS_KEY"; sleep 1
    else
        fail "$lang: Tab never reaches the key field"
    fi
    if said=$(ais_test "$lang"); then
        echo "[$lang] Test Embedding Connection at $url/v1: $said"
        case "$said" in "Connection succeeded"|"连接成功") ;; *) fail "$lang: the OpenAI-compatible test says \"$said\"" ;; esac
    else
        fail "$lang: the second test shows no result"
    fi
    sleep 1.5
    check_view "$lang" ais-custom-tested

    # The features: tool calling on, then the rounds from 10 to 25 by two Downs.
    if TAB_LIMIT=60 tab_to "check box" "AI Tool Calling" "AI 工具调用"; then
        xdotool key space; sleep 1.5
        if TAB_LIMIT=5 tab_to "combo box" "10"; then
            xdotool key Down; sleep 1.2; xdotool key Down; sleep 1.5
        else
            fail "$lang: Tab never reaches \"Max Tool Rounds\" at 10 ($KEY_TO_MISS)"
        fi
    else
        fail "$lang: Tab never reaches \"AI Tool Calling\""
    fi
    showing_now "combo box" "25" || fail "$lang: \"Max Tool Rounds\" does not read 25"
    check_view "$lang" ais-features
    xdotool key Escape; sleep 1
    stop_program

    local stored; stored=$(ai_settings_json ai.enabled ai.embeddingProviderType ai.embeddingBaseUrl ai.embeddingModel \
        aiToolCallingEnabled aiMaxToolRounds ai.embeddingApiKey)
    echo "[$lang] app_settings.json: $stored"
    case "$stored" in
        "ai.enabled=true ai.embeddingProviderType=\"custom\" ai.embeddingBaseUrl=\"$url/v1\" ai.embeddingModel=\"stand-in-embed\" aiToolCallingEnabled=true aiMaxToolRounds=25 ai.embeddingApiKey=null") ;;
        *) fail "$lang: the stored settings are not the ones chosen" ;;
    esac
    grep -rqF "$AIS_KEY" "$profile" "$out/program-$lang-${CHECK:-check}.log" 2>/dev/null &&
        fail "$lang: the key stands in the profile's files or the log"
    if ais_keyring_has ai-embedding-api-key; then
        echo "[$lang] the key is in the credential store (ai-embedding-api-key)"
    else
        fail "$lang: no ai-embedding-api-key entry in the credential store"
    fi
    ais_model_restart "$lang" "$url" "$theme"
    end_pid "$stub"
}
