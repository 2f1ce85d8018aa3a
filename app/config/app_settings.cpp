#include "config/app_settings.h"

#include "utils/errors.h"

#include <QLocale>

namespace skerrow {

namespace {

const json::Object& group(const json::Object& app, std::string_view key) {
    static const json::Object empty;
    const json::Object* g = json::optObject(app, key);
    return g ? *g : empty;
}

// Flags read "on unless false" or "off unless true" use json::isFalse / json::isTrue.

template <typename T>
void apply(T& field, const std::optional<T>& value) {
    if (value) field = *value;
}

}  // namespace

bool AppSettings::defaultFirstLineIndentForLocale() {
    const auto lang = QLocale::system().language();
    return lang == QLocale::Chinese || lang == QLocale::Japanese;
}

KindThemes AppSettings::parseKindThemes(const json::Value* value) {
    KindThemes themes;
    if (!value || value->is_null()) return themes;
    const json::Object& map = json::asObject(*value, "kindThemes");
    for (const auto& entry : map) {
        const auto kind = noteKindFromName(json::toQString(entry.key()));
        if (!kind) continue;
        const json::Value& v = entry.value();
        auto style = NoteStyleOverride::fromJson(v.is_object() ? &v.get_object() : nullptr);
        if (!style || style->isEmpty()) continue;
        themes.insert_or_assign(*kind, *style);
    }
    return themes;
}

json::Object AppSettings::kindThemesToJson(const KindThemes& themes) {
    json::Object o;
    for (const auto& [kind, style] : themes) o[json::str(noteKindName(kind))] = style.toJson();
    return o;
}

AppSettings AppSettings::fromJson(const json::Object& app) {
    AppSettings s;
    const json::Object& editor = group(app, "editor");
    s.editorFontFamily = json::optString(editor, "family");
    s.editorFontSize = json::optDouble(editor, "size").value_or(16);
    s.editorLineHeight = json::optDouble(editor, "lineHeight").value_or(1.5);
    s.editorLigatures = !json::isFalse(editor, "ligature");
    s.editorFontColorHex = json::stringOr(editor, "fontColor", QStringLiteral("#333333"));
    s.editorLined = json::boolOr(editor, "lined", false);
    s.editorLineColorHex = json::stringOr(editor, "lineColor", QStringLiteral("#E0E0E0"));
    s.editorLineStyle = json::stringOr(editor, "lineStyle", QStringLiteral("solid"));
    s.editorPaperStyle = json::stringOr(editor, "paperStyle", QStringLiteral("blank"));
    s.editorPaperColorHex = json::stringOr(editor, "paperColorHex", QStringLiteral("#FFFFFF"));
    s.editorFirstLineIndent = json::optBool(editor, "firstLineIndent").value_or(defaultFirstLineIndentForLocale());

    const json::Object& page = group(app, "pageLayout");
    s.pageSizeMode = json::stringOr(page, "sizeMode", QStringLiteral("adaptive"));
    s.pagePaperPreset = json::stringOr(page, "paperPreset", QStringLiteral("A4"));
    s.pageOrientation = json::stringOr(page, "orientation", QStringLiteral("portrait"));
    s.pageMarginMm = json::optDouble(page, "marginMm").value_or(25.4);
    s.pageMarginTopMm = json::optDouble(page, "marginTopMm").value_or(s.pageMarginMm);
    s.pageMarginRightMm = json::optDouble(page, "marginRightMm").value_or(s.pageMarginMm);
    s.pageMarginBottomMm = json::optDouble(page, "marginBottomMm").value_or(s.pageMarginMm);
    s.pageMarginLeftMm = json::optDouble(page, "marginLeftMm").value_or(s.pageMarginMm);
    s.pageWidthMm = json::optDouble(page, "widthMm").value_or(210);
    s.pageHeightMm = json::optDouble(page, "heightMm").value_or(297);

    if (const json::Array* packs = json::optArray(app, "globalFavoritePackIds"))
        s.globalFavoritePackIds = json::toStringList(*packs, "globalFavoritePackIds");
    s.primaryJsonEnabled = !json::isFalse(app, "primaryJsonEnabled");
    s.storageLogEnabled = json::isTrue(app, "storageLogEnabled");

    const json::Object& history = group(app, "noteHistory");
    s.historyEnabled = json::boolOr(history, "enabled", true);
    s.historyMaxEntriesPerNote = json::optIntTruncating(history, "maxEntriesPerNote").value_or(100);
    s.historyRetentionDays = json::optIntTruncating(history, "retentionDays").value_or(90);
    s.historyMinIntervalSeconds = json::optIntTruncating(history, "minIntervalSeconds").value_or(30);
    s.historyCheckpointIntervalMinutes = json::optIntTruncating(history, "checkpointIntervalMinutes").value_or(5);

    auto themes = app.find("kindThemes");
    s.kindThemes = parseKindThemes(themes == app.end() ? nullptr : &themes->value());
    return s;
}

AppSettings AppSettings::copyWith(const AppSettingsPatch& p) const {
    AppSettings s = *this;
    if (p.editorFontFamily) s.editorFontFamily = p.editorFontFamily;
    apply(s.editorFontSize, p.editorFontSize);
    apply(s.editorLineHeight, p.editorLineHeight);
    apply(s.editorFontColorHex, p.editorFontColorHex);
    apply(s.editorPaperColorHex, p.editorPaperColorHex);
    apply(s.editorPaperStyle, p.editorPaperStyle);
    apply(s.editorLined, p.editorLined);
    apply(s.editorLineColorHex, p.editorLineColorHex);
    apply(s.editorLineStyle, p.editorLineStyle);
    apply(s.editorLigatures, p.editorLigatures);
    apply(s.editorFirstLineIndent, p.editorFirstLineIndent);
    apply(s.pageSizeMode, p.pageSizeMode);
    apply(s.pagePaperPreset, p.pagePaperPreset);
    apply(s.pageOrientation, p.pageOrientation);
    apply(s.pageMarginMm, p.pageMarginMm);
    apply(s.pageMarginTopMm, p.pageMarginTopMm);
    apply(s.pageMarginRightMm, p.pageMarginRightMm);
    apply(s.pageMarginBottomMm, p.pageMarginBottomMm);
    apply(s.pageMarginLeftMm, p.pageMarginLeftMm);
    apply(s.pageWidthMm, p.pageWidthMm);
    apply(s.pageHeightMm, p.pageHeightMm);
    apply(s.storageLogEnabled, p.storageLogEnabled);
    apply(s.historyEnabled, p.historyEnabled);
    apply(s.historyMaxEntriesPerNote, p.historyMaxEntriesPerNote);
    apply(s.historyRetentionDays, p.historyRetentionDays);
    apply(s.historyMinIntervalSeconds, p.historyMinIntervalSeconds);
    apply(s.historyCheckpointIntervalMinutes, p.historyCheckpointIntervalMinutes);
    apply(s.globalFavoritePackIds, p.globalFavoritePackIds);
    apply(s.kindThemes, p.kindThemes);
    return s;
}

}  // namespace skerrow
