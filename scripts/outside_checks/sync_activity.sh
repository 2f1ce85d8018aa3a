# The vault centre's sync activity list, read from the vault's ".sync/activity.json" (what a round
# leaves there): the centre opened by keyboard, Sync chosen from the rail, the Activity Log
# unfolded by Space and every stored line read over the accessibility tree, newest first. Then
# a damaged file: the list reads as empty and the file is left exactly as it was. Then a damaged
# ".sync/sync_config.json": kept beside as "sync_config.json.damaged-<time>" with its bytes, a
# line naming it in the list, the vault's switch off; switched on by keyboard, a new file is
# written in its keys' order and the kept copy stays. Last, a real round by `sync_tool round`
# on a copy of the vault: the centre lists every line it stored. Screenshots of each.

sa_log() {  # lang -> the JSON lines a round would have left
    local now=$(($(date +%s) * 1000))
    if [ "$1" = zh ]; then
        printf '[{"ts":%d,"type":"upload","msg":"↑ notes/a.json.enc"},{"ts":%d,"type":"conflict","msg":"⚠ 冲突：本地已留副本 conflicts/notes_b.json.1.enc"},{"ts":%d,"type":"error","msg":"远端删除失败 notes/c.json.enc: 500"},{"ts":%d,"type":"syncComplete","msg":"同步完成（hash-aware 三向合并 / ETag）"}]' \
            $((now - 240000)) $((now - 180000)) $((now - 120000)) $((now - 60000))
    else
        printf '[{"ts":%d,"type":"upload","msg":"↑ notes/a.json.enc"},{"ts":%d,"type":"conflict","msg":"⚠ Conflict: local copy saved to conflicts/notes_b.json.1.enc"},{"ts":%d,"type":"error","msg":"Remote delete failed notes/c.json.enc: 500"},{"ts":%d,"type":"syncComplete","msg":"Sync complete (hash-aware three-way merge / ETag)"}]' \
            $((now - 240000)) $((now - 180000)) $((now - 120000)) $((now - 60000))
    fi
}

# Opens the centre on the Sync section and unfolds the activity log; dumps it as <label>.
sa_open_log() {  # lang label
    local lang=$1 label=$2
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false,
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
    sa_log "$lang" >"$file"
    sa_open_log "$lang" sync-activity || return
    local dumpf="$out/$lang-sync-activity.jsonl" shown
    shown=$(ALL=1 "$py" - "$file" "$dumpf" <<'PY'
import json, sys
stored = [e["msg"] for e in json.load(open(sys.argv[1]))]
labels = [o for o in map(json.loads, open(sys.argv[2])) if o["role"] == "label"]
names = [o["name"] for o in labels]
missing = [m for m in stored if m not in names]
if missing:
    print("MISSING " + " | ".join(missing)); sys.exit(0)
# Newest first: each stored line above the one stored before it.
ys = [next(o["y"] for o in labels if o["name"] == m) for m in stored]
print("ORDER " + ("newest first" if ys == sorted(ys, reverse=True) else "wrong order %s" % ys))
PY
)
    case "$shown" in
        "ORDER newest first") echo "[$lang] the activity log shows the 4 stored lines, newest first" ;;
        *) fail "$lang: the activity log does not show activity.json's lines: $shown" ;;
    esac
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
    shown=$(ALL=1 "$py" - "$file" "$out/$lang-sync-round-activity.jsonl" <<'PY'
import json, sys
stored = [e["msg"] for e in json.load(open(sys.argv[1], encoding="utf-8"))]
labels = [o for o in map(json.loads, open(sys.argv[2])) if o["role"] == "label"]
names = [o["name"] for o in labels]
missing = [m for m in stored if m not in names]
if missing:
    print("MISSING %d of %d: %s" % (len(missing), len(stored), " | ".join(missing[:3]))); sys.exit()
ys = [next(o["y"] for o in labels if o["name"] == m) for m in reversed(stored)]
print("ORDER " + ("newest first" if ys == sorted(ys) else "wrong order"))
PY
)
    case "$shown" in
        "ORDER newest first") echo "[$lang] the centre lists the round's $(echo "${stored#OK }" | cut -d' ' -f1) lines, newest first" ;;
        *) fail "$lang: the centre does not list the round's lines: $shown" ;;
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
