# Settings → AI → "Agent API" by keyboard on a fresh profile and keyring: the server switch on,
# the consent dialog ticked and accepted by keyboard, then the server from outside with curl:
# status 200, no token 401, a foreign Host and an Origin 403, a declared oversize POST 413 at
# once; the token read with secret-tool from the keyring and found in neither app_settings.json
# nor the program's log; Pause → 403 "ai_paused"; Regenerate: the old token 401, the new one let
# through; the activity rows and the group's controls read by name over AT-SPI; "Allow LAN access"
# on: the certificate's SHA-256 fingerprint shown at once (before any restart) and after Restart
# (read over AT-SPI) equals the one
# openssl computes from the identity secret-tool finds in the keyring, its key in neither
# app_settings.json nor the log, and plain HTTP still answers on 127.0.0.1. English runs in the
# light theme, Chinese in the dark one. A note created from Markdown over REST shows in the
# note list and is read back from the stored vault; nested tags, a reminder (its file in the
# vault), a batch (its note in the note list), link resolution, an upload under a safe name,
# the event stream while the note changes and the AI chat's failure are driven over REST too.
# With "Allow modify" off a second upload of one name gets a free name and the first stays;
# 10,000 tags, 20,000 alert offsets, a chunked 9 MiB body and an array body are refused as the
# client's errors; last, thirty calls without a token leave the right token let through on
# REST and MCP.

prepare_agent_api() { notes_vault; }

aapi_free_port() { "$py" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# "status body" of one request; more curl arguments after the path.
aapi_curl() {  # method path [curl args...]
    local method=$1 path=$2; shift 2
    local body="$out/aapi-curl.body"
    local code
    code=$(curl -s -m 10 -o "$body" -w '%{http_code}' -X "$method" "http://127.0.0.1:$aapi_port$path" "$@")
    echo "$code $(cat "$body" 2>/dev/null)"
}

aapi_json() {  # key...: values of the "ai" group of app_settings.json
    "$py" - "$profile/data/skerrow-notes/app_settings.json" "$@" <<'PY'
import json, sys
ai = json.load(open(sys.argv[1])).get("app", {}).get("ai", {})
print(" ".join("%s=%s" % (k, json.dumps(ai.get(k))) for k in sys.argv[2:]))
PY
}

aapi_token() { secret-tool lookup user agent-api-token server skerrow-notes 2>/dev/null; }

# A POST that declares 9,000,000 bytes and sends none: the answer must come without the body.
aapi_oversize() {
    "$py" - "$aapi_port" "$1" <<'PY'
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=10)
s.sendall(("POST /api/v1/notes HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nAuthorization: Bearer %s\r\n"
           "Content-Type: application/json\r\nContent-Length: 9000000\r\n\r\n" % (sys.argv[1], sys.argv[2])).encode())
data = b""
try:
    while b"\r\n\r\n" not in data or len(data) < 40:
        chunk = s.recv(4096)
        if not chunk: break
        data += chunk
except socket.timeout:
    pass
print(data.split(b"\r\n", 1)[0].decode(errors="replace"), data.split(b"\r\n\r\n", 1)[-1].decode(errors="replace"))
PY
}

# The fingerprint field's text (its accessible description), once it holds one.
aapi_fingerprint_shown() {
    local said _
    for _ in $(seq 40); do
        said=$(FIND_TRIES=2 find_obj text "Certificate SHA-256 fingerprint" "证书 SHA-256 指纹" |
            "$py" -c 'import json,sys; print(json.loads(sys.stdin.read() or "{}").get("description", ""))')
        [ -n "$said" ] && break
        sleep 0.5
    done
    echo "$said"
}

# The stored notes as JSON lines (id, title, tags, doc|text), read from the vault on disk.
aapi_stored() {  # file
    "$bench" --check --vault "$vault" --password-file "$vault.password" --notes-out "$1" >"$1.check.json" 2>"$1.check.err"
}

# A note created from Markdown over REST: in the running program's note list (AT-SPI) and in
# the stored vault with its text and tag; an id that decodes to a path is 404.
aapi_rest_note() {  # lang token
    local lang=$1 token=$2 title="REST heron $1"
    local body="{\"title\":\"$title\",\"content\":\"# Heron\\n\\nSeen from the API $lang\",\"tags\":[\"Wading\"]}"
    local said; said=$(aapi_curl POST /api/v1/notes -H "Authorization: Bearer $token" -H 'Content-Type: application/json' --data "$body")
    aapi_expect "$lang" "POST /notes from Markdown" '201 {"id":"' "$said"
    local id; id=$("$py" -c 'import json,sys; print(json.loads(sys.argv[1].split(" ",1)[1]).get("id",""))' "$said" 2>/dev/null)
    aapi_expect "$lang" "GET the new note" '200 {"id":"'"$id"'"' \
        "$(aapi_curl GET "/api/v1/notes/$id" -H "Authorization: Bearer $token")"
    aapi_expect "$lang" "GET ..%2F..%2Fx" '404 {"error":"Not found"}' \
        "$(aapi_curl GET "/api/v1/notes/..%2F..%2Fx" -H "Authorization: Bearer $token")"
    local row _
    for _ in $(seq 30); do row=$(FIND_TRIES=1 find_obj "list item" "$title*" 2>/dev/null) && [ -n "$row" ] && break; sleep 0.5; done
    if [ -n "$row" ]; then echo "[$lang] the note list shows \"$title\" over AT-SPI"
    else fail "$lang: the note made over REST is not in the note list"; fi
    local stored="$out/aapi-$lang-stored.jsonl" found=""
    for _ in $(seq 20); do
        if aapi_stored "$stored"; then
            found=$("$py" - "$stored" "$id" "$lang" <<'PY'
import json, sys
for line in open(sys.argv[1]):
    n = json.loads(line)
    if n.get("id") == sys.argv[2] and "Seen from the API " + sys.argv[3] in json.dumps(n, ensure_ascii=False):
        print(n.get("title"), n.get("tags"))
PY
)
            [ -n "$found" ] && break
        fi
        sleep 1
    done
    if [ -n "$found" ]; then echo "[$lang] the stored vault holds the REST note: $found"
    else fail "$lang: the stored vault does not hold the REST note with its text ($(head -1 "$stored.check.err" 2>/dev/null))"; fi
    # The running program's search index takes the new note in: found by a word of its text.
    local searched=""
    for _ in $(seq 30); do
        searched=$(aapi_curl GET "/api/v1/search?q=seen+from+the+API+$lang" -H "Authorization: Bearer $token")
        case "$searched" in *"\"id\":\"$id\""*) break ;; esac
        sleep 0.5
    done
    aapi_expect "$lang" "GET /search for the REST note's text" '200 {"results":[{"id":"'"$id"'"' "$searched"
    check_view "$lang" aapi-rest-note
}

aapi_field() {  # "status body" python-expression-over-o: prints the expression's value
    "$py" -c 'import json,sys; o=json.loads(sys.argv[1].split(" ",1)[1]); print(eval(sys.argv[2]))' "$1" "$2" 2>/dev/null
}

# The other REST routes on the running program: nested tags ensured, a reminder stored in the
# vault's reminder folder, a batch of notes shown in the note list, wiki links resolved, an
# attachment whose name climbed folders stored under a safe name, the event stream followed
# with curl -N while a note changes, and the AI chat's failure while its AI server is away.
aapi_rest_routes() {  # lang token
    local lang=$1 token=$2 said id _
    local auth="Authorization: Bearer $token" json='Content-Type: application/json'
    said=$(aapi_curl POST /api/v1/tags/ensure -H "$auth" -H "$json" \
        --data "{\"tags\":[{\"name\":\"Herons $lang\",\"parents\":[\"Birds $lang\"],\"color\":\"blue\"}]}")
    aapi_expect "$lang" "POST /tags/ensure nested" '200 {"results":[{"name":"Herons '"$lang"'"' "$said"
    said=$(aapi_curl GET /api/v1/tags -H "$auth")
    [ "$(aapi_field "$said" '[p["name"] for t in o["tags"] if t["name"]=="Herons '"$lang"'" for p in t["parents"]]')" = "['Birds $lang']" ] ||
        fail "$lang: GET /tags shows no \"Herons $lang\" under \"Birds $lang\": $said"

    said=$(aapi_curl POST /api/v1/reminders -H "$auth" -H "$json" --data '{"startAt":"2031-05-01T09:00:00","title":"API reminder '"$lang"'"}')
    aapi_expect "$lang" "POST /reminders" '201 {"id":"' "$said"
    id=$(aapi_field "$said" 'o["id"]')
    if ls "$vault/reminders/$id".json* >/dev/null 2>&1; then echo "[$lang] the reminder's file is in the vault"
    else fail "$lang: no file for reminder $id in $vault/reminders"; fi
    said=$(aapi_curl GET /api/v1/reminders -H "$auth")
    case "$said" in *"\"id\":\"$id\""*) echo "[$lang] GET /reminders lists it" ;; *) fail "$lang: GET /reminders: $said" ;; esac

    said=$(aapi_curl POST /api/v1/batch -H "$auth" -H "$json" --data '{"resolveWikiLinks":true,"operations":[
        {"id":"a","method":"POST","path":"/notes","body":{"title":"Batch linker '"$lang"'","content":"see [[Batch target '"$lang"']]"}},
        {"id":"b","method":"POST","path":"/tags/ensure","body":{"tags":[{"name":"Batch tag '"$lang"'"}]}},
        {"id":"c","method":"POST","path":"/notes","body":{"title":"Batch target '"$lang"'","tags":["Batch tag '"$lang"'"]}},
        {"id":"d","method":"DELETE","path":"/notes/x"}]}')
    aapi_expect "$lang" "POST /batch" '200 {"results":[' "$said"
    [ "$(aapi_field "$said" '[r["status"] for r in o["results"]]')" = "[201, 200, 201, 400]" ] ||
        fail "$lang: the batch's statuses: $said"
    [ "$(aapi_field "$said" 'o["wikiLinks"]["totalResolved"]')" = 1 ] || fail "$lang: the batch resolved no link: $said"
    local row=""
    for _ in $(seq 30); do row=$(FIND_TRIES=1 find_obj "list item" "Batch target $lang*" 2>/dev/null) && [ -n "$row" ] && break; sleep 0.5; done
    if [ -n "$row" ]; then echo "[$lang] the note list shows the batch's note over AT-SPI"
    else fail "$lang: the batch's note is not in the note list"; fi
    said=$(aapi_curl POST /api/v1/links/resolve -H "$auth" -H "$json" --data '{"dryRun":true}')
    aapi_expect "$lang" "POST /links/resolve (dry run)" '200 {"resolved":[' "$said"

    local rest; rest=$(aapi_curl GET /api/v1/notes -H "$auth")
    id=$(aapi_field "$rest" '[n["id"] for n in o["notes"] if n["title"]=="REST heron '"$lang"'"][0]')
    aapi_heron_id=$id
    said=$(aapi_curl POST "/api/v1/notes/$id/resources" -H "$auth" -H "$json" \
        --data "{\"data\":\"$(printf 'heron bytes' | base64)\",\"filename\":\"../../.x\"}")
    aapi_expect "$lang" "POST a resource named ../../.x" '201 {"resourceId":"x","url":"att://x"' "$said"
    if ls "$vault/notes/attachments/$id/" 2>/dev/null | grep -q '^x'; then echo "[$lang] the attachment is in the note's folder"
    else fail "$lang: no attachment x in the note's folder"; fi
    [ -e "$vault/x.enc" ] || [ -e "$vault/notes/x.enc" ] && fail "$lang: an attachment left the note's folder"

    # The event stream while the note changes.
    local events="$out/aapi-$lang-events.txt"
    curl -s -N -m 30 -H "$auth" "http://127.0.0.1:$aapi_port/api/v1/events" >"$events" 2>/dev/null &
    local follower=$!; own_pid "$follower"
    for _ in $(seq 40); do grep -q '^event: connected' "$events" 2>/dev/null && break; sleep 0.25; done
    said=$(aapi_curl PATCH "/api/v1/notes/$id" -H "$auth" -H "$json" --data '{"append":"More from the stream '"$lang"'","addTags":["Streamed"]}')
    aapi_expect "$lang" "PATCH append and addTags" '200 {"ok":true,"updatedFields":["append","tags"]}' "$said"
    for _ in $(seq 60); do grep -q "^event: note_updated" "$events" 2>/dev/null && break; sleep 0.5; done
    end_pid "$follower"
    if grep -q '^event: connected' "$events" && grep -q "^event: note_updated" "$events"; then
        echo "[$lang] /events: $(grep -c '^event:' "$events") events, connected and note_updated among them"
    else fail "$lang: /events gave: $(head -c 300 "$events")"; fi

    # The profile's AI service has no server to reach: streamed, an "error" event and no "done";
    # not streamed, the failure's status with its text.
    said=$(aapi_curl POST /api/v1/ai/chat -H "$auth" -H "$json" --data '{"userPrompt":"hello"}')
    aapi_expect "$lang" "POST /ai/chat with its AI server away" $'200 event: error\ndata: {"error":"' "$said"
    case "$said" in *"event: done"*) fail "$lang: /ai/chat ended a failed answer with \"done\"" ;; esac
    said=$(aapi_curl POST /api/v1/ai/chat -H "$auth" -H "$json" --data '{"userPrompt":"hello","stream":false}')
    aapi_expect "$lang" "POST /ai/chat not streamed with its AI server away" '500 {"error":"' "$said"
    aapi_expect "$lang" "POST /ai/chat without a prompt" '400 {"error":"userPrompt is required"}' \
        "$(aapi_curl POST /api/v1/ai/chat -H "$auth" -H "$json" --data '{"userPrompt":""}')"
}

# With "Allow modify" off an upload named like a file the note holds gets a free name (it
# replaced the note's picture); the answer's savedPath is the vault's own; a request over its
# caps is refused at once with 400 naming the limit, a chunked body past 8 MiB with 413.
aapi_upload_and_caps() {  # lang token
    local lang=$1 token=$2 said id=$aapi_heron_id first second name
    local auth="Authorization: Bearer $token" json='Content-Type: application/json'
    [ -n "$id" ] || { fail "$lang: no REST note to upload into"; return; }
    if ! TAB_LIMIT=80 tab_to "check box" "Allow modify (update notes, tags)" "允许修改（更新笔记、标签）"; then
        fail "$lang: Tab never reaches \"Allow modify\""; return
    fi
    xdotool key space; sleep 1.5
    [ "$(aapi_json agentApiAllowModify)" = "agentApiAllowModify=false" ] || fail "$lang: \"Allow modify\" off was not stored"
    first=$(aapi_curl POST "/api/v1/notes/$id/resources" -H "$auth" -H "$json" \
        --data "{\"data\":\"$(printf 'the first picture' | base64)\",\"filename\":\"photo.png\"}")
    aapi_expect "$lang" "upload photo.png with Modify off" '201 {"resourceId":"photo.png"' "$first"
    second=$(aapi_curl POST "/api/v1/notes/$id/resources" -H "$auth" -H "$json" \
        --data "{\"data\":\"$(printf 'another picture' | base64)\",\"filename\":\"photo.png\"}")
    aapi_expect "$lang" "photo.png again with Modify off: a new name" '201 {"resourceId":"photo-1.png"' "$second"
    local names; names=$(ls "$vault/notes/attachments/$id/" 2>/dev/null | tr '\n' ' ')
    echo "[$lang] the note's files: $names"
    for name in photo.png.enc photo-1.png.enc; do
        case " $names " in *" $name "*) ;; *) fail "$lang: the note's folder holds no $name: $names" ;; esac
    done
    local saved; saved=$(aapi_field "$second" 'o["savedPath"]')
    echo "[$lang] savedPath: $saved"
    case "$saved" in /*|*"$vault"*|"") fail "$lang: savedPath \"$saved\" is not inside the vault's own folder" ;; esac
    [ -f "$vault/$saved" ] || fail "$lang: savedPath \"$saved\" names no file of the vault"
    check_view "$lang" aapi-modify-off
    if TAB_LIMIT=80 tab_to "check box" "Allow modify (update notes, tags)" "允许修改（更新笔记、标签）"; then
        xdotool key space; sleep 1.5
    fi
    [ "$(aapi_json agentApiAllowModify)" = "agentApiAllowModify=true" ] || fail "$lang: \"Allow modify\" on again was not stored"

    local many; many=$("$py" -c 'import json; print(json.dumps({"title": "Many tags", "tags": ["t%d" % i for i in range(10000)]}))')
    aapi_expect "$lang" "POST /notes with 10,000 tags" '400 {"error":"Too many tags: 10000 (max 200)"}' \
        "$(aapi_curl POST /api/v1/notes -H "$auth" -H "$json" --data "$many")"
    local alerts; alerts=$("$py" -c 'import json; print(json.dumps({"startAt": "2020-01-01T09:00:00", "alertsBefore": list(range(20000))}))')
    aapi_expect "$lang" "POST /reminders with 20,000 alert offsets" '400 {"error":"Too many alertsBefore: 20000 (max 16)"}' \
        "$(aapi_curl POST /api/v1/reminders -H "$auth" -H "$json" --data "$alerts")"
    head -c 9437184 /dev/zero | tr '\0' ' ' >"$out/aapi-9mib.json"
    aapi_expect "$lang" "a chunked 9 MiB POST" '413 {"error":"Request body exceeds limit (8192KB)"}' \
        "$(aapi_curl POST /api/v1/notes -H "$auth" -H "$json" -H 'Transfer-Encoding: chunked' --data-binary @"$out/aapi-9mib.json")"
    aapi_expect "$lang" "an array body" '400 {"error":"Request body must be a JSON object"}' \
        "$(aapi_curl POST /api/v1/notes -H "$auth" -H "$json" --data '[{"title":"x"}]')"
}

# Thirty calls without a token from this process (every local one is 127.0.0.1): failures are
# slowed, the right token is still let through over REST and MCP (it got 429 for a minute).
aapi_limiter() {  # lang token
    local lang=$1 token=$2 _
    local auth="Authorization: Bearer $token" json='Content-Type: application/json'
    for _ in $(seq 30); do aapi_curl GET /api/v1/notes >/dev/null; done
    aapi_expect "$lang" "a 31st call without a token" '429 {"error":"Too Many Requests"' "$(aapi_curl GET /api/v1/tags)"
    aapi_expect "$lang" "the right token after 30 calls without one (REST)" '200 {"tags":[' \
        "$(aapi_curl GET /api/v1/tags -H "$auth")"
    aapi_expect "$lang" "the right token after 30 calls without one (MCP)" '200 {"jsonrpc":"2.0","id":1,"result":{}}' \
        "$(aapi_curl POST /api/v1/mcp -H "$auth" -H "$json" --data '{"jsonrpc":"2.0","id":1,"method":"ping"}')"
    aapi_expect "$lang" "still without a token" '429' "$(aapi_curl GET /api/v1/tags)"
}

aapi_expect() {  # lang what expected-prefix actual
    echo "[$1] $2: $4"
    case "$4" in "$3"*) ;; *) fail "$1: $2 answered \"$4\", not \"$3\"" ;; esac
}

check_agent_api() {  # lang
    local lang=$1 theme=light
    [ "$lang" = zh ] && theme=dark
    aapi_port=$(aapi_free_port)
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"$theme\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false,
 \"ai\": {\"enabled\": true, \"agentApiPort\": $aapi_port}},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" aapi-unlock || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: no vault opened"; stop_program; return; }
    focus_window; sleep 1
    xdotool key ctrl+comma; sleep 1.5
    if ! showing_now label "Settings" "设置中心"; then fail "$lang: Ctrl+, opened no settings centre"; stop_program; return; fi
    if ! TAB_LIMIT=60 tab_to list "Settings sections" "设置分区"; then
        fail "$lang: Tab never reaches the settings rail"; stop_program; return
    fi
    xdotool key Home; sleep 0.6
    for _ in $(seq 2 8); do xdotool key Down; sleep 0.6; done
    sleep 0.8
    if ! TAB_LIMIT=80 tab_to "check box" "Agent API Server" "Agent API 服务器"; then
        fail "$lang: Tab never reaches the \"Agent API Server\" switch"; stop_program; return
    fi
    check_view "$lang" aapi-off
    showing_now "check box" "Pause AI Access" "暂停 AI 访问" && fail "$lang: with the server off the privacy card shows"
    xdotool key space; sleep 1.5
    # The consent dialog: Enable stays off until the box is ticked.
    if ! FIND_TRIES=20 find_obj "check box" "I understand and want to enable AI access" "我已了解并希望启用 AI 访问" >/dev/null; then
        fail "$lang: turning the server on showed no consent dialog"; stop_program; return
    fi
    check_view "$lang" aapi-consent
    local enable
    enable=$(FIND_TRIES=3 find_obj "push button" "Enable AI Access" "启用 AI 访问")
    if has_state "$enable" enabled; then fail "$lang: \"Enable AI Access\" is enabled before the box is ticked"; fi
    if TAB_LIMIT=10 tab_to "check box" "I understand and want to enable AI access" "我已了解并希望启用 AI 访问"; then
        xdotool key space; sleep 0.6
    else
        fail "$lang: Tab never reaches the consent box"
    fi
    if TAB_LIMIT=10 tab_to "push button" "Enable AI Access" "启用 AI 访问"; then
        xdotool key space; sleep 2
    else
        fail "$lang: Tab never reaches \"Enable AI Access\""
    fi
    echo "[$lang] stored: $(aapi_json agentApiEnabled agentApiConsentGiven)"
    [ "$(aapi_json agentApiEnabled agentApiConsentGiven)" = "agentApiEnabled=true agentApiConsentGiven=true" ] ||
        fail "$lang: accepting did not store the switch and the consent"

    local said _
    for _ in $(seq 40); do said=$(aapi_curl GET /api/v1/status); [ "${said%% *}" = 200 ] && break; sleep 0.5; done
    aapi_expect "$lang" "GET /status without a token" '200 {"server_status":"ok"' "$said"
    aapi_expect "$lang" "GET /notes without a token" '401 {"error":"Unauthorized"}' "$(aapi_curl GET /api/v1/notes)"
    aapi_expect "$lang" "a foreign Host" '403 {"error":"Forbidden host"}' \
        "$(aapi_curl GET /api/v1/status -H "Host: evil.example:$aapi_port")"
    aapi_expect "$lang" "an Origin" '403 {"error":"Origin not allowed"}' \
        "$(aapi_curl GET /api/v1/status -H "Origin: http://evil.example")"
    local token; token=$(aapi_token)
    if [ ${#token} != 64 ]; then fail "$lang: secret-tool found no 64-character token (\"${#token}\" characters)"; fi
    aapi_expect "$lang" "GET /notes with the keyring's token" '200 {"notes":[' \
        "$(aapi_curl GET /api/v1/notes -H "Authorization: Bearer $token")"
    aapi_rest_note "$lang" "$token"
    aapi_rest_routes "$lang" "$token"
    aapi_expect "$lang" "a declared 9,000,000-byte POST" 'HTTP/1.1 413 Payload Too Large {"error":"Payload Too Large","maxBytes":8388608}' \
        "$(aapi_oversize "$token")"
    local settings_file="$profile/data/skerrow-notes/app_settings.json"
    if [ -n "$token" ] && grep -qF "$token" "$settings_file"; then fail "$lang: the token is in app_settings.json"; fi
    if [ -n "$token" ] && grep -qF "$token" "$out/program-$lang-${CHECK:-check}.log"; then fail "$lang: the token is in the log"; fi
    [ -n "$token" ] && echo "[$lang] the token is in neither app_settings.json nor the log"

    # The group with the server on.
    check_view "$lang" aapi-on
    for control in "check box|Allow read (list, get, search)|允许读取（列表、详情、搜索）" \
                   "check box|Allow delete (notes, tags, reminders)|允许删除（笔记、标签、提醒）" \
                   "check box|Disable AI Access for this vault|禁用此库的 AI 访问" \
                   "push button|Restart Server|重启服务器" "push button|Copy token|复制令牌"; do
        IFS='|' read -r role en zh <<<"$control"
        showing_now "$role" "$en" "$zh" || fail "$lang: no $role \"$en\" in the group"
    done

    aapi_upload_and_caps "$lang" "$token"

    # Pause: every call refused.
    if TAB_LIMIT=60 tab_to "check box" "Pause AI Access" "暂停 AI 访问"; then
        xdotool key space; sleep 1.5
        aapi_expect "$lang" "GET /notes while paused" '403 {"error":"ai_paused"}' \
            "$(aapi_curl GET /api/v1/notes -H "Authorization: Bearer $token")"
        FIND_TRIES=5 find_obj label "AI Access is paused — toggle off to resume." "AI 访问已暂停 — 关闭暂停以恢复。" >/dev/null ||
            fail "$lang: no paused banner"
        check_view "$lang" aapi-paused
        if TAB_LIMIT=60 tab_to "check box" "Pause AI Access" "暂停 AI 访问"; then xdotool key space; sleep 1.5; fi
    else
        fail "$lang: Tab never reaches \"Pause AI Access\""
    fi

    # Regenerate: the old token no longer opens, the new one does.
    if TAB_LIMIT=80 key_to shift+Tab "push button" "Regenerate" "随机生成"; then
        xdotool key space; sleep 3
        local fresh; fresh=$(aapi_token)
        [ "$fresh" != "$token" ] && [ ${#fresh} = 64 ] || fail "$lang: Regenerate stored no new token"
        aapi_expect "$lang" "the old token after Regenerate" '401' \
            "$(aapi_curl GET /api/v1/notes -H "Authorization: Bearer $token")"
        aapi_expect "$lang" "the new token" '200' "$(aapi_curl GET /api/v1/notes -H "Authorization: Bearer $fresh")"
    else
        fail "$lang: Shift+Tab never reaches \"Regenerate\""
    fi

    # The activity rows, newest first.
    if TAB_LIMIT=80 tab_to "push button" "Recent AI Activity" "最近 AI 活动"; then
        xdotool key space; sleep 1.5
        xdotool key Tab; sleep 0.8  # the list itself, scrolled into view
        check_view "$lang" aapi-activity
        local rows; rows=$(grep -c '"name": "[0-9][0-9]:[0-9][0-9]:[0-9][0-9] GET /notes' "$out/$lang-aapi-activity.jsonl" || true)
        echo "[$lang] activity rows of GET /notes read over AT-SPI: $rows"
        [ "${rows:-0}" -ge 3 ] || fail "$lang: the activity list shows fewer than 3 GET /notes rows"
        # Three GET /notes calls answered 200 in this run: one row each, not the route's and a plain one.
        local ok_rows; ok_rows=$(grep -c '"name": "[0-9][0-9]:[0-9][0-9]:[0-9][0-9] GET /notes 200"' "$out/$lang-aapi-activity.jsonl" || true)
        echo "[$lang] activity rows of GET /notes answered 200: $ok_rows"
        [ "${ok_rows:-0}" = 3 ] || fail "$lang: 3 GET /notes calls answered 200 show as $ok_rows activity rows"
    else
        fail "$lang: Tab never reaches \"Recent AI Activity\""
    fi

    # LAN access: TLS with a certificate made at first use, its key kept in the keyring.
    if TAB_LIMIT=80 key_to shift+Tab "check box" "Allow LAN access" "允许局域网访问"; then
        xdotool key space
        # Before any restart: the field reads the certificate the keyring now holds.
        local early early_keyring
        early=$(aapi_fingerprint_shown)
        early_keyring=$(secret-tool lookup user agent-api-tls-identity server skerrow-notes 2>/dev/null |
            openssl x509 -noout -fingerprint -sha256 2>/dev/null | sed 's/^.*=//')
        echo "[$lang] fingerprint shown before the restart: $early; from the keyring: $early_keyring"
        [ -n "$early_keyring" ] && [ "$early" = "$early_keyring" ] ||
            fail "$lang: switching LAN access on shows \"$early\", not the keyring certificate's (\"$early_keyring\")"
        check_view "$lang" aapi-lan-before-restart
        if TAB_LIMIT=20 key_to shift+Tab "push button" "Restart Server" "重启服务器"; then
            xdotool key space; sleep 3
        else
            fail "$lang: Shift+Tab never reaches \"Restart Server\" after the LAN switch"
        fi
        local shown identity computed
        shown=$(aapi_fingerprint_shown)
        identity=$(secret-tool lookup user agent-api-tls-identity server skerrow-notes 2>/dev/null)
        computed=$(printf '%s\n' "$identity" | openssl x509 -noout -fingerprint -sha256 2>/dev/null | sed 's/^.*=//')
        echo "[$lang] fingerprint shown: $shown; from the keyring: $computed"
        [ -n "$computed" ] && [ "$shown" = "$computed" ] ||
            fail "$lang: the fingerprint shown (\"$shown\") is not the keyring certificate's (\"$computed\")"
        local keyline; keyline=$(printf '%s\n' "$identity" | sed -n '/BEGIN PRIVATE KEY/{n;p;q}')
        if [ -z "$keyline" ]; then
            fail "$lang: the keyring holds no private key for the certificate"
        elif grep -rqF "$keyline" "$profile" "$out/program-$lang-${CHECK:-check}.log" 2>/dev/null; then
            fail "$lang: the certificate's private key is in a file of the profile or the log"
        else
            echo "[$lang] the private key is in the keyring and in no file of the profile nor the log"
        fi
        check_view "$lang" aapi-lan
        aapi_expect "$lang" "plain HTTP on 127.0.0.1 with LAN on" '200 {"server_status":"ok"' "$(aapi_curl GET /api/v1/status)"
    else
        fail "$lang: Shift+Tab never reaches \"Allow LAN access\""
    fi
    # Last: the failures it makes slow this peer's failures for a minute.
    local current; current=$(aapi_token)
    aapi_limiter "$lang" "${current:-$token}"
    stop_program
}
