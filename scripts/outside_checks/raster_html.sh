# The raster PDF and HTML writers from outside: a vault from vault_bench --make-notes with a note
# holding an inline and a display formula, a Mermaid diagram, a script link, a web link, a remote
# image, a large attached picture and a sticky note; bench/export_tool writes it as an HTML page in single-file
# and in folder mode and as a raster PDF. Python's HTML parser reads each page: no script, no
# event attribute, every address data:, "#", "assets/" or an allowed link, the policy meta, the
# formula's picture with its source as alt text, the sticky note in the decoration overlay as a
# data: picture, and in folder mode the large picture written
# under assets/. export_tool --view loads the page offscreen: it asks for nothing, and its
# picture shows the page and the sticky note, and so does the page in the editor's colours on a
# dark paper (export_tool --paper). pdfinfo, pdftotext and pdftoppm read the raster
# PDF: its pages, the footer's numbers and brand, body text that is a picture, not text, and the
# sticky note on page 1. Then the running program: the
# open note's Ctrl+Shift+E, the HTML chip and a typed path give the same safe page; the PDF chip
# with its "Image" render mode, chosen by keyboard, gives a raster PDF: pages of pictures framed
# by a text footer, as many as the note's print preview shows ("Page 1 / N").

# The yellow pixels of a picture (a yellow sticky note's paper).
rh_yellow() {  # picture.png
    "$py" - "$1" <<'PY'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
print(sum(1 for r, g, b in im.getdata() if r > 200 and g > 180 and b < 120))
PY
}

rh_pw() { echo "raster html pw 4"; }

# The page read back: prints "problem: ..." lines, exits 1 when there are any.
rh_read_page() {  # page.html folder_mode(0|1) formula
    "$py" - "$1" "$2" "$3" <<'PY'
import html.parser, os, sys
path, folder, formula = sys.argv[1], sys.argv[2] == "1", sys.argv[3]
class P(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(); self.tags = []; self.urls = []; self.events = []; self.alts = []; self.csp = None
        self.overlay = False; self.overlay_pictures = []
    def handle_starttag(self, tag, attrs):
        a = dict(attrs); self.tags.append(tag)
        if tag == "div" and "skerrow-decoration-overlay" in (a.get("class") or ""): self.overlay = True
        elif tag == "div": self.overlay = False
        if tag == "img" and self.overlay: self.overlay_pictures.append(a.get("src", ""))
        self.events += [k for k in a if k.startswith("on")]
        for k in ("src", "href", "srcset", "action", "poster"):
            if k in a: self.urls.append(a[k])
        if tag == "img": self.alts.append(a.get("alt", ""))
        if tag == "meta" and a.get("http-equiv") == "Content-Security-Policy": self.csp = a.get("content")
p = P(); p.feed(open(path, encoding="utf-8").read())
problems = []
if "script" in p.tags: problems.append("a script element")
if p.events: problems.append("event attributes %s" % p.events)
bad = [u[:60] for u in p.urls if not u.startswith(("data:", "#", "assets/", "http://", "https://", "mailto:"))]
if bad: problems.append("addresses outside the page: %s" % bad)
if any(u.startswith("javascript") for u in p.urls): problems.append("a javascript link")
want = "default-src 'none'; img-src data:%s; style-src 'unsafe-inline'" % (" 'self'" if folder else "")
if p.csp != want: problems.append("policy %r" % p.csp)
if not p.overlay_pictures or not all(u.startswith("data:") for u in p.overlay_pictures):
    problems.append("the sticky note is not a data: picture in the decoration overlay (%s)" % [u[:30] for u in p.overlay_pictures])
if formula not in p.alts: problems.append("no picture of the formula %r among %s" % (formula, p.alts[:6]))
assets = [u for u in p.urls if u.startswith("assets/")]
if folder:
    if not assets: problems.append("folder mode refers to no assets/ file")
    for u in assets:
        f = os.path.join(os.path.dirname(path), u.replace("%20", " "))
        if not os.path.isfile(f): problems.append("assets file missing: %s" % u)
elif assets: problems.append("single-file page refers to %s" % assets)
for x in problems: print("problem:", x)
print("links:", " ".join(sorted(u for u in p.urls if not u.startswith("data:"))))
sys.exit(1 if problems else 0)
PY
}

# The export panel, open: the chip reached by arrows from PDF (for PDF the "Image" render mode),
# Export, the typed path, then Done once the progress dialog says "Export Completed".
rh_panel_file() {  # lang chip path label
    local lang=$1 chip=$2 path=$3 label=$4
    find_obj label "Export Notes" "导出笔记" >/dev/null || { fail "$lang: Ctrl+Shift+E opened no export panel"; return 1; }
    TAB_LIMIT=40 tab_to "check box" "PDF" || { fail "$lang: Tab never reaches the format chips ($KEY_TO_MISS)"; return 1; }
    if [ "$chip" != PDF ]; then
        TAB_LIMIT=6 key_to Right "check box" "$chip" || { fail "$lang: the arrows never reach the $chip chip ($KEY_TO_MISS)"; return 1; }
        xdotool key space; sleep 0.3
    else
        # The render mode pair is one Tab stop, the chosen one; the arrow goes to "Image".
        TAB_LIMIT=30 tab_to "check box" "Image" "图片" "Vector" "矢量" || { fail "$lang: Tab never reaches the render mode ($KEY_TO_MISS)"; return 1; }
        case "$(name_of "$(focused)")" in
            Vector|矢量) TAB_LIMIT=4 key_to Left "check box" "Image" "图片" || { fail "$lang: the arrow never reaches Image ($KEY_TO_MISS)"; return 1; } ;;
        esac
        xdotool key space; sleep 0.3
    fi
    TAB_LIMIT=60 tab_to "push button" "Export" "导出" || { fail "$lang: Tab never reaches Export ($KEY_TO_MISS)"; return 1; }
    shot "$out/$lang-raster-html-$label-panel.png"
    xdotool key space
    find_obj dialog "Save Export As" "导出另存为" >/dev/null || { fail "$lang: Export asked for no file"; return 1; }
    type_text "$path"; sleep 0.3; xdotool key Return
    find_obj label "Export Completed" "导出完成" >/dev/null || { fail "$lang: the $chip export never said \"Export Completed\""; return 1; }
    shot "$out/$lang-raster-html-$label-completed.png"
    focus_window
    TAB_LIMIT=6 tab_to "push button" "Done" "完成" || { fail "$lang: the progress dialog has no Done ($KEY_TO_MISS)"; return 1; }
    xdotool key space; sleep 0.5
    return 0
}

check_raster_html() {  # lang
    local lang=$1 dir="$out/raster-html-$1" tool="$build/bench/export_tool"
    [ -x "$tool" ] || { fail "$lang: $tool is missing"; return; }
    rm -rf "$dir" "$dir".*
    local title="Field survey" word="Harbour"
    [ "$lang" = zh ] && { title="野外调查"; word="港口"; }
    "$py" - "$dir" "$title" "$word" <<'PY'
import json, random, sys
from PIL import Image
base, title, word = sys.argv[1], sys.argv[2], sys.argv[3]
random.seed(5)
img = Image.new("RGB", (360, 300))
img.putdata([(random.randrange(256), random.randrange(256), random.randrange(256)) for _ in range(360 * 300)])
img.save(base + ".photo.png")  # noise: well over the 200 KiB a page keeps inside
body = ("# %s\n\nThe energy is $E=mc^2$ in short.\n\n$$\n\\int_0^1 x^2\\,dx = \\frac{1}{3}\n$$\n\n"
        "```mermaid\ngraph TD; A-->B\n```\n\nA [script link](javascript:alert) and [the guide](https://example.org/guide).\n\n"
        "![remote](https://example.org/pixel.png)\n\n![photo](att://photo.png)\n\n- one\n- two\n") % word
body += "".join("\nParagraph %d of the survey log, long enough to wrap over a line or two of the page.\n" % i for i in range(40))
deco = {"id": "deco1", "kind": "sticky_note", "resource_id": "yellow",
        "anchor": {"rel": "free", "dx": 300, "dy": 160}, "transform": {"scale": 1.0}}
json.dump([{"title": title, "body": body, "attachments": [{"name": "photo.png", "file": base + ".photo.png"}],
            "decorations": [deco]}], open(base + ".spec.json", "w"), ensure_ascii=False)
PY
    make_vault "$dir" "$(rh_pw)" "$dir.spec.json"
    local note
    note=$("$py" -c 'import json,sys; print([json.loads(l)["id"] for l in open(sys.argv[1]) if l.startswith("{")][0])' "$dir.make_notes.log")
    [ -n "$note" ] || { fail "$lang: vault_bench named no note"; return; }
    local args=(--vault "$dir" --password-file "$dir.password" --note "$note")
    export QTWEBENGINE_DISABLE_SANDBOX=1

    # HTML, one file: everything inside, nothing run, nothing fetched.
    mkdir -p "$dir.single" "$dir.folder"
    if "$tool" "${args[@]}" --format html --out "$dir.single/page.html" 2>"$dir.err"; then
        local report
        if report=$(rh_read_page "$dir.single/page.html" 0 "E=mc^2"); then
            echo "[$lang] html single file: no script, no event attribute, the formula a picture; $(grep '^links:' <<<"$report")"
        else fail "$lang: the single-file page: $(grep '^problem:' <<<"$report" | tr '\n' ' ')"; fi
    else fail "$lang: export_tool --format html gave exit $?: $(grep "^export_tool:" "$dir.err")"; fi

    # HTML, folder with assets: the large picture beside the page.
    if "$tool" "${args[@]}" --format html --html-mode folder --out "$dir.folder/page.html" 2>"$dir.err"; then
        local report
        if report=$(rh_read_page "$dir.folder/page.html" 1 "E=mc^2"); then
            echo "[$lang] html folder: $(ls "$dir.folder/assets" | tr '\n' ' ')written beside the page"
        else fail "$lang: the folder page: $(grep '^problem:' <<<"$report" | tr '\n' ' ')"; fi
    else fail "$lang: export_tool --html-mode folder gave exit $?: $(grep "^export_tool:" "$dir.err")"; fi

    # The page in a browser engine: no request, and a picture of it.
    if [ -s "$dir.single/page.html" ]; then
        local viewed
        if viewed=$(timeout 180 "$tool" --view "$dir.single/page.html" --png "$out/$lang-raster-html-view.png" 2>"$dir.view.err"); then
            if grep -qx "requests: 0" <<<"$viewed"; then echo "[$lang] the page in the web engine asked for nothing"
            else fail "$lang: the page asked for: $(grep '^request:' <<<"$viewed" | head -3 | tr '\n' ' ')"; fi
            if "$py" - "$out/$lang-raster-html-view.png" <<'PY'; then
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("L")
dark = sum(1 for v in im.getdata() if v < 128)
sys.exit(0 if dark > 500 else 1)
PY
                echo "[$lang] the web engine's picture of the page is drawn ($out/$lang-raster-html-view.png)"
            else fail "$lang: the web engine's picture of the page is blank"; fi
            local yellow; yellow=$(rh_yellow "$out/$lang-raster-html-view.png")
            if [ "${yellow:-0}" -gt 300 ]; then echo "[$lang] the web engine's picture shows the sticky note ($yellow yellow pixels)"
            else fail "$lang: the web engine's picture shows no sticky note (${yellow:-no} yellow pixels)"; fi
            # The same page in the editor's colours on a dark paper.
            if "$tool" "${args[@]}" --format html --paper "#1E1E1E" --out "$dir.single/dark.html" 2>"$dir.err" &&
                timeout 180 "$tool" --view "$dir.single/dark.html" --png "$out/$lang-raster-html-view-dark.png" >"$dir.view-dark.out" 2>"$dir.view.err"; then
                local tones
                tones=$("$py" - "$out/$lang-raster-html-view-dark.png" <<'PY'
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
px = list(im.getdata())
grey = [(r * 299 + g * 587 + b * 114) // 1000 for r, g, b in px]
print(sum(grey) // len(grey), sum(1 for v in grey if v > 180), sum(1 for r, g, b in px if r > 200 and g > 180 and b < 120))
PY
                )
                read -r mean light yellow <<<"$tones"
                if grep -qx "requests: 0" "$dir.view-dark.out" && [ "${mean:-255}" -lt 80 ] && [ "${light:-0}" -gt 500 ] && [ "${yellow:-0}" -gt 300 ]; then
                    echo "[$lang] on dark paper: mean grey $mean, $light light text pixels, the sticky note ($yellow yellow pixels), no request"
                else fail "$lang: the dark page's picture reads mean grey $mean, $light light pixels, $yellow yellow pixels ($(tr '\n' ' ' <"$dir.view-dark.out"))"; fi
            else fail "$lang: the dark page was not written or viewed: $(grep "^export_tool:" "$dir.err" "$dir.view.err" | head -2)"; fi
        else fail "$lang: export_tool --view failed: $(grep "^export_tool:" "$dir.view.err")"; fi
    fi

    # Raster PDF: pages of pictures framed by a text footer.
    if "$tool" "${args[@]}" --format pdf --engine visual --out "$dir.pdf" 2>"$dir.err"; then
        local pages text
        pages=$(pdfinfo "$dir.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
        text=$(pdftotext -enc UTF-8 "$dir.pdf" - 2>/dev/null)
        pdftoppm -r 50 -f 1 -l 2 -png "$dir.pdf" "$out/$lang-raster-html-pdf-page" 2>/dev/null
        if [ -n "$pages" ] && [ "$pages" -ge 2 ] && grep -q "Skerrow Notes" <<<"$text" &&
            grep -Eq "(^|[^0-9])1 ?/ ?$pages([^0-9]|$)" <<<"$text" && grep -q "$title" <<<"$text"; then
            echo "[$lang] raster pdf: $pages pages, footer \"1 / $pages\", the title in the running header"
        else fail "$lang: the raster PDF reads wrong ($pages pages): $(head -c 300 <<<"$text" | tr '\n' ' ')"; fi
        if grep -q "Paragraph 7 of the survey" <<<"$text"; then fail "$lang: the raster PDF's body is text, not pictures"
        else echo "[$lang] the raster PDF's body is pictures (no body words in its text)"; fi
        local yellow; yellow=$(rh_yellow "$out/$lang-raster-html-pdf-page-1.png")
        if [ "${yellow:-0}" -gt 300 ]; then echo "[$lang] the raster PDF shows the sticky note on page 1 ($yellow yellow pixels)"
        else fail "$lang: no sticky note on page 1 of the raster PDF (${yellow:-no} yellow pixels)"; fi
    else fail "$lang: export_tool --engine visual gave exit $?: $(grep "^export_tool:" "$dir.err")"; fi

    # The running program's export panel.
    local files="$dir.panel"; mkdir -p "$files"
    CHECK=raster_html launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(rh_pw)" "raster-html-unlock" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return; }
    focus_window; sleep 1
    focus_row "$lang" "$title" || { stop_program; return; }
    xdotool key Return; sleep 1.5
    wait_editor_with "The energy" 16 >/dev/null || { fail "$lang: \"$title\" did not open"; stop_program; return; }
    xdotool key ctrl+shift+e
    if rh_panel_file "$lang" HTML "$files/page.html" html; then
        local report
        if report=$(rh_read_page "$files/page.html" 0 "E=mc^2"); then echo "[$lang] the panel's HTML export is the same safe page"
        else fail "$lang: the panel's HTML page: $(grep '^problem:' <<<"$report" | tr '\n' ' ')"; fi
    fi
    xdotool key ctrl+shift+e
    if rh_panel_file "$lang" PDF "$files/raster.pdf" raster; then
        # The panel hands the note's own typography and page, so its page count is its own.
        local shown text
        shown=$(pdfinfo "$files/raster.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
        text=$(pdftotext -enc UTF-8 "$files/raster.pdf" - 2>/dev/null)
        pdftoppm -r 50 -f 1 -l 1 -png "$files/raster.pdf" "$out/$lang-raster-html-panel-pdf" 2>/dev/null
        if [ -n "$shown" ] && [ "$shown" -ge 2 ] && grep -q "Skerrow Notes" <<<"$text" && ! grep -q "Paragraph 7 of the survey" <<<"$text"; then
            echo "[$lang] the panel's Image PDF: $shown pages of pictures framed by the text footer"
        else fail "$lang: the panel's Image PDF has $shown pages, or text in its body, or no footer"; fi
        # The note's print preview: the same number of pages.
        focus_window; xdotool key Escape; sleep 0.2; xdotool key ctrl+shift+p; sleep 0.8
        paste_text "$([ "$lang" = zh ] && echo "打印" || echo "Print")"; sleep 0.6
        xdotool key Return
        if find_obj dialog "Print Preview" "打印预览" >/dev/null; then
            local line preview=""
            line=$(FIND_TRIES=30 find_obj label "Page *" "第 *") && preview=$(name_of "$line" | sed -E 's#.*/ *([0-9]+).*#\1#')
            shot "$out/$lang-raster-html-print-preview.png"
            if [ -n "$preview" ] && [ "$preview" = "$shown" ]; then echo "[$lang] print preview shows $preview pages, as many as the Image PDF"
            else fail "$lang: print preview shows \"$preview\" pages, the Image PDF has $shown"; fi
            xdotool key Escape; sleep 0.3
        else fail "$lang: the palette's Print showed no print preview"; fi
    fi
    stop_program
}
