#pragma once

// The semantic search's two settings: how strict a match is ("broad", "balanced", "precise")
// and how many results at most (5..50), with Reset, Rebuild Index, Cancel and Save. It only
// edits the two values and hands them to the callbacks; the caller stores them.

#include "utils/app_api.h"

#include <QFrame>
#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

class QButtonGroup;
class QLabel;
class QPushButton;
class QSlider;

namespace skerrow {

class SKERROW_APP_API SemanticSearchSettingsDialog : public QFrame {
    Q_OBJECT
public:
    using SaveCallback = std::function<void(const QString& precision, int maxResults)>;
    using RebuildCallback = std::function<void()>;

    SemanticSearchSettingsDialog(int maxResults, QString precision, RebuildCallback onRebuildIndex, SaveCallback onSave,
                                 QWidget* parent = nullptr);

    using QWidget::show;
    // Modal over host; a click beside it closes it like Cancel. Returns when it has closed.
    static QCoro::Task<void> show(QWidget* host, int maxResults, QString precision, RebuildCallback onRebuildIndex,
                                  SaveCallback onSave);

    QString precision() const { return precision_; }
    int maxResults() const { return maxResults_; }
    QString hint() const;

signals:
    void closeRequested();

private:
    void resetToDefaults();
    void handleSave();
    void refresh();

    QString precision_;
    int maxResults_ = 20;
    RebuildCallback onRebuild_;
    SaveCallback onSave_;
    QButtonGroup* levels_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* count_ = nullptr;
    QSlider* slider_ = nullptr;
};

}  // namespace skerrow
