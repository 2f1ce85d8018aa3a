#include "core/canvas/canvas_presentation.h"

#include <QSet>
#include <QtCore/qnamespace.h>
#include <algorithm>
#include <cmath>

namespace skerrow {

QList<CanvasNode> presentationFrames(const CanvasData& data) {
    QList<CanvasNode> frames;
    for (const CanvasNode& n : data.nodes)
        if (n.type == u"group" && n.isFrame) frames.append(n);
    std::stable_sort(frames.begin(), frames.end(), [](const CanvasNode& a, const CanvasNode& b) {
        if (a.zIndex != b.zIndex) return a.zIndex < b.zIndex;
        return a.y < b.y;
    });
    return frames;
}

CanvasData slideDataForFrame(const CanvasData& data, const CanvasNode& frame) {
    CanvasData slide;
    slide.version = data.version;
    slide.nodes.append(frame);
    const QStringList children = frame.children.value_or(QStringList());
    QSet<QString> members(children.begin(), children.end());
    // A frame listed among its own members is on the slide once.
    members.remove(frame.id);
    QSet<QString> shown{frame.id};
    for (const CanvasNode& n : data.nodes)
        if (members.contains(n.id) && !shown.contains(n.id)) {
            slide.nodes.append(n);
            shown.insert(n.id);
        }
    for (const CanvasEdge& e : data.edges)
        if (shown.contains(e.fromNode) && shown.contains(e.toNode)) slide.edges.append(e);
    slide.viewport.x = 0;
    slide.viewport.y = 0;
    slide.viewport.zoom = 1;
    slide.viewport.snapToGrid = false;
    return slide;
}

PresentationStep presentationStepForKey(int key) {
    switch (key) {
        case Qt::Key_Escape: return PresentationStep::exit;
        case Qt::Key_Right: case Qt::Key_Down: case Qt::Key_Space: case Qt::Key_PageDown: return PresentationStep::next;
        case Qt::Key_Left: case Qt::Key_Up: case Qt::Key_PageUp: return PresentationStep::previous;
        default: return PresentationStep::none;
    }
}

PresentationStep presentationStepForWheel(int& accumulated, int deltaX, int deltaY) {
    constexpr int kNotch = 120;
    // The larger axis speaks; down and right go forward.
    const int delta = std::abs(deltaY) >= std::abs(deltaX) ? deltaY : deltaX;
    if (delta == 0) return PresentationStep::none;
    if ((accumulated > 0 && delta < 0) || (accumulated < 0 && delta > 0)) accumulated = 0;
    accumulated += delta;
    if (accumulated <= -kNotch) {
        accumulated = 0;
        return PresentationStep::next;
    }
    if (accumulated >= kNotch) {
        accumulated = 0;
        return PresentationStep::previous;
    }
    return PresentationStep::none;
}

PresentationStep presentationStepForSwipe(double dx, double dy, double width) {
    const double least = std::max(48.0, width / 6);
    if (std::abs(dx) < least || std::abs(dx) < 2 * std::abs(dy)) return PresentationStep::none;
    return dx < 0 ? PresentationStep::next : PresentationStep::previous;
}

bool setGroupFrame(CanvasData& data, const QString& id, bool frame) {
    CanvasNode* n = data.nodeById(id);
    if (!n || n->type != u"group" || n->isFrame == frame) return false;
    n->isFrame = frame;
    return true;
}

}  // namespace skerrow
