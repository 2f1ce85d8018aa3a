#include "main/home_pane_host.h"

#include "models/document/resource_urls.h"
#include "services/notes/file_service.h"
#include "services/session/vault_session.h"
#include "services/store/attachment_store.h"
#include "services/store/enc_store.h"
#include "ui/editor_pane/editor_pane.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QFile>
#include <QFileInfo>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("HomePaneHost");

// The session while it is open and holds the note (a pane left from a closed vault has none).
std::shared_ptr<VaultSession> openSessionFor(const std::weak_ptr<VaultSession>& weak, const QString& noteId) {
    std::shared_ptr<VaultSession> session = weak.lock();
    if (!session || !session->isOpen() || noteId.isEmpty()) return nullptr;
    if (!session->store().findRecord(noteId)) return nullptr;
    return session;
}

// The name itself when the note has no attachment of that name, else "stem (2).ext", "stem (3).ext"...:
// a second file of the same name must not replace the first one's content under the cards and
// blocks that show it.
QString freeAttachmentName(const QStringList& taken, const QString& name) {
    if (!taken.contains(name)) return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int i = 2;; ++i) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(i).arg(ext);
        if (!taken.contains(candidate)) return candidate;
    }
}

}  // namespace

QCoro::Task<std::optional<QString>> importFileAsAttachment(std::weak_ptr<VaultSession> weak, QString noteId, QString path) {
    const std::shared_ptr<VaultSession> session = openSessionFor(weak, noteId);
    if (!session) co_return std::nullopt;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        log::info(kTag, QStringLiteral("attachment not readable: %1").arg(path));
        co_return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QString name;
    try {
        name = freeAttachmentName(session->store().listAttachmentNames(noteId),
                                  encstore::AttachmentStore::baseName(QFileInfo(path).fileName()));
        co_await session->store().saveAttachment(bytes, noteId, name);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("storing the attachment %1 failed: %2").arg(path, errorText(e)));
        co_return std::nullopt;
    }
    co_return doc::attachmentUrl(name);
}

QCoro::Task<std::optional<QByteArray>> loadNoteAttachment(std::weak_ptr<VaultSession> weak, QString noteId,
                                                          QString resourceId) {
    const std::shared_ptr<VaultSession> session = openSessionFor(weak, noteId);
    if (!session || resourceId.isEmpty()) co_return std::nullopt;
    try {
        const std::optional<QString> password = session->files().getCachedNpPassword(noteId);
        QByteArray bytes = co_await session->store().readAttachment(noteId, resourceId, password);
        co_return bytes;
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("attachment %1 of %2 not loaded: %3").arg(resourceId, noteId, errorText(e)));
        co_return std::nullopt;
    }
}

HomePaneHost::HomePaneHost(EditorPane& pane, std::unique_ptr<Home> home) : pane_(pane), home_(std::move(home)) {}

void HomePaneHost::noteChanged() { home_->changed(pane_.noteEntry()); }

void HomePaneHost::titleRenamed(const QString& oldTitle, const QString& newTitle) {
    Q_UNUSED(oldTitle);
    // The rename outlives neither the pane nor the note it was asked for.
    auto renaming = [](QCoro::Task<bool> rename, std::shared_ptr<NoteEntry> note, QPointer<EditorPane> pane) -> QCoro::Task<void> {
        const bool renamed = co_await std::move(rename);
        if (!renamed && pane && pane->noteEntry() == note) pane->showTitle();
    };
    const std::shared_ptr<NoteEntry> note = pane_.noteEntry();
    auto t = renaming(home_->rename(note, newTitle), note, QPointer<EditorPane>(&pane_));
    Q_UNUSED(t);
}

std::shared_ptr<SecureTempManager> HomePaneHost::stagingFolder() {
    const std::shared_ptr<VaultSession> session = home_->session();
    return session && session->isOpen() ? session->tempFilesShared() : nullptr;
}

QCoro::Task<std::optional<QString>> HomePaneHost::importAttachment(QString path) {
    // Everything is taken before the first wait: the pane (and this host) may go meanwhile.
    std::weak_ptr<VaultSession> session = home_->session();
    auto importing = importFileAsAttachment(std::move(session), pane_.note().id(), std::move(path));
    co_return co_await std::move(importing);
}

QCoro::Task<std::optional<QByteArray>> HomePaneHost::loadAttachment(QString resourceId) {
    std::weak_ptr<VaultSession> session = home_->session();
    auto loading = loadNoteAttachment(std::move(session), pane_.note().id(), std::move(resourceId));
    co_return co_await std::move(loading);
}

void HomePaneHost::latexFavoritesChanged(const QStringList& ids) { home_->latexFavoritesChanged(ids); }

void HomePaneHost::settingsChanged(const AppSettings& settings) { home_->settingsChanged(settings); }

void HomePaneHost::snack(const QString& text, int ms) { home_->snack(text, ms); }

bool HomePaneHost::createNoteWithContent(const QString& text) {
    home_->createNoteWithContent(text);
    return true;
}

bool HomePaneHost::togglePin() {
    home_->pinToggled(pane_.noteEntry());
    return true;
}

bool HomePaneHost::toggleHidden() {
    home_->hiddenToggled(pane_.noteEntry());
    return true;
}

QCoro::Task<void> HomePaneHost::openAttachment(QString link) {
    // Taken before the wait: the pane may show another note (or go) meanwhile.
    auto opening = home_->openAttachment(pane_.note().id(), std::move(link));
    co_await std::move(opening);
}

void HomePaneHost::metaLoaded() { home_->metaLoaded(pane_.noteEntry()); }

void HomePaneHost::createReminder(const QString& title) { home_->createReminder(pane_.note().id(), pane_.note().title(), title); }

void HomePaneHost::exportNote() { home_->exportNote(pane_.noteEntry()); }

void HomePaneHost::toolboxOpenChanged(bool open, int tab) { home_->toolboxOpenChanged(&pane_, open, tab); }

bool HomePaneHost::kindChanged(NoteKind kind) {
    home_->kindChanged(pane_.noteEntry(), kind);
    return true;
}

void HomePaneHost::tagsChanged() { home_->tagsChanged(pane_.noteEntry()); }

void HomePaneHost::noteStyleChanged() { home_->styleChanged(pane_.noteEntry()); }

void HomePaneHost::noteLockChanged(bool locked) { home_->lockChanged(pane_.noteEntry(), locked); }

bool HomePaneHost::appendToNote(const QString& text) {
    home_->appendToNote(text);
    return true;
}

}  // namespace skerrow
