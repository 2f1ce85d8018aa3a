#pragma once

// The wiki-link index of the open vault by target: for every link target some note writes
// ("[[Target]]", a wiki span, a board's note card), the notes that write it, and the titles of
// the notes by id. Rebuilt after each scan of the note list: from the derived index when that is
// current (only notes changed since, or that it cannot speak for, are read), else from every
// note; the backlink panels ask it when the derived index is not up. One per vault session,
// which owns it.

#include "services/store/crypto_core.h"
#include "utils/completion.h"
#include "utils/json.h"
#include "utils/ordered_map.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {

class DerivedIndex;

class KnowledgeService : public std::enable_shared_from_this<KnowledgeService> {
public:
    // The link keys of the notes a current derived index speaks for, by note id.
    using KnownLinks = QHash<QString, QSet<QString>>;

    // How a rebuild reaches the vault; each reader may raise.
    struct Sources {
        // (note id, title) of every note, in list order.
        std::vector<std::pair<QString, QString>> notes;
        // When set: waits until the derived index has settled (loaded, refreshed or rebuilt) and
        // gives the links it knows; the notes it leaves out are read. Nothing: read them all.
        std::function<QCoro::Task<std::optional<KnownLinks>>()> knownLinks;
        std::function<QCoro::Task<std::optional<json::Object>>(QString noteId, std::optional<QString> notePassword)>
            readPrimaryJson;
        std::function<QCoro::Task<QString>(QString noteId, std::optional<QString> notePassword)> readPlain;
        // A note's stored text and its data key. When both are set, a note without a note
        // password is read through them: decrypting, parsing and the walk for links run on a
        // worker that gets them by copy. sealedPrimary gives nothing for a legacy note.
        struct Sealed {
            QString text;
            crypto::SecretKey dek;
        };
        std::function<QCoro::Task<std::optional<Sealed>>(QString noteId)> sealedPrimary;
        std::function<QCoro::Task<Sealed>(QString noteId)> sealedLegacy;
        std::function<bool(const QString& noteId)> hasNotePassword;
        std::function<std::optional<QString>(const QString& noteId)> cachedNotePassword;
    };
    using Listener = std::function<void()>;

    KnowledgeService() = default;
    KnowledgeService(const KnowledgeService&) = delete;
    KnowledgeService& operator=(const KnowledgeService&) = delete;

    // Reads every note and swaps in the new maps, then tells the listeners. A rebuild asked
    // for while one runs waits for one more run with the newest sources: an older listing
    // never replaces a newer one. Never raises.
    QCoro::Task<void> rebuildIndex(Sources sources);
    // Reads only these notes again (a rename rewrote their links) and replaces what they link,
    // then tells the listeners. While a rebuild runs, which may have read them before they
    // changed, one more rebuild with these sources follows it instead. Never raises.
    QCoro::Task<void> updateNotes(Sources sources, QSet<QString> noteIds);

    // Link keys of legacy note text: "[[target|label]]" gives the target, trimmed and
    // lower-cased; empty targets and targets broken by a line break give none.
    static QSet<QString> extractOutgoingLinks(const QString& text);
    // Link keys of a primary document: wiki spans' targets and the note cards of boards,
    // lower-cased. TypeError when a part has another type than a document's.
    static QSet<QString> extractOutgoingLinksFromPrimaryJson(const json::Object& document);

    // The link keys of the notes in `notes` (id, title, time of change) that the derived index
    // holds as they are now: a target note is keyed by its title (lower-cased), an unresolved
    // target by its text. Left out, to be read: notes it does not hold, notes changed after it
    // derived them, and notes whose text holds "[[" but which declare no link (legacy text).
    struct NoteStamp {
        QString id;
        QString title;
        qint64 updatedMs = 0;
    };
    static KnownLinks linksFromDerivedIndex(const DerivedIndex& index, const std::vector<NoteStamp>& notes);

    // Work the link index waits on or does, while it runs: notes reached of notes to go through.
    struct Progress {
        int done = 0;
        int total = 0;
        friend bool operator==(const Progress&, const Progress&) = default;
    };
    std::optional<Progress> progress() const { return progress_; }
    // From the derived index's rebuild (the link index waits for it) or the link index's reads.
    // Listeners hear a start, every hundredth of the way and the end.
    void reportProgress(int done, int total);
    void endProgress();
    int addProgressListener(Listener listener);
    void removeProgressListener(int id);

    // Link key -> the notes writing it (tests compare whole indexes).
    const OrderedMap<QSet<QString>>& allBacklinks() const { return backlinks_; }

    // The notes linking to the title (trimmed, lower-cased); empty when none.
    QSet<QString> getBacklinksFor(const QString& title) const;
    // A note's title changed: listeners count its links again (the index is keyed by link text,
    // so it keeps no titles of its own).
    void notifyTitleChanged() { notifyListeners(); }
    bool rebuilding() const { return running_; }
    // The vault is closing: the maps empty, a rebuild asked for is dropped and one still reading
    // swaps in nothing when it ends (its vault is gone); later rebuilds do nothing. Listeners hear
    // the change once.
    void stop();
    bool stopped() const { return stopped_; }

    int addListener(Listener listener);
    void removeListener(int id);
    void notifyListeners();

private:
    QCoro::Task<void> rebuildOnce(Sources sources);
    QCoro::Task<void> updateOnce(Sources sources, QSet<QString> noteIds);

    OrderedMap<QSet<QString>> backlinks_;
    bool running_ = false;
    bool stopped_ = false;
    std::optional<Sources> next_;
    std::vector<Completion<void>> waiting_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
    std::optional<Progress> progress_;
    std::vector<std::pair<int, Listener>> progressListeners_;
};

}  // namespace skerrow
