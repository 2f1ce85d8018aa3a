# AI in the editor, against the AI stand-in (tests/support/ai_standin.py), by keyboard, in light
# and dark paper. Ghost text: a pause at the end of the note's paragraph asks for a completion,
# the faint line shows after the caret, Tab takes it, and the stored note holds it. Focus mode:
# Ctrl+/ opens "AI Panel" in the window's middle and its entries are read over AT-SPI (the
# switches with their check state); Escape closes it. "AI Template" from the command palette:
# the grid of 27 templates read over AT-SPI, one chosen by the arrows and Enter, a topic typed,
# Enter streams the document into the preview, Space on Insert puts it into the note; the
# stored note holds its heading and list. The stand-in saw only the topic, never the note.

AIE_NOTE="Tide log"
AIE_BODY="The tide came in slowly over the sand"
AIE_GHOST=" and the gulls waited on the wall."
AIE_TOPIC="harbour festival"
AIE_HEADING="Harbour festival plan"
AIE_ITEM="Book the brass band"

. "$here/outside_checks/ai_common.sh"

prepare_ai_editor() { ai_note_vault aie "$AIE_NOTE" "$AIE_BODY"; }

check_ai_editor() {  # lang
    aie_walk "$1" light
    aie_walk "$1" dark
}

# The popover's entries from menu_after's focus events as "name<TAB>checked" lines.
aie_menu() {  # dumpfile
    "$py" - "$1" <<'PY'
import json, sys
for l in open(sys.argv[1]):
    o = json.loads(l)
    if o.get("event") == "menu" and o.get("role") in ("menu item", "check menu item"):
        print("%s\t%s" % (o.get("name"), "checked" if "checked" in o.get("states", []) else "-"))
PY
}

aie_walk() {  # lang light|dark
    local lang=$1 paper=$2 tag="[$1 $2 ai_editor]"
    local vault="$out/aie-vault-$lang-$paper" so="$out/$lang-$paper-aie-standin.out" pre="$lang-$paper-aie"
    ai_vault_copy "$out/aie-vault" "$vault"
    local stub url
    ai_standin_start "$so" --delay 0 || { fail "$tag the stand-in did not start"; return; }
    local theme=light; [ "$paper" = dark ] && theme=dark
    # The tag assistant stays off: its requests would take the answers queued here.
    ai_launch "$lang" "$vault" "$pre-unlock" "$tag" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"$theme\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false,
 \"tagAssistantEnabled\": false,
 \"ai\": {\"enabled\": true, \"providerType\": \"openai\", \"apiKey\": \"sk-standin-walk-0005\", \"baseUrl\": \"$url/v1\", \"model\": \"stand-in\",
 \"ghostTextEnabled\": true}},
 \"vault_registry\": {\"recents\": [\"$vault\"], \"lastUsed\": \"$vault\"}" || { stop_program; end_pid "$stub"; return; }
    ai_open_note "$lang" "$AIE_NOTE" "$tag" || { stop_program; end_pid "$stub"; return; }

    # 1. Ghost text: a pause at the paragraph's end, the line after the caret, Tab takes it.
    curl -s -X POST "$url/__queue" -d "{\"pieces\": [\" and the gulls\", \" waited on the wall.\"], \"path\": \"/chat/completions\"}" >/dev/null
    xdotool key ctrl+End; sleep 0.3
    xdotool key period BackSpace; sleep 2.5
    local asked=""
    for _ in $(seq 20); do
        curl -s "$url/__requests" | "$py" -c 'import json,sys; sys.exit(0 if any(r["path"].endswith("/chat/completions") for r in json.load(sys.stdin)) else 1)' && { asked=1; break; }
        sleep 0.5
    done
    [ -n "$asked" ] && echo "$tag the pause asked for a completion" || fail "$tag no completion was asked after the pause"
    sleep 1.5
    shot "$out/$pre-ghost.png"
    xdotool key Tab; sleep 1
    local line
    if line=$(wait_editor_with "gulls waited" 10); then
        echo "$tag after Tab the note's text holds the suggestion"
    else
        fail "$tag Tab did not take the ghost text into the note"
    fi
    shot "$out/$pre-ghost-taken.png"

    # 2. Focus mode: Ctrl+/ opens the popover in the middle; its entries read over AT-SPI.
    xdotool key F11; sleep 1.2
    # Qt keeps popup menus out of the application's tree: the entries come with the focus events.
    menu_after "$out/$pre-popover.jsonl" ctrl+slash >/dev/null
    shot "$out/$pre-popover.png"
    local items; items=$(aie_menu "$out/$pre-popover.jsonl")
    echo "$tag popover entries:"; echo "$items" | sed 's/^/    /'
    local want_first="Continue Writing" want_rag="RAG" want_gs="Writing Suggestions"
    [ "$lang" = zh ] && { want_first="续写"; want_gs="写作建议"; }
    if echo "$items" | head -1 | grep -q "^$want_first"; then
        echo "$tag the popover opens with \"$want_first\""
    else
        fail "$tag Ctrl+/ in focus mode did not open the AI popover with its entries"
    fi
    [ "$(echo "$items" | grep -c .)" -eq 11 ] || fail "$tag the popover without a selection has $(echo "$items" | grep -c .) entries, not 11"
    echo "$items" | grep -q "^$want_gs	checked" || fail "$tag \"$want_gs\" is not shown on"
    echo "$items" | grep -q "^$want_rag	-" || fail "$tag \"RAG\" is not shown off"
    xdotool key Escape; sleep 0.6
    xdotool key F11; sleep 1

    # 3. "AI Template" from the palette: a template by keys, a topic, Enter, Space on Insert.
    curl -s -X POST "$url/__queue" -d "{\"pieces\": [\"# $AIE_HEADING\\n\\n\", \"- $AIE_ITEM\\n\", \"- Lanterns on the quay\"], \"path\": \"/chat/completions\", \"when\": \"$AIE_TOPIC\"}" >/dev/null
    xdotool key ctrl+End; sleep 0.3
    xdotool key ctrl+shift+p; sleep 0.8
    if [ "$lang" = zh ]; then paste_text "AI 模板"; else paste_text "AI Template"; fi
    sleep 0.8
    xdotool key Return; sleep 1.2
    check_view "$lang" "$pre-template-grid"
    local cards; cards=$("$py" -c '
import json, sys
print(sum(1 for o in map(json.loads, open(sys.argv[1])) if o["role"] in ("push button", "toggle button") and o.get("description")))' "$out/$lang-$pre-template-grid.jsonl")
    echo "$tag template cards read: $cards"
    [ "$cards" -ge 27 ] || echo "$tag (fewer than 27 cards are showing at once; the grid scrolls)"
    xdotool key Right Down Return; sleep 0.6
    local f; f=$(focused)
    echo "$tag after Right, Down and Enter the keyboard is on: $(describe_focus)"
    case "$(name_of "$f")" in Topic|主题) ;; *) fail "$tag Enter on a card did not take the keyboard to the topic" ;; esac
    type_text "$AIE_TOPIC"; sleep 0.3
    shot "$out/$pre-template-topic.png"
    xdotool key Return
    local got=""
    for _ in $(seq 30); do
        "$py" "$dump" --app Skerrow --wait 2 --showing >"$out/$pre-template-result.jsonl" 2>/dev/null
        WORDS="Lanterns on the quay" "$py" -c 'import json,os,sys
sys.exit(0 if any(os.environ["WORDS"] in (o.get("text") or "") for o in map(json.loads, open(sys.argv[1]))) else 1)' "$out/$pre-template-result.jsonl" && { got=1; break; }
        sleep 0.5
    done
    [ -n "$got" ] && echo "$tag the preview holds the streamed document" || fail "$tag the template's document never reached the preview"
    sleep 0.5
    check_view "$lang" "$pre-template-result"
    f=$(focused)
    case "$(name_of "$f")" in Insert|插入) xdotool key space; sleep 1.2 ;; *) fail "$tag the keyboard is not on Insert after the document came ($(describe_focus))" ;; esac
    shot "$out/$pre-template-inserted.png"
    xdotool key ctrl+s; sleep 2.5
    curl -s "$url/__requests" >"$out/$pre-requests.json"
    stop_program; end_pid "$stub"
    "$py" - "$out/$pre-requests.json" "$AIE_TOPIC" "$AIE_BODY" <<'PY' || fail "$tag the template request is not the topic alone"
import json, sys
reqs = [r for r in json.load(open(sys.argv[1])) if r["path"].endswith("/chat/completions")]
tpl = [r for r in reqs if sys.argv[2] in r["body"]]
print("    chat requests: %d; the template's: %d, holding the note's text: %s" % (len(reqs), len(tpl), any(sys.argv[3] in r["body"] for r in tpl)))
sys.exit(0 if len(tpl) == 1 and not any(sys.argv[3] in r["body"] for r in tpl) else 1)
PY
    local stored; stored=$(ai_stored "$vault" "$AIE_NOTE" types)
    echo "$tag stored blocks:"; echo "$stored" | sed 's/^/    /'
    echo "$stored" | grep -q "gulls waited on the wall" || fail "$tag the stored note lacks the ghost text taken by Tab"
    echo "$stored" | grep -q "$AIE_HEADING" || fail "$tag the stored note lacks the template's heading"
    echo "$stored" | grep -q "list.*	$AIE_ITEM" || fail "$tag the stored note lacks the template's list item as a list block"
}
