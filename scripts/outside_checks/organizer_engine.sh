# The knowledge organizer's engine on a real vault: knowledge_tool scans a vault of weak titles,
# untagged notes and a tag renamed after it was assigned against the AI stand-in, applies the
# report, and vault_bench reads the stored notes back (new titles, tags by name); the program
# opened on that vault lists the renamed tag by its name in the tag tree, never by its id. On a
# copy, --apply --undo in one run leaves titles and tags as they were; on another, a full scan's
# --apply writes its tag tree too (tags made, parents set, notes tagged), not only the titles.

oe_tool="$build/bench/knowledge_tool"

# One JSON line a note of the vault: "title|tag,tag" sorted, for comparing.
oe_notes() {  # vault file
    "$bench" --check --vault "$1" --password-file "$1.password" --notes-out "$2.jsonl" >"$2.log" 2>&1 || return 1
    "$py" -c '
import json, sys
rows = sorted("%s|%s" % (d.get("title", ""), ",".join(d.get("tags", []))) for d in map(json.loads, open(sys.argv[1])))
print("\n".join(rows))' "$2.jsonl" >"$2"
}

prepare_organizer_engine() {
    oe_vault="$out/organizer-vault"
    rm -rf "$oe_vault" "$oe_vault-undo" "$oe_vault-full"
    cat >"$out/organizer-spec.json" <<'JSON'
{"notes": [
 {"title": "Untitled", "body": "The budget meeting covered the quarterly numbers and the hiring plan.", "tags": ["work"]},
 {"title": "2024-05-01", "body": "Walked along the harbour wall and watched the boats come in."},
 {"title": "IMG_1234", "body": "A recipe for bread with rye flour, water and a long rest overnight.", "tags": ["work"]}
], "tagRenames": {"work": "Job"}}
JSON
    make_vault "$oe_vault" "organizer pw" "$out/organizer-spec.json"
    cp -r "$oe_vault" "$oe_vault-undo"; cp "$oe_vault.password" "$oe_vault-undo.password"
    cp -r "$oe_vault" "$oe_vault-full"; cp "$oe_vault.password" "$oe_vault-full.password"
    oe_notes "$oe_vault" "$out/organizer-before" || fail "vault_bench cannot read the made vault back"

    "$py" "$here/../tests/support/ai_standin.py" --port 0 --delay 0 >"$out/organizer-standin.out" 2>"$out/organizer-standin.err" &
    local spid=$!; own_pid "$spid"
    local url=""
    for _ in $(seq 100); do url=$(head -1 "$out/organizer-standin.out" 2>/dev/null); [ -n "$url" ] && break; sleep 0.1; done
    [ -n "$url" ] || { fail "the AI stand-in did not start"; return; }
    url="${url%/}/v1"

    # Apply: the report lists tag assignments and titles; the stored notes have them.
    QT_QPA_PLATFORM=offscreen "$oe_tool" --vault "$oe_vault" --password-file "$oe_vault.password" --provider "$url" \
        --incremental --apply >"$out/organizer-apply.json" 2>"$out/organizer-apply.log" || fail "knowledge_tool --apply failed: $(tail -1 "$out/organizer-apply.log")"
    local kinds
    kinds=$("$py" -c '
import json, sys
d = json.load(open(sys.argv[1]))
r = d["report"]
print(" ".join(k for k in ("tagSuggestions", "titleSuggestions", "wikiLinkSuggestions") if r[k]),
      "|", " ".join(sorted({c["field"] for c in d["applied"]["changes"]})), "|", d["applied"]["error"])' "$out/organizer-apply.json" 2>/dev/null)
    echo "report and changes: $kinds"
    case "$kinds" in "tagSuggestions titleSuggestions"*"| noteTags noteTitle tagCreate | None") ;;
        *) fail "the report or its apply is not the expected kinds: $kinds" ;; esac
    oe_notes "$oe_vault" "$out/organizer-after" || fail "vault_bench cannot read the applied vault back"
    echo "stored notes after the apply:"; sed 's/^/  /' "$out/organizer-after"
    grep -qE '^(Untitled|2024-05-01|IMG_1234)\|' "$out/organizer-after" && fail "a weak title is still stored after the apply"
    grep -q '|.*\bwork\b' "$out/organizer-after" && fail "a note's record lists the renamed tag by its id"
    grep -q '^A recipe for bread|Job,cooking$' "$out/organizer-after" || fail "the recipe note lacks its new title or its tags by name"

    # Apply and undo in one run: titles as before, tags the same tags (the renamed one by name).
    QT_QPA_PLATFORM=offscreen "$oe_tool" --vault "$oe_vault-undo" --password-file "$oe_vault-undo.password" --provider "$url" \
        --incremental --apply --undo >"$out/organizer-undo.json" 2>"$out/organizer-undo.log" || fail "knowledge_tool --apply --undo failed"
    echo "undo: $("$py" -c 'import json,sys; print(json.load(open(sys.argv[1]))["undo"])' "$out/organizer-undo.json" 2>/dev/null)"
    oe_notes "$oe_vault-undo" "$out/organizer-undone" || fail "vault_bench cannot read the undone vault back"
    sed 's/\bwork\b/Job/' "$out/organizer-before" | sort >"$out/organizer-before-named"
    if ! diff -u "$out/organizer-before-named" "$out/organizer-undone" >"$out/organizer-undo.diff"; then
        fail "the undone vault differs from the vault before:"; cat "$out/organizer-undo.diff"
    fi

    # A full scan's apply: the tag tree lands with the titles.
    QT_QPA_PLATFORM=offscreen "$oe_tool" --vault "$oe_vault-full" --password-file "$oe_vault-full.password" --provider "$url" \
        --full --apply >"$out/organizer-full.json" 2>"$out/organizer-full.log" || fail "knowledge_tool --full --apply failed: $(tail -1 "$out/organizer-full.log")"
    kinds=$("$py" -c '
import json, sys
d = json.load(open(sys.argv[1]))
print(len(d["report"]["taxonomy"] or []), "|", " ".join(sorted({c["field"] for c in d["applied"]["changes"]})), "|", d["applied"]["error"])' "$out/organizer-full.json" 2>/dev/null)
    echo "full scan: tree nodes | changes | error: $kinds"
    case "$kinds" in [1-9]*"| noteTags noteTitle tagCreate"*"| None") ;;
        *) fail "the full scan's apply did not write its tag tree with the titles: $kinds" ;; esac
    oe_notes "$oe_vault-full" "$out/organizer-full-after" || fail "vault_bench cannot read the fully applied vault back"
    echo "stored notes after the full apply:"; sed 's/^/  /' "$out/organizer-full-after"
    [ "$(grep -c '|.\+' "$out/organizer-full-after")" = 3 ] || fail "after the full apply a note has no tag"
    end_pid "$spid"
}

check_organizer_engine() {  # lang
    local lang=$1
    CHECK=organizer_engine launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$oe_vault\"], \"lastUsed\": \"$oe_vault\"}"
    unlock_by_keyboard "$lang" "organizer pw" organizer-unlock || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return; }
    kpress "$lang" "push button" "Tags" "标签"
    xdotool key ctrl+f; sleep 0.3
    if tab_to tree "Tags" "标签"; then open_all; else fail "$lang: Tab never reaches the tag tree"; fi
    check_view "$lang" organizer-tags
    local f="$out/$lang-organizer-tags.jsonl"
    has_item "$f" "Job" || fail "$lang: the tag tree shows no Job (the renamed tag by its name)"
    has_item "$f" "A recipe for bread" || fail "$lang: the tag tree shows no note with its new title"
    "$py" -c '
import json, sys
sys.exit(0 if any(o["role"] in ("tree item", "table cell") and o["name"].split(" (")[0] == "work" for o in map(json.loads, open(sys.argv[1]))) else 1)' "$f" &&
        fail "$lang: the tag tree lists the renamed tag by its id \"work\""
    stop_program
}
