#pragma once

// Resident memory of this process, and of it with every process below it (a renderer's page
// or browser processes), from /proc; 0 where that cannot be read.

#include <QDir>
#include <QFile>
#include <QHash>
#include <QString>
#include <unistd.h>
#include <utility>

namespace skerrow::bench {

inline qint64 rssKbOf(const QString& pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// {this process, this process and its descendants} in KB.
inline std::pair<qint64, qint64> residentKb() {
    const QString self = QString::number(::getpid());
    QHash<QString, QString> parent;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!pid.front().isDigit()) continue;
        QFile f(QStringLiteral("/proc/%1/status").arg(pid));
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("PPid:")) parent.insert(pid, QString::fromLatin1(line.mid(5).trimmed()));
    }
    qint64 own = rssKbOf(self), all = own;
    for (auto it = parent.begin(); it != parent.end(); ++it) {
        QString p = it.value();
        for (int depth = 0; depth < 8 && !p.isEmpty() && p != QLatin1String("0"); ++depth) {
            if (p == self) {
                all += rssKbOf(it.key());
                break;
            }
            p = parent.value(p);
        }
    }
    return {own, all};
}

}  // namespace skerrow::bench
