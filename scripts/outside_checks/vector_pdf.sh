# The vector PDF of a stored note, seen from outside: a vault from vault_bench --make-notes with
# a note in Chinese and English (headings, a web link and a script link, a table that runs over
# two pages, highlighted code, a formula, a diagram, a sticky note after the first paragraph);
# bench/export_tool --format pdf writes it,
# and independent readers check it: pdftotext (the words, Chinese ones found by search), pdfinfo
# (title, author, creator, pages), pdftohtml -xml (one outline item per heading in order, link
# targets: the web link only), pdffonts (every font embedded), the table's header row on each
# page it spans, the sticky note drawn on page 1 (pdftoppm), and the same note in the editor's
# colours on a dark paper: a dark page with a light title. Then the running program opens the same note: its title and first heading, read
# over the accessibility tree, are the PDF's title and first outline item.

# The yellow pixels of a picture (a yellow sticky note's paper).
vp_yellow() {  # picture.png
    "$py" - "$1" <<'PY'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
print(sum(1 for r, g, b in im.getdata() if r > 200 and g > 180 and b < 120))
PY
}

vp_pw() { echo "vector pdf pw 5"; }

vp_title() { [ "$1" = zh ] && echo "向量导出 Vector export" || echo "Vector export 向量导出"; }

check_vector_pdf() {  # lang
    local lang=$1 dir="$out/vector-pdf-$1" tool="$build/bench/export_tool"
    [ -x "$tool" ] || { fail "$lang: $tool is missing"; return; }
    rm -rf "$dir" "$dir".*
    "$py" - "$dir" "$(vp_title "$lang")" <<'PY'
import json, sys
base, title = sys.argv[1], sys.argv[2]
blocks, root = {}, []
def add(i, block):
    block["id"] = i; blocks[i] = block; root.append(i)
def text(t): return {"text": t, "spans": []}
add("h1", {"type": "heading", "content": text("第一章 Introduction"), "attrs": {"level": 1}})
add("p1", {"type": "paragraph", "content": text("中文搜索可以找到这段文字，包括文字和语言。")})
add("p2", {"type": "paragraph", "content": text("Read [the guide](https://example.com/guide) and not [this](javascript:alert) one.")})
add("h2", {"type": "heading", "content": text("Code and formulas 代码"), "attrs": {"level": 2}})
add("c", {"type": "code_block", "content": text("def greet(name):\n    return 'hi ' + name  # say it"), "attrs": {"language": "python"}})
add("m", {"type": "math_block", "content": text("e^{i\\pi}+1=0")})
add("d", {"type": "diagram", "content": text("graph TD; A-->B"), "attrs": {"language": "mermaid"}})
add("h3", {"type": "heading", "content": text("A long table 表格"), "attrs": {"level": 2}})
rows = [[text("Column 名称"), text("Value")]] + [[text(f"row {i} 行"), text(str(i * i))] for i in range(70)]
add("t", {"type": "table", "content": {"rows": len(rows), "cols": 2, "cells": rows}})
add("end", {"type": "paragraph", "content": text("The last paragraph 最后一段。")})
deco = {"id": "deco1", "kind": "sticky_note", "resource_id": "yellow",
        "anchor": {"rel": "after", "block_id": "p1", "dx": 260, "dy": 8}, "transform": {"scale": 1.0}}
json.dump([{"title": title, "body": "stand-in", "doc": {"root": root, "blocks": blocks}, "decorations": [deco]}],
          open(base + ".spec.json", "w"))
PY
    make_vault "$dir" "$(vp_pw)" "$dir.spec.json"
    local note
    note=$("$py" -c 'import json,sys; print([json.loads(l)["id"] for l in open(sys.argv[1]) if l.startswith("{")][0])' "$dir.make_notes.log")
    [ -n "$note" ] || { fail "$lang: vault_bench named no note"; return; }
    if ! "$tool" --vault "$dir" --password-file "$dir.password" --note "$note" --format pdf --out "$dir.pdf" 2>"$dir.err"; then
        fail "$lang: export_tool --format pdf failed: $(grep "^export_tool:" "$dir.err")"; return
    fi
    pdftoppm -r 50 -f 1 -l 2 -png "$dir.pdf" "$out/$lang-vector-pdf-page" 2>/dev/null
    local yellow
    yellow=$(vp_yellow "$out/$lang-vector-pdf-page-1.png")
    if [ "${yellow:-0}" -gt 300 ]; then echo "[$lang] the sticky note is drawn on page 1 ($yellow yellow pixels)"
    else fail "$lang: no sticky note on page 1 of the PDF (${yellow:-no} yellow pixels)"; fi
    # In the editor's colours on a dark paper: the page is dark and its title light.
    if "$tool" --vault "$dir" --password-file "$dir.password" --note "$note" --format pdf --paper "#1E1E1E" \
        --out "$dir.dark.pdf" 2>"$dir.err"; then
        pdftoppm -r 50 -f 1 -l 1 -png "$dir.dark.pdf" "$out/$lang-vector-pdf-dark" 2>/dev/null
        local tones
        tones=$("$py" - "$out/$lang-vector-pdf-dark-1.png" <<'PY'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("L")
w, h = im.size
grey = list(im.getdata())
top = list(im.crop((0, 0, w, h // 6)).getdata())  # the title block
print(sum(grey) // len(grey), sum(1 for v in top if v > 180))
PY
        )
        local mean light; read -r mean light <<<"$tones"
        if [ "${mean:-255}" -lt 90 ] && [ "${light:-0}" -gt 200 ]; then
            echo "[$lang] on dark paper: mean grey $mean, the title block light ($light light pixels)"
        else fail "$lang: the dark PDF reads mean grey $mean with $light light pixels in its title block"; fi
    else fail "$lang: export_tool --paper failed: $(grep "^export_tool:" "$dir.err")"; fi
    local report
    if report=$("$py" - "$dir.pdf" "$(vp_title "$lang")" <<'PY'
import re, subprocess, sys
path, title = sys.argv[1], sys.argv[2]
run = lambda *a: subprocess.run(a, capture_output=True, text=True).stdout
problems = []
text = run("pdftotext", "-enc", "UTF-8", path, "-")
flat = " ".join(text.split())
for words in ["中文搜索可以找到这段文字", "文字和语言", "第一章 Introduction", "Read the guide and not this one.",
              "return 'hi ' + name # say it", "row 69 行", "The last paragraph 最后一段。"]:
    if words not in flat: problems.append(f"text {words!r} not found")
info = run("pdfinfo", path)
field = lambda n: (re.search(rf"(?m)^{n}:\s+(.*)$", info) or [None, ""])[1].strip()
if field("Title") != title: problems.append(f"title {field('Title')!r}")
if field("Author") != "Skerrow Notes": problems.append(f"author {field('Author')!r}")
if field("Creator") != "Skerrow Notes Export": problems.append(f"creator {field('Creator')!r}")
pages = int(field("Pages") or 0)
if pages < 2: problems.append(f"{pages} pages: the table should run over two")
xml = run("pdftohtml", "-xml", "-i", "-stdout", "-q", path)
items = re.findall(r"<item[^>]*>([^<]*)</item>", xml)
if items != ["第一章 Introduction", "Code and formulas 代码", "A long table 表格"]: problems.append(f"outline {items}")
hrefs = sorted(set(re.findall(r'href="([^"]*)"', xml)))
if hrefs != ["https://example.com/guide"]: problems.append(f"link targets {hrefs}")
fonts = run("pdffonts", path).splitlines()[2:]
unembedded = [l for l in fonts if l.split()[-5:-4] != ["yes"]]
if not fonts or unembedded: problems.append(f"fonts not embedded: {unembedded or 'none listed'}")
per_page = text.split("\f")
table_pages = [i for i, p in enumerate(per_page) if re.search(r"row \d+ 行", p)]
if len(table_pages) < 2: problems.append(f"the table is on pages {table_pages}")
missing = [i + 1 for i in table_pages if "Column 名称" not in per_page[i]]
if missing: problems.append(f"no header row on pages {missing}")
for p in problems: print("problem:", p)
print(f"{pages} pages, outline {items}, links {hrefs}, {len(fonts)} fonts embedded, table on pages {[i + 1 for i in table_pages]}")
print("FIRST_OUTLINE=" + (items[0] if items else ""))
sys.exit(1 if problems else 0)
PY
    ); then
        echo "[$lang] the PDF reads back: $(grep -v "^FIRST_OUTLINE=" <<<"$report")"
    else
        fail "$lang: the PDF does not read back: $(tr '\n' ';' <<<"$report")"
    fi
    local first; first=$(sed -n 's/^FIRST_OUTLINE=//p' <<<"$report")

    # The same note in the running program.
    CHECK=vector-pdf launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(vp_pw)" "vector-pdf-unlock" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return; }
    focus_window; sleep 1
    focus_row "$lang" "$(vp_title "$lang")" || { stop_program; return; }
    xdotool key Return; sleep 2
    local editor
    if editor=$(wait_editor_with "$first" 20); then
        echo "[$lang] the open note shows the PDF's first outline item \"$first\""
    else
        fail "$lang: the open note shows no text \"$first\" (the PDF's first outline item)"
    fi
    local t; t=$(find_obj text "Note title" "笔记标题")
    local shown; shown=$("$py" -c 'import json,sys; print(json.loads(sys.argv[1] or "{}").get("text", ""))' "$t")
    if [ "$shown" = "$(vp_title "$lang")" ]; then echo "[$lang] the note's title field reads the PDF's title \"$shown\""
    else fail "$lang: the note's title field reads \"$shown\", the PDF's title is \"$(vp_title "$lang")\""; fi
    shot "$out/$lang-vector-pdf-note.png"
    stop_program
}
