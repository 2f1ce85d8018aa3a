#pragma once

// Resident memory of this process, and of it with every process below it (a renderer's page
// or browser processes), from /proc; 0 where that cannot be read.

#include <QDir>
#include <QFile>
#include <QHash>
#include <QString>
#include <algorithm>
#include <unistd.h>
#include <utility>
#include <vector>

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

// This process's resident KB by what is mapped, largest first: each file by its path, the heap,
// the stacks, "[anonymous]" for the rest (the allocator's arenas and large blocks, thread stacks
// of the pool), from /proc/self/smaps.
inline std::vector<std::pair<QString, qint64>> residentKbByMapping() {
    QFile f(QStringLiteral("/proc/self/smaps"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QHash<QString, qint64> kb;
    QString name;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("Rss:")) {
            kb[name] += line.mid(4).trimmed().split(' ').value(0).toLongLong();
            continue;
        }
        // A mapping's header: address range, perms, offset, device, inode, then its path if any.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5 || !fields[0].contains('-') || fields[0].endsWith(':')) continue;
        name = fields.size() > 5 ? QString::fromUtf8(fields.mid(5).join(' ')) : QStringLiteral("[anonymous]");
        if (name.startsWith(QLatin1String("[stack"))) name = QStringLiteral("[stack]");
    }
    std::vector<std::pair<QString, qint64>> sorted;
    for (auto it = kb.cbegin(); it != kb.cend(); ++it) sorted.emplace_back(it.key(), it.value());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return sorted;
}

}  // namespace skerrow::bench
