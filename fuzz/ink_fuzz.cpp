// An ink canvas as it is stored: the block's attributes (JSON) and the entity
// blob of its drawing. What reads is written and read back as itself.

#include "fuzz_support.h"

#include "models/ink_canvas/ink_canvas_attrs.h"
#include "models/ink_canvas/ink_entity_codec.h"
#include "utils/json.h"

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

enum Mode : char { attrs = 0, blob = 1, modes = 2 };

void writeSeeds(const QString& folder) {
    writeSeed(folder, attrs,
              QByteArrayLiteral(R"({"width":1e9,"height":-5,"paper_style":"cornell","line_style":"dashed",)"
                                R"("line_color":"#123456","line_height":31.5,"stroke_blob_id":"ink.bin","stroke_count":3.9,)"
                                R"("layers":[{"id":1,"name":"A","visible":false,"opacity":2},{"id":2.5},7],)"
                                R"("active_layer_id":1,"shape_snap_enabled":true,"snap_to_grid":1,"embed_height":9000,)"
                                R"("align":"left","decorations":[{"id":"d","kind":"tape","resource_id":"r",)"
                                R"("anchor":{"block_id":"b","rel":"after","dx":1,"dy":2},)"
                                R"("transform":{"scale":50,"rotation":1,"z_index":3,"opacity":0},"locked":true,"extras":{}}]})"));
    writeSeed(folder, attrs, QByteArrayLiteral(R"({"bg":"lines"})"));

    StrokeEntity pen{1, 0, 0xFF111111u, InkTool::pen, 2.5, InkPointList{{10, 20}, {30, 40}}, false};
    StrokeEntity pencil{2, 3, 0x80FF0000u, InkTool::pencil, 6,
                        InkPointList{InkPoint{1, 2, 0.5, 0.25, 1.5, 1000}, InkPoint{3, 4, 0.7, 0.1, 0.2, 1010}}, true};
    ShapeFillEntity fill{3, 1, 0xFF00FF00u, {InkVertex{0, 0}, InkVertex{10, 0}, InkVertex{5, 8}}};
    TextBoxEntity text;
    text.id = 4;
    text.text = QStringLiteral("Hello \u4e16\u754c");
    text.fontFamily = QStringLiteral("Serif");
    text.bbox = InkRect{1, 2, 101, 42};
    text.fontSize = 18;
    text.italic = true;
    text.textAlign = 2;
    writeSeed(folder, blob, encodeEntityBlob({pen, pencil, fill, text}));
    writeSeed(folder, blob, encodeEntityBlob({}));
}

void attrsTrip(const json::Object& stored) {
    const InkCanvasAttrs read = InkCanvasAttrs::fromJson(stored);
    const json::Object written = read.toJson();
    const InkCanvasAttrs again = InkCanvasAttrs::fromJson(written);
    checkSame(json::write(written), json::write(again.toJson()), "attributes read back as written");
    inkCanvasOuterEmbedHeight(read);
}

void blobTrip(const QByteArray& bytes) {
    QList<InkEntity> read;
    if (!tolerant([&] { read = decodeEntityBlob(bytes); })) return;
    tolerant([&] { decodeStrokeBlob(bytes); });
    // A drawing that was read can be saved again, and reads back as saved.
    QByteArray written;
    check(tolerant([&] { written = encodeEntityBlob(read); }), "a drawing that reads can be written");
    const QList<InkEntity> again = decodeEntityBlob(written);
    check(again.size() == read.size(), "a written drawing keeps its entities");
    check(encodeEntityBlob(again) == written, "a written drawing reads back as written");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArray bytes = bytesOf(data + 1, size - 1);
    if (char(data[0] % modes) == blob) {
        blobTrip(bytes);
        return 0;
    }
    json::Object stored;
    if (tolerant([&] { stored = json::parseObject(textOf(bytes)); })) attrsTrip(stored);
    return 0;
}
