#include "services/reminders/reminder_context_for_ai.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

namespace skerrow {

namespace {

constexpr int kRowLimit = 50;

QString cell(QString title) {
    title.replace(QLatin1Char('|'), QStringLiteral("\\|"));
    title.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (title.size() > 80) title = title.left(80) + QStringLiteral("…");
    return title;
}

QString timeText(qint64 ms, bool allDay) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODate).left(allDay ? 10 : 16);
}

QString row(const QString& title, const QString& time, const QString& status, const QString& repeat, const QString& source) {
    return QStringLiteral("| %1 | %2 | %3 | %4 | %5 |").arg(cell(title), time, status, repeat, source);
}

const QString kHeader = QStringLiteral("| Title | Time | Status | Recurring | Source |\n|-------|------|--------|-----------|--------|\n");

}  // namespace

QString buildReminderContextForAi(const QList<ReminderContextNote>& notes, const std::optional<QList<StandaloneReminder>>& store,
                                  qint64 nowMs) {
    QStringList pending, done;
    QSet<QString> kept;
    for (const ReminderContextNote& n : notes) {
        if (n.keptFromAi) {
            kept.insert(n.id);
            continue;
        }
        if (!n.remindAtMs || n.firedMs) continue;
        pending << row(n.title, timeText(*n.remindAtMs, false), *n.remindAtMs < nowMs ? QStringLiteral("Overdue") : QStringLiteral("Pending"),
                       QString(), QStringLiteral("Note"));
    }
    if (store) {
        for (const StandaloneReminder& r : *store) {
            if (r.linkedNoteId && kept.contains(*r.linkedNoteId)) continue;
            const QString title = !r.title.isEmpty() ? r.title
                                  : r.linkedNoteTitleSnapshot && !r.linkedNoteTitleSnapshot->isEmpty() ? *r.linkedNoteTitleSnapshot
                                                                                                       : QStringLiteral("Untitled Reminder");
            const QString time = timeText(r.startAtMs, r.isAllDay);
            const QString repeat = r.recurringPattern.value_or(QString());
            if (r.status == ReminderStatus::active) {
                pending << row(title, time, r.startAtMs < nowMs ? QStringLiteral("Overdue") : QStringLiteral("Pending"), repeat,
                               QStringLiteral("Standalone"));
            } else {
                done << row(title, time, r.status == ReminderStatus::completed ? QStringLiteral("Completed") : QStringLiteral("Dismissed"),
                            repeat, r.source == ReminderSource::linkedNote ? QStringLiteral("Note") : QStringLiteral("Standalone"));
            }
        }
    }
    QString out = QStringLiteral("## Pending Reminders (%1)\n").arg(pending.size()) + kHeader;
    for (qsizetype i = 0; i < pending.size() && i < kRowLimit; ++i) out += pending[i] + QLatin1Char('\n');
    if (pending.size() > kRowLimit) out += QStringLiteral("... and %1 more\n").arg(pending.size() - kRowLimit);
    out += QLatin1Char('\n');
    out += QStringLiteral("## Completed/Dismissed Reminders (%1)\n").arg(done.size()) + kHeader;
    const qsizetype left = kRowLimit - std::min<qsizetype>(pending.size(), kRowLimit);
    const qsizetype shown = std::min<qsizetype>(done.size(), left > 0 ? left : 10);
    for (qsizetype i = 0; i < shown; ++i) out += done[i] + QLatin1Char('\n');
    if (shown < done.size()) out += QStringLiteral("... and %1 more\n").arg(done.size() - shown);
    return out;
}

}  // namespace skerrow
