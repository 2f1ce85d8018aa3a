#pragma once

// The application settings record (section "app" of "app_settings.json").
// The fields, their keys, defaults and read rules come from one table,
// config/app_settings_fields.def; this header and app_settings.cpp expand it.
// Records are values: holders replace theirs with copyWith and save it.

#include "config/app_settings_patch.h"
#include "models/note_model.h"
#include "models/note_style_override.h"
#include "models/note_style_resolver.h"
#include "utils/json.h"

#include <QList>
#include <QLocale>
#include <QMap>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace skerrow {

class AppSettings {
public:
#define SETTING(Type, name, group, key, Rule, recordDefault, readDefault, Copy) Type name = recordDefault;
#include "config/app_settings_fields.def"
#undef SETTING

    // Reads the "app" object with the read defaults. A member whose JSON type its rule
    // refuses (10.0 where a strict integer is required, a text where a number is) is a
    // TypeError and nothing is read. systemLocale decides the first-line indent default.
    static AppSettings fromJson(const json::Object& app, const QLocale& systemLocale = QLocale::system());
    // The "app" object: keys and groups in write order, secrets left out.
    json::Object toJson() const;
    // A patch that moves webdavUrl to another host or port drops webdavPinnedCertSha256 unless
    // it sets one itself: an approved certificate is trusted for its own server only.
    AppSettings copyWith(const AppSettingsPatch& patch) const;
    // Whether two WebDAV addresses name one server: the same host (any case) and port (the
    // scheme's own when none is given). Empty or unparsable addresses name none.
    static bool sameWebDavServer(const QString& a, const QString& b);

    // Unlock mode of a vault (its normalised path); "password" when none is stored.
    QString getUnlockModeForVault(const QString& vaultPath) const;
    bool wantKeychainFor(const QString& vaultPath) const;
    bool requireBiometricFor(const QString& vaultPath) const;
    AppSettings withVaultUnlockMode(const QString& vaultPath, const QString& mode) const;
    // The key form of a vault path: cleaned, "/" separators, lower case.
    static QString normalizeVaultKey(const QString& path);

    // "kindThemes": entries keyed by a kind name whose override sets something; the
    // rest are skipped. A value that is neither an object nor absent/null, or an
    // override member of the wrong type, fails the read.
    static KindThemes parseKindThemes(const json::Value* value);
    static json::Object kindThemesToJson(const KindThemes& themes);

    // Whether the first line of paragraphs is indented by default: Chinese and Japanese.
    static bool defaultFirstLineIndentForLocale(const QLocale& locale = QLocale::system());

    // The global editor and page style that note styles are resolved over.
    GlobalNoteStyle globalNoteStyle() const;
    // A copy carrying a resolved style; the uniform margin becomes the mean of the
    // four sides. Decoration settings and packs are not carried over.
    AppSettings withNoteStyle(const ResolvedEditorStyle& style) const;
    // The settings a note is drawn with: its own style over its kind's theme over these,
    // field by field (these settings themselves when neither sets anything).
    AppSettings forNote(NoteKind kind, const std::optional<NoteStyleOverride>& own) const;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

}  // namespace skerrow
