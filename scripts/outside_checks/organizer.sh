# The knowledge organizer from outside: a vault of two notes with weak titles and no tags, the AI
# stand-in answering the organizer's prompts; the palette's "Knowledge Organizer" opened by
# keyboard, a Smart Complete scan started, one of the two proposed titles rejected in its list by
# Space, Apply; the stored vault (read by vault_bench) has the accepted title and the proposed tags
# by name, not the rejected title; Undo on the result screen, and once the program has ended the
# stored vault is as before.

og_pw() { echo "organizer walk pw 5"; }
og_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }

# The stored notes, one a line, "title|tag,tag" sorted.
og_notes() {  # vault file
    "$bench" --check --vault "$1" --password-file "$1.password" --notes-out "$2.jsonl" >"$2.log" 2>&1 || return 1
    "$py" -c '
import json, sys
rows = sorted("%s|%s" % (d.get("title", ""), ",".join(d.get("tags", []))) for d in map(json.loads, open(sys.argv[1])))
print("\n".join(rows))' "$2.jsonl" >"$2"
}

check_organizer() {  # lang
    local lang=$1 tag="[$1 organizer]" vault="$out/og-vault-$1" so="$out/$1-og-standin.out"
    rm -rf "$vault"
    cat >"$out/og-$lang-spec.json" <<'JSON'
{"notes": [
 {"title": "Untitled", "body": "The budget meeting covered the quarterly numbers and the hiring plan."},
 {"title": "2024-05-01", "body": "Walked along the harbour wall and watched the boats come in."}
]}
JSON
    make_vault "$vault" "$(og_pw)" "$out/og-$lang-spec.json"
    og_notes "$vault" "$out/og-$lang-before" || { fail "$tag vault_bench cannot read the made vault back"; return; }
    "$py" "$root/tests/support/ai_standin.py" --port 0 --delay 0 >"$so" 2>&1 &
    local stub=$! url=""
    own_pid "$stub"
    for _ in $(seq 100); do url=$(head -1 "$so" 2>/dev/null); [ -n "$url" ] && break; sleep 0.1; done
    [ -n "$url" ] || { fail "$tag the stand-in did not start"; return; }
    url=${url%/}

    CHECK=organizer launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false,
 \"ai\": {\"enabled\": true, \"providerType\": \"openai\", \"apiKey\": \"sk-standinorganizer-000222\", \"baseUrl\": \"$url/v1\", \"model\": \"stand-in\"}},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$(og_pw)" og-unlock || { stop_program; end_pid "$stub"; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$tag the main window never showed"; stop_program; end_pid "$stub"; return; }
    focus_window; sleep 1

    # The palette's command opens the organizer; its scan starts from the keyboard.
    xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(og_say "$lang" "Knowledge Organizer" "知识库整理")"; sleep 0.6
    xdotool key Return
    find_obj "push button" "Start Scan" "开始扫描" >/dev/null || { fail "$tag the palette's Knowledge Organizer showed no organizer"; stop_program; end_pid "$stub"; return; }
    sleep 0.5; shot "$out/$lang-organizer-intro.png"
    if ! TAB_LIMIT=20 tab_to "push button" "Start Scan" "开始扫描"; then
        fail "$tag Tab never reaches Start Scan: $KEY_TO_MISS"; stop_program; end_pid "$stub"; return
    fi
    xdotool key space
    local titles; titles=$(og_say "$lang" "2 titles to change" "修改 2 个标题")
    find_obj "push button" "$titles" >/dev/null || { fail "$tag the scan showed no titles card"; shot "$out/$lang-organizer-noscan.png"; stop_program; end_pid "$stub"; return; }
    sleep 0.5; shot "$out/$lang-organizer-overview.png"
    find_obj "push button" "Tag Assignment" "标签分配" >/dev/null || fail "$tag the scan showed no tag assignment card"

    # The titles' list: the proposal for "2024-05-01" rejected by Space, then back.
    if TAB_LIMIT=20 tab_to "push button" "$titles"; then xdotool key Return; sleep 0.6; else fail "$tag Tab never reaches the titles card: $KEY_TO_MISS"; fi
    if TAB_LIMIT=20 tab_to "list" "Proposals" "建议" && TAB_LIMIT=4 key_to Down "list item" "「2024-05-01」*"; then
        xdotool key space; sleep 0.5
        local row; row=$(name_of "$(find_obj "list item" "「2024-05-01」*")")
        case "$row" in *", $(og_say "$lang" rejected 已拒绝)") ;; *) fail "$tag the rejected title's row is named \"$row\"" ;; esac
    else
        fail "$tag the title proposal of 2024-05-01 is not reached by keyboard: $KEY_TO_MISS"
    fi
    shot "$out/$lang-organizer-titles.png"
    if TAB_LIMIT=20 tab_to "push button" "Back" "返回"; then xdotool key space; sleep 0.6; else fail "$tag Tab never reaches Back: $KEY_TO_MISS"; fi

    # Apply, then the stored vault has the accepted title and the tags by name.
    if TAB_LIMIT=30 tab_to "push button" "Apply (*" "应用 (*"; then xdotool key space; else fail "$tag Tab never reaches Apply: $KEY_TO_MISS"; fi
    find_obj "push button" "Undo organizer changes" "撤销本次整理" >/dev/null || { fail "$tag the result shows no Undo"; shot "$out/$lang-organizer-noresult.png"; stop_program; end_pid "$stub"; return; }
    sleep 0.5; shot "$out/$lang-organizer-result.png"
    og_notes "$vault" "$out/og-$lang-applied" || fail "$tag vault_bench cannot read the applied vault back"
    echo "[$lang] stored after Apply:"; sed 's/^/  /' "$out/og-$lang-applied"
    grep -q '^The budget meeting covered|finance$' "$out/og-$lang-applied" || fail "$tag the accepted title or its tag is not stored"
    grep -q '^2024-05-01|travel$' "$out/og-$lang-applied" || fail "$tag the rejected title was applied, or the note lacks its tag"

    # Undo from the result screen: once the program has ended the vault is as it was.
    if TAB_LIMIT=20 tab_to "push button" "Undo organizer changes" "撤销本次整理"; then xdotool key space; else fail "$tag Tab never reaches Undo: $KEY_TO_MISS"; fi
    for _ in $(seq 30); do showing_now "push button" "Undo organizer changes" "撤销本次整理" || break; sleep 0.5; done
    showing_now "push button" "Undo organizer changes" "撤销本次整理" && fail "$tag Undo is still offered after it was pressed"
    shot "$out/$lang-organizer-undone.png"
    end_pid "$ppid"
    end_pid "$stub"
    og_notes "$vault" "$out/og-$lang-undone" || { fail "$tag vault_bench cannot read the undone vault back"; return; }
    diff -u "$out/og-$lang-before" "$out/og-$lang-undone" >"$out/og-$lang-undo.diff" || { fail "$tag the undone vault differs from the vault before:"; cat "$out/og-$lang-undo.diff"; }
}
