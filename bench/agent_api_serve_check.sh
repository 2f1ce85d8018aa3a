#!/usr/bin/env bash
# agent_api_bench --serve over a small vault: the token file is written with mode 0600 (over an
# existing file of a wider mode), the API answers the token and refuses another, a note written
# through it is in the vault after SIGTERM ends the server (exit 0, the token file gone), a link
# in the token file's place is refused (exit 1) and a bad port is bad input (exit 2).
# usage: agent_api_serve_check.sh AGENT_API_BENCH VAULT_BENCH SEARCH_BENCH WORKDIR
set -uo pipefail
tool=$1 vault_bench=$2 search_bench=$3 work=$4
fail() { echo "agent_api_serve_check: $*" >&2; exit 1; }
rm -rf "$work" && mkdir -p "$work" || fail "cannot make $work"
printf 'serve check password\n' >"$work/pw"
"$vault_bench" --vault "$work/vault" --notes 20 --password-file "$work/pw" >"$work/make.log" 2>&1 || fail "vault_bench failed"
touch "$work/token" && chmod 644 "$work/token"
"$tool" --serve --vault "$work/vault" --password-file "$work/pw" --port 0 --token-file "$work/token" \
    >"$work/serve.out" 2>"$work/serve.err" &
pid=$!
for _ in $(seq 1 600); do
    grep -q "serving" "$work/serve.out" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || fail "the server ended before serving: $(tail -1 "$work/serve.err")"
    sleep 0.1
done
port=$(grep -o '127\.0\.0\.1:[0-9]*' "$work/serve.out" | cut -d: -f2)
[ -n "$port" ] || { kill "$pid"; fail "no address said: $(cat "$work/serve.out")"; }
[ "$(stat -c %a "$work/token")" = 600 ] || { kill "$pid"; fail "token file mode $(stat -c %a "$work/token")"; }
token=$(cat "$work/token")
[ ${#token} -eq 64 ] || { kill "$pid"; fail "token of ${#token} characters"; }
code=$(curl -s -o /dev/null -w '%{http_code}' -H "Authorization: Bearer $token" "http://127.0.0.1:$port/api/v1/notes")
[ "$code" = 200 ] || { kill "$pid"; fail "the note list answered $code"; }
code=$(curl -s -o /dev/null -w '%{http_code}' -H "Authorization: Bearer ${token//?/0}" "http://127.0.0.1:$port/api/v1/notes")
[ "$code" = 401 ] || { kill "$pid"; fail "a wrong token was answered $code"; }
created=$(curl -s -X POST -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
    -d '{"title":"Served note","content":"kittiwake written through the served API"}' "http://127.0.0.1:$port/api/v1/notes")
[[ $created == *'"title":"Served note"'* ]] || { kill "$pid"; fail "the note was not created: $created"; }
kill -TERM "$pid"
wait "$pid"; rc=$?
[ "$rc" = 0 ] || fail "ended with exit $rc: $(tail -1 "$work/serve.err")"
[ ! -e "$work/token" ] || fail "the token file outlived the server"
found=$("$search_bench" --vault "$work/vault" --password-file "$work/pw" --query kittiwake --repeat 1 2>/dev/null)
[[ $found == *'"hit_count":1'* ]] || fail "the served note is not in the vault: $found"

ln -s "$work/elsewhere" "$work/link"
"$tool" --serve --vault "$work/vault" --password-file "$work/pw" --port 0 --token-file "$work/link" >/dev/null 2>"$work/link.err"
rc=$?
[ "$rc" = 1 ] || fail "a link as token file: exit $rc"
[ ! -e "$work/elsewhere" ] || fail "the token was written through a link"
"$tool" --serve --vault "$work/vault" --password-file "$work/pw" --port 70000 --token-file "$work/token" >/dev/null 2>&1
rc=$?
[ "$rc" = 2 ] || fail "a bad port: exit $rc"
echo "agent_api_serve_check: ok"
