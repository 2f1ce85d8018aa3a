// The quick tag popover: the note's tags first and checked, the vault's after; a switch hands
// over the whole new list; the search filters and Enter creates a tag (or takes an existing
// one of another case); Escape closes; names in both languages.

#include "config/s.h"
#include "qstring_printer.h"
#include "widgets/tag_quick_popover.h"

#include <QApplication>
#include <QPointer>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

QStringList shown(const TagQuickPopover& p) {
    QStringList out;
    for (QAbstractButton* b : p.rows()) out << b->accessibleName() + (b->isChecked() ? QStringLiteral("*") : QString());
    return out;
}

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

}  // namespace

TEST(TagQuickPopover, SwitchesSearchesAndCreatesTags) {
    ScopedLocalization lang(QStringLiteral("en"));
    QList<QStringList> applied;
    TagQuickPopover::Inputs in;
    in.current = {"work"};
    in.known = {"home", "Work", "travel"};
    in.apply = [&](const QStringList& t) { applied << t; };
    QWidget anchor;
    anchor.resize(200, 30);
    anchor.show();
    TagQuickPopover* p = TagQuickPopover::showAt(&anchor, in);
    settle();
    EXPECT_EQ(shown(*p), (QStringList{"work*", "home", "travel"}));  // "Work" is the same tag
    p->rows()[2]->click();
    settle();
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied.back(), (QStringList{"work", "travel"}));
    p->rows()[0]->click();
    settle();
    EXPECT_EQ(applied.back(), QStringList{"travel"});
    // The search filters; a new name is created with Enter, an existing one taken as it is.
    QTest::keyClicks(p->searchField(), "HO");
    settle();
    EXPECT_EQ(shown(*p), (QStringList{"home", "+ Create \"HO\""}));
    p->searchField()->clear();
    QTest::keyClicks(p->searchField(), "#ideas");
    QTest::keyClick(p->searchField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(applied.back(), (QStringList{"travel", "ideas"}));
    EXPECT_TRUE(p->searchField()->text().isEmpty());
    QTest::keyClicks(p->searchField(), "TRAVEL");
    QTest::keyClick(p->searchField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(applied.size(), 3);  // already there: nothing new
    EXPECT_EQ(p->selected(), (QStringList{"travel", "ideas"}));
    QPointer<TagQuickPopover> alive = p;
    QTest::keyClick(p, Qt::Key_Escape);
    settle();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
}

TEST(TagQuickPopover, EveryControlIsNamedInBothLanguages) {
    for (const char* locale : {"en", "zh"}) {
        ScopedLocalization lang(QString::fromLatin1(locale));
        TagQuickPopover::Inputs in;
        in.current = {"a"};
        in.known = {"b"};
        in.openTagCentre = [] {};
        TagQuickPopover p(in);
        p.show();
        QTest::keyClicks(p.searchField(), "new");
        settle();
        for (QAbstractButton* b : p.findChildren<QAbstractButton*>()) {
            if (b->isVisible()) {
                EXPECT_FALSE(b->accessibleName().isEmpty()) << locale;
            }
        }
        const bool zh = QLatin1String(locale) == QLatin1String("zh");
        EXPECT_EQ(p.searchField()->accessibleName(), zh ? QStringLiteral("搜索或新建标签") : QStringLiteral("Search or create a tag"));
        EXPECT_EQ(p.tagCentreButton()->accessibleName(), zh ? QStringLiteral("打开标签中心") : QStringLiteral("Open Tag Centre"));
    }
}
