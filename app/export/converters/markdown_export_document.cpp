#include "export/converters/markdown_export_document.h"

#include <QRegularExpression>

namespace skerrow::exporting {

ExportMetadata metadataFromRecord(const std::optional<ExportNoteRecord>& record) {
    ExportMetadata m;
    const QDateTime now = QDateTime::currentDateTime();
    m.title = record ? record->title : QStringLiteral("Untitled");
    if (record) {
        m.tags = record->tags;
        m.aliases = record->aliases;
        m.pinned = record->pinned;
    }
    m.created = record ? QDateTime::fromMSecsSinceEpoch(record->createdMs) : now;
    m.updated = record ? QDateTime::fromMSecsSinceEpoch(record->updatedMs) : now;
    return m;
}

ExportDocument exportDocumentFromMarkdown(const QString& markdown, const QString& noteId,
                                          const std::optional<ExportNoteRecord>& record) {
    // "." stops at every line terminator, a carriage return too: such lines stay paragraphs.
    static const QRegularExpression heading(QStringLiteral(R"(^(#{1,6})\s+([^\r\n\x{2028}\x{2029}]*)$)"));
    static const QRegularExpression ordered(QStringLiteral(R"(^(\d+)\.\s+([^\r\n\x{2028}\x{2029}]*)$)"));
    static const QRegularExpression rule(QStringLiteral(R"(^[-*_]{3,}$)"));
    ExportDocument doc;
    doc.noteId = noteId;
    doc.metadata = metadataFromRecord(record);

    QString text = markdown;
    if (text.startsWith(QLatin1String("---"))) {
        const qsizetype p = text.indexOf(QLatin1String("\n---"), 3);
        if (p >= 0) {
            text = p + 4 < text.size() ? text.mid(p + 4) : QString();
            qsizetype lead = 0;
            while (lead < text.size() && text[lead].isSpace()) ++lead;
            text.remove(0, lead);
        }
    }
    const auto add = [&doc](ExportBlockType type, const QString& content, QVariantMap data = {}, int level = 0,
                            std::optional<int> number = {}) {
        doc.blocks.append(ExportBlock{QStringLiteral("md-") + QString::number(doc.blocks.size()), type, level, number,
                                      ExportTextRun{content, {}}, std::move(data)});
    };
    bool inFence = false;
    QString language;
    QStringList code;
    const auto closeFence = [&] {
        add(ExportBlockType::codeBlock, code.join(u'\n'), {{QStringLiteral("language"), language}});
        inFence = false;
    };
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(QLatin1String("```"))) {
            if (inFence) {
                closeFence();
            } else {
                language = line.mid(3).trimmed();
                code.clear();
                inFence = true;
            }
            continue;
        }
        if (inFence) {
            code.append(line);
            continue;
        }
        if (line.isEmpty()) continue;
        if (line.startsWith(u'#')) {
            const QRegularExpressionMatch m = heading.match(line);
            if (m.hasMatch()) {
                const int level = int(m.capturedLength(1));
                add(ExportBlockType::heading, m.captured(2), {{QStringLiteral("level"), level}}, level);
                continue;
            }
        }
        if (line.startsWith(QLatin1String("- [ ] ")) || line.startsWith(QLatin1String("- [x] "))) {
            add(ExportBlockType::todoItem, line.mid(6), {{QStringLiteral("checked"), line[3] == u'x'}});
            continue;
        }
        if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* "))) {
            add(ExportBlockType::listItem, line.mid(2), {{QStringLiteral("listType"), QStringLiteral("unordered")}});
            continue;
        }
        if (const QRegularExpressionMatch m = ordered.match(line); m.hasMatch()) {
            bool ok = false;
            const int number = m.captured(1).toInt(&ok);
            add(ExportBlockType::listItem, m.captured(2), {{QStringLiteral("listType"), QStringLiteral("ordered")}}, 0,
                ok ? std::optional(number) : std::nullopt);
            continue;
        }
        if (line.startsWith(QLatin1String("> "))) {
            add(ExportBlockType::blockquote, line.mid(2));
            continue;
        }
        if (rule.match(line.trimmed()).hasMatch()) {
            add(ExportBlockType::hr, QString());
            continue;
        }
        add(ExportBlockType::paragraph, line);
    }
    if (inFence) closeFence();
    return doc;
}

}  // namespace skerrow::exporting
