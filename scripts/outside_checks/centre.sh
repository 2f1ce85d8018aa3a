# The vault centre by keyboard: opened from its button, the keyboard inside it, every section
# chosen from the rail by Space, each section's Tab stops walked and every control named; the
# vault package exported, and the notes-package picker given a typed path (the exported file),
# whose import is reported; Ctrl+Q inside it asks to quit (declined); Escape closes the centre;
# an export whose centre is closed at once is still reported on the page.

centre_sections_en=("Vault Security" "Data" "Diagnostics & Repair" "Sync" "Trash")
centre_sections_zh=("库安全" "数据" "诊断与修复" "同步" "回收站")

check_centre() {  # lang
    local lang=$1
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: no vault opened"; stop_program; return; }
    sleep 1
    xdotool key Escape ctrl+f; sleep 0.3
    if ! TAB_LIMIT=40 tab_to "push button" "Vault Center" "库中心"; then fail "$lang: Tab never reaches Vault Center"; stop_program; return; fi
    xdotool key space; sleep 2
    local first; first=$(focused)
    case "$(echo "$first" | "$py" -c 'import json,sys; l=sys.stdin.read().strip(); print(json.loads(l)["path"] if l else "")')" in
        0.1.*) echo "[$lang] the centre opens with the keyboard on \"$(name_of "$first")\"" ;;
        *) fail "$lang: the keyboard is not in the centre once it opens (on \"$(name_of "$first")\")" ;;
    esac
    local names i s
    if [ "$lang" = zh ]; then names=("${centre_sections_zh[@]}"); else names=("${centre_sections_en[@]}"); fi
    for i in "${!names[@]}"; do
        s=${names[$i]}
        if ! TAB_LIMIT=40 tab_to "check box" "$s"; then fail "$lang: Tab never reaches the section \"$s\""; continue; fi
        xdotool key space; sleep 1.5
        check_view "$lang" "centre-$i"
        has_obj "$out/$lang-centre-$i.jsonl" label "$s" || fail "$lang: Space on \"$s\" did not show its section"
        walk_tabs "$lang" "centre: $s" 40
        # Every switch and field of the section, as read.
        echo "[$lang] $s: switches: $(UNDER=0.1 names_in "$out/$lang-centre-$i.jsonl" "check box" | cut -c1-300)"
        local fields; fields=$(UNDER=0.1 names_in "$out/$lang-centre-$i.jsonl" text "spin button" "combo box")
        [ -n "$fields" ] && echo "[$lang] $s: fields: $fields"
        # Back to the rail for the next section.
        TAB_LIMIT=40 tab_to "check box" "$s" >/dev/null
    done

    # Data: export the vault package, then give the notes-package picker the file's path.
    TAB_LIMIT=40 tab_to "check box" "${names[1]}" && xdotool key space; sleep 1.2
    local backups="$profile/home/Documents/skerrownotesBackups"
    local before; before=$(ls "$backups" 2>/dev/null | wc -l)
    if TAB_LIMIT=40 tab_to "push button" "Export Vault Package (.nbk)" "导出笔记库包 (.nbk)"; then
        xdotool key space
        local msg; msg=$(wait_snack "Export complete" "导出完成") && echo "[$lang] export: $msg" || fail "$lang: no message after the export"
    else
        fail "$lang: Tab never reaches the vault package export"
    fi
    local nbk; nbk=$(ls -t "$backups"/*.nbk 2>/dev/null | head -1)
    [ -n "$nbk" ] && [ "$(ls "$backups" | wc -l)" -gt "$before" ] && echo "[$lang] exported $nbk" || fail "$lang: the export wrote no .nbk into $backups"
    # A notes package of two notes, its path typed into the picker.
    local pkg="$out/$lang-two notes.qvn"
    "$py" - "$pkg" <<'PY'
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    items = []
    for i in (1, 2):
        z.writestr("notes/p%d.md" % i, "# Packaged %d\n\nFrom the outside check.\n" % i)
        items.append({"id": "p%d" % i, "title": "Packaged %d" % i, "created": 1600000000000, "updated": 1600000000000})
    z.writestr("index.partial.json", json.dumps({"format_version": 1, "items": items}))
PY
    if TAB_LIMIT=40 tab_to "push button" "Import Notes Package (.qvn)" "导入笔记包 (.qvn)"; then
        xdotool key space; sleep 2
        local field; field=$(focused)
        echo "[$lang] the picker opens on \"$(name_of "$field")\""
        type_text "$pkg"; sleep 0.5
        echo "[$lang] typed: $("$py" -c 'import json,sys; print(json.loads(sys.argv[1] or "{}").get("text",""))' "$(focused)")"
        xdotool key Return; sleep 0.5
        # A completion list may take the first Return.
        if "$py" "$dump" --app Skerrow --wait 1 --showing --role text 2>/dev/null | grep -qE '"name": "(File name:|文件名：)"'; then xdotool key Return; fi
        sleep 1
        focus_window
        local report; report=$(SNACK_WAIT=5 wait_snack "Import complete" "导入完成") && echo "[$lang] import report: $report"
        local f; f="$out/$lang-centre-after-import.jsonl"
        "$py" "$dump" --app Skerrow --wait 3 --showing >"$f" 2>/dev/null
        shot "$out/$lang-centre-import.png"
        if has_item "$f" "Packaged 1" || [ -n "$report" ]; then
            echo "[$lang] the typed path was taken: the list now shows $(has_item "$f" "Packaged 1" && echo '"Packaged 1"' || echo 'the report')"
        else
            fail "$lang: typing the package path into the picker imported nothing"
        fi
    else
        fail "$lang: Tab never reaches Notes Package (.qvn)"
    fi

    # Diagnostics & Repair: Rebuild Sync State asks, then clears the vault's sync state.
    mkdir -p "$vault/.sync" && printf 'etag' >"$vault/.sync/index.etag" && printf '{}' >"$vault/.sync/sync_config.json"
    TAB_LIMIT=40 tab_to "check box" "${names[2]}" && xdotool key space; sleep 1.2
    if TAB_LIMIT=40 tab_to "push button" "Rebuild Sync State" "重建同步状态"; then
        xdotool key space; sleep 1.2
        check_view "$lang" rebuild-sync-question
        echo "[$lang] Rebuild Sync State asks: $(names_in "$out/$lang-rebuild-sync-question.jsonl" label | tr ',' '\n' | grep -m1 -E 'Rebuild Sync State\?|重建同步状态？' | sed 's/^ //')"
        if TAB_LIMIT=6 tab_to "push button" "Rebuild" "重建"; then
            xdotool key space
            local done_msg; done_msg=$(wait_snack "Sync state" "同步状态") && echo "[$lang] after Rebuild: $done_msg" || fail "$lang: no report after Rebuild Sync State"
            [ -f "$vault/.sync/index.etag" ] && fail "$lang: Rebuild Sync State left .sync/index.etag" || echo "[$lang] .sync/index.etag cleared, sync_config.json $( [ -f "$vault/.sync/sync_config.json" ] && echo kept || echo LOST)"
            [ -f "$vault/.sync/sync_config.json" ] || fail "$lang: Rebuild Sync State deleted sync_config.json"
        else
            fail "$lang: Tab never reaches the question's Rebuild button"
        fi
    else
        fail "$lang: Tab never reaches Rebuild Sync State"
    fi
    rm -f "$vault/.sync/sync_config.json"

    # Ctrl+Q from inside the centre reaches the window's quit: its question shows over the
    # centre, and Cancel keeps the program and the centre.
    TAB_LIMIT=40 tab_to "check box" "${names[0]}" >/dev/null
    xdotool key ctrl+q; sleep 1.5
    if find_obj "push button" "Quit" "退出" >/dev/null; then
        check_view "$lang" centre-quit-question
        echo "[$lang] Ctrl+Q in the centre asks: $(names_in "$out/$lang-centre-quit-question.jsonl" label | tr ',' '\n' | grep -m1 -E 'quit Skerrow|退出 Skerrow' | sed 's/^ //')"
        if TAB_LIMIT=6 tab_to "push button" "Cancel" "取消"; then
            xdotool key space; sleep 1
            kill -0 "$ppid" 2>/dev/null || fail "$lang: Cancel on the quit question ended the program"
            shot "$out/$lang-centre-quit-cancelled.png"
            if showing_now "check box" "${names[0]}" && ! showing_now "push button" "Quit" "退出"; then
                echo "[$lang] Cancel keeps the program and the centre; the keyboard is on \"$(name_of "$(focused)")\""
            else
                fail "$lang: the declined quit left the centre closed or the question open"
            fi
        else
            fail "$lang: Tab never reaches the quit question's Cancel"
        fi
    else
        fail "$lang: Ctrl+Q inside the centre does not ask to quit"
    fi

    # Escape closes the centre; the keyboard comes back to the page.
    TAB_LIMIT=40 tab_to "check box" "${names[0]}" >/dev/null
    xdotool key Escape; sleep 1
    if showing_now label "${names[0]}"; then fail "$lang: Escape does not close the centre"
    else echo "[$lang] Escape closes the centre; the keyboard is on \"$(name_of "$(focused)")\""; fi

    # An export started and the centre closed at once, while its backup is still written (64 MB
    # that does not compress keep it busy for a while): the page reports the export, the file is
    # there, and the program lives on.
    head -c 64M /dev/urandom >"$vault/walk-ballast.bin"
    xdotool key Escape; sleep 0.3
    if TAB_LIMIT=40 tab_to "push button" "Vault Center" "库中心"; then
        xdotool key space; sleep 2
        TAB_LIMIT=40 tab_to "check box" "${names[1]}" && xdotool key space; sleep 1.2
        local count; count=$(ls "$backups"/*.nbk 2>/dev/null | wc -l)
        if TAB_LIMIT=40 tab_to "push button" "Export Vault Package (.nbk)" "导出笔记库包 (.nbk)"; then
            xdotool key space Escape
            local late; late=$(wait_snack "Export complete" "导出完成") && echo "[$lang] export with the centre closed at once: $late" || fail "$lang: no message on the page after an export whose centre was closed"
            shot "$out/$lang-centre-closed-export.png"
            showing_now label "${names[0]}" && fail "$lang: Escape right after Export did not close the centre"
            kill -0 "$ppid" 2>/dev/null || fail "$lang: the program ended after the centre closed on a running export"
            [ "$(ls "$backups"/*.nbk 2>/dev/null | wc -l)" -gt "$count" ] && echo "[$lang] that export wrote its .nbk too" || fail "$lang: the export whose centre was closed wrote no .nbk"
        else
            fail "$lang: Tab never reaches the vault package export again"
        fi
    else
        fail "$lang: Tab never reaches Vault Center again"
    fi
    rm -f "$vault/walk-ballast.bin" "$backups"/*.nbk
    stop_program
}

prepare_centre() { notes_vault; }
