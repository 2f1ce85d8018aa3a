// Every write of the note catalogue, one row each, on a real vault session with its derived index:
// what the write leaves in the note's record (its "updated" time moved or kept), what search
// answers afterwards, and the one "note changed" event it raises for each note it changed.

#include "core/derived/derived_service.h"
#include "core/tags/tag_service_v2.h"
#include "held_write.h"
#include "note_service_fixture.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_derived_index.h"
#include "services/store/vault_housekeeping.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>

namespace skerrow::test {
namespace {

QString kindName(NoteChangeKind kind) {
    switch (kind) {
        case NoteChangeKind::written:
            return QStringLiteral("written");
        case NoteChangeKind::created:
            return QStringLiteral("created");
        case NoteChangeKind::metadata:
            return QStringLiteral("metadata");
        case NoteChangeKind::trashed:
            return QStringLiteral("trashed");
        case NoteChangeKind::restored:
            return QStringLiteral("restored");
        case NoteChangeKind::deleted:
            return QStringLiteral("deleted");
        case NoteChangeKind::password:
            return QStringLiteral("password");
        case NoteChangeKind::imported:
            return QStringLiteral("imported");
        case NoteChangeKind::purged:
            return QStringLiteral("purged");
        case NoteChangeKind::synced:
            return QStringLiteral("synced");
    }
    return QStringLiteral("?");
}

std::shared_ptr<const json::Object> body(const QStringList& texts) {
    return std::make_shared<const json::Object>(docMap(texts));
}

// What a write must do to one note's record "updated" time.
enum class Updated {
    moves,    // stamped with the time of the write
    kept,     // as it was
    gone,     // no record any more
    fresh,    // a record that was not there before
    asGiven,  // what another writer gave (a peer's record)
};

// A note the write must announce, once, with this kind.
struct Subject {
    QString id;
    NoteChangeKind kind = NoteChangeKind::written;
    Updated updated = Updated::moves;
    QString finds;   // search words that find the note afterwards
    QString misses;  // search words that no longer find it
};
using Subjects = std::vector<Subject>;
using Records = std::map<QString, std::optional<IndexRecord>>;

class CatalogueWrites : public NoteServiceTest {
public:
    using NoteServiceTest::clock_;
    using NoteServiceTest::notes;
    using NoteServiceTest::onDisk;
    using NoteServiceTest::repo_;
    void SetUp() override {
        NoteServiceTest::SetUp();
        run(VaultDerivedIndex::initDerivedServices(**session_, repo_, true));
        (*session_)->subscribeNoteChanged([this](const NoteChange& c) { heard_.push_back(c); });
    }

    NoteCatalogue& catalogue() { return (*session_)->notes(); }
    DerivedService& derived() { return (*session_)->derived(); }
    FileService& files() { return (*session_)->files(); }
    TagServiceV2& tags() { return (*session_)->tags(); }

    // A note written through the editor's save path, so the derived index knows it.
    QString seed(const QString& title, const QStringList& texts) {
        std::shared_ptr<NoteEntry> e = newNote(title);
        entries_[e->id()] = e;
        notes().savePrimaryJsonDebounced(docMap(texts), e, e->id());
        run(notes().flushPrimaryJson(e->id()));
        return e->id();
    }
    std::shared_ptr<NoteEntry> entryOf(const QString& id) { return entries_.at(id); }

    IndexRecord record(const QString& id) {
        const std::optional<IndexRecord> r = repo_->findRecord(id);
        EXPECT_TRUE(r) << id.toStdString();
        return r ? *r : IndexRecord{};
    }
    // What search finds once the derived index's pending updates are written.
    QStringList found(const QString& query) {
        run(derived().flushPending());
        QStringList ids;
        for (const SearchResult& r : catalogue().search({query})) ids << r.noteId;
        return ids;
    }
    // The events heard, one "<id> <kind>" line each, sorted.
    QStringList heard() const {
        QStringList lines;
        for (const NoteChange& c : heard_) lines << c.noteId + QLatin1Char(' ') + kindName(c.kind);
        lines.sort();
        return lines;
    }
    static QStringList expectedEvents(const Subjects& subjects) {
        QStringList lines;
        for (const Subject& s : subjects) lines << s.id + QLatin1Char(' ') + kindName(s.kind);
        lines.sort();
        return lines;
    }
    // Time passes, so that a stamp of the write differs from the one before it.
    void later() { clock_->advance(NoteService::kMinGapMs + 1000); }
    // Every file in the notes folder, by name.
    std::map<QString, QByteArray> noteFiles() const {
        std::map<QString, QByteArray> out;
        for (const QFileInfo& f : QDir(vault_ + QStringLiteral("/notes")).entryInfoList(QDir::Files))
            out[f.fileName()] = readFile(f.filePath());
        return out;
    }
    void removeNoteFiles(const QString& id) {
        for (const QFileInfo& f : QDir(vault_ + QStringLiteral("/notes")).entryInfoList(QDir::Files))
            if (f.fileName().startsWith(id)) {
                ASSERT_TRUE(QFile::remove(f.filePath())) << f.filePath().toStdString();
            }
    }
    QStringList tagNamesOf(const IndexRecord& r) const {
        QStringList names;
        for (const QString& id : r.tags) {
            const std::optional<TagNode> node = (*session_)->tags().getTag(id);
            names << (node ? node->name : id);
        }
        return names;
    }

    std::vector<NoteChange> heard_;
    QString recent_;  // a row's note that must stay as it is

private:
    std::map<QString, std::shared_ptr<NoteEntry>> entries_;
};

struct Row {
    const char* name;
    // Makes the notes the write needs; the ones it must announce.
    std::function<Subjects(CatalogueWrites&)> arrange;
    // The write; a note it makes is added to the subjects.
    std::function<void(CatalogueWrites&, Subjects&)> act;
    // The fields the write must change and what it answered.
    std::function<void(CatalogueWrites&, const Subjects&, const Records& before)> check;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

Subjects one(QString id, NoteChangeKind kind, Updated updated, QString finds = {}, QString misses = {}) {
    return {Subject{std::move(id), kind, updated, std::move(finds), std::move(misses)}};
}

std::vector<Row> rows() {
    using K = NoteChangeKind;
    std::vector<Row> out;
    out.push_back({"Create", [](CatalogueWrites&) { return Subjects{}; },
                   [](CatalogueWrites& t, Subjects& s) {
                       notes::CreateRequest request;
                       request.title = QStringLiteral("Heron");
                       request.markdown = QStringLiteral("kingfisher wading");
                       request.tagNames = {QStringLiteral("birds")};
                       const notes::CreateResult r = run(t.catalogue().create(std::move(request)));
                       EXPECT_EQ(json::getString(r.summary, "title"), QStringLiteral("Heron"));
                       s = one(r.noteId, K::created, Updated::fresh, QStringLiteral("kingfisher"));
                   },
                   [](CatalogueWrites& t, const Subjects& s, const Records&) {
                       const IndexRecord r = t.record(s[0].id);
                       EXPECT_EQ(r.title, QStringLiteral("Heron"));
                       EXPECT_EQ(t.tagNamesOf(r), QStringList{QStringLiteral("birds")});
                       EXPECT_TRUE(t.catalogue().exists(s[0].id));
                       EXPECT_EQ(textsOf(t.onDisk(s[0].id)), QStringList{QStringLiteral("kingfisher wading")});
                   }});
    out.push_back({"WriteDocument",
                   [](CatalogueWrites& t) {
                       return one(t.seed(QStringLiteral("Doc"), {"old words"}), K::written, Updated::moves,
                                  QStringLiteral("marmot"), QStringLiteral("old"));
                   },
                   [](CatalogueWrites& t, Subjects& s) {
                       json::Object doc = t.onDisk(s[0].id);
                       doc["doc"] = docMap({"marmot burrow"});
                       EXPECT_TRUE(run(t.catalogue().writeDocument({s[0].id, std::move(doc)})));
                   },
                   [](CatalogueWrites& t, const Subjects& s, const Records&) {
                       EXPECT_EQ(textsOf(t.onDisk(s[0].id)), QStringList{QStringLiteral("marmot burrow")});
                   }});
    const auto edit = [](const char* name, auto call, QStringList after, QString misses) {
        return Row{name,
                   [misses](CatalogueWrites& t) {
                       return one(t.seed(QStringLiteral("Edits"), {"middle words"}), K::written, Updated::moves,
                                  QStringLiteral("ptarmigan"), misses);
                   },
                   [call](CatalogueWrites& t, Subjects& s) { run(call(t.catalogue(), s[0].id)); },
                   [after](CatalogueWrites& t, const Subjects& s, const Records&) {
                       EXPECT_EQ(textsOf(t.onDisk(s[0].id)), after);
                   }};
    };
    out.push_back(edit("Append",
                       [](NoteCatalogue& c, const QString& id) {
                           return c.append({id, QStringLiteral("ptarmigan tail"), {}});
                       },
                       {"middle words", "ptarmigan tail"}, {}));
    out.push_back(edit("Prepend",
                       [](NoteCatalogue& c, const QString& id) {
                           return c.prepend({id, QStringLiteral("ptarmigan head"), {}});
                       },
                       {"ptarmigan head", "middle words"}, {}));
    out.push_back(edit(
        "Replace",
        [](NoteCatalogue& c, const QString& id) {
            return c.replace({id, QStringLiteral("ptarmigan only"), {}});
        },
        {"ptarmigan only"}, QStringLiteral("middle")));
    out.push_back({"SetMetadata",
                   [](CatalogueWrites& t) {
                       return one(t.seed(QStringLiteral("Old title"), {"meta words"}), K::written, Updated::moves,
                                  QStringLiteral("Osprey"), QStringLiteral("Old title"));
                   },
                   [](CatalogueWrites& t, Subjects& s) {
                       notes::SetMetadataRequest request;
                       request.noteId = s[0].id;
                       request.title = QStringLiteral("Osprey");
                       request.pinned = true;
                       request.aliases = QStringList{QStringLiteral("fish hawk")};
                       run(t.catalogue().setMetadata(std::move(request)));
                   },
                   [](CatalogueWrites& t, const Subjects& s, const Records&) {
                       const IndexRecord r = t.record(s[0].id);
                       EXPECT_EQ(r.title, QStringLiteral("Osprey"));
                       EXPECT_TRUE(r.pinned);
                       EXPECT_EQ(r.aliases, QStringList{QStringLiteral("fish hawk")});
                       EXPECT_EQ(textsOf(t.onDisk(s[0].id)), QStringList{QStringLiteral("meta words")});
                   }});
    out.push_back(
        {"Tag",
         [](CatalogueWrites& t) {
             return one(t.seed(QStringLiteral("Tagged"), {"tern words"}), K::written, Updated::moves,
                        QStringLiteral("tern"));
         },
         [](CatalogueWrites& t, Subjects& s) {
             run(t.catalogue().tag({s[0].id, {QStringLiteral("birds"), QStringLiteral(" coast "), QString()}, {}}));
         },
         [](CatalogueWrites& t, const Subjects& s, const Records&) {
             EXPECT_EQ(t.tagNamesOf(t.record(s[0].id)), (QStringList{"birds", "coast"}));
             EXPECT_EQ(textsOf(t.onDisk(s[0].id)), QStringList{QStringLiteral("tern words")});
         }});
    out.push_back(
        {"Trash",
         [](CatalogueWrites& t) {
             return one(t.seed(QStringLiteral("Bin me"), {"gannet words"}), K::trashed, Updated::moves, {},
                        QStringLiteral("gannet"));
         },
         [](CatalogueWrites& t, Subjects& s) { run(t.catalogue().trash(s[0].id)); },
         [](CatalogueWrites& t, const Subjects& s, const Records&) { EXPECT_TRUE(t.record(s[0].id).trashed); }});
    out.push_back({"Restore",
                   [](CatalogueWrites& t) {
                       const QString id = t.seed(QStringLiteral("Back again"), {"gannet words"});
                       run(t.notes().moveToTrash(id));
                       return one(id, K::restored, Updated::moves, QStringLiteral("gannet"));
                   },
                   [](CatalogueWrites& t, Subjects& s) { run(t.catalogue().restore(s[0].id)); },
                   [](CatalogueWrites& t, const Subjects& s, const Records&) {
                       EXPECT_FALSE(t.record(s[0].id).trashed);
                       EXPECT_EQ(textsOf(t.onDisk(s[0].id)), QStringList{QStringLiteral("gannet words")});
                   }});
    out.push_back({"DeleteForever",
                   [](CatalogueWrites& t) {
                       return one(t.seed(QStringLiteral("Gone"), {"gannet words"}), K::deleted, Updated::gone, {},
                                  QStringLiteral("gannet"));
                   },
                   [](CatalogueWrites& t, Subjects& s) { run(t.catalogue().deleteForever(s[0].id)); },
                   [](CatalogueWrites& t, const Subjects& s, const Records&) {
                       EXPECT_FALSE(t.catalogue().exists(s[0].id));
                       for (const auto& [name, bytes] : t.noteFiles())
                           EXPECT_FALSE(name.startsWith(s[0].id)) << name.toStdString();
                   }});
    for (const auto when : {notes::SaveRequest::When::afterPause, notes::SaveRequest::When::withNextFlush}) {
        out.push_back({when == notes::SaveRequest::When::afterPause ? "SaveAfterPause" : "SaveWithNextFlush",
                       [](CatalogueWrites& t) {
                           return one(t.seed(QStringLiteral("Saved"), {"first draft"}), K::written, Updated::moves,
                                      QStringLiteral("puffin"), QStringLiteral("first"));
                       },
                       [when](CatalogueWrites& t, Subjects& s) {
                           const QString id = s[0].id;
                           t.catalogue().save({id, body({"puffin colony"}), t.entryOf(id), {}, when});
                           EXPECT_TRUE(t.notes().hasPendingPrimaryJson(id));
                           EXPECT_TRUE(t.heard_.empty()) << "nothing is announced before the write";
                           run(t.catalogue().flush(NoteId(id)));
                       },
                       [](CatalogueWrites& t, const Subjects& s, const Records&) {
                           EXPECT_FALSE(t.notes().hasPendingPrimaryJson(s[0].id));
                           EXPECT_EQ(textsOf(t.onDisk(s[0].id)), QStringList{QStringLiteral("puffin colony")});
                       }});
    }
    out.push_back(
        {"SaveEntryMetadata",
         [](CatalogueWrites& t) {
             return one(t.seed(QStringLiteral("Before rename"), {"heron words"}), K::metadata, Updated::moves,
                        QStringLiteral("heron"));
         },
         [](CatalogueWrites& t, Subjects& s) {
             std::shared_ptr<NoteEntry> entry = t.entryOf(s[0].id);
             entry->setTitle(QStringLiteral("After rename"));
             EXPECT_TRUE(run(t.catalogue().saveEntryMetadata(entry)));
         },
         [](CatalogueWrites& t, const Subjects& s, const Records&) {
             EXPECT_EQ(t.record(s[0].id).title, QStringLiteral("After rename"));
         }});
    for (const bool keep : {false, true}) {
        out.push_back(
            {keep ? "UpdateRecordsKeepingTheTime" : "UpdateRecords",
             [keep](CatalogueWrites& t) {
                 const Updated updated = keep ? Updated::kept : Updated::moves;
                 Subjects s = one(t.seed(QStringLiteral("Rec A"), {"alder words"}), K::metadata, updated,
                                  QStringLiteral("alder"));
                 s.push_back(
                     {t.seed(QStringLiteral("Rec B"), {"birch words"}), K::metadata, updated, QStringLiteral("birch")});
                 return s;
             },
             [keep](CatalogueWrites& t, Subjects& s) {
                 notes::RecordsRequest request;
                 request.keepUpdatedTime = keep;
                 request.changes.push_back({s[0].id, [](IndexRecord& r) { r.pinned = true; }});
                 request.changes.push_back({s[1].id, [](IndexRecord& r) { r.hidden = true; }});
                 // The same note twice, and one with no record: still one event each, none for it.
                 request.changes.push_back({s[0].id, [](IndexRecord& r) { r.setTaskStatus(QStringLiteral("done")); }});
                 request.changes.push_back({QStringLiteral("no-such-note"), [](IndexRecord& r) { r.pinned = true; }});
                 run(t.catalogue().updateRecords(std::move(request)));
             },
             [](CatalogueWrites& t, const Subjects& s, const Records&) {
                 const IndexRecord a = t.record(s[0].id);
                 EXPECT_TRUE(a.pinned);
                 EXPECT_EQ(a.taskStatus(), std::optional<QString>(QStringLiteral("done")));
                 EXPECT_TRUE(t.record(s[1].id).hidden);
                 EXPECT_FALSE(t.repo_->findRecord(QStringLiteral("no-such-note")));
             }});
    }
    // A rename and a retagging from the note list write only the records: search and the tag
    // index take the record's title and tags at once, though the document still holds the old.
    out.push_back(
        {"UpdateRecordsRetitlesAndRetags",
         [](CatalogueWrites& t) {
             const QString id = t.seed(QStringLiteral("Old name"), {"rowan words"});
             run(t.catalogue().tag({id, {QStringLiteral("shrubs")}, {}}));
             // A suggested tag the record does not hold: the document's alone.
             json::Object doc = t.onDisk(id);
             json::Object guess;
             guess["tag_id"] = "ai-guess";
             guess["kind"] = "dynamic";
             doc["tags"].as_object()["assignments"].as_array().emplace_back(std::move(guess));
             EXPECT_TRUE(run(t.catalogue().writeDocument({id, std::move(doc)})));
             return one(id, K::metadata, Updated::kept, QStringLiteral("Mountain ash"), QStringLiteral("Old name"));
         },
         [](CatalogueWrites& t, Subjects& s) {
             // A tag whose id is not its name (renamed in the tag centre) is filed under its id.
             run(t.tags().createTag(QStringLiteral("Fruit"), QStringLiteral("t-fruit")));
             notes::RecordsRequest request;
             request.keepUpdatedTime = true;
             request.changes.push_back({s[0].id, [](IndexRecord& r) {
                                            r.title = QStringLiteral("Mountain ash");
                                            r.tags = {QStringLiteral("Fruit"), QStringLiteral("berries")};
                                        }});
             run(t.catalogue().updateRecords(std::move(request)));
         },
         [](CatalogueWrites& t, const Subjects& s, const Records&) {
             EXPECT_EQ(textsOf(t.onDisk(s[0].id)), QStringList{QStringLiteral("rowan words")});
             run(t.derived().flushPending());
             QStringList tags = t.derived().index().getTagsForNote(s[0].id);
             tags.sort();
             EXPECT_EQ(tags, (QStringList{"ai-guess", "berries", "t-fruit"}));
             const SearchIndexEntry* entry = t.derived().getSearchEntry(s[0].id);
             ASSERT_TRUE(entry);
             EXPECT_EQ(entry->title(), QStringLiteral("Mountain ash"));
         }});
    out.push_back(
        {"SetNotePassword",
         [](CatalogueWrites& t) {
             const QString id = t.seed(QStringLiteral("Secret"), {"lichen secret"});
             EXPECT_TRUE(t.notes().cachedPrimaryJson(id));  // the write left it in the read cache
             return one(id, K::password, Updated::moves, {}, QStringLiteral("lichen"));
         },
         [](CatalogueWrites& t, Subjects& s) {
             run(t.catalogue().setNotePassword({s[0].id, QStringLiteral("np1"), QStringLiteral(" moss "), {}}));
         },
         [](CatalogueWrites& t, const Subjects& s, const Records&) {
             const QString id = s[0].id;
             const IndexRecord r = t.record(id);
             EXPECT_TRUE(r.hasNp);
             EXPECT_EQ(r.npHint(), std::optional<QString>(QStringLiteral("moss")));
             // The lock holds at once: no cached copy reads past it.
             const StoredNoteRead wrong = run(t.catalogue().readChecked({id, QStringLiteral("wrong")}));
             EXPECT_EQ(wrong.status, StoredNoteRead::Status::failed);
             EXPECT_TRUE(wrong.needsNotePassword());
             // The password just chosen is the one this session reads the note with.
             EXPECT_EQ(t.files().getCachedNpPassword(id), std::optional<QString>(QStringLiteral("np1")));
             const StoredNoteRead read = run(t.catalogue().readChecked({id, {}}));
             ASSERT_EQ(read.status, StoredNoteRead::Status::read);
             EXPECT_EQ(textsOf(*read.document), QStringList{QStringLiteral("lichen secret")});
         }});
    out.push_back({"ChangeNotePassword",
                   [](CatalogueWrites& t) {
                       const QString id = t.seed(QStringLiteral("Secret"), {"lichen secret"});
                       run(t.repo_->setNotePassword(id, QStringLiteral("np1"), std::nullopt));
                       t.files().cacheNpPassword(id, QStringLiteral("np1"));
                       return one(id, K::password, Updated::moves, {}, QStringLiteral("lichen"));
                   },
                   [](CatalogueWrites& t, Subjects& s) {
                       run(t.catalogue().setNotePassword({s[0].id, QStringLiteral("np2"), {}, QStringLiteral("np1")}));
                   },
                   [](CatalogueWrites& t, const Subjects& s, const Records&) {
                       const QString id = s[0].id;
                       EXPECT_TRUE(t.record(id).hasNp);
                       // The old password no longer opens it, and the session's next read needs no prompt.
                       EXPECT_EQ(run(t.catalogue().readChecked({id, QStringLiteral("np1")})).status,
                                 StoredNoteRead::Status::failed);
                       const StoredNoteRead read = run(t.catalogue().readChecked({id, {}}));
                       ASSERT_EQ(read.status, StoredNoteRead::Status::read) << read.reason.toStdString();
                       EXPECT_EQ(textsOf(*read.document), QStringList{QStringLiteral("lichen secret")});
                   }});
    out.push_back(
        {"ClearNotePassword",
         [](CatalogueWrites& t) {
             const QString id = t.seed(QStringLiteral("Secret"), {"lichen secret"});
             run(t.repo_->setNotePassword(id, QStringLiteral("np1"), QStringLiteral("moss")));
             t.files().cacheNpPassword(id, QStringLiteral("np1"));
             return one(id, K::password, Updated::moves, QStringLiteral("lichen"));
         },
         [](CatalogueWrites& t, Subjects& s) { run(t.catalogue().clearNotePassword(s[0].id, QStringLiteral("np1"))); },
         [](CatalogueWrites& t, const Subjects& s, const Records&) {
             const QString id = s[0].id;
             const IndexRecord r = t.record(id);
             EXPECT_FALSE(r.hasNp);
             EXPECT_FALSE(r.npHint());
             EXPECT_FALSE(t.files().getCachedNpPassword(id));
             EXPECT_EQ(run(t.catalogue().readChecked({id, {}})).status, StoredNoteRead::Status::read);
         }});
    out.push_back(
        {"SetCreatedDate",
         [](CatalogueWrites& t) {
             return one(t.seed(QStringLiteral("Dated"), {"dated words"}), K::metadata, Updated::moves,
                        QStringLiteral("dated"));
         },
         [](CatalogueWrites& t, Subjects& s) { run(t.catalogue().setCreatedDate(s[0].id, QDate(2024, 3, 5))); },
         [](CatalogueWrites& t, const Subjects& s, const Records& before) {
             const QDateTime created = QDateTime::fromMSecsSinceEpoch(t.record(s[0].id).created);
             EXPECT_EQ(created.date(), QDate(2024, 3, 5));
             const QTime was = QDateTime::fromMSecsSinceEpoch(before.at(s[0].id)->created).time();
             EXPECT_EQ(created.time().msecsSinceStartOfDay() / 1000, was.msecsSinceStartOfDay() / 1000);
         }});
    out.push_back({"EmptyTrash",
                   [](CatalogueWrites& t) {
                       const QString a = t.seed(QStringLiteral("Trash one"), {"heather words"});
                       const QString b = t.seed(QStringLiteral("Trash two"), {"heather words"});
                       t.seed(QStringLiteral("Kept"), {"heather words"});
                       run(t.notes().moveToTrash(a));
                       run(t.notes().moveToTrash(b));
                       Subjects s = one(a, K::purged, Updated::gone, {}, QStringLiteral("heather"));
                       s.push_back({b, K::purged, Updated::gone, {}, QStringLiteral("heather")});
                       return s;
                   },
                   [](CatalogueWrites& t, Subjects&) { EXPECT_EQ(run(t.catalogue().emptyTrash()), 2); },
                   [](CatalogueWrites& t, const Subjects& s, const Records&) {
                       EXPECT_EQ(t.found(QStringLiteral("heather")).size(), 1);  // the note not in the trash
                       for (const Subject& purged : s) EXPECT_FALSE(t.catalogue().exists(purged.id));
                   }});
    out.push_back(
        {"PurgeOldTrash",
         [](CatalogueWrites& t) {
             const QString old = t.seed(QStringLiteral("Long trashed"), {"heather words"});
             run(t.notes().moveToTrash(old));
             t.clock_->advance(housekeeping::kTrashMaxAgeMs + 1);
             const QString recent = t.seed(QStringLiteral("Just trashed"), {"heather words"});
             run(t.notes().moveToTrash(recent));
             t.recent_ = recent;
             return one(old, K::purged, Updated::gone, {}, QStringLiteral("heather"));
         },
         [](CatalogueWrites& t, Subjects&) {
             const housekeeping::PurgeReport report = run(t.catalogue().purgeOldTrash(t.clock_->nowMs()));
             EXPECT_EQ(report.notesDeleted, 1);
             EXPECT_TRUE(report.failures.isEmpty()) << report.failures.join(", ").toStdString();
         },
         [](CatalogueWrites& t, const Subjects&, const Records&) { EXPECT_TRUE(t.record(t.recent_).trashed); }});
    out.push_back({"PruneOrphanedRecords",
                   [](CatalogueWrites& t) {
                       const QString id = t.seed(QStringLiteral("Orphan"), {"sedge words"});
                       t.removeNoteFiles(id);
                       return one(id, K::deleted, Updated::gone, {}, QStringLiteral("sedge"));
                   },
                   [](CatalogueWrites& t, Subjects&) { EXPECT_EQ(run(t.catalogue().pruneOrphanedRecords()), 1); },
                   [](CatalogueWrites& t, const Subjects& s, const Records&) {
                       // Nothing of it reads any more, not even the copy its last write cached.
                       EXPECT_EQ(run(t.catalogue().readChecked({s[0].id, {}})).status, StoredNoteRead::Status::absent);
                   }});
    out.push_back({"MergeRecordsFromSync",
                   [](CatalogueWrites& t) {
                       const QString a = t.seed(QStringLiteral("Peer A"), {"tamarisk words"});
                       const QString b = t.seed(QStringLiteral("Peer B"), {"tamarisk words"});
                       t.seed(QStringLiteral("Peer C"), {"tamarisk words"});  // the peer has it as it is: no event
                       Subjects s = one(a, K::metadata, Updated::asGiven, QStringLiteral("tamarisk"));
                       s.push_back({b, K::deleted, Updated::gone, {}, QStringLiteral("tamarisk")});
                       return s;
                   },
                   [](CatalogueWrites& t, Subjects& s) {
                       json::Array items;
                       for (const json::Value& item : t.repo_->exportIndexItemsForSync()) {
                           json::Object o = item.as_object();
                           const QString id = json::getString(o, "id");
                           if (id == s[1].id) continue;
                           if (id == s[0].id) o["title"] = "Peer A renamed";
                           items.emplace_back(std::move(o));
                       }
                       run(t.catalogue().mergeRecordsFromSync(std::move(items)));
                   },
                   [](CatalogueWrites& t, const Subjects& s, const Records&) {
                       EXPECT_EQ(t.record(s[0].id).title, QStringLiteral("Peer A renamed"));
                       EXPECT_EQ(t.found(QStringLiteral("tamarisk")).size(), 2);
                   }});
    out.push_back({"ImportDocument", [](CatalogueWrites&) { return Subjects{}; },
                   [](CatalogueWrites& t, Subjects& s) {
                       notes::ImportDocumentRequest request;
                       request.title = QStringLiteral("Imported");
                       request.tagNames = {QStringLiteral("birds")};
                       request.body = docMap({"curlew call"});
                       const notes::CreateResult r = run(t.catalogue().importDocument(std::move(request)));
                       s = one(r.noteId, K::imported, Updated::fresh, QStringLiteral("curlew"));
                   },
                   [](CatalogueWrites& t, const Subjects& s, const Records&) {
                       const IndexRecord r = t.record(s[0].id);
                       EXPECT_EQ(r.title, QStringLiteral("Imported"));
                       EXPECT_EQ(t.tagNamesOf(r), QStringList{QStringLiteral("birds")});
                       EXPECT_EQ(textsOf(t.onDisk(s[0].id)), QStringList{QStringLiteral("curlew call")});
                   }});
    out.push_back({"ImportPackage", [](CatalogueWrites&) { return Subjects{}; },
                   [](CatalogueWrites& t, Subjects& s) {
                       std::vector<ImportedNote> batch(2);
                       batch[0].meta.title = QStringLiteral("Package one");
                       batch[0].plain = QStringLiteral("dunlin flock");
                       batch[1].meta.title = QStringLiteral("Package two");
                       batch[1].plain = QStringLiteral("dunlin roost");
                       const std::optional<QStringList> ids = run(t.catalogue().importPackage(std::move(batch)));
                       ASSERT_TRUE(ids);
                       ASSERT_EQ(ids->size(), 2);
                       for (const QString& id : *ids)
                           s.push_back({id, K::imported, Updated::fresh, QStringLiteral("dunlin")});
                   },
                   [](CatalogueWrites& t, const Subjects& s, const Records&) {
                       EXPECT_EQ(t.record(s[0].id).title, QStringLiteral("Package one"));
                       EXPECT_EQ(t.record(s[1].id).title, QStringLiteral("Package two"));
                   }});
    return out;
}

class CatalogueWriteRows : public CatalogueWrites, public ::testing::WithParamInterface<Row> {};

TEST_P(CatalogueWriteRows, StoresIndexesAndAnnouncesOncePerNote) {
    const Row& row = GetParam();
    Subjects subjects = row.arrange(*this);
    ASSERT_FALSE(HasFailure());
    // What the arrangement wrote is in the index before the write (a trashed note is not).
    for (const Subject& s : subjects)
        if (!s.misses.isEmpty() && !record(s.id).trashed) {
            ASSERT_TRUE(found(s.misses).contains(s.id)) << s.misses.toStdString();
        }
    Records before;
    for (const Subject& s : subjects) before[s.id] = repo_->findRecord(s.id);
    later();
    heard_.clear();

    row.act(*this, subjects);
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(subjects.empty());

    EXPECT_EQ(heard(), expectedEvents(subjects));
    const qint64 now = clock_->nowMs();
    for (const Subject& s : subjects) {
        SCOPED_TRACE(s.id.toStdString());
        const std::optional<IndexRecord> was = before.contains(s.id) ? before.at(s.id) : std::nullopt;
        const std::optional<IndexRecord> is = repo_->findRecord(s.id);
        switch (s.updated) {
            case Updated::moves:
                ASSERT_TRUE(was && is);
                EXPECT_EQ(is->updated, now);
                EXPECT_GT(is->updated, was->updated);
                break;
            case Updated::kept:
                ASSERT_TRUE(was && is);
                EXPECT_EQ(is->updated, was->updated);
                break;
            case Updated::gone:
                EXPECT_TRUE(was);
                EXPECT_FALSE(is);
                break;
            case Updated::fresh:
                EXPECT_FALSE(was);
                ASSERT_TRUE(is);
                EXPECT_EQ(is->updated, now);
                break;
            case Updated::asGiven:
                EXPECT_TRUE(is);
                break;
        }
        if (!s.finds.isEmpty()) {
            EXPECT_TRUE(found(s.finds).contains(s.id)) << "search " << s.finds.toStdString();
        }
        if (!s.misses.isEmpty()) {
            EXPECT_FALSE(found(s.misses).contains(s.id)) << "search " << s.misses.toStdString();
        }
    }
    if (row.check) row.check(*this, subjects, before);
    // Following the write raised nothing more (the index's own updates are no note writes).
    run(derived().flushPending());
    EXPECT_EQ(heard(), expectedEvents(subjects));
}

INSTANTIATE_TEST_SUITE_P(EveryWrite, CatalogueWriteRows, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Opening a note's document and closing it again is no write: the stored records, every note
// file's bytes and the event stream stay as they were, locked and older notes included.
TEST_F(CatalogueWrites, ReadingNotesAndClosingTheVaultChangesNothingStored) {
    const QString plain = seed(QStringLiteral("Read only"), {"quiet words"});
    const QString locked = seed(QStringLiteral("Read locked"), {"hidden words"});
    run(repo_->setNotePassword(locked, QStringLiteral("np"), std::nullopt));
    const QString legacy =
        run(repo_->create(QStringLiteral("note"), {}, QStringLiteral("Legacy"), QStringLiteral("older text"))).id;
    run(derived().flushPending());
    clock_->advance(60'000);  // past the read cache: the reads go to the files
    std::map<QString, json::Object> records;
    for (const QString& id : {plain, locked, legacy}) records[id] = record(id).toJson();
    const std::map<QString, QByteArray> files = noteFiles();
    const QByteArray index = readFile(vault_ + QStringLiteral("/index.json.enc"));
    heard_.clear();

    const std::optional<json::Object> doc = run(catalogue().read({plain, {}}));
    ASSERT_TRUE(doc);
    EXPECT_EQ(textsOf(*doc), QStringList{QStringLiteral("quiet words")});
    const StoredNoteRead checked = run(catalogue().readChecked({plain, {}}));
    ASSERT_EQ(checked.status, StoredNoteRead::Status::read);
    EXPECT_EQ(textsOf(*checked.document), QStringList{QStringLiteral("quiet words")});
    const StoredNoteRead refused = run(catalogue().readChecked({locked, {}}));
    EXPECT_EQ(refused.status, StoredNoteRead::Status::failed);
    EXPECT_TRUE(refused.needsNotePassword());
    const StoredNoteRead opened = run(catalogue().readChecked({locked, QStringLiteral("np")}));
    ASSERT_EQ(opened.status, StoredNoteRead::Status::read);
    EXPECT_EQ(textsOf(*opened.document), QStringList{QStringLiteral("hidden words")});
    const StoredNoteRead older = run(catalogue().readLegacyChecked({legacy, {}}));
    ASSERT_EQ(older.status, StoredNoteRead::Status::read);
    EXPECT_TRUE(older.text.contains(QStringLiteral("older text")));
    EXPECT_TRUE(run(catalogue().readPlain({legacy, {}})).contains(QStringLiteral("older text")));
    EXPECT_TRUE(session_->close().complete());

    EXPECT_TRUE(heard_.empty());
    EXPECT_TRUE(noteFiles() == files) << "a note file was written";
    EXPECT_TRUE(readFile(vault_ + QStringLiteral("/index.json.enc")) == index) << "the index was saved again";
    TestVaultSession reopened(vault_, kVaultPassword, VaultSession::DerivedIndexStart::off);
    for (const auto& [id, stored] : records) {
        const std::optional<IndexRecord> r = reopened->store().findRecord(id);
        ASSERT_TRUE(r) << id.toStdString();
        EXPECT_EQ(r->toJson(), stored) << id.toStdString();
    }
}

// A write beside the document whose index save is still on its way when the vault closes ends
// without announcing anything into the closed session (whose services, and catalogue, are gone).
struct LateWrite {
    const char* name;
    std::function<QCoro::Task<void>(NoteCatalogue&, QString id)> start;
    bool trashFirst = false;
    bool removeFiles = false;
};

void PrintTo(const LateWrite& w, std::ostream* os) { *os << w.name; }

QCoro::Task<void> ignoring(QCoro::Task<void> task) { co_await std::move(task); }

std::vector<LateWrite> lateWrites() {
    return {
        {"UpdateRecords",
         [](NoteCatalogue& c, QString id) {
             notes::RecordsRequest request;
             request.changes.push_back({id, [](IndexRecord& r) { r.pinned = true; }});
             return c.updateRecords(std::move(request));
         }},
        {"SetNotePassword",
         [](NoteCatalogue& c, QString id) {
             return c.setNotePassword({id, QStringLiteral("np"), {}, {}});
         }},
        {"SetCreatedDate", [](NoteCatalogue& c, QString id) { return c.setCreatedDate(id, QDate(2024, 3, 5)); }},
        {"EmptyTrash",
         [](NoteCatalogue& c, QString) {
             return ignoring([](NoteCatalogue& c) -> QCoro::Task<void> { co_await c.emptyTrash(); }(c));
         },
         true},
        {"PurgeOldTrash",
         [](NoteCatalogue& c, QString) {
             return ignoring([](NoteCatalogue& c) -> QCoro::Task<void> {
                 co_await c.purgeOldTrash(Clock::current().nowMs() + 1, 0);
             }(c));
         },
         true},
        {"PruneOrphanedRecords",
         [](NoteCatalogue& c, QString) {
             return ignoring([](NoteCatalogue& c) -> QCoro::Task<void> { co_await c.pruneOrphanedRecords(); }(c));
         },
         false, true},
        {"MergeRecordsFromSync",
         [](NoteCatalogue& c, QString id) {
             json::Array items;
             for (const json::Value& item : VaultSession::require().store().exportIndexItemsForSync()) {
                 json::Object o = item.as_object();
                 if (json::getString(o, "id") == id) o["title"] = "Renamed by a peer";
                 items.emplace_back(std::move(o));
             }
             return c.mergeRecordsFromSync(std::move(items));
         }},
    };
}

class CatalogueLateWrites : public CatalogueWrites, public ::testing::WithParamInterface<LateWrite> {};

TEST_P(CatalogueLateWrites, AWriteThatOutlivesTheCloseAnnouncesNothing) {
    const LateWrite& write = GetParam();
    const QString id = seed(QStringLiteral("Late"), {"late words"});
    if (write.trashFirst) run(notes().moveToTrash(id));
    if (write.removeFiles) removeNoteFiles(id);
    later();
    HeldWrite held;
    held.arm(QStringLiteral("index.json.enc"));
    bool ended = false;
    auto whole = [&]() -> QCoro::Task<void> {
        try {
            co_await write.start(catalogue(), id);
        } catch (const std::exception&) {
            // refused by the closed store: also fine, as long as nothing is announced
        }
        ended = true;
    };
    auto writing = whole();
    ASSERT_TRUE(held.waitHeld());
    heard_.clear();
    std::optional<VaultSession::CloseReport> closed;
    auto close = [&]() -> QCoro::Task<void> { closed = co_await (*session_)->close(); };
    auto closing = close();
    ASSERT_TRUE(advanceUntil(
        *clock_, [&] { return closed.has_value(); }, 100, 60'000));
    drain();  // the closed session's parts are let go from the event loop
    held.release();
    ASSERT_TRUE(settle([&] { return ended; }));
    drain();
    EXPECT_TRUE(heard_.empty());
}

INSTANTIATE_TEST_SUITE_P(BesideTheDocument, CatalogueLateWrites, ::testing::ValuesIn(lateWrites()),
                         [](const ::testing::TestParamInfo<LateWrite>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace skerrow::test
