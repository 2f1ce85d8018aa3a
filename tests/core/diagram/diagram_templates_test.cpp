// The built-in templates: the 21 in order, each source exactly as written (length, lines, no
// closing line break), each declaring the kind its id names, their names in both languages,
// and the cards' three-line previews.

#include "core/diagram/diagram_templates.h"

#include <gtest/gtest.h>

#include "config/s.h"
#include "core/diagram/render_options.h"

namespace skerrow::diagram {
namespace {

struct Expected {
    const char* id;
    const char* kind;
    int chars;
    int lines;
};
const Expected kExpected[] = {
    {"flowchart_td", "flowchart", 96, 5},  {"flowchart_lr", "flowchart", 73, 4}, {"sequence", "sequence", 152, 7},
    {"class", "class", 213, 14},           {"state", "state", 177, 7},           {"er", "er", 255, 13},
    {"gantt", "gantt", 247, 9},            {"pie", "pie", 110, 5},               {"mindmap", "mindmap", 126, 9},
    {"gitgraph", "gitgraph", 139, 10},     {"timeline", "timeline", 201, 9},     {"journey", "journey", 269, 11},
    {"quadrant", "quadrant", 304, 12},     {"xychart", "xychart", 182, 6},       {"block", "block", 227, 16},
    {"sankey", "sankey", 231, 12},         {"requirement", "requirement", 385, 22}, {"c4", "c4", 380, 11},
    {"zenuml", "zenuml", 258, 12},         {"packet", "packet", 275, 11},        {"architecture", "architecture", 218, 9},
};

TEST(DiagramTemplates, TheTwentyOneInOrderEachDeclaringItsKind) {
    const auto& all = diagramTemplates();
    ASSERT_EQ(all.size(), std::size(kExpected));
    for (size_t i = 0; i < all.size(); ++i) {
        const DiagramTemplate& t = all[i];
        const Expected& e = kExpected[i];
        EXPECT_EQ(t.id, QString::fromLatin1(e.id));
        EXPECT_EQ(t.code.size(), e.chars) << e.id;
        EXPECT_EQ(t.code.count(QLatin1Char('\n')) + 1, e.lines) << e.id;
        EXPECT_FALSE(t.code.endsWith(QLatin1Char('\n'))) << e.id;
        EXPECT_FALSE(t.code.contains(QLatin1Char('\t'))) << e.id;
        EXPECT_EQ(diagramKindOf(t.code), QString::fromLatin1(e.kind)) << e.id;
        EXPECT_TRUE(t.labelKey.startsWith(QLatin1String("edt_diagram_template_"))) << e.id;
        EXPECT_EQ(diagramTemplateById(t.id), &t);
    }
    EXPECT_EQ(diagramTemplateById(QStringLiteral("nope")), nullptr);
}

TEST(DiagramTemplates, SourcesKeepTheirTextAndIndentation) {
    EXPECT_EQ(diagramTemplateById(QStringLiteral("flowchart_td"))->code,
              QStringLiteral("graph TD\n    A[Start] --> B{Decision}\n    B -->|Yes| C[Process]\n    B -->|No| D[End]\n    C --> D"));
    EXPECT_EQ(diagramTemplatePreview(*diagramTemplateById(QStringLiteral("pie"))),
              QStringLiteral("pie title Distribution\n    \"Category A\" : 40\n    \"Category B\" : 30"));
    EXPECT_EQ(diagramTemplatePreview(*diagramTemplateById(QStringLiteral("mindmap"))),
              QStringLiteral("mindmap\n  root((Central Topic))\n    Branch A"));
    EXPECT_TRUE(diagramTemplateById(QStringLiteral("block"))->code.contains(QStringLiteral("    space:1\n\n    a --> b")));
}

TEST(DiagramTemplates, NamesInBothLanguages) {
    const std::tuple<const char*, const char*, const char*> table[] = {
        {"flowchart_td", "Flowchart (Top-Down)", "流程图 (上下)"}, {"er", "ER Diagram", "ER图"},
        {"gitgraph", "Git Graph", "Git 分支图"},                  {"zenuml", "ZenUML", "ZenUML"},
        {"architecture", "Architecture", "架构图"},              {"unknown_id", "unknown_id", "unknown_id"},
    };
    for (const char* locale : {"en", "zh"}) {
        ScopedLocalization language{QString::fromLatin1(locale)};
        for (const auto& [id, en, zh] : table)
            EXPECT_EQ(diagramTemplateLabel(QString::fromLatin1(id)), QString::fromUtf8(locale[0] == 'z' ? zh : en)) << id;
    }
    for (const DiagramTemplate& t : diagramTemplates()) {
        EXPECT_FALSE(t.labelEn.isEmpty());
        EXPECT_FALSE(t.labelZh.isEmpty());
    }
}

}  // namespace
}  // namespace skerrow::diagram
