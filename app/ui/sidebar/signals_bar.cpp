#include "ui/sidebar/signals_bar.h"

#include "config/s.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace skerrow {

namespace {

QColor at(Qt::GlobalColor c, double alpha) {
    QColor color(c);
    color.setAlphaF(alpha);
    return color;
}
QColor amber(double alpha) {
    QColor c(0xFF, 0xC1, 0x07);
    c.setAlphaF(alpha);
    return c;
}
QColor orange(double alpha) {
    QColor c(0xFF, 0x98, 0x00);
    c.setAlphaF(alpha);
    return c;
}
QColor indigo(double alpha) {
    QColor c(0x3F, 0x51, 0xB5);
    c.setAlphaF(alpha);
    return c;
}
QColor green(double alpha) {
    QColor c(0x4C, 0xAF, 0x50);
    c.setAlphaF(alpha);
    return c;
}
QColor blue(double alpha) {
    QColor c(0x21, 0x96, 0xF3);
    c.setAlphaF(alpha);
    return c;
}
QColor grey(double alpha) {
    QColor c(0x9E, 0x9E, 0x9E);
    c.setAlphaF(alpha);
    return c;
}

QString messageOr(const SignalState& s, const char* en, const char* zh) {
    if (s.message && !s.message->isEmpty()) return *s.message;
    return localized(QString::fromUtf8(en), QString::fromUtf8(zh));
}

// English has a singular; Chinese does not.
QString plural(int n, const char* one, const char* many, const char* zh) {
    return localized(n == 1 ? QString::fromUtf8(one) : QString::fromUtf8(many).arg(n), QString::fromUtf8(zh).arg(n));
}

constexpr int kTickMs = 40;

}  // namespace

SymbolLook hubLook(const SignalState& s) {
    switch (s.type) {
    case SignalType::error: return {QColor(at(Qt::red, 0.9)), messageOr(s, "Error", "错误"), true};
    case SignalType::warning: return {amber(0.9), messageOr(s, "Warning", "警告"), false};
    case SignalType::refactoring: return {indigo(0.8), messageOr(s, "Refactoring...", "重构中..."), true};
    case SignalType::saving: return {orange(0.8), localized(QStringLiteral("Saving..."), QStringLiteral("保存中...")), true};
    case SignalType::saved: return {green(0.7), messageOr(s, "Saved", "已保存"), false};
    case SignalType::info: return {blue(0.6), messageOr(s, "Info", "信息"), false};
    case SignalType::auth: return {amber(0.9), messageOr(s, "Warning", "警告"), false};
    case SignalType::idle: break;
    }
    return {grey(0.3), localized(QStringLiteral("System Ready"), QStringLiteral("系统就绪")), false};
}

SymbolLook syncLook(const SyncStatusState& s) {
    switch (s.status) {
    case SyncStatus::notConfigured:
        return {grey(0.3), localized(QStringLiteral("Sync not configured"), QStringLiteral("未配置同步")), false};
    case SyncStatus::disconnected: return {grey(0.4), localized(QStringLiteral("Disconnected"), QStringLiteral("已断开连接")), false};
    case SyncStatus::connecting: return {blue(0.6), localized(QStringLiteral("Connecting…"), QStringLiteral("正在连接…")), true};
    case SyncStatus::syncing: {
        QString text = localized(QStringLiteral("Syncing…"), QStringLiteral("同步中…"));
        if (s.pendingUploads > 0 || s.pendingDownloads > 0)
            text += QStringLiteral(" ↑%1 ↓%2").arg(s.pendingUploads).arg(s.pendingDownloads);
        return {blue(0.8), text, true};
    }
    case SyncStatus::synced: return {green(0.7), localized(QStringLiteral("Synced"), QStringLiteral("已同步")), false};
    case SyncStatus::conflict:
        return {amber(0.9),
                QString::number(s.conflictCount) + QLatin1Char(' ') +
                    localized(QStringLiteral("conflicts pending"), QStringLiteral("个冲突待解决")),
                false};
    case SyncStatus::error:
        return {at(Qt::red, 0.9),
                s.errorMessage && !s.errorMessage->isEmpty() ? *s.errorMessage
                                                             : localized(QStringLiteral("Sync error"), QStringLiteral("同步错误")),
                false};
    }
    return {};
}

SyncTap syncTapFor(SyncStatus status) {
    switch (status) {
    case SyncStatus::notConfigured: return SyncTap::setup;
    case SyncStatus::conflict: return SyncTap::conflict;
    case SyncStatus::error: return SyncTap::error;
    default: return SyncTap::sync;
    }
}

QString reminderTooltip(int noteReminders, int tasks, int standalone) {
    QStringList lines;
    if (noteReminders > 0)
        lines << plural(noteReminders, "1 note reminder overdue", "%1 note reminders overdue", "%1 条笔记提醒待处理");
    if (tasks > 0) lines << plural(tasks, "1 task overdue", "%1 tasks overdue", "%1 个任务已过期");
    if (standalone > 0)
        lines << plural(standalone, "1 standalone reminder overdue", "%1 standalone reminders overdue", "%1 条独立提醒待处理");
    if (lines.isEmpty()) return localized(QStringLiteral("No pending reminders"), QStringLiteral("无待处理提醒"));
    return lines.join(QLatin1Char('\n'));
}

QString signalsText(int reminderCount, int noteCount) {
    QStringList parts;
    if (reminderCount > 0) parts << plural(reminderCount, "1 reminder", "%1 reminders", "%1 条提醒");
    parts << plural(noteCount, "1 note", "%1 notes", "%1 条笔记");
    return parts.join(QStringLiteral(" · "));
}

// ---- PulsingSymbol ----

PulsingSymbol::PulsingSymbol(QString glyph, qint64 periodMs, QWidget* parent)
    : QToolButton(parent), glyph_(std::move(glyph)), periodMs_(periodMs) {
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
    setSymbolSize(12);
}

void PulsingSymbol::setLook(const SymbolLook& look) {
    const bool started = look.pulses && !look_.pulses;
    look_ = look;
    setToolTip(look.tooltip);
    setAccessibleDescription(look.tooltip);
    if (started) startMs_ = Clock::current().nowMs();
    updateTicking();
    update();
}

void PulsingSymbol::setSymbolSize(int size) {
    size_ = size;
    setFixedSize(size + 8, size + 8);
    update();
}

double PulsingSymbol::opacity() const {
    if (!look_.pulses) return 1.0;
    // Forward over one period, then back: a triangle under the ease-in-out curve.
    const qint64 elapsed = std::max<qint64>(0, Clock::current().nowMs() - startMs_) % (2 * periodMs_);
    const double t = elapsed < periodMs_ ? double(elapsed) / periodMs_ : double(2 * periodMs_ - elapsed) / periodMs_;
    return 0.4 + 0.6 * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(t);
}

void PulsingSymbol::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity());
    const QRect box((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    if (glyph_.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(look_.color);
        p.drawEllipse(box);
        return;
    }
    QFont f = font();
    f.setPixelSize(size_ + 2);
    p.setFont(f);
    p.setPen(look_.color);
    p.drawText(box.adjusted(-2, -2, 2, 2), Qt::AlignCenter, glyph_);
}

void PulsingSymbol::showEvent(QShowEvent* event) {
    QToolButton::showEvent(event);
    updateTicking();
}

void PulsingSymbol::hideEvent(QHideEvent* event) {
    QToolButton::hideEvent(event);
    updateTicking();
}

void PulsingSymbol::updateTicking() {
    if (look_.pulses && isVisible()) {
        if (!tick_.isActive()) tick_.startPeriodic(kTickMs, [this] { update(); });
    } else {
        tick_.stop();
    }
}

// ---- SmartSignalHub ----

SmartSignalHub::SmartSignalHub(QWidget* parent) : PulsingSymbol(QString(), 800, parent) {
    setObjectName(QStringLiteral("signalHub"));
    connect(this, &QToolButton::clicked, this, [this] {
        if (action_) action_();
    });
    listener_ = SignalService::instance().addListener([this](const SignalState& s) { show(s); });
    show(SignalService::instance().current());
}

SmartSignalHub::~SmartSignalHub() { SignalService::instance().removeListener(listener_); }

void SmartSignalHub::show(const SignalState& state) {
    action_ = state.onAction;
    setLook(hubLook(state));
    setAccessibleName(localized(QStringLiteral("Status"), QStringLiteral("状态")));
}

void SmartSignalHub::retranslate() { show(SignalService::instance().current()); }

// ---- SyncStatusDot ----

SyncStatusDot::SyncStatusDot(Actions actions, QWidget* parent)
    : PulsingSymbol(QStringLiteral("☁"), 1000, parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("syncStatusDot"));
    connect(this, &QToolButton::clicked, this, [this] {
        const std::function<void()>* run = nullptr;
        switch (syncTapFor(state().status)) {
        case SyncTap::sync: run = &actions_.onTap; break;
        case SyncTap::conflict: run = &actions_.onConflictTap; break;
        case SyncTap::error: run = &actions_.onErrorTap; break;
        case SyncTap::setup: run = &actions_.onSetupTap; break;
        }
        if (run && *run) (*run)();
    });
    connect(&SyncStatusService::instance(), &SyncStatusService::changed, this, [this](const QString&) { retranslate(); });
    retranslate();
}

SyncStatusState SyncStatusDot::state() const {
    return SyncStatusService::instance().state(actions_.vault ? actions_.vault() : QString());
}

void SyncStatusDot::retranslate() {
    setLook(syncLook(state()));
    setAccessibleName(localized(QStringLiteral("Sync"), QStringLiteral("同步")));
}

// ---- SignalsBar ----

SignalsBar::SignalsBar(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("signalsBar"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#signalsBar { background: rgba(128, 128, 128, 0.14); border-radius: 12px; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    hub_ = new SmartSignalHub(this);
    dot_ = new SyncStatusDot(actions_.sync, this);
    bell_ = new QToolButton(this);
    bell_->setObjectName(QStringLiteral("reminderBell"));
    bell_->setAutoRaise(true);
    bell_->setFocusPolicy(Qt::TabFocus);
    connect(bell_, &QToolButton::clicked, this, [this] {
        if (actions_.onReminderTap) actions_.onReminderTap();
    });
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("signalsText"));
    text_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    text_->setMinimumWidth(20);
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text_->setStyleSheet(QStringLiteral("QLabel { font-size: 10px; color: rgba(128, 128, 128, 0.9); }"));
    // The label gets its width only from the first layout pass: elide again whenever it or its font changes.
    text_->installEventFilter(this);
    row->addWidget(hub_);
    row->addWidget(dot_);
    row->addWidget(bell_);
    row->addSpacing(-4);
    row->addWidget(text_, 1);
    setSizes(false, 1000);
    retranslate();
}

void SignalsBar::setCounts(const Counts& counts) {
    counts_ = counts;
    retranslate();
}

void SignalsBar::setSizes(bool narrowLayout, int windowWidth) {
    hub_->setSymbolSize(narrowLayout ? 16 : 12);
    const int size = windowWidth < 500 ? 16 : 12;
    dot_->setSymbolSize(size);
    bell_->setFixedSize(size + 8, size + 8);
    QFont f = bell_->font();
    f.setPixelSize(size);
    bell_->setFont(f);
}

void SignalsBar::retranslate() {
    setVisible(counts_.noteCount > 0);
    const bool active = bellActive();
    bell_->setText(active ? QStringLiteral("🔔") : QStringLiteral("🔕"));
    bell_->setStyleSheet(active ? QStringLiteral("QToolButton { color: rgba(156, 39, 176, 0.7); border: none; }")
                                : QStringLiteral("QToolButton { color: rgba(128, 128, 128, 0.5); border: none; }"));
    const QString tip = reminderTooltip(counts_.overdueNoteReminders, counts_.overdueTasks, counts_.overdueStandaloneReminders);
    bell_->setToolTip(tip);
    bell_->setAccessibleName(localized(QStringLiteral("Reminders"), QStringLiteral("提醒")));
    bell_->setAccessibleDescription(tip);
    fullText_ = signalsText(counts_.reminderCount(), counts_.noteCount);
    text_->setToolTip(fullText_);
    text_->setAccessibleName(fullText_);
    fitText();
    hub_->retranslate();
    dot_->retranslate();
}

bool SignalsBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == text_) {
        const auto type = event->type();
        if (type == QEvent::Resize || type == QEvent::FontChange || type == QEvent::StyleChange || type == QEvent::Polish)
            fitText();
    }
    return QWidget::eventFilter(watched, event);
}

void SignalsBar::fitText() {
    text_->ensurePolished();
    const QString shown = text_->fontMetrics().elidedText(fullText_, Qt::ElideRight, std::max(20, text_->contentsRect().width()));
    if (shown != text_->text()) text_->setText(shown);
}

}  // namespace skerrow
