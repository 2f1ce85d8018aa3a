// What the pane opens from a vault note's files: a legacy body (imports, older packages) opens
// with its content and is not written over on opening; a file that does not read opens
// nothing editable, says why, and stays byte for byte as it was, with a copy beside it.

#include "config/s.h"
#include "pane_fixture.h"
#include "services/imports/notes_package.h"
#include "services/session/vault_session.h"
#include "services/tabs/tabs_controller.h"

#include "quiet_dialogs.h"
#include "services/notes/file_service.h"
#include "widgets/dialogs/password_form.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <deque>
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
    // The mode follows mode_ on every use, as the owner's settings do.
    std::unique_ptr<EditorPane> openPane(std::shared_ptr<NoteEntry> note) {
        EditorPane::Inputs in;
        in.session = paneSession();
        in.host = &host;
        in.settings = [this] { return AppSettings().copyWith({.previewMode = mode_}); };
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
    // A note file's bytes with one bit flipped in its sealed text.
    void damage(const QString& file) {
        flipBit(file, readFile(file).size() * 3 / 5, 0);
        notes().clearAllPrimaryJsonCache();
    }
    // Whether keys typed into the source field change its text.
    static bool typingChangesSource(EditorPane& pane) {
        QPlainTextEdit* field = pane.sourceEdit();
        const QString before = field->toPlainText();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("typed over"));
        return field->toPlainText() != before;
    }
    void submit(PasswordForm& form, const QString& text) {
        form.field()->clear();
        QTest::keyClicks(form.field(), text);
        QTest::keyClick(form.field(), Qt::Key_Return);
        ASSERT_TRUE(settle([&] { return !form.busy(); }));
    }

    QString mode_ = QStringLiteral("wysiwyg");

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

// Documents imported by earlier versions (a legacy body under the import's front matter) and a
// format-1 package's note are stored as legacy bodies: the pane opens them with their content
// read from that file, and opening or leaving them unedited writes nothing. The first edit
// makes a primary document that holds the body and the edit.
TEST_F(PaneStoredReadTest, ALegacyNoteOpensWithItsBodyAndOpeningWritesNothing) {
    struct Case {
        const char* name;
        std::function<QString()> import;  // the new note's id
        QString body;
    };
    // A document as earlier versions imported it: its text after a front matter of its own.
    auto importedBefore = [&](const QString& title, const QString& text) {
        const QStringList tags{QStringLiteral("Imported")};
        const NoteMeta meta(title, false, NoteKind::note, Clock::current().nowMs(), tags);
        return run(repo_->create(QStringLiteral("note"), tags, title, notes().serialize(meta, text))).id;
    };
    const Case cases[] = {
        {"markdown document imported before",
         [&] { return importedBefore(QStringLiteral("plan"), QStringLiteral("# Plan\n\nShip the **first** part.\n")); },
         QStringLiteral("Ship the first part.")},
        {"text document imported before",
         [&] { return importedBefore(QStringLiteral("memo"), QStringLiteral("Call the plumber on Monday.\n")); },
         QStringLiteral("Call the plumber on Monday.")},
        {"format-1 package note",
         [&] {
             const auto report = run(imports::importNotesPackage(
                 session_->shared(),
                 formatOnePackage(QStringLiteral("---\ntitle: Old package note\n---\n\nKept from the old package."))));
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

// A document that decrypts and reads but holds a member of the wrong type is one the editor
// cannot take in: it is set aside as the damaged ones are, nothing editable opens (an empty
// editor would be saved over the note at the first key), and nothing is written over it.
TEST_F(PaneStoredReadTest, ADocumentThatReadsButCannotBeTakenInIsSetAsideAndNothingIsWrittenOverIt) {
    const auto metaOf = [](json::Object& primary) -> json::Object& {
        json::Value& m = primary["meta"];
        if (!m.is_object()) m.emplace_object();
        return m.as_object();
    };
    const struct {
        const char* name;
        std::function<void(json::Object&)> spoil;
    } cases[] = {
        {"meta.ai_topic a text", [&](json::Object& p) { metaOf(p)["ai_topic"] = "a topic"; }},
        {"meta.style_override a number", [&](json::Object& p) { metaOf(p)["style_override"] = 3; }},
        {"meta.decorations a map", [&](json::Object& p) { metaOf(p)["decorations"] = json::Object{}; }},
        {"meta a list", [](json::Object& p) { p["meta"] = json::Array{}; }},
        {"doc a list", [](json::Object& p) { p["doc"] = json::Array{1, 2}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto entry = noteWith(QStringLiteral("Stored"), {"precious words"});
        const QString id = entry->id();
        const QString file = noteFile(id, QStringLiteral(".json.enc"));
        std::optional<json::Object> primary = run(repo_->readPrimaryJson(id));
        ASSERT_TRUE(primary);
        c.spoil(*primary);
        run(repo_->writePrimaryJson(id, std::move(*primary)));
        notes().clearAllPrimaryJsonCache();
        const QByteArray stored = readFile(file);

        auto pane = paneFor(entry);
        EXPECT_TRUE(pane->isUnreadable());
        EXPECT_TRUE(pane->isLocked());
        EXPECT_EQ(pane->richEditor(), nullptr);
        EXPECT_FALSE(typeIntoPane(*pane, QStringLiteral("typed over")));
        EXPECT_TRUE(pane->shownMessage().startsWith(QStringLiteral("This note cannot be read: "))) << pane->shownMessage().toStdString();
        const QStringList copies = damagedCopiesOf(file);
        ASSERT_EQ(copies.size(), 1) << copies.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(readFile(QFileInfo(file).dir().filePath(copies.front())), stored);

        pane->flushSaveChain();
        run(pane->flushSaveChainAsync());
        pane->controller().forceEmitDraft();
        letSavesRun();
        EXPECT_FALSE(notes().hasPendingPrimaryJson(id));
        EXPECT_EQ(readFile(file), stored);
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
    VaultSession::require().files().cacheNpPassword(entry->id(), QStringLiteral("wrong"));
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
    VaultSession::require().files().clearSessionCache(entry->id());
}

// In Markdown source mode the pane reads a vault note as the rich editor does: a stored
// document and a legacy body show their content (editable), and opening writes nothing.
TEST_F(PaneStoredReadTest, SourceModeShowsTheStoredContentAndOpeningWritesNothing) {
    mode_ = QStringLiteral("markdown");
    struct Case {
        const char* name;
        std::function<std::shared_ptr<NoteEntry>()> make;
        QString shown;
    };
    const Case cases[] = {
        {"primary document", [&] { return listedEntry(noteWith(QStringLiteral("Stored"), {"precious words"})->id()); },
         QStringLiteral("precious words")},
        {"legacy body",
         [&] {
             const IndexRecord r = run(repo_->create(QStringLiteral("note"), {}, QStringLiteral("Legacy"),
                                                     QStringLiteral("---\ntitle: Legacy\n---\n\nold words")));
             return listedEntry(r.id);
         },
         QStringLiteral("old words")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<NoteEntry> entry = c.make();
        const FolderBytes before = notesFolder();
        auto pane = openPane(entry);
        ASSERT_FALSE(pane->isWysiwyg());
        EXPECT_FALSE(pane->isUnreadable());
        EXPECT_FALSE(pane->isLocked());
        EXPECT_TRUE(pane->sourceEdit()->isVisible());
        EXPECT_TRUE(pane->sourceEdit()->toPlainText().contains(c.shown)) << pane->sourceEdit()->toPlainText().toStdString();
        EXPECT_FALSE(pane->sourceEdit()->isReadOnly());
        EXPECT_FALSE(entry->dirty);
        run(pane->manualSave());
        letSavesRun();
        EXPECT_EQ(notesFolder(), before);
    }
}

// A note file that does not read, opened in source mode or turned to it: the same message as
// the rich editor's, an empty field that takes no typing, the file as it was and one copy.
// Turned back to the rich editor and loaded again, it still opens nothing.
TEST_F(PaneStoredReadTest, ADamagedNoteInSourceModeShowsTheMessageAndNothingIsWrittenOverIt) {
    struct Case {
        const char* name;
        bool legacy;
        bool openedRich;  // opened in the rich editor, then the mode turned to source
    };
    const Case cases[] = {
        {"primary, opened in source mode", false, false},
        {"legacy body, opened in source mode", true, false},
        {"primary, turned to source mode", false, true},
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
            entry = listedEntry(noteWith(QStringLiteral("Stored"), {"precious words"})->id());
            file = noteFile(entry->id(), QStringLiteral(".json.enc"));
        }
        damage(file);
        const QByteArray damaged = readFile(file);
        // A field that held another note's text shows none of it.
        mode_ = QStringLiteral("markdown");
        auto pane = openPane(listedEntry(noteWith(QStringLiteral("Other"), {"other words"})->id()));
        ASSERT_TRUE(pane->sourceEdit()->toPlainText().contains(QStringLiteral("other words")));
        mode_ = c.openedRich ? QStringLiteral("wysiwyg") : QStringLiteral("markdown");
        run(pane->setNote(entry));
        drain(5);
        mode_ = QStringLiteral("markdown");
        pane->followSettings();

        EXPECT_TRUE(pane->isUnreadable());
        EXPECT_TRUE(pane->isLocked());
        EXPECT_EQ(pane->richEditor(), nullptr);
        EXPECT_TRUE(pane->shownMessage().startsWith(QStringLiteral("This note cannot be read: "))) << pane->shownMessage().toStdString();
        const QStringList copies = damagedCopiesOf(file);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_TRUE(pane->shownMessage().contains(copies.front()));
        EXPECT_FALSE(pane->sourceEdit()->isVisible());
        EXPECT_TRUE(pane->sourceEdit()->toPlainText().isEmpty());
        EXPECT_TRUE(pane->text().isEmpty());
        EXPECT_FALSE(typingChangesSource(*pane));
        run(pane->manualSave());
        run(pane->flushSaveChainAsync());
        letSavesRun();
        EXPECT_FALSE(notes().hasPendingPrimaryJson(entry->id()));
        EXPECT_EQ(readFile(file), damaged);
        EXPECT_FALSE(QFile::exists(noteFile(entry->id(), QStringLiteral(".json.enc.tmp"))));
        if (c.legacy) {
            EXPECT_FALSE(QFile::exists(noteFile(entry->id(), QStringLiteral(".json.enc"))));
        }

        // Back to the rich editor and loaded again: still nothing to edit.
        mode_ = QStringLiteral("wysiwyg");
        run(pane->reloadFromPrimaryJson());
        drain(5);
        EXPECT_TRUE(pane->isUnreadable());
        EXPECT_EQ(pane->richEditor(), nullptr);
        pane->controller().forceEmitDraft();
        letSavesRun();
        EXPECT_EQ(readFile(file), damaged);
        EXPECT_EQ(damagedCopiesOf(file), copies);
    }
}

namespace {
// Answers the note password dialogs with the typed passwords in turn, each through its
// validator, and counts every dialog asked.
class NotePasswordDialogs final : public QuietDialogs {
public:
    std::deque<QString> typed;
    QStringList answers;  // "" for accepted
    int asked = 0;
    QCoro::Task<UnlockAnswer> askPassword(QWidget*, Unlock request) override {
        ++asked;
        while (!typed.empty()) {
            const QString t = typed.front();
            typed.pop_front();
            const std::optional<QString> error = co_await request.validator(t);
            answers << error.value_or(QString());
            if (!error) co_return UnlockAnswer{t, false};
        }
        co_return UnlockAnswer{};
    }
    QCoro::Task<std::optional<NewPassword>> askNewNotePassword(QWidget*, QString) override {
        ++asked;
        co_return std::nullopt;
    }
};
}  // namespace

// A note with its own password in source mode: the password form, not an empty field; a wrong
// password keeps it locked; the right one shows its content, and nothing is written.
TEST_F(PaneStoredReadTest, APasswordLockedNoteInSourceModeOpensByItsPasswordForm) {
    struct Case {
        const char* name;
        bool openedRich;  // locked in the rich editor, then the mode turned to source
    };
    for (const Case& c : {Case{"opened in source mode", false}, Case{"turned to source mode", true}}) {
        SCOPED_TRACE(c.name);
        auto stored = noteWith(QStringLiteral("Locked"), {"secret line"});
        run(repo_->setNotePassword(stored->id(), QStringLiteral("np"), std::nullopt));
        VaultSession::require().files().clearSessionCache(stored->id());
        notes().clearAllPrimaryJsonCache();
        const QString file = noteFile(stored->id(), QStringLiteral(".json.enc"));
        const QByteArray bytes = readFile(file);
        mode_ = c.openedRich ? QStringLiteral("wysiwyg") : QStringLiteral("markdown");
        auto pane = openPane(listedEntry(stored->id()));
        mode_ = QStringLiteral("markdown");
        pane->followSettings();
        ASSERT_TRUE(pane->isLocked());
        EXPECT_FALSE(pane->isUnreadable());
        PasswordForm* form = pane->passwordPrompt();
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(pane->sourceEdit()->isVisible());
        EXPECT_FALSE(typingChangesSource(*pane));

        submit(*form, QStringLiteral("not it"));
        EXPECT_EQ(form->errorText(), QStringLiteral("Incorrect note password. Please try again."));
        EXPECT_TRUE(pane->isLocked());

        submit(*form, QStringLiteral("np"));
        ASSERT_TRUE(advanceUntilWithin(*clock_, [&] { return !pane->isLocked() && pane->sourceEdit()->isVisible(); }));
        EXPECT_EQ(pane->richEditor(), nullptr);
        EXPECT_TRUE(pane->sourceEdit()->toPlainText().contains(QStringLiteral("secret line")))
            << pane->sourceEdit()->toPlainText().toStdString();
        EXPECT_FALSE(pane->sourceEdit()->isReadOnly());
        letSavesRun();
        EXPECT_EQ(readFile(file), bytes);
        EXPECT_TRUE(damagedCopiesOf(file).isEmpty());
        VaultSession::require().files().clearSessionCache(stored->id());
    }
}

// The list entry's note password flag is stale when the password was set or removed elsewhere:
// the record tells how the note reads. Removed, the note opens at once (whether or not the old
// password is still cached) and the entry and the owner learn it has none; set, the note asks
// for it and opens with it.
TEST_F(PaneStoredReadTest, TheNotePasswordFlagOfTheListEntryFollowsTheRecord) {
    struct Case {
        const char* name;
        bool legacy;
        bool recordHasPassword;
        bool cached;  // the password (the one removed, or the one set) is in the session cache
    };
    const Case cases[] = {
        {"removed, primary, not cached", false, false, false},
        {"removed, primary, cached", false, false, true},
        {"removed, legacy, not cached", true, false, false},
        {"removed, legacy, cached", true, false, true},
        {"set, primary, not cached", false, true, false},
        {"set, legacy, cached", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString id;
        if (c.legacy) {
            id = run(repo_->create(QStringLiteral("note"), {}, QStringLiteral("Legacy"),
                                   QStringLiteral("---\ntitle: Legacy\n---\n\nold words")))
                     .id;
        } else {
            id = noteWith(QStringLiteral("Stored"), {"old words"})->id();
        }
        run(repo_->setNotePassword(id, QStringLiteral("np"), std::nullopt));
        std::shared_ptr<NoteEntry> entry = listedEntry(id);
        ASSERT_TRUE(entry->meta.hasNp);
        if (!c.recordHasPassword) {
            run(repo_->clearNotePassword(id, QStringLiteral("np")));  // elsewhere: the entry keeps its flag
        } else {
            entry->meta.hasNp = false;  // listed before the password was set
        }
        if (c.cached)
            VaultSession::require().files().cacheNpPassword(id, QStringLiteral("np"));
        else
            VaultSession::require().files().clearSessionCache(id);
        notes().clearAllPrimaryJsonCache();
        const FolderBytes before = notesFolder();
        host.lockChanges.clear();

        auto pane = openPane(entry);
        EXPECT_FALSE(pane->isUnreadable()) << pane->shownMessage().toStdString();
        EXPECT_EQ(entry->meta.hasNp, c.recordHasPassword);
        EXPECT_EQ(host.lockChanges, std::vector<bool>{c.recordHasPassword});
        if (c.recordHasPassword && !c.cached) {
            ASSERT_TRUE(pane->isLocked());
            ASSERT_NE(pane->passwordPrompt(), nullptr);
            submit(*pane->passwordPrompt(), QStringLiteral("np"));
            ASSERT_TRUE(advanceUntilWithin(*clock_, [&] { return !pane->isLocked() && pane->richEditor(); }));
        }
        EXPECT_FALSE(pane->isLocked());
        ASSERT_NE(pane->richEditor(), nullptr);
        EXPECT_TRUE(pane->plainText().contains(QStringLiteral("old words"))) << pane->plainText().toStdString();
        if (!c.recordHasPassword) {
            EXPECT_FALSE(VaultSession::require().files().getCachedNpPassword(id));
        }
        letSavesRun();
        EXPECT_EQ(notesFolder(), before);
        pane.reset();
        VaultSession::require().files().clearSessionCache(id);
    }
}

// "Unlock Note" (and "Lock Note...") on a note whose file does not read asks for no password
// and says why; the record keeps no password. A damaged note that has its own password takes
// the right one and then tells the damage, instead of calling every password wrong.
TEST_F(PaneStoredReadTest, UnlockNoteOnADamagedNoteAsksForNoPasswordItDoesNotHave) {
    NotePasswordDialogs dialogs;
    DialogService::install(&dialogs);
    auto entry = listedEntry(noteWith(QStringLiteral("Stored"), {"precious words"})->id());
    const QString file = noteFile(entry->id(), QStringLiteral(".json.enc"));
    damage(file);
    const QByteArray damaged = readFile(file);
    auto pane = openPane(entry);
    ASSERT_TRUE(pane->isUnreadable());
    host.statuses.clear();
    run(pane->toggleNoteLock());
    EXPECT_EQ(dialogs.asked, 0);
    EXPECT_TRUE(host.saw(QStringLiteral("info:This note cannot be read, so its note password cannot be changed.")))
        << host.statuses.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(repo_->hasNotePassword(entry->id()));
    EXPECT_TRUE(pane->isUnreadable());
    EXPECT_EQ(readFile(file), damaged);

    auto locked = noteWith(QStringLiteral("Locked"), {"secret line"});
    run(repo_->setNotePassword(locked->id(), QStringLiteral("np"), std::nullopt));
    VaultSession::require().files().clearSessionCache(locked->id());
    const QString lockedFile = noteFile(locked->id(), QStringLiteral(".json.enc"));
    damage(lockedFile);
    const QByteArray lockedBytes = readFile(lockedFile);
    run(pane->setNote(listedEntry(locked->id())));
    drain(5);
    ASSERT_TRUE(pane->isLocked());
    ASSERT_FALSE(pane->isUnreadable());
    dialogs.typed = {QStringLiteral("wrong"), QStringLiteral("np")};
    run(pane->toggleNoteLock());
    EXPECT_EQ(dialogs.answers, (QStringList{QStringLiteral("Incorrect note password. Please try again."), QString()}));
    ASSERT_TRUE(advanceUntilWithin(*clock_, [&] { return pane->isUnreadable(); }));
    EXPECT_TRUE(pane->shownMessage().startsWith(QStringLiteral("This note cannot be read: "))) << pane->shownMessage().toStdString();
    EXPECT_EQ(pane->richEditor(), nullptr);
    letSavesRun();
    EXPECT_EQ(readFile(lockedFile), lockedBytes);
    EXPECT_EQ(damagedCopiesOf(lockedFile).size(), 1);
    EXPECT_TRUE(repo_->hasNotePassword(locked->id()));
    VaultSession::require().files().clearSessionCache(locked->id());
    DialogService::install(nullptr);
}

}  // namespace
}  // namespace skerrow::test
