#pragma once

// A note's stored document as an export document: blocks read through the block kinds' codec
// (the draft reader makes each block canonical), mapped to export blocks with their typed
// data, ordered lists numbered, table formulas evaluated, handwriting rasterised and every
// image, attachment and cover resolved through the run's resolver.

#include <qcoro/qcorotask.h>
#include <QVariant>
#include <functional>
#include <optional>

#include "export/export_context.h"
#include "export/models/export_document.h"
#include "export/models/resource_resolver.h"
#include "utils/json.h"

namespace skerrow::exporting {

struct BoardPaint {
    QString paperColor = QStringLiteral("#FFFFFF");
    std::optional<QString> fontFamily;
    double fontSize = 13;
};

// A board's PNG (pixel ratio 3) and its logical size.
struct BoardPicture {
    QByteArray png;
    int width = 0;
    int height = 0;
};

// What lies above the export layer, handed in by whoever builds the run.
struct ConverterHooks {
    using CellTextAt = std::function<QString(int row, int col)>;
    // A formula's result; nothing leaves the cell as written.
    std::function<std::optional<QString>(const QString& formula, const CellTextAt& cellTextAt, int colCount, int col,
                                         int row, int rowCount)>
        evaluateFormula;
    // A handwriting canvas as PNG bytes from its attributes and stroke blob; nothing on failure.
    std::function<std::optional<QByteArray>(const json::Object& inkAttrs, const std::optional<QByteArray>& strokeBlob)>
        rasterizeInk;
    // A whiteboard's picture (canvas_pre_render.h); none leaves boards as blocks without one.
    std::function<QCoro::Task<std::optional<BoardPicture>>(QVariantMap canvasData, QString noteId, BoardPaint paint,
                                                           ResolveResourceBytesFn resolve)>
        renderBoard;
};

// The id an "att://", "attachment://" or "qv://asset/" reference names; any other value as it
// is. Nothing when a percent escape of the first two is malformed.
std::optional<QString> extractResourceId(const QString& value);
// A JSON value as plain QVariants (objects as QVariantMap, arrays as QVariantList).
QVariant variantOf(const json::Value& value);

class DraftToExportConverter {
public:
    DraftToExportConverter(ResourceResolver& resolver, ConverterHooks hooks = {})
        : resolver_(resolver), hooks_(std::move(hooks)) {}

    // The document of a stored draft ({"doc", "meta"}). Raises json::TypeError (or
    // ExportDataTypeError) where a member holds a value of another type.
    QCoro::Task<ExportDocument> convert(json::Object draft, ExportMetadata metadata, QString noteId);

    // One canonical block as an export block (nothing for a block without a type); list
    // numbering goes through counters, indent to count.
    static std::optional<ExportBlock> convertBlock(const json::Object& block, const QString& id,
                                                   QHash<int, int>& listCounters, const ConverterHooks& hooks);

private:
    QCoro::Task<void> addResource(ExportDocument& doc, QString id);
    QCoro::Task<ExportBlock> rasterizeInk(ExportDocument& doc, ExportBlock block, json::Object attrs);

    ResourceResolver& resolver_;
    ConverterHooks hooks_;
};

}  // namespace skerrow::exporting
