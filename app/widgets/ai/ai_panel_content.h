#pragma once

// The suggestion panel's content view: the answer (read-only, or the edit field while editing),
// with placeholder bars under a shimmer over it until the first piece; and the shimmer itself.
// The answer is always there, so the keyboard stays on it while the panel waits.

#include "utils/app_api.h"
#include "utils/clock.h"

#include <QColor>
#include <QWidget>
#include <vector>

class QPlainTextEdit;

namespace skerrow {

// Bars of the given widths (fractions of the width), 12 px high, with a light band that moves
// across them on the clock while they show.
class SKERROW_APP_API AiPanelShimmer : public QWidget {
    Q_OBJECT

public:
    AiPanelShimmer(QColor ink, std::vector<double> widths, QWidget* parent);
    QSize sizeHint() const override;
    int phase() const { return phase_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor ink_;
    std::vector<double> widths_;
    int phase_ = 0;
    Timer timer_;
};

class SKERROW_APP_API AiPanelContent : public QWidget {
    Q_OBJECT

public:
    AiPanelContent(QColor ink, QWidget* parent);

    // The answer so far; an empty one while waiting shows the bars.
    void reset(const QString& text, bool waiting);
    // Appended where it ends, so what shows is not laid out again; a reader who scrolled up stays.
    void append(const QString& piece);
    void setWaiting(bool waiting);
    void setEditing(bool editing);
    bool isEditing() const { return editing_; }
    bool isWaiting() const { return !bars_->isHidden(); }
    QString text() const;
    QPlainTextEdit* answerView() const { return answer_; }
    AiPanelShimmer* bars() const { return bars_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* answer_ = nullptr;
    AiPanelShimmer* bars_ = nullptr;
    bool editing_ = false;
};

}  // namespace skerrow
