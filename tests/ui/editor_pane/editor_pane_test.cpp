#include "ui/editor_pane/editor_pane.h"

#include "qstring_printer.h"
#include "utils/json.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

json::Object block(const char* id, const char* type, const QString& text, bool withSpan = false) {
    json::Object content;
    content["text"] = json::str(text);
    json::Array spans;
    if (withSpan) spans.emplace_back(json::parse(QStringLiteral(R"({"kind":"bold","start":0,"end":1})")));
    content["spans"] = spans;
    json::Object b;
    b["id"] = id;
    b["type"] = type;
    b["content"] = content;
    b["attrs"] = json::Object();
    return b;
}

json::Object docOf(std::initializer_list<json::Object> blocks) {
    json::Object map;
    map["extra"] = "kept";
    json::Array root;
    json::Object all;
    for (const json::Object& b : blocks) {
        root.push_back(b.at("id"));
        all[b.at("id").as_string()] = b;
    }
    map["root"] = root;
    map["blocks"] = all;
    return map;
}

QStringList idsOf(const json::Object& map) {
    QStringList out;
    for (const json::Value& v : map.at("root").as_array()) out << json::toQString(v.as_string());
    return out;
}

const json::Object& blockIn(const json::Object& map, const QString& id) {
    return map.at("blocks").as_object().at(json::str(id)).as_object();
}

}  // namespace

TEST(EditorPane, LinesOfADocumentAndWhatCannotBeALine) {
    const QString empty(QChar(0x200B));
    EXPECT_EQ(EditorPane::linesOf(docOf({block("a", "heading", "Title"), block("b", "paragraph", empty)})),
              (QStringList{"Title", ""}));
    EXPECT_EQ(EditorPane::linesOf(docOf({block("a", "code", "x\ny")})), std::nullopt);
    json::Object table;
    table["id"] = "t";
    table["type"] = "table";
    EXPECT_EQ(EditorPane::linesOf(docOf({block("a", "paragraph", "x"), table})), std::nullopt);
    json::Object dangling = docOf({block("a", "paragraph", "x")});
    dangling["root"].as_array().emplace_back("missing");
    EXPECT_EQ(EditorPane::linesOf(dangling), std::nullopt);
}

TEST(EditorPane, EditsKeepUntouchedBlocksWholeAndReuseEditedOnes) {
    const json::Object before =
        docOf({block("h", "heading", "Title", true), block("p", "paragraph", "old text", true), block("t", "todo", "tail", true)});
    struct Case {
        const char* name;
        QStringList lines;
        QStringList keptWhole;  // blocks equal to before
        int newBlocks;
    };
    const std::vector<Case> cases = {
        {"unchanged", {"Title", "old text", "tail"}, {"h", "p", "t"}, 0},
        {"middle edited", {"Title", "new text", "tail"}, {"h", "t"}, 0},
        {"line added", {"Title", "old text", "added", "tail"}, {"h", "p", "t"}, 1},
        {"line removed", {"Title", "tail"}, {"h", "t"}, 0},
        {"all cleared", {""}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json::Object after = EditorPane::documentFor(c.lines, before);
        EXPECT_EQ(after.at("extra"), json::Value("kept"));
        EXPECT_EQ(EditorPane::linesOf(after), c.lines.size() == 1 && c.lines[0].isEmpty() ? QStringList{""} : c.lines);
        const QStringList ids = idsOf(after);
        EXPECT_EQ(ids.size(), c.lines.size());
        int fresh = 0;
        for (const QString& id : ids) {
            if (!before.at("blocks").as_object().contains(json::str(id))) ++fresh;
        }
        EXPECT_EQ(fresh, c.newBlocks);
        for (const QString& id : c.keptWhole) EXPECT_EQ(json::write(blockIn(after, id)), json::write(blockIn(before, id)));
    }
    // An edited block keeps its id and type; its spans no longer fit and are dropped.
    const json::Object edited = EditorPane::documentFor({"Title", "new text", "tail"}, before);
    const json::Object& p = blockIn(edited, "p");
    EXPECT_EQ(json::getString(p, "type"), "paragraph");
    EXPECT_TRUE(p.at("content").as_object().at("spans").as_array().empty());
    // An empty line is stored as the empty-paragraph mark.
    const json::Object cleared = EditorPane::documentFor({""}, before);
    EXPECT_EQ(json::getString(blockIn(cleared, idsOf(cleared).first()).at("content").as_object(), "text"), QString(QChar(0x200B)));
}
