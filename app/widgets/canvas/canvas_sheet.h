#pragma once

// A modal sheet rising from the bottom of a page: a dimmed page behind, a panel in the paper
// colour with a drag handle and a scrolling list of rows (icon, label, an optional check). A
// tap or Enter on an enabled row closes the sheet and then runs the row; a disabled row does
// not react. Escape, a tap on the dimmed page or the handle dragged down close it. Tab stays
// among the rows.

#include "core/canvas/canvas_menu_specs.h"
#include "utils/app_api.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace skerrow {

struct CanvasSheetRow {
    QString name;
    CanvasIcon icon = CanvasIcon::check;
    QString label;
    bool enabled = true;
    bool checked = false;
    bool dividerBefore = false;
    std::function<void()> action;
};

class SKERROW_APP_API CanvasSheetRowButton : public QAbstractButton {
    Q_OBJECT
public:
    CanvasSheetRowButton(const CanvasSheetRow& row, QColor ink, QWidget* parent);
    bool checkedMark() const { return checked_; }
    QSize sizeHint() const override { return {280, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CanvasIcon icon_;
    QColor ink_;
    bool checked_;
};

class SKERROW_APP_API CanvasSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxPanelWidth = 640;

    // Laid over the whole of page (shown at once); deletes itself when closed.
    CanvasSheet(QWidget* page, QColor paper, const QString& accessibleName, QList<CanvasSheetRow> rows);
    ~CanvasSheet() override;

    QWidget* panel() const { return panel_; }
    CanvasSheetRowButton* row(const QString& name) const;
    QStringList rowNames() const;
    // Closes without running anything.
    void dismiss();
    // Runs once, as the sheet closes (after a row's choice or a dismissal).
    std::function<void()> onClosed;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void place();
    void close(std::function<void()> then);

    QPointer<QWidget> page_;
    QColor paper_, ink_;
    QWidget* panel_ = nullptr;
    QWidget* handle_ = nullptr;
    QList<CanvasSheetRowButton*> rows_;
    QList<std::function<void()>> actions_;
    int dividers_ = 0;
    std::optional<int> handlePressY_;
    bool closing_ = false;
};

}  // namespace skerrow
