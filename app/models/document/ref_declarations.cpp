#include "models/document/ref_declarations.h"

namespace skerrow {

QString refModeName(RefMode mode) { return mode == RefMode::embed ? QStringLiteral("embed") : QStringLiteral("reference"); }

QString refPreviewName(RefPreview preview) {
    switch (preview) {
    case RefPreview::title: return QStringLiteral("title");
    case RefPreview::snippet: return QStringLiteral("snippet");
    case RefPreview::full: return QStringLiteral("full");
    }
    return QStringLiteral("snippet");
}

std::optional<RefMode> refModeFromName(const QString& name) {
    if (name == QLatin1String("reference")) return RefMode::reference;
    if (name == QLatin1String("embed")) return RefMode::embed;
    return std::nullopt;
}

std::optional<RefPreview> refPreviewFromName(const QString& name) {
    if (name == QLatin1String("title")) return RefPreview::title;
    if (name == QLatin1String("snippet")) return RefPreview::snippet;
    if (name == QLatin1String("full")) return RefPreview::full;
    return std::nullopt;
}

QString refModeDiagnostic(RefMode mode) { return QStringLiteral("RefMode.") + refModeName(mode); }
QString refPreviewDiagnostic(RefPreview preview) { return QStringLiteral("RefPreview.") + refPreviewName(preview); }

}  // namespace skerrow
