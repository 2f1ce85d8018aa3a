// A vault note edited as Markdown source: the edits are stored as the note's blocks (kept
// where untouched, so what Markdown does not carry survives), and the note goes back and
// forth between the editing modes through the toolbar, the More menu and the preview command
// without losing blocks.

#include "pane_fixture.h"
#include "markdown/md_actions.h"
#include "qstring_printer.h"
#include "ui/editor_pane/pane_toolbar.h"
#include "ui/editor_pane/source_mode.h"
#include "widgets/toolbar/mini_md_toolbar.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

namespace skerrow::test {
namespace {

class PaneSourceEditTest : public EditorPaneTest {
protected:
    // The owner's settings: the pane's own setting changes land here, as the home page's do.
    std::unique_ptr<EditorPane> openPane(std::shared_ptr<NoteEntry> note) {
        EditorPane::Inputs in;
        in.session = paneSession();
        in.host = &host;
        in.settings = [this] { return AppSettings().copyWith({.previewMode = mode_}); };
        in.saveSettings = [this](const AppSettings& s) { mode_ = s.previewMode; };
        auto pane = std::make_unique<EditorPane>(std::move(note), in);
        pane->resize(900, 640);
        pane->show();
        run(pane->load());
        quiet(*pane);
        return pane;
    }
    // Waits until the pane shows the mode its settings name, loaded.
    bool shows(EditorPane& pane, bool rich) {
        return settle([&] {
            return pane.isLoaded() && pane.isWysiwyg() == rich &&
                   (rich ? pane.richEditor() != nullptr : pane.sourceEdit()->isVisible());
        });
    }
    void letSavesRun() {
        clock_->advance(5000);
        drain(20);
        run(notes().flushAllPrimaryJson());
        drain(20);
    }
    // The stored document's blocks: ids in root order, and the block of an id.
    json::Object storedDoc(const QString& id) { return onDisk(id).at("doc").as_object(); }
    static QStringList rootIds(const json::Object& doc) {
        QStringList out;
        for (const json::Value& v : doc.at("root").as_array()) out << json::toQString(v.as_string());
        return out;
    }
    static void typeAtEndOfLine(QPlainTextEdit* field, int line, const QString& text) {
        QTextCursor c(field->document()->findBlockByNumber(line));
        c.movePosition(QTextCursor::EndOfBlock);
        field->setTextCursor(c);
        field->setFocus();
        QTest::keyClicks(field, text);
    }

    // A stored document with an ink drawing between its paragraphs: the drawing is an empty
    // line in Markdown, and its block is written back whole.
    std::shared_ptr<NoteEntry> withDrawing(const QString& title) {
        auto e = newNote(title);
        json::Object doc = docMap({QStringLiteral("first line"), QStringLiteral("second line"), QStringLiteral("third line")});
        json::Object attrs;
        attrs["stroke_blob_id"] = "blob-1";
        json::Object ink;
        ink["id"] = "ink";
        ink["type"] = "ink_canvas";
        ink["content"] = json::Object();
        ink["attrs"] = std::move(attrs);
        doc["blocks"].as_object()["ink"] = std::move(ink);
        json::Array& root = doc["root"].as_array();
        root.insert(root.begin() + 2, json::Value(json::str(QStringLiteral("ink"))));
        notes().savePrimaryJsonDebounced(doc, e, e->id());
        run(notes().flushPrimaryJson(e->id()));
        notes().clearAllPrimaryJsonCache();
        return e;
    }

    QString mode_ = QStringLiteral("markdown");
};

TEST_F(PaneSourceEditTest, EditsAsSourceAreStoredAsTheNotesBlocksAndReadInTheRichEditor) {
    auto note = withDrawing(QStringLiteral("Stored"));
    const json::Object before = storedDoc(note->id());
    // The drawing as the document holds it: its kind and its strokes' reference.
    auto drawingOf = [](const json::Object& doc) {
        const json::Object& b = doc.at("blocks").as_object().at("ink").as_object();
        return doc::blockType(b) + QLatin1Char('/') + doc::textMember(*doc::objectMember(b, "attrs"), "stroke_blob_id");
    };
    const QString drawing = QStringLiteral("ink_canvas/blob-1");
    ASSERT_EQ(drawingOf(before), drawing);
    auto pane = openPane(note);
    ASSERT_TRUE(shows(*pane, false));
    QPlainTextEdit* field = pane->sourceEdit();
    EXPECT_FALSE(field->isReadOnly());
    EXPECT_TRUE(field->toPlainText().startsWith(QStringLiteral("first line\nsecond line\n"))) << field->toPlainText().toStdString();

    // A pause in typing stores the edit; nothing else of the document changes.
    typeAtEndOfLine(field, 1, QStringLiteral(" edited"));
    letSavesRun();
    json::Object stored = storedDoc(note->id());
    EXPECT_EQ(rootIds(stored), rootIds(before));
    EXPECT_EQ(docLines(stored), (QStringList{"first line", "second line edited", "third line"}));
    EXPECT_EQ(drawingOf(stored), drawing);

    // A new line is a new block; the switch to the rich editor writes it first.
    typeAtEndOfLine(field, 3, QString());
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClicks(field, QStringLiteral("fourth line"));
    pane->setSourceMode(false);
    ASSERT_TRUE(shows(*pane, true));
    EXPECT_EQ(mode_, QStringLiteral("wysiwyg"));
    stored = storedDoc(note->id());
    EXPECT_EQ(docLines(stored), (QStringList{"first line", "second line edited", "third line", "fourth line"}));
    EXPECT_EQ(drawingOf(stored), drawing);
    EXPECT_TRUE(pane->text().contains(QStringLiteral("second line edited"))) << pane->text().toStdString();
    EXPECT_TRUE(pane->text().contains(QStringLiteral("fourth line"))) << pane->text().toStdString();

    // And back: the rich editor's document opens as source again, the drawing still there.
    pane->setSourceMode(true);
    ASSERT_TRUE(shows(*pane, false));
    EXPECT_TRUE(pane->sourceEdit()->toPlainText().contains(QStringLiteral("fourth line")));
    run(pane->flushSaveChainAsync());
    letSavesRun();
    EXPECT_EQ(drawingOf(storedDoc(note->id())), drawing);
}

TEST_F(PaneSourceEditTest, TheToolbarTheMoreMenuAndThePreviewCommandReachTheModes) {
    mode_ = QStringLiteral("wysiwyg");
    auto pane = openPane(noteWith(QStringLiteral("Modes"), {"some words"}));
    ASSERT_TRUE(shows(*pane, true));
    MiniMdToolbar* bar = pane->toolbar()->widget();

    // The preview command opens a rich note as source.
    pane->togglePreviewCommand();
    ASSERT_TRUE(shows(*pane, false));
    EXPECT_TRUE(pane->sourceEdit()->toPlainText().contains(QStringLiteral("some words")));
    EXPECT_TRUE(bar->button(QStringLiteral("markdownMode"))->isChecked());
    // In source mode it shows and hides the preview.
    pane->togglePreviewCommand();
    EXPECT_TRUE(pane->markdownPreviewVisible());
    pane->togglePreviewCommand();
    EXPECT_FALSE(pane->markdownPreviewVisible());

    // The More menu's entry goes back to the rich editor.
    QAction* rich = nullptr;
    for (QAction* a : bar->moreMenu()->actions())
        if (a->data().toString() == QLatin1String("rich_mode")) rich = a;
    ASSERT_NE(rich, nullptr);
    EXPECT_EQ(rich->text(), QStringLiteral("Edit as Rich Text"));
    rich->trigger();
    ASSERT_TRUE(shows(*pane, true));
    EXPECT_FALSE(bar->button(QStringLiteral("markdownMode"))->isChecked());

    // The toolbar's button goes to source.
    bar->button(QStringLiteral("markdownMode"))->click();
    ASSERT_TRUE(shows(*pane, false));
    EXPECT_EQ(mode_, QStringLiteral("markdown"));

    // The source field's context menu (the menu key's) goes back too.
    QMenu menu;
    pane->sourceMode()->fillContextMenu(menu);
    QAction* back = menu.actions().isEmpty() ? nullptr : menu.actions().last();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text(), QStringLiteral("Edit as Rich Text"));
    back->trigger();
    ASSERT_TRUE(shows(*pane, true));
}

// The List menu on several selected lines of the source: each line numbered in order, and
// the same command again takes the numbers off.
TEST_F(PaneSourceEditTest, TheListMenuNumbersEverySelectedSourceLine) {
    auto pane = openPane(noteWith(QStringLiteral("List"), {"alpha", "beta", "gamma"}));
    ASSERT_TRUE(shows(*pane, false));
    QPlainTextEdit* field = pane->sourceEdit();
    ASSERT_TRUE(field->toPlainText().startsWith(QStringLiteral("alpha\nbeta\ngamma"))) << field->toPlainText().toStdString();
    QTextCursor c(field->document());
    c.setPosition(0);
    c.setPosition(int(QStringLiteral("alpha\nbeta\nga").size()), QTextCursor::KeepAnchor);
    field->setTextCursor(c);
    QAction* numbered = nullptr;
    for (QAction* a : pane->toolbar()->widget()->listMenu()->actions())
        if (a->data().toString() == QLatin1String("ordered")) numbered = a;
    ASSERT_NE(numbered, nullptr);
    numbered->trigger();
    EXPECT_TRUE(field->toPlainText().startsWith(QStringLiteral("1. alpha\n2. beta\n3. gamma"))) << field->toPlainText().toStdString();
    // The selection still covers the lines, so the command undoes itself.
    numbered->trigger();
    EXPECT_TRUE(field->toPlainText().startsWith(QStringLiteral("alpha\nbeta\ngamma"))) << field->toPlainText().toStdString();
    // The heading command reaches the source too.
    pane->formatDispatch().setHeading(2);
    EXPECT_TRUE(field->toPlainText().startsWith(QStringLiteral("## alpha\n## beta\n## gamma"))) << field->toPlainText().toStdString();
}

}  // namespace
}  // namespace skerrow::test
