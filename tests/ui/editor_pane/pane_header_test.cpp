// The note's header in both layouts: the modern page's header and footer blocks (title edits,
// the metadata chips, Backspace into the title, the top margin, the layout switch on a live
// pane), its cover picture stored in a real vault (a picked file, a pasted web address served
// on loopback, dropped bytes, the armed removal), its kind menu, the metadata row's fade and
// pin, the classic header bar's controls, the footer's link entries, and the names of every
// control in both languages.

#include "pane_fixture.h"
#include "pane_pictures.h"

#include "loopback_server.h"
#include "main/home_pane_host.h"
#include "qstring_printer.h"
#include "quiet_dialogs.h"
#include "core/secure_temp_manager.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/pane_links_strip.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/editor/editor_header.h"
#include "widgets/editor/note_footer_component.h"
#include "widgets/editor/note_header/note_header_component.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QNetworkProxy>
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

// An owner over the real vault, as the home page's: attachments go into the store and come
// back from it; a changed note is saved at once; a kind is written into the index (where the
// home page writes it too) and kept in the list of kinds told.
struct VaultHost final : PaneHost {
    std::weak_ptr<VaultSession> session;
    EditorPane* pane = nullptr;
    QList<NoteKind> kinds;
    int changes = 0;
    void noteChanged() override {
        ++changes;
        if (pane) pane->flushMetaChange();
    }
    bool kindChanged(NoteKind kind) override {
        kinds << kind;
        EncryptedRepo::MutatorList list;
        list.emplace_back(pane->note().id(), [name = noteKindName(kind)](IndexRecord& r) { r.kind = name; });
        auto writing = session.lock()->storeShared()->batchUpdateMeta(std::move(list), true);
        Q_UNUSED(writing);
        return true;
    }
    // Pasted and downloaded bytes are staged in the session's own folder, as the home page's are.
    std::shared_ptr<SecureTempManager> stagingFolder() override {
        const std::shared_ptr<VaultSession> s = session.lock();
        return s ? s->tempFilesShared() : nullptr;
    }
    QCoro::Task<std::optional<QString>> importAttachment(QString path) override {
        auto importing = importFileAsAttachment(session, pane->note().id(), std::move(path));
        co_return co_await std::move(importing);
    }
    QCoro::Task<std::optional<QByteArray>> loadAttachment(QString resourceId) override {
        auto loading = loadNoteAttachment(session, pane->note().id(), std::move(resourceId));
        co_return co_await std::move(loading);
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

QAction* menuAction(const EditorHeader& bar, const char* value) {
    for (QAction* a : bar.moreMenu()->actions())
        if (a->data().toString() == QLatin1String(value) && a->isVisible()) return a;
    return nullptr;
}

QStringList menuValues(const EditorHeader& bar) {
    QStringList out;
    for (QAction* a : bar.moreMenu()->actions())
        if (!a->isSeparator() && a->isVisible()) out << a->data().toString();
    return out;
}

void click(QWidget* w) {
    // A block rebuilt after the last change shows its widget again with the next layout pass.
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->isVisible(); }, 2000)) << w->objectName().toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QApplication::processEvents();
}

// Whether a button's icon has any ink (a flag not set keeps its place, undrawn).
bool drawn(const QToolButton* b) {
    const QImage img = b->icon().pixmap(b->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0) return true;
    return false;
}

// The pointer over the cover area: its actions show on the overlay.
void hoverCover(NoteHeaderWidget* header) {
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(header->coverArea(), &enter);
}

}  // namespace

class PaneHeaderTest : public EditorPaneTest {
protected:
    std::unique_ptr<EditorPane> renamingPane(std::shared_ptr<NoteEntry> note, std::function<AppSettings()> settings) {
        renaming.note = note;
        EditorPane::Inputs in;
        in.session = paneSession();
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
    // A magazine-style note in a pane over the real vault; settings saved by the pane land in
    // the shared settings it reads.
    std::unique_ptr<EditorPane> vaultPane(std::shared_ptr<NoteEntry> note, std::shared_ptr<AppSettings> settings) {
        vaultHost.session = session_->shared();
        EditorPane::Inputs in;
        in.session = paneSession();
        in.host = &vaultHost;
        in.settings = [settings] { return *settings; };
        in.saveSettings = [settings](AppSettings next) { *settings = std::move(next); };
        auto pane = std::make_unique<EditorPane>(std::move(note), in);
        vaultHost.pane = pane.get();
        pane->resize(900, 700);
        pane->show();
        pane->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(pane.get()));
        run(pane->load());
        quiet(*pane);
        QApplication::processEvents();
        return pane;
    }
    void endPane(std::unique_ptr<EditorPane>& pane) {
        run(pane->flushSaveChainAsync());
        drain(5);
        vaultHost.pane = nullptr;
        pane.reset();
    }
    RenamingHost renaming;
    VaultHost vaultHost;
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
    HeaderTitleField* title = header->titleField();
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
    HeaderTitleField* title = headerWidget(*pane)->titleField();
    EXPECT_TRUE(title->hasFocus());
    EXPECT_EQ(title->cursorPosition(), int(QStringLiteral("Heading").size()));
    EXPECT_EQ(textsOf(ed.bodyNodes()), (QStringList{"first", "second"}));  // nothing was deleted
}

TEST_F(PaneHeaderTest, ArrowUpFromTheBodysFirstLineReachesTheTitleAndTabBackLandsInTheBody) {
    for (const int width : {900, 480}) {
        auto pane = renamingPane(noteWith("Heading", {"first", "second"}), [] { return layoutSettings("modern"); });
        pane->window()->resize(width, 640);
        QApplication::processEvents();
        rich::RichDocEditor& ed = *pane->richEditor();
        ed.view().setFocus();
        const QString first = ed.bodyNodes().front()->id();
        ed.composer().setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(first, 2)));
        QTest::keyClick(&ed.view(), Qt::Key_Up);
        QApplication::processEvents();
        HeaderTitleField* title = headerWidget(*pane)->titleField();
        ASSERT_TRUE(QTest::qWaitFor([&] { return title->hasFocus(); }, 2000)) << width;
        EXPECT_EQ(title->cursorPosition(), int(QStringLiteral("Heading").size())) << width;
        // Away from the page (the title has it now), then Tab back into the page: the body
        // takes the keyboard with its caret, not the header again.
        QLineEdit outside(pane.get());
        outside.show();
        outside.setFocus();
        QApplication::processEvents();
        ed.view().setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        EXPECT_TRUE(ed.view().hasFocus()) << width;
        EXPECT_FALSE(title->hasFocus()) << width;
        EXPECT_FALSE(ed.editorCaretSuppressed()) << width;
        ASSERT_TRUE(ed.composer().selection()) << width;
        EXPECT_EQ(ed.composer().selection()->extent.nodeId, first) << width;
    }
}

TEST_F(PaneHeaderTest, AWorkingFlushStoresTheHeadersFieldsButNotTheTitleBeingTyped) {
    auto note = noteWith("Shop", {"alpha"});
    note->meta.headerPresetId = QStringLiteral("academic");
    auto pane = renamingPane(note, [] { return layoutSettings("modern"); });
    NoteHeaderWidget* header = headerWidget(*pane);
    ASSERT_TRUE(header);
    ASSERT_TRUE(settle([&] { return header->subtitleField()->isVisible(); }));
    // The autosave tick's flush with the subtitle still being typed: it is stored.
    header->subtitleField()->setFocus();
    QTest::keyClicks(header->subtitleField(), QStringLiteral("Weekly"));
    pane->flushSaveChain(false);
    QApplication::processEvents();
    EXPECT_EQ(note->meta.subtitle.value_or(QString()), QStringLiteral("Weekly"));
    EXPECT_TRUE(headerWidget(*pane)->subtitleField()->hasFocus());
    // With the title being typed: no rename of the note to its first words.
    header = headerWidget(*pane);
    header->titleField()->setFocus();
    header->titleField()->setCursorAtEnd();
    QTest::keyClicks(header->titleField(), QStringLiteral("ping"));
    pane->flushSaveChain(false);
    QApplication::processEvents();
    EXPECT_TRUE(renaming.renames.isEmpty());
    EXPECT_EQ(note->title(), QStringLiteral("Shop"));
    EXPECT_TRUE(headerWidget(*pane)->titleField()->hasFocus());
    // Enter renames it whole.
    QTest::keyClick(headerWidget(*pane)->titleField(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(renaming.renames, QStringList{"Shop -> Shopping"});
}

TEST_F(PaneHeaderTest, TheChipsSwitchPinAndHiddenAndTheHeaderFollows) {
    auto note = noteWith("Chips", {"alpha"});
    auto pane = renamingPane(note, [] { return layoutSettings("modern"); });
    const auto hoverActions = [this, &pane](bool over) {
        QEvent e(over ? QEvent::Enter : QEvent::Leave);
        QApplication::sendEvent(headerWidget(*pane)->metaRow()->actionsArea(), &e);
    };
    NoteHeaderWidget* header = headerWidget(*pane);
    ASSERT_TRUE(header);
    // Flags not set keep their places and are drawn only with the pointer over the actions.
    EXPECT_TRUE(header->lockButton()->isVisible());  // a vault note can have its own password
    EXPECT_FALSE(drawn(header->lockButton()));
    hoverActions(true);
    EXPECT_TRUE(drawn(header->lockButton()));
    EXPECT_FALSE(header->backlinksButton()->isVisible());  // no note links here
    ASSERT_FALSE(note->meta.pinned);
    click(header->pinButton());
    EXPECT_TRUE(note->meta.pinned);
    EXPECT_TRUE(headerNodeOf(*pane->richEditor())->fields().pinned);
    EXPECT_TRUE(headerWidget(*pane)->pinButton()->isChecked());
    // A set flag stays as an indicator once the pointer left.
    hoverActions(false);
    EXPECT_TRUE(drawn(headerWidget(*pane)->pinButton()));
    EXPECT_FALSE(drawn(headerWidget(*pane)->hiddenButton()));
    hoverActions(true);
    click(headerWidget(*pane)->pinButton());
    EXPECT_FALSE(note->meta.pinned);
    EXPECT_FALSE(headerWidget(*pane)->pinButton()->isChecked());
    click(headerWidget(*pane)->hiddenButton());
    EXPECT_TRUE(note->meta.hidden);
    EXPECT_TRUE(headerNodeOf(*pane->richEditor())->fields().hidden);
    EXPECT_TRUE(headerWidget(*pane)->hiddenButton()->isChecked());
    EXPECT_GT(renaming.changes, 0);
    // The flags' writes to the record land before the vault closes with the test.
    drain(500);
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

TEST_F(PaneHeaderTest, WhatIsTypedInTheHeaderIsStoredWhenThePaneClosesOrTheLayoutSwitches) {
    ScopedLocalization lang(QStringLiteral("en"));
    auto note = noteWith("Paper", {"alpha"});
    note->meta.headerPresetId = QStringLiteral("academic");
    auto settings = std::make_shared<AppSettings>(layoutSettings("modern"));
    auto pane = vaultPane(note, settings);
    NoteHeaderWidget* header = headerWidget(*pane);
    ASSERT_TRUE(header);
    ASSERT_TRUE(settle([&] { return header->abstractField()->isVisible(); }));
    header->abstractField()->setFocus();
    QTest::keyClicks(header->abstractField(), QStringLiteral("Typed and closed"));
    ASSERT_EQ(header->abstractField()->toPlainText(), QStringLiteral("Typed and closed"));
    ASSERT_TRUE(header->abstractField()->hasFocus());
    // Closed with the abstract focused: nothing left it first.
    run(pane->flushSaveChainAsync());
    vaultHost.pane = nullptr;
    pane.reset();
    drain(5);
    EXPECT_EQ(note->meta.abstractText.value_or(QString()), QStringLiteral("Typed and closed"));
    EXPECT_EQ(json::optString(onDisk(note->id()).at("meta").as_object(), "abstract_text").value_or(QString()),
              QStringLiteral("Typed and closed"));

    // Again on a live pane whose layout switches away from the page with the subtitle focused.
    pane = vaultPane(note, settings);
    header = headerWidget(*pane);
    ASSERT_TRUE(header);
    ASSERT_TRUE(settle([&] { return header->subtitleField()->isVisible(); }));
    header->subtitleField()->setFocus();
    QTest::keyClicks(header->subtitleField(), QStringLiteral("Typed and switched"));
    *settings = layoutSettings("classic");
    pane->relayout();
    ASSERT_TRUE(settle([&] { return !headerNodeOf(*pane->richEditor()); }));
    EXPECT_EQ(note->meta.subtitle.value_or(QString()), QStringLiteral("Typed and switched"));
    endPane(pane);
    EXPECT_EQ(json::optString(onDisk(note->id()).at("meta").as_object(), "subtitle").value_or(QString()),
              QStringLiteral("Typed and switched"));
}

TEST_F(PaneHeaderTest, OnLinedPaperTheHeaderAndEveryBlockSitOnRulesInEachStyle) {
    const double tolerance = 0.01;
    for (const bool lined : {true, false})
    for (const char* style : {"defaultStyle", "minimal", "classic", "magazine", "newspaper", "academic", "creative"}) {
        SCOPED_TRACE(std::string(style) + (lined ? " lined" : " plain"));
        auto note = noteWith("Ruled", {"alpha", "beta"});
        note->meta.headerPresetId = QString::fromLatin1(style);
        // The header is whole rule units on plain paper too, so ruled paper chosen later fits.
        auto pane = renamingPane(note, [lined] { return layoutSettings("modern").copyWith({.editorLined = lined}); });
        rich::RichDocEditor& ed = *pane->richEditor();
        ASSERT_TRUE(settle([&] { return headerWidget(*pane) && headerWidget(*pane)->isVisible(); }));
        const double unit = ed.bodyLineMetrics().height;
        ASSERT_GT(unit, 0);
        kit::DocumentLayout& layout = ed.view().documentLayout();
        layout.ensureLaidOut(0, layout.totalHeight() + 1);
        const QRectF head = layout.blockRect(kNoteHeaderNodeId);
        const double h = head.height() / unit;
        EXPECT_NEAR(h, std::round(h), tolerance) << head.height() << " / " << unit;
        EXPECT_NEAR(headerWidget(*pane)->topPadding() / unit, std::round(headerWidget(*pane)->topPadding() / unit), tolerance);
        // Every body block starts a whole number of rules below the header's top.
        if (lined)
        for (const kit::NodePtr& n : ed.bodyNodes()) {
            const double top = (layout.blockRect(n->id()).top() - head.top()) / unit;
            EXPECT_NEAR(top, std::round(top), tolerance) << n->id().toStdString();
        }
    }
}

TEST_F(PaneHeaderTest, AStyleChangedRightAfterOpeningDrawsTheNewHeaderInItsBlock) {
    const std::pair<const char*, const char*> switches[] = {
        {"magazine", "newspaper"}, {"academic", "newspaper"}, {"newspaper", "academic"}};
    for (const auto& [from, to] : switches) {
        SCOPED_TRACE(std::string(from) + " -> " + to);
        auto note = noteWith("Tide tables", {"alpha", "beta"});
        note->meta.headerPresetId = QString::fromLatin1(from);
        auto pane = renamingPane(note, [] { return layoutSettings("modern").copyWith({.editorLined = true}); });
        rich::RichDocEditor& ed = *pane->richEditor();
        // As on a first showing: a paint builds the blocks and places their widgets after it,
        // and the style changes in between.
        ed.view().documentLayout().invalidateAll();
        ed.view().viewport()->repaint();
        pane->meta().handleHeaderStyleChanged(QString::fromLatin1(to));
        ASSERT_TRUE(settle([&] { return headerWidget(*pane) && headerWidget(*pane)->isVisible(); }));
        QTest::qWait(100);
        NoteHeaderWidget* header = headerWidget(*pane);
        EXPECT_TRUE(header->isVisible());
        // The new style's parts: the newspaper's cover area, the academic abstract.
        const bool newspaper = QLatin1String(to) == QLatin1String("newspaper");
        EXPECT_EQ(header->coverArea()->isVisibleTo(header), newspaper);
        EXPECT_EQ(header->abstractField()->isVisibleTo(header), !newspaper);
        // The widget stands over its block, with the title drawn in it.
        kit::DocumentLayout& layout = ed.view().documentLayout();
        const QRect block = ed.view().documentRectToViewport(layout.blockRect(kNoteHeaderNodeId)).toAlignedRect();
        EXPECT_TRUE(block.intersects(header->geometry())) << block.y() << " " << header->geometry().y();
        EXPECT_GT(header->height(), block.height() / 2);
        EXPECT_TRUE(header->titleField()->isVisible());
        const QImage shot = ed.view().viewport()->grab(header->geometry()).toImage();
        const QRgb paper = shot.pixel(1, 1);
        int inked = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixel(x, y) != paper) ++inked;
        EXPECT_GT(inked, 200);
    }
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
    EXPECT_EQ(menuValues(*bar), (QStringList{"pin", "lock", "print"}));  // rich mode has no preview
    EXPECT_FALSE(bar->pinButton()->isVisible());  // unpinned and not hovered
    menuAction(*bar, "pin")->trigger();
    EXPECT_TRUE(note->meta.pinned);
    EXPECT_TRUE(bar->pinButton()->isVisible());
    EXPECT_TRUE(bar->pinButton()->isChecked());
    click(bar->pinButton());
    EXPECT_FALSE(note->meta.pinned);
    // The bar hides itself in a window of 500 or less.
    pane->resize(500, 600);
    QApplication::processEvents();
    EXPECT_FALSE(bar->isVisible());
    pane->resize(501, 600);
    QApplication::processEvents();
    EXPECT_TRUE(bar->isVisible());
}

TEST_F(PaneHeaderTest, TheClassicBarsTitleTurnsIntoTheFieldOnATapAndBackOnEnter) {
    auto note = noteWith("Tapped", {"alpha"});
    auto pane = renamingPane(note, [] { return layoutSettings("classic"); });
    EditorHeader* bar = pane->header();
    pane->window()->activateWindow();
    ASSERT_TRUE(bar->readTitle()->isVisible());
    EXPECT_EQ(bar->readTitle()->text(), "Tapped");
    click(bar->readTitle());
    EXPECT_TRUE(bar->state().editingTitle);
    ASSERT_TRUE(settle([&] { return pane->titleField()->hasFocus(); }));
    pane->titleField()->selectAll();
    QTest::keyClicks(pane->titleField(), QStringLiteral("Renamed"));
    QTest::keyClick(pane->titleField(), Qt::Key_Return);
    EXPECT_EQ(note->title(), "Renamed");
    EXPECT_FALSE(bar->state().editingTitle);
    EXPECT_EQ(bar->readTitle()->text(), "Renamed");
}

TEST_F(PaneHeaderTest, TheClassicBarsPreviewEntryShowsThePreviewAndFocusesTheSourceWhenOff) {
    auto pane = paneFor(newNote("Preview"), layoutSettings("classic", "markdown"));
    EditorHeader* bar = pane->header();
    ASSERT_TRUE(menuAction(*bar, "preview"));
    EXPECT_EQ(menuAction(*bar, "preview")->text(), "Preview Mode");
    menuAction(*bar, "preview")->trigger();
    EXPECT_TRUE(pane->markdownPreviewVisible());
    EXPECT_EQ(menuAction(*bar, "preview")->text(), "Return to Edit");
    // The toolbar's switch and the bar's agree.
    pane->toggleMarkdownPreview();
    EXPECT_EQ(menuAction(*bar, "preview")->text(), "Preview Mode");
    menuAction(*bar, "preview")->trigger();
    ASSERT_TRUE(pane->markdownPreviewVisible());
    pane->window()->activateWindow();
    menuAction(*bar, "preview")->trigger();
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
            auto named0 = noteWith("Named", {"alpha"});
            named0->meta.headerPresetId = QStringLiteral("magazine");  // with the cover area
            auto pane = renamingPane(named0, [l] { return layoutSettings(l); });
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
            if (l == "modern")
                EXPECT_EQ(pin->accessibleName(), zh ? QStringLiteral("置顶") : QStringLiteral("Pinned"));
            else
                EXPECT_EQ(pin->accessibleName(), zh ? QStringLiteral("置顶笔记") : QStringLiteral("Pin Note"));
            if (l == "modern") {
                EXPECT_EQ(pin->toolTip(), zh ? QStringLiteral("置顶笔记") : QStringLiteral("Pin Note"));
            }
            if (l == "modern") {
                NoteHeaderWidget* h = headerWidget(*pane);
                EXPECT_EQ(h->kindButton()->accessibleName(), zh ? QStringLiteral("类型: 笔记") : QStringLiteral("Kind: Note"));
                EXPECT_EQ(h->coverPickButton()->accessibleName(), zh ? QStringLiteral("选择文件") : QStringLiteral("Browse File"));
                EXPECT_EQ(h->coverPasteButton()->accessibleName(), zh ? QStringLiteral("从剪贴板粘贴") : QStringLiteral("Paste from Clipboard"));
                EXPECT_EQ(h->foldToggle()->accessibleName(), zh ? QStringLiteral("折叠元数据") : QStringLiteral("Collapse metadata"));
                EXPECT_EQ(h->coverArea()->accessibleName(), zh ? QStringLiteral("封面图片") : QStringLiteral("Cover image"));
            }
        }
    }
}

TEST(NoteHeaderCover, PastesAndDropsNameTheirSource) {
    const struct {
        const char* path;
        bool image;
        bool url;
    } names[] = {
        {"/tmp/a.png", true, false},         {"C:\\Pics\\B.WEBP", true, false}, {"shot.jpeg", true, false},
        {"notes.txt", false, false},         {"http://h.example/a.PNG", true, true},
        {"https://h.example/x/p.jpg?s=1", false, true}, {"https://h.example/page", false, false},
        {"ftp://h.example/a.png", true, false}, {"https:///a.png", true, false},
    };
    for (const auto& n : names) {
        EXPECT_EQ(isCoverImagePath(QString::fromLatin1(n.path)), n.image) << n.path;
        EXPECT_EQ(isCoverImageUrl(QString::fromLatin1(n.path)), n.url) << n.path;
    }
    const QByteArray png = pngBytes(4, 4, Qt::red);
    const auto kindOf = [](const std::optional<CoverImageSource>& s) -> QString {
        if (!s) return QStringLiteral("none");
        if (const auto* p = std::get_if<CoverImageFromPath>(&*s)) return QStringLiteral("path:") + p->path;
        if (const auto* b = std::get_if<CoverImageFromBytes>(&*s)) return QStringLiteral("bytes:%1").arg(b->bytes.startsWith("\x89PNG") ? "png" : "other");
        return QStringLiteral("url:") + std::get<CoverImageFromUrl>(*s).url.toString();
    };
    {
        QMimeData m;
        m.setData("image/png", png);
        m.setText("https://h.example/other.png");
        EXPECT_EQ(kindOf(coverSourceFromMime(m)), "bytes:png");  // the picture wins over its text
    }
    {
        QMimeData m;
        m.setImageData(QImage::fromData(png));  // a copied picture without its file: PNG bytes
        EXPECT_EQ(kindOf(coverSourceFromMime(m)), "bytes:png");
    }
    {
        QMimeData m;
        m.setUrls({QUrl::fromLocalFile("/tmp/readme.txt")});
        m.setText("/home/u/Pictures/cover.webp");
        EXPECT_EQ(kindOf(coverSourceFromMime(m)), "path:/home/u/Pictures/cover.webp");  // no text file, the path instead
    }
    {
        QMimeData m;
        m.setUrls({QUrl::fromLocalFile("/tmp/pic.JPG")});
        EXPECT_EQ(kindOf(coverSourceFromMime(m)), "path:/tmp/pic.JPG");
    }
    const std::pair<const char*, const char*> texts[] = {
        {"  https://h.example/a/B.JPG?size=large  ", "url:https://h.example/a/B.JPG?size=large"},
        {"https://h.example/gallery", "none"},
        {"file:///tmp/c.gif", "path:/tmp/c.gif"},
        {"ftp://h.example/a.png", "none"},
        {"just some words", "none"},
        {"", "none"},
    };
    for (const auto& [text, expect] : texts) {
        QMimeData m;
        m.setText(QString::fromUtf8(text));
        EXPECT_EQ(kindOf(coverSourceFromMime(m)), QString::fromLatin1(expect)) << text;
    }
}

TEST_F(PaneHeaderTest, APickedPictureBecomesTheCoverInTheVaultAndIsShownUntilRemoved) {
    ScopedLocalization lang(QStringLiteral("en"));
    PickingDialogs dialogs;
    DialogService::install(&dialogs);
    auto note = noteWith("Covered", {"alpha"});
    note->meta.headerPresetId = QStringLiteral("magazine");
    auto pane = vaultPane(note, std::make_shared<AppSettings>(layoutSettings("modern")));
    NoteHeaderWidget* header = headerWidget(*pane);
    ASSERT_TRUE(header);
    // The header's layout can come a few turns after the load on a loaded machine.
    ASSERT_TRUE(settle([&] { return header->coverArea()->isVisible(); }));
    EXPECT_FALSE(header->coverRemoveButton()->isVisible());  // nothing to remove yet
    const QByteArray png = pngBytes(64, 32, QColor("#3366cc"));
    const QString file = tmp_.file("cover picture.png");
    writeFile(file, png);
    dialogs.files = QStringList{file};
    EXPECT_FALSE(header->coverPickButton()->isVisible());  // the actions wait for the pointer
    hoverCover(header);
    click(header->coverPickButton());
    ASSERT_TRUE(settle([&] { return note->meta.coverImageId.has_value(); }));
    const QString id = *note->meta.coverImageId;
    // The store holds the picture's very bytes under the note.
    EXPECT_EQ(run(loadNoteAttachment(session_->shared(), note->id(), id)).value_or(QByteArray()), png);
    // The header resolved them back through the pane and shows them.
    ASSERT_TRUE(settle([&] { return !headerWidget(*pane)->coverPixmap().isNull(); }));
    EXPECT_EQ(headerWidget(*pane)->coverPixmap().size(), QSize(64, 32));
    EXPECT_EQ(headerWidget(*pane)->coverPickButton()->text(), "Change Cover");
    // Saved with the note's document.
    run(pane->flushSaveChainAsync());
    EXPECT_EQ(json::getString(onDisk(note->id()).at("meta").as_object(), "cover_image_id"), id);

    // One click only arms the removal; two seconds later it is disarmed again.
    header = headerWidget(*pane);
    // The keyboard on the cover shows its actions (as the pointer over it does).
    header->coverArea()->setFocus(Qt::TabFocusReason);
    click(header->coverRemoveButton());
    EXPECT_EQ(header->coverRemoveButton()->text(), "Confirm Remove");
    EXPECT_TRUE(note->meta.coverImageId);
    clock_->advance(2100);
    QApplication::processEvents();
    EXPECT_EQ(header->coverRemoveButton()->text(), "Remove Cover");
    click(header->coverRemoveButton());
    click(header->coverRemoveButton());
    EXPECT_FALSE(note->meta.coverImageId);
    ASSERT_TRUE(settle([&] { return headerWidget(*pane)->coverPixmap().isNull(); }));
    EXPECT_EQ(headerWidget(*pane)->coverPickButton()->text(), "Browse File");
    endPane(pane);
    EXPECT_FALSE(json::optString(onDisk(note->id()).at("meta").as_object(), "cover_image_id"));
    DialogService::install(nullptr);
}

TEST_F(PaneHeaderTest, APastedWebAddressAndDroppedBytesBecomeTheCover) {
    ScopedLocalization lang(QStringLiteral("en"));
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    LoopbackServer server;
    const QByteArray served = pngBytes(40, 20, QColor("#cc3333"));
    server.set("/covers/sunset.png", {200, "Content-Type: image/png\r\n", served});
    server.set("/covers/page.png", {200, "Content-Type: text/html\r\n", "<html>no picture</html>"});
    auto note = noteWith("Web", {"alpha"});
    note->meta.headerPresetId = QStringLiteral("newspaper");
    auto pane = vaultPane(note, std::make_shared<AppSettings>(layoutSettings("modern")));
    paste::PasteImageDownloader::Limits limits;
    limits.allowAddress = [](const IpAddress&) { return true; };  // the server is on loopback
    pane->setCoverDownloadLimits(limits);
    NoteHeaderWidget* header = headerWidget(*pane);
    ASSERT_TRUE(header && header->coverArea()->isVisible());
    // An address that serves no picture changes nothing.
    QGuiApplication::clipboard()->setText(server.base() + "/covers/page.png");
    hoverCover(header);
    click(header->coverPasteButton());
    ASSERT_TRUE(settle([&] { return headerWidget(*pane)->coverPasteButton()->isEnabled(); }));
    EXPECT_FALSE(note->meta.coverImageId);
    QGuiApplication::clipboard()->setText(server.base() + "/covers/sunset.png");
    hoverCover(headerWidget(*pane));
    click(headerWidget(*pane)->coverPasteButton());
    ASSERT_TRUE(settle([&] { return note->meta.coverImageId.has_value(); }));
    EXPECT_EQ(run(loadNoteAttachment(session_->shared(), note->id(), *note->meta.coverImageId)).value_or(QByteArray()), served);
    ASSERT_TRUE(settle([&] { return headerWidget(*pane)->coverPixmap().size() == QSize(40, 20); }));
    const QString fromUrl = *note->meta.coverImageId;

    // Bytes dropped on the cover replace it.
    const QByteArray dropped = pngBytes(10, 30, Qt::darkGreen);
    auto* mime = new QMimeData;
    mime->setData("image/png", dropped);
    QWidget* area = headerWidget(*pane)->coverArea();
    const QPointF at(area->width() / 2.0, 20);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QApplication::sendEvent(area, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &drop);
    ASSERT_TRUE(settle([&] { return note->meta.coverImageId && *note->meta.coverImageId != fromUrl; }));
    EXPECT_EQ(run(loadNoteAttachment(session_->shared(), note->id(), *note->meta.coverImageId)).value_or(QByteArray()), dropped);
    ASSERT_TRUE(settle([&] { return headerWidget(*pane)->coverPixmap().size() == QSize(10, 30); }));
    delete mime;
    endPane(pane);
}

TEST_F(PaneHeaderTest, TheKindMenuChangesTheNotesKindInTheIndex) {
    ScopedLocalization lang(QStringLiteral("en"));
    auto note = noteWith("Kinds", {"alpha"});
    auto pane = vaultPane(note, std::make_shared<AppSettings>(layoutSettings("modern")));
    const auto choose = [&](const char* kind) {
        QToolButton* button = headerWidget(*pane)->kindButton();
        QStringList seen;
        // The menu runs its own loop: the choice is made with the keyboard once it shows.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            poll.stop();
            for (QAction* a : menu->actions()) {
                seen << a->text();
                if (a->objectName() == QLatin1String(kind)) menu->setActiveAction(a);
            }
            QTest::keyClick(menu, Qt::Key_Return);
        });
        poll.start();
        click(button);
        return seen;
    };
    EXPECT_EQ(headerWidget(*pane)->kindButton()->accessibleName(), "Kind: Note");
    const QStringList seen = choose("task");
    EXPECT_EQ(seen, (QStringList{"Note\t✓", "Task", "Project", "Meeting", "Reference", "Journal"}));
    EXPECT_EQ(note->meta.kind, NoteKind::task);
    EXPECT_EQ(vaultHost.kinds, QList<NoteKind>{NoteKind::task});  // the owner's kind change, which offers the kind's style
    ASSERT_TRUE(settle([&] { return headerWidget(*pane)->kindButton()->toolTip() == "Task"; }));
    EXPECT_TRUE(settle([&] { return repo_->findRecord(note->id()).value().kind == QLatin1String("task"); }));
    // The current kind again changes nothing.
    choose("task");
    EXPECT_EQ(vaultHost.kinds.size(), 1);
    endPane(pane);
}

TEST_F(PaneHeaderTest, TheMetadataRowFadesUnlessPinnedAndItsToggleFlipsTheSetting) {
    ScopedLocalization lang(QStringLiteral("en"));
    auto settings = std::make_shared<AppSettings>(layoutSettings("modern").copyWith({.headerMetaPinned = false}));
    auto pane = vaultPane(noteWith("Fade", {"alpha"}), settings);
    pane->window()->activateWindow();
    pane->richEditor()->view().setFocus();
    QApplication::processEvents();
    NoteHeaderWidget* header = headerWidget(*pane);
    ASSERT_TRUE(header);
    const auto step = [&](int ms) {
        for (int t = 0; t < ms; t += 20) {
            clock_->advance(20);
            QApplication::processEvents();
        }
    };
    step(300);
    EXPECT_FALSE(header->metaShown());
    EXPECT_EQ(header->metaOpacity(), 0.0);
    EXPECT_TRUE(header->metaBody()->testAttribute(Qt::WA_TransparentForMouseEvents));  // a faded row takes no clicks
    EXPECT_TRUE(header->foldToggle()->isVisible());
    EXPECT_EQ(header->foldToggle()->accessibleName(), "Expand metadata");
    // The pointer over the header shows it, leaving fades it again.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(header, &enter);
    step(300);
    EXPECT_EQ(header->metaOpacity(), 1.0);
    EXPECT_FALSE(header->metaBody()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(header, &leave);
    step(300);
    EXPECT_EQ(header->metaOpacity(), 0.0);
    // The keyboard in the row shows it too.
    header->kindButton()->setFocus(Qt::TabFocusReason);
    step(300);
    EXPECT_EQ(header->metaOpacity(), 1.0);
    pane->richEditor()->view().setFocus();
    step(300);
    EXPECT_EQ(header->metaOpacity(), 0.0);
    // The toggle pins it open for all notes, and back.
    click(header->foldToggle());
    EXPECT_TRUE(settings->headerMetaPinned);
    EXPECT_TRUE(headerWidget(*pane)->metaShown());
    step(300);
    EXPECT_EQ(headerWidget(*pane)->metaOpacity(), 1.0);
    EXPECT_EQ(headerWidget(*pane)->foldToggle()->accessibleName(), "Collapse metadata");
    click(headerWidget(*pane)->foldToggle());
    EXPECT_FALSE(settings->headerMetaPinned);
    endPane(pane);
}

// The classic bar's title field: a text it still holds from before the note was renamed
// elsewhere (the entry's title set in place) is no edit. Taking the keyboard and leaving, or
// Enter, renames nothing and shows the note's title; what is typed still renames.
TEST_F(PaneHeaderTest, TheClassicTitleFieldRenamesOnlyWhatWasTyped) {
    auto note = noteWith("Old", {"alpha"});
    auto pane = renamingPane(note, [] { return layoutSettings("classic"); });
    QLineEdit* title = pane->titleField();
    ASSERT_EQ(title->text(), "Old");
    note->meta.title = QStringLiteral("Renamed elsewhere");  // as the list's rename of an open entry
    pane->activateWindow();
    title->setFocus();
    QApplication::processEvents();
    QTest::keyClick(title, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(renaming.renames.isEmpty());
    EXPECT_EQ(title->text(), "Renamed elsewhere");
    title->setFocus();
    title->selectAll();
    QTest::keyClicks(title, "Typed");
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_EQ(renaming.renames, QStringList{"Renamed elsewhere -> Typed"});
}

// The empty subtitle of an academic header clicked through the window, as the pointer does,
// and a word typed, with the metadata pinned open and folded: the pointer coming in moves no
// field (the actions beside the title keep their room while they fade), the keyboard stays in
// the field through the click and every letter, and the stored note has the word as its
// subtitle and its body as it was.
TEST_F(PaneHeaderTest, AClickOnTheEmptySubtitleKeepsTheKeyboardAndEveryTypedLetter) {
    ScopedLocalization lang(QStringLiteral("en"));
    for (const bool metaPinned : {true, false}) {
        SCOPED_TRACE(metaPinned ? "metadata pinned" : "metadata fading");
        auto note = noteWith("Paper", {"alpha"});
        note->meta.headerPresetId = QStringLiteral("academic");
        auto settings = std::make_shared<AppSettings>(layoutSettings("modern").copyWith({.headerMetaPinned = metaPinned}));
        auto pane = vaultPane(note, settings);
        NoteHeaderWidget* header = headerWidget(*pane);
        ASSERT_TRUE(header);
        ASSERT_TRUE(settle([&] { return header->subtitleField()->isVisible(); }));
        ASSERT_TRUE(header->subtitleField()->text().isEmpty());
        QWidget* top = pane->window();
        QWindow* window = top->windowHandle();
        ASSERT_TRUE(window);
        // The pointer comes in from below the page, then presses and lifts on the field.
        QTest::mouseMove(window, QPoint(top->width() / 2, top->height() - 10));
        drain(5);
        QLineEdit* sub = header->subtitleField();
        const QPoint at = sub->mapTo(top, sub->rect().center());
        QTest::mouseMove(window, at);
        drain(5);
        EXPECT_EQ(sub->mapTo(top, sub->rect().center()), at);
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        drain(5);
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        drain(5);
        ASSERT_EQ(QApplication::focusWidget(), headerWidget(*pane)->subtitleField())
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
        for (const QChar c : QStringLiteral("Subtitle")) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_TRUE(focus);
            QTest::keyClick(focus, c.toLatin1());
            drain(2);
        }
        EXPECT_EQ(QApplication::focusWidget(), headerWidget(*pane)->subtitleField());
        EXPECT_EQ(headerWidget(*pane)->subtitleField()->text(), QStringLiteral("Subtitle"));
        EXPECT_EQ(textsOf(pane->richEditor()->bodyNodes()), QStringList{"alpha"});
        endPane(pane);
        const json::Object stored = onDisk(note->id());
        EXPECT_EQ(json::optString(stored.at("meta").as_object(), "subtitle").value_or(QString()), QStringLiteral("Subtitle"));
        EXPECT_EQ(skerrow::test::textsOf(stored), QStringList{"alpha"});
    }
}
