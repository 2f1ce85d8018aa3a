# Helpers of the outside checks (sourced by scripts/outside_check.sh): the private session
# (keyring, AT-SPI bus, Xvfb), the vault, the program started with a fresh profile and unlocked
# by keyboard, and readers of the accessible tree (scripts/atspi_dump.py).
# Expects: here, build, out, program, bench.

py=/usr/bin/python3
dump="$here/atspi_dump.py"
pids=()
failures=0
fail() {
    # A walk that failed to reach a control says where the keys went (set by key_to).
    if [ -n "${KEY_TO_MISS:-}" ]; then echo "FAIL: $* [$KEY_TO_MISS]"; KEY_TO_MISS=''
    else echo "FAIL: $*"; fi
    failures=$((failures + 1))
    # A program that died says so once, with how it ended: the failures after it only follow.
    [ -n "${ppid:-}" ] && [ "${gone_told:-}" != "$ppid" ] || return 0
    # Its state from /proc (no ps on a bare machine): gone, or a zombie not yet waited for.
    local state=""
    [ -r "/proc/$ppid/stat" ] && state=$(sed 's/.*) //' "/proc/$ppid/stat" 2>/dev/null | cut -d' ' -f1)
    case "$state" in ""|Z) ;; *) return 0 ;; esac
    gone_told=$ppid
    wait "$ppid" 2>/dev/null; local rc=$?
    echo "NOTE: the program (pid $ppid) is no longer running; it ended with $(exit_status_text "$rc")"
    # A program that could not reach its display: whether the display's server still runs.
    if [ -n "${xvfb_pid:-}" ] && ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "NOTE: the display's Xvfb (pid $xvfb_pid) is gone too"
    fi
    [ -s "${out:-}/xvfb.log" ] && tail -n 3 "$out/xvfb.log" | sed 's/^/NOTE: Xvfb said: /'
    crash_stack
    return 0
}
# A crashed program's stack from the core it left in the output folder, and its last log lines.
crash_stack() {
    local core
    for core in "${out:-.}"/core "${out:-.}"/core.[0-9]*; do
        [ -f "$core" ] || continue
        if command -v gdb >/dev/null 2>&1; then
            gdb -batch -nx -ex "bt 40" "$program" "$core" 2>/dev/null | grep -E '^#|signal' | head -n 45 | sed 's/^/NOTE: stack: /'
            rm -f "$core"
        else
            echo "NOTE: the core is kept as $core"
        fi
    done
    local log; log=$(ls -t "$out"/program-*.log 2>/dev/null | head -n 1)
    [ -n "$log" ] && tail -n 8 "$log" | sed 's/^/NOTE: its log: /'
    return 0
}
# "status N", with the signal when a signal ended it.
exit_status_text() { echo "status $1$([ "$1" -gt 128 ] && echo " (signal $(($1 - 128)))")"; }
# The processes a walk started, each as pid:start-time. A number is signalled only while its
# process is the one started: numbers wrap at 32768 on a busy machine, and a kill of an ended
# program's number once ended a walk running beside.
start_time_of() { [ -r "/proc/$1/stat" ] && sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f20; }
own_pid() { [ -n "$1" ] && pids+=("$1:$(start_time_of "$1")"); }
still_ours() {  # pid
    local e
    for e in "${pids[@]}"; do
        [ "${e%%:*}" = "$1" ] || continue
        [ -n "${e#*:}" ] && [ "$(start_time_of "$1")" = "${e#*:}" ] && return 0
    done
    return 1
}
# Ends (signal, default TERM) and waits for a process the walk started, if it still runs.
end_pid() {  # pid [signal]
    [ -n "$1" ] && still_ours "$1" || return 0
    kill "-${2:-TERM}" "$1" 2>/dev/null; wait "$1" 2>/dev/null
    return 0
}
cleanup() {
    local e
    for e in "${pids[@]}"; do still_ours "${e%%:*}" && kill "${e%%:*}" 2>/dev/null; done
    wait 2>/dev/null
}

# The keyring, the AT-SPI bus and a free Xvfb display, with their files under the output folder.
start_env() {
    export HOME="$out/home" XDG_DATA_HOME="$out/keyring-data" XDG_RUNTIME_DIR="$out/runtime"
    mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    printf pw | gnome-keyring-daemon --unlock --daemonize --components=secrets >/dev/null 2>&1 || true
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    own_pid "$!"
    # Xvfb picks a free display itself and writes its number: runs side by side never race.
    display=""
    local xpid numfile="$out/xvfb-display"
    rm -f "$numfile"
    # -noreset: without it the server starts over whenever its last client leaves (a tool run
    # between two starts of the program), and a program connecting in that moment found no display.
    # XVFB_SCREEN (WxH) for a walk of windows wider than 1400.
    Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1400x900}x24" -nolisten tcp -noreset 3>"$numfile" >"$out/xvfb.log" 2>&1 &
    xpid=$!
    for _ in $(seq 100); do [ -s "$numfile" ] && break; sleep 0.1; done
    if kill -0 "$xpid" 2>/dev/null && [ -s "$numfile" ]; then display=":$(tr -d '[:space:]' <"$numfile")"; own_pid "$xpid"; xvfb_pid=$xpid; fi
    [ -n "$display" ] || { echo "outside_check: no Xvfb display could start" >&2; exit 1; }
    export DISPLAY=$display
}

# A vault made by vault_bench --make-notes from a JSON spec: make_vault DIR PASSWORD SPEC.
make_vault() {
    local dir=$1 password=$2 spec=$3
    printf '%s\n' "$password" >"$dir.password"
    if ! "$bench" --make-notes "$spec" --vault "$dir" --password-file "$dir.password" >"$dir.make_notes.log" 2>&1; then
        echo "outside_check: vault_bench --make-notes failed:" >&2; cat "$dir.make_notes.log" >&2; exit 1
    fi
}

# The vault most checks open ($vault, made once): tags with manual parents, paths of several
# tags, notes on several days.
notes_vault() {
    [ -f "$out/vault/mk.json" ] && { vault="$out/vault"; return; }
    vault="$out/vault"
    day=86400000
    now=$(($(date +%s) * 1000))
    cat >"$out/tags-spec.json" <<EOF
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
    make_vault "$vault" "outside check pw" "$out/tags-spec.json"
}

shot() { "$py" -c "import sys; from PIL import ImageGrab; ImageGrab.grab(xdisplay='$display').save(sys.argv[1])" "$1" 2>/dev/null; }
name_of() { "$py" -c 'import json,sys; print(json.loads(sys.argv[1] or "{}").get("name", ""))' "$1"; }
# Waits until the dump (showing objects) has an object of the role whose name is one of the
# given texts (a text ending in "*" is a prefix); prints its first line.
find_obj() {  # role name...
    local role=$1; shift
    local names; names=$(printf '%s\n' "$@")
    for _ in $(seq "${FIND_TRIES:-60}"); do
        local line
        line=$("$py" "$dump" --app "Skerrow" --wait 2 --showing --role "$role" 2>/dev/null |
            NAMES="$names" "$py" -c '
import json, os, sys
wanted = os.environ["NAMES"].split("\n")
def match(name):
    return any(name.startswith(w[:-1]) if w.endswith("*") else name == w for w in wanted)
for l in sys.stdin:
    o = json.loads(l)
    if match(o["name"]) and "w" in o:
        print(l.strip()); break')
        [ -n "$line" ] && { echo "$line"; return 0; }
        sleep 0.5
    done
    return 1
}
# Whether a showing object of the role with one of the names is there now (no waiting).
showing_now() { FIND_TRIES=1 find_obj "$@" >/dev/null; }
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
# by role and value, and Qt names none. A name of symbols alone (a glyph) counts as none.
unnamed() {  # dumpfile
    "$py" -c '
import json, sys, unicodedata
operated = {"push button", "toggle button", "check box", "radio button", "combo box", "menu item",
            "check menu item", "radio menu item", "page tab", "tree item", "list item", "text",
            "password text", "entry", "spin button", "slider", "link", "table cell", "menu",
            "tree", "list", "tree table", "table", "calendar", "page tab list", "switch"}
def spoken(name):
    return any(unicodedata.category(c)[0] in "LN" for c in name)
for l in open(sys.argv[1]):
    o = json.loads(l)
    if o["role"] in operated and not spoken(o["name"]) and "showing" in o["states"]:
        print("  %s %r at %s" % (o["role"], o["name"], o["path"]))' "$1"
}
# How many of the page's showing controls and texts in the first dump show in the second one
# too (same place in the tree, role and name).
page_kept() {  # before-dumpfile other-dumpfile
    "$py" -c '
import json, sys
leaf = {"push button", "toggle button", "check box", "radio button", "combo box", "text", "label",
        "list item", "tree item", "table cell", "page tab", "link", "entry"}
key = lambda o: (o["path"], o["role"], o["name"])
before = {key(o) for o in map(json.loads, open(sys.argv[1])) if o["role"] in leaf}
other = {key(o) for o in map(json.loads, open(sys.argv[2]))}
print(len(before), len(before & other))' "$1" "$2"
}

# Dumps the showing tree into $out/<lang>-<label>.jsonl, takes a screenshot beside it and fails
# for every operated control without a name.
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
# The names of the showing objects of the roles in a dump, comma separated; with UNDER set,
# only those below that path (a dialog or overlay).
names_in() {  # dumpfile role...
    local f=$1; shift
    UNDER="${UNDER:-}" "$py" -c '
import json, os, sys
roles = set(sys.argv[2:])
under = os.environ["UNDER"]
print(", ".join(o["name"] for o in map(json.loads, open(sys.argv[1]))
                if o["role"] in roles and o["name"] and (not under or o["path"].startswith(under + "."))))' "$f" "$@"
}
# The showing object that has the keyboard focus (one JSON line, or nothing). Qt leaves the
# focused state on a view's current row after the view lost the focus: a row counts only while
# its view has the focus, and then it is the answer rather than the view. A widget whose focus
# proxy has the focus says focused too: the focusable one is the answer.
focused() {
    "$py" "$dump" --app Skerrow --wait 2 --showing --focused 2>/dev/null |
        "$py" -c '
import json, sys
rows = ("list item", "tree item", "table cell")
objs = [json.loads(l) for l in sys.stdin]
by_path = {o["path"]: o for o in objs}
focus = {o["path"] for o in objs if "focused" in o["states"]}
def focused_view(path):
    parts = path.split(".")
    for n in range(len(parts) - 1, max(0, len(parts) - 4), -1):
        p = ".".join(parts[:n])
        if p in focus:
            return by_path[p]
    return None
best = None
for o in objs:
    if "focused" not in o["states"]:
        continue
    if o["role"] in rows:
        view = focused_view(o["path"])
        if view:
            best = dict(o, view_role=view["role"], view_name=view["name"])
            break
        continue
    if best is None or ("focusable" in o["states"] and "focusable" not in best["states"]):
        best = o
if best:
    print(json.dumps(best, ensure_ascii=False))'
}
describe_focus() { "$py" -c 'import json,sys; o=json.loads(sys.argv[1] or "{}"); print(o.get("role"), repr(o.get("name")))' "$(focused)"; }
# Presses the key until the focus is on an object of the role named one of the texts (a text
# ending in "*" is a prefix), or on a row of such a view; TAB_LIMIT presses at most.
key_to() {  # key role name...
    local key=$1 role=$2; shift 2
    local names; names=$(printf '%s\n' "$@")
    local now before='' stuck=0 seen=''
    KEY_TO_MISS=''
    for _ in $(seq "${TAB_LIMIT:-40}"); do
        # On a busy machine the focus can trail the key: read until it has moved (a few tries),
        # so a stale answer neither overshoots nor reads as a hit.
        now=$(focused)
        local tries=0
        while [ -n "$before" ] && [ "$now" = "$before" ] && [ $tries -lt 8 ]; do
            sleep 0.25; now=$(focused); tries=$((tries + 1))
        done
        # A focus that five keys in a row (10 s) did not move stays where it is: say where, at once,
        # instead of spending the whole limit there.
        if [ -n "$before" ] && [ "$now" = "$before" ]; then stuck=$((stuck + 1)); else stuck=0; fi
        before=$now
        # One read of the stop: whether it is the one wanted, and how to name it if not.
        local stop
        if stop=$(printf '%s' "$now" | ROLE="$role" NAMES="$names" "$py" -c '
import json, os, sys
l = sys.stdin.read().strip()
o = json.loads(l) if l else {}
def match(name, wanted):
    return name.startswith(wanted[:-1]) if wanted.endswith("*") else name == wanted
def hit(role, name):
    return role == os.environ["ROLE"] and any(match(name or "", w) for w in os.environ["NAMES"].split("\n"))
print("%s \"%s\"" % (o.get("role", "-"), (o.get("name") or "")[:30]) if o else "(nothing focused)")
sys.exit(0 if hit(o.get("role"), o.get("name")) or hit(o.get("view_role"), o.get("view_name")) else 1)'); then
            return 0
        fi
        # The stops passed, each once, for the failure's line.
        case "|$seen|" in *"|$stop|"*) ;; *) seen="${seen:+$seen|}$stop" ;; esac
        if [ "$stuck" -ge 5 ]; then
            KEY_TO_MISS="$key stays on $stop"; return 1
        fi
        xdotool key "$key"; sleep 0.2
    done
    KEY_TO_MISS="$key passed: $(printf '%s' "$seen" | cut -c1-300)"
    return 1
}
tab_to() { key_to Tab "$@"; }
# Tabs through the focus chain from where the focus is, printing each stop (role, name) once,
# until it comes back to the first; fails for a stop without a name.
walk_tabs() {  # lang label [limit]
    local lang=$1 label=$2 limit=${3:-60}
    local first="" seen=() line key i
    for i in $(seq "$limit"); do
        line=$(focused)
        key=$("$py" -c 'import json,sys; o=json.loads(sys.argv[1] or "{}"); print(o.get("path",""))' "$line")
        [ -n "$first" ] && [ "$key" = "$first" ] && break
        [ -z "$first" ] && first=$key
        seen+=("$("$py" -c 'import json,sys; o=json.loads(sys.argv[1] or "{}"); print("%s \"%s\"" % (o.get("role"), o.get("name")))' "$line")")
        if [ -n "$line" ] && [ -z "$(name_of "$line" | tr -d '[:space:][:punct:]')" ]; then
            fail "$lang $label: a Tab stop without a name: $(echo "$line" | cut -c1-160)"
        fi
        xdotool key Tab; sleep 0.15
    done
    echo "[$lang] $label: Tab stops (${#seen[@]}): $(IFS='|'; echo "${seen[*]}" | sed 's/|/; /g')"
    TAB_STOPS=("${seen[@]}")
}
# Whether a showing row whose name starts with the text is in the dump.
has_item() {  # dumpfile prefix
    "$py" -c '
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1])]
sys.exit(0 if any(o["name"].startswith(sys.argv[2]) and o["role"] in ("table cell", "tree item", "list item")
                  for o in rows) else 1)' "$1" "$2"
}
# Whether the dump has a showing object of the role with the name ("*" ends a prefix).
has_obj() {  # dumpfile role name...
    local f=$1 role=$2; shift 2
    "$py" -c '
import json, sys
def match(name):
    return any(name.startswith(w[:-1]) if w.endswith("*") else name == w for w in sys.argv[3:])
sys.exit(0 if any(o["role"] == sys.argv[2] and match(o["name"]) for o in map(json.loads, open(sys.argv[1]))) else 1)' "$f" "$role" "$@"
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
# Presses the key while listening for focus events and prints the menu entries (and the focused
# objects) they show: Qt keeps popup menus out of the application's tree. Leaves the menu open.
menu_after() {  # file keys...
    local ev=$1; shift
    "$py" "$dump" --app Skerrow --focus-events 4 >"$ev" 2>/dev/null &
    local watcher=$!
    sleep 1
    xdotool key "$@"; sleep 0.8
    xdotool key Down; sleep 0.4
    wait $watcher
    "$py" -c '
import json, sys
print(", ".join(o["name"] or "<unnamed " + o["role"] + ">" for o in map(json.loads, open(sys.argv[1]))
                if o["event"] == "menu" and o["role"] != "separator"))' "$ev"
}
# In a menu that menu_after left open (its first entry selected), moves to the entry named one of
# the texts (an entry's key after a tab is left out) and presses Return; returns 1, the menu
# still open, when no entry has such a name.
menu_pick() {  # items name...
    local items=$1; shift
    local at
    at=$(NAMES="$(printf '%s\n' "$@")" "$py" -c '
import os, sys
wanted = os.environ["NAMES"].split("\n")
items = [i.split("\t")[0].strip() for i in sys.argv[1].split(",")]
print(next((n for n, i in enumerate(items) if i in wanted), -1))' "$items")
    [ "$at" -ge 0 ] || return 1
    for _ in $(seq "$at"); do xdotool key Down; sleep 0.1; done
    xdotool key Return
}
# The keyboard on a note's list row: its title typed in the search field (Ctrl+P reaches it from
# anywhere; Ctrl+F in the editor is the editor's Find), Tab to the list, the arrows from the
# first row to the note's.
focus_row() {  # lang title
    local lang=$1 title=$2
    xdotool key Escape Escape ctrl+p; sleep 0.4
    type_text "$title"; sleep 1
    if ! TAB_LIMIT=30 tab_to list "*"; then fail "$lang: Tab never reaches the note list"; return 1; fi
    xdotool key Home; sleep 0.4
    local i
    for i in $(seq 10); do
        case "$(name_of "$(focused)")" in "$title"*) return 0 ;; esac
        xdotool key Down; sleep 0.3
    done
    fail "$lang: no list row \"$title\" by keyboard ($(describe_focus))"; return 1
}
# Opens every node of the focused tree from the top: Right opens a row, Down goes on.
open_all() { xdotool key Home; for _ in $(seq 12); do xdotool key Right Down; sleep 0.1; done; sleep 0.5; }

# The showing text objects whose text holds the words (the editors), as JSON lines.
editor_with() {  # words
    "$py" "$dump" --app Skerrow --wait 3 --showing --role text 2>/dev/null |
        WORDS="$1" "$py" -c '
import json, os, sys
for l in sys.stdin:
    o = json.loads(l)
    if os.environ["WORDS"] in o.get("text", ""):
        print(l.strip())'
}
# Waits up to the given seconds for an editor showing the words; prints its line.
wait_editor_with() {  # words seconds
    local line
    for _ in $(seq $(($2 / 2))); do
        line=$(editor_with "$1" | head -1)
        [ -n "$line" ] && { echo "$line"; return 0; }
        sleep 2
    done
    return 1
}

# Puts the text into the focused field through the clipboard: xdotool types Chinese by remapping
# a key for each character, which drops characters on a busy machine.
paste_text() { printf '%s' "$1" | xclip -selection clipboard -i; sleep 0.2; xdotool key ctrl+v; }
# Types the text into the focused field after clearing it. Text beyond ASCII is pasted: xdotool
# types such a character by remapping a spare key, and under load the program reads the key after
# the next character's remapping, so it gets another character.
type_text() {
    xdotool key ctrl+a BackSpace
    if LC_ALL=C grep -q '[^ -~]' <<<"$1"; then paste_text "$1"; else xdotool type --delay 15 "$1"; fi
}

# Starts the program with a fresh profile whose settings file holds the JSON object's members
# (the "app" object and what else is given); sets ppid and wid.
launch() {  # lang settings-json-members
    local lang=$1 members=$2
    profile="$out/profile-$lang"
    rm -rf "$profile"; mkdir -p "$profile/config" "$profile/data/skerrow-notes" "$profile/home"
    printf '{%s}\n' "$members" >"$profile/data/skerrow-notes/app_settings.json"
    # LAUNCH_ENV: more NAME=value words for the program's environment.
    # Run from the output folder with core files on: a crash leaves its core there (see fail).
    (cd "$out" && ulimit -c unlimited 2>/dev/null
     exec env ${LAUNCH_ENV:-} HOME="$profile/home" XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" \
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb \
        "$program") >"$out/program-$lang-${CHECK:-check}.log" 2>&1 &
    ppid=$!
    own_pid "$ppid"
}
stop_program() { end_pid "$ppid"; }
# Waits up to 60 s for the program to end by itself (its last writes on a loaded machine took
# over 15); true once it has. Ending otherwise than with status 0 (a crash on the way out) is a
# failure of its own.
program_ended() {  # lang what-ended-it
    local _ rc
    for _ in $(seq 120); do kill -0 "$ppid" 2>/dev/null || break; sleep 0.5; done
    kill -0 "$ppid" 2>/dev/null && return 1
    gone_told=$ppid
    wait "$ppid" 2>/dev/null; rc=$?
    [ "$rc" -eq 0 ] || [ "$rc" -eq 127 ] || fail "$1: after $2 the program ended with $(exit_status_text "$rc")"
    return 0
}
# No window manager activates the window under Xvfb: give it the input focus as one would.
focus_window() {
    wid=$(xdotool search --onlyvisible --pid "$ppid" 2>/dev/null | tail -1)
    [ -n "$wid" ] && xdotool windowfocus --sync "$wid" 2>/dev/null; sleep 0.5
}
# The unlock screen's password field, by keyboard: the password, then Return. Returns 1 when
# no field shows.
unlock_by_keyboard() {  # lang password [label]
    local lang=$1 password=$2 label=${3:-unlock}
    local field
    field=$("$py" "$dump" --app Skerrow --wait 30 --showing --role "password text" 2>/dev/null | head -1)
    for _ in $(seq 40); do
        [ -n "$field" ] && break
        sleep 0.5
        field=$("$py" "$dump" --app Skerrow --wait 5 --showing --role "password text" 2>/dev/null | head -1)
    done
    focus_window
    shot "$out/$lang-$label.png"
    if [ -z "$field" ]; then
        fail "$lang: no password field on the $label screen"
        # What was on the screen instead: the bus's applications and the program's last words.
        "$py" "$dump" --list 2>&1 | head -n 8 | sed 's/^/NOTE: on the bus: /'
        tail -n 15 "$out/program-$lang-${CHECK:-check}.log" 2>/dev/null | sed 's/^/NOTE: the program said: /'
        return 1
    fi
    echo "[$lang] $label screen: password field \"$(name_of "$field")\""
    for _ in $(seq 10); do
        has_state "$field" focused && break
        sleep 0.5
        field=$("$py" "$dump" --app Skerrow --wait 5 --showing --role "password text" 2>/dev/null | head -1)
    done
    if has_state "$field" focused; then
        echo "[$lang] the password field has the focus"
        xdotool type --delay 20 "$password"; xdotool key Return
    else
        # Keys typed at once show whether the field holds the keyboard focus all the same.
        xdotool type --delay 20 "$password"; xdotool key Return; sleep 3
        if [ -n "$("$py" "$dump" --app Skerrow --wait 2 --showing --role "password text" 2>/dev/null | head -1)" ]; then
            echo "[$lang] the password field does not take keys before a click; clicking it"
            click_obj "$field"
            xdotool key ctrl+a BackSpace
            xdotool type --delay 20 "$password"; xdotool key Return
        else
            echo "[$lang] keys typed at once reached the password field (AT-SPI shows no focus: the window is not active)"
        fi
    fi
    return 0
}

# The snack bar's message (an alert whose name holds one of the parts), waiting for it up to
# SNACK_WAIT seconds (30): on a busy machine it shows late, and it shows only a few seconds, so
# the reads go on; each read asks only for alerts (a whole tree's read can outlast the message).
wait_snack() {  # text-part...
    local parts; parts=$(printf '%s\n' "$@")
    local end=$((SECONDS + ${SNACK_WAIT:-30}))
    while [ "$SECONDS" -lt "$end" ]; do
        local m
        m=$("$py" "$dump" --app Skerrow --wait 1 --showing --role alert 2>/dev/null | PARTS="$parts" "$py" -c '
import json, os, sys
parts = os.environ["PARTS"].split("\n")
for o in map(json.loads, sys.stdin):
    if o.get("role") == "alert" and any(p in (o.get("name") or "") for p in parts):
        print(o["name"]); break')
        [ -n "$m" ] && { echo "$m"; return 0; }
        sleep 0.3
    done
    return 1
}

# The export panel, open: the Markdown chip, Export, the folder typed into the folder question,
# then the progress dialog's Done once it says "Export Completed". Fails naming the step.
panel_export_markdown() {  # lang folder label
    local lang=$1 folder=$2 label=$3
    find_obj label "Export Notes" "导出笔记" >/dev/null || { fail "$lang: no export panel opened"; return 1; }
    mkdir -p "$folder"
    # The format chips are one exclusive group: Tab reaches the chosen one, arrows pick another.
    TAB_LIMIT=40 tab_to "check box" "PDF" || { fail "$lang: Tab never reaches the export panel's format chips ($KEY_TO_MISS)"; return 1; }
    TAB_LIMIT=6 key_to Right "check box" "Markdown" || { fail "$lang: the arrows never reach the Markdown chip ($KEY_TO_MISS)"; return 1; }
    find_obj label "Markdown Options" "Markdown 选项" >/dev/null || xdotool key space
    find_obj label "Markdown Options" "Markdown 选项" >/dev/null || { fail "$lang: the Markdown chip shows no Markdown options"; return 1; }
    TAB_LIMIT=60 tab_to "push button" "Export" "导出" || { fail "$lang: Tab never reaches the panel's Export ($KEY_TO_MISS)"; return 1; }
    shot "$out/$lang-$label-panel.png"
    xdotool key space
    find_obj dialog "Select Export Folder" "选择导出文件夹" >/dev/null || { fail "$lang: Export asked for no folder"; return 1; }
    type_text "$folder"; sleep 0.3; xdotool key Return
    find_obj label "Export Completed" "导出完成" >/dev/null || { fail "$lang: the progress dialog never said \"Export Completed\""; return 1; }
    shot "$out/$lang-$label-completed.png"
    focus_window  # the folder question was a window of its own
    TAB_LIMIT=6 tab_to "push button" "Done" "完成" || { fail "$lang: the progress dialog has no Done ($KEY_TO_MISS)"; return 1; }
    xdotool key space; sleep 0.5
    FIND_TRIES=3 find_obj label "Export Notes" "导出笔记" >/dev/null && { fail "$lang: the export panel stayed open after Done"; return 1; }
    return 0
}

# The contrast of what a box of a screenshot shows against its ground (scripts/outside_checks/
# contrast.py): prints the ratio with the two colours and fails under 4.5:1 (text and strokes)
# or the given least ratio.
need_contrast() {  # lang what png x y w h [least]
    local lang=$1 what=$2 png=$3 x=$4 y=$5 w=$6 h=$7 least=${8:-4.5} said rc
    said=$("$py" "$here/outside_checks/contrast.py" "$png" "$x" "$y" "$w" "$h" --min "$least" 2>&1); rc=$?
    case $rc in
        0) echo "[$lang] $what: contrast $said" ;;
        1) fail "$lang: $what: contrast $said, under $least:1" ;;
        3) fail "$lang: $what: nothing but the ground shows ($said)" ;;
        *) fail "$lang: $what: the contrast could not be measured: $said" ;;
    esac
}
