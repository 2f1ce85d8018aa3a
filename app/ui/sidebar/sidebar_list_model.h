#pragma once

// The items of the note list body (rows, headers, the pinned card) as a list model.
// The listed set changing is a reset; a note notifying a change repaints its row
// alone (dataChanged). Texts computed for a row (its snippet) are kept until the
// row's note changes or the items are replaced.

#include "ui/sidebar/explorer_body.h"
#include "ui/sidebar/row_context.h"
#include "utils/app_api.h"
#include "utils/position_index.h"

#include <QAbstractListModel>
#include <memory>
#include <optional>
#include <vector>

namespace skerrow::sidebar {

class SKERROW_APP_API SidebarListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, NoteIdRole };

    explicit SidebarListModel(std::shared_ptr<const RowContext> context, QObject* parent = nullptr);
    ~SidebarListModel() override;

    // Resets only when the items differ in kind, note or state; otherwise repaints them.
    void setItems(std::vector<ListItem> items);
    const std::vector<ListItem>& items() const { return items_; }
    const ListItem& item(int row) const { return items_[std::size_t(row)]; }
    // The row of a note's row item, -1 when not listed.
    int rowOfNote(const NoteId& id) const;
    // Repaints every row (selection, search or colours changed).
    void repaintAll();
    void repaintNote(const NoteId& id);
    // The row listing this very entry, when there is one.
    void repaintEntry(const NoteEntry& entry);

    // The snippet a note row shows (cached per row until its note changes).
    const std::optional<QString>& snippetOf(int row) const;
    // "Title, pinned, locked, hidden, selected, 3/7".
    QString accessibleText(int row) const;
    // A note row's tags as its chips show them ("Tags: work, plan"); empty when it shows none.
    QString accessibleDescription(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Edit role on a row: the inline rename's text (handed to renameRequested).
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    void renameSubmitted(explorer::Entry note, QString text);

private:
    void indexRows();
    const NoteId* noteIdAt(qsizetype row) const;

    std::shared_ptr<const RowContext> context_;
    std::vector<ListItem> items_;
    PositionIndex rowByNote_;  // a note in the pinned card and the list: the list's row
    // Filled when a snippet is first asked for: the titles body never asks.
    mutable std::vector<std::optional<std::optional<QString>>> snippets_;
    // One for every row: a changed entry repaints the row listing its note.
    NoteEntry::ListenerId entryListener_ = 0;
};

}  // namespace skerrow::sidebar
