# The Topics activity by keyboard: the topic board's dock, header and lanes read over the
# accessibility tree, a dock chip chosen, a note's role changed from its row menu's
# "Classify as..." and its stored "ai_topic" read back from the vault, and the timeline with
# its periods (no "AI Summary" and "AI not configured" while AI is off). Then with AI on
# against the stand-in (tests/support/ai_standin.py on loopback): the lanes as the AI classified
# them, an insight, discovery applied to one cluster (read back from the vault) and the
# timeline's "AI Summary".

prepare_topics() { notes_vault; }

# Ctrl+P puts the focus in the search field from anywhere (Ctrl+F in an editor is its Find).
# TP_FORCE_CLICK=1 takes the click path at once (the path a busy machine takes).
tp_search() { xdotool key Escape Escape ctrl+p; sleep 0.4; }
tp_kpress() {  # lang role name...
    local lang=$1; shift
    tp_search
    TP_CLICKED=''
    if [ -z "${TP_FORCE_CLICK:-}" ] && TAB_LIMIT=60 tab_to "$@"; then xdotool key space; sleep 0.8; return 0; fi
    # On a busy machine the focus can trail Tab too far behind; a click takes the keyboard to
    # the view it shows.
    echo "[$lang] Tab does not reach the $1 \"$2\" from the search field; clicking it"
    TP_CLICKED=1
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
    # The board stands between the search field and the activity bar: Shift+Tab from Topics; a
    # click put the keyboard on the board's first control, before the chips.
    local first=shift+Tab then=Tab
    if [ -n "$TP_CLICKED" ]; then
        echo "[$lang] the click on Topics took the keyboard to: $(describe_focus)"
        first=Tab then=shift+Tab
    fi
    if TAB_LIMIT=40 key_to $first filler "Cooking (3)" || TAB_LIMIT=60 key_to $then filler "Cooking (3)"; then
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

    # AI off: the insight panel says so.
    if TAB_LIMIT=40 key_to shift+Tab "check box" "AI Insights" "AI 洞察" || TAB_LIMIT=40 key_to Tab "check box" "AI Insights" "AI 洞察"; then
        xdotool key space; sleep 0.8
        check_view "$lang" topic-insight-off
        has_obj "$out/$lang-topic-insight-off.jsonl" label "AI not configured" "AI 未配置" ||
            fail "$lang: with AI off the insight panel does not say AI not configured"
        xdotool key space; sleep 0.5
    else
        fail "$lang: Tab never reaches the AI Insights toggle"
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
    check_topics_ai "$lang"
}

# AI on, against the stand-in on loopback.
check_topics_ai() {  # lang
    local lang=$1
    local dir="$out/topics-ai-$lang"
    rm -rf "$dir" "$dir.password"
    cp -r "$vault" "$dir"; cp "$vault.password" "$dir.password"
    local urlfile="$out/ai-stub-$lang.url"
    "$py" "$root/tests/support/ai_standin.py" --port 0 --delay 0.05 >"$urlfile" 2>"$out/ai-stub-$lang.err" &
    local stub=$!
    own_pid "$stub"
    local _
    for _ in $(seq 50); do [ -s "$urlfile" ] && break; sleep 0.1; done
    local url; url=$(head -1 "$urlfile")
    [ -n "$url" ] || { fail "$lang: the AI stand-in did not start"; end_pid "$stub"; return; }
    # Chinese runs dark, on dark paper.
    local theme=''
    [ "$lang" = zh ] && theme=', "themeMode": "dark", "editor": {"paperColorHex": "#1E1E1E", "fontColor": "#E0E0E0"}'
    local ai="\"ai\": {\"enabled\": true, \"providerType\": \"custom\", \"apiKey\": \"sk-standin-walk-0001\", \"baseUrl\": \"${url}v1\", \"model\": \"stand-in\", \"embeddingModel\": \"stand-in-embed\"}"
    CHECK=topics-ai launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, $ai$theme},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$dir.password")" || { stop_program; end_pid "$stub"; return; }
    find_obj "push button" "Topics" "主题" >/dev/null || { fail "$lang: no Topics activity (AI on)"; stop_program; end_pid "$stub"; return; }
    sleep 1
    tp_kpress "$lang" "push button" "Topics" "主题"
    # The background classification (one chunk of Work's three notes) has landed once Ideas shows.
    find_obj list "$(tp_say "$lang" "Ideas (1)" "灵感 (1)")" >/dev/null || echo "[$lang] no Ideas lane yet"
    sleep 0.5
    check_view "$lang" topic-board-ai
    local f="$out/$lang-topic-board-ai.jsonl"
    # The stand-in calls Sprint review an idea (the rules said project).
    has_obj "$f" list "$(tp_say "$lang" "Ideas (1)" "灵感 (1)")" || fail "$lang: with AI on Sprint review is not in the Ideas lane"
    has_obj "$f" list "$(tp_say "$lang" "Projects (1)" "项目 (1)")" || fail "$lang: with AI on no Projects lane with one note"

    # The insight: the toggle, then its refresh button asks the AI. From the bar it is behind
    # (Shift+Tab); after a click on Topics the keyboard is on the board's first control, before it.
    local back=shift+Tab ahead=Tab
    [ -n "$TP_CLICKED" ] && { back=Tab; ahead=shift+Tab; }
    if TAB_LIMIT=40 key_to $back "check box" "AI Insights" "AI 洞察" || TAB_LIMIT=40 key_to $ahead "check box" "AI Insights" "AI 洞察"; then
        xdotool key space; sleep 0.8
        if TAB_LIMIT=30 key_to Tab "push button" "Refresh" "刷新" || TAB_LIMIT=30 key_to shift+Tab "push button" "Refresh" "刷新"; then xdotool key space; sleep 2
        else fail "$lang: Tab does not reach the insight's Refresh"; fi
        check_view "$lang" topic-insight-ai
        has_obj "$out/$lang-topic-insight-ai.jsonl" label "These notes plan the work*" ||
            fail "$lang: the insight panel does not show the stand-in's insight"
        shot "$out/$lang-topic-insight.png"
    else
        fail "$lang: Tab never reaches the AI Insights toggle (AI on)"
    fi

    # The timeline's AI Summary of a period.
    if TAB_LIMIT=40 key_to shift+Tab "check box" "Topic Timeline" "主题时间线" || TAB_LIMIT=40 key_to Tab "check box" "Topic Timeline" "主题时间线"; then
        xdotool key space; sleep 1.5
        if TAB_LIMIT=40 key_to Tab "push button" "AI Summary*" "AI 总结*"; then
            xdotool key space; sleep 2
            check_view "$lang" topic-timeline-ai
            has_obj "$out/$lang-topic-timeline-ai.jsonl" label "✦ A phase of planning*" ||
                fail "$lang: the timeline shows no AI Summary from the stand-in"
            shot "$out/$lang-topic-timeline-ai.png"
        else
            fail "$lang: Tab never reaches an AI Summary button"
        fi
    else
        fail "$lang: Tab never reaches the Topic Timeline tab (AI on)"
    fi
    # Back to the board for discovery.
    TAB_LIMIT=40 key_to shift+Tab "check box" "Topic Board" "主题看板" && { xdotool key space; sleep 1.2; } ||
        fail "$lang: Shift+Tab never reaches the Topic Board tab"
    # Discovery: the dock's compass, the clusters, one applied.
    echo "[$lang] focus on the board again: $(describe_focus)"
    if TAB_LIMIT=40 key_to Tab "push button" "Discover Topics" "发现主题" || TAB_LIMIT=40 key_to shift+Tab "push button" "Discover Topics" "发现主题"; then
        xdotool key space; sleep 2.5
        check_view "$lang" topic-discovery
        local d="$out/$lang-topic-discovery.jsonl"
        has_obj "$d" label "Work cluster" || fail "$lang: discovery shows no Work cluster"
        has_obj "$d" label "Cooking cluster" || fail "$lang: discovery shows no Cooking cluster"
        has_obj "$d" label "100%" "88%" || fail "$lang: the clusters show no confidence"
        shot "$out/$lang-topic-discovery.png"
        local apply; apply=$(tp_say "$lang" "Create tag & assign to notes: Work cluster" "创建标签并分配给笔记: Work cluster")
        if TAB_LIMIT=20 key_to Tab "push button" "$apply"; then
            xdotool key space; sleep 1.5
            check_view "$lang" topic-discovery-applied
            has_obj "$out/$lang-topic-discovery-applied.jsonl" label "1 tag(s) applied" "已应用 1 个标签" ||
                fail "$lang: applying the Work cluster does not say 1 tag(s) applied"
            shot "$out/$lang-topic-discovery-applied.png"
        else
            fail "$lang: Tab never reaches the Work cluster's add button"
        fi
        xdotool key Escape; sleep 0.8
        echo "[$lang] focus after closing discovery: $(describe_focus)"
    else
        fail "$lang: Tab never reaches Discover Topics"
    fi
    stop_program
    end_pid "$stub"

    local notes="$out/$lang-topics-ai.notes"
    "$bench" --check --vault "$dir" --password-file "$dir.password" --notes-out "$notes" >"$notes.check.json" 2>"$notes.check.err"
    local t tagged=0
    for t in "Roadmap" "Sprint review" "Standup notes"; do
        if grep "\"$t\"" "$notes" | grep -q '"Work cluster"'; then tagged=$((tagged + 1))
        else fail "$lang: the vault's $t does not carry the tag Work cluster"; fi
    done
    grep '"Pasta"' "$notes" | grep -q '"Work cluster"' && fail "$lang: Pasta got the Work cluster tag"
    echo "[$lang] $tagged of the vault's 3 Work notes carry the discovered tag Work cluster"
}
