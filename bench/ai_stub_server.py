#!/usr/bin/env python3
"""A small server of the AI stand-in protocol (docs/ai_stub_protocol.md) for trying the
editor's AI features by hand: each request is answered with a canned text per kind, sent
word by word with a pause between the pieces.

It also answers the OpenAI-compatible "/chat/completions" (any prefix, such as "/v1"), with
one JSON message: for a tag request ({"tags": [...]}) the tags of --tag WORD=TAG whose word the
note's text holds, else "ideas"; otherwise the "custom" answer. --log FILE appends each such
request's user prompt as one JSON line, so a walk can tell what was sent.

usage: ai_stub_server.py [--port N] [--delay SECONDS] [--answer KIND=TEXT ...] [--tag WORD=TAG ...]
                         [--log FILE]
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

# Word in the note (lower case) -> the tag proposed for it.
TAG_WORDS = {"harbour": "travel", "recipe": "cooking", "budget": "finance"}


def chat_answer(body):
    """The content of a chat completion for the request body."""
    messages = body.get("messages") or []
    system = " ".join(str(m.get("content", "")) for m in messages if m.get("role") == "system")
    user = " ".join(str(m.get("content", "")) for m in messages if m.get("role") == "user")
    if '"tags"' not in system:
        return ANSWERS["custom"]
    text = user.lower()
    tags = [tag for word, tag in TAG_WORDS.items() if word in text] or ["ideas"]
    return json.dumps({"tags": [{"name": t, "confidence": 0.9, "reason": "stand-in"} for t in tags]})


def main():
    ap = argparse.ArgumentParser(description="AI stand-in server (see docs/ai_stub_protocol.md)")
    ap.add_argument("--port", type=int, default=8765, help="0 picks a free port (printed)")
    ap.add_argument("--delay", type=float, default=0.15, help="seconds between pieces")
    ap.add_argument("--answer", action="append", default=[], metavar="KIND=TEXT")
    ap.add_argument("--tag", action="append", default=[], metavar="WORD=TAG")
    ap.add_argument("--log", default=None, metavar="FILE", help="append each chat request's prompt")
    args = ap.parse_args()
    for a in args.tag:
        if "=" not in a:
            print("ai_stub_server: --tag takes WORD=TAG", file=sys.stderr)
            return 2
        k, v = a.split("=", 1)
        TAG_WORDS[k.lower()] = v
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
            if self.path.rstrip("/").endswith("/chat/completions"):
                self.answer_chat(body)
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

        def answer_chat(self, body):
            if args.log:
                user = " ".join(str(m.get("content", "")) for m in body.get("messages") or [] if m.get("role") == "user")
                with open(args.log, "a", encoding="utf-8") as f:
                    f.write(json.dumps({"path": self.path, "prompt": user}, ensure_ascii=False) + "\n")
            time.sleep(args.delay)
            reply = {"id": "stub", "object": "chat.completion", "model": str(body.get("model", "stub")),
                     "choices": [{"index": 0, "finish_reason": "stop",
                                  "message": {"role": "assistant", "content": chat_answer(body)}}]}
            data = json.dumps(reply, ensure_ascii=False).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
