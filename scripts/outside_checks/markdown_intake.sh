# Markdown from an outside client, seen from outside: a note made through the note service's api
# create (vault_bench --make-notes --agent-markdown) from a fixture holding every notation the
# converter reads. The stored vault holds its coloured, highlighted, sized and underlined words,
# wiki link, inline and display formulas, folded section with its title, and HTML table with a
# merged and a coloured cell as spans and blocks, no stored text holding a styled tag, no link to a
# "javascript:" address, and the fenced code with its script whole. The note opens by keyboard in
# light and in dark; its words are read over AT-SPI and pictured at the top and at the end.

# Opening and quitting a note by keyboard as the block walk does it.
. "$here/outside_checks/blocks.sh"

mi_pw() { echo "intake walk pw 1"; }
mi_dir() { echo "$out/intake-$1"; }

mi_fixture() {  # file
    cat >"$1" <<'EOF'
# Outside note {qv-tc:red}urgent{/qv-tc}

<span style="color:red; font-size:1.5em">Big red words</span>, <mark>marked words</mark>, <u>underlined words</u> and <span style='background-color:#BBDEFB'>a blue background</span>.

Energy $E = mc^2$ and \(a^2 + b^2 = c^2\) stay formulas; $5 and $10 stay money. See [[Intake start|the start note]].

$$\int_0^1 x^2 \, dx = \frac{1}{3}$$

<details>
<summary>Folded section</summary>
Hidden words with $y_1$ and <u>more</u>.
</details>

<table><tr><td colspan="2" style="background-color:#FFEB3B">Merged yellow cell</td></tr><tr><td style="color:red">Red text</td><td>Plain cell</td></tr></table>

[a bad link](javascript:alert(1)) and [a good link](https://example.org).

<script>alert("gone")</script><img src=x onerror=alert(1)>

```html
<script>alert("kept")</script>
```
EOF
}

mi_stored_check() {  # lang notes-file
    "$py" - "$2" <<'PY'
import json, sys
note = next(n for n in map(json.loads, open(sys.argv[1])) if n["title"] == "Agent intake")
body = (note.get("doc") or {}).get("doc") or {}
blocks = [body["blocks"][i] for i in body["root"]]
problems, seen = [], []
def texts(b):
    c = b.get("content") or {}
    out = []
    if "text" in c: out.append((c.get("text", ""), c.get("spans", [])))
    for k in ("title", "body"):
        if isinstance(c.get(k), dict): out.append((c[k].get("text", ""), c[k].get("spans", [])))
    for row in c.get("cells", []):
        for cell in row: out.append((cell.get("text", ""), cell.get("spans", [])))
    return out
kinds = {}
for b in blocks:
    for t, spans in texts(b):
        if b["type"] != "code_block":
            for tag in ("<span", "<mark", "<u>", "<details", "<summary", "<table", "<script", "onerror"):
                if tag in t: problems.append("stored text holds %r: %r" % (tag, t[:60]))
        for s in spans:
            kinds.setdefault(s["kind"], []).append(t[s["start"]:s["end"] + 1])
            if s["kind"] == "link" and not s["data"]["url"].startswith(("http://", "https://")):
                problems.append("a link to %r" % s["data"]["url"])
types = [b["type"] for b in blocks]
for k in ("text_color", "highlight", "font_size", "underline", "wiki", "math_inline_new", "link"):
    if k not in kinds: problems.append("no %s span" % k)
if len(kinds.get("math_inline_new", [])) < 3: problems.append("fewer than three inline formulas")
for t in ("math_block", "collapsible", "table", "code_block"):
    if t not in types: problems.append("no %s block" % t)
col = next((b for b in blocks if b["type"] == "collapsible"), None)
if col and col["content"]["title"]["text"] != "Folded section": problems.append("collapsible title %r" % col["content"]["title"]["text"])
tab = next((b for b in blocks if b["type"] == "table"), None)
if tab and (not tab["attrs"].get("mergedCells") or tab["attrs"].get("cellColors", {}).get("0,0") != "#FFEB3B"):
    problems.append("table attrs %r" % tab["attrs"])
code = next((b for b in blocks if b["type"] == "code_block"), None)
if code and code["content"]["text"] != '<script>alert("kept")</script>': problems.append("code %r" % code["content"]["text"])
money = [t for t, _ in texts(blocks[2])] if len(blocks) > 2 else []
if not any("$5 and $10" in t for t in money): problems.append("money not kept as text: %r" % money)
print("types: " + " ".join(types))
print("spans: " + "; ".join("%s %r" % (k, v) for k, v in sorted(kinds.items())))
for p in problems: print("PROBLEM " + p)
sys.exit(1 if problems else 0)
PY
}

mi_launch() {  # lang theme
    local lang=$1 theme=$2 dir; dir=$(mi_dir "$1")
    CHECK=markdown_intake-$theme launch "$lang" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"$theme\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(mi_pw)" "intake-unlock-$theme" || return 1
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; return 1; }
    focus_window
    sleep 1
}

check_markdown_intake() {  # lang
    local lang=$1 dir; dir=$(mi_dir "$1")
    rm -rf "$dir"
    echo '{"notes": [{"title": "Intake start", "body": "The note the wiki link goes to."}]}' >"$out/intake-notes.json"
    mi_fixture "$out/Agent intake.md"
    printf '%s\n' "$(mi_pw)" >"$dir.password"
    if ! "$bench" --make-notes "$out/intake-notes.json" --vault "$dir" --password-file "$dir.password" \
        --agent-markdown "$out/Agent intake.md" >"$dir.make_notes.log" 2>&1; then
        fail "$lang: vault_bench --agent-markdown failed: $(tail -1 "$dir.make_notes.log")"; return
    fi
    local made="$out/intake-$lang-made.jsonl"
    "$bench" --check --vault "$dir" --password-file "$dir.password" --notes-out "$made" >"$made.check.json" 2>"$made.check.err" ||
        { fail "$lang: the made vault does not read: $(head -1 "$made.check.err")"; return; }
    if mi_stored_check "$lang" "$made" >"$out/intake-$lang-stored.txt"; then
        sed "s/^/[$lang] stored: /" "$out/intake-$lang-stored.txt"
    else
        fail "$lang: the stored note: $(grep PROBLEM "$out/intake-$lang-stored.txt" | tr '\n' ' ')"
    fi

    local theme
    for theme in light dark; do
        if mi_launch "$lang" "$theme" && bk_open "$lang" "Agent intake"; then
            xdotool key ctrl+Home; sleep 3
            shot "$out/$lang-intake-$theme-top.png"
            "$py" "$dump" --app Skerrow --wait 3 --showing >"$out/$lang-intake-$theme.jsonl" 2>/dev/null
            local words
            for words in "Big red words" "marked words" "underlined words" "the start note" "Folded section" \
                'stay formulas; $5 and $10 stay money' "Merged yellow cell"; do
                if grep -qF "$words" "$out/$lang-intake-$theme.jsonl"; then echo "[$lang] $theme: \"$words\" read over AT-SPI"
                else fail "$lang: $theme: \"$words\" not read over AT-SPI"; fi
            done
            if grep -q '<span\|<mark\|<u>\|onerror' "$out/$lang-intake-$theme.jsonl"; then
                fail "$lang: $theme: a styled tag is shown as text"
            fi
            # Down from the title into the body, then to its end: the folded section and the table.
            xdotool key Down Down Down ctrl+End; sleep 2
            shot "$out/$lang-intake-$theme-end.png"
            xdotool key Up Up Up Up Up; sleep 2
            shot "$out/$lang-intake-$theme-table.png"
            bk_quit "$lang"
        else
            stop_program
        fi
    done
}
