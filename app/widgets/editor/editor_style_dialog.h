#pragma once

// The editor style dialog ("Page Settings"): font, size, line height, ligatures, paper pattern
// and colour, ruled lines and font colour, at one of three scopes. In the global scope every
// change but the font colour is sent at once; the kind and note scopes send their override on
// Apply only. EditorStyleModel holds the state and the rules, the dialog only shows them; its
// painters and colour rules are plain functions.

#include "models/note_model.h"
#include "models/note_style_override.h"
#include "models/style_scope.h"
#include "utils/app_api.h"

#include "utils/clock.h"

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGraphicsOpacityEffect;
class QLabel;
class QPainter;
class QPushButton;
class QScrollArea;
class QSlider;
class QToolButton;

namespace skerrow {

// The ten editor fields of the dialog.
struct EditorStylePick {
    std::optional<QString> fontFamily;  // none: the system font
    double fontSize = 16;
    double lineHeight = 1.5;
    bool ligatures = true;
    QString fontColorHex;
    bool lined = false;
    QString lineColorHex;
    QString lineStyle;
    QString paperStyle;
    QString paperColorHex;

    friend bool operator==(const EditorStylePick&, const EditorStylePick&) = default;
};

struct EditorThemePreset {
    QString name;
    QString paperStyle, paperColorHex, lineColorHex, lineStyle, fontColorHex;
    double fontSize = 16;
    double lineHeight = 1.6;
    QString icon;  // an icon-set glyph name
};

class SKERROW_APP_API EditorStyleModel {
public:
    struct Inputs {
        // The note's effective style when the dialog opens; also the baseline overrides are
        // compared against.
        EditorStylePick opening;
        StyleScope initialScope = StyleScope::global;
        NoteKind kind = NoteKind::note;
        std::optional<NoteStyleOverride> noteOverride;
        std::optional<NoteStyleOverride> kindTheme;
        // What "Restore Defaults" puts in the kind scope.
        NoteStyleOverride suggestedKindStyle;
        std::function<void(const EditorStylePick&)> onPick;
        std::function<void(const NoteStyleOverride&)> onNoteStyle;                 // none: not offered
        std::function<void(const std::optional<NoteStyleOverride>&)> onKindTheme;  // none: not offered
    };

    explicit EditorStyleModel(Inputs inputs);

    static QString systemDefaultFont();     // "System Default" / "系统默认"
    static QStringList paperPatternKeys();  // blank, line, grid, dotgrid, cornell, todo
    static QString paperPatternLabel(const QString& key);
    static QList<EditorThemePreset> presets();

    StyleScope scope() const { return scope_; }
    // Puts every control back to the opening values; the baselines stay.
    void setScope(StyleScope scope);
    // The controls (fontFamily none: the system-default entry).
    const EditorStylePick& controls() const { return c_; }

    void setFontFamily(const std::optional<QString>& family);
    // Only the opening font size is clamped (12..80); a change keeps the exact value given.
    void setFontSize(double size);
    void setLineHeight(double factor);
    void setLigatures(bool on);
    void setLined(bool on);
    void setLineColor(const QString& hex);
    void setLineStyle(const QString& id);
    void setPaperColor(const QString& hex);
    // Sent with the next global update, not at once.
    void setFontColor(const QString& hex);
    // A pattern also sets the lines: blank, grid and dot unlined; line, cornell and todo lined
    // with solid lines.
    void choosePaperPattern(const QString& key);
    void choosePreset(int index);

    void clearNoteStyle() { noteBaseline_.reset(); }
    void clearKindStyle() { kindBaseline_.reset(); }
    void restoreKindDefaults() { kindBaseline_ = in_.suggestedKindStyle; }
    const std::optional<NoteStyleOverride>& noteBaseline() const { return noteBaseline_; }
    const std::optional<NoteStyleOverride>& kindBaseline() const { return kindBaseline_; }

    // The fields the controls set apart from the opening style.
    NoteStyleOverride buildOverride() const;
    // Sends the scope's result; true when the dialog closes (kind and note scopes).
    bool apply();

private:
    void changed();
    EditorStylePick opening() const;

    Inputs in_;
    StyleScope scope_;
    EditorStylePick c_;
    std::optional<NoteStyleOverride> noteBaseline_, kindBaseline_;
};

// The dialog's colours, from its paper colour P: dark below luminance 0.5; foreground F white
// at 90 % or black at 87 %; accent A #82B1FF on dark paper, else the theme's primary colour.
struct SKERROW_APP_API EditorStyleColors {
    QColor paper, foreground, accent;
    bool dark = false;
};
SKERROW_APP_API EditorStyleColors editorStyleColors(const QString& paperHex, const QColor& themePrimary);

// The pattern tile's preview of a paper pattern key in a w x h box, 1-wide strokes in color.
SKERROW_APP_API void paintMiniPaper(QPainter& painter, const QSizeF& size, const QString& key, const QColor& color);
// The previews' colour: the line colour, or F at 20 % when that is fully transparent or the paper colour.
SKERROW_APP_API QColor miniPaperColor(const EditorStylePick& controls, const QColor& foreground);
// One line through the middle of box in a line style, 1.5 wide.
SKERROW_APP_API void paintLinePreview(QPainter& painter, const QRectF& box, const QString& lineStyle,
                                      const QColor& color);
// The nineteen line-style ids in the dropdown's order, and the dropdown's value for a stored style.
SKERROW_APP_API QStringList editorLineStyleIds();
SKERROW_APP_API QString lineStyleDropdownValue(const QString& stored);
// The system-default entry, then the named families.
SKERROW_APP_API QStringList editorFontList();
// A preset card is selected when its paper style and paper colour (case-blind) are the controls'.
SKERROW_APP_API bool presetSelected(const EditorThemePreset& preset, const EditorStylePick& controls);
SKERROW_APP_API QString fontSizeValueText(double size);      // the nearest whole number
SKERROW_APP_API QString lineHeightValueText(double factor);  // one decimal

struct SKERROW_APP_API ScopeHint {
    QString icon;
    QColor color;
    QString text;
};
SKERROW_APP_API ScopeHint scopeHint(StyleScope scope);

class ModalOverlay;

// The panel at the window's top right. Every control change refreshes it; its colours follow
// the paper colour control at once.
class SKERROW_APP_API EditorStyleDialog : public QFrame {
    Q_OBJECT
public:
    static constexpr int kBannerFadeMs = 180;
    // Slider positions per unit: sizes in tenths, line heights in hundredths.
    static constexpr int kSizeSteps = 10;
    static constexpr int kLineHeightSteps = 100;

    EditorStyleDialog(EditorStyleModel::Inputs inputs, const QColor& themePrimary = QColor(0x21, 0x96, 0xF3),
                      QWidget* parent = nullptr);
    // Opened over host's window at its top right, on a transparent barrier that closes it.
    static ModalOverlay* open(QWidget* host, EditorStyleModel::Inputs inputs);

    EditorStyleModel& model() { return model_; }
    const EditorStyleColors& colors() const { return colors_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* cancelButton() const { return cancel_; }
    QToolButton* closeButton() const { return close_; }
    // The segment of one scope (0 global, 1 kind, 2 note).
    QPushButton* scopeButton(int index) const;
    QWidget* banner() const;
    QList<QAbstractButton*> presetCards() const { return presets_; }
    QList<QAbstractButton*> patternTiles() const { return tiles_; }
    QAbstractButton* paperColorButton() const { return paperPill_; }
    QAbstractButton* lineColorDot() const { return lineDot_; }
    QAbstractButton* fontColorDot() const { return fontDot_; }
    QWidget* linedSection() const { return linedSection_; }
    QComboBox* lineStyleBox() const { return lineStyle_; }
    QComboBox* fontBox() const { return font_; }
    QSlider* fontSizeSlider() const { return size_; }
    QSlider* lineHeightSlider() const { return lineHeight_; }
    QLabel* fontSizeValue() const { return sizeValue_; }
    QLabel* lineHeightValue() const { return lineHeightValue_; }
    QCheckBox* linedSwitch() const { return lined_; }
    QPushButton* clearNoteButton() const { return clearNote_; }
    QPushButton* clearKindButton() const { return clearKind_; }
    QPushButton* restoreDefaultsButton() const { return restoreKind_; }
    // Where the pickers open (the window the dialog is on, or the dialog itself).
    void setPickerHost(QWidget* host) { pickerHost_ = host; }

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void fitWidths();
    void setScopeAnimated(StyleScope scope);
    void fillBanner(int index, StyleScope scope);
    void applyBannerFade();
    QWidget* pickerHost();

    EditorStyleModel model_;
    QColor themePrimary_;
    EditorStyleColors colors_;
    QPointer<QWidget> pickerHost_;
    QToolButton* close_ = nullptr;
    QLabel* title_ = nullptr;
    QList<QFrame*> dividers_;
    QList<QLabel*> sectionTitles_;
    QButtonGroup* scopes_ = nullptr;
    QWidget* bannerBox_ = nullptr;
    QFrame* banners_[2] = {nullptr, nullptr};
    QGraphicsOpacityEffect* bannerFades_[2] = {nullptr, nullptr};
    int bannerFront_ = 0;
    double bannerShown_ = 1;  // the front banner's opacity
    qint64 bannerStartMs_ = 0;
    Timer bannerFade_;
    QList<QAbstractButton*> presets_;
    QList<QAbstractButton*> tiles_;
    QAbstractButton* paperPill_ = nullptr;
    QWidget* linedSection_ = nullptr;
    QComboBox* lineStyle_ = nullptr;
    QAbstractButton* lineDot_ = nullptr;
    QComboBox* font_ = nullptr;
    QSlider* size_ = nullptr;
    QSlider* lineHeight_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    QLabel* sizeValue_ = nullptr;
    QLabel* lineHeightLabel_ = nullptr;
    QLabel* lineHeightValue_ = nullptr;
    QAbstractButton* fontDot_ = nullptr;
    QCheckBox* lined_ = nullptr;
    QPushButton* clearNote_ = nullptr;
    QPushButton* clearKind_ = nullptr;
    QPushButton* restoreKind_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    bool filling_ = false;
};

}  // namespace skerrow
