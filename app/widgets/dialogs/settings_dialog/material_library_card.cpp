#include "widgets/dialogs/settings_dialog/material_library_card.h"

#include "config/s.h"
#include "core/sticker/material_library_backup.h"
#include "core/sticker/material_library_service.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"
#include "widgets/dialogs/dialog_service.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("settings");

QString unavailableText() {
    return localized(QStringLiteral("Material Library is unavailable — the device keychain may not be ready."),
                     QStringLiteral("素材库当前不可用 — 设备密钥环可能未就绪。"));
}

QByteArray readWhole(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw IoError(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
    return f.readAll();
}

}  // namespace

MaterialLibraryCard::MaterialLibraryCard(MaterialLibraryService& library, QWidget* parent)
    : SettingsCard(localized(QStringLiteral("Material Library"), QStringLiteral("素材库")), parent), library_(library) {
    setObjectName(QStringLiteral("materialLibraryCard"));
    auto* about = new QLabel(localized(QStringLiteral("Shared across vaults · lives on this machine. The vault password does not "
                                                      "protect it, so export a backup before reinstalling the OS or switching machines."),
                                       QStringLiteral("跨库共享 · 本机数据。库密码不保护它，因此换机或重装系统前请导出备份。")),
                            this);
    about->setWordWrap(true);
    addRow(about);
    auto* warning = new QLabel(QStringLiteral("ⓘ ") + localized(QStringLiteral("The exported zip contains plain PNG bytes. Keep it "
                                                                               "somewhere you trust and don't share it with strangers."),
                                                                QStringLiteral("导出的 zip 是明文 PNG。请放在你信任的存储位置，不要共享给陌生人。")),
                               this);
    warning->setObjectName(QStringLiteral("materialLibraryWarning"));
    warning->setWordWrap(true);
    warning->setStyleSheet(QStringLiteral("QLabel{background:rgba(220,53,69,0.14);border:1px solid rgba(0,0,0,0.15);"
                                          "border-radius:8px;padding:8px 10px;}"));
    addRow(warning);
    auto* buttons = new QWidget(this);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(8);
    exportButton_ = new QPushButton(QStringLiteral("⇪ ") + localized(QStringLiteral("Export backup"), QStringLiteral("导出备份")), buttons);
    exportButton_->setObjectName(QStringLiteral("materialLibraryExport"));
    exportButton_->setAccessibleName(localized(QStringLiteral("Export backup"), QStringLiteral("导出备份")));
    importButton_ = new QPushButton(QStringLiteral("⇩ ") + localized(QStringLiteral("Import backup"), QStringLiteral("导入备份")), buttons);
    importButton_->setObjectName(QStringLiteral("materialLibraryImport"));
    importButton_->setAccessibleName(localized(QStringLiteral("Import backup"), QStringLiteral("导入备份")));
    row->addWidget(exportButton_, 1);
    row->addWidget(importButton_, 1);
    addRow(buttons);
    messageLabel_ = new QLabel(this);
    messageLabel_->setObjectName(QStringLiteral("materialLibraryMessage"));
    messageLabel_->setWordWrap(true);
    messageLabel_->hide();
    addRow(messageLabel_);
    QPointer<MaterialLibraryCard> self(this);
    connect(exportButton_, &QPushButton::clicked, this, [self] {
        if (self) (void)self->exportBackup();
    });
    connect(importButton_, &QPushButton::clicked, this, [self] {
        if (self) (void)self->importBackup();
    });
}

void MaterialLibraryCard::showMessage(std::optional<QString> text, bool ok) {
    message_ = std::move(text);
    succeeded_ = ok;
    messageLabel_->setVisible(message_.has_value());
    messageLabel_->setText(message_ ? (ok ? QStringLiteral("✓ ") : QStringLiteral("⚠ ")) + *message_ : QString());
    messageLabel_->setAccessibleName(message_.value_or(QString()));
    messageLabel_->setStyleSheet(ok ? QStringLiteral("QLabel{background:rgba(25,118,210,0.14);border:1px solid rgba(0,0,0,0.15);"
                                                     "border-radius:8px;padding:8px 10px;}")
                                    : QStringLiteral("QLabel{background:rgba(220,53,69,0.2);border:1px solid rgba(220,53,69,0.4);"
                                                     "border-radius:8px;padding:8px 10px;}"));
}

void MaterialLibraryCard::refreshButtons() {
    exportButton_->setEnabled(!busy());
    importButton_->setEnabled(!busy());
}

QCoro::Task<void> MaterialLibraryCard::exportBackup() {
    if (busy()) co_return;
    QPointer<MaterialLibraryCard> self(this);
    exporting_ = true;
    refreshButtons();
    showMessage(std::nullopt, true);
    std::optional<QString> text;
    bool ok = false;
    try {
        if (!library_.isEnabled()) {
            text = unavailableText();
        } else {
            auto picking = DialogService::instance().pickSaveFile(
                window(), localized(QStringLiteral("Export Material Library backup"), QStringLiteral("导出素材库备份")),
                QStringLiteral("material_library_backup_%1.zip").arg(Clock::current().nowMs()), {QStringLiteral("zip")});
            const std::optional<QString> path = co_await std::move(picking);
            if (self && path) {
                // The backup lives while its coroutine runs (a temporary went before it was read).
                MaterialLibraryBackup backup(library_);
                auto exporting = backup.exportZip();
                const std::optional<QByteArray> zip = co_await std::move(exporting);
                if (!zip) {
                    text = localized(QStringLiteral("Material Library is empty — nothing to export."),
                                     QStringLiteral("素材库为空，没有需要导出的内容。"));
                } else {
                    // Written beside the target and renamed over it (0600): a failed write keeps an earlier backup.
                    auto writing = fileio::writeAtomic(*path, *zip);
                    co_await std::move(writing);
                    text = localized(QStringLiteral("Material Library exported."), QStringLiteral("素材库已导出。"));
                    ok = true;
                }
            }
        }
    } catch (const std::exception& e) {
        const QString why = errorText(e);
        log::info(kTag, QStringLiteral("Material Library export failed: ") + why);
        text = localized(QStringLiteral("Export failed: "), QStringLiteral("导出失败：")) + why;
        ok = false;
    }
    if (!self) co_return;
    exporting_ = false;
    refreshButtons();
    showMessage(text, ok);
}

QCoro::Task<void> MaterialLibraryCard::importBackup() {
    if (busy()) co_return;
    QPointer<MaterialLibraryCard> self(this);
    importing_ = true;
    refreshButtons();
    showMessage(std::nullopt, true);
    std::optional<QString> text;
    bool ok = false;
    try {
        if (!library_.isEnabled()) {
            text = unavailableText();
        } else {
            auto picking = DialogService::instance().pickFiles(
                window(), localized(QStringLiteral("Choose a Material Library backup"), QStringLiteral("选择素材库备份")),
                {QStringLiteral("zip")}, false);
            const QStringList files = co_await std::move(picking);
            if (self && !files.isEmpty()) {
                const QString path = files.front();
                // An archive over 2 GiB is refused before anything of it is read.
                if (QFileInfo(path).size() > MaterialLibraryBackup::kMaxArchiveBytes)
                    throw FormatError(QStringLiteral("the file is larger than 2 GiB"));
                auto reading = runInWorker([path] { return readWhole(path); });
                QByteArray bytes = co_await std::move(reading);
                MaterialLibraryBackup backup(library_);
                auto importing = backup.importZip(std::move(bytes));
                const MaterialLibraryBackupReport report = co_await std::move(importing);
                if (report.error) {
                    text = localized(QStringLiteral("Import failed: "), QStringLiteral("导入失败：")) + *report.error;
                } else {
                    text = localized(QStringLiteral("Import complete: %1 added · %2 skipped · %3 failed."),
                                     QStringLiteral("导入完成：新增 %1 · 跳过 %2 · 失败 %3。"))
                               .arg(report.imported)
                               .arg(report.skipped)
                               .arg(report.failed);
                    ok = true;
                }
            }
        }
    } catch (const std::exception& e) {
        const QString why = errorText(e);
        log::info(kTag, QStringLiteral("Material Library import failed: ") + why);
        text = localized(QStringLiteral("Import failed: "), QStringLiteral("导入失败：")) + why;
        ok = false;
    }
    if (!self) co_return;
    importing_ = false;
    refreshButtons();
    showMessage(text, ok);
}

}  // namespace skerrow
