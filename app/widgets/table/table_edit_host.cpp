#include "widgets/table/table_edit_host.h"

#include "core/editor/blocks/table_node.h"
#include "core/table/table_requests.h"
#include "models/document/resource_urls.h"

#include <QRegularExpression>

namespace skerrow::rich {

QString tableCellImageFor(const QString& url) {
    if (url.startsWith(QLatin1String("att://"), Qt::CaseInsensitive))
        if (const std::optional<QString> id = doc::resourceIdFromResourceUrl(url); id && !id->isEmpty()) return *id;
    return url;
}

bool tableCellExists(const kit::Document& document, const TableCellRef& cell) {
    const auto* table = dynamic_cast<const QVTableNode*>(document.nodeById(cell.tableNodeId).get());
    return table && cell.row >= 0 && cell.column >= 0 && cell.row < table->rowCount() && cell.column < table->colCount();
}

std::optional<kit::EditCommand> qvTableRequestHandler(const kit::EditRequest& request, const kit::EditContext&) {
    if (std::optional<kit::EditCommand> command = table::tableRequestCommand(request)) return command;
    const auto* custom = std::get_if<std::shared_ptr<const kit::CustomEditRequest>>(&request);
    if (!custom || !*custom) return std::nullopt;
    const auto* image = dynamic_cast<const QVUpdateTableCellImageRequest*>(custom->get());
    if (!image) return std::nullopt;
    const TableCellRef cell{image->tableNodeId, image->row, image->column};
    const QString stored = tableCellImageFor(image->url);
    return [cell, stored](kit::EditContext& c) {
        if (!tableCellExists(c.document, cell)) return;
        const auto& table = static_cast<const QVTableNode&>(*c.document.nodeById(cell.tableNodeId));
        QVTableNode::ImageGrid images(std::size_t(table.rowCount()), std::vector<QString>(std::size_t(table.colCount())));
        for (int r = 0; r < table.rowCount(); ++r)
            for (int col = 0; col < table.colCount(); ++col) images[std::size_t(r)][std::size_t(col)] = table.cellImage(r, col);
        images[std::size_t(cell.row)][std::size_t(cell.column)] = stored;
        c.document.replaceNode(QVTableNode::create(table.id(), table.cells(), std::move(images), table.metadata()));
    };
}

}  // namespace skerrow::rich

namespace skerrow::rich {

std::optional<QString> imageReferenceIn(const QString& markdownImage) {
    static const QRegularExpression link(QStringLiteral(R"(!\[.*?\]\((.+?)\))"));
    const QRegularExpressionMatch m = link.match(markdownImage);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1);
}

QString resolvableImageReference(const QString& imageRef) {
    return imageRef.startsWith(QLatin1String("att://")) ? imageRef : QStringLiteral("att://") + imageRef;
}

}  // namespace skerrow::rich
