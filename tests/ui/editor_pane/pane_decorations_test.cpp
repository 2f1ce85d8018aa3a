// Decorations in the pane: real mouse drags over the rich editor, the history that Ctrl+Z
// reaches before the text's, paste, limits, and the load that frees orphaned anchors.

#include "pane_extras_support.h"
#include "ui/editor_pane/pane_format_dispatch.h"
#include "ui/editor_pane/pane_decorations.h"
#include "core/tags/tag_service_v2.h"
#include "widgets/decorations/decoration_layer.h"
#include "core/decoration/export/decoration_export.h"
#include "gtest_qtry.h"
#include "image_compare.h"
#include "core/sticker/recent_usage_service.h"
#include "widgets/sticker_panel_services.h"
#include "widgets/sticker_picker_dialog.h"
#include "widgets/decorations/decoration_edit_panels.h"
#include "widgets/decorations/decoration_selection_toolbar.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QToolButton>
#include <QMouseEvent>
#include <QPainter>
#include <QElapsedTimer>
#include <QTest>
#include <QThreadPool>
#include <QSet>
#include <QSlider>

namespace skerrow::test {
namespace {

Decoration freeSticker(const QString& id, double x, double y) {
    Decoration d;
    d.id = id;
    d.resourceId = QStringLiteral("star");
    d.anchor = DecorationAnchor{std::nullopt, AnchorRelation::free, x, y};
    return d;
}

void mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A point of the layer's painted widget this far inside the decoration's box.
QPoint inside(DecorationLayer* layer, const QString& id, QPoint offset) {
    const std::optional<QRectF> box = layer->boxFor(id);
    return box ? box->topLeft().toPoint() + offset : QPoint(-1000, -1000);
}

class PaneDecorationsTest : public PaneExtrasTest {
protected:
    void TearDown() override {
        closePane();
        PaneExtrasTest::TearDown();
    }
    // The fixture holds the pane, so that its end comes after the writes it started.
    EditorPane* keep(std::unique_ptr<EditorPane> pane) {
        pane_ = std::move(pane);
        return pane_.get();
    }
    EditorPane* paneWithSticker(const QStringList& lines) {
        auto note = noteWith(QStringLiteral("Decorated"), lines);
        EditorPane* pane = keep(extrasPane(note));
        pane->decorations().applyExternalDecorations({freeSticker(QStringLiteral("s1"), 300, 40)});
        drain(3);
        return pane;
    }
    // No write of the note waits or runs: the clock moves on while workers get real time (a
    // write on a loaded machine takes longer than a few turns of the event loop).
    bool writesEnded(const QString& id) {
        const auto ended = [&] { return !notes().hasPendingPrimaryJson(id) && !notes().isNoteBusy(id); };
        QElapsedTimer t;
        t.start();
        while (!ended() && t.elapsed() < 30'000) {
            drain(20);
            clock_->advance(100);
        }
        return ended();
    }
    // The draft copies' writer is idle: its loop may sleep out the gap between two writes of
    // a file, and a loop still asleep when the vault goes is never resumed (a leak).
    bool draftsWritten() {
        QCoro::Task<void> flush = notes().drafts().writer().flushAll();
        QElapsedTimer t;
        t.start();
        while (!flush.isReady() && t.elapsed() < 30'000) {
            drain(10);
            clock_->advance(50);
        }
        return flush.isReady();
    }
    // Every write the pane started is on disk before it goes, and its own last flush has
    // nothing left to start; then the session's close awaits whatever the pane's end began.
    void closePane() {
        if (!pane_) return;
        const QString id = pane_->note().id();
        if (pane_->richEditor()) pane_->richEditor()->flushAfterFrame();
        EXPECT_NO_THROW(run(pane_->flushSaveChainAsync()));
        EXPECT_TRUE(writesEnded(id));
        EXPECT_TRUE(draftsWritten());
        EXPECT_TRUE(settle([] { return checkpointsInFlight() == 0; }));
        pane_.reset();
        drain(10);
        // What the closed pane started on workers (its last snapshot) ends before the vault goes.
        EXPECT_TRUE(settle([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 5000));
        if (VaultSession* s = VaultSession::current()) run(s->tags().flushWrites());
        EXPECT_TRUE(writesEnded(id));
        EXPECT_TRUE(draftsWritten());
        EXPECT_TRUE(settle([] { return checkpointsInFlight() == 0; }));
        if (session_) session_->close();
    }

    std::unique_ptr<EditorPane> pane_;
};

// A drag of many steps changes memory at each step and persists once at its end; ending over
// a paragraph anchors the sticker there, and one undo brings back the floating state.
TEST_F(PaneDecorationsTest, AMouseDragPersistsOnceAndAnchorsToTheParagraphBelow) {
    EditorPane* pane = paneWithSticker({"first paragraph", "second paragraph", "third paragraph"});
    const QString id = pane->note().id();
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return !notes().hasPendingPrimaryJson(id) && !notes().isNoteBusy(id); }, 100, 10000));
    DecorationLayer* layer = pane->decorationLayer();
    QWidget* item = layer->canvas();
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(layer->boxFor(QStringLiteral("s1")));
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(item);
    ASSERT_TRUE(spoken && spoken->childCount() == 1);
    EXPECT_EQ(spoken->child(0)->text(QAccessible::Name), QStringLiteral("Sticker: star"));
    const QPoint start = inside(layer, QStringLiteral("s1"), QPoint(5, 5));
    mouse(item, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 12; ++i) {
        mouse(item, QEvent::MouseMove, start + QPoint(-2 * i, i), Qt::NoButton, Qt::LeftButton);
        EXPECT_FALSE(notes().hasPendingPrimaryJson(id)) << "step " << i;
    }
    EXPECT_FALSE(pane->note().meta.decorations && pane->note().meta.decorations->front().anchor.dx != 300);
    mouse(item, QEvent::MouseButtonRelease, start + QPoint(-24, 12), Qt::LeftButton, Qt::NoButton);
    const Decoration& moved = pane->decorations().decorations().front();
    EXPECT_TRUE(moved.anchor.blockId);
    EXPECT_EQ(moved.anchor.rel, AnchorRelation::after);
    EXPECT_EQ(pane->decorations().undoStack().undoCount(), 1);
    EXPECT_TRUE(notes().hasPendingPrimaryJson(id) || notes().isNoteBusy(id));
    ASSERT_TRUE(pane->note().meta.decorations);
    EXPECT_EQ(pane->note().meta.decorations->front(), moved);
    ASSERT_TRUE(pane->decorations().maybeHandleUndo());
    EXPECT_EQ(pane->decorations().decorations().front(), freeSticker(QStringLiteral("s1"), 300, 40));
}

// Ctrl+Z after moving a sticker and then typing moves the sticker back first; the second
// Ctrl+Z undoes the typing once the decoration history is empty.
TEST_F(PaneDecorationsTest, CtrlZUndoesTheDecorationBeforeTheText) {
    EditorPane* pane = paneWithSticker({"one"});
    QWidget* item = pane->decorationLayer()->canvas();
    ASSERT_NE(item, nullptr);
    const QPoint start = inside(pane->decorationLayer(), QStringLiteral("s1"), QPoint(5, 5));
    mouse(item, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    mouse(item, QEvent::MouseMove, start + QPoint(20, 0), Qt::NoButton, Qt::LeftButton);
    mouse(item, QEvent::MouseButtonRelease, start + QPoint(20, 0), Qt::LeftButton, Qt::NoButton);
    const Decoration afterMove = pane->decorations().decorations().front();
    ASSERT_NE(afterMove, freeSticker(QStringLiteral("s1"), 300, 40));
    QWidget* view = pane->editorWidget();
    view->setFocus();
    pane->richEditor()->composer().setSelection(
        kit::DocumentSelection::collapsed(kit::DocumentPosition::text(pane->richEditor()->bodyNodes().front()->id(), 3)));
    QTest::keyClicks(view, QStringLiteral(" two"));
    clock_->advance(2500);
    pane->richEditor()->flushAfterFrame();
    ASSERT_TRUE(pane->text().contains(QStringLiteral("one two")));
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(pane->decorations().decorations().front(), freeSticker(QStringLiteral("s1"), 300, 40));
    EXPECT_TRUE(pane->text().contains(QStringLiteral("one two")));
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    pane->richEditor()->flushAfterFrame();
    EXPECT_FALSE(pane->text().contains(QStringLiteral("two"))) << pane->text().toStdString();
    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    pane->richEditor()->flushAfterFrame();
    // Redo goes to the decoration history first.
    EXPECT_EQ(pane->decorations().decorations().front(), afterMove);
}

// Pasting the clipboard's decoration twice gives two "d-" ids, each 24 px right and below the
// clipboard's offsets; at 50 decorations the paste is refused but still consumed.
TEST_F(PaneDecorationsTest, PasteOffsetsFromTheClipboardAndStopsAtTheLimit) {
    EditorPane* pane = paneWithSticker({"text"});
    const Decoration clip = freeSticker(QStringLiteral("orig"), 10, 20);
    QApplication::clipboard()->setText(decorationToClipboardText(clip));
    ASSERT_TRUE(pane->controller().paste());
    clock_->advance(1);
    ASSERT_TRUE(pane->controller().paste());
    drain(5);
    const QList<Decoration>& list = pane->decorations().decorations();
    ASSERT_EQ(list.size(), 3);
    EXPECT_TRUE(list[1].id.startsWith(QStringLiteral("d-")));
    EXPECT_NE(list[1].id, list[2].id);
    for (int i : {1, 2}) {
        EXPECT_DOUBLE_EQ(list[i].anchor.dx, 34);
        EXPECT_DOUBLE_EQ(list[i].anchor.dy, 44);
    }
    EXPECT_FALSE(pane->decorations().pasteFromClipboardText(QStringLiteral("just text")));

    QList<Decoration> many;
    for (int i = 0; i < 49; ++i) many << freeSticker(QStringLiteral("m%1").arg(i), i, i);
    pane->decorations().applyExternalDecorations(many);
    EXPECT_FALSE(pane->decorations().undoStack().canUndo());
    EXPECT_TRUE(pane->decorations().pasteFromClipboardText(decorationToClipboardText(clip)));
    EXPECT_EQ(pane->decorations().decorations().size(), 50);
    EXPECT_TRUE(pane->decorations().pasteFromClipboardText(decorationToClipboardText(clip)));
    EXPECT_EQ(pane->decorations().decorations().size(), 50);
    EXPECT_EQ(extras.snacks.last(), QStringLiteral("Density limit reached (50 items)"));
}

// A decoration copied in another note, anchored to a block this note does not have, is pasted
// onto this note's text and shown at once, also by Ctrl+V in a note with no decoration yet.
TEST_F(PaneDecorationsTest, APasteFromAnotherNoteAnchorsToThisNotesTextAndShows) {
    auto note = noteWith(QStringLiteral("Target"), {"first line", "second line", "third line"});
    EditorPane* pane = keep(extrasPane(note));
    drain(3);
    ASSERT_TRUE(pane->decorations().decorations().isEmpty());
    Decoration elsewhere = freeSticker(QStringLiteral("orig"), 10, 20);
    elsewhere.anchor.blockId = QStringLiteral("block-of-another-note");
    elsewhere.anchor.rel = AnchorRelation::after;
    QApplication::clipboard()->setText(decorationToClipboardText(elsewhere));
    ASSERT_TRUE(pane->controller().paste());
    drain(5);
    const QList<Decoration>& list = pane->decorations().decorations();
    ASSERT_EQ(list.size(), 1);
    ASSERT_TRUE(list[0].anchor.blockId);
    EXPECT_NE(*list[0].anchor.blockId, QStringLiteral("block-of-another-note"));
    EXPECT_TRUE(pane->decorations().resolver().viewportPointFromAnchor(list[0].anchor)) << "drawn on this note";
}

// The keyboard on a selected sticker: an arrow moves it as one stored step, Ctrl+Z on it undoes
// the move; the opacity slider's release stores the fade as one undo step.
TEST_F(PaneDecorationsTest, KeysAndTheOpacitySliderOnASelectedStickerAreStoredSteps) {
    EditorPane* pane = paneWithSticker({"text"});
    DecorationLayer* layer = pane->decorationLayer();
    layer->focusDecoration(QStringLiteral("s1"));
    QWidget* item = layer->canvas();
    ASSERT_EQ(layer->selectedId(), QStringLiteral("s1"));
    QTest::keyPress(item, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyRelease(item, Qt::Key_Right, Qt::ShiftModifier);
    const Decoration moved = pane->decorations().decorations().front();
    EXPECT_NE(moved, freeSticker(QStringLiteral("s1"), 300, 40));
    EXPECT_EQ(pane->decorations().undoStack().undoCount(), 1);
    ASSERT_TRUE(pane->note().meta.decorations);
    EXPECT_EQ(pane->note().meta.decorations->front(), moved);

    QTest::keyClick(item, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(pane->decorations().decorations().front(), freeSticker(QStringLiteral("s1"), 300, 40));

    layer->focusDecoration(QStringLiteral("s1"));
    ASSERT_NE(layer->toolbar(), nullptr);
    QSlider* slider = layer->toolbar()->opacitySlider();
    slider->setSliderDown(true);
    slider->setValue(35);
    EXPECT_DOUBLE_EQ(pane->decorations().decorations().front().transform.opacity(), 0.35);
    const int before = pane->decorations().undoStack().undoCount();
    layer->toolbar()->opacitySlider()->setSliderDown(false);
    EXPECT_EQ(pane->decorations().undoStack().undoCount(), before + 1) << "the fade is one undo step";
    ASSERT_TRUE(pane->note().meta.decorations);
    EXPECT_DOUBLE_EQ(pane->note().meta.decorations->front().transform.opacity(), 0.35) << "and stored";
}

// Pastes within one clock reading (the test clock stands still) still get ids of their own.
TEST_F(PaneDecorationsTest, PastesAtOneInstantGetDistinctIds) {
    EditorPane* pane = paneWithSticker({"text"});
    const QString clipText = decorationToClipboardText(freeSticker(QStringLiteral("orig"), 10, 20));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(pane->decorations().pasteFromClipboardText(clipText));
    drain(5);
    QSet<QString> ids;
    for (const Decoration& d : pane->decorations().decorations()) ids.insert(d.id);
    EXPECT_EQ(ids.size(), 4) << "the sticker and three copies";
}

TEST_F(PaneDecorationsTest, ADensityOfMinimalTakesFiveStickersAndStepsThemDiagonally) {
    auto note = noteWith(QStringLiteral("Minimal"), {"text"});
    NoteStyleOverride style;
    style.decorationDensity = QStringLiteral("minimal");
    note->meta.styleOverride = style;
    EditorPane* pane = keep(extrasPane(note));
    for (int i = 0; i < 6; ++i) pane->decorations().addDecorationFromSticker(*StickerPackRegistry::findSpecByResourceId(QStringLiteral("sticky-note-pink")));
    const QList<Decoration>& list = pane->decorations().decorations();
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(extras.snacks.last(), QStringLiteral("Density limit reached (5 items)"));
    EXPECT_EQ(list[0].kind, DecorationKind::stickyNote);
    EXPECT_EQ(json::optString(*list[0].extras, "bg_color"), QStringLiteral("#F8BBD0"));
    EXPECT_DOUBLE_EQ(list[0].transform.opacity(), 1.0);
    EXPECT_TRUE(list[0].id.startsWith(QStringLiteral("deco-")));
    EXPECT_TRUE(list[0].id.endsWith(QStringLiteral("-0")));
    const DecorationAnchorResolver r = pane->decorations().resolver();
    const auto at = [&](int i) { return list[i].anchor.rel == AnchorRelation::free ? QPointF(list[i].anchor.dx, list[i].anchor.dy)
                                                                                    : *r.viewportPointFromAnchor(list[i].anchor); };
    EXPECT_EQ(at(0), QPointF(200, 200));
    EXPECT_EQ(at(1), QPointF(224, 224));
    // Undoing a deletion brings it back at the end of the list.
    const Decoration first = list[0];
    pane->decorations().deleteDecoration(first);
    ASSERT_TRUE(pane->decorations().maybeHandleUndo());
    EXPECT_EQ(pane->decorations().decorations().last(), first);
}

// A stored decoration on a block that no longer exists is shown free at the same offsets; a
// malformed entry is dropped. Opening writes nothing (the note file keeps its bytes); the next
// save of an edit stores the freed decoration.
TEST_F(PaneDecorationsTest, LoadingFreesDecorationsWhoseBlockIsGone) {
    auto note = noteWith(QStringLiteral("Orphans"), {"kept block"});
    Decoration onGone = freeSticker(QStringLiteral("gone"), 12, 34);
    onGone.anchor = DecorationAnchor{QStringLiteral("no-such-block"), AnchorRelation::after, 12, 34};
    Decoration onKept = freeSticker(QStringLiteral("kept"), 5, 6);
    onKept.anchor = DecorationAnchor{QStringLiteral("b0"), AnchorRelation::before, 5, 6};
    json::Object stored = onDisk(note->id());
    json::Array list = decorationsToJson({onGone, onKept});
    list.emplace_back(json::str(QStringLiteral("not an object")));
    stored["meta"].as_object()["decorations"] = list;
    run(notes().writePrimaryDocument(note->id(), stored));
    notes().clearAllPrimaryJsonCache();
    const QString file = QDir(vault_).filePath(QStringLiteral("notes/") + note->id() + QStringLiteral(".json.enc"));
    const QByteArray bytes = readFile(file);
    const qint64 updated = repo_->findRecord(note->id())->updated;

    // The entry as the note list gives it: its update time, no decoration list yet.
    auto fresh = std::make_shared<NoteEntry>(note->noteId(), note->vaultDir(), NoteMeta(note->title(), false, NoteKind::note, note->meta.createdMs, {}),
                                             QString(), updated);
    fresh->meta.updatedMs = updated;
    EditorPane::Inputs in;
    in.session = paneSession();
    in.host = &extras;
    in.settings = [] { return AppSettings(); };
    EditorPane* pane = keep(std::make_unique<EditorPane>(fresh, in));
    pane->resize(800, 600);
    pane->show();
    run(pane->load());
    ASSERT_TRUE(settle([&] { return pane->decorations().decorations().size() == 2; }));
    EXPECT_EQ(pane->decorations().decorations().front(), copyWithAnchorMode(onGone, 12, 34));
    EXPECT_EQ(pane->decorations().decorations().back(), onKept);
    quiet(*pane);
    clock_->advance(5000);
    drain(20);
    run(pane->flushSaveChainAsync());
    run(notes().flushAllPrimaryJson());
    EXPECT_EQ(readFile(file), bytes);
    EXPECT_EQ(repo_->findRecord(note->id())->updated, updated);

    ASSERT_TRUE(typeIntoPane(*pane, QStringLiteral(" edited")));
    run(pane->flushSaveChainAsync());
    notes().clearAllPrimaryJsonCache();
    const json::Object after = onDisk(note->id());
    const QList<Decoration> written = decorationsFromJson(after.at("meta").as_object().at("decorations").as_array());
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written.front().anchor.rel, AnchorRelation::free);
    EXPECT_EQ(written.back(), onKept);
    // The entry the pane cannot read is written back as it was, after the others.
    const json::Array& raw = after.at("meta").as_object().at("decorations").as_array();
    ASSERT_EQ(raw.size(), 3u);
    EXPECT_EQ(raw.back(), json::Value(json::str(QStringLiteral("not an object"))));
}

}  // namespace
// The Insert menu's Decorations opens the sticker picker; the picked sticker becomes a
// decoration whose history comes before the text's; a cancelled picker adds nothing.
TEST_F(PaneDecorationsTest, ThePickedStickerBecomesADecorationThatUndoes) {
    ScopedLocalization lang(QStringLiteral("en"));
    EditorPane* pane = keep(extrasPane(noteWith(QStringLiteral("Deco"), {QStringLiteral("text")}), richMode()));
    ASSERT_TRUE(pane->richEditor());
    auto dialogOpen = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("stickerPickerDialog") && w->isVisible()) return w;
        return static_cast<QWidget*>(nullptr);
    };
    QApplication::setActiveWindow(pane->window());
    pane->richEditor()->view().setFocus();
    const auto openPicker = [pane] {
        const auto action = pane->formatDispatch().insertMenuActions().forId(QStringLiteral("decoration"));
        ASSERT_TRUE(action);
        action();
    };
    openPicker();
    // The picker opens once the sticker library has answered (its key lives in the keyring).
    QTRY_VERIFY(dialogOpen());
    QWidget* dialog = dialogOpen();
    ASSERT_TRUE(dialog);
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) EXPECT_FALSE(b->accessibleName().isEmpty());
    auto* heart = dialog->findChild<QToolButton*>(QStringLiteral("sticker_sticker-heart"));
    ASSERT_TRUE(heart);
    EXPECT_EQ(heart->accessibleName(), "Heart");
    heart->click();
    drain(5);
    EXPECT_FALSE(dialogOpen());
    ASSERT_EQ(pane->decorations().decorations().size(), 1);
    EXPECT_EQ(pane->decorations().decorations()[0].resourceId, "sticker-heart");
    EXPECT_EQ(pane->decorations().decorations()[0].extraText("tint_color"), "#E53935");
    EXPECT_TRUE(pane->decorations().maybeHandleUndo());
    EXPECT_TRUE(pane->decorations().decorations().isEmpty());
    // In Chinese, and cancelled: nothing is added.
    ScopedLocalization zh(QStringLiteral("zh"));
    auto t = pane->openStickerPanel();
    QTRY_VERIFY(dialogOpen());
    dialog = dialogOpen();
    ASSERT_TRUE(dialog);
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) EXPECT_FALSE(b->accessibleName().isEmpty());
    EXPECT_EQ(dialog->findChild<QToolButton*>(QStringLiteral("sticker_sticker-heart"))->accessibleName(), QStringLiteral("爱心"));
    static_cast<QDialog*>(dialog)->reject();
    drain(5);
    EXPECT_TRUE(pane->decorations().decorations().isEmpty());
}

// The panel orders its packs by the note's favourites: the settings' own and the note kind's
// theme's, each worth a pack's place above the built-in order.
TEST_F(PaneDecorationsTest, TheStickerPanelGetsTheNotesFavouritePacks) {
    ScopedLocalization lang(QStringLiteral("en"));
    AppSettings settings = richMode();
    settings.globalFavoritePackIds = {QStringLiteral("builtin.tape")};
    NoteStyleOverride theme;
    theme.favoritePackIds = QStringList{QStringLiteral("builtin.stickyNotes")};
    settings.kindThemes[NoteKind::note] = theme;
    EXPECT_EQ(noteFavoritePackIds(settings, NoteKind::note, std::nullopt),
              (QStringList{QStringLiteral("builtin.tape"), QStringLiteral("builtin.stickyNotes")}));
    EXPECT_EQ(noteFavoritePackIds(settings, NoteKind::task, std::nullopt), QStringList{QStringLiteral("builtin.tape")})
        << "another kind's theme is not this note's";

    EditorPane* pane = keep(extrasPane(noteWith(QStringLiteral("Deco"), {QStringLiteral("text")}), settings));
    ASSERT_TRUE(pane->richEditor());
    auto t = pane->openStickerPanel();
    StickerPanel* panel = nullptr;
    QTRY_VERIFY((panel = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("stickerPickerDialog") && w->isVisible())
                if (auto* p = w->findChild<StickerPanel*>()) return p;
        return static_cast<StickerPanel*>(nullptr);
    }()));
    QTRY_VERIFY(panel->isSettled());
    const QStringList tabs = panel->tabIds();
    const auto at = [&](const char* id) { return tabs.indexOf(QString::fromLatin1(id)); };
    ASSERT_GE(at("builtin.tape"), 0) << tabs.join(',').toStdString();
    EXPECT_LT(at("builtin.tape"), at("builtin.stickyNotes"));
    EXPECT_LT(at("builtin.stickyNotes"), at("builtin.stickers")) << "a favourite goes before every built-in weight";
    EXPECT_LT(at("builtin.stickers"), at("builtin.stamps"));
    static_cast<QDialog*>(panel->window())->reject();
    drain(5);
}

// Each pane's sticker panel reaches what its own window handed it: the recent stickers of that
// window's vault and never another pane's, and its drawings and boards ask through the same.
TEST_F(PaneDecorationsTest, EachPanesStickerPanelReachesTheServicesItWasHanded) {
    ScopedLocalization lang(QStringLiteral("en"));
    const QList<StickerSpec> items = StickerPackRegistry::allPacks().first().items;
    ASSERT_GE(items.size(), 2);
    struct Window {
        QString folder;
        QString used;
        RecentUsageService recent;
        StickerServices services;
    };
    Window windows[2] = {{tmp_.file("first-window"), items[0].id, {}, {}}, {tmp_.file("second-window"), items[1].id, {}, {}}};
    for (Window& w : windows) {
        ASSERT_TRUE(QDir().mkpath(w.folder));
        w.recent.init(w.folder);
        ASSERT_TRUE(run(w.recent.recordUsage(w.used)));
        auto services = std::make_shared<StickerPanelServices>();
        services->recent = &w.recent;
        w.services = services;
    }
    for (const Window& w : windows) {
        EditorPane::Inputs in;
        in.session = paneSession();
        in.host = &extras;
        in.settings = [] { return richMode(); };
        in.stickers = w.services;
        EditorPane* pane = keep(std::make_unique<EditorPane>(noteWith(QStringLiteral("Deco"), {QStringLiteral("text")}), in));
        pane->resize(800, 600);
        pane->show();
        run(pane->load());
        quiet(*pane);
        ASSERT_TRUE(pane->richEditor());
        ASSERT_TRUE(pane->richEditor()->configuration().questions);
        EXPECT_EQ(pane->richEditor()->configuration().questions->stickerServices(), w.services);
        auto t = pane->openStickerPanel();
        StickerPanel* panel = nullptr;
        QTRY_VERIFY((panel = [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String("stickerPickerDialog") && top->isVisible())
                    if (auto* p = top->findChild<StickerPanel*>()) return p;
            return static_cast<StickerPanel*>(nullptr);
        }()));
        QTRY_VERIFY(panel->isSettled());
        EXPECT_EQ(panel->recentIds(), QStringList{w.used});
        static_cast<QDialog*>(panel->window())->reject();
        drain(5);
    }
}

// "Select decoration": the keyboard goes from the text to the decoration nearest the caret.
TEST_F(PaneDecorationsTest, SelectDecorationGivesTheNearestDecorationTheKeyboard) {
    EditorPane* pane = keep(extrasPane(noteWith(QStringLiteral("Deco"), {QStringLiteral("first line")}), richMode()));
    ASSERT_TRUE(pane->richEditor());
    EXPECT_FALSE(pane->selectDecorationByKeyboard()) << "no decorations";
    pane->decorations().applyExternalDecorations({freeSticker(QStringLiteral("far"), 420, 380), freeSticker(QStringLiteral("near"), 30, 20)});
    drain(3);
    QApplication::setActiveWindow(pane->window());
    pane->richEditor()->view().setFocus();
    pane->controller().requestFocus();  // the caret at the start of the first block
    drain(3);
    ASSERT_TRUE(pane->selectDecorationByKeyboard());
    ASSERT_TRUE(pane->decorationLayer());
    EXPECT_EQ(pane->decorationLayer()->selectedId(), QStringLiteral("near"));
    QTRY_COMPARE(QApplication::focusWidget(), pane->decorationLayer()->canvas());
    EXPECT_TRUE(pane->decorationLayer()->hasFocusOn(QStringLiteral("near")));
}

// The stamp and colour panels by keys on the note: tried values show and store nothing; Done
// stores the stamp's edit as one undo step on disk, Escape leaves the stored stamp; a colour
// tried under the keyboard and left by Escape is dropped, one picked is stored.
TEST_F(PaneDecorationsTest, StampAndColourPanelsStoreOnceByKeysAndEscapePutsBack) {
    auto note = noteWith(QStringLiteral("Stamped"), {"text"});
    Decoration st = freeSticker(QStringLiteral("st"), 300, 40);
    st.kind = DecorationKind::stamp;
    st.resourceId = QStringLiteral("stamp-done");
    st.extras = json::parseObject(QStringLiteral(R"({"text":"DONE"})"));
    json::Object stored = onDisk(note->id());
    stored["meta"].as_object()["decorations"] = decorationsToJson({st});
    run(notes().writePrimaryDocument(note->id(), stored));
    notes().clearAllPrimaryJsonCache();
    note->meta.decorations = QList<Decoration>{st};
    EditorPane* pane = keep(extrasPane(note));
    ASSERT_TRUE(settle([&] { return pane->decorations().decorations().size() == 1; }));
    // The stamp as the vault holds it: each read goes to the file.
    const auto storedExtras = [&]() -> json::Object {
        run(pane->flushSaveChainAsync());
        run(notes().flushAllPrimaryJson());
        notes().clearAllPrimaryJsonCache();
        const json::Object disk = onDisk(note->id());
        const json::Object& meta = disk.at("meta").as_object();
        if (!meta.contains("decorations")) return json::Object();
        const QList<Decoration> list = decorationsFromJson(meta.at("decorations").as_array());
        return list.size() == 1 && list.front().extras ? *list.front().extras : json::Object();
    };
    EXPECT_EQ(json::optString(storedExtras(), "text"), std::optional<QString>(QStringLiteral("DONE")));
    const auto key = [](int k, Qt::KeyboardModifiers m = {}) {
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr);
        QTest::keyClick(f, Qt::Key(k), m);
    };
    DecorationLayer* layer = pane->decorationLayer();
    QApplication::setActiveWindow(pane->window());
    layer->focusDecoration(QStringLiteral("st"));
    const int steps = pane->decorations().undoStack().undoCount();

    key(Qt::Key_Return);  // Enter opens the stamp's panel, its text taking the keyboard
    ASSERT_NE(layer->toolbar(), nullptr);
    StampEditPanel* panel = layer->toolbar()->stampPanel();
    ASSERT_NE(panel, nullptr);
    QTRY_COMPARE(QApplication::focusWidget(), panel->textField());
    panel->textField()->selectAll();
    QTest::keyClicks(panel->textField(), QStringLiteral("LATE"));
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);  // the second shape: oval
    ASSERT_EQ(QApplication::focusWidget(), panel->shapeChip(QStringLiteral("oval")));
    key(Qt::Key_Space);
    EXPECT_EQ(pane->decorations().undoStack().undoCount(), steps) << "tried, not stored";
    EXPECT_EQ(json::optString(storedExtras(), "text"), std::optional<QString>(QStringLiteral("DONE")));
    key(Qt::Key_Tab, Qt::ShiftModifier);
    key(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), panel->textField());
    key(Qt::Key_Return);  // Done
    QTRY_VERIFY(layer->toolbar() && !layer->toolbar()->stampEditor());
    EXPECT_EQ(pane->decorations().undoStack().undoCount(), steps + 1) << "one step";
    json::Object extras = storedExtras();
    EXPECT_EQ(json::optString(extras, "text"), std::optional<QString>(QStringLiteral("LATE")));
    EXPECT_EQ(json::optString(extras, "stamp_shape"), std::optional<QString>(QStringLiteral("oval")));

    layer->toolbar()->edit();
    panel = layer->toolbar()->stampPanel();
    ASSERT_NE(panel, nullptr);
    QTRY_COMPARE(QApplication::focusWidget(), panel->textField());
    QTest::keyClicks(panel->textField(), QStringLiteral("X"));
    key(Qt::Key_Escape);
    QTRY_VERIFY(!layer->toolbar()->stampEditor());
    EXPECT_EQ(pane->decorations().undoStack().undoCount(), steps + 1);
    EXPECT_EQ(json::optString(storedExtras(), "text"), std::optional<QString>(QStringLiteral("LATE")));

    // The colour: from the clear swatch the arrows try colours; Escape drops the last one tried.
    layer->toolbar()->colorButton()->setFocus();
    key(Qt::Key_Space);
    ASSERT_NE(layer->toolbar()->colorPanel(), nullptr);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_EQ(pane->decorations().undoStack().undoCount(), steps + 1) << "tried, not stored";
    key(Qt::Key_Escape);
    QTRY_VERIFY(!layer->toolbar()->colorPanel());
    EXPECT_FALSE(storedExtras().contains("tint_color"));
    layer->toolbar()->colorButton()->setFocus();
    key(Qt::Key_Space);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    key(Qt::Key_Return);
    QTRY_VERIFY(!layer->toolbar()->colorPanel());
    EXPECT_EQ(pane->decorations().undoStack().undoCount(), steps + 2);
    EXPECT_EQ(json::optString(storedExtras(), "tint_color"), std::optional<QString>(QStringLiteral("#424242")));
}

}  // namespace skerrow::test

namespace skerrow::test {
namespace {

// A user sticker placed on another machine: its picture is only the vault's copy. The note
// shows that picture once it is read, not the card of a picture waiting for sync.
TEST_F(PaneDecorationsTest, AStickerWhosePictureIsOnlyInTheVaultShowsIt) {
    const QByteArray png = pngBytes(QColor(0xFF, 0x00, 0xFF), {72, 72});
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex());
    run(repo_->writeDecorationBlob(sha, png));
    auto note = noteWith(QStringLiteral("From elsewhere"), {"text"});
    Decoration u = freeSticker(QStringLiteral("u1"), 200, 40);
    u.resourceId = QStringLiteral("user-from-elsewhere");
    json::Object extras;
    extras["sha256"] = json::str(sha);
    u.extras = extras;
    json::Object stored = onDisk(note->id());
    stored["meta"].as_object()["decorations"] = decorationsToJson({u});
    run(notes().writePrimaryDocument(note->id(), stored));
    notes().clearAllPrimaryJsonCache();
    note->meta.decorations = QList<Decoration>{u};
    EditorPane* pane = keep(extrasPane(note));
    ASSERT_TRUE(settle([&] { return pane->decorationLayer() && pane->decorationLayer()->boxFor(QStringLiteral("u1")); }));
    // More than a quarter of the picture is the sticker's magenta.
    const auto mostlyMagenta = [](const QImage& image) {
        int magenta = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                magenta += c.red() > 200 && c.blue() > 200 && c.green() < 60;
            }
        return magenta > image.width() * image.height() / 4;
    };
    const auto magentaShown = [&] {
        const QImage shown = pane->decorationLayer()->pictureOf(QStringLiteral("u1"));
        return !shown.isNull() && mostlyMagenta(shown);
    };
    EXPECT_TRUE(settle(magentaShown));
    // An export draws it without the note's id, from the picture the note's read gave.
    QImage exported(200, 200, QImage::Format_ARGB32_Premultiplied);
    exported.fill(Qt::white);
    {
        QPainter p(&exported);
        EXPECT_EQ(paintDecorationVisualForExport(p, u, QSizeF(200, 200), QStringLiteral("#FFFFFF")), QString());
    }
    EXPECT_TRUE(mostlyMagenta(exported));
}

}  // namespace
}  // namespace skerrow::test
