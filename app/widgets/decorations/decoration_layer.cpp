#include "widgets/decorations/decoration_layer.h"

#include "config/s.h"
#include "core/decoration/decoration_export.h"
#include "core/decoration/decoration_hit_test.h"
#include "core/decoration/visuals/visual_common.h"
#include "widgets/decorations/decoration_handle_overlay.h"
#include "widgets/decorations/decoration_selection_toolbar.h"
#include "widgets/decorations/sticky_note_inline_editor.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QRegion>
#include <QScrollBar>
#include <QSet>
#include <QTransform>
#include <QWheelEvent>
#include <cmath>

namespace skerrow {

namespace {

QString extra(const Decoration& d, const char* key) {
    return d.extras ? json::optString(*d.extras, key).value_or(QString()) : QString();
}

bool isUserPhoto(const Decoration& d) {
    return d.kind == DecorationKind::sticker && d.resourceId.startsWith(QLatin1String("user-"));
}

// A colour pick on the extras: "#RRGGBB" in upper case under its purpose's key; empty removes it.
void applyColorPick(json::Object& e, const DecorationColorPickResult& r) {
    const char* key = r.purpose == DecorationColorPurpose::stickyBg     ? "bg_color"
                      : r.purpose == DecorationColorPurpose::stickyText ? "text_color"
                                                                        : "tint_color";
    if (r.hex.isEmpty()) e.erase(key);
    else e[key] = json::str(r.hex.toUpper());
}

bool isStamp(const Decoration& d) { return d.kind == DecorationKind::stamp || extra(d, "render") == QLatin1String("stamp"); }

// A callback is run from a copy: what it does can hand the layer a new list, which replaces it.
template <class F, class... A>
void call(const F& f, A&&... args) {
    if (!f) return;
    const F copy = f;
    copy(std::forward<A>(args)...);
}

// The box turned about its centre, as a polygon.
QPolygonF turnedBox(const QRectF& box, double rotation) {
    QTransform t;
    t.translate(box.center().x(), box.center().y());
    t.rotateRadians(rotation);
    t.translate(-box.center().x(), -box.center().y());
    return t.map(QPolygonF(box));
}

// One decoration: drawn by its painter, hit only inside its turned box.
class DecorationItem final : public QWidget {
public:
    DecorationItem(DecorationLayer& layer, const QString& id, QWidget* parent) : QWidget(parent), layer_(layer), id_(id) {
        setFocusPolicy(Qt::ClickFocus);
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(Qt::OpenHandCursor);
    }

    // Placed with its scaled, unturned box at `box` (viewport coordinates).
    void showDecoration(const Decoration& d, const QString& paperHex, const QString& noteId, const QRectF& box,
                        bool canvasHint) {
        box_ = box;
        canvasHint_ = canvasHint;
        rotation_ = d.transform.rotation();
        locked_ = d.locked;
        visual_.emplace(buildDecorationVisualForExport(d, paperHex, noteId));
        const QRectF bounds = turnedBox(QRectF(box.topLeft(), visual_->size()), rotation_).boundingRect().united(box);
        const QRect g = bounds.toAlignedRect();
        setGeometry(g);
        QPolygonF hit = turnedBox(box, rotation_);
        hit.translate(-QPointF(g.topLeft()));
        setMask(QRegion(hit.toPolygon()));
        setAttribute(Qt::WA_TransparentForMouseEvents, locked_);
        update();
    }
    QRectF box() const { return box_; }
    double rotation() const { return rotation_; }
    bool locked() const { return locked_; }
    void setFaded(bool faded) {
        faded_ = faded;
        setCursor(faded ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!visual_) return;
        QPainter p(this);
        if (faded_) p.setOpacity(0.7);
        p.translate(box_.topLeft() - QPointF(pos()));
        visual_->paint(p);
        if (!canvasHint_) return;
        // In front of the visual, turned with it about the box's centre.
        p.translate(box_.width() / 2, box_.height() / 2);
        p.rotate(rotation_ * 180 / M_PI);
        p.translate(-box_.width() / 2, -box_.height() / 2);
        visuals::paintLegacyCanvasHint(p, box_.size());
    }
    void wheelEvent(QWheelEvent* e) override {
        if (!layer_.scrollByWheel(e->pixelDelta(), e->angleDelta())) e->ignore();
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
        const Decoration* d = layer_.find(id_);
        if (!d || d->locked) return e->ignore();
        const QPointF at = mapToParent(e->position());
        if ((e->modifiers() & Qt::AltModifier) && layer_.cyclePick(at)) return;
        layer_.focusDecoration(id_);
        pressed_ = true;
        moved_ = false;
        last_ = e->globalPosition();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!pressed_) return;
        const QPointF delta = e->globalPosition() - last_;
        if (!moved_) {
            if (std::abs(delta.x()) + std::abs(delta.y()) < 1) return;
            moved_ = true;
            const Decoration* d = layer_.find(id_);
            if (!d) return;
            call(layer_.callbacks().dragStart, *d);
            layer_.setDragging(id_);
        }
        last_ = e->globalPosition();
        const Decoration* d = layer_.find(id_);
        if (d) call(layer_.callbacks().dragUpdate, *d, delta);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!pressed_ || e->button() != Qt::LeftButton) return;
        pressed_ = false;
        if (!moved_) return;
        moved_ = false;
        const QString id = id_;
        DecorationLayer& layer = layer_;
        layer.setDragging(QString());
        const Decoration* d = layer.find(id);
        if (d) call(layer.callbacks().dragEnd, *d);
        layer.focusDecoration(id);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        const Decoration* d = layer_.find(id_);
        if (!d || d->locked || d->kind != DecorationKind::stickyNote || e->button() != Qt::LeftButton) return e->ignore();
        layer_.editStickyNote(id_);
    }
    bool event(QEvent* e) override {
        // The keys the decoration takes are not the window's shortcuts while it has the keyboard.
        if (e->type() == QEvent::ShortcutOverride && takesKey(static_cast<QKeyEvent*>(e))) {
            e->accept();
            return true;
        }
        // Tab steps between decorations before the focus chain sees it.
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
                const bool forward = k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier);
                if (layer_.step(forward)) return true;
            }
        }
        return QWidget::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override {
        if (!e->isAutoRepeat() && nudging_ && isArrow(e->key())) {
            nudging_ = false;
            const QString id = id_;
            DecorationLayer& layer = layer_;
            if (const Decoration* d = layer.find(id)) call(layer.callbacks().dragEnd, *d);
            layer.focusDecoration(id);
            return;
        }
        QWidget::keyReleaseEvent(e);
    }

private:
    bool takesKey(const QKeyEvent* k) const {
        const bool mod = k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        const int key = k->key();
        if (mod) {
            if (key == Qt::Key_C || key == Qt::Key_Z || key == Qt::Key_Y) return true;
            const auto& source = layer_.callbacks().copied;
            return key == Qt::Key_V && source && source();
        }
        return isArrow(key) || key == Qt::Key_Delete || key == Qt::Key_Backspace || key == Qt::Key_Escape ||
               key == Qt::Key_Return || key == Qt::Key_Enter || (key == Qt::Key_F10 && (k->modifiers() & Qt::AltModifier));
    }
    static bool isArrow(int key) { return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down; }

    DecorationLayer& layer_;
    QString id_;
    bool pressed_ = false;
    bool moved_ = false;
    bool nudging_ = false;
    bool faded_ = false;
    bool locked_ = false;
    bool canvasHint_ = false;
    QPointF last_;
    QRectF box_;
    double rotation_ = 0;
    std::optional<DecorationVisual> visual_;
};

void DecorationItem::keyPressEvent(QKeyEvent* e) {
    const Decoration* found = layer_.find(id_);
    if (!found) return QWidget::keyPressEvent(e);
    const Decoration d = *found;
    const bool mod = e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (mod && e->key() == Qt::Key_V) {
        const auto& source = layer_.callbacks().copied;
        if (const std::optional<Decoration> copied = source ? source() : std::nullopt) {
            call(layer_.callbacks().paste, *copied);
            return;
        }
        return e->ignore();
    }
    if (mod && (e->key() == Qt::Key_Z || e->key() == Qt::Key_Y)) {
        const bool redo = e->key() == Qt::Key_Y || (e->modifiers() & Qt::ShiftModifier);
        const auto step = redo ? layer_.callbacks().redo : layer_.callbacks().undo;
        if (!step || !step()) e->ignore();
        return;
    }
    if (mod && e->key() == Qt::Key_C) {
        call(layer_.callbacks().copy, d);
        return;
    }
    if (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) {
        DecorationLayer& layer = layer_;
        layer.select(QString());
        call(layer.callbacks().remove, d);
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        QWidget* text = parentWidget() ? parentWidget()->parentWidget() : nullptr;
        layer_.select(QString());
        if (text) text->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (e->key() == Qt::Key_F10 && (e->modifiers() & Qt::AltModifier)) {
        if (DecorationSelectionToolbar* bar = layer_.toolbar()) {
            for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (w->isVisibleTo(bar) && (w->focusPolicy() & Qt::TabFocus)) {
                    w->setFocus(Qt::TabFocusReason);
                    break;
                }
        }
        return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !d.locked) {
        if (d.kind == DecorationKind::stickyNote) {
            layer_.editStickyNote(d.id);
        } else if (DecorationSelectionToolbar* bar = layer_.toolbar()) {
            bar->edit();
        }
        return;
    }
    if (isArrow(e->key()) && !d.locked && !mod) {
        const double stepPx = (e->modifiers() & Qt::ShiftModifier) ? 10 : 1;
        QPointF delta;
        if (e->key() == Qt::Key_Left) delta = {-stepPx, 0};
        if (e->key() == Qt::Key_Right) delta = {stepPx, 0};
        if (e->key() == Qt::Key_Up) delta = {0, -stepPx};
        if (e->key() == Qt::Key_Down) delta = {0, stepPx};
        if (!nudging_) {
            nudging_ = true;
            call(layer_.callbacks().dragStart, d);
        }
        if (const Decoration* now = layer_.find(id_)) call(layer_.callbacks().dragUpdate, *now, delta);
        return;
    }
    e->ignore();
}

}  // namespace

QString DecorationLayer::spokenName(const Decoration& d) {
    const QString text = extra(d, "text");
    QString kind;
    QString what = text;
    if (d.kind == DecorationKind::stickyNote) {
        kind = localized(QStringLiteral("Sticky note"), QStringLiteral("便签"));
    } else if (isStamp(d)) {
        kind = localized(QStringLiteral("Stamp"), QStringLiteral("印章"));
        if (what.isEmpty()) what = d.resourceId;
    } else if (extra(d, "render") == QLatin1String("tape")) {
        kind = localized(QStringLiteral("Tape"), QStringLiteral("胶带"));
    } else if (isUserPhoto(d)) {
        kind = localized(QStringLiteral("Photo"), QStringLiteral("照片"));
    } else {
        kind = localized(QStringLiteral("Sticker"), QStringLiteral("贴纸"));
        what = d.resourceId;
    }
    if (what.isEmpty()) return kind;
    const bool zh = localized(QStringLiteral("en"), QStringLiteral("zh")) == QLatin1String("zh");
    return kind + (zh ? QStringLiteral("：") : QStringLiteral(": ")) + what;
}

QString DecorationLayer::canvasHintText() {
    return localized(QStringLiteral("Export position may be off. Move it below the canvas, or add it from the canvas edit mode"),
                     QStringLiteral("导出时位置可能不准。请挪到画板/白板下方，或在画板编辑态内添加"));
}

bool DecorationLayer::scrollByWheel(QPoint pixelDelta, QPoint angleDelta) {
    if (!view_) return false;
    QScrollBar* bar = view_->verticalScrollBar();
    // Pixel deltas as given; a notched wheel by the lines the system sets, as the note scrolls.
    double dy = pixelDelta.y();
    if (dy == 0) dy = angleDelta.y() / 120.0 * QApplication::wheelScrollLines() * bar->singleStep();
    if (dy == 0) return false;
    bar->setValue(int(std::lround(bar->value() - dy)));
    return true;
}

DecorationLayer::DecorationLayer(QAbstractScrollArea* view, Callbacks callbacks)
    : QObject(view), view_(view), viewport_(view->viewport()), cb_(std::move(callbacks)) {
    // Placed again on scrolls and on every change of the list; no event filter on the viewport,
    // which is torn down in an order the layer cannot follow.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { relayout(); });
    // A press outside the decorations, their handles and toolbar ends the selection and still
    // reaches what lies below.
    qApp->installEventFilter(this);
}

DecorationLayer::~DecorationLayer() {
    qApp->removeEventFilter(this);
    dropChrome();
    delete editor_.data();
    for (const QPointer<QWidget>& w : items_) delete w.data();
}

const Decoration* DecorationLayer::find(const QString& id) const {
    for (const Decoration& d : list_)
        if (d.id == id) return &d;
    return nullptr;
}

QWidget* DecorationLayer::itemFor(const QString& id) const { return items_.value(id).data(); }

DecorationHandleOverlay* DecorationLayer::handles() const { return handles_.data(); }

DecorationSelectionToolbar* DecorationLayer::toolbar() const { return toolbar_.data(); }

QString DecorationLayer::paperHex() const {
    if (cb_.paperColorHex) {
        const QColor paper(cb_.paperColorHex());
        if (paper.isValid()) return paper.name(QColor::HexRgb).toUpper();
    }
    return view_ ? view_->palette().color(QPalette::Base).name(QColor::HexRgb) : QStringLiteral("#FFFFFF");
}

void DecorationLayer::select(const QString& id) {
    const bool had = !selected_.isEmpty();
    // A stamp or photo panel left open keeps its edits, as Done would; a colour only tried is dropped.
    if (toolbar_ && id != selected_) toolbar_->finishEditing();
    if (preview_ && preview_->first != id) preview_.reset();
    selected_ = id;
    if (id.isEmpty()) dropChrome();
    else showChrome();
    if (had != !id.isEmpty()) call(cb_.selectionChange, !id.isEmpty());
}

void DecorationLayer::focusDecoration(const QString& id) {
    if (!find(id)) return;
    select(id);
    if (QWidget* item = itemFor(id)) item->setFocus(Qt::OtherFocusReason);
}

void DecorationLayer::setDragging(const QString& id) {
    if (auto* was = static_cast<DecorationItem*>(itemFor(dragging_))) was->setFaded(false);
    dragging_ = id;
    if (auto* now = static_cast<DecorationItem*>(itemFor(id))) now->setFaded(true);
    // No handles or toolbar while a decoration is dragged.
    if (!id.isEmpty()) dropChrome();
}

QList<QString> DecorationLayer::shownOrder() const {
    QList<QString> out;
    for (const Decoration& d : list_) {
        QWidget* item = itemFor(d.id);
        if (item && item->isVisible() && !d.locked) out.append(d.id);
    }
    return out;
}

bool DecorationLayer::step(bool forward) {
    const QList<QString> order = shownOrder();
    const qsizetype at = order.indexOf(selected_);
    if (at < 0) return false;
    const qsizetype next = forward ? at + 1 : at - 1;
    if (next < 0 || next >= order.size()) return false;
    focusDecoration(order[next]);
    return true;
}

bool DecorationLayer::focusNearest(QPointF point) {
    QString best;
    double bestDistance = 0;
    for (const QString& id : shownOrder()) {
        const QPointF c = static_cast<DecorationItem*>(itemFor(id))->box().center() - point;
        const double distance = c.x() * c.x() + c.y() * c.y();
        if (best.isEmpty() || distance < bestDistance) {
            best = id;
            bestDistance = distance;
        }
    }
    if (best.isEmpty()) return false;
    focusDecoration(best);
    return true;
}

bool DecorationLayer::cyclePick(QPointF point) {
    QList<PlacedDecoration> placed;
    for (const Decoration& d : list_) {
        auto* item = static_cast<DecorationItem*>(itemFor(d.id));
        if (!item || !item->isVisible()) continue;
        placed.append({d.id, item->box(), item->rotation(), int(d.transform.zIndex()), d.locked});
    }
    const std::optional<QString> pick = cyclePickAt(placed, point, selected_);
    if (!pick || *pick == selected_) return false;
    focusDecoration(*pick);
    return true;
}

void DecorationLayer::setDecorations(const QList<Decoration>& list) {
    list_ = list;
    if (!view_) return;
    QSet<QString> keep;
    for (const Decoration& d : list_) keep.insert(d.id);
    for (auto it = items_.begin(); it != items_.end();) {
        if (!keep.contains(it.key())) {
            delete it.value().data();
            it = items_.erase(it);
        } else {
            ++it;
        }
    }
    if (!dragging_.isEmpty() && !keep.contains(dragging_)) dragging_.clear();
    if (!editing_.isEmpty() && !keep.contains(editing_)) {
        editing_.clear();
        if (editor_) editor_->deleteLater();
        editor_.clear();
    }
    if (!selected_.isEmpty() && !keep.contains(selected_)) select(QString());
    for (const Decoration& d : list_) {
        if (!items_.value(d.id)) {
            auto* item = new DecorationItem(*this, d.id, view_->viewport());
            item->setObjectName(QStringLiteral("decoration_%1").arg(d.id));
            items_.insert(d.id, item);
            item->show();
        }
        QWidget* item = items_.value(d.id);
        item->setAccessibleName(spokenName(d));
        const bool hinted = d.anchor.blockId && cb_.blockType && isVisuallyInsideCanvasBlock(d, cb_.blockType(*d.anchor.blockId));
        item->setToolTip(hinted ? canvasHintText() : item->accessibleName());
        item->setAccessibleDescription(hinted ? canvasHintText() : QString());
    }
    relayout();
}

void DecorationLayer::relayout() {
    if (!view_) return;
    const QString paper = paperHex();
    const QString noteId = cb_.noteId ? cb_.noteId() : QString();
    QList<std::pair<qint64, QWidget*>> order;
    for (const Decoration& d : list_) {
        auto* item = static_cast<DecorationItem*>(items_.value(d.id).data());
        if (!item) continue;
        std::optional<QPointF> p;
        if (d.anchor.rel == AnchorRelation::free)
            p = QPointF(d.anchor.dx, d.anchor.dy);
        else if (cb_.viewportPoint)
            p = cb_.viewportPoint(d);
        // A decoration whose block is gone is neither drawn nor hit; it stays in the list. A
        // sticky note being typed shows its text box instead.
        item->setVisible(p.has_value() && d.id != editing_);
        if (p) {
            const bool hinted = d.anchor.blockId && cb_.blockType && isVisuallyInsideCanvasBlock(d, cb_.blockType(*d.anchor.blockId));
            Decoration shown = d;
            if (preview_ && preview_->first == d.id) shown.extras = preview_->second;
            item->showDecoration(shown, paper, noteId, decorationVisualBox(*p, decorationBaseSizeForExport(shown), d.transform.scale()),
                                 hinted);
        }
        order.append({d.transform.zIndex(), item});
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [z, w] : order) w->raise();
    if (!selected_.isEmpty()) showChrome();
}

void DecorationLayer::dropChrome() {
    delete handles_.data();
    // The keyboard comes back to the decoration before its bar goes.
    if (toolbar_ && toolbar_->holdsFocus())
        if (QWidget* item = itemFor(selected_)) item->setFocus(Qt::OtherFocusReason);
    delete toolbar_.data();
}

void DecorationLayer::showChrome() {
    const Decoration* found = find(selected_);
    auto* item = static_cast<DecorationItem*>(itemFor(selected_));
    if (!found || !item || !item->isVisible() || found->locked || !dragging_.isEmpty() || !viewport_) {
        dropChrome();
        return;
    }
    const Decoration d = *found;
    const QString id = d.id;
    const QColor paper(paperHex());
    QPointer<DecorationLayer> self(this);
    auto current = [self, id]() -> std::optional<Decoration> {
        if (!self) return std::nullopt;
        const Decoration* now = self->find(id);
        return now ? std::optional<Decoration>(*now) : std::nullopt;
    };

    DecorationHandleOverlay::Inputs h;
    h.box = item->box();
    h.scale = d.transform.scale();
    h.rotation = d.transform.rotation();
    h.paper = paper;
    h.onScale = [self, current](double scale) {
        const std::optional<Decoration> now = current();
        if (!now) return;
        const DecorationTransform& t = now->transform;
        call(self->cb_.transformUpdate, *now, DecorationTransform(scale, t.rotation(), t.zIndex(), t.opacity()));
    };
    h.onRotate = [self, current](double rotation) {
        const std::optional<Decoration> now = current();
        if (!now) return;
        const DecorationTransform& t = now->transform;
        call(self->cb_.transformUpdate, *now, DecorationTransform(t.scale(), rotation, t.zIndex(), t.opacity()));
    };
    h.onEnd = [self, current] {
        if (const std::optional<Decoration> now = current()) call(self->cb_.transformEnd, *now);
    };
    // A handle's drag goes on from its press's values while the box follows it.
    if (handles_) handles_->setInputs(h);
    else handles_ = new DecorationHandleOverlay(viewport_, h);

    DecorationSelectionToolbar::Inputs in = decorationToolbarLook(d, item->box(), paper);
    in.showAnchor = true;
    auto setExtras = [self, current](const std::function<void(json::Object&)>& edit) {
        const std::optional<Decoration> now = current();
        if (!now) return;
        json::Object extras = now->extras.value_or(json::Object());
        edit(extras);
        call(self->cb_.extrasUpdate, *now, extras);
    };
    in.onEditStickyNote = [self, id] {
        if (self) self->editStickyNote(id);
    };
    in.onColor = [self, setExtras](DecorationColorPickResult r) {
        if (self) self->preview_.reset();
        setExtras([&](json::Object& e) { applyColorPick(e, r); });
    };
    in.onOpacity = [self, current](double opacity, bool final) {
        const std::optional<Decoration> now = current();
        if (!now) return;
        const DecorationTransform& t = now->transform;
        call(self->cb_.transformUpdate, *now, DecorationTransform(t.scale(), t.rotation(), t.zIndex(), opacity));
        // The slider's release (or a key step) ends the fade as one stored step.
        if (final)
            if (const std::optional<Decoration> after = current()) call(self->cb_.transformEnd, *after);
    };
    // The stamp and photo editors preview their changes on the page; Done stores them as one
    // step, Escape drops them.
    auto preview = [self, current, id](const std::function<void(json::Object&)>& edit) {
        const std::optional<Decoration> now = current();
        if (!self || !now) return;
        json::Object extras = self->preview_ && self->preview_->first == id ? self->preview_->second
                                                                             : now->extras.value_or(json::Object());
        edit(extras);
        self->preview_ = std::make_pair(id, std::move(extras));
        self->relayout();
    };
    in.onEditEnd = [self, current, id](bool commit) {
        if (!self || !self->preview_ || self->preview_->first != id) return;
        json::Object extras = std::move(self->preview_->second);
        self->preview_.reset();
        const std::optional<Decoration> now = current();
        if (commit && now && !(now->extras && *now->extras == extras)) call(self->cb_.extrasUpdate, *now, extras);
        else if (self) self->relayout();
    };
    // A swatch being tried shows on the page; leaving the panel without a pick puts it back.
    in.onColorPreview = [self, id, preview](std::optional<DecorationColorPickResult> r) {
        if (!self) return;
        if (r) {
            self->preview_.reset();
            preview([&](json::Object& x) { applyColorPick(x, *r); });
        } else if (self->preview_ && self->preview_->first == id) {
            self->preview_.reset();
            self->relayout();
        }
    };
    const auto stampEdit = [preview](DecorationStampEdit e) {
        preview([&](json::Object& x) {
            if (e.text) x["text"] = json::str(*e.text);
            if (e.shape) x["stamp_shape"] = json::str(*e.shape);
            if (e.font) x["stamp_font"] = json::str(*e.font);
            if (e.textPos) x["stamp_text_pos"] = json::str(*e.textPos);
        });
    };
    in.onStampCommit = stampEdit;
    in.onStampPreview = stampEdit;
    const auto polaroidEdit = [preview](DecorationPolaroidEdit e) {
        preview([&](json::Object& x) {
            if (e.caption) x["text"] = json::str(*e.caption);
            if (e.framed) {
                if (*e.framed) x["render"] = json::str(QStringLiteral("polaroid"));
                else x.erase("render");
            }
            if (e.filter) {
                x["photo_filter"] = json::str(*e.filter);
                x["polaroid_filter"] = json::str(*e.filter);
            }
        });
    };
    in.onPolaroidCommit = polaroidEdit;
    in.onPolaroidPreview = polaroidEdit;
    in.onForward = [self, current](bool shift) {
        if (const std::optional<Decoration> now = current())
            call(self->cb_.layerOrder, *now, shift ? DecorationZOrderOp::toFront : DecorationZOrderOp::forward);
    };
    in.onBackward = [self, current](bool shift) {
        if (const std::optional<Decoration> now = current())
            call(self->cb_.layerOrder, *now, shift ? DecorationZOrderOp::toBack : DecorationZOrderOp::backward);
    };
    in.onDelete = [self, current] {
        const std::optional<Decoration> now = current();
        if (!now) return;
        self->select(QString());
        call(self->cb_.remove, *now);
    };
    in.onAnchor = [self, current](bool anchored) {
        if (const std::optional<Decoration> now = current()) call(self->cb_.anchorToggle, *now, !anchored);
    };
    if (toolbar_) {
        toolbar_->setInputs(in);
    } else {
        toolbar_ = new DecorationSelectionToolbar(viewport_, in);
        toolbar_->show();
    }
}

StickyNoteInlineEditor* DecorationLayer::stickyEditor() const { return editor_.data(); }

void DecorationLayer::editStickyNote(const QString& id) {
    const Decoration* d = find(id);
    auto* item = static_cast<DecorationItem*>(itemFor(id));
    if (!d || d->locked || d->kind != DecorationKind::stickyNote || !item || !item->isVisible() || !viewport_) return;
    if (editor_ && editing_ == id) return;
    if (editor_) editor_->clearFocus();  // the open one commits first
    select(QString());
    editing_ = id;
    QPointer<DecorationLayer> self(this);
    auto* editor = new StickyNoteInlineEditor(
        *d,
        [self, id](const QString& text) {
            if (!self) return;
            const bool current = self->editing_ == id;
            if (current) self->endEditing();
            const Decoration* now = self->find(id);
            if (!now) return;
            json::Object extras = now->extras.value_or(json::Object());
            extras["text"] = json::str(text);
            call(self->cb_.extrasUpdate, *now, extras);
        },
        [self, id] {
            if (self && self->editing_ == id) self->endEditing();
        },
        1.0, viewport_);
    editor->setObjectName(QStringLiteral("sticky_note_editor_%1").arg(id));
    editor->move(item->box().topLeft().toPoint());
    editor_ = editor;
    item->hide();
    editor->show();
    editor->raise();
    editor->setFocus(Qt::OtherFocusReason);
}

void DecorationLayer::endEditing() {
    const QString id = editing_;
    editing_.clear();
    if (editor_) editor_->deleteLater();
    editor_.clear();
    relayout();
    if (QWidget* item = itemFor(id)) item->setFocus(Qt::OtherFocusReason);
}

bool DecorationLayer::insideEditGroup(QWidget* w) const {
    for (QWidget* at = w; at; at = at->parentWidget()) {
        // The bar and its panels' cards (siblings of the bar over the page).
        if (toolbar_ && toolbar_->owns(at)) return true;
        if (editor_ && at == editor_.data()) return true;
        for (const QPointer<QWidget>& item : items_)
            if (item && at == item.data()) return true;
        if (handles_)
            for (QWidget* h : handles_->handles())
                if (at == h) return true;
    }
    return false;
}

bool DecorationLayer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded && watched == viewport_.data() && !raiseQueued_) {
        raiseQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                raiseQueued_ = false;
                relayout();
            },
            Qt::QueuedConnection);
    }
    if (event->type() == QEvent::MouseButtonPress && !selected_.isEmpty() && viewport_ && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        // Only presses in the note's own window count; the toolbar's panels and menus are
        // windows of their own.
        if (w->window() == viewport_->window() && !insideEditGroup(w)) select(QString());
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace skerrow
