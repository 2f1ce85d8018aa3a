#include "widgets/editor/editor_color_pickers.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "utils/color_utils.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QString tr2(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

QString groupLabel(QStringView key) {
    if (key == u"warm_white") return QStringLiteral("📖 ") + tr2("Classic Warm", "经典暖白");
    if (key == u"cool_gray") return QStringLiteral("❄️ ") + tr2("Modern Cool", "现代冷灰");
    if (key == u"eye_care") return QStringLiteral("🌿 ") + tr2("Eye Care", "自然护眼");
    if (key == u"dark_mode") return QStringLiteral("🌙 ") + tr2("Dark Mode", "深色模式");
    return key.toString();
}

// Wraps its children left to right, gap apart, into rows no wider than its width.
class WrapBox : public QWidget {
public:
    WrapBox(int gap, int maxWidth, QWidget* parent) : QWidget(parent), gap_(gap), maxWidth_(maxWidth) {}
    void add(QWidget* w) {
        w->setParent(this);
        w->show();  // a reparented widget stays hidden until told
        items_ << w;
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(std::min(width, maxWidth_), false); }
    QSize sizeHint() const override {
        const int w = maxWidth_ > 0 ? maxWidth_ : 320;
        return QSize(w, place(w, false));
    }
    QSize minimumSizeHint() const override { return QSize(60, heightForWidth(width() > 0 ? width() : maxWidth_)); }

protected:
    void resizeEvent(QResizeEvent*) override { place(std::min(width(), maxWidth_), true); }

private:
    // Fixed-size children have no size hint of their own.
    static QSize itemSize(const QWidget* w) {
        const QSize min = w->minimumSize();
        return min.isEmpty() ? w->sizeHint() : min;
    }
    int place(int width, bool apply) const {
        int x = 0, y = 0;
        // Centred rows: first the row breaks, then each row's offset.
        QList<QList<QWidget*>> rows{{}};
        for (QWidget* w : items_) {
            const QSize s = itemSize(w);
            if (x > 0 && x + s.width() > width) {
                rows.append(QList<QWidget*>{});
                x = 0;
            }
            rows.last() << w;
            x += s.width() + gap_;
        }
        for (const QList<QWidget*>& row : rows) {
            int rowW = -gap_;
            for (QWidget* w : row) rowW += itemSize(w).width() + gap_;
            const int container = apply ? this->width() : width;
            int cx = std::max(0, (container - rowW) / 2);
            int rowH = 0;
            for (QWidget* w : row) {
                const QSize s = itemSize(w);
                if (apply) w->setGeometry(cx, y, s.width(), s.height());
                cx += s.width() + gap_;
                rowH = std::max(rowH, s.height());
            }
            y += rowH + gap_;
        }
        return std::max(0, y - gap_);
    }
    int gap_, maxWidth_;
    QList<QWidget*> items_;
};

QToolButton* makeCloseButton(QWidget* parent, const QColor& fg) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("colorPickerClose"));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(iconFontIcon(QStringLiteral("close"), fg, 20));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(tr2("Close", "关闭"));
    b->setAccessibleName(b->toolTip());
    return b;
}

}  // namespace

QList<ColorGroup> paperColorPickerGroups() {
    QList<ColorGroup> out;
    for (const QStringView key :
         {QStringView(u"warm_white"), QStringView(u"cool_gray"), QStringView(u"eye_care"), QStringView(u"dark_mode")}) {
        ColorGroup g;
        g.key = key.toString();
        g.title = groupLabel(key);
        for (const PaperColorOption& row : paperColorCatalogue())
            if (row.group == key) g.rows << row;
        if (!g.rows.isEmpty()) out << g;
    }
    return out;
}

QString paperColorDisplayName(const QString& hex) {
    if (std::optional<QString> name = findColorName(ColorCatalogue::paper, hex, S::current().isZh())) return *name;
    return tr2("Custom", "自定义");
}

bool swatchNeedsFaintBorder(const QColor& color) { return relativeLuminance(color) > 0.9; }

QColor swatchCheckColor(const QColor& color, bool plainPicker) {
    if (relativeLuminance(color) > 0.5) return plainPicker ? withOpacity(Qt::black, 0.87) : QColor(Qt::black);
    return Qt::white;
}

bool sameColorText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// ---- a swatch ---------------------------------------------------------------------------------

CatalogueSwatch::CatalogueSwatch(const PaperColorOption& row, bool selected, Look look, const QColor& foreground,
                                 QWidget* parent)
    : QAbstractButton(parent), color_(row.color.toString()), selected_(selected), look_(look), foreground_(foreground) {
    const int side = look == Look::plain ? 36 : 48;
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(colorOptionName(row, S::current().isZh()));
    setAccessibleName(colorOptionName(row, S::current().isZh()));
    setAccessibleDescription(color_);
    setObjectName(QStringLiteral("swatch") + color_.mid(1));
    connect(this, &QAbstractButton::clicked, this, [this] { emit picked(color_); });
}

void CatalogueSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = QVcolorFromHex(color_);
    const QColor faint = withOpacity(Qt::black, 0.12);
    const bool faintBorder = swatchNeedsFaintBorder(c);
    QRectF circle;
    if (look_ == Look::plain) {
        circle = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        p.setBrush(c);
        p.setPen(selected_ ? QPen(foreground_, 2) : QPen(withOpacity(Qt::gray, 0.3), 1));
        p.drawEllipse(circle);
    } else {
        const QRectF cell = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor tint =
            selected_ ? (look_ == Look::groupedDark ? withOpacity(Qt::white, 0.08) : withOpacity(foreground_, 0.05))
                      : QColor(Qt::transparent);
        p.setBrush(tint);
        p.setPen(faintBorder ? QPen(faint, 1) : Qt::NoPen);
        p.drawRoundedRect(cell, 12, 12);
        circle = QRectF((width() - 32) / 2.0, (height() - 32) / 2.0, 32, 32);
        if (look_ == Look::grouped) {
            // A small shadow (black at 8 %, 1 down).
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(Qt::black, 0.08));
            p.drawEllipse(circle.translated(0, 1).adjusted(-1, -1, 1, 1));
        }
        p.setBrush(c);
        p.setPen(faintBorder ? QPen(faint, 1) : Qt::NoPen);
        p.drawEllipse(circle);
    }
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withOpacity(foreground_, 0.6), 1, Qt::DotLine));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }
    if (selected_) {
        const int size = look_ == Look::plain ? 20 : 16;
        p.setFont(iconFont(size));
        p.setPen(swatchCheckColor(c, look_ == Look::plain));
        p.drawText(circle, Qt::AlignCenter, iconGlyph(QStringLiteral("check")));
    }
}

// ---- the grouped paper picker ----------------------------------------------------------------

PaperColorPicker::PaperColorPicker(const QString& current, const QColor& foreground, QWidget* parent)
    : QFrame(parent), paper_(QVcolorFromHex(current)), foreground_(foreground) {
    setObjectName(QStringLiteral("paperColorPicker"));
    setAccessibleName(tr2("Select Paper Color", "选择纸张颜色"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 16);
    outer->setSpacing(10);
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(iconFontIcon(QStringLiteral("palette"), foreground, 20).pixmap(20, 20));
    header->addWidget(icon);
    auto* title = new QLabel(tr2("Select Paper Color", "选择纸张颜色"), this);
    title->setStyleSheet(QStringLiteral("color:%1;font-size:18px;font-weight:700;").arg(rgba(foreground)));
    header->addWidget(title, 1);
    close_ = makeCloseButton(this, foreground);
    connect(close_, &QToolButton::clicked, this, &PaperColorPicker::dismissed);
    header->addWidget(close_);
    outer->addLayout(header);
    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(rgba(withOpacity(foreground, 0.10))));
    outer->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* body = new QWidget(scroll);
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(0, 4, 0, 4);
    list->setSpacing(16);
    for (const ColorGroup& g : paperColorPickerGroups()) {
        QWidget* section = new QWidget(body);
        auto* col = new QVBoxLayout(section);
        if (g.dark()) {
            // Its own tinted panel, so that its dark swatches stand out on a light paper.
            section->setObjectName(QStringLiteral("darkGroupPanel"));
            section->setAttribute(Qt::WA_StyledBackground);
            section->setStyleSheet(
                QStringLiteral("QWidget#darkGroupPanel{background:%1;border:1px solid %2;border-radius:16px;}")
                    .arg(rgba(withOpacity(QColor(0x11, 0x18, 0x27), 0.38)), rgba(withOpacity(Qt::black, 0.12))));
            col->setContentsMargins(12, 10, 12, 12);
        } else {
            col->setContentsMargins(0, 0, 0, 0);
        }
        col->setSpacing(8);
        auto* heading = new QLabel(g.title, section);
        heading->setStyleSheet(
            QStringLiteral("color:%1;font-size:14px;font-weight:800;background:transparent;border:none;")
                .arg(rgba(g.dark() ? withOpacity(Qt::black, 0.55) : withOpacity(foreground, 0.70))));
        col->addWidget(heading);
        auto* wrap = new WrapBox(12, 440, section);
        for (const PaperColorOption& row : g.rows) {
            auto* s = new CatalogueSwatch(
                row, sameColorText(row.color.toString(), current),
                g.dark() ? CatalogueSwatch::Look::groupedDark : CatalogueSwatch::Look::grouped, foreground);
            wrap->add(s);
            swatches_ << s;
            connect(s, &CatalogueSwatch::picked, this, &PaperColorPicker::chosen);
        }
        col->addWidget(wrap);
        list->addWidget(section);
    }
    list->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
}

void PaperColorPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(paper_);
    p.setPen(QPen(withOpacity(foreground_, 0.10), 0.5));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
}

// ---- the plain picker ------------------------------------------------------------------------

QString SimpleColorPicker::titleFor(ColorCatalogue which) {
    return which == ColorCatalogue::font ? tr2("Select Font Color", "选择字体颜色")
                                         : tr2("Select Line Color", "选择线条颜色");
}

SimpleColorPicker::SimpleColorPicker(const QString& current, const QColor& foreground, const QColor& paper,
                                     ColorCatalogue which, QWidget* parent)
    : QFrame(parent), paper_(paper) {
    setObjectName(QStringLiteral("simpleColorPicker"));
    setAccessibleName(titleFor(which));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 24);
    outer->setSpacing(16);
    auto* title = new QLabel(titleFor(which), this);
    title->setStyleSheet(QStringLiteral("color:%1;font-size:16px;font-weight:700;").arg(rgba(foreground)));
    outer->addWidget(title);
    auto* wrap = new WrapBox(12, 320, this);
    for (const PaperColorOption& row : colorCatalogue(which)) {
        auto* s = new CatalogueSwatch(row, sameColorText(row.color.toString(), current), CatalogueSwatch::Look::plain,
                                      foreground);
        wrap->add(s);
        swatches_ << s;
        connect(s, &CatalogueSwatch::picked, this, &SimpleColorPicker::chosen);
    }
    outer->addWidget(wrap, 0, Qt::AlignHCenter);
}

void SimpleColorPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(paper_);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(rect()), 20, 20);
}

// ---- opening them ----------------------------------------------------------------------------

ModalOverlay* showCategorizedPaperColorPicker(QWidget* host, const QString& current, const QColor& foreground,
                                              std::function<void(const QString&)> onChosen) {
    auto* picker = new PaperColorPicker(current, foreground);
    ModalOverlay::Options o;
    o.barrier = QColor(0, 0, 0, 60);
    auto* overlay = new ModalOverlay(host, picker, o);
    overlay->setPlacement(ModalOverlay::bounded(QSize(500, 650), QMargins(24, 24, 24, 24)));
    QObject::connect(picker, &PaperColorPicker::dismissed, overlay, &ModalOverlay::dismiss);
    QObject::connect(picker, &PaperColorPicker::chosen, overlay, [overlay, onChosen](const QString& color) {
        if (overlay->isDismissed()) return;
        overlay->dismiss();
        if (onChosen) onChosen(color);
    });
    return overlay;
}

ModalOverlay* pickColorSimple(QWidget* host, const QString& current, const QColor& foreground, const QColor& paper,
                              ColorCatalogue which, std::function<void(const QString&)> onChosen) {
    auto* picker = new SimpleColorPicker(current, foreground, paper, which);
    ModalOverlay::Options o;
    o.barrier = QColor(0, 0, 0, 60);
    auto* overlay = new ModalOverlay(host, picker, o);
    overlay->setPlacement(ModalOverlay::bounded(QSize(400, 560), QMargins(24, 24, 24, 24)));
    QObject::connect(picker, &SimpleColorPicker::chosen, overlay, [overlay, onChosen](const QString& color) {
        if (overlay->isDismissed()) return;
        overlay->dismiss();
        if (onChosen) onChosen(color);
    });
    return overlay;
}

}  // namespace skerrow
