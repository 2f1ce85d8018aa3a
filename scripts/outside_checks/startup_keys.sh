# The AI keys at start-up, seen from outside: a profile whose settings file still holds an AI key
# (an older file) starts on the first screen, the file loses the key within a few seconds of the
# first paint and the credential store holds it (read back with settings_child after the quit);
# a second start quit by Ctrl+Q as soon as its first screen shows (its settings saved before or
# while the keys are read) writes no key into the file and leaves a key in the store. The
# keyring is shared by both languages, which may run in either order or at once, so the store
# holds one of the two walks' keys; that a save before the late read keeps exactly the stored
# key is the unit tests' to show.
# Screenshots of both first screens.

sk_key() { echo "sk-walk-$1-0123456789"; }
sk_data() { echo "$out/profile-$1/data/skerrow-notes"; }
sk_file_key() {  # lang: the "ai" member "apiKey" of the settings file, or "none"
    "$py" - "$(sk_data "$1")/app_settings.json" <<'PY'
import json, sys
print(json.load(open(sys.argv[1])).get("app", {}).get("ai", {}).get("apiKey") or "none")
PY
}
# The key the credential store holds for the profile (settings_child loads, then saves once).
sk_stored() {  # lang
    "$build/tests/settings_child" load "$(sk_data "$1")" skerrow-notes 2>/dev/null | sed -n 's/^loaded=//p'
}
sk_quit() {  # lang
    local lang=$1
    focus_window
    xdotool key ctrl+q; sleep 1
    if FIND_TRIES=2 find_obj "push button" "Quit" "退出" >/dev/null; then
        tab_to "push button" "Quit" "退出" && xdotool key space
    fi
    if ! program_ended "$lang" Ctrl+Q; then fail "$lang: Ctrl+Q did not quit"; stop_program; else echo "[$lang] Ctrl+Q quit the program"; fi
}

check_startup_keys() {  # lang
    local lang=$1 key; key=$(sk_key "$1")
    CHECK=startup-keys launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"ai\": {\"apiKey\": \"$key\"}}"
    find_obj "push button" "Create a vault to get started" "创建笔记库，开始旅程" >/dev/null || { fail "$lang: no first screen"; stop_program; return; }
    focus_window
    check_view "$lang" startup-keys-first
    local moved=""
    for _ in $(seq 20); do [ "$(sk_file_key "$lang")" = none ] && { moved=1; break; }; sleep 0.5; done
    [ -n "$moved" ] && echo "[$lang] the settings file no longer holds the key" || fail "$lang: the key is still in the settings file"
    sk_quit "$lang"
    # Again on the same profile, quit at once.
    env HOME="$profile/home" XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" \
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb \
        "$program" >"$out/program-$lang-startup-keys-again.log" 2>&1 &
    ppid=$!
    own_pid "$ppid"
    find_obj "push button" "Create a vault to get started" "创建笔记库，开始旅程" >/dev/null || { fail "$lang: no first screen on the second start"; stop_program; return; }
    shot "$out/$lang-startup-keys-again.png"
    sk_quit "$lang"
    [ "$(sk_file_key "$lang")" = none ] || fail "$lang: the second start wrote the key into the settings file"
    local stored; stored=$(sk_stored "$lang")
    case "$stored" in
    "$(sk_key en)" | "$(sk_key zh)") echo "[$lang] the credential store holds $stored after both starts" ;;
    *) fail "$lang: the credential store holds \"$stored\", not a walk's key" ;;
    esac
}
