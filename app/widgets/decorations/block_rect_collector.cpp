#include "widgets/decorations/block_rect_collector.h"

namespace skerrow {

QHash<QString, QRectF> collectRelativeTo(const std::vector<print::PrintSlice>& slices, QPointF origin) {
    QHash<QString, QRectF> out;
    const QHash<QString, QRectF> keyed = print::PrintDocumentRenderer::rectsOf(slices);
    static const QString prefix = QStringLiteral("block:");
    for (auto it = keyed.begin(); it != keyed.end(); ++it)
        if (it.key().startsWith(prefix)) out.insert(it.key().mid(prefix.size()), it.value().translated(-origin));
    return out;
}

QHash<QString, QRectF> measureBlockRectsOffscreen(const std::vector<kit::NodePtr>& nodes, QSizeF size,
                                                  const print::PrintInputs& inputs) {
    if (nodes.empty() || !(size.width() > 0)) return {};
    print::PrintDocumentRenderer renderer(inputs);
    renderer.layout(nodes, size.width());
    return collectRelativeTo(renderer.slices(), QPointF(0, 0));
}

}  // namespace skerrow
