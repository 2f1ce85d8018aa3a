# Vault session flows by keyboard: the switcher from the activity bar, a new vault (name, a
# typed folder, password twice, the recovery key copied and cleared from the clipboard after
# clearClipboardAfterSeconds), the switch back through the unlock form, the password change
# (current password first), and the auto-lock after autoLockMinutes with the unlock by the new
# password. Every dialog's Tab stops are read and must be named.

clip() { xclip -o -selection clipboard 2>/dev/null; }

# Tabs from the search field to the activity bar's switcher button and presses it.
open_switcher() {  # lang
    local lang=$1
    xdotool key Escape ctrl+f; sleep 0.3
    if ! TAB_LIMIT=60 tab_to "push button" "Switch Vault · *" "切换笔记库 · *"; then
        fail "$lang: Tab never reaches the activity bar's vault switcher"; return 1
    fi
    xdotool key space; sleep 1.5
    find_obj "push button" "New Vault" "新笔记库" >/dev/null || { fail "$lang: the vault switcher did not open"; return 1; }
}

check_session() {  # lang
    local lang=$1
    local vault="$out/session-$lang" second="$out/session-$lang-second"
    local pw="session pw $lang" newpw="changed pw $lang" secondpw="second pw $lang"
    rm -rf "$vault" "$second"
    printf '{"notes": [{"title": "Session note", "body": "Kept across the switch"}]}\n' >"$out/session-spec.json"
    make_vault "$vault" "$pw" "$out/session-spec.json"
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false,
 \"autoLockMinutes\": 1, \"clearClipboardAfterSeconds\": 4},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$pw" || { stop_program; return; }
    find_obj "push button" "Switch Vault · *" "切换笔记库 · *" >/dev/null || { fail "$lang: no vault opened"; stop_program; return; }

    # A new vault from the switcher.
    open_switcher "$lang" || { stop_program; return; }
    check_view "$lang" switcher
    walk_tabs "$lang" switcher 12
    tab_to "push button" "New Vault" "新笔记库" && xdotool key space; sleep 1.2
    walk_tabs "$lang" new-vault 8
    tab_to text "Vault Name" "库名称" || fail "$lang: the new-vault form has no name field by keyboard"
    xdotool type --delay 15 "Second $lang"; sleep 0.3
    tab_to text "Storage Location" "存储位置" || fail "$lang: the new-vault form has no location field by keyboard"
    local folder; folder=$(focused)
    echo "[$lang] folder field \"$(name_of "$folder")\" offers: $("$py" -c 'import json,sys; print(json.loads(sys.argv[1] or "{}").get("text",""))' "$folder")"
    type_text "$second"; sleep 0.3
    echo "[$lang] folder typed: $("$py" -c 'import json,sys; print(json.loads(sys.argv[1] or "{}").get("text",""))' "$(focused)")"
    sleep 1
    tab_to "push button" "Create Vault" "创建笔记库" && xdotool key space; sleep 1.5
    # The password form, before its Tab stops are read: on a loaded machine it can take longer.
    find_obj "password text" "Vault Password" "库密码" >/dev/null || fail "$lang: no password form after Create Vault"
    check_view "$lang" new-password
    walk_tabs "$lang" new-password 8
    tab_to "password text" "Vault Password" "库密码" || fail "$lang: the new password form has no password field by keyboard"
    xdotool type --delay 15 "$secondpw"; xdotool key Tab; xdotool type --delay 15 "$secondpw"; xdotool key Return; sleep 3
    if find_obj "check box" "I have securely saved the recovery key" "我已安全保存恢复密钥" >/dev/null; then
        check_view "$lang" recovery-key
        walk_tabs "$lang" recovery-key 4
        printf 'something else' | xclip -selection clipboard 2>/dev/null
        if tab_to "push button" "Copy to clipboard" "复制到剪贴板"; then
            xdotool key space; sleep 0.5
            local copied; copied=$(clip)
            [ -n "$copied" ] && [ "$copied" != "something else" ] && echo "[$lang] the recovery key went to the clipboard (${#copied} characters)" ||
                fail "$lang: Copy to clipboard put nothing on the clipboard"
            sleep 6
            if [ -z "$(clip)" ]; then echo "[$lang] the clipboard is empty again after clearClipboardAfterSeconds (4 s)"
            else fail "$lang: the copied recovery key is still on the clipboard after clearClipboardAfterSeconds"; fi
        fi
        tab_to "check box" "I have securely saved the recovery key" "我已安全保存恢复密钥" && xdotool key space; sleep 0.3
        tab_to "push button" "OK" "确定" && xdotool key space; sleep 2
    else
        fail "$lang: no recovery key shown for the new vault"
    fi
    [ -f "$second/mk.json" ] && echo "[$lang] the new vault is made in the typed folder" || fail "$lang: no vault in the typed folder $second"
    find_obj "push button" "Switch Vault · Second $lang" "切换笔记库 · Second $lang" >/dev/null &&
        echo "[$lang] the new vault is open" || fail "$lang: the new vault did not open"

    # Back to the first vault: its row, then the unlock form.
    open_switcher "$lang" || { stop_program; return; }
    local row; row=$(focused)
    echo "[$lang] switcher opens on: $(name_of "$row")"
    if tab_to "push button" "Open vault session-$lang" "打开笔记库 session-$lang"; then
        xdotool key space; sleep 1.5
        check_view "$lang" switch-unlock
        walk_tabs "$lang" switch-unlock 6
        tab_to "password text" "Vault Password" "库密码" && { xdotool type --delay 15 "$pw"; xdotool key Return; }
        sleep 3
        find_obj "push button" "Switch Vault · session-$lang" "切换笔记库 · session-$lang" >/dev/null &&
            echo "[$lang] switched back to session-$lang" || fail "$lang: the switch back did not open session-$lang"
    else
        fail "$lang: Tab never reaches the row of session-$lang in the switcher"
    fi

    # The password change from the current vault's menu: the current password first.
    open_switcher "$lang" || { stop_program; return; }
    if tab_to "push button" "More Actions" "更多操作"; then
        local items; items=$(menu_after "$out/$lang-switcher-menu.jsonl" space)
        echo "[$lang] the current vault's menu: $items"
        case "$items" in *"<unnamed"*) fail "$lang: the switcher's menu has an entry without a name" ;; esac
        # menu_after left the first entry selected: Change Password is the third.
        xdotool key Down Down Return; sleep 1.5
        check_view "$lang" change-current
        echo "[$lang] asked first: $(names_in "$out/$lang-change-current.jsonl" label | sed 's/.*notes\{0,1\}, //')"
        tab_to "password text" "Vault Password" "库密码" && { xdotool type --delay 15 "$pw"; xdotool key Return; }
        sleep 2.5
        check_view "$lang" change-new
        walk_tabs "$lang" change-new 8
        tab_to "password text" "Vault Password" "库密码" || fail "$lang: the new-password form has no field by keyboard"
        xdotool type --delay 15 "$newpw"; xdotool key Tab; xdotool type --delay 15 "$newpw"; xdotool key Return; sleep 3
        if find_obj label "Password Changed" "密码修改成功" >/dev/null; then
            echo "[$lang] the dialog says: $(name_of "$(find_obj label "Vault password updated successfully." "库密码已更新")")"
            shot "$out/$lang-password-changed.png"
            tab_to "push button" "OK" "确定" && xdotool key space
        else
            fail "$lang: no confirmation of the password change"
        fi
    else
        fail "$lang: Tab never reaches the current vault's More Actions"
    fi

    # Auto-lock after a minute without input (the watchdog looks every 20 s); then the new
    # password unlocks.
    echo "[$lang] waiting for the auto-lock (autoLockMinutes 1)…"
    local locked=""
    for _ in $(seq 50); do
        sleep 2
        if "$py" "$dump" --app Skerrow --wait 2 --showing --role "password text" 2>/dev/null | grep -q .; then locked=1; break; fi
    done
    if [ -n "$locked" ]; then
        check_view "$lang" auto-locked
        has_obj "$out/$lang-auto-locked.jsonl" "list item" "Session note*" && fail "$lang: the note list still shows after the auto-lock"
        echo "[$lang] after the auto-lock: $(names_in "$out/$lang-auto-locked.jsonl" label "push button" | cut -c1-200)"
        unlock_by_keyboard "$lang" "$newpw" relock || true
        sleep 3
        find_obj "push button" "Switch Vault · session-$lang" "切换笔记库 · session-$lang" >/dev/null &&
            echo "[$lang] the new password unlocked the vault after the auto-lock" || fail "$lang: the new password did not unlock after the auto-lock"
    else
        fail "$lang: no unlock screen 100 s after the last input (autoLockMinutes 1)"
    fi
    stop_program
}
