# The export model of a stored note, seen from outside: a vault from vault_bench --make-notes
# with a note of every block kind (a table with formulas, an attached image, a whiteboard and an
# ink canvas) and a Markdown-only note; bench/export_tool --dump-model gives the block types in
# the stored order, the evaluated cells and the picture resources; its one-line errors and exit
# codes on bad input; an HTML page written with no script; the vector PDF, read back
# with pdftotext, pdfinfo and pdftohtml. Then the running program:
# the note list's menu (Menu key on the note's row) opens the export panel, whose Markdown chip
# and typed folder put the note into Downloads with its text.

em_pw() { echo "export model pw 7"; }

check_export_model() {  # lang
    local lang=$1 dir="$out/export-model-$1" tool="$build/bench/export_tool"
    [ -x "$tool" ] || { fail "$lang: $tool is missing"; return; }
    rm -rf "$dir" "$dir".*
    "$py" - "$here/../tests/fixtures/export/every_kind_draft.json" "$out/export-model-$lang" <<'PY'
import json, struct, sys, zlib
fixture, base = sys.argv[1], sys.argv[2]
doc = json.load(open(fixture))["doc"]
def png(w, h):
    raw = b"".join(b"\x00" + b"\x20\x80\xe0" * w for _ in range(h))
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
open(base + ".photo.png", "wb").write(png(12, 7))
doc["blocks"]["cv"]["content"] = {"canvas_data": {"nodes": [{"id": "n1", "type": "text", "x": 0, "y": 0, "width": 200, "height": 80, "text": "Board card"}], "edges": []}}
notes = [{"title": "Every kind", "body": "stand-in", "doc": doc, "attachments": [{"name": "Photo 1.png", "file": base + ".photo.png"}]},
         {"title": "Markdown only", "body": "# Plain heading\n\n- item\n\n```js\nan open fence"}]
json.dump(notes, open(base + ".spec.json", "w"))
PY
    make_vault "$dir" "$(em_pw)" "$dir.spec.json"
    local ids every plain
    ids=$("$py" -c 'import json,sys; print(" ".join(json.loads(l)["id"] for l in open(sys.argv[1]) if l.startswith("{")))' "$dir.make_notes.log")
    every=${ids%% *}; plain=${ids##* }
    [ -n "$every" ] && [ "$every" != "$plain" ] || { fail "$lang: vault_bench named no notes"; return; }

    if "$tool" --vault "$dir" --password-file "$dir.password" --note "$every" --format md --out "$dir.model.json" --dump-model \
        2>"$dir.tool.log"; then
        if "$py" - "$dir.model.json" "$dir.spec.json" <<'PY'; then
import json, sys
m = json.load(open(sys.argv[1])); spec = json.load(open(sys.argv[2]))[0]["doc"]
problems = []
blocks = m["blocks"]; by_id = {b["id"]: b for b in blocks}
stored = [i for i in spec["root"] if i in by_id]
if [b["id"] for b in blocks if b["id"] in spec["blocks"]] != stored: problems.append("blocks out of the stored order")
want = {"h": "heading", "p": "paragraph", "c": "codeBlock", "m": "mathBlock", "q": "blockquote", "o1": "listItem",
        "t": "table", "todo": "todoItem", "img": "image", "asset": "asset", "hr": "hr", "col": "collapsible",
        "emb": "embed", "ref": "refBlock", "dia": "diagram", "cv": "canvas", "ink": "inkCanvas"}
for i, t in want.items():
    got = by_id.get(i, {}).get("type")
    if got != t: problems.append(f"block {i} is {got}, not {t}")
cells = by_id["t"]["data"]["cells"]
if [cells[0][1]["text"], cells[1][0]["text"]] != ["6", "7"]: problems.append(f"table formulas not evaluated: {cells[0][1]['text']!r} {cells[1][0]['text']!r}")
if [by_id[i].get("listNumber") for i in ("o1", "o2", "o3", "in1", "o4", "b1", "o5")] != [1, 2, 3, 1, 4, None, 1]: problems.append("list numbers")
res = {r["id"]: r for r in m["resources"]}
photo = res.get("Photo 1.png")
if not photo or photo["mime"] != "image/png" or (photo.get("width"), photo.get("height")) != (12, 7): problems.append(f"image resource {photo}")
ink = res.get("__ink__/ink.png")
if not ink or ink["mime"] != "image/png" or ink["bytes"] < 100: problems.append(f"ink picture {ink}")
if by_id["ink"]["data"].get("resourceId") != "__ink__/ink.png": problems.append("ink block without its picture")
board = res.get(by_id["cv"]["data"].get("resourceId", ""))
if not board or not board["id"].startswith("canvas_") or board["mime"] != "image/png" or by_id["cv"]["data"].get("align") != "center": problems.append(f"whiteboard picture {board}")
if by_id["p"]["content"]["text"] != "Some bold text" or by_id["p"]["content"]["spans"][0]["type"] != "bold": problems.append("inline Markdown")
for p in problems: print("problem:", p)
print(f"{len(blocks)} blocks, {len(m['resources'])} resources: {', '.join(sorted(res))}")
sys.exit(1 if problems else 0)
PY
            echo "[$lang] export_tool --dump-model: the model matches the stored note"
        else fail "$lang: the dumped model does not match the stored note"; fi
    else fail "$lang: export_tool --dump-model failed: $(grep "^export_tool:" "$dir.tool.log")"; fi

    # The Markdown-only note: exported from its Markdown, the open fence kept as code at the end.
    if "$tool" --vault "$dir" --password-file "$dir.password" --note "$plain" --format md --out "$dir.plain.json" --dump-model \
        2>"$dir.plain.log"; then
        "$py" -c '
import json,sys
b = json.load(open(sys.argv[1]))["blocks"]
types = [x["type"] for x in b]
sys.exit(0 if types and types[0] == "heading" and types[-1] == "codeBlock" and "an open fence" in b[-1]["content"]["text"] else 1)' "$dir.plain.json" &&
            echo "[$lang] the Markdown-only note exports with its unclosed fence as a code block" ||
            fail "$lang: the Markdown-only note's model: $(head -c 400 "$dir.plain.json")"
    else fail "$lang: export_tool on the Markdown-only note failed: $(grep "^export_tool:" "$dir.plain.log")"; fi

    # Exit codes and one-line errors.
    "$tool" --help >/dev/null && echo "[$lang] --help exits 0" || fail "$lang: --help did not exit 0"
    local rc msg
    "$tool" --vault "$dir" --password-file "$dir.password" --note "$every" --format odt --out "$dir.x" 2>"$dir.err"; rc=$?
    msg=$(grep "^export_tool:" "$dir.err")
    [ "$rc" = 2 ] && [ "$(grep -c "^export_tool:" "$dir.err")" = 1 ] && echo "[$lang] an unknown format: exit 2, \"$msg\"" || fail "$lang: an unknown format gave exit $rc: $msg"
    "$tool" --vault "$dir" --password-file "$dir.password" --note "$every" --format html --out "$dir.html" 2>"$dir.err"; rc=$?
    msg=$(grep "^export_tool:" "$dir.err")
    # HTML has its writer now: a page written, with no script in it.
    [ "$rc" = 0 ] && [ -s "$dir.html" ] && ! grep -qi "<script" "$dir.html" &&
        echo "[$lang] html: exit 0, $(wc -c <"$dir.html") bytes, no script" || fail "$lang: html gave exit $rc: $msg"
    # The vector PDF: real text, the note's title in the information fields, one outline item per heading.
    if "$tool" --vault "$dir" --password-file "$dir.password" --note "$every" --format pdf --out "$dir.pdf" 2>"$dir.err"; then
        local ptext pinfo
        ptext=$(pdftotext -enc UTF-8 "$dir.pdf" - 2>/dev/null | tr -s ' \n' '  ')
        pinfo=$(pdfinfo "$dir.pdf" 2>/dev/null)
        if grep -q "^Title: *Every kind$" <<<"$pinfo" && grep -q "Every kind" <<<"$ptext" &&
            pdftohtml -xml -i -stdout -q "$dir.pdf" | grep -q "<outline>"; then
            echo "[$lang] pdf: $(grep -c . <<<"$(pdftotext "$dir.pdf" - 2>/dev/null)") text lines, $(grep "^Pages:" <<<"$pinfo" | tr -s ' '), title and outline read back"
        else fail "$lang: the PDF does not read back: $(head -c 300 <<<"$ptext")"; fi
    else fail "$lang: pdf gave exit $?: $(grep "^export_tool:" "$dir.err")"; fi
    printf 'wrong\n' >"$dir.wrong"
    "$tool" --vault "$dir" --password-file "$dir.wrong" --note "$every" --format md --out "$dir.x" --dump-model 2>"$dir.err"; rc=$?
    [ "$rc" = 3 ] && echo "[$lang] a wrong password: exit 3" || fail "$lang: a wrong password gave exit $rc: $(grep "^export_tool:" "$dir.err")"

    em_menu_export "$lang" "$dir" "$every"
}

em_menu_export() {  # lang vault-dir note-id
    local lang=$1 dir=$2
    CHECK=export-model launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(em_pw)" "export-model-unlock" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return; }
    focus_window; sleep 1
    focus_row "$lang" "Every kind" || { stop_program; return; }
    xdotool mousemove 2 2; sleep 0.2
    local items; items=$(menu_after "$out/$lang-export-menu.jsonl" Menu)
    echo "    the row's menu: $items"
    # "More..." opens the note's More dialog; Up to its first row, "Export...", and Return picks it.
    menu_pick "$items" "More..." "更多..." || { fail "$lang: the row's menu has no \"More...\""; xdotool key Escape; stop_program; return; }
    sleep 1
    local row; row=$(find_obj "push button" "Export..." "导出...") || { fail "$lang: the More dialog has no \"Export...\" row"; stop_program; return; }
    echo "[$lang] the More dialog offers \"$(name_of "$row")\""
    for _ in $(seq 10); do xdotool key Up; sleep 0.05; done
    if xdotool key Return; then
        panel_export_markdown "$lang" "$profile/home/Downloads" export-model || { stop_program; return; }
        local file="$profile/home/Downloads/Every kind.md"
        if [ -f "$file" ] && grep -q "Some \*\*bold\*\* text" "$file" && grep -Eq '^title: "?Every kind"?$' "$file"; then
            echo "[$lang] Downloads holds \"Every kind.md\" with the note's text"
        else fail "$lang: Downloads has no \"Every kind.md\" with the note's text ($(ls "$profile/home/Downloads" 2>&1 | head -3))"; fi
    else
        fail "$lang: no key reached the More dialog"
    fi
    stop_program
}
