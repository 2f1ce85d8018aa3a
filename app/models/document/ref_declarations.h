#pragma once

// How a reference from one note to another shows its target, and how much of it: read by
// the reference block from its attributes and carried by the exporters as stored text.

#include <QString>
#include <optional>

namespace skerrow {

enum class RefMode { reference, embed };
enum class RefPreview { title, snippet, full };

// The stored texts: the member names.
QString refModeName(RefMode mode);
QString refPreviewName(RefPreview preview);
// A stored text back to its member; none for any other text.
std::optional<RefMode> refModeFromName(const QString& name);
std::optional<RefPreview> refPreviewFromName(const QString& name);
// "RefMode.embed", "RefPreview.full": the diagnostic forms.
QString refModeDiagnostic(RefMode mode);
QString refPreviewDiagnostic(RefPreview preview);

}  // namespace skerrow
