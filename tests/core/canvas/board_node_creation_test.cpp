#include "core/canvas/board_node_creation.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {
CanvasData boardWith(int count) {
    CanvasData d;
    for (int i = 0; i < count; ++i) {
        CanvasNode n;
        n.id = QStringLiteral("n%1").arg(i);
        d.nodes.push_back(n);
    }
    return d;
}
}  // namespace

TEST(BoardNodeCreationTest, NodeLimit) {
    using Create = std::function<std::optional<QString>(CanvasData&, BoardEditState&)>;
    const std::vector<std::pair<const char*, Create>> entries = {
        {"text", [](CanvasData& d, BoardEditState& s) { return BoardNodeCreation::createTextNode(d, s, {}); }},
        {"group", [](CanvasData& d, BoardEditState& s) { return BoardNodeCreation::createGroupNode(d, s, {}); }},
        {"note", [](CanvasData& d, BoardEditState& s) { return BoardNodeCreation::createNoteRefNode(d, s, {}, {}, {}); }},
        {"drop", [](CanvasData& d, BoardEditState& s) { return BoardNodeCreation::createNoteRefFromDrop(d, s, {}, "id", "T"); }},
        {"file", [](CanvasData& d, BoardEditState& s) { return BoardNodeCreation::createFileNode(d, s, {}, "r", "a.pdf"); }},
        {"web", [](CanvasData& d, BoardEditState& s) { return BoardNodeCreation::createWebEmbedNode(d, s, {}, QUrl("https://a.b")); }},
    };
    for (const auto& [name, create] : entries) {
        SCOPED_TRACE(name);
        CanvasData full = boardWith(200);
        BoardEditState state;
        EXPECT_FALSE(create(full, state));
        EXPECT_EQ(full.nodes.size(), 200);
        CanvasData almost = boardWith(199);
        EXPECT_TRUE(create(almost, state));
        EXPECT_EQ(almost.nodes.size(), 200);
        EXPECT_FALSE(create(almost, state));
    }
}

TEST(BoardNodeCreationTest, TextCardSizeSelectionAndEditing) {
    CanvasData d;
    BoardEditState state;
    const QString first = *BoardNodeCreation::createTextNode(d, state, {100, 100});
    EXPECT_EQ(d.nodes[0].bounds(), QRectF(30, 78, 140, 44));
    EXPECT_EQ(state.selectedIds, QSet<QString>{first});
    EXPECT_EQ(state.editingNodeId, first);
    EXPECT_TRUE(first.startsWith("n_"));
    state.lastResizeSize = QSizeF(300, 60);
    state.lastAppliedColor = "#ff0000";
    const QString second = *BoardNodeCreation::createTextNode(d, state, {0, 0});
    EXPECT_NE(first, second);
    EXPECT_EQ(d.nodes[1].bounds(), QRectF(-150, -30, 300, 60));
    EXPECT_EQ(d.nodes[1].color, "#ff0000");
    EXPECT_EQ(d.nodes[1].text, "");

    BoardNodeCreation::createGroupNode(d, state, {0, 0});
    EXPECT_FALSE(state.editingNodeId);
    EXPECT_EQ(d.nodes[2].bounds().size(), QSizeF(400, 300));
    BoardNodeCreation::createNoteRefNode(d, state, {0, 0}, std::nullopt, std::nullopt);
    EXPECT_EQ(d.nodes[3].type, "note_ref");
    EXPECT_EQ(d.nodes[3].bounds().size(), QSizeF(220, 140));
    EXPECT_FALSE(d.nodes[3].targetNoteId);
    state.readOnly = true;
    EXPECT_FALSE(BoardNodeCreation::createNoteRefFromDrop(d, state, {}, "x", "X"));
}

TEST(BoardNodeCreationTest, WebAddresses) {
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"example.org/a", "https://example.org/a"},
        {"  http://example.org ", "http://example.org"},
        // The scheme is compared case-sensitively: capitals get "https://" in front.
        {"HTTPS://example.org", QUrl("https://HTTPS://example.org").toString()},
        {"", std::nullopt},
        {"https://", std::nullopt},
        {"https://exa mple.org", std::nullopt},
    };
    for (const auto& [typed, want] : cases) {
        const auto url = BoardNodeCreation::webAddressFromInput(typed);
        EXPECT_EQ(url.has_value(), want.has_value()) << typed.toStdString();
        if (url && want) {
            EXPECT_EQ(url->toString(), *want);
        }
    }
    CanvasData d;
    BoardEditState state;
    state.editingNodeId = "other";
    BoardNodeCreation::createWebEmbedNode(d, state, {150, 90}, QUrl("https://example.org/x"));
    EXPECT_EQ(d.nodes[0].bounds(), QRectF(0, 0, 300, 180));
    EXPECT_EQ(d.nodes[0].embedTitle, "example.org");
    EXPECT_EQ(d.nodes[0].embedSiteName, "example.org");
    EXPECT_EQ(state.editingNodeId, "other");
}

TEST(BoardNodeCreationTest, MimeFromPath) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"A.PDF", "application/pdf"},   {"x.jpeg", "image/jpeg"}, {"x.pptx", "application/vnd.ms-powerpoint"},
        {"x.md", "text/markdown"},      {"x", "application/octet-stream"}, {"x.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    };
    for (const auto& [path, mime] : cases) EXPECT_EQ(BoardNodeCreation::guessMimeFromPath(path), mime);
    CanvasData d;
    BoardEditState state;
    BoardNodeCreation::createFileNode(d, state, {}, "res", "/tmp/Report.PDF");
    EXPECT_EQ(d.nodes[0].type, "image");
    EXPECT_EQ(d.nodes[0].mime, "application/pdf");
    EXPECT_EQ(d.nodes[0].bounds().size(), QSizeF(240, 180));
}
