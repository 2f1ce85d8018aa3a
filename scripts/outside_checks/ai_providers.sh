# AI Rewrite against the stand-in of each protocol (tests/support/ai_standin.py): "openai",
# "anthropic" and "ollama" named in the settings file (the key moves to the credential store), a
# note opened by keyboard, its sentence selected, "AI Rewrite" from the command palette; the
# panel takes the focus, a part of the streamed answer is read over AT-SPI before the whole, and
# Apply is reached by Tab (the first of the action bar) and pressed with Enter, the focus going back to the text; the note
# is read back from the vault; the stand-in saw each protocol's headers and the key is in no log
# line. A scripted 401 whose body holds a key shows the short failure text with the key masked
# (in no AT-SPI text, no log line), Apply disabled; Reject by Tab and Enter leaves the note as it
# was. The anthropic run is in the dark theme.

AIP_SENTENCE="The morning was calm and the boats rested in the harbour."
AIP_ANSWER="These notes plan the work of the coming weeks; most are projects under way."
# The walk's key: it moves from the settings file to the credential store and is in no log line.
AIP_KEY="sk-standinwalk-000111222"

. "$here/outside_checks/ai_common.sh"

prepare_ai_providers() { ai_note_vault aip "Harbour morning" "$AIP_SENTENCE"; }

# The panel's answer field once it holds the words; prints its text.
aip_answer() {  # words seconds
    local i
    for i in $(seq $(($2 * 2))); do
        "$py" "$dump" --app Skerrow --wait 1 --showing >"$out/aip-panel.jsonl" 2>/dev/null
        WORDS="$1" "$py" - "$out/aip-panel.jsonl" <<'PY' && return 0
import json, os, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    if os.environ["WORDS"] in (o.get("text") or "") + (o.get("name") or "") and o.get("name") not in ("Note text", "笔记正文"):
        print((o.get("text") or o.get("name")).replace("\n", " ")[:160]); sys.exit(0)
sys.exit(1)
PY
        sleep 0.5
    done
    return 1
}

aip_rewrite() {  # lang label
    xdotool key ctrl+End shift+Home; sleep 0.4
    shot "$out/$1-aip-$2-selected.png"
    xdotool key ctrl+shift+p; sleep 0.8
    if [ "$1" = zh ]; then paste_text "AI 改写"; else paste_text "AI Rewrite"; fi
    sleep 0.8
    shot "$out/$1-aip-$2-palette.png"
    xdotool key Return
}

aip_one() {  # lang provider
    local lang=$1 prov=$2
    local vault="$out/aip-vault-$lang-$prov" so="$out/$lang-$prov-standin.out" tag="[$lang $prov]"
    ai_vault_copy "$out/aip-vault" "$vault"
    local stub url
    ai_standin_start "$so" --delay 1.2 --answer "rewrite=$AIP_ANSWER" || { fail "$tag the stand-in did not start"; return; }
    local type base key
    case "$prov" in
        openai) type=openai; base="$url/v1"; key=$AIP_KEY ;;
        anthropic) type=anthropic; base="$url"; key=$AIP_KEY ;;
        ollama) type=ollama; base="$url"; key="" ;;
    esac
    local theme=light
    [ "$prov" = anthropic ] && theme=dark
    ai_launch "$lang" "$vault" "aip-$prov-unlock" "$tag" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"$theme\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false,
 \"ai\": {\"enabled\": true, \"providerType\": \"$type\", \"apiKey\": \"$key\", \"baseUrl\": \"$base\", \"model\": \"stand-in\"}},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}" || { stop_program; end_pid "$stub"; return; }
    ai_open_note "$lang" "Harbour morning" "$tag" || { stop_program; end_pid "$stub"; return; }
    aip_rewrite "$lang" "$prov"
    sleep 0.5
    local at; at=$(ai_focus)
    case "$(cut -f1,2 <<<"$at")" in
        "text	AI answer"|"text	AI 回答") echo "$tag the panel took the focus: its answer" ;;
        *) fail "$tag the focus is not on the panel's answer when it opens: $at" ;;
    esac
    # Pieces arrive every 1.2 s: parts of the answer are read before the whole.
    local reads
    if ai_stream_reads "$AIP_ANSWER" 40 text "$out/$lang-aip-$prov-reads.txt" shot "$out/$lang-aip-$prov-streaming.png"; then
        reads=$(cat "$out/$lang-aip-$prov-reads.txt")
        local parts; parts=$(grep -cvxF "$AIP_ANSWER" <<<"$reads")
        echo "$tag read while streaming ($parts part(s) before the whole): $(head -1 <<<"$reads")"
        [ "$parts" -ge 1 ] || fail "$tag no part of the answer was read before the whole"
    else
        fail "$tag the panel never showed the stand-in's whole answer: $(tail -1 "$out/$lang-aip-$prov-reads.txt")"
    fi
    shot "$out/$lang-aip-$prov-answer.png"
    # Tab from the answer reaches Apply, the action bar's first button; Enter presses it; the focus
    # goes back to the note's text.
    if TAB_LIMIT=12 tab_to "push button" "Apply" "应用"; then echo "$tag Tab reached Apply; Enter"
    else fail "$tag Tab from the answer never reaches Apply [$KEY_TO_MISS]"; fi
    xdotool key Return; sleep 1.5
    at=$(ai_focus)
    case "$(cut -f2 <<<"$at")" in
        "Note text"|"笔记正文") echo "$tag the focus went back to the note's text" ;;
        *) fail "$tag after Apply the focus is not on the note's text: $at" ;;
    esac
    # A scripted 401 whose body holds a key: the short failure text, the key masked; Apply off.
    curl -s -X POST "$url/__queue" -d '{"status": 401, "body": "{\"error\": {\"message\": \"invalid key sk-leakedwalkkey0123456789\"}}"}' >/dev/null
    aip_rewrite "$lang" "$prov-again"
    local err
    if err=$(aip_answer "401" 20); then
        echo "$tag a 401 shows: $err"
        case "$err" in *sk-leaked*) fail "$tag the failure shows the key" ;; esac
        # The local model server's failures carry no body text, so there is no key to mask there.
        case "$prov:$err" in ollama:*|*"<api-key>"*) ;; *) fail "$tag the failure does not show the key masked" ;; esac
        case "$lang:$err" in
            en:*"did not accept the API key"*|zh:*"不接受该 API 密钥"*) ;;
            *) fail "$tag the failure is not the short text of a refused key" ;;
        esac
    else
        fail "$tag a 401 shows nothing with its status"
    fi
    shot "$out/$lang-aip-$prov-401.png"
    "$py" "$dump" --app Skerrow --wait 2 --showing >"$out/$lang-aip-$prov-401.jsonl" 2>/dev/null
    grep -qF "sk-leaked" "$out/$lang-aip-$prov-401.jsonl" && fail "$tag the 401's key is in an AT-SPI text"
    if FIND_TRIES=3 find_obj "push button" "Apply" "应用" >"$out/aip-apply.json"; then
        has_state "$(head -1 "$out/aip-apply.json")" enabled && fail "$tag Apply is enabled after the failure"
    else
        fail "$tag no Apply button after the failure"
    fi
    # Reject by keyboard: Tab to it, Enter.
    if TAB_LIMIT=10 tab_to "push button" "Reject" "拒绝"; then
        xdotool key Return; sleep 1
        at=$(ai_focus)
        case "$(cut -f2 <<<"$at")" in
            "Note text"|"笔记正文") echo "$tag rejected by Tab and Enter; the focus is on the note's text" ;;
            *) fail "$tag after Reject the focus is not on the note's text: $at" ;;
        esac
    else
        fail "$tag Tab never reaches Reject"
    fi
    FIND_TRIES=2 find_obj "text" "AI answer" "AI 回答" >/dev/null && fail "$tag the panel is still open after Reject"
    xdotool key ctrl+s; sleep 2.5
    cp "$out/program-$lang-${CHECK:-check}.log" "$out/program-$lang-aip-$prov.log" 2>/dev/null
    curl -s "$url/__requests" >"$out/$lang-$prov-requests.json"
    stop_program; end_pid "$stub"
    local stored; stored=$(ai_stored "$vault" "Harbour morning")
    echo "$tag stored: $stored"
    case "$stored" in *"$AIP_ANSWER"*) ;; *) fail "$tag the stored note does not hold the applied answer" ;; esac
    case "$stored" in *"$AIP_SENTENCE"*) fail "$tag the stored note still holds the rewritten sentence" ;; esac
    "$py" - "$out/$lang-$prov-requests.json" "$prov" "$AIP_KEY" <<'PY' || fail "$tag the stand-in's requests lack the protocol's headers"
import json, sys
reqs, prov, key = json.load(open(sys.argv[1])), sys.argv[2], sys.argv[3]
want = {"openai": "/v1/chat/completions", "anthropic": "/v1/messages", "ollama": "/api/chat"}[prov]
def streamed(r):
    try:
        return json.loads(r["body"]).get("stream") is True
    except ValueError:
        return False
seen = [r for r in reqs if r["path"] == want and streamed(r)]
h = {k.lower(): v for k, v in seen[0]["headers"].items()} if seen else {}
ok = bool(seen) and h.get("accept-encoding") == "identity"
if prov == "openai": ok = ok and h.get("authorization") == "Bearer " + key
if prov == "anthropic": ok = ok and h.get("x-api-key") == key and h.get("anthropic-version") == "2023-06-01"
if prov == "ollama": ok = ok and "authorization" not in h and "x-api-key" not in h
print("    %d streamed request(s) to %s, headers: %s" % (len(seen), want, ", ".join(sorted(k for k in h if k in ("authorization", "x-api-key", "anthropic-version", "accept-encoding")))))
sys.exit(0 if ok else 1)
PY
    if grep -rqF "$AIP_KEY" "$out/program-$lang-aip-$prov.log" "$profile" 2>/dev/null; then
        fail "$tag the key stands in a log line or in the profile's files"
    fi
    grep -qF "sk-leakedwalkkey" "$out/program-$lang-aip-$prov.log" 2>/dev/null && fail "$tag the 401's key reached the log"
}

check_ai_providers() {  # lang
    local prov
    for prov in ${AIP_PROVIDERS:-openai anthropic ollama}; do aip_one "$1" "$prov"; done
}
