# Formulas, seen from outside: a note whose stored blocks hold a math block and inline formulas
# in a paragraph, a list item and a task (and one that does not parse) opens by keyboard with
# them typeset (screenshots); opening and quitting leaves its stored blocks as made. In another
# note, Ctrl+Shift+M opens the formula dialog (its controls read by name in the language); a
# typed command takes a suggestion by Tab, a palette symbol is found by its name and taken by
# Space, Ctrl+Return keeps it; an inline formula comes from the command palette; F2 at the
# block's edge opens it again. Insert › Math Formula in the editor's menu opens the dialog empty
# (its title and mode switch named in the language), where \sum_{i=1}^{n} i typed with its own
# braces is kept as typed. "Typed $$y^3+1$$" typed becomes a paragraph and a math block,
# "$z_2$" an inline formula, "2) step" with Enter stays a paragraph, and "$$" with Enter opens
# the formula dialog on a new math block. The stored vault holds
# the "math_block" blocks and the "math_inline_new" spans exactly as typed.
# The SVG module is not mapped when the vault opens, and is once the typeset note shows.

# Opening and quitting a note by keyboard as the block walk does it.
. "$here/outside_checks/blocks.sh"

# The SVG module, mapped by the program once it has drawn a picture.
mt_svg_loaded() { grep -q 'libapp_svg' "/proc/$ppid/maps" 2>/dev/null; }
mt_pw() { echo "math walk pw 1"; }
mt_dir() { echo "$out/math-$1"; }

mt_notes() {  # file
    cat >"$1" <<'JSON'
{"notes": [{"title": "Typeset", "body": "placeholder body", "doc": {"inline_math": "spans", "root": ["h", "m", "i", "l", "t", "e", "z"], "blocks": {
  "h": {"id": "h", "type": "heading", "content": {"text": "Formulas typeset", "spans": []}, "attrs": {"level": 2}},
  "m": {"id": "m", "type": "math_block", "content": {"text": "\\int_0^1 x^2 \\, dx = \\frac{1}{3}", "spans": []}, "attrs": {}},
  "i": {"id": "i", "type": "paragraph", "content": {"text": "A fraction \ufffc and a root \ufffc stand on the line.", "spans": [{"kind": "math_inline_new", "start": 11, "end": 11, "data": {"latex": "\\frac{n(n+1)}{2}"}}, {"kind": "math_inline_new", "start": 24, "end": 24, "data": {"latex": "$\\sqrt{x_1^2+y^2}$"}}]}},
  "l": {"id": "l", "type": "list_item", "content": {"text": "A list item with \ufffc inline", "spans": [{"kind": "math_inline_new", "start": 17, "end": 17, "data": {"latex": "\\sum_{k=1}^{n} k^2"}}]}, "attrs": {"list_type": "unordered", "number": 1, "indent": 0}},
  "t": {"id": "t", "type": "todo_item", "content": {"text": "A task with \ufffc to check", "spans": [{"kind": "math_inline_new", "start": 12, "end": 12, "data": {"latex": "e^{i\\pi}+1=0"}}]}, "attrs": {"checked": false, "indent": 0}},
  "e": {"id": "e", "type": "paragraph", "content": {"text": "A broken formula \ufffc shows its source.", "spans": [{"kind": "math_inline_new", "start": 17, "end": 17, "data": {"latex": "\\frac{a"}}]}},
  "z": {"id": "z", "type": "paragraph", "content": {"text": "The end.", "spans": []}}}}},
 {"title": "Math walk", "body": "Formulas below"}]}
JSON
}

mt_read() {  # lang file
    local dir; dir=$(mt_dir "$1")
    "$bench" --check --vault "$dir" --password-file "$dir.password" --notes-out "$2" >"$2.check.json" 2>"$2.check.err"
}

# The stored blocks of a note, one JSON line.
mt_blocks_of() {  # file title
    "$py" - "$1" "$2" <<'PY'
import json, sys
for l in open(sys.argv[1]):
    n = json.loads(l)
    if n["title"] == sys.argv[2]:
        body = (n.get("doc") or {}).get("doc") or {}
        print(json.dumps({"root": body.get("root"), "blocks": body.get("blocks")}, sort_keys=True))
PY
}

# How many Down presses lead, in the menu whose entries a focus watch recorded last, from the
# entry focused last to the entry named one of the texts: the arrows pass over disabled entries
# and separators. -1 when there is no such entry.
mt_downs() {  # file name...
    "$py" - "$@" <<'PY2'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
blocks, run = [], []
for o in lines:
    if o["event"] == "menu":
        run.append(o)
    elif run:
        blocks.append(run); run = []
if run: blocks.append(run)
focus = [o for o in lines if o["event"] == "focus"]
name = lambda o: o["name"].split("\t")[0].strip()
items = [name(o) for o in (blocks[-1] if blocks else []) if o["role"] != "separator" and "enabled" in o["states"]]
cur = name(focus[-1]) if focus else None
to = next((i for i, n in enumerate(items) if n in sys.argv[2:]), -1)
print(-1 if cur not in items or to < 0 else (to - items.index(cur)) % len(items))
PY2
}

# The entries of the menu a focus watch recorded last.
mt_entries() {  # file
    "$py" - "$1" <<'PY2'
import json, sys
blocks, run = [], []
for o in map(json.loads, open(sys.argv[1])):
    if o["event"] == "menu":
        run.append(o)
    elif run:
        blocks.append(run); run = []
if run: blocks.append(run)
print(", ".join(o["name"] for o in (blocks[-1] if blocks else []) if o["role"] != "separator"))
PY2
}

# In the menu a focus watch recorded in file, goes to the entry named one of the texts and
# presses Return, recording what that shows (a submenu's entries) in next.
mt_menu_go() {  # file next name...
    local file=$1 next=$2; shift 2
    local n; n=$(mt_downs "$file" "$@")
    [ "$n" -ge 0 ] || return 1
    "$py" "$dump" --app Skerrow --focus-events 3 >"$next" 2>/dev/null &
    local watcher=$!
    sleep 1
    for _ in $(seq "$n"); do xdotool key Down; sleep 0.15; done
    xdotool key Return; sleep 0.8
    wait $watcher
}

mt_dump() {  # lang label
    "$py" "$dump" --app Skerrow --wait 3 --showing >"$out/$1-math-$2.jsonl" 2>/dev/null
    shot "$out/$1-math-$2.png"
}

# Each wanted "role|en|zh" showing in the dump of that label.
mt_expect() {  # lang label wanted...
    local lang=$1 label=$2; shift 2
    local f="$out/$lang-math-$label.jsonl" w role name
    for w in "$@"; do
        role=${w%%|*}; name=${w#*|}
        [ "$lang" = zh ] && name=${name#*|} || name=${name%|*}
        if has_obj "$f" "$role" "$name"; then echo "[$lang] $label: $role \"$name\""
        else fail "$lang: $label: no showing $role \"$name\""; fi
    done
}

check_math() {  # lang
    local lang=$1 dir; dir=$(mt_dir "$lang")
    rm -rf "$dir"
    mt_notes "$out/math-notes.json"
    make_vault "$dir" "$(mt_pw)" "$out/math-notes.json"
    local made="$out/math-$lang-0-made.jsonl" quit="$out/math-$lang-1-quit.jsonl"
    mt_read "$lang" "$made" || { fail "$lang: the made vault does not read: $(cat "$made.check.err")"; return; }
    CHECK=math launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    if ! unlock_by_keyboard "$lang" "$(mt_pw)" "math-unlock" || ! find_obj "push button" "Tags" "标签" >/dev/null; then
        fail "$lang: the vault did not open"; stop_program; return
    fi
    focus_window; sleep 1
    # The SVG module loads with the first formula drawn, not with the program.
    if mt_svg_loaded; then fail "$lang: the SVG module is loaded before any picture was drawn"
    else echo "[$lang] vault open, the SVG module not loaded"; fi

    # The typeset note: looked at in its screenshot (the page typesets in a second or two).
    if bk_open "$lang" "Typeset"; then
        sleep 4
        shot "$out/$lang-math-typeset.png"
        if mt_svg_loaded; then echo "[$lang] the formulas drew through the SVG module"
        else fail "$lang: the typeset note shows, but the SVG module never loaded"; fi
    fi

    if bk_open "$lang" "Math walk"; then
        xdotool key ctrl+End; sleep 0.3
        xdotool key ctrl+shift+m; sleep 1.5
        mt_dump "$lang" dialog
        mt_expect "$lang" dialog "text|LaTeX source|LaTeX 源码" "text|Search symbols|搜索符号" \
            "push button|Symbols|符号" "push button|OK|确定" "push button|Cancel|取消"
        xdotool type --delay 40 'x = \fr'; sleep 0.8
        mt_dump "$lang" suggestions
        has_item "$out/$lang-math-suggestions.jsonl" '\frac' && echo "[$lang] the suggestions offer \\frac" ||
            fail "$lang: no suggestion \\frac after typing \\fr"
        xdotool key Tab; sleep 0.3
        xdotool type --delay 40 '1'; sleep 0.3
        if TAB_LIMIT=30 tab_to text "Search symbols" "搜索符号"; then
            xdotool type --delay 40 'alpha'; sleep 0.6
            xdotool key Tab; sleep 0.3
            xdotool key space; sleep 0.5
        else fail "$lang: Tab never reaches the symbol search"; fi
        mt_dump "$lang" palette
        # The matrix generator from its palette entry, shown and closed again.
        if TAB_LIMIT=30 tab_to text "Search symbols" "搜索符号"; then
            xdotool key ctrl+a; xdotool type --delay 30 'custom matrix'; sleep 0.5
            xdotool key Tab space; sleep 0.6
            mt_dump "$lang" matrix
            mt_expect "$lang" matrix "push button|Insert matrix|插入矩阵" "push button|Cancel matrix|取消矩阵"
            TAB_LIMIT=40 tab_to "push button" "Cancel matrix" "取消矩阵" && xdotool key space; sleep 0.3
        fi
        TAB_LIMIT=40 tab_to text "LaTeX source" "LaTeX 源码" || fail "$lang: Tab never comes back to the source"
        xdotool key End
        # A space ends the command, so its suggestions close; Ctrl+Return then keeps the formula.
        xdotool key space; sleep 0.3
        xdotool key ctrl+Return; sleep 1.5
        shot "$out/$lang-math-block.png"
        # An inline formula from the command palette.
        xdotool key End; xdotool type --delay 30 'Area '; sleep 0.2
        xdotool key ctrl+shift+p; sleep 1
        if [ "$lang" = zh ]; then paste_text "插入行内公式"; else xdotool type --delay 30 "Insert Inline Math"; fi
        sleep 0.8; xdotool key Return; sleep 1.5
        mt_dump "$lang" inline-dialog
        mt_expect "$lang" inline-dialog "text|LaTeX source|LaTeX 源码"
        xdotool type --delay 40 'a^'; sleep 0.3; xdotool type --delay 40 '2+b'; sleep 0.3
        xdotool key Return; sleep 1.5
        shot "$out/$lang-math-inline.png"
        # F2 at the block's edge opens it again.
        xdotool key Up; sleep 0.3
        xdotool key F2; sleep 1.5
        mt_dump "$lang" reopen
        mt_expect "$lang" reopen "text|LaTeX source|LaTeX 源码"
        xdotool key Escape; sleep 0.8
        # Insert › Math Formula from the editor's menu: the formula dialog, empty, ready to type.
        xdotool key ctrl+End; sleep 0.3
        xdotool key Return; xdotool type --delay 30 'Sum '; sleep 0.3
        local items sub
        items=$(menu_after "$out/$lang-math-menu.jsonl" Menu)
        if mt_menu_go "$out/$lang-math-menu.jsonl" "$out/$lang-math-insert-menu.jsonl" "Insert" "插入" &&
            sub=$(mt_entries "$out/$lang-math-insert-menu.jsonl") &&
            mt_menu_go "$out/$lang-math-insert-menu.jsonl" "$out/$lang-math-insert-picked.jsonl" "Math Formula" "数学公式"; then
            echo "[$lang] Insert offers: $sub"
            sleep 1.5
            mt_dump "$lang" insert-dialog
            mt_expect "$lang" insert-dialog "text|LaTeX source|LaTeX 源码" "label|Inline Math|行内公式" \
                "check box|Inline Math|行内公式" "check box|Block Math|块级公式" "push button|OK|确定"
            if [ "$lang" = zh ]; then
                local english
                for english in "Inline Math" "Block Math" "Symbols" "OK" "Cancel" "LaTeX source" "Search symbols"; do
                    has_obj "$out/$lang-math-insert-dialog.jsonl" "label" "$english" ||
                        has_obj "$out/$lang-math-insert-dialog.jsonl" "check box" "$english" ||
                        has_obj "$out/$lang-math-insert-dialog.jsonl" "push button" "$english" ||
                        has_obj "$out/$lang-math-insert-dialog.jsonl" "text" "$english" &&
                        fail "zh: the formula dialog still shows \"$english\""
                done
            fi
            xdotool type --delay 40 '\sum_{i=1}^{n} i'; sleep 0.5
            mt_dump "$lang" typed-sum
            # Switching the mode moves nothing: OK stays where it was, in block mode and back.
            if TAB_LIMIT=8 key_to shift+Tab "check box" "Block Math" "块级公式"; then
                xdotool key space; sleep 0.8
                mt_dump "$lang" switched
                "$py" - "$out/$lang-math-typed-sum.jsonl" "$out/$lang-math-switched.jsonl" "$lang" <<'PY2' ||
import json, sys
def ok(f):
    return [(o["x"], o["y"], o["w"], o["h"]) for o in map(json.loads, open(f))
            if o["role"] == "push button" and o["name"] in ("OK", "确定")]
a, b = ok(sys.argv[1]), ok(sys.argv[2])
print("[%s] OK before and after the switch to block: %s %s" % (sys.argv[3], a, b))
sys.exit(0 if a and a == b else 1)
PY2
                    fail "$lang: switching the formula dialog to block mode moved its OK button"
                TAB_LIMIT=8 key_to shift+Tab "check box" "Inline Math" "行内公式" && xdotool key space; sleep 0.5
                TAB_LIMIT=8 tab_to text "LaTeX source" "LaTeX 源码" || fail "$lang: Tab never comes back to the source"
            else fail "$lang: Tab never reaches the formula dialog's block switch"; fi
            xdotool key Return; sleep 1.5
            shot "$out/$lang-math-sum.png"
        else
            fail "$lang: the editor's menu has no Insert › Math Formula (saw: ${items:-nothing} / ${sub:-nothing})"
            xdotool key Escape Escape; sleep 0.5
        fi
        # Typed formulas: "$$…$$" amid a line makes a math block after its text, "$…$" an
        # inline formula; "2) " stays text, Enter goes on with "3) ", and a second Enter on that
        # empty marker ends the list on a plain line.
        xdotool key ctrl+End; sleep 0.3
        xdotool key Return; xdotool type --delay 60 'Typed $$y^3+1$$'; sleep 1
        xdotool type --delay 60 'then $z_2$ inline'; sleep 0.5
        xdotool key Return; xdotool type --delay 60 '2) step'; xdotool key Return; sleep 0.3; xdotool key Return; sleep 0.3
        xdotool type --delay 60 'after'; sleep 1.5
        mt_dump "$lang" typed
        "$py" - "$out/$lang-math-typed.jsonl" "$lang" <<'PY2' || fail "$lang: the typed formulas and \"2) step\" do not read as typed"
import json, sys
# The page's text reads the math block's formula as a line of its own after "Typed", the
# inline formula as its object character.
lines = [str(o.get("text", "")).split("\n") for o in map(json.loads, open(sys.argv[1]))]
page = next((l for l in lines if "Typed" in l), [])
at = page.index("Typed") if page else 0
print("[%s] typed lines read: %r" % (sys.argv[2], page[at:at + 5]))
sys.exit(0 if page[at:at + 5] == ["Typed", "y^3+1", "then \ufffc inline", "2) step", "after"] else 1)
PY2
        # "$$" and Enter: the formula dialog opens on a new math block.
        xdotool key Return; xdotool type --delay 60 '$$'; xdotool key Return; sleep 1.5
        mt_dump "$lang" dollars-enter
        mt_expect "$lang" dollars-enter "text|LaTeX source|LaTeX 源码"
        xdotool type --delay 40 'w^4'; sleep 0.3; xdotool key ctrl+Return; sleep 1.5
        sleep 2
        bk_quit "$lang"
    else
        stop_program
    fi

    if ! mt_read "$lang" "$quit"; then fail "$lang: the stored vault does not read after the quit: $(head -1 "$quit.check.err")"; return; fi
    [ "$(mt_blocks_of "$quit" Typeset)" = "$(mt_blocks_of "$made" Typeset)" ] &&
        echo "[$lang] the stored \"Typeset\" blocks are as made after opening and quitting" ||
        fail "$lang: opening and quitting changed the stored \"Typeset\" blocks"
    "$py" - "$quit" "$lang" <<'PY' || fail "$lang: the stored \"Math walk\" does not hold the formulas typed"
import json, sys
for l in open(sys.argv[1]):
    n = json.loads(l)
    if n["title"] != "Math walk":
        continue
    blocks = ((n.get("doc") or {}).get("doc") or {}).get("blocks") or {}
    maths = [b["content"]["text"] for b in blocks.values() if b.get("type") == "math_block"]
    spans = [s.get("data", {}).get("latex") for b in blocks.values() for s in (b.get("content") or {}).get("spans") or []
             if s.get("kind") == "math_inline_new"]
    print("[%s] stored math blocks %r, inline formulas %r" % (sys.argv[2], maths, spans))
    ok = any("\\frac{1" in m and "\\alpha" in m for m in maths) and "a^{2+b}" in spans
    order = [blocks[i] for i in (((n.get("doc") or {}).get("doc") or {}).get("root") or []) if i in blocks]
    kinds = [(b.get("type"), ((b.get("content") or {}).get("text") or "").replace("\u200b", "")) for b in order]
    print("[%s] typed blocks %r" % (sys.argv[2], [k for k in kinds if k[1] in ("Typed", "y^3+1", "2) step", "after")]))
    if ("math_block", "y^3+1") not in kinds or ("paragraph", "Typed") not in kinds or "z_2" not in spans:
        print("[%s] the typed \"$$y^3+1$$\" and \"$z_2$\" are not a math block and an inline formula" % sys.argv[2])
        ok = False
    # The dialog braces what follows "^" as it is typed.
    if "w^{4}" not in maths:
        print("[%s] \"$$\" and Enter gave no math block holding w^{4}" % sys.argv[2])
        ok = False
    if ("paragraph", "2) step") not in kinds:
        print("[%s] \"2) step\" is not stored as a paragraph of that text" % sys.argv[2])
        ok = False
    if "\\sum_{i=1}^{n} i" not in spans:
        print("[%s] no inline formula \\sum_{i=1}^{n} i stored exactly as typed" % sys.argv[2])
        ok = False
    sys.exit(0 if ok else 1)
sys.exit(1)
PY
}
