#pragma once

// The primary note document: the one JSON object stored per note
// ("notes/<id>.json.enc"). This is the only place that knows its keys, nesting
// and order; the note service builds it, the store writes its skeleton for new
// notes and checks what it decrypts.

#include "utils/json.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace skerrow {

class NoteEntry;
class NoteMeta;

inline constexpr const char* kPrimaryFormat = "qvnote.primary";
inline constexpr std::int64_t kPrimarySchemaVersion = 2;
inline constexpr const char* kPrimaryPayloadKind = "blocks_v2_primary";
// Older per-note documents carry "schema": "blocks_v1_primary"; they are read, never written.
inline constexpr const char* kLegacyPrimarySchema = "blocks_v1_primary";

// The "meta" object of a new note: "title", "created_at", "updated_at", "status", "pinned"
// false, "kind", "sort_hints", "flags", in that order.
json::Object primaryDocumentMeta(const QString& title, const QString& kindName, qint64 createdMs);
// The first document of a new, empty note: one empty paragraph block with id blockId.
// created and updated times are both createdMs; no optional meta key is written.
json::Object primaryDocumentSkeleton(const QString& noteId, const QString& title, const QString& kindName,
                                     qint64 createdMs, const QString& blockId);

// Builds the document of a note from its entry (meta and tags) and the editor's
// document map (its body and whatever else it holds, copied in order).
// The update time is overrideUpdatedAt when given, else Clock::current().nowMs().
// Reads its inputs only; never fails.
json::Object buildPrimaryDocument(const QString& noteId, const NoteEntry& entry, const json::Object& docMap,
                                  std::optional<qint64> overrideUpdatedAt = std::nullopt);

// The note's metadata as a stored document holds it: every "meta" key that
// buildPrimaryDocument writes, the structured tags of "tags" and the note password
// flag of "security". A present member of the wrong type is a TypeError.
NoteMeta noteMetaFromPrimaryDocument(const json::Object& doc);

// Whether a decrypted object is a primary note document: "format" "qvnote.primary",
// or else "schema" "blocks_v1_primary".
bool isPrimaryDocumentAccepted(const json::Object& doc);

// Throws StateError "Unknown schema: <format|schema|null> (expected qvnote.primary or
// blocks_v1_primary)" unless the document is accepted. Only the identity is checked.
void checkPrimaryDocumentAccepted(const json::Object& doc);

}  // namespace skerrow
