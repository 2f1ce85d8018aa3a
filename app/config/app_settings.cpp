#include "config/app_settings.h"

#include "utils/errors.h"

#include <QDir>
#include <QUrl>

#include <cmath>

namespace skerrow {

namespace {

// Where one field is read from: its group object (the "app" object itself for
// top-level keys) and its key; irregular rules also look at the whole object.
struct ReadScope {
    const json::Object& app;
    const json::Object& group;
    std::string_view key;
    const QLocale& locale;
    const json::Value* value() const {
        auto it = group.find(key);
        return it == group.end() || it->value().is_null() ? nullptr : &it->value();
    }
};

const json::Object& groupOf(const json::Object& app, std::string_view group) {
    static const json::Object empty;
    if (group.empty()) return app;
    const json::Object* g = json::optObject(app, group);
    return g ? *g : empty;
}

json::Object& groupFor(json::Object& app, std::string_view group) {
    if (group.empty()) return app;
    json::Value& v = app[group];
    if (!v.is_object()) v.emplace_object();
    return v.get_object();
}

[[noreturn]] void refuse(std::string_view key, const char* what) {
    throw TypeError(QStringLiteral("\"%1\" must be %2").arg(QString::fromUtf8(key.data(), qsizetype(key.size())),
                                                           QString::fromLatin1(what)));
}

json::Value optionalText(const std::optional<QString>& v) { return v ? json::Value(json::str(*v)) : json::Value(nullptr); }

// The read rules of the table: each reads one field and writes it back.
namespace rules {

struct Text {
    static QString read(const ReadScope& s, const QString& def) { return json::stringOr(s.group, s.key, def); }
    static void write(json::Object& g, std::string_view key, const QString& v, const AppSettings&) { g[key] = json::str(v); }
};

struct OptText {
    static std::optional<QString> read(const ReadScope& s, const std::optional<QString>&) {
        return json::optString(s.group, s.key);
    }
    static void write(json::Object& g, std::string_view key, const std::optional<QString>& v, const AppSettings&) {
        g[key] = optionalText(v);
    }
};

struct TrimmedText : OptText {
    static std::optional<QString> read(const ReadScope& s, const std::optional<QString>&) {
        auto v = json::optString(s.group, s.key);
        if (v) *v = v->trimmed();
        return v;
    }
};

struct Flag {
    static bool read(const ReadScope& s, bool def) { return json::boolOr(s.group, s.key, def); }
    static void write(json::Object& g, std::string_view key, bool v, const AppSettings&) { g[key] = v; }
};

struct OnUnlessFalse : Flag {
    static bool read(const ReadScope& s, bool) { return !json::isFalse(s.group, s.key); }
};

struct OffUnlessTrue : Flag {
    static bool read(const ReadScope& s, bool) { return json::isTrue(s.group, s.key); }
};

// Written but never read: every record read from the file has the default.
struct NeverRead : Flag {
    static bool read(const ReadScope&, bool def) { return def; }
};

struct Whole {
    static qint64 read(const ReadScope& s, qint64 def) { return json::optIntTruncating(s.group, s.key).value_or(def); }
    static void write(json::Object& g, std::string_view key, qint64 v, const AppSettings&) { g[key] = std::int64_t(v); }
};

// Only a JSON integer: 10.0 or 1e1 fail the read.
struct StrictWhole : Whole {
    static qint64 read(const ReadScope& s, qint64 def) { return json::optInt(s.group, s.key).value_or(def); }
};

struct Real {
    static double read(const ReadScope& s, double def) { return json::optDouble(s.group, s.key).value_or(def); }
    static void write(json::Object& g, std::string_view key, double v, const AppSettings&) { g[key] = v; }
};

// Written only when set (the window layout).
struct OptRealIfSet {
    static std::optional<double> read(const ReadScope& s, const std::optional<double>&) {
        return json::optDouble(s.group, s.key);
    }
    static void write(json::Object& g, std::string_view key, const std::optional<double>& v, const AppSettings&) {
        if (v) g[key] = *v;
    }
};

struct OptFlagIfSet {
    static std::optional<bool> read(const ReadScope& s, const std::optional<bool>&) {
        return json::optBool(s.group, s.key);
    }
    static void write(json::Object& g, std::string_view key, const std::optional<bool>& v, const AppSettings&) {
        if (v) g[key] = *v;
    }
};

const json::Array* arrayOf(const ReadScope& s) {
    const json::Value* v = s.value();
    if (!v) return nullptr;
    if (!v->is_array()) refuse(s.key, "a list");
    return &v->get_array();
}

struct Texts {
    // Text items; other items are skipped.
    static QStringList read(const ReadScope& s, const QStringList& def) {
        const json::Array* a = arrayOf(s);
        if (!a) return def;
        QStringList out;
        for (const json::Value& item : *a)
            if (item.is_string()) out.push_back(json::toQString(item.get_string()));
        return out;
    }
    static void write(json::Object& g, std::string_view key, const QStringList& v, const AppSettings&) {
        g[key] = json::strArray(v);
    }
};

// Every item in its text form: texts as they are, anything else as its JSON text.
struct TextForms : Texts {
    static QStringList read(const ReadScope& s, const QStringList& def) {
        const json::Array* a = arrayOf(s);
        if (!a) return def;
        QStringList out;
        for (const json::Value& item : *a)
            out.push_back(item.is_string() ? json::toQString(item.get_string()) : json::write(item));
        return out;
    }
};

// Text items without repeats, in first-seen order; other items are skipped.
struct TextSet : Texts {
    static QStringList read(const ReadScope& s, const QStringList& def) {
        QStringList out = Texts::read(s, def);
        out.removeDuplicates();
        return out;
    }
};

struct Wholes {
    // Number items, each truncated toward zero; any other item fails the read.
    static WholeList read(const ReadScope& s, const WholeList& def) {
        const json::Array* a = arrayOf(s);
        if (!a) return def;
        WholeList out;
        for (const json::Value& item : *a) {
            if (auto i = json::integerValue(item)) {
                out.push_back(*i);
                continue;
            }
            const auto d = json::numberValue(item);
            if (!d || !std::isfinite(*d) || std::fabs(*d) >= 9.2e18) refuse(s.key, "a list of numbers");
            out.push_back(qint64(std::trunc(*d)));
        }
        return out;
    }
    static void write(json::Object& g, std::string_view key, const WholeList& v, const AppSettings&) {
        json::Array a;
        for (qint64 n : v) a.push_back(std::int64_t(n));
        g[key] = std::move(a);
    }
};

// Read from older files so that the store can move it to the credential store; never written.
struct Secret {
    static QString read(const ReadScope& s, const QString& def) { return json::stringOr(s.group, s.key, def); }
    static void write(json::Object&, std::string_view, const QString&, const AppSettings&) {}
};

struct FirstLineIndent : Flag {
    static bool read(const ReadScope& s, bool) {
        if (auto v = json::optBool(s.group, s.key)) return *v;
        return AppSettings::defaultFirstLineIndentForLocale(s.locale);
    }
};

// The stored text; without one, the older flags decide.
struct VaultUnlockMode : Text {
    static QString read(const ReadScope& s, const QString& def) {
        if (auto v = json::optString(s.group, s.key)) return *v;
        if (json::isTrue(s.app, "biometricsEnabled")) return QStringLiteral("biometric");
        if (json::isTrue(s.app, "rememberOnThisDevice")) return QStringLiteral("trust_device");
        return def;
    }
};

// Keys as stored; a value that is not a text reads as "password". Anything but an
// object reads as no entries.
struct UnlockModeMap {
    static VaultUnlockModes read(const ReadScope& s, const VaultUnlockModes& def) {
        const json::Value* v = s.value();
        if (!v || !v->is_object()) return def;
        VaultUnlockModes out;
        for (const auto& entry : v->get_object())
            out.insert(json::toQString(entry.key()), entry.value().is_string()
                                                         ? json::toQString(entry.value().get_string())
                                                         : QStringLiteral("password"));
        return out;
    }
    static void write(json::Object& g, std::string_view key, const VaultUnlockModes& v, const AppSettings&) {
        json::Object o;
        for (auto it = v.begin(); it != v.end(); ++it) o[json::str(it.key())] = json::str(it.value());
        g[key] = std::move(o);
    }
};

// Written as the mean of the four sides, which is what a read-back record holds.
struct UniformMargin : Real {
    static void write(json::Object& g, std::string_view key, double, const AppSettings& s) {
        g[key] = (s.pageMarginTopMm + s.pageMarginRightMm + s.pageMarginBottomMm + s.pageMarginLeftMm) / 4;
    }
};

// Its own key, else the uniform margin, else the default.
struct SideMargin : Real {
    static double read(const ReadScope& s, double def) {
        if (auto v = json::optDouble(s.group, s.key)) return *v;
        return json::optDouble(s.group, "marginMm").value_or(def);
    }
};

struct KindCustomizationMap {
    static KindCustomizations read(const ReadScope& s, const KindCustomizations& def) {
        const json::Value* v = s.value();
        if (!v) return def;
        if (!v->is_object()) refuse(s.key, "an object");
        KindCustomizations out;
        for (const auto& entry : v->get_object())
            if (entry.value().is_object())
                out.insert(json::toQString(entry.key()), KindCustomization::fromJson(entry.value().get_object()));
        return out;
    }
    static void write(json::Object& g, std::string_view key, const KindCustomizations& v, const AppSettings&) {
        json::Object o;
        for (auto it = v.begin(); it != v.end(); ++it) o[json::str(it.key())] = it.value().toJson();
        g[key] = std::move(o);
    }
};

struct KindThemeMap {
    static KindThemes read(const ReadScope& s, const KindThemes&) { return AppSettings::parseKindThemes(s.value()); }
    static void write(json::Object& g, std::string_view key, const KindThemes& v, const AppSettings&) {
        g[key] = AppSettings::kindThemesToJson(v);
    }
};

}  // namespace rules

}  // namespace

KindCustomization KindCustomization::fromJson(const json::Object& json) {
    return {json::optString(json, "displayNameZh"), json::optString(json, "displayNameEn")};
}

json::Object KindCustomization::toJson() const {
    json::Object o;
    if (displayNameZh) o["displayNameZh"] = json::str(*displayNameZh);
    if (displayNameEn) o["displayNameEn"] = json::str(*displayNameEn);
    return o;
}

bool AppSettings::defaultFirstLineIndentForLocale(const QLocale& locale) {
    const auto lang = locale.language();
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

AppSettings AppSettings::fromJson(const json::Object& app, const QLocale& systemLocale) {
    AppSettings s;
#define SETTING(Type, name, group, key, Rule, recordDefault, readDefault, Copy) \
    s.name = rules::Rule::read(ReadScope{app, groupOf(app, group), key, systemLocale}, readDefault);
#include "config/app_settings_fields.def"
#undef SETTING
    return s;
}

json::Object AppSettings::toJson() const {
    json::Object app;
#define SETTING(Type, name, group, key, Rule, recordDefault, readDefault, Copy) \
    rules::Rule::write(groupFor(app, group), key, name, *this);
#include "config/app_settings_fields.def"
#undef SETTING
    return app;
}

AppSettings AppSettings::copyWith(const AppSettingsPatch& p) const {
    AppSettings s = *this;
#define SKERROW_COPY_copy(name) \
    if (p.name) s.name = *p.name;
#define SKERROW_COPY_keep(name)
#define SETTING(Type, name, group, key, Rule, recordDefault, readDefault, Copy) SKERROW_COPY_##Copy(name)
#include "config/app_settings_fields.def"
#undef SETTING
#undef SKERROW_COPY_copy
#undef SKERROW_COPY_keep
    if (p.clearBackupDir) s.backupDir = std::nullopt;
    if (p.webdavUrl && !p.webdavPinnedCertSha256 &&
        !sameWebDavServer(webdavUrl.value_or(QString()), s.webdavUrl.value_or(QString())))
        s.webdavPinnedCertSha256.clear();
    return s;
}

bool AppSettings::sameWebDavServer(const QString& a, const QString& b) {
    const QUrl x(a.trimmed(), QUrl::StrictMode);
    const QUrl y(b.trimmed(), QUrl::StrictMode);
    if (!x.isValid() || !y.isValid() || x.host().isEmpty() || y.host().isEmpty()) return false;
    auto port = [](const QUrl& u) {
        const QString scheme = u.scheme().toLower();
        return u.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
    };
    return x.host().compare(y.host(), Qt::CaseInsensitive) == 0 && port(x) == port(y);
}

QString AppSettings::normalizeVaultKey(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(p).toLower();
}

QString AppSettings::getUnlockModeForVault(const QString& vaultPath) const {
    return vaultUnlockModes.value(normalizeVaultKey(vaultPath), QStringLiteral("password"));
}

bool AppSettings::wantKeychainFor(const QString& vaultPath) const {
    return getUnlockModeForVault(vaultPath) != QLatin1String("password");
}

bool AppSettings::requireBiometricFor(const QString& vaultPath) const {
    return getUnlockModeForVault(vaultPath) == QLatin1String("biometric");
}

AppSettings AppSettings::withVaultUnlockMode(const QString& vaultPath, const QString& mode) const {
    AppSettings s = *this;
    s.vaultUnlockModes.insert(normalizeVaultKey(vaultPath), mode);
    return s;
}

GlobalNoteStyle AppSettings::globalNoteStyle() const {
    GlobalNoteStyle g;
    g.fontFamily = editorFontFamily;
    g.fontSize = editorFontSize;
    g.lineHeight = editorLineHeight;
    g.fontColorHex = editorFontColorHex;
    g.paperColorHex = editorPaperColorHex;
    g.paperStyle = editorPaperStyle;
    g.lined = editorLined;
    g.lineColorHex = editorLineColorHex;
    g.lineStyle = editorLineStyle;
    g.ligature = editorLigatures;
    g.textAlign = editorTextAlign;
    g.firstLineIndent = editorFirstLineIndent;
    g.favoritePackIds = globalFavoritePackIds;
    g.pageSizeMode = pageSizeMode;
    g.pagePaperPreset = pagePaperPreset;
    g.pageOrientation = pageOrientation;
    g.pageMarginTopMm = pageMarginTopMm;
    g.pageMarginRightMm = pageMarginRightMm;
    g.pageMarginBottomMm = pageMarginBottomMm;
    g.pageMarginLeftMm = pageMarginLeftMm;
    g.pageWidthMm = pageWidthMm;
    g.pageHeightMm = pageHeightMm;
    return g;
}

AppSettings AppSettings::withNoteStyle(const ResolvedEditorStyle& r) const {
    return copyWith({
        .editorFontFamily = r.fontFamily,
        .editorFontSize = r.fontSize,
        .editorLineHeight = r.lineHeight,
        .editorLigatures = r.ligature,
        .editorFontColorHex = r.fontColorHex,
        .editorLined = r.lined,
        .editorLineColorHex = r.lineColorHex,
        .editorLineStyle = r.lineStyle,
        .editorPaperStyle = r.paperStyle,
        .editorPaperColorHex = r.paperColorHex,
        .editorTextAlign = r.textAlign,
        .editorFirstLineIndent = r.firstLineIndent,
        .pageSizeMode = r.pageSizeMode,
        .pagePaperPreset = r.pagePaperPreset,
        .pageOrientation = r.pageOrientation,
        .pageMarginMm = (r.pageMarginTopMm + r.pageMarginRightMm + r.pageMarginBottomMm + r.pageMarginLeftMm) / 4,
        .pageMarginTopMm = r.pageMarginTopMm,
        .pageMarginRightMm = r.pageMarginRightMm,
        .pageMarginBottomMm = r.pageMarginBottomMm,
        .pageMarginLeftMm = r.pageMarginLeftMm,
        .pageWidthMm = r.pageWidthMm,
        .pageHeightMm = r.pageHeightMm,
    });
}

AppSettings AppSettings::forNote(NoteKind kind, const std::optional<NoteStyleOverride>& own) const {
    std::optional<NoteStyleOverride> theme;
    if (const auto it = kindThemes.find(kind); it != kindThemes.end() && !it->second.isEmpty()) theme = it->second;
    const bool hasOwn = own && !own->isEmpty();
    if (!hasOwn && !theme) return *this;
    AppSettings out = withNoteStyle(resolveNoteStyle(globalNoteStyle(), theme, hasOwn ? own : std::nullopt));
    // What no layer sets stays as these settings spell it (an unset family, the uniform margin).
    const auto setsFamily = [](const std::optional<NoteStyleOverride>& o) { return o && o->fontFamily; };
    if (!setsFamily(own) && !setsFamily(theme)) out.editorFontFamily = editorFontFamily;
    const auto setsMargin = [](const std::optional<NoteStyleOverride>& o) {
        return o && (o->pageMarginTopMm || o->pageMarginRightMm || o->pageMarginBottomMm || o->pageMarginLeftMm);
    };
    if (!setsMargin(own) && !setsMargin(theme)) out.pageMarginMm = pageMarginMm;
    out.globalFavoritePackIds = globalFavoritePackIds;
    return out;
}

}  // namespace skerrow
