#include "ui/sidebar/views/calendar_year_month_dialog.h"

#include "config/s.h"
#include "utils/clock.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"
#include "widgets/dialogs/dialog_service.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <utility>

namespace skerrow::sidebar {

CalendarYearMonthDialog::CalendarYearMonthDialog(QDate shownMonth, QDate today, std::function<void(std::optional<QDate>)> done,
                                                 QWidget* parent)
    : QFrame(parent),
      shown_(QDate(shownMonth.year(), shownMonth.month(), 1)),
      todayDate_(today),
      year_(std::clamp(shownMonth.year(), kFirstYear, kLastYear)),
      done_(std::move(done)) {
    const QString title = localized(QStringLiteral("Select Year / Month"), QStringLiteral("选择年份 / 月份"));
    setObjectName(QStringLiteral("calYearMonthDialog"));
    setAccessibleName(title);
    setProperty("card", true);
    setAutoFillBackground(true);
    setMinimumSize(420, 420);
    setMaximumSize(480, 520);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 16);
    col->setSpacing(12);

    auto* head = new QHBoxLayout;
    auto* label = new QLabel(title, this);
    QFont f = label->font();
    f.setPixelSize(16);
    f.setBold(true);
    label->setFont(f);
    head->addWidget(label, 1);
    close_ = new QToolButton(this);
    close_->setText(iconGlyph(QStringLiteral("close")));
    close_->setFont(iconFont(18));
    close_->setAutoRaise(true);
    close_->setToolTip(localized(QStringLiteral("Close"), QStringLiteral("关闭")));
    close_->setAccessibleName(close_->toolTip());
    connect(close_, &QToolButton::clicked, this, [this] { finish(std::nullopt); });
    head->addWidget(close_);
    col->addLayout(head);

    years_ = new QListWidget(this);
    years_->setObjectName(QStringLiteral("calYearList"));
    years_->setAccessibleName(localized(QStringLiteral("Year"), QStringLiteral("年份")));
    years_->setFixedHeight(220);
    for (int y = kFirstYear; y <= kLastYear; ++y) years_->addItem(QString::number(y));
    years_->setCurrentRow(year_ - kFirstYear);
    connect(years_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) pickYear(kFirstYear + row);
    });
    col->addWidget(years_);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    for (int m = 1; m <= 12; ++m) {
        const QString text = QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')) + localized(QString(), QStringLiteral("月"));
        auto* chip = new QPushButton(text, this);
        chip->setObjectName(QStringLiteral("calMonthChip"));
        chip->setCheckable(true);
        chip->setAutoDefault(false);
        chip->setAccessibleName(text);
        connect(chip, &QPushButton::clicked, this, [this, m] {
            // A chip answers: its checked look must not toggle first.
            chips_[m - 1]->setChecked(year_ == shown_.year() && m == shown_.month());
            finish(QDate(year_, m, 1));
        });
        chips_[m - 1] = chip;
        grid->addWidget(chip, (m - 1) / 6, (m - 1) % 6);
    }
    col->addLayout(grid);
    col->addStretch(1);

    auto* foot = new QHBoxLayout;
    foot->addStretch(1);
    today_ = new QPushButton(localized(QStringLiteral("Jump to Today"), QStringLiteral("跳到今天")), this);
    today_->setIcon(iconFontIcon(QStringLiteral("calendar_today"), UiColors::of(*this).primary, 18));
    today_->setFlat(true);
    today_->setAccessibleName(localized(QStringLiteral("Jump to Today"), QStringLiteral("跳到今天")));
    connect(today_, &QPushButton::clicked, this, [this] { finish(QDate(todayDate_.year(), todayDate_.month(), 1)); });
    foot->addWidget(today_);
    col->addLayout(foot);
    pickYear(year_);
}

void CalendarYearMonthDialog::pickYear(int year) {
    year_ = std::clamp(year, kFirstYear, kLastYear);
    if (years_->currentRow() != year_ - kFirstYear) years_->setCurrentRow(year_ - kFirstYear);
    years_->scrollToItem(years_->item(year_ - kFirstYear), QAbstractItemView::PositionAtCenter);
    for (int m = 1; m <= 12; ++m) chips_[m - 1]->setChecked(year_ == shown_.year() && m == shown_.month());
}

void CalendarYearMonthDialog::finish(std::optional<QDate> answer) {
    if (!done_) return;
    auto once = std::exchange(done_, {});
    once(answer);
    if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->dismiss();
}

QCoro::Task<std::optional<QDate>> CalendarYearMonthDialog::ask(QWidget* host, QDate shownMonth) {
    auto result = std::make_shared<std::optional<QDate>>();
    auto* dialog = new CalendarYearMonthDialog(shownMonth, Clock::current().now().date(),
                                               [result](std::optional<QDate> chosen) { *result = chosen; });
    co_await DialogService::showPanel(host, dialog, true);
    co_return *result;
}

}  // namespace skerrow::sidebar
