#include "widgets/knowledge/organizer/organizer_parts.h"

#include "config/s.h"

#include <QLayout>
#include <QWidget>

namespace skerrow {

using knowledge::SuggestionStatus;

QString suggestionStateWord(SuggestionStatus status) {
    switch (status) {
    case SuggestionStatus::accepted:
    case SuggestionStatus::modified: return localized(QStringLiteral("accepted"), QStringLiteral("已接受"));
    case SuggestionStatus::rejected: return localized(QStringLiteral("rejected"), QStringLiteral("已拒绝"));
    case SuggestionStatus::pending: return localized(QStringLiteral("not selected"), QStringLiteral("未选择"));
    }
    return {};
}

void takeOutItems(QLayout* layout, int keep) {
    while (layout->count() > keep) {
        QLayoutItem* item = layout->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

}  // namespace skerrow
