#include "ui/home/snack_bar.h"

#include "qstring_printer.h"
#include "utils/clock.h"

#include <QAccessible>
#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

using namespace skerrow;

// Messages wait their turn, each for its own time, and the one shown is what is announced.
TEST(SnackBarTest, MessagesShowInTurnEachForItsTime) {
    ScopedManualClock clock;
    QWidget page;
    page.resize(800, 600);
    page.show();
    SnackBar bar(&page);
    EXPECT_FALSE(bar.isVisible());

    bar.post(QStringLiteral("Tab closed"), 800);
    bar.post(QStringLiteral("Copied to clipboard"), 2000);
    bar.post(QString());  // nothing to say: not queued
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.text(), QStringLiteral("Tab closed"));
    EXPECT_EQ(bar.accessibleName(), QStringLiteral("Tab closed"));
    EXPECT_EQ(bar.queued(), 1);
    // It lies inside the page, over its bottom edge.
    EXPECT_TRUE(page.rect().contains(bar.geometry()));
    EXPECT_GT(bar.geometry().top(), page.height() / 2);

    clock->advance(799);
    EXPECT_EQ(bar.text(), QStringLiteral("Tab closed"));
    clock->advance(1);
    EXPECT_EQ(bar.text(), QStringLiteral("Copied to clipboard"));
    EXPECT_EQ(bar.queued(), 0);
    clock->advance(1999);
    EXPECT_TRUE(bar.isVisible());
    clock->advance(1);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_TRUE(bar.text().isEmpty());
    EXPECT_TRUE(bar.accessibleName().isEmpty());

    // Without a time the default holds.
    bar.post(QStringLiteral("Saved"));
    clock->advance(SnackBar::kDefaultMs - 1);
    EXPECT_TRUE(bar.isVisible());
    clock->advance(1);
    EXPECT_FALSE(bar.isVisible());
}

namespace {

// The name the bar carries each time it shows.
class ShowWatch final : public QObject {
public:
    explicit ShowWatch(QWidget* w) : widget_(w) { w->installEventFilter(this); }
    QStringList names;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Show)
            if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget_)) names << a->text(QAccessible::Name);
        return false;
    }

private:
    QWidget* widget_;
};

}  // namespace

// The bar is an alert to assistive tools; each message, the queued one too, shows anew (the
// toolkit's "shown" event, which the bridges speak for an alert) carrying its text, and raises
// the alert event.
TEST(SnackBarTest, EachMessageIsAnAlertAnnouncedAsItShows) {
    ScopedManualClock clock;
    QWidget page;
    page.resize(800, 600);
    page.show();
    SnackBar bar(&page);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::AlertMessage);
    ShowWatch shows(&bar);
    QStringList alerts;
    QObject::connect(&bar, &SnackBar::announced, [&](const QString& text) {
        alerts << text;
        EXPECT_TRUE(bar.isVisible());
        EXPECT_EQ(a->text(QAccessible::Name), text);
    });
    bar.post(QStringLiteral("Copied to clipboard"), 800);
    bar.post(QStringLiteral("已复制到剪贴板"), 800);
    clock->advance(800);
    const QStringList both{QStringLiteral("Copied to clipboard"), QStringLiteral("已复制到剪贴板")};
    EXPECT_EQ(alerts, both);
    EXPECT_EQ(shows.names, both);
    EXPECT_EQ(a->role(), QAccessible::AlertMessage);
    clock->advance(800);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(alerts.size(), 2);
}
