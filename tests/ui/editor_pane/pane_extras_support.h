#pragma once

// What the tests of the pane's extras share: an owner that records every callback, and a
// dialog service that answers from a script (each typed password goes through the validator).

#include "pane_fixture.h"
#include "services/reminders/reminder_scheduler.h"
#include "services/reminders/reminder_services.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "utils/clock.h"
#include "widgets/dialogs/dialog_service.h"
#include "quiet_dialogs.h"

#include <deque>

namespace skerrow::test {

struct ExtrasHost : PaneHost {
    int changes = 0;
    int tagChanges = 0;
    QStringList statuses;
    QStringList snacks;
    std::optional<bool> lockChanged;
    std::optional<AppSettings> settings;
    bool givesPin = false;
    int pins = 0;
    void noteChanged() override { ++changes; }
    void status(SignalType type, const std::optional<QString>& message) override {
        statuses << signalTypeText(type).remove(QStringLiteral("SignalType.")) + (message ? QLatin1Char(':') + *message : QString());
    }
    bool togglePin() override {
        if (givesPin) ++pins;
        return givesPin;
    }
    void tagsChanged() override { ++tagChanges; }
    int notesWritten = 0;
    void vaultNotesWritten() override { ++notesWritten; }
    void noteLockChanged(bool locked) override { lockChanged = locked; }
    int settingsChanges = 0;
    void settingsChanged(const AppSettings& s) override {
        settings = s;
        ++settingsChanges;
    }
    void snack(const QString& text, int) override { snacks << text; }
};

class ScriptedDialogs final : public skerrow::test::QuietDialogs {
public:
    std::deque<bool> confirms;
    std::deque<QString> typed;  // tries of askPassword, in order
    QStringList validatorAnswers;  // "ok" or the error text, per try
    QStringList questions;
    std::optional<NewPassword> newNotePassword;
    std::optional<QDate> date;
    QString unlockTitle;

    QCoro::Task<bool> confirm(QWidget*, Question q) override {
        questions << q.title;
        const bool yes = !confirms.empty() && confirms.front();
        if (!confirms.empty()) confirms.pop_front();
        co_return yes;
    }
    QCoro::Task<UnlockAnswer> askPassword(QWidget*, Unlock request) override {
        unlockTitle = request.title;
        UnlockAnswer answer;
        while (!typed.empty()) {
            const QString p = typed.front();
            typed.pop_front();
            const std::optional<QString> problem = co_await request.validator(p);
            validatorAnswers << problem.value_or(QStringLiteral("ok"));
            if (!problem) {
                answer.password = p;
                break;
            }
        }
        co_return answer;
    }
    QCoro::Task<std::optional<NewPassword>> askNewNotePassword(QWidget*, QString) override { co_return newNotePassword; }
    QCoro::Task<std::optional<QDate>> pickDate(QWidget*, DateRequest) override { co_return date; }
    std::deque<std::optional<QString>> folders;  // answers of pickFolder, in order
    QStringList folderTitles;
    QCoro::Task<std::optional<QString>> pickFolder(QWidget*, QString title, QString) override {
        folderTitles << title;
        std::optional<QString> answer;
        if (!folders.empty()) {
            answer = folders.front();
            folders.pop_front();
        }
        co_return answer;
    }
};

class PaneExtrasTest : public EditorPaneTest {
protected:
    void SetUp() override {
        EditorPaneTest::SetUp();
        DialogService::install(&dialogs);
        // The vault's note timers armed as the window's reminders arm them at the open.
        if (const std::shared_ptr<VaultSession> s = paneSession().lock())
            s->reminderServices().armNotes(s->store().records(), Clock::current().nowMs(), this);
    }
    // The vault's own note reminder timers, which a reminder's write re-arms.
    ReminderScheduler& noteTimers() const { return paneSession().lock()->reminderServices().noteTimers(); }
    void TearDown() override {
        DialogService::install(nullptr);
        EditorPaneTest::TearDown();
    }
    std::unique_ptr<EditorPane> extrasPane(std::shared_ptr<NoteEntry> note, AppSettings settings = {}) {
        EditorPane::Inputs in;
        in.session = paneSession();
        in.host = &extras;
        in.settings = [settings] { return settings; };
        auto pane = std::make_unique<EditorPane>(std::move(note), in);
        pane->resize(800, 600);
        pane->show();
        run(pane->load());
        quiet(*pane);
        return pane;
    }
    static AppSettings sourceMode() {
        AppSettings s;
        s.previewMode = QStringLiteral("edit");
        return s;
    }
    static AppSettings richMode() {
        AppSettings s;
        s.previewMode = QStringLiteral("wysiwyg");
        return s;
    }
    // A note outside the vault (a plain Markdown file).
    static std::shared_ptr<NoteEntry> plainNote(const QString& body, const QString& title = QStringLiteral("Plain")) {
        return std::make_shared<NoteEntry>(QStringLiteral("/tmp/skerrow-plain/%1.md").arg(title),
                                           NoteMeta(title, false, NoteKind::note, std::nullopt, {}), body);
    }

    ExtrasHost extras;
    ScriptedDialogs dialogs;
};

}  // namespace skerrow::test
