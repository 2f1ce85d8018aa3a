#include "l10n/app_localizations.h"

#include "utils/errors.h"

namespace skerrow {

QStringList supportedLocaleNames() { return {QStringLiteral("en"), QStringLiteral("zh")}; }

bool isSupportedLocale(const QLocale& locale) {
    // QLocale maps deprecated codes to current ones ("iw" reads as Hebrew), which are unsupported.
    const auto lang = locale.language();
    return lang == QLocale::English || lang == QLocale::Chinese;
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale& locale) {
    switch (locale.language()) {
    case QLocale::English:
        return std::make_unique<AppLocalizationsEn>();
    case QLocale::Chinese:
        return std::make_unique<AppLocalizationsZh>();
    default:
        throw ArgumentError(QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                                           "This is likely an issue with the localizations generation tool. "
                                           "Please file an issue.")
                                .arg(locale.name()));
    }
}

}  // namespace skerrow
