#include "ui/user_guide_page/guide_sections/guide_blocks.h"

#include "widgets/flow_layout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace skerrow {

namespace {

constexpr int kGridGap = 12;

QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t), float(a.greenF() * (1 - t) + b.greenF() * t),
                            float(a.blueF() * (1 - t) + b.blueF() * t));
}

QColor rotated(const QColor& c, int degrees) {
    int h, s, l, a;
    c.getHsl(&h, &s, &l, &a);
    return QColor::fromHsl((std::max(h, 0) + degrees) % 360, s, l, a);
}

// A wrapped text lays itself out again for every height-for-width question the nested
// layouts ask; the answers for a width are kept until the font changes. A selectable text
// takes its text control (a whole text document) only when first pressed: hundreds of them
// built up front cost most of the guide's building time.
class CachedLabel final : public QLabel {
public:
    using QLabel::QLabel;
    void setSelectableWhenPressed() { selectable_ = true; }
    int heightForWidth(int width) const override {
        if (auto it = cache_.constFind(width); it != cache_.constEnd()) return *it;
        const int h = QLabel::heightForWidth(width);
        if (cache_.size() > 32) cache_.clear();
        cache_.insert(width, h);
        return h;
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (selectable_ && !(textInteractionFlags() & Qt::TextSelectableByMouse)) {
            setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            setFocusPolicy(Qt::ClickFocus);
            setFocus(Qt::MouseFocusReason);
            cache_.clear();
        }
        QLabel::mousePressEvent(event);
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) cache_.clear();
        QLabel::changeEvent(event);
    }

private:
    mutable QHash<int, int> cache_;
    bool selectable_ = false;
};

// Body text: wraps, and can be selected by mouse and keyboard for copying.
QLabel* bodyLabel(const QString& text, double points, const QColor& color, QWidget* parent, double lineHeight = 0) {
    auto* label = new CachedLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    // No focus policy either until then: a label that takes focus holds a text control too.
    label->setSelectableWhenPressed();
    QFont f = label->font();
    f.setPointSizeF(points);
    label->setFont(f);
    setGuideTextColor(label, color);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    Q_UNUSED(lineHeight);
    return label;
}

QLabel* semibold(const QString& text, double points, const QColor& color, QWidget* parent) {
    QLabel* label = bodyLabel(text, points, color, parent);
    QFont f = label->font();
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    return label;
}

QLabel* iconLabel(const QString& icon, const QColor& color, int px, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(iconFontIcon(icon, color, px).pixmap(px, px));
    label->setFixedSize(px, px);
    return label;
}

QWidget* box(const QString& name, const QColor& fill, const std::optional<QColor>& border, int radius, QWidget* parent) {
    auto* frame = new GuideBox(fill, border, radius, parent);
    frame->setObjectName(name);
    return frame;
}

// A small filled circle (the bullet), or one holding a step number.
class Dot final : public QWidget {
public:
    Dot(const QColor& fill, const QString& number, const QColor& ink, QWidget* parent)
        : QWidget(parent), fill_(fill), number_(number), ink_(ink) {
        setFixedSize(number.isEmpty() ? QSize(6, 6) : QSize(22, 22));
        setAccessibleName(number);
    }
    QString number() const { return number_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill_);
        p.drawEllipse(rect());
        if (number_.isEmpty()) return;
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(ink_);
        p.drawText(rect(), Qt::AlignCenter, number_);
    }

private:
    QColor fill_;
    QString number_;
    QColor ink_;
};

QWidget* listBlock(const QStringList& items, bool numbered, const GuidePalette& pal, QWidget* parent) {
    auto* column = new QWidget(parent);
    column->setObjectName(numbered ? QStringLiteral("guideSteps") : QStringLiteral("guideBullets"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(numbered ? 10 : 6);
    for (int i = 0; i < items.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(numbered ? 10 : 10);
        auto* dotHolder = new QVBoxLayout;
        dotHolder->setContentsMargins(0, numbered ? 0 : 8, 0, 0);
        auto* dot = new Dot(pal.primary, numbered ? QString::number(i + 1) : QString(), pal.onPrimary, column);
        dot->setObjectName(QStringLiteral("guideListMark"));
        dotHolder->addWidget(dot);
        dotHolder->addStretch(1);
        row->addLayout(dotHolder);
        row->addWidget(bodyLabel(items[i], 10.5, faded(pal.onSurface, 0.8), column), 1);
        layout->addLayout(row);
    }
    return column;
}

QWidget* featureCard(const GuideBlock& b, const GuidePalette& pal, QWidget* parent) {
    QWidget* card = box(QStringLiteral("guideFeatureCard"), faded(pal.surfaceHigh, 0.3), faded(pal.outlineVariant, 0.3), 12, parent);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    QWidget* tile = box(QStringLiteral("guideFeatureTile"), faded(pal.primaryContainer, 0.5), std::nullopt, 10, card);
    tile->setFixedSize(40, 40);
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(8, 8, 8, 8);
    tileLayout->addWidget(iconLabel(b.icon, pal.primary, 24, tile));
    auto* tileColumn = new QVBoxLayout;
    tileColumn->addWidget(tile);
    tileColumn->addStretch(1);
    row->addLayout(tileColumn);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    QLabel* title = semibold(b.title, 11.5, pal.onSurface, card);
    title->setObjectName(QStringLiteral("guideCardTitle"));
    column->addWidget(title);
    column->addWidget(bodyLabel(b.text, 10, faded(pal.onSurface, 0.7), card));
    if (b.example) {
        QWidget* chip = box(QStringLiteral("guideExample"), faded(pal.primaryContainer, 0.4), std::nullopt, 6, card);
        auto* chipLayout = new QHBoxLayout(chip);
        chipLayout->setContentsMargins(8, 3, 8, 3);
        QLabel* code = bodyLabel(*b.example, 10, pal.primary, chip);
        code->setWordWrap(false);
        code->setFont(monoFont(12));
        code->setObjectName(QStringLiteral("guideExampleText"));
        chipLayout->addWidget(code);
        auto* chipRow = new QHBoxLayout;
        chipRow->setContentsMargins(0, 4, 0, 0);
        chipRow->addWidget(chip);
        chipRow->addStretch(1);
        column->addLayout(chipRow);
    }
    row->addLayout(column, 1);
    return card;
}

QWidget* toolbarSample(const GuideBlock& b, const GuidePalette& pal, QWidget* parent) {
    QWidget* panel = box(QStringLiteral("guideToolbarSample"), faded(pal.surfaceHigh, 0.3), std::nullopt, 12, parent);
    auto* flow = new FlowLayout(panel, 8);
    flow->setContentsMargins(12, 12, 12, 12);
    const QColor chipFill = pal.dark ? pal.surfaceHigh : QColor(Qt::white);
    for (const GuideChip& c : b.chips) {
        QWidget* chip = box(QStringLiteral("guideToolbarChip"), chipFill, faded(pal.outlineVariant, 0.4), 8, panel);
        chip->setProperty("commandId", c.commandId);
        chip->setAccessibleName(c.label + QLatin1Char(' ') + c.keyText);
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(10, 6, 10, 6);
        row->setSpacing(6);
        row->addWidget(iconLabel(c.icon, faded(pal.onSurface, 0.6), 16, chip));
        QLabel* label = bodyLabel(c.label, 10, pal.onSurface, chip);
        label->setWordWrap(false);
        row->addWidget(label);
        QWidget* badge = box(QStringLiteral("guideKeyBadge"), faded(pal.primaryContainer, 0.5), std::nullopt, 4, chip);
        auto* badgeRow = new QHBoxLayout(badge);
        badgeRow->setContentsMargins(5, 1, 5, 1);
        QLabel* key = bodyLabel(c.keyText, 9, pal.primary, badge);
        key->setWordWrap(false);
        key->setFont(monoFont(11));
        key->setObjectName(QStringLiteral("guideKeyText"));
        key->setAccessibleName(c.keyText);
        badgeRow->addWidget(key);
        row->addWidget(badge);
        flow->addWidget(chip);
    }
    return panel;
}

QWidget* shortcutTable(const GuideBlock& b, const GuidePalette& pal, QWidget* parent) {
    QWidget* table = box(QStringLiteral("guideShortcutTable"), faded(pal.surfaceHigh, 0.3), std::nullopt, 12, parent);
    auto* column = new QVBoxLayout(table);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (size_t i = 0; i < b.chips.size(); ++i) {
        const GuideChip& c = b.chips[i];
        auto* row = new GuideBox(Qt::transparent, std::nullopt, 0, table);
        row->setObjectName(QStringLiteral("guideShortcutRow"));
        const bool last = i + 1 == b.chips.size();
        if (!last) row->setBottomRule(faded(pal.outlineVariant, 0.3));
        row->setProperty("guideRule", !last);
        row->setProperty("commandId", c.commandId);
        row->setAccessibleName(c.keyText + QStringLiteral(" ") + c.label);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 12, 16, 12);
        line->setSpacing(16);
        auto* cap = new GuideBox(pal.dark ? pal.surfaceHigh : QColor(Qt::white), QColor(0, 0, 0, 13), 6, row);
        cap->setObjectName(QStringLiteral("guideKeyCap"));
        cap->setMinimumWidth(100);
        auto* capLine = new QHBoxLayout(cap);
        capLine->setContentsMargins(10, 4, 10, 4);
        QLabel* key = bodyLabel(c.keyText, 9, pal.primary, cap);
        key->setWordWrap(false);
        QFont f = monoFont(12);
        f.setWeight(QFont::Medium);
        key->setFont(f);
        key->setObjectName(QStringLiteral("guideKeyText"));
        capLine->addWidget(key);
        capLine->addStretch(1);
        line->addWidget(cap, 0, Qt::AlignTop);
        line->addWidget(bodyLabel(c.label, 10, faded(pal.onSurface, 0.8), row), 1);
        column->addWidget(row);
    }
    return table;
}

// The Nav region's label reads from bottom to top.
class TurnedLabel final : public QWidget {
public:
    TurnedLabel(const QString& text, const QColor& color, QWidget* parent) : QWidget(parent), text_(text), color_(color) {
        setAccessibleName(text);
    }
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QFont f = font();
        f.setPixelSize(11);
        f.setWeight(QFont::Medium);
        p.setFont(f);
        p.setPen(color_);
        p.translate(0, height());
        p.rotate(270);
        p.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, text_);
    }

private:
    QString text_;
    QColor color_;
};

}  // namespace

GuideBox::GuideBox(const QColor& fill, const std::optional<QColor>& border, int radius, QWidget* parent)
    : QWidget(parent), fill_(fill), border_(border), radius_(radius) {}

void GuideBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    if (topOnly_) {
        path.addRoundedRect(r.adjusted(0, 0, 0, radius_), radius_, radius_);
        path = path.intersected([&] { QPainterPath clip; clip.addRect(r); return clip; }());
    } else {
        path.addRoundedRect(r, radius_, radius_);
    }
    if (gradient_) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, gradient_->first);
        g.setColorAt(1, gradient_->second);
        p.fillPath(path, g);
    } else {
        p.fillPath(path, fill_);
    }
    if (border_) {
        p.setPen(QPen(*border_, 1));
        p.drawPath(path);
    }
    if (rule_) {
        p.setPen(QPen(*rule_, 1));
        p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }
}

void setGuideTextColor(QWidget* widget, const QColor& color) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    widget->setPalette(pal);
}

GuidePalette GuidePalette::from(const UiColors& c) {
    GuidePalette p;
    p.dark = c.dark;
    p.primary = c.primary;
    p.onPrimary = c.onPrimary;
    p.onSurface = c.onSurface;
    p.outline = c.outline.isValid() ? c.outline : c.onSurface;
    p.outlineVariant = c.outlineVariant;
    p.error = c.error;
    p.surfaceHigh = c.surfaceHigh.isValid() ? c.surfaceHigh : c.surface;
    // The theme's palette carries no secondary or tertiary roles; they are the primary
    // turned round the colour wheel, and containers are those mixed with the surface.
    p.secondary = rotated(c.primary, 40);
    p.tertiary = rotated(c.primary, 160);
    const double t = c.dark ? 0.55 : 0.75;
    p.primaryContainer = mix(c.primary, c.surface, t);
    p.secondaryContainer = mix(p.secondary, c.surface, t);
    p.tertiaryContainer = mix(p.tertiary, c.surface, t);
    p.errorContainer = c.error.isValid() ? mix(c.error, c.surface, t) : c.error;
    p.pageBackground = c.dark ? c.surface : QColor(0xF6, 0xF7, 0xF8);
    p.cardBackground = c.dark ? mix(c.surface, c.onSurface, 0.05) : QColor(Qt::white);
    return p;
}

QColor GuidePalette::role(GuideColorRole r) const {
    switch (r) {
    case GuideColorRole::primary: return primary;
    case GuideColorRole::secondary: return secondary;
    case GuideColorRole::tertiary: return tertiary;
    case GuideColorRole::outline: return outline;
    case GuideColorRole::error: return error;
    }
    return primary;
}

int guideInfoTileWidth(int available) { return std::clamp((available - kGridGap) / 2, 100, 160); }

bool guideWindowPictureNarrow(int offered) { return offered - 48 < 314; }

QWidget* buildGuideBlock(const GuideBlock& b, const GuidePalette& pal, QWidget* parent) {
    switch (b.kind) {
    case GuideBlockKind::paragraph: {
        QLabel* l = bodyLabel(b.text, 10.5, faded(pal.onSurface, 0.8), parent);
        l->setObjectName(QStringLiteral("guideParagraph"));
        return l;
    }
    case GuideBlockKind::heading: {
        QLabel* l = semibold(b.text, b.size * 0.75, pal.onSurface, parent);
        l->setObjectName(QStringLiteral("guideHeading"));
        return l;
    }
    case GuideBlockKind::bullets: return listBlock(b.items, false, pal, parent);
    case GuideBlockKind::steps: return listBlock(b.items, true, pal, parent);
    case GuideBlockKind::detailBox: {
        QWidget* frame = box(QStringLiteral("guideDetailBox"), faded(pal.surfaceHigh, 0.2), faded(pal.outlineVariant, 0.3), 10, parent);
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(14, 12, 14, 12);
        layout->addWidget(listBlock(b.items, false, pal, frame));
        return frame;
    }
    case GuideBlockKind::tip: {
        QWidget* frame = box(QStringLiteral("guideTip"), faded(pal.primaryContainer, 0.3), faded(pal.primary, 0.3), 10, parent);
        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(10);
        auto* iconColumn = new QVBoxLayout;
        iconColumn->addWidget(iconLabel(QStringLiteral("lightbulb_outline"), pal.primary, 20, frame));
        iconColumn->addStretch(1);
        row->addLayout(iconColumn);
        row->addWidget(bodyLabel(b.text, 10, faded(pal.onSurface, 0.8), frame), 1);
        return frame;
    }
    case GuideBlockKind::warningBox: {
        QWidget* frame = box(QStringLiteral("guideWarningBox"), faded(pal.errorContainer, 0.3), faded(pal.error, 0.3), 10, parent);
        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(12);
        auto* iconColumn = new QVBoxLayout;
        iconColumn->addWidget(iconLabel(b.icon, pal.error, 18, frame));
        iconColumn->addStretch(1);
        row->addLayout(iconColumn);
        row->addWidget(bodyLabel(b.text, 10, faded(pal.onSurface, 0.8), frame), 1);
        return frame;
    }
    case GuideBlockKind::securityCards: {
        auto* row = new QWidget(parent);
        row->setObjectName(QStringLiteral("guideSecurityCards"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(16);
        for (const GuideInfoItem& item : b.tiles) {
            QWidget* card = box(QStringLiteral("guideSecurityCard"), faded(pal.surfaceHigh, 0.3), std::nullopt, 12, row);
            // Equal shares of the row whatever the texts' lengths; a long text wraps inside.
            QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            policy.setHeightForWidth(true);
            card->setSizePolicy(policy);
            auto* column = new QVBoxLayout(card);
            column->setContentsMargins(16, 16, 16, 16);
            column->setSpacing(0);
            column->addWidget(iconLabel(item.icon, pal.primary, 32, card), 0, Qt::AlignHCenter);
            column->addSpacing(12);
            QLabel* title = semibold(item.label, 10.5, pal.onSurface, card);
            title->setAlignment(Qt::AlignHCenter);
            column->addWidget(title);
            column->addSpacing(4);
            QLabel* text = bodyLabel(item.description, 9, faded(pal.onSurface, 0.6), card);
            text->setAlignment(Qt::AlignHCenter);
            column->addWidget(text);
            column->addStretch(1);
            layout->addWidget(card, 1, Qt::AlignTop);
        }
        return row;
    }
    case GuideBlockKind::infoBox: {
        QWidget* frame = box(QStringLiteral("guideInfoBox"), faded(pal.secondaryContainer, 0.3), std::nullopt, 10, parent);
        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        auto* iconColumn = new QVBoxLayout;
        iconColumn->addWidget(iconLabel(b.icon, pal.secondary, 26, frame));
        iconColumn->addStretch(1);
        row->addLayout(iconColumn);
        auto* column = new QVBoxLayout;
        column->addWidget(semibold(b.title, 10.5, pal.onSurface, frame));
        column->addWidget(bodyLabel(b.text, 10, faded(pal.onSurface, 0.7), frame));
        row->addLayout(column, 1);
        return frame;
    }
    case GuideBlockKind::featureCard: return featureCard(b, pal, parent);
    case GuideBlockKind::infoGrid: return new GuideInfoGrid(b.tiles, pal, parent);
    case GuideBlockKind::toolbarSample: return toolbarSample(b, pal, parent);
    case GuideBlockKind::windowPicture: return new GuideWindowPicture(b.labels, pal, parent);
    case GuideBlockKind::shortcutTable: return shortcutTable(b, pal, parent);
    }
    return new QWidget(parent);
}

QWidget* buildGuideBody(const std::vector<GuideBlock>& blocks, const GuidePalette& pal, QWidget* parent) {
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("guideBody"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (size_t i = 0; i < blocks.size(); ++i) {
        // A wider gap before a heading than after it.
        if (i > 0) layout->addSpacing(blocks[i].kind == GuideBlockKind::heading ? 24 : 12);
        layout->addWidget(buildGuideBlock(blocks[i], pal, body));
    }
    return body;
}

GuideInfoGrid::GuideInfoGrid(const std::vector<GuideInfoItem>& items, const GuidePalette& pal, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("guideInfoGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const GuideInfoItem& item : items) {
        QWidget* tile = box(QStringLiteral("guideInfoTile"), faded(pal.surfaceHigh, 0.3), std::nullopt, 10, this);
        tile->setAccessibleName(item.label);
        auto* column = new QVBoxLayout(tile);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(4);
        column->addWidget(iconLabel(item.icon, pal.role(item.color), 22, tile));
        QLabel* label = semibold(item.label, 10, pal.onSurface, tile);
        label->setObjectName(QStringLiteral("guideTileLabel"));
        column->addWidget(label);
        column->addWidget(bodyLabel(item.description, 8.5, faded(pal.onSurface, 0.6), tile));
        column->addStretch(1);
        tiles_.push_back(tile);
    }
}

int GuideInfoGrid::columns() const {
    return std::max(1, (width() + kGridGap) / (tileWidth_ + kGridGap));
}

int GuideInfoGrid::arrange(int width, bool apply) const {
    const int tile = guideInfoTileWidth(width);
    tileWidth_ = tile;
    int x = 0, y = 0, rowHeight = 0;
    for (QWidget* w : tiles_) {
        const int h = std::max(w->layout()->heightForWidth(tile), w->layout()->minimumSize().height());
        if (x > 0 && x + tile > width) {
            x = 0;
            y += rowHeight + kGridGap;
            rowHeight = 0;
        }
        if (apply) w->setGeometry(x, y, tile, h);
        rowHeight = std::max(rowHeight, h);
        x += tile + kGridGap;
    }
    return tiles_.empty() ? 0 : y + rowHeight;
}

int GuideInfoGrid::heightForWidth(int width) const { return arrange(width, false); }

QSize GuideInfoGrid::sizeHint() const { return {2 * 160 + kGridGap, arrange(2 * 160 + kGridGap, false)}; }

void GuideInfoGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(event->size().width(), true);
    const int h = arrange(event->size().width(), false);
    if (minimumHeight() != h) setMinimumHeight(h);
}

GuideWindowPicture::GuideWindowPicture(const QStringList& labels, const GuidePalette& pal, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("guideWindowPicture"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget* frame = box(QStringLiteral("guidePictureFrame"), faded(pal.surfaceHigh, 0.3), faded(pal.outlineVariant, 0.3), 12, this);
    outer->addWidget(frame);
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(24, 24, 24, 24);
    inner->setSpacing(16);

    const QColor fills[] = {pal.primaryContainer, pal.secondaryContainer, pal.tertiaryContainer, pal.surfaceHigh};
    const int widths[] = {50, 100, -1, 80};
    row_ = new QWidget;
    auto* rowLayout = new QHBoxLayout(row_);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(8);
    for (int i = 0; i < 4; ++i) {
        const QString label = labels.value(i);
        QWidget* block = box(QStringLiteral("guideRegion%1").arg(i), faded(fills[i], 0.5), fills[i], 8, row_);
        block->setAccessibleName(label);
        block->setFixedHeight(180);
        if (widths[i] > 0) block->setFixedWidth(widths[i]);
        auto* l = new QVBoxLayout(block);
        l->setContentsMargins(2, 2, 2, 2);
        if (widths[i] > 0 && widths[i] < 60) {
            l->addWidget(new TurnedLabel(label, faded(pal.onSurface, 0.7), block));
        } else {
            auto* text = new QLabel(label, block);
            text->setAlignment(Qt::AlignCenter);
            QFont f = text->font();
            f.setPixelSize(11);
            f.setWeight(QFont::Medium);
            text->setFont(f);
            setGuideTextColor(text, faded(pal.onSurface, 0.7));
            l->addWidget(text);
        }
        rowLayout->addWidget(block, widths[i] > 0 ? 0 : 1);
        blocks_ << block;
    }
    rowHolder_ = new QWidget(frame);
    auto* holderLayout = new QVBoxLayout(rowHolder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(row_);
    strip_ = new QScrollArea(frame);
    strip_->setFrameShape(QFrame::NoFrame);
    strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setWidgetResizable(false);
    strip_->setFixedHeight(180 + strip_->horizontalScrollBar()->sizeHint().height());
    strip_->viewport()->setAutoFillBackground(false);
    strip_->hide();
    inner->addWidget(rowHolder_);
    inner->addWidget(strip_);

    auto* labelsRow = new QHBoxLayout;
    labelsRow->setSpacing(8);
    const QColor areaColors[] = {pal.primary, pal.tertiary};
    for (int i = 0; i < 2; ++i) {
        auto* area = new QLabel(labels.value(4 + i), frame);
        area->setAlignment(Qt::AlignCenter);
        QFont f = area->font();
        f.setPixelSize(12);
        f.setWeight(QFont::Medium);
        area->setFont(f);
        setGuideTextColor(area, areaColors[i]);
        area->setFrameShape(QFrame::NoFrame);
        area->setContentsMargins(0, 10, 0, 8);
        area->setProperty("guideTopRule", areaColors[i]);
        area->installEventFilter(this);
        if (i == 0) area->setFixedWidth(158);
        labelsRow->addWidget(area, i == 0 ? 0 : 1);
    }
    inner->addLayout(labelsRow);
}

bool GuideWindowPicture::eventFilter(QObject* watched, QEvent* event) {
    // The area labels carry a 2 px line of their colour along the top.
    if (event->type() == QEvent::Paint) {
        auto* w = static_cast<QWidget*>(watched);
        const QVariant rule = w->property("guideTopRule");
        if (rule.isValid()) {
            QPainter p(w);
            p.fillRect(QRect(0, 0, w->width(), 2), rule.value<QColor>());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GuideWindowPicture::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

void GuideWindowPicture::applyWidth() {
    const bool narrow = guideWindowPictureNarrow(width());
    if (narrow == narrow_ && (narrow ? strip_->widget() == row_ : row_->parentWidget() == rowHolder_)) return;
    narrow_ = narrow;
    if (narrow) {
        rowHolder_->layout()->removeWidget(row_);
        blocks_[2]->setFixedWidth(80);
        row_->setFixedWidth(334);
        row_->setFixedHeight(180);
        strip_->setWidget(row_);
        rowHolder_->hide();
        strip_->show();
    } else {
        if (strip_->widget() == row_) strip_->takeWidget();
        blocks_[2]->setMinimumWidth(0);
        blocks_[2]->setMaximumWidth(QWIDGETSIZE_MAX);
        row_->setMinimumWidth(0);
        row_->setMaximumWidth(QWIDGETSIZE_MAX);
        row_->setParent(rowHolder_);
        rowHolder_->layout()->addWidget(row_);
        row_->show();
        strip_->hide();
        rowHolder_->show();
    }
}

}  // namespace skerrow
