#pragma once

// The application settings record (section "app" of "app_settings.json").
// Records never change after construction: copyWith makes a new one.

#include "models/note_model.h"
#include "models/note_style_override.h"
#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace skerrow {

// The editor and page style of each note kind, over the global settings.
using KindThemes = std::map<NoteKind, NoteStyleOverride>;

// One optional member per field that copyWith can replace; unset keeps the current value.
struct AppSettingsPatch {
    std::optional<QString> editorFontFamily;
    std::optional<double> editorFontSize;
    std::optional<double> editorLineHeight;
    std::optional<QString> editorFontColorHex;
    std::optional<QString> editorPaperColorHex;
    std::optional<QString> editorPaperStyle;
    std::optional<bool> editorLined;
    std::optional<QString> editorLineColorHex;
    std::optional<QString> editorLineStyle;
    std::optional<bool> editorLigatures;
    std::optional<bool> editorFirstLineIndent;
    std::optional<QString> pageSizeMode;
    std::optional<QString> pagePaperPreset;
    std::optional<QString> pageOrientation;
    std::optional<double> pageMarginMm;
    std::optional<double> pageMarginTopMm;
    std::optional<double> pageMarginRightMm;
    std::optional<double> pageMarginBottomMm;
    std::optional<double> pageMarginLeftMm;
    std::optional<double> pageWidthMm;
    std::optional<double> pageHeightMm;
    std::optional<bool> storageLogEnabled;
    std::optional<bool> historyEnabled;
    std::optional<qint64> historyMaxEntriesPerNote;
    std::optional<qint64> historyRetentionDays;
    std::optional<qint64> historyMinIntervalSeconds;
    std::optional<qint64> historyCheckpointIntervalMinutes;
    std::optional<QStringList> globalFavoritePackIds;
    std::optional<KindThemes> kindThemes;
};

class AppSettings {
public:
    // Record defaults (a record made without arguments).
    // Typography (group "editor").
    std::optional<QString> editorFontFamily = QStringLiteral("系统默认");
    double editorFontSize = 16.5;
    double editorLineHeight = 1.7;
    bool editorLigatures = true;
    QString editorFontColorHex = QStringLiteral("#2A3420");
    bool editorLined = false;
    QString editorLineColorHex = QStringLiteral("#CDD9B4");
    QString editorLineStyle = QStringLiteral("solid");
    QString editorPaperStyle = QStringLiteral("blank");
    QString editorPaperColorHex = QStringLiteral("#EFF3E8");
    bool editorFirstLineIndent = false;

    // Page layout (group "pageLayout").
    QString pageSizeMode = QStringLiteral("adaptive");
    QString pagePaperPreset = QStringLiteral("A4");
    QString pageOrientation = QStringLiteral("portrait");
    double pageMarginMm = 25.4;
    double pageMarginTopMm = 25.4;
    double pageMarginRightMm = 25.4;
    double pageMarginBottomMm = 25.4;
    double pageMarginLeftMm = 25.4;
    double pageWidthMm = 210;
    double pageHeightMm = 297;

    QStringList globalFavoritePackIds;
    bool primaryJsonEnabled = true;
    bool storageLogEnabled = false;

    // Note history (group "noteHistory").
    bool historyEnabled = true;
    qint64 historyMaxEntriesPerNote = 100;
    qint64 historyRetentionDays = 90;
    qint64 historyMinIntervalSeconds = 30;
    qint64 historyCheckpointIntervalMinutes = 5;

    KindThemes kindThemes;  // "kindThemes": kind name to the override's JSON form

    // Reads the "app" object with the read defaults; a member of the wrong type fails the read.
    static AppSettings fromJson(const json::Object& app);
    AppSettings copyWith(const AppSettingsPatch& patch) const;

    // "kindThemes": entries keyed by a kind name whose override sets something; the
    // rest are skipped. A value that is neither an object nor absent/null, or an
    // override member of the wrong type, fails the read.
    static KindThemes parseKindThemes(const json::Value* value);
    // The "kindThemes" object: each kind's name to its override's JSON form.
    static json::Object kindThemesToJson(const KindThemes& themes);

    // Whether the first line of paragraphs is indented by default for the system locale.
    static bool defaultFirstLineIndentForLocale();
};

}  // namespace skerrow
