# Tables drawn in the note: a note whose Markdown holds a table with formulas, opened by
# keyboard, read as a table with its cells and values over AT-SPI (a formula's value and an
# error among them); a click on a cell opens its editor (headers and handles, in the screenshot); a
# column edge dragged with the mouse and "columnWidths" read back from the stored vault; a table
# from the slash menu found as a 3 × 3 table and stored as one. Then the keys in a table of
# numbers: a formula typed into an empty cell through the cell editor and its value read; a
# formula begun with "=SU" shows the function list, SUM picked by keyboard; Tab past the last
# cell adds a row; Ctrl+C copies a range (read with xclip); a 3 × 3 block pasted and taken back by one
# Ctrl+Z, the table still selected; "Merge cells" from the Shift+F10 menu, read back as
# "mergedCells" from the stored vault; one click on a cell and typing replace its text (read
# over AT-SPI and from the stored vault); a pasted C:\temp\new stays one cell; the merged cell's
# line feed copied quoted and pasted back as one cell; a PNG pasted into a cell, its row high
# enough for the picture and the text under it (read over AT-SPI); a formula with
# a tinted reference and the function list open, cancelled by Escape; Escape on the table keeps
# it selected and Ctrl+End leaves it; an edit still open when Ctrl+Q quits is stored. The
# table stays selected while a cell is edited. The first table has check boxes and inline math.
# Chinese runs in the dark theme on lined paper; TB_DARK=1 puts the page on dark paper.
# "Sums" holds a 60 x 60 table whose first column is 1 to 60 and every other cell sums all the
# columns left of it: the note opens, an AT-SPI read of a control answers at once, and the cells
# read their values, none left pending. In "Cycle" a formula typed into C3 sums C2:C3, its own
# cell: it reads "#VALUE!" (not the 36 a depth limit left), the rest of the table keeps its
# values, and the stored cell holds the formula.

# Opening and quitting a note by keyboard as the block walk does it.
. "$here/outside_checks/blocks.sh"

tb_pw() { echo "tables walk pw 1"; }
tb_dir() { echo "$out/tables-$1"; }

tb_notes() {  # file
    cat >"$1" <<'JSON'
{"notes": [{"title": "Tide table", "body": "Tides of the week\n\n| Place | Morning | Evening | Sum |\n|---|---|---|---|\n| North | 1.5 | 2.5 | =B2+C2 |\n| South | 1.2 | 2.1 | =SUM(B3:C3) |\n| Bad | x | 1 | =SQRT(-1) |\n| Marks | [x] high | [ ] low | $x^2$ |\n\nAfter the table.\n"},
 {"title": "Slash target", "body": "Start"},
 {"title": "Numbers", "body": "Numbers\n\n| 1 | 10 |\n|---|---|\n| 2 | 20 |\n| 3 | 30 |\n|  |  |\n\nAfter the numbers.\n"},
 {"title": "Cycle", "body": "Stock\n\n| Item | Qty | Total |\n|---|---|---|\n| Pens | 3 | 4 |\n| Sum | =B2*2 |  |\n\nAfter the stock.\n"}]}
JSON
    tb_add_sums "$1"
}

# Adds a note of sums of sums (see the top) to a notes file: "Sums", 60 x 60 unless told.
tb_add_sums() {  # file [side [title]]
    "$py" - "$1" "${2:-60}" "${3:-Sums}" <<'PY'
import json, sys
side = int(sys.argv[2])
def label(c):
    out = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        out = chr(65 + r) + out
    return out
rows = [[str(r + 1)] + ["=SUM(A1:%s%d)" % (label(c - 1), side) for c in range(1, side)] for r in range(side)]
md = "| " + " | ".join(rows[0]) + " |\n" + "|---" * side + "|\n"
md += "".join("| " + " | ".join(r) + " |\n" for r in rows[1:])
doc = json.load(open(sys.argv[1]))
doc["notes"].append({"title": sys.argv[3], "body": sys.argv[3] + "\n\n" + md + "\nAfter the sums.\n"})
json.dump(doc, open(sys.argv[1], "w"))
PY
}

# The note of sums of sums: opened by keyboard, the program answers an AT-SPI read at
# once, and the cells read their values.
tb_sums_walk() {  # lang
    local lang=$1
    bk_open "$lang" "Sums" || return 1
    local t0 t1; t0=$(date +%s%N)
    FIND_TRIES=3 find_obj "push button" "Tags" "标签" >/dev/null || fail "$lang: no answer over AT-SPI after \"Sums\" opened"
    t1=$(date +%s%N)
    local ms=$(( (t1 - t0) / 1000000 ))
    [ "$ms" -le 3000 ] && echo "[$lang] with \"Sums\" open an AT-SPI read of a button answered in $ms ms" ||
        fail "$lang: an AT-SPI read took $ms ms with \"Sums\" open"
    shot "$out/$lang-tables-sums.png"
    tb_tables "$lang" sums
    local f="$out/$lang-tables-sums.jsonl" want
    [ "$lang" = zh ] && want="表格，60 × 60" || want="Table, 60 × 60"
    [ -n "$(tb_obj "$f" table "$want")" ] && echo "[$lang] found the table \"$want\"" || fail "$lang: no showing table \"$want\""
    # Column B sums 1 to 60, column C that and the 60 sums of B: 1830 x 61.
    for v in "1" "2" "1830" "111630"; do
        [ -n "$(tb_obj "$f" "table cell" "$v")" ] && echo "[$lang] sums: cell \"$v\" read" || fail "$lang: sums: no table cell \"$v\""
    done
    grep -q '"name": "\(Calculating…\|计算中…\)"' "$f" && fail "$lang: sums: cells still read as pending" ||
        echo "[$lang] sums: no cell left pending"
    # The note answers keys: Ctrl+End reaches the text after the table.
    xdotool key ctrl+End; sleep 0.5
    FIND_TRIES=3 find_obj "push button" "Tags" "标签" >/dev/null && echo "[$lang] the program still answers after Ctrl+End" ||
        fail "$lang: no answer after Ctrl+End in \"Sums\""
}

# The note "Cycle": =SUM(C2:C3) typed into C3, which sums its own cell. It reads as the error
# value, the rest of the table keeps its values.
tb_cycle_walk() {  # lang
    local lang=$1
    bk_open "$lang" "Cycle" || return 1
    sleep 1
    tb_tables "$lang" cycle-before
    local four; four=$(tb_obj "$out/$lang-tables-cycle-before.jsonl" "table cell" "4")
    [ -n "$four" ] || { fail "$lang: no table cell \"4\" in Cycle"; return 1; }
    click_obj "$four"; sleep 0.5
    xdotool key Down; sleep 0.3
    xdotool type --delay 60 "=SUM(C2:C3)"; sleep 0.8
    xdotool key Return; sleep 1
    tb_tables "$lang" cycle
    shot "$out/$lang-tables-cycle.png"
    local f="$out/$lang-tables-cycle.jsonl" cell
    cell=$(tb_obj "$f" "table cell" "#VALUE!")
    if [ -n "$cell" ]; then
        echo "[$lang] C3 =SUM(C2:C3), a sum over its own cell, reads #VALUE!"
        echo "$cell" | grep -q '=SUM(C2:C3)' && echo "[$lang] the #VALUE! cell describes its formula =SUM(C2:C3)" ||
            fail "$lang: the #VALUE! cell does not describe =SUM(C2:C3): $cell"
    else
        fail "$lang: C3 =SUM(C2:C3) does not read #VALUE!"
    fi
    [ -n "$(tb_obj "$f" "table cell" "36")" ] && fail "$lang: a cell of Cycle reads 36: the sum went round its own cell"
    for v in Pens "3" "4" "6"; do
        [ -n "$(tb_obj "$f" "table cell" "$v")" ] && echo "[$lang] cycle: cell \"$v\" keeps its value" ||
            fail "$lang: cycle: no table cell \"$v\""
    done
    xdotool key Escape; sleep 0.5
}

tb_read() {  # lang filetb_read() {  # lang file
    local dir; dir=$(tb_dir "$1")
    "$bench" --check --vault "$dir" --password-file "$dir.password" --notes-out "$2" >"$2.check.json" 2>"$2.check.err"
}

tb_launch() {  # lang label extra-settings
    local lang=$1 dir; dir=$(tb_dir "$1")
    CHECK=tables-$2 launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true${3:-}},
 ${4:-}\"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(tb_pw)" "tables-unlock-$2" || return 1
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; return 1; }
    focus_window
    sleep 1
}

# The showing tables and their cells: prints them; TB_TABLE gets the first table's JSON line.
tb_tables() {  # lang label
    local f="$out/$1-tables-$2.jsonl"
    "$py" "$dump" --app Skerrow --wait 3 --showing >"$f" 2>/dev/null
    "$py" - "$f" <<'PY'
import json, sys
objs = [json.loads(l) for l in open(sys.argv[1])]
for t in (o for o in objs if o["role"] == "table"):
    cells = [o for o in objs if o["role"] == "table cell" and o["path"].startswith(t["path"] + ".")]
    print("    table %r at %s,%s %sx%s, %d cells: %s" % (t["name"], t.get("x"), t.get("y"), t.get("w"), t.get("h"), len(cells),
          ", ".join(repr(c["name"]) for c in cells[:16])))
PY
}

tb_obj() {  # file role name -> first JSON line
    "$py" - "$@" <<'PY'
import json, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    if o["role"] == sys.argv[2] and o["name"] == sys.argv[3]:
        print(l.strip()); break
PY
}

tb_has_table() {  # lang label en zh
    local want; [ "$1" = zh ] && want=$4 || want=$3
    tb_tables "$1" "$2" >/dev/null
    [ -n "$(tb_obj "$out/$1-tables-$2.jsonl" table "$want")" ]
}

# The editor's field and the function list as they show now: prints what was found.
tb_field() {  # lang label
    local f="$out/$1-tables-$2.jsonl"
    "$py" "$dump" --app Skerrow --wait 2 --showing >"$f" 2>/dev/null
    "$py" - "$f" <<'PY'
import json, sys
for o in map(json.loads, open(sys.argv[1])):
    if o["name"] in ("Cell editor", "单元格编辑器"):
        print("field %r" % o.get("text", ""))
    if o["name"] in ("Functions", "函数"):
        print("list %r" % o.get("description", ""))
PY
}

# The keys in the table of "Numbers", typing through the cell editor.
tb_keyboard_walk() {  # lang
    local lang=$1
    bk_open "$lang" "Numbers" || return 1
    sleep 1
    tb_tables "$lang" numbers
    local one; one=$(tb_obj "$out/$lang-tables-numbers.jsonl" "table cell" "1")
    [ -n "$one" ] || { fail "$lang: no table cell \"1\" in Numbers"; return 1; }
    click_obj "$one"; sleep 0.5
    # 1. A4, the empty cell under the numbers: "=SUM(A1:A3)" typed, Enter, and its value.
    xdotool key Down Down Down; sleep 0.3
    xdotool type --delay 60 "=SUM(A1:A3)"; sleep 1.5
    local seen; seen=$(tb_field "$lang" typed)
    echo "$seen" | grep -qx "field '=SUM(A1:A3)'" && echo "[$lang] the cell editor holds =SUM(A1:A3)" ||
        fail "$lang: the cell editor shows $(printf '%q' "$seen") after typing =SUM(A1:A3)"
    # While its cell is edited the table holds the document's selection: its active cell reads
    # as selected.
    grep -q '"role": "table cell".*"selected"' "$out/$lang-tables-typed.jsonl" &&
        echo "[$lang] the table stays selected while its cell is edited" ||
        fail "$lang: no selected table cell while a cell is edited"
    xdotool key Return; sleep 1
    tb_tables "$lang" formula
    [ -n "$(tb_obj "$out/$lang-tables-formula.jsonl" "table cell" "6")" ] && echo "[$lang] =SUM(A1:A3) shows 6" ||
        fail "$lang: no table cell \"6\" after the formula"
    # The function list: "=SU" in B4 shows it, a second later the table is still one; Down and
    # Up move its highlight, Enter picks SUM, the rest typed.
    xdotool key Right; sleep 0.3
    xdotool type --delay 60 "=SU"; sleep 1.5
    shot "$out/$lang-tables-function-list.png"
    seen=$(tb_field "$lang" function-list)
    echo "$seen" | grep -qx "list 'SUM'" && echo "[$lang] \"=SU\" shows the function list at SUM" ||
        fail "$lang: no function list at SUM after \"=SU\": $(printf '%q' "$seen")"
    tb_has_table "$lang" still-table "Table, 2 × 4" "表格，2 × 4" || fail "$lang: the table is gone a second after \"=SU\""
    xdotool key Down; sleep 0.5
    seen=$(tb_field "$lang" function-down)
    echo "$seen" | grep -q "^list 'SUM.\+'" && echo "[$lang] Down moved the list's highlight to $(echo "$seen" | grep '^list')" ||
        fail "$lang: Down did not move the function list's highlight: $(printf '%q' "$seen")"
    xdotool key Up Return; sleep 0.5
    seen=$(tb_field "$lang" function-picked)
    echo "$seen" | grep -qx "field '=SUM()'" && echo "[$lang] Enter picked SUM: the field holds =SUM() with the caret inside" ||
        fail "$lang: the field holds $(printf '%q' "$seen") after picking SUM"
    xdotool type --delay 60 "B1:B3"; xdotool key Return; sleep 1
    tb_tables "$lang" picked
    [ -n "$(tb_obj "$out/$lang-tables-picked.jsonl" "table cell" "60")" ] && echo "[$lang] =SUM(B1:B3) shows 60" ||
        fail "$lang: no table cell \"60\" after the picked function"
    # 2. Tab past the last cell: a new row.
    xdotool key Tab; sleep 1.5
    tb_has_table "$lang" tabbed "Table, 2 × 5" "表格，2 × 5" && echo "[$lang] Tab past the last cell added a row" ||
        fail "$lang: no \"Table, 2 × 5\" after Tab in the last cell"
    # 3. A1:B2 copied with Ctrl+C.
    xdotool key Up Up Up Up shift+Down shift+Right ctrl+c; sleep 0.5
    local copied; copied=$(xclip -selection clipboard -o 2>/dev/null)
    [ "$copied" = "$(printf '1\t10\n2\t20')" ] && echo "[$lang] Ctrl+C copied the range as tab-separated text" ||
        fail "$lang: the clipboard holds $(printf '%q' "$copied") after Ctrl+C"
    # 4. A 3 x 3 block pasted at A5 grows the table; one Ctrl+Z takes it all back.
    xdotool key Down Down Down Left; sleep 0.3
    paste_text "$(printf 'a\tb\tc\nd\te\tf\ng\th\ti')"; sleep 1.5
    shot "$out/$lang-tables-pasted.png"
    tb_has_table "$lang" pasted "Table, 3 × 7" "表格，3 × 7" && echo "[$lang] the 3 × 3 paste grew the table to 3 × 7" ||
        fail "$lang: no \"Table, 3 × 7\" after the paste"
    xdotool key ctrl+z; sleep 1.5
    tb_has_table "$lang" undone "Table, 2 × 5" "表格，2 × 5" && echo "[$lang] one Ctrl+Z took the paste back" ||
        fail "$lang: one Ctrl+Z did not take the paste back"
    # 5. A1:B1 merged from the Shift+F10 menu, the table still selected after the undo.
    tb_tables "$lang" before-merge >/dev/null
    grep -q '"role": "table cell".*"selected"' "$out/$lang-tables-before-merge.jsonl" &&
        echo "[$lang] the table kept its selection after Ctrl+Z" || fail "$lang: the table lost its selection after Ctrl+Z"
    # A path pasted into A5 stays one cell: its backslash-t and backslash-n are text.
    xdotool key Up Up Up Up Up Up Left Left Down Down Down Down; sleep 0.3
    paste_text 'C:\temp\new'; sleep 1.5
    tb_tables "$lang" literal >/dev/null
    [ -n "$(tb_obj "$out/$lang-tables-literal.jsonl" "table cell" 'C:\temp\new')" ] &&
        tb_has_table "$lang" literal-size "Table, 2 × 5" "表格，2 × 5" &&
        echo "[$lang] a pasted C:\\temp\\new stays one cell" || fail "$lang: the pasted path did not stay one cell in A5"
    xdotool key Up Up Up Up Up Up Left Left shift+Right shift+F10; sleep 1
    shot "$out/$lang-tables-cell-menu.png"
    local merge; merge=$(find_obj "push button" "Merge cells" "合并单元格")
    if [ -n "$merge" ]; then click_obj "$merge"; sleep 1; echo "[$lang] chose \"Merge cells\" from the Shift+F10 menu"
    else fail "$lang: no \"Merge cells\" in the Shift+F10 menu"; xdotool key Escape; fi
    shot "$out/$lang-tables-merged.png"
    # The table menu from a secondary click on the corner above the row headers (for the look).
    one=$(tb_obj "$out/$lang-tables-before-merge.jsonl" "table cell" "1")
    if [ -n "$one" ]; then
        read -r cx cy < <("$py" -c 'import json,sys; o=json.loads(sys.argv[1]); print(o["x"]-14, o["y"]-14)' "$one")
        xdotool mousemove "$cx" "$cy" click 3; sleep 1
        shot "$out/$lang-tables-table-menu.png"
        xdotool key Escape; sleep 0.5
    fi
    # The merged A1 holds a line feed: Ctrl+C writes it quoted, and Ctrl+V in B5 gives the same
    # one cell back.
    xdotool key Up Up Up Up Up Up Left Left ctrl+c; sleep 0.5
    copied=$(xclip -selection clipboard -o 2>/dev/null)
    [ "$copied" = "$(printf '"1\n10"')" ] && echo "[$lang] Ctrl+C on the merged A1 wrote its line feed quoted" ||
        fail "$lang: the clipboard holds $(printf '%q' "$copied") after Ctrl+C on A1"
    xdotool key Down Down Down Down Right ctrl+v; sleep 1.5
    tb_tables "$lang" quoted >/dev/null
    [ "$("$py" -c 'import json,sys; print(sum(1 for l in open(sys.argv[1]) for o in [json.loads(l)] if o["role"] == "table cell" and o["name"] == "1\n10"))' "$out/$lang-tables-quoted.jsonl")" = 2 ] &&
        tb_has_table "$lang" quoted-size "Table, 2 × 5" "表格，2 × 5" &&
        echo "[$lang] pasted into B5 it is one cell again" || fail "$lang: the quoted copy did not paste back as one cell"
    # 6. One click on B2 ("20") opens its editor with the text selected: "25" typed replaces
    # it, Enter writes it, and B4 (=SUM(B1:B3)) follows: 55, B1 being merged into A1 now.
    tb_tables "$lang" before-click >/dev/null
    local twenty; twenty=$(tb_obj "$out/$lang-tables-before-click.jsonl" "table cell" "20")
    if [ -n "$twenty" ]; then
        click_obj "$twenty"; sleep 0.8
        seen=$(tb_field "$lang" clicked)
        echo "$seen" | grep -qx "field '20'" && echo "[$lang] one click on B2 opened its editor on \"20\"" ||
            fail "$lang: one click on B2 did not open its editor: $(printf '%q' "$seen")"
        xdotool type --delay 60 "25"; sleep 0.5
        shot "$out/$lang-tables-click-typed.png"
        seen=$(tb_field "$lang" click-typed)
        echo "$seen" | grep -qx "field '25'" && echo "[$lang] typing after the click replaced the text: the field holds 25" ||
            fail "$lang: the field holds $(printf '%q' "$seen") after the click and \"25\""
        xdotool key Return; sleep 1
        tb_tables "$lang" click-edited
        if [ -n "$(tb_obj "$out/$lang-tables-click-edited.jsonl" "table cell" "25")" ] &&
            [ -n "$(tb_obj "$out/$lang-tables-click-edited.jsonl" "table cell" "55")" ]; then
            echo "[$lang] B2 reads 25 and B4 follows with 55"
        else fail "$lang: no cells \"25\" and \"55\" after the click edit"; fi
        shot "$out/$lang-tables-click-edited.png"
    else fail "$lang: no table cell \"20\" to click"; fi
    # 7. A PNG on the clipboard pasted into B3, the active cell after Enter: the cell shows it
    # and keeps its text (the stored vault holds its resource).
    "$py" -c 'import sys; from PIL import Image, ImageDraw
im = Image.new("RGB", (120, 80), (40, 120, 200)); d = ImageDraw.Draw(im)
d.ellipse((30, 10, 90, 70), fill=(250, 200, 40)); im.save(sys.argv[1])' "$out/tables-picture.png"
    xclip -selection clipboard -t image/png -i "$out/tables-picture.png"; sleep 0.3
    xdotool key ctrl+v; sleep 2
    shot "$out/$lang-tables-image.png"
    # The picture went in through a private staged copy of the vault session's own: none is left.
    local staged; staged=$(find "$XDG_RUNTIME_DIR/skerrow_secure_temp" -type f 2>/dev/null | head -3)
    [ -z "$staged" ] && echo "[$lang] the pasted picture left no staged copy behind" ||
        fail "$lang: staged copies left after the picture paste: $staged"
    # 8. A formula with a reference and a function begun: A1 tinted and the list open; Escape
    # hides the list, a second one ends the edit and leaves B3 as it was.
    xdotool type --delay 60 "=A1+SU"; sleep 1.5
    shot "$out/$lang-tables-formula-refs.png"
    seen=$(tb_field "$lang" formula-refs)
    echo "$seen" | grep -qx "field '=A1+SU'" && echo "$seen" | grep -qx "list 'SUM'" &&
        echo "[$lang] \"=A1+SU\" typed over B3 shows the function list at SUM" ||
        fail "$lang: after \"=A1+SU\": $(printf '%q' "$seen")"
    xdotool key Escape; sleep 0.4; xdotool key Escape; sleep 0.8
    tb_tables "$lang" cancelled >/dev/null
    [ -n "$(tb_obj "$out/$lang-tables-cancelled.jsonl" "table cell" "30")" ] && [ -z "$(tb_field "$lang" cancelled-field | grep '^field')" ] &&
        echo "[$lang] two Escapes closed the list and the edit; B3 still reads 30" ||
        fail "$lang: B3 does not read 30, or the field stayed, after two Escapes"
    # The row of the pasted picture holds the picture and the line of text under it.
    local b3h; b3h=$(tb_obj "$out/$lang-tables-cancelled.jsonl" "table cell" "30" | "$py" -c 'import json,sys; print(json.loads(sys.stdin.read() or "{}").get("h", 0))')
    [ "${b3h:-0}" -ge 128 ] && echo "[$lang] B3 with its picture is $b3h px high, room for the picture and its text" ||
        fail "$lang: B3 with its picture is ${b3h:-0} px high: its text is cut under the picture"
    # 9. Escape on the table only clears; the table keeps the selection. Ctrl+End, the page's
    # own key, takes the caret out of it.
    xdotool key Escape; sleep 0.8
    tb_tables "$lang" escaped >/dev/null
    grep -q '"role": "table cell".*"selected"' "$out/$lang-tables-escaped.jsonl" &&
        echo "[$lang] Escape on the table kept it selected" || fail "$lang: Escape on the table left it"
    xdotool key ctrl+End; sleep 0.8
    tb_tables "$lang" left >/dev/null
    grep -q '"role": "table cell".*"selected"' "$out/$lang-tables-left.jsonl" &&
        fail "$lang: the table is still selected after Ctrl+End" || echo "[$lang] Ctrl+End took the caret out of the table"
    shot "$out/$lang-tables-left.png"
    # 10. A click on B3 and "31" typed, then Ctrl+Q at once: the open edit is written by the
    # flush before the program ends (read from the stored vault).
    tb_tables "$lang" before-quit >/dev/null
    local thirty; thirty=$(tb_obj "$out/$lang-tables-before-quit.jsonl" "table cell" "30")
    if [ -n "$thirty" ]; then
        click_obj "$thirty"; sleep 0.8
        xdotool type --delay 60 "31"; sleep 0.5
        seen=$(tb_field "$lang" before-quit-field)
        echo "$seen" | grep -qx "field '31'" && echo "[$lang] B3's editor holds 31, not yet written" ||
            fail "$lang: B3's editor holds $(printf '%q' "$seen")"
    else fail "$lang: no table cell \"30\" to click before quitting"; fi
    sleep 3
}

check_tables() {  # lang
    local lang=$1 dir; dir=$(tb_dir "$lang")
    rm -rf "$dir"
    tb_notes "$out/tables-notes.json"
    make_vault "$dir" "$(tb_pw)" "$out/tables-notes.json"
    local theme="" editor=""
    [ "$lang" = zh ] && theme=', "themeMode": "dark", "editor": {"lined": true}'
    [ -n "${TB_DARK:-}" ] && theme=', "themeMode": "dark", "editor": {"lined": true, "paperColorHex": "#1E1E1E", "fontColor": "#E0E0E0", "lineColor": "#4A4A4A"}'
    if tb_launch "$lang" open "$theme" "$editor" && bk_open "$lang" "Tide table"; then
        sleep 1
        echo "[$lang] the note opened by keyboard; its tables:"
        tb_tables "$lang" opened
        shot "$out/$lang-tables-opened.png"
        local f="$out/$lang-tables-opened.jsonl" want
        [ "$lang" = zh ] && want="表格，4 × 5" || want="Table, 4 × 5"
        local table; table=$(tb_obj "$f" table "$want")
        [ -n "$table" ] && echo "[$lang] found the table \"$want\"" || fail "$lang: no showing table \"$want\""
        for v in Place North "4" "3.30" "#VALUE!"; do
            [ -n "$(tb_obj "$f" "table cell" "$v")" ] && echo "[$lang] cell \"$v\" read" || fail "$lang: no table cell \"$v\""
        done
        # A click on a cell selects the table and opens the cell's editor: headers and the frame
        # handle show.
        local cell; cell=$(tb_obj "$f" "table cell" "North")
        if [ -n "$cell" ]; then
            click_obj "$cell"; sleep 1
            shot "$out/$lang-tables-selected.png"
            tb_tables "$lang" selected
            # The edge of column A: right of the "Place" cell, in the column header row above it.
            local place; place=$(tb_obj "$out/$lang-tables-selected.jsonl" "table cell" "Place")
            read -r ex ey < <("$py" -c 'import json,sys; o=json.loads(sys.argv[1]); print(o["x"]+o["w"], o["y"]-14)' "$place")
            echo "[$lang] dragging the column A edge at $ex,$ey by 70 px"
            xdotool mousemove "$ex" "$ey"; sleep 0.3
            xdotool mousedown 1; sleep 0.2
            for dx in 10 20 30 40 50 60 70; do xdotool mousemove $((ex + dx)) "$ey"; sleep 0.05; done
            sleep 0.2; xdotool mouseup 1; sleep 1
            shot "$out/$lang-tables-dragged.png"
            tb_tables "$lang" dragged
        fi
        sleep 3
        # The slash menu in another note: "/table", Return, the size dialog's default.
        if bk_open "$lang" "Slash target"; then
            xdotool key ctrl+End Return; sleep 0.3
            xdotool type --delay 40 "/table"; sleep 1
            shot "$out/$lang-tables-slash-menu.png"
            xdotool key Return; sleep 1.5
            shot "$out/$lang-tables-size-dialog.png"
            xdotool key Return; sleep 2
            tb_tables "$lang" slash
            shot "$out/$lang-tables-slash.png"
            [ "$lang" = zh ] && want="表格，3 × 3" || want="Table, 3 × 3"
            [ -n "$(tb_obj "$out/$lang-tables-slash.jsonl" table "$want")" ] && echo "[$lang] the slash menu's table is \"$want\"" ||
                fail "$lang: no showing table \"$want\" after the slash menu"
        fi
        sleep 3
        tb_sums_walk "$lang"
        sleep 2
        tb_cycle_walk "$lang"
        sleep 2
        tb_keyboard_walk "$lang"
        # Ctrl+Q straight from the open cell editor (no Escape first, which would cancel it).
        xdotool key ctrl+q; sleep 1.5
        if find_obj "push button" "Quit" "退出" >/dev/null; then
            echo "[$lang] the program asks before quitting"; tab_to "push button" "Quit" "退出" && xdotool key space
        fi
        if ! program_ended "$lang" Ctrl+Q; then bk_quit "$lang"; else echo "[$lang] Ctrl+Q from the cell editor quit the program"; fi
    else
        stop_program
    fi
    local stored="$out/tables-$lang-stored.jsonl"
    if tb_read "$lang" "$stored"; then
        "$py" - "$stored" <<'PY'
import json, sys
for l in open(sys.argv[1]):
    n = json.loads(l)
    body = (n.get("doc") or {}).get("doc") or {}
    for bid in body.get("root") or []:
        b = (body.get("blocks") or {}).get(bid) or {}
        if b.get("type") == "table":
            c = b.get("content") or {}
            print("    stored %r: table %sx%s attrs %s" % (n["title"], c.get("cols"), c.get("rows"), json.dumps(b.get("attrs"))))
PY
        # The dragged column is wider than it was and the others keep theirs; the slash menu's
        # table is stored 3 x 3.
        "$py" - "$stored" <<'PY' || fail "$lang: the stored tables are not as the walk left them"
import json, sys
tables = {}
for l in open(sys.argv[1]):
    n = json.loads(l)
    body = (n.get("doc") or {}).get("doc") or {}
    for bid in body.get("root") or []:
        b = (body.get("blocks") or {}).get(bid) or {}
        if b.get("type") == "table":
            tables[n["title"]] = b
ok = True
tide = tables.get("Tide table")
widths = ((tide or {}).get("attrs") or {}).get("columnWidths")
if not widths or len(widths) != 4 or not all(isinstance(w, int) for w in widths) or widths[0] <= widths[1] or len(set(widths[1:])) != 1:
    print("    Tide table: columnWidths %r, wanted the first widened and whole" % (widths,)); ok = False
numbers = tables.get("Numbers") or {}
merged = (numbers.get("attrs") or {}).get("mergedCells")
if merged != [{"startRow": 0, "startCol": 0, "endRow": 0, "endCol": 1}]:
    print("    Numbers: mergedCells %r, wanted A1:B1" % (merged,)); ok = False
content = numbers.get("content") or {}
if (content.get("rows"), content.get("cols")) != (5, 2):
    print("    Numbers: table %r x %r, wanted 5 rows of 2 (the Tab row kept, the paste undone)" % (content.get("rows"), content.get("cols"))); ok = False
cells = content.get("cells") or []
if len(cells) < 4 or (cells[3][0] or {}).get("text") != "=SUM(A1:A3)" or (cells[3][1] or {}).get("text") != "=SUM(B1:B3)":
    print("    Numbers: A4 and B4 are not =SUM(A1:A3) and =SUM(B1:B3): %r" % (cells[3:4],)); ok = False
if len(cells) < 3 or not (cells[2][1] or {}).get("resource_id") or (cells[2][1] or {}).get("text") != "31":
    print("    Numbers: B3 is %r, wanted the pasted picture and 31, typed just before Ctrl+Q" % ((cells[2:3] or [[None, None]])[0][1:2],)); ok = False
if len(cells) < 5 or (cells[4][0] or {}).get("text") != "C:\\temp\\new" or (cells[4][1] or {}).get("text") != "1\n10":
    print("    Numbers: A5 and B5 are %r, wanted the pasted path and the quoted copy of A1" % (cells[4:5],)); ok = False
if len(cells) < 2 or (cells[1][1] or {}).get("text") != "25":
    print("    Numbers: B2 is %r, wanted the clicked and typed 25" % ((cells[1:2] or [[None, None]])[0][1:2],)); ok = False
cycle = (tables.get("Cycle") or {}).get("content") or {}
ccells = cycle.get("cells") or []
if len(ccells) < 3 or len(ccells[2]) < 3 or (ccells[2][2] or {}).get("text") != "=SUM(C2:C3)" or (ccells[2][1] or {}).get("text") != "=B2*2":
    print("    Cycle: row 3 is %r, wanted =B2*2 kept and the typed =SUM(C2:C3)" % (ccells[2:3],)); ok = False
slash = ((tables.get("Slash target") or {}).get("content")) or {}
if (slash.get("rows"), slash.get("cols")) != (3, 3):
    print("    Slash target: table %r x %r, wanted 3 x 3" % (slash.get("rows"), slash.get("cols"))); ok = False
sys.exit(0 if ok else 1)
PY
    else fail "$lang: the stored vault does not read: $(head -1 "$stored.check.err")"; fi
}
