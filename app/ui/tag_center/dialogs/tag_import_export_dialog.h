#pragma once

// Import / Export of the tag hierarchy and styles as a JSON file the user chooses. The export
// is written atomically; the import reads the whole file first, so a damaged one changes
// nothing, and reports counts and the entries it refused.

#include "core/tags/tag_export.h"
#include "utils/app_api.h"

#include <QDialog>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;

namespace skerrow {

class TagServiceV2;

class SKERROW_APP_API TagImportExportDialog : public QDialog {
    Q_OBJECT
public:
    explicit TagImportExportDialog(TagServiceV2& service, QWidget* parent = nullptr);

    static QCoro::Task<void> show(QWidget* context, TagServiceV2& service);

    QCoro::Task<void> exportTags();
    QCoro::Task<void> importTags();
    // The status shown, and whether it tells a failure.
    QString status() const;
    bool statusIsError() const { return error_; }
    QPushButton* exportButton() const { return exportButton_; }
    QPushButton* importButton() const { return importButton_; }

    // Larger files are refused before they are read.
    static constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;

private:
    void setStatus(const QString& text, bool error);
    void setBusy(QPushButton* button, bool busy, const QString& label);

    TagServiceV2& service_;
    QPushButton* exportButton_ = nullptr;
    QPushButton* importButton_ = nullptr;
    QLabel* status_ = nullptr;
    bool error_ = false;
};

}  // namespace skerrow
