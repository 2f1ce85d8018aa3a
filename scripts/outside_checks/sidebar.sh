# The window's chrome under both themes: two notes opened from the list into tabs; the tab
# strip's background is read from the screen against the theme (light at the start), the top
# bar's theme button is pressed by keyboard until it says Dark, and the strip must then be dark
# while the active tab keeps its note's paper (the page under it; the paper does not follow the
# theme).

sb_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }  # lang en zh

prepare_sidebar() {
    sb_vault="$out/sidebar-vault"
    rm -rf "$sb_vault"
    cat >"$out/sidebar-spec.json" <<'JSON'
{"notes": [{"title": "Harbour log", "body": "Tides and boats"},
 {"title": "Night shift", "body": "Written after dark"}]}
JSON
    make_vault "$sb_vault" "sidebar pw" "$out/sidebar-spec.json"
}

# The colour at a point of the screenshot, as "#rrggbb", and its relative luminance.
sb_pixel() {  # png x y
    "$py" -c '
import sys
from PIL import Image
r, g, b = Image.open(sys.argv[1]).convert("RGB").getpixel((int(sys.argv[2]), int(sys.argv[3])))
lin = lambda c: c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
l = 0.2126 * lin(r / 255) + 0.7152 * lin(g / 255) + 0.0722 * lin(b / 255)
print("#%02x%02x%02x %.3f" % (r, g, b, l))' "$@"
}
# The active tab's box: "x y w h".
sb_active_tab() {
    "$py" "$dump" --app Skerrow --wait 3 --showing --role "page tab" 2>/dev/null | "$py" -c '
import json, sys
for o in map(json.loads, sys.stdin):
    if "selected" in o["states"] and "w" in o:
        print(o["x"], o["y"], o["w"], o["h"]); break'
}
sb_more_button() {
    local o; o=$(FIND_TRIES=6 find_obj "push button" "More Options" "更多选项") || return 1
    "$py" -c 'import json,sys; o=json.loads(sys.argv[1]); print(o["x"], o["y"], o["w"], o["h"])' "$o"
}
# Reads the strip: its background just left of the more button, and the active tab's paper.
sb_read_strip() {  # lang label
    local lang=$1 label=$2 png="$out/$1-sidebar-$2.png"
    sleep 1; shot "$png"
    local tab more; tab=$(sb_active_tab); more=$(sb_more_button)
    if [ -z "$tab" ] || [ -z "$more" ]; then fail "$lang: no active tab or more button to read ($label)"; return 1; fi
    read -r tx ty tw th <<<"$tab"; read -r mx my mw mh <<<"$more"
    strip=$(sb_pixel "$png" $((mx - 6)) $((my + 3)))
    paper=$(sb_pixel "$png" $((tx + tw / 2)) $((ty + th - 4)))
    page=$(sb_pixel "$png" $((tx + tw / 2)) $((ty + th + 400)))
    echo "[$lang] $label: strip background ${strip% *} (luminance ${strip#* }), active tab paper ${paper% *}, page ${page% *}"
}
sb_dark() { "$py" -c 'import sys; sys.exit(0 if float(sys.argv[1]) < 0.2 else 1)' "${1#* }"; }

check_sidebar() {  # lang
    local lang=$1
    CHECK=sidebar launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false, \"enableMultiTab\": true, \"themeMode\": \"light\"},
 \"vault_registry\": {\"recents\": [\"$sb_vault\"], \"lastUsed\": \"$sb_vault\"}"
    unlock_by_keyboard "$lang" "sidebar pw" sidebar-unlock || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return; }
    sleep 1
    local n
    for n in 1 2; do
        xdotool key Escape ctrl+f; sleep 0.3
        TAB_LIMIT=30 tab_to "list item" "*" || { fail "$lang: Tab never reaches the note list"; break; }
        xdotool key Home; for _ in $(seq $((n - 1))); do xdotool key Down; done; xdotool key Return; sleep 1.5
    done
    # Light: a light strip.
    sb_read_strip "$lang" light || { stop_program; return; }
    local light_paper=$paper
    sb_dark "$strip" && fail "$lang: the strip is dark under the light theme (${strip% *})"

    # The theme button by keyboard until it says Dark.
    local want; want=$(sb_say "$lang" "Theme: Dark" "主题：深色")
    # Ctrl+F lands in the editor's find field, which the top bar follows, or in the list's
    # search, which it comes before (Tab in the editor indents, so the walk must not pass it).
    xdotool key Escape Escape ctrl+f; sleep 0.5
    local way=Tab
    case "$(name_of "$(focused)")" in Find|查找) ;; *) way=shift+Tab ;; esac
    if TAB_LIMIT=40 key_to "$way" "push button" "Theme: *" "主题：*"; then
        for _ in 1 2 3; do
            [ "$(name_of "$(focused)")" = "$want" ] && break
            xdotool key space; sleep 1.2
        done
        echo "[$lang] the theme button says \"$(name_of "$(focused)")\""
        [ "$(name_of "$(focused)")" = "$want" ] || fail "$lang: the theme button never says $want"
    else
        fail "$lang: Tab never reaches the theme button"
    fi
    sb_read_strip "$lang" dark || { stop_program; return; }
    sb_dark "$strip" || fail "$lang: the strip stays light under the dark theme (${strip% *})"
    # The note's light paper shows as a dark one of its hue under the dark theme, the page and
    # its tab alike.
    sb_dark "$paper" || fail "$lang: the active tab's light paper stays light under the dark theme (${light_paper% *} to ${paper% *})"

    [ "${paper% *}" = "${page% *}" ] || fail "$lang: the active tab (${paper% *}) does not continue the page (${page% *})"
    stop_program
}
