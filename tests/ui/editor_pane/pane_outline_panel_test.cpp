// The pane's outline panel: the toolbar's Outline entry shows it as a 280-wide column in a
// window wider than 900 and as a drawer at 900 and below; a heading tap jumps (source mode:
// the caret to the heading, the preview hidden first; rich mode: the editor to the heading
// block, empty headings not counted); the active row follows the source caret; the drawer
// closes on a tap, beside it, and when the window widens. Ctrl+Shift+D in the rich page opens
// the sticker picker as the Insert menu does; Ctrl+; the toolbox, whose tabs act on the note.

#include "pane_fixture.h"

#include "qstring_printer.h"
#include "services/session/note_catalogue.h"
#include "services/session/open_notes.h"
#include "ui/editor_pane/pane_side_panel.h"
#include "ui/editor_pane/pane_toolbar.h"
#include "ui/editor_pane/source_mode.h"
#include "widgets/tag_quick_popover.h"
#include "widgets/toolbar/mini_md_toolbar.h"
#include "widgets/toolbox/tabs/add_tag_dialog.h"
#include "widgets/toolbox/tabs/outline_tab.h"
#include "widgets/toolbox/tabs/properties_tab.h"
#include "widgets/toolbox/toolbox_controller.h"
#include "widgets/toolbox/toolbox_drawer.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QKeyEvent>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace skerrow;
using namespace skerrow::test;

namespace {

// A block document of headings ("#", "##" ... before the text) and paragraphs.
json::Object outlineDoc(const QStringList& lines) {
    json::Object map = docMap(lines);
    json::Object& blocks = map["blocks"].as_object();
    for (auto& [id, value] : blocks) {
        json::Object& block = value.as_object();
        json::Object& content = block["content"].as_object();
        QString text = json::getString(content, "text");
        int level = 0;
        while (level < text.size() && text.at(level) == QLatin1Char('#')) ++level;
        if (level == 0) continue;
        block["type"] = "heading";
        json::Object attrs;
        attrs["level"] = level;
        block["attrs"] = std::move(attrs);
        content["text"] = json::str(text.mid(level).trimmed());
    }
    return map;
}

const QString kSource = QStringLiteral("# Title\n\nintro\n\n## First\n\nbody one\n\n## Second\n\nbody two\n\n### Deeper\n\nend\n");

void settleFrames() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

// Counts the presses of one key that came up to the window: no widget inside took them.
class KeyCounter : public QObject {
public:
    KeyCounter(QWidget& window, Qt::Key key, int& count) : window_(window), key_(key), count_(count) {
        window.installEventFilter(this);
    }
    ~KeyCounter() override { window_.removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key_)
            ++count_;
        return false;
    }

private:
    QWidget& window_;
    Qt::Key key_;
    int& count_;
};

}  // namespace

class PaneOutlinePanelTest : public EditorPaneTest {
protected:
    std::unique_ptr<EditorPane> paneIn(QWidget& window, std::shared_ptr<NoteEntry> note, const QString& mode, int width) {
        settings_ = AppSettings().copyWith({.previewMode = mode, .editorLayoutMode = QStringLiteral("modern")});
        EditorPane::Inputs in;
        in.session = paneSession();
        in.host = &host;
        in.settings = [this] { return settings_; };
        in.paneCommand = [this](const QString& id) {
            commands << id;
            return id == QLatin1String("pane.openStickerPanel");
        };
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto pane = std::make_unique<EditorPane>(std::move(note), in, &window);
        layout->addWidget(pane.get());
        window.resize(width, 640);
        window.show();
        run(pane->load());
        quiet(*pane);
        settleFrames();
        return pane;
    }
    std::shared_ptr<NoteEntry> plainNote(const QString& text) {
        return std::make_shared<NoteEntry>(tmp_.file(QStringLiteral("plain.md")), NoteMeta(QStringLiteral("Plain"), false, NoteKind::note, 0, {}),
                                           text);
    }
    static void chooseOutline(EditorPane& pane) {
        for (QAction* a : pane.toolbar()->widget()->moreMenu()->actions())
            if (a->data().toString() == QLatin1String("outline")) {
                a->trigger();
                settleFrames();
                return;
            }
        ADD_FAILURE() << "no Outline entry";
    }
    static QStringList rows(OutlinePanel* panel) {
        QStringList out;
        if (!panel) return out;
        for (const OutlineRowInfo& r : panel->outlineRows()) out << r.text + (r.active ? QStringLiteral("*") : QString());
        return out;
    }
    void advance(qint64 ms) {
        for (qint64 t = 0; t < ms; t += 20) {
            clock_->advance(20);
            drain(2);
        }
    }
    static QString textAtCaret(EditorPane& pane) {
        const std::optional<kit::DocumentSelection> sel = pane.richEditor()->composer().selection();
        if (!sel) return QString();
        for (const kit::NodePtr& n : pane.richEditor()->bodyNodes())
            if (n->id() == sel->extent.nodeId) return n->hasText() ? QString(n->text()->text()) : QString();
        return QString();
    }
    // A click on the text of the panel's outline row.
    static void tapRow(OutlinePanel* panel, int row) {
        OutlineRowsView* list = panel->outlineList();
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 20, r.center().y()));
        settleFrames();
    }

    AppSettings settings_;
    QStringList commands;

    TempDir tmp_;
};

TEST_F(PaneOutlinePanelTest, AWideWindowShowsTheColumnWhoseHeadingsMoveTheCaret) {
    ScopedLocalization lang(QStringLiteral("en"));
    QWidget window;
    auto pane = paneIn(window, plainNote(kSource), QStringLiteral("markdown"), 901);
    PaneSidePanel* side = pane->sidePanel();
    EXPECT_FALSE(side->column()->isVisible());
    chooseOutline(*pane);
    ASSERT_TRUE(side->sideColumnFlag());
    EXPECT_TRUE(side->column()->isVisible());
    EXPECT_EQ(side->column()->width(), 280);
    EXPECT_FALSE(side->drawerOpen());
    OutlinePanel* panel = side->panel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(rows(panel), (QStringList{"Title*", "First", "Second", "Deeper"}));
    // A heading tap: the caret at its line and the field focused.
    tapRow(panel, 2);
    const int second = int(kSource.indexOf(QStringLiteral("## Second")));
    EXPECT_EQ(pane->sourceEdit()->textCursor().position(), second);
    EXPECT_TRUE(pane->sourceEdit()->hasFocus());
    EXPECT_EQ(rows(panel), (QStringList{"Title", "First", "Second*", "Deeper"}));
    // The active row follows the caret.
    QTextCursor c = pane->sourceEdit()->textCursor();
    c.setPosition(int(kSource.indexOf(QStringLiteral("end"))));
    pane->sourceEdit()->setTextCursor(c);
    EXPECT_EQ(rows(panel), (QStringList{"Title", "First", "Second", "Deeper*"}));
    // An edit reaches the panel with the outline's refresh after the pause.
    c.movePosition(QTextCursor::End);
    pane->sourceEdit()->setTextCursor(c);
    pane->sourceEdit()->insertPlainText(QStringLiteral("\n## Added\n"));
    advance(PaneOutline::kSourceRefreshMs + 10);
    settleFrames();
    EXPECT_EQ(rows(side->panel()), (QStringList{"Title", "First", "Second", "Deeper", "Added*"}));
    // The Outline entry again, then the close button: the column goes.
    chooseOutline(*pane);
    EXPECT_FALSE(side->column()->isVisible());
    chooseOutline(*pane);
    ASSERT_TRUE(side->panel());
    side->panel()->closeButton()->click();
    settleFrames();
    EXPECT_FALSE(side->sideColumnFlag());
    EXPECT_FALSE(side->column()->isVisible());
    EXPECT_EQ(side->tab(), SideBarTab::outline);
}

TEST_F(PaneOutlinePanelTest, AtNineHundredTheOutlineIsADrawerThatGivesThePageBack) {
    ScopedLocalization lang(QStringLiteral("en"));
    QWidget window;
    auto pane = paneIn(window, plainNote(kSource), QStringLiteral("markdown"), 900);
    PaneSidePanel* side = pane->sidePanel();
    chooseOutline(*pane);
    EXPECT_FALSE(side->column()->isVisible());
    ASSERT_TRUE(side->drawerOpen());
    ASSERT_TRUE(side->panel());
    EXPECT_TRUE(side->drawer()->isVisible());
    EXPECT_EQ(side->panel()->width(), PaneSidePanel::kDrawerWidth);
    EXPECT_EQ(side->panel()->mapTo(pane.get(), QPoint()).x() + side->panel()->width(), side->drawer()->geometry().right() + 1);
    // A heading tap jumps and closes the drawer after the frame.
    tapRow(side->panel(), 1);
    EXPECT_FALSE(side->drawerOpen());
    EXPECT_FALSE(side->drawer()->isVisible());
    EXPECT_EQ(pane->sourceEdit()->textCursor().position(), int(kSource.indexOf(QStringLiteral("## First"))));
    // A press beside the panel closes it too.
    chooseOutline(*pane);
    ASSERT_TRUE(side->drawerOpen());
    QTest::mouseClick(side->drawer(), Qt::LeftButton, {}, QPoint(10, 10));
    settleFrames();
    EXPECT_FALSE(side->drawerOpen());
    // Widening the window with the drawer open: the drawer goes, no column without the flag.
    chooseOutline(*pane);
    ASSERT_TRUE(side->drawerOpen());
    window.resize(1200, 640);
    settleFrames();
    EXPECT_FALSE(side->drawerOpen());
    EXPECT_FALSE(side->drawer()->isVisible());
    EXPECT_FALSE(side->column()->isVisible());
    chooseOutline(*pane);
    EXPECT_TRUE(side->column()->isVisible());
    // Narrowing keeps the flag but shows no column; the drawer opens only when asked.
    window.resize(700, 640);
    settleFrames();
    EXPECT_TRUE(side->sideColumnFlag());
    EXPECT_FALSE(side->column()->isVisible());
    EXPECT_FALSE(side->panel());
}

TEST_F(PaneOutlinePanelTest, AJumpInTheSourceHidesThePreviewFirst) {
    ScopedLocalization lang(QStringLiteral("en"));
    QWidget window;
    auto pane = paneIn(window, plainNote(kSource), QStringLiteral("markdown"), 1000);
    pane->toggleMarkdownPreview();
    ASSERT_TRUE(pane->markdownPreviewVisible());
    const int deeper = int(kSource.indexOf(QStringLiteral("### Deeper")));
    pane->meta().jumpToHeading(deeper);
    EXPECT_FALSE(pane->markdownPreviewVisible());
    settleFrames();
    EXPECT_EQ(pane->sourceEdit()->textCursor().position(), deeper);
    EXPECT_TRUE(pane->sourceEdit()->hasFocus());
    // An offset past the end is held to the text's end.
    pane->meta().jumpToHeading(100000);
    EXPECT_EQ(pane->sourceEdit()->textCursor().position(), pane->sourceEdit()->toPlainText().size());
}

TEST_F(PaneOutlinePanelTest, RichModeJumpsToTheHeadingBlockByItsPlaceInTheOutline) {
    ScopedLocalization lang(QStringLiteral("en"));
    QWidget window;
    QStringList lines;
    lines << QStringLiteral("# Alpha");
    for (int i = 0; i < 40; ++i) lines << QStringLiteral("filler %1").arg(i);
    lines << QStringLiteral("##");  // an empty heading: not in the outline
    for (int i = 0; i < 40; ++i) lines << QStringLiteral("more %1").arg(i);
    lines << QStringLiteral("## Beta");
    for (int i = 0; i < 20; ++i) lines << QStringLiteral("tail %1").arg(i);
    auto note = newNote(QStringLiteral("Rich"));
    notes().savePrimaryJsonDebounced(outlineDoc(lines), note, note->id());
    run(notes().flushPrimaryJson(note->id()));
    notes().clearAllPrimaryJsonCache();
    auto pane = paneIn(window, note, QStringLiteral("wysiwyg"), 1000);
    ASSERT_TRUE(pane->richEditor());
    const auto& headings = pane->outline().headings();
    ASSERT_EQ(headings.size(), 2u);
    EXPECT_EQ(headings[1].text, "Beta");
    // The command shows the column in rich mode too.
    EXPECT_TRUE(pane->runPaneCommand(QStringLiteral("pane.outline")));
    settleFrames();
    ASSERT_TRUE(pane->sidePanel()->panel());
    EXPECT_EQ(rows(pane->sidePanel()->panel()), (QStringList{"Alpha*", "Beta"}));
    tapRow(pane->sidePanel()->panel(), 1);
    pane->richEditor()->flushAfterFrame();
    advance(400);
    settleFrames();
    EXPECT_EQ(textAtCaret(*pane), "Beta");
    EXPECT_GT(pane->richEditor()->view().verticalScrollBar()->value(), 0);
    // An offset that names no heading changes nothing.
    pane->meta().jumpToHeading(3);
    pane->richEditor()->flushAfterFrame();
    advance(400);
    EXPECT_EQ(textAtCaret(*pane), "Beta");
    run(pane->flushSaveChainAsync());
}

// Ctrl+Shift+D is the window's Duplicate: the rich page leaves it alone (the sticker picker
// is on the Insert menu), and so does the source field.
TEST_F(PaneOutlinePanelTest, CtrlShiftDIsLeftToTheWindowsDuplicate) {
    QWidget window;
    auto pane = paneIn(window, noteWith(QStringLiteral("Stickers"), {QStringLiteral("text")}), QStringLiteral("wysiwyg"), 1000);
    ASSERT_TRUE(pane->richEditor());
    QApplication::setActiveWindow(&window);
    pane->richEditor()->view().setFocus();
    settleFrames();
    int reachedWindow = 0;
    KeyCounter counter(window, Qt::Key_D, reachedWindow);
    QTest::keyClick(&pane->richEditor()->view(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    settleFrames();
    EXPECT_EQ(commands.count(QStringLiteral("pane.openStickerPanel")), 0);
    EXPECT_EQ(reachedWindow, 1);
    // Nor from the source field.
    settings_.previewMode = QStringLiteral("markdown");
    run(pane->setNote(noteWith(QStringLiteral("Other"), {QStringLiteral("x")})));
    settleFrames();
    pane->sourceEdit()->setFocus();
    QTest::keyClick(pane->sourceEdit(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    settleFrames();
    EXPECT_EQ(commands.count(QStringLiteral("pane.openStickerPanel")), 0);
}

TEST_F(PaneOutlinePanelTest, CtrlSemicolonTogglesTheToolboxWhoseOutlineJumps) {
    ScopedLocalization lang(QStringLiteral("en"));
    QWidget window;
    QStringList lines{QStringLiteral("# Top")};
    for (int i = 0; i < 60; ++i) lines << QStringLiteral("line %1").arg(i);
    lines << QStringLiteral("## Bottom") << QStringLiteral("end");
    auto note = newNote(QStringLiteral("Box"));
    notes().savePrimaryJsonDebounced(outlineDoc(lines), note, note->id());
    run(notes().flushPrimaryJson(note->id()));
    notes().clearAllPrimaryJsonCache();
    auto pane = paneIn(window, note, QStringLiteral("wysiwyg"), 1000);
    ASSERT_TRUE(pane->richEditor());
    ToolboxDrawer* drawer = pane->toolboxDrawer();
    QApplication::setActiveWindow(&window);
    pane->richEditor()->view().setFocus();
    settleFrames();
    QTest::keyClick(&pane->richEditor()->view(), Qt::Key_Semicolon, Qt::ControlModifier);
    drawer->finishAnimation();
    settleFrames();
    ASSERT_TRUE(pane->toolbox()->isOpen());
    EXPECT_TRUE(drawer->isVisible());
    EXPECT_EQ(drawer->shownTab(), 0);
    // The outline tab's heading row takes the editor to the heading.
    QStringList texts;
    for (const OutlineRowInfo& r : drawer->outlineTab()->headingRows()) texts << r.text;
    ASSERT_EQ(texts, (QStringList{"Top", "Bottom"}));
    {
        OutlineRowsView* list = drawer->outlineTab()->headingList();
        const QRect r = list->visualRect(list->model()->index(1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 20, r.center().y()));
        settleFrames();
    }
    pane->richEditor()->flushAfterFrame();
    advance(400);
    settleFrames();
    EXPECT_EQ(textAtCaret(*pane), "Bottom");
    // The rich page has no caret offset of its own: the heading jumped to is the active row.
    QStringList active;
    for (const OutlineRowInfo& r : drawer->outlineTab()->headingRows()) active << r.text + (r.active ? "*" : "");
    EXPECT_EQ(active, (QStringList{"Top", "Bottom*"}));
    // The properties tab: the kind and the title reach the note.
    pane->toolbox()->openProperties();
    drawer->finishAnimation();
    settleFrames();
    ASSERT_TRUE(drawer->propertiesTab()->kindButton());
    drawer->propertiesTab()->kindButton()->menu()->actions().at(5)->trigger();  // Journal
    EXPECT_EQ(note->meta.kind, NoteKind::journal);
    settleFrames();
    drawer->titleField()->setText(QStringLiteral("Renamed box"));
    emit drawer->titleField()->editingFinished();
    EXPECT_EQ(note->title(), "Renamed box");
    // Ctrl+; again closes it.
    pane->richEditor()->view().setFocus();
    QTest::keyClick(&pane->richEditor()->view(), Qt::Key_Semicolon, Qt::ControlModifier);
    drawer->finishAnimation();
    EXPECT_FALSE(pane->toolbox()->isOpen());
    EXPECT_FALSE(drawer->isVisible());
    // A pane of 500 keeps it open; 499 closes it after the frame.
    pane->toggleToolbox();
    window.resize(500, 640);
    settleFrames();
    EXPECT_TRUE(pane->toolbox()->isOpen());
    window.resize(499, 640);
    EXPECT_TRUE(pane->toolbox()->isOpen());
    settleFrames();
    EXPECT_FALSE(pane->toolbox()->isOpen());
    run(pane->flushSaveChainAsync());
}

// A vault note's list entry holds no text: the count comes from the editor's text, and follows
// an edit once the outline has taken it.
TEST_F(PaneOutlinePanelTest, TheInfoTabCountsTheCharactersTheEditorHolds) {
    ScopedLocalization lang(QStringLiteral("en"));
    QWidget window;
    auto note = newNote(QStringLiteral("Counted"));
    notes().savePrimaryJsonDebounced(outlineDoc({QStringLiteral("# Head"), QStringLiteral("twelve chars")}), note, note->id());
    run(notes().flushPrimaryJson(note->id()));
    notes().clearAllPrimaryJsonCache();
    ASSERT_TRUE(note->text.isEmpty());
    auto pane = paneIn(window, note, QStringLiteral("markdown"), 1000);
    chooseOutline(*pane);
    OutlinePanel* panel = pane->sidePanel()->panel();
    ASSERT_TRUE(panel);
    const QString source = pane->sourceEdit()->toPlainText();
    ASSERT_FALSE(source.isEmpty());
    EXPECT_TRUE(panel->infoLines().contains(QStringLiteral("Word Count (Est): %1").arg(source.size()))) << panel->infoLines().join(" | ").toStdString();
    pane->sourceEdit()->moveCursor(QTextCursor::End);
    pane->sourceEdit()->insertPlainText(QStringLiteral(" more"));
    advance(PaneOutline::kSourceRefreshMs + 50);
    settleFrames();
    panel = pane->sidePanel()->panel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->infoLines().contains(QStringLiteral("Word Count (Est): %1").arg(source.size() + 5))) << panel->infoLines().join(" | ").toStdString();
    run(pane->flushSaveChainAsync());
}

TEST_F(PaneOutlinePanelTest, InSourceModeTheToolboxDoesNotOpen) {
    QWidget window;
    auto pane = paneIn(window, plainNote(kSource), QStringLiteral("markdown"), 1000);
    pane->toggleToolbox();
    EXPECT_FALSE(pane->toolbox()->isOpen());
    pane->sourceEdit()->setFocus();
    QTest::keyClick(pane->sourceEdit(), Qt::Key_Semicolon, Qt::ControlModifier);
    settleFrames();
    EXPECT_FALSE(pane->toolbox()->isOpen());
    EXPECT_FALSE(pane->toolboxDrawer()->isVisible());
}

TEST_F(PaneOutlinePanelTest, AnotherNoteBringsItsOwnOutlineAndProperties) {
    ScopedLocalization lang(QStringLiteral("en"));
    QWidget window;
    auto pane = paneIn(window, plainNote(kSource), QStringLiteral("markdown"), 1000);
    chooseOutline(*pane);
    ASSERT_TRUE(pane->sidePanel()->panel());
    pane->sidePanel()->panel()->tabButton(SideBarTab::info)->click();
    auto other = std::make_shared<NoteEntry>(tmp_.file(QStringLiteral("other.md")),
                                             NoteMeta(QStringLiteral("Other"), false, NoteKind::note, 0, {}), QStringLiteral("# Only\n\ntext\n"));
    run(pane->setNote(other));
    settleFrames();
    OutlinePanel* panel = pane->sidePanel()->panel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(rows(panel), QStringList{"Only*"});
    EXPECT_TRUE(panel->infoLines().contains("Title: Other"));
    EXPECT_EQ(panel->currentTab(), SideBarTab::outline);  // made afresh on the pane's tab
    // The toolbox's properties follow too.
    settings_.previewMode = QStringLiteral("wysiwyg");
    run(pane->setNote(plainNote(QStringLiteral("# Rich\n\nbody\n"))));
    settleFrames();
    pane->openToolboxProperties();  // the properties page is built when it first shows
    pane->toolboxDrawer()->finishAnimation();
    ASSERT_TRUE(pane->toolboxDrawer()->titleField());
    EXPECT_EQ(pane->toolboxDrawer()->titleField()->text(), "Plain");
    run(pane->flushSaveChainAsync());
}

TEST_F(PaneOutlinePanelTest, TheAddChipOfThePropertiesAddsATagThroughTheAddTagDialog) {
    ScopedLocalization lang(QStringLiteral("en"));
    QWidget window;
    auto note = noteWith(QStringLiteral("Tagged"), {QStringLiteral("text")});
    auto pane = paneIn(window, note, QStringLiteral("wysiwyg"), 1000);
    pane->toolbox()->openProperties();
    pane->toolboxDrawer()->finishAnimation();
    settleFrames();
    PropertiesTab* tab = pane->toolboxDrawer()->propertiesTab();
    ASSERT_TRUE(tab && tab->addTagButton());
    EXPECT_EQ(tab->addTagButton()->accessibleName(), "Add tag");
    tab->addTagButton()->click();
    settleFrames();
    AddTagDialog* dialog = tab->addTagDialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    QTest::keyClicks(dialog->input(), QStringLiteral("  alpha "));
    QTest::keyClick(dialog->input(), Qt::Key_Return);
    settleFrames();
    EXPECT_EQ(note->meta.legacyTags(), QStringList{"alpha"});
    EXPECT_TRUE(note->dirty);
    EXPECT_FALSE(tab->addTagDialog() && tab->addTagDialog()->isVisible());
    // The properties show the new tag, with its remove button.
    ASSERT_EQ(pane->toolboxDrawer()->propertiesTab()->tagRemoveButtons().size(), 1);
    EXPECT_EQ(pane->toolboxDrawer()->propertiesTab()->tagRemoveButtons().at(0)->accessibleName(), "Remove tag alpha");
    run(pane->flushSaveChainAsync());
}

// The panel's pin switch is an edit of the index alone: the open note is shown unsaved at once
// (the open-notes model is told, not only asked later) and saved once its metadata save lands.
TEST_F(PaneOutlinePanelTest, APinFromThePanelShowsTheOpenNoteUnsavedUntilItsSaveLands) {
    QWidget window;
    auto note = noteWith(QStringLiteral("Pinned here"), {QStringLiteral("text")});
    const NoteId id = note->noteId();
    OpenNotes& open = (*session_)->openNotes();
    OpenNotes::Hold hold = open.hold(id, [&] { return note; });
    ASSERT_EQ(hold.entry(), note);
    auto pane = paneIn(window, note, QStringLiteral("markdown"), 901);
    chooseOutline(*pane);
    OutlinePanel* panel = pane->sidePanel()->panel();
    ASSERT_TRUE(panel && panel->pinChip());
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return !open.isDirty(id); }, 100, 10000));
    QList<NoteId> told;
    const int listening = open.subscribe([&](const NoteId& n) { told << n; });
    panel->pinChip()->click();
    EXPECT_TRUE(note->meta.pinned);
    EXPECT_TRUE(told.contains(id));
    EXPECT_TRUE(open.isDirty(id));
    told.clear();
    // The owner's save (this owner makes none): the catalogue's metadata save of the entry.
    EXPECT_TRUE(run((*session_)->notes().saveEntryMetadata(note)));
    EXPECT_FALSE(open.isDirty(id));
    EXPECT_TRUE(told.contains(id));
    EXPECT_TRUE(repo_->findRecord(id.toString())->pinned);
    open.unsubscribe(listening);
    settleFrames();
}

TEST_F(PaneOutlinePanelTest, TheBacklinkCountOpensTheLinksOfEitherMode) {
    ScopedLocalization lang(QStringLiteral("en"));
    QWidget window;
    auto pane = paneIn(window, plainNote(kSource), QStringLiteral("markdown"), 1000);
    pane->backlinkCount()->click();
    settleFrames();
    EXPECT_TRUE(pane->sidePanel()->sideColumnFlag());
    EXPECT_EQ(pane->sidePanel()->tab(), SideBarTab::backlinks);
    ASSERT_TRUE(pane->sidePanel()->panel());
    EXPECT_EQ(pane->sidePanel()->panel()->currentTab(), SideBarTab::backlinks);
    EXPECT_FALSE(pane->toolbox()->isOpen());
    // At 900 or narrower the flag is set but the column waits for the drawer.
    QWidget narrow;
    auto other = paneIn(narrow, plainNote(kSource), QStringLiteral("markdown"), 900);
    other->backlinkCount()->click();
    settleFrames();
    EXPECT_TRUE(other->sidePanel()->sideColumnFlag());
    EXPECT_FALSE(other->sidePanel()->column()->isVisible());
    EXPECT_FALSE(other->sidePanel()->drawerOpen());
    // Rich mode: the toolbox on its links tab.
    settings_.previewMode = QStringLiteral("wysiwyg");
    run(pane->setNote(noteWith(QStringLiteral("Linked"), {QStringLiteral("x")})));
    settleFrames();
    pane->backlinkCount()->click();
    pane->toolboxDrawer()->finishAnimation();
    EXPECT_TRUE(pane->toolbox()->isOpen());
    EXPECT_EQ(pane->toolbox()->tabIndex(), ToolboxController::links);
    EXPECT_EQ(pane->toolboxDrawer()->shownTab(), ToolboxController::links);
    run(pane->flushSaveChainAsync());
}
