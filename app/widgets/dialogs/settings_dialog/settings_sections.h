#pragma once

// The builders of the settings sections and the row pieces they share. Each builder adds its
// cards to the page; every control shows the page's settings and changes one field through
// SettingsPage::apply.

#include "widgets/dialogs/settings_dialog/settings_dialog.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace skerrow {

void buildSecuritySection(SettingsPage& page);
void buildNotificationsSection(SettingsPage& page);
void buildBackupSection(SettingsPage& page);
void buildHistorySection(SettingsPage& page);
void buildSyncSection(SettingsPage& page);
void buildEditorSection(SettingsPage& page);
void buildAppearanceSection(SettingsPage& page);
void buildHelpSection(SettingsPage& page);
void buildNoteKindSection(SettingsPage& page);
void buildExtensionsSection(SettingsPage& page);

namespace settings_rows {

// Upper bounds of the number fields: larger values would overflow when turned into
// milliseconds or days further on.
inline constexpr qint64 kMaxSeconds = 86'400;
inline constexpr qint64 kMaxMinutes = 1'440;
inline constexpr qint64 kMaxDays = 36'500;
inline constexpr qint64 kMaxBackups = 100'000;

// A whole number from min to max, or none (the field keeps its text, nothing is applied).
SKERROW_APP_API std::optional<qint64> parseBounded(const QString& text, qint64 min, qint64 max);

// A switch with its label and, below, a muted description (may be empty).
QCheckBox* switchRow(SettingsCard* card, const QString& label, const QString& description, bool on,
                     std::function<void(bool)> changed);
// A labelled number field; the typed text is kept under key while the dialog is open. A text
// that reads as a whole number from min to max is handed on at every edit.
QLineEdit* numberField(SettingsPage& page, SettingsCard* card, const QString& key, const QString& label, qint64 value,
                       qint64 min, qint64 max, std::function<void(qint64)> changed);
// A row with a label, a muted description and a drop-down at its end. The entry whose value
// equals current is selected; none when no entry has it.
QComboBox* comboRow(SettingsCard* card, const QString& label, const QString& description,
                    const QList<QPair<QString, QString>>& options, const QString& current,
                    std::function<void(QString)> chosen);
// A radio with a description; checked when on.
QRadioButton* radioRow(SettingsCard* card, const QString& label, const QString& description, bool on,
                       std::function<void()> chosen);
// A flat button row with an icon glyph.
QPushButton* actionRow(SettingsCard* card, const QString& icon, const QString& label, const QString& description,
                       std::function<void()> pressed);
// Whether a backups folder may be used: never the open vault's folder or one inside it.
SKERROW_APP_API bool backupDirAllowed(const QString& folder, const std::optional<QString>& vaultDir);
// The backups folder as shown: the default folder marked, a long path cut to its last 48 characters.
SKERROW_APP_API QString shortPath(const std::optional<QString>& path);
// The nine accent colours offered, in order.
SKERROW_APP_API const QList<QRgb>& accentColors();
// "#" and six upper-case hex digits of red, green and blue (alpha dropped).
SKERROW_APP_API QString colorToHex(const QColor& color);
// "#" optional; six digits are opaque, eight keep their alpha; another length gives the second
// accent colour; a non-hex digit gives none.
SKERROW_APP_API std::optional<QColor> parseHex(const QString& text);
// The credential-store key of the sync account the settings name: "jianguoyun|" and the
// account for the preset, "dropbox_refresh_token" for Dropbox, else address "|" user (trimmed).
SKERROW_APP_API QString syncKeyFor(const AppSettings& s);
// The preset's WebDAV endpoint and its account settings page.
inline constexpr const char* kPresetDavUrl = "https://dav.jianguoyun.com/dav/";
inline constexpr const char* kPresetSettingsUrl = "https://www.jianguoyun.com/d/settings";
// The kind's default label: English for any code but "zh"; for "zh" the Chinese one when the
// interface is Chinese, else the English one.
SKERROW_APP_API QString defaultKindLabel(NoteKind kind, const QString& languageCode);
// The kind names with the trimmed names stored (none when empty), the entry gone when both are.
SKERROW_APP_API KindCustomizations withKindNames(KindCustomizations names, NoteKind kind, const QString& english,
                                                 const QString& chinese);
// "2025-03-07 09:05" in the time's own zone.
SKERROW_APP_API QString formatDateTime(const QDateTime& at);
// "512 B", "1.5 KB", "1.00 MB".
SKERROW_APP_API QString formatBytes(qint64 bytes);
// A small muted text.
QWidget* noteRow(SettingsCard* card, const QString& text);

}  // namespace settings_rows

}  // namespace skerrow
