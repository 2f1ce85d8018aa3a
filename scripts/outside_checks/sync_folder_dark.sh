# The external-folder walk's pictures in dark: settings given at launch name the folder, the
# vault centre's switch links the vault by keyboard; the centre while the first round runs and
# when synced, the sidebar's status strip, "Synced" read and the folder holding the vault.
# Budget: 50 s a language.

. "$here/outside_checks/sync_folder.sh"  # the vault and the centre's steps

check_sync_folder_dark() {  # lang
    local lang=$1
    rm -rf "$vault/.sync"
    local shared="$out/shared-$lang-dark"
    rm -rf "$shared"; mkdir -p "$shared"
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"dark\", \"autoBackupEnabled\": false,
 \"enableWelcomePanel\": false, \"syncProvider\": \"local_folder\", \"localFolderPath\": \"$shared\"},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: no vault opened"; stop_program; return; }
    focus_window; sleep 1
    sf_open_centre_sync "$lang" || { stop_program; return; }
    sf_enable_and_check "$lang" dark "$shared"
    stop_program
    rm -rf "$vault/.sync"
}

prepare_sync_folder_dark() { prepare_sync_folder; }
