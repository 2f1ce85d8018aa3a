# A vault synced with an external (shared) folder: a fresh profile, Settings -> Sync by keyboard
# (Provider "External Folder", the folder's path typed), then the vault centre's Sync section
# shows the status card for it and "Enable Sync for This Vault" switched on by Space links the
# vault: "Synced" read over the accessibility tree, and the folder holds "<vault id>/index.json",
# "mk.json" as the vault's and every note. Screenshots of the centre while the first round runs
# (the program paused for the picture) and when synced, and of the sidebar's status strip, in
# light; sync_folder_dark.sh takes them in dark.
# Budget: 60 s a language (the 400-note vault made first included).

sf_open_centre_sync() {  # lang
    local lang=$1
    xdotool key Escape ctrl+f; sleep 0.3
    if ! TAB_LIMIT=40 tab_to "push button" "Vault Center" "库中心"; then fail "$lang: Tab never reaches Vault Center"; return 1; fi
    xdotool key space; sleep 2
    if ! TAB_LIMIT=40 tab_to "check box" "Sync" "同步"; then fail "$lang: Tab never reaches the centre's Sync section"; return 1; fi
    xdotool key space; sleep 1.5
}

# The switch by Space, the picture taken while the first round runs, then Synced read and the
# folder checked; the sidebar's strip last, with the centre closed.
sf_enable_and_check() {  # lang theme folder
    local lang=$1 theme=$2 shared=$3
    if ! TAB_LIMIT=60 tab_to "check box" "Enable Sync for This Vault" "启用此库同步"; then
        fail "$lang: Tab never reaches \"Enable Sync for This Vault\" (no sync card for the folder)"; return 1
    fi
    xdotool key space; sleep 0.8
    # Stopped, the program leaves its last frame on the screen: the round's state, as drawn.
    kill -STOP "$ppid"; shot "$out/$lang-$theme-centre-syncing.png"; kill -CONT "$ppid"
    local synced
    if synced=$(FIND_TRIES=60 find_obj label "Synced" "已同步"); then
        echo "[$lang $theme] the centre reads \"$(name_of "$synced")\" after the switch"
    else
        fail "$lang $theme: the centre never read Synced after the switch"
    fi
    check_view "$lang" "$theme-centre-synced"
    local id; id=$(cat "$vault/.sync/active_vault_id" 2>/dev/null)
    # The key file goes up just after the first round.
    for _ in $(seq 20); do [ -f "$shared/$id/mk.json" ] && break; sleep 0.5; done
    local notes; notes=$(ls "$vault/notes" | grep -c '\.json\.enc$')
    local copied; copied=$(ls "$shared/$id/notes" 2>/dev/null | grep -c '\.json\.enc$')
    if [ -n "$id" ] && [ -f "$shared/$id/index.json" ] && cmp -s "$shared/$id/mk.json" "$vault/mk.json" &&
        [ "$copied" = "$notes" ]; then
        echo "[$lang $theme] the folder holds $id/index.json, mk.json as the vault's and all $notes notes"
    else
        fail "$lang $theme: the folder does not hold the vault [$id, $copied of $notes notes]: $(cd "$shared" && find . -maxdepth 2 | head -12 | tr '\n' ' ')"
    fi
    xdotool key Escape; sleep 1
    shot "$out/$lang-$theme-sidebar-synced.png"
}

check_sync_folder() {  # lang
    local lang=$1
    rm -rf "$vault/.sync"
    local shared="$out/shared-$lang-light"
    rm -rf "$shared"; mkdir -p "$shared"
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"light\", \"autoBackupEnabled\": false,
 \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: no vault opened"; stop_program; return; }
    focus_window; sleep 1
    xdotool key ctrl+comma; sleep 1.5
    if ! TAB_LIMIT=60 tab_to list "Settings sections" "设置分区"; then
        fail "$lang: Tab never reaches the settings rail"; stop_program; return
    fi
    xdotool key Home; sleep 0.4
    for _ in 1 2 3 4; do xdotool key Down; sleep 0.5; done
    # The provider's box reads as its current choice over AT-SPI.
    if ! TAB_LIMIT=40 tab_to "combo box" "Provider" "服务商" "WebDAV (Home/NAS)" "WebDAV（家庭网络/NAS）"; then
        fail "$lang: Tab never reaches the provider"; shot "$out/$lang-no-provider.png"; walk_tabs "$lang" settings-sync 40; stop_program; return
    fi
    xdotool key Down; sleep 1.5
    if ! TAB_LIMIT=40 tab_to text "Sync folder path" "同步文件夹路径"; then
        fail "$lang: no folder field after choosing External Folder"; stop_program; return
    fi
    type_text "$shared"; sleep 1
    check_view "$lang" settings-folder
    xdotool key Escape; sleep 1
    local stored; stored=$("$py" -c 'import json,sys; a=json.load(open(sys.argv[1])).get("app", {}); print(a.get("syncProvider"), a.get("localFolderPath"))' \
        "$profile/data/skerrow-notes/app_settings.json" 2>&1)
    [ "$stored" = "local_folder $shared" ] && echo "[$lang] the settings keep the external folder $shared" ||
        fail "$lang: the settings file says [$stored], not the external folder"
    focus_window
    sf_open_centre_sync "$lang" || { stop_program; return; }
    sf_enable_and_check "$lang" light "$shared"
    stop_program
    rm -rf "$vault/.sync"
}

# Enough notes that the first round is still running when the picture is taken.
prepare_sync_folder() {
    vault="$out/vault"
    [ -f "$vault/mk.json" ] && return
    "$py" - "$out/folder-spec.json" <<'PY'
import json, sys, time
now = int(time.time() * 1000)
notes = [{"title": "Folder note %d" % i, "body": ("Paragraph %d. " % i) * 200, "created": now - i * 60000,
          "updated": now - i * 60000} for i in range(400)]
json.dump({"notes": notes}, open(sys.argv[1], "w"))
PY
    make_vault "$vault" "outside check pw" "$out/folder-spec.json"
}
