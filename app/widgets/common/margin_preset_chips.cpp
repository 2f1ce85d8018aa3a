#include "widgets/common/margin_preset_chips.h"

#include "config/s.h"
#include "widgets/common/theme_roles.h"
#include "widgets/flow_layout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

bool near(double a, double b) { return std::abs(a - b) < kMarginToleranceMm; }
QString oneDecimal(double v) { return QString::number(v, 'f', 1); }

QString rgba(const QColor& c, double alpha) { return faded(c, alpha).name(QColor::HexArgb); }

}  // namespace

// ---- MmField ----

MmField::MmField(QString label, double value, QWidget* parent) : QWidget(parent), value_(value) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* caption = new QLabel(label, this);
    QFont cf = caption->font();
    cf.setPixelSize(9);
    caption->setFont(cf);
    caption->setStyleSheet(QStringLiteral("color: palette(dark);"));
    v->addWidget(caption);
    auto* box = new QWidget(this);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    edit_ = new QLineEdit(oneDecimal(value), box);
    edit_->setAlignment(Qt::AlignCenter);
    edit_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    QFont ef = edit_->font();
    ef.setPixelSize(12);
    edit_->setFont(ef);
    auto* suffix = new QLabel(QStringLiteral("mm"), box);
    QFont sf = suffix->font();
    sf.setPixelSize(10);
    suffix->setFont(sf);
    suffix->setStyleSheet(QStringLiteral("color: palette(dark); padding-left: 2px;"));
    h->addWidget(edit_, 1);
    h->addWidget(suffix);
    v->addWidget(box);
    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::textEdited, this, &MmField::onEdited);
    connect(edit_, &QLineEdit::returnPressed, this, &MmField::commit);
    connect(edit_, &QLineEdit::editingFinished, this, &MmField::commit);
}

std::optional<double> MmField::parseMm(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return std::clamp(v, 0.0, 50.0);
}

void MmField::setValue(double mm) {
    if (edit_->hasFocus()) {
        value_ = mm;  // the text is left as the user types it
        return;
    }
    const bool differs = !near(mm, value_);
    value_ = mm;
    if (differs) edit_->setText(oneDecimal(mm));
}

void MmField::onEdited(const QString& text) {
    const std::optional<double> v = parseMm(text);
    if (!v) return;
    if (!near(*v, value_)) {
        value_ = *v;
        emit changed(*v);
    }
}

void MmField::commit() {
    const std::optional<double> v = parseMm(edit_->text());
    if (!v) {
        edit_->setText(oneDecimal(value_));
        return;
    }
    if (!near(*v, value_)) {
        value_ = *v;
        emit changed(*v);
    }
    edit_->setText(oneDecimal(*v));
}

bool MmField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::Wheel) {
        // The wheel adjusts the field and does not scroll the panel around it.
        auto* wheel = static_cast<QWheelEvent*>(event);
        wheel->accept();
        const double dy = wheel->angleDelta().y() / 120.0;
        if (std::abs(dy) < 0.1) return true;
        const double step = wheel->modifiers().testFlag(Qt::ShiftModifier) ? 5.0 : 1.0;
        // Up (a positive delta here) adds, down subtracts.
        const double next = std::clamp(value_ + (dy > 0 ? step : -step), 0.0, 50.0);
        if (near(next, value_)) return true;
        value_ = next;
        emit changed(next);
        edit_->setText(oneDecimal(next));
        edit_->setCursorPosition(int(edit_->text().size()));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- MarginPresetChips ----

std::optional<PrintMargin> MarginPresetChips::matchPresetMm(double mm) {
    for (PrintMargin p : kPrintMargins)
        if (near(printMarginMm(p), mm)) return p;
    return std::nullopt;
}

std::optional<PrintMargin> MarginPresetChips::matchPreset(const PageMargins& m) {
    const double lo = std::min({m.top, m.right, m.bottom, m.left});
    const double hi = std::max({m.top, m.right, m.bottom, m.left});
    if (hi - lo >= kMarginToleranceMm) return std::nullopt;
    return matchPresetMm(m.mean());
}

bool MarginPresetChips::marginsApproxEqual(const PageMargins& a, const PageMargins& b) {
    return near(a.top, b.top) && near(a.right, b.right) && near(a.bottom, b.bottom) && near(a.left, b.left);
}

QString MarginPresetChips::sidesText(const PageMargins& m) {
    return QStringLiteral("%1/%2/%3/%4 mm").arg(oneDecimal(m.top), oneDecimal(m.right), oneDecimal(m.bottom), oneDecimal(m.left));
}

MarginPresetChips::MarginPresetChips(Config config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)), customMode_(!matchPreset(config_.margins)) {
    const UiColors c = UiColors::of(*this);
    const QColor ink = config_.ink.value_or(c.onSurface);
    const QColor accent = config_.accent.value_or(c.primary);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* chipsBox = new QWidget(this);
    auto* chips = new FlowLayout(chipsBox, 6);
    chips->setContentsMargins(0, 0, 0, 0);
    const QString chipStyle = QStringLiteral(
        "QPushButton { font-size: 12px; padding: 6px 12px; border-radius: 6px; background: transparent; "
        "border: 1px solid %1; color: %2; font-weight: 500; }"
        "QPushButton:checked { background: %3; border: 1px solid %4; color: %5; font-weight: 600; }"
        // Focus shows as the chip's own edge in the accent, not a dotted box around the label;
        // the padding gives back the wider edge so the label stays put.
        "QPushButton:focus { outline: none; border: 2px solid %5; padding: 5px 11px; }")
                                  .arg(rgba(ink, 0.15), rgba(ink, 0.7), rgba(accent, 0.1), rgba(accent, 0.5), accent.name());
    for (PrintMargin p : kPrintMargins) {
        auto* chip = new QPushButton(printMarginLabel(p), chipsBox);
        chip->setObjectName(QStringLiteral("preset_%1").arg(int(p)));
        chip->setCheckable(true);
        chip->setStyleSheet(chipStyle);
        connect(chip, &QPushButton::clicked, this, [this, p] { pickPreset(p); });
        chips->addWidget(chip);
    }
    if (config_.allowCustom) {
        auto* custom = new QPushButton(localized(QStringLiteral("Custom"), QStringLiteral("自定义")), chipsBox);
        custom->setObjectName(QStringLiteral("preset_custom"));
        custom->setCheckable(true);
        custom->setStyleSheet(chipStyle);
        connect(custom, &QPushButton::clicked, this, &MarginPresetChips::pickCustom);
        chips->addWidget(custom);
    }
    v->addWidget(chipsBox);

    // The four-side editor: Top centred, Left / link / Right, Bottom centred.
    auto* editor = new QWidget(this);
    editor->setObjectName(QStringLiteral("fourSideEditor"));
    auto* e = new QVBoxLayout(editor);
    e->setContentsMargins(0, 8, 0, 0);
    e->setSpacing(6);
    auto field = [this, editor](const QString& side, const QString& label, double value) {
        auto* f = new MmField(label, value, editor);
        f->setObjectName(QStringLiteral("field_") + side);
        f->setFixedWidth(88);
        connect(f, &MmField::changed, this, [this, side](double mm) {
            setSide(side == QLatin1String("top") ? std::optional(mm) : std::nullopt,
                    side == QLatin1String("right") ? std::optional(mm) : std::nullopt,
                    side == QLatin1String("bottom") ? std::optional(mm) : std::nullopt,
                    side == QLatin1String("left") ? std::optional(mm) : std::nullopt);
        });
        return f;
    };
    const PageMargins& m = config_.margins;
    e->addWidget(field(QStringLiteral("top"), localized(QStringLiteral("Top"), QStringLiteral("上")), m.top), 0, Qt::AlignHCenter);
    auto* middle = new QHBoxLayout;
    middle->addWidget(field(QStringLiteral("left"), localized(QStringLiteral("Left"), QStringLiteral("左")), m.left));
    middle->addStretch(1);
    auto* link = new QToolButton(editor);
    link->setObjectName(QStringLiteral("linkButton"));
    link->setAutoRaise(true);
    link->setFont(iconFont(16));
    connect(link, &QToolButton::clicked, this, &MarginPresetChips::toggleLinked);
    middle->addWidget(link);
    middle->addStretch(1);
    middle->addWidget(field(QStringLiteral("right"), localized(QStringLiteral("Right"), QStringLiteral("右")), m.right));
    e->addLayout(middle);
    e->addWidget(field(QStringLiteral("bottom"), localized(QStringLiteral("Bottom"), QStringLiteral("下")), m.bottom), 0,
                 Qt::AlignHCenter);
    v->addWidget(editor);

    auto* off = new QLabel(this);
    off->setObjectName(QStringLiteral("offPreset"));
    off->setContentsMargins(0, 6, 0, 0);
    off->setStyleSheet(QStringLiteral("font-size: 10px; color: %1;").arg(rgba(ink, 0.55)));
    v->addWidget(off);

    auto* diff = new QWidget(this);
    diff->setObjectName(QStringLiteral("diffHint"));
    auto* d = new QHBoxLayout(diff);
    d->setContentsMargins(0, 6, 0, 0);
    d->setSpacing(4);
    auto* info = new QLabel(iconGlyph(QStringLiteral("info")), diff);
    info->setFont(iconFont(12));
    info->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(ink, 0.45)));
    auto* diffText = new QLabel(diff);
    diffText->setObjectName(QStringLiteral("diffText"));
    diffText->setStyleSheet(QStringLiteral("font-size: 10px; color: %1;").arg(rgba(ink, 0.55)));
    auto* reset = new QPushButton(localized(QStringLiteral("Reset"), QStringLiteral("重置")), diff);
    reset->setObjectName(QStringLiteral("resetLink"));
    reset->setFlat(true);
    reset->setCursor(Qt::PointingHandCursor);
    reset->setStyleSheet(QStringLiteral("QPushButton { font-size: 10px; font-weight: 600; text-decoration: underline; "
                                        "color: %1; border: none; padding: 0; }")
                             .arg(rgba(ink, 0.75)));
    connect(reset, &QPushButton::clicked, this, &MarginPresetChips::resetToReference);
    d->addWidget(info);
    d->addWidget(diffText);
    d->addWidget(reset);
    d->addStretch(1);
    v->addWidget(diff);
    rebuild();
}

MmField* MarginPresetChips::field(const QString& side) const { return findChild<MmField*>(QStringLiteral("field_") + side); }

void MarginPresetChips::setMargins(const PageMargins& margins) {
    config_.margins = margins;
    rebuild();
}

void MarginPresetChips::setLinked(bool linked) {
    config_.linked = linked;
    rebuild();
}

void MarginPresetChips::setReference(std::optional<PageMargins> reference) {
    config_.reference = reference;
    rebuild();
}

std::optional<PrintMargin> MarginPresetChips::selectedPreset() const {
    if (customMode_) return std::nullopt;
    return matchPreset(config_.margins);
}

bool MarginPresetChips::customSelected() const { return editorShown(); }

bool MarginPresetChips::editorShown() const {
    return config_.allowCustom && (customMode_ || !matchPreset(config_.margins));
}

QString MarginPresetChips::offPresetText() const {
    const bool diff = config_.reference && !marginsApproxEqual(*config_.reference, config_.margins);
    if (matchPreset(config_.margins) || config_.allowCustom || diff) return {};
    return localized(QStringLiteral("Custom"), QStringLiteral("自定义")) + QStringLiteral(": ") + sidesText(config_.margins);
}

QString MarginPresetChips::diffText() const {
    if (!config_.reference || marginsApproxEqual(*config_.reference, config_.margins)) return {};
    const std::optional<PrintMargin> p = matchPreset(*config_.reference);
    return localized(QStringLiteral("Editor uses "), QStringLiteral("编辑器为：")) +
           (p ? printMarginLabel(*p) : sidesText(*config_.reference));
}

void MarginPresetChips::report(const PageMargins& margins) {
    if (config_.onChanged) config_.onChanged(margins);
}

void MarginPresetChips::pickPreset(PrintMargin preset) {
    customMode_ = false;
    report(PageMargins::uniform(printMarginMm(preset)));
    rebuild();
}

void MarginPresetChips::pickCustom() {
    customMode_ = true;
    report(config_.margins);
    rebuild();
}

void MarginPresetChips::resetToReference() {
    if (!config_.reference) return;
    customMode_ = !matchPreset(*config_.reference);
    report(*config_.reference);
    rebuild();
}

void MarginPresetChips::toggleLinked() {
    if (!config_.onLinkedChanged) return;
    const bool linked = !config_.linked;
    config_.onLinkedChanged(linked);
    if (linked) report(PageMargins::uniform(config_.margins.mean()));
}

void MarginPresetChips::setSide(std::optional<double> top, std::optional<double> right, std::optional<double> bottom,
                                std::optional<double> left) {
    PageMargins m = config_.margins;
    const std::optional<double> given = top ? top : right ? right : bottom ? bottom : left;
    if (!given) return;
    if (config_.linked) {
        m = PageMargins::uniform(*given);
    } else {
        if (top) m.top = *top;
        if (right) m.right = *right;
        if (bottom) m.bottom = *bottom;
        if (left) m.left = *left;
    }
    report(m);
}

void MarginPresetChips::rebuild() {
    const std::optional<PrintMargin> matched = matchPreset(config_.margins);
    for (PrintMargin p : kPrintMargins)
        if (auto* chip = findChild<QPushButton*>(QStringLiteral("preset_%1").arg(int(p))))
            chip->setChecked(!customMode_ && matched == p);
    if (auto* custom = findChild<QPushButton*>(QStringLiteral("preset_custom"))) custom->setChecked(editorShown());
    findChild<QWidget*>(QStringLiteral("fourSideEditor"))->setVisible(editorShown());
    field(QStringLiteral("top"))->setValue(config_.margins.top);
    field(QStringLiteral("right"))->setValue(config_.margins.right);
    field(QStringLiteral("bottom"))->setValue(config_.margins.bottom);
    field(QStringLiteral("left"))->setValue(config_.margins.left);
    auto* link = findChild<QToolButton*>(QStringLiteral("linkButton"));
    const UiColors c = UiColors::of(*this);
    link->setText(iconGlyph(config_.linked ? QStringLiteral("link") : QStringLiteral("link_off")));
    link->setStyleSheet(QStringLiteral("QToolButton { color: %1; padding: 6px; border-radius: 4px; }")
                            .arg(config_.linked ? config_.accent.value_or(c.primary).name()
                                                : rgba(config_.ink.value_or(c.onSurface), 0.45)));
    link->setToolTip(config_.linked ? localized(QStringLiteral("Unlock — edit each side independently"),
                                                QStringLiteral("解锁 — 四边独立编辑"))
                                    : localized(QStringLiteral("Lock all four sides to the same value"),
                                                QStringLiteral("锁定四边为相同值")));
    link->setEnabled(bool(config_.onLinkedChanged));
    auto* off = findChild<QLabel*>(QStringLiteral("offPreset"));
    off->setText(offPresetText());
    off->setVisible(!off->text().isEmpty());
    const QString diff = diffText();
    findChild<QLabel*>(QStringLiteral("diffText"))->setText(diff);
    findChild<QWidget*>(QStringLiteral("diffHint"))->setVisible(!diff.isEmpty());
}

}  // namespace skerrow
