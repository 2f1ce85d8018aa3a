#pragma once

// The home page's side of a note's attachments beyond storing them: the attachment a link
// names, and opening one with the system's program for its type through a decrypted copy in
// the session's secure temporary folder.

#include "platform/platform_utils.h"
#include "utils/app_api.h"

#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow {
class VaultSession;
}

namespace skerrow::tabs {

// The attachment a link names: "att://<name>", "attachment://<name>" or "att:<name>", the name
// percent-decoded (used as written when its escapes are malformed); empty when it names none.
SKERROW_APP_API QString attachmentNameOfLink(const QString& link);

// Opens the note's attachment that the link names: its bytes (with the note's password when it
// was entered) are written to a new private file (0600) in the session's secure temporary
// folder, which is handed to the opener as a file URL, never through a command line. False and
// nothing done when the link names nothing or the attachment cannot be read (a missing one, a
// note whose password was not entered); raises when the copy cannot be written or opened.
SKERROW_APP_API QCoro::Task<bool> openNoteAttachment(std::shared_ptr<VaultSession> session, QString noteId, QString link,
                                                     UrlOpener opener = openUrlInSystem);

}  // namespace skerrow::tabs
