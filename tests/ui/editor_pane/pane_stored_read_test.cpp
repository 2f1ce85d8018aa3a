// What the pane opens from a vault note's files: a legacy body (imports, older packages) opens
// with its content and is not written over on opening; a file that does not read opens
// nothing editable, says why, and stays byte for byte as it was, with a copy beside it.

#include "config/s.h"
#include "pane_fixture.h"
#include "services/imports/document_import.h"
#include "services/imports/notes_package.h"
#include "services/tabs/tabs_controller.h"

#include <QDir>
#include <QFile>
#include <map>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace skerrow::test {
namespace {

using FolderBytes = std::map<QString, QByteArray>;

class PaneStoredReadTest : public EditorPaneTest {
protected:
    QString notesDir() const { return QDir(vault_).filePath(QStringLiteral("notes")); }
    QString noteFile(const QString& id, const QString& suffix) const { return notesDir() + QLatin1Char('/') + id + suffix; }

    // Every file of the notes folder with its bytes.
    FolderBytes notesFolder() const {
        FolderBytes out;
        const QDir dir(notesDir());
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) out[name] = readFile(dir.filePath(name));
        return out;
    }
    // The copies kept of one note file.
    QStringList damagedCopiesOf(const QString& path) const {
        const QFileInfo info(path);
        return info.dir().entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files | QDir::Hidden);
    }
    static void flipBit(const QString& path, qsizetype at, int bit) {
        QByteArray bytes = readFile(path);
        ASSERT_LT(at, bytes.size());
        bytes[at] = char(bytes[at] ^ (1 << bit));
        writeFile(path, bytes);
    }
    // The entry the home page opens a note with: the record alone, no body.
    std::shared_ptr<NoteEntry> listedEntry(const QString& id) {
        const std::optional<IndexRecord> r = repo_->findRecord(id);
        EXPECT_TRUE(r);
        return tabs::entryForRecord(vault_, *r);
    }
    // Opened as the owner opens a note, with no flush after: what is written is the opening's.
    std::unique_ptr<EditorPane> openPane(std::shared_ptr<NoteEntry> note) {
        EditorPane::Inputs in;
        in.host = &host;
        auto pane = std::make_unique<EditorPane>(std::move(note), in);
        pane->resize(800, 600);
        pane->show();
        run(pane->load());
        drain(5);
        if (pane->richEditor()) pane->richEditor()->flushAfterFrame();
        return pane;
    }
    // Time passes past every debounce, then everything pending is written.
    void letSavesRun() {
        clock_->advance(5000);
        drain(20);
        run(notes().flushAllPrimaryJson());
        drain(20);
    }
    QString input(const QString& name, const QByteArray& bytes) {
        const QString path = tmp_.file(QStringLiteral("in/") + name);
        QDir().mkpath(QFileInfo(path).path());
        writeFile(path, bytes);
        return path;
    }
    QString formatOnePackage(const QString& body) {
        const QString path = tmp_.file(QStringLiteral("in/old.qvn"));
        QDir().mkpath(QFileInfo(path).path());
        QuaZip zip(path);
        EXPECT_TRUE(zip.open(QuaZip::mdCreate));
        const std::pair<QString, QByteArray> entries[] = {
            {QStringLiteral("index.partial.json"),
             R"({"format_version":1,"items":[{"id":"src","title":"Old package note","created":1600000000000,"updated":1600000001000,"tags":[]}]})"},
            {QStringLiteral("notes/src.md"), body.toUtf8()}};
        for (const auto& [name, bytes] : entries) {
            QuaZipFile f(&zip);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
            f.write(bytes);
            f.close();
        }
        zip.close();
        return path;
    }
};

// Imported documents and a format-1 package's note are stored as legacy bodies: the pane opens
// them with their content read from that file, and opening or leaving them unedited writes
// nothing. The first edit makes a primary document that holds the body and the edit.
TEST_F(PaneStoredReadTest, ALegacyNoteOpensWithItsBodyAndOpeningWritesNothing) {
    struct Case {
        const char* name;
        std::function<QString()> import;  // the new note's id
        QString body;
    };
    const Case cases[] = {
        {"markdown document",
         [&] {
             const auto report = run(imports::importDocuments(repo_, {input(QStringLiteral("plan.md"), "# Plan\n\nShip the **first** part.\n")}));
             return report.createdIds().isEmpty() ? QString() : report.createdIds().front();
         },
         QStringLiteral("Ship the first part.")},
        {"text document",
         [&] {
             const auto report = run(imports::importDocuments(repo_, {input(QStringLiteral("memo.txt"), "Call the plumber on Monday.\n")}));
             return report.createdIds().isEmpty() ? QString() : report.createdIds().front();
         },
         QStringLiteral("Call the plumber on Monday.")},
        {"format-1 package note",
         [&] {
             const auto report = run(imports::importNotesPackage(
                 repo_, formatOnePackage(QStringLiteral("---\ntitle: Old package note\n---\n\nKept from the old package."))));
             return report.newIds.isEmpty() ? QString() : report.newIds.front();
         },
         QStringLiteral("Kept from the old package.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = c.import();
        ASSERT_FALSE(id.isEmpty());
        ASSERT_TRUE(QFile::exists(noteFile(id, QStringLiteral(".md.enc"))));
        ASSERT_FALSE(QFile::exists(noteFile(id, QStringLiteral(".json.enc"))));
        const FolderBytes before = notesFolder();

        auto pane = openPane(listedEntry(id));
        ASSERT_NE(pane->richEditor(), nullptr);
        EXPECT_FALSE(pane->isUnreadable());
        EXPECT_TRUE(pane->plainText().contains(c.body)) << pane->plainText().toStdString();
        letSavesRun();
        EXPECT_EQ(notesFolder(), before);
        // Leaving it unedited (the owner's flushes) writes nothing either.
        pane->flushSaveChain();
        run(pane->flushSaveChainAsync());
        letSavesRun();
        EXPECT_EQ(notesFolder(), before);

        ASSERT_TRUE(typeIntoPane(*pane, QStringLiteral(" Edited.")));
        run(pane->flushSaveChainAsync());
        letSavesRun();
        ASSERT_TRUE(QFile::exists(noteFile(id, QStringLiteral(".json.enc"))));
        const json::Object stored = onDisk(id);
        const QString saved = docLines(stored.at("doc").as_object()).join(QLatin1Char('\n'));
        EXPECT_TRUE(saved.contains(c.body + QStringLiteral(" Edited."))) << saved.toStdString();
    }
}

// One flipped bit anywhere in a note file, primary document or legacy body: the pane shows the
// reason instead of the note, takes no typing, and no open, flush or save writes over the file,
// which keeps its damaged bytes and a copy of them beside it (one copy however often it opens).
TEST_F(PaneStoredReadTest, ANoteFileWithOneFlippedBitIsKeptAndNothingIsWrittenOverIt) {
    struct Case {
        const char* name;
        bool legacy;
        double where;  // the flipped byte's place in the file
        int bit;
    };
    const Case cases[] = {
        {"primary, inside the sealed text", false, 0.6, 0},
        {"primary, the first byte", false, 0.0, 0},
        {"primary, a byte made non-UTF-8", false, 0.5, 7},
        {"legacy body, inside the sealed text", true, 0.6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<NoteEntry> entry;
        QString file;
        if (c.legacy) {
            const IndexRecord r = run(repo_->create(QStringLiteral("note"), {}, QStringLiteral("Legacy"),
                                                    QStringLiteral("---\ntitle: Legacy\n---\n\nold words")));
            entry = listedEntry(r.id);
            file = noteFile(r.id, QStringLiteral(".md.enc"));
        } else {
            entry = noteWith(QStringLiteral("Stored"), {"precious words"});
            file = noteFile(entry->id(), QStringLiteral(".json.enc"));
        }
        const QString id = entry->id();
        flipBit(file, qsizetype(double(readFile(file).size() - 1) * c.where), c.bit);
        const QByteArray damaged = readFile(file);
        notes().clearAllPrimaryJsonCache();

        auto pane = paneFor(entry);
        EXPECT_TRUE(pane->isUnreadable());
        EXPECT_TRUE(pane->isLocked());
        EXPECT_EQ(pane->richEditor(), nullptr);
        EXPECT_FALSE(typeIntoPane(*pane, QStringLiteral("typed over")));
        const QStringList copies = damagedCopiesOf(file);
        ASSERT_EQ(copies.size(), 1) << copies.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(readFile(QFileInfo(file).dir().filePath(copies.front())), damaged);
        EXPECT_TRUE(pane->shownMessage().startsWith(QStringLiteral("This note cannot be read: "))) << pane->shownMessage().toStdString();
        EXPECT_TRUE(pane->shownMessage().contains(copies.front())) << pane->shownMessage().toStdString();

        pane->flushSaveChain();
        run(pane->flushSaveChainAsync());
        pane->controller().forceEmitDraft();
        letSavesRun();
        EXPECT_FALSE(notes().hasPendingPrimaryJson(id));
        EXPECT_EQ(readFile(file), damaged);
        EXPECT_FALSE(QFile::exists(noteFile(id, QStringLiteral(".json.enc.tmp"))));
        if (c.legacy) {
            EXPECT_FALSE(QFile::exists(noteFile(id, QStringLiteral(".json.enc"))));
        }

        pane.reset();
        auto again = paneFor(listedEntry(id));
        EXPECT_TRUE(again->isUnreadable());
        EXPECT_EQ(damagedCopiesOf(file), copies);
        EXPECT_EQ(readFile(file), damaged);
    }
}

// The message is the user's language's.
TEST_F(PaneStoredReadTest, TheUnreadableMessageIsInChineseToo) {
    ScopedLocalization zh{QStringLiteral("zh")};
    auto entry = noteWith(QStringLiteral("Stored"), {"words"});
    const QString file = noteFile(entry->id(), QStringLiteral(".json.enc"));
    flipBit(file, readFile(file).size() / 2, 0);
    notes().clearAllPrimaryJsonCache();
    auto pane = paneFor(entry);
    ASSERT_TRUE(pane->isUnreadable());
    EXPECT_TRUE(pane->shownMessage().startsWith(QStringLiteral("无法读取此笔记："))) << pane->shownMessage().toStdString();
    EXPECT_TRUE(pane->shownMessage().contains(QStringLiteral("其文件已损坏或被改动"))) << pane->shownMessage().toStdString();
}

// A note password that does not open the note is no damage: the note shows locked, its file
// gets no copy and nothing is written over it.
TEST_F(PaneStoredReadTest, AWrongNotePasswordLocksTheNoteAndKeepsNoDamagedCopy) {
    auto entry = noteWith(QStringLiteral("Locked"), {"secret"});
    run(repo_->setNotePassword(entry->id(), QStringLiteral("right"), std::nullopt));
    entry->meta.hasNp = true;
    FileService::instance().cacheNpPassword(entry->id(), QStringLiteral("wrong"));
    const QString file = noteFile(entry->id(), QStringLiteral(".json.enc"));
    const QByteArray bytes = readFile(file);
    notes().clearAllPrimaryJsonCache();
    auto pane = paneFor(entry);
    EXPECT_TRUE(pane->isLocked());
    EXPECT_FALSE(pane->isUnreadable());
    EXPECT_EQ(pane->richEditor(), nullptr);
    letSavesRun();
    EXPECT_EQ(readFile(file), bytes);
    EXPECT_TRUE(damagedCopiesOf(file).isEmpty());
    FileService::instance().clearSessionCache(entry->id());
}

}  // namespace
}  // namespace skerrow::test
