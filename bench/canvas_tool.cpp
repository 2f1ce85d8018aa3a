// canvas_tool: whiteboard documents from the command line.
//   --import FILE.canvas         print the board JSON that importing the JSON Canvas file makes
//   --export FILE.json           print the JSON Canvas form of a board
//   --layout ENGINE FILE.json    print the board after the automatic layout
//   --render FILE.json OUT.png   paint the board into a PNG image
//   --normalize IN.json OUT.json read a board and write it back as the app stores it
//   --vault DIR --password-file FILE --boards NOTE
//                                print each whiteboard block's board in the note (id or title)
// Bad input: one error line on stderr and exit code 2.

#include "config/s.h"
#include "core/canvas/board_renderer.h"
#include "core/layout/board_auto_layout.h"
#include "models/json_canvas_adapter.h"
#include "services/store/enc_store.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/wait_for.h"
#include "utils/owned_coroutine.h"

#include "tool_main.h"
#include "tool_vault.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QTextStream>
#include <cstdio>

using namespace skerrow;

namespace {

constexpr qint64 kMaxInput = 64 * 1024 * 1024;

const char* kUsage =
    "usage: canvas_tool --import FILE.canvas | --export FILE.json | --layout ENGINE FILE.json |\n"
    "                   --render FILE.json OUT.png | --normalize IN.json OUT.json |\n"
    "                   --vault DIR --password-file FILE --boards NOTE | --help\n"
    "  --import FILE.canvas        print the board JSON made by importing a JSON Canvas file\n"
    "  --export FILE.json          print the JSON Canvas form of a board\n"
    "  --layout ENGINE FILE.json   print the board after the automatic layout;\n"
    "                              ENGINE is auto, tree, tree-tb, tree-lr, layered or force\n"
    "  --render FILE.json OUT.png  paint the board into a PNG image\n"
    "  --normalize IN.json OUT.json\n"
    "                              read a board and write it back as the app stores it, nothing\n"
    "                              moved: member order and number rounding as stored, readable\n"
    "  --vault DIR --password-file FILE --boards NOTE\n"
    "                              open the existing vault (password on FILE's first line) and print\n"
    "                              each whiteboard block of the note (its id or exact title), in\n"
    "                              document order, as the app reads it: {\"note\", \"boards\": [{\"block\",\n"
    "                              \"board\"}]}; a block whose board does not read has \"error\", one\n"
    "                              holding edges without both ends \"edges_left_out\"\n";

using bench::UsageError;

QByteArray readInput(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw IoError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    if (file.size() > kMaxInput) throw FormatError(QStringLiteral("%1 is larger than 64 MiB").arg(path));
    return file.readAll();
}

CanvasData readBoard(const QString& path) {
    const json::Value value = json::parseUtf8(readInput(path));
    if (!value.is_object()) throw FormatError(QStringLiteral("%1 does not hold a JSON object").arg(path));
    return CanvasData::fromJson(value.get_object());
}

// JSON with two-space indentation, members in their order.
void pretty(const json::Value& v, QByteArray& out, int depth) {
    const QByteArray pad(2 * (depth + 1), ' '), close(2 * depth, ' ');
    if (v.is_object()) {
        const auto& o = v.get_object();
        if (o.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (const auto& member : o) {
            if (!first) out += ",\n";
            first = false;
            out += pad + QByteArray::fromStdString(boost::json::serialize(json::Value(member.key()))) + ": ";
            pretty(member.value(), out, depth + 1);
        }
        out += "\n" + close + "}";
    } else if (v.is_array()) {
        const auto& a = v.get_array();
        if (a.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (i) out += ",\n";
            out += pad;
            pretty(a[i], out, depth + 1);
        }
        out += "\n" + close + "]";
    } else {
        out += json::writeUtf8(v);
    }
}

QByteArray prettyText(const json::Object& o) {
    QByteArray out;
    pretty(o, out, 0);
    out += '\n';
    return out;
}

void print(const json::Object& o) {
    const QByteArray out = prettyText(o);
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
}

// The whiteboard blocks of one stored note, read as the app reads them.
int printBoards(const QString& vault, const QString& passwordFile, const QString& noteName) {
    const std::shared_ptr<EncryptedRepo> repo = bench::openExistingRepo(vault, passwordFile);
    std::optional<IndexRecord> record;
    for (const IndexRecord& r : repo->records())
        if (r.id == noteName || (!record && r.title == noteName)) record = r;
    if (!record) throw UsageError(QStringLiteral("no note \"%1\" in %2").arg(noteName, vault));
    const std::optional<json::Object> primary = waitForTask(repo->readPrimaryJson(record->id, std::nullopt));
    if (!primary) throw FormatError(QStringLiteral("note %1 is kept as text: it has no blocks").arg(record->id));
    json::Array boards;
    const json::Object* doc = json::optObject(*primary, "doc");
    const json::Array* root = doc ? json::optArray(*doc, "root") : nullptr;
    const json::Object* blocks = doc ? json::optObject(*doc, "blocks") : nullptr;
    if (root && blocks)
        for (const json::Value& id : *root) {
            if (!id.is_string()) continue;
            const auto it = blocks->find(id.get_string());
            if (it == blocks->end() || !it->value().is_object()) continue;
            const json::Object& block = it->value().get_object();
            if (json::optString(block, "type").value_or(QString()) != QLatin1String("canvas")) continue;
            json::Object entry;
            entry.emplace("block", id);
            const json::Object* content = json::optObject(block, "content");
            const json::Object* data = content ? json::optObject(*content, "canvas_data") : nullptr;
            try {
                const CanvasData board = data ? CanvasData::fromJson(*data) : CanvasData();
                entry.emplace("board", board.toJson());
                // What the stored board holds that reading left out (edges without both ends).
                if (board.edgesLeftOut > 0) entry.emplace("edges_left_out", board.edgesLeftOut);
            } catch (const std::exception& e) {
                entry.emplace("error", json::str(errorText(e).simplified()));
                entry.emplace("stored", json::Value(*data));  // as kept, for checking it is unchanged
            }
            boards.emplace_back(std::move(entry));
        }
    json::Object out;
    out.emplace("note", json::str(record->id));
    out.emplace("boards", std::move(boards));
    print(out);
    return 0;
}

int run(const QStringList& args) {
    if (args.contains(QStringLiteral("--boards")) || args.value(0) == QLatin1String("--vault")) {
        QString vault, passwordFile, note;
        for (int i = 0; i < args.size(); ++i) {
            if (i + 1 >= args.size()) throw UsageError(QStringLiteral("missing value for %1 (try --help)").arg(args[i]));
            const QString& a = args[i];
            const QString& v = args[++i];
            if (a == QLatin1String("--vault")) vault = v;
            else if (a == QLatin1String("--password-file")) passwordFile = v;
            else if (a == QLatin1String("--boards")) note = v;
            else throw UsageError(QStringLiteral("unknown option %1 with --boards (try --help)").arg(a));
        }
        if (vault.isEmpty() || passwordFile.isEmpty() || note.isEmpty())
            throw UsageError(QStringLiteral("--boards needs --vault DIR --password-file FILE --boards NOTE"));
        return printBoards(vault, passwordFile, note);
    }
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        if (args.isEmpty()) throw UsageError(QStringLiteral("missing command (try --help)"));
        std::fputs(kUsage, stdout);
        return 0;
    }
    const QString command = args[0];
    auto need = [&](int count) {
        if (args.size() != count + 1)
            throw UsageError(QStringLiteral("%1 takes %2 argument(s) (try --help)").arg(command).arg(count));
    };
    if (command == QLatin1String("--import")) {
        need(1);
        CanvasData board;
        const auto summary = JsonCanvasAdapter::importInto(board, readInput(args[1]));
        if (summary.nodesLeftOut > 0)
            std::fprintf(stderr, "canvas_tool: %d node(s) beyond the limit of %d were left out\n", summary.nodesLeftOut,
                         kCanvasNodeLimit);
        // What was cut is said, as the board says it when it opens: a line per node (the first
        // few), its id quoted as JSON since it comes from the file.
        constexpr int kNamed = 10;
        const QLocale numbers(QLocale::English);
        for (int i = 0; i < std::min<int>(kNamed, summary.cutCards.size()); ++i) {
            const auto& cut = summary.cutCards[i];
            const QString id = json::write(json::Value(json::str(cut.id.left(80))));
            std::fprintf(stderr, "canvas_tool: node %s: text cut to %s of %s characters\n", qPrintable(id),
                         qPrintable(numbers.toString(qlonglong(kCanvasTextCap))),
                         qPrintable(numbers.toString(qlonglong(cut.length))));
        }
        if (summary.textsCut > kNamed)
            std::fprintf(stderr, "canvas_tool: %d more node text(s) cut to %s characters (the longest held %s)\n",
                         summary.textsCut - kNamed, qPrintable(numbers.toString(qlonglong(kCanvasTextCap))),
                         qPrintable(numbers.toString(qlonglong(summary.longestCutText))));
        print(board.toJson());
        return 0;
    }
    if (command == QLatin1String("--export")) {
        need(1);
        print(JsonCanvasAdapter::toJsonCanvas(readBoard(args[1])));
        return 0;
    }
    if (command == QLatin1String("--layout")) {
        need(2);
        static const QStringList engines = {"auto", "tree", "tree-tb", "tree-lr", "layered", "force"};
        if (!engines.contains(args[1]))
            throw UsageError(QStringLiteral("unknown layout engine \"%1\" (auto, tree, tree-tb, tree-lr, layered, force)").arg(args[1]));
        CanvasData board = readBoard(args[2]);
        const auto outcome = BoardAutoLayout::run(board, BoardAutoLayout::algorithmForMode(args[1]));
        if (outcome.changed)
            std::fprintf(stderr, "canvas_tool: %s layout of %d nodes\n", qPrintable(layoutAlgorithmName(outcome.applied)),
                         outcome.layoutNodeCount);
        print(board.toJson());
        return 0;
    }
    if (command == QLatin1String("--render")) {
        need(2);
        const CanvasData board = readBoard(args[1]);
        BoardImageOptions options;
        options.context.fontFamily = QStringLiteral("DejaVu Sans");
        const QImage image = renderBoardImage(board, options);
        if (!image.save(args[2], "PNG")) throw IoError(QStringLiteral("cannot write %1").arg(args[2]));
        return 0;
    }
    if (command == QLatin1String("--normalize")) {
        need(2);
        const CanvasData board = readBoard(args[1]);
        QFile out(args[2]);
        const QByteArray text = prettyText(board.toJson());
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size() || !out.flush())
            throw IoError(QStringLiteral("cannot write %1: %2").arg(args[2], out.errorString()));
        return 0;
    }
    throw UsageError(QStringLiteral("unknown option %1 (try --help)").arg(command));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return bench::runTool<QGuiApplication>(argc, argv, "canvas_tool", run);
}
