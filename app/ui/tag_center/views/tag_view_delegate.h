#pragma once

// Paints a tag row as a pill in the tag's colour, or a card cell as a framed card.

#include <QStyledItemDelegate>

namespace skerrow::tag_centre {

inline constexpr int kTagIdRole = Qt::UserRole + 1;
inline constexpr int kTagColourRole = Qt::UserRole + 2;
inline constexpr int kTagTickedRole = Qt::UserRole + 3;
// A card's style preview beside its colour swatch: the icon's glyph (drawn in the icon font
// when kCardIconFontRole is set), a flare for a glow, and a QBrush of its gradient.
inline constexpr int kCardIconRole = Qt::UserRole + 4;
inline constexpr int kCardIconFontRole = Qt::UserRole + 5;
inline constexpr int kCardGlowRole = Qt::UserRole + 6;
inline constexpr int kCardGradientRole = Qt::UserRole + 7;

class TagChipDelegate : public QStyledItemDelegate {
public:
    TagChipDelegate(bool card, QObject* parent) : QStyledItemDelegate(parent), card_(card) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool card_;
};

}  // namespace skerrow::tag_centre
