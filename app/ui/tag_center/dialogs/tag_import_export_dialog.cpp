#include "ui/tag_center/dialogs/tag_import_export_dialog.h"
#include "ui/tag_center/widgets/quiet_text.h"

#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/next_emission.h"
#include "widgets/dialogs/dialog_service.h"

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QString exportLabel() { return localized(QStringLiteral("Export"), QStringLiteral("导出")); }
QString importLabel() { return localized(QStringLiteral("Import"), QStringLiteral("导入")); }

QByteArray readWhole(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw IoError(f.errorString());
    if (f.size() > TagImportExportDialog::kMaxFileBytes)
        throw IoError(QStringLiteral("the file is larger than %1 MB").arg(TagImportExportDialog::kMaxFileBytes / (1024 * 1024)));
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) throw IoError(f.errorString());
    return bytes;
}

}  // namespace

TagImportExportDialog::TagImportExportDialog(TagServiceV2& service, QWidget* parent) : QDialog(parent), service_(service) {
    setObjectName(QStringLiteral("tagImportExportDialog"));
    const QString title = localized(QStringLiteral("Import / Export"), QStringLiteral("导入 / 导出"));
    setWindowTitle(title);
    setAccessibleName(title);
    setModal(true);
    setMaximumWidth(440);
    auto* col = new QVBoxLayout(this);
    auto* head = new QLabel(QStringLiteral("⇅  ") + title, this);
    QFont bold = head->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    head->setFont(bold);
    col->addWidget(head);
    const auto section = [&](const QString& glyph, const QString& name, const QString& description, const char* id) {
        auto* row = new QHBoxLayout;
        auto* icon = new QLabel(glyph, this);
        icon->setFixedSize(36, 36);
        icon->setAlignment(Qt::AlignCenter);
        icon->setStyleSheet(QStringLiteral("background: rgba(25,118,210,0.15); border-radius: 8px;"));
        row->addWidget(icon);
        auto* texts = new QVBoxLayout;
        auto* t = new QLabel(name, this);
        QFont f = t->font();
        f.setBold(true);
        t->setFont(f);
        texts->addWidget(t);
        auto* d = new QLabel(description, this);
        d->setWordWrap(true);
        tag_centre::setQuietText(d);
        texts->addWidget(d);
        row->addLayout(texts, 1);
        auto* button = new QPushButton(name, this);
        button->setObjectName(QString::fromLatin1(id));
        button->setAccessibleName(name);
        button->setAccessibleDescription(description);
        button->setAutoDefault(false);
        row->addWidget(button);
        col->addLayout(row);
        return button;
    };
    exportButton_ = section(QStringLiteral("⇪"), exportLabel(),
                            localized(QStringLiteral("Export all tags and styles to a JSON file"), QStringLiteral("将所有标签和样式导出为 JSON 文件")),
                            "tagExportButton");
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    col->addWidget(rule);
    importButton_ = section(QStringLiteral("⇩"), importLabel(),
                            localized(QStringLiteral("Import tags and styles from a JSON file"), QStringLiteral("从 JSON 文件导入标签和样式")),
                            "tagImportButton");
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("tagImportExportStatus"));
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->hide();
    col->addWidget(status_);
    auto* close = new QPushButton(localized(QStringLiteral("Close"), QStringLiteral("关闭")), this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    col->addWidget(close, 0, Qt::AlignRight);
    connect(exportButton_, &QPushButton::clicked, this, [this] { auto t = exportTags(); });
    connect(importButton_, &QPushButton::clicked, this, [this] { auto t = importTags(); });
    resize(420, sizeHint().height());
}

QString TagImportExportDialog::status() const { return status_->isHidden() ? QString() : status_->text(); }

void TagImportExportDialog::setStatus(const QString& text, bool error) {
    error_ = error;
    if (text.isEmpty()) {
        status_->hide();
        return;
    }
    status_->setText((error ? QStringLiteral("⚠ ") : QStringLiteral("✓ ")) + text);
    status_->setAccessibleName(status_->text());
    status_->setStyleSheet(error ? QStringLiteral("background: rgba(211,47,47,0.15); color: #b71c1c; border-radius: 8px; padding: 8px;")
                                 : QStringLiteral("background: rgba(25,118,210,0.12); border-radius: 8px; padding: 8px;"));
    status_->show();
}

void TagImportExportDialog::setBusy(QPushButton* button, bool busy, const QString& label) {
    button->setEnabled(!busy);
    button->setText(busy ? QStringLiteral("…") : label);
}

QCoro::Task<void> TagImportExportDialog::exportTags() {
    const QPointer<TagImportExportDialog> self(this);
    setBusy(exportButton_, true, exportLabel());
    setStatus({}, false);
    QString text;
    bool error = false;
    try {
        const QDateTime now = Clock::current().now().toLocalTime();
        const TagExportData data = collectTagExport(service_, now);
        log::info(QStringLiteral("TagExport"),
                   QStringLiteral("Exporting %1 tags, %2 registered styles").arg(data.tags.size()).arg(data.styles.size()));
        const QByteArray bytes = data.toFileBytes();
        const QStringList json{QStringLiteral("json")};  // built apart: a braced list inside co_await trips GCC 12
        const std::optional<QString> path = co_await DialogService::instance().pickSaveFileIn(
            this, localized(QStringLiteral("Export Tags"), QStringLiteral("导出标签")), suggestedExportFileName(now.date()), json,
            chooserFolder(ChooserFolder::tagExport));
        if (path) {
            rememberChooserFolder(ChooserFolder::tagExport, *path);
            co_await fileio::writeAtomic(*path, bytes);
            text = localizedCount(qint64(data.tags.size()), QStringLiteral("Exported %1 tag to %2"),
                                  QStringLiteral("Exported %1 tags to %2"), QStringLiteral("已导出 %1 个标签到 %2"))
                       .arg(data.tags.size())
                       .arg(*path);
        }
    } catch (const std::exception& e) {
        text = localized(QStringLiteral("Export failed: %1"), QStringLiteral("导出失败：%1")).arg(errorText(e));
        error = true;
    }
    if (!self) co_return;
    if (!text.isEmpty()) setStatus(text, error);
    setBusy(exportButton_, false, exportLabel());
}

QCoro::Task<void> TagImportExportDialog::importTags() {
    const QPointer<TagImportExportDialog> self(this);
    TagServiceV2& tags = service_;
    setBusy(importButton_, true, importLabel());
    setStatus({}, false);
    QString text;
    bool error = false;
    try {
        const QStringList json{QStringLiteral("json")};
        const QStringList files = co_await DialogService::instance().pickFilesIn(
            this, localized(QStringLiteral("Import Tags"), QStringLiteral("导入标签")), json, false,
            chooserFolder(ChooserFolder::imports));
        if (!files.isEmpty()) {
            rememberChooserFolder(ChooserFolder::imports, files.first());
            // The whole file is read and converted before anything changes.
            const TagExportData data = TagExportData::fromFileBytes(readWhole(files.first()), Clock::current().now().toLocalTime());
            const TagImportResult r = co_await importTagData(tags, data);
            text = localizedCount(r.imported, QStringLiteral("Imported %1 tag, %2. %3 skipped."),
                                  QStringLiteral("Imported %1 tags, %2. %3 skipped."),
                                  QStringLiteral("已导入 %1 个标签，%2，跳过 %3 个"))
                       .arg(r.imported)
                       .arg(localizedCount(r.stylesImported, QStringLiteral("%1 style"), QStringLiteral("%1 styles"),
                                           QStringLiteral("%1 个样式"))
                                .arg(r.stylesImported))
                       .arg(r.skipped);
            if (!r.errors.isEmpty()) {
                text += QStringLiteral("\nErrors: ") + r.errors.join(QStringLiteral(", "));
                error = true;
            }
        }
    } catch (const std::exception& e) {
        text = localized(QStringLiteral("Import failed: %1"), QStringLiteral("导入失败：%1")).arg(errorText(e));
        error = true;
    }
    if (!self) co_return;
    if (!text.isEmpty()) setStatus(text, error);
    setBusy(importButton_, false, importLabel());
}

QCoro::Task<void> TagImportExportDialog::show(QWidget* context, TagServiceV2& service) {
    QPointer<TagImportExportDialog> dialog = new TagImportExportDialog(service, context);
    dialog->open();
    co_await nextEmission(dialog.data(), &QDialog::finished);
    if (dialog) dialog->deleteLater();
}

}  // namespace skerrow
