#pragma once

// The settings centre: a modal panel over the home page in which every control changes one
// application setting at once (there is no confirm step). A change goes out as a patch that
// the owner applies to the settings as they are at that moment, so that a value changed
// elsewhere while the dialog is open is never written back stale; the dialog shows the
// owner's settings again after every change and when told they changed elsewhere.
// From 600 px of window width it is a box (at most 860 x 640) with a rail of sections beside
// the section; narrower it fills the window and shows the section list, one section at a time.

#include "config/app_settings.h"
#include "core/ai/providers/ai_config.h"
#include "core/migration/migration_report.h"
#include "core/migration/migration_service.h"
#include "widgets/dialogs/settings_dialog/section_state.h"
#include "utils/app_api.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QTime>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class QLabel;
class QListWidget;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace skerrow {

class AgentApiSettingsLink;
class AiSettingsLink;
class MaterialLibraryService;
class ModalOverlay;
class SettingsCard;
class SettingsDialog;

// The sync accounts' passwords in the system credential store, by account key (what the Sync
// section saves, checks and clears; the dialog's host hands it in).
class SyncPasswords {
public:
    virtual ~SyncPasswords() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> save(QString key, QString password) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// What a section builds its cards with: the settings shown, the way to change them, the
// dialog's inputs and the fields that keep typed text while the section is shown.
class SKERROW_APP_API SettingsPage {
public:
    explicit SettingsPage(SettingsDialog& dialog, QWidget* body) : dialog_(dialog), body_(body) {}
    const AppSettings& s() const;
    // Hands the patch to the owner; the dialog then shows the owner's settings. A number
    // field's own edit does not rebuild the section (redraw false), so its text and cursor stay.
    void apply(const AppSettingsPatch& patch, bool redraw = true);
    SettingsCard* addCard(const QString& title);
    SettingsDialog& dialog() { return dialog_; }
    QWidget* body() const { return body_; }

private:
    SettingsDialog& dialog_;
    QWidget* body_;
};

class SKERROW_APP_API SettingsDialog : public QFrame {
    Q_OBJECT
public:
    static constexpr int kNarrowBelow = 600;
    static constexpr int kMaxWidth = 860;
    static constexpr int kMaxHeight = 640;
    static constexpr int kRailWidth = 160;
    static constexpr int kRailMaxWidth = 220;

    struct Inputs {
        // The application's settings now, and the way to change them (applied to them as they are).
        std::function<AppSettings()> current;
        std::function<void(const AppSettingsPatch&)> apply;
        std::function<void()> onLockAll;
        // Whether some note password is remembered (the re-lock button is enabled only then).
        std::function<bool()> notesUnlocked;
        // Runs the recovery key set-up; answers whether the vault has a recovery key afterwards.
        std::function<QCoro::Task<bool>()> onSetupRecoveryKey;
        bool recoveryKeySet = false;
        // "system", "light" or "dark"; the toggle moves it system → light → dark → system.
        std::function<QString()> themeMode;
        std::function<void()> onToggleThemeMode;
        std::function<QColor()> accentColor;
        std::function<void(QColor)> onAccentColorPicked;
        std::function<void()> onShowShortcuts;
        std::function<void()> onOpenUserGuide;
        std::function<void()> onShowAbout;
        std::function<void()> onOpenTagCenter;
        std::function<void()> onOpenVaultCenter;
        // A notice at the bottom of the window; a warning shows on the warning colour.
        std::function<void(QString text, bool warning)> snack;
        // Tries the WebDAV account (with the certificate trust question when the server's is
        // not trusted); raises AuthRequired on 401 and another error for any other failure.
        std::function<QCoro::Task<void>(QString url, QString user, QString password)> testWebDav;
        // The sync passwords; none: nothing is stored and saving fails with a clear error.
        std::shared_ptr<SyncPasswords> syncPasswords;
        std::optional<QString> vaultLabel;
        // The open vault's folder: a backups folder inside it is refused.
        std::optional<QString> vaultDir;
        // The diagnostic package of a vault folder (the zip's bytes; none: the export fails and
        // says so), and the open vault's storage log started or stopped at once.
        std::function<QCoro::Task<QByteArray>(QString vaultRoot)> buildDiagnosticPackage;
        std::function<void(bool on)> setStorageLogEnabled;
        // Asks for the daily backup time; none when cancelled (by default a small time panel).
        std::function<QCoro::Task<std::optional<QTime>>(QTime start)> pickTime;
        // Asks for a custom accent colour from a "#RRGGBB" text; none when cancelled (by
        // default the colour picker with its presets and hex field).
        std::function<QCoro::Task<std::optional<QString>>(QString hex)> pickColorHex;
        bool compactLayout = false;
        std::optional<QString> initialSection;
        // The open vault's migration: its counts, a pass (dry or real) with its progress
        // (position from 1, total, title), and the newest report.
        std::function<QCoro::Task<MigrationStatus>()> migrationStatus;
        std::function<QCoro::Task<MigrationReport>(bool dryRun, std::function<void(int, int, QString)> progress)> migrate;
        std::function<std::optional<MigrationReport>()> latestMigrationReport;
        // True when the build fixes the interface language (no language choice).
        bool languageLocked = false;
        // The running AI service, for the AI section (none: its rows only store their fields).
        std::shared_ptr<AiSettingsLink> ai;
        // The Agent API server, for its group (none: Regenerate and Restart stay disabled).
        std::shared_ptr<AgentApiSettingsLink> agentApi;
        // This machine's sticker library, for its backup card after the backup card (none: no card).
        MaterialLibraryService* materialLibrary = nullptr;
    };

    // The sections in the order of their declaration; a name per section ("security", ...).
    enum class Section {
        security,
        notifications,
        backup,
        history,
        sync,
        editor,
        appearance,
        noteKind,
        extensions,
        aiSettings,
        tagCenter,
        helpAndInfo
    };
    static QString sectionName(Section s);
    // None, or a name that no registered section has, gives security.
    static Section resolveInitialSection(const std::optional<QString>& name);

    // One entry of the section list: what the rail and the narrow list show, whether it is
    // offered with these settings, and the builder of its cards (none: opens elsewhere).
    struct Entry {
        Section section;
        QString icon;
        std::function<QString()> label;
        std::function<bool(const AppSettings&, bool compactLayout)> present;
        std::function<void(SettingsPage&)> build;
    };
    // Every registered section in list order; sections not built yet are not registered.
    static const QList<Entry>& registry();
    // The entries offered with these settings and layout, in order.
    static QList<Entry> navItems(const AppSettings& s, bool compactLayout);

    explicit SettingsDialog(Inputs inputs, QWidget* parent = nullptr);
    ~SettingsDialog() override;
    // Over host's window: a box from 600 px of window width, else the whole window.
    static ModalOverlay* show(QWidget* host, Inputs inputs);

    const AppSettings& settings() const { return s_; }
    Section currentSection() const { return current_; }
    QString currentSectionLabel() const;
    bool narrow() const;
    void setNarrowOverride(std::optional<bool> narrow);  // tests and screenshots
    bool sectionOpen() const { return sectionOpen_; }
    // As a tap on a rail or list row does (the tag centre opens over the dialog instead).
    void selectSection(Section s);
    // The narrow layout's back button.
    void back();
    // The settings changed elsewhere (another window, the tag centre): show the owner's.
    void followSettings();
    // Closes the dialog, then runs the action (help rows, vault centre rows).
    void closeThen(const std::function<void()>& action);
    void close();
    const Inputs& inputs() const { return inputs_; }
    bool recoveryKeySet() const { return recoveryKeySet_; }
    void setRecoveryKeySet(bool set);
    // The text of a number field, kept while the dialog is open (named by its field).
    QMap<QString, QString>& typedNumbers() { return typed_; }
    // The dialog's own view of the theme mode and accent, following its own changes.
    QString themeMode() const;
    QColor accentColor() const;
    QWidget* content() const;
    QListWidget* rail() const { return rail_; }
    QListWidget* sectionList() const { return list_; }
    QLabel* titleLabel() const { return title_; }
    QToolButton* backButton() const { return back_; }
    // The sync and extensions sections' state while the dialog is open.
    SyncSectionState& sync() { return sync_; }
    MigrationSectionState& migration() { return migration_; }
    // The AI section's state while the dialog is open: the models last listed, the embedding
    // test and listing in flight and their result.
    struct AiState {
        QList<AiModelInfo> chatModels;
        QList<AiModelInfo> embeddingModels;
        bool embeddingModelsLoading = false;
        bool embeddingTesting = false;
        std::optional<QString> embeddingTestResult;  // "ok", else the failure text
        bool embeddingManualInput = false;
        // Raised by a change of the embedding provider: an answer about the one before is dropped.
        quint64 embeddingEpoch = 0;
    };
    AiState& ai() { return ai_; }
    // Whether the dialog is still shown (asynchronous steps look before touching it).
    std::weak_ptr<bool> alive() const { return alive_; }

    // Applies through the owner and shows its settings; redraw false keeps the section as it is.
    void applyPatch(const AppSettingsPatch& patch, bool redraw = true);
    void rebuild();

signals:
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildRail();
    QWidget* buildList();
    QWidget* buildContent();
    void activateEntry(Section s, bool fromList);

    Inputs inputs_;
    AppSettings s_;
    Section current_;
    bool sectionOpen_ = false;
    bool recoveryKeySet_ = false;
    std::optional<bool> narrowOverride_;
    std::optional<bool> lastNarrow_;
    QMap<QString, QString> typed_;
    SyncSectionState sync_{*this};
    MigrationSectionState migration_{*this};
    AiState ai_;
    QVBoxLayout* column_ = nullptr;
    QListWidget* rail_ = nullptr;
    QListWidget* list_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* title_ = nullptr;
    QToolButton* back_ = nullptr;
    bool rebuilding_ = false;
    bool applying_ = false;  // the owner is applying the dialog's own patch
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
