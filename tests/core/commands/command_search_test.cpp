#include "config/s.h"
#include "core/commands/command_registry.h"
#include "core/commands/command_search.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

class CommandSearchTest : public ::testing::Test {
protected:
    void SetUp() override { initializeCommands(); }
    void TearDown() override { CommandRegistry::instance().clear(); }

    std::vector<CommandSearchResult> search(const QString& q) {
        return searchCommands(CommandRegistry::instance().allCommands(), q,
                              [](const CommandDef& d) { return commandLabel(d.labelKey); });
    }
    ScopedLocalization en{QStringLiteral("en")};
};

}  // namespace

TEST(FuzzyMatchTest, Scores) {
    struct Case {
        const char* target;
        const char* query;
        int score;
    };
    const Case cases[] = {
        {"save", "save", 85},       {"save", "sv", 35},  {"新建笔记", "笔记", 55}, {"heading 1", "h1", 48},
        {"anything", "", 0},        {"", "a", 0},        {"save", "vs", 0},        {"file.save", "save", 84},
        {"粗体", "粗体", 55},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fuzzyMatch(QString::fromUtf8(c.target), QString::fromUtf8(c.query)), c.score)
            << c.target << " / " << c.query;
    // A long target with a sparse match still scores at least 1.
    EXPECT_EQ(fuzzyMatch(QStringLiteral("a") + QString(200, 'x') + QStringLiteral("b"), QStringLiteral("ab")), 1);
}

TEST_F(CommandSearchTest, RanksTheExamples) {
    struct Case {
        const char* query;
        std::vector<std::pair<const char*, int>> top;
    };
    const Case cases[] = {
        {"save", {{"file.save", 184}}},
        {"  SAVE ", {{"file.save", 184}}},
        {"file.save", {{"file.save", 1000}}},
        {"sv", {{"file.save", 133}, {"editor.insertCanvas", 115}, {"editor.insertInkCanvas", 114}}},
        {"tab",
         {{"tab.next", 159},
          {"tab.close", 158},
          {"tab.previous", 157},
          {"editor.insertTable", 130},
          {"editor.insertMathBlock", 124},
          {"editor.insertCollapsible", 123}}},
        {"f2", {{"list.rename", 105}}},
    };
    for (const auto& c : cases) {
        const auto results = search(QString::fromUtf8(c.query));
        ASSERT_GE(results.size(), c.top.size()) << c.query;
        for (size_t i = 0; i < c.top.size(); ++i) {
            EXPECT_EQ(results[i].command.id, QString::fromLatin1(c.top[i].first)) << c.query << " #" << i;
            EXPECT_EQ(results[i].score, c.top[i].second) << c.query << " #" << i;
        }
    }
    EXPECT_EQ(search("save").size(), 1u);
    const auto bold = search("bold");
    ASSERT_EQ(bold.size(), 1u);
    EXPECT_EQ(bold[0].command.id, "editor.toggleBold");
    EXPECT_TRUE(search("zzqqxx").empty());
    EXPECT_EQ(search("   ").size(), 112u);
    // "Switch Vault" matches through its English label.
    bool vaultSwitch = false;
    for (const auto& r : search("sv"))
        if (r.command.id == "vault.switch") vaultSwitch = r.score == 47;
    EXPECT_TRUE(vaultSwitch);
}

TEST_F(CommandSearchTest, ChineseLabelsAndKeywords) {
    ScopedLocalization zh(QStringLiteral("zh"));
    const auto results = search(QStringLiteral("粗体"));
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].command.id, "editor.toggleBold");
    EXPECT_EQ(results[0].score, 105);
}

TEST_F(CommandSearchTest, CheatsheetFilter) {
    const CommandDef* rename = CommandRegistry::instance().find("list.rename");
    const CommandDef* palette = CommandRegistry::instance().find("help.commandPalette");
    const CommandDef* print = CommandRegistry::instance().find("file.print");
    ASSERT_TRUE(rename && palette && print);
    for (bool mac : {false, true}) EXPECT_TRUE(cheatsheetMatches(*rename, "Rename Note", "F2", mac));
    EXPECT_TRUE(cheatsheetMatches(*palette, "Command Palette", "ctrl+shift", false));
    EXPECT_FALSE(cheatsheetMatches(*palette, "Command Palette", "ctrl+shift", true));
    EXPECT_FALSE(cheatsheetMatches(*print, "Print", "", false));  // no shortcut: never listed
    EXPECT_TRUE(cheatsheetMatches(*palette, "Command Palette", " ", false));  // the label holds a blank
}
