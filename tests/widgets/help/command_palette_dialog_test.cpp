#include "config/s.h"
#include "core/commands/command_bindings.h"
#include "core/commands/command_registry.h"
#include "qstring_printer.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"
#include "widgets/help/command_palette_dialog.h"
#include "widgets/help/shortcut_cheatsheet_dialog.h"

#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override {
        initializeCommands();
        for (const char* id : {"file.newNote", "file.save", "editor.toggleBold", "list.rename"})
            CommandRegistry::instance().bindHandler(QString::fromLatin1(id), [this, id] { ran << QString::fromLatin1(id); });
        window.resize(900, 700);
        window.show();
    }
    void TearDown() override { CommandRegistry::instance().clear(); }

    CommandPaletteDialog* open() {
        overlay = showCommandPalette(&window, CommandRegistry::instance());
        return qobject_cast<CommandPaletteDialog*>(overlay->panel());
    }
    void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QStringList resultIds(const CommandPaletteDialog& p) {
        QStringList ids;
        for (const auto& d : p.results()) ids << d.id;
        return ids;
    }

    ScopedLocalization en{QStringLiteral("en")};
    QWidget window;
    QPointer<ModalOverlay> overlay;
    QStringList ran;
};

}  // namespace

TEST_F(PaletteTest, OpensWithAllCommandsAndRunsTheFirstOnEnter) {
    CommandPaletteDialog* p = open();
    EXPECT_FALSE(p->showsRecent());
    EXPECT_EQ(p->results().size(), 112u);
    EXPECT_EQ(p->list()->count(), 112);  // no section headers
    EXPECT_EQ(p->selectedIndex(), 0);
    QTest::keyClick(p->searchField(), Qt::Key_Return);
    EXPECT_TRUE(overlay->isDismissed());  // closes first, then the command runs
    settle();
    EXPECT_EQ(ran, QStringList{"file.newNote"});
    EXPECT_EQ(CommandRegistry::instance().recentCommands().front().id, "file.newNote");

    // Reopened with an empty search: the Recent block lists it first.
    p = open();
    EXPECT_TRUE(p->showsRecent());
    ASSERT_GE(p->list()->count(), 4);
    EXPECT_EQ(p->list()->item(0)->text(), "Recent");
    EXPECT_EQ(p->list()->item(1)->text(), "New Note");
    EXPECT_EQ(p->list()->item(3)->text(), "All Commands");
}

TEST_F(PaletteTest, SearchesAndNavigatesWithTheKeyboard) {
    CommandPaletteDialog* p = open();
    QTest::keyClicks(p->searchField(), "tab");
    EXPECT_EQ(resultIds(*p).mid(0, 3), (QStringList{"tab.next", "tab.close", "tab.previous"}));
    QTest::keyClick(p->searchField(), Qt::Key_Up);
    EXPECT_EQ(p->selectedIndex(), 0);
    const int last = int(p->results().size()) - 1;
    for (int i = 0; i < last + 3; ++i) QTest::keyClick(p->searchField(), Qt::Key_Down);
    EXPECT_EQ(p->selectedIndex(), last);  // no wrap-around
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(p->searchField(), &held);
    EXPECT_EQ(p->selectedIndex(), last);  // auto-repeat is ignored

    p->searchField()->setText("  SAVE ");
    EXPECT_EQ(resultIds(*p), QStringList{"file.save"});
    EXPECT_EQ(p->selectedIndex(), 0);
    QTest::keyClick(p->searchField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(ran, QStringList{"file.save"});
}

TEST_F(PaletteTest, NoMatchesAndBlankQueries) {
    CommandPaletteDialog* p = open();
    QTest::keyClicks(p->searchField(), "qqzzxx");
    EXPECT_TRUE(p->results().empty());
    EXPECT_EQ(p->emptyText(), "No matching commands found");
    QTest::keyClick(p->searchField(), Qt::Key_Down);
    QTest::keyClick(p->searchField(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_TRUE(overlay);
    p->searchField()->setText("   ");
    EXPECT_EQ(p->results().size(), 112u);
    EXPECT_TRUE(p->emptyText().isEmpty());
}

TEST_F(PaletteTest, DimmedRowsDoNotRun) {
    CommandPaletteDialog* p = open();
    p->searchField()->setText("editor.copy");
    ASSERT_EQ(p->results().front().id, "editor.copy");
    // A click on a row without a handler does nothing.
    QListWidget* list = p->list();
    const QRect row = list->visualItemRect(list->item(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    settle();
    EXPECT_TRUE(overlay);
    // Enter on it closes the palette without effect and records nothing.
    QTest::keyClick(p->searchField(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(overlay);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_TRUE(CommandRegistry::instance().recentCommands().empty());
}

TEST_F(PaletteTest, ClickRunsAndEscapeOrBarrierCloses) {
    CommandPaletteDialog* p = open();
    p->searchField()->setText("bold");
    QListWidget* list = p->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    settle();
    EXPECT_EQ(ran, QStringList{"editor.toggleBold"});

    p = open();
    QTest::keyClick(p->searchField(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(overlay);

    open();
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 3));  // the barrier
    settle();
    EXPECT_FALSE(overlay);
}

TEST_F(PaletteTest, ChineseLabels) {
    ScopedLocalization zh(QStringLiteral("zh"));
    CommandPaletteDialog* p = open();
    p->searchField()->setText(QStringLiteral("粗体"));
    ASSERT_FALSE(p->results().empty());
    EXPECT_EQ(p->results().front().id, "editor.toggleBold");
    EXPECT_EQ(p->list()->item(0)->text(), QStringLiteral("粗体"));
    EXPECT_EQ(p->searchField()->placeholderText(), QStringLiteral("搜索命令、设置或帮助..."));
}

namespace {

class CheatsheetTest : public PaletteTest {
protected:
    ShortcutCheatsheetDialog* openSheet() {
        overlay = showShortcutCheatsheet(&window, CommandRegistry::instance());
        return qobject_cast<ShortcutCheatsheetDialog*>(overlay->panel());
    }
    static std::map<CommandCategory, size_t> counts(const ShortcutCheatsheetDialog& s) {
        std::map<CommandCategory, size_t> out;
        for (CommandCategory c : kCommandCategories)
            if (const size_t n = s.filteredCommands(c).size()) out[c] = n;
        return out;
    }
};

}  // namespace

TEST_F(CheatsheetTest, SectionCountsOnBothPlatforms) {
    ShortcutCheatsheetDialog* s = openSheet();
    const std::map<CommandCategory, size_t> want = {
        {CommandCategory::file, 10}, {CommandCategory::edit, 8}, {CommandCategory::format, 19},
        {CommandCategory::insert, 3}, {CommandCategory::navigate, 6}, {CommandCategory::view, 6},
        {CommandCategory::tag, 1}, {CommandCategory::help, 4}};
    EXPECT_FALSE(s->isMac());
    EXPECT_EQ(counts(*s), want);
    s->setMac(true);
    EXPECT_EQ(counts(*s), want);
    // The section widgets follow the filter.
    EXPECT_NE(s->findChild<QToolButton*>(QStringLiteral("section_%1").arg(int(CommandCategory::format))), nullptr);
    EXPECT_EQ(s->findChild<QToolButton*>(QStringLiteral("section_%1").arg(int(CommandCategory::vault))), nullptr);
}

TEST_F(CheatsheetTest, FiltersAndCollapses) {
    ShortcutCheatsheetDialog* s = openSheet();
    QTest::keyClicks(s->searchField(), "ctrl+shift");
    size_t winMatches = 0;
    for (CommandCategory c : kCommandCategories)
        for (const auto& d : s->filteredCommands(c)) {
            ++winMatches;
            const bool both = d.shortcut->control && d.shortcut->shift;
            EXPECT_TRUE(both || d.keywords.join(' ').toLower().contains("ctrl+shift")) << d.id.toStdString();
        }
    EXPECT_GT(winMatches, 10u);
    s->setMac(true);
    EXPECT_TRUE(counts(*s).empty());
    EXPECT_NE(s->findChild<QLabel*>(QStringLiteral("emptyText")), nullptr);
    EXPECT_EQ(s->findChild<QLabel*>(QStringLiteral("emptyText"))->text(), "No matching shortcuts found");

    s->searchField()->clear();
    s->setMac(false);
    auto* format = s->findChild<QToolButton*>(QStringLiteral("section_%1").arg(int(CommandCategory::format)));
    ASSERT_NE(format, nullptr);
    format->click();
    EXPECT_FALSE(s->isExpanded(CommandCategory::format));
    QTest::keyClicks(s->searchField(), "a");
    EXPECT_FALSE(s->isExpanded(CommandCategory::format));  // survives typing
    format = s->findChild<QToolButton*>(QStringLiteral("section_%1").arg(int(CommandCategory::format)));
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->findChild<QLabel*>("count")->text(), QString::number(s->filteredCommands(CommandCategory::format).size()));
}

TEST_F(CheatsheetTest, RowsShowLabelsAndKeyCaps) {
    ShortcutCheatsheetDialog* s = openSheet();
    QStringList labels;
    for (QLabel* l : s->findChildren<QLabel*>("shortcutLabel")) labels << l->text();
    EXPECT_TRUE(labels.contains("Version History"));  // no raw key
    EXPECT_TRUE(labels.contains("AI Panel"));
    EXPECT_TRUE(labels.contains("Copy"));  // listed without a handler
    for (const QString& l : labels) EXPECT_FALSE(l.startsWith("cmd_")) << l.toStdString();
    QStringList caps;
    for (QLabel* l : s->findChildren<QLabel*>("keyCap")) caps << l->text();
    EXPECT_TRUE(caps.contains("Ctrl"));
    EXPECT_FALSE(caps.contains("Ctrl+Shift+P"));
    s->setMac(true);
    caps.clear();
    for (QLabel* l : s->findChildren<QLabel*>("keyCap")) caps << l->text();
    for (const char* k : {"⇥", "⌥↑", "⌃⇥", "⇧⌘F", "⇧⌘P"}) EXPECT_TRUE(caps.contains(QString::fromUtf8(k))) << k;
    QTest::keyClick(s->searchField(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(overlay);
}

// The window's own keys, which no command carries, are listed too: F6 and Shift+F6 with what
// they do, in both languages and both ways of writing keys, and the filter finds them.
TEST_F(CheatsheetTest, ListsTheKeysThatMoveBetweenTheWindowsAreas) {
    ShortcutCheatsheetDialog* s = openSheet();
    const auto rows = [&] {
        QStringList out;
        for (QLabel* l : s->findChildren<QLabel*>("shortcutLabel"))
            if (l->text().contains("area") || l->text().contains("区域")) out << l->text();
        return out;
    };
    EXPECT_EQ(rows(), (QStringList{"Next area (note list, tabs, editor, toolbox)", "Previous area"}));
    QStringList caps;
    for (QLabel* l : s->findChildren<QLabel*>("keyCap")) caps << l->text();
    EXPECT_TRUE(caps.contains("F6"));
    EXPECT_TRUE(caps.contains("Shift"));
    s->setMac(true);
    caps.clear();
    for (QLabel* l : s->findChildren<QLabel*>("keyCap")) caps << l->text();
    EXPECT_TRUE(caps.contains(QString::fromUtf8("⇧F6")));
    QTest::keyClicks(s->searchField(), "f6");
    ASSERT_EQ(s->filteredWindowKeys().size(), 2u);
    EXPECT_TRUE(counts(*s).empty());
    EXPECT_EQ(s->findChild<QLabel*>(QStringLiteral("emptyText")), nullptr);
    s->searchField()->clear();
    QTest::keyClicks(s->searchField(), "zzz");
    EXPECT_TRUE(s->filteredWindowKeys().empty());
    EXPECT_EQ(s->findChild<QLabel*>(QStringLiteral("windowKeys")), nullptr);

    S::load(QLocale(QStringLiteral("zh")));
    QHash<QString, QString> zh;
    for (const WindowKey& k : windowKeys(CommandRegistry::instance())) zh.insert(k.keys, k.label);
    EXPECT_EQ(zh.value("F6"), QStringLiteral("下一个区域（笔记列表、标签页、编辑器、工具箱）"));
    EXPECT_EQ(zh.value("Shift+F6"), QStringLiteral("上一个区域"));
    EXPECT_TRUE(regionKeysHint().contains(QStringLiteral("F6")));
    S::load(QLocale(QStringLiteral("en")));
    EXPECT_TRUE(regionKeysHint().startsWith(QStringLiteral("Tab indents.")));
}

TEST(CommandIcons, EveryCommandHasItsOwnGlyph) {
    initializeCommands();
    const QString fallback = iconGlyph(QStringLiteral("no_such_icon"));
    for (const CommandDef& d : CommandRegistry::instance().allCommands())
        EXPECT_NE(iconGlyph(d.icon), fallback) << d.icon.toStdString();
    for (CommandCategory c : kCommandCategories)
        EXPECT_NE(iconGlyph(ShortcutCheatsheetDialog::categoryIcon(c)), fallback);
    CommandRegistry::instance().clear();
}

namespace {

// The sheet's rows as "keys | label", the key caps joined as the table writes them.
QStringList sheetRows(const ShortcutCheatsheetDialog& s) {
    QStringList rows;
    for (QLabel* label : s.findChildren<QLabel*>("shortcutLabel")) {
        QStringList caps;
        for (QLabel* cap : label->parentWidget()->findChildren<QLabel*>("keyCap")) caps << cap->text();
        rows << caps.join('+') + " | " + label->text();
    }
    return rows;
}

}  // namespace

// The sheet reads the program's one key table: every key it binds is shown next to what it
// does (a command's label or the key's own), and the sheet shows no key the table lacks.
TEST_F(CheatsheetTest, ShowsWhatEachKeyOfTheTableDoes) {
    ShortcutCheatsheetDialog* s = openSheet();
    const QStringList rows = sheetRows(*s);
    QStringList fromTable;
    QStringList seen;
    for (const KeyBinding& b : keyBindings()) {
        if (b.context == KeyContext::panel || !b.yieldsTo.isEmpty() || seen.contains(b.id)) continue;
        seen << b.id;
        fromTable << formatActivator(b.keys, false) + " | " + keyBindingLabel(b);
    }
    for (const QString& want : fromTable) EXPECT_TRUE(rows.contains(want)) << want.toStdString();
    for (const QString& row : rows) EXPECT_TRUE(fromTable.contains(row)) << row.toStdString();
    // The keys that changed hands: Quit is Ctrl+Q, the quote moved, the sticker picker has none.
    EXPECT_TRUE(rows.contains("Ctrl+Q | Quit"));
    EXPECT_TRUE(rows.contains("Ctrl+Shift+9 | Blockquote"));
    EXPECT_TRUE(rows.contains("Ctrl+Shift+H | Version History"));
    EXPECT_TRUE(rows.contains("Ctrl+Shift+D | Duplicate Note"));
    EXPECT_TRUE(rows.contains("Ctrl+Z | Undo"));
    for (const QString& row : rows) {
        EXPECT_FALSE(row.startsWith("Ctrl+Shift+D | ") && !row.endsWith("Duplicate Note")) << row.toStdString();
    }
}

// A screen reader hears the palette's field and list and the sheet's group headers by name;
// the sheet writes this platform's keys and offers no Win / Mac switch on Linux.
TEST_F(CheatsheetTest, FieldsListsAndGroupHeadersAreNamed) {
    CommandPaletteDialog* p = open();
    EXPECT_EQ(p->searchField()->accessibleName(), "Search commands");
    EXPECT_EQ(p->list()->accessibleName(), "Commands");
    // The list never has the focus: the field tells which command Enter runs.
    EXPECT_EQ(p->searchField()->accessibleDescription(), "New Note, Ctrl+N");
    QTest::keyClick(p->searchField(), Qt::Key_Down);
    EXPECT_EQ(p->searchField()->accessibleDescription(), "Save, Ctrl+S");
    overlay->dismiss();
    settle();

    ShortcutCheatsheetDialog* s = openSheet();
    EXPECT_EQ(s->searchField()->accessibleName(), "Search shortcuts");
    auto* format = s->findChild<QToolButton*>(QStringLiteral("section_%1").arg(int(CommandCategory::format)));
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->accessibleName(), "Format");
    EXPECT_EQ(format->accessibleDescription(),
              QStringLiteral("%1 shortcuts, expanded").arg(s->filteredCommands(CommandCategory::format).size()));
    format->click();
    format = s->findChild<QToolButton*>(QStringLiteral("section_%1").arg(int(CommandCategory::format)));
    EXPECT_TRUE(format->accessibleDescription().endsWith("collapsed"));
    auto* tags = s->findChild<QToolButton*>(QStringLiteral("section_%1").arg(int(CommandCategory::tag)));
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(tags->accessibleDescription(), "1 shortcut, expanded");
    for (QToolButton* header : s->findChildren<QToolButton*>())
        if (header->objectName().startsWith("section_")) {
            EXPECT_FALSE(header->accessibleName().isEmpty());
        }
#if defined(Q_OS_LINUX)
    EXPECT_FALSE(ShortcutCheatsheetDialog::platformToggleShown());
    for (QPushButton* b : s->findChildren<QPushButton*>()) EXPECT_FALSE(b->isVisibleTo(s)) << b->text().toStdString();
    EXPECT_FALSE(s->isMac());
#endif
    {
        ScopedLocalization zh{QStringLiteral("zh")};
        ShortcutCheatsheetDialog sheet(CommandRegistry::instance());
        auto* h = sheet.findChild<QToolButton*>(QStringLiteral("section_%1").arg(int(CommandCategory::format)));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->accessibleName(), QStringLiteral("格式"));
        EXPECT_TRUE(h->accessibleDescription().endsWith(QStringLiteral("已展开")));
    }
}
