# A vault brought down from the cloud by the wizard: vault A (made by vault_bench) is uploaded
# to Apache on loopback by `sync_tool round`; the program starts on a fresh profile at the vault
# gate, and by keyboard: "Sync from Cloud", the address, user and password, Enter for Test
# Connection, the vault tile picked with the arrows, Enter, a typed local folder, Enter for
# "Start Sync", the vault password in its prompt. The notes of A are then listed over the
# accessibility tree, and the stored folder holds A's vault id, its key file byte for byte, the
# sync configuration (on, 300 s, keep_both) and A's notes, read back with home_tool; the
# account's password sits in the keyring, not in the settings file. Screenshots of the three
# steps (English light, Chinese dark; SW_THEME overrides the theme).

sw_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }  # lang en zh
sw_user() { echo "wizard-$1"; }

# The fresh profile's tools: sync_tool with a profile of its own (its own device).
sw_tool() {  # log args...
    local log=$1; shift
    mkdir -p "$sw_dir/tool/config" "$sw_dir/tool/data" "$sw_dir/tool/home"
    HOME="$sw_dir/tool/home" XDG_CONFIG_HOME="$sw_dir/tool/config" XDG_DATA_HOME="$sw_dir/tool/data" \
        "$build/bench/sync_tool" "$@" >"$log" 2>&1
}
# The titles home_tool lists for a stored vault, one per line.
sw_titles() {  # vault-dir
    "$build/bench/home_tool" --vault "$1" --password-file "$sw_dir/a.password" --list 2>/dev/null |
        "$py" -c 'import json,sys
for l in sys.stdin:
    l = l.strip()
    if l.startswith("{") and json.loads(l).get("title"): print(json.loads(l)["title"])' | sort
}

check_sync_wizard() {  # lang
    local lang=$1 theme=light
    [ "$lang" = zh ] && theme=dark
    theme=${SW_THEME:-$theme}
    sw_dir="$out/sync-wizard-$lang"
    rm -rf "$sw_dir"; mkdir -p "$sw_dir/server/FernVaults" "$sw_dir/state"
    local now=$(($(date +%s) * 1000))
    local t1 t2 t3
    t1=$(sw_say "$lang" "Harbour charts" "港口海图")
    t2=$(sw_say "$lang" "Tide tables" "潮汐表")
    t3=$(sw_say "$lang" "Crew list" "船员名单")
    cat >"$sw_dir/notes.json" <<EOF
[{"title": "$t1", "body": "$(sw_say "$lang" "North pier and the lighthouse." "北码头和灯塔。")", "updated": $((now - 86400000))},
 {"title": "$t2", "body": "$(sw_say "$lang" "High water at six." "六点涨潮。")", "tags": ["$(sw_say "$lang" "Sea" "海")"], "updated": $((now - 3600000))},
 {"title": "$t3", "body": "$(sw_say "$lang" "Anna, Bo, Chen." "安娜、博、陈。")", "updated": $now}]
EOF
    local vpass; vpass="wizard vault pw $lang 9"
    make_vault "$sw_dir/a" "$vpass" "$sw_dir/notes.json"
    local spass="wizard server pw $lang"
    echo "$spass" >"$sw_dir/server.password"
    local line
    line=$("$py" "$here/webdav_server.py" start --kind apache --root "$sw_dir/server" --user "$(sw_user "$lang")" \
        --password-file "$sw_dir/server.password" --state "$sw_dir/state" 2>"$sw_dir/server.err") ||
        { fail "$lang: Apache did not start: $(cat "$sw_dir/server.err")"; return; }
    own_pid "$("$py" -c 'import json,sys; print(json.loads(sys.argv[1])["pid"])' "$line")"
    local url; url=$("$py" -c 'import json,sys; print(json.loads(sys.argv[1])["url"])' "$line")
    echo "[$lang] Apache at $url"
    sw_stop() { "$py" "$here/webdav_server.py" stop --state "$sw_dir/state" >/dev/null 2>&1; }

    # 1. A goes up with one round of sync_tool.
    local rc=0
    sw_tool "$sw_dir/round-a.log" round --vault "$sw_dir/a" --password-file "$sw_dir/a.password" \
        --webdav "$url" --user "$(sw_user "$lang")" --server-password-file "$sw_dir/server.password" || rc=$?
    # The vault's folder on the server: its id.
    local id; id=$(cd "$sw_dir/server/FernVaults" 2>/dev/null && ls -d */ 2>/dev/null | grep -v '^\.' | tr -d / | head -1)
    if [ "$rc" = 0 ] && [ -n "$id" ] && [ -f "$sw_dir/server/FernVaults/$id/mk.json" ]; then
        echo "[$lang] sync_tool round uploaded A as $id"
    else
        fail "$lang: sync_tool round did not upload A (exit $rc, id [$id]): $(tail -3 "$sw_dir/round-a.log" | tr '\n' ' ')"
        sw_stop; return
    fi

    # The registry entry device A's program would have made (sync_tool registers nothing).
    local vname; vname=$(sw_say "$lang" "Harbour vault" "港口笔记库")
    mkdir -p "$sw_dir/server/FernVaults/.skerrow"
    cat >"$sw_dir/server/FernVaults/.skerrow/registry.json" <<EOF
{"vaults": [{"vaultId": "$id", "displayName": "$vname", "createdAt": "2027-01-01T00:00:00.000Z",
  "lastSyncDeviceName": "device-a", "isEncrypted": true}]}
EOF

    # 2. A fresh profile: the gate's "Sync from Cloud".
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"$theme\", \"autoBackupEnabled\": false,
 \"enableWelcomePanel\": false, \"enableMultiTab\": false}"
    if ! FIND_TRIES=60 find_obj "push button" "Sync from Cloud" "从云端同步" >/dev/null; then
        fail "$lang: the gate shows no \"Sync from Cloud\""; stop_program; sw_stop; return
    fi
    focus_window
    if ! TAB_LIMIT=30 tab_to "push button" "Sync from Cloud" "从云端同步"; then
        fail "$lang: Tab never reaches \"Sync from Cloud\""; stop_program; sw_stop; return
    fi
    xdotool key space; sleep 1.5
    if ! showing_now label "Step 1 of 3" "第 1 步，共 3 步"; then
        fail "$lang: \"Sync from Cloud\" opened no wizard"; stop_program; sw_stop; return
    fi
    echo "[$lang] the gate's \"Sync from Cloud\" opened the wizard at step 1"

    # 3. Step 1 by keyboard; Enter runs Test Connection.
    local local_path="$sw_dir/b/$vname"
    if TAB_LIMIT=20 tab_to text "WebDAV URL" "WebDAV 地址"; then type_text "$url"; sleep 0.5; else fail "$lang: Tab never reaches the address"; fi
    if TAB_LIMIT=20 tab_to text "Username" "用户名"; then type_text "$(sw_user "$lang")"; sleep 0.4; else fail "$lang: Tab never reaches the user"; fi
    if TAB_LIMIT=20 tab_to "password text" "Password" "密码"; then type_text "$spass"; sleep 0.4; else fail "$lang: Tab never reaches the password"; fi
    check_view "$lang" wizard-step1
    xdotool key Return
    if ! FIND_TRIES=60 find_obj label "Step 2 of 3" "第 2 步，共 3 步" >/dev/null; then
        fail "$lang: Test Connection did not reach step 2: $(name_of "$(FIND_TRIES=1 find_obj label "Connection failed*" "连接失败*" "Authentication*" "认证失败*")")"
        check_view "$lang" wizard-step1-failed
        stop_program; sw_stop; return
    fi
    echo "[$lang] Enter ran Test Connection: step 2 lists the server's vaults"

    # 4. Step 2: the arrows pick the vault.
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
    check_view "$lang" wizard-step2
    xdotool key Return
    if ! FIND_TRIES=20 find_obj label "Step 3 of 3" "第 3 步，共 3 步" >/dev/null; then
        fail "$lang: Next did not reach step 3"; stop_program; sw_stop; return
    fi

    # 5. Step 3: the folder typed, Enter for Start Sync.
    if TAB_LIMIT=10 tab_to text "Storage Location" "存储位置"; then type_text "$local_path"; sleep 0.5
    else fail "$lang: Tab never reaches the storage location"; fi
    check_view "$lang" wizard-step3
    xdotool key Return

    # 6. The vault password, checked against the cloud before the vault opens.
    unlock_by_keyboard "$lang" "$vpass" wizard-password || { stop_program; sw_stop; return; }
    if FIND_TRIES=60 find_obj "push button" "Tags" "标签" >/dev/null; then
        echo "[$lang] the linked vault opened"
    else
        fail "$lang: the linked vault did not open"; stop_program; sw_stop; return
    fi

    # 7. The first round brings the notes down: listed over the accessibility tree.
    local missing=""
    local t
    for _ in $(seq 60); do
        "$py" "$dump" --app Skerrow --wait 2 --showing >"$sw_dir/list.jsonl" 2>/dev/null
        missing=""
        for t in "$t1" "$t2" "$t3"; do
            T="$t" "$py" -c 'import json,os,sys
t = os.environ["T"]
sys.exit(0 if any((json.loads(l).get("name") or "").startswith(t) for l in open(sys.argv[1])) else 1)' \
                "$sw_dir/list.jsonl" || missing="$missing [$t]"
        done
        [ -z "$missing" ] && break
        sleep 1
    done
    [ -z "$missing" ] && echo "[$lang] the note list shows $t1, $t2 and $t3 pulled by the first round" ||
        fail "$lang: the note list lacks$missing after the first round"
    check_view "$lang" wizard-linked

    # 8. The stored folder.
    local got; got=$(cat "$local_path/.sync/active_vault_id" 2>/dev/null)
    [ "$got" = "$id" ] && echo "[$lang] the folder's active_vault_id is A's ($id)" || fail "$lang: active_vault_id reads [$got], A's is $id"
    cmp -s "$local_path/mk.json" "$sw_dir/a/mk.json" && echo "[$lang] the folder's mk.json is A's byte for byte" ||
        fail "$lang: the folder's mk.json is not A's"
    local cfg
    cfg=$("$py" -c 'import json,sys; c=json.load(open(sys.argv[1])); print(c.get("enabled"), c.get("intervalSeconds"), c.get("conflictPolicy"))' \
        "$local_path/.sync/sync_config.json" 2>&1)
    [ "$cfg" = "True 300 keep_both" ] && echo "[$lang] sync_config.json: enabled, 300 s, keep_both" || fail "$lang: sync_config.json reads [$cfg]"
    local want have
    want=$(printf '%s\n' "$t1" "$t2" "$t3" | sort)
    for _ in $(seq 20); do
        have=$(sw_titles "$local_path")
        [ "$have" = "$want" ] && break
        sleep 1
    done
    [ "$have" = "$want" ] && echo "[$lang] home_tool reads A's three notes from the stored folder" ||
        fail "$lang: the stored folder lists [$(echo "$have" | paste -sd,)]"
    # The keyring holds the account's entry ("sync_pwd_" and the SHA-256 of "sync:<address>|<user>").
    local entry
    entry="sync_pwd_$(printf 'sync:%s|%s' "$(wd_setting_of "$profile/data/skerrow-notes/app_settings.json" webdavUrl)" \
        "$(sw_user "$lang")" | sha256sum | cut -d' ' -f1)"
    case "$(gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
        --method org.freedesktop.Secret.Service.SearchItems "{'user': '$entry'}" 2>&1)" in
        *"/org/freedesktop/secrets/collection/"*) echo "[$lang] the keyring holds the account's password entry" ;;
        *) fail "$lang: the keyring holds no entry $entry" ;;
    esac
    local settings="$profile/data/skerrow-notes/app_settings.json"
    if grep -qF "$spass" "$settings"; then fail "$lang: the settings file holds the server password"
    else echo "[$lang] the settings file does not hold the server password"; fi
    [ "$(wd_setting_of "$settings" webdavUser)" = "$(sw_user "$lang")" ] && echo "[$lang] the settings keep the account's user" ||
        fail "$lang: the settings' webdavUser is [$(wd_setting_of "$settings" webdavUser)]"

    # 9. The vault centre's "Sync from Cloud": the wizard at its list, read with the stored account.
    focus_window
    xdotool key Escape ctrl+f; sleep 0.3
    if TAB_LIMIT=40 tab_to "push button" "Vault Center" "库中心"; then
        xdotool key space; sleep 2
        if TAB_LIMIT=40 tab_to "check box" "Sync" "同步"; then
            xdotool key space; sleep 1.5
            if TAB_LIMIT=60 tab_to "push button" "Sync from Cloud" "从云端同步"; then
                xdotool key space
                if FIND_TRIES=40 find_obj label "Step 2 of 3" "第 2 步，共 3 步" >/dev/null &&
                    FIND_TRIES=40 find_obj frame "$vname, *" >/dev/null; then
                    echo "[$lang] the centre's \"Sync from Cloud\" opens the wizard at the stored account's vault list"
                    check_view "$lang" wizard-from-centre
                    xdotool key Escape; sleep 1
                    showing_now label "Step 2 of 3" "第 2 步，共 3 步" && fail "$lang: Esc did not close the centre's wizard" ||
                        echo "[$lang] Esc (its left button, Cancel) closed it"
                else
                    fail "$lang: the centre's \"Sync from Cloud\" shows no vault list"
                fi
            else
                fail "$lang: Tab never reaches the centre's \"Sync from Cloud\""
            fi
        else
            fail "$lang: Tab never reaches the centre's Sync section"
        fi
    else
        fail "$lang: Tab never reaches Vault Center"
    fi
    stop_program
    sw_stop
}

wd_setting_of() {  # settings-file key
    "$py" - "$1" "$2" <<'PY'
import json, sys
try: print(json.load(open(sys.argv[1])).get("app", {}).get(sys.argv[2]) or "")
except Exception: print("")
PY
}
