// The guide's catalogue, its section search, the key texts it shows and the section
// bodies as data: both languages must tell the same blocks, each in its own language.

#include "config/app_settings.h"
#include "core/canvas/canvas_keys.h"
#include "core/commands/ai_commands.h"
#include "core/commands/command_bindings.h"
#include "core/ink_canvas/ink_canvas_state.h"
#include "core/commands/command_tables.h"
#include "qstring_printer.h"
#include "ui/user_guide_page/guide_sections/guide_catalogue.h"
#include "widgets/common/theme_roles.h"

#include <QKeySequence>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

const GuideSection& sectionOf(const std::vector<GuideSection>& list, const QString& id) {
    for (const GuideSection& s : list)
        if (s.id == id) return s;
    throw std::runtime_error("no section " + id.toStdString());
}

QStringList matching(const std::vector<GuideSection>& list, const QString& query) {
    QStringList ids;
    for (const GuideSection& s : list)
        if (s.matchesQuery(query)) ids << s.id;
    return ids;
}

// Every text a body shows, in block order.
QStringList textsOf(const std::vector<GuideBlock>& blocks) {
    QStringList out;
    for (const GuideBlock& b : blocks) {
        for (const QString& t : {b.text, b.title})
            if (!t.isEmpty()) out << t;
        out << b.items << b.labels;
        for (const GuideInfoItem& i : b.tiles) out << i.label << i.description;
        for (const GuideChip& c : b.chips) out << c.label;
    }
    return out;
}

// A command's definition as the F1 sheet reads it.
const CommandDef* definitionOf(const QString& id) {
    for (const std::vector<CommandDef>* table :
         {&globalCommands(), &editorCommands(), &aiCommands(), &aiWritingCommands(), &aiFeatureCommands()})
        for (const CommandDef& def : *table)
            if (def.id == id) return &def;
    return nullptr;
}

const QStringList& kBuiltSections = guideSectionIds();

class GuideSectionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        en_ = new std::vector<GuideSection>(buildEnglishSections());
        zh_ = new std::vector<GuideSection>(buildChineseSections());
    }
    static void TearDownTestSuite() {
        delete en_;
        delete zh_;
    }
    static std::vector<GuideSection>* en_;
    static std::vector<GuideSection>* zh_;
};
std::vector<GuideSection>* GuideSectionsTest::en_ = nullptr;
std::vector<GuideSection>* GuideSectionsTest::zh_ = nullptr;

}  // namespace

TEST_F(GuideSectionsTest, BothLanguagesListTheSameEighteenIdsInOrder) {
    ASSERT_EQ(en_->size(), 18u);
    ASSERT_EQ(zh_->size(), 18u);
    for (size_t i = 0; i < 18; ++i) {
        EXPECT_EQ((*en_)[i].id, guideSectionIds()[int(i)]);
        EXPECT_EQ((*zh_)[i].id, (*en_)[i].id);
        EXPECT_EQ((*zh_)[i].icon, (*en_)[i].icon);
        EXPECT_NE((*zh_)[i].title, (*en_)[i].title) << (*en_)[i].id.toStdString();
    }
    EXPECT_EQ(guideSectionIds().last(), "shortcuts");
    EXPECT_EQ(sectionOf(*zh_, "ink_canvas").title, "画板");
}

TEST_F(GuideSectionsTest, TheSearchLooksAtTitlesSubtitlesKeywordsAndHeadings) {
    struct Case {
        bool chinese;
        const char* query;
        QStringList ids;
    };
    const std::vector<Case> cases = {
        {false, "tag", {"tags", "reminders", "ai"}},    // a title, a card's ("Color Tags") and a subtitle
        {false, "TAG", {"tags", "reminders", "ai"}},    // case does not matter
        {false, "node types", {"canvas"}},              // a heading of the body
        {true, "节点类型", {"canvas"}},
        {true, "画板", {"canvas", "ink_canvas"}},        // a keyword, and a title with its keyword
        {false, "mermaid", {"advanced", "canvas"}},
        {true, "mermaid", {"advanced", "canvas"}},
        {true, "layout", {"interface", "canvas"}},      // English keywords of the Chinese list
        {false, "navigation", {"interface"}},
        {true, "navigation", {}},                       // the Chinese list lacks it
        {false, "collapsible", {"advanced"}},
        {true, "collapsible", {}},
        {false, "polish", {"ai"}},
        {true, "润色", {"ai"}},
        {false, "Ctrl+N", {}},                          // only in a body
        {false, "first line", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(matching(c.chinese ? *zh_ : *en_, QString::fromUtf8(c.query)), c.ids);
    }
    EXPECT_EQ(matching(*en_, QString()).size(), 18);
}

TEST_F(GuideSectionsTest, KeysShownAreTheProgramsBindings) {
    // The command ids these sections name, with the key the program binds to each.
    const std::vector<std::pair<const char*, const char*>> named = {
        {"file.newNote", "Ctrl+N"},         {"editor.toggleBold", "Ctrl+B"},
        {"editor.toggleItalic", "Ctrl+I"},  {"editor.toggleUnderline", "Ctrl+U"},
        {"editor.heading1", "Ctrl+Alt+1"},  {"editor.bulletList", "Ctrl+Shift+8"},
        {"editor.insertCodeBlock", "Ctrl+Shift+`"},
        {"editor.clearFormatting", "Ctrl+Shift+Space"},
        {"editor.moveBlockUp", "Alt+↑"},    {"editor.moveBlockDown", "Alt+↓"},
        {"editor.find", "Ctrl+F"},          {"editor.findReplace", "Ctrl+H"},
        {"editor.findNext", "F3"},          {"editor.findPrevious", "Shift+F3"},
        {"help.commandPalette", "Ctrl+Shift+P"},
        {"tab.next", "Ctrl+Tab"},           {"tab.previous", "Ctrl+Shift+Tab"},
        {"tab.close", "Ctrl+W"},            {"list.rename", "F2"},
        {"list.copyLink", "Ctrl+Shift+C"},  {"view.toggleFocusMode", "F11"},
        {"view.toggleToolbox", "Ctrl+;"},   {"editor.pastePlainText", "Ctrl+Shift+V"},
        {"editor.blockquote", "Ctrl+Shift+9"},
        {"ai.openPopover", "Ctrl+/"},       {"ai.openChatPanel", "Ctrl+Shift+A"},
        {"editor.undo", "Ctrl+Z"},          {"help.userGuide", "—"},
    };
    QStringList allText;
    for (const QString& id : kBuiltSections) allText << textsOf(sectionOf(*en_, id).content);
    const QString joined = allText.join(QLatin1Char('\n'));
    for (const auto& [id, keyText] : named) {
        SCOPED_TRACE(id);
        EXPECT_EQ(guideKeyText(QLatin1String(id)), QString::fromUtf8(keyText));
        if (QString::fromUtf8(keyText) != QStringLiteral("—")) {
            const CommandDef* def = definitionOf(QLatin1String(id));
            // The F1 sheet writes a command's own shortcut; aliases (Undo) have none there.
            if (def && def->shortcut) {
                EXPECT_EQ(def->formatShortcut(false), QString::fromUtf8(keyText));
            }
        }
    }
    EXPECT_EQ(guideKeyText(QStringLiteral("no.such.command")), "—");
    // Of two keys of one action, the one the text names is kept; an unbound name is replaced.
    EXPECT_EQ(guideKeyText(QStringLiteral("view.toggleSidebar"), QStringLiteral("Ctrl+Shift+B")), "Ctrl+Shift+B");
    EXPECT_EQ(guideKeyText(QStringLiteral("view.toggleSidebar"), QStringLiteral("Ctrl+Q")), "Ctrl+\\");
    EXPECT_TRUE(joined.contains("Ctrl+Shift+B"));
}

TEST_F(GuideSectionsTest, TheToolbarSampleShowsTheEditorsKeys) {
    for (const auto* list : {en_, zh_}) {
        const GuideBlock* sample = nullptr;
        for (const GuideBlock& b : sectionOf(*list, "writing").content)
            if (b.kind == GuideBlockKind::toolbarSample) sample = &b;
        ASSERT_NE(sample, nullptr);
        ASSERT_EQ(sample->chips.size(), 6u);
        for (const GuideChip& c : sample->chips) EXPECT_EQ(c.keyText, guideKeyText(c.commandId)) << c.commandId.toStdString();
        EXPECT_EQ(sample->chips[0].keyText, "Ctrl+B");
    }
    EXPECT_EQ(sectionOf(*zh_, "writing").content[2].chips[0].label, "粗体");
}

TEST_F(GuideSectionsTest, BlockquoteNamesItsOwnKeyNotTheQuitKey) {
    ASSERT_EQ(guideKeyText(QStringLiteral("app.quit")), "Ctrl+Q");
    for (const auto* list : {en_, zh_}) {
        const QString text = textsOf(sectionOf(*list, "advanced").content).join('\n');
        EXPECT_FALSE(text.contains("Ctrl+Q"));
        EXPECT_TRUE(text.contains(guideKeyText(QStringLiteral("editor.blockquote"))));
    }
}

TEST_F(GuideSectionsTest, BothLanguagesTellTheSameBlocks) {
    for (const QString& id : kBuiltSections) {
        SCOPED_TRACE(id.toStdString());
        const auto& en = sectionOf(*en_, id).content;
        const auto& zh = sectionOf(*zh_, id).content;
        ASSERT_EQ(en.size(), zh.size());
        for (size_t i = 0; i < en.size(); ++i) {
            EXPECT_EQ(en[i].kind, zh[i].kind) << i;
            EXPECT_EQ(en[i].items.size(), zh[i].items.size()) << i;
            EXPECT_EQ(en[i].tiles.size(), zh[i].tiles.size()) << i;
            EXPECT_EQ(en[i].chips.size(), zh[i].chips.size()) << i;
            EXPECT_EQ(en[i].example.has_value(), zh[i].example.has_value()) << i;
            EXPECT_EQ(en[i].size, zh[i].size) << i;
        }
    }
}

TEST_F(GuideSectionsTest, EachLanguageKeepsToItsOwnTexts) {
    // Texts the guide writes the same in both languages.
    const QStringList same = {"AI Agent API", "Connect Skerrow to AI Coding Assistants (MCP)", "Claude Code", "Cursor",
                              "Cline", "Continue", "Zed", "PDF", "HTML", "Word (.docx)", "Markdown", "WebDAV", "iOS"};
    const QRegularExpression han(QStringLiteral("\\p{Han}"));
    for (const QString& id : kBuiltSections) {
        SCOPED_TRACE(id.toStdString());
        const QStringList zh = textsOf(sectionOf(*zh_, id).content);
        const QStringList en = textsOf(sectionOf(*en_, id).content);
        ASSERT_EQ(zh.size(), en.size());
        for (int i = 0; i < zh.size(); ++i) {
            if (same.contains(en[i])) {
                EXPECT_EQ(zh[i], en[i]);
                continue;
            }
            // The Chinese guide's heading of the skills is written in Latin letters.
            if (zh[i] != QStringLiteral("AI Skill")) {
                EXPECT_TRUE(zh[i].contains(han)) << zh[i].toStdString();
            }
            EXPECT_FALSE(en[i].contains(han)) << en[i].toStdString();
        }
    }
}

TEST_F(GuideSectionsTest, WritingSectionHasItsThirteenStepsAndThreeDetailBoxes) {
    for (const auto* list : {en_, zh_}) {
        const auto& body = sectionOf(*list, "writing").content;
        ASSERT_EQ(body.size(), 13u);
        std::vector<qsizetype> boxes;
        for (const GuideBlock& b : body)
            if (b.kind == GuideBlockKind::detailBox) boxes.push_back(b.items.size());
        EXPECT_EQ(boxes, (std::vector<qsizetype>{7, 3, 7}));
        EXPECT_EQ(body.back().kind, GuideBlockKind::tip);
        EXPECT_EQ(body[1].size, 16);
    }
}

TEST_F(GuideSectionsTest, AdvancedSectionCardsAndDetailBoxes) {
    const QStringList bare = {"Code Blocks", "Blockquotes", "Horizontal Rule", "Collapsible Sections"};
    const auto& en = sectionOf(*en_, "advanced").content;
    QStringList cards, withExample;
    for (size_t i = 0; i < en.size(); ++i) {
        if (en[i].kind != GuideBlockKind::featureCard) continue;
        cards << en[i].title;
        if (en[i].example) withExample << en[i].title + '=' + *en[i].example;
        const bool boxed = i + 1 < en.size() && en[i + 1].kind == GuideBlockKind::detailBox;
        EXPECT_EQ(boxed, !bare.contains(en[i].title)) << en[i].title.toStdString();
    }
    EXPECT_EQ(cards.size(), 13);
    EXPECT_EQ(withExample, QStringList{"Math Formulas=E = mc^2"});
}

TEST_F(GuideSectionsTest, InterfaceSectionOpensWithThePictureAndFourTiles) {
    for (const auto* list : {en_, zh_}) {
        const auto& body = sectionOf(*list, "interface").content;
        ASSERT_GE(body.size(), 3u);
        EXPECT_EQ(body[0].kind, GuideBlockKind::windowPicture);
        EXPECT_EQ(body[0].labels.size(), 6);
        EXPECT_EQ(body[1].kind, GuideBlockKind::infoGrid);
        ASSERT_EQ(body[1].tiles.size(), 4u);
        EXPECT_EQ(body[1].tiles[3].color, GuideColorRole::outline);
    }
    const auto& zh = sectionOf(*zh_, "interface").content;
    QStringList titles;
    for (const GuideBlock& b : zh)
        if (b.kind == GuideBlockKind::featureCard) titles << b.title;
    EXPECT_TRUE(titles.contains("导航栏（Activity Bar）"));
    EXPECT_TRUE(titles.contains("右侧工具箱（Toolbox）"));
}

TEST_F(GuideSectionsTest, AiSectionRoutesAndSkillFolders) {
    for (const auto* list : {en_, zh_}) {
        const bool chinese = list == zh_;
        const auto& body = sectionOf(*list, "ai").content;
        const GuideBlock* routes = nullptr;
        for (const GuideBlock& b : body)
            if (b.kind == GuideBlockKind::bullets && !b.items.isEmpty() && b.items[0].startsWith("GET /api/v1/notes — "))
                routes = &b;
        ASSERT_NE(routes, nullptr);
        ASSERT_EQ(routes->items.size(), 23);
        EXPECT_TRUE(routes->items.last().startsWith("GET /api/v1/status — "));
        const QString text = textsOf(body).join('\n');
        EXPECT_EQ(text.contains("generate-fern-vault-zh/"), chinese);
        EXPECT_TRUE(text.contains("generate-fern-vault"));
    }
}

TEST_F(GuideSectionsTest, AiClientSetupKeepsTheTokenInTheKeyring) {
    for (const auto* list : {en_, zh_}) {
        const QString text = textsOf(sectionOf(*list, "ai").content).join('\n');
        EXPECT_FALSE(text.contains("@skerrow/mcp-wrapper"));
        EXPECT_FALSE(text.contains("SKERROW_TOKEN"));
        EXPECT_TRUE(text.contains("SKERROW_USE_KEYCHAIN"));
        EXPECT_TRUE(text.contains("skerrow-mcp"));
    }
}

TEST_F(GuideSectionsTest, PermissionParagraphFollowsTheNewInstallationDefaults) {
    const AppSettings fresh = AppSettings::fromJson(json::Object());
    const struct {
        bool on;
        const char* name;
    } perms[] = {{fresh.aiAgentApiAllowRead, "Read"},
                 {fresh.aiAgentApiAllowCreate, "Create"},
                 {fresh.aiAgentApiAllowModify, "Modify"},
                 {fresh.aiAgentApiAllowDelete, "Delete"}};
    QString paragraph;
    for (const GuideBlock& b : sectionOf(*en_, "ai").content)
        if (b.kind == GuideBlockKind::paragraph && b.text.startsWith("Permission switches")) paragraph = b.text;
    ASSERT_FALSE(paragraph.isEmpty());
    const QString turnedOn = paragraph.section(':', 1).section(';', 0, 0);
    for (const auto& p : perms) EXPECT_EQ(turnedOn.contains(QLatin1String(p.name)), p.on) << p.name;
    const bool writes = fresh.aiAgentApiAllowCreate || fresh.aiAgentApiAllowModify || fresh.aiAgentApiAllowDelete;
    EXPECT_EQ(paragraph.contains("can write to your notes"), writes);
    EXPECT_EQ(paragraph.contains("but not write"), !writes);
}

TEST_F(GuideSectionsTest, NoSectionIsAPlaceholder) {
    for (const auto* list : {en_, zh_})
        for (const GuideSection& s : *list) {
            SCOPED_TRACE(s.id.toStdString());
            EXPECT_GE(s.content.size(), 2u);
            const QString text = textsOf(s.content).join('\n');
            EXPECT_FALSE(text.contains("being written") || text.contains("正在编写"));
        }
}

TEST_F(GuideSectionsTest, ShortcutTablesShowTheProgramsKeys) {
    const auto& en = sectionOf(*en_, "shortcuts").content;
    QStringList headings;
    std::vector<const GuideBlock*> tables;
    for (const GuideBlock& b : en) {
        if (b.kind == GuideBlockKind::heading) headings << b.text;
        if (b.kind == GuideBlockKind::shortcutTable) tables.push_back(&b);
    }
    EXPECT_EQ(headings, (QStringList{"Common Operations", "Editing", "Paragraph Formatting", "Zoom"}));
    ASSERT_EQ(tables.size(), 4u);
    QStringList rows;
    for (const GuideBlock* t : tables) {
        for (const GuideChip& c : t->chips) {
            rows << c.keyText + '=' + c.label;
            if (c.commandId.isEmpty() || c.keyText == "Ctrl+Alt+1~6") continue;
            // The key is one the program binds to the row's command, as the F1 sheet writes it.
            EXPECT_TRUE(guideKeyTexts(c.commandId).contains(c.keyText)) << c.commandId.toStdString();
            const CommandDef* def = definitionOf(c.commandId);
            if (def && def->shortcut && c.commandId != "view.toggleSidebar") {
                EXPECT_EQ(def->formatShortcut(false), c.keyText) << c.commandId.toStdString();
            }
        }
    }
    EXPECT_EQ(tables[0]->chips.size(), 13u);
    EXPECT_EQ(tables[1]->chips.size(), 13u);
    EXPECT_EQ(tables[2]->chips.size(), 6u);
    EXPECT_EQ(tables[3]->chips.size(), 6u);
    EXPECT_TRUE(rows.contains("Ctrl+Shift+9=Blockquote"));  // not the Quit key
    EXPECT_FALSE(rows.join('\n').contains("Ctrl+Q="));
    EXPECT_TRUE(rows.contains("Ctrl+Alt+1~6=Heading 1~6"));
    EXPECT_TRUE(rows.contains("Ctrl+Shift+B=Toggle sidebar"));
    EXPECT_TRUE(rows.contains("Ctrl+Shift+Z=Redo"));
    EXPECT_EQ(rows.first(), "Ctrl+N=New note");
    EXPECT_EQ(rows.last(), "Mobile pinch=Zoom font size (haptic feedback at limits)");

    const auto& zh = sectionOf(*zh_, "shortcuts").content;
    EXPECT_EQ(zh[7].chips.back().keyText, "移动端双指捏合");
    EXPECT_EQ(zh[1].chips[0].keyText, "Ctrl+N");
    EXPECT_EQ(zh[1].chips[0].label, "新建笔记");
}

namespace {

// The feature-card titles of a body, in order.
QStringList cardTitles(const std::vector<GuideBlock>& body) {
    QStringList out;
    for (const GuideBlock& b : body)
        if (b.kind == GuideBlockKind::featureCard) out << b.title;
    return out;
}

// Each small sub-heading with the item count of the detail box right under it.
QStringList subHeadings(const std::vector<GuideBlock>& body) {
    QStringList out;
    for (size_t i = 0; i + 1 < body.size(); ++i)
        if (body[i].kind == GuideBlockKind::heading && body[i].size == 13) {
            EXPECT_EQ(body[i + 1].kind, GuideBlockKind::detailBox) << body[i].text.toStdString();
            out << body[i].text + '/' + QString::number(body[i + 1].items.size());
        }
    return out;
}

}  // namespace

TEST_F(GuideSectionsTest, TagsSectionCardsBoxesAndNumbers) {
    const auto& en = sectionOf(*en_, "tags").content;
    const auto& zh = sectionOf(*zh_, "tags").content;
    EXPECT_EQ(cardTitles(en), (QStringList{"Adding Tags", "Tag Center", "Smart Tag Classification", "Tag Hierarchy",
                                           "Tag Sorting", "Tag Styles", "Dynamic Styles", "Merge Tags",
                                           "Smart Tag View", "Smart Tag Recommendations", "Tag Map"}));
    EXPECT_EQ(cardTitles(zh), (QStringList{"添加标签", "标签管理中心", "智能标签分类", "标签层级", "标签排序", "标签样式",
                                           "动态样式", "合并标签", "标签智能视图", "智能标签推荐", "标签图谱"}));
    EXPECT_EQ(subHeadings(en), (QStringList{"Preset Series/3", "Tree Mode/3", "Free Mode/3", "Common Controls/4"}));
    EXPECT_EQ(subHeadings(zh), (QStringList{"预设系列/3", "树形模式/3", "自由模式/3", "通用操作/4"}));
    EXPECT_EQ(en.front().kind, GuideBlockKind::paragraph);
    EXPECT_TRUE(zh.front().text.contains("Skerrow Notes"));
    std::vector<qsizetype> steps, boxes;
    for (const GuideBlock& b : en) {
        if (b.kind == GuideBlockKind::steps) steps.push_back(b.items.size());
        if (b.kind == GuideBlockKind::detailBox) boxes.push_back(b.items.size());
    }
    EXPECT_EQ(steps, (std::vector<qsizetype>{3, 3}));
    EXPECT_EQ(boxes, (std::vector<qsizetype>{4, 4, 5, 4, 3, 3, 5, 9, 3, 3, 4}));
    // The figures the section gives, in both languages.
    for (const auto* list : {en_, zh_}) {
        const QString text = textsOf(sectionOf(*list, "tags").content).join('\n');
        for (const char* figure : {"3 到 15", "4 ", "90", "32", "20", "5 ", "8 ", "2 ", "AI", "RULE", "Ctrl/Cmd", "Esc", "✨"}) {
            if (list == en_ && QString::fromUtf8(figure) == "3 到 15") continue;
            EXPECT_TRUE(text.contains(QString::fromUtf8(figure))) << figure;
        }
    }
    EXPECT_TRUE(textsOf(en).join('\n').contains("3 to 15"));
}

TEST_F(GuideSectionsTest, RemindersSectionBlocksMarkersAndKeys) {
    const auto& en = sectionOf(*en_, "reminders").content;
    const auto& zh = sectionOf(*zh_, "reminders").content;
    ASSERT_EQ(en.size(), 33u);
    QStringList headings;
    for (const GuideBlock& b : en)
        if (b.kind == GuideBlockKind::heading) headings << b.text + '/' + QString::number(b.size);
    EXPECT_EQ(headings, (QStringList{"Agenda View/15", "Quick Editor/14", "Calendar View/15", "Managing Reminders/15"}));
    EXPECT_EQ(cardTitles(zh).size(), 15);
    EXPECT_EQ(cardTitles(zh).first(), "快速创建提醒");
    EXPECT_EQ(cardTitles(en).last(), "Reminder Sync Across Devices");

    ASSERT_EQ(en[21].kind, GuideBlockKind::infoGrid);
    QStringList markers;
    for (const GuideInfoItem& t : zh[21].tiles) markers << t.label;
    EXPECT_EQ(markers, (QStringList{"蓝色圆点", "笔记提醒（待触发）", "独立提醒（待触发）", "红色圆点", "菱形标记"}));
    EXPECT_EQ(en[21].tiles[3].color, GuideColorRole::error);
    EXPECT_EQ(en[21].tiles[3].description, "Fired / overdue reminder");
    EXPECT_EQ(en[29].kind, GuideBlockKind::bullets);
    EXPECT_EQ(en[30].kind, GuideBlockKind::tip);

    // The two keys the section names are the program's own, in both languages.
    ASSERT_EQ(guideKeyText(QStringLiteral("window.quickReminder")), "Ctrl+Shift+R");
    ASSERT_EQ(guideKeyText(QStringLiteral("file.save")), "Ctrl+S");
    for (const auto* list : {en_, zh_}) {
        const auto& body = sectionOf(*list, "reminders").content;
        EXPECT_TRUE(body[1].text.contains("Ctrl+Shift+R"));
        EXPECT_TRUE(body[15].items[3].contains("Ctrl+S"));
        EXPECT_TRUE(textsOf(body).join('\n').contains("AES-256-GCM"));
    }
}

TEST_F(GuideSectionsTest, GraphSectionEndsWithTheGestureTiles) {
    for (const auto* list : {en_, zh_}) {
        const auto& body = sectionOf(*list, "graph").content;
        ASSERT_EQ(body.size(), 8u);
        for (size_t i = 0; i < 7; ++i) EXPECT_EQ(body[i].kind, GuideBlockKind::paragraph) << i;
        ASSERT_EQ(body[7].kind, GuideBlockKind::infoGrid);
        std::vector<GuideColorRole> colors;
        for (const GuideInfoItem& t : body[7].tiles) colors.push_back(t.color);
        EXPECT_EQ(colors, (std::vector<GuideColorRole>{GuideColorRole::primary, GuideColorRole::secondary,
                                                       GuideColorRole::tertiary, GuideColorRole::outline,
                                                       GuideColorRole::error}));
        EXPECT_TRUE(body[1].text.contains(list == zh_ ? "1 到 3 跳" : "1 to 3 hops"));
    }
    EXPECT_EQ(sectionOf(*zh_, "graph").content[7].tiles[3].label, "右键/长按");
    EXPECT_EQ(sectionOf(*en_, "graph").content[7].tiles[4].description, "Open note");
}

TEST_F(GuideSectionsTest, SearchSectionRowsAreThePaletteAndSheetKeys) {
    for (const auto* list : {en_, zh_}) {
        const auto& body = sectionOf(*list, "search").content;
        const GuideBlock* rows = nullptr;
        for (const GuideBlock& b : body)
            if (b.kind == GuideBlockKind::shortcutTable) rows = &b;
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(rows->chips.size(), 2u);
        EXPECT_EQ(rows->chips[0].keyText, "Ctrl+Shift+P");
        EXPECT_EQ(rows->chips[1].keyText, "F1");
        for (const GuideChip& c : rows->chips) {
            const CommandDef* def = definitionOf(c.commandId);
            ASSERT_NE(def, nullptr) << c.commandId.toStdString();
            EXPECT_EQ(def->formatShortcut(false), c.keyText);  // what the F1 sheet shows
        }
        EXPECT_EQ(rows->chips[0].label, list == zh_ ? "打开命令面板" : "Open Command Palette");
        // The sidebar search field's own key, and the fixed examples of the tip.
        EXPECT_TRUE(body[2].items[0].startsWith(guideKeyText(QStringLiteral("window.focusSearch")) + ' '));
        EXPECT_FALSE(body[2].items[0].contains("Ctrl+F"));
        for (const char* word : {"tb", "Toggle Bold", "ghost", "rag", "0.5"})
            EXPECT_TRUE(textsOf(body).join('\n').contains(QLatin1String(word))) << word;
    }
    // Ctrl+F opens the editor's find; the search box answers to its own key.
    EXPECT_EQ(guideKeyText(QStringLiteral("editor.find")), "Ctrl+F");
    EXPECT_EQ(guideKeyText(QStringLiteral("window.focusSearch")), "Win+F");
}

TEST_F(GuideSectionsTest, ExportAndImportSections) {
    for (const auto* list : {en_, zh_}) {
        const auto& exp = sectionOf(*list, "export").content;
        ASSERT_EQ(exp.size(), 16u);
        ASSERT_EQ(exp[0].kind, GuideBlockKind::infoGrid);
        QStringList names;
        for (const GuideInfoItem& t : exp[0].tiles) names << t.label;
        EXPECT_EQ(names, (QStringList{"PDF", "HTML", "Word (.docx)", "Markdown"}));
        EXPECT_EQ(exp[1].kind, GuideBlockKind::tip);
        EXPECT_TRUE(exp[1].text.startsWith(guideKeyText(QStringLiteral("file.export")) + ' '));
        std::vector<qsizetype> lists;
        for (const GuideBlock& b : exp)
            if (b.kind == GuideBlockKind::bullets) lists.push_back(b.items.size());
        EXPECT_EQ(lists, (std::vector<qsizetype>{2, 9, 8, 5, 3}));

        const auto& imp = sectionOf(*list, "import").content;
        ASSERT_EQ(imp.size(), 5u);
        EXPECT_EQ(imp[1].items.size(), 3);
        ASSERT_EQ(imp[3].items.size(), 5);
        const QStringList leads = {"TXT / Markdown", "HTML", "DOCX", "PPTX", "PDF"};
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(imp[3].items[i].startsWith(leads[i])) << imp[3].items[i].toStdString();
        EXPECT_EQ(imp[4].kind, GuideBlockKind::tip);
    }
    EXPECT_EQ(guideKeyText(QStringLiteral("file.export")), "Ctrl+Shift+E");
    EXPECT_EQ(sectionOf(*zh_, "export").content[0].tiles[2].description, "原生 OOXML 格式");
}

TEST_F(GuideSectionsTest, NoteStyleSectionCardsAndKeys) {
    for (const auto* list : {en_, zh_}) {
        const auto& body = sectionOf(*list, "note_style").content;
        ASSERT_EQ(body.size(), 9u);
        EXPECT_EQ(body.front().kind, GuideBlockKind::paragraph);
        EXPECT_EQ(cardTitles(body).size(), 7);
        ASSERT_EQ(body.back().kind, GuideBlockKind::detailBox);
        EXPECT_EQ(body.back().items.size(), 7);
        // The page setup card tells four paragraphs, the zoom card three.
        EXPECT_EQ(body[4].text.count("\n\n"), 3);
        EXPECT_EQ(body[5].text.count("\n\n"), 2);
        // Font size keys come from the command table, not a guessed Ctrl++.
        EXPECT_TRUE(body[5].text.contains(guideKeyText(QStringLiteral("editor.increaseFontSize")) + " / " +
                                          guideKeyText(QStringLiteral("editor.decreaseFontSize"))));
        EXPECT_TRUE(body.back().items.last().contains("Ctrl+5"));
    }
    EXPECT_EQ(cardTitles(sectionOf(*zh_, "note_style").content).last(), "三层样式优先级");
}

TEST_F(GuideSectionsTest, VaultSectionBoxesAndLists) {
    for (const auto* list : {en_, zh_}) {
        const auto& body = sectionOf(*list, "vault").content;
        ASSERT_EQ(body.size(), 9u);
        QStringList boxes;
        for (const GuideBlock& b : body)
            if (b.kind == GuideBlockKind::infoBox) boxes << b.icon;
        EXPECT_EQ(boxes, (QStringList{"dashboard_outlined", "build_outlined", "health_and_safety", "history"}));
        ASSERT_EQ(body[3].kind, GuideBlockKind::bullets);
        ASSERT_EQ(body[3].items.size(), 6);
        const QStringList emojis = {"🛡️", "💾", "🔧", "🔁", "🗑️", "🧹"};
        for (int i = 0; i < 6; ++i) EXPECT_TRUE(body[3].items[i].startsWith(emojis[i])) << i;
        EXPECT_EQ(body[8].items.size(), 3);
        EXPECT_TRUE(body[4].text.contains(".sync/"));
    }
    EXPECT_TRUE(sectionOf(*zh_, "vault").content[0].text.startsWith("笔记库（Vault）"));
}

TEST_F(GuideSectionsTest, SecuritySectionLevelsBoxesAndWarning) {
    for (const auto* list : {en_, zh_}) {
        const auto& body = sectionOf(*list, "security").content;
        ASSERT_EQ(body.size(), 12u);
        ASSERT_EQ(body[1].kind, GuideBlockKind::securityCards);
        ASSERT_EQ(body[1].tiles.size(), 2u);
        EXPECT_EQ(body[1].tiles[0].label, list == zh_ ? "库密码" : "Vault Password");
        EXPECT_EQ(body[6].items.size(), 3);
        EXPECT_TRUE(body[6].items[1].contains("10"));
        EXPECT_EQ(body[10].items.size(), 6);
        ASSERT_EQ(body.back().kind, GuideBlockKind::warningBox);
        EXPECT_TRUE(body.back().text.contains(list == zh_ ? "恢复密钥" : "recovery key"));
        EXPECT_TRUE(body[0].text.contains("AES-256-GCM"));
        EXPECT_TRUE(body[4].text.contains("3"));
    }
}

namespace {

// A body's block kinds as one letter each, to compare a section's shape with a table.
QString shapeOf(const std::vector<GuideBlock>& body) {
    QString out;
    for (const GuideBlock& b : body) {
        switch (b.kind) {
        case GuideBlockKind::paragraph: out += 'p'; break;
        case GuideBlockKind::heading: out += 'h'; break;
        case GuideBlockKind::bullets: out += 'b'; break;
        case GuideBlockKind::steps: out += 's'; break;
        case GuideBlockKind::tip: out += 't'; break;
        case GuideBlockKind::infoBox: out += 'i'; break;
        case GuideBlockKind::featureCard: out += 'f'; break;
        case GuideBlockKind::infoGrid: out += 'g'; break;
        case GuideBlockKind::warningBox: out += 'w'; break;
        case GuideBlockKind::securityCards: out += 'c'; break;
        default: out += '?'; break;
        }
    }
    return out;
}

// The item counts of the lists and the tile counts of the grids, in order.
QList<int> countsOf(const std::vector<GuideBlock>& body) {
    QList<int> out;
    for (const GuideBlock& b : body) {
        if (b.kind == GuideBlockKind::bullets || b.kind == GuideBlockKind::steps) out << int(b.items.size());
        if (b.kind == GuideBlockKind::infoGrid) out << int(b.tiles.size());
    }
    return out;
}

QStringList headingsOf(const std::vector<GuideBlock>& body) {
    QStringList out;
    for (const GuideBlock& b : body)
        if (b.kind == GuideBlockKind::heading) out << b.text;
    return out;
}

}  // namespace

TEST_F(GuideSectionsTest, CanvasDrawingDecorationAndSyncBodiesHaveTheirBlocks) {
    struct Case {
        const char* id;
        const char* shape;
        QList<int> counts;
        QStringList enHeadings;
        QStringList zhHeadings;
    };
    const std::vector<Case> cases = {
        {"canvas", "ptghpbhpbhpbhpbhpbhpbhb", {6, 15, 8, 10, 8, 7, 5, 7},
         {"Basics", "Node Types & Styling", "Connections", "Smart Layout", "AI Canvas Generation", "Interop & Export", "Mobile"},
         {"入门操作", "节点类型与样式", "连线", "智能布局", "AI 生成画板", "互通与导出", "移动端"}},
        {"ink_canvas", "ptpbgphbpphbhppphbhbhpbhbhbhb", {4, 5, 10, 7, 4, 9, 5, 6, 5, 7},
         {"Two top-level pens + More + two erasers + fill", "Layers", "Shape Recognition", "Color + Eyedropper",
          "Selection & Editing", "Text Box Edit-Mode Transform", "View & Right-Click", "Export & Sync", "Shortcuts"},
         {"两支主笔 + 更多笔 + 两把橡皮 + 填充", "图层系统", "形状识别", "颜色 + 取色器", "选择与编辑", "文字框编辑态变换",
          "视图与右键菜单", "导出与同步", "快捷键"}},
        {"decoration", "pppppppppppppppppg", {9}, {}, {}},
        {"sync", "phsffffhpiftfhpiftthiit", {3},
         {"Configuration Steps", "Conflict Resolution", "Version History", "Data Storage Safety"},
         {"配置步骤", "冲突处理", "版本历史", "数据存储安全"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        for (const auto* list : {en_, zh_}) {
            const auto& body = sectionOf(*list, QLatin1String(c.id)).content;
            EXPECT_EQ(shapeOf(body), QLatin1String(c.shape));
            EXPECT_EQ(countsOf(body), c.counts);
            EXPECT_EQ(headingsOf(body), list == zh_ ? c.zhHeadings : c.enHeadings);
        }
    }
}

TEST_F(GuideSectionsTest, InfoGridsKeepTheirTilesOrderAndAccents) {
    using R = GuideColorRole;
    struct Case {
        const char* id;
        QStringList en;
        QStringList zh;
        std::vector<R> colors;
    };
    const std::vector<Case> cases = {
        {"canvas", {"Double-tap", "Double-click", "Drag edge", "Shift+drag", "Drag blank", "⤢ Button"},
         {"双击白板", "双击空白", "拖拽边缘", "Shift+拖拽", "拖拽空白", "⤢ 按钮"},
         {R::primary, R::primary, R::secondary, R::tertiary, R::outline, R::error}},
        {"ink_canvas", {"Double-tap", "Space / middle", "Wheel (edit mode)", "Select tool", "⤢ Button"},
         {"双击画板", "空格 / 中键", "滚轮 (编辑态)", "选择工具", "⤢ 按钮"},
         {R::primary, R::secondary, R::tertiary, R::outline, R::error}},
        {"decoration",
         {"Tap to select", "Drag to move", "Pin / Float", "Opacity", "Sticky notes", "Decoration prefs", "Material Library",
          "AI Pick", "AI Generate"},
         {"点击选中", "拖动定位", "固定 / 浮动", "透明度", "便签编辑", "装饰偏好", "素材库", "AI 选装饰", "AI 生成"},
         {R::primary, R::secondary, R::tertiary, R::tertiary, R::outline, R::primary, R::secondary, R::tertiary, R::primary}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        for (const auto* list : {en_, zh_}) {
            const GuideBlock* grid = nullptr;
            for (const GuideBlock& b : sectionOf(*list, QLatin1String(c.id)).content)
                if (b.kind == GuideBlockKind::infoGrid) grid = &b;
            ASSERT_NE(grid, nullptr);
            QStringList labels;
            std::vector<R> colors;
            for (const GuideInfoItem& t : grid->tiles) {
                labels << t.label;
                colors.push_back(t.color);
                EXPECT_FALSE(t.description.isEmpty());
            }
            EXPECT_EQ(labels, list == zh_ ? c.zh : c.en);
            EXPECT_EQ(colors, c.colors);
        }
    }
}

TEST_F(GuideSectionsTest, NewSectionsStateTheirNumbers) {
    // Each text a section must carry, found in the block at that index, in both languages.
    struct Case {
        const char* id;
        int block;
        QStringList needles;
    };
    const std::vector<Case> cases = {
        {"ink_canvas", 11, {"10"}},             // up to 10 layers
        {"ink_canvas", 17, {"10"}},             // the last 10 colours
        {"ink_canvas", 3, {"20", "40", "19"}},  // spacing presets and line styles
        {"canvas", 11, {"24 px"}},
        {"decoration", 6, {"12", "10", "8", "4"}},
        {"decoration", 5, {"20", "5"}},
        {"decoration", 1, {"100%"}},
        {"decoration", 10, {"3–5"}},
        {"decoration", 15, {"4", "7", "10"}},
        {"sync", 15, {"5"}},
        {"sync", 6, {"zip"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.block));
        for (const auto* list : {en_, zh_}) {
            const auto& body = sectionOf(*list, QLatin1String(c.id)).content;
            ASSERT_LT(size_t(c.block), body.size());
            const GuideBlock& b = body[size_t(c.block)];
            const QString text = b.text + '\n' + b.items.join('\n');
            for (const QString& n : c.needles) EXPECT_TRUE(text.contains(n)) << n.toStdString();
        }
    }
    // The Ctrl+S rows of the sync section are the program's save key.
    for (const auto* list : {en_, zh_}) {
        const auto& body = sectionOf(*list, "sync").content;
        EXPECT_TRUE(body[15].text.contains(guideKeyText(QStringLiteral("file.save"))));
        EXPECT_TRUE(body[17].text.contains(guideKeyText(QStringLiteral("file.save"))));
        EXPECT_EQ(body[3].title, "WebDAV");
        EXPECT_EQ(body[21].title, "iOS");
    }
}

TEST_F(GuideSectionsTest, NewSectionsAreFoundByTheirKeywords) {
    struct Case {
        bool chinese;
        const char* query;
        QStringList ids;
    };
    const std::vector<Case> cases = {
        {false, "canvas", {"canvas"}},            // not the drawing section
        {false, "tint", {"decoration"}},
        {true, "tint", {}},                       // the Chinese keywords lack it
        {false, "color picker", {"decoration"}},
        {true, "AI Suggest", {"decoration"}},
        {false, "eyedropper", {"ink_canvas"}},
        {true, "取色器", {"ink_canvas"}},
        {false, "WebDAV", {"sync"}},
        {true, "沙盒", {"sync"}},
        // The AI chapters: the Agent API, outside clients, the chat and the organizer.
        {false, "agent", {"ai"}},
        {false, "API", {"ai"}},
        {false, "MCP", {"ai"}},
        {false, "Claude", {"ai"}},
        {false, "chat", {"ai"}},
        {false, "organizer", {"ai"}},
        {true, "智能体", {"ai"}},
        {true, "Agent", {"ai"}},
        {true, "API", {"ai"}},
        {true, "MCP", {"ai"}},
        {true, "聊天", {"ai"}},
        {true, "整理", {"ai"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(matching(c.chinese ? *zh_ : *en_, QString::fromUtf8(c.query)), c.ids);
    }
}

namespace {

// Every key-like text of a body: a modifier combination, or Esc, Delete, Backspace, F1..F12.
QStringList keyTextsIn(const std::vector<GuideBlock>& body) {
    static const QRegularExpression key(QStringLiteral(
        "(?<![\\w+])((?:(?:Ctrl|Alt|Shift)\\+)+(?:F\\d{1,2}|Tab|Enter|Space|Esc|Delete|Backspace|Home|End|[A-Z0-9]"
        "|[=\\-;/\\\\`\\[\\],.'\u2191\u2193\u2190\u2192])|Esc|Delete|Backspace|F\\d{1,2})(?!\\w)"));
    QStringList texts = textsOf(body);
    for (const GuideBlock& b : body)
        for (const GuideChip& c : b.chips) texts << c.keyText;
    QStringList out;
    for (const QString& t : texts)
        for (auto it = key.globalMatch(t); it.hasNext();) out << it.next().captured(1);
    return out;
}

struct Stroke : InkCanvasStorage {
    QString schedule(const QString&, const std::optional<QString>& blobId, const QList<InkStroke>&,
                     const QList<InkEntity>&) override {
        return blobId.value_or(QStringLiteral("res_ink"));
    }
};

// Whether the program does something with the key: a binding of the command tables, the
// board's key table in one of its usual states, or the drawing canvas being edited.
bool programAnswers(const QString& text) {
    static const QStringList bound = [] {
        QStringList out;
        for (const KeyBinding& b : keyBindings()) out << formatActivator(b.keys, false);
        return out;
    }();
    if (bound.contains(text)) return true;
    const QKeySequence seq = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (seq.count() != 1) return false;
    const QKeyCombination combo = seq[0];
    const int k = int(combo.key());
    const bool ctrl = combo.keyboardModifiers().testFlag(Qt::ControlModifier);
    const bool shift = combo.keyboardModifiers().testFlag(Qt::ShiftModifier);
    if (combo.keyboardModifiers().testFlag(Qt::AltModifier)) return false;  // neither canvas takes Alt keys
    CanvasKeyState nodes;
    nodes.hasSelectedNodes = nodes.clipboardHasNodes = nodes.hasUndo = nodes.hasRedo = true;
    CanvasKeyState decorations;
    decorations.hasSelectedDecorations = true;
    CanvasKeyState typing;
    typing.editingNodeText = true;
    for (const CanvasKeyState& state : {nodes, decorations, typing, CanvasKeyState{}})
        if (decideCanvasKey({.key = k, .ctrl = ctrl, .shift = shift}, state).handled) return true;
    Stroke storage;
    InkCanvasState ink(QStringLiteral("n1"), QStringLiteral("b1"), InkCanvasAttrs{}, &storage);
    ink.setEditing(true);
    for (InkTool tool : {InkTool::pen, InkTool::select}) {
        ink.setTool(tool);
        if (ink.handleKey({.key = k, .ctrl = ctrl, .shift = shift}, QPointF(100, 100), false).handled) return true;
    }
    return false;
}

}  // namespace

TEST_F(GuideSectionsTest, EveryKeyNamedInTheBodiesIsOneTheProgramAnswers) {
    // Keys that fields with their own key handling take: the drawing's text box (Shift+Enter
    // breaks the line), the diagram's code field (Ctrl+Enter renders) and the toolbox's page
    // tab (Ctrl+1..5 pick its five segments).
    const QStringList textFieldKeys = {"Shift+Enter", "Ctrl+Enter", "Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4", "Ctrl+5"};
    int seen = 0;
    for (const auto* list : {en_, zh_})
        for (const GuideSection& s : *list)
            for (const QString& key : keyTextsIn(s.content)) {
                ++seen;
                if (textFieldKeys.contains(key)) continue;
                EXPECT_TRUE(programAnswers(key)) << s.id.toStdString() << ": " << key.toStdString();
            }
    EXPECT_GT(seen, 100);
    // The checker itself: keys nothing binds are refused, the canvases' own keys accepted.
    EXPECT_FALSE(programAnswers(QStringLiteral("Ctrl+Shift+F12")));
    EXPECT_FALSE(programAnswers(QStringLiteral("Ctrl+Alt+Q")));
    EXPECT_TRUE(programAnswers(QStringLiteral("Ctrl+D")));   // the board duplicates
    EXPECT_TRUE(programAnswers(QStringLiteral("Ctrl+0")));   // the drawing resets its view
    EXPECT_TRUE(programAnswers(QStringLiteral("Esc")));
    // The panel of decorations has no key: Ctrl+Shift+D is the note's duplicate.
    EXPECT_EQ(guideKeyText(QStringLiteral("list.duplicate")), "Ctrl+Shift+D");
    for (const auto* list : {en_, zh_})
        EXPECT_FALSE(textsOf(sectionOf(*list, "decoration").content).join('\n').contains("Ctrl+Shift+D"));
}

TEST_F(GuideSectionsTest, TheKeyScannerFindsCombinationsButNotGestures) {
    GuideBlock b;
    b.text = QStringLiteral("Press Ctrl+Shift+Z or Esc, Ctrl+0, Ctrl+= and F11; Shift+drag, Ctrl+Scroll and Ctrl+滚轮 "
                            "are gestures; PDF1 is no key; Ctrl+Alt+1~6.");
    EXPECT_EQ(keyTextsIn({b}), (QStringList{"Ctrl+Shift+Z", "Esc", "Ctrl+0", "Ctrl+=", "F11", "Ctrl+Alt+1"}));
}

// Every icon the guide names is a glyph of the icon font (an unknown name would fall back to
// the same "apps" glyph everywhere).
TEST_F(GuideSectionsTest, EveryIconNameIsAGlyphOfTheFont) {
    const QString fallback = iconGlyph(QStringLiteral("apps"));
    for (const GuideSection& s : *en_) {
        QStringList names = {s.icon};
        for (const GuideBlock& b : s.content) {
            if (!b.icon.isEmpty()) names << b.icon;
            for (const GuideInfoItem& t : b.tiles) names << t.icon;
            for (const GuideChip& c : b.chips)
                if (!c.icon.isEmpty()) names << c.icon;
        }
        for (const QString& name : names) EXPECT_NE(iconGlyph(name), fallback) << s.id.toStdString() << ": " << name.toStdString();
    }
}
