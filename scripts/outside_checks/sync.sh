# A vault synced by the program itself against Apache on loopback: Settings -> Sync by keyboard
# (address, user, password, Save), then the vault centre's Sync section and "Enable Sync for This
# Vault" switched on by Space; "Synced" read over the accessibility tree; the server holds
# "FernVaults/<vault id>/index.json", "vault_meta.enc" and "mk.json" byte for byte as the
# vault's, and ".skerrow/registry.json" names the vault ("devices.json" a device). Then a note
# made by Ctrl+N reaches the server about 8 s later with no round asked for. Then Lock Vault
# from the command palette right after typing: the server's request log stays still for 20 s
# while locked, and the unlock brings requests and the sidebar's "Synced" back. Screenshots of
# the centre when synced, the lock screen and the notes after the unlock. The network module (and
# the network library) is not mapped when the vault opens, and is once it has synced.
# Last, the vault's folder removed from the server: the round an edit starts stops, no note is
# moved to the sync trash, nothing is written to the server, and the centre's status and
# activity log say the remote vault has no index; screenshots of both.

. "$here/outside_checks/webdav.sh"  # the server and keyboard helpers

sy_network_loaded() { grep -q -e 'libapp_network' -e 'libQt6Network' "/proc/$ppid/maps" 2>/dev/null; }

check_sync() {  # lang
    local lang=$1 theme=light
    [ "$lang" = zh ] && theme=dark
    rm -rf "$vault/.sync"
    wd_start "$lang" apache || return
    local shared="$wd_root/FernVaults"
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"$theme\", \"autoBackupEnabled\": false,
 \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" || { stop_program; wd_stop_all; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: no vault opened"; stop_program; wd_stop_all; return; }
    # The network library is a module loaded by the first request: none has been made yet.
    if sy_network_loaded; then
        fail "$lang: the network module is mapped before any request: $(grep -o '[^ /]*\(libapp_network\|libQt6Network\)[^ ]*' "/proc/$ppid/maps" | sort -u | tr '\n' ' ')"
    else
        echo "[$lang] neither the network module nor the network library is mapped when the vault opens"
    fi
    focus_window; sleep 1
    xdotool key ctrl+comma; sleep 1.5
    if ! TAB_LIMIT=60 tab_to list "Settings sections" "设置分区"; then
        fail "$lang: Tab never reaches the settings rail"; stop_program; wd_stop_all; return
    fi
    xdotool key Home; sleep 0.4
    for _ in 1 2 3 4; do xdotool key Down; sleep 0.5; done
    wd_type_into "$lang" text "WebDAV URL" "WebDAV 地址" "$wd_url"
    wd_type_into "$lang" text "Username" "用户名" "$(wd_user "$lang")"
    wd_type_into "$lang" "password text" "Password" "密码" "$(wd_pass "$lang")"
    wd_press "$lang" "Save" "保存"
    wait_snack "Saved to system keychain" "已保存到本机安全区" >/dev/null || fail "$lang: Save showed no confirmation"
    xdotool key Escape; sleep 1
    xdotool key Escape ctrl+f; sleep 0.3
    if ! TAB_LIMIT=40 tab_to "push button" "Vault Center" "库中心"; then fail "$lang: Tab never reaches Vault Center"; stop_program; return; fi
    xdotool key space; sleep 2
    if ! TAB_LIMIT=40 tab_to "check box" "Sync" "同步"; then fail "$lang: Tab never reaches the centre's Sync section"; stop_program; return; fi
    xdotool key space; sleep 1.5
    if ! TAB_LIMIT=60 tab_to "check box" "Enable Sync for This Vault" "启用此库同步"; then
        fail "$lang: Tab never reaches \"Enable Sync for This Vault\""; stop_program; return
    fi
    xdotool key space; sleep 1
    local synced
    if synced=$(FIND_TRIES=60 find_obj label "Synced" "已同步"); then
        echo "[$lang] the centre reads \"$(name_of "$synced")\" after the switch"
    else
        fail "$lang: the centre never read Synced after the switch"
    fi
    check_view "$lang" sync-synced
    shot "$out/$lang-sync-synced.png"
    sy_network_loaded && echo "[$lang] the network module is mapped once the vault has synced" ||
        fail "$lang: synced, but the network module is not mapped"
    local id; id=$(cat "$vault/.sync/active_vault_id" 2>/dev/null)
    if [ -n "$id" ] && [ -f "$shared/$id/index.json" ] && [ -f "$shared/$id/vault_meta.enc" ] &&
        cmp -s "$shared/$id/mk.json" "$vault/mk.json"; then
        echo "[$lang] the folder holds $id/index.json, vault_meta.enc and mk.json as the vault's"
    else
        fail "$lang: the folder does not hold the vault [$id]: $(cd "$shared" && find . -maxdepth 2 | head -12 | tr '\n' ' ')"
    fi
    local named
    # Registration follows the first round: its records a moment after "Synced".
    for _ in $(seq 30); do
        named=$("$py" -c 'import json,sys; print([v["vaultId"] for v in json.load(open(sys.argv[1]))["vaults"]] == [sys.argv[2]] and len(json.load(open(sys.argv[3]))["devices"]) == 1)' \
            "$shared/.skerrow/registry.json" "$id" "$shared/.skerrow/devices.json" 2>&1)
        [ "$named" = True ] && break
        sleep 1
    done
    [ "$named" = True ] && echo "[$lang] .skerrow/registry.json names $id and devices.json one device" ||
        fail "$lang: the registry does not name $id and one device ($named)"

    # A new note by keyboard goes up on its own, 8 s after the save.
    local before; before=$(ls "$shared/$id/notes" 2>/dev/null | wc -l)
    focus_window; xdotool key Escape ctrl+n; sleep 1
    type_text "Pushed by the timer"; sleep 1
    local now=$before
    for _ in $(seq 60); do
        now=$(ls "$shared/$id/notes" 2>/dev/null | wc -l)
        [ "$now" -gt "$before" ] && break
        sleep 1
    done
    [ "$now" -gt "$before" ] && echo "[$lang] a note made by Ctrl+N reached the folder ($before -> $now files) with no round asked for" ||
        fail "$lang: the new note never reached the folder ($before files)"

    # Lock Vault from the command palette, right after typing: the lock writes the text, whose
    # push would go up 8 s later. The server's request log stays still while the vault is locked.
    local log="$wd_state/logs/access.log"
    focus_window; xdotool type --delay 15 " and typed before the lock"; sleep 0.3
    xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$([ "$lang" = zh ] && echo "锁定笔记库" || echo "Lock Vault")"; sleep 0.6
    xdotool key Return
    if ! FIND_TRIES=60 find_obj "password text" "*" >/dev/null; then
        fail "$lang: Lock Vault showed no unlock screen"; stop_program; wd_stop_all; return
    fi
    sleep 2  # a request the lock's own wait let finish is logged after its answer
    local at; at=$(wc -l <"$log")
    sleep 20
    local later; later=$(wc -l <"$log")
    if [ "$later" -eq "$at" ]; then
        echo "[$lang] locked: no request reached the server in the 20 s after the lock ($at log lines)"
    else
        fail "$lang: requests reached the server while locked: $(tail -n +"$((at + 1))" "$log" | head -5 | tr '\n' ' ')"
    fi
    shot "$out/$lang-sync-locked.png"
    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" relock || { stop_program; wd_stop_all; return; }
    # Unlocked: sync starts again; the sidebar's sync mark reads Synced once its round ended.
    local dot=""
    for _ in $(seq 60); do
        dot=$("$py" "$dump" --app Skerrow --wait 2 --showing 2>/dev/null | "$py" -c '
import json, sys
for l in sys.stdin:
    o = json.loads(l)
    if o["name"] in ("Sync", "同步") and o.get("description") in ("Synced", "已同步"):
        print(o["description"]); break')
        [ -n "$dot" ] && [ "$(wc -l <"$log")" -gt "$later" ] && break
        sleep 1
    done
    if [ -n "$dot" ] && [ "$(wc -l <"$log")" -gt "$later" ]; then
        echo "[$lang] unlocked: the server saw requests again and the sidebar's sync mark reads \"$dot\""
    else
        fail "$lang: after the unlock the sidebar never read Synced (mark: \"$dot\", log $later -> $(wc -l <"$log") lines)"
    fi
    shot "$out/$lang-sync-unlocked.png"

    # The remote vault taken off the server (a moved folder, a wiped server): the next round is
    # not a deletion of every note. It stops, moves nothing to the sync trash, writes nothing to
    # the server, and the centre's activity log says why.
    local notes_at trash_at
    notes_at=$(find "$vault/notes" -type f | wc -l)
    trash_at=$(find "$vault/skerrownotesBackups" -type f 2>/dev/null | wc -l)
    rm -rf "${shared:?}/$id"
    focus_window; xdotool type --delay 15 " and after the remote went"; sleep 0.3
    local said=""
    for _ in $(seq 90); do
        said=$(grep -o 'the remote vault has no index.json\|远端库没有 index.json' "$vault/.sync/activity.json" 2>/dev/null | head -1)
        [ -n "$said" ] && break
        sleep 1
    done
    [ -n "$said" ] && echo "[$lang] with the remote vault gone the round stopped: activity.json says \"$said\"" ||
        fail "$lang: no round said the remote vault is missing: $(tail -c 400 "$vault/.sync/activity.json" 2>/dev/null)"
    local notes_now trash_now
    notes_now=$(find "$vault/notes" -type f | wc -l)
    trash_now=$(find "$vault/skerrownotesBackups" -type f 2>/dev/null | wc -l)
    [ "$notes_now" -eq "$notes_at" ] && [ "$trash_now" -eq "$trash_at" ] &&
        echo "[$lang] the vault keeps its $notes_now note files and the sync trash holds nothing new" ||
        fail "$lang: the round moved notes: $notes_at -> $notes_now note files, $trash_at -> $trash_now in the sync trash"
    [ ! -e "$shared/$id" ] && echo "[$lang] nothing was written to the missing remote vault" ||
        fail "$lang: the round wrote to the missing remote: $(cd "$shared/$id" && find . | head -8 | tr '\n' ' ')"
    focus_window; xdotool key Escape ctrl+f; sleep 0.3
    if TAB_LIMIT=40 tab_to "push button" "Vault Center" "库中心"; then
        xdotool key space; sleep 2
        if TAB_LIMIT=40 tab_to "check box" "Sync" "同步"; then
            xdotool key space; sleep 1.5
            if TAB_LIMIT=40 tab_to "check box" "Activity Log" "同步日志"; then
                xdotool key space; sleep 1.5
                local valve
                # In the user's words: the line without its bracketed tag.
                if valve=$(FIND_TRIES=20 find_obj label "Sync stopped: the remote vault has no index.json*" \
                    "已停止同步：远端库没有 index.json*"); then
                    echo "[$lang] the centre's activity log reads \"$(name_of "$valve")\""
                else
                    fail "$lang: the centre's activity log does not show why the round stopped"
                fi
                local state mark
                if state=$(FIND_TRIES=20 find_obj label "Sync Error" "同步出错"); then
                    echo "[$lang] the centre's sync status reads \"$(name_of "$state")\", not Synced"
                else
                    fail "$lang: the centre's sync status does not read as an error"
                fi
                mark=$("$py" "$dump" --app Skerrow --wait 2 --showing 2>/dev/null | "$py" -c '
import json, sys
for l in sys.stdin:
    o = json.loads(l)
    if o["name"] in ("Sync", "同步") and o.get("description", "").startswith(("Remote vault not found", "未找到远端库")):
        print(o["description"]); break')
                [ -n "$mark" ] && echo "[$lang] the sidebar's sync mark reads \"$mark\"" ||
                    fail "$lang: the sidebar's sync mark does not say the remote vault is missing"
                shot "$out/$lang-sync-remote-missing.png"
                if TAB_LIMIT=4 tab_to filler "Activity Log" "同步日志"; then sleep 0.8; shot "$out/$lang-sync-remote-missing-log.png"
                else fail "$lang: Tab never reaches the activity list"; fi
            else fail "$lang: Tab never reaches the Activity Log"; fi
        else fail "$lang: Tab never reaches the centre's Sync section"; fi
    else fail "$lang: Tab never reaches Vault Center"; fi
    stop_program
    wd_stop_all
}

prepare_sync() { notes_vault; }
