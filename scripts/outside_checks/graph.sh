# The note graph: a vault of linked notes (Hub links four notes, Beta and Gamma link each other,
# Loner links nobody). Graph is reached on the activity bar by Tab and pressed with Space; the
# page's view is read over the accessibility tree ("Note graph", a list item per note with its
# link counts) against the links made; a double click on Beta closes the page and opens Beta in
# the editor; the page opened again closes with Escape. A generated vault of 300 linked notes is
# pictured in dots and pills and in each colour mode with its hub hovered (light in English, dark
# in Chinese), and a vault without notes shows the empty state.

gr_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }  # lang en zh
gr_dir() { echo "$out/graph-$1-$2"; }  # lang which

gr_make() {  # lang
    local small big empty; small=$(gr_dir "$1" small); big=$(gr_dir "$1" big); empty=$(gr_dir "$1" empty)
    rm -rf "$small" "$big" "$empty"
    cat >"$out/graph-small.json" <<'JSON'
{"notes": [{"title": "Hub", "body": "Hub links [[Alpha]], [[Beta]], [[Gamma]] and [[Delta]]."},
 {"title": "Alpha", "body": "Alpha stands alone but is linked."},
 {"title": "Beta", "body": "Beta answers [[Gamma]]. The word Betaword is here."},
 {"title": "Gamma", "body": "Gamma answers [[Beta]]."},
 {"title": "Delta", "body": "Delta links [[Delta]] itself."},
 {"title": "Loner", "body": "Loner links nobody."}]}
JSON
    "$py" - "$out/graph-big.json" <<'PY'
import json, random, sys
random.seed(5)
tags = ["Work", "Home", "Reading", "Ideas", "Travel"]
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
    CHECK=graph-$2 launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false$theme},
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
    xdotool key space; sleep 2.5
    FIND_TRIES=8 find_obj list "Note graph" "知识图谱" >/dev/null || { shot "$out/$lang-graph-not-open.png"; fail "$lang: Space on Graph shows no note graph"; return 1; }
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

check_graph() {  # lang
    local lang=$1
    gr_make "$lang"

    # 1. The small vault: nodes and their link counts over the accessibility tree.
    gr_open_vault "$lang" small || return
    gr_open_graph "$lang" || { stop_program; return; }
    sleep 3  # the layout settles and the camera fits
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

    # 3. Opened again, Escape closes it.
    if gr_open_graph "$lang"; then
        xdotool key Escape; sleep 1.2
        if FIND_TRIES=2 find_obj list "Note graph" "知识图谱" >/dev/null; then fail "$lang: Escape left the graph open"
        else echo "[$lang] Escape closed the graph"; fi
    fi
    stop_program

    # 4. 300 linked notes: dots and pills, each colour mode, the hub hovered.
    gr_open_vault "$lang" big || return
    if gr_open_graph "$lang"; then
        sleep 6  # the layout runs up to five seconds, then the camera fits
        local hub; hub=$(FIND_TRIES=4 find_obj "list item" "Topic 3")
        [ -n "$hub" ] && xdotool mousemove $(centre "$hub") && sleep 0.6
        shot "$out/$lang-graph-big-dots.png"
        local box mode
        box=$(FIND_TRIES=4 find_obj "combo box" "Uniform colour" "统一颜色")
        for mode in 1 2 3; do
            if [ -n "$box" ]; then
                click_obj "$box"; sleep 0.5
                for _ in $(seq 3); do xdotool key Up; done
                for _ in $(seq "$mode"); do xdotool key Down; done
                xdotool key Return; sleep 0.8
                [ -n "$hub" ] && xdotool mousemove $(centre "$hub") && sleep 0.6
                shot "$out/$lang-graph-big-colour-$mode.png"
            fi
        done
        local shape; shape=$(FIND_TRIES=4 find_obj "combo box" "Dots" "圆点")
        if [ -n "$shape" ]; then
            click_obj "$shape"; sleep 0.5; xdotool key Down Return; sleep 1
            shot "$out/$lang-graph-big-pills.png"
            check_view "$lang" graph-big-pills
        else
            fail "$lang: no node shape choice"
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
