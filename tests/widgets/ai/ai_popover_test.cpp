// The AI popover's entries for each switch and selection state, the check marks of the switches,
// both languages, and choosing by arrows and Enter without blocking.

#include "widgets/ai/ai_popover.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "qstring_printer.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

const QStringList kAlways = {"continueWriting", "aiTemplate", "extractKeyPoints", "extractActionItems",
                             "extractOutline", "extractSummaryCard"};
const QStringList kSelection = {"rewrite", "translate", "summarize", "explain", "custom"};
const QStringList kTail = {"toggleGhostText", "toggleRag", "toggleTagAssistant", "openAiChat", "knowledgeOrganizer"};

// The menu's rows as ids, "-" for a divider, and the checked switches.
struct Shown {
    QStringList rows;
    QStringList checked;
};
Shown shown(const AiPopover& menu) {
    Shown s;
    for (QAction* a : menu.actions()) {
        s.rows << (a->isSeparator() ? QStringLiteral("-") : a->data().toString());
        if (a->isCheckable() && a->isChecked()) s.checked << a->data().toString();
    }
    return s;
}

class AiPopoverTest : public ::testing::Test {
protected:
    void SetUp() override { S::setCurrent(std::make_unique<AppLocalizationsEn>()); }
    void TearDown() override { S::setCurrent(nullptr); }
};

}  // namespace

TEST_F(AiPopoverTest, EntriesFollowTheSelectionAndTheSwitchesShowTheirState) {
    struct Case {
        bool ghost, selection, rag, tags;
        QStringList checked;
    };
    const Case cases[] = {
        {false, false, false, false, {}},
        {true, false, false, false, {"toggleGhostText"}},
        {false, true, true, false, {"toggleRag"}},
        {true, true, true, true, {"toggleGhostText", "toggleRag", "toggleTagAssistant"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ghost << c.selection << c.rag << c.tags);
        AiPopover menu(buildAiPopoverItems(c.ghost, c.selection, c.rag, c.tags), nullptr);
        QStringList rows = kAlways;
        if (c.selection) rows << "-" << kSelection;
        rows << "-" << kTail.mid(0, 3) << "-" << kTail[3] << "-" << kTail[4];
        const Shown s = shown(menu);
        EXPECT_EQ(s.rows, rows);
        EXPECT_EQ(s.checked, c.checked);
        // 11 entries and 3 dividers without a selection, 16 and 4 with one.
        EXPECT_EQ(s.rows.count("-"), c.selection ? 4 : 3);
        // Every switch is checkable, checked or not, so the rows line up.
        for (const QString& id : kTail.mid(0, 3)) EXPECT_TRUE(menu.findChild<QAction*>(id)->isCheckable()) << id.toStdString();
    }
}

TEST_F(AiPopoverTest, LabelsAreChineseUnderTheChineseLocalisationAndRagStaysRag) {
    struct Case {
        const char* id;
        const char* en;
        const char* zh;
    };
    const Case cases[] = {{"continueWriting", "Continue Writing", "续写"},
                          {"aiTemplate", "AI Template...", "AI 模板..."},
                          {"custom", "Custom Instruction", "自定义指令"},
                          {"toggleRag", "RAG", "RAG"},
                          {"openAiChat", "AI Assistant", "AI 助手"}};
    for (bool zh : {false, true}) {
        if (zh) S::setCurrent(std::make_unique<AppLocalizationsZh>());
        AiPopover menu(buildAiPopoverItems(false, true, false, false), nullptr);
        EXPECT_EQ(menu.accessibleName(), zh ? QStringLiteral("AI 面板") : QStringLiteral("AI Panel"));
        for (const Case& c : cases)
            EXPECT_EQ(menu.findChild<QAction*>(c.id)->text(), QString::fromUtf8(zh ? c.zh : c.en)) << c.id;
    }
}

TEST_F(AiPopoverTest, ArrowsAndEnterChooseWithoutBlockingAndTheMenuGoesAway) {
    QWidget window;
    window.resize(1000, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    QPointer<AiPopover> menu = new AiPopover(buildAiPopoverItems(false, false, false, false), &window);
    QStringList chosen;
    QObject::connect(menu, &AiPopover::chosen, [&](const QString& id) { chosen << id; });
    menu->popupCentred(&window);  // returns at once: nothing waits for a choice
    ASSERT_TRUE(menu->isVisible());
    // Centred in the window's middle region.
    const QRect frame(window.mapToGlobal(QPoint(0, 0)), window.size());
    const QRect at = menu->geometry();
    EXPECT_NEAR(at.center().x(), frame.center().x(), 2);
    EXPECT_GE(at.top(), frame.top() + int(frame.height() * 0.2) - 1);
    EXPECT_EQ(menu->activeAction(), menu->actions().first());
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(chosen, QStringList{"extractKeyPoints"});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());

    // Escape chooses nothing.
    menu = new AiPopover(buildAiPopoverItems(false, false, false, false), &window);
    QObject::connect(menu, &AiPopover::chosen, [&](const QString& id) { chosen << id; });
    menu->popupCentred(&window);
    QTest::keyClick(menu, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());
    EXPECT_EQ(chosen, QStringList{"extractKeyPoints"});
}
