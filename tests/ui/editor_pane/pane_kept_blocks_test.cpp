// A stored note never opens emptier than it is stored: a block of any kind over a bound or of a
// hostile form opens with the rest of the note editable and closing writes nothing; a table
// past the cell limit survives an edit elsewhere as it was stored; a document that decrypts but
// gives the editor nothing is set aside and reported, never opened empty and never written over;
// a block no kind reads shows as a named placeholder in its place and is written back as stored.

#include "../../core/editor/blocks/stored_block_forms.h"
#include "pane_fixture.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/tabs/tabs_controller.h"

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/kept_block_node.h"
#include "widgets/blocks/kept_block.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTest>
#include <map>

namespace skerrow::test {
namespace {

namespace forms = stored_forms;
using FolderBytes = std::map<QString, QByteArray>;

class PaneKeptBlocksTest : public EditorPaneTest {
protected:
    NoteCatalogue& catalogue() { return (*session_)->notes(); }
    QString notesDir() const { return QDir(vault_).filePath(QStringLiteral("notes")); }
    FolderBytes notesFolder() const {
        FolderBytes out;
        const QDir dir(notesDir());
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) out[name] = readFile(dir.filePath(name));
        return out;
    }
    // A note whose stored document's "doc" is the given one, as another client wrote it; the
    // entry the home page opens it with (the record alone, no body).
    std::shared_ptr<NoteEntry> storedNote(const QString& title, json::Value body) {
        notes::CreateRequest request;
        request.title = title;
        request.markdown = QStringLiteral("placeholder");
        const QString id = run(catalogue().create(std::move(request))).noteId;
        json::Object stored = *run(catalogue().read({id, std::nullopt}));
        const bool object = body.is_object();
        stored["doc"] = std::move(body);
        // A body the note door refuses to write arrives from elsewhere (sync, another client).
        if (object)
            EXPECT_TRUE(run(catalogue().writeDocument({id, std::move(stored)})));
        else
            run(repo_->writePrimaryJson(id, std::move(stored)));
        run(notes().flushAllPrimaryJson());
        notes().clearAllPrimaryJsonCache();
        VaultSession::require().files().clearSessionCache(id);
        const std::optional<IndexRecord> r = repo_->findRecord(id);
        EXPECT_TRUE(r);
        return tabs::entryForRecord(vault_, *r);
    }
    std::unique_ptr<EditorPane> openPane(std::shared_ptr<NoteEntry> note, QString mode = QStringLiteral("wysiwyg")) {
        EditorPane::Inputs in;
        in.session = paneSession();
        in.host = &host;
        in.settings = [mode] { return AppSettings().copyWith({.previewMode = mode}); };
        auto pane = std::make_unique<EditorPane>(std::move(note), in);
        pane->resize(800, 600);
        pane->show();
        run(pane->load());
        drain(5);
        if (pane->richEditor()) pane->richEditor()->flushAfterFrame();
        return pane;
    }
    void letSavesRun() {
        for (int i = 0; i < 4; ++i) {
            clock_->advance(2000);
            drain(10);
        }
        run(notes().flushAllPrimaryJson());
        drain(10);
    }
    static json::Object docBody(const json::Object& stored) { return stored.at("doc").as_object(); }
    static std::vector<QString> registryKinds() {
        std::vector<QString> out;
        for (const rich::BlockKind* k : rich::blocks::all()) out.push_back(k->type);
        return out;
    }
};

// The note that lost everything: a paragraph, a 600 x 600 table storing a few cells, a
// paragraph. It opens with both paragraphs, the last one takes typing, and the save keeps the
// table's stored block and the first paragraph byte for byte.
TEST_F(PaneKeptBlocksTest, ATableOverTheCellLimitOpensWithTheRestAndSurvivesAnEditElsewhere) {
    auto entry = storedNote(QStringLiteral("Big table"), forms::docAround(forms::kOverCapTable));
    const json::Object before = docBody(onDisk(entry->id()));
    auto pane = openPane(entry);
    ASSERT_FALSE(pane->isUnreadable());
    ASSERT_NE(pane->richEditor(), nullptr);
    const QString shown = pane->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("First words stay"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Last words stay"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Kept a"))) << shown.toStdString();

    ASSERT_TRUE(typeIntoPane(*pane, QStringLiteral(" typed")));
    run(pane->manualSave());
    letSavesRun();
    const json::Object after = docBody(onDisk(entry->id()));
    EXPECT_EQ(json::write(after.at("root")), json::write(before.at("root")));
    const json::Object& blocks = after.at("blocks").as_object();
    EXPECT_EQ(json::write(blocks.at("x")), json::write(before.at("blocks").at("x")));
    EXPECT_EQ(json::write(blocks.at("p1")), json::write(before.at("blocks").at("p1")));
    EXPECT_EQ(json::getString(blocks.at("p2").as_object().at("content").as_object(), "text"), "Last words stay typed");
}

// A table whose stored block names no id of its own (another client's), claiming a size whose
// product no integer holds: the note opens with the rest, and the saves that follow keep the
// table's stored size and cells.
TEST_F(PaneKeptBlocksTest, ATableWithoutItsIdClaimingPastEveryIntegerOpensAndKeepsItsCells) {
    json::Object body = forms::docAround(forms::kOverCapTable);
    json::Object& x = body["blocks"].as_object()["x"].as_object();
    x.erase("id");
    x["content"].as_object()["rows"] = std::int64_t(4611686018427387904);
    x["content"].as_object()["cols"] = 4;
    auto entry = storedNote(QStringLiteral("Id-less table"), body);
    auto pane = openPane(entry);
    ASSERT_NE(pane->richEditor(), nullptr);
    EXPECT_TRUE(pane->text().contains(QStringLiteral("Last words stay"))) << pane->text().toStdString();
    ASSERT_TRUE(typeIntoPane(*pane, QStringLiteral(" typed")));
    run(pane->manualSave());
    letSavesRun();
    const json::Object after = docBody(onDisk(entry->id()));
    const json::Object& content = after.at("blocks").at("x").at("content").as_object();
    EXPECT_EQ(json::write(content), json::write(x.at("content")));
    EXPECT_EQ(json::getString(after.at("blocks").at("p2").as_object().at("content").as_object(), "text"), "Last words stay typed");
}

// The same note edited as source: the table shows its stored cells, and the edit at the end
// leaves its stored block as it was.
TEST_F(PaneKeptBlocksTest, ATableOverTheCellLimitSurvivesASourceEditElsewhere) {
    auto entry = storedNote(QStringLiteral("Big table"), forms::docAround(forms::kOverCapTable));
    const json::Object before = docBody(onDisk(entry->id()));
    auto pane = openPane(entry, QStringLiteral("markdown"));
    QPlainTextEdit* field = pane->sourceEdit();
    ASSERT_TRUE(field->isVisible());
    ASSERT_FALSE(field->isReadOnly());
    const QString source = field->toPlainText();
    EXPECT_TRUE(source.contains(QStringLiteral("First words stay"))) << source.toStdString();
    EXPECT_TRUE(source.contains(QStringLiteral("Kept a"))) << source.toStdString();
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    while (field->toPlainText().endsWith(QLatin1Char('\n'))) QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, QStringLiteral(" typed"));
    letSavesRun();
    const json::Object after = docBody(onDisk(entry->id()));
    const json::Object& blocks = after.at("blocks").as_object();
    ASSERT_TRUE(blocks.contains("x")) << json::write(after).toStdString();
    EXPECT_EQ(json::write(blocks.at("x")), json::write(before.at("blocks").at("x")));
    EXPECT_EQ(json::write(blocks.at("p1")), json::write(before.at("blocks").at("p1")));
    EXPECT_TRUE(json::write(after).contains(QStringLiteral("Last words stay typed"))) << json::write(after).toStdString();
}

// A table claiming a size whose product wraps past every integer to a small count, edited as
// source: the edited table is compared with the stored one without taking that product, and the
// user's table is saved.
TEST_F(PaneKeptBlocksTest, ATableClaimingPastEveryIntegerEditedAsSourceIsSaved) {
    json::Object body = forms::docAround(forms::kOverCapTable);
    json::Object& x = body["blocks"].as_object()["x"].as_object();
    x["content"].as_object()["rows"] = std::int64_t(4611686018427387905);  // x 4 wraps to 4
    x["content"].as_object()["cols"] = 4;
    auto entry = storedNote(QStringLiteral("Wrapping table"), body);
    const json::Object before = docBody(onDisk(entry->id()));
    auto pane = openPane(entry, QStringLiteral("markdown"));
    QPlainTextEdit* field = pane->sourceEdit();
    ASSERT_TRUE(field->isVisible());
    const QTextCursor found = field->document()->find(QStringLiteral("Kept a"));
    ASSERT_FALSE(found.isNull()) << field->toPlainText().toStdString();
    field->setFocus();
    field->setTextCursor(found);
    QTest::keyClicks(field, QStringLiteral("Kept A"));
    letSavesRun();
    const json::Object after = docBody(onDisk(entry->id()));
    EXPECT_EQ(json::write(after.at("blocks").at("p1")), json::write(before.at("blocks").at("p1")));
    EXPECT_EQ(json::write(after.at("blocks").at("p2")), json::write(before.at("blocks").at("p2")));
    EXPECT_TRUE(json::write(after).contains(QStringLiteral("Kept A"))) << json::write(after).toStdString();
}

// Every kind's block over a bound and of a hostile form, between two paragraphs: the note opens
// editable with both, and opening and closing it writes nothing.
TEST_F(PaneKeptBlocksTest, EveryKindsOddBlockOpensWithTheRestAndClosingWritesNothing) {
    for (const forms::Form& f : forms::everyKindsForms(registryKinds())) {
        SCOPED_TRACE(f.kind.toStdString() + ", " + f.name);
        auto entry = storedNote(f.kind + QLatin1Char(' ') + QString::fromLatin1(f.name), forms::docAround(f.block));
        clock_->advance(60'000);  // a write now would stamp another time
        const FolderBytes before = notesFolder();
        auto pane = openPane(entry);
        ASSERT_FALSE(pane->isUnreadable());
        ASSERT_FALSE(pane->isLocked());
        ASSERT_NE(pane->richEditor(), nullptr);
        letSavesRun();
        const QString shown = pane->text();
        EXPECT_TRUE(shown.contains(QStringLiteral("First words stay"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("Last words stay"))) << shown.toStdString();
        EXPECT_FALSE(entry->dirty);
        pane->retire();
        pane.reset();
        letSavesRun();
        EXPECT_TRUE(notesFolder() == before) << "a file was written";
        VaultSession::require().files().clearSessionCache(entry->id());
    }
}

// The placeholder cards the pane's editor shows, in the order of their blocks.
std::vector<rich::KeptBlockCard*> keptCards(EditorPane& pane) {
    std::vector<rich::KeptBlockCard*> out;
    for (rich::KeptBlockCard* card : pane.findChildren<rich::KeptBlockCard*>())
        if (card->isVisibleTo(&pane)) out.push_back(card);
    return out;
}

// A block no kind reads (a newer client's type, a form its kind does not take) between two
// paragraphs: the note opens with both paragraphs editable and a named placeholder in the
// block's place; closing it unedited writes nothing; typing in the last paragraph saves a
// document that holds the block as stored, in its place.
TEST_F(PaneKeptBlocksTest, ABlockNoKindReadsShowsItsPlaceholderAndSurvivesAnEditElsewhere) {
    for (const forms::KeptCase& f : forms::keptCases()) {
        SCOPED_TRACE(f.name);
        auto entry = storedNote(QString::fromLatin1(f.name), f.doc);
        const json::Object before = docBody(onDisk(entry->id()));
        ASSERT_EQ(json::write(before.at("blocks").at("x")), json::write(f.doc.at("blocks").at("x")));
        clock_->advance(60'000);  // a write now would stamp another time
        const FolderBytes folder = notesFolder();
        {
            auto pane = openPane(entry);
            ASSERT_FALSE(pane->isUnreadable());
            ASSERT_NE(pane->richEditor(), nullptr);
            letSavesRun();
            const std::vector<kit::NodePtr> body = pane->richEditor()->bodyNodes();
            ASSERT_EQ(body.size(), 3u);
            EXPECT_EQ(body[0]->text()->text(), "First words stay");
            EXPECT_EQ(body[2]->text()->text(), "Last words stay");
            ASSERT_TRUE(dynamic_cast<const QVKeptBlockNode*>(body[1].get()));
            const std::vector<rich::KeptBlockCard*> cards = keptCards(*pane);
            ASSERT_EQ(cards.size(), 1u);
            EXPECT_EQ(cards[0]->accessibleName(),
                      QStringLiteral("Unsupported block placeholder, ") + (f.type.isEmpty() ? QStringLiteral("?") : f.type));
            EXPECT_FALSE(cards[0]->accessibleDescription().isEmpty());
            EXPECT_GT(cards[0]->height(), 0);
            EXPECT_FALSE(entry->dirty);
            pane->retire();
        }
        letSavesRun();
        EXPECT_TRUE(notesFolder() == folder) << "a file was written";
        VaultSession::require().files().clearSessionCache(entry->id());

        auto pane = openPane(entry);
        ASSERT_NE(pane->richEditor(), nullptr);
        ASSERT_TRUE(typeIntoPane(*pane, QStringLiteral(" typed")));
        run(pane->manualSave());
        letSavesRun();
        const json::Object after = docBody(onDisk(entry->id()));
        EXPECT_EQ(json::write(after.at("root")), json::write(before.at("root")));
        const json::Object& blocks = after.at("blocks").as_object();
        ASSERT_TRUE(blocks.contains("x")) << json::write(after).toStdString();
        EXPECT_EQ(json::write(blocks.at("x")), json::write(before.at("blocks").at("x")));
        EXPECT_EQ(json::write(blocks.at("p1")), json::write(before.at("blocks").at("p1")));
        EXPECT_EQ(json::getString(blocks.at("p2").as_object().at("content").as_object(), "text"), "Last words stay typed");
        pane->retire();
        pane.reset();
        VaultSession::require().files().clearSessionCache(entry->id());
    }
}

// The same notes edited as source: the block's line stays, and the edit at the end keeps it as
// stored in its place.
TEST_F(PaneKeptBlocksTest, ABlockNoKindReadsSurvivesASourceEditElsewhere) {
    for (const forms::KeptCase& f : forms::keptCases()) {
        SCOPED_TRACE(f.name);
        auto entry = storedNote(QString::fromLatin1(f.name), f.doc);
        const json::Object before = docBody(onDisk(entry->id()));
        ASSERT_EQ(json::write(before.at("blocks").at("x")), json::write(f.doc.at("blocks").at("x")));
        auto pane = openPane(entry, QStringLiteral("markdown"));
        QPlainTextEdit* field = pane->sourceEdit();
        ASSERT_TRUE(field->isVisible());
        ASSERT_FALSE(field->isReadOnly());
        field->setFocus();
        field->moveCursor(QTextCursor::End);
        while (field->toPlainText().endsWith(QLatin1Char('\n'))) QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QStringLiteral(" typed"));
        letSavesRun();
        const json::Object after = docBody(onDisk(entry->id()));
        EXPECT_EQ(json::write(after.at("root")), json::write(before.at("root")));
        const json::Object& blocks = after.at("blocks").as_object();
        ASSERT_TRUE(blocks.contains("x")) << json::write(after).toStdString();
        EXPECT_EQ(json::write(blocks.at("x")), json::write(before.at("blocks").at("x")));
        EXPECT_EQ(json::getString(blocks.at("p2").as_object().at("content").as_object(), "text"), "Last words stay typed");
        pane->retire();
        pane.reset();
        VaultSession::require().files().clearSessionCache(entry->id());
    }
}

// A note holding only a block no kind reads (a newer client's type, a content of the wrong type,
// a value that is no block) opens with its placeholder, not set aside as damaged, and closing it
// writes nothing; Enter after the block and typing add a paragraph, saved after the block kept
// as stored.
TEST_F(PaneKeptBlocksTest, ANoteOfOnlyABlockNoKindReadsOpensWithItsPlaceholder) {
    const struct Case {
        const char* name;
        QByteArray body;
        QString shownType;
    } cases[] = {
        {"a newer client's type", R"({"root":["a"],"blocks":{"a":{"id":"a","type":"hologram","content":{"text":"words"}}}})",
         QStringLiteral("hologram")},
        {"a block whose content is of the wrong type", R"({"root":["a"],"blocks":{"a":{"id":"a","type":"paragraph","content":"words"}}})",
         QStringLiteral("paragraph")},
        {"a block that is a text", R"({"root":["a"],"blocks":{"a":"words"}})", QStringLiteral("?")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto entry = storedNote(QString::fromLatin1(c.name), json::parseUtf8(c.body));
        const json::Object before = docBody(onDisk(entry->id()));
        ASSERT_EQ(json::write(before.at("blocks")), json::write(json::parseUtf8(c.body).at("blocks")));
        clock_->advance(60'000);
        const FolderBytes folder = notesFolder();
        auto pane = openPane(entry);
        ASSERT_FALSE(pane->isUnreadable());
        ASSERT_NE(pane->richEditor(), nullptr);
        const std::vector<rich::KeptBlockCard*> cards = keptCards(*pane);
        ASSERT_EQ(cards.size(), 1u);
        EXPECT_EQ(cards[0]->accessibleName(), QStringLiteral("Unsupported block placeholder, ") + c.shownType);
        letSavesRun();
        pane->retire();
        pane.reset();
        letSavesRun();
        EXPECT_TRUE(notesFolder() == folder) << "a file was written";
        VaultSession::require().files().clearSessionCache(entry->id());

        pane = openPane(entry);
        rich::RichDocEditor* editor = pane->richEditor();
        ASSERT_NE(editor, nullptr);
        QApplication::setActiveWindow(editor->window());
        editor->composer().setSelection(
            kit::DocumentSelection::collapsed(kit::DocumentPosition::block("a", kit::BlockEdge::downstream)));
        editor->view().setFocus();
        QTest::keyClick(&editor->view(), Qt::Key_Return);
        QTest::keyClicks(&editor->view(), QStringLiteral("added"));
        run(pane->manualSave());
        letSavesRun();
        const json::Object after = docBody(onDisk(entry->id()));
        const json::Array& root = after.at("root").as_array();
        ASSERT_GE(root.size(), 2u);
        EXPECT_EQ(json::write(root[0]), R"("a")");
        EXPECT_EQ(json::write(after.at("blocks").at("a")), json::write(before.at("blocks").at("a")));
        const json::Value* added = after.at("blocks").as_object().if_contains(root[1].as_string());
        ASSERT_TRUE(added && added->is_object()) << json::write(after).toStdString();
        EXPECT_EQ(json::write(added->at("content").at("text")), R"("added")") << json::write(after).toStdString();
        pane->retire();
        pane.reset();
        VaultSession::require().files().clearSessionCache(entry->id());
    }
}

// A stored document that decrypts but holds nothing the editor takes in (a member of the wrong
// type, no block at all): set aside with the damaged note's message, nothing editable,
// nothing typed reaches it, its file stays as it was and a copy is kept beside it.
TEST_F(PaneKeptBlocksTest, ADocumentTheEditorCannotTakeInIsSetAsideNotOpenedEmpty) {
    const struct Case {
        const char* name;
        QByteArray body;
    } cases[] = {
        {"the body of the wrong type", R"("words")"},
        {"the body a list", R"([{"root":["a"]}])"},
        {"root of the wrong type", R"({"root":5,"blocks":{"a":{"id":"a","type":"paragraph","content":{"text":"words","spans":[]}}}})"},
        {"blocks of the wrong type", R"({"root":["a"],"blocks":"words"})"},
        {"an empty root beside blocks of the wrong type", R"({"root":[],"blocks":7})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto entry = storedNote(QString::fromLatin1(c.name), json::parseUtf8(c.body));
        const QString file = notesDir() + QLatin1Char('/') + entry->id() + QStringLiteral(".json.enc");
        ASSERT_TRUE(QFile::exists(file));
        const QByteArray stored = readFile(file);
        auto pane = openPane(entry);
        EXPECT_TRUE(pane->isUnreadable());
        EXPECT_TRUE(pane->isLocked());
        EXPECT_EQ(pane->richEditor(), nullptr);
        EXPECT_TRUE(pane->shownMessage().startsWith(QStringLiteral("This note cannot be read: "))) << pane->shownMessage().toStdString();
        const QFileInfo info(file);
        const QStringList copies = info.dir().entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files | QDir::Hidden);
        EXPECT_EQ(copies.size(), 1);
        EXPECT_FALSE(typeIntoPane(*pane, QStringLiteral("typed over")));
        pane->controller().forceEmitDraft();
        run(pane->manualSave());
        letSavesRun();
        EXPECT_FALSE(notes().hasPendingPrimaryJson(entry->id()));
        EXPECT_EQ(readFile(file), stored);
    }
}

}  // namespace
}  // namespace skerrow::test
