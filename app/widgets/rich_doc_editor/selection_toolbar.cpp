#include "widgets/rich_doc_editor/ai_writing.h"
#include "widgets/rich_doc_editor/selection_toolbar.h"

#include "config/s.h"
#include "core/editor/blocks/note_header_footer.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "utils/log.h"
#include "widgets/rich_doc_editor/formatting_tools.h"
#include "widgets/rich_doc_editor/inline_formats.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QVBoxLayout>
#include <cmath>

namespace skerrow::rich {

// ---- pure rules ----------------------------------------------------------------------------

ToolbarPlacement placeToolbar(QSize view, const QRectF& r, bool expanded) {
    ToolbarPlacement p;
    const int W = view.width(), H = view.height();
    const int gap = W >= 600 ? 2 : 14;
    p.maxWidth = std::min(W - 20, 520);
    p.compact = p.maxWidth < 400;
    p.assumedHeight = p.compact && expanded ? 96 : 48;
    const int h = p.assumedHeight;
    int left = int(std::lround(r.left())) - 90;
    left = std::max(10, std::min(left, W - p.maxWidth - 10));
    int top = int(std::lround(r.top())) - h - gap;
    if (top < 10) top = int(std::lround(r.bottom())) + gap;
    top = std::max(10, std::min(top, H - h - 10));
    p.topLeft = QPoint(left, top);
    return p;
}

const std::vector<int>& toolbarFontSizes() {
    static const std::vector<int> sizes = {10, 12, 13, 14, 16, 18, 20, 24, 28, 32, 36, 48};
    return sizes;
}

std::optional<double> parseCustomFontSize(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 8 || v > 96) return std::nullopt;
    return v;
}

QString colorLabelFor(const QString& name) {
    for (const auto* palette : {&highlightPalette(), &textColorPalette()})
        for (const PaletteColour& c : *palette)
            if (c.name == name) return localizedOrEnglish(c.labelEn, c.labelZh);
    return name;
}

namespace {

const QString kTag = QStringLiteral("SelectionToolbar");

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

QColor opaqueFromHex(const std::optional<QString>& hex) {
    if (!hex) return Qt::transparent;
    const QString h = hex->startsWith(QLatin1Char('#')) ? hex->mid(1) : *hex;
    if (h.size() != 6) return Qt::transparent;
    bool ok = false;
    const uint v = h.toUInt(&ok, 16);
    return ok ? QColor::fromRgb(QRgb(0xFF000000u | v)) : QColor(Qt::transparent);
}

enum class Glyph {
    painter, painterFilled, clear, ai, bold, italic, underline, strike, highlight, textColor, link, copy, cut, paste,
    alignLeft, alignCenter, alignRight, justify, more, collapse, selectAll, pastePlain, aiContinue, aiRewrite,
    aiTranslate, aiSummarize, aiExplain, aiCustom,
};

// A toolbar button: a painted icon, an optional colour bar, never the focus.
class ToolButton : public QAbstractButton {
public:
    ToolButton(Glyph glyph, const QString& en, const QString& zh, QColor ink, bool active, bool enabled,
               std::optional<QColor> bar = std::nullopt)
        : glyph_(glyph), ink_(ink), active_(active), bar_(bar) {
        const QString name = localizedOrEnglish(en, zh);
        setAccessibleName(name);
        setToolTip(name);
        setFocusPolicy(Qt::NoFocus);
        setEnabled(enabled);
        setFixedSize(36, 36);
        setCheckable(false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (active_) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(ink_, 0.14));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
        const double opacity = active_ ? 1.0 : (isEnabled() ? 0.85 : 0.35);
        const QColor ink = withAlpha(ink_, opacity);
        QRectF box(9, bar_ ? 6 : 9, 18, 18);
        paintGlyph(p, box, ink);
        if (bar_) {
            p.setPen(Qt::NoPen);
            p.setBrush(*bar_);
            p.drawRect(QRectF(10, 26, 16, 3));
        }
    }

private:
    void text(QPainter& p, const QRectF& box, const QColor& ink, const QString& t, bool bold = false,
              bool italic = false, bool under = false, bool strike = false, int px = 15) {
        QFont f = font();
        f.setPixelSize(px);
        f.setBold(bold);
        f.setItalic(italic);
        f.setUnderline(under);
        f.setStrikeOut(strike);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(box, Qt::AlignCenter, t);
    }
    void lines(QPainter& p, const QRectF& b, const QColor& ink, Qt::Alignment a) {
        p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
        const double widths[] = {1.0, 0.6, 0.85, 0.5};
        for (int i = 0; i < 4; ++i) {
            const double w = a == Qt::AlignJustify ? b.width() : b.width() * widths[i];
            const double x = a == Qt::AlignHCenter ? b.center().x() - w / 2 : a == Qt::AlignRight ? b.right() - w : b.left();
            const double y = b.top() + 2 + i * 4.5;
            p.drawLine(QPointF(x, y), QPointF(x + w, y));
        }
    }
    void paintGlyph(QPainter& p, const QRectF& b, const QColor& ink) {
        p.setBrush(Qt::NoBrush);
        switch (glyph_) {
        case Glyph::painter:
        case Glyph::painterFilled: {
            p.setPen(QPen(ink, 1.6));
            if (glyph_ == Glyph::painterFilled) p.setBrush(ink);
            p.drawRoundedRect(QRectF(b.left() + 1, b.top() + 1, 13, 6), 1.5, 1.5);
            p.setBrush(Qt::NoBrush);
            QPainterPath path(QPointF(b.left() + 14, b.top() + 4));
            path.lineTo(b.left() + 17, b.top() + 4);
            path.lineTo(b.left() + 17, b.top() + 10);
            path.lineTo(b.left() + 8, b.top() + 10);
            path.lineTo(b.left() + 8, b.top() + 17);
            p.drawPath(path);
            break;
        }
        case Glyph::clear:
            text(p, b.adjusted(-2, 0, -4, 0), ink, QStringLiteral("T"), true);
            p.setPen(QPen(ink, 1.4));
            p.drawLine(QPointF(b.right() - 5, b.bottom() - 6), QPointF(b.right(), b.bottom() - 1));
            p.drawLine(QPointF(b.right(), b.bottom() - 6), QPointF(b.right() - 5, b.bottom() - 1));
            break;
        case Glyph::ai: {
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            QPainterPath star;
            const QPointF c = b.center();
            for (int i = 0; i < 8; ++i) {
                const double r = i % 2 ? 2.5 : 8.5, a = i * M_PI / 4;
                const QPointF q(c.x() + r * std::sin(a), c.y() - r * std::cos(a));
                i ? star.lineTo(q) : star.moveTo(q);
            }
            star.closeSubpath();
            p.drawPath(star);
            break;
        }
        case Glyph::bold: text(p, b, ink, QStringLiteral("B"), true); break;
        case Glyph::italic: text(p, b, ink, QStringLiteral("I"), false, true); break;
        case Glyph::underline: text(p, b, ink, QStringLiteral("U"), false, false, true); break;
        case Glyph::strike: text(p, b, ink, QStringLiteral("S"), false, false, false, true); break;
        case Glyph::highlight: {
            p.setPen(QPen(ink, 1.6));
            QPainterPath pen;
            pen.moveTo(b.left() + 4, b.bottom() - 2);
            pen.lineTo(b.left() + 7, b.bottom() - 8);
            pen.lineTo(b.left() + 14, b.top() + 1);
            pen.lineTo(b.right() - 1, b.top() + 4);
            pen.lineTo(b.left() + 10, b.bottom() - 5);
            pen.closeSubpath();
            p.drawPath(pen);
            break;
        }
        case Glyph::textColor: text(p, b, ink, QStringLiteral("A"), true, false, false, false, 16); break;
        case Glyph::link:
            p.setPen(QPen(ink, 1.8));
            p.drawRoundedRect(QRectF(b.left() + 1, b.top() + 6, 10, 6), 3, 3);
            p.drawRoundedRect(QRectF(b.left() + 7, b.top() + 6, 10, 6), 3, 3);
            break;
        case Glyph::copy:
            p.setPen(QPen(ink, 1.5));
            p.drawRect(QRectF(b.left() + 2, b.top() + 5, 10, 11));
            p.drawRect(QRectF(b.left() + 6, b.top() + 1, 10, 11));
            break;
        case Glyph::cut:
            p.setPen(QPen(ink, 1.5));
            p.drawEllipse(QRectF(b.left() + 2, b.bottom() - 6, 5, 5));
            p.drawEllipse(QRectF(b.right() - 7, b.bottom() - 6, 5, 5));
            p.drawLine(QPointF(b.left() + 6, b.bottom() - 6), QPointF(b.right() - 4, b.top() + 1));
            p.drawLine(QPointF(b.right() - 6, b.bottom() - 6), QPointF(b.left() + 4, b.top() + 1));
            break;
        case Glyph::paste:
            p.setPen(QPen(ink, 1.5));
            p.drawRect(QRectF(b.left() + 3, b.top() + 3, 12, 14));
            p.drawRect(QRectF(b.left() + 6, b.top() + 1, 6, 3));
            break;
        case Glyph::alignLeft: lines(p, b, ink, Qt::AlignLeft); break;
        case Glyph::alignCenter: lines(p, b, ink, Qt::AlignHCenter); break;
        case Glyph::alignRight: lines(p, b, ink, Qt::AlignRight); break;
        case Glyph::justify: lines(p, b, ink, Qt::AlignJustify); break;
        case Glyph::more: text(p, b, ink, QStringLiteral("\u203A"), true, false, false, false, 20); break;
        case Glyph::collapse: text(p, b, ink, QStringLiteral("\u2303"), true); break;
        case Glyph::selectAll:
            p.setPen(QPen(ink, 1.4, Qt::DashLine));
            p.drawRect(b.adjusted(2, 2, -2, -2));
            break;
        case Glyph::pastePlain:
            p.setPen(QPen(ink, 1.5));
            p.drawRect(QRectF(b.left() + 2, b.top() + 2, 14, 15));
            text(p, b, ink, QStringLiteral("T"), false, false, false, false, 11);
            break;
        case Glyph::aiContinue: text(p, b, ink, QStringLiteral("\u2192"), true); break;
        case Glyph::aiRewrite: text(p, b, ink, QStringLiteral("\u270E")); break;
        case Glyph::aiTranslate: text(p, b, ink, QStringLiteral("\u6587A"), false, false, false, false, 11); break;
        case Glyph::aiSummarize: text(p, b, ink, QStringLiteral("\u2261"), true); break;
        case Glyph::aiExplain: text(p, b, ink, QStringLiteral("?"), true); break;
        case Glyph::aiCustom: text(p, b, ink, QStringLiteral("\u2630")); break;
        }
    }

    Glyph glyph_;
    QColor ink_;
    bool active_;
    std::optional<QColor> bar_;
};

// A colour swatch of a sub-menu: a 24 px circle, a check mark when active.
class Swatch : public QAbstractButton {
public:
    Swatch(const QString& hex, const QString& label, QColor ink, bool active, bool clear, QColor paper)
        : color_(clear ? paper : opaqueFromHex(hex)), ink_(ink), active_(active), clear_(clear) {
        setAccessibleName(label);
        setToolTip(label);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(2, 2, 24, 24);
        p.setBrush(color_);
        p.setPen(QPen(withAlpha(ink_, active_ ? 0.6 : 0.3), active_ ? 2 : 1));
        if (clear_) {
            p.drawRoundedRect(r, 4, 4);
            p.setPen(QPen(withAlpha(ink_, 0.7), 1.5));
            p.drawLine(QPointF(9, 9), QPointF(19, 19));
            p.drawLine(QPointF(19, 9), QPointF(9, 19));
            return;
        }
        p.drawEllipse(r);
        if (active_) {
            p.setPen(QPen(color_.lightnessF() > 0.5 ? QColor(0, 0, 0, 138) : Qt::white, 2));
            p.drawPolyline(QPolygonF({QPointF(9, 14), QPointF(13, 18), QPointF(20, 10)}));
        }
    }

private:
    QColor color_;
    QColor ink_;
    bool active_;
    bool clear_;
};

// A row wider than the toolbar: the ordinary (vertical) wheel scrolls it sideways, since the
// row has no bar to drag.
class SidewaysArea : public QScrollArea {
protected:
    void wheelEvent(QWheelEvent* e) override {
        const QPoint d = e->angleDelta();
        const int delta = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() - delta / 2);
        e->accept();
    }
};

QWidget* sideways(QWidget* row) {
    auto* area = new SidewaysArea;
    area->setWidget(row);
    area->setWidgetResizable(false);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFocusPolicy(Qt::NoFocus);
    area->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollArea>QWidget>QWidget{background:transparent;}"));
    area->viewport()->setAutoFillBackground(false);
    row->setAutoFillBackground(false);
    area->setFixedHeight(row->sizeHint().height() + 2);
    return area;
}

}  // namespace

// ---- the widget ----------------------------------------------------------------------------

SelectionToolbarWidget::SelectionToolbarWidget(SelectionToolbar& owner, QColor background, QColor ink)
    : owner_(owner), background_(background), ink_(ink) {
    setAccessibleName(localizedOrEnglish(QStringLiteral("Formatting toolbar"), QStringLiteral("格式工具栏")));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground, false);
    new QVBoxLayout(this);
    layout()->setContentsMargins(4, 2, 4, 2);
    layout()->setSpacing(2);
}

void SelectionToolbarWidget::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) rebuild();
}

void SelectionToolbarWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(ink_, 0.12), 1));
    p.setBrush(withAlpha(background_, 0.98));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

void SelectionToolbarWidget::rebuild() {
    SelectionToolbar& o = owner_;
    while (QLayoutItem* item = layout()->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A button may be running its own click: it goes after this event.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    const QColor ink = ink_;
    const ActiveFlags flags = o.activeFlags();
    const ActiveStyles styles = o.activeStyles();
    const QSize viewSize = o.viewSize();
    const ToolbarPlacement place = placeToolbar(viewSize, o.rect().value_or(QRectF()), o.expanded());
    auto* main = new QWidget;
    auto* mainRow = new QHBoxLayout(main);
    mainRow->setContentsMargins(0, 0, 0, 0);
    mainRow->setSpacing(0);
    auto add = [&](QHBoxLayout* row, ToolButton* b, std::function<void()> tap) {
        QObject::connect(b, &QAbstractButton::clicked, b, [tap = std::move(tap)] { tap(); });
        row->addWidget(b);
        return b;
    };
    const bool locked = o.painterLocked();
    auto* painter = new ToolButton(o.painterArmed() ? Glyph::painterFilled : Glyph::painter,
                                   QStringLiteral("Format Painter") + (locked ? QStringLiteral(" (ESC)") : QString()),
                                   QStringLiteral("格式刷") + (locked ? QStringLiteral(" (ESC)") : QString()), ink,
                                   o.painterArmed(), true);
    add(mainRow, painter, [&o] { o.tapPainter(); });
    add(mainRow, new ToolButton(Glyph::clear, QStringLiteral("Clear Formatting"), QStringLiteral("清除格式"), ink, false, true),
        [&o] { o.tapClear(); });
    if (o.aiAvailable()) {
        add(mainRow, new ToolButton(Glyph::ai, QStringLiteral("AI Writing"), QStringLiteral("AI 写作"), ink,
                                    o.submenu() == QLatin1String("ai"), true),
            [&o] { o.toggleSubmenu(QStringLiteral("ai")); });
        mainRow->addSpacing(6);
    }
    // The font size chip.
    {
        const double size = o.shownFontSize();
        const QString shown = std::abs(size - std::round(size)) < 1e-9 ? QString::number(qint64(std::round(size)))
                                                                        : QString::number(size, 'f', 1);
        class Chip : public QAbstractButton {
        public:
            Chip(QString t, QColor ink) : text_(std::move(t)), ink_(ink) {
                setFocusPolicy(Qt::NoFocus);
                setFixedHeight(28);
                setFixedWidth(48);
                const QString name = localizedOrEnglish(QStringLiteral("Font Size"), QStringLiteral("字号"));
                setAccessibleName(name);
                setToolTip(name);
            }
            void paintEvent(QPaintEvent*) override {
                QPainter p(this);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(withAlpha(ink_, 0.18), 1));
                p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
                QFont f = font();
                f.setPixelSize(12);
                f.setWeight(QFont::DemiBold);
                p.setFont(f);
                p.setPen(withAlpha(ink_, 0.85));
                p.drawText(QRectF(4, 0, width() - 16, height()), Qt::AlignCenter, text_);
                p.setBrush(withAlpha(ink_, 0.85));
                p.setPen(Qt::NoPen);
                const double x = width() - 12, y = height() / 2.0 - 2;
                p.drawPolygon(QPolygonF({QPointF(x, y), QPointF(x + 7, y), QPointF(x + 3.5, y + 4)}));
            }
            QString text_;
            QColor ink_;
        };
        auto* c = new Chip(shown, ink);
        QObject::connect(c, &QAbstractButton::clicked, c, [&o, c] { o.openFontSizeMenu(c); });
        mainRow->addWidget(c, 0, Qt::AlignVCenter);
        mainRow->addSpacing(4);
    }
    add(mainRow, new ToolButton(Glyph::bold, QStringLiteral("Bold"), QStringLiteral("加粗"), ink, flags.bold, true),
        [&o] { o.tapBold(); });
    add(mainRow, new ToolButton(Glyph::italic, QStringLiteral("Italic"), QStringLiteral("斜体"), ink, flags.italic, true),
        [&o] { o.tapItalic(); });
    add(mainRow,
        new ToolButton(Glyph::highlight, QStringLiteral("Highlight"), QStringLiteral("高亮"), ink,
                       o.submenu() == QLatin1String("highlight"), true,
                       opaqueFromHex(styles.highlightHex ? styles.highlightHex : o.lastHighlightHex())),
        [&o] { o.toggleSubmenu(QStringLiteral("highlight")); });
    add(mainRow,
        new ToolButton(Glyph::textColor, QStringLiteral("Selected Text Color"), QStringLiteral("选中文字颜色"), ink,
                       o.submenu() == QLatin1String("textColor"), true,
                       opaqueFromHex(styles.textColorHex ? styles.textColorHex : o.lastTextColorHex())),
        [&o] { o.toggleSubmenu(QStringLiteral("textColor")); });
    add(mainRow, new ToolButton(Glyph::link, QStringLiteral("Link"), QStringLiteral("超链接"), ink, false, true),
        [&o] { o.tapLink(); });
    mainRow->addSpacing(4);

    // The second group.
    QWidget* second = nullptr;
    if (o.expanded()) {
        second = new QWidget;
        auto* row = new QHBoxLayout(second);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addSpacing(4);
        add(row, new ToolButton(Glyph::underline, QStringLiteral("Underline"), QStringLiteral("下划线"), ink, flags.underline, true),
            [&o] { o.tapUnderline(); });
        add(row, new ToolButton(Glyph::strike, QStringLiteral("Strikethrough"), QStringLiteral("删除线"), ink,
                                flags.strikethrough, true),
            [&o] { o.tapStrike(); });
        row->addSpacing(4);
        add(row, new ToolButton(Glyph::copy, QStringLiteral("Copy"), QStringLiteral("复制"), ink, false, true), [&o] { o.tapCopy(); });
        add(row, new ToolButton(Glyph::cut, QStringLiteral("Cut"), QStringLiteral("剪切"), ink, false, true), [&o] { o.tapCut(); });
        add(row, new ToolButton(Glyph::paste, QStringLiteral("Paste"), QStringLiteral("粘贴"), ink, false, true), [&o] { o.tapPaste(); });
        row->addSpacing(4);
        const QString align = o.activeAlign().value_or(QStringLiteral("left"));
        const Glyph alignGlyph = align == QLatin1String("center")    ? Glyph::alignCenter
                                 : align == QLatin1String("right")   ? Glyph::alignRight
                                 : align == QLatin1String("justify") ? Glyph::justify
                                                                     : Glyph::alignLeft;
        add(row, new ToolButton(alignGlyph, QStringLiteral("Align"), QStringLiteral("对齐"), ink, o.submenu() == QLatin1String("align"), true),
            [&o] { o.toggleSubmenu(QStringLiteral("align")); });
        if (viewSize.width() < 500) {
            row->addSpacing(4);
            add(row, new ToolButton(Glyph::selectAll, QStringLiteral("Select All"), QStringLiteral("全选"), ink, false, true),
                [&o] { o.tapSelectAll(); });
            add(row, new ToolButton(Glyph::pastePlain, QStringLiteral("Paste Plain Text"), QStringLiteral("粘贴纯文本"), ink, false, true),
                [&o] { o.tapPastePlain(); });
        }
        second->setObjectName(QStringLiteral("secondGroup"));
    }
    if (second && !place.compact) mainRow->addWidget(second), mainRow->addSpacing(4);
    auto* more = o.expanded() ? new ToolButton(Glyph::collapse, QStringLiteral("Collapse"), QStringLiteral("收起"), ink, false, true)
                              : new ToolButton(Glyph::more, QStringLiteral("More"), QStringLiteral("更多"), ink, false, true);
    QObject::connect(more, &QAbstractButton::clicked, more, [&o] { o.toggleExpanded(); });
    main->setObjectName(QStringLiteral("mainRow"));
    main->adjustSize();
    const int moreWidth = more->sizeHint().width();
    if (main->sizeHint().width() + moreWidth <= place.maxWidth - 8) {
        mainRow->addWidget(more);
        main->adjustSize();
        layout()->addWidget(main);
    } else {
        // Too wide: the buttons scroll sideways and More/Collapse stays in reach at the end.
        auto* first = new QWidget;
        first->setObjectName(QStringLiteral("firstRow"));
        auto* row = new QHBoxLayout(first);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        QWidget* area = sideways(main);
        area->setFixedWidth(place.maxWidth - 8 - moreWidth);
        row->addWidget(area);
        row->addWidget(more);
        layout()->addWidget(first);
    }
    if (second && place.compact) {
        second->adjustSize();
        layout()->addWidget(second->sizeHint().width() > place.maxWidth - 8 ? sideways(second) : second);
    }

    // The open sub-menu.
    const QString sub = o.submenu();
    if (sub == QLatin1String("highlight") || sub == QLatin1String("textColor")) {
        const bool hl = sub == QLatin1String("highlight");
        const auto& palette = hl ? highlightPalette() : textColorPalette();
        const QStringList& recent = hl ? o.recentHighlightColors() : o.recentTextColors();
        const std::optional<QString> activeHex = hl ? styles.highlightHex : styles.textColorHex;
        auto apply = [&o, hl](std::optional<QString> hex) { hl ? o.applyHighlight(hex) : o.applyTextColor(hex); };
        auto* menu = new QWidget;
        menu->setObjectName(QStringLiteral("colorMenu"));
        auto* col = new QVBoxLayout(menu);
        col->setContentsMargins(4, 2, 4, 2);
        col->setSpacing(0);
        auto swatchRow = [&](const std::vector<std::pair<QString, QString>>& items, bool withClear) {
            auto* w = new QWidget;
            auto* row = new QHBoxLayout(w);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(2);
            for (const auto& [hex, label] : items) {
                const bool active = activeHex && activeHex->compare(hex, Qt::CaseInsensitive) == 0;
                auto* s = new Swatch(hex, label, ink, active, false, background_);
                QObject::connect(s, &QAbstractButton::clicked, s, [apply, hex] { apply(hex); });
                row->addWidget(s);
            }
            if (withClear) {
                row->addSpacing(4);
                auto* c = new Swatch({}, localizedOrEnglish(QStringLiteral("Clear Formatting"), QStringLiteral("清除格式")), ink,
                                     false, true, background_);
                QObject::connect(c, &QAbstractButton::clicked, c, [apply] { apply(std::nullopt); });
                row->addWidget(c);
            }
            row->addStretch();
            return w;
        };
        if (!recent.isEmpty()) {
            auto* caption = new QLabel(localizedOrEnglish(QStringLiteral("Recent"), QStringLiteral("最近")));
            QFont f = caption->font();
            f.setPixelSize(10);
            caption->setFont(f);
            QPalette pal = caption->palette();
            pal.setColor(QPalette::WindowText, withAlpha(ink, 0.5));
            caption->setPalette(pal);
            col->addWidget(caption);
            std::vector<std::pair<QString, QString>> items;
            for (const QString& hex : recent) {
                auto name = getHighlightColorName(QLatin1Char('#') + hex);
                if (!name) name = getTextColorName(QLatin1Char('#') + hex);
                items.emplace_back(hex, colorLabelFor(name.value_or(hex)));
            }
            col->addWidget(swatchRow(items, false));
            auto* line = new QFrame;
            line->setFixedSize(120, 1);
            line->setStyleSheet(QStringLiteral("background:%1;").arg(withAlpha(ink, 0.15).name(QColor::HexArgb)));
            col->addWidget(line);
        }
        std::vector<std::pair<QString, QString>> warm, cool;
        for (std::size_t i = 0; i < palette.size(); ++i)
            (i < 8 ? warm : cool).emplace_back(palette[i].colour.mid(1), colorLabelFor(palette[i].name));
        col->addWidget(swatchRow(warm, false));
        col->addSpacing(3);
        col->addWidget(swatchRow(cool, true));
        layout()->addWidget(menu->sizeHint().width() > place.maxWidth - 8 ? sideways(menu) : menu);
    } else if (sub == QLatin1String("ai")) {
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("aiMenu"));
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        struct A {
            Glyph g;
            const char* en;
            const char* zh;
            const char* action;
        };
        static const A actions[] = {{Glyph::aiContinue, "Continue Writing", "续写", "continueWriting"},
                                    {Glyph::aiRewrite, "Rewrite", "改写", "rewrite"},
                                    {Glyph::aiTranslate, "Translate", "翻译", "translate"},
                                    {Glyph::aiSummarize, "Summarize", "总结", "summarize"},
                                    {Glyph::aiExplain, "Explain", "解释", "explain"},
                                    {Glyph::aiCustom, "Custom Instruction", "自定义指令", "customInstruction"}};
        for (const A& a : actions) {
            const QString action = QString::fromLatin1(a.action);
            add(row, new ToolButton(a.g, QString::fromUtf8(a.en), QString::fromUtf8(a.zh), ink, false, true),
                [&o, action] { o.runAi(action); });
        }
        layout()->addWidget(w);
    } else if (sub == QLatin1String("align")) {
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("alignMenu"));
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch();
        const QString current = o.activeAlign().value_or(QStringLiteral("left"));
        struct A {
            Glyph g;
            const char* en;
            const char* zh;
            const char* align;
        };
        static const A aligns[] = {{Glyph::alignLeft, "Align Left", "左对齐", "left"},
                                   {Glyph::alignCenter, "Align Center", "居中", "center"},
                                   {Glyph::alignRight, "Align Right", "右对齐", "right"},
                                   {Glyph::justify, "Justify", "两端对齐", "justify"}};
        for (const A& a : aligns) {
            const QString align = QString::fromLatin1(a.align);
            add(row, new ToolButton(a.g, QString::fromUtf8(a.en), QString::fromUtf8(a.zh), ink, current == align, true),
                [&o, align] { o.setAlign(align); });
        }
        row->addStretch();
        layout()->addWidget(w);
    }
    for (int i = 0; i < layout()->count(); ++i)
        if (QWidget* w = layout()->itemAt(i)->widget()) w->show();
    setMaximumWidth(place.maxWidth);
    layout()->activate();
    adjustSize();
    resize(std::min(sizeHint().width(), place.maxWidth), sizeHint().height());
}

// ---- the toolbar ---------------------------------------------------------------------------

SelectionToolbar::SelectionToolbar(RichDocEditor& editor, FormattingTools& tools) : editor_(editor), tools_(tools) {}

SelectionToolbar::~SelectionToolbar() {
    skipTimer_.stop();
    reportTimer_.stop();
    contextMenuTimer_.stop();
    if (widget_) delete widget_.data();
}

void SelectionToolbar::attach(kit::DocumentEditorView& view) {
    if (view_ == &view) return;
    remove(true);
    if (view_) view_->removeEventFilter(this);
    view_ = &view;
    view.installEventFilter(this);
}

QSize SelectionToolbar::viewSize() const { return view_ ? view_->size() : QSize(1000, 800); }

void SelectionToolbar::place() {
    if (!widget_ || !view_) return;
    const QPoint inView = placeToolbar(view_->size(), rect_.value_or(QRectF()), expanded_).topLeft;
    widget_->move(view_->mapTo(&editor_, inView));
    widget_->raise();
}

bool SelectionToolbar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_.data() && widget_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        place();
    return QObject::eventFilter(watched, event);
}

void SelectionToolbar::onSelectionChanged() {
    reportTimer_.stop();
    const auto& sel = editor_.composer().selection();
    if (!sel || sel->isCollapsed()) {
        computeAndReportSelectionRect();
        return;
    }
    reportTimer_.start(kRangeReportDelayMs, [this] { computeAndReportSelectionRect(); });
}

void SelectionToolbar::computeAndReportSelectionRect() {
    if (!view_) return;
    if (suppressForContextMenu_) return update(std::nullopt);
    const auto& sel = editor_.composer().selection();
    if (!sel || sel->isCollapsed()) return update(std::nullopt);
    const kit::NodePtr base = editor_.document().nodeById(sel->base.nodeId);
    const kit::NodePtr extent = editor_.document().nodeById(sel->extent.nodeId);
    if (!base || !extent) return update(std::nullopt);
    // A selection inside one embedded block (image, diagram, canvas) has no toolbar.
    if (sel->withinOneNode() && !base->hasText()) return update(std::nullopt);
    kit::DocumentLayout& layout = view_->documentLayout();
    const QRectF a = layout.caretRect(sel->base), b = layout.caretRect(sel->extent);
    if (a.isNull() && b.isNull()) return update(std::nullopt);
    const QPointF tl = view_->viewport()->mapTo(view_.data(), view_->documentToViewport(a.topLeft()).toPoint());
    const QPointF br = view_->viewport()->mapTo(view_.data(), view_->documentToViewport(b.bottomRight()).toPoint());
    update(QRectF(tl, br).normalized());
}

void SelectionToolbar::update(std::optional<QRectF> rect) {
    if (!view_) return;
    const qint64 now = Clock::current().nowMs();
    if (rect && now - lastUpdateAt_ < kThrottleMs) {
        rect_ = rect;  // the next rebuild draws from it
        return;
    }
    lastUpdateAt_ = now;
    if (suppressForContextMenu_ || findPanelOpen_) return remove();
    if (!rect) {
        skipNext_ = false;
        return remove();
    }
    if (skipNext_) {
        skipNext_ = false;
        return;
    }
    rect_ = rect;
    const bool created = !widget_;
    if (created) {
        const PaperColors colors = paperColors(editor_);
        widget_ = new SelectionToolbarWidget(*this, colors.paper, colors.ink);
        // In the editor, not in its view: the block-drag strip along the text's left edge is
        // a sibling over the view and would take the clicks of the buttons it covers.
        widget_->setParent(&editor_);
    }
    rebuildEntry();
    emit toolbarChanged(created ? QStringLiteral("shown") : QStringLiteral("moved"));
}

void SelectionToolbar::rebuildEntry() {
    if (!widget_ || !view_) return;
    ++rebuilds_;
    widget_->rebuild();
    place();
    widget_->show();
}

void SelectionToolbar::remove(bool force) {
    if (fontSizeMenuOpen_ && !force) return;
    const bool was = bool(widget_);
    if (widget_) {
        widget_->hide();
        widget_->deleteLater();
    }
    widget_ = nullptr;
    rect_.reset();
    if (was) emit toolbarChanged(QStringLiteral("hidden"));
}

void SelectionToolbar::refresh() {
    if (widget_) rebuildEntry();
}

void SelectionToolbar::setSkipNext() {
    skipNext_ = true;
    skipTimer_.start(kSkipWindowMs, [this] {
        skipNext_ = false;
        if (widget_) {
            rebuildEntry();
            emit toolbarChanged(QStringLiteral("moved"));
        }
    });
}

void SelectionToolbar::holdOffForContextMenu() {
    suppressForContextMenu_ = true;
    reportTimer_.stop();
    remove();
    contextMenuTimer_.start(kContextMenuQuietMs, [this] { suppressForContextMenu_ = false; });
}

void SelectionToolbar::setFindPanelOpen(bool open) {
    findPanelOpen_ = open;
    if (open) remove();
}

bool SelectionToolbar::isShown() const { return bool(widget_); }

const QStringList& SelectionToolbar::recentHighlightColors() const { return editor_.inlineFormats().recentHighlightColors(); }
const QStringList& SelectionToolbar::recentTextColors() const { return editor_.inlineFormats().recentTextColors(); }

ActiveFlags SelectionToolbar::activeFlags() { return formatcalls::activeFlags(editor_); }
ActiveStyles SelectionToolbar::activeStyles() { return formatcalls::activeStyles(editor_); }

std::optional<QString> SelectionToolbar::activeAlign() {
    const auto& sel = editor_.composer().selection();
    if (!sel) return std::nullopt;
    const kit::Document& d = editor_.document();
    int from = d.indexOf(sel->base.nodeId), to = d.indexOf(sel->extent.nodeId);
    if (from < 0 || to < 0) return std::nullopt;
    if (from > to) std::swap(from, to);
    std::optional<QString> out;
    for (int i = from; i <= to; ++i) {
        const kit::NodePtr n = d.nodeAt(i);
        if (n->kind() != kit::NodeKind::paragraph || isNoteHeaderOrFooter(*n)) continue;
        const QVariant v = n->metadataValue(QStringLiteral("textAlign"));
        const QString a = v.typeId() == QMetaType::QString ? v.toString() : QStringLiteral("left");
        if (!out) out = a;
        else if (*out != a) return std::nullopt;
    }
    return out;
}

double SelectionToolbar::shownFontSize() {
    const double base = editor_.runtimeFontSize();
    double factor = 1;
    if (const auto& sel = editor_.composer().selection()) {
        if (const kit::NodePtr n = editor_.document().nodeById(sel->extent.nodeId); n && n->hasText()) {
            const QString t = n->blockType();
            factor = t == QLatin1String("header1")   ? 2
                     : t == QLatin1String("header2") ? 1.5
                     : t == QLatin1String("header3") ? 1.25
                     : t == QLatin1String("header4") ? 1.125
                                                     : 1;
        }
    }
    const auto scale = activeStyles().fontScale;
    return scale ? *scale * base * factor : base * factor;
}

bool SelectionToolbar::aiAvailable() const {
    return editor_.configuration().formatting.aiChatConfigured && !editor_.configuration().aiBlocked();
}

bool SelectionToolbar::painterArmed() const { return tools_.painter().manager().armed(); }
bool SelectionToolbar::painterLocked() const { return tools_.painter().manager().locked(); }

void SelectionToolbar::tapPainter() {
    const qint64 now = Clock::current().nowMs();
    const bool locked = painterTapAt_ && now - *painterTapAt_ < kDoubleTapMs;
    painterTapAt_ = now;
    tools_.painter().toggle(locked);
    rebuildEntry();
    setSkipNext();
}

void SelectionToolbar::tapClear() {
    formatcalls::clearInline(editor_);
    setSkipNext();
}
void SelectionToolbar::tapBold() {
    formatcalls::toggleNamed(editor_, kit::attr::bold);
    setSkipNext();
}
void SelectionToolbar::tapItalic() {
    formatcalls::toggleNamed(editor_, kit::attr::italics);
    setSkipNext();
}
void SelectionToolbar::tapUnderline() {
    formatcalls::toggleNamed(editor_, kit::attr::underline);
    setSkipNext();
}
void SelectionToolbar::tapStrike() {
    formatcalls::toggleNamed(editor_, kit::attr::strikethrough);
    setSkipNext();
}
void SelectionToolbar::tapLink() {
    tools_.insertUniversalLink();
    setSkipNext();
}
void SelectionToolbar::tapCopy() {
    formatcalls::copy(editor_);
    setSkipNext();
}
void SelectionToolbar::tapCut() {
    formatcalls::cut(editor_);
    setSkipNext();
}
void SelectionToolbar::tapPaste() {
    formatcalls::paste(editor_);
    setSkipNext();
}
void SelectionToolbar::tapSelectAll() {
    formatcalls::selectAll(editor_);
    setSkipNext();
}
void SelectionToolbar::tapPastePlain() {
    formatcalls::pasteAsPlainText(editor_);
    setSkipNext();
}

void SelectionToolbar::toggleSubmenu(const QString& name) {
    submenu_ = submenu_ == name ? QString() : name;
    rebuildEntry();
}

void SelectionToolbar::toggleExpanded() {
    expanded_ = !expanded_;
    if (!expanded_) submenu_.clear();
    rebuildEntry();
}

void SelectionToolbar::applyHighlight(const std::optional<QString>& hex) {
    formatcalls::highlight(editor_, hex ? std::optional<QString>(QLatin1Char('#') + *hex) : std::nullopt);
    if (hex) {
        lastHighlightHex_ = *hex;
        pushRecentColor(editor_.inlineFormats().recentHighlightColors(), *hex);
    }
    submenu_.clear();
    setSkipNext();
    rebuildEntry();
}

void SelectionToolbar::applyTextColor(const std::optional<QString>& hex) {
    formatcalls::textColor(editor_, hex ? std::optional<QString>(QLatin1Char('#') + *hex) : std::nullopt);
    if (hex) {
        lastTextColorHex_ = *hex;
        pushRecentColor(editor_.inlineFormats().recentTextColors(), *hex);
    }
    submenu_.clear();
    setSkipNext();
    rebuildEntry();
}

void SelectionToolbar::applyFontSize(double px) {
    const double base = editor_.runtimeFontSize();
    if (base <= 0) return;
    formatcalls::fontScale(editor_, px / base);
    setSkipNext();
}

void SelectionToolbar::setAlign(const QString& align) {
    const auto& sel = editor_.composer().selection();
    const RichDocEditorConfig& f = editor_.configuration();
    if (!sel) {
        if (f.onTitleAlignChanged) f.onTitleAlignChanged(align);
    } else {
        const bool baseHeader = sel->base.nodeId == kNoteHeaderNodeId, extentHeader = sel->extent.nodeId == kNoteHeaderNodeId;
        if ((baseHeader || extentHeader) && f.onTitleAlignChanged) f.onTitleAlignChanged(align);
        if (!(baseHeader && extentHeader)) {
            const kit::Document& d = editor_.document();
            int from = d.indexOf(sel->base.nodeId), to = d.indexOf(sel->extent.nodeId);
            if (from >= 0 && to >= 0) {
                if (from > to) std::swap(from, to);
                const QString a = align == QLatin1String("center") || align == QLatin1String("right") ||
                                          align == QLatin1String("justify")
                                      ? align
                                      : QStringLiteral("left");
                std::vector<kit::EditRequest> requests;
                for (int i = from; i <= to; ++i) {
                    const kit::NodePtr n = d.nodeAt(i);
                    if (n->kind() == kit::NodeKind::paragraph && !isNoteHeaderOrFooter(*n))
                        requests.emplace_back(kit::ChangeAlignmentRequest{n->id(), a});
                }
                if (!requests.empty()) {
                    editor_.pushHistorySnapshot(QStringLiteral("align"));
                    editor_.kitEditor().execute(requests);
                }
            }
        }
    }
    submenu_.clear();
    rebuildEntry();
}

void SelectionToolbar::runAi(const QString& action) {
    submenu_.clear();
    remove();
    const FormattingConfig& f = editor_.configuration().formatting;
    if (f.onAiWritingAction) {
        f.onAiWritingAction(action);
        return;
    }
    // The editor's own AI writing when the host has no launcher of its own.
    if (action == QLatin1String("customInstruction")) editor_.aiWriting().showCustomInstructionDialog();
    else if (action == QLatin1String("translate")) editor_.aiWriting().showTranslateLanguageDialog();
    else if (const std::optional<AiWritingAction> a = aiWritingActionFromName(action)) editor_.aiWriting().launch(*a);
}

void SelectionToolbar::openFontSizeMenu(QWidget* anchor) {
    if (fontSizeMenuOpen_) return;
    const double base = editor_.runtimeFontSize();
    const double current = shownFontSize();
    QMenu menu(anchor);
    menu.setAccessibleName(localizedOrEnglish(QStringLiteral("Font Size"), QStringLiteral("字号")));
    for (int s : toolbarFontSizes()) {
        QAction* a = menu.addAction(QString::number(s));
        a->setData(s);
        QFont f = a->font();
        f.setBold(std::abs(s - current) <= 0.5);
        a->setFont(f);
    }
    menu.addSeparator();
    QAction* custom = menu.addAction(QStringLiteral("..."));
    custom->setData(-1);
    fontSizeMenuOpen_ = true;
    QPointer<SelectionToolbar> self(this);
    QAction* chosen = menu.exec(anchor->mapToGlobal(QPoint(0, anchor->height() + 2)));
    if (!self) return;
    fontSizeMenuOpen_ = false;
    if (!chosen) return;
    const int v = chosen->data().toInt();
    if (v > 0) {
        formatcalls::fontScale(editor_, v / base);
        setSkipNext();
    } else {
        showCustomFontSize();
    }
}

void SelectionToolbar::showCustomFontSize() {
    const double base = editor_.runtimeFontSize();
    QDialog dialog(view_);
    dialog.setWindowTitle(localizedOrEnglish(QStringLiteral("Font Size"), QStringLiteral("字号")));
    dialog.setAccessibleName(dialog.windowTitle());
    auto* layout = new QVBoxLayout(&dialog);
    auto* row = new QHBoxLayout;
    auto* field = new QLineEdit(QString::number(qint64(std::round(shownFontSize()))));
    field->setPlaceholderText(QStringLiteral("8 - 96"));
    field->setAccessibleName(localizedOrEnglish(QStringLiteral("Font size in px"), QStringLiteral("字号（像素）")));
    row->addWidget(field);
    row->addWidget(new QLabel(QStringLiteral("px")));
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox;
    auto* cancel = buttons->addButton(localizedOrEnglish(QStringLiteral("Cancel"), QStringLiteral("取消")), QDialogButtonBox::RejectRole);
    auto* ok = buttons->addButton(localizedOrEnglish(QStringLiteral("OK"), QStringLiteral("确定")), QDialogButtonBox::AcceptRole);
    cancel->setAccessibleName(cancel->text());
    ok->setAccessibleName(ok->text());
    layout->addWidget(buttons);
    std::optional<double> value;
    auto tryAccept = [&] {
        if ((value = parseCustomFontSize(field->text()))) dialog.accept();
    };
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, &dialog, tryAccept);
    QObject::connect(field, &QLineEdit::returnPressed, &dialog, tryAccept);
    ok->setAutoDefault(false);
    field->setFocus();
    fontSizeMenuOpen_ = true;
    QPointer<SelectionToolbar> self(this);
    const int r = dialog.exec();
    if (!self) return;
    fontSizeMenuOpen_ = false;
    if (r == QDialog::Accepted && value) {
        formatcalls::fontScale(editor_, *value / base);
        setSkipNext();
    }
}

}  // namespace skerrow::rich
