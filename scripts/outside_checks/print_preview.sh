# The print preview from its own module, seen from outside: the program opens its vault without
# the printing library mapped (read from /proc/PID/maps); the palette's "Print" on an open note
# loads the module and shows the "Print preview" dialog inside the window and centred on it
# (read with xdotool), which Escape closes
# with the program still running.

pp_pw() { echo "print preview pw 5"; }
pp_mapped() { grep -q "$1" "/proc/$ppid/maps" 2>/dev/null; }

# The preview's window lies inside the main window and is centred on it (no window manager
# places it under Xvfb): the largest visible window of the program is the main one.
pp_placement() {  # lang
    local lang=$1 wid geos
    geos=$(for wid in $(xdotool search --onlyvisible --pid "$ppid" 2>/dev/null); do
        xdotool getwindowgeometry --shell "$wid" 2>/dev/null | tr '\n' ' '; echo
    done)
    local said
    said=$("$py" - "$geos" <<'PY'
import sys
wins = []
for line in sys.argv[1].splitlines():
    d = dict(kv.split("=", 1) for kv in line.split() if "=" in kv)
    if {"X", "Y", "WIDTH", "HEIGHT"} <= d.keys():
        wins.append(tuple(int(d[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")))
wins.sort(key=lambda w: w[2] * w[3], reverse=True)
if len(wins) < 2:
    print("bad only %d window(s)" % len(wins)); sys.exit()
(mx, my, mw, mh), (px, py, pw, ph) = wins[0], wins[1]
inside = px >= mx and py >= my and px + pw <= mx + mw and py + ph <= my + mh
off = abs((px + pw / 2) - (mx + mw / 2)) + abs((py + ph / 2) - (my + mh / 2))
print("%s window %d,%d %dx%d, preview %d,%d %dx%d, centres %.0f px apart" %
      ("ok" if inside and off <= 4 else "bad", mx, my, mw, mh, px, py, pw, ph, off))
PY
)
    echo "[$lang] placement: ${said#* }"
    case "$said" in ok*) ;; *) fail "$lang: the print preview is not inside the window and centred on it: ${said#* }" ;; esac
}

check_print_preview() {  # lang
    local lang=$1 dir="$out/print-preview-$1"
    rm -rf "$dir"
    printf '{"notes": [{"title": "Harbour log", "body": "Quayside tides rise at dawn"}]}\n' >"$out/print-preview-$lang-notes.json"
    make_vault "$dir" "$(pp_pw)" "$out/print-preview-$lang-notes.json"

    CHECK=print_preview launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(pp_pw)" "print-preview-unlock" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return; }
    focus_window; sleep 1
    if pp_mapped libQt6PrintSupport || pp_mapped libapp_print_preview; then
        fail "$lang: the printing library is loaded before anything was printed"
    else echo "[$lang] vault open without the printing library or the print preview module"; fi
    pp_mapped libcrypto && echo "[$lang] the cryptography library is loaded (the vault is open)" ||
        fail "$lang: the vault opened without the cryptography library mapped"

    focus_row "$lang" "Harbour log" || { stop_program; return; }
    xdotool key Return; sleep 1.5
    wait_editor_with "Quayside" 16 >/dev/null || { fail "$lang: \"Harbour log\" opens without its text"; stop_program; return; }
    xdotool key Escape; sleep 0.2; xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$([ "$lang" = zh ] && echo "打印" || echo "Print")"; sleep 0.6
    xdotool key Return
    local dialog=""
    for _ in $(seq 20); do
        dialog=$(FIND_TRIES=1 find_obj dialog "Print preview" "打印预览") && break
        sleep 0.5
    done
    if [ -n "$dialog" ]; then echo "[$lang] the palette's Print shows \"$(name_of "$dialog")\""
    else fail "$lang: the palette's Print showed no print preview"; fi
    sleep 1.5
    shot "$out/$lang-print-preview.png"
    pp_placement "$lang"
    pp_mapped libapp_print_preview && pp_mapped libQt6PrintSupport &&
        echo "[$lang] the print preview module and the printing library are loaded now" ||
        fail "$lang: the print preview did not come from its module"
    xdotool key Escape; sleep 1
    if FIND_TRIES=2 find_obj dialog "Print preview" "打印预览" >/dev/null; then fail "$lang: Escape left the print preview open"
    else echo "[$lang] Escape closes the print preview"; fi
    kill -0 "$ppid" 2>/dev/null || fail "$lang: the program ended after the print preview"
    stop_program
}
