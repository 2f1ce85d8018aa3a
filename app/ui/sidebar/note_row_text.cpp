#include "ui/sidebar/note_row_text.h"

#include "config/s.h"
#include "core/editor/blocks/block_kind.h"
#include "models/document/document_body.h"
#include "models/document/draft_document.h"
#include "services/explorer/note_catalog.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace skerrow::sidebar {

QString shownTitle(const QString& title) {
    const QString t = title.trimmed();
    return t.isEmpty() ? localized(QStringLiteral("(Untitled)"), QStringLiteral("(无标题)")) : t;
}

QString absoluteTime(const QDateTime& time, const QDateTime& now) {
    const QDateTime t = time.toLocalTime();
    const QDate d = t.date();
    const QDate today = now.toLocalTime().date();
    if (d == today) return t.toString(QStringLiteral("HH:mm"));
    if (d.year() == today.year()) return QStringLiteral("%1/%2").arg(d.month()).arg(d.day());
    return QStringLiteral("%1/%2/%3").arg(d.year() % 100).arg(d.month()).arg(d.day());
}

std::optional<QString> firstSnippet(const QString& body, const QString& query) {
    if (query.isEmpty()) return std::nullopt;
    const qsizetype i = body.toLower().indexOf(query);
    if (i < 0) return std::nullopt;
    const qsizetype start = std::max<qsizetype>(0, i - 60);
    const qsizetype end = std::min<qsizetype>(body.size(), i + query.size() + 60);
    QString out = body.mid(start, end - start);
    if (start > 0) out.prepend(QChar(0x2026));
    if (end < body.size()) out.append(QChar(0x2026));
    return out;
}

QString reduceMarkdown(const QString& body) {
    using RE = QRegularExpression;
    static const RE heading(QStringLiteral("^#{1,6}\\s+"), RE::MultilineOption);
    static const RE emphasis(QStringLiteral("\\*{1,3}|_{1,3}"));
    static const RE code(QStringLiteral("`{1,3}"));
    static const RE bullet(QStringLiteral("^\\s*[-*+]\\s+"), RE::MultilineOption);
    static const RE numbered(QStringLiteral("^\\s*\\d+\\.\\s+"), RE::MultilineOption);
    static const RE quote(QStringLiteral("^\\s*>\\s?"), RE::MultilineOption);
    static const RE link(QStringLiteral("\\[([^\\]]*)\\]\\([^)]*\\)"));
    static const RE image(QStringLiteral("!\\[([^\\]]*)\\]\\([^)]*\\)"));
    static const RE task(QStringLiteral("^\\s*-\\s*\\[[ x]\\]\\s*"), RE::MultilineOption);
    static const RE space(QStringLiteral("\\s+"));
    QString s = body.trimmed();
    s.replace(heading, QString());
    s.replace(emphasis, QString());
    s.replace(QStringLiteral("~~"), QString());
    s.replace(code, QString());
    s.replace(bullet, QString());
    s.replace(numbered, QString());
    s.replace(quote, QString());
    s.replace(link, QStringLiteral("\\1"));
    s.replace(image, QStringLiteral("\\1"));
    s.replace(task, QString());
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(space, QStringLiteral(" "));
    return s.trimmed();
}

std::vector<std::pair<int, int>> highlightRanges(const QString& text, const QString& rawSearch) {
    std::vector<std::pair<int, int>> out;
    if (rawSearch.trimmed().isEmpty()) return out;
    const QString q = rawSearch.toLower();
    const QString lower = text.toLower();
    qsizetype from = 0;
    while ((from = lower.indexOf(q, from)) >= 0) {
        out.emplace_back(int(from), int(q.size()));
        from += q.size();
    }
    return out;
}

ShownTags shownTags(const QStringList& tags, const QString& hideTag) {
    QStringList kept;
    for (const QString& t : tags) {
        if (!hideTag.isEmpty() && t == hideTag) continue;
        if (explorer::isDateFilterLabel(t)) continue;
        kept.push_back(t);
    }
    ShownTags out;
    out.shown = kept.mid(0, 3);
    out.hidden = int(std::max<qsizetype>(0, kept.size() - 3));
    return out;
}

QString scoreText(double score) { return QString::number(qint64(std::round(score * 100))) + QLatin1Char('%'); }

std::optional<QString> noteRowSnippet(const NoteEntry& note, bool showSnippet, const QString& query,
                                      const SnippetSources& sources) {
    if (showSnippet) {
        if (!note.masked) {
            if (auto s = firstSnippet(note.text, query); s && !s->isEmpty()) return s;
        }
        if (sources.hits) {
            const auto it = sources.hits->constFind(note.id());
            if (it != sources.hits->constEnd()) return it->snippet;
        }
        return std::nullopt;
    }
    if (note.meta.hasNp) return std::nullopt;
    if (sources.plainText) {
        if (auto plain = sources.plainText(note.id()); plain && !plain->isEmpty()) {
            static const QRegularExpression space(QStringLiteral("\\s+"));
            QString s = plain->replace(space, QStringLiteral(" ")).trimmed().left(80);
            return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
        }
    }
    if (note.masked || note.text.trimmed().isEmpty()) return std::nullopt;
    const QString reduced = reduceMarkdown(note.text).left(80);
    return reduced.isEmpty() ? std::nullopt : std::optional<QString>(reduced);
}

QString cardDate(const QDateTime& time, const QDateTime& now) {
    const qint64 ms = time.msecsTo(now);
    const qint64 days = ms <= 0 ? 0 : ms / (24LL * 3600 * 1000);
    if (days < 1) return time.toLocalTime().toString(QStringLiteral("HH:mm"));
    if (days > 6) {
        const QDate d = time.toLocalTime().date();
        return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10,
                                                                                                    QLatin1Char('0'));
    }
    return localizedCount(days, QStringLiteral("%1 day ago"), QStringLiteral("%1 days ago"), QStringLiteral("%1天前"))
        .arg(days);
}

QString extractPreview(const json::Object& primary) {
    const json::Object* doc = json::optObject(primary, "doc");
    if (!doc) return {};
    static const QStringList kinds{doc::block::paragraph, doc::block::listItem, doc::block::todoItem,
                                   doc::block::blockquote, doc::block::codeBlock};
    QString buffer;
    int examined = 0;
    for (const json::Object* block : doc::inRootOrder(*doc)) {
        if (examined >= 8 || buffer.size() >= 220) break;
        ++examined;
        const rich::BlockKind* kind = rich::blocks::kindOf(*block);
        if (!kind || !kinds.contains(kind->type)) continue;
        const QString trimmed = rich::blocks::plainTextOf(*block).trimmed();
        if (trimmed.isEmpty()) continue;
        if (!buffer.isEmpty()) buffer += QStringLiteral("  ");
        buffer += trimmed;
    }
    return buffer.size() <= 220 ? buffer : buffer.left(220) + QChar(0x2026);
}

QColor parseCardHex(const QString& text, QRgb fallback) {
    QString s = text.trimmed();
    if (s.startsWith(QLatin1Char('#'))) s.remove(0, 1);
    if (s.size() == 6) s.prepend(QStringLiteral("FF"));
    bool ok = false;
    const quint64 v = s.toULongLong(&ok, 16);
    if (!ok || s.isEmpty() || v > 0xFFFFFFFFull) return QColor::fromRgba(fallback);
    return QColor::fromRgba(QRgb(v));
}

QStringList topTagsForTopics(const explorer::EntryList& notes, const TagNames& tagNames) {
    QHash<QString, int> counts;
    for (const explorer::Entry& n : notes) {
        for (const QString& raw : explorer::entryTags(*n, tagNames)) {
            const QString t = raw.trimmed();
            if (!t.isEmpty()) ++counts[t];
        }
    }
    QStringList names = counts.keys();
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        const int ca = counts.value(a), cb = counts.value(b);
        if (ca != cb) return ca > cb;
        return a < b;
    });
    return names.mid(0, 8);
}

QString dayKeyOf(const NoteEntry& note) {
    qint64 ms = 0;
    if (note.meta.createdMs)
        ms = *note.meta.createdMs;
    else if (note.meta.updatedMs)
        ms = *note.meta.updatedMs;
    const QDate d = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().date();
    return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10,
                                                                                              QLatin1Char('0'));
}

}  // namespace skerrow::sidebar
