#pragma once

// The memberships of one tag: every live tag not at or below it (effective children, depth
// first) as a ticked or unticked row, the chosen ones as chips above with a close mark, and
// "Clear all memberships". Ticking a tag that lies below through a manual link is refused with
// "Cannot add: would create a cycle". Apply answers the kept parents first, then the added ones
// in the order they were ticked.

#include "utils/app_api.h"

#include <QDialog>
#include <QSet>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

namespace skerrow {

class TagGraph;
class TagServiceV2;

// The tag and every tag below it along effective children; shared descendants and loops end.
SKERROW_APP_API QSet<QString> collectEffectiveDescendants(const TagGraph& graph, const QString& tagId);

class SKERROW_APP_API TagMembershipDialog : public QDialog {
    Q_OBJECT
public:
    TagMembershipDialog(const TagServiceV2& service, const QString& tagId, QWidget* parent = nullptr);

    static QCoro::Task<std::optional<QStringList>> ask(QWidget* parent, const TagServiceV2& service, QString tagId);

    QStringList selection() const { return selection_; }
    // The listed tag ids, in graph order.
    QStringList listedIds() const;
    // Ticks or unticks a listed id as a click on its box does; false when refused.
    bool setTicked(const QString& id, bool on);
    QListWidget* list() const { return list_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* clearButton() const { return clear_; }

private:
    void redraw();

    const TagServiceV2& service_;
    QString tagId_;
    QStringList selection_;
    QWidget* chips_ = nullptr;
    QLabel* none_ = nullptr;
    QPushButton* clear_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* apply_ = nullptr;
    bool redrawing_ = false;
};

}  // namespace skerrow
