#pragma once

// The three tabs of the tag style editor. Each owns its controls, edits the
// editor's working copy and calls TagStyleEditor::changed(); refresh() brings
// its controls in line with the working copy.

#include "utils/app_api.h"
#include "core/tags/tag_style.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace skerrow {

class ColorSwatch;
class TagStyleEditor;

// A section title in semi-bold, and a group title with its icon in the primary colour.
QLabel* sectionLabel(const QString& text);
QWidget* subsectionLabel(const char16_t* glyphName, const QString& text);

class SKERROW_APP_API StyleTab : public QWidget {
    Q_OBJECT
public:
    explicit StyleTab(TagStyleEditor& editor);
    void refresh();

    QLineEdit* customEmojiField() const { return customEmoji_; }
    const QList<QAbstractButton*>& presetTiles() const { return presetTiles_; }
    QPushButton* aiButton() const { return ai_; }
    QPushButton* savePresetButton() const { return savePreset_; }
    QAbstractButton* variantButton(PillVariant v) const { return variants_[int(v)]; }
    QAbstractButton* shapeButton(PillShape s) const { return shapes_[int(s)]; }
    const QList<QAbstractButton*>& gradientTiles() const { return gradientTiles_; }
    QWidget* gradientSection() const { return gradientSection_; }
    QWidget* colorSection() const { return colorSection_; }
    const QList<ColorSwatch*>& quickColors() const { return quickColors_; }
    ColorSwatch* extraColor() const { return extraColor_; }
    QPushButton* customColorButton() const { return customColor_; }
    const QList<QToolButton*>& commonIconTiles() const { return commonIcons_; }
    const QList<QToolButton*>& emojiTiles() const { return emojiTiles_; }
    QPushButton* clearIconButton() const { return clearIcon_; }
    QPushButton* chooseIconButton() const { return chooseIcon_; }

    // Opens the preset-name dialog; the trimmed name, or none.
    std::function<QCoro::Task<std::optional<QString>>()> askPresetName;
    // Opens the custom colour dialog (tests replace it).
    std::function<QCoro::Task<std::optional<std::variant<SemanticColor, QString>>>(std::optional<QString>,
                                                                                    std::optional<SemanticColor>)>
        askCustomColor;
    // Opens the icon selector (tests replace it).
    std::function<QCoro::Task<std::optional<TagIcon>>(TagIcon)> askIcon;

    QCoro::Task<void> saveAsPreset();
    void applyAiSuggestion();
    QCoro::Task<void> pickCustomColor();
    QCoro::Task<void> pickIcon();

private:
    TagStyleEditor& editor_;
    QList<QAbstractButton*> presetTiles_;
    QPushButton* ai_ = nullptr;
    QPushButton* savePreset_ = nullptr;
    QList<QAbstractButton*> variants_;
    QList<QAbstractButton*> shapes_;
    QWidget* gradientSection_ = nullptr;
    QList<QAbstractButton*> gradientTiles_;
    QWidget* colorSection_ = nullptr;
    QList<ColorSwatch*> quickColors_;
    ColorSwatch* extraColor_ = nullptr;
    QPushButton* customColor_ = nullptr;
    QList<QToolButton*> commonIcons_;
    QList<QToolButton*> emojiTiles_;
    QPushButton* clearIcon_ = nullptr;
    QLineEdit* customEmoji_ = nullptr;
    QPushButton* chooseIcon_ = nullptr;
};

// One labelled slider: value badge, reset button when away from its default.
struct SliderRow {
    QSlider* slider = nullptr;
    QLabel* value = nullptr;
    QToolButton* reset = nullptr;
    double min = 0;
    double step = 1;
    double defaultValue = 0;
    std::function<std::optional<double>()> read;
    std::function<void(std::optional<double>)> write;
    std::function<std::optional<double>(double)> stored;  // what moving to a value stores
    std::function<QString(double)> text;
};

class SKERROW_APP_API TextureTab : public QWidget {
    Q_OBJECT
public:
    explicit TextureTab(TagStyleEditor& editor);
    void refresh();

    enum Slider { glow, elevation, borderRadius, opacity, borderWidth };
    SliderRow& slider(Slider which) { return sliders_[std::size_t(which)]; }
    // Moves a slider to its i-th step, as a user would.
    void moveSlider(Slider which, int step);
    QList<QAbstractButton*> fontSizeOptions() const { return fontSize_; }
    QList<QAbstractButton*> fontWeightOptions() const { return fontWeight_; }
    QList<QAbstractButton*> spacingOptions() const { return spacing_; }
    ColorSwatch* backgroundSwatch() const { return bgSwatch_; }
    QToolButton* backgroundClear() const { return bgClear_; }
    QPushButton* backgroundCustom() const { return bgCustom_; }
    QPushButton* textCustom() const { return textCustom_; }

    std::function<QCoro::Task<std::optional<std::variant<SemanticColor, QString>>>(std::optional<QString>)>
        askCustomColor;
    QCoro::Task<void> pickOverride(bool background);

private:
    TagStyleEditor& editor_;
    std::vector<SliderRow> sliders_;
    QList<QAbstractButton*> fontSize_, fontWeight_, spacing_;
    ColorSwatch* bgSwatch_ = nullptr;
    QToolButton* bgClear_ = nullptr;
    QPushButton* bgCustom_ = nullptr;
    ColorSwatch* textSwatch_ = nullptr;
    QToolButton* textClear_ = nullptr;
    QPushButton* textCustom_ = nullptr;
};

class SKERROW_APP_API RulesInfoTab : public QWidget {
    Q_OBJECT
public:
    explicit RulesInfoTab(TagStyleEditor& editor);
    void refresh();

    QPlainTextEdit* descriptionField() const { return description_; }
    QPlainTextEdit* aliasesField() const { return aliases_; }
    QAbstractButton* dynamicHeader() const { return header_; }
    QWidget* dynamicGroups() const { return groups_; }
    QCheckBox* inheritBox() const { return inherit_; }
    QCheckBox* depthIndicatorBox() const { return depthIndicator_; }
    QSlider* depthSlider() const { return depth_; }
    QCheckBox* strikethroughBox() const { return strike_; }
    QSlider* completedOpacitySlider() const { return completedOpacity_; }
    QLineEdit* hoursField() const { return hours_; }
    QCheckBox* pulseBox() const { return pulse_; }
    const QList<ColorSwatch*>& urgentPicker() const { return urgent_; }
    const QList<ColorSwatch*>& overduePicker() const { return overdue_; }

private:
    TagStyleEditor& editor_;
    QPlainTextEdit* description_ = nullptr;
    QPlainTextEdit* aliases_ = nullptr;
    QAbstractButton* header_ = nullptr;
    QWidget* groups_ = nullptr;
    QCheckBox* inherit_ = nullptr;
    QCheckBox* depthIndicator_ = nullptr;
    QSlider* depth_ = nullptr;
    QLabel* depthValue_ = nullptr;
    QCheckBox* strike_ = nullptr;
    QSlider* completedOpacity_ = nullptr;
    QLabel* completedValue_ = nullptr;
    QLineEdit* hours_ = nullptr;
    QCheckBox* pulse_ = nullptr;
    QList<ColorSwatch*> urgent_;
    QList<ColorSwatch*> overdue_;
};

}  // namespace skerrow
