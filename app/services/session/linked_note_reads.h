#pragma once

// Reads of the notes a link names, for the link dialog's block picker and for embeds: the
// note is found by title or alias in the open vault and read through its catalogue; what is
// read is turned into its small forms by core/document/doc_conversions.

#include "core/document/doc_conversions.h"
#include "utils/app_api.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {

class VaultSession;

// The blocks of the note a title or alias names: from its primary document, else from its
// Markdown text. Empty for an unknown name, a note locked by its own password, or one that
// cannot be read.
SKERROW_APP_API QCoro::Task<std::vector<docconv::NoteBlockInfo>> fetchNoteBlocks(std::shared_ptr<VaultSession> session,
                                                                                 QString target);

struct EmbeddedNote {
    QString title;
    QString content;        // its plain text, front matter removed; empty when unreadable
    bool isLocked = false;  // a note password not entered (or one that no longer reads it)
};

// The note an embed names (by title or alias; a "#" part after the title is dropped): its
// title and text. None when no note has that name. Read failures make an empty text.
SKERROW_APP_API QCoro::Task<std::optional<EmbeddedNote>> embeddedNoteOf(std::shared_ptr<VaultSession> session,
                                                                        QString target);

}  // namespace skerrow
