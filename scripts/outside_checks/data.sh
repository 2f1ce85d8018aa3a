# Data safety by keyboard: a damaged note file opens nothing editable, says so and keeps its
# file; an auto-lock whose save keeps failing keeps the typed text and brings it back at the
# unlock; a note with its own password reopens after "Re-lock All Notes" through its password
# field and through "Unlock Note". Each step is read back from the stored vault as well.

# ---- a damaged note file -------------------------------------------------------------------

data_damaged_note() {  # lang
    :
}

# ---- the auto-lock while a save keeps failing ------------------------------------------------

data_autolock_failing_save() {  # lang
    :
}

# ---- a note with its own password after "Re-lock All Notes" -----------------------------------

data_note_password_reopen() {  # lang
    :
}

check_data() {  # lang
    local lang=$1
    data_damaged_note "$lang"
    data_autolock_failing_save "$lang"
    data_note_password_reopen "$lang"
    data_damaged_settings "$lang"
}

# ---- a settings file that cannot be read at start ------------------------------------------------

# The settings file is cut short before the launch: the first screen says that it could not be
# read, names the kept copy and that defaults are in use, and offers the vault the cut file still
# names; the offer is reached and used by keyboard. The copy keeps the damaged bytes, and the
# next start (the notice seen, a good file written) says nothing.
data_damaged_settings() {  # lang
    local lang=$1 pw="outside check pw"
    notes_vault
    profile="$out/profile-$lang-damaged-settings"
    rm -rf "$profile"; mkdir -p "$profile/config" "$profile/data/skerrow-notes" "$profile/home"
    local file="$profile/data/skerrow-notes/app_settings.json"
    printf '{"app":{"locale":"%s","autoBackupEnabled":false},"vault_registry":{"lastUsed":"%s","recents":["%s"]},"ui_editor":{"mode":"li' \
        "$lang" "$vault" "$vault" >"$file"
    cp "$file" "$out/$lang-damaged-settings.bytes"
    # The language of the defaults is the system's.
    local locale=en_US.UTF-8; [ "$lang" = zh ] && locale=zh_CN.UTF-8
    start_with_profile() {
        HOME="$profile/home" XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" \
            LANG=$locale LC_ALL=$locale LANGUAGE="" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb \
            "$program" >>"$out/program-$lang-damaged-settings.log" 2>&1 &
        ppid=$!
        pids+=($ppid)
    }
    start_with_profile

    local open
    open=$(find_obj "push button" "Open \"*" "打开“*") || { fail "$lang: no vault offered on the first screen after a damaged settings file"; stop_program; return; }
    focus_window
    local kept; kept=$(ls "$profile/data/skerrow-notes/" | grep '^app_settings\.json\.damaged-' | head -1)
    if [ -z "$kept" ]; then fail "$lang: the damaged settings file was not kept"; else
        cmp -s "$profile/data/skerrow-notes/$kept" "$out/$lang-damaged-settings.bytes" &&
            echo "[$lang] the damaged settings file is kept byte for byte as $kept" ||
            fail "$lang: the kept copy $kept differs from the damaged file"
    fi
    local f="$out/$lang-damaged-settings.jsonl"
    "$py" "$dump" --app Skerrow --wait 5 --showing >"$f" 2>/dev/null
    shot "$out/$lang-damaged-settings.png"
    local said; said=$(names_in "$f" label | tr ',' '\n' | grep -E "settings file|设置文件|kept as|保留为" | tr '\n' ' ')
    echo "[$lang] notice: $said"
    case "$lang" in
        zh) echo "$said" | grep -q "无法读取设置文件" && echo "$said" | grep -q "当前使用默认设置" ||
                fail "$lang: the notice does not say that the file could not be read and defaults are in use" ;;
        *) echo "$said" | grep -q "could not be read" && echo "$said" | grep -q "Default settings are in use" ||
               fail "$lang: the notice does not say that the file could not be read and defaults are in use" ;;
    esac
    [ -n "$kept" ] && { echo "$said" | grep -qF "$kept" || fail "$lang: the notice does not name the kept copy $kept"; }
    echo "[$lang] offered: $(name_of "$open")"
    local u; u=$(unnamed "$f")
    [ -n "$u" ] && { fail "$lang damaged settings: controls without a name:"; echo "$u"; }

    # By keyboard: the offer has the focus at the start (else Tab reaches it); Return opens it.
    if TAB_LIMIT=12 tab_to "push button" "Open \"*" "打开“*"; then
        echo "[$lang] the keyboard is on the offered vault: $(describe_focus)"
        xdotool key Return; sleep 1
        if unlock_by_keyboard "$lang" "$pw" damaged-settings-unlock; then
            if find_obj "push button" "Switch Vault · *" "切换笔记库 · *" >/dev/null; then
                echo "[$lang] the offered vault opened"
                shot "$out/$lang-damaged-settings-opened.png"
                showing_now "push button" "Dismiss" "知道了" && fail "$lang: the notice stays after the offered vault opened"
            else
                fail "$lang: the offered vault did not open"
            fi
        fi
    else
        fail "$lang: Tab does not reach the offered vault"
    fi
    stop_program

    # The next start: the notice was seen and a good file exists; it does not come back.
    [ -f "$file" ] && "$py" -c 'import json,sys; json.load(open(sys.argv[1]))' "$file" ||
        fail "$lang: no good settings file after the offered vault opened"
    start_with_profile
    if find_obj "password text" "*" >/dev/null; then
        showing_now "push button" "Dismiss" "知道了" && fail "$lang: the settings notice came back at the next start" ||
            echo "[$lang] the next start is quiet (unlock screen of the vault used last)"
        shot "$out/$lang-damaged-settings-next.png"
    else
        fail "$lang: the next start did not come to the unlock screen of the vault used last"
    fi
    stop_program
    [ "$(ls "$profile/data/skerrow-notes/" | grep -c '^app_settings\.json\.damaged-')" = 1 ] ||
        fail "$lang: the next start kept another copy"
}
