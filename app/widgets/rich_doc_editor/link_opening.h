#pragma once

// Opening links from the editor: web and mail links go to the desktop, a local file only
// after the user confirmed its path, attachments to the note's attachment callback, and
// anything else is refused with a toast. Every way out goes through safeLaunchUrl.

#include "platform/platform_utils.h"
#include "utils/app_api.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace skerrow::rich {

class RichDocEditor;

// The editor's hooks for the shared opener: the host's question for local files, the
// refusal as an editor toast, attachments through the configuration's callback.
SKERROW_APP_API LinkLaunchHooks editorLinkHooks(RichDocEditor& editor);
// Opens a link target written in the note (or an attachment card's id or link).
SKERROW_APP_API QCoro::Task<LinkLaunchResult> openEditorLink(RichDocEditor& editor, QString target);

}  // namespace skerrow::rich
