#include "config/s.h"
#include "utils/clock.h"
#include "widgets/help/editor_empty_state.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace skerrow;
using View = EditorEmptyState::View;

namespace {

QStringList shownTexts(QWidget* w) {
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisibleTo(w)) out << l->text();
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->isVisibleTo(w)) out << b->text();
    return out;
}

}  // namespace

TEST(EditorEmptyState, FourViewsByVaultNotesAndSync) {
    ScopedLocalization en{QStringLiteral("en")};
    struct Case {
        bool hasVault, vaultEmpty;
        SyncStatus sync;
        View view;
        const char* text;
    };
    const Case cases[] = {
        {false, true, SyncStatus::syncing, View::noVault, "Skerrow Notes"},
        {false, false, SyncStatus::synced, View::noVault, "Simple · Secure · Smart"},
        {true, true, SyncStatus::connecting, View::syncing, "Syncing from cloud..."},
        {true, true, SyncStatus::syncing, View::syncing, "Syncing from cloud..."},
        {true, true, SyncStatus::synced, View::firstNote, "Start Your First Note"},
        {true, true, SyncStatus::error, View::firstNote, "Create First Note"},
        {true, true, SyncStatus::notConfigured, View::firstNote, "Start Your First Note"},
        {true, false, SyncStatus::syncing, View::selectNote, "Select a Note"},
        {true, false, SyncStatus::synced, View::selectNote, "New Note"},
    };
    for (const Case& c : cases) {
        EditorEmptyState w(c.hasVault, c.vaultEmpty, {});
        w.setSyncStatus(c.sync);
        w.resize(700, 600);
        w.show();
        EXPECT_EQ(w.view(), c.view) << c.text;
        EXPECT_TRUE(shownTexts(&w).contains(QString::fromUtf8(c.text))) << c.text << " in " << shownTexts(&w).join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(w.button() != nullptr, c.view == View::firstNote || c.view == View::selectNote) << c.text;
    }
}

TEST(EditorEmptyState, SyncEndingWithoutNotesTurnsToTheFirstNoteAndTheButtonCreates) {
    ScopedLocalization en{QStringLiteral("en")};
    int created = 0;
    auto w = std::make_unique<EditorEmptyState>(true, true, [&] { ++created; });
    w->setSyncStatus(SyncStatus::connecting);
    w->show();
    EXPECT_EQ(w->view(), View::syncing);
    EXPECT_EQ(w->button(), nullptr);
    w->setSyncStatus(SyncStatus::syncing);
    EXPECT_EQ(w->view(), View::syncing);
    w->setSyncStatus(SyncStatus::synced);
    EXPECT_EQ(w->view(), View::firstNote);
    ASSERT_TRUE(w->button());
    QTest::mouseClick(w->button(), Qt::LeftButton);
    EXPECT_EQ(created, 1);
    // The first note arrives: the owner tells; then a button that creates another.
    w->setVault(true, false);
    EXPECT_EQ(w->view(), View::selectNote);
    QTest::mouseClick(w->button(), Qt::LeftButton);
    EXPECT_EQ(created, 2);
}

TEST(EditorEmptyState, TheSpinnerTurnsOnlyWhileSeen) {
    ScopedLocalization en{QStringLiteral("en")};
    ScopedManualClock clock;
    QWidget window;
    window.resize(600, 500);
    auto* w = new EditorEmptyState(true, true, {}, &window);
    w->setSyncStatus(SyncStatus::syncing);
    w->resize(600, 500);
    EXPECT_FALSE(w->spinning());  // not shown yet
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(w->spinning());
    w->hide();
    EXPECT_FALSE(w->spinning());
    EXPECT_EQ(clock->pendingTimers(), 0);
    w->show();
    EXPECT_TRUE(w->spinning());
    w->setSyncStatus(SyncStatus::synced);  // another view: no spinner
    EXPECT_FALSE(w->spinning());
}

TEST(EditorEmptyState, EveryViewIsNamedInBothLanguages) {
    const std::pair<const char*, std::array<const char*, 4>> langs[] = {
        {"en", {"Create or open a vault from the left panel", "Syncing from cloud...", "Start Your First Note", "Select a Note"}},
        {"zh", {"请在左侧创建或打开笔记库", "正在从云端同步...", "开始你的第一篇笔记", "从左侧选择笔记"}}};
    for (const auto& [lang, names] : langs) {
        ScopedLocalization l{QString::fromLatin1(lang)};
        const std::tuple<bool, bool, SyncStatus> inputs[] = {{false, true, SyncStatus::synced},
                                                             {true, true, SyncStatus::syncing},
                                                             {true, true, SyncStatus::synced},
                                                             {true, false, SyncStatus::synced}};
        for (int i = 0; i < 4; ++i) {
            EditorEmptyState w(std::get<0>(inputs[i]), std::get<1>(inputs[i]), {});
            w.setSyncStatus(std::get<2>(inputs[i]));
            w.show();
            EXPECT_EQ(w.accessibleName(), QString::fromUtf8(names[size_t(i)])) << lang << i;
            for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
                if (!b->isVisibleTo(&w)) continue;
                EXPECT_FALSE(QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name).isEmpty()) << lang << i;
            }
        }
    }
}
