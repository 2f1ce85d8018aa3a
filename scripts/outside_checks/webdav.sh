# Settings -> Sync against real WebDAV servers on loopback (scripts/webdav_server.py), by
# keyboard: the address, user and password typed, Save, Test Connection. The success text is
# read over the accessibility tree, "FernVaults" is on the server's disk, the keyring holds the
# account's entry and no file of the profile holds the password; a wrong password gives the
# authentication text. Then a TLS server with a self-signed certificate: refused with the
# system's checks, and with "Ignore SSL certificate errors" on the trust question shows the
# server's fingerprint and, trusted, pins exactly that certificate in the settings file. First
# an http address of another machine shows the warning that the password travels unencrypted,
# and the loopback server's address does not.
# Screenshots of the warning, after the passing test, after the 401 and of the trust question.

wd_pass() { echo "walk pass $1 42"; }
wd_user() { echo "walker-$1"; }

# Starts a server of the kind; sets wd_url, wd_sha (hex, as the server reports) and wd_root.
wd_start() {  # lang kind
    local lang=$1 kind=$2
    wd_root="$out/webdav-$lang-$kind/root"
    wd_state="$out/webdav-$lang-$kind/state"
    rm -rf "$out/webdav-$lang-$kind"; mkdir -p "$wd_root" "$wd_state"
    local line
    line=$("$py" "$here/webdav_server.py" start --kind "$kind" --root "$wd_root" --user "$(wd_user "$lang")" \
        --password "$(wd_pass "$lang")" --state "$wd_state" 2>"$out/webdav-$lang-$kind.err") ||
        { fail "$lang: the $kind server did not start: $(cat "$out/webdav-$lang-$kind.err")"; return 1; }
    wd_states+=("$wd_state")
    # Stopped by the run's clean-up too, should the walk end early.
    own_pid "$("$py" -c 'import json,sys; print(json.loads(sys.argv[1])["pid"])' "$line")"
    wd_url=$("$py" -c 'import json,sys; print(json.loads(sys.argv[1])["url"])' "$line")
    wd_sha=$("$py" -c 'import json,sys; print(json.loads(sys.argv[1]).get("sha256") or "")' "$line")
    echo "[$lang] $kind WebDAV server at $wd_url"
}
wd_stop_all() {
    local s
    for s in "${wd_states[@]}"; do "$py" "$here/webdav_server.py" stop --state "$s" >/dev/null 2>&1; done
    wd_states=()
}
wd_states=()

wd_setting() {  # key: the settings file's value under "app"
    "$py" - "$profile/data/skerrow-notes/app_settings.json" "$1" <<'PY'
import json, sys
print(json.load(open(sys.argv[1])).get("app", {}).get(sys.argv[2]) or "")
PY
}
# The keyring's entries whose "user" attribute is the text (the credential store keeps its key there).
wd_keyring_has() {  # entry
    local found
    found=$(gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
        --method org.freedesktop.Secret.Service.SearchItems "{'user': '$1'}" 2>&1)
    case "$found" in *"/org/freedesktop/secrets/collection/"*) return 0 ;; *) return 1 ;; esac
}

# Types into the field of the role and name reached by Tab.
wd_type_into() {  # lang role name-en name-zh text
    local lang=$1 role=$2 en=$3 zh=$4 text=$5
    if ! TAB_LIMIT=40 tab_to "$role" "$en" "$zh"; then fail "$lang: Tab never reaches the $role \"$en\""; return 1; fi
    type_text "$text"; sleep 0.6
}
wd_press() {  # lang name-en name-zh
    if ! TAB_LIMIT=40 tab_to "push button" "$2" "$3"; then fail "$1: Tab never reaches \"$2\""; return 1; fi
    xdotool key space; sleep 0.6
}
# Waits for the test's result line; prints it.
wd_result() {
    local line
    line=$(FIND_TRIES=90 find_obj label "Connection successful! WebDAV server is working" \
        "连接成功！WebDAV 服务器正常" "Authentication failed, check username and password" "认证失败，请检查用户名和密码" \
        "Connection failed: *" "连接失败：*") || return 1
    name_of "$line"
}

# A file round-trips through the server with sync_tool store, as a sync round would move it:
# put, listed, got back byte for byte, and on the server's disk under FernVaults/.
wd_store() {  # lang kind [pin]
    local lang=$1 kind=$2 pin=${3:-}
    local tool="$build/bench/sync_tool" dir="$out/webdav-$lang-$kind"
    local pwfile="$dir/password" sent="$dir/sent.bin" got="$dir/got.bin" log="$dir/store.log"
    wd_pass "$lang" >"$pwfile"
    head -c 6000 /dev/urandom >"$sent"
    local base="${wd_url%/}/FernVaults/"
    local args=(store --webdav "$base" --user "$(wd_user "$lang")" --password-file "$pwfile")
    [ -n "$pin" ] && args+=(--pin "$pin")
    if "$tool" "${args[@]}" put Walk "notes/n 1.bin" "$sent" >"$log" 2>&1 &&
        "$tool" "${args[@]}" get Walk "notes/n 1.bin" "$got" >>"$log" 2>&1 && cmp -s "$sent" "$got" &&
        cmp -s "$sent" "$wd_root/FernVaults/Walk/notes/n 1.bin"; then
        echo "[$lang] sync_tool store on $kind: a 6000-byte file went up, is on the server's disk and came back byte for byte"
    else
        fail "$lang: sync_tool store on $kind did not round-trip the file: $(tail -2 "$log" | tr '\n' ' ')"
    fi
    local listed; listed=$("$tool" "${args[@]}" ls Walk notes 2>>"$log")
    [ "$listed" = "n 1.bin" ] && echo "[$lang] sync_tool store on $kind lists notes/ as [$listed]" ||
        fail "$lang: sync_tool store on $kind lists notes/ as [$listed]"
}

check_webdav() {  # lang
    local lang=$1 theme=light
    [ "$lang" = zh ] && theme=dark
    local ok_en="Connection successful! WebDAV server is working" ok_zh="连接成功！WebDAV 服务器正常"
    local auth_en="Authentication failed, check username and password" auth_zh="认证失败，请检查用户名和密码"
    local ok auth
    [ "$lang" = zh ] && { ok=$ok_zh; auth=$auth_zh; } || { ok=$ok_en; auth=$auth_en; }
    local user; user=$(wd_user "$lang")
    local pass; pass=$(wd_pass "$lang")
    wd_start "$lang" apache || return
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"$theme\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" || { stop_program; wd_stop_all; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: no vault opened"; stop_program; wd_stop_all; return; }
    focus_window; sleep 1
    xdotool key ctrl+comma; sleep 1.5
    if ! TAB_LIMIT=60 tab_to list "Settings sections" "设置分区"; then
        fail "$lang: Tab never reaches the settings rail"; stop_program; wd_stop_all; return
    fi
    xdotool key Home; sleep 0.4
    for _ in 1 2 3 4; do xdotool key Down; sleep 0.5; done
    showing_now text "WebDAV URL" "WebDAV 地址" || { fail "$lang: the Sync section shows no address field"; stop_program; wd_stop_all; return; }

    # An http address of another machine: the warning under the address (read over the
    # accessibility tree); the loopback server's address then takes it away.
    local warn_en="This address uses http: the password travels unencrypted. Use https unless the server is on this computer."
    local warn_zh="此地址使用 http：密码将以明文传输。除非服务器就在本机，请使用 https。"
    local warn=$warn_en
    [ "$lang" = zh ] && warn=$warn_zh
    wd_type_into "$lang" text "WebDAV URL" "WebDAV 地址" "http://nas.example.org/dav/"
    local w; w=$(FIND_TRIES=20 find_obj label "$warn_en" "$warn_zh") && w=$(name_of "$w")
    [ "$w" = "$warn" ] && echo "[$lang] http://nas.example.org/dav/ shows: \"$w\"" ||
        fail "$lang: an http address of another machine shows no warning (read \"$w\")"
    check_view "$lang" webdav-http-warning

    # The account by keyboard, the password saved, the test.
    wd_type_into "$lang" text "WebDAV URL" "WebDAV 地址" "$wd_url"
    case "$wd_url" in http://127.0.0.1:*) ;; *) fail "$lang: the server's address $wd_url is not http on 127.0.0.1" ;; esac
    if showing_now label "$warn_en" "$warn_zh"; then
        fail "$lang: the loopback address $wd_url still shows the http warning"
    else
        echo "[$lang] the loopback address $wd_url shows no http warning"
    fi
    wd_type_into "$lang" text "Username" "用户名" "$user"
    wd_type_into "$lang" "password text" "Password" "密码" "$pass"
    wd_press "$lang" "Save" "保存"
    local m; m=$(wait_snack "Saved to system keychain" "已保存到本机安全区") &&
        echo "[$lang] Save: \"$m\"" || fail "$lang: Save showed no \"Saved to system keychain\""
    wd_press "$lang" "Test Connection" "测试连接"
    local r; r=$(wd_result)
    [ "$r" = "$ok" ] && echo "[$lang] Test Connection with the stored password: \"$r\"" ||
        fail "$lang: Test Connection read \"$r\", not \"$ok\""
    check_view "$lang" webdav-passed
    [ -d "$wd_root/FernVaults" ] && echo "[$lang] the server's folder holds FernVaults/" ||
        fail "$lang: no FernVaults folder in $wd_root ($(ls -A "$wd_root" | tr '\n' ' '))"
    local stored_url; stored_url=$(wd_setting webdavUrl)
    echo "[$lang] app_settings.json: webdavUrl=$stored_url webdavUser=$(wd_setting webdavUser)"
    # Kept under "sync_pwd_" and the SHA-256 of "sync:<address>|<user>", never the account's own text.
    local entry="sync_pwd_$(printf '%s' "sync:$stored_url|$user" | sha256sum | cut -d' ' -f1)"
    wd_keyring_has "$entry" && echo "[$lang] the keyring holds $entry for $stored_url|$user" ||
        fail "$lang: the keyring holds no entry $entry for $stored_url|$user"
    wd_keyring_has "sync-password:$stored_url|$user" && fail "$lang: the keyring still holds sync-password:$stored_url|$user"
    if grep -rlF -- "$pass" "$profile" >/dev/null 2>&1; then
        fail "$lang: the password is in a profile file: $(grep -rlF -- "$pass" "$profile" | head -3 | tr '\n' ' ')"
    else
        echo "[$lang] no file of the profile holds the password"
    fi

    wd_store "$lang" apache

    # A wrong password typed (not saved): the authentication text.
    wd_type_into "$lang" "password text" "Password" "密码" "not the password"
    wd_press "$lang" "Test Connection" "测试连接"
    r=$(wd_result)
    [ "$r" = "$auth" ] && echo "[$lang] a wrong password: \"$r\"" || fail "$lang: a wrong password read \"$r\", not \"$auth\""
    check_view "$lang" webdav-401

    # TLS with a self-signed certificate.
    wd_start "$lang" apache-tls || { stop_program; wd_stop_all; return; }
    wd_type_into "$lang" text "WebDAV URL" "WebDAV 地址" "$wd_url"
    wd_type_into "$lang" "password text" "Password" "密码" "$pass"
    wd_press "$lang" "Save" "保存"
    wait_snack "Saved to system keychain" "已保存到本机安全区" >/dev/null || fail "$lang: Save (TLS) showed no confirmation"
    wd_press "$lang" "Test Connection" "测试连接"
    r=$(wd_result)
    case "$r" in "Connection failed: "*|"连接失败："*) echo "[$lang] the self-signed server with the system's checks: \"$r\"" ;;
        *) fail "$lang: the self-signed server with the system's checks read \"$r\"" ;; esac
    if ! TAB_LIMIT=40 tab_to "check box" "Ignore SSL certificate errors" "忽略 SSL 证书错误"; then
        fail "$lang: Tab never reaches \"Ignore SSL certificate errors\""
    else
        xdotool key space; sleep 0.8
        echo "[$lang] Ignore SSL certificate errors: webdavSkipCertVerification=$(wd_setting webdavSkipCertVerification)"
    fi
    wd_press "$lang" "Test Connection" "测试连接"
    local colons; colons=$("$py" -c 'import sys; h=sys.argv[1].upper(); print(":".join(h[i:i+2] for i in range(0, len(h), 2)))' "$wd_sha")
    local half=${colons:0:47}
    if FIND_TRIES=60 find_obj "push button" "Trust" "信任" >/dev/null; then
        check_view "$lang" webdav-trust
        if grep -qF -- "$half" "$out/$lang-webdav-trust.jsonl"; then
            echo "[$lang] the trust question shows the server's fingerprint ($half...)"
        else
            fail "$lang: the trust question does not show $half"
        fi
        wd_press "$lang" "Trust" "信任"
        r=$(wd_result)
        [ "$r" = "$ok" ] && echo "[$lang] trusted: \"$r\"" || fail "$lang: after Trust the test read \"$r\""
        check_view "$lang" webdav-trusted
        local pin; pin=$(wd_setting webdavPinnedCertSha256)
        [ "$pin" = "$colons" ] && echo "[$lang] app_settings.json pins $pin" ||
            fail "$lang: app_settings.json pins \"$pin\", not the server's $colons"
        [ -d "$wd_root/FernVaults" ] && echo "[$lang] the TLS server's folder holds FernVaults/" ||
            fail "$lang: no FernVaults folder on the TLS server"
        wd_store "$lang" apache-tls "$pin"
    else
        fail "$lang: with \"Ignore SSL certificate errors\" on, no trust question showed"
        check_view "$lang" webdav-no-trust
    fi
    xdotool key Escape; sleep 0.5
    stop_program
    # The second server kind, outside the program.
    if wd_start "$lang" rclone; then
        mkdir -p "$wd_root/FernVaults"
        wd_store "$lang" rclone
    fi
    wd_stop_all
}

prepare_webdav() { notes_vault; }
