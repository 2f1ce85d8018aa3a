#!/usr/bin/env bash
# Checks that the compiler cannot catch.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
# GCC 12 miscompiles co_await as an operand of &&, || or ?:, a lambda inside the awaited
# expression and a member called on the awaited temporary: the awaited result goes into a local.
if ! python3 scripts/check_coroutines.py --self-test || ! python3 scripts/check_coroutines.py; then
  status=1
fi
# The same holds for the members of a brace-initialised aggregate: the note door's typed
# requests are built in a named local, never in the operand.
if grep -rnE 'co_await[^;]*\b(notes::)?[A-Z][A-Za-z]*Request[[:space:]]*\{' app tests bench --include='*.cpp' --include='*.h'; then
  echo "lint: a request built inside a co_await operand (bind it to a local first)" >&2
  status=1
fi
# The coroutine library's promise moves from any non-const lvalue handed to co_return, so
# returning a member or an element (`x.y`, `p->y`, `name_`) empties it. Copy it explicitly:
# `co_return T(x.y);` (or `std::move` where the source is a local about to go).
if grep -rnE 'co_return[[:space:]]+\*?[A-Za-z_][A-Za-z0-9_]*((\.|->)[A-Za-z_][A-Za-z0-9_]*)+[[:space:]]*;|co_return[[:space:]]+\*?[A-Za-z_][A-Za-z0-9_]*_[[:space:]]*;' app tests bench --include='*.cpp' --include='*.h'; then
  echo "lint: co_return of a member or element (copy it explicitly: the promise moves from it)" >&2
  status=1
fi
# Layers point one way: the order of docs/ARCHITECTURE.md ("Layering"), no upward include, no
# cycle between units and none between folders at any depth. A lower layer that must reach up
# offers a hook instead.
if ! python3 scripts/check_layers.py --self-test || ! python3 scripts/check_layers.py; then
  status=1
fi
# Note writes go through the session's catalogue, which announces each one; a write made on the
# store itself is missed by the search index, history and sync.
if ! python3 scripts/check_note_writes.py --self-test || ! python3 scripts/check_note_writes.py; then
  status=1
fi
# The home page defines only its layout and wiring (its owners hold the rest), and the vault's
# services are reached through the session: the per-vault instance() calls still left are
# listed with their number, which only goes down.
if ! python3 scripts/check_home_page.py --self-test || ! python3 scripts/check_home_page.py; then
  status=1
fi
# A class holds at most 40 data members and is defined in at most 2 .cpp files; the classes
# still over are listed with their numbers, which only go down.
if ! python3 scripts/check_classes.py --self-test || ! python3 scripts/check_classes.py; then
  status=1
fi
# A struct or class holds at most 12 std::function data members: a wider seam is an interface
# class. The ones still over are listed in scripts/callback_bags.txt with their counts, which only
# go down; the total is printed.
if ! python3 scripts/check_callbacks.py --self-test || ! python3 scripts/check_callbacks.py; then
  status=1
fi
# A class declares at most 80 methods (a job's faces go to its owner) and a function runs to at
# most 100 lines (split into named steps); those still over are listed and only go down.
if ! python3 scripts/check_methods.py --self-test || ! python3 scripts/check_methods.py; then
  status=1
fi
# docs/ARCHITECTURE.md stays a map: every unit folder of app/ has its line there, every area
# file is linked from it, it keeps under 400 lines (decisions go to docs/areas/), its owners
# name the owner check's singletons, and the session's open order and parts are VaultSession's.
if ! python3 scripts/check_arch_map.py --self-test || ! python3 scripts/check_arch_map.py; then
  status=1
fi
# Stored documents are walked by key only in the block kinds' registry, the document models and
# the Markdown codec, and JSON members read through utils/json: the files still doing either are
# listed and only go down.
if ! python3 scripts/check_json_access.py --self-test || ! python3 scripts/check_json_access.py; then
  status=1
fi
# Process-wide singletons are a frozen, listed set; the vault's services are owned by its session
# and reached through the session a screen was given (VaultSession::current() only in app/main,
# no service instance() in a widget): the callers still left are listed and only go down.
if ! python3 scripts/check_owners.py --self-test || ! python3 scripts/check_owners.py; then
  status=1
fi
exit $status
