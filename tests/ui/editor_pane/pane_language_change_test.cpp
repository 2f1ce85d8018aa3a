// A language switch while a note is open and being edited: the pane's toolbar, page header,
// status row, editor and source field read in the new language at once, and the same editor
// keeps what was typed and not yet saved, the caret and selection, and its undo; the text
// then saves as typed.

#include "pane_fixture.h"

#include "qstring_printer.h"
#include "services/notes/file_service.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/pane_status_row.h"
#include "ui/editor_pane/pane_toolbar.h"
#include "widgets/dialogs/password_form.h"
#include "widgets/editor/editor_status_bar.h"
#include "widgets/editor/note_header/note_header_component.h"
#include "widgets/editor/page_zoom_control.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

using namespace skerrow;
using namespace skerrow::test;

namespace {

AppSettings layoutSettings(const QString& mode) {
    return AppSettings().copyWith({.previewMode = mode, .editorLayoutMode = QStringLiteral("modern")});
}

// The switch as the application announces it to its windows.
void switchTo(const char* locale, QWidget* window) {
    S::load(QLocale(QString::fromLatin1(locale)));
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(window, &change);
    QApplication::processEvents();
}

// The names and tips of the pane's parts a user meets first.
QStringList paneTexts(EditorPane& pane) {
    QStringList out;
    MiniMdToolbar* toolbar = pane.toolbar()->widget();
    out << toolbar->accessibleName()
        << toolbar->button(QStringLiteral("undo"))->toolTip().section(QLatin1Char(' '), 0, 0)
        << toolbar->button(QStringLiteral("markdownMode"))->accessibleName();
    out << pane.statusRow()->statusBar()->accessibleName().section(QLatin1Char(' '), 1, 1)
        << pane.statusRow()->zoomControl()->accessibleName() << pane.statusRow()->zoomControl()->toolTip();
    out << pane.titleField()->accessibleName() << pane.sourceEdit()->accessibleName();
    if (NoteHeaderComponentBuilder* b = pane.virtualBlocks().header(); b && b->widget())
        out << b->widget()->kindButton()->accessibleName() << b->widget()->metaRow()->emptyTags()->toolTip();
    if (pane.richEditor()) out << pane.richEditor()->view().accessibleName() << pane.richEditor()->accessibleName();
    return out;
}

}  // namespace

class PaneLanguageChangeTest : public EditorPaneTest {};

TEST_F(PaneLanguageChangeTest, TheRichPaneRetranslatesAndKeepsUnsavedTextCaretAndUndo) {
    ScopedLocalization lang(QStringLiteral("en"));
    auto note = noteWith(QStringLiteral("Plans"), {QStringLiteral("alpha beta"), QStringLiteral("gamma")});
    auto pane = paneFor(note, layoutSettings(QStringLiteral("wysiwyg")));
    rich::RichDocEditor* editor = pane->richEditor();
    ASSERT_NE(editor, nullptr);
    const QString first = editor->bodyNodes().at(0)->id();
    editor->composer().setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(first, 10)));
    QTest::keyClicks(&editor->view(), QStringLiteral(" typed"));
    QApplication::processEvents();
    ASSERT_EQ(editor->bodyNodes().at(0)->text()->text(), QStringLiteral("alpha beta typed"));
    const kit::DocumentSelection selection{kit::DocumentPosition::text(first, 6),
                                           kit::DocumentPosition::text(first, 16)};
    editor->composer().setSelection(selection);
    ASSERT_TRUE(pane->controller().canUndo());
    const QString markdown = pane->text();
    EXPECT_EQ(paneTexts(*pane), (QStringList{"Formatting toolbar", "Undo", "Markdown Source", "words", "Zoom: 100%",
                                             "Page zoom (Ctrl + scroll to adjust)", "Note title", "Markdown source",
                                             "Kind: Note", "Add Tag", "Note text", "Note text"}));

    switchTo("zh", pane.get());
    EXPECT_EQ(paneTexts(*pane),
              (QStringList{"格式工具栏", "撤销", "Markdown 源码", "字", "缩放: 100%", "页面缩放（Ctrl + 滚轮调整）",
                           "笔记标题", "Markdown 源码", "类型: 笔记", "添加标签", "笔记正文", "笔记正文"}));
    // The same editor: its text, selection and undo as they were.
    EXPECT_EQ(pane->richEditor(), editor);
    EXPECT_EQ(pane->text(), markdown);
    EXPECT_EQ(editor->composer().selection(), std::optional(selection));
    EXPECT_TRUE(pane->controller().canUndo());

    // What was typed before the switch saves as typed, and undo still takes it back.
    run(pane->flushSaveChainAsync());
    EXPECT_EQ(textsOf(onDisk(note->id())), (QStringList{"alpha beta typed", "gamma"}));
    while (pane->controller().canUndo()) pane->controller().undo();
    EXPECT_EQ(editor->bodyNodes().at(0)->text()->text(), QStringLiteral("alpha beta"));

    switchTo("en", pane.get());
    EXPECT_EQ(paneTexts(*pane).first(), QStringLiteral("Formatting toolbar"));
}

TEST_F(PaneLanguageChangeTest, TheSourceFieldKeepsItsTextCursorAndUndo) {
    ScopedLocalization lang(QStringLiteral("en"));
    auto note = noteWith(QStringLiteral("Draft"), {QStringLiteral("first line")});
    auto pane = paneFor(note, layoutSettings(QStringLiteral("markdown")));
    QPlainTextEdit* source = pane->sourceEdit();
    ASSERT_FALSE(source->isReadOnly());
    const QString opened = source->toPlainText();
    QTextCursor end = source->textCursor();
    end.movePosition(QTextCursor::End);
    source->setTextCursor(end);
    QTest::keyClicks(source, QStringLiteral(" more"));
    QTextCursor c = source->textCursor();
    c.setPosition(2);
    c.setPosition(5, QTextCursor::KeepAnchor);
    source->setTextCursor(c);
    const QString text = source->toPlainText();
    ASSERT_EQ(text, opened + QStringLiteral(" more"));

    switchTo("zh", pane.get());
    EXPECT_EQ(source->accessibleName(), QStringLiteral("Markdown 源码"));
    EXPECT_TRUE(
        pane->toolbar()->widget()->button(QStringLiteral("undo"))->toolTip().startsWith(QStringLiteral("撤销")));
    EXPECT_EQ(source->toPlainText(), text);
    EXPECT_EQ(source->textCursor().anchor(), 2);
    EXPECT_EQ(source->textCursor().position(), 5);
    EXPECT_TRUE(source->document()->isUndoAvailable());
    source->undo();
    EXPECT_FALSE(source->toPlainText().contains(QStringLiteral(" more")));
}

TEST_F(PaneLanguageChangeTest, ALockedNotesPasswordFormRetranslatesAndKeepsTheTypedPassword) {
    ScopedLocalization lang(QStringLiteral("en"));
    auto note = noteWith(QStringLiteral("Locked"), {QStringLiteral("secret line")});
    run(repo_->setNotePassword(note->id(), QStringLiteral("np"), QStringLiteral("the hint")));
    note->meta.hasNp = true;
    VaultSession::require().files().clearSessionCache(note->id());
    auto pane = paneFor(note);
    ASSERT_TRUE(pane->isLocked());
    PasswordForm* form = pane->passwordPrompt();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->field()->accessibleName(), QStringLiteral("Note Password"));
    QTest::keyClicks(form->field(), QStringLiteral("n"));

    switchTo("zh", pane.get());
    EXPECT_EQ(pane->passwordPrompt(), form);
    EXPECT_EQ(form->field()->accessibleName(), QStringLiteral("笔记密码"));
    const QList<QLabel*> labels = form->findChildren<QLabel*>();
    EXPECT_TRUE(
        std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == QStringLiteral("解锁笔记"); }));
    EXPECT_EQ(form->field()->text(), QStringLiteral("n"));
    EXPECT_TRUE(pane->isLocked());
}
