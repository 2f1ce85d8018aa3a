# What sync sees of a vault, from outside: a vault made by vault_bench --make-notes gets a base
# index from sync_tool scan --save-base (as after a round) and is copied with its times; the
# running program opens one note of the copy by keyboard, types a word into it and quits. Then
# sync_tool scan on the copy reports exactly that note file hashed again and every other file
# reused, and the note's stored text (read back with vault_bench --check) holds the word. A second
# copy gets a new paragraph in the same note; sync_tool merge-note of the two copies over the
# original gives a note whose stored text holds both edits. Last,
# a remote index sealed under the vault's key with a "../" key: sync_tool index lists the sound
# entries and reports that key dropped; an index sealed under another vault's key is refused
# with the undecryptable-index message and exit 3. Then the shared-folder store (sync_tool store
# --folder): the edited note goes up and comes back byte for byte; an index write while another
# process's fresh lock file lies in the vault's folder is refused and leaves that lock; once it
# is gone the write lands and reads back under the SHA-256 of its text; a conflict copy a cloud
# drive left beside it merges by the newest "ts" and goes. The sidebar's sync button, read over
# the accessibility tree, says the vault's sync is not configured.

ss_pw() { echo "sync scan walk pw"; }
ss_tool() { echo "$build/bench/sync_tool"; }

ss_notes() {  # file
    cat >"$1" <<'EOF2'
[{"title": "Harbour log", "body": "Tides at the north pier."},
 {"title": "Packing list", "body": "Rope, lamp and charts."},
 {"title": "Ferry times", "body": "First boat at seven."}]
EOF2
}

# The id of the note made at the given index of the notes file, from --make-notes' output.
ss_id_of() {  # made-log index
    "$py" - "$1" "$2" <<'PY'
import json, sys
for l in open(sys.argv[1]):
    l = l.strip()
    if l.startswith("{"):
        o = json.loads(l)
        if o.get("index") == int(sys.argv[2]): print(o["id"])
PY
}

ss_quit() {  # lang
    local lang=$1
    focus_window
    xdotool key Escape; sleep 0.2; xdotool key ctrl+q; sleep 1.5
    if find_obj "push button" "Quit" "退出" >/dev/null; then
        tab_to "push button" "Quit" "退出" && xdotool key space
    fi
    if ! program_ended "$lang" Ctrl+Q; then fail "$lang: Ctrl+Q did not quit"; stop_program; else echo "[$lang] Ctrl+Q quit the program"; fi
}

# Opens the note by keyboard in the vault copy and types the word at its end (with "para", as a
# new paragraph of its own).
ss_edit() {  # lang dir title word [para]
    local lang=$1 dir=$2 title=$3 word=$4 para=${5:-}
    CHECK=sync-scan launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(ss_pw)" "sync-scan-unlock" || return 1
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; return 1; }
    # The sidebar's sync button reads the vault's sync status: none was reported for this vault.
    local dot want; want=$([ "$lang" = zh ] && echo "未配置同步" || echo "Sync not configured")
    dot=$(find_obj "push button" "Sync" "同步") &&
        dot=$("$py" -c 'import json,sys; print(json.loads(sys.argv[1])["description"])' "$dot")
    if [ "$dot" = "$want" ]; then echo "[$lang] the sidebar's sync button says \"$dot\""; else fail "$lang: the sync button says \"$dot\", wanted \"$want\""; fi
    focus_window; sleep 1
    focus_row "$lang" "$title" || return 1
    xdotool key Return; sleep 2
    xdotool key Escape ctrl+p; sleep 0.4
    if ! TAB_LIMIT=40 tab_to text "Note text" "笔记正文"; then fail "$lang: Tab never reaches the text of \"$title\""; return 1; fi
    xdotool key ctrl+End; sleep 0.3
    if [ -n "$para" ]; then xdotool key Return; sleep 0.3; xdotool type --delay 20 "$word"; else xdotool type --delay 20 " $word"; fi
    if wait_editor_with "$word" 10 >/dev/null; then echo "[$lang] typed \"$word\" into \"$title\""; else fail "$lang: the editor never showed \"$word\""; fi
    shot "$out/$lang-sync-scan-edited${para:+-$para}.png"
    sleep 3  # the write lands within 2 s of the last key
}

# The shared-folder store, as a round would call it, on the note the walk edited.
ss_folder_store() {  # lang copy note
    local lang=$1 copy=$2 note=$3 tool; tool=$(ss_tool)
    local shared="$out/sync-scan-$lang-shared" got="$out/sync-scan-$lang-got.enc" log="$out/sync-scan-$lang-6-folder.txt"
    local vf="$shared/V1"
    rm -rf "$shared" "$got"; mkdir -p "$shared"; : >"$log"
    if "$tool" store --folder "$shared" put V1 "$note" "$copy/$note" >>"$log" 2>&1 &&
        "$tool" store --folder "$shared" get V1 "$note" "$got" >>"$log" 2>&1 && cmp -s "$copy/$note" "$got"; then
        echo "[$lang] folder store: the edited $note went up and came back byte for byte ($(stat -c %s "$got") bytes)"
    else
        fail "$lang: the folder store did not round-trip $note: $(tail -1 "$log")"
    fi
    local listed; listed=$("$tool" store --folder "$shared" ls V1 notes 2>>"$log")
    [ "$listed" = "${note#notes/}" ] || fail "$lang: the folder store lists notes/ as [$listed], wanted [${note#notes/}]"

    local idx="$out/sync-scan-$lang-folder-index.json" lock="$vf/.skerrow_sync.lock"
    printf '{"version":3,"files":{"%s":{"ts":1700000000000,"size":%s}}}' "$note" "$(stat -c %s "$got")" >"$idx"
    printf '{"lockedAt":"%s","pid":1}' "$(date -u +%Y-%m-%dT%H:%M:%S.000Z)" >"$lock"
    local held; held=$(cat "$lock")
    if ! "$tool" store --folder "$shared" index V1 --write "$idx" >"$log.lock" 2>&1 &&
        grep -qF "Another process is syncing, cannot write index.json" "$log.lock" && [ ! -e "$vf/index.json" ] &&
        [ "$(cat "$lock")" = "$held" ]; then
        echo "[$lang] folder store: another process's lock kept the index write out: $(tail -1 "$log.lock")"
    else
        fail "$lang: the index write went on past another process's lock: $(tail -1 "$log.lock")"
    fi
    rm -f "$lock"
    local read="$out/sync-scan-$lang-folder-read.txt"
    if "$tool" store --folder "$shared" index V1 --write "$idx" >>"$log" 2>&1 &&
        "$tool" store --folder "$shared" index V1 >"$read" 2>&1 &&
        [ "$(head -1 "$read")" = "etag	$(sha256sum <"$vf/index.json" | cut -d' ' -f1)" ] && cmp -s "$idx" "$vf/index.json" &&
        [ ! -e "$lock" ]; then
        echo "[$lang] folder store: the index landed once the lock was gone, $(head -1 "$read")"
    else
        fail "$lang: the index write after the lock went failed: $(tail -1 "$log") / $(head -1 "$read")"
    fi

    printf '{"files":{"%s":{"ts":1800000000000,"size":1},"notes/other.json.enc":{"ts":5,"size":2}}}' "$note" >"$vf/index (1).json"
    if "$tool" store --folder "$shared" index V1 >"$read" 2>&1 &&
        [ "$(head -1 "$read")" = "etag	$(sha256sum <"$vf/index.json" | cut -d' ' -f1)" ] && [ ! -e "$vf/index (1).json" ] &&
        "$py" - "$vf/index.json" "$note" <<'PY'
import json, sys
files = json.load(open(sys.argv[1]))["files"]
sys.exit(0 if files[sys.argv[2]]["ts"] == 1800000000000 and "notes/other.json.enc" in files else 1)
PY
    then
        echo "[$lang] folder store: the conflict copy merged by the newest ts and went, $(head -1 "$read")"
    else
        fail "$lang: the index conflict copy did not merge: $(cat "$read")"; ls -la "$vf" | sed 's/^/    /'
    fi
}

check_sync_scan() {  # lang
    local lang=$1 tool; tool=$(ss_tool)
    [ -x "$tool" ] || { fail "$lang: $tool is missing (build sync_tool)"; return; }
    local orig="$out/sync-scan-$lang-orig" copy="$out/sync-scan-$lang-copy" word="tideline$lang"
    rm -rf "$orig" "$copy" "$orig.password"
    ss_notes "$out/sync-scan-notes.json"
    make_vault "$orig" "$(ss_pw)" "$out/sync-scan-notes.json"
    local id; id=$(ss_id_of "$orig.make_notes.log" 1)
    [ -n "$id" ] || { fail "$lang: no id of the made note \"Packing list\""; return; }
    local note="notes/$id.json.enc"

    # A base as a completed round leaves it, then the copy with every time kept.
    "$tool" scan --vault "$orig" --save-base >"$out/sync-scan-$lang-0-base.txt" 2>&1 ||
        { fail "$lang: sync_tool scan --save-base failed: $(tail -1 "$out/sync-scan-$lang-0-base.txt")"; return; }
    echo "[$lang] base of the made vault: $(tail -1 "$out/sync-scan-$lang-0-base.txt")"
    cp -a "$orig" "$copy"; cp "$orig.password" "$copy.password"
    "$tool" scan --vault "$copy" >"$out/sync-scan-$lang-1-copy.txt" 2>&1
    case "$(tail -1 "$out/sync-scan-$lang-1-copy.txt")" in
        *" 0 hashed again, 0 new,"*) echo "[$lang] the untouched copy: $(tail -1 "$out/sync-scan-$lang-1-copy.txt")" ;;
        *) fail "$lang: the untouched copy already hashes files: $(tail -1 "$out/sync-scan-$lang-1-copy.txt")" ;;
    esac

    if ss_edit "$lang" "$copy" "Packing list" "$word"; then ss_quit "$lang"; else stop_program; fi

    local scan="$out/sync-scan-$lang-2-after.txt"
    if ! "$tool" scan --vault "$copy" >"$scan" 2>&1; then fail "$lang: sync_tool scan failed: $(tail -1 "$scan")"; return; fi
    # Of the base's files exactly the edited note is read again; the rest keep their hashes.
    # Files the program made on its first opening of the vault (its tag files) are new.
    local hashed reused added
    hashed=$(awk -F'\t' '$1 == "hashed" {print $2}' "$scan" | tr '\n' ' ')
    reused=$(awk -F'\t' '$1 == "reused" {print $2}' "$scan" | sort | tr '\n' ' ')
    added=$(awk -F'\t' '$1 == "new" {print $2}' "$scan" | tr '\n' ' ')
    local others; others=$(awk -F'\t' -v n="$note" '$1 ~ /^(hashed|reused|new)$/ && $2 != n {print $2}' "$out/sync-scan-$lang-0-base.txt" | sort | tr '\n' ' ')
    if [ "$hashed" = "$note " ] && [ "$reused" = "$others" ] && ! grep -q '^deleted' "$scan"; then
        echo "[$lang] sync_tool scan after the edit: hashed again only $note; reused $reused; new: ${added:-none} ($(tail -1 "$scan"))"
    else
        fail "$lang: sync_tool scan after the edit hashed again [${hashed}] (wanted only $note), reused [$reused] (wanted [$others])"
        sed 's/^/    /' "$scan"
    fi
    local was now
    was=$(awk -F'\t' -v n="$note" '$2 == n {print $4}' "$out/sync-scan-$lang-0-base.txt")
    now=$(awk -F'\t' -v n="$note" '$2 == n {print $4}' "$scan")
    [ -n "$now" ] && [ "$now" != "$was" ] || fail "$lang: the edited note's hash did not change ($was -> $now)"
    # The stored note holds the word, read back by the store outside the program.
    local stored="$out/sync-scan-$lang-notes.jsonl"
    if "$bench" --check --vault "$copy" --password-file "$copy.password" --notes-out "$stored" >"$stored.check.json" 2>"$stored.check.err" &&
        grep -F '"Packing list"' "$stored" | grep -qF "$word"; then
        echo "[$lang] the stored \"Packing list\" holds \"$word\""
    else
        fail "$lang: the stored \"Packing list\" does not hold \"$word\" ($(head -1 "$stored.check.err"))"
    fi

    # A second copy where the same note gets a new paragraph instead: sync_tool merge-note with the
    # original as base gives a note holding both edits, read back by the store from a vault copy.
    local copy2="$out/sync-scan-$lang-copy2" merged="$out/sync-scan-$lang-merged" word2="harbourside$lang"
    rm -rf "$copy2" "$merged"
    cp -a "$orig" "$copy2"; cp "$orig.password" "$copy2.password"
    if ss_edit "$lang" "$copy2" "Packing list" "$word2" para; then ss_quit "$lang"; else stop_program; fi
    cp -a "$copy" "$merged"; cp "$copy.password" "$merged.password"
    local mlog="$out/sync-scan-$lang-5-merge.txt"
    if "$tool" merge-note --vault "$copy" --password-file "$copy.password" --base "$orig/$note" \
        --local "$copy/$note" --remote "$copy2/$note" --out "$merged/$note" >"$mlog" 2>&1; then
        echo "[$lang] $(tail -1 "$mlog")"
        local mstored="$out/sync-scan-$lang-merged-notes.jsonl"
        if "$bench" --check --vault "$merged" --password-file "$merged.password" --notes-out "$mstored" >"$mstored.check.json" 2>"$mstored.check.err" &&
            grep -F '"Packing list"' "$mstored" | grep -F "$word" | grep -qF "$word2"; then
            echo "[$lang] the merged \"Packing list\" holds \"$word\" and \"$word2\""
        else
            fail "$lang: the merged \"Packing list\" does not hold both edits ($(head -1 "$mstored.check.err"))"
            grep -F '"Packing list"' "$mstored" | sed 's/^/    /'
        fi
    else
        fail "$lang: sync_tool merge-note failed: $(tail -1 "$mlog")"
    fi

    # A remote index planted with a key that climbs out of the vault.
    cat >"$out/sync-scan-index.json" <<EOF2
{"version": 3, "capabilities": ["hash"], "files": {
  "$note": {"ts": 1700000000000, "size": 10, "hash": "$(printf 'a%.0s' $(seq 64))"},
  "../escape.sh": {"ts": 1700000000000, "size": 5},
  "notes/gone.json.enc": {"ts": 1700000000001, "size": 0, "deleted": true}},
 "updatedAt": "2026-01-01T00:00:00.000000Z"}
EOF2
    local sealed="$out/sync-scan-$lang-index.enc" listed="$out/sync-scan-$lang-3-index.txt"
    "$tool" seal-index --vault "$orig" --password-file "$orig.password" --plain "$out/sync-scan-index.json" --out "$sealed" ||
        { fail "$lang: sync_tool seal-index failed"; return; }
    if "$tool" index --vault "$copy" --password-file "$copy.password" --file "$sealed" >"$listed" 2>&1 &&
        grep -qxF 'dropped	"../escape.sh"' "$listed" && ! grep -q 'entry	\.\./' "$listed" &&
        grep -qF "entry	$note	" "$listed"; then
        echo "[$lang] sync_tool index: $(tail -1 "$listed"); dropped: $(grep '^dropped' "$listed" | cut -f2)"
    else
        fail "$lang: sync_tool index did not report the \"../\" key dropped"; sed 's/^/    /' "$listed"
    fi

    # The same index under another vault's key stops with the coded message.
    local other="$out/sync-scan-$lang-other"
    rm -rf "$other"; mkdir -p "$other"
    echo '[{"title": "Elsewhere", "body": "x"}]' >"$out/sync-scan-other.json"
    make_vault "$other" "another vault pw" "$out/sync-scan-other.json"
    local refused="$out/sync-scan-$lang-4-wrong-key.txt" rc
    "$tool" index --vault "$other" --password-file "$other.password" --file "$sealed" >"$refused" 2>&1; rc=$?
    if [ "$rc" = 3 ] && grep -qF "Remote index cannot be decrypted with this vault's key; sync stopped, nothing changed" "$refused"; then
        echo "[$lang] another vault's key: exit 3, \"$(cat "$refused")\""
    else
        fail "$lang: an index under another vault's key gave exit $rc: $(cat "$refused")"
    fi

    ss_folder_store "$lang" "$copy" "$note"
}
