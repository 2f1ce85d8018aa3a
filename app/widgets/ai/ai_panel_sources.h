#pragma once

// The suggestion panel's sources bar: "Sources" and one chip per title, in order, a title over
// 20 characters cut with "..."; hidden while there are none.

#include "utils/app_api.h"

#include <QColor>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;

namespace skerrow {

class SKERROW_APP_API AiPanelSources : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxTitleChars = 20;

    AiPanelSources(QColor ink, QColor accent, QWidget* parent);
    // Replaces the chips; an empty list hides the bar.
    void setTitles(const QStringList& titles);
    const QStringList& titles() const { return titles_; }
    // The chips' texts as shown.
    QStringList shownTitles() const;
    static QString shownTitle(const QString& title);

private:
    QColor ink_, accent_;
    QStringList titles_;
    QWidget* row_ = nullptr;
    QHBoxLayout* chips_ = nullptr;
};

}  // namespace skerrow
