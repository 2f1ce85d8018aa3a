#include "markdown/inline_markdown.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

namespace skerrow::markdown {

using doc::FormatSpan;
using doc::FormatText;

namespace {

// A web address written out in the text, read as a link. Style marks end it: they are
// never written as text.
const QRegularExpression& bareUrlPattern() {
    static const QRegularExpression url(QStringLiteral("(?<![\\w/@])https?://[^\\s<>\\[\\]\"'`\u2061-\u2066\uE000\uE001\uFF0C\u3002\uFF1B\uFF1A\uFF01\uFF1F\u3001\uFF09\u300D\u300F\u3011\u300B]+"));
    return url;
}

// The address of a bare-address match at start: trailing punctuation and unpaired closing
// parentheses left out. Empty when it is too short or it is the address of an image or
// link written out in the text ("](" before it).
QString bareUrlOf(const QString& text, int start, QString found) {
    if (start >= 2 && text[start - 1] == QLatin1Char('(') && text[start - 2] == QLatin1Char(']')) return {};
    while (!found.isEmpty() && QStringLiteral(".,;:!?").contains(found.back())) found.chop(1);
    const qsizetype opened = found.count(QLatin1Char('('));
    for (qsizetype closed = found.count(QLatin1Char(')')); closed > opened && found.endsWith(QLatin1Char(')')); --closed)
        found.chop(1);
    return found.size() <= 8 ? QString() : found;
}

// The address the reader takes as a bare one at start, or empty.
QString bareUrlAt(const QString& text, int start) {
    const auto m = bareUrlPattern().match(text, start, QRegularExpression::NormalMatch,
                                          QRegularExpression::AnchorAtOffsetMatchOption);
    return m.hasMatch() ? bareUrlOf(text, start, m.captured(0)) : QString();
}


// Working marks of the reader, never left in a result: a slot for a code run's text
// (kept out of reach of the other patterns), and the open and close of a run that
// carries data (formula, link, wiki link, colour, size). A slot and an open are each
// followed by two private-use characters holding the run's index.
constexpr char16_t kCodeSlot = 0xFDD0;
constexpr char16_t kOpen = 0xFDD1;
constexpr char16_t kClose = 0xFDD2;
constexpr char16_t kIndexBase = 0xE100;
constexpr std::size_t kMaxRuns = std::size_t(1) << 24;  // two index characters of 12 bits

constexpr char16_t kBold = 0x2061, kItalic = 0x2062, kCode = 0x2063, kStrike = 0x2064, kUnderline = 0x2065,
                   kMath = 0x2066, kSup = 0xE000, kSub = 0xE001;

struct DataRun {
    QString kind;
    json::Object data;
};

class InlineParser {
public:
    FormatText parse(QString s) {
        s.remove(QChar(kCodeSlot)).remove(QChar(kOpen)).remove(QChar(kClose));
        // Style marks of older texts style what lies between a pair. An unpaired last one is
        // never written, so it is not read either: the marks this parser adds, always in
        // pairs, then pair up among themselves.
        for (char16_t mark : {kBold, kItalic, kCode, kStrike, kUnderline, kMath, kSup, kSub})
            if (s.count(QChar(mark)) % 2 == 1) s.remove(s.lastIndexOf(QChar(mark)), 1);
        s = maskCode(s);
        s = formulas(s);
        s = htmlForms(s);
        s = styles(s);
        s = links(s);
        return finish(s);
    }

private:
    static void appendIndex(QString& out, std::size_t index) {
        out += QChar(char16_t(kIndexBase + (index >> 12)));
        out += QChar(char16_t(kIndexBase + (index & 0xFFF)));
    }
    QString openRun(const QString& kind, json::Object data) {
        runs_.push_back({kind, std::move(data)});
        QString out{QChar(kOpen)};
        appendIndex(out, runs_.size() - 1);
        return out;
    }
    bool full() const { return runs_.size() >= kMaxRuns; }

    static bool isStyleMark(char16_t c) {
        return c == kBold || c == kItalic || c == kCode || c == kStrike || c == kUnderline || c == kMath || c == kSup ||
               c == kSub;
    }

    static std::size_t codeIndexAt(QStringView s, qsizetype at) {
        return (std::size_t(s[at].unicode() - kIndexBase) << 12) | std::size_t(s[at + 1].unicode() - kIndexBase);
    }

    // A part of the working text as the Markdown it was read from: the target of a wiki link
    // or the address of a link, which are data, not shown text. Tags come back lower-case.
    QString sourceText(QStringView s) const {
        QString out;
        out.reserve(s.size());
        bool formulaObject = false;  // the object character of a formula written out as its source
        std::map<char16_t, bool> opened;
        auto tag = [&](char16_t c, const char* name) {
            bool& open = opened[c];
            out += QLatin1String(open ? "</" : "<") + QLatin1String(name) + QLatin1Char('>');
            open = !open;
        };
        for (qsizetype i = 0; i < s.size(); ++i) {
            const char16_t c = s[i].unicode();
            switch (c) {
            case kCodeSlot:
                if (i + 2 < s.size())
                    if (const std::size_t index = codeIndexAt(s, i + 1); index < code_.size()) out += code_[index];
                i += 2;
                break;
            case kOpen:
                if (i + 2 < s.size()) {
                    const std::size_t index = codeIndexAt(s, i + 1);
                    i += 2;
                    if (index < runs_.size() && runs_[index].kind == doc::span::mathInlineNew) {
                        out += QLatin1Char('$');
                        out += json::toQString(runs_[index].data.at("latex").as_string());
                        out += QLatin1Char('$');
                        formulaObject = true;
                    }
                }
                break;
            case kClose: break;
            case kCode: out += QLatin1Char('`'); break;
            case kBold: out += QLatin1String("**"); break;
            case kItalic: out += QLatin1Char('*'); break;
            case kStrike: out += QLatin1String("~~"); break;
            case kUnderline: tag(c, "u"); break;
            case kSup: tag(c, "sup"); break;
            case kSub: tag(c, "sub"); break;
            default:
                if (c == doc::kObjectChar.unicode() && formulaObject)
                    formulaObject = false;
                else
                    out += s[i];
            }
        }
        return out;
    }

    // Code runs: a run of n backticks opens code that the next run of exactly n closes;
    // a run without such a partner is text. Code between runs of two or more backticks
    // drops one space at each end when it has both (so that code starting or ending with
    // a backtick can be written); single backticks keep their code as it stands.
    QString maskCode(const QString& s) {
        if (!s.contains(QLatin1Char('`'))) return s;
        struct Run {
            qsizetype start, length;
        };
        std::vector<Run> runs;
        for (qsizetype i = 0; i < s.size();) {
            if (s[i] != QLatin1Char('`')) {
                ++i;
                continue;
            }
            qsizetype j = i;
            while (j < s.size() && s[j] == QLatin1Char('`')) ++j;
            runs.push_back({i, j - i});
            i = j;
        }
        // The next run of the same length, found for every run in one pass from the end.
        std::vector<std::ptrdiff_t> partner(runs.size(), -1);
        std::unordered_map<qsizetype, std::ptrdiff_t> nextOfLength;
        for (std::ptrdiff_t k = std::ptrdiff_t(runs.size()) - 1; k >= 0; --k) {
            const auto it = nextOfLength.find(runs[std::size_t(k)].length);
            if (it != nextOfLength.end()) partner[std::size_t(k)] = it->second;
            nextOfLength[runs[std::size_t(k)].length] = k;
        }
        QString out;
        out.reserve(s.size());
        qsizetype last = 0;
        for (std::size_t k = 0; k < runs.size() && code_.size() < kMaxRuns; ++k) {
            if (partner[k] < 0) continue;
            const Run& open = runs[k];
            const Run& close = runs[std::size_t(partner[k])];
            QStringView code = QStringView(s).mid(open.start + open.length, close.start - open.start - open.length);
            if (open.length > 1 && code.size() >= 2 && code.front() == QLatin1Char(' ') && code.back() == QLatin1Char(' ') &&
                !code.trimmed().isEmpty())
                code = code.mid(1, code.size() - 2);
            out += QStringView(s).mid(last, open.start - last);
            out += QChar(kCode);
            code_.push_back(code.toString());
            out += QChar(kCodeSlot);
            appendIndex(out, code_.size() - 1);
            out += QChar(kCode);
            last = close.start + close.length;
            k = std::size_t(partner[k]);
        }
        out += QStringView(s).mid(last);
        return out;
    }

    // Whether a formula opening at "at" holding latex would take the ")" that ends a link's
    // address: the line before it has a "](" with no ")" after it, and latex has a ")".
    static bool closesOpenAddress(const QString& s, qsizetype at, const QString& latex) {
        if (!latex.contains(QLatin1Char(')'))) return false;
        const qsizetype lineStart = s.lastIndexOf(QLatin1Char('\n'), at) + 1;
        const qsizetype open = s.lastIndexOf(QLatin1String("]("), at);
        if (open < lineStart) return false;
        return s.indexOf(QLatin1Char(')'), open + 2) >= at;
    }

    // "$...$": the opening dollar followed by a non-space, the closing one after a
    // non-space and not followed by a digit, so prices stay text.
    QString formulas(const QString& s) {
        if (!s.contains(QLatin1Char('$'))) return s;
        static const QRegularExpression re(QStringLiteral(R"((?<![\$\\])\$(?=[^\s\$])([^\$\n]*?[^\s\$\\])\$(?![\$\d]))"));
        QString out;
        qsizetype last = 0;
        for (auto it = re.globalMatch(s); it.hasNext() && !full();) {
            const auto m = it.next();
            QString latex = m.captured(1);
            // A code run inside is no formula, nor is a style mark of an older text: the mark
            // would be written inside the formula and pair with marks outside it on the next read.
            // Nor does a formula hold the middle of a link ("]("): the link's text and address
            // are read as such, and written so that they read the same again.
            if (latex.contains(QChar(kCodeSlot)) || latex.contains(QLatin1String("](")) ||
                std::any_of(latex.begin(), latex.end(), [](QChar c) { return isStyleMark(c.unicode()); }))
                continue;
            // Nor does one that opens inside a link's address take the ")" that closes it: a
            // "$" of the address and one of the text after the link would pair on the next
            // read. Its closing "$" may still open a formula of the text after the link.
            if (closesOpenAddress(s, m.capturedStart(), latex)) {
                it = re.globalMatch(s, m.capturedEnd() - 1);
                continue;
            }
            out += QStringView(s).mid(last, m.capturedStart() - last);
            json::Object data;
            data["latex"] = json::str(latex);
            out += openRun(doc::span::mathInlineNew, std::move(data)) + doc::kObjectChar + QChar(kClose);
            last = m.capturedEnd();
        }
        out += QStringView(s).mid(last);
        return out;
    }

    // The highlight, colour and size forms the writer stores, properly nested.
    QString htmlForms(const QString& s) {
        if (!s.contains(QLatin1Char('<'))) return s;
        static const QRegularExpression tag(
            QStringLiteral(R"re(<mark style="background:(#[0-9A-Fa-f]{3,8})">|<span style="color:(#[0-9A-Fa-f]{3,8})">|)re"
                           R"re(<span style="font-size:([0-9]{1,3}(?:\.[0-9]{1,12})?)em">|</mark>|</span>)re"));
        struct Token {
            qsizetype start, length;
            int kind;  // 0 mark open, 1 span open, 2 mark close, 3 span close
            QString runKind;
            json::Object data;
            int partner = -1;
        };
        std::vector<Token> tokens;
        for (auto it = tag.globalMatch(s); it.hasNext();) {
            const auto m = it.next();
            Token t{m.capturedStart(), m.capturedLength(), 0, {}, {}};
            if (m.capturedLength(1) > 0) {
                t.kind = 0;
                t.runKind = doc::span::highlight;
                t.data["color"] = json::str(m.captured(1));
            } else if (m.capturedLength(2) > 0) {
                t.kind = 1;
                t.runKind = doc::span::textColor;
                t.data["color"] = json::str(m.captured(2));
            } else if (m.capturedLength(3) > 0) {
                t.kind = 1;
                t.runKind = doc::span::fontSize;
                t.data["scale"] = m.captured(3).toDouble();
            } else {
                t.kind = m.captured(0) == QLatin1String("</mark>") ? 2 : 3;
            }
            tokens.push_back(std::move(t));
        }
        std::vector<int> stack;
        for (int i = 0; i < int(tokens.size()); ++i) {
            Token& t = tokens[std::size_t(i)];
            if (t.kind <= 1) {
                stack.push_back(i);
            } else if (!stack.empty() && tokens[std::size_t(stack.back())].kind == t.kind - 2) {
                tokens[std::size_t(stack.back())].partner = i;
                t.partner = stack.back();
                stack.pop_back();
            }
        }
        QString out;
        qsizetype last = 0;
        for (Token& t : tokens) {
            if (t.partner < 0) continue;
            if (t.kind <= 1 && full()) {
                tokens[std::size_t(t.partner)].partner = -1;
                continue;
            }
            out += QStringView(s).mid(last, t.start - last);
            out += t.kind <= 1 ? openRun(t.runKind, std::move(t.data)) : QString(QChar(kClose));
            last = t.start + t.length;
        }
        out += QStringView(s).mid(last);
        return out;
    }

    // Pairs of marks on one line, as the lazy pattern open(.+?)close reads them (.*? when
    // the text between may be empty): each opening mark takes the first closing mark after
    // it, and an opening mark whose first closing mark lies on a later line is text. In one
    // pass: the closing mark and the line end found last are reused while they lie ahead.
    // Where a mark next occurs. Its first character ("*", "~", "<") has no case: found by the
    // fast single-character search, the rest compared in place.
    static qsizetype findMark(const QString& s, QStringView mark, qsizetype from, Qt::CaseSensitivity cs) {
        const QChar first = mark.front();
        const QStringView rest = mark.mid(1);
        for (qsizetype at = s.indexOf(first, from); at >= 0; at = s.indexOf(first, at + 1))
            if (QStringView(s).mid(at + 1).startsWith(rest, cs)) return at;
        return -1;
    }

    static QString replacePairs(const QString& s, QStringView open, QStringView close, bool mayBeEmpty, QChar sentinel,
                                Qt::CaseSensitivity cs = Qt::CaseSensitive) {
        QString out;
        qsizetype last = 0, pos = 0;
        qsizetype closeAt = -1, closeFrom = 0, lineEnd = -1;
        while (pos < s.size()) {
            const qsizetype a = findMark(s, open, pos, cs);
            if (a < 0) break;
            const qsizetype inner = a + open.size();
            const qsizetype from = inner + (mayBeEmpty ? 0 : 1);
            if (closeAt < from || from < closeFrom) {
                closeAt = findMark(s, close, from, cs);
                closeFrom = from;
            }
            if (closeAt < 0) break;  // no later opening mark has a closing one either
            if (lineEnd < inner) {
                lineEnd = s.indexOf(QLatin1Char('\n'), inner);
                if (lineEnd < 0) lineEnd = s.size();
            }
            if (lineEnd < closeAt) {
                pos = lineEnd + 1;
                continue;
            }
            out += QStringView(s).mid(last, a - last);
            out += sentinel;
            out += QStringView(s).mid(inner, closeAt - inner);
            out += sentinel;
            last = pos = closeAt + close.size();
        }
        if (last == 0) return s;
        out += QStringView(s).mid(last);
        return out;
    }

    // Single stars, neither after nor before another star, pair up on one line.
    static QString replaceItalic(const QString& s) {
        const qsizetype n = s.size();
        auto single = [&](qsizetype i) {
            return s[i] == QLatin1Char('*') && (i == 0 || s[i - 1] != QLatin1Char('*')) &&
                   (i + 1 >= n || s[i + 1] != QLatin1Char('*'));
        };
        QString out;
        qsizetype last = 0, i = 0;
        while (i < n) {
            while (i < n && !single(i)) ++i;
            if (i >= n) break;
            const qsizetype a = i;
            qsizetype b = a + 2;
            while (b < n && s[b] != QLatin1Char('\n') && !single(b)) ++b;
            if (b >= n) break;
            if (s[b] == QLatin1Char('\n') || s[a + 1] == QLatin1Char('\n')) {
                i = s[a + 1] == QLatin1Char('\n') ? a + 2 : b + 1;
                continue;
            }
            out += QStringView(s).mid(last, a - last);
            out += QChar(kItalic);
            out += QStringView(s).mid(a + 1, b - a - 1);
            out += QChar(kItalic);
            last = i = b + 1;
        }
        if (last == 0) return s;
        out += QStringView(s).mid(last);
        return out;
    }

    // Nested strong and emphasis written as long runs ("****x****"): a run of four or more
    // stars that opens text and the next run on its line, of the same length, closing it,
    // stand for one bold (and one italic for an odd length) around that text.
    static QString foldLongStarRuns(const QString& s) {
        const qsizetype n = s.size();
        QString out;
        qsizetype last = 0, i = 0;
        auto runEnd = [&](qsizetype at) {
            while (at < n && s[at] == QLatin1Char('*')) ++at;
            return at;
        };
        while (i < n) {
            i = s.indexOf(QLatin1Char('*'), i);
            if (i < 0) break;
            const qsizetype openEnd = runEnd(i);
            const qsizetype length = openEnd - i;
            if (length < 4 || openEnd >= n || s[openEnd].isSpace()) {
                i = openEnd;
                continue;
            }
            qsizetype j = openEnd;
            while (j < n && s[j] != QLatin1Char('*') && s[j] != QLatin1Char('\n')) ++j;
            if (j >= n || s[j] == QLatin1Char('\n')) {
                i = j;
                continue;
            }
            const qsizetype closeEnd = runEnd(j);
            if (closeEnd - j != length || s[j - 1].isSpace()) {
                i = j;
                continue;
            }
            const QString marks(length % 2 ? 3 : 2, QLatin1Char('*'));
            out += QStringView(s).mid(last, i - last);
            out += marks;
            out += QStringView(s).mid(openEnd, j - openEnd);
            out += marks;
            last = i = closeEnd;
        }
        if (last == 0) return s;
        out += QStringView(s).mid(last);
        return out;
    }

    static QString styles(QString s) {
        if (s.contains(QLatin1String("~~"))) s = replacePairs(s, u"~~", u"~~", false, QChar(kStrike));
        if (s.contains(QLatin1Char('<'))) {
            s = replacePairs(s, u"<u>", u"</u>", false, QChar(kUnderline), Qt::CaseInsensitive);
            s = replacePairs(s, u"<sup>", u"</sup>", true, QChar(kSup), Qt::CaseInsensitive);
            s = replacePairs(s, u"<sub>", u"</sub>", true, QChar(kSub), Qt::CaseInsensitive);
        }
        if (s.contains(QLatin1Char('*'))) {
            if (s.contains(QLatin1String("****"))) s = foldLongStarRuns(s);
            s = replacePairs(s, u"**", u"**", false, QChar(kBold));
            s = replaceItalic(s);
        }
        return s;
    }

    struct LinkMatch {
        qsizetype start = -1, end = 0;
        bool wiki = false;
        QStringView first, second;  // wiki: the inner text; link: the shown text and the address
        QStringView destination, title;  // link: as written, without "<…>" or the title's quotes
    };

    static bool isAsciiPunct(QChar c) {
        const char16_t u = c.unicode();
        return (u >= '!' && u <= '/') || (u >= ':' && u <= '@') || (u >= '[' && u <= '`') || (u >= '{' && u <= '~');
    }

    // The destination and title of "[text](…)" as CommonMark reads them from at (just after
    // the "("): "<…>" without a line break or "<", or an address without spaces whose
    // parentheses pair (32 deep at most, as the reference reader allows), then a title in
    // quotes or parentheses; the ")" that ends the link, or -1 when there is none. Each scan
    // ends at the first space or unpaired ")", so a line costs its length times the depth.
    static qsizetype linkTail(QStringView s, qsizetype at, QStringView& destination, QStringView& title) {
        const qsizetype n = s.size();
        auto skipSpace = [&](qsizetype i) {
            while (i < n && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n' || s[i] == u'\r')) ++i;
            return i;
        };
        qsizetype i = skipSpace(at);
        if (i < n && s[i] == u'<') {
            qsizetype j = i + 1;
            for (; j < n && s[j] != u'>'; ++j) {
                if (s[j] == u'<' || s[j] == u'\n') return -1;
                if (s[j] == u'\\' && j + 1 < n && isAsciiPunct(s[j + 1])) ++j;
            }
            if (j >= n) return -1;
            destination = s.mid(i + 1, j - i - 1);
            i = j + 1;
        } else {
            int depth = 0;
            qsizetype j = i;
            for (; j < n; ++j) {
                const QChar c = s[j];
                if (c == u'\\' && j + 1 < n && isAsciiPunct(s[j + 1])) {
                    ++j;
                } else if (c == u'(') {
                    if (++depth > 32) return -1;
                } else if (c == u')') {
                    if (depth == 0) break;
                    --depth;
                } else if (c.unicode() <= 0x20 || c.unicode() == 0x7F) {
                    break;
                }
            }
            if (depth != 0) return -1;
            destination = s.mid(i, j - i);
            i = j;
        }
        const qsizetype beforeTitle = i;
        i = skipSpace(i);
        if (i < n && i > beforeTitle && (s[i] == u'"' || s[i] == u'\'' || s[i] == u'(')) {
            const QChar close = s[i] == u'(' ? QChar(u')') : s[i];
            qsizetype j = i + 1;
            for (; j < n && s[j] != close; ++j) {
                if (close == u')' && s[j] == u'(') return -1;
                if (s[j] == u'\\' && j + 1 < n && isAsciiPunct(s[j + 1])) ++j;
            }
            if (j >= n) return -1;
            title = s.mid(i + 1, j - i - 1);
            i = skipSpace(j + 1);
        }
        return i < n && s[i] == u')' ? i : -1;
    }

    // Backslash escapes of ASCII punctuation undone, as in a link's destination and title.
    static QString unescaped(const QString& text) {
        if (!text.contains(u'\\')) return text;
        QString out;
        out.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'\\' && i + 1 < text.size() && isAsciiPunct(text[i + 1])) ++i;
            out += text[i];
        }
        return out;
    }

    // "[[inner]]" and "[shown](address)", none of their parts empty and the shown text and
    // the inner text without "]"; a match after "!" (an image or embed) stays text. In one
    // pass: the first "]" and ")" found are reused while they lie ahead.
    QString links(const QString& s) {
        if (!s.contains(QLatin1Char('['))) return s;
        const qsizetype n = s.size();
        qsizetype bracket = -1, bracketFrom = 0;
        auto firstFrom = [&s, n](QChar c, qsizetype from, qsizetype& at, qsizetype& atFrom) {
            if (at < from || from < atFrom) {
                at = s.indexOf(c, from);
                if (at < 0) at = n;
                atFrom = from;
            }
            return at;
        };
        auto matchAt = [&](qsizetype p) {
            LinkMatch m;
            const qsizetype q = firstFrom(QLatin1Char(']'), p + 1, bracket, bracketFrom);
            if (q >= n) return m;
            if (p + 1 < n && s[p + 1] == QLatin1Char('[')) {
                if (q >= p + 3 && q + 1 < n && s[q + 1] == QLatin1Char(']')) {
                    m.start = p;
                    m.end = q + 2;
                    m.wiki = true;
                    m.first = QStringView(s).mid(p + 2, q - p - 2);
                    return m;
                }
            }
            if (q >= p + 2 && q + 1 < n && s[q + 1] == QLatin1Char('(')) {
                QStringView destination, title;
                const qsizetype r = linkTail(s, q + 2, destination, title);
                if (r >= q + 3) {
                    m.start = p;
                    m.end = r + 1;
                    m.first = QStringView(s).mid(p + 1, q - p - 1);
                    m.second = QStringView(s).mid(q + 2, r - q - 2);
                    m.destination = destination;
                    m.title = title;
                }
            }
            return m;
        };
        QString out;
        qsizetype pos = 0, p = 0;
        while (p < n && !full()) {
            p = s.indexOf(QLatin1Char('['), p);
            if (p < 0) break;
            const LinkMatch m = matchAt(p);
            if (m.start < 0) {
                ++p;
                continue;
            }
            if (p > 0 && s[p - 1] == QLatin1Char('!')) {
                p = m.end;
                continue;
            }
            out += QStringView(s).mid(pos, m.start - pos);
            pos = p = m.end;
            // A style run that starts or ends inside the target crosses the link's edge: the
            // text stays text, so that its marks still pair.
            const qsizetype bar = m.wiki ? m.first.indexOf(QLatin1Char('|')) : -1;
            const QStringView targetPart = m.wiki ? (bar >= 0 ? m.first.left(bar) : m.first) : m.second;
            // Nor is a wiki target with code a target: the code could hold the "|" that ends it.
            if (hasUnpairedStyleMark(targetPart) || (m.wiki && targetPart.contains(QChar(kCode)))) {
                out += QStringView(s).mid(m.start, m.end - m.start);
                continue;
            }
            // A wiki link without a label shows its target as written: marks in a note's name
            // are part of the name, and a label styled apart from its target would be written
            // as a second, different target on the next save.
            QString shown = m.wiki && bar < 0 ? sourceText(m.first) : (m.wiki ? m.first.mid(bar + 1) : m.first).toString();
            const QString target =
                m.wiki ? sourceText(targetPart).trimmed() : unescaped(sourceText(m.destination).trimmed());
            if (!shown.isEmpty() && !target.isEmpty()) {
                json::Object data;
                if (m.wiki) {
                    data["target"] = json::str(target);
                } else {
                    const QString title = unescaped(sourceText(m.title));
                    data["url"] = json::str(target);
                    if (!title.isEmpty()) data["title"] = json::str(title);
                }
                out += openRun(m.wiki ? doc::span::wiki : doc::span::link, std::move(data)) + shown + QChar(kClose);
            } else {
                // A link with no target or nothing to show cannot be one: its text stays as
                // written. Keeping only the shown part lost the target ("[[Plan|]]" read as
                // nothing) and could join the text around it into a new link on the next read.
                out += QStringView(s).mid(m.start, m.end - m.start);
            }
        }
        out += QStringView(s).mid(pos);
        return out;
    }

    static bool hasUnpairedStyleMark(QStringView part) {
        std::map<char16_t, int> counts;
        for (QChar c : part)
            if (isStyleMark(c.unicode())) ++counts[c.unicode()];
        return std::any_of(counts.begin(), counts.end(), [](const auto& count) { return count.second % 2 == 1; });
    }

    FormatText finish(const QString& s) {
        FormatText out;
        out.text.reserve(s.size());
        std::map<char16_t, int> openAt;  // sentinel -> start offset of its open run
        std::vector<std::pair<int, int>> open;  // run index, start
        auto styleKind = [](char16_t c) -> const QString* {
            switch (c) {
            case kBold: return &doc::span::bold;
            case kItalic: return &doc::span::italic;
            case kCode: return &doc::span::code;
            case kStrike: return &doc::span::strike;
            case kUnderline: return &doc::span::underline;
            case kMath: return &doc::span::mathInline;
            case kSup: return &doc::span::superscript;
            case kSub: return &doc::span::subscript;
            default: return nullptr;
            }
        };
        // Pairs are counted per sentinel over the whole text: an unpaired last one stays.
        std::map<char16_t, int> counts;
        for (QChar c : s)
            if (styleKind(c.unicode())) ++counts[c.unicode()];
        std::map<char16_t, int> seen;
        for (qsizetype i = 0; i < s.size(); ++i) {
            const char16_t c = s[i].unicode();
            if (c == kCodeSlot) {
                if (i + 2 < s.size())
                    if (const std::size_t index = codeIndexAt(s, i + 1); index < code_.size()) out.text += code_[index];
                i += 2;
                continue;
            }
            if (c == kOpen && i + 2 < s.size()) {
                open.emplace_back(int(codeIndexAt(s, i + 1)), int(out.text.size()));
                i += 2;
                continue;
            }
            if (c == kClose) {
                if (open.empty()) continue;
                const auto [index, start] = open.back();
                open.pop_back();
                const int end = int(out.text.size()) - 1;
                if (end >= start && index >= 0 && std::size_t(index) < runs_.size()) {
                    FormatSpan span;
                    span.kind = runs_[std::size_t(index)].kind;
                    span.data = runs_[std::size_t(index)].data;
                    span.start = start;
                    span.end = span.kind == doc::span::mathInlineNew ? start : end;
                    span.dataFirst = span.kind != doc::span::mathInlineNew;
                    out.spans.push_back(std::move(span));
                }
                continue;
            }
            if (const QString* kind = styleKind(c)) {
                const int n = seen[c]++;
                const bool paired = (n % 2 == 1) || (n + 1 < counts[c]);
                if (!paired) {
                    out.text += s[i];
                    continue;
                }
                if (n % 2 == 0) {
                    openAt[c] = int(out.text.size());
                } else {
                    const int start = openAt[c];
                    const int end = int(out.text.size()) - 1;
                    if (end >= start) out.spans.push_back(FormatSpan{*kind, start, end, {}, true});
                }
                continue;
            }
            out.text += s[i];
        }
        addBareUrls(out);
        // Ordered by kind, then place; each kind is ranked once and the spans move once.
        struct Key {
            int rank, start, end;
            std::size_t index;
        };
        std::vector<Key> keys;
        keys.reserve(out.spans.size());
        for (std::size_t i = 0; i < out.spans.size(); ++i)
            keys.push_back({doc::visibleKindRank(out.spans[i].kind), out.spans[i].start, out.spans[i].end, i});
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            return std::tie(a.rank, a.start, a.end, a.index) < std::tie(b.rank, b.start, b.end, b.index);
        });
        std::vector<FormatSpan> sorted;
        sorted.reserve(keys.size());
        for (const Key& k : keys) sorted.push_back(std::move(out.spans[k.index]));
        out.spans = std::move(sorted);
        return out;
    }

    static void addBareUrls(FormatText& t) {
        if (!t.text.contains(QLatin1String("://"))) return;
        // Positions inside links, wiki links and code, where an address stays as it is.
        std::vector<int> coveredBefore(std::size_t(t.text.size()) + 1, 0);
        {
            std::vector<int> delta(std::size_t(t.text.size()) + 1, 0);
            for (const FormatSpan& s : t.spans) {
                if (s.kind != doc::span::link && s.kind != doc::span::wiki && s.kind != doc::span::code) continue;
                const int a = std::clamp(s.start, 0, int(t.text.size())), b = std::clamp(s.end + 1, 0, int(t.text.size()));
                if (a >= b) continue;
                ++delta[std::size_t(a)];
                --delta[std::size_t(b)];
            }
            int depth = 0;
            for (std::size_t i = 0; i < std::size_t(t.text.size()); ++i) {
                depth += delta[i];
                coveredBefore[i + 1] = coveredBefore[i] + (depth > 0 ? 1 : 0);
            }
        }
        std::vector<FormatSpan> added;
        for (auto it = bareUrlPattern().globalMatch(t.text); it.hasNext();) {
            const auto m = it.next();
            const int start = int(m.capturedStart());
            const QString found = bareUrlOf(t.text, start, m.captured(0));
            if (found.isEmpty()) continue;
            const int end = start + int(found.size()) - 1;
            if (coveredBefore[std::size_t(end) + 1] - coveredBefore[std::size_t(start)] > 0) continue;
            FormatSpan link;
            link.kind = doc::span::link;
            link.start = start;
            link.end = end;
            link.data["url"] = json::str(found);
            added.push_back(std::move(link));
        }
        for (auto& s : added) t.spans.push_back(std::move(s));
    }

    std::vector<QString> code_;
    std::vector<DataRun> runs_;
};

}  // namespace

bool hasInlineStyles(const QString& text) {
    for (QChar c : text) {
        switch (c.unicode()) {
        case '$': case '~': case '<': case '*': case '`': case '[': return true;
        default: break;
        }
    }
    return false;
}

FormatText parseInlineMarkdown(const QString& text) { return InlineParser().parse(text); }

FormatText readInlineText(const QString& text) {
    if (!hasInlineStyles(text)) return {text, {}};
    return parseInlineMarkdown(text);
}

FormatText legacyLinksToNative(const QString& text) {
    static const QRegularExpression wikiRe(QStringLiteral(R"(\[\[([^\]]+?)\]\])"));
    static const QRegularExpression webRe(QStringLiteral(R"(\[([^\]]+)\]\(([^)]+)\))"));
    auto nextMatch = [&text](const QRegularExpression& re, qsizetype from) {
        for (auto it = re.globalMatch(text, from); it.hasNext();) {
            auto m = it.next();
            if (m.capturedStart() == 0 || text[m.capturedStart() - 1] != QLatin1Char('!')) return m;
        }
        return QRegularExpressionMatch();
    };
    FormatText out;
    qsizetype pos = 0;
    QRegularExpressionMatch w = nextMatch(wikiRe, 0), l = nextMatch(webRe, 0);
    while (pos < text.size()) {
        if (w.hasMatch() && w.capturedStart() < pos) w = nextMatch(wikiRe, pos);
        if (l.hasMatch() && l.capturedStart() < pos) l = nextMatch(webRe, pos);
        if (!w.hasMatch() && !l.hasMatch()) break;
        const bool takeWiki = w.hasMatch() && (!l.hasMatch() || w.capturedStart() <= l.capturedStart());
        const auto& m = takeWiki ? w : l;
        out.text += QStringView(text).mid(pos, m.capturedStart() - pos);
        QString shown, target;
        if (takeWiki) {
            const QString inner = m.captured(1);
            const qsizetype bar = inner.indexOf(QLatin1Char('|'));
            target = (bar >= 0 ? inner.left(bar) : inner).trimmed();
            shown = bar >= 0 ? inner.mid(bar + 1) : inner;
        } else {
            shown = m.captured(1);
            target = m.captured(2).trimmed();
        }
        const int start = int(out.text.size());
        // As in the reader: a link that cannot be one keeps its text as written.
        out.text += shown.isEmpty() || target.isEmpty() ? m.captured(0) : shown;
        if (!shown.isEmpty() && !target.isEmpty()) {
            FormatSpan s;
            s.kind = takeWiki ? doc::span::wiki : doc::span::link;
            s.start = start;
            s.end = int(out.text.size()) - 1;
            s.data[takeWiki ? "target" : "url"] = json::str(target);
            out.spans.push_back(std::move(s));
        }
        pos = m.capturedEnd();
    }
    out.text += QStringView(text).mid(pos);
    return out;
}

// ---- writing -------------------------------------------------------------------------

bool isSafeColour(const QString& colour) {
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("#[0-9A-Fa-f]{3,8}")));
    return re.match(colour).hasMatch();
}

QString scaleText(double scale) {
    QString text = QString::number(scale, 'g', 17);
    // The shortest form that reads back as the same number.
    for (int precision = 1; precision <= 17; ++precision) {
        const QString candidate = QString::number(scale, 'g', precision);
        if (candidate.toDouble() == scale) {
            text = candidate;
            break;
        }
    }
    if (text.contains(QLatin1Char('e')) || text.contains(QLatin1Char('E'))) text = QString::number(scale, 'f', 6);
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

std::pair<QString, QString> splitLinkTitle(const QString& target) {
    const QString t = target.trimmed();
    for (const QChar quote : {QLatin1Char('"'), QLatin1Char('\'')}) {
        if (t.size() < 4 || t.back() != quote) continue;
        for (qsizetype at = 1; at + 1 < t.size(); ++at) {
            if (t[at] != quote || !t[at - 1].isSpace()) continue;
            const QString url = t.left(at).trimmed();
            if (!url.isEmpty()) return {url, t.mid(at + 1, t.size() - at - 2)};
            break;
        }
    }
    return {target, QString()};
}

// A link's or picture's title as written after its address: between double quotes, or single
// ones when it holds a double quote; empty when there is none.
QString linkTitle(const QString& title) {
    if (title.isEmpty()) return {};
    const QChar quote = title.contains(QLatin1Char('"')) && !title.contains(QLatin1Char('\'')) ? QLatin1Char('\'') : QLatin1Char('"');
    return QLatin1Char(' ') + quote + QString(title).replace(QLatin1Char('\n'), QLatin1Char(' ')) + quote;
}

namespace {

bool isOlderStyleMark(char16_t c) {
    return (c >= kBold && c <= kMath) || c == kSup || c == kSub || c == kCodeSlot || c == kOpen || c == kClose;
}

}  // namespace

QString encodeLinkAddress(const QString& url) {
    QString out;
    out.reserve(url.size());
    for (QChar c : url) {
        switch (c.unicode()) {
        case ' ': out += QStringLiteral("%20"); break;
        case '(': out += QStringLiteral("%28"); break;
        case ')': out += QStringLiteral("%29"); break;
        case '\n': out += QStringLiteral("%0A"); break;
        case '\r': out += QStringLiteral("%0D"); break;
        case '\t': out += QStringLiteral("%09"); break;
        default:
            // A style mark of older texts is never read as a character of the text: written as
            // it is, an unpaired one would be dropped from the address on the next read.
            if (isOlderStyleMark(c.unicode())) out += QString::fromLatin1(QString(c).toUtf8().toPercentEncoding());
            else out += c;
        }
    }
    return out;
}

QString linkDestination(const QString& url) {
    // Parentheses that pair (as deep as a reader follows) are written as they stand, others
    // escaped; a backslash that would escape what follows it is escaped itself.
    int depth = 0;
    bool paired = true;
    for (QChar c : url) {
        if (c == u'(' && ++depth > 32) paired = false;
        if (c == u')' && --depth < 0) paired = false;
    }
    paired = paired && depth == 0;
    QString out;
    if (url.contains(u' ') && !url.contains(u'\n') && !url.contains(u'\r')) {
        // Spaces as they stand, between angle brackets.
        out += u'<';
        for (qsizetype i = 0; i < url.size(); ++i) {
            const QChar c = url[i];
            if (c == u'<' || c == u'>' || (c == u'\\' && i + 1 < url.size() && url[i + 1].unicode() < 0x80 && url[i + 1].isPunct()))
                out += u'\\';
            if (c == u'\t') out += QStringLiteral("%09");
            else if (c != u' ' && c != u'<' && c != u'>' && c != u'\\' && c != u'(' && c != u')') out += encodeLinkAddress(QString(c));
            else out += c;
        }
        return out + u'>';
    }
    out.reserve(url.size());
    for (qsizetype i = 0; i < url.size(); ++i) {
        const QChar c = url[i];
        if ((c == u'(' || c == u')') && paired) {
            out += c;
        } else if (c == u'(' || c == u')') {
            out += u'\\';
            out += c;
        } else if (c == u'\\' && i + 1 < url.size() && url[i + 1].unicode() < 0x80 && url[i + 1].isPunct()) {
            out += QStringLiteral("\\\\");
        } else if (c == u'<' && i == 0) {
            out += QStringLiteral("%3C");  // "<" first would open the other form of address
        } else {
            out += encodeLinkAddress(QString(c));
        }
    }
    return out;
}

namespace {

QString normUrl(QString u) {
    u = u.trimmed();
    if (u.endsWith(QLatin1Char('/'))) u.chop(1);
    return u;
}

bool isAlreadyLegacyWebLink(const QString& raw, int rawStart, int rawEnd, const QString& url) {
    if (rawStart < 1 || rawEnd < rawStart || rawEnd >= raw.size()) return false;
    if (raw[rawStart - 1] != QLatin1Char('[')) return false;
    const qsizetype close = raw.indexOf(QLatin1Char(']'), rawStart);
    if (close != rawEnd + 1 || close + 1 >= raw.size() || raw[close + 1] != QLatin1Char('(')) return false;
    const qsizetype paren = raw.indexOf(QLatin1Char(')'), close + 2);
    if (paren < 0) return false;
    const QString inside = normUrl(raw.mid(close + 2, paren - close - 2));
    return !inside.isEmpty() && inside == normUrl(url);
}

bool isAlreadyLegacyWiki(const QString& raw, int rawStart, int rawEnd, const QString& target) {
    if (rawStart < 0 || rawEnd < rawStart || rawEnd >= raw.size()) return false;
    const qsizetype open = raw.lastIndexOf(QLatin1String("[["), rawStart);
    if (open < 0 || open > rawStart) return false;
    const qsizetype close = raw.indexOf(QLatin1String("]]"), rawEnd);
    if (close < 0) return false;
    const QString inner = raw.mid(open + 2, close - open - 2);
    const qsizetype bar = inner.indexOf(QLatin1Char('|'));
    const QString targetPart = bar >= 0 ? inner.left(bar) : inner;
    const qsizetype labelStart = open + 2 + (bar >= 0 ? bar + 1 : 0);
    if (rawStart != labelStart || rawEnd != close - 1) return false;
    const QString a = targetPart.trimmed(), b = target.trimmed();
    return !a.isEmpty() && !b.isEmpty() && a == b;
}

struct Marker {
    QString text;
    int priority;
    int start;  // of the span the marker opens or closes
    int end;
};

QString insertMarkers(const QString& visible, const std::vector<FormatSpan>& spans) {
    if (visible.isEmpty() || spans.empty()) return visible;
    const int n = int(visible.size());
    std::map<int, QString> formulas;
    std::vector<std::vector<Marker>> opens(std::size_t(n) + 1), closes(std::size_t(n) + 1);
    auto addSpan = [&](int start, int end, QString open, QString close, int priority) {
        if (start < 0 || end < start || start >= n) return;
        end = std::min(end, n - 1);
        opens[std::size_t(start)].push_back({std::move(open), priority, start, end});
        closes[std::size_t(end + 1)].push_back({std::move(close), priority, start, end});
    };
    for (const FormatSpan& s : spans) {
        if (s.kind == doc::span::mathInlineNew) {
            const QString latex = s.dataText("latex");
            if (s.start >= 0 && s.start < n && !latex.isEmpty()) formulas[s.start] = QLatin1Char('$') + latex + QLatin1Char('$');
            continue;
        }
        const QString& k = s.kind;
        if (k == doc::span::wiki) {
            const QString target = s.dataText("target");
            if (target.isEmpty()) continue;
            const QString shown = visible.mid(s.start, s.end - s.start + 1);
            addSpan(s.start, s.end, shown == target ? QStringLiteral("[[") : QStringLiteral("[[") + target + QLatin1Char('|'),
                    QStringLiteral("]]"), 9);
        } else if (k == doc::span::link) {
            const QString url = s.dataText("url");
            if (url.isEmpty()) continue;
            // An address shown as itself that the reader finds again as it stands stays bare:
            // brackets around it could join the text before it into other Markdown.
            if (s.end - s.start + 1 == url.size() && QStringView(visible).mid(s.start, url.size()) == url &&
                bareUrlAt(visible, s.start) == url)
                continue;
            addSpan(s.start, s.end, QStringLiteral("["),
                    QStringLiteral("](") + linkDestination(url) + linkTitle(s.dataText("title")) + QLatin1Char(')'), 10);
        } else if (k == doc::span::bold) {
            addSpan(s.start, s.end, QStringLiteral("**"), QStringLiteral("**"), 20);
        } else if (k == doc::span::mathInline) {
            addSpan(s.start, s.end, QStringLiteral("$"), QStringLiteral("$"), 25);
        } else if (k == doc::span::italic) {
            addSpan(s.start, s.end, QStringLiteral("*"), QStringLiteral("*"), 30);
        } else if (k == doc::span::code) {
            // Code holding backticks between runs longer than its longest one, padded by a space
            // that the reader drops when it starts or ends with a backtick or a space.
            if (s.start < 0 || s.start >= n || s.end < s.start) continue;
            const QStringView code = QStringView(visible).mid(s.start, std::min(s.end, n - 1) - s.start + 1);
            int longest = 0, run = 0;
            for (QChar c : code) {
                run = c == QLatin1Char('`') ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            const QString fence(longest + 1, QLatin1Char('`'));
            const bool pad = longest > 0 && !code.isEmpty() &&
                             (code.front() == QLatin1Char('`') || code.back() == QLatin1Char('`') ||
                              (code.front() == QLatin1Char(' ') && code.back() == QLatin1Char(' ')));
            addSpan(s.start, s.end, pad ? fence + QLatin1Char(' ') : fence, pad ? QLatin1Char(' ') + fence : fence, 40);
        } else if (k == doc::span::strike) {
            addSpan(s.start, s.end, QStringLiteral("~~"), QStringLiteral("~~"), 50);
        } else if (k == doc::span::highlight) {
            const QString colour = s.dataText("color");
            if (!isSafeColour(colour)) continue;
            addSpan(s.start, s.end, QStringLiteral("<mark style=\"background:") + colour + QStringLiteral("\">"),
                    QStringLiteral("</mark>"), 55);
        } else if (k == doc::span::textColor) {
            const QString colour = s.dataText("color");
            if (!isSafeColour(colour)) continue;
            addSpan(s.start, s.end, QStringLiteral("<span style=\"color:") + colour + QStringLiteral("\">"),
                    QStringLiteral("</span>"), 56);
        } else if (k == doc::span::fontSize) {
            const auto it = s.data.find("scale");
            if (it == s.data.end()) continue;
            const auto scale = json::numberValue(it->value());
            if (!scale || !std::isfinite(*scale) || *scale <= 0 || *scale > 100 || std::abs(*scale - 1.0) <= 0.01) continue;
            addSpan(s.start, s.end, QStringLiteral("<span style=\"font-size:") + scaleText(*scale) + QStringLiteral("em\">"),
                    QStringLiteral("</span>"), 57);
        } else if (k == doc::span::underline) {
            addSpan(s.start, s.end, QStringLiteral("<u>"), QStringLiteral("</u>"), 60);
        } else if (k == doc::span::superscript) {
            addSpan(s.start, s.end, QStringLiteral("<sup>"), QStringLiteral("</sup>"), 65);
        } else if (k == doc::span::subscript) {
            addSpan(s.start, s.end, QStringLiteral("<sub>"), QStringLiteral("</sub>"), 66);
        }
    }
    QString out;
    out.reserve(visible.size() + qsizetype(spans.size()) * 6);
    for (int j = 0; j <= n; ++j) {
        auto& c = closes[std::size_t(j)];
        // Nested spans close in the reverse order of their opening: the one opened last first,
        // and among those opened together, the one opened after the other.
        std::stable_sort(c.begin(), c.end(), [](const Marker& a, const Marker& b) {
            return a.start != b.start ? a.start > b.start : a.priority > b.priority;
        });
        for (const Marker& m : c) out += m.text;
        auto& o = opens[std::size_t(j)];
        // Spans opening together open the longest first, so that the shorter lie inside it.
        std::stable_sort(o.begin(), o.end(), [](const Marker& a, const Marker& b) {
            return a.end != b.end ? a.end > b.end : a.priority < b.priority;
        });
        for (const Marker& m : o) out += m.text;
        if (j < n) {
            if (visible[j] == doc::kObjectChar) {
                if (auto f = formulas.find(j); f != formulas.end()) out += f->second;
            } else {
                out += visible[j];
            }
        }
    }
    return out;
}

}  // namespace

QString encodeInlineMarkdown(const FormatText& t) {
    const QString& raw = t.text;
    if (raw.isEmpty() || raw == QString(doc::kZeroWidthSpace)) return {};
    const int n = int(raw.size());
    std::vector<int> visibleIndex(std::size_t(n), -1);
    QString visible;
    visible.reserve(n);
    for (int i = 0; i < n; ++i) {
        if (raw[i] == doc::kZeroWidthSpace || doc::isStyleSentinel(raw[i])) continue;
        visibleIndex[std::size_t(i)] = int(visible.size());
        visible += raw[i];
    }
    if (visible.isEmpty()) return {};
    auto mapStart = [&](int p) -> int {
        p = std::clamp(p, 0, n - 1);
        for (int i = p; i < n; ++i)
            if (visibleIndex[std::size_t(i)] >= 0) return visibleIndex[std::size_t(i)];
        return -1;
    };
    auto mapEnd = [&](int p) -> int {
        if (p < 0) return -1;
        p = std::min(p, n - 1);
        for (int i = p; i >= 0; --i)
            if (visibleIndex[std::size_t(i)] >= 0) return visibleIndex[std::size_t(i)];
        return -1;
    };
    std::vector<FormatSpan> spans;
    auto addMapped = [&](FormatSpan s, int rawStart, int rawEnd) {
        const int a = mapStart(rawStart), b = mapEnd(rawEnd);
        if (a < 0 || b < 0 || b < a) return;
        s.start = a;
        s.end = b;
        spans.push_back(std::move(s));
    };
    for (const QString* kind : {&doc::span::bold, &doc::span::italic, &doc::span::underline, &doc::span::strike,
                                &doc::span::superscript, &doc::span::subscript, &doc::span::code}) {
        for (const FormatSpan& s : t.spans)
            if (s.kind == *kind) addMapped(FormatSpan{s.kind, 0, 0, {}, true}, s.start, s.end);
    }
    // Formulas between U+2066 pairs; the "math_inline" spans only when there are none.
    bool sentinelMath = false;
    {
        int open = -1;
        for (int i = 0; i < n; ++i) {
            if (raw[i] != QChar(0x2066)) continue;
            if (open < 0) {
                open = i;
                continue;
            }
            if (i - open > 1) {
                addMapped(FormatSpan{doc::span::mathInline, 0, 0, {}, true}, open + 1, i - 1);
                sentinelMath = true;
            }
            open = -1;
        }
    }
    if (!sentinelMath)
        for (const FormatSpan& s : t.spans)
            if (s.kind == doc::span::mathInline) addMapped(FormatSpan{s.kind, 0, 0, {}, true}, s.start, s.end);
    for (const FormatSpan& s : t.spans) {
        if (s.kind != doc::span::mathInlineNew || s.start < 0 || s.start >= n || raw[s.start] != doc::kObjectChar) continue;
        if (visibleIndex[std::size_t(s.start)] < 0) continue;
        FormatSpan f = s;
        f.start = f.end = visibleIndex[std::size_t(s.start)];
        spans.push_back(std::move(f));
    }
    for (const FormatSpan& s : t.spans) {
        if (s.kind == doc::span::link) {
            if (isAlreadyLegacyWebLink(raw, s.start, s.end, s.dataText("url"))) continue;
            addMapped(s, s.start, s.end);
        } else if (s.kind == doc::span::wiki) {
            if (isAlreadyLegacyWiki(raw, s.start, s.end, s.dataText("target"))) continue;
            addMapped(s, s.start, s.end);
        }
    }
    for (const QString* kind : {&doc::span::highlight, &doc::span::textColor, &doc::span::fontSize})
        for (const FormatSpan& s : t.spans)
            if (s.kind == *kind) addMapped(s, s.start, s.end);
    std::stable_sort(spans.begin(), spans.end(), [](const FormatSpan& a, const FormatSpan& b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
    return insertMarkers(visible, spans);
}

QString restoreStyling(const QString& text) {
    static const QRegularExpression italic(QStringLiteral("\u2062([^\u2061-\u2066\uE000\uE001]+)\u2062"));
    static const QRegularExpression bold(QStringLiteral("\u2061([^\u2061-\u2066\uE000\uE001]+)\u2061"));
    static const QRegularExpression strike(QStringLiteral("\u2064([^\u2061-\u2066\uE000\uE001]+)\u2064"));
    static const QRegularExpression underline(QStringLiteral("\u2065([^\u2061-\u2066\uE000\uE001]+)\u2065"));
    static const QRegularExpression sup(QStringLiteral("\uE000(.*?)\uE000"));
    static const QRegularExpression sub(QStringLiteral("\uE001(.*?)\uE001"));
    QString s = text;
    bool any = false;
    for (QChar c : s)
        if (doc::isStyleSentinel(c)) any = true;
    if (!any) return s;
    s.replace(italic, QStringLiteral("*\\1*"));
    s.replace(bold, QStringLiteral("**\\1**"));
    s.replace(strike, QStringLiteral("~~\\1~~"));
    s.replace(underline, QStringLiteral("<u>\\1</u>"));
    s.replace(sup, QStringLiteral("<sup>\\1</sup>"));
    s.replace(sub, QStringLiteral("<sub>\\1</sub>"));
    return s;
}

QString toMarkdownLine(const QString& text) {
    static const QRegularExpression fence(QStringLiteral(R"(^\s*```)"));
    static const QRegularExpression rule(QStringLiteral("^\u2015{7,}$"));
    static const QRegularExpression fullHeading(QStringLiteral("^(\uFF03{1,6})\\s+(.*)$"),
                                                QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression check(QStringLiteral("^(\\s*)(\u2611|\u2610)\\s+(.*)$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression bullet(QStringLiteral("^(\\s*)([\u2022\u25E6\u25AA])\\s+(.*)$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    if (fence.match(text).hasMatch()) return text;
    if (rule.match(text.trimmed()).hasMatch()) return QStringLiteral("---");
    qsizetype lead = 0;
    while (lead < text.size() && text[lead].isSpace()) ++lead;
    if (auto m = fullHeading.match(text.mid(lead)); m.hasMatch())
        return QString(lead, QLatin1Char(' ')) + QString(m.capturedLength(1), QLatin1Char('#')) + QLatin1Char(' ') +
               restoreStyling(m.captured(2));
    if (auto m = check.match(text); m.hasMatch())
        return m.captured(1) + (m.captured(2) == QStringLiteral("\u2611") ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ")) +
               restoreStyling(m.captured(3));
    if (auto m = bullet.match(text); m.hasMatch()) return m.captured(1) + QStringLiteral("- ") + restoreStyling(m.captured(3));
    // "2) text" stays as typed: only "N." starts an ordered item, so it reads back as this paragraph.
    return restoreStyling(text);
}

QString fenceFor(const QString& code) {
    int longest = 0, run = 0;
    for (QChar c : code) {
        run = c == QLatin1Char('`') ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return QString(longest >= 3 ? longest + 1 : 3, QLatin1Char('`'));
}

}  // namespace skerrow::markdown
