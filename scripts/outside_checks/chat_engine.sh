# The chat engine of a note through bench/chat_tool against the AI stand-in, on a real vault: a
# question about the note (its text in the request's system prompt), a slow answer stopped
# midway (the partial text kept, not marked streaming), a question over all notes (the notes
# library with the note under its own password by title only) and "summarize" on a note of the
# run's language (the summarisation request, the note shown as the question); the chat's own
# refusal in the run's language. The chat panel that shows this in the program is a walk of its
# own. No screen of its own.

CHE_EN="The harbour was calm this morning and the boats rested by the pier."
CHE_ZH="今天早上港口很平静，船只停靠在码头边休息。"

. "$here/outside_checks/ai_common.sh"

prepare_chat_engine() {
    [ -f "$out/che-vault/mk.json" ] && return
    EN="$CHE_EN" ZH="$CHE_ZH" "$py" - >"$out/che-spec.json" <<'PY'
import json, os
print(json.dumps({"notes": [
    {"title": "Harbour", "body": os.environ["EN"]},
    {"title": "港口", "body": os.environ["ZH"]},
    {"title": "Tides", "body": "High water comes at six in the evening."},
    {"title": "Safe", "body": "The code is 4711.", "notePassword": "np"}], "tagParents": {}}))
PY
    make_vault "$out/che-vault" "outside check pw" "$out/che-spec.json"
}

# The id of the note made from the spec's entry at index i.
che_note() {  # index
    "$py" - "$out/che-vault.make_notes.log" "$1" <<'PY'
import re, sys
for m in re.finditer(r'\{"index":(\d+),"id":"([^"]+)"\}', open(sys.argv[1]).read()):
    if m.group(1) == sys.argv[2]:
        print(m.group(2))
PY
}

# A field of the message at place i (0 first, -1 last) of the tool's output.
che_field() {  # file index field
    "$py" - "$@" <<'PY'
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1]) if l.startswith('{"id"')]
print(rows[int(sys.argv[2])].get(sys.argv[3], "") if rows else "")
PY
}

# The system prompt of the stand-in's last chat request (or whether it holds a text).
che_system() {  # url
    "$py" - "$1" <<'PY'
import json, sys, urllib.request
seen = json.loads(urllib.request.urlopen(sys.argv[1] + "/__requests", timeout=30).read())
chat = [json.loads(r["body"]) for r in seen if r["path"].endswith("/chat/completions")]
print(next((m["content"] for m in chat[-1]["messages"] if m["role"] == "system"), "") if chat else "")
PY
}

# A slow answer: a first piece, then twenty more half a second apart.
che_queue_slow() {  # url
    "$py" - "$1" <<'PY'
import json, sys, urllib.request
def sse(t): return "data: " + json.dumps({"choices": [{"delta": {"content": t}}]}) + "\n\n"
chunks = [{"text": sse("The first part of a slow answer. ")}] + [{"text": sse("more %d. " % i), "delay": 0.5} for i in range(20)]
chunks.append({"text": "data: [DONE]\n\n"})
body = {"status": 200, "headers": {"Content-Type": "text/event-stream"}, "chunks": chunks}
urllib.request.urlopen(urllib.request.Request(sys.argv[1] + "/__queue", data=json.dumps(body).encode(), method="POST"), timeout=30).read()
PY
}

check_chat_engine() {  # lang
    local lang=$1 tag="[$1 chat_engine]" tool="$build/bench/chat_tool"
    [ -x "$tool" ] || { fail "$tool is missing (build the chat_tool target)"; return; }
    local vault="$out/$lang-che-vault" log="$out/$lang-che"
    ai_vault_copy "$out/che-vault" "$vault"
    ai_standin_start "$log-standin.out" || { fail "$tag the AI stand-in printed no address"; return; }
    local en zh
    en=$(che_note 0); zh=$(che_note 1)
    local run=("$tool" --vault "$vault" --password-file "$vault.password" --ai "$url/v1" --lang "$lang")

    "${run[@]}" --note "$en" --ask "What rested by the pier?" >"$log-ask.jsonl" 2>"$log-ask.err" || fail "$tag the question ended with $?"
    [ "$(che_field "$log-ask.jsonl" 0 content)" = "What rested by the pier?" ] || fail "$tag the question is not listed first"
    [ -n "$(che_field "$log-ask.jsonl" -1 content)" ] || fail "$tag the answer is empty"
    che_system "$url" | grep -qF "$CHE_EN" || fail "$tag the note's text is not in the system prompt"
    echo "$tag answered: $(che_field "$log-ask.jsonl" -1 content)"

    che_queue_slow "$url"
    "${run[@]}" --note "$en" --ask "Tell me slowly" --stop-after 10 >"$log-stop.jsonl" 2>"$log-stop.err" || fail "$tag the stopped answer ended with $?"
    grep -qx '{"stopped":true}' "$log-stop.jsonl" || fail "$tag Stop was never pressed"
    [ "$(che_field "$log-stop.jsonl" -1 content)" = "The first part of a slow answer. " ] || fail "$tag the stopped answer holds: $(che_field "$log-stop.jsonl" -1 content)"
    [ -z "$(che_field "$log-stop.jsonl" -1 streaming)" ] || fail "$tag the stopped answer is still streaming"
    [ -z "$(che_field "$log-stop.jsonl" -1 error)" ] || fail "$tag the stopped answer shows an error"

    "${run[@]}" --note "$en" --all-notes "When is high water?" >"$log-all.jsonl" 2>"$log-all.err" || fail "$tag the all-notes question ended with $?"
    local system; system=$(che_system "$url")
    echo "$system" | grep -q -- "--- Notes Library ---" || fail "$tag the all-notes question sent no notes library"
    echo "$system" | grep -qF "High water comes at six" || fail "$tag the library lacks the Tides note's text"
    echo "$system" | grep -qx "## Safe" || fail "$tag the library lacks the password note's title"
    echo "$system" | grep -q "4711" && fail "$tag the note under its own password was sent"

    local note=$en text=$CHE_EN refusal="Please select text first"
    [ "$lang" = zh ] && note=$zh text=$CHE_ZH refusal="请先选中文本"
    "${run[@]}" --note "$note" --action summarize >"$log-sum.jsonl" 2>"$log-sum.err" || fail "$tag summarize ended with $?"
    [ "$(che_field "$log-sum.jsonl" 0 actionType)" = summarize ] || fail "$tag summarize listed no action message"
    che_field "$log-sum.jsonl" 0 content | grep -qF "$text" || fail "$tag summarize did not show the note"
    [ -n "$(che_field "$log-sum.jsonl" -1 content)" ] || fail "$tag summarize gave no answer"
    che_system "$url" | grep -qE "summarization assistant|摘要助手" || fail "$tag summarize sent no summarisation request"
    echo "$tag summary: $(che_field "$log-sum.jsonl" -1 content)"

    "${run[@]}" --note "$note" --action rewrite >"$log-rw.jsonl" 2>"$log-rw.err"
    [ $? -eq 1 ] || fail "$tag a rewrite without a selection did not end with 1"
    [ "$(che_field "$log-rw.jsonl" -1 error)" = "$refusal" ] || fail "$tag the refusal reads: $(che_field "$log-rw.jsonl" -1 error)"
    end_pid "$stub"
}
