#pragma once

// The rich editor's side of table blocks: which cell of which table the user is editing, and
// the edit request that puts a picture into a cell. The cell is set by the table block while
// one of its cells has the editing and cleared when it lets go; commands that act on "the
// selected cell" (an image inserted from the toolbar) read it here.

#include "core/editor/model/editor.h"
#include "utils/app_api.h"

#include <QString>
#include <optional>

namespace skerrow::rich {

struct TableCellRef {
    QString tableNodeId;
    int row = 0;
    int column = 0;
    bool operator==(const TableCellRef&) const = default;
};

class SKERROW_APP_API TableEditHost {
public:
    const std::optional<TableCellRef>& selectedCell() const { return selected_; }
    void selectCell(TableCellRef cell) { selected_ = std::move(cell); }
    void clearSelectedCell() { selected_.reset(); }

private:
    std::optional<TableCellRef> selected_;
};

// Puts a picture into one cell of a table: the cell then shows the picture by its resource id
// (an "att://" address is stored as the id it names). A table that is gone or a cell outside
// it changes nothing.
class SKERROW_APP_API QVUpdateTableCellImageRequest : public kit::CustomEditRequest {
public:
    QVUpdateTableCellImageRequest(QString table, int r, int c, QString address)
        : tableNodeId(std::move(table)), row(r), column(c), url(std::move(address)) {}
    QString name() const override { return QStringLiteral("QVUpdateTableCellImageRequest"); }
    QString tableNodeId;
    int row;
    int column;
    QString url;
};

// The cell's stored picture for an address: the resource id of an "att://" address, else the
// address itself.
SKERROW_APP_API QString tableCellImageFor(const QString& url);

// Whether the document has that table and the cell lies inside it.
SKERROW_APP_API bool tableCellExists(const kit::Document& document, const TableCellRef& cell);

// Turns the table requests into their commands; nothing for any other request.
SKERROW_APP_API std::optional<kit::EditCommand> qvTableRequestHandler(const kit::EditRequest& request,
                                                                     const kit::EditContext& context);

}  // namespace skerrow::rich
