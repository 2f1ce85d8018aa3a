#include "widgets/canvas/canvas_side_toolbar.h"

#include "config/s.h"
#include "widgets/canvas/canvas_icons.h"
#include "widgets/common/hover_tooltip.h"

#include <QEvent>
#include <QFocusEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace skerrow {

namespace {

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

using Glyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;

Glyph iconGlyph(CanvasIcon icon) {
    return [icon](QPainter& p, const QRectF& r, const QColor& c) { paintCanvasIcon(p, icon, r, c); };
}

void strokeSetup(QPainter& p, const QRectF& r, const QColor& c) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c, std::max(1.4, r.width() / 11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

void plusGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    strokeSetup(p, r, c);
    const QPointF m = r.center();
    const double h = r.width() * 0.36;
    p.drawLine(QPointF(m.x() - h, m.y()), QPointF(m.x() + h, m.y()));
    p.drawLine(QPointF(m.x(), m.y() - h), QPointF(m.x(), m.y() + h));
}

// A rounded arrow turning back (undo) or on (redo).
void turnGlyph(QPainter& p, const QRectF& r, const QColor& c, bool redo) {
    strokeSetup(p, r, c);
    p.save();
    if (redo) {
        p.translate(r.center().x() * 2, 0);
        p.scale(-1, 1);
    }
    const double l = r.left(), t = r.top(), w = r.width(), h = r.height();
    QPainterPath path;
    path.moveTo(l + w * 0.22, t + h * 0.42);
    path.lineTo(l + w * 0.62, t + h * 0.42);
    path.arcTo(QRectF(l + w * 0.42, t + h * 0.42, w * 0.40, h * 0.36), 90, -180);
    path.lineTo(l + w * 0.40, t + h * 0.78);
    p.drawPath(path);
    p.drawLine(QPointF(l + w * 0.22, t + h * 0.42), QPointF(l + w * 0.36, t + h * 0.28));
    p.drawLine(QPointF(l + w * 0.22, t + h * 0.42), QPointF(l + w * 0.36, t + h * 0.56));
    p.restore();
}

// A screen with a play mark: the slide show.
void presentGlyph(QPainter& p, const QRectF& r, const QColor& c) {
    strokeSetup(p, r, c);
    const double l = r.left(), t = r.top(), w = r.width(), h = r.height();
    p.drawRoundedRect(QRectF(l + w * 0.12, t + h * 0.18, w * 0.76, h * 0.52), 2, 2);
    p.drawLine(QPointF(l + w * 0.5, t + h * 0.70), QPointF(l + w * 0.5, t + h * 0.84));
    p.drawLine(QPointF(l + w * 0.34, t + h * 0.84), QPointF(l + w * 0.66, t + h * 0.84));
    QPolygonF play;
    play << QPointF(l + w * 0.44, t + h * 0.32) << QPointF(l + w * 0.60, t + h * 0.44) << QPointF(l + w * 0.44, t + h * 0.56);
    p.setBrush(c);
    p.drawPolygon(play);
}

// One 36 x 36 square of the rail, its glyph drawn in the ink at the opacity of its state.
class SideButton : public QToolButton {
public:
    SideButton(Glyph glyph, bool menu, QWidget* parent) : QToolButton(parent), glyph_(std::move(glyph)), menu_(menu) {
        setFixedSize(36, 36);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
    }
    QColor ink = Qt::black;
    bool active = false;
    int iconSize = 18;
    double enabledOpacity = 0.75;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (active) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(ink, 0.12));
            p.drawRoundedRect(box, 6, 6);
        } else if (isEnabled() && (underMouse() || isDown())) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(ink, isDown() ? 0.12 : 0.07));
            p.drawRoundedRect(box, 6, 6);
        }
        if (hasFocus()) {
            p.setPen(QPen(withAlpha(ink, 0.55), 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        }
        const double opacity = !isEnabled() ? 0.28 : (active && !menu_ ? 0.95 : enabledOpacity);
        const QRectF icon(QPointF((width() - iconSize) / 2.0, (height() - iconSize) / 2.0), QSizeF(iconSize, iconSize));
        p.save();
        glyph_(p, icon, withAlpha(ink, opacity));
        p.restore();
    }

private:
    Glyph glyph_;
    bool menu_;
};

// The node and edge counts at the rail's foot: 36 x 32, two small lines.
class CountChip : public QWidget {
public:
    explicit CountChip(QWidget* parent) : QWidget(parent) {
        setFixedSize(36, 32);
        setObjectName(QStringLiteral("canvasCount"));
    }
    int nodes = 0, edges = 0;
    QColor ink = Qt::black;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QFont f = font();
        f.setPixelSize(10);
        p.setFont(f);
        p.setPen(withAlpha(ink, 0.55));
        const double line = 10 * 1.1 + 1;
        const double top = (height() - 2 * line) / 2;
        p.drawText(QRectF(0, top, width(), line), Qt::AlignCenter, QString::number(nodes));
        p.drawText(QRectF(0, top + line, width(), line), Qt::AlignCenter, QString::number(edges));
    }
};

struct ButtonSpec {
    const char* name;
    const char* en;
    const char* zh;
    bool menu;
};

QIcon menuIcon(CanvasIcon icon, const QColor& ink) {
    QPixmap pm(36, 36);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintCanvasIcon(p, icon, QRectF(0, 0, 18, 18), withAlpha(ink, 0.85));
    return QIcon(pm);
}

}  // namespace

CanvasSideToolbar::CanvasSideToolbar(CanvasSideToolbarInputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("canvasSideToolbar"));
    setAccessibleName(localizedOrEnglish(QStringLiteral("Whiteboard tools"), QString::fromUtf8("白板工具")));
    setAttribute(Qt::WA_NoSystemBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 6, 2 + kShadow, 6);
    outer->setSpacing(2);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("canvasSideToolbarColumn"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setAttribute(Qt::WA_NoSystemBackground);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    content_ = new QWidget(scroll_);
    content_->setAutoFillBackground(false);
    content_->setStyleSheet(QStringLiteral("background:transparent;"));
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    addButton(column, QStringLiteral("canvasAddNode"), QStringLiteral("Add node"), QString::fromUtf8("添加节点"), true);
    addButton(column, QStringLiteral("canvasAddDecoration"), QStringLiteral("Add decoration"), QString::fromUtf8("添加装饰"), false);
    undoDivider_ = addDivider(column, QStringLiteral("canvasUndoDivider"));
    addButton(column, QStringLiteral("canvasUndo"), QStringLiteral("Undo"), QString::fromUtf8("撤销"), false);
    addButton(column, QStringLiteral("canvasRedo"), QStringLiteral("Redo"), QString::fromUtf8("重做"), false);
    addDivider(column, QStringLiteral("canvasToolsDivider"));
    addButton(column, QStringLiteral("canvasAutoLayout"), QStringLiteral("Auto layout"), QString::fromUtf8("自动布局"), true);
    addButton(column, QStringLiteral("canvasAlign"), QStringLiteral("Align"), QString::fromUtf8("对齐"), true);
    addButton(column, QStringLiteral("canvasFit"), QStringLiteral("Fit to view"), QString::fromUtf8("适应视图"), false);
    addButton(column, QStringLiteral("canvasLineStyle"), QStringLiteral("Default Line Style"), QString::fromUtf8("默认线型"), true);
    addButton(column, QStringLiteral("canvasAiGenerate"), QStringLiteral("AI Generate"), QString::fromUtf8("AI 生成"), false);
    addButton(column, QStringLiteral("canvasStartPresentation"), QStringLiteral("Start Presentation"), QString::fromUtf8("开始演示"), false);
    column->addStretch(1);
    scroll_->setWidget(content_);
    outer->addWidget(scroll_, 1);

    // Below the scrolling part, always in sight.
    auto* foot = new QVBoxLayout;
    foot->setContentsMargins(0, 0, 0, 0);
    foot->setSpacing(2);
    addButton(foot, QStringLiteral("canvasSnap"), QStringLiteral("Snap to Grid"), QString::fromUtf8("吸附网格"), false);
    auto* chip = new CountChip(this);
    chip_ = chip;
    auto* chipTip = new HoverTooltip(QString(), chip, kTooltipDelayMs, this);
    chipTip->setObjectName(QStringLiteral("canvasCountTip"));
    chipTip->setSide(HoverTooltip::Side::right);
    foot->addWidget(chipTip, 0, Qt::AlignHCenter);
    outer->addLayout(foot);

    const auto bind = [this](const char* name, auto call) {
        connect(button(QString::fromLatin1(name)), &QToolButton::clicked, this, call);
    };
    bind("canvasAddNode", [this] { openMenuFor(button(QStringLiteral("canvasAddNode"))); });
    bind("canvasAutoLayout", [this] { openMenuFor(button(QStringLiteral("canvasAutoLayout"))); });
    bind("canvasAlign", [this] { openMenuFor(button(QStringLiteral("canvasAlign"))); });
    bind("canvasLineStyle", [this] { openMenuFor(button(QStringLiteral("canvasLineStyle"))); });
    bind("canvasAddDecoration", [this] {
        if (in_.onAddDecoration) in_.onAddDecoration();
    });
    bind("canvasUndo", [this] {
        if (in_.onUndo) in_.onUndo();
    });
    bind("canvasRedo", [this] {
        if (in_.onRedo) in_.onRedo();
    });
    bind("canvasFit", [this] {
        if (in_.onFitToView) in_.onFitToView();
    });
    bind("canvasAiGenerate", [this] {
        if (in_.onAiGenerate) in_.onAiGenerate();
    });
    bind("canvasStartPresentation", [this] {
        if (in_.onStartPresentation) in_.onStartPresentation();
    });
    bind("canvasSnap", [this] {
        if (in_.onToggleSnapToGrid) in_.onToggleSnapToGrid();
    });
    refresh();
}

QToolButton* CanvasSideToolbar::addButton(QVBoxLayout* column, const QString& name, const QString& en, const QString& zh,
                                          bool menu) {
    Glyph g;
    if (name == u"canvasAddNode") g = plusGlyph;
    else if (name == u"canvasAddDecoration") g = iconGlyph(CanvasIcon::stickyNote);
    else if (name == u"canvasUndo") g = [](QPainter& p, const QRectF& r, const QColor& c) { turnGlyph(p, r, c, false); };
    else if (name == u"canvasRedo") g = [](QPainter& p, const QRectF& r, const QColor& c) { turnGlyph(p, r, c, true); };
    else if (name == u"canvasAutoLayout") g = iconGlyph(CanvasIcon::mosaic);
    else if (name == u"canvasAlign") g = iconGlyph(CanvasIcon::alignLeft);
    else if (name == u"canvasFit") g = iconGlyph(CanvasIcon::fitScreen);
    else if (name == u"canvasLineStyle") g = iconGlyph(CanvasIcon::polyline);
    else if (name == u"canvasAiGenerate") g = iconGlyph(CanvasIcon::sparkle);
    else if (name == u"canvasStartPresentation") g = presentGlyph;
    else g = iconGlyph(CanvasIcon::grid);
    QWidget* owner = column->parentWidget() ? column->parentWidget() : this;
    auto* b = new SideButton(std::move(g), menu, owner);
    b->setObjectName(name);
    const QString text = localizedOrEnglish(en, zh);
    b->setAccessibleName(text);
    if (menu) b->setAccessibleDescription(localizedOrEnglish(QStringLiteral("Opens a menu"), QString::fromUtf8("打开菜单")));
    if (name == u"canvasAddNode") {
        b->iconSize = 20;
        b->enabledOpacity = 0.85;
    }
    b->installEventFilter(this);
    // The bubble beside the button stands in for the toolkit's own tooltip.
    auto* tip = new HoverTooltip(text, b, kTooltipDelayMs, owner);
    tip->setObjectName(name + QStringLiteral("Tip"));
    tip->setSide(HoverTooltip::Side::right);
    column->addWidget(tip, 0, Qt::AlignHCenter);
    return b;
}

QWidget* CanvasSideToolbar::addDivider(QVBoxLayout* column, const QString& name) {
    auto* line = new QWidget(column->parentWidget() ? column->parentWidget() : this);
    line->setObjectName(name);
    line->setFixedSize(36 - 12, 1 + 8);
    line->installEventFilter(this);
    column->addWidget(line, 0, Qt::AlignHCenter);
    return line;
}

QToolButton* CanvasSideToolbar::button(const QString& objectName) const {
    auto* b = findChild<QToolButton*>(objectName);
    return b;
}

QMenu* CanvasSideToolbar::openMenu() const { return menu_ && menu_->isVisible() ? menu_.data() : nullptr; }

QString CanvasSideToolbar::countText(int nodes, int edges) {
    return QStringLiteral("%1 nodes · %2 edges").arg(nodes).arg(edges);
}

void CanvasSideToolbar::setInputs(CanvasSideToolbarInputs inputs) {
    in_ = std::move(inputs);
    refresh();
}

void CanvasSideToolbar::refresh() {
    auto show = [this](const char* name, bool shown, bool enabled) {
        QToolButton* b = button(QString::fromLatin1(name));
        auto* side = static_cast<SideButton*>(b);
        side->ink = in_.inkColor;
        b->setEnabled(enabled);
        // The wrapper goes with its button, so a hidden one takes no room and no Tab stop.
        b->parentWidget()->setVisible(shown);
        b->update();
    };
    show("canvasAddNode", true, !in_.addNodeKinds.isEmpty());
    show("canvasAddDecoration", static_cast<bool>(in_.onAddDecoration), true);
    undoDivider_->setVisible(in_.showUndoRedo);
    show("canvasUndo", in_.showUndoRedo, in_.canUndo);
    show("canvasRedo", in_.showUndoRedo, in_.canRedo);
    show("canvasAutoLayout", true, in_.nodeCount > 0);
    show("canvasAlign", true, in_.selectedNodeCount > 1);
    show("canvasFit", true, in_.nodeCount > 0);
    show("canvasLineStyle", true, true);
    show("canvasAiGenerate", in_.aiAvailable, true);
    show("canvasStartPresentation", static_cast<bool>(in_.onStartPresentation), true);
    show("canvasSnap", true, true);
    auto* snap = static_cast<SideButton*>(button(QStringLiteral("canvasSnap")));
    snap->active = in_.snapToGrid;
    snap->setCheckable(true);
    snap->setChecked(in_.snapToGrid);
    auto* chip = static_cast<CountChip*>(chip_);
    chip->nodes = in_.nodeCount;
    chip->edges = in_.edgeCount;
    chip->ink = in_.inkColor;
    const QString count = countText(in_.nodeCount, in_.edgeCount);
    chip->setAccessibleName(count);
    if (auto* tip = findChild<HoverTooltip*>(QStringLiteral("canvasCountTip"))) tip->setText(count);
    chip->update();
    updateGeometry();
    update();
}

QMenu* CanvasSideToolbar::buildMenu(const QString& name) {
    auto* menu = new QMenu(this);
    menu->setObjectName(name + QStringLiteral("Menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTipsVisible(false);
    const QColor ink = in_.inkColor;
    menu->setStyleSheet(QStringLiteral("QMenu{background:%1;border:1px solid %2;border-radius:8px;padding:4px 0;}"
                                       "QMenu::item{height:36px;padding:0 16px 0 10px;color:%3;font-size:13px;}"
                                       "QMenu::item:selected{background:%4;}"
                                       "QMenu::icon{padding-left:10px;}"
                                       "QMenu::separator{height:1px;background:%2;margin:4px 8px;}")
                            .arg(in_.backgroundColor.name(), withAlpha(ink, 0.12).name(QColor::HexArgb), ink.name(),
                                 withAlpha(ink, 0.08).name(QColor::HexArgb)));
    const QPointer<CanvasSideToolbar> self(this);
    // A choice runs once the menu has closed and given the keyboard back, so what it opens (a
    // card's editor, a dialog) keeps it.
    auto later = [self](std::function<void(CanvasSideToolbar&)> run) {
        return [self, run = std::move(run)] {
            QTimer::singleShot(0, [self, run] {
                if (self) run(*self);
            });
        };
    };
    if (name == u"canvasAddNode") {
        for (const CanvasAddNodeSpec& spec : kCanvasAddNodeSpecs()) {
            if (spec.kind == CanvasAddNodeKind::group || !in_.addNodeKinds.contains(spec.kind)) continue;
            QAction* a = menu->addAction(menuIcon(spec.icon, ink), spec.label());
            connect(a, &QAction::triggered, menu, later([kind = spec.kind](CanvasSideToolbar& t) {
                        if (t.in_.onAddNode) t.in_.onAddNode(kind);
                    }));
        }
    } else if (name == u"canvasAutoLayout") {
        for (const CanvasAutoLayoutSpec& spec : kCanvasAutoLayoutSpecs()) {
            QAction* a = menu->addAction(menuIcon(spec.icon, ink), spec.label());
            connect(a, &QAction::triggered, menu, later([mode = spec.mode](CanvasSideToolbar& t) {
                        if (t.in_.onAutoLayout) t.in_.onAutoLayout(mode);
                    }));
        }
    } else if (name == u"canvasAlign") {
        for (const CanvasAlignSpec& spec : kCanvasAlignSpecs()) {
            QAction* a = menu->addAction(menuIcon(spec.icon, ink), spec.label());
            connect(a, &QAction::triggered, menu, later([mode = spec.mode](CanvasSideToolbar& t) {
                        if (t.in_.onAlign) t.in_.onAlign(mode);
                    }));
        }
    } else if (name == u"canvasLineStyle") {
        for (const CanvasEdgeStyleSpec& spec : kCanvasEdgeStyleSpecs()) {
            // The board's default carries a check mark behind its label.
            const QString label = spec.style == in_.defaultEdgeStyle ? spec.label() + QStringLiteral("\t") + QString::fromUtf8("✓")
                                                                     : spec.label();
            QAction* a = menu->addAction(menuIcon(spec.icon, ink), label);
            a->setData(spec.style);
            connect(a, &QAction::triggered, menu, later([style = spec.style](CanvasSideToolbar& t) {
                        if (t.in_.onDefaultEdgeStyle) t.in_.onDefaultEdgeStyle(style);
                    }));
        }
        menu->addSeparator();
        QAction* all = menu->addAction(menuIcon(CanvasIcon::reset, ink),
                                       localizedOrEnglish(QStringLiteral("Apply default to all edges"),
                                                          QString::fromUtf8("应用默认线型到所有连线")));
        all->setData(QString::fromLatin1(kApplyToAllValue));
        connect(all, &QAction::triggered, menu, later([](CanvasSideToolbar& t) {
                    if (t.in_.onApplyDefaultEdgeStyleToAll) t.in_.onApplyDefaultEdgeStyleToAll();
                }));
    }
    return menu;
}

void CanvasSideToolbar::openMenuFor(QToolButton* b) {
    if (!b || !b->isEnabled()) return;
    if (menu_) menu_->close();
    QMenu* menu = buildMenu(b->objectName());
    menu_ = menu;
    // Over the rail, shifted so that it starts beside it.
    menu->popup(b->mapToGlobal(QPoint(kMenuShift, 0)));
    if (!menu->actions().isEmpty()) menu->setActiveAction(menu->actions().first());
}

bool CanvasSideToolbar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // A button the keyboard reaches is brought into the part of the rail that shows.
        if (auto* w = qobject_cast<QWidget*>(watched); w && content_->isAncestorOf(w)) scroll_->ensureWidgetVisible(w, 0, 4);
    } else if (event->type() == QEvent::Paint && watched->objectName().endsWith(u"Divider")) {
        auto* line = static_cast<QWidget*>(watched);
        QPainter p(line);
        p.fillRect(QRectF(0, 4, line->width(), 1), withAlpha(in_.inkColor, 0.12));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QSize CanvasSideToolbar::sizeHint() const {
    const QMargins m = layout()->contentsMargins();
    int foot = 36 + 2 + 32;
    return QSize(kRailWidth + kShadow, m.top() + content_->sizeHint().height() + 2 + foot + m.bottom());
}

QSize CanvasSideToolbar::minimumSizeHint() const { return QSize(kRailWidth + kShadow, 6 + 36 + 2 + 36 + 2 + 32 + 6); }

void CanvasSideToolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Square on the left, rounded on the right, with a soft shadow to the right.
    auto shape = [](const QRectF& b) {
        QPainterPath path;
        const double rad = 10;
        path.moveTo(b.topLeft());
        path.lineTo(b.right() - rad, b.top());
        path.arcTo(QRectF(b.right() - 2 * rad, b.top(), 2 * rad, 2 * rad), 90, -90);
        path.lineTo(b.right(), b.bottom() - rad);
        path.arcTo(QRectF(b.right() - 2 * rad, b.bottom() - 2 * rad, 2 * rad, 2 * rad), 0, -90);
        path.lineTo(b.bottomLeft());
        path.closeSubpath();
        return path;
    };
    const QRectF rail(0, 0, kRailWidth, height() - 0.5);
    for (int i = kShadow; i >= 1; --i) p.fillPath(shape(rail.adjusted(0, 1, i, -1)), QColor(0, 0, 0, 7));
    const QPainterPath body = shape(rail);
    p.fillPath(body, in_.backgroundColor);
    p.setPen(QPen(withAlpha(in_.inkColor, 0.10), 1));
    p.drawPath(body);
}

}  // namespace skerrow
