#pragma once

// The in-memory records through which the rest of the application sees a note:
// its kind, metadata, tags and the entry that lists, tabs and editors hold.
// They hold no storage logic; the index record, the primary note document and
// the legacy text form persist them.

#include "core/decoration/decoration.h"
#include "models/tag_assignment.h"
#include "models/note_id.h"
#include "models/note_style_override.h"
#include "utils/boxed_optional.h"
#include "utils/boxed_string.h"
#include "utils/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace skerrow {

// A byte: it sits among a note entry's flags (8 bytes a note as an int).
enum class NoteKind : unsigned char { note, task, project, meeting, reference, journal };

// All kinds in declaration order.
const std::array<NoteKind, 6>& allNoteKinds();
// "note", "task", ...: what the index and the primary document store.
QString noteKindName(NoteKind kind);
// "NoteKind." followed by the name.
QString noteKindText(NoteKind kind);
// The kind whose name equals name exactly; nothing for any other text.
std::optional<NoteKind> noteKindFromName(const QString& name);
// Maps a stored kind name (older names included) to a kind, case-sensitively;
// anything unknown is a plain note. Every reader of a stored kind goes through it.
NoteKind migrateKind(const QString& storedName);

struct TagPolicy {
    bool autoSuggest = true;
    qint64 maxTags = 20;
    bool inheritParentTags = false;
    bool dynamicEnabled = true;
    bool allowMultiParent = false;

    // "auto_suggest" defaults to "dynamic_enabled" when that is present. A value of
    // the wrong type ("max_tags" an integer, the rest booleans) is a TypeError.
    static TagPolicy fromJson(const json::Object& json);
    // All five keys, always.
    json::Object toJson() const;

    friend bool operator==(const TagPolicy&, const TagPolicy&) = default;
};

class NoteTags {
public:
    QList<TagAssignment> assignments;
    TagPolicy policy;
    json::Object styles;  // per-note tag styles, held unchanged as read

    static NoteTags empty() { return NoteTags(); }
    // "assignments" (object elements only), "policy", "styles"; absent ones give defaults.
    static NoteTags fromJson(const json::Object& json);
    // "assignments", "policy", then "styles" only when not empty.
    json::Object toJson() const;

    QList<TagAssignment> staticTags() const;
    QStringList staticTagIds() const;
    QList<TagAssignment> publicStaticTags() const;
    bool hasTag(const QString& tagId) const;
    // Replaces any assignment of the id with a user static one stamped now.
    void addUserTag(const QString& tagId);
    void removeTag(const QString& tagId);
};

// Optional constructor arguments of NoteMeta (designated initialisers in this order).
struct NoteMetaOptions {
    QStringList aliases;
    bool hidden = false;
    bool enc = false;
    QString alg;
    QString salt;
    QString nonce;
    QString mac;
    bool hasNp = false;
    std::optional<qint64> updatedMs;
    std::optional<QString> headerPresetId;
    std::optional<QString> subtitle;
    std::optional<QString> authorLine;
    std::optional<QString> abstractText;
    std::optional<QString> coverImageId;
    std::optional<QString> customPresetId;
    bool dropCapEnabled = false;
    std::optional<QString> titleAlign;
    double pageZoom = 1.0;
    std::optional<qint64> dueDateMs;
    std::optional<qint64> reminderMinutesBefore;
    std::optional<qint64> remindAtMs;
    std::optional<qint64> remindFiredMs;
    std::optional<NoteStyleOverride> styleOverride;
    std::optional<NoteTags> tagsV2;
};

// The members that few notes set (presets, task and reminder fields, decorations, tag
// assignments) are boxed: inline they were about half of every list entry.
class NoteMeta {
public:
    NoteMeta(QString title, bool pinned, NoteKind kind, std::optional<qint64> createdMs, QStringList tags,
             NoteMetaOptions options = {});

    QString title;
    QStringList aliases;
    bool pinned;
    NoteKind kind;
    bool hidden;
    // Legacy text form: the body's cipher parameters (a vault note's entry names only the
    // algorithm, so the rest are boxed).
    bool enc;
    bool hasNp;  // the note has a note password
    bool dropCapEnabled;
    QString alg;
    BoxedString salt;
    BoxedString nonce;
    BoxedString mac;
    std::optional<qint64> createdMs;
    std::optional<qint64> updatedMs;
    BoxedOptional<QString> headerPresetId;
    BoxedOptional<QString> subtitle;
    BoxedOptional<QString> authorLine;
    BoxedOptional<QString> abstractText;
    BoxedOptional<QString> coverImageId;
    BoxedOptional<QString> customPresetId;
    BoxedOptional<QString> titleAlign;
    double pageZoom;
    BoxedOptional<qint64> dueDateMs;
    BoxedOptional<qint64> reminderMinutesBefore;
    BoxedOptional<qint64> remindAtMs;
    BoxedOptional<qint64> remindFiredMs;
    BoxedOptional<QString> taskStatus;    // "completed" marks a finished task
    BoxedOptional<QString> taskPriority;  // "urgent" and "high" are singled out
    BoxedOptional<json::Object> aiTopic;  // primary document key "ai_topic", held as read
    // Held apart: few notes carry one, and inline it would widen every entry by half a kilobyte.
    BoxedOptional<NoteStyleOverride> styleOverride;
    BoxedOptional<QList<Decoration>> decorations;
    // Stored decoration entries that do not read, written back after the readable ones.
    BoxedOptional<json::Array> unreadableDecorations;
    BoxedOptional<NoteTags> tagsV2;  // none for a note with only a legacy tag list

    // Without tagsV2 the legacy list; otherwise the display names of the public
    // static assignments, in order.
    QStringList tags(const TagNames& names) const;
    // The stored legacy list, whatever tagsV2 holds.
    const QStringList& legacyTags() const { return tags_; }
    // Nothing when equal to the legacy list; otherwise stores it and brings the
    // tagsV2 assignments in line with it (names become tag ids through `names`).
    void setTags(const QStringList& tags, TagNames& names);

    std::optional<QDateTime> created() const;
    void setCreated(const QDateTime& time) { createdMs = time.toMSecsSinceEpoch(); }
    std::optional<QDateTime> dueDate() const;
    void setDueDate(const std::optional<QDateTime>& time);

    // A task due within the next 24 hours (not yet due).
    bool isDueSoon() const;
    // A task whose due time has passed.
    bool isOverdue() const;

    // Appends the trimmed alias unless it is empty or equals the title or an
    // existing alias ignoring case.
    void addAlias(const QString& alias);

private:
    void syncV2FromLegacy(const QStringList& tagNames, TagNames& names);

    QStringList tags_;
};

// One note of the open vault as lists, tabs and the editor hold it. A change
// notifier: listeners run synchronously, in registration order, inside the
// setters that notify. Entries are identities (listeners refer to them), so they
// are neither copied nor moved; share them by pointer.
class NoteEntry {
public:
    using Listener = std::function<void()>;
    using ListenerId = quint64;

    // A loose Markdown file, or a vault note by its nominal "<vault>/notes/<id>.md.enc" path.
    NoteEntry(QString file, NoteMeta meta, QString text, std::optional<qint64> updatedMs = std::nullopt,
              bool masked = false);
    // A note of the vault in vaultDir.
    NoteEntry(NoteId id, const QString& vaultDir, NoteMeta meta, QString text,
              std::optional<qint64> updatedMs = std::nullopt, bool masked = false);
    NoteEntry(const NoteEntry&) = delete;
    NoteEntry& operator=(const NoteEntry&) = delete;

    NoteMeta meta;
    QString text;        // the body, or a placeholder while masked
    bool dirty = false;  // changed through a setter since the last save
    bool masked = false;

private:
    bool nominal_ = false;  // the path is "notes/<id>.md.enc" under file_, the vault's folder

public:

    // Last path segment (either separator) without ".md.enc", else ".enc", else ".md".
    QString id() const;
    // The vault note's identity; empty for a loose file or an id the rule refuses.
    const NoteId& noteId() const { return noteId_; }
    bool isVaultNote() const { return !noteId_.isEmpty(); }
    // The folder of the vault that holds the note (empty for a loose file).
    QString vaultDir() const;
    // A loose Markdown file's path; empty for a vault note, whose files are the store's.
    QString looseFile() const { return isVaultNote() || nominal_ ? QString() : file_; }

    // The path the entry was made from (a vault note's is the nominal one, which names its
    // drafts and its pin; no file of that name need exist). Only the note services hold the key.
    class StoreKey {
        friend class NoteService;
        friend class NoteDrafts;
        StoreKey() = default;
    };
    QString storedPath(StoreKey) const { return path(); }

    QString title() const { return meta.title; }
    void setTitle(const QString& title);              // dirty + notify when different
    void setBody(const QString& body);                // dirty + updated now, no notify
    QDateTime updated() const;                        // unset reads as the epoch
    void setUpdated(const QDateTime& time);           // neither dirty nor notify
    QStringList tags(const TagNames& names) const { return meta.tags(names); }
    void setTags(const QStringList& tags, TagNames& names);  // dirty + notify when it changes anything
    void setPinned(bool pinned);                      // dirty + notify when different

    ListenerId addListener(Listener listener);
    void removeListener(ListenerId id);
    // Runs the entry's listeners, then those told of every entry.
    void notifyListeners();

    // Listeners told of any entry's change, after its own: a view of many entries takes one
    // (one a row was a block of 48 bytes for every note of a large vault). They run on the
    // thread whose setter notified; adding and removing them is safe from any thread.
    using AnyListener = std::function<void(const NoteEntry&)>;
    static ListenerId addAnyListener(AnyListener listener);
    static void removeAnyListener(ListenerId id);

private:
    // The path given, or (for a vault note named by its id) built when asked: a vault's
    // entries share its folder's string instead of holding a path each.
    QString path() const;

    // The path given, or with nominal_ the folder of the vault given with the id: one string
    // for either, as an entry is held per note of the vault.
    QString file_;
    NoteId noteId_;
    // Made by the first listener: of a large vault's entries only the open notes' have any.
    struct Listeners {
        std::vector<std::pair<ListenerId, Listener>> list;
        ListenerId next = 1;
    };
    std::unique_ptr<Listeners> listeners_;
};

}  // namespace skerrow
