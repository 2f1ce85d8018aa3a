#include "config/s.h"
#include "qstring_printer.h"
#include "utils/clock.h"
#include "utils/color_utils.h"
#include "widgets/common/theme_roles.h"
#include "widgets/editor/note_footer_component.h"
#include "widgets/editor/note_link_rows.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

BacklinkEntry entry(const char* id, const char* title, std::optional<QString> block = std::nullopt, bool exists = true) {
    return {QString::fromUtf8(id), QString::fromUtf8(title), std::nullopt, std::move(block), exists};
}

QStringList labelsOf(QWidget* w) {
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisibleTo(w)) out << l->text();
    return out;
}

std::vector<QPushButton*> rowsOf(NoteFooterWidget& f) {
    std::vector<QPushButton*> out;
    for (QPushButton* b : f.list()->findChildren<QPushButton*>(QStringLiteral("linkRow"))) out.push_back(b);
    return out;
}

class FooterTest : public ::testing::Test {
protected:
    void SetUp() override {
        in.openLink = [this](const BacklinkEntry& e) { opened.push_back(e); };
        footer.setInputs(std::make_shared<const NoteFooterInputs>(in));
        footer.resize(500, 300);
        footer.show();
        // Not the active window: every change lands at once (nothing fades unseen).
    }
    ScopedLocalization en{QStringLiteral("en")};
    NoteFooterInputs in;
    std::vector<BacklinkEntry> opened;
    NoteFooterWidget footer;
};

}  // namespace

TEST_F(FooterTest, NoLinksNoFooterAtAll) {
    footer.setLinks({}, {});
    EXPECT_TRUE(footer.isEmpty());
    EXPECT_EQ(footer.sizeHint().height(), 0);
    EXPECT_FALSE(footer.tab(LinkDirection::incoming)->isVisibleTo(&footer));
    footer.setLinks({}, {entry("b", "Beta")});
    EXPECT_GT(footer.sizeHint().height(), 0);
    EXPECT_TRUE(footer.tab(LinkDirection::incoming)->isVisibleTo(&footer));
}

TEST_F(FooterTest, TabsExpandButNeverCollapseAndTheRestOfTheHeaderToggles) {
    footer.setLinks({}, {entry("b", "Beta")});
    EXPECT_EQ(footer.tab(LinkDirection::incoming)->accessibleName(), QStringLiteral("Incoming 0"));
    EXPECT_EQ(footer.tab(LinkDirection::outgoing)->accessibleName(), QStringLiteral("Outgoing 1"));
    EXPECT_FALSE(footer.expanded());
    EXPECT_FALSE(footer.list()->isVisibleTo(&footer));
    // The chevron (part of the header row) expands on the incoming tab: its empty line.
    QTest::mouseClick(footer.chevron(), Qt::LeftButton);
    EXPECT_TRUE(footer.expanded());
    EXPECT_TRUE(footer.list()->isVisibleTo(&footer));
    EXPECT_EQ(labelsOf(footer.list()), QStringList{QStringLiteral("No incoming links")});
    // The outgoing tab shows its caption and rows; pressing it again leaves the footer open.
    for (int press = 0; press < 2; ++press) {
        QTest::mouseClick(footer.tab(LinkDirection::outgoing), Qt::LeftButton);
        EXPECT_TRUE(footer.expanded()) << press;
    }
    EXPECT_EQ(footer.direction(), LinkDirection::outgoing);
    EXPECT_TRUE(labelsOf(footer.list()).contains(QStringLiteral("Notes referenced by this page")));
    ASSERT_EQ(rowsOf(footer).size(), 1u);
    // A tab pressed while collapsed selects it and expands.
    QTest::mouseClick(footer.chevron(), Qt::LeftButton);
    EXPECT_FALSE(footer.expanded());
    QTest::mouseClick(footer.tab(LinkDirection::incoming), Qt::LeftButton);
    EXPECT_TRUE(footer.expanded());
    EXPECT_EQ(footer.direction(), LinkDirection::incoming);
    // A press on the empty part of the header row toggles too.
    QWidget* header = footer.findChild<QWidget*>(QStringLiteral("noteFooterHeader"));
    ASSERT_TRUE(header);
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() / 2, header->height() / 2));
    EXPECT_FALSE(footer.expanded());
}

TEST_F(FooterTest, ExpansionAndTabOutliveNewLinksEvenWhenTheListEmpties) {
    footer.setLinks({entry("a", "Alpha")}, {entry("b", "Beta")});
    footer.selectTab(LinkDirection::outgoing);
    footer.setLinks({entry("a", "Alpha")}, {});
    EXPECT_TRUE(footer.expanded());
    EXPECT_EQ(footer.direction(), LinkDirection::outgoing);
    EXPECT_EQ(labelsOf(footer.list()), QStringList{QStringLiteral("No outgoing links")});
    EXPECT_EQ(footer.tab(LinkDirection::outgoing)->accessibleName(), QStringLiteral("Outgoing 0"));
}

TEST_F(FooterTest, RowsShowBlockChipsMissingNotesAndTrailingIconsAndOpenOnlyPresentNotes) {
    footer.setLinks({entry("a", "", QStringLiteral("12345678"))},
                    {entry("b", "Beta"), entry("c", "Gamma", QStringLiteral("123456789")),
                     entry("gone", "Gone", std::nullopt, false)});
    footer.selectTab(LinkDirection::incoming);
    auto rows = rowsOf(footer);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("linkRowTitle"))->text(), QStringLiteral("Untitled"));
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("linkRowBlock"))->text(), QStringLiteral("12345678"));
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("linkRowTrailing")), nullptr);  // incoming: no icon

    footer.selectTab(LinkDirection::outgoing);
    rows = rowsOf(footer);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1]->findChild<QLabel*>(QStringLiteral("linkRowBlock"))->text(), QStringLiteral("12345678…"));
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("linkRowTrailing"))->text(), iconGlyph(QStringLiteral("arrow_forward")));
    EXPECT_EQ(rows[1]->findChild<QLabel*>(QStringLiteral("linkRowTrailing"))->text(), iconGlyph(QStringLiteral("gps_fixed")));
    QLabel* goneTitle = rows[2]->findChild<QLabel*>(QStringLiteral("linkRowTitle"));
    EXPECT_TRUE(goneTitle->font().strikeOut());
    EXPECT_FALSE(rows[0]->findChild<QLabel*>(QStringLiteral("linkRowTitle"))->font().strikeOut());
    EXPECT_EQ(rows[2]->findChild<QLabel*>(QStringLiteral("linkRowMissing"))->text(), QStringLiteral("Not Created"));
    EXPECT_EQ(rows[2]->accessibleName(), QStringLiteral("Gone — Not Created"));

    for (QPushButton* r : rows) QTest::mouseClick(r, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].noteId, QStringLiteral("b"));
    EXPECT_EQ(opened[1].targetBlockId, QStringLiteral("123456789"));
}

TEST(NoteFooterColors, AnEmptyInkFallsBackToThePapersHighContrastInk) {
    const QColor dark = QVcolorFromHex(QStringLiteral("#1E1E1E"));
    EXPECT_EQ(NoteFooterWidget::colorsFor(QStringLiteral("#1E1E1E"), QString()).ink, QVgetHighContrastInkColor(dark));
    EXPECT_EQ(NoteFooterWidget::colorsFor(QStringLiteral("#1E1E1E"), QStringLiteral("#112233")).ink,
              QVcolorFromHex(QStringLiteral("#112233")));
    EXPECT_EQ(NoteFooterWidget::colorsFor(QStringLiteral("#1E1E1E"), QString()).subtle, QVgetSubtleInkColor(dark));
}

TEST(NoteFooterViewModel, EqualListsFromOtherObjectsAreTheSameAndAnyFieldDiffers) {
    NoteFooterViewModel a;
    a.nodeId = QStringLiteral("__qv_virtual_footer__");
    a.noteId = QStringLiteral("n1");
    a.incoming = {entry("x", "X")};
    a.outgoing = {entry("y", "Y", QStringLiteral("b1"))};
    a.paperColorHex = QStringLiteral("#FFFFFF");
    NoteFooterViewModel b = a;
    b.incoming = std::vector<BacklinkEntry>{entry("x", "X")};
    EXPECT_TRUE(a.sameAs(b));
    const std::function<void(NoteFooterViewModel&)> changes[] = {
        [](NoteFooterViewModel& m) { m.noteId = QStringLiteral("n2"); },
        [](NoteFooterViewModel& m) { m.inkColorHex = QStringLiteral("#000000"); },
        [](NoteFooterViewModel& m) { m.paperColorHex = QStringLiteral("#000000"); },
        [](NoteFooterViewModel& m) { m.outgoing.front().exists = false; },
        [](NoteFooterViewModel& m) { m.outgoing.front().targetBlockId.reset(); },
        [](NoteFooterViewModel& m) { m.incoming.push_back(entry("z", "Z")); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        NoteFooterViewModel c = a;
        changes[i](c);
        EXPECT_FALSE(a.sameAs(c)) << i;
    }
}

TEST(NoteFooterFade, CrossFadesOnTheClockWhileSeenAndLandsAtOnceWhenHidden) {
    ScopedLocalization en{QStringLiteral("en")};
    ScopedManualClock clock;
    QWidget window;
    window.resize(500, 400);
    auto* footer = new NoteFooterWidget(&window);
    footer->setLinks({entry("a", "Alpha")}, {});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    footer->toggle();
    EXPECT_TRUE(footer->fading());
    EXPECT_LT(footer->shown(), 0.5);
    clock->advance(100);
    EXPECT_GT(footer->shown(), 0.0);
    EXPECT_LT(footer->shown(), 1.0);
    clock->advance(120);
    EXPECT_EQ(footer->shown(), 1.0);
    EXPECT_FALSE(footer->fading());
    // Collapsing, then hidden half-way: the fade ends on the spot and no frame follows.
    footer->toggle();
    clock->advance(48);
    EXPECT_TRUE(footer->fading());
    footer->hide();
    EXPECT_FALSE(footer->fading());
    EXPECT_EQ(footer->shown(), 0.0);
    EXPECT_FALSE(footer->list()->isVisibleTo(footer));
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST(NoteFooterA11y, EveryControlIsNamedInBothLanguages) {
    for (const char* lang : {"en", "zh"}) {
        ScopedLocalization l{QString::fromLatin1(lang)};
        NoteFooterWidget footer;
        footer.setLinks({entry("a", "Alpha", QStringLiteral("blk"))}, {entry("b", "", std::nullopt, false)});
        footer.show();
        for (LinkDirection d : {LinkDirection::incoming, LinkDirection::outgoing}) {
            footer.selectTab(d);
            for (QAbstractButton* b : footer.findChildren<QAbstractButton*>()) {
                if (!b->isVisibleTo(&footer)) continue;
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
                ASSERT_TRUE(a);
                EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << lang << " " << b->objectName().toStdString();
            }
        }
        if (QString::fromLatin1(lang) == QLatin1String("zh")) {
            EXPECT_EQ(footer.tab(LinkDirection::outgoing)->accessibleName(), QStringLiteral("出站 1"));
            EXPECT_TRUE(labelsOf(footer.list()).contains(QStringLiteral("此页引用的笔记")));
        }
    }
}
