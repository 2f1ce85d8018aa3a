#include "services/explorer/reference_preview.h"

#include "config/s.h"
#include "core/document/doc_conversions.h"
#include "core/tags/tag_names.h"
#include "utils/log.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace skerrow::explorer {

QString ReferencePreview::lockedText() {
    return localized(QStringLiteral("🔒 Note is encrypted, unlock to view"), QStringLiteral("🔒 笔记已加密，需要解锁后查看"));
}

QCoro::Task<std::optional<QString>> ReferencePreview::query(QString reference) const {
    const Sources sources = sources_;  // this may go while the reads wait
    QString name = reference;
    QString anchor;
    if (const qsizetype hash = reference.indexOf(QLatin1Char('#')); hash > 0) {
        name = reference.left(hash).trimmed();
        anchor = reference.mid(hash + 1).trimmed();
        if (anchor.startsWith(QLatin1Char('^'))) anchor.remove(0, 1);
    }
    const std::optional<QString> id = sources.resolve ? sources.resolve(name) : std::nullopt;
    const Entry entry = id && sources.entry ? sources.entry(*id) : nullptr;
    if (!entry) co_return std::nullopt;

    std::optional<QString> text;
    if (!entry->meta.hasNp) {
        try {
            const std::optional<json::Object> doc = co_await sources.readPrimaryJson(*id, std::nullopt);
            if (doc) text = docconv::extractTextFromPrimaryJson(*doc, anchor);
        } catch (const std::exception& e) {
            log::swallowed(QStringLiteral("Preview"), QStringLiteral("Reading the referenced note"), e);
        }
        if ((!text || text->isEmpty()) && !entry->masked && !entry->text.isEmpty()) text = entry->text;
        if (!text || text->isEmpty()) {
            try {
                text = co_await sources.readPlain(*id);
            } catch (const std::exception& e) {
                log::swallowed(QStringLiteral("Preview"), QStringLiteral("Reading the referenced note's text"), e);
            }
        }
    } else {
        const std::optional<QString> password = sources.cachedNotePassword ? sources.cachedNotePassword(*id) : std::nullopt;
        if (!password) co_return lockedText();
        try {
            const std::optional<json::Object> doc = co_await sources.readPrimaryJson(*id, password);
            if (doc) text = docconv::extractTextFromPrimaryJson(*doc, anchor);
        } catch (const std::exception&) {
            co_return lockedText();
        }
    }
    if (!text || text->isEmpty()) co_return std::nullopt;

    QString out = *text;
    if (out.startsWith(QLatin1String("---"))) {
        const qsizetype end = out.indexOf(QLatin1String("\n---"), 3);
        if (end > 0) out = out.mid(end + 5).trimmed();
    }
    if (!anchor.isEmpty()) {
        static const QRegularExpression marks(QStringLiteral("^#{1,6}\\s*"));
        const QStringList lines = out.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString line = lines[i];
            const QString lead = line.trimmed();
            if (!lead.startsWith(QLatin1Char('#'))) continue;
            QString heading = lead;
            heading.remove(marks);
            if (heading.trimmed().toLower() == anchor.toLower()) {
                out = lines.mid(i).join(QLatin1Char('\n'));
                break;
            }
        }
    }
    if (out.size() > 500) out = out.left(500) + QStringLiteral("...");
    const QStringList tags = sources.tagsOf ? sources.tagsOf(*entry) : entryTags(*entry, ServiceTagNames());
    if (!tags.isEmpty()) {
        QStringList chips;
        for (const QString& t : tags.mid(0, 5)) chips << QStringLiteral("`#") + t + QLatin1Char('`');
        out = chips.join(QLatin1Char(' ')) + QStringLiteral("\n\n") + out;
    }
    co_return out;
}

QDateTime inferCreatedFromFileName(const QString& fileName, const QDateTime& changed, const QDateTime& modified) {
    const QString base = QFileInfo(fileName).completeBaseName();
    static const QRegularExpression dashed(QStringLiteral("(\\d{4})-(\\d{2})-(\\d{2})"));
    static const QRegularExpression packed(QStringLiteral("(\\d{4})(\\d{2})(\\d{2})"));
    QRegularExpressionMatch m = dashed.match(base);
    if (!m.hasMatch()) m = packed.match(base);
    if (m.hasMatch()) {
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (date.isValid()) return QDateTime(date, QTime(0, 0));
    }
    return std::min(changed, modified);
}

}  // namespace skerrow::explorer
