#include "core/ai/chat/chat_vault.h"

#include "core/ai/chat/chat_prompts.h"

#include <QDateTime>
#include <QSet>

namespace skerrow {
namespace {

constexpr int kReminderRows = 50;

QString reminderCell(QString title) {
    title.replace(QLatin1Char('|'), QStringLiteral("\\|")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (title.size() > 80) title = title.left(80) + QStringLiteral("\u2026");
    return title;
}

QString reminderTime(qint64 ms, bool allDay) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODate).left(allDay ? 10 : 16);
}

QString reminderRow(const QString& title, const QString& time, const QString& status, const QString& repeat,
                    const QString& source) {
    return QStringLiteral("| ") + reminderCell(title) + QStringLiteral(" | ") + time + QStringLiteral(" | ") + status +
           QStringLiteral(" | ") + repeat + QStringLiteral(" | ") + source + QStringLiteral(" |");
}

class DoorSearch final : public RagSearch {
public:
    explicit DoorSearch(std::shared_ptr<AiVault> vault) : vault_(std::move(vault)) {}
    bool isAvailable() const override { return vault_ && vault_->meaningSearchAvailable(); }
    QCoro::Task<std::vector<std::pair<QString, double>>> search(QString text, int limit, double floor) override {
        const std::shared_ptr<AiVault> vault = vault_;
        if (!vault) co_return std::vector<std::pair<QString, double>>();
        QCoro::Task<std::optional<std::vector<AiMeaningHit>>> searching = vault->searchByMeaning(std::move(text), limit, floor);
        std::optional<std::vector<AiMeaningHit>> hits = co_await std::move(searching);
        co_return hits ? std::move(*hits) : std::vector<std::pair<QString, double>>();
    }

private:
    std::shared_ptr<AiVault> vault_;
};

// Asked at the read: a password set since the search never lets the text out.
QCoro::Task<std::optional<QString>> readThroughDoor(std::shared_ptr<AiVault> vault, QString noteId) {
    if (vault->hasOwnPassword(noteId)) co_return std::nullopt;
    QCoro::Task<std::optional<QString>> reading = vault->noteText(std::move(noteId));
    co_return co_await std::move(reading);
}

}  // namespace

QList<std::shared_ptr<NoteEntry>> chatNotesOf(const AiVault* vault) {
    QList<std::shared_ptr<NoteEntry>> out;
    if (!vault) return out;
    const QString folder = vault->vaultPath();
    // Texts are read only while the all-notes prompt could still list them: its budget, with one
    // excerpt of slack for the open note, whose live text stands in for its own.
    for (AiNoteDigest& d : vault->noteDigests(chat_prompts::kLibraryBudget + chat_prompts::kLibraryExcerpt,
                                              chat_prompts::kLibraryExcerpt)) {
        NoteMetaOptions options;
        options.hasNp = d.locked;
        out.append(std::make_shared<NoteEntry>(NoteId(d.id), folder,
                                               NoteMeta(d.title, false, NoteKind::note, std::nullopt, {}, options),
                                               d.locked ? QString() : std::move(d.excerpt), std::nullopt, d.locked));
    }
    return out;
}

QString chatReminderContext(const AiVault& vault, qint64 now) {
    QStringList pending;
    QStringList done;
    for (const AiNoteReminder& r : vault.noteReminders())
        pending << reminderRow(r.title, reminderTime(r.atMs, false),
                               r.atMs < now ? QStringLiteral("Overdue") : QStringLiteral("Pending"), QString(),
                               QStringLiteral("Note"));
    if (vault.remindersReady()) {
        QStringList standalonePending;
        for (const StandaloneReminder& r : vault.reminders()) {
            // A reminder linked to a note under its own password keeps that note's title from the AI.
            if (r.linkedNoteId && vault.hasOwnPassword(*r.linkedNoteId)) continue;
            QString title = r.title;
            if (title.isEmpty()) title = r.linkedNoteTitleSnapshot.value_or(QString());
            if (title.isEmpty()) title = QStringLiteral("Untitled Reminder");
            const QString time = reminderTime(r.startAtMs, r.isAllDay);
            const QString repeat = r.recurringPattern.value_or(QString());
            if (r.status == ReminderStatus::active)
                standalonePending << reminderRow(title, time,
                                                 r.startAtMs < now ? QStringLiteral("Overdue") : QStringLiteral("Pending"),
                                                 repeat, QStringLiteral("Standalone"));
            else
                done << reminderRow(title, time,
                                    r.status == ReminderStatus::completed ? QStringLiteral("Completed") : QStringLiteral("Dismissed"),
                                    repeat,
                                    r.source == ReminderSource::linkedNote ? QStringLiteral("Note") : QStringLiteral("Standalone"));
        }
        pending << standalonePending;
    }
    if (pending.isEmpty() && done.isEmpty()) return {};
    const QString header = QStringLiteral("| Title | Time | Status | Recurring | Source |\n"
                                          "|-------|------|--------|-----------|--------|\n");
    QString out = QStringLiteral("## Pending Reminders (%1)\n").arg(pending.size()) + header;
    for (int i = 0; i < std::min<int>(int(pending.size()), kReminderRows); ++i) out += pending[i] + QLatin1Char('\n');
    if (pending.size() > kReminderRows) out += QStringLiteral("... and %1 more\n").arg(pending.size() - kReminderRows);
    out += QStringLiteral("\n## Completed/Dismissed Reminders (%1)\n").arg(done.size()) + header;
    const int room = kReminderRows - std::min<int>(int(pending.size()), kReminderRows);
    const int shown = std::min<int>(int(done.size()), room > 0 ? room : 10);
    for (int i = 0; i < shown; ++i) out += done[i] + QLatin1Char('\n');
    if (shown < done.size()) out += QStringLiteral("... and %1 more\n").arg(done.size() - shown);
    return out;
}

std::shared_ptr<RagSearch> chatRagSearch(std::shared_ptr<AiVault> vault) { return std::make_shared<DoorSearch>(std::move(vault)); }

RagNotes chatRagNotes(std::shared_ptr<AiVault> vault) {
    RagNotes out;
    if (!vault) return out;
    out.entryOf = [vault](const QString& noteId) -> std::shared_ptr<NoteEntry> {
        // Listed, not in the trash, and under no password of its own.
        if (vault->hasOwnPassword(noteId) || !vault->noteUpdatedAt(noteId)) return nullptr;
        const std::optional<QString> title = vault->storedTitle(noteId);
        if (!title) return nullptr;
        // No body: the text comes from the primary document only, never a list's placeholder.
        return std::make_shared<NoteEntry>(NoteId(noteId), vault->vaultPath(),
                                           NoteMeta(*title, false, NoteKind::note, std::nullopt, {}, {}), QString(),
                                           std::nullopt, false);
    };
    out.readText = [vault](QString noteId) { return readThroughDoor(vault, std::move(noteId)); };
    return out;
}

}  // namespace skerrow
