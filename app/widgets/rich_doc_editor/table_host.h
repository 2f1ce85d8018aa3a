#pragma once

// The table edit host of one rich editor: the table blocks' edits and requests carried out
// on that editor (its table mutation runner, history, caret, input method and the pane's
// image callbacks).

#include "widgets/table/table_edit_host.h"

namespace skerrow::rich {

class RichDocEditor;

class SKERROW_APP_API RichDocTableHost final : public TableEditHost {
    Q_OBJECT
public:
    explicit RichDocTableHost(RichDocEditor& editor);

    void insertRow(const QString& nodeId, int index) override;
    void removeRow(const QString& nodeId, int index) override;
    void insertColumn(const QString& nodeId, int index) override;
    void removeColumn(const QString& nodeId, int index) override;
    void moveRow(const QString& nodeId, int from, int to) override;
    void moveColumn(const QString& nodeId, int from, int to) override;
    void mergeCells(const QString& nodeId, int startRow, int startCol, int endRow, int endCol) override;
    void unmergeCells(const QString& nodeId, int row, int col) override;
    void sortByColumn(const QString& nodeId, int col, bool ascending, bool keepHeaderRow) override;
    void updateCellText(const QString& nodeId, int row, int col, const QString& text) override;
    void updateCellImage(const QString& nodeId, int row, int col, const std::optional<QString>& imageRef) override;
    void updateCells(const QString& nodeId, const table::CellsUpdate& update) override;
    void updateMetadata(const QString& nodeId, const QString& key, const QVariant& value) override;
    void markDocumentDirty() override;
    void placeCaretAfterTable(const QString& nodeId) override;
    void suspendEditorImeForOverlay() override;
    void resumeEditorImeAfterOverlay() override;
    void keepSelectionForUndo() override;
    void requestEditorUndo() override;
    void requestEditorRedo() override;
    QCoro::Task<std::optional<QString>> saveImageBytes(QByteArray bytes) override;
    QCoro::Task<std::optional<QByteArray>> resolveResourceBytes(QString imageRef) override;
    QCoro::Task<std::optional<QString>> askInlineFormula() override;
    QCoro::Task<void> exportText(QString suggestedName, QString extension, QString text) override;
    QString paperColorHex() const override;
    QStringList latexFavoriteIds() const override;
    void updateLatexFavorites(const QStringList& ids) override;

protected:
    void openCellTextChanged() override;

private:
    void mutate(const QString& tag, const kit::EditRequest& request);
    RichDocEditor& editor_;
};

}  // namespace skerrow::rich
