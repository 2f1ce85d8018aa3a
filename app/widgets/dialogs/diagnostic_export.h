#pragma once

// Saving the diagnostic package where the user chooses (the settings dialog's
// diagnostics section).

#include "utils/app_api.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace skerrow {

// The package of the vault at the given folder, as the zip's bytes (the host's diagnostics).
using DiagnosticPackageBuilder = std::function<QCoro::Task<QByteArray>(QString vaultRoot)>;
// Asks for the file: a suggested name in, the chosen path or nothing (cancelled) out.
using SavePathChooser = std::function<std::optional<QString>(QWidget* parent, const QString& suggestedName)>;
// The system's save dialog with the "zip" filter.
SKERROW_APP_API std::optional<QString> askForZipPath(QWidget* parent, const QString& suggestedName);

// Builds the package of the vault at vaultRoot with build and writes it atomically to the
// chosen file. True when written; false when cancelled. A failure (no builder, IoError) is
// raised for the caller to show.
SKERROW_APP_API QCoro::Task<bool> exportDiagnosticPackage(QWidget* parent, QString vaultRoot,
                                                          DiagnosticPackageBuilder build,
                                                          SavePathChooser chooser = askForZipPath);

}  // namespace skerrow
