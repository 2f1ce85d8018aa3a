#include "services/tabs/attachment_bridge.h"

#include "core/secure_temp_manager.h"
#include "models/document/resource_urls.h"
#include "services/notes/file_service.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QFile>
#include <QUrl>

namespace skerrow::tabs {

namespace {

const QString kTag = QStringLiteral("Attachment");

}  // namespace

QString attachmentNameOfLink(const QString& link) {
    const QString text = link.trimmed();
    if (const std::optional<QString> id = doc::resourceIdFromAttachmentUrl(text)) return *id;
    // "att:<name>", without the slashes of the other forms.
    if (!text.startsWith(QLatin1String("att:"), Qt::CaseInsensitive)) return {};
    QString rest = text.mid(4);
    while (rest.startsWith(QLatin1Char('/'))) rest.remove(0, 1);
    return doc::decodeUriComponent(rest).value_or(rest);
}

QCoro::Task<bool> openNoteAttachment(std::shared_ptr<VaultSession> session, QString noteId, QString link, UrlOpener opener) {
    if (!session || !session->isOpen() || noteId.isEmpty()) co_return false;
    const QString name = attachmentNameOfLink(link);
    if (name.isEmpty()) co_return false;
    const std::optional<QString> password = session->files().getCachedNpPassword(noteId);
    // A note locked by its own password opens nothing until the password was entered.
    if (session->store().hasNotePassword(noteId) && !password) co_return false;
    QByteArray bytes;
    try {
        bytes = co_await session->store().readAttachment(noteId, name, password);
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("attachment %1 of %2 not opened: %3").arg(name, noteId, errorText(e)));
        co_return false;
    }
    // The copy keeps the attachment's own name (its last segment), alone in a new folder.
    const QString fileName = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    const QString path = session->tempFiles().createTrackedFile(fileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        throw IoError(QStringLiteral("Cannot write ") + fileName);
    file.close();
    if (!opener || !opener(QUrl::fromLocalFile(path))) throw StateError(QStringLiteral("No program opens ") + fileName);
    co_return true;
}

}  // namespace skerrow::tabs
