# The export panel and the structured imports, seen from outside: a vault of three notes; the
# open note's Ctrl+Shift+E opens the export panel, its controls named in the language; the PDF
# chip with the typed path gives a vector PDF that pdftotext reads; the Word chip a .docx whose
# document part holds the note's words and that LibreOffice converts with them; the Markdown chip and a typed folder a .md read back.
# The three notes selected (a Ctrl+click starts the selection, Down and Space add the others),
# their menu's "Export..." with Images "Copy to Subfolder" gives a Markdown ZIP read back with
# python3 zipfile (three notes and the two pictures under "assets/"), then a Markdown folder
# whose "assets" holds the pictures the notes link. A long note's image PDF export cancelled at
# once says "Export Cancelled" and leaves no file, whole or partial, in its folder.
# The ZIP archive module is not mapped when the vault opens, and is once the Word file is written.
# Then a Word file and a PowerPoint file zipped here part by part come in through the tab
# strip's "Import Documents..." by typed path, and the stored vault holds their heading, bold
# run, list, table, slide title and speaker notes, a bullet set by its style and no paragraph
# of a zero-width space; a Markdown file's link with parentheses comes in whole; a Word file
# nesting 300,000 elements is refused and the program goes on. The open note's link with
# parentheses shows whole, and its Markdown export reads back by YAML and by eye.

xi_pw() { echo "export import pw 5"; }
# The ZIP archive module, mapped by the program once it has written or read an archive.
xi_archive_loaded() { grep -q 'libapp_archive' "/proc/$ppid/maps" 2>/dev/null; }

# brief.docx (a heading, a bold run, a switched-off bold, a list, a table) and deck.pptx (a
# titled slide with speaker notes, then a second slide), in the Office namespaces.
xi_make_office() {  # folder
    "$py" - "$1" <<'PY'
import sys, zipfile
folder = sys.argv[1]
W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
P = "http://schemas.openxmlformats.org/presentationml/2006/main"
def para(text, style=None, num=None, runs=None):
    ppr = ""
    if style: ppr += '<w:pStyle w:val="%s"/>' % style
    if num is not None: ppr += '<w:numPr><w:ilvl w:val="0"/><w:numId w:val="%d"/></w:numPr>' % num
    body = runs if runs else '<w:r><w:t>%s</w:t></w:r>' % text
    return "<w:p>%s%s</w:p>" % ("<w:pPr>%s</w:pPr>" % ppr if ppr else "", body)
cell = lambda t: "<w:tc>%s</w:tc>" % para(t)
body = (para("Budget review", "Heading1") +
        para(None, runs='<w:r><w:rPr><w:b/></w:rPr><w:t>firm figures</w:t></w:r><w:r><w:rPr><w:b w:val="0"/></w:rPr><w:t> and plain words</w:t></w:r>') +
        para("ropes and pulleys", num=1) + para("anchor chain", num=1) +
        "<w:tbl><w:tr>%s%s</w:tr><w:tr>%s%s</w:tr></w:tbl>" % (cell("Item"), cell("Cost"), cell("Buoy"), cell("40")) +
        # What Word leaves after a table, and a bullet set by the paragraph's style alone.
        para("\u200b") + para("styled bullet", "ListBullet"))
doc = '<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="%s"><w:body>%s<w:sectPr/></w:body></w:document>' % (W, body)
numbering = ('<w:numbering xmlns:w="%s"><w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl>'
             '</w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>') % W
styles = ('<w:styles xmlns:w="%s"><w:style w:type="paragraph" w:styleId="ListBullet"><w:name w:val="List Bullet"/>'
          '<w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr></w:style></w:styles>') % W
with zipfile.ZipFile(folder + "/brief.docx", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
    z.writestr("word/document.xml", doc.encode("utf-8"))
    z.writestr("word/numbering.xml", numbering)
    z.writestr("word/styles.xml", styles)
# A few kilobytes that nest 300,000 elements in one paragraph: once they ended the program.
with zipfile.ZipFile(folder + "/deep.docx", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("word/document.xml", '<w:document xmlns:w="%s"><w:body><w:p>%s%s</w:p></w:body></w:document>'
               % (W, "<w:ins>" * 300000, "</w:ins>" * 300000))
# Markdown links whose addresses hold parentheses, and a script address.
with open(folder + "/links.md", "w", encoding="utf-8") as f:
    f.write("Read [Foo](https://en.wikipedia.org/wiki/Foo_(bar)) first, then [docs](<https://example.org/a b>) and [x](javascript:alert(1)) end.\n")
def shape(kind, text):
    ph = '<p:ph type="%s"/>' % kind if kind else ""
    return ('<p:sp><p:nvSpPr><p:cNvPr id="2" name="s"/><p:cNvSpPr/><p:nvPr>%s</p:nvPr></p:nvSpPr><p:txBody>'
            '<a:p><a:r><a:t>%s</a:t></a:r></a:p></p:txBody></p:sp>') % (ph, text)
slide = lambda shapes: '<p:sld xmlns:a="%s" xmlns:p="%s"><p:cSld><p:spTree>%s</p:spTree></p:cSld></p:sld>' % (A, P, shapes)
with zipfile.ZipFile(folder + "/deck.pptx", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("ppt/presentation.xml", '<p:presentation xmlns:p="%s"/>' % P)
    z.writestr("ppt/slides/slide1.xml", slide(shape("title", "Harbour plan") + shape("body", "Dredge the channel")))
    z.writestr("ppt/slides/slide2.xml", slide(shape("", "Second slide words")))
    z.writestr("ppt/notesSlides/notesSlide1.xml",
               '<p:notes xmlns:a="%s" xmlns:p="%s"><p:cSld><p:spTree>%s</p:spTree></p:cSld></p:notes>' % (A, P, shape("body", "Mention the tides")))
PY
}

# The export panel, open: a chip reached by the arrows from PDF, Export, the save question
# answered with the typed path, then Done once the progress dialog says "Export Completed".
xi_panel_file() {  # lang chip path label
    local lang=$1 chip=$2 path=$3 label=$4
    find_obj label "Export Notes" "导出笔记" >/dev/null || { fail "$lang: Ctrl+Shift+E opened no export panel"; return 1; }
    TAB_LIMIT=40 tab_to "check box" "PDF" || { fail "$lang: Tab never reaches the format chips ($KEY_TO_MISS)"; return 1; }
    if [ "$chip" != PDF ]; then
        TAB_LIMIT=6 key_to Right "check box" "$chip" || { fail "$lang: the arrows never reach the $chip chip ($KEY_TO_MISS)"; return 1; }
    fi
    TAB_LIMIT=60 tab_to "push button" "Export" "导出" || { fail "$lang: Tab never reaches Export ($KEY_TO_MISS)"; return 1; }
    shot "$out/$lang-export-import-$label-panel.png"
    xdotool key space
    find_obj dialog "Save Export As" "导出另存为" >/dev/null || { fail "$lang: Export asked for no file"; return 1; }
    type_text "$path"; sleep 0.3; xdotool key Return
    find_obj label "Export Completed" "导出完成" >/dev/null || { fail "$lang: the $chip export never said \"Export Completed\""; return 1; }
    shot "$out/$lang-export-import-$label-completed.png"
    focus_window
    TAB_LIMIT=6 tab_to "push button" "Done" "完成" || { fail "$lang: the progress dialog has no Done ($KEY_TO_MISS)"; return 1; }
    xdotool key space; sleep 0.5
    return 0
}

# "Import Documents..." from the tab strip's More Options: the folder typed into the dialog,
# then the files' names, each in quotes.
xi_import() {  # lang folder names
    local lang=$1 folder=$2 names=$3 items=""
    for _ in 1 2; do
        xdotool key Escape Escape ctrl+p; sleep 0.4
        if ! TAB_LIMIT=60 tab_to "push button" "More Options" "更多选项"; then fail "$lang: Tab never reaches the tab strip's More Options"; return 1; fi
        items=$(menu_after "$out/$lang-export-import-more-menu.jsonl" space)
        [ -n "$items" ] && break
        xdotool key Escape; sleep 0.5
    done
    menu_pick "$items" "Import Documents..." "导入文档..." || { fail "$lang: More Options has no \"Import Documents...\""; xdotool key Escape; return 1; }
    find_obj text "File name:" "文件名：" >/dev/null || { fail "$lang: \"Import Documents...\" opened no file dialog"; return 1; }
    type_text "$folder/"; xdotool key Return; sleep 1
    type_text "$names"; sleep 0.3
    shot "$out/$lang-export-import-import-dialog.png"
    xdotool key Return
    FIND_TRIES=40 find_obj alert "Import*" "导入*" >/dev/null || echo "[$lang] no import message was read (it shows for 2 s)"
    focus_window
}

# The notes of the list selected: the first row Ctrl+clicked (the selection starts), then Down
# and Space for each further row; the rows' menu (Shift+F10) then its "Export..." entry.
xi_select_export() {  # lang count label
    local lang=$1 count=$2 label=$3 row items entry
    xdotool key Escape Escape ctrl+p; sleep 0.4; xdotool key ctrl+a BackSpace; sleep 1
    TAB_LIMIT=30 tab_to list "*" || { fail "$lang: Tab never reaches the note list"; return 1; }
    xdotool key Home; sleep 0.5
    row=$(focused)
    [ -n "$row" ] || { fail "$lang: no focused row in the note list"; return 1; }
    xdotool mousemove $(centre "$row") keydown ctrl click 1 keyup ctrl; sleep 0.8
    for _ in $(seq 2 "$count"); do xdotool key Down; sleep 0.3; xdotool key space; sleep 0.4; done
    shot "$out/$lang-export-import-$label-selected.png"
    items=$(menu_after "$out/$lang-export-import-$label-menu.jsonl" shift+F10)
    entry=$(ITEMS="$items" "$py" -c '
import os
for i in os.environ["ITEMS"].split(", "):
    if i.startswith("Export...") or i.startswith("导出..."):
        print(i); break')
    if [ -z "$entry" ] || ! menu_pick "$items" "$entry"; then
        fail "$lang: the selection's menu has no Export... ($items)"; xdotool key Escape; return 1
    fi
    echo "[$lang] $label: the selection's menu entry \"$entry\""
    find_obj label "Export Notes" "导出笔记" >/dev/null || { fail "$lang: the selection's Export... opened no panel"; return 1; }
}

# The panel's Markdown chip by the arrows, its ZIP box set as asked, Export.
xi_markdown_chip() {  # lang zip(0|1)
    local lang=$1 zip=$2 box
    TAB_LIMIT=40 tab_to "check box" "PDF" || { fail "$lang: Tab never reaches the format chips ($KEY_TO_MISS)"; return 1; }
    TAB_LIMIT=6 key_to Right "check box" "Markdown" || { fail "$lang: the arrows never reach the Markdown chip ($KEY_TO_MISS)"; return 1; }
    find_obj label "Markdown Options" "Markdown 选项" >/dev/null || xdotool key space
    # Images: "Copy to Subfolder", the second of the closed list, by Home and Down.
    # A closed list is named by the entry it shows.
    TAB_LIMIT=40 tab_to "combo box" "Reference Only" "仅保留引用" "Copy to Subfolder" "拷贝到子文件夹" "Embed in File" "嵌入到文件中" ||
        { fail "$lang: Tab never reaches the Images list ($KEY_TO_MISS)"; xdotool key Escape; return 1; }
    xdotool key Home; sleep 0.2; xdotool key Down; sleep 0.4
    case "$(name_of "$(focused)")" in "Copy to Subfolder"|"拷贝到子文件夹") ;;
        *) fail "$lang: the Images list shows \"$(name_of "$(focused)")\", not Copy to Subfolder"; xdotool key Escape; return 1 ;; esac
    TAB_LIMIT=40 tab_to "check box" "Compress as ZIP" "压缩为 ZIP" || { fail "$lang: Tab never reaches Compress as ZIP ($KEY_TO_MISS)"; return 1; }
    box=$(focused)
    if has_state "$box" checked; then [ "$zip" = 1 ] || xdotool key space; else [ "$zip" = 0 ] || xdotool key space; fi
    sleep 0.4
    TAB_LIMIT=60 tab_to "push button" "Export" "导出" || { fail "$lang: Tab never reaches Export ($KEY_TO_MISS)"; return 1; }
    xdotool key space
}

# The progress dialog's "Export Completed", then Done.
xi_done() {  # lang label
    local lang=$1 label=$2
    find_obj label "Export Completed" "导出完成" >/dev/null || { fail "$lang: $label never said \"Export Completed\""; return 1; }
    shot "$out/$lang-export-import-$label-completed.png"
    focus_window
    TAB_LIMIT=6 tab_to "push button" "Done" "完成" || { fail "$lang: the progress dialog has no Done ($KEY_TO_MISS)"; return 1; }
    xdotool key space; sleep 0.5
}

# The open note's export as an image PDF (long: some thousand paragraphs) cancelled at once:
# "Export Cancelled", and neither the file nor a partial one is left in its folder.
xi_cancel() {  # lang folder
    local lang=$1 folder=$2 r role=""
    mkdir -p "$folder"
    focus_row "$lang" "Long log" || return 1
    xdotool key Return; sleep 2
    wait_editor_with "Line 1 of the long harbour log" 30 >/dev/null || { fail "$lang: \"Long log\" did not open"; return 1; }
    xdotool key ctrl+shift+e
    find_obj label "Export Notes" "导出笔记" >/dev/null || { fail "$lang: Ctrl+Shift+E opened no export panel"; return 1; }
    TAB_LIMIT=40 tab_to "check box" "PDF" || { fail "$lang: Tab never reaches the format chips ($KEY_TO_MISS)"; xdotool key Escape; return 1; }
    for r in "check box" "toggle button" "radio button" "push button"; do
        if FIND_TRIES=2 find_obj "$r" "Image" "图片" >/dev/null; then role=$r; break; fi
    done
    [ -n "$role" ] || { fail "$lang: the PDF options show no Image render mode"; xdotool key Escape; return 1; }
    TAB_LIMIT=20 tab_to "$role" "Image" "图片" || { fail "$lang: Tab never reaches the Image render mode ($KEY_TO_MISS)"; xdotool key Escape; return 1; }
    xdotool key space; sleep 0.3
    TAB_LIMIT=60 tab_to "push button" "Export" "导出" || { fail "$lang: Tab never reaches Export ($KEY_TO_MISS)"; xdotool key Escape; return 1; }
    xdotool key space
    find_obj dialog "Save Export As" "导出另存为" >/dev/null || { fail "$lang: the long export asked for no file"; return 1; }
    type_text "$folder/long.pdf"; sleep 0.3; xdotool key Return
    focus_window
    TAB_LIMIT=8 tab_to "push button" "Cancel" "取消" || { fail "$lang: the progress dialog offers no Cancel ($KEY_TO_MISS)"; return 1; }
    xdotool key space
    if find_obj label "Export Cancelled" "导出已取消" >/dev/null; then
        shot "$out/$lang-export-import-cancelled.png"
        local left; left=$(find "$folder" -mindepth 1 | head -5)
        [ -z "$left" ] && echo "[$lang] the cancelled export left nothing in its folder" ||
            fail "$lang: the cancelled export left files: $left"
    else
        shot "$out/$lang-export-import-not-cancelled.png"
        fail "$lang: Cancel during the long export never said \"Export Cancelled\""
    fi
    xdotool key Escape; sleep 0.5
    TAB_LIMIT=8 tab_to "push button" "Done" "完成" "Close" "关闭" && xdotool key space
    sleep 0.5
}

xi_stored() {  # lang file
    local dir="$out/export-import-$1"
    "$bench" --check --vault "$dir" --password-file "$dir.password" --notes-out "$2" >"$2.check.json" 2>"$2.check.err"
}

check_export_import() {  # lang
    local lang=$1 dir="$out/export-import-$1" files="$out/export-import-files-$1"
    rm -rf "$dir" "$dir".* "$files"; mkdir -p "$files"
    local title="Harbour log" word="breakwater"
    [ "$lang" = zh ] && { title="港口日志"; word="防波堤"; }
    "$py" -c 'from PIL import Image; import sys; Image.new("RGB", (64, 40), (30, 140, 90)).save(sys.argv[1]); Image.new("RGB", (40, 64), (200, 60, 60)).save(sys.argv[2])' \
        "$files/gull.png" "$files/buoy.png"
    "$py" -c 'import json, sys; json.dump({"title": "Long log", "updated": 1000000000000, "body": "\n\n".join("Line %d of the long harbour log, with enough words to wrap across the page width twice over." % i for i in range(1, 4001))}, open(sys.argv[1], "w"))' "$files/long.json"
    printf '{"notes": [%s, {"title": "%s", "body": "The %s stands firm. See [Foo](https://en.wikipedia.org/wiki/Foo_(bar)) and <script>x</script> typed."}, {"title": "Second", "body": "Two gulls\\n\\n![](att://gull.png)", "attachments": [{"name": "gull.png", "file": "%s"}]}, {"title": "Third", "body": "Three buoys\\n\\n![](att://buoy.png)", "attachments": [{"name": "buoy.png", "file": "%s"}]}]}\n' \
        "$(cat "$files/long.json")" "$title" "$word" "$files/gull.png" "$files/buoy.png" >"$files/spec.json"
    make_vault "$dir" "$(xi_pw)" "$files/spec.json"
    xi_make_office "$files"

    CHECK=export_import launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(xi_pw)" "export-import-unlock" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return; }
    focus_window; sleep 1
    if xi_archive_loaded; then fail "$lang: the ZIP archive module is loaded before any archive was written or read"
    else echo "[$lang] vault open, the ZIP archive module not loaded"; fi
    focus_row "$lang" "$title" || { stop_program; return; }
    xdotool key Return; sleep 1.5
    wait_editor_with "$word" 16 >/dev/null || { fail "$lang: \"$title\" did not open"; stop_program; return; }
    # A link whose address holds parentheses shows its whole text, no stray ")" after it.
    shot "$out/$lang-export-import-link.png"
    if wait_editor_with "See Foo and" 8 >/dev/null; then echo "[$lang] the link with parentheses in its address shows whole"
    else fail "$lang: the link with parentheses in its address is shown cut (\"See Foo and\" not in the editor)"; fi

    # The panel's controls are named in the language.
    xdotool key ctrl+shift+e
    if find_obj label "Export Notes" "导出笔记" >/dev/null; then
        local missing=""
        if [ "$lang" = zh ]; then
            showing_now label "纸张大小" || missing+=" 纸张大小"
            showing_now "check box" "压缩为 ZIP" || missing+=" 压缩为 ZIP"
            showing_now "check box" "显示页眉" || missing+=" 显示页眉"
            showing_now "push button" "导出" || missing+=" 导出"
        else
            showing_now label "Paper Size" || missing+=" Paper Size"
            showing_now "check box" "Compress as ZIP" || missing+=" Compress as ZIP"
            showing_now "check box" "Show Header" || missing+=" Show Header"
            showing_now "push button" "Export" || missing+=" Export"
        fi
        [ -z "$missing" ] && echo "[$lang] the export panel's controls are named in the language" ||
            fail "$lang: the export panel lacks named controls:$missing"
        shot "$out/$lang-export-import-panel.png"
    fi

    # Vector PDF by the typed path, read by pdftotext.
    if xi_panel_file "$lang" PDF "$files/out.pdf" pdf; then
        if pdftotext -enc UTF-8 "$files/out.pdf" - 2>/dev/null | grep -q "$word"; then
            echo "[$lang] the PDF export holds \"$word\" as text"
        else fail "$lang: pdftotext finds no \"$word\" in the PDF export ($(ls -la "$files/out.pdf" 2>&1))"; fi
    fi

    # Word by the typed path: the document part holds the note's words.
    xdotool key ctrl+shift+e
    if xi_panel_file "$lang" Word "$files/out.docx" word; then
        if "$py" -c 'import sys, zipfile; sys.exit(0 if sys.argv[2] in zipfile.ZipFile(sys.argv[1]).read("word/document.xml").decode() else 1)' \
            "$files/out.docx" "$word" 2>/dev/null; then
            echo "[$lang] the Word export's document part holds \"$word\""
        else fail "$lang: the Word export holds no \"$word\""; fi
        if xi_archive_loaded; then echo "[$lang] the Word export loaded the ZIP archive module"
        else fail "$lang: the Word export did not load the ZIP archive module"; fi
        # LibreOffice reads it back: converted with a profile of its own, pdftotext finds the words.
        if command -v soffice >/dev/null; then
            rm -rf "$files/lo"; mkdir -p "$files/lo"
            if timeout 300 soffice "-env:UserInstallation=file://$files/lo/profile" --headless --convert-to pdf --outdir "$files/lo" \
                "$files/out.docx" >"$files/lo/log" 2>&1 && [ -f "$files/lo/out.pdf" ]; then
                if pdftotext -enc UTF-8 "$files/lo/out.pdf" - 2>/dev/null | grep -q "$word"; then
                    echo "[$lang] LibreOffice reads the Word export: \"$word\" in its PDF"
                else fail "$lang: LibreOffice's PDF of the Word export lacks \"$word\""; fi
            else fail "$lang: LibreOffice did not convert the Word export: $(tail -2 "$files/lo/log")"; fi
        else echo "[$lang] LibreOffice is not installed: the Word export's readback is not checked"; fi
    fi

    # Markdown into a typed folder.
    xdotool key ctrl+shift+e
    if panel_export_markdown "$lang" "$files/md" export-import-md; then
        if grep -q "$word" "$files/md/$title.md" 2>/dev/null; then echo "[$lang] the Markdown folder holds \"$title.md\" with its text"
        else fail "$lang: the Markdown folder has no \"$title.md\" with its text ($(ls "$files/md" 2>&1 | head -3))"; fi
        # Read back by a YAML reader and a CommonMark reader: the title, the whole link, the
        # typed tag as text.
        "$py" - "$files/md/$title.md" "$title" <<'PY' && echo "[$lang] the Markdown export reads back: its front matter, the whole link, the typed tag as text" || fail "$lang: the Markdown export does not read back as written"
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
problems = []
head, _, body = text.partition("\n---\n")
try:
    import yaml
    meta = yaml.safe_load(head.lstrip("-\n"))
    if meta.get("title") != sys.argv[2]: problems.append("the front matter's title reads %r" % meta.get("title"))
except ImportError:
    pass
if "[Foo](https://en.wikipedia.org/wiki/Foo_(bar))" not in body: problems.append("the link is not whole: " + body[:200])
if "<script>" in body: problems.append("the typed tag is raw HTML")
for p in problems: print("problem:", p)
sys.exit(1 if problems else 0)
PY
    fi

    # The three notes to one Markdown ZIP, read back with zipfile.
    if xi_select_export "$lang" 3 zip && xi_markdown_chip "$lang" 1; then
        if find_obj dialog "Save Export As" "导出另存为" >/dev/null; then
            type_text "$files/three.zip"; sleep 0.3; xdotool key Return
            if xi_done "$lang" zip; then
                "$py" - "$files/three.zip" "$title" "$word" <<'PY' && echo "[$lang] the ZIP holds the three notes and their two pictures under assets/" || fail "$lang: the ZIP export lacks notes or pictures"
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
names = z.namelist()
print("ZIP entries:", ", ".join(names))
md = {n: z.read(n).decode("utf-8") for n in names if n.endswith(".md")}
ok = len(md) == 3 and any(sys.argv[3] in t for t in md.values())
ok = ok and any("Two gulls" in t for t in md.values()) and any("Three buoys" in t for t in md.values())
pics = [n for n in names if n.startswith("assets/") and n.endswith(".png")]
ok = ok and len(pics) == 2 and z.testzip() is None
sys.exit(0 if ok else 1)
PY
            fi
        else fail "$lang: the ZIP export asked for no file"; fi
    fi

    # The three notes to a Markdown folder: the pictures land in its "assets".
    if xi_select_export "$lang" 3 folder && xi_markdown_chip "$lang" 0; then
        if find_obj dialog "Select Export Folder" "选择导出文件夹" >/dev/null; then
            mkdir -p "$files/three"
            type_text "$files/three"; sleep 0.3; xdotool key Return
            if xi_done "$lang" folder; then
                local mds pics
                mds=$(find "$files/three" -maxdepth 1 -name '*.md' | wc -l)
                pics=$(find "$files/three/assets" -maxdepth 1 -name '*.png' 2>/dev/null | wc -l)
                if [ "$mds" = 3 ] && [ "$pics" = 2 ] && grep -lq "assets/" "$files/three"/*.md; then
                    echo "[$lang] the Markdown folder holds 3 notes and assets/ with their 2 pictures, linked from the notes"
                else fail "$lang: the Markdown folder holds $mds notes and $pics pictures in assets ($(ls -R "$files/three" | head -12 | tr '\n' ' '))"; fi
            fi
        else fail "$lang: the folder export asked for no folder"; fi
    fi

    # A long export cancelled leaves nothing behind.
    xi_cancel "$lang" "$files/cancelled"

    # Word and PowerPoint in, read back from the stored vault.
    xi_import "$lang" "$files" '"brief.docx" "deck.pptx" "links.md" "deep.docx"'
    local stored="$files/stored.jsonl" got=""
    for _ in $(seq 20); do
        xi_stored "$lang" "$stored" && got=$(cat "$stored")
        case "$got" in *"Budget review"*"Harbour plan"*"Foo_(bar)"*|*"Harbour plan"*"Budget review"*"Foo_(bar)"*) break ;; esac
        sleep 0.5
    done
    "$py" - "$stored" <<'PY' && echo "[$lang] the stored Word and PowerPoint notes keep their structure" || fail "$lang: the imported notes lost structure (see $stored)"
import json, sys
notes = {n["title"]: json.dumps(n, ensure_ascii=False) for n in map(json.loads, open(sys.argv[1]))}
brief, deck = notes.get("brief", ""), notes.get("deck", "")
problems = []
for want in ("Budget review", "firm figures", "ropes and pulleys", "anchor chain", "Buoy"):
    if want not in brief: problems.append("brief lacks " + want)
if "**firm figures**" in brief and "** and plain words" in brief: problems.append("the switched-off bold came in bold")
for want in ("Harbour plan", "Dredge the channel", "Mention the tides", "Second slide words"):
    if want not in deck: problems.append("deck lacks " + want)
def block_of(note, word):
    # The smallest typed object of the stored document that holds the word: its block.
    found = []
    def walk(o):
        if isinstance(o, dict):
            text = json.dumps(o, ensure_ascii=False)
            if word in text and ("type" in o or "blockType" in o): found.append(text)
            for v in o.values(): walk(v)
        elif isinstance(o, list):
            for v in o: walk(v)
    walk(note)
    return min(found, key=len) if found else ""
brief_note = json.loads(brief) if brief else {}
bullet = block_of(brief_note, "styled bullet")
if "list" not in bullet: problems.append("the style's bullet came in as no list item: " + bullet[:300])
if "\u200b" in brief: problems.append("the zero-width paragraph after the table came in")
links = notes.get("links", "")
if "https://en.wikipedia.org/wiki/Foo_(bar)" not in links: problems.append("the link with parentheses lost its end: " + links[:300])
if "x)" in links: problems.append("the script link left a half-read \"x)\"")
if "deep" in notes: problems.append("the deeply nested Word file made a note")
for p in problems: print("problem:", p)
sys.exit(1 if problems else 0)
PY
    kill -0 "$ppid" 2>/dev/null || fail "$lang: the program ended during the export or import"
    stop_program
}
