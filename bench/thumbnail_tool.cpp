// thumbnail_tool: reads a note's stored thumbnail from a vault and reports it.
//   --vault DIR --password-file FILE --note NOTE [--out FILE.png]
//       opens the vault (password on FILE's first line), decrypts the vault blob
//       "thumbnails/<ID>" and prints {"note", "present", "schema", "updated_ms", "width",
//       "height", "attachments"}; with --out the PNG is written there. A note without a blob
//       prints "present": false (exit 0). "attachments" lists the note's stored attachments
//       decrypted: {"name", "bytes", "format", "width", "height"} (format empty for no picture).
// Bad input: one error line on stderr and exit code 2.

#include "bench_password.h"
#include "services/store/enc_store.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/owned_coroutine.h"
#include "utils/wait_for.h"

#include "tool_main.h"
#include "tool_vault.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <cstdio>

using namespace skerrow;

namespace {

const char* kUsage =
    "usage: thumbnail_tool --vault DIR --password-file FILE --note NOTE [--out FILE.png] | --help\n"
    "  open the vault (password on FILE's first line), decrypt the stored thumbnail of the note (id or\n"
    "  exact title)\n"
    "  (vault blob \"thumbnails/<ID>\") and print its schema, updated time and picture size as JSON;\n"
    "  --out writes the PNG. \"present\": false when the note has none. \"attachments\" lists the\n"
    "  note's stored attachments decrypted: name, bytes, picture format and size.\n";

using bench::UsageError;

int run(const QStringList& args) {
    if (args.isEmpty()) throw UsageError(QStringLiteral("missing options (try --help)"));
    if (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    QString vault, passwordFile, note, out;
    if (args.size() % 2) throw UsageError(QStringLiteral("every option takes a value (try --help)"));
    for (int i = 0; i + 1 < args.size(); i += 2) {
        const QString& a = args[i];
        const QString& v = args[i + 1];
        if (a == QLatin1String("--vault")) vault = v;
        else if (a == QLatin1String("--password-file")) passwordFile = v;
        else if (a == QLatin1String("--note")) note = v;
        else if (a == QLatin1String("--out")) out = v;
        else throw UsageError(QStringLiteral("unknown option %1 (try --help)").arg(a));
    }
    if (vault.isEmpty() || passwordFile.isEmpty() || note.isEmpty())
        throw UsageError(QStringLiteral("needs --vault DIR --password-file FILE --note NOTE"));
    const std::shared_ptr<EncryptedRepo> repo = bench::openExistingRepo(vault, passwordFile);
    // The note by id, else by its exact title.
    std::optional<IndexRecord> record = repo->findRecord(note);
    if (!record)
        for (const IndexRecord& r : repo->records())
            if (!record && r.title == note) record = r;
    if (!record) throw UsageError(QStringLiteral("no note \"%1\" in %2").arg(note, vault));
    note = record->id;
    json::Object report;
    report["note"] = json::str(note);
    const std::optional<QByteArray> bytes = repo->readVaultBlob(QStringLiteral("thumbnails/") + note);
    report["present"] = bytes.has_value();
    if (bytes) {
        const json::Object blob = json::parseUtf8(*bytes).as_object();
        report["schema"] = blob.at("schema");
        report["updated_ms"] = blob.at("updated_ms");
        const QByteArray png = QByteArray::fromBase64(QByteArray(blob.at("png_b64").as_string().c_str()));
        const QImage image = QImage::fromData(png, "PNG");
        if (image.isNull()) throw FormatError(QStringLiteral("the stored thumbnail of %1 is no PNG").arg(note));
        report["width"] = image.width();
        report["height"] = image.height();
        if (!out.isEmpty()) {
            QFile target(out);
            if (!target.open(QIODevice::WriteOnly) || target.write(png) != png.size())
                throw IoError(QStringLiteral("cannot write %1").arg(out));
        }
    }
    json::Array attachments;
    for (const QString& name : repo->listAttachmentNames(note)) {
        const QByteArray data = waitForTask(repo->readAttachment(note, name));
        QBuffer buffer;
        buffer.setData(data);
        QImageReader reader(&buffer);
        json::Object a;
        a["name"] = json::str(name);
        a["bytes"] = std::int64_t(data.size());
        a["format"] = json::str(QString::fromLatin1(reader.format()));
        const QSize size = reader.size();
        a["width"] = size.width();
        a["height"] = size.height();
        attachments.push_back(std::move(a));
    }
    report["attachments"] = std::move(attachments);
    std::printf("%s\n", qPrintable(json::write(report)));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Decoding the picture needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return bench::runTool<QGuiApplication>(argc, argv, "thumbnail_tool", run);
}
