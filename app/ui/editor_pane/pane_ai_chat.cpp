// The pane's chat engine hooks into its vault. Every hook reads the session at its call and
// gives nothing once the vault closed; note text goes out only as the pane's AI guard allows.

#include "ui/editor_pane/pane_ai.h"

#include "core/ai/chat/chat_prompts.h"
#include "core/derived/derived_service.h"
#include "core/tags/tag_service_v2.h"
#include "models/reminder_model.h"
#include "services/reminders/reminder_store.h"
#include "services/session/embedding_index.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "ui/editor_pane/editor_ai_services.h"
#include "ui/editor_pane/pane_ai_guard.h"
#include "widgets/ai/ai_chat_overlay_manager.h"

#include "utils/clock.h"
#include "utils/owned_coroutine.h"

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

// The vault's reminders as Markdown tables for the chat: the notes' unfired reminders, then the
// reminder store's (when loaded). A note under its own password gives no row, nor does a
// reminder linked to one: their titles are kept from the AI. Empty when there is no row at all.
QString reminderContextOf(VaultSession& s, qint64 now) {
    QStringList pending;
    QStringList done;
    QSet<QString> protectedNotes;
    for (const IndexRecord& r : s.store().records()) {
        if (r.hasNp || s.notes().hasNotePassword(r.id)) {
            protectedNotes.insert(r.id);
            continue;
        }
        if (r.trashed || !r.remindAtMs() || r.remindFiredMs()) continue;
        const qint64 at = *r.remindAtMs();
        pending << reminderRow(r.title, reminderTime(at, false), at < now ? QStringLiteral("Overdue") : QStringLiteral("Pending"),
                               QString(), QStringLiteral("Note"));
    }
    ReminderStore& store = s.reminders();
    if (store.isReady()) {
        QStringList standalonePending;
        for (const StandaloneReminder& r : store.listAll()) {
            if (r.linkedNoteId && protectedNotes.contains(*r.linkedNoteId)) continue;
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

}  // namespace

void PaneAi::bindChatEngineHooks() {
    AiChatHooks& h = chat_->hooks;
    PaneState* st = &state_;
    AiChatController* chat = chat_.get();
    QPointer<QWidget> owner = owner_;
    h.isShownInOverlay = [chat, owner] {
        const AiChatOverlayManager* overlay = AiChatOverlayManager::find(owner.data());
        return overlay && overlay->activeController() == chat;
    };
    // The vault's notes by their index records, each with the start of its plain text from the
    // derived index: a note with its own password is flagged and gives no text. Texts are read
    // only while the all-notes prompt could still list them (its budget, with one excerpt of
    // slack for the open note, whose live text stands in for its own).
    h.getNotesMap = [st] {
        QList<std::shared_ptr<NoteEntry>> out;
        VaultSession* s = st->vault.session();
        if (!s) return out;
        const DerivedService& derived = s->derived();
        qsizetype total = 0;
        for (const IndexRecord& r : s->store().records()) {
            if (r.trashed) continue;
            const bool locked = r.hasNp || s->notes().hasNotePassword(r.id);
            QString excerpt;
            if (!locked && total <= chat_prompts::kLibraryBudget + chat_prompts::kLibraryExcerpt)
                if (const SearchIndexEntry* e = derived.getSearchEntry(r.id))
                    excerpt = e->plainText().left(chat_prompts::kLibraryExcerpt);
            total += (r.title.isEmpty() ? 10 : r.title.size()) + excerpt.size();
            NoteMetaOptions options;
            options.hasNp = locked;
            out.append(std::make_shared<NoteEntry>(NoteId(r.id), s->vaultPath(),
                                                   NoteMeta(r.title, false, NoteKind::note, std::nullopt, {}, options),
                                                   std::move(excerpt), std::nullopt, locked));
        }
        return out;
    };
    h.getReminderContext = [st] {
        VaultSession* s = st->vault.session();
        return s ? reminderContextOf(*s, Clock::current().nowMs()) : QString();
    };
    h.getRagSearch = [st]() -> std::shared_ptr<RagSearch> {
        VaultSession* s = st->vault.session();
        return s ? sessionRagSearch(s->weak_from_this()) : nullptr;
    };
    h.getRagNotes = [st] {
        VaultSession* s = st->vault.session();
        return s ? sessionRagNotes(s->weak_from_this()) : RagNotes();
    };
    h.isEmbeddingAvailable = [st] {
        VaultSession* s = st->vault.session();
        return s && s->embeddingsShared() && s->embeddingsShared()->isAvailable();
    };
    // The host's tools; a note in its own window gets none, and the chat shows none.
    if (st->host && st->host->offersChatTools()) {
        h.tools.onOpenSettings = [st] {
            if (st->host) st->host->openSettings();
        };
        h.tools.onRebuildIndex = [st] {
            if (st->host) st->host->rebuildVectorIndex();
        };
        h.tools.onToggleVision = [st] {
            if (st->host) st->host->toggleVision();
        };
        h.tools.isVisionEnabled = [st] { return st->settings().aiVisionEnabled; };
        if (st->host->createsReminders())
            h.tools.onCreateReminderWithTitle = [st](const QString& title) {
                if (st->host) st->host->createReminder(title);
            };
    } else {
        h.tools = {};
    }
    h.getRelatedNotes = ownedCoroutine([st]() -> QCoro::Task<QList<QPair<QString, double>>> {
        QList<QPair<QString, double>> out;
        VaultSession* s = st->vault.session();
        const QString id = st->noteId().toString();
        if (!s || id.isEmpty() || !s->embeddingsShared()) co_return out;
        const std::shared_ptr<EmbeddingIndex> index = s->embeddingsShared();
        QCoro::Task<std::optional<std::vector<RelatedNote>>> finding = index->findRelated(id);
        const std::optional<std::vector<RelatedNote>> related = co_await std::move(finding);
        if (related)
            for (const RelatedNote& r : *related) out.append({r.noteId, r.score});
        co_return out;
    });
    h.getTagRecommendations = ownedCoroutine(
        [st](QString content, QStringList tags, QString noteId, QString title) -> QCoro::Task<QList<TagRecommendation>> {
            VaultSession* s = st->vault.session();
            if (!s || !paneNoteMayReachAi(*st)) co_return QList<TagRecommendation>();
            const std::shared_ptr<VaultSession> held = s->shared_from_this();
            QCoro::Task<QList<TagRecommendation>> asking = held->tags().getRecommendations(content, tags, noteId, title);
            co_return co_await std::move(asking);
        });
}

}  // namespace skerrow
