# The explorer's chrome by keyboard: each activity-bar item pressed by Space and what it shows
# read (its state "Selected"), the help menu opened by Space and its entries read; then the
# window narrowed under 635 px: the bottom bar's items, the More panel opened from it, its
# tiles walked and named, and the window widened again.

# The showing button of the name and its description ("Selected" when it is the current item).
button_state() {  # name...
    local o; o=$(FIND_TRIES=4 find_obj "push button" "$@") || { echo "absent"; return; }
    "$py" -c 'import json,sys; o=json.loads(sys.argv[1]); print(o["description"] or "-")' "$o"
}

check_chrome() {  # lang
    local lang=$1
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: no vault opened"; stop_program; return; }
    sleep 1
    local en zh name i
    local items_en=("Calendar" "Tags" "Topics" "Library") items_zh=("日历" "标签" "主题" "笔记库")
    for i in "${!items_en[@]}"; do
        en=${items_en[$i]}; zh=${items_zh[$i]}
        xdotool key Escape ctrl+f; sleep 0.3
        if TAB_LIMIT=50 tab_to "push button" "$en" "$zh"; then
            xdotool key space; sleep 1.2
            check_view "$lang" "activity-$en"
            echo "[$lang] activity bar $en: $(button_state "$en" "$zh")"
            case "$(button_state "$en" "$zh")" in Selected|已选中) ;; *) fail "$lang: Space on $en did not select it" ;; esac
        else
            fail "$lang: Tab never reaches the activity bar's $en"
        fi
    done
    # The help menu.
    xdotool key Escape ctrl+f; sleep 0.3
    if TAB_LIMIT=50 tab_to "push button" "Help" "帮助"; then
        local items; items=$(menu_after "$out/$lang-help-menu.jsonl" space)
        shot "$out/$lang-help-menu.png"
        echo "[$lang] the help menu: $items"
        [ -n "$items" ] || fail "$lang: Space on Help opens no menu"
        case "$items" in *"<unnamed"*) fail "$lang: the help menu has an entry without a name" ;; esac
        xdotool key Escape; sleep 0.4
    else
        fail "$lang: Tab never reaches Help"
    fi

    # Narrow: the bottom bar and the More panel.
    focus_window
    xdotool windowsize "$wid" 600 820; sleep 2
    check_view "$lang" narrow
    local bottom; bottom=$(names_in "$out/$lang-narrow.jsonl" "push button" | tr ',' '\n' | sed 's/^ //' |
        grep -xE 'Library|Calendar|Tags|Topics|More|笔记库|日历|标签|主题|更多' | tr '\n' ',' | sed 's/,$//')
    echo "[$lang] narrow (600 px): bottom bar items: $bottom"
    has_obj "$out/$lang-narrow.jsonl" "push button" "More" "更多" || fail "$lang: no More item in the narrow bottom bar"
    xdotool key Escape ctrl+f; sleep 0.3
    if TAB_LIMIT=60 tab_to "push button" "More" "更多"; then
        xdotool key space; sleep 1.5
        check_view "$lang" more-panel
        echo "[$lang] More panel: $(names_in "$out/$lang-more-panel.jsonl" "push button" | tr ',' '\n' | sed 's/^ //' | grep -vxE 'Library|Calendar|Tags|Topics|More|笔记库|日历|标签|主题|更多' | tr '\n' ';' | cut -c1-400)"
        walk_tabs "$lang" more-panel 30
        has_obj "$out/$lang-more-panel.jsonl" "push button" "Vault Center" "库中心" || fail "$lang: the More panel shows no Vault Center tile"
        if tab_to "push button" "Vault Center" "库中心"; then
            xdotool key space; sleep 1.5
            showing_now label "Vault Security" "库安全" "Data" "数据" && echo "[$lang] the More panel's Vault Center opens the centre" ||
                fail "$lang: the More panel's Vault Center tile opened nothing"
            xdotool key Escape; sleep 0.8
        fi
    else
        fail "$lang: Tab never reaches the bottom bar's More"
    fi
    xdotool windowsize "$wid" 1200 780; sleep 1.5
    showing_now "push button" "Help" "帮助" && echo "[$lang] wide again: the activity bar is back" || fail "$lang: the activity bar did not come back when wide"
    stop_program
}

prepare_chrome() { notes_vault; }
