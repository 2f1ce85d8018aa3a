#pragma once

// Everything a table block needs of the editor that shows it goes through one host per
// editor: structural and cell edits (each one request run as one table mutation with its
// fixed history tag), metadata writes, marking the document changed, moving the caret out of
// the table, handing the input method to an overlay and back, undo and redo, storing and
// loading cell images, the paper colour and the LaTeX favourites. It also keeps what outlives
// one table widget in this editor: the last active cell, the active cells of tables taken
// down and a scroll offset to restore after a row was appended.

#include "core/editor/model/editor.h"
#include "core/table/table_requests.h"
#include "utils/app_api.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace skerrow::rich {

struct TableCellRef {
    QString tableNodeId;
    int row = 0;
    int column = 0;
    bool operator==(const TableCellRef&) const = default;
};

// The history tags of the table mutations.
namespace table_tag {
inline const QString rowInsert = QStringLiteral("tableRow+");
inline const QString rowRemove = QStringLiteral("tableRow-");
inline const QString colInsert = QStringLiteral("tableCol+");
inline const QString colRemove = QStringLiteral("tableCol-");
inline const QString rowMove = QStringLiteral("tableRowMove");
inline const QString colMove = QStringLiteral("tableColMove");
inline const QString merge = QStringLiteral("tableMerge");
inline const QString unmerge = QStringLiteral("tableUnmerge");
inline const QString sort = QStringLiteral("tableSort");
inline const QString cell = QStringLiteral("tableCell");
inline const QString cellImage = QStringLiteral("tableCellImage");
inline const QString cells = QStringLiteral("tableCells");  // a paste, a clear or a fill
}  // namespace table_tag

class SKERROW_APP_API TableEditHost : public QObject {
    Q_OBJECT
public:
    ~TableEditHost() override = default;

    virtual void insertRow(const QString& nodeId, int index) = 0;
    virtual void removeRow(const QString& nodeId, int index) = 0;
    virtual void insertColumn(const QString& nodeId, int index) = 0;
    virtual void removeColumn(const QString& nodeId, int index) = 0;
    // Equal indexes do nothing at all (no mutation, no draft, no history entry).
    virtual void moveRow(const QString& nodeId, int from, int to) = 0;
    virtual void moveColumn(const QString& nodeId, int from, int to) = 0;
    virtual void mergeCells(const QString& nodeId, int startRow, int startCol, int endRow, int endCol) = 0;
    virtual void unmergeCells(const QString& nodeId, int row, int col) = 0;
    virtual void sortByColumn(const QString& nodeId, int col, bool ascending, bool keepHeaderRow) = 0;
    virtual void updateCellText(const QString& nodeId, int row, int col, const QString& text) = 0;
    virtual void updateCellImage(const QString& nodeId, int row, int col, const std::optional<QString>& imageRef) = 0;
    // Many cells and the rows and columns they need as one mutation and one undo step
    // ("tableCells"): a paste, a clear or a fill.
    virtual void updateCells(const QString& nodeId, const table::CellsUpdate& update) = 0;
    // One update-metadata request on the editor, then markDocumentDirty (no history tag).
    virtual void updateMetadata(const QString& nodeId, const QString& key, const QVariant& value) = 0;

    // The document changed: the next draft tick writes it; nothing is saved at once.
    virtual void markDocumentDirty() = 0;
    // The caret into the paragraph after the table (an empty one is made when none follows).
    virtual void placeCaretAfterTable(const QString& nodeId) = 0;
    // Focus and caret away from the table before an overlay opens.
    virtual void suspendEditorImeForOverlay() = 0;
    virtual void resumeEditorImeAfterOverlay() = 0;
    // An undo of the coming table edit comes back to the selection of now (the table), even
    // when the edit first moves the caret out of the table.
    virtual void keepSelectionForUndo() = 0;
    virtual void requestEditorUndo() = 0;
    virtual void requestEditorRedo() = 0;
    // Stores image bytes for the note: the image's reference ("att://" and the id) or nothing.
    virtual QCoro::Task<std::optional<QString>> saveImageBytes(QByteArray bytes) = 0;
    // The bytes of a cell image; a bare resource id is asked for as "att://" and the id.
    virtual QCoro::Task<std::optional<QByteArray>> resolveResourceBytes(QString imageRef) = 0;
    // The math dialog for a new inline formula: its LaTeX, or nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> askInlineFormula() { co_return std::nullopt; }
    // A table's text saved to a file the user picks: the editor's owner asks where, writes it
    // atomically and says so when that fails. Nothing happens without such an owner.
    virtual QCoro::Task<void> exportText(QString suggestedName, QString extension, QString text) = 0;
    virtual QString paperColorHex() const = 0;
    virtual QStringList latexFavoriteIds() const = 0;
    virtual void updateLatexFavorites(const QStringList& ids) = 0;

    // The cell last reported active (image paste and attachments put a picture there).
    void reportActiveCell(const QString& nodeId, int row, int col) { selectCell({nodeId, row, col}); }
    const std::optional<TableCellRef>& selectedCell() const { return selected_; }
    void selectCell(TableCellRef cell) { selected_ = std::move(cell); }
    void clearSelectedCell() { selected_.reset(); }
    // Clears the last active cell when it names that table (its widget goes).
    void forgetActiveCellOf(const QString& nodeId) {
        if (selected_ && selected_->tableNodeId == nodeId) selected_.reset();
    }

    // Every table of this editor writes its open cell edit now (before the document is
    // flushed for a close, a note switch or the program's end).
    void commitOpenCellEdits() { emit commitCellEditsRequested(); }

    // The text of a cell being edited, while it differs from the cell's stored text (nothing:
    // the edit ended or holds the stored text again). The editor's drafts carry it, so that it
    // is saved as paragraph typing is; the document takes it only at the commit, as one undo
    // step, and a cancel leaves the document as it was.
    void setOpenCellText(const QString& nodeId, int row, int col, std::optional<QString> text);
    bool hasOpenCellText() const { return !openCells_.isEmpty(); }
    // The nodes with every open cell text written into its table as the commit writes it;
    // nothing when no edit holds a text of its own.
    std::optional<std::vector<kit::NodePtr>> withOpenCellTexts(const std::vector<kit::NodePtr>& nodes) const;

    // The active cell of a table whose widget was taken down, restored by the next one.
    QHash<QString, std::pair<int, int>> savedActiveCells;
    // A scroll offset to restore after a row was appended by Tab; the next table takes it.
    std::optional<double> pendingScrollRestore;

Q_SIGNALS:
    // The editor's selection changed (tables show or hide their headers).
    void selectionChanged();
    void commitCellEditsRequested();

protected:
    // An open cell's text changed: the editor's next draft is due (no history step).
    virtual void openCellTextChanged() {}

private:
    struct OpenCell {
        int row = 0;
        int col = 0;
        QString text;
        // The table node last written with the text, and the node it was made from.
        mutable kit::NodePtr base;
        mutable kit::NodePtr written;
    };
    std::optional<TableCellRef> selected_;
    QHash<QString, OpenCell> openCells_;  // by table node id
};

// The cell's stored picture for an address: the resource id of an "att://" address, else the
// address itself.
SKERROW_APP_API QString tableCellImageFor(const QString& url);

// Whether the document has that table and the cell lies inside it.
SKERROW_APP_API bool tableCellExists(const kit::Document& document, const TableCellRef& cell);

// Turns the table requests into their commands; nothing for any other request.
SKERROW_APP_API std::optional<kit::EditCommand> qvTableRequestHandler(const kit::EditRequest& request,
                                                                     const kit::EditContext& context);

// The image reference in the Markdown image text the editor's image store answers: the
// target of its first image link, or nothing.
SKERROW_APP_API std::optional<QString> imageReferenceIn(const QString& markdownImage);
// The reference the image resolver is asked for: "att://" put in front of a bare id.
SKERROW_APP_API QString resolvableImageReference(const QString& imageRef);

}  // namespace skerrow::rich
