#pragma once

// The legacy note text: a front matter of "key: value" lines between two "---"
// lines, then the Markdown body. Older note files hold it, a new note's first
// text is written in it, and drafts are matched against the SHA-256 of its
// serialised form, so serialise() must produce exactly the same bytes for the
// same note every time.

#include "core/document/doc_conversions.h"
#include "models/note_model.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace skerrow {

using docconv::FrontMatterSplit;

class TagNames;
class TagServiceV2;

class LegacyNoteText {
public:
    // Never fails on content: unreadable lines are skipped, undecodable values fall back. Plain
    // tags are migrated through the vault's tag service when one is given.
    static std::unique_ptr<NoteEntry> parse(const QString& file, const QString& text, TagServiceV2* tags);
    // Line breaks inside values are written as spaces, so that no value can end the
    // front matter or add keys of its own. The "tags" line names the tags by the note's vault.
    static QString serialize(const NoteMeta& meta, const QString& body, const TagNames& names);
    // The same with the tags' names already taken (off the thread that owns the tag service).
    static QString serializeNamed(const NoteMeta& meta, const QStringList& tagNames, const QString& body);
    static FrontMatterSplit splitFrontMatter(const QString& text);
    // One static "import" assignment per distinct tag id; ids through the tag service once it is
    // loaded (without one, the names stand as ids).
    static NoteTags migrateFromV1Tags(const QStringList& tags, qint64 createdMs, TagServiceV2* service);
    // Changes whenever a field that the user edits outside the body changes (and, for
    // a plain ".md" file, the body). Only compared within one run.
    static quint64 fingerprint(const NoteEntry& entry, const TagNames& names);
};

}  // namespace skerrow
