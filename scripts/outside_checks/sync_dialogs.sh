# A sync password saved before the address (check_sync_save_order, below), then joining a vault
# from the cloud and settling its conflicts, in the running program against Apache on loopback. Vault A (made by vault_bench: two notes with their own passwords beside a
# plain one) goes up with `sync_tool round`. A fresh profile joins it by keyboard through the
# gate's "Sync from Cloud": address, user, password, Enter for Test Connection, the vault tile
# picked with the arrows, a typed folder, Enter for Start Sync, the vault password; its first
# round lists A's notes over the accessibility tree and the folder is linked to A's vault id.
# Both locked notes then change on both devices, which the program never merges: the diary's
# sealed file is written again in another layout (the same text; only its password could change
# that), and the ledger's file is damaged on both, each holding another note's sealed bytes; A
# uploads its versions. The vault centre's "Sync Now" runs B's round, which keeps both versions
# and records two conflicts in ".sync/conflicts.json". The sidebar's sync signal (Tab, Space)
# opens "Sync Conflicts" with both; Enter compares a conflict: both notes have their own
# passwords, so each compare shows dates and sizes, says its text is not shown, reads out neither
# title nor body and gives no advice (Escape leaves it, Down moves on); "Use Cloud Version" and
# "Confirm" settle the second: the file then marks that record resolved, its copy is gone, the
# note's file holds the cloud's bytes, and the manager lists the other conflict alone.
# Screenshots (English light, Chinese dark): the manager with two conflicts, both compares, the
# manager after the resolution. Budget: 130 s a language.

sd_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }  # lang en zh
sd_user() { echo "dialogs-$1"; }

# sync_tool as a device with a profile of its own; its output in the log.
sd_tool() {  # profile-dir log args...
    local dir=$1 log=$2; shift 2
    mkdir -p "$dir/config" "$dir/data" "$dir/home"
    HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" "$build/bench/sync_tool" "$@" >"$log" 2>&1
}
sd_round() {  # lang device(a|b) label
    local lang=$1 dev=$2 label=$3 rc=0 log="$sd_dir/round-$3.log"
    sd_tool "$sd_dir/profile-$dev" "$log" round --vault "$sd_dir/$dev" --password-file "$sd_dir/vault.password" \
        --webdav "$sd_url" --user "$(sd_user "$lang")" --server-password-file "$sd_dir/server.password" || rc=$?
    [ "$rc" = 0 ] && { echo "[$lang] round $label on $dev completed"; return 0; }
    fail "$lang: round $label on $dev ended with $rc: $(tail -3 "$log" | tr '\n' ' ' | cut -c1-300)"
    return 1
}
# Writes a sealed note file again with the same content in another JSON layout.
sd_relayout() {  # file indent
    "$py" - "$1" "$2" <<'PY'
import json, sys
path, indent = sys.argv[1], int(sys.argv[2])
o = json.load(open(path, encoding="utf-8"))
open(path, "w", encoding="utf-8").write(json.dumps(o, indent=indent, sort_keys=indent % 2 == 1) + "\n")
PY
}
# The unresolved records of B's conflicts file, one "original<TAB>copy" a line.
sd_open_conflicts() {
    "$py" - "$sd_dir_b/.sync/conflicts.json" <<'PY'
import json, os, sys
# Copies are named relative to the vault (the folder holding .sync).
vault = os.path.dirname(os.path.dirname(os.path.abspath(sys.argv[1])))
try:
    for r in json.load(open(sys.argv[1])):
        if not r.get("resolved"): print("%s\t%s" % (r["originalPath"], os.path.join(vault, r["conflictPath"])))
except Exception:
    pass
PY
}
# The showing objects whose name starts with the text, any role, one JSON line each.
sd_named() {  # dumpfile prefix...
    local f=$1; shift
    "$py" -c '
import json, signal, sys
signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # a reader that takes the first line only
wanted = sys.argv[2:]
for o in map(json.loads, open(sys.argv[1])):
    if "w" in o and any((o.get("name") or "").startswith(w) for w in wanted): print(json.dumps(o, ensure_ascii=False))' "$f" "$@"
}
# Waits until the showing tree has an object, any role, whose name starts with one of the texts.
sd_wait_named() {  # seconds prefix...
    local end=$((SECONDS + $1)) f="$sd_dir/wait.jsonl"; shift
    while [ "$SECONDS" -lt "$end" ]; do
        "$py" "$dump" --app Skerrow --wait 2 --showing >"$f" 2>/dev/null
        [ -n "$(sd_named "$f" "$@" | head -1)" ] && return 0
        sleep 0.5
    done
    return 1
}

# The stored password of a sync account, from the keyring: the entry "sync_pwd_" and the
# SHA-256 of "sync:<address>|<user>" (empty when there is none).
sd_stored_password() {  # address user
    secret-tool lookup user "sync_pwd_$(printf '%s' "sync:$1|$2" | sha256sum | cut -d' ' -f1)" server skerrow-notes 2>/dev/null
}
sd_setting() {  # key: the settings file's value under "app"
    "$py" -c 'import json,sys; print(json.load(open(sys.argv[1])).get("app", {}).get(sys.argv[2]) or "")' \
        "$profile/data/skerrow-notes/app_settings.json" "$1"
}
# The label whose name is one of the texts, over the accessibility tree (its name, or nothing).
sd_label() { local o; o=$(FIND_TRIES=${FIND_TRIES:-20} find_obj label "$@") && name_of "$o"; }
# The vault centre's Sync section opened by keyboard from the main window.
sd_centre_sync() {  # lang
    focus_window
    xdotool key Escape ctrl+f; sleep 0.3
    TAB_LIMIT=40 tab_to "push button" "Vault Center" "库中心" || { fail "$1: Tab never reaches Vault Center"; return 1; }
    xdotool key space; sleep 2
    TAB_LIMIT=40 tab_to "check box" "Sync" "同步" || { fail "$1: Tab never reaches the centre's Sync section"; return 1; }
    xdotool key space; sleep 1.5
}

# A sync password saved before the address was filled in. The vault's sync is on and Settings
# -> Sync holds no account: the password typed and Save pressed, by keyboard, the Save refuses
# and names the address, the password stays typed in, nothing is in the keyring; the centre's
# card names why sync cannot run and "Sync Now" says it. The address and user typed, the row
# says the password is not saved, Test Connection passes and says so too; Save then stores it
# (read back from the keyring under the account's key), and "Sync Now" puts the vault on the
# server in the folder the program keeps for it. Screenshots of the refusal, the card, the test.
check_sync_save_order() {  # lang theme
    echo "[$1] a sync password saved before the address"
    local lang=$1 theme=$2 c="$sd_dir/c" pass; pass=$(cat "$sd_dir/server.password")
    make_vault "$c" "$(head -1 "$sd_dir/vault.password")" "$sd_dir/notes.json"
    mkdir -p "$c/.sync"
    printf '{\n  "enabled": true,\n  "intervalSeconds": 300,\n  "conflictPolicy": "keep_both",\n  "syncReminders": false\n}\n' >"$c/.sync/sync_config.json"
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"$theme\", \"autoBackupEnabled\": false,
 \"enableWelcomePanel\": false, \"enableMultiTab\": false, \"syncProvider\": \"webdav\"},
 \"vault_registry\": {\"recents\": [\"$c\"], \"lastUsed\": \"$c\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$sd_dir/vault.password")" sync-save-unlock || { stop_program; return 1; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return 1; }
    focus_window; sleep 1
    xdotool key ctrl+comma; sleep 1.5
    if ! TAB_LIMIT=60 tab_to list "Settings sections" "设置分区"; then fail "$lang: Tab never reaches the settings rail"; stop_program; return 1; fi
    xdotool key Home; sleep 0.4
    for _ in 1 2 3 4; do xdotool key Down; sleep 0.5; done
    showing_now text "WebDAV URL" "WebDAV 地址" || { fail "$lang: the Sync section shows no address field"; stop_program; return 1; }

    # 1. The password first, Save.
    if TAB_LIMIT=40 tab_to "password text" "Password" "密码"; then type_text "$pass"; sleep 0.5; else fail "$lang: Tab never reaches the password"; fi
    TAB_LIMIT=10 tab_to "push button" "Save" "保存" && xdotool key space || fail "$lang: Tab never reaches Save"
    local need_en="Fill in the server address before saving the password; your password stays typed in"
    local need_zh="请先填写服务器地址再保存密码；已输入的密码会保留"
    local m; m=$(wait_snack "$need_en" "$need_zh") && echo "[$lang] Save before the address says: \"$m\"" ||
        fail "$lang: Save before the address said nothing"
    sleep 0.5
    check_view "$lang" sync-save-refused
    [ -n "$(sd_label "$need_en" "$need_zh")" ] && echo "[$lang] the password row keeps saying so under the field" ||
        fail "$lang: the password row does not say what is missing"
    local stored_any; stored_any=$(sd_stored_password "" "")
    [ -z "$stored_any" ] && [ -z "$(sd_setting webdavUrl)" ] && echo "[$lang] nothing was stored: no address in the settings, no keyring entry" ||
        fail "$lang: a Save without an address stored something (address \"$(sd_setting webdavUrl)\")"
    xdotool key Escape; sleep 1

    # 2. The address and the user; the row says the typed password is not saved; the test passes
    # and says it too.
    xdotool key ctrl+comma; sleep 1.5
    if ! TAB_LIMIT=60 tab_to list "Settings sections" "设置分区"; then fail "$lang: Tab never reaches the settings rail again"; stop_program; return 1; fi
    xdotool key Home; sleep 0.4
    for _ in 1 2 3 4; do xdotool key Down; sleep 0.5; done
    if TAB_LIMIT=40 tab_to text "WebDAV URL" "WebDAV 地址"; then type_text "$sd_url"; sleep 0.6; else fail "$lang: Tab never reaches the address"; fi
    if TAB_LIMIT=20 tab_to text "Username" "用户名"; then type_text "$(sd_user "$lang")"; sleep 0.6; else fail "$lang: Tab never reaches the user"; fi
    local unsaved_en="Password typed but not saved: press Save to keep it" unsaved_zh="密码已输入但尚未保存：请点击“保存”"
    local typed_pw; typed_pw=$(sd_label "$unsaved_en" "$unsaved_zh")
    if [ -n "$typed_pw" ]; then
        echo "[$lang] with the account filled in the row says: \"$typed_pw\""
    else
        # Closing the dialog took the typed password away: type it again, the row must say so.
        TAB_LIMIT=20 tab_to "password text" "Password" "密码" && type_text "$pass" && sleep 0.5
        typed_pw=$(sd_label "$unsaved_en" "$unsaved_zh")
        [ -n "$typed_pw" ] && echo "[$lang] typed again, the row says: \"$typed_pw\"" || fail "$lang: the row does not say the typed password is not saved"
    fi
    TAB_LIMIT=30 tab_to "push button" "Test Connection" "测试连接" && xdotool key space || fail "$lang: Tab never reaches Test Connection"
    local ok_en="Connection successful, but the password is not saved yet: press Save, or sync cannot run"
    local ok_zh="连接成功，但密码尚未保存：请点击“保存”，否则无法同步"
    local r; r=$(FIND_TRIES=90 sd_label "$ok_en" "$ok_zh" "Connection successful! WebDAV server is working" "连接成功！WebDAV 服务器正常" "Connection failed: *" "连接失败：*" "Authentication failed, check username and password" "认证失败，请检查用户名和密码")
    [ "$r" = "$(sd_say "$lang" "$ok_en" "$ok_zh")" ] && echo "[$lang] Test Connection with the typed password: \"$r\"" ||
        fail "$lang: Test Connection with the typed, unsaved password read \"$r\""
    check_view "$lang" sync-save-test-unsaved
    [ -z "$(sd_stored_password "$(sd_setting webdavUrl)" "$(sd_user "$lang")")" ] &&
        echo "[$lang] the keyring still holds no password for $(sd_setting webdavUrl)|$(sd_user "$lang")" ||
        fail "$lang: a password is in the keyring before Save"
    xdotool key Escape; sleep 1

    # 3. The centre's card names the missing password; Sync Now says it rather than nothing.
    sd_centre_sync "$lang" || { stop_program; return 1; }
    local nopw_en="Sync cannot run: no password is saved for this account. Open Settings → Sync, type it and press Save."
    local nopw_zh="无法同步：此账号未保存密码。请在设置 → 同步中输入密码并点击“保存”。"
    local card; card=$(FIND_TRIES=30 sd_label "$nopw_en" "$nopw_zh")
    [ -n "$card" ] && echo "[$lang] the sync card says: \"$card\"" || fail "$lang: the sync card does not say why sync cannot run"
    showing_now label "Sync Not Enabled" "同步未启用" && fail "$lang: the card reads \"Sync Not Enabled\" under the ticked switch"
    check_view "$lang" sync-save-card
    if TAB_LIMIT=60 tab_to "push button" "Sync Now" "立即同步"; then
        xdotool key space
        m=$(wait_snack "$nopw_en" "$nopw_zh") && echo "[$lang] Sync Now says: \"$m\"" || fail "$lang: Sync Now said nothing"
    else
        fail "$lang: Tab never reaches Sync Now"
    fi
    xdotool key Escape; sleep 1

    # 4. Save with the account filled in: stored under the account's key; Sync Now then syncs.
    xdotool key ctrl+comma; sleep 1.5
    if ! TAB_LIMIT=60 tab_to list "Settings sections" "设置分区"; then fail "$lang: Tab never reaches the settings rail a third time"; stop_program; return 1; fi
    xdotool key Home; sleep 0.4
    for _ in 1 2 3 4; do xdotool key Down; sleep 0.5; done
    if TAB_LIMIT=40 tab_to "password text" "Password" "密码"; then type_text "$pass"; sleep 0.5; else fail "$lang: Tab never reaches the password"; fi
    TAB_LIMIT=10 tab_to "push button" "Save" "保存" && xdotool key space || fail "$lang: Tab never reaches Save"
    m=$(wait_snack "Saved to system keychain" "已保存到本机安全区") && echo "[$lang] Save: \"$m\"" || fail "$lang: Save did not say it stored the password"
    local url; url=$(sd_setting webdavUrl)
    [ "$(sd_stored_password "$url" "$(sd_user "$lang")")" = "$pass" ] &&
        echo "[$lang] the keyring holds the typed password under sync_pwd_<sha256 of sync:$url|$(sd_user "$lang")>" ||
        fail "$lang: the keyring does not hold the password for $url|$(sd_user "$lang")"
    xdotool key Escape; sleep 1
    sd_centre_sync "$lang" || { stop_program; return 1; }
    TAB_LIMIT=60 tab_to "push button" "Sync Now" "立即同步" && xdotool key space || fail "$lang: Tab never reaches Sync Now after Save"
    local vid=""
    for _ in $(seq 60); do
        vid=$(cat "$c/.sync/active_vault_id" 2>/dev/null)
        [ -n "$vid" ] && [ -f "$sd_dir/server/FernVaults/$vid/index.json" ] && break
        sleep 1
    done
    [ -n "$vid" ] && [ -f "$sd_dir/server/FernVaults/$vid/index.json" ] &&
        echo "[$lang] Sync Now put the vault on the server as FernVaults/$vid" ||
        fail "$lang: after Save, Sync Now did not sync the vault (server: $(ls -A "$sd_dir/server/FernVaults" | tr '\n' ' '))"
    sleep 1
    check_view "$lang" sync-save-synced
    FIND_TRIES=20 find_obj label "Synced" "已同步" >/dev/null && echo "[$lang] the card reads Synced" || fail "$lang: the card does not read Synced"
    xdotool key Escape; sleep 0.5
    stop_program
    # The vault this walk synced is not part of what follows.
    rm -rf "$sd_dir/server/FernVaults/$vid" "$c" "$c.password"
}

check_sync_dialogs() {  # lang
    local lang=$1 theme=light
    [ "$lang" = zh ] && theme=dark
    sd_dir="$out/sync-dialogs-$lang"
    rm -rf "$sd_dir"; mkdir -p "$sd_dir/server/FernVaults" "$sd_dir/state"
    local ledger diary
    ledger=$(sd_say "$lang" "Private ledger" "私人账本"); diary=$(sd_say "$lang" "Travel diary" "旅行日记")
    cat >"$sd_dir/notes.json" <<EOF
[{"title": "$(sd_say "$lang" "Harbour plan" "港口计划")", "body": "$(sd_say "$lang" "Open to all" "公开的笔记")"},
 {"title": "$ledger", "body": "$(sd_say "$lang" "Rent paid in March" "三月已付房租")", "notePassword": "ledger np 1"},
 {"title": "$diary", "body": "$(sd_say "$lang" "Two days by the sea" "在海边的两天")", "notePassword": "diary np 2"}]
EOF
    printf 'dialogs vault pw %s 3\n' "$lang" >"$sd_dir/vault.password"
    echo "dialogs server pw $lang" >"$sd_dir/server.password"
    make_vault "$sd_dir/a" "$(head -1 "$sd_dir/vault.password")" "$sd_dir/notes.json"
    local plain_id ledger_id diary_id
    sd_id() { "$py" -c 'import json,sys
for l in open(sys.argv[1]):
    if l.startswith("{") and json.loads(l).get("index") == int(sys.argv[2]): print(json.loads(l)["id"])' "$sd_dir/a.make_notes.log" "$1"; }
    plain_id=$(sd_id 0); ledger_id=$(sd_id 1); diary_id=$(sd_id 2)
    [ -n "$plain_id" ] && [ -n "$ledger_id" ] && [ -n "$diary_id" ] || { fail "$lang: vault_bench names no ids for the notes"; return; }

    local line
    line=$("$py" "$here/webdav_server.py" start --kind apache --root "$sd_dir/server" --user "$(sd_user "$lang")" \
        --password-file "$sd_dir/server.password" --state "$sd_dir/state" 2>"$sd_dir/server.err") ||
        { fail "$lang: Apache did not start: $(cat "$sd_dir/server.err")"; return; }
    own_pid "$("$py" -c 'import json,sys; print(json.loads(sys.argv[1])["pid"])' "$line")"
    sd_url=$("$py" -c 'import json,sys; print(json.loads(sys.argv[1])["url"])' "$line")
    echo "[$lang] Apache at $sd_url"
    check_sync_save_order "$lang" "$theme"

    # 1. A goes up; the registry entry A's program would have made (sync_tool registers none).
    sd_round "$lang" a a-upload || { sd_stop; return; }
    local vid; vid=$(cd "$sd_dir/server/FernVaults" && ls -d */ 2>/dev/null | grep -v '^\.' | tr -d / | head -1)
    [ -n "$vid" ] || { fail "$lang: the upload left no vault folder on the server"; sd_stop; return; }
    local vname; vname=$(sd_say "$lang" "Shared ledgers" "共享账本")
    mkdir -p "$sd_dir/server/FernVaults/.skerrow"
    printf '{"vaults": [{"vaultId": "%s", "displayName": "%s", "createdAt": "2027-01-01T00:00:00.000Z", "lastSyncDeviceName": "device-a", "isEncrypted": true}]}\n' \
        "$vid" "$vname" >"$sd_dir/server/FernVaults/.skerrow/registry.json"

    # 2. Device B: a fresh profile joins the vault through the gate's "Sync from Cloud", by
    # keyboard: address, user, password, Enter (Test Connection), the tile by the arrows, Enter,
    # the folder, Enter (Start Sync), the vault password. Its first round lists A's notes.
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"$theme\", \"autoBackupEnabled\": false,
 \"enableWelcomePanel\": false, \"enableMultiTab\": false}"
    if ! FIND_TRIES=60 find_obj "push button" "Sync from Cloud" "从云端同步" >/dev/null; then
        fail "$lang: the gate shows no \"Sync from Cloud\""; stop_program; sd_stop; return
    fi
    focus_window
    if ! TAB_LIMIT=30 tab_to "push button" "Sync from Cloud" "从云端同步"; then
        fail "$lang: Tab never reaches \"Sync from Cloud\""; stop_program; sd_stop; return
    fi
    xdotool key space; sleep 1.5
    showing_now label "Step 1 of 3" "第 1 步，共 3 步" || { fail "$lang: \"Sync from Cloud\" opened no wizard"; stop_program; sd_stop; return; }
    if TAB_LIMIT=20 tab_to text "WebDAV URL" "WebDAV 地址"; then type_text "$sd_url"; sleep 0.5; else fail "$lang: Tab never reaches the address"; fi
    if TAB_LIMIT=20 tab_to text "Username" "用户名"; then type_text "$(sd_user "$lang")"; sleep 0.4; else fail "$lang: Tab never reaches the user"; fi
    if TAB_LIMIT=20 tab_to "password text" "Password" "密码"; then type_text "$(cat "$sd_dir/server.password")"; sleep 0.4
    else fail "$lang: Tab never reaches the password"; fi
    xdotool key Return
    if ! FIND_TRIES=60 find_obj label "Step 2 of 3" "第 2 步，共 3 步" >/dev/null; then
        fail "$lang: Test Connection did not reach the vault list"; check_view "$lang" sync-dialogs-wizard-failed; stop_program; sd_stop; return
    fi
    sleep 0.5
    local picked=""
    for _ in 1 2 3 4; do
        xdotool key Down; sleep 0.5
        picked=$(name_of "$(focused)")
        case "$picked" in *"selected"|*"已选中") break ;; esac
    done
    case "$picked" in
        *"selected"|*"已选中") echo "[$lang] the arrows chose the tile \"$picked\"" ;;
        *) fail "$lang: the arrows chose no vault tile (focus on $(describe_focus))" ;;
    esac
    xdotool key Return
    FIND_TRIES=20 find_obj label "Step 3 of 3" "第 3 步，共 3 步" >/dev/null || { fail "$lang: Next did not reach step 3"; stop_program; sd_stop; return; }
    sd_dir_b="$sd_dir/b/$vname"
    mkdir -p "$sd_dir/b"
    if TAB_LIMIT=10 tab_to text "Storage Location" "存储位置"; then type_text "$sd_dir_b"; sleep 0.5; else fail "$lang: Tab never reaches the storage location"; fi
    xdotool key Return
    unlock_by_keyboard "$lang" "$(head -1 "$sd_dir/vault.password")" sync-dialogs-password || { stop_program; sd_stop; return; }
    FIND_TRIES=60 find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the joined vault did not open"; stop_program; sd_stop; return; }
    local t missing
    for _ in $(seq 60); do
        "$py" "$dump" --app Skerrow --wait 2 --showing >"$sd_dir/list.jsonl" 2>/dev/null
        missing=""
        for t in "$(sd_say "$lang" "Harbour plan" "港口计划")" "$ledger" "$diary"; do
            [ -n "$(sd_named "$sd_dir/list.jsonl" "$t")" ] || missing="$missing [$t]"
        done
        [ -z "$missing" ] && break
        sleep 1
    done
    [ -z "$missing" ] && echo "[$lang] the joined vault lists A's three notes after its first round" ||
        { fail "$lang: the joined vault's list lacks$missing"; stop_program; sd_stop; return; }
    [ "$(cat "$sd_dir_b/.sync/active_vault_id" 2>/dev/null)" = "$vid" ] && echo "[$lang] B's folder is linked to A's vault $vid" ||
        fail "$lang: B's active_vault_id is not $vid"

    # 3. Both locked notes change on both devices, which the program never merges: the diary's
    # sealed file in another layout (the same text; only its password could change that), the
    # ledger's damaged, each side holding another note's sealed bytes. A uploads its versions;
    # B's lie in its folder for the program's next round.
    sd_relayout "$sd_dir/a/notes/$diary_id.json.enc" 1
    cp "$sd_dir/a/notes/$plain_id.json.enc" "$sd_dir/a/notes/$ledger_id.json.enc"
    sd_relayout "$sd_dir/a/notes/$ledger_id.json.enc" 1
    sd_round "$lang" a a-changed || { stop_program; sd_stop; return; }
    sd_relayout "$sd_dir_b/notes/$diary_id.json.enc" 2
    cp "$sd_dir_b/notes/$plain_id.json.enc" "$sd_dir_b/notes/$ledger_id.json.enc"
    sd_relayout "$sd_dir_b/notes/$ledger_id.json.enc" 2
    [ -z "$(sd_open_conflicts)" ] || fail "$lang: B holds conflicts before its round"

    # 4. The vault centre's "Sync Now" runs B's round, which keeps both versions of each.
    focus_window
    xdotool key Escape ctrl+f; sleep 0.3
    if ! TAB_LIMIT=40 tab_to "push button" "Vault Center" "库中心"; then fail "$lang: Tab never reaches Vault Center"; stop_program; sd_stop; return; fi
    xdotool key space; sleep 2
    if ! TAB_LIMIT=40 tab_to "check box" "Sync" "同步"; then fail "$lang: Tab never reaches the centre's Sync section"; stop_program; sd_stop; return; fi
    xdotool key space; sleep 1.5
    if ! TAB_LIMIT=60 tab_to "push button" "Sync Now" "立即同步"; then
        fail "$lang: Tab never reaches \"Sync Now\""; stop_program; sd_stop; return
    fi
    xdotool key space; sleep 3
    local open=""
    for _ in $(seq 90); do
        open=$(sd_open_conflicts)
        [ "$(echo "$open" | grep -c .)" = 2 ] && break
        sleep 1
    done
    if [ "$(echo "$open" | grep -c .)" = 2 ]; then
        echo "[$lang] B's round recorded two conflicts"
    else
        fail "$lang: B's conflicts file lists [$open] after Sync Now"
        stop_program; sd_stop; return
    fi
    sleep 2
    xdotool key Escape; sleep 1

    # 5. The sidebar's sync signal, by keyboard.
    xdotool key Escape ctrl+f; sleep 0.3
    local dot
    if TAB_LIMIT=40 tab_to "push button" "Sync" "同步"; then
        dot=$(focused)
        echo "[$lang] the sidebar's sync signal has the focus: $("$py" -c 'import json,sys; print(json.loads(sys.argv[1]).get("description", ""))' "$dot" 2>/dev/null)"
        xdotool key space
    else
        fail "$lang: Tab never reaches the sidebar's sync signal"; stop_program; sd_stop; return
    fi
    local item_prefix; item_prefix=$(sd_say "$lang" "Conflict: " "冲突：")
    if ! sd_wait_named 30 "$item_prefix"; then
        fail "$lang: the sync signal opened no conflict list"; check_view "$lang" sync-dialogs-no-manager; stop_program; sd_stop; return
    fi
    sleep 1
    check_view "$lang" sync-dialogs-manager
    local items; items=$(sd_named "$out/$lang-sync-dialogs-manager.jsonl" "$item_prefix" | "$py" -c '
import json, sys
print("\n".join(sorted({json.loads(l)["name"] for l in sys.stdin})))')
    local t
    for t in "$ledger" "$diary"; do
        echo "$items" | grep -qF "$item_prefix$t" && echo "[$lang] the manager lists \"$t\"" ||
            fail "$lang: the manager does not list \"$t\": $(echo "$items" | tr '\n' '|')"
    done
    local b
    for b in "$(sd_say "$lang" "Keep Local Version" "保留本地版本")" "$(sd_say "$lang" "Compare" "对比查看")" \
        "$(sd_say "$lang" "Use Cloud Version" "使用云端版本")"; do
        [ "$(sd_named "$out/$lang-sync-dialogs-manager.jsonl" "$b" | grep -c '"push button"')" -ge 2 ] ||
            fail "$lang: the manager does not offer \"$b\" for each conflict"
    done

    # 6. Enter compares the focused conflict. Both notes have their own passwords: each compare
    # shows dates and sizes and says why it shows no text; neither the title nor a word of the
    # body is read out, and with equal times (the diary) or no readable time (the damaged ledger)
    # there is no advice. Each compare is left by Escape, the next conflict reached by Down.
    local hidden_text n
    hidden_text=$(sd_say "$lang" "This note has its own password; its text is not shown" "此笔记设有独立密码，不显示其内容")
    sd_compare() {  # opens the focused conflict's compare; 1 when none shows
        xdotool key Return
        sd_wait_named 30 "$(sd_say "$lang" "Conflict Comparison: " "冲突比较: ")" || return 1
        sleep 1.5
        "$py" "$dump" --app Skerrow --wait 2 --showing >"$sd_dir/compare.jsonl" 2>/dev/null
    }
    for n in 1 2; do
        if ! sd_compare; then
            fail "$lang: Enter opened no compare dialog"; check_view "$lang" sync-dialogs-no-compare; stop_program; sd_stop; return
        fi
        check_view "$lang" "sync-dialogs-compare-locked-$n"
        local shown="$out/$lang-sync-dialogs-compare-locked-$n.jsonl"
        [ -n "$(sd_named "$shown" "$hidden_text")" ] &&
            echo "[$lang] compare $n says the note's text is not shown" || fail "$lang: compare $n does not say why it shows no text"
        # The manager behind it names the notes by title; the compare's own title must not.
        local leaked="" cmp_title; cmp_title=$(sd_say "$lang" "Conflict Comparison: " "冲突比较: ")
        for w in "Rent paid in March" "三月已付房租" "Two days by the sea" "在海边的两天"; do
            grep -qF -- "$w" "$shown" && leaked="$leaked [$w]"
        done
        for w in "$ledger" "$diary"; do
            [ -n "$(sd_named "$shown" "$cmp_title$w")" ] && leaked="$leaked [title $w]"
        done
        [ -z "$leaked" ] && echo "[$lang] compare $n reads out neither title nor text" || fail "$lang: compare $n reads out$leaked"
        [ -z "$(sd_named "$shown" "$(sd_say "$lang" "Apply Recommendation" "采纳建议")")" ] &&
            echo "[$lang] compare $n gives no advice without readable differing times" || fail "$lang: compare $n advises on hidden content"
        xdotool key Escape; sleep 1
        "$py" "$dump" --app Skerrow --wait 2 --showing 2>/dev/null | grep -qF -- "$hidden_text" &&
            fail "$lang: Escape does not close the compare dialog"
        [ "$n" = 1 ] && { xdotool key Down; sleep 0.5; }
    done
    # Still on the second conflict, by keyboard: its compare settles it.
    if ! sd_compare || [ -z "$(sd_named "$sd_dir/compare.jsonl" "$hidden_text")" ]; then
        fail "$lang: the second compare did not open again"; stop_program; sd_stop; return
    fi
    local before; before=$(sd_open_conflicts)
    if TAB_LIMIT=20 tab_to "push button" "Use Cloud Version" "使用云端版本"; then
        xdotool key space; sleep 1
    else
        fail "$lang: Tab never reaches the compare dialog's Use Cloud Version"; stop_program; sd_stop; return
    fi
    if FIND_TRIES=20 find_obj "push button" "Confirm" "确认" >/dev/null && TAB_LIMIT=10 tab_to "push button" "Confirm" "确认"; then
        xdotool key space
    else
        fail "$lang: no Confirm after Use Cloud Version"; check_view "$lang" sync-dialogs-no-confirm; stop_program; sd_stop; return
    fi
    local after=""
    for _ in $(seq 30); do
        after=$(sd_open_conflicts)
        [ "$(echo "$after" | grep -c .)" = 1 ] && break
        sleep 0.5
    done
    local settled; settled=$(comm -23 <(echo "$before" | sort) <(echo "$after" | sort))
    if [ "$(echo "$settled" | grep -c .)" = 1 ]; then
        local orig copy
        orig=$(echo "$settled" | cut -f1); copy=$(echo "$settled" | cut -f2)
        "$py" -c 'import json,os,sys; v=os.path.dirname(os.path.dirname(os.path.abspath(sys.argv[1]))); sys.exit(0 if any(os.path.join(v, r["conflictPath"]) == sys.argv[2] and r.get("resolved") for r in json.load(open(sys.argv[1]))) else 1)' \
            "$sd_dir_b/.sync/conflicts.json" "$copy" && echo "[$lang] conflicts.json marks $orig resolved" ||
            fail "$lang: conflicts.json does not mark $orig resolved"
        [ ! -e "$copy" ] && echo "[$lang] its conflict copy is gone" || fail "$lang: the conflict copy $copy is still there"
        cmp -s "$sd_dir_b/$orig" "$sd_dir/server/FernVaults/$vid/$orig" &&
            echo "[$lang] the note's file holds the cloud's bytes" || fail "$lang: $orig does not hold the cloud's version"
    else
        fail "$lang: Confirm settled [$settled]; open before [$before], after [$after]"
    fi
    if sd_wait_named 20 "$item_prefix"; then
        sleep 1
        check_view "$lang" sync-dialogs-manager-after
        local left; left=$(sd_named "$out/$lang-sync-dialogs-manager-after.jsonl" "$item_prefix" | "$py" -c '
import json, sys
print(len({json.loads(l)["name"] for l in sys.stdin}))')
        [ "$left" = 1 ] && echo "[$lang] the manager lists the other conflict alone" || fail "$lang: the manager lists $left conflicts after the resolution"
    else
        fail "$lang: the manager did not come back after the resolution"
    fi
    xdotool key Escape; sleep 0.8
    stop_program
    sd_stop
}
sd_stop() { "$py" "$here/webdav_server.py" stop --state "$sd_dir/state" >/dev/null 2>&1; }
