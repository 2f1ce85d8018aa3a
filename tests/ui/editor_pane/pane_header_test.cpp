// The note's header in both layouts: the modern page's header and footer blocks (title edits,
// the metadata chips, Backspace into the title, the top margin, the layout switch on a live
// pane), the classic header bar's controls, the footer's link entries, and the names of every
// control in both languages.

#include "pane_fixture.h"

#include "qstring_printer.h"
#include "ui/editor_pane/pane_links_strip.h"
#include "widgets/editor/editor_header.h"
#include "widgets/editor/note_footer_component.h"
#include "widgets/editor/note_header_component.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

using namespace skerrow;
using namespace skerrow::test;

namespace {

// An owner that renames notes, as the home page does: the entry takes the new title.
struct RenamingHost final : PaneHost {
    std::shared_ptr<NoteEntry> note;
    QStringList renames;
    int changes = 0;
    void noteChanged() override { ++changes; }
    bool renamesTitles() const override { return true; }
    void titleRenamed(const QString& oldTitle, const QString& newTitle) override {
        renames << oldTitle + QStringLiteral(" -> ") + newTitle;
        if (note) note->setTitle(newTitle);
    }
};

AppSettings layoutSettings(const QString& layout, const QString& mode = QStringLiteral("wysiwyg")) {
    return AppSettings().copyWith({.previewMode = mode, .editorLayoutMode = layout});
}

QStringList textsOf(const std::vector<kit::NodePtr>& nodes) {
    QStringList out;
    for (const kit::NodePtr& n : nodes)
        if (n->hasText()) out << n->text()->text();
    return out;
}

const NoteHeaderNode* headerNodeOf(rich::RichDocEditor& editor) {
    if (editor.document().nodeCount() == 0) return nullptr;
    return dynamic_cast<const NoteHeaderNode*>(editor.document().nodeAt(0).get());
}

void click(QWidget* w) {
    // A block rebuilt after the last change shows its widget again with the next layout pass.
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->isVisible(); }, 2000)) << w->objectName().toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QApplication::processEvents();
}

}  // namespace

class PaneHeaderTest : public EditorPaneTest {
protected:
    std::unique_ptr<EditorPane> renamingPane(std::shared_ptr<NoteEntry> note, std::function<AppSettings()> settings) {
        renaming.note = note;
        EditorPane::Inputs in;
        in.host = &renaming;
        in.settings = std::move(settings);
        auto pane = std::make_unique<EditorPane>(std::move(note), in);
        pane->resize(900, 640);
        pane->show();
        run(pane->load());
        quiet(*pane);
        QApplication::processEvents();
        return pane;
    }
    NoteHeaderWidget* headerWidget(EditorPane& pane) {
        NoteHeaderComponentBuilder* b = pane.virtualBlocks().header();
        return b ? b->widget() : nullptr;
    }
    RenamingHost renaming;
};

TEST_F(PaneHeaderTest, TheModernPageOpensWithTheHeaderAndEndsWithTheFooter) {
    auto note = noteWith("Garden", {"alpha"});
    auto pane = renamingPane(note, [] { return layoutSettings("modern"); });
    rich::RichDocEditor& ed = *pane->richEditor();
    ASSERT_GE(ed.document().nodeCount(), 3);
    EXPECT_EQ(ed.document().nodeAt(0)->id(), kNoteHeaderNodeId);
    EXPECT_EQ(ed.document().nodeAt(ed.document().nodeCount() - 1)->id(), kNoteFooterNodeId);
    EXPECT_EQ(textsOf(ed.bodyNodes()), QStringList{"alpha"});
    // Neither block reaches the note's Markdown or its stored document.
    EXPECT_FALSE(pane->text().contains("Garden"));
    // The classic bar and the links strip stand aside: the page draws both itself.
    EXPECT_FALSE(pane->header()->isVisible());
    EXPECT_FALSE(pane->linksStrip()->isVisible());
    NoteHeaderWidget* header = headerWidget(*pane);
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->isVisible());
    EXPECT_EQ(header->titleField()->text(), "Garden");
    EXPECT_FALSE(header->titleField()->isReadOnly());
    // The header lines up with the body text.
    const QRectF body = ed.view().documentLayout().blockRect(ed.bodyNodes().front()->id());
    EXPECT_NEAR(ed.view().documentLayout().blockRect(kNoteHeaderNodeId).left(), body.left(), 0.5);
}

TEST_F(PaneHeaderTest, TheHeaderTitleRenamesOnEnterAndTheCaretGoesToTheBody) {
    auto note = noteWith("Old", {"alpha"});
    auto pane = renamingPane(note, [] { return layoutSettings("modern"); });
    NoteHeaderWidget* header = headerWidget(*pane);
    ASSERT_TRUE(header);
    QLineEdit* title = header->titleField();
    title->setFocus();
    title->selectAll();
    QTest::keyClicks(title, "New name");
    QTest::keyClick(title, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(renaming.renames, QStringList{"Old -> New name"});
    EXPECT_TRUE(pane->richEditor()->view().hasFocus());
    EXPECT_FALSE(pane->richEditor()->editorCaretSuppressed());
    const NoteHeaderNode* node = headerNodeOf(*pane->richEditor());
    ASSERT_TRUE(node);
    EXPECT_EQ(node->title(), "New name");
    // The same title again renames nothing.
    title->setFocus();
    EXPECT_TRUE(pane->richEditor()->editorCaretSuppressed());  // the body's caret hides meanwhile
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_EQ(renaming.renames.size(), 1);
    // Escape puts the title back.
    title->setFocus();
    QTest::keyClicks(title, " more");
    QTest::keyClick(title, Qt::Key_Escape);
    EXPECT_EQ(title->text(), "New name");
    EXPECT_EQ(renaming.renames.size(), 1);
}

TEST_F(PaneHeaderTest, BackspaceAtTheStartOfTheBodyPutsTheCaretAtTheEndOfTheTitle) {
    auto pane = renamingPane(noteWith("Heading", {"first", "second"}), [] { return layoutSettings("modern"); });
    rich::RichDocEditor& ed = *pane->richEditor();
    ed.view().setFocus();
    const QString first = ed.bodyNodes().front()->id();
    ed.composer().setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(first, 0)));
    QTest::keyClick(&ed.view(), Qt::Key_Backspace);
    QApplication::processEvents();
    QLineEdit* title = headerWidget(*pane)->titleField();
    EXPECT_TRUE(title->hasFocus());
    EXPECT_EQ(title->cursorPosition(), int(QStringLiteral("Heading").size()));
    EXPECT_EQ(textsOf(ed.bodyNodes()), (QStringList{"first", "second"}));  // nothing was deleted
}

TEST_F(PaneHeaderTest, TheChipsSwitchPinAndHiddenAndTheHeaderFollows) {
    auto note = noteWith("Chips", {"alpha"});
    auto pane = renamingPane(note, [] { return layoutSettings("modern"); });
    NoteHeaderWidget* header = headerWidget(*pane);
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->lockButton()->isVisible());  // a vault note can have its own password
    EXPECT_FALSE(header->backlinksButton()->isVisible());  // no note links here
    ASSERT_FALSE(note->meta.pinned);
    click(header->pinButton());
    EXPECT_TRUE(note->meta.pinned);
    EXPECT_TRUE(headerNodeOf(*pane->richEditor())->fields().pinned);
    EXPECT_TRUE(headerWidget(*pane)->pinButton()->isChecked());
    click(headerWidget(*pane)->pinButton());
    EXPECT_FALSE(note->meta.pinned);
    EXPECT_FALSE(headerWidget(*pane)->pinButton()->isChecked());
    click(headerWidget(*pane)->hiddenButton());
    EXPECT_TRUE(note->meta.hidden);
    EXPECT_TRUE(headerNodeOf(*pane->richEditor())->fields().hidden);
    EXPECT_TRUE(headerWidget(*pane)->hiddenButton()->isChecked());
    EXPECT_GT(renaming.changes, 0);
}

TEST_F(PaneHeaderTest, TheHeaderLeavesRoomAboveOnAContinuousPageAndNoneOnAFixedSheet) {
    auto pane = renamingPane(noteWith("Margin", {"alpha"}), [] { return layoutSettings("modern"); });
    EXPECT_GT(pane->virtualBlocks().header()->inputs().topMargin, 0);
    AppSettings fixed = layoutSettings("modern").copyWith({.pageSizeMode = "fixed"});
    auto sheet = renamingPane(noteWith("Sheet", {"alpha"}), [fixed] { return fixed; });
    EXPECT_EQ(sheet->virtualBlocks().header()->inputs().topMargin, 0);
}

TEST_F(PaneHeaderTest, SwitchingTheLayoutOnALivePaneMovesTheTitleBetweenPageAndBar) {
    auto layout = std::make_shared<QString>("modern");
    auto pane = renamingPane(noteWith("Switch", {"alpha"}), [layout] { return layoutSettings(*layout); });
    ASSERT_TRUE(headerNodeOf(*pane->richEditor()));
    *layout = "classic";
    pane->relayout();
    QApplication::processEvents();
    ASSERT_TRUE(pane->richEditor());
    EXPECT_FALSE(headerNodeOf(*pane->richEditor()));
    EXPECT_NE(pane->richEditor()->document().nodeAt(pane->richEditor()->document().nodeCount() - 1)->id(), kNoteFooterNodeId);
    EXPECT_EQ(textsOf(pane->richEditor()->bodyNodes()), QStringList{"alpha"});
    EXPECT_TRUE(pane->header()->isVisible());
    EXPECT_EQ(pane->titleField()->text(), "Switch");
    *layout = "modern";
    pane->relayout();
    QApplication::processEvents();
    EXPECT_TRUE(headerNodeOf(*pane->richEditor()));
    EXPECT_FALSE(pane->header()->isVisible());
}

TEST_F(PaneHeaderTest, TheClassicBarsControlsActOnTheNote) {
    auto note = noteWith("Bar", {"alpha"});
    auto pane = renamingPane(note, [] { return layoutSettings("classic"); });
    EditorHeader* bar = pane->header();
    ASSERT_TRUE(bar->isVisible());
    // The classic page has neither header nor footer block, nor their builders.
    EXPECT_EQ(pane->richEditor()->bodyNodes().size(), std::size_t(pane->richEditor()->document().nodeCount()));
    EXPECT_FALSE(pane->richEditor()->configuration().headerNode);
    EXPECT_FALSE(pane->richEditor()->configuration().footerNode);
    EXPECT_TRUE(pane->richEditor()->configuration().virtualBlockBuilders.empty());
    EXPECT_FALSE(bar->previewButton()->isVisible());  // rich mode has no preview
    EXPECT_TRUE(bar->printButton()->isVisible());
    click(bar->pinButton());
    EXPECT_TRUE(note->meta.pinned);
    EXPECT_TRUE(bar->pinButton()->isChecked());
    // The bar hides itself in a pane of 500 or less.
    pane->resize(500, 600);
    QApplication::processEvents();
    EXPECT_FALSE(bar->isVisible());
    pane->resize(501, 600);
    QApplication::processEvents();
    EXPECT_TRUE(bar->isVisible());
}

TEST_F(PaneHeaderTest, TheClassicBarsPreviewSwitchShowsThePreviewAndFocusesTheSourceWhenOff) {
    auto pane = paneFor(newNote("Preview"), layoutSettings("classic", "markdown"));
    EditorHeader* bar = pane->header();
    ASSERT_TRUE(bar->previewButton()->isVisible());
    click(bar->previewButton());
    EXPECT_TRUE(pane->markdownPreviewVisible());
    EXPECT_TRUE(bar->previewButton()->isChecked());
    // The toolbar's switch and the bar's agree.
    pane->toggleMarkdownPreview();
    EXPECT_FALSE(bar->previewButton()->isChecked());
    click(bar->previewButton());
    ASSERT_TRUE(pane->markdownPreviewVisible());
    pane->window()->activateWindow();
    click(bar->previewButton());
    EXPECT_FALSE(pane->markdownPreviewVisible());
    QApplication::processEvents();
    EXPECT_TRUE(pane->sourceEdit()->hasFocus());
}

TEST_F(PaneHeaderTest, EveryHeaderControlHasANameInBothLanguages) {
    for (const char* locale : {"en", "zh"}) {
        ScopedLocalization lang(QString::fromLatin1(locale));
        const bool zh = QLatin1String(locale) == QLatin1String("zh");
        for (const char* layout : {"modern", "classic"}) {
            const QString l = QString::fromLatin1(layout);
            auto pane = renamingPane(noteWith("Named", {"alpha"}), [l] { return layoutSettings(l); });
            QWidget* root = l == "modern" ? static_cast<QWidget*>(headerWidget(*pane)) : pane->header();
            ASSERT_TRUE(root) << layout;
            int named = 0;
            for (QWidget* w : root->findChildren<QWidget*>()) {
                if (!w->isVisibleTo(root)) continue;
                if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLineEdit*>(w) && !qobject_cast<QPlainTextEdit*>(w)) continue;
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
                ASSERT_TRUE(a);
                const QString name = a->text(QAccessible::Name).trimmed();
                EXPECT_FALSE(name.isEmpty()) << locale << " " << layout << " " << w->objectName().toStdString();
                ++named;
            }
            EXPECT_GE(named, 5) << layout;
            QToolButton* pin = l == "modern" ? headerWidget(*pane)->pinButton() : pane->header()->pinButton();
            EXPECT_EQ(pin->accessibleName(), zh ? QStringLiteral("置顶") : QStringLiteral("Pinned"));
        }
    }
}

// The footer's entries open their note; a missing note is shown struck through and opens
// nothing (rather than some other note).
TEST(NoteFooterWidget, AnEntryOpensItsNoteAndAMissingOneNothing) {
    ScopedLocalization lang(QStringLiteral("en"));
    std::vector<BacklinkEntry> opened;
    NoteFooterInputs in;
    in.openLink = [&](const BacklinkEntry& e) { opened.push_back(e); };
    NoteFooterWidget footer;
    footer.setInputs(std::make_shared<const NoteFooterInputs>(in));
    footer.setLinks({{"a", "Alpha", QStringLiteral("see here"), std::nullopt, true}},
                    {{"b", "Beta", std::nullopt, std::nullopt, true}, {"gone", "gone", std::nullopt, std::nullopt, false}});
    footer.show();
    QStringList names;
    QToolButton* alpha = nullptr;
    QToolButton* gone = nullptr;
    for (QToolButton* b : footer.findChildren<QToolButton*>()) {
        names << b->accessibleName();
        if (b->text() == "Alpha") alpha = b;
        if (b->text() == "gone") gone = b;
    }
    EXPECT_EQ(names, (QStringList{"Alpha — see here", "Beta", "gone (missing)"}));
    ASSERT_TRUE(alpha && gone);
    QTest::mouseClick(alpha, Qt::LeftButton);
    QTest::mouseClick(gone, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().noteId, "a");
    footer.setLinks({}, {});
    EXPECT_TRUE(footer.findChildren<QToolButton*>().isEmpty());
}
