#!/usr/bin/env python3
"""Generates the typed accessors of the keyed texts from app_localizations.tsv.

Usage: generate_localizations.py TABLE OUT_DIR
Writes OUT_DIR/app_localizations.h, app_localizations_en.cpp and
app_localizations_zh.cpp. Exits 2 with one line on a malformed table.
"""

import re
import sys
from pathlib import Path

LANGS = (("en", "En"), ("zh", "Zh"))
ARG_TYPES = {"text": "const QString&", "int": "qint64"}
KEY_RE = re.compile(r"^[A-Za-z][A-Za-z0-9_]*$")
# {name}, or for a number {name|one|more}: the word for one or for any other count.
PLACEHOLDER_RE = re.compile(r"\{([A-Za-z][A-Za-z0-9_]*)(?:\|([^|{}]*)\|([^|{}]*))?\}")


def fail(line_no, message):
    print(f"app_localizations.tsv:{line_no}: {message}", file=sys.stderr)
    sys.exit(2)


def read_table(path):
    entries = []
    seen = set()
    header_seen = False
    for line_no, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not raw.strip() or raw.startswith("#"):
            continue
        cells = raw.split("\t")
        if not header_seen:
            if cells != ["key", "arguments", "en", "zh"]:
                fail(line_no, "the header must be: key, arguments, en, zh")
            header_seen = True
            continue
        if len(cells) != 4:
            fail(line_no, f"expected 4 tab-separated cells, found {len(cells)}")
        key, args_cell, en, zh = cells
        if not KEY_RE.match(key):
            fail(line_no, f"bad key {key!r}")
        if key in seen:
            fail(line_no, f"duplicate key {key!r}")
        seen.add(key)
        args = []
        if args_cell:
            for part in args_cell.split(","):
                name, _, kind = part.partition(":")
                if not KEY_RE.match(name) or kind not in ARG_TYPES:
                    fail(line_no, f"bad argument {part!r} (name:text or name:int)")
                args.append((name, kind))
        names = {name for name, _ in args}
        for lang, text in (("en", en), ("zh", zh)):
            if not text:
                fail(line_no, f"{key}: the {lang} text is empty")
            used = {m.group(1) for m in PLACEHOLDER_RE.finditer(text)}
            for m in PLACEHOLDER_RE.finditer(text):
                if m.group(2) is not None and dict(args).get(m.group(1)) != "int":
                    fail(line_no, f"{key}: the {lang} text chooses by {m.group(1)!r}, which is no int argument")
            if used != names:
                fail(line_no, f"{key}: the {lang} text uses {sorted(used)}, the arguments are {sorted(names)}")
        entries.append((key, args, {"en": en, "zh": zh}))
    if not header_seen:
        fail(0, "no header line")
    return entries


def cpp_literal(text):
    escaped = text.replace("\\", "\\\\").replace('"', '\\"')
    return f'QStringLiteral("{escaped}")'


def signature(key, args):
    params = ", ".join(f"{ARG_TYPES[kind]} {name}" for name, kind in args)
    return f"QString {key}({params}) const"


def body(text, args):
    kinds = dict(args)
    if not args:
        return cpp_literal(text)
    parts = []
    pos = 0
    for m in PLACEHOLDER_RE.finditer(text):
        if m.start() > pos:
            parts.append(cpp_literal(text[pos:m.start()]))
        name = m.group(1)
        if m.group(2) is not None:
            parts.append(f"({name} == 1 ? {cpp_literal(m.group(2))} : {cpp_literal(m.group(3))})")
        else:
            parts.append(f"QString::number({name})" if kinds[name] == "int" else f"QString({name})")
        pos = m.end()
    if pos < len(text):
        parts.append(cpp_literal(text[pos:]))
    return " + ".join(parts)


def header(entries):
    lines = [
        "// Generated from l10n/app_localizations.tsv by l10n/generate_localizations.py; do not edit.",
        "#pragma once",
        "",
        "#include <QString>",
        "#include <QtGlobal>",
        "#include <optional>",
        "",
        "namespace skerrow {",
        "",
        "// The keyed texts, one accessor per key. Each instance carries its locale name.",
        "class AppLocalizations {",
        "public:",
        "    virtual ~AppLocalizations() = default;",
        '    virtual QString localeName() const = 0;  // "en" or "zh"',
        '    bool isZh() const { return localeName() == QLatin1String("zh"); }',
        "    // The text of a key without arguments, looked up by its name; nothing for an",
        "    // unknown key or one that takes arguments.",
        "    std::optional<QString> textOf(const QString& key) const;",
        "",
    ]
    for key, args, _ in entries:
        lines.append(f"    virtual {signature(key, args)} = 0;")
    lines += ["};", ""]
    for lang, suffix in LANGS:
        lines += [
            f"class AppLocalizations{suffix} final : public AppLocalizations {{",
            "public:",
            f'    QString localeName() const override {{ return QStringLiteral("{lang}"); }}',
        ]
        for key, args, _ in entries:
            lines.append(f"    {signature(key, args)} override;")
        lines += ["};", ""]
    lines += [f"inline constexpr int kAppLocalizationKeyCount = {len(entries)};", "", "}  // namespace skerrow", ""]
    return "\n".join(lines)


def lookup(entries):
    """The by-name lookup of the base class; written once, into the English source."""
    lines = [
        "std::optional<QString> AppLocalizations::textOf(const QString& key) const {",
        "    using Getter = QString (AppLocalizations::*)() const;",
        "    static const QHash<QString, Getter> getters = {",
    ]
    for key, args, _ in entries:
        if not args:
            lines.append(f'        {{QStringLiteral("{key}"), &AppLocalizations::{key}}},')
    lines += [
        "    };",
        "    const auto it = getters.constFind(key);",
        "    if (it == getters.constEnd()) return std::nullopt;",
        "    return (this->*it.value())();",
        "}",
        "",
    ]
    return lines


def source(entries, lang, suffix):
    lines = [
        "// Generated from l10n/app_localizations.tsv by l10n/generate_localizations.py; do not edit.",
        '#include "l10n/generated/app_localizations.h"',
        "",
        "#include <QHash>",
        "",
        "namespace skerrow {",
        "",
    ]
    if lang == "en":
        lines += lookup(entries)
    for key, args, texts in entries:
        params = ", ".join(f"{ARG_TYPES[kind]} {name}" for name, kind in args)
        lines.append(f"QString AppLocalizations{suffix}::{key}({params}) const {{ return {body(texts[lang], args)}; }}")
    lines += ["", "}  // namespace skerrow", ""]
    return "\n".join(lines)


def write_text(path, text):
    path.write_text(text, encoding="utf-8")


def main():
    if len(sys.argv) != 3 or sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip(), file=sys.stderr if len(sys.argv) != 2 else sys.stdout)
        sys.exit(0 if len(sys.argv) == 2 else 2)
    entries = read_table(Path(sys.argv[1]))
    out = Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    write_text(out / "app_localizations.h", header(entries))
    for lang, suffix in LANGS:
        write_text(out / f"app_localizations_{lang}.cpp", source(entries, lang, suffix))


if __name__ == "__main__":
    main()
