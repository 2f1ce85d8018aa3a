# The tag palette: Ctrl+Shift+T from the main window, typing filters the tags, Escape closes it,
# Enter on "New Tag" asks a name and creates the tag (read back from the vault's tag document),
# Enter on a tag row opens that tag's style editor. Every control of the palette has a name.

prepare_tag_centre() { notes_vault; }

# The vault's stored tag ids, one a line.
stored_tag_ids() {
    local f; f=$(find "$vault" -name tag_graph_v2.json | head -1)
    [ -n "$f" ] || return 0
    "$py" -c 'import json,sys; d=json.load(open(sys.argv[1])); [print(k) for k,v in d.get("tags",{}).items() if "deleted_at" not in v]' "$f"
}

check_tag_centre() {  # lang
    local lang=$1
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

    # Enter on the first row, "New Tag": a name, Enter, and the new tag's style editor.
    xdotool key ctrl+shift+t; sleep 1
    find_obj "text" "Search tags…" "搜索标签…" >/dev/null || fail "$lang: the palette does not open again"
    xdotool key Return; sleep 1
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
    stop_program
}
