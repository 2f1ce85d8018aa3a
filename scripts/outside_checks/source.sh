# Markdown source mode, seen from outside: a note opened in source mode takes "$a$ and $b$"
# and "[[Other]]" typed by keyboard; a click inside "a" shows the "LaTeX preview" card in the
# accessible tree, a click on "and" shows none, Escape closes it; the date goes in from the
# field's menu by the Menu key; the preview (palette "Toggle Preview") draws the wiki link, and
# Tab and Return on it open "Other". The stored note holds the text as typed, date included.
# Screenshots: every styled construct (light paper in English, dark in Chinese), the card,
# the preview.

. "$here/outside_checks/around_note.sh"

src_pw() { echo "source walk pw 1"; }
src_dir() { echo "$out/source-$1"; }

# A picture whose turns show: a red band along its top, a blue square at its top left.
src_picture() {  # file
    "$py" - "$1" <<'PY'
import sys
from PIL import Image, ImageDraw
im = Image.new("RGB", (320, 200), (236, 236, 228))
d = ImageDraw.Draw(im)
d.rectangle([0, 0, 319, 39], fill=(214, 48, 49))
d.rectangle([16, 56, 96, 136], fill=(9, 132, 227))
d.polygon([(200, 180), (300, 180), (250, 60)], fill=(0, 148, 50))
im.save(sys.argv[1])
PY
}

src_notes() {  # file
    src_picture "$out/source-picture.png"
    sed "s|\"PICTURE\"|\"$out/source-picture.png\"|" >"$1" <<'JSON'
{"notes": [
 {"title": "Source walk", "body": "Start here"},
 {"title": "Other", "body": "The other note body"},
 {"title": "Picture", "body": "A picture below.\n\n![A small picture;align=center](att://walk-picture.png)\n\nAfter the picture.\n",
  "attachments": [{"name": "walk-picture.png", "file": "PICTURE"}]},
 {"title": "Styled", "body": "# Heading one\n## Heading two\n\nSome **bold**, *italic*, ~~struck~~ and `code` with a [link](https://example.org) and $E=mc^2$.\n\n- bullet\n  - nested bullet\n- [ ] a task\n- [x] a done task\n\n> a quote\n> [!NOTE] a callout\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n---\n\n```js\n// a comment\nconst s = \"text\"; return 42;\n```\n\n==marked== and [[Other]] and \\(x^2\\)\n"}
]}
JSON
}

src_read() {  # lang file
    local dir; dir=$(src_dir "$1")
    "$bench" --check --vault "$dir" --password-file "$dir.password" --notes-out "$2" >"$2.check.json" 2>"$2.check.err"
}

# Over the text interface, the showing text objects named NAME whose text holds NEEDLE (the
# other tab's field has the same name): with SHIFT, the screen centre of the character SHIFT
# after the needle's start in the first; without, the first one's text.
src_text_py() {  # name needle [shift]
    "$py" - "$@" 2>>"$out/atspi-text.err" <<'PY'
import sys, gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
name, needle = sys.argv[1], sys.argv[2]
shift = int(sys.argv[3]) if len(sys.argv) > 3 else None
def find(o, depth, found):
    if o is None or depth > 40:
        return
    try:
        if o.get_name() == name and o.get_state_set().contains(Atspi.StateType.SHOWING):
            found.append(o)
        for i in range(min(o.get_child_count(), 400)):
            find(o.get_child_at_index(i), depth + 1, found)
    except Exception as e:
        print("atspi:", e, file=sys.stderr)
def text(o):
    try:
        return Atspi.Text.get_text(o, 0, Atspi.Text.get_character_count(o))
    except Exception:
        return ""
d = Atspi.get_desktop(0)
for i in range(d.get_child_count()):
    a = d.get_child_at_index(i)
    if not a or "Skerrow" not in (a.get_name() or ""):
        continue
    found = []
    find(a, 0, found)
    for o in found:
        t = text(o)
        at = t.find(needle)
        if at < 0:
            continue
        if shift is None:
            print(t)
        else:
            r = Atspi.Text.get_character_extents(o, at + shift, Atspi.CoordType.SCREEN)
            print(r.x + max(r.width, 2) // 2, r.y + r.height // 2)
        sys.exit(0)
sys.exit(1)
PY
}
src_char_at() { src_text_py "$1" "$2" "$3"; }  # name needle shift
src_text_with() {  # name needle (tried a few times: the bus may lag behind)
    local i
    for i in 1 2 3 4 5 6; do src_text_py "$1" "$2" && return 0; sleep 1; done
    return 1
}

src_card_showing() {  # lang
    "$py" "$dump" --app Skerrow --wait 2 --showing >"$out/$1-source-card.jsonl" 2>/dev/null
    grep -q '"name": "LaTeX \(preview\|预览\)"' "$out/$1-source-card.jsonl"
}

src_toggle_preview() {  # lang
    xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(an_say "$1" "Toggle Preview" "切换预览")"; sleep 0.6
    xdotool key Return; sleep 2.5
}

# Clicks low at the left of a shown object (away from pictures and formulas).
src_click_low() { xdotool mousemove $("$py" -c 'import json,sys; o=json.loads(sys.argv[1]); print(o["x"]+30, o["y"]+o["h"]-30)' "$1") click 1; sleep 0.6; }

# The picture note: its stored picture (written back as the block writer exports it) and one
# typed in the field with a caption and centred, both drawn in the preview; Tab and Return on
# the first open the viewer, Rotate Right turns it a quarter, Escape closes it.
src_lightbox() {  # lang preview-name field-name
    local lang=$1 pname=$2 fname=$3
    focus_row "$lang" "Picture" || return
    xdotool key Return; sleep 2.5
    showing_now text "$fname" || src_toggle_preview "$lang"
    local f
    if ! f=$(FIND_TRIES=10 find_obj text "$fname"); then fail "$lang: the picture note shows no source field"; return; fi
    src_click_low "$f"
    xdotool key ctrl+End Return Return; xdotool type --delay 20 '![A small picture;align=center](att://walk-picture.png)'
    sleep 0.6
    src_toggle_preview "$lang"
    local shown; shown=$(src_text_with "$pname" "A picture below")
    case "$shown" in *"A small picture"*) echo "[$lang] the preview shows the typed picture's caption" ;;
        *) fail "$lang: the picture's preview has no caption: $(echo "$shown" | head -c 160)" ;; esac
    sleep 1; shot "$out/$lang-source-picture.png"
    local p; p=$(find_obj label "$pname")
    # The typed one, centred over its caption, further down.
    if [ -n "$p" ]; then
        xdotool mousemove $(centre "$p"); for _ in $(seq 12); do xdotool click 5; sleep 0.05; done; sleep 0.8
        shot "$out/$lang-source-picture-captioned.png"
        for _ in $(seq 12); do xdotool click 4; sleep 0.05; done; sleep 0.5
    fi
    [ -n "$p" ] && ! has_state "$p" focused && src_click_low "$p"
    xdotool key Tab; sleep 0.4; xdotool key Return; sleep 1.5
    local right
    if ! right=$(FIND_TRIES=6 find_obj "push button" "Rotate Right" "向右旋转"); then
        fail "$lang: Tab and Return on the picture open no viewer"; return
    fi
    echo "[$lang] Return on the picture opens the viewer"
    shot "$out/$lang-source-lightbox.png"
    click_obj "$right"; sleep 0.8
    shot "$out/$lang-source-lightbox-rotated.png"
    FIND_TRIES=2 find_obj "push button" "Rotate Left" "向左旋转" >/dev/null &&
        echo "[$lang] the viewer turns the picture (Rotate Right) and offers Rotate Left" ||
        fail "$lang: the viewer has no Rotate Left"
    xdotool key Escape; sleep 1
    if showing_now "push button" "Rotate Right" "向右旋转"; then fail "$lang: Escape leaves the picture viewer open"
    else echo "[$lang] Escape closes the viewer"; fi
    src_toggle_preview "$lang"
}

check_source() {  # lang
    local lang=$1 dir; dir=$(src_dir "$lang")
    rm -rf "$dir"
    src_notes "$out/source-notes.json"
    make_vault "$dir" "$(src_pw)" "$out/source-notes.json"
    local theme=''
    [ "$lang" = zh ] && theme=', "themeMode": "dark", "editor": {"paperColorHex": "#1E1E1E", "fontColor": "#E0E0E0"}'
    CHECK=source launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true, \"previewMode\": \"markdown\"$theme},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    if ! unlock_by_keyboard "$lang" "$(src_pw)" "source-unlock" || ! find_obj "push button" "Tags" "标签" >/dev/null; then
        fail "$lang: the vault did not open"; stop_program; return
    fi
    focus_window; sleep 1
    local field_name; field_name=$(an_say "$lang" "Markdown source" "Markdown 源码")

    focus_row "$lang" "Source walk" || { stop_program; return; }
    xdotool key Return; sleep 2
    local src
    if ! src=$(FIND_TRIES=20 find_obj text "Markdown source" "Markdown 源码"); then
        fail "$lang: the note shows no Markdown source"; stop_program; return
    fi
    click_obj "$src"
    # The formulas on the first line (the text interface reports the first line's height for
    # every character of this field), the link at the end.
    xdotool key ctrl+Home; xdotool type --delay 30 '$a$ and $b$'
    xdotool key Return Return ctrl+End Return Return; xdotool type --delay 30 '[[Other]]'
    xdotool key Return; sleep 0.8

    # A click in the formula shows the card; a click on the prose between formulas does not.
    local xy
    if xy=$(src_char_at "$field_name" '$a$' 1); then
        xdotool mousemove $xy click 1; sleep 1.5
        if src_card_showing "$lang"; then echo "[$lang] a click inside \"a\" shows the LaTeX preview card"
        else fail "$lang: a click inside \"a\" shows no LaTeX preview card"; fi
        shot "$out/$lang-source-card.png"
    else fail "$lang: the source text has no \"\$a\$\" to click"; fi
    if xy=$(src_char_at "$field_name" ' and ' 2); then
        xdotool mousemove $xy click 1; sleep 1.5
        if src_card_showing "$lang"; then fail "$lang: a click on \"and\" shows the LaTeX preview card"
        else echo "[$lang] a click on \"and\" shows no card"; fi
    fi
    # On "b": pinned, zoomed by Ctrl and the wheel, it stays through a click on the prose;
    # Escape closes it even pinned.
    if xy=$(src_char_at "$field_name" '$b$' 1); then
        xdotool mousemove $xy click 1; sleep 1.5
        src_card_showing "$lang" || fail "$lang: a click inside \"b\" shows no card"
        local pin
        if pin=$(FIND_TRIES=6 find_obj "push button" "Pin preview" "固定预览"); then
            click_obj "$pin"
            local at; at=$(centre "$pin"); xdotool mousemove $at mousemove_relative 30 40
            xdotool keydown ctrl click 4 click 4 click 4 keyup ctrl; sleep 0.8
            shot "$out/$lang-source-card-pinned.png"
            FIND_TRIES=4 find_obj "push button" "Unpin preview" "取消固定" >/dev/null &&
                echo "[$lang] the pin button pins the card" || fail "$lang: the card did not pin"
            if xy=$(src_char_at "$field_name" ' and ' 2); then xdotool mousemove $xy click 1; sleep 1.2; fi
            src_card_showing "$lang" && echo "[$lang] the pinned card stays through a click on the prose" ||
                fail "$lang: the pinned card went with a click on the prose"
        else fail "$lang: the card has no \"Pin preview\" button"; fi
        xdotool key Escape; sleep 1
        if src_card_showing "$lang"; then fail "$lang: Escape leaves the LaTeX preview card"
        else echo "[$lang] Escape closes the card, pinned as it was"; fi
    fi

    # The date from the field's menu by keyboard: the Menu key, then up past "Edit as Rich Text"
    # and "Insert current time".
    xdotool key ctrl+End; sleep 0.3
    local items; items=$(menu_after "$out/$lang-source-menu.jsonl" Menu)
    case ", $items, " in
        *", Insert current date, "* | *", 插入当前日期, "*) echo "[$lang] the Menu key opens the source menu: $items" ;;
        *) fail "$lang: the Menu key shows no \"Insert current date\" (saw: ${items:-nothing})" ;;
    esac
    xdotool key Escape; sleep 0.5
    xdotool key Menu; sleep 0.8; xdotool key Up Up Up Return; sleep 0.8
    local today; today=$(date +%Y年%m月%d日)
    local typed; typed=$(src_text_with "$field_name" "Start here")
    case "$typed" in *"$today"*) echo "[$lang] the menu inserted the date $today" ;;
        *) fail "$lang: the source holds no date $today: $(echo "$typed" | tail -c 120)" ;; esac
    xdotool key ctrl+s; sleep 1

    # The preview: the wiki link, followed by Tab and Return.
    xdotool key Escape; sleep 0.2; xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(an_say "$lang" "Toggle Preview" "切换预览")"; sleep 0.6
    xdotool key Return; sleep 2.5
    local pname; pname=$(an_say "$lang" "Markdown preview" "Markdown 预览")
    local shown; shown=$(src_text_with "$pname" "Start here")
    shot "$out/$lang-source-preview.png"
    case "$shown" in *Other*) echo "[$lang] the preview shows the wiki link" ;;
        *) fail "$lang: the preview shows no \"Other\": $(echo "$shown" | head -c 160)" ;; esac
    local p; p=$(find_obj label "$pname")
    [ -n "$p" ] && ! has_state "$p" focused && click_obj "$p"
    xdotool key Tab; sleep 0.4; xdotool key Return; sleep 2.5
    if src_text_with "$field_name" "The other note body" >/dev/null || src_text_with "$pname" "The other note body" >/dev/null; then
        echo "[$lang] the wiki link opens \"Other\""
    else fail "$lang: activating the wiki link does not open \"Other\""; fi
    shot "$out/$lang-source-other.png"
    src_lightbox "$lang" "$pname" "$field_name"
    # Every styled construct, on this language's paper.
    if focus_row "$lang" "Styled"; then
        xdotool key Return; sleep 2.5
        shot "$out/$lang-source-styled.png"
        # Its preview: marks, a formula, the wiki link and the code box in its rounded frame.
        src_toggle_preview "$lang"
        shot "$out/$lang-source-styled-preview.png"
        # Scrolled by the wheel to its end: the code box.
        local sp
        if sp=$(FIND_TRIES=6 find_obj label "$pname"); then
            xdotool mousemove $(centre "$sp"); for _ in $(seq 12); do xdotool click 5; sleep 0.05; done; sleep 0.8
            shot "$out/$lang-source-styled-preview-end.png"
        fi
        src_toggle_preview "$lang"
        # Back in the field for its menu.
        local sf
        if sf=$(FIND_TRIES=6 find_obj text "Markdown source" "Markdown 源码") && ! has_state "$sf" focused; then src_click_low "$sf"; fi
        # The same note in the rich editor: its code block wears the language chip.
        xdotool key Menu; sleep 0.8; xdotool key Up Return; sleep 2.5
        xdotool key ctrl+End; sleep 1.2
        shot "$out/$lang-source-rich-chip.png"
    fi
    sleep 1
    bk_quit "$lang"

    local stored="$out/source-$lang-stored.jsonl"
    if ! src_read "$lang" "$stored"; then fail "$lang: the stored vault does not read: $(head -1 "$stored.check.err")"; return; fi
    "$py" - "$stored" "$today" <<'PY' && echo "[$lang] the stored \"Source walk\" holds the text as typed, date included" ||
import json, sys
today = sys.argv[2]
for l in open(sys.argv[1]):
    n = json.loads(l)
    if n["title"] != "Source walk":
        continue
    if "text" in n:
        body = n["text"]
    else:
        doc = (n.get("doc") or {}).get("doc") or {}
        blocks = doc.get("blocks") or {}
        parts = []
        for bid in doc.get("root") or []:
            c = (blocks.get(bid) or {}).get("content") or {}
            t = c.get("text", "")
            # Spans standing for a formula or a link put their source back in the text.
            for s in sorted(c.get("spans") or [], key=lambda s: -s.get("start", 0)):
                d = s.get("data") or {}
                if "latex" in d and s.get("start") == s.get("end"):
                    t = t[:s["start"]] + "$" + d["latex"].strip("$") + "$" + t[s["start"] + 1:]
            parts.append(t)
        body = "\n".join(parts)
    print("    stored:", json.dumps(body, ensure_ascii=False)[:200])
    wanted = ["$a$ and $b$", "Start here", "Other", today]
    missing = [w for w in wanted if w not in body]
    if missing:
        print("    missing:", missing); sys.exit(1)
    sys.exit(0)
print("    no note \"Source walk\""); sys.exit(1)
PY
        fail "$lang: the stored \"Source walk\" does not hold the text typed"
}
