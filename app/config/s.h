#pragma once

// The current localisation of this process, reachable without a UI context.

#include <QLocale>
#include <QString>
#include <memory>
#include <optional>

namespace skerrow {

// Only declared: the generated accessors change with every new text, and most users of this
// header never reach them (include "l10n/app_localizations.h" where they do).
class AppLocalizations;
enum class NoteKind : unsigned char;

class S {
public:
    // The current localisation; a StateError with the fixed Chinese diagnostic when none is loaded.
    static const AppLocalizations& current();
    // The same where no localisation may be loaded (tools, exporters before the window): English then.
    static const AppLocalizations& currentOrEnglish();
    static bool isLoaded();
    static void setCurrent(std::unique_ptr<AppLocalizations> localizations);  // nullptr unloads
    // Loads the localisation for a locale; unsupported locales fall back to English.
    static void load(const QLocale& locale);
    static QString noLocalizationDiagnostic();
};

// The locale that the settings' "locale" text asks for: nothing for "system" or "",
// language and country for "zh_TW", a language alone otherwise.
std::optional<QLocale> localeFromSetting(const QString& setting);
// The supported locale whose language is the asked one's (the system's when nothing
// is asked); English when there is none. The country is dropped.
QLocale chooseSupportedLocale(const std::optional<QLocale>& asked, const QLocale& system = QLocale::system());

// Picks the English or the Chinese text of a pair by the current localisation.
QString localized(const QString& en, const QString& zh);
// The same where no localisation may be loaded (tools, workers, services before the
// window): the English text then.
QString localizedOrEnglish(const QString& en, const QString& zh);
// The English text for one or the one for more by the count ("%1 day" / "%1 days"), the Chinese
// text (which has no plural) for either; the caller fills in the count.
QString localizedCount(qint64 count, const QString& enOne, const QString& enMany, const QString& zh);
// "1 note", "3 notes" / "3 篇笔记": a count of notes as the lists speak it.
QString noteCountText(qint64 count);
// "Note" / "笔记", "Task" / "任务" and the other kinds, in the current language.
QString noteKindLabel(NoteKind kind);

// Selects a localisation for its lifetime and restores the previous one after (tests).
class ScopedLocalization {
public:
    explicit ScopedLocalization(const QString& localeName);
    ~ScopedLocalization();

private:
    std::unique_ptr<AppLocalizations> previous_;
};

}  // namespace skerrow
