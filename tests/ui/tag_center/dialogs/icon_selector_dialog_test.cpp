#include "config/s.h"
#include "core/tags/tag_icon_catalog.h"
#include "ui/tag_center/dialogs/icon_selector_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {
QString s(const char* t) { return QString::fromUtf8(t); }
QStringList values(const QList<TagIcon>& icons) {
    QStringList out;
    for (const auto& i : icons) out.push_back(i.value.value_or(QString()));
    return out;
}
}  // namespace

TEST(IconCatalog, ThirteenCategoriesOfKnownNamesAndThirtyTwoEmoji) {
    int names = 0;
    const QStringList known = TagIcon::availableIcons();
    QStringList seen;
    for (const auto& c : iconCatalog()) {
        for (const QString& n : c.names) {
            EXPECT_TRUE(known.contains(n)) << n.toStdString();
            EXPECT_FALSE(seen.contains(n)) << n.toStdString();
            seen.push_back(n);
            ++names;
        }
    }
    EXPECT_EQ(iconCatalog().size(), 13);
    EXPECT_EQ(names, 121);
    EXPECT_EQ(quickEmojis().size(), 32);
    EXPECT_EQ(quickEmojis()[0], QString::fromUtf8("\xF0\x9F\x8F\xB7\xEF\xB8\x8F"));  // with U+FE0F
    EXPECT_EQ(filterIcons(QString(), s("all")).size(), 121 + 32);
    EXPECT_EQ(values(filterIcons(s("book"), s("all"))), (QStringList{s("bookmark"), s("book"), s("notebook")}));
    EXPECT_TRUE(filterIcons(s("star"), s("emoji")).isEmpty());
    EXPECT_EQ(filterIcons(QString(), s("emoji")).size(), 32);
    EXPECT_EQ(filterIcons(QString(), s("nature")).size(), 7);
}

TEST(IconSelectorDialog, SearchCategoriesAndAnswers) {
    ScopedLocalization loc(s("en"));
    IconSelectorDialog dialog(TagIcon::emoji(s("🚀")));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    if (const QString dir = qEnvironmentVariable("SKERROW_SCREENSHOT_DIR"); !dir.isEmpty())
        dialog.grab().save(dir + s("/icon_selector.png"));
    EXPECT_EQ(dialog.cells().size(), 153);
    int highlighted = 0;
    for (auto* c : dialog.cells()) highlighted += c->property("current").toBool();
    EXPECT_EQ(highlighted, 1);
    EXPECT_EQ(dialog.categoryButton(s("nature"))->text(), s("nature"));
    EXPECT_EQ(dialog.categoryButton(s("work"))->text(), s("Work"));

    QTest::keyClicks(dialog.searchField(), s("Star"));
    EXPECT_EQ(values(dialog.cellIcons()), QStringList{s("star")});
    QTest::mouseClick(dialog.categoryButton(s("emoji")), Qt::LeftButton);
    EXPECT_TRUE(dialog.cells().isEmpty());
    EXPECT_TRUE(dialog.emptyLabel()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.emptyLabel()->text(), s("No tags selected"));
    dialog.searchField()->clear();
    EXPECT_EQ(dialog.cells().size(), 32);
    QTest::mouseClick(dialog.categoryButton(s("emoji")), Qt::LeftButton);  // tapping the selected chip keeps it
    EXPECT_EQ(dialog.selectedCategory(), s("emoji"));
    EXPECT_TRUE(dialog.categoryButton(s("emoji"))->isChecked());
    QTest::mouseClick(dialog.cells()[26], Qt::LeftButton);
    ASSERT_TRUE(dialog.result());
    EXPECT_EQ(*dialog.result(), TagIcon::emoji(s("🚀")));
    EXPECT_EQ(dialog.result(), TagIcon::emoji(quickEmojis()[26]));
}

TEST(IconSelectorDialog, ClearDiffersFromClosing) {
    ScopedLocalization loc(s("zh"));
    {
        IconSelectorDialog dialog(TagIcon::none());
        dialog.show();
        EXPECT_EQ(dialog.clearButton()->text(), s("清空"));
        EXPECT_EQ(dialog.categoryButton(s("objects"))->text(), s("objects"));
        for (auto* c : dialog.cells()) EXPECT_FALSE(c->property("current").toBool());
        QTest::mouseClick(dialog.clearButton(), Qt::LeftButton);
        ASSERT_TRUE(dialog.result());
        EXPECT_EQ(dialog.result()->type, TagIconType::none);
    }
    {
        IconSelectorDialog dialog(TagIcon::material(s("rocket")));
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.result());
        EXPECT_FALSE(dialog.isVisible());
    }
}
