# Every block kind, seen from outside: a note whose stored document holds a table, a formula
# block, an inline formula, a diagram, a whiteboard and a drawing opens (by keyboard) showing a
# named placeholder for each kind without a full component and the drawing's own canvas, at the
# top and after Ctrl+End;
# opening it and quitting leaves its stored blocks byte for byte as made (read with
# vault_bench --check --notes-out). Then a 6,000-block Markdown paste into another note: the
# toast tells the first 5,000 were pasted, and the stored note holds them as headings and list
# items, not as paragraphs of Markdown. Last a note holding a paragraph, a table whose stored
# size is past the cell limit and a paragraph: both paragraphs open readable and editable, and a
# word typed in the last one is saved with the table's stored block and the first paragraph kept.
# Then the same with a block of a type no kind reads (a newer client's) between two paragraphs:
# its placeholder names it over AT-SPI, and after a word typed in the last paragraph the stored
# note still holds the block as made, in its place.

bk_pw() { echo "blocks walk pw 1"; }
bk_dir() { echo "$out/blocks-$1"; }

# The stored document of the note with "Every kind": the vault as made by --make-notes, its doc
# member holding the block of each kind.
bk_notes() {  # file
    cat >"$1" <<'EOF'
{"notes": [{"title": "Every kind", "body": "placeholder body", "doc": {"inline_math": "spans", "root": ["h", "p", "t", "m", "i", "d", "w", "k", "z"], "blocks": {
  "h": {"id": "h", "type": "heading", "content": {"text": "Every kind of block", "spans": []}, "attrs": {"level": 2}},
  "p": {"id": "p", "type": "paragraph", "content": {"text": "A paragraph, then a table, a formula, an inline formula, a diagram, a whiteboard and a drawing.", "spans": []}},
  "t": {"id": "t", "type": "table", "content": {"rows": 3, "cols": 3, "cells": [
        [{"text": "Place", "spans": []}, {"text": "Morning", "spans": []}, {"text": "Evening", "spans": []}],
        [{"text": "North pier", "spans": [{"kind": "bold", "start": 0, "end": 9}]}, {"text": "1.5 m", "spans": []}, {"text": "2.5 m", "spans": []}],
        [{"text": "South quay", "spans": []}, {"text": "1.2 m", "spans": []}, {"text": "2.1 m", "spans": []}]]}, "attrs": {"columnWidths": [160, 100, 100]}},
  "m": {"id": "m", "type": "math_block", "content": {"text": "\\int_0^1 x^2 \\, dx = \\frac{1}{3}", "spans": []}, "attrs": {}},
  "i": {"id": "i", "type": "paragraph", "content": {"text": "The area is \ufffc for the unit square.", "spans": [{"kind": "math_inline_new", "start": 12, "end": 12, "data": {"latex": "a^2+b^2=c^2"}}]}},
  "d": {"id": "d", "type": "diagram", "content": {"text": "graph TD\n  Idea-->Plan\n  Plan-->Ship", "spans": []}, "attrs": {"language": "mermaid"}},
  "w": {"id": "w", "type": "canvas", "content": {"canvas_data": {"version": 2, "nodes": [
        {"id": "n1", "type": "text", "x": 0, "y": 0, "width": 120, "height": 60, "text": "Idea"},
        {"id": "n2", "type": "text", "x": 200, "y": 0, "width": 120, "height": 60, "text": "Plan"},
        {"id": "n3", "type": "text", "x": 400, "y": 0, "width": 120, "height": 60, "text": "Ship"}],
        "edges": [{"id": "e1", "from": "n1", "to": "n2"}, {"id": "e2", "from": "n2", "to": "n3"}]}}},
  "k": {"id": "k", "type": "ink_canvas", "content": {}, "attrs": {"width": 1500.0, "height": 2000.0, "paper_style": "grid", "line_style": "solid", "line_height": 28.0, "stroke_count": 12, "layer_count": 1, "active_layer_id": 0}},
  "z": {"id": "z", "type": "paragraph", "content": {"text": "The end.", "spans": []}}}}},
 {"title": "Paste target", "body": "Start"},
 {"title": "Big table", "body": "placeholder body", "doc": {"inline_math": "spans", "root": ["p1", "t", "p2"], "blocks": {
  "p1": {"id": "p1", "type": "paragraph", "content": {"text": "Before the big table.", "spans": []}},
  "t": {"id": "t", "type": "table", "content": {"rows": 600, "cols": 600, "cells": [
        [{"text": "Kept a", "spans": []}, {"text": "Kept b", "spans": []}], [{"text": "Kept c", "spans": []}]]}, "attrs": {"columnWidths": [120, 80]}},
  "p2": {"id": "p2", "type": "paragraph", "content": {"text": "After the big table.", "spans": []}}}}},
 {"title": "Newer block", "body": "placeholder body", "doc": {"inline_math": "spans", "root": ["p1", "u", "p2"], "blocks": {
  "p1": {"id": "p1", "type": "paragraph", "content": {"text": "Before the newer block.", "spans": []}},
  "u": {"id": "u", "type": "hologram", "content": {"text": "Shimmer", "spans": [{"kind": "glow", "start": 0, "end": 3}]}, "attrs": {"depth": 3.5, "layers": [1, {"z": null}]}},
  "p2": {"id": "p2", "type": "paragraph", "content": {"text": "After the newer block.", "spans": []}}}}}]}
EOF
}

# The stored notes as JSON lines (id, title, tags, created, updated, doc|text) into the file.
bk_read() {  # lang file
    local dir; dir=$(bk_dir "$1")
    "$bench" --check --vault "$dir" --password-file "$dir.password" --notes-out "$2" >"$2.check.json" 2>"$2.check.err"
}

bk_launch() {  # lang label
    local lang=$1 dir; dir=$(bk_dir "$1")
    CHECK=blocks-$2 launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(bk_pw)" "blocks-unlock-$2" || return 1
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; return 1; }
    focus_window
    sleep 1
}

# The note opened from its list row (Ctrl+P, its title, Tab to the list, Return), then the
# keyboard in its text (Ctrl+P, Tab to the note text).
bk_open() {  # lang title
    local lang=$1 title=$2
    focus_row "$lang" "$title" || return 1
    xdotool key Return; sleep 2
    xdotool key Escape ctrl+p; sleep 0.4
    TAB_LIMIT=40 tab_to text "Note text" "笔记正文" && return 0
    # Under a loaded machine the note may still be opening: one more round, pictured first.
    shot "$out/$lang-blocks-open-retry.png"
    echo "[$lang] the text of \"$title\" not reached at first; once more"
    focus_window; sleep 1
    xdotool key Escape ctrl+p; sleep 0.4
    if ! TAB_LIMIT=40 tab_to text "Note text" "笔记正文"; then fail "$lang: Tab never reaches the text of \"$title\""; return 1; fi
}

# The showing placeholders: each wanted name ("en|zh") must be a showing filler; prints them.
bk_placeholders() {  # lang label wanted...
    local lang=$1 label=$2; shift 2
    local f="$out/$lang-blocks-$label.jsonl" missing=""
    for _ in $(seq 6); do
        "$py" "$dump" --app Skerrow --wait 3 --showing >"$f" 2>/dev/null
        missing=$("$py" - "$f" "$lang" "$@" <<'PY'
import json, sys
objs = [json.loads(l) for l in open(sys.argv[1])]
names = {o["name"] for o in objs if o["role"] == "filler"}
zh = sys.argv[2] == "zh"
print(" ".join('"%s"' % w.split("|")[1 if zh else 0] for w in sys.argv[3:] if w.split("|")[1 if zh else 0] not in names))
PY
)
        [ -z "$missing" ] && break
        sleep 1
    done
    shot "$out/$lang-blocks-$label.png"
    echo "[$lang] $label: placeholders showing:"
    "$py" - "$f" <<'PY'
import json, sys
for o in map(json.loads, open(sys.argv[1])):
    if o["role"] == "filler" and ("placeholder" in o["name"] or "占位" in o["name"]):
        print("    %s %r (%r) at %s,%s %sx%s" % (o["role"], o["name"], o.get("description", ""), o.get("x"), o.get("y"), o.get("w"), o.get("h")))
PY
    [ -n "$missing" ] && fail "$lang: $label: no showing placeholder named $missing"
}

# The note's stored blocks and root, as written (key order kept), with its stored times.
bk_stored_of() {  # notes-file title
    "$py" - "$1" "$2" <<'PY'
import json, sys
for l in open(sys.argv[1]):
    n = json.loads(l)
    if n["title"] == sys.argv[2]:
        body = (n.get("doc") or {}).get("doc") or {}
        print(json.dumps({"root": body.get("root"), "blocks": body.get("blocks")}, ensure_ascii=False))
        print(n["created"], n["updated"], ((n.get("doc") or {}).get("meta") or {}).get("updated_at"))
PY
}

# Ctrl+Q through the quit confirmation.
bk_quit() {  # lang
    local lang=$1
    focus_window
    xdotool key Escape; sleep 0.2; xdotool key ctrl+q; sleep 1.5
    if find_obj "push button" "Quit" "退出" >/dev/null; then
        tab_to "push button" "Quit" "退出" && xdotool key space
    fi
    if ! program_ended "$lang" Ctrl+Q; then fail "$lang: Ctrl+Q did not quit"; stop_program; else echo "[$lang] Ctrl+Q quit the program"; fi
}

# Step 4: the menu key's editor menu, then 3,000 Markdown headings and list items pasted at the
# end of "Paste target".
bk_paste() {  # lang
    local lang=$1
    bk_open "$lang" "Paste target" || return 1
    xdotool key ctrl+End; sleep 0.3
    # The menu key opens the editor's own menu at the caret (its clipboard entries first).
    local items; items=$(menu_after "$out/$lang-blocks-menu.jsonl" Menu)
    case ", $items, " in
        *", Paste, "* | *", 粘贴, "*) echo "[$lang] the menu key opens the editor's menu: $items" ;;
        *) fail "$lang: the menu key in the editor shows no menu with Paste (saw: ${items:-nothing})" ;;
    esac
    xdotool key Escape; sleep 0.5
    "$py" -c 'print("\n".join("## Heading %d\n- item %d" % (i, i) for i in range(3000)))' | xclip -selection clipboard -i
    sleep 0.5
    xdotool key ctrl+v
    local want toast="" f="$out/$lang-blocks-paste.jsonl"
    [ "$lang" = zh ] && want="已粘贴前 5,000 个块（共 6,000 个）" || want="Pasted the first 5,000 blocks of 6,000"
    for _ in $(seq 30); do
        "$py" "$dump" --app Skerrow --wait 2 --showing >"$f" 2>/dev/null
        toast=$("$py" -c '
import json, sys
for o in map(json.loads, open(sys.argv[1])):
    if o["name"] == sys.argv[2]: print(o["role"]); break' "$f" "$want")
        [ -n "$toast" ] && break
        sleep 0.3
    done
    shot "$out/$lang-blocks-paste.png"
    [ -n "$toast" ] && echo "[$lang] the paste says: \"$want\" ($toast)" || fail "$lang: no showing \"$want\" after the paste"
    sleep 3  # the write lands 800 ms after the edit (2 s at most)
}

# The stored "Paste target": at least 5,000 blocks after "Start", headings and list items in
# turn, none a paragraph of Markdown.
bk_pasted_stored() {  # lang notes-file
    local lang=$1 verdict
    verdict=$("$py" - "$2" <<'PY'
import json, sys
for l in open(sys.argv[1]):
    n = json.loads(l)
    if n["title"] != "Paste target": continue
    body = (n.get("doc") or {}).get("doc") or {}
    blocks, root = body.get("blocks") or {}, body.get("root") or []
    kinds = [blocks.get(i, {}).get("type") for i in root]
    texts = [((blocks.get(i, {}).get("content") or {}).get("text") or "") for i in root]
    raw = sum(1 for k, t in zip(kinds, texts) if k == "paragraph" and t.startswith(("## ", "- ")))
    start = next((n for n, t in enumerate(texts) if t == "Heading 0"), None)
    bad = []
    if len(root) < 5000: bad.append("%d blocks stored" % len(root))
    if raw: bad.append("%d paragraphs of Markdown" % raw)
    if start is None: bad.append("no heading \"Heading 0\"")
    else:
        for j in range(start, min(start + 20, len(root))):
            want = ("heading", "Heading %d" % ((j - start) // 2)) if (j - start) % 2 == 0 else ("list_item", "item %d" % ((j - start) // 2))
            if kinds[j] != want[0] or texts[j] != want[1]:
                bad.append("block %d is %s %r, %r expected" % (j, kinds[j], texts[j], want[1])); break
    first = ", ".join("%s %r" % (k, t) for k, t in list(zip(kinds, texts))[:5])
    print(("BAD " + "; ".join(bad) + " — " if bad else "OK ") + "%d blocks stored: %s ..." % (len(root), first))
    break
else:
    print("BAD no note \"Paste target\" is stored")
PY
)
    case "$verdict" in
        OK*) echo "[$lang] stored Paste target: ${verdict#OK }" ;;
        *) fail "$lang: stored Paste target: ${verdict#BAD }" ;;
    esac
}

# Step 5: "Big table" (a paragraph, a table whose stored size, 600 x 600, is past the cell limit,
# a paragraph) opens with both paragraphs readable and editable and the table capped to the
# cells it stores, described as stored larger than shown; a word typed at the end of the last
# paragraph is saved, and the stored note still holds the table's block and the first paragraph
# as made.
bk_big_table() {  # lang made-notes-file
    local lang=$1 made=$2 dir; dir=$(bk_dir "$1")
    local edited="$out/blocks-$lang-3-big-table.jsonl"
    if bk_launch "$lang" big-table && bk_open "$lang" "Big table"; then
        local line f="$out/$lang-blocks-big-table.jsonl"
        line=$(wait_editor_with "After the big table." 20)
        "$py" "$dump" --app Skerrow --wait 3 --showing >"$f" 2>/dev/null
        shot "$out/$lang-blocks-big-table.png"
        if [ -z "$line" ]; then
            fail "$lang: big table: no showing editor holds \"After the big table.\""
        else
            local verdict; verdict=$("$py" - "$line" "$f" <<'PY'
import json, sys
o = json.loads(sys.argv[1])
text, states = o.get("text", ""), o.get("states", [])
bad = [w for w in ("Before the big table.", "After the big table.") if w not in text]
if "editable" not in states: bad.append("the editor is not editable (%s)" % ", ".join(states))
seen = []
for x in map(json.loads, open(sys.argv[2])):
    if x.get("role") in ("table", "table cell") or x.get("name", "").startswith(("Table placeholder", "表格占位")) or x.get("name") in ("Kept a", "Kept c"):
        seen.append("%s %r" % (x["role"], x.get("name")))
if not seen: bad.append("no table, table cell or table placeholder showing")
# The table says it is stored larger than shown, read-only.
kept = [x.get("description", "") for x in map(json.loads, open(sys.argv[2])) if x.get("role") == "table"]
said = [d for d in kept if d.startswith(("Stored larger than shown (600 rows × 600 columns)", "存储的表格大于所显示的（600 行 × 600 列）"))]
if not said: bad.append("no showing table is described as stored larger than shown (saw %r)" % kept[:2])
print(("BAD " + "; ".join(bad)) if bad else "OK both paragraphs in the editable %r (%d chars); the table: %s, described %r" % (o.get("name"), len(text), ", ".join(seen[:4]), said[0]))
PY
)
            case "$verdict" in
                OK*) echo "[$lang] big table: ${verdict#OK }" ;;
                *) fail "$lang: big table: ${verdict#BAD }" ;;
            esac
        fi
        focus_window
        xdotool key ctrl+End; sleep 0.3
        xdotool type --delay 40 " walked"
        sleep 3  # the write lands 800 ms after the edit (2 s at most)
        shot "$out/$lang-blocks-big-table-typed.png"
        bk_quit "$lang"
    else
        stop_program
    fi
    if ! bk_read "$lang" "$edited"; then fail "$lang: the stored vault does not read after the big table's edit: $(head -1 "$edited.check.err")"; return; fi
    local verdict; verdict=$("$py" - "$made" "$edited" <<'PY'
import json, sys
def note(path):
    for l in open(path):
        n = json.loads(l)
        if n["title"] == "Big table": return ((n.get("doc") or {}).get("doc") or {})
    return {}
made, now = note(sys.argv[1]), note(sys.argv[2])
mb, nb = made.get("blocks") or {}, now.get("blocks") or {}
bad = []
if not mb.get("t"): bad.append("the made note holds no table")
if json.dumps(nb.get("t")) != json.dumps(mb.get("t")): bad.append("the table's stored block changed: %s" % json.dumps(nb.get("t"))[:200])
if json.dumps(nb.get("p1")) != json.dumps(mb.get("p1")): bad.append("the first paragraph changed: %s" % json.dumps(nb.get("p1")))
last = ((nb.get("p2") or {}).get("content") or {}).get("text")
if last != "After the big table. walked": bad.append("the last paragraph is %r" % last)
if now.get("root") != made.get("root"): bad.append("the root is %r" % now.get("root"))
t = (mb.get("t") or {}).get("content") or {}
print(("BAD " + "; ".join(bad)) if bad else "OK the table (%s x %s, %d bytes) and the first paragraph as made; the last paragraph reads %r" % (t.get("rows"), t.get("cols"), len(json.dumps(mb.get("t"))), last))
PY
)
    case "$verdict" in
        OK*) echo "[$lang] stored Big table: ${verdict#OK }" ;;
        *) fail "$lang: stored Big table: ${verdict#BAD }" ;;
    esac
}

# Step 6: "Newer block" (a paragraph, a block of the type "hologram" that no kind reads, a
# paragraph) opens with both paragraphs editable and the block's placeholder named over AT-SPI; a
# word typed at the end is saved, and the stored note holds the block as made, in its place.
bk_newer_block() {  # lang made-notes-file
    local lang=$1 made=$2
    local edited="$out/blocks-$lang-4-newer-block.jsonl"
    if bk_launch "$lang" newer-block && bk_open "$lang" "Newer block"; then
        local line; line=$(wait_editor_with "After the newer block." 20)
        if [ -z "$line" ]; then
            fail "$lang: newer block: no showing editor holds \"After the newer block.\""
        else
            local verdict; verdict=$("$py" - "$line" <<'PY'
import json, sys
o = json.loads(sys.argv[1])
text, states = o.get("text", ""), o.get("states", [])
bad = [w for w in ("Before the newer block.", "After the newer block.") if w not in text]
if "editable" not in states: bad.append("the editor is not editable (%s)" % ", ".join(states))
print(("BAD " + "; ".join(bad)) if bad else "OK both paragraphs in the editable %r" % o.get("name"))
PY
)
            case "$verdict" in
                OK*) echo "[$lang] newer block: ${verdict#OK }" ;;
                *) fail "$lang: newer block: ${verdict#BAD }" ;;
            esac
        fi
        bk_placeholders "$lang" newer-block "Unsupported block placeholder, hologram|不支持的块占位，hologram"
        focus_window
        xdotool key ctrl+End; sleep 0.3
        xdotool type --delay 40 " walked"
        sleep 3  # the write lands 800 ms after the edit (2 s at most)
        shot "$out/$lang-blocks-newer-block-typed.png"
        bk_quit "$lang"
    else
        stop_program
    fi
    if ! bk_read "$lang" "$edited"; then fail "$lang: the stored vault does not read after the newer block's edit: $(head -1 "$edited.check.err")"; return; fi
    local verdict; verdict=$("$py" - "$made" "$edited" <<'PY'
import json, sys
def note(path):
    for l in open(path):
        n = json.loads(l)
        if n["title"] == "Newer block": return ((n.get("doc") or {}).get("doc") or {})
    return {}
made, now = note(sys.argv[1]), note(sys.argv[2])
mb, nb = made.get("blocks") or {}, now.get("blocks") or {}
bad = []
if (mb.get("u") or {}).get("type") != "hologram": bad.append("the made note holds no hologram block")
if json.dumps(nb.get("u")) != json.dumps(mb.get("u")): bad.append("the newer block's stored form changed: %s" % json.dumps(nb.get("u"))[:200])
if json.dumps(nb.get("p1")) != json.dumps(mb.get("p1")): bad.append("the first paragraph changed: %s" % json.dumps(nb.get("p1")))
last = ((nb.get("p2") or {}).get("content") or {}).get("text")
if last != "After the newer block. walked": bad.append("the last paragraph is %r" % last)
if now.get("root") != made.get("root"): bad.append("the root is %r" % now.get("root"))
print(("BAD " + "; ".join(bad)) if bad else "OK the hologram block (%s) and the first paragraph as made, in their places %s; the last paragraph reads %r" % (json.dumps(mb.get("u")), now.get("root"), last))
PY
)
    case "$verdict" in
        OK*) echo "[$lang] stored Newer block: ${verdict#OK }" ;;
        *) fail "$lang: stored Newer block: ${verdict#BAD }" ;;
    esac
}

check_blocks() {  # lang
    local lang=$1 dir; dir=$(bk_dir "$lang")
    rm -rf "$dir"
    bk_notes "$out/blocks-notes.json"
    make_vault "$dir" "$(bk_pw)" "$out/blocks-notes.json"
    local made="$out/blocks-$lang-0-made.jsonl" quit="$out/blocks-$lang-1-quit.jsonl" pasted="$out/blocks-$lang-2-pasted.jsonl"
    bk_read "$lang" "$made" || { fail "$lang: the made vault does not read: $(cat "$made.check.err")"; return; }
    local before; before=$(bk_stored_of "$made" "Every kind")
    if ! "$py" - "$out/blocks-notes.json" "$(echo "$before" | head -1)" <<'PY'; then fail "$lang: the made \"Every kind\" does not hold the blocks it was made from"; fi
import json, sys
given = json.load(open(sys.argv[1]))["notes"][0]["doc"]
made = json.loads(sys.argv[2])
sys.exit(0 if made == {"root": given["root"], "blocks": given["blocks"]} else 1)
PY

    if bk_launch "$lang" every-kind && bk_open "$lang" "Every kind"; then
        # The table, the formula and the diagram draw themselves in full now (their own walks
        # read them).
        xdotool key ctrl+End; sleep 1.5
        # The whiteboard has its own block now (its own walk drives it).
        bk_placeholders "$lang" every-kind-end "Whiteboard block, 3 cards, 2 links|白板块，3 张卡片，2 条连线"
        # The drawing is a canvas of its own now. Its block counts 12 strokes but names no stroke
        # data: it must show as a drawing whose strokes could not be read, never as an empty one.
        local drawing; drawing=$("$py" - "$out/$lang-blocks-every-kind-end.jsonl" "$lang" <<'PY'
import json, sys
zh = sys.argv[2] == "zh"
want = "绘图，12 笔" if zh else "Drawing, 12 strokes"
failed = "画板加载失败：" if zh else "Failed to load drawing: "
for o in map(json.loads, open(sys.argv[1])):
    if o.get("name") == want and "w" in o and o.get("description", "").startswith(failed):
        print("%s %r (%r) at %s,%s %sx%s" % (o["role"], o["name"], o["description"], o["x"], o["y"], o["w"], o["h"]))
        break
PY
)
        if [ -n "$drawing" ]; then
            echo "[$lang] every-kind-end: the drawing shows its strokes could not be read: $drawing"
        else
            fail "$lang: every-kind-end: no showing drawing named \"$( [ "$lang" = zh ] && echo "绘图，12 笔" || echo "Drawing, 12 strokes")\" that says its strokes could not be read"
            "$py" - "$out/$lang-blocks-every-kind-end.jsonl" <<'PY' >&2
import json, sys
for o in map(json.loads, open(sys.argv[1])):
    if "Drawing" in o.get("name", "") or "绘图" in o.get("name", ""): print("    seen: %s %r (%r)" % (o["role"], o["name"], o.get("description", "")))
PY
        fi
        sleep 2
        bk_quit "$lang"
    else
        stop_program
    fi
    if ! bk_read "$lang" "$quit"; then fail "$lang: the stored vault does not read after the quit: $(head -1 "$quit.check.err")"
    else
        local after; after=$(bk_stored_of "$quit" "Every kind")
        if [ "$(echo "$after" | head -1)" = "$(echo "$before" | head -1)" ]; then
            echo "[$lang] the stored \"Every kind\" blocks are byte-identical after opening and quitting ($(echo "$before" | head -1 | wc -c) bytes)"
        else
            fail "$lang: opening and quitting changed the stored \"Every kind\" blocks"
            diff <(echo "$before" | head -1 | "$py" -m json.tool) <(echo "$after" | head -1 | "$py" -m json.tool) | head -20 | sed 's/^/    /'
        fi
        [ "$(echo "$after" | tail -1)" = "$(echo "$before" | tail -1)" ] &&
            echo "[$lang] its stored times stayed (created updated doc-updated_at: $(echo "$before" | tail -1))" ||
            fail "$lang: opening and quitting moved the stored times of \"Every kind\": $(echo "$before" | tail -1) -> $(echo "$after" | tail -1)"
    fi

    if bk_launch "$lang" paste; then
        bk_paste "$lang"
        bk_quit "$lang"
    else
        stop_program
    fi
    if bk_read "$lang" "$pasted"; then bk_pasted_stored "$lang" "$pasted"
    else fail "$lang: the stored vault does not read after the paste: $(head -1 "$pasted.check.err")"; fi

    bk_big_table "$lang" "$made"
    bk_newer_block "$lang" "$made"
}
