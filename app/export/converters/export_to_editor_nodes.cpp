#include "export/converters/export_to_editor_nodes.h"

#include <QDateTime>

#include "core/editor/blocks/table_node.h"

namespace skerrow::exporting {
namespace {

using kit::AttributedText;
using kit::Attribution;

const QString kBlockType = kit::meta::blockType;
const QString kAssetUrl = QStringLiteral("qv://asset/");

QVariant named(const QString& id) { return QVariant::fromValue(Attribution::named(id)); }

QVariantMap typed(const QString& blockType) { return {{kBlockType, named(blockType)}}; }

QString textOr(const QVariantMap& data, const QString& key, const QString& fallback) {
    const QVariant v = data.value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : fallback;
}

QString headingBody(int level) { return level >= 1 && level <= 6 ? QStringLiteral("h%1_body").arg(level) : QString(); }

kit::NodePtr paragraph(const ExportBlock& b, const AttributedText& text, QVariantMap metadata = {}) {
    // Without metadata the kit's default block type "paragraph" applies.
    return kit::ParagraphNode::create(b.id, text, std::move(metadata));
}

// Image width and alignment, the two keys image and asset blocks share.
void addPlacement(const ExportBlock& b, QVariantMap& metadata) {
    if (const auto w = b.imageWidth(); w && *w > 0) metadata.insert(QStringLiteral("width"), *w);
    if (const QString align = textOr(b.data, QStringLiteral("align"), {}); !align.isEmpty())
        metadata.insert(QStringLiteral("align"), align);
}

kit::NodePtr imageNode(const ExportBlock& b) {
    QString url;
    if (const QString id = textOr(b.data, QStringLiteral("resourceId"), {}); !id.isEmpty())
        url = kAssetUrl + id;
    else
        url = textOr(b.data, QStringLiteral("url"), {});
    QVariantMap metadata;
    addPlacement(b, metadata);
    return kit::ImageNode::create(b.id, url, textOr(b.data, QStringLiteral("alt"), {}), metadata);
}

kit::NodePtr tableNode(const ExportBlock& b) {
    const QList<QList<ExportTableCell>> cells = b.tableCells().value_or(QList<QList<ExportTableCell>>{});
    const int rows = std::max({1, b.tableRowCount(), int(cells.size())});
    int cols = std::max(1, b.tableColCount());
    for (const auto& row : cells) cols = std::max(cols, int(row.size()));
    QVTableNode::Rows grid(static_cast<std::size_t>(rows), std::vector<AttributedText>(static_cast<std::size_t>(cols)));
    QVTableNode::ImageGrid images(static_cast<std::size_t>(rows), std::vector<QString>(static_cast<std::size_t>(cols)));
    for (int r = 0; r < cells.size(); ++r)
        for (int c = 0; c < cells[r].size(); ++c) {
            const ExportTableCell& cell = cells[r][c];
            grid[std::size_t(r)][std::size_t(c)] = DocumentConverter::buildAttributedText(cell.content);
            if (cell.resourceId && !cell.resourceId->isEmpty())
                images[std::size_t(r)][std::size_t(c)] = kAssetUrl + *cell.resourceId;
        }
    QVariantMap metadata;
    if (const auto widths = b.columnWidths(); widths && !widths->isEmpty()) {
        QVariantList list;
        for (double w : *widths) list.append(w);
        metadata.insert(QStringLiteral("columnWidths"), list);
    }
    return QVTableNode::create(b.id, std::move(grid), std::move(images), metadata);
}

}  // namespace

std::optional<Attribution> DocumentConverter::spanTypeToAttribution(const ExportSpan& span) {
    switch (span.type) {
        case ExportSpanType::bold:
            return Attribution::named(kit::attr::bold);
        case ExportSpanType::italic:
            return Attribution::named(kit::attr::italics);
        case ExportSpanType::underline:
            return Attribution::named(kit::attr::underline);
        case ExportSpanType::strikethrough:
            return Attribution::named(kit::attr::strikethrough);
        case ExportSpanType::code:
            return Attribution::named(kit::attr::inlineCode);
        case ExportSpanType::superscript:
            return Attribution::named(kit::attr::superscript);
        case ExportSpanType::subscript:
            return Attribution::named(kit::attr::subscript);
        case ExportSpanType::link:
            if (const auto url = span.url()) return Attribution::link(*url);
            return std::nullopt;
        case ExportSpanType::wikilink:
            if (const auto target = span.wikiTarget()) return Attribution::wikiLink(*target);
            return std::nullopt;
        case ExportSpanType::mathInline:
            if (const auto latex = span.latex()) return Attribution::mathInline(*latex);
            return std::nullopt;
        case ExportSpanType::highlight:
            if (const auto colour = span.highlightColor()) return Attribution::highlight(*colour);
            return std::nullopt;
        case ExportSpanType::textColor:
            if (const auto colour = span.textColor()) return Attribution::textColor(*colour);
            return std::nullopt;
        case ExportSpanType::fontSize:
            if (const auto scale = span.fontScale()) return Attribution::fontSize(*scale);
            return std::nullopt;
    }
    return std::nullopt;
}

AttributedText DocumentConverter::buildAttributedText(const ExportTextRun& run) {
    AttributedText text(run.text);
    // The kit cuts a span to the text and refuses one left empty (reversed, or wholly outside).
    for (const ExportSpan& span : run.spans)
        if (const auto a = spanTypeToAttribution(span)) text.addAttribution(*a, span.start, span.end);
    return text;
}

kit::NodePtr DocumentConverter::convertBlock(const ExportBlock& b) {
    const AttributedText plain(b.content.text);
    switch (b.type) {
        case ExportBlockType::paragraph:
            return paragraph(b, buildAttributedText(b.content));
        case ExportBlockType::heading: {
            const int level = b.headingLevel();
            AttributedText text = buildAttributedText(b.content);
            const QString body = headingBody(level);
            if (!body.isEmpty() && !text.isEmpty()) text.addAttribution(Attribution::named(body), 0, text.length() - 1);
            const int shown = body.isEmpty() ? 1 : level;
            QVariantMap metadata = typed(kit::blocktype::header(shown));
            metadata.insert(QStringLiteral("qvHeadingLevel"), level);
            return paragraph(b, text, metadata);
        }
        case ExportBlockType::codeBlock: {
            QVariantMap metadata = typed(QStringLiteral("code_block"));
            metadata.insert(QStringLiteral("language"), textOr(b.data, QStringLiteral("language"), {}));
            return paragraph(b, plain, metadata);
        }
        case ExportBlockType::mathBlock:
            return paragraph(b, AttributedText(b.latex().value_or(b.content.text)),
                             typed(QStringLiteral("math_block")));
        case ExportBlockType::blockquote:
            return paragraph(b, buildAttributedText(b.content), typed(kit::blocktype::blockquote));
        case ExportBlockType::listItem: {
            const auto type = b.isOrderedList() ? kit::ListType::ordered : kit::ListType::unordered;
            // The number the export counted (restarts after a bullet, per indent) rides along.
            QVariantMap metadata;
            if (b.listNumber) metadata.insert(QStringLiteral("listNumber"), *b.listNumber);
            return kit::ListItemNode::create(b.id, type, buildAttributedText(b.content), b.level, metadata);
        }
        case ExportBlockType::todoItem:
            return kit::TaskNode::create(b.id, b.isChecked(), buildAttributedText(b.content), b.level);
        case ExportBlockType::table:
            return tableNode(b);
        case ExportBlockType::asset: {
            const QString resourceId = textOr(b.data, QStringLiteral("resourceId"), {});
            QVariantMap metadata = typed(QStringLiteral("qvAssetBlock"));
            metadata.insert(QStringLiteral("resource_id"), resourceId);
            metadata.insert(QStringLiteral("mime"), b.mimeType().value_or(QStringLiteral("application/octet-stream")));
            addPlacement(b, metadata);
            return paragraph(b, AttributedText(b.content.isEmpty() ? resourceId : b.content.text), metadata);
        }
        case ExportBlockType::hr:
            return paragraph(b, AttributedText(QStringLiteral("---")), typed(kit::blocktype::horizontalRule));
        case ExportBlockType::collapsible: {
            const auto title = b.collapsibleTitle();
            const QString heading = title ? title->text : QStringLiteral("Details");
            QVariantMap metadata = typed(QStringLiteral("collapsible"));
            metadata.insert(QStringLiteral("expanded"), b.isExpanded());
            return paragraph(b, AttributedText(heading + u'\n' + b.content.text), metadata);
        }
        case ExportBlockType::embed: {
            const QString target = textOr(b.data, QStringLiteral("target"), {});
            QVariantMap metadata = typed(QStringLiteral("embed"));
            metadata.insert(QStringLiteral("target"), target);
            return paragraph(b, AttributedText(QStringLiteral("![[") + target + QStringLiteral("]]")), metadata);
        }
        case ExportBlockType::refBlock: {
            QVariantMap metadata = typed(QStringLiteral("qvRefBlock"));
            metadata.insert(QStringLiteral("ref_id"), b.data.value(QStringLiteral("refId")));
            metadata.insert(QStringLiteral("ref_mode"), b.data.value(QStringLiteral("refMode")));
            const auto note = b.refTargetNoteId();
            metadata.insert(QStringLiteral("target_note_id"), note ? QVariant(*note) : QVariant());
            metadata.insert(QStringLiteral("target_block_id"), b.data.value(QStringLiteral("targetBlockId")));
            return paragraph(b, AttributedText(textOr(b.data, QStringLiteral("refPreview"), b.content.text)), metadata);
        }
        case ExportBlockType::raw:
            return paragraph(b, AttributedText(textOr(b.data, QStringLiteral("raw"), b.content.text)));
        case ExportBlockType::diagram:
            return paragraph(b, AttributedText(textOr(b.data, QStringLiteral("code"), b.content.text)),
                             typed(QStringLiteral("diagram")));
        case ExportBlockType::image:
        case ExportBlockType::canvas:
        case ExportBlockType::inkCanvas:
            return imageNode(b);
    }
    return imageNode(b);
}

std::vector<kit::NodePtr> DocumentConverter::convert(const ExportDocument& document) const {
    std::vector<kit::NodePtr> nodes;
    if (const QString& title = document.metadata.title; !title.isEmpty()) {
        AttributedText text(title);
        text.addAttribution(Attribution::named(QStringLiteral("h1_body")), 0, text.length() - 1);
        QVariantMap metadata = typed(kit::blocktype::header(1));
        metadata.insert(QStringLiteral("qvHeadingLevel"), 1);
        nodes.push_back(kit::ParagraphNode::create(kExportTitleNodeId, text, metadata));
    }
    for (const ExportBlock& block : document.blocks)
        if (kit::NodePtr node = convertBlock(block)) nodes.push_back(std::move(node));
    if (nodes.empty()) {
        const QString id = QStringLiteral("empty-%1").arg(QDateTime::currentMSecsSinceEpoch());
        nodes.push_back(kit::ParagraphNode::create(id, AttributedText()));
    }
    return nodes;
}

}  // namespace skerrow::exporting
