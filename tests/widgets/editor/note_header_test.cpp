// The note header on its own, driven by keys and the pointer: the wrapping title (Down from a
// wrapped line, Enter, pasted breaks, the generated date title selected once, an empty title
// put back), the one-line fields' Enter, what is typed committed on disposal, the colours of
// "fontColor", the layouts of each style, the tag chips with "+N" and the compact list, the
// flag buttons' rules, the narrow sheet, and the dots following tag style changes.

#include "config/s.h"
#include "core/tags/tag_events.h"
#include "utils/color_utils.h"
#include "widgets/editor/note_header/header_layouts.h"
#include "widgets/editor/note_header_component.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

struct Calls {
    QStringList titles, subtitles, authors, abstracts;
    int exits = 0;
};

NoteHeaderFields fieldsWith(const QString& title, QStringList tags = {}, HeaderStyle style = HeaderStyle::defaultStyle) {
    NoteHeaderFields f;
    f.noteId = QStringLiteral("n1");
    f.title = title;
    f.tags = std::move(tags);
    f.headerStyle = style;
    f.createdAtMs = QDateTime(QDate(2024, 3, 5), QTime(14, 30)).toMSecsSinceEpoch();
    f.hasNotePassword = false;
    return f;
}

// A header in a window of a given width, its callbacks counted.
struct Rig {
    explicit Rig(NoteHeaderFields fields, int width = 700, NoteHeaderInputs in = {}) {
        in.titleChanged = [this](const QString& t) { calls.titles << t; };
        in.subtitleChanged = [this](const QString& t) { calls.subtitles << t; };
        in.authorLineChanged = [this](const QString& t) { calls.authors << t; };
        in.abstractChanged = [this](const QString& t) { calls.abstracts << t; };
        in.leaveIntoBody = [this] { ++calls.exits; };
        window = std::make_unique<QWidget>();
        window->resize(width, 600);
        header = new NoteHeaderWidget(window.get());
        header->setInputs(std::make_shared<const NoteHeaderInputs>(std::move(in)));
        header->setFields(fields);
        header->setGeometry(0, 0, width - 20, 400);
        // Somewhere else for the keyboard to be (the body, in the editor).
        elsewhere = new QLineEdit(window.get());
        elsewhere->setGeometry(0, 500, 100, 30);
        elsewhere->setFocus();
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        elsewhere->setFocus();
        QApplication::processEvents();
    }
    ScopedLocalization lang{QStringLiteral("en")};
    Calls calls;
    std::unique_ptr<QWidget> window;
    NoteHeaderWidget* header = nullptr;
    QLineEdit* elsewhere = nullptr;
};

QStringList chipNames(const HeaderMetadataRow& row) {
    QStringList out;
    for (QToolButton* c : row.tagChips()) out << c->text();
    return out;
}

}  // namespace

TEST(NoteHeaderTitle, DownLeavesFromAnyWrappedLineAndEnterCommits) {
    Rig rig(fieldsWith(QStringLiteral("A title long enough to wrap over several lines of this narrow header")), 260);
    HeaderTitleField* title = rig.header->titleField();
    title->setFocus();
    QApplication::processEvents();
    ASSERT_GT(title->height(), title->fontMetrics().lineSpacing() * 2) << "the title wraps and grows";
    // From the first of its wrapped lines Down leaves for the body: no break follows the caret.
    title->setCursorPosition(0);
    QTest::keyClick(title, Qt::Key_Down);
    EXPECT_EQ(rig.calls.exits, 1);
    // Enter commits the typed title, then the caret goes to the body after the frame.
    title->setFocus();
    title->selectAll();
    QTest::keyClicks(title, QStringLiteral("Renamed"));
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_EQ(rig.calls.titles, QStringList{QStringLiteral("Renamed")});
    EXPECT_FALSE(title->text().contains(QLatin1Char('\n')));
    QApplication::processEvents();
    EXPECT_EQ(rig.calls.exits, 2);
}

TEST(NoteHeaderTitle, PastedBreaksBecomeSpacesAndAnEmptyTitleGetsTheStoredOneBack) {
    Rig rig(fieldsWith(QStringLiteral("Stored")));
    HeaderTitleField* title = rig.header->titleField();
    title->setFocus();
    title->selectAll();
    QMimeData mime;
    mime.setText(QStringLiteral("first line\nsecond\r\nthird"));
    QApplication::clipboard()->setMimeData(new QMimeData);
    QApplication::clipboard()->setText(mime.text());
    title->paste();
    EXPECT_EQ(title->text(), QStringLiteral("first line second third"));
    // Cleared and left: nothing is renamed and the stored title is shown again.
    title->selectAll();
    QTest::keyClick(title, Qt::Key_Delete);
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_TRUE(rig.calls.titles.isEmpty());
    EXPECT_EQ(title->text(), QStringLiteral("Stored"));
}

TEST(NoteHeaderTitle, AGeneratedDateTitleIsSelectedOnTheFirstFocusOnlyAndDrawnFaded) {
    Rig rig(fieldsWith(QStringLiteral("2024年3月5日 14:30")));
    HeaderTitleField* title = rig.header->titleField();
    const QColor fadedInk = title->palette().color(QPalette::Text);
    EXPECT_NEAR(fadedInk.alphaF(), rig.header->colours().ink.alphaF() * 0.45, 0.01);
    title->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(title->hasFocus());
    EXPECT_EQ(title->textCursor().selectedText(), QStringLiteral("2024年3月5日 14:30"));
    EXPECT_EQ(title->palette().color(QPalette::Text), rig.header->colours().ink);  // full ink with the keyboard
    QTest::keyClick(title, Qt::Key_End);
    rig.elsewhere->setFocus();
    QApplication::processEvents();
    title->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(title->textCursor().hasSelection());
    // A title changed from outside selects again on the next focus.
    rig.elsewhere->setFocus();
    rig.header->setFields(fieldsWith(QStringLiteral("Mar 6, 2024, 9:05 AM")));
    title->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(title->textCursor().selectedText(), QStringLiteral("Mar 6, 2024, 9:05 AM"));
}

TEST(NoteHeaderFields, EnterInTheOneLineFieldsCommitsAndLeaves) {
    Rig rig(fieldsWith(QStringLiteral("Paper"), {}, HeaderStyle::academic));
    for (QLineEdit* field : {rig.header->subtitleField(), rig.header->authorField()}) {
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("  typed  "));
        QTest::keyClick(field, Qt::Key_Return);
        // Committed by Enter itself, the field still focused.
        const QStringList& out = field == rig.header->subtitleField() ? rig.calls.subtitles : rig.calls.authors;
        EXPECT_EQ(out, QStringList{QStringLiteral("typed")}) << field->objectName().toStdString();
    }
    EXPECT_EQ(rig.calls.subtitles, QStringList{QStringLiteral("typed")});
    EXPECT_EQ(rig.calls.authors, QStringList{QStringLiteral("typed")});
    QApplication::processEvents();
    EXPECT_EQ(rig.calls.exits, 2);
    // The abstract takes line breaks.
    QPlainTextEdit* abstractField = rig.header->abstractField();
    abstractField->setFocus();
    QTest::keyClicks(abstractField, QStringLiteral("one"));
    QTest::keyClick(abstractField, Qt::Key_Return);
    QTest::keyClicks(abstractField, QStringLiteral("two"));
    EXPECT_EQ(abstractField->toPlainText(), QStringLiteral("one\ntwo"));
    EXPECT_EQ(rig.calls.exits, 2);
}

TEST(NoteHeaderFields, WhatIsTypedIsCommittedWhenTheHeaderGoes) {
    auto rig = std::make_unique<Rig>(fieldsWith(QStringLiteral("Paper"), {}, HeaderStyle::academic));
    QPlainTextEdit* abstractField = rig->header->abstractField();
    abstractField->setFocus();
    QTest::keyClicks(abstractField, QStringLiteral("Typed while closing"));
    QStringList* abstracts = &rig->calls.abstracts;
    Calls* calls = &rig->calls;
    // The window goes with the header in it, the abstract still focused.
    delete rig->header;
    EXPECT_EQ(*abstracts, QStringList{QStringLiteral("Typed while closing")});
    EXPECT_TRUE(calls->titles.isEmpty());  // the title was not changed
    rig->header = nullptr;
}

TEST(NoteHeaderLook, AConfiguredFontColourIsTheInkAndItsSubtleFormAt55Percent) {
    ScopedLocalization lang(QStringLiteral("en"));
    const NoteHeaderColours set = noteHeaderColours(QStringLiteral("#202020"), QStringLiteral("#336699"));
    EXPECT_EQ(set.ink, QColor(0x33, 0x66, 0x99));
    EXPECT_EQ(set.subtle.rgb(), QColor(0x33, 0x66, 0x99).rgb());
    EXPECT_NEAR(set.subtle.alphaF(), 0.55, 0.01);
    EXPECT_TRUE(set.dark);
    const NoteHeaderColours none = noteHeaderColours(QStringLiteral("#FFFFFF"), QString());
    EXPECT_EQ(none.ink, QVgetHighContrastInkColor(Qt::white));
    EXPECT_EQ(none.subtle, QVgetSubtleInkColor(Qt::white));
    // The header draws with them.
    NoteHeaderInputs in;
    in.paperColorHex = QStringLiteral("#202020");
    in.fontColorHex = QStringLiteral("#336699");
    Rig rig(fieldsWith(QStringLiteral("Ink")), 700, in);
    EXPECT_EQ(rig.header->titleField()->palette().color(QPalette::Text), QColor(0x33, 0x66, 0x99));
    EXPECT_EQ(rig.header->colours().subtle, set.subtle);
}

TEST(NoteHeaderLayouts, EachStyleHasItsPartsAndSizes) {
    using P = HeaderPart;
    struct Case {
        HeaderStyle style;
        std::vector<P> parts;
        double titleScale;
        bool centred;
    };
    const Case cases[] = {
        {HeaderStyle::defaultStyle, {P::title, P::meta}, 2.0, false},
        {HeaderStyle::minimal, {P::title, P::meta}, 2.0, false},
        {HeaderStyle::creative, {P::title, P::meta}, 2.0, false},
        {HeaderStyle::classic, {P::title, P::rule, P::meta}, 2.0, false},
        {HeaderStyle::magazine, {P::cover, P::title, P::subtitle, P::shortRule, P::meta}, 2.0, false},
        {HeaderStyle::newspaper, {P::cover, P::compactMeta, P::title, P::subtitle, P::doubleRule}, 1.75, false},
        {HeaderStyle::academic, {P::title, P::titleActions, P::subtitle, P::author, P::centredMeta, P::abstractBox}, 1.625, true},
    };
    for (const Case& c : cases) {
        const HeaderLayout l = headerLayoutOf(c.style);
        EXPECT_EQ(l.parts, c.parts) << headerStyleId(c.style).toStdString();
        EXPECT_DOUBLE_EQ(l.titleScale, c.titleScale);
        EXPECT_EQ(l.columnCentred, c.centred);
    }
    EXPECT_EQ(headerLayoutOf(HeaderStyle::newspaper).titleWeight, QFont::ExtraBold);
    EXPECT_DOUBLE_EQ(headerLayoutOf(HeaderStyle::newspaper).subtitleScale, 0.9375);
    EXPECT_DOUBLE_EQ(headerLayoutOf(HeaderStyle::academic).subtitleScale, 0.875);
    EXPECT_TRUE(headerLayoutOf(HeaderStyle::magazine).subtitleItalic);
    // A note's own alignment wins in every layout; academic centres by default.
    EXPECT_EQ(headerTitleAlignment(academicHeaderLayout(), QStringLiteral("right")), Qt::AlignRight);
    EXPECT_EQ(headerTitleAlignment(academicHeaderLayout(), std::nullopt), Qt::AlignHCenter);
    EXPECT_EQ(headerTitleAlignment(defaultHeaderLayout(), QStringLiteral("bogus")), Qt::AlignLeft);
}

TEST(NoteHeaderLayouts, TheTopPaddingIsWholeRuleUnits) {
    NoteHeaderInputs in;
    in.topMargin = 40;
    in.ruleUnit = [] { return 24.0; };
    Rig rig(fieldsWith(QStringLiteral("Lined")), 700, in);
    EXPECT_DOUBLE_EQ(rig.header->topPadding(), 48);
    NoteHeaderInputs none;
    none.topMargin = 40;
    Rig plain(fieldsWith(QStringLiteral("Plain")), 700, none);
    EXPECT_DOUBLE_EQ(plain.header->topPadding(), 40);
}

TEST(NoteHeaderTags, ChipsWithAnOverflowThatExpandsAndTheCompactList) {
    const QStringList five = {"alpha", "beta", "gamma", "delta", "epsilon"};
    Rig wide(fieldsWith(QStringLiteral("Tags"), five));
    HeaderMetadataRow* row = wide.header->metaRow();
    EXPECT_EQ(chipNames(*row), (QStringList{"alpha", "beta", "gamma"}));
    ASSERT_TRUE(row->tagOverflow()->isVisible());
    EXPECT_EQ(row->tagOverflow()->text(), QStringLiteral("+2"));
    EXPECT_EQ(row->tagOverflow()->toolTip(), QStringLiteral("delta, epsilon"));
    QTest::mouseClick(row->tagOverflow(), Qt::LeftButton);
    EXPECT_EQ(chipNames(*row), five);
    EXPECT_FALSE(row->tagOverflow()->isVisible());

    Rig narrow(fieldsWith(QStringLiteral("Tags"), five), 480);
    EXPECT_EQ(chipNames(*narrow.header->metaRow()), (QStringList{"alpha", "beta"}));
    EXPECT_EQ(narrow.header->metaRow()->tagOverflow()->text(), QStringLiteral("+3"));

    Rig paper(fieldsWith(QStringLiteral("Tags"), five, HeaderStyle::newspaper));
    EXPECT_EQ(chipNames(*paper.header->metaRow()), (QStringList{"ALPHA", "BETA"}));
    EXPECT_EQ(paper.header->metaRow()->tagOverflow()->text(), QStringLiteral("+3"));

    Rig none(fieldsWith(QStringLiteral("No tags"), {}, HeaderStyle::newspaper));
    EXPECT_EQ(none.header->metaRow()->emptyTags()->text(), QStringLiteral("—"));
    EXPECT_FALSE(none.header->metaRow()->emptyTags()->isEnabled());
}

TEST(NoteHeaderTags, DotsComeFromTheTagStylesAndFollowTheirChanges) {
    TagEvents events;
    auto colour = std::make_shared<QColor>(0x9e, 0x9e, 0x9e);
    NoteHeaderInputs in;
    in.tagColor = [colour](const QString&, bool) { return *colour; };
    in.tagEvents = &events;
    Rig rig(fieldsWith(QStringLiteral("Dots"), {"travel"}), 700, in);
    const auto dot = [&rig] { return rig.header->metaRow()->tagChips().front()->property("dotColor").value<QColor>(); };
    const QColor derived = dot();
    EXPECT_NEAR(derived.hslSaturationF(), 0.55, 0.01);  // grey: a hue from the name
    *colour = QColor(0x1e, 0x88, 0xe5);
    events.post(TagUpdateEvent::tagCreated(QStringLiteral("travel")));
    QApplication::processEvents();
    EXPECT_EQ(dot(), derived);  // not a style change
    events.post(TagUpdateEvent::styleUpdated(QStringLiteral("travel")));
    QApplication::processEvents();
    EXPECT_EQ(dot(), QColor(0x1e, 0x88, 0xe5));
}

TEST(NoteHeaderActions, SetFlagsStayAsIndicatorsAndTheRestShowOverTheActions) {
    NoteHeaderFields f = fieldsWith(QStringLiteral("Flags"));
    f.pinned = true;
    NoteHeaderInputs in;
    in.metaPinned = true;
    Rig rig(f, 700, in);
    NoteHeaderWidget& h = *rig.header;
    EXPECT_TRUE(h.pinButton()->isVisible());
    EXPECT_FALSE(h.hiddenButton()->isVisible());
    EXPECT_FALSE(h.lockButton()->isVisible());
    EXPECT_FALSE(h.dateButton()->isVisible());
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(h.metaRow()->actionsArea(), &enter);
    EXPECT_TRUE(h.hiddenButton()->isVisible());
    EXPECT_TRUE(h.lockButton()->isVisible());
    EXPECT_TRUE(h.dateButton()->isVisible());
    EXPECT_EQ(h.dateButton()->toolTip(), QStringLiteral("Created at: 03/05/2024\nClick to modify"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(h.metaRow()->actionsArea(), &leave);
    EXPECT_FALSE(h.hiddenButton()->isVisible());
    EXPECT_TRUE(h.pinButton()->isVisible());
    // Not pinned: no pin until the pointer is over the actions.
    f.pinned = false;
    h.setFields(f);
    EXPECT_FALSE(h.pinButton()->isVisible());
}

TEST(NoteHeaderActions, ANarrowWindowHasOneMoreButtonWithTheFlagsInASheet) {
    NoteHeaderFields f = fieldsWith(QStringLiteral("Narrow"));
    f.createdAtMs = 0;  // not known: no date entry
    NoteHeaderInputs in;
    in.metaPinned = true;
    int pins = 0;
    in.togglePin = [&pins] { ++pins; };
    Rig rig(f, 480, in);
    HeaderMetadataRow* row = rig.header->metaRow();
    EXPECT_TRUE(row->moreButton()->isVisible());
    EXPECT_FALSE(row->pinButton()->isVisible());
    QTest::mouseClick(row->moreButton(), Qt::LeftButton);
    ASSERT_TRUE(row->sheet());
    QStringList names;
    QToolButton* pinEntry = nullptr;
    for (QToolButton* b : row->sheet()->panel()->findChildren<QToolButton*>()) {
        names << b->accessibleName();
        if (b->accessibleName() == QLatin1String("Pin Note")) pinEntry = b;
    }
    EXPECT_EQ(names, (QStringList{"Lock Note", "Pin Note", "Hidden"}));
    ASSERT_TRUE(pinEntry);
    QTest::mouseClick(pinEntry, Qt::LeftButton);
    EXPECT_EQ(pins, 1);
    QApplication::processEvents();
    EXPECT_TRUE(!row->sheet() || row->sheet()->isDismissed());
    // Wide again: the buttons themselves.
    Rig wide(f, 700, in);
    EXPECT_FALSE(wide.header->metaRow()->moreButton()->isVisible());
    EXPECT_TRUE(wide.header->metaRow()->tagOverflow()->isHidden());
}

