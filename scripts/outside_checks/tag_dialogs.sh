# The tag centre's AI Tag Recommendations against a loopback OpenAI-compatible stand-in
# (tests/support/ai_standin.py): the tool reached by keyboard from the centre's search field, the
# proposals read over the accessibility tree, one chip picked by Space, Select All and Apply; the
# notes' index tags and the tag document read back after the program closed, and the stand-in's
# log shows the note with its own password was never sent.
# The other dialogs are walked in tag_centre.sh's tools pass, on the vault its first pass changed:
# the row menu's sort order and memberships, the Recycle Bin, Import/Export, Merge Tags, Tag
# Analytics and a pointer Ctrl-drag of one row onto another, each read back from the vault.

prepare_tag_dialogs() {
    vault="$out/ai-vault"
    [ -f "$vault/mk.json" ] && return
    local now; now=$(($(date +%s) * 1000))
    cat >"$out/ai-spec.json" <<EOF
{"notes": [
  {"title": "Roadmap", "body": "Plans for the year ahead, quarter by quarter", "tags": ["Work"], "created": $((now - 9000000)), "updated": $((now - 9000000))},
  {"title": "Harbour walk", "body": "A long walk along the harbour wall at dawn, gulls over the boats.", "created": $((now - 8000000)), "updated": $((now - 8000000))},
  {"title": "Budget draft", "body": "The household budget for spring: rent, food, the train pass.", "created": $((now - 7000000)), "updated": $((now - 7000000))},
  {"title": "Private harbour", "body": "zebrasecret harbour letters kept behind their own password", "notePassword": "inner pw", "created": $((now - 6000000)), "updated": $((now - 6000000))}
], "tagParents": {}}
EOF
    make_vault "$vault" "outside check pw" "$out/ai-spec.json"
}

check_tag_dialogs() {  # lang
    local lang=$1
    local vault="$out/ai-vault-$lang" stub_log="$out/$lang-ai-stub.jsonl"
    rm -rf "$vault"; cp -a "$out/ai-vault" "$vault"; cp "$out/ai-vault.password" "$vault.password"
    rm -f "$stub_log"
    "$py" "$root/tests/support/ai_standin.py" --port 0 --delay 0.2 --log "$stub_log" >"$out/$lang-ai-stub.out" 2>&1 &
    local stub=$!
    own_pid "$stub"
    local url=""
    for _ in $(seq 50); do url=$(head -1 "$out/$lang-ai-stub.out" 2>/dev/null); [ -n "$url" ] && break; sleep 0.1; done
    [ -n "$url" ] || { fail "$lang: the AI stand-in did not start"; return; }
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false,
 \"ai\": {\"enabled\": true, \"providerType\": \"openai\", \"apiKey\": \"sk-standin-walk-0001\", \"baseUrl\": \"${url}v1\", \"model\": \"stub\"}},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" || { stop_program; end_pid "$stub"; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { shot "$out/$lang-after-unlock.png"; fail "$lang: the main window never showed"; stop_program; end_pid "$stub"; return; }
    sleep 1
    focus_window
    xdotool key ctrl+shift+t; sleep 1; xdotool key Return; sleep 1.5
    if ! find_obj "frame" "Tag Management Center" "标签管理中心" >/dev/null; then
        check_view "$lang" ai-no-centre; fail "$lang: the palette's first row opens no tag centre"; stop_program; end_pid "$stub"; return
    fi
    # The tool by keyboard: Ctrl+F puts the focus in the centre's search field, Tab goes on.
    xdotool key ctrl+f; sleep 0.3
    if TAB_LIMIT=40 tab_to "push button" "AI Tag Recommendations" "AI 标签推荐"; then
        xdotool key space
    else
        fail "$lang: Tab from the search field never reaches AI Tag Recommendations"
        press "$lang" "push button" "AI Tag Recommendations" "AI 标签推荐"
    fi
    sleep 0.3
    shot "$out/$lang-ai-progress.png"
    # Three notes without tags may go to the stand-in (at 0.2 s each); the list follows.
    # The chips are checkable buttons; their role differs between bridges.
    local chip="" role
    for _ in $(seq 10); do
        for role in "toggle button" "push button" "check box"; do
            chip=$(FIND_TRIES=1 find_obj "$role" "Harbour walk: travel") && break 2
        done
        sleep 0.5
    done
    check_view "$lang" ai-list
    if [ -z "$chip" ]; then
        fail "$lang: the dialog lists no proposal travel for Harbour walk"
    else
        # The rules' "Finance" and the stand-in's "finance" are one proposal, in the rules' spelling.
        has_obj "$out/$lang-ai-list.jsonl" "$role" "Budget draft: Finance" || fail "$lang: no proposal Finance for Budget draft"
        has_obj "$out/$lang-ai-list.jsonl" "$role" "Budget draft: finance" && fail "$lang: Finance proposed twice for Budget draft, in two cases"
        grep -q "\"name\": \"Private harbour: " "$out/$lang-ai-list.jsonl" && fail "$lang: the note with its own password has proposals"
        # Apply waits for a pick: Tab to the first chip, Space, then Apply is enabled.
        TAB_LIMIT=12 tab_to "$role" "Harbour walk: travel" || fail "$lang: Tab reaches no chip"
        xdotool key space; sleep 0.8
        check_view "$lang" ai-picked
        TAB_LIMIT=12 tab_to "push button" "Select All" "全选" && xdotool key space; sleep 0.8
        shot "$out/$lang-ai-all.png"
        TAB_LIMIT=12 tab_to "push button" "Apply" "应用" && xdotool key space; sleep 1.5
        check_view "$lang" ai-applied
        # The stand-in's two and whatever the local rules proposed besides.
        grep -Eq "Applied [2-9][0-9]* tags to notes|已为笔记应用 [2-9][0-9]* 个标签" "$out/$lang-ai-applied.jsonl" ||
            fail "$lang: the centre does not report at least 2 tags applied"
        showing_now "push button" "Apply" "应用" && fail "$lang: Apply leaves the dialog open"
    fi
    xdotool key Escape Escape; sleep 0.8
    stop_program
    end_pid "$stub"
    echo "[$lang] stand-in requests: $(wc -l <"$stub_log" 2>/dev/null || echo 0)"
    grep -q zebrasecret "$stub_log" 2>/dev/null && fail "$lang: the note with its own password was sent to the AI"
    local notes="$out/$lang-ai.notes"
    "$bench" --check --vault "$vault" --password-file "$vault.password" --notes-out "$notes" >"$notes.check.json" 2>"$notes.check.err"
    "$py" -c '
import json, sys
notes = {n.get("title"): n.get("tags", []) for n in (json.loads(l) for l in open(sys.argv[1]) if l.strip())}
print("[ai] tags:", {k: v for k, v in notes.items() if k != "Private harbour"})
finance = [t for t in notes.get("Budget draft", []) if t.lower() == "finance"]
ok = "travel" in notes.get("Harbour walk", []) and len(finance) == 1 and notes.get("Roadmap") == ["Work"]
sys.exit(0 if ok else 1)' "$notes" || fail "$lang: the index does not carry travel on Harbour walk and one Finance on Budget draft"
    local f; f=$(find "$vault" -name tag_graph_v2.json | head -1)
    "$py" -c 'import json,sys; t=json.load(open(sys.argv[1])).get("tags",{}); sys.exit(0 if all(k in t and "deleted_at" not in t[k] for k in ("travel","Finance")) and "finance" not in t else 1)' "$f" ||
        fail "$lang: the tag document holds no live travel and Finance, or a second finance"
}
