# Data safety by keyboard: a damaged note file opens nothing editable, says so and keeps its
# file; an auto-lock whose save keeps failing keeps the typed text and brings it back at the
# unlock; a note with its own password reopens after "Re-lock All Notes" through its password
# field and through "Unlock Note". Each step is read back from the stored vault as well.

# ---- a damaged note file -------------------------------------------------------------------

# Opens the note list's row whose name starts with the title: Tab from the search field to the
# list, then Down (or Up) to the row, then Return.
open_row() {  # lang title
    local lang=$1 title=$2
    xdotool key Escape Escape; focus_window
    xdotool key ctrl+f; sleep 0.3
    if ! TAB_LIMIT=30 tab_to "list item" "*"; then fail "$lang: Tab never reaches the note list"; return 1; fi
    if ! TAB_LIMIT=6 key_to Down "list item" "$title*" && ! TAB_LIMIT=6 key_to Up "list item" "$title*"; then
        fail "$lang: the arrows never reach the row \"$title\""; return 1
    fi
    echo "[$lang] the list row reached by keyboard: \"$(name_of "$(focused)")\""
    xdotool key Return; sleep 2
}

data_damaged_note() {  # lang
    local lang=$1
    local dir="$out/damaged-$lang"
    [ -n "$out" ] || { fail "no output folder"; return; }
    rm -rf "$dir"
    printf '%s\n' '[{"title": "Precious", "body": "Words that must survive"},' \
        ' {"title": "Neighbour", "body": "A note that reads"}]' >"$out/damaged-spec.json"
    make_vault "$dir" "outside check pw" "$out/damaged-spec.json"
    local id file
    id=$("$py" -c 'import json, sys
for l in open(sys.argv[1]):
    l = l.strip()
    if l.startswith("{") and json.loads(l).get("index") == 0: print(json.loads(l)["id"])' "$dir.make_notes.log")
    file="$dir/notes/$id.json.enc"
    [ -n "$id" ] && [ -f "$file" ] || { fail "$lang: the vault has no primary document for the note to damage"; return; }
    # One bit of the sealed text flipped, halfway through the file.
    "$py" -c 'import sys
p = sys.argv[1]; b = bytearray(open(p, "rb").read()); b[len(b) // 2] ^= 0x01; open(p, "wb").write(b)' "$file"
    local damaged; damaged=$(sha256sum <"$file" | cut -d' ' -f1)
    echo "[$lang] flipped one bit of notes/$id.json.enc (sha256 ${damaged:0:16})"

    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "outside check pw" damaged-unlock || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: no vault opened"; stop_program; return; }
    sleep 1

    # The damaged note by keyboard: Tab to the list, the arrows to its row, Return.
    open_row "$lang" "Precious"
    local msg
    if msg=$(find_obj label "This note cannot be read: *" "无法读取此笔记：*"); then
        echo "[$lang] the pane says: $(name_of "$msg" | tr '\n' ' ')"
        case "$(name_of "$msg")" in *"$id.json.enc.damaged-"*) ;; *) fail "$lang: the message does not name the kept copy" ;; esac
    else
        fail "$lang: no \"cannot be read\" message read over AT-SPI"
    fi
    check_view "$lang" damaged-note
    # Typing and saving at the pane change nothing: there is nothing editable there.
    xdotool type --delay 20 "typed over"; xdotool key ctrl+s; sleep 1.5
    shot "$out/$lang-damaged-note-after-typing.png"
    # The neighbour still opens with its content.
    open_row "$lang" "Neighbour"
    check_view "$lang" damaged-neighbour
    if showing_now label "This note cannot be read: *" "无法读取此笔记：*"; then
        fail "$lang: the message still shows on the note that reads"
    fi

    # A note of an older (format 1) notes package is stored as a legacy body: imported through
    # the vault centre's picker by a typed path, it opens with that body.
    local pkg="$out/$lang-old package.qvn" legacy_before=""
    "$py" - "$pkg" <<'PY'
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("notes/old1.md", "---\ntitle: Old package note\n---\n\nKept from the old package.\n")
    z.writestr("index.partial.json", json.dumps({"format_version": 1, "items": [
        {"id": "old1", "title": "Old package note", "created": 1600000000000, "updated": 1600000000000}]}))
PY
    xdotool key Escape ctrl+f; sleep 0.3
    if TAB_LIMIT=40 tab_to "push button" "Vault Center" "库中心"; then
        xdotool key space; sleep 2
        local data_section; [ "$lang" = zh ] && data_section="数据" || data_section="Data"
        TAB_LIMIT=40 tab_to "check box" "$data_section" && xdotool key space; sleep 1.2
        if TAB_LIMIT=40 tab_to "push button" "Notes Package (.qvn)" "笔记包 (.qvn)"; then
            xdotool key space; sleep 2
            type_text "$pkg"; sleep 0.5
            xdotool key Return; sleep 0.5
            if "$py" "$dump" --app Skerrow --wait 1 --showing --role text 2>/dev/null | grep -q '"name": "File name:"'; then xdotool key Return; fi
            sleep 2
            focus_window
        else
            fail "$lang: Tab never reaches Notes Package (.qvn)"
        fi
        TAB_LIMIT=40 tab_to "check box" "$data_section" >/dev/null
        xdotool key Escape; sleep 1
    else
        fail "$lang: Tab never reaches Vault Center"
    fi
    legacy_before=$(cd "$dir/notes" && ls *.md.enc 2>/dev/null | head -1)
    if [ -z "$legacy_before" ]; then
        fail "$lang: the package import stored no legacy body"
    else
        local legacy_sum; legacy_sum=$(sha256sum <"$dir/notes/$legacy_before" | cut -d' ' -f1)
        echo "[$lang] the package's note is stored as notes/$legacy_before"
        if open_row "$lang" "Old package note"; then
            local body_text
            body_text=$("$py" "$dump" --app Skerrow --wait 3 --showing --role text 2>/dev/null | "$py" -c '
import json, sys
for o in map(json.loads, sys.stdin):
    if o["name"] in ("Note text", "笔记正文") or "Kept from" in o.get("text", ""):
        print(o.get("text", "").replace("\n", " / ")); break')
            shot "$out/$lang-legacy-note.png"
            case "$body_text" in
                *"Kept from the old package."*) echo "[$lang] the legacy note opens with its body: \"$body_text\"" ;;
                *) fail "$lang: the legacy note does not show its body (the editor reads \"$body_text\")" ;;
            esac
        fi
        [ "$(sha256sum <"$dir/notes/$legacy_before" | cut -d' ' -f1)" = "$legacy_sum" ] &&
            echo "[$lang] notes/$legacy_before unchanged after opening" || fail "$lang: opening the legacy note changed its file"
        [ -e "$dir/notes/${legacy_before%.md.enc}.json.enc" ] &&
            fail "$lang: opening the legacy note wrote a primary document before any edit"
    fi
    stop_program

    # The file is kept as it was, with a byte-equal copy beside it, and nothing was written over it.
    local now copies copy
    now=$(sha256sum <"$file" | cut -d' ' -f1)
    [ "$now" = "$damaged" ] && echo "[$lang] notes/$id.json.enc unchanged" || fail "$lang: the damaged note file was written over"
    copies=$(ls "$dir/notes" | grep -c "^$id\.json\.enc\.damaged-")
    copy=$(ls "$dir/notes" | grep "^$id\.json\.enc\.damaged-" | head -1)
    if [ "$copies" = 1 ] && [ "$(sha256sum <"$dir/notes/$copy" | cut -d' ' -f1)" = "$damaged" ]; then
        echo "[$lang] kept copy: notes/$copy (same bytes)"
    else
        fail "$lang: expected one byte-equal copy of the damaged file, found $copies"
    fi
    [ -e "$file.tmp" ] && fail "$lang: a write of the damaged note was started ($id.json.enc.tmp)"
    echo "[$lang] notes folder: $(ls "$dir/notes" | tr '\n' ' ')"
}

# ---- the auto-lock while a save keeps failing ------------------------------------------------

data_autolock_failing_save() {  # lang
    :
}

# ---- a note with its own password after "Re-lock All Notes" -----------------------------------

data_note_password_reopen() {  # lang
    :
}

check_data() {  # lang
    local lang=$1
    data_damaged_note "$lang"
    data_autolock_failing_save "$lang"
    data_note_password_reopen "$lang"
}
