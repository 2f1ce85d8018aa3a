// The pane's template picker and style dialog: the picker's choice replaces a note only when
// confirmed, with its tags and kind; a snippet goes in at the caret; its folder button keeps a
// folder in the settings and lists the vault's own templates beside it; the toolbox's templates
// tab applies a template from the keyboard; the style dialog's scopes end in the settings or the
// note's own style.

#include "config/s.h"
#include "core/tags/tag_names.h"
#include "pane_extras_support.h"
#include "widgets/editor/editor_style_dialog.h"
#include "core/template_library.h"
#include "widgets/toolbox/tabs/template_picker_dialog.h"
#include "widgets/toolbox/tabs/templates_tab.h"
#include "widgets/toolbox/toolbox_controller.h"
#include "widgets/toolbox/toolbox_drawer.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <QDoubleSpinBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>

namespace skerrow::test {
namespace {

// The library reads on a worker: the lists a step asked for are in once no scan runs.
void libraryIdle(EditorPane& pane) {
    ASSERT_TRUE(settle([&] { return !pane.templates().library().scanning(); }));
}

class PaneStyleTemplatesTest : public PaneExtrasTest {
protected:
    static TemplateItem full(const QString& content, QStringList tags = {}, std::optional<NoteKind> kind = std::nullopt) {
        return TemplateItem{std::nullopt, QStringLiteral("T"), content, std::move(tags), QString(), TemplateType::full,
                            std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, kind};
    }
    static void writeFile(const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    static QStringList titles(const QList<TemplateItem>& list) {
        QStringList out;
        for (const TemplateItem& t : list) out << t.title;
        return out;
    }
    template <typename W>
    W* waitForDialog(QWidget& parent) {
        W* found = nullptr;
        // The one showing: a closed one may wait for its deletion.
        const auto showing = [&] {
            found = nullptr;
            for (W* w : parent.findChildren<W*>())
                if (w->isVisible()) found = w;
            return found != nullptr;
        };
        settle(showing, 3000);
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
    const QString tpl = QStringLiteral(
        "---\ntitle: Meeting\nkind: meeting\nheader_style: academic\nsubtitle: Weekly\n---\n"
        "# Agenda\n\n- item\n\n");
    for (const Case& c : cases) {
        auto note = plainNote(c.body, QStringLiteral("Picked"));
        note->setTags({QStringLiteral("Work")}, (*session_)->tagNames());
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
            EXPECT_EQ(note->tags((*session_)->tagNames()), (QStringList{"Work", "Plan"}));
            EXPECT_EQ(note->meta.kind, NoteKind::meeting);
            // Its header style and fields came with it.
            EXPECT_EQ(note->meta.headerPresetId.value_or(QString()), QStringLiteral("academic"));
            EXPECT_EQ(note->meta.subtitle.value_or(QString()), QStringLiteral("Weekly"));
        } else {
            EXPECT_EQ(note->text, c.body);
            EXPECT_FALSE(note->meta.headerPresetId.has_value() &&
                         *note->meta.headerPresetId == QLatin1String("academic"));
            EXPECT_EQ(note->tags((*session_)->tagNames()), QStringList{QStringLiteral("Work")});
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
    auto note = noteWith(QStringLiteral("Rich"), {"first line"});
    AppSettings settings = richMode();
    settings.templateDir = tmp.path();
    auto pane = extrasPane(note, settings);
    rich::RichDocEditor* ed = pane->richEditor();
    ASSERT_NE(ed, nullptr);
    const QString id = ed->bodyNodes().front()->id();  // past the page's header
    ed->composer().setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(id, 5)));
    ASSERT_TRUE(pane->runPaneCommand(QStringLiteral("pane.insertTemplate")));
    auto* picker = waitForDialog<TemplatePickerDialog>(*pane);
    libraryIdle(*pane);
    ASSERT_NE(picker, nullptr);
    picker->tabs()->setCurrentIndex(1);
    ASSERT_EQ(picker->shown().size(), 1);
    picker->choose(0);
    drain(10);
    EXPECT_TRUE(pane->plainText().contains(QStringLiteral("first**star** line"))) << pane->plainText().toStdString();
    EXPECT_EQ(ed->bodyNodes().front()->id(), id);
    run(pane->flushSaveChainAsync());
}

// The folder button: a folder that cannot be read is refused and said; a chosen one becomes the
// picker's root and is kept in the settings (read back from their JSON by a new pane); the
// vault's own templates stay listed beside it; the default button brings the shipped ones back.
TEST_F(PaneStyleTemplatesTest, ThePickersFolderButtonKeepsTheChosenFolderAndTheDefaultComesBack) {
    ScopedLocalization language(QStringLiteral("en"));
    QTemporaryDir mine;
    writeFile(QDir(mine.path()).filePath("full/mine.md"), "---\ntitle: Mine\n---\nmine");
    writeFile(QDir(vault_).filePath("templates/full/vault-plan.md"), "---\ntitle: Vault Plan\n---\nplan");
    auto pane = extrasPane(plainNote(QStringLiteral("x")), sourceMode());
    dialogs.folders = {QDir(mine.path()).filePath("missing"), mine.path()};
    ASSERT_TRUE(pane->runPaneCommand(QStringLiteral("pane.insertTemplate")));
    auto* picker = waitForDialog<TemplatePickerDialog>(*pane);
    libraryIdle(*pane);
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(titles(picker->shown()).contains(QStringLiteral("Meeting Notes")));
    EXPECT_TRUE(titles(picker->shown()).contains(QStringLiteral("Vault Plan")));
    EXPECT_FALSE(picker->defaultFolderButton()->isVisible());

    picker->folderButton()->click();
    drain(10);
    EXPECT_FALSE(extras.settings);
    ASSERT_EQ(extras.snacks.size(), 1);
    EXPECT_TRUE(extras.snacks[0].startsWith(QStringLiteral("This folder cannot be read: ")));

    picker->folderButton()->click();
    drain(10);
    libraryIdle(*pane);
    EXPECT_EQ(dialogs.folderTitles, QStringList(2, QStringLiteral("Choose Template Folder")));
    ASSERT_TRUE(extras.settings);
    EXPECT_EQ(extras.settings->templateDir, QDir::cleanPath(mine.path()));
    EXPECT_EQ(titles(picker->shown()), QStringList({"Mine", "Vault Plan"}));
    EXPECT_TRUE(picker->defaultFolderButton()->isVisible());

    // Stored and loaded: a pane given the settings read back from their JSON uses the folder.
    const AppSettings back = AppSettings::fromJson(extras.settings->toJson());
    EXPECT_EQ(back.templateDir, QDir::cleanPath(mine.path()));
    pane->templates().library().initPersistentTemplateDir(std::nullopt);
    auto other = extrasPane(plainNote(QStringLiteral("y"), QStringLiteral("Other")), back);
    other->templates().prepareLibrary();
    EXPECT_EQ(other->templates().library().rootDir(), QDir::cleanPath(mine.path()));

    picker->defaultFolderButton()->click();
    drain(10);
    libraryIdle(*pane);
    EXPECT_FALSE(extras.settings->templateDir);
    EXPECT_TRUE(pane->templates().library().usesDefaultRoot());
    EXPECT_TRUE(titles(picker->shown()).contains(QStringLiteral("Meeting Notes")));
    EXPECT_FALSE(picker->defaultFolderButton()->isVisible());
    picker->reject();
    drain(10);
}

// The panes of a vault share its session's library, which reads the vault's own folder; a pane
// handed no session lists the chosen folder alone and leaves no vault folder behind.
TEST_F(PaneStyleTemplatesTest, SessionPanesShareItsLibraryAndAPaneWithoutOneListsTheRootAlone) {
    QTemporaryDir mine;
    writeFile(QDir(mine.path()).filePath("full/mine.md"), "---\ntitle: Mine\n---\nmine");
    writeFile(QDir(vault_).filePath("templates/full/vault-plan.md"), "---\ntitle: Vault Plan\n---\nplan");
    AppSettings settings = sourceMode();
    settings.templateDir = mine.path();
    auto a = extrasPane(plainNote(QStringLiteral("a"), QStringLiteral("A")), settings);
    auto b = extrasPane(plainNote(QStringLiteral("b"), QStringLiteral("B")), settings);
    EXPECT_EQ(&a->templates().library(), &(*session_)->templates());
    EXPECT_EQ(&a->templates().library(), &b->templates().library());
    a->templates().prepareLibrary();
    libraryIdle(*a);
    EXPECT_EQ(titles(b->templates().library().fullTemplates()), QStringList({"Mine", "Vault Plan"}));

    EditorPane::Inputs in;
    in.host = &extras;
    in.settings = [settings] { return settings; };
    auto loose = std::make_unique<EditorPane>(plainNote(QStringLiteral("c"), QStringLiteral("C")), in);
    run(loose->load());
    TemplateLibrary& own = loose->templates().library();
    EXPECT_NE(&own, &a->templates().library());
    loose->templates().prepareLibrary();
    libraryIdle(*loose);
    EXPECT_EQ(titles(own.fullTemplates()), QStringList({"Mine"}));
    EXPECT_TRUE(own.vaultTemplateDir().isEmpty());
}

// The templates tab: enabled, named in both languages, reached by the keyboard; a whole-note
// template fills a short note with its tags and header fields, and on a note with text (even
// one whose entry lags behind its rich page) it is added after it without a question; a snippet
// goes in at the caret.
TEST_F(PaneStyleTemplatesTest, TheToolboxsTemplatesTabAppliesATemplateToTheNote) {
    for (const char* locale : {"en", "zh"}) {
        ScopedLocalization language(QString::fromLatin1(locale));
        ToolboxController controller;
        ToolboxDrawer drawer(ToolboxDrawer::Inputs{.controller = &controller});
        QToolButton* tab = drawer.tabButton(ToolboxController::templates);
        ASSERT_NE(tab, nullptr);
        EXPECT_TRUE(tab->isEnabled());
        EXPECT_EQ(tab->accessibleName(), QLatin1String(locale) == QLatin1String("zh") ? QStringLiteral("插入模板") : QStringLiteral("Insert template"));
        EXPECT_EQ(drawer.templatesTab()->applyButton()->text(),
                  QLatin1String(locale) == QLatin1String("zh") ? QStringLiteral("应用模板") : QStringLiteral("Apply Template"));
    }
    ScopedLocalization language(QStringLiteral("en"));
    writeFile(QDir(vault_).filePath("templates/full/standup.md"),
              "---\ntitle: Standup\ntags: [daily]\nsubtitle: Every morning\n---\n## Yesterday\n\n## Today\n");
    writeFile(QDir(vault_).filePath("templates/snippet/sig.md"), "---\ntitle: Signature\n---\nSigned Sam");
    auto note = noteWith(QStringLiteral("Daily"), {"abc"});
    auto pane = extrasPane(note, richMode());
    pane->toggleToolbox();
    pane->toolboxDrawer()->tabButton(ToolboxController::templates)->click();
    pane->toolboxDrawer()->finishAnimation();
    TemplatesTab* tab = pane->toolboxDrawer()->templatesTab();
    libraryIdle(*pane);
    EXPECT_EQ(pane->toolboxDrawer()->shownTab(), int(ToolboxController::templates));
    EXPECT_TRUE(settle([&] { return tab->searchField()->hasFocus(); }, 2000));
    // The folder row: the library's folder, and the folder button's choice read again.
    EXPECT_EQ(tab->rootLabel()->text(), QDir::toNativeSeparators(pane->templates().library().rootDir()));
    EXPECT_TRUE(tab->assistantLink()->isVisibleTo(tab));
    QTemporaryDir chosen;
    writeFile(QDir(chosen.path()).filePath("full/chosen.md"), "---\ntitle: Chosen\n---\nc");
    dialogs.folders = {chosen.path()};
    tab->folderButton()->click();
    ASSERT_TRUE(
        settle([&] { return tab->rootLabel()->text() == QDir::toNativeSeparators(QDir::cleanPath(chosen.path())); }));
    libraryIdle(*pane);
    tab->categoryChip(QStringLiteral("all"))->click();
    EXPECT_TRUE(titles(tab->shown()).contains(QStringLiteral("Chosen")));
    EXPECT_EQ(tab->category(), QStringLiteral("all"));
    tab->categoryChip(QStringLiteral("study"))->click();
    EXPECT_EQ(tab->category(), QStringLiteral("study"));  // a fresh tab starts on Study
    tab->categoryChip(QStringLiteral("all"))->click();
    tab->searchField()->setFocus();
    QTest::keyClicks(tab->searchField(), QStringLiteral("standup"));
    ASSERT_EQ(titles(tab->shown()), QStringList{QStringLiteral("Standup")});
    EXPECT_EQ(tab->shown()[0].source, TemplateSource::vault);
    QTest::keyClick(tab->searchField(), Qt::Key_Return);
    drain(10);
    EXPECT_TRUE(pane->text().contains(QStringLiteral("## Yesterday"))) << pane->text().toStdString();
    EXPECT_FALSE(pane->plainText().contains(QStringLiteral("abc")));
    EXPECT_TRUE(note->tags((*session_)->tagNames()).contains(QStringLiteral("daily")));
    EXPECT_EQ(note->meta.subtitle, QStringLiteral("Every morning"));

    // The note has text now: the template goes after it, unasked.
    tab->searchField()->setFocus();
    QTest::keyClick(tab->searchField(), Qt::Key_Down);
    EXPECT_TRUE(tab->list()->hasFocus());
    QTest::keyClick(tab->list(), Qt::Key_Return);
    drain(10);
    EXPECT_EQ(pane->text().count(QStringLiteral("## Yesterday")), 2) << pane->text().toStdString();
    EXPECT_TRUE(dialogs.questions.isEmpty());

    // A snippet at the caret.
    rich::RichDocEditor* ed = pane->richEditor();
    ASSERT_NE(ed, nullptr);
    const QString id = ed->bodyNodes().front()->id();
    ed->composer().setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(id, 0)));
    tab->typeButton(TemplateType::snippet)->click();
    tab->searchField()->setText(QStringLiteral("signature"));
    ASSERT_EQ(tab->shown().size(), 1);
    EXPECT_EQ(tab->shown()[0].type, TemplateType::snippet);
    QTest::keyClick(tab->searchField(), Qt::Key_Return);
    drain(10);
    EXPECT_TRUE(pane->plainText().contains(QStringLiteral("Signed Sam"))) << pane->plainText().toStdString();
    run(pane->flushSaveChainAsync());

    // A rich note whose entry holds no text yet (its page does): the tab appends, the picker asks.
    auto lagging = noteWith(QStringLiteral("Lagging"), {"first line", "second line"});
    ASSERT_LE(lagging->text.trimmed().size(), 10);
    auto pane2 = extrasPane(lagging, richMode());
    pane2->toggleToolbox();
    pane2->toolboxDrawer()->tabButton(ToolboxController::templates)->click();
    TemplatesTab* tab2 = pane2->toolboxDrawer()->templatesTab();
    libraryIdle(*pane2);
    tab2->categoryChip(QStringLiteral("all"))->click();
    tab2->searchField()->setText(QStringLiteral("standup"));
    QTest::keyClick(tab2->searchField(), Qt::Key_Return);
    drain(10);
    EXPECT_TRUE(pane2->plainText().contains(QStringLiteral("first line"))) << pane2->plainText().toStdString();
    EXPECT_TRUE(pane2->text().contains(QStringLiteral("## Yesterday")));
    dialogs.confirms = {false};
    EXPECT_FALSE(run(pane2->templates().applyPickedTemplate(pane2.get(), full(QStringLiteral("# Replaced")))));
    EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("Confirm Replace")});
    EXPECT_TRUE(pane2->plainText().contains(QStringLiteral("first line")));
    run(pane2->flushSaveChainAsync());
}

TEST_F(PaneStyleTemplatesTest, TheStyleDialogsScopesEndInTheSettingsOrTheNotesOwnStyle) {
    ScopedLocalization language(QStringLiteral("en"));
    auto note = noteWith(QStringLiteral("Styled"), {"text"});
    AppSettings s = richMode();
    s.editorFontSize = 16;
    auto pane = extrasPane(note, s);

    // All notes: a change is drawn at once; the owner stores the slider's resting value once
    // (at the latest when the dialog closes), not each step of its drag.
    ASSERT_TRUE(pane->runPaneCommand(QStringLiteral("pane.pageSettings")));
    auto* dialog = waitForDialog<EditorStyleDialog>(*pane->window());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->model().scope(), StyleScope::global);
    const int changesAtOpen = extras.settingsChanges;
    for (int tenths : {180, 195, 210}) dialog->fontSizeSlider()->setValue(tenths);
    EXPECT_EQ(pane->sourceEdit()->font().pixelSize(), 21);
    EXPECT_EQ(extras.settingsChanges, changesAtOpen);
    dialog->cancelButton()->click();
    drain(10);
    ASSERT_TRUE(extras.settings);
    EXPECT_EQ(extras.settings->editorFontSize, 21);
    EXPECT_EQ(extras.settingsChanges, changesAtOpen + 1);

    // This note: nothing leaves before Apply, then the note carries its own paper.
    const int changesBefore = extras.changes;
    auto t = pane->openNoteStyleDialog();
    dialog = waitForDialog<EditorStyleDialog>(*pane->window());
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
    dialog = waitForDialog<EditorStyleDialog>(*pane->window());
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
