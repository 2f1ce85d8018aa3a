# One sentence typed into a note of a 10,000-note vault (made as vault_open makes it), seen from
# outside: the note is found by its title in the search, opened with Return, the sentence typed at
# the end of its text; once the save reached the vault, the program's "write_bytes" (from
# /proc/<pid>/io, read before the typing and after the save) are told with what each file of the
# vault became. The note index is not written again whole: "index.json.enc" keeps its inode, size
# and time, no snapshot is added under ".keyguard/index_snapshots", and the index's journal grows by
# less than 64 KB. The derived index is not written again whole either: "derived_index.enc.json"
# keeps its inode, size and time, and its journal ".keyguard/derived_index_journal" grows by less
# than 64 KB. After the program quit, vault_bench --check reads the sentence back from the
# stored note.

. "$here/outside_checks/vault_open.sh"

prepare_vault_save() { prepare_vault_open; }

vs_io() { awk '/^write_bytes:/ { print $2 }' "/proc/$ppid/io" 2>/dev/null; }
vs_look() { stat -c '%i %s %Y' "$1" 2>/dev/null; }
vs_size() { stat -c %s "$1" 2>/dev/null || echo 0; }

check_vault_save() {  # lang
    local lang=$1 dir; dir=$(vo_dir)
    [ -f "$dir/mk.json" ] || { fail "$lang: no vault to open"; return; }
    CHECK=vault_save-$lang launch "$lang" "\"app\": {\"locale\": \"$lang\", \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(vo_pw)" vault-save-unlock || { stop_program; return; }
    local n; n=$(vo_notes)
    # Any of the vault's rows: the notes the generator made in one millisecond tie, so which of
    # them heads the list is not fixed.
    local f="$out/$lang-vault-save.jsonl" shown=""
    for _ in $(seq 120); do
        "$py" "$dump" --app Skerrow --wait 2 --showing >"$f" 2>/dev/null
        has_item "$f" "Note " && { shown=1; break; }
        sleep 0.5
    done
    [ -n "$shown" ] || { fail "$lang: the list never showed the vault's notes"; stop_program; return; }
    # The derived index and the opening's own bookkeeping settle first: the figure is the edit's.
    sleep 10
    local title="Note $((n / 2 + 77)): " typed="A sentence typed in the large vault $lang $(date +%s)"
    focus_row "$lang" "$title" || { stop_program; return; }
    xdotool key Return; sleep 2
    xdotool key Escape ctrl+p; sleep 0.4
    if ! TAB_LIMIT=40 tab_to text "Note text" "笔记正文"; then fail "$lang: Tab never reaches the note text"; stop_program; return; fi
    xdotool key ctrl+End; sleep 0.3
    local index="$dir/index.json.enc" journal="$dir/.keyguard/index_journal"
    local derived="$dir/derived_index.enc.json" djournal="$dir/.keyguard/derived_index_journal"
    local index_before journal_before snaps_before io_before derived_before djournal_before
    index_before=$(vs_look "$index"); journal_before=$(vs_size "$journal")
    derived_before=$(vs_look "$derived"); djournal_before=$(vs_size "$djournal")
    snaps_before=$(ls "$dir/.keyguard/index_snapshots" | wc -l)
    io_before=$(vs_io)
    xdotool key Return; xdotool type --delay 15 "$typed"
    # The save reached the vault once the index's journal grew; the derived index's save follows.
    local grown=""
    for _ in $(seq 60); do
        [ "$(vs_size "$journal")" -gt "$journal_before" ] && { grown=1; break; }
        sleep 0.5
    done
    # The derived index's save comes some seconds after the note's (its own delays).
    local dgrown=""
    for _ in $(seq 60); do
        [ "$(vs_size "$djournal")" -gt "$djournal_before" ] && { dgrown=1; break; }
        sleep 0.5
    done
    sleep 8
    local io_after; io_after=$(vs_io)
    shot "$out/$lang-vault-save-typed.png"
    if [ -z "$grown" ]; then fail "$lang: the index's journal did not grow within 30 s of the typing"
    else echo "[$lang] the save appended $(( $(vs_size "$journal") - journal_before )) bytes to the index's journal"; fi
    if [ -n "$io_before" ] && [ -n "$io_after" ]; then
        echo "[$lang] the program wrote $(( (io_after - io_before) / 1024 )) KB (write_bytes) from the typing to 8 s after" \
            "the save; derived_index.enc.json is $(( $(vs_size "$dir/derived_index.enc.json") / 1024 )) KB," \
            "index.json.enc $(( $(vs_size "$index") / 1024 )) KB"
    else fail "$lang: cannot read the program's /proc/<pid>/io"; fi
    if [ "$(vs_look "$index")" = "$index_before" ]; then echo "[$lang] index.json.enc was not written again"
    else fail "$lang: index.json.enc was written again whole ($index_before -> $(vs_look "$index"))"; fi
    local snaps_after; snaps_after=$(ls "$dir/.keyguard/index_snapshots" | wc -l)
    if [ "$snaps_after" = "$snaps_before" ]; then echo "[$lang] no index snapshot was added ($snaps_after kept)"
    else fail "$lang: the save added an index snapshot ($snaps_before -> $snaps_after)"; fi
    [ $(( $(vs_size "$journal") - journal_before )) -lt 65536 ] ||
        fail "$lang: the journal grew by $(( $(vs_size "$journal") - journal_before )) bytes for one sentence"
    if [ -z "$dgrown" ]; then fail "$lang: the derived index's journal did not grow within 30 s of the save"
    else echo "[$lang] the derived index's save appended $(( $(vs_size "$djournal") - djournal_before )) bytes to its journal"; fi
    if [ "$(vs_look "$derived")" = "$derived_before" ]; then echo "[$lang] derived_index.enc.json was not written again"
    else fail "$lang: derived_index.enc.json was written again whole ($derived_before -> $(vs_look "$derived"))"; fi
    [ $(( $(vs_size "$djournal") - djournal_before )) -lt 65536 ] ||
        fail "$lang: the derived index's journal grew by $(( $(vs_size "$djournal") - djournal_before )) bytes for one sentence"
    # Ctrl+Q through the quit confirmation.
    focus_window
    xdotool key ctrl+q; sleep 1.5
    if find_obj "push button" "Quit" "退出" >/dev/null; then
        tab_to "push button" "Quit" "退出" && xdotool key space
    fi
    if program_ended "$lang" Ctrl+Q; then echo "[$lang] Ctrl+Q quit the program"
    else fail "$lang: Ctrl+Q did not quit"; stop_program; fi
    local notes="$out/$lang-vault-save.notes.jsonl"
    if ! "$bench" --check --vault "$dir" --password-file "$dir.password" --notes-out "$notes" >"$notes.check.json" 2>"$notes.check.err"; then
        fail "$lang: vault_bench --check failed: $(tail -1 "$notes.check.err")"; return
    fi
    if grep -qF "$typed" "$notes"; then echo "[$lang] vault_bench --check reads the sentence back from the stored note"
    else fail "$lang: the stored vault does not hold the typed sentence"; fi
}
