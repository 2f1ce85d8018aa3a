# Note thumbnails seen from outside: a vault made by vault_bench with a text note, a note with a
# picture, a whiteboard note and a note with its own password; the note list's "Cards" view
# chosen by keyboard (Tab from the list to the view tab, Space); once the cards have
# drawn, the program ends and bench/thumbnail_tool decrypts each stored thumbnail: a 600 x 800 PNG
# for the three plain notes, none for the password note.

tn_pw() { echo "thumbnails pw 3"; }

# The count of stored thumbnails in the vault folder.
tn_count() { find "$1/thumbnails" -maxdepth 1 -name '*.enc.json' 2>/dev/null | wc -l; }

check_thumbnails() {  # lang
    local lang=$1 dir="$out/thumbnails-$1" tool="$build/bench/thumbnail_tool"
    rm -rf "$dir"
    "$py" -c 'from PIL import Image; Image.new("RGB", (320, 200), (200, 90, 40)).save("'"$out/thumbnails-$lang-photo.png"'")'
    cat >"$out/thumbnails-$lang-notes.json" <<EOF2
{"notes": [
  {"title": "Garden plan", "body": "Tulips along the fence.\n\n- roses by the gate\n- herbs by the door"},
  {"title": "Holiday photo", "body": "The beach.\n\n![](att://photo.png)", "attachments": [{"name": "photo.png", "file": "$out/thumbnails-$lang-photo.png"}]},
  {"title": "Board note", "body": "x", "doc": {"root": ["w"], "blocks": {"w": {"id": "w", "type": "canvas", "content": {"canvas_data": {"nodes": [
     {"id": "a", "x": 0, "y": 0, "width": 200, "height": 100, "text": "Idea"},
     {"id": "b", "x": 400, "y": 60, "width": 200, "height": 100, "text": "Plan"}],
     "edges": [{"id": "e", "fromNode": "a", "toNode": "b"}]}}}}}},
  {"title": "Private diary", "body": "Only for me", "notePassword": "diary np 9"}
]}
EOF2
    make_vault "$dir" "$(tn_pw)" "$out/thumbnails-$lang-notes.json"

    CHECK=thumbnails launch "$lang" \
        "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(tn_pw)" "thumbnails-unlock" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return; }
    focus_window; sleep 1
    focus_row "$lang" "Garden plan" || { stop_program; return; }
    # The view tab's role as the toolkit names a checkable tool button.
    local role="" r
    for r in "check box" "toggle button" "push button"; do
        if FIND_TRIES=4 find_obj "$r" "Cards" "卡片" >/dev/null; then role=$r; break; fi
    done
    [ -n "$role" ] || { fail "$lang: the note list shows no \"Cards\" view tab"; stop_program; return; }
    shot "$out/$lang-thumbnails-list.png"
    if ! TAB_LIMIT=30 tab_to "$role" "Cards" "卡片"; then
        fail "$lang: the \"Cards\" view tab is not reached by keyboard: $KEY_TO_MISS"; stop_program; return
    fi
    xdotool key space; sleep 0.8
    # The search that found the row emptied again, so every card shows.
    xdotool key ctrl+p; sleep 0.4; xdotool key ctrl+a BackSpace; sleep 1
    # The cards draw their pictures as they show: wait for the three plain notes' blobs.
    local n=0
    for _ in $(seq 120); do n=$(tn_count "$dir"); [ "$n" -ge 3 ] && break; sleep 0.5; done
    sleep 1; shot "$out/$lang-thumbnails-cards.png"
    [ "$n" -ge 3 ] || fail "$lang: the card view stored $n thumbnails, not 3"
    kill -0 "$ppid" 2>/dev/null || fail "$lang: the program ended while the cards drew"
    end_pid "$ppid"

    local title read got
    for title in "Garden plan" "Holiday photo" "Board note"; do
        read="$out/thumbnails-$lang-${title// /_}.json"
        if ! "$tool" --vault "$dir" --password-file "$dir.password" --note "$title" --out "$read.png" >"$read" 2>"$read.err"; then
            fail "$lang: thumbnail_tool could not read \"$title\": $(head -c 300 "$read.err")"; continue
        fi
        got=$("$py" -c 'import json,sys; d=json.load(open(sys.argv[1])); print("%s %s %sx%s" % (d["present"], d.get("schema"), d.get("width"), d.get("height")))' "$read" 2>&1)
        if [ "$got" = "True 21 600x800" ]; then echo "[$lang] \"$title\" has a stored 600 x 800 thumbnail (schema 21)"
        else fail "$lang: the stored thumbnail of \"$title\" is \"$got\", not a 600 x 800 PNG of schema 21"; fi
    done
    read="$out/thumbnails-$lang-private.json"
    if "$tool" --vault "$dir" --password-file "$dir.password" --note "Private diary" >"$read" 2>"$read.err"; then
        got=$("$py" -c 'import json,sys; print(json.load(open(sys.argv[1]))["present"])' "$read" 2>&1)
        if [ "$got" = "False" ]; then echo "[$lang] the password note has no stored thumbnail"
        else fail "$lang: the password note has a stored thumbnail"; fi
    else fail "$lang: thumbnail_tool could not look at the password note: $(head -c 300 "$read.err")"; fi
}
