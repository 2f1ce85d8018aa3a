#include "core/editor/blocks/table_node.h"

namespace skerrow {

QVTableNode::QVTableNode(QString id, Rows cells, ImageGrid images, QVariantMap metadata)
    : kit::BlockNode(std::move(id), std::move(metadata)), cells_(std::move(cells)), images_(std::move(images)) {
    std::size_t cols = 0;
    for (const auto& row : cells_) cols = std::max(cols, row.size());
    for (auto& row : cells_) row.resize(cols);
    images_.resize(cells_.size());
    for (auto& row : images_) row.resize(cols);
}

std::shared_ptr<const QVTableNode> QVTableNode::create(const QString& id, Rows cells, ImageGrid cellImages,
                                                       QVariantMap metadata) {
    return std::make_shared<QVTableNode>(id, std::move(cells), std::move(cellImages), std::move(metadata));
}

QString QVTableNode::cellImage(int row, int column) const {
    if (row < 0 || column < 0 || std::size_t(row) >= images_.size() || std::size_t(column) >= images_[std::size_t(row)].size())
        return {};
    return images_[std::size_t(row)][std::size_t(column)];
}

QString QVTableNode::plainText() const {
    QStringList lines;
    for (const auto& row : cells_) {
        QStringList cells;
        for (const auto& cell : row) cells << cell.plainText();
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

bool QVTableNode::contentEquals(const Node& other) const {
    const auto* o = dynamic_cast<const QVTableNode*>(&other);
    return o && metadata() == o->metadata() && cells_ == o->cells_ && images_ == o->images_;
}

}  // namespace skerrow
