// The pane's template picker and style dialog: the picker's choice replaces a note only when
// confirmed, with its tags and kind; a snippet goes in at the caret; the style dialog's scopes
// end in the settings or the note's own style.

#include "config/s.h"
#include "core/tags/tag_names.h"
#include "pane_extras_support.h"
#include "widgets/editor/editor_style_dialog.h"
#include "widgets/toolbox/template_library.h"
#include "widgets/toolbox/template_picker_dialog.h"

#include <QDoubleSpinBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>

namespace skerrow::test {
namespace {

class PaneStyleTemplatesTest : public PaneExtrasTest {
protected:
    static TemplateItem full(const QString& content, QStringList tags = {}, std::optional<NoteKind> kind = std::nullopt) {
        return TemplateItem{std::nullopt, QStringLiteral("T"), content, std::move(tags), QString(), TemplateType::full,
                            std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, kind};
    }
    template <typename W>
    W* waitForDialog(QWidget& parent) {
        W* found = nullptr;
        settle([&] { return (found = parent.findChild<W*>()) && found->isVisible(); }, 3000);
        return found;
    }
};

TEST_F(PaneStyleTemplatesTest, ThePickerReplacesANoteWithContentOnlyWhenConfirmed) {
    struct Case {
        QString body;
        std::deque<bool> answers;
        bool asks;
        bool applied;
    };
    const Case cases[] = {
        {QStringLiteral("1234567890"), {}, false, true},   // ten characters on one line
        {QStringLiteral("12345678901"), {true}, true, true},
        {QStringLiteral("one\ntwo"), {false}, true, false},
    };
    const QString tpl = QStringLiteral("---\ntitle: Meeting\nkind: meeting\n---\n# Agenda\n\n- item\n\n");
    for (const Case& c : cases) {
        auto note = plainNote(c.body, QStringLiteral("Picked"));
        note->setTags({QStringLiteral("Work")}, tagServiceNames());
        auto pane = extrasPane(note, sourceMode());
        dialogs.questions.clear();
        dialogs.confirms = c.answers;
        const bool applied = run(pane->templates().applyPickedTemplate(
            pane.get(), full(tpl, {QStringLiteral("work"), QStringLiteral(" "), QStringLiteral("Plan")}, NoteKind::meeting)));
        EXPECT_EQ(applied, c.applied) << c.body.toStdString();
        EXPECT_EQ(dialogs.questions, c.asks ? QStringList{QStringLiteral("Confirm Replace")} : QStringList())
            << c.body.toStdString();
        if (c.applied) {
            EXPECT_EQ(note->text, QStringLiteral("# Agenda\n\n- item"));
            EXPECT_EQ(pane->sourceEdit()->toPlainText(), note->text);
            EXPECT_EQ(note->tags(tagServiceNames()), (QStringList{"Work", "Plan"}));
            EXPECT_EQ(note->meta.kind, NoteKind::meeting);
        } else {
            EXPECT_EQ(note->text, c.body);
            EXPECT_EQ(note->tags(tagServiceNames()), QStringList{QStringLiteral("Work")});
            EXPECT_EQ(note->meta.kind, NoteKind::note);
        }
    }
}

// The picker opened from the toolbar's command: a snippet is typed in at the caret of a rich
// note, as text, not read as Markdown.
TEST_F(PaneStyleTemplatesTest, ASnippetFromThePickerGoesInAtTheCaretAsText) {
    QTemporaryDir tmp;
    QDir(tmp.path()).mkpath(QStringLiteral("snippet"));
    QFile f(QDir(tmp.path()).filePath(QStringLiteral("snippet/star.md")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("---\ntitle: Star\n---\n**star**");
    f.close();
    ASSERT_TRUE(TemplateLibrary::instance().loadFromFolder(tmp.path()));
    auto note = noteWith(QStringLiteral("Rich"), {"first line"});
    auto pane = extrasPane(note, richMode());
    rich::RichDocEditor* ed = pane->richEditor();
    ASSERT_NE(ed, nullptr);
    const QString id = ed->bodyNodes().front()->id();  // past the page's header
    ed->composer().setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(id, 5)));
    ASSERT_TRUE(pane->runPaneCommand(QStringLiteral("pane.insertTemplate")));
    auto* picker = waitForDialog<TemplatePickerDialog>(*pane);
    ASSERT_NE(picker, nullptr);
    picker->tabs()->setCurrentIndex(1);
    ASSERT_EQ(picker->shown().size(), 1);
    picker->choose(0);
    drain(10);
    EXPECT_TRUE(pane->plainText().contains(QStringLiteral("first**star** line"))) << pane->plainText().toStdString();
    EXPECT_EQ(ed->bodyNodes().front()->id(), id);
    run(pane->flushSaveChainAsync());
}

TEST_F(PaneStyleTemplatesTest, TheStyleDialogsScopesEndInTheSettingsOrTheNotesOwnStyle) {
    ScopedLocalization language(QStringLiteral("en"));
    auto note = noteWith(QStringLiteral("Styled"), {"text"});
    AppSettings s = richMode();
    s.editorFontSize = 16;
    auto pane = extrasPane(note, s);

    // All notes: a change goes to the settings at once.
    ASSERT_TRUE(pane->runPaneCommand(QStringLiteral("pane.pageSettings")));
    auto* dialog = waitForDialog<EditorStyleDialog>(*pane);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->model().scope(), StyleScope::global);
    dialog->findChild<QDoubleSpinBox*>(QStringLiteral("fontSize"))->setValue(21);
    ASSERT_TRUE(extras.settings);
    EXPECT_EQ(extras.settings->editorFontSize, 21);
    dialog->reject();
    drain(10);

    // This note: nothing leaves before Apply, then the note carries its own paper.
    const int changesBefore = extras.changes;
    auto t = pane->openNoteStyleDialog();
    dialog = waitForDialog<EditorStyleDialog>(*pane);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->model().scope(), StyleScope::note);
    dialog->model().setPaperColor(QStringLiteral("#C7EDCC"));
    EXPECT_FALSE(note->meta.styleOverride);
    dialog->applyButton()->click();
    run(std::move(t));
    ASSERT_TRUE(note->meta.styleOverride);
    EXPECT_EQ(note->meta.styleOverride->paperColorHex, QStringLiteral("#C7EDCC"));
    EXPECT_GT(extras.changes, changesBefore);
    EXPECT_EQ(extras.settings->editorPaperColorHex, s.editorPaperColorHex);

    // This kind: the theme goes into the settings, keyed by the note's kind.
    auto k = pane->openKindStyleDialog();
    dialog = waitForDialog<EditorStyleDialog>(*pane);
    ASSERT_NE(dialog, nullptr);
    dialog->model().setFontSize(30);
    dialog->applyButton()->click();
    run(std::move(k));
    ASSERT_EQ(extras.settings->kindThemes.count(NoteKind::note), 1u);
    EXPECT_EQ(extras.settings->kindThemes.at(NoteKind::note).fontSize, 30.0);
    run(pane->flushSaveChainAsync());
    // The note's own style is in its stored document.
    EXPECT_TRUE(json::write(json::Value(onDisk(note->id()))).contains(QStringLiteral("#C7EDCC")));
}

}  // namespace
}  // namespace skerrow::test
