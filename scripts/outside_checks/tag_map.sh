# The note's tag inputs, by keyboard: "+ Tags" in the note header reached by Tab opens the quick
# tag popover with the focus in its search; a new tag typed and Enter (a chip), an existing one
# picked from the list, a parent ticked in the parent picker (the tag has several parents, so
# its chip offers them), Cancel (the note keeps no tags; the focus is back on "+ Tags"), then
# reopened, the tags chosen again and Done. In the New Tag dialog (the tag palette) part of a
# name, Down and Enter take the existing tag. After Ctrl+Q the note's index tags and the tag
# document are read back. The tag map itself is reached from the note graph page (its walk).

tm_pw() { echo "tag map walk pw"; }
tm_dir() { echo "$out/tagmap-$1"; }
tm_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }

prepare_tag_map() { :; }

tm_make() {  # lang
    local dir; dir=$(tm_dir "$1")
    rm -rf "$dir" "$dir.password"
    cat >"$out/tagmap-notes.json" <<'JSON'
{"notes": [
  {"title": "Tag walk", "body": "A note about planning the quarter"},
  {"title": "Other note", "body": "Elsewhere", "tags": ["Work", "Cooking"]}
], "tagParents": {"Plans": ["Work"], "Q3": ["Plans", "Work"]}}
JSON
    make_vault "$dir" "$(tm_pw)" "$out/tagmap-notes.json"
}

# The focused object is the role and one of the names.
tm_focus_is() {  # role name...
    local f; f=$(focused)
    "$py" -c '
import json, sys
o = json.loads(sys.argv[1] or "{}")
sys.exit(0 if o.get("role") == sys.argv[2] and o.get("name") in sys.argv[3:] else 1)' "$f" "$@"
}

tm_graph() { find "$(tm_dir "$1")" -name tag_graph_v2.json | head -1; }

# From the note's first body line up into its title, then Tab to the header's "+ Tags".
tm_to_tags() {  # lang
    local lang=$1
    xdotool key Escape ctrl+p; sleep 0.4
    TAB_LIMIT=40 tab_to text "Note text" "笔记正文" || { fail "$lang: Tab never reaches the note text"; return 1; }
    xdotool key ctrl+Home; sleep 0.3; xdotool key Up; sleep 0.6
    TAB_LIMIT=25 tab_to "push button" "Tags" "标签" || { fail "$lang: Tab from the title never reaches \"+ Tags\" ($(describe_focus))"; return 1; }
}

check_tag_map() {  # lang
    local lang=$1 dir; dir=$(tm_dir "$1")
    tm_make "$lang"
    CHECK=tag_map launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(tm_pw)" "tagmap-unlock" || { stop_program; return 1; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return 1; }
    focus_window; sleep 1
    focus_row "$lang" "Tag walk" || { stop_program; return 1; }
    xdotool key Return; sleep 2
    wait_editor_with "planning the quarter" 16 >/dev/null || { fail "$lang: the note opens without its text"; stop_program; return 1; }

    # 1. "+ Tags" by keyboard: the popover opens with the keyboard in its search.
    tm_to_tags "$lang" || { stop_program; return 1; }
    xdotool key space; sleep 1.2
    local hint; hint=$(tm_say "$lang" "Search or type to create..." "搜索或输入以创建...")
    if tm_focus_is text "$hint"; then echo "[$lang] \"+ Tags\" opened the popover, the keyboard in its search"
    else shot "$out/$lang-tagmap-no-popover.png"; fail "$lang: Space on \"+ Tags\" gave no search field ($(describe_focus))"; stop_program; return 1; fi
    check_view "$lang" tagmap-popover

    # 2. A new tag: typed, Enter; its chip shows (its remove button is named after it).
    xdotool type --delay 30 "walkfresh"; sleep 0.5; xdotool key Return; sleep 1
    find_obj "push button" "Remove walkfresh" "移除 walkfresh" >/dev/null && echo "[$lang] Enter made the chip walkfresh" ||
        fail "$lang: Enter on walkfresh made no chip"
    # 3. An existing tag picked from the list: typed part, Tab to its row, Space.
    xdotool type --delay 30 "q3"; sleep 0.6
    if TAB_LIMIT=12 tab_to "check box" "Q3"; then xdotool key space; sleep 0.8
    else fail "$lang: Tab never reaches the list row Q3 ($(describe_focus))"; fi
    find_obj "push button" "Remove Q3" "移除 Q3" >/dev/null && echo "[$lang] the row Q3 is selected (its chip shows)" ||
        fail "$lang: picking Q3 made no chip"
    shot "$out/$lang-tagmap-chips.png"
    # 4. The parent picker from Q3's chip (Q3 has two parents): tick Cooking.
    if TAB_LIMIT=30 tab_to "push button" "Parents of Q3" "Q3 的所属"; then
        xdotool key space; sleep 1
        if TAB_LIMIT=12 tab_to "check box" "Cooking"; then
            xdotool key space; sleep 0.8
            shot "$out/$lang-tagmap-picker.png"
            # The list under the picker has a box named Cooking too: the focused one is the picker's.
            local c; c=$(focused)
            has_state "$c" checked && echo "[$lang] Cooking ticked as a parent of Q3, the keyboard still on it" ||
                fail "$lang: Space left Cooking unticked ($(describe_focus))"
        else
            shot "$out/$lang-tagmap-picker.png"; fail "$lang: the parent picker has no Cooking box reached by Tab"
        fi
        xdotool key Escape; sleep 0.8
    else
        fail "$lang: Tab never reaches Q3's parents button"
    fi
    # 5. Cancel: nothing reaches the note; the keyboard is back on "+ Tags".
    if TAB_LIMIT=30 tab_to "push button" "Cancel" "取消"; then xdotool key space; sleep 1
    else fail "$lang: Tab never reaches Cancel"; fi
    showing_now text "$hint" && fail "$lang: Cancel left the popover open"
    if tm_focus_is "push button" "Tags" "标签"; then echo "[$lang] Cancel closed it, the focus back on \"+ Tags\""
    else fail "$lang: after Cancel the focus is on $(describe_focus)"; tm_to_tags "$lang"; fi
    # 6. Reopen, the two tags again, Done.
    xdotool key space; sleep 1.2
    tm_focus_is text "$hint" || fail "$lang: the popover did not open again ($(describe_focus))"
    xdotool type --delay 30 "walkfresh"; sleep 0.4; xdotool key Return; sleep 0.8
    xdotool type --delay 30 "Q3"; sleep 0.4; xdotool key Return; sleep 0.8
    shot "$out/$lang-tagmap-reopened.png"
    if TAB_LIMIT=30 tab_to "push button" "Done" "完成"; then xdotool key space; sleep 1.5
    else fail "$lang: Tab never reaches Done"; fi
    showing_now text "$hint" && fail "$lang: Done left the popover open"
    check_view "$lang" tagmap-after-done

    # 7. The New Tag dialog of the tag palette: part of a name, Down, Enter take the existing tag.
    focus_window
    xdotool key Escape; sleep 0.3; xdotool key ctrl+shift+t; sleep 1
    xdotool key Down Return; sleep 1
    if find_obj text "New Tag" "新建标签" >/dev/null; then
        xdotool type --delay 40 "Cook"; sleep 0.8
        check_view "$lang" tagmap-new-tag-list
        local row
        row=$("$py" -c 'import json,sys; print(next((o["role"] for o in map(json.loads, open(sys.argv[1])) if o["name"] == "Cooking"), ""))' \
            "$out/$lang-tagmap-new-tag-list.jsonl")
        [ -n "$row" ] && echo "[$lang] \"Cook\" lists the tag Cooking (a $row) under the field" ||
            fail "$lang: the New Tag field lists no Cooking for \"Cook\""
        xdotool key Down Return; sleep 1.5
        shot "$out/$lang-tagmap-new-tag-taken.png"
        showing_now text "New Tag" "新建标签" && fail "$lang: Enter on the match left the New Tag dialog open"
        xdotool key Escape; sleep 0.8
    else
        fail "$lang: the palette's New Tag opened no name dialog"
    fi

    # 8. Quit; the stored note and tags.
    focus_window
    xdotool key Escape; sleep 0.2; xdotool key ctrl+q; sleep 1.5
    if find_obj "push button" "Quit" "退出" >/dev/null; then tab_to "push button" "Quit" "退出" && xdotool key space; fi
    program_ended "$lang" Ctrl+Q || { fail "$lang: Ctrl+Q did not quit"; stop_program; }
    local notes="$out/tagmap-$lang-notes.jsonl"
    "$bench" --check --vault "$dir" --password-file "$dir.password" --notes-out "$notes" >"$notes.check.json" 2>"$notes.check.err" ||
        { fail "$lang: the stored vault does not read back"; return 1; }
    local verdict
    verdict=$("$py" - "$notes" "$(tm_graph "$lang")" <<'PY'
import json, sys
notes, graph = sys.argv[1], sys.argv[2]
bad = []
for l in open(notes):
    n = json.loads(l)
    if n["title"] == "Tag walk":
        if n.get("tags") != ["walkfresh", "Q3"]: bad.append("the note's index tags are %r, not ['walkfresh', 'Q3']" % n.get("tags"))
        break
else:
    bad.append("no stored note \"Tag walk\"")
g = json.load(open(graph)) if graph else {}
tags = g.get("tags", {})
if "walkfresh" not in tags: bad.append("no tag walkfresh in the tag document")
q3 = tags.get("Q3", {}).get("parents") or []
if q3[:1] != ["Cooking"] or sorted(q3) != ["Cooking", "Plans", "Work"]: bad.append("Q3's parents are %r, not Cooking first, then Plans and Work" % q3)
if any(k.lower().startswith("cook") and k != "Cooking" for k in tags): bad.append("the New Tag dialog made a tag of the typed part")
print("ok" if not bad else "; ".join(bad))
PY
)
    if [ "$verdict" = ok ]; then echo "[$lang] stored: the note's tags walkfresh, Q3; Q3's parents Cooking first, then Plans and Work; no half-typed tag"
    else fail "$lang: stored: $verdict"; fi
}
