# Search by meaning against the AI stand-in (tests/support/ai_standin.py, each embedding answer
# held back a moment so the count can be read): AI on through the settings file with an embedding
# model (the key moves to the credential store); 60 notes on four subjects, one under its own
# password. The line under the search field counts the indexing until it goes; Ctrl+F and a
# query show "Semantic search (AI)" rows over AT-SPI, the password note not among them; a row
# opened by keyboard, its Links tab lists related notes (the password note absent); an edit of
# it is sent only once another note is opened; the
# password note's text reached the stand-in in no request; the vault holds the sealed index
# and no plain "vectors.bin". English in the light theme, Chinese in the dark one.

SEM_KEY="sk-standinsemantic-000999"
SEM_SECRET="secretcove"
SEM_LOCKED="Private harbour plans"

sem_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }  # lang en zh

prepare_semantic() {
    [ -f "$out/sem-vault/mk.json" ] && return
    "$py" - "$out/sem-spec.json" "$SEM_LOCKED" "$SEM_SECRET" <<'PY'
import json, sys
subjects = [("Sailing log", "harbour, boats, tide"), ("Bread diary", "bread, flour, oven"),
            ("Garden plan", "tomato, soil, seeds"), ("Star notes", "stars, telescope, orbit")]
notes = []
for title, words in subjects:
    for i in range(15):
        notes.append({"title": "%s %d" % (title, i + 1), "body": words})
# The stand-in weighs a note's first comma-separated word most: three sailing notes are about
# the lighthouse, the query's first word (the other, "keeper", is in no note: no keyword hit), and so is the password note, which must never be sent,
# found or listed as related.
for i in range(3):
    notes[i]["body"] = "lighthouse, harbour, boats"
notes[14] = {"title": sys.argv[2], "body": "lighthouse, %s, boats" % sys.argv[3], "notePassword": "np walk pw"}
json.dump({"notes": notes}, open(sys.argv[1], "w"))
PY
    make_vault "$out/sem-vault" "outside check pw" "$out/sem-spec.json"
}

# The stand-in with every embedding answer held back (so 59 notes take about 15 s).
sem_standin() {  # out-file
    "$py" - "$root/tests/support/ai_standin.py" "$@" <<'PY' &
import importlib.util, sys, time
spec = importlib.util.spec_from_file_location("ai_standin", sys.argv[1])
m = importlib.util.module_from_spec(spec)
spec.loader.exec_module(m)
plain = m.embed
def held(text):
    time.sleep(0.25)
    return plain(text)
m.embed = held
sys.argv = [sys.argv[1], "--port", "0", "--delay", "0"]
m.main()
PY
}

# Whether an embedding request the stand-in got holds the words (chat requests, such as tag
# suggestions, do not count).
sem_embedded() {  # url words
    curl -s "$1/__requests" | WORDS="$2" "$py" -c '
import json, os, sys
sys.exit(0 if any(r["path"].endswith("/embeddings") and os.environ["WORDS"] in r["body"] for r in json.load(sys.stdin)) else 1)'
}

# The showing list rows in order, one name a line.
sem_rows() {  # dumpfile
    "$py" -c '
import json, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    if o["role"] == "list item" and o["name"]:
        print(o["name"])' "$1"
}

check_semantic() {  # lang
    local lang=$1 tag="[$1 semantic]"
    local vault="$out/sem-vault-$lang" so="$out/$lang-sem-standin.out"
    rm -rf "$vault"; cp -a "$out/sem-vault" "$vault"; cp "$out/sem-vault.password" "$vault.password"
    sem_standin >"$so" 2>&1
    local stub=$! url=""
    own_pid "$stub"
    for _ in $(seq 100); do url=$(head -1 "$so" 2>/dev/null); [ -n "$url" ] && break; sleep 0.1; done
    [ -n "$url" ] || { fail "$tag the stand-in did not start"; return; }
    url=${url%/}
    local theme=light
    [ "$lang" = zh ] && theme=dark
    CHECK=semantic launch "$lang" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"$theme\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false,
 \"ai\": {\"enabled\": true, \"providerType\": \"openai\", \"apiKey\": \"$SEM_KEY\", \"baseUrl\": \"$url/v1\", \"model\": \"stand-in\", \"embeddingModel\": \"stand-in-embed\"}},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" sem-unlock || { stop_program; end_pid "$stub"; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$tag the main window never showed"; stop_program; end_pid "$stub"; return; }
    focus_window

    # 1. The count under the search field, read until it goes.
    local prefix; prefix=$(sem_say "$lang" "Indexing notes for semantic search: " "正在建立语义索引：")
    local seen="" line name pictured=0 gone=0
    for _ in $(seq 120); do
        if line=$(FIND_TRIES=1 find_obj label "$prefix*"); then
            name=$(name_of "$line")
            case "$seen" in *"|$name"*) ;; *) seen="$seen|$name" ;; esac
            [ "$pictured" = 0 ] && { shot "$out/$lang-sem-progress.png"; pictured=1; }
        elif [ -n "$seen" ]; then
            gone=1; break
        fi
        sleep 0.3
    done
    local reads; reads=$(tr '|' '\n' <<<"${seen#|}" | grep -c .)
    echo "$tag the progress line read $reads time(s): $(tr '|' '\n' <<<"${seen#|}" | head -1) … $(tr '|' '\n' <<<"${seen#|}" | tail -1)"
    [ "$reads" -ge 2 ] || fail "$tag the progress line was not read counting (${seen#|})"
    grep -q " / 59$" <<<"$(tr '|' '\n' <<<"${seen#|}")" || fail "$tag the progress line does not count 59 notes"
    [ "$gone" = 1 ] && echo "$tag the progress line went once the notes were indexed" || fail "$tag the progress line never went"

    # 2. Ctrl+F and a query: the semantic section's rows.
    xdotool key Escape ctrl+f; sleep 0.5
    local at; at=$(focused)
    case "$(name_of "$at")" in
        "Search notes"|"搜索笔记") echo "$tag Ctrl+F is on the search field" ;;
        *) echo "$tag Ctrl+F is on $(describe_focus); Ctrl+P"; xdotool key Escape ctrl+p; sleep 0.4 ;;
    esac
    type_text "lighthouse keeper"; sleep 0.3
    local header; header=$(sem_say "$lang" "Semantic search (AI) (*" "语义搜索 (AI) (*")
    if line=$(FIND_TRIES=40 find_obj "list item" "$header"); then
        echo "$tag the list reads \"$(name_of "$line")\""
    else
        fail "$tag no semantic section for \"lighthouse keeper\""
    fi
    sleep 0.5
    "$py" "$dump" --app Skerrow --wait 2 --showing >"$out/$lang-sem-hits.jsonl" 2>/dev/null
    sem_rows "$out/$lang-sem-hits.jsonl" >"$out/$lang-sem-rows.txt"
    local semantic; semantic=$(HEAD="${header%\*}" "$py" -c '
import os, sys
rows = open(sys.argv[1]).read().splitlines()
head = os.environ["HEAD"]
at = next((i for i, r in enumerate(rows) if r.startswith(head)), None)
if at is not None:
    for r in rows[at + 1:]:
        if r.startswith(("Keyword search (", "关键词搜索 (")): break
        print(r.split(",")[0])' "$out/$lang-sem-rows.txt")
    echo "$tag semantic rows: $(head -5 <<<"$semantic" | tr '\n' ';')"
    [ "$(grep -c "^Sailing log [123]$" <<<"$semantic")" = 3 ] || fail "$tag the three lighthouse notes are not the semantic rows"
    grep -qF "$SEM_LOCKED" <<<"$semantic" && fail "$tag the password note is a semantic row"
    shot "$out/$lang-sem-hits.png"

    # 3. The last row (the semantic section is the list's last) opened by keyboard; its Links
    # tab lists related notes.
    local first="" opened=0
    if [ -n "$semantic" ] && TAB_LIMIT=30 tab_to list "*"; then
        xdotool key End; sleep 0.6
        first=$(name_of "$(focused)"); first=${first%%,*}
        grep -qxF "$first" <<<"$semantic" && opened=1
    fi
    if [ "$opened" = 1 ]; then
        xdotool key Return; sleep 2
        echo "$tag opened \"$first\" by keyboard"
        xdotool key Escape; sleep 0.2; xdotool key ctrl+shift+p; sleep 0.8
        paste_text "$(sem_say "$lang" "Show Backlinks" "显示反向链接")"; sleep 0.6
        xdotool key Return; sleep 1.5
        if press "$lang" "check box" "$(sem_say "$lang" "Related Notes (*" "相关笔记 (*")"; then
            sleep 1.5
            "$py" "$dump" --app Skerrow --wait 2 --showing --role "push button" >"$out/$lang-sem-related.jsonl" 2>/dev/null
            local related; related=$("$py" -c '
import json, re, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    if re.search(r"^[^:：]+ \d+%$", o["name"] or ""):
        print(o["name"])' "$out/$lang-sem-related.jsonl")
            echo "$tag related: $(tr '\n' ';' <<<"$related")"
            local n; n=$(grep -c . <<<"$related")
            [ "$n" -ge 1 ] && [ "$n" -le 5 ] || fail "$tag the Links tab lists $n related notes (1 to 5 wanted)"
            [ "$(grep -c "^Sailing log [123] " <<<"$related")" = 2 ] || fail "$tag the other lighthouse notes are not related to \"$first\""
            grep -qF "$SEM_LOCKED" <<<"$related" && fail "$tag the password note is listed as related"
            grep -qF "$first " <<<"$related" && fail "$tag the note is listed as related to itself"
            shot "$out/$lang-sem-related.png"
        else
            fail "$tag the Links tab has no related segment"
        fi
    else
        fail "$tag End in the list is not on a semantic row (\"$first\")"
    fi

    # 4. An edit is embedded again once the note is left, not while the user is on it.
    if [ "$opened" = 1 ]; then
        xdotool key Escape ctrl+p; sleep 0.4
        if TAB_LIMIT=40 tab_to text "Note text" "笔记正文"; then
            xdotool key ctrl+End; sleep 0.2; xdotool type --delay 30 " walrus"; sleep 3  # the save's pause
            if sem_embedded "$url" walrus; then
                fail "$tag the edit was sent while the note was still shown"
            else
                echo "$tag edited \"$first\": nothing sent while it is shown"
            fi
            if focus_row "$lang" "Bread diary 1"; then
                xdotool key Return
                local sent_edit=0
                for _ in $(seq 40); do
                    sem_embedded "$url" walrus && { sent_edit=1; break; }
                    sleep 0.5
                done
                [ "$sent_edit" = 1 ] && echo "$tag left for \"Bread diary 1\": the edited text was embedded again" ||
                    fail "$tag the edited note was not embedded again when left"
            fi
        else
            fail "$tag Tab never reaches the text of \"$first\""
        fi
    fi

    curl -s "$url/__requests" >"$out/$lang-sem-requests.json"
    stop_program; end_pid "$stub"
    local asked; asked=$("$py" -c '
import json, sys
print(sum(1 for r in json.load(open(sys.argv[1])) if r["path"].endswith("/embeddings")))' "$out/$lang-sem-requests.json")
    echo "$tag the stand-in answered $asked embedding request(s)"
    [ "$asked" -ge 60 ] || fail "$tag fewer embedding requests than notes and a query ($asked)"
    grep -qF "$SEM_SECRET" "$out/$lang-sem-requests.json" && fail "$tag the password note's text reached the stand-in"
    grep -rqF "$SEM_KEY" "$out/program-$lang-semantic.log" "$profile/data" 2>/dev/null && fail "$tag the key is in a log line or a data file"
    # The index on disk: sealed, and no plain vector file.
    local plain; plain=$(find "$vault" -name 'vectors.bin' -o -name '*.emb.json' | head -3)
    [ -z "$plain" ] || fail "$tag a plain vector file is in the vault: $plain"
    local sealed="$vault/derived/emb/vectors.bin.enc"
    if [ -f "$sealed" ] && [ "$(head -c 4 "$sealed")" = SEVE ]; then
        echo "$tag the vault holds the sealed index ($(stat -c %s "$sealed") bytes)"
        grep -qaF "$SEM_SECRET" "$sealed" && fail "$tag the sealed index holds the password note's text"
    else
        fail "$tag no sealed index in the vault"
    fi
    # The sealed index read back through its tool, when it is built.
    if [ -x "$build/bench/embedding_tool" ]; then
        if "$build/bench/embedding_tool" --vault "$vault" --password-file "$vault.password" >"$out/$lang-sem-tool.txt" 2>&1; then
            # The password note is the spec's 15th; make_notes printed each note's id.
            local verdict; verdict=$("$py" - "$out/$lang-sem-tool.txt" "$out/sem-vault.make_notes.log" <<'PY'
import json, sys
tool = json.load(open(sys.argv[1]))
made = {}
for l in open(sys.argv[2]):
    try:
        o = json.loads(l)
        made[o["index"]] = o["id"]
    except (ValueError, KeyError):
        pass
ix = tool.get("index") or {}
ids = ix.get("ids") or []
bad = []
if ix.get("count") != 59 or len(ids) != 59: bad.append("count %s" % ix.get("count"))
if ix.get("dims") != 64: bad.append("dims %s" % ix.get("dims"))
if tool.get("plain_files"): bad.append("plain files %s" % tool["plain_files"])
if made.get(14) in ids: bad.append("the password note's vector")
print("; ".join(bad) if bad else "%d ids of %d dims, no plain file, the password note absent" % (len(ids), ix.get("dims")))
sys.exit(1 if bad else 0)
PY
            ) && echo "$tag embedding_tool lists $verdict" || fail "$tag embedding_tool: $verdict"
        else
            fail "$tag embedding_tool did not read the sealed index: $(head -2 "$out/$lang-sem-tool.txt")"
        fi
    else
        echo "$tag bench/embedding_tool is not built: the sealed index's ids are not listed"
    fi
}
