#pragma once

// Tag Analytics: eight figures, the most used and most connected tags, the unused ones and the
// orphans (unused, nothing included) with a way to delete each after a confirmation. Deleting
// is never forced: a tag whose removal from some notes failed stays, and that is said.

#include "core/tags/tag_analytics.h"
#include "utils/app_api.h"

#include <QDialog>

#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

namespace skerrow {

class TagServiceV2;

class SKERROW_APP_API TagAnalyticsDialog : public QDialog {
    Q_OBJECT
public:
    TagAnalyticsDialog(TagServiceV2& service, QList<TaggedNote> notes, QWidget* parent = nullptr);

    static QCoro::Task<void> show(QWidget* context, TagServiceV2& service, QList<TaggedNote> notes);

    void computeAnalytics();
    QCoro::Task<void> deleteOrphanTag(QString tagId, QString name);
    const TagAnalyticsSummary& summary() const { return summary_; }
    QString message() const;

private:
    void rebuild();

    TagServiceV2& service_;
    QList<TaggedNote> notes_;
    TagAnalyticsSummary summary_;
    QWidget* body_ = nullptr;
    QLabel* message_ = nullptr;
};

}  // namespace skerrow
