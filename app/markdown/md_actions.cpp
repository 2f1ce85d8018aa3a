#include "markdown/md_actions.h"

#include "markdown/inline_markdown.h"
#include "models/document/format_text.h"

#include <QHash>
#include <QStringList>
#include <algorithm>

namespace skerrow::markdown {

namespace {

bool isWordLetter(QChar c) {
    const char16_t u = c.unicode();
    if (u < 128) return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
    return u >= 0x4E00 && u <= 0x9FA5;
}

bool isBlank(const QString& line) { return line.trimmed().isEmpty(); }

int leadingWhitespace(const QString& line) {
    int i = 0;
    while (i < line.size() && line.at(i).isSpace()) ++i;
    return i;
}

// The first match of an anchored pattern removed from text.
QString removeFirst(const QString& text, const QRegularExpression& re) {
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return text;
    return text.left(m.capturedStart()) + text.mid(m.capturedEnd());
}

int lineStartOf(const QString& text, int offset) {
    if (offset <= 0) return 0;
    return text.lastIndexOf(QLatin1Char('\n'), offset - 1) + 1;
}

int lineEndOf(const QString& text, int offset) {
    const int i = text.indexOf(QLatin1Char('\n'), std::max(0, offset));
    return i < 0 ? int(text.size()) : i;
}

MdValue clean(MdValue v) {
    const int n = int(v.text.size());
    v.base = std::clamp(v.base, 0, n);
    v.extent = std::clamp(v.extent, 0, n);
    v.composeStart = -1;
    v.composeEnd = -1;
    return v;
}

}  // namespace

std::pair<MdActions::Range, QString> MdActions::expandToFullLines(const QString& text, int start, int end) {
    const int s = lineStartOf(text, start);
    const int e = lineEndOf(text, end);
    return {{s, e}, text.mid(s, e - s)};
}

MdActions::Range MdActions::expandToWord(const QString& text, int offset) {
    if (offset < 0 || offset > text.size()) return {offset, offset};
    int s = offset;
    while (s > 0 && isWordLetter(text.at(s - 1))) --s;
    int e = offset;
    while (e < text.size() && isWordLetter(text.at(e))) ++e;
    return {s, e};
}

QString MdActions::slice(const QString& text, int start, int end) {
    if (start < 0 || end < 0 || end < start || end > text.size()) return {};
    return text.mid(start, end - start);
}

MdValue MdActions::replace(const QString& text, int start, int end, const QString& with, int newBase, int newExtent) {
    MdValue out;
    out.text = text.left(start) + with + text.mid(end);
    out.base = newBase;
    out.extent = newExtent;
    return clean(std::move(out));
}

MdValue MdActions::replaceCaret(const QString& text, int start, int end, const QString& with, int caretOffsetFromStart) {
    return replace(text, start, end, with, start + caretOffsetFromStart, start + caretOffsetFromStart);
}

MdValue MdActions::wrapOrUnwrap(const MdValue& v, const QString& left, const QString& right) {
    if (!v.valid()) return v;
    const QString& text = v.text;
    int s = std::min(v.start(), int(text.size()));
    int e = std::min(v.end(), int(text.size()));
    if (s == e) {
        const Range word = expandToWord(text, v.base);
        if (word.end > word.start) {
            s = word.start;
            e = word.end;
        }
    }
    if (s < e) {
        while (s < e && text.at(s) == QLatin1Char(' ')) ++s;
        while (e > s && text.at(e - 1) == QLatin1Char(' ')) --e;
    }
    const int l = int(left.size());
    const int r = int(right.size());
    auto wrappedAt = [&](int a, int b) {
        return a >= l && b + r <= text.size() && QStringView(text).mid(a - l, l) == left && QStringView(text).mid(b, r) == right;
    };
    const QString inner = text.mid(s, e - s);
    if (s < e && wrappedAt(s, e)) return replace(text, s - l, e + r, inner, s - l, s - l + int(inner.size()));
    if (s == e && wrappedAt(s, s)) return replaceCaret(text, s - l, s + r, QString(), 0);
    if (s == e) return replaceCaret(text, s, e, left + right, l);
    return replace(text, s, e, left + inner + right, s + l, s + l + int(inner.size()));
}

MdValue MdActions::toggleLinePrefix(const MdValue& v, const QString& prefix, const QRegularExpression& matchRe,
                                    const std::vector<QRegularExpression>& cleanRes) {
    if (!v.valid()) return v;
    const auto [range, block] = expandToFullLines(v.text, v.start(), v.end());
    const QStringList lines = block.split(QLatin1Char('\n'));
    bool any = false;
    bool all = true;
    for (const QString& line : lines) {
        if (isBlank(line)) continue;
        any = true;
        if (!matchRe.match(line.mid(leadingWhitespace(line))).hasMatch()) all = false;
    }
    const bool prefixed = any && all;
    QStringList out;
    out.reserve(lines.size());
    for (const QString& line : lines) {
        if (isBlank(line)) {
            out << line;
            continue;
        }
        const int ws = leadingWhitespace(line);
        QString rest = line.mid(ws);
        if (prefixed) {
            rest = removeFirst(rest, matchRe);
        } else {
            for (const QRegularExpression& re : cleanRes) rest = removeFirst(rest, re);
            rest = prefix + removeFirst(rest, matchRe);
        }
        out << line.left(ws) + rest;
    }
    const QString rewritten = out.join(QLatin1Char('\n'));
    return replace(v.text, range.start, range.end, rewritten, range.start, range.start + int(rewritten.size()));
}

MdValue MdActions::toggleQuote(const MdValue& v) {
    static const QRegularExpression re(QStringLiteral("^> "));
    return toggleLinePrefix(v, QStringLiteral("> "), re, {});
}

MdValue MdActions::toggleBullet(const MdValue& v) {
    static const QRegularExpression re(QStringLiteral("^[-*+]\\s+"));
    static const std::vector<QRegularExpression> cleanRes{QRegularExpression(QStringLiteral("^\\d+[.)]\\s+")),
                                                          QRegularExpression(QStringLiteral("^[-*+]\\s+\\[[ xX]\\]\\s+"))};
    return toggleLinePrefix(v, QStringLiteral("- "), re, cleanRes);
}

MdValue MdActions::toggleOrdered(const MdValue& v) {
    if (!v.valid()) return v;
    static const QRegularExpression numbered(QStringLiteral("^\\s*\\d+[.)]\\s+"));
    static const QRegularExpression marker(QStringLiteral("^\\s*(?:[-*+]|\\d+[.)])\\s+"));
    const auto [range, block] = expandToFullLines(v.text, v.start(), v.end());
    const QStringList lines = block.split(QLatin1Char('\n'));
    const bool isNumbered = std::all_of(lines.begin(), lines.end(), [](const QString& l) {
        return isBlank(l) || numbered.match(l).hasMatch();
    });
    QHash<int, int> counters;
    QStringList out;
    for (const QString& line : lines) {
        if (isBlank(line)) {
            out << line;
            continue;
        }
        const int ws = leadingWhitespace(line);
        const QString indentation = line.left(ws);
        const QString rest = removeFirst(line, marker);
        if (isNumbered) {
            out << indentation + rest;
        } else {
            const int n = ++counters[ws];
            out << indentation + QString::number(n) + QStringLiteral(". ") + rest;
        }
    }
    const QString rewritten = out.join(QLatin1Char('\n'));
    const int delta = int(rewritten.size()) - int(block.size());
    if (v.collapsed()) return replace(v.text, range.start, range.end, rewritten, v.base + delta, v.extent + delta);
    // A range keeps its place in its lines: an end at a line's start stays there (a selection
    // of whole lines stays one, so the command toggles back), another moves with its line.
    // The range's start by value: clang cannot capture a structured binding.
    auto map = [&, rangeStart = range.start](int at) {
        int oldStart = rangeStart, newStart = rangeStart;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const int oldLen = int(lines[i].size()), newLen = int(out[i].size());
            if (at <= oldStart + oldLen || i == lines.size() - 1) {
                const int col = at - oldStart;
                return col <= 0 ? newStart : std::clamp(newStart + col + newLen - oldLen, newStart, newStart + newLen);
            }
            oldStart += oldLen + 1;
            newStart += newLen + 1;
        }
        return at + delta;
    };
    return replace(v.text, range.start, range.end, rewritten, map(v.base), map(v.extent));
}

MdValue MdActions::toggleTaskSmart(const MdValue& v) {
    if (!v.valid()) return v;
    static const QRegularExpression task(QStringLiteral("^[-*+]\\s+\\[( |x|X)\\]\\s*"));
    static const QRegularExpression flip(QStringLiteral("^([-*+]\\s+\\[)( |x|X)(\\])"));
    static const QRegularExpression listMarker(QStringLiteral("^(?:\\d+[.)]|[-*+])\\s+"));
    const QString& text = v.text;
    const int caret = std::min(v.collapsed() ? v.start() : v.base, int(text.size()));
    int ls = lineStartOf(text, caret);
    int le = lineEndOf(text, caret);
    auto contentOf = [&](int a, int b) {
        const QString line = text.mid(a, b - a);
        return line.mid(leadingWhitespace(line));
    };
    if (!task.match(contentOf(ls, le)).hasMatch() && ls > 0) {
        const int aboveEnd = ls - 1;
        const int aboveStart = lineStartOf(text, aboveEnd);
        if (task.match(contentOf(aboveStart, aboveEnd)).hasMatch()) {
            ls = aboveStart;
            le = aboveEnd;
        }
    }
    const QString line = text.mid(ls, le - ls);
    const int ws = leadingWhitespace(line);
    QString content = line.mid(ws);
    const QRegularExpressionMatch m = flip.match(content);
    if (m.hasMatch()) {
        const int at = m.capturedStart(2);
        content[at] = content.at(at) == QLatin1Char(' ') ? QLatin1Char('x') : QLatin1Char(' ');
    } else {
        content = QStringLiteral("- [ ] ") + removeFirst(content, listMarker);
    }
    const QString rebuilt = line.left(ws) + content;
    const int moved = caret + int(rebuilt.size()) - int(line.size());
    return replace(text, ls, le, rebuilt, moved, moved);
}

MdValue MdActions::setHeading(const MdValue& v, int level) {
    if (!v.valid()) return v;
    level = std::clamp(level, 0, 6);
    static const QRegularExpression anyHeading(QStringLiteral("^\\s{0,3}(#{1,6})\\s+"));
    const auto [range, block] = expandToFullLines(v.text, v.start(), v.end());
    const QStringList lines = block.split(QLatin1Char('\n'));
    int used = level;
    if (level > 0) {
        const QRegularExpression exact(QStringLiteral("^\\s*#{%1}\\s").arg(level));
        bool any = false;
        bool all = true;
        for (const QString& l : lines) {
            if (isBlank(l)) continue;
            any = true;
            if (!exact.match(l).hasMatch()) all = false;
        }
        if (any && all) used = 0;
    }
    QStringList out;
    for (const QString& l : lines) {
        if (isBlank(l)) {
            out << l;
            continue;
        }
        const QString rest = removeFirst(l, anyHeading);
        out << (used > 0 ? QString(used, QLatin1Char('#')) + QLatin1Char(' ') + rest : rest);
    }
    const QString rewritten = out.join(QLatin1Char('\n'));
    return replace(v.text, range.start, range.end, rewritten, range.start, range.start + int(rewritten.size()));
}

MdValue MdActions::insertFence(const MdValue& v) {
    if (!v.valid()) return v;
    const QString& text = v.text;
    const int s = std::min(v.start(), int(text.size()));
    const int e = std::min(v.end(), int(text.size()));
    const QString selected = text.mid(s, e - s);
    const QString lead = (s == 0 || text.at(s - 1) == QLatin1Char('\n')) ? QString() : QStringLiteral("\n");
    const QString trail = (e == text.size() || text.at(e) == QLatin1Char('\n')) ? QString() : QStringLiteral("\n");
    const QString fence = QStringLiteral("```");
    if (!selected.isEmpty()) {
        const QString block = lead + fence + QLatin1Char('\n') + selected + QLatin1Char('\n') + fence + trail;
        return replaceCaret(text, s, e, block, int(block.size()));
    }
    const QString block = lead + fence + QStringLiteral("\n\n") + fence + trail;
    return replaceCaret(text, s, e, block, int(lead.size()) + 4);
}

MdValue MdActions::toggleFold(const MdValue& v, MdUiLanguage language) {
    if (!v.valid()) return v;
    const bool zh = language == MdUiLanguage::chinese;
    const QString summary = QStringLiteral("<summary>") + (zh ? QStringLiteral("点击展开详情") : QStringLiteral("Click to expand")) +
                            QStringLiteral("</summary>\n\n");
    const QString& text = v.text;
    const int s = std::min(v.start(), int(text.size()));
    const int e = std::min(v.end(), int(text.size()));
    const QString open = QStringLiteral("<details>\n");
    const QString close = QStringLiteral("\n</details>");
    if (s == e) {
        const QString placeholder = zh ? QStringLiteral("在此处输入内容...") : QStringLiteral("Enter content here...");
        const int at = s + int(open.size() + summary.size());
        return replace(text, s, e, open + summary + placeholder + close, at, at + int(placeholder.size()));
    }
    const QString selected = text.mid(s, e - s);
    const int ws = leadingWhitespace(selected);
    static const QRegularExpression tag(QStringLiteral("^<details(\\s+open)?\\s*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression openTag(QStringLiteral("^<details\\s+open"), QRegularExpression::CaseInsensitiveOption);
    const QString afterWs = selected.mid(ws);
    const QRegularExpressionMatch m = tag.match(afterWs);
    if (!m.hasMatch()) {
        const int at = s + int(open.size() + summary.size());
        return replace(text, s, e, open + summary + selected + close, at, at + int(selected.size()));
    }
    const QString newTag = openTag.match(afterWs).hasMatch() ? QStringLiteral("<details>") : QStringLiteral("<details open>");
    const QString rewritten = selected.left(ws) + newTag + afterWs.mid(m.capturedEnd());
    const int tagEnd = ws + int(newTag.size());
    const int summaryAt = rewritten.indexOf(QStringLiteral("</summary>"), tagEnd);
    if (summaryAt < 0) return replace(text, s, e, rewritten, s, s + int(rewritten.size()));
    const int bodyStart = summaryAt + int(QStringLiteral("</summary>").size());
    const int lastClose = rewritten.lastIndexOf(QStringLiteral("</details>"));
    const int bodyEnd = lastClose >= bodyStart ? lastClose : int(rewritten.size());
    return replace(text, s, e, rewritten, s + bodyStart, s + bodyEnd);
}

MdValue MdActions::indent(const MdValue& v) {
    if (!v.valid()) return v;
    const auto [range, block] = expandToFullLines(v.text, v.start(), v.end());
    QStringList lines = block.split(QLatin1Char('\n'));
    for (QString& l : lines) l.prepend(QStringLiteral("  "));
    const QString rewritten = lines.join(QLatin1Char('\n'));
    const int growth = int(rewritten.size()) - int(block.size());
    const int base = v.base == range.start ? v.base : v.base + 2;
    return replace(v.text, range.start, range.end, rewritten, base, v.extent + growth);
}

MdValue MdActions::outdent(const MdValue& v) {
    if (!v.valid()) return v;
    const auto [range, block] = expandToFullLines(v.text, v.start(), v.end());
    const QStringList lines = block.split(QLatin1Char('\n'));
    struct Line {
        int start;  // in the whole text
        int length;
        int removed;
    };
    std::vector<Line> info;
    QStringList out;
    int at = range.start;
    for (const QString& l : lines) {
        int removed = 0;
        if (l.startsWith(QLatin1Char('\t')))
            removed = 1;
        else
            while (removed < 2 && removed < l.size() && l.at(removed) == QLatin1Char(' ')) ++removed;
        info.push_back({at, int(l.size()), removed});
        out << l.mid(removed);
        at += int(l.size()) + 1;
    }
    auto moved = [&](int p) {
        int shift = 0;
        for (const Line& l : info) {
            if (p <= l.start + l.length) {
                shift += std::min(l.removed, std::max(0, p - l.start));
                break;
            }
            shift += l.removed;
        }
        return p - shift;
    };
    const QString rewritten = out.join(QLatin1Char('\n'));
    return replace(v.text, range.start, range.end, rewritten, moved(v.base), moved(v.extent));
}

MdValue MdActions::insertText(const MdValue& v, const QString& text) {
    if (!v.valid()) {
        const int end = int(v.text.size() + text.size());
        return clean(MdValue(v.text + text, end));
    }
    const int s = std::min(v.start(), int(v.text.size()));
    const int e = std::min(v.end(), int(v.text.size()));
    return replaceCaret(v.text, s, e, text, int(text.size()));
}

QString MdActions::tableSkeleton(int rows, int columns, MdUiLanguage language) {
    rows = std::clamp(rows, 1, kMaxTableRows);
    columns = std::clamp(columns, 1, kMaxTableColumns);
    const bool zh = language == MdUiLanguage::chinese;
    const QString header = zh ? QStringLiteral("标题") : QStringLiteral("Header");
    const QString cell = zh ? QStringLiteral("内容") : QStringLiteral("Content");
    QString out = QStringLiteral("\n|");
    for (int c = 0; c < columns; ++c) out += QLatin1Char(' ') + header + QStringLiteral(" |");
    out += QStringLiteral("\n|");
    for (int c = 0; c < columns; ++c) out += QStringLiteral(" --- |");
    out += QLatin1Char('\n');
    for (int r = 0; r < rows; ++r) {
        out += QLatin1Char('|');
        for (int c = 0; c < columns; ++c) out += QLatin1Char(' ') + cell + QStringLiteral(" |");
        out += QLatin1Char('\n');
    }
    return out;
}

QString MdActions::linkMarkdown(bool wiki, const QString& target, const QString& text) {
    const QString t = target.trimmed();
    if (t.isEmpty()) return {};
    QString shown = text.trimmed();
    if (shown.isEmpty()) shown = t;
    // Line breaks would end the paragraph the link stands in.
    shown.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    doc::FormatText ft;
    ft.text = shown;
    doc::FormatSpan span;
    span.kind = wiki ? doc::span::wiki : doc::span::link;
    span.start = 0;
    span.end = int(shown.size()) - 1;
    span.data[wiki ? "target" : "url"] = json::str(t);
    ft.spans.push_back(std::move(span));
    return encodeInlineMarkdown(ft);
}

MdValue MdActions::replaceRange(const MdValue& v, int start, int end, const QString& text) {
    const int n = int(v.text.size());
    const int s = std::clamp(std::min(start, end), 0, n), e = std::clamp(std::max(start, end), 0, n);
    return replaceCaret(v.text, s, e, text, int(text.size()));
}

QString MdActions::resourceLine(const QString& name, const QString& url) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    static const QStringList images{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                    QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp")};
    static const QStringList videos{QStringLiteral("mp4"), QStringLiteral("webm"), QStringLiteral("mov"), QStringLiteral("mkv"),
                                    QStringLiteral("avi")};
    static const QStringList audio{QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("m4a"),
                                   QStringLiteral("aac"), QStringLiteral("flac"), QStringLiteral("ogg")};
    if (images.contains(ext)) return QStringLiteral("![") + name + QStringLiteral(";400;align=left](") + url + QLatin1Char(')');
    if (videos.contains(ext)) return QStringLiteral("[▶ ") + name + QStringLiteral("](") + url + QLatin1Char(')');
    if (audio.contains(ext)) return QStringLiteral("[🎵 ") + name + QStringLiteral("](") + url + QLatin1Char(')');
    return QStringLiteral("[📎 ") + name + QStringLiteral("](") + url + QLatin1Char(')');
}

bool MdActions::byCommandWord(const QString& word, const MdValue& v, MdValue* out, MdUiLanguage language) {
    using Fn = MdValue (*)(const MdValue&);
    static const QHash<QString, Fn> table{
        {QStringLiteral("bold"), &toggleBold},
        {QStringLiteral("italic"), &toggleItalic},
        {QStringLiteral("strike"), &toggleStrike},
        {QStringLiteral("underline"), &toggleUnderline},
        {QStringLiteral("code"), &toggleCodeInline},
        {QStringLiteral("sup"), &toggleSuperscript},
        {QStringLiteral("sub"), &toggleSubscript},
        {QStringLiteral("quote"), &toggleQuote},
        {QStringLiteral("bullet"), &toggleBullet},
        {QStringLiteral("ordered"), &toggleOrdered},
        {QStringLiteral("task"), &toggleTaskSmart},
        {QStringLiteral("fence"), &insertFence},
    };
    if (word == QLatin1String("fold")) {
        *out = toggleFold(v, language);
        return true;
    }
    const auto it = table.constFind(word);
    if (it == table.constEnd()) return false;
    *out = (*it)(v);
    return true;
}

}  // namespace skerrow::markdown
