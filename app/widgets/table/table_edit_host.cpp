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
    return table::tableRequestCommand(request);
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
