// The outline panel: its heading rows fold and jump, "Collapse All" and "Expand All", the
// active row following the offset, the backlinks tab with its badge and rows, the info
// sheet's quick actions and formats, the close button and Escape, and the names of every
// control in both languages.

#include "config/s.h"
#include "models/note_model.h"
#include "qstring_printer.h"
#include "widgets/outline_panel.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;
using markdown::OutlineItem;

namespace {

std::vector<OutlineItem> headings() {
    // H1 a, H2 b, H3 c, H2 d at the rich outline's offsets.
    return {{1, "a", 0}, {2, "b", 4}, {3, "c", 9}, {2, "d", 15}};
}

std::shared_ptr<NoteEntry> note() {
    NoteMeta meta(QStringLiteral("Plans"), false, NoteKind::task, std::nullopt, {QStringLiteral("work")});
    return std::make_shared<NoteEntry>(QStringLiteral("/nowhere/notes/plans.md.enc"), std::move(meta), QStringLiteral("12345"));
}

QStringList texts(const OutlinePanel& p) {
    QStringList out;
    for (const OutlineRowInfo& r : p.outlineRows()) out << r.text + (r.active ? QStringLiteral("*") : QString());
    return out;
}

// A click on the row's text, or on its fold arrow.
void clickRow(OutlinePanel& p, int row, bool onArrow = false) {
    OutlineRowsView* list = p.outlineList();
    const QModelIndex at = list->model()->index(row, 0);
    const QRect r = list->visualRect(at);
    const QPoint where = onArrow ? OutlineRowDelegate::arrowRect(r, p.outlineRows()[std::size_t(row)].depth).center()
                                 : QPoint(r.right() - 40, r.center().y());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, where);
}

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

}  // namespace

TEST(OutlinePanel, RowsFoldJumpAndFollowTheOffset) {
    ScopedLocalization lang(QStringLiteral("en"));
    QList<int> taps;
    OutlinePanel::Inputs in;
    in.entry = note();
    in.headings = headings();
    in.onHeadingTap = [&](int offset) { taps << offset; };
    in.currentOffset = 10;  // inside c
    OutlinePanel panel(in);
    panel.resize(280, 500);
    panel.show();
    settle();
    EXPECT_EQ(texts(panel), (QStringList{"a", "b", "c*", "d"}));
    // A tap on a row jumps; its arrow folds without jumping. Only a heading with children has one.
    clickRow(panel, 3);
    EXPECT_EQ(taps, QList<int>{15});
    EXPECT_TRUE(panel.outlineRows()[1].hasChildren);
    EXPECT_FALSE(panel.outlineRows()[2].hasChildren);
    clickRow(panel, 2, true);  // a leaf's arrow slot is part of the row
    EXPECT_EQ(taps, (QList<int>{15, 9}));
    EXPECT_EQ(panel.outlineList()->model()->index(1, 0).data(Qt::AccessibleDescriptionRole).toString(), "Expanded");
    clickRow(panel, 1, true);
    settle();
    EXPECT_EQ(texts(panel), (QStringList{"a", "b", "d"}));
    EXPECT_EQ(taps, (QList<int>{15, 9}));
    EXPECT_EQ(panel.outlineList()->model()->index(1, 0).data(Qt::AccessibleDescriptionRole).toString(), "Collapsed");
    // From the keyboard: Right unfolds the current row, Left folds it, Enter jumps.
    panel.outlineList()->setCurrentIndex(panel.outlineList()->model()->index(1, 0));
    QTest::keyClick(panel.outlineList(), Qt::Key_Right);
    EXPECT_EQ(texts(panel), (QStringList{"a", "b", "c*", "d"}));
    QTest::keyClick(panel.outlineList(), Qt::Key_Left);
    EXPECT_EQ(texts(panel), (QStringList{"a", "b", "d"}));
    QTest::keyClick(panel.outlineList(), Qt::Key_Return);
    EXPECT_EQ(taps, (QList<int>{15, 9, 4}));
    // Something is folded: the button offers to expand all.
    EXPECT_EQ(panel.collapseButton()->accessibleName(), "Expand All");
    panel.collapseButton()->click();
    settle();
    EXPECT_EQ(texts(panel), (QStringList{"a", "b", "c*", "d"}));
    EXPECT_EQ(panel.collapseButton()->accessibleName(), "Collapse All");
    panel.collapseButton()->click();
    settle();
    EXPECT_EQ(texts(panel), (QStringList{"a"}));
    EXPECT_EQ(panel.collapsed(), (QSet<int>{0, 4}));
    panel.collapseButton()->click();
    settle();
    // The active row follows the offset; before the first heading none is active.
    panel.setCurrentOffset(15);
    EXPECT_EQ(texts(panel), (QStringList{"a", "b", "c", "d*"}));
    panel.setHeadings({{2, "late", 20}});
    EXPECT_EQ(texts(panel), (QStringList{"late"}));
    EXPECT_FALSE(panel.outlineRows()[0].hasChildren);
    // Headings without children: "Collapse All" folds nothing and keeps offering itself.
    panel.collapseButton()->click();
    settle();
    EXPECT_TRUE(panel.collapsed().isEmpty());
    EXPECT_EQ(panel.collapseButton()->accessibleName(), "Collapse All");
    panel.setHeadings({});
    EXPECT_TRUE(panel.outlineRows().empty());
    EXPECT_FALSE(panel.collapseButton());  // "No Headings" alone
}

TEST(OutlinePanel, BacklinksInfoAndClosing) {
    ScopedLocalization lang(QStringLiteral("en"));
    auto entry = note();
    int changes = 0, closes = 0;
    QStringList opened;
    OutlinePanel::Inputs in;
    in.entry = entry;
    in.initialTab = SideBarTab::backlinks;
    in.onChanged = [&] { ++changes; };
    in.onClose = [&] { ++closes; };
    in.onOpenBacklink = [&](const BacklinkEntry& e) { opened << e.noteId; };
    OutlinePanel panel(in);
    panel.resize(280, 700);
    panel.show();
    settle();
    EXPECT_EQ(panel.currentTab(), SideBarTab::backlinks);
    EXPECT_TRUE(panel.backlinkRows().empty());
    EXPECT_EQ(panel.tabButton(SideBarTab::backlinks)->accessibleName(), "Backlinks");  // no badge at 0
    // Two notes hold three links here: the badge counts links, the list notes.
    panel.setBacklinks({{"n1", "One", std::nullopt, std::nullopt, true}, {"gone", "", std::nullopt, std::nullopt, false}}, 3);
    EXPECT_EQ(panel.tabButton(SideBarTab::backlinks)->accessibleName(), "Backlinks (3)");
    const auto rows = panel.backlinkRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->accessibleName(), "One");
    EXPECT_EQ(rows[1]->accessibleName(), "gone");  // a missing note shows its id and opens nothing
    EXPECT_FALSE(rows[1]->isEnabled());
    rows[0]->click();
    EXPECT_EQ(opened, QStringList{"n1"});

    panel.tabButton(SideBarTab::info)->click();
    EXPECT_EQ(panel.currentTab(), SideBarTab::info);
    const QStringList info = panel.infoLines();
    EXPECT_TRUE(info.contains("Title: Plans"));
    EXPECT_TRUE(info.contains("Type: TASK"));
    EXPECT_TRUE(info.contains("Tags: work"));
    EXPECT_TRUE(info.contains("Word Count (Est): 5"));
    EXPECT_TRUE(info.contains("Size: -"));  // no file to read
    EXPECT_TRUE(info.contains("System Created: -"));  // no created time in the note
    // The pin chip flips the note's flag each time and reports it.
    panel.pinChip()->click();
    settle();
    EXPECT_TRUE(entry->meta.pinned);
    panel.pinChip()->click();
    settle();
    EXPECT_FALSE(entry->meta.pinned);
    panel.hiddenChip()->click();
    settle();
    EXPECT_TRUE(entry->meta.hidden);
    EXPECT_EQ(changes, 3);

    panel.closeButton()->click();
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_EQ(closes, 2);
}

TEST(OutlinePanel, SizesAndDatesReadAsTheSheetShowsThem) {
    struct Case {
        std::optional<qint64> bytes;
        const char* text;
    };
    const Case cases[] = {{std::nullopt, "-"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}};
    for (const Case& c : cases) EXPECT_EQ(OutlinePanel::formatSize(c.bytes), QString::fromUtf8(c.text));
    EXPECT_EQ(OutlinePanel::formatDate(std::nullopt), "-");
    EXPECT_EQ(OutlinePanel::formatDate(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 42))), "2024-03-05 09:07");
}

TEST(OutlinePanel, EveryControlIsNamedInBothLanguages) {
    for (const char* locale : {"en", "zh"}) {
        ScopedLocalization lang(QString::fromLatin1(locale));
        const bool zh = QLatin1String(locale) == QLatin1String("zh");
        OutlinePanel::Inputs in;
        in.entry = note();
        in.headings = headings();
        in.backlinks = {{"n1", "One", std::nullopt, std::nullopt, true}};
        in.backlinkCount = 1;
        OutlinePanel panel(in);
        panel.show();
        settle();
        int operable = 0;
        for (QAbstractButton* w : panel.findChildren<QAbstractButton*>()) {
            ++operable;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            ASSERT_TRUE(a);
            EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty()) << locale << " " << w->text().toStdString();
        }
        EXPECT_GE(operable, 6);  // three tabs, close, collapse, a link, two chips (the rows are the list's)
        EXPECT_EQ(panel.closeButton()->accessibleName(), zh ? QStringLiteral("关闭侧边栏") : QStringLiteral("Close Sidebar"));
        EXPECT_EQ(panel.tabButton(SideBarTab::outline)->accessibleName(), zh ? QStringLiteral("大纲") : QStringLiteral("Outline"));
        EXPECT_EQ(panel.outlineList()->model()->index(1, 0).data(Qt::AccessibleTextRole).toString(),
                  zh ? QStringLiteral("标题 2：b") : QStringLiteral("Heading 2: b"));
        EXPECT_EQ(panel.collapseButton()->accessibleName(), zh ? QStringLiteral("全部折叠") : QStringLiteral("Collapse All"));
    }
}

TEST(OutlinePanel, NoteLockSwitchAsksThePaneAndFollowsTheNote) {
    ScopedLocalization lang(QStringLiteral("en"));
    auto entry = note();
    int asked = 0;
    OutlinePanel::Inputs in;
    in.entry = entry;
    in.initialTab = SideBarTab::info;
    in.onToggleLock = [&] { ++asked; };
    OutlinePanel panel(in);
    panel.show();
    settle();
    QAbstractButton* sw = panel.lockSwitch();
    ASSERT_TRUE(sw);
    EXPECT_TRUE(sw->isEnabled());
    EXPECT_FALSE(sw->isChecked());
    EXPECT_EQ(sw->accessibleName(), "Note Lock");
    // A tap runs the prompt; until the note has a password the switch stays off.
    sw->click();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(sw->isChecked());
    EXPECT_FALSE(entry->meta.hasNp);
    EXPECT_TRUE(panel.infoLines().contains("Note Lock: Off"));
    // The prompt set it: the pane refreshes the sheet and the switch is on.
    entry->meta.hasNp = true;
    panel.refreshInfo();
    ASSERT_TRUE(panel.lockSwitch());
    EXPECT_TRUE(panel.lockSwitch()->isChecked());
    EXPECT_TRUE(panel.infoLines().contains("Note Lock: On"));
    panel.lockSwitch()->click();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(panel.lockSwitch()->isChecked());

    // Without a prompt to run (no pane) the switch cannot be used.
    OutlinePanel::Inputs bare;
    bare.entry = note();
    bare.initialTab = SideBarTab::info;
    OutlinePanel lone(bare);
    ASSERT_TRUE(lone.lockSwitch());
    EXPECT_FALSE(lone.lockSwitch()->isEnabled());
}

TEST(OutlinePanel, TechnicalParametersFold) {
    ScopedLocalization lang(QStringLiteral("en"));
    struct Case {
        const char* name;
        bool enc;
        QString alg, salt;
        bool hasFold;
        QStringList rows;
    };
    const Case cases[] = {
        {"plain note", false, "AES-256-GCM", "c2FsdA==", false, {}},
        {"encrypted, nothing known", true, "", "", true, {}},
        {"encrypted, algorithm only", true, "AES-256-GCM", "", true, {"ALG: AES-256-GCM"}},
        {"encrypted, both", true, "AES-256-GCM", "c2FsdA==", true, {"ALG: AES-256-GCM", "SALT: c2FsdA=="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto entry = note();
        entry->meta.enc = c.enc;
        entry->meta.alg = c.alg;
        entry->meta.salt = c.salt;
        OutlinePanel::Inputs in;
        in.entry = entry;
        in.initialTab = SideBarTab::info;
        OutlinePanel panel(in);
        panel.resize(280, 900);
        panel.show();
        settle();
        const QStringList info = panel.infoLines();
        QStringList technical;
        for (const QString& line : info)
            if (line.startsWith("ALG:") || line.startsWith("SALT:")) technical << line;
        EXPECT_EQ(technical, c.rows);
        if (!c.hasFold) {
            EXPECT_FALSE(panel.technicalFold());
            continue;
        }
        ASSERT_TRUE(panel.technicalFold());
        EXPECT_EQ(panel.technicalFold()->text(), "Technical Parameters");
        // Closed at start; open shows the rows, and stays open when the sheet is rebuilt.
        EXPECT_FALSE(panel.technicalRows()->isVisible());
        panel.technicalFold()->click();
        EXPECT_TRUE(panel.technicalRows()->isVisible());
        EXPECT_EQ(panel.technicalRows()->findChildren<QLabel*>().size(), qsizetype(c.rows.size() * 2));
        panel.refreshInfo();
        settle();
        EXPECT_TRUE(panel.technicalRows()->isVisible());
        panel.technicalFold()->click();
        EXPECT_FALSE(panel.technicalRows()->isVisible());
    }
}
