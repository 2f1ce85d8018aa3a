// The colouring of Mermaid source as a table: each case lists the coloured runs (text and kind)
// a source yields, in order; what lies between them stays plain.

#include "core/diagram/mermaid_highlight.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace skerrow::diagram {
namespace {

using T = MermaidToken;
using Runs = std::vector<std::pair<QString, T>>;

Runs runsOf(const QString& text, bool dark = false) {
    Runs out;
    int cursor = 0;
    for (const MermaidRun& r : mermaidHighlightRuns(text, dark)) {
        EXPECT_GE(r.start, cursor) << "runs overlap or go backwards";
        cursor = r.start + r.length;
        EXPECT_EQ(r.color, mermaidTokenColor(r.token, dark));
        out.emplace_back(text.mid(r.start, r.length), r.token);
    }
    return out;
}

TEST(MermaidHighlight, RunsOfTheTokenKinds) {
    struct Case {
        const char* text;
        Runs runs;
    };
    const Case cases[] = {
        {"A[Start] --> B{Decision}", {{"[Start]", T::bracketLabel}, {"-->", T::arrow}, {"{Decision}", T::bracketLabel}}},
        {"B -->|Yes| C[Process]", {{"-->", T::arrow}, {"|Yes|", T::pipeLabel}, {"[Process]", T::bracketLabel}}},
        {"%% note about graph", {{"%% note about graph", T::comment}}},
        {"graph TD\n%% end\nA", {{"graph", T::keyword}, {"%% end", T::comment}}},
        {"A --> B \"the end\"", {{"-->", T::arrow}, {"\"the end\"", T::string}}},
        {"===>", {{"===", T::arrow}}},
        {"==>", {{"==>", T::arrow}}},
        {"stateDiagram-v2", {{"stateDiagram-v2", T::keyword}}},
        {"Graph TD", {}},
        {"note left of A", {{"note left", T::keyword}}},
        {"direction LR", {{"direction LR", T::keyword}}},
        {"A-.->B", {{"-.->", T::arrow}}},
        {"A[(db)] --- B((c))", {{"[(db)]", T::bracketLabel}, {"---", T::arrow}, {"((c))", T::bracketLabel}}},
        {"endless", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        Runs expected;
        for (const auto& [t, k] : c.runs) expected.emplace_back(t, k);
        EXPECT_EQ(runsOf(QString::fromUtf8(c.text)), expected) << c.text;
    }
}

TEST(MermaidHighlight, AStringRunsAcrossLinesAndHidesWhatItHolds) {
    const QString text = QStringLiteral("A --> B \"first\nsubgraph end\" --> C\nD[x]");
    const Runs expected = {{QStringLiteral("-->"), T::arrow},
                           {QStringLiteral("\"first\nsubgraph end\""), T::string},
                           {QStringLiteral("-->"), T::arrow},
                           {QStringLiteral("[x]"), T::bracketLabel}};
    EXPECT_EQ(runsOf(text), expected);
    // A bracket label stays on its line: the string that starts inside it is dropped.
    const Runs label = runsOf(QStringLiteral("A[\"x\"] end"));
    ASSERT_EQ(label.size(), 2U);
    EXPECT_EQ(label[0], std::make_pair(QStringLiteral("[\"x\"]"), T::bracketLabel));
    EXPECT_EQ(label[1], std::make_pair(QStringLiteral("end"), T::keyword));
}

TEST(MermaidHighlight, DarkPaperChangesThePalette) {
    const std::tuple<T, QColor, QColor> table[] = {
        {T::comment, QColor(0x6A, 0x99, 0x55), QColor(0x6A, 0x99, 0x55)},
        {T::keyword, QColor(0x05, 0x50, 0xAE), QColor(0x56, 0x9C, 0xD6)},
        {T::arrow, QColor(0xCF, 0x68, 0x00), QColor(0xCE, 0x91, 0x78)},
        {T::string, QColor(0x0A, 0x7E, 0x3F), QColor(0xCE, 0x91, 0x78)},
        {T::bracketLabel, QColor(0x0A, 0x7E, 0x3F), QColor(0x4E, 0xC9, 0xB0)},
        {T::pipeLabel, QColor(0xCF, 0x68, 0x00), QColor(0xCE, 0x91, 0x78)},
    };
    for (const auto& [token, light, dark] : table) {
        EXPECT_EQ(mermaidTokenColor(token, false), light);
        EXPECT_EQ(mermaidTokenColor(token, true), dark);
    }
    const auto light = mermaidHighlightRuns(QStringLiteral("graph TD"), false);
    const auto dark = mermaidHighlightRuns(QStringLiteral("graph TD"), true);
    ASSERT_EQ(light.size(), 1U);
    ASSERT_EQ(dark.size(), 1U);
    EXPECT_EQ(light[0].color, QColor(0x05, 0x50, 0xAE));
    EXPECT_EQ(dark[0].color, QColor(0x56, 0x9C, 0xD6));
}

}  // namespace
}  // namespace skerrow::diagram
