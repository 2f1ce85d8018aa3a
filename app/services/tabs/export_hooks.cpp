#include "services/tabs/export_hooks.h"

#include "config/s.h"
#include "core/editor/blocks/block_kind.h"
#include "core/editor/blocks/draft_reader.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace skerrow::tabs {

namespace {

const QString kTag = QStringLiteral("HeadlessExport");

QString oneLine(QString text) {
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029)) c = QLatin1Char(' ');
    return text;
}

// Double quotes keep a title with ":" or "#" one YAML string.
QString yamlString(const QString& text) {
    QString out = oneLine(text);
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

}  // namespace

HeadlessFormat headlessFormat(const QString& name) {
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("docx") || n == QLatin1String("word") || n == QLatin1String("doc")) return HeadlessFormat::doc;
    if (n == QLatin1String("html")) return HeadlessFormat::html;
    if (n == QLatin1String("markdown") || n == QLatin1String("md")) return HeadlessFormat::markdownFolder;
    return HeadlessFormat::pdf;
}

QString headlessExtension(HeadlessFormat format) {
    switch (format) {
    case HeadlessFormat::pdf:
        return QStringLiteral(".pdf");
    case HeadlessFormat::doc:
        return QStringLiteral(".docx");
    case HeadlessFormat::html:
        return QStringLiteral(".html");
    case HeadlessFormat::markdownFolder:
        return QStringLiteral(".md");
    }
    return QStringLiteral(".pdf");
}

QString exportBaseName(const QString& title, const QString& noteId) {
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    QString base = title;
    for (QChar& c : base)
        if (forbidden.contains(c) || c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029))
            c = QLatin1Char('_');
    base = base.trimmed();
    // A name of dots only would point at the folder itself or its parent.
    if (base.isEmpty() || base.count(QLatin1Char('.')) == base.size()) return noteId;
    return base.left(200);
}

QString freeExportPath(const QString& folder, const QString& base, const QString& extension) {
    const QDir dir(folder);
    QString path = dir.filePath(base + extension);
    for (int n = 1; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = dir.filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(extension));
    return path;
}

QString downloadsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty()) {
        QString home = qEnvironmentVariable("USERPROFILE");
        if (home.isEmpty()) home = qEnvironmentVariable("HOME");
        if (home.isEmpty()) home = QStringLiteral(".");
        folder = QDir(home).filePath(QStringLiteral("Downloads"));
    }
    QDir().mkpath(folder);
    return folder;
}

QCoro::Task<QString> noteMarkdown(std::shared_ptr<VaultSession> session, QString noteId, std::optional<QString> notePassword) {
    NoteCatalogue& notes = session->notes();
    notes::ReadRequest read{noteId, std::move(notePassword)};
    const std::optional<json::Object> doc = co_await notes.read(read);
    if (!doc) {
        QString plain = co_await notes.readPlain(read);
        co_return plain;
    }
    const json::Object* body = json::optObject(*doc, "doc");
    if (!body) co_return QString();
    // The stored blocks as the editor's draft form, read with the notes' own Markdown reader.
    json::Object draft;
    draft["format"] = "qvnote.draft";
    draft["schema_version"] = 1;
    draft["payload_kind"] = "blocks_v1_sub";
    draft["updated_at"] = Clock::current().nowMs();
    draft["doc"] = *body;
    doc::NodeIdSource ids;
    const std::optional<std::vector<json::Object>> blocks = rich::readDraftBlocks(draft, ids);
    co_return blocks ? rich::blocks::writeMarkdown(*blocks) : QString();
}

QCoro::Task<QString> headlessExportNote(std::shared_ptr<VaultSession> session, QString noteId, QString formatName,
                                        QString folder) {
    if (!session || !session->isOpen()) throw StateError(ErrorCode::locked, QStringLiteral("No vault is open"));
    const std::optional<IndexRecord> record = session->store().findRecord(noteId);
    if (!record || record->trashed) throw StateError(ErrorCode::notFound, QStringLiteral("Note not found: ") + noteId);
    const HeadlessFormat format = headlessFormat(formatName);
    if (format != HeadlessFormat::markdownFolder)
        throw StateError(ErrorCode::unavailable,
                         localized(QStringLiteral("Export to %1 is not available in this version"),
                                   QStringLiteral("此版本尚不能导出为 %1"))
                             .arg(headlessExtension(format).mid(1).toUpper()));
    const QString body = co_await noteMarkdown(session, noteId);
    QString text = QStringLiteral("---\ntitle: ") + yamlString(record->title) + QLatin1Char('\n');
    if (!record->tags.isEmpty()) {
        QStringList tags;
        for (const QString& t : record->tags) tags << yamlString(t);
        text += QStringLiteral("tags: [") + tags.join(QStringLiteral(", ")) + QStringLiteral("]\n");
    }
    text += QStringLiteral("---\n\n") + body;
    if (!QDir().mkpath(folder)) throw IoError(QStringLiteral("Cannot create ") + folder);
    const QString path = freeExportPath(folder, exportBaseName(record->title, noteId), headlessExtension(format));
    co_await fileio::writeAtomic(path, text.toUtf8());
    log::info(kTag, QStringLiteral("[HeadlessExport] Wrote ") + QFileInfo(path).fileName());
    co_return path;
}

}  // namespace skerrow::tabs
