#pragma once

// Draws one table cell for the table's one painter, layer by layer: background with its
// marks, grid lines, content (text, a formula's value, a check box, marker runs and inline
// formulas, an image over its text) and the active outline. Text is laid out once per cell,
// text, font and width (a QTextLayout kept until the node changes); formulas go through the
// editor's math drawing, images through the editor's image loads (the resolver and its
// cache, the kit's decoding limits).

#include "core/editor/model/attributed_text.h"
#include "core/table/cell_content.h"
#include "core/table/table_metadata.h"
#include "utils/app_api.h"
#include "widgets/blocks/note_block_environment.h"

#include <QFont>
#include <QHash>
#include <QRectF>
#include <QTextLayout>
#include <functional>
#include <memory>

namespace skerrow::rich {

struct TableCellPaint {
    int row = 0;
    int col = 0;
    QRectF box;  // the whole region for a merge anchor
    bool lastRow = false;
    bool lastCol = false;
    const kit::AttributedText* text = nullptr;
    QString shown;           // the text, or a formula's value
    bool formula = false;    // the cell text starts with "="
    bool evaluated = false;  // the formula gave a value
    QString imageRef;        // as stored; empty: none
    QFont font;              // the cell's font (weight, size factor)
    QColor textColor;
    table::CellAlign align = table::CellAlign::left;
    table::CellMarks marks;
    bool drawContent = true;  // false under the open cell editor
};

class SKERROW_APP_API TableCellPainter {
public:
    // Whether a node still shows an image reference (a late load for one it dropped is not kept).
    using ShowsImage = std::function<bool(const QString& imageUrl)>;

    void setEnvironment(NoteBlockEnvironmentPtr env, QString nodeId, ShowsImage shows);
    // The node changed: every laid-out text goes.
    void reset() { layouts_.clear(); }

    void paint(QPainter& p, const QColor& ink, const TableCellPaint& cell);

    // Where a check box cell draws its box (for the tap that flips it).
    QRectF checkBoxRect(const TableCellPaint& cell) const;
    // The content rectangle inside the padding.
    static QRectF contentRect(const QRectF& box);
    // In a cell holding a picture, the height of the band under it left to the text (0 for no
    // text): a quarter of the content, never less than one line of the font, so that a short row
    // shrinks the picture rather than cut the text.
    static double pictureTextBand(const QRectF& area, const QFont& font, bool checkBox, bool hasText);
    // The gap between the picture and the text band.
    static double pictureGap();
    // Whether a formula of this source is shown (for relayout once it is typeset).
    int cachedLayouts() const { return int(layouts_.size()); }
    int layoutsBuilt() const { return built_; }

private:
    struct Layout {
        QString text;
        QString fontKey;
        double width = 0;
        std::shared_ptr<QTextLayout> layout;
        QSizeF size;
    };
    const Layout& layoutFor(const TableCellPaint& cell, const QString& text, const QFont& font, double width,
                            const QList<QTextLayout::FormatRange>& formats);
    void paintText(QPainter& p, const TableCellPaint& cell, const QRectF& area, const QString& text, const QFont& font,
                   bool oneLine);
    void paintRuns(QPainter& p, const TableCellPaint& cell, const QRectF& area, const std::vector<table::InlineRun>& runs,
                   bool oneLine);
    void paintCheckBox(QPainter& p, const TableCellPaint& cell, const QRectF& area, const table::CheckBoxCell& box);
    void paintImage(QPainter& p, const QColor& ink, const QRectF& area, const QString& ref);
    QSizeF runSize(const table::InlineRun& run, const QFont& font) const;

    NoteBlockEnvironmentPtr env_;
    QString nodeId_;
    ShowsImage shows_;
    QHash<quint64, Layout> layouts_;
    int built_ = 0;
};

}  // namespace skerrow::rich
