// The toolbox's links tab: its segments and counts, the rows and empty states, ignoring and
// bringing back mentions, converting one, related notes, and the context snippet.

#include "widgets/toolbox/tabs/links_tab.h"
#include "config/s.h"
#include "qstring_printer.h"
#include "utils/clock.h"
#include "widgets/common/theme_roles.h"
#include "widgets/editor/note_link_rows.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace skerrow;
using markdown::Mention;

namespace {

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

BacklinkEntry entry(const char* id, const char* title, bool exists, std::optional<QString> context = std::nullopt) {
    BacklinkEntry e;
    e.noteId = QString::fromUtf8(id);
    e.title = QString::fromUtf8(title);
    e.exists = exists;
    e.context = std::move(context);
    return e;
}

Mention mention(const char* matched, const char* title, int occurrence, qsizetype start) {
    Mention m;
    m.matchedText = QString::fromUtf8(matched);
    m.targetTitle = QString::fromUtf8(title);
    m.targetId = m.targetTitle.toLower();
    m.occurrence = occurrence;
    m.start = start;
    m.end = start + m.matchedText.size();
    return m;
}

// The visible texts of the tab's body, in order.
QStringList shownTexts(const LinksTab& tab) {
    QStringList out;
    for (const QLabel* l : tab.findChildren<QLabel*>())
        if (l->isVisibleTo(&tab) && !l->text().isEmpty() && l->objectName() != QString()) out << l->text();
    return out;
}

QList<QAbstractButton*> named(const LinksTab& tab, const char* name) {
    QList<QAbstractButton*> out;
    for (QAbstractButton* b : tab.findChildren<QAbstractButton*>(QString::fromLatin1(name)))
        if (b->isVisibleTo(&tab)) out << b;
    return out;
}

}  // namespace

TEST(LinksTab, StartsOnItsClampedSegmentAndCountsEachOne) {
    ScopedLocalization lang(QStringLiteral("en"));
    const struct { int initial, shown; } cases[] = {{7, 3}, {-1, 0}, {2, 2}};
    for (const auto& c : cases) {
        LinksTab::Inputs in;
        in.initialSegment = c.initial;
        LinksTab tab(in);
        EXPECT_EQ(tab.segment(), c.shown) << c.initial;
    }
    LinksTab tab({});
    tab.setNote(QStringLiteral("me"), QStringLiteral("Me"));
    tab.setLinks({entry("a", "A", true)}, {entry("b", "B", true), entry("gone", "gone", false)});
    tab.setMentions({mention("alpha", "Alpha", 0, 0)});
    EXPECT_EQ(tab.segmentButton(0)->accessibleName(), "Incoming (1)");
    EXPECT_EQ(tab.segmentButton(1)->accessibleName(), "Outgoing (2)");
    EXPECT_EQ(tab.segmentButton(2)->accessibleName(), "Unlinked (1)");
    EXPECT_EQ(tab.segmentButton(3)->accessibleName(), "Related Notes (0)");
    // A missing target marks the outgoing segment.
    EXPECT_TRUE(tab.segmentButton(1)->styleSheet().contains("#ffff9800"));
    EXPECT_FALSE(tab.segmentButton(0)->styleSheet().contains("#ffff9800"));
    tab.segmentButton(1)->click();
    EXPECT_EQ(tab.segment(), 1);
    const QList<QAbstractButton*> rows = named(tab, "linksOutgoingRow");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0]->isEnabled());
    EXPECT_FALSE(rows[1]->isEnabled());
    EXPECT_EQ(rows[1]->accessibleName(), "gone — Not Created");
}

TEST(LinksTab, EmptyStatesInBothLanguages) {
    for (const char* locale : {"en", "zh"}) {
        ScopedLocalization lang(QString::fromLatin1(locale));
        const bool zh = QLatin1String(locale) == QLatin1String("zh");
        LinksTab tab({});
        tab.setNote(QStringLiteral("me"), QString());
        EXPECT_EQ(shownTexts(tab),
                  QStringList{zh ? QStringLiteral("暂无入站链接") : QStringLiteral("No incoming links")});
        const QList<QLabel*> labels = tab.findChildren<QLabel*>();
        const bool hint = std::any_of(labels.begin(), labels.end(), [&](const QLabel* l) {
            return l->isVisibleTo(&tab) &&
                   l->text() ==
                       (zh ? QStringLiteral("其他笔记通过 [[无标题]] 引用此页时会显示在这里")
                           : QStringLiteral(
                                 "When other notes reference this page via [[Untitled]], they will appear here"));
        });
        EXPECT_TRUE(hint) << locale;
        tab.selectSegment(1);
        EXPECT_EQ(shownTexts(tab),
                  QStringList{zh ? QStringLiteral("暂无出站链接") : QStringLiteral("No outgoing links")});
        tab.selectSegment(2);
        EXPECT_EQ(shownTexts(tab),
                  QStringList{zh ? QStringLiteral("暂无链接建议") : QStringLiteral("No link suggestions")});
        tab.selectSegment(3);
        EXPECT_EQ(shownTexts(tab), QStringList{zh ? QStringLiteral("点击刷新按钮查找相关笔记")
                                                  : QStringLiteral("Click refresh to find related notes")});
    }
}

TEST(LinksTab, IgnoredMentionsStayHiddenAcrossNotesUntilReset) {
    ScopedLocalization lang(QStringLiteral("en"));
    std::vector<Mention> converted;
    LinksTab::Inputs in;
    in.initialSegment = LinksTab::unlinked;
    in.convertMention = [&](const Mention& m) { converted.push_back(m); };
    LinksTab tab(in);
    tab.setNote(QStringLiteral("n1"), QStringLiteral("One"));
    const Mention first = mention("alpha", "Alpha", 0, 4), second = mention("Alpha", "Alpha", 1, 20);
    tab.setMentions({first, second});
    ASSERT_EQ(named(tab, "linksMentionRow").size(), 2);
    named(tab, "linksConvert")[1]->click();
    ASSERT_EQ(converted.size(), 1u);
    EXPECT_EQ(converted[0], second);

    named(tab, "linksIgnore")[0]->click();
    settle();
    EXPECT_EQ(tab.listedMentions(), std::vector<Mention>{second});
    EXPECT_EQ(tab.dismissedKeys(), QSet<QString>{"alpha:0:Alpha"});
    EXPECT_EQ(tab.segmentButton(2)->accessibleName(), "Unlinked (1)");
    EXPECT_EQ(named(tab, "linksResetDismissed").size(), 1);

    // Another note with a mention of the same key: hidden there too.
    tab.setNote(QStringLiteral("n2"), QStringLiteral("Two"));
    tab.setMentions({mention("ALPHA", "Alpha", 0, 9)});
    EXPECT_TRUE(tab.listedMentions().empty());
    const QList<QAbstractButton*> show = named(tab, "linksShowDismissed");
    ASSERT_EQ(show.size(), 1);
    EXPECT_EQ(show[0]->accessibleName(), "Show dismissed (1)");
    show[0]->click();
    settle();
    EXPECT_EQ(tab.listedMentions().size(), 1u);
    EXPECT_TRUE(tab.dismissedKeys().isEmpty());
}

TEST(LinksTab, RelatedNotesLoadingEmptyAndListed) {
    ScopedLocalization lang(QStringLiteral("en"));
    int refreshed = 0;
    QStringList opened;
    LinksTab::Inputs in;
    in.initialSegment = LinksTab::related;
    in.refreshRelated = [&] { ++refreshed; };
    in.openNoteById = [&](const QString& id) { opened << id; };
    in.titleOf = [](const QString& id) { return id == "n1" ? QStringLiteral("Near") : QString(); };
    LinksTab tab(in);
    tab.setRelated(std::nullopt, true);
    EXPECT_EQ(tab.findChildren<QLabel*>(QStringLiteral("linksRelatedLoading")).size(), 1);
    tab.setRelated(std::vector<RelatedNote>{}, false);
    named(tab, "linksRelatedRefresh")[0]->click();
    EXPECT_EQ(refreshed, 1);
    tab.setRelated(std::vector<RelatedNote>{{"n1", 0.874}, {"n2", 0.556}}, false);
    const QList<QAbstractButton*> rows = named(tab, "linksRelatedRow");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->accessibleName(), "Near 87%");
    EXPECT_EQ(rows[1]->accessibleName(), "— 56%");
    rows[1]->click();
    EXPECT_EQ(opened, QStringList{"n2"});
    EXPECT_EQ(tab.segmentButton(3)->accessibleName(), "Related Notes (2)");
}

TEST(LinksTab, ContextSnippetHighlightsTheTitleOnce) {
    const QColor tint(0, 0, 255, 40);
    const QString mark =
        QStringLiteral("<span style=\"font-weight:600;background-color:%1;\">").arg(tint.name(QColor::HexArgb));
    const struct {
        const char* context;
        const char* title;
        QString expected;
    } cases[] = {
        {"see alpha and Alpha", "Alpha", "see " + mark + "alpha</span> and Alpha"},
        {"nothing here", "Alpha", "nothing here"},
        {"a <b>alpha</b>", "", "a &lt;b&gt;alpha&lt;/b&gt;"},
        {"<i>Alpha</i>", "alpha", "&lt;i&gt;" + mark + "Alpha</span>&lt;/i&gt;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinksTab::contextHtml(QString::fromUtf8(c.context), QString::fromUtf8(c.title), tint), c.expected)
            << c.context;
}

// A row that opens a note ends in the go-to icon either way (the target for a block link) and
// shows the note's first three tags; a missing one has neither. The footer keeps its own rule:
// the icon on every outgoing row, missing or not.
TEST(LinksTab, FoundRowsShowTagsAndTheGoToIconMissingOnesNeither) {
    ScopedLocalization lang(QStringLiteral("en"));
    LinksTab::Inputs in;
    QStringList asked;
    in.tagsOf = [&](const QString& id) {
        asked << id;
        return id == "a" ? QStringList{"work", "plans", "q3", "extra"} : QStringList();
    };
    LinksTab tab(in);
    BacklinkEntry block = entry("b", "B", true);
    block.targetBlockId = QStringLiteral("blk1");
    tab.setLinks({entry("a", "A", true), entry("lost", "lost", false)}, {block, entry("gone", "gone", false)});
    const auto trailing = [&](const char* rowName) {
        QStringList out;
        for (QAbstractButton* row : named(tab, rowName)) {
            const QLabel* icon = row->findChild<QLabel*>(QStringLiteral("linkRowTrailing"));
            const QLabel* tags = row->findChild<QLabel*>(QStringLiteral("linkRowTags"));
            out << QStringLiteral("%1|%2").arg(icon ? icon->text() : "-", tags ? tags->text() : "-");
        }
        return out;
    };
    EXPECT_EQ(trailing("linksIncomingRow"),
              (QStringList{iconGlyph("arrow_forward") + "|work · plans · q3", "-|-"}));
    EXPECT_EQ(asked, QStringList{"a"});  // a missing note has no tags to ask for
    EXPECT_EQ(named(tab, "linksIncomingRow")[0]->accessibleName(), "A — work · plans · q3");
    tab.selectSegment(LinksTab::outgoing);
    EXPECT_EQ(trailing("linksOutgoingRow"), (QStringList{iconGlyph("gps_fixed") + "|-", "-|-"}));

    const BacklinkEntry gone = entry("gone", "gone", false), there = entry("a", "A", true);
    const struct {
        const BacklinkEntry* e;
        LinkDirection d;
        LinkRowTrailing rule;
        bool icon;
    } cases[] = {{&gone, LinkDirection::outgoing, LinkRowTrailing::outgoing, true},
                 {&there, LinkDirection::incoming, LinkRowTrailing::outgoing, false},
                 {&gone, LinkDirection::outgoing, LinkRowTrailing::openable, false},
                 {&there, LinkDirection::incoming, LinkRowTrailing::openable, true}};
    for (const auto& c : cases) EXPECT_EQ(linkRowHasTrailingIcon(*c.e, c.d, c.rule), c.icon) << qPrintable(c.e->noteId);
    EXPECT_EQ(linkRowTagsLine({}), "");
    EXPECT_EQ(linkRowTagsLine({"one"}), "one");
}

// The selected segment's tint comes in over 150 ms while the old one's goes; unseen, at once.
TEST(LinksTab, TheSegmentTintFadesOnTheClockWhileSeen) {
    ScopedLocalization lang(QStringLiteral("en"));
    ScopedManualClock clock;
    LinksTab tab({});
    tab.selectSegment(LinksTab::outgoing);
    EXPECT_EQ(tab.segmentTint(LinksTab::outgoing), 1.0);
    EXPECT_EQ(tab.segmentTint(LinksTab::incoming), 0.0);
    tab.resize(320, 400);
    tab.show();
    tab.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));
    const QString before = tab.segmentButton(LinksTab::unlinked)->styleSheet();
    tab.segmentButton(LinksTab::unlinked)->click();
    EXPECT_EQ(tab.segmentTint(LinksTab::unlinked), 0.0);
    clock->advance(80);
    EXPECT_GT(tab.segmentTint(LinksTab::unlinked), 0.3);
    EXPECT_LT(tab.segmentTint(LinksTab::unlinked), 0.7);
    EXPECT_NEAR(tab.segmentTint(LinksTab::outgoing), 1.0 - tab.segmentTint(LinksTab::unlinked), 1e-9);
    EXPECT_NE(tab.segmentButton(LinksTab::unlinked)->styleSheet(), before);
    clock->advance(100);
    EXPECT_EQ(tab.segmentTint(LinksTab::unlinked), 1.0);
    EXPECT_EQ(tab.segmentTint(LinksTab::outgoing), 0.0);
}
