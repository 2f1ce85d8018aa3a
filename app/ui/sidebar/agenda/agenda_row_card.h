#pragma once

// One agenda row: badge, colour stripe, title, time (how long overdue in the error colour),
// repeat and linked-note marks, the action strip while hovered (or behind "More" in the narrow
// layout) and a check box in multi-select. It takes the focus; its accessible name reads
// "<title>, <time>, <group>".

#include "services/explorer/agenda_rows.h"
#include "utils/app_api.h"

#include <QFrame>

class QHBoxLayout;

namespace skerrow::sidebar {

class AgendaView;

class SKERROW_APP_API AgendaRowCard : public QFrame {
    Q_OBJECT
public:
    AgendaRowCard(AgendaView& view, explorer::CalReminderItem row, QString group, QWidget* parent);

    const explorer::CalReminderItem& row() const { return row_; }
    // The action strip's buttons by value ("done", "skip_once", "snooze", "reschedule",
    // "more", "close"); null when not shown.
    QWidget* action(const QString& value) const;
    QString timeText() const { return time_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showStrip(bool shown);
    void hideStripUnlessFocusedWithin();
    void addRowAction(const QString& value, const QString& glyph, const QString& tip);

    AgendaView& view_;
    explorer::CalReminderItem row_;
    QString time_;
    QWidget* strip_ = nullptr;
    QHBoxLayout* stripLayout_ = nullptr;
    bool pressed_ = false;
    qint64 pressedAt_ = 0;
};

}  // namespace skerrow::sidebar
