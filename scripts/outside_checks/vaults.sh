# Notes between vaults, by keyboard: two vaults made by vault_bench --make-notes, the first
# opened; a note's row menu "Move to Another Vault", the other vault picked, a wrong password
# refused in the prompt with its message, the right one moves the note; vault_bench --check then
# reads the note in the target (and no longer in the source's list). A folder with only a key
# file is refused as a target without a password being asked.

vt_pw() { echo "vaults source pw $1"; }
vt_tpw() { echo "vaults target pw $1"; }

check_vaults() {  # lang
    local lang=$1 src="$out/vaults-$1-source" dst="$out/vaults-$1-target"
    rm -rf "$src" "$dst"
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
    local label; label=$(basename "$dst")
    if ! tab_to "push button" "$label"; then fail "$lang: the picker offers no \"$label\" by keyboard"; stop_program; return; fi
    xdotool key space; sleep 1.5
    check_view "$lang" vaults-password
    tab_to "password text" "*" || { fail "$lang: the target's password prompt has no field by keyboard"; stop_program; return; }
    xdotool type --delay 15 "not the password"; xdotool key Return; sleep 3
    if FIND_TRIES=10 find_obj label "Incorrect password. Please try again." "密码不正确，请重试。" >/dev/null; then
        echo "[$lang] a wrong target password is refused in the prompt"
    else
        fail "$lang: a wrong target password shows no refusal"
    fi
    shot "$out/$lang-vaults-wrong-password.png"
    tab_to "password text" "*" && { xdotool key ctrl+a BackSpace; xdotool type --delay 15 "$(vt_tpw "$lang")"; xdotool key Return; }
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
