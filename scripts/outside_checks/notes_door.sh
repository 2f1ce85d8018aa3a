# Every note write through one door, seen from outside: two Markdown files imported from the tab
# strip's "Import Documents..." by a typed path, each opened showing its text and the right word
# count, found by a word of its text in the search (Ctrl+P), its tab closed without a prompt,
# and no note's stored times moved by opening, closing, quitting or a restart (nothing was
# edited), read from the stored vault with vault_bench --check --notes-out. Then one note
# edited: once its write lands its tab is not marked unsaved, it closes without a prompt, and
# only its stored times moved. Last, a 14 KB table of 1,000 columns imported: cut at the cell
# limit and said so, the window answering, the note opening.

nd_pw() { echo "notes door pw 3"; }
nd_dir() { echo "$out/notes-door-$1"; }

# The stored notes as JSON lines (id, title, tags, created, updated, doc|text) into the file.
nd_read() {  # lang file
    local dir; dir=$(nd_dir "$1")
    "$bench" --check --vault "$dir" --password-file "$dir.password" --notes-out "$2" >"$2.check.json" 2>"$2.check.err"
}
# Reads the stored notes until every title given is there (the index is written after the
# import lands); 0 when they all are.
nd_read_until() {  # lang file title...
    local lang=$1 file=$2; shift 2
    for _ in $(seq 20); do
        if nd_read "$lang" "$file" && "$py" - "$file" "$@" <<'PY'; then return 0; fi
import json, sys
titles = {json.loads(l)["title"] for l in open(sys.argv[1])}
sys.exit(0 if all(t in titles for t in sys.argv[2:]) else 1)
PY
        sleep 1
    done
    return 1
}
# One line a stored note: title, created, updated, and the document's own updated_at when the
# note is stored as a document.
nd_times() {  # file
    "$py" - "$1" <<'PY'
import json, sys
for l in open(sys.argv[1]):
    n = json.loads(l)
    meta = (n.get("doc") or {}).get("meta") or {}
    print("    %-16s created %s updated %s%s (%s)" % (n["title"], n["created"], n["updated"],
          " doc updated_at %s" % meta["updated_at"] if "updated_at" in meta else "", "doc" if "doc" in n else "text"))
PY
}
# The words the editor counts in a Markdown file: each block's text (markers left out), CJK
# characters one word each, other words split at white space; the title is not counted.
nd_expected_words() {  # file
    "$py" - "$1" <<'PY'
import re, sys
def cjk(c):
    c = ord(c)
    return any(a <= c <= b for a, b in ((0x4E00, 0x9FFF), (0x3400, 0x4DBF), (0xF900, 0xFAFF), (0x20000, 0x2CEAF),
                                        (0x3040, 0x309F), (0x30A0, 0x30FF), (0xAC00, 0xD7AF)))
def count(text):
    n, inword = 0, False
    for c in text:
        if cjk(c): n += 1; inword = False
        elif c.isspace(): inword = False
        elif not inword: n += 1; inword = True
    return n
total = 0
for line in open(sys.argv[1], encoding="utf-8"):
    total += count(re.sub(r"^\s*(#+\s+|[-*+]\s+|\d+[.)]\s+)", "", line))
print(total)
PY
}
# Compares the stored times with the ones recorded before the notes were opened: a note whose
# created or updated time (or its document's updated_at) moved fails.
nd_same_times() {  # lang label before-file after-file [edited-title...]
    local lang=$1 label=$2
    local moved
    moved=$("$py" - "$3" "$4" "${@:5}" <<'PY'
import json, sys
def times(path):
    out = {}
    for l in open(path):
        n = json.loads(l)
        meta = (n.get("doc") or {}).get("meta") or {}
        out[n["id"]] = (n["title"], n["created"], n["updated"], meta.get("updated_at"))
    return out
before, after = times(sys.argv[1]), times(sys.argv[2])
edited = set(sys.argv[3:])
for nid, (title, created, updated, doc_updated) in before.items():
    if nid not in after:
        print("\"%s\" is no longer stored" % title); continue
    _, c2, u2, d2 = after[nid]
    if c2 != created: print("\"%s\" created %s -> %s" % (title, created, c2))
    if title in edited:
        if not u2 > updated: print("\"%s\" was edited but its updated time stayed %s" % (title, updated))
        continue
    if u2 != updated: print("\"%s\" updated %s -> %s (%+d ms)" % (title, updated, u2, u2 - updated))
    if doc_updated is not None and d2 != doc_updated: print("\"%s\" document updated_at %s -> %s" % (title, doc_updated, d2))
PY
)
    if [ -n "$moved" ]; then
        fail "$lang: $label: stored times moved though no note was edited (or stayed on an edited one):"; echo "$moved" | sed 's/^/    /'
    elif [ $# -gt 4 ]; then
        echo "[$lang] $label: only the edited note's updated time moved (${*:5})"
    else
        echo "[$lang] $label: no note's stored times moved"
    fi
}

# The sha256 of each note's files in the vault's notes folder, one line a file: id, name, sum.
nd_sums() {  # lang file
    "$py" - "$(nd_dir "$1")/notes" >"$2" <<'PY'
import hashlib, os, sys
for name in sorted(os.listdir(sys.argv[1])):
    path = os.path.join(sys.argv[1], name)
    if os.path.isfile(path):
        print(name.split(".")[0], name, hashlib.sha256(open(path, "rb").read()).hexdigest())
PY
}
# The note files written again since the sums were taken (the sums of the notes made before the
# start, the rest from the first file). Told, not failed: the stored times are what the walk
# holds the program to; a file sealed again with the same content is news for the report.
nd_rewritten() {  # lang label made-sums sums-before sums-now notes-file
    local lang=$1 label=$2 changed
    changed=$("$py" - "$3" "$4" "$5" "$6" <<'PY'
import json, sys
def sums(path):
    return {name: (nid, s) for nid, name, s in (l.split() for l in open(path))}
made, before, now = sums(sys.argv[1]), sums(sys.argv[2]), sums(sys.argv[3])
titles = {n["id"]: n["title"] for n in map(json.loads, open(sys.argv[4]))}
base = dict(before); base.update(made)
print(", ".join("\"%s\" (%s)" % (titles.get(nid, "?"), name) for name, (nid, s) in sorted(base.items())
                if name in now and now[name][1] != s))
PY
)
    [ -n "$changed" ] && echo "[$lang] $label: note files sealed again: $changed" ||
        echo "[$lang] $label: no note file sealed again"
}

# Reads the stored notes and compares their times with the recorded ones.
nd_compare() {  # lang label before-file file
    if nd_read "$1" "$4"; then nd_same_times "$@"
    else fail "$1: $2: the stored vault does not read: $(head -1 "$4.check.err")"; fi
}

# A prompt in front of the window: a dialog anywhere, or a push button outside the main
# window's own tree (the program's overlays and other windows). Prints what it says.
nd_prompt() {  # dumpfile
    "$py" - "$1" <<'PY'
import json, sys
objs = [json.loads(l) for l in open(sys.argv[1])]
tops = set()
for o in objs:
    outside = o["path"] and not (o["path"] == "0" or o["path"].startswith("0.0"))
    if o["role"] in ("dialog", "alert dialog", "file chooser") or (outside and o["role"] == "push button"):
        tops.add(o["path"].split(".")[0] + "." + o["path"].split(".")[1] if "." in o["path"] else o["path"])
for top in sorted(tops):
    print(" | ".join(o["name"] for o in objs if (o["path"] == top or o["path"].startswith(top + ".")) and o["name"]
                     and o["role"] in ("label", "push button", "dialog", "alert dialog", "static")))
PY
}
nd_page_tabs() {
    "$py" "$dump" --app Skerrow --wait 3 --showing --role "page tab" 2>/dev/null | "$py" -c '
import json, sys
print(", ".join(o["name"] + ("*" if "selected" in o["states"] else "") for o in map(json.loads, sys.stdin)))'
}

nd_launch() {  # lang [label]
    local lang=$1 dir; dir=$(nd_dir "$1")
    CHECK=notes_door${2:+-$2} launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(nd_pw)" "notes-door-${2:-unlock}" || return 1
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; return 1; }
    focus_window
    sleep 1
}

# Step 1: both files through the tab strip's More Options, "Import Documents...": the file
# dialog's name field takes the folder (Return goes there) and then the two names, quoted
# (ND_NAMES, ND_SHOT: other names and screenshot label).
nd_import() {  # lang folder
    local lang=$1 folder=$2 items="" try label=${ND_SHOT:-notes-door}
    for try in 1 2; do
        xdotool key Escape Escape ctrl+p; sleep 0.4
        if ! TAB_LIMIT=60 tab_to "push button" "More Options" "更多选项"; then fail "$lang: Tab never reaches the tab strip's More Options"; return 1; fi
        items=$(menu_after "$out/$lang-notes-door-more-menu.jsonl" space)
        [ -n "$items" ] && break
        xdotool key Escape; sleep 0.5
    done
    echo "[$lang] More Options: $items"
    if ! menu_pick "$items" "Import Documents..." "导入文档..."; then fail "$lang: More Options has no \"Import Documents...\""; xdotool key Escape; return 1; fi
    sleep 1.5
    if ! find_obj text "File name:" "文件名：" >/dev/null; then fail "$lang: \"Import Documents...\" opened no file dialog"; return 1; fi
    type_text "$folder/"; xdotool key Return; sleep 1
    # The names as in the folder the dialog now shows, quoted, as one picks several there.
    type_text "${ND_NAMES:-\"harbour-lights.md\" \"orchard-ledger.md\"}"; sleep 0.5
    shot "$out/$lang-$label-import-dialog.png"
    xdotool key Return
    ND_IMPORT_STARTED=$(date +%s.%N)
    local snack="" i
    for i in $(seq 12); do
        snack=$(FIND_TRIES=1 find_obj alert "Import complete*" "导入完成*") && break
        sleep 0.3
    done
    ND_IMPORT_SECONDS=$("$py" -c 'import sys, time; print("%.1f" % (time.time() - float(sys.argv[1])))' "$ND_IMPORT_STARTED")
    focus_window
    shot "$out/$lang-$label-imported.png"
    if [ -n "$snack" ]; then echo "[$lang] the import says: $(name_of "$snack")"
    else echo "[$lang] no \"Import complete\" message was read (it shows for 2 s)"; fi
}

# Step 2: the note opened from its list row shows its text and the word count of its text.
nd_open() {  # lang title file words...
    local lang=$1 title=$2 file=$3; shift 3
    focus_row "$lang" "$title" || return 1
    xdotool key Return; sleep 1.5
    local line
    if ! line=$(wait_editor_with "$1" 16); then
        shot "$out/$lang-notes-door-${ND_PHASE:-}open-$title.png"
        local shown; shown=$(find_obj text "Note text" "笔记正文" | "$py" -c 'import json,sys; l=sys.stdin.read(); print(json.loads(l).get("text","")[:160] if l.strip() else "(no editor)")')
        fail "$lang: \"$title\" opens without its text \"$1\"; the editor reads: $(printf '%q' "$shown")"
        return 1
    fi
    shot "$out/$lang-notes-door-${ND_PHASE:-}open-$title.png"
    local w missing=""
    for w in "$@"; do case "$(nd_text_of "$line")" in *"$w"*) ;; *) missing="$missing \"$w\"" ;; esac; done
    case "$(name_of "$line")" in "Note text"|"笔记正文") ;; *) fail "$lang: the text of \"$title\" shows in $(name_of "$line"), not the note text" ;; esac
    [ -z "$missing" ] && echo "[$lang] \"$title\" opens showing its heading, paragraph and list" ||
        fail "$lang: \"$title\" opens without$missing"
    # The status bar under the editor: "N words · P% scrolled" / "N 字 · 已浏览 P%".
    local want shownc="" status
    want=$(nd_expected_words "$file")
    for _ in $(seq 8); do
        status=$("$py" "$dump" --app Skerrow --wait 2 --showing --role label 2>/dev/null | "$py" -c '
import json, re, sys
for o in map(json.loads, sys.stdin):
    m = re.match(r"^(\d+) (words · |字 · )", o["name"])
    if m: print(m.group(1), o["name"], sep="\t"); break')
        shownc=${status%%$'\t'*}
        [ "$shownc" = "$want" ] && break
        sleep 0.5
    done
    if [ -z "$status" ]; then fail "$lang: no word count shown for \"$title\""
    elif [ "$shownc" = "$want" ]; then echo "[$lang] \"$title\": the status bar reads \"${status#*$'\t'}\" ($want words expected)"
    else fail "$lang: \"$title\": the status bar reads \"${status#*$'\t'}\", $want words expected"; fi
}
nd_text_of() { "$py" -c 'import json,sys; print(json.loads(sys.argv[1] or "{}").get("text", ""))' "$1"; }

# Step 3: a word of the note's text typed in the search lists the note.
nd_search() {  # lang word title
    local lang=$1 word=$2 title=$3 rows=""
    xdotool key Escape Escape ctrl+p; sleep 0.4
    type_text "$word"
    for _ in $(seq 8); do
        sleep 1
        rows=$("$py" "$dump" --app Skerrow --wait 2 --showing --role "list item" 2>/dev/null |
            "$py" -c 'import json,sys; print(" | ".join(json.loads(l)["name"] for l in sys.stdin))')
        case "$rows" in "$title, "*|*"| $title, "*|"$title") break ;; esac
    done
    shot "$out/$lang-notes-door-${ND_PHASE:-}search-$word.png"
    case "$rows" in
        "$title, "*|*"| $title, "*|"$title") echo "[$lang] searching \"$word\" lists \"$title\" ($rows)" ;;
        *) fail "$lang: searching \"$word\" does not list \"$title\"; the list reads: ${rows:-nothing}" ;;
    esac
}

# Step 4: the note's tab closed by Ctrl+W: no prompt, the tab is gone.
nd_close() {  # lang title
    local lang=$1 title=$2
    focus_row "$lang" "$title" || return 1
    xdotool key Return; sleep 1.5
    local before; before=$(nd_page_tabs)
    case ", $before," in *", $title*,"*) ;; *) fail "$lang: \"$title\" is not the open tab to close ($before)"; return 1 ;; esac
    xdotool key Escape; sleep 0.2; xdotool key ctrl+w; sleep 1.5
    local f="$out/$lang-notes-door-closed.jsonl"
    "$py" "$dump" --app Skerrow --wait 3 --showing >"$f" 2>/dev/null
    shot "$out/$lang-notes-door-closed.png"
    local prompt; prompt=$(nd_prompt "$f")
    if [ -n "$prompt" ]; then
        fail "$lang: closing \"$title\" (not edited) prompts: $prompt"
        xdotool key Escape; sleep 0.5
    else
        echo "[$lang] Ctrl+W closed \"$title\" with no prompt"
    fi
    local after; after=$(nd_page_tabs)
    echo "[$lang] tabs before: $before; after: $after"
    case ", $after," in *", $title,"*|*", $title*,"*) fail "$lang: the tab \"$title\" is still open after Ctrl+W" ;; esac
}

# Step 5: an edit of an open note: once its write has landed its tab shows no unsaved mark,
# Ctrl+W closes it asking nothing, and the stored document holds the words typed.
nd_edit_close() {  # lang title typed
    local lang=$1 title=$2 typed=$3
    focus_row "$lang" "$title" || return 1
    xdotool key Return; sleep 1.5
    xdotool key Escape ctrl+p; sleep 0.4
    if ! TAB_LIMIT=40 tab_to text "Note text" "笔记正文"; then fail "$lang: Tab never reaches the note text"; return 1; fi
    xdotool key ctrl+End Return; xdotool type --delay 15 "$typed"
    # The write lands 800 ms after the last key (2 s at most since the first).
    sleep 3
    local tabs
    tabs=$("$py" "$dump" --app Skerrow --wait 3 --showing --role "page tab" 2>/dev/null | "$py" -c '
import json, sys
print(" | ".join(o["name"] + (" [" + o["description"] + "]" if o["description"] else "") for o in map(json.loads, sys.stdin)))')
    shot "$out/$lang-notes-door-edited.png"
    case "$tabs" in
        *"Unsaved changes"*|*"有未保存的更改"*) fail "$lang: a tab is still marked unsaved after its write landed: $tabs" ;;
        *) echo "[$lang] the edit of \"$title\" landed; no tab is marked unsaved ($tabs)" ;;
    esac
    xdotool key Escape; sleep 0.2; xdotool key ctrl+w; sleep 1.5
    local f="$out/$lang-notes-door-edited-closed.jsonl" prompt
    "$py" "$dump" --app Skerrow --wait 3 --showing >"$f" 2>/dev/null
    prompt=$(nd_prompt "$f")
    if [ -n "$prompt" ]; then fail "$lang: closing \"$title\" after its edit landed prompts: $prompt"; xdotool key Escape; sleep 0.5
    else echo "[$lang] Ctrl+W closed the edited \"$title\" with no prompt"; fi
}

# Ctrl+Q through the quit confirmation (journey.sh's way).
nd_quit() {  # lang
    local lang=$1
    focus_window
    xdotool key Escape; sleep 0.2; xdotool key ctrl+q; sleep 1.5
    if find_obj "push button" "Quit" "退出" >/dev/null; then
        tab_to "push button" "Quit" "退出" && xdotool key space
    fi
    if ! program_ended "$lang" Ctrl+Q; then fail "$lang: Ctrl+Q did not quit"; stop_program; else echo "[$lang] Ctrl+Q quit the program"; fi
}

# Step 6: a Markdown table of 1,000 columns over 2,000 one-cell rows (14 KB) imported: the
# program answers while it imports and after, the import says the table was cut at the cell
# limit, the stored note holds the cut table (only the cells the file wrote) and the rows past
# the cut as text, and the note opens showing them; opening it writes nothing.
nd_wide() {  # lang folder
    local lang=$1 files=$2
    "$py" - "$files/wide-table.md" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    f.write("|" + "h|" * 1000 + "\n|" + "---|" * 1000 + "\n" + "|x|\n" * 2000)
PY
    echo "[$lang] wide-table.md: $(wc -c <"$files/wide-table.md") bytes"
    nd_launch "$lang" wide || { stop_program; return; }
    ND_NAMES='"wide-table.md"' ND_SHOT=notes-door-wide nd_import "$lang" "$files"
    # The summary comes first, then what was cut, in orange.
    local cut
    if cut=$(wait_snack "A table was cut at 250,000 cells" "表格超过 250,000 个单元格"); then
        echo "[$lang] the wide import says: $cut (summary read ${ND_IMPORT_SECONDS}s after the dialog closed)"
    else
        fail "$lang: the wide table's import does not say what it cut (summary read ${ND_IMPORT_SECONDS}s after the dialog closed)"
    fi
    shot "$out/$lang-notes-door-wide-cut.png"
    if showing_now "push button" "More Options" "更多选项"; then echo "[$lang] the window answers after the wide import"
    else fail "$lang: the window does not answer after the wide import"; fi
    local stored="$out/notes-door-$lang-6-wide.jsonl" opened="$out/notes-door-$lang-7-wide-opened.jsonl"
    if ! nd_read_until "$lang" "$stored" wide-table; then fail "$lang: the stored vault does not hold wide-table"; stop_program; return; fi
    local shape
    shape=$("$py" - "$stored" <<'PY'
import json, sys
for l in open(sys.argv[1]):
    n = json.loads(l)
    if n["title"] != "wide-table": continue
    body = (n.get("doc") or {}).get("doc") or {}
    blocks, root = body.get("blocks", {}), body.get("root", [])
    kinds = [blocks[i]["type"] for i in root]
    t = blocks[root[0]]["content"] if root else {}
    stored = sum(len(r) for r in t.get("cells", []))
    print("%s %sx%s stored %d cells, then %d %s" % (kinds[0] if kinds else "-", t.get("rows"), t.get("cols"), stored,
          len(kinds) - 1, "/".join(sorted(set(kinds[1:])))))
PY
)
    echo "[$lang] stored wide-table: $shape"
    case "$shape" in "table 250x1000 stored 1249 cells, then 1751 paragraph") ;;
        *) fail "$lang: the stored wide-table is not the cut table and its rows as text: $shape" ;; esac
    focus_row "$lang" wide-table || { stop_program; return; }
    xdotool key Return
    # The note text read over AT-SPI is its first 200 characters: the header row's cells.
    local head="" read="" i
    for i in $(seq 10); do
        read=$("$py" "$dump" --app Skerrow --wait 3 --showing --role text 2>/dev/null | "$py" -c '
import json, sys
for o in map(json.loads, sys.stdin):
    if o["name"] in ("Note text", "笔记正文"): print(json.dumps(o.get("text", "")[:200])); break')
        head=$("$py" -c 'import json, sys; t = json.loads(sys.argv[1] or "\"\""); print(t.count("h") if t.count("h") >= 50 and "h\th\th" in t else "")' "$read")
        [ -n "$head" ] && break
        sleep 2
    done
    if [ -n "$head" ]; then echo "[$lang] wide-table opens showing its table's header row ($head header cells in the text read)"
    else fail "$lang: wide-table opens without its table's header row in the note text (read: ${read:0:80})"; fi
    sleep 1
    shot "$out/$lang-notes-door-wide-open.png"
    local asked; asked=$(date +%s.%N)
    if FIND_TRIES=3 find_obj "push button" "More Options" "更多选项" >/dev/null; then
        echo "[$lang] the window answers with wide-table open ($("$py" -c 'import sys, time; print("%.1f" % (time.time() - float(sys.argv[1])))' "$asked") s to read its tree)"
    else fail "$lang: the window does not answer with wide-table open"; fi
    sleep 3
    nd_quit "$lang"
    nd_compare "$lang" "after wide-table was opened" "$stored" "$opened"
}

check_notes_door() {  # lang
    local lang=$1 dir; dir=$(nd_dir "$lang")
    local files="$out/notes-door-files-$lang"
    rm -rf "$dir" "$files"; mkdir -p "$files"
    printf '# Harbour lights\n\nThe quayside lanterns flicker over cobalt water.\n\n- first mooring rope\n- second mooring rope\n' >"$files/harbour-lights.md"
    printf '# Orchard ledger\n\nPersimmon branches bend under amber fruit.\n\n- ladder count\n- basket tally 苹果梨\n' >"$files/orchard-ledger.md"
    # Two notes made as the program makes them (index and document agree on their times): the
    # newer, made last, the program opens at the start; the other is never opened, so that a
    # write to it would not be one of an opening.
    cat >"$out/notes-door-$lang-notes.json" <<EOF
{"notes": [{"title": "Door untouched", "body": "Never opened"}, {"title": "Door seed", "body": "A seed note about marigold"}]}
EOF
    make_vault "$dir" "$(nd_pw)" "$out/notes-door-$lang-notes.json"
    local made="$out/notes-door-$lang-0-made.jsonl" imported="$out/notes-door-$lang-1-imported.jsonl"
    local before="$out/notes-door-$lang-before.jsonl"
    nd_read "$lang" "$made" || { fail "$lang: the made vault does not read: $(cat "$made.check.err")"; return; }
    local sums0="$out/notes-door-$lang-0-made.sums" sums1="$out/notes-door-$lang-1-imported.sums" sums
    nd_sums "$lang" "$sums0"

    nd_launch "$lang" || { stop_program; return; }
    echo "[$lang] tabs open at the start: $(nd_page_tabs)"
    nd_import "$lang" "$files"
    if ! nd_read_until "$lang" "$imported" harbour-lights orchard-ledger; then
        fail "$lang: the stored vault does not hold both imported notes (stored: $("$py" -c 'import json,sys; print(", ".join(json.loads(l)["title"] for l in open(sys.argv[1])))' "$imported"))"
    fi
    nd_sums "$lang" "$sums1"
    echo "[$lang] stored before any imported note is opened:"; nd_times "$imported"
    # The times to keep: the seed's as made (before the program opened it), the rest as imported.
    "$py" - "$made" "$imported" >"$before" <<'PY'
import json, sys
made = {json.loads(l)["id"]: l for l in open(sys.argv[1])}
for l in open(sys.argv[2]):
    print((made.get(json.loads(l)["id"]) or l).rstrip("\n"))
PY
    local stored; stored=$("$py" -c 'import json,sys
for l in open(sys.argv[1]):
    n = json.loads(l)
    if n["title"] in ("harbour-lights", "orchard-ledger"): print(n["title"], "text" if "text" in n else "doc", json.dumps(n.get("text", ""))[:100])' "$imported")
    echo "[$lang] stored imported notes: $stored"

    nd_open "$lang" harbour-lights "$files/harbour-lights.md" "quayside lanterns" "Harbour lights" "first mooring rope" "second mooring rope"
    nd_open "$lang" orchard-ledger "$files/orchard-ledger.md" "Persimmon branches" "Orchard ledger" "ladder count" "basket tally 苹果梨"

    # The seed's body word first: the search of text works at all.
    nd_search "$lang" marigold "Door seed"
    nd_search "$lang" quayside harbour-lights
    nd_search "$lang" persimmon orchard-ledger

    nd_close "$lang" harbour-lights

    local running="$out/notes-door-$lang-2-running.jsonl" quit="$out/notes-door-$lang-3-quit.jsonl"
    local restarted="$out/notes-door-$lang-4-restarted.jsonl"
    sleep 3
    nd_compare "$lang" "opened, searched and closed (still running)" "$before" "$running"
    sums="$out/notes-door-$lang-running.sums"; nd_sums "$lang" "$sums"; nd_rewritten "$lang" "opened, searched and closed (still running)" "$sums0" "$sums1" "$sums" "$before"
    nd_quit "$lang"
    nd_compare "$lang" "after the quit" "$before" "$quit"
    sums="$out/notes-door-$lang-quit.sums"; nd_sums "$lang" "$sums"; nd_rewritten "$lang" "after the quit" "$sums0" "$sums1" "$sums" "$before"
    echo "[$lang] stored after the quit:"; nd_times "$quit"

    if nd_launch "$lang" restart; then
        ND_PHASE=restarted- nd_open "$lang" harbour-lights "$files/harbour-lights.md" "quayside lanterns"
        ND_PHASE=restarted- nd_open "$lang" orchard-ledger "$files/orchard-ledger.md" "Persimmon branches"
        check_view "$lang" notes-door-restarted
        # Whether the search finds the imported text once the vault was opened again.
        ND_PHASE=restarted- nd_search "$lang" quayside harbour-lights
        sleep 3
        nd_quit "$lang"
    else
        stop_program
    fi
    nd_compare "$lang" "after a restart and both opened again" "$before" "$restarted"
    sums="$out/notes-door-$lang-restarted.sums"; nd_sums "$lang" "$sums"; nd_rewritten "$lang" "after a restart and both opened again" "$sums0" "$sums1" "$sums" "$before"
    echo "[$lang] stored after the restart:"; nd_times "$restarted"

    local edited="$out/notes-door-$lang-5-edited.jsonl"
    if nd_launch "$lang" edit; then
        nd_edit_close "$lang" orchard-ledger "kestrel feather $lang"
        nd_quit "$lang"
    else
        stop_program
    fi
    nd_compare "$lang" "after an edit of orchard-ledger" "$before" "$edited" orchard-ledger
    if "$py" -c 'import json,sys
for l in open(sys.argv[1]):
    n = json.loads(l)
    if n["title"] == "orchard-ledger": sys.exit(0 if sys.argv[2] in json.dumps(n, ensure_ascii=False) else 1)
sys.exit(1)' "$edited" "kestrel feather $lang"; then echo "[$lang] the stored orchard-ledger holds the words typed"
    else fail "$lang: the stored orchard-ledger does not hold \"kestrel feather $lang\""; fi

    nd_wide "$lang" "$files"
}
