#pragma once

// The editor style dialog ("Page Settings"): font, size, line height, ligatures, paper pattern
// and colour, ruled lines and font colour, at one of three scopes. In the global scope every
// change but the font colour is sent at once; the kind and note scopes send their override on
// Apply only. EditorStyleModel holds the state and the rules, the dialog only shows them.

#include "models/note_model.h"
#include "models/note_style_override.h"
#include "utils/app_api.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QComboBox;
class QCheckBox;
class QDoubleSpinBox;
class QPushButton;
class QButtonGroup;
class QLabel;

namespace skerrow {

enum class StyleScope { global, kind, note };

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
        std::function<void(const NoteStyleOverride&)> onNoteStyle;           // none: not offered
        std::function<void(const std::optional<NoteStyleOverride>&)> onKindTheme;  // none: not offered
    };

    explicit EditorStyleModel(Inputs inputs);

    static QString systemDefaultFont();  // "System Default" / "系统默认"
    static QStringList paperPatternKeys();  // blank, line, grid, dotgrid, cornell, todo
    static QString paperPatternLabel(const QString& key);
    static QList<EditorThemePreset> presets();

    StyleScope scope() const { return scope_; }
    // Puts every control back to the opening values; the baselines stay.
    void setScope(StyleScope scope);
    // The controls (fontFamily none: the system-default entry).
    const EditorStylePick& controls() const { return c_; }

    void setFontFamily(const std::optional<QString>& family);
    void setFontSize(double size);  // kept within 12..80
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

class SKERROW_APP_API EditorStyleDialog : public QDialog {
    Q_OBJECT
public:
    EditorStyleDialog(EditorStyleModel::Inputs inputs, const QString& paperHex, QWidget* parent = nullptr);

    EditorStyleModel& model() { return model_; }
    QPushButton* applyButton() const { return apply_; }
    // The control of one scope (0 global, 1 kind, 2 note).
    QPushButton* scopeButton(int index) const;

private:
    void fillControls();
    void pickColor(QPushButton* button, const std::function<void(const QString&)>& set, const QString& current);
    void paintSwatch(QPushButton* button, const QString& hex);

    EditorStyleModel model_;
    QButtonGroup* scopes_ = nullptr;
    QComboBox* font_ = nullptr;
    QDoubleSpinBox* size_ = nullptr;
    QDoubleSpinBox* lineHeight_ = nullptr;
    QCheckBox* ligatures_ = nullptr;
    QCheckBox* lined_ = nullptr;
    QComboBox* paper_ = nullptr;
    QComboBox* lineStyle_ = nullptr;
    QPushButton* paperColor_ = nullptr;
    QPushButton* fontColor_ = nullptr;
    QPushButton* lineColor_ = nullptr;
    QPushButton* clearNote_ = nullptr;
    QPushButton* clearKind_ = nullptr;
    QPushButton* restoreKind_ = nullptr;
    QPushButton* apply_ = nullptr;
    bool filling_ = false;
};

}  // namespace skerrow
