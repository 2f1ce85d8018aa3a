# The sticker panel by keyboard, against the AI stand-in (tests/support/ai_standin.py) on
# 127.0.0.1 in "ai.baseUrl": the palette's "Insert Decoration" shows the panel with its "AI Pick"
# row, which pressed shows four suggestions named over AT-SPI with the reasons the stand-in was
# given for the suggester's request; the "My Library" chip is reached by Tab and chosen by Space; "AI Generate" opens the AI
# sticker dialog, a description is typed and Generate pressed: a late 429 shows the loading row,
# then the error row, whose Retry brings four "AI: " tiles, and
# bench/sticker_tool lists them; one is picked by Enter and the stored note's "decorations" hold
# its "user-" id, first in the vault's ".decoration_usage.json"; the vault's copy of it hashes to
# its "sha256", and the library's backup is written (0600) and read back.

sp_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }

# AI Pick by keyboard: four suggestion tiles over AT-SPI, each named and described by the
# stand-in's reason.
sp_ai_pick() {  # lang
    local lang=$1 f="$out/$1-sticker-panel-ai-pick.jsonl" got=""
    if ! TAB_LIMIT=20 tab_to "push button" "AI Pick" "AI 选装饰"; then fail "$lang: AI Pick is not reached by keyboard: $KEY_TO_MISS"; return; fi
    xdotool key space
    for _ in $(seq 30); do
        "$py" "$dump" --app Skerrow --wait 1 --showing >"$f" 2>/dev/null
        got=$("$py" -c '
import json, sys
ts = [o for o in map(json.loads, open(sys.argv[1])) if (o.get("description") or "").startswith("fox walk reason ")]
if len(ts) == 4 and all(t.get("name") for t in ts): print("; ".join("%s (%s)" % (t["name"], t["description"]) for t in ts))' "$f" 2>/dev/null)
        [ -n "$got" ] && break
        sleep 0.3
    done
    shot "$out/$lang-sticker-panel-ai-pick.png"
    if [ -n "$got" ]; then echo "[$lang] AI Pick shows four named suggestions with the AI's reasons: $got"
    else fail "$lang: AI Pick showed no four named suggestions with the AI's reasons"; fi
}

check_sticker_panel() {  # lang
    local lang=$1 dir="$out/sticker-panel-$1" tool="$build/bench/sticker_tool" stub url
    rm -rf "$dir"
    echo '{"notes": [{"title": "Fox notes", "body": "A red fox crossed the field at dawn."}]}' >"$out/sticker-panel-$lang-notes.json"
    make_vault "$dir" "sticker panel pw" "$out/sticker-panel-$lang-notes.json"
    "$py" "$root/tests/support/ai_standin.py" --port 0 >"$out/sticker-panel-$lang-standin.out" 2>&1 &
    stub=$!
    own_pid "$stub"
    url=""
    for _ in $(seq 100); do url=$(head -1 "$out/sticker-panel-$lang-standin.out" 2>/dev/null); [ -n "$url" ] && break; sleep 0.1; done
    [ -n "$url" ] || { fail "$lang: the AI stand-in printed no address"; return; }
    url=${url%/}

    CHECK=sticker_panel launch "$lang" \
        "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false,
 \"ai\": {\"enabled\": true, \"providerType\": \"openai\", \"apiKey\": \"sk-standin-stickers-0001\", \"baseUrl\": \"$url/v1\", \"model\": \"stand-in\"}},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$dir.password")" "sticker-panel-unlock" || { stop_program; end_pid "$stub"; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; end_pid "$stub"; return; }
    focus_window; sleep 1
    focus_row "$lang" "Fox notes" || { stop_program; end_pid "$stub"; return; }
    xdotool key Return; sleep 1.5
    wait_editor_with "red fox" 16 >/dev/null || { fail "$lang: \"Fox notes\" opens without its text"; stop_program; end_pid "$stub"; return; }

    # The suggester's request (told by its system prompt) is answered with four catalogue ids and reasons.
    "$py" - "$url" <<'PY' || fail "$lang: the stand-in took no scripted suggestion answer"
import json, sys, urllib.request
ids = ["sticker-heart", "sticker-star", "stamp-paid", "sticky-note-blue"]
answer = json.dumps({"suggestions": [{"resourceId": i, "reason": "fox walk reason %d" % n} for n, i in enumerate(ids, 1)]})
body = json.dumps({"keep": True, "when": "You recommend decoration stickers", "pieces": [answer]}).encode()
urllib.request.urlopen(urllib.request.Request(sys.argv[1] + "/__queue", data=body, headers={"Content-Type": "application/json"}), timeout=10).read()
PY

    xdotool key Escape; sleep 0.2; xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$(sp_say "$lang" "Insert Decoration" "插入装饰")"; sleep 0.6
    xdotool key Return
    find_obj dialog "Insert Decoration" "插入装饰" >/dev/null || { fail "$lang: the palette's Insert Decoration showed no panel"; stop_program; end_pid "$stub"; return; }
    find_obj "push button" "AI Pick" "AI 选装饰" >/dev/null || fail "$lang: the panel shows no AI Pick row with AI set up"
    shot "$out/$lang-sticker-panel-open.png"
    echo "[$lang] the sticker panel opened with its AI Pick row"
    sp_ai_pick "$lang"

    if ! TAB_LIMIT=30 tab_to "check box" "My Library" "我的素材"; then
        fail "$lang: the My Library chip is not reached by keyboard: $KEY_TO_MISS"; stop_program; end_pid "$stub"; return
    fi
    xdotool key space; sleep 0.8
    if ! TAB_LIMIT=30 tab_to "push button" "AI Generate" "AI 生成"; then
        fail "$lang: the library's AI Generate is not reached by keyboard: $KEY_TO_MISS"; stop_program; end_pid "$stub"; return
    fi
    shot "$out/$lang-sticker-panel-library.png"
    xdotool key space
    find_obj dialog "Generate AI Stickers" "AI 生成贴纸" >/dev/null || { fail "$lang: AI Generate opened no dialog"; stop_program; end_pid "$stub"; return; }
    sleep 0.5
    xdotool type --delay 40 "a red fox"; sleep 0.3
    shot "$out/$lang-sticker-panel-ai-dialog.png"
    if ! TAB_LIMIT=20 tab_to "push button" "Generate" "生成"; then
        fail "$lang: the dialog's Generate is not reached by keyboard: $KEY_TO_MISS"; stop_program; end_pid "$stub"; return
    fi
    # The first request is answered late with 429: the dialog shows its loading row, then the
    # error row, whose Retry gets the stand-in's four images.
    "$py" - "$url" <<'PY' || fail "$lang: the stand-in took no scripted 429"
import json, sys, urllib.request
body = json.dumps({"path": "/images/generations", "status": 429, "headers": {"Content-Type": "application/json"},
                   "chunks": [{"text": json.dumps({"error": {"message": "slow down"}}), "delay": 1.5}]}).encode()
urllib.request.urlopen(urllib.request.Request(sys.argv[1] + "/__queue", data=body, headers={"Content-Type": "application/json"}), timeout=10).read()
PY
    xdotool key space
    if FIND_TRIES=10 find_obj label "Generating stickers*" "生成中*" >/dev/null; then shot "$out/$lang-sticker-panel-ai-loading.png"
    else fail "$lang: Generate showed no loading row"; fi
    if find_obj "push button" "Retry" "重试" >/dev/null; then
        shot "$out/$lang-sticker-panel-ai-error.png"
        echo "[$lang] the AI dialog: the loading row, then the 429's error row with Retry"
        TAB_LIMIT=20 tab_to "push button" "Retry" "重试" && xdotool key space ||
            fail "$lang: the error row's Retry is not reached by keyboard: $KEY_TO_MISS"
    else fail "$lang: a 429 answer left no error row with Retry"; fi
    local tile=""
    for _ in $(seq 40); do
        showing_now dialog "Generate AI Stickers" "AI 生成贴纸" || { tile=$(find_obj "push button" "AI: a red fox 4") && break; }
        sleep 0.5
    done
    [ -n "$tile" ] || { fail "$lang: Generate left no four AI tiles in the library"; stop_program; end_pid "$stub"; return; }
    shot "$out/$lang-sticker-panel-generated.png"
    echo "[$lang] four AI stickers generated into the library"

    if ! TAB_LIMIT=40 tab_to "push button" "AI: a red fox 1"; then
        fail "$lang: the first AI tile is not reached by keyboard: $KEY_TO_MISS"; stop_program; end_pid "$stub"; return
    fi
    xdotool key Return
    for _ in $(seq 20); do showing_now dialog "Insert Decoration" "插入装饰" || break; sleep 0.5; done
    if showing_now dialog "Insert Decoration" "插入装饰"; then fail "$lang: the panel stayed open after Enter on a tile"; fi
    sleep 1.5
    end_pid "$ppid"
    end_pid "$stub"

    local listed
    # The library is this machine's: sticker_tool reads it from the program's own profile.
    local ptool=(env HOME="$profile/home" XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" "$tool")
    listed=$("${ptool[@]}" --list 2>/dev/null | "$py" -c 'import json,sys; print(sum(1 for i in json.load(sys.stdin) if str(i.get("displayName", i.get("display_name", ""))).startswith("AI: ")))' 2>/dev/null)
    if [ "$listed" = 4 ]; then echo "[$lang] sticker_tool lists four AI stickers"
    else fail "$lang: sticker_tool lists \"$listed\" AI stickers in the program's library, not four"; fi
    local read="$out/sticker-panel-$lang-stored.json" found usage
    if ! "$tool" --vault "$dir" --password-file "$dir.password" --decorations "Fox notes" >"$read" 2>"$read.err"; then
        fail "$lang: sticker_tool could not read the note's decorations: $(head -c 300 "$read.err")"; return
    fi
    found=$("$py" -c 'import json,sys; print(" ".join(str(d.get("resource_id", "")) for d in json.load(open(sys.argv[1], encoding="utf-8"))["decorations"]))' "$read" 2>/dev/null)
    case "$found" in
        user-*) echo "[$lang] the stored note holds the picked library sticker: $found" ;;
        *) fail "$lang: the stored note's decorations are \"$found\", not one library sticker" ;;
    esac
    # The placed library sticker was copied into the vault: its blob reads back bytes of its "sha256".
    local blobs
    blobs=$("$py" -c '
import json, sys
o = json.load(open(sys.argv[1], encoding="utf-8"))
b = o.get("blobs", [])
print("ok" if b and all(x.get("hash_matches") for x in b) else json.dumps(b))' "$read" 2>&1)
    if [ "$blobs" = ok ]; then echo "[$lang] the vault's copy of the picked sticker hashes to its \"sha256\""
    else fail "$lang: the vault's decoration blobs do not match the picked sticker: $blobs"; fi
    # The library's backup archive written (owner-only) and read back: nothing is lost.
    local zip="$out/sticker-panel-$lang-backup.zip" report
    if "${ptool[@]}" --export "$zip" >"$zip.out" 2>&1 && [ -s "$zip" ] && [ "$(stat -c %a "$zip")" = 600 ]; then
        if report=$("${ptool[@]}" --import "$zip" 2>&1); then
            echo "[$lang] the library's backup written ($(stat -c %s "$zip") bytes, mode 600) and read back: $(echo "$report" | tr -d '\n' | head -c 200)"
        else fail "$lang: sticker_tool could not read the library's backup back: $(echo "$report" | head -c 200)"; fi
        listed=$("${ptool[@]}" --list 2>/dev/null | "$py" -c 'import json,sys; print(sum(1 for i in json.load(sys.stdin) if str(i.get("displayName", i.get("display_name", ""))).startswith("AI: ")))' 2>/dev/null)
        [ "$listed" = 4 ] || fail "$lang: after the backup's import the library lists \"$listed\" AI stickers, not four"
    else fail "$lang: sticker_tool wrote no owner-only backup: $(head -c 200 "$zip.out")"; fi
    usage=$("$py" -c 'import json,sys; print(json.load(open(sys.argv[1]))[0])' "$dir/.decoration_usage.json" 2>/dev/null)
    if [ -n "$found" ] && [ "$usage" = "$found" ]; then echo "[$lang] .decoration_usage.json holds the pick first"
    else fail "$lang: .decoration_usage.json begins with \"$usage\", not the picked \"$found\""; fi
}
