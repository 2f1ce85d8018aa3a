#pragma once

// The generate_canvas tool: the application's own AI designs a board about a topic (a graph
// asked for as JSON, retried once when too sparse), which is styled, laid out by the intent the
// AI states (a grid when the layout fails), framed and, when asked, appended to a note.

#include "core/ai/providers/ai_config.h"
#include "utils/json.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct McpCanvasReference {
    QString noteId;
    QString title;
};

// What generation reads and writes of the vault and the AI.
struct McpCanvasDeps {
    std::function<bool()> aiConfigured;
    std::function<QCoro::Task<AiResult>(AiRequest)> complete;
    // Keyword search of the derived index: note ids, best first.
    std::function<QStringList(QString query, int limit)> search;
    // Note ids by meaning; nothing when semantic search is not available.
    std::function<QCoro::Task<std::optional<QStringList>>(QString query, int limit, double minScore)> semanticSearch;
    std::function<std::optional<QString>(QString noteId)> title;
    std::function<QString(QString noteId)> plainText;
    std::function<QCoro::Task<std::optional<json::Object>>(QString noteId)> readDocument;
    // Writes the note's document; an open note's pending save is written first and its
    // editor reads the document again afterwards.
    std::function<QCoro::Task<void>(QString noteId, json::Object document)> writeDocument;
    std::function<qint64()> nowUs;
};

struct McpCanvasOptions {
    QString topic;
    QStringList noteIds;
    std::optional<QString> searchQuery;
    int nodeCount = 8;
    bool chinese = false;
    QString edgeLabelStyle = QStringLiteral("minimal");
    QString density = QStringLiteral("dense");
    QStringList nodeTypes;
    int clusterHint = 4;
    bool enableEmphasis = true;
    std::optional<QString> noteId;

    double densityFactor() const;
    int targetEdges() const;
    // A member of the wrong type is a TypeError.
    static McpCanvasOptions read(const json::Object& arguments);
};

QString buildCanvasV2SystemPrompt(const QStringList& allowedTypes, int nodeCount, int clusterCount,
                                  const QString& edgeLabelStyle, bool emphasis, bool chinese, double densityFactor,
                                  int targetEdges, const QString& notesSection);

json::Object agentApiLowerCaseMapKeys(const json::Object& o);

QHash<QString, QString> assignCanvasV2ClusterColors(const json::Array& nodes);

json::Object styleCanvasV2Node(const std::optional<QString>& clusterColor, const QString& fallbackColor, int position,
                               bool isHub, const json::Object& node, const QString& newId,
                               const std::optional<McpCanvasReference>& reference);

json::Object styleCanvasV2Edge(const QString& newId, const QString& edgeLabelStyle, const QString& fromId,
                               const std::optional<QString>& hubId, const json::Object& edge, const QString& toId);

// The whole tool: its result, or {"error", "status"} for a refused or failed generation.
QCoro::Task<json::Object> generateMcpCanvas(json::Object arguments, McpCanvasDeps deps);

}  // namespace skerrow
