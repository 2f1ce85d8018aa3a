#include "config/s.h"
#include "core/tags/tag_icon_catalog.h"
#include "core/tags/tag_icons.h"
#include "core/tags/tag_style_presets.h"
#include "ui/tag_center/dialogs/custom_color_dialog.h"
#include "ui/tag_center/dialogs/icon_selector_dialog.h"
#include "ui/tag_center/dialogs/tag_style_editor.h"
#include "ui/tag_center/dialogs/tag_style_editor_tabs.h"
#include "widgets/color_swatch.h"
#include "widgets/flow_layout.h"
#include "widgets/qvtag_chip.h"
#include "utils/next_emission.h"
#include "utils/owned_coroutine.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include <qcoro/qcorotask.h>

namespace skerrow {

namespace {

const SemanticColor kQuickColors[] = {SemanticColor::neutral, SemanticColor::primary, SemanticColor::success,
                                      SemanticColor::warning, SemanticColor::danger,  SemanticColor::info,
                                      SemanticColor::work,    SemanticColor::creative};

const QList<GradientSpec>& gradientPresets() {
    static const QList<GradientSpec> list = {
        GradientSpec::linear({QStringLiteral("#F59E0B"), QStringLiteral("#EF4444")}),
        GradientSpec::linear({QStringLiteral("#06B6D4"), QStringLiteral("#3B82F6")}),
        GradientSpec::linear({QStringLiteral("#10B981"), QStringLiteral("#059669")}),
        GradientSpec::linear({QStringLiteral("#8B5CF6"), QStringLiteral("#EC4899")}),
        GradientSpec::linear({QStringLiteral("#1E3A8A"), QStringLiteral("#7C3AED")}),
    };
    return list;
}

QString variantLabel(PillVariant v) {
    switch (v) {
    case PillVariant::filled: return localized(QStringLiteral("Filled"), QStringLiteral("填充"));
    case PillVariant::outlined: return localized(QStringLiteral("Outlined"), QStringLiteral("描边"));
    case PillVariant::soft: return localized(QStringLiteral("Soft"), QStringLiteral("柔和"));
    case PillVariant::ghost: return localized(QStringLiteral("Ghost"), QStringLiteral("幽灵"));
    case PillVariant::glass: return localized(QStringLiteral("Glass"), QStringLiteral("玻璃"));
    case PillVariant::gradient: return localized(QStringLiteral("Gradient"), QStringLiteral("渐变"));
    }
    return {};
}

QString shapeLabel(PillShape s) {
    switch (s) {
    case PillShape::rounded: return localized(QStringLiteral("Rounded"), QStringLiteral("圆角"));
    case PillShape::capsule: return localized(QStringLiteral("Capsule"), QStringLiteral("胶囊"));
    case PillShape::square: return localized(QStringLiteral("Square"), QStringLiteral("方形"));
    }
    return {};
}

QString choiceSheet() {
    return QStringLiteral("QPushButton{border:1px solid palette(mid);border-radius:12px;padding:3px 12px;}"
                          "QPushButton:checked{background:palette(highlight);color:palette(highlighted-text);"
                          "border-color:palette(highlight);}");
}

QPushButton* choiceChip(const QString& text) {
    auto* b = new QPushButton(text);
    b->setCheckable(true);
    b->setAutoDefault(false);
    b->setStyleSheet(choiceSheet());
    return b;
}

QString glyphOf(const QString& iconName) {
    const auto code = TagIcon::material(iconName).iconData();
    return code ? QString::fromUcs4(&*code, 1) : QString();
}

QString tileSheet(bool on, const QColor& primary) {
    return on ? QStringLiteral("QToolButton{background:%1;border:2px solid %2;border-radius:8px;}")
                    .arg(primary.lighter(185).name(), primary.name())
              : QStringLiteral("QToolButton{background:rgba(128,128,128,20);border:1px solid rgba(128,128,128,50);"
                               "border-radius:8px;}");
}

// A 60 × 32 tile filled with a gradient; selected tiles get a ring and a check.
class GradientTile : public QAbstractButton {
public:
    explicit GradientTile(GradientSpec spec) : spec_(std::move(spec)) {
        setCheckable(true);
        setFixedSize(60, 32);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath path;
        path.addRoundedRect(r, 6, 6);
        p.fillPath(path, QBrush(spec_.toGradient(r)));
        if (isChecked()) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 2));
            p.drawPath(path);
            p.setFont(tagIconFont(16));
            p.setPen(Qt::white);
            p.drawText(r, Qt::AlignCenter, tagIconGlyph(u"check"));
        }
    }

private:
    GradientSpec spec_;
};

// A tile holding a chip that does not take the pointer itself.
class PresetTile : public QAbstractButton {
public:
    PresetTile(const QString& label, const TagStyle& style) {
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 4);
        chip_ = QVTagChip::fromStyle(label, style, this);
        chip_->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(chip_);
    }
    QSize sizeHint() const override { return chip_->sizeHint() + QSize(10, 10); }
    QVTagChip* chip() const { return chip_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(underMouse() ? palette().color(QPalette::Highlight) : QColor(128, 128, 128, 60), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    QVTagChip* chip_;
};

QCoro::Task<std::optional<QString>> askNameInDialog(QPointer<QWidget> parent) {
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setWindowTitle(localized(QStringLiteral("Save as Preset"), QStringLiteral("保存为预设")));
    auto* layout = new QVBoxLayout(dialog);
    auto* label = new QLabel(localized(QStringLiteral("Preset Name"), QStringLiteral("预设名称")));
    auto* field = new QLineEdit;
    layout->addWidget(label);
    layout->addWidget(field);
    auto* row = new QHBoxLayout;
    auto* cancel = new QPushButton(localized(QStringLiteral("Cancel"), QStringLiteral("取消")));
    auto* save = new QPushButton(localized(QStringLiteral("Save"), QStringLiteral("保存")));
    cancel->setAutoDefault(false);
    save->setAutoDefault(false);
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(save);
    layout->addLayout(row);
    // A blank name keeps the dialog open.
    auto accept = [dialog, field] {
        if (!field->text().trimmed().isEmpty()) dialog->accept();
    };
    QObject::connect(save, &QPushButton::clicked, dialog, accept);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    field->setFocus();
    dialog->open();
    const int code = co_await nextEmission(dialog.data(), &QDialog::finished);
    if (!dialog) co_return std::nullopt;
    const QString name = field->text().trimmed();
    dialog->deleteLater();
    if (code != QDialog::Accepted) co_return std::nullopt;
    co_return name;
}

}  // namespace

QLabel* sectionLabel(const QString& text) {
    auto* l = new QLabel(text);
    QFont f = l->font();
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    return l;
}

QWidget* subsectionLabel(const char16_t* glyphName, const QString& text) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 6, 0, 2);
    auto* icon = new QLabel(tagIconGlyph(glyphName));
    icon->setFont(tagIconFont(16));
    icon->setForegroundRole(QPalette::Highlight);
    auto* label = new QLabel(text);
    label->setForegroundRole(QPalette::Highlight);
    row->addWidget(icon);
    row->addWidget(label, 1);
    return w;
}

StyleTab::StyleTab(TagStyleEditor& editor) : editor_(editor) {
    auto* col = new QVBoxLayout(this);
    col->setSpacing(8);

    // Presets.
    auto* presetTitle = new QHBoxLayout;
    presetTitle->addWidget(sectionLabel(localized(QStringLiteral("Style Presets"), QStringLiteral("样式预设"))), 1);
    ai_ = new QPushButton(QStringLiteral("AI"));
    ai_->setFlat(true);
    ai_->setAutoDefault(false);
    savePreset_ = new QPushButton(localized(QStringLiteral("Save as Preset"), QStringLiteral("保存为预设")));
    savePreset_->setFlat(true);
    savePreset_->setAutoDefault(false);
    presetTitle->addWidget(ai_);
    presetTitle->addWidget(savePreset_);
    col->addLayout(presetTitle);
    auto* presets = new QWidget;
    auto* presetFlow = new FlowLayout(presets, 6);
    for (const auto& preset : BuiltInPresets::all()) {
        const QString name = presetDisplayName(preset.name);
        const QString label = preset.style.icon.type == TagIconType::emoji && preset.style.icon.value
                                  ? *preset.style.icon.value
                                  : name;
        auto* tile = new PresetTile(label, preset.style);
        tile->setToolTip(name);
        tile->setAccessibleName(name);  // the tile shows an emoji or a short word
        const TagStyle style = preset.style;
        connect(tile, &QAbstractButton::clicked, this, [this, style] { editor_.applyStyle(style); });
        presetFlow->addWidget(tile);
        presetTiles_.push_back(tile);
    }
    col->addWidget(presets);
    connect(ai_, &QPushButton::clicked, this, [this] { applyAiSuggestion(); });
    connect(savePreset_, &QPushButton::clicked, this, [this] { QCoro::Task<void> running = saveAsPreset(); });
    askPresetName = [this]() { return askNameInDialog(QPointer<QWidget>(&editor_)); };

    // Variant.
    col->addWidget(sectionLabel(localized(QStringLiteral("Variant"), QStringLiteral("变体样式"))));
    auto* variants = new QWidget;
    auto* variantFlow = new FlowLayout(variants, 6);
    for (PillVariant v : allPillVariants()) {
        auto* b = choiceChip(variantLabel(v));
        connect(b, &QPushButton::clicked, this, [this, v] {
            editor_.draft().variant = v;
            editor_.changed();
        });
        variantFlow->addWidget(b);
        variants_.push_back(b);
    }
    col->addWidget(variants);

    // Gradient (gradient variant only).
    gradientSection_ = new QWidget;
    auto* gradCol = new QVBoxLayout(gradientSection_);
    gradCol->setContentsMargins(0, 0, 0, 0);
    gradCol->addWidget(sectionLabel(localized(QStringLiteral("Gradient"), QStringLiteral("渐变"))));
    auto* gradients = new QWidget;
    auto* gradFlow = new FlowLayout(gradients, 8);
    for (const GradientSpec& g : gradientPresets()) {
        auto* tile = new GradientTile(g);
        connect(tile, &QAbstractButton::clicked, this, [this, g] {
            editor_.draft().gradient = g;
            editor_.changed();
        });
        gradFlow->addWidget(tile);
        gradientTiles_.push_back(tile);
    }
    gradCol->addWidget(gradients);
    col->addWidget(gradientSection_);

    // Shape.
    col->addWidget(sectionLabel(localized(QStringLiteral("Shape"), QStringLiteral("形状"))));
    auto* shapes = new QWidget;
    auto* shapeFlow = new FlowLayout(shapes, 6);
    for (PillShape s : allPillShapes()) {
        auto* b = choiceChip(shapeLabel(s));
        connect(b, &QPushButton::clicked, this, [this, s] {
            editor_.draft().shape = s;
            editor_.draft().borderRadius.reset();  // the radius falls back to the new shape's
            editor_.changed();
        });
        shapeFlow->addWidget(b);
        shapes_.push_back(b);
    }
    col->addWidget(shapes);

    // Colour (not for gradients).
    colorSection_ = new QWidget;
    auto* colorCol = new QVBoxLayout(colorSection_);
    colorCol->setContentsMargins(0, 0, 0, 0);
    colorCol->addWidget(sectionLabel(localized(QStringLiteral("Color"), QStringLiteral("颜色"))));
    auto* colors = new QWidget;
    auto* colorFlow = new FlowLayout(colors, 4);
    for (SemanticColor c : kQuickColors) {
        auto* sw = new ColorSwatch(semanticPalette(c).forBrightness(editor_.appBrightness()), 28, 2.5);
        sw->setToolTip(semanticColorName(c));
        sw->setAccessibleName(semanticColorName(c));
        connect(sw, &ColorSwatch::clicked, this, [this, c] {
            editor_.draft().semanticColor = c;
            editor_.draft().colorHex.reset();
            editor_.changed();
        });
        colorFlow->addWidget(sw);
        quickColors_.push_back(sw);
    }
    extraColor_ = new ColorSwatch(std::nullopt, 28, 2.5);
    extraColor_->setEnabled(false);
    extraColor_->setAccessibleName(localized(QStringLiteral("Custom color"), QStringLiteral("自定义颜色")));
    colorFlow->addWidget(extraColor_);
    customColor_ = new QPushButton(localized(QStringLiteral("Custom..."), QStringLiteral("自定义...")));
    customColor_->setAutoDefault(false);
    connect(customColor_, &QPushButton::clicked, this, [this] { QCoro::Task<void> running = pickCustomColor(); });
    colorFlow->addWidget(customColor_);
    colorCol->addWidget(colors);
    col->addWidget(colorSection_);
    askCustomColor = [this](std::optional<QString> hex,
                            std::optional<SemanticColor> sem) -> QCoro::Task<std::optional<std::variant<SemanticColor, QString>>> {
        QPointer<CustomColorDialog> d = new CustomColorDialog(hex, sem, editor_.appBrightness(), &editor_);
        d->open();
        co_await nextEmission(d.data(), &QDialog::finished);
        if (!d) co_return std::nullopt;
        auto result = d->result();
        d->deleteLater();
        co_return result;
    };

    // Icon.
    auto* iconTitle = new QHBoxLayout;
    iconTitle->addWidget(sectionLabel(localized(QStringLiteral("Icon"), QStringLiteral("图标"))), 1);
    clearIcon_ = new QPushButton(localized(QStringLiteral("Clear"), QStringLiteral("清空")));
    clearIcon_->setFlat(true);
    clearIcon_->setAutoDefault(false);
    connect(clearIcon_, &QPushButton::clicked, this, [this] {
        editor_.draft().icon = TagIcon::none();
        editor_.changed();
    });
    iconTitle->addWidget(clearIcon_);
    col->addLayout(iconTitle);
    auto* common = new QWidget;
    auto* commonFlow = new FlowLayout(common, 4);
    QFont glyphFont(tagIconFontFamily());
    glyphFont.setPixelSize(18);
    for (const QString& name : iconCatalog().front().names) {
        auto* tile = new QToolButton;
        tile->setFixedSize(36, 36);
        tile->setFont(glyphFont);
        tile->setText(glyphOf(name));
        tile->setToolTip(name);
        tile->setAccessibleName(name);  // the glyph itself says nothing to a screen reader
        connect(tile, &QToolButton::clicked, this, [this, name] {
            editor_.draft().icon = TagIcon::material(name);
            editor_.changed();
        });
        commonFlow->addWidget(tile);
        commonIcons_.push_back(tile);
    }
    col->addWidget(common);
    auto* emojis = new QWidget;
    auto* emojiFlow = new FlowLayout(emojis, 4);
    for (const QString& e : quickEmojis()) {
        auto* tile = new QToolButton;
        tile->setFixedSize(36, 36);
        QFont f = tile->font();
        f.setPixelSize(18);
        tile->setFont(f);
        tile->setText(e);
        tile->setToolTip(e);
        tile->setAccessibleName(localized(QStringLiteral("Emoji "), QStringLiteral("表情 ")) + e);
        connect(tile, &QToolButton::clicked, this, [this, e] {
            customEmoji_->clear();
            editor_.draft().icon = TagIcon::emoji(e);
            editor_.changed();
        });
        emojiFlow->addWidget(tile);
        emojiTiles_.push_back(tile);
    }
    col->addWidget(emojis);
    auto* customRow = new QHBoxLayout;
    customRow->addWidget(new QLabel(localized(QStringLiteral("Custom"), QStringLiteral("自定义"))));
    customEmoji_ = new QLineEdit;
    customEmoji_->setFixedSize(60, 32);
    customEmoji_->setAlignment(Qt::AlignCenter);
    customEmoji_->setPlaceholderText(QStringLiteral("🎯"));
    customEmoji_->setAccessibleName(localized(QStringLiteral("Custom emoji"), QStringLiteral("自定义表情")));
    connect(customEmoji_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.isEmpty()) return;  // emptying the field keeps the icon
        editor_.draft().icon = TagIcon::emoji(text);
        editor_.changed();
    });
    customRow->addWidget(customEmoji_);
    customRow->addStretch(1);
    chooseIcon_ = new QPushButton(localized(QStringLiteral("Choose Icon..."), QStringLiteral("选择图标...")));
    chooseIcon_->setAutoDefault(false);
    connect(chooseIcon_, &QPushButton::clicked, this, [this] { QCoro::Task<void> running = pickIcon(); });
    customRow->addWidget(chooseIcon_);
    col->addLayout(customRow);
    col->addStretch(1);
    askIcon = ownedCoroutine([this](TagIcon current) -> QCoro::Task<std::optional<TagIcon>> {
        QPointer<IconSelectorDialog> d = new IconSelectorDialog(current, &editor_);
        d->open();
        co_await nextEmission(d.data(), &QDialog::finished);
        if (!d) co_return std::nullopt;
        auto result = d->result();
        d->deleteLater();
        co_return result;
    });
}

void StyleTab::refresh() {
    const TagStyleDraft& d = editor_.draft();
    const QColor primary = palette().color(QPalette::Highlight);
    for (int i = 0; i < variants_.size(); ++i) variants_[i]->setChecked(int(d.variant) == i);
    for (int i = 0; i < shapes_.size(); ++i) shapes_[i]->setChecked(int(d.shape) == i);
    gradientSection_->setVisible(d.variant == PillVariant::gradient);
    colorSection_->setVisible(d.variant != PillVariant::gradient);
    for (int i = 0; i < gradientTiles_.size(); ++i)
        gradientTiles_[i]->setChecked(d.gradient &&
                                      d.gradient->colors.join(QString()) == gradientPresets()[i].colors.join(QString()));
    bool semanticInQuick = false;
    for (int i = 0; i < quickColors_.size(); ++i) {
        const bool on = d.semanticColor == kQuickColors[i];
        semanticInQuick |= on;
        quickColors_[i]->setMarked(on);
    }
    const bool outside = d.colorHex || (d.semanticColor && !semanticInQuick);
    extraColor_->setVisible(outside);
    if (outside) {
        QColor fill;
        if (d.colorHex) {
            // The first "#" removed, the rest read as hexadecimal, its low 24 bits opaque.
            QString hex = *d.colorHex;
            if (hex.startsWith(QLatin1Char('#'))) hex.remove(0, 1);
            bool ok = false;
            const qulonglong v = hex.toULongLong(&ok, 16);
            fill = ok && !hex.isEmpty() ? QColor::fromRgb(QRgb(0xFF000000u | (v & 0xFFFFFFu))) : TagColorUtils::kFallbackGrey;
        } else {
            fill = semanticPalette(*d.semanticColor).forBrightness(editor_.appBrightness());
        }
        extraColor_->setColor(fill);
        extraColor_->setMarked(true);
    }
    clearIcon_->setVisible(d.icon.type != TagIconType::none);
    const QStringList common = iconCatalog().front().names;
    for (int i = 0; i < commonIcons_.size(); ++i) {
        const bool on = d.icon.type == TagIconType::material && d.icon.value == common[i];
        commonIcons_[i]->setStyleSheet(tileSheet(on, primary));
        commonIcons_[i]->setChecked(on);
    }
    for (int i = 0; i < emojiTiles_.size(); ++i) {
        const bool on = d.icon.type == TagIconType::emoji && d.icon.value == quickEmojis()[i];
        emojiTiles_[i]->setStyleSheet(tileSheet(on, primary));
        emojiTiles_[i]->setChecked(on);
    }
    for (auto* b : commonIcons_ + emojiTiles_) b->setCheckable(true);
}

void StyleTab::applyAiSuggestion() {
    const TagStyle current = editor_.buildCurrentStyle();
    TagStyle suggestion = SmartPresets::suggestForName(editor_.tagName());
    if (suggestion.semantic == current.semantic && suggestion.icon.value == current.icon.value) {
        // The guess would change nothing visible: a built-in preset of another colour, at random.
        QList<TagStyle> others;
        for (const auto& p : BuiltInPresets::all())
            if (p.style.semantic != current.semantic) others.push_back(p.style);
        if (!others.isEmpty()) suggestion = others[int(QRandomGenerator::global()->bounded(int(others.size())))];
    }
    editor_.applyStyle(suggestion);
    editor_.showSnack(localized(QStringLiteral("AI style suggestion applied"), QStringLiteral("已应用 AI 建议样式")));
}

QCoro::Task<void> StyleTab::saveAsPreset() {
    QPointer<StyleTab> self = this;
    auto ask = askPresetName;
    const std::optional<QString> name = co_await ask();
    if (!self || !name) co_return;
    auto& manager = TagStylePresetManager::instance();
    TagStylePreset preset = manager.createPresetFromStyle(*name, editor_.buildCurrentStyle());
    co_await manager.addPreset(preset);
    if (!self) co_return;
    editor_.showSnack(localized(QStringLiteral("Preset saved"), QStringLiteral("预设已保存")));
}

QCoro::Task<void> StyleTab::pickCustomColor() {
    QPointer<StyleTab> self = this;
    auto ask = askCustomColor;
    const auto hex = editor_.draft().colorHex;
    const auto sem = editor_.draft().semanticColor;
    const auto answer = co_await ask(hex, sem);
    if (!self || !answer) co_return;
    TagStyleDraft& d = editor_.draft();
    if (const auto* c = std::get_if<SemanticColor>(&*answer)) {
        d.semanticColor = *c;
        d.colorHex.reset();
    } else {
        d.colorHex = std::get<QString>(*answer);
        d.semanticColor.reset();
    }
    editor_.changed();
}

QCoro::Task<void> StyleTab::pickIcon() {
    QPointer<StyleTab> self = this;
    auto ask = askIcon;
    const TagIcon current = editor_.draft().icon;
    const std::optional<TagIcon> icon = co_await ask(current);
    if (!self || !icon) co_return;
    const bool customEmoji = icon->type == TagIconType::emoji && icon->value && !quickEmojis().contains(*icon->value);
    customEmoji_->setText(customEmoji ? *icon->value : QString());
    editor_.draft().icon = *icon;
    editor_.changed();
}

}  // namespace skerrow
