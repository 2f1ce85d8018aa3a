# A picture of the user's own, from a file to the places it goes, by keyboard: the palette's
# "Insert Decoration" panel, its "My Library" chip, the empty library's "Add image" and the open-file
# dialog given a PNG's path; its tile shows, is picked by Enter and lands on the note. A drawing
# inserted from the palette, in edit mode its rail's Decoration opens the same panel on "Recently
# used", holding that pick, which picked by Enter lands on the drawing at its own size on the
# screen (whatever the drawing's zoom) and shows its picture there.
# A second picture put into the library by bench/sticker_tool --add while the program runs shows
# as a tile of the panel's My Library, is picked by keyboard and lands on the note too. The note
# exported as PDF from the export panel (Ctrl+Shift+E): pdftoppm's page shows both pictures'
# colours (magenta, cyan) and pdfimages lists each. After a quit,
# bench/sticker_tool lists the library's item with the file's SHA-256 and reads the note's
# decoration back (its vault copy hashing to its "sha256"), and bench/ink_tool reads the drawing's
# stored decorations: the same "user-" id. A second note, "Every sticker", wears every built-in
# decoration (sticker_tool --catalogue) and a polaroid per photo filter whose photo is only the
# vault's copy (sticker_tool --put-blob, as placed on another machine): shot on screen and exported
# as PDF, whose pictures are counted and the polaroids' photos looked for. Chinese runs on dark paper.

. "$here/outside_checks/ink.sh"

sq_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }

# The panel's My Library chip by Tab and Space; true once the library tab shows its content.
sq_library_tab() {  # lang where
    local lang=$1
    find_obj dialog "Insert Decoration" "插入装饰" >/dev/null || { fail "$lang: $2 showed no sticker panel"; return 1; }
    if ! TAB_LIMIT=30 tab_to "check box" "My Library" "我的素材"; then
        fail "$lang: from $2, the My Library chip is not reached by keyboard: $KEY_TO_MISS"; return 1
    fi
    xdotool key space; sleep 0.6
}

# A tile of the library by Tab, then Enter; true once the panel has closed.
sq_pick_tile() {  # lang name where
    local lang=$1
    if ! TAB_LIMIT=30 tab_to "push button" "$2"; then fail "$lang: from $3, the tile \"$2\" is not reached by keyboard: $KEY_TO_MISS"; return 1; fi
    xdotool key Return
    for _ in $(seq 20); do showing_now dialog "Insert Decoration" "插入装饰" || break; sleep 0.5; done
    if showing_now dialog "Insert Decoration" "插入装饰"; then fail "$lang: from $3, the panel stayed open after Enter on \"$2\""; return 1; fi
    return 0
}

# The placed sticker on the drawing shows its picture: with its selection dropped (Escape), the
# screenshot holds magenta just below where its rotate handle was (a placeholder square holds
# none), waiting for the picture's load.
sq_drawn_picture() {  # lang
    local lang=$1 f="$out/$1-ink-sp-on-drawing.jsonl" rot="" seen=""
    for _ in $(seq 8); do
        ik_dump "$lang" sp-on-drawing
        rot=$(ik_named "$f" "$(ik_t "$lang" "Rotate" "旋转")")
        [ -n "$rot" ] && break
        sleep 0.5
    done
    [ -n "$rot" ] || { fail "$lang: the sticker placed on the drawing shows no rotate handle"; return; }
    # Placed at its own size on the screen whatever the drawing's zoom (its fit is about 25 %):
    # its corner handles stand about 36 px apart, not 9.
    local side; side=$("$py" -c '
import json, sys
objs = [json.loads(l) for l in open(sys.argv[1])]
c = lambda n: next(((o["x"] + o["w"] / 2, o["y"] + o["h"] / 2) for o in objs if o.get("name") == n and "w" in o), None)
a, b = c(sys.argv[2]), c(sys.argv[3])
print("%d" % round(b[0] - a[0]) if a and b else "")' "$f" "$(ik_t "$lang" "Scale from top left" "从左上角缩放")" "$(ik_t "$lang" "Scale from bottom right" "从右下角缩放")")
    if [ -n "$side" ] && [ "$side" -ge 30 ]; then echo "[$lang] the sticker on the drawing shows $side px wide between its corner handles"
    else fail "$lang: the sticker placed on the drawing shows ${side:-?} px wide between its corner handles, not its own 36"; fi
    xdotool key Escape; sleep 0.6
    for _ in $(seq 8); do
        shot "$out/$lang-sticker-places-on-drawing.png"
        seen=$("$py" -c '
import json, sys
from PIL import Image
o = json.loads(sys.argv[1]); im = Image.open(sys.argv[2]).convert("RGB")
cx, top = o["x"] + o["w"] // 2, o["y"] + o["h"]
print(sum(1 for x in range(max(cx - 40, 0), min(cx + 40, im.width)) for y in range(top, min(top + 80, im.height))
          if (lambda c: c[0] > 170 and c[1] < 110 and c[2] > 170)(im.getpixel((x, y)))))' "$rot" "$out/$lang-sticker-places-on-drawing.png" 2>/dev/null)
        [ "${seen:-0}" -ge 15 ] && break
        sleep 0.5
    done
    if [ "${seen:-0}" -ge 15 ]; then echo "[$lang] the drawing shows the sticker's picture ($seen magenta points where it was placed)"
    else fail "$lang: the sticker on the drawing shows no picture (${seen:-no} magenta points where it was placed)"; fi
}

# The open note as PDF: Ctrl+Shift+E, the PDF chip, Export, the typed path, Done.
sq_export_pdf() {  # lang path
    local lang=$1
    xdotool key ctrl+shift+e
    if find_obj label "Export Notes" "导出笔记" >/dev/null && TAB_LIMIT=40 tab_to "check box" "PDF" &&
        TAB_LIMIT=60 tab_to "push button" "Export" "导出"; then
        shot "$out/$lang-sticker-places-export-panel.png"
        xdotool key space
        if find_obj dialog "Save Export As" "导出另存为" >/dev/null; then
            type_text "$2"; sleep 0.3; xdotool key Return
            if find_obj label "Export Completed" "导出完成" >/dev/null; then
                focus_window
                TAB_LIMIT=6 tab_to "push button" "Done" "完成" && xdotool key space
                sleep 0.5
            else fail "$lang: the PDF export to $2 never said \"Export Completed\""; fi
        else fail "$lang: Export asked for no file"; fi
    else
        fail "$lang: the export panel's PDF chip or Export is not reached by keyboard: $KEY_TO_MISS"
    fi
}

check_sticker_places() {  # lang
    local lang=$1 dir="$out/sticker-places-$1" png="$out/sticker-places-$1-fox-badge.png"
    local tool="$build/bench/sticker_tool" pdf="$out/sticker-places-$1-note.pdf"
    local tool_png="$out/sticker-places-$1-tool-badge.png" tool_name="sticker-places-$1-tool-badge"
    rm -rf "$dir" "$dir".* "$pdf"
    # A 96 x 96 magenta disc on a clear ground: within the library's bounds, so it is kept byte for byte.
    "$py" -c '
import sys
from PIL import Image, ImageDraw
im = Image.new("RGBA", (96, 96), (0, 0, 0, 0))
ImageDraw.Draw(im).ellipse((4, 4, 91, 91), fill=(224, 0, 224, 255))
im.save(sys.argv[1])
# A cyan square for the library by sticker_tool.
im = Image.new("RGBA", (96, 96), (0, 0, 0, 0))
ImageDraw.Draw(im).rectangle((8, 8, 87, 87), fill=(0, 190, 230, 255))
im.save(sys.argv[2])' "$png" "$tool_png" || { fail "$lang: could not write the PNG"; return; }
    # A second note wears every built-in decoration and a polaroid per photo filter, whose photo
    # is only in the vault (as a sticker placed on another machine): it comes back through its "sha256".
    local photo="$out/sticker-places-$lang-photo.png" every_pdf="$out/sticker-places-$lang-every.pdf"
    rm -f "$every_pdf"
    "$tool" --catalogue >"$out/sticker-places-$lang-catalogue.json" 2>"$out/sticker-places-$lang-catalogue.err" ||
        { fail "$lang: sticker_tool --catalogue: $(head -1 "$out/sticker-places-$lang-catalogue.err")"; return; }
    "$py" - "$png" "$photo" "$out/sticker-places-$lang-catalogue.json" "$out/sticker-places-$lang-notes.json" <<'PY' || { fail "$lang: could not write the notes"; return; }
import hashlib, json, sys
from PIL import Image, ImageDraw
png, photo, catalogue, notes = sys.argv[1:5]
im = Image.new("RGB", (160, 120), (250, 250, 250)); d = ImageDraw.Draw(im)
d.rectangle((0, 0, 79, 59), fill=(220, 40, 40)); d.rectangle((80, 0, 159, 59), fill=(40, 160, 60))
d.rectangle((0, 60, 79, 119), fill=(40, 80, 220)); d.ellipse((90, 70, 140, 115), fill=(250, 200, 30))
im.save(photo)
sha = hashlib.sha256(open(photo, "rb").read()).hexdigest()
decos = []
for n, o in enumerate(json.load(open(catalogue))):
    o.pop("pack", None)
    decos.append(o)
# The polaroids first, in view when the note opens (the export loads their vault copy itself,
# the screen or not); then icons and stamps six a row, tape three a row, sticky notes four a row at half size.
for n, f in enumerate(["none", "sepia", "mono", "vivid", "warm", "cool", "fade", "punch", "invert"]):
    decos.append({"id": "polaroid-" + f, "kind": "sticker", "resource_id": "user-00000000-0000-4000-8000-00000000000%d" % (n + 1),
                  "anchor": {"rel": "free", "block_id": None, "dx": 20 + (n % 5) * 115, "dy": 130 + (n // 5) * 135},
                  "transform": {"scale": 1.0, "rotation": 0.0, "z_index": 0, "opacity": 1.0}, "locked": False,
                  "extras": {"render": "polaroid", "photo_filter": f, "sha256": sha}})
lanes = {"icon": [d for d in decos if d["kind"] != "sticky_note" and (d.get("extras") or {}).get("render") not in ("tape", "polaroid")],
         "tape": [d for d in decos if (d.get("extras") or {}).get("render") == "tape"],
         "sticky": [d for d in decos if d["kind"] == "sticky_note"]}
top = 410
for lane, per, w, h in (("icon", 6, 95, 90), ("tape", 3, 200, 50), ("sticky", 4, 110, 90)):
    for n, o in enumerate(lanes[lane]):
        o["anchor"] = {"rel": "free", "block_id": None, "dx": 20 + (n % per) * w, "dy": top + (n // per) * h}
        if lane == "sticky": o["transform"]["scale"] = 0.5
    top += -(-len(lanes[lane]) // per) * h
body = "Every decoration of the catalogue, and a polaroid per filter.\n\n" + "\n\n".join("Line %d" % i for i in range(1, 41))
json.dump({"notes": [{"title": "Fox notes", "body": "A red fox crossed the field at dawn."},
                     {"title": "Every sticker", "body": body, "decorations": decos}]}, open(notes, "w"))
PY
    make_vault "$dir" "sticker places pw" "$out/sticker-places-$lang-notes.json"
    "$tool" --vault "$dir" --password-file "$dir.password" --put-blob "$photo" >"$out/sticker-places-$lang-blob.out" 2>&1 ||
        fail "$lang: sticker_tool could not put the photo into the vault: $(head -1 "$out/sticker-places-$lang-blob.out")"

    # Chinese on dark paper.
    local theme=""
    [ "$lang" = zh ] && theme=', "themeMode": "dark", "editor": {"paperColorHex": "#1E1E1E", "fontColor": "#E0E0E0"}'
    CHECK=sticker_places launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false$theme},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$dir.password")" "sticker-places-unlock" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return; }
    focus_window; sleep 1
    focus_row "$lang" "Fox notes" || { stop_program; return; }
    xdotool key Return; sleep 1.5
    wait_editor_with "red fox" 16 >/dev/null || { fail "$lang: \"Fox notes\" opens without its text"; stop_program; return; }

    # 1. The note: Add image, the file dialog, the new tile picked by Enter.
    xdotool key Escape; sleep 0.2; xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(sq_say "$lang" "Insert Decoration" "插入装饰")"; sleep 0.6
    xdotool key Return
    sq_library_tab "$lang" "the palette's Insert Decoration" || { stop_program; return; }
    if ! TAB_LIMIT=20 tab_to "push button" "Add image" "上传图片"; then
        fail "$lang: the empty library's Add image is not reached by keyboard: $KEY_TO_MISS"; stop_program; return
    fi
    shot "$out/$lang-sticker-places-empty-library.png"
    xdotool key space
    find_obj text "File name:" "文件名：" >/dev/null || { fail "$lang: Add image opened no file dialog"; stop_program; return; }
    type_text "$png"; sleep 0.4
    shot "$out/$lang-sticker-places-file-dialog.png"
    xdotool key Return; sleep 0.5
    # A completion list may take the first Return.
    if "$py" "$dump" --app Skerrow --wait 1 --showing --role text 2>/dev/null | grep -qE '"name": "(File name:|文件名：)"'; then xdotool key Return; fi
    find_obj "push button" "sticker-places-$lang-fox-badge" >/dev/null || {
        fail "$lang: the added file shows no tile \"sticker-places-$lang-fox-badge\" in the library"; shot "$out/$lang-sticker-places-no-tile.png"; stop_program; return; }
    shot "$out/$lang-sticker-places-added.png"
    echo "[$lang] the file dialog's PNG shows as a library tile"
    sq_pick_tile "$lang" "sticker-places-$lang-fox-badge" "the note's panel" || { stop_program; return; }
    focus_window; sleep 1
    shot "$out/$lang-sticker-places-on-note.png"
    echo "[$lang] the library tile picked by Enter; the panel closed"

    # 2. A drawing at the note's end; its rail's Decoration opens the same panel.
    xdotool key Escape ctrl+p; sleep 0.4
    if TAB_LIMIT=40 tab_to text "Note text" "笔记正文"; then
        xdotool key ctrl+End; sleep 0.3
        xdotool key ctrl+shift+p; sleep 0.8
        paste_text "$(sq_say "$lang" "Insert Ink Canvas" "插入手写画板")"; sleep 0.6
        xdotool key Return; sleep 2
        local s; s=$(ik_wait_count "$lang" sp-inserted 0)
        if [ -z "$s" ]; then
            fail "$lang: no drawing after the palette's Insert Ink Canvas"
        else
            xdotool mousemove $(centre "$s"); sleep 0.3; xdotool click --repeat 2 --delay 80 1; sleep 1
            if ! ik_wait_named "$lang" sp-editing "$(ik_t "$lang" "Drawing tools" "绘图工具")" >/dev/null; then
                ik_menu_choose "$lang" sp-menu "Edit" "编辑"; sleep 1
            fi
            if ! ik_wait_named "$lang" sp-editing2 "$(ik_t "$lang" "Drawing tools" "绘图工具")" >/dev/null; then
                fail "$lang: the drawing did not enter edit mode"
            elif ! ik_rail_press "$lang" "$(ik_t "$lang" "Decoration" "装饰")"; then
                fail "$lang: the keyboard did not reach the rail's Decoration ($(describe_focus))"
            elif ! find_obj dialog "Insert Decoration" "插入装饰" >/dev/null; then
                fail "$lang: the drawing's Decoration showed no sticker panel"
            else
                # The note's pick is the panel's recent use: it opens on Recently used, holding it.
                local chip; chip=$(find_obj "check box" "Recently used" "最近用过")
                shot "$out/$lang-sticker-places-drawing-panel.png"
                if [ -n "$chip" ] && has_state "$chip" checked && showing_now "push button" "sticker-places-$lang-fox-badge"; then
                    echo "[$lang] the drawing's panel opens on Recently used, holding the note's pick"
                else fail "$lang: the drawing's panel does not open on Recently used holding the note's pick (chip: $chip)"; fi
                if sq_pick_tile "$lang" "sticker-places-$lang-fox-badge" "the drawing's panel"; then
                    focus_window; sleep 1
                    echo "[$lang] the drawing's panel: the library tile picked by Enter"
                    sq_drawn_picture "$lang"
                fi
            fi
            xdotool key Escape; sleep 0.8
        fi
    else
        fail "$lang: Tab never reaches the note's text for the drawing"
    fi

    # 2b. A picture added by sticker_tool to the program's own library while it runs (the program
    # writes no library file meanwhile): the note's panel lists it under My Library; picked by keyboard.
    local ptool=(env HOME="$profile/home" XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" "$tool")
    if "${ptool[@]}" --add "$tool_png" --name "$tool_name" >"$out/sticker-places-$lang-add.out" 2>&1; then
        echo "[$lang] sticker_tool --add put \"$tool_name\" into the library"
        focus_window; xdotool key Escape ctrl+p; sleep 0.4
        if TAB_LIMIT=40 tab_to text "Note text" "笔记正文"; then
            xdotool key ctrl+Home; sleep 0.3
            xdotool key ctrl+shift+p; sleep 0.8
            paste_text "$(sq_say "$lang" "Insert Decoration" "插入装饰")"; sleep 0.6
            xdotool key Return
            if sq_library_tab "$lang" "the palette's Insert Decoration, after sticker_tool --add"; then
                if find_obj "push button" "$tool_name" >/dev/null; then
                    shot "$out/$lang-sticker-places-tool-tile.png"
                    sq_pick_tile "$lang" "$tool_name" "the note's panel, after sticker_tool --add" &&
                        echo "[$lang] the tile sticker_tool added picked by Enter; the panel closed"
                else
                    fail "$lang: the library shows no tile \"$tool_name\" after sticker_tool --add"
                    shot "$out/$lang-sticker-places-no-tool-tile.png"; xdotool key Escape
                fi
            fi
        else fail "$lang: Tab never reaches the note's text for the second sticker"; fi
    else fail "$lang: sticker_tool --add: $(head -1 "$out/sticker-places-$lang-add.out")"; fi

    # 3. The note as PDF through the export panel; then the note of every decoration, on screen and as PDF.
    focus_window; xdotool key Escape; sleep 0.3
    sq_export_pdf "$lang" "$pdf"
    focus_row "$lang" "Every sticker" && xdotool key Return
    if wait_editor_with "Every decoration" 16 >/dev/null; then
        sleep 2  # the polaroids' photo comes from the vault's blob, through a worker
        shot "$out/$lang-sticker-places-every.png"
        xdotool key Escape ctrl+p; sleep 0.4
        if TAB_LIMIT=40 tab_to text "Note text" "笔记正文"; then
            xdotool key ctrl+End; sleep 2
            shot "$out/$lang-sticker-places-every-end.png"
        fi
        echo "[$lang] \"Every sticker\" open (its screenshots are looked at)"
        sq_export_pdf "$lang" "$every_pdf"
    else fail "$lang: \"Every sticker\" opens without its text"; fi
    bk_quit "$lang"

    # Read back: the library (the program's own profile), the note, the drawing, the PDF.
    local want id
    want=$(sha256sum "$png" | cut -d' ' -f1)
    id=$("${ptool[@]}" --list 2>"$out/sticker-places-$lang-list.err" | "$py" -c '
import json, sys
items = [i for i in json.load(sys.stdin) if i.get("sha256") == sys.argv[1]]
print(items[0]["resourceId"] if len(items) == 1 else "")' "$want" 2>/dev/null)
    if [ -n "$id" ]; then echo "[$lang] sticker_tool lists $id with the file's SHA-256"
    else fail "$lang: sticker_tool lists no one item with the file's SHA-256 $want: $(head -c 200 "$out/sticker-places-$lang-list.err")"; fi
    local read="$out/sticker-places-$lang-stored.json" verdict
    if "$tool" --vault "$dir" --password-file "$dir.password" --decorations "Fox notes" >"$read" 2>"$read.err"; then
        verdict=$("$py" -c '
import json, sys
o = json.load(open(sys.argv[1], encoding="utf-8"))
ds = [d for d in o["decorations"] if d.get("resource_id") == sys.argv[2]]
sha = [(d.get("extras") or {}).get("sha256") for d in ds]
b = o.get("blobs", [])
tool = [d for d in o["decorations"] if (d.get("extras") or {}).get("sha256") == sys.argv[4]]
if len(ds) != 1: print("BAD the note holds %s" % [d.get("resource_id") for d in o["decorations"]])
elif sha != [sys.argv[3]]: print("BAD its sha256 is %s" % sha)
elif len(tool) != 1: print("BAD the note holds no one sticker of the picture sticker_tool added: %s" % [(d.get("extras") or {}).get("sha256") for d in o["decorations"]])
elif not (b and all(x.get("hash_matches") for x in b)): print("BAD the vault copy: %s" % json.dumps(b))
else: print("OK")' "$read" "$id" "$want" "$(sha256sum "$tool_png" | cut -d' ' -f1)" 2>&1)
        [ "$verdict" = OK ] && echo "[$lang] the stored note holds $id and the tool's picture, their vault copies hashing to their names" ||
            fail "$lang: the stored note: ${verdict#BAD }"
    else fail "$lang: sticker_tool could not read the note's decorations: $(head -c 300 "$read.err")"; fi
    local drawn="$out/sticker-places-$lang-drawing.jsonl"
    if "$ink_tool" --vault "$dir" --password-file "$dir.password" --note "Fox notes" >"$drawn" 2>"$drawn.err"; then
        verdict=$("$py" -c '
import json, sys
ls = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
ids = [[x.get("resource_id") for x in (d["attrs"].get("decorations") or [])] for d in ls]
print("OK" if ids == [[sys.argv[2]]] else "BAD drawings hold %s" % ids)' "$drawn" "$id" 2>&1)
        [ "$verdict" = OK ] && echo "[$lang] the stored drawing holds $id" || fail "$lang: the stored drawing: ${verdict#BAD }"
    else fail "$lang: ink_tool could not read the drawing: $(head -1 "$drawn.err")"; fi
    if [ -s "$pdf" ]; then
        verdict=$("$py" - "$pdf" "$out/$lang-sticker-places-pdf" <<'PY' 2>&1
import subprocess, sys
from PIL import Image
pdf, stem = sys.argv[1], sys.argv[2]
rows = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True).stdout.splitlines()[2:]
images = [(int(c[0]), int(c[3]), int(c[4])) for c in (r.split() for r in rows) if len(c) > 4 and c[2] == "image"]
is_magenta = lambda c: c[0] > 170 and c[1] < 90 and c[2] > 170
is_cyan = lambda c: c[0] < 90 and c[1] > 140 and c[2] > 180
subprocess.run(["pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-png", "-singlefile", pdf, stem], check=True)
im = Image.open(stem + ".png").convert("RGB")
magenta = sum(1 for c in im.getdata() if is_magenta(c))
cyan = sum(1 for c in im.getdata() if is_cyan(c))
# Each picture on its own: the note's sticker is a small one mostly magenta, the drawing a large
# one holding its own smaller copy.
subprocess.run(["pdfimages", "-f", "1", "-l", "1", "-png", pdf, stem + "-img"], check=True)
# pdfimages numbers its files over every row of the page, soft masks included.
rows1 = [c for c in (r.split() for r in rows) if len(c) > 4 and c[0] == "1"]
page1, shares, cyans = [], [], []
for n, c in enumerate(rows1):
    if c[2] != "image": continue
    page1.append((1, int(c[3]), int(c[4])))
    px = list(Image.open("%s-img-%03d.png" % (stem, n)).convert("RGB").getdata())
    shares.append(sum(1 for c in px if is_magenta(c)) / max(len(px), 1))
    cyans.append(sum(1 for c in px if is_cyan(c)) / max(len(px), 1))
note = [s for (i, s) in zip(page1, shares) if i[1] < 400 and s > 0.3]
drawing = [s for (i, s) in zip(page1, shares) if i[1] >= 1000 and s > 0]
tool = [s for (i, s) in zip(page1, cyans) if i[1] < 400 and s > 0.3]
if cyan < 200 or not tool:
    print("BAD page 1 has %d cyan points; pictures %s with cyan shares %s (no picture of the sticker sticker_tool added)" % (cyan, page1, ["%.3f" % s for s in cyans]))
elif magenta < 200 or not note or not drawing:
    print("BAD page 1 has %d magenta points; pictures %s with magenta shares %s (no sticker picture or no drawing holding it)" % (magenta, page1, ["%.3f" % s for s in shares]))
else: print("OK page 1 has %d magenta and %d cyan points; pictures %s: the stickers' (%.0f %% magenta, %.0f %% cyan) and the drawing's holding its copy" % (magenta, cyan, page1, note[0] * 100, tool[0] * 100))
PY
)
        case "$verdict" in OK*) echo "[$lang] the PDF: ${verdict#OK }" ;; *) fail "$lang: the PDF: ${verdict#BAD }" ;; esac
    else fail "$lang: the export wrote no PDF at $pdf"; fi
    if [ -s "$every_pdf" ]; then
        verdict=$("$py" - "$every_pdf" "$out/$lang-sticker-places-every-pdf" <<'PY' 2>&1
import subprocess, sys
from PIL import Image
pdf, stem = sys.argv[1], sys.argv[2]
rows = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True).stdout.splitlines()[2:]
cells = [c for c in (r.split() for r in rows) if len(c) > 4]
images = [(int(c[0]), int(c[3]), int(c[4])) for c in cells if c[2] == "image"]
subprocess.run(["pdftoppm", "-r", "60", "-png", pdf, stem], check=True)
subprocess.run(["pdfimages", "-png", pdf, stem + "-img"], check=True)
# The polaroids are the nine largest pictures (a card with its photo, caption and frame); each
# holds the photo: strong red, green or blue points. pdfimages numbers its files over every row,
# soft masks included.
cards = sorted(sorted((n for n, c in enumerate(cells) if c[2] == "image"), key=lambda n: -int(cells[n][3]) * int(cells[n][4]))[:9])
# Per card, in the note's order (none, sepia, mono, ...): the photo's green and blue quarters
# (the placeholder is all one red), its warm points (sepia tints everything brown) and its
# coloured points (the "mono" card is all grey).
seen = []
for n in cards:
    px = list(Image.open("%s-img-%03d.png" % (stem, n)).convert("RGB").getdata())
    seen.append((sum(1 for (r, g, b) in px if g > r + 60 or b > r + 60), sum(1 for (r, g, b) in px if r > b + 40 and r > 90)))
if len(images) < 43 or len(cards) != 9:
    print("BAD %d pictures (43 wanted), %d polaroid cards (9 wanted)" % (len(images), len(cards)))
elif min(g for i, (g, _) in enumerate(seen) if i not in (1, 2)) < 200 or seen[1][1] < 200 or seen[2][0] > 50:
    print("BAD the polaroids' photo points (green or blue, warm) %s: not every card shows it through its filter (the vault's copy not read?)" % seen)
else: print("OK %d pictures, the nine polaroids each showing the photo through its filter (green or blue, warm points %s)" % (len(images), seen))
PY
)
        case "$verdict" in OK*) echo "[$lang] the PDF of every decoration: ${verdict#OK }" ;; *) fail "$lang: the PDF of every decoration: ${verdict#BAD }" ;; esac
    else fail "$lang: the export wrote no PDF at $every_pdf"; fi
}
