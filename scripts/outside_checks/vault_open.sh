# A 10,000-note vault opened at launch, seen from outside: the profile's last used vault is one
# made by vault_bench --notes 10000; the password is typed on the unlock screen and Return
# pressed; the accessible tree is read until the list shows the row "Note 9999: ..." and the
# footer "10000 notes" (the time from Return is told); meanwhile and for 10 s after, the status
# line never says "Saving..." or "Saved"; and no file of the vault was written (path, size,
# time and inode of every file the same before the launch, while it runs and after it quit).
# The program's resident memory is read at the list and 10 s later, within 150 MB then
# (VO_RSS_MB; 300 MB from 50,001 notes); then a search for one note's title lists its row.
# VO_NOTES=N opens a vault of N notes instead; VO_FROM=DIR copies that vault (made by
# vault_bench --notes N, its password on the first line of DIR.password) instead of making one.
# The daily backup is on: none is begun before the list shows, and the opening's backup is
# written 10 s after it or later and reads back as an archive, clearing the part a killed
# backup left hours ago and keeping a fresh one.

vo_pw() { head -1 "$(vo_dir).password"; }
vo_dir() { echo "$out/vault-open"; }
vo_notes() { echo "${VO_NOTES:-10000}"; }
# The program's resident memory in MB.
vo_rss() { awk '/^VmRSS:/ { printf "%d", $2 / 1024 }' "/proc/$ppid/status" 2>/dev/null; }
vo_rss_bound() {
    if [ -n "${VO_RSS_MB:-}" ]; then echo "$VO_RSS_MB"; elif [ "$(vo_notes)" -gt 50000 ]; then echo 300; else echo 150; fi
}

# The vault, made once for both languages, then opened once by vault_open_bench: the first
# opening of a new vault builds its derived index, which every later one only reads.
prepare_vault_open() {
    local dir; dir=$(vo_dir)
    rm -rf "$dir"
    local t0 n; t0=$(date +%s%N); n=$(vo_notes)
    if [ -n "${VO_FROM:-}" ]; then
        cp -a "$VO_FROM" "$dir" && head -1 "$VO_FROM.password" >"$dir.password" ||
            { fail "vault_open: cannot copy $VO_FROM and its password"; return; }
        echo "vault_open: copied the $n-note vault $VO_FROM"
    else
        printf '%s\n' "vault open pw 10k" >"$dir.password"
        if ! "$bench" --vault "$dir" --notes "$n" --password-file "$dir.password" >"$dir.make.log" 2>&1; then
            fail "vault_open: vault_bench --notes $n failed: $(tail -1 "$dir.make.log")"; return
        fi
        echo "vault_open: vault_bench made $n notes in $(( ($(date +%s%N) - t0) / 1000000 )) ms"
    fi
    t0=$(date +%s%N)
    if ! QT_QPA_PLATFORM=offscreen "$build/bench/vault_open_bench" --vault "$dir" --password-file "$dir.password" \
        --settle 0 >"$dir.first-open.json" 2>"$dir.first-open.err"; then
        fail "vault_open: the first opening (vault_open_bench) failed: $(tail -1 "$dir.first-open.err")"; return
    fi
    echo "vault_open: the first opening (the derived index built) took $(( ($(date +%s%N) - t0) / 1000000 )) ms:" \
        "$(cat "$dir.first-open.json")"
}

# The finished backup archives in the folder (a ".part" is one being written).
vo_archives() { find "$1" -maxdepth 1 -type f ! -name '*.part' -printf '%f\n' 2>/dev/null | sort | head -1; }

vo_files() { find "$(vo_dir)" -type f -printf '%p %s %T@ %i\n' | sort; }

# Whether the dump shows the status line saying a save (in either language); prints the object.
vo_saving() {  # dumpfile
    "$py" -c '
import json, sys
said = ("Saving...", "Saved", "保存中...", "已保存")
for l in open(sys.argv[1]):
    o = json.loads(l)
    for t in (o.get("name", ""), o.get("description", "")):
        if any(t == s or t.startswith(s + " ") for s in said):
            print("%s %r" % (o["role"], t)); sys.exit(0)
sys.exit(1)' "$1"
}

# The search bar's indexing line, when the dump shows it (prints its text).
vo_indexing() {  # dumpfile
    "$py" -c '
import json, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    if o["role"] == "label" and (o["name"].startswith("Indexing ") or o["name"].startswith("索引中 ")):
        print(o["name"]); sys.exit(0)
sys.exit(1)' "$1"
}

vo_compare() {  # lang label before-file
    local lang=$1 label=$2 now="$out/$1-vault-open-$2.files"
    vo_files >"$now"
    if cmp -s "$3" "$now"; then
        echo "[$lang] $label: no file of the vault written ($(wc -l <"$now") files)"
    else
        fail "$lang: $label: vault files changed:"; diff "$3" "$now" | head -20 | sed 's/^/    /'
    fi
}

check_vault_open() {  # lang
    local lang=$1 dir; dir=$(vo_dir)
    [ -f "$dir/mk.json" ] || { fail "$lang: no vault to open"; return; }
    local before="$out/$lang-vault-open-before.files"
    vo_files >"$before"
    # The daily backup on, into a folder of the walk's: the opening's backup waits for the list.
    local backups="$out/$lang-vault-open-backups"
    rm -rf "$backups"; mkdir -p "$backups"
    # Parts killed backups of this vault left, one 2 h ago and one a moment ago: the opening's
    # backup clears both. A part another process's backup holds locked while it writes (as a
    # running backup does) is kept, however young.
    local stale="$backups/$(basename "$dir")_20200101T000000000Z.nbk.part"
    local killed="$backups/$(basename "$dir")_20200101T000002000Z.nbk.part"
    local young="$backups/$(basename "$dir")_20200101T000001000Z.nbk.part"
    printf 'half an archive' >"$stale"; touch -d '2 hours ago' "$stale"
    printf 'half an archive' >"$killed"
    printf 'half an archive' >"$young"
    flock -x "$young" sleep 600 &
    local holder=$!
    own_pid "$holder"
    CHECK=vault_open-$lang launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": true, \"backupDir\": \"$backups\", \"enableWelcomePanel\": false, \"enableMultiTab\": true},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(vo_pw)" vault-open-unlock || { stop_program; return; }
    local t0; t0=$(date +%s%N)
    local footer row f="$out/$lang-vault-open-poll.jsonl" shown="" saving="" indexing="" indexing_at=""
    local n last; n=$(vo_notes); last="Note $((n - 1)): "
    [ "$lang" = zh ] && footer="$n 条笔记" || footer="$n notes"
    # Polled as fast as a dump of the showing tree goes (each takes a few hundred ms).
    local polled=0
    for _ in $(seq 200); do
        polled=$(( ($(date +%s%N) - t0) / 1000000 ))
        "$py" "$dump" --app Skerrow --wait 2 --showing >"$f" 2>/dev/null
        if [ -z "$saving" ]; then saving=$(vo_saving "$f"); fi
        [ -z "$indexing" ] && indexing=$(vo_indexing "$f") && indexing_at=$(( ($(date +%s%N) - t0) / 1000000 ))
        if has_item "$f" "$last" && has_obj "$f" label "$footer" "* · $footer"; then
            shown=$(( ($(date +%s%N) - t0) / 1000000 )); break
        fi
        [ $(( ($(date +%s%N) - t0) / 1000000000 )) -ge 60 ] && break
    done
    local rss_list; rss_list=$(vo_rss)
    shot "$out/$lang-vault-open-list.png"
    if [ -n "$shown" ]; then
        # Shown before the end of the read that saw it; the read before it did not see it.
        echo "[$lang] the row \"$last...\" and the footer \"$footer\" read ${shown} ms after Return" \
            "(that read began at ${polled} ms); resident memory then ${rss_list} MB"
    else
        fail "$lang: no row \"$last...\" with the footer \"$footer\" within 60 s of Return"
        row=$(names_in "$f" label | head -c 300); echo "    labels: $row"
    fi
    # The list was not shown before the read that saw it began; the comparison below hashes
    # every file of the vault and must not count as time after the list.
    local listed_at=$(( t0 + ${polled:-0} * 1000000 ))
    vo_compare "$lang" "at the list" "$before"
    if [ -n "$(vo_archives "$backups")" ]; then fail "$lang: a backup was written before the list showed"
    else echo "[$lang] no backup begun or written by the time the list showed"; fi
    # 10 s more with the vault open: the restored note, the derived and link indexes settle.
    local end=$(( $(date +%s) + 10 ))
    while [ "$(date +%s)" -lt "$end" ]; do
        "$py" "$dump" --app Skerrow --wait 2 --showing >"$f" 2>/dev/null
        if [ -z "$saving" ]; then saving=$(vo_saving "$f"); fi
        [ -z "$indexing" ] && indexing=$(vo_indexing "$f") && indexing_at=$(( ($(date +%s%N) - t0) / 1000000 ))
        sleep 0.5
    done
    local rss_settled; rss_settled=$(vo_rss)
    shot "$out/$lang-vault-open-settled.png"
    if [ -z "$rss_settled" ]; then fail "$lang: cannot read the program's resident memory"
    elif [ "$rss_settled" -gt "$(vo_rss_bound)" ]; then
        fail "$lang: resident memory ${rss_settled} MB 10 s after the list (bound $(vo_rss_bound) MB)"
    else echo "[$lang] resident memory ${rss_settled} MB 10 s after the list (bound $(vo_rss_bound) MB)"; fi
    # The derived index loads after the list: its "Indexing D/T…" under the search field is
    # caught only when a read falls within its half second, but it is always gone by now.
    if [ -n "$indexing" ]; then echo "[$lang] the search bar said \"$indexing\" (read ${indexing_at} ms after Return)"
    else echo "[$lang] no read fell within the derived index's load (no \"Indexing D/T…\" seen)"; fi
    local still; still=$(vo_indexing "$f")
    if [ -n "$still" ]; then fail "$lang: the search bar still says \"$still\" 10 s after the list"
    else echo "[$lang] 10 s after the list the search bar shows no indexing line: the derived index is in"; fi
    if [ -n "$saving" ]; then fail "$lang: the status line said a save though nothing was edited: $saving"
    else echo "[$lang] the status line never said \"Saving...\" or \"Saved\""; fi
    vo_compare "$lang" "10 s later" "$before"
    # A search reads every note's text, which the index holds deflated: one note's title, also
    # its first heading, brings up its row, which the list did not show before.
    local sought="Note $((n / 2 + 321)): " found=""
    focus_window; xdotool key Escape ctrl+p; sleep 0.4; type_text "${sought% }"
    for _ in $(seq 30); do
        "$py" "$dump" --app Skerrow --wait 2 --showing >"$f" 2>/dev/null
        if has_item "$f" "$sought"; then found=1; break; fi
        sleep 0.5
    done
    shot "$out/$lang-vault-open-search.png"
    if [ -n "$found" ]; then echo "[$lang] searching \"${sought% }\" lists the row \"$sought...\""
    else fail "$lang: searching \"${sought% }\" does not list its row"; fi
    xdotool key ctrl+a BackSpace Escape
    # The opening's backup: 10 s after the list at the earliest, written whole, the vault untouched.
    local archive=""
    for _ in $(seq 240); do
        archive=$(vo_archives "$backups"); [ -n "$archive" ] && break
        sleep 0.5
    done
    if [ -z "$archive" ]; then fail "$lang: no backup of the vault within 2 min of the list"
    else
        local written; written=$(stat -c %.9Y "$backups/$archive"); written=${written/./}
        local after_ms=$(( (written - listed_at) / 1000000 ))
        echo "[$lang] the opening's backup $archive ($(stat -c %s "$backups/$archive") bytes) was written" \
            "about $(( after_ms / 1000 )) s after the list showed"
        [ "$after_ms" -lt 9000 ] && fail "$lang: the backup was written sooner than 10 s after the list"
        "$py" -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None; print("    it reads back: %d entries" % len(z.namelist()))' \
            "$backups/$archive" || fail "$lang: the backup does not read back as an archive"
    fi
    if [ -e "$stale" ]; then fail "$lang: the part a killed backup left 2 h ago is still there"
    else echo "[$lang] the opening's backup cleared the part a killed backup left 2 h ago"; fi
    if [ -e "$killed" ]; then fail "$lang: the part a killed backup left a moment ago is still there"
    else echo "[$lang] the opening's backup cleared the part a killed backup left a moment ago"; fi
    if [ -e "$young" ]; then echo "[$lang] the part a running backup holds locked is kept"
    else fail "$lang: the backup removed the part a running backup holds locked"; fi
    end_pid "$holder"
    vo_compare "$lang" "after the backup" "$before"
    stop_program
    vo_compare "$lang" "after the program ended" "$before"
}
