#pragma once

// The diagram template picker: a panel of cards, one per built-in template, under the opener's
// template button. A full-window layer behind the panel takes the click that closes it, so that
// click does nothing else. Cards take the focus (arrows move between them, Enter or Space
// chooses, Escape closes); the picker closes with its opener.

#include "utils/app_api.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "core/diagram/diagram_templates.h"

class QFrame;

namespace skerrow::rich {

class SKERROW_APP_API DiagramTemplatePicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 340;
    static constexpr int kPanelMaxHeight = 360;
    static constexpr int kMargin = 8;
    static constexpr int kColumns = 3;

    // Opens under anchor (its bottom-left corner, 4 px lower). paperHex: the note's paper, empty
    // for the application's own surface. onPick runs only while the anchor still exists.
    static DiagramTemplatePicker* open(QWidget* anchor, const QString& paperHex,
                                       std::function<void(const diagram::DiagramTemplate&)> onPick);
    // The panel's box in its window for a wished top-left corner.
    static QRect panelRect(const QPoint& wished, const QSize& window, int panelHeight);

    QFrame* panel() const { return panel_; }
    const QList<QAbstractButton*>& cards() const { return cards_; }
    QColor background() const { return background_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DiagramTemplatePicker(QWidget* anchor, const QString& paperHex, std::function<void(const diagram::DiagramTemplate&)> onPick);
    void place();
    void choose(int index);
    void moveFocus(int from, int by);
    void dismiss();

    QPointer<QWidget> anchor_;
    std::function<void(const diagram::DiagramTemplate&)> onPick_;
    QFrame* panel_ = nullptr;
    QList<QAbstractButton*> cards_;
    QColor background_, ink_;
    bool closing_ = false;
};

}  // namespace skerrow::rich
