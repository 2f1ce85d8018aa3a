# The explorer's chrome by keyboard: each activity-bar item pressed by Space and what it shows
# read (its state "Selected"), the help menu opened by Space and its entries read; then the
# window narrowed under 635 px: the bottom bar's items, the More panel opened from it, its
# tiles walked and named, and the window widened again. Then a note open and the theme switched
# to dark by keyboard: its page and toolbar are read dark from the screen's pixels.

# The showing button of the name and its description ("Selected" when it is the current item).
button_state() {  # name...
    local o; o=$(FIND_TRIES=4 find_obj "push button" "$@") || { echo "absent"; return; }
    "$py" -c 'import json,sys; o=json.loads(sys.argv[1]); print(o["description"] or "-")' "$o"
}

# The median relative luminance (WCAG) of the screenshot's pixels inside a box, and of the
# pixels in the box where its named part lies (page: the note text's box; bar: the formatting
# toolbar's; panel: the side panel's). Prints "none" for a part that is not showing.
ch_luminance() {  # png dumpfile part
    "$py" - "$1" "$2" "$3" <<'PY'
import json, sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("RGB")
objs = [json.loads(l) for l in open(sys.argv[2])]
names = {"page": ("Note text", "笔记正文"), "bar": ("Formatting toolbar", "格式工具栏")}[sys.argv[3]]
boxes = [o for o in objs if o.get("name") in names and o["w"] > 40 and o["h"] > 20]
if not boxes:
    print("none"); sys.exit()
o = max(boxes, key=lambda b: b["w"] * b["h"])
def lin(c):
    c /= 255
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
vals = []
for y in range(o["y"] + 2, o["y"] + o["h"] - 2, 3):
    for x in range(o["x"] + 2, o["x"] + o["w"] - 2, 3):
        if 0 <= x < img.width and 0 <= y < img.height:
            r, g, b = img.getpixel((x, y))
            vals.append(0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b))
vals.sort()
print("%.3f" % vals[len(vals) // 2] if vals else "none")
PY
}

# The theme button pressed by Space until it reads the wanted mode (system, light, dark in turn):
# Shift+Tab from the search field back to it in the top bar.
ch_theme_to() {  # lang en zh
    local lang=$1 en=$2 zh=$3 name
    xdotool key Escape ctrl+p; sleep 0.3
    TAB_LIMIT=20 key_to shift+Tab "push button" "Theme: *" "主题：*" || { fail "$lang: Shift+Tab never reaches the theme button"; return 1; }
    for _ in 1 2 3 4; do
        name=$(name_of "$(focused)")
        case "$name" in "Theme: $en"|"主题：$zh") echo "[$lang] the theme button reads \"$name\""; return 0 ;; esac
        xdotool key space; sleep 2
    done
    fail "$lang: the theme button never read $en ($name)"; return 1
}

# A note open, the theme switched to dark by keyboard: the page and its toolbar turn dark
# (median luminance of their pixels under 0.05), the Insert menu pictured; light again after.
ch_dark() {  # lang
    local lang=$1 f page bar
    focus_window
    focus_row "$lang" "Roadmap" || return 1
    xdotool key Return; sleep 2.5
    ch_theme_to "$lang" Light 浅色 || return 1
    f="$out/$lang-theme-light.jsonl"
    "$py" "$dump" --app Skerrow --wait 5 --showing >"$f" 2>/dev/null; shot "$out/$lang-theme-light.png"
    page=$(ch_luminance "$out/$lang-theme-light.png" "$f" page); bar=$(ch_luminance "$out/$lang-theme-light.png" "$f" bar)
    echo "[$lang] light theme: page luminance $page, toolbar $bar"
    case "$page" in none) fail "$lang: no note text showing" ;; 0.[0-4]*) fail "$lang: the light theme's page is dark ($page)" ;; esac
    ch_theme_to "$lang" Dark 深色 || return 1
    sleep 1
    f="$out/$lang-theme-dark.jsonl"
    "$py" "$dump" --app Skerrow --wait 5 --showing >"$f" 2>/dev/null; shot "$out/$lang-theme-dark.png"
    page=$(ch_luminance "$out/$lang-theme-dark.png" "$f" page); bar=$(ch_luminance "$out/$lang-theme-dark.png" "$f" bar)
    echo "[$lang] dark theme: page luminance $page, toolbar $bar"
    case "$page" in 0.0[0-4]*) ;; *) fail "$lang: the dark theme's page is not dark ($page)" ;; esac
    case "$bar" in 0.0[0-4]*) ;; *) fail "$lang: the dark theme's toolbar is not dark ($bar)" ;; esac
    # The toolbar's Insert menu pictured on the dark theme (its buttons take no keyboard focus:
    # a click, as a user opens it).
    local insert; insert=$(FIND_TRIES=3 find_obj "push button" "Insert" "插入")
    if [ -n "$insert" ]; then
        click_obj "$insert"; sleep 0.5
        shot "$out/$lang-theme-dark-insert-menu.png"
        xdotool key Escape; sleep 0.5
    else
        fail "$lang: no Insert button on the toolbar"
    fi
    ch_theme_to "$lang" System 跟随系统
}

check_chrome() {  # lang
    local lang=$1
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    if unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" theme-unlock && find_obj "push button" "Tags" "标签" >/dev/null; then
        ch_dark "$lang"
    else
        fail "$lang: no vault opened for the theme step"
    fi
    stop_program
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
