#pragma once

// The outline panel's heading list: the visible rows as a small list model, drawn by a
// delegate and shown by a list view, so only the rows on screen are painted and a long outline
// costs no widget per heading. A click on a row jumps to its heading; a click on the arrow of
// a heading with children folds or unfolds it (Left and Right do the same from the keyboard,
// Enter jumps).

#include "markdown/outline_tree.h"
#include "utils/app_api.h"

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>
#include <vector>

namespace skerrow {

struct OutlineRowInfo {
    int offset = 0;
    int level = 1;
    int depth = 0;
    QString text;
    bool active = false;
    bool hasChildren = false;
    bool collapsed = false;
    friend bool operator==(const OutlineRowInfo&, const OutlineRowInfo&) = default;
};

class SKERROW_APP_API OutlineRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    // The rows of these flattened headings; the model is reset only when they differ.
    void setRows(const std::vector<markdown::FlatRow>& rows, std::optional<int> active, const QSet<int>& collapsed);
    const std::vector<OutlineRowInfo>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<OutlineRowInfo> rows_;
};

class SKERROW_APP_API OutlineRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int kRowHeight = 32;
    static constexpr int kIndentStep = 14;
    OutlineRowDelegate(QColor text, QColor accent, QObject* parent) : QStyledItemDelegate(parent), text_(text), accent_(accent) {}
    void setColors(QColor text, QColor accent) {
        text_ = text;
        accent_ = accent;
    }
    // Where the fold arrow of a row of this depth lies in the row's rectangle.
    static QRect arrowRect(const QRect& row, int depth);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QColor text_, accent_;
};

class SKERROW_APP_API OutlineRowsView : public QListView {
    Q_OBJECT
public:
    explicit OutlineRowsView(QWidget* parent = nullptr);
    OutlineRowsModel* rowsModel() const { return model_; }
    OutlineRowDelegate* rowDelegate() const { return delegate_; }

signals:
    void headingTapped(int offset);
    void foldToggled(int offset);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    OutlineRowsModel* model_;
    OutlineRowDelegate* delegate_;
};

}  // namespace skerrow
