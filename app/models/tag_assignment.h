#pragma once

// One tag on one note, as stored in a note's tag object and written by every
// component that tags notes.

#include "utils/json.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace skerrow {

// The JSON form of each value is its name ("static", "user", "public", ...);
// the trailing underscore only keeps clear of C++ keywords.
enum class TagKind { static_, dynamic };
enum class TagSource { user, ai, rule, import_ };
enum class TagVisibility { public_, private_ };

QString tagKindName(TagKind kind);
QString tagSourceName(TagSource source);
QString tagVisibilityName(TagVisibility visibility);

struct TagAssignment {
    QString tagId;
    TagKind kind = TagKind::static_;
    TagSource source = TagSource::user;
    TagVisibility visibility = TagVisibility::public_;
    std::optional<double> confidence;
    bool confirmed = true;
    qint64 createdAt = 0;
    std::optional<QString> evidence;

    // "tag_id", "kind", "source", "visibility", "confidence" (when set), "confirmed",
    // "created_at", "evidence" (when set), in that order.
    json::Object toJson() const;
    // Missing members take their defaults and an unknown enumeration name gives the
    // first value; a member of the wrong JSON type is a TypeError.
    static TagAssignment fromJson(const json::Object& json);
    // Static, user-sourced, public, confirmed, created now.
    static TagAssignment userStatic(const QString& tagId);

    // Equal tag id, kind and confirmed flag; the other fields play no part.
    friend bool operator==(const TagAssignment& a, const TagAssignment& b) {
        return a.tagId == b.tagId && a.kind == b.kind && a.confirmed == b.confirmed;
    }
};

// Names of the open vault's tags, which the tag service keeps. Notes ask through
// this, so the note model needs nothing of the tag service.
class TagNames {
public:
    virtual ~TagNames() = default;
    // The tag's name, or the id itself when no tag has that id.
    virtual QString displayName(const QString& tagId) const = 0;
    // Id of the tag with this name, the tag made when there is none.
    virtual QString ensureTag(const QString& name) = 0;
};

}  // namespace skerrow
