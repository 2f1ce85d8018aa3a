# One instance per session, seen from outside: the running program holds its instance lock (a
# file it never writes) and answers on its socket as it answers a later start; a second start
# with the same session ends by itself with status 0 and no window of its own while the first
# runs on; once the first has quit, the next start is the one that runs. Screenshots of the
# first program after the second start.

si_lock() { echo "$XDG_RUNTIME_DIR/skerrow-notes/skerrow-notes.lock"; }
si_socket() { echo "$XDG_RUNTIME_DIR/skerrow-notes/skerrow-notes.sock"; }
# What a later start sends and hears back, spoken to the socket directly.
si_ask() {
    "$py" - "$(si_socket)" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.settimeout(5)
try:
    s.connect(sys.argv[1])
    s.sendall(b"activate\n")
    answer = b""
    while not answer.endswith(b"\n"):
        part = s.recv(64)
        if not part:
            break
        answer += part
    print(answer.decode(errors="replace").strip())
except OSError as e:
    print("error: %s" % e)
PY
}
si_start() {  # lang label: the program again with the profile of launch; sets si_pid
    env HOME="$profile/home" XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" \
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb \
        "$program" >"$out/program-$1-single-instance-$2.log" 2>&1 &
    si_pid=$!
    own_pid "$si_pid"
}
gate_button() { find_obj "push button" "Create a vault to get started" "创建笔记库，开始旅程" >/dev/null; }

check_single_instance() {  # lang
    local lang=$1
    CHECK=single_instance launch "$lang" "\"app\": {\"locale\": \"$lang\", \"autoBackupEnabled\": false}"
    gate_button || { fail "$lang: no first screen"; stop_program; return; }
    focus_window
    if [ -f "$(si_lock)" ] && [ ! -s "$(si_lock)" ]; then echo "[$lang] the instance lock is there and empty"
    else fail "$lang: no empty instance lock: $(ls -l "$(si_lock)" 2>&1)"; fi
    local answer; answer=$(si_ask)
    [ "$answer" = ok ] && echo "[$lang] the running program answers \"ok\" on its socket" ||
        fail "$lang: the running program answered \"$answer\" on its socket"

    si_start "$lang" second
    local ended=""
    for _ in $(seq 20); do kill -0 "$si_pid" 2>/dev/null || { ended=1; break; }; sleep 0.5; done
    if [ -z "$ended" ]; then
        fail "$lang: a second start was still running after 10 s"
        end_pid "$si_pid"
    else
        wait "$si_pid" 2>/dev/null; local rc=$?
        [ "$rc" -eq 0 ] && echo "[$lang] a second start ended by itself with status 0" ||
            fail "$lang: a second start ended with $(exit_status_text "$rc")"
    fi
    kill -0 "$ppid" 2>/dev/null || { fail "$lang: the first program ended with the second start"; return; }
    gate_button && echo "[$lang] the first program runs on with its first screen" ||
        fail "$lang: the first program's first screen is gone"
    shot "$out/$lang-single-instance-after-second.png"

    # Quit the first; the next start takes the lock it left.
    focus_window
    xdotool key ctrl+q; sleep 1
    if FIND_TRIES=2 find_obj "push button" "Quit" "退出" >/dev/null; then
        tab_to "push button" "Quit" "退出" && xdotool key space
    fi
    program_ended "$lang" Ctrl+Q || { fail "$lang: Ctrl+Q did not quit"; stop_program; return; }
    si_start "$lang" third
    ppid=$si_pid
    if gate_button; then echo "[$lang] after the quit, the next start runs with its first screen"
    else fail "$lang: the start after the quit showed no first screen"; fi
    stop_program
}
