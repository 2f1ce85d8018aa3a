# The note graph: a vault of linked notes (Hub links four notes, Beta and Gamma link each other,
# Loner links nobody). Graph is reached on the activity bar by Tab and pressed with Space; the
# page's view is read over the accessibility tree ("Note graph", a list item per note with its
# link counts) against the links made; a double click on Beta closes the page and opens Beta in
# the editor. While the graph shows, none of the note page's controls reads as showing; closed, they
# come back with the keyboard on Graph. Opened again (Beta current), the statistics card is read against the links made,
# "Current" and depth 1 leave three notes, a title search counts and steps by Enter, the settings
# pick pills and colours by tag, the Work tag dims the untagged notes, a right click shows a note
# card, a 600-pixel window has the overflow menu and its settings sheet, and Escape closes. Opened
# once more, the Tag Map counts the vault's tag, switches Tree and Free, has its own narrow menu,
# and the Work tag found by its search and double-clicked closes the page onto Work's notes. A generated vault of 300 linked notes is
# pictured in dots and pills and in each colour mode with its hub hovered (light in English, dark
# in Chinese), also early while its layout may still run: its first frame shows a layout tick,
# its labels zoomed out stay whole and apart, its tag legend's colours differ; and a vault
# without notes shows the empty state.

gr_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }  # lang en zh
gr_dir() { echo "$out/graph-$1-$2"; }  # lang which

gr_make() {  # lang
    local small big empty; small=$(gr_dir "$1" small); big=$(gr_dir "$1" big); empty=$(gr_dir "$1" empty)
    rm -rf "$small" "$big" "$empty"
    cat >"$out/graph-small.json" <<'JSON'
{"notes": [{"title": "Hub", "body": "Hub links [[Alpha]], [[Beta]], [[Gamma]] and [[Delta]].", "tags": ["Work"]},
 {"title": "Alpha", "body": "Alpha stands alone but is linked."},
 {"title": "Beta", "body": "Beta answers [[Gamma]]. The word Betaword is here.", "tags": ["Work"]},
 {"title": "Gamma", "body": "Gamma answers [[Beta]]."},
 {"title": "Delta", "body": "Delta links [[Delta]] itself."},
 {"title": "Loner", "body": "Loner links nobody."}]}
JSON
    "$py" - "$out/graph-big.json" <<'PY'
import json, random, sys
random.seed(5)
tags = ["Garden", "Ideas", "Work", "Travel", "Home"]
n = 300
notes = []
for i in range(n):
    links = set()
    for _ in range(random.choice([0, 1, 1, 2, 3])):
        links.add(random.randrange(12) if random.random() < 0.5 else random.randrange(n))
    body = "Note %d. " % i + " ".join("[[Topic %d]]" % j for j in sorted(links) if j != i)
    notes.append({"title": "Topic %d" % i, "body": body, "tags": [tags[i % 5]],
                  "created": 1700000000000 + i * 86400000, "updated": 1700000000000 + i * 86400000})
json.dump({"notes": notes}, open(sys.argv[1], "w"))
PY
    echo '{"notes": []}' >"$out/graph-empty.json"
    make_vault "$small" "graph pw" "$out/graph-small.json"
    make_vault "$big" "graph pw" "$out/graph-big.json"
    make_vault "$empty" "graph pw" "$out/graph-empty.json"
}

# Launches on the vault and opens it; the theme is dark in Chinese.
gr_open_vault() {  # lang which
    local lang=$1 dir; dir=$(gr_dir "$1" "$2")
    local theme=''; [ "$lang" = zh ] && theme=', "themeMode": "dark"'
    rm -f "$(gr_probe "$lang" "$2")"
    LAUNCH_ENV="SKERROW_GRAPH_PROBE=$(gr_probe "$lang" "$2")" CHECK=graph-$2 launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false$theme},
 \"vault_registry\": {\"recents\": [\"$dir\"], \"lastUsed\": \"$dir\"}"
    unlock_by_keyboard "$lang" "graph pw" "graph-$2-unlock" || return 1
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: the $2 vault did not open"; stop_program; return 1; }
    focus_window; sleep 4  # the link index is built at the first opening
}

# Graph on the activity bar by Tab and Space; the view must show.
gr_open_graph() {  # lang
    local lang=$1
    xdotool key Escape ctrl+f; sleep 0.3
    if ! TAB_LIMIT=50 tab_to "push button" "Graph" "知识图谱"; then fail "$lang: Tab never reaches the activity bar's Graph"; return 1; fi
    xdotool key space; sleep 1  # the page is awaited below
    FIND_TRIES=8 find_obj list "Note graph" "知识图谱" >/dev/null || { shot "$out/$lang-graph-not-open.png"; fail "$lang: Space on Graph shows no note graph"; return 1; }
}

# The description of the showing label named the text (a statistic's number).
gr_value() {  # dumpfile name
    "$py" -c '
import json, sys
for o in map(json.loads, open(sys.argv[1])):
    if o["role"] == "label" and o["name"] == sys.argv[2] and o["description"]:
        print(o["description"]); break' "$1" "$2"
}
# The name of the showing object whose name starts with the text.
gr_named() {  # dumpfile prefix
    "$py" -c '
import json, sys
for o in map(json.loads, open(sys.argv[1])):
    if o["name"].startswith(sys.argv[2]):
        print(o["name"]); break' "$1" "$2"
}
gr_dump() { "$py" "$dump" --app Skerrow --wait 3 --showing >"$1" 2>/dev/null; }
# Tab until the focus is on an object of any role with the name (English, Chinese).
gr_tab_name() {  # lang en zh
    local want; want=$(gr_say "$1" "$2" "$3")
    for _ in $(seq 40); do
        [ "$(name_of "$(focused)")" = "$want" ] && return 0
        xdotool key Tab; sleep 0.2
    done
    return 1
}
# A display setting picked by keyboard in the open panel or sheet: the drop-down (read over the
# accessibility tree by its current choice) reached by Tab, Home, then Down the given times.
gr_setting() {  # lang what downs
    local names
    if [ "$2" = shape ]; then names=("Dots (sized by links)" "圆点（按链接数缩放）" "Pills (uniform · titled)" "药丸（等大·显示标题）")
    else names=(Default 默认 "By Tag" 按标签 "By Link Count" 按链接数 "By Created Date" 按创建日期); fi
    if ! TAB_LIMIT=30 tab_to "combo box" "${names[@]}"; then fail "$1: Tab never reaches the $2 setting"; return 1; fi
    xdotool key Home; sleep 0.4
    for _ in $(seq "$3"); do xdotool key Down; sleep 0.4; done
}

# The nodes of the view as "title: description" lines, in node order.
gr_nodes() {  # dumpfile
    "$py" -c '
import json, sys
objs = [json.loads(l) for l in open(sys.argv[1])]
graph = [o for o in objs if o["role"] == "list" and o["name"] in ("Note graph", "知识图谱")]
if graph:
    p = graph[0]["path"] + "."
    for o in objs:
        if o["role"] == "list item" and o["path"].startswith(p):
            print("%s: %s" % (o["name"], o["description"]))' "$1"
}

# The view's frames as it writes them (SKERROW_GRAPH_PROBE, one file a vault): a "settled" line
# comes once a layout and its fit have ended. Waits until there are more of them than the count
# given (a bound that only catches a hang).
gr_probe() { echo "$out/graph-probe-$1-$2.jsonl"; }  # lang which
gr_settled_count() { local n; n=$(grep -ac '"settled"' "$(gr_probe "$1" "$2")" 2>/dev/null); echo "${n:-0}"; }
gr_wait_settled() {  # lang which count-before
    local _
    for _ in $(seq 150); do
        [ "$(gr_settled_count "$1" "$2")" -gt "$3" ] && return 0
        sleep 0.1
    done
    return 1
}
gr_settled_line() { grep -a '"settled"' "$(gr_probe "$1" "$2")" 2>/dev/null | tail -n 1; }

# The frames the view drew (SKERROW_GRAPH_PROBE), read back: the first frame showing nodes must
# show places the layout's ticks gave, not the origin (-1) or the start places (0).
gr_first_frame() {  # probefile
    "$py" -c '
import json, sys
for line in open(sys.argv[1]):
    f = json.loads(line)
    if f["nodes"] and f["count"] > 0:
        print(f["ticks"]); break' "$1"
}
# The newest settled frame'"'"'s labels: "zoom drawn cut overlapping", where cut counts labels whose
# text is not the title (the titles are short) and overlapping those over another by more than
# a pixel each way.
gr_label_check() {  # probefile
    "$py" -c '
import json, sys
last = None
for line in open(sys.argv[1]):
    f = json.loads(line)
    if "labels" in f: last = f
if last is None: print("none"); sys.exit()
ls = last["labels"]
cut = sum(1 for l in ls if l["text"] != l["title"])
def over(a, b):
    return min(a["x"] + a["w"], b["x"] + b["w"]) - max(a["x"], b["x"]) > 2 and min(a["y"] + a["h"], b["y"] + b["h"]) - max(a["y"], b["y"]) > 2
ov = sum(1 for i, a in enumerate(ls) if any(over(a, b) for j, b in enumerate(ls) if i != j))
print("%.2f %d %d %d" % (last["scale"], len(ls), cut, ov))' "$1"
}
# The legend's dots read off a screenshot: the hue of each entry's dot, in the legend's order.
gr_legend_hues() {  # dumpfile png
    "$py" -c '
import colorsys, json, sys
from PIL import Image
legend = None
for o in map(json.loads, open(sys.argv[1])):
    if o["name"] in ("Legend", "图例") and "x" in o: legend = o; break
if legend is None: sys.exit()
names = [n for n in legend["description"].replace("、", ", ").split(", ") if n]
img = Image.open(sys.argv[2]).convert("RGB")
out = []
for i, name in enumerate(names):
    r, g, b = img.getpixel((legend["x"] + 4, legend["y"] + 25 + 15 * i))
    h, l, s = colorsys.rgb_to_hls(r / 255, g / 255, b / 255)
    out.append("%s=%d" % (name, round(h * 360)))
print(" ".join(out))' "$1" "$2"
}

check_graph() {  # lang
    local lang=$1
    gr_make "$lang"

    # 1. The small vault: nodes and their link counts over the accessibility tree.
    gr_open_vault "$lang" small || return
    local settled; settled=$(gr_settled_count "$lang" small)
    gr_open_graph "$lang" || { stop_program; return; }
    gr_wait_settled "$lang" small "$settled" || fail "$lang: the small graph's layout never settled"
    check_view "$lang" graph-small
    local f="$out/$lang-graph-small.jsonl" got want
    got=$(gr_nodes "$f" | sort)
    echo "[$lang] the graph's nodes:"; echo "$got" | sed 's/^/    /'
    # Hub links four; the mutual pair is one edge, in the direction of whichever of Beta and Gamma
    # the list holds first; Delta's self link counts once out and once in; Loner has none.
    local alt
    if [ "$lang" = zh ]; then
        want=$(printf '%s\n' "Alpha: 0 条链出，1 条链入" "Beta: 1 条链出，1 条链入" "Delta: 1 条链出，2 条链入" \
            "Gamma: 0 条链出，2 条链入" "Hub: 4 条链出，0 条链入" "Loner: 0 条链出，0 条链入" | sort)
    else
        want=$(printf '%s\n' "Alpha: 0 outgoing links, 1 incoming links" "Beta: 1 outgoing links, 1 incoming links" \
            "Delta: 1 outgoing links, 2 incoming links" "Gamma: 0 outgoing links, 2 incoming links" \
            "Hub: 4 outgoing links, 0 incoming links" "Loner: 0 outgoing links, 0 incoming links" | sort)
    fi
    if [ "$lang" = zh ]; then
        alt=$(echo "$want" | sed -e 's/^Beta: 1 条链出，1 条链入/Beta: 0 条链出，2 条链入/' -e 's/^Gamma: 0 条链出，2 条链入/Gamma: 1 条链出，1 条链入/')
    else
        alt=$(echo "$want" | sed -e 's/^Beta: 1 outgoing links, 1 /Beta: 0 outgoing links, 2 /' -e 's/^Gamma: 0 outgoing links, 2 /Gamma: 1 outgoing links, 1 /')
    fi
    [ "$got" = "$alt" ] && want=$alt
    [ "$got" = "$want" ] && echo "[$lang] every node's link counts match the links made" ||
        { fail "$lang: the nodes read differ from the links made; wanted:"; echo "$want" | sed 's/^/    /'; }
    walk_tabs "$lang" graph-tabs 8

    # 2. A double click on Beta opens it in the editor and closes the page.
    local beta; beta=$(FIND_TRIES=4 find_obj "list item" "Beta")
    if [ -n "$beta" ]; then
        local xy; xy=$(centre "$beta")
        xdotool mousemove $xy; sleep 0.5; shot "$out/$lang-graph-hover-beta.png"
        xdotool click --repeat 2 --delay 60 1; sleep 2.5
        if FIND_TRIES=2 find_obj list "Note graph" "知识图谱" >/dev/null; then fail "$lang: the double click left the graph open"
        else echo "[$lang] the double click closed the graph"; fi
        if wait_editor_with "Betaword" 10 >/dev/null; then echo "[$lang] Beta is open in the editor"
        else fail "$lang: the double click on Beta did not open it"; fi
        check_view "$lang" graph-opened-beta
    else
        fail "$lang: no node named Beta to double-click"
    fi

    # 2b. The note page under the graph is out of the accessibility tree while the graph shows
    # and back after it closes, with the keyboard on the activity bar's Graph, where it was.
    local pb="$out/$lang-graph-cover-before.jsonl" pw="$out/$lang-graph-cover-with.jsonl" pa="$out/$lang-graph-cover-after.jsonl"
    gr_dump "$pb"
    if gr_open_graph "$lang"; then
        gr_dump "$pw"; shot "$out/$lang-graph-cover-with.png"
        local kept; kept=$(page_kept "$pb" "$pw")
        echo "[$lang] of the page's ${kept% *} showing controls and texts, ${kept#* } still show under the graph"
        [ "${kept#* }" = 0 ] || fail "$lang: ${kept#* } of the page's controls still read as showing under the graph"
        xdotool key Escape; sleep 1.2
        gr_dump "$pa"; shot "$out/$lang-graph-cover-after.png"
        kept=$(page_kept "$pb" "$pa")
        echo "[$lang] after the graph closed, ${kept#* } of them show again"
        [ "${kept#* }" -ge $(( ${kept% *} * 9 / 10 )) ] || fail "$lang: only ${kept#* } of the page's ${kept% *} controls show again after the graph closed"
        has_obj "$pa" "push button" "Tags" "标签" || fail "$lang: the activity bar did not come back after the graph closed"
        local back; back=$(name_of "$(focused)")
        [ "$back" = "$(gr_say "$lang" Graph 知识图谱)" ] && echo "[$lang] the keyboard is back on Graph" ||
            fail "$lang: after the graph closed the keyboard is on \"$back\", not on Graph"
    fi

    # 3. Opened again with Beta in the editor: the statistics against the links made, the local
    # view, search by keyboard, the settings, the tag filter, the card, the narrow layout; Escape.
    settled=$(gr_settled_count "$lang" small)
    if gr_open_graph "$lang"; then
        gr_wait_settled "$lang" small "$settled" || fail "$lang: the graph's layout never settled"
        f="$out/$lang-graph-page.jsonl"; gr_dump "$f"
        shot "$out/$lang-graph-page-wide.png"
        local label v stats=""
        for label in "$(gr_say "$lang" "Total Notes" "笔记总数")=6" "$(gr_say "$lang" Links 链接数)=6" \
                     "$(gr_say "$lang" Connected 有链接)=5" "$(gr_say "$lang" Isolated 孤立笔记)=1"; do
            v=$(gr_value "$f" "${label%=*}"); stats="$stats ${label%=*}=$v"
            [ "$v" = "${label#*=}" ] || fail "$lang: the statistics card reads ${label%=*} $v, the vault was made with ${label#*=}"
        done
        echo "[$lang] statistics:$stats"
        # Current, then depth 1: Beta, Gamma and Hub of six.
        # The segmented controls are button groups: Tab reaches the chosen part, arrows move.
        if TAB_LIMIT=40 tab_to "check box" "Overview" "总览"; then
            xdotool key Right space; sleep 2.5
            shot "$out/$lang-graph-local-depth2.png"
            # Tab enters the depth control at its chosen depth (2); Left moves to 1.
            if TAB_LIMIT=10 tab_to "check box" "Levels 2" "层数 2"; then
                xdotool key Left space; sleep 2.5
                gr_dump "$f"
                v=$(gr_named "$f" "$(gr_say "$lang" "Notes shown:" "显示的笔记：")")
                case "$v" in *3/6) echo "[$lang] the local view at depth 1 shows $v" ;;
                    *) fail "$lang: the local view at depth 1 reads \"$v\", wanted 3/6" ;; esac
            else fail "$lang: Tab never reaches the depth 1 button"; fi
        else fail "$lang: Tab never reaches \"Current\""; fi
        # Search a title and step with Enter; the counter is read over the accessibility tree.
        xdotool key ctrl+f; sleep 0.6
        xdotool type --delay 40 "a"; sleep 1
        gr_dump "$f"; local c1 c2; c1=$(gr_named "$f" "1/")
        xdotool key Return; sleep 0.8
        gr_dump "$f"; c2=$(gr_named "$f" "2/")
        shot "$out/$lang-graph-search.png"
        [ "$c1" = "1/2" ] && [ "$c2" = "2/2" ] && echo "[$lang] the search counts 1/2, Enter steps to 2/2" ||
            fail "$lang: the search counter read \"$c1\" then \"$c2\", wanted 1/2 then 2/2 (Beta and Gamma)"
        xdotool key Escape; sleep 0.6
        showing_now text "Search notes..." "搜索笔记..." && fail "$lang: Escape left the search open"
        # Display settings: Pills, then By Tag.
        if gr_tab_name "$lang" "Display Settings" "显示设置"; then
            xdotool key space; sleep 0.8
            gr_setting "$lang" shape 1
            xdotool key shift+Tab; sleep 0.3
            gr_setting "$lang" colour 1
            sleep 1.5; shot "$out/$lang-graph-settings-pills-bytag.png"
            gr_dump "$f"
            has_obj "$f" "combo box" "Node Label Display" "节点标题显示" && fail "$lang: pills still offer the title choice"
            has_obj "$f" label "Color — Primary Tag" "着色 — 主标签" >/dev/null
            xdotool key Escape; sleep 0.6
        else fail "$lang: Tab never reaches \"Display Settings\""; fi
        # Back to the overview; the Work tag dims the untagged notes.
        TAB_LIMIT=40 tab_to "check box" "Current" "当前" && xdotool key Left space && sleep 2
        if TAB_LIMIT=40 tab_to "check box" "Work"; then
            xdotool key space; sleep 1.5
            gr_dump "$f"
            got=$(gr_nodes "$f" | sort)
            # Every untagged note on screen is dimmed, the two tagged Work are not.
            local dimmed untagged; dimmed=$(echo "$got" | grep -cE "(, dimmed|，已淡化)$")
            untagged=$(echo "$got" | grep -cvE "^(Hub|Beta):")
            echo "$got" | grep -E "^(Hub|Beta):" | grep -qE "(dimmed|已淡化)" && fail "$lang: a note tagged Work is dimmed"
            [ "$dimmed" = "$untagged" ] && [ "$dimmed" -ge 3 ] && echo "[$lang] the Work filter dims the $dimmed untagged notes shown" ||
                { fail "$lang: the Work filter dims $dimmed of $untagged untagged notes:"; echo "$got" | sed 's/^/    /'; }
            shot "$out/$lang-graph-tag-filter.png"
        else fail "$lang: Tab never reaches the tag filter's Work"; fi
        # The card on a right click.
        local hubo; hubo=$(FIND_TRIES=4 find_obj "list item" "Hub")
        if [ -n "$hubo" ]; then
            xdotool mousemove $(centre "$hubo") click 3; sleep 0.8
            gr_dump "$f"
            [ -n "$(gr_named "$f" "$(gr_say "$lang" "Note card: Hub" "笔记卡片：Hub")")" ] && echo "[$lang] the right click shows Hub's card" ||
                fail "$lang: no note card after a right click on Hub"
            shot "$out/$lang-graph-card.png"
            xdotool key Escape; sleep 0.5
        fi
        # A 600-pixel window: the overflow menu and the settings sheet.
        xdotool windowsize "$wid" 600 820; sleep 2
        shot "$out/$lang-graph-narrow.png"
        if gr_tab_name "$lang" "More actions" "更多操作"; then
            local items; items=$(menu_after "$out/$lang-graph-menu.jsonl" space)
            echo "[$lang] the overflow menu: $items"
            shot "$out/$lang-graph-narrow-menu.png"
            if menu_pick "$items" "Display Settings" "显示设置"; then
                sleep 1; shot "$out/$lang-graph-sheet.png"
                FIND_TRIES=4 find_obj "combo box" Default 默认 "By Tag" 按标签 >/dev/null && echo "[$lang] the settings sheet opens from the menu" ||
                    fail "$lang: the menu's Display Settings shows no sheet"
                xdotool key Escape; sleep 0.6
            else
                xdotool key Escape; fail "$lang: the overflow menu has no Display Settings"
            fi
        else fail "$lang: Tab never reaches the overflow button at 600 pixels"; fi
        xdotool windowsize "$wid" 1200 780; sleep 1.5
        focus_window
        xdotool key Escape; sleep 1.2
        if FIND_TRIES=2 find_obj list "Note graph" "知识图谱" >/dev/null; then xdotool key Escape; sleep 1; fi
        if FIND_TRIES=2 find_obj list "Note graph" "知识图谱" >/dev/null; then fail "$lang: Escape left the graph open"
        else echo "[$lang] Escape closed the graph"; fi
    fi

    # 3b. The Tag Map: its tag count, Tree and Free by keyboard, its menu at 600 pixels, and the
    # Work tag found by the map's search and double-clicked: the page closes and the note list
    # shows Work's notes.
    if gr_open_graph "$lang"; then
        sleep 2
        if TAB_LIMIT=40 tab_to "check box" "Graph" "知识图谱"; then
            xdotool key Right space; sleep 2.5
            f="$out/$lang-graph-tagmap.jsonl"; gr_dump "$f"
            v=$(gr_named "$f" "$(gr_say "$lang" "Tags shown:" "显示的标签：")")
            case "$v" in *[:：]\ 1|*：1) echo "[$lang] the tag map counts one tag: $v" ;;
                *) fail "$lang: the tag map's badge reads \"$v\", the vault has the one tag Work" ;; esac
            has_obj "$f" "check box" "Overview" "总览" && fail "$lang: the tag map still offers Overview"
            shot "$out/$lang-graph-tagmap.png"
            if TAB_LIMIT=12 tab_to "check box" "Tree" "树形"; then
                xdotool key Right space; sleep 2.5
                shot "$out/$lang-graph-tagmap-free.png"
                local free; free=$(FIND_TRIES=2 find_obj "check box" "Free" "自由")
                [ -n "$free" ] && has_state "$free" checked && echo "[$lang] Free is chosen on the tag map" ||
                    fail "$lang: Free did not become the chosen layout"
                xdotool key Left space; sleep 1.5
            else fail "$lang: Tab never reaches the tag map's Tree"; fi
            xdotool windowsize "$wid" 600 820; sleep 2
            shot "$out/$lang-graph-tagmap-narrow.png"
            if gr_tab_name "$lang" "More actions" "更多操作"; then
                local titems; titems=$(menu_after "$out/$lang-graph-tagmap-menu.jsonl" space)
                echo "[$lang] the tag map's overflow menu: $titems"
                shot "$out/$lang-graph-tagmap-menu.png"
                case "$titems" in *"$(gr_say "$lang" Tree 树形)"*"$(gr_say "$lang" Free 自由)"*) ;;
                    *) fail "$lang: the tag map's menu lacks Tree and Free" ;; esac
                xdotool key Escape; sleep 0.5
            else fail "$lang: Tab never reaches the overflow button on the tag map"; fi
            xdotool windowsize "$wid" 1200 780; sleep 2
            focus_window
            if gr_tab_name "$lang" "Search nodes (Ctrl+F)" "搜索节点 (Ctrl+F)"; then
                xdotool key space; sleep 0.8
                xdotool type --delay 40 "Work"; sleep 1.5
                shot "$out/$lang-graph-tagmap-search.png"
                gr_dump "$f"
                local map; map=$("$py" -c '
import json, sys
for o in map(json.loads, open(sys.argv[1])):
    if o["name"] in ("Tag map", "标签图谱") and o["role"] not in ("check box", "push button"):
        print(o["x"] + o["w"] // 2, o["y"] + o["h"] // 2); break' "$f")
                if [ -n "$map" ]; then
                    # The search centred Work in the map; a double click picks it.
                    xdotool mousemove $map; sleep 0.4; xdotool click --repeat 2 --delay 60 1; sleep 2.5
                    if FIND_TRIES=2 find_obj list "Note graph" "知识图谱" >/dev/null || showing_now "check box" "Tree" "树形"; then
                        fail "$lang: the tag picked on the map left the page open"
                    else
                        check_view "$lang" graph-tagmap-filtered
                        local ff="$out/$lang-graph-tagmap-filtered.jsonl"
                        tree_items "$ff" | grep -q "Work.*\[expanded\]" && echo "[$lang] the note list shows Work expanded" ||
                            fail "$lang: the note list does not show Work expanded after the pick"
                        has_item "$ff" "Hub" && has_item "$ff" "Beta" && echo "[$lang] Work's notes Hub and Beta are listed" ||
                            fail "$lang: the note list does not list Work's notes Hub and Beta"
                    fi
                else fail "$lang: the tag map is not in the accessibility tree"; fi
            else fail "$lang: Tab never reaches the tag map's search"; fi
        else fail "$lang: Tab never reaches the graph-type switch"; fi
    fi
    stop_program

    # 4. 300 linked notes: dots and pills, each colour mode, the hub hovered. The view's frames
    # are written out (SKERROW_GRAPH_PROBE): the first one showing nodes shows a layout tick; the
    # settled labels, zoomed out to just above the zoom where labels end, keep their titles
    # whole and apart. The legend's colours by tag are read off the screen.
    local probe; probe=$(gr_probe "$lang" big)
    gr_open_vault "$lang" big || return
    settled=$(gr_settled_count "$lang" big)
    if gr_open_graph "$lang"; then
        shot "$out/$lang-graph-big-early.png"  # most likely still laying out: the edges are the half-resolution draft
        local first; first=$(gr_first_frame "$probe")
        if [ -z "$first" ]; then fail "$lang: no frame of the graph was written to the probe"
        elif [ "$first" -ge 1 ]; then echo "[$lang] the first frame showing nodes shows layout tick $first"
        else fail "$lang: the first frame showing nodes shows $([ "$first" = 0 ] && echo "the start places" || echo "the nodes at the origin") before any layout tick"; fi
        gr_wait_settled "$lang" big "$settled" || fail "$lang: the 300-note layout never settled"
        echo "[$lang] settled: $(gr_settled_line "$lang" big)"
        # Zoomed out by the wheel (a tenth a notch) to between 0.52 and 0.58.
        local zoom notches lc drawn cut overlapping
        zoom=$(gr_label_check "$probe" | cut -d' ' -f1)
        local hubo; hubo=$(FIND_TRIES=4 find_obj "list item" "Topic 3")
        if [ -n "$zoom" ] && [ "$zoom" != none ] && [ -n "$hubo" ]; then
            notches=$("$py" -c 'import math,sys; z=float(sys.argv[1]); print(max(0, math.ceil(math.log(0.58 / z) / math.log(0.9))) if z > 0.58 else -max(0, math.ceil(math.log(0.52 / z) / math.log(1.1))))' "$zoom")
            xdotool mousemove $(centre "$hubo"); sleep 0.3
            if [ "$notches" -gt 0 ]; then xdotool click --repeat "$notches" --delay 80 5; elif [ "$notches" -lt 0 ]; then xdotool click --repeat "${notches#-}" --delay 80 4; fi
            xdotool mousemove 5 5; sleep 1
            shot "$out/$lang-graph-big-zoomed-out.png"
            lc=$(gr_label_check "$probe")
            read -r zoom drawn cut overlapping <<<"$lc"
            if [ "$lc" = none ] || [ "${drawn:-0}" -eq 0 ]; then fail "$lang: no labels drawn at zoom ${zoom:-?} (read \"$lc\")"
            else
                echo "[$lang] at zoom $zoom: $drawn labels, $cut cut, $overlapping overlapping"
                [ "$cut" -eq 0 ] || fail "$lang: $cut labels at zoom $zoom are cut short of their titles"
                [ "$overlapping" -eq 0 ] || fail "$lang: $overlapping labels at zoom $zoom overlap others"
            fi
        else fail "$lang: no settled frame's labels to zoom out from"; fi
        local hub; hub=$(FIND_TRIES=4 find_obj "list item" "Topic 3")
        [ -n "$hub" ] && xdotool mousemove $(centre "$hub") && sleep 0.6
        shot "$out/$lang-graph-big-dots.png"
        local mode
        shot "$out/$lang-graph-big-stats-minimap.png"
        if gr_tab_name "$lang" "Display Settings" "显示设置"; then
            xdotool key space; sleep 0.8
            for mode in 1 2 3; do
                gr_setting "$lang" colour "$mode"
                xdotool key Escape; sleep 0.8
                [ -n "$hub" ] && xdotool mousemove $(centre "$hub") && sleep 0.6
                shot "$out/$lang-graph-big-colour-$mode.png"
                if [ "$mode" = 1 ]; then
                    # By Tag: the five tags' dots in the legend, neighbours far apart in hue.
                    gr_dump "$out/$lang-graph-big-legend.jsonl"
                    local hues; hues=$(gr_legend_hues "$out/$lang-graph-big-legend.jsonl" "$out/$lang-graph-big-colour-1.png")
                    echo "[$lang] legend hues: $hues"
                    "$py" -c '
import sys
hs = [int(p.rsplit("=", 1)[1]) for p in sys.argv[1].split()]
gap = lambda a, b: min(abs(a - b) % 360, 360 - abs(a - b) % 360)
sys.exit(0 if len(hs) == 5 and all(gap(hs[i], hs[i + 1]) >= 45 for i in range(4)) and
         all(gap(a, b) >= 25 for i, a in enumerate(hs) for b in hs[i + 1:]) else 1)' "$hues" ||
                        fail "$lang: the legend's five tag colours are not far apart (neighbours 45 degrees, all 25): $hues"
                fi
                focus_window
                gr_tab_name "$lang" "Display Settings" "显示设置" && xdotool key space && sleep 0.8
            done
            gr_setting "$lang" shape 1
            sleep 1; shot "$out/$lang-graph-big-settings-open.png"
            xdotool key Escape; sleep 1
            shot "$out/$lang-graph-big-pills.png"
            check_view "$lang" graph-big-pills
        else
            fail "$lang: no Display Settings button"
        fi
    fi
    stop_program

    # 5. A vault without notes: the empty state.
    gr_open_vault "$lang" empty || return
    if gr_open_graph "$lang"; then
        check_view "$lang" graph-empty
        local d; d=$(FIND_TRIES=2 find_obj list "Note graph" "知识图谱")
        case "$d" in *"No graph data"*|*"暂无图谱数据"*) echo "[$lang] the empty graph says so" ;;
            *) fail "$lang: the empty graph's description does not say \"No graph data\"" ;; esac
    fi
    stop_program
}
