#!/usr/bin/env python3
"""A loopback stand-in of the AI services, Python standard library only, for tests, walks and
trying the AI features by hand.

"/api/chat" (NDJSON lines with "done" and "total_duration", or one JSON answer), "/api/embed" and
"/api/tags" speak the local model server's protocol.
"/v1/messages" speaks the Messages protocol (401 without "x-api-key", 400 without
"anthropic-version: 2023-06-01"; text or its stream of events).
OpenAI-compatible routes under "http://127.0.0.1:PORT/v1": "/chat/completions" (a JSON answer, or
SSE when the body asks for "stream"; "tool_calls" for the answers scripted with them),
"/embeddings" (word counts hashed into 64 numbers, so that notes sharing words lie close
together, each with its "index"), "/models" and "/images/generations" (401 without a bearer key;
"data" with one "b64_json" PNG of 16x16 per image asked for in "n", coloured by the prompt and
the image's place). Canned answers serve the topic views (roles,
insights, phase summaries, names) and the writing actions (told apart by their prompts; --answer
KIND=TEXT replaces one: ghost_text, continueWriting, rewrite, translate, summarize, explain, custom).

Scripting: POST "/__queue" with a JSON object, or a list of them, queues answers that the next
requests get in turn instead of the canned ones: {"status": 200, "headers": {...}, "chunks":
[{"text": "...", "delay": 0.1} or {"b64": "..."}], "body": "...", "disconnect": true (the
connection drops after the chunks), "silent": true (no answer head at all)}. Or, in the form the
request asks for (a JSON answer, SSE, NDJSON or Messages events, by route and "stream"):
{"pieces": ["Hel", "lo"]} (the answer's text, piece by piece), {"live": true} (the head at once,
then the pieces POSTed to "/__send" as {"request": N, "piece": "..."} until {"request": N,
"end": true}, which comes back once the answer was written whole; N is the request's place in
"/__requests"). {"keep": true, ...} answers every
request the queue leaves unanswered, until another kept one replaces it ({"keep": true, "clear":
true} goes back to the canned answers). {"vectors": {"a": [1, 0], "": [0, 0]}} answers an
embeddings request with, for each text, the vector of the longest start of it named. Any queued or
kept answer may name "path" (the request's path ends with it) and "when" (its raw body holds this
text): a request takes the first queued answer that fits, else the latest kept one that fits. GET "/__requests" gives every request that came (method,
path, headers, body, and "dropped": true when the client closed a live answer before its end),
"/__reset" forgets them.

The knowledge organizer's requests (taxonomy, titles, wiki links, tag assignment; either language)
get answers built from the notes in the prompt: a tree by the words budget, meeting, harbour and
recipe in a fenced block, each note's first words as its title, a note linked in prose to each note
whose title its text holds (else neighbouring notes paired),
and the existing tags a note's text names with --tag's words as new ones.

For a tag request (a system prompt asking for {"tags": [...]}, or the tag suggestion prompts in
either language) the chat route answers the tags of
--tag WORD=TAG whose word the note's text holds, else "ideas". For the whiteboard's AI generation
(a system prompt of the canvas content generator) it answers a scripted board: the topic as the
hub card and five cards around it, in the prompt's language, joined to the board's first card
("e_0") when the prompt lists existing ones; --board FILE answers that file's text instead. --log FILE appends each chat
request's user prompt as one JSON line, so a walk can tell what was sent.

usage: ai_standin.py [--port N] [--delay SECONDS] [--answer KIND=TEXT ...] [--tag WORD=TAG ...]
                     [--log FILE] [--board FILE]
--port 0 picks a free port; the first line printed is the address.
"""
import argparse
import base64
import hashlib
import json
import queue
import re
import select
import socket
import sys
import threading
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


# The tag suggestion prompts (cloud and local, English and Chinese) open with these.
TAG_PROMPTS = ("note tagging assistant", "笔记标签助手", "Suggest tags for a note", "为笔记建议标签")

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


# The writing actions' task lines (English and Chinese) -> their kind. The older form put the
# task before a <text> block; the current one puts the label before a <user_content> block.
WRITING_TASKS = [("Continue the text", "continueWriting"), ("续写", "continueWriting"),
                 ("Rewrite the text", "rewrite"), ("改写", "rewrite"),
                 ("Translate the text", "translate"), ("Summarise the text", "summarize"), ("总结", "summarize"),
                 ("Explain the text", "explain"), ("解释", "explain"),
                 ("Apply the user's instruction", "custom"), ("指令", "custom")]
WRITING_LABELS = [("Continue writing naturally from the end of this text:", "continueWriting"),
                  ("请从以下文本结尾处自然续写:", "continueWriting"),
                  ("Rewrite the following text:", "rewrite"), ("请改写以下文本:", "rewrite"),
                  ("Translate the following text to ", "translate"),
                  ("Summarize the following text:", "summarize"), ("请总结以下文本:", "summarize"),
                  ("Explain the following text in simpler terms:", "explain"),
                  ("请用更简单的语言解释以下文本:", "explain"),
                  ("<user_instruction>", "custom")]
WRITING_SYSTEMS = ("writing assistant", "写作助手", "professional translator", "summarization assistant",
                   "摘要助手", "explanation assistant", "解释助手")


def writing_kind(user):
    """The action of a current-form prompt: its first line after the note's title, else None."""
    if "<user_content>" not in user:
        return None
    head = user
    if head.startswith("<note_context "):
        head = head.split("\n\n", 1)[1] if "\n\n" in head else ""
    for label, kind in WRITING_LABELS:
        if head.startswith(label):
            return kind
    return None


def writing_answer(system, user):
    """The canned answer of a writing action, inline completion or follow-up; None for others."""
    if "text completion engine" in system or "文本补全引擎" in system:
        return ANSWERS["ghost_text"]
    if "Answer the follow-up" in system or "based on the conversation history" in system or "根据对话历史" in system:
        return ANSWERS["custom"]
    if any(s in system for s in WRITING_SYSTEMS):
        kind = writing_kind(user)
        if kind is not None:
            return ANSWERS[kind]
        for marker, kind in WRITING_TASKS:
            if marker in user:
                return ANSWERS[kind]
        return ANSWERS["custom"]
    return None


# The knowledge organizer's requests, by their system prompts (English and Chinese).
ORGANIZER_PROMPTS = {
    "taxonomy": ("tag classification assistant", "你是标签分类助手"),
    "titles": ("note title organizer", "笔记标题整理助手"),
    "links": ("Find note relationships", "分析笔记间的引用关系"),
    "tags": ("tag assignment assistant", "你是标签分配助手"),
}

# Word in a note (lower case) -> the tree node it belongs to, and that node's parent.
TAXONOMY_WORDS = {"budget": ("Finance", "Work"), "meeting": ("Meetings", "Work"),
                  "harbour": ("Trips", "Travel"), "recipe": ("Cooking", "Home")}


def organizer_notes(user):
    """The notes of an organizer prompt: (index, title, text) in order."""
    found = re.findall(r'<user_note index="(\d+)" (?:current_)?title="(.*?)">\n(.*?)\n</user_note>', user, re.S)
    return [(int(i), t, x) for i, t, x in found]


def organizer_answer(system, user):
    """The organizer's answers, in the forms models give them (prose, code fences)."""
    kind = next((k for k, marks in ORGANIZER_PROMPTS.items() if any(m in system for m in marks)), None)
    if kind is None:
        return None
    notes = organizer_notes(user)
    if kind == "taxonomy":
        nodes = {}
        for index, _title, text in notes:
            low = text.lower()
            for word, (child, parent) in TAXONOMY_WORDS.items():
                if word in low:
                    nodes.setdefault(parent, {"name": parent, "parent": None, "notes": []})["notes"].append(index)
                    nodes.setdefault(child, {"name": child, "parent": parent, "notes": []})["notes"].append(index)
        tree = list(nodes.values()) or [{"name": "Ideas", "parent": None, "notes": [n[0] for n in notes]}]
        return "Here is a taxonomy:\n```json\n" + json.dumps(tree, ensure_ascii=False) + "\n```"
    if kind == "titles":
        answer = []
        for index, _title, text in notes:
            words = re.findall(r"\w+", text)[:4]
            if words:
                answer.append({"index": index, "title": " ".join(words).capitalize(), "reason": "from its first words"})
        return json.dumps(answer, ensure_ascii=False)
    if kind == "links":
        # A note whose text names another note's title links to it; else neighbours pair up.
        pairs = [{"source": s, "target": t, "reason": "names its title"}
                 for s, _own, text in notes for t, title, _ in notes if s != t and title and title in text]
        if not pairs:
            pairs = [{"source": notes[i][0], "target": notes[i + 1][0], "reason": "neighbours"} for i in range(0, len(notes) - 1, 2)]
        return "Related pairs: " + json.dumps(pairs)
    existing = re.findall(r"(?:Existing tags|已有标签): \[(.*)\]", user)
    names = [n.strip() for n in existing[0].split(",")] if existing and existing[0].strip() else []
    answer = []
    for index, _title, text in notes:
        low = text.lower()
        chosen = [n for n in names if n and n.lower() in low]
        fresh = [tag for word, tag in TAG_WORDS.items() if word in low and tag not in chosen]
        answer.append({"note": index, "tags": chosen, "new_tags": fresh})
    return json.dumps(answer, ensure_ascii=False)


def topic_chat(system, user):
    """A canned answer for the AI requests, told apart by their prompts."""
    organized = organizer_answer(system, user)
    if organized is not None:
        return organized
    written = writing_answer(system, user)
    if written is not None:
        return written
    if "canvas content generator" in system or "画板内容生成器" in system:
        return board_answer(system, user)
    if "topic naming" in system or "主题命名" in system:
        words = [w for w in re.findall(r"Tags: (.*)", user)]
        name = words[0].split(",")[0].strip() if words else "Related notes"
        return json.dumps({"name": name + " cluster", "reason": "They share the tag " + name,
                           "confidence": 0.875}, ensure_ascii=False)
    if "--- Note " not in user and ('"tags"' in system or any(p in system for p in TAG_PROMPTS)):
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


def png_of(seed, i, side=16):
    """A small transparent PNG whose colour depends on the prompt and the image's place."""
    import struct
    import zlib
    r, g, b = seed[i % 32], seed[(i * 7 + 3) % 32], (i * 37) % 256
    raw = b""
    for y in range(side):
        raw += b"\x00" + b"".join(bytes([r, g, b, 0 if (x + y) % 5 == 0 else 255]) for x in range(side))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def pieces(text):
    """Word by word (character by character for text without spaces)."""
    if " " not in text:
        return list(text)
    words = text.split(" ")
    return [w if i == 0 else " " + w for i, w in enumerate(words)]


def main():
    ap = argparse.ArgumentParser(description="AI stand-in server")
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
            print(f"ai_standin: --board: {e.strerror}", file=sys.stderr)
            return 2
        BOARD_FILE = args.board
    for a in args.tag:
        if "=" not in a:
            print("ai_standin: --tag takes WORD=TAG", file=sys.stderr)
            return 2
        k, v = a.split("=", 1)
        TAG_WORDS[k.lower()] = v
    for a in args.answer:
        if "=" not in a:
            print("ai_standin: --answer takes KIND=TEXT", file=sys.stderr)
            return 2
        k, v = a.split("=", 1)
        ANSWERS[k] = v

    lock = threading.Lock()
    queued = []
    kept = []
    requests = []
    lives = {}  # request place -> the pieces POSTed to /__send for it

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

        def take(self, raw):
            """Records the request and takes its queued answer, both at once, so that a live answer
            can be fed as soon as the request shows in /__requests."""
            entry = {"method": self.command, "path": self.path,
                     "headers": {k: v for k, v in self.headers.items()},
                     "body": raw.decode("utf-8", "replace")}
            text = raw.decode("utf-8", "replace")

            def fits(item):
                return (self.path.rstrip("/").endswith(str(item.get("path", "")))
                        and str(item.get("when", "")) in text)

            with lock:
                requests.append(entry)
                q = next((item for item in queued if fits(item)), None)
                if q is not None:
                    queued.remove(q)
                else:
                    q = next((item for item in reversed(kept) if fits(item)), None)
                if q is not None and q.get("live"):
                    lives[len(requests) - 1] = (queue.Queue(), threading.Event())
                    q = dict(q, place=len(requests) - 1)
            self.entry = entry
            return q

        def client_closed(self):
            try:
                readable, _, _ = select.select([self.connection], [], [], 0)
                return bool(readable) and self.connection.recv(1, socket.MSG_PEEK) == b""
            except OSError:
                return True

        def mark_dropped(self):
            with lock:
                self.entry["dropped"] = True

        def wait_for_close(self):
            # A silent head: hold the connection until the client gives up.
            self.connection.settimeout(0.1)
            for _ in range(1200):
                try:
                    if self.connection.recv(1) == b"":
                        return
                except socket.timeout:
                    continue
                except OSError:
                    return

        def play(self, q):
            if q.get("silent"):
                self.wait_for_close()
                return
            chunks = []
            for c in q.get("chunks", []):
                data = base64.b64decode(c["b64"]) if "b64" in c else str(c.get("text", "")).encode()
                chunks.append((data, float(c.get("delay", 0))))
            if "json" in q:
                chunks.append((json.dumps(q["json"], ensure_ascii=False).encode(), 0.0))
            if "body" in q:
                chunks.append((str(q["body"]).encode(), 0.0))
            self.send_response(int(q.get("status", 200)))
            headers = {"Content-Type": "application/json", "Connection": "close"}
            headers.update(q.get("headers", {}))
            total = sum(len(d) for d, _ in chunks)
            if q.get("disconnect"):
                headers["Content-Length"] = str(total + 1000)  # the drop comes before the end
            for k, v in headers.items():
                self.send_header(k, v)
            self.end_headers()
            try:
                for data, delay in chunks:
                    if delay:
                        time.sleep(delay)
                    self.wfile.write(data)
                    self.wfile.flush()
                if q.get("disconnect"):
                    self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

        def form(self, body):
            """The answer form the request asks for: its protocol and whether it streams."""
            path = self.path.rstrip("/")
            if path == "/api/chat":
                return "ollama", body.get("stream") is not False
            if path == "/v1/messages":
                return "messages", body.get("stream") is True
            if path.endswith("/chat/completions"):
                return "openai", body.get("stream") is True
            return None, False

        def live_pieces(self, place):
            """The pieces POSTed for a live answer, until its end; stops when the client leaves."""
            feed = lives[place][0]
            deadline = time.time() + 600
            while time.time() < deadline:
                try:
                    item = feed.get(timeout=0.05)
                except queue.Empty:
                    if self.client_closed():
                        self.mark_dropped()
                        return
                    continue
                if item.get("end"):
                    return
                yield str(item.get("piece", ""))

        def answer_text(self, body, texts, delay=0.0, user=""):
            """The answer's text, piece by piece, in the form the request asks for."""
            protocol, stream = self.form(body)
            model = str(body.get("model", ""))
            if protocol is None:
                self.answer_json({"error": {"message": "no such route"}}, 404)
                return
            if not stream:
                text = "".join(texts)
                if self.entry.get("dropped"):
                    return
                if protocol == "openai":
                    self.answer_json({"object": "chat.completion", "model": model, "choices": [
                        {"index": 0, "message": {"role": "assistant", "content": text}, "finish_reason": "stop"}],
                        "usage": {"prompt_tokens": len(user.split()), "completion_tokens": len(text.split())}})
                elif protocol == "ollama":
                    self.answer_json({"model": model, "message": {"role": "assistant", "content": text},
                                      "done": True, "total_duration": 1500000, "prompt_eval_count": len(user.split()),
                                      "eval_count": len(text.split())})
                else:
                    self.answer_json({"id": "msg_standin", "type": "message", "role": "assistant", "model": model,
                                      "content": [{"type": "text", "text": text}],
                                      "usage": {"input_tokens": len(user.split()), "output_tokens": len(text.split())}})
                return
            self.send_response(200)
            self.send_header("Content-Type", "application/x-ndjson" if protocol == "ollama" else "text/event-stream")
            self.send_header("Connection", "close")
            self.end_headers()

            def sse(name, data):
                head = "event: " + name + "\n" if name else ""
                return (head + "data: " + json.dumps(data, ensure_ascii=False) + "\n\n").encode()

            try:
                if protocol == "messages":
                    self.wfile.write(sse("message_start", {"type": "message_start", "message": {"id": "msg_standin"}}))
                    self.wfile.write(sse("content_block_start", {"type": "content_block_start", "index": 0,
                                                                 "content_block": {"type": "text", "text": ""}}))
                    self.wfile.write(sse("ping", {"type": "ping"}))
                    self.wfile.flush()
                for p in texts:
                    if protocol == "openai":
                        data = sse(None, {"choices": [{"index": 0, "delta": {"content": p}}]})
                    elif protocol == "ollama":
                        data = (json.dumps({"model": model, "message": {"role": "assistant", "content": p},
                                            "done": False}, ensure_ascii=False) + "\n").encode()
                    else:
                        data = sse("content_block_delta", {"type": "content_block_delta", "index": 0,
                                                           "delta": {"type": "text_delta", "text": p}})
                    self.wfile.write(data)
                    self.wfile.flush()
                    if delay:
                        time.sleep(delay)
                if self.entry.get("dropped"):
                    return
                if protocol == "openai":
                    self.wfile.write(b"data: [DONE]\n\n")
                elif protocol == "ollama":
                    self.wfile.write((json.dumps({"done": True, "total_duration": 1500000}) + "\n").encode())
                else:
                    self.wfile.write(sse("content_block_stop", {"type": "content_block_stop", "index": 0}))
                    self.wfile.write(sse("message_stop", {"type": "message_stop"}))
                self.wfile.flush()
            except OSError:
                self.mark_dropped()  # the listener cancelled

        def answer_images(self, body):
            # The image generation protocol: a bearer key, then "data" with one "b64_json" PNG per image.
            if not self.headers.get("Authorization", "").startswith("Bearer ") or \
                    len(self.headers.get("Authorization", "")) <= len("Bearer "):
                self.answer_json({"error": {"message": "Incorrect API key provided", "type": "invalid_request_error"}}, 401)
                return
            n = body.get("n", 1)
            if not isinstance(n, int) or n < 1 or n > 10 or not body.get("prompt"):
                self.answer_json({"error": {"message": "prompt and n (1 to 10) are needed"}}, 400)
                return
            time.sleep(args.delay)
            seed = hashlib.sha256(str(body.get("prompt")).encode()).digest()
            self.answer_json({"created": int(time.time()), "data": [
                {"b64_json": base64.b64encode(png_of(seed, i)).decode()} for i in range(n)]})

        def answer_vectors(self, body, by_start):
            """Each input's vector is that of the longest start of it the test named ("" for any)."""
            texts = body.get("input", [])
            texts = [texts] if isinstance(texts, str) else texts if isinstance(texts, list) else []
            rows = []
            for t in texts:
                starts = [k for k in by_start if str(t).startswith(k)]
                rows.append(by_start[max(starts, key=len)] if starts else [])
            if self.path.rstrip("/") == "/api/embed":
                self.answer_json({"model": body.get("model", ""), "embeddings": rows})
                return
            self.answer_json({"object": "list", "model": body.get("model", ""), "data": [
                {"object": "embedding", "index": i, "embedding": v} for i, v in enumerate(rows)]})

        def answer_queued(self, q, body):
            if q.get("live"):
                try:
                    self.answer_text(body, self.live_pieces(q["place"]))
                finally:
                    lives[q["place"]][1].set()
            elif "vectors" in q:
                self.answer_vectors(body, q["vectors"])
            elif "pieces" in q:
                self.answer_text(body, [str(p) for p in q["pieces"]])
            else:
                self.play(q)

        def do_GET(self):
            if self.path == "/__requests":
                with lock:
                    self.answer_json(list(requests))
                return
            if self.path == "/__reset":
                with lock:
                    requests.clear()
                    queued.clear()
                    lives.clear()
                    kept.clear()
                self.answer_json({"ok": True})
                return
            q = self.take(b"")
            if q is not None:
                self.play(q)
                return
            if self.path == "/api/tags":
                self.answer_json({"models": [
                    {"name": "stand-in", "size": 1234, "modified_at": "2026-12-01T10:00:00Z"},
                    {"name": "stand-in-embed", "size": 99, "modified_at": "2026-12-02T10:00:00.5Z"}]})
                return
            if self.path.rstrip("/").endswith("/models"):
                self.answer_json({"object": "list", "data": [
                    {"id": "stand-in", "object": "model", "created": 1700000000, "owned_by": "stand-in"},
                    {"id": "stand-in-embed", "object": "model", "created": 1700000000, "owned_by": "stand-in"}]})
                return
            self.answer_json({"error": {"message": "no such route"}}, 404)

        def scripting(self, raw):
            """POST /__queue and /__send."""
            try:
                q = json.loads(raw)
            except json.JSONDecodeError:
                self.answer_json({"error": {"message": "not JSON"}}, 400)
                return
            if self.path == "/__send":
                with lock:
                    feed = lives.get(q.get("request")) if isinstance(q, dict) else None
                if feed is None:
                    self.answer_json({"error": {"message": "no live answer for that request"}}, 404)
                    return
                feed[0].put(q)
                if q.get("end"):
                    feed[1].wait(60)  # the answer is written whole before this one comes back
                self.answer_json({"ok": True})
                return
            with lock:
                for item in q if isinstance(q, list) else [q]:
                    if not isinstance(item, dict):
                        continue
                    if item.get("keep"):
                        key = (item.get("path", ""), item.get("when", ""))
                        kept[:] = [k for k in kept if (k.get("path", ""), k.get("when", "")) != key]
                        if item.get("clear"):
                            kept.clear()
                        else:
                            kept.append(item)
                    else:
                        queued.append(item)
                self.answer_json({"queued": len(queued)})

        def do_POST(self):
            n = int(self.headers.get("Content-Length", "0") or 0)
            raw = self.rfile.read(n)
            if self.path in ("/__queue", "/__send"):
                self.scripting(raw)
                return
            q = self.take(raw)
            try:
                body = json.loads(raw or b"{}")
            except (ValueError, json.JSONDecodeError):
                body = None
            if q is not None:
                self.answer_queued(q, body if isinstance(body, dict) else {})
                return
            if body is None:
                self.answer_json({"error": {"message": "the body is not JSON"}}, 400)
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
            if self.path == "/api/embed":
                texts = body.get("input", [])
                texts = [texts] if isinstance(texts, str) else texts
                if not body.get("model") or not isinstance(texts, list):
                    self.answer_json({"error": "model and input are needed"}, 400)
                    return
                self.answer_json({"model": body["model"], "embeddings": [embed(str(t)) for t in texts]})
                return
            if self.path.rstrip("/").endswith("/images/generations"):
                self.answer_images(body)
                return
            protocol, stream = self.form(body)
            if protocol is None:
                self.answer_json({"error": {"message": "no such route"}}, 404)
                return
            if protocol == "messages":
                # The Messages protocol's key and version headers are checked.
                if not self.headers.get("x-api-key"):
                    self.answer_json({"type": "error", "error": {"type": "authentication_error",
                                                                 "message": "x-api-key header is required"}}, 401)
                    return
                if self.headers.get("anthropic-version") != "2023-06-01":
                    self.answer_json({"type": "error", "error": {"type": "invalid_request_error",
                                                                 "message": "anthropic-version header is required"}}, 400)
                    return
            system, user = prompts(body, protocol)
            if args.log and protocol == "openai":
                with open(args.log, "a", encoding="utf-8") as f:
                    f.write(json.dumps({"path": self.path, "prompt": user, "system": system[:80]},
                                       ensure_ascii=False) + "\n")
            text = topic_chat(system, user)
            if not stream:
                time.sleep(args.delay)
                self.answer_text(body, [text], user=user)
                return
            self.answer_text(body, pieces(text), args.delay)

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
    server.serve_forever()


def prompts(body, protocol):
    """The system prompt and the last user prompt of a chat body."""
    system = str(body.get("system", "")) if protocol == "messages" else ""
    user = ""
    for m in body.get("messages", []):
        if not isinstance(m, dict):
            continue
        content = m.get("content", "")
        if isinstance(content, list):
            content = " ".join(str(p.get("text", "")) for p in content if isinstance(p, dict))
        if m.get("role") == "system":
            system = str(content)
        elif m.get("role") == "user":
            user = str(content)
    return system, user


if __name__ == "__main__":
    sys.exit(main())
