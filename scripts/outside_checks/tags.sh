# The tag and date views: the tag-path, date and tag trees opened by keyboard and read, Enter
# on a note row, the row menu by the Menu key and Shift+F10, the facet and usage views, the
# filter panel and the calendar month.

prepare_tags() { notes_vault; }

check_tags() {  # lang
    local lang=$1
    # The library starts in the tag-path tree: no mode switch offers it, a stored
    # preference does.
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"},
 \"ui_editor\": {\"navPrefs\": {\"lastActivity\": \"library\", \"viewPrefs\": {\"all\": \"tagTree\"}}}"
    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { shot "$out/$lang-after-unlock.png"; fail "$lang: no Tags item after unlocking"; stop_program; return; }
    sleep 1

    # Library, tag-path tree, opened by keyboard: Ctrl+F puts the focus in the search field,
    # Tab goes on from there.
    xdotool key ctrl+f; sleep 0.3
    if tab_to tree "Tags" "标签"; then open_all; else fail "$lang: Tab never reaches the tag-path tree"; fi
    check_view "$lang" tag-paths
    has_item "$out/$lang-tag-paths.jsonl" "Plans" || fail "$lang: the tag-path tree shows no Work > Plans node"

    # Library, date tree.
    if kpress "$lang" "check box" "Date Tree" "日期树"; then
        xdotool key ctrl+f; sleep 0.3
        if tab_to tree "Notes by date" "按日期的笔记"; then open_all; else echo "[$lang] (Tab found no date tree by that name)"; fi
        check_view "$lang" date-tree
    fi

    # Tags: hierarchy, opened by keyboard; the Menu key opens a row's menu.
    kpress "$lang" "push button" "Tags" "标签"
    xdotool key ctrl+f; sleep 0.3
    if tab_to tree "Tags" "标签"; then open_all; else fail "$lang: Tab never reaches the tag tree"; fi
    check_view "$lang" tags
    for t in Italian Plans Q3; do has_item "$out/$lang-tags.jsonl" "$t" || fail "$lang: the tag tree shows no $t under its parent"; done
    # Enter on a note row opens it in the editor: the row below "(Untagged)" is its note.
    xdotool key Home Down; sleep 0.3
    local row; row=$(focused)
    echo "[$lang] focused row: $("$py" -c 'import json,sys; o=json.loads(sys.argv[1] or "{}"); print(o.get("role"), repr(o.get("name")))' "$row")"
    xdotool key Return; sleep 1
    if find_obj "page tab" "Loose thought" >/dev/null; then echo "[$lang] Enter on the note row opened \"Loose thought\""
    else fail "$lang: Enter on a note row of the tag tree opens no tab \"Loose thought\""; fi
    xdotool key ctrl+f; sleep 0.3; tab_to tree "Tags" "标签" || fail "$lang: Tab never gets back to the tag tree"
    local key
    # The Menu key and Shift+F10 open the row's menu. Qt keeps popup menus out of the
    # application's tree, so the menu is read from the focus events of its items.
    local key ev="$out/$lang-tag-menu-events.jsonl"
    for key in Menu shift+F10; do
        "$py" "$dump" --app Skerrow --focus-events 5 >"$ev" 2>/dev/null &
        local watcher=$!
        sleep 1
        xdotool key Home Down Down; sleep 0.5
        xdotool key $key; sleep 0.8
        shot "$out/$lang-tag-menu.png"
        xdotool key Down; sleep 0.5
        wait $watcher
        local row items
        row=$("$py" -c '
import json, sys
rows = [o for o in map(json.loads, open(sys.argv[1])) if o["event"] == "focus" and o["role"] in ("table cell", "tree item")]
print(rows[-1]["name"] if rows else "")' "$ev")
        items=$("$py" -c '
import json, sys
print(", ".join(o["name"] or "<unnamed " + o["role"] + ">" for o in map(json.loads, open(sys.argv[1]))
                if o["event"] == "menu" and o["role"] != "separator"))' "$ev")
        if [ -n "$items" ]; then
            echo "[$lang] $key on the row \"$row\" opens: $items"
            case "$items" in *"<unnamed"*) fail "$lang: the tag menu has an entry without a name" ;; esac
        else
            fail "$lang: $key on the row \"$row\" of the tag tree opens no menu"
        fi
        xdotool key Escape; sleep 0.3
    done
    kpress "$lang" "check box" "Category" "分类" && check_view "$lang" tag-facets
    kpress "$lang" "check box" "Frequent" "常用" && check_view "$lang" tag-usage
    kpress "$lang" "check box" "Hierarchy" "层级"

    # The filter panel: the Filter menu's first entry, by keyboard once the menu is open.
    if press "$lang" "push button" "Filter" "筛选"; then
        xdotool key Down Return; sleep 1
        check_view "$lang" filter-panel
        find_obj "push button" "Close" "关闭" >/dev/null || fail "$lang: the filter panel did not open from the Filter menu"
    fi

    # Calendar month.
    kpress "$lang" "push button" "Calendar" "日历" && check_view "$lang" calendar

    stop_program
}

