#include "widgets/note_list_menu/menu_items.h"
#include "widgets/note_list_menu/note_context_menu.h"

#include "config/s.h"
#include "qstring_printer.h"
#include "settle.h"
#include "test_support.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

NoteRef note(const QString& title) {
    return std::make_shared<NoteEntry>(QStringLiteral("/v/notes/") + title + QStringLiteral(".md.enc"),
                                       NoteMeta(title, false, NoteKind::note, 1, {}), QString(), 1, true);
}

QStringList ids(const std::vector<NoteMenuEntry>& entries) {
    QStringList out;
    for (const NoteMenuEntry& e : entries) out << (e.isDivider() ? QStringLiteral("-") : e.id);
    return out;
}

const NoteMenuEntry& byId(const std::vector<NoteMenuEntry>& entries, const QString& id) {
    for (const NoteMenuEntry& e : entries)
        if (e.id == id) return e;
    static NoteMenuEntry none;
    return none;
}

}  // namespace

TEST(NoteMenuItemsTest, SingleNoteEntriesFollowTheNotesState) {
    ScopedLocalization en(QStringLiteral("en"));
    const NoteRef n = note(QStringLiteral("a"));
    EXPECT_EQ(ids(NoteMenuItems::buildSingleSelect(*n, false)),
              (QStringList{"pin", "toggle_hidden", "rename", "edit_tags", "set_reminder", "copy_link", "delete", "more"}));
    EXPECT_EQ(ids(NoteMenuItems::buildSingleSelect(*n, true)).mid(0, 3), (QStringList{"open_in_new_window", "-", "pin"}));
    n->meta.pinned = n->meta.hidden = n->meta.enc = n->meta.hasNp = true;
    n->meta.remindAtMs = 1;
    const auto e = NoteMenuItems::buildSingleSelect(*n, false);
    EXPECT_EQ(ids(e), (QStringList{"pin", "toggle_hidden", "rename", "edit_tags", "clear_np", "-", "set_reminder", "copy_link",
                                   "delete", "more"}));
    EXPECT_EQ(byId(e, "pin").label, QStringLiteral("Unpin"));
    EXPECT_EQ(byId(e, "toggle_hidden").label, QStringLiteral("Unhide"));
    EXPECT_EQ(byId(e, "clear_np").label, QStringLiteral("Unlock Note"));
    EXPECT_EQ(byId(e, "set_reminder").label, QStringLiteral("Edit reminder"));
    EXPECT_EQ(byId(e, "set_reminder").iconColor, QColor::fromRgba(0xFFFF9800));
    EXPECT_EQ(byId(e, "rename").shortcut, QStringLiteral("F2"));
    EXPECT_TRUE(byId(e, "delete").destructive);
    n->meta.hasNp = false;
    EXPECT_EQ(byId(NoteMenuItems::buildSingleSelect(*n, false), "set_np").label, QStringLiteral("Lock Note..."));
    ScopedLocalization zh(QStringLiteral("zh"));
    EXPECT_EQ(byId(NoteMenuItems::buildSingleSelect(*n, false), "rename").label, QStringLiteral("修改标题..."));
}

TEST(NoteMenuItemsTest, SelectionEntriesOfferWhatTheNotesNeed) {
    ScopedLocalization en(QStringLiteral("en"));
    NoteRefs all{note(QStringLiteral("a")), note(QStringLiteral("b")), note(QStringLiteral("c"))};
    for (const NoteRef& n : all) n->meta.pinned = true;
    auto e = NoteMenuItems::buildMultiSelect(all, 3);
    EXPECT_EQ(ids(e), (QStringList{"batch_unpin_all", "batch_hide_all", "-", "batch_tags", "batch_export", "-", "batch_delete",
                                   "-", "more", "cancel_selection"}));
    EXPECT_EQ(byId(e, "batch_export").label, QStringLiteral("Export... (3)"));
    EXPECT_EQ(byId(e, "batch_delete").label, QStringLiteral("Move to Trash (3)"));
    all[1]->meta.pinned = false;
    all[2]->meta.hidden = true;
    EXPECT_EQ(ids(NoteMenuItems::buildMultiSelect(all, 3)).mid(0, 4),
              (QStringList{"batch_pin_all", "batch_unpin_all", "batch_hide_all", "batch_unhide_all"}));
    QStringList more;
    for (const MoreMenuItem& m : NoteMenuItems::buildSingleSelectMore()) more << m.id;
    EXPECT_EQ(more, (QStringList{"export", "import_documents", "move_to_vault", "copy_to_vault", "duplicate", "set_created_at",
                                 "reveal", "history", "properties"}));
    const auto batchMore = NoteMenuItems::buildMultiSelectMore(2);
    EXPECT_EQ(batchMore[0].label, QStringLiteral("Move to Another Vault (2)"));
    EXPECT_EQ(batchMore[1].id, QStringLiteral("batch_copy"));
}

TEST(NoteContextMenuTest, DispatchCallsOneCallbackAndIgnoresOtherIds) {
    QStringList calls;
    NoteMenuCallbacks c;
    const auto one = [&](const char* name) {
        return [&calls, name](NoteRef n) -> QCoro::Task<void> {
            calls << QString::fromLatin1(name) + QLatin1Char(':') + n->meta.title;
            co_return;
        };
    };
    c.onTogglePinned = one("pin");
    c.onDeleteNote = one("delete");
    c.onShowHistory = one("history");
    c.onBatchPinned = [&](NoteRefs notes) -> QCoro::Task<void> {
        // The flags are set before the callback runs.
        for (const NoteRef& n : notes) calls << QStringLiteral("batchPin:%1=%2").arg(n->meta.title).arg(n->meta.pinned);
        co_return;
    };
    const NoteRef a = note(QStringLiteral("a"));
    const NoteRef b = note(QStringLiteral("b"));
    test::run(NoteContextMenu::handleAction(QStringLiteral("pin"), a, std::nullopt, c));
    test::run(NoteContextMenu::handleAction(QStringLiteral("history"), a, std::nullopt, c));
    test::run(NoteContextMenu::handleAction(QStringLiteral("no_such_entry"), a, std::nullopt, c));
    test::run(NoteContextMenu::handleAction(QStringLiteral("reveal"), a, std::nullopt, c));  // no callback: nothing
    test::run(NoteContextMenu::handleAction(QStringLiteral("pin"), nullptr, NoteRefs{a}, c));  // needs one note
    test::run(NoteContextMenu::handleAction(QStringLiteral("batch_pin_all"), nullptr, NoteRefs{a, b}, c));
    test::run(NoteContextMenu::handleAction(QStringLiteral("batch_pin_all"), a, std::nullopt, c));  // needs a list
    EXPECT_EQ(calls, (QStringList{"pin:a", "history:a", "batchPin:a=1", "batchPin:b=1"}));
}

TEST(NoteContextMenuTest, CancelSelectionRunsNothingAndAsksToEndTheSelection) {
    ScopedLocalization en(QStringLiteral("en"));
    QWidget host;
    host.resize(600, 400);
    host.show();
    int called = 0;
    NoteMenuCallbacks c;
    c.onBatchDelete = [&](NoteRefs) -> QCoro::Task<void> {
        ++called;
        co_return;
    };
    auto task = NoteContextMenu::showMultiSelect(&host, host.mapToGlobal(QPoint(10, 10)),
                                                 {note(QStringLiteral("a")), note(QStringLiteral("b"))}, c);
    ASSERT_TRUE(test::settle([] { return NoteContextMenu::openMenu() && NoteContextMenu::openMenu()->isVisible(); }));
    QMenu* menu = NoteContextMenu::openMenu();
    QAction* cancel = menu->findChild<QAction*>(QStringLiteral("cancel_selection"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel Selection"));
    cancel->trigger();
    menu->hide();
    EXPECT_TRUE(test::run(std::move(task)));
    EXPECT_EQ(called, 0);
}

TEST(NoteContextMenuTest, DismissedMenuRunsNothing) {
    ScopedLocalization en(QStringLiteral("en"));
    QWidget host;
    host.show();
    int called = 0;
    NoteMenuCallbacks c;
    c.onTogglePinned = [&](NoteRef) -> QCoro::Task<void> {
        ++called;
        co_return;
    };
    auto task = NoteContextMenu::showSingleSelect(&host, note(QStringLiteral("a")), QPoint(5, 5), c, false);
    ASSERT_TRUE(test::settle([] { return NoteContextMenu::openMenu() && NoteContextMenu::openMenu()->isVisible(); }));
    NoteContextMenu::openMenu()->hide();
    test::run(std::move(task));
    EXPECT_EQ(called, 0);
}

TEST(MoreMenuDialogTest, OpensOnTheSecondEntryAndWrapsWithTheArrows) {
    ScopedLocalization en(QStringLiteral("en"));
    MoreMenuDialog dialog(NoteMenuItems::buildSingleSelectMore());
    dialog.show();
    QStringList chosen;
    QObject::connect(&dialog, &MoreMenuDialog::chosen, [&](const QString& id) { chosen << id; });
    EXPECT_EQ(dialog.selectedIndex(), 1);
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(chosen, QStringList{"import_documents"});
    QTest::keyClick(&dialog, Qt::Key_Up);
    QTest::keyClick(&dialog, Qt::Key_Up);
    EXPECT_EQ(dialog.selectedIndex(), 8);  // up from the first is the last
    QTest::keyClick(&dialog, Qt::Key_Down);
    EXPECT_EQ(dialog.selectedIndex(), 0);
    QTest::keyClick(&dialog, Qt::Key_Space);
    EXPECT_EQ(chosen.last(), QStringLiteral("export"));
    // Hovering a row highlights it; Enter then chooses it.
    auto* history = dialog.findChild<QWidget*>(QStringLiteral("history"));
    ASSERT_NE(history, nullptr);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(history, &enter);
    QTest::keyClick(&dialog, Qt::Key_Enter);
    EXPECT_EQ(chosen.last(), QStringLiteral("history"));
    int dismissed = 0;
    QObject::connect(&dialog, &MoreMenuDialog::dismissed, [&] { ++dismissed; });
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(MoreMenuDialog::findNextEnabled(0, 1, 0), std::nullopt);
    EXPECT_EQ(MoreMenuDialog::findNextEnabled(0, 1, 1), 0);
}

TEST(MoreMenuDialogTest, ShownModallyItAnswersTheChosenId) {
    ScopedLocalization en(QStringLiteral("en"));
    QWidget host;
    host.resize(800, 600);
    host.show();
    auto task = NoteContextMenu::showMoreMenu(&host, NoteMenuItems::buildMultiSelectMore(2));
    ASSERT_TRUE(test::settle([&] { return host.findChild<MoreMenuDialog*>() != nullptr; }));
    auto* dialog = host.findChild<MoreMenuDialog*>();
    EXPECT_LE(dialog->width(), 320);
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_EQ(test::run(std::move(task)), QStringLiteral("batch_copy"));
}

// An entry no callback takes shows disabled instead of doing nothing when chosen; the
// more-actions list steps over such rows and Enter on nothing chooses nothing.
TEST(NoteContextMenuTest, EntriesWithoutACallbackAreDisabled) {
    ScopedLocalization en(QStringLiteral("en"));
    QWidget host;
    host.resize(600, 400);
    host.show();
    NoteMenuCallbacks c;
    c.onTogglePinned = [](NoteRef) -> QCoro::Task<void> { co_return; };
    c.onShowHistory = [](NoteRef) -> QCoro::Task<void> { co_return; };
    auto task = NoteContextMenu::showSingleSelect(&host, note(QStringLiteral("a")), host.mapToGlobal(QPoint(10, 10)), c, false);
    ASSERT_TRUE(test::settle([] { return NoteContextMenu::openMenu() && NoteContextMenu::openMenu()->isVisible(); }));
    QMenu* menu = NoteContextMenu::openMenu();
    QStringList enabled, disabled;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) (a->isEnabled() ? enabled : disabled) << a->data().toString();
    EXPECT_EQ(enabled, (QStringList{"pin", "more"}));
    EXPECT_EQ(disabled, (QStringList{"toggle_hidden", "rename", "edit_tags", "set_reminder", "copy_link", "delete"}));
    menu->hide();
    test::run(std::move(task));

    std::vector<MoreMenuItem> items = NoteMenuItems::buildSingleSelectMore();
    NoteContextMenu::markAvailable(items, c);
    MoreMenuDialog dialog(items);
    dialog.show();
    QStringList chosen;
    QObject::connect(&dialog, &MoreMenuDialog::chosen, [&](const QString& id) { chosen << id; });
    EXPECT_EQ(dialog.items()[std::size_t(dialog.selectedIndex())].id, QStringLiteral("history"));  // the only one
    QTest::keyClick(&dialog, Qt::Key_Down);
    QTest::keyClick(&dialog, Qt::Key_Up);
    EXPECT_EQ(dialog.items()[std::size_t(dialog.selectedIndex())].id, QStringLiteral("history"));
    auto* reveal = dialog.findChild<QWidget*>(QStringLiteral("reveal"));
    ASSERT_NE(reveal, nullptr);
    EXPECT_FALSE(reveal->isEnabled());
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(reveal, &enter);  // a disabled row takes no highlight
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(chosen, QStringList{"history"});

    for (MoreMenuItem& i : items) i.enabled = false;
    MoreMenuDialog none(items);
    EXPECT_EQ(none.selectedIndex(), -1);
    QObject::connect(&none, &MoreMenuDialog::chosen, [&](const QString& id) { chosen << id; });
    QTest::keyClick(&none, Qt::Key_Return);
    EXPECT_EQ(chosen.size(), 1);
    EXPECT_EQ(MoreMenuDialog::findNextEnabled(2, 1, std::vector<bool>{true, false, false}), 0);
    EXPECT_EQ(MoreMenuDialog::findNextEnabled(0, -1, std::vector<bool>{false, true, false}), 1);
}
