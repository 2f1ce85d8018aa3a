// Attachments of the open vault; the files, aliases, registry and note-password
// keys are the AttachmentStore's (services/store/attachment_store).

#include "services/store/enc_store.h"

#include "services/store/attachment_store.h"

namespace skerrow {

QCoro::Task<QString> EncryptedRepo::saveAttachment(QByteArray bytes, QString noteId, QString name) {
    auto keep = keepAlive();
    const QString path = co_await attachments_.save(std::move(bytes), std::move(noteId), std::move(name));
    co_return path;
}

QCoro::Task<QByteArray> EncryptedRepo::readAttachment(QString noteId, QString name, std::optional<QString> npPassword) {
    auto keep = keepAlive();
    QByteArray bytes = co_await attachments_.read(std::move(noteId), std::move(name), std::move(npPassword));
    co_return bytes;
}

QStringList EncryptedRepo::listAttachmentNames(const QString& noteId) const { return attachments_.names(noteId); }

QCoro::Task<std::optional<QStringList>> EncryptedRepo::attachmentFilesInUse(QString noteId, QStringList names) {
    auto keep = keepAlive();
    std::optional<QStringList> files = co_await attachments_.filesInUse(std::move(noteId), std::move(names));
    co_return files;
}

QCoro::Task<void> EncryptedRepo::flushResourceRegistry() {
    auto keep = keepAlive();
    co_await attachments_.flushRegistry();
}

int EncryptedRepo::notePasswordKeyDerivations() const { return attachments_.notePasswordKeyDerivations(); }

QString EncryptedRepo::attachmentsRoot() const { return attachments_.root(); }

}  // namespace skerrow
