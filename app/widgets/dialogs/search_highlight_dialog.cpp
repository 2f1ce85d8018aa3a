#include "widgets/dialogs/search_highlight_dialog.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

constexpr double kStep = 0.5;

// A round colour chip: a thick primary ring, a glow and a check mark when selected.
class ColorChip : public QToolButton {
public:
    ColorChip(QColor color, QWidget* parent) : QToolButton(parent), color_(color) {
        setFixedSize(40, 40);  // the 32-pixel circle and room for the glow
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(4, 4, 32, 32);
        const UiColors ui = UiColors::of(*this);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(faded(color_, 0.45));
            p.drawEllipse(circle.adjusted(-4, -4, 4, 4));
        }
        p.setBrush(color_);
        if (isChecked()) {
            p.setPen(QPen(ui.primary, 2.5));
        } else {
            p.setPen(QPen(QColor(0, 0, 0, 40), 1));
        }
        p.drawEllipse(circle.adjusted(1.25, 1.25, -1.25, -1.25));
        if (hasFocus()) {
            p.setPen(QPen(ui.onSurface, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(circle.adjusted(-3, -3, 3, 3));
        }
        if (isChecked()) {
            const QColor mark = relativeLuminance(color_) > 0.5 ? QColor(0x21, 0x21, 0x21) : QColor(Qt::white);
            p.setPen(QPen(mark, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath tick;
            tick.moveTo(13.5, 20.5);
            tick.lineTo(18, 25);
            tick.lineTo(26.5, 15.5);
            p.drawPath(tick);
        }
    }

private:
    QColor color_;
};

QToolButton* textButton(const QString& icon, QWidget* parent, const QString& objectName) {
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setToolButtonStyle(icon.isEmpty() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    if (!icon.isEmpty()) b->setIcon(iconFontIcon(icon, UiColors::of(*parent).onSurface, 16));
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

QLabel* heading(QWidget* parent) {
    auto* l = new QLabel(parent);
    QFont f = l->font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    return l;
}

QLabel* glyph(const QString& name, int size, QWidget* parent) {
    auto* l = new QLabel(iconGlyph(name), parent);
    l->setFont(iconFont(size));
    l->setAccessibleName(QString());
    return l;
}

QString oneDecimal(double v) { return QString::number(v, 'f', 1); }

}  // namespace

QColor HighlightColorOption::color() const { return parseHex(QString::fromLatin1(hex)); }

QString HighlightColorOption::name() const { return localized(QString::fromUtf8(nameEn), QString::fromUtf8(nameZh)); }

const std::array<HighlightColorOption, 8>& SearchHighlightModel::palette() {
    static const std::array<HighlightColorOption, 8> kPalette{{
        {"#FFEB3B", "Lemon", "柠檬黄"},
        {"#FFF59D", "Cream", "奶油黄"},
        {"#FFCDD2", "Sakura", "樱花粉"},
        {"#C8E6C9", "Mint", "薄荷绿"},
        {"#BBDEFB", "Sky", "天空蓝"},
        {"#B39DDB", "Lavender", "薰衣紫"},
        {"#FFE082", "Amber", "琥珀橙"},
        {"#80CBC4", "Teal", "青瓷色"},
    }};
    return kPalette;
}

double SearchHighlightModel::maxOf(Weight which) { return which == Weight::pin ? 2.0 : 8.0; }

SearchHighlightModel::SearchHighlightModel(QColor highlight, SearchWeights4 weights)
    : highlight_(highlight), weights_(weights) {}

double SearchHighlightModel::weight(Weight which) const {
    switch (which) {
    case Weight::title:
        return weights_.title;
    case Weight::tag:
        return weights_.tag;
    case Weight::body:
        return weights_.body;
    case Weight::pin:
        return weights_.pin;
    }
    return 0;
}

int SearchHighlightModel::selectedIndex() const {
    const auto& all = palette();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].color().rgba() == highlight_.rgba()) return int(i);
    return -1;
}

void SearchHighlightModel::pick(int paletteIndex) {
    if (paletteIndex < 0 || paletteIndex >= int(palette().size())) return;
    highlight_ = palette()[size_t(paletteIndex)].color();
}

void SearchHighlightModel::setWeight(Weight which, double value) {
    if (!std::isfinite(value)) return;
    const double v = std::clamp(std::round(value / kStep) * kStep, 0.0, maxOf(which));
    switch (which) {
    case Weight::title:
        weights_.title = v;
        break;
    case Weight::tag:
        weights_.tag = v;
        break;
    case Weight::body:
        weights_.body = v;
        break;
    case Weight::pin:
        weights_.pin = v;
        break;
    }
}

void SearchHighlightModel::resetWeights() { weights_ = SearchWeights4{}; }

SearchHighlightDialog::SearchHighlightDialog(QColor highlight, SearchWeights4 weights, HighlightFn onHighlight,
                                             WeightsFn onWeights, QWidget* parent)
    : QFrame(parent), model_(highlight, weights), onHighlight_(std::move(onHighlight)),
      onWeights_(std::move(onWeights)) {
    setObjectName(QStringLiteral("searchHighlightDialog"));
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QWidget(this);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(20, 16, 12, 8);
    h->addWidget(glyph(QStringLiteral("search"), 20, header));
    title_ = heading(header);
    QFont tf = title_->font();
    tf.setPixelSize(17);
    title_->setFont(tf);
    h->addWidget(title_, 1);
    close_ = textButton(QStringLiteral("close"), header, QStringLiteral("searchHighlightClose"));
    close_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    h->addWidget(close_);
    outer->addWidget(header);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* b = new QVBoxLayout(body);
    b->setContentsMargins(20, 8, 20, 12);
    b->setSpacing(10);

    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(glyph(QStringLiteral("palette"), 18, body));
    colorHeading_ = heading(body);
    colorRow->addWidget(colorHeading_, 1);
    b->addLayout(colorRow);
    colorLine_ = new QLabel(body);
    colorLine_->setWordWrap(true);
    b->addWidget(colorLine_);
    auto* chipsRow = new QHBoxLayout;
    chipsRow->setSpacing(0);  // the chips' own room for the glow spaces them 8 apart
    for (size_t i = 0; i < chips_.size(); ++i) {
        auto* chip = new ColorChip(SearchHighlightModel::palette()[i].color(), body);
        chip->setObjectName(QStringLiteral("highlightChip%1").arg(i));
        connect(chip, &QToolButton::clicked, this, [this, i] {
            model_.pick(int(i));
            refresh();
        });
        chips_[i] = chip;
        chipsRow->addWidget(chip);
    }
    chipsRow->addStretch(1);
    b->addLayout(chipsRow);

    auto* divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    b->addWidget(divider);

    auto* weightsRow = new QHBoxLayout;
    weightsRow->addWidget(glyph(QStringLiteral("tune"), 18, body));
    weightsHeading_ = heading(body);
    weightsRow->addWidget(weightsHeading_, 1);
    reset_ = textButton(QStringLiteral("restart_alt"), body, QStringLiteral("searchWeightsReset"));
    connect(reset_, &QToolButton::clicked, this, [this] { resetWeights(); });
    weightsRow->addWidget(reset_);
    b->addLayout(weightsRow);

    const char* icons[] = {"title", "label", "article", "push_pin"};
    for (size_t i = 0; i < sliders_.size(); ++i) {
        const auto which = SearchHighlightModel::Weight(i);
        auto* row = new QHBoxLayout;
        row->addWidget(glyph(QString::fromLatin1(icons[i]), 16, body));
        labels_[i] = new QLabel(body);
        labels_[i]->setMinimumWidth(72);
        row->addWidget(labels_[i]);
        auto* slider = new QSlider(Qt::Horizontal, body);
        slider->setObjectName(QStringLiteral("searchWeightSlider%1").arg(i));
        slider->setRange(0, int(SearchHighlightModel::maxOf(which) / kStep));
        slider->setSingleStep(1);
        slider->setPageStep(2);
        slider->setFocusPolicy(Qt::StrongFocus);
        connect(slider, &QSlider::valueChanged, this, [this, which](int steps) {
            model_.setWeight(which, steps * kStep);
            refresh();
        });
        sliders_[i] = slider;
        labels_[i]->setBuddy(slider);
        row->addWidget(slider, 1);
        values_[i] = new QLabel(body);
        values_[i]->setMinimumWidth(28);
        values_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(values_[i]);
        b->addLayout(row);
    }
    b->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto* footer = new QWidget(this);
    auto* f = new QHBoxLayout(footer);
    f->setContentsMargins(20, 8, 20, 16);
    f->addStretch(1);
    cancel_ = textButton(QString(), footer, QStringLiteral("searchHighlightCancel"));
    save_ = textButton(QStringLiteral("check"), footer, QStringLiteral("searchHighlightSave"));
    save_->setProperty("filled", true);
    f->addWidget(cancel_);
    f->addWidget(save_);
    outer->addWidget(footer);

    connect(close_, &QToolButton::clicked, this, [this] { close(); });
    connect(cancel_, &QToolButton::clicked, this, [this] { close(); });
    connect(save_, &QToolButton::clicked, this, [this] { save(); });

    retranslate();
    refresh();
}

ModalOverlay* SearchHighlightDialog::show(QWidget* host, QColor highlight, HighlightFn onHighlight,
                                          WeightsFn onWeights, SearchWeights4 weights) {
    auto* dialog = new SearchHighlightDialog(highlight, weights, std::move(onHighlight), std::move(onWeights));
    auto* overlay = new ModalOverlay(host, dialog);
    overlay->setPlacement(ModalOverlay::bounded(QSize(420, 560), QMargins(40, 24, 40, 24), 600));
    return overlay;
}

void SearchHighlightDialog::save() {
    // The callbacks may rebuild the window; copy first.
    const QColor colour = model_.highlight();
    const SearchWeights4 w = model_.weights();
    const HighlightFn highlight = onHighlight_;
    const WeightsFn weights = onWeights_;
    QPointer<SearchHighlightDialog> self(this);
    if (highlight) highlight(colour);
    if (weights) weights(w.title, w.tag, w.body, w.pin);
    if (self) close();
}

void SearchHighlightDialog::resetWeights() {
    model_.resetWeights();
    refresh();
}

void SearchHighlightDialog::close() {
    if (ModalOverlay* overlay = ModalOverlay::of(this)) {
        overlay->dismiss();
    } else {
        hide();
    }
}

void SearchHighlightDialog::refresh() {
    const int selected = model_.selectedIndex();
    for (size_t i = 0; i < chips_.size(); ++i) {
        chips_[i]->setChecked(int(i) == selected);
        chips_[i]->update();
    }
    for (size_t i = 0; i < sliders_.size(); ++i) {
        const double v = model_.weight(SearchHighlightModel::Weight(i));
        const QSignalBlocker quiet(sliders_[i]);
        sliders_[i]->setValue(int(std::lround(v / kStep)));
        values_[i]->setText(oneDecimal(v));
        sliders_[i]->setAccessibleDescription(oneDecimal(v));
    }
}

void SearchHighlightDialog::retranslate() {
    title_->setText(localized(QStringLiteral("Search & Highlight"), QStringLiteral("搜索与高亮")));
    close_->setToolTip(localized(QStringLiteral("Close"), QStringLiteral("关闭")));
    close_->setAccessibleName(close_->toolTip());
    colorHeading_->setText(localized(QStringLiteral("Highlight Color"), QStringLiteral("高亮颜色")));
    colorLine_->setText(localized(QStringLiteral("The color used to highlight search matches in the note list"),
                                  QStringLiteral("搜索结果在笔记列表中的高亮显示颜色")));
    for (size_t i = 0; i < chips_.size(); ++i) {
        const QString name = SearchHighlightModel::palette()[i].name();
        chips_[i]->setToolTip(name);
        chips_[i]->setAccessibleName(name);
    }
    weightsHeading_->setText(localized(QStringLiteral("Search Weights"), QStringLiteral("搜索权重")));
    reset_->setText(localized(QStringLiteral("Reset Defaults"), QStringLiteral("重置默认")));
    const QString names[] = {localized(QStringLiteral("Title"), QStringLiteral("标题")),
                             localized(QStringLiteral("Tags"), QStringLiteral("标签")),
                             localized(QStringLiteral("Body"), QStringLiteral("正文")),
                             localized(QStringLiteral("Pin Bonus"), QStringLiteral("置顶加分"))};
    for (size_t i = 0; i < labels_.size(); ++i) {
        labels_[i]->setText(names[i]);
        sliders_[i]->setAccessibleName(names[i]);
    }
    cancel_->setText(localized(QStringLiteral("Cancel"), QStringLiteral("取消")));
    save_->setText(localized(QStringLiteral("Save"), QStringLiteral("保存")));
}

void SearchHighlightDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QFrame::changeEvent(event);
}

}  // namespace skerrow
