#pragma once

// The small card about one note that a long press or a right click on a graph node shows: the
// title, the author line, the creation date with the link counts, and the first three tags.
// A child of the window, placed beside the anchor and kept inside the window's edges.

#include "core/graph/graph_building.h"
#include "utils/app_api.h"

#include <QColor>
#include <QFrame>
#include <optional>

class QLabel;

namespace skerrow {

class SKERROW_APP_API GraphInfoCard : public QFrame {
    Q_OBJECT
public:
    GraphInfoCard(const GraphNoteInput& note, int outDegree, int inDegree, const QColor& accent, QWidget* window);

    // Places the card for an anchor in the window's coordinates.
    void placeAt(const QPointF& anchor);
    QString titleText() const;
    QString factsText() const;
    QString tagsText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor accent_;
    QLabel* title_ = nullptr;
    QLabel* author_ = nullptr;
    QLabel* date_ = nullptr;
    QLabel* counts_ = nullptr;
    QLabel* tags_ = nullptr;
};

}  // namespace skerrow
