#include "services/document_import.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "core/paste/html_to_markdown.h"
#include "services/note_catalogue.h"
#include "services/vault_session.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace skerrow::docimport {

namespace {

const QString kTag = QStringLiteral("Import Drop");

QString suffixOf(const QString& path) { return QFileInfo(path).suffix().toLower(); }

QString legacyMessage() {
    return localized(QStringLiteral("Legacy .doc/.ppt format is not supported. Please save as .docx/.pptx in Office and try again."),
                     QStringLiteral("不支持旧版 .doc/.ppt 格式，请先用 Office 另存为 .docx/.pptx 后重新导入"));
}

QString decodeText(const QByteArray& bytes) {
    // UTF-8 (a byte order mark dropped); other bytes as Latin-1 rather than lost.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

}  // namespace

bool isSupportedImportFile(const QString& path) {
    static const QStringList accepted{QStringLiteral("txt"), QStringLiteral("md"),  QStringLiteral("html"),
                                      QStringLiteral("htm"), QStringLiteral("docx"), QStringLiteral("doc"),
                                      QStringLiteral("pdf"), QStringLiteral("pptx"), QStringLiteral("ppt")};
    return accepted.contains(suffixOf(path));
}

std::optional<QString> toMarkdown(const QString& path, const QByteArray& bytes) {
    const QString suffix = suffixOf(path);
    if (suffix == QLatin1String("doc") || suffix == QLatin1String("ppt")) throw ArgumentError(legacyMessage());
    if (suffix == QLatin1String("txt") || suffix == QLatin1String("md")) return decodeText(bytes);
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm")) {
        // The paste's converter: its images become links to their sources, none is fetched or read.
        paste::HtmlConversion conversion = paste::convertHtml(decodeText(bytes).toUtf8());
        return paste::conversionMarkdown(std::move(conversion), {});
    }
    return std::nullopt;
}

QCoro::Task<ImportReport> importFiles(std::shared_ptr<VaultSession> session, QStringList paths) {
    if (!session || !session->isOpen()) throw StateError(QStringLiteral("FileService not initialized"));
    ImportReport report;
    const QString tag = localized(QStringLiteral("Imported"), QStringLiteral("导入"));
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.isFile()) continue;  // gone since the drop, or a folder
        try {
            if (info.size() > kMaxImportBytes)
                throw ArgumentError(localized(QStringLiteral("File too large to import (over %1 MB): %2"),
                                              QStringLiteral("文件过大，无法导入（超过 %1 MB）：%2"))
                                        .arg(kMaxImportBytes / (1024 * 1024))
                                        .arg(info.fileName()));
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) throw IoError(QStringLiteral("Cannot read ") + info.fileName());
            const QByteArray bytes = file.read(kMaxImportBytes + 1);
            if (bytes.size() > kMaxImportBytes) throw ArgumentError(QStringLiteral("File grew while it was read: ") + info.fileName());
            const std::optional<QString> markdown = toMarkdown(path, bytes);
            if (!markdown) {
                report.messages << localized(QStringLiteral("Cannot import %1 yet: its format needs a converter this version does not have"),
                                             QStringLiteral("暂时无法导入 %1：此版本还没有该格式的转换器"))
                                       .arg(info.fileName());
                continue;
            }
            if (markdown->trimmed().isEmpty()) continue;
            notes::CreateRequest request;
            request.title = info.completeBaseName();
            request.markdown = *markdown;
            request.tagNames = {tag};
            const notes::CreateResult made = co_await session->notes().create(std::move(request));
            report.noteIds << made.noteId;
        } catch (const ArgumentError& e) {
            log::error(kTag, QStringLiteral("[Import Drop] Failed to import ") + path + QStringLiteral(": ") + e.message());
            if (!report.messages.contains(e.message())) report.messages << e.message();
        } catch (const std::exception& e) {
            log::error(kTag, QStringLiteral("[Import Drop] Failed to import ") + path + QStringLiteral(": ") + errorText(e));
        }
    }
    co_return report;
}

}  // namespace skerrow::docimport
