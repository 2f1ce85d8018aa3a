# Views that no other walk pictures in dark, in both languages: the tag tree, the tag-path
# tree, the Topics board, the tag palette and the tag centre in the dark theme. On the board the lane bands' role icons are read
# from the screen's pixels: each stands out at least 3:1 from its band.
# Budget: 70 s a language.

prepare_look_dark() { notes_vault; }

# The largest contrast ratio (WCAG) inside each named lane band's icon square (its left 28 px)
# against the band's own colour there, one "name ratio" line each.
ld_lane_icons() {  # png dumpfile
    "$py" - "$1" "$2" <<'PY'
import json, sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("RGB")
objs = [json.loads(l) for l in open(sys.argv[2])]
def lum(c):
    def lin(v):
        v /= 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = c
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)
def ratio(a, b):
    la, lb = sorted((lum(a), lum(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)
for o in objs:
    if o.get("role") != "list" or "(" not in (o.get("name") or ""):
        continue
    # The band stands just above the lane's list.
    top, left = o["y"] - 26, o["x"]
    if top < 0:
        continue
    band = img.getpixel((left + 60, top + 3))
    best = 1.0
    for y in range(top, top + 24):
        for x in range(left + 2, left + 28):
            if 0 <= x < img.width and 0 <= y < img.height:
                best = max(best, ratio(img.getpixel((x, y)), band))
    print("%s %.2f" % (o["name"].replace(" ", "_"), best))
PY
}

check_look_dark() {  # lang
    local lang=$1
    local dir="$out/look-$lang"
    rm -rf "$dir" "$dir.password"
    cp -r "$vault" "$dir"; cp "$vault.password" "$dir.password"
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"dark\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"},
 \"ui_editor\": {\"navPrefs\": {\"lastActivity\": \"library\", \"viewPrefs\": {\"all\": \"tagTree\"}}}"
    unlock_by_keyboard "$lang" "$(head -1 "$dir.password")" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { shot "$out/$lang-look-no-vault.png"; fail "$lang: no vault opened"; stop_program; return; }
    sleep 1

    xdotool key ctrl+f; sleep 0.3
    if tab_to tree "Tags" "标签"; then open_all; else fail "$lang: Tab never reaches the tag-path tree"; fi
    check_view "$lang" look-dark-tag-paths

    kpress "$lang" "push button" "Tags" "标签"
    xdotool key ctrl+f; sleep 0.3
    if tab_to tree "Tags" "标签"; then open_all; else fail "$lang: Tab never reaches the tag tree"; fi
    check_view "$lang" look-dark-tags

    kpress "$lang" "push button" "Topics" "主题"
    sleep 1.5
    check_view "$lang" look-dark-topics
    local lines; lines=$(ld_lane_icons "$out/$lang-look-dark-topics.png" "$out/$lang-look-dark-topics.jsonl")
    [ -n "$lines" ] || fail "$lang: the Topics board shows no lane"
    echo "[$lang] lane icons against their bands: $(echo "$lines" | tr '\n' ' ')"
    echo "$lines" | while read -r name r; do
        awk -v r="$r" 'BEGIN { exit !(r < 3.0) }' && echo "FAIL: $lang: the lane icon of $name stands out only $r:1 from its band"
    done | grep -q FAIL && fail "$lang: a lane icon does not stand out from its band in dark"

    # Ctrl+Shift+T opens the tag palette; Enter on its first row opens the tag centre.
    xdotool key Escape Escape ctrl+shift+t; sleep 1
    find_obj "text" "Search tags…" "搜索标签…" >/dev/null || fail "$lang: Ctrl+Shift+T opens no tag palette"
    check_view "$lang" look-dark-tag-palette
    xdotool key Return; sleep 1.5
    check_view "$lang" look-dark-tag-centre
    stop_program
}
