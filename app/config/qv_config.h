#pragma once

// Facts of the running build: version, build number, release stage and build date.

#include <QDate>
#include <QString>

namespace skerrow {

class AppConfig {
public:
    // Reads the version (the application's version when the program set one, else the
    // build's) and the build number, then derives the stage from the version.
    static void init();

    static QString version();
    static QString buildNumber();
    static QString stage();
    // "<version> (Stage: <stage>, Build <build>)".
    static QString displayVersion();
    // "YYYY-MM-DD" of the fixed build date; the day of first use when that does not parse.
    static QString buildDate();
    // "Build Date:" or "编译日期:" by the current localisation.
    static QString buildDatePrefix();
    static QString legalese();

    // The stage a version text carries ("1.4.0-beta.2+77" gives "Beta.2", "1.4.0-+5"
    // gives "Release"); fallback when it has no "-".
    static QString stageOf(const QString& version, const QString& fallback);
    // The date of a "YYYY-MM-DD" text, or today when it does not parse.
    static QDate dateOrToday(const QString& text);
};

class QVConfig {
public:
    // The label of "no font family": "系统默认" or "System Default".
    static QString defaultFont();
};

}  // namespace skerrow
