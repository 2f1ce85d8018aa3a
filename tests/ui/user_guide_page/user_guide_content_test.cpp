// The guide page driven offscreen under the application's style sheet: its language,
// layout, side search, reading-position tracking, jumps, contents sheet and blocks.

#include "ui/user_guide_page/user_guide_content.h"

#include "config/qv_config.h"
#include "config/s.h"
#include "qstring_printer.h"
#include "settle.h"
#include "test_support.h"
#include "theme/theme_config.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace skerrow;
using namespace skerrow::test;

namespace {

constexpr QRgb kSeed = 0xFF5B7553;

// A themed top-level holding the guide, as the guide window does.
struct Host {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    UserGuideContent* guide = nullptr;

    Host(std::optional<QString> locale, bool standalone, QSize size, bool dark = false) {
        const AppTheme theme = dark ? QVTheme::getDarkTheme(QColor::fromRgba(kSeed)) : QVTheme::getLightTheme(QColor::fromRgba(kSeed));
        // The sheet first: a sheet set later brings back the palette it found.
        window->setStyleSheet(theme.styleSheet());
        window->setPalette(theme.palette());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        guide = new UserGuideContent(std::move(locale), standalone, window.get());
        layout->addWidget(guide);
        window->resize(size);
        window->show();
        settle([&] { return window->isVisible() && guide->cardFor("shortcuts")->height() > 0; });
        settleLayout();
    }
    // Word-wrapped texts find their heights over a few layout passes: wait until the page's
    // length stops changing.
    void settleLayout() {
        int last = -1, same = 0;
        settle([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const int now = guide->pageScrollBar()->maximum();
            same = now == last ? same + 1 : 0;
            last = now;
            return same >= 3;
        });
    }
    QScrollBar* bar() const { return guide->pageScrollBar(); }
    int cardTop(const QString& id) const { return guide->cardFor(id)->mapTo(window.get(), QPoint()).y(); }
    void waitJump() { ASSERT_TRUE(settle([&] { return !guide->isProgrammaticScroll(); }, 20000)); }
};

class UserGuideContentTest : public ::testing::Test {
protected:
    ScopedLocalization loc_{QStringLiteral("en")};
};

}  // namespace

TEST_F(UserGuideContentTest, TheLanguageFollowsTheLocale) {
    struct Case {
        std::optional<QString> locale;
        const char* localisation;
        const char* language;
    };
    const std::vector<Case> cases = {{QStringLiteral("zh_CN"), "en", "zh"}, {QStringLiteral("en_US"), "zh", "en"},
                                     {QStringLiteral("fr"), "en", "en"},    {QStringLiteral("system"), "zh", "zh"},
                                     {QStringLiteral("system"), "en", "en"}, {std::nullopt, "zh", "zh"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.value_or("<none>").toStdString() + " / " + c.localisation);
        ScopedLocalization loc(QString::fromLatin1(c.localisation));
        UserGuideContent guide(c.locale, true);
        EXPECT_EQ(guide.guideLanguage(), c.language);
        EXPECT_EQ(guide.sections().front().title,
                  QString::fromUtf8(guide.isChinese() ? "界面概览" : "Interface Overview"));
        EXPECT_EQ(guide.navigationList()->accessibleName(), QString::fromUtf8(guide.isChinese() ? "章节" : "Sections"));
    }
}

TEST_F(UserGuideContentTest, WideOrNarrowByTheWidthUnlessStandalone) {
    struct Case {
        bool standalone;
        int width;
        bool wide;
    };
    for (const Case& c : std::vector<Case>{{true, 600, true}, {false, 900, false}, {false, 901, true}}) {
        SCOPED_TRACE(c.width);
        Host host(QStringLiteral("en"), c.standalone, {c.width, 700});
        EXPECT_EQ(host.guide->isWideLayout(), c.wide);
        EXPECT_EQ(host.guide->isNavigationShown(), c.wide);
        EXPECT_EQ(host.guide->contentsButton()->isVisible(), !c.wide);
        if (!c.wide) {
            const QRect button = host.guide->contentsButton()->geometry();
            EXPECT_EQ(host.guide->width() - button.right() - 1, 16);
            EXPECT_EQ(host.guide->height() - button.bottom() - 1, 24);
        }
    }
}

TEST_F(UserGuideContentTest, TypingIntoTheSearchFiltersOnlyTheNavigation) {
    Host host(QStringLiteral("en"), true, {1100, 800});
    QLineEdit* search = host.guide->searchField();
    EXPECT_EQ(search->placeholderText(), "Search sections...");
    QTest::keyClicks(search, QStringLiteral("  TAG  "));
    EXPECT_EQ(host.guide->searchQuery(), "TAG");
    // A title, a subtitle and a card's title ("Color Tags" among the reminders).
    EXPECT_EQ(host.guide->listedSectionIds(), (QStringList{"tags", "reminders", "ai"}));
    EXPECT_TRUE(host.guide->searchClearButton()->isVisible());

    search->clear();
    QTest::keyClicks(search, QStringLiteral("Ctrl+N"));
    EXPECT_TRUE(host.guide->listedSectionIds().isEmpty());
    EXPECT_TRUE(host.guide->noMatchesLabel()->isVisible());
    EXPECT_EQ(host.guide->noMatchesLabel()->text(), "No matching sections");
    for (const QString& id : guideSectionIds()) EXPECT_TRUE(host.guide->cardFor(id)->isVisible()) << id.toStdString();

    QTest::mouseClick(host.guide->searchClearButton(), Qt::LeftButton);
    EXPECT_TRUE(search->text().isEmpty());
    QTest::keyClicks(search, QStringLiteral("   "));
    EXPECT_EQ(host.guide->listedSectionIds().size(), 18);
    EXPECT_FALSE(host.guide->searchClearButton()->isVisible());
}

TEST_F(UserGuideContentTest, ChineseSearchByAChineseKeyword) {
    Host host(QStringLiteral("zh"), true, {1100, 800});
    EXPECT_EQ(host.guide->searchField()->placeholderText(), "搜索章节...");
    host.guide->searchField()->insert(QStringLiteral("画板"));
    EXPECT_EQ(host.guide->listedSectionIds(), (QStringList{"canvas", "ink_canvas"}));
    host.guide->setSearchQuery(QStringLiteral("zzz"));
    EXPECT_EQ(host.guide->noMatchesLabel()->text(), "无匹配章节");
    EXPECT_TRUE(host.guide->noMatchesLabel()->isVisible());
}

TEST_F(UserGuideContentTest, TheHighlightFollowsTheReadingPosition) {
    Host host(QStringLiteral("en"), true, {1100, 800});
    QScrollBar* bar = host.bar();
    ASSERT_GT(bar->maximum(), 2000);
    EXPECT_EQ(host.guide->activeSectionId(), "interface");
    bar->setValue(1);
    bar->setValue(0);
    EXPECT_EQ(host.guide->activeSectionId(), "interface");

    // The last card whose top lies at most 200 px from the window's top is the one read.
    const int tagsAt = host.cardTop("tags") + bar->value();
    bar->setValue(tagsAt - 200);
    EXPECT_EQ(host.cardTop("tags"), 200);
    EXPECT_EQ(host.guide->activeSectionId(), "tags");
    bar->setValue(tagsAt - 201);
    EXPECT_EQ(host.guide->activeSectionId(), "writing");

    // Within 80 px of the end, the last section, whatever lies above the line.
    bar->setValue(bar->maximum() - 80);
    EXPECT_EQ(host.guide->activeSectionId(), "shortcuts");
    bar->setValue(bar->maximum() - 81);
    EXPECT_NE(host.guide->activeSectionId(), QString());
    const int shortcutsTop = host.cardTop("shortcuts");
    if (shortcutsTop > 200) {
        EXPECT_NE(host.guide->activeSectionId(), "shortcuts");
    }
    EXPECT_EQ(host.guide->navigationList()->selectedItems().size(), 1);
    EXPECT_EQ(host.guide->navigationList()->selectedItems().front()->data(Qt::UserRole).toString(),
              host.guide->activeSectionId());
}

TEST_F(UserGuideContentTest, AJumpHighlightsAtOnceAndIgnoresScrollingWhileItGlides) {
    Host host(QStringLiteral("en"), true, {1100, 800});
    QListWidget* nav = host.guide->navigationList();
    QListWidgetItem* ai = nullptr;
    for (int i = 0; i < nav->count(); ++i)
        if (nav->item(i)->data(Qt::UserRole) == "ai") ai = nav->item(i);
    ASSERT_NE(ai, nullptr);
    QTest::mouseClick(nav->viewport(), Qt::LeftButton, {}, nav->visualItemRect(ai).center());
    EXPECT_EQ(host.guide->activeSectionId(), "ai");
    EXPECT_TRUE(host.guide->isProgrammaticScroll());
    // A scroll change while it runs leaves the highlight alone.
    host.bar()->setValue(5);
    EXPECT_EQ(host.guide->activeSectionId(), "ai");
    host.waitJump();
    const int expected = std::clamp(host.guide->cardFor("ai")->mapTo(host.guide->scrollArea()->widget(), QPoint()).y() - 16,
                                    0, host.bar()->maximum());
    EXPECT_EQ(host.bar()->value(), expected);
    EXPECT_EQ(host.guide->activeSectionId(), "ai");
    EXPECT_TRUE(ai->isSelected());
}

TEST_F(UserGuideContentTest, AJumpNearTheEndStopsAtTheGreatestOffset) {
    // A window taller than the last card and the footer: its top cannot reach the top.
    Host host(QStringLiteral("en"), true, {1100, 2600});
    const int top = host.guide->cardFor("shortcuts")->mapTo(host.guide->scrollArea()->widget(), QPoint()).y();
    ASSERT_GT(top - 16, host.bar()->maximum());
    host.guide->scrollToSection(QStringLiteral("shortcuts"));
    host.waitJump();
    EXPECT_EQ(host.bar()->value(), host.bar()->maximum());
    EXPECT_EQ(host.guide->activeSectionId(), "shortcuts");

    const int before = host.bar()->value();
    host.guide->scrollToSection(QStringLiteral("no_such_section"));
    EXPECT_FALSE(host.guide->isProgrammaticScroll());
    EXPECT_EQ(host.guide->activeSectionId(), "shortcuts");
    EXPECT_EQ(host.bar()->value(), before);
}

TEST_F(UserGuideContentTest, EnterOnANavigationItemJumps) {
    Host host(QStringLiteral("en"), true, {1100, 800});
    QTest::keyClicks(host.guide->searchField(), QStringLiteral("documents"));
    ASSERT_EQ(host.guide->listedSectionIds(), QStringList{"import"});
    QTest::keyClick(host.guide->searchField(), Qt::Key_Down);
    EXPECT_TRUE(host.guide->navigationList()->hasFocus());
    QTest::keyClick(host.guide->navigationList(), Qt::Key_Return);
    EXPECT_EQ(host.guide->activeSectionId(), "import");
    host.waitJump();
    EXPECT_EQ(host.cardTop("import"), 16);
}

TEST_F(UserGuideContentTest, ScrollingKeysMoveThePage) {
    Host host(QStringLiteral("en"), true, {1100, 800});
    QScrollArea* page = host.guide->scrollArea();
    EXPECT_TRUE(page->hasFocus());
    QTest::keyClick(page, Qt::Key_PageDown);
    const int afterPage = host.bar()->value();
    EXPECT_GT(afterPage, 0);
    QTest::keyClick(page, Qt::Key_Down);
    EXPECT_GT(host.bar()->value(), afterPage);
    QTest::keyClick(page, Qt::Key_End);
    EXPECT_EQ(host.bar()->value(), host.bar()->maximum());
    QTest::keyClick(page, Qt::Key_PageUp);
    EXPECT_LT(host.bar()->value(), host.bar()->maximum());
    QTest::keyClick(page, Qt::Key_Home);
    EXPECT_EQ(host.bar()->value(), 0);
}

TEST_F(UserGuideContentTest, TheContentsSheetHasItsOwnQuery) {
    Host host(QStringLiteral("en"), false, {700, 800});
    host.guide->setSearchQuery(QStringLiteral("sync"));
    QTest::mouseClick(host.guide->contentsButton(), Qt::LeftButton);
    GuideContentsSheet* sheet = host.guide->contentsSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->query(), "sync");
    // The sync section by its title, two others by headings of their bodies.
    EXPECT_EQ(sheet->listedSectionIds(), (QStringList{"reminders", "ink_canvas", "sync"}));
    EXPECT_NEAR(sheet->heightFraction(), 0.6, 1e-9);
    sheet->setHeightFraction(0.95);
    EXPECT_NEAR(sheet->heightFraction(), 0.85, 1e-9);

    sheet->searchField()->clear();
    QTest::keyClicks(sheet->searchField(), QStringLiteral("vault"));
    EXPECT_EQ(sheet->listedSectionIds(), (QStringList{"vault", "sync", "ai"}));
    EXPECT_EQ(host.guide->searchQuery(), "sync");
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return host.guide->contentsSheet() == nullptr; }));

    host.guide->showContentsSheet();
    sheet = host.guide->contentsSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->query(), "sync");
    sheet->setQuery(QStringLiteral("nothing like it"));
    EXPECT_TRUE(sheet->noMatchesLabel()->isVisible());
    sheet->setQuery(QStringLiteral("tag system"));
    QListWidgetItem* item = sheet->list()->item(0);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(sheet->list()->viewport(), Qt::LeftButton, {}, sheet->list()->visualItemRect(item).center());
    EXPECT_EQ(host.guide->activeSectionId(), "tags");
    ASSERT_TRUE(settle([&] { return host.guide->contentsSheet() == nullptr; }));
    host.waitJump();
    EXPECT_EQ(host.cardTop("tags"), 16);
}

TEST_F(UserGuideContentTest, BodiesCanBeSelectedButHeadersCannot) {
    Host host(QStringLiteral("en"), true, {1100, 800});
    QWidget* card = host.guide->cardFor("writing");
    EXPECT_EQ(card->accessibleName(), "Start Writing");
    const auto* title = card->findChild<QLabel*>("guideCardTitleText");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->textInteractionFlags() & Qt::TextSelectableByMouse, 0);
    auto* paragraph = card->findChild<QLabel*>("guideParagraph");
    ASSERT_NE(paragraph, nullptr);
    EXPECT_TRUE(paragraph->text().contains("Ctrl+N"));
    // A press makes the text selectable by mouse and keyboard; the whole text then selects.
    host.guide->scrollToSection("writing");
    host.waitJump();
    QTest::mouseClick(paragraph, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(paragraph->textInteractionFlags().testFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard));
    QTest::keyClick(paragraph, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(paragraph->selectedText(), paragraph->text());
    const auto* version = host.guide->findChild<QLabel*>("guideVersionLine");
    ASSERT_NE(version, nullptr);
    EXPECT_TRUE(version->text().startsWith("Skerrow Notes · Version "));
    EXPECT_TRUE(version->text().endsWith(AppConfig::version().isEmpty() ? QCoreApplication::applicationVersion()
                                                                        : AppConfig::version()));
}

TEST_F(UserGuideContentTest, InfoGridTilesFollowTheWidthRule) {
    const GuidePalette pal = GuidePalette::from(UiColors::of(QWidget()));
    std::vector<GuideInfoItem> items(5, GuideInfoItem{QStringLiteral("menu"), QStringLiteral("Label"),
                                                      QStringLiteral("A description that wraps"), GuideColorRole::primary});
    struct Case {
        int width, tile, perRow;
    };
    for (const Case& c : std::vector<Case>{{400, 160, 2}, {504, 160, 3}, {250, 119, 2}, {211, 100, 1}, {150, 100, 1}}) {
        SCOPED_TRACE(c.width);
        GuideInfoGrid grid(items, pal);
        grid.resize(c.width, grid.heightForWidth(c.width));
        grid.show();
        drain(10);
        EXPECT_EQ(grid.tileWidth(), c.tile);
        const auto tiles = grid.findChildren<QWidget*>("guideInfoTile", Qt::FindDirectChildrenOnly);
        ASSERT_EQ(tiles.size(), 5);
        int firstRow = 0;
        for (QWidget* t : tiles) {
            EXPECT_EQ(t->width(), c.tile);
            EXPECT_LE(t->geometry().right(), std::max(c.width, c.tile));
            if (t->y() == tiles[0]->y()) ++firstRow;
        }
        EXPECT_EQ(firstRow, c.perRow);
    }
}

TEST_F(UserGuideContentTest, BlocksBuildWhatTheirDataSays) {
    const GuidePalette pal = GuidePalette::from(UiColors::of(QWidget()));
    GuideBlock steps;
    steps.kind = GuideBlockKind::steps;
    steps.items = {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    std::unique_ptr<QWidget> stepList(buildGuideBlock(steps, pal, nullptr));
    QStringList numbers;
    for (QWidget* mark : stepList->findChildren<QWidget*>("guideListMark")) numbers << mark->accessibleName();
    EXPECT_EQ(numbers, (QStringList{"1", "2", "3"}));
    steps.items.clear();
    std::unique_ptr<QWidget> empty(buildGuideBlock(steps, pal, nullptr));
    EXPECT_TRUE(empty->findChildren<QLabel*>().isEmpty());

    GuideBlock card;
    card.kind = GuideBlockKind::featureCard;
    card.icon = QStringLiteral("code");
    card.title = QStringLiteral("Code");
    card.text = QStringLiteral("Text");
    std::unique_ptr<QWidget> plain(buildGuideBlock(card, pal, nullptr));
    EXPECT_EQ(plain->findChild<QLabel*>("guideExampleText"), nullptr);
    card.example = QStringLiteral("E = mc^2");
    std::unique_ptr<QWidget> withExample(buildGuideBlock(card, pal, nullptr));
    ASSERT_NE(withExample->findChild<QLabel*>("guideExampleText"), nullptr);
    EXPECT_EQ(withExample->findChild<QLabel*>("guideExampleText")->text(), "E = mc^2");
}

TEST_F(UserGuideContentTest, TheWindowPictureScrollsItsRowWhenNarrow) {
    const GuidePalette pal = GuidePalette::from(UiColors::of(QWidget()));
    const QStringList labels = {"Nav", "Sidebar", "Editor", "Panel", "System Area", "Editor Area"};
    for (const auto& [width, narrow] : std::vector<std::pair<int, bool>>{{362, false}, {361, true}}) {
        SCOPED_TRACE(width);
        GuideWindowPicture picture(labels, pal);
        picture.resize(width, 320);
        picture.show();
        drain(10);
        EXPECT_EQ(picture.isNarrow(), narrow);
        if (narrow) {
            EXPECT_EQ(picture.regionRow()->width(), 334);
            EXPECT_EQ(picture.regionBlock(2)->width(), 80);
        } else {
            // The editor takes what the row leaves: inner width less Nav, Sidebar, Panel and gaps.
            EXPECT_EQ(picture.regionBlock(2)->width(), width - 48 - 50 - 100 - 80 - 3 * 8);
        }
        EXPECT_EQ(picture.regionBlock(0)->width(), 50);
    }
}

TEST_F(UserGuideContentTest, ToolbarChipsWrapOnANarrowPage) {
    Host host(QStringLiteral("zh"), false, {420, 800});
    QWidget* sample = host.guide->cardFor("writing")->findChild<QWidget*>("guideToolbarSample");
    ASSERT_NE(sample, nullptr);
    const auto chips = sample->findChildren<QWidget*>("guideToolbarChip");
    ASSERT_EQ(chips.size(), 6);
    QSet<int> rows;
    for (QWidget* chip : chips) {
        rows.insert(chip->y());
        EXPECT_LE(chip->geometry().right(), sample->width());
        EXPECT_GE(chip->width(), chip->sizeHint().width());
    }
    EXPECT_GT(rows.size(), 1);
    EXPECT_EQ(chips[0]->findChild<QLabel*>("guideKeyText")->text(), guideKeyText("editor.toggleBold"));
}

TEST_F(UserGuideContentTest, AShortcutTableRulesEveryRowButTheLast) {
    const GuidePalette pal = GuidePalette::from(UiColors::of(QWidget()));
    GuideBlock t;
    t.kind = GuideBlockKind::shortcutTable;
    t.chips = {{QString(), QStringLiteral("Bold"), QStringLiteral("editor.toggleBold"), QStringLiteral("Ctrl+B")},
               {QString(), QStringLiteral("Italic"), QStringLiteral("editor.toggleItalic"), QStringLiteral("Ctrl+I")},
               {QString(), QStringLiteral("Find"), QStringLiteral("editor.find"), QStringLiteral("Ctrl+F")}};
    std::unique_ptr<QWidget> table(buildGuideBlock(t, pal, nullptr));
    table->resize(500, 200);
    table->show();
    drain(10);
    const auto rows = table->findChildren<QWidget*>("guideShortcutRow");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0]->property("guideRule").toBool());
    EXPECT_TRUE(rows[1]->property("guideRule").toBool());
    EXPECT_FALSE(rows[2]->property("guideRule").toBool());
    for (QWidget* cap : table->findChildren<QWidget*>("guideKeyCap")) EXPECT_GE(cap->width(), 100);
    EXPECT_EQ(rows[1]->findChild<QLabel*>("guideKeyText")->text(), "Ctrl+I");
}

// At the narrowest window and a wide one, in both languages, every text of the page is whole:
// as tall as its wrapped text needs, and inside its card (the window picture's strip, which
// scrolls sideways, aside).
TEST_F(UserGuideContentTest, NoTextIsCutAtNarrowOrWideWidths) {
    struct Case {
        const char* locale;
        int width;
    };
    for (const Case& c : {Case{"en", 380}, Case{"zh", 380}, Case{"en", 1100}, Case{"zh", 1100}}) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.width));
        Host host(QString::fromLatin1(c.locale), false, {c.width, 800});
        int checked = 0;
        for (const QString& id : guideSectionIds()) {
            QWidget* card = host.guide->cardFor(id);
            ASSERT_NE(card, nullptr);
            for (QLabel* label : card->findChildren<QLabel*>()) {
                if (label->text().isEmpty() || !label->isVisibleTo(card)) continue;
                bool inStrip = false;
                for (QWidget* w = label->parentWidget(); w && w != card; w = w->parentWidget())
                    inStrip = inStrip || qobject_cast<QScrollArea*>(w);
                if (inStrip) continue;
                ++checked;
                const QRect inCard(label->mapTo(card, QPoint()), label->size());
                EXPECT_LE(inCard.right(), card->width()) << id.toStdString() << ": " << label->text().toStdString();
                EXPECT_GE(inCard.left(), 0) << label->text().toStdString();
                EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry()))
                    << id.toStdString() << ": " << label->text().toStdString();
                if (label->wordWrap()) {
                    EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                        << id.toStdString() << ": " << label->text().toStdString();
                } else {
                    EXPECT_GE(label->width(), label->minimumSizeHint().width()) << label->text().toStdString();
                }
            }
        }
        EXPECT_GT(checked, 500);
    }
}

// The security section's two level cards share their row equally at any width, their
// texts wrapping inside.
TEST_F(UserGuideContentTest, SecurityCardsShareTheirRowEqually) {
    for (int width : {380, 1100}) {
        SCOPED_TRACE(width);
        Host host(QStringLiteral("en"), false, {width, 800});
        const auto* row = host.guide->cardFor("security")->findChild<QWidget*>("guideSecurityCards");
        ASSERT_NE(row, nullptr);
        QList<QWidget*> cards;
        for (QWidget* w : row->findChildren<QWidget*>("guideSecurityCard", Qt::FindDirectChildrenOnly)) cards << w;
        ASSERT_EQ(cards.size(), 2);
        EXPECT_LE(std::abs(cards[0]->width() - cards[1]->width()), 1);
        EXPECT_EQ(cards[0]->y(), cards[1]->y());
        EXPECT_GE(cards[0]->width() + cards[1]->width() + 16, row->width() - 1);
    }
}

// The guide takes its window's scheme even where the application's palette is another (here
// the toolkit's light default): in dark, the page, a card, the shortcut key caps, the
// security cards and the warning box are drawn dark, their texts light; in light the other way
// round. Both languages.
TEST_F(UserGuideContentTest, ThePageAndItsTintedBoxesFollowTheWindowsScheme) {
    const auto lightness = [](QWidget* w, QPoint at) { return w->grab().toImage().pixelColor(at).lightness(); };
    for (const bool dark : {false, true})
        for (const char* lang : {"en", "zh"}) {
            SCOPED_TRACE(std::string(lang) + (dark ? " dark" : " light"));
            Host host(QString::fromLatin1(lang), true, {1100, 800}, dark);
            const auto isDark = [&](int l) { return dark ? l < 90 : l > 200; };
            EXPECT_TRUE(isDark(lightness(host.guide, {2, 2})));  // the page behind the cards
            QWidget* shortcuts = host.guide->cardFor("shortcuts");
            QWidget* security = host.guide->cardFor("security");
            ASSERT_TRUE(shortcuts && security);
            EXPECT_TRUE(isDark(lightness(shortcuts, {shortcuts->width() / 2, 4})));
            const QList<QWidget*> caps = shortcuts->findChildren<QWidget*>("guideKeyCap");
            ASSERT_FALSE(caps.isEmpty());
            EXPECT_TRUE(isDark(lightness(caps.front(), {caps.front()->width() - 4, caps.front()->height() / 2})));
            auto* key = caps.front()->findChild<QLabel*>("guideKeyText");
            ASSERT_TRUE(key);
            // The key text stands out from its cap by lightness, whichever the scheme.
            const int capL = lightness(caps.front(), {caps.front()->width() - 4, caps.front()->height() / 2});
            EXPECT_GT(std::abs(key->palette().color(QPalette::WindowText).lightness() - capL), 60);
            for (const char* name : {"guideSecurityCard", "guideWarningBox"}) {
                SCOPED_TRACE(name);
                QWidget* box = security->findChild<QWidget*>(name);
                ASSERT_TRUE(box);
                // Seen inside its card: the tint is translucent over the card.
                EXPECT_TRUE(isDark(lightness(security, box->mapTo(security, QPoint(box->width() / 2, 6)))));
                for (QLabel* text : box->findChildren<QLabel*>()) {
                    if (text->text().isEmpty() || text->font().family().contains("Material")) continue;
                    const int l = text->palette().color(QPalette::WindowText).lightness();
                    EXPECT_TRUE(dark ? l > 150 : l < 110) << text->text().left(20).toStdString() << " " << l;
                }
            }
        }
}

// The search field is as tall as its text needs under the app's field style (its padding once
// cut the descenders of a typed "Keyboard"), in both languages and themes.
TEST_F(UserGuideContentTest, TheSearchFieldFitsItsText) {
    for (const bool dark : {false, true})
        for (const char* lang : {"en", "zh"}) {
            SCOPED_TRACE(std::string(lang) + (dark ? " dark" : " light"));
            Host host(QString::fromLatin1(lang), true, {1100, 800}, dark);
            QLineEdit* search = host.guide->searchField();
            search->setText(QString::fromUtf8(std::string(lang) == "zh" ? "快捷键" : "Keyboard"));
            EXPECT_GE(search->height(), search->sizeHint().height());
        }
    // The narrow layout's contents sheet has a field of its own.
    Host narrow(QStringLiteral("en"), false, {700, 800});
    QTest::mouseClick(narrow.guide->contentsButton(), Qt::LeftButton);
    ASSERT_NE(narrow.guide->contentsSheet(), nullptr);
    QLineEdit* sheetSearch = narrow.guide->contentsSheet()->searchField();
    sheetSearch->setText(QStringLiteral("Keyboard"));
    EXPECT_GE(sheetSearch->height(), sheetSearch->sizeHint().height());
}
