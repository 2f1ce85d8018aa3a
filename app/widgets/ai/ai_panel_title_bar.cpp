#include "widgets/ai/ai_panel_title_bar.h"

#include "config/s.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace skerrow {

namespace {

QString tr2(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

constexpr const char* kSpinner[] = {"◐", "◓", "◑", "◒"};

}  // namespace

AiLanguageNames aiLanguageNames(AiTranslateLanguage language) {
    switch (language) {
        case AiTranslateLanguage::chinese:
            return {QStringLiteral("中文"), QStringLiteral("Chinese")};
        case AiTranslateLanguage::english:
            return {QStringLiteral("English"), QStringLiteral("English")};
        case AiTranslateLanguage::japanese:
            return {QStringLiteral("日本語"), QStringLiteral("Japanese")};
        case AiTranslateLanguage::korean:
            return {QStringLiteral("한국어"), QStringLiteral("Korean")};
        case AiTranslateLanguage::french:
            return {QStringLiteral("Français"), QStringLiteral("French")};
        case AiTranslateLanguage::spanish:
            return {QStringLiteral("Español"), QStringLiteral("Spanish")};
    }
    return {QStringLiteral("?"), QStringLiteral("?")};
}

AiPanelTitleBar::AiPanelTitleBar(QColor ink, QColor accent, std::optional<AiTranslateLanguage> language,
                                 bool withLanguage, QWidget* parent)
    : QWidget(parent), ink_(ink), accent_(accent), language_(language) {
    setObjectName(QStringLiteral("ai_panel_title_bar"));
    setCursor(Qt::SizeAllCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* sparkle = new QLabel(QStringLiteral("✦"), this);
    sparkle->setObjectName(QStringLiteral("ai_panel_sparkle"));
    sparkle->setStyleSheet(QStringLiteral("color: %1;").arg(accent_.name()));
    sparkle->setAccessibleName(QStringLiteral("AI"));
    row->addWidget(sparkle);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("ai_suggestion_title"));
    QFont tf = title_->font();
    tf.setBold(true);
    title_->setFont(tf);
    title_->setTextFormat(Qt::PlainText);
    row->addWidget(title_);
    if (withLanguage) {
        auto* arrow = new QLabel(QStringLiteral("→"), this);
        row->addWidget(arrow);
        chip_ = new QPushButton(this);
        chip_->setObjectName(QStringLiteral("ai_language_chip"));
        chip_->setAutoDefault(false);
        chip_->setCursor(Qt::PointingHandCursor);
        chip_->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 9px; padding: 1px 8px; }"
                           "QPushButton:focus { background: %2; }")
                .arg(accent_.name(), QColor(accent_.red(), accent_.green(), accent_.blue(), 40).name(QColor::HexArgb)));
        connect(chip_, &QPushButton::clicked, this, [this] { setPickerOpen(!pickerOpen()); });
        row->addWidget(chip_);
        // The row of chips, under the bar: the panel puts it in its layout.
        picker_ = new QWidget;
        picker_->setObjectName(QStringLiteral("ai_language_picker"));
        picker_->setAccessibleName(tr2("Target language", "目标语言"));
        auto* chips = new QHBoxLayout(picker_);
        chips->setContentsMargins(0, 0, 0, 0);
        chips->setSpacing(4);
        for (AiTranslateLanguage l : aiTranslateLanguages()) {
            const AiLanguageNames n = aiLanguageNames(l);
            auto* c = new QPushButton(n.native, picker_);
            c->setObjectName(QStringLiteral("ai_lang_") + aiTranslateLanguageCode(l));
            c->setAccessibleName(n.native == n.english ? n.native : n.native + u' ' + n.english);
            c->setToolTip(n.english);
            c->setAutoDefault(false);
            c->setCheckable(true);
            c->setProperty("language", int(l));
            connect(c, &QPushButton::clicked, this, [this, l] { pick(l); });
            chips->addWidget(c);
            chips_.push_back(c);
        }
        chips->addStretch(1);
        // Its own height always: a full panel squeezes the answer, never the chips.
        picker_->setFixedHeight(picker_->sizeHint().height());
        picker_->hide();
    }
    row->addStretch(1);
    spinner_ = new QLabel(this);
    spinner_->setObjectName(QStringLiteral("ai_panel_spinner"));
    spinner_->setStyleSheet(QStringLiteral("color: %1;").arg(accent_.name()));
    spinner_->setFixedWidth(spinner_->fontMetrics().horizontalAdvance(QStringLiteral("◐")) + 2);
    row->addWidget(spinner_);
    close_ = new QPushButton(QStringLiteral("✕"), this);
    close_->setObjectName(QStringLiteral("ai_close"));
    close_->setAccessibleName(tr2("Close", "关闭"));
    close_->setToolTip(close_->accessibleName());
    close_->setAutoDefault(false);
    close_->setFlat(true);
    close_->setCursor(Qt::ArrowCursor);
    connect(close_, &QPushButton::clicked, this, &AiPanelTitleBar::closeRequested);
    row->addWidget(close_);
    refreshChip();
}

void AiPanelTitleBar::setTitle(const QString& title) { title_->setText(title); }

QString AiPanelTitleBar::title() const { return title_->text(); }

void AiPanelTitleBar::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    spinner_->setAccessibleName(busy ? tr2("Writing...", "正在生成…") : QString());
    if (busy) {
        tick();
        spin_.startPeriodic(120, [this] { tick(); });
    } else {
        spin_.stop();
        spinner_->clear();
    }
}

void AiPanelTitleBar::tick() {
    spinner_->setText(QString::fromUtf8(kSpinner[phase_ % 4]));
    ++phase_;
}

bool AiPanelTitleBar::pickerOpen() const { return picker_ && !picker_->isHidden(); }

void AiPanelTitleBar::setPickerOpen(bool open) {
    if (!picker_ || open == pickerOpen()) return;
    picker_->setVisible(open);
    refreshChip();
    if (open) {
        for (QPushButton* c : chips_)
            if (language_ && c->property("language").toInt() == int(*language_)) c->setFocus(Qt::OtherFocusReason);
    } else if (chip_ && window() && window()->focusWidget() && picker_->isAncestorOf(window()->focusWidget())) {
        chip_->setFocus(Qt::OtherFocusReason);
    }
}

void AiPanelTitleBar::pick(AiTranslateLanguage language) {
    const bool same = language_ && *language_ == language;
    setPickerOpen(false);
    if (same) {
        refreshChip();
        return;
    }
    language_ = language;
    refreshChip();
    emit languagePicked(language);
}

void AiPanelTitleBar::refreshChip() {
    if (!chip_) return;
    const QString name = language_ ? aiLanguageNames(*language_).native : QStringLiteral("?");
    chip_->setText(name + (pickerOpen() ? QStringLiteral(" ▴") : QStringLiteral(" ▾")));
    chip_->setAccessibleName(tr2("Target language: ", "目标语言：") + name);
    for (QPushButton* c : chips_) {
        const bool current = language_ && c->property("language").toInt() == int(*language_);
        c->setChecked(current);
        QFont f = c->font();
        f.setBold(current);
        c->setFont(f);
        c->setStyleSheet(
            current ? QStringLiteral(
                          "QPushButton { color: %1; border: 1px solid %1; border-radius: 9px; padding: 1px 6px; }")
                          .arg(accent_.name())
                    : QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 9px; padding: 1px 6px; }")
                          .arg(QColor(ink_.red(), ink_.green(), ink_.blue(), 60).name(QColor::HexArgb)));
    }
}

void AiPanelTitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragFrom_ = event->globalPosition().toPoint();
    event->accept();
}

void AiPanelTitleBar::mouseMoveEvent(QMouseEvent* event) {
    if (!dragFrom_) return;
    const QPoint now = event->globalPosition().toPoint();
    const QPoint delta = now - *dragFrom_;
    dragFrom_ = now;
    if (!delta.isNull()) emit dragged(delta);
    event->accept();
}

void AiPanelTitleBar::mouseReleaseEvent(QMouseEvent* event) {
    dragFrom_.reset();
    event->accept();
}

}  // namespace skerrow
