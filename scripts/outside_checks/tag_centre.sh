# The tag palette: Ctrl+Shift+T from the main window, typing filters the tags, Escape closes it,
# Enter on "New Tag" asks a name and creates the tag (read back from the vault's tag document),
# Enter on a tag row opens that tag's style editor. Every control of the palette has a name.
# The palette's first row opens the tag centre: its views switched by keyboard, Ctrl+F search,
# F2 renaming a tag (read back from the tag document), Escape clearing then closing, and a
# row's menu by the Menu key whose Filter Notes by Tag closes the centre.

prepare_tag_centre() { notes_vault; }

# The vault's stored tag ids, one a line.
stored_tag_ids() {
    local f; f=$(find "$vault" -name tag_graph_v2.json | head -1)
    [ -n "$f" ] || return 0
    "$py" -c 'import json,sys; d=json.load(open(sys.argv[1])); [print(k) for k,v in d.get("tags",{}).items() if "deleted_at" not in v]' "$f"
}

check_tag_centre() {  # lang
    local lang=$1
    # Each language on its own copy: the runs may go at once, and this walk renames tags.
    local vault="$out/vault-$lang"
    rm -rf "$vault"; cp -a "$out/vault" "$vault"; cp "$out/vault.password" "$vault.password"
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { shot "$out/$lang-after-unlock.png"; fail "$lang: the main window never showed"; stop_program; return; }
    sleep 1
    focus_window

    # Ctrl+Shift+T opens the palette with the focus in its search field.
    xdotool key ctrl+shift+t; sleep 1
    local field
    field=$(find_obj "text" "Search tags…" "搜索标签…") || { shot "$out/$lang-no-palette.png"; fail "$lang: Ctrl+Shift+T opens no tag palette"; stop_program; return; }
    has_state "$field" focused || fail "$lang: the palette's search field does not have the focus"
    check_view "$lang" palette
    for t in Work Plans Italian; do has_obj "$out/$lang-palette.jsonl" "list item" "$t*" || fail "$lang: the palette lists no $t"; done

    # Typing filters: "ital" leaves Italian (and nothing of Work).
    xdotool type --delay 30 "ital"; sleep 0.5
    check_view "$lang" palette-filtered
    has_obj "$out/$lang-palette-filtered.jsonl" "list item" "Italian*" || fail "$lang: typing ital does not list Italian"
    has_obj "$out/$lang-palette-filtered.jsonl" "list item" "Work" && fail "$lang: typing ital still lists Work"
    xdotool key ctrl+a BackSpace; xdotool type --delay 30 "zzzq"; sleep 0.5
    find_obj "label" "No matching results" "无匹配结果" >/dev/null || fail "$lang: no empty state for a query without matches"
    shot "$out/$lang-palette-empty.png"
    xdotool key Escape; sleep 0.8
    showing_now "text" "Search tags…" "搜索标签…" && fail "$lang: Escape leaves the palette open"

    # Enter on the second row, "New Tag" (the first opens the centre): a name, Enter, and the
    # new tag's style editor.
    xdotool key ctrl+shift+t; sleep 1
    find_obj "text" "Search tags…" "搜索标签…" >/dev/null || fail "$lang: the palette does not open again"
    xdotool key Down Return; sleep 1
    if find_obj "text" "New Tag" "新建标签" >/dev/null; then
        shot "$out/$lang-new-tag.png"
        xdotool type --delay 30 "  Ideas$lang "; xdotool key Return; sleep 1.5
        shot "$out/$lang-new-tag-style.png"
        stored_tag_ids | grep -qx "Ideas$lang" || fail "$lang: the tag Ideas$lang is not in the vault's tag document"
        xdotool key Escape; sleep 0.8
    else
        shot "$out/$lang-no-new-tag.png"; fail "$lang: Enter on New Tag opens no name dialog"
    fi

    # A tag row: type its name and Enter; its style editor opens.
    xdotool key ctrl+shift+t; sleep 1
    xdotool type --delay 30 "Cooking"; sleep 0.5; xdotool key Return; sleep 1.5
    check_view "$lang" style-editor
    showing_now "text" "Search tags…" "搜索标签…" && fail "$lang: Enter on a tag row leaves the palette open"
    grep -q "Cooking" "$out/$lang-style-editor.jsonl" || fail "$lang: Enter on Cooking opens no style editor of Cooking"
    xdotool key Escape; sleep 0.8
    echo "[$lang] stored tags: $(stored_tag_ids | tr '\n' ' ')"
    check_centre "$lang"
    stop_program
}

# The showing object of the role and name inside the centre's overlay (the window's own
# controls of the same names come first in the dump); one JSON line.
centre_obj() {  # role name...
    local role=$1; shift
    "$py" "$dump" --app Skerrow --wait 2 --showing --role "$role" 2>/dev/null | NAMES="$(printf '%s\n' "$@")" "$py" -c '
import json, os, sys
wanted = os.environ["NAMES"].split("\n")
for l in sys.stdin:
    o = json.loads(l)
    if o["path"].startswith("0.1.") and o["name"] in wanted and "w" in o:
        print(l.strip()); break'
}

# One view of the centre by its sidebar item, dumped and shot.
centre_view() {  # lang en zh label
    local lang=$1 en=$2 zh=$3 label=$4 b
    b=$(centre_obj "check box" "$en" "$zh")
    [ -n "$b" ] || { fail "$lang: no sidebar item $en"; return 1; }
    click_obj "$b"; sleep 0.5
    check_view "$lang" "$label"
}

check_centre() {  # lang
    local lang=$1
    xdotool key ctrl+shift+t; sleep 1
    # With nothing typed its first row is Tag Management Center.
    xdotool key Return; sleep 1.5
    if ! find_obj "frame" "Tag Management Center" "标签管理中心" >/dev/null; then
        check_view "$lang" no-centre; fail "$lang: Enter on Tag Management Center opens no tag centre"; return
    fi
    check_view "$lang" centre-tree
    for t in Work Cooking; do has_item "$out/$lang-centre-tree.jsonl" "$t" || fail "$lang: the tree lists no $t"; done
    has_obj "$out/$lang-centre-tree.jsonl" "label" "6" || fail "$lang: the statistics do not count 6 tags"
    centre_view "$lang" Cards 卡片 centre-cards && { has_item "$out/$lang-centre-cards.jsonl" "Cooking" || fail "$lang: no Cooking card"; }
    centre_view "$lang" Cloud 云状 centre-cloud && { has_item "$out/$lang-centre-cloud.jsonl" "Italian" || fail "$lang: no Italian in the cloud"; }
    centre_view "$lang" List 列表 centre-list && { has_item "$out/$lang-centre-list.jsonl" "Plans" || fail "$lang: no Plans row in the list"; }
    centre_view "$lang" Tree 树状 centre-tree2

    # Ctrl+F, a search, F2 in the field (nothing), then F2 on the row: the tag is re-keyed.
    xdotool key ctrl+f; sleep 0.5
    xdotool type --delay 30 "ital"; sleep 0.8
    check_view "$lang" centre-search
    has_item "$out/$lang-centre-search.jsonl" "Italian" || fail "$lang: Ctrl+F and ital list no Italian"
    has_item "$out/$lang-centre-search.jsonl" "Work" && fail "$lang: searching ital still lists Work"
    xdotool key F2; sleep 0.8
    showing_now "push button" "Rename" "重命名" && { fail "$lang: F2 in the search field opened the rename dialog"; xdotool key Escape; }
    local row; row=$(centre_obj "table cell" "Italian")
    [ -n "$row" ] && click_obj "$row"
    xdotool key F2; sleep 1
    if find_obj "push button" "Rename" "重命名" >/dev/null; then
        shot "$out/$lang-centre-rename.png"
        xdotool key ctrl+a; xdotool type --delay 30 "Italiano$lang"; xdotool key Return; sleep 1.5
        local ids; ids=$(stored_tag_ids)
        echo "$ids" | grep -qx "Italiano$lang" || fail "$lang: the renamed tag Italiano$lang is not in the tag document"
        echo "$ids" | grep -qx "Italian" && fail "$lang: Italian is still live after the rename"
        shot "$out/$lang-centre-renamed.png"
    else
        shot "$out/$lang-centre-no-rename.png"; fail "$lang: F2 on a row opens no rename dialog"
    fi
    # Escape empties the search; the row's menu by the Menu key: Filter Notes by Tag.
    xdotool key ctrl+f; sleep 0.3; xdotool key Escape; sleep 0.8
    check_view "$lang" centre-cleared
    has_item "$out/$lang-centre-cleared.jsonl" "Work" || fail "$lang: Escape does not empty the search"
    row=$(centre_obj "table cell" "Cooking")
    [ -n "$row" ] && click_obj "$row"
    local items; items=$(menu_after "$out/$lang-centre-menu.ev" Menu)
    echo "[$lang] row menu: $items"
    shot "$out/$lang-centre-menu.png"
    # The menu's first entry is its disabled header: the open menu selected the second.
    if menu_pick "${items#*, }" "Filter Notes by Tag" "筛选此标签的笔记"; then
        sleep 1.5
        showing_now "frame" "Tag Management Center" "标签管理中心" && fail "$lang: Filter Notes by Tag leaves the centre open"
        check_view "$lang" centre-filtered
        # The sidebar shows the tag's hierarchy with it expanded, and the notes carry the new name.
        tree_items "$out/$lang-centre-filtered.jsonl" | grep -q "^  Cooking, .*\[expanded\]" ||
            fail "$lang: the sidebar does not show Cooking expanded after Filter Notes by Tag"
        has_item "$out/$lang-centre-filtered.jsonl" "Italiano$lang" || fail "$lang: the sidebar's hierarchy has no Italiano$lang"
    else
        fail "$lang: the row menu has no Filter Notes by Tag"; xdotool key Escape; sleep 0.3
        xdotool key Escape Escape Escape; sleep 0.8
    fi
    showing_now "frame" "Tag Management Center" "标签管理中心" && fail "$lang: the centre is still open at the end"
}
