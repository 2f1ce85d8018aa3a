#pragma once

// A note's stored content turned into the small forms other parts of the window ask for
// without opening the note in an editor: its plain text (embeds, previews) and the content of
// an embedded note. All of them only read.

#include "utils/app_api.h"
#include "utils/json.h"

#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {
class VaultSession;
}

namespace skerrow::tabs {

// A text without its front matter: a text opening with "---" up to the next "\n---" loses
// that block and the line after it, the rest trimmed; any other text stays as it is.
SKERROW_APP_API QString removeFrontMatter(const QString& text);

// The text of a document's blocks (their "text", else their "code"), in stored order, one
// line each; with an anchor, from the heading whose text is the anchor (case and outer spaces
// ignored) on, nothing when no heading is. Collection stops past 600 characters.
SKERROW_APP_API QString extractTextFromPrimaryJson(const json::Object& document, const QString& headingAnchor = {});

struct EmbeddedNote {
    QString title;
    QString content;        // its plain text, front matter removed; empty when unreadable
    bool isLocked = false;  // a note password not entered (or one that no longer reads it)
};

// The note an embed names (by title or alias; a "#" part after the title is dropped): its
// title and text. None when no note has that name. Read failures make an empty text.
SKERROW_APP_API QCoro::Task<std::optional<EmbeddedNote>> embeddedNoteOf(std::shared_ptr<VaultSession> session,
                                                                         QString target);

}  // namespace skerrow::tabs
