// The page style's writes into the open pane: the note's own style reaches its metadata and is
// drawn in the same editor; settings writes are patches drawn at once and handed to the owner
// once the edits rest; the global page layout reaches the settings.

#include "config/s.h"
#include "config/settings_service.h"
#include "file_size_limit.h"
#include "models/page_style_model.h"
#include "pane_extras_support.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace skerrow::test {
namespace {

class PanePageStyleTest : public PaneExtrasTest {
protected:
    static PageStyleModel::Inputs inputsFor(const EditorPane&, const AppSettings& s, const NoteEntry& note) {
        PageStyleModel::Inputs in;
        in.global = s.globalNoteStyle();
        in.noteOverride = note.meta.styleOverride;
        in.kind = note.meta.kind;
        in.canWriteNote = true;
        in.canWriteKind = true;
        return in;
    }
};

TEST_F(PanePageStyleTest, ANoteScopeEditReachesTheMetadataInTheSameEditor) {
    ScopedLocalization language(QStringLiteral("en"));
    auto note = noteWith(QStringLiteral("Paper"), {"some text"});
    AppSettings s = richMode();
    s.editorFontSize = 16;
    auto pane = extrasPane(note, s);
    rich::RichDocEditor* ed = pane->richEditor();
    ASSERT_NE(ed, nullptr);
    const int builds = ed->buildCount();

    PageStyleModel m(inputsFor(*pane, s, *note));
    ASSERT_EQ(m.scope(), StyleScope::note);
    pane->applyPageStyleWrite(m.choosePaperStyle(QStringLiteral("grid")));
    pane->applyPageStyleWrite(m.setFontSize(22));
    ASSERT_TRUE(note->meta.styleOverride);
    EXPECT_EQ(note->meta.styleOverride->paperStyle, QStringLiteral("grid"));
    EXPECT_EQ(note->meta.styleOverride->fontSize, 22);
    EXPECT_EQ(pane->richEditor(), ed);
    EXPECT_EQ(ed->buildCount(), builds);
    EXPECT_EQ(ed->runtimeFontSize(), 22);
    EXPECT_EQ(extras.settingsChanges, 0);
    run(pane->flushSaveChainAsync());
    EXPECT_TRUE(json::write(json::Value(onDisk(note->id()))).contains(QStringLiteral("grid")));
}

TEST_F(PanePageStyleTest, ADragOfGlobalEditsIsDrawnAtOnceAndHandedOverOnce) {
    ScopedLocalization language(QStringLiteral("en"));
    auto note = noteWith(QStringLiteral("Drag"), {"text"});
    note->meta.styleOverride = NoteStyleOverride{};
    note->meta.styleOverride->fontSize = 30;
    note->meta.styleOverride->paperStyle = QStringLiteral("grid");
    AppSettings s = richMode();
    s.editorFontSize = 16;
    auto pane = extrasPane(note, s);
    PageStyleModel m(inputsFor(*pane, s, *note));
    m.setScope(StyleScope::global);
    // The pane's own timers first (its introduction and the like).
    clock_->advance(5000);
    const int before = extras.settingsChanges;

    for (int i = 1; i <= 20; ++i) pane->applyPageStyleWrite(m.setFontSize(16 + i * 0.5));
    EXPECT_EQ(pane->richEditor()->runtimeFontSize(), 26);  // drawn at once
    EXPECT_EQ(extras.settingsChanges, before);
    // The global size now rules the note; its own paper stays.
    ASSERT_TRUE(note->meta.styleOverride);
    EXPECT_FALSE(note->meta.styleOverride->fontSize);
    EXPECT_EQ(note->meta.styleOverride->paperStyle, QStringLiteral("grid"));

    clock_->advance(EditorPane::kStagedSettingsDelayMs);
    EXPECT_EQ(extras.settingsChanges, before + 1);
    ASSERT_TRUE(extras.settings);
    EXPECT_DOUBLE_EQ(extras.settings->editorFontSize, 26);
    clock_->advance(5000);
    EXPECT_EQ(extras.settingsChanges, before + 1);
}

TEST_F(PanePageStyleTest, PageLayoutKindThemesAndDensityGoToTheSettings) {
    ScopedLocalization language(QStringLiteral("en"));
    auto note = noteWith(QStringLiteral("Layout"), {"text"});
    AppSettings s = richMode();
    auto pane = extrasPane(note, s);
    PageStyleModel m(inputsFor(*pane, s, *note));
    m.setScope(StyleScope::global);
    pane->applyPageStyleWrite(m.setPageSizeMode(QStringLiteral("fixed")));
    pane->applyPageStyleWrite(m.setMargins(10, 20, 30, 40));
    pane->applyPageStyleWrite(m.setHeaderDensity(QStringLiteral("compact")));
    m.setScope(StyleScope::kind);
    pane->applyPageStyleWrite(m.setLineHeight(2.0));
    // Destroying the pane hands over what is still waiting.
    pane.reset();
    ASSERT_TRUE(extras.settings);
    EXPECT_EQ(extras.settingsChanges, 1);
    EXPECT_EQ(extras.settings->pageSizeMode, QStringLiteral("fixed"));
    EXPECT_DOUBLE_EQ(extras.settings->pageMarginMm, 25);
    EXPECT_DOUBLE_EQ(extras.settings->pageMarginLeftMm, 40);
    EXPECT_EQ(extras.settings->headerDensity, QStringLiteral("compact"));
    ASSERT_EQ(extras.settings->kindThemes.count(NoteKind::note), 1u);
    EXPECT_EQ(extras.settings->kindThemes.at(NoteKind::note).lineHeight, 2.0);
}

// A stored preset list that could not be read is kept beside the settings before it is written
// over; a copy the disk cuts short is not taken for kept, leaves no cut file, and saves nothing.
TEST_F(PanePageStyleTest, UnreadablePresetsAreKeptAsideWholeOrNothingIsSaved) {
    ScopedLocalization language(QStringLiteral("en"));
    const QDir dir = QFileInfo(SettingsService::filePath()).absoluteDir();
    const auto kept = [&] {
        return dir.entryList({QStringLiteral("custom_presets.unreadable-*.json")}, QDir::Files);
    };
    for (const QString& name : kept()) QFile::remove(dir.filePath(name));
    PageStyleWrite write;
    write.target = PageStyleWrite::Target::customPresets;
    write.text = QStringLiteral(R"([{"id":"mine"}])");
    // Small enough to sit in a write buffer until the end, larger than the cap.
    write.setAside = QStringLiteral("{not a list ") + QString(2048, QLatin1Char('x'));
    {
        auto pane = extrasPane(noteWith(QStringLiteral("Presets"), {"text"}), richMode());
        {
            FileSizeLimit cap(1024);
            ASSERT_TRUE(cap.held());
            pane->applyPageStyleWrite(write);
        }
        EXPECT_TRUE(kept().isEmpty()) << "a cut copy was left: " << kept().join(' ').toStdString();
        ASSERT_FALSE(extras.statuses.isEmpty());
        EXPECT_TRUE(extras.statuses.last().contains(
            QStringLiteral("The saved presets could not be kept aside; nothing was saved")))
            << extras.statuses.last().toStdString();
    }
    EXPECT_EQ(extras.settingsChanges, 0) << "the presets were written over although no copy was kept";
    {
        auto pane = extrasPane(noteWith(QStringLiteral("Presets"), {"text"}), richMode());
        pane->applyPageStyleWrite(write);
    }
    const QStringList names = kept();
    ASSERT_EQ(names.size(), 1);
    QFile copy(dir.filePath(names.first()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(copy.readAll()), *write.setAside);
    ASSERT_TRUE(extras.settings);
    EXPECT_EQ(extras.settings->editorCustomPresets, write.text);
    QFile::remove(dir.filePath(names.first()));
}

}  // namespace
}  // namespace skerrow::test

#include "widgets/toolbox/toolbox_controller.h"
#include "widgets/toolbox/toolbox_drawer.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QTest>

namespace skerrow::test {
namespace {

// The Style tab as the pane builds it: the toolbox open on it in the modern layout.
class PaneStyleTabTest : public PaneExtrasTest {
protected:
    static AppSettings modern() {
        AppSettings s = richMode();
        s.editorLayoutMode = QStringLiteral("modern");
        return s;
    }
    PageTab* openStyleTab(EditorPane& pane) {
        pane.resize(1000, 700);
        pane.openToolbox();
        pane.toolboxDrawer()->finishAnimation();
        pane.toolbox()->switchTab(ToolboxController::style);
        drain(5);
        PageTab* tab = pane.toolboxDrawer()->pageTab();
        if (tab) tab->show();
        drain(5);
        return tab;
    }
    template <class T = QAbstractButton>
    static T* control(PageTab& tab, const QString& name) {
        return tab.findChild<T*>(name);
    }
};

TEST_F(PaneStyleTabTest, AHeaderStyleCardReachesTheNoteAndARepeatChangesNothing) {
    ScopedLocalization language(QStringLiteral("en"));
    auto note = noteWith(QStringLiteral("Header"), {"text"});
    auto pane = extrasPane(note, modern());
    PageTab* tab = openStyleTab(*pane);
    ASSERT_NE(tab, nullptr);
    tab->selectSegment(1);
    drain(3);
    const int changesBefore = extras.changes;
    auto* card = control(*tab, QStringLiteral("headerStyle_academic"));
    ASSERT_NE(card, nullptr);
    card->click();
    drain(3);
    EXPECT_EQ(note->meta.headerPresetId, QStringLiteral("academic"));
    EXPECT_TRUE(note->dirty);
    // The tab shows the stored style: the card is now the selected one, with the fields hint.
    ASSERT_NE(control(*tab, QStringLiteral("headerStyle_academic")), nullptr);
    EXPECT_TRUE(control(*tab, QStringLiteral("headerStyle_academic"))->isChecked());
    EXPECT_NE(tab->findChild<QWidget*>(QStringLiteral("headerFieldsHint")), nullptr);
    run(pane->flushSaveChainAsync());
    EXPECT_TRUE(json::write(json::Value(onDisk(note->id()))).contains(QStringLiteral("academic")));
    const int changesAfter = extras.changes;
    EXPECT_GT(changesAfter, changesBefore);

    // The selected card again: sent, and the pane ignores it.
    note->dirty = false;
    control(*tab, QStringLiteral("headerStyle_academic"))->click();
    drain(3);
    EXPECT_FALSE(note->dirty);
    EXPECT_EQ(extras.changes, changesAfter);
}

TEST_F(PaneStyleTabTest, TheDropCapSwitchReachesTheNoteAndRedrawsTheEditor) {
    ScopedLocalization language(QStringLiteral("en"));
    auto note = noteWith(QStringLiteral("Drop"), {"Once upon a time"});
    auto pane = extrasPane(note, modern());
    PageTab* tab = openStyleTab(*pane);
    ASSERT_NE(tab, nullptr);
    tab->selectSegment(1);
    drain(3);
    ASSERT_FALSE(note->meta.dropCapEnabled);
    auto* drop = control<QCheckBox>(*tab, QStringLiteral("dropCapSwitch"));
    ASSERT_NE(drop, nullptr);
    const QPointer<rich::RichDocEditor> editor(pane->richEditor());
    const int builds = editor->buildCount();
    drop->click();
    drain(3);
    EXPECT_TRUE(note->meta.dropCapEnabled);
    // Reloaded from its draft: a new editor, or the same one built again.
    EXPECT_TRUE(!editor || pane->richEditor() != editor.data() || pane->richEditor()->buildCount() > builds);
    EXPECT_TRUE(pane->richEditor()->exportMarkdown().contains(QStringLiteral("Once upon a time")));
    run(pane->flushSaveChainAsync());
    EXPECT_TRUE(json::write(json::Value(onDisk(note->id()))).contains(QStringLiteral("drop_cap_enabled")));
    // The rebuilt tab shows the switch on; off again goes back to the note.
    drop = control<QCheckBox>(*tab, QStringLiteral("dropCapSwitch"));
    ASSERT_NE(drop, nullptr);
    EXPECT_TRUE(drop->isChecked());
    drop->click();
    drain(3);
    EXPECT_FALSE(note->meta.dropCapEnabled);
}

// Ctrl+5 with the focus on a control inside the tab's content: the tab takes it (the rich
// editor behind and the window's commands hear nothing) and shows Decoration; again, it
// passes on.
TEST_F(PaneStyleTabTest, ControlFiveFromInsideTheTabOpensDecoration) {
    ScopedLocalization language(QStringLiteral("en"));
    auto note = noteWith(QStringLiteral("Keys"), {"text"});
    auto pane = extrasPane(note, modern());
    PageTab* tab = openStyleTab(*pane);
    ASSERT_NE(tab, nullptr);
    tab->selectSegment(3);
    drain(3);
    QWidget* inside = tab->findChild<QWidget*>(QStringLiteral("slider_fontSize"));
    ASSERT_NE(inside, nullptr);
    pane->window()->activateWindow();
    inside->setFocus();
    drain(3);
    const QString before = pane->richEditor()->exportMarkdown();
    QTest::keyClick(inside, Qt::Key_5, Qt::ControlModifier);
    drain(3);
    EXPECT_EQ(tab->segment(), 4);
    EXPECT_NE(tab->findChild<QWidget*>(QStringLiteral("pageTabContent4")), nullptr);
    EXPECT_NE(tab->findChild<QWidget*>(QStringLiteral("showDecorationsSwitch")), nullptr);
    EXPECT_EQ(pane->richEditor()->exportMarkdown(), before);
    EXPECT_FALSE(note->dirty);
}

}  // namespace
}  // namespace skerrow::test
