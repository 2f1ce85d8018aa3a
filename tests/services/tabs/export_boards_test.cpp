// Whiteboards of an export drawn by the converter hooks' board painter (a GUI application:
// the cards' text needs fonts).

#include <gtest/gtest.h>
#include <QImage>

#include "export/converters/canvas_pre_render.h"
#include "services/tabs/export_hooks.h"
#include "test_support.h"

using namespace skerrow;
using namespace skerrow::test;

namespace {

TEST(ExportHooksBoards, WhiteboardsBecomePicturesAndEmptyOnesStayBlocks) {
    const auto board = [](bool withNode) {
        QVariantMap data{{QStringLiteral("edges"), QVariantList()}};
        QVariantList nodes;
        if (withNode)
            nodes << QVariantMap{{QStringLiteral("id"), QStringLiteral("n1")},
                                 {QStringLiteral("type"), QStringLiteral("text")},
                                 {QStringLiteral("x"), 0},
                                 {QStringLiteral("y"), 0},
                                 {QStringLiteral("width"), 200},
                                 {QStringLiteral("height"), 80},
                                 {QStringLiteral("text"), QStringLiteral("Card")}};
        data.insert(QStringLiteral("nodes"), nodes);
        return data;
    };
    ExportDocument doc;
    doc.noteId = QStringLiteral("n");
    for (const auto& [id, withNode] : {std::pair{"b1", true}, std::pair{"b2", true}, std::pair{"empty", false}})
        doc.blocks.append(ExportBlock{QLatin1String(id),
                                      ExportBlockType::canvas,
                                      0,
                                      std::nullopt,
                                      {},
                                      {{QStringLiteral("canvasData"), board(withNode)}}});
    QList<ExportDocument> docs{doc};
    ExportContextBuilder b;
    b.noteIds = QStringList{QStringLiteral("n")};
    b.format = ExportFormat::html;
    b.vaultPath = QStringLiteral("/v");
    b.vaultName = QStringLiteral("V");
    b.loadDraftJson = [](QString) -> QCoro::Task<std::optional<json::Object>> { co_return std::nullopt; };
    b.loadMarkdown = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    b.resolveResource = [](QString, QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    b.getMetadata = [](QString) -> QCoro::Task<std::optional<ExportNoteRecord>> { co_return std::nullopt; };
    b.listAttachments = [](QString) -> QCoro::Task<QStringList> { co_return QStringList(); };
    run(exporting::preRenderCanvases(&docs, b.build(), tabs::exportConverterHooks().renderBoard));
    const ExportDocument& out = docs[0];
    ASSERT_EQ(out.resources.size(), 2);
    for (const char* id : {"b1", "b2"}) {
        const QString rid = QStringLiteral("canvas_n_") + QLatin1String(id);
        const ResolvedResource* r = out.resources.find(rid);
        ASSERT_NE(r, nullptr) << id;
        EXPECT_EQ(r->suggestedFileName(), rid + QStringLiteral(".png"));
        const QImage image = QImage::fromData(r->bytes, "PNG");
        EXPECT_EQ(image.width(), *r->width * 3);
        EXPECT_GT(image.width(), 200 * 3 - 3);
    }
    EXPECT_EQ(out.blocks[0].resourceId(), QStringLiteral("canvas_n_b1"));
    EXPECT_EQ(out.blocks[0].imageAlign(), QStringLiteral("center"));
    EXPECT_EQ(out.blocks[1].mimeType(), QStringLiteral("image/png"));
    EXPECT_FALSE(out.blocks[2].resourceId());
}

}  // namespace
