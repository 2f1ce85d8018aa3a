// A diagram block on a real editor with a render service over test backends: the picture it
// answers drawn and named by kind and size, or the source with its error; the options the
// block asks with; a failure shown again, not rendered again, when the block is rebuilt.

#include "config/s.h"
#include "core/diagram/backends/placeholder_backend.h"
#include "core/diagram/service/diagram_render_service.h"
#include "note_blocks_rig.h"
#include "qstring_printer.h"
#include "utils/json.h"
#include "widgets/blocks/diagram/diagram_builder.h"
#include "widgets/blocks/diagram/diagram_surface.h"
#include "widgets/rich_doc_editor/diagram_placeholder.h"
#include "widgets/rich_doc_editor/placeholder_blocks.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

namespace {

QByteArray pngOf(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(QColor(0x33, 0x66, 0x99));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Pictures for sources that start with "graph", SVG only for "svg", an error otherwise.
class TestBackend final : public diagram::DiagramRenderBackend {
public:
    QString name() const override { return QStringLiteral("test"); }
    QCoro::Task<bool> isAvailable() override { co_return true; }
    QCoro::Task<diagram::DiagramRenderResult> render(QString code, std::optional<json::Object> options) override {
        codes << code;
        optionsSeen << (options ? json::write(*options) : QString());
        diagram::DiagramRenderResult r;
        r.backend = name();
        if (code.startsWith(QLatin1String("graph"))) {
            r.png = pngOf(1280, 600);
            r.width = 640;
            r.height = 300;
            r.scale = 2;
        } else if (code.startsWith(QLatin1String("svg"))) {
            r.svg = QStringLiteral("<svg viewBox=\"0 0 10 10\"/>");
        } else {
            r.diagnostics << diagram::DiagramDiagnostic::error(QStringLiteral("Parse error on line 1"));
        }
        co_return r;
    }
    QStringList codes;
    QStringList optionsSeen;
};

json::Object diagramBlock(const char* id, const char* code) {
    json::Object b = json::parseObject(
        QStringLiteral(R"({"type":"diagram","content":{"spans":[]},"attrs":{"language":"mermaid"}})"));
    b["id"] = id;
    b["content"].as_object()["text"] = code;
    return b;
}

struct Rig : BlocksRig {
    Rig(diagram::DiagramRenderService& service, std::vector<json::Object> blocks)
        : BlocksRig(blocks, [&service](RichDocEditorConfig& c) { c.diagramService = &service; }) {}
    DiagramSurface* card(const char* id) {
        auto* p = component<DiagramBlockComponent>(QString::fromLatin1(id));
        return p ? p->surface() : nullptr;
    }
    // Until every diagram card has its answer and the blocks were built again.
    void settle(std::initializer_list<const char*> ids) {
        for (int i = 0; i < 200; ++i) {
            QApplication::processEvents();
            bool done = true;
            for (const char* id : ids)
                if (auto* c = card(id); !c || c->isRendering()) done = false;
            if (done) break;
        }
        QApplication::processEvents();
    }
};

}  // namespace

TEST(DiagramPlaceholder, PictureOrSourceNamedInBothLanguages) {
    for (const char* lang : {"en", "zh"}) {
        SCOPED_TRACE(lang);
        ScopedLocalization l10n{QString::fromLatin1(lang)};
        auto backend = std::make_shared<TestBackend>();
        diagram::DiagramRenderService service({backend, std::make_shared<diagram::PlaceholderBackend>()});
        Rig rig(service, {diagramBlock("d", "graph TD\n  A-->B"), diagramBlock("x", "nonsense here")});
        rig.settle({"d", "x"});
        DiagramSurface* d = rig.card("d");
        DiagramSurface* x = rig.card("x");
        ASSERT_TRUE(d && x);
        const bool en = QByteArray(lang) == "en";
        EXPECT_TRUE(d->showsPicture());
        EXPECT_EQ(d->pictureSize(), QSizeF(640, 300));
        EXPECT_EQ(d->accessibleName(), en ? QStringLiteral("Rendered diagram, flowchart, 640 × 300")
                                          : QStringLiteral("已渲染的图表，flowchart，640 × 300"));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(d);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->text(QAccessible::Name), d->accessibleName());
        // The block is as tall as the picture at its width (the editor is 760 wide).
        EXPECT_GT(rig.component<DiagramBlockComponent>("d")->size().height(), 300);
        EXPECT_FALSE(x->showsPicture());
        EXPECT_EQ(x->accessibleName(), en ? QStringLiteral("Diagram source, mermaid, error: Parse error on line 1")
                                          : QStringLiteral("图表源码，mermaid，错误：Parse error on line 1"));
        EXPECT_EQ(x->accessibleDescription(), QStringLiteral("nonsense here"));
        ASSERT_TRUE(x->result());
        QStringList notes;
        for (const diagram::DiagramDiagnostic& n : x->result()->diagnostics) notes << n.message;
        EXPECT_TRUE(notes.contains(QStringLiteral("Parse error on line 1")));
        EXPECT_TRUE(notes.contains(QStringLiteral("No diagram renderer available. Showing source code preview.")));
        // The page's colours and the default theme, in the order the cache key depends on.
        EXPECT_EQ(backend->optionsSeen.value(0),
                  QStringLiteral(R"({"paperColor":"#FFFFFF","inkColor":"#202020","theme":"modern"})"));
    }
}

TEST(DiagramPlaceholder, RebuildShowsTheAnswerWithoutRenderingAgain) {
    auto backend = std::make_shared<TestBackend>();
    diagram::DiagramRenderService service({backend});
    Rig rig(service, {diagramBlock("d", "graph LR\n  A-->B"), diagramBlock("x", "broken")});
    rig.settle({"d", "x"});
    ASSERT_EQ(backend->codes.size(), 2);
    for (int i = 0; i < 3; ++i) {
        rig.editor->view().refreshBlock(QStringLiteral("d"));
        rig.editor->view().refreshBlock(QStringLiteral("x"));
        rig.settle({"d", "x"});
    }
    EXPECT_EQ(backend->codes.size(), 2);
    ASSERT_TRUE(rig.card("d"));
    EXPECT_TRUE(rig.card("d")->showsPicture());
    EXPECT_TRUE(rig.card("x")->accessibleName().endsWith(QStringLiteral("Parse error on line 1")));
}

TEST(DiagramPlaceholder, SvgOnlyAndNoRendererShowTheSource) {
    diagram::DiagramRenderService onlyPlaceholder({std::make_shared<diagram::PlaceholderBackend>()});
    Rig a(onlyPlaceholder, {diagramBlock("d", "graph TD\n  A-->B")});
    a.settle({"d"});
    ASSERT_TRUE(a.card("d"));
    EXPECT_EQ(a.card("d")->accessibleName(),
              QStringLiteral("Diagram source, mermaid, error: No diagram renderer available. Showing source code preview."));

    diagram::DiagramRenderService svg({std::make_shared<TestBackend>()});
    Rig b(svg, {diagramBlock("s", "svg only")});
    b.settle({"s"});
    ASSERT_TRUE(b.card("s"));
    EXPECT_FALSE(b.card("s")->showsPicture());
    EXPECT_EQ(b.card("s")->accessibleName(), QStringLiteral("Diagram source, mermaid, error: The renderer gave no picture to show"));
}

TEST(DiagramPlaceholder, PicturesAreDecodedUnderTheCap) {
    EXPECT_EQ(decodeDiagramPng(pngOf(20, 10)).size(), QSize(20, 10));
    // A well-formed picture of 8192 x 8193 pixels: just over 256 MB once decoded.
    QFile f(QStringLiteral(SKERROW_TEST_SOURCE_DIR "/fixtures/diagrams/over_cap.png"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(decodeDiagramPng(f.readAll()).isNull());
    EXPECT_TRUE(decodeDiagramPng(QByteArray("not a picture")).isNull());
}
