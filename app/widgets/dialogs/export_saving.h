#pragma once

// Where a finished export goes: one file at the path the user confirmed, several files in a
// folder of that name, a Markdown folder with its "assets", or one ZIP archive. Every file is
// written atomically; names are single safe segments, unique within the run, and never replace
// a file already there (only the confirmed path itself may be replaced).

#include "utils/app_api.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "export/service/export_service.h"

namespace skerrow {

enum class ExportSaveForm { none, singleFile, severalFiles, folder, zip };

struct SKERROW_APP_API ExportSaveOutcome {
    ExportSaveForm form = ExportSaveForm::none;
    // The path to show and open: the one file or folder written (the output path for a single
    // file or an archive).
    QString shownPath;
    QStringList writtenFiles;  // in order; for an archive, the archive alone
};

// Which form a result takes, by the ZIP switch, then the format, then the number of artifacts.
SKERROW_APP_API ExportSaveForm exportSaveFormOf(const ExportResult& result, ExportFormat format,
                                                const ExportOptions& options);

// A name as one path segment: separators, drive colons, control characters and the characters
// file systems refuse become "_", white space at the ends goes, and a name left empty or of
// dots only becomes the fallback.
SKERROW_APP_API QString safeExportSegment(const QString& name, const QString& fallback);
// "name (1).ext", "name (2).ext", ... : the first name not in taken (compared ignoring case,
// for file systems that do) and, when folder is given, not an existing entry there.
SKERROW_APP_API QString uniqueExportName(const QString& name, const QSet<QString>& taken, const QString& folder = {});

// Writes the result in its form; an IoError names what could not be written. Files written
// before a failure stay.
SKERROW_APP_API QCoro::Task<ExportSaveOutcome> saveExportResult(ExportResult result, ExportFormat format,
                                                                ExportOptions options, QString outputPath);

}  // namespace skerrow
