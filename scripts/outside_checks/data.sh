# Data safety by keyboard: a damaged note file opens nothing editable, says so and keeps its
# file; an auto-lock whose save keeps failing keeps the typed text and brings it back at the
# unlock; a note with its own password reopens after "Re-lock All Notes" through its password
# field and through "Unlock Note"; text typed into a paragraph and into a table cell whose editor
# is still open survives a kill -9 two seconds later; a note whose table of formulas once froze
# the program opens with the program answering, and the next start is not held by it. Each
# step is read back from the stored vault as well.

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
        ' {"title": "Neighbour", "body": "A note that reads"}]' >"$out/damaged-notes.json"
    make_vault "$dir" "outside check pw" "$out/damaged-notes.json"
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
        if TAB_LIMIT=40 tab_to "push button" "Import Notes Package (.qvn)" "导入笔记包 (.qvn)"; then
            xdotool key space; sleep 2
            type_text "$pkg"; sleep 0.5
            xdotool key Return; sleep 0.5
            if "$py" "$dump" --app Skerrow --wait 1 --showing --role text 2>/dev/null | grep -qE '"name": "(File name:|文件名：)"'; then xdotool key Return; fi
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

# The editor's text fields in the showing tree whose text has the given words (JSON lines).
# The vault lives on a small tmpfs of its own (the application data folder, with the drafts, on
# the ordinary disk); the tmpfs is filled up after the note opened, so that every write of the
# note fails with "No space left on device" as on a real full disk.
data_autolock_failing_save() {  # lang
    local lang=$1
    local mnt="$out/full-disk-$lang" pw="full disk pw $lang"
    local typed="Typed on a full disk $lang 7341"
    local vault="$mnt/vault"
    # A disk of its own to fill needs a mount, which only root may make.
    if [ "$(id -u)" != 0 ]; then echo "[$lang] the full-disk walk is left out: mounting a tmpfs needs root"; return; fi
    mkdir -p "$mnt"
    mountpoint -q "$mnt" && umount "$mnt"
    if ! mount -t tmpfs -o size=8m,mode=0700 tmpfs "$mnt" 2>"$out/$lang-full-disk-mount.err"; then
        fail "$lang: no tmpfs for the full disk: $(cat "$out/$lang-full-disk-mount.err")"; return
    fi
    printf '{"notes": [{"title": "Full disk note", "body": "Written before the disk filled"}]}\n' >"$out/full-disk-notes.json"
    make_vault "$vault" "$pw" "$out/full-disk-notes.json"
    cp "$vault.password" "$out/full-disk-$lang.password"
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false,
 \"autoLockMinutes\": 1},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$pw" full-disk-unlock || { stop_program; umount "$mnt"; return; }
    local editor
    if ! editor=$(wait_editor_with "Written before the disk filled" 30); then
        fail "$lang: the note did not open in the editor"; stop_program; umount "$mnt"; return
    fi

    # The disk fills up.
    dd if=/dev/zero of="$mnt/filler" bs=64k 2>/dev/null
    echo "[$lang] the vault's disk is full: $(df -h --output=avail "$mnt" | tail -1 | tr -d ' ') left"
    click_obj "$editor"
    xdotool key ctrl+End Return; xdotool type --delay 25 "$typed"; sleep 0.5
    xdotool key ctrl+s; sleep 2
    if find_obj label "Save failed*" "保存失败*" >/dev/null; then
        echo "[$lang] the pane says: $(name_of "$(find_obj label "Save failed*" "保存失败*")")"
    else
        fail "$lang: no \"Save failed\" while the disk is full"
    fi
    shot "$out/$lang-full-disk-save-failed.png"

    echo "[$lang] waiting for the auto-lock (autoLockMinutes 1) while the saves fail…"
    local locked=""
    for _ in $(seq 50); do
        sleep 2
        if "$py" "$dump" --app Skerrow --wait 2 --showing --role "password text" 2>/dev/null | grep -q .; then locked=1; break; fi
    done
    if [ -z "$locked" ]; then
        fail "$lang: no unlock screen 100 s after the last input (autoLockMinutes 1)"; stop_program; umount "$mnt"; return
    fi
    sleep 1
    check_view "$lang" full-disk-locked
    local notice
    if notice=$(find_obj label "A note could not be saved before the lock.*" "锁定前有一篇笔记未能保存。*"); then
        echo "[$lang] the unlock screen says: $(name_of "$notice")"
    else
        fail "$lang: the unlock screen says nothing of the unsaved text"
    fi
    has_obj "$out/$lang-full-disk-locked.jsonl" "list item" "Full disk note*" && fail "$lang: the note list still shows after the auto-lock"
    local clear
    clear=$(grep -rl --binary-files=text -F "$typed" "$mnt" "$profile" "$out/program-$lang-data.log" 2>/dev/null)
    if [ -n "$clear" ]; then fail "$lang: the typed text is in the clear on disk while locked: $clear"
    else echo "[$lang] while locked the typed text is nowhere in the clear on disk (vault, profile, drafts, logs)"; fi

    # Space again; the unlock by keyboard brings the text back into the editor.
    rm -f "$mnt/filler"
    unlock_by_keyboard "$lang" "$pw" full-disk-relock || { stop_program; umount "$mnt"; return; }
    if editor=$(wait_editor_with "$typed" 30); then
        echo "[$lang] after the unlock the editor shows: $("$py" -c 'import json,sys; print(json.loads(sys.argv[1])["text"].replace(chr(10), " / ")[:160])' "$editor")"
    else
        fail "$lang: the typed text is not back in the editor after the unlock"
    fi
    local back
    if back=$(find_obj label "The unsaved text is back in the editor*" "未保存的内容已回到编辑器*"); then
        echo "[$lang] the snack bar says: $(name_of "$back")"
    else
        fail "$lang: nothing says the unsaved text is back"
    fi
    shot "$out/$lang-full-disk-back.png"
    # The retried write lands (2 s after the unlock); the quit then writes whatever is left. Ctrl+Q
    # in the editor makes a quote: the search field (Ctrl+F) has the keyboard when it is pressed.
    sleep 6
    xdotool key ctrl+f; sleep 0.3
    xdotool key ctrl+q; sleep 1.5
    if find_obj "push button" "Quit" "退出" >/dev/null && tab_to "push button" "Quit" "退出"; then
        xdotool key space
    else
        fail "$lang: Ctrl+Q from the search field asks nothing"
    fi
    program_ended "$lang" Ctrl+Q || { fail "$lang: the program did not quit"; stop_program; }

    # The stored vault: every note reads, and a fresh profile opens the note with the text.
    local checked
    checked=$("$bench" --check --vault "$vault" --password-file "$out/full-disk-$lang.password" 2>"$out/$lang-full-disk-check.err")
    echo "[$lang] vault_bench --check: $checked"
    "$py" -c 'import json,sys; r=json.loads(sys.argv[1]); sys.exit(0 if r["notes_read"] == 1 and not r["unreadable"]["notes"] else 1)' \
        "${checked:-null}" 2>/dev/null || fail "$lang: vault_bench --check does not read the note"
    local stored="$out/$lang-full-disk.note.json"
    if data_stored_note "$vault" "$out/$lang-full-disk-stored.jsonl" "Full disk note" >"$stored" &&
        TYPED=$typed "$py" -c 'import json, os, sys
sys.exit(0 if any(os.environ["TYPED"] in t for t in json.load(open(sys.argv[1]))["texts"]) else 1)' "$stored"; then
        echo "[$lang] the stored vault holds the typed text"
    else
        fail "$lang: the stored vault does not hold the typed text: $(cat "$stored" 2>/dev/null)"
    fi
    # A log of its own (the first run's stays beside it).
    CHECK=data-reopen launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$pw" full-disk-reopen || { stop_program; umount "$mnt"; return; }
    if editor=$(wait_editor_with "$typed" 30); then
        echo "[$lang] a fresh profile reads the note from the vault: $("$py" -c 'import json,sys; print(json.loads(sys.argv[1])["text"].replace(chr(10), " / ")[:160])' "$editor")"
    else
        fail "$lang: a fresh profile does not show the typed text (the note it shows: $(editor_with "Written before" | head -c 160))"
    fi
    shot "$out/$lang-full-disk-reopened.png"
    stop_program
    umount "$mnt"
}

# ---- a note with its own password after "Re-lock All Notes" -----------------------------------

data_note_password_reopen() {  # lang
    local lang=$1
    # Helpers of this walk (defined when it runs).
    # Waits for the pane's note password field; prints its JSON line.
    np_prompt() { FIND_TRIES=${1:-40} find_obj "password text" "Note Password" "笔记密码"; }
    # "Re-lock All Notes" from the command palette (Ctrl+Shift+P), by keyboard.
    np_relock_all() {  # lang
        local lang=$1
        xdotool key Escape ctrl+shift+p; sleep 0.8
        paste_text "$([ "$lang" = zh ] && echo "重新锁定所有笔记" || echo "Re-lock All Notes")"; sleep 0.6
        xdotool key Return; sleep 1.5
    }
    # Whether the pane shows the note's text now (the rich editor names its blocks' text).
    np_text_shows() {  # text
        "$py" "$dump" --app Skerrow --wait 3 --showing 2>/dev/null | grep -q -- "$1"
    }

    local dir="$out/np-vault-$lang" vpw="np outside pw" npw="diary pw 7"
    local title="Secret diary"
    # The plain note is the newer one: the vault opens on it, and the diary is opened from the list.
    local now=$(($(date +%s) * 1000))
    rm -rf "$dir" "$dir.password"
    cat >"$out/np-notes-$lang.json" <<EOF
[{"title": "Plain note", "body": "Nothing secret here", "updated": $now},
 {"title": "$title", "body": "Hidden line of the diary", "notePassword": "$npw", "notePasswordHint": "seven",
  "updated": $((now - 86400000))}]
EOF
    make_vault "$dir" "$vpw" "$out/np-notes-$lang.json"
    local id; id=$("$py" -c 'import json,sys
for l in open(sys.argv[1]):
    l = l.strip()
    if l.startswith("{"):
        o = json.loads(l)
        if o.get("index") == 1: print(o["id"])' "$dir.make_notes.log")
    [ -n "$id" ] || { fail "$lang: the note password vault names no id for \"$title\""; return; }
    CHECK=data-np launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$vpw" np-unlock || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the note password vault did not open"; stop_program; return; }
    sleep 1

    # 1. Opened from the list: the pane's password field, with the keyboard, names and hint.
    focus_row "$lang" "$title" || { stop_program; return; }
    xdotool key Return; sleep 1.5
    local field
    field=$(np_prompt) || { fail "$lang: opening \"$title\" shows no note password field"; shot "$out/$lang-np-no-field.png"; stop_program; return; }
    echo "[$lang] the pane offers the password field \"$(name_of "$field")\""
    has_state "$field" focused && echo "[$lang] the note password field has the keyboard" ||
        fail "$lang: the note password field does not take the keyboard when the note opens (focus: $(describe_focus))"
    showing_now label "Hint: seven" "提示：seven" && echo "[$lang] the hint shows" || fail "$lang: the note's hint does not show"
    check_view "$lang" np-prompt
    xdotool type --delay 20 "not the password"; xdotool key Return; sleep 2
    local err
    if err=$(FIND_TRIES=10 find_obj label "Incorrect note password*" "笔记密码不正确*"); then
        echo "[$lang] a wrong password says: $(name_of "$err")"
    else
        fail "$lang: a wrong note password shows no error"
    fi
    shot "$out/$lang-np-wrong.png"
    np_prompt 4 >/dev/null || fail "$lang: after a wrong password the field is gone"
    xdotool type --delay 20 "$npw"; xdotool key Return; sleep 2.5
    if np_prompt 4 >/dev/null; then fail "$lang: the right note password leaves the field showing"
    else echo "[$lang] the right password opens the note"; fi
    np_text_shows "Hidden line of the diary" && echo "[$lang] its text reads over AT-SPI" ||
        echo "[$lang] (its text is not in the accessible tree; see the screenshot)"
    shot "$out/$lang-np-open.png"
    # An edit, saved, read back from the vault at the end.
    xdotool key ctrl+End; xdotool type --delay 20 " typed after unlock"; sleep 0.5
    xdotool key ctrl+s; sleep 2

    # 2. Re-lock All Notes, then the password field again.
    np_relock_all "$lang"
    shot "$out/$lang-np-relocked.png"
    if showing_now label "All notes have been re-locked*" "所有笔记已重新锁定*" ||
        showing_now alert "All notes have been re-locked*" "所有笔记已重新锁定*"; then
        echo "[$lang] the re-lock says so"
    fi
    np_text_shows "typed after unlock" && fail "$lang: the note's text still shows after Re-lock All Notes"
    focus_row "$lang" "$title" || { stop_program; return; }
    xdotool key Return; sleep 1.5
    if field=$(np_prompt); then
        echo "[$lang] after the re-lock the pane offers the password field again"
        has_state "$field" focused || fail "$lang: after the re-lock the password field does not take the keyboard"
        check_view "$lang" np-prompt-relocked
        xdotool type --delay 20 "$npw"; xdotool key Return; sleep 2.5
        np_prompt 4 >/dev/null && fail "$lang: the password typed after the re-lock does not open the note" ||
            echo "[$lang] the password typed after the re-lock opens the note"
        shot "$out/$lang-np-reopened.png"
    else
        fail "$lang: after Re-lock All Notes the note offers no password field"
        shot "$out/$lang-np-relocked-nofield.png"
    fi

    # 3. Re-locked again: "Unlock Note" from the row's menu asks and opens.
    np_relock_all "$lang"
    focus_row "$lang" "$title" || { stop_program; return; }
    xdotool key Return; sleep 1.5
    np_prompt >/dev/null || fail "$lang: the second re-lock shows no password field"
    focus_row "$lang" "$title" || { stop_program; return; }
    local items; items=$(menu_after "$out/$lang-np-menu.jsonl" Menu)
    echo "[$lang] the row menu: $items"
    if menu_pick "$items" "Unlock Note" "解锁笔记"; then
        sleep 1.5
        if field=$(np_prompt); then
            shot "$out/$lang-np-unlock-dialog.png"
            local dump_f="$out/$lang-np-unlock-dialog.jsonl"
            "$py" "$dump" --app Skerrow --wait 3 --showing >"$dump_f" 2>/dev/null
            has_obj "$dump_f" label "Unlock Note" "解锁笔记" && echo "[$lang] \"Unlock Note\" asks in its dialog" ||
                fail "$lang: the dialog of \"Unlock Note\" is not titled so"
            # The pane's field stays behind the dialog: the one with the keyboard is the dialog's.
            case "$(describe_focus)" in
                "password text 'Note Password'"|"password text '笔记密码'") echo "[$lang] the dialog's password field has the keyboard" ;;
                *) fail "$lang: the Unlock Note dialog's field does not take the keyboard (focus: $(describe_focus))" ;;
            esac
            xdotool type --delay 20 "wrong again"; xdotool key Return; sleep 2
            FIND_TRIES=10 find_obj label "Incorrect note password*" "笔记密码不正确*" >/dev/null &&
                echo "[$lang] the dialog says a wrong password is wrong" || fail "$lang: the dialog shows no error for a wrong password"
            xdotool type --delay 20 "$npw"; xdotool key Return; sleep 3
            np_prompt 4 >/dev/null && fail "$lang: \"Unlock Note\" with the right password leaves a password field" ||
                echo "[$lang] \"Unlock Note\" opened the note"
            shot "$out/$lang-np-unlocked-by-menu.png"
        else
            fail "$lang: \"Unlock Note\" asks for no password"
        fi
    else
        fail "$lang: the row menu has no \"Unlock Note\""
        xdotool key Escape
    fi
    stop_program

    # Read back: the note keeps its password and holds the text typed after the unlock.
    local read
    read=$("$build/bench/home_tool" --vault "$dir" --password-file "$dir.password" --call read_primary_json \
        "{\"note_id\": \"$id\", \"np_password\": \"$npw\"}" 2>/dev/null)
    case "$read" in
        *"typed after unlock"*) echo "[$lang] the vault holds the text typed after the unlock" ;;
        *) fail "$lang: the vault does not hold the text typed after the unlock: $(echo "$read" | cut -c1-200)" ;;
    esac
    read=$("$build/bench/home_tool" --vault "$dir" --password-file "$dir.password" --call read_primary_json \
        "{\"note_id\": \"$id\"}" 2>/dev/null)
    case "$read" in
        *"typed after unlock"*|*"Hidden line"*) fail "$lang: the note reads without its password" ;;
        *) echo "[$lang] without its password the note does not read: $(echo "$read" | cut -c1-120)" ;;
    esac
}

# ---- kill -9 after a pause in typing ------------------------------------------------------------

# The stored vault read by vault_bench into a notes file; prints the note's paragraph texts and
# its table's cell texts as JSON ({"texts": [...], "cells": [[...], ...]}) for the title.
data_stored_note() {  # dir notes-file title
    "$bench" --check --vault "$1" --password-file "$1.password" --notes-out "$2" >"$2.check.json" 2>"$2.check.err" || return 1
    "$py" - "$2" "$3" <<'PY'
import json, sys
for l in open(sys.argv[1]):
    n = json.loads(l)
    if n.get("title") != sys.argv[2]:
        continue
    body = (n.get("doc") or {}).get("doc") or {}
    texts, cells = [], []
    for bid in body.get("root") or []:
        b = (body.get("blocks") or {}).get(bid) or {}
        c = b.get("content") or {}
        if b.get("type") == "table":
            cells = [[(x or {}).get("text", "") for x in row] for row in c.get("cells") or []]
        elif isinstance(c.get("text"), str):
            texts.append(c["text"])
    print(json.dumps({"texts": texts, "cells": cells}, ensure_ascii=False))
PY
}

# For each case the program starts on the vault, the note opens by keyboard, words are typed
# (into the note's last paragraph, or into a table cell whose editor stays open), and 2 s after
# the last key the program is killed with SIGKILL: the stored vault holds every word. A cell
# edit cancelled by Escape once its words were saved leaves the stored cell as it was.
data_kill_typing() {  # lang
    local lang=$1 dir="$out/kill-$lang" pw="kill walk pw"
    rm -rf "$dir" "$dir.password"
    cat >"$out/kill-notes-$lang.json" <<'JSON'
{"notes": [{"title": "Kill table", "body": "Kill walk\n\n| Item | Note |\n|---|---|\n| one | first |\n| two | second |\n\nAfter the table.\n"}]}
JSON
    make_vault "$dir" "$pw" "$out/kill-notes-$lang.json"
    local case words
    for case in paragraph cell cancelled; do
        words="$case $lang alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike"
        # The first case keeps the storage log: its plain lines go to the profile, not the vault.
        local storage_log=false
        [ "$case" = paragraph ] && storage_log=true
        CHECK=data-kill-$case launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"storageLogEnabled\": $storage_log},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
        unlock_by_keyboard "$lang" "$pw" "kill-$case-unlock" || { stop_program; continue; }
        find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the kill walk's vault did not open"; stop_program; continue; }
        focus_window; sleep 1
        focus_row "$lang" "Kill table" || { stop_program; continue; }
        xdotool key Return; sleep 2
        # On a loaded machine the note can take longer than the pause to open.
        find_obj text "Note text" "笔记正文" >/dev/null || { fail "$lang: the note Kill table did not open"; stop_program; continue; }
        if [ "$case" = paragraph ]; then
            xdotool key Escape ctrl+p; sleep 0.4
            if ! TAB_LIMIT=40 tab_to text "Note text" "笔记正文"; then fail "$lang: Tab never reaches the note's text"; stop_program; continue; fi
            xdotool key ctrl+End
            xdotool type --delay 30 " $words"
        else
            # The cancelled edit is of the other cell, which no case before wrote.
            local cell target=first
            [ "$case" = cancelled ] && target=second
            if ! cell=$(FIND_TRIES=20 find_obj "table cell" "$target"); then
                fail "$lang: no table cell \"$target\" in the kill walk's note"; stop_program; continue
            fi
            click_obj "$cell"; sleep 0.5
            xdotool key End
            xdotool type --delay 30 " $words"; sleep 0.3
            local field
            field=$("$py" "$dump" --app Skerrow --wait 2 --showing --role text 2>/dev/null | "$py" -c '
import json, sys
for o in map(json.loads, sys.stdin):
    if o["name"] in ("Cell editor", "单元格编辑器"):
        print(o.get("text", "")); break')
            [ "$field" = "$target $words" ] && echo "[$lang] the open cell editor holds \"$field\"" ||
                fail "$lang: the cell editor holds $(printf '%q' "$field"), wanted \"$target $words\""
            # Cancelled after the words were saved: Escape puts the stored cell back.
            if [ "$case" = cancelled ]; then
                sleep 2; xdotool key Escape; sleep 0.3
                showing_now text "Cell editor" "单元格编辑器" && fail "$lang: Escape leaves the cell editor open"
            fi
        fi
        sleep 2
        shot "$out/$lang-kill-$case-before.png"
        kill -9 "$ppid"; gone_told=$ppid; wait "$ppid" 2>/dev/null
        echo "[$lang] killed with SIGKILL 2 s after the last key ($case)"
        local stored="$out/$lang-kill-$case.note.json"
        if ! data_stored_note "$dir" "$out/$lang-kill-$case.jsonl" "Kill table" >"$stored"; then
            fail "$lang: after the kill the vault does not read: $(head -1 "$out/$lang-kill-$case.jsonl.check.err")"; continue
        fi
        if [ "$case" = paragraph ]; then
            local logs; logs=$(ls "$profile/data/skerrow-notes/logs/"storage-*.log 2>/dev/null | head -1)
            if [ -e "$dir/logs" ]; then fail "$lang: the storage log was written inside the vault: $(ls "$dir/logs")"
            elif [ -z "$logs" ] || ! grep -q "action=readPJ" "$logs"; then fail "$lang: the storage log was on and no log of the vault is in the profile"
            else echo "[$lang] the storage log is kept in the profile ($(basename "$logs"), $(wc -l <"$logs") lines), none in the vault"; fi
            WORDS=$words "$py" -c 'import json, os, sys
t = json.load(open(sys.argv[1]))["texts"]
sys.exit(0 if any(x.endswith(" " + os.environ["WORDS"]) for x in t) else 1)' "$stored" &&
                echo "[$lang] the stored note holds the words typed into the paragraph" ||
                fail "$lang: after the kill the stored paragraphs are $(cat "$stored")"
        elif [ "$case" = cancelled ]; then
            "$py" -c 'import json, sys
c = json.load(open(sys.argv[1]))["cells"]
sys.exit(0 if len(c) > 2 and len(c[2]) > 1 and c[2][1] == "second" else 1)' "$stored" &&
                echo "[$lang] after Escape the stored cell is \"second\" again" ||
                fail "$lang: after Escape and the kill the stored table is $(cat "$stored"), wanted \"second\" in B3"
        else
            WORDS=$words "$py" -c 'import json, os, sys
c = json.load(open(sys.argv[1]))["cells"]
sys.exit(0 if len(c) > 1 and len(c[1]) > 1 and c[1][1] == "first " + os.environ["WORDS"] else 1)' "$stored" &&
                echo "[$lang] the stored table holds the words typed into the open cell: \"first $words\"" ||
                fail "$lang: after the kill the stored table is $(cat "$stored"), wanted \"first $words\" in B2"
        fi
    done
}

# ---- a note whose formulas froze the program ----------------------------------------------------

# How long one answer of the program over AT-SPI takes, in ms (its UI thread answers it).
data_answer_ms() {
    local t0 t1
    t0=$(date +%s%N)
    "$py" "$dump" --app Skerrow --wait 5 --max-depth 2 >/dev/null 2>&1
    t1=$(date +%s%N)
    echo $(((t1 - t0) / 1000000))
}

# Probes the program's answers for a few seconds: fails when one takes more than a second
# beyond the quiet one measured before (the probe's own start-up).
data_answers_within_a_second() {  # lang what base-ms
    local lang=$1 what=$2 base=$3 worst=0 ms
    for _ in $(seq 6); do
        ms=$(data_answer_ms)
        [ "$ms" -gt "$worst" ] && worst=$ms
        sleep 0.5
    done
    if [ "$worst" -le $((base + 1000)) ]; then echo "[$lang] $what: the program answers (slowest answer ${worst} ms, quiet ${base} ms)"
    else fail "$lang: $what: an answer took ${worst} ms (quiet ${base} ms)"; fi
}

# A 200 x 200 table whose every cell is =SUM(A1:GR200): it opens, the program keeps answering,
# and the next start, which opens that note again, is not held by it.
data_frozen_note() {  # lang
    local lang=$1 dir="$out/frozen-$lang" pw="frozen walk pw"
    rm -rf "$dir" "$dir.password"
    local now=$(($(date +%s) * 1000))
    "$py" - "$out/frozen-notes-$lang.json" "$now" <<'PY'
import json, sys
row = "| " + " | ".join(["=SUM(A1:GR200)"] * 200) + " |"
body = "Frozen sums\n\n" + row + "\n" + "|" + "---|" * 200 + "\n" + "\n".join([row] * 199) + "\n\nAfter the sums.\n"
now = int(sys.argv[2])
json.dump({"notes": [{"title": "Calm note", "body": "Nothing to compute", "updated": now},
                     {"title": "Frozen sums", "body": body, "updated": now - 86400000}]}, open(sys.argv[1], "w"))
PY
    make_vault "$dir" "$pw" "$out/frozen-notes-$lang.json"
    local settings="\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    CHECK=data-frozen launch "$lang" "$settings"
    unlock_by_keyboard "$lang" "$pw" frozen-unlock || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the frozen walk's vault did not open"; stop_program; return; }
    focus_window; sleep 1
    local base; base=$(data_answer_ms)
    focus_row "$lang" "Frozen sums" || { stop_program; return; }
    xdotool key Return; sleep 1
    local table want
    [ "$lang" = zh ] && want="表格，200 × 200" || want="Table, 200 × 200"
    if table=$(FIND_TRIES=20 find_obj table "$want"); then echo "[$lang] the note opened: \"$(name_of "$table")\""
    else fail "$lang: no showing \"$want\" after opening the note"; fi
    data_answers_within_a_second "$lang" "the frozen note open" "$base"
    shot "$out/$lang-frozen-open.png"
    # The keyboard still works: the search field takes the title of the other note.
    xdotool key Escape ctrl+p; sleep 0.4
    type_text "Calm"; sleep 1
    showing_now "list item" "Calm note*" && echo "[$lang] the search answers while the note is open" ||
        fail "$lang: the search does not list \"Calm note\" while the frozen note is open"
    xdotool key Escape
    stop_program

    # The next start opens the note it was on: the vault opens and the program answers.
    CHECK=data-frozen-next launch "$lang" "$settings"
    unlock_by_keyboard "$lang" "$pw" frozen-next-unlock || { stop_program; return; }
    if find_obj "push button" "Tags" "标签" >/dev/null; then echo "[$lang] the next start opened the vault"
    else fail "$lang: the next start is held: the vault did not open"; stop_program; return; fi
    focus_window; sleep 1
    FIND_TRIES=20 find_obj table "$want" >/dev/null && echo "[$lang] the next start shows the note again" ||
        echo "[$lang] (the next start shows another note)"
    data_answers_within_a_second "$lang" "the next start" "$base"
    shot "$out/$lang-frozen-next.png"
    stop_program
    # The note is stored as it was: 200 rows of 200 formulas.
    local stored="$out/$lang-frozen.note.json"
    if data_stored_note "$dir" "$out/$lang-frozen.jsonl" "Frozen sums" >"$stored"; then
        "$py" -c 'import json, sys
c = json.load(open(sys.argv[1]))["cells"]
sys.exit(0 if len(c) == 200 and all(len(r) == 200 and all(x == "=SUM(A1:GR200)" for x in r) for r in c) else 1)' "$stored" &&
            echo "[$lang] the stored table still holds its 40,000 formulas" ||
            fail "$lang: the stored table is no longer 200 x 200 cells of =SUM(A1:GR200)"
    else
        fail "$lang: the frozen walk's vault does not read: $(head -1 "$out/$lang-frozen.jsonl.check.err")"
    fi
}

# DATA_WALKS: the walks to run (names after "data_"), all of them by default.
check_data() {  # lang
    local lang=$1 walk
    for walk in ${DATA_WALKS:-damaged_note autolock_failing_save note_password_reopen damaged_settings kill_typing frozen_note}; do
        "data_$walk" "$lang"
    done
}

# ---- a settings file that cannot be read at start ------------------------------------------------

# The settings file is cut short before the launch: the first screen says that it could not be
# read, names the kept copy and that defaults are in use, and offers the vault the cut file still
# names; the offer is reached and used by keyboard. The copy keeps the damaged bytes, and the
# next start (the notice seen, a good file written) says nothing.
data_damaged_settings() {  # lang
    local lang=$1 pw="outside check pw"
    notes_vault
    profile="$out/profile-$lang-damaged-settings"
    rm -rf "$profile"; mkdir -p "$profile/config" "$profile/data/skerrow-notes" "$profile/home"
    local file="$profile/data/skerrow-notes/app_settings.json"
    printf '{"app":{"locale":"%s","autoBackupEnabled":false},"vault_registry":{"lastUsed":"%s","recents":["%s"]},"ui_editor":{"mode":"li' \
        "$lang" "$vault" "$vault" >"$file"
    cp "$file" "$out/$lang-damaged-settings.bytes"
    # The language of the defaults is the system's.
    local locale=en_US.UTF-8; [ "$lang" = zh ] && locale=zh_CN.UTF-8
    start_with_profile() {
        HOME="$profile/home" XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" \
            LANG=$locale LC_ALL=$locale LANGUAGE="" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb \
            "$program" >>"$out/program-$lang-damaged-settings.log" 2>&1 &
        ppid=$!
        own_pid "$ppid"
    }
    start_with_profile

    local open
    open=$(find_obj "push button" "Open \"*" "打开“*") || { fail "$lang: no vault offered on the first screen after a damaged settings file"; stop_program; return; }
    focus_window
    local kept; kept=$(ls "$profile/data/skerrow-notes/" | grep '^app_settings\.json\.damaged-' | head -1)
    if [ -z "$kept" ]; then fail "$lang: the damaged settings file was not kept"; else
        cmp -s "$profile/data/skerrow-notes/$kept" "$out/$lang-damaged-settings.bytes" &&
            echo "[$lang] the damaged settings file is kept byte for byte as $kept" ||
            fail "$lang: the kept copy $kept differs from the damaged file"
    fi
    local f="$out/$lang-damaged-settings.jsonl"
    "$py" "$dump" --app Skerrow --wait 5 --showing >"$f" 2>/dev/null
    shot "$out/$lang-damaged-settings.png"
    local said; said=$(names_in "$f" label | tr ',' '\n' | grep -E "settings file|设置文件|kept as|保留为" | tr '\n' ' ')
    echo "[$lang] notice: $said"
    case "$lang" in
        zh) echo "$said" | grep -q "无法读取设置文件" && echo "$said" | grep -q "当前使用默认设置" ||
                fail "$lang: the notice does not say that the file could not be read and defaults are in use" ;;
        *) echo "$said" | grep -q "could not be read" && echo "$said" | grep -q "Default settings are in use" ||
               fail "$lang: the notice does not say that the file could not be read and defaults are in use" ;;
    esac
    [ -n "$kept" ] && { echo "$said" | grep -qF "$kept" || fail "$lang: the notice does not name the kept copy $kept"; }
    echo "[$lang] offered: $(name_of "$open")"
    local u; u=$(unnamed "$f")
    [ -n "$u" ] && { fail "$lang damaged settings: controls without a name:"; echo "$u"; }

    # By keyboard: the offer has the focus at the start (else Tab reaches it); Return opens it.
    if TAB_LIMIT=12 tab_to "push button" "Open \"*" "打开“*"; then
        echo "[$lang] the keyboard is on the offered vault: $(describe_focus)"
        xdotool key Return; sleep 1
        if unlock_by_keyboard "$lang" "$pw" damaged-settings-unlock; then
            if find_obj "push button" "Switch Vault · *" "切换笔记库 · *" >/dev/null; then
                echo "[$lang] the offered vault opened"
                shot "$out/$lang-damaged-settings-opened.png"
                showing_now "push button" "Dismiss" "知道了" && fail "$lang: the notice stays after the offered vault opened"
            else
                fail "$lang: the offered vault did not open"
            fi
        fi
    else
        fail "$lang: Tab does not reach the offered vault"
    fi
    stop_program

    # The next start: the notice was seen and a good file exists; it does not come back.
    [ -f "$file" ] && "$py" -c 'import json,sys; json.load(open(sys.argv[1]))' "$file" ||
        fail "$lang: no good settings file after the offered vault opened"
    start_with_profile
    if find_obj "password text" "*" >/dev/null; then
        showing_now "push button" "Dismiss" "知道了" && fail "$lang: the settings notice came back at the next start" ||
            echo "[$lang] the next start is quiet (unlock screen of the vault used last)"
        shot "$out/$lang-damaged-settings-next.png"
    else
        fail "$lang: the next start did not come to the unlock screen of the vault used last"
    fi
    stop_program
    [ "$(ls "$profile/data/skerrow-notes/" | grep -c '^app_settings\.json\.damaged-')" = 1 ] ||
        fail "$lang: the next start kept another copy"
}
