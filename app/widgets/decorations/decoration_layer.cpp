#include "widgets/decorations/decoration_layer.h"

#include "core/sticker/user_sticker_image.h"

#include "core/sticker/sticker_catalogue.h"

#include "config/s.h"
#include "core/decoration/export/decoration_export.h"
#include "core/decoration/decoration_hit_test.h"
#include "core/decoration/visuals/visual_common.h"
#include "core/decoration/visuals/decoration_resources.h"
#include "core/decoration/visuals/stamp_painter.h"
#include "widgets/decorations/decoration_handle_overlay.h"
#include "widgets/decorations/decoration_selection_toolbar.h"
#include "widgets/decorations/sticky_note_inline_editor.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QToolTip>
#include <QWindow>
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

bool isArrow(int key) { return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down; }

}  // namespace

// Every decoration, painted from its cached picture; hit only inside a drawn decoration's turned
// box (the mask), so presses elsewhere reach the text or the block below.
class DecorationCanvas final : public QWidget {
    Q_OBJECT  // its own class name, so the accessibility factory below answers for it

public:
    DecorationCanvas(DecorationLayer& layer, QWidget* parent) : QWidget(parent), layer_(layer) {
        setObjectName(QStringLiteral("decoration_layer"));
        setFocusPolicy(Qt::ClickFocus);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
        setCursor(Qt::OpenHandCursor);
        nameIt();
    }
    DecorationLayer& layer() const { return layer_; }
    void nameIt() { setAccessibleName(localized(QStringLiteral("Decorations"), QStringLiteral("装饰"))); }
    // The turned boxes of what is drawn; nothing drawn, nothing hit.
    void updateMask() {
        QRegion region;
        for (const DecorationLayer::Shown& s : layer_.shown()) region += QRegion(turnedBox(s.box, s.rotation).toPolygon());
        if (region.isEmpty()) region = QRegion(-10, -10, 1, 1);  // an empty mask would mean none
        setMask(region);
        setCursor(layer_.draggingId().isEmpty() ? Qt::OpenHandCursor : Qt::ClosedHandCursor);
    }
    // Accessible children, built once per id and dropped with it.
    QAccessibleInterface* accessibleChild(const QString& id);
    void dropAccessible(const QSet<QString>& keep);
    ~DecorationCanvas() override { dropAccessible({}); }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.setClipRegion(e->region());
        const qreal dpr = devicePixelRatioF();
        for (const DecorationLayer::Shown& s : layer_.shown()) {
            if (!e->region().intersects(turnedBox(s.box, s.rotation).boundingRect().toAlignedRect().adjusted(-2, -2, 2, 2)))
                continue;
            const Decoration* d = layer_.find(s.id);
            if (!d) continue;
            const QPixmap picture = layer_.pictureFor(*d, dpr);
            p.save();
            if (s.id == layer_.draggingId()) p.setOpacity(0.7);
            // Turned about the box's centre; the picture's top-left on the box's.
            p.translate(s.box.center());
            p.rotate(s.rotation * 180 / M_PI);
            p.translate(-s.box.width() / 2, -s.box.height() / 2);
            p.setRenderHint(QPainter::SmoothPixmapTransform, s.rotation != 0);
            p.drawPixmap(QPointF(0, 0), picture);
            if (s.hinted) visuals::paintLegacyCanvasHint(p, s.box.size());
            p.restore();
        }
    }
    void wheelEvent(QWheelEvent* e) override {
        if (!layer_.decorationAt(e->position()) || !layer_.scrollByWheel(e->pixelDelta(), e->angleDelta())) e->ignore();
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
        const QPointF at = e->position();
        const std::optional<QString> hit = layer_.decorationAt(at);
        if (!hit) return e->ignore();  // a locked one: the text's
        if ((e->modifiers() & Qt::AltModifier) && layer_.cyclePick(at)) return;
        layer_.focusDecoration(*hit);
        pressed_ = *hit;
        moved_ = false;
        last_ = e->globalPosition();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (pressed_.isEmpty()) return;
        const QPointF delta = e->globalPosition() - last_;
        if (!moved_) {
            if (std::abs(delta.x()) + std::abs(delta.y()) < 1) return;
            moved_ = true;
            const Decoration* d = layer_.find(pressed_);
            if (!d) return;
            call(layer_.callbacks().dragStart, *d);
            layer_.setDragging(pressed_);
        }
        last_ = e->globalPosition();
        if (const Decoration* d = layer_.find(pressed_)) call(layer_.callbacks().dragUpdate, *d, delta);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (pressed_.isEmpty() || e->button() != Qt::LeftButton) return;
        const QString id = std::exchange(pressed_, QString());
        if (!std::exchange(moved_, false)) return;
        DecorationLayer& layer = layer_;
        layer.setDragging(QString());
        if (const Decoration* d = layer.find(id)) call(layer.callbacks().dragEnd, *d);
        layer.focusDecoration(id);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        const std::optional<QString> hit = layer_.decorationAt(e->position());
        const Decoration* d = hit ? layer_.find(*hit) : nullptr;
        if (!d || d->kind != DecorationKind::stickyNote || e->button() != Qt::LeftButton) return e->ignore();
        layer_.editStickyNote(d->id);
    }
    void focusInEvent(QFocusEvent* e) override {
        QWidget::focusInEvent(e);
        // The window may have come back with the keyboard: say which decoration holds it.
        layer_.announceFocus();
    }
    bool event(QEvent* e) override {
        // Made before a switch of language, the layer is named in the new one.
        if (e->type() == QEvent::LanguageChange) nameIt();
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
        if (e->type() == QEvent::ToolTip) {
            auto* h = static_cast<QHelpEvent*>(e);
            const std::optional<QString> hit = layer_.decorationAt(h->pos());
            const Decoration* d = hit ? layer_.find(*hit) : nullptr;
            if (!d) {
                QToolTip::hideText();
                e->ignore();
                return true;
            }
            bool hinted = false;
            for (const DecorationLayer::Shown& s : layer_.shown())
                if (s.id == d->id) hinted = s.hinted;
            QToolTip::showText(h->globalPos(), hinted ? DecorationLayer::canvasHintText() : DecorationLayer::spokenName(*d), this);
            return true;
        }
        return QWidget::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override {
        if (!e->isAutoRepeat() && !nudging_.isEmpty() && isArrow(e->key())) {
            const QString id = std::exchange(nudging_, QString());
            DecorationLayer& layer = layer_;
            if (const Decoration* d = layer.find(id)) call(layer.callbacks().dragEnd, *d);
            layer.focusDecoration(id);
            return;
        }
        QWidget::keyReleaseEvent(e);
    }

private:
    bool takesKey(const QKeyEvent* k) const {
        if (!layer_.find(layer_.selectedId())) return false;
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

    DecorationLayer& layer_;
    QString pressed_;
    bool moved_ = false;
    QString nudging_;
    QPointF last_;
    QHash<QString, QAccessible::Id> accessible_;
};

namespace {

// One decoration as an accessible child of the painted widget: its spoken name, its box on
// screen, focused while selected with the layer holding the keyboard.
class DecorationAccessible final : public QAccessibleInterface {
public:
    DecorationAccessible(DecorationCanvas* canvas, QString id) : canvas_(canvas), id_(std::move(id)) {}
    bool isValid() const override { return canvas_ && canvas_->layer().find(id_); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return canvas_ ? canvas_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return canvas_ ? QAccessible::queryAccessibleInterface(canvas_.data()) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        const Decoration* d = canvas_ ? canvas_->layer().find(id_) : nullptr;
        if (!d) return {};
        if (t == QAccessible::Name) return DecorationLayer::spokenName(*d);
        if (t == QAccessible::Description)
            for (const DecorationLayer::Shown& s : canvas_->layer().shown())
                if (s.id == id_ && s.hinted) return DecorationLayer::canvasHintText();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    // A filler, as each decoration's own widget was before.
    QAccessible::Role role() const override { return QAccessible::Client; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!canvas_) {
            s.invalid = true;
            return s;
        }
        const DecorationLayer& layer = canvas_->layer();
        const std::optional<QRectF> box = layer.boxFor(id_);
        s.invisible = !box || !canvas_->isVisible();
        s.offscreen = s.invisible;
        s.focusable = true;
        s.selectable = true;
        s.movable = true;
        s.selected = layer.selectedId() == id_;
        s.focused = layer.hasFocusOn(id_);
        return s;
    }
    QRect rect() const override {
        if (!canvas_) return {};
        const DecorationLayer& layer = canvas_->layer();
        for (const DecorationLayer::Shown& s : layer.shown())
            if (s.id == id_) {
                const QRect r = turnedBox(s.box, s.rotation).boundingRect().united(s.box).toAlignedRect();
                return QRect(canvas_->mapToGlobal(r.topLeft()), r.size());
            }
        return {};
    }

private:
    QPointer<DecorationCanvas> canvas_;
    QString id_;
};

// The painted widget with a child per drawn decoration, bottom first.
class CanvasAccessible final : public QAccessibleWidget {
public:
    explicit CanvasAccessible(DecorationCanvas* w) : QAccessibleWidget(w, QAccessible::Pane) {}
    DecorationCanvas* canvas() const { return static_cast<DecorationCanvas*>(widget()); }
    int childCount() const override { return int(canvas()->layer().shown().size()); }
    QAccessibleInterface* child(int i) const override {
        const auto& shown = canvas()->layer().shown();
        if (i < 0 || i >= shown.size()) return nullptr;
        return canvas()->accessibleChild(shown[i].id);
    }
    int indexOfChild(const QAccessibleInterface* c) const override {
        const auto& shown = canvas()->layer().shown();
        for (int i = 0; i < shown.size(); ++i)
            if (canvas()->accessibleChild(shown[i].id) == c) return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const std::optional<QString> hit = canvas()->layer().decorationAt(canvas()->mapFromGlobal(QPoint(x, y)));
        return hit ? canvas()->accessibleChild(*hit) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const DecorationLayer& layer = canvas()->layer();
        return layer.hasFocusOn(layer.selectedId()) ? canvas()->accessibleChild(layer.selectedId()) : nullptr;
    }
};

QAccessibleInterface* canvasAccessibleFactory(const QString& className, QObject* object) {
    Q_UNUSED(className);
    if (!object || !object->isWidgetType()) return nullptr;
    if (auto* c = dynamic_cast<DecorationCanvas*>(object)) return new CanvasAccessible(c);
    return nullptr;
}

}  // namespace

QAccessibleInterface* DecorationCanvas::accessibleChild(const QString& id) {
    if (const auto it = accessible_.constFind(id); it != accessible_.cend())
        if (QAccessibleInterface* iface = QAccessible::accessibleInterface(*it)) return iface;
    auto* iface = new DecorationAccessible(this, id);
    accessible_.insert(id, QAccessible::registerAccessibleInterface(iface));
    return iface;
}

void DecorationCanvas::dropAccessible(const QSet<QString>& keep) {
    for (auto it = accessible_.begin(); it != accessible_.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        QAccessible::deleteAccessibleInterface(it.value());
        it = accessible_.erase(it);
    }
}

void DecorationCanvas::keyPressEvent(QKeyEvent* e) {
    const Decoration* found = layer_.find(layer_.selectedId());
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
        if (nudging_ != d.id) {
            nudging_ = d.id;
            call(layer_.callbacks().dragStart, d);
        }
        if (const Decoration* now = layer_.find(d.id)) call(layer_.callbacks().dragUpdate, *now, delta);
        return;
    }
    e->ignore();
}

namespace {
const bool kCanvasFactory = [] {
    QAccessible::installFactory(canvasAccessibleFactory);
    return true;
}();
}  // namespace

QString DecorationLayer::spokenName(const Decoration& d) {
    const QString text = extra(d, "text");
    QString kind;
    QString what = text;
    if (d.kind == DecorationKind::stickyNote) {
        kind = localized(QStringLiteral("Sticky note"), QStringLiteral("便签"));
    } else if (isStamp(d)) {
        kind = localized(QStringLiteral("Stamp"), QStringLiteral("印章"));
        // Without its own text the stamp shows its resource's label ("DONE"), and is read so.
        if (what.isEmpty()) what = defaultStampLabel(d.resourceId).value_or(d.resourceId);
    } else if (extra(d, "render") == QLatin1String("tape")) {
        kind = localized(QStringLiteral("Tape"), QStringLiteral("胶带"));
    } else if (isUserPhoto(d)) {
        kind = localized(QStringLiteral("Photo"), QStringLiteral("照片"));
    } else {
        kind = localized(QStringLiteral("Sticker"), QStringLiteral("贴纸"));
        // Read by the name its tile shows ("Star" / "星星"), not its catalogue id.
        const std::optional<StickerSpec> spec = StickerPackRegistry::findSpecByResourceId(d.resourceId);
        what = spec ? stickerSpecName(*spec) : d.resourceId;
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
    canvas_ = new DecorationCanvas(*this, viewport_);
    canvas_->setGeometry(viewport_->rect());
    canvas_->show();
    // Placed again on scrolls and on every change of the list; no event filter on the viewport,
    // which is torn down in an order the layer cannot follow (its resizes come through the
    // application's filter below).
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { relayout(); });
    // A press outside the decorations, their handles and toolbar ends the selection and still
    // reaches what lies below.
    qApp->installEventFilter(this);
}

DecorationLayer::~DecorationLayer() {
    qApp->removeEventFilter(this);
    dropChrome();
    delete editor_.data();
    delete canvas_.data();
}

const Decoration* DecorationLayer::find(const QString& id) const {
    for (const Decoration& d : list_)
        if (d.id == id) return &d;
    return nullptr;
}

QWidget* DecorationLayer::canvas() const { return canvas_.data(); }

std::optional<QRectF> DecorationLayer::boxFor(const QString& id) const {
    for (const Shown& s : shown_)
        if (s.id == id) return s.box;
    return std::nullopt;
}

QList<QString> DecorationLayer::shownIds() const {
    QList<QString> out;
    for (const Shown& s : shown_) out.append(s.id);
    return out;
}

std::optional<QString> DecorationLayer::decorationAt(QPointF point) const {
    QList<PlacedDecoration> placed;
    for (const Shown& s : shown_) {
        const Decoration* d = find(s.id);
        placed.append({s.id, s.box, s.rotation, d ? int(d->transform.zIndex()) : 0, s.locked});
    }
    return hitTestDecorations(placed, point);
}

bool DecorationLayer::hasFocusOn(const QString& id) const {
    return !id.isEmpty() && id == selected_ && holdsKeyboard();
}

bool DecorationLayer::holdsKeyboard() const {
    if (!canvas_) return false;
    if (canvas_->hasFocus()) return true;
    // With no active window (no window manager says which) keys go to the window's focus widget.
    return !QApplication::activeWindow() && canvas_->window()->focusWidget() == canvas_.data();
}

QImage DecorationLayer::pictureOf(const QString& id) const {
    if (!canvas_) return {};
    for (const Shown& s : shown_)
        if (s.id == id) return canvas_->grab(turnedBox(s.box, s.rotation).boundingRect().united(s.box).toAlignedRect()).toImage();
    return {};
}

void DecorationLayer::setStickerPictures(UserStickerImages* pictures) {
    if (stickerPictures_) disconnect(stickerPictures_, nullptr, this, nullptr);
    stickerPictures_ = pictures;
    // A user sticker's picture comes after its first paint (read from the library or the vault).
    if (pictures) connect(pictures, &UserStickerImages::changed, this, [this] { relayout(); });
    relayout();
}

UserStickerLookup DecorationLayer::stickerLookup() const { return stickerPictures_ ? stickerPictures_->lookup() : nullptr; }

QString DecorationLayer::pictureKey(const Decoration& d, const QString& paper, const QString& noteId, qreal dpr,
                                    const UserStickerLookup& stickers) {
    // Everything the upright picture depends on; the place and the turn are the painter's.
    const QString extras = d.extras ? json::write(json::Value(*d.extras)) : QString();
    // A user sticker's picture is an input too: its arrival (the host then lays the layer out
    // again) changes the key of that sticker alone.
    QString userPicture;
    if (d.resourceId.startsWith(QLatin1String("user-"))) {
        const UserStickerPicture got = userStickerPicture(stickers, d.resourceId, d.extraText("sha256"), noteId);
        userPicture = QStringLiteral("%1:%2").arg(int(got.state)).arg(got.image.cacheKey());
    }
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|")
        .arg(int(d.kind))
        .arg(d.resourceId, extras)
        .arg(d.transform.scale(), 0, 'g', 12)
        .arg(d.transform.opacity(), 0, 'g', 12)
        .arg(dpr, 0, 'g', 6)
        .arg(d.locked)
        .arg(paper, noteId) + userPicture;
}

QPixmap DecorationLayer::pictureFor(const Decoration& d, qreal dpr) {
    Decoration shown = d;
    if (preview_ && preview_->first == d.id) shown.extras = preview_->second;
    shown.transform = DecorationTransform(d.transform.scale(), 0, d.transform.zIndex(), d.transform.opacity());
    const QString paper = paperHex();
    const QString noteId = cb_.noteId ? cb_.noteId() : QString();
    const UserStickerLookup stickers = stickerLookup();
    const QString key = pictureKey(shown, paper, noteId, dpr, stickers);
    auto it = pictures_.find(d.id);
    if (it != pictures_.end() && it->key == key) return it->pixmap;
    const DecorationVisual visual = buildDecorationVisualForExport(shown, paper, noteId, stickers);
    const QSizeF size = visual.size();
    QPixmap pixmap(QSize(std::max(1, int(std::ceil(size.width() * dpr))), std::max(1, int(std::ceil(size.height() * dpr)))));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        visual.paint(p);
    }
    ++pictureBuilds_;
    pictures_.insert(d.id, {key, pixmap});
    return pixmap;
}

void DecorationLayer::announceFocus() {
    if (!canvas_ || !QAccessible::isActive()) return;
    const qsizetype at = shownIds().indexOf(selected_);
    if (at < 0) return;
    QAccessibleEvent selection(canvas_.data(), QAccessible::Selection);
    selection.setChild(int(at));
    QAccessible::updateAccessibility(&selection);
    if (!holdsKeyboard()) return;
    QAccessibleEvent focus(canvas_.data(), QAccessible::Focus);
    focus.setChild(int(at));
    QAccessible::updateAccessibility(&focus);
}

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
    if (canvas_) canvas_->setFocus(Qt::OtherFocusReason);
    announceFocus();
}

void DecorationLayer::setDragging(const QString& id) {
    dragging_ = id;
    // No handles or toolbar while a decoration is dragged.
    if (!id.isEmpty()) dropChrome();
    if (canvas_) {
        canvas_->updateMask();
        canvas_->update();
    }
}

// Stored order, as Tab steps.
QList<QString> DecorationLayer::shownOrder() const {
    QList<QString> out;
    for (const Decoration& d : list_)
        if (!d.locked && boxFor(d.id)) out.append(d.id);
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
        const QPointF c = boxFor(id)->center() - point;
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
    for (const Shown& s : shown_) {
        const Decoration* d = find(s.id);
        placed.append({s.id, s.box, s.rotation, d ? int(d->transform.zIndex()) : 0, s.locked});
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
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        if (keep.contains(it.key())) ++it;
        else it = pictures_.erase(it);
    }
    if (canvas_) canvas_->dropAccessible(keep);
    if (!dragging_.isEmpty() && !keep.contains(dragging_)) dragging_.clear();
    if (!editing_.isEmpty() && !keep.contains(editing_)) {
        editing_.clear();
        if (editor_) editor_->deleteLater();
        editor_.clear();
    }
    if (!selected_.isEmpty() && !keep.contains(selected_)) select(QString());
    relayout();
}

void DecorationLayer::relayout() {
    if (!view_ || !canvas_) return;
    const QList<QString> before = shownIds();
    QList<std::pair<qint64, Shown>> order;
    for (const Decoration& d : list_) {
        std::optional<QPointF> p;
        if (d.anchor.rel == AnchorRelation::free)
            p = QPointF(d.anchor.dx, d.anchor.dy);
        else if (cb_.viewportPoint)
            p = cb_.viewportPoint(d);
        // A decoration whose block is gone is neither drawn nor hit; it stays in the list. A
        // sticky note being typed shows its text box instead.
        if (!p || d.id == editing_) continue;
        Decoration shown = d;
        if (preview_ && preview_->first == d.id) shown.extras = preview_->second;
        Shown s;
        s.id = d.id;
        s.box = decorationVisualBox(*p, decorationBaseSizeForExport(shown), d.transform.scale());
        s.rotation = d.transform.rotation();
        s.locked = d.locked;
        s.hinted = d.anchor.blockId && cb_.blockType && isVisuallyInsideCanvasBlock(d, cb_.blockType(*d.anchor.blockId));
        order.append({d.transform.zIndex(), s});
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    shown_.clear();
    for (const auto& [z, s] : order) shown_.append(s);
    if (canvas_->geometry() != viewport_->rect()) canvas_->setGeometry(viewport_->rect());
    canvas_->updateMask();
    canvas_->raise();
    canvas_->update();
    if (editor_) editor_->raise();
    if (QAccessible::isActive() && shownIds() != before) {
        QAccessibleEvent changed(canvas_.data(), QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&changed);
    }
    if (!selected_.isEmpty()) showChrome();
}

void DecorationLayer::dropChrome() {
    delete handles_.data();
    // The keyboard comes back to the decoration before its bar goes.
    if (toolbar_ && toolbar_->holdsFocus())
        if (canvas_) canvas_->setFocus(Qt::OtherFocusReason);
    delete toolbar_.data();
}

void DecorationLayer::showChrome() {
    const Decoration* found = find(selected_);
    const std::optional<QRectF> box = boxFor(selected_);
    if (!found || !box || found->locked || !dragging_.isEmpty() || !viewport_) {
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
    h.box = *box;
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
    // The keyboard stays with the decoration after a scale or a turn, as after a move: the
    // press on a handle gave it to the text under the layer, so Delete and Ctrl+C went there.
    h.onEnd = [self, current, id] {
        if (const std::optional<Decoration> now = current()) call(self->cb_.transformEnd, *now);
        if (self && self->selected_ == id && self->find(id)) self->focusDecoration(id);
    };
    // A handle's drag goes on from its press's values while the box follows it.
    if (handles_) handles_->setInputs(h);
    else handles_ = new DecorationHandleOverlay(viewport_, h);

    DecorationSelectionToolbar::Inputs in = decorationToolbarLook(d, *box, paper);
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
    const std::optional<QRectF> box = boxFor(id);
    if (!d || d->locked || d->kind != DecorationKind::stickyNote || !box || !viewport_) return;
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
    editor->move(box->topLeft().toPoint());
    editor_ = editor;
    relayout();  // the note's picture gives way to its text box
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
    if (canvas_ && find(id)) canvas_->setFocus(Qt::OtherFocusReason);
}

bool DecorationLayer::insideEditGroup(QWidget* w) const {
    for (QWidget* at = w; at; at = at->parentWidget()) {
        // The bar and its panels' cards (siblings of the bar over the page).
        if (toolbar_ && toolbar_->owns(at)) return true;
        if (editor_ && at == editor_.data()) return true;
        if (canvas_ && at == canvas_.data()) return true;
        if (handles_)
            for (QWidget* h : handles_->handles())
                if (at == h) return true;
    }
    return false;
}

bool DecorationLayer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == viewport_.data() && canvas_) canvas_->setGeometry(viewport_->rect());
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

#include "decoration_layer.moc"
