// The note header on its own, driven by keys and the pointer: the wrapping title (Down from a
// wrapped line, Enter, pasted breaks, the generated date title selected once, an empty title
// put back), the one-line fields' Enter, what is typed committed on disposal, the colours of
// "fontColor", the layouts of each style, the tag chips with "+N" and the compact list, the
// flag buttons' rules, the narrow sheet, and the dots following tag style changes.

#include "config/s.h"
#include "core/tags/tag_events.h"
#include "utils/color_utils.h"
#include "widgets/editor/note_header/header_layouts.h"
#include "widgets/editor/note_header/note_header_component.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <cstdlib>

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
    explicit Rig(NoteHeaderFields fields, int width = 700, NoteHeaderInputs in = {},
                 const QString& code = QStringLiteral("en"))
        : lang(code) {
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

// Whether a button's icon has any ink (a flag not set is in its place, but undrawn).
bool drawn(const QToolButton* b) {
    const QImage img = b->icon().pixmap(b->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0) return true;
    return false;
}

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

TEST(NoteHeaderActions, EveryFlagKeepsItsPlaceAndThoseNotSetAreDrawnOnlyUnderThePointerOrTheKeyboard) {
    NoteHeaderFields f = fieldsWith(QStringLiteral("Flags"));
    f.pinned = true;
    NoteHeaderInputs in;
    in.metaPinned = true;
    Rig rig(f, 700, in);
    NoteHeaderWidget& h = *rig.header;
    QEvent away(QEvent::Leave);  // the pointer off the header (it draws the date)
    QApplication::sendEvent(&h, &away);
    // All in their places (Tab reaches each), the set one drawn, the others not.
    for (QToolButton* b : {h.pinButton(), h.hiddenButton(), h.lockButton(), h.dateButton()})
        EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
    EXPECT_TRUE(drawn(h.pinButton()));
    EXPECT_FALSE(drawn(h.hiddenButton()));
    EXPECT_FALSE(drawn(h.lockButton()));
    EXPECT_FALSE(drawn(h.dateButton()));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(h.metaRow()->actionsArea(), &enter);
    EXPECT_TRUE(drawn(h.hiddenButton()));
    EXPECT_TRUE(drawn(h.lockButton()));
    EXPECT_TRUE(drawn(h.dateButton()));
    EXPECT_EQ(h.dateButton()->toolTip(), QStringLiteral("Created at: 03/05/2024\nClick to modify"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(h.metaRow()->actionsArea(), &leave);
    EXPECT_FALSE(drawn(h.hiddenButton()));
    EXPECT_TRUE(drawn(h.pinButton()));
    // The keyboard on one draws them as the pointer does.
    h.hiddenButton()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(drawn(h.hiddenButton()));
    EXPECT_TRUE(drawn(h.lockButton()));
    rig.elsewhere->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(drawn(h.hiddenButton()));
    // Not pinned: the pin keeps its place, undrawn.
    f.pinned = false;
    h.setFields(f);
    EXPECT_TRUE(h.pinButton()->isVisible());
    EXPECT_FALSE(drawn(h.pinButton()));
}

TEST(NoteHeaderActions, TheFlagsAreNamedByWhatTheyAreAndTippedByWhatAPressDoes) {
    struct Case {
        const char* lang;
        bool set;
        QStringList names, tips;
    };
    const Case cases[] = {
        {"en",
         false,
         {"Pinned", "Hidden from lists", "Note password", "Creation date: 03/05/2024", "Kind: Note", "Tags"},
         {"Pin Note", "Hidden", "Lock Note", "Created at: 03/05/2024\nClick to modify", "Note", "Add Tag"}},
        {"en",
         true,
         {"Pinned", "Hidden from lists", "Note password", "Creation date: 03/05/2024", "Kind: Note", "Tags"},
         {"Unpin Note", "Visible", "Unlock Note", "Created at: 03/05/2024\nClick to modify", "Note", "Add Tag"}},
        {"zh",
         false,
         {"置顶", "在列表中隐藏", "笔记密码", "创建日期: 03/05/2024", "类型: 笔记", "标签"},
         {"置顶笔记", "已隐藏", "锁定笔记", "创建于：03/05/2024\n点击修改", "笔记", "添加标签"}},
    };
    for (const Case& c : cases) {
        ScopedLocalization lang{QString::fromLatin1(c.lang)};
        NoteHeaderFields f = fieldsWith(QStringLiteral("Named"));
        f.pinned = f.hidden = c.set;
        f.hasNotePassword = c.set;
        NoteHeaderInputs in;
        in.metaPinned = true;
        Rig rig(f, 700, in, QString::fromLatin1(c.lang));
        NoteHeaderWidget& h = *rig.header;
        const std::vector<QToolButton*> buttons = {h.pinButton(),  h.hiddenButton(), h.lockButton(),
                                                   h.dateButton(), h.kindButton(),   h.metaRow()->emptyTags()};
        QStringList names, tips;
        for (QToolButton* b : buttons) {
            names << b->accessibleName();
            tips << b->toolTip();
        }
        EXPECT_EQ(names, c.names) << c.lang << c.set;
        EXPECT_EQ(tips, c.tips) << c.lang << c.set;
        // Tab from the title reaches each flag.
        h.titleField()->setFocus();
        QSet<QWidget*> reached;
        for (int i = 0; i < 20 && h.isAncestorOf(QApplication::focusWidget()); ++i) {
            reached.insert(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QApplication::processEvents();
        }
        for (QToolButton* b : {h.pinButton(), h.hiddenButton(), h.lockButton(), h.dateButton()})
            EXPECT_TRUE(reached.contains(b)) << b->objectName().toStdString() << " " << c.lang;
    }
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

namespace {

// Counts what drawing the header again does to its parts: their looks set, shown or hidden.
struct RedrawCounter final : QObject {
    explicit RedrawCounter(QWidget* root) {
        root->installEventFilter(this);
        for (QWidget* w : root->findChildren<QWidget*>()) w->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::StyleChange:
            case QEvent::FontChange:
            case QEvent::PaletteChange:
            case QEvent::Hide:
            case QEvent::Show:
                ++events;
                break;
            default:
                break;
        }
        return false;
    }
    int events = 0;
};

QByteArray pngBytes(QColor colour) {
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

}  // namespace

TEST(NoteHeaderBuild, TheSameNoteInputsRuleUnitAndFormLeaveTheHeaderAsDrawn) {
    NoteHeaderInputs base;
    base.ruleUnit = [] { return 24.0; };
    Rig rig(fieldsWith(QStringLiteral("Drawn"), {"a", "b"}, HeaderStyle::academic), 700, base);
    NoteHeaderWidget& h = *rig.header;
    const auto inputs = std::make_shared<const NoteHeaderInputs>(base);
    h.setInputs(inputs);
    h.setFields(fieldsWith(QStringLiteral("Drawn"), {"a", "b"}, HeaderStyle::academic));
    QApplication::processEvents();
    RedrawCounter counter(&h);
    // What every build of the page hands: the same inputs and an equal note.
    for (int i = 0; i < 3; ++i) {
        h.setInputs(inputs);
        h.setFields(fieldsWith(QStringLiteral("Drawn"), {"a", "b"}, HeaderStyle::academic));
    }
    QApplication::processEvents();
    EXPECT_EQ(counter.events, 0);
    // A changed note is drawn again.
    NoteHeaderFields changed = fieldsWith(QStringLiteral("Drawn again"), {"a", "b"}, HeaderStyle::academic);
    h.setFields(changed);
    EXPECT_EQ(h.titleField()->text(), QStringLiteral("Drawn again"));
}

TEST(NoteHeaderBuild, AnAnswerOfTheNoteKeepsTheKeyboardAndTheHeight) {
    Rig rig(fieldsWith(QStringLiteral("Answered"), {"a"}, HeaderStyle::academic));
    NoteHeaderWidget& h = *rig.header;
    h.resize(680, h.heightForWidth(680));
    QApplication::processEvents();
    const int height = h.height();
    ASSERT_GT(height, 100);
    QLineEdit* subtitle = h.subtitleField();
    subtitle->setFocus();
    QTest::keyClicks(subtitle, QStringLiteral("typing"));
    // The note answers a save (another field changed, its flags too): nothing moves.
    NoteHeaderFields answered = fieldsWith(QStringLiteral("Answered"), {"a"}, HeaderStyle::academic);
    answered.pinned = true;
    answered.authorLine = QStringLiteral("An author");
    h.setFields(answered);
    QApplication::processEvents();
    EXPECT_TRUE(subtitle->hasFocus());
    EXPECT_EQ(subtitle->text(), QStringLiteral("typing"));
    EXPECT_EQ(h.height(), height);
    // Likewise with the title focused.
    h.titleField()->setFocus();
    QTest::keyClicks(h.titleField(), QStringLiteral(" more"));
    answered.pinned = false;
    h.setFields(answered);
    QApplication::processEvents();
    EXPECT_TRUE(h.titleField()->hasFocus());
    EXPECT_EQ(h.titleField()->text(), QStringLiteral("Answered more"));
    EXPECT_TRUE(rig.calls.titles.isEmpty());
}

TEST(NoteHeaderLook, TheTitleCarriesItsOwnInkUnderTheWindowsStyleSheet) {
    NoteHeaderInputs in;
    in.paperColorHex = QStringLiteral("#1E1E1E");
    Rig rig(fieldsWith(QStringLiteral("Dark paper")), 700, in);
    // A window sheet that colours every text field dark.
    rig.window->setStyleSheet(QStringLiteral("QPlainTextEdit{color:#101010;} QLineEdit{color:#101010;}"));
    QApplication::processEvents();
    HeaderTitleField* title = rig.header->titleField();
    title->ensurePolished();
    EXPECT_EQ(title->palette().color(QPalette::Text).rgb(), rig.header->colours().ink.rgb());
    EXPECT_GT(title->palette().color(QPalette::Text).lightness(), 200);
}

TEST(NoteHeaderLayouts, TheCentredAcademicRowLaysItsChipsOnOneLine) {
    Rig rig(fieldsWith(QStringLiteral("Centred"), {"alpha", "beta", "gamma"}, HeaderStyle::academic));
    rig.header->resize(680, rig.header->heightForWidth(680));
    QApplication::processEvents();
    const std::vector<QToolButton*>& chips = rig.header->metaRow()->tagChips();
    ASSERT_EQ(chips.size(), 3u);
    for (QToolButton* c : chips)
        EXPECT_EQ(c->mapTo(rig.header, QPoint()).y(), chips.front()->mapTo(rig.header, QPoint()).y());
    // And the row stands in the middle.
    const QRect row = rig.header->metaRow()->geometry();
    EXPECT_NEAR(row.center().x(), rig.header->width() / 2, 30);
}

TEST(NoteHeaderFields, AWorkingFlushCommitsAllButTheTitleBeingTyped) {
    Rig rig(fieldsWith(QStringLiteral("Shop"), {}, HeaderStyle::academic));
    NoteHeaderWidget& h = *rig.header;
    h.titleField()->setFocus();
    QTest::keyClicks(h.titleField(), QStringLiteral("ping list"));
    h.subtitleField()->setText(QStringLiteral("Weekly"));
    h.abstractField()->setPlainText(QStringLiteral("Milk and bread"));
    h.commitFieldsButTitle();
    EXPECT_TRUE(rig.calls.titles.isEmpty());  // the first words are no rename
    EXPECT_EQ(rig.calls.subtitles, QStringList{QStringLiteral("Weekly")});
    EXPECT_EQ(rig.calls.abstracts, QStringList{QStringLiteral("Milk and bread")});
    // The header going commits the title too.
    delete rig.header;
    rig.header = nullptr;
    EXPECT_EQ(rig.calls.titles, QStringList{QStringLiteral("Shopping list")});
}

TEST(NoteHeaderCover, TheOverlayOverAPictureOffersChangeAndRemoveWithIconsCentred) {
    for (const char* code : {"en", "zh"}) {
        ScopedLocalization lang{QString::fromLatin1(code)};
        NoteHeaderFields f = fieldsWith(QStringLiteral("Cover"), {}, HeaderStyle::magazine);
        f.coverImageId = QStringLiteral("res-1");
        NoteHeaderInputs in;
        in.metaPinned = true;
        const QByteArray png = pngBytes(Qt::darkCyan);
        in.resolveResourceBytes = [png](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return png; };
        in.coverPick = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        Rig rig(f, 700, in, QString::fromLatin1(code));
        NoteHeaderWidget& h = *rig.header;
        h.resize(680, h.heightForWidth(680));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !h.coverPixmap().isNull(); }, 2000));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(h.coverArea(), &enter);
        QApplication::processEvents();
        const bool zh = QLatin1String(code) == QLatin1String("zh");
        EXPECT_EQ(h.coverPickButton()->text(), zh ? QStringLiteral("更换封面") : QStringLiteral("Change Cover"));
        EXPECT_EQ(h.coverRemoveButton()->text(), zh ? QStringLiteral("移除封面") : QStringLiteral("Remove Cover"));
        EXPECT_TRUE(h.coverPickButton()->isVisible());
        EXPECT_TRUE(h.coverRemoveButton()->isVisible());
        EXPECT_FALSE(h.coverPasteButton()->isVisible());  // over a picture: change or remove only
        for (QToolButton* b : {h.coverPickButton(), h.coverRemoveButton()}) {
            EXPECT_TRUE(drawn(b)) << code;
            EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        }
        // In the middle of the picture.
        QWidget* actions = h.coverPickButton()->parentWidget();
        QWidget* picture = actions->parentWidget();
        EXPECT_NEAR(actions->geometry().center().x(), picture->width() / 2, 2);
        EXPECT_NEAR(actions->geometry().center().y(), picture->height() / 2, 2);
    }
}

TEST(NoteHeaderCover, ThePointerOverAPictureDarkensItWithBlackAtFortyPercent) {
    NoteHeaderFields f = fieldsWith(QStringLiteral("Cover"), {}, HeaderStyle::magazine);
    f.coverImageId = QStringLiteral("res-1");
    NoteHeaderInputs in;
    in.metaPinned = true;
    const QColor picture(200, 150, 100);
    const QByteArray png = pngBytes(picture);
    in.resolveResourceBytes = [png](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return png; };
    in.coverPick = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    Rig rig(f, 700, in);
    NoteHeaderWidget& h = *rig.header;
    h.resize(680, h.heightForWidth(680));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.coverPixmap().isNull(); }, 2000));
    // The pointer away from the header first.
    QCursor::setPos(h.mapToGlobal(QPoint(h.width() + 200, h.height() + 200)));
    QEvent away(QEvent::Leave);
    QApplication::sendEvent(h.coverArea(), &away);
    QApplication::processEvents();
    ASSERT_FALSE(h.coverArea()->underMouse());
    // A point of the picture clear of the rounded corners and of the centred actions.
    const auto painted = [&] {
        const QImage img = h.coverArea()->grab().toImage();
        return QColor(img.pixel(30, img.height() / 4));
    };
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
               std::abs(a.blue() - b.blue()) <= 3;
    };
    const QColor plain = painted();
    EXPECT_TRUE(near(plain, picture)) << plain.name().toStdString();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(h.coverArea(), &enter);
    QApplication::processEvents();
    const QColor dark = painted();
    const QColor expected(int(std::round(picture.red() * 0.6)), int(std::round(picture.green() * 0.6)),
                          int(std::round(picture.blue() * 0.6)));
    EXPECT_TRUE(near(dark, expected)) << dark.name().toStdString() << " for " << expected.name().toStdString();
    // Leaving takes the overlay away again.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(h.coverArea(), &leave);
    QApplication::processEvents();
    EXPECT_TRUE(near(painted(), picture));
}

TEST(NoteHeaderTitle, TheHeaderGrowsWithItsTitlesLinesAsTheyAreTyped) {
    Rig rig(fieldsWith(QStringLiteral("Short")), 420);
    NoteHeaderWidget& h = *rig.header;
    h.resize(400, h.heightForWidth(400));
    QApplication::processEvents();
    const int before = h.height();
    h.titleField()->setFocus();
    h.titleField()->setCursorAtEnd();
    QTest::keyClicks(h.titleField(), QStringLiteral(" and then a great many more words, so that it wraps twice"));
    QApplication::processEvents();
    // Nothing was committed (the note did not change), yet the header is as tall as its title.
    EXPECT_TRUE(rig.calls.titles.isEmpty());
    EXPECT_GT(h.height(), before + h.titleField()->fontMetrics().lineSpacing());
    EXPECT_EQ(h.height(), h.heightForWidth(400));
}

TEST(NoteHeaderLayouts, AStyleSwitchDrawsTheNewLayoutsParts) {
    const std::pair<HeaderStyle, HeaderStyle> switches[] = {{HeaderStyle::magazine, HeaderStyle::newspaper},
                                                            {HeaderStyle::academic, HeaderStyle::newspaper},
                                                            {HeaderStyle::newspaper, HeaderStyle::classic},
                                                            {HeaderStyle::defaultStyle, HeaderStyle::academic}};
    for (const auto& [from, to] : switches) {
        Rig rig(fieldsWith(QStringLiteral("Switched"), {"a"}, from));
        NoteHeaderWidget& h = *rig.header;
        h.resize(680, h.heightForWidth(680));
        QApplication::processEvents();
        h.setFields(fieldsWith(QStringLiteral("Switched"), {"a"}, to));
        QApplication::processEvents();
        HeaderTitleField* title = h.titleField();
        const QRect at(title->mapTo(&h, QPoint()), title->size());
        EXPECT_TRUE(title->isVisibleTo(&h)) << int(from) << "->" << int(to);
        EXPECT_GT(at.height(), 10) << int(from) << "->" << int(to);
        EXPECT_TRUE(h.rect().contains(at)) << int(from) << "->" << int(to) << " title at " << at.y() << " in " << h.height();
        // Ink where the title stands.
        const QImage img = h.grab().toImage();
        int inked = 0;
        for (int y = at.top(); y < at.bottom(); y += 2)
            for (int x = at.left(); x < std::min(at.right(), at.left() + 300); x += 2)
                if (qGray(img.pixel(x, y)) < 100) ++inked;
        EXPECT_GT(inked, 20) << int(from) << "->" << int(to);
    }
}

// A title field that got the keyboard back without being typed in (a tab shown again) holds no
// edit: a rename of the note that reaches it then is shown, and leaving or Enter renames
// nothing. Holding the focus was taken for typing, and the old title was saved over the rename.
TEST(NoteHeaderTitle, AFocusedTitleNotTypedInFollowsARenameAndCommitsNothing) {
    Rig rig(fieldsWith(QStringLiteral("2026-12-30 23:41")));
    NoteHeaderWidget& h = *rig.header;
    HeaderTitleField* title = h.titleField();
    title->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(title->hasFocus());
    h.setFields(fieldsWith(QStringLiteral("Renamed elsewhere")));
    EXPECT_EQ(title->text(), QStringLiteral("Renamed elsewhere"));
    EXPECT_TRUE(title->hasFocus());
    QTest::keyClick(title, Qt::Key_Return);
    rig.elsewhere->setFocus();
    h.commitFields();
    QApplication::processEvents();
    EXPECT_TRUE(rig.calls.titles.isEmpty());
    // What is typed afterwards is an edit again, and is what Enter commits.
    title->setFocus();
    title->setCursorAtEnd();
    QTest::keyClicks(title, QStringLiteral(" too"));
    h.setFields(fieldsWith(QStringLiteral("Renamed elsewhere")));  // an answer of the note: the typing stays
    EXPECT_EQ(title->text(), QStringLiteral("Renamed elsewhere too"));
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_EQ(rig.calls.titles, QStringList{QStringLiteral("Renamed elsewhere too")});
}
