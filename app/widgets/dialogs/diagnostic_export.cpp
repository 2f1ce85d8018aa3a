#include "widgets/dialogs/diagnostic_export.h"

#include "config/s.h"
#include "core/diagnostics/diagnostic_service.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"

#include <QDir>
#include <QFileDialog>

namespace skerrow {

std::optional<QString> askForZipPath(QWidget* parent, const QString& suggestedName) {
    const QString path = QFileDialog::getSaveFileName(
        parent, localized(QStringLiteral("Export Diagnostic Package"), QStringLiteral("导出诊断包")),
        QDir::home().filePath(suggestedName), QStringLiteral("ZIP (*.zip)"));
    if (path.isEmpty()) return std::nullopt;
    return path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".zip");
}

QCoro::Task<bool> exportDiagnosticPackage(QWidget* parent, QString vaultRoot, DiagnosticPackageBuilder build,
                                          SavePathChooser chooser) {
    if (!build) throw AppError(ErrorCode::internal, QStringLiteral("no diagnostic package is offered here"));
    const std::optional<QString> path = chooser(parent, DiagnosticService::defaultPackageFileName());
    if (!path) co_return false;
    const QByteArray bytes = co_await build(vaultRoot);
    co_await fileio::writeAtomic(*path, bytes);
    co_return true;
}

}  // namespace skerrow
