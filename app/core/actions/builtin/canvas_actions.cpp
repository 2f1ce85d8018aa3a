#include "core/actions/builtin/canvas_actions.h"

#include "config/s.h"
#include "core/actions/builtin/action_builder.h"
#include "core/actions/builtin/action_support.h"
#include "core/derived/derived_service.h"
#include "l10n/app_localizations.h"
#include "utils/errors.h"

#include <QRegularExpression>

namespace skerrow {

namespace {

constexpr int kDefaultNodes = 8;
constexpr int kMinNodes = 4;
constexpr int kMaxNodes = 20;
constexpr int kSearchHits = 6;
constexpr double kSemanticFloor = 0.3;
constexpr int kMaxNotes = 10;
constexpr qsizetype kNoteChars = 500;
constexpr qsizetype kErrorChars = 100;

QString systemPrompt(int nodes, const QStringList& labels, bool zh) {
    QString base;
    if (zh) {
        base = QString::fromUtf8(
                   "你是画板内容生成器。根据用户提供的主题，生成一个完整连通的结构图。\n严格返回 JSON "
                   "格式，不要附加其他文字：\n{\"nodes\":[{\"id\":\"1\",\"label\":\"节点名称\"}],\"edges\":[{\"from\":"
                   "\"1\",\"to\":\"2\",\"label\":\"关系描述\"}]}\n要求：\n- 节点 ") +
               QString::number(nodes) +
               QString::fromUtf8(
                   " 个左右，label 简短（2-8字）\n- 所有节点必须通过 edges 连成一个整体，不能有孤立的子图\n- edges 的 "
                   "label 描述两个节点之间的具体关系");
        if (!labels.isEmpty())
            base +=
                QString::fromUtf8("\n\n画板上已有以下节点：") + labels.join(QString::fromUtf8("、")) +
                QString::fromUtf8(
                    "。\n请生成与这些已有节点相关的新节点，并用 edges 将新节点与已有节点连接起来。\n已有节点的 id 使用 "
                    "\"e_\" 前缀（如 \"e_0\", \"e_1\" ...，按上面列出的顺序）。\n新节点的 id 使用数字（如 \"1\", "
                    "\"2\" ...）。");
        return base;
    }
    base =
        QStringLiteral(
            "You are a canvas content generator. Given a topic, produce a fully connected structure diagram.\nReturn "
            "ONLY valid JSON, no extra text:\n{\"nodes\":[{\"id\":\"1\",\"label\":\"Node name\"}],\"edges\":[{\"from\":"
            "\"1\",\"to\":\"2\",\"label\":\"relationship\"}]}\nRequirements:\n- About ") +
        QString::number(nodes) +
        QString::fromUtf8(
            " nodes with short labels (2-8 words)\n- All nodes MUST be connected as one graph \u2014 no isolated "
            "subgraphs\n- Edge labels describe the specific relationship between two nodes");
    if (!labels.isEmpty())
        base +=
            QStringLiteral("\n\nThe canvas already has these nodes: ") + labels.join(QStringLiteral(", ")) +
            QStringLiteral(
                ".\nGenerate new nodes related to these existing ones and create edges connecting them.\nUse \"e_0\", "
                "\"e_1\", ... as IDs for existing nodes (in the order listed above).\nUse \"1\", \"2\", ... as IDs for "
                "new nodes.");
    return base;
}

// The notes to show: those named, then (with a query) keyword hits and hits by meaning, each once,
// at most ten; a note under its own password never.
QCoro::Task<QStringList> gatherNotes(QStringList named, QString query, WorkspaceContext context) {
    QStringList ids;
    const auto add = [&](const QString& id) {
        if (!id.isEmpty() && !ids.contains(id) && !hasOwnPassword(context, id)) ids << id;
    };
    for (const QString& id : named) add(id);
    if (query.isEmpty()) co_return ids;
    const DerivedService* derived = context.vault ? context.vault->derivedIndex() : nullptr;
    if (derived && derived->isInitialized())
        for (const SearchResult& r : derived->searchNotes(query, kSearchHits)) add(r.noteId);
    if (context.vault) {
        // A failed search by meaning leaves the keyword hits.
        try {
            QCoro::Task<std::optional<std::vector<AiMeaningHit>>> searching =
                context.vault->searchByMeaning(query, kSearchHits, kSemanticFloor);
            const std::optional<std::vector<AiMeaningHit>> hits = co_await std::move(searching);
            if (hits)
                for (const AiMeaningHit& h : *hits) add(h.first);
        } catch (...) {
        }
    }
    if (ids.size() > kMaxNotes) ids.resize(kMaxNotes);
    co_return ids;
}

struct NotesSection {
    QString text;
    json::Object refs;
};

NotesSection notesSection(const QStringList& ids, const WorkspaceContext& context, bool zh) {
    NotesSection out;
    if (ids.isEmpty()) return out;
    const DerivedService* derived = context.vault ? context.vault->derivedIndex() : nullptr;
    QStringList entries;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const SearchIndexEntry* entry = derived && derived->isInitialized() ? derived->getSearchEntry(ids[i]) : nullptr;
        const QString title = entry && !entry->title().isEmpty() ? entry->title() : ids[i];
        QString content = entry ? entry->plainText() : QString();
        if (content.size() > kNoteChars) content = content.left(kNoteChars) + QStringLiteral("...");
        const QString ref = QStringLiteral("nr_%1").arg(i);
        QString line = QStringLiteral("- \"%1\" (id: \"%2\")").arg(title, ref);
        if (!content.isEmpty()) line += QStringLiteral("\n  Content: ") + content;
        entries << line;
        out.refs[json::str(ref)] = json::Object{{"noteId", json::str(ids[i])}, {"title", json::str(title)}};
    }
    const QString joined = entries.join(QLatin1Char('\n'));
    out.text =
        zh ? QString::fromUtf8(
                 "\n\n请将以下笔记作为关键节点纳入画板（使用指定 id）。根据每篇笔记的实际内容判断它们之间的关系，用 "
                 "edges 的 label 描述具体关系：\n") +
                 joined +
                 QString::fromUtf8("\n这些笔记节点的 label 就用它们的标题。AI 可以补充相关概念作为 text 节点。")
           : QStringLiteral(
                 "\n\nInclude these notes as key nodes (use the specified ids). Analyze each note's content "
                 "to determine real relationships between them. Use edge labels to describe specific "
                 "relationships:\n") +
                 joined + QStringLiteral("\nUse their titles as node labels. You may add supplementary concept nodes.");
    return out;
}

// Whether the answer, stripped of a fence, is a JSON object (then one without nodes is "empty").
bool isJsonObject(const QString& answer) {
    QString body = answer.trimmed();
    if (body.startsWith(QLatin1String("```"))) {
        body.remove(QRegularExpression(QStringLiteral("^```\\w*\\n?")));
        body.remove(QRegularExpression(QStringLiteral("\\n?```$")));
    }
    try {
        return json::parse(body).is_object();
    } catch (...) {
        return false;
    }
}

QCoro::Task<ActionResult> generateCanvas(json::Object params, WorkspaceContext context) {
    if (!aiConfigured(context) || !context.services->readBoardAnswer)
        co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("AI service is not configured."), QStringLiteral("AI 服务未配置。")));
    const QString topic = json::optString(params, "topic").value_or(QString());
    if (topic.trimmed().isEmpty()) co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("Topic is required."), QStringLiteral("需要主题。")));
    const json::Array* namedList = json::optArray(params, "noteIds");
    const QStringList named = namedList ? json::toStringList(*namedList, "noteIds") : QStringList();
    const QString query = json::optString(params, "searchQuery").value_or(QString()).trimmed();
    const int nodes = int(wholeNumberWithin(params, "nodeCount", kDefaultNodes, kMinNodes, kMaxNodes));
    const bool zh = json::optString(params, "locale").value_or(QStringLiteral("en")) == QLatin1String("zh");

    const QStringList ids = co_await gatherNotes(named, query, context);
    QString failure;
    json::Array nodeList;
    json::Array edgeList;
    bool rendered = false;
    try {
        const QStringList labels =
            context.callbacks.getCanvasLabels ? context.callbacks.getCanvasLabels() : QStringList();
        const NotesSection notes = notesSection(ids, context, zh);
        ActionAiRequest request;
        request.systemPrompt = systemPrompt(nodes, labels, zh);
        request.userPrompt = topic.trimmed() + notes.text;
        request.temperature = 0.7;
        request.maxTokens = 2000;
        request.jsonMode = true;
        request.kind = QStringLiteral("agent_canvas");
        const QString answer = co_await askAi(context, std::move(request));
        const std::optional<json::Object> graph = context.services->readBoardAnswer(answer);
        if (!graph) {
            if (!isJsonObject(answer))
                throw AppError(ErrorCode::damaged, QStringLiteral("the answer is not a JSON object"));
        } else {
            nodeList = graph->at("nodes").as_array();
            if (const json::Array* edges = json::optArray(*graph, "edges")) edgeList = *edges;
            json::Object data{{"nodes", nodeList}, {"edges", edgeList}};
            if (!notes.refs.empty()) data["noteRefs"] = notes.refs;
            if (context.callbacks.addCanvasData) {
                QCoro::Task<bool> placing = context.callbacks.addCanvasData(data);
                rendered = co_await std::move(placing);
            }
        }
    } catch (...) {
        failure = failureText(std::current_exception());
        if (failure.size() > kErrorChars) failure = failure.left(kErrorChars);
    }
    if (!failure.isEmpty()) co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("AI generation failed: "), QStringLiteral("AI 生成失败：")) + failure);
    if (nodeList.empty()) co_return ActionResult::failure(localizedOrEnglish(QStringLiteral("AI returned empty graph."), QStringLiteral("AI 返回的图为空。")));
    const qsizetype n = qsizetype(nodeList.size());
    const qsizetype e = qsizetype(edgeList.size());
    const QString message = zh ? QString::fromUtf8("已生成 %1 个节点和 %2 条连线的画板").arg(n).arg(e) +
                                     (rendered ? QString::fromUtf8("（已渲染到画板）")
                                               : QString::fromUtf8("（当前无活跃画板，数据已返回）"))
                               : QStringLiteral("Generated canvas with %1 nodes and %2 edges").arg(n).arg(e) +
                                     (rendered ? QStringLiteral(" (rendered to canvas)")
                                               : QStringLiteral(" (no active canvas, data returned)"));
    json::Object data{{"nodes", std::move(nodeList)},
                      {"edges", std::move(edgeList)},
                      {"topic", json::str(topic)},
                      {"rendered", rendered}};
    co_return ActionResult{true, ActionResultType::simple, std::move(data), message, {}};
}

QCoro::Task<ActionPreview> previewCanvas(json::Object params, WorkspaceContext) {
    const QString topic = json::optString(params, "topic").value_or(QString());
    const json::Array* named = json::optArray(params, "noteIds");
    const int count = named ? int(named->size()) : 0;
    const QString query = json::optString(params, "searchQuery").value_or(QString());
    const AppLocalizations& ui = S::currentOrEnglish();
    const bool search = !query.trimmed().isEmpty();
    QString text;
    if (count > 0 && search)
        text = ui.action_preview_generate_canvas_notes_search(topic, count, query);
    else if (count > 0)
        text = ui.action_preview_generate_canvas_notes(topic, count);
    else if (search)
        text = ui.action_preview_generate_canvas_search(topic, query);
    else
        text = ui.action_preview_generate_canvas(topic);
    co_return ActionPreview{text};
}

}  // namespace

const QList<ActionDefPtr>& canvasActions() {
    static const QList<ActionDefPtr> list{
        ActionBuilder(
            "generate_canvas", ActionCategory::note,
            "Generate an infinite canvas (whiteboard) with nodes and edges from a topic. Use this when the user "
            "asks to create a canvas, whiteboard, or mind map. Optionally pass noteIds to include existing notes "
            "as note-reference nodes (displayed by title, not ID). Nodes without a matching noteId are created as "
            "text cards with AI-generated labels.")
            .param(actionParam("topic", ActionParamType::string, "The topic or theme for the canvas", true))
            .param(
                actionParam("noteIds", ActionParamType::stringArray,
                            "Optional list of note IDs to include as note-reference nodes. Each note is displayed by "
                            "its title. AI will generate relationships between these notes and add supplementary text "
                            "nodes."))
            .param(
                actionParam("searchQuery", ActionParamType::string,
                            "Optional search query to find related notes in the knowledge base. Matched notes become "
                            "note-reference nodes (displayed by title). AI supplements with text nodes. Use this for "
                            "hybrid mode (knowledge base + AI generation)."))
            .param(actionParam("nodeCount", ActionParamType::int_, "Target number of nodes (6-20, default 8)"))
            .param(actionParam("locale", ActionParamType::string,
                               "Output language: \"zh\" for Chinese, \"en\" for English (default: \"en\")"))
            .safety(ActionSafety::confirmation)
            .handler(&generateCanvas)
            .preview(&previewCanvas)
            .build(),
    };
    return list;
}

}  // namespace skerrow
