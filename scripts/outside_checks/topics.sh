# The Topics activity by keyboard: the topic board's dock, header and lanes read over the
# accessibility tree, a dock chip chosen, a note's role changed from its row menu's
# "Classify as..." and its stored "ai_topic" read back from the vault, and the timeline with
# its periods (no "AI Summary" while AI is off).

prepare_topics() { notes_vault; }

# Ctrl+P puts the focus in the search field from anywhere (Ctrl+F in an editor is its Find).
tp_search() { xdotool key Escape Escape ctrl+p; sleep 0.4; }
tp_kpress() {  # lang role name...
    local lang=$1; shift
    tp_search
    if TAB_LIMIT=60 tab_to "$@"; then xdotool key space; sleep 0.8; return 0; fi
    echo "[$lang] Tab does not reach the $1 \"$2\" from the search field; clicking it"
    press "$lang" "$@"
}

tp_say() { if [ "$1" = zh ]; then echo "$3"; else echo "$2"; fi; }

check_topics() {  # lang
    local lang=$1
    local dir="$out/topics-$lang"
    rm -rf "$dir" "$dir.password"
    cp -r "$vault" "$dir"; cp "$vault.password" "$dir.password"
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$dir.password")" || { stop_program; return; }
    find_obj "push button" "Topics" "主题" >/dev/null || { shot "$out/$lang-topics-no-activity.png"; fail "$lang: no Topics activity"; stop_program; return; }
    sleep 1
    tp_kpress "$lang" "push button" "Topics" "主题"
    sleep 1
    check_view "$lang" topic-board
    local f="$out/$lang-topic-board.jsonl"
    # The notes vault: Work (3 notes) ranks first, Cooking next; Work's notes stand in the
    # Projects lane (the tag Plans) and the Reference lane ("Standup notes").
    has_obj "$f" label "Work" || fail "$lang: the board's header does not name the topic Work"
    has_obj "$f" list "$(tp_say "$lang" "Projects (2)" "项目 (2)")" || fail "$lang: no Projects lane with two notes"
    has_obj "$f" list "$(tp_say "$lang" "Reference (1)" "参考 (1)")" || fail "$lang: no Reference lane with one note"
    has_item "$f" "Sprint review" || fail "$lang: the lanes do not list Sprint review"
    has_obj "$f" filler "Cooking (3)" || fail "$lang: the dock has no chip Cooking (3)"

    # A dock chip chosen by keyboard: Cooking becomes the topic.
    # The board stands between the search field and the activity bar: Shift+Tab from Topics.
    if TAB_LIMIT=40 key_to shift+Tab filler "Cooking (3)" || TAB_LIMIT=60 key_to Tab filler "Cooking (3)"; then
        xdotool key space; sleep 1.2
        check_view "$lang" topic-board-cooking
        has_obj "$out/$lang-topic-board-cooking.jsonl" label "Cooking" || fail "$lang: choosing the Cooking chip did not make it the topic"
        has_item "$out/$lang-topic-board-cooking.jsonl" "Risotto" || fail "$lang: the Cooking board does not list Risotto"
        echo "[$lang] focus after choosing the chip: $(describe_focus)"
        # Unselecting it again falls back to the top topic.
        xdotool key space; sleep 1.2
        echo "[$lang] focus after unselecting it: $(describe_focus)"
    else
        fail "$lang: Tab never reaches the dock chip Cooking (3)"
    fi

    # "Classify as..." from the row menu of Sprint review: Ideas.
    if TAB_LIMIT=40 key_to Tab list "$(tp_say "$lang" "Projects (2)" "项目 (2)")"; then
        xdotool key Home; sleep 0.3
        local i
        for i in 1 2 3; do
            case "$(name_of "$(focused)")" in "Sprint review"*) break ;; esac
            xdotool key Down; sleep 0.3
        done
        local items
        items=$(menu_after "$out/$lang-topic-row-menu.jsonl" Menu)
        echo "[$lang] the lane row's menu: $items"
        case "$items" in *"$(tp_say "$lang" "Classify as..." "分类为...")"*) ;; *) fail "$lang: the lane row's menu has no Classify as..." ;; esac
        shot "$out/$lang-topic-row-menu.png"
        # The menu's first entry (selected) is the submenu: Right opens it at Tasks; Ideas is two down.
        xdotool key Right; sleep 0.5
        shot "$out/$lang-topic-role-menu.png"
        xdotool key Down Down Return; sleep 2
        check_view "$lang" topic-board-classified
        has_obj "$out/$lang-topic-board-classified.jsonl" list "$(tp_say "$lang" "Ideas (1)" "灵感 (1)")" ||
            fail "$lang: after Classify as Ideas no Ideas lane with one note"
    else
        fail "$lang: Tab never reaches the Projects lane"
    fi

    # The timeline: its mode tab, the periods, no AI Summary with AI off.
    if TAB_LIMIT=40 key_to shift+Tab "check box" "Topic Timeline" "主题时间线"; then xdotool key space; sleep 1
    else fail "$lang: Shift+Tab never reaches the Topic Timeline tab"; fi
    sleep 1
    check_view "$lang" topic-timeline
    local t="$out/$lang-topic-timeline.jsonl"
    has_obj "$t" label "This Week" "本周" "Last Week" "上周" "This Month" "本月" "Last Month" "上月" "Older" "更早" ||
        fail "$lang: the timeline shows no period"
    has_obj "$t" "push button" "AI Summary*" "AI 总结*" && fail "$lang: an AI Summary button while AI is off"
    stop_program

    # Read back: the note carries the role the user chose.
    local notes="$out/$lang-topics.notes"
    "$bench" --check --vault "$dir" --password-file "$dir.password" --notes-out "$notes" >"$notes.check.json" 2>"$notes.check.err"
    if grep '"Sprint review"' "$notes" | grep -q '"ai_topic":{"role":"idea","override":true'; then
        echo "[$lang] the vault holds Sprint review's ai_topic {role: idea, override: true}"
    else
        fail "$lang: the vault does not hold Sprint review's chosen role: $(grep -o '"ai_topic":{[^}]*}' "$notes" | head -3)"
    fi
}
