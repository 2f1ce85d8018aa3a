// The vault's side of the toolbox properties tab: the stored file is looked at by the note's id
// off the UI thread; the add-tag dialog's names,
// colours and recommendations come from the vault's tag service, the recommendations past the
// pane's AI guard (a note kept from AI, or no provider, gets the rule-based ones alone).

#include "ui/editor_pane/pane_properties.h"

#include "core/tags/rule_provider.h"
#include "core/tags/tag_names.h"
#include "core/tags/tag_service_v2.h"
#include "services/reminders/reminder_history_service.h"
#include "services/store/enc_store.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/pane_ai_guard.h"
#include "utils/worker.h"
#include "widgets/reminders/note_reminder_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>

namespace skerrow {

namespace {

std::optional<TagNode> tagNamed(VaultSession* session, const QString& nameOrId) {
    if (!session) return std::nullopt;
    for (const TagNode& n : session->tags().allTags())
        if (n.tagId == nameOrId || n.name.compare(nameOrId, Qt::CaseInsensitive) == 0) return n;
    return std::nullopt;
}

std::optional<NoteFileStat> statOf(const QString& file) {
    const QFileInfo info(file);
    if (!info.isFile() || info.size() < 1) return std::nullopt;
    return NoteFileStat{info.size(), info.lastModified()};
}

QCoro::Task<std::optional<NoteFileStat>> loadStat(PaneVault vault, std::shared_ptr<NoteEntry> note) {
    if (!note) co_return std::nullopt;
    // The note's own file (a loose Markdown file, or a vault note's nominal legacy text).
    const QString own = note->isVaultNote()
                            ? QDir(note->vaultDir()).filePath(QStringLiteral("notes/") + note->noteId().toString() + QStringLiteral(".md.enc"))
                            : note->looseFile();
    std::shared_ptr<VaultSession> session = note->isVaultNote() ? vault.shared() : nullptr;
    std::shared_ptr<EncryptedRepo> store = session && session->isOpen() ? session->storeShared() : nullptr;
    const QString id = note->isVaultNote() ? note->noteId().toString() : QString();
    // The primary document by the note's id (the store knows its files; a vault under
    // "notes.md/" changes nothing), when it holds a byte; else the note's own file.
    auto looking = runInWorker([store, id, own]() -> std::optional<NoteFileStat> {
        if (store)
            if (const std::optional<QString> primary = store->primaryJsonFile(id))
                if (std::optional<NoteFileStat> s = statOf(*primary)) return s;
        return statOf(own);
    });
    co_return co_await std::move(looking);
}

QCoro::Task<QList<TagRecommendation>> recommendTags(PaneVault vault, bool mayUseAi, QString body, QStringList current,
                                                    QString noteId, QString title) {
    std::shared_ptr<VaultSession> session = vault.shared();
    if (!session) co_return {};
    QList<TagRecommendation> answer;
    if (mayUseAi) {
        // Nothing is kept as a suggestion from here.
        auto asking = session->tags().getRecommendations(body, current, noteId, title, false);
        answer = co_await std::move(asking);
    } else {
        auto rules = std::make_shared<RuleBasedProvider>(session->tags());
        auto asking = rules->suggest(body, current, title);
        answer = co_await std::move(asking);
    }
    // A recommendation naming an existing tag by its id is shown and added by the tag's name.
    if (session->isOpen())
        for (TagRecommendation& r : answer)
            for (const TagNode& n : session->tags().allTags())
                if (n.tagId == r.tagId) {
                    r.tagId = n.name;
                    break;
                }
    co_return answer;
}

}  // namespace

void fillVaultProperties(PropertiesTab::Inputs& p, PaneState& state, std::function<QString()> plainText) {
    p.reminderHistory = [vault = state.vault](const QString& noteId, int limit) {
        const VaultSession* session = vault.session();
        return session ? session->reminderHistory().getRecent(limit, noteId) : QList<ReminderHistoryEntry>();
    };
    p.loadFileStat = [vault = state.vault](std::shared_ptr<NoteEntry> note) { return loadStat(vault, std::move(note)); };
    p.knownTags = [vault = state.vault] {
        QStringList names;
        if (VaultSession* session = vault.session())
            for (const TagNode& n : session->tags().allTags())
                if (!n.deletedAt) names << n.name;
        return names;
    };
    p.tagColor = [vault = state.vault](const QString& name) {
        VaultSession* session = vault.session();
        const std::optional<TagNode> node = tagNamed(session, name);
        if (!node || !session) return QColor();
        const bool dark = QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
        return session->tags().getStyle(node->tagId).getPrimaryColor(dark ? Brightness::dark : Brightness::light);
    };
    p.recommend = [&state, plainText](std::shared_ptr<NoteEntry> note, QStringList current) {
        // The guard is asked as the dialog opens, for the note shown then.
        const bool mayUseAi = note == state.note && paneAiAllowed(state);
        return recommendTags(state.vault, mayUseAi, plainText(), std::move(current), note ? note->id() : QString(),
                             note ? note->title() : QString());
    };
}

}  // namespace skerrow
