#pragma once

// The text shown when a reference to another note is previewed ("Title",
// "Title#Heading", "Title#^block"; the document's text is docconv::extractTextFromPrimaryJson), and the starting date offered when the
// user sets the creation date of a note that has none.

#include "services/explorer/filter_pipeline.h"
#include "utils/json.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow::explorer {

class ReferencePreview {
public:
    struct Sources {
        std::function<std::optional<QString>(const QString& name)> resolve;  // title or alias -> note id
        std::function<Entry(const QString& noteId)> entry;
        // The note's tag names for its chips (its vault's names); none: ids stand for themselves.
        std::function<QStringList(const NoteEntry& note)> tagsOf;
        // Nothing for a note without a primary document; may raise.
        std::function<QCoro::Task<std::optional<json::Object>>(QString noteId, std::optional<QString> notePassword)>
            readPrimaryJson;
        std::function<QCoro::Task<QString>(QString noteId)> readPlain;  // may raise
        std::function<std::optional<QString>(const QString& noteId)> cachedNotePassword;
    };

    explicit ReferencePreview(Sources sources) : sources_(std::move(sources)) {}

    // The preview text, or nothing when there is nothing to show. Never raises.
    QCoro::Task<std::optional<QString>> query(QString reference) const;

    // "🔒 Note is encrypted, unlock to view" in the current language.
    static QString lockedText();

private:
    Sources sources_;
};

// A date in the file's base name ("2023-07-04", else eight digits yyyyMMdd) at local
// midnight; else the earlier of the change and modification times.
QDateTime inferCreatedFromFileName(const QString& fileName, const QDateTime& changed, const QDateTime& modified);

}  // namespace skerrow::explorer
