// The pane's format dispatch (every word in both modes, headings, the shared insert table)
// and its toolbar: enabled and active states from the controller's undo and formatting
// notifiers, the format painter's lock, the menus by mode, and the size class.

#include "ui/editor_pane/pane_toolbar.h"

#include "../../widgets/rich_doc_editor/editor_rig.h"
#include "config/s.h"
#include "qstring_printer.h"
#include "widgets/toolbar/mini_md_toolbar.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich::test;

namespace {

struct Dispatch {
    explicit Dispatch(rich::WysController* c, bool rich) : controller(c), richMode(rich) {}
    PaneFormatDispatch make() {
        PaneFormatDispatch::Target t;
        t.controller = [this] { return QPointer<rich::WysController>(controller); };
        t.isWysiwyg = [this] { return richMode; };
        t.forceFocus = [this] { ++focused; };
        t.command = [this](const QString& id) {
            commands << id;
            return false;
        };
        return PaneFormatDispatch(std::move(t));
    }
    rich::WysController* controller;
    bool richMode;
    int focused = 0;
    QStringList commands;
};

}  // namespace

TEST(PaneFormatDispatch, SourceModeSendsEveryWordToItsMarkdownAction) {
    Dispatch d(nullptr, false);
    PaneFormatDispatch dispatch = d.make();
    QStringList expected;
    for (const QString& w : PaneFormatDispatch::formatWords()) {
        dispatch.dispatchFormat(w);
        expected << "markdown." + PaneFormatDispatch::sourceActionOf(w);
    }
    EXPECT_EQ(d.commands, expected);
    EXPECT_EQ(d.commands.first(), "markdown.toggleBold");
    EXPECT_TRUE(d.commands.contains("markdown.toggleSuperscript"));
    EXPECT_TRUE(d.commands.contains("markdown.toggleTaskSmart"));
    EXPECT_EQ(d.commands.last(), "markdown.insertLink");
    EXPECT_EQ(d.focused, PaneFormatDispatch::formatWords().size());
    // A word outside the table does nothing more, but the field still takes the focus back.
    d.commands.clear();
    EXPECT_FALSE(dispatch.dispatchFormat("blink"));
    EXPECT_TRUE(d.commands.isEmpty());
    EXPECT_EQ(d.focused, PaneFormatDispatch::formatWords().size() + 1);
    dispatch.setHeading(0);
    dispatch.setHeading(9);  // clamped
    EXPECT_EQ(d.commands, (QStringList{"markdown.setHeading0", "markdown.setHeading6"}));
}

TEST(PaneFormatDispatch, RichModeRunsTheControllerCommandOfEveryWord) {
    for (const QString& word : PaneFormatDispatch::formatWords()) {
        if (word == QLatin1String("link")) continue;  // the universal link dialog, a window of its own
        Rig rig("alpha beta\n");
        const QString id = rig.node(0)->id();
        rig.editor->composer().setSelection(
            kit::DocumentSelection(kit::DocumentPosition::text(id, 0), kit::DocumentPosition::text(id, 5)));
        const QString before = rig.controller.exportMarkdownNow(false);
        Dispatch d(&rig.controller, true);
        PaneFormatDispatch dispatch = d.make();
        EXPECT_TRUE(dispatch.dispatchFormat(word)) << word.toStdString();
        rig.settle();
        EXPECT_NE(rig.controller.exportMarkdownNow(false), before) << word.toStdString();
        EXPECT_TRUE(d.commands.isEmpty()) << word.toStdString();
    }
    Rig rig("title\n");
    rig.caretAt(0, 2);
    Dispatch d(&rig.controller, true);
    PaneFormatDispatch dispatch = d.make();
    EXPECT_TRUE(dispatch.setHeading(2));
    EXPECT_EQ(rich::RichDocEditor::headingLevelOf(*rig.node(0)), 2);
    EXPECT_TRUE(dispatch.setHeading(0));
    EXPECT_FALSE(rich::RichDocEditor::headingLevelOf(*rig.node(0)));
}

TEST(PaneFormatDispatch, InsertActionsAreOneTableForEveryId) {
    Rig rig("text\n");
    rig.caretAt(0, 4);
    Dispatch d(&rig.controller, true);
    PaneFormatDispatch dispatch = d.make();
    const InsertMenuActions actions = dispatch.insertMenuActions();
    for (const InsertMenuItem& item : kInsertMenuItems) EXPECT_TRUE(actions.forId(QString::fromLatin1(item.id))) << item.id;
    EXPECT_FALSE(actions.forId("Link"));
    EXPECT_FALSE(actions.forId(""));
    const int before = int(rig.editor->bodyNodes().size());
    actions.forId("hr")();
    rig.settle();
    EXPECT_GT(int(rig.editor->bodyNodes().size()), before);
    // Features the pane does not have yet go through the command hook.
    actions.forId("image")();
    actions.forId("decoration")();
    EXPECT_EQ(d.commands, (QStringList{"pane.insertImage", "pane.openStickerPanel"}));
    // In source mode the fold goes to the Markdown action.
    d.richMode = false;
    actions.forId("fold")();
    EXPECT_EQ(d.commands.last(), "markdown.toggleFold");
}

TEST(PaneToolbar, FollowsTheControllerAndTheSourceField) {
    ScopedLocalization lang("en");
    Rig rig("alpha\n");
    QWidget host;
    bool richMode = true;
    QPlainTextEdit source(&host);
    Dispatch d(&rig.controller, true);
    PaneFormatDispatch dispatch = d.make();
    PaneToolbar::Host h;
    h.isWysiwyg = [&] { return richMode; };
    h.controller = [&] { return QPointer<rich::WysController>(&rig.controller); };
    h.sourceField = [&] { return &source; };
    h.aiShown = [] { return false; };
    PaneToolbar toolbar(dispatch, h, &host);
    toolbar.watch(&rig.controller);
    toolbar.watchSource(&source);
    MiniMdToolbar* bar = toolbar.widget();
    rig.controller.syncHistoryState({true, false});
    EXPECT_TRUE(bar->button("undo")->isEnabled());
    EXPECT_FALSE(bar->button("redo")->isEnabled());
    rich::WysActiveFormatting f;
    f.bold = true;
    f.headingLevel = 4;
    rig.controller.syncActiveFormatting(f);
    EXPECT_TRUE(bar->button("bold")->property("active").toBool());
    EXPECT_FALSE(bar->button("italic")->property("active").toBool());
    for (QAction* a : bar->headingMenu()->actions())
        if (!a->isSeparator()) {
            EXPECT_EQ(a->isChecked(), a->data().toInt() == 4) << a->text().toStdString();
        }
    EXPECT_FALSE(bar->button("ai")->isVisible());
    EXPECT_EQ(bar->moreEntries(), (QStringList{"find", "", "history", "", "source_mode", "", "hide_toolbar"}));
    EXPECT_FALSE(bar->button("markdownMode")->isChecked());
    // Two taps within 400 ms lock the painter; the tooltip says how to leave it.
    toolbar.formatPainterTap();
    EXPECT_TRUE(bar->button("formatPainter")->property("active").toBool());
    EXPECT_FALSE(bar->button("formatPainter")->toolTip().endsWith(" (ESC)"));
    rig.clock->advance(300);
    toolbar.formatPainterTap();
    EXPECT_TRUE(bar->button("formatPainter")->toolTip().endsWith(" (ESC)"));
    rig.clock->advance(1000);
    toolbar.formatPainterTap();
    EXPECT_FALSE(bar->button("formatPainter")->property("active").toBool());
    // Source mode: the field's own undo drives the buttons; no clear-formatting control.
    richMode = false;
    toolbar.refresh();
    EXPECT_FALSE(bar->button("undo")->isEnabled());
    source.setPlainText("x");
    source.insertPlainText("y");
    EXPECT_TRUE(bar->button("undo")->isEnabled());
    EXPECT_TRUE(bar->button("clearFormatting")->isHidden());
    EXPECT_EQ(bar->moreEntries(), (QStringList{"find", "", "history", "", "outline", "template", "style", "", "rich_mode",
                                               "preview", "", "hide_toolbar"}));
    EXPECT_TRUE(bar->button("markdownMode")->isChecked());
    // A notifier of the rich editor does not reach the buttons in source mode.
    rig.controller.syncHistoryState({false, true});
    EXPECT_FALSE(bar->button("redo")->isEnabled());
    // The size class follows the window's width.
    bar->setViewWidth(599);
    EXPECT_TRUE(bar->touchSize());
    EXPECT_EQ(bar->button("bold")->minimumWidth(), 44);
    bar->setViewWidth(600);
    EXPECT_FALSE(bar->touchSize());
    EXPECT_EQ(bar->button("bold")->minimumWidth(), 36);
    // No button takes the keyboard, so a press leaves the caret in the editor.
    for (const char* name : {"undo", "bold", "heading", "insert", "more"}) EXPECT_EQ(bar->button(name)->focusPolicy(), Qt::NoFocus);
}
