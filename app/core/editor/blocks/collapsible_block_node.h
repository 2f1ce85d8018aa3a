#pragma once

// A collapsible (details) block: a title line and a body text, shown expanded or folded.

#include "core/editor/blocks/block_kind.h"
#include "core/editor/model/nodes.h"

namespace skerrow {

class QVCollapsibleBlockNode final : public kit::BlockNode {
public:
    static std::shared_ptr<const QVCollapsibleBlockNode> create(const QString& id, kit::AttributedText titleText,
                                                                kit::AttributedText contentText, bool isExpanded,
                                                                QVariantMap metadata = {});

    QString blockName() const override { return QStringLiteral("collapsible"); }
    QString plainText() const override { return titleText_.plainText() + QLatin1Char('\n') + contentText_.plainText(); }
    bool contentEquals(const Node& other) const override;

    const kit::AttributedText& titleText() const { return titleText_; }
    const kit::AttributedText& contentText() const { return contentText_; }
    bool isExpanded() const { return expanded_; }

    QVCollapsibleBlockNode(QString id, kit::AttributedText title, kit::AttributedText content, bool expanded,
                           QVariantMap metadata)
        : kit::BlockNode(std::move(id), std::move(metadata)),
          titleText_(std::move(title)),
          contentText_(std::move(content)),
          expanded_(expanded) {}

protected:
    std::shared_ptr<kit::Node> clone() const override { return std::make_shared<QVCollapsibleBlockNode>(*this); }

private:
    kit::AttributedText titleText_;
    kit::AttributedText contentText_;
    bool expanded_ = false;
};

}  // namespace skerrow

namespace skerrow::rich {
// The stored "collapsible" block: {"title", "body"} texts and {"expanded"}.
const BlockKind& collapsibleKind();
}  // namespace skerrow::rich
