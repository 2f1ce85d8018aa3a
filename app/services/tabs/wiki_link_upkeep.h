#pragma once

// Keeping wiki links pointing at a renamed note: in the stored documents of the notes that
// link to it (their wiki spans' targets) and in the plain text of unencrypted notes. Only the
// linking notes are read and written, a few at a time (each note's own steps in order).

#include "models/note_model.h"
#include "utils/app_api.h"
#include "utils/json.h"

#include <QSet>
#include <QString>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow {
class VaultSession;
}

namespace skerrow::tabs {

// "[[old]]", "[[old#block]]", "[[old|shown]]" (old in any case, matched literally) become the
// new title with their "#" and "|" parts as written; longer titles that begin with old stay.
SKERROW_APP_API QString rewritePlainWikiLinks(const QString& text, const QString& oldTitle, const QString& newTitle);
// The wiki spans of a primary document whose target is old, or old followed by "#" (in any
// case), get the new title; true when one changed. Raises on a block that is not an object.
SKERROW_APP_API bool rewriteDocumentWikiTargets(json::Object& document, const QString& oldTitle, const QString& newTitle);

// The notes whose links name the renamed note: those of the derived backlink index (when it
// is ready) and those of the knowledge service's links to the old title together.
SKERROW_APP_API QSet<QString> linkingNoteIds(VaultSession& session, const QString& noteId, const QString& oldTitle);

// Rewrites the links of each linking note (its stored document, and its text when it is not
// encrypted; the entry comes from entryOf, none: the note is skipped and logged). A note that
// fails is logged and the others go on. The notes start one after another, a turn of the
// event loop between them whenever one turn has run long, a few in flight at once. Answers
// how many notes changed (document or text), those whose open editor rewrote their links
// (rewrittenInEditors) among them.
SKERROW_APP_API QCoro::Task<int> updateWikiLinks(std::shared_ptr<VaultSession> session, QSet<QString> linking,
                                                QString oldTitle, QString newTitle,
                                                std::function<std::shared_ptr<NoteEntry>(const QString&)> entryOf,
                                                QSet<QString> rewrittenInEditors = {});

}  // namespace skerrow::tabs
