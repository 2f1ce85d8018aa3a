# The drawing's edits, walked on a drawing of its own (the ink walk's first half is in ink.sh):
# inserted from the command palette, edited by a double click, four strokes drawn; with the
# Select tool a marquee takes the four strokes, Ctrl+C, Ctrl+V and Delete say so in the snack bar
# (read over the accessibility tree); Shift+F10 opens the drawing's menu, "Export as PNG…" writes
# a typed path (its PNG is the drawing's size); "Clear", confirmed, leaves no stroke and Ctrl+Z
# brings them back; with the Text tool "Hello 你好" is typed into a new text box, the box's own
# menu (Shift+F10, once the box has the keyboard) selects all and copies (the clipboard holds the
# text) and Return stores it (the box leaves the tree); Shift+Tab from the drawing reaches the
# rail's More, which scrolls into the note's view, Space opens its card, "Export drawing" the
# format menu, whose JPG entry writes a typed path (decoded: a JPEG of the PNG's size); the rail's
# Decoration puts a star in the middle, which takes a click there (no stroke) and Escape drops its
# selection; a yellow sticky note opened by a double click takes "Hello 你好", stored by a click
# outside. After a quit, bench/ink_tool reads the drawing from the stored vault: the four
# strokes, the text box, the star as its handles and toolbar left it and the sticky note's text.
# Then, in a long note of its own, a 2000x1500 drawing opened after a restart is fitted to its
# block's width in view mode (its description tells the zoom, the screenshot shows both stored
# lines where that fit puts them), and in edit mode with the drawing's top scrolled off the view
# and with its bottom below it, the rail and status line keep to the view and the rail's last
# button, More, takes a pointer click (ik_opened_walk in ink.sh). The Chinese run is on dark
# paper; screenshots of each step are looked at.

. "$here/outside_checks/ink.sh"

check_ink_edit() {  # lang
    local lang=$1 dir; dir=$(ik_dir "$lang")
    ik_begin "$lang" edit e1-inserted || return
    local s=$ik_inserted
    xdotool mousemove $(centre "$s"); sleep 0.3; xdotool click --repeat 2 --delay 80 1; sleep 1
    if ! ik_wait_named "$lang" e2-editing "$(ik_t "$lang" "Drawing tools" "绘图工具")" >/dev/null; then
        # The double click only took the keyboard (the page was settling): its menu's Edit.
        ik_menu_choose "$lang" e2b-menu "Edit" "编辑"; sleep 1
        ik_wait_named "$lang" e2c-editing "$(ik_t "$lang" "Drawing tools" "绘图工具")" >/dev/null ||
            { fail "$lang: the drawing did not enter edit mode"; stop_program; return; }
    fi
    ik_dump "$lang" e3-before-strokes
    s=$(ik_surface "$out/$lang-ink-e3-before-strokes.jsonl")
    read -r sx sy sw sh <<<"$(ik_geometry "$s")"
    ik_stroke $((sx + sw / 6)) $((sy + sh / 4)) $((sw / 3)) 20
    ik_stroke $((sx + sw / 6)) $((sy + sh / 2)) $((sw / 3)) -20
    ik_stroke $((sx + sw / 2)) $((sy + sh / 3)) 40 $((sh / 3))
    ik_stroke $((sx + sw * 3 / 5)) $((sy + sh / 8)) $((sw / 4)) 30
    s=$(ik_wait_count "$lang" e4-four 4)
    [ -n "$s" ] && echo "[$lang] four strokes drawn: $(name_of "$s")" ||
        { fail "$lang: after four drags the drawing does not say 4 strokes"; stop_program; return; }

    ik_actions "$lang"

    xdotool key Escape; sleep 0.8
    sleep 2
    bk_quit "$lang"

    # The stored drawing: the four strokes, the text box, the star and the sticky note.
    local stored="$out/$lang-ink-edit-stored.jsonl"
    if "$ink_tool" --vault "$dir" --password-file "$dir.password" --note "Ink walk" >"$stored" 2>"$stored.err"; then
        local verdict; verdict=$("$py" - "$stored" "${ik_png_size:-}" 2>"$out/$lang-ink-stored-star.txt" <<'PY'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
if len(lines) != 1: print("BAD %d drawings stored" % len(lines)); sys.exit()
d = lines[0]; a = d["attrs"]
bad = []
if d.get("strokes") != 4: bad.append("%s strokes in the blob, not the four drawn" % d.get("strokes"))
if a.get("stroke_count") != 4: bad.append("stroke_count %s" % a.get("stroke_count"))
if not d.get("agrees"): bad.append("blob and attributes disagree")
decos = a.get("decorations") or []
if len(decos) != 2: bad.append("%d decorations stored, not the star and the sticky note" % len(decos))
if not any((x.get("extras") or {}).get("text") == "Hello 你好" for x in decos): bad.append("no sticky note saying \"Hello 你好\"")
if "Hello 你好" not in (d.get("texts") or []): bad.append("no text box \"Hello 你好\" (texts %s)" % d.get("texts"))
stars = [x for x in decos if "star" in (x.get("resource_id") or "")]
if len(stars) != 1: bad.append("%d stars stored (the second one was deleted)" % len(stars))
else:
    t, ex = stars[0].get("transform") or {}, stars[0].get("extras") or {}
    if not t.get("scale", 1) > 1.3: bad.append("the star's scale is %s after its handle's drag" % t.get("scale"))
    if not abs(t.get("rotation", 0)) > 0.5: bad.append("the star's rotation is %s after its handle's drag" % t.get("rotation"))
    if ex.get("tint_color") != "#1565C0": bad.append("the star's tint is %s, not the toolbar's #1565C0" % ex.get("tint_color"))
    if abs(t.get("opacity", 1) - 0.8) > 0.001: bad.append("the star's opacity is %s, not 0.8" % t.get("opacity"))
    print("star: scale %.2f, rotation %.2f, opacity %s, tint %s" % (t.get("scale", 0), t.get("rotation", 0), t.get("opacity"), ex.get("tint_color")), file=sys.stderr)
png = sys.argv[2] if len(sys.argv) > 2 else ""
if png and png != "2000x1500": bad.append("the exported PNG is %s, the drawing was 2000x1500" % png)
print(("BAD " + "; ".join(bad) + " — " if bad else "OK ") + "blob %s: %s strokes, %s points, texts %s; stroke_count %s, decorations %s" %
      (d.get("blob"), d.get("strokes"), d.get("points"), d.get("texts"), a.get("stroke_count"),
       [x.get("resource_id") for x in a.get("decorations") or []]))
PY
)
        case "$verdict" in OK*) echo "[$lang] stored: ${verdict#OK }" ;; *) fail "$lang: stored: ${verdict#BAD }" ;; esac
        [ -s "$out/$lang-ink-stored-star.txt" ] && echo "[$lang] stored $(cat "$out/$lang-ink-stored-star.txt")"
    else
        fail "$lang: ink_tool could not read the stored drawing: $(head -1 "$stored.err")"
    fi

    ik_opened_walk "$lang"
}
