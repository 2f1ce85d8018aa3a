#pragma once

// A change to the application settings: one optional member per field that copyWith can
// replace, applied to whatever the settings are when it is applied (AppSettings::copyWith),
// so that a holder of an older copy never writes back other fields stale. Kept apart from
// app_settings.h so that widgets can send patches without the whole settings record.

#include "models/note_model.h"
#include "models/note_style_override.h"
#include "utils/json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace skerrow {

// A user's display names of one note kind.
struct KindCustomization {
    std::optional<QString> displayNameZh;
    std::optional<QString> displayNameEn;

    // Each key optional text; another type is a TypeError.
    static KindCustomization fromJson(const json::Object& json);
    // A key only when its value is set.
    json::Object toJson() const;

    friend bool operator==(const KindCustomization&, const KindCustomization&) = default;
};

// The editor and page style of each note kind, over the global settings.
using KindThemes = std::map<NoteKind, NoteStyleOverride>;
// Display names keyed by kind name, as stored.
using KindCustomizations = QMap<QString, KindCustomization>;
// Unlock mode ("password", "biometric", "trust_device") by normalised vault path.
using VaultUnlockModes = QMap<QString, QString>;
using WholeList = QList<qint64>;

namespace settings_detail {
template <typename T>
struct PatchValue {
    using type = T;
};
template <typename T>
struct PatchValue<std::optional<T>> {
    using type = T;
};
}  // namespace settings_detail

// One optional member per field that copyWith can replace, in table order (so that
// designated initialisers follow it); an unset member keeps the current value.
struct AppSettingsPatch {
#define SKERROW_PATCH_copy(Type, name) std::optional<settings_detail::PatchValue<Type>::type> name;
#define SKERROW_PATCH_keep(Type, name)
#define SETTING(Type, name, group, key, Rule, recordDefault, readDefault, Copy) SKERROW_PATCH_##Copy(Type, name)
#include "config/app_settings_fields.def"
#undef SETTING
#undef SKERROW_PATCH_copy
#undef SKERROW_PATCH_keep
    // A member left unset keeps the field, so the backups folder needs its own way back to
    // the default: set, the folder becomes none (after the members above).
    bool clearBackupDir = false;
};

}  // namespace skerrow
