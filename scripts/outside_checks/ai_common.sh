# The set-up the AI walks share (sourced by ai_providers.sh, ai_panel.sh, ai_editor.sh,
# ai_writing.sh, ai_clients.sh and ai_settings.sh): a one-note vault, the AI stand-in
# (tests/support/ai_standin.py) started on a free port, the note opened by keyboard with the
# keyboard in its text, the focused object, the stored note and the settings file read back.

# A vault of one note, made once: $out/NAME-vault.
ai_note_vault() {  # name title body
    [ -f "$out/$1-vault/mk.json" ] && return
    local now; now=$(($(date +%s) * 1000))
    cat >"$out/$1-spec.json" <<EOF
{"notes": [{"title": "$2", "body": "$3", "created": $((now - 9000000)), "updated": $((now - 9000000))}],
 "tagParents": {}}
EOF
    make_vault "$out/$1-vault" "outside check pw" "$out/$1-spec.json"
}

# A fresh copy of a made vault for one run, with its password file.
ai_vault_copy() {  # made-vault copy
    rm -rf "$2"; cp -a "$1" "$2"; cp "$1.password" "$2.password"
}

# Starts the stand-in with the arguments, its output in the file; sets the caller's stub (its pid,
# killed at cleanup) and url (without the trailing slash). False when it printed no address.
ai_standin_start() {  # outfile standin-args...
    local so=$1; shift
    "$py" "$root/tests/support/ai_standin.py" --port 0 "$@" >"$so" 2>&1 &
    stub=$! url=""
    own_pid "$stub"
    for _ in $(seq 50); do url=$(head -1 "$so" 2>/dev/null); [ -n "$url" ] && break; sleep 0.1; done
    [ -n "$url" ] || return 1
    url=${url%/}
}

# The program launched with the settings members, unlocked by keyboard, its main window shown.
ai_launch() {  # lang vault unlock-label tag settings-members
    launch "$1" "$5"
    unlock_by_keyboard "$1" "$(head -1 "$2.password")" "$3" || return 1
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$4 the main window never showed"; return 1; }
}

# The note opened from the list by keyboard, then Tab to its text.
ai_open_note() {  # lang title tag
    focus_window; sleep 1
    focus_row "$1" "$2" || return 1
    xdotool key Return; sleep 2
    xdotool key Escape ctrl+p; sleep 0.4
    TAB_LIMIT=40 tab_to text "Note text" "笔记正文" || { fail "$3 Tab never reaches the note's text"; return 1; }
}

# The stored note's text blocks, one a line: "type<TAB>text" with "types", else the text alone.
ai_stored() {  # vault title [types]
    "$bench" --check --vault "$1" --password-file "$1.password" --notes-out "$1.notes.jsonl" >"$1.check.json" 2>"$1.check.err" || return 1
    "$py" - "$1.notes.jsonl" "$2" "${3:-}" <<'PY'
import json, sys
for l in open(sys.argv[1]):
    n = json.loads(l)
    if n.get("title") != sys.argv[2]:
        continue
    doc = (n.get("doc") or {}).get("doc") or {}
    for bid in doc.get("root") or []:
        b = (doc.get("blocks") or {}).get(bid) or {}
        c = b.get("content") or {}
        if isinstance(c.get("text"), str) and c["text"]:
            print("%s\t%s" % (b.get("type"), c["text"]) if sys.argv[3] == "types" else c["text"])
PY
}

# The focused object as "role<TAB>name<TAB>text", its text read even when it is read-only, as a
# screen reader does: of a text, entry or paragraph, or with "any" of whatever object has one
# (never a password field's). Reads only down the focused path: fast.
ai_focus() {  # [any]
    "$py" - "$here" "${1:-}" <<'PY' 2>/dev/null
import sys
sys.path.insert(0, sys.argv[1])
import atspi_dump as d
Atspi = d.load_atspi()
app = next((a for a in d.applications(Atspi) if "skerrow" in (d.safe(a.get_name, "") or "").lower()), None)
def states(o):
    return {s.value_nick for s in d.safe(lambda: o.get_state_set().get_states(), [])}
def find(o, depth):
    st = states(o)
    if depth and "showing" not in st:
        return None
    if "focused" in st:
        return o
    for i in range(min(d.safe(o.get_child_count, 0), 400)):
        c = d.safe(lambda: o.get_child_at_index(i), None)
        hit = c is not None and depth < 60 and find(c, depth + 1)
        if hit:
            return hit
    return None
o = app and find(app, 0)
if not o:
    sys.exit(1)
role = d.safe(o.get_role_name, "")
text = ""
if sys.argv[2] == "any" or role in ("text", "entry", "paragraph"):
    n = d.safe(lambda: Atspi.Text.get_character_count(o), 0) or 0
    text = d.safe(lambda: Atspi.Text.get_text(o, 0, min(n, 400)), "") or ""
print("%s\t%s\t%s" % (role, d.safe(o.get_name, "") or "", text.replace("\n", " ").replace("\t", " ")))
PY
}

# Reads the focused text four times a second until it is the whole answer, writing each distinct
# text seen into the file; runs the command once at the first part read. False after the seconds.
ai_stream_reads() {  # whole seconds focus-mode file command...
    local whole=$1 seconds=$2 mode=$3 file=$4 i now last=""
    shift 4
    : >"$file"
    for i in $(seq $((seconds * 4))); do
        now=$(ai_focus "$mode" | cut -f3)
        if [ -n "$now" ] && [ "$now" != "$last" ]; then
            [ -z "$last" ] && [ "$now" != "$whole" ] && "$@"
            echo "$now" >>"$file"; last=$now
        fi
        [ "$now" = "$whole" ] && return 0
        sleep 0.25
    done
    return 1
}

# The values of app_settings.json's "app" record as "path=json" words ("ai.x" for the ai group).
ai_settings_json() {  # path...
    "$py" - "$profile/data/skerrow-notes/app_settings.json" "$@" <<'PY'
import json, sys
app = json.load(open(sys.argv[1])).get("app", {})
def get(path):
    o = app
    for part in path.split("."):
        o = o.get(part) if isinstance(o, dict) else None
    return o
print(" ".join("%s=%s" % (k, json.dumps(get(k))) for k in sys.argv[2:]))
PY
}

# Queues an agent turn that generates a whiteboard on the stand-in: the generate_canvas call,
# the two-card board the action asks for, then the closing text.
ai_queue_board() {  # url call-id first-card second-card edge-label
    "$py" - "$@" <<'PY'
import json, sys, urllib.request
url, call_id, first, second, edge = sys.argv[1:6]
call = {"id": call_id, "type": "function", "function": {"name": "generate_canvas",
        "arguments": json.dumps({"topic": "Harbour life", "nodeCount": 3})}}
board = {"nodes": [{"id": "1", "label": first}, {"id": "2", "label": second}],
         "edges": [{"from": "1", "to": "2", "label": edge}]}
bodies = [{"choices": [{"message": {"role": "assistant", "content": None, "tool_calls": [call]}}]},
          {"choices": [{"message": {"role": "assistant", "content": json.dumps(board)}}]},
          {"choices": [{"message": {"role": "assistant", "content": "Board placed."}}]}]
for body in bodies:
    answer = {"status": 200, "headers": {"Content-Type": "application/json"}, "body": json.dumps(body), "path": "/chat/completions"}
    urllib.request.urlopen(urllib.request.Request(url + "/__queue", data=json.dumps(answer).encode(), method="POST"), timeout=30).read()
PY
}
