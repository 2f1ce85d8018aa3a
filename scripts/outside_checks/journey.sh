# A new user's journey by keyboard: a vault created from the first screen, a note written with
# each typed shortcut, pasted Markdown and HTML (a table, an image), two Markdown files and a
# document imported, each opened, a lock and unlock with an unsaved edit, a note password and
# "Re-lock All Notes", the source mode and back, a print to PDF read back with pdftotext, the
# quit by its shortcut, and a restart; every note is then read back from the stored vault.

j_pw() { echo "journey pw 7"; }
j_title() { "$py" -c 'import json,sys; o=json.loads(sys.argv[1] or "{}"); print(o.get("text") or o.get("name") or "")' "$1"; }
# The stored notes as JSON lines (vault_bench --check --notes-out), read with the vault password.
j_read_back() {  # lang file
    local lang=$1 file=$2
    # The note password set on the way, when it was, on the second line.
    if [ -f "$out/journey-$lang.password2" ]; then cp "$out/journey-$lang.password2" "$out/journey-$lang.password"
    else printf '%s\n' "$(j_pw "$lang")" >"$out/journey-$lang.password"; fi
    "$bench" --check --vault "$out/journey-$lang" --password-file "$out/journey-$lang.password" \
        --notes-out "$file" 2>"$out/journey-$lang-check.err"
}
# The blocks of the stored note with the title: one line a block, "type: text".
j_blocks() {  # notes-file title
    "$py" - "$1" "$2" <<'PY'
import json, sys
def text_of(node):
    if isinstance(node, str): return node
    if isinstance(node, dict):
        parts = []
        for k in ("text", "title", "content", "children", "runs", "spans", "items", "rows", "cells"):
            if k in node: parts.append(text_of(node[k]))
        return " ".join(p for p in parts if p)
    if isinstance(node, list): return " ".join(t for t in (text_of(n) for n in node) if t)
    return ""
for l in open(sys.argv[1]):
    n = json.loads(l)
    if n["title"] != sys.argv[2]: continue
    if "text" in n:
        print("text: " + n["text"].replace("\n", " / ")); continue
    body = (n.get("doc") or {}).get("doc") or {}
    blocks = body.get("blocks") or {}
    for bid in body.get("root") or []:
        b = blocks.get(bid, {})
        kind = b.get("type", "?")
        attrs = b.get("attrs") or {}
        if kind == "list_item": kind += "/" + str(attrs.get("list_type"))
        if "checked" in attrs: kind += "/checked" if attrs["checked"] else "/open"
        print("%s: %s" % (kind, text_of(b.get("content"))[:120]))
PY
}

# Every stored note's blocks under a "== title" line.
j_blocks_all() {  # notes-file
    local t
    "$py" -c 'import json,sys; [print(json.loads(l)["title"]) for l in open(sys.argv[1])]' "$1" | while IFS= read -r t; do
        echo "== $t"; j_blocks "$1" "$t"
    done
}

j_create_vault() {  # lang
    local lang=$1 dir="$out/journey-$lang"
    rm -rf "$dir"
    LAUNCH_ENV="SKERROW_PRINT_PDF=$out/journey-$lang.pdf" launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false}"
    find_obj "push button" "Create a vault to get started" "创建笔记库，开始旅程" >/dev/null || { fail "$lang: no first screen"; return 1; }
    focus_window
    check_view "$lang" journey-first
    tab_to "push button" "Create a vault to get started" "创建笔记库，开始旅程" && xdotool key space; sleep 1.5
    tab_to text "Vault Name" "库名称" || { fail "$lang: the new vault form has no name field by keyboard"; return 1; }
    xdotool type --delay 15 "Journey $lang"; sleep 0.3
    tab_to text "Storage Location" "存储位置" || { fail "$lang: the new vault form has no location field by keyboard"; return 1; }
    type_text "$dir"; sleep 1
    tab_to "push button" "Create Vault" "创建笔记库" && xdotool key space; sleep 1.5
    tab_to "password text" "Vault Password" "库密码" || { fail "$lang: no password field by keyboard"; return 1; }
    xdotool type --delay 15 "$(j_pw "$lang")"; xdotool key Tab; xdotool type --delay 15 "$(j_pw "$lang")"; xdotool key Return; sleep 3
    if find_obj "check box" "I have securely saved the recovery key" "我已安全保存恢复密钥" >/dev/null; then
        tab_to "check box" "I have securely saved the recovery key" "我已安全保存恢复密钥" && xdotool key space; sleep 0.3
        tab_to "push button" "OK" "确定" && xdotool key space; sleep 2
    else
        fail "$lang: no recovery key shown for the new vault"
    fi
    [ -f "$dir/mk.json" ] || { fail "$lang: no vault made in $dir"; return 1; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the new vault did not open"; return 1; }
    echo "[$lang] the vault is made and open: $dir"
}

# A new note by Ctrl+N: the keyboard must be in its title.
j_new_note() {  # lang title
    local lang=$1 title=$2
    xdotool key Escape; sleep 0.3
    xdotool key ctrl+n; sleep 1.5
    local f; f=$(focused)
    case "$(name_of "$f")" in
        "Note title"|"笔记标题") ;;
        *) fail "$lang: after Ctrl+N the keyboard is on $(describe_focus), not the new note's title"
           local t; t=$(find_obj text "Note title" "笔记标题") && click_obj "$t" ;;
    esac
    xdotool key ctrl+a; xdotool type --delay 15 "$title"; xdotool key Return; sleep 0.5
    case "$(name_of "$(focused)")" in
        "Note text"|"笔记正文") ;;
        *) fail "$lang: Return in the title leaves the keyboard on $(describe_focus), not the note text" ;;
    esac
}

j_typed_shortcuts() {  # lang
    local lang=$1
    j_new_note "$lang" "Typed shortcuts"
    local line
    for line in "- bullet one" "bullet two" "" "* star item" "" "1. first step" "second step" "" \
        "[ ] open task" "" "- [ ] dash task" "" "2) item two" "item three" ; do
        [ -n "$line" ] && xdotool type --delay 30 -- "$line"
        xdotool key Return; sleep 0.2
    done
    # "2) " stays the text of its paragraph, and Enter after it goes on with "3) "; the rule
    # then comes on its own paragraph.
    xdotool key Return; sleep 0.2
    xdotool type --delay 30 -- "---"; sleep 0.4
    xdotool type --delay 30 "After the rule"; sleep 0.3
    xdotool key ctrl+s; sleep 1.5
    shot "$out/$lang-journey-typed.png"
}

# A code block left by the arrow at the note's end, and a collapsible block whose title and
# text show as typed (read over AT-SPI; the slash menu inserts both).
j_blocks_note() {  # lang
    local lang=$1
    j_new_note "$lang" "Blocks"
    xdotool type --delay 30 "Intro line"; xdotool key Return; sleep 0.3
    xdotool type --delay 60 "/code"; sleep 1; shot "$out/$lang-journey-slash-menu.png"
    xdotool key Down Return; sleep 0.6  # Inline Code, then Code Block
    xdotool type --delay 30 "let a = 1"; sleep 0.3
    xdotool key Down; sleep 0.4
    xdotool type --delay 30 "after code"; xdotool key Return; sleep 0.3
    xdotool type --delay 60 "/fold"; sleep 1; xdotool key Return; sleep 0.8
    xdotool type --delay 30 "My title"; xdotool key Return; sleep 0.3
    xdotool type --delay 30 "My body text"; sleep 1
    shot "$out/$lang-journey-blocks.png"
    local t b
    if t=$(FIND_TRIES=6 find_obj text "Collapsible block title" "折叠块标题"); then
        case "$(j_title "$t")" in "My title") echo "[$lang] the collapsible block's title shows \"My title\"" ;;
            *) fail "$lang: the collapsible block's title reads \"$(j_title "$t")\"" ;; esac
        "$py" -c 'import json,sys; sys.exit(0 if json.loads(sys.argv[1])["h"] >= 16 else 1)' "$t" || fail "$lang: the collapsible title field is too low to show a line"
    else
        fail "$lang: no collapsible block title over AT-SPI"
    fi
    b=$(FIND_TRIES=6 find_obj text "Collapsible block content" "折叠块内容") && [ "$(j_title "$b")" = "My body text" ] ||
        fail "$lang: the collapsible block's text does not read \"My body text\""
    xdotool key ctrl+s; sleep 1
}

# Pastes Markdown (plain text) and HTML with a table and an image into new notes.
j_paste() {  # lang
    local lang=$1
    printf '# Pasted heading\n\nSome **bold** words.\n\n- pasted item one\n- pasted item two\n' >"$out/journey-paste.md"
    "$py" - "$out/journey-paste.html" <<'PY'
import base64, io, sys
from PIL import Image
img = Image.new("RGB", (120, 80), (40, 120, 200))
buf = io.BytesIO(); img.save(buf, "PNG")
data = base64.b64encode(buf.getvalue()).decode()
open(sys.argv[1], "w").write(
    "<html><body><p>Table from the web</p>"
    "<table><tr><th>Fruit</th><th>Count</th></tr><tr><td>Apple</td><td>3</td></tr>"
    "<tr><td>Pear</td><td>5</td></tr></table>"
    '<p><img src="data:image/png;base64,%s" width="120" height="80"></p><p>After the picture</p></body></html>' % data)
PY
    j_new_note "$lang" "Pasted Markdown"
    xclip -selection clipboard -t text/plain -i "$out/journey-paste.md"; sleep 0.3
    xdotool key ctrl+v; sleep 1.5
    shot "$out/$lang-journey-pasted-markdown.png"
    j_new_note "$lang" "Pasted HTML"
    xclip -selection clipboard -t text/html -i "$out/journey-paste.html"; sleep 0.3
    xdotool key ctrl+v; sleep 2
    shot "$out/$lang-journey-pasted-html.png"
    xdotool key ctrl+s; sleep 1
}

# Two Markdown files and a document through the tab strip's "Import Documents...", by a typed
# path in the file dialog.
j_import() {  # lang
    local lang=$1 dir="$out/journey-import-$lang"
    rm -rf "$dir"; mkdir -p "$dir"
    printf -- '---\ntitle: Imported alpha\ntags: [journey]\n---\n\nAlpha body from a file.\n' >"$dir/alpha.md"
    printf '# Imported beta\n\nBeta body with a [link](https://example.org).\n' >"$dir/beta.md"
    "$py" - "$dir/gamma.docx" <<'PY'
import sys, zipfile
W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
    z.writestr("_rels/.rels", '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>')
    z.writestr("word/document.xml", '<?xml version="1.0"?><w:document xmlns:w="%s"><w:body>'
        '<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>Gamma document</w:t></w:r></w:p>'
        '<w:p><w:r><w:t>Gamma paragraph from a document.</w:t></w:r></w:p></w:body></w:document>' % W)
PY
    xdotool key Escape ctrl+p; sleep 0.4
    if ! TAB_LIMIT=60 tab_to "push button" "More Options" "更多选项"; then fail "$lang: Tab never reaches the tab strip's More Options"; return; fi
    xdotool key space; sleep 0.8
    xdotool key Up Return; sleep 2
    if ! find_obj text "File name:" "文件名：" >/dev/null; then fail "$lang: Import Documents... opened no file dialog"; return; fi
    shot "$out/$lang-journey-import-dialog.png"
    type_text "\"$dir/alpha.md\" \"$dir/beta.md\" \"$dir/gamma.docx\""; sleep 0.5
    xdotool key Return; sleep 4
    focus_window
    shot "$out/$lang-journey-imported.png"
    xdotool key Escape; sleep 0.5
}

# Runs a command of the palette (Ctrl+Shift+P) by its typed name.
j_palette() {  # text
    xdotool key Escape; sleep 0.2; xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$1"; sleep 0.6
    xdotool key Return; sleep 1.5
}
# Opens the note from its row with Return; then waits for the editor to show the words.
j_open() {  # lang title words
    local lang=$1 title=$2 words=$3
    focus_row "$lang" "$title" || return 1
    xdotool key Return; sleep 1.5
    if [ -n "$words" ]; then
        if wait_editor_with "$words" 16 >/dev/null; then echo "[$lang] \"$title\" opens showing \"$words\""
        else fail "$lang: \"$title\" opens without \"$words\""; shot "$out/$lang-journey-open-$title.png"; return 1; fi
    fi
}
# The keyboard into the open note's text, at its end.
j_to_text() {  # lang
    local lang=$1
    xdotool key Escape ctrl+p; sleep 0.4
    if ! TAB_LIMIT=40 tab_to text "Note text" "笔记正文"; then fail "$lang: Tab never reaches the note text"; return 1; fi
    xdotool key ctrl+End; sleep 0.2
}

# An edit typed and the vault locked at once by "Lock Vault": the unlock brings it back.
j_lock_unlock() {  # lang
    local lang=$1 typed="Typed just before the lock $lang"
    j_open "$lang" "Typed shortcuts" "bullet two" || return
    j_to_text "$lang" || return
    xdotool key Return; xdotool type --delay 10 "$typed"
    j_palette "$([ "$lang" = zh ] && echo "锁定笔记库" || echo "Lock Vault")"
    if ! find_obj "password text" "Vault Password" "库密码" >/dev/null; then fail "$lang: \"Lock Vault\" did not lock the vault"; return; fi
    shot "$out/$lang-journey-locked.png"
    unlock_by_keyboard "$lang" "$(j_pw "$lang")" journey-relock || return
    if wait_editor_with "$typed" 20 >/dev/null; then echo "[$lang] after the lock and unlock the edit is there"
    else fail "$lang: the edit typed before the lock is not in the editor after the unlock"; fi
}

# A note password set from the row menu's "Lock Note...", "Re-lock All Notes", and the note
# reopened with it.
j_note_password() {  # lang
    local lang=$1 npw="note pw 42"
    j_open "$lang" "Pasted Markdown" "pasted item two" || return
    focus_row "$lang" "Pasted Markdown" || return
    local items
    items=$(menu_after "$out/$lang-journey-row-menu.jsonl" Menu)
    echo "[$lang] the row menu: $items"
    if ! menu_pick "$items" "Lock Note..." "锁定笔记..."; then fail "$lang: the row menu has no \"Lock Note...\""; xdotool key Escape; return; fi
    sleep 1.5
    check_view "$lang" journey-set-note-password
    tab_to "password text" "*" || { fail "$lang: the note password dialog has no field by keyboard"; return; }
    xdotool type --delay 15 "$npw"; xdotool key Tab; xdotool type --delay 15 "$npw"; xdotool key Return; sleep 2
    j_palette "$([ "$lang" = zh ] && echo "重新锁定所有笔记" || echo "Re-lock All Notes")"
    j_open "$lang" "Pasted Markdown" "" || return
    if ! FIND_TRIES=30 find_obj "password text" "Note Password" "笔记密码" >/dev/null; then fail "$lang: the re-locked note asks no password"; return; fi
    shot "$out/$lang-journey-note-locked.png"
    tab_to "password text" "Note Password" "笔记密码" && { xdotool type --delay 15 "$npw"; xdotool key Return; }
    if wait_editor_with "pasted item two" 16 >/dev/null; then echo "[$lang] the password note reopens with its password"
    else fail "$lang: the password note does not show its text after its password"; fi
    printf '%s\n%s\n' "$(j_pw "$lang")" "$npw" >"$out/journey-$lang.password2"
}

# The source mode by "Toggle Preview": the note's Markdown shows, an edit there, and back to
# the rich editor by "Edit as Rich Text".
j_source_mode() {  # lang
    local lang=$1 typed="Edited in the source $lang"
    j_open "$lang" "beta" "Beta body" || return
    j_palette "$([ "$lang" = zh ] && echo "切换预览" || echo "Toggle Preview")"
    local src
    if ! src=$(FIND_TRIES=20 find_obj text "Markdown source" "Markdown 源码"); then fail "$lang: \"Toggle Preview\" shows no Markdown source"; return; fi
    shot "$out/$lang-journey-source.png"
    case "$(j_title "$src")" in *"Beta body"*) echo "[$lang] the source mode shows the note's Markdown" ;;
        *) fail "$lang: the source mode does not show the note's Markdown: $(j_title "$src" | head -c 120)" ;; esac
    click_obj "$src"; xdotool key ctrl+End Return; xdotool type --delay 10 "$typed"; sleep 0.5
    xdotool key ctrl+s; sleep 1
    # Back to the rich editor by the source field's context menu: its last entry.
    xdotool key Menu; sleep 0.8; xdotool key Up Return; sleep 2
    if wait_editor_with "$typed" 16 >/dev/null; then echo "[$lang] back in the rich editor the source edit shows"
    else fail "$lang: the edit made in the source mode is not in the rich editor"; fi
    shot "$out/$lang-journey-source-back.png"
}

# The note with the table and the picture printed from the palette's "Print" (the program
# writes the file SKERROW_PRINT_PDF names instead of asking for a printer); pdftotext reads
# its title and text back, at the size they read on screen, and pdfimages its picture.
j_print() {  # lang
    local lang=$1 pdf="$out/journey-$lang.pdf"
    rm -f "$pdf"
    j_open "$lang" "Pasted HTML" "After the picture" || return
    j_palette "$([ "$lang" = zh ] && echo "打印" || echo "Print")"
    for _ in $(seq 20); do [ -s "$pdf" ] && break; sleep 0.5; done
    [ -s "$pdf" ] || { fail "$lang: the palette's Print wrote no PDF"; return; }
    shot "$out/$lang-journey-printed.png"
    pdftotext -bbox "$pdf" "$pdf.html" 2>/dev/null
    "$py" - "$pdf.html" "$lang" <<'PY' || fail "$lang: the printed PDF does not read as the note"
import re, sys
words = [(float(m[1]), float(m[3]), m[4]) for m in
         (re.match(r'.*yMin="([\d.]+)".*xMax="([\d.]+)".*yMax="([\d.]+)">(.*)</word>', l) for l in open(sys.argv[1])) if m]
heights = {w: y1 - y0 for y0, y1, w in words}
text = " ".join(w for _, _, w in words)
ok = True
for want in ("Pasted", "HTML", "picture", "Apple", "Pear"):
    if want not in heights:
        print("    the PDF lacks %r: %s" % (want, text[:200])); ok = False
if ok:
    body, title = heights["picture"], heights["HTML"]
    print("    [%s] PDF: title %.1f pt high, body %.1f pt high" % (sys.argv[2], title, body))
    # A 12 to 16 px body prints at 9 to 12 pt, its word box about 1.4 times that.
    if not 10 <= body <= 20: print("    the body is not printed at its reading size"); ok = False
    if title < body * 1.3: print("    the title is not printed larger than the body"); ok = False
sys.exit(0 if ok else 1)
PY
    local images; images=$(pdfimages -list "$pdf" 2>/dev/null | tail -n +3 | wc -l)
    [ "$images" -ge 1 ] && echo "[$lang] the PDF holds $images picture(s)" || fail "$lang: the printed PDF holds no picture"
}

# Ctrl+Q through the quit confirmation.
j_quit() {  # lang
    local lang=$1
    j_to_text "$lang"
    xdotool key ctrl+q; sleep 1.5
    if find_obj "push button" "Quit" "退出" >/dev/null; then
        tab_to "push button" "Quit" "退出" && xdotool key space
    fi
    if ! program_ended "$lang" Ctrl+Q; then fail "$lang: Ctrl+Q did not quit"; stop_program; else echo "[$lang] Ctrl+Q quit the program"; fi
}

# A restart: the vault asks its password and opens with the notes.
j_restart() {  # lang
    local lang=$1 dir="$out/journey-$lang"
    CHECK=journey-restart launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(j_pw "$lang")" journey-restart || return
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open after the restart"; return; }
    j_open "$lang" "Typed shortcuts" "After the rule"
    j_open "$lang" "Pasted HTML" "After the picture"
    check_view "$lang" journey-restarted
}

check_journey() {  # lang
    local lang=$1
    rm -f "$out/journey-$lang.password2"
    j_create_vault "$lang" || { stop_program; return; }
    j_typed_shortcuts "$lang"
    j_blocks_note "$lang"
    j_paste "$lang"
    j_import "$lang"
    j_open "$lang" "alpha" "Alpha body"
    j_open "$lang" "beta" "Beta body"
    j_open "$lang" "gamma" "Gamma paragraph"
    j_lock_unlock "$lang"
    j_note_password "$lang"
    j_source_mode "$lang"
    j_print "$lang"
    j_quit "$lang"
    j_restart "$lang"
    stop_program
    local notes="$out/journey-$lang-notes.jsonl"
    j_read_back "$lang" "$notes" >"$out/journey-$lang-check.json"
    echo "[$lang] vault check: $(cat "$out/journey-$lang-check.json")"
    # What each note must hold, block by block, read from the stored vault.
    "$py" - "$notes" "$lang" "$(j_blocks_all "$notes")" <<'PY' || fail "$lang: the stored vault does not hold what was written"
import json, sys
notes, lang, shown = sys.argv[1], sys.argv[2], sys.argv[3]
by_title = {}
for l in open(notes):
    n = json.loads(l); by_title[n["title"]] = n
blocks = {}
for line in shown.splitlines():
    if line.startswith("== "): title = line[3:]; blocks[title] = []
    else: blocks[title].append(line)
want = {
    "Typed shortcuts": ["list_item/unordered: bullet one", "list_item/unordered: bullet two",
                        "list_item/unordered: star item", "list_item/ordered: first step",
                        "list_item/ordered: second step", "todo_item/open: open task", "todo_item/open: dash task",
                        "paragraph: 2) item two", "paragraph: 3) item three", "hr: ", "paragraph: After the rule",
                        "paragraph: Typed just before the lock " + lang],
    "Blocks": ["paragraph: Intro line", "code_block: let a = 1", "paragraph: after code", "*My title"],
    "Pasted Markdown": ["heading: Pasted heading", "list_item/unordered: pasted item one"],
    "Pasted HTML": ["table: Fruit Count Apple 3 Pear 5", "image: ", "paragraph: After the picture"],
    "alpha": ["*Alpha body from a file."], "beta": ["*Beta body", "*Edited in the source " + lang],
    "gamma": ["*Gamma paragraph from a document."],
}
ok = True
for title, lines in want.items():
    got = blocks.get(title) or (blocks.get("Imported beta") if title == "beta" else None)
    if got is None:
        print("    no stored note %r (stored: %s)" % (title, ", ".join(by_title))); ok = False; continue
    for w in lines:
        hit = any(w[1:] in g for g in got) if w.startswith("*") else w in got
        if not hit: print("    %r lacks the block %r" % (title, w)); ok = False
    print("    %s: %s" % (title, " | ".join(got)))
sys.exit(0 if ok else 1)
PY
    "$py" -c 'import json,sys; r=json.loads(sys.argv[1]); sys.exit(0 if r["notes_read"] == r["notes"] and not r["unreadable"]["notes"] and r["notes_locked"] == 0 else 1)' \
        "$(cat "$out/journey-$lang-check.json" 2>/dev/null || echo null)" 2>/dev/null || fail "$lang: not every stored note reads"
}
