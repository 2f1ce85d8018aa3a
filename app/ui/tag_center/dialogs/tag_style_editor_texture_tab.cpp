#include "config/s.h"
#include "core/tags/tag_icons.h"
#include "ui/tag_center/dialogs/custom_color_dialog.h"
#include "ui/tag_center/dialogs/tag_style_editor.h"
#include "ui/tag_center/dialogs/tag_style_editor_tabs.h"
#include "widgets/color_swatch.h"
#include "widgets/qvtag_chip.h"
#include "utils/next_emission.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include <qcoro/qcorotask.h>

namespace skerrow {

namespace {

QLabel* glyphLabel(const char16_t* name) {
    auto* l = new QLabel(tagIconGlyph(name));
    l->setFont(tagIconFont(16));
    return l;
}

QString oneDecimal(double v) { return QString::number(v, 'f', 1); }
QString whole(double v) { return QString::number(qint64(v)); }

// A segmented choice: exactly one option shows selected (none when the value matches no option).
template <typename T>
QList<QAbstractButton*> choiceRow(QVBoxLayout* col, const char16_t* icon, const QString& label,
                                  const QList<QPair<QString, std::optional<T>>>& options,
                                  std::function<void(std::optional<T>)> onChange) {
    auto* row = new QHBoxLayout;
    row->addWidget(glyphLabel(icon));
    row->addWidget(new QLabel(label), 1);
    QList<QAbstractButton*> buttons;
    for (int i = 0; i < options.size(); ++i) {
        auto* b = new QToolButton;
        b->setText(options[i].first);
        b->setCheckable(true);
        b->setStyleSheet(QStringLiteral(
            "QToolButton{border:1px solid palette(mid);padding:3px 10px;%1}"
            "QToolButton:checked{background:palette(highlight);color:palette(highlighted-text);}")
                             .arg(i == 0 ? QStringLiteral("border-top-left-radius:6px;border-bottom-left-radius:6px;")
                                  : i == options.size() - 1
                                      ? QStringLiteral("border-top-right-radius:6px;border-bottom-right-radius:6px;")
                                      : QString()));
        const std::optional<T> value = options[i].second;
        QObject::connect(b, &QToolButton::clicked, b, [b, value, onChange] {
            // Tapping the selected option changes nothing.
            if (!b->isChecked()) {
                b->setChecked(true);
                return;
            }
            onChange(value);
        });
        row->addWidget(b);
        buttons.push_back(b);
    }
    row->setSpacing(0);
    col->addLayout(row);
    return buttons;
}

}  // namespace

TextureTab::TextureTab(TagStyleEditor& editor) : editor_(editor) {
    auto* col = new QVBoxLayout(this);
    col->setSpacing(6);
    col->addWidget(sectionLabel(localized(QStringLiteral("Effects"), QStringLiteral("效果"))));
    TagStyleDraft* d = &editor_.draft();
    auto field = [this](std::optional<double> TagStyleDraft::*member) {
        return std::make_pair(
            std::function<std::optional<double>()>([this, member] { return editor_.draft().*member; }),
            std::function<void(std::optional<double>)>([this, member](std::optional<double> v) { editor_.draft().*member = v; }));
    };
    Q_UNUSED(d);
    struct Spec {
        const char16_t* icon;
        QString label;
        std::optional<double> TagStyleDraft::*member;
        double min, max;
        int divisions;
        double def;
        std::function<QString(double)> text;
        std::function<std::optional<double>(double)> stored;
    };
    const std::vector<Spec> specs = {
        {u"blur_on", localized(QStringLiteral("Glow"), QStringLiteral("发光")), &TagStyleDraft::glowIntensity, 0, 1, 10, 0,
         oneDecimal, [](double v) { return v <= 0 ? std::nullopt : std::optional<double>(v); }},
        {u"shadow", localized(QStringLiteral("Elevation"), QStringLiteral("阴影")), &TagStyleDraft::elevation, 0, 8, 8, 0,
         whole, [](double v) { return v <= 0 ? std::nullopt : std::optional<double>(v); }},
        {u"rounded_corner", localized(QStringLiteral("Border Radius"), QStringLiteral("圆角")),
         &TagStyleDraft::borderRadius, 0, 20, 20, 6, whole, [](double v) { return std::optional<double>(v); }},
        {u"opacity", localized(QStringLiteral("Opacity"), QStringLiteral("透明度")), &TagStyleDraft::opacity, 0.2, 1, 8, 1,
         [](double v) { return QString::number(qint64(v * 100 + 1e-9)) + QLatin1Char('%'); },
         [](double v) { return v >= 1 ? std::nullopt : std::optional<double>(v); }},
        {u"line_weight", localized(QStringLiteral("Border Width"), QStringLiteral("边框宽度")),
         &TagStyleDraft::borderWidth, 0.5, 3, 5, 1, oneDecimal,
         [](double v) { return std::fabs(v - 1) <= 0.05 ? std::nullopt : std::optional<double>(v); }},
    };
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const Spec& s = specs[i];
        SliderRow row;
        row.min = s.min;
        row.step = (s.max - s.min) / s.divisions;
        row.defaultValue = s.def;
        std::tie(row.read, row.write) = field(s.member);
        row.stored = s.stored;
        row.text = s.text;
        auto* header = new QHBoxLayout;
        header->addWidget(glyphLabel(s.icon));
        header->addWidget(new QLabel(s.label), 1);
        row.value = new QLabel;
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(11);
        row.value->setFont(mono);
        row.value->setStyleSheet(QStringLiteral("QLabel{background:rgba(128,128,128,30);border-radius:4px;padding:1px 6px;}"));
        header->addWidget(row.value);
        row.reset = new QToolButton;
        row.reset->setText(tagIconGlyph(u"restart_alt"));
        row.reset->setFont(tagIconFont(14));
        row.reset->setAutoRaise(true);
        row.reset->setToolTip(localized(QStringLiteral("Reset to Default"), QStringLiteral("重置为默认")));
        header->addWidget(row.reset);
        col->addLayout(header);
        row.slider = new QSlider(Qt::Horizontal);
        row.slider->setRange(0, s.divisions);
        col->addWidget(row.slider);
        sliders_.push_back(row);
        const Slider which = Slider(i);
        connect(sliders_.back().slider, &QSlider::valueChanged, this, [this, which](int step) { moveSlider(which, step); });
        connect(sliders_.back().reset, &QToolButton::clicked, this, [this, which] {
            slider(which).write(std::nullopt);
            editor_.changed();
        });
    }

    col->addSpacing(8);
    col->addWidget(sectionLabel(localized(QStringLiteral("Color Override"), QStringLiteral("颜色覆盖"))));
    auto overrideRow = [&](const char16_t* icon, const QString& label, bool background) {
        auto* row = new QHBoxLayout;
        row->addWidget(glyphLabel(icon));
        row->addWidget(new QLabel(label), 1);
        auto* sw = new ColorSwatch(std::nullopt, 24, 1);
        sw->setEnabled(false);
        auto* clear = new QToolButton;
        clear->setText(tagIconGlyph(u"close"));
        clear->setFont(tagIconFont(14));
        clear->setAutoRaise(true);
        clear->setToolTip(localized(QStringLiteral("Clear"), QStringLiteral("清空")));
        connect(clear, &QToolButton::clicked, this, [this, background] {
            (background ? editor_.draft().bgHex : editor_.draft().textHex).reset();
            editor_.changed();
        });
        auto* custom = new QPushButton(localized(QStringLiteral("Custom..."), QStringLiteral("自定义...")));
        custom->setAutoDefault(false);
        connect(custom, &QPushButton::clicked, this, [this, background] { QCoro::Task<void> running = pickOverride(background); });
        row->addWidget(sw);
        row->addWidget(clear);
        row->addWidget(custom);
        col->addLayout(row);
        if (background) {
            bgSwatch_ = sw;
            bgClear_ = clear;
            bgCustom_ = custom;
        } else {
            textSwatch_ = sw;
            textClear_ = clear;
            textCustom_ = custom;
        }
    };
    overrideRow(u"format_color_fill", localized(QStringLiteral("Background Color"), QStringLiteral("背景色")), true);
    overrideRow(u"format_color_text", localized(QStringLiteral("Text Color"), QStringLiteral("文字色")), false);
    askCustomColor = [this](std::optional<QString> hex) -> QCoro::Task<std::optional<std::variant<SemanticColor, QString>>> {
        QPointer<CustomColorDialog> dialog = new CustomColorDialog(hex, std::nullopt, editor_.appBrightness(), &editor_);
        dialog->open();
        co_await nextEmission(dialog.data(), &QDialog::finished);
        if (!dialog) co_return std::nullopt;
        auto result = dialog->result();
        dialog->deleteLater();
        co_return result;
    };

    col->addSpacing(8);
    col->addWidget(sectionLabel(localized(QStringLiteral("Typography"), QStringLiteral("排版"))));
    fontSize_ = choiceRow<double>(col, u"format_size", localized(QStringLiteral("Font Size"), QStringLiteral("字号")),
                                  {{localized(QStringLiteral("Small"), QStringLiteral("小")), 0.85},
                                   {localized(QStringLiteral("Standard"), QStringLiteral("标准")), std::nullopt},
                                   {localized(QStringLiteral("Large"), QStringLiteral("大")), 1.15}},
                                  [this](std::optional<double> v) {
                                      editor_.draft().fontScale = v;
                                      editor_.changed();
                                  });
    fontWeight_ = choiceRow<qint64>(col, u"format_bold", localized(QStringLiteral("Font Weight"), QStringLiteral("字重")),
                                    {{localized(QStringLiteral("Light"), QStringLiteral("细体")), 300},
                                     {localized(QStringLiteral("Normal"), QStringLiteral("标准")), std::nullopt},
                                     {localized(QStringLiteral("Bold"), QStringLiteral("粗体")), 700}},
                                    [this](std::optional<qint64> v) {
                                        editor_.draft().fontWeight = v;
                                        editor_.changed();
                                    });
    spacing_ = choiceRow<double>(col, u"text_rotation_none",
                                 localized(QStringLiteral("Letter Spacing"), QStringLiteral("字距")),
                                 {{localized(QStringLiteral("Tight"), QStringLiteral("紧凑")), -0.5},
                                  {localized(QStringLiteral("Normal"), QStringLiteral("标准")), std::nullopt},
                                  {localized(QStringLiteral("Wide"), QStringLiteral("宽松")), 1.0}},
                                 [this](std::optional<double> v) {
                                     editor_.draft().letterSpacing = v;
                                     editor_.changed();
                                 });
    col->addStretch(1);
}

void TextureTab::moveSlider(Slider which, int step) {
    SliderRow& row = slider(which);
    const double value = row.min + row.step * step;
    row.write(row.stored(std::round(value * 1000) / 1000));
    editor_.changed();
}

void TextureTab::refresh() {
    for (SliderRow& row : sliders_) {
        const double current = row.read().value_or(row.defaultValue);
        {
            const QSignalBlocker block(row.slider);
            row.slider->setValue(int(std::lround((current - row.min) / row.step)));
        }
        row.value->setText(row.text(current));
        row.reset->setVisible(std::fabs(current - row.defaultValue) >= 0.01);
    }
    const TagStyleDraft& d = editor_.draft();
    auto showOverride = [](const std::optional<QString>& hex, ColorSwatch* sw, QToolButton* clear) {
        std::optional<QColor> color;
        if (hex && !hex->isEmpty()) {
            QString text = *hex;
            text.remove(QLatin1Char('#'));
            if (text.size() == 6) text.prepend(QStringLiteral("FF"));
            bool ok = false;
            const qulonglong v = text.toULongLong(&ok, 16);
            if (ok) color = QColor::fromRgba(QRgb(quint32(v & 0xFFFFFFFFu)));
        }
        sw->setColor(color);
        sw->setVisible(color.has_value());
        clear->setVisible(color.has_value());
    };
    showOverride(d.bgHex, bgSwatch_, bgClear_);
    showOverride(d.textHex, textSwatch_, textClear_);
    auto check = [](const QList<QAbstractButton*>& buttons, int selected) {
        for (int i = 0; i < buttons.size(); ++i) buttons[i]->setChecked(i == selected);
    };
    auto index3 = [](const auto& value, const auto& low, const auto& high) {
        if (!value) return 1;
        if (*value == low) return 0;
        if (*value == high) return 2;
        return -1;  // a stored value no option names: nothing selected
    };
    check(fontSize_, index3(d.fontScale, 0.85, 1.15));
    check(fontWeight_, index3(d.fontWeight, qint64(300), qint64(700)));
    check(spacing_, index3(d.letterSpacing, -0.5, 1.0));
}

QCoro::Task<void> TextureTab::pickOverride(bool background) {
    QPointer<TextureTab> self = this;
    auto ask = askCustomColor;
    const std::optional<QString> current = background ? editor_.draft().bgHex : editor_.draft().textHex;
    const auto answer = co_await ask(current);
    if (!self || !answer) co_return;
    QString hex;
    if (const auto* c = std::get_if<SemanticColor>(&*answer))
        hex = colorToHexRgb(semanticPalette(*c).forBrightness(editor_.appBrightness()));
    else
        hex = std::get<QString>(*answer);
    (background ? editor_.draft().bgHex : editor_.draft().textHex) = hex;
    editor_.changed();
}

}  // namespace skerrow
