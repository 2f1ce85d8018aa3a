# A PDF imported through the PDF reader module, seen from outside: the program starts and opens
# its vault without the module loaded (read from /proc/PID/maps); a two-page PDF taken in by
# the tab strip's "Import Documents..." by a typed path loads the module, the import is
# reported, the stored vault holds a note "harbour-survey" with both pages' words, and the note
# opens from its list row showing them. Then a file named .pdf that is no PDF: the import
# tells of it and the vault keeps only the notes it had; and a PDF whose page gives no text
# says it holds no text, where it said only "0 succeeded, 0 failed".

pi_pw() { echo "pdf import pw 4"; }
pi_dir() { echo "$out/pdf-import-$1"; }

# A PDF of two pages in the base font (no font file needed), offsets computed; with page texts
# given, one page each, an empty text a page that only draws a shape (as a scan gives no text).
pi_make_pdf() {  # path [page-text...]
    "$py" - "$@" <<'PY'
import sys
pages = sys.argv[2:] or ["Tidal survey of the northern breakwater", "Second page lists granite bollards"]
objs = ["<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % (4 + 2 * i) for i in range(len(pages))), len(pages)),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
for i, text in enumerate(pages):
    stream = "BT /F1 18 Tf 72 720 Td (%s) Tj ET" % text if text else "0.2 0.4 0.8 rg 72 500 300 200 re f"
    objs.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % (5 + 2 * i))
    objs.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream))
out, offsets = b"%PDF-1.4\n", []
for n, body in enumerate(objs, 1):
    offsets.append(len(out))
    out += ("%d 0 obj\n%s\nendobj\n" % (n, body)).encode()
xref = len(out)
out += ("xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)).encode()
out += "".join("%010d 00000 n \n" % o for o in offsets).encode()
out += ("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)).encode()
open(sys.argv[1], "wb").write(out)
PY
}

pi_module_loaded() { grep -q 'libapp_pdf_reader' "/proc/$ppid/maps" 2>/dev/null; }
pi_module_path() { awk '$6 ~ /libapp_pdf_reader/ {print $6; exit}' "/proc/$ppid/maps" 2>/dev/null; }
pi_libraries() { awk '$6 ~ /\.so/ {print $6}' "/proc/$ppid/maps" 2>/dev/null | sort -u | wc -l; }

# The stored notes as JSON lines (vault_bench --check --notes-out).
pi_read() {  # lang file
    local dir; dir=$(pi_dir "$1")
    "$bench" --check --vault "$dir" --password-file "$dir.password" --notes-out "$2" >"$2.check.json" 2>"$2.check.err"
}
# The stored text of the note of that title, or nothing.
pi_stored_text() {  # file title
    "$py" - "$1" "$2" <<'PY'
import json, sys
for n in map(json.loads, open(sys.argv[1])):
    if n["title"] == sys.argv[2]:
        print(n.get("text") or json.dumps(n.get("doc", ""), ensure_ascii=False)); break
PY
}

# "Import Documents..." from the tab strip's More Options; the dialog's name field takes the
# folder, then the file's name. Prints the report the snack bar read, if any.
pi_import() {  # lang folder name label
    local lang=$1 folder=$2 name=$3 label=$4 items="" snack=""
    for _ in 1 2; do
        xdotool key Escape Escape ctrl+p; sleep 0.4
        if ! TAB_LIMIT=60 tab_to "push button" "More Options" "更多选项"; then fail "$lang: Tab never reaches the tab strip's More Options"; return 1; fi
        items=$(menu_after "$out/$lang-pdf-import-more-menu.jsonl" space)
        [ -n "$items" ] && break
        xdotool key Escape; sleep 0.5
    done
    if ! menu_pick "$items" "Import Documents..." "导入文档..."; then fail "$lang: More Options has no \"Import Documents...\""; xdotool key Escape; return 1; fi
    sleep 1.5
    if ! find_obj text "File name:" "文件名：" >/dev/null; then fail "$lang: \"Import Documents...\" opened no file dialog"; return 1; fi
    type_text "$folder/"; xdotool key Return; sleep 1
    type_text "$name"; sleep 0.5
    shot "$out/$lang-pdf-import-$label-dialog.png"
    xdotool key Return
    for _ in $(seq 16); do
        snack=$(FIND_TRIES=1 find_obj alert "Import*" "导入*") && break
        sleep 0.3
    done
    focus_window
    shot "$out/$lang-pdf-import-$label.png"
    [ -n "$snack" ] && echo "[$lang] $label: the import says: $(name_of "$snack")" ||
        echo "[$lang] $label: no import message was read (it shows for 2 s)"
}

check_pdf_import() {  # lang
    local lang=$1 dir; dir=$(pi_dir "$1")
    local files="$out/pdf-import-files-$lang"
    rm -rf "$dir" "$files"; mkdir -p "$files"
    pi_make_pdf "$files/harbour-survey.pdf"
    printf 'plain text, not a PDF\n' >"$files/not-a-pdf.pdf"
    pi_make_pdf "$files/scan.pdf" ""
    printf '{"notes": [{"title": "PDF seed", "body": "A seed note"}]}\n' >"$out/pdf-import-$lang-notes.json"
    make_vault "$dir" "$(pi_pw)" "$out/pdf-import-$lang-notes.json"

    CHECK=pdf_import launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(pi_pw)" "pdf-import-unlock" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return; }
    focus_window; sleep 1
    if pi_module_loaded; then fail "$lang: the PDF reader module is loaded before any PDF was imported"
    else echo "[$lang] vault open, $(pi_libraries) libraries mapped, the PDF reader module not among them"; fi

    pi_import "$lang" "$files" "harbour-survey.pdf" pdf
    local stored="$out/pdf-import-$lang-1.jsonl" text="" i
    for i in $(seq 20); do
        pi_read "$lang" "$stored" && text=$(pi_stored_text "$stored" harbour-survey)
        [ -n "$text" ] && break
        sleep 0.5
    done
    if pi_module_loaded; then echo "[$lang] the PDF reader module is loaded now from $(pi_module_path) ($(pi_libraries) libraries mapped)"
    else fail "$lang: the PDF import did not load the PDF reader module"; fi
    case "$text" in
    *"northern breakwater"*"granite bollards"*) echo "[$lang] the stored note \"harbour-survey\" holds both pages' text" ;;
    "") fail "$lang: the stored vault holds no note \"harbour-survey\" ($(head -1 "$stored.check.err" 2>/dev/null))" ;;
    *) fail "$lang: the stored \"harbour-survey\" lacks a page's text: ${text:0:200}" ;;
    esac

    if focus_row "$lang" harbour-survey; then
        xdotool key Return; sleep 1.5
        if wait_editor_with "granite bollards" 16 >/dev/null; then echo "[$lang] \"harbour-survey\" opens showing the second page's words"
        else fail "$lang: \"harbour-survey\" opens without \"granite bollards\""; fi
        shot "$out/$lang-pdf-import-opened.png"
        check_view "$lang" pdf-import-opened
    fi

    local count; count=$(wc -l <"$stored")
    pi_import "$lang" "$files" "not-a-pdf.pdf" damaged
    sleep 2
    if pi_read "$lang" "$stored.after"; then
        [ "$(wc -l <"$stored.after")" = "$count" ] && echo "[$lang] the file that is no PDF added no note ($count stored)" ||
            fail "$lang: the file that is no PDF changed the note count ($count, now $(wc -l <"$stored.after"))"
    else fail "$lang: the vault does not read after the damaged import: $(head -1 "$stored.after.check.err")"; fi
    kill -0 "$ppid" 2>/dev/null || fail "$lang: the program ended after the damaged PDF"

    # A PDF that gives no text (scanned pages) says so, and makes no note.
    pi_import "$lang" "$files" "scan.pdf" scan
    if FIND_TRIES=30 find_obj alert "scan.pdf: The PDF holds no text*" "scan.pdf: 此 PDF 不含文字*" >/dev/null; then
        echo "[$lang] the PDF without text says it holds no text"
    else fail "$lang: the PDF without text never said it holds no text"; fi
    shot "$out/$lang-pdf-import-scan-told.png"
    if pi_read "$lang" "$stored.scan"; then
        [ "$(wc -l <"$stored.scan")" = "$count" ] && echo "[$lang] the PDF without text added no note" ||
            fail "$lang: the PDF without text changed the note count ($count, now $(wc -l <"$stored.scan"))"
    fi
    stop_program
}
