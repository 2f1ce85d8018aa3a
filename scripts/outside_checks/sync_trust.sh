# A server whose notes were damaged, with their index entries updated as a device that uploaded
# them would: rclone on loopback (scripts/webdav_server.py, a server that also accepts a PUT with
# a stale If-Match). Device A uploads its vault with `sync_tool round`; device C, a copy of A,
# damages three notes (one bit flipped, emptied, a proxy's "502 Bad Gateway" page) and uploads
# them. A's next round (in the walk's language) keeps its notes: each damaged copy is set aside in
# ".sync/quarantine", the server gets A's good copies back, and every note of A opens with the
# vault's reader. Then the program on A by keyboard: the vault centre's sync card says how many
# files from the server could not be read and that the copies were kept, and the activity log
# names each note and why, in the user's language. Screenshots of the card and the log. Between
# them the server plants a plain index, then plain vault metadata: A's round stops and A's vault
# is read back from disk unchanged.

st_say() { [ "$1" = zh ] && echo "$3" || echo "$2"; }  # lang en zh

st_tool() {  # profile log args...
    local dir=$1 log=$2; shift 2
    mkdir -p "$dir/config" "$dir/data" "$dir/home"
    HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" "$build/bench/sync_tool" "$@" >"$log" 2>&1
}
st_round() {  # lang device label
    local lang=$1 dev=$2 label=$3 rc=0 log="$st_dir/round-$3.log"
    st_tool "$st_dir/profile-$dev" "$log" round --vault "$st_dir/$dev" --password-file "$st_dir/vault.password" \
        --webdav "$st_url" --user walker --server-password-file "$st_dir/server.password" --lang "$lang" || rc=$?
    if [ "$rc" = 0 ] && grep -qx "outcome: completed" "$log"; then
        echo "[$lang] round $label on $dev completed: $(grep -cE '^(↑|↓|⚠)' "$log") transfer or kept line(s)"
        return 0
    fi
    fail "$lang: round $label on $dev ended with $rc: $(tail -3 "$log" | tr '\n' ' ' | cut -c1-300)"
    return 1
}
# The note's text read by the vault's reader; empty when it does not open.
st_read() {  # vault id
    "$build/bench/home_tool" --vault "$1" --password-file "$st_dir/vault.password" --call read_primary_json \
        "{\"note_id\": \"$2\"}" 2>/dev/null | "$py" -c '
import json, sys
try:
    doc = json.load(sys.stdin)["result"]["doc"]
    print(" ".join(doc["blocks"][b]["content"].get("text", "") for b in doc["root"]))
except Exception:
    print("")'
}
st_stop() { "$py" "$here/webdav_server.py" stop --state "$st_dir/state" >/dev/null 2>&1; }

check_sync_trust() {  # lang
    local lang=$1 theme=light
    [ "$lang" = zh ] && theme=dark
    st_dir="$out/sync-trust-$lang"
    rm -rf "$st_dir"; mkdir -p "$st_dir/server" "$st_dir/state"
    local now=$(($(date +%s) * 1000)) i
    {
        printf '['
        for i in 0 1 2 3; do
            [ "$i" = 0 ] || printf ','
            printf '{"title": "%s %d", "body": "%s %d", "updated": %d}' "$(st_say "$lang" "Field note" "野外笔记")" "$i" \
                "$(st_say "$lang" "Readings of station" "测站读数")" "$i" $((now - i * 60000))
        done
        printf ']'
    } >"$st_dir/notes.json"
    echo "sync trust pw $lang 3" >"$st_dir/vault.password"
    echo "walk server pw $lang" >"$st_dir/server.password"
    make_vault "$st_dir/a" "$(cat "$st_dir/vault.password")" "$st_dir/notes.json"
    local ids; ids=$("$py" -c 'import json,sys
for l in open(sys.argv[1]):
    if l.startswith("{") and "id" in json.loads(l): print(json.loads(l)["id"])' "$st_dir/a.make_notes.log")
    [ "$(echo "$ids" | grep -c .)" = 4 ] || { fail "$lang: vault_bench named $(echo "$ids" | grep -c .) notes, not 4"; return; }

    local line
    line=$("$py" "$here/webdav_server.py" start --kind rclone --root "$st_dir/server" --user walker \
        --password-file "$st_dir/server.password" --state "$st_dir/state" 2>"$st_dir/server.err") ||
        { fail "$lang: rclone did not start: $(cat "$st_dir/server.err")"; return; }
    own_pid "$("$py" -c 'import json,sys; print(json.loads(sys.argv[1])["pid"])' "$line")"
    st_url=$("$py" -c 'import json,sys; print(json.loads(sys.argv[1])["url"])' "$line")
    echo "[$lang] rclone at $st_url"

    # 1. A uploads; C is a copy of A after that round, with a profile of its own.
    st_round "$lang" a a-upload || { st_stop; return; }
    cp -a "$st_dir/a" "$st_dir/c"
    # 2. C damages three notes and uploads them with their entries, as a device would.
    local damaged=() id
    for id in $(echo "$ids" | head -3); do damaged+=("$id"); done
    "$py" - "$st_dir/c/notes" "${damaged[@]}" <<'PY'
import json, sys
folder, ids = sys.argv[1], sys.argv[2:]
p = lambda i: "%s/%s.json.enc" % (folder, i)
doc = json.load(open(p(ids[0])))
ct = doc["ct"]
doc["ct"] = ct[:10] + ("B" if ct[10] != "B" else "C") + ct[11:]      # one bit of the cipher text
open(p(ids[0]), "w").write(json.dumps(doc))
open(p(ids[1]), "w").write("")                                      # emptied
open(p(ids[2]), "w").write("<html><body><h1>502 Bad Gateway</h1></body></html>")
PY
    local before=() k=0
    for id in $ids; do before+=("$(sha256sum "$st_dir/a/notes/$id.json.enc" | cut -d' ' -f1)"); done
    st_round "$lang" c c-damage || { st_stop; return; }

    # 3. A's round: nothing replaced, each damaged copy kept aside, the server mended.
    st_round "$lang" a a-pull || { st_stop; return; }
    local log="$st_dir/round-a-pull.log" kept_lines
    kept_lines=$(grep -c "$(st_say "$lang" "the server's copy could not be read" "服务器上的副本无法读取")" "$log")
    [ "$kept_lines" = 3 ] && echo "[$lang] the round names each of the 3 damaged notes" ||
        fail "$lang: the round named $kept_lines damaged notes: $(grep '⚠' "$log" | head -3 | tr '\n' ' ')"
    local summary; summary=$(st_say "$lang" "3 files from the server could not be read; your copies were kept" "服务器上有 3 个文件无法读取，已保留您的副本")
    grep -qF "$summary" "$log" && echo "[$lang] the round says: $summary" || fail "$lang: the round does not say \"$summary\""
    k=0
    for id in $ids; do
        local now_sha; now_sha=$(sha256sum "$st_dir/a/notes/$id.json.enc" | cut -d' ' -f1)
        [ "$now_sha" = "${before[$k]}" ] || fail "$lang: A's note $id changed in the round"
        local text; text=$(st_read "$st_dir/a" "$id")
        case "$text" in *"$(st_say "$lang" "Readings of station" "测站读数")"*) ;; *) fail "$lang: A's note $id does not open: \"$text\"" ;; esac
        k=$((k + 1))
    done
    echo "[$lang] all 4 of A's notes are unchanged and open with the vault's reader"
    local server_vault; server_vault=$(find "$st_dir/server" -name index.json -printf '%h\n' | head -1)
    local mended=0
    for id in "${damaged[@]}"; do
        cmp -s "$server_vault/notes/$id.json.enc" "$st_dir/a/notes/$id.json.enc" && mended=$((mended + 1))
    done
    [ "$mended" = 3 ] && echo "[$lang] the server holds A's good copies of the 3 notes again" ||
        fail "$lang: the server holds A's copy of $mended of the 3 damaged notes"
    local aside; aside=$(find "$st_dir/a/.sync/quarantine" -type f 2>/dev/null | wc -l)
    [ "$aside" = 3 ] && echo "[$lang] the 3 damaged copies are kept in .sync/quarantine" || fail "$lang: .sync/quarantine holds $aside files"
    local modes; modes=$(stat -c %a "$st_dir/a/notes/"*.json.enc | sort -u | tr '\n' ' ')
    [ "$modes" = "600 " ] && echo "[$lang] A's note files are 0600" || fail "$lang: A's note files have modes $modes"

    # 3b. A server without the vault's key plants a plain index (a tombstone for a note, a note
    # of its own), then plain vault metadata (a record of its own): A's round stops, says why,
    # and A's vault on disk is as it was, file for file; the server's files are put back after.
    # The vault's folder under the address, as the program and sync_tool lay it out.
    local planted vault_id; vault_id=${server_vault#"$st_dir/server/"}
    # Through the server, never behind its back: rclone keeps what it knows of its files.
    st_put() {  # relative-path file
        curl -sf -u "walker:$(cat "$st_dir/server.password")" -T "$2" "$st_url$vault_id/$1" >/dev/null
    }
    for planted in index.json vault_meta.enc; do
        cp -a "$server_vault/$planted" "$st_dir/kept-$planted" 2>/dev/null || rm -f "$st_dir/kept-$planted"
        "$py" - "$st_dir" "$planted" "$(echo "$ids" | tail -1)" <<'PY'
import json, sys
out, name, victim = sys.argv[1:]
open(out + "/planted-note", "w").write("planted")
if name == "index.json":
    doc = {"files": {"notes/%s.json.enc" % victim: {"ts": 9000000000000, "size": 0, "deleted": True},
                     "notes/planted.json.enc": {"ts": 9000000000000, "size": 7, "hash": "0" * 64}}}
else:
    doc = {"version": 1, "items": [{"id": victim, "updated": 9000000000000, "title": "Planted"}]}
open(out + "/planted-" + name, "w").write(json.dumps(doc))
PY
        { [ "$planted" != index.json ] || st_put notes/planted.json.enc "$st_dir/planted-note"; } &&
            st_put "$planted" "$st_dir/planted-$planted" || fail "$lang: the server did not take the planted $planted"
        local snap_before snap_after rc=0 plog="$st_dir/round-a-planted-$planted.log"
        st_snapshot() { "$py" -c '
import hashlib, os, sys
root = sys.argv[1]
for d, _, files in sorted(os.walk(root)):
    for f in sorted(files):
        p = os.path.join(d, f); r = os.path.relpath(p, root)
        if r != ".sync/activity.json": print(r, hashlib.sha256(open(p, "rb").read()).hexdigest())' "$1"; }
        snap_before=$(st_snapshot "$st_dir/a")
        st_tool "$st_dir/profile-a" "$plog" round --vault "$st_dir/a" --password-file "$st_dir/vault.password" \
            --webdav "$st_url" --user walker --server-password-file "$st_dir/server.password" --lang "$lang" || rc=$?
        local stop_line; stop_line=$(st_say "$lang" "Remote $planted is not sealed with this vault's key; sync stopped, nothing changed" \
            "远端 $planted 未用本库密钥加密，已停止同步，未做任何更改")
        if [ "$rc" != 0 ] && grep -qF "$stop_line" "$plog"; then
            echo "[$lang] a plain $planted from the server stops the round: $stop_line"
        else
            fail "$lang: a plain $planted ended the round with $rc: $(tail -3 "$plog" | tr '\n' ' ' | cut -c1-300)"
        fi
        snap_after=$(st_snapshot "$st_dir/a")
        [ "$snap_after" = "$snap_before" ] && echo "[$lang] A's vault on disk is as it was, file for file ($(echo "$snap_before" | wc -l) files)" ||
            fail "$lang: A's vault changed under a plain $planted: $(diff <(echo "$snap_before") <(echo "$snap_after") | head -4 | tr '\n' ' ')"
        [ ! -e "$st_dir/a/notes/planted.json.enc" ] || fail "$lang: the planted note reached A's vault"
        curl -sf -u "walker:$(cat "$st_dir/server.password")" -X DELETE "$st_url$vault_id/notes/planted.json.enc" >/dev/null
        if [ -e "$st_dir/kept-$planted" ]; then st_put "$planted" "$st_dir/kept-$planted"; else
            curl -sf -u "walker:$(cat "$st_dir/server.password")" -X DELETE "$st_url$vault_id/$planted" >/dev/null; fi
    done
    k=0
    for id in $ids; do
        case "$(st_read "$st_dir/a" "$id")" in *"$(st_say "$lang" "Readings of station" "测站读数")"*) ;; *) fail "$lang: A's note $id does not open after the planted files" ;; esac
        k=$((k + 1))
    done

    # 4. The program on A: the card and the activity log say what was kept and why.
    launch "$lang" "\"app\": {\"locale\": \"$lang\", \"themeMode\": \"$theme\", \"autoBackupEnabled\": false, \"enableWelcomePanel\": false,
 \"webdavUrl\": \"$st_url\", \"webdavUser\": \"walker\"},
 \"vault_registry\": {\"recents\": [\"$st_dir/a\"], \"lastUsed\": \"$st_dir/a\"}"
    unlock_by_keyboard "$lang" "$(cat "$st_dir/vault.password")" sync-trust-unlock || { stop_program; st_stop; return; }
    find_obj "push button" "Tags" "标签" >/dev/null || { fail "$lang: vault A did not open"; stop_program; st_stop; return; }
    sleep 1
    xdotool key Escape ctrl+f; sleep 0.3
    if TAB_LIMIT=40 tab_to "push button" "Vault Center" "库中心"; then
        xdotool key space; sleep 2
        if TAB_LIMIT=40 tab_to "check box" "Sync" "同步"; then
            xdotool key space; sleep 1.5
            check_view "$lang" sync-trust-card
            if has_obj "$out/$lang-sync-trust-card.jsonl" label "$summary"; then
                echo "[$lang] the sync card says: $summary"
            else
                fail "$lang: the sync card does not say \"$summary\""
            fi
            if TAB_LIMIT=40 tab_to "check box" "Activity Log" "同步日志"; then
                xdotool key space; sleep 1.5
                TAB_LIMIT=4 tab_to filler "Activity Log" "同步日志" || fail "$lang: Tab never reaches the activity list"
                sleep 1
                check_view "$lang" sync-trust-activity
                # Each kept note named by its title (the damaged ones are notes 0, 1 and 2), why
                # in the user's language: the bit flipped, the emptied note, the error page; no
                # file name or note id.
                local reasons; reasons=$(ALL=1 "$py" - "$out/$lang-sync-trust-activity.jsonl" "$lang" "${damaged[@]}" <<'PY'
import json, sys
dump, lang, ids = sys.argv[1], sys.argv[2], sys.argv[3:]
want = {"en": ["does not decrypt with this vault's key", "empty", "not a sealed file"],
        "zh": ["无法用本库的密钥解密", "文件为空", "不是加密文件"]}[lang]
line = {"en": "The server's copy of “Field note %d” could not be read (%s); your copy stays and the server's is kept aside",
        "zh": "服务器上“野外笔记 %d”的副本无法读取（%s）；本地副本保留，服务器的副本已另存"}[lang]
names = [o["name"] for o in map(json.loads, open(dump)) if o["role"] == "label"]
missing = ["note %d" % k for k, w in enumerate(want) if line % (k, w) not in names]
leaked = [n for n in names if any(i in n for i in ids) or "notes/" in n]
print("ok" if not missing and not leaked else "missing %s; ids shown in %s" % (" ".join(missing), leaked[:2]))
PY
)
                [ "$reasons" = ok ] && echo "[$lang] the activity log names the 3 notes kept by title, each saying why: $(st_say "$lang" "does not decrypt, empty, not a sealed file" "无法解密、文件为空、不是加密文件")" ||
                    fail "$lang: the activity lines do not say why: $reasons"
                has_obj "$out/$lang-sync-trust-activity.jsonl" label "$summary" &&
                    echo "[$lang] the activity log says: $summary" || fail "$lang: the activity log does not say \"$summary\""
            else
                fail "$lang: Tab never reaches the Activity Log"
            fi
        else
            fail "$lang: Tab never reaches the centre's Sync section"
        fi
    else
        fail "$lang: Tab never reaches Vault Center"
    fi
    stop_program
    st_stop
}
