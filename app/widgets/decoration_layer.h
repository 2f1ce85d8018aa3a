#pragma once

// The note's decorations over the rich editor's page: one item per decoration, placed at the
// viewport point of its anchor and moved by mouse drags. The layer decides nothing: every
// gesture goes to its callbacks (drag start, each step's pointer delta, end; delete; the
// selection), and the pane hands it the new list.

#include "core/decoration/decoration.h"
#include "utils/app_api.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>
#include <optional>

class QAbstractScrollArea;
class QWidget;

namespace skerrow {

class SKERROW_APP_API DecorationLayer : public QObject {
    Q_OBJECT

public:
    struct Callbacks {
        std::function<std::optional<QPointF>(const Decoration&)> viewportPoint;
        std::function<void(const Decoration&)> dragStart;
        std::function<void(const Decoration&, QPointF delta)> dragUpdate;
        std::function<void(const Decoration&)> dragEnd;
        std::function<void(const Decoration&)> remove;
        std::function<void(bool selected)> selectionChange;
    };

    DecorationLayer(QAbstractScrollArea* view, Callbacks callbacks);
    ~DecorationLayer() override;

    void setDecorations(const QList<Decoration>& list);
    // Places every item again (a scroll, a resize, a new layout).
    void relayout();
    QWidget* itemFor(const QString& id) const;
    const QList<Decoration>& decorations() const { return list_; }

    // Called by an item.
    const Decoration* find(const QString& id) const;
    Callbacks& callbacks() { return cb_; }
    void select(const QString& id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QAbstractScrollArea> view_;
    QPointer<QWidget> viewport_;
    Callbacks cb_;
    QList<Decoration> list_;
    QHash<QString, QPointer<QWidget>> items_;
    QString selected_;
};

}  // namespace skerrow
