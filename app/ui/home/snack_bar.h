#pragma once

// Short messages at the bottom of the page, one at a time: a message shown while another is
// up waits its turn. The shown text is the bar's accessible name, so screen readers hear it.

#include "utils/app_api.h"
#include "utils/clock.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>

class QLabel;

namespace skerrow {

class SKERROW_APP_API SnackBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultMs = 1500;

    // Lies over the parent's bottom edge and follows its size.
    explicit SnackBar(QWidget* parent);
    ~SnackBar() override;

    void post(const QString& text, int ms = kDefaultMs);
    QString text() const;
    int queued() const { return int(queue_.size()); }
    // The texts waiting their turn, oldest first.
    QStringList queuedTexts() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void next();
    void place();

    QLabel* label_;
    std::deque<std::pair<QString, int>> queue_;
    Timer timer_;
    bool showing_ = false;
};

}  // namespace skerrow
