#include "core/layout/layout_types.h"

#include "utils/errors.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {
LayoutInput graph(const QStringList& ids, const QList<std::pair<QString, QString>>& edges) {
    LayoutInput in;
    for (const auto& id : ids) in.nodes.push_back({id, id, 100, 40, {}});
    for (const auto& [f, t] : edges) in.edges.push_back({f, t, EdgeKind::manual});
    return in;
}
}  // namespace

TEST(TopologyDetectorTest, Kinds) {
    struct Case {
        const char* name;
        LayoutInput input;
        TopologyKind kind;
        QStringList roots;
        int components;
        bool cycle;
    };
    const std::vector<Case> cases = {
        {"empty", graph({}, {}), TopologyKind::empty, {}, 0, false},
        {"one node", graph({"a"}, {}), TopologyKind::tree, {"a"}, 1, false},
        {"two loose", graph({"a", "b"}, {}), TopologyKind::dag, {"a", "b"}, 2, false},
        {"two parents", graph({"a", "b", "c"}, {{"a", "c"}, {"b", "c"}}), TopologyKind::dag, {"a", "b"}, 1, false},
        {"repeated edge", graph({"a", "b"}, {{"a", "b"}, {"a", "b"}}), TopologyKind::dag, {"a"}, 1, false},
        {"self edge", graph({"a"}, {{"a", "a"}}), TopologyKind::cyclic, {"a"}, 1, true},
        {"missing end", graph({"a"}, {{"a", "zz"}}), TopologyKind::tree, {"a"}, 1, false},
        {"cycle", graph({"a", "b", "c"}, {{"a", "b"}, {"b", "c"}, {"c", "a"}}), TopologyKind::cyclic, {}, 1, true},
        {"chain", graph({"a", "b", "c"}, {{"a", "b"}, {"b", "c"}}), TopologyKind::tree, {"a"}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TopologyAnalysis a = TopologyDetector::analyze(c.input);
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.rootIds, c.roots);
        EXPECT_EQ(a.componentCount, c.components);
        EXPECT_EQ(a.hasCycle, c.cycle);
    }
}

TEST(IntentLayoutRouterTest, ParseIntent) {
    const std::vector<std::pair<std::optional<QString>, CanvasIntent>> cases = {
        {std::nullopt, CanvasIntent::unknown},       {"  MIND-MAP ", CanvasIntent::mindmap},
        {"org chart", CanvasIntent::orgChart},       {"relationship", CanvasIntent::relationships},
        {"flow chart", CanvasIntent::flowchart},     {"concept - map", CanvasIntent::conceptMap},
        {QString::fromUtf8("思维导图"), CanvasIntent::unknown}, {"timeline", CanvasIntent::timeline},
    };
    for (const auto& [text, intent] : cases) EXPECT_EQ(IntentLayoutRouter::parseIntent(text), intent) << text.value_or("none").toStdString();
}

TEST(IntentLayoutRouterTest, Pick) {
    const LayoutInput tree = graph({"a", "b"}, {{"a", "b"}});
    const LayoutInput dag = graph({"a", "b", "c"}, {{"a", "c"}, {"b", "c"}});
    const LayoutInput cyclic = graph({"a", "b"}, {{"a", "b"}, {"b", "a"}});
    struct Case {
        CanvasIntent intent;
        LayoutInput input;
        LayoutAlgorithm algorithm;
        QString reason;
    };
    const std::vector<Case> cases = {
        {CanvasIntent::mindmap, graph({}, {}), LayoutAlgorithm::autoSelect, QString::fromUtf8("empty graph → auto")},
        {CanvasIntent::diagram, cyclic, LayoutAlgorithm::forceDirected,
         QString::fromUtf8("intent=diagram, topology=cyclic → forceDirected (topology override)")},
        {CanvasIntent::timeline, tree, LayoutAlgorithm::layered, QString::fromUtf8("intent=timeline, topology=tree → layered")},
        {CanvasIntent::network, tree, LayoutAlgorithm::forceDirected,
         QString::fromUtf8("intent=network, topology=tree → forceDirected")},
        {CanvasIntent::orgChart, tree, LayoutAlgorithm::tree, QString::fromUtf8("intent=orgChart, topology=tree → tree")},
        {CanvasIntent::mindmap, dag, LayoutAlgorithm::layered,
         QString::fromUtf8("intent=mindmap, topology=dag → layered (topology override: tree engine requires pure tree)")},
        {CanvasIntent::unknown, dag, LayoutAlgorithm::autoSelect, QString::fromUtf8("intent=unknown, topology=dag → auto")},
    };
    for (const auto& c : cases) {
        const IntentLayoutDecision d = IntentLayoutRouter::pick(c.intent, c.input);
        EXPECT_EQ(d.algorithm, c.algorithm) << c.reason.toStdString();
        EXPECT_EQ(d.layoutReason, c.reason);
    }
}

TEST(IntentLayoutRouterTest, NormalizeEdgeOrientation) {
    const QHash<QString, QPointF> pos = {{"hi", {0, 0}}, {"lo", {0, 100}}, {"side", {50, 0}}};
    auto edges = [] {
        return QList<json::Object>{json::parseObject(R"({"from":"lo","to":"hi"})"),
                                   json::parseObject(R"({"from":"hi","to":"side"})"),
                                   json::parseObject(R"({"from":"hi","to":"gone"})")};
    };
    QList<json::Object> force = edges();
    EXPECT_EQ(IntentLayoutRouter::normalizeEdgeOrientation(force, pos, LayoutAlgorithm::forceDirected), 0);
    EXPECT_FALSE(force[0].contains("from_side"));

    QList<json::Object> layered = edges();
    EXPECT_EQ(IntentLayoutRouter::normalizeEdgeOrientation(layered, pos, LayoutAlgorithm::layered), 1);
    EXPECT_EQ(json::write(layered[0]), R"({"from":"hi","to":"lo","from_side":"bottom","to_side":"top"})");
    EXPECT_EQ(json::write(layered[1]), R"({"from":"hi","to":"side"})");
    EXPECT_EQ(json::write(layered[2]), R"({"from":"hi","to":"gone"})");

    QList<json::Object> bad{json::parseObject(R"({"from":1,"to":"hi"})")};
    EXPECT_THROW(IntentLayoutRouter::normalizeEdgeOrientation(bad, pos, LayoutAlgorithm::tree), TypeError);
}
