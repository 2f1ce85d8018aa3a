# The settings centre by keyboard: Ctrl+, opens it and its section rail is read; in Security the
# clipboard delay set to 2 s and the note password policy set to "On every switch" (the idle
# field then gone); in Backup the retention set to 30 days; in Appearance the language set to
# Chinese and the title "设置中心" read, and a custom accent colour typed into the hex picker. app_settings.json is read for the values; the vault
# centre's sync link opens the Sync section; a note link
# copied with Ctrl+Shift+C is read from the clipboard and gone again within 3 s. Screenshots of
# each section and of the narrow section list. Then developer mode by the About dialog's
# gesture (ten taps on the version line while S and F are held: a pointer gesture, the only way
# the program has), the rail with Note Types and Extensions & Tools, both sections, a dry
# migration run over the vault's legacy notes and its report with "DRY RUN".

st_clip() { xclip -o -selection clipboard 2>/dev/null; }
st_json() {  # key...: the values in app_settings.json
    "$py" - "$profile/data/skerrow-notes/app_settings.json" "$@" <<'PY'
import json, sys
app = json.load(open(sys.argv[1])).get("app", {})
print(" ".join("%s=%s" % (k, app.get(k)) for k in sys.argv[2:]))
PY
}

st_seed() {  # the accent colour stored
    "$py" - "$profile/data/skerrow-notes/app_settings.json" <<'PY'
import json, sys
print(json.load(open(sys.argv[1])).get("ui_editor", {}).get("seed", ""))
PY
}

# The rail's entries as they show.
# Read until two readings agree: under load the page's header reaches the tree before the rail,
# and the rail's rows one by one.
st_rail() {  # lang label
    local i rail="" last=""
    for i in 1 2 3 4 5 6; do
        "$py" "$dump" --app Skerrow --wait 2 --showing >"$out/$1-$2.jsonl" 2>/dev/null
        rail=$("$py" - "$out/$1-$2.jsonl" <<'PY'
import json, sys
objs = [json.loads(l) for l in open(sys.argv[1])]
lists = [o for o in objs if o["role"] == "list" and o["name"] in ("Settings sections", "设置分区")]
if lists:
    items = [o["name"] for o in objs if o["role"] == "list item" and o["path"].startswith(lists[0]["path"] + ".")]
    print(", ".join(items))
PY
)
        [ -n "$rail" ] && [ "$rail" = "$last" ] && break
        last=$rail
        sleep 1
    done
    echo "$rail"
}

# To the rail and down to the section at position n (1 = Security).
st_section() {  # lang n label
    local lang=$1 n=$2 label=$3
    if ! TAB_LIMIT=60 tab_to list "Settings sections" "设置分区"; then fail "$lang: Tab never reaches the settings rail"; return 1; fi
    xdotool key Home; sleep 0.6
    for _ in $(seq 2 "$n"); do xdotool key Down; sleep 0.6; done
    sleep 0.6
    check_view "$lang" "settings-$label"
}

# Developer mode and its sections; the dry run's report.
st_dev() {  # lang
    local lang=$1
    focus_window; sleep 0.5
    # About from the command palette (Ctrl+Shift+P), by keyboard.
    xdotool key Escape ctrl+shift+p; sleep 0.8
    paste_text "$([ "$lang" = zh ] && echo "关于" || echo "About")"; sleep 0.6
    xdotool key Return; sleep 1.5
    local line; line=$(find_obj label "v0*" "v1*" "v2*" "v3*") || { fail "$lang: the About dialog shows no version line"; return 1; }
    xdotool mousemove $(centre "$line"); sleep 0.2
    xdotool keydown s keydown f; sleep 0.3
    for _ in $(seq 10); do xdotool click 1; sleep 0.2; done
    xdotool keyup f keyup s
    # The 2 s message may be gone before a loaded machine reads it; the rail below is the proof.
    if showing_now label "Developer mode enabled" "开发者模式已启用"; then
        echo "[$lang] ten taps on the version line with S and F held: \"Developer mode enabled\""
    else
        echo "[$lang] ten taps on the version line with S and F held (the message was not read in time)"
    fi
    # A picture only: the About dialog's licences button has no accessible name (not this walk's).
    shot "$out/$lang-settings-about-dev.png"
    xdotool key Escape; sleep 1
    focus_window; sleep 0.3
    xdotool key ctrl+comma; sleep 1.5
    local rail; rail=$(st_rail "$lang" settings-dev-rail)
    echo "[$lang] developer mode: the rail reads $rail"
    case "$rail" in *", Note Types, Extensions & Tools, AI Assistant, Tag Management Center"|*", 笔记类型, 扩展与工具, AI 助手, 标签管理中心") ;;
        *) fail "$lang: with developer mode the rail reads \"$rail\"" ;; esac
    st_section "$lang" 8 note-types
    showing_now "check box" "Task" "任务" && echo "[$lang] Note Types lists the kinds" ||
        fail "$lang: Note Types shows no Task row"
    st_section "$lang" 9 extensions
    if TAB_LIMIT=40 tab_to "push button" "Dry Run (No Write)" "预检（不写入）"; then
        xdotool key space; sleep 4
        check_view "$lang" settings-migration-done
        if TAB_LIMIT=40 tab_to "push button" "View Report" "查看报告"; then
            xdotool key space; sleep 1.5
            check_view "$lang" settings-migration-report
            showing_now label "DRY RUN" && echo "[$lang] the dry run's report reads DRY RUN" ||
                fail "$lang: the migration report shows no DRY RUN"
            xdotool key Escape; sleep 0.8
        else
            fail "$lang: Tab never reaches View Report"
        fi
    else
        fail "$lang: Tab never reaches the dry run button (no legacy notes counted?)"
    fi
    local legacy; legacy=$(find "$vault/notes" -name '*.md.enc' | wc -l)
    local primary; primary=$(find "$vault/notes" -name '*.json.enc' | wc -l)
    echo "[$lang] after the dry run: $legacy legacy notes, $primary primary documents, $(ls "$vault/.migration" 2>/dev/null | wc -l) reports"
    xdotool key Escape; sleep 1
}

check_settings() {  # lang
    local lang=$1 theme=light
    [ "$lang" = zh ] && theme=dark  # Chinese runs in the dark theme
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"$theme\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: no vault opened"; stop_program; return; }
    focus_window; sleep 1
    xdotool key ctrl+comma; sleep 1.5
    if ! showing_now label "Settings" "设置中心"; then fail "$lang: Ctrl+, opened no settings centre"; stop_program; return; fi
    local rail; rail=$(st_rail "$lang" settings-rail)
    echo "[$lang] Ctrl+, opens the settings centre; its rail: $rail"
    case "$rail" in "Security, Notifications, Backup & Restore, History, Sync (WebDAV), Editor, Appearance & Language, AI Assistant, Tag Management Center"|"安全, 通知, 备份与恢复, 历史记录, 同步（WebDAV）, 编辑器, 外观和语言, AI 助手, 标签管理中心") ;;
        *) fail "$lang: the rail reads \"$rail\"" ;; esac
    shot "$out/$lang-settings-security.png"
    walk_tabs "$lang" settings-security 40

    # Security: the clipboard delay and the note password policy.
    if TAB_LIMIT=40 tab_to text "Clear clipboard after N seconds (0=disabled)" "复制后 N 秒清除剪贴板（0=不清除）"; then
        type_text 2; sleep 0.6
        echo "[$lang] clipboard field set: $(st_json clearClipboardAfterSeconds)"
    else
        fail "$lang: Tab never reaches the clipboard field"
    fi
    showing_now text "Auto re-lock after idle (min, 0=off)" "自动重新锁定（分钟，0=关闭）" || fail "$lang: no idle field with the session policy"
    # A drop-down is named by its value here; its label names it through the label relation.
    if TAB_LIMIT=40 tab_to "combo box" "Until app closes" "关闭应用时"; then
        xdotool key Down; sleep 1
        check_view "$lang" settings-policy-none
        if showing_now text "Auto re-lock after idle (min, 0=off)" "自动重新锁定（分钟，0=关闭）"; then
            fail "$lang: the idle field still shows with \"On every switch\""
        else
            echo "[$lang] policy \"On every switch\": the idle field is gone ($(st_json npCachePolicy))"
        fi
    else
        fail "$lang: Tab never reaches the note password policy"
    fi

    # Backup: retention 30 days.
    st_section "$lang" 3 backup
    if TAB_LIMIT=40 tab_to text "Retention days" "保留天数"; then
        type_text 30; sleep 0.6
        echo "[$lang] backup retention set: $(st_json backupKeepDays)"
    else
        fail "$lang: Tab never reaches the retention field"
    fi
    st_section "$lang" 2 notifications
    st_section "$lang" 4 history
    st_section "$lang" 5 sync
    st_section "$lang" 6 editor

    # Appearance: a custom accent colour through the hex picker, then the language.
    st_section "$lang" 7 appearance
    if TAB_LIMIT=40 tab_to "push button" "Custom color" "自定义颜色"; then
        xdotool key space; sleep 1.2
        check_view "$lang" settings-hex-picker
        if showing_now text "HEX CODE"; then
            type_text "#1565c0"; sleep 0.4
            xdotool key Return; sleep 1.5
            local seed; seed=$(st_seed)
            [ "$seed" = "#1565C0" ] && echo "[$lang] the hex picker set the accent colour: seed $seed" ||
                fail "$lang: after the hex picker the stored accent is \"$seed\""
            check_view "$lang" settings-custom-accent
        else
            fail "$lang: the custom colour chip opened no hex picker"
        fi
    else
        fail "$lang: Tab never reaches the custom colour chip"
    fi
    if [ "$lang" = en ]; then
        if TAB_LIMIT=40 tab_to "combo box" "English"; then
            xdotool key Up; sleep 2  # English is the last choice, Chinese the one above
            showing_now label "设置中心" && echo "[$lang] language Chinese: the title reads 设置中心 ($(st_json locale))" ||
                fail "$lang: after choosing Chinese the title is not 设置中心"
            check_view "$lang" settings-chinese
        else
            fail "$lang: Tab never reaches the language drop-down"
        fi
    else
        showing_now label "设置中心" && echo "[$lang] the title reads 设置中心" || fail "$lang: the title is not 设置中心"
    fi

    # Narrow: the section list.
    xdotool windowsize "$wid" 560 760; sleep 2
    check_view "$lang" settings-narrow
    echo "[$lang] narrow (560 px): $(st_rail "$lang" settings-narrow-list)"
    if TAB_LIMIT=20 tab_to list "Settings sections" "设置分区"; then
        xdotool key Home Return; sleep 1.5
        check_view "$lang" settings-narrow-section
        showing_now "push button" "Back" "返回" && echo "[$lang] narrow: Enter opens the section, with a back button" ||
            fail "$lang: narrow: Enter on the list opened no section"
        if TAB_LIMIT=30 tab_to "push button" "Back" "返回"; then
            xdotool key space; sleep 1.2
            showing_now list "Settings sections" "设置分区" && echo "[$lang] narrow: Back returns to the section list" ||
                fail "$lang: narrow: Back did not return to the list"
        fi
    else
        fail "$lang: narrow: Tab never reaches the section list"
    fi
    xdotool windowsize "$wid" 1200 780; sleep 1.5
    xdotool key Escape; sleep 1
    showing_now label "Settings" "设置中心" && fail "$lang: Escape left the settings centre open"

    local values; values=$(st_json clearClipboardAfterSeconds npCachePolicy backupKeepDays locale)
    echo "[$lang] app_settings.json: $values"
    case "$values" in "clearClipboardAfterSeconds=2 npCachePolicy=none backupKeepDays=30 locale="*) ;;
        *) fail "$lang: app_settings.json holds $values" ;; esac

    # The vault centre's sync link opens the settings centre at Sync.
    xdotool key Escape ctrl+f; sleep 0.3
    if TAB_LIMIT=40 tab_to "push button" "Vault Center" "库中心"; then
        xdotool key space; sleep 2
        if TAB_LIMIT=40 tab_to "check box" "Sync" "同步"; then
            xdotool key space; sleep 1.5
            if TAB_LIMIT=40 tab_to "push button" "Already configured? Open Settings" "已有配置？打开设置"; then
                xdotool key space; sleep 2
                check_view "$lang" settings-from-centre
                showing_now label "Sync (WebDAV)" "同步（WebDAV）" && showing_now text "WebDAV URL" "WebDAV 地址" &&
                    echo "[$lang] the vault centre's sync link opens the settings centre at Sync" ||
                    fail "$lang: the vault centre's sync link did not open the Sync section"
                xdotool key Escape; sleep 1
            else
                fail "$lang: Tab never reaches the vault centre's sync settings link"
            fi
        else
            fail "$lang: Tab never reaches the vault centre's Sync section"
        fi
    else
        fail "$lang: Tab never reaches Vault Center"
    fi

    # A copied note link leaves the clipboard within 3 s.
    printf 'something else' | xclip -selection clipboard 2>/dev/null
    if focus_row "$lang" "Roadmap"; then
        xdotool key ctrl+shift+c; sleep 0.6
        local copied; copied=$(st_clip)
        [ -n "$copied" ] && [ "$copied" != "something else" ] && echo "[$lang] note link copied: $copied" ||
            fail "$lang: Ctrl+Shift+C put no link on the clipboard"
        sleep 3
        [ -z "$(st_clip)" ] && echo "[$lang] the clipboard is empty again within 3 s" ||
            fail "$lang: the note link is still on the clipboard after 3 s"
    fi
    st_dev "$lang"
    stop_program
}

# A vault of its own: the shared one with six legacy notes added for the migration.
prepare_settings() {
    notes_vault
    local own="$out/settings-vault"
    if [ ! -f "$own/mk.json" ]; then
        rm -rf "$own"
        cp -a "$vault" "$own"
        cp "$vault.password" "$own.password"
        "$bench" --make-legacy 6 --vault "$own" --password-file "$own.password" >"$own.legacy.log" 2>&1 ||
            { echo "outside_check: vault_bench --make-legacy failed:" >&2; cat "$own.legacy.log" >&2; exit 1; }
    fi
    vault=$own
}
