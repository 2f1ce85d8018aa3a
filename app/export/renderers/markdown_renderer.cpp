#include "export/renderers/markdown_renderer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "utils/json.h"

namespace skerrow {

namespace {

const QChar kIdeographicSpace(0x3000);

QString dataText(const ExportBlock& b, const char* key) {
    const QVariant v = b.data.value(QLatin1String(key));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

std::optional<QString> optDataText(const ExportBlock& b, const char* key) {
    const QVariant v = b.data.value(QLatin1String(key));
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString();
}

QString fence(const QString& info, const QString& body) {
    return QStringLiteral("```") + info + u'\n' + body + QStringLiteral("\n```");
}

}  // namespace

std::optional<Decoration> readExportDecoration(const QVariantMap& map) {
    try {
        const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
        return Decoration::fromJson(json::parseObject(QString::fromUtf8(text)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QCoro::Task<QString> MarkdownRenderer::renderToString(ExportDocument doc, ExportContext ctx) {
    co_return renderText(doc, ctx.options());
}

QString MarkdownRenderer::renderText(const ExportDocument& doc, const ExportOptions& options) {
    resources_ = &doc.resources;
    firstLineIndent_ = doc.metadata.firstLineIndent.value_or(options.editorFirstLineIndent.value_or(false));
    QString out;
    if (options.markdown.includeFrontmatter) out += doc.metadata.toFrontmatter() + u'\n';
    for (qsizetype i = 0; i < doc.blocks.size(); ++i) {
        const ExportBlock& b = doc.blocks[i];
        out += renderBlock(b, options);
        const bool item = b.type == ExportBlockType::listItem || b.type == ExportBlockType::todoItem;
        if (i + 1 < doc.blocks.size() && !item) out += u'\n';
    }
    if (!doc.decorations.isEmpty()) {
        QHash<QString, QString> headings;
        for (const ExportBlock& b : doc.blocks) {
            if (b.type != ExportBlockType::heading) continue;
            const QString t = b.content.text.trimmed();
            if (!t.isEmpty()) headings.insert(b.id, t);
        }
        out += buildDecorationSummary(doc.decorations, headings);
    }
    resources_ = nullptr;
    firstLineIndent_ = false;
    return out;
}

QString MarkdownRenderer::renderBlock(const ExportBlock& b, const ExportOptions& options) const {
    const MarkdownExportOptions& md = options.markdown;
    const QString& text = b.content.text;
    QString out;
    switch (b.type) {
        case ExportBlockType::paragraph: {
            out = renderTextRun(b.content, md);
            if (firstLineIndent_ && !out.isEmpty() && !out.startsWith(kIdeographicSpace))
                out = QString(2, kIdeographicSpace) + out;
            break;
        }
        case ExportBlockType::heading:
            out = QString(std::clamp(b.headingLevel(), 1, 6), u'#') + u' ' + renderTextRun(b.content, md);
            break;
        case ExportBlockType::codeBlock:
            out = fence(b.codeLanguage().value_or(QString()), text);
            break;
        case ExportBlockType::mathBlock:
            out = QStringLiteral("$$\n") + b.latex().value_or(text) + QStringLiteral("\n$$");
            break;
        case ExportBlockType::blockquote: {
            QStringList lines = renderTextRun(b.content, md).split(u'\n');
            for (QString& l : lines) l.prepend(QStringLiteral("> "));
            out = lines.join(u'\n');
            break;
        }
        case ExportBlockType::listItem: {
            const QString marker =
                b.isOrderedList() ? QString::number(b.listNumber.value_or(1)) + u'.' : QStringLiteral("-");
            out = QString(2 * std::max(0, b.level), u' ') + marker + u' ' + renderTextRun(b.content, md);
            break;
        }
        case ExportBlockType::todoItem:
            out = QString(2 * std::max(0, b.level), u' ') + QStringLiteral("- ") +
                  (b.isChecked() ? QStringLiteral("[x]") : QStringLiteral("[ ]")) + u' ' + renderTextRun(b.content, md);
            break;
        case ExportBlockType::table:
            out = renderTable(b, md);
            break;
        case ExportBlockType::image:
        case ExportBlockType::canvas:
        case ExportBlockType::inkCanvas:
            out = QStringLiteral("![") + b.altText().value_or(QString()) + QStringLiteral("](") + resolveImageUrl(b, md) +
                  u')';
            break;
        case ExportBlockType::asset:
            out = u'[' + text + QStringLiteral("](qv://asset/") + b.resourceId().value_or(QString()) + u')';
            break;
        case ExportBlockType::hr:
            out = QStringLiteral("---");
            break;
        case ExportBlockType::collapsible: {
            const std::optional<ExportTextRun> title = b.collapsibleTitle();
            out = QStringLiteral("<details>\n<summary>") + (title ? title->text : QStringLiteral("Details")) +
                  QStringLiteral("</summary>\n\n") + renderTextRun(b.content, md) + QStringLiteral("\n</details>");
            break;
        }
        case ExportBlockType::embed:
            out = QStringLiteral("![[") + b.embedTarget().value_or(QString()) + QStringLiteral("]]");
            break;
        case ExportBlockType::refBlock:
            out = renderRefBlock(b, md);
            break;
        case ExportBlockType::raw:
            out = b.rawMarkdown().value_or(text);
            break;
        case ExportBlockType::diagram:
            out = fence(b.diagramLanguage().value_or(QStringLiteral("mermaid")), b.diagramCode().value_or(text));
            break;
    }
    return out + u'\n';
}

QString MarkdownRenderer::renderTable(const ExportBlock& b, const MarkdownExportOptions& md) const {
    const std::optional<QList<QList<ExportTableCell>>> rows = b.tableCells();
    if (!rows || rows->isEmpty()) return {};
    const int cols = b.tableColCount();
    QStringList lines;
    for (qsizetype r = 0; r < rows->size(); ++r) {
        const QList<ExportTableCell>& row = rows->at(r);
        QString line = QStringLiteral("|");
        for (int c = 0; c < cols; ++c) {
            QString cell = c < row.size() ? renderTextRun(row[c].content, md) : QString();
            cell.replace(u'|', QStringLiteral("\\|"));
            line += u' ' + cell + QStringLiteral(" |");
        }
        lines << line;
        if (r == 0) lines << u'|' + QStringLiteral(" --- |").repeated(cols);
    }
    return lines.join(u'\n');
}

QString MarkdownRenderer::renderRefBlock(const ExportBlock& b, const MarkdownExportOptions& md) const {
    if (md.preserveWikilinks) {
        const QString sign = b.refMode() == QStringLiteral("embed") ? QStringLiteral("!") : QString();
        const std::optional<QString> title = optDataText(b, "targetTitle");
        const QString blockId = b.refTargetBlockId().value_or(QString());
        // Without a title the target note's id names the note, so the link still resolves.
        if (!blockId.isEmpty())
            return sign + QStringLiteral("[[") + title.value_or(b.refTargetNoteId().value_or(QString())) +
                   QStringLiteral("#^") + blockId + QStringLiteral("]]");
        if (title) return sign + QStringLiteral("[[") + *title + QStringLiteral("]]");
    }
    return QStringLiteral("> ") + b.refPreview().value_or(b.content.text);
}

QString MarkdownRenderer::resolveImageUrl(const ExportBlock& b, const MarkdownExportOptions& md) const {
    const QString id = b.resourceId().value_or(QString());
    const QString url = dataText(b, "url");
    if (id.isEmpty()) return url;
    const ResolvedResource* r = resources_ ? resources_->find(id) : nullptr;
    switch (md.imageStrategy) {
        case ImageStrategy::link:
            return QStringLiteral("qv://asset/") + id;
        case ImageStrategy::copy:
            return QStringLiteral("assets/") + (r ? r->suggestedFileName() : id);
        case ImageStrategy::embed:
            return r ? r->dataUri() : url;
    }
    return url;
}

QString MarkdownRenderer::labelForDecoration(const Decoration& d) {
    switch (d.kind) {
        case DecorationKind::sticker:
            return QStringLiteral("sticker (") + d.resourceId + u')';
        case DecorationKind::tape:
            return QStringLiteral("tape (") + d.resourceId + u')';
        case DecorationKind::stamp:
            return QStringLiteral("stamp (") + d.resourceId + u')';
        case DecorationKind::stickyNote: {
            QString text;
            if (d.extras) {
                const auto it = d.extras->find("text");
                if (it != d.extras->end() && it->value().is_string()) text = json::toQString(it->value().get_string());
            }
            if (text.isEmpty()) return QStringLiteral("sticky note");
            if (text.size() > 60) text = text.left(60) + QChar(0x2026);
            return QStringLiteral("sticky note: \"") + text + u'"';
        }
    }
    return {};
}

QString MarkdownRenderer::anchorHint(const Decoration& d, const QHash<QString, QString>& headings) {
    if (d.anchor.rel == AnchorRelation::free || !d.anchor.blockId) return {};
    const QString id = *d.anchor.blockId;
    if (headings.contains(id)) return QStringLiteral("near \"") + headings.value(id) + u'"';
    return QStringLiteral("near block ") + id;
}

QString MarkdownRenderer::buildDecorationSummary(const QList<QVariantMap>& decorations,
                                                 const QHash<QString, QString>& headings) {
    QList<Decoration> read;
    for (const QVariantMap& m : decorations)
        if (std::optional<Decoration> d = readExportDecoration(m)) read << *d;
    if (read.isEmpty()) return {};
    QString out = QStringLiteral("\n---\n\n### Decorations\n\n");
    for (const Decoration& d : read) {
        QString icon;
        switch (d.kind) {
            case DecorationKind::sticker:
                icon = QStringLiteral("\u2728");
                break;
            case DecorationKind::tape:
                icon = QStringLiteral("\U0001F4CE");
                break;
            case DecorationKind::stamp:
                icon = QStringLiteral("\U0001F3F7\uFE0F");
                break;
            case DecorationKind::stickyNote:
                icon = QStringLiteral("\U0001F4DD");
                break;
        }
        out += QStringLiteral("- ") + icon + u' ' + labelForDecoration(d);
        const QString hint = anchorHint(d, headings);
        if (!hint.isEmpty()) out += QStringLiteral(" \u2014 *") + hint + u'*';
        out += u'\n';
    }
    return out;
}

}  // namespace skerrow
