// The stored document of a note with one block of every kind, read into the export model with
// the real formula evaluator and ink rasteriser behind the converter's hooks.

#include "export/converters/draft_to_export_converter.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QFile>
#include <QImage>

#include "core/ink_canvas/ink_raster_exporter.h"
#include "core/table/table_formula_evaluator.h"
#include "models/ink_canvas/ink_canvas_attrs.h"
#include "models/ink_canvas/ink_entity_codec.h"
#include "utils/wait_for.h"

namespace skerrow::exporting {
namespace {

json::Object fixture() {
    QFile f(QStringLiteral(SKERROW_TEST_SOURCE_DIR "/fixtures/export/every_kind_draft.json"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return json::parseObject(QString::fromUtf8(f.readAll()));
}

ConverterHooks realHooks() {
    ConverterHooks h;
    h.evaluateFormula = [](const QString& formula, const ConverterHooks::CellTextAt& at, int cols, int col, int row,
                           int rows) {
        return table::TableFormulaEvaluator::evaluate(formula, at, cols, col, row, rows);
    };
    h.rasterizeInk = [](const json::Object& attrs, const std::optional<QByteArray>& blob) -> std::optional<QByteArray> {
        InkRasterExporter::Input in;
        in.attrs = InkCanvasAttrs::fromJson(attrs);
        in.decorations = in.attrs.decorations;
        if (blob) in.strokes = decodeStrokeBlob(*blob);
        return InkRasterExporter::exportToPng(in, false);
    };
    return h;
}

struct Files {
    QHash<QString, QByteArray> bytes;
    QStringList asked;
};

QCoro::Task<std::optional<QByteArray>> fetch(Files* files, QString note, QString ref) {
    files->asked.append(note + u':' + ref);
    if (!files->bytes.contains(ref)) co_return std::nullopt;
    co_return files->bytes.value(ref);
}

QByteArray png(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

class ConverterTest : public ::testing::Test {
protected:
    ExportDocument convert(json::Object draft, ExportMetadata meta = {}) {
        ResourceResolver resolver([this](QString n, QString r) { return fetch(&files, std::move(n), std::move(r)); });
        DraftToExportConverter converter(resolver, realHooks());
        return waitForTask(converter.convert(std::move(draft), std::move(meta), QStringLiteral("note-1")));
    }
    const ExportBlock& byId(const ExportDocument& d, const char* id) {
        for (const ExportBlock& b : d.blocks)
            if (b.id == QLatin1String(id)) return b;
        ADD_FAILURE() << "no block " << id;
        static const ExportBlock none;
        return none;
    }
    Files files;
};

TEST_F(ConverterTest, EveryKindMapsToItsExportType) {
    const ExportDocument d = convert(fixture());
    QStringList types;
    for (const ExportBlock& b : d.blocks) types << valueName(b.type);
    EXPECT_EQ(types, (QStringList{"heading",   "paragraph", "codeBlock", "mathBlock",   "blockquote", "listItem",
                                  "listItem",  "paragraph", "listItem",  "listItem",    "listItem",   "listItem",
                                  "listItem",  "table",     "todoItem",  "image",       "paragraph",  "image",
                                  "paragraph", "asset",     "hr",        "collapsible", "embed",      "refBlock",
                                  "diagram",   "canvas",    "inkCanvas", "paragraph"}));
    EXPECT_EQ(byId(d, "h").level, 6);
    EXPECT_EQ(byId(d, "h").headingLevel(), 6);
    EXPECT_EQ(byId(d, "p").content,
              (ExportTextRun{QStringLiteral("Some bold text"), {{ExportSpanType::bold, 5, 8, {}}}}));
    // Code keeps its markers.
    EXPECT_EQ(byId(d, "c").content.text, QStringLiteral("let snake_case = a*b;"));
    EXPECT_TRUE(byId(d, "c").content.spans.isEmpty());
    EXPECT_EQ(byId(d, "c").codeLanguage(), QStringLiteral("rust"));
    EXPECT_EQ(byId(d, "m").latex(), QStringLiteral("e^{i\\pi}+1=0"));
    EXPECT_EQ(byId(d, "q").content.spans.value(0).type, ExportSpanType::italic);
    EXPECT_TRUE(byId(d, "todo").isChecked());
    EXPECT_EQ(byId(d, "todo").level, 2);
    EXPECT_EQ(byId(d, "col").collapsibleTitle()->text, QStringLiteral("More"));
    EXPECT_TRUE(byId(d, "col").isExpanded());
    EXPECT_EQ(byId(d, "col").content.text, QStringLiteral("Hidden part"));
    EXPECT_EQ(byId(d, "emb").content.text, QStringLiteral("![[Other]]"));
    EXPECT_EQ(byId(d, "ref").refTargetNoteId(), QStringLiteral("n9"));
    EXPECT_EQ(byId(d, "ref").refMode(), QStringLiteral("link"));
    EXPECT_EQ(byId(d, "dia").diagramCode(), QStringLiteral("graph TD; A-->B"));
    EXPECT_EQ(byId(d, "dia").diagramLanguage(), QStringLiteral("mermaid"));
    EXPECT_TRUE(byId(d, "cv").data.value(QStringLiteral("canvasData")).toMap().contains(QStringLiteral("nodes")));
    EXPECT_EQ(byId(d, "asset").mimeType(), QStringLiteral("application/pdf"));
    EXPECT_EQ(byId(d, "unknown").content.text, QStringLiteral("odd"));
}

TEST_F(ConverterTest, OrderedListsCountAcrossOtherBlocksAndRestartAfterABullet) {
    const ExportDocument d = convert(fixture());
    struct Case {
        const char* id;
        std::optional<int> number;
    };
    for (const Case& c : {Case{"o1", 1}, Case{"o2", 2}, Case{"o3", 3}, Case{"in1", 1}, Case{"o4", 4},
                          Case{"b1", std::nullopt}, Case{"o5", 1}})
        EXPECT_EQ(byId(d, c.id).listNumber, c.number) << c.id;
    EXPECT_EQ(byId(d, "in1").level, 1);
    EXPECT_FALSE(byId(d, "mid").listNumber);
}

TEST_F(ConverterTest, TableFormulasAreEvaluatedInRowOrder) {
    const ExportDocument d = convert(fixture());
    const ExportBlock& t = byId(d, "t");
    EXPECT_EQ(t.tableRowCount(), 3);
    EXPECT_EQ(t.tableColCount(), 2);
    EXPECT_EQ(t.columnWidths(), (QList<double>{120, 80.5}));
    const auto cells = t.tableCells();
    ASSERT_TRUE(cells);
    ASSERT_EQ(cells->size(), 3);
    EXPECT_EQ(cells->at(0)[1].content.text, QStringLiteral("6"));
    EXPECT_EQ(cells->at(1)[0].content.text, QStringLiteral("7"));  // sees B1's result
    EXPECT_EQ(cells->at(1)[1].content, (ExportTextRun{QStringLiteral("x"), {{ExportSpanType::bold, 0, 0, {}}}}));
    EXPECT_EQ(cells->at(0)[0].align, QStringLiteral("left"));
    EXPECT_EQ(cells->at(0)[1].align, QStringLiteral("right"));
    // A malformed escape leaves that cell's reference unresolved, the next cell's resolves.
    EXPECT_EQ(cells->at(2)[0].resourceId, QStringLiteral("att://cell%zz.png"));
    EXPECT_EQ(cells->at(2)[1].resourceId, QStringLiteral("Photo 1.png"));
}

TEST_F(ConverterTest, ResourcesResolveOnceAndAMalformedEscapeLeavesOnlyThatReferenceUnresolved) {
    files.bytes.insert(QStringLiteral("Photo 1.png"), png(8, 6));
    files.bytes.insert(QStringLiteral("report.pdf"), QByteArray("%PDF-1.4 tiny file"));
    ExportMetadata meta;
    meta.coverImageId = QStringLiteral("Photo 1.png");
    const ExportDocument d = convert(fixture(), meta);
    EXPECT_EQ(byId(d, "img").resourceId(), QStringLiteral("Photo 1.png"));
    EXPECT_EQ(byId(d, "img").imageWidth(), 320);
    // The codec keeps an image's alt text as the caption paragraph after it.
    EXPECT_EQ(d.blocks[d.blocks.indexOf(byId(d, "img")) + 1].content.text, QStringLiteral("A photo"));
    EXPECT_EQ(byId(d, "img2").resourceId(), QStringLiteral("bad%zzname.png"));
    const ResolvedResource* photo = d.resources.find(QStringLiteral("Photo 1.png"));
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->width, 8);
    EXPECT_NE(d.resources.find(QStringLiteral("report.pdf")), nullptr);
    EXPECT_EQ(files.asked.count(QStringLiteral("note-1:Photo 1.png")), 1);  // the cover is the same image
    // The rest of the note converted: the blocks after the broken image are all there.
    EXPECT_EQ(d.blocks.constLast().id, QStringLiteral("unknown"));
    EXPECT_EQ(extractResourceId(QStringLiteral("att://bad%zzname.png")), std::nullopt);
    EXPECT_EQ(extractResourceId(QStringLiteral("att://a%2")), std::nullopt);
    EXPECT_EQ(extractResourceId(QStringLiteral("attachment://%C3%A9t%C3%A9.png")), QStringLiteral("été.png"));
    EXPECT_EQ(extractResourceId(QStringLiteral("qv://asset/a%20b")), QStringLiteral("a%20b"));
    EXPECT_EQ(extractResourceId(QStringLiteral("https://x.org/a.png")), QStringLiteral("https://x.org/a.png"));
}

TEST_F(ConverterTest, InkCanvasIsRasterisedWithoutItsMissingStrokes) {
    const ExportDocument d = convert(fixture());
    const ExportBlock& ink = byId(d, "ink");
    EXPECT_EQ(ink.resourceId(), QStringLiteral("__ink__/ink.png"));
    EXPECT_EQ(ink.mimeType(), QStringLiteral("image/png"));
    const ResolvedResource* r = d.resources.find(QStringLiteral("__ink__/ink.png"));
    ASSERT_NE(r, nullptr);
    const QImage image = QImage::fromData(r->bytes, "PNG");
    EXPECT_EQ(image.size(), QSize(300, 200));
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));
    EXPECT_TRUE(files.asked.contains(QStringLiteral("note-1:missing-blob")));
}

TEST_F(ConverterTest, DecorationsAndMeasuresWithoutADocument) {
    json::Object draft = fixture();
    draft.erase("doc");
    const ExportDocument d = convert(draft);
    EXPECT_FALSE(d.isNotEmpty());
    EXPECT_TRUE(d.resources.isEmpty());
    ASSERT_EQ(d.decorations.size(), 1);
    EXPECT_EQ(d.decorations[0].value(QStringLiteral("id")), QStringLiteral("d1"));
    EXPECT_EQ(d.editorMarginLeftPx, 48.5);
    EXPECT_EQ(d.editorMarginTopPx, 0);
}

}  // namespace
}  // namespace skerrow::exporting
