#!/usr/bin/env bash
# Types into rich_editor_demo on a virtual X display and checks what it saved on quit.
# usage: rich_editor_demo_check.sh DEMO WORKDIR   (run under xvfb-run)
set -euo pipefail
demo="$1"
work="$2"
rm -rf "$work" && mkdir -p "$work"
fail() { echo "rich_editor_demo_check: $*" >&2; exit 1; }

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
set -e

printf '# Title\n\nFirst paragraph.\n' >"$work/note.md"
"$demo" --open "$work/note.md" --save-draft-on-quit "$work/draft.json" \
    --save-markdown-on-quit "$work/out.md" --trace >"$work/trace.jsonl" 2>"$work/stderr" &
pid=$!
win=""
for _ in $(seq 1 50); do
    win=$(xdotool search --name '^rich_editor_demo$' 2>/dev/null | head -n1 || true)
    [[ -n "$win" ]] && break
    sleep 0.1
done
[[ -n "$win" ]] || { kill "$pid"; fail "no window"; }
xdotool windowfocus --sync "$win" 2>/dev/null || true
sleep 0.5
xdotool key --window "$win" ctrl+End Return
xdotool type --window "$win" --delay 20 '## Typed heading'
xdotool key --window "$win" Return
xdotool type --window "$win" --delay 20 'and a typed line'
sleep 0.8
xdotool key --window "$win" ctrl+q 2>/dev/null || true
wait "$pid" || fail "the demo exited with $?"

grep -q 'and a typed line' "$work/draft.json" || fail "the draft lacks the typed text: $(cat "$work/draft.json")"
grep -q '^## Typed heading$' "$work/out.md" || fail "the Markdown lacks the typed heading: $(cat "$work/out.md")"
grep -q '"event":"built"' "$work/trace.jsonl" || fail "no build event traced"
grep -q '"event":"draft"' "$work/trace.jsonl" || fail "no draft event traced"
# Commands on standard input: type, insert a rule, undo it, and a bad command.
printf '# T\n\nalpha\n' >"$work/cmd.md"
printf '%s\n' '{"op":"select","block":1,"offset":5}' '{"op":"type","text":" beta"}' '{"op":"insertHr"}' \
    '{"op":"undo"}' '{"op":"quit"}' |
    "$demo" --open "$work/cmd.md" --commands --save-markdown-on-quit "$work/cmd.out.md" 2>/dev/null ||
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
    "$demo" --open "$work/cmd.md" --commands --trace --resources "$work/res" --notes "$work/notes" \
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
echo "rich_editor_demo_check: ok"
