#!/usr/bin/env python3
"""Start and stop a real WebDAV server on a free loopback port, for tests and walks.

  webdav_server.py start --kind apache|apache-tls|apache-digest|rclone --root DIR
                         --user U (--password P | --password-file F) --state STATEDIR [--replace]
      starts the server, waits until it answers, prints one JSON line
      {"url": ..., "pid": ..., "cert": ..., "sha256": ...} and exits 0 (the server keeps running).
  webdav_server.py stop --state STATEDIR
      stops the server started with that state folder (nothing to stop is not an error).

Files put under the URL land in ROOT. As root, Apache runs its workers as www-data: the root
and lock folders are handed to it and their parents made traversable.
"""

import argparse
import json
import os
import pwd
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import time
import urllib.error
import urllib.request

MODULES = "/usr/lib/apache2/modules"
APACHE_MODULES = ["mpm_event", "authn_core", "authn_file", "auth_basic", "authz_core",
                  "authz_user", "alias", "dav", "dav_fs", "mime"]
READY_WAIT_S = 60


def fail(message):
    print(f"webdav_server.py: {message}", file=sys.stderr)
    sys.exit(2)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read_password(args):
    if args.password_file:
        with open(args.password_file, encoding="utf-8") as f:
            return f.read().rstrip("\r\n")
    if args.password is None:
        fail("--password or --password-file is required")
    return args.password


def write_htpasswd(path, user, password):
    # The password goes through stdin, never the command line.
    subprocess.run(["htpasswd", "-c", "-i", "-B", path, user], input=password.encode(),
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_cert(state):
    cert = os.path.join(state, "cert.pem")
    key = os.path.join(state, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30",
                    "-keyout", key, "-out", cert, "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    out = subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-fingerprint", "-sha256"],
                         check=True, capture_output=True, text=True).stdout
    sha = out.strip().split("=", 1)[1].replace(":", "").lower()
    return cert, key, sha


def hand_to(path, uid, gid):
    for dirpath, dirnames, filenames in os.walk(path):
        os.chown(dirpath, uid, gid)
        for name in dirnames + filenames:
            full = os.path.join(dirpath, name)
            if not os.path.islink(full):
                os.chown(full, uid, gid)


def make_traversable(path):
    # Each parent of path gets the search bit for others (mktemp -d gives 0700).
    parent = os.path.dirname(os.path.abspath(path))
    while True:
        mode = os.stat(parent).st_mode
        if not mode & 0o001:
            os.chmod(parent, (mode & 0o7777) | 0o001)
        if parent == "/":
            break
        parent = os.path.dirname(parent)


def apache_config(kind, root, state, port, cert, key):
    as_root = os.geteuid() == 0
    lines = [f"ServerRoot {state}", f"DefaultRuntimeDir {state}/run",
             f"PidFile {state}/run/httpd.pid", f"Listen 127.0.0.1:{port}",
             "ServerName 127.0.0.1"]
    lines += [f"LoadModule {m}_module {MODULES}/mod_{m}.so" for m in APACHE_MODULES]
    if kind == "apache-tls":
        lines += [f"LoadModule ssl_module {MODULES}/mod_ssl.so",
                  f"LoadModule socache_shmcb_module {MODULES}/mod_socache_shmcb.so"]
    if as_root:
        lines += ["User www-data", "Group www-data"]
    lines += [
        f"ErrorLog {state}/logs/error.log",
        'LogFormat "%h %u \\"%r\\" %>s %b" dav',
        f"CustomLog {state}/logs/access.log dav",
        "LogLevel warn",
        "TypesConfig /etc/mime.types" if os.path.exists("/etc/mime.types") else "",
        "StartServers 1", "ServerLimit 2", "ThreadsPerChild 25", "MaxRequestWorkers 50",
        "MinSpareThreads 5", "MaxSpareThreads 50",
        "KeepAlive On", "Timeout 120",
        f"DavLockDB {state}/lock/DavLock",
        f'Alias /dav "{root}"',
        f'<Directory "{root}">',
        "  Dav On",
        "  AuthType Basic",
        '  AuthName "dav"',
        f"  AuthUserFile {state}/htpasswd",
        "  Require valid-user",
        "  Options None",
        "  AllowOverride None",
        "</Directory>",
    ]
    if kind == "apache-digest":
        lines.append("FileETag Digest")
    if kind == "apache-tls":
        lines += ["SSLEngine on", f"SSLCertificateFile {cert}",
                  f"SSLCertificateKeyFile {key}",
                  f"SSLSessionCache shmcb:{state}/run/ssl_scache(512000)"]
    return "\n".join(lines) + "\n"


def answers(url):
    ctx = ssl.create_default_context()
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    req = urllib.request.Request(url, method="OPTIONS")
    try:
        urllib.request.urlopen(req, timeout=5, context=ctx)
        return True
    except urllib.error.HTTPError:
        return True  # 401 and the like: it is up
    except (urllib.error.URLError, OSError):
        return False


def log_tail(state):
    texts = []
    for name in ("logs/error.log", "server.log"):
        path = os.path.join(state, name)
        if os.path.exists(path):
            with open(path, errors="replace") as f:
                texts.append(f.read()[-2000:])
    return "\n".join(texts)


def start(args):
    password = read_password(args)
    root = os.path.abspath(args.root)
    state = os.path.abspath(args.state)
    if os.path.exists(os.path.join(state, "server.json")):
        with open(os.path.join(state, "server.json")) as f:
            recorded = json.load(f).get("pid", 0)
        if alive(recorded) and not args.replace:
            fail(f"a server is already running from {state}; stop it first (or pass --replace)")
        stop(args)
    os.makedirs(root, exist_ok=True)
    for sub in ("", "run", "logs", "lock"):
        os.makedirs(os.path.join(state, sub), exist_ok=True)
    port = free_port()
    cert, sha = "", ""
    scheme = "https" if args.kind == "apache-tls" else "http"
    url = f"{scheme}://127.0.0.1:{port}/dav/"
    htpasswd = os.path.join(state, "htpasswd")
    write_htpasswd(htpasswd, args.user, password)
    log = open(os.path.join(state, "server.log"), "ab")
    env = dict(os.environ)

    if args.kind.startswith("apache"):
        key = ""
        if args.kind == "apache-tls":
            cert, key, sha = make_cert(state)
        conf = os.path.join(state, "httpd.conf")
        with open(conf, "w") as f:
            f.write(apache_config(args.kind, root, state, port, cert, key))
        if os.geteuid() == 0:
            www = pwd.getpwnam("www-data")
            hand_to(root, www.pw_uid, www.pw_gid)
            hand_to(os.path.join(state, "lock"), www.pw_uid, www.pw_gid)
            os.chown(htpasswd, 0, www.pw_gid)
            os.chmod(htpasswd, 0o640)
            make_traversable(os.path.join(root, "x"))
            make_traversable(os.path.join(state, "lock", "x"))
        command = ["apache2", "-f", conf, "-DFOREGROUND"]
    elif args.kind == "rclone":
        env["RCLONE_CONFIG"] = os.path.join(state, "rclone.conf")
        command = ["rclone", "serve", "webdav", root, "--addr", f"127.0.0.1:{port}",
                   "--htpasswd", htpasswd, "--baseurl", "/dav"]
    else:
        fail(f"unknown kind {args.kind}")

    proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                            start_new_session=True, env=env)
    deadline = time.monotonic() + READY_WAIT_S
    while not answers(url):
        if proc.poll() is not None or time.monotonic() > deadline:
            if proc.poll() is None:
                proc.kill()
            print(log_tail(state), file=sys.stderr)
            fail(f"the {args.kind} server did not come up")
        time.sleep(0.1)
    info = {"url": url, "pid": proc.pid, "cert": cert, "sha256": sha}
    with open(os.path.join(state, "server.json"), "w") as f:
        json.dump(dict(info, kind=args.kind, root=root), f)
    print(json.dumps(info), flush=True)
    return 0


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    # A zombie child of nobody we own still counts as gone once it is reaped elsewhere.
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ", 1)[1][0] != "Z"
    except OSError:
        return False


def stop(args):
    state = os.path.abspath(args.state)
    path = os.path.join(state, "server.json")
    if not os.path.exists(path):
        return 0
    with open(path) as f:
        pid = json.load(f)["pid"]
    if alive(pid):
        os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + 60
        while alive(pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        if alive(pid):
            # The server made its own session: end that group only.
            os.killpg(pid, signal.SIGKILL)
    os.remove(path)
    return 0


def main():
    parser = argparse.ArgumentParser(description="Real WebDAV servers on loopback for tests.")
    sub = parser.add_subparsers(dest="command", required=True)
    s = sub.add_parser("start", help="start a server and print its JSON line")
    s.add_argument("--kind", required=True,
                   choices=["apache", "apache-tls", "apache-digest", "rclone"])
    s.add_argument("--root", required=True)
    s.add_argument("--user", required=True)
    s.add_argument("--password")
    s.add_argument("--password-file")
    s.add_argument("--state", required=True)
    s.add_argument("--replace", action="store_true", help="stop a server still running from STATEDIR first")
    t = sub.add_parser("stop", help="stop the server of a state folder")
    t.add_argument("--state", required=True)
    args = parser.parse_args()
    if args.command == "start":
        program = "rclone" if args.kind == "rclone" else "apache2"
        if shutil.which(program) is None:
            fail(f"{program} is not installed (scripts/setup.sh installs it)")
    return start(args) if args.command == "start" else stop(args)


if __name__ == "__main__":
    sys.exit(main())
