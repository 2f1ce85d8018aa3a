#pragma once

// The table of keyed texts in English and Chinese. The accessors are generated
// from l10n/app_localizations.tsv (key, arguments, English, Chinese): one method
// per key on AppLocalizations, AppLocalizationsEn and AppLocalizationsZh.

#include "l10n/generated/app_localizations.h"

#include <QLocale>
#include <memory>

namespace skerrow {

// The supported languages in order: English, Chinese. Only the language counts.
QStringList supportedLocaleNames();
// True when the locale's language is one of ours ("en", "zh"); a country is ignored.
bool isSupportedLocale(const QLocale& locale);
// The localisation of a supported locale; an ArgumentError for any other.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale& locale);

}  // namespace skerrow
