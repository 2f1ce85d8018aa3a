# The Markdown, Word and notes-package writers from outside: a vault from vault_bench
# --make-notes; bench/export_tool writes a note as ".md" (front matter, inline markers), ".docx"
# (python-docx reads its heading, bold run and table; LibreOffice converts it with a profile of
# its own and pdftotext finds its words) and ".qvn" (index first, the stored document, the
# attachment). Then the running program: the note's More dialog's "Export..." opens the export
# panel, whose Markdown chip and typed folder write the note into Downloads, read back with its
# front matter; and the package is imported into
# a second vault through the vault centre's Data section by keyboard, its notes, tags and
# attachment read back with vault_bench --check --notes-out.

ef_pw() { echo "export files pw 3"; }

check_export_files() {  # lang
    local lang=$1 dir="$out/export-files-$1" tool="$build/bench/export_tool"
    [ -x "$tool" ] || { fail "$lang: $tool is missing"; return; }
    rm -rf "$dir" "$dir".* "$dir-target" "$dir-target".*
    local title="Trip plan" word="Itinerary"
    [ "$lang" = zh ] && { title="旅行计划"; word="行程"; }
    "$py" - "$dir" "$title" "$word" <<'PY'
import json, struct, sys, zlib
base, title, word = sys.argv[1], sys.argv[2], sys.argv[3]
def png(w, h):
    raw = b"".join(b"\x00" + b"\x20\x80\xe0" * w for _ in range(h))
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
open(base + ".map.png", "wb").write(png(16, 9))
body = ("# %s\n\nPack the **boots** and *maps*.\n\n- first stop\n- second stop\n\n"
        "| Day | Place |\n| --- | --- |\n| 1 | Harbour |\n\n![](att://map.png)\n") % word
json.dump([{"title": title, "body": body, "tags": ["Travel", "Summer"], "attachments": [{"name": "map.png", "file": base + ".map.png"}]},
           {"title": "Second note", "body": "Other words"}], open(base + ".spec.json", "w"))
PY
    make_vault "$dir" "$(ef_pw)" "$dir.spec.json"
    local note
    note=$("$py" -c 'import json,sys; print([json.loads(l)["id"] for l in open(sys.argv[1]) if l.startswith("{")][0])' "$dir.make_notes.log")
    [ -n "$note" ] || { fail "$lang: vault_bench named no note"; return; }
    local args=(--vault "$dir" --password-file "$dir.password" --note "$note")

    # Markdown: the front matter with title and tags, then the blocks with their markers.
    if "$tool" "${args[@]}" --format md --out "$dir.md" 2>"$dir.err"; then
        if head -1 "$dir.md" | grep -qx -- "---" && grep -q "^title: $title$" "$dir.md" && grep -q "^tags:$" "$dir.md" &&
            grep -q "^# $word$" "$dir.md" && grep -q 'Pack the \*\*boots\*\* and \*maps\*\.' "$dir.md" &&
            grep -q "^- first stop$" "$dir.md"; then
            echo "[$lang] md: front matter and blocks read back ($(wc -l <"$dir.md") lines)"
        else fail "$lang: the Markdown does not read back: $(head -c 400 "$dir.md")"; fi
    else fail "$lang: md gave exit $?: $(grep "^export_tool:" "$dir.err")"; fi

    # Word: python-docx reads it; LibreOffice converts it and pdftotext finds its words.
    if "$tool" "${args[@]}" --format docx --out "$dir.docx" 2>"$dir.err"; then
        if "$py" - "$dir.docx" "$title" "$word" <<'PY'; then
import sys, docx
d = docx.Document(sys.argv[1])
ps = d.paragraphs
problems = []
if ps[0].text != sys.argv[2] or ps[0].style.name != "Title": problems.append("title %r %s" % (ps[0].text, ps[0].style.name))
if not any(p.text == sys.argv[3] and p.style.name == "Heading 1" for p in ps): problems.append("no Heading 1")
if not any(r.bold and r.text == "boots" for p in ps for r in p.runs): problems.append("no bold run")
if not d.tables or d.tables[0].rows[1].cells[1].text != "Harbour": problems.append("table")
if len(d.inline_shapes) != 1: problems.append("%d pictures" % len(d.inline_shapes))
for p in problems: print("problem:", p)
sys.exit(1 if problems else 0)
PY
            echo "[$lang] docx: python-docx reads the title, heading, bold run, table and picture"
        else fail "$lang: python-docx does not read the Word file back"; fi
        if command -v soffice >/dev/null; then
            rm -rf "$dir.lo"; mkdir -p "$dir.lo"
            if timeout 300 soffice "-env:UserInstallation=file://$dir.lo/profile" --headless --convert-to pdf --outdir "$dir.lo" "$dir.docx" \
                >"$dir.lo/log" 2>&1 && [ -f "$dir.lo/$(basename "$dir").pdf" ]; then
                local text; text=$(pdftotext -enc UTF-8 "$dir.lo/$(basename "$dir").pdf" - 2>/dev/null)
                if grep -q "$title" <<<"$text" && grep -q "Harbour" <<<"$text" && grep -q "boots" <<<"$text"; then
                    echo "[$lang] LibreOffice converts the docx; pdftotext finds \"$title\", \"boots\" and \"Harbour\""
                else fail "$lang: the converted PDF lacks the note's words: $(head -c 300 <<<"$text")"; fi
            else fail "$lang: LibreOffice did not convert the docx: $(tail -3 "$dir.lo/log")"; fi
        else echo "[$lang] LibreOffice is not installed: the docx conversion is not checked"; fi
    else fail "$lang: docx gave exit $?: $(grep "^export_tool:" "$dir.err")"; fi

    # Notes package: the index first, then the stored document and its attachment.
    if "$tool" "${args[@]}" --format qvn --out "$dir.qvn" 2>"$dir.err"; then
        local entries; entries=$(unzip -Z1 "$dir.qvn" 2>/dev/null | tr '\n' ' ')
        if [ "$entries" = "index.partial.json notes/$note.json notes/attachments/$note/map.png " ]; then
            echo "[$lang] qvn: $entries"
        else fail "$lang: the package's entries: $entries"; fi
    else fail "$lang: qvn gave exit $?: $(grep "^export_tool:" "$dir.err")"; fi

    ef_menu_export "$lang" "$dir" "$title" "$word"
    ef_import_package "$lang" "$dir" "$title"
}

# The note's More dialog: "Export..." opens the export panel; Markdown into Downloads.
ef_menu_export() {  # lang vault-dir title word
    local lang=$1 dir=$2 title=$3 word=$4
    CHECK=export-files launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(ef_pw)" "export-files-unlock" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return; }
    focus_window; sleep 1
    focus_row "$lang" "$title" || { stop_program; return; }
    xdotool mousemove 2 2; sleep 0.2
    local items; items=$(menu_after "$out/$lang-export-files-menu.jsonl" Menu)
    menu_pick "$items" "More..." "更多..." || { fail "$lang: the row's menu has no \"More...\""; xdotool key Escape; stop_program; return; }
    find_obj "push button" "Export..." "导出..." >/dev/null || { fail "$lang: the More dialog has no \"Export...\" row"; stop_program; return; }
    for _ in $(seq 10); do xdotool key Up; sleep 0.05; done
    xdotool key Return
    panel_export_markdown "$lang" "$profile/home/Downloads" export-files || { stop_program; return; }
    echo "[$lang] the More dialog's Export went through the export panel into Downloads"
    local file="$profile/home/Downloads/$title.md"
    if [ -f "$file" ] && head -1 "$file" | grep -qx -- "---" && grep -q "^title: $title$" "$file" && grep -q "^  - " "$file" &&
        grep -q "^# $word$" "$file" && grep -q 'Pack the \*\*boots\*\*' "$file"; then
        echo "[$lang] Downloads holds \"$title.md\" with its front matter and text"
    else fail "$lang: Downloads has no \"$title.md\" with front matter and text ($(ls "$profile/home/Downloads" 2>&1 | head -3))"; fi
    stop_program
}

# The package imported into a second vault through the vault centre, then read from outside.
ef_import_package() {  # lang vault-dir title
    local lang=$1 dir=$2 title=$3 target="$2-target"
    [ -f "$dir.qvn" ] || { fail "$lang: no package to import"; return; }
    printf '[{"title": "Already here", "body": "x"}]' >"$target.spec.json"
    make_vault "$target" "$(ef_pw)" "$target.spec.json"
    CHECK=export-files launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$target\"], \"lastUsed\": \"$target\"}"
    unlock_by_keyboard "$lang" "$(ef_pw)" "export-files-target-unlock" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the second vault did not open"; stop_program; return; }
    sleep 1
    xdotool key Escape ctrl+f; sleep 0.3
    TAB_LIMIT=40 tab_to "push button" "Vault Center" "库中心" || { fail "$lang: Tab never reaches Vault Center"; stop_program; return; }
    xdotool key space
    find_obj "check box" "Data" "数据" >/dev/null || { fail "$lang: the vault centre did not open"; stop_program; return; }
    TAB_LIMIT=40 tab_to "check box" "Data" "数据" && xdotool key space
    find_obj "push button" "Import Notes Package (.qvn)" "导入笔记包 (.qvn)" >/dev/null
    if TAB_LIMIT=40 tab_to "push button" "Import Notes Package (.qvn)" "导入笔记包 (.qvn)"; then
        xdotool key space
        find_obj text "File name:" "文件名：" >/dev/null
        type_text "$dir.qvn"; sleep 0.5
        xdotool key Return; sleep 0.5
        # A completion list may take the first Return.
        if "$py" "$dump" --app Skerrow --wait 1 --showing --role text 2>/dev/null | grep -qE '"name": "(File name:|文件名：)"'; then xdotool key Return; fi
        focus_window
        local report; report=$(wait_snack "Import complete" "导入完成") && echo "[$lang] the centre reports \"$report\"" ||
            fail "$lang: the package import reported nothing"
        shot "$out/$lang-export-files-import.png"
    else
        fail "$lang: Tab never reaches Import Notes Package (.qvn)"
    fi
    stop_program
    if "$bench" --check --vault "$target" --password-file "$dir.password" --notes-out "$target.notes.jsonl" >"$target.check.log" 2>&1; then
        if "$py" - "$target.notes.jsonl" "$title" <<'PY'; then
import json, sys
notes = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
got = [n for n in notes if n.get("title") == sys.argv[2]]
if not got: print("problem: no imported note in", [n.get("title") for n in notes]); sys.exit(1)
n = got[0]
text = json.dumps(n, ensure_ascii=False)
problems = []
if len(n.get("tags", [])) != 2: problems.append("tags %r" % n.get("tags"))
if "map.png" not in text: problems.append("no attachment map.png")
if "boots" not in text: problems.append("no body text")
for p in problems: print("problem:", p)
print("read back:", text[:300])
sys.exit(1 if problems else 0)
PY
            echo "[$lang] vault_bench --check reads the imported note with its two tags, text and map.png"
        else fail "$lang: the imported note does not read back"; fi
        local att; att=$(ls "$target"/notes/attachments/*/map.png* 2>/dev/null | head -1)
        [ -n "$att" ] && echo "[$lang] the second vault stores the attachment as ${att#$target/}" ||
            fail "$lang: the second vault has no map.png attachment"
    else fail "$lang: vault_bench --check on the second vault failed: $(tail -3 "$target.check.log")"; fi
}
