#pragma once

// A note's first page in miniature (300 x 400 logical units): the paper, an optional cover
// band, the header in the note's header preset (title, subtitle, author line, tags, abstract),
// a divider, then up to 30 blocks in compact forms, cut off at the bottom edge. Painted with
// QPainter and QTextLayout only, so it runs headless on a worker.

#include "core/thumbnail/thumbnail_page.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QString>
#include <optional>

class QPainter;

namespace skerrow::thumbnail {

struct TextStyle {
    QColor colour;
    double size = 11;
    int weight = 400;
    double lineFactor = 1.4;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool monospace = false;
    double letterSpacing = 0;
    std::optional<QColor> background;
    std::optional<QString> family;
    QFont font() const;
    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct RichPiece {
    int start = 0;
    int end = 0;
    TextStyle style;
};

class ThumbnailDocumentRenderer {
public:
    explicit ThumbnailDocumentRenderer(ThumbnailPage page);

    void paint(QPainter& painter) const;
    // The page at that pixel ratio (600 x 800 pixels at 2).
    QImage render(double pixelRatio = 2.0) const;

    // The pieces of a text cut at the spans' ends, each styled by the spans that cover it.
    static QList<RichPiece> richPieces(const QString& text, const json::Value* spans, const TextStyle& base,
                                       const QColor& font, const QColor& paper);
    // The cells a table block shows: at most 3 rows of at most 4, rows filled to the widest.
    static QList<QStringList> tableCells(const json::Object& content);
    static double headingSize(int level);
    // How many blocks the last paint rendered (blocks of unknown types are not counted).
    int renderedBlocks() const { return rendered_; }
    // Where the blocks begin (below the header and its divider), from the last paint.
    double blocksTop() const { return blocksTop_; }

private:
    double paintHeader(QPainter& p, double y) const;
    double paintBlock(QPainter& p, const json::Object& block, double y) const;
    double paintTags(QPainter& p, double y) const;
    double paintDivider(QPainter& p, double y) const;
    double paintPlaceholder(QPainter& p, const QString& text, double y) const;
    double paintTable(QPainter& p, const json::Object& content, double y) const;
    double paintCanvas(QPainter& p, const json::Object& content, double y) const;
    double paintInk(QPainter& p, const json::Object& block, const json::Object& attrs, double y) const;
    double paintDiagram(QPainter& p, const QString& id, const json::Object& content, double y) const;
    double paintRef(QPainter& p, const json::Object& content, const json::Object& attrs, double y) const;
    const json::Object& blockOf(const QString& id) const;
    TextStyle body() const;
    TextStyle at(double opacity, double size, int weight = 400, double lineFactor = 1.3) const;
    QColor fontAt(double opacity) const;
    double contentWidth() const { return page_.width - 28; }
    bool academic() const;

    ThumbnailPage page_;
    mutable int rendered_ = 0;
    mutable double blocksTop_ = 0;
};

}  // namespace skerrow::thumbnail
