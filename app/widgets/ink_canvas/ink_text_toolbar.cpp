#include "widgets/ink_canvas/ink_text_toolbar.h"

#include "config/s.h"
#include "core/ink_canvas/ink_canvas_actions.h"
#include "core/ink_canvas/font_catalogue.h"
#include "widgets/blocks/block_icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace skerrow {

namespace {

QString t(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

QToolButton* barButton(QWidget* parent, const QString& text, const QString& tip) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);  // the box keeps the keyboard
    return b;
}

QIcon alignIcon(rich::BlockIcon icon, const QColor& color) {
    QPixmap pm(32, 32);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    rich::paintBlockIcon(p, icon, QRectF(0, 0, 16, 16), color);
    return QIcon(pm);
}

QString sheet(const QColor& paper, const QColor& accent, const QString& name) {
    QColor border = accent;
    border.setAlphaF(0.18);
    QColor on = accent;
    on.setAlphaF(0.12);
    return QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }"
                          " #%1 QToolButton { color: %4; border: none; border-radius: 6px; padding: 2px 4px; }"
                          " #%1 QToolButton:checked { background: %5; }"
                          " #%1 QLineEdit { color: %4; background: transparent; border: 1px solid %3; border-radius: 6px; padding: 2px 6px; }"
                          " #%1 QLabel { color: %4; }")
        .arg(name, paper.name(), border.name(QColor::HexArgb), accent.name(), on.name(QColor::HexArgb));
}

}  // namespace

InkTextFontPanel::InkTextFontPanel(std::shared_ptr<InkCanvasState> state, QColor paper, QColor accent, QWidget* parent)
    : QFrame(parent), state_(std::move(state)), accent_(accent) {
    setObjectName(QStringLiteral("inkFontPanel"));
    setAccessibleName(t("Font", "字体"));
    setStyleSheet(sheet(paper, accent, objectName()));
    setFixedSize(280, 320);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(t("Search fonts...", "搜索字体..."));
    search_->setAccessibleName(search_->placeholderText());
    v->addWidget(search_);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The list shows on the panel's own paper, not the palette's base (black on dark paper).
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"
                                         " QScrollArea > QWidget > QWidget { background: transparent; }"));
    list_ = new QWidget;
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    scroll->setWidget(list_);
    v->addWidget(scroll, 1);
    connect(search_, &QLineEdit::textChanged, this, &InkTextFontPanel::refill);
    refill();
}

void InkTextFontPanel::refill() {
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const std::optional<TextBoxEntity>& d = state_->textDraft();
    const QList<FontCatalogueRow> rows =
        fontCatalogueSearch(search_->text(), d ? d->fontFamily : std::nullopt);
    first_.reset();
    for (const FontCatalogueRow& r : rows)
        if (r.kind == FontCatalogueRow::Kind::family || r.kind == FontCatalogueRow::Kind::defaultEntry) {
            first_ = r.family;
            break;
        }
    if (rows.isEmpty()) {
        auto* none = new QLabel(t("No matching fonts", "没有匹配的字体"), list_);
        none->setAlignment(Qt::AlignCenter);
        rows_->addWidget(none, 1);
        return;
    }
    for (const FontCatalogueRow& r : rows) {
        if (r.kind == FontCatalogueRow::Kind::divider) {
            auto* line = new QFrame(list_);
            line->setFrameShape(QFrame::HLine);
            rows_->addWidget(line);
            continue;
        }
        if (r.kind == FontCatalogueRow::Kind::header) {
            auto* h = new QLabel(r.text, list_);
            QFont f = h->font();
            f.setPointSizeF(f.pointSizeF() * 0.85);
            f.setBold(true);
            h->setFont(f);
            rows_->addWidget(h);
            continue;
        }
        // A list row: the name from the left, the check mark after it.
        auto* b = new QPushButton(list_);
        b->setFlat(true);
        b->setText(r.selected ? r.text + QStringLiteral("  ✓") : r.text);
        b->setAccessibleName(r.text);
        b->setStyleSheet(QStringLiteral("text-align: left; padding: 3px 6px; border: none; color: %1;").arg(accent_.name()));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QFont f = b->font();
        if (r.family) f.setFamily(*r.family);
        f.setWeight(r.selected ? QFont::DemiBold : QFont::Normal);
        b->setFont(f);
        const std::optional<QString> family = r.family;
        connect(b, &QPushButton::clicked, this, [this, family] { pick(family); });
        rows_->addWidget(b);
    }
    rows_->addStretch(1);
}

void InkTextFontPanel::pick(const std::optional<QString>& family) {
    if (const std::optional<TextBoxEntity>& draft = state_->textDraft())
        state_->updateDraft(draft->copyWith({.fontFamily = family}));
    emit picked();
}

// Escape and Return are the panel's before the window's shortcuts and before the drawing's
// keys: there Escape would throw away the open box with its typed text.
bool InkTextFontPanel::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            key->accept();
            return true;
        }
    }
    return QFrame::event(event);
}

void InkTextFontPanel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            emit closeRequested();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (first_) pick(*first_);  // nothing matching: the panel stays for another search
            return;
        default:
            QFrame::keyPressEvent(event);
    }
}

InkTextToolbar::InkTextToolbar(std::shared_ptr<InkCanvasState> state, QColor paper, QColor accent, QWidget* surface)
    : QFrame(surface), state_(std::move(state)), paper_(paper), accent_(accent) {
    setObjectName(QStringLiteral("inkTextToolbar"));
    setAccessibleName(t("Text style", "文字样式"));
    setStyleSheet(sheet(paper, accent, objectName()));
    setFixedHeight(kHeight);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(6, 2, 6, 2);
    h->setSpacing(2);
    font_ = barButton(this, QString(), t("Font", "字体"));
    font_->setMaximumWidth(120);
    connect(font_, &QToolButton::clicked, this, &InkTextToolbar::toggleFontPanel);
    auto* minus = barButton(this, QStringLiteral("−"), t("Smaller", "减小字号"));
    size_ = barButton(this, QString(), t("Size", "字号"));
    size_->setEnabled(false);
    auto* plus = barButton(this, QStringLiteral("+"), t("Larger", "增大字号"));
    auto step = [this](double by) {
        if (const std::optional<TextBoxEntity>& d = state_->textDraft())
            if (std::optional<TextBoxEntity> next = inkTextSizeStep(*d, by)) state_->updateDraft(*next);
    };
    connect(minus, &QToolButton::clicked, this, [step] { step(-2); });
    connect(plus, &QToolButton::clicked, this, [step] { step(2); });
    bold_ = barButton(this, QStringLiteral("B"), t("Bold", "加粗"));
    QFont bf = bold_->font();
    bf.setBold(true);
    bold_->setFont(bf);
    italic_ = barButton(this, QStringLiteral("I"), t("Italic", "斜体"));
    QFont itf = italic_->font();
    itf.setItalic(true);
    italic_->setFont(itf);
    bold_->setCheckable(true);
    italic_->setCheckable(true);
    connect(bold_, &QToolButton::clicked, this, [this] {
        if (const std::optional<TextBoxEntity>& d = state_->textDraft()) state_->updateDraft(inkTextToggleBold(*d));
    });
    connect(italic_, &QToolButton::clicked, this, [this] {
        if (const std::optional<TextBoxEntity>& d = state_->textDraft()) state_->updateDraft(inkTextToggleItalic(*d));
    });
    const rich::BlockIcon icons[3] = {rich::BlockIcon::alignLeft, rich::BlockIcon::alignCenter, rich::BlockIcon::alignRight};
    const QString tips[3] = {t("Align left", "左对齐"), t("Align center", "居中对齐"), t("Align right", "右对齐")};
    for (int i = 0; i < 3; ++i) {
        align_[i] = barButton(this, QString(), tips[i]);
        align_[i]->setIcon(alignIcon(icons[i], accent_));
        align_[i]->setCheckable(true);
        connect(align_[i], &QToolButton::clicked, this, [this, i] {
            if (const std::optional<TextBoxEntity>& d = state_->textDraft()) state_->updateDraft(inkTextAligned(*d, i));
            sync();  // an alignment that is already on stays on
        });
    }
    h->addWidget(font_, 1);
    h->addSpacing(4);
    h->addWidget(minus);
    h->addWidget(size_);
    h->addWidget(plus);
    h->addSpacing(4);
    h->addWidget(bold_);
    h->addWidget(italic_);
    h->addSpacing(4);
    for (QToolButton* b : align_) h->addWidget(b);
    sync();
}

InkTextToolbar::~InkTextToolbar() { delete panel_; }

void InkTextToolbar::toggleFontPanel() {
    if (panel_) {
        panel_->deleteLater();
        panel_ = nullptr;
        if (QWidget* field = parentWidget()->findChild<QWidget*>(QStringLiteral("inkTextBoxField")))
            field->setFocus(Qt::OtherFocusReason);
        sync();
        return;
    }
    panel_ = new InkTextFontPanel(state_, paper_, accent_, parentWidget());
    connect(panel_, &InkTextFontPanel::picked, this, &InkTextToolbar::toggleFontPanel);
    connect(panel_, &InkTextFontPanel::closeRequested, this, &InkTextToolbar::toggleFontPanel);
    panel_->show();
    panel_->raise();
    sync();
    panel_->search()->setFocus(Qt::OtherFocusReason);
}

void InkTextToolbar::sync() {
    const std::optional<TextBoxEntity>& d = state_->textDraft();
    if (!d || !parentWidget()) return;
    const QString family = d->fontFamily && !d->fontFamily->isEmpty() ? *d->fontFamily : fontCatalogueDefaultLabel();
    font_->setText(font_->fontMetrics().elidedText(family, Qt::ElideRight, 96) + (panel_ ? QStringLiteral(" ▴") : QStringLiteral(" ▾")));
    size_->setText(inkTextSizeLabel(d->fontSize));
    bold_->setChecked(inkTextIsBold(*d));
    italic_->setChecked(d->italic);
    for (int i = 0; i < 3; ++i) align_[i]->setChecked(d->textAlign == i);
    // Placed as the box's toolbar would be, at its own size (a zoomed-out drawing would make a
    // scaled one too small to use), and kept inside the surface.
    // A turned box is kept clear of by the bounds it is drawn in.
    const InkRect shown = inkTurnedBounds(d->bbox, d->rotation);
    const QRectF canvasRect = inkTextToolbarRect(shown, state_->attrs().width);
    const InkViewTransform& v = state_->view();
    QPointF at = v.translation + canvasRect.topLeft() * v.scale;
    const bool above = canvasRect.top() < shown.top;
    const QPointF boxTop = v.translation + QPointF(shown.left, shown.top) * v.scale;
    const QPointF boxBottom = v.translation + QPointF(shown.left, shown.bottom) * v.scale;
    at.setY(above ? boxTop.y() - kHeight - 30 : boxBottom.y() + 6);
    adjustSize();
    const QSize area = parentWidget()->size();
    const int w = std::max(width(), sizeHint().width());
    const int x = std::clamp(int(at.x()), 4, std::max(4, area.width() - w - 4));
    int y = int(at.y());
    if (y < 4) y = int(boxBottom.y()) + 6;
    y = std::clamp(y, 4, std::max(4, area.height() - kHeight - 4));
    setGeometry(x, y, w, kHeight);
    if (panel_) {
        int py = y + kHeight + 4;
        if (py + panel_->height() > area.height()) py = std::max(4, y - panel_->height() - 4);
        panel_->move(std::clamp(x, 4, std::max(4, area.width() - panel_->width() - 4)), py);
    }
}

}  // namespace skerrow
