# Note thumbnails seen from outside: a vault made by vault_bench with a text note, a note with a
# picture, a whiteboard note and a note with its own password; the note list's "Cards" view
# chosen by keyboard (Tab from the list to the view tab, Space); once the cards have
# drawn, the program ends and bench/thumbnail_tool decrypts each stored thumbnail: a 600 x 800 PNG
# for the three plain notes, none for the password note. Then, in "Garden plan", a picture over
# the compression threshold inserted by keyboard (the editor's menu by the Menu key, Insert,
# Image, its path typed):
# "Compress Image?" read with its sizes, the quality slider moved by a key, Compress taken, and
# the stored attachment read back as a JPEG smaller than the picture. Last, About from the
# palette, its "Open Source Licenses" row by Tab, "openssl" typed into the page's search and its
# entry read with its licence badge; pictures wide and narrow (Chinese runs in the dark theme).

tn_pw() { echo "thumbnails pw 3"; }

# The count of stored attachment files of the vault.
tn_attachments() { find "$1/notes/attachments" -type f 2>/dev/null | wc -l; }

# The first showing object whose name holds the text, of any role; prints its line.
tn_named() {  # text
    "$py" "$dump" --app Skerrow --wait 2 --showing 2>/dev/null | TEXT="$1" "$py" -c '
import json, os, sys
for l in sys.stdin:
    o = json.loads(l)
    if os.environ["TEXT"] in (o.get("name") or ""):
        print(l.strip()); break'
}

# The compressed size the dialog reads once its preview is in (not "...").
tn_compressed() {
    local line name
    for _ in $(seq 40); do
        line=$(FIND_TRIES=2 find_obj label "Compressed: *" "压缩后: *") && name=$(name_of "$line")
        case "$name" in *": ..."|"") sleep 0.3 ;; *) echo "${name#*: }"; return 0 ;; esac
    done
    return 1
}

# A picture over the threshold inserted into the open note by keyboard and compressed.
tn_compress() {  # lang dir photo
    local lang=$1 dir=$2 photo=$3 before after line
    before=$(tn_attachments "$dir")
    # The editor's menu (the Menu key), Insert, its second entry Image.
    local items steps; items=$(menu_after "$out/$lang-compress-menu.jsonl" Menu)
    # Down skips the entries that are off (Cut and Copy without a selection): the steps are
    # counted over the enabled entries from the one selected.
    steps=$("$py" - "$out/$lang-compress-menu.jsonl" <<'PY'
import json, sys
rows = [o for o in map(json.loads, open(sys.argv[1])) if o.get("event") == "menu" and o["path"].startswith("menu.")]
rows.sort(key=lambda o: int(o["path"].split(".")[1]))
on = [o for o in rows if o["role"] == "menu item" and "enabled" in o["states"]]
at = next((i for i, o in enumerate(on) if "focused" in o["states"]), 0)
to = next((i for i, o in enumerate(on) if o["name"] in ("Insert", "插入")), -1)
print(to - at if to >= at else -1)
PY
)
    if [ "${steps:--1}" -lt 0 ]; then fail "$lang: the editor's menu has no Insert ($items)"; xdotool key Escape; return 1; fi
    for _ in $(seq "$steps"); do xdotool key Down; sleep 0.15; done
    xdotool key Return; sleep 0.6; xdotool key Down; sleep 0.3; xdotool key Return; sleep 1.5
    if ! find_obj text "File name:" "文件名：" >/dev/null; then fail "$lang: Insert, Image opened no file dialog"; return 1; fi
    type_text "$photo"; sleep 0.4; xdotool key Return
    if ! find_obj label "Compress Image?" "压缩图片？" >/dev/null; then
        fail "$lang: a picture of $(($(stat -c %s "$photo") / 1024)) KB inserted asks nothing"; shot "$out/$lang-compress-missing.png"; return 1
    fi
    focus_window  # the file question was a window of its own
    local original first second
    original=$(name_of "$(find_obj label "Original: *" "原始大小: *")")
    first=$(tn_compressed) || { fail "$lang: the compression dialog shows no compressed size"; return 1; }
    echo "[$lang] \"$([ "$lang" = zh ] && echo "压缩图片？" || echo "Compress Image?")\" reads $original, compressed $first"
    shot "$out/$lang-compress-dialog.png"
    # The slider holds the keyboard: a step down re-compresses at the lower quality.
    xdotool key Left; sleep 1
    second=$(tn_compressed) || { fail "$lang: no compressed size after the slider moved"; return 1; }
    echo "[$lang] a step down the quality slider: compressed $second"
    [ "$second" != "$first" ] || echo "[$lang] (the size reads the same at the lower quality)"
    shot "$out/$lang-compress-dialog-lower.png"
    if ! TAB_LIMIT=12 tab_to "push button" "Compress" "压缩"; then fail "$lang: Tab never reaches Compress: $KEY_TO_MISS"; return 1; fi
    xdotool key space
    for _ in $(seq 40); do after=$(tn_attachments "$dir"); [ "$after" -gt "$before" ] && break; sleep 0.5; done
    [ "$after" -gt "$before" ] || { fail "$lang: Compress stored no attachment"; return 1; }
    echo "[$lang] Compress stored the picture ($after attachment files)"
    sleep 1; shot "$out/$lang-compress-inserted.png"
}

# About from the palette, the licences row by Tab, "openssl" searched; wide and narrow.
tn_licences() {  # lang
    local lang=$1 row item geometry
    xdotool key Escape Escape ctrl+shift+p; sleep 0.8
    paste_text "$([ "$lang" = zh ] && echo "关于" || echo "About")"; sleep 0.6
    xdotool key Return; sleep 1
    focus_window
    row=$(find_obj "push button" "Open Source Licenses" "开源许可") || { fail "$lang: the About dialog shows no licences row"; return 1; }
    if ! TAB_LIMIT=30 tab_to "push button" "Open Source Licenses" "开源许可"; then
        fail "$lang: Tab never reaches the licences row: $KEY_TO_MISS"; return 1
    fi
    xdotool key space
    if ! find_obj text "Search packages..." "搜索包名..." >/dev/null; then fail "$lang: the licences page shows no search field"; return 1; fi
    shot "$out/$lang-licences-page.png"
    type_text "openssl"; sleep 1
    item=$(find_obj "list item" "openssl") || { fail "$lang: searching \"openssl\" lists no openssl entry"; return 1; }
    if [ -n "$(tn_named "libcrypto.so")" ] && [ -n "$(tn_named "Apache 2.0")" ]; then
        echo "[$lang] the licences page found \"openssl\": linked as libcrypto.so, badge Apache 2.0"
    else fail "$lang: the openssl entry's detail does not read libcrypto.so with an Apache 2.0 badge"; fi
    shot "$out/$lang-licences-openssl.png"
    # Narrow, the page takes the whole window; the list row opens the detail in a sheet.
    geometry=$(xdotool getwindowgeometry --shell "$wid" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=' | cut -d= -f2 | tr '\n' ' ')
    xdotool windowsize "$wid" 520 780; sleep 1.5
    find_obj "list item" "openssl" >/dev/null || fail "$lang: the narrow licences page lost its list"
    shot "$out/$lang-licences-narrow.png"
    [ -n "$geometry" ] && xdotool windowsize "$wid" $geometry; sleep 1
    xdotool key Escape; sleep 0.5; xdotool key Escape; sleep 0.5
}

# The count of stored thumbnails in the vault folder.
tn_count() { find "$1/thumbnails" -maxdepth 1 -name '*.enc.json' 2>/dev/null | wc -l; }

check_thumbnails() {  # lang
    local lang=$1 dir="$out/thumbnails-$1" tool="$build/bench/thumbnail_tool"
    rm -rf "$dir"
    "$py" -c 'from PIL import Image; Image.new("RGB", (320, 200), (200, 90, 40)).save("'"$out/thumbnails-$lang-photo.png"'")'
    # A photograph-like picture of some 1.5 MB: a gradient under fine noise, no transparency.
    local big="$out/thumbnails-$lang-harbour.png"
    "$py" - "$big" <<'PY'
import os, sys
from PIL import Image
w, h = 900, 600
noise = Image.frombytes("RGB", (w, h), os.urandom(w * h * 3))
base = Image.linear_gradient("L").resize((w, h)).convert("RGB")
Image.blend(base, noise, 0.35).save(sys.argv[1])
PY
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

    local theme=light; [ "$lang" = zh ] && theme=dark
    CHECK=thumbnails launch "$lang" \
        "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"$theme\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false,
 \"imageCompression\": {\"enabled\": true, \"quality\": 70, \"thresholdKb\": 200, \"autoCompress\": false}},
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

    local compressed=0
    if focus_row "$lang" "Garden plan"; then
        xdotool key Return; sleep 2
        xdotool key Escape ctrl+p; sleep 0.4
        if TAB_LIMIT=40 tab_to text "Note text" "笔记正文"; then
            xdotool key ctrl+End; sleep 0.3
            tn_compress "$lang" "$dir" "$big" && compressed=1
        else fail "$lang: the text of \"Garden plan\" is not reached by Tab: $KEY_TO_MISS"; fi
    fi
    tn_licences "$lang"
    kill -0 "$ppid" 2>/dev/null || fail "$lang: the program ended on the way"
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
    if [ "$compressed" = 1 ]; then
        read="$out/thumbnails-$lang-garden-attachments.json"
        if "$tool" --vault "$dir" --password-file "$dir.password" --note "Garden plan" >"$read" 2>"$read.err"; then
            got=$("$py" - "$read" "$(stat -c %s "$big")" <<'PY'
import json, sys
a = json.load(open(sys.argv[1]))["attachments"]
big = int(sys.argv[2])
ok = [x for x in a if x["format"] == "jpeg" and x["bytes"] < big and (x["width"], x["height"]) == (900, 600)]
print("ok %d %d" % (ok[0]["bytes"], big) if ok else "none of %s" % [(x["name"], x["format"], x["bytes"]) for x in a])
PY
)
            case "$got" in ok*) echo "[$lang] the stored picture reads back as a 900 x 600 JPEG of $(echo "$got" | cut -d' ' -f2) bytes (the picture was $(echo "$got" | cut -d' ' -f3))" ;;
                *) fail "$lang: no stored JPEG smaller than the picture: $got" ;; esac
        else fail "$lang: thumbnail_tool could not list the attachments of \"Garden plan\": $(head -c 300 "$read.err")"; fi
    fi
    read="$out/thumbnails-$lang-private.json"
    if "$tool" --vault "$dir" --password-file "$dir.password" --note "Private diary" >"$read" 2>"$read.err"; then
        got=$("$py" -c 'import json,sys; print(json.load(open(sys.argv[1]))["present"])' "$read" 2>&1)
        if [ "$got" = "False" ]; then echo "[$lang] the password note has no stored thumbnail"
        else fail "$lang: the password note has a stored thumbnail"; fi
    else fail "$lang: thumbnail_tool could not look at the password note: $(head -c 300 "$read.err")"; fi
}
