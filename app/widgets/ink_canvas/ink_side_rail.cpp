#include "widgets/ink_canvas/ink_side_rail.h"

#include "config/s.h"
#include "core/ink_canvas/ink_overlays.h"
#include "core/ink_canvas/ink_pen_presets.h"
#include "utils/color_utils.h"
#include "widgets/ink_canvas/ink_color_popover.h"
#include "widgets/ink_canvas/ink_popover.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace skerrow {

namespace {

QString t(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(c.alphaF() * a);
    return c;
}

enum class Icon {
    pen, highlighter, pencil, marker, morePens, eraserWhole, eraserPartial, select, fill, text, decoration,
    layersFilled, layersOutline, lasso, rectSelect, fitWidth, fitAll, pan, undo, redo, settings, more, color, width
};

// The rail's icons, drawn in an 18-unit box.
void paintIcon(QPainter& p, Icon icon, const QRectF& b, const QColor& c) {
    p.save();
    p.translate(b.topLeft());
    p.scale(b.width() / 18.0, b.height() / 18.0);
    QPen pen(c, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    auto penShape = [&](double tipWidth) {
        QPainterPath path;
        path.moveTo(3, 15);
        path.lineTo(3 + tipWidth, 11);
        path.lineTo(12, 2.5);
        path.lineTo(15.5, 6);
        path.lineTo(7, 15 - tipWidth);
        path.closeSubpath();
        p.drawPath(path);
    };
    switch (icon) {
        case Icon::pen:
        case Icon::morePens: penShape(1); break;
        case Icon::pencil:
            penShape(1);
            p.drawLine(QPointF(10.5, 4), QPointF(14, 7.5));
            break;
        case Icon::highlighter: {
            p.drawRect(QRectF(6, 2, 6, 9));
            QPainterPath tip;
            tip.moveTo(6, 11);
            tip.lineTo(8, 16);
            tip.lineTo(10, 16);
            tip.lineTo(12, 11);
            p.drawPath(tip);
            break;
        }
        case Icon::marker:
            p.drawLine(QPointF(13, 2), QPointF(8, 9));
            p.drawEllipse(QRectF(3, 9, 6, 6));
            break;
        case Icon::eraserWhole:
            p.drawLine(QPointF(3, 15), QPointF(13, 5));
            p.drawLine(QPointF(12, 2), QPointF(12, 4));
            p.drawLine(QPointF(15, 5), QPointF(13, 5));
            p.drawLine(QPointF(2, 2), QPointF(16, 16));
            break;
        case Icon::eraserPartial: {
            QPainterPath path;
            path.moveTo(2, 12);
            path.lineTo(9, 4);
            path.lineTo(15, 9);
            path.lineTo(9, 16);
            path.lineTo(5, 16);
            path.closeSubpath();
            p.drawPath(path);
            p.drawLine(QPointF(5.5, 8), QPointF(11.5, 13));
            break;
        }
        case Icon::select:
            p.setPen(QPen(c, 1.3, Qt::DashLine));
            p.drawRect(QRectF(2, 2, 11, 11));
            p.setPen(pen);
            p.setBrush(c);
            {
                QPainterPath arrow;
                arrow.moveTo(9, 9);
                arrow.lineTo(16, 12);
                arrow.lineTo(12.5, 13);
                arrow.lineTo(11.5, 16.5);
                arrow.closeSubpath();
                p.drawPath(arrow);
            }
            break;
        case Icon::lasso: {
            QPainterPath loop;
            loop.moveTo(4, 12);
            loop.cubicTo(0, 6, 8, 1, 13, 3);
            loop.cubicTo(18, 5, 16, 12, 10, 12);
            loop.cubicTo(6, 12, 5, 15, 7, 17);
            p.drawPath(loop);
            break;
        }
        case Icon::rectSelect:
            p.setPen(QPen(c, 1.4, Qt::DashLine));
            p.drawRect(QRectF(3, 3, 12, 12));
            break;
        case Icon::fill: {
            QPainterPath bucket;
            bucket.moveTo(3, 8);
            bucket.lineTo(9, 2);
            bucket.lineTo(15, 8);
            bucket.lineTo(9, 14);
            bucket.closeSubpath();
            p.drawPath(bucket);
            p.setBrush(c);
            p.drawEllipse(QRectF(13.5, 12, 3, 4));
            break;
        }
        case Icon::text: {
            QFont f = p.font();
            f.setPixelSize(15);
            f.setBold(true);
            p.setFont(f);
            p.drawText(QRectF(0, 0, 18, 18), Qt::AlignCenter, QStringLiteral("T"));
            break;
        }
        case Icon::decoration:
            p.drawRoundedRect(QRectF(2, 2, 12, 13), 2, 2);
            p.drawLine(QPointF(5, 6), QPointF(11, 6));
            p.drawLine(QPointF(5, 9), QPointF(9, 9));
            p.drawLine(QPointF(11, 16), QPointF(16.5, 10.5));
            break;
        case Icon::layersFilled:
        case Icon::layersOutline: {
            auto sheet = [&](double y, bool filled) {
                QPainterPath d;
                d.moveTo(9, y);
                d.lineTo(16, y + 3.5);
                d.lineTo(9, y + 7);
                d.lineTo(2, y + 3.5);
                d.closeSubpath();
                p.setBrush(filled ? QBrush(c) : QBrush(Qt::NoBrush));
                p.drawPath(d);
            };
            sheet(8, icon == Icon::layersFilled);
            sheet(3, icon == Icon::layersFilled);
            break;
        }
        case Icon::fitWidth:
            p.drawLine(QPointF(2, 9), QPointF(16, 9));
            p.drawLine(QPointF(2, 4), QPointF(2, 14));
            p.drawLine(QPointF(16, 4), QPointF(16, 14));
            break;
        case Icon::fitAll:
            for (const auto& corner : {QPointF(2, 2), QPointF(16, 2), QPointF(2, 16), QPointF(16, 16)}) {
                const double dx = corner.x() < 9 ? 4 : -4, dy = corner.y() < 9 ? 4 : -4;
                p.drawLine(corner, corner + QPointF(dx, 0));
                p.drawLine(corner, corner + QPointF(0, dy));
            }
            p.drawEllipse(QPointF(9, 9), 2, 2);
            break;
        case Icon::pan:
            p.drawLine(QPointF(9, 1.5), QPointF(9, 16.5));
            p.drawLine(QPointF(1.5, 9), QPointF(16.5, 9));
            for (const auto& [a, b2, cc] : {std::tuple{QPointF(6.5, 4), QPointF(9, 1.5), QPointF(11.5, 4)},
                                            std::tuple{QPointF(6.5, 14), QPointF(9, 16.5), QPointF(11.5, 14)},
                                            std::tuple{QPointF(4, 6.5), QPointF(1.5, 9), QPointF(4, 11.5)},
                                            std::tuple{QPointF(14, 6.5), QPointF(16.5, 9), QPointF(14, 11.5)}}) {
                p.drawLine(a, b2);
                p.drawLine(b2, cc);
            }
            break;
        case Icon::undo:
        case Icon::redo: {
            if (icon == Icon::redo) {
                p.translate(18, 0);
                p.scale(-1, 1);
            }
            QPainterPath arc;
            arc.moveTo(4, 7);
            arc.lineTo(11, 7);
            arc.cubicTo(17, 7, 17, 15, 11, 15);
            arc.lineTo(7, 15);
            p.drawPath(arc);
            p.drawLine(QPointF(4, 7), QPointF(7, 4));
            p.drawLine(QPointF(4, 7), QPointF(7, 10));
            break;
        }
        case Icon::settings:
            for (int i = 0; i < 3; ++i) {
                const double y = 4 + i * 5;
                p.drawLine(QPointF(2, y), QPointF(16, y));
                p.setBrush(c);
                p.drawEllipse(QPointF(i == 1 ? 11 : 6, y), 1.8, 1.8);
                p.setBrush(Qt::NoBrush);
            }
            break;
        case Icon::more:
            p.setBrush(c);
            for (double x : {4.0, 9.0, 14.0}) p.drawEllipse(QPointF(x, 9), 1.5, 1.5);
            break;
        case Icon::color:
        case Icon::width: break;
    }
    p.restore();
}

void paintDropTriangle(QPainter& p, const QRectF& box, const QColor& c) {
    // 12 units, 2 from the right and bottom edges; a small filled wedge in its corner.
    const QRectF tri(box.right() - 2 - 12, box.bottom() - 2 - 12, 12, 12);
    QPainterPath path;
    path.moveTo(tri.right() - 5, tri.bottom() - 1);
    path.lineTo(tri.right() - 1, tri.bottom() - 1);
    path.lineTo(tri.right() - 1, tri.bottom() - 5);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
}

// One button of the rail: an icon (or the colour or width chip) in a 36 × 36 rounded box.
class RailButton : public QAbstractButton {
public:
    RailButton(const QString& id, Icon icon, QWidget* parent) : QAbstractButton(parent), icon_(icon) {
        setObjectName(QStringLiteral("inkRail_") + id);
        setProperty("railId", id);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    }
    void setLabel(const QString& text) {
        // Only a new text: each accessible name set is an event for screen readers, and the
        // rail follows every point of a stroke being drawn.
        if (text == this->text()) return;
        setText(text);
        setToolTip(text);
        setAccessibleName(text);
    }
    void setLook(QColor ink, QColor paper, double activeAlpha) {
        ink_ = ink;
        paper_ = paper;
        activeAlpha_ = activeAlpha;
        update();
    }
    void setActive(bool on) {
        if (active_ == on) return;
        active_ = on;
        setCheckable(true);
        setChecked(on);
        update();
    }
    void setIcon(Icon icon) {
        if (icon_ == icon) return;
        icon_ = icon;
        update();
    }
    void setPopover(bool on) { popover_ = on; }
    void setBadge(bool on) { badge_ = on; }
    void setChip(quint32 argb, double width) {
        if (chipColor_ == argb && chipWidth_ == width) return;
        chipColor_ = argb;
        chipWidth_ = width;
        update();
    }
    QSize sizeHint() const override { return {40, 38}; }

protected:
    void focusInEvent(QFocusEvent* e) override {
        QAbstractButton::focusInEvent(e);
        // The block moves the keyboard along the rail itself, so the rail's scroll area never
        // sees the Tab: the button with the keyboard is scrolled into the rail's view here.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                area->ensureWidgetVisible(this, 0, 4);
                break;
            }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(2, 1, 36, 36);
        const bool on = isEnabled();
        if (active_ && on) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(ink_, activeAlpha_));
            p.drawRoundedRect(box, 6, 6);
        }
        if (hasFocus()) {
            p.setPen(QPen(withAlpha(ink_, 0.8), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
        }
        const QColor iconColor = withAlpha(ink_, !on ? 0.28 : active_ ? 0.95 : 0.75);
        const QRectF iconBox(box.center().x() - 9, box.center().y() - 9, 18, 18);
        if (icon_ == Icon::color || icon_ == Icon::width) {
            p.setOpacity(on ? 1 : 0.45);
            const QRectF chip(box.center().x() - 14, box.center().y() - 14, 28, 28);
            if (icon_ == Icon::color) {
                p.setPen(QPen(withAlpha(ink_, 0.35), 1));
                p.setBrush(QColor::fromRgba(chipColor_));
                p.drawEllipse(chip.adjusted(4, 4, -4, -4));
            } else {
                p.translate(chip.topLeft());
                InkWidthChipPainter{std::clamp(chipWidth_, 0.5, 16.0), QColor::fromRgba(chipColor_)}.paint(p, chip.size());
                p.resetTransform();
            }
            p.setOpacity(1);
            paintDropTriangle(p, QRectF(0, 1, 40, 36), withAlpha(ink_, on ? 0.65 : 0.28));
            return;
        }
        paintIcon(p, icon_, iconBox, iconColor);
        if (badge_) {
            const QRectF badge(iconBox.right() + 1 - 11, iconBox.bottom() + 1 - 11, 11, 11);
            p.setPen(QPen(iconColor, 0.8));
            p.setBrush(paper_);
            p.drawEllipse(badge);
            p.setPen(QPen(iconColor, 1.2));
            p.drawLine(QPointF(badge.center().x() - 2.5, badge.center().y()), QPointF(badge.center().x() + 2.5, badge.center().y()));
            p.drawLine(QPointF(badge.center().x(), badge.center().y() - 2.5), QPointF(badge.center().x(), badge.center().y() + 2.5));
        }
        if (popover_) paintDropTriangle(p, box, iconColor);
    }

private:
    Icon icon_;
    QColor ink_ = Qt::black;
    QColor paper_ = Qt::white;
    double activeAlpha_ = 0.12;
    bool active_ = false;
    bool popover_ = false;
    bool badge_ = false;
    quint32 chipColor_ = 0xFF111111u;
    double chipWidth_ = 2.5;
};

class RailDivider : public QWidget {
public:
    explicit RailDivider(QWidget* parent) : QWidget(parent) { setFixedSize(40, 9); }
    void setInk(QColor ink) {
        ink_ = ink;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(6, 4, width() - 12, 1), withAlpha(ink_, 0.22));
    }

private:
    QColor ink_ = Qt::black;
};

// An arrow across one end of the rail while its tools do not all fit: a press (held, it
// repeats) scrolls the tools by most of the rail's height, so the pointer reaches every one.
// It never takes the keyboard: Tab reaches every tool, and the rail scrolls to the one it holds.
class RailScroller : public QAbstractButton {
public:
    static constexpr int kHeight = 16;
    RailScroller(bool down, QWidget* parent) : QAbstractButton(parent), down_(down) {
        setObjectName(down ? QStringLiteral("inkRailScrollDown") : QStringLiteral("inkRailScrollUp"));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAutoRepeat(true);
        setAutoRepeatDelay(400);
        setAutoRepeatInterval(250);
        const QString label = down ? t("Scroll tools down", "向下滚动工具") : t("Scroll tools up", "向上滚动工具");
        setText(label);
        setToolTip(label);
        setAccessibleName(label);
        hide();
    }
    void setLook(QColor ink, QColor chrome) {
        ink_ = ink;
        chrome_ = chrome;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), chrome_);
        p.fillRect(QRectF(6, down_ ? 0 : height() - 1, width() - 12, 1), withAlpha(ink_, 0.22));
        const QColor c = withAlpha(ink_, !isEnabled() ? 0.28 : isDown() || underMouse() ? 0.95 : 0.75);
        p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double cx = width() / 2.0, cy = height() / 2.0, dy = down_ ? 2.5 : -2.5;
        p.drawPolyline(QPolygonF{QPointF(cx - 5, cy - dy), QPointF(cx, cy + dy), QPointF(cx + 5, cy - dy)});
    }
    void enterEvent(QEnterEvent* e) override {
        QAbstractButton::enterEvent(e);
        update();
    }
    void leaveEvent(QEvent* e) override {
        QAbstractButton::leaveEvent(e);
        update();
    }

private:
    bool down_;
    QColor ink_ = Qt::black;
    QColor chrome_ = Qt::white;
};

// The rail as one group of its tools and its arrows: a scroll area's own accessible lists only
// its view and scroll bars, so the arrows at its ends were hidden from screen readers.
QAccessibleInterface* railAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("skerrow::InkSideRail") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Client);
    return nullptr;
}

// One entry of the more-pens or nib menu.
class MenuEntry : public QAbstractButton {
public:
    MenuEntry(QWidget* parent, QColor ink, int height) : QAbstractButton(parent), ink_(ink), height_(height) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    std::optional<quint32> dot;
    std::optional<Icon> icon;
    QString trailing;
    bool selected = false;
    QSize sizeHint() const override { return {240, height_}; }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            click();
            return;
        }
        if (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) {
            QList<QAbstractButton*> entries;
            for (QObject* o : parentWidget()->children())
                if (auto* b = qobject_cast<QAbstractButton*>(o)) entries.append(b);
            const qsizetype at = entries.indexOf(this);
            const qsizetype n = entries.size();
            if (n > 0) entries[(at + (e->key() == Qt::Key_Down ? 1 : n - 1)) % n]->setFocus(Qt::TabFocusReason);
            return;
        }
        QAbstractButton::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hasFocus() || underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(ink_, 0.08));
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 6, 6);
        }
        double x = 12;
        const double cy = height() / 2.0;
        if (dot) {
            p.setPen(QPen(withAlpha(ink_, 0.25), 0.5));
            p.setBrush(QColor::fromRgba(*dot));
            p.drawEllipse(QRectF(x, cy - 8, 16, 16));
            x += 16 + 8;
        }
        if (icon) {
            if (*icon == Icon::color) {
                p.setPen(Qt::NoPen);
                p.setBrush(withAlpha(ink_, 0.85));
                p.drawEllipse(QRectF(x, cy - 7.5, 15, 15));
            } else {
                paintIcon(p, *icon, QRectF(x, cy - 7.5, 15, 15), withAlpha(ink_, 0.75));
            }
            x += 15 + 8;
        }
        QFont f = font();
        f.setPointSizeF(9.5);
        f.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        p.setFont(f);
        p.setPen(withAlpha(ink_, 0.95));
        double right = width() - 12;
        if (selected) {
            p.setPen(QPen(withAlpha(ink_, 0.7), 1.6));
            p.drawLine(QPointF(right - 12, cy), QPointF(right - 8, cy + 4));
            p.drawLine(QPointF(right - 8, cy + 4), QPointF(right, cy - 5));
            right -= 14 + 6;
        }
        if (!trailing.isEmpty()) {
            QFont small = font();
            small.setPointSizeF(7.5);
            p.setFont(small);
            p.setPen(withAlpha(ink_, 0.45));
            const double w = QFontMetricsF(small).horizontalAdvance(trailing);
            p.drawText(QRectF(right - w, 0, w, height()), Qt::AlignVCenter, trailing);
            right -= w + 8;
            p.setFont(f);
        }
        p.setPen(withAlpha(ink_, 0.95));
        const QString shown = QFontMetricsF(f).elidedText(text(), Qt::ElideRight, right - x);
        p.drawText(QRectF(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }

private:
    QColor ink_;
    int height_;
};

// The column's items of one kind. Not findChildren: these classes have no meta-object of their
// own, so qobject_cast would take any button or widget for them.
template <typename T>
QList<T*> itemsOf(QWidget* column) {
    QList<T*> out;
    for (QObject* o : column->children())
        if (auto* t = dynamic_cast<T*>(o)) out.append(t);
    return out;
}

Icon iconForPreset(const InkPenPreset& p) {
    switch (p.tool) {
        case InkTool::pencil: return Icon::pencil;
        case InkTool::marker: return Icon::marker;
        case InkTool::highlighter: return Icon::highlighter;
        default: return Icon::pen;
    }
}

QString selectModeLabel(bool lasso) { return lasso ? t("Lasso select", "套索框选") : t("Rectangle select", "矩形框选"); }

bool showsColorChip(InkTool tool) { return inkToolHasPrefs(tool); }

bool showsWidthChip(InkTool tool) {
    return tool == InkTool::pen || tool == InkTool::pencil || tool == InkTool::marker || tool == InkTool::highlighter;
}

}  // namespace

QString inkLabelForPenTool(InkTool tool) {
    switch (tool) {
        case InkTool::pen: return t("Pen", "画笔");
        case InkTool::highlighter: return t("Highlighter", "荧光笔");
        case InkTool::eraserVector:
        case InkTool::eraserPixel: return t("Eraser", "橡皮");
        case InkTool::pencil: return t("Pencil", "铅笔");
        case InkTool::marker: return t("Marker", "马克笔");
        case InkTool::select: return t("Select", "选择");
        case InkTool::fill: return t("Fill", "填充");
        case InkTool::text: return t("Text", "文字");
        case InkTool::sticker: return t("Decoration", "装饰");
    }
    return {};
}

double inkActiveAlphaForPaper(const QColor& paper) { return QVisLightColor(paper) ? 0.12 : 0.2; }

InkSideRail::InkSideRail(std::shared_ptr<InkCanvasState> state, QWidget* parent)
    : QScrollArea(parent), state_(std::move(state)) {
    static const bool registered = [] {
        QAccessible::installFactory(railAccessibleFactory);
        return true;
    }();
    Q_UNUSED(registered);
    setObjectName(QStringLiteral("inkSideRail"));
    setAccessibleName(t("Drawing tools", "绘图工具"));
    setFixedWidth(kWidth);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus);
    column_ = new QWidget;
    column_->setObjectName(QStringLiteral("inkSideRailColumn"));
    lay_ = new QVBoxLayout(column_);
    lay_->setContentsMargins(2, 4, 1, 4);
    lay_->setSpacing(0);
    setWidget(column_);
    build();
    connect(state_.get(), &InkCanvasState::changed, this, &InkSideRail::refresh);
    auto* up = new RailScroller(false, this);
    auto* down = new RailScroller(true, this);
    scrollUp_ = up;
    scrollDown_ = down;
    const auto step = [this](int sign) {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() + sign * std::max(38, bar->pageStep() - 38));
    };
    connect(up, &QAbstractButton::clicked, this, [step] { step(-1); });
    connect(down, &QAbstractButton::clicked, this, [step] { step(1); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &InkSideRail::placeScrollers);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &InkSideRail::placeScrollers);
    setPaperColor(paper_);
}

void InkSideRail::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    placeScrollers();
}

void InkSideRail::placeScrollers() {
    if (!scrollUp_ || !scrollDown_) return;
    // Both arrows stand while the tools overflow, so the room they take never decides whether
    // they are needed.
    const QRect c = contentsRect();
    const bool over = column_->sizeHint().height() > c.height();
    const int m = over ? RailScroller::kHeight : 0;
    if (viewportMargins() != QMargins(0, m, 0, m)) setViewportMargins(0, m, 0, m);
    scrollUp_->setGeometry(c.left(), c.top(), c.width(), m);
    scrollDown_->setGeometry(c.left(), c.bottom() + 1 - m, c.width(), m);
    scrollUp_->setVisible(over);
    scrollDown_->setVisible(over);
    const QScrollBar* bar = verticalScrollBar();
    scrollUp_->setEnabled(over && bar->value() > bar->minimum());
    scrollDown_->setEnabled(over && bar->value() < bar->maximum());
    if (over) {
        scrollUp_->raise();
        scrollDown_->raise();
    }
}

QAbstractButton* InkSideRail::scroller(bool down) const { return down ? scrollDown_ : scrollUp_; }

void InkSideRail::setPaperColor(const QColor& paper) {
    paper_ = paper;
    const QColor ink = QVgetHighContrastInkColor(paper);
    // The chrome: the paper a shade towards the ink, with a thin ink line on the right.
    const QColor chrome = QVisLightColor(paper) ? paper.darker(104) : paper.lighter(115);
    setStyleSheet(QStringLiteral("#inkSideRail { background: %1; border-right: 1px solid %2; }"
                                 " #inkSideRailColumn { background: %1; }")
                      .arg(chrome.name(), inkCss(ink, 0.15)));
    const double a = inkActiveAlphaForPaper(paper);
    for (auto* b : itemsOf<RailButton>(column_))
        b->setLook(ink, paper, b->property("railId").toString() == QLatin1String("selectMode") ? 0.12 : a);
    for (auto* d : itemsOf<RailDivider>(column_)) d->setInk(ink);
    for (QAbstractButton* b : {scrollUp_, scrollDown_})
        if (auto* r = static_cast<RailScroller*>(b)) r->setLook(ink, chrome);
}

void InkSideRail::build() {
    auto add = [this](const QString& id, Icon icon, std::function<void(RailButton*)> act) {
        auto* b = new RailButton(id, icon, column_);
        lay_->addWidget(b, 0, Qt::AlignHCenter);
        connect(b, &QAbstractButton::clicked, this, [b, act = std::move(act)] { act(b); });
        return b;
    };
    // A popover button opens on the press, where the pointer went down (the keyboard: beside it).
    auto addPopover = [this](const QString& id, Icon icon, std::function<void(QPoint)> open) {
        auto* b = new RailButton(id, icon, column_);
        b->setPopover(true);
        lay_->addWidget(b, 0, Qt::AlignHCenter);
        connect(b, &QAbstractButton::pressed, this, [this, b, open = std::move(open)] {
            const QPoint at = pressPoint(b);
            // After the press is handled: the popup must not take this very press.
            QTimer::singleShot(0, this, [b, at, open] {
                b->setDown(false);
                open(at);
            });
        });
        return b;
    };
    auto divider = [this](const QString& id) {
        auto* d = new RailDivider(column_);
        d->setObjectName(QStringLiteral("inkRailDivider_") + id);
        lay_->addWidget(d, 0, Qt::AlignHCenter);
    };
    for (InkTool tool : {InkTool::pen, InkTool::highlighter}) {
        RailButton* b = add(tool == InkTool::pen ? QStringLiteral("pen") : QStringLiteral("highlighter"),
                            tool == InkTool::pen ? Icon::pen : Icon::highlighter, [this, tool](RailButton* btn) {
                                if (btn->property("longPressed").toBool()) {
                                    btn->setProperty("longPressed", false);
                                    return;
                                }
                                state_->tapRailPen(tool);
                            });
        b->setLabel(inkLabelForPenTool(tool));
        // A long press (or the menu key) opens the nib menu.
        auto* hold = new QTimer(b);
        hold->setSingleShot(true);
        hold->setInterval(500);
        connect(b, &QAbstractButton::pressed, hold, [hold] {
            if (QGuiApplication::mouseButtons() != Qt::NoButton) hold->start();
        });
        connect(b, &QAbstractButton::released, hold, &QTimer::stop);
        connect(hold, &QTimer::timeout, this, [this, b, tool] {
            b->setProperty("longPressed", true);
            openNibMenu(tool, b);
        });
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(b, &QWidget::customContextMenuRequested, this, [this, b, tool] { openNibMenu(tool, b); });
    }
    RailButton* more = add(QStringLiteral("morePens"), Icon::morePens, [this](RailButton*) { openMorePensMenu(); });
    more->setBadge(true);
    more->setLabel(t("More pens", "更多笔具"));
    divider(QStringLiteral("pens"));
    RailButton* color = addPopover(QStringLiteral("color"), Icon::color, [this](QPoint at) { openColorPopover(at); });
    color->setLabel(t("Color", "颜色"));
    RailButton* width = addPopover(QStringLiteral("width"), Icon::width, [this](QPoint at) { openWidthPopover(at); });
    width->setLabel(t("Width", "画笔宽度"));
    divider(QStringLiteral("chips"));
    auto toggleBack = [this](InkTool tool) { return [this, tool](RailButton*) { state_->setTool(state_->tool() == tool ? InkTool::pen : tool); }; };
    add(QStringLiteral("eraserVector"), Icon::eraserWhole, toggleBack(InkTool::eraserVector))->setLabel(t("Whole stroke", "整笔"));
    add(QStringLiteral("eraserPixel"), Icon::eraserPartial, toggleBack(InkTool::eraserPixel))->setLabel(t("Partial", "局部"));
    divider(QStringLiteral("erasers"));
    add(QStringLiteral("select"), Icon::select, [this](RailButton*) {
        state_->clearSelection();
        state_->setTool(state_->tool() == InkTool::select ? InkTool::pen : InkTool::select);
    });
    // Shown with the select tool only; its active look keeps 0.12 on every paper.
    add(QStringLiteral("selectMode"), Icon::lasso, [this](RailButton*) { state_->setLassoSelect(!state_->lassoSelect()); });
    add(QStringLiteral("fill"), Icon::fill, toggleBack(InkTool::fill))->setLabel(t("Fill", "填充"));
    add(QStringLiteral("text"), Icon::text, toggleBack(InkTool::text))->setLabel(t("Text", "文字"));
    add(QStringLiteral("decoration"), Icon::decoration, [this](RailButton*) {
        if (actions_.openSticker) actions_.openSticker();
    })->setLabel(t("Decoration", "装饰"));
    divider(QStringLiteral("tools"));
    addPopover(QStringLiteral("layers"), Icon::layersFilled, [this](QPoint at) {
        if (actions_.openLayers) actions_.openLayers(at);
    })->setLabel(t("Layers", "图层"));
    divider(QStringLiteral("layers"));
    add(QStringLiteral("fitWidth"), Icon::fitWidth, [this](RailButton*) { state_->fitToWidth(); })->setLabel(t("Fit width", "适合宽度"));
    add(QStringLiteral("fitAll"), Icon::fitAll, [this](RailButton*) { state_->resetView(); })->setLabel(t("Fit all", "适应全部"));
    add(QStringLiteral("pan"), Icon::pan, [this](RailButton*) { state_->setNavMode(!state_->navMode()); })
        ->setLabel(t("Pan mode", "平移模式"));
    divider(QStringLiteral("view"));
    add(QStringLiteral("undo"), Icon::undo, [this](RailButton*) { state_->undo(); })->setLabel(t("Undo last stroke", "撤销上一笔"));
    add(QStringLiteral("redo"), Icon::redo, [this](RailButton*) { state_->redo(); })
        ->setLabel(t("Redo last undone stroke", "恢复已撤销的一笔"));
    divider(QStringLiteral("history"));
    if (true) {
        RailButton* settings = addPopover(QStringLiteral("settings"), Icon::settings, [this](QPoint at) {
            if (actions_.openSettings) actions_.openSettings(at);
        });
        settings->setLabel(t("Drawing settings", "画板设置"));
    }
    addPopover(QStringLiteral("more"), Icon::more, [this](QPoint at) {
        if (actions_.openMore) actions_.openMore(at);
    })->setLabel(t("More", "更多"));
    lay_->addStretch(1);
    refresh();
}

void InkSideRail::refresh() {
    const bool enabled = state_->phase() == InkLoadPhase::ready;
    const InkTool tool = state_->tool();
    const InkPenToolState& pens = state_->penTools();
    const InkToolPrefs prefs = pens.prefsFor(tool);
    bool anyHidden = false;
    for (const InkLayer& l : state_->effectiveLayers()) anyHidden = anyHidden || !l.visible;
    for (auto* b : itemsOf<RailButton>(column_)) {
        const QString id = b->property("railId").toString();
        bool active = false;
        bool on = enabled;
        bool shown = true;
        if (id == QLatin1String("pen")) active = pens.isRailPenToolActive(InkTool::pen);
        else if (id == QLatin1String("highlighter")) active = pens.isRailPenToolActive(InkTool::highlighter);
        else if (id == QLatin1String("morePens")) active = pens.isMorePensActive();
        else if (id == QLatin1String("color")) {
            shown = showsColorChip(tool);
            b->setChip(prefs.color, prefs.width);
        } else if (id == QLatin1String("width")) {
            shown = showsWidthChip(tool);
            b->setChip(prefs.color, prefs.width);
        } else if (id == QLatin1String("eraserVector")) active = tool == InkTool::eraserVector;
        else if (id == QLatin1String("eraserPixel")) active = tool == InkTool::eraserPixel;
        else if (id == QLatin1String("select")) {
            active = tool == InkTool::select;
            b->setLabel(t("Select", "选择") + QStringLiteral(" · ") + selectModeLabel(state_->lassoSelect()));
        } else if (id == QLatin1String("selectMode")) {
            shown = tool == InkTool::select;
            active = state_->lassoSelect();
            b->setIcon(state_->lassoSelect() ? Icon::lasso : Icon::rectSelect);
            b->setLabel(selectModeLabel(state_->lassoSelect()));
        } else if (id == QLatin1String("fill")) active = tool == InkTool::fill;
        else if (id == QLatin1String("text")) active = tool == InkTool::text;
        else if (id == QLatin1String("pan")) active = state_->navMode();
        else if (id == QLatin1String("undo")) on = enabled && state_->canUndo();
        else if (id == QLatin1String("redo")) on = enabled && state_->canRedo();
        else if (id == QLatin1String("layers")) b->setIcon(anyHidden ? Icon::layersOutline : Icon::layersFilled);
        b->setActive(active);
        if (!active && b->isCheckable()) b->setChecked(false);
        b->setEnabled(on);
        b->setVisible(shown);
    }
    if (QWidget* d = column_->findChild<QWidget*>(QStringLiteral("inkRailDivider_chips"))) d->setVisible(showsColorChip(tool));
    // The chips and the select mode come and go: the column's height with them.
    placeScrollers();
}

QList<QWidget*> InkSideRail::tabStops() const {
    QList<QWidget*> out;
    for (int i = 0; i < lay_->count(); ++i)
        if (auto* b = qobject_cast<QAbstractButton*>(lay_->itemAt(i)->widget()); b && b->isEnabled() && !b->isHidden())
            out.append(b);
    return out;
}

QAbstractButton* InkSideRail::button(const QString& id) const {
    return column_->findChild<QAbstractButton*>(QStringLiteral("inkRail_") + id);
}

QPoint InkSideRail::pressPoint(QAbstractButton* b) const {
    if (QGuiApplication::mouseButtons() != Qt::NoButton) return QCursor::pos();
    return b->mapToGlobal(QPoint(b->width() + 4, 0));
}

InkPopover* openInkToolColorPopover(QWidget* owner, const std::shared_ptr<InkCanvasState>& state, const QColor& paper,
                                    QPoint globalPos, std::function<void()> eyedropper) {
    if (state->phase() != InkLoadPhase::ready || !inkToolHasPrefs(state->tool())) return nullptr;
    const quint32 initial = state->penTools().prefsFor(state->tool()).color;
    QPointer<QWidget> alive(owner);
    InkRecentColors* recent = state->storage() ? state->storage()->recentColors() : nullptr;
    return showInkColorPopover(
        owner, globalPos, initial, paper, recent, [state](quint32 argb) { state->setToolColor(argb); },
        [alive, state, eyedropper = std::move(eyedropper)](std::optional<InkColorPickResult> r) {
            if (!r || !alive) return;
            if (r->eyedropper) {
                if (eyedropper) eyedropper();
                return;
            }
            if (r->argb) state->setToolColor(*r->argb);
        });
}

InkPopover* openInkToolWidthPopover(QWidget* owner, const std::shared_ptr<InkCanvasState>& state, const QColor& paper,
                                    QPoint globalPos) {
    if (state->phase() != InkLoadPhase::ready) return nullptr;
    const InkToolPrefs prefs = state->penTools().prefsFor(state->tool());
    return showInkWidthPopover(owner, globalPos, prefs.color, paper, prefs.width, [state](std::optional<double> w) {
        if (w) state->setToolWidth(*w);
    });
}

InkPopover* openInkMorePensMenu(QWidget* owner, const std::shared_ptr<InkCanvasState>& state, const QColor& paper,
                                QPoint globalPos) {
    if (state->phase() != InkLoadPhase::ready) return nullptr;
    auto* pop = new InkPopover(paper, owner, t("More pens", "更多笔具"));
    auto* list = new QWidget(pop);
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(4, 6, 4, 6);
    col->setSpacing(0);
    const QColor ink = pop->ink();
    for (const InkPenPreset& preset : inkPenPresets()) {
        auto* e = new MenuEntry(list, ink, 34);
        e->setObjectName(QStringLiteral("inkPreset_") + preset.id);
        e->setText(preset.displayName());
        e->dot = preset.color;
        e->icon = iconForPreset(preset);
        e->trailing = preset.widthText();
        e->selected = state->penTools().isPresetSelected(preset);
        e->setAccessibleName(preset.displayName() + QStringLiteral(" ") + preset.widthText());
        e->setCheckable(true);
        e->setChecked(e->selected);
        col->addWidget(e);
        QObject::connect(e, &QAbstractButton::clicked, pop, [state, pop, id = preset.id] {
            state->pickPenPreset(id);
            pop->close();
        });
    }
    list->setMinimumWidth(220);
    list->setMaximumWidth(260);
    pop->setContent(list);
    QWidget* win = owner ? owner->window() : nullptr;
    pop->setMaximumHeight(int(InkPenToolState::morePensMenuMaxHeight(win ? win->height() : 600)));
    pop->popupAt(globalPos);
    return pop;
}

InkPopover* showInkMoreActionsPopover(QWidget* owner, QPoint globalPos, const QColor& paper, bool hasContent,
                                      std::function<void(QPoint)> exportMenu, std::function<void()> clear) {
    auto* pop = new InkPopover(paper, owner, t("More", "更多"));
    auto* list = new QWidget(pop);
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(4, 6, 4, 6);
    col->setSpacing(0);
    auto entry = [&](const QString& name, const QString& text, std::function<void(QPoint)> act) {
        auto* e = new MenuEntry(list, pop->ink(), 36);
        e->setObjectName(name);
        e->setText(text);
        e->setAccessibleName(text);
        // Nothing to export or clear on an empty drawing.
        e->setEnabled(hasContent);
        col->addWidget(e);
        QObject::connect(e, &QAbstractButton::clicked, pop, [pop, e, act = std::move(act)] {
            const QPoint at = e->mapToGlobal(QPoint(e->width(), 0));
            pop->close();
            if (act) act(at);
        });
    };
    entry(QStringLiteral("inkMoreExport"), t("Export drawing", "导出画板"), std::move(exportMenu));
    entry(QStringLiteral("inkMoreClear"), t("Clear", "清空"), [clear = std::move(clear)](QPoint) {
        if (clear) clear();
    });
    list->setMinimumWidth(200);
    pop->setContent(list);
    pop->popupAt(globalPos);
    if (!hasContent) {
        // Both rows disabled: the card itself holds the keyboard, so Escape closes it.
        pop->setFocusPolicy(Qt::StrongFocus);
        pop->setFocus(Qt::PopupFocusReason);
    }
    return pop;
}

QIcon inkChipIcon(bool colorChip, quint32 argb, double width, const QColor& ink) {
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pm(QSize(28, 28) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (colorChip) {
        p.setPen(QPen(withAlpha(ink, 0.35), 1));
        p.setBrush(QColor::fromRgba(argb));
        p.drawEllipse(QRectF(4, 4, 20, 20));
    } else {
        InkWidthChipPainter{std::clamp(width, 0.5, 16.0), QColor::fromRgba(argb)}.paint(p, QSizeF(28, 28));
    }
    p.end();
    return QIcon(pm);
}

void InkSideRail::openColorPopover(QPoint globalPos) {
    QPointer<InkSideRail> self(this);
    if (InkPopover* pop = openInkToolColorPopover(this, state_, paper_, globalPos, [self] {
            if (self && self->actions_.activateEyedropper) self->actions_.activateEyedropper();
        }))
        popover_ = pop;
}

void InkSideRail::openWidthPopover(QPoint globalPos) {
    if (InkPopover* pop = openInkToolWidthPopover(this, state_, paper_, globalPos)) popover_ = pop;
}

void InkSideRail::openMorePensMenu() {
    QAbstractButton* anchor = button(QStringLiteral("morePens"));
    if (InkPopover* pop = openInkMorePensMenu(this, state_, paper_,
                                              anchor ? anchor->mapToGlobal(QPoint(anchor->width(), 0)) : QCursor::pos()))
        popover_ = pop;
}

void InkSideRail::openNibMenu(InkTool tool, QAbstractButton* anchor) {
    if (state_->phase() != InkLoadPhase::ready || inkNibsFor(tool).isEmpty()) return;
    auto* pop = new InkPopover(paper_, this, t("Nib", "笔尖"));
    auto* list = new QWidget(pop);
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(4, 6, 4, 6);
    for (InkNib nib : inkNibsFor(tool)) {
        auto* e = new MenuEntry(list, pop->ink(), 32);
        e->setText(inkNibLabel(nib));
        e->setAccessibleName(inkNibLabel(nib));
        e->icon = Icon::color;  // a filled circle
        col->addWidget(e);
        // The round tip is the only nib and always in use: choosing it changes nothing.
        connect(e, &QAbstractButton::clicked, pop, &QWidget::close);
    }
    list->setMinimumWidth(180);
    pop->setContent(list);
    popover_ = pop;
    pop->popupAt(anchor->mapToGlobal(QPoint(anchor->width(), 0)));
}

}  // namespace skerrow
