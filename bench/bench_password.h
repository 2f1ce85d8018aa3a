#pragma once

// The vault password of the command-line tools: read from the first line of a file (never an
// argument, which other users can see) and handed to the store whenever it asks.

#include <qcoro/qcorotask.h>
#include <QFile>
#include <QString>

#include <optional>

namespace skerrow::bench {

inline std::optional<QString> readPasswordFile(const QString& file, QString& problem) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("cannot read ") + file;
        return std::nullopt;
    }
    QString password = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')).value(0);
    password.remove(QLatin1Char('\r'));
    if (password.isEmpty()) {
        problem = QStringLiteral("the password file has no vault password on its first line");
        return std::nullopt;
    }
    return password;
}

// The store's password prompt, answered with a password known in advance.
inline QCoro::Task<std::optional<QString>> answerWith(QString password, QString /*prompt*/) { co_return password; }

}  // namespace skerrow::bench
