// The open pane draws its note's resolved look (the note's own style over its kind's theme over
// the settings), in the rich page and the source field, and draws it again in place when the
// style dialog applies, the kind changes, the note style is cleared or the settings change.

#include "config/s.h"
#include "pane_extras_support.h"
#include "widgets/editor/editor_style_dialog.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace skerrow::test {
namespace {

class PaneNoteLookTest : public PaneExtrasTest {
protected:
    // A pane whose owner's settings can change while it is open.
    std::unique_ptr<EditorPane> livePane(std::shared_ptr<NoteEntry> note) {
        EditorPane::Inputs in;
        in.session = paneSession();
        in.host = &extras;
        in.settings = [this] { return settings; };
        auto pane = std::make_unique<EditorPane>(std::move(note), in);
        pane->resize(800, 600);
        pane->show();
        run(pane->load());
        quiet(*pane);
        return pane;
    }
    static AppSettings base(bool rich) {
        AppSettings s = rich ? richMode() : sourceMode();
        s.editorPaperColorHex = QStringLiteral("#FFFFFF");
        s.editorFontColorHex = QStringLiteral("#333333");
        s.editorFontSize = 16;
        s.editorPaperStyle = QStringLiteral("blank");
        s.editorLined = false;
        return s;
    }
    // The page as painted: the rich editor's viewport, else the source field's.
    static QImage page(EditorPane& pane) {
        drain(3);
        QWidget* w = pane.richEditor() ? pane.richEditor()->view().viewport() : pane.sourceEdit()->viewport();
        return w->grab().toImage();
    }
    // A corner of the page far from any text.
    static QColor paperOf(EditorPane& pane) {
        const QImage img = page(pane);
        return img.pixelColor(img.width() - 12, img.height() - 12);
    }
    // Whether some text on the page is painted in (about) this ink.
    static bool inkOn(EditorPane& pane, const QColor& ink) {
        const QImage img = page(pane);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue()) < 40)
                    return true;
            }
        return false;
    }
    // The one showing: a closed one may wait for its deletion.
    static EditorStyleDialog* showingStyleDialog(EditorPane& pane) {
        for (EditorStyleDialog* d : pane.window()->findChildren<EditorStyleDialog*>())
            if (d->isVisible()) return d;
        return nullptr;
    }
    EditorStyleDialog* openDialog(EditorPane& pane, QCoro::Task<void>& task, StyleScope scope) {
        task = scope == StyleScope::note ? pane.openNoteStyleDialog() : pane.openKindStyleDialog();
        EditorStyleDialog* found = nullptr;
        settle([&] { return (found = showingStyleDialog(pane)) != nullptr; }, 3000);
        return found;
    }
    void applyNoteStyle(EditorPane& pane, const std::function<void(EditorStyleModel&)>& set) {
        QCoro::Task<void> t = pane.openNoteStyleDialog();
        EditorStyleDialog* dialog = nullptr;
        settle([&] { return (dialog = showingStyleDialog(pane)) != nullptr; }, 3000);
        ASSERT_NE(dialog, nullptr);
        set(dialog->model());
        dialog->applyButton()->click();
        run(std::move(t));
        drain(5);
    }

    AppSettings settings = base(true);
};

const QColor kMint(QStringLiteral("#C7EDCC"));
const QColor kMaroon(QStringLiteral("#8B0000"));

// This Note in the rich page: the page and the text take the new colours at once, in the same
// editor (its document, caret and undo kept); Clear Note Style brings the settings back; a
// note opened later shows its stored style.
TEST_F(PaneNoteLookTest, TheDialogsNoteStyleRepaintsTheRichPageInPlaceAndComesBackWithTheNote) {
    ScopedLocalization language(QStringLiteral("en"));
    auto note = noteWith(QStringLiteral("Styled"), {"one line of text"});
    auto pane = livePane(note);
    rich::RichDocEditor* ed = pane->richEditor();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(paperOf(*pane), QColor(Qt::white));
    // Typing first: it must stay undoable across the restyle.
    QWidget* view = pane->editorWidget();
    view->setFocus();
    const QString first = ed->bodyNodes().front()->id();
    ed->composer().setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(first, 3)));
    QTest::keyClicks(view, QStringLiteral(" more"));
    clock_->advance(2500);
    ed->flushAfterFrame();
    ASSERT_TRUE(pane->text().contains(QStringLiteral("one more line")));
    const int builds = ed->buildCount();
    const std::optional<kit::DocumentSelection> caret = ed->composer().selection();

    applyNoteStyle(*pane, [](EditorStyleModel& m) {
        m.setPaperColor(kMint.name().toUpper());
        m.setFontColor(kMaroon.name().toUpper());
        m.setFontSize(24);
    });
    ASSERT_TRUE(note->meta.styleOverride);
    EXPECT_EQ(pane->richEditor(), ed) << "the editor was rebuilt";
    EXPECT_EQ(ed->buildCount(), builds);
    EXPECT_EQ(paperOf(*pane), kMint);
    EXPECT_TRUE(inkOn(*pane, kMaroon));
    EXPECT_EQ(ed->runtimeFontSize(), 24);
    EXPECT_EQ(ed->composer().selection(), caret);
    // The pane around the page is on the note's paper too.
    EXPECT_EQ(pane->palette().color(QPalette::Window), kMint);
    view->setFocus();
    ASSERT_TRUE(pane->controller().undo());
    drain(5);
    EXPECT_FALSE(pane->text().contains(QStringLiteral("more"))) << pane->text().toStdString();
    ASSERT_TRUE(pane->controller().redo());
    drain(5);

    // Clear Note Style: the settings' look again, still the same editor.
    QCoro::Task<void> t;
    EditorStyleDialog* dialog = openDialog(*pane, t, StyleScope::note);
    ASSERT_NE(dialog, nullptr);
    QPushButton* clear = dialog->findChild<QPushButton*>(QStringLiteral("clearNoteStyle"));
    ASSERT_NE(clear, nullptr);
    clear->click();
    dialog->applyButton()->click();
    run(std::move(t));
    EXPECT_FALSE(note->meta.styleOverride);
    EXPECT_EQ(pane->richEditor(), ed);
    EXPECT_EQ(paperOf(*pane), QColor(Qt::white));
    EXPECT_FALSE(inkOn(*pane, kMaroon));
    EXPECT_EQ(ed->runtimeFontSize(), 16);

    // Stored and opened again in a new pane.
    applyNoteStyle(*pane, [](EditorStyleModel& m) { m.setPaperColor(kMint.name().toUpper()); });
    run(pane->flushSaveChainAsync());
    pane.reset();
    notes().clearAllPrimaryJsonCache();
    auto reopened = std::make_shared<NoteEntry>(note->noteId(), note->vaultDir(), NoteMeta(note->title(), false, NoteKind::note, std::nullopt, {}), QString());
    ASSERT_FALSE(reopened->meta.styleOverride);
    auto again = livePane(reopened);
    ASSERT_TRUE(reopened->meta.styleOverride);
    EXPECT_EQ(paperOf(*again), kMint);
    EXPECT_EQ(again->palette().color(QPalette::Window), kMint);
    run(again->flushSaveChainAsync());
}

// Ruled paper of a larger size from a settings change: the first paint after it already has its
// rules where they stay (the page's header above the text is measured anew first).
TEST_F(PaneNoteLookTest, RuledPaperAppliedLiveLiesWhereItStays) {
    ScopedLocalization language(QStringLiteral("en"));
    auto pane = livePane(noteWith(QStringLiteral("Ruled"), {"a short line"}));
    rich::RichDocEditor* ed = pane->richEditor();
    ASSERT_NE(ed, nullptr);
    settings.editorLined = true;
    settings.editorPaperStyle = QStringLiteral("line");
    settings.editorFontSize = 24;
    pane->followSettings();
    ASSERT_TRUE(ed->configuration().lined);
    const QImage first = ed->grab().toImage();
    drain(10);
    const QImage later = ed->grab().toImage();
    const QColor paper = later.pixelColor(later.width() / 2, later.height() - 3);
    // The rows of the lower half where a column of pixels leaves the paper: a rule.
    const auto rulesAt = [&](const QImage& img, int x) {
        QList<int> rows;
        for (int y = img.height() / 2; y < img.height() - 1; ++y)
            if (img.pixelColor(x, y) != paper && img.pixelColor(x, y - 1) == paper) rows << y;
        return rows;
    };
    const QList<int> margin = rulesAt(later, 4);
    EXPECT_GE(margin.size(), 2);
    EXPECT_EQ(margin, rulesAt(later, later.width() / 2));
    EXPECT_EQ(rulesAt(first, 4), margin);
    run(pane->flushSaveChainAsync());
}

// The source field: its paper, ink, font size and ligatures follow the note's look live, and
// the text, caret and undo of the field stay.
TEST_F(PaneNoteLookTest, TheSourceFieldTakesTheNotesLookLive) {
    settings = base(false);
    settings.editorLigatures = true;
    auto note = plainNote(QStringLiteral("plain text in the field"));
    auto pane = livePane(note);
    QPlainTextEdit* field = pane->sourceEdit();
    EXPECT_EQ(paperOf(*pane), QColor(Qt::white));
    EXPECT_EQ(field->font().pixelSize(), 16);
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    QTest::keyClicks(field, QStringLiteral(" typed"));
    const int caret = field->textCursor().position();

    applyNoteStyle(*pane, [](EditorStyleModel& m) {
        m.setPaperColor(kMint.name().toUpper());
        m.setFontColor(kMaroon.name().toUpper());
        m.setFontSize(30);
        m.setLigatures(false);
    });
    EXPECT_EQ(paperOf(*pane), kMint);
    EXPECT_TRUE(inkOn(*pane, kMaroon));
    EXPECT_EQ(field->font().pixelSize(), 30);
    EXPECT_EQ(field->font().styleStrategy() & QFont::PreferNoShaping, QFont::PreferNoShaping);
    EXPECT_EQ(field->textCursor().position(), caret);
    EXPECT_TRUE(field->document()->isUndoAvailable());
    field->undo();
    EXPECT_FALSE(field->toPlainText().contains(QStringLiteral("typed")));
}

// Which layer wins, field by field, as the rich page is drawn: the note's own style over its
// kind's theme over the settings.
TEST_F(PaneNoteLookTest, TheNotesStyleBeatsItsKindsThemeWhichBeatsTheSettings) {
    struct Case {
        const char* name;
        std::optional<QString> themePaper;
        std::optional<double> themeSize;
        std::optional<QString> ownPaper;
        std::optional<double> ownSize;
        QString paper;
        double size;
    };
    const Case cases[] = {
        {"settings only", {}, {}, {}, {}, QStringLiteral("#FFFFFF"), 16},
        {"theme", QStringLiteral("#E0F0FF"), 20, {}, {}, QStringLiteral("#E0F0FF"), 20},
        {"own over theme", QStringLiteral("#E0F0FF"), 20, QStringLiteral("#C7EDCC"), 28, QStringLiteral("#C7EDCC"), 28},
        {"own paper, theme size", QStringLiteral("#E0F0FF"), 20, QStringLiteral("#C7EDCC"), {}, QStringLiteral("#C7EDCC"), 20},
        {"own size, settings paper", {}, {}, {}, 28, QStringLiteral("#FFFFFF"), 28},
    };
    for (const Case& c : cases) {
        settings = base(true);
        NoteStyleOverride theme;
        theme.paperColorHex = c.themePaper;
        theme.fontSize = c.themeSize;
        if (!theme.isEmpty()) settings.kindThemes[NoteKind::meeting] = theme;
        auto note = noteWith(QString::fromLatin1(c.name), {"text"});
        note->meta.kind = NoteKind::meeting;
        NoteStyleOverride own;
        own.paperColorHex = c.ownPaper;
        own.fontSize = c.ownSize;
        if (!own.isEmpty()) note->meta.styleOverride = own;
        auto pane = livePane(note);
        ASSERT_NE(pane->richEditor(), nullptr);
        EXPECT_EQ(paperOf(*pane), QColor(c.paper)) << c.name;
        EXPECT_EQ(pane->richEditor()->runtimeFontSize(), c.size) << c.name;
        run(pane->flushSaveChainAsync());
    }
}

// A kind's theme (set through This Kind) paints only the notes of that kind; a note given that
// kind takes it at once, and the next settings change of the owner is drawn at once too.
TEST_F(PaneNoteLookTest, AKindThemeAppliesToNotesOfThatKindOnlyAndFollowsKindAndSettingsChanges) {
    ScopedLocalization language(QStringLiteral("en"));
    auto meeting = noteWith(QStringLiteral("Meeting"), {"agenda"});
    meeting->meta.kind = NoteKind::meeting;
    auto plain = noteWith(QStringLiteral("Plain"), {"words"});
    auto meetingPane = livePane(meeting);

    QCoro::Task<void> t;
    EditorStyleDialog* dialog = openDialog(*meetingPane, t, StyleScope::kind);
    ASSERT_NE(dialog, nullptr);
    dialog->model().setPaperColor(QStringLiteral("#E0F0FF"));
    dialog->applyButton()->click();
    run(std::move(t));
    ASSERT_TRUE(extras.settings);
    ASSERT_EQ(extras.settings->kindThemes.count(NoteKind::meeting), 1u);
    EXPECT_EQ(paperOf(*meetingPane), QColor(QStringLiteral("#E0F0FF")));
    settings = *extras.settings;  // the owner keeps what the pane handed it
    meetingPane->followSettings();
    EXPECT_EQ(paperOf(*meetingPane), QColor(QStringLiteral("#E0F0FF")));

    auto plainPane = livePane(plain);
    rich::RichDocEditor* ed = plainPane->richEditor();
    EXPECT_EQ(paperOf(*plainPane), QColor(Qt::white));
    plainPane->meta().handleKindChanged(NoteKind::meeting);
    EXPECT_EQ(plainPane->richEditor(), ed);
    EXPECT_EQ(paperOf(*plainPane), QColor(QStringLiteral("#E0F0FF")));
    plainPane->meta().handleKindChanged(NoteKind::journal);
    EXPECT_EQ(paperOf(*plainPane), QColor(Qt::white));

    // The owner's settings change: both panes draw it, the theme still over it.
    settings.editorPaperColorHex = QStringLiteral("#FFF8F0");
    meetingPane->followSettings();
    plainPane->followSettings();
    EXPECT_EQ(paperOf(*plainPane), QColor(QStringLiteral("#FFF8F0")));
    EXPECT_EQ(plainPane->richEditor(), ed);
    EXPECT_EQ(paperOf(*meetingPane), QColor(QStringLiteral("#E0F0FF")));
    // The theme never leaks into the settings the pane hands back.
    EXPECT_EQ(extras.settings->editorPaperColorHex, QStringLiteral("#FFFFFF"));
    run(meetingPane->flushSaveChainAsync());
    run(plainPane->flushSaveChainAsync());
}

}  // namespace
}  // namespace skerrow::test
