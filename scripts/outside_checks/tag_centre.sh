# The tag palette: Ctrl+Shift+T from the main window, typing filters the tags, Escape closes it,
# Enter on "New Tag" asks a name and creates the tag (read back from the vault's tag document),
# Enter on a tag row opens that tag's style editor, whose icon chooser names its glyph buttons.
# Every control of the palette has a name.
# The palette's first row opens the tag centre: its views switched by keyboard, Ctrl+F search,
# F2 renaming a tag (read back from the tag document), Escape clearing then closing, and a
# row's menu by the Menu key whose Filter Notes by Tag closes the centre.
# Then the centre's tools: a row's menu sets a sort order, refuses a tag that exists (its
# message an alert in the centre, none behind it) and sets memberships (read back from
# tag_graph_v2.json), Delete bins a tag and the Recycle Bin restores it, Import/Export writes a
# typed path and reads a prepared file, Merge Tags merges Q3 into Cooking before the Delete (the
# moved note's index tags read back after the program closed); Q3's parents dialog, Tag
# Analytics read over the accessibility tree, a pointer Ctrl-drag of one list row onto another.
# Last the other doors: the command "tag.manage" (Tab held inside, the page under the centre
# out of the accessibility tree until it closes, Escape giving the focus back), the settings'
# row, and a narrow window.

prepare_tag_centre() {
    notes_vault
    # A vault whose notes infer Music over Jazz: 16 notes, Music on 10, Jazz on 6 of those.
    local dir="$out/infer-vault"
    [ -f "$dir/mk.json" ] && return
    local now; now=$(($(date +%s) * 1000))
    "$py" - "$now" >"$out/infer-notes.json" <<'PY'
import json, sys
now = int(sys.argv[1])
notes = []
for i in range(16):
    tags = (["Music", "Jazz"] if i < 6 else ["Music"]) if i < 10 else ["Travel"]
    notes.append({"title": "Note %d" % i, "body": "body %d" % i, "tags": tags, "created": now - i * 60000, "updated": now - i * 60000})
print(json.dumps({"notes": notes, "tagParents": {}}))
PY
    make_vault "$dir" "outside check pw" "$out/infer-notes.json"
}

# Review of an inferred link: the banner counts it, Review turns review on, the evidence dialog
# shows its figures and Enter confirms it; Jazz's stored parents read back as Music.
check_centre_review() {  # lang
    local lang=$1
    local vault="$out/infer-vault-$lang"
    rm -rf "$vault"; cp -a "$out/infer-vault" "$vault"; cp "$out/infer-vault.password" "$vault.password"
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" review-unlock || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the inference vault never opened"; stop_program; return; }
    sleep 1.5
    focus_window
    xdotool key ctrl+shift+t; sleep 1; xdotool key Return; sleep 1.5
    check_view "$lang" review-centre
    has_obj "$out/$lang-review-centre.jsonl" label "1 inferred suggestions to review" "有 1 条推断建议可审阅" ||
        fail "$lang: the tree's banner does not count the inferred link"
    local b; b=$(centre_obj "push button" "Review" "进入审阅")
    [ -n "$b" ] || fail "$lang: the banner has no Review button"
    # Jazz hangs under Music: the Music row, Right opens it, Down to Jazz; its menu's View
    # Inference Details turns review on (the banner's Review where it does not).
    local row; row=$(centre_obj "table cell" "Music")
    [ -n "$row" ] && click_obj "$row"
    xdotool key Right; sleep 0.3; xdotool key Down; sleep 0.5
    local items; items=$(menu_after "$out/$lang-review-menu.ev" Menu)
    echo "[$lang] Jazz's menu: $items"
    if menu_pick "${items#*, }" "View Inference Details" "查看推断详情"; then
        sleep 0.8
    else
        fail "$lang: Jazz's menu has no View Inference Details"; xdotool key Escape; sleep 0.3
        [ -n "$b" ] && click_obj "$b"; sleep 0.8
    fi
    check_view "$lang" review-on
    has_obj "$out/$lang-review-on.jsonl" "push button" "Exit Review" "退出审阅" || fail "$lang: Review does not turn review mode on"
    b=$(centre_obj "push button" "Inference Evidence" "推断依据")
    if [ -n "$b" ]; then
        click_obj "$b"; sleep 1
        check_view "$lang" review-evidence
        has_obj "$out/$lang-review-evidence.jsonl" label "Co-occurrence: 6" "共现次数: 6" || fail "$lang: the evidence shows no co-occurrence of 6"
        has_obj "$out/$lang-review-evidence.jsonl" label "87.5%" || fail "$lang: the evidence shows no contain of 87.5%"
        xdotool key Return; sleep 1.5   # Confirm as Manual has the focus
        check_view "$lang" review-confirmed
    else
        fail "$lang: review offers no Inference Evidence"
    fi
    xdotool key Escape Escape; sleep 0.8
    stop_program
    local f; f=$(find "$vault" -name tag_graph_v2.json | head -1)
    local parents; parents=$("$py" -c 'import json,sys; print(",".join(json.load(open(sys.argv[1]))["tags"]["Jazz"].get("parents", [])))' "$f" 2>/dev/null)
    echo "[$lang] Jazz's stored parents after the review: $parents"
    [ "$parents" = Music ] || fail "$lang: confirming the inferred link stored Jazz's parents as '$parents', not Music"
}

# One field of a stored tag ("" when absent), from the tag document.
stored_tag_field() {  # id field
    local f; f=$(find "$vault" -name tag_graph_v2.json | head -1)
    "$py" -c 'import json,sys; t=json.load(open(sys.argv[1])).get("tags",{}).get(sys.argv[2],{}); v=t.get(sys.argv[3]); print("" if v is None else (",".join(v) if isinstance(v,list) else v))' "$f" "$1" "$2"
}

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
    # Its icon chooser: a grid of the icon font's glyphs and a close glyph, each read out by a
    # name (check_view fails for a name that is a glyph); Escape closes it.
    local choose; choose=$(FIND_TRIES=2 find_obj "push button" "Choose Icon..." "选择图标...")
    if [ -n "$choose" ]; then
        click_obj "$choose"; sleep 1
        check_view "$lang" icon-chooser
        has_obj "$out/$lang-icon-chooser.jsonl" "push button" "Close" "关闭" || fail "$lang: the icon chooser's close button is not named Close"
        echo "[$lang] icon chooser: $(grep -c '"push button"' "$out/$lang-icon-chooser.jsonl") buttons read over the accessibility tree"
        xdotool key Escape; sleep 0.8
        focus_window  # the chooser was a window of its own
    else fail "$lang: the style editor offers no Choose Icon..."; fi
    xdotool key Escape; sleep 0.8
    echo "[$lang] stored tags: $(stored_tag_ids | tr '\n' ' ')"
    check_centre "$lang"
    check_centre_tools "$lang"
    check_centre_entries "$lang"
    stop_program
    check_centre_review "$lang"
    # The merged note carries Cooking in place of Q3 in the index.
    local notes="$out/$lang-tools.notes"
    "$bench" --check --vault "$vault" --password-file "$vault.password" --notes-out "$notes" >"$notes.check.json" 2>"$notes.check.err"
    "$py" -c '
import json, sys
notes = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]  # one note a line
sprint = [n for n in notes if n.get("title") == "Sprint review"]
tags = sprint[0].get("tags", []) if sprint else []
print("[tools] Sprint review tags:", tags)
sys.exit(0 if "Q3" not in tags and "Cooking" in tags else 1)' "$notes" || fail "$lang: after the merge Sprint review does not carry Cooking in place of Q3"
}

# A tool of the centre's sidebar by its button.
centre_tool() {  # lang en zh
    local b; b=$(centre_obj "push button" "$2" "$3")
    [ -n "$b" ] || { fail "$1: the centre has no tool $2"; return 1; }
    click_obj "$b"; sleep 1
}

check_centre_tools() {  # lang
    local lang=$1 row items
    xdotool key ctrl+shift+t; sleep 1; xdotool key Return; sleep 1.5
    find_obj "frame" "Tag Management Center" "标签管理中心" >/dev/null || { fail "$lang: the centre does not open again"; return; }
    centre_view "$lang" List 列表 tools-list
    # A sort order from the row's menu (its hints are text: "Rename" shows "F2").
    row=$(centre_obj "table cell" "Plans"); [ -n "$row" ] && click_obj "$row"
    items=$(menu_after "$out/$lang-tools-menu.ev" Menu)
    echo "[$lang] tools row menu: $items"
    shot "$out/$lang-tools-menu.png"
    if menu_pick "${items#*, }" "Set Sort Order" "设置排序序号"; then
        sleep 1
        find_obj "text" "Sort Order" "排序序号" >/dev/null || fail "$lang: Set Sort Order opens no sort field"
        shot "$out/$lang-tools-sort.png"
        xdotool key ctrl+a; xdotool type --delay 30 "5"; xdotool key Return; sleep 1.5
        [ "$(stored_tag_field Plans sort_order)" = 5 ] || fail "$lang: Plans' stored sort order is '$(stored_tag_field Plans sort_order)', not 5"
    else
        fail "$lang: the row menu has no Set Sort Order"; xdotool key Escape
    fi
    centre_exists "$lang"
    # Memberships: Q3 gets Cooking beside Plans (type-ahead in the list, Space ticks, Return applies).
    row=$(centre_obj "table cell" "Q3"); [ -n "$row" ] && click_obj "$row"
    items=$(menu_after "$out/$lang-tools-menu2.ev" Menu)
    if menu_pick "${items#*, }" "Set Membership" "设置所属"; then
        sleep 1.2
        shot "$out/$lang-tools-membership.png"
        xdotool type --delay 60 "Cook"; sleep 0.4; xdotool key space; sleep 0.5
        shot "$out/$lang-tools-membership-ticked.png"
        xdotool key Return; sleep 1.5
        local parents; parents=$(stored_tag_field Q3 parents)
        echo "[$lang] Q3 parents: $parents"
        [ "$parents" = "Cooking,Plans" ] || fail "$lang: Q3's stored parents are '$parents', not Cooking,Plans"
    else
        fail "$lang: the row menu has no Set Membership"; xdotool key Escape
    fi
    centre_parents "$lang"
    centre_view "$lang" List 列表 tools-list2
    # Merge Q3 into Cooking, before any Delete takes a tag off the notes: Sprint review moves.
    if centre_tool "$lang" "Merge Tags" "合并标签"; then
        # The wizard's chips are checkable buttons; their role differs between bridges.
        local chip role
        for role in "toggle button" "push button" "check box"; do
            chip=$(FIND_TRIES=2 find_obj "$role" "Q3 (*") && break
        done
        check_view "$lang" tools-merge-open
        if [ -n "$chip" ]; then
            click_obj "$chip"; sleep 0.8
            shot "$out/$lang-tools-merge-sources.png"
            click_obj "$(find_obj "push button" "Next" "下一步")"; sleep 0.8
            chip=$(FIND_TRIES=3 find_obj "$role" "Cooking")
            [ -n "$chip" ] && click_obj "$chip"; sleep 0.8
            click_obj "$(find_obj "push button" "Next" "下一步")"; sleep 0.8
            shot "$out/$lang-tools-merge-confirm.png"
            click_obj "$(find_obj "push button" "Execute Merge" "执行合并")"; sleep 2
            check_view "$lang" tools-merged
            grep -q 'Merge complete. 1 note updated to \\"Cooking\\"' "$out/$lang-tools-merged.jsonl" || grep -q "合并成功，已更新 1 篇笔记至「Cooking」" "$out/$lang-tools-merged.jsonl" ||
                fail "$lang: the merge does not report 1 note moved to Cooking"
            stored_tag_ids | grep -qx Q3 && fail "$lang: Q3 is still live after the merge"
        else
            fail "$lang: the merge wizard shows no Q3 chip"; xdotool key Escape
        fi
    fi
    # Delete on a row bins Plans; the Recycle Bin restores it.
    row=$(centre_obj "table cell" "Plans"); [ -n "$row" ] && click_obj "$row"
    xdotool key Delete; sleep 1
    local del; del=$(find_obj "push button" "Delete" "删除")
    shot "$out/$lang-tools-delete.png"
    if [ -n "$del" ]; then
        xdotool key Return; sleep 0.3
        showing_now "push button" "Cancel" "取消" && { click_obj "$del"; }
        sleep 1.5
        stored_tag_ids | grep -qx Plans && fail "$lang: Plans is still live after Delete"
    else
        fail "$lang: Delete on a row asks nothing"
    fi
    if centre_tool "$lang" "Recycle Bin" "回收站"; then
        check_view "$lang" tools-bin
        local restore; restore=$(find_obj "push button" "Restore Plans" "恢复 Plans")
        if [ -n "$restore" ]; then
            click_obj "$restore"; sleep 1.5
            shot "$out/$lang-tools-restored.png"
            stored_tag_ids | grep -qx Plans || fail "$lang: Restore leaves Plans in the bin"
        else
            fail "$lang: the recycle bin lists no Plans"
        fi
        xdotool key Escape; sleep 0.8
    fi
    # Export to a typed path, then import a prepared file.
    local exported="$out/$lang-tags-export.json" prepared="$out/$lang-tags-import.json"
    printf '{"version": 1, "tags": [{"tag_id": "Imported%s", "name": "Imported%s", "parents": ["Work"]}, {"name": "no id"}], "styles": {}}' "$lang" "$lang" >"$prepared"
    if centre_tool "$lang" "Import/Export" "导入/导出"; then
        local b; b=$(find_obj "push button" "Export" "导出")
        if [ -n "$b" ]; then
            click_obj "$b"; sleep 2
            type_text "$exported"; sleep 0.5; xdotool key Return; sleep 2
            [ -f "$exported" ] && grep -q '"tag_id": "Work"' "$exported" || fail "$lang: the export wrote no file at the typed path"
            check_view "$lang" tools-exported
        fi
        b=$(find_obj "push button" "Import" "导入")
        if [ -n "$b" ]; then
            click_obj "$b"; sleep 2
            type_text "$prepared"; sleep 0.5; xdotool key Return; sleep 2
            check_view "$lang" tools-imported
            grep -q "Imported 1 tag," "$out/$lang-tools-imported.jsonl" || grep -q "已导入 1 个标签" "$out/$lang-tools-imported.jsonl" || fail "$lang: the import's status does not count 1 tag"
            grep -q "Errors: " "$out/$lang-tools-imported.jsonl" || fail "$lang: the import does not list the entry without tag_id"
            [ "$(stored_tag_field "Imported$lang" parents)" = Work ] || fail "$lang: Imported$lang is not stored under Work"
        fi
        shot "$out/$lang-tools-import-export.png"
        xdotool key Escape; sleep 0.8
    fi
    centre_analytics "$lang"
    centre_ctrl_drag "$lang"
    shot "$out/$lang-tools-end.png"
    xdotool key Escape Escape; sleep 0.8
}

# Add Included Tag on Plans with the name of a live tag, Cooking: the refusal "Tag "Cooking"
# already exists" shows in the centre as an alert (which screen readers speak), nothing behind
# the centre says it, and Cooking stays where it was.
centre_exists() {  # lang
    local lang=$1 row items before
    before=$(stored_tag_field Cooking parents)
    row=$(centre_obj "table cell" "Plans"); [ -n "$row" ] && click_obj "$row"
    items=$(menu_after "$out/$lang-tools-menu-add.ev" Menu)
    if ! menu_pick "${items#*, }" "Add Included Tag" "添加包含项"; then
        fail "$lang: the row menu has no Add Included Tag"; xdotool key Escape; return
    fi
    sleep 1
    shot "$out/$lang-tools-add-included.png"
    xdotool type --delay 30 "Cooking"; xdotool key Return; sleep 0.6
    shot "$out/$lang-tools-exists.png"
    local f="$out/$lang-tools-exists.jsonl" msg
    "$py" "$dump" --app Skerrow --wait 2 --showing >"$f" 2>/dev/null
    [ "$lang" = zh ] && msg='标签 "Cooking" 已存在' || msg='Tag "Cooking" already exists'
    "$py" - "$f" "$msg" <<'PY' || fail "$lang: the refusal of an existing tag does not show in the centre as an alert"
import json, sys
objs = [json.loads(l) for l in open(sys.argv[1])]
msg = sys.argv[2]
frame = [o["path"] for o in objs if o["role"] == "frame" and o["name"] in ("Tag Management Center", "标签管理中心")]
under = ".".join(frame[0].split(".")[:2]) + "." if frame else "0.1."
inside = [o for o in objs if o["path"].startswith(under) and msg in (o["name"] or "")]
outside = [o for o in objs if not o["path"].startswith(under) and msg in (o["name"] or "")]
for o in inside + outside:
    print("    %s %r at %s (%s)" % (o["role"], o["name"], o["path"], "in the centre" if o in inside else "behind the centre"))
ok = any(o["role"] == "alert" and "w" in o for o in inside) and not outside
sys.exit(0 if ok else 1)
PY
    [ "$(stored_tag_field Cooking parents)" = "$before" ] || fail "$lang: the refused Add Included Tag changed Cooking's parents"
}

# Q3's memberships (Cooking, then Plans) in the tree's parents dialog: found by the search, the
# dialog lists Cooking as the primary one, and a line opens that parent.
centre_parents() {  # lang
    local lang=$1 row b
    centre_view "$lang" Tree 树状 tools-tree
    xdotool key ctrl+f; sleep 0.3; xdotool type --delay 30 "Q3"; sleep 0.8
    row=$(centre_obj "table cell" "Q3"); [ -n "$row" ] && click_obj "$row"
    b=$(centre_obj "push button" "View all memberships" "查看所有所属")
    if [ -z "$b" ]; then
        check_view "$lang" tools-no-parents; fail "$lang: Q3 with two parents offers no View all memberships"
    else
        click_obj "$b"; sleep 1
        check_view "$lang" tools-parents
        has_obj "$out/$lang-tools-parents.jsonl" "push button" "Cooking, Primary" "Cooking, 主父" ||
            fail "$lang: the parents dialog does not mark Cooking as the primary parent"
        has_obj "$out/$lang-tools-parents.jsonl" "push button" "Plans" || fail "$lang: the parents dialog lists no Plans"
        b=$(find_obj "push button" "Plans")
        [ -n "$b" ] && click_obj "$b"; sleep 0.8
        showing_now "push button" "Cooking, Primary" "Cooking, 主父" && { fail "$lang: a parent's line leaves the dialog open"; xdotool key Escape; }
    fi
    xdotool key ctrl+f; sleep 0.3; xdotool key Escape; sleep 0.8
}

# Tag Analytics read over the accessibility tree: the totals and the most used tags.
centre_analytics() {  # lang
    local lang=$1
    centre_tool "$lang" "Tag Analytics" "标签分析" || return
    check_view "$lang" tools-analytics
    local f="$out/$lang-tools-analytics.jsonl" n
    n=$(stored_tag_ids | wc -l)
    has_obj "$f" label "Total Tags: $n" "总标签数: $n" || fail "$lang: analytics does not count the $n stored tags"
    has_obj "$f" label "Most Used Tags" "最常用标签" || fail "$lang: analytics shows no Most Used Tags"
    # Work carries three notes (Roadmap, Sprint review, Standup notes).
    has_obj "$f" label "Work: 3 notes" "Work: 3 篇笔记" || fail "$lang: analytics does not count Work's 3 notes"
    xdotool key Escape; sleep 0.8
}

# A list row dragged by the pointer onto another with Ctrl held: Cooking becomes a further parent
# of Work (its first parent stays), read back from the tag document.
centre_ctrl_drag() {  # lang
    local lang=$1 from to
    centre_view "$lang" List 列表 tools-drag-list
    from=$(centre_obj "table cell" "Work"); to=$(centre_obj "table cell" "Cooking")
    if [ -z "$from" ] || [ -z "$to" ]; then fail "$lang: the list shows no Work or Cooking row to drag"; return; fi
    local a b; a=$(centre "$from"); b=$(centre "$to")
    local ax=${a% *} ay=${a#* } bx=${b% *} by=${b#* }
    xdotool mousemove "$ax" "$ay"; sleep 0.2
    xdotool mousedown 1; sleep 0.4   # past the press timer
    xdotool keydown ctrl
    for i in 1 2 3 4 5 6 7 8; do
        xdotool mousemove $((ax + (bx - ax) * i / 8)) $((ay + (by - ay) * i / 8)); sleep 0.1
    done
    sleep 0.4
    shot "$out/$lang-tools-dragging.png"
    xdotool mouseup 1; sleep 0.2; xdotool keyup ctrl; sleep 1.5
    local parents; parents=$(stored_tag_field Work parents)
    echo "[$lang] Work parents after the Ctrl drop: $parents"
    [ "$parents" = Cooking ] || fail "$lang: Work's stored parents are '$parents' after a Ctrl drop on Cooking, not Cooking"
    check_view "$lang" tools-dropped
}

# The centre's other doors: "tag.manage" from the command palette (Tab stays inside the centre,
# Escape closes it and gives the focus back), the settings' row, and a narrow window.
check_centre_entries() {  # lang
    local lang=$1 before after
    focus_window; sleep 0.3
    before=$(describe_focus)
    local pb="$out/$lang-centre-cover-before.jsonl" pw="$out/$lang-centre-cover-with.jsonl" pa="$out/$lang-centre-cover-after.jsonl" kept
    "$py" "$dump" --app Skerrow --wait 2 --showing >"$pb" 2>/dev/null
    xdotool key ctrl+shift+p; sleep 0.8
    paste_text "$([ "$lang" = zh ] && echo "标签管理中心" || echo "Tag Center")"; sleep 0.6
    xdotool key Return; sleep 1.5
    if find_obj "frame" "Tag Management Center" "标签管理中心" >/dev/null; then
        # The page under the centre is out of the accessibility tree (its picture shows dimmed).
        "$py" "$dump" --app Skerrow --wait 2 --showing >"$pw" 2>/dev/null; shot "$out/$lang-centre-cover-with.png"
        kept=$(page_kept "$pb" "$pw")
        echo "[$lang] of the page's ${kept% *} showing controls and texts, ${kept#* } still show under the tag centre"
        [ "${kept#* }" = 0 ] || fail "$lang: ${kept#* } of the page's controls still read as showing under the tag centre"
        for _ in $(seq 30); do xdotool key Tab; sleep 0.05; done; sleep 0.5
        local f; f=$(focused)
        "$py" -c 'import json,sys; sys.exit(0 if json.loads(sys.argv[1] or "{}").get("path","").startswith(sys.argv[2]) else 1)' "$f" "$(centre_prefix)" ||
            fail "$lang: 30 Tabs leave the centre (focus on $(describe_focus))"
        shot "$out/$lang-entry-command.png"
        xdotool key Escape; sleep 0.8
        showing_now "frame" "Tag Management Center" "标签管理中心" && { xdotool key Escape; sleep 0.8; }
        showing_now "frame" "Tag Management Center" "标签管理中心" && fail "$lang: Escape leaves the centre open"
        after=$(describe_focus)
        "$py" "$dump" --app Skerrow --wait 2 --showing >"$pa" 2>/dev/null; shot "$out/$lang-centre-cover-after.png"
        kept=$(page_kept "$pb" "$pa")
        echo "[$lang] after the tag centre closed, ${kept#* } of the page's ${kept% *} controls and texts show again"
        [ "${kept#* }" -ge $(( ${kept% *} * 9 / 10 )) ] || fail "$lang: only ${kept#* } of the page's ${kept% *} controls show again after the tag centre closed"
        echo "[$lang] focus before the centre: $before; after: $after"
        [ "$after" = "$before" ] || fail "$lang: closing the centre leaves the focus on $after, not $before"
    else
        check_view "$lang" entry-no-centre; fail "$lang: the command tag.manage opens no tag centre"; xdotool key Escape
    fi
    # The settings' row opens the centre over the settings, which stay.
    xdotool key ctrl+comma; sleep 1.5
    local row; row=$(find_obj "list item" "Tag Management Center" "标签管理中心")
    if [ -n "$row" ]; then
        click_obj "$row"; sleep 1.5
        check_view "$lang" entry-settings
        find_obj "frame" "Tag Management Center" "标签管理中心" >/dev/null || fail "$lang: the settings' row opens no tag centre"
        xdotool key Escape; sleep 0.8
        showing_now "frame" "Tag Management Center" "标签管理中心" && { xdotool key Escape; sleep 0.8; }
        showing_now list "Settings sections" "设置分区" || fail "$lang: the settings closed with the centre"
    else
        fail "$lang: the settings rail has no Tag Management Center row"
    fi
    xdotool key Escape; sleep 0.8
    # A narrow window: the sidebar gives way to the View menu.
    local wid; wid=$(xdotool search --onlyvisible --pid "$ppid" 2>/dev/null | tail -1)
    xdotool windowsize "$wid" 560 760; sleep 1.5
    focus_window
    xdotool key ctrl+shift+t; sleep 1; xdotool key Return; sleep 1.5
    check_view "$lang" entry-narrow
    has_obj "$out/$lang-entry-narrow.jsonl" "push button" "View" "视图" || fail "$lang: the narrow centre shows no View menu"
    has_obj "$out/$lang-entry-narrow.jsonl" "check box" "Cards" "卡片" && fail "$lang: the narrow centre still shows its sidebar"
    xdotool key Escape; sleep 0.8
    showing_now "frame" "Tag Management Center" "标签管理中心" && { xdotool key Escape; sleep 0.8; }
    xdotool windowsize "$wid" 1280 800; sleep 1
}

# The path (with its trailing dot) of the centre's overlay among the window's children: the
# picture standing in for the page under it comes before it.
centre_prefix() {
    "$py" "$dump" --app Skerrow --wait 2 --showing --role frame 2>/dev/null | "$py" -c '
import json, sys
for l in sys.stdin:
    o = json.loads(l)
    if o["name"] in ("Tag Management Center", "标签管理中心"):
        print(".".join(o["path"].split(".")[:2]) + "."); break
else:
    print("0.1.")'
}

# The showing object of the role and name inside the centre's overlay (the window's own
# controls of the same names come first in the dump); one JSON line.
centre_obj() {  # role name...
    local role=$1 under; shift
    under=$(centre_prefix)
    "$py" "$dump" --app Skerrow --wait 2 --showing --role "$role" 2>/dev/null | UNDER="$under" NAMES="$(printf '%s\n' "$@")" "$py" -c '
import json, os, sys
wanted = os.environ["NAMES"].split("\n")
for l in sys.stdin:
    o = json.loads(l)
    if o["path"].startswith(os.environ["UNDER"]) and o["name"] in wanted and "w" in o:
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
    has_obj "$out/$lang-centre-tree.jsonl" "label" "6 tags" "6 个标签" || fail "$lang: the statistics do not count 6 tags"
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
