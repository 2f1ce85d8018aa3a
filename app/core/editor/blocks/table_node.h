#pragma once

// The table block of a note as an editor node: a rectangular grid of attributed
// cell texts, an optional image per cell and the table's metadata ("columnWidths",
// "rowHeights", "mergedCells" among others, JSON values wrapped in QVariant).

#include "core/editor/blocks/block_kind.h"
#include "core/editor/model/nodes.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace skerrow {

class QVTableNode final : public kit::BlockNode {
public:
    using Rows = std::vector<std::vector<kit::AttributedText>>;
    using ImageGrid = std::vector<std::vector<QString>>;  // empty text: no image

    // Rows are made rectangular (short rows padded with empty cells, at least one column);
    // no rows at all give 2 rows of 2 empty cells. cellImages follows the same shape: missing
    // rows and entries are no image, entries beyond the grid are dropped.
    static std::shared_ptr<const QVTableNode> create(const QString& id, Rows cells, ImageGrid cellImages = {},
                                                     QVariantMap metadata = {});
    // rows x cols empty cells (each count at least 1), no images, no metadata.
    static std::shared_ptr<const QVTableNode> empty(const QString& id, int rows, int cols);

    // A table whose stored size is over the cell limit, read capped: it is shown read-only, and
    // the block it was read from is what is written back, so that nothing stored beyond the
    // limit is lost by an edit elsewhere in the note.
    static std::shared_ptr<const QVTableNode> kept(const QString& id, Rows cells, ImageGrid cellImages,
                                                   QVariantMap metadata,
                                                   std::shared_ptr<const json::Object> storedBlock);

    // A node with the same id; what is not given is this node's. A kept table stays kept only
    // when nothing is given.
    std::shared_ptr<const QVTableNode> copyWith(std::optional<Rows> cells = std::nullopt,
                                                std::optional<ImageGrid> cellImages = std::nullopt,
                                                std::optional<QVariantMap> metadata = std::nullopt) const;

    QString blockName() const override { return QStringLiteral("table"); }
    QString plainText() const override;
    bool contentEquals(const Node& other) const override;

    int rowCount() const { return int(cells_.size()); }
    int colCount() const { return cells_.empty() ? 0 : int(cells_.front().size()); }
    const Rows& cells() const { return cells_; }
    const kit::AttributedText& cellAt(int row, int column) const {
        return cells_.at(std::size_t(row)).at(std::size_t(column));
    }
    QString cellImage(int row, int column) const;
    const ImageGrid& cellImages() const { return images_; }
    // The stored block of a kept table (nullptr for any other table); a kept table takes no edit.
    const std::shared_ptr<const json::Object>& storedBlock() const { return stored_; }
    bool isReadOnly() const { return stored_ != nullptr; }

    QVTableNode(QString id, Rows cells, ImageGrid images, QVariantMap metadata);

protected:
    std::shared_ptr<kit::Node> clone() const override { return std::make_shared<QVTableNode>(*this); }

private:
    Rows cells_;
    ImageGrid images_;
    std::shared_ptr<const json::Object> stored_;
};

}  // namespace skerrow

namespace skerrow::rich {
// The stored "table" block: {"rows", "cols", "cells"} and the metadata as "attrs".
const BlockKind& tableKind();

struct TableMeta {
    // The old stored mark "qvBlockType": "table" on any node: a paragraph of an older draft,
    // or a table whose stored attrs kept it (the table node the editor makes carries none).
    static bool carriesLegacyMark(const kit::Node& node);
};
}  // namespace skerrow::rich
