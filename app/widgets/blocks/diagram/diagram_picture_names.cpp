#include "widgets/blocks/diagram/diagram_picture_names.h"

#include "config/s.h"
#include "core/diagram/render_options.h"

#include <QBuffer>
#include <QImageReader>
#include <QStringList>
#include <cmath>

namespace skerrow::rich {

QString diagramSizeText(const QSizeF& size) {
    return QString::number(qint64(std::lround(size.width()))) + QStringLiteral(" × ") +
           QString::number(qint64(std::lround(size.height())));
}

QString renderedDiagramName(const QString& kind, const QSizeF& size) {
    const QString k = kind.isEmpty() ? QStringLiteral("mermaid") : kind;
    return localizedOrEnglish(QStringLiteral("Rendered diagram, ") + k + QStringLiteral(", ") + diagramSizeText(size),
                              QStringLiteral("已渲染的图表，") + k + QStringLiteral("，") + diagramSizeText(size));
}

QString diagramSourceName(const QString& language, const QString& error) {
    return localizedOrEnglish(QStringLiteral("Diagram source, ") + language + QStringLiteral(", error: ") + error,
                              QStringLiteral("图表源码，") + language + QStringLiteral("，错误：") + error);
}

QString diagramFailureSummary(const diagram::DiagramRenderResult& result) {
    static const QStringList closing = {QStringLiteral("All diagram backends failed"),
                                        QStringLiteral("No diagram render backend available")};
    for (const diagram::DiagramDiagnostic& d : result.diagnostics)
        if (d.level == diagram::DiagramDiagnosticLevel::error && !closing.contains(d.message)) return d.message;
    for (auto it = result.diagnostics.rbegin(); it != result.diagnostics.rend(); ++it)
        if (it->level == diagram::DiagramDiagnosticLevel::info) return it->message;
    return result.diagnostics.isEmpty() ? QString() : result.diagnostics.front().message;
}

QImage decodeDiagramPng(const QByteArray& png) {
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setAllocationLimit(int(diagram::kMaxDecodedPictureBytes / (1024 * 1024)));
    return reader.read();
}

}  // namespace skerrow::rich
