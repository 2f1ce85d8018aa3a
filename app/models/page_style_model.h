#pragma once

// The working values of the toolbox's page style tab for one open note: they are resolved from
// the note's own style, its kind's theme and the global settings for the scope being edited,
// and every edit comes back as one PageStyleWrite that the editor pane stores. The widgets only
// show this model; it knows no widgets and no settings record.

#include "models/note_model.h"
#include "models/note_style_override.h"
#include "models/note_style_resolver.h"
#include "models/style_scope.h"
#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <bitset>
#include <optional>
#include <vector>

namespace skerrow {

// The style fields in the order of NoteStyleOverride.
enum class PageStyleField {
    fontFamily,
    fontSize,
    lineHeight,
    fontColorHex,
    paperColorHex,
    paperStyle,
    lined,
    lineColorHex,
    lineStyle,
    ligature,
    textAlign,
    firstLineIndent,
    showDecorations,
    decorationDensity,
    favoritePackIds,
    pageSizeMode,
    pagePaperPreset,
    pageOrientation,
    pageMarginTopMm,
    pageMarginRightMm,
    pageMarginBottomMm,
    pageMarginLeftMm,
    pageWidthMm,
    pageHeightMm,
};
inline constexpr int kPageStyleFieldCount = 24;
using PageStyleFields = std::bitset<kPageStyleFieldCount>;

// The field a marker's clear button removes, by its key ("fontFamily" .. "textAlign",
// "firstLineIndent"); none for any other key.
std::optional<PageStyleField> pageStyleClearField(QStringView key);
// The override without that field.
NoteStyleOverride withoutField(const NoteStyleOverride& style, PageStyleField field);
bool hasField(const NoteStyleOverride& style, PageStyleField field);

// The page layout values of a global write.
struct PageLayoutUpdate {
    QString sizeMode;
    QString paperPreset;
    QString orientation;
    double meanMarginMm = 0;  // the mean of the four sides
    double marginTopMm = 0;
    double marginRightMm = 0;
    double marginBottomMm = 0;
    double marginLeftMm = 0;
    double widthMm = 0;
    double heightMm = 0;

    friend bool operator==(const PageLayoutUpdate&, const PageLayoutUpdate&) = default;
};

// What the tab edits.
struct PageStyleValues {
    QString selectedFont;  // the default-font name stands for the system font
    double fontSize = 16;
    double lineHeight = 1.5;
    bool ligature = false;
    QString textAlign = QStringLiteral("left");
    bool firstLineIndent = false;
    bool lined = false;
    QString lineColorHex;
    QString lineStyle;
    QString paperStyle;
    QString paperColorHex;
    QString fontColorHex;
    bool showDecorations = true;
    QString decorationDensity = QStringLiteral("unlimited");
    QStringList favoritePackIds;
    QString pageSizeMode;
    QString pagePaperPreset;
    QString pageOrientation;
    double pageMarginTopMm = 0;
    double pageMarginRightMm = 0;
    double pageMarginBottomMm = 0;
    double pageMarginLeftMm = 0;
    double pageWidthMm = 0;
    double pageHeightMm = 0;

    friend bool operator==(const PageStyleValues&, const PageStyleValues&) = default;
};

namespace pagestyle {

inline constexpr double kMinCustomPageMm = 10;
inline constexpr double kMaxCustomPageMm = 2000;

// The look a theme preset is compared with.
struct Look {
    QString paperStyle, paperColorHex, lineColorHex, lineStyle, fontColorHex;
    std::optional<QString> fontFamily;  // none: the default font
    double fontSize = 16;
    double lineHeight = 1.5;
    bool lined = false;
    bool ligature = false;
    QString textAlign = QStringLiteral("left");
};

// A whole editor look in one tap; built in or saved by the user.
struct EditorThemePreset {
    QString id;
    QString name;
    QString paperStyle = QStringLiteral("blank");
    QString paperColorHex = QStringLiteral("#FFFFFF");
    QString lineColorHex = QStringLiteral("#CCCCCC");
    QString lineStyle = QStringLiteral("solid");
    QString fontColorHex = QStringLiteral("#000000");
    std::optional<QString> fontFamily;
    double fontSize = 16;
    double lineHeight = 1.5;
    bool lined = false;
    bool ligature = false;
    bool isBuiltIn = false;  // never stored
    QString headerStyleId = QStringLiteral("defaultStyle");
    QString headerDensityId = QStringLiteral("comfortable");
    bool dropCap = false;
    QString textAlign = QStringLiteral("left");

    // Missing keys take the defaults above; a member of the wrong type makes the object
    // unreadable (none).
    static std::optional<EditorThemePreset> fromJson(const json::Object& object);
    // The sixteen stored keys in order; numbers as reals, "fontFamily" null when none.
    json::Object toJson() const;
    bool matchesAll(const Look& look) const;
    bool matchesPartial(const QString& paperColorHex, const QString& paperStyle) const;

    friend bool operator==(const EditorThemePreset&, const EditorThemePreset&) = default;
};

// The eight built-ins, names and fonts in the language asked for.
std::vector<EditorThemePreset> builtInPresets(bool chinese);
QString builtInPresetName(const QString& id, bool chinese);
QString builtInPresetDesc(const QString& id, bool chinese);

struct CustomPresetLoad {
    std::vector<EditorThemePreset> presets;
    int skipped = 0;        // entries that were not readable presets
    bool notAList = false;  // the text was no JSON list at all (and not empty)
};
// Reads the stored list; an unreadable entry is skipped, not the whole list.
CustomPresetLoad loadCustomPresets(const QString& text);
QString encodeCustomPresets(const std::vector<EditorThemePreset>& presets);

// Stepper buttons: value plus or minus the step, clamped; whole numbers, or one decimal.
double stepValue(double value, double step, double minimum, double maximum, bool isInt, int direction);
// The summary's font text: the name cut to 12 characters and ".." past 14.
QString summaryFontName(const QString& name);
// Halves away from zero.
int summaryFontSize(double size);

}  // namespace pagestyle

// One edit as the pane stores it.
struct PageStyleWrite {
    enum class Target { none, noteOverride, kindOverride, globalStyle, pageLayout, customPresets, headerDensity };
    Target target = Target::none;
    // noteOverride: the note's new own style (none: it has none); kindOverride: the kind's
    // theme (none: removed).
    std::optional<NoteStyleOverride> override;
    // globalStyle: the global editor values to store (the editor fields and the favourites).
    GlobalNoteStyle global;
    PageLayoutUpdate pageLayout;
    // customPresets: the list's JSON text; headerDensity: the density id.
    QString text;
    // customPresets: the stored text that could not be read as a list, to keep aside
    // before it is written over (only on the first write).
    std::optional<QString> setAside;
    // A kind or global edit with a note open: the note's own style loses the fields this
    // edit sent, so that the note follows the edited scope for them.
    bool rewritesNote = false;
    std::optional<NoteStyleOverride> noteAfter;

    bool isNone() const { return target == Target::none; }
};

class PageStyleModel {
public:
    struct Inputs {
        GlobalNoteStyle global;
        QString layoutMode = QStringLiteral("modern");
        QString customPresetsJson = QStringLiteral("[]");
        QString headerDensityId = QStringLiteral("comfortable");
        // The note header style's id ("defaultStyle", "minimal", ... "creative").
        QString headerStyle = QStringLiteral("defaultStyle");
        bool dropCap = false;
        NoteKind kind = NoteKind::note;
        std::optional<NoteStyleOverride> noteOverride;
        std::optional<NoteStyleOverride> kindOverride;
        bool canWriteNote = false;
        bool canWriteKind = false;
        bool chinese = false;
        // The localised name that stands for the system font.
        QString defaultFontName = QStringLiteral("System Default");
    };

    explicit PageStyleModel(Inputs inputs);

    // New inputs from the pane after it stored a write (or the note changed elsewhere).
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return in_; }
    const PageStyleValues& values() const { return v_; }

    StyleScope scope() const { return scope_; }
    std::vector<StyleScope> offeredScopes() const;
    // Resolves the values again for the scope; forgets the preset undo.
    void setScope(StyleScope scope);
    int segment() const { return segment_; }
    // True when the segment changed (0..4).
    bool selectSegment(int segment);
    bool modernLayout() const { return in_.layoutMode == QLatin1String("modern"); }
    bool isDefaultFont() const { return v_.selectedFont == in_.defaultFontName; }
    // The decoration switch and the density have no global setting.
    bool decorationsEditable() const { return scope_ != StyleScope::global; }

    // Text.
    PageStyleWrite setFont(const QString& family);
    PageStyleWrite setFontSize(double size);
    PageStyleWrite setLineHeight(double factor);
    PageStyleWrite setTextAlign(const QString& align);
    PageStyleWrite setFirstLineIndent(bool on);
    PageStyleWrite setFontColor(const QString& hex);
    PageStyleWrite setLigature(bool on);
    // Paper.
    PageStyleWrite choosePaperStyle(const QString& key);
    PageStyleWrite setPaperColor(const QString& hex);
    PageStyleWrite setLined(bool on);
    PageStyleWrite setLineStyle(const QString& id);
    PageStyleWrite setLineColor(const QString& hex);
    // Decorations.
    PageStyleWrite setShowDecorations(bool on);
    PageStyleWrite setDecorationDensity(const QString& density);
    PageStyleWrite setFavoritePack(const QString& packId, bool selected);
    // Page layout.
    PageStyleWrite setPageSizeMode(const QString& mode);
    PageStyleWrite choosePaperPreset(const QString& presetId);
    PageStyleWrite setPageOrientation(const QString& orientation);
    PageStyleWrite setMargins(double top, double right, double bottom, double left);
    // The custom size fields' Enter: a number within 10..2000 mm, else nothing changes.
    PageStyleWrite submitPageWidth(const QString& text);
    PageStyleWrite submitPageHeight(const QString& text);
    bool marginsLinked() const { return marginsLinked_; }
    void setMarginsLinked(bool linked) { marginsLinked_ = linked; }
    QString widthText() const { return widthText_; }
    QString heightText() const { return heightText_; }

    // Header: the style and drop cap belong to the note (the pane stores them), the density
    // to the settings.
    QString headerStyle() const { return headerStyle_; }
    bool dropCap() const { return dropCap_; }
    QString headerDensity() const { return headerDensity_; }
    void setHeaderStyle(const QString& styleId) { headerStyle_ = styleId; }
    void setDropCap(bool on) { dropCap_ = on; }
    PageStyleWrite setHeaderDensity(const QString& id);

    // The marker beside a field: the scope whose override holds it (kind or note), or none.
    std::optional<StyleScope> overrideMarker(PageStyleField field) const;
    // A marker's clear button; resolves the values again for the scope.
    PageStyleWrite clearField(const QString& key);

    // Presets.
    std::vector<pagestyle::EditorThemePreset> themePresets() const;
    const std::vector<pagestyle::EditorThemePreset>& customPresets() const { return custom_; }
    pagestyle::Look currentLook() const;
    bool presetActive(const pagestyle::EditorThemePreset& preset) const;
    bool presetModified(const pagestyle::EditorThemePreset& preset) const;
    // A second tap on the preset applied last returns to the look before the first.
    bool canRevert(const QString& presetId) const;
    std::optional<QString> activePresetName() const;
    struct PresetApplied {
        PageStyleWrite write;
        // The note header style's id ("defaultStyle", "minimal", ... "creative").
        QString headerStyle = QStringLiteral("defaultStyle");
        bool dropCap = false;
    };
    PresetApplied applyPreset(const pagestyle::EditorThemePreset& preset);
    pagestyle::EditorThemePreset currentAsPreset(const QString& name, qint64 nowMicros) const;
    // Nothing for a blank name; the name is trimmed.
    PageStyleWrite saveCurrentAsPreset(const QString& name, qint64 nowMicros);
    PageStyleWrite deleteCustomPreset(const QString& id);

    // The summary's paper colour name from the paper catalogue; none: a custom colour.
    std::optional<QString> paperColorName(bool chinese) const;

private:
    void resolveStyle(bool skipNote, bool skipKind);
    void resolvePageLayout(bool skipNote, bool skipKind);
    void initForScope();
    void fillSizeTexts();
    NoteStyleOverride controlsAsOverride() const;
    std::optional<NoteStyleOverride> buildOverride(bool diffAgainstGlobalOnly) const;
    PageStyleWrite notify(PageStyleFields sent, bool pageLayout);
    PageStyleWrite persistPresets(std::vector<pagestyle::EditorThemePreset> list);
    bool sameOverrides(const Inputs& next) const;

    Inputs in_;
    PageStyleValues v_;
    StyleScope scope_ = StyleScope::global;
    int segment_ = 0;
    bool marginsLinked_ = true;
    QString widthText_, heightText_;
    QString headerStyle_ = QStringLiteral("defaultStyle");
    bool dropCap_ = false;
    QString headerDensity_;
    std::vector<pagestyle::EditorThemePreset> custom_;
    std::optional<QString> unreadablePresets_;
    std::optional<pagestyle::EditorThemePreset> presetSnapshot_;
    std::optional<QString> appliedPresetId_;
};

}  // namespace skerrow
