#include "widgets/decorations/decoration_color_swatch_panel.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/color_swatch.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QString tr2(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

constexpr int kColumns = 5;  // 5 × 32 and four gaps of 6 within the panel's 216 inside

QString rgba(const QColor& c, double a) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(a, 0, 'f', 2);
}

}  // namespace

const std::array<quint32, 24>& DecorationColorSwatchPanel::swatchColors() {
    static const std::array<quint32, 24> colors{
        0xFF111111, 0xFF424242, 0xFF9E9E9E, 0xFFEEEEEE, 0xFFE53935, 0xFFD81B60, 0xFFFF5722, 0xFFFF9800,
        0xFFFFC107, 0xFFFFEB3B, 0xFFCDDC39, 0xFF8BC34A, 0xFF4CAF50, 0xFF009688, 0xFF00BCD4, 0xFF03A9F4,
        0xFF3478F6, 0xFF1565C0, 0xFF3F51B5, 0xFF673AB7, 0xFF8E24AA, 0xFFE91E63, 0xFF8D6E63, 0xFFFFE0B2};
    return colors;
}

DecorationColorSwatchPanel::DecorationColorSwatchPanel(Inputs inputs, QWidget* parent)
    : QFrame(parent), in_(std::move(inputs)), purpose_(in_.colorPurpose) {
    const QColor paper = QVcolorFromHex(in_.paperColorHex);
    ink_ = QVgetHighContrastInkColor(paper);
    setObjectName(QStringLiteral("decorationColorPanel"));
    setAccessibleName(tr2("Decoration color", "装饰颜色"));
    setFixedWidth(kWidth);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, paper);
    pal.setColor(QPalette::WindowText, ink_);
    pal.setColor(QPalette::Mid, QColor::fromRgbF(ink_.redF(), ink_.greenF(), ink_.blueF(), 0.3f));
    setPalette(pal);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(0);
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    auto* glyph = new QLabel(QStringLiteral("🎨"), this);
    glyph->setAccessibleName(QString());
    title->addWidget(glyph);
    auto* name = new QLabel(this);
    QFont tf = name->font();
    tf.setPixelSize(13);
    tf.setWeight(QFont::Medium);
    name->setFont(tf);
    name->setText(QFontMetrics(tf).elidedText(accessibleName(), Qt::ElideRight, kWidth - 24 - 28));
    title->addWidget(name, 1);
    col->addLayout(title);

    if (isStickyPurpose(in_.colorPurpose)) {
        col->addSpacing(8);
        auto* seg = new QHBoxLayout;
        seg->setSpacing(0);
        const QString style = QStringLiteral("QToolButton { color: %1; background: transparent; border: 1px solid %2;"
                                             " padding: 3px 12px; font-size: 12px; }"
                                             "QToolButton:checked { background: %3; }"
                                             "QToolButton:focus { border-color: %4; }")
                                  .arg(ink_.name(), rgba(ink_, 0.2), rgba(ink_, 0.15), rgba(ink_, 0.6));
        const auto part = [&](DecorationColorPurpose p, const QString& text) {
            auto* b = new QToolButton(this);
            b->setText(text);
            b->setAccessibleName(text);
            b->setCheckable(true);
            b->setAutoExclusive(true);
            b->setFocusPolicy(Qt::StrongFocus);
            b->setStyleSheet(style);
            connect(b, &QToolButton::clicked, this, [this, p] { setActivePurpose(p); });
            seg->addWidget(b);
            return b;
        };
        bgButton_ = part(DecorationColorPurpose::stickyBg, tr2("Background", "背景"));
        textButton_ = part(DecorationColorPurpose::stickyText, tr2("Text", "文字"));
        seg->addStretch(1);
        col->addLayout(seg);
    }
    col->addSpacing(8);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    const auto add = [&](ColorSwatch* s, const QString& accessible) {
        const int index = int(swatches_.size());
        s->setFixedSize(32, 32);
        s->setAccessibleName(accessible);
        s->setToolTip(accessible);
        s->setFocusPolicy(Qt::StrongFocus);
        s->installEventFilter(this);
        connect(s, &QAbstractButton::clicked, this, [this, index] { pick(index); });
        grid->addWidget(s, index / kColumns, index % kColumns);
        swatches_ << s;
    };
    add(new ColorSwatch(std::nullopt, 30, 2, this), tr2("Default colour", "默认颜色"));
    for (quint32 argb : swatchColors()) add(new ColorSwatch(QColor::fromRgba(argb), 30, 2, this), argbToHex(argb));
    grid->setColumnStretch(kColumns, 1);
    col->addLayout(grid);
    col->addStretch(1);
    setFixedHeight(isStickyPurpose(in_.colorPurpose) ? 290 : 244);
    setActivePurpose(purpose_);
}

void DecorationColorSwatchPanel::setActivePurpose(DecorationColorPurpose purpose) {
    // Only a sticky note switches between its two colours.
    if (isStickyPurpose(in_.colorPurpose) != isStickyPurpose(purpose)) return;
    purpose_ = purpose;
    if (bgButton_) bgButton_->setChecked(purpose == DecorationColorPurpose::stickyBg);
    if (textButton_) textButton_->setChecked(purpose == DecorationColorPurpose::stickyText);
    mark();
}

QToolButton* DecorationColorSwatchPanel::purposeButton(DecorationColorPurpose purpose) const {
    return purpose == DecorationColorPurpose::stickyBg ? bgButton_ : purpose == DecorationColorPurpose::stickyText ? textButton_ : nullptr;
}

QString DecorationColorSwatchPanel::currentColor() const {
    switch (purpose_) {
        case DecorationColorPurpose::stickyBg:
            return in_.bgColorHex.isEmpty() ? in_.tintColorHex : in_.bgColorHex;
        case DecorationColorPurpose::stickyText:
            return in_.textColorHex.isEmpty() ? in_.tintColorHex : in_.textColorHex;
        case DecorationColorPurpose::stickerTint:
            break;
    }
    return in_.tintColorHex;
}

void DecorationColorSwatchPanel::mark() {
    // Matched as upper-case "#RRGGBB" texts: the lower-case form marks its swatch, a form
    // without "#" or with alpha digits marks none.
    const QString current = currentColor().toUpper();
    swatches_[0]->setMarked(current.isEmpty());
    for (int i = 1; i < swatches_.size(); ++i) swatches_[i]->setMarked(current == argbToHex(swatchColors()[std::size_t(i - 1)]));
}

void DecorationColorSwatchPanel::preview(int index) {
    if (index == previewed_ || !in_.onPreview) return;
    previewed_ = index;
    const auto f = in_.onPreview;
    if (index < 0) f(std::nullopt);
    else f(DecorationColorPickResult{index == 0 ? QString() : argbToHex(swatchColors()[std::size_t(index - 1)]), purpose_});
}

void DecorationColorSwatchPanel::pick(int index) {
    previewed_ = -1;
    in_.onPreview = {};  // the pick is final: the pointer leaving the closing panel tries nothing
    if (!in_.onPick) return;
    const auto f = in_.onPick;
    f(DecorationColorPickResult{index == 0 ? QString() : argbToHex(swatchColors()[std::size_t(index - 1)]), purpose_});
}

bool DecorationColorSwatchPanel::eventFilter(QObject* watched, QEvent* event) {
    const int index = int(swatches_.indexOf(static_cast<ColorSwatch*>(watched)));
    if (index < 0) return QFrame::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Enter:
        case QEvent::FocusIn:
            preview(index);
            break;
        case QEvent::Leave:
            // The pointer off the swatch: the keyboard's swatch, else nothing, is tried.
            {
                int focused = -1;
                for (int i = 0; i < swatches_.size(); ++i)
                    if (swatches_[i]->hasFocus()) focused = i;
                preview(focused);
            }
            break;
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(event);
            int to = -1;
            const int n = int(swatches_.size());
            if (k->key() == Qt::Key_Right) to = std::min(n - 1, index + 1);
            else if (k->key() == Qt::Key_Left) to = std::max(0, index - 1);
            else if (k->key() == Qt::Key_Down) to = std::min(n - 1, index + kColumns);
            else if (k->key() == Qt::Key_Up) to = std::max(0, index - kColumns);
            else if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                swatches_[index]->click();
                return true;
            }
            if (to >= 0) {
                swatches_[to]->setFocus(Qt::TabFocusReason);
                return true;
            }
            break;
        }
        default:
            break;
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace skerrow
