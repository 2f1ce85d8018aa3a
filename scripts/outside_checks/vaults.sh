# Vaults by keyboard. First a start with no vault in a home folder that holds a plain "notes"
# folder: the vault made at the create dialog's default location. Then the welcome screen's first-use layout, a
# vault made through the create dialog (a vault folder refused as its location, the folder
# browser opened from Browse and left, the new folder accepted), the password's strength and the
# recovery key's confirm box read over the accessibility tree, the key copied. Then the welcome
# screen's recent layout and the open-vault dialog: a folder that is no vault refused, the made
# vault typed and opened. Then that vault's password reset with the key from the unlock screen
# (the key verified first, then the new password, then the mandatory new key) and the vault
# opened with the new password, read back by vault_bench. Then notes between vaults: two vaults
# made by vault_bench --make-notes, the first opened; a note's row menu "Move to Another Vault",
# the other vault picked in the vault picker, a wrong password refused with its message, the
# right one moves the note; vault_bench --check then reads the note in the target.

vt_pw() { echo "vaults source pw $1"; }
vt_tpw() { echo "vaults target pw $1"; }
vt_clip() { xclip -o -selection clipboard 2>/dev/null; }

# Step 1: no vault yet; Create vault, its name and folder, the password twice with its
# strength read, the recovery key copied and its box ticked. Echoes the key on stdout's last line.
vt_create() {  # lang dir password
    local lang=$1 dir=$2 pw=$3
    # The Chinese run makes and resets its vault in the dark theme.
    local theme=''; [ "$lang" = zh ] && theme=', "themeMode": "dark"'
    CHECK=vaults-create launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false$theme}"
    find_obj "push button" "Create a vault to get started" "创建笔记库，开始旅程" >/dev/null ||
        { fail "$lang: no first-use welcome without a vault"; return 1; }
    focus_window
    check_view "$lang" vaults-first
    tab_to "push button" "Create a vault to get started" "创建笔记库，开始旅程" && xdotool key space; sleep 1.5
    tab_to text "Vault Name" "库名称" || { fail "$lang: the create dialog has no name field by keyboard"; return 1; }
    xdotool type --delay 15 "Made $lang"; sleep 0.5
    tab_to text "Storage Location" "存储位置" || { fail "$lang: the create dialog has no location field by keyboard"; return 1; }
    # A folder that is a vault already (its key file) is refused in the status line.
    mkdir -p "$dir-taken/notes"
    printf '{"salt": "c2FsdHNhbHRzYWx0c2FsdA==", "iter": 300000, "kdf": "pbkdf2-hmac-sha256"}\n' >"$dir-taken/mk.json"
    type_text "$dir-taken"; sleep 1
    FIND_TRIES=8 find_obj label "This directory is already a vault" "该目录已经是一个笔记库" >/dev/null &&
        echo "[$lang] a vault folder is refused as a new vault's location" || fail "$lang: no refusal for a vault folder as location"
    check_view "$lang" vaults-create-refused
    type_text "$dir"; sleep 1
    FIND_TRIES=8 find_obj label "Directory will be created automatically" "目录将自动创建" >/dev/null &&
        echo "[$lang] the new folder will be created" || fail "$lang: the location shows no \"Directory will be created automatically\""
    # The folder browser from Browse, then left by Escape.
    tab_to "push button" "Browse" "浏览" && xdotool key space; sleep 2
    if FIND_TRIES=8 find_obj label "Select Directory" "选择目录" >/dev/null; then
        FIND_TRIES=8 find_obj label "Can create a new vault here" "可以在此创建新库" "This directory already contains vault*" "该目录内已包含笔记库*" >/dev/null &&
            echo "[$lang] the folder browser checks its folder" || fail "$lang: the folder browser shows no check of its folder"
        check_view "$lang" vaults-browser
        xdotool key Escape; sleep 1
    else
        fail "$lang: Browse shows no folder browser"
    fi
    check_view "$lang" vaults-create-dialog
    tab_to "push button" "Create Vault" "创建笔记库" && xdotool key space; sleep 2
    check_view "$lang" vaults-create-password
    tab_to "password text" "Vault Password" "库密码" || { fail "$lang: no password field by keyboard"; return 1; }
    xdotool type --delay 15 "$pw"; sleep 0.5
    local strength
    if strength=$(FIND_TRIES=6 find_obj label "Strength: Strong" "强度: 强"); then
        echo "[$lang] the strength reads \"$(name_of "$strength")\""
    else
        fail "$lang: no \"Strength: Strong\" for a 14-character password with letters and digits"
    fi
    xdotool key Tab; xdotool type --delay 15 "$pw"; sleep 0.5
    FIND_TRIES=4 find_obj label "✓ Match" "✓ 匹配" >/dev/null && echo "[$lang] the confirmation reads Match" ||
        fail "$lang: the confirmation shows no Match"
    shot "$out/$lang-vaults-create-typed.png"
    xdotool key Return; sleep 3
    if find_obj "check box" "I have securely saved the recovery key" "我已安全保存恢复密钥" >/dev/null; then
        check_view "$lang" vaults-recovery-key
        echo "[$lang] the recovery key's confirm box shows"
        printf 'something else' | xclip -selection clipboard 2>/dev/null
        tab_to "push button" "Copy to clipboard" "复制到剪贴板" && xdotool key space; sleep 0.5
        vt_key=$(vt_clip)
        [ -n "$vt_key" ] && [ "$vt_key" != "something else" ] && echo "[$lang] the key went to the clipboard (${#vt_key} characters)" ||
            fail "$lang: Copy to clipboard put nothing on the clipboard"
        local ok; ok=$(find_obj "push button" "OK" "确定")
        has_state "$ok" enabled && fail "$lang: OK is enabled before the box is ticked" || echo "[$lang] OK waits for the box"
        tab_to "check box" "I have securely saved the recovery key" "我已安全保存恢复密钥" && xdotool key space; sleep 0.3
        tab_to "push button" "OK" "确定" && xdotool key space; sleep 2
    else
        fail "$lang: no recovery key shown for the new vault"
    fi
    [ -f "$dir/mk.json" ] && echo "[$lang] the vault is made in $dir" || { fail "$lang: no vault made in $dir"; return 1; }
    find_obj "push button" "Switch Vault · *" "切换笔记库 · *" >/dev/null && echo "[$lang] the new vault is open" ||
        fail "$lang: the new vault did not open"
}

# The welcome screen's recent layout, and the open-vault dialog from "Open Other": a folder that
# is no vault refused in its status line, then the made vault typed and opened.
vt_open() {  # lang dir
    local lang=$1 dir=$2
    CHECK=vaults-open launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"openLastVaultOnLaunch\": false},
 \"vault_registry\": {\"recents\": [\"$dir\"]}"
    if ! FIND_TRIES=30 find_obj "push button" "Open Other" "打开其他" >/dev/null; then
        fail "$lang: no recent layout of the welcome screen with a recent vault"; return 1
    fi
    focus_window
    FIND_TRIES=4 find_obj label "Open Recent Vault" "打开最近笔记库" >/dev/null && echo "[$lang] the welcome screen lists the recent vault" ||
        fail "$lang: the welcome screen has no recent card"
    check_view "$lang" vaults-welcome-recent
    # It stands before the focused "Create New Vault".
    key_to shift+Tab "push button" "Open Other" "打开其他" || { fail "$lang: \"Open Other\" is not reached by keyboard"; return 1; }
    xdotool key space; sleep 2
    FIND_TRIES=10 find_obj label "Open Vault" "打开笔记库" >/dev/null || { shot "$out/$lang-vaults-open-missing.png"; fail "$lang: \"Open Other\" shows no open-vault dialog"; return 1; }
    tab_to text "Select vault folder" "选择笔记库文件夹" || { shot "$out/$lang-vaults-open-nofield.png"; fail "$lang: the open dialog has no path field by keyboard"; return 1; }
    type_text "$out"; sleep 1
    FIND_TRIES=8 find_obj label "This directory is not a vault" "该目录不是笔记库" >/dev/null &&
        echo "[$lang] a folder that is no vault is refused" || fail "$lang: no refusal for a folder that is no vault"
    check_view "$lang" vaults-open-dialog
    type_text "$dir"; sleep 1
    FIND_TRIES=8 find_obj label "Directory exists, will open as vault" "目录已存在，将作为笔记库打开" >/dev/null &&
        echo "[$lang] the made vault reads as a vault" || fail "$lang: the made vault does not read as a vault"
    tab_to "push button" "Open" "打开" && xdotool key space; sleep 2
    FIND_TRIES=20 find_obj "password text" "*" >/dev/null && echo "[$lang] the open dialog's vault asks its password" ||
        fail "$lang: opening the typed vault asks no password"
    check_view "$lang" vaults-open-unlock
}

# Step 4: the unlock screen's recovery entry; the key verified, a new password, the mandatory
# new key; the vault opens with the new password.
vt_reset() {  # lang dir newpassword
    local lang=$1 dir=$2 newpw=$3
    local theme=''; [ "$lang" = zh ] && theme=', "themeMode": "dark"'
    CHECK=vaults-reset launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false$theme},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    FIND_TRIES=30 find_obj "password text" "*" >/dev/null || { fail "$lang: no unlock screen for the made vault"; return 1; }
    focus_window
    tab_to "push button" "Forgot password? Use recovery key" "忘记密码？使用恢复密钥" || {
        fail "$lang: the unlock screen offers no recovery key by keyboard"; return 1; }
    xdotool key space; sleep 1.5
    check_view "$lang" vaults-recovery-entry
    tab_to text "Enter Recovery Key" "输入恢复密钥" || { fail "$lang: the recovery entry has no key field by keyboard"; return 1; }
    xdotool type --delay 10 "${vt_key:0:3}"; sleep 0.5
    FIND_TRIES=4 find_obj label "✗ Checksum mismatch, please check input" "✗ 校验码不匹配，请检查输入" >/dev/null &&
        echo "[$lang] a part of the key reads as a checksum mismatch" || fail "$lang: no checksum mismatch for a part of the key"
    xdotool type --delay 10 "${vt_key:3}"; sleep 0.5
    FIND_TRIES=4 find_obj label "✓ Checksum valid" "✓ 校验码正确" >/dev/null && echo "[$lang] the whole key's checksum is valid" ||
        fail "$lang: the typed key shows no valid checksum"
    shot "$out/$lang-vaults-recovery-typed.png"
    tab_to "push button" "Verify & Reset Password" "验证并重置密码" && xdotool key space; sleep 3
    check_view "$lang" vaults-new-password
    if ! tab_to "password text" "Vault Password" "库密码"; then fail "$lang: no new password asked after the key"; return 1; fi
    find_obj label "Set New Vault Password" "设置新库密码" >/dev/null && echo "[$lang] the key verified, the new password is asked" ||
        fail "$lang: the new password prompt has no \"Set New Vault Password\" title"
    xdotool type --delay 15 "$newpw"; xdotool key Tab; xdotool type --delay 15 "$newpw"; xdotool key Return; sleep 4
    if find_obj "check box" "I have securely saved the new recovery key" "我已安全保存新的恢复密钥" >/dev/null; then
        check_view "$lang" vaults-new-key
        FIND_TRIES=1 find_obj "push button" "Later" "稍后再说" >/dev/null && fail "$lang: the new key offers Later"
        tab_to "check box" "I have securely saved the new recovery key" "我已安全保存新的恢复密钥" && xdotool key space; sleep 0.3
        tab_to "push button" "OK" "确定" && xdotool key space; sleep 3
    else
        fail "$lang: no mandatory new recovery key after the reset"
    fi
    # The vault opens again: its password is asked once more, now the new one.
    if FIND_TRIES=10 find_obj "password text" "*" >/dev/null; then
        tab_to "password text" "*" && { xdotool type --delay 15 "$newpw"; xdotool key Return; }
        sleep 4
    fi
    find_obj "push button" "Switch Vault · *" "切换笔记库 · *" >/dev/null && echo "[$lang] the vault opened with the new password" ||
        fail "$lang: the vault did not open after the reset"
    shot "$out/$lang-vaults-reset-open.png"
    stop_program; sleep 1
    printf '%s\n' "$newpw" >"$dir.password"
    if "$bench" --check --vault "$dir" --password-file "$dir.password" >"$out/$lang-vaults-reset.check.json" 2>"$out/$lang-vaults-reset.check.err"; then
        echo "[$lang] vault_bench opens the vault with the new password"
    else
        fail "$lang: vault_bench does not open the vault with the new password ($(head -c 200 "$out/$lang-vaults-reset.check.err"))"
    fi
}

# A home folder that holds a plain "notes" folder of Markdown files is no vault: the create
# dialog's default location below it is accepted, and the vault is made there.
vt_default_location() {  # lang password
    local lang=$1 pw=$2
    CHECK=vaults-default launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false}"
    local home="$profile/home"
    mkdir -p "$home/notes"; printf '# Todo\n\n- buy milk\n' >"$home/notes/todo.md"
    find_obj "push button" "Create a vault to get started" "创建笔记库，开始旅程" >/dev/null ||
        { fail "$lang: no first-use welcome without a vault"; return 1; }
    focus_window
    tab_to "push button" "Create a vault to get started" "创建笔记库，开始旅程" && xdotool key space; sleep 1.5
    tab_to text "Vault Name" "库名称" || { fail "$lang: the create dialog has no name field by keyboard"; return 1; }
    xdotool type --delay 15 "Default $lang"; sleep 1
    local location; location=$(find_obj text "Storage Location" "存储位置")
    local proposed; proposed=$("$py" -c 'import json,sys; print(json.loads(sys.argv[1] or "{}").get("text", ""))' "$location")
    case "$proposed" in
        "$home"/Documents/*/"Default $lang") echo "[$lang] the proposed location is the default one: ${proposed#"$home"/}" ;;
        *) fail "$lang: the proposed location \"$proposed\" is not below $home/Documents" ;;
    esac
    if FIND_TRIES=8 find_obj label "Directory will be created automatically" "目录将自动创建" >/dev/null &&
        ! FIND_TRIES=2 find_obj label "This directory is inside vault*" "该目录位于笔记库*" >/dev/null; then
        echo "[$lang] the default location below a plain notes folder is accepted"
    else
        fail "$lang: the default location below a plain notes folder is refused"
    fi
    check_view "$lang" vaults-default-location
    tab_to "push button" "Create Vault" "创建笔记库" && xdotool key space; sleep 2
    tab_to "password text" "Vault Password" "库密码" || { fail "$lang: no password field by keyboard"; return 1; }
    xdotool type --delay 15 "$pw"; xdotool key Tab; xdotool type --delay 15 "$pw"; sleep 0.5
    xdotool key Return; sleep 3
    if find_obj "check box" "I have securely saved the recovery key" "我已安全保存恢复密钥" >/dev/null; then
        tab_to "check box" "I have securely saved the recovery key" "我已安全保存恢复密钥" && xdotool key space; sleep 0.3
        tab_to "push button" "OK" "确定" && xdotool key space; sleep 2
    else
        fail "$lang: no recovery key shown for the vault at the default location"
    fi
    local made; made=$(ls -d "$home"/Documents/*/"Default $lang" 2>/dev/null | head -1)
    [ -n "$made" ] && [ -f "$made/mk.json" ] && echo "[$lang] the vault is made at the default location ${made#"$home"/}" ||
        fail "$lang: no vault made at the default location under $home/Documents"
    [ "$(cat "$home/notes/todo.md")" = "$(printf '# Todo\n\n- buy milk')" ] && [ "$(ls -A "$home/notes")" = todo.md ] &&
        echo "[$lang] the plain notes folder is left as it was" || fail "$lang: the plain notes folder changed"
    find_obj "push button" "Switch Vault · *" "切换笔记库 · *" >/dev/null && echo "[$lang] the vault at the default location is open" ||
        fail "$lang: the vault at the default location did not open"
    check_view "$lang" vaults-default-open
}

check_vaults() {  # lang
    local lang=$1 src="$out/vaults-$1-source" dst="$out/vaults-$1-target" made="$out/vaults-$1-made"
    rm -rf "$src" "$dst" "$made"
    vt_key=""
    vt_default_location "$lang" "Default 2026 $lang"; stop_program; sleep 1
    if vt_create "$lang" "$made" "Vaults 2026 $lang"; then
        stop_program; sleep 1
        vt_open "$lang" "$made"; stop_program; sleep 1
        if [ -n "$vt_key" ]; then vt_reset "$lang" "$made" "Reset 2027 $lang" || stop_program
        else fail "$lang: no recovery key to reset with"; fi
    else
        stop_program
    fi

    printf '{"notes": [{"title": "Travel plan", "body": "Ferry at nine"}, {"title": "Stays home", "body": "Not moved"}]}\n' >"$out/vaults-src.json"
    printf '{"notes": [{"title": "Already there", "body": "Target note"}]}\n' >"$out/vaults-dst.json"
    make_vault "$src" "$(vt_pw "$lang")" "$out/vaults-src.json"
    make_vault "$dst" "$(vt_tpw "$lang")" "$out/vaults-dst.json"
    CHECK=vaults launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$src\", \"$dst\"], \"lastUsed\": \"$src\"}"
    unlock_by_keyboard "$lang" "$(vt_pw "$lang")" vaults-unlock || { stop_program; return; }
    sleep 2
    focus_row "$lang" "Travel plan" || { stop_program; return; }
    local items
    items=$(menu_after "$out/$lang-vaults-row-menu.jsonl" Menu)
    echo "[$lang] the row menu: $items"
    # The entry sits in the "More Actions" panel that "More..." opens.
    if ! menu_pick "$items" "More..." "更多..."; then fail "$lang: the row menu has no \"More...\""; xdotool key Escape; stop_program; return; fi
    sleep 1.2
    check_view "$lang" vaults-more
    # Its rows are highlighted by the arrows, not Tab stops: the row is pressed where it shows.
    local row
    if ! row=$(find_obj "push button" "Move to Another Vault" "移动到其他笔记库"); then
        fail "$lang: the More Actions panel has no \"Move to Another Vault\""; xdotool key Escape; stop_program; return
    fi
    click_obj "$row"
    sleep 1.5
    check_view "$lang" vaults-picker
    FIND_TRIES=6 find_obj label "Move to…" "移动到…" >/dev/null && echo "[$lang] the picker reads \"Move to…\"" ||
        fail "$lang: the picker has no \"Move to…\" title"
    if ! tab_to list "Vaults" "笔记库"; then fail "$lang: the picker's vault list is not reached by keyboard"; stop_program; return; fi
    xdotool key Down; sleep 1
    check_view "$lang" vaults-password
    tab_to "password text" "Enter vault password" "输入笔记库密码" ||
        { fail "$lang: the picker asks no password for the target by keyboard"; stop_program; return; }
    xdotool type --delay 15 "not the password"; xdotool key Return; sleep 3
    if FIND_TRIES=10 find_obj label "Wrong vault password" "笔记库密码错误" >/dev/null; then
        echo "[$lang] a wrong target password is refused in the picker"
    else
        fail "$lang: a wrong target password shows no refusal"
    fi
    shot "$out/$lang-vaults-wrong-password.png"
    tab_to "password text" "Enter vault password" "输入笔记库密码" &&
        { xdotool key ctrl+a BackSpace; xdotool type --delay 15 "$(vt_tpw "$lang")"; xdotool key Return; }
    sleep 4
    shot "$out/$lang-vaults-moved.png"
    stop_program; sleep 1
    printf '%s\n' "$(vt_tpw "$lang")" >"$dst.password"
    "$bench" --check --vault "$dst" --password-file "$dst.password" --notes-out "$out/$lang-vaults-target.json" \
        >"$out/$lang-vaults-target.check.json" 2>"$out/$lang-vaults-target.check.err"
    if grep -q "Travel plan" "$out/$lang-vaults-target.json" 2>/dev/null && grep -q "Ferry at nine" "$out/$lang-vaults-target.json"; then
        echo "[$lang] the moved note reads in the target with the target's password"
    else
        fail "$lang: the target holds no \"Travel plan\" with its text ($(head -c 200 "$out/$lang-vaults-target.check.err"))"
    fi
    "$bench" --check --vault "$src" --password-file "$src.password" --notes-out "$out/$lang-vaults-source.json" \
        >"$out/$lang-vaults-source.check.json" 2>"$out/$lang-vaults-source.check.err"
    if grep -q "Stays home" "$out/$lang-vaults-source.json" 2>/dev/null; then echo "[$lang] the source keeps its other note"
    else fail "$lang: the source's other note does not read"; fi
}
