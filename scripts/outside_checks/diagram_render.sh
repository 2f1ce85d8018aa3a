# Diagrams rendered, seen from outside: a note whose stored blocks hold two valid diagrams and a
# broken one opens by keyboard; the accessibility tree names each diagram's picture either as a
# rendered diagram with its kind and size ("Rendered diagram, flowchart, 640 × 300") or as its
# source with the error ("Diagram source, mermaid, error: ..."), in the language of the run
# (screenshots looked at). By default (DIAGRAM_RENDER_EXPECT=rendered) the valid diagrams must be
# rendered and the broken one shown as source (=either accepts both forms). Opening and quitting leaves the stored blocks
# as made (read with vault_bench --check --notes-out).
# Run as root, the program starts once more with the web engine's sandbox on (the variable
# QTWEBENGINE_DISABLE_SANDBOX unset), where the engine cannot start: every diagram is shown as
# its source with the reason, the program goes on answering, and a line typed after the
# renders failed is in the stored vault after the quit.

# Opening and quitting a note by keyboard as the block walk does it.
. "$here/outside_checks/blocks.sh"

dr_pw() { echo "diagram walk pw 1"; }
dr_dir() { echo "$out/diagram-$1"; }

dr_notes() {  # file
    cat >"$1" <<'JSON'
{"notes": [{"title": "Diagrams", "body": "placeholder body", "doc": {"root": ["h", "f", "s", "b", "z"], "blocks": {
  "h": {"id": "h", "type": "heading", "content": {"text": "Diagrams rendered", "spans": []}, "attrs": {"level": 2}},
  "f": {"id": "f", "type": "diagram", "content": {"text": "graph TD\n  Idea-->Plan\n  Plan-->Ship", "spans": []}, "attrs": {"language": "mermaid"}},
  "s": {"id": "s", "type": "diagram", "content": {"text": "sequenceDiagram\n  Alice->>Bob: Hello\n  Bob-->>Alice: Hi", "spans": []}, "attrs": {"language": "mermaid", "options": {"theme": "pastel"}}},
  "b": {"id": "b", "type": "diagram", "content": {"text": "graph LR\n  A-->\n  ]]broken((", "spans": []}, "attrs": {"language": "mermaid"}},
  "z": {"id": "z", "type": "paragraph", "content": {"text": "The end.", "spans": []}}}}}]}
JSON
}

dr_read() {  # lang file
    local dir; dir=$(dr_dir "$1")
    "$bench" --check --vault "$dir" --password-file "$dir.password" --notes-out "$2" >"$2.check.json" 2>"$2.check.err"
}

# The diagram cards showing now, one line each: "<first line of its source>\t<name>".
dr_cards() {  # dumpfile
    "$py" - "$1" <<'PY'
import json, sys
for o in map(json.loads, open(sys.argv[1])):
    n = o.get("name", "")
    if o["role"] == "filler" and (n.startswith(("Rendered diagram", "Diagram source", "已渲染的图表", "图表源码"))):
        print("%s\t%s" % ((o.get("description") or "").split("\n")[0], n))
PY
}

# Reads the cards until none is still rendering (at most 20 s), at the top and at the end.
dr_collect() {  # lang label -> $out/<lang>-diagram-<label>.cards
    local lang=$1 label=$2
    local f="$out/$lang-diagram-$label.jsonl" cards="$out/$lang-diagram-$label.cards"
    : >"$cards"
    for _ in $(seq 10); do
        "$py" "$dump" --app Skerrow --wait 2 --showing >"$f" 2>/dev/null
        dr_cards "$f" >"$cards.now"
        if [ -s "$cards.now" ] && ! grep -qE 'rendering|渲染中' "$cards.now"; then break; fi
        sleep 2
    done
    cat "$cards.now" >>"$cards"
    shot "$out/$lang-diagram-$label.png"
}

dr_settings() {  # lang dir
    echo "\"app\": {\"locale\": \"$1\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true},
 \"vault_registry\": {\"recents\": [\"$2\"], \"lastUsed\": \"$2\"}"
}

# With the sandbox on, as root: the diagrams fail with the reason and the program lives on.
dr_sandbox_on() {  # lang
    local lang=$1 dir; dir=$(dr_dir "$lang")
    local typed="Typed after the diagrams failed" quit="$out/diagram-$lang-2-sandbox-quit.jsonl"
    local log="$out/program-$lang-diagram-sandbox.log"
    echo "[$lang] as root with the web engine's sandbox on"
    unset QTWEBENGINE_DISABLE_SANDBOX
    CHECK=diagram-sandbox launch "$lang" "$(dr_settings "$lang" "$dir")"
    export QTWEBENGINE_DISABLE_SANDBOX=1
    if ! unlock_by_keyboard "$lang" "$(dr_pw)" "diagram-sandbox-unlock" || ! find_obj "push button" "Tags" "标签" >/dev/null; then
        fail "$lang: with the sandbox on, the vault did not open"; stop_program; return
    fi
    focus_window; sleep 1
    if ! bk_open "$lang" "Diagrams"; then stop_program; return; fi
    sleep 2
    dr_collect "$lang" sandbox-top
    xdotool key ctrl+End; sleep 1.5
    dr_collect "$lang" sandbox-end
    sort -u "$out/$lang-diagram-sandbox-top.cards" "$out/$lang-diagram-sandbox-end.cards" >"$out/$lang-diagram-sandbox.cards"
    echo "[$lang] diagram cards with the sandbox on:"; sed 's/^/    /' "$out/$lang-diagram-sandbox.cards"
    "$py" - "$out/$lang-diagram-sandbox.cards" "$lang" <<'PY' || fail "$lang: with the sandbox on, a diagram is not shown as its source with the reason"
import re, sys
lang = sys.argv[2]
source = re.compile(r"^图表源码，mermaid，错误：(.*沙箱.*)$") if lang == "zh" else re.compile(r"^Diagram source, mermaid, error: (.*sandbox.*)$")
seen, ok = {}, True
for line in open(sys.argv[1]):
    first, _, name = line.rstrip("\n").partition("\t")
    seen.setdefault(first, set()).add(name)
for first in ("graph TD", "sequenceDiagram", "graph LR"):
    names = seen.get(first)
    if not names:
        print("no card for the diagram starting %r" % first); ok = False; continue
    for name in names:
        if not source.match(name):
            print("card %r named %r, not its source with the reason" % (first, name)); ok = False
sys.exit(0 if ok else 1)
PY
    # Still answering: a line typed at the end and saved.
    xdotool key ctrl+End; xdotool type --delay 20 " $typed"; sleep 0.5
    xdotool key ctrl+s; sleep 1.5
    shot "$out/$lang-diagram-sandbox-typed.png"
    if kill -0 "$ppid" 2>/dev/null && find_obj text "Note text" "笔记正文" >/dev/null; then
        echo "[$lang] with the sandbox on the program still answers"
    else
        fail "$lang: with the sandbox on the program no longer answers"
    fi
    grep -q "Running as root without --no-sandbox" "$log" && fail "$lang: the web engine was started with the sandbox on"
    sleep 1
    bk_quit "$lang"
    if ! dr_read "$lang" "$quit"; then fail "$lang: the stored vault does not read after the sandbox run: $(head -1 "$quit.check.err")"; return; fi
    bk_stored_of "$quit" Diagrams | head -1 | grep -qF "$typed" &&
        echo "[$lang] the line typed with the sandbox on is in the stored vault" ||
        fail "$lang: the line typed with the sandbox on is not in the stored vault"
}

check_diagram_render() {  # lang
    local lang=$1 dir; dir=$(dr_dir "$lang")
    rm -rf "$dir"
    dr_notes "$out/diagram-notes.json"
    make_vault "$dir" "$(dr_pw)" "$out/diagram-notes.json"
    local made="$out/diagram-$lang-0-made.jsonl" quit="$out/diagram-$lang-1-quit.jsonl"
    dr_read "$lang" "$made" || { fail "$lang: the made vault does not read: $(cat "$made.check.err")"; return; }
    CHECK=diagram launch "$lang" "$(dr_settings "$lang" "$dir")"
    if ! unlock_by_keyboard "$lang" "$(dr_pw)" "diagram-unlock" || ! find_obj "push button" "Tags" "标签" >/dev/null; then
        fail "$lang: the vault did not open"; stop_program; return
    fi
    focus_window; sleep 1
    if bk_open "$lang" "Diagrams"; then
        sleep 2
        dr_collect "$lang" top
        xdotool key ctrl+End; sleep 1.5
        dr_collect "$lang" end
        sort -u "$out/$lang-diagram-top.cards" "$out/$lang-diagram-end.cards" >"$out/$lang-diagram.cards"
        echo "[$lang] diagram cards:"; sed 's/^/    /' "$out/$lang-diagram.cards"
        "$py" - "$out/$lang-diagram.cards" "$lang" "${DIAGRAM_RENDER_EXPECT:-rendered}" <<'PY' || fail "$lang: the diagram cards are not named as a rendered picture or as source with its error"
import re, sys
lang, expect = sys.argv[2], sys.argv[3]
if lang == "zh":
    rendered, source = re.compile(r"^已渲染的图表，(\S+)，(\d+) × (\d+)$"), re.compile(r"^图表源码，mermaid，错误：.+")
else:
    rendered, source = re.compile(r"^Rendered diagram, (\S+), (\d+) × (\d+)$"), re.compile(r"^Diagram source, mermaid, error: .+")
seen, ok = {}, True
for line in open(sys.argv[1]):
    first, _, name = line.rstrip("\n").partition("\t")
    seen.setdefault(first, set()).add(name)
# The valid flowchart, the sequence diagram and the broken one ("graph LR").
for first in ("graph TD", "sequenceDiagram", "graph LR"):
    names = seen.get(first)
    if not names:
        print("no card for the diagram starting %r" % first); ok = False; continue
    for name in names:
        r, s = rendered.match(name), source.match(name)
        if not (r or s):
            print("card %r named %r: neither form" % (first, name)); ok = False
        elif expect == "rendered" and first != "graph LR" and not (r and int(r.group(2)) > 0 and int(r.group(3)) > 0):
            print("card %r is not rendered: %r" % (first, name)); ok = False
        elif expect == "rendered" and first == "graph LR" and not s:
            print("the broken diagram is not shown as source: %r" % name); ok = False
sys.exit(0 if ok else 1)
PY
        sleep 1
        bk_quit "$lang"
    else
        stop_program
    fi
    if ! dr_read "$lang" "$quit"; then fail "$lang: the stored vault does not read after the quit: $(head -1 "$quit.check.err")"; return; fi
    [ "$(bk_stored_of "$quit" Diagrams | head -1)" = "$(bk_stored_of "$made" Diagrams | head -1)" ] &&
        echo "[$lang] the stored \"Diagrams\" blocks are as made after viewing and quitting" ||
        fail "$lang: viewing the diagrams changed the stored \"Diagrams\" blocks"
    if [ "$(id -u)" -eq 0 ]; then dr_sandbox_on "$lang"; fi
}
