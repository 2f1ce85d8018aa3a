#include "widgets/editor_kit/drag_drop.h"

#include <QDrag>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <cmath>

#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/editor_kit/editor_view.h"

namespace skerrow::kit {

void DragAndDrop::startDrag() {
    Document& document = view_.document();
    const auto sel = view_.composer().selection() ? document.clamp(*view_.composer().selection()) : std::nullopt;
    if (!sel || sel->isCollapsed()) return;
    const ClipboardContent content = selectionToClipboard(document, *sel);
    auto* drag = new QDrag(&view_);
    drag->setMimeData(ClipboardWriter::write(content).release());
    {
        // A small picture of the text under the pointer.
        const QFontMetrics fm(view_.font());
        const QString line = fm.elidedText(content.plainText.section(QLatin1Char('\n'), 0, 0), Qt::ElideRight, 320);
        const qreal ratio = view_.devicePixelRatioF();
        QPixmap pixmap(QSize(std::max(fm.horizontalAdvance(line), 8) + 8, fm.height() + 4) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setFont(view_.font());
        p.setPen(view_.palette().color(QPalette::Text));
        p.setOpacity(0.8);
        p.drawText(QPointF(4, 2 + fm.ascent()), line);
        p.end();
        drag->setPixmap(pixmap);
    }
    outgoing_ = OutgoingDrag{*sel, drag->mimeData(), content.fragment, false};
    const QPointer<DocumentEditorView> alive(&view_);
    const Qt::DropAction result =
        view_.runDrag ? view_.runDrag(*drag) : drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    if (!alive) return;  // the editor went away while the drag ran
    const OutgoingDrag done = *outgoing_;
    outgoing_.reset();
    drag->deleteLater();
    if (result == Qt::MoveAction && !done.droppedHere) {
        // Another program took the text as a move: it leaves this document.
        try {
            if (const auto s = view_.document().clamp(done.selection); s && !s->isCollapsed())
                view_.editor().execute(DeleteContentRequest{*s});
        } catch (const AppError& e) {
            log::error(QStringLiteral("EditorKit"), QStringLiteral("moved text not removed: ") + e.message());
        }
    }
}

bool DragAndDrop::acceptsDrop(const QMimeData* mime) const {
    if (!mime) return false;
    if (mime->hasText() || mime->hasHtml() || mime->hasFormat(kFragmentMimeType)) return true;
    // Images and files only when a program handles them.
    return bool(view_.dropHandler) && (mime->hasUrls() || mime->hasImage());
}

Qt::DropAction DragAndDrop::dropActionFor(const QDropEvent& event) const {
    if (outgoing_ && event.mimeData() == outgoing_->mime) {
#ifdef Q_OS_MACOS
        const Qt::KeyboardModifier copy = Qt::AltModifier;
#else
        const Qt::KeyboardModifier copy = Qt::ControlModifier;
#endif
        return (event.modifiers() & copy) ? Qt::CopyAction : Qt::MoveAction;
    }
    // From elsewhere the content is copied in (the source keeps its own) when the source allows.
    return (event.possibleActions() & Qt::CopyAction) ? Qt::CopyAction : event.proposedAction();
}

std::optional<DocumentPosition> DragAndDrop::dropPositionAt(const QPointF& viewportPoint, Qt::DropAction action) {
    const auto at = view_.documentLayout().positionAt(view_.viewportToDocument(viewportPoint));
    if (!at || !outgoing_ || action != Qt::MoveAction) return at;
    // Moving the text onto itself changes nothing.
    const Document& document = view_.document();
    const auto sel = document.clamp(outgoing_->selection);
    if (!sel) return at;
    const SelectionRange r = document.ordered(*sel);
    if (document.compare(*at, r.start) >= 0 && document.compare(*at, r.end) <= 0) return std::nullopt;
    return at;
}

void DragAndDrop::setDropCaret(const std::optional<DocumentPosition>& at) {
    if (at == dropCaret_) return;
    auto damage = [this](const std::optional<DocumentPosition>& p) {
        if (!p) return;
        const QRectF r = view_.documentLayout().caretRect(*p);
        if (!r.isNull())
            view_.viewport()->update(
                QRectF(view_.documentToViewport(r.topLeft()), r.size()).toAlignedRect().adjusted(-3, -2, 3, 2));
    };
    damage(dropCaret_);
    dropCaret_ = at;
    damage(dropCaret_);
}

void DragAndDrop::dragEnter(QDragEnterEvent& event) {
    if (!acceptsDrop(event.mimeData())) {
        event.ignore();
        return;
    }
    event.setDropAction(dropActionFor(event));
    event.accept();
    setDropCaret(dropPositionAt(event.position(), event.dropAction()));
}

void DragAndDrop::dragMove(QDragMoveEvent& event) {
    if (!acceptsDrop(event.mimeData())) {
        event.ignore();
        return;
    }
    const Qt::DropAction action = dropActionFor(event);
    const auto at = dropPositionAt(event.position(), action);
    setDropCaret(at);
    // Near the top or bottom edge the view scrolls, on the clock, while the pointer rests there.
    lastPoint_ = event.position();
    const int height = view_.viewport()->height();
    const double edge = std::min(32.0, height / 6.0);
    const bool nearEdge = lastPoint_.y() < edge || lastPoint_.y() > height - edge;
    if (nearEdge && !autoScroll_.isActive())
        autoScroll_.startPeriodic(30, [this] { autoScrollStep(); });
    else if (!nearEdge)
        autoScroll_.stop();
    if (!at) {
        event.ignore();  // onto the dragged text itself: no drop here
        return;
    }
    event.setDropAction(action);
    event.accept();
}

void DragAndDrop::autoScrollStep() {
    const int height = view_.viewport()->height();
    const double edge = std::min(32.0, height / 6.0);
    const double y = lastPoint_.y();
    int step = 0;
    if (y < edge) step = -int(std::ceil((edge - y) / 2));
    else if (y > height - edge) step = int(std::ceil((y - (height - edge)) / 2));
    if (step == 0) {
        autoScroll_.stop();
        return;
    }
    QScrollBar* bar = view_.verticalScrollBar();
    bar->setValue(bar->value() + step);
    setDropCaret(view_.documentLayout().positionAt(view_.viewportToDocument(lastPoint_)));
}

void DragAndDrop::dragLeave(QDragLeaveEvent& event) {
    setDropCaret(std::nullopt);
    autoScroll_.stop();
    event.accept();
}

bool DragAndDrop::dropOwn(const DocumentPosition& at, Qt::DropAction action) {
    Document& document = view_.document();
    Editor& editor = view_.editor();
    const std::vector<NodePtr> nodes = outgoing_->fragment;
    const auto from = document.clamp(outgoing_->selection);
    if (!from || nodes.empty()) return false;
    editor.runAsOneChange([&] {
        DocumentPosition target = at;
        if (action == Qt::MoveAction) {
            const SelectionRange r = document.ordered(*from);
            // Text after the range in its last block moves up into the first block.
            // Positions after the range in its last block shift with the deletion.
            if (document.compare(target, r.end) > 0 && target.nodeId == r.end.nodeId && target.isText() &&
                r.end.isText()) {
                const int shifted = target.offset() - r.end.offset();
                target = r.start.isText() ? DocumentPosition::text(r.start.nodeId, r.start.offset() + shifted)
                                          : DocumentPosition::text(r.end.nodeId, shifted);
            }
            editor.execute(DeleteContentRequest{*from});
            if (!document.clamp(target)) {
                const auto& caret = view_.composer().selection();
                if (!caret) throw ArgumentError(QStringLiteral("nowhere to drop"));
                target = caret->extent;
            }
        }
        editor.execute(InsertFragmentRequest{target, nodes, true});
    });
    outgoing_->droppedHere = true;
    return true;
}

bool DragAndDrop::dropText(const ClipboardContent& content, const DocumentPosition& at) {
    std::vector<NodePtr> nodes = content.fragment;
    if (nodes.empty()) {
        QString text = content.plainText;
        if (text.isEmpty()) text = ClipboardReader::htmlToPlainText(content.html);
        if (!text.isEmpty()) nodes = plainTextFragment(text, view_.document().nodeById(at.nodeId));
    }
    if (nodes.empty()) return false;
    view_.editor().execute(InsertFragmentRequest{at, std::move(nodes), true});
    return true;
}

void DragAndDrop::drop(QDropEvent& event) {
    setDropCaret(std::nullopt);
    autoScroll_.stop();
    const Qt::DropAction action = dropActionFor(event);
    const auto at = dropPositionAt(event.position(), action);
    if (!at || !acceptsDrop(event.mimeData())) {
        event.ignore();
        return;
    }
    const bool own = outgoing_ && event.mimeData() == outgoing_->mime;
    try {
        if (own) {
            if (!dropOwn(*at, action)) {
                event.ignore();
                return;
            }
        } else {
            const ClipboardContent content = ClipboardReader::read(event.mimeData());
            if (view_.dropHandler && view_.dropHandler(content, *at)) {
                event.setDropAction(Qt::CopyAction);
                event.accept();
                return;
            }
            if (!dropText(content, *at)) {
                event.ignore();
                return;
            }
        }
    } catch (const AppError& e) {
        log::error(QStringLiteral("EditorKit"), QStringLiteral("drop refused: ") + e.message());
        event.ignore();
        return;
    }
    event.setDropAction(action);
    event.accept();
    view_.setFocus(Qt::OtherFocusReason);
    if (const auto& now = view_.composer().selection()) view_.scrollToPosition(now->extent);
}

}  // namespace skerrow::kit
