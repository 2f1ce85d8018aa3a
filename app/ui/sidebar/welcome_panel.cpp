#include "ui/sidebar/welcome_panel.h"

#include "config/s.h"
#include "core/ai/ai_service.h"
#include "models/note_model.h"
#include "services/explorer/welcome_moment.h"
#include "ui/sidebar/clock_fade.h"
#include "ui/sidebar/card_height_box.h"
#include "utils/clock.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow::sidebar {

namespace {

QString tr2(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

bool darkPalette(const QWidget* w) { return w->palette().color(QPalette::Window).lightnessF() < 0.5; }

QString rgba(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c.name(QColor::HexArgb);
}

QLabel* badge(QWidget* parent, const QString& icon, const QString& label, int count) {
    auto* b = new QLabel(parent);
    b->setObjectName(QStringLiteral("welcomeStat"));
    b->setTextFormat(Qt::RichText);
    b->setText(QStringLiteral("%1 %2 <b>%3</b>").arg(icon, label.toHtmlEscaped()).arg(count));
    b->setAccessibleName(label + QLatin1Char(' ') + QString::number(count));
    return b;
}

}  // namespace

WelcomePanel::WelcomePanel(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("welcomePanel"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(6, 4, 6, 4);
    box_ = new CardHeightBox(kResizeMs, &ClockTween::linear, this);
    col->addWidget(box_);
    build();
    startAiMoment();
}

WelcomePanel::~WelcomePanel() = default;

QString WelcomePanel::greeting() const { return greeting_ ? greeting_->text() : QString(); }
QString WelcomePanel::momentText() const { return moment_ ? moment_->text() : QString(); }

QToolButton* WelcomePanel::control(const QString& name) const {
    return content_ ? content_->findChild<QToolButton*>(name) : nullptr;
}

void WelcomePanel::setState(State state) {
    state_ = std::move(state);
    build();
}

void WelcomePanel::startAiMoment() {
    // Without a chat provider the fixed messages stay and the cache is not even read.
    if (!AiService::instance().isConfigured()) return;
    const QDateTime now = Clock::current().now();
    explorer::WelcomeMomentCache& cache = explorer::WelcomeMomentCache::instance();
    cache.ensureLoaded(now);
    const QString key = explorer::welcomeCacheKey(now);
    if (const std::optional<QString> text = cache.find(key)) {
        aiMoment_ = *text;
        build();
        return;
    }
    // An answer for a panel that is gone is neither shown nor kept.
    explorer::WelcomeMomentCache::ask(now, [self = QPointer<WelcomePanel>(this), key](QString text) {
        if (!self) return;
        explorer::WelcomeMomentCache::instance().store(key, text, Clock::current().now());
        self->aiMoment_ = text;
        self->build();
    });
}

void WelcomePanel::build() {
    const QString shownBefore = momentText();
    // The card's height changes move, from its first build on.
    const bool builtBefore = content_ != nullptr;
    if (content_) {
        content_->hide();
        content_->deleteLater();
        content_ = nullptr;
        greeting_ = nullptr;
        moment_ = nullptr;
    }
    momentFade_.reset();
    const QDateTime now = Clock::current().now();
    const int hour = now.time().hour();
    const bool dark = darkPalette(this);
    const QPalette& pal = palette();
    const QColor primary = pal.color(QPalette::Highlight);
    const QColor surface = pal.color(QPalette::Base);

    content_ = new QWidget(box_);
    content_->setObjectName(QStringLiteral("welcomeCard"));
    content_->setAttribute(Qt::WA_StyledBackground, true);
    content_->setStyleSheet(
        dark ? QStringLiteral("#welcomeCard { background: %1; border-radius: 14px; border: 1px solid %2; }")
                   .arg(rgba(primary, 0.15), rgba(primary, 0.20))
             : QStringLiteral("#welcomeCard { background: %1; border-radius: 14px; border: 1px solid %2; }")
                   .arg(surface.name(), rgba(pal.color(QPalette::Mid), 0.20 * 2.5)));
    auto* col = new QVBoxLayout(content_);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(8);

    // 1. The greeting and the collapse button.
    auto* top = new QHBoxLayout;
    greeting_ = new QLabel(explorer::welcomeGreeting(hour), content_);
    greeting_->setObjectName(QStringLiteral("welcomeGreeting"));
    QFont big = greeting_->font();
    big.setPointSizeF(big.pointSizeF() * 1.45);
    big.setWeight(QFont::DemiBold);
    big.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    greeting_->setFont(big);
    if (dark) {
        QColor ink = pal.color(QPalette::WindowText);
        ink = QColor::fromRgbF((ink.redF() + primary.redF()) / 2, (ink.greenF() + primary.greenF()) / 2,
                               (ink.blueF() + primary.blueF()) / 2);
        greeting_->setStyleSheet(QStringLiteral("color: %1;").arg(ink.name()));
    }
    top->addWidget(greeting_, 1);
    auto* collapse = new QToolButton(content_);
    collapse->setObjectName(QStringLiteral("collapse"));
    collapse->setText(QStringLiteral("⌃"));
    collapse->setAutoRaise(true);
    collapse->setCursor(Qt::PointingHandCursor);
    collapse->setToolTip(tr2("Collapse", "收起"));
    collapse->setAccessibleName(collapse->toolTip());
    connect(collapse, &QToolButton::clicked, this, [this] {
        if (actions_.onCollapse) actions_.onCollapse();
    });
    top->addWidget(collapse);
    col->addLayout(top);

    // 2. The moment card: the period's icon large and faint at the right, the message in italics.
    const explorer::MomentPeriod period = explorer::momentPeriod(hour);
    const QString icon = explorer::momentIcon(period);
    const QString message = aiMoment_ ? *aiMoment_ : explorer::fixedMoment(period, explorer::fixedMomentIndex(now));
    auto* card = new QWidget(content_);
    card->setObjectName(QStringLiteral("welcomeMoment"));
    card->setFixedHeight(60);
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(QStringLiteral("#welcomeMoment { background: %1; border-radius: 10px; }").arg(rgba(primary, 0.08)));
    auto* bigIcon = new QLabel(icon, card);
    bigIcon->setObjectName(QStringLiteral("welcomeMomentWatermark"));
    QFont huge = bigIcon->font();
    huge.setPixelSize(64);
    bigIcon->setFont(huge);
    bigIcon->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(pal.color(QPalette::WindowText), 0.10)));
    bigIcon->adjustSize();
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(10, 4, 44, 4);
    auto* smallIcon = new QLabel(icon, card);
    row->addWidget(smallIcon, 0, Qt::AlignTop);
    moment_ = new QLabel(message, card);
    moment_->setObjectName(QStringLiteral("welcomeMomentText"));
    moment_->setWordWrap(true);
    QFont italic = moment_->font();
    italic.setItalic(true);
    moment_->setFont(italic);
    moment_->setMaximumHeight(moment_->fontMetrics().lineSpacing() * 2 + 4);
    row->addWidget(moment_, 1);
    // The watermark hangs off the right edge, partly cut by the card.
    card->installEventFilter(this);
    bigIcon->lower();
    bigIcon->move(0, -8);
    bigIcon->setProperty("welcomeWatermark", true);
    col->addWidget(card);
    momentFade_ = std::make_unique<ClockFade>(moment_, kMomentFadeMs, 1.0);
    if (!shownBefore.isEmpty() && shownBefore != message) {
        momentFade_->setOpacity(0);
        momentFade_->fadeTo(1);
    }

    // 3. Today and this week.
    auto* stats = new QHBoxLayout;
    stats->addWidget(badge(content_, QStringLiteral("◷"), tr2("Today", "今天"), state_.todayCount));
    stats->addWidget(badge(content_, QStringLiteral("▦"), tr2("This Week", "本周"), state_.weekCount));
    stats->addStretch(1);
    col->addLayout(stats);

    // 4. Continue editing.
    if (!state_.recentNotes.empty()) {
        auto* heading = new QLabel(tr2("Continue Editing", "继续编辑"), content_);
        heading->setObjectName(QStringLiteral("welcomeContinue"));
        QFont f = heading->font();
        f.setWeight(QFont::DemiBold);
        heading->setFont(f);
        col->addWidget(heading);
        auto* grid = new QGridLayout;
        grid->setSpacing(6);
        int i = 0;
        for (const explorer::Entry& note : state_.recentNotes) {
            if (i >= kMaxNotes) break;
            QString title = note ? note->meta.title.trimmed() : QString();
            if (title.isEmpty()) title = tr2("Untitled", "无标题");
            auto* b = new QToolButton(content_);
            b->setObjectName(QStringLiteral("note_%1").arg(i));
            b->setFixedWidth(140);
            b->setCursor(Qt::PointingHandCursor);
            QFont bold = b->font();
            bold.setWeight(QFont::Bold);
            b->setFont(bold);
            b->setText(b->fontMetrics().elidedText(title, Qt::ElideRight, 124));
            b->setProperty("welcomeTitle", title);
            b->setToolTip(title);
            b->setAccessibleName(tr2("Open ", "打开 ") + title);
            b->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 8px; padding: 6px 8px;"
                                            " text-align: left; }"
                                            "QToolButton:hover { background: %2; }")
                                 .arg(rgba(pal.color(QPalette::Mid), 0.5), rgba(primary, 0.06)));
            connect(b, &QToolButton::clicked, this, [this, note] {
                if (actions_.onOpenNote) actions_.onOpenNote(note);
            });
            grid->addWidget(b, i / 2, i % 2);
            ++i;
        }
        grid->setColumnStretch(2, 1);
        col->addLayout(grid);
    }
    box_->setContent(content_, builtBefore);
    content_->show();
}

bool WelcomePanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        auto* card = qobject_cast<QWidget*>(watched);
        for (QLabel* mark : card ? card->findChildren<QLabel*>(QStringLiteral("welcomeMomentWatermark")) : QList<QLabel*>())
            mark->move(card->width() - mark->width() * 2 / 3, (card->height() - mark->height()) / 2 + 6);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace skerrow::sidebar
