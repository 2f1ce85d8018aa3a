# The calendar's day labels, seen from outside: in Chinese the lunar toggle ("农历") is pressed
# and the selected day moved on by keyboard (Down, a week a press) until a month view shows a
# Chinese New Year's Eve and New Year; their day cells are read over AT-SPI and must be the days
# the published lunar calendar gives. In English the lunar toggle is absent, and the US holiday
# toggle ("US") labels 1 January "New Year". In each month view shown, a day cell's description
# says it is highlighted exactly when its label is a festival, a holiday or a solar term (the
# lunar days 11 to 20 and the months' names were drawn as festivals).
# The calendar's header in each language, light then dark, at 1600 and 700 px wide: the year
# above the month is read over AT-SPI, its digits measured whole on the screenshot (no stroke
# on its box's top, bottom or right edge, as tall as the font draws them, not overlapped by the
# month) and at 4.5:1
# or more on its ground. Run with XVFB_SCREEN=1700x1000 so the wide window fits the screen.

prepare_calendar_lunar() { notes_vault; }

# The day cells' names in the showing tree, one a line ("2027年2月5日，除夕" / "February 5, 2027, ...").
cl_cells() {
    "$py" "$dump" --app Skerrow --wait 2 --showing --role "check box" 2>/dev/null | "$py" -c '
import json, re, sys
for l in sys.stdin:
    n = json.loads(l)["name"]
    if re.match(r"^(\d{4}年\d{1,2}月\d{1,2}日|[A-Z][a-z]+ \d{1,2}, \d{4})", n): print(n)'
}

# Of the cells, the ISO date of the one whose label is the text ("" when none shows).
cl_date_of() {  # cells label
    "$py" -c '
import datetime, re, sys
for n in sys.argv[1].splitlines():
    parts = re.split(r"，|, (?=[^0-9])", n)
    if sys.argv[2] not in parts[1:]: continue
    m = re.match(r"^(\d{4})年(\d{1,2})月(\d{1,2})日", n)
    if m: print(datetime.date(*map(int, m.groups())).isoformat()); break
    print(datetime.datetime.strptime(parts[0], "%B %d, %Y").date().isoformat()); break' "$1" "$2"
}

# The shown cells whose highlighting is wrong, one a line ("<name> | <description>"); prints the
# count of highlighted ones first.
cl_emphasis_faults() {
    "$py" "$dump" --app Skerrow --wait 2 --showing --role "check box" 2>/dev/null | "$py" -c '
import json, re, sys
marked = set("小寒 大寒 立春 雨水 惊蛰 春分 清明 谷雨 立夏 小满 芒种 夏至 小暑 大暑 立秋 处暑 白露 秋分 寒露 霜降 立冬 小雪 大雪 冬至".split())
marked |= set("春节 元宵节 龙抬头 端午节 七夕节 中元节 中秋节 重阳节 腊八节 小年 除夕".split())
marked |= {"New Year", "Valentine", "St.Patrick", "Juneteenth", "July 4", "Halloween", "Veterans", "Xmas Eve",
           "Christmas", "NewYearEve", "MLK Day", "Presidents", "Mother\x27s", "Memorial", "Father\x27s", "Labor Day",
           "Columbus", "ThanksGv"}
lit, faults = 0, []
for l in sys.stdin:
    n = json.loads(l)
    if not re.match(r"^(\d{4}年\d{1,2}月\d{1,2}日|[A-Z][a-z]+ \d{1,2}, \d{4})", n["name"]): continue
    parts = re.split(r"，|, (?=[^0-9])", n["name"])
    label = parts[1] if len(parts) > 1 and parts[1] not in ("今天", "today") else (parts[2] if len(parts) > 2 else "")
    on = bool(n["description"])
    lit += on
    if on != (label in marked): faults.append(n["name"] + " | " + n["description"])
print(lit)
print("\n".join(faults))'
}

check_calendar_lunar() {  # lang
    local lang=$1
    CHECK=calendar_lunar launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the vault did not open"; stop_program; return; }
    focus_window
    kpress "$lang" "push button" "Calendar" "日历"
    find_obj "push button" "Next month" "下个月" >/dev/null || { fail "$lang: the calendar month did not show"; stop_program; return; }

    local want label toggle other
    if [ "$lang" = zh ]; then toggle="农历"; other="US"; want="除夕"; else toggle="US"; other="Lunar"; want="New Year"; fi
    if showing_now "check box" "$other"; then
        fail "$lang: the calendar offers the \"$other\" toggle in this language"
    fi
    # The toggles and the day cells are checkable: read as check boxes.
    # The toggle and today's cell are clicked (the main search field's Tab chain meets the editor,
    # which keeps Tab, before the calendar); from the cell on the keyboard moves the days.
    press "$lang" "check box" "$toggle" || { stop_program; return; }

    # Down moves the selected day a week on, the month view following it.
    local today
    today=$("$py" -c '
import datetime, sys
d = datetime.date.today()
print("%d年%d月%d日*" % (d.year, d.month, d.day) if sys.argv[1] == "zh" else d.strftime("%B ") + "%d, %d*" % (d.day, d.year))' "$lang")
    press "$lang" "check box" "$today" || { stop_program; return; }
    local f; f=$(focused)
    case "$(name_of "$f")" in "${today%\*}"*) ;; *) fail "$lang: today's day cell took no focus ($(name_of "$f"))"; stop_program; return ;; esac
    # Chinese: two New Years running (the second needs the months to move on by keyboard);
    # English: the first 1 January.
    local cells eve day presses=0 found=0 wanted=1 previous=''
    [ "$lang" = zh ] && wanted=2
    local years=" 2025-01-29 2026-02-17 2027-02-06 2028-01-26 2029-02-13 2030-02-03 2031-01-23 2032-02-11 2033-01-31 2034-02-19 2035-02-08 2036-01-28 2037-02-15 2038-02-04 2039-01-24 2040-02-12 "
    while [ "$found" -lt "$wanted" ] && [ "$presses" -le 120 ]; do
        cells=$(cl_cells)
        eve=$(cl_date_of "$cells" "$want"); day=''
        [ "$lang" = zh ] && [ -n "$eve" ] && day=$(cl_date_of "$cells" "春节")
        if [ -n "$eve" ] && [ "$eve" != "$previous" ] && { [ "$lang" = en ] || [ -n "$day" ]; }; then
            found=$((found + 1)); previous=$eve
            echo "[$lang] after $presses Down presses: \"$want\" on $eve${day:+, 春节 on $day}"
            local emphasis lit
            emphasis=$(cl_emphasis_faults); lit=$(head -1 <<<"$emphasis")
            if [ -n "$(tail -n +2 <<<"$emphasis")" ]; then
                fail "$lang: highlighting wrong on: $(tail -n +2 <<<"$emphasis" | tr '\n' ';')"
            elif [ "${lit:-0}" -lt 1 ]; then fail "$lang: no day cell of the month says it is highlighted"
            else echo "[$lang] $lit day cells say they are highlighted, each a festival, holiday or solar term"; fi
            shot "$out/$lang-calendar-labels-$found.png"
            if [ "$lang" = zh ]; then
                case "$years" in *" $day "*) ;; *) fail "zh: 春节 shows on $day, no Chinese New Year" ;; esac
                [ "$("$py" -c 'import datetime,sys; print(datetime.date.fromisoformat(sys.argv[1]) + datetime.timedelta(days=1))' "$eve")" = "$day" ] ||
                    fail "zh: 除夕 ($eve) is not the day before 春节 ($day)"
            else
                case "$eve" in *-01-01) ;; *) fail "en: \"New Year\" shows on $eve" ;; esac
            fi
            continue
        fi
        # Four weeks a step: never more than a month, so no month view is passed over.
        xdotool key Down Down Down Down; presses=$((presses + 4))
        # Wait for the next month to show (within a month the cells' names stay the same).
        local tries=0
        while [ "$(cl_cells)" = "$cells" ] && [ $tries -lt 4 ]; do sleep 0.25; tries=$((tries + 1)); done
    done
    [ "$found" -ge "$wanted" ] || fail "$lang: $found of $wanted days labelled \"$want\" in $presses weeks"
    check_view "$lang" calendar-labels
    stop_program
    cl_header "$lang" light
    cl_header "$lang" dark
}

# The year above the month, at 1600 and 700 px wide in the theme.
cl_header() {  # lang light|dark
    local lang=$1 theme=$2 extra=""
    [ "$theme" = dark ] && extra=', "themeMode": "dark"'
    CHECK=calendar_lunar-header launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false$extra},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}"
    unlock_by_keyboard "$lang" "$(head -1 "$vault.password")" || { stop_program; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang $theme: the vault did not open"; stop_program; return; }
    focus_window
    local year; year=$(date +%Y)
    local width f png label
    for width in 1600 700; do
        xdotool windowsize "$wid" "$width" 900; sleep 2
        # Shown already after the first width (the button would close it again).
        FIND_TRIES=2 find_obj "push button" "Next month" "下个月" >/dev/null || kpress "$lang" "push button" "Calendar" "日历"
        # At 700 px the sidebar folds away: Ctrl+P calls it back.
        if ! FIND_TRIES=4 find_obj "push button" "Next month" "下个月" >/dev/null; then
            focus_window; xdotool key Escape ctrl+p; sleep 1.2
            FIND_TRIES=4 find_obj "push button" "Next month" "下个月" >/dev/null || kpress "$lang" "push button" "Calendar" "日历"
        fi
        if ! find_obj "push button" "Next month" "下个月" >/dev/null; then
            shot "$out/$lang-calendar-header-$theme-$width-missing.png"
            fail "$lang $theme $width: the calendar month did not show"; continue
        fi
        sleep 1
        f="$out/$lang-calendar-header-$theme-$width.jsonl"; png="$out/$lang-calendar-header-$theme-$width.png"
        "$py" "$dump" --app Skerrow --wait 3 --showing >"$f" 2>/dev/null
        shot "$png"
        label=$("$py" -c '
import json, sys
for l in open(sys.argv[1], encoding="utf-8"):
    o = json.loads(l)
    if o.get("role") == "label" and o.get("name") == sys.argv[2]: print(l.strip()); break' "$f" "$year")
        if [ -z "$label" ]; then fail "$lang $theme $width: no label reads the year $year above the month"; continue; fi
        read -r lx ly lw lh < <("$py" -c 'import json,sys; o=json.loads(sys.argv[1]); print(o["x"], o["y"], o["w"], o["h"])' "$label")
        "$py" - "$png" "$lx" "$ly" "$lw" "$lh" "$f" <<'PY' || fail "$lang $theme $width: the year above the month is cut"
import json, sys
from collections import Counter
from PIL import Image
png, x, y, w, h, dump = sys.argv[1], *map(int, sys.argv[2:6]), sys.argv[6]
im = Image.open(png).convert("RGB")
box = im.crop((x, y, x + w, y + h))
ground = Counter(box.getdata()).most_common(1)[0][0]
far = lambda p: sum(abs(a - b) for a, b in zip(p, ground)) > 120
rows = [r for r in range(h) if any(far(box.getpixel((c, r))) for c in range(w))]
cols = [c for c in range(w) if any(far(box.getpixel((c, r))) for r in range(h))]
problems = []
if not rows: problems.append("no ink in the label's box")
else:
    ink_h = rows[-1] - rows[0] + 1
    print("    the year's box %dx%d at (%d, %d); its digits %d px tall, rows %d-%d, columns %d-%d" % (w, h, x, y, ink_h, rows[0], rows[-1], cols[0], cols[-1]))
    if rows[0] == 0 or rows[-1] == h - 1: problems.append("strokes touch the box's top or bottom")
    # The text starts at the box's left edge; one cut short runs into its right edge.
    if cols[-1] == w - 1: problems.append("strokes touch the box's right edge")
    if ink_h < 7: problems.append("digits only %d px tall" % ink_h)
# The month's title below must not cover the year.
for l in open(dump, encoding="utf-8"):
    o = json.loads(l)
    if o.get("role") == "push button" and ("double-click to pick a month" in o.get("name", "") or "双击选择月份" in o.get("name", "")):
        if o["y"] < y + h - 1 and o["x"] < x + w and o["x"] + o["w"] > x:
            problems.append("the month's title (y %d) overlaps the year (bottom %d)" % (o["y"], y + h))
        print("    the month's title: %r at y %d, %d high" % (o["name"], o["y"], o["h"]))
        break
if problems: print("    " + "; ".join(problems)); sys.exit(1)
PY
        need_contrast "$lang" "$theme $width px: the year above the month" "$png" "$lx" "$ly" "$lw" "$lh"
    done
    stop_program
}
