# A note open and being typed into on device B while device A changes another block of it,
# through Apache on loopback. A's vault (vault_bench) goes up with `sync_tool round`, B joins it
# from an empty folder; the program opens B, its sync set up by keyboard (Settings -> Sync, the
# vault centre's "Enable Sync for This Vault"), the note opened and typed into at its end. A sets
# the first block with `sync_tool edit` and a round; B types on, its push round brings A's block
# in: the editor shows it over AT-SPI while the caret stays where B types (the next keys land at
# the end of the third block, after the earlier typing). After B's rounds and one more on A,
# both stored vaults hold A's block and all of B's typing. Screenshot of the editor after A's
# change came in.

. "$here/outside_checks/sync_two_devices.sh"  # the devices, rounds, edits and block reads

son_settings() {  # lang vault theme address
    echo "\"app\": {\"locale\": \"$1\", \"themeMode\": \"$3\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false,
 \"enableMultiTab\": false, \"webdavUrl\": \"$4\", \"webdavUser\": \"$(std_user "$1")\"},
 \"vault_registry\": {\"recents\": [\"$2\"], \"lastUsed\": \"$2\"}"
}
son_type() {  # text: typed where the caret is (pasted beyond ASCII)
    if LC_ALL=C grep -q '[^ -~]' <<<"$1"; then paste_text "$1"; else xdotool type --delay 25 "$1"; fi
}
# Waits up to the seconds for B's stored note to hold the text in the block.
son_wait_stored() {  # dev block text seconds
    local blocks
    for _ in $(seq "$4"); do
        blocks=$(std_blocks "$std_dir/$1")
        std_block_has "$blocks" "$2" "$3" && return 0
        sleep 1
    done
    echo "$blocks"
    return 1
}

check_sync_open_note() {  # lang
    local lang=$1 theme=light
    [ "$lang" = zh ] && theme=dark
    std_dir="$out/open-note-$lang"
    rm -rf "$std_dir"; mkdir -p "$std_dir/server" "$std_dir/state"
    local title; title=$(std_say "$lang" "Harbour plan" "港口计划")
    local edit_a; edit_a=$(std_say "$lang" "Block one set on A" "甲设备改了第一块")
    local typed1; typed1=$(std_say "$lang" " typed on B" "乙设备输入")
    local typed2; typed2=$(std_say "$lang" " and on" "继续输入")
    local typed3; typed3=$(std_say "$lang" " after A came in" "甲的改动到了之后")
    local now=$(($(date +%s) * 1000))
    cat >"$std_dir/notes.json" <<EOF
[{"title": "$title", "body": "$(std_say "$lang" "First paragraph about the harbour." "关于港口的第一段。")\n\n$(std_say "$lang" "Second paragraph about the boats." "关于船只的第二段。")\n\n$(std_say "$lang" "Third paragraph about the tide." "关于潮汐的第三段。")", "updated": $now},
 {"title": "$(std_say "$lang" "Packing list" "行李清单")", "body": "$(std_say "$lang" "Rope, lamp, charts" "绳子、灯、海图")", "updated": $((now - 86400000))}]
EOF
    std_pw "$lang" >"$std_dir/vault.password"
    echo "walk server pw $lang" >"$std_dir/server.password"
    make_vault "$std_dir/a" "$(std_pw "$lang")" "$std_dir/notes.json"
    std_id=$("$py" -c 'import json,sys
for l in open(sys.argv[1]):
    if l.startswith("{") and json.loads(l).get("index") == 0: print(json.loads(l)["id"])' "$std_dir/a.make_notes.log")
    [ -n "$std_id" ] || { fail "$lang: vault_bench names no id for \"$title\""; return; }

    local line base
    line=$("$py" "$here/webdav_server.py" start --kind apache --root "$std_dir/server" --user "$(std_user "$lang")" \
        --password-file "$std_dir/server.password" --state "$std_dir/state" 2>"$std_dir/server.err") ||
        { fail "$lang: Apache did not start: $(cat "$std_dir/server.err")"; return; }
    own_pid "$("$py" -c 'import json,sys; print(json.loads(sys.argv[1])["pid"])' "$line")"
    base=$("$py" -c 'import json,sys; print(json.loads(sys.argv[1])["url"])' "$line")
    # The tool and the program keep the vaults in one layout ("FernVaults" under the address).
    std_url="$base"
    echo "[$lang] Apache at $base"

    # 1. A uploads; B joins from an empty folder with a profile of its own.
    std_round "$lang" a a-upload || { std_stop; return; }
    mkdir -p "$std_dir/b"
    std_round "$lang" b b-first || { std_stop; return; }
    local vid; vid=$(ls "$std_dir/server/FernVaults" | grep -v '^\.' | head -1)
    mkdir -p "$std_dir/b/.sync"; printf '%s' "$vid" >"$std_dir/b/.sync/active_vault_id"

    # 2. The program on B: sync set up by keyboard, the note opened and typed into at its end.
    std_launch "$lang" "$std_dir/profile-b" "$(son_settings "$lang" "$std_dir/b" "$theme" "$base")"
    unlock_by_keyboard "$lang" "$(std_pw "$lang")" open-note-unlock-b || { stop_program; std_stop; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: vault B did not open"; stop_program; std_stop; return; }
    focus_window; sleep 1
    xdotool key ctrl+comma; sleep 1.5
    if ! TAB_LIMIT=60 tab_to list "Settings sections" "设置分区"; then
        fail "$lang: Tab never reaches the settings rail"; stop_program; std_stop; return
    fi
    xdotool key Home; sleep 0.4
    for _ in 1 2 3 4; do xdotool key Down; sleep 0.5; done
    local f
    for f in "text|WebDAV URL|WebDAV 地址|$base" "text|Username|用户名|$(std_user "$lang")" \
        "password text|Password|密码|$(cat "$std_dir/server.password")"; do
        IFS='|' read -r role en zh value <<<"$f"
        TAB_LIMIT=40 tab_to "$role" "$en" "$zh" || { fail "$lang: Tab never reaches the $role \"$en\""; continue; }
        type_text "$value"; sleep 0.6
    done
    TAB_LIMIT=40 tab_to "push button" "Save" "保存" && xdotool key space
    wait_snack "Saved to system keychain" "已保存到本机安全区" >/dev/null || fail "$lang: Save showed no confirmation"
    xdotool key Escape; sleep 1
    xdotool key Escape ctrl+f; sleep 0.3
    TAB_LIMIT=40 tab_to "push button" "Vault Center" "库中心" && xdotool key space; sleep 2
    TAB_LIMIT=40 tab_to "check box" "Sync" "同步" && xdotool key space; sleep 1.5
    if ! TAB_LIMIT=60 tab_to "check box" "Enable Sync for This Vault" "启用此库同步"; then
        fail "$lang: Tab never reaches \"Enable Sync for This Vault\""; stop_program; std_stop; return
    fi
    xdotool key space; sleep 1
    FIND_TRIES=60 find_obj label "Synced" "已同步" >/dev/null && echo "[$lang] B's program syncs (the centre reads Synced)" ||
        fail "$lang: the centre on B never read Synced"
    xdotool key Escape; sleep 1
    focus_row "$lang" "$title" || { stop_program; std_stop; return; }
    xdotool key Return; sleep 1.5
    wait_editor_with "$(std_say "$lang" "Third paragraph" "关于潮汐")" 16 >/dev/null || fail "$lang: \"$title\" opens without its text on B"
    xdotool key Escape ctrl+p; sleep 0.4
    if ! TAB_LIMIT=40 tab_to text "Note text" "笔记正文"; then
        fail "$lang: Tab never reaches the note text on B"; stop_program; std_stop; return
    fi
    xdotool key ctrl+End; sleep 0.2
    son_type "$typed1"; sleep 0.5
    # B's push round (8 s after the last key) takes the typing up.
    local blocks
    if blocks=$(son_wait_stored b 2 "$typed1" 30); then echo "[$lang] B's typing is stored"
    else fail "$lang: B's stored note reads $blocks after the typing"; fi
    sleep 12

    # 3. A changes the first block and syncs, while B's note stays open.
    std_edit "$lang" a 0 "$edit_a"
    std_round "$lang" a a-edit || { stop_program; std_stop; return; }

    # 4. B types on; its next round brings A's block into the open editor, the caret kept.
    son_type "$typed2"
    if wait_editor_with "$edit_a" 60 >/dev/null; then
        echo "[$lang] B's open editor shows A's change to the first block"
    else
        fail "$lang: B's open editor never showed \"$edit_a\""
    fi
    son_type "$typed3"; sleep 0.5
    check_view "$lang" open-note-taken-in
    wait_editor_with "${typed2# }${typed3}" 10 >/dev/null &&
        echo "[$lang] the keys after A's change landed where B was typing" ||
        fail "$lang: the editor does not show \"${typed2# }${typed3}\" together"
    if blocks=$(son_wait_stored b 2 "$typed1$typed2$typed3" 40); then echo "[$lang] B's stored note holds all of B's typing"
    else fail "$lang: B's stored note reads $blocks"; fi
    sleep 12
    std_quit "$lang"

    # 5. One more round on A: both stored vaults hold A's block and all of B's typing.
    std_round "$lang" a a-pull
    local dev
    for dev in a b; do
        blocks=$(std_blocks "$std_dir/$dev")
        if std_block_has "$blocks" 0 "$edit_a" && std_block_has "$blocks" 2 "$typed1$typed2$typed3"; then
            echo "[$lang] $dev's stored note holds A's block and B's typing"
        else
            fail "$lang: $dev's stored note reads $blocks"
        fi
    done
    local conflicts; conflicts=$(ls "$std_dir/b/conflicts" "$std_dir/a/conflicts" 2>/dev/null | grep -c . || true)
    [ "$conflicts" = 0 ] && echo "[$lang] no conflict copy on either device" || fail "$lang: $conflicts conflict copies"
    std_stop
}
