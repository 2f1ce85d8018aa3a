# Printing seen from outside: a note with paragraphs, a numbered list running over pages, a
# 40-row table, a picture, a formula, a diagram and Chinese text. The program opens its vault without the
# printing library mapped (read from /proc/PID/maps); the palette's "Print" shows "Print Preview"
# with its pages and page count; the paper, orientation and margin controls are reached by
# keyboard and read over AT-SPI; Letter landscape changes the page count shown; Print (with
# SKERROW_PRINT_PDF and SKERROW_PRINT_PREVIEW set, so the preview's Print writes that file) makes a
# PDF whose page count is the one shown and where pdftotext finds every paragraph, the table's
# last row and the Chinese line, pdfimages the picture and, on its page, the diagram's picture
# with its labels and arrows in it, and a line's emoji in colour with the words after it drawn;
# the printing library is still not mapped; Escape closes a
# preview opened again, with the program still running. A second note's yellow sticky note, hung
# after its 40th line, prints on that line's page just below it. English runs in the light theme,
# Chinese in the dark one (the pages stay white paper).

pp_pw() { echo "print preview pw 5"; }
pp_mapped() { grep -q "$1" "/proc/$ppid/maps" 2>/dev/null; }

# The note's Markdown and its picture.
pp_spec() {  # lang
    local lang=$1 png="$out/print-preview-$1-gull.png" body
    "$py" -c "from PIL import Image; Image.new('RGB', (240, 120), (51, 102, 204)).save('$png')"
    body=$("$py" - <<'PY'
lines = ["Quayside tides rise at dawn", "", "Emoji \U0001F389 on the quay", ""]
for i in range(1, 13):
    lines += ["Para%02d the harbour log keeps the tides, the boats and the weather of the day." % i, ""]
for i in range(1, 31):
    lines.append("%d. Item%02d of the list" % (i, i))
lines.append("")
lines += ["| Row | Value |", "|---|---|"] + ["| Row%02d | v%d |" % (r, r) for r in range(1, 41)]
lines += ["", "![gull](att://gull.png)", "", "$$", "E=mc^2", "$$", ""]
lines += ["```mermaid", "graph TD", "  Dock-->Sea", "  Sea-->Harbour", "```", ""]
lines += ["一日口 人大小 水火", "", "Closing line of the log"]
print("\n".join(lines))
PY
)
    "$py" - "$body" "$png" <<'PY'
import json, sys
# A second note of 50 lines with a yellow sticky note hung after Line40, which prints on page 2.
blocks = {f"p{i}": {"id": f"p{i}", "type": "paragraph", "content": {"text": f"Line{i:02d} of the sticker log", "spans": []}}
          for i in range(1, 51)}
deco = {"id": "deco1", "kind": "sticky_note", "resource_id": "yellow",
        "anchor": {"rel": "after", "block_id": "p40", "dx": 260, "dy": 8}, "transform": {"scale": 1.0}}
print(json.dumps({"notes": [
    {"title": "Harbour log", "body": sys.argv[1], "attachments": [{"name": "gull.png", "file": sys.argv[2]}]},
    {"title": "Sticker log", "body": "stand-in", "doc": {"root": [f"p{i}" for i in range(1, 51)], "blocks": blocks},
     "decorations": [deco]}]}, ensure_ascii=False))
PY
}

# The page count the preview shows ("Page 1 / N", "第 1 / N 页"), once it has pages.
pp_pages() {  # lang
    local line
    line=$(FIND_TRIES=20 find_obj label "Page *" "第 *") || { echo ""; return; }
    name_of "$line" | sed -E 's#.*/ *([0-9]+).*#\1#'
}
# The page count after a change: waits until it differs from the one before (or gives up).
pp_pages_after() {  # lang before
    local now=""
    for _ in $(seq 20); do
        now=$(pp_pages "$1"); [ -n "$now" ] && [ "$now" != "$2" ] && break
        sleep 0.5
    done
    echo "$now"
}
# Tabs until the focused object has one of the names, or the role given as "role:NAME"; the
# stops passed go to the failure's line.
pp_tab_to_name() {  # name...
    local names; names=$(printf '%s\n' "$@")
    PP_STOPS=""
    for _ in $(seq 30); do
        local f n r; f=$(focused); n=$(name_of "$f")
        r=$("$py" -c 'import json,sys; print(json.loads(sys.argv[1] or "{}").get("role", ""))' "$f")
        printf '%s\n' "$names" | grep -qxF -- "$n" && return 0
        printf '%s\n' "$names" | grep -qxF -- "role:$r" && return 0
        PP_STOPS="$PP_STOPS | $r \"$n\""
        xdotool key Tab; sleep 0.35
    done
    return 1
}

# The diagram prints as a picture of its own beside the 240 x 120 gull, on the gull's page,
# with ink (its labels and arrows) in it; the page is kept as a picture to look at.
pp_diagram() {  # lang pdf
    local report
    if report=$("$py" - "$2" "$out/$1-print-preview-diagram" <<'PY'
import re, subprocess, sys
from PIL import Image
pdf, stem = sys.argv[1], sys.argv[2]
rows = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True).stdout.splitlines()[2:]
images = [(int(c[0]), int(c[3]), int(c[4])) for c in (r.split() for r in rows) if len(c) > 4 and c[2] == "image"]
gull = [i for i in images if (i[1], i[2]) == (240, 120)]
other = [i for i in images if (i[1], i[2]) != (240, 120) and i[1] > 40 and i[2] > 40]
if not gull or not other:
    print(f"problem: pictures in the PDF {images}: no gull or no diagram"); sys.exit(1)
page = other[-1][0]
if gull[-1][0] != page:
    print(f"problem: the diagram is on page {page}, the gull on page {gull[-1][0]}"); sys.exit(1)
subprocess.run(["pdfimages", "-f", str(page), "-l", str(page), "-png", pdf, stem], check=True)
nth = [i for i in images if i[0] == page].index(other[-1])  # pdfimages numbers the page's pictures from 0
shot = Image.open(f"{stem}-{nth:03d}.png").convert("L")
dark = sum(1 for v in shot.getdata() if v < 160)
if dark < 50:
    print(f"problem: the diagram's picture is blank ({dark} dark points)"); sys.exit(1)
subprocess.run(["pdftoppm", "-r", "50", "-f", str(page), "-l", str(page), "-png", "-singlefile", pdf, stem], check=True)
print(f"page {page}: the gull and a {other[-1][1]} x {other[-1][2]} diagram picture with {dark} dark points")
PY
    ); then echo "[$1] the diagram prints: $report"
    else fail "$1: the diagram did not print: $report"; fi
}

# The emoji after the word "Emoji" prints in colour: the page drawn by pdftoppm holds coloured
# points in the room right of that word, on its line (the colour face's glyphs become pictures),
# and the line's last word is drawn.
pp_emoji() {  # lang pdf
    local report
    if report=$("$py" - "$2" "$out/$1-print-preview-emoji" <<'PY'
import re, subprocess, sys
from PIL import Image
pdf, stem = sys.argv[1], sys.argv[2]
xml = subprocess.run(["pdftotext", "-f", "1", "-l", "1", "-bbox", pdf, "-"], capture_output=True, text=True).stdout
m = re.search(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">Emoji</word>', xml)
if not m:
    print("problem: the word Emoji is not on page 1"); sys.exit(1)
x0, y0, x1, y1 = (float(v) for v in m.groups())
subprocess.run(["pdftoppm", "-r", "144", "-f", "1", "-l", "1", "-png", "-singlefile", pdf, stem], check=True)
im = Image.open(f"{stem}.png").convert("RGB")
k = 2  # pixels per point at 144 dpi
box = (int(x1 * k), int((y0 - 4) * k), int((x1 + 30) * k), int((y1 + 4) * k))
coloured = sum(1 for c in im.crop(box).getdata() if max(c) - min(c) >= 80)
if coloured < 40:
    print(f"problem: {coloured} coloured points right of Emoji (the emoji is blank or grey)"); sys.exit(1)
# The words after it on its line are drawn too, not only found by pdftotext.
q = re.search(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">quay</word>', xml)
if not q:
    print("problem: the word quay is not on page 1"); sys.exit(1)
qx0, qy0, qx1, qy1 = (float(v) for v in q.groups())
ink = sum(1 for c in im.crop((int(qx0 * k), int(qy0 * k), int(qx1 * k), int(qy1 * k))).getdata() if max(c) < 128)
if ink < 30:
    print(f"problem: the word quay after the emoji is not drawn ({ink} dark points)"); sys.exit(1)
print(f"{coloured} coloured points right of the word Emoji on page 1, the word quay after it drawn ({ink} dark points)")
PY
    ); then echo "[$1] the emoji prints in colour: $report"
    else fail "$1: the emoji did not print in colour: $report"; fi
}

# The sticky note hung after Line40 prints on Line40's page, just below that line, right of its
# start: the page drawn by pdftoppm holds yellow there and on no other page.
pp_sticker() {  # lang pdf
    local report
    if report=$("$py" - "$2" "$out/$1-print-preview-sticker" <<'PY'
import re, subprocess, sys
from PIL import Image
pdf, stem = sys.argv[1], sys.argv[2]
xml = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, text=True).stdout
page, at = 0, None
for m in re.finditer(r'<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</word>', xml):
    if m.group(0).startswith("<page"):
        page += 1
    elif m.group(4) == "Line40":
        at = (page, float(m.group(1)), float(m.group(3)))
if not at:
    print("problem: Line40 is not in the PDF"); sys.exit(1)
subprocess.run(["pdftoppm", "-r", "72", "-png", pdf, stem], check=True)
yellow = {}
for p in range(1, page + 1):
    im = Image.open(f"{stem}-{p}.png" if page < 10 else f"{stem}-{p:02d}.png").convert("RGB")
    pts = [(x, y) for y in range(0, im.height, 2) for x in range(0, im.width, 2)
           if (lambda c: c[0] > 220 and c[1] > 200 and c[2] < 120)(im.getpixel((x, y)))]
    if pts: yellow[p] = (min(x for x, _ in pts), min(y for _, y in pts))
if list(yellow) != [at[0]]:
    print(f"problem: yellow on pages {sorted(yellow)}, Line40 on page {at[0]}"); sys.exit(1)
x, y = yellow[at[0]]
if not (at[2] - 2 <= y <= at[2] + 40 and x > at[1] + 150):
    print(f"problem: the sticky note's corner at ({x}, {y}), Line40 ends at y {at[2]:.0f} from x {at[1]:.0f}"); sys.exit(1)
print(f"page {at[0]} of {page}: the sticky note's corner at ({x}, {y}), below Line40 (bottom {at[2]:.0f})")
PY
    ); then echo "[$1] the sticker prints at its block: $report"
    else fail "$1: the sticker did not print at its block: $report"; fi
}

check_print_preview() {  # lang
    local lang=$1 dir="$out/print-preview-$1" pdf="$out/print-preview-$1.pdf" zh="" theme=light
    [ "$lang" = zh ] && zh=1 && theme=dark
    rm -rf "$dir" "$pdf"
    pp_spec "$lang" >"$out/print-preview-$lang-notes.json"
    make_vault "$dir" "$(pp_pw)" "$out/print-preview-$lang-notes.json"

    LAUNCH_ENV="SKERROW_PRINT_PDF=$pdf SKERROW_PRINT_PREVIEW=1" CHECK=print_preview launch "$lang" \
        "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"$theme\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(pp_pw)" "print-preview-unlock" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return; }
    focus_window; sleep 1
    if pp_mapped libQt6PrintSupport || pp_mapped libapp_print_preview; then
        fail "$lang: the printing library is loaded before anything was printed"
    else echo "[$lang] vault open without the printing library or the printing module"; fi

    focus_row "$lang" "Harbour log" || { stop_program; return; }
    xdotool key Return; sleep 1.5
    wait_editor_with "Quayside" 16 >/dev/null || { fail "$lang: \"Harbour log\" opens without its text"; stop_program; return; }
    xdotool key Escape; sleep 0.2; xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$([ -n "$zh" ] && echo "打印" || echo "Print")"; sleep 0.6
    xdotool key Return
    local dialog
    dialog=$(find_obj dialog "Print Preview" "打印预览") || { fail "$lang: the palette's Print showed no print preview"; stop_program; return; }
    echo "[$lang] the palette's Print shows \"$(name_of "$dialog")\""
    local a4; a4=$(pp_pages "$lang")
    [ -n "$a4" ] && [ "$a4" -gt 1 ] && echo "[$lang] A4 portrait: $a4 pages shown" || fail "$lang: the preview shows no page count ($a4)"
    sleep 0.5; shot "$out/$lang-print-preview-a4.png"

    # Paper: the list has the focus when the preview opens; Letter is the next entry.
    if pp_tab_to_name "role:combo box"; then
        xdotool key Down; sleep 0.8
        echo "[$lang] paper by keyboard: $(describe_focus)"
    else fail "$lang: the paper list is not reached by keyboard:$PP_STOPS"; fi
    local letter; letter=$(pp_pages "$lang")
    # The two tiles are one group: Tab reaches the chosen one, an arrow key the other.
    if pp_tab_to_name "Portrait" "纵向"; then
        xdotool key Right; sleep 0.5
        if pp_tab_to_name "Landscape" "横向"; then xdotool key space; else fail "$lang: the Landscape tile is not reached by keyboard:$PP_STOPS"; fi
    else fail "$lang: the orientation tiles are not reached by keyboard:$PP_STOPS"; fi
    local landscape; landscape=$(pp_pages_after "$lang" "$letter")
    if [ -n "$landscape" ] && [ "$landscape" != "$letter" ] && [ "$landscape" -gt "$a4" ]; then
        echo "[$lang] Letter landscape: $landscape pages shown (A4 portrait $a4, Letter portrait $letter)"
    else fail "$lang: Letter landscape did not change the page count ($a4, $letter, $landscape)"; fi
    if pp_tab_to_name "Narrow" "窄"; then xdotool key space; else fail "$lang: the Narrow margins are not reached by keyboard:$PP_STOPS"; fi
    local shown; shown=$(pp_pages_after "$lang" "$landscape")
    echo "[$lang] narrow margins: $shown pages shown"
    sleep 0.5; shot "$out/$lang-print-preview-letter-landscape.png"
    if pp_mapped libQt6PrintSupport || pp_mapped libapp_print_preview; then fail "$lang: the preview loaded the printing library"
    else echo "[$lang] the preview runs without the printing library"; fi

    if pp_tab_to_name "Print" "打印"; then xdotool key space; else fail "$lang: Print is not reached by keyboard:$PP_STOPS"; fi
    for _ in $(seq 30); do [ -s "$pdf" ] && break; sleep 0.5; done
    if [ ! -s "$pdf" ]; then fail "$lang: Print wrote no PDF"; stop_program; return; fi
    local pages size
    pages=$(pdfinfo "$pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
    size=$(pdfinfo "$pdf" 2>/dev/null | sed -n 's/^Page size: *//p')
    [ "$pages" = "$shown" ] && echo "[$lang] the PDF has the $pages pages shown, $size" ||
        fail "$lang: the PDF has $pages pages, the preview showed $shown"
    case "$size" in "792 x 612"*) ;; *) fail "$lang: the PDF's pages are not Letter landscape ($size)" ;; esac
    pdftotext "$pdf" "$pdf.txt" 2>/dev/null
    local missing="" i
    for i in $(seq -w 1 12); do grep -q "Para$i " "$pdf.txt" || missing="$missing Para$i"; done
    for w in "Quayside" "Row40" "Item30" "Closing line" "一日口"; do grep -q "$w" "$pdf.txt" || missing="$missing $w"; done
    [ -z "$missing" ] && echo "[$lang] pdftotext finds every paragraph, the table's last row and 一日口" ||
        fail "$lang: the PDF's text lacks:$missing"
    pp_diagram "$lang" "$pdf"
    pp_emoji "$lang" "$pdf"
    if pp_mapped libQt6PrintSupport || pp_mapped libapp_print_preview; then fail "$lang: printing to a file loaded the printing library"
    else echo "[$lang] printing to a file ran without the printing library"; fi
    if FIND_TRIES=4 find_obj dialog "Print Preview" "打印预览" >/dev/null; then fail "$lang: the preview stayed open after printing"
    else echo "[$lang] the preview closes once printed"; fi

    xdotool key Escape; sleep 0.2; xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$([ -n "$zh" ] && echo "打印" || echo "Print")"; sleep 0.6
    xdotool key Return
    if find_obj dialog "Print Preview" "打印预览" >/dev/null; then
        xdotool key Escape; sleep 1
        if FIND_TRIES=2 find_obj dialog "Print Preview" "打印预览" >/dev/null; then fail "$lang: Escape left the print preview open"
        else echo "[$lang] Escape closes the print preview"; fi
    else fail "$lang: the preview did not open again"; fi
    kill -0 "$ppid" 2>/dev/null || fail "$lang: the program ended after the print preview"

    # The note with a sticky note: printed from its preview into the same file.
    rm -f "$pdf"
    if focus_row "$lang" "Sticker log"; then
        xdotool key Return; sleep 1.5
        if wait_editor_with "Line01" 16 >/dev/null; then
            xdotool key Escape; sleep 0.2; xdotool key ctrl+shift+p; sleep 0.8
            paste_text "$([ -n "$zh" ] && echo "打印" || echo "Print")"; sleep 0.6
            xdotool key Return
            if find_obj dialog "Print Preview" "打印预览" >/dev/null && [ -n "$(pp_pages "$lang")" ]; then
                if pp_tab_to_name "Print" "打印"; then xdotool key space; else fail "$lang: Print is not reached by keyboard:$PP_STOPS"; fi
                for _ in $(seq 30); do [ -s "$pdf" ] && break; sleep 0.5; done
                if [ -s "$pdf" ]; then pp_sticker "$lang" "$pdf"; else fail "$lang: the sticker note's Print wrote no PDF"; fi
            else fail "$lang: the sticker note's preview did not open with its pages"; fi
        else fail "$lang: \"Sticker log\" opens without its text"; fi
    fi
    stop_program
}
