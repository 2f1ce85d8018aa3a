#pragma once

// The table of named texts in English and Chinese. Keys keep their names as
// the texts are referred to everywhere (msg_operation_failed, ...).

#include <QLocale>
#include <QString>
#include <memory>

namespace skerrow {

class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;
    virtual QString localeName() const = 0;  // "en" or "zh"
    bool isZh() const { return localeName() == QLatin1String("zh"); }

    // "Operation failed: " / "操作失败: " followed by the untranslated detail.
    virtual QString msg_operation_failed(const QString& error) const = 0;
};

class AppLocalizationsEn final : public AppLocalizations {
public:
    QString localeName() const override { return QStringLiteral("en"); }
    QString msg_operation_failed(const QString& error) const override;
};

class AppLocalizationsZh final : public AppLocalizations {
public:
    QString localeName() const override { return QStringLiteral("zh"); }
    QString msg_operation_failed(const QString& error) const override;
};

// True when the locale's canonical language code is one of ours ("en", "zh").
bool isSupportedLocale(const QLocale& locale);
// The localisation of a supported locale; an ArgumentError for any other.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale& locale);

}  // namespace skerrow
