#pragma once

// The outline lists of the side panel and the toolbox's outline tab: the visible rows as a
// small list model, drawn by a delegate and shown by a list view, so only the rows on screen
// are painted and a long outline costs no widget per heading. A click on a row jumps to its
// heading; a click on the arrow of a heading with children folds or unfolds it (Left and Right
// do the same from the keyboard, Enter jumps). The tab's to-do items are a second such list.

#include "markdown/note_outline.h"
#include "markdown/outline_tree.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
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

// Values of rows (by heading offset) easing linearly between 0 and 1 over a fixed time on the
// clock facility, so tests step them. A move begun mid-way starts from where the value is.
class SKERROW_APP_API RowMotion {
public:
    void moveTo(int key, double target, qint64 durationMs, qint64 nowMs);
    // The key's value at nowMs; `settled` for a key that never moved.
    double value(int key, qint64 nowMs, double settled) const;
    bool running(qint64 nowMs) const;
    // Drops the moves that have ended (their value is the settled one again).
    void forgetEnded(qint64 nowMs);

private:
    struct Move {
        double from = 0, to = 0;
        qint64 startMs = 0, durationMs = 0;
    };
    QHash<int, Move> moves_;
};

// The outline rows' motions: the active tint (150 ms), the active marker (200 ms) and the fold
// chevron's quarter turn (150 ms).
struct OutlineMotion {
    static constexpr qint64 kTintMs = 150;
    static constexpr qint64 kMarkerMs = 200;
    static constexpr qint64 kChevronMs = 150;
    RowMotion tint, marker, fold;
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
    static constexpr int kTabIndentStep = 16;
    OutlineRowDelegate(QColor text, QColor accent, QObject* parent) : QStyledItemDelegate(parent), text_(text), accent_(accent) {}
    void setColors(QColor text, QColor accent) {
        text_ = text;
        accent_ = accent;
    }
    // The toolbox's look: guide lines in the indent, a level badge, sizes by level.
    void setTabStyle(bool on) { tab_ = on; }
    bool tabStyle() const { return tab_; }
    int indentStep() const { return tab_ ? kTabIndentStep : kIndentStep; }
    // Where the fold arrow of a row of this depth lies in the row's rectangle.
    static QRect arrowRect(const QRect& row, int depth, int indentStep = kIndentStep);
    // The badge colour of a heading level on dark or light paper.
    static QColor levelColor(int level, bool dark);
    // The view's motions the rows are drawn with (none: every change shows at once).
    void setMotion(const OutlineMotion* motion) { motion_ = motion; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintTabRow(QPainter* p, const QStyleOptionViewItem& option, const OutlineRowInfo& row) const;
    void paintRowBack(QPainter* p, const QStyleOptionViewItem& option, const OutlineRowInfo& row, double activeTint,
                      double hoverTint, double markerHeight) const;
    // 1 for an active (or folded) row, easing while it changes.
    double tintOf(const OutlineRowInfo& row) const;
    double markerOf(const OutlineRowInfo& row) const;
    double foldOf(const OutlineRowInfo& row) const;

    QColor text_, accent_;
    bool tab_ = false;
    const OutlineMotion* motion_ = nullptr;
};

class SKERROW_APP_API OutlineRowsView : public QListView {
    Q_OBJECT
public:
    explicit OutlineRowsView(QWidget* parent = nullptr);
    OutlineRowsModel* rowsModel() const { return model_; }
    OutlineRowDelegate* rowDelegate() const { return delegate_; }
    const OutlineMotion& motion() const { return motion_; }
    // Whether a motion is still being drawn.
    bool animating() const { return frames_.isActive(); }

signals:
    void headingTapped(int offset);
    void foldToggled(int offset);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The rows changed: an active row or a fold that moved starts its motion.
    void followRows();
    void frame();

    OutlineRowsModel* model_;
    OutlineRowDelegate* delegate_;
    OutlineMotion motion_;
    Timer frames_;
    std::optional<int> lastActive_;
    QSet<int> lastFolded_;
    bool seen_ = false;
};

// The outline tab's to-do items.
class SKERROW_APP_API OutlineTaskRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setTasks(std::vector<markdown::OutlineTaskItem> tasks);
    const std::vector<markdown::OutlineTaskItem>& tasks() const { return tasks_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<markdown::OutlineTaskItem> tasks_;
};

class SKERROW_APP_API OutlineTaskDelegate : public QStyledItemDelegate {
public:
    static constexpr int kTextPx = 13;
    OutlineTaskDelegate(QColor text, bool dark, QListView* view) : QStyledItemDelegate(view), view_(view), text_(text), dark_(dark) {}
    void setColors(QColor text, bool dark) {
        text_ = text;
        dark_ = dark;
    }
    // The text as drawn in this width: at most two lines, the second cut with an ellipsis.
    static QStringList taskLines(const QString& text, const QFont& font, qreal width);
    // Where a task of this indent starts its checkbox.
    static int indentPx(int indent) { return indent * 16 + 12; }
    static QFont textFont(const QFont& base);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    qreal textWidth(int indent) const;

    QListView* view_;
    QColor text_;
    bool dark_;
};

class SKERROW_APP_API OutlineTaskRowsView : public QListView {
    Q_OBJECT
public:
    explicit OutlineTaskRowsView(QWidget* parent = nullptr);
    OutlineTaskRowsModel* tasksModel() const { return model_; }
    OutlineTaskDelegate* taskDelegate() const { return delegate_; }

signals:
    void taskTapped(const QString& text);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    OutlineTaskRowsModel* model_;
    OutlineTaskDelegate* delegate_;
};

}  // namespace skerrow
