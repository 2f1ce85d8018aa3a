#include "widgets/common/card_title.h"

#include <QLabel>

namespace skerrow {

QLabel* makeCardTitle(QWidget* parent) {
    auto* title = new QLabel(parent);
    title->setWordWrap(true);
    QFont f = title->font();
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    return title;
}

}  // namespace skerrow
