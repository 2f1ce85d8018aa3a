#pragma once

// A board widget on real events for the canvas widget tests: cards and edges to put on it, the
// widget shown at a size with its change and message counts, and the clicks and keys the tests
// send it.

#include "config/s.h"
#include "models/canvas_data.h"
#include "widgets/canvas/canvas_context_menu.h"
#include "widgets/canvas/infinite_canvas_widget.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/sticker_panel_services.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <memory>

namespace skerrow::test {

inline CanvasNode boardCard(const QString& id, double x, double y, double w = 100, double h = 50,
                            const QString& type = QStringLiteral("text")) {
    CanvasNode n;
    n.id = id;
    n.type = type;
    n.x = x;
    n.y = y;
    n.width = w;
    n.height = h;
    n.shape = QStringLiteral("rect");
    return n;
}

inline CanvasEdge boardEdge(const QString& id, const QString& from, const QString& to) {
    CanvasEdge e;
    e.id = id;
    e.fromNode = from;
    e.toNode = to;
    return e;
}

// Posted work and deferred deletes, a few rounds (menus and panels come and go through both).
inline void drainBoardEvents() {
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

struct BoardRig {
    ScopedLocalization locale{"en"};
    CanvasData data;
    int changes = 0;
    QStringList messages;
    std::unique_ptr<InfiniteCanvasWidget> widget;

    // noteId: the note holding the board (its stickers' vault copies are read for it);
    // stickers: what the board's questions hand (its vault's sticker pictures among them).
    explicit BoardRig(QList<CanvasNode> nodes, QList<CanvasEdge> edges = {}, QSize size = {800, 600},
                      QWidget* parent = nullptr, QString noteId = {}, StickerServices stickers = nullptr) {
        data.nodes = nodes;
        data.edges = edges;
        InfiniteCanvasConfig c;
        c.noteId = std::move(noteId);
        c.onChanged = [this](CanvasData&) { ++changes; };
        c.onMessage = [this](const QString& m) { messages << m; };
        c.questions = std::make_shared<DialogQuestions>(std::move(stickers));  // whichever dialog service a test installs
        widget = std::make_unique<InfiniteCanvasWidget>(&data, c, parent);
        widget->resize(size);
        if (!parent) widget->show();
        drainBoardEvents();
    }
    ~BoardRig() {
        widget.reset();
        drainBoardEvents();
    }
    BoardRig(const BoardRig&) = delete;
    BoardRig& operator=(const BoardRig&) = delete;

    void press(QPointF p, Qt::MouseButton button) {
        QMouseEvent e(QEvent::MouseButtonPress, p, widget->mapToGlobal(p), button, button, Qt::NoModifier);
        QApplication::sendEvent(widget.get(), &e);
        QMouseEvent r(QEvent::MouseButtonRelease, p, widget->mapToGlobal(p), button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget.get(), &r);
    }
    CanvasContextMenu* rightClick(QPointF p) {
        press(p, Qt::RightButton);
        drainBoardEvents();
        return widget->contextMenu();
    }
    void key(int k, Qt::KeyboardModifiers mods = {}) {
        QKeyEvent e(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(widget.get(), &e);
    }
    void pick(CanvasContextMenu* menu, const QString& label) {
        ASSERT_TRUE(menu);
        auto* row = qobject_cast<QAbstractButton*>(menu->entryWidget(label));
        ASSERT_TRUE(row) << label.toStdString();
        row->click();
        drainBoardEvents();
    }
};

}  // namespace skerrow::test
