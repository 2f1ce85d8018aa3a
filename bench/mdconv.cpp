// mdconv: the notes' Markdown and draft documents from the command line. Reads a
// Markdown file into the draft the editor's load path builds, writes the Markdown
// export of a stored draft, or takes a Markdown file once through the draft.

#include "markdown/markdown_reader.h"
#include "markdown/markdown_writer.h"
#include "models/document/draft_document.h"
#include "utils/clock.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <cstdio>
#include <cstdlib>

using namespace skerrow;

namespace {

const char* kUsage =
    "usage: mdconv --to-draft FILE.md\n"
    "       mdconv --to-markdown FILE.json\n"
    "       mdconv --round-trip FILE.md\n"
    "\n"
    "--to-draft prints the draft document (\"qvnote.draft\", blocks_v1_sub) that the Markdown\n"
    "load path builds from FILE.md. --to-markdown prints the Markdown export of a stored draft\n"
    "document. --round-trip prints the Markdown after one trip through the draft.\n"
    "Input must be UTF-8 text. Exit codes: 0 done, 2 bad arguments or input that cannot be read.\n";

[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "mdconv: %s\n", qPrintable(QString(message).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    std::exit(2);
}

QString readUtf8(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
    const QByteArray bytes = f.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) fail(QStringLiteral("%1 is not UTF-8 text").arg(path));
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

void print(const QString& text) {
    const QByteArray out = text.toUtf8();
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
}

std::vector<json::Object> draftBlocks(const QString& text, const QString& path, doc::NodeIdSource& ids) {
    boost::system::error_code ec;
    const QByteArray utf8 = text.toUtf8();
    json::Value v = boost::json::parse(boost::json::string_view(utf8.constData(), std::size_t(utf8.size())), ec);
    if (ec || !v.is_object()) fail(QStringLiteral("%1 is not a draft document (not a JSON object)").arg(path));
    const json::Object& draft = v.get_object();
    if (auto blocks = markdown::readDraft(draft, ids)) return std::move(*blocks);
    if (auto md = doc::extractMarkdownFromDraft(draft)) return markdown::readMarkdown(*md, ids);
    fail(QStringLiteral("%1 is not a draft document (no \"blocks_v1_sub\" payload with readable blocks)").arg(path));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.size() != 2) fail(QStringLiteral("expected an option and a file (see --help)"));
    const QString& mode = args[0];
    const QString& path = args[1];
    doc::NodeIdSource ids;
    const qint64 now = Clock::current().nowMs();
    if (mode == QLatin1String("--to-draft")) {
        print(doc::buildDraft(markdown::readMarkdown(readUtf8(path), ids), now).text + QLatin1Char('\n'));
    } else if (mode == QLatin1String("--to-markdown")) {
        print(markdown::writeMarkdown(draftBlocks(readUtf8(path), path, ids)));
    } else if (mode == QLatin1String("--round-trip")) {
        const QString draft = doc::buildDraft(markdown::readMarkdown(readUtf8(path), ids), now).text;
        print(markdown::writeMarkdown(draftBlocks(draft, path, ids)));
    } else {
        fail(QStringLiteral("unknown option %1 (see --help)").arg(mode));
    }
    return 0;
}
