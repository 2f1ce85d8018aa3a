#pragma once

// Short messages at the bottom of the page, one at a time: a message shown while another is
// up waits its turn. The bar is an alert whose name is the shown text, and it raises the alert
// event as each message shows, so screen readers speak it.

#include "utils/app_api.h"
#include "utils/clock.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <vector>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace skerrow {

class SKERROW_APP_API SnackBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultMs = 1500;

    // Lies over the parent's bottom edge and follows its size.
    explicit SnackBar(QWidget* parent);
    ~SnackBar() override;

    // A warning is shown on an orange background (a result with failures), the rest on dark grey.
    enum class Tone { normal, warning };
    void post(const QString& text, int ms = kDefaultMs);
    void post(const QString& text, int ms, Tone tone);
    // With a button that runs onAction and takes the message away; the label is its
    // accessible name.
    void post(const QString& text, int ms, const QString& action, std::function<void()> onAction);
    QString text() const;
    Tone tone() const { return tone_; }  // of the shown message
    // The button of the shown message, when it has one.
    QPushButton* actionButton() const;
    int queued() const { return int(queue_.size()); }
    // The texts waiting their turn, oldest first.
    QStringList queuedTexts() const;
    std::vector<Tone> queuedTones() const;

signals:
    // A message showed and its alert event went to the assistive tools.
    void announced(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void next();
    void place();

    struct Message {
        QString text;
        int ms = kDefaultMs;
        QString action;
        std::function<void()> onAction;
        Tone tone = Tone::normal;
    };
    void applyTone(Tone tone);

    QLabel* label_;
    QPushButton* action_;
    std::function<void()> onAction_;
    std::deque<Message> queue_;
    Timer timer_;
    bool showing_ = false;
    Tone tone_ = Tone::normal;
    std::optional<Tone> styled_;
};

}  // namespace skerrow
