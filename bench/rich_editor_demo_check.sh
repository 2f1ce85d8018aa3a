#!/usr/bin/env bash
# Types into rich_editor_demo on a virtual X display and checks what it saved on quit.
# usage: rich_editor_demo_check.sh DEMO WORKDIR   (run on an X display: with_xvfb.sh)
set -euo pipefail
demo="$1"
work="$2"
rm -rf "$work" && mkdir -p "$work"
fail() { echo "rich_editor_demo_check: $*" >&2; exit 1; }
# find_window PID: the demo's window once it is mapped. A search also finds a window not yet
# mapped, and focusing that one waits for ever.
find_window() {
    local w
    for _ in $(seq 1 150); do
        w=$(xdotool search --onlyvisible --name '^rich_editor_demo$' 2>/dev/null | head -n1 || true)
        [[ -n "$w" ]] && { echo "$w"; return 0; }
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
# start_keys PID WHAT: the mapped window, focused; sets win.
start_keys() {
    win=$(find_window "$1") || { kill "$1" 2>/dev/null; fail "no window for $2"; }
    for _ in 1 2 3; do
        timeout 3 xdotool windowfocus --sync "$win" >/dev/null 2>&1 && return 0
        sleep 0.3
    done
    kill "$1" 2>/dev/null
    fail "the window for $2 never took the keyboard focus"
}
# quit_demo PID WHAT: Ctrl+Q and the demo's exit status; a demo still running after 30 s is killed.
quit_demo() {
    xdotool key --window "$win" ctrl+q 2>/dev/null || true
    for _ in $(seq 1 300); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$1" 2>/dev/null; then kill "$1"; wait "$1" 2>/dev/null; fail "$2 did not quit on Ctrl+Q"; fi
    wait "$1" || fail "$2 exited with $?"
    # The window closed on the press: the X server still holds Ctrl and Q down and would repeat
    # them into the next window.
    xdotool keyup ctrl q 2>/dev/null || true
}

# Bad input: exit 2 and one line.
set +e
"$demo" --bogus 2>"$work/err"; rc=$?
[[ $rc -eq 2 && $(wc -l <"$work/err" | tr -d ' ') -ge 1 ]] || fail "bad option gave $rc"
printf '\x00\x01\x02' >"$work/binary.md"
"$demo" --open "$work/binary.md" 2>/dev/null; rc=$?
[[ $rc -eq 2 ]] || fail "a binary file gave $rc"
"$demo" --open "$work/missing.md" 2>/dev/null; rc=$?
[[ $rc -eq 2 ]] || fail "a missing file gave $rc"
"$demo" --help >/dev/null || fail "--help failed"
"$demo" --help | grep -q -- '--ai PROVIDER=URL' || fail "--help does not tell of --ai PROVIDER=URL"
# A bad --ai value: one line naming the option, exit 2 (a key never goes over plain http elsewhere).
printf 'x\n' >"$work/ai-bad.md"
for bad in bogus=http://127.0.0.1:9/ openai=ftp://127.0.0.1/v1 ollama 'anthropic=not a url'; do
    "$demo" --open "$work/ai-bad.md" --ai "$bad" 2>"$work/err"; rc=$?
    [[ $rc -eq 2 && $(grep -c '^rich_editor_demo: --ai: ' "$work/err") -eq 1 ]] || fail "--ai $bad gave $rc: $(cat "$work/err")"
done
RICH_EDITOR_DEMO_AI_KEY=sk-demo "$demo" --open "$work/ai-bad.md" --ai openai=http://example.invalid/v1 2>"$work/err"; rc=$?
[[ $rc -eq 2 ]] && grep -q 'only over https' "$work/err" || fail "a key over plain http gave $rc: $(cat "$work/err")"
set -e

printf '# Title\n\nFirst paragraph.\n' >"$work/note.md"
"$demo" --open "$work/note.md" --save-draft-on-quit "$work/draft.json" \
    --save-markdown-on-quit "$work/out.md" --trace >"$work/trace.jsonl" 2>"$work/stderr" &
pid=$!
start_keys "$pid" "the typing run"
sleep 0.5
xdotool key --window "$win" ctrl+End Return
xdotool type --window "$win" --delay 20 '## Typed heading'
xdotool key --window "$win" Return
xdotool type --window "$win" --delay 20 'and a typed line'
sleep 0.8
quit_demo "$pid" "the typing run"

grep -q 'and a typed line' "$work/draft.json" || fail "the draft lacks the typed text: $(cat "$work/draft.json")"
grep -q '^## Typed heading$' "$work/out.md" || fail "the Markdown lacks the typed heading: $(cat "$work/out.md")"
grep -q '"event":"built"' "$work/trace.jsonl" || fail "no build event traced"
grep -q '"event":"draft"' "$work/trace.jsonl" || fail "no draft event traced"
# Commands on standard input: type, insert a rule, undo it, and a bad command.
printf '# T\n\nalpha\n' >"$work/cmd.md"
printf '%s\n' '{"op":"select","block":1,"offset":5}' '{"op":"type","text":" beta"}' '{"op":"insertHr"}' \
    '{"op":"undo"}' '{"op":"quit"}' |
    timeout 60 "$demo" --open "$work/cmd.md" --commands --save-markdown-on-quit "$work/cmd.out.md" 2>/dev/null ||
    fail "the command run failed"
[[ "$(cat "$work/cmd.out.md")" == $'# T\nalpha beta' ]] || fail "commands gave: $(cat "$work/cmd.out.md")"
set +e
echo '{"op":"nope"}' | "$demo" --open "$work/cmd.md" --commands 2>/dev/null; rc=$?
set -e
[[ $rc -eq 2 ]] || fail "a bad command gave $rc"
# The attachment and note folders: an imported file lands in the folder and in the note; URLs
# never reach outside the folder (a planted link, "..") ; wiki-link titles come from the notes.
mkdir -p "$work/res" "$work/notes"
printf 'secret' >"$work/outside.txt"
ln -sf ../outside.txt "$work/res/planted.txt"
printf 'inside' >"$work/res/kept.bin"
printf 'pdf' >"$work/report.pdf"
printf 'Alpha body\n' >"$work/notes/Alpha.md"
printf '%s\n' '{"op":"select","block":1,"offset":0}' "{\"op\":\"importAttachment\",\"path\":\"$work/report.pdf\"}" \
    '{"op":"resolveImage","url":"att://kept.bin"}' '{"op":"resolveImage","url":"att://planted.txt"}' \
    '{"op":"resolveImage","url":"att://../outside.txt"}' '{"op":"queryWikiLinks","query":"alp"}' '{"op":"quit"}' |
    timeout 60 "$demo" --open "$work/cmd.md" --commands --trace --resources "$work/res" --notes "$work/notes" \
        --save-markdown-on-quit "$work/res.out.md" >"$work/res.jsonl" 2>/dev/null || fail "the folder run failed"
grep -q 'report.pdf\](qv://asset/' "$work/res.out.md" || fail "no attachment card: $(cat "$work/res.out.md")"
[[ $(ls "$work/res" | grep -c '\.pdf$') -eq 1 ]] || fail "the attachment was not imported"
grep -q '"bytes":6,"event":"resolved","url":"att://kept.bin"' "$work/res.jsonl" || fail "kept.bin not resolved"
[[ $(grep -c '"bytes":-1' "$work/res.jsonl") -eq 2 ]] || fail "a URL reached outside the folder: $(cat "$work/res.jsonl")"
grep -q '"titles":\["Alpha"\]' "$work/res.jsonl" || fail "no wiki-link titles"
set +e
"$demo" --open "$work/cmd.md" --resources "$work/missing" 2>/dev/null; rc=$?
set -e
[[ $rc -eq 2 ]] || fail "a missing folder gave $rc"

# Pastes from the X clipboard (set with xclip), and a copy: the trace names the handler.
printf 'Start\n' >"$work/paste.md"
mkdir -p "$work/pres"
paste_with() {  # paste_with TYPE FILE: sets the clipboard, pastes at the end of "Start", quits
    xclip -selection clipboard -t "$1" -i "$2"
    sleep 0.3
    { echo '{"op":"select","block":0,"offset":5}'; echo '{"op":"paste"}'; sleep 1.5; echo '{"op":"quit"}'; } |
        timeout 60 "$demo" --open "$work/paste.md" --commands --trace --resources "$work/pres" \
            --save-markdown-on-quit "$work/paste.out.md" >"$work/paste.trace" 2>"$work/paste.err" ||
        fail "the paste run of $1 failed ($?): $(tail -n 3 "$work/paste.err")"
}
printf '<p>Some <b>bold</b> text</p><ul><li>one</li></ul>' >"$work/clip.html"
paste_with text/html "$work/clip.html"
grep -q '"handler":"HtmlPaste","nodes":2' "$work/paste.trace" || fail "HTML paste: $(cat "$work/paste.trace")"
grep -q '^Some \*\*bold\*\* text$' "$work/paste.out.md" || fail "HTML paste gave: $(cat "$work/paste.out.md")"
printf 'a\tb\nc\td\n' >"$work/clip.tsv"
paste_with UTF8_STRING "$work/clip.tsv"
grep -q '"handler":"TsvTablePaste","nodes":1' "$work/paste.trace" || fail "table paste: $(cat "$work/paste.trace")"
python3 - "$work/clip.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
raw = b"".join(b"\x00" + b"\xff\x40\x40" * 8 for _ in range(8))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
paste_with image/png "$work/clip.png"
grep -q '"handler":"ImagePaste"' "$work/paste.trace" || fail "image paste: $(cat "$work/paste.trace")"
ls "$work/pres/"*.png >/dev/null 2>&1 || fail "the pasted image was not stored"
printf 'report body' >"$work/report.pdf"
printf 'file://%s\r\n' "$work/report.pdf" >"$work/clip.uris"
paste_with text/uri-list "$work/clip.uris"
grep -q '"handler":"FileUriPaste"' "$work/paste.trace" || fail "file paste: $(cat "$work/paste.trace")"
grep -lx 'report body' "$work/pres/"*.pdf >/dev/null 2>&1 || fail "the pasted file was not stored"
{ echo '{"op":"selectRange","block":0,"from":1,"toBlock":0,"to":4}'; echo '{"op":"copy"}'; sleep 0.3; echo '{"op":"quit"}'; } |
    timeout 60 "$demo" --open "$work/paste.md" --commands --trace >"$work/copy.trace" 2>/dev/null || fail "the copy run failed"
grep -q '"event":"clipboard","text":"tar"' "$work/copy.trace" || fail "copy: $(cat "$work/copy.trace")"
grep -q '"event":"toast","message":"Copied to clipboard"' "$work/copy.trace" || fail "no copy toast traced"
# Keys: the slash menu (filtered, a row marked, an item picked), Ctrl+V of text set with xclip,
# zoom, bold at the caret, and the find panel opened with Ctrl+F and typed into; the trace
# reports each.
printf 'Start tide\n' >"$work/keys.md"
printf ' pasted' >"$work/keys.clip"
xclip -selection clipboard -t UTF8_STRING -i "$work/keys.clip"
"$demo" --open "$work/keys.md" --trace --save-markdown-on-quit "$work/keys.out.md" >"$work/keys.trace" 2>/dev/null &
pid=$!
start_keys "$pid" "the keys run"
sleep 0.5
xdotool type --window "$win" --delay 30 '/ta'
sleep 0.3
xdotool key --window "$win" Down Return
sleep 0.5
xdotool key --window "$win" End ctrl+v
sleep 0.8
xdotool key --window "$win" ctrl+equal ctrl+b ctrl+f
sleep 0.3
xdotool type --window "$win" --delay 30 'tide'
sleep 0.5
quit_demo "$pid" "the keys run"
grep -q '"event":"slashMenu","items":\["Horizontal Rule","Table","Attachment"\],"marked":1' "$work/keys.trace" ||
    fail "no filtered slash menu with the second row marked: $(grep slashMenu "$work/keys.trace")"
grep -q '"event":"insert","id":"table"' "$work/keys.trace" || fail "the table insert action did not run"
grep -q '"event":"zoom","size":17' "$work/keys.trace" || fail "no zoom step traced"
grep -q '"bold":true,"event":"formatting"' "$work/keys.trace" || fail "no active formatting traced"
grep -q '"counter":"1/1","error":"","event":"find"' "$work/keys.trace" || fail "no find counter: $(grep find "$work/keys.trace")"
[[ "$(cat "$work/keys.out.md")" == 'Start tide pasted' ]] || fail "keys gave: $(cat "$work/keys.out.md")"
# The formatting tools by command: the toolbar over a range, bold, a web link through the
# dialog, the wiki-link suggestions after "[[", the painter armed.
printf '# T\n\nalpha beta gamma\n\nsecond\n' >"$work/tools.md"
{ echo '{"op":"selectRange","block":1,"from":0,"toBlock":1,"to":5}'; sleep 1.2; echo '{"op":"tool","name":"bold"}'
  sleep 0.6; echo '{"op":"selectRange","block":1,"from":6,"toBlock":1,"to":10}'; echo '{"op":"tool","name":"link"}'
  sleep 0.6; echo '{"op":"linkInsert","target":"https://example.org/b"}'; echo '{"op":"select","block":2,"offset":6}'
  echo '{"op":"type","text":" [[Al"}'; sleep 0.9; echo '{"op":"select","block":1,"offset":2}'
  echo '{"op":"tool","name":"painter"}'; sleep 0.6; echo '{"op":"quit"}'; } |
    timeout 60 "$demo" --open "$work/tools.md" --commands --trace --notes "$work/notes" \
        --save-markdown-on-quit "$work/tools.out.md" >"$work/tools.trace" 2>/dev/null || fail "the tools run failed"
grep -q '"event":"toolbar".*"state":"shown"' "$work/tools.trace" || fail "no toolbar: $(cat "$work/tools.trace")"
grep -q '"bold":true,"event":"toolbar"' "$work/tools.trace" || fail "the toolbar never showed Bold active"
grep -q '"state":"inserted","target":"https://example.org/b","text":"beta","type":"md"' "$work/tools.trace" ||
    fail "no link inserted: $(cat "$work/tools.trace")"
grep -q '"event":"wikiSuggestions","items":\["Alpha"\]' "$work/tools.trace" || fail "no suggestions"
grep -q '"event":"painter","state":"armed"' "$work/tools.trace" || fail "the painter was not armed"
grep -qx '\*\*alpha\*\* \[beta\](https://example.org/b) gamma' "$work/tools.out.md" || fail "tools gave: $(cat "$work/tools.out.md")"
# AI against the stand-in server, moves and outside Markdown by command: the trace reports
# each request (none for a note with its own password), the panel, the write-back, the ghost
# text, the moves and the LaTeX card.
python3 "$(dirname "$0")/../tests/support/ai_standin.py" --port 0 --delay 0.01 >"$work/stub.url" 2>/dev/null &
stub=$!
for _ in $(seq 1 50); do [[ -s "$work/stub.url" ]] && break; sleep 0.1; done
url=$(head -n1 "$work/stub.url")
[[ -n "$url" ]] || { kill "$stub"; fail "the stand-in server did not start"; }
url="openai=${url%/}/v1"
printf 'one\n\ntwo\n\nthree $$x^2$$ here\n\nToday I went\n' >"$work/ai.md"
{ echo '{"op":"select","block":0,"offset":1}'; echo '{"op":"moveBlockDown"}'; echo '{"op":"moveBlock","block":2,"to":0}'
  echo '{"op":"selectRange","block":2,"from":0,"toBlock":2,"to":3}'; echo '{"op":"ai","action":"rewrite"}'; sleep 1
  echo '{"op":"aiApply"}'; echo '{"op":"select","block":3,"offset":12}'; echo '{"op":"ghostRequest"}'; sleep 1
  echo '{"op":"select","block":0,"offset":8}'; sleep 0.3; echo '{"op":"latexPin"}'
  echo '{"op":"appendMarkdown","markdown":"- appended"}'; echo '{"op":"insertMarkdown","markdown":"## inserted"}'
  sleep 0.3; echo '{"op":"quit"}'; } |
    timeout 60 "$demo" --open "$work/ai.md" --commands --trace --ai "$url" --save-markdown-on-quit "$work/ai.out.md" \
        >"$work/ai.trace" 2>/dev/null || { kill "$stub"; fail "the AI run failed"; }
grep -q '"event":"move","from":0,"ids":\[' "$work/ai.trace" || fail "no move traced: $(grep move "$work/ai.trace")"
grep -q '"event":"aiRequest","job":"[^"]*","name":"rewrite","textLength":3' "$work/ai.trace" || fail "no rewrite request"
grep -q '"event":"aiWriteback"' "$work/ai.trace" || fail "no write-back traced"
grep -q '"name":"ghost_text"' "$work/ai.trace" || fail "no ghost text request"
grep -q '"event":"ghostText","state":"shown"' "$work/ai.trace" || fail "no ghost text shown"
grep -q '"event":"latexCard","state":"pinned"' "$work/ai.trace" || fail "no LaTeX card pinned: $(grep latex "$work/ai.trace")"
grep -q 'The morning was calm' "$work/ai.out.md" || fail "the answer was not written: $(cat "$work/ai.out.md")"
grep -q '^- appended' "$work/ai.out.md" && grep -q '^## inserted' "$work/ai.out.md" || fail "outside Markdown: $(cat "$work/ai.out.md")"
printf '{"hasNotePassword": true}\n' >"$work/locked.json"
{ echo '{"op":"selectRange","block":0,"from":0,"toBlock":0,"to":3}'; echo '{"op":"ai","action":"rewrite"}'
  echo '{"op":"select","block":0,"offset":3}'; echo '{"op":"ghostRequest"}'; sleep 0.5; echo '{"op":"quit"}'; } |
    timeout 60 "$demo" --open "$work/ai.md" --commands --trace --ai "$url" --config "$work/locked.json" \
        >"$work/locked.trace" 2>/dev/null || { kill "$stub"; fail "the locked run failed"; }
kill "$stub" 2>/dev/null || true
grep -q '"event":"aiRefused"' "$work/locked.trace" || fail "a locked note was not refused"
! grep -q '"event":"aiRequest"' "$work/locked.trace" || fail "a request left for a locked note"
# A block dragged by its gutter grip with the mouse: the window stands at the screen's corner,
# the first paragraph's line at y 147, the grip at x 11.
printf '# Harbour notes\n\nThe morning was calm.\n\nSecond block\n\n- Buy rope\n- Check the engine\n\nToday\n' >"$work/drag.md"
"$demo" --open "$work/drag.md" --trace --save-markdown-on-quit "$work/drag.out.md" >"$work/drag.trace" 2>/dev/null &
pid=$!
start_keys "$pid" "the drag run"
timeout 5 xdotool windowmove --sync "$win" 0 0 2>/dev/null || true
sleep 0.6
xdotool mousemove 12 147; sleep 0.3; xdotool mousemove 14 148; sleep 0.4
xdotool mousemove 11 147 mousedown 1; sleep 0.2
for y in 170 200 230 260 290 300; do xdotool mousemove 40 "$y"; sleep 0.1; done
sleep 0.3; xdotool mouseup 1; sleep 0.5
timeout 5 xdotool windowfocus --sync "$win" >/dev/null 2>&1 || true
quit_demo "$pid" "the drag run"
grep -q '"event":"move","from":1,' "$work/drag.trace" || fail "no drag move traced: $(grep -c . "$work/drag.trace") lines"
[[ "$(sed -n 2p "$work/drag.out.md")" == 'Second block' && "$(tail -n1 "$work/drag.out.md")" == 'The morning was calm.' ]] ||
    fail "the drag gave: $(cat "$work/drag.out.md")"
echo "rich_editor_demo_check: ok"
