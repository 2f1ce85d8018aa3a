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

void TableEditHost::setOpenCellText(const QString& nodeId, int row, int col, std::optional<QString> text) {
    const auto it = openCells_.constFind(nodeId);
    if (!text) {
        if (it == openCells_.constEnd()) return;
        openCells_.erase(it);
    } else {
        if (it != openCells_.constEnd() && it->row == row && it->col == col && it->text == *text) return;
        openCells_.insert(nodeId, OpenCell{row, col, std::move(*text), nullptr, nullptr});
    }
    openCellTextChanged();
}

std::optional<std::vector<kit::NodePtr>> TableEditHost::withOpenCellTexts(
    const std::vector<kit::NodePtr>& nodes) const {
    if (openCells_.isEmpty()) return std::nullopt;
    std::vector<kit::NodePtr> out;
    bool changed = false;
    for (const kit::NodePtr& node : nodes) {
        const auto it = node ? openCells_.constFind(node->id()) : openCells_.constEnd();
        const auto* table = it != openCells_.constEnd() ? dynamic_cast<const QVTableNode*>(node.get()) : nullptr;
        if (!table) {
            out.push_back(node);
            continue;
        }
        // The same node and text give the same node object, so that an unchanged draft is not
        // written again.
        if (it->base != node) {
            it->base = node;
            it->written = table::updateCellText(*table, it->row, it->col, it->text);
        }
        out.push_back(it->written ? it->written : node);
        changed = changed || it->written != nullptr;
    }
    if (!changed) return std::nullopt;
    return out;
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
