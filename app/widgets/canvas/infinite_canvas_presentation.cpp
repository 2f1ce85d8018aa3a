// The board's slide show and frame flag, and the add-node entry point of the hosts' rails.

#include "widgets/canvas/infinite_canvas_widget.h"

#include "config/s.h"
#include "core/canvas/canvas_presentation.h"
#include "widgets/common/modal_overlay.h"

#include <QTimer>
#include <memory>

namespace skerrow {

// ---- frames and the slide show

bool InfiniteCanvasWidget::setFrame(const QString& groupId, bool frame) {
    if (!data_ || config_.readOnly || !setGroupFrame(*data_, groupId, frame)) return false;
    finish({true, true});
    return true;
}

CanvasPresentationView* InfiniteCanvasWidget::startPresentation() {
    if (!data_ || presentation_) return presentation_;
    commitTextEdit();
    QList<CanvasNode> frames = presentationFrames(*data_);
    if (frames.isEmpty()) {
        if (config_.onMessage)
            config_.onMessage(localizedOrEnglish(QStringLiteral("No frames to present (mark a group as a frame first)"),
                                                 QString::fromUtf8("没有可演示的帧（请先把一个分组标记为帧）")));
        return nullptr;
    }
    if (!window() || !isVisible()) return nullptr;
    CanvasPresentationLook look{config_.paperColorHex, config_.fontFamily, config_.fontSize, config_.loadResourceBytes};
    const QPointer<InfiniteCanvasWidget> self(this);
    auto overlay = std::make_shared<QPointer<ModalOverlay>>();
    auto* view = new CanvasPresentationView(*data_, std::move(frames), std::move(look), [overlay] {
        // After the key or click that asked: closing deletes the page handling it.
        QTimer::singleShot(0, [overlay] {
            if (*overlay) (*overlay)->dismiss();
        });
    });
    auto* layer = new ModalOverlay(window(), view, {.barrier = QColor(0, 0, 0), .dismissOnBarrier = false, .escapeCloses = false});
    layer->setPlacement([](const QSize& area, const QWidget&) { return QRect(QPoint(0, 0), area); });
    layer->updatePlacement();
    *overlay = layer;
    presentation_ = view;
    connect(layer, &ModalOverlay::closed, this, [self] {
        if (self && self->isVisible()) self->requestKeyboardFocus();
    });
    return view;
}

QList<CanvasAddNodeKind> InfiniteCanvasWidget::addableNodeKinds() const {
    QList<CanvasAddNodeKind> kinds{CanvasAddNodeKind::text};
    if (config_.onPickNote) kinds << CanvasAddNodeKind::noteRef;
    if (config_.storeAttachment) kinds << CanvasAddNodeKind::image << CanvasAddNodeKind::file;
    kinds << CanvasAddNodeKind::webEmbed;
    return kinds;
}

void InfiniteCanvasWidget::addNodeAtCenter(CanvasAddNodeKind kind) {
    if (!data_ || config_.readOnly || !addableNodeKinds().contains(kind)) return;
    if (const auto action = addNodeKindToAction(kind)) addNodeFromMenu(*action, viewportCenterInCanvas());
}

}  // namespace skerrow
