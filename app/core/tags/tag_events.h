#pragma once

// What the tag service announces. Listeners connect to the signals of
// TagServiceV2::events(); delivery is queued, so a listener never runs inside
// the call that emitted, and sees the state after that call has moved on.

#include <QObject>
#include <QString>

namespace skerrow {

enum class TagUpdateType { tagCreated, tagUpdated, tagDeleted, styleUpdated, suggestionDismissed };

struct TagUpdateEvent {
    TagUpdateType type = TagUpdateType::tagUpdated;
    QString tagId;

    static TagUpdateEvent tagCreated(const QString& id) { return {TagUpdateType::tagCreated, id}; }
    static TagUpdateEvent tagUpdated(const QString& id) { return {TagUpdateType::tagUpdated, id}; }
    static TagUpdateEvent tagDeleted(const QString& id) { return {TagUpdateType::tagDeleted, id}; }
    static TagUpdateEvent styleUpdated(const QString& id) { return {TagUpdateType::styleUpdated, id}; }
    static TagUpdateEvent suggestionDismissed(const QString& id) { return {TagUpdateType::suggestionDismissed, id}; }
    friend bool operator==(const TagUpdateEvent&, const TagUpdateEvent&) = default;
};

// The tags of one note changed; the hashes identify its set of tag ids before and after.
struct TagsChangedEvent {
    QString noteId;
    QString oldHash;
    QString newHash;
    qint64 timestamp = 0;
};

struct TagRemovalResult {
    int removed = 0;
    int failed = 0;
};

// A rename in the notes: failed notes were left as they were, with the reason.
struct TagRenameInNotesResult {
    int renamed = 0;
    int failed = 0;
    QString error;
};

class TagEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Queue an event; it reaches the listeners in a later turn of the event loop.
    void post(const TagUpdateEvent& event);
    void post(const TagsChangedEvent& event);
    void postSuggestionsChanged();

signals:
    void updates(const skerrow::TagUpdateEvent& event);
    void tagsChanged(const skerrow::TagsChangedEvent& event);
    void suggestionsChanged();
};

}  // namespace skerrow

namespace skerrow {

// The domain list of the vault changed (delivered after its save, queued).
class TagDomainEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void postChanged() {
        QMetaObject::invokeMethod(this, [this] { emit changed(); }, Qt::QueuedConnection);
    }

signals:
    void changed();
};

}  // namespace skerrow
