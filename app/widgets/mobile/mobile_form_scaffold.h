#pragma once

// The full-page frame of a form opened as a page (the narrow layout): a title bar,
// a scrolling form body and a bottom action bar that rides above the on-screen
// keyboard, keeping the focused field in view and fading the form out above the
// bar when it continues below.

#include "utils/app_api.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QScrollArea;
class QPropertyAnimation;

namespace skerrow {

class SKERROW_APP_API MobileFormScaffold : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QString title;
        QList<QWidget*> actions;           // title bar, right side
        QWidget* body = nullptr;           // the form
        QWidget* primaryAction = nullptr;  // takes the rest of the bar's width
        QList<QWidget*> secondaryActions;  // left of the primary one
        bool allowBack = true;
    };

    explicit MobileFormScaffold(Config config, QWidget* parent = nullptr);
    ~MobileFormScaffold() override;

    // The height the on-screen keyboard covers (0 when hidden); follows the input
    // method's keyboard rectangle, tests set it directly.
    void setKeyboardInset(int inset);
    int keyboardInset() const { return inset_; }
    bool canScroll() const { return canScroll_; }
    bool fadeVisible() const;
    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* bottomBar() const { return bar_; }
    // The system back action; refused (false) when the page does not allow it.
    bool requestBack();

    static constexpr int kBarHeight = 64;

signals:
    void backRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void relayout();
    void onScrollMetrics();
    void onFocusChanged(QWidget* old, QWidget* now);

    Config config_;
    QWidget* titleBar_;
    QScrollArea* scroll_;
    QWidget* content_;
    QWidget* fade_;
    QWidget* bar_;
    int inset_ = 0;
    bool canScroll_ = false;
    QPointer<QWidget> lastHandled_;
    QPointer<QPropertyAnimation> animation_;
    QMetaObject::Connection focusConnection_;
};

}  // namespace skerrow
