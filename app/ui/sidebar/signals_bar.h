#pragma once

// The one-line strip of the sidebar: the signal hub (a dot for the window's current signal),
// the sync dot (a cloud for the open vault's sync state), the reminder bell, and the number of
// overdue reminders and listed notes. The hub and the dot follow their services; the bar is
// given its counts and actions by the page and shows nothing while the list is empty.

#include "core/sync/sync_status_service.h"
#include "services/process/signal_service.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QColor>
#include <QToolButton>
#include <QWidget>
#include <functional>

class QLabel;

namespace skerrow {

// What a symbol shows for a state.
struct SymbolLook {
    QColor color;
    QString tooltip;
    bool pulses = false;
};
SKERROW_APP_API SymbolLook hubLook(const SignalState& state);
enum class SyncTap { sync, conflict, error, setup };
SKERROW_APP_API SymbolLook syncLook(const SyncStatusState& state);
SKERROW_APP_API SyncTap syncTapFor(SyncStatus status);
// The bell's tooltip: one line per overdue kind, or "No pending reminders".
SKERROW_APP_API QString reminderTooltip(int noteReminders, int tasks, int standalone);
// "2 reminders · 5 notes" (the reminder part only when there are any).
SKERROW_APP_API QString signalsText(int reminderCount, int noteCount);

// A symbol drawn in a colour that, while pulsing, fades between 40 % and full strength and
// back (ease in and out) on the clock; it stops while hidden.
class SKERROW_APP_API PulsingSymbol : public QToolButton {
    Q_OBJECT
public:
    PulsingSymbol(QString glyph, qint64 periodMs, QWidget* parent = nullptr);
    void setLook(const SymbolLook& look);
    void setSymbolSize(int size);
    bool pulsing() const { return look_.pulses; }
    // The strength the symbol is drawn with now (1 when it does not pulse).
    double opacity() const;
    const QColor& color() const { return look_.color; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTicking();

    QString glyph_;  // empty: a filled circle
    qint64 periodMs_;
    int size_ = 12;
    SymbolLook look_;
    qint64 startMs_ = 0;
    Timer tick_;
};

class SKERROW_APP_API SmartSignalHub : public PulsingSymbol {
    Q_OBJECT
public:
    explicit SmartSignalHub(QWidget* parent = nullptr);
    ~SmartSignalHub() override;
    void retranslate();

private:
    void show(const SignalState& state);
    std::function<void()> action_;
    int listener_ = 0;
};

class SKERROW_APP_API SyncStatusDot : public PulsingSymbol {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onTap, onConflictTap, onErrorTap, onSetupTap;
        // The folder of the vault whose sync it shows (empty or none: not configured).
        std::function<QString()> vault;
    };
    explicit SyncStatusDot(Actions actions, QWidget* parent = nullptr);
    // Reads its vault's state again (the owner calls it when the shown vault changes).
    void retranslate();

private:
    SyncStatusState state() const;

    Actions actions_;
};

class SKERROW_APP_API SignalsBar : public QWidget {
    Q_OBJECT
public:
    struct Counts {
        int noteCount = 0;
        int overdueNoteReminders = 0;
        int overdueTasks = 0;
        int overdueStandaloneReminders = 0;
        int reminderCount() const { return overdueNoteReminders + overdueTasks + overdueStandaloneReminders; }
    };
    struct Actions {
        std::function<void()> onReminderTap;
        SyncStatusDot::Actions sync;
    };
    explicit SignalsBar(Actions actions, QWidget* parent = nullptr);

    // Nothing shows while the list is empty, even with reminders overdue.
    void setCounts(const Counts& counts);
    // The hub is 16 in the narrow layout, else 12; the dot and bell 16 under 500 px, else 12.
    void setSizes(bool narrowLayout, int windowWidth);
    void retranslate();

    SmartSignalHub* hub() const { return hub_; }
    SyncStatusDot* syncDot() const { return dot_; }
    QToolButton* bell() const { return bell_; }
    QLabel* text() const { return text_; }
    bool bellActive() const { return counts_.reminderCount() > 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the full text elided to the label's current width.
    void fitText();
    Actions actions_;
    Counts counts_;
    QString fullText_;
    SmartSignalHub* hub_;
    SyncStatusDot* dot_;
    QToolButton* bell_;
    QLabel* text_;
};

}  // namespace skerrow
