# Smart Classify in Tags → Category: with the AI on against the stand-in (tests/support/ai_standin.py,
# one scripted answer) the preview says "AI", is confirmed by keyboard and its domains are read back
# from the vault with bench/embedding_tool; with the AI off the same button proposes domains by
# co-occurrence, previewed as "Rule" and cancelled, the stored domains left as they were. The AI
# preview in the light theme, the rule preview in the dark one, in each language.

CL_REPLY='```json
[{"label": "工作", "labelEn": "Work", "icon": "work", "tags": ["Work", "Plans", "Q3"]},
 {"label": "烹饪", "labelEn": "Cooking", "icon": "food", "tags": ["Cooking", "Italian"]}]
```'

prepare_classify() { notes_vault; }

# The domains embedding_tool reads from the vault, one "label|labelEn|source|tags" a line.
cl_domains() {  # vault
    "$build/bench/embedding_tool" --vault "$1" --password-file "$1.password" >"$out/cl-tool.json" 2>"$out/cl-tool.err" ||
        { echo "embedding_tool failed: $(cat "$out/cl-tool.err")"; return; }
    "$py" -c '
import json, sys
for d in json.load(open(sys.argv[1]))["domains"]:
    print("%s|%s|%s|%s" % (d["label"], d["labelEn"], d["source"], ",".join(d["tagIds"])))' "$out/cl-tool.json"
}

# Tags → Category → Smart Classify, by keyboard; true once the preview shows.
cl_open_preview() {  # lang
    local lang=$1
    kpress "$lang" "push button" "Tags" "标签" || return 1
    kpress "$lang" "check box" "Category" "分类" || return 1
    # Once the vault has domains the button offers to classify again.
    kpress "$lang" "push button" "Smart Classify" "智能分类" "Reclassify" "重新分类" || return 1
    find_obj "dialog" "Tag Domain Classification Preview" "标签领域分类预览" >/dev/null
}

check_classify() {  # lang
    local lang=$1 tag="[$1 classify]"
    local vault="$out/cl-vault-$lang" so="$out/$lang-cl-standin.out"
    rm -rf "$vault"; cp -a "$out/vault" "$vault"; cp "$out/vault.password" "$vault.password"
    "$py" "$root/tests/support/ai_standin.py" --port 0 --delay 0 >"$so" 2>&1 &
    local stub=$! url=""
    own_pid "$stub"
    for _ in $(seq 100); do url=$(head -1 "$so" 2>/dev/null); [ -n "$url" ] && break; sleep 0.1; done
    [ -n "$url" ] || { fail "$tag the stand-in did not start"; return; }
    url=${url%/}
    "$py" - "$url" "$CL_REPLY" <<'PY' || { fail "$tag the answer could not be queued"; end_pid "$stub"; return; }
import json, sys, urllib.request
body = json.dumps({"pieces": [sys.argv[2]]}).encode()
urllib.request.urlopen(urllib.request.Request(sys.argv[1] + "/__queue", data=body, method="POST",
                       headers={"Content-Type": "application/json"}), timeout=60).read()
PY

    # 1. The AI's proposal, light theme: "AI" on the preview, Apply by keyboard.
    CHECK=classify launch "$lang" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"light\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false,
 \"ai\": {\"enabled\": true, \"providerType\": \"openai\", \"apiKey\": \"sk-standinclassify-000111\", \"baseUrl\": \"$url/v1\", \"model\": \"stand-in\"}},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" cl-unlock || { stop_program; end_pid "$stub"; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$tag the main window never showed"; stop_program; end_pid "$stub"; return; }
    focus_window
    if cl_open_preview "$lang"; then
        sleep 1
        check_view "$lang" classify-ai-light
        has_obj "$out/$lang-classify-ai-light.jsonl" label "✦ AI" || fail "$tag the AI's proposal is not marked \"AI\""
        has_obj "$out/$lang-classify-ai-light.jsonl" label "≡ Rule" && fail "$tag the AI's proposal is marked \"Rule\""
        if tab_to "push button" "Apply" "应用分类"; then
            xdotool key space; sleep 2
        else
            fail "$tag Tab never reaches Apply on the preview ($KEY_TO_MISS)"
        fi
        showing_now "dialog" "Tag Domain Classification Preview" "标签领域分类预览" && fail "$tag the preview stayed open after Apply"
    else
        shot "$out/$lang-classify-no-preview.png"
        fail "$tag Smart Classify showed no preview"
    fi
    local chats
    chats=$("$py" -c '
import json, sys, urllib.request
seen = json.load(urllib.request.urlopen(sys.argv[1] + "/__requests", timeout=60))
print(sum(1 for r in seen if r.get("path", "").endswith("/chat/completions")))' "$url" 2>/dev/null)
    [ "${chats:-0}" -ge 1 ] || fail "$tag the stand-in was never asked"
    stop_program
    end_pid "$stub"

    local stored; stored=$(cl_domains "$vault")
    echo "$tag stored domains: $(echo "$stored" | tr '\n' ';')"
    printf '%s\n' "$stored" | grep -qx "工作|Work|ai|Work,Plans,Q3" || fail "$tag the Work domain was not stored as the AI gave it"
    printf '%s\n' "$stored" | grep -qx "烹饪|Cooking|ai|Cooking,Italian" || fail "$tag the Cooking domain was not stored as the AI gave it"

    # 2. No AI, dark theme: the rules' proposal, "Rule" on the preview, cancelled by Escape.
    CHECK=classify launch "$lang" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"dark\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" cl-unlock-2 || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$tag the main window never showed again"; stop_program; return; }
    focus_window
    if cl_open_preview "$lang"; then
        sleep 1
        check_view "$lang" classify-rule-dark
        has_obj "$out/$lang-classify-rule-dark.jsonl" label "≡ Rule" || fail "$tag the rules' proposal is not marked \"Rule\""
        xdotool key Escape; sleep 1
    else
        shot "$out/$lang-classify-rule-no-preview.png"
        fail "$tag Smart Classify without the AI showed no preview"
    fi
    stop_program
    [ "$(cl_domains "$vault")" = "$stored" ] || fail "$tag cancelling the rules' proposal changed the stored domains"
}
