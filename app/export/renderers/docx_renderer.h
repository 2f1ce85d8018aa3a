#pragma once

// The Word writer: one note's export document as a WordprocessingML package (".docx"), its XML
// composed as text. Formula and diagram pictures and the decorations' pictures are made on the
// UI thread first (their services live there); the parts and the ZIP are then written on a
// worker. Every text from the note passes through one escape that also drops the characters XML
// cannot hold; only http, https and mailto links become hyperlinks; pictures other than PNG,
// JPEG and GIF are stored as PNG.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/decoration/export/decoration_export.h"
#include "export/renderers/export_renderer.h"
#include "export/typography/math_image_renderer.h"

namespace skerrow {

// A picture made for the document: PNG bytes and its size in logical pixels.
struct DocxPicture {
    QByteArray png;
    double width = 0;
    double height = 0;
};

// One node of a syntax highlighter's result: a plain text, or an element with an optional
// class, value and children.
struct DocxHlNode {
    bool isText = false;
    QString text;
    std::optional<QString> className;
    std::optional<QString> value;
    std::optional<QList<DocxHlNode>> children;
};

// What the writer asks of services above it. Without renderDiagram diagrams are written as
// their source; without highlight code is written uncoloured.
struct DocxServices {
    std::function<QCoro::Task<std::optional<typography::MathImageResult>>(QString latex, bool display)> renderMath;
    std::function<QCoro::Task<std::optional<DocxPicture>>(QString code, QString language)> renderDiagram;
    // Nodes of the code in the (normalised) language, detecting one when it is empty; nothing
    // or an empty list when the highlighter cannot.
    std::function<std::optional<QList<DocxHlNode>>(QString code, QString language)> highlight;
    DecorationPictureSource decorationPictures;
};

// The export highlighter's tokens as writer nodes: a class-less token as text, each other one an
// element with its class and text; none for a language it does not know.
std::optional<QList<DocxHlNode>> docxHighlight(const QString& code, const QString& language);

// One decoration ready to float over the first page.
struct DocxDecoration {
    QString id;
    QString label;
    QByteArray png;
    double width = 0;
    double height = 0;
    double rotation = 0;  // radians
    double x = 0;         // pixels from the page's top-left corner
    double y = 0;
};

// Decorations read from the note's maps, pictured and placed: page position from
// "_export_doc_pos", else a free anchor's offsets; centred on the unscaled size, 45 px higher.
QList<DocxDecoration> prepareDocxDecorations(const QList<QVariantMap>& maps, double fontScale,
                                             const DecorationPictureSource& pictures);
// "Sticker: ", "Tape: ", "Stamp: " and the resource id; "Sticky note: " and its text cut at 40.
QString docxDecorationLabel(const Decoration& decoration);
// A floating picture anchored to the page (extent, offsets in EMU; rotation in radians).
QString anchorDrawingXml(qint64 cx, qint64 cy, qint64 x, qint64 y, int drawingId, const QString& name,
                         double rotation, const QString& relId);

class DocxRenderer : public BinaryExportRenderer {
public:
    explicit DocxRenderer(DocxServices services = {});

    ExportFormat format() const override { return ExportFormat::doc; }
    QCoro::Task<QByteArray> renderToBytes(ExportDocument doc, ExportContext ctx) override;
    // The file streamed into a file of the run, which the artifact carries in place of bytes.
    QCoro::Task<ExportArtifact> renderDocument(ExportDocument doc, ExportContext ctx) override;
    // The title with forbidden characters as "_", trimmed, white space kept, then ".docx".
    QString suggestFileName(const ExportDocument& doc) const override;

    // The text as XML text or attribute value: markup escaped, and the characters XML 1.0 cannot
    // hold (controls other than tab, LF and CR, U+FFFE, U+FFFF, lone surrogates) dropped.
    static QString esc(const QString& text);
    static QString mimeToExt(const QString& mime);
    // Lower case, trimmed, then the alias table ("js" javascript, "c++" cpp, ...).
    static QString normalizeLanguage(const QString& language);
    // The colour of a highlighter class by its first word; empty for none.
    static QString hlColor(const QString& className);
    // Width between the margins in pixels.
    static int contentWidthPx(const WordExportOptions& word);
    // An alignment as a paragraph's justification: left, center, right, both, start or end
    // (any case); nothing for another value, which a reader would refuse.
    static std::optional<QString> justification(const QString& align);
    // The http, https and mailto addresses that may become hyperlinks.
    static bool isSafeLinkTarget(const QString& url);

    // What one render leaves behind, for tests: the parts by name, in the order of the archive.
    struct Parts {
        std::vector<std::pair<QString, QByteArray>> entries;
    };
    QCoro::Task<Parts> renderParts(ExportDocument doc, ExportContext ctx);

private:
    struct Rel {
        QString id;
        QString type;
        QString target;
        bool external = false;
    };
    struct MathResult {
        QString relId;
        qint64 cx = 0;
        qint64 cy = 0;
    };
    struct DecorationEntry {
        DocxDecoration decoration;
        QString relId;
        int drawingId = 0;
    };

    void reset();
    QString nextRId();
    QString addMedia(const QString& prefix, const QString& ext, const QByteArray& bytes);
    QCoro::Task<void> preRenderMath(const ExportDocument& doc);
    QCoro::Task<void> preRenderDiagrams(const ExportDocument& doc);
    void prepareDecorations(const ExportDocument& doc, const ExportOptions& options);
    Parts buildParts(const ExportDocument& doc, const ExportOptions& options);

    // Parts.
    QString buildDocumentXml(const ExportDocument& doc, const ExportOptions& options);
    QString buildStylesXml(const ExportOptions& options) const;
    QString buildNumberingXml() const;
    QString buildSettingsXml(const ExportOptions& options) const;
    QString buildDocumentRels() const;
    QString buildContentTypes() const;
    QString buildCoreProps(const ExportMetadata& m) const;
    QString renderSectPr(const WordExportOptions& word) const;

    // Shared builders.
    struct ParaStyle {
        std::optional<QString> alignment;
        bool caps = false;
        std::optional<QString> color;
        std::optional<QString> fontFamily;
        bool italic = false;
        std::optional<int> spaceAfter;
        std::optional<int> spaceBefore;
        std::optional<QString> style;
    };
    void writeParagraph(QString& out, const QString& escapedText, int size, const ParaStyle& s) const;
    void writeParagraph(QString& out, const QString& escapedText, int size) const;
    void writeBoxParagraph(QString& out, const QString& escapedText, const QString& border, const QString& fill,
                           bool bold = false, const std::optional<QString>& textColor = std::nullopt) const;
    void writeHr(QString& out, const QString& color = QStringLiteral("CCCCCC"), int spaceAfter = 240,
                 int spaceBefore = 240, int sz = 6) const;
    QString drawingXml(const QString& relId, qint64 cx, qint64 cy, const QString& description);
    QString embedImage(const ResolvedResource& r);

    // Blocks and runs.
    void renderBlocks(QString& out, const ExportDocument& doc, const ExportOptions& options);
    void renderBlock(QString& out, const ExportBlock& b, const ExportDocument& doc, const ExportOptions& options);
    QString renderTextRun(const ExportTextRun& run, const std::optional<QString>& defaultColor = std::nullopt,
                          const QString& extraRpr = {}, bool strikethrough = false);
    void renderCodeBlock(QString& out, const QString& code, const QString& language);
    QString highlightCodeToRuns(const QString& code, const QString& language) const;
    void renderHlNodes(QString& out, const QList<DocxHlNode>& nodes) const;
    void writeCodeText(QString& out, const QString& text, const QString& color) const;
    void renderTable(QString& out, const ExportBlock& b, const WordExportOptions& word);
    void renderDiagram(QString& out, const ExportBlock& b);

    // Pictures, formulas, header.
    void renderImageBlock(QString& out, const ExportBlock& b, const ExportDocument& doc, const WordExportOptions& word);
    void writeImageParagraph(QString& out, const ResolvedResource& r, int widthPx,
                             const QString& alignment = QStringLiteral("center"),
                             std::optional<int> heightPx = std::nullopt);
    void renderMathBlock(QString& out, const ExportBlock& b);
    void renderHeader(QString& out, const ExportDocument& doc, const WordExportOptions& word);
    void writeMetaLine(QString& out, const ExportMetadata& m, bool centered) const;
    void writeCoverImage(QString& out, const ExportDocument& doc, int width, int height);
    void renderDecorationAnchors(QString& out) const;

    DocxServices services_;
    int relCounter_ = 0;
    QList<Rel> rels_;
    std::vector<std::pair<QString, QByteArray>> media_;
    QSet<QString> extensions_;
    int mediaCounter_ = 0;
    int drawingCounter_ = 0;
    QHash<QString, MathResult> mathCache_;
    QHash<QString, DocxPicture> diagrams_;  // by language + "\n" + source
    QList<DecorationEntry> decorations_;
};

// A picture as a word processor shows it: PNG, JPEG and GIF as they are, any other kind drawn
// to PNG (an SVG at its size, at most 4,000 pixels a side); nothing when it cannot be drawn.
std::optional<ResolvedResource> docxReadyImage(const ResolvedResource& r);
// The image cropped to the aspect of width:height and scaled to exactly that many pixels.
std::optional<QByteArray> cropImageToCover(const ResolvedResource& r, int width, int height);

}  // namespace skerrow
