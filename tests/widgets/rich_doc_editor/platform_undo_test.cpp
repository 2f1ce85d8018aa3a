// The window's undo bridge: focus hands the client from editor to editor within a window,
// each window keeps its own, the bridge's undo and redo run the client's, and an editor
// that is gone is never run.

#include "qstring_printer.h"
#include "utils/clock.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/rich_doc_editor/platform_undo.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;

namespace {

// A top-level window with rich editors (and a plain field) stacked in it.
struct Window {
    explicit Window(const QStringList& notes) {
        auto* layout = new QVBoxLayout(&widget);
        for (const QString& markdown : notes) {
            RichDocEditorConfig config;
            config.initialMarkdown = markdown;
            auto* editor = new RichDocEditor(config, &widget);
            layout->addWidget(editor);
            editors << editor;
        }
        field = new QLineEdit(&widget);
        layout->addWidget(field);
        widget.resize(700, 200 * int(notes.size()) + 40);
        widget.show();
        activate();
        for (RichDocEditor* e : editors) e->flushAfterFrame();
    }
    void activate() {
        QApplication::setActiveWindow(&widget);
        QApplication::processEvents();
    }
    void focus(int i) {
        editors[i]->view().setFocus();
        QApplication::processEvents();
    }
    QString text(int i) { return editors[i]->bodyNodes().front()->text()->text(); }
    void type(int i, const QString& keys) {
        focus(i);
        const QString id = editors[i]->bodyNodes().front()->id();
        editors[i]->composer().setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(id, text(i).size())));
        QTest::keyClicks(&editors[i]->view(), keys);
        QApplication::processEvents();
    }
    PlatformUndoBridge* bridge() { return PlatformUndoBridge::find(&widget); }

    QWidget widget;
    QList<RichDocEditor*> editors;
    QLineEdit* field = nullptr;
};

}  // namespace

TEST(PlatformUndo, FocusHandsTheClientOverWithinTheWindow) {
    ScopedManualClock clock;
    Window w({QStringLiteral("alpha\n"), QStringLiteral("beta\n")});
    w.focus(0);
    ASSERT_NE(w.bridge(), nullptr);
    EXPECT_EQ(w.bridge()->client(), w.editors[0]);
    EXPECT_FALSE(w.bridge()->canUndo());

    // Typing publishes the client's undo state to the bridge.
    w.type(0, QStringLiteral(" one"));
    EXPECT_TRUE(w.bridge()->canUndo());
    EXPECT_FALSE(w.bridge()->canRedo());

    // The second editor takes the keyboard: it is the client, with its own (empty) history.
    w.focus(1);
    EXPECT_EQ(w.bridge()->client(), w.editors[1]);
    EXPECT_FALSE(w.bridge()->canUndo());
    // The bridge's undo is the client's: the first editor's text stays.
    w.type(1, QStringLiteral(" two"));
    EXPECT_TRUE(w.bridge()->undo());
    EXPECT_EQ(w.text(1), "beta");
    EXPECT_EQ(w.text(0), "alpha one");
    EXPECT_TRUE(w.bridge()->canRedo());
    EXPECT_TRUE(w.bridge()->redo());
    EXPECT_EQ(w.text(1), "beta two");

    // The keyboard going to a plain field clears the client: the window's undo does nothing.
    w.field->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(w.bridge()->client(), nullptr);
    EXPECT_FALSE(w.bridge()->canUndo());
    EXPECT_FALSE(w.bridge()->undo());
    EXPECT_EQ(w.text(1), "beta two");
}

TEST(PlatformUndo, AnEditorLosingFocusThatIsNotTheClientLeavesTheClientAlone) {
    ScopedManualClock clock;
    Window w({QStringLiteral("alpha\n"), QStringLiteral("beta\n")});
    w.focus(0);
    w.bridge()->setClient(w.editors[1]);  // the client was handed over without the focus
    w.field->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(w.bridge()->client(), w.editors[1]);
}

TEST(PlatformUndo, EachWindowKeepsItsOwnClient) {
    ScopedManualClock clock;
    Window a({QStringLiteral("alpha\n")});
    Window b({QStringLiteral("beta\n")});
    a.activate();
    a.type(0, QStringLiteral(" one"));
    b.activate();
    b.focus(0);
    ASSERT_NE(a.bridge(), b.bridge());
    EXPECT_EQ(b.bridge()->client(), b.editors[0]);
    // Window a's commands still reach its own editor, never b's.
    a.activate();
    a.focus(0);
    EXPECT_EQ(a.bridge()->client(), a.editors[0]);
    EXPECT_TRUE(a.bridge()->undo());
    EXPECT_EQ(a.text(0), "alpha");
    EXPECT_EQ(b.text(0), "beta");
}

TEST(PlatformUndo, AClientThatIsGoneIsNeverRun) {
    ScopedManualClock clock;
    Window w({QStringLiteral("alpha\n"), QStringLiteral("beta\n")});
    w.type(0, QStringLiteral(" one"));
    // The keyboard is elsewhere; the first editor stays the client and then goes away.
    w.bridge()->setClient(w.editors[0]);
    w.field->setFocus();
    QApplication::processEvents();
    w.bridge()->setClient(w.editors[0]);
    ASSERT_TRUE(w.bridge()->canUndo());
    int changes = 0;
    QObject::connect(w.bridge(), &PlatformUndoBridge::clientChanged, [&] { ++changes; });
    delete w.editors.takeFirst();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(w.bridge()->client(), nullptr);
    EXPECT_FALSE(w.bridge()->canUndo());
    EXPECT_FALSE(w.bridge()->undo());
    EXPECT_EQ(w.text(0), "beta");
}

TEST(PlatformUndo, AModalPanelGivesTheKeyboardBackAndTheWindowsUndoReachesTheEditor) {
    ScopedManualClock clock;
    Window w({QStringLiteral("alpha\n")});
    w.type(0, QStringLiteral(" one"));
    // A panel over the window (the command palette) takes the keyboard: no client meanwhile.
    auto* search = new QLineEdit;
    auto* overlay = new ModalOverlay(&w.widget, search);
    search->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(w.bridge()->client(), nullptr);
    // Closing it gives the keyboard back before the command runs, as the palette does.
    overlay->dismiss();
    QApplication::processEvents();
    EXPECT_EQ(w.bridge()->client(), w.editors[0]);
    EXPECT_TRUE(w.bridge()->undo());
    EXPECT_EQ(w.text(0), "alpha");
}

TEST(PlatformUndo, ARedoWhileAnEmbeddedBlockEditsLeavesNoSelection) {
    ScopedManualClock clock;
    Window w({QStringLiteral("alpha\n")});
    w.type(0, QStringLiteral(" one"));
    ASSERT_TRUE(w.bridge()->undo());
    w.editors[0]->setSuppressEditorCaret(true);
    w.editors[0]->handlePlatformUndo(UndoDirection::redo);
    EXPECT_EQ(w.text(0), "alpha one");
    EXPECT_FALSE(w.editors[0]->composer().selection().has_value());
}
