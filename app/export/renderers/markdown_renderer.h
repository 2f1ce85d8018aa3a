#pragma once

// The Markdown writer: one note's export document as one Markdown text, with optional YAML front
// matter, HTML only where Markdown has no syntax (underline, raised and lowered text, highlight,
// colours, sizes, collapsible blocks), and a closing summary of the note's decorations. It keeps
// the document's resources and the first-line-indent flag only while one render runs.

#include <QHash>
#include <QString>
#include <optional>

#include "core/decoration/decoration.h"
#include "export/renderers/export_renderer.h"

namespace skerrow {

class MarkdownRenderer : public TextExportRenderer {
public:
    ExportFormat format() const override { return ExportFormat::markdownFolder; }
    QCoro::Task<QString> renderToString(ExportDocument doc, ExportContext ctx) override;
    // The same, synchronous: the writer waits on nothing.
    QString renderText(const ExportDocument& doc, const ExportOptions& options);

    // A run as inline Markdown: its characters unchanged, markers where each span opens and
    // after its last character (ends inclusive), closings before openings at one position.
    static QString renderTextRun(const ExportTextRun& run, const MarkdownExportOptions& options);
    static QString spanOpenMarker(const ExportSpan& span, const MarkdownExportOptions& options);
    static QString spanCloseMarker(const ExportSpan& span, const MarkdownExportOptions& options);

    // The closing "### Decorations" list; empty when no entry reads as a decoration.
    static QString buildDecorationSummary(const QList<QVariantMap>& decorations,
                                          const QHash<QString, QString>& headingTexts);
    static QString labelForDecoration(const Decoration& decoration);
    static QString anchorHint(const Decoration& decoration, const QHash<QString, QString>& headingTexts);

private:
    QString renderBlock(const ExportBlock& block, const ExportOptions& options) const;
    QString renderTable(const ExportBlock& block, const MarkdownExportOptions& options) const;
    QString renderRefBlock(const ExportBlock& block, const MarkdownExportOptions& options) const;
    QString resolveImageUrl(const ExportBlock& block, const MarkdownExportOptions& options) const;

    const ExportResources* resources_ = nullptr;
    bool firstLineIndent_ = false;
};

// A decoration map of the export document as the decoration model reads it; nothing when it
// does not read.
std::optional<Decoration> readExportDecoration(const QVariantMap& map);

// A colour as a style value may carry it: "#" and six hexadecimal digits.
bool isPlainHexColor(const QString& color);

}  // namespace skerrow
