#include "export/converters/canvas_pre_render.h"

namespace skerrow::exporting {

BoardPaint boardPaintFor(const ExportOptions& o) {
    BoardPaint p;
    if (o.colorMode != ExportColorMode::asEditor) return p;
    p.paperColor = o.paperColorHex.value_or(QStringLiteral("#FFFFFF"));
    p.fontFamily = o.editorFontFamily;
    p.fontSize = o.editorFontSize.value_or(13);
    return p;
}

QCoro::Task<void> preRenderCanvases(QList<ExportDocument>* docs, ExportContext ctx, RenderBoardFn render) {
    if (!render) co_return;
    const BoardPaint paint = boardPaintFor(ctx.options());
    for (ExportDocument& doc : *docs) {
        for (ExportBlock& block : doc.blocks) {
            if (block.type != ExportBlockType::canvas) continue;
            const QVariant data = block.data.value(QStringLiteral("canvasData"));
            if (data.typeId() != QMetaType::QVariantMap) continue;
            std::optional<BoardPicture> picture;
            try {
                picture = co_await render(data.toMap(), doc.noteId, paint, ctx.resolveResource());
            } catch (const std::exception&) {
                picture.reset();  // this board stays a block without a picture
            }
            if (!picture || picture->png.isEmpty()) continue;
            const QString id = QStringLiteral("canvas_") + doc.noteId + u'_' + block.id;
            doc.resources.insert(ResolvedResource::make(id, picture->png, QStringLiteral("image/png"), picture->width,
                                                        picture->height, id + QStringLiteral(".png")));
            block.data.insert(QStringLiteral("resourceId"), id);
            block.data.insert(QStringLiteral("mime"), QStringLiteral("image/png"));
            block.data.insert(QStringLiteral("align"), QStringLiteral("center"));
        }
    }
}

}  // namespace skerrow::exporting
