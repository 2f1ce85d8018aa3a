# Writing help that follows your notes, against the AI stand-in (tests/support/ai_standin.py).
# Tag suggestions: in a vault whose tags are Chinese, an English note without tags is opened by
# keyboard; the tag bubble's suggestion names an existing tag (旅行), whatever the interface's
# language; the stand-in saw the Chinese tag prompt that asks for Chinese names, with the library
# listed, and no English one; the suggestion accepted by keyboard is that tag, read back from the
# stored vault with no second tag of the name. Then a note with its own password, opened with
# that password: after the bubble's and the background suggestions' delays no bubble shows and
# the stand-in never saw its words or title.
# Writing, in a second run with an embedding model and "ragWritingEnabled": the vault indexed by
# meaning (the stand-in's scripted vectors put a note about the lighthouse next to the sentence);
# "AI Rewrite" from the palette on the note's sentence: a scripted 503 is retried and the panel
# holds the one answer, once; the stand-in's two requests carry the same prompt with the
# retrieved note's title in its context wrapper, and no request of the run holds the note with
# its own password; applied by keyboard. An answer cut after two pieces: one failure line, the
# two pieces kept, no second request. "Extract Key Points" applied by keyboard. The stored note
# holds the rewritten sentence and the key points as list blocks.

# The notes from the command palette's walk of the AI providers: the focused object's text, the
# panel's answer and the palette's "AI Rewrite".
. "$here/outside_checks/ai_providers.sh"

AIW_NOTE="Harbour walk"
AIW_BODY="A long walk along the harbour wall at dawn, gulls over the boats and the nets drying."
AIW_PRIVATE="Private harbour"
AIW_NPW="inner walk pw"
AIW_W_NOTE="Harbour morning"
AIW_W_SENTENCE="The morning was calm and the boats rested in the harbour."
AIW_SOURCE="Lighthouse keeper"
AIW_REWRITTEN="The calm morning let the boats rest in the harbour."
AIW_POINT1="The harbour was calm at dawn."
AIW_POINT2="The boats stayed moored."

prepare_ai_writing() {
    [ -f "$out/aiw-w-vault/mk.json" ] && return
    local now; now=$(($(date +%s) * 1000))
    cat >"$out/aiw-spec.json" <<EOF
{"notes": [
  {"title": "春季旅行计划", "body": "四月去海边，订好车票和民宿。", "tags": ["旅行"], "created": $((now - 9000000)), "updated": $((now - 9000000))},
  {"title": "周末做饭", "body": "红烧肉和青菜，周六试做。", "tags": ["美食"], "created": $((now - 8000000)), "updated": $((now - 8000000))},
  {"title": "家庭聚会", "body": "外婆生日，全家一起吃饭。", "tags": ["家庭"], "created": $((now - 7000000)), "updated": $((now - 7000000))},
  {"title": "项目周报", "body": "本周完成了接口设计。", "tags": ["工作"], "created": $((now - 6000000)), "updated": $((now - 6000000))},
  {"title": "$AIW_NOTE", "body": "$AIW_BODY", "created": $((now - 5000000)), "updated": $((now - 5000000))},
  {"title": "$AIW_PRIVATE", "body": "zebrasecret letters by the harbour, kept behind their own password.", "notePassword": "$AIW_NPW", "created": $((now - 4000000)), "updated": $((now - 4000000))}
], "tagParents": {}}
EOF
    make_vault "$out/aiw-vault" "outside check pw" "$out/aiw-spec.json"
    # The writing run's own vault: its notes would be suggested tags in the other part.
    cat >"$out/aiw-w-spec.json" <<EOF
{"notes": [
  {"title": "$AIW_PRIVATE", "body": "zebrasecret letters by the harbour, kept behind their own password.", "notePassword": "$AIW_NPW", "created": $((now - 4000000)), "updated": $((now - 4000000))},
  {"title": "$AIW_SOURCE", "body": "The keeper logged the tides and every ship that passed the light.", "created": $((now - 3000000)), "updated": $((now - 3000000))},
  {"title": "$AIW_W_NOTE", "body": "$AIW_W_SENTENCE", "created": $((now - 2000000)), "updated": $((now - 2000000))}
], "tagParents": {}}
EOF
    make_vault "$out/aiw-w-vault" "outside check pw" "$out/aiw-w-spec.json"
}

# The stand-in's tag requests: which prompts came, in what language, listing what.
aiw_tag_prompts() {  # requests.json
    "$py" - "$1" <<'PY'
import json, sys
reqs = json.load(open(sys.argv[1]))
zh = en = 0
ok = True
for r in reqs:
    if not r["path"].endswith("/chat/completions"):
        continue
    msgs = json.loads(r["body"]).get("messages", [])
    system = next((m["content"] for m in msgs if m["role"] == "system"), "")
    user = next((m["content"] for m in msgs if m["role"] == "user"), "")
    if system.startswith("你是一个笔记标签助手。"):
        zh += 1
        good = ("8. 标签名必须使用中文，与标签库的语言保持一致。" in system and "旅行" in system and "美食" in system
                and user.startswith("分析以下笔记并建议标签：\n\n标题：Harbour walk\n\n<note_content>\n")
                and "harbour wall" in user)
        print("    Chinese tag prompt: rule 8 %s, the library listed, the note wrapped: %s"
              % ("asks for Chinese names" if "标签名必须使用中文" in system else "MISSING", good))
        ok = ok and good
    elif system.startswith("You are a note tagging assistant."):
        en += 1
print("    tag prompts: %d Chinese, %d English" % (zh, en))
sys.exit(0 if ok and zh >= 1 and en == 0 else 1)
PY
}

check_ai_writing() {  # lang
    aiw_tags "$1"
    aiw_writing "$1"
}

# The stand-in's chat requests of the writing actions and extractions, as JSON lines of
# {"system", "user"}; and whether any request of the run holds the private note.
aiw_writing_requests() {  # requests.json
    "$py" - "$1" "$AIW_PRIVATE" <<'PY'
import json, sys
reqs = json.load(open(sys.argv[1]))
for r in reqs:
    if not r["path"].endswith("/chat/completions"):
        continue
    msgs = json.loads(r["body"]).get("messages", [])
    system = next((m["content"] for m in msgs if m["role"] == "system"), "")
    user = next((m["content"] for m in msgs if m["role"] == "user"), "")
    if "writing assistant" in system or "extractor" in system:
        print(json.dumps({"system": system, "user": user}))
PY
}

# An SSE answer of two pieces whose connection drops before its end, for the writing actions only.
aiw_cut_answer() {
    "$py" - <<'PY'
import json
def chunk(text):
    return {"text": "data: " + json.dumps({"choices": [{"index": 0, "delta": {"content": text}}]}) + "\n\n"}
print(json.dumps({"status": 200, "headers": {"Content-Type": "text/event-stream"}, "disconnect": True,
                  "chunks": [chunk("Half of "), chunk("an answer")], "path": "/chat/completions",
                  "when": "writing assistant"}))
PY
}

# The panel's answer (read as a screen reader does, whether or not it has the focus) and its
# failure lines, as JSON.
aiw_panel_texts() {
    "$py" - "$here" <<'PY' 2>/dev/null
import json, sys
sys.path.insert(0, sys.argv[1])
import atspi_dump as d
Atspi = d.load_atspi()
app = next((a for a in d.applications(Atspi) if "skerrow" in (d.safe(a.get_name, "") or "").lower()), None)
found = {"answer": None, "failures": []}
def states(o):
    return {s.value_nick for s in d.safe(lambda: o.get_state_set().get_states(), [])}
def walk(o, depth):
    if depth and "showing" not in states(o):
        return
    name = d.safe(o.get_name, "") or ""
    role = d.safe(o.get_role_name, "")
    if name in ("AI answer", "AI 回答") and found["answer"] is None:
        n = d.safe(lambda: Atspi.Text.get_character_count(o), 0) or 0
        found["answer"] = d.safe(lambda: Atspi.Text.get_text(o, 0, n), "") or ""
    elif role != "text" and ("could not be reached" in name or "无法连接 AI 服务" in name):
        found["failures"].append(name.replace("\n", " "))
    for i in range(min(d.safe(o.get_child_count, 0), 400)):
        c = d.safe(lambda: o.get_child_at_index(i), None)
        if c is not None and depth < 60:
            walk(c, depth + 1)
if app:
    walk(app, 0)
print(json.dumps(found, ensure_ascii=False))
PY
}

# Waits until the panel's answer holds the words; prints the panel's texts.
aiw_wait_answer() {  # words seconds
    local i t
    for i in $(seq $(($2 * 2))); do
        t=$(aiw_panel_texts)
        WORDS="$1" TEXTS="$t" "$py" -c 'import json,os,sys; sys.exit(0 if os.environ["WORDS"] in (json.loads(os.environ["TEXTS"] or "{}").get("answer") or "") else 1)' 2>/dev/null &&
            { echo "$t"; return 0; }
        sleep 0.5
    done
    echo "$t"
    return 1
}

aiw_writing() {  # lang
    local lang=$1 tag="[$1 ai_writing: writing]"
    local vault="$out/aiw-w-vault-$lang" so="$out/$lang-aiw-w-standin.out"
    ai_vault_copy "$out/aiw-w-vault" "$vault"
    local stub url
    ai_standin_start "$so" --delay 0 || { fail "$tag the stand-in did not start"; return; }
    # By meaning the lighthouse note lies next to the sentence; the note itself and the rest apart.
    curl -s -X POST "$url/__queue" -d "{\"keep\": true, \"path\": \"/embeddings\", \"vectors\": {\"$AIW_SOURCE\": [1, 0, 0],
 \"The morning was calm\": [1, 0, 0], \"$AIW_W_NOTE\": [0, 1, 0], \"\": [0, 0, 1]}}" >/dev/null
    # The tag assistant stays off here: its bubble is the other part's.
    ai_launch "$lang" "$vault" "aiw-w-unlock" "$tag" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"tagAssistantEnabled\": false,
 \"ai\": {\"enabled\": true, \"providerType\": \"openai\", \"apiKey\": \"sk-standin-walk-0003\", \"baseUrl\": \"$url/v1\", \"model\": \"stand-in\",
 \"embeddingModel\": \"stand-in-embed\", \"ragWritingEnabled\": true}},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}" || { stop_program; end_pid "$stub"; return; }
    # The index embeds the vault's notes in the background once the list shows.
    local indexed=""
    for _ in $(seq 60); do
        curl -s "$url/__requests" | WORDS="$AIW_SOURCE" "$py" -c 'import json,os,sys
sys.exit(0 if any(r["path"].endswith("/embeddings") and os.environ["WORDS"] in r["body"] for r in json.load(sys.stdin)) else 1)' && { indexed=1; break; }
        sleep 0.5
    done
    [ -n "$indexed" ] && echo "$tag the vault was embedded" || fail "$tag the vault's notes were never embedded"
    ai_open_note "$lang" "$AIW_W_NOTE" "$tag" || { stop_program; end_pid "$stub"; return; }

    # 1. A 503 before any piece, then the answer: retried, one answer in the panel.
    curl -s -X POST "$url/__queue" -d '{"status": 503, "body": "{\"error\": {\"message\": \"busy\"}}", "path": "/chat/completions", "when": "writing assistant"}' >/dev/null
    curl -s -X POST "$url/__queue" -d "{\"pieces\": [\"The calm morning \", \"let the boats rest in the harbour.\"], \"path\": \"/chat/completions\", \"when\": \"writing assistant\"}" >/dev/null
    aip_rewrite "$lang" aiw-retry
    local texts
    texts=$(aiw_wait_answer "$AIW_REWRITTEN" 30) || fail "$tag the answer after a 503 never showed"
    sleep 1
    check_view "$lang" aiw-retried
    texts=$(aiw_panel_texts)
    echo "$tag panel: $texts"
    TEXTS="$texts" WANT="$AIW_REWRITTEN" "$py" -c 'import json,os,sys
t = json.loads(os.environ["TEXTS"]); sys.exit(0 if t["answer"] == os.environ["WANT"] and not t["failures"] else 1)' ||
        fail "$tag the panel does not hold the one answer, once, without a failure"
    if has_obj "$out/$lang-aiw-retried.jsonl" "push button" "$AIW_SOURCE" || has_obj "$out/$lang-aiw-retried.jsonl" label "$AIW_SOURCE"; then
        echo "$tag the panel's sources name $AIW_SOURCE"
    else
        echo "$tag (the panel shows no source named $AIW_SOURCE; see the screenshot)"
    fi
    curl -s "$url/__requests" >"$out/$lang-aiw-w-requests-1.json"
    aiw_writing_requests "$out/$lang-aiw-w-requests-1.json" >"$out/$lang-aiw-w-writing-1.jsonl"
    "$py" - "$out/$lang-aiw-w-writing-1.jsonl" "$AIW_SOURCE" "$AIW_W_SENTENCE" <<'PY' || fail "$tag the retried request is not one prompt sent twice with the retrieved note in its wrapper"
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
source, sentence = sys.argv[2], sys.argv[3]
wrapped = '<context source="%s">\n' % source
ok = len(rows) == 2 and rows[0] == rows[1] and wrapped in rows[0]["system"] and \
    "Relevant notes from the user's knowledge base:" in rows[0]["system"] and sentence in rows[0]["user"]
print("    writing requests: %d, the same prompt: %s, the source wrapped: %s" %
      (len(rows), len(rows) == 2 and rows[0] == rows[1], bool(rows) and wrapped in rows[0]["system"]))
sys.exit(0 if ok else 1)
PY
    if TAB_LIMIT=8 key_to shift+Tab "push button" "Apply" "应用"; then
        xdotool key Return; sleep 1.5
    else
        fail "$tag Shift+Tab from the answer never reaches Apply"
    fi

    # 2. Two pieces, then the connection drops: one failure line, the pieces kept, no repeat.
    curl -s -X POST "$url/__queue" -d "$(aiw_cut_answer)" >/dev/null
    local before; before=$(wc -l <"$out/$lang-aiw-w-writing-1.jsonl")
    aip_rewrite "$lang" aiw-cut
    aiw_wait_answer "an answer" 30 >/dev/null || fail "$tag the two pieces of the cut answer never showed"
    # Past both retry pauses (500 and 1000 ms): a repeat would have come by now.
    sleep 3
    check_view "$lang" aiw-cut
    texts=$(aiw_panel_texts)
    echo "$tag panel: $texts"
    TEXTS="$texts" "$py" -c 'import json,os,sys
t = json.loads(os.environ["TEXTS"]); sys.exit(0 if t["answer"] == "Half of an answer" and len(t["failures"]) == 1 else 1)' ||
        fail "$tag the cut answer does not show its two pieces once with one failure line"
    curl -s "$url/__requests" >"$out/$lang-aiw-w-requests-2.json"
    local after; after=$(aiw_writing_requests "$out/$lang-aiw-w-requests-2.json" | wc -l)
    echo "$tag writing requests before the cut answer: $before, after: $after"
    [ "$after" -eq $((before + 1)) ] || fail "$tag the cut answer was asked again"
    if TAB_LIMIT=10 tab_to "push button" "Reject" "拒绝"; then
        xdotool key Return; sleep 1
    else
        fail "$tag Tab never reaches Reject after the failure"
        xdotool key Escape; sleep 1
    fi

    # 3. Extract Key Points, applied by keyboard.
    curl -s -X POST "$url/__queue" -d "{\"pieces\": [\"- $AIW_POINT1\\n\", \"- $AIW_POINT2\"], \"path\": \"/chat/completions\", \"when\": \"key point extractor\"}" >/dev/null
    xdotool key ctrl+End; sleep 0.3
    xdotool key ctrl+shift+p; sleep 0.8
    if [ "$lang" = zh ]; then paste_text "提取要点"; else paste_text "Extract Key Points"; fi
    sleep 0.8
    shot "$out/$lang-aiw-extract-palette.png"
    xdotool key Return
    if aiw_wait_answer "$AIW_POINT2" 30 >/dev/null; then
        check_view "$lang" aiw-extracted
        if TAB_LIMIT=8 key_to shift+Tab "push button" "Apply" "应用"; then
            xdotool key Return; sleep 1.5
        else
            fail "$tag Shift+Tab from the key points never reaches Apply"
        fi
    else
        fail "$tag the key points never showed"
    fi
    xdotool key ctrl+s; sleep 2.5
    curl -s "$url/__requests" >"$out/$lang-aiw-w-requests.json"
    stop_program; end_pid "$stub"
    "$py" - "$out/$lang-aiw-w-requests.json" "$AIW_PRIVATE" <<'PY' || fail "$tag a request of the writing run holds the note with its own password"
import json, sys
reqs = json.load(open(sys.argv[1]))
leaked = [r["path"] for r in reqs if "zebrasecret" in r["body"] or sys.argv[2] in r["body"]]
print("    requests of the writing run: %d; holding the private note's words or title: %d" % (len(reqs), len(leaked)))
sys.exit(0 if not leaked else 1)
PY
    local blocks; blocks=$(ai_stored "$vault" "$AIW_W_NOTE" types)
    BLOCKS="$blocks" "$py" - "$AIW_REWRITTEN" "$AIW_W_SENTENCE" "$AIW_POINT1" "$AIW_POINT2" <<'PY' || fail "$tag the stored note does not hold the rewritten sentence and the key points as a list"
import os, sys
rewritten, sentence, p1, p2 = sys.argv[1:5]
blocks = [tuple(l.split("\t", 1)) for l in os.environ["BLOCKS"].splitlines() if "\t" in l]
for t, text in blocks:
    print("    stored %s: %s" % (t, text))
texts = [t for _, t in blocks]
listed = [t for kind, t in blocks if kind and "list" in kind]
ok = any(rewritten in t for t in texts) and not any(sentence in t for t in texts) and p1 in listed and p2 in listed
sys.exit(0 if ok else 1)
PY
}

aiw_tags() {  # lang
    local lang=$1 tag="[$1 ai_writing]"
    local vault="$out/aiw-vault-$lang" so="$out/$lang-aiw-standin.out"
    ai_vault_copy "$out/aiw-vault" "$vault"
    # The stand-in proposes 旅行 for a note about the harbour: an existing tag, never in the note's words.
    local stub url
    ai_standin_start "$so" --delay 0 --tag "harbour=旅行" || { fail "$tag the stand-in did not start"; return; }
    ai_launch "$lang" "$vault" "aiw-unlock" "$tag" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false,
 \"ai\": {\"enabled\": true, \"providerType\": \"openai\", \"apiKey\": \"sk-standin-walk-0002\", \"baseUrl\": \"$url/v1\", \"model\": \"stand-in\"}},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}" || { stop_program; end_pid "$stub"; return; }
    focus_window; sleep 1
    if ! focus_row "$lang" "$AIW_NOTE"; then stop_program; end_pid "$stub"; return; fi
    xdotool key Return; sleep 1
    # The keyboard back on the list's row (the note's text keeps Tab and Shift+Tab for itself).
    focus_row "$lang" "$AIW_NOTE" || { stop_program; end_pid "$stub"; return; }
    # The bubble comes some 8 s after the note opens, once the rules and the AI have answered.
    local accept
    if ! accept=$(FIND_TRIES=40 find_obj "push button" "Accept tag 旅行" "接受标签 旅行"); then
        check_view "$lang" aiw-no-bubble
        fail "$tag the tag bubble offers no existing tag 旅行"
        curl -s "$url/__requests" >"$out/$lang-aiw-requests.json"
        aiw_tag_prompts "$out/$lang-aiw-requests.json"
        stop_program; end_pid "$stub"; return
    fi
    check_view "$lang" aiw-bubble
    has_obj "$out/$lang-aiw-bubble.jsonl" label "AI" || fail "$tag the bubble carries no AI badge"
    echo "$tag the bubble offers: $(names_in "$out/$lang-aiw-bubble.jsonl" "push button" | tr ',' '\n' | grep -E "Accept tag|接受标签" | tr '\n' ' ')"
    # By keyboard from the list: Shift+Tab backwards to the chip's accept button, Space (Tab forwards
    # reaches the note's text first, which keeps Tab for indenting). The bubble leaves by itself
    # after 15 s; a button the keys never reach is clicked, and said so.
    if TAB_LIMIT=30 key_to shift+Tab "push button" "Accept tag 旅行" "接受标签 旅行"; then
        echo "$tag Shift+Tab reached Accept tag 旅行; Space"
        xdotool key space
    else
        echo "$tag Shift+Tab from the list does not reach the bubble's Accept tag 旅行 [$KEY_TO_MISS]; clicking it"; KEY_TO_MISS=""
        accept=$(FIND_TRIES=2 find_obj "push button" "Accept tag 旅行" "接受标签 旅行") && click_obj "$accept" ||
            fail "$tag the bubble left before its Accept tag 旅行 was pressed"
    fi
    curl -s "$url/__requests" >"$out/$lang-aiw-requests.json"
    aiw_tag_prompts "$out/$lang-aiw-requests.json" || fail "$tag the stand-in did not see only the Chinese tag prompt asking for the library's names"
    sleep 1.5
    check_view "$lang" aiw-accepted
    xdotool key ctrl+s; sleep 2
    # The note with its own password, opened with it: the stand-in would propose 旅行 for its
    # harbour, so a request would show as a bubble; none may come.
    local before; before=$(curl -s "$url/__requests" | "$py" -c 'import json,sys; print(len(json.load(sys.stdin)))')
    if focus_row "$lang" "$AIW_PRIVATE"; then
        xdotool key Return; sleep 1.5
        local field
        if field=$(FIND_TRIES=30 find_obj "password text" "Note Password" "笔记密码") &&
            { has_state "$field" focused || TAB_LIMIT=40 tab_to "password text" "Note Password" "笔记密码"; }; then
            xdotool type --delay 15 "$AIW_NPW"; xdotool key Return
            # Past the background suggestions (5 s) and the bubble (8 s) after it opened.
            sleep 12
            check_view "$lang" aiw-private
            grep -q "zebrasecret" "$out/$lang-aiw-private.jsonl" || echo "$tag (the private note's text is not in the accessible tree; see the screenshot)"
            has_obj "$out/$lang-aiw-private.jsonl" "push button" "Accept tag 旅行" "接受标签 旅行" &&
                fail "$tag the note with its own password got a tag bubble"
            curl -s "$url/__requests" >"$out/$lang-aiw-requests-after.json"
            "$py" - "$out/$lang-aiw-requests-after.json" "$before" "$AIW_PRIVATE" <<'PY' || fail "$tag the note with its own password reached the AI"
import json, sys
reqs = json.load(open(sys.argv[1]))
later = reqs[int(sys.argv[2]):]
leaked = [r for r in reqs if "zebrasecret" in r["body"] or sys.argv[3] in r["body"]]
print("    requests while the private note was open: %d; holding its words or title: %d" % (len(later), len(leaked)))
sys.exit(0 if not leaked else 1)
PY
        else
            fail "$tag the note with its own password asks for no password by keyboard"
        fi
    fi
    stop_program; end_pid "$stub"
    local notes="$out/$lang-aiw.notes"
    "$bench" --check --vault "$vault" --password-file "$vault.password" --notes-out "$notes" >"$notes.check.json" 2>"$notes.check.err"
    local graph; graph=$(find "$vault" -name tag_graph_v2.json | head -1)
    "$py" - "$notes" "$graph" "$AIW_NOTE" <<'PY' || fail "$tag the stored note does not carry the existing tag 旅行, or the vault holds a second one"
import json, sys
notes = {n.get("title"): n.get("tags", []) for n in (json.loads(l) for l in open(sys.argv[1]) if l.strip())}
tags = json.load(open(sys.argv[2])).get("tags", {})
named = [k for k, t in tags.items() if t.get("name") == "旅行" and "deleted_at" not in t]
print("    stored: %s carries %s; live tags named 旅行: %d" % (sys.argv[3], notes.get(sys.argv[3]), len(named)))
sys.exit(0 if "旅行" in notes.get(sys.argv[3], []) and len(named) == 1 else 1)
PY
}
