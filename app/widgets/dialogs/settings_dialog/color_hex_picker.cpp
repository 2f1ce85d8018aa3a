#include "widgets/dialogs/settings_dialog/color_hex_picker.h"

#include "config/s.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/dialog_parts.h"
#include "widgets/dialogs/dialog_service.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

// A 36 px preset circle; the current one has a border and a white check mark.
class PresetCircle : public QAbstractButton {
public:
    PresetCircle(QString hex, QString name, QWidget* parent) : QAbstractButton(parent), hex_(std::move(hex)) {
        setObjectName(QStringLiteral("hexPreset_") + hex_.mid(1));
        setFixedSize(36, 36);
        setFocusPolicy(Qt::StrongFocus);
        setCheckable(true);
        setAccessibleName(name + QStringLiteral(" ") + hex_);
        setToolTip(name);
        setCursor(Qt::PointingHandCursor);
    }
    const QString& hex() const { return hex_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        p.setPen(on ? QPen(palette().color(QPalette::Highlight), 2) : QPen(QColor(0, 0, 0, 40), 1));
        p.setBrush(ColorHexPicker::colorOf(hex_));
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        if (on) {
            p.setPen(QPen(Qt::white, 2));
            p.drawText(rect(), Qt::AlignCenter, QStringLiteral("✓"));
        }
        if (hasFocus()) {
            p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }

private:
    QString hex_;
};

}  // namespace

const std::array<ColorHexPicker::Preset, 16>& ColorHexPicker::presets() {
    static const std::array<Preset, 16> kPresets{{
        {"#000000", "Pure Black", "纯黑"},    {"#546E7A", "Volcanic Ash", "火山灰"}, {"#795548", "Cocoa", "可可"},
        {"#006A6A", "Brand Cyan", "品牌青"},  {"#2E7D32", "Forest", "森林"},         {"#009688", "Indigo", "青黛"},
        {"#00BCD4", "Lake Blue", "湖蓝"},     {"#1565C0", "Tech Blue", "科技蓝"},    {"#3F51B5", "Indigo Blue", "靛青"},
        {"#673AB7", "Provence", "普罗旺斯"},  {"#9C27B0", "Violet", "紫罗兰"},       {"#E91E63", "Rouge", "胭脂"},
        {"#F44336", "Brick Red", "砖红"},     {"#FF5722", "Koi", "锦鲤"},            {"#FF9800", "Warm Sun", "暖阳"},
        {"#FFC107", "Amber", "琥珀"},
    }};
    return kPresets;
}

std::optional<QString> ColorHexPicker::acceptTyped(const QString& typed) {
    QString t = typed.trimmed().toUpper();
    if (!t.startsWith(QLatin1Char('#'))) t.prepend(QLatin1Char('#'));
    static const QRegularExpression kHex(QStringLiteral("^#([0-9A-F]{6})$"));
    if (!kHex.match(t).hasMatch()) return std::nullopt;
    return t;
}

QColor ColorHexPicker::colorOf(const QString& hex) {
    QString t = hex;
    t.remove(QLatin1Char('#'));
    bool ok = false;
    const uint v = t.toUInt(&ok, 16);
    if (ok && t.size() == 6) return QColor::fromRgb(0xFF000000u | v);
    if (ok && t.size() == 8) return QColor::fromRgba(v);
    return QColor(Qt::gray);
}

ColorHexPicker::ColorHexPicker(const QString& initial, QWidget* parent) : QFrame(parent), current_(initial.toUpper()) {
    setObjectName(QStringLiteral("colorHexPicker"));
    setAccessibleName(localized(QStringLiteral("Color Palette"), QStringLiteral("界面配色")));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 16);
    col->setSpacing(10);

    auto* head = new QHBoxLayout;
    head->addWidget(dialog_parts::titleLabel(localized(QStringLiteral("Color Palette"), QStringLiteral("界面配色")), this));
    preview_ = new QLabel(this);
    preview_->setObjectName(QStringLiteral("hexPreview"));
    preview_->setFixedSize(24, 24);
    head->addWidget(preview_);
    head->addStretch(1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("hexClose"));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    close->setAccessibleName(localized(QStringLiteral("Close"), QStringLiteral("关闭")));
    connect(close, &QToolButton::clicked, this, &ColorHexPicker::cancelled);
    head->addWidget(close);
    col->addLayout(head);

    auto* presetsTitle = new QLabel(localized(QStringLiteral("PRESETS"), QStringLiteral("预设")), this);
    presetsTitle->setStyleSheet(QStringLiteral("font-size:11px;font-weight:600;"));
    col->addWidget(presetsTitle);
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    int i = 0;
    for (const Preset& p : presets()) {
        auto* c = new PresetCircle(QString::fromLatin1(p.hex), localized(QString::fromUtf8(p.en), QString::fromUtf8(p.zh)),
                                   this);
        connect(c, &QAbstractButton::clicked, this, [this, c] { setCurrent(c->hex(), true); });
        chips_ << c;
        grid->addWidget(c, i / 8, i % 8);
        ++i;
    }
    col->addLayout(grid);

    auto* hexTitle = new QLabel(QStringLiteral("HEX CODE"), this);
    hexTitle->setStyleSheet(QStringLiteral("font-size:11px;font-weight:600;"));
    col->addWidget(hexTitle);
    auto* row = new QHBoxLayout;
    field_ = new QLineEdit(current_, this);
    field_->setObjectName(QStringLiteral("hexField"));
    field_->setPlaceholderText(QStringLiteral("#000000"));
    field_->setAccessibleName(QStringLiteral("HEX CODE"));
    field_->setMaxLength(16);
    hexTitle->setBuddy(field_);
    row->addWidget(field_, 1);
    auto* apply = dialog_parts::button(QStringLiteral("Apply"), true, this);
    apply->setObjectName(QStringLiteral("hexApply"));
    row->addWidget(apply);
    col->addLayout(row);
    // The field keeps what was typed; a text that reads as a colour becomes the value.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (const std::optional<QString> hex = acceptTyped(text)) setCurrent(*hex, false);
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] { emit applied(current_); });
    connect(apply, &QPushButton::clicked, this, [this] { emit applied(current_); });
    setCurrent(current_, false);
}

void ColorHexPicker::setCurrent(const QString& hex, bool intoField) {
    current_ = hex;
    if (intoField) field_->setText(hex);
    preview_->setStyleSheet(QStringLiteral("background:%1;border-radius:12px;border:1px solid rgba(0,0,0,40);")
                                .arg(colorOf(hex).name(QColor::HexArgb)));
    refreshChips();
}

void ColorHexPicker::refreshChips() {
    for (QWidget* w : std::as_const(chips_)) {
        auto* c = static_cast<PresetCircle*>(w);
        c->setChecked(c->hex() == current_);
        c->update();
    }
}

QCoro::Task<std::optional<QString>> pickColorHex(QWidget* host, QString initial) {
    auto* panel = dialog_parts::panelFrame(420);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    auto* picker = new ColorHexPicker(initial, panel);
    col->addWidget(picker);
    auto chosen = std::make_shared<std::optional<QString>>();
    const auto closePanel = [panel] {
        if (ModalOverlay* o = ModalOverlay::of(panel)) o->dismiss();
    };
    QObject::connect(picker, &ColorHexPicker::applied, panel, [chosen, closePanel](const QString& hex) {
        *chosen = hex;
        closePanel();
    });
    QObject::connect(picker, &ColorHexPicker::cancelled, panel, closePanel);
    picker->field()->selectAll();
    picker->field()->setFocus();
    co_await DialogService::showPanel(host, panel, true);
    co_return *chosen;
}

}  // namespace skerrow
