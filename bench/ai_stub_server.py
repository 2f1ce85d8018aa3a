#!/usr/bin/env python3
"""A small server of the AI stand-in protocol (docs/ai_stub_protocol.md) for trying the
editor's AI features by hand: each request is answered with a canned text per kind, sent
word by word with a pause between the pieces.

usage: ai_stub_server.py [--port N] [--delay SECONDS] [--answer KIND=TEXT ...]
"""
import argparse
import json
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ANSWERS = {
    "ghost_text": " and then we walked along the harbour wall.",
    "rewrite": "The morning was calm, and the boats rested quietly in the harbour.",
    "translate": "早晨很平静，船只静静地停在港口里。",
    "summarize": "A calm morning in the harbour.",
    "explain": "The sentence describes a quiet morning at a harbour.",
    "continueWriting": "By noon the wind had turned, and the first sails went out.",
    "custom": "A calm morning; boats at rest.",
}


def main():
    ap = argparse.ArgumentParser(description="AI stand-in server (see docs/ai_stub_protocol.md)")
    ap.add_argument("--port", type=int, default=8765, help="0 picks a free port (printed)")
    ap.add_argument("--delay", type=float, default=0.15, help="seconds between pieces")
    ap.add_argument("--answer", action="append", default=[], metavar="KIND=TEXT")
    args = ap.parse_args()
    for a in args.answer:
        if "=" not in a:
            print("ai_stub_server: --answer takes KIND=TEXT", file=sys.stderr)
            return 2
        k, v = a.split("=", 1)
        ANSWERS[k] = v

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *a):
            pass

        def do_POST(self):
            try:
                n = int(self.headers.get("Content-Length", "0"))
                body = json.loads(self.rfile.read(n) or b"{}")
            except (ValueError, json.JSONDecodeError):
                self.send_response(400)
                self.end_headers()
                return
            kind = str(body.get("kind", ""))
            text = ANSWERS.get(kind.replace("_followup", ""), "OK.")
            self.send_response(200)
            self.send_header("Content-Type", "application/x-ndjson")
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                words = text.split(" ") if " " in text else list(text)
                for i, w in enumerate(words):
                    piece = w if i == 0 else (" " + w if " " in text else w)
                    self.wfile.write((json.dumps({"text": piece}, ensure_ascii=False) + "\n").encode())
                    self.wfile.flush()
                    time.sleep(args.delay)
                self.wfile.write(b'{"done": true}\n')
            except (BrokenPipeError, ConnectionResetError):
                pass  # the editor cancelled

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
