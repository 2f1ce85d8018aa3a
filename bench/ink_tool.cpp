// ink_tool: look at a stored ink drawing. Dumps its entities as JSON, renders it
// to PNG on a chosen paper, exports it as SVG, or writes a sample drawing.

#include "config/s.h"
#include "core/ink_canvas/ink_raster_exporter.h"
#include "core/ink_canvas/ink_svg_exporter.h"
#include "models/ink_canvas/ink_entity_codec.h"
#include "services/store/enc_store.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/wait_for.h"
#include "utils/owned_coroutine.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

using namespace skerrow;

namespace {

const char* kUsage =
    "usage: ink_tool --dump BLOB\n"
    "       ink_tool --render BLOB OUT.png [--paper STYLE] [--line-style STYLE] [--line-color HEX]\n"
    "                [--line-height N] [--paper-color HEX] [--width N] [--height N] [--transparent]\n"
    "       ink_tool --jpeg BLOB OUT.jpg [same options as --render]\n"
    "       ink_tool --svg BLOB OUT.svg [--width N] [--height N]\n"
    "       ink_tool --sample OUT.blob\n"
    "       ink_tool --vault DIR --password-file FILE --note TITLE [--blob-dir OUT]\n"
    "\n"
    "BLOB is a stored ink entity blob. --dump prints every stored field of its entities as JSON:\n"
    "kind, id, layer, colour; strokes' tool, width, flags and points ([x, y] or [x, y, pressure],\n"
    "or an object with tilt, orientation and timestamp in microseconds when a point has them);\n"
    "fills' points; text boxes' text, box, size, rotation, family, weight, italic and alignment. --render paints it at one pixel per canvas unit on\n"
    "the paper (default dotgrid, 2000 x 1500). --sample writes a small drawing to try these on.\n"
    "--vault opens the vault in DIR (password on FILE's first line, a note password on its second)\n"
    "and prints one JSON line for each drawing of the note titled TITLE: its block id, stored\n"
    "attributes, attachment name, the blob's entity, stroke and point counts, its text boxes' texts,\n"
    "and whether the stored stroke count agrees; --blob-dir also writes each blob there (name.blob) for --dump or --render.\n"
    "Exit codes: 0 done, 1 could not write, 2 bad arguments or a blob that cannot be read.\n";

[[noreturn]] void fail(int code, const QString& message) {
    std::fprintf(stderr, "ink_tool: %s\n", qPrintable(QString(message).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    std::exit(code);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) fail(2, QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        fail(1, QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
}

QList<InkEntity> decode(const QString& path) {
    const QByteArray bytes = readFile(path);
    try {
        return decodeEntityBlob(bytes);
    } catch (const AppError& e) {
        fail(2, QString::fromUtf8(e.what()));
    }
}

QString hex(quint32 argb) { return QStringLiteral("#%1").arg(argb, 8, 16, QLatin1Char('0')).toUpper(); }

// Every stored field of a point: x and y always, the optional ones when present. A point is an
// array when it holds only x, y and pressure (the common case stays short), an object otherwise.
QJsonValue pointJson(const InkPoint& p) {
    if (!p.tilt && !p.orientation && !p.timestamp) {
        QJsonArray a{p.x, p.y};
        if (p.pressure) a.append(*p.pressure);
        return a;
    }
    QJsonObject o{{"x", p.x}, {"y", p.y}};
    if (p.pressure) o["pressure"] = *p.pressure;
    if (p.tilt) o["tilt"] = *p.tilt;
    if (p.orientation) o["orientation"] = *p.orientation;
    if (p.timestamp) o["timestamp"] = QString::number(*p.timestamp);  // microseconds; text keeps all 64 bits
    return o;
}

QJsonObject toJson(const InkEntity& entity) {
    QJsonObject o{{"kind", inkEntityKindName(entity.kind()).section(QLatin1Char('.'), 1)},
                  {"id", QString::number(entity.id())},
                  {"layer", entity.layerId()},
                  {"color", hex(entity.color())}};
    if (const auto* s = entity.as<StrokeEntity>()) {
        o["tool"] = inkToolName(s->tool).section(QLatin1Char('.'), 1);
        o["width"] = s->width;
        o["flags"] = QJsonObject{{"textured", s->textured},
                                 {"pressure", s->hasPressure()},
                                 {"tilt", s->hasTilt()},
                                 {"timestamp", s->hasTimestamp()}};
        QJsonArray pts;
        for (const InkPoint& p : s->points) pts.append(pointJson(p));
        o["points"] = pts;
    } else if (const auto* f = entity.as<ShapeFillEntity>()) {
        QJsonArray pts;
        for (const InkVertex& v : f->polygon) pts.append(QJsonArray{v.x, v.y});
        o["points"] = pts;
    } else if (const auto* t = entity.as<TextBoxEntity>()) {
        o["text"] = t->text;
        o["box"] = QJsonArray{t->bbox.left, t->bbox.top, t->bbox.right, t->bbox.bottom};
        o["fontSize"] = t->fontSize;
        o["rotation"] = t->rotation;
        o["fontFamily"] = t->fontFamily ? QJsonValue(*t->fontFamily) : QJsonValue(QJsonValue::Null);
        o["fontWeight"] = t->fontWeight;
        o["italic"] = t->italic;
        static const char* const kAligns[] = {"left", "center", "right"};
        o["textAlign"] = t->textAlign >= 0 && t->textAlign <= 2 ? QJsonValue(kAligns[t->textAlign]) : QJsonValue(t->textAlign);
    }
    return o;
}

QList<InkEntity> sampleDrawing() {
    QList<InkEntity> out;
    qint64 id = 1;
    auto stroke = [&](InkTool tool, quint32 color, double width, std::vector<InkPoint> pts, bool textured = false) {
        out.append(StrokeEntity{.id = id++, .layerId = 0, .color = color, .tool = tool, .width = width,
                                .points = InkPointList(std::move(pts)), .textured = textured});
    };
    std::vector<InkPoint> wave, pressured, loop, line, pencil;
    for (int i = 0; i <= 120; ++i) {
        const double t = i / 120.0;
        wave.push_back({.x = 100 + 700 * t, .y = 200 + 60 * std::sin(t * 4 * std::numbers::pi)});
        pressured.push_back({.x = 100 + 700 * t, .y = 350 + 30 * std::sin(t * 2 * std::numbers::pi),
                             .pressure = 0.1 + 0.9 * std::sin(t * std::numbers::pi)});
        loop.push_back({.x = 1100 + 150 * std::cos(t * 2 * std::numbers::pi),
                        .y = 300 + 150 * std::sin(t * 2 * std::numbers::pi)});
        pencil.push_back({.x = 100 + 700 * t, .y = 650 + 40 * std::cos(t * 3 * std::numbers::pi)});
    }
    for (int i = 0; i <= 20; ++i) line.push_back({.x = 100 + 35.0 * i, .y = 500});
    stroke(InkTool::pen, 0xFF111111u, 4, wave);
    stroke(InkTool::pen, 0xFF1565C0u, 10, pressured);
    stroke(InkTool::highlighter, 0xFFFFEB3Bu, 14, line);
    stroke(InkTool::marker, 0xFFE53935u, 6, loop);
    stroke(InkTool::pencil, 0xFF2C2C2Cu, 6, pencil, true);
    std::vector<InkPoint> stylus;
    for (int i = 0; i <= 40; ++i)
        stylus.push_back({.x = 100 + 15.0 * i, .y = 800, .pressure = 0.5, .tilt = 0.4, .orientation = 1.2,
                          .timestamp = qint64(i) * 8000});
    stroke(InkTool::pen, 0xFF6A1B9Au, 5, stylus);
    out.append(ShapeFillEntity{.id = id++, .layerId = 0, .color = 0x8000BCD4u,
                               .polygon = {{1400, 150}, {1700, 150}, {1750, 400}, {1450, 450}}});
    out.append(TextBoxEntity{.id = id++, .color = 0xFF3F51B5u, .fontSize = 32, .rotation = 0.2,
                             .bbox = {1000, 600, 1500, 760}, .text = QStringLiteral("Hello, ink! A text box that wraps."),
                             .fontFamily = QStringLiteral("DejaVu Serif"), .fontWeight = 700, .italic = true, .textAlign = 1});
    return out;
}

struct Options {
    InkCanvasAttrs attrs;
    QColor paper = Qt::white;
    bool transparent = false;
};

Options parseOptions(const QStringList& args, int from) {
    Options o;
    for (int i = from; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--transparent")) {
            o.transparent = true;
            continue;
        }
        if (i + 1 >= args.size()) fail(2, QStringLiteral("%1 needs a value").arg(a));
        const QString v = args[++i];
        bool ok = true;
        if (a == QLatin1String("--paper")) o.attrs.paperStyle = v;
        else if (a == QLatin1String("--line-style")) o.attrs.lineStyle = v;
        else if (a == QLatin1String("--line-color")) o.attrs.lineColorHex = v;
        else if (a == QLatin1String("--paper-color")) {
            o.paper = QColor(v.startsWith(QLatin1Char('#')) ? v : QLatin1Char('#') + v);
            ok = o.paper.isValid();
        } else if (a == QLatin1String("--line-height")) o.attrs.lineHeight = v.toDouble(&ok);
        else if (a == QLatin1String("--width")) o.attrs.width = v.toDouble(&ok);
        else if (a == QLatin1String("--height")) o.attrs.height = v.toDouble(&ok);
        else fail(2, QStringLiteral("unknown option %1 (see --help)").arg(a));
        if (!ok) fail(2, QStringLiteral("bad value for %1: %2").arg(a, v));
    }
    return o;
}

QList<InkStroke> strokesOf(const QList<InkEntity>& entities) {
    QList<InkStroke> out;
    for (const auto& e : entities)
        if (const auto* s = e.as<StrokeEntity>()) out.append(s->toStroke());
    return out;
}

QList<InkEntity> extrasOf(const QList<InkEntity>& entities) {
    QList<InkEntity> out;
    for (const auto& e : entities)
        if (e.kind() != InkEntityKind::stroke) out.append(e);
    return out;
}

struct VaultOptions {
    QString vault, passwordFile, note, blobDir;
};

VaultOptions parseVaultOptions(const QStringList& args) {
    VaultOptions o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        QString* target = a == QLatin1String("--vault")           ? &o.vault
                          : a == QLatin1String("--password-file") ? &o.passwordFile
                          : a == QLatin1String("--note")          ? &o.note
                          : a == QLatin1String("--blob-dir")      ? &o.blobDir
                                                                  : nullptr;
        if (!target) fail(2, QStringLiteral("unknown option %1 (see --help)").arg(a));
        if (i + 1 >= args.size()) fail(2, QStringLiteral("%1 needs a value").arg(a));
        *target = args[++i];
    }
    if (o.vault.isEmpty() || o.passwordFile.isEmpty() || o.note.isEmpty())
        fail(2, QStringLiteral("--vault needs --password-file and --note (see --help)"));
    return o;
}

QCoro::Task<int> dumpVaultDrawings(std::shared_ptr<EncryptedRepo> repo, VaultOptions o, std::optional<QString> np) {
    std::optional<IndexRecord> record;
    for (const IndexRecord& r : repo->records())
        if (r.title == o.note) record = r;
    if (!record) fail(2, QStringLiteral("no note titled \"%1\" in %2").arg(o.note, o.vault));
    const std::optional<QString> password = record->hasWrap("np") ? np : std::nullopt;
    const std::optional<json::Object> stored = co_await repo->readPrimaryJson(record->id, password);
    if (!stored) fail(2, QStringLiteral("\"%1\" is kept as text: it holds no drawing").arg(o.note));
    const json::Object* doc = json::optObject(*stored, "doc");
    const json::Object* blocks = doc ? json::optObject(*doc, "blocks") : nullptr;
    const json::Array* root = doc ? json::optArray(*doc, "root") : nullptr;
    int drawings = 0;
    for (const json::Value& idValue : root ? *root : json::Array()) {
        const std::optional<QString> id =
            idValue.is_string() ? std::optional<QString>(json::toQString(idValue.get_string())) : std::nullopt;
        const std::string key = id ? id->toStdString() : std::string();
        const json::Object* block = id && blocks ? json::optObject(*blocks, key) : nullptr;
        if (!block || json::optString(*block, "type").value_or(QString()) != QLatin1String("ink_canvas")) continue;
        ++drawings;
        const json::Object* attrsJson = json::optObject(*block, "attrs");
        const InkCanvasAttrs attrs = InkCanvasAttrs::fromJson(attrsJson ? *attrsJson : json::Object());
        QJsonObject line{{"block", *id},
                         {"attrs", QJsonDocument::fromJson(json::writeUtf8(attrsJson ? *attrsJson : json::Object())).object()}};
        if (!attrs.strokeBlobId) {
            line["blob"] = QJsonValue::Null;
            line["strokes"] = 0;
            line["agrees"] = attrs.strokeCount == 0;
        } else {
            line["blob"] = *attrs.strokeBlobId;
            try {
                const QByteArray bytes = co_await repo->readAttachment(record->id, *attrs.strokeBlobId, password);
                const QList<InkEntity> entities = decodeEntityBlob(bytes);
                int strokes = 0, points = 0;
                QJsonArray texts, styles, fills;
                for (const InkEntity& e : entities) {
                    if (const auto* st = e.as<StrokeEntity>()) {
                        ++strokes;
                        points += int(st->points.size());
                        styles.append(QJsonObject{{"tool", inkToolName(st->tool).section(QLatin1Char('.'), 1)},
                                                  {"color", hex(e.color())},
                                                  {"width", st->width}});
                    }
                    if (const auto* t = e.as<TextBoxEntity>()) texts.append(t->text);
                    if (const auto* f = e.as<ShapeFillEntity>()) fills.append(QJsonObject{{"color", hex(f->color)}, {"points", int(f->polygon.size())}});
                }
                line["texts"] = texts;
                line["stroke_styles"] = styles;
                line["fills"] = fills;
                line["entities"] = int(entities.size());
                line["strokes"] = strokes;
                line["points"] = points;
                line["agrees"] = strokes == attrs.strokeCount;
                if (!o.blobDir.isEmpty()) writeFile(o.blobDir + QLatin1Char('/') + *attrs.strokeBlobId + QStringLiteral(".blob"), bytes);
            } catch (const AppError& e) {
                line["error"] = QString::fromUtf8(e.what());
                line["agrees"] = false;
            }
        }
        std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    }
    if (drawings == 0) std::fprintf(stderr, "ink_tool: \"%s\" holds no drawing\n", qPrintable(o.note));
    co_return 0;
}

int runVault(const QStringList& args) {
    const VaultOptions o = parseVaultOptions(args);
    QFile file(o.passwordFile);
    if (!file.open(QIODevice::ReadOnly)) fail(2, QStringLiteral("cannot read %1").arg(o.passwordFile));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const QString password = lines.value(0).remove(QLatin1Char('\r'));
    const QString np = lines.value(1).remove(QLatin1Char('\r'));
    if (password.isEmpty()) fail(2, QStringLiteral("%1 has no vault password on its first line").arg(o.passwordFile));
    if (!QFileInfo(o.vault + QStringLiteral("/mk.json")).isFile()) fail(2, QStringLiteral("%1 holds no vault").arg(o.vault));
    auto repo = std::make_shared<EncryptedRepo>(
        ownedCoroutine([password](QString) -> QCoro::Task<std::optional<QString>> { co_return password; }),
        EncryptedRepo::fileAtomicWrite());
    try {
        waitForTask(repo->init(o.vault));
    } catch (const PasswordRefusedError&) {
        fail(2, QStringLiteral("wrong password for %1").arg(o.vault));
    }
    return waitForTask(dumpVaultDrawings(repo, o, np.isEmpty() ? std::nullopt : std::optional<QString>(np)));
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // fonts for text boxes
    S::load(QLocale(QLocale::English));  // the store's error texts
    const QStringList args = app.arguments();
    if (args.size() < 2 || args[1] == QLatin1String("--help") || args[1] == QLatin1String("-h")) {
        std::fputs(kUsage, args.size() < 2 ? stderr : stdout);
        return args.size() < 2 ? 2 : 0;
    }
    const QString cmd = args[1];
    try {
        if (cmd == QLatin1String("--vault") || args.contains(QStringLiteral("--vault"))) return runVault(args);
        if (cmd == QLatin1String("--dump") && args.size() == 3) {
            // One entity per line: readable, and still one JSON array.
            const auto entities = decode(args[2]);
            std::fputs("[\n", stdout);
            for (qsizetype i = 0; i < entities.size(); ++i)
                std::printf("%s%s\n", QJsonDocument(toJson(entities[i])).toJson(QJsonDocument::Compact).constData(),
                            i + 1 < entities.size() ? "," : "");
            std::fputs("]\n", stdout);
            return 0;
        }
        if (cmd == QLatin1String("--sample") && args.size() == 3) {
            writeFile(args[2], encodeEntityBlob(sampleDrawing()));
            return 0;
        }
        if ((cmd == QLatin1String("--render") || cmd == QLatin1String("--jpeg")) && args.size() >= 4) {
            const Options o = parseOptions(args, 4);
            const auto entities = decode(args[2]);
            const InkRasterExporter::Input input{.attrs = o.attrs, .strokes = strokesOf(entities),
                                                 .paperColor = o.paper, .extraEntities = extrasOf(entities)};
            writeFile(args[3], cmd == QLatin1String("--jpeg") ? InkRasterExporter::exportToJpg(input)
                                                             : InkRasterExporter::exportToPng(input, o.transparent));
            return 0;
        }
        if (cmd == QLatin1String("--svg") && args.size() >= 4) {
            const Options o = parseOptions(args, 4);
            writeFile(args[3], InkSvgExporter::exportToSvg(o.attrs, strokesOf(decode(args[2]))).toUtf8());
            return 0;
        }
    } catch (const ArgumentError& e) {
        fail(2, QString::fromUtf8(e.what()));
    } catch (const AppError& e) {
        fail(1, QString::fromUtf8(e.what()));
    }
    fail(2, QStringLiteral("bad arguments (see --help)"));
}
