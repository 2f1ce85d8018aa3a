#include <gtest/gtest.h>

#include "core/editor/model/plain_lines.h"
#include "editor_model_fixture.h"

using namespace skerrow::kit;
using namespace skerrow::kit::test;

TEST(PlainLinesTest, EveryKindReadsAndWritesBack) {
    const QString text = QString::fromUtf8(
        "# Title\n"
        "### Small\n"
        "plain text\n"
        "  indented\n"
        "> quoted\n"
        "- bullet\n"
        "    - nested bullet\n"
        "1. first\n"
        "7. seventh\n"
        "- [ ] open\n"
        "  - [x] done\n"
        "---\n"
        "![a cat](file:///tmp/cat.png)\n"
        "two\u2028lines\n"
        "\n");
    const auto nodes = nodesFromPlainLines(text);
    Document d(nodes);
    EXPECT_EQ(docSummary(d), QString("H1:Title / H3:Small / P:plain text / P1:indented / Q:quoted / L:bullet / "
                                     "L2:nested bullet / O:first / O:seventh / T:open / X1:done / R / I / "
                                     "P:two\nlines / P:"));
    // Ordered items are written "1. "; everything else comes back as it was.
    QString expected = text;
    expected.replace("7. seventh", "1. seventh");
    EXPECT_EQ(plainLinesFromNodes(nodes), expected);
}

TEST(PlainLinesTest, EmptyAndOddInputStillGiveADocument) {
    EXPECT_EQ(nodesFromPlainLines("").size(), 1u);
    const auto nodes = nodesFromPlainLines("#nospace\r\n-\n![broken(link\n");
    Document d(nodes);
    EXPECT_EQ(docSummary(d), QString("P:#nospace / L: / P:![broken(link"));
}
