#include "widgets/dialogs/dialog_service.h"
#include "widgets/dialogs/dialog_parts.h"
#include "widgets/dialogs/math_edit_dialog.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "core/recovery_key.h"
#include "utils/completion.h"
#include "utils/next_emission.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"
#include "widgets/dialogs/folder_browser_dialog.h"
#include "widgets/dialogs/recovery_key_setup_dialog.h"
#include "widgets/dialogs/vault_create_dialog.h"
#include "widgets/dialogs/vault_open_dialog.h"
#include "widgets/dialogs/vault_switcher_panel.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QTextEdit>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace skerrow {

namespace {

using dialog_parts::button;
using dialog_parts::panelFrame;
using dialog_parts::titleLabel;

// Shows panel over host and waits until the overlay closes.
QCoro::Task<void> showAndWait(QWidget* host, QWidget* panel, bool dismissible) {
    co_await DialogService::showPanel(host, panel, dismissible);
}

}  // namespace

QCoro::Task<std::optional<DialogService::NewPassword>> DialogService::askNewNotePassword(QWidget* host, QString noteTitle) {
    Q_UNUSED(host);
    Q_UNUSED(noteTitle);
    co_return std::nullopt;
}

QCoro::Task<bool> DialogService::confirmRemoveNotePassword(QWidget* host, RemoveNotePassword request) {
    // Through the service's own prompts, so a scripted service answers them.
    Unlock unlock;
    unlock.vaultName = request.noteTitle;
    unlock.mode = MasterPasswordMode::unlockNote;
    unlock.title = localized(QStringLiteral("Remove Note Password"), QStringLiteral("移除笔记密码"));
    unlock.fieldLabel = localized(QStringLiteral("Note Password"), QStringLiteral("笔记密码"));
    unlock.hint = request.hint;
    unlock.validator = std::move(request.validator);
    const UnlockAnswer answer = co_await askPassword(host, std::move(unlock));
    if (!answer.password || answer.password->isEmpty()) co_return false;
    Question confirmRemoval;
    confirmRemoval.title = localized(QStringLiteral("Remove Note Password"), QStringLiteral("移除笔记密码"));
    confirmRemoval.text = localized(
        QStringLiteral("This note will no longer require a separate password.\n\nAfter removing, this note will only "
                       "be protected by the vault password. You can re-add a note password at any time."),
        QStringLiteral("此笔记将不再需要单独密码。\n\n移除后，此笔记仅受库密码保护。你可以随时重新设置笔记密码。"));
    confirmRemoval.confirm = localized(QStringLiteral("Remove Password"), QStringLiteral("移除密码"));
    confirmRemoval.cancel = localized(QStringLiteral("Cancel"), QStringLiteral("取消"));
    confirmRemoval.dismissible = false;
    co_return co_await confirm(host, std::move(confirmRemoval));
}

QCoro::Task<std::optional<int>> DialogService::choose(QWidget* host, Choice choice) {
    auto answer = std::make_shared<std::optional<int>>();
    QFrame* panel = panelFrame(440);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(24, 20, 24, 16);
    col->addWidget(titleLabel(choice.title, panel));
    auto* text = new QLabel(choice.text, panel);
    text->setWordWrap(true);
    col->addSpacing(8);
    col->addWidget(text);
    col->addSpacing(16);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* primary = nullptr;
    for (int i = 0; i < choice.buttons.size(); ++i) {
        QPushButton* b = button(choice.buttons[i], i == choice.primary, panel);
        row->addWidget(b);
        if (i == choice.primary) primary = b;
        QObject::connect(b, &QPushButton::clicked, panel, [panel, answer, i] {
            *answer = i;
            ModalOverlay::of(panel)->dismiss();
        });
    }
    col->addLayout(row);
    if (primary) primary->setFocus();
    co_await showAndWait(host, panel, true);
    co_return *answer;
}

QList<int> DialogService::notePickerMatches(const QStringList& titles, const QString& query) {
    QList<int> out;
    const QString q = query.toLower();
    for (int i = 0; i < titles.size(); ++i)
        if (q.isEmpty() || titles[i].toLower().contains(q)) out << i;
    return out;
}

QCoro::Task<std::optional<int>> DialogService::pickNote(QWidget* host, QStringList titles) {
    auto answer = std::make_shared<std::optional<int>>();
    QFrame* panel = panelFrame(380 + 40);  // 380 inside its margins
    panel->setObjectName(QStringLiteral("notePicker"));
    const QString title = localizedOrEnglish(QStringLiteral("Select Note"), QStringLiteral("选择笔记"));
    panel->setAccessibleName(title);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(20, 16, 20, 12);
    col->addWidget(titleLabel(title, panel));
    auto* search = new QLineEdit(panel);
    search->setObjectName(QStringLiteral("notePickerSearch"));
    search->setPlaceholderText(localizedOrEnglish(QStringLiteral("Search"), QStringLiteral("搜索")));
    search->setAccessibleName(search->placeholderText());
    search->addAction(iconFontIcon(QStringLiteral("search"), panel->palette().color(QPalette::PlaceholderText), 18),
                      QLineEdit::LeadingPosition);
    search->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid palette(mid); border-radius: 8px; padding: 3px 6px; }"));
    col->addWidget(search);
    // Half the window's height, within 200..400.
    const int windowHeight = host && host->window() ? host->window()->height() : 600;
    auto* holder = new QWidget(panel);
    holder->setFixedHeight(std::clamp(windowHeight / 2, 200, 400));
    auto* stack = new QStackedLayout(holder);
    auto* list = new QListWidget(holder);
    list->setObjectName(QStringLiteral("notePickerList"));
    list->setAccessibleName(localizedOrEnglish(QStringLiteral("Notes"), QStringLiteral("笔记")));
    list->setTextElideMode(Qt::ElideRight);
    list->setWordWrap(false);
    auto* none = new QLabel(QStringLiteral("..."), holder);
    none->setObjectName(QStringLiteral("notePickerNone"));
    none->setAlignment(Qt::AlignCenter);
    none->setStyleSheet(QStringLiteral("color: palette(mid); font-size: 18px;"));
    stack->addWidget(list);
    stack->addWidget(none);
    col->addWidget(holder);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* cancel = button(localizedOrEnglish(QStringLiteral("Cancel"), QStringLiteral("取消")), false, panel);
    cancel->setObjectName(QStringLiteral("notePickerCancel"));
    row->addWidget(cancel);
    col->addLayout(row);
    const QIcon icon = iconFontIcon(QStringLiteral("article_outlined"), panel->palette().color(QPalette::WindowText), 18);
    auto refill = [list, stack, none, titles, icon](const QString& query) {
        list->clear();
        const QList<int> shown = notePickerMatches(titles, query);
        for (int i : shown) {
            auto* item = new QListWidgetItem(icon, titles[i], list);
            item->setData(Qt::UserRole, i);
            item->setToolTip(titles[i]);
        }
        if (!shown.isEmpty()) list->setCurrentRow(0);
        stack->setCurrentWidget(shown.isEmpty() ? static_cast<QWidget*>(none) : list);
    };
    refill(QString());
    QObject::connect(search, &QLineEdit::textChanged, panel, refill);
    auto take = [panel, answer](QListWidgetItem* item) {
        if (!item) return;
        *answer = item->data(Qt::UserRole).toInt();
        ModalOverlay::of(panel)->dismiss();
    };
    QObject::connect(list, &QListWidget::itemClicked, panel, take);
    QObject::connect(list, &QListWidget::itemActivated, panel, take);
    // Enter in the field takes the first row shown.
    QObject::connect(search, &QLineEdit::returnPressed, panel, [list, take] {
        if (list->count() > 0) take(list->currentItem() ? list->currentItem() : list->item(0));
    });
    QObject::connect(cancel, &QPushButton::clicked, panel, [panel] { ModalOverlay::of(panel)->dismiss(); });
    search->setFocus();
    co_await showAndWait(host, panel, true);
    co_return *answer;
}

namespace {

class OverlayDialogService final : public DialogService {
public:
    QCoro::Task<QStringList> pickFilesIn(QWidget* host, QString title, QStringList extensions, bool multiple,
                                         QString startFolder) override;
    QCoro::Task<std::optional<QString>> pickSaveFileIn(QWidget* host, QString title, QString proposedName,
                                                       QStringList extensions, QString startFolder) override;
    QCoro::Task<bool> confirm(QWidget* host, Question q) override {
        auto answer = std::make_shared<bool>(false);
        QFrame* panel = panelFrame(420);
        auto* col = new QVBoxLayout(panel);
        col->setContentsMargins(24, 20, 24, 16);
        col->addWidget(titleLabel(q.title, panel));
        auto* text = new QLabel(q.text, panel);
        text->setWordWrap(true);
        col->addSpacing(8);
        col->addWidget(text);
        QPushButton* ok = button(q.confirm, true, panel);
        if (!q.acknowledge.isEmpty()) {
            auto* box = new QCheckBox(q.acknowledge, panel);
            box->setAccessibleName(q.acknowledge);
            ok->setEnabled(false);
            QObject::connect(box, &QCheckBox::toggled, ok, &QPushButton::setEnabled);
            col->addSpacing(8);
            col->addWidget(box);
        }
        col->addSpacing(16);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        QPushButton* cancel = button(q.cancel, false, panel);
        row->addWidget(cancel);
        row->addWidget(ok);
        col->addLayout(row);
        QObject::connect(cancel, &QPushButton::clicked, panel, [panel] { ModalOverlay::of(panel)->dismiss(); });
        QObject::connect(ok, &QPushButton::clicked, panel, [panel, answer] {
            *answer = true;
            ModalOverlay::of(panel)->dismiss();
        });
        ok->setFocus();
        co_await showAndWait(host, panel, q.dismissible);
        co_return *answer;
    }

    QCoro::Task<UnlockAnswer> askPassword(QWidget* host, Unlock request) override {
        auto recovery = std::make_shared<bool>(false);
        MasterPasswordRequest asked;
        if (request.mode == MasterPasswordMode::unlock && !request.vaultName.isEmpty())
            asked.vaultName = request.vaultName;
        asked.onValidate = std::move(request.validator);
        if (request.throttle)
            asked.initialThrottleState = request.throttle;
        else if (request.cooldownSeconds > 0)
            asked.initialThrottleState = ThrottleState{0, qint64(request.cooldownSeconds) * 1000};
        asked.passwordHint = request.hint;
        asked.hasRecoveryKey = request.recoveryAvailable;
        if (request.recoveryAvailable) asked.onUseRecoveryKey = [recovery] { *recovery = true; };
        const MasterPasswordResult result = co_await showMasterPasswordDialog(host, request.mode, std::move(asked));
        UnlockAnswer answer;
        if (result.isSuccess()) answer.password = result.password;
        answer.useRecoveryKey = *recovery;
        co_return answer;
    }

    QCoro::Task<std::optional<NewPassword>> askNewPassword(QWidget* host, QString vaultName) override {
        Q_UNUSED(vaultName);
        co_return co_await newPassword(host, MasterPasswordMode::create, std::nullopt);
    }

    QCoro::Task<std::optional<NewPassword>> askNewNotePassword(QWidget* host, QString noteTitle) override {
        Q_UNUSED(noteTitle);
        co_return co_await newPassword(host, MasterPasswordMode::setNotePassword, std::nullopt);
    }

    QCoro::Task<std::optional<NewPassword>> askChangedPassword(QWidget* host, ChangePassword request) override {
        co_return co_await newPassword(host, MasterPasswordMode::setNewMaster, request.currentHint);
    }

    QCoro::Task<bool> confirmRemoveNotePassword(QWidget* host, RemoveNotePassword request) override {
        co_return co_await showRemoveNotePasswordDialog(host, std::move(request.validator), std::move(request.hint));
    }

    QCoro::Task<std::optional<QString>> askText(QWidget* host, TextRequest request) override {
        auto answer = std::make_shared<std::optional<QString>>();
        QFrame* panel = panelFrame(440);
        auto* col = new QVBoxLayout(panel);
        col->setContentsMargins(24, 20, 24, 16);
        col->addWidget(titleLabel(request.title, panel));
        auto* label = new QLabel(request.label, panel);
        auto* field = new QLineEdit(request.text, panel);
        field->setObjectName(QStringLiteral("textField"));
        field->setPlaceholderText(request.hint);
        field->setAccessibleName(request.label);
        if (request.maxLength > 0) field->setMaxLength(request.maxLength);
        label->setBuddy(field);
        col->addWidget(label);
        col->addWidget(field);
        auto* counter = new QLabel(panel);
        counter->setAlignment(Qt::AlignRight);
        auto count = [=] {
            if (request.maxLength > 0) counter->setText(QStringLiteral("%1/%2").arg(field->text().size()).arg(request.maxLength));
        };
        count();
        QObject::connect(field, &QLineEdit::textChanged, counter, count);
        counter->setVisible(request.maxLength > 0);
        col->addWidget(counter);
        if (!request.detail.isEmpty()) {
            auto* detail = new QLabel(request.detail, panel);
            detail->setWordWrap(true);
            detail->setStyleSheet(QStringLiteral("color: palette(mid);"));
            col->addWidget(detail);
        }
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        QPushButton* cancel = button(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), false, panel);
        QPushButton* ok = button(localized(QStringLiteral("OK"), QStringLiteral("确定")), true, panel);
        row->addWidget(cancel);
        row->addWidget(ok);
        col->addSpacing(8);
        col->addLayout(row);
        auto accept = [=] {
            *answer = field->text().trimmed();
            ModalOverlay::of(panel)->dismiss();
        };
        QObject::connect(ok, &QPushButton::clicked, panel, accept);
        QObject::connect(field, &QLineEdit::returnPressed, panel, accept);
        QObject::connect(cancel, &QPushButton::clicked, panel, [panel] { ModalOverlay::of(panel)->dismiss(); });
        field->selectAll();
        field->setFocus();
        co_await showAndWait(host, panel, true);
        co_return *answer;
    }

    QCoro::Task<VaultChoice> showVaultSwitcher(QWidget* host, VaultSwitcher content) override {
        auto answer = std::make_shared<VaultChoice>();
        auto* panel = new VaultSwitcherPanel(content);
        QObject::connect(panel, &VaultSwitcherPanel::chosen, panel, [panel, answer](const VaultChoice& choice) {
            *answer = choice;
            ModalOverlay::of(panel)->dismiss();
        });
        co_await showAndWait(host, panel, true);
        co_return *answer;
    }

private:
    // Go Back (create mode) counts as cancelled here.
    static QCoro::Task<std::optional<NewPassword>> newPassword(QWidget* host, MasterPasswordMode mode,
                                                               std::optional<QString> existingHint) {
        MasterPasswordRequest asked;
        asked.existingHint = std::move(existingHint);
        const MasterPasswordResult result = co_await showMasterPasswordDialog(host, mode, std::move(asked));
        if (!result.isSuccess()) co_return std::nullopt;
        co_return NewPassword{*result.password, result.hint};
    }

public:
    QCoro::Task<bool> showRecoveryKey(QWidget* host, QString key, bool mandatory) override {
        const bool saved = co_await showRecoveryKeySetupDialog(host, std::move(key), mandatory);
        co_return saved;
    }

    QCoro::Task<bool> askRecoveryReset(QWidget* host, RecoveryEntry entry) override {
        co_return co_await showRecoveryKeyInputDialog(host, entry.throttle, std::move(entry.reset));
    }

    QCoro::Task<void> inform(QWidget* host, Notice notice) override {
        QFrame* panel = panelFrame(480);
        auto* col = new QVBoxLayout(panel);
        col->setContentsMargins(24, 20, 24, 16);
        col->addWidget(titleLabel(notice.title, panel));
        auto* text = new QLabel(notice.text, panel);
        text->setWordWrap(true);
        text->setAccessibleName(notice.text);
        col->addSpacing(8);
        col->addWidget(text);
        if (!notice.details.isEmpty()) {
            auto* list = new QPlainTextEdit(notice.details.join(QLatin1Char('\n')), panel);
            list->setObjectName(QStringLiteral("noticeDetails"));
            list->setReadOnly(true);
            list->setAccessibleName(notice.title);
            list->setFixedHeight(std::min(220, QFontMetrics(list->font()).lineSpacing() * int(notice.details.size()) + 18));
            col->addSpacing(8);
            col->addWidget(list);
        }
        col->addSpacing(16);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        QPushButton* ok = button(localized(QStringLiteral("OK"), QStringLiteral("确定")), true, panel);
        row->addWidget(ok);
        col->addLayout(row);
        QObject::connect(ok, &QPushButton::clicked, panel, [panel] { ModalOverlay::of(panel)->dismiss(); });
        ok->setFocus();
        co_await showAndWait(host, panel, true);
    }

    QCoro::Task<std::optional<NewVault>> askNewVault(QWidget* host, QString defaultRoot) override {
        const std::optional<CreateVaultResult> made = co_await showCreateVaultDialog(host, std::move(defaultRoot));
        if (!made) co_return std::nullopt;
        co_return NewVault{made->name, made->path};
    }

    QCoro::Task<std::optional<QString>> browseFolder(QWidget* host, QString start, FolderBrowserMode mode) override {
        co_return co_await showFolderBrowserDialog(host, std::move(start), mode);
    }

    QCoro::Task<OpenVaultAnswer> askOpenVault(QWidget* host, OpenVaultRequest request) override {
        co_return co_await showOpenVaultDialog(host, std::move(request));
    }

    QCoro::Task<std::optional<VaultPickerResult>> pickTransferVault(QWidget* host, VaultPickerRequest request) override {
        co_return co_await showVaultPickerDialog(host, std::move(request));
    }

    QCoro::Task<std::optional<QString>> pickFolder(QWidget* host, QString title, QString start) override {
        const QString picked = QFileDialog::getExistingDirectory(host, title, start);
        if (picked.isEmpty()) co_return std::nullopt;
        co_return picked;
    }
};

DialogService* installed = nullptr;

}  // namespace

QCoro::Task<void> DialogService::showPanel(QWidget* host, QWidget* panel, bool dismissible, bool escapeCloses) {
    auto* overlay = new ModalOverlay(host, panel, {.dismissOnBarrier = dismissible, .escapeCloses = escapeCloses});
    // Centred at the panel's own width: a size hint narrower than the fixed width would leave
    // the panel growing to the right of the centre.
    overlay->setPlacement([](const QSize& area, const QWidget& p) {
        QSize size = p.sizeHint().expandedTo(p.minimumSize()).boundedTo(p.maximumSize());
        if (p.hasHeightForWidth()) size.setHeight(std::max(size.height(), p.heightForWidth(size.width())));
        size = size.boundedTo(area);
        return QRect(QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size);
    });
    QPointer<ModalOverlay> guard(overlay);
    co_await nextEmission(overlay, &ModalOverlay::closed);
}

DialogService& DialogService::instance() {
    static OverlayDialogService overlays;
    return installed ? *installed : overlays;
}

void DialogService::install(DialogService* service) { installed = service; }

QCoro::Task<std::optional<QString>> DialogService::askText(QWidget*, TextRequest) { co_return std::nullopt; }

QCoro::Task<std::optional<QString>> DialogService::browseFolder(QWidget*, QString, FolderBrowserMode) { co_return std::nullopt; }

QCoro::Task<DialogService::OpenVaultAnswer> DialogService::askOpenVault(QWidget*, OpenVaultRequest) { co_return OpenVaultAnswer{}; }

QCoro::Task<std::optional<VaultPickerResult>> DialogService::pickTransferVault(QWidget*, VaultPickerRequest) { co_return std::nullopt; }

namespace {

// The system's picker, which takes a typed path as well; empty when cancelled.
QStringList openFiles(QWidget* host, const QString& title, const QString& filter, bool multiple,
                      const QString& start = QString()) {
    if (multiple) return QFileDialog::getOpenFileNames(host, title, start, filter);
    const QString one = QFileDialog::getOpenFileName(host, title, start, filter);
    return one.isEmpty() ? QStringList{} : QStringList{one};
}

std::optional<QString> saveFile(QWidget* host, const QString& title, const QString& proposed, const QStringList& extensions) {
    QStringList filters;
    for (const QString& e : std::as_const(extensions))
        filters << e.toUpper() + QStringLiteral(" (*.") + e + QStringLiteral(" *.") + e.toUpper() + QStringLiteral(")");
    QString chosenFilter;
    QString path = QFileDialog::getSaveFileName(host, title, proposed, filters.join(QStringLiteral(";;")), &chosenFilter);
    if (path.isEmpty()) return std::nullopt;
    if (QFileInfo(path).suffix().isEmpty() && !extensions.isEmpty()) path += QLatin1Char('.') + extensions.first();
    return path;
}

QString filePatterns(const QStringList& extensions) {
    QStringList patterns;
    for (const QString& e : std::as_const(extensions)) patterns << QStringLiteral("*.") + e << QStringLiteral("*.") + e.toUpper();
    return patterns.join(QLatin1Char(' '));
}

}  // namespace

QCoro::Task<std::optional<QString>> DialogService::pickSaveFile(QWidget* host, QString title, QString proposedName,
                                                                QStringList extensions) {
    co_return saveFile(host, title, proposedName, extensions);
}

QCoro::Task<QStringList> DialogService::pickFiles(QWidget* host, QString title, QStringList extensions, bool multiple) {
    co_return openFiles(host, title, filePatterns(extensions), multiple);
}

QCoro::Task<QStringList> DialogService::pickFilesIn(QWidget* host, QString title, QStringList extensions, bool multiple,
                                                    QString) {
    co_return co_await pickFiles(host, std::move(title), std::move(extensions), multiple);
}

QCoro::Task<std::optional<QString>> DialogService::pickSaveFileIn(QWidget* host, QString title, QString proposedName,
                                                                  QStringList extensions, QString) {
    co_return co_await pickSaveFile(host, std::move(title), std::move(proposedName), std::move(extensions));
}

QCoro::Task<QStringList> OverlayDialogService::pickFilesIn(QWidget* host, QString title, QStringList extensions,
                                                           bool multiple, QString startFolder) {
    co_return openFiles(host, title, filePatterns(extensions), multiple, startFolder);
}

QCoro::Task<std::optional<QString>> OverlayDialogService::pickSaveFileIn(QWidget* host, QString title,
                                                                         QString proposedName, QStringList extensions,
                                                                         QString startFolder) {
    const QString proposed = startFolder.isEmpty() ? proposedName : QDir(startFolder).filePath(proposedName);
    co_return saveFile(host, title, proposed, extensions);
}

QCoro::Task<bool> DialogQuestions::confirm(QWidget* host, ConfirmQuestion question) {
    co_return co_await DialogService::instance().confirm(host, std::move(question));
}

QCoro::Task<std::optional<QString>> DialogQuestions::askText(QWidget* host, TextQuestion question) {
    co_return co_await DialogService::instance().askText(host, std::move(question));
}

QCoro::Task<std::optional<QString>> DialogQuestions::pickSaveFileIn(QWidget* host, QString title, QString proposedName,
                                                                    QStringList extensions, QString startFolder) {
    co_return co_await DialogService::instance().pickSaveFileIn(host, std::move(title), std::move(proposedName),
                                                                std::move(extensions), std::move(startFolder));
}

QCoro::Task<QStringList> DialogQuestions::pickFilesIn(QWidget* host, QString title, QStringList extensions, bool multiple,
                                                      QString startFolder) {
    co_return co_await DialogService::instance().pickFilesIn(host, std::move(title), std::move(extensions), multiple,
                                                             std::move(startFolder));
}

QCoro::Task<std::optional<QStringList>> DialogQuestions::pickFiles(QWidget* host, bool imagesOnly, bool multiple) {
    co_return co_await DialogService::instance().pickFiles(host, imagesOnly, multiple);
}

namespace {

QCalendarWidget* calendar(QWidget* parent, const QDate& selected, const QDate& first, const QDate& last,
                          const QString& name) {
    auto* c = new QCalendarWidget(parent);
    c->setDateRange(first, last);
    c->setSelectedDate(selected.isValid() ? selected : QDate::currentDate());
    c->setAccessibleName(name);
    return c;
}

// Cancel and OK under the panel's content; OK sets answered.
void okCancel(QFrame* panel, QVBoxLayout* col, std::shared_ptr<bool> answered) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* cancel = button(localizedOrEnglish(QStringLiteral("Cancel"), QStringLiteral("取消")), false, panel);
    QPushButton* ok = button(localizedOrEnglish(QStringLiteral("OK"), QStringLiteral("确定")), true, panel);
    row->addWidget(cancel);
    row->addWidget(ok);
    col->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, panel, [panel] { ModalOverlay::of(panel)->dismiss(); });
    QObject::connect(ok, &QPushButton::clicked, panel, [panel, answered] {
        *answered = true;
        ModalOverlay::of(panel)->dismiss();
    });
}

}  // namespace

QCoro::Task<std::optional<QDate>> DialogService::pickDate(QWidget* host, DateRequest request) {
    auto answered = std::make_shared<bool>(false);
    QFrame* panel = panelFrame(360);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(20, 16, 20, 12);
    col->addWidget(titleLabel(request.title, panel));
    QCalendarWidget* day = calendar(panel, request.initial, request.first, request.last, request.title);
    col->addWidget(day);
    okCancel(panel, col, answered);
    auto chosen = std::make_shared<QDate>(day->selectedDate());
    QObject::connect(day, &QCalendarWidget::selectionChanged, panel, [day, chosen] { *chosen = day->selectedDate(); });
    day->setFocus();
    co_await showAndWait(host, panel, true);
    if (!*answered) co_return std::nullopt;
    co_return *chosen;
}

QCoro::Task<std::optional<std::pair<QDate, QDate>>> DialogService::pickDateRange(QWidget* host, DateRangeRequest request) {
    auto answered = std::make_shared<bool>(false);
    QFrame* panel = panelFrame(640);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(20, 16, 20, 12);
    col->addWidget(titleLabel(request.title, panel));
    auto* both = new QHBoxLayout;
    QCalendarWidget* from = calendar(panel, request.from, request.first, request.last,
                                     localizedOrEnglish(QStringLiteral("From"), QStringLiteral("开始")));
    QCalendarWidget* to = calendar(panel, request.to, request.first, request.last,
                                   localizedOrEnglish(QStringLiteral("To"), QStringLiteral("结束")));
    both->addWidget(from);
    both->addWidget(to);
    col->addLayout(both);
    okCancel(panel, col, answered);
    auto dates = std::make_shared<std::pair<QDate, QDate>>(from->selectedDate(), to->selectedDate());
    QObject::connect(from, &QCalendarWidget::selectionChanged, panel, [from, dates] { dates->first = from->selectedDate(); });
    QObject::connect(to, &QCalendarWidget::selectionChanged, panel, [to, dates] { dates->second = to->selectedDate(); });
    from->setFocus();
    co_await showAndWait(host, panel, true);
    if (!*answered) co_return std::nullopt;
    co_return std::minmax(dates->first, dates->second);
}

QCoro::Task<std::optional<DialogService::MathAnswer>> DialogService::editMath(QWidget* host, MathRequest request) {
    QColor border = request.accent.isValid() ? request.accent : request.ink;
    if (!request.accent.isValid()) border.setAlphaF(0.12f);
    auto* dialog = new MathEditDialog(request.latex, request.isBlock, request.surface, request.ink, border, request.renderer);
    auto answer = std::make_shared<std::optional<MathAnswer>>();
    QPointer<MathEditDialog> guard(dialog);
    QObject::connect(dialog, &MathEditDialog::finished, dialog, [guard, answer](std::optional<MathDialogAnswer> a) {
        if (a) *answer = MathAnswer{a->isBlock, a->latex};
        if (ModalOverlay* overlay = guard ? ModalOverlay::of(guard) : nullptr) overlay->dismiss();
    });
    co_await showAndWait(host, dialog, true);
    co_return *answer;
}

QCoro::Task<std::optional<rich::LinkDialogResult>> DialogService::askLink(QWidget* host, LinkRequest request) {
    if (!host) co_return std::nullopt;
    Completion<std::optional<rich::LinkDialogResult>> done;
    rich::LinkDialog::open(host, request.text, request.target, request.sources, request.paper, request.ink,
                           [done](std::optional<rich::LinkDialogResult> r) mutable { done.complete(std::move(r)); },
                           request.title);
    co_return co_await done;
}

QCoro::Task<std::optional<DialogService::TableSize>> DialogService::askTableSize(QWidget* host, int maxRows, int maxColumns) {
    auto answered = std::make_shared<bool>(false);
    QFrame* panel = panelFrame(360);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(20, 16, 20, 12);
    col->addWidget(titleLabel(localizedOrEnglish(QStringLiteral("Table"), QStringLiteral("插入表格")), panel));
    auto* fields = new QHBoxLayout;
    fields->setSpacing(16);
    auto field = [&](const QString& name, const QString& object) {
        auto* box = new QVBoxLayout;
        auto* label = new QLabel(name, panel);
        auto* edit = new QLineEdit(QStringLiteral("2"), panel);
        edit->setObjectName(object);
        edit->setAccessibleName(name);
        label->setBuddy(edit);
        box->addWidget(label);
        box->addWidget(edit);
        fields->addLayout(box);
        return edit;
    };
    QLineEdit* rows = field(localizedOrEnglish(QStringLiteral("Rows"), QStringLiteral("行数")), QStringLiteral("tableRows"));
    QLineEdit* columns = field(localizedOrEnglish(QStringLiteral("Columns"), QStringLiteral("列数")), QStringLiteral("tableColumns"));
    col->addLayout(fields);
    auto* limit = new QLabel(localizedOrEnglish(QStringLiteral("At most %1 rows and %2 columns."), QStringLiteral("最多 %1 行、%2 列。"))
                                 .arg(maxRows)
                                 .arg(maxColumns),
                             panel);
    limit->setObjectName(QStringLiteral("tableLimit"));
    limit->setWordWrap(true);
    col->addWidget(limit);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* cancel = button(localizedOrEnglish(QStringLiteral("Cancel"), QStringLiteral("取消")), false, panel);
    QPushButton* insert = button(localizedOrEnglish(QStringLiteral("Insert"), QStringLiteral("插入")), true, panel);
    insert->setObjectName(QStringLiteral("tableInsert"));
    row->addWidget(cancel);
    row->addWidget(insert);
    col->addLayout(row);
    auto size = std::make_shared<TableSize>();
    auto parse = [](const QString& text) {
        bool ok = false;
        const int n = text.trimmed().toInt(&ok);
        return ok ? n : 2;
    };
    auto check = [=] {
        size->rows = parse(rows->text());
        size->columns = parse(columns->text());
        const bool fits = size->rows >= 1 && size->columns >= 1 && size->rows <= maxRows && size->columns <= maxColumns;
        insert->setEnabled(fits);
        limit->setStyleSheet(fits ? QString() : QStringLiteral("color: #c62828;"));
    };
    QObject::connect(rows, &QLineEdit::textChanged, panel, check);
    QObject::connect(columns, &QLineEdit::textChanged, panel, check);
    QObject::connect(cancel, &QPushButton::clicked, panel, [panel] { ModalOverlay::of(panel)->dismiss(); });
    QObject::connect(insert, &QPushButton::clicked, panel, [panel, answered] {
        *answered = true;
        ModalOverlay::of(panel)->dismiss();
    });
    check();
    rows->selectAll();
    rows->setFocus();
    co_await showAndWait(host, panel, true);
    if (!*answered) co_return std::nullopt;
    co_return *size;
}

QCoro::Task<std::optional<QStringList>> DialogService::pickFiles(QWidget* host, bool imagesOnly, bool multiple) {
    const QString title = imagesOnly ? localizedOrEnglish(QStringLiteral("Insert Image"), QStringLiteral("插入图片"))
                                     : localizedOrEnglish(QStringLiteral("Insert Attachment"), QStringLiteral("插入附件"));
    const QString filter = imagesOnly ? localizedOrEnglish(QStringLiteral("Images"), QStringLiteral("图片")) +
                                            QStringLiteral(" (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.PNG *.JPG *.JPEG *.GIF *.WEBP *.BMP)")
                                      : QString();
    QStringList picked = openFiles(host, title, filter, multiple);
    if (picked.isEmpty()) co_return std::nullopt;
    co_return picked;
}

QCoro::Task<DialogService::VaultChoice> DialogService::showVaultSwitcher(QWidget*, VaultSwitcher) { co_return VaultChoice{}; }

QCoro::Task<std::optional<DialogService::NewPassword>> DialogService::askChangedPassword(QWidget*, ChangePassword) {
    co_return std::nullopt;
}

QString defaultVaultFolder(const QString& root, const QString& name) {
    QString safe = name;
    safe.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    return QDir(root).filePath(safe);
}

QCoro::Task<bool> confirmOpenLocalFile(QWidget* host, QString path) {
    co_return co_await DialogService::instance().confirm(host, openLocalFileQuestion(path));
}

}  // namespace skerrow
