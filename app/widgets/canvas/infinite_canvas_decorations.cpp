// The board's decorations: drawn over the cards, picked up, dragged, scaled and turned by their
// handles, and changed from the one selected decoration's toolbar.

#include "widgets/canvas/infinite_canvas_decorations.h"

#include "config/s.h"
#include "core/canvas/canvas_colors.h"
#include "core/decoration/visuals/decoration_resources.h"
#include "utils/color_utils.h"
#include "widgets/canvas/canvas_icons.h"
#include "widgets/canvas/infinite_canvas_widget.h"
#include "widgets/decorations/decoration_handle_overlay.h"
#include "widgets/decorations/decoration_selection_toolbar.h"
#include "widgets/ink_canvas/ink_decoration_chrome.h"
#include "widgets/ink_canvas/ink_sticker_pictures.h"
#include "widgets/sticker_panel_services.h"
#include "widgets/sticker_picker_dialog.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPainter>
#include <QPointer>
#include <QPolygonF>
#include <QSet>
#include <QTimer>
#include <cmath>
#include <qcoro/qcorotask.h>

namespace skerrow {

namespace {

QString tr2(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

// A point of a decoration's unturned screen rectangle, turned about its centre.
QPointF turned(const QRectF& r, double rotation, QPointF p) {
    const QPointF c = r.center();
    const double s = std::sin(rotation), k = std::cos(rotation);
    const QPointF d = p - c;
    return c + QPointF(d.x() * k - d.y() * s, d.x() * s + d.y() * k);
}

// How far a library sticker's picture is known for this board's note; any other decoration is
// drawn from what the program holds and counts as loaded.
UserStickerLoadState pictureState(const Decoration& d, const QString& noteId, const UserStickerLookup& stickers) {
    if (d.kind != DecorationKind::sticker || !d.resourceId.startsWith(QLatin1String("user-"))) return UserStickerLoadState::loaded;
    if (!stickers && !decorationResources().userSticker) return UserStickerLoadState::loaded;
    return userStickerPicture(stickers, d.resourceId, d.extraText("sha256"), noteId).state;
}

Decoration withTransform(const Decoration& d, double scale, double rotation, double opacity) {
    Decoration out = d;
    out.transform = DecorationTransform(std::clamp(scale, 0.1, 10.0), rotation, d.transform.zIndex(), opacity);
    return out;
}

QCoro::Task<void> pickSticker(QPointer<InfiniteCanvasWidget> board, QString paperHex) {
    if (!board) co_return;
    board->setDialogOpen(true);
    const StickerServices services = board->questions() ? board->questions()->stickerServices() : nullptr;
    auto asking = showStickerPickerDialog(board->window(), services, paperHex);
    const std::optional<StickerSpec> sticker = co_await std::move(asking);
    if (!board) co_return;
    board->setDialogOpen(false);
    board->requestKeyboardFocus();
    if (!sticker || !board->data() || board->isReadOnly()) co_return;
    Decoration d = inkDecorationForSticker(sticker->id, sticker->packId.value_or(QString()), sticker->params.value_or(json::Object()));
    d.id.clear();  // the board gives it a "cdeco-" id
    // A library picture goes into the vault first: the board names its copy there by its hash.
    if (const QPointer<UserStickerImages> vault = services ? services->pictures : nullptr) {
        auto copying = vault->withVaultCopy(std::move(d));
        d = co_await std::move(copying);
        if (!board || !board->data() || board->isReadOnly()) co_return;
    }
    board->addCanvasDecoration(std::move(d));
}

}  // namespace

UserStickerImages* boardStickerImages(const InfiniteCanvasWidget& board) {
    const StickerServices services = board.questions() ? board.questions()->stickerServices() : nullptr;
    return services ? services->pictures.data() : nullptr;
}

UserStickerLookup boardStickerPictures(const InfiniteCanvasWidget& board) {
    UserStickerImages* images = boardStickerImages(board);
    return images ? images->lookup() : nullptr;
}

bool InfiniteCanvasDecorations::showsDecorationHandles() const { return w_.data_ && !w_.config_.readOnly && !w_.exporting_; }

QRectF InfiniteCanvasDecorations::decorationScreenRect(const Decoration& d) const { return w_.view_.toScreen(boardDecorationBounds(d)); }

void InfiniteCanvasDecorations::pickDecoration() {
    if (!w_.data_ || w_.config_.readOnly || w_.dialogOpen_) return;
    w_.commitTextEdit();
    auto t = pickSticker(QPointer<InfiniteCanvasWidget>(&w_), w_.config_.paperColorHex.isEmpty() ? w_.paperColor().name() : w_.config_.paperColorHex);
    Q_UNUSED(t);
}

QString InfiniteCanvasDecorations::addCanvasDecoration(Decoration decoration) {
    if (!w_.data_ || w_.config_.readOnly) return {};
    // The middle of the part the window shows: a board taller than the note's view would
    // otherwise put it out of sight.
    const QRect shown = w_.visibleRegion().boundingRect();
    const QPointF centre = shown.isEmpty() ? w_.viewportCenterInCanvas() : w_.view_.toCanvas(QRectF(shown).center());
    const QString id = addBoardDecoration(*w_.data_, std::move(decoration), centre);
    w_.selectedNodeIds_.clear();
    w_.selectedEdgeIds_.clear();
    w_.editingNodeId_.reset();
    w_.selectedDecorationIds_ = {id};
    w_.finish({true, true});
    return id;
}

void InfiniteCanvasDecorations::updateDecoration(const Decoration& decoration) {
    if (!w_.data_ || !updateBoardDecoration(*w_.data_, decoration)) return;
    w_.finish({true, true});
}

bool InfiniteCanvasDecorations::decorationKey(QKeyEvent* event) {
    if (!w_.data_ || w_.config_.readOnly || w_.selectedDecorationIds_.isEmpty() || w_.editingNodeId_ || stickyEditor_ || decoDrag_) return false;
    if (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) return false;
    // Enter on one sticky note opens its text, as a double click does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && w_.selectedDecorationIds_.size() == 1) {
        for (const Decoration& d : w_.data_->decorations)
            if (d.id == w_.selectedDecorationIds_.first() && d.kind == DecorationKind::stickyNote && !d.locked) {
                editStickyNote(d.id);
                return true;
            }
        return false;
    }
    if (!isDecorationKey(event->key())) return false;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    bool changed = false;
    for (const QString& id : w_.selectedDecorationIds_)
        for (const Decoration& d : w_.data_->decorations)
            if (d.id == id) {
                if (auto next = decorationAfterKey(d, event->key(), shift)) changed |= updateBoardDecoration(*w_.data_, *next);
                break;
            }
    // Each press (and each repeat) is one change.
    if (changed) w_.finish({true, true});
    return true;
}

void InfiniteCanvasDecorations::deleteDecoration(const QString& id) {
    if (!w_.data_) return;
    deleteBoardDecoration(*w_.data_, id);
    w_.selectedDecorationIds_.removeAll(id);
    w_.finish({true, true});
}

void InfiniteCanvasDecorations::changeDecorationLayer(const QString& id, DecorationZOrderOp op) {
    if (w_.data_ && changeBoardDecorationLayer(*w_.data_, id, op)) w_.finish({true, true});
}

void InfiniteCanvasDecorations::setDecorationColor(const QString& id, DecorationColorPurpose purpose, const QString& color) {
    if (w_.data_ && setBoardDecorationColor(*w_.data_, id, purpose, color)) w_.finish({true, true});
}

void InfiniteCanvasDecorations::setSelectedDecorations(const QStringList& ids) {
    w_.selectedDecorationIds_ = ids;
    if (!ids.isEmpty()) {
        w_.selectedNodeIds_.clear();
        w_.selectedEdgeIds_.clear();
    }
    w_.rebuild();
}

bool InfiniteCanvasDecorations::decorationPointerDown(const QPointF& local, bool shift) {
    if (!showsDecorationHandles() || w_.data_->decorations.isEmpty()) return false;
    const QPointF p = w_.view_.toCanvas(local);
    auto find = [this](const QString& id) -> const Decoration* {
        for (const Decoration& d : w_.data_->decorations)
            if (d.id == id) return &d;
        return nullptr;
    };
    const std::optional<QString> hit = hitBoardDecoration(*w_.data_, p);
    if (!hit) return false;
    if (shift) {
        if (w_.selectedDecorationIds_.contains(*hit))
            w_.selectedDecorationIds_.removeAll(*hit);
        else
            w_.selectedDecorationIds_.append(*hit);
    } else if (!w_.selectedDecorationIds_.contains(*hit)) {
        w_.selectedDecorationIds_ = {*hit};
    }
    w_.selectedNodeIds_.clear();
    w_.selectedEdgeIds_.clear();
    w_.editingNodeId_.reset();
    const Decoration* d = find(*hit);
    if (d && !d->locked && !shift) decoDrag_ = DecoDrag{*hit, DecoGesture::move, p, *d, false};
    w_.rebuild();
    return true;
}

bool InfiniteCanvasDecorations::decorationPointerMove(const QPointF& local) {
    if (!decoDrag_ || !w_.data_) return false;
    const QPointF p = w_.view_.toCanvas(local);
    const Decoration& s = decoDrag_->start;
    Decoration next = s;
    switch (decoDrag_->gesture) {
        case DecoGesture::move: {
            const QPointF delta = p - decoDrag_->startCanvas;
            next.anchor.dx = std::clamp(s.anchor.dx + delta.x(), -kCanvasMaxCoordinate, kCanvasMaxCoordinate);
            next.anchor.dy = std::clamp(s.anchor.dy + delta.y(), -kCanvasMaxCoordinate, kCanvasMaxCoordinate);
            break;
        }
        case DecoGesture::scale: {
            // The distance from the centre, against where the handle was taken.
            const QPointF c = boardDecorationBounds(s).center();
            const double from = QLineF(c, decoDrag_->startCanvas).length();
            const double to = QLineF(c, p).length();
            if (from < 1e-6) return true;
            next = withTransform(s, s.transform.scale() * to / from, s.transform.rotation(), s.transform.opacity());
            break;
        }
        case DecoGesture::rotate: {
            const QPointF c = boardDecorationBounds(s).center();
            const double angle = std::atan2(p.y() - c.y(), p.x() - c.x()) + M_PI / 2;
            next = withTransform(s, s.transform.scale(), angle, s.transform.opacity());
            break;
        }
        case DecoGesture::none: return false;
    }
    decoDrag_->moved = true;
    updateBoardDecoration(*w_.data_, next);
    w_.rebuild();
    return true;
}

bool InfiniteCanvasDecorations::decorationPointerUp() {
    if (!decoDrag_) return false;
    const bool moved = decoDrag_->moved;
    decoDrag_.reset();
    // One change for the whole gesture.
    if (moved)
        w_.finish({true, true});
    else
        w_.rebuild();
    return true;
}

void InfiniteCanvasDecorations::paintDecorations(QPainter& painter) {
    if (!w_.data_ || w_.data_->decorations.isEmpty()) return;
    static const DecorationPictureSource pictures = inkStickerPictures();
    const QString paperHex = w_.config_.paperColorHex.isEmpty() ? w_.paperColor().name() : w_.config_.paperColorHex;
    // Each decoration's picture at this zoom is kept and copied on a pan, as the cards' are.
    const qreal dpr = w_.devicePixelRatioF();
    const UserStickerLookup stickers = boardStickerPictures(w_);
    QSet<QString> shown;
    bool loading = false;
    for (const Decoration* d : visibleBoardDecorations(*w_.data_, visibleCanvasRect(w_.view_, w_.size()))) {
        const QRectF r = decorationScreenRect(*d);
        if (!(r.width() > 0.5 && r.height() > 0.5)) continue;
        // A picture still loading (from the library or the vault's copy) shows its placeholder
        // until the board is painted again; its state is part of the kept picture's key.
        const UserStickerLoadState state = pictureState(*d, w_.config_.noteId, stickers);
        loading = loading || state == UserStickerLoadState::loading;
        if (r.width() > 2048 || r.height() > 2048) {
            // Too large to keep: painted straight onto the view.
            painter.save();
            painter.translate(r.topLeft());
            paintDecorationVisualForExport(painter, *d, r.size(), paperHex, pictures, w_.config_.noteId, stickers);
            painter.restore();
            continue;
        }
        // Room for the turned picture: the rectangle's diagonal each way.
        const double side = std::ceil(std::hypot(r.width(), r.height())) + 2;
        const QString key = json::write(json::Value(d->toJson())) +
                            QStringLiteral("|%1|%2|%3|%4").arg(w_.view_.zoom).arg(dpr).arg(paperHex).arg(int(state));
        Picture& pic = decoPictures_[d->id];
        if (pic.key != key) {
            QPixmap pm(QSize(int(std::ceil(side * dpr)), int(std::ceil(side * dpr))));
            pm.setDevicePixelRatio(dpr);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.translate((side - r.width()) / 2, (side - r.height()) / 2);
            paintDecorationVisualForExport(p, *d, r.size(), paperHex, pictures, w_.config_.noteId, stickers);
            p.end();
            pic = {key, std::move(pm)};
        }
        shown.insert(d->id);
        painter.drawPixmap(r.center() - QPointF(side / 2, side / 2), pic.pixmap);
    }
    // The painters start a missing picture's load and hear nothing back: the board looks again.
    if (loading && !repaintPending_) {
        repaintPending_ = true;
        QTimer::singleShot(150, &w_, [board = QPointer<InfiniteCanvasWidget>(&w_), this] {
            if (!board) return;
            repaintPending_ = false;
            board->update();
        });
    }
    for (auto it = decoPictures_.begin(); it != decoPictures_.end();)
        it = shown.contains(it.key()) ? std::next(it) : decoPictures_.erase(it);
    if (!showsDecorationHandles()) return;
    const QColor accent = canvasAccentFor(w_.paperColor());
    for (const QString& id : w_.selectedDecorationIds_)
        for (const Decoration& d : w_.data_->decorations) {
            if (d.id != id) continue;
            const QRectF r = decorationScreenRect(d);
            const double rot = d.transform.rotation();
            QPolygonF frame;
            for (QPointF c : {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}) frame << turned(r, rot, c);
            painter.save();
            painter.setPen(QPen(accent, 1.5, d.locked ? Qt::DashLine : Qt::SolidLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawPolygon(frame);
            painter.restore();
            break;
        }
}

QList<QWidget*> InfiniteCanvasDecorations::decorationHandles(const QString& id) const {
    if (auto* o = qobject_cast<DecorationHandleOverlay*>(decoHandles_.value(id).data())) return o->handles();
    return {};
}

void InfiniteCanvasDecorations::syncDecorationHandles(const QList<const Decoration*>& selected) {
    // Handles of decorations no longer selected (or locked) go; one under a drag stays until it ends.
    for (auto it = decoHandles_.begin(); it != decoHandles_.end();) {
        auto* o = qobject_cast<DecorationHandleOverlay*>(it.value().data());
        const bool keep = o && (o->dragging() || std::any_of(selected.cbegin(), selected.cend(), [&](const Decoration* d) {
                                    return d->id == it.key() && !d->locked;
                                }));
        if (keep) {
            ++it;
            continue;
        }
        if (o) {
            for (QWidget* h : o->handles())
                if (h) h->hide();
            o->deleteLater();
        }
        it = decoHandles_.erase(it);
    }
    const QPointer<InfiniteCanvasWidget> self(&w_);
    for (const Decoration* d : selected) {
        if (d->locked) continue;
        DecorationHandleOverlay::Inputs in;
        in.box = decorationScreenRect(*d);
        in.scale = d->transform.scale();
        in.rotation = d->transform.rotation();
        in.paper = w_.paperColor();
        const QString id = d->id;
        // A handle drag shows as it goes and is stored as one change when it ends.
        auto drag = [self, id](std::optional<double> scale, std::optional<double> rotation) {
            if (!self || !self->data_) return;
            const Decoration* now = nullptr;
            for (const Decoration& x : self->data_->decorations)
                if (x.id == id) now = &x;
            if (!now) return;
            if (!self->decorations_.decoDrag_) self->decorations_.decoDrag_ = DecoDrag{id, scale ? DecoGesture::scale : DecoGesture::rotate, {}, *now, false};
            self->decorations_.decoDrag_->moved = true;
            updateBoardDecoration(*self->data_, withTransform(*now, scale.value_or(now->transform.scale()),
                                                              rotation.value_or(now->transform.rotation()),
                                                              now->transform.opacity()));
            self->rebuild();
        };
        in.onScale = [drag](double scale) { drag(scale, std::nullopt); };
        in.onRotate = [drag](double rotation) { drag(std::nullopt, rotation); };
        in.onEnd = [self] {
            if (self && self->decorations_.decoDrag_) self->decorations_.decorationPointerUp();
        };
        if (auto* o = qobject_cast<DecorationHandleOverlay*>(decoHandles_.value(id).data()))
            o->setInputs(std::move(in));
        else
            decoHandles_.insert(id, new DecorationHandleOverlay(&w_, std::move(in)));
    }
}

void InfiniteCanvasDecorations::syncDecorationToolbar() {
    placeStickyEditor();
    QList<const Decoration*> selected;
    if (w_.data_ && showsDecorationHandles())
        for (const QString& id : w_.selectedDecorationIds_)
            for (const Decoration& d : w_.data_->decorations)
                if (d.id == id) selected.append(&d);
    syncDecorationHandles(selected);
    const Decoration* one = selected.size() == 1 && !decoDrag_ ? selected.first() : nullptr;
    auto* bar = qobject_cast<DecorationSelectionToolbar*>(decoToolbar_.data());
    if (bar && (!one || decoToolbarId_ != one->id)) {
        // The keyboard comes back to the board, or it would move on to whatever follows.
        if (bar->holdsFocus()) w_.requestKeyboardFocus();
        bar->hide();
        bar->deleteLater();
        bar = nullptr;
        decoToolbar_ = nullptr;
        decoToolbarId_.clear();
    }
    if (!one) return;
    const Decoration& d = *one;
    DecorationSelectionToolbar::Inputs in = decorationToolbarLook(d, decorationScreenRect(d), w_.paperColor());
    const QString id = d.id;
    const QPointer<InfiniteCanvasWidget> self(&w_);
    auto current = [self, id]() -> std::optional<Decoration> {
        if (!self || !self->data_) return std::nullopt;
        for (const Decoration& x : self->data_->decorations)
            if (x.id == id) return x;
        return std::nullopt;
    };
    auto withExtras = [current](const std::function<void(json::Object&)>& change) -> std::optional<Decoration> {
        std::optional<Decoration> now = current();
        if (!now) return std::nullopt;
        json::Object extras = now->extras.value_or(json::Object());
        change(extras);
        now->extras = std::move(extras);
        return now;
    };
    in.onEditStickyNote = [self, id] {
        if (self) self->editStickyNote(id);
    };
    in.onColor = [self, id](DecorationColorPickResult pick) {
        if (self) self->setDecorationColor(id, pick.purpose, pick.hex);
    };
    in.onOpacity = [self, current](double opacity, bool final) {
        std::optional<Decoration> now = current();
        if (!now) return;
        const Decoration next = withTransform(*now, now->transform.scale(), now->transform.rotation(), opacity);
        if (final) {
            // A held slider's preview ends as one stored change.
            self->updateDecoration(next);
        } else {
            updateBoardDecoration(*self->data_, next);
            self->update();
        }
    };
    in.onStampCommit = [self, withExtras](DecorationStampEdit e) {
        if (auto next = withExtras([&](json::Object& x) {
                if (e.text) x["text"] = json::str(*e.text);
                if (e.shape) x["stamp_shape"] = json::str(*e.shape);
                if (e.font) x["stamp_font"] = json::str(*e.font);
                if (e.textPos) x["stamp_text_pos"] = json::str(*e.textPos);
            }))
            self->updateDecoration(*next);
    };
    in.onPolaroidCommit = [self, withExtras](DecorationPolaroidEdit e) {
        if (auto next = withExtras([&](json::Object& x) {
                if (e.caption) x["text"] = json::str(*e.caption);
                if (e.framed) {
                    if (*e.framed)
                        x["render"] = json::str(QStringLiteral("polaroid"));
                    else
                        x.erase("render");
                }
                if (e.filter) {
                    x["photo_filter"] = json::str(*e.filter);
                    x["polaroid_filter"] = json::str(*e.filter);
                }
            }))
            self->updateDecoration(*next);
    };
    in.onForward = [self, id](bool shift) {
        if (self) self->changeDecorationLayer(id, shift ? DecorationZOrderOp::toFront : DecorationZOrderOp::forward);
    };
    in.onBackward = [self, id](bool shift) {
        if (self) self->changeDecorationLayer(id, shift ? DecorationZOrderOp::toBack : DecorationZOrderOp::backward);
    };
    in.onDelete = [self, id] {
        // After the click: deleting takes this toolbar away.
        QTimer::singleShot(0, self, [self, id] {
            if (self) self->deleteDecoration(id);
        });
    };
    in.onAnchor = [](bool) {};
    if (bar) {
        bar->setInputs(std::move(in));
    } else {
        bar = new DecorationSelectionToolbar(&w_, std::move(in));
        bar->setObjectName(QStringLiteral("canvasDecorationToolbar"));
        decoToolbar_ = bar;
        decoToolbarId_ = id;
        bar->show();
    }
    bar->raise();
}

namespace {

// The sticky note's field: Escape drops the typing, Ctrl+Enter and a lost focus keep it.
class StickyNoteField : public QPlainTextEdit {
public:
    std::function<void()> onCommit, onCancel;
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) {
            if (auto f = onCancel) f();
            return;
        }
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && (e->modifiers() & Qt::ControlModifier)) {
            if (auto f = onCommit) f();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        QPlainTextEdit::focusOutEvent(e);
        if (auto f = onCommit) f();
    }
};

}  // namespace

void InfiniteCanvasDecorations::editStickyNote(const QString& id) {
    if (!w_.data_ || w_.config_.readOnly) return;
    const Decoration* d = nullptr;
    for (const Decoration& x : w_.data_->decorations)
        if (x.id == id) d = &x;
    if (!d || d->kind != DecorationKind::stickyNote || d->locked) return;
    if (stickyEditor_) commitStickyNoteEdit();
    w_.selectedDecorationIds_ = {id};
    w_.selectedNodeIds_.clear();
    w_.selectedEdgeIds_.clear();
    stickyEditingId_ = id;
    const bool turned = std::abs(d->transform.rotation()) > 1e-6;
    // A turned field goes into a scene, which takes only widgets without a parent.
    auto* field = new StickyNoteField(turned ? nullptr : &w_);
    field->setObjectName(QStringLiteral("canvasStickyNoteEditor"));
    field->setAccessibleName(tr2("Sticky note text", "便签文字"));
    field->setFrameShape(QFrame::NoFrame);
    // A note is small: scroll bars would cover its words (the text scrolls with the cursor).
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const json::Object extras = d->extras.value_or(json::Object());
    field->setPlainText(json::optString(extras, "text").value_or(QString()));
    const QColor bg = QVcolorWithFallback(json::optString(extras, "bg_color").value_or(QString()), QColor(0xFFF59D));
    const QColor fg = QVcolorWithFallback(json::optString(extras, "text_color").value_or(QString()), QColor(0x212121));
    field->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;color:%2;}").arg(bg.name(), fg.name()));
    const QPointer<InfiniteCanvasWidget> self(&w_);
    field->onCommit = [self] {
        if (self) QTimer::singleShot(0, self, [self] { if (self) self->commitStickyNoteEdit(); });
    };
    field->onCancel = [self] {
        if (self) QTimer::singleShot(0, self, [self] { if (self) self->cancelStickyNoteEdit(); });
    };
    stickyEditor_ = field;
    // A turned note is typed into turned with it: the field sits in a view of its own.
    if (turned) {
        auto* host = new QGraphicsView(&w_);
        host->setObjectName(QStringLiteral("canvasStickyNoteTurned"));
        host->setFrameShape(QFrame::NoFrame);
        host->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        host->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        host->setBackgroundBrush(Qt::NoBrush);
        host->setStyleSheet(QStringLiteral("QGraphicsView{background:transparent;}"));
        host->viewport()->setAutoFillBackground(false);
        host->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        auto* scene = new QGraphicsScene(host);
        host->setScene(scene);
        // The scene would hold the field at least at its own smallest size, larger than a
        // small note; it takes the note's size.
        field->setMinimumSize(1, 1);
        QGraphicsProxyWidget* proxy = scene->addWidget(field);
        proxy->setMinimumSize(1, 1);
        stickyHost_ = host;
    }
    placeStickyEditor();
    if (stickyHost_) {
        stickyHost_->show();
        stickyHost_->setFocus(Qt::OtherFocusReason);
    }
    field->show();
    field->setFocus(Qt::OtherFocusReason);
    field->moveCursor(QTextCursor::End);
    w_.rebuild();
}

void InfiniteCanvasDecorations::placeStickyEditor() {
    if (!stickyEditor_ || !w_.data_) return;
    for (const Decoration& d : w_.data_->decorations)
        if (d.id == stickyEditingId_) {
            const QRectF r = decorationScreenRect(d);
            QFont f = stickyEditor_->font();
            f.setPointSizeF(std::clamp(12 * w_.view_.zoom * d.transform.scale(), 6.0, 48.0));
            stickyEditor_->setFont(f);
            auto* host = qobject_cast<QGraphicsView*>(stickyHost_.data());
            QGraphicsProxyWidget* proxy = stickyEditor_->graphicsProxyWidget();
            if (!host || !proxy) {
                stickyEditor_->setGeometry(r.toRect().adjusted(6, 6, -6, -6));
                return;
            }
            // The field upright in the scene, turned about its centre by the note's turn
            // (clockwise in both); the view just covers the turned field, centred on the note.
            const QSizeF inner = r.adjusted(6, 6, -6, -6).size().expandedTo(QSizeF(1, 1));
            proxy->setGeometry(QRectF(QPointF(0, 0), inner));
            proxy->setTransformOriginPoint(inner.width() / 2, inner.height() / 2);
            proxy->setRotation(d.transform.rotation() * 180 / M_PI);
            const QRectF turned = proxy->mapRectToScene(proxy->boundingRect()).adjusted(-2, -2, 2, 2);
            host->scene()->setSceneRect(turned);
            host->setSceneRect(turned);
            const QSize size = turned.size().toSize() + QSize(1, 1);
            host->setGeometry(QRect(QPoint(int(std::round(r.center().x() - size.width() / 2.0)),
                                           int(std::round(r.center().y() - size.height() / 2.0))), size));
            host->centerOn(turned.center());
            return;
        }
    cancelStickyNoteEdit();  // the note went meanwhile
}

void InfiniteCanvasDecorations::commitStickyNoteEdit() {
    if (!stickyEditor_) return;
    const QString text = static_cast<QPlainTextEdit*>(stickyEditor_.data())->toPlainText();
    const QString id = stickyEditingId_;
    cancelStickyNoteEdit();
    if (!w_.data_) return;
    for (const Decoration& d : w_.data_->decorations)
        if (d.id == id) {
            json::Object extras = d.extras.value_or(json::Object());
            if (json::optString(extras, "text").value_or(QString()) == text) return;
            Decoration next = d;
            extras["text"] = json::str(text);
            next.extras = std::move(extras);
            updateDecoration(next);
            return;
        }
}

void InfiniteCanvasDecorations::cancelStickyNoteEdit() {
    if (!stickyEditor_) return;
    QWidget* field = stickyEditor_;
    stickyEditor_ = nullptr;
    stickyEditingId_.clear();
    static_cast<StickyNoteField*>(field)->onCommit = nullptr;
    static_cast<StickyNoteField*>(field)->onCancel = nullptr;
    field->hide();
    field->deleteLater();
    if (QWidget* host = stickyHost_) {
        stickyHost_ = nullptr;
        host->hide();
        host->deleteLater();
    }
    if (w_.isVisible()) w_.requestKeyboardFocus();
    w_.rebuild();
}

}  // namespace skerrow
