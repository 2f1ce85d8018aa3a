// The classic header bar: hidden in a window of 500 or less, its tag chips and "+N", the pin's
// hover rule, the "more" menu with and without rich mode, the date fallback, the title's forms,
// and every shown control named in both languages.

#include "widgets/editor/editor_header.h"
#include "config/s.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimeZone>
#include <QToolButton>

using namespace skerrow;

namespace {

qint64 msOf(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0)).toMSecsSinceEpoch(); }

EditorHeader::State baseState() {
    EditorHeader::State s;
    s.title = QStringLiteral("Garden");
    s.createdMs = msOf(2026, 3, 4);
    s.updatedMs = msOf(2026, 5, 6);
    return s;
}

QStringList menuTexts(const QList<EditorHeader::MenuEntry>& entries) {
    QStringList out;
    for (const auto& e : entries)
        out << (e.value.isEmpty() ? QStringLiteral("-") : e.value + QLatin1Char('=') + e.text);
    return out;
}

}  // namespace

TEST(EditorHeader, AWindowOf500OrLessShowsNothingAnd501ShowsTheBar) {
    ScopedLocalization language(QStringLiteral("en"));
    EditorHeader bar;
    bar.resize(800, 40);
    bar.show();
    for (auto [width, collapsed] :
         {std::pair{500.0, true}, std::pair{501.0, false}, std::pair{320.0, true}, std::pair{1200.0, false}}) {
        EditorHeader::State s = baseState();
        s.windowWidth = width;
        bar.setState(s);
        QApplication::processEvents();
        EXPECT_EQ(bar.collapsed(), collapsed) << width;
        EXPECT_EQ(bar.sizeHint().isEmpty(), collapsed) << width;
        EXPECT_EQ(bar.dateButton()->isVisible(), !collapsed) << width;
        EXPECT_EQ(bar.readTitle()->isVisible(), !collapsed) << width;
    }
}

TEST(EditorHeader, TwoTagsShowTwoChipsAndThreeAddAPlusOneWithTheRestAsTip) {
    ScopedLocalization language(QStringLiteral("en"));
    EditorHeader bar;
    bar.show();
    struct Case {
        QStringList tags;
        int chips;
        QString more, moreTip;
    };
    const Case cases[] = {
        {{}, 0, {}, {}},
        {{"work", "home"}, 2, {}, {}},
        {{"work", "home", "garden"}, 2, "+1", "garden"},
        {{"a", "b", "c", "d", "e"}, 2, "+3", "c, d, e"},
    };
    for (const Case& c : cases) {
        EditorHeader::State s = baseState();
        s.tags = c.tags;
        s.tagColors = {QColor(Qt::red)};
        bar.setState(s);
        int shown = 0;
        for (QToolButton* chip : bar.tagChips())
            if (chip->isVisible()) {
                EXPECT_EQ(chip->text(), c.tags[shown]);
                EXPECT_EQ(chip->toolTip(), c.tags[shown]);
                ++shown;
            }
        EXPECT_EQ(shown, c.chips) << c.tags.join(',').toStdString();
        EXPECT_EQ(bar.addTagButton()->isVisible(), c.tags.isEmpty());
        EXPECT_EQ(bar.moreTagsChip()->isVisible(), !c.more.isEmpty()) << c.tags.join(',').toStdString();
        if (!c.more.isEmpty()) {
            EXPECT_EQ(bar.moreTagsChip()->text(), c.more);
            EXPECT_EQ(bar.moreTagsChip()->toolTip(), c.moreTip);
        }
    }
}

TEST(EditorHeader, TheMenuHasAPreviewEntryOnlyOutsideRichModeAndEachEntryActs) {
    ScopedLocalization language(QStringLiteral("en"));
    EditorHeader::State s = baseState();
    EXPECT_EQ(menuTexts(EditorHeader::menuEntries(s)),
              (QStringList{"pin=Pin Note", "lock=Lock Note", "-", "print=Print Note"}));
    s.rich = false;
    s.pinned = true;
    s.hasNotePassword = true;
    EXPECT_EQ(menuTexts(EditorHeader::menuEntries(s)),
              (QStringList{"pin=Unpin Note", "lock=Unlock Note", "-", "print=Print Note", "preview=Preview Mode"}));
    s.previewShown = true;
    EXPECT_EQ(EditorHeader::menuEntries(s).back().text, QStringLiteral("Return to Edit"));

    // The menu's actions call the pane; the preview is asked for the other state.
    EditorHeader bar;
    QStringList calls;
    EditorHeader::Actions a;
    a.togglePin = [&] { calls << "pin"; };
    a.toggleLock = [&] { calls << "lock"; };
    a.print = [&] { calls << "print"; };
    a.togglePreview = [&](bool shown) { calls << (shown ? "preview:on" : "preview:off"); };
    bar.setActions(a);
    bar.setState(s);
    for (QAction* action : bar.moreMenu()->actions())
        if (!action->isSeparator() && action->isVisible()) action->trigger();
    EXPECT_EQ(calls, (QStringList{"pin", "lock", "print", "preview:off"}));
    // Rich mode again: the preview entry goes.
    s.rich = true;
    bar.setState(s);
    int visible = 0;
    for (QAction* action : bar.moreMenu()->actions())
        if (!action->isSeparator() && action->isVisible()) ++visible;
    EXPECT_EQ(visible, 3);
}

TEST(EditorHeader, TheDateIsTheCreationTimeOrTheUpdatedTimeWhenThereIsNone) {
    for (const char* locale : {"en", "zh"}) {
        ScopedLocalization language(QString::fromLatin1(locale));
        const bool zh = QLatin1String(locale) == QLatin1String("zh");
        EditorHeader bar;
        EditorHeader::State s = baseState();
        bar.setState(s);
        EXPECT_EQ(bar.dateButton()->toolTip(), zh ? QStringLiteral("创建于：03/04/2026\n点击修改")
                                                  : QStringLiteral("Created at: 03/04/2026\nClick to modify"));
        s.createdMs.reset();
        bar.setState(s);
        EXPECT_EQ(EditorHeader::dateText(s), QStringLiteral("05/06/2026"));
        EXPECT_TRUE(bar.dateButton()->toolTip().contains(QStringLiteral("05/06/2026")));
        s.createdMs = 0;  // a stored zero is no creation time either
        EXPECT_EQ(EditorHeader::dateText(s), QStringLiteral("05/06/2026"));
    }
}

TEST(EditorHeader, AnUnpinnedNoteShowsThePinOnlyWhileTheRightGroupIsHovered) {
    ScopedLocalization language(QStringLiteral("en"));
    EditorHeader bar;
    bar.show();
    EditorHeader::State s = baseState();
    bar.setState(s);
    EXPECT_FALSE(bar.pinButton()->isVisible());
    QEvent enter(QEvent::HoverEnter);
    QApplication::sendEvent(bar.rightGroup(), &enter);
    EXPECT_TRUE(bar.hovered());
    EXPECT_TRUE(bar.pinButton()->isVisible());
    EXPECT_EQ(bar.pinButton()->toolTip(), QStringLiteral("Pin Note"));
    QEvent leave(QEvent::HoverLeave);
    QApplication::sendEvent(bar.rightGroup(), &leave);
    EXPECT_FALSE(bar.pinButton()->isVisible());
    s.pinned = true;
    bar.setState(s);
    EXPECT_TRUE(bar.pinButton()->isVisible());
    EXPECT_EQ(bar.pinButton()->toolTip(), QStringLiteral("Unpin Note"));
    // The lock badge shows only with a note password.
    EXPECT_FALSE(bar.lockButton()->isVisible());
    s.hasNotePassword = true;
    bar.setState(s);
    EXPECT_TRUE(bar.lockButton()->isVisible());
    EXPECT_EQ(bar.lockButton()->toolTip(), QStringLiteral("Unlock Note"));
}

TEST(EditorHeader, TheTitleReadsTrimmedOrUntitledAndATapAsksForTheEditForm) {
    ScopedLocalization language(QStringLiteral("en"));
    EditorHeader bar;
    bar.show();
    int taps = 0;
    EditorHeader::Actions a;
    a.titleTapped = [&] { ++taps; };
    bar.setActions(a);
    EditorHeader::State s = baseState();
    s.title = QStringLiteral("   ");
    bar.setState(s);
    EXPECT_EQ(bar.readTitle()->text(), QStringLiteral("Untitled Note"));
    EXPECT_EQ(bar.readTitle()->toolTip(), QStringLiteral("Click to edit"));
    s.title = QStringLiteral("  Garden  ");
    bar.setState(s);
    EXPECT_EQ(bar.readTitle()->text(), QStringLiteral("Garden"));
    EXPECT_EQ(bar.readTitle()->toolTip(), QStringLiteral("View title: Garden"));
    bar.readTitle()->click();
    EXPECT_EQ(taps, 1);
    // The pane answers with the edit form: the read form goes (unseen: at once).
    s.editingTitle = true;
    bar.setState(s);
    EXPECT_FALSE(bar.readTitle()->isVisible());
    s.editingTitle = false;
    bar.setState(s);
    EXPECT_TRUE(bar.readTitle()->isVisible());
}

TEST(EditorHeader, TheIncomingCountShowsAboveZeroWithItsTip) {
    ScopedLocalization language(QStringLiteral("en"));
    EditorHeader bar;
    bar.show();
    EditorHeader::State s = baseState();
    bar.setState(s);
    EXPECT_FALSE(bar.backlinkButton()->isVisible());
    s.inDegree = 2;
    bar.setState(s);
    EXPECT_TRUE(bar.backlinkButton()->isVisible());
    EXPECT_EQ(bar.backlinkButton()->text(), QStringLiteral("↙ 2"));
    EXPECT_EQ(bar.backlinkButton()->toolTip(), QStringLiteral("2 notes reference this page"));
}

TEST(EditorHeader, EveryShownControlHasANameInBothLanguages) {
    for (const char* locale : {"en", "zh"}) {
        ScopedLocalization language(QString::fromLatin1(locale));
        EditorHeader bar;
        bar.titleField()->setAccessibleName(QStringLiteral("title"));  // the pane names the field
        bar.show();
        EditorHeader::State s = baseState();
        s.tags = {"a", "b", "c"};
        s.pinned = true;
        s.hasNotePassword = true;
        s.inDegree = 1;
        s.rich = false;
        bar.setState(s);
        int named = 0;
        for (QWidget* w : bar.findChildren<QWidget*>()) {
            if (!w->isVisible()) continue;
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            ASSERT_TRUE(iface);
            if (iface->role() != QAccessible::Button && iface->role() != QAccessible::EditableText &&
                iface->role() != QAccessible::ButtonMenu && iface->role() != QAccessible::CheckBox &&
                iface->role() != QAccessible::ButtonDropDown)
                continue;
            EXPECT_FALSE(iface->text(QAccessible::Name).trimmed().isEmpty())
                << locale << " " << w->objectName().toStdString();
            ++named;
        }
        // title (both forms), count, two chips, +1, lock, date, pin, more
        EXPECT_GE(named, 10) << locale;
        for (QAction* action : bar.moreMenu()->actions()) {
            if (action->isSeparator() || !action->isVisible()) continue;
            EXPECT_FALSE(action->text().isEmpty()) << locale;
        }
        EXPECT_EQ(bar.moreButton()->accessibleName(), QLatin1String(locale) == QLatin1String("zh")
                                                          ? QStringLiteral("更多操作")
                                                          : QStringLiteral("More Actions"));
    }
}
