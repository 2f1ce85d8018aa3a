# The vault's upkeep by keyboard, on a vault with a note that does not decrypt and a legacy
# note: the scratch that killed backups and restores left (planted) is gone once the vault has
# opened, and again after Backup Now, while files of other names stay; Backup Now writes an
# archive that Python's zipfile reads whole, 0600; restoring a ZIP without a vault at its top
# is refused with its message and unpacks nothing; Check Note Integrity
# reports its counts (read from the accessible tree); Quarantine asks, then moves the broken
# note beside its manifest; Migrate turns the legacy note into a document that holds its text.

maintenance_sections_en=("Data" "Diagnostics & Repair")
maintenance_sections_zh=("数据" "诊断与修复")

prepare_maintenance() {
    mvault="$out/upkeep-vault"
    [ -f "$mvault/mk.json" ] && return
    cat >"$out/upkeep-notes.json" <<'JSON'
[{"title": "Kept note", "body": "Stays where it is"}, {"title": "Broken note", "body": "Will not decrypt"}]
JSON
    make_vault "$mvault" "upkeep check pw" "$out/upkeep-notes.json"
    "$bench" --make-legacy 1 --vault "$mvault" --password-file "$mvault.password" >"$out/upkeep-legacy.log" 2>&1 ||
        { echo "outside_check: vault_bench --make-legacy failed" >&2; cat "$out/upkeep-legacy.log" >&2; exit 1; }
    # The second note's SecretBox with its tag changed: it no longer decrypts.
    broken_id=$(sed -n 's/.*"index": *1.*"id": *"\([^"]*\)".*/\1/p' "$mvault.make_notes.log" | head -1)
    "$py" - "$mvault/notes/$broken_id.json.enc" <<'PY'
import json, sys
box = json.load(open(sys.argv[1]))
box["mac"] = "A" * len(box["mac"])
json.dump(box, open(sys.argv[1], "w"))
PY
    cp -a "$mvault" "$out/upkeep-vault.pristine"
}

# Scratch as killed backups and restores leave it, and look-alikes that are not scratch.
plant_scratch() {  # backups-folder
    local b=$1
    mkdir -p "$b" "$b/.restored.unpacking-3fa9c01d/notes" "$out/.upkeep-restored.unpacking-77aa/notes"
    head -c 200000 /dev/urandom >"$b/upkeep-vault_20200101T101010000Z.nbk.part"
    touch -d '2 hours ago' "$b/upkeep-vault_20200101T101010000Z.nbk.part"
    echo half >"$b/.restored.unpacking-3fa9c01d/notes/a.json.enc"
    echo half >"$out/.upkeep-restored.unpacking-77aa/notes/a.json.enc"
    echo mine >"$b/notes.nbk.part"
    mkdir -p "$b/.mine.unpacking-notes"
}
scratch_left() {  # backups-folder: the planted scratch still there
    local b=$1 f
    for f in "$b/upkeep-vault_20200101T101010000Z.nbk.part" "$b/.restored.unpacking-3fa9c01d" "$out/.upkeep-restored.unpacking-77aa"; do
        [ -e "$f" ] && echo "$(basename "$f")"
    done
}
scratch_gone() {  # lang backups-folder when
    local lang=$1 b=$2 when=$3 left waited
    for waited in $(seq 20); do left=$(scratch_left "$b"); [ -z "$left" ] && break; sleep 0.5; done
    if [ -n "$left" ]; then fail "$lang: after $when the scratch of killed jobs is still there: $(echo $left)"
    else echo "[$lang] after $when the scratch of killed backups and restores is gone"; fi
    [ -f "$b/notes.nbk.part" ] && [ -d "$b/.mine.unpacking-notes" ] || fail "$lang: after $when a file that is not scratch went too"
}

check_maintenance() {  # lang
    local lang=$1
    rm -rf "$mvault" && cp -a "$out/upkeep-vault.pristine" "$mvault"
    local broken; broken=$(sed -n 's/.*"index": *1.*"id": *"\([^"]*\)".*/\1/p' "$mvault.make_notes.log" | head -1)
    local legacy; legacy=$(ls "$mvault/notes" | sed -n 's/\.md\.enc$//p' | head -1)
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$mvault\"], \"lastUsed\": \"$mvault\"}"
    local backupsDir="$profile/home/Documents/skerrownotesBackups"
    plant_scratch "$backupsDir"
    unlock_by_keyboard "$lang" "$(head -1 "$mvault.password")" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: no vault opened"; stop_program; return; }
    sleep 1
    scratch_gone "$lang" "$backupsDir" "the vault opened"
    plant_scratch "$backupsDir"
    xdotool key Escape ctrl+f; sleep 0.3
    TAB_LIMIT=40 tab_to "push button" "Vault Center" "库中心" || { fail "$lang: Tab never reaches Vault Center"; stop_program; return; }
    xdotool key space; sleep 2
    local names
    if [ "$lang" = zh ]; then names=("${maintenance_sections_zh[@]}"); else names=("${maintenance_sections_en[@]}"); fi

    # 1. Backup Now; the archive passes zipfile's test.
    # Under Documents when the home has one (the backup may make it), else the home itself.
    local backups="$profile/home/Documents/skerrownotesBackups or $profile/home/skerrownotesBackups"
    TAB_LIMIT=40 tab_to "check box" "${names[0]}" && xdotool key space; sleep 1.2
    if TAB_LIMIT=40 tab_to "push button" "Backup Now" "立即备份"; then
        xdotool key space
        # The archive is written, read back and renamed on a worker: waited for, up to 30 s on
        # a loaded machine.
        local nbk="" waited
        for waited in $(seq 60); do
            nbk=$(ls -t "$profile"/home/Documents/skerrownotesBackups/*.nbk "$profile"/home/skerrownotesBackups/*.nbk 2>/dev/null | head -1)
            [ -n "$nbk" ] && break
            sleep 0.5
        done
        if [ -n "$nbk" ]; then
            local verdict; verdict=$("$py" -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); bad = z.testzip(); print("bad entry " + bad if bad else "%d entries read whole" % len(z.namelist()))' "$nbk")
            echo "[$lang] Backup Now wrote $(basename "$nbk"): $verdict, mode $(stat -c %a "$nbk")"
            case "$verdict" in bad*) fail "$lang: the backup does not pass zipfile's test" ;; esac
            [ "$(stat -c %a "$nbk")" = 600 ] || fail "$lang: the backup is $(stat -c %a "$nbk"), not 0600"
            scratch_gone "$lang" "$backupsDir" "Backup Now"
            # The confirmation shows in the centre itself (the page's bar lies under its overlay);
            # on a busy machine it shows late, for a few seconds: read until then, up to 30 s.
            local said="" until=$((SECONDS + 30))
            while [ "$SECONDS" -lt "$until" ]; do
                said=$("$py" "$dump" --app Skerrow --wait 1 --showing 2>/dev/null | "$py" -c '
import json, sys
objs = [json.loads(l) for l in sys.stdin]
centre = [o["path"] for o in objs if o.get("name") in ("Vault Center", "库中心")]
for o in objs:
    name = o.get("name") or ""
    if o.get("role") == "alert" and ("Backup complete" in name or "备份完成" in name):
        inside = any(o["path"].startswith(c + ".") for c in centre)
        print(("inside: " if inside else "outside: ") + name); break')
                [ -n "$said" ] && break
                sleep 0.3
            done
            case "$said" in
                inside:*) echo "[$lang] Backup Now confirms in the centre: \"${said#inside: }\""; shot "$out/$lang-maintenance-backup-now.png" ;;
                outside:*) fail "$lang: Backup Now's confirmation shows behind the centre: \"${said#outside: }\"" ;;
                *) fail "$lang: Backup Now shows no confirmation" ;;
            esac
        else
            fail "$lang: Backup Now wrote no archive into $backups"
        fi
    else
        fail "$lang: Tab never reaches Backup Now"
    fi

    # 1b. Restore a ZIP of loose files: refused with its message, nothing unpacked.
    local notvault="$out/hello-$lang.zip" into="$out/restore-into-$lang"
    rm -rf "$into"; mkdir -p "$into"
    "$py" -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1], "w"); z.writestr("hello/readme.txt", "hello"); z.close()' "$notvault"
    if TAB_LIMIT=40 tab_to "push button" "Import Vault Package (.nbk)" "导入笔记库包 (.nbk)"; then
        xdotool key space; sleep 2
        if find_obj text "File name:" "文件名：" >/dev/null; then
            # The chooser opens among the backups: its "Look in" box (named by the folder it
            # shows) names the folder Backup Now wrote into.
            shot "$out/$lang-maintenance-restore-chooser.png"
            local lookin want; want=$(dirname "${nbk:-$backupsDir/none}")
            lookin=$("$py" "$dump" --app Skerrow --wait 2 --showing --role "combo box" 2>/dev/null |
                "$py" -c 'import json, sys
print("\n".join(json.loads(l)["name"] for l in sys.stdin))')
            if printf '%s\n' "$lookin" | grep -qxF "$want"; then echo "[$lang] the restore chooser opens in the backups folder $want"
            else fail "$lang: the restore chooser opens in \"$(printf '%s' "$lookin" | tr '\n' '|')\", not the backups folder $want"; fi
            type_text "$notvault"; sleep 0.3; xdotool key Return; sleep 2
            shot "$out/$lang-maintenance-restore-folder.png"
            type_text "$into"; sleep 0.3; xdotool key Return; sleep 1.5
            check_view "$lang" maintenance-restore-refused
            shot "$out/$lang-maintenance-restore-refused.png"
            # On a busy machine the refusal shows late: read again until it does.
            local told="" _
            for _ in $(seq 30); do
                told=$(grep -o '"name": "[^"]*\(holds no vault\|没有笔记库\)[^"]*"' "$out/$lang-maintenance-restore-refused.jsonl" | head -1)
                [ -n "$told" ] && break
                sleep 1
                "$py" "$dump" --app Skerrow --wait 2 --showing >"$out/$lang-maintenance-restore-refused.jsonl" 2>/dev/null
            done
            if [ -n "$told" ]; then echo "[$lang] restore of a ZIP without a vault: $told"
            else fail "$lang: the restore of a ZIP without a vault told nothing of it"; fi
            grep -q 'Import Complete\|导入完成' "$out/$lang-maintenance-restore-refused.jsonl" && fail "$lang: a ZIP without a vault was restored"
            [ -z "$(ls -A "$into")" ] || fail "$lang: the refused restore wrote into $into: $(ls -A "$into" | tr '\n' ' ')"
            ls -d "$out"/.restore-into-"$lang".unpacking-* >/dev/null 2>&1 && fail "$lang: the refused restore left its scratch"
            sleep 2.5
        else
            fail "$lang: Vault Package import opened no file dialog"
        fi
        focus_window
    else
        fail "$lang: Tab never reaches the Vault Package import"
    fi

    # 2. Check Note Integrity: the counts as the report's labels name them.
    TAB_LIMIT=40 tab_to "check box" "${names[1]}" && xdotool key space; sleep 1.2
    check_view "$lang" maintenance-repair
    shot "$out/$lang-maintenance-migration-section.png"
    echo "[$lang] Migration section: $(grep -o '"name": "[^"]*\(in the current format\|个为当前格式\|migration report\|迁移报告\)[^"]*"' "$out/$lang-maintenance-repair.jsonl" | tr '\n' '|')"
    if TAB_LIMIT=40 tab_to "push button" "Check Note Integrity" "检查笔记完整性"; then
        xdotool key space; sleep 3
        check_view "$lang" maintenance-scan
        shot "$out/$lang-maintenance-scan-report.png"
        local counts; counts=$(names_in "$out/$lang-maintenance-scan.jsonl" label | tr ',' '\n' | grep -E 'valid|legacy|problematic|正常|旧格式|问题' | sed 's/^ //' | tr '\n' '|')
        echo "[$lang] scan report: $counts"
        case "$counts" in *"1 note(s) are valid"*|*"1 个笔记格式正常"*) ;; *) fail "$lang: the scan does not count one valid note" ;; esac
        case "$counts" in *"Found 1 problematic"*|*"发现 1 个问题"*) ;; *) fail "$lang: the scan does not count the broken note" ;; esac
        # 3. Quarantine: the question, then the files and the manifest.
        if TAB_LIMIT=8 tab_to "push button" "Quarantine Problematic Files" "隔离问题文件"; then
            xdotool key space; sleep 1.5
            check_view "$lang" maintenance-quarantine-question
            shot "$out/$lang-maintenance-quarantine-question.png"
            if TAB_LIMIT=6 tab_to "push button" "Quarantine Problematic Files" "隔离问题文件"; then
                xdotool key space; sleep 4
                local manifest; manifest=$(ls "$mvault"/.quarantine/*/"$broken"/manifest.json 2>/dev/null | head -1)
                if [ -n "$manifest" ] && [ ! -e "$mvault/notes/$broken.json.enc" ]; then
                    echo "[$lang] quarantined: $(cd "$mvault/.quarantine" && find . -type f | sort | tr '\n' ' ')"
                    echo "[$lang] manifest: $("$py" -c 'import json,sys; m=json.load(open(sys.argv[1])); print(m["status"], [f["from"] for f in m["files"]])' "$manifest")"
                else
                    fail "$lang: quarantine left the broken note or wrote no manifest"
                fi
            else
                fail "$lang: Tab never reaches the question's Quarantine button"
            fi
        else
            fail "$lang: the scan report offers no Quarantine"
        fi
    else
        fail "$lang: Tab never reaches Check Note Integrity"
    fi

    # 4. Migrate, then the legacy note's document holds its text.
    focus_window
    TAB_LIMIT=40 tab_to "check box" "${names[1]}" && xdotool key space; sleep 1.2
    if TAB_LIMIT=40 tab_to "push button" "Migrate" "迁移"; then
        xdotool key space; sleep 4
        check_view "$lang" maintenance-migrated
        shot "$out/$lang-maintenance-migrated.png"
        echo "[$lang] after Migrate: $(names_in "$out/$lang-maintenance-migrated.jsonl" label | tr ',' '\n' | grep -E 'Newest report|最新报告' | sed 's/^ //')"
        [ -f "$mvault/notes/$legacy.json.enc" ] && [ -f "$mvault/notes/$legacy.md.enc" ] &&
            echo "[$lang] the legacy note has its document and keeps its legacy file" ||
            fail "$lang: Migrate wrote no document for the legacy note"
        ls "$mvault"/.migration/migration_report_*.json >/dev/null 2>&1 && echo "[$lang] report: $(ls "$mvault/.migration" | tr '\n' ' ')" ||
            fail "$lang: no migration report"
    else
        fail "$lang: Tab never reaches Migrate"
    fi
    xdotool key Escape; sleep 1
    # The legacy note opened from the list shows its text.
    if focus_row "$lang" "Legacy 0"; then
        xdotool key Return; sleep 2
        if wait_editor_with "Text of an older note" 8; then echo "[$lang] the migrated note opens with its text"
        else fail "$lang: the migrated legacy note does not show its text"; fi
    fi
    stop_program
}
