#include "services/agent_api/mcp/mcp_canvas_generation.h"

#include "core/layout/layout_factory.h"
#include "core/layout/layout_types.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <limits>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("canvas");
const QStringList kAllTypes = {QStringLiteral("text"), QStringLiteral("note_ref"), QStringLiteral("group"),
                               QStringLiteral("image"), QStringLiteral("web_embed")};
const char* const kClusterColors[] = {"#D0DEF0", "#D0E8D0", "#F0E8D0", "#E0D0F0", "#F5D0D0", "#D0F0E8"};
const char* const kNodeColors[] = {"#D0DEF0", "#D0E8D0", "#F0E8D0", "#E0D0F0",
                                   "#F5D0D0", "#D0F0E8", "#F0DFC0", "#E8E0F0"};

json::Object refusal(const QString& text, int status) {
    return json::Object{{"error", json::str(text)}, {"status", status}};
}

// A member's text form: strings as they are, numbers and booleans written out, others empty.
QString textOf(const json::Value* v) {
    if (!v || v->is_null()) return {};
    if (v->is_string()) return json::toQString(v->get_string());
    if (v->is_object() || v->is_array()) return json::write(*v);
    return json::write(*v);
}

std::optional<QString> textMember(const json::Object& o, std::string_view key) {
    const json::Value* v = o.if_contains(key);
    if (!v || v->is_null()) return std::nullopt;
    return textOf(v);
}

QString lowerText(const json::Object& o, std::string_view key) { return textMember(o, key).value_or(QString()).toLower(); }

QString decimal(double v) {
    QString s = QString::number(v, 'f', 1);
    return s;
}

json::Object exampleAnswer(bool zh) {
    auto node = [](const char* id, const char* type, const QString& label) {
        json::Object n;
        n["id"] = id;
        n["type"] = type;
        n["label"] = json::str(label);
        return n;
    };
    json::Array nodes;
    json::Object hub = node("1", "text", zh ? QStringLiteral("主题") : QStringLiteral("Topic"));
    hub["emphasis"] = "hub";
    nodes.emplace_back(std::move(hub));
    json::Object group = node("g1", "group", zh ? QStringLiteral("分组 A") : QStringLiteral("Cluster A"));
    group["children"] = json::Array{"2", "3"};
    nodes.emplace_back(std::move(group));
    json::Object idea = node("2", "text", zh ? QStringLiteral("想法") : QStringLiteral("Idea"));
    idea["emphasis"] = "pillar";
    nodes.emplace_back(std::move(idea));
    json::Object image = node("img1", "image", zh ? QStringLiteral("系统架构图") : QStringLiteral("Architecture diagram"));
    image["placeholder_query"] = "system architecture";
    nodes.emplace_back(std::move(image));
    json::Object web = node("web1", "web_embed", zh ? QStringLiteral("参考资料") : QStringLiteral("Reference"));
    web["url"] = "https://example.com";
    nodes.emplace_back(std::move(web));
    json::Object edge;
    edge["from"] = "1";
    edge["to"] = "2";
    edge["weight"] = "strong";
    edge["kind"] = "derives";
    edge["label"] = json::str(zh ? QStringLiteral("包含") : QStringLiteral("includes"));
    json::Object o;
    o["kind"] = "concept_map";
    o["nodes"] = std::move(nodes);
    o["edges"] = json::Array{std::move(edge)};
    return o;
}

QString stripFence(QString text) {
    text = text.trimmed();
    if (!text.startsWith(QLatin1String("```"))) return text;
    static const QRegularExpression lead(QStringLiteral("^```\\w*\\n?"));
    static const QRegularExpression trail(QStringLiteral("\\n?```$"));
    text.remove(lead);
    text.remove(trail);
    return text;
}

json::Array lowerCasedList(const json::Object& o, std::string_view key) {
    json::Array out;
    const json::Value* v = o.if_contains(key);
    if (!v || !v->is_array()) return out;
    for (const json::Value& item : v->get_array())
        out.emplace_back(item.is_object() ? json::Value(agentApiLowerCaseMapKeys(item.get_object())) : json::Value(json::Object()));
    return out;
}

struct Attempt {
    json::Array answerNodes, answerEdges;
    QString kind;
    QList<json::Object> nodes;
    QList<json::Object> edges;
};

}  // namespace

double McpCanvasOptions::densityFactor() const {
    if (density == QLatin1String("sparse")) return 1.0;
    if (density == QLatin1String("normal")) return 1.2;
    return 1.5;
}

int McpCanvasOptions::targetEdges() const { return int(std::ceil(nodeCount * densityFactor() - 1e-9)); }

McpCanvasOptions McpCanvasOptions::read(const json::Object& a) {
    McpCanvasOptions o;
    o.topic = json::optString(a, "topic").value_or(QString());
    if (const json::Array* ids = json::optArray(a, "noteIds")) o.noteIds = json::toStringList(*ids, "noteIds");
    o.searchQuery = json::optString(a, "searchQuery");
    o.nodeCount = int(std::clamp<std::int64_t>(json::optInt(a, "nodeCount").value_or(8), 4, 20));
    o.chinese = json::optString(a, "locale").value_or(QString()) == QLatin1String("zh");
    const QString label = json::optString(a, "edgeLabelStyle").value_or(QStringLiteral("minimal")).toLower();
    o.edgeLabelStyle = QStringList{"none", "minimal", "short", "verbose"}.contains(label) ? label
                                                                                        : QStringLiteral("minimal");
    const QString density = json::optString(a, "densityHint").value_or(QStringLiteral("dense")).toLower();
    o.density = QStringList{"sparse", "normal", "dense"}.contains(density) ? density : QStringLiteral("dense");
    if (const json::Array* types = json::optArray(a, "nodeTypes"))
        for (const json::Value& t : *types) {
            if (!t.is_string()) continue;
            const QString name = json::toQString(t.get_string()).toLower();
            if (kAllTypes.contains(name) && !o.nodeTypes.contains(name)) o.nodeTypes << name;
        }
    if (o.nodeTypes.isEmpty()) o.nodeTypes = kAllTypes;
    o.clusterHint = 4;
    if (const json::Value* c = a.if_contains("clusterHint")) {
        if (const std::optional<double> n = json::numberValue(*c); n && std::isfinite(*n))
            o.clusterHint = int(std::clamp(std::trunc(*n), 0.0, 10.0));
    }
    o.enableEmphasis = json::optBool(a, "enableEmphasis").value_or(true);
    if (auto id = json::optString(a, "noteId"); id && !id->isEmpty()) o.noteId = *id;
    return o;
}

json::Object agentApiLowerCaseMapKeys(const json::Object& o) {
    json::Object out;
    for (const auto& [key, value] : o) {
        const std::string lower = json::toQString(key).toLower().toStdString();
        out.erase(lower);  // the later key wins, at its own place
        out[lower] = value;
    }
    return out;
}

QString buildCanvasV2SystemPrompt(const QStringList& allowed, int nodeCount, int clusterCount,
                                  const QString& labelStyle, bool emphasis, bool zh, double factor, int target,
                                  const QString& notesSection) {
    const QString example = QString::fromUtf8(json::writeIndentedUtf8(exampleAnswer(zh), 2));
    QStringList quoted;
    for (const QString& t : allowed) quoted << QLatin1Char('"') + t + QLatin1Char('"');
    const QString types = quoted.join(QStringLiteral(", "));
    const QString n = QString::number(nodeCount);
    QString p;
    if (!zh) {
        p += QStringLiteral("You are a canvas content generator. Given a topic, produce a fully connected, visually rich "
                            "knowledge map.\nReturn ONLY valid JSON, no extra text:\n");
        p += example;
        p += QStringLiteral("\n\nREQUIREMENTS:\n\n1. Node count: about ") + n + QStringLiteral(" nodes total.");
        p += QStringLiteral("\n\n2. Node types — use the full palette (allowed set: [") + types +
             QStringLiteral("]):\n   - \"text\": ordinary concept (use most often)\n   - \"note_ref\": reference an "
                            "existing knowledge base note (only when its id is in the provided list)\n");
        if (allowed.contains(QStringLiteral("group")))
            p += QStringLiteral("   - \"group\": cluster ") + QString::number(clusterCount) +
                 QStringLiteral(" groups, each grouping 2-5 related children via \"children\" array\n");
        if (allowed.contains(QStringLiteral("image")))
            p += QStringLiteral("   - \"image\": placeholder for a diagram/screenshot, set \"placeholder_query\" to 3-5 "
                                "search terms\n");
        if (allowed.contains(QStringLiteral("web_embed")))
            p += QStringLiteral("   - \"web_embed\": external reference, set \"url\" to a real reputable source URL\n");
        p += QStringLiteral("   Mix at least 3 types in the output (don't make all nodes \"text\").\n");
        if (emphasis)
            p += QStringLiteral("\n3. Emphasis — assign each node:\n   - \"hub\": exactly 1 central node\n   - \"pillar\": "
                                "3-5 main sub-pillars connected to hub\n   - \"normal\": most other nodes (default)\n   - "
                                "\"detail\": leaf-level details\n");
        p += QStringLiteral("\n4. Edge density: aim for AT LEAST ") + QString::number(target) +
             QStringLiteral(" edges (= ceil(nodeCount * ") + decimal(factor) +
             QStringLiteral(")).\n   Cross-cutting connections between pillars are required to avoid pure tree "
                            "shapes.\n\n");
        p += QStringLiteral("5. Edge labels — style is \"") + labelStyle +
             QStringLiteral("\":\n   - \"none\": omit \"label\" entirely\n   - \"minimal\": ONLY label edges from the hub "
                            "node, 1-3 words each\n   - \"short\": label every edge, 1-4 words\n   - \"verbose\": "
                            "detailed phrases (legacy behavior)");
        p += QStringLiteral(
            "\n\n6. Edge semantics — assign each edge:\n   - \"weight\": \"strong\" (defining relations) | \"normal\" "
            "(default) | \"weak\" (loose associations)\n   - \"kind\": \"cause\" (A causes B) | \"derives\" (A is part "
            "of/derived from B) | \"related\" (peers) | \"contrast\" (opposites)\n\n7. Top-level \"kind\" — semantic "
            "intent for layout:\n   - \"mindmap\" / \"hierarchy\": tree-shaped\n   - \"workflow\" / \"process\" / "
            "\"sequence\": step sequence\n   - \"concept_map\" / \"network\" / \"relationships\": many-to-many "
            "(RECOMMENDED for rich maps)\n\n8. Edge direction: from = parent/upstream/source, to = "
            "child/downstream/target.\n\n9. Connectivity: every node MUST be reachable; no isolated subgraphs.");
    } else {
        p += QStringLiteral("你是画板内容生成器。给定一个主题，生成信息丰富、视觉饱满的知识图。\n严格返回 JSON 格式，不要附加其他文字：\n");
        p += example;
        p += QStringLiteral("\n\n要求：\n\n1. 节点总数 ≈ ") + n + QStringLiteral("。");
        p += QStringLiteral("\n\n2. 节点类型 — 充分用上多样性（允许集合：[") + types +
             QStringLiteral("]）：\n   - \"text\": 普通概念（最常用）\n   - \"note_ref\": 引用知识库笔记（仅当 id 在下方提供的列表中时使用）\n");
        if (allowed.contains(QStringLiteral("group")))
            p += QStringLiteral("   - \"group\": ") + QString::number(clusterCount) +
                 QStringLiteral(" 个分组节点，每组用 \"children\" 数组列出 2-5 个相关子节点的 id\n");
        if (allowed.contains(QStringLiteral("image")))
            p += QStringLiteral("   - \"image\": 图/截图占位，\"placeholder_query\" 给 3-5 个搜索关键词\n");
        if (allowed.contains(QStringLiteral("web_embed")))
            p += QStringLiteral("   - \"web_embed\": 外部网页引用，\"url\" 给一个真实可信的 URL\n");
        p += QStringLiteral("   每次输出至少混合 3 种类型（不要全是 \"text\"）。\n");
        if (emphasis)
            p += QStringLiteral("\n3. emphasis 字段（节点重要性分层）：\n   - \"hub\": 恰好 1 个核心节点\n   - \"pillar\": 3-5 "
                                "个主要支柱节点（连到 hub）\n   - \"normal\": 其余大部分节点（默认）\n   - \"detail\": 叶子层细节\n");
        p += QStringLiteral("\n4. 边密度：至少要有 ") + QString::number(target) + QStringLiteral(" 条 edges（≈ 节点数 × ") +
             decimal(factor) + QStringLiteral("）。\n   pillar 之间需要有横向连接，避免成纯树状。\n\n");
        p += QStringLiteral("5. edges 的 \"label\" 字段啰嗦度（edgeLabelStyle = \"") + labelStyle +
             QStringLiteral("\"）：\n   - \"none\": 完全不写 label\n   - \"minimal\": 仅 hub 节点出去的边带 label，每条 1-3 字\n   - "
                            "\"short\": 每条边都带 label，1-4 字\n   - \"verbose\": 详细短语（旧风格）");
        p += QStringLiteral(
            "\n\n6. 边语义 — 每条边都给：\n   - \"weight\": \"strong\"（关键关系） / \"normal\"（默认） / \"weak\"（弱关联）\n   - "
            "\"kind\": \"cause\"（A 导致 B） / \"derives\"（A 是 B 的一部分） / \"related\"（同级关联） / \"contrast\"（对比）\n\n7. "
            "顶层 \"kind\" 字段 — 排版意图：\n   · \"mindmap\" / \"hierarchy\" — 树状\n   · \"workflow\" / \"process\" / "
            "\"sequence\" — 步骤序列\n   · \"concept_map\" / \"network\" / \"relationships\" — 多对多（**信息丰富的图首选**）\n\n8. "
            "边方向：from = 父/上游/起点，to = 子/下游/终点。\n\n9. 连通性：每个节点必须可达，不能有孤立子图。");
    }
    p += notesSection;
    return p;
}

QHash<QString, QString> assignCanvasV2ClusterColors(const json::Array& nodes) {
    QHash<QString, QString> colors;
    int groups = 0;
    for (const json::Value& v : nodes) {
        if (!v.is_object()) continue;
        const json::Object& node = v.get_object();
        if (lowerText(node, "type") != QLatin1String("group")) continue;
        const QString color = QString::fromLatin1(kClusterColors[groups % 6]);
        ++groups;
        colors.insert(textMember(node, "id").value_or(QString()), color);
        if (const json::Value* children = node.if_contains("children"); children && children->is_array())
            for (const json::Value& child : children->get_array()) colors.insert(textOf(&child), color);
    }
    return colors;
}

json::Object styleCanvasV2Node(const std::optional<QString>& clusterColor, const QString& fallbackColor, int position,
                               bool isHub, const json::Object& node, const QString& newId,
                               const std::optional<McpCanvasReference>& reference) {
    const QString said = lowerText(node, "type");
    QString type = QStringLiteral("text");
    if (said == QLatin1String("note_ref") || (said.isEmpty() && reference)) type = QStringLiteral("note_ref");
    else if (said == QLatin1String("image") || said == QLatin1String("web_embed") || said == QLatin1String("group"))
        type = said;

    const std::optional<QString> emphasis = textMember(node, "emphasis");
    const QString e = emphasis.value_or(QString()).toLower();
    QString shape;
    double width = 200, height = 60;
    if (e == QLatin1String("hub") || (!emphasis && isHub)) {
        shape = QStringLiteral("hexagon");
        width = 220;
        height = 72;
    } else if (e == QLatin1String("pillar")) {
        shape = QStringLiteral("capsule");
        height = 64;
    } else if (e == QLatin1String("detail")) {
        shape = QStringLiteral("rect");
        width = 160;
        height = 48;
    } else {
        shape = position % 2 == 1 ? QStringLiteral("capsule") : QStringLiteral("rounded");
    }
    json::Object out;
    out["id"] = json::str(newId);
    out["type"] = json::str(type);
    out["x"] = 0.0;
    out["y"] = 0.0;
    out["width"] = width;
    out["height"] = height;
    out["color"] = json::str(clusterColor.value_or(fallbackColor));
    out["shape"] = json::str(shape);
    const QString label = textMember(node, "label").value_or(QString());
    auto sized = [&out](double w, double h, const char* s) {
        out["width"] = w;
        out["height"] = h;
        out["shape"] = s;
    };
    if (type == QLatin1String("note_ref")) {
        if (reference) {
            out["target_note_id"] = json::str(reference->noteId);
            out["target_title"] = json::str(reference->title);
        }
        sized(220, 80, "rounded");
    } else if (type == QLatin1String("image")) {
        out["placeholder_query"] = json::str(textMember(node, "placeholder_query").value_or(QString()));
        out["mime"] = json::str(textMember(node, "mime_hint").value_or(QStringLiteral("image/placeholder")));
        sized(240, 160, "rounded");
    } else if (type == QLatin1String("web_embed")) {
        out["url"] = json::str(textMember(node, "url").value_or(QString()));
        out["embed_title"] = json::str(label);
        sized(260, 100, "rounded");
    } else if (type == QLatin1String("group")) {
        out["label"] = json::str(label);
        const json::Value* children = node.if_contains("children");
        out["children"] = children && children->is_array() ? children->get_array() : json::Array();
        sized(320, 240, "rect");
    } else {
        out["text"] = json::str(label);
    }
    return out;
}

json::Object styleCanvasV2Edge(const QString& newId, const QString& labelStyle, const QString& fromId,
                               const std::optional<QString>& hubId, const json::Object& edge, const QString& toId) {
    QString weight = lowerText(edge, "weight");
    if (!edge.contains("weight") || edge.at("weight").is_null()) weight = QStringLiteral("normal");
    const QString kind = lowerText(edge, "kind");
    const QString arrow = lowerText(edge, "arrow");
    double width = weight == QLatin1String("strong") ? 3 : weight == QLatin1String("weak") ? 1 : 1.5;
    bool dashed = false;
    if (const json::Value* d = edge.if_contains("dashed"); d && d->is_bool()) dashed = d->get_bool();
    if (kind == QLatin1String("contrast")) dashed = true;
    if (kind == QLatin1String("derives")) width = std::max(width, 1.5);
    if (kind == QLatin1String("related") && (weight == QLatin1String("normal") || weight.isEmpty())) width = 1;
    QString label = textMember(edge, "label").value_or(QString());
    bool keep = !label.isEmpty() && labelStyle != QLatin1String("none");
    if (keep && labelStyle == QLatin1String("minimal"))
        keep = hubId && textMember(edge, "from").value_or(QString()) == *hubId;
    json::Object out;
    out["id"] = json::str(newId);
    out["from"] = json::str(fromId);
    out["to"] = json::str(toId);
    if (keep) out["label"] = json::str(label);
    out["stroke_width"] = width;
    if (dashed) out["dashed"] = true;
    if (QStringList{"forward", "backward", "both", "none"}.contains(arrow)) out["arrow_mode"] = json::str(arrow);
    return out;
}

namespace {

Attempt styleAnswer(const json::Object& answer, qint64 t, const QHash<QString, McpCanvasReference>& references,
                    const McpCanvasOptions& options) {
    Attempt a;
    a.answerNodes = lowerCasedList(answer, "nodes");
    a.answerEdges = lowerCasedList(answer, "edges");
    a.kind = textMember(answer, "kind").value_or(QString());

    // The hub: the id with the highest degree, the first to reach it on a tie.
    QHash<QString, int> degree;
    QStringList order;
    std::optional<QString> hub;
    int best = 0;
    for (const json::Value& v : a.answerEdges) {
        const json::Object& e = v.get_object();
        for (std::string_view end : {"from", "to"}) {
            const QString id = textMember(e, end).value_or(QString());
            const int d = ++degree[id];
            if (d > best) {
                best = d;
                hub = id;
            }
        }
    }
    const QHash<QString, QString> clusters = assignCanvasV2ClusterColors(a.answerNodes);
    QHash<QString, QString> newIds;
    for (int i = 0; i < int(a.answerNodes.size()); ++i) {
        const json::Object& node = a.answerNodes[size_t(i)].get_object();
        const QString answerId = textMember(node, "id").value_or(QString::number(i));
        const QString newId = QStringLiteral("n_") + QString::number(t + i);
        newIds.insert(answerId, newId);
        std::optional<QString> cluster;
        if (clusters.contains(answerId)) cluster = clusters.value(answerId);
        std::optional<McpCanvasReference> ref;
        if (references.contains(answerId)) ref = references.value(answerId);
        a.nodes << styleCanvasV2Node(cluster, QString::fromLatin1(kNodeColors[i % 8]), i, hub && *hub == answerId, node,
                                     newId, ref);
    }
    for (json::Object& node : a.nodes) {
        if (json::getString(node, "type") != QLatin1String("group")) continue;
        json::Array mapped;
        for (const json::Value& child : node.at("children").as_array()) {
            const QString c = textOf(&child);
            if (newIds.contains(c)) mapped.emplace_back(json::str(newIds.value(c)));
        }
        node["children"] = std::move(mapped);
    }
    for (int j = 0; j < int(a.answerEdges.size()); ++j) {
        const json::Object& edge = a.answerEdges[size_t(j)].get_object();
        const QString from = textMember(edge, "from").value_or(QString());
        const QString to = textMember(edge, "to").value_or(QString());
        if (!newIds.contains(from) || !newIds.contains(to)) continue;
        a.edges << styleCanvasV2Edge(QStringLiteral("e_") + QString::number(t + 1000 + j), options.edgeLabelStyle,
                                     newIds.value(from), hub, edge, newIds.value(to));
    }
    return a;
}

struct Placement {
    std::optional<LayoutResult> result;
    std::optional<IntentLayoutDecision> decision;
    CanvasIntent intent = CanvasIntent::unknown;
};

void placeOnGrid(QList<json::Object>& nodes) {
    for (int k = 0; k < nodes.size(); ++k) {
        nodes[k]["x"] = 200.0 * (k % 4);
        nodes[k]["y"] = 150.0 * (k / 4);
    }
}

Placement layOut(Attempt& a) {
    Placement p;
    try {
        p.intent = IntentLayoutRouter::parseIntent(a.kind);
        LayoutInput input;
        for (const json::Object& n : a.nodes) {
            LayoutNode ln;
            ln.id = json::getString(n, "id");
            ln.label = json::optString(n, "text").value_or(json::optString(n, "target_title").value_or(QString()));
            ln.width = json::getDouble(n, "width");
            ln.height = json::getDouble(n, "height");
            input.nodes << ln;
        }
        for (const json::Object& e : a.edges)
            input.edges << LayoutRawEdge{json::getString(e, "from"), json::getString(e, "to"), EdgeKind::manual};
        p.decision = IntentLayoutRouter::pick(p.intent, input);
        log::info(kTag, p.decision->layoutReason);
        std::optional<LayoutResult> initial;
        if (p.decision->algorithm == LayoutAlgorithm::forceDirected) {
            LayoutResult grid;
            for (int k = 0; k < input.nodes.size(); ++k)
                grid.positions.insert(input.nodes[k].id, QPointF(220.0 * (k % 4), 160.0 * (k / 4)));
            initial = grid;
        }
        const LayoutEngineResolution engine = LayoutFactory::resolve(p.decision->algorithm, input, initial);
        p.result = engine.engine->compute(input);
        for (json::Object& n : a.nodes) {
            const QString id = json::getString(n, "id");
            if (!p.result->positions.contains(id)) continue;
            const QPointF c = p.result->positions.value(id);
            n["x"] = c.x() - json::getDouble(n, "width") / 2;
            n["y"] = c.y() - json::getDouble(n, "height") / 2;
        }
        const int swapped =
            IntentLayoutRouter::normalizeEdgeOrientation(a.edges, p.result->positions, p.decision->algorithm);
        if (swapped > 0) log::info(kTag, QStringLiteral("normalized %1 edge(s) direction").arg(swapped));
        QHash<QString, QList<QPointF>> routes;
        for (const LayoutRoutedEdge& r : p.result->routedEdges)
            if (!r.points.isEmpty()) routes.insert(r.from + QStringLiteral("→") + r.to, r.points);
        for (json::Object& e : a.edges) {
            const QString from = json::getString(e, "from"), to = json::getString(e, "to");
            QList<QPointF> points = routes.value(from + QStringLiteral("→") + to);
            if (points.isEmpty()) {
                points = routes.value(to + QStringLiteral("→") + from);
                std::reverse(points.begin(), points.end());
            }
            if (points.isEmpty()) continue;
            json::Array list;
            for (const QPointF& pt : points) list.emplace_back(json::Array{pt.x(), pt.y()});
            e["waypoints"] = std::move(list);
        }
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("layout pipeline failed, falling back to grid: ") + errorText(e));
        placeOnGrid(a.nodes);
    }
    return p;
}

json::Object viewportFor(const Placement& p, const QList<json::Object>& nodes) {
    double zoom = 1, x = 0, y = 0;
    if (p.result && !p.result->positions.isEmpty() && !nodes.isEmpty()) {
        double minX = std::numeric_limits<double>::infinity(), minY = minX;
        double maxX = -minX, maxY = -minX;
        for (const json::Object& n : nodes) {
            const double nx = json::getDouble(n, "x"), ny = json::getDouble(n, "y");
            minX = std::min(minX, nx);
            minY = std::min(minY, ny);
            maxX = std::max(maxX, nx + json::getDouble(n, "width"));
            maxY = std::max(maxY, ny + json::getDouble(n, "height"));
        }
        const double w = maxX - minX, h = maxY - minY;
        if (std::isfinite(minX) && std::isfinite(minY) && std::isfinite(maxX) && std::isfinite(maxY) && w > 0 &&
            h > 0) {
            zoom = std::clamp(std::min(1200 / (w + 160), 800 / (h + 160)), 0.5, 1.5);
            x = 80 - minX;
            y = 80 - minY;
        }
    }
    return json::Object{{"x", x}, {"y", y}, {"zoom", zoom}};
}

}  // namespace

QCoro::Task<json::Object> generateMcpCanvas(json::Object arguments, McpCanvasDeps deps) {
    if (!deps.aiConfigured || !deps.aiConfigured()) co_return refusal(QStringLiteral("AI provider is not configured"), 503);
    const std::optional<QString> rawTopic = json::optString(arguments, "topic");
    const QString topic = rawTopic.value_or(QString()).trimmed();
    if (topic.isEmpty()) co_return refusal(QStringLiteral("topic is required"), 400);
    const McpCanvasOptions o = McpCanvasOptions::read(arguments);

    QStringList ids = o.noteIds;
    const QString query = o.searchQuery.value_or(QString()).trimmed();
    if (!query.isEmpty()) {
        ids.removeDuplicates();
        if (deps.search)
            for (const QString& id : deps.search(query, 6))
                if (!ids.contains(id)) ids << id;
        if (deps.semanticSearch) {
            try {
                const std::optional<QStringList> found = co_await deps.semanticSearch(query, 6, 0.3);
                if (found)
                    for (const QString& id : *found)
                        if (!ids.contains(id)) ids << id;
            } catch (const std::exception& e) {
                log::swallowed(kTag, QStringLiteral("semantic search"), e);
            }
        }
        if (ids.size() > 10) ids = ids.mid(0, 10);
    }

    QHash<QString, McpCanvasReference> references;
    QStringList lines;
    for (int i = 0; i < ids.size(); ++i) {
        const QString title = (deps.title ? deps.title(ids[i]) : std::nullopt).value_or(ids[i]);
        QString content = deps.plainText ? deps.plainText(ids[i]) : QString();
        if (content.size() > 500) content = content.left(500) + QStringLiteral("...");
        QString line = QStringLiteral("- \"") + title + QStringLiteral("\" (id: \"nr_") + QString::number(i) +
                       QStringLiteral("\")");
        if (!content.isEmpty()) line += QStringLiteral("\n  Content: ") + content;
        lines << line;
        references.insert(QStringLiteral("nr_") + QString::number(i), McpCanvasReference{ids[i], title});
    }
    QString notesSection;
    if (!lines.isEmpty()) {
        notesSection = o.chinese ? QStringLiteral("\n\n请将以下笔记作为关键节点纳入画板（使用指定 id）。根据每篇笔记的实际内容判断它们之间的关系：\n") +
                                       lines.join(QLatin1Char('\n')) + QStringLiteral("\n这些笔记节点的 label 就用它们的标题。")
                                 : QStringLiteral("\n\nInclude these notes as key nodes (use the specified ids). Analyze "
                                                  "each note's content to determine real relationships:\n") +
                                       lines.join(QLatin1Char('\n')) + QStringLiteral("\nUse their titles as node labels.");
    }
    const QString prompt = buildCanvasV2SystemPrompt(o.nodeTypes, o.nodeCount, o.clusterHint, o.edgeLabelStyle,
                                                     o.enableEmphasis, o.chinese, o.densityFactor(), o.targetEdges(),
                                                     notesSection);
    const qint64 t = deps.nowUs();
    json::Object result;
    try {
        Attempt attempt;
        QString system = prompt;
        for (int round = 0; round < 2; ++round) {
            AiRequest request;
            request.systemPrompt = system;
            request.userPrompt = topic;
            request.temperature = 0.7;
            request.maxOutputTokens = 2000;
            request.jsonResponse = true;
            request.kind = QStringLiteral("mcp_canvas");
            const AiResult answer = co_await deps.complete(request);
            const json::Value parsed = json::parse(stripFence(answer.content));
            if (!parsed.is_object()) throw FormatError(QStringLiteral("the answer is not a JSON object"));
            attempt = styleAnswer(agentApiLowerCaseMapKeys(parsed.get_object()), t, references, o);
            if (attempt.edges.size() >= o.targetEdges() || round == 1) break;
            log::info(kTag, QStringLiteral("density too low (%1 < %2), retrying once")
                                .arg(attempt.edges.size())
                                .arg(o.targetEdges()));
            system = prompt + QStringLiteral("\n\nIMPORTANT: your previous attempt produced only ") +
                     QString::number(attempt.edges.size()) + QStringLiteral(" edges, but the target is at least ") +
                     QString::number(o.targetEdges()) +
                     QStringLiteral(". Add more cross-cutting connections between pillars and detail nodes — the graph "
                                    "should look richly interconnected, not a tree.");
        }
        const Placement placed = layOut(attempt);
        json::Array nodes, edges;
        for (const json::Object& n : attempt.nodes) nodes.emplace_back(n);
        for (const json::Object& e : attempt.edges) edges.emplace_back(e);
        json::Object board;
        board["version"] = 1;
        board["nodes"] = std::move(nodes);
        board["edges"] = std::move(edges);
        board["viewport"] = viewportFor(placed, attempt.nodes);

        result["nodes"] = attempt.answerNodes;
        result["edges"] = attempt.answerEdges;
        result["topic"] = json::str(*rawTopic);
        result["nodeCount"] = std::int64_t(attempt.answerNodes.size());
        result["edgeCount"] = std::int64_t(attempt.answerEdges.size());
        result["layoutIntent"] = json::str(canvasIntentName(placed.intent));
        if (placed.decision) {
            result["layoutApplied"] = json::str(layoutAlgorithmName(placed.decision->algorithm));
            result["layoutReason"] = json::str(placed.decision->layoutReason);
        }
        if (o.noteId) {
            result["noteId"] = json::str(*o.noteId);
            std::optional<json::Object> document;
            try {
                document = co_await deps.readDocument(*o.noteId);
            } catch (const std::exception& e) {
                log::swallowed(kTag, QStringLiteral("read the note"), e);
            }
            if (!document) {
                result["written"] = false;
                result["writeError"] = json::str(QStringLiteral("Could not read Primary JSON for note ") + *o.noteId);
            } else {
                json::Object doc;
                if (const json::Object* d = json::optObject(*document, "doc")) doc = *d;
                json::Array root;
                if (const json::Array* r = json::optArray(doc, "root")) root = *r;
                json::Object blocks;
                if (const json::Object* b = json::optObject(doc, "blocks")) blocks = *b;
                const QString id = QStringLiteral("b_canvas_") + QString::number(t);
                const QString trail = QStringLiteral("b_canvas_trail_") + QString::number(t);
                root.emplace_back(json::str(id));
                root.emplace_back(json::str(trail));
                blocks[id.toStdString()] = json::Object{
                    {"id", json::str(id)}, {"type", "canvas"}, {"content", json::Object{{"canvas_data", board}}}};
                blocks[trail.toStdString()] =
                    json::Object{{"id", json::str(trail)}, {"type", "paragraph"}, {"content", json::Object{{"text", ""}}}};
                doc["root"] = std::move(root);
                doc["blocks"] = std::move(blocks);
                (*document)["doc"] = std::move(doc);
                if (json::Value* meta = document->if_contains("meta"); meta && meta->is_object())
                    meta->get_object()["updated_at"] = std::int64_t(t / 1000);
                co_await deps.writeDocument(*o.noteId, std::move(*document));
                result["written"] = true;
            }
        }
    } catch (const AiProviderException& e) {
        co_return refusal(e.message(), e.statusCode().value_or(500));
    } catch (const std::exception& e) {
        co_return refusal(QStringLiteral("Canvas generation failed: ") + errorText(e), 500);
    }
    co_return result;
}

}  // namespace skerrow
