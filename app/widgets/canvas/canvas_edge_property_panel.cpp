#include "widgets/canvas/canvas_edge_property_panel.h"

#include "config/s.h"
#include "core/canvas/canvas_menu_specs.h"
#include "utils/color_utils.h"
#include "widgets/canvas/canvas_icons.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace skerrow {

namespace {
using I = CanvasIcon;
// A control may be rebuilt away from inside its own click: it goes later, unseen.
void retire(QWidget* w) {
    w->setProperty("gone", true);
    w->hide();
    w->deleteLater();
}
QString tr2(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

// A segment, a toggle chip or an icon chip: text or an icon, drawn filled when chosen.
class Segment : public QAbstractButton {
public:
    Segment(const QString& name, std::optional<I> icon, bool selected, QColor ink, QWidget* parent)
        : QAbstractButton(parent), icon_(icon), selected_(selected), ink_(ink) {
        setText(name);
        setAccessibleName(name);
        if (icon) setToolTip(name);
        setCheckable(false);
        setFixedHeight(28);
        setMinimumWidth(28);
        setFocusPolicy(Qt::TabFocus);  // a click leaves the keys with the board
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    bool selected() const { return selected_; }
    bool showsText = true;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(withOpacity(ink_, selected_ ? 0.45 : (underMouse() || hasFocus()) ? 0.25 : 0.12), selected_ ? 1.3 : 1));
        p.setBrush(withOpacity(ink_, selected_ ? 0.12 : 0.0));
        p.drawRoundedRect(r, 6, 6);
        const QColor fg = withOpacity(ink_, selected_ ? 0.95 : 0.6);
        double x = r.left() + 6;
        if (icon_) {
            const bool alone = !showsText;
            const QRectF box = alone ? QRectF(r.center().x() - 8, r.center().y() - 8, 16, 16) : QRectF(x, r.center().y() - 8, 16, 16);
            paintCanvasIcon(p, *icon_, box, fg);
            x += 20;
            if (alone) return;
        }
        QFont f = font();
        f.setPixelSize(12);
        f.setBold(selected_);
        p.setFont(f);
        p.setPen(fg);
        p.drawText(QRectF(icon_ ? x : r.left(), r.top(), icon_ ? r.right() - x : r.width(), r.height()),
                   Qt::AlignVCenter | (icon_ ? Qt::AlignLeft : Qt::AlignHCenter), text());
    }

private:
    std::optional<I> icon_;
    bool selected_;
    QColor ink_;
};

QLabel* caption(const QString& text, QColor ink, bool header, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(header ? 13 : 11);
    f.setWeight(header ? QFont::DemiBold : QFont::Normal);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, withOpacity(ink, header ? 0.9 : 0.55));
    l->setPalette(pal);
    return l;
}

QWidget* divider(QColor ink, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, withOpacity(ink, 0.08));
    line->setPalette(pal);
    return line;
}
}  // namespace

CanvasEdgePropertyPanel::CanvasEdgePropertyPanel(QWidget* parent) : QWidget(parent) {
    setAccessibleName(tr2("Edge properties", "连线属性"));
    setFixedWidth(kWidth);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(6);
}

void CanvasEdgePropertyPanel::setModel(CanvasEdgePanelModel model) {
    model_ = std::move(model);
    const CanvasEdge& e = model_.edge;
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                            .arg(e.id, e.arrowMode.value_or(QString()), e.style.value_or(QStringLiteral("-")),
                                 model_.defaultEdgeStyle.value_or(QStringLiteral("-")))
                            .arg(e.strokeWidth.value_or(-1))
                            .arg(e.dashed.value_or(false))
                            .arg(model_.inkColor.rgba())
                            .arg(tr2("Thin", "细"));
    if (key == key_) return;
    key_ = key;
    rebuild();
}

void CanvasEdgePropertyPanel::rebuild() {
    auto* v = static_cast<QVBoxLayout*>(layout());
    while (QLayoutItem* item = v->takeAt(0)) {
        if (QWidget* w = item->widget()) retire(w);
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (QWidget* w = inner->widget()) retire(w);
                delete inner;
            }
        }
        delete item;
    }
    const QColor ink = model_.inkColor;
    const CanvasEdge& e = model_.edge;
    auto addRow = [&](auto build) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        build(row);
        v->addLayout(row);
    };
    v->addWidget(caption(tr2("Edge properties", "连线属性"), ink, true, this));
    v->addWidget(caption(tr2("Line width", "线粗"), ink, false, this));
    const double width = e.strokeWidth.value_or(1.5);
    addRow([&](QHBoxLayout* row) {
        const struct {
            const char *en, *zh;
            double value;
        } widths[] = {{"Thin", "细", 1.0}, {"Medium", "中", 1.5}, {"Thick", "粗", 3.0}};
        for (const auto& w : widths) {
            auto* s = new Segment(tr2(w.en, w.zh), std::nullopt, width == w.value, ink, this);
            connect(s, &QAbstractButton::clicked, this, [this, value = w.value] {
                if (model_.onStrokeWidth) model_.onStrokeWidth(value);
            });
            row->addWidget(s);
        }
    });
    v->addWidget(divider(ink, this));
    v->addWidget(caption(tr2("Arrow", "箭头"), ink, false, this));
    const QString arrow = e.arrowMode.value_or(QStringLiteral("forward"));
    addRow([&](QHBoxLayout* row) {
        const struct {
            I icon;
            const char *en, *zh, *value;
        } arrows[] = {{I::arrowRight, "Forward", "单向箭头", "forward"},
                      {I::arrowLeft, "Backward", "反向", "backward"},
                      {I::arrowBoth, "Bidirectional", "双向箭头", "both"},
                      {I::minus, "No Arrow", "无箭头", "none"}};
        for (const auto& a : arrows) {
            auto* s = new Segment(tr2(a.en, a.zh), a.icon, arrow == QLatin1String(a.value), ink, this);
            s->showsText = false;
            connect(s, &QAbstractButton::clicked, this, [this, value = QString::fromLatin1(a.value)] {
                if (model_.onArrowMode) model_.onArrowMode(value);
            });
            row->addWidget(s);
        }
    });
    v->addWidget(divider(ink, this));
    v->addWidget(caption(tr2("Line Style", "线型"), ink, false, this));
    const QString style = e.style ? *e.style : model_.defaultEdgeStyle.value_or(QStringLiteral("bezier"));
    addRow([&](QHBoxLayout* row) {
        for (const auto& spec : kCanvasEdgeStyleSpecs()) {
            auto* s = new Segment(spec.label(), spec.icon, style == spec.style, ink, this);
            s->showsText = false;
            connect(s, &QAbstractButton::clicked, this, [this, value = spec.style] {
                if (model_.onStyle) model_.onStyle(value);
            });
            row->addWidget(s);
        }
    });
    v->addWidget(divider(ink, this));
    addRow([&](QHBoxLayout* row) {
        const bool dashed = e.dashed.value_or(false);
        auto* chip = new Segment(tr2("Dashed", "虚线"), dashed ? I::checkBox : I::checkBoxEmpty, dashed, ink, this);
        connect(chip, &QAbstractButton::clicked, this, [this] {
            if (model_.onToggleDashed) model_.onToggleDashed();
        });
        row->addWidget(chip, 1);
        auto* color = new Segment(tr2("Color", "颜色"), I::palette, false, ink, this);
        color->showsText = false;
        color->setFixedWidth(32);
        connect(color, &QAbstractButton::clicked, this, [this] {
            if (model_.onColor) model_.onColor();
        });
        row->addWidget(color);
        auto* reverse = new Segment(tr2("Reverse direction", "反转方向"), I::swap, false, ink, this);
        reverse->showsText = false;
        reverse->setFixedWidth(32);
        connect(reverse, &QAbstractButton::clicked, this, [this] {
            if (model_.onReverse) model_.onReverse();
        });
        row->addWidget(reverse);
    });
    // Children made while the bar shows would appear only later, and the size taken now would
    // leave them out.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->property("gone").toBool()) w->show();
    layout()->activate();
    adjustSize();
    update();
}

QAbstractButton* CanvasEdgePropertyPanel::control(const QString& name) const {
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        if (b->accessibleName() == name && !b->property("gone").toBool()) return b;
    return nullptr;
}

bool CanvasEdgePropertyPanel::isSelected(const QString& name) const {
    const auto* s = dynamic_cast<const Segment*>(control(name));
    return s && s->selected();
}

void CanvasEdgePropertyPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 1, -2, -3);
    for (int i = 1; i <= 3; ++i) {
        QPainterPath shadow;
        shadow.addRoundedRect(r.adjusted(-i, -i + 2, i, i + 2), 10 + i, 10 + i);
        p.fillPath(shadow, withOpacity(model_.inkColor, 0.04));
    }
    QPainterPath path;
    path.addRoundedRect(r, 10, 10);
    p.fillPath(path, model_.paperColor);
    p.setPen(QPen(withOpacity(model_.inkColor, 0.12), 1));
    p.drawPath(path);
}

}  // namespace skerrow
