#include "ui/editor_pane/pane_export_text.h"

#include "config/s.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "widgets/dialogs/dialog_service.h"

#include <QPointer>
#include <QWidget>

namespace skerrow {

QCoro::Task<void> exportTextOver(QWidget* host, QString suggestedName, QString extension, QString text) {
    QPointer<QWidget> owner = host;
    const QString kind = extension.toUpper();
    const QString title = localizedOrEnglish(QStringLiteral("Export ") + kind, QStringLiteral("导出 ") + kind);
    QStringList extensions;
    extensions << extension;
    const std::optional<QString> path = co_await DialogService::instance().pickSaveFileIn(
        owner, title, suggestedName, extensions, chooserFolder(ChooserFolder::noteExport));
    if (!path) co_return;
    rememberChooserFolder(ChooserFolder::noteExport, *path);
    QString failure;
    try {
        co_await fileio::writeAtomicUtf8(*path, std::move(text));
    } catch (const AppError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure.isEmpty() || !owner) co_return;
    DialogService::Notice notice;
    notice.title = localizedOrEnglish(QStringLiteral("The file was not saved"), QStringLiteral("文件未能保存"));
    notice.text = *path;
    notice.details = {failure};
    co_await DialogService::instance().inform(owner, notice);
}

}  // namespace skerrow
