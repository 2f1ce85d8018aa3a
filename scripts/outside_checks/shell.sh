# Tabs and the shell by keyboard: three notes opened from the list into tabs, Ctrl+Tab between
# them, the active tab reached by Tab and its menu opened by the Menu key and Shift+F10, the
# new-tab and more buttons and the more menu, the sidebar hidden and shown (Ctrl+Shift+B and
# the buttons), and a snack bar message read as it shows.

page_tabs() {  # prints "name*" for the selected tab, "name" for the others
    "$py" "$dump" --app Skerrow --wait 3 --showing --role "page tab" 2>/dev/null | "$py" -c '
import json, sys
print(", ".join(o["name"] + ("*" if "selected" in o["states"] else "") for o in map(json.loads, sys.stdin)))'
}

check_shell() {  # lang
    local lang=$1
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: no vault opened"; stop_program; return; }
    sleep 1

    # Notes into tabs: Enter on list rows.
    local n
    for n in 1 2; do
        xdotool key Escape ctrl+f; sleep 0.3
        TAB_LIMIT=30 tab_to "list item" "*" || { fail "$lang: Tab never reaches the note list"; break; }
        xdotool key End; for _ in $(seq "$n"); do xdotool key Up; done; xdotool key Return; sleep 1.5
    done
    local tabs; tabs=$(page_tabs)
    echo "[$lang] tabs (* active): $tabs"
    [ "$(echo "$tabs" | tr ',' '\n' | grep -c .)" -ge 3 ] || fail "$lang: Enter on list rows did not open three tabs"
    check_view "$lang" tabs
    xdotool key ctrl+Tab; sleep 0.8
    local after; after=$(page_tabs)
    echo "[$lang] after Ctrl+Tab: $after"
    [ "$after" != "$tabs" ] || fail "$lang: Ctrl+Tab did not move to another tab"
    xdotool key ctrl+shift+Tab; sleep 0.8
    [ "$(page_tabs)" = "$tabs" ] && echo "[$lang] Ctrl+Shift+Tab goes back" || fail "$lang: Ctrl+Shift+Tab did not go back"

    # The active tab by Tab; its menu by the Menu key and Shift+F10.
    local key items
    for key in Menu shift+F10; do
        xdotool key Escape ctrl+f; sleep 0.3
        if TAB_LIMIT=50 tab_to "page tab" "*"; then
            local tab; tab=$(name_of "$(focused)")
            items=$(menu_after "$out/$lang-tab-menu.jsonl" "$key")
            shot "$out/$lang-tab-menu.png"
            if [ -n "$items" ]; then echo "[$lang] $key on the tab \"$tab\" opens: $items"
            else fail "$lang: $key on the active tab opens no menu"; fi
            case "$items" in *"<unnamed"*) fail "$lang: the tab menu has an entry without a name" ;; esac
            xdotool key Escape; sleep 0.3
        else
            fail "$lang: Tab never reaches the active tab"
        fi
    done

    # The more button's menu by keyboard.
    xdotool key Escape ctrl+f; sleep 0.3
    if TAB_LIMIT=50 tab_to "push button" "More Options" "更多选项"; then
        items=$(menu_after "$out/$lang-more-menu.jsonl" space)
        echo "[$lang] More Options opens: $items"
        [ -n "$items" ] || fail "$lang: the more button opens no menu by Space"
        case "$items" in *"<unnamed"*) fail "$lang: the more menu has an entry without a name" ;; esac
        # Copy as Markdown shows a snack.
        menu_pick "$items" "Copy as Markdown" "复制为 Markdown" || fail "$lang: the more menu has no Copy as Markdown"
        sleep 0.3
        local snack=""
        for _ in $(seq 6); do
            snack=$("$py" "$dump" --app Skerrow --wait 2 --showing 2>/dev/null | "$py" -c '
import json, sys
for o in map(json.loads, sys.stdin):
    if o["path"].count(".") <= 4 and ("clipboard" in o["name"] or "剪贴板" in o["name"]):
        print(o["role"], repr(o["name"])); break')
            [ -n "$snack" ] && break
            sleep 0.2
        done
        shot "$out/$lang-snack.png"
        [ -n "$snack" ] && echo "[$lang] snack bar: $snack" || fail "$lang: no snack bar message read after Copy as Markdown"
        case "$snack" in ""|alert\ *) ;; *) fail "$lang: the snack bar reads as \"${snack%% *}\", not as an alert" ;; esac
    else
        fail "$lang: Tab never reaches More Options"
    fi
    xdotool key Escape ctrl+f; sleep 0.3
    TAB_LIMIT=50 tab_to "push button" "New Note" "新建笔记" && echo "[$lang] the new-tab button is a Tab stop: $(name_of "$(focused)")" ||
        fail "$lang: Tab never reaches the new-tab button"

    # The sidebar: Ctrl+Shift+B hides it; Shift+Tab from the tab strip reaches the top bar's
    # Show Sidebar (Tab forward ends in the editor, which keeps Tab for itself); Ctrl+F brings
    # it back with the keyboard in the search.
    xdotool key Escape ctrl+f; sleep 0.3
    TAB_LIMIT=50 tab_to "push button" "New Note" "新建笔记"
    xdotool key ctrl+shift+b; sleep 1
    check_view "$lang" sidebar-hidden
    has_obj "$out/$lang-sidebar-hidden.jsonl" text "Search notes" "搜索笔记" && fail "$lang: Ctrl+Shift+B left the sidebar showing"
    has_obj "$out/$lang-sidebar-hidden.jsonl" "push button" "Show Sidebar" "显示侧边栏" &&
        echo "[$lang] Ctrl+Shift+B hid the sidebar; \"$(names_in "$out/$lang-sidebar-hidden.jsonl" "push button" | tr ',' '\n' | grep -m1 -E 'Show Sidebar|显示侧边栏' | sed 's/^ //')\" shows" ||
        fail "$lang: no Show Sidebar button once the sidebar is hidden"
    if TAB_LIMIT=50 key_to shift+Tab "push button" "Show Sidebar" "显示侧边栏"; then
        xdotool key space; sleep 1
        showing_now text "Search notes" "搜索笔记" && echo "[$lang] Show Sidebar by keyboard brings it back" || fail "$lang: Show Sidebar did not bring the sidebar back"
    else
        fail "$lang: Shift+Tab never reaches Show Sidebar"; xdotool key ctrl+shift+b; sleep 1
    fi
    if TAB_LIMIT=50 key_to shift+Tab "push button" "Hide Sidebar" "隐藏侧边栏"; then
        xdotool key space; sleep 1
        showing_now text "Search notes" "搜索笔记" && fail "$lang: Hide Sidebar left the sidebar showing" || echo "[$lang] Hide Sidebar by keyboard hides it"
        xdotool key ctrl+f; sleep 1
        local f; f=$(focused)
        showing_now text "Search notes" "搜索笔记" && [ "$(name_of "$f")" = "$( [ "$lang" = zh ] && echo 搜索笔记 || echo Search notes)" ] &&
            echo "[$lang] Ctrl+F brings the sidebar back with the keyboard in \"$(name_of "$f")\"" ||
            fail "$lang: Ctrl+F with the sidebar hidden did not bring the search (focus: $(name_of "$f"))"
    else
        fail "$lang: Shift+Tab never reaches Hide Sidebar"
    fi
    stop_program
}

prepare_shell() { notes_vault; }
