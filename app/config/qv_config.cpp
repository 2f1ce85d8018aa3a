#include "config/qv_config.h"

#include "config/build_info.h"
#include "config/s.h"

#include <QCoreApplication>

namespace skerrow {

namespace {

struct Facts {
    QString version = QStringLiteral(SKERROW_VERSION_TEXT);
    QString buildNumber = QStringLiteral(SKERROW_BUILD_NUMBER_TEXT);
    QString stage = QStringLiteral("Release");
};

Facts& facts() {
    static Facts f;
    return f;
}

}  // namespace

QString AppConfig::stageOf(const QString& version, const QString& fallback) {
    if (!version.contains(QLatin1Char('-'))) return fallback;
    const QStringList parts = version.split(QLatin1Char('-'));
    const QString stage = parts.at(1).section(QLatin1Char('+'), 0, 0);
    if (stage.isEmpty()) return QStringLiteral("Release");
    return stage.left(1).toUpper() + stage.mid(1);
}

QDate AppConfig::dateOrToday(const QString& text) {
    const QDate d = QDate::fromString(text, Qt::ISODate);
    return d.isValid() ? d : QDate::currentDate();
}

void AppConfig::init() {
    Facts& f = facts();
    const QString appVersion = QCoreApplication::applicationVersion();
    if (!appVersion.isEmpty()) f.version = appVersion;
    f.buildNumber = QStringLiteral(SKERROW_BUILD_NUMBER_TEXT);
    f.stage = stageOf(f.version, f.stage);
}

QString AppConfig::version() { return facts().version; }
QString AppConfig::buildNumber() { return facts().buildNumber; }
QString AppConfig::stage() { return facts().stage; }

QString AppConfig::displayVersion() {
    return QStringLiteral("%1 (Stage: %2, Build %3)").arg(version(), stage(), buildNumber());
}

QString AppConfig::buildDate() {
    static const QDate date = dateOrToday(QStringLiteral(SKERROW_BUILD_DATE_TEXT));
    return date.toString(Qt::ISODate);
}

QString AppConfig::buildDatePrefix() { return localized(QStringLiteral("Build Date:"), QStringLiteral("编译日期:")); }

QString AppConfig::legalese() { return QStringLiteral("© 2026 Skerrow Notes. All rights reserved."); }

QString QVConfig::defaultFont() { return localized(QStringLiteral("System Default"), QStringLiteral("系统默认")); }

}  // namespace skerrow
