# Two devices in step through Apache on loopback (scripts/webdav_server.py): device A's vault
# (made by vault_bench) is opened in the running program by keyboard, a note edited by keyboard
# and the program quit with Ctrl+Q; `sync_tool round` uploads A, then fills an empty folder B
# with a profile of its own (its own device id). The program opens B by keyboard and shows the
# edit in the note's editor, read over AT-SPI. Then each device changes another block of that
# note with `sync_tool edit`, rounds run on A, B and A, and both stored vaults hold all three
# edits; every file on the server is sealed but the key file's parameters, and none holds a
# title, an edit, a tag or the password in clear. Last, the vault centre on B by
# keyboard: its sync activity list shows B's ".sync/activity.json" newest first in the user's
# words, each kind's
# mark in its colour (light theme in English, dark in Chinese). Screenshots of the edit on B
# and of the activity list.

std_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }  # lang en zh
std_pw() { echo "two devices pw $1 7"; }
std_user() { echo "devices-$1"; }

# Starts the program on a device's profile, kept between starts (its device id stays), with
# the settings' members; sets ppid.
std_launch() {  # lang profile-dir settings-json-members
    local lang=$1 dir=$2 members=$3
    profile=$dir
    mkdir -p "$profile/config" "$profile/data/skerrow-notes" "$profile/home"
    printf '{%s}\n' "$members" >"$profile/data/skerrow-notes/app_settings.json"
    HOME="$profile/home" XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" \
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb \
        "$program" >>"$out/program-$lang-sync_two_devices.log" 2>&1 &
    ppid=$!
    own_pid "$ppid"
}
std_settings() {  # lang vault theme: the settings' members opening that vault
    echo "\"app\": {\"locale\": \"$1\", \"themeMode\": \"$3\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false,
 \"enableMultiTab\": false, \"webdavUrl\": \"$std_url\", \"webdavUser\": \"$(std_user "$1")\"},
 \"vault_registry\": {\"recents\": [\"$2\"], \"lastUsed\": \"$2\"}"
}
# Ctrl+Q, through the quit question when one shows; fails when the program goes on.
std_quit() {  # lang
    xdotool key ctrl+q; sleep 1.5
    if FIND_TRIES=4 find_obj "push button" "Quit" "退出" >/dev/null; then
        tab_to "push button" "Quit" "退出" && xdotool key space
    fi
    if ! program_ended "$1" Ctrl+Q; then fail "$1: Ctrl+Q did not quit"; stop_program; fi
}

# sync_tool as a device: the profile's config and data folders, its output in the log.
std_tool() {  # profile-dir log args...
    local dir=$1 log=$2; shift 2
    mkdir -p "$dir/config" "$dir/data" "$dir/home"
    HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" "$build/bench/sync_tool" "$@" >"$log" 2>&1
}
# One round on the device's vault; fails unless it completed (exit 0).
std_round() {  # lang device(a|b) label
    local lang=$1 dev=$2 label=$3 rc=0
    local vault="$std_dir/$dev" log="$std_dir/round-$label.log"
    std_tool "$std_dir/profile-$dev" "$log" round --vault "$vault" --password-file "$std_dir/vault.password" \
        --webdav "$std_url" --user "$(std_user "$lang")" --server-password-file "$std_dir/server.password" || rc=$?
    if [ "$rc" = 0 ]; then
        echo "[$lang] round $label on $dev completed: $(grep -c . "$log") line(s), $(grep -cE '^(↑|↓|🔀)' "$log") transfer(s)/merge(s)"
        return 0
    fi
    fail "$lang: round $label on $dev ended with $rc: $(tail -3 "$log" | tr '\n' ' ' | cut -c1-300)"
    return 1
}
std_edit() {  # lang device block text
    local lang=$1 dev=$2 block=$3 text=$4 rc=0
    local log="$std_dir/edit-$dev-$block.log"
    std_tool "$std_dir/profile-$dev" "$log" edit --vault "$std_dir/$dev" --password-file "$std_dir/vault.password" \
        --note "$std_id" --block "$block" --text "$text" || rc=$?
    [ "$rc" = 0 ] && echo "[$lang] sync_tool edit on $dev set block $block" ||
        fail "$lang: sync_tool edit on $dev block $block ended with $rc: $(tail -2 "$log" | tr '\n' ' ')"
}
# The device id a profile's rounds used.
std_device_id() {  # profile-dir
    "$py" -c 'import json,sys
try: print(json.load(open(sys.argv[1])).get("sync_device_id_v1", ""))
except Exception: print("")' "$1/data/skerrow-notes/preferences.json"
}
# The texts of the note's root blocks in the stored vault, one JSON array (empty: unreadable).
std_blocks() {  # vault-dir
    "$build/bench/home_tool" --vault "$1" --password-file "$std_dir/vault.password" --call read_primary_json \
        "{\"note_id\": \"$std_id\"}" 2>/dev/null | "$py" -c '
import json, sys
try:
    doc = json.load(sys.stdin)["result"]["doc"]
    print(json.dumps([doc["blocks"][b]["content"].get("text", "") for b in doc["root"]], ensure_ascii=False))
except Exception:
    print("[]")'
}
# Whether the JSON array's block at the index holds the text.
std_block_has() { "$py" -c 'import json,sys; b=json.loads(sys.argv[1]); i=int(sys.argv[2]); sys.exit(0 if i < len(b) and sys.argv[3] in b[i] else 1)' "$@"; }

# The centre on the Sync section with the activity log unfolded, by keyboard; dumps it as label.
std_open_log() {  # lang label
    local lang=$1 label=$2
    xdotool key Escape ctrl+f; sleep 0.3
    TAB_LIMIT=40 tab_to "push button" "Vault Center" "库中心" || { fail "$lang: Tab never reaches Vault Center"; return 1; }
    xdotool key space; sleep 2
    TAB_LIMIT=40 tab_to "check box" "Sync" "同步" || { fail "$lang: Tab never reaches the centre's Sync section"; return 1; }
    xdotool key space; sleep 1.5
    TAB_LIMIT=40 tab_to "check box" "Activity Log" "同步日志" || { fail "$lang: Tab never reaches the Activity Log"; return 1; }
    xdotool key space; sleep 1.5
    # Into the list: it scrolls into view.
    TAB_LIMIT=4 tab_to filler "Activity Log" "同步日志" || fail "$lang: Tab never reaches the activity list"
    sleep 1
    check_view "$lang" "$label"
}

# Reads the activity list in the dump against the stored file: a row for every stored line,
# newest first, in the user's words (no file name, note id or tag), each row's mark the one of
# its kind and drawn in the kind's colour on the screenshot.
std_read_log() {  # lang activity.json dumpfile screenshot
    "$py" - "$@" <<'PY'
import json, re, sys
from PIL import Image
lang, stored_file, dump_file, shot_file = sys.argv[1:5]
# Each kind's mark: its spoken name in English and Chinese, and its colour.
marks = {"upload": ("Upload", "上传", "#1e88e5"), "download": ("Download", "下载", "#00897b"),
         "merge": ("Merge", "合并", "#8e24aa"), "conflict": ("Conflict", "冲突", "#ef6c00"),
         "delete": ("Delete", "删除", "#e57373"), "error": ("Error", "错误", "#e53935"),
         "syncComplete": ("Sync complete", "同步完成", "#43a047"), "info": ("Info", "信息", "#9e9e9e")}
marks = {k: (zh if lang == "zh" else en, colour) for k, (en, zh, colour) in marks.items()}
stored = json.load(open(stored_file))
if not stored:
    print("FAIL the activity file holds no entry"); sys.exit()
dump = [o for o in map(json.loads, open(dump_file)) if "w" in o]
labels = [o for o in dump if o["role"] == "label"]
# The list's scroll area: marks scrolled out of it are not on the screen.
area = next((o for o in dump if o["role"] == "filler" and o["name"] in ("Activity Log", "同步日志")), None)
if area is None:
    print("FAIL no activity list"); sys.exit()
img = Image.open(shot_file).convert("RGB")
def near(rgb, want, d=60):
    return sum((a - b) ** 2 for a, b in zip(rgb, want)) <= d * d
def coloured(box, hexcolour):
    want = tuple(int(hexcolour[i:i + 2], 16) for i in (1, 3, 5))
    x, y, w, h = box
    return sum(near(img.getpixel((px, py)), want) for px in range(max(0, x), min(img.width, x + w))
               for py in range(max(0, y), min(img.height, y + h)))
# The rows, top to bottom: each mark (the leftmost labels named as a kind) and the message at
# the right of its line. The messages are the user's words: no file name, note id or tag.
names = {v[0] for v in marks.values()}
cands = [o for o in labels if o["name"] in names and area["x"] <= o["x"] < area["x"] + area["w"]]
left_x = min((o["x"] for o in cands), default=0)
mark_rows = sorted((o for o in cands if o["x"] <= left_x + 8), key=lambda o: o["y"])
bad, rows, drawn = [], [], {}
if len(mark_rows) != len(stored):
    bad.append("%d rows listed for %d stored lines" % (len(mark_rows), len(stored)))
for m, e in zip(mark_rows, reversed(stored)):  # newest first, as listed
    line = [o for o in labels if abs(o["y"] - m["y"]) <= 8 and o["x"] > m["x"]]
    if not line:
        bad.append("no message beside a mark for: %s" % e["msg"]); continue
    row = max(line, key=lambda o: o["x"]); rows.append(row)
    if re.search(r"notes/|[0-9a-f]{8}-[0-9a-f]{4}-|^\[[A-Za-z ]+\]|vault_meta|mergeIndexBack", row["name"]):
        bad.append("technical words shown for %s: %s" % (e["msg"], row["name"]))
    mark, colour = marks.get(e.get("type"), marks["info"])
    if m["name"] != mark:
        bad.append("mark %s beside %s, stored as %s" % (m["name"], row["name"], e.get("type"))); continue
    inside = area["y"] <= m["y"] and m["y"] + m["h"] <= area["y"] + area["h"] and m["h"] > 0
    if inside:
        n = coloured((m["x"], m["y"], m["w"], m["h"]), colour)
        drawn.setdefault(e.get("type"), []).append(n)
if rows and not drawn:
    bad.append("no mark inside the list's view")
ys = [r["y"] for r in rows]
if ys != sorted(ys):
    bad.append("not newest first: %s" % ys)
for kind, counts in drawn.items():
    if max(counts) == 0:
        bad.append("the %s mark is not drawn in %s" % (kind, marks.get(kind, marks["info"])[1]))
kinds = ", ".join("%s %d" % (k, sum(1 for e in stored if e.get("type") == k)) for k in marks if any(e.get("type") == k for e in stored))
print("ok %d stored lines listed newest first in the user's words, e.g. \"%s\" (%s); colours seen for %s" % (len(stored), rows[0]["name"] if rows else "", kinds, ", ".join(sorted(drawn))) if not bad
      else "FAIL " + " | ".join(bad[:6]))
PY
}

check_sync_two_devices() {  # lang
    local lang=$1 theme=light
    [ "$lang" = zh ] && theme=dark
    std_dir="$out/two-devices-$lang"
    rm -rf "$std_dir"; mkdir -p "$std_dir/server" "$std_dir/state"
    local title; title=$(std_say "$lang" "Harbour plan" "港口计划")
    local typed; typed=$(std_say "$lang" " Typed on device A" "在甲设备上输入")
    local edit_a; edit_a=$(std_say "$lang" "Block one set on A" "甲设备改了第一块")
    local edit_b; edit_b=$(std_say "$lang" "Block two set on B" "乙设备改了第二块")
    local now=$(($(date +%s) * 1000))
    cat >"$std_dir/notes.json" <<EOF
[{"title": "$title", "body": "$(std_say "$lang" "First paragraph about the harbour." "关于港口的第一段。")\n\n$(std_say "$lang" "Second paragraph about the boats." "关于船只的第二段。")\n\n$(std_say "$lang" "Third paragraph about the tide." "关于潮汐的第三段。")", "updated": $((now - 86400000))},
 {"title": "$(std_say "$lang" "Opened first" "先打开的笔记")", "body": "$(std_say "$lang" "The newest note" "最新的笔记")", "updated": $now},
 {"title": "$(std_say "$lang" "Packing list" "行李清单")", "body": "$(std_say "$lang" "Rope, lamp, charts" "绳子、灯、海图")", "tags": ["$(std_say "$lang" "Travel" "旅行")"], "updated": $((now - 172800000))}]
EOF
    std_pw "$lang" >"$std_dir/vault.password"
    echo "walk server pw $lang" >"$std_dir/server.password"
    make_vault "$std_dir/a" "$(std_pw "$lang")" "$std_dir/notes.json"
    std_id=$("$py" -c 'import json,sys
for l in open(sys.argv[1]):
    if l.startswith("{") and json.loads(l).get("index") == 0: print(json.loads(l)["id"])' "$std_dir/a.make_notes.log")
    [ -n "$std_id" ] || { fail "$lang: vault_bench names no id for \"$title\""; return; }

    local line
    line=$("$py" "$here/webdav_server.py" start --kind apache --root "$std_dir/server" --user "$(std_user "$lang")" \
        --password-file "$std_dir/server.password" --state "$std_dir/state" 2>"$std_dir/server.err") ||
        { fail "$lang: Apache did not start: $(cat "$std_dir/server.err")"; return; }
    own_pid "$("$py" -c 'import json,sys; print(json.loads(sys.argv[1])["pid"])' "$line")"
    std_url=$("$py" -c 'import json,sys; print(json.loads(sys.argv[1])["url"])' "$line")
    echo "[$lang] Apache at $std_url"

    # 1. Device A in the program: the note opened from the list and typed into, then Ctrl+Q.
    std_launch "$lang" "$std_dir/profile-a" "$(std_settings "$lang" "$std_dir/a" "$theme")"
    unlock_by_keyboard "$lang" "$(std_pw "$lang")" two-devices-unlock-a || { stop_program; std_stop; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: vault A did not open"; stop_program; std_stop; return; }
    sleep 1
    focus_row "$lang" "$title" || { stop_program; std_stop; return; }
    xdotool key Return; sleep 1.5
    wait_editor_with "$(std_say "$lang" "Third paragraph" "关于潮汐")" 16 >/dev/null || fail "$lang: \"$title\" opens without its text on A"
    xdotool key Escape ctrl+p; sleep 0.4
    if TAB_LIMIT=40 tab_to text "Note text" "笔记正文"; then
        xdotool key ctrl+End; sleep 0.2
        if [ "$lang" = zh ]; then paste_text "$typed"; else xdotool type --delay 20 "$typed"; fi
        sleep 0.5
    else
        fail "$lang: Tab never reaches the note text on A"
    fi
    std_quit "$lang"
    local blocks; blocks=$(std_blocks "$std_dir/a")
    std_block_has "$blocks" 2 "$typed" && echo "[$lang] A's stored note holds the typing in its third block" ||
        { fail "$lang: A's stored note reads $blocks after the typing"; std_stop; return; }

    # 2. A uploads; B starts from an empty folder with a profile of its own.
    std_round "$lang" a a-upload || { std_stop; return; }
    mkdir -p "$std_dir/b"
    std_round "$lang" b b-first || { std_stop; return; }
    local ida idb
    ida=$(std_device_id "$std_dir/profile-a"); idb=$(std_device_id "$std_dir/profile-b")
    [ -n "$ida" ] && [ -n "$idb" ] && [ "$ida" != "$idb" ] && echo "[$lang] the two profiles are two devices ($ida, $idb)" ||
        fail "$lang: the profiles' device ids are \"$ida\" and \"$idb\""
    blocks=$(std_blocks "$std_dir/b")
    std_block_has "$blocks" 2 "$typed" && echo "[$lang] B's pulled note holds A's typing" ||
        fail "$lang: B's pulled note reads $blocks"

    # 3. Device B in the program: the edit shows in the note's editor.
    std_launch "$lang" "$std_dir/profile-b" "$(std_settings "$lang" "$std_dir/b" "$theme")"
    unlock_by_keyboard "$lang" "$(std_pw "$lang")" two-devices-unlock-b || { stop_program; std_stop; return; }
    if find_obj "push button" "Tags" "标签" >/dev/null; then
        sleep 1
        if focus_row "$lang" "$title"; then
            xdotool key Return; sleep 1.5
            if wait_editor_with "$typed" 20 >/dev/null; then echo "[$lang] B's program shows A's typing in \"$title\""
            else fail "$lang: B's program does not show A's typing in \"$title\""; fi
            check_view "$lang" two-devices-b-note
        fi
    else
        fail "$lang: vault B did not open in the program"
    fi
    std_quit "$lang"

    # 4. One note, a different block on each device; rounds on A, B, A.
    std_edit "$lang" a 0 "$edit_a"
    std_edit "$lang" b 1 "$edit_b"
    std_round "$lang" a a-edit && std_round "$lang" b b-merge && std_round "$lang" a a-pull
    local dev
    for dev in a b; do
        blocks=$(std_blocks "$std_dir/$dev")
        if std_block_has "$blocks" 0 "$edit_a" && std_block_has "$blocks" 1 "$edit_b" && std_block_has "$blocks" 2 "$typed"; then
            echo "[$lang] $dev's stored note holds both devices' block edits and the typing"
        else
            fail "$lang: $dev's stored note reads $blocks"
        fi
    done

    # 5. The server holds no note text in clear.
    local files; files=$(find "$std_dir/server" -type f | wc -l)
    local clear="" t
    for t in "$title" "$typed" "$edit_a" "$edit_b" "$(std_say "$lang" "Rope, lamp, charts" "绳子、灯、海图")" \
        "$(std_say "$lang" "Travel" "旅行")" "$(std_pw "$lang")"; do
        t=${t# }
        grep -rlF -- "$t" "$std_dir/server" >/dev/null 2>&1 && clear="$clear \"$t\" in $(grep -rlF -- "$t" "$std_dir/server" | head -2 | tr '\n' ' ')"
    done
    [ "$files" -gt 0 ] || fail "$lang: the server's folder holds no file"
    [ -z "$clear" ] && echo "[$lang] none of the server's $files files holds a title, an edit, a tag or the password in clear" ||
        fail "$lang: the server holds text in clear:$clear"
    # Each file sealed (nonce, tag, cipher text), but for the key file's derivation parameters;
    # the tag files, which the vault keeps in clear, travel sealed too.
    local kinds; kinds=$("$py" - "$std_dir/server" <<'PY'
import json, os, sys
sealed, plain, bad = 0, [], []
for d, _, names in os.walk(sys.argv[1]):
    for n in names:
        p = os.path.join(d, n)
        rel = os.path.relpath(p, sys.argv[1]).split(os.sep, 1)[-1]
        try:
            o = json.load(open(p, encoding="utf-8"))
        except Exception:
            o = None
        if isinstance(o, dict) and {"nonce", "mac", "ct"} <= set(o):
            sealed += 1
        elif n == "mk.json" and isinstance(o, dict) and set(o) <= {"salt", "iter", "kdf", "v", "version"}:
            plain.append(rel)
        else:
            bad.append(rel)
print(("ok %d sealed; in clear by design: %s" % (sealed, ", ".join(sorted(plain)))) if not bad else "FAIL not sealed: " + ", ".join(sorted(bad)))
PY
)
    case "$kinds" in ok*) echo "[$lang] the server's files: ${kinds#ok }" ;; *) fail "$lang: the server's files: ${kinds#FAIL }" ;; esac

    # 6. The vault centre on B: the activity list after the rounds.
    local act="$std_dir/b/.sync/activity.json"
    [ -s "$act" ] || fail "$lang: B's rounds left no .sync/activity.json"
    std_launch "$lang" "$std_dir/profile-b" "$(std_settings "$lang" "$std_dir/b" "$theme")"
    unlock_by_keyboard "$lang" "$(std_pw "$lang")" two-devices-unlock-b2 || { stop_program; std_stop; return; }
    if find_obj "push button" "Tags" "标签" >/dev/null && sleep 1 && std_open_log "$lang" two-devices-activity; then
        local r; r=$(std_read_log "$lang" "$act" "$out/$lang-two-devices-activity.jsonl" "$out/$lang-two-devices-activity.png")
        case "$r" in ok*) echo "[$lang] the activity list: ${r#ok }" ;; *) fail "$lang: the activity list: ${r#FAIL }" ;; esac
        xdotool key Escape; sleep 0.8
        showing_now filler "Activity Log" "同步日志" && fail "$lang: Escape does not close the vault centre"
    fi
    std_quit "$lang"
    std_stop
}
std_stop() { "$py" "$here/webdav_server.py" stop --state "$std_dir/state" >/dev/null 2>&1; }
