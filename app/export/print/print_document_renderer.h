#pragma once

// The printed page's content: editor document nodes laid out as printed blocks in a column of a
// given width, with QTextLayout and QPainter (no widgets), so the print preview, printing, the
// raster PDF export and thumbnails can all use it headless. layout() stacks one block per node
// and keys each "block:<id>"; paint() draws them. measure() gives one node's block on its own,
// with the places where a page may cut it (between lines, between rows), for pagination.

#include "core/editor/model/nodes.h"
#include "core/math/math_render_service.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace skerrow::print {

struct PrintPicture {
    QImage image;
    double renderScale = 1.0;  // image pixels per logical unit
};

struct PrintInputs {
    // Only the family, size (in points, taken as logical pixels), line-height factor and colour
    // of the base style are read.
    QString fontFamily;
    std::optional<double> fontSize;     // 16 when unset
    std::optional<double> lineHeight;   // 1.6 when unset
    std::optional<QColor> color;        // #DD000000 when unset
    std::optional<QColor> textColor;    // overrides color for all ink
    QHash<QString, QImage> images;      // decoded pictures by URL or resource id
    QString orderedListStyle = QStringLiteral("simple");
    QHash<int, int> orderedListNumbers;  // by position in layout()'s nodes
    QHash<QString, PrintPicture> diagrams;  // by trimmed source
    QHash<QString, QImage> ink;             // by node id
    // Typeset formulas by formulaKey(); a formula missing here prints as its source.
    QHash<QString, MathTypesetPtr> formulas;
    bool firstLineIndent = false;
    // Pictures taller than this are scaled down to it (a page's content height); 0: no limit.
    double maxPictureHeight = 0;
};

QString formulaKey(const QString& latex, bool display);

// One laid-out block: its node id, its rectangle in the column, and where it may be cut.
class PrintBlock {
public:
    QString id;
    double height = 0;  // the whole block, its spacing included
    QRectF box;         // the visible part, relative to the block's top
    // Offsets from the block's top where a page may end it (after a line or a row), increasing.
    std::vector<double> breaks;
    QString marker;  // an ordered item's numeral
    std::function<void(QPainter&)> painter;  // paints with the block's top-left at (0, 0)
    QString key() const { return QStringLiteral("block:") + id; }
};
using PrintBlockPtr = std::shared_ptr<const PrintBlock>;

// A block, or the part of it between two of its offsets, placed at y in a column.
struct PrintSlice {
    PrintBlockPtr block;
    double from = 0;
    double to = 0;
    double y = 0;
    double height() const { return to - from; }
};

class PrintDocumentRenderer {
public:
    explicit PrintDocumentRenderer(PrintInputs inputs);

    const PrintInputs& inputs() const { return inputs_; }
    double baseSize() const;
    double baseLineHeight() const;
    QColor ink() const;
    QColor inkAt(double opacity) const;  // the ink with its alpha replaced
    // The base family (a Latin face first, the CJK one behind it) at a size; 0: the base size.
    QFont bodyFont(double size = 0) const;
    QFont monoFont(double size) const;

    // One block per node, top to bottom, in a column `width` wide; ordered items take their
    // numbers from the inputs' orderedListNumbers, else from a look-back over nodes.
    void layout(const std::vector<kit::NodePtr>& nodes, double width);
    const std::vector<PrintSlice>& slices() const { return slices_; }
    double height() const;
    // "block:<id>" to the block's visible rectangle in the column.
    QHash<QString, QRectF> blockRects() const;
    void paint(QPainter& painter, QPointF origin) const;

    // One node's block on its own.
    PrintBlockPtr measure(const kit::NodePtr& node, double width, std::optional<int> number = std::nullopt) const;

    // The slices painted in a column at origin (shared with pagination's pages).
    static void paintSlices(QPainter& painter, QPointF origin, const std::vector<PrintSlice>& slices, double width);
    static QHash<QString, QRectF> rectsOf(const std::vector<PrintSlice>& slices);

private:
    PrintBlockPtr buildParagraph(const kit::Node& node, double width) const;
    PrintBlockPtr buildListItem(const kit::ListItemNode& node, double width, std::optional<int> number) const;
    PrintBlockPtr buildTask(const kit::TaskNode& node, double width) const;
    PrintBlockPtr buildImage(const kit::ImageNode& node, double width) const;
    PrintBlockPtr buildTable(const kit::Node& node, double width) const;
    PrintBlockPtr buildAsset(const kit::Node& node, double width) const;
    PrintBlockPtr buildInk(const kit::Node& node, double width) const;
    PrintBlockPtr buildDiagram(const kit::Node& node, double width) const;
    PrintBlockPtr buildMathBlock(const kit::Node& node, double width) const;
    PrintBlockPtr buildCode(const kit::Node& node, double width) const;
    PrintBlockPtr buildQuote(const kit::Node& node, double width) const;
    PrintBlockPtr buildHeading(const kit::Node& node, int level, double width) const;
    PrintBlockPtr buildRule(const kit::Node& node, double width) const;
    PrintBlockPtr gap(const kit::Node& node, double height) const;

    PrintInputs inputs_;
    QStringList families_;
    QStringList monoFamilies_;
    std::vector<PrintSlice> slices_;
    double width_ = 0;
};

// Helpers of the blocks, public for their tests.
QString attachmentSizeText(qint64 bytes);
enum class AttachmentIcon { pdf, archive, audio, film, paperClip };
AttachmentIcon attachmentIconFor(const QString& displayName);
// The picture's printed width: a stored width of at least 1 held within 50..contentWidth, else
// the natural width held to 0.9 x contentWidth.
double printedImageWidth(std::optional<double> storedWidth, double naturalWidth, double contentWidth);
// The resource id of an image URL: after "qv://asset/" as is, after "att://" or
// "attachment://" URL-decoded; none for any other URL.
std::optional<QString> imageResourceId(const QString& url);
// The ink canvas's width and height from its attributes (2000 x 1500 when missing).
QSizeF inkCanvasSize(const kit::Node& node);
std::optional<int> detectHeadingLevel(const kit::Node& node);
bool isHorizontalRule(const kit::Node& node);

}  // namespace skerrow::print
