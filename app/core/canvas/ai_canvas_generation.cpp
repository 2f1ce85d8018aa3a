#include "core/canvas/ai_canvas_generation.h"

#include "core/layout/board_auto_layout.h"
#include "utils/errors.h"
#include "utils/json.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace skerrow {

namespace {

const char* const kNodeColors[8] = {"#D0DEF0", "#D0E8D0", "#F0E8D0", "#E0D0F0", "#F5D0D0", "#D0F0E8", "#F0DFC0", "#E8E0F0"};
const char* const kEdgeColors[8] = {"#8AAED0", "#8AC8A0", "#C8B880", "#B0A0D0", "#D0A0A0", "#80C8B8", "#C8B090", "#B8B0D0"};

// The text form of a member: strings as written, numbers in their JSON form, absent or null
// as nothing; any other type fails the whole answer.
std::optional<QString> textOf(const json::Object& o, std::string_view key) {
    const auto it = o.find(key);
    if (it == o.end() || it->value().is_null()) return std::nullopt;
    const json::Value& v = it->value();
    if (v.is_string()) return json::toQString(v.get_string());
    if (v.is_int64()) return QString::number(v.get_int64());
    if (v.is_uint64()) return QString::number(v.get_uint64());
    if (v.is_double()) return QString::number(v.get_double(), 'g', 17);
    throw TypeError(QStringLiteral("an answer value is neither text nor a number"));
}

const json::Array* listOf(const json::Object& o, std::string_view key) {
    const auto it = o.find(key);
    if (it == o.end() || it->value().is_null()) return nullptr;
    if (!it->value().is_array()) throw TypeError(QStringLiteral("an answer list is not a list"));
    return &it->value().get_array();
}

QString joined(const QStringList& lines) { return lines.join(QLatin1Char('\n')); }

}  // namespace

std::optional<AiCanvasResult> parseAiCanvasResponse(const QString& text) {
    try {
        QString body = text.trimmed();
        if (body.startsWith(QLatin1String("```"))) {
            static const QRegularExpression open(QStringLiteral("^```\\w*\\n?"));
            static const QRegularExpression close(QStringLiteral("\\n?```$"));
            body.remove(open);
            body.remove(close);
        }
        const json::Value value = json::parse(body);
        if (!value.is_object()) return std::nullopt;
        const json::Object& root = value.get_object();
        AiCanvasResult out;
        if (const json::Array* nodes = listOf(root, "nodes"))
            for (const json::Value& v : *nodes) {
                if (!v.is_object()) return std::nullopt;
                const json::Object& o = v.get_object();
                AiCanvasNode n{textOf(o, "id").value_or(QString()), textOf(o, "label").value_or(QString())};
                if (!n.id.isEmpty() && !n.label.isEmpty()) out.nodes.push_back(std::move(n));
            }
        if (const json::Array* edges = listOf(root, "edges"))
            for (const json::Value& v : *edges) {
                if (!v.is_object()) return std::nullopt;
                const json::Object& o = v.get_object();
                AiCanvasEdge e{textOf(o, "from").value_or(QString()), textOf(o, "to").value_or(QString()), textOf(o, "label")};
                if (!e.from.isEmpty() && !e.to.isEmpty()) out.edges.push_back(std::move(e));
            }
        if (out.nodes.isEmpty()) return std::nullopt;
        return out;
    } catch (...) {
        return std::nullopt;
    }
}

QStringList aiCanvasLabels(const CanvasData& board) {
    QStringList out;
    for (const CanvasNode& n : board.nodes)
        if (n.text && !n.text->trimmed().isEmpty()) out << n.text->trimmed();
    return out;
}

QString aiCanvasSystemPrompt(const QStringList& labels, bool chinese) {
    if (chinese) {
        QString base = joined({
            QString::fromUtf8("你是画板内容生成器。根据用户提供的主题，生成一个完整连通的结构图。"),
            QString::fromUtf8("严格返回 JSON 格式，不要附加其他文字："),
            QString::fromUtf8(R"({"nodes":[{"id":"1","label":"节点名称"}],"edges":[{"from":"1","to":"2","label":"关系描述"}]})"),
            QString::fromUtf8("要求："),
            QString::fromUtf8("- 节点 6-12 个，label 简短（2-8字）"),
            QString::fromUtf8("- 所有节点必须通过 edges 连成一个整体，不能有孤立的子图"),
            QString::fromUtf8("- edges 的 label 描述两个节点之间的具体关系"),
        });
        if (labels.isEmpty()) return base;
        return base + QStringLiteral("\n\n") + QString::fromUtf8("画板上已有以下节点：") +
               labels.join(QString::fromUtf8("、")) + QString::fromUtf8("。") + QLatin1Char('\n') +
               joined({
                   QString::fromUtf8("请生成与这些已有节点相关的新节点，并用 edges 将新节点与已有节点连接起来。"),
                   QString::fromUtf8(R"(已有节点的 id 使用 "e_" 前缀（如 "e_0", "e_1" ...，按上面列出的顺序）。)"),
                   QString::fromUtf8(R"(新节点的 id 使用数字（如 "1", "2" ...）。)"),
               });
    }
    QString base = joined({
        QStringLiteral("You are a canvas content generator. Given a topic, produce a fully connected structure diagram."),
        QStringLiteral("Return ONLY valid JSON, no extra text:"),
        QStringLiteral(R"({"nodes":[{"id":"1","label":"Node name"}],"edges":[{"from":"1","to":"2","label":"relationship"}]})"),
        QStringLiteral("Requirements:"),
        QStringLiteral("- 6-12 nodes with short labels (2-8 words)"),
        QString::fromUtf8("- All nodes MUST be connected as one graph \u2014 no isolated subgraphs"),
        QStringLiteral("- Edge labels describe the specific relationship between two nodes"),
    });
    if (labels.isEmpty()) return base;
    return base + QStringLiteral("\n\nThe canvas already has these nodes: ") + labels.join(QStringLiteral(", ")) +
           QStringLiteral(".\n") +
           joined({
               QStringLiteral("Generate new nodes related to these existing ones and create edges connecting them."),
               QStringLiteral(R"(Use "e_0", "e_1", ... as IDs for existing nodes (in the order listed above).)"),
               QStringLiteral(R"(Use "1", "2", ... as IDs for new nodes.)"),
           });
}

QString aiCanvasNodeColor(int index) { return QString::fromLatin1(kNodeColors[((index % 8) + 8) % 8]); }
QString aiCanvasEdgeColor(int index) { return QString::fromLatin1(kEdgeColors[((index % 8) + 8) % 8]); }

QString aiCanvasHub(const QList<std::pair<QString, QString>>& edgeEnds) {
    QHash<QString, int> degree;
    QString hub;
    int best = 0;
    for (const auto& [from, to] : edgeEnds)
        for (const QString& end : {from, to}) {
            const int d = ++degree[end];
            if (d > best) {
                best = d;
                hub = end;
            }
        }
    return hub;
}

namespace {
// An answer's text held to the board's text cap, never ending in half a surrogate pair.
QString withinTextCap(const QString& text) {
    if (text.size() <= kCanvasTextCap) return text;
    QString cut = text.left(kCanvasTextCap);
    if (cut.back().isHighSurrogate()) cut.chop(1);
    return cut;
}
}  // namespace

AiCanvasPlacement placeAiCanvasResult(CanvasData& board, const AiCanvasResult& answer, const QStringList& labels,
                                      QPointF anchor, qint64 t) {
    AiCanvasPlacement out;
    // More than 1000 answer edges would run into the joining ids: those then start behind them.
    auto joinBaseFor = [&](qint64 base) { return answer.edges.size() <= 1000 ? base + 2000 : base + 1000 + answer.edges.size(); };
    // The run's ids are made from t: moved on past any the board holds already.
    {
        QSet<QString> taken;
        for (const CanvasNode& n : board.nodes) taken.insert(n.id);
        for (const CanvasEdge& e : board.edges) taken.insert(e.id);
        auto clashes = [&](qint64 base) {
            for (qint64 i = 0; i < answer.nodes.size(); ++i)
                if (taken.contains(QStringLiteral("n_%1").arg(base + i))) return true;
            for (qint64 id = base + 1000; id < joinBaseFor(base) + 2 * kCanvasNodeLimit; ++id)
                if (taken.contains(QStringLiteral("e_%1").arg(id))) return true;
            return false;
        };
        while (!taken.isEmpty() && clashes(t)) t = joinBaseFor(t) + 2 * kCanvasNodeLimit;
    }

    QList<std::pair<QString, QString>> ends;
    for (const AiCanvasEdge& e : answer.edges) ends.push_back({e.from, e.to});
    const QString hub = aiCanvasHub(ends);

    // Answer ids and aliases to board ids, in the order they were entered.
    QHash<QString, QString> idMap;
    QStringList mapOrder;
    auto enter = [&](const QString& key, const QString& value) {
        idMap.insert(key, value);
        mapOrder << value;
    };
    // An alias whose card went while the answer was awaited names nothing: its edges go too.
    QSet<QString> goneAliases;
    for (int c = 0; c < labels.size(); ++c) {
        const QString alias = QStringLiteral("e_%1").arg(c);
        const CanvasNode* match = nullptr;
        for (const CanvasNode& n : board.nodes)
            if (n.text && n.text->trimmed() == labels[c]) {
                match = &n;
                break;
            }
        if (match)
            enter(alias, match->id);
        else
            goneAliases.insert(alias);
    }

    for (int i = 0; i < answer.nodes.size(); ++i) {
        if (board.nodes.size() >= kCanvasNodeLimit) break;
        const AiCanvasNode& a = answer.nodes[i];
        if (idMap.contains(a.id) || goneAliases.contains(a.id)) continue;
        CanvasNode n;
        n.id = QStringLiteral("n_%1").arg(t + i);
        n.type = QStringLiteral("text");
        n.text = withinTextCap(a.label);
        n.x = anchor.x() + (i % 4) * 200;
        n.y = anchor.y() + (i / 4) * 150;
        n.color = aiCanvasNodeColor(i);
        const bool isHub = !hub.isEmpty() && a.id == hub;
        n.shape = isHub ? QStringLiteral("hexagon") : (i % 2 == 1 ? QStringLiteral("capsule") : QStringLiteral("rounded"));
        n.width = isHub ? 180 : 160;
        n.height = isHub ? 70 : 56;
        n.zIndex = 0;
        enter(a.id, n.id);
        out.newNodeIds << n.id;
        board.nodes.push_back(std::move(n));
    }

    const QString arrow(QChar(0x2192));
    QSet<QString> connections;
    for (const CanvasEdge& e : board.edges) {
        connections.insert(e.fromNode + arrow + e.toNode);
        connections.insert(e.toNode + arrow + e.fromNode);
    }
    QHash<QString, int> firstPosition;
    for (int j = 0; j < answer.nodes.size(); ++j)
        if (!firstPosition.contains(answer.nodes[j].id)) firstPosition.insert(answer.nodes[j].id, j);
    for (int i = 0; i < answer.edges.size(); ++i) {
        const AiCanvasEdge& a = answer.edges[i];
        if (!idMap.contains(a.from) || !idMap.contains(a.to)) continue;
        const QString from = idMap.value(a.from), to = idMap.value(a.to);
        if (connections.contains(from + arrow + to)) continue;
        connections.insert(from + arrow + to);
        connections.insert(to + arrow + from);
        CanvasEdge e;
        e.id = QStringLiteral("e_%1").arg(t + i + 1000);
        e.fromNode = from;
        e.toNode = to;
        if (a.label) e.label = withinTextCap(*a.label);
        if (firstPosition.contains(a.from)) e.color = aiCanvasEdgeColor(firstPosition.value(a.from));
        board.edges.push_back(std::move(e));
        ++out.edgesAdded;
    }

    QStringList joinIds;
    QSet<QString> seen;
    for (const QString& id : mapOrder)
        if (!seen.contains(id)) {
            seen.insert(id);
            joinIds << id;
        }
    out.edgesAdded += BoardAutoLayout::connectDisconnectedComponents(board, joinIds, joinBaseFor(t));
    return out;
}

}  // namespace skerrow
