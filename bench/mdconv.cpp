// mdconv: the notes' Markdown and draft documents from the command line. Reads a
// Markdown file into the draft the editor's load path builds, writes the Markdown
// export of a stored draft, takes a Markdown file once through the draft, or lists
// the editor nodes a Markdown file or stored draft becomes, or the blocks that Markdown of
// an outside client becomes.

#include "core/ai/agent_api/markdown_to_blocks.h"
#include "core/editor/blocks/block_kind.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/paste/html_paste.h"
#include "core/secure_temp_manager.h"
#include "core/editor/blocks/table_node.h"
#include "markdown/markdown_reader.h"
#include "models/document/draft_document.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/wait_for.h"
#include "utils/owned_coroutine.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QStringDecoder>
#include <cstdio>
#include <cstdlib>

using namespace skerrow;

namespace {

const char* kUsage =
    "usage: mdconv --to-draft FILE.md\n"
    "       mdconv --to-markdown FILE.json\n"
    "       mdconv --round-trip FILE.md\n"
    "       mdconv --to-nodes FILE.md|FILE.json\n"
    "       mdconv --from-html FILE.html [--offline]\n"
    "       mdconv --agent FILE.md\n"
    "\n"
    "--to-draft prints the draft document (\"qvnote.draft\", blocks_v1_sub) that the Markdown\n"
    "load path builds from FILE.md. --to-markdown prints the Markdown export of a stored draft\n"
    "document. --round-trip prints the Markdown after one trip through the draft.\n"
    "--to-nodes prints the editor nodes of a Markdown file, or of a stored draft when FILE ends\n"
    "in .json, one line per node: kind (with a list's \":start=N\" and a task's \":due=MS\" and\n"
    "\":remind=MINUTES\"), id, metadata keys (\"-\" for none) and the text as a\n"
    "JSON string followed by its spans (\"bold 0..3\", \"link=URL 5..9\", inclusive offsets)\n"
    "and inline objects (\"@7 math=x^2\"), separated by tabs.\n"
    "--from-html prints the draft document that pasting FILE.html into a note builds (headings,\n"
    "lists, quotes, code, links, tables with merged cells): web images are fetched as a paste\n"
    "fetches them and shown under the \"att://\" names an import gives them (stored nowhere);\n"
    "with --offline they are left as links to their addresses. Other images stay as written.\n"
    "--agent prints, as one JSON object, the blocks that FILE.md becomes when an outside client\n"
    "sends it (the Agent API's converter): \"root\" (block ids in order), \"blocks\" (id -> block),\n"
    "\"truncated\" and \"keptFraction\". Markdown whose tables are beyond the converter's bounds\n"
    "is refused with exit code 2.\n"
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
    if (auto blocks = rich::readDraftBlocks(draft, ids)) return std::move(*blocks);
    if (auto md = doc::extractMarkdownFromDraft(draft)) return markdown::readMarkdown(*md, ids).objects();
    fail(QStringLiteral("%1 is not a draft document (no \"blocks_v1_sub\" payload with readable blocks)").arg(path));
}

QString quoted(const QString& text) {
    QString out;
    doc::appendJsonString(out, text);
    return out;
}

QString kindName(const kit::Node& n) {
    switch (n.kind()) {
    case kit::NodeKind::paragraph: return QStringLiteral("paragraph");
    case kit::NodeKind::listItem: {
        const auto& item = static_cast<const kit::ListItemNode&>(n);
        return QStringLiteral("list_item:%1:%2")
            .arg(item.listType() == kit::ListType::ordered ? QStringLiteral("ordered") : QStringLiteral("unordered"))
            .arg(item.indent());
    }
    case kit::NodeKind::task:
        return QStringLiteral("task:%1:%2")
            .arg(static_cast<const kit::TaskNode&>(n).isCompleted() ? QStringLiteral("done") : QStringLiteral("open"))
            .arg(n.indent());
    case kit::NodeKind::image: return QStringLiteral("image");
    case kit::NodeKind::horizontalRule: return QStringLiteral("horizontal_rule");
    case kit::NodeKind::block: return QStringLiteral("block:") + static_cast<const kit::BlockNode&>(n).blockName();
    }
    return QStringLiteral("unknown");
}

// The node's kind, with what the side tables keep for it (a list's start number, a task's
// due time and reminder).
QString kindOf(const kit::Node& n, const DocumentSideTables& side) {
    QString kind = kindName(n);
    if (const auto start = side.listStartNumber(n.id())) kind += QStringLiteral(":start=%1").arg(*start);
    if (const auto reminder = side.taskReminder(n.id())) {
        if (reminder->dueDateMs) kind += QStringLiteral(":due=%1").arg(*reminder->dueDateMs);
        if (reminder->reminderMinutesBefore) kind += QStringLiteral(":remind=%1").arg(*reminder->reminderMinutesBefore);
    }
    return kind;
}

QString spanText(const kit::Attribution& a) {
    QString name = a.id();
    switch (a.kind()) {
    case kit::AttributionKind::named:
    case kit::AttributionKind::wikiSyntax: break;
    case kit::AttributionKind::fontSize: name += QLatin1Char('=') + QString::number(a.scale()); break;
    default: name += QLatin1Char('=') + a.payload(); break;
    }
    return name;
}

// The text as a JSON string, then its spans and inline objects.
QString textWithSpans(const kit::AttributedText& t) {
    QString out = quoted(t.text());
    for (const kit::Span& s : t.spans())
        out += QStringLiteral(" [%1 %2..%3]").arg(spanText(s.attribution)).arg(s.start).arg(s.end);
    for (const auto& [offset, placeholder] : t.placeholders())
        out += QStringLiteral(" [@%1 %2=%3]").arg(offset).arg(placeholder.kind, placeholder.payload);
    return out;
}

QString nodeLine(const kit::Node& n, const DocumentSideTables& side) {
    QStringList keys = n.metadata().keys();
    QString text;
    if (const kit::AttributedText* t = n.text()) {
        text = textWithSpans(*t);
    } else if (n.kind() == kit::NodeKind::image) {
        const auto& image = static_cast<const kit::ImageNode&>(n);
        text = quoted(image.imageUrl()) + QStringLiteral(" alt=") + quoted(image.altText());
    } else if (const auto* table = dynamic_cast<const QVTableNode*>(&n)) {
        QStringList cells;
        for (const auto& row : table->cells())
            for (const auto& cell : row) cells << textWithSpans(cell);
        text = QStringLiteral("%1x%2 ").arg(table->rowCount()).arg(table->colCount()) + cells.join(QLatin1Char(' '));
    } else {
        const auto* block = dynamic_cast<const kit::BlockNode*>(&n);
        text = quoted(block ? block->plainText() : QString());
    }
    return QStringList{kindOf(n, side), n.id(), keys.isEmpty() ? QStringLiteral("-") : keys.join(QLatin1Char(',')), text}.join(
               QLatin1Char('\t')) +
           QLatin1Char('\n');
}

std::vector<kit::NodePtr> nodesOf(const QString& path, doc::NodeIdSource& ids, DocumentSideTables& side) {
    const QString text = readUtf8(path);
    if (!path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)) return rich::nodesFromMarkdown(text, ids, side);
    return rich::nodesFromBlocks(draftBlocks(text, path, ids), side);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!args.isEmpty() && args[0] == QLatin1String("--from-html")) {
        const bool offline = args.size() == 3 && args[2] == QLatin1String("--offline");
        if (args.size() != 2 && !offline) fail(QStringLiteral("expected --from-html FILE.html [--offline] (see --help)"));
        const QString html = readUtf8(args[1]);
        // Pasted into a note, stored images get the import's "att://<name>" addresses; here
        // they are fetched, checked and counted, and stored nowhere.
        int stored = 0;
        qint64 bytes = 0;
        paste::PasteImageDownloader::ImportFile import{
            std::make_shared<SecureTempManager>(), ownedCoroutine([&stored, &bytes](QString path) -> QCoro::Task<std::optional<QString>> {
                ++stored;
                bytes += QFileInfo(path).size();
                co_return QStringLiteral("att://") + QString::fromUtf8(QUrl::toPercentEncoding(QFileInfo(path).fileName()));
            })};
        // The paste's log lines are collected below, not printed: errors stay one line.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        NetClient client;
        paste::PasteImageDownloader downloader(&client);
        log::Capture notes;
        const paste::PasteResult result = waitForTask(paste::pasteHtml(html, offline ? nullptr : &downloader, import));
        for (const QString& line : notes.lines())
            if (line.contains(QLatin1String(" cut to "))) std::fprintf(stderr, "mdconv: %s\n", qPrintable(line));
        if (!offline) std::fprintf(stderr, "mdconv: %d images fetched (%lld bytes)\n", stored, static_cast<long long>(bytes));
        if (!result.handled && !result.message.isEmpty()) fail(result.message);
        print(doc::buildDraft(result.blocks, Clock::current().nowMs()).text);
        print(QStringLiteral("\n"));
        return 0;
    }
    if (args.size() != 2) fail(QStringLiteral("expected an option and a file (see --help)"));
    const QString& mode = args[0];
    const QString& path = args[1];
    doc::NodeIdSource ids;
    const qint64 now = Clock::current().nowMs();
    if (mode == QLatin1String("--to-draft")) {
        // The blocks go before the draft is printed: a long file holds one form at a time.
        const QString draft = doc::buildDraft(markdown::readMarkdown(readUtf8(path), ids).objects(), now).text;
        print(draft);
        print(QStringLiteral("\n"));
    } else if (mode == QLatin1String("--to-markdown")) {
        print(rich::blocks::writeMarkdown(draftBlocks(readUtf8(path), path, ids)));
    } else if (mode == QLatin1String("--to-nodes")) {
        DocumentSideTables side;
        QString out;
        for (const kit::NodePtr& n : nodesOf(path, ids, side)) out += nodeLine(*n, side);
        print(out);
    } else if (mode == QLatin1String("--agent")) {
        const QString text = readUtf8(path);
        try {
            const MarkdownBlocksResult r = MarkdownToBlocks::convert(text);
            json::Object out;
            out["root"] = json::strArray(r.root);
            out["blocks"] = r.blocks;
            out["truncated"] = r.truncated;
            out["keptFraction"] = r.keptFraction;
            print(json::write(out) + QStringLiteral("\n"));
        } catch (const MarkdownTooLarge& e) {
            fail(errorText(e));
        }
    } else if (mode == QLatin1String("--round-trip")) {
        const QString draft = doc::buildDraft(markdown::readMarkdown(readUtf8(path), ids).objects(), now).text;
        print(rich::blocks::writeMarkdown(draftBlocks(draft, path, ids)));
    } else {
        fail(QStringLiteral("unknown option %1 (see --help)").arg(mode));
    }
    return 0;
}
