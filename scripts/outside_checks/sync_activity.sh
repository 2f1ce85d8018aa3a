# The vault centre's sync activity list, read from the vault's ".sync/activity.json" (what a round
# leaves there): the centre opened by keyboard, Sync chosen from the rail, the Activity Log
# unfolded by Space and every stored line read over the accessibility tree, newest first, as the
# user's words: what happened to which note by its title, in the interface's language (the file
# written in the other language), no file name, note id or bracketed tag; the file keeps the
# technical lines. English light, Chinese dark. Then
# a damaged file: the list reads as empty and the file is left exactly as it was. Then a damaged
# ".sync/sync_config.json": kept beside as "sync_config.json.damaged-<time>" with its bytes, a
# line naming it in the list, the vault's switch off; switched on by keyboard, a new file is
# written in its keys' order and the kept copy stays. Last, a real round by `sync_tool round`
# on a copy of the vault: the centre reads each note it sent by its title. Screenshots of each.

# The id of the walk vault's note number N (vault_bench's log of the notes it made).
sa_id() { "$py" -c 'import json,sys
for l in open(sys.argv[1]):
    if l.startswith("{") and json.loads(l).get("index") == int(sys.argv[2]): print(json.loads(l)["id"])' "$vault.make_notes.log" "$1"; }

# The lines a round would have left, in the language the round ran in (a log written in one
# language reads in the other as well), one JSON array; the walk vault's notes 0 to 2 are
# "Roadmap", "Sprint review" and "Standup notes".
sa_log() {  # log-language
    local now=$(($(date +%s) * 1000)) n0 n1 n2
    n0=$(sa_id 0); n1=$(sa_id 1); n2=$(sa_id 2)
    "$py" - "$1" "$now" "$n0" "$n1" "$n2" <<'PY'
import json, sys
lang, now, n0, n1, n2 = sys.argv[1], int(sys.argv[2]), *sys.argv[3:]
en = [("upload", "↑ notes/%s.json.enc" % n0),
      ("conflict", "⚠ Conflict: local copy saved to conflicts/notes_%s.json.1767225600000.enc" % n1),
      ("info", "[VaultMeta] Remote vault_meta.enc updated (2 entries)"),
      ("info", "[Keyguard] Pre-sync mk.json check skipped: GET 5e0c8a1f2b3d/mk.json => 404"),
      ("error", "Remote delete failed notes/%s.json.enc: DELETE => 500" % n2),
      ("syncComplete", "Sync complete (hash-aware three-way merge / ETag)")]
zh = [("upload", "↑ notes/%s.json.enc" % n0),
      ("conflict", "⚠ 冲突：本地已留副本 conflicts/notes_%s.json.1767225600000.enc" % n1),
      ("info", "[VaultMeta] 远端 vault_meta.enc 已更新 (2 条)"),
      ("info", "[Keyguard] Pre-sync mk.json check skipped: GET 5e0c8a1f2b3d/mk.json => 404"),
      ("error", "远端删除失败 notes/%s.json.enc: DELETE => 500" % n2),
      ("syncComplete", "同步完成（按哈希的三向合并，带版本标签校验）")]
lines = zh if lang == "zh" else en
print(json.dumps([{"ts": now - (len(lines) - i) * 60000, "type": t, "msg": m} for i, (t, m) in enumerate(lines)],
                 ensure_ascii=False))
PY
}
# What the user reads for those lines, oldest first, one a line.
sa_shown() {  # interface-language
    if [ "$1" = zh ]; then
        printf '%s\n' "已将“Roadmap”上传到服务器" "“Sprint review”在两台设备上都有修改：你的版本已另存为冲突副本" \
            "已更新服务器上的笔记列表（2 篇笔记）" "服务器上还没有此库的密钥文件，本设备会在本轮之后上传" \
            "无法从服务器移除“Standup notes”：DELETE => 500" "同步完成"
    else
        printf '%s\n' "Sent “Roadmap” to the server" "“Sprint review” was changed on both devices: your version is kept as a conflict copy" \
            "Updated the note list on the server (2 notes)" "The server has no key file for this vault yet; this device uploads it after the round" \
            "“Standup notes” could not be removed from the server: DELETE => 500" "Sync complete"
    fi
}

# Opens the centre on the Sync section and unfolds the activity log; dumps it as <label>.
sa_open_log() {  # lang label
    local lang=$1 label=$2
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"$([ "$lang" = zh ] && echo dark || echo light)\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false,
 \"webdavUrl\": \"http://127.0.0.1:9/dav\", \"webdavUser\": \"walker\"},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" || { stop_program; return 1; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: no vault opened"; stop_program; return 1; }
    sleep 1
    xdotool key Escape ctrl+f; sleep 0.3
    if ! TAB_LIMIT=40 tab_to "push button" "Vault Center" "库中心"; then fail "$lang: Tab never reaches Vault Center"; stop_program; return 1; fi
    xdotool key space; sleep 2
    if ! TAB_LIMIT=40 tab_to "check box" "Sync" "同步"; then fail "$lang: Tab never reaches the centre's Sync section"; stop_program; return 1; fi
    xdotool key space; sleep 1.5
    if ! TAB_LIMIT=40 tab_to "check box" "Activity Log" "同步日志"; then fail "$lang: Tab never reaches the Activity Log"; stop_program; return 1; fi
    xdotool key space; sleep 1.5
    check_view "$lang" "$label"
    shot "$out/$lang-$label.png"
}

check_sync_activity() {  # lang
    local lang=$1 file="$vault/.sync/activity.json"
    mkdir -p "$vault/.sync"
    # Written in the other language: the list still reads in the interface's.
    local other=zh; [ "$lang" = zh ] && other=en
    sa_log "$other" >"$file"
    sa_open_log "$lang" sync-activity || return
    local dumpf="$out/$lang-sync-activity.jsonl" shown
    sa_shown "$lang" >"$out/$lang-sync-activity-expected.txt"
    shown=$(ALL=1 "$py" - "$file" "$dumpf" "$out/$lang-sync-activity-expected.txt" <<'PY'
import json, re, sys
stored = [e["msg"] for e in json.load(open(sys.argv[1]))]
expected = [l for l in open(sys.argv[3], encoding="utf-8").read().split("\n") if l]
labels = [o for o in map(json.loads, open(sys.argv[2])) if o["role"] == "label"]
names = [o["name"] for o in labels]
missing = [m for m in expected if m not in names]
if missing:
    print("MISSING " + " | ".join(missing)); sys.exit(0)
# No file name, note id or bracketed tag reaches the user.
ids = {m for s in stored for m in re.findall(r"notes[/_]([0-9a-f-]{36})", s)}
leaked = [n for n in names if "notes/" in n or "[VaultMeta]" in n or "[Keyguard]" in n or any(i in n for i in ids)]
if leaked:
    print("LEAKED " + " | ".join(leaked)); sys.exit(0)
# Newest first: each line above the one stored before it.
ys = [next(o["y"] for o in labels if o["name"] == m) for m in expected]
print("ORDER " + ("newest first" if ys == sorted(ys, reverse=True) else "wrong order %s" % ys))
PY
)
    case "$shown" in
        "ORDER newest first") echo "[$lang] the activity log reads the 6 stored $other lines as: $(tr '\n' '|' <"$out/$lang-sync-activity-expected.txt")" ;;
        *) fail "$lang: the activity log does not read activity.json's lines as the user's: $shown" ;;
    esac
    # The file keeps the lines as sync wrote them (the log file's form).
    "$py" -c 'import json,sys; sys.exit(0 if json.load(open(sys.argv[1]))[0]["msg"].startswith("↑ notes/") else 1)' "$file" &&
        echo "[$lang] activity.json keeps the technical lines" || fail "$lang: activity.json lost its technical lines"
    # Tab into the list brings it into view.
    if TAB_LIMIT=4 tab_to filler "Activity Log" "同步日志"; then sleep 0.8; shot "$out/$lang-sync-activity-list.png"
    else fail "$lang: Tab never reaches the activity list"; fi
    stop_program

    # A file that does not read: shown as no activity, and never written over.
    printf '[{"ts":1,"type":"upload","msg":"↑ cut off' >"$file"
    local before; before=$(sha256sum "$file" | cut -d' ' -f1)
    sa_open_log "$lang" sync-activity-damaged || return
    if has_obj "$out/$lang-sync-activity-damaged.jsonl" label "No sync activity yet" "暂无同步记录"; then
        echo "[$lang] a damaged activity.json reads as no activity"
    else
        fail "$lang: a damaged activity.json did not read as no activity"
    fi
    stop_program
    [ "$(sha256sum "$file" | cut -d' ' -f1)" = "$before" ] && echo "[$lang] the damaged file is left as it was" ||
        fail "$lang: the damaged activity.json was changed"
    rm -f "$file"
    check_damaged_sync_config "$lang"
    check_unsaved_sync_switch "$lang"
    check_round_activity "$lang"
}

# A real round by `sync_tool round` to a shared folder, on a copy of the vault: its lines are in
# the copy's activity.json when the tool has ended, and the centre lists each of them, newest
# first.
check_round_activity() {  # lang
    local lang=$1 tool="$build/bench/sync_tool"
    [ -x "$tool" ] || { fail "$lang: $tool is missing (build sync_tool)"; return; }
    local vault="$out/round-vault-$lang" remote="$out/round-remote-$lang" profile="$out/round-tool-$lang"
    rm -rf "$vault" "$remote" "$profile"
    cp -a "$out/vault" "$vault" && cp "$out/vault.password" "$vault.password"
    rm -rf "$vault/.sync"
    mkdir -p "$remote" "$profile/data" "$profile/config"
    local tlog="$out/$lang-round-tool.txt"
    XDG_DATA_HOME="$profile/data" XDG_CONFIG_HOME="$profile/config" \
        "$tool" round --vault "$vault" --password-file "$vault.password" --folder "$remote" >"$tlog" 2>&1
    local rc=$?
    [ "$rc" = 0 ] && grep -qx "outcome: completed" "$tlog" && echo "[$lang] sync_tool round: $(grep -c '^↑' "$tlog") uploads, $(grep -m1 '^outcome' "$tlog")" ||
        { fail "$lang: sync_tool round exit $rc: $(tail -3 "$tlog" | tr '\n' ' ')"; return; }
    local file="$vault/.sync/activity.json" stored
    stored=$("$py" - "$file" <<'PY'
import json, sys
try:
    entries = json.load(open(sys.argv[1], encoding="utf-8"))
except Exception as e:
    print("UNREADABLE %s" % e); sys.exit()
kinds = [e.get("type") for e in entries]
print("OK %d entries, %d upload, last %s" % (len(entries), kinds.count("upload"), kinds[-1]) if kinds and kinds[-1] == "syncComplete"
      and "upload" in kinds else "WRONG %s" % kinds)
PY
)
    case "$stored" in
        OK*) echo "[$lang] the round left activity.json: ${stored#OK }" ;;
        *) fail "$lang: activity.json after the round: $stored"; return ;;
    esac
    sa_open_log "$lang" sync-round-activity || return
    local shown
    # Each note the round sent reads as the note's title in the interface's language, newest
    # first; no line shows a file name, a note id or a bracketed tag.
    shown=$(ALL=1 "$py" - "$file" "$out/$lang-sync-round-activity.jsonl" "$out/vault.make_notes.log" "$out/tags-spec.json" "$lang" <<'PY'
import json, re, sys
stored = [e["msg"] for e in json.load(open(sys.argv[1], encoding="utf-8"))]
labels = [o for o in map(json.loads, open(sys.argv[2])) if o["role"] == "label"]
names = [o["name"] for o in labels]
made = [json.loads(l) for l in open(sys.argv[3]) if l.startswith("{")]
titles = [n["title"] for n in json.load(open(sys.argv[4], encoding="utf-8"))["notes"]]
title_of = {m["id"]: titles[m["index"]] for m in made if "id" in m and "index" in m}
form = "已将“%s”上传到服务器" if sys.argv[5] == "zh" else "Sent “%s” to the server"
sent = [re.match(r"↑ notes/([0-9a-f-]{36})\.json\.enc$", m) for m in stored]
wanted = [form % title_of[s.group(1)] for s in sent if s and s.group(1) in title_of]
if len(wanted) != len(title_of):
    print("UPLOADS %d of %d notes in activity.json" % (len(wanted), len(title_of))); sys.exit()
missing = [w for w in wanted if w not in names]
if missing:
    print("MISSING %d of %d: %s" % (len(missing), len(wanted), " | ".join(missing[:3]))); sys.exit()
leaked = [n for n in names if "notes/" in n or re.search(r"[0-9a-f]{8}-[0-9a-f]{4}-", n) or re.match(r"\[[A-Za-z]+\]", n)]
if leaked:
    print("LEAKED " + " | ".join(leaked[:3])); sys.exit()
ys = [next(o["y"] for o in labels if o["name"] == w) for w in reversed(wanted)]
print("ORDER " + ("newest first" if ys == sorted(ys) else "wrong order"))
PY
)
    case "$shown" in
        "ORDER newest first") echo "[$lang] the centre reads the round's uploads as the $(grep -c '"id"' "$out/vault.make_notes.log") notes' titles, newest first, no file name or tag" ;;
        *) fail "$lang: the centre does not read the round's lines as the user's: $shown" ;;
    esac
    if TAB_LIMIT=4 tab_to filler "Activity Log" "同步日志"; then sleep 0.8; shot "$out/$lang-sync-round-activity-list.png"
    else fail "$lang: Tab never reaches the round's activity list"; fi
    stop_program
    rm -rf "$remote" "$profile"
}

check_damaged_sync_config() {  # lang
    local lang=$1 config="$vault/.sync/sync_config.json"
    rm -f "$vault/.sync/"sync_config.json*
    printf '{"enabled": tru' >"$config"
    sa_open_log "$lang" sync-config-damaged || return
    local kept=("$vault/.sync/"sync_config.json.damaged-*)
    if [ -f "${kept[0]}" ] && [ "$(cat "${kept[0]}")" = '{"enabled": tru' ]; then
        echo "[$lang] the damaged sync_config.json is kept as $(basename "${kept[0]}") with its bytes"
    else
        fail "$lang: the damaged sync_config.json was not kept ($(ls -A "$vault/.sync" | tr '\n' ' '))"
    fi
    local name; name=$(basename "${kept[0]}")
    if has_obj "$out/$lang-sync-config-damaged.jsonl" label \
        "The sync settings file could not be read and is kept as .sync/$name; sync is off for this vault until it is switched on again." \
        "同步设置文件无法读取，已保留为 .sync/$name；重新开启之前，此库的同步保持关闭。"; then
        echo "[$lang] the activity log names the kept copy .sync/$name"
    else
        fail "$lang: the activity log has no line naming .sync/$name"
    fi
    local switch; switch=$(ALL=1 "$py" - "$out/$lang-sync-config-damaged.jsonl" <<'PY'
import json, sys
for o in map(json.loads, open(sys.argv[1])):
    if o["role"] == "check box" and o["name"] in ("Enable Sync for This Vault", "启用此库同步"):
        print("on" if "checked" in o["states"] else "off"); break
else:
    print("missing")
PY
)
    [ "$switch" = off ] && echo "[$lang] the vault's sync switch reads off" || fail "$lang: the vault's sync switch reads $switch"
    # Switched on by keyboard: a new file, the kept copy untouched.
    if TAB_LIMIT=40 tab_to "check box" "Enable Sync for This Vault" "启用此库同步"; then
        xdotool key space; sleep 2
        shot "$out/$lang-sync-config-enabled.png"
    else
        fail "$lang: Tab never reaches Enable Sync for This Vault"
    fi
    stop_program
    local written; written=$("$py" - "$config" <<'PY'
import json, sys
text = open(sys.argv[1], encoding="utf-8").read()
o = json.loads(text)
ok = list(o) == ["enabled", "intervalSeconds", "conflictPolicy", "syncReminders"] and o["enabled"] is True \
    and text.splitlines()[1].startswith('  "enabled"')
print(("OK " if ok else "WRONG ") + " ".join(text.split()))
PY
)
    case "$written" in
        OK*) echo "[$lang] switched on, sync_config.json reads: ${written#OK }" ;;
        *) fail "$lang: sync_config.json after switching on: $written" ;;
    esac
    [ "$(cat "${kept[0]}" 2>/dev/null)" = '{"enabled": tru' ] && echo "[$lang] the kept copy is unchanged" ||
        fail "$lang: the kept copy changed or went"
    rm -f "$vault/.sync/"sync_config.json*
}

# The switch turned on when its settings cannot be written (a folder where the write puts its
# temporary file): the warning says so and the switch reads off again, as the file still has it.
check_unsaved_sync_switch() {  # lang
    local lang=$1 config="$vault/.sync/sync_config.json"
    rm -rf "$vault/.sync/"sync_config.json*
    mkdir -p "$config.tmp/blocked"
    sa_open_log "$lang" sync-config-unsaved || { rm -rf "$config.tmp"; return; }
    if TAB_LIMIT=40 tab_to "check box" "Enable Sync for This Vault" "启用此库同步"; then
        xdotool key space
        if wait_snack "The sync settings were not saved" "同步设置未保存" >/dev/null; then
            echo "[$lang] the centre says the sync settings were not saved"
        else
            fail "$lang: no warning that the sync settings were not saved"
        fi
        sleep 1
        shot "$out/$lang-sync-config-unsaved-after.png"
        check_view "$lang" sync-config-unsaved-after
        local switch; switch=$(ALL=1 "$py" - "$out/$lang-sync-config-unsaved-after.jsonl" <<'PY'
import json, sys
for o in map(json.loads, open(sys.argv[1])):
    if o["role"] == "check box" and o["name"] in ("Enable Sync for This Vault", "启用此库同步"):
        print("on" if "checked" in o["states"] else "off"); break
else:
    print("missing")
PY
)
        [ "$switch" = off ] && echo "[$lang] after the failed save the switch reads off again" ||
            fail "$lang: after the failed save the switch reads $switch"
    else
        fail "$lang: Tab never reaches Enable Sync for This Vault"
    fi
    stop_program
    [ -e "$config" ] && fail "$lang: a sync_config.json was written despite the blocked write" ||
        echo "[$lang] no sync_config.json was written"
    rm -rf "$config.tmp"
}

prepare_sync_activity() { notes_vault; }
