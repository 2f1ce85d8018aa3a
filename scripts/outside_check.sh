#!/bin/bash
# Outside check of the tag and date views: runs the real program under Xvfb with a fresh
# profile on a vault made by vault_bench --make-notes (tags with parents), unlocks it by
# keyboard, opens the tags, tag-path, date and calendar views, reads their tree items over
# AT-SPI and lists every control a user operates that has no accessible name, in English and
# in Chinese. Not part of CI.
#
# usage: scripts/outside_check.sh [--build DIR] [--out DIR] [--lang en|zh|both]
# Exit codes: 0 every view read and every control named, 1 a check failed, 2 bad input.
set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build="$root/build/test-release"
out=""
langs="en zh"
inner=0

usage() { sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; }
while [ $# -gt 0 ]; do
    case "$1" in
        -h|--help) usage; exit 0 ;;
        --build) [ $# -ge 2 ] || { echo "outside_check: --build needs a value" >&2; exit 2; }; build=$2; shift 2 ;;
        --out) [ $# -ge 2 ] || { echo "outside_check: --out needs a value" >&2; exit 2; }; out=$2; shift 2 ;;
        --lang)
            [ $# -ge 2 ] || { echo "outside_check: --lang needs a value" >&2; exit 2; }
            case "$2" in en|zh) langs=$2 ;; both) langs="en zh" ;; *) echo "outside_check: --lang en|zh|both" >&2; exit 2 ;; esac
            shift 2 ;;
        --inner) inner=1; shift ;;
        *) echo "outside_check: unknown option $1" >&2; usage >&2; exit 2 ;;
    esac
done

program="$build/host/skerrownotes"
bench="$build/bench/vault_bench"
for f in "$program" "$bench"; do
    [ -x "$f" ] || { echo "outside_check: $f is missing (build $build first)" >&2; exit 2; }
done
for tool in Xvfb xdotool dbus-run-session gnome-keyring-daemon /usr/libexec/at-spi-bus-launcher /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "outside_check: $tool is not installed" >&2; exit 2; }
done
[ -n "$out" ] || out=$(mktemp -d /tmp/outside_check.XXXXXX)
mkdir -p "$out" || exit 2

# Everything below runs on a private session bus of its own.
if [ "$inner" = 0 ]; then
    exec dbus-run-session -- "$0" --inner --build "$build" --out "$out" --lang "$( [ "$langs" = "en zh" ] && echo both || echo "$langs")"
fi

py=/usr/bin/python3
dump="$here/atspi_dump.py"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
}
trap cleanup EXIT

# The keyring and the buses keep their files under the output folder, not in the caller's home.
export HOME="$out/home" XDG_DATA_HOME="$out/keyring-data" XDG_RUNTIME_DIR="$out/runtime"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
printf pw | gnome-keyring-daemon --unlock --daemonize --components=secrets >/dev/null 2>&1 || true
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)

display=""
for n in $(seq 140 199); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    Xvfb ":$n" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 &
    xpid=$!
    for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
    if kill -0 "$xpid" 2>/dev/null && [ -e /tmp/.X11-unix/X$n ]; then display=":$n"; pids+=($xpid); break; fi
done
[ -n "$display" ] || { echo "outside_check: no Xvfb display could start" >&2; exit 1; }
export DISPLAY=$display

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# ---- the vault: tags with manual parents, paths of several tags, notes on several days ----
vault="$out/vault"
password_file="$out/password"
printf 'outside check pw\n' >"$password_file"
day=86400000
now=$(($(date +%s) * 1000))
cat >"$out/spec.json" <<EOF
{"notes": [
  {"title": "Roadmap", "body": "Plans for the year", "tags": ["Work", "Plans"], "created": $((now - 40 * day)), "updated": $((now - 40 * day))},
  {"title": "Sprint review", "body": "What we shipped", "tags": ["Work", "Plans", "Q3"], "created": $((now - 3 * day)), "updated": $((now - 3 * day))},
  {"title": "Standup notes", "body": "Daily", "tags": ["Work"], "created": $((now - 1 * day)), "updated": $((now - 1 * day))},
  {"title": "Pasta", "body": "Tomato and basil", "tags": ["Cooking", "Italian"], "created": $((now - 10 * day)), "updated": $((now - 10 * day))},
  {"title": "Risotto", "body": "Slow stirring", "tags": ["Cooking", "Italian"], "created": $((now - 2 * day)), "updated": $((now - 2 * day))},
  {"title": "Curry", "body": "Spices", "tags": ["Cooking"], "created": $((now - 5 * day)), "updated": $((now - 5 * day))},
  {"title": "Loose thought", "body": "No tags at all", "created": $((now - 400 * day)), "updated": $((now - 400 * day))}
], "tagParents": {"Plans": ["Work"], "Q3": ["Plans"], "Italian": ["Cooking"]}}
EOF
if ! "$bench" --make-notes "$out/spec.json" --vault "$vault" --password-file "$password_file" >"$out/make_notes.log" 2>&1; then
    echo "outside_check: vault_bench --make-notes failed:" >&2; cat "$out/make_notes.log" >&2; exit 1
fi

shot() { "$py" -c "import sys; from PIL import ImageGrab; ImageGrab.grab(xdisplay='$display').save(sys.argv[1])" "$1" 2>/dev/null; }
# Waits until the dump (showing objects) has an object of the role whose name is one of the
# given texts; prints its first line.
find_obj() {  # role name...
    local role=$1; shift
    local names; names=$(printf '%s\n' "$@")
    for _ in $(seq 60); do
        local line
        line=$("$py" "$dump" --app "Skerrow" --wait 2 --showing --role "$role" 2>/dev/null |
            NAMES="$names" "$py" -c '
import json, os, sys
wanted = os.environ["NAMES"].split("\n")
for l in sys.stdin:
    o = json.loads(l)
    if o["name"] in wanted and "w" in o:
        print(l.strip()); break')
        [ -n "$line" ] && { echo "$line"; return 0; }
        sleep 0.5
    done
    return 1
}
centre() { "$py" -c 'import json,sys; o=json.loads(sys.argv[1]); print(o["x"]+o["w"]//2, o["y"]+o["h"]//2)' "$1"; }
click_obj() { local xy; xy=$(centre "$1"); xdotool mousemove $xy click 1; sleep 0.8; }
has_state() { "$py" -c 'import json,sys; sys.exit(0 if sys.argv[2] in json.loads(sys.argv[1])["states"] else 1)' "$1" "$2"; }
# Prints the rows of the trees in the showing dump, each once (a row has a cell per column,
# each speaking the row).
tree_items() {  # dumpfile
    "$py" -c '
import json, sys
last = None
for l in open(sys.argv[1]):
    o = json.loads(l)
    if o["role"] in ("tree item", "table cell") and o["name"] and o["name"] != last:
        print("  %s%s" % (o["name"], "  [expanded]" if "expanded" in o["states"] else ""))
    last = o["name"] if o["role"] in ("tree item", "table cell") else None' "$1"
}
# Operated controls without a name: role, path. Scroll bars are left out: they are announced
# by role and value, and Qt names none.
unnamed() {  # dumpfile
    "$py" -c '
import json, sys
operated = {"push button", "toggle button", "check box", "radio button", "combo box", "menu item",
            "check menu item", "radio menu item", "page tab", "tree item", "list item", "text",
            "password text", "entry", "spin button", "slider", "link", "table cell", "menu",
            "tree", "list", "tree table", "table", "calendar"}
for l in open(sys.argv[1]):
    o = json.loads(l)
    if o["role"] in operated and not o["name"].strip() and "showing" in o["states"]:
        print("  %s at %s" % (o["role"], o["path"]))' "$1"
}

check_view() {  # lang label
    local lang=$1 label=$2
    local f="$out/$lang-$label.jsonl"
    "$py" "$dump" --app Skerrow --wait 5 --showing >"$f" 2>"$out/$lang-$label.err" || fail "$lang $label: dump failed"
    shot "$out/$lang-$label.png"
    echo "[$lang] $label: $(wc -l <"$f") showing objects; items:"
    tree_items "$f" | head -40
    local u; u=$(unnamed "$f")
    if [ -n "$u" ]; then fail "$lang $label: controls without a name:"; echo "$u"; fi
}
# The showing object that has the keyboard focus (one JSON line, or nothing).
focused() {
    "$py" "$dump" --app Skerrow --wait 2 --showing 2>/dev/null |
        "$py" -c '
import json, sys
for l in sys.stdin:
    o = json.loads(l)
    if "focused" in o["states"]:
        print(l.strip()); break'
}
# Presses Tab until the focus is on an object of the role named one of the texts.
tab_to() {  # role name...
    local role=$1; shift
    local names; names=$(printf '%s\n' "$@")
    for _ in $(seq 40); do
        if focused | ROLE="$role" NAMES="$names" "$py" -c '
import json, os, sys
l = sys.stdin.read().strip()
o = json.loads(l) if l else {}
sys.exit(0 if o.get("role") == os.environ["ROLE"] and o.get("name") in os.environ["NAMES"].split("\n") else 1)'; then
            return 0
        fi
        xdotool key Tab; sleep 0.2
    done
    return 1
}
# Whether a showing row whose name starts with the text is in the dump.
has_item() {  # dumpfile prefix
    "$py" -c '
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1])]
sys.exit(0 if any(o["name"].startswith(sys.argv[2]) and o["role"] in ("table cell", "tree item", "list item")
                  for o in rows) else 1)' "$1" "$2"
}
menu_items() {  # dumpfile
    "$py" -c '
import json, sys
print(", ".join(o["name"] for o in map(json.loads, open(sys.argv[1])) if o["role"] == "menu item"))' "$1"
}
# Clicks the showing object of the role with one of the names.
press() {  # lang role name...
    local lang=$1; shift
    local o; o=$(find_obj "$@") || { fail "$lang: no $1 named $2"; return 1; }
    click_obj "$o"
}
# Reaches the control by keyboard (Ctrl+F to the search field, then Tab) and presses Space;
# a control Tab never reaches is clicked, and said so.
kpress() {  # lang role name...
    local lang=$1; shift
    xdotool key ctrl+f; sleep 0.3
    if tab_to "$@"; then xdotool key space; sleep 0.8; return 0; fi
    echo "[$lang] Tab does not reach the $1 \"$2\" from the search field; clicking it"
    press "$lang" "$@"
}
# Opens every node of the focused tree from the top: Right opens a row, Down goes on.
open_all() { xdotool key Home; for _ in $(seq 12); do xdotool key Right Down; sleep 0.1; done; sleep 0.5; }

run_lang() {  # lang
    local lang=$1
    local profile="$out/profile-$lang"
    rm -rf "$profile"; mkdir -p "$profile/config" "$profile/data/skerrow-notes" "$profile/home"
    # The library starts in the tag-path tree: no mode switch offers it, a stored
    # preference does.
    printf '%s\n' "{\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false}," \
        " \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}," \
        " \"ui_editor\": {\"navPrefs\": {\"lastActivity\": \"library\", \"viewPrefs\": {\"all\": \"tagTree\"}}}}" \
        >"$profile/data/skerrow-notes/app_settings.json"
    HOME="$profile/home" XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" \
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb \
        "$program" >"$out/program-$lang.log" 2>&1 &
    local ppid=$!
    pids+=($ppid)

    # Unlock by keyboard: the password field, then Return.
    local field
    field=$("$py" "$dump" --app Skerrow --wait 30 --showing --role "password text" 2>/dev/null | head -1)
    for _ in $(seq 40); do
        [ -n "$field" ] && break
        sleep 0.5
        field=$("$py" "$dump" --app Skerrow --wait 5 --showing --role "password text" 2>/dev/null | head -1)
    done
    # No window manager activates the window under Xvfb: give it the input focus as one would.
    local wid
    wid=$(xdotool search --onlyvisible --pid "$ppid" 2>/dev/null | tail -1)
    [ -n "$wid" ] && xdotool windowfocus --sync "$wid" 2>/dev/null; sleep 0.5
    shot "$out/$lang-unlock.png"
    if [ -z "$field" ]; then fail "$lang: no password field on the unlock screen"; kill $ppid; return; fi
    echo "[$lang] unlock screen: password field \"$("$py" -c 'import json,sys; print(json.loads(sys.argv[1])["name"])' "$field")\""
    for _ in $(seq 10); do
        has_state "$field" focused && break
        sleep 0.5
        field=$("$py" "$dump" --app Skerrow --wait 5 --showing --role "password text" 2>/dev/null | head -1)
    done
    if has_state "$field" focused; then
        echo "[$lang] the password field has the focus"
        xdotool type --delay 20 "$(head -1 "$password_file")"; xdotool key Return
    else
        # Under Xvfb no window manager activates the window; keys typed at once show whether
        # the field holds the keyboard focus all the same.
        xdotool type --delay 20 "$(head -1 "$password_file")"; xdotool key Return; sleep 3
        if [ -n "$("$py" "$dump" --app Skerrow --wait 2 --showing --role "password text" 2>/dev/null | head -1)" ]; then
            echo "[$lang] the password field does not take keys before a click; clicking it"
            click_obj "$field"
            xdotool key ctrl+a BackSpace
            xdotool type --delay 20 "$(head -1 "$password_file")"; xdotool key Return
        else
            echo "[$lang] keys typed at once reached the password field (AT-SPI shows no focus: the window is not active)"
        fi
    fi
    find_obj "push button" "Tags" "标签" >/dev/null || { shot "$out/$lang-after-unlock.png"; fail "$lang: no Tags item after unlocking"; kill $ppid; return; }
    sleep 1

    # Library, tag-path tree, opened by keyboard: Ctrl+F puts the focus in the search field,
    # Tab goes on from there.
    xdotool key ctrl+f; sleep 0.3
    if tab_to tree "Tags" "标签"; then open_all; else fail "$lang: Tab never reaches the tag-path tree"; fi
    check_view "$lang" tag-paths
    has_item "$out/$lang-tag-paths.jsonl" "Plans" || fail "$lang: the tag-path tree shows no Work > Plans node"

    # Library, date tree.
    if kpress "$lang" "check box" "Date Tree" "日期树"; then
        xdotool key ctrl+f; sleep 0.3
        if tab_to tree "Notes by date" "按日期的笔记"; then open_all; else echo "[$lang] (Tab found no date tree by that name)"; fi
        check_view "$lang" date-tree
    fi

    # Tags: hierarchy, opened by keyboard; the Menu key opens a row's menu.
    kpress "$lang" "push button" "Tags" "标签"
    xdotool key ctrl+f; sleep 0.3
    if tab_to tree "Tags" "标签"; then open_all; else fail "$lang: Tab never reaches the tag tree"; fi
    check_view "$lang" tags
    for t in Italian Plans Q3; do has_item "$out/$lang-tags.jsonl" "$t" || fail "$lang: the tag tree shows no $t under its parent"; done
    # Enter on a note row opens it in the editor: the row below "(Untagged)" is its note.
    xdotool key Home Down; sleep 0.3
    local row; row=$(focused)
    echo "[$lang] focused row: $("$py" -c 'import json,sys; o=json.loads(sys.argv[1] or "{}"); print(o.get("role"), repr(o.get("name")))' "$row")"
    xdotool key Return; sleep 1
    if find_obj "page tab" "Loose thought" >/dev/null; then echo "[$lang] Enter on the note row opened \"Loose thought\""
    else fail "$lang: Enter on a note row of the tag tree opens no tab \"Loose thought\""; fi
    xdotool key ctrl+f; sleep 0.3; tab_to tree "Tags" "标签" || fail "$lang: Tab never gets back to the tag tree"
    local key
    # The Menu key and Shift+F10 open the row's menu. Qt keeps popup menus out of the
    # application's tree, so the menu is read from the focus events of its items.
    local key ev="$out/$lang-tag-menu-events.jsonl"
    for key in Menu shift+F10; do
        "$py" "$dump" --app Skerrow --focus-events 5 >"$ev" 2>/dev/null &
        local watcher=$!
        sleep 1
        xdotool key Home Down Down; sleep 0.5
        xdotool key $key; sleep 0.8
        shot "$out/$lang-tag-menu.png"
        xdotool key Down; sleep 0.5
        wait $watcher
        local row items
        row=$("$py" -c '
import json, sys
rows = [o for o in map(json.loads, open(sys.argv[1])) if o["event"] == "focus" and o["role"] in ("table cell", "tree item")]
print(rows[-1]["name"] if rows else "")' "$ev")
        items=$("$py" -c '
import json, sys
print(", ".join(o["name"] or "<unnamed " + o["role"] + ">" for o in map(json.loads, open(sys.argv[1]))
                if o["event"] == "menu" and o["role"] != "separator"))' "$ev")
        if [ -n "$items" ]; then
            echo "[$lang] $key on the row \"$row\" opens: $items"
            case "$items" in *"<unnamed"*) fail "$lang: the tag menu has an entry without a name" ;; esac
        else
            fail "$lang: $key on the row \"$row\" of the tag tree opens no menu"
        fi
        xdotool key Escape; sleep 0.3
    done
    kpress "$lang" "check box" "Category" "分类" && check_view "$lang" tag-facets
    kpress "$lang" "check box" "Frequent" "常用" && check_view "$lang" tag-usage
    kpress "$lang" "check box" "Hierarchy" "层级"

    # The filter panel: the Filter menu's first entry, by keyboard once the menu is open.
    if press "$lang" "push button" "Filter" "筛选"; then
        xdotool key Down Return; sleep 1
        check_view "$lang" filter-panel
        find_obj "push button" "Close" "关闭" >/dev/null || fail "$lang: the filter panel did not open from the Filter menu"
    fi

    # Calendar month.
    kpress "$lang" "push button" "Calendar" "日历" && check_view "$lang" calendar

    kill $ppid 2>/dev/null; wait $ppid 2>/dev/null
}

for lang in $langs; do run_lang "$lang"; done
echo "outside_check: output in $out"
[ "$failures" = 0 ] && { echo "outside_check: passed"; exit 0; }
echo "outside_check: $failures check(s) failed"; exit 1
