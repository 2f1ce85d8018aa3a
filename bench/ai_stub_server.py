#!/usr/bin/env python3
"""A small server of the AI stand-in protocol (docs/ai_stub_protocol.md) for trying the
editor's AI features by hand: each request is answered with a canned text per kind, sent
word by word with a pause between the pieces.

It also answers the OpenAI-compatible routes "<base>/chat/completions" and "<base>/embeddings"
(base "http://127.0.0.1:PORT/v1"), for the topic views: topic roles, insights, phase summaries
and topic names as canned answers, and embeddings as word counts hashed into 64 numbers, so
that notes sharing words lie close together.

For a tag request (a system prompt asking for {"tags": [...]}) the chat route answers the tags of
--tag WORD=TAG whose word the note's text holds, else "ideas". For the whiteboard's AI generation
(a system prompt of the canvas content generator) it answers a scripted board: the topic as the
hub card and five cards around it, in the prompt's language, joined to the board's first card
("e_0") when the prompt lists existing ones; --board FILE answers that file's text instead. --log FILE appends each chat
request's user prompt as one JSON line, so a walk can tell what was sent.

usage: ai_stub_server.py [--port N] [--delay SECONDS] [--answer KIND=TEXT ...] [--tag WORD=TAG ...]
                         [--log FILE] [--board FILE]
"""
import argparse
import hashlib
import json
import re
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


def tag_answer(user):
    text = user.lower()
    tags = [tag for word, tag in TAG_WORDS.items() if word in text] or ["ideas"]
    return json.dumps({"tags": [{"name": t, "confidence": 0.9, "reason": "stand-in"} for t in tags]})


TOPIC_INSIGHT = "These notes plan the work of the coming weeks; most are projects under way."
TOPIC_SUMMARY = "A phase of planning and reviews."
ROLE_WORDS = [("todo", "task"), ("task", "task"), ("review", "idea"), ("plan", "project"),
              ("idea", "idea"), ("diary", "diary"), ("standup", "reference"), ("recipe", "reference")]


def embed(text):
    # A note's text is its title, then its tags: the first tag outweighs the others, and the
    # title's words count little.
    v = [0.0] * 64
    lines = text.lower().split("\n", 1)
    words = [(0.1, w) for w in re.findall(r"\w+", lines[0])]
    if len(lines) > 1:
        words += [(1.0 if i == 0 else 0.3, t.strip()) for i, t in enumerate(lines[1].split(","))]
    for weight, w in words:
        v[int(hashlib.sha1(w.encode()).hexdigest(), 16) % 64] += weight
    return v


BOARD_FILE = None


def board_answer(system, user):
    """The whiteboard generation's scripted board."""
    if BOARD_FILE:
        with open(BOARD_FILE, encoding="utf-8") as f:
            return f.read()
    chinese = "画板内容生成器" in system
    labels = ["船只", "潮汐", "灯塔", "码头", "渔网"] if chinese else ["Boats", "Tides", "Lighthouse", "Pier", "Nets"]
    rel = ["包含", "影响", "守护", "连接", "用于"] if chinese else ["holds", "shapes", "guards", "links", "serves"]
    nodes = [{"id": "1", "label": user.strip()[:40] or "?"}]
    edges = []
    for i, label in enumerate(labels):
        nodes.append({"id": str(i + 2), "label": label})
        edges.append({"from": "1", "to": str(i + 2), "label": rel[i]})
    if "already has these nodes" in system or "已有以下节点" in system:
        edges.append({"from": "1", "to": "e_0", "label": "扩展" if chinese else "extends"})
    return "```json\n" + json.dumps({"nodes": nodes, "edges": edges}, ensure_ascii=False) + "\n```"


def topic_chat(system, user):
    """A canned answer for the topic requests, told apart by their prompts."""
    if "canvas content generator" in system or "画板内容生成器" in system:
        return board_answer(system, user)
    if "topic naming" in system or "主题命名" in system:
        words = [w for w in re.findall(r"Tags: (.*)", user)]
        name = words[0].split(",")[0].strip() if words else "Related notes"
        return json.dumps({"name": name + " cluster", "reason": "They share the tag " + name,
                           "confidence": 0.875}, ensure_ascii=False)
    if "--- Note " not in user and '"tags"' in system:
        return tag_answer(user)
    if "--- Note " in user:
        roles = []
        for block in user.split("--- Note ")[1:]:
            low = block.lower()
            role = next((r for w, r in ROLE_WORDS if w in low), "other")
            roles.append({"role": role, "confidence": 0.9, "reason": "stand-in"})
        return json.dumps(roles)
    if "phase" in system.lower() or "阶段" in system or " notes in " in user or "的笔记" in user:
        return TOPIC_SUMMARY
    return TOPIC_INSIGHT


def main():
    ap = argparse.ArgumentParser(description="AI stand-in server (see docs/ai_stub_protocol.md)")
    ap.add_argument("--port", type=int, default=8765, help="0 picks a free port (printed)")
    ap.add_argument("--delay", type=float, default=0.15, help="seconds between pieces")
    ap.add_argument("--answer", action="append", default=[], metavar="KIND=TEXT")
    ap.add_argument("--tag", action="append", default=[], metavar="WORD=TAG")
    ap.add_argument("--log", default=None, metavar="FILE", help="append each chat request's prompt")
    ap.add_argument("--board", default=None, metavar="FILE", help="the whiteboard generation's answer")
    args = ap.parse_args()
    global BOARD_FILE
    if args.board:
        try:
            with open(args.board, encoding="utf-8"):
                pass
        except OSError as e:
            print(f"ai_stub_server: --board: {e.strerror}", file=sys.stderr)
            return 2
        BOARD_FILE = args.board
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

        def answer_json(self, obj, status=200):
            data = json.dumps(obj, ensure_ascii=False).encode()
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data)

        def do_POST(self):
            try:
                n = int(self.headers.get("Content-Length", "0"))
                body = json.loads(self.rfile.read(n) or b"{}")
            except (ValueError, json.JSONDecodeError):
                self.send_response(400)
                self.end_headers()
                return
            if not isinstance(body, dict):
                self.answer_json({"error": {"message": "the body is not an object"}}, 400)
                return
            if self.path.endswith("/embeddings"):
                texts = body.get("input", [])
                if isinstance(texts, str):
                    texts = [texts]
                if not body.get("model") or not isinstance(texts, list):
                    self.answer_json({"error": {"message": "model and input are needed"}}, 400)
                    return
                self.answer_json({"object": "list", "model": body["model"], "data": [
                    {"object": "embedding", "index": i, "embedding": embed(str(t))} for i, t in enumerate(texts)]})
                return
            if self.path.rstrip("/").endswith("/chat/completions"):
                system = user = ""
                for m in body.get("messages", []):
                    if isinstance(m, dict) and m.get("role") == "system":
                        system = str(m.get("content", ""))
                    elif isinstance(m, dict) and m.get("role") == "user":
                        user = str(m.get("content", ""))
                if args.log:
                    with open(args.log, "a", encoding="utf-8") as f:
                        f.write(json.dumps({"path": self.path, "prompt": user, "system": system[:80]},
                                           ensure_ascii=False) + "\n")
                time.sleep(args.delay)
                self.answer_json({"object": "chat.completion", "model": body.get("model", ""), "choices": [
                    {"index": 0, "message": {"role": "assistant", "content": topic_chat(system, user)},
                     "finish_reason": "stop"}]})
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
