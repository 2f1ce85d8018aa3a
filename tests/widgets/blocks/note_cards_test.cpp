// Reference and embed cards, images with their menu and resize handle, the figure
// blocks' menu, collapsible blocks and the header's style vocabulary.

#include "config/s.h"
#include "note_blocks_rig.h"
#include "qstring_printer.h"
#include "theme/theme_config.h"
#include "utils/color_utils.h"
#include "utils/completion.h"
#include "utils/errors.h"
#include "widgets/blocks/asset_caption_builders.h"
#include "widgets/blocks/block_clean_menu.h"
#include "widgets/blocks/code_quote_builders.h"
#include "widgets/blocks/collapsible_block.h"
#include "widgets/blocks/embed_block.h"
#include "widgets/blocks/embed_content_loads.h"
#include "widgets/blocks/encrypted_image.h"
#include "widgets/blocks/header_style.h"
#include "widgets/blocks/paragraph_presentations.h"
#include "widgets/blocks/reference_block.h"

#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;
namespace k = skerrow::kit;

namespace {

json::Object attrs(std::initializer_list<std::pair<const char*, json::Value>> items) {
    json::Object o;
    for (const auto& [key, value] : items) o[key] = value;
    return o;
}

json::Object refBlock(const QString& id, json::Object a) {
    a.emplace("ref_id", "r");
    return block(id, "ref_block", QString(QChar(0x200B)), a);
}

// A content loader that answers from a table, counting its calls; a target ending in "!" fails.
struct Notes {
    QHash<QString, EmbedContent> byTitle;
    QStringList asked;
    std::function<QCoro::Task<std::optional<EmbedContent>>(QString)> loader() {
        return [this](QString target) -> QCoro::Task<std::optional<EmbedContent>> {
            asked << target;
            if (target.endsWith(QLatin1Char('!'))) throw StateError(QStringLiteral("disk gone"));
            const QString title = target.section(QLatin1Char('#'), 0, 0);
            if (!byTitle.contains(title)) co_return std::nullopt;
            co_return byTitle.value(title);
        };
    }
};

void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Images decode on the thread pool: events until the condition holds (or two seconds pass).
void settleUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 200 && !done(); ++i) {
        QThreadPool::globalInstance()->waitForDone(10);
        QApplication::processEvents();
    }
}

QByteArray pngBytes(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

json::Object imageContent(const QString& url) {
    json::Object c;
    c["url"] = json::str(url);
    return c;
}

}  // namespace

// ---- references ----

TEST(ReferenceCard, MetadataDefaultsAndPreviewTexts) {
    struct Case {
        QVariantMap meta;
        QString title;
        RefMode mode;
        RefPreview preview;
    } cases[] = {
        {{}, "Unknown reference", RefMode::reference, RefPreview::snippet},
        {{{"target_title", "Plan"}, {"ref_mode", "embed"}, {"ref_preview", "full"}}, "Plan", RefMode::embed, RefPreview::full},
        {{{"target_title", "Plan"}, {"ref_mode", "Embed"}, {"ref_preview", "title"}}, "Plan", RefMode::reference, RefPreview::title},
        {{{"target_title", "Plan"}, {"ref_preview", "everything"}}, "Plan", RefMode::reference, RefPreview::snippet},
    };
    for (const Case& c : cases) {
        QVariantMap meta = c.meta;
        meta.insert("qvBlockType", "ref_block");
        const RefCardData d = RefCardData::read(*k::ParagraphNode::create("r", k::AttributedText("x"), meta));
        EXPECT_EQ(d.title, c.title);
        EXPECT_EQ(d.mode, c.mode);
        EXPECT_EQ(d.preview, c.preview);
    }
    const QString long500(500, QLatin1Char('a'));
    EmbedContent content{"T", long500, false};
    EXPECT_EQ(referencePreviewText(content, RefPreview::full), long500);
    EXPECT_EQ(referencePreviewText(content, RefPreview::snippet), QString(150, QLatin1Char('a')) + "...");
    EXPECT_EQ(referencePreviewText(EmbedContent{"T", QString(150, QLatin1Char('b')), false}, RefPreview::snippet),
              QString(150, QLatin1Char('b')));
    EXPECT_TRUE(referencePreviewText(content, RefPreview::title).isEmpty());
    EXPECT_TRUE(referencePreviewText(EmbedContent{"T", "secret", true}, RefPreview::full).isEmpty());
    // A light paper gets a dark ink, a dark paper a light one.
    EXPECT_LT(relativeLuminance(referenceInk(Qt::white)), 0.5);
    EXPECT_GT(relativeLuminance(referenceInk(QColor(20, 20, 20))), 0.3);
}

TEST(ReferenceCard, LoadsOncePerTitleAndOpensOnlyWithANoteId) {
    Notes notes;
    notes.byTitle.insert("Plan", EmbedContent{"Plan", "Pack the bags and go.", false});
    QStringList opened;
    BlocksRig rig({block("a", "paragraph", "before"),
                   refBlock("r", attrs({{"target_title", "Plan"}, {"target_note_id", "n1"}, {"target_block_id", "b7"}})),
                   refBlock("t", attrs({{"target_title", "Plan"}, {"ref_preview", "title"}})),
                   refBlock("u", attrs({{"target_title", "Nowhere"}}))},
                  [&](RichDocEditorConfig& c) {
                      c.onGetEmbedContent = notes.loader();
                      c.onLinkClick = [&opened](const k::Attribution& a) { opened << a.payload(); };
                  });
    auto* card = rig.component<ReferenceCardComponent>("r");
    ASSERT_TRUE(card);
    settle();
    card = rig.component<ReferenceCardComponent>("r");
    EXPECT_FALSE(card->loading());
    EXPECT_EQ(card->previewText(), "Pack the bags and go.");
    // The title preview never asks; "Plan" was asked once whatever the rebuilds.
    rig.editor->view().documentLayout().invalidateAll();
    rig.component<ReferenceCardComponent>("r");
    settle();
    EXPECT_EQ(notes.asked, QStringList({"Plan", "Nowhere"}));
    EXPECT_TRUE(rig.component<ReferenceCardComponent>("u")->previewText().isEmpty());

    // A click on the right half puts the caret after the card, on the left half before it.
    const QSizeF size = rig.component<ReferenceCardComponent>("r")->size();
    rig.click("r", QPointF(size.width() * 0.8, size.height() / 2));
    settle();
    EXPECT_EQ(rig.editor->composer().selection()->extent, k::DocumentPosition::text("r", 1));
    EXPECT_EQ(opened, QStringList({"Plan"}));
    rig.click("u", QPointF(size.width() * 0.2, rig.component<ReferenceCardComponent>("u")->size().height() / 2));
    settle();
    EXPECT_EQ(rig.editor->composer().selection()->extent, k::DocumentPosition::text("u", 0));
    EXPECT_EQ(opened.size(), 1);  // no note id: nothing opens
}

// ---- embeds ----

TEST(EmbedCard, BodiesByStateAndTheWholeTargetOnClick) {
    EXPECT_EQ(embedExcerpt(QString(301, QLatin1Char('x'))), QString(300, QLatin1Char('x')) + "...");
    EXPECT_EQ(embedExcerpt(QString(300, QLatin1Char('x'))), QString(300, QLatin1Char('x')));
    Notes notes;
    notes.byTitle.insert("Plan", EmbedContent{"Travel plan", "Pack.", false});
    notes.byTitle.insert("Diary", EmbedContent{"Diary", "hidden", true});
    QStringList opened;
    BlocksRig rig({block("e", "embed", {}, attrs({{"target", "Plan#block-3"}})), block("f", "embed", {}, attrs({{"target", "Gone"}})),
                   block("g", "embed", {}, attrs({{"target", "Broken!"}})), block("h", "embed", {}, attrs({{"target", "Diary"}}))},
                  [&](RichDocEditorConfig& c) {
                      c.onGetEmbedContent = notes.loader();
                      c.onLinkClick = [&opened](const k::Attribution& a) { opened << a.payload(); };
                  });
    rig.component<EmbedCardComponent>("e");
    settle();
    auto* e = rig.component<EmbedCardComponent>("e");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->body(), EmbedCardComponent::Body::text);
    EXPECT_EQ(e->title(), "Travel plan");
    EXPECT_EQ(e->bodyText(), "Pack.");
    EXPECT_EQ(rig.component<EmbedCardComponent>("f")->body(), EmbedCardComponent::Body::notFound);
    EXPECT_EQ(rig.component<EmbedCardComponent>("f")->bodyText(), "Note not found: Gone");
    EXPECT_EQ(rig.component<EmbedCardComponent>("g")->body(), EmbedCardComponent::Body::failed);
    EXPECT_EQ(rig.component<EmbedCardComponent>("g")->bodyText(), "Load failed: disk gone");
    EXPECT_EQ(rig.component<EmbedCardComponent>("h")->body(), EmbedCardComponent::Body::locked);
    rig.click("e", QPointF(e->size().width() / 2, e->size().height() / 2));
    settle();
    EXPECT_EQ(opened, QStringList({"Plan#block-3"}));
    EXPECT_EQ(notes.asked.count("Plan#block-3"), 1);
}

TEST(EmbedCard, DarkPaperGivesTheDarkScheme) {
    for (const auto& [paper, dark] : {std::pair{QString("#101010"), true}, {QString("#FAFAFA"), false}, {QString("nonsense"), false}}) {
        BlocksRig rig({block("e", "embed", {}, attrs({{"target", "X"}}))}, [&](RichDocEditorConfig& c) { c.paperColorHex = paper; });
        EXPECT_EQ(rig.component<EmbedCardComponent>("e")->dark(), dark) << paper.toStdString();
    }
}

// ---- the figure menu ----

TEST(BlockCleanMenu, Placement) {
    std::vector<BlockMenuItem> fourteen;
    for (int i = 0; i < 10; ++i) fourteen.push_back({QString::number(i), BlockIcon::copy, "x"});
    for (int i = 0; i < 4; ++i) fourteen.push_back(BlockMenuItem::separator());
    EXPECT_EQ(placeBlockCleanMenu(fourteen, {0, 0}, {1000, 1000}).estimated, 384);
    EXPECT_EQ(placeBlockCleanMenu(fourteen, {0, 0}, {1000, 300}).maxHeight, 284);
    EXPECT_EQ(placeBlockCleanMenu(fourteen, {0, 0}, {1000, 110}).maxHeight, 102);
    const std::vector<BlockMenuItem> two = {{"a", BlockIcon::copy, "a"}, {"b", BlockIcon::save, "b"}};
    EXPECT_EQ(placeBlockCleanMenu(two, {900, 10}, {1000, 800}).rect.left(), 1000 - 228);
    EXPECT_EQ(placeBlockCleanMenu(two, {5, 10}, {200, 800}).rect.left(), 8);
    EXPECT_EQ(placeBlockCleanMenu(two, {10, 790}, {1000, 800}).rect.top(), 800 - 76 - 8);
}

TEST(BlockCleanMenu, ChoosesClosesAndIgnoresDisabledEntries) {
    QWidget window;
    window.resize(600, 500);
    window.show();
    std::vector<std::optional<QString>> results;
    auto open = [&] {
        return showBlockCleanMenu(&window, Qt::black,
                                  {{"copy", BlockIcon::copy, "Copy"}, {"off", BlockIcon::save, "Off", false},
                                   {"left", BlockIcon::alignLeft, "Left", true, false, false, QStringLiteral("✓")}},
                                  Qt::white, window.mapToGlobal(QPoint(50, 50)), [&](std::optional<QString> id) { results.push_back(id); });
    };
    BlockCleanMenu* menu = open();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->entryWidget("left")->accessibleName(), "Left ✓");
    QTest::mouseClick(menu->entryWidget("off"), Qt::LeftButton);
    EXPECT_TRUE(results.empty());
    QTest::mouseClick(menu->entryWidget("copy"), Qt::LeftButton);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], QString("copy"));
    settle();
    menu = open();
    QTest::mouseClick(menu, Qt::RightButton, Qt::NoModifier, QPoint(590, 490));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[1]);
    menu->closeWith(QStringLiteral("late"));  // only the first close counts
    EXPECT_EQ(results.size(), 2u);
}

// ---- images ----

TEST(Image, SizeRulesAndSaveNames) {
    const auto big = imageDisplaySize({4000, 3000}, 0);
    ASSERT_TRUE(big);
    EXPECT_NEAR(big->width(), 1066.67, 0.01);
    EXPECT_EQ(big->height(), 800);
    EXPECT_EQ(imageDisplaySize({4000, 3000}, 400), QSizeF(400, 300));
    EXPECT_EQ(imageDisplaySize({500, 2000}, 300), QSizeF(200, 800));
    EXPECT_FALSE(imageDisplaySize({300, 200}, 0));
    EXPECT_EQ(imageSaveExtension("att://dir/photo.jpeg"), ".jpeg");
    EXPECT_EQ(imageSaveExtension("att://abc"), ".png");
    EXPECT_EQ(imageSaveExtension("att://x.longext"), ".png");
    EXPECT_TRUE(isVaultImageUrl("qv://asset/x"));
    EXPECT_FALSE(isVaultImageUrl("https://example.com/a.png"));
}

struct ImageRig {
    explicit ImageRig(std::vector<json::Object> blocks, QHash<QString, QByteArray> files = {}) : files(std::move(files)) {
        rig = std::make_unique<BlocksRig>(std::move(blocks), [this](RichDocEditorConfig& c) {
            c.onImageResolve = [this](QString url) -> QCoro::Task<std::optional<QByteArray>> {
                asked << url;
                const QString id = url.mid(url.indexOf(QStringLiteral("//")) + 2).section('/', -1);
                if (!this->files.contains(id)) co_return std::nullopt;
                co_return this->files.value(id);
            };
        });
        settle();
    }
    ImageBlockWidget* widget(const QString& id) {
        rig->component(id);
        settleUntil([&] {
            auto* c = rig->component(id);
            auto* w = c ? dynamic_cast<ImageBlockWidget*>(c->hostedWidget()) : nullptr;
            return !w || w->shown() != ImageBlockWidget::Shown::loading;
        });
        settle();
        rig->editor->view().viewport()->repaint();
        settle();
        k::BlockComponent* c = rig->component(id);
        return c ? dynamic_cast<ImageBlockWidget*>(c->hostedWidget()) : nullptr;
    }
    QHash<QString, QByteArray> files;
    QStringList asked;
    std::unique_ptr<BlocksRig> rig;
};

TEST(Image, OutsideTheVaultIsNeverResolvedAndBadBytesSayLoadFailed) {
    ImageRig r({block("w", "image", {}, {}, imageContent("https://example.com/a.png")),
                block("q", "image", {}, {}, imageContent("qv://asset/good")),
                block("b", "image", {}, {}, imageContent("att://bad"))},
               {{"good", pngBytes(40, 30)}, {"bad", QByteArray("PNG? no.")}});
    ASSERT_TRUE(r.widget("w"));
    EXPECT_EQ(r.widget("w")->shown(), ImageBlockWidget::Shown::outsideVault);
    EXPECT_EQ(r.widget("q")->shown(), ImageBlockWidget::Shown::image);
    EXPECT_EQ(r.widget("b")->shown(), ImageBlockWidget::Shown::failed);
    EXPECT_FALSE(r.asked.contains("https://example.com/a.png"));
    // Copy puts the decoded picture on the clipboard, not bytes labelled as one.
    QApplication::clipboard()->clear();
    r.widget("q")->act("copy");
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(40, 30));
    QApplication::clipboard()->clear();
    r.widget("b")->act("copy");
    EXPECT_TRUE(QApplication::clipboard()->image().isNull());
}

TEST(Image, ResizeByTheHandleIsClampedAndStored) {
    json::Object a = attrs({{"width", 300}});
    ImageRig r({block("i", "image", {}, a, imageContent("att://pic"))}, {{"pic", pngBytes(600, 400)}});
    ImageBlockWidget* w = r.widget("i");
    ASSERT_TRUE(w);
    ASSERT_EQ(w->shown(), ImageBlockWidget::Shown::image);
    EXPECT_EQ(w->imageRect().width(), 300);
    struct Case {
        int dx;
        double stored;
    } cases[] = {{3000, 2000}, {-3000, 50}, {0, 300}, {40, 340}};
    for (const Case& c : cases) {
        w = r.widget("i");
        const QPoint start = w->handleRect().center().toPoint();
        QTest::mouseMove(w, start);
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(c.dx, 0)), w->mapToGlobal(QPointF(start + QPoint(c.dx, 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, start + QPoint(c.dx, 0));
        const auto node = r.rig->editor->document().nodeById("i");
        EXPECT_EQ(node->metadataValue("width").toDouble(), c.stored) << c.dx;
        // Back to 300 for the next case.
        w = r.widget("i");
        w->setMeta("width", 300.0);
    }
}

TEST(Image, ShowsALighterCopyButMeasuresAndCopiesTheWholePicture) {
    const ShownPicture shown = decodePictureForShowing(pngBytes(3000, 120));
    EXPECT_EQ(shown.natural, QSize(3000, 120));
    EXPECT_EQ(shown.image.size(), QSize(2560, 102));
    EXPECT_EQ(decodePictureForShowing(pngBytes(300, 200)).image.size(), QSize(300, 200));
    EXPECT_TRUE(decodePictureForShowing("not a picture").image.isNull());

    ImageRig r({block("i", "image", {}, attrs({{"width", 400}}), imageContent("att://wide")),
                block("n", "image", {}, {}, imageContent("att://wide"))},
               {{"wide", pngBytes(3000, 120)}});
    ImageBlockWidget* w = r.widget("i");
    ASSERT_TRUE(w);
    ASSERT_EQ(w->shown(), ImageBlockWidget::Shown::image);
    EXPECT_EQ(w->imageRect().size(), QSizeF(400, 16));  // by the picture's own proportions
    // Without a width it is as wide as the column allows, whatever the copy it shows.
    EXPECT_EQ(r.widget("n")->imageRect().width(), r.widget("n")->width() - 4);
    QApplication::clipboard()->clear();
    w->act("copy");
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(3000, 120));
}

TEST(Image, DeleteTakesItsCaptionAlong) {
    ImageRig r({block("i", "image", {}, {}, imageContent("att://pic")), block("c", "image_caption", "Fig", attrs({{"for_node_id", "i"}})),
                block("j", "image", {}, {}, imageContent("att://pic")), block("p", "paragraph", "after")},
               {{"pic", pngBytes(20, 20)}});
    r.widget("i")->deleteImage();
    EXPECT_EQ(r.rig->editor->document().indexOf("i"), -1);
    EXPECT_EQ(r.rig->editor->document().indexOf("c"), -1);
    r.widget("j")->deleteImage();
    EXPECT_EQ(r.rig->editor->document().indexOf("j"), -1);
    EXPECT_GE(r.rig->editor->document().indexOf("p"), 0);
}

TEST(Image, ALateLoadForAnAddressNoLongerShownIsDropped) {
    ImageLoads loads;
    NoteBlockEnvironment env;
    std::optional<Completion<std::optional<QByteArray>>> pending;
    pending.emplace();
    env.hooks.onImageResolve = [&pending](QString) -> QCoro::Task<std::optional<QByteArray>> {
        auto wait = *pending;
        co_return co_await wait;
    };
    QString shown = "att://old";
    auto shows = [&shown](const QString&, const QString& url) { return url == shown; };
    ASSERT_TRUE(loads.request("att://old", "n", env, shows)->loading);
    shown = "att://new";  // the block was given another picture meanwhile
    pending->complete(pngBytes(10, 10));
    EXPECT_EQ(loads.answersDropped(), 1);
    pending.emplace();
    EXPECT_TRUE(loads.request("att://new", "n", env, shows)->loading);
    pending->complete(pngBytes(12, 12));
    settleUntil([&] { return !loads.request("att://new", "n", env, shows)->loading; });
    EXPECT_EQ(loads.request("att://new", "n", env, shows)->image.size(), QSize(12, 12));
}

TEST(Image, ClicksReachThePictureNotTheTextUnderIt) {
    ImageRig r({block("p", "paragraph", "before"), block("i", "image", {}, {}, imageContent("att://pic"))}, {{"pic", pngBytes(200, 100)}});
    ImageBlockWidget* w = r.widget("i");
    ASSERT_TRUE(w);
    const QPoint at = w->imageRect().center().toPoint();
    // A right click opens the figure menu, and no text menu over it.
    QTest::mouseClick(w, Qt::RightButton, Qt::NoModifier, at);
    settle();
    ASSERT_TRUE(w->openMenu());
    EXPECT_FALSE(QApplication::activePopupWidget());
    // Its entries fit the panel: no scroll bar.
    EXPECT_FALSE(w->openMenu()->findChild<QScrollArea*>()->verticalScrollBar()->isVisible());
    w->openMenu()->closeWith(std::nullopt);
    settle();
    // A left click selects the whole picture and leaves it selected, with the keyboard in the editor.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
    settle();
    const auto& sel = r.rig->editor->composer().selection();
    ASSERT_TRUE(sel);
    EXPECT_FALSE(sel->isCollapsed());
    EXPECT_EQ(sel->base.nodeId, "i");
    EXPECT_EQ(sel->extent.nodeId, "i");
    EXPECT_TRUE(r.rig->editor->view().hasFocus());
    // With the picture selected, the menu key opens the figure menu too.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5), r.rig->editor->view().viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(r.rig->editor->view().viewport(), &key);
    settle();
    EXPECT_TRUE(w->openMenu());
    EXPECT_FALSE(QApplication::activePopupWidget());
    if (w->openMenu()) w->openMenu()->closeWith(std::nullopt);
}

TEST(Image, MenuShowsTheAlignmentAndActs) {
    ImageRig r({block("i", "image", {}, attrs({{"align", "center"}}), imageContent("att://pic"))}, {{"pic", pngBytes(20, 20)}});
    ImageBlockWidget* w = r.widget("i");
    QStringList checked;
    for (const BlockMenuItem& item : w->menuItems())
        if (!item.trailing.isEmpty()) checked << item.id;
    EXPECT_EQ(checked, QStringList({"align_center"}));
    w->act("align_right");
    EXPECT_EQ(r.rig->editor->document().nodeById("i")->metadataValue("align").toString(), "right");
}

// ---- collapsible blocks ----

TEST(Collapsible, RequestsChangeOnlyTheirOwnNodes) {
    k::Document doc({QVCollapsibleBlockNode::create("c", k::AttributedText("T"), k::AttributedText("B"), false),
                     k::ParagraphNode::create("p", k::AttributedText("x"))});
    k::Composer composer;
    k::Editor editor(doc, composer);
    editor.addRequestHandler(qvCollapsibleBlockRequestHandler);
    int changes = 0;
    doc.addListener([&changes](const k::DocumentChangeLog&) { ++changes; });
    editor.execute(std::make_shared<QVToggleCollapsibleBlockRequest>("missing"));
    editor.execute(std::make_shared<QVToggleCollapsibleBlockRequest>("p"));
    editor.execute(std::make_shared<QVUpdateCollapsibleBlockTextRequest>("p", "t", std::nullopt));
    EXPECT_EQ(changes, 0);
    editor.execute(std::make_shared<QVToggleCollapsibleBlockRequest>("c"));
    editor.execute(std::make_shared<QVToggleCollapsibleBlockRequest>("c"));
    auto node = std::dynamic_pointer_cast<const QVCollapsibleBlockNode>(doc.nodeById("c"));
    EXPECT_FALSE(node->isExpanded());
    EXPECT_EQ(node->metadataValue("isExpanded"), QVariant(false));
    editor.execute(std::make_shared<QVUpdateCollapsibleBlockTextRequest>("c", QStringLiteral("New"), std::nullopt));
    node = std::dynamic_pointer_cast<const QVCollapsibleBlockNode>(doc.nodeById("c"));
    EXPECT_EQ(node->titleText().text(), "New");
    EXPECT_EQ(node->contentText().text(), "B");
    EXPECT_EQ(node->metadataValue("title"), QVariant("New"));
    EXPECT_FALSE(node->metadata().contains("content"));
    EXPECT_EQ(changes, 3);
}

struct CollapsibleRig {
    explicit CollapsibleRig(const QString& title, const QString& body, bool expanded) {
        json::Object content;
        json::Object t, b;
        t["text"] = json::str(title);
        t["spans"] = json::Array();
        b["text"] = json::str(body);
        b["spans"] = json::Array();
        content["title"] = t;
        content["body"] = b;
        rig = std::make_unique<BlocksRig>(std::vector<json::Object>{block("p", "paragraph", "before"),
                                                                    block("c", "collapsible", {}, attrs({{"expanded", expanded}}), content)});
        settle();
    }
    CollapsibleBlockWidget* widget() {
        rig->component("c");
        return dynamic_cast<CollapsibleBlockWidget*>(rig->component("c")->hostedWidget());
    }
    std::shared_ptr<const QVCollapsibleBlockNode> node() {
        return std::dynamic_pointer_cast<const QVCollapsibleBlockNode>(rig->editor->document().nodeById("c"));
    }
    std::unique_ptr<BlocksRig> rig;
};

TEST(Collapsible, TypingWritesOnceAfterThePauseAndNeverDuringComposition) {
    CollapsibleRig c("Title", "Body", true);
    CollapsibleBlockWidget* w = c.widget();
    ASSERT_TRUE(w);
    w->titleField()->setFocus();
    w->titleField()->moveCursor(QTextCursor::End);
    QTest::keyClicks(w->titleField(), "abc");
    c.rig->clock->advance(150);
    EXPECT_EQ(c.node()->titleText().text(), "Title");
    QTest::keyClicks(w->titleField(), "d");
    c.rig->clock->advance(150);
    EXPECT_EQ(c.node()->titleText().text(), "Title");  // each key restarts the pause
    c.rig->clock->advance(60);
    EXPECT_EQ(c.node()->titleText().text(), "Titleabcd");

    // A composition holds the write however long it lasts; it goes out after it ends.
    QInputMethodEvent compose(QStringLiteral("ni"), {});
    QApplication::sendEvent(w->contentField(), &compose);
    w->contentField()->insertPlainText("x");
    c.rig->clock->advance(2000);
    EXPECT_EQ(c.node()->contentText().text(), "Body");
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你"));
    QApplication::sendEvent(w->contentField(), &commit);
    c.rig->clock->advance(250);
    EXPECT_TRUE(c.node()->contentText().text().contains("x"));
}

// The application's input style pads and frames every plain text field; the block's fields
// are one line high and must still show their line under it.
TEST(Collapsible, FieldsShowTheirLineUnderTheApplicationStyleSheet) {
    const AppTheme light = QVTheme::getLightTheme(QVTheme::defaultSeed());
    const struct {
        const char* name;
        AppTheme theme;
    } themes[] = {{"light", light},
                  {"dark", QVTheme::getDarkTheme(QVTheme::defaultSeed())},
                  {"on paper", NoteThemeData::generate(light, QString(), QColor("#202020"), QColor("#FFFFFF"))}};
    for (const auto& t : themes) {
        qApp->setStyleSheet(t.theme.styleSheet());
        {
            CollapsibleRig c("Title", "Body", true);
            CollapsibleBlockWidget* w = c.widget();
            ASSERT_TRUE(w) << t.name;
            w->titleField()->setFocus();  // the focused style adds its own frame
            settle();
            for (QPlainTextEdit* f : {w->titleField(), w->contentField()}) {
                const QRect area = f->viewport()->geometry();
                EXPECT_GE(area.height(), QFontMetrics(f->font()).height())
                    << t.name << " " << f->accessibleName().toStdString();
                EXPECT_GE(area.width(), QFontMetrics(f->font()).horizontalAdvance(f->toPlainText())) << t.name;
                // The typed text is drawn: the field holds pixels near the note's ink.
                const QImage shot = f->grab().toImage();
                int inked = 0;
                for (int y = 0; y < shot.height(); ++y)
                    for (int x = 0; x < shot.width(); ++x) inked += qGray(shot.pixel(x, y)) < 96;
                EXPECT_GT(inked, 10) << t.name << " " << f->accessibleName().toStdString();
            }
        }
        qApp->setStyleSheet(QString());
    }
}

// A new width rebuilds every block; the field being typed in stays shown and keeps the keys.
TEST(Collapsible, AFieldKeepsTheFocusWhenTheEditorChangesWidth) {
    CollapsibleRig c("Title", "Body", true);
    CollapsibleBlockWidget* w = c.widget();
    ASSERT_TRUE(w);
    QApplication::setActiveWindow(c.rig->editor.get());
    w->contentField()->setFocus();
    settle();
    ASSERT_TRUE(w->contentField()->hasFocus());
    c.rig->editor->resize(c.rig->editor->width() - 40, c.rig->editor->height());
    QApplication::processEvents();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->contentField()->hasFocus());
    w->contentField()->moveCursor(QTextCursor::End);
    QTest::keyClicks(QApplication::focusWidget(), "!");
    EXPECT_EQ(w->contentField()->toPlainText(), "Body!");
}

TEST(Collapsible, FoldsByItsToggleNotByADrag) {
    CollapsibleRig c("T", "B", true);
    CollapsibleBlockWidget* w = c.widget();
    QToolButton* t = w->toggleButton();
    QTest::mouseClick(t, Qt::LeftButton);
    settle();
    EXPECT_FALSE(c.node()->isExpanded());
    w = c.widget();
    t = w->toggleButton();
    QTest::mousePress(t, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(25, 5), t->mapToGlobal(QPointF(25, 5)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t, &move);
    QTest::mouseRelease(t, Qt::LeftButton, Qt::NoModifier, QPoint(25, 5));
    settle();
    EXPECT_FALSE(c.node()->isExpanded());  // dragged 20 pixels: no fold
}

TEST(Collapsible, NewBlockTakesFocusAndMenuOffersWhatFits) {
    CollapsibleRig fresh("", "", true);
    fresh.widget();
    settle();
    EXPECT_TRUE(fresh.widget()->titleField()->hasFocus() || QApplication::focusWidget() == fresh.widget()->titleField());

    CollapsibleRig c("Hello world", "", true);
    CollapsibleBlockWidget* w = c.widget();
    auto entries = [&](QPlainTextEdit* f) {
        w->showFieldMenu(f, f->mapToGlobal(QPoint(2, 2)));
        QStringList out;
        for (QAction* a : w->openMenu()->actions()) out << a->text();
        w->openMenu()->close();
        settle();
        return out;
    };
    EXPECT_EQ(entries(w->contentField()), QStringList({"Paste"}));
    EXPECT_EQ(entries(w->titleField()), QStringList({"Paste", "Select All"}));
    QTextCursor cur = w->titleField()->textCursor();
    cur.setPosition(6);
    cur.setPosition(11, QTextCursor::KeepAnchor);
    w->titleField()->setTextCursor(cur);
    EXPECT_EQ(entries(w->titleField()), QStringList({"Cut", "Copy", "Paste", "Select All"}));

    // Cut takes the range captured at opening, clamped to the text as it is when chosen.
    w->showFieldMenu(w->titleField(), w->titleField()->mapToGlobal(QPoint(2, 2)));
    QMenu* menu = w->openMenu();
    w->titleField()->setPlainText("Hello wo");  // shorter than the captured 6..11
    menu->actions().at(0)->trigger();
    EXPECT_EQ(w->titleField()->toPlainText(), "Hello ");
    EXPECT_EQ(QApplication::clipboard()->text(), "wo");
}

TEST(Collapsible, UnfoldingMovesTheBlocksBelowWithIt) {
    json::Object content;
    for (const char* part : {"title", "body"}) {
        json::Object t;
        t["text"] = std::string(part) == "title" ? "Fold" : "A body long enough to need a line of its own below the title.";
        t["spans"] = json::Array();
        content[part] = t;
    }
    ImageRig r({block("c", "collapsible", {}, attrs({{"expanded", false}}), content),
                block("i", "image", {}, {}, imageContent("att://pic")), block("p", "paragraph", "after")},
               {{"pic", pngBytes(200, 100)}});
    ASSERT_TRUE(r.widget("i"));
    auto* fold = dynamic_cast<CollapsibleBlockWidget*>(r.rig->component("c")->hostedWidget());
    ASSERT_TRUE(fold);
    const double foldedHeight = r.rig->layout().blockRect("c").height();
    QTest::mouseClick(fold->toggleButton(), Qt::LeftButton);
    settle();
    r.rig->editor->view().viewport()->repaint();
    settle();
    EXPECT_GT(r.rig->layout().blockRect("c").height(), foldedHeight);
    // Every hosted widget (the unfolded block itself and the picture under it) sits where
    // the layout now puts its block.
    kit::DocumentEditorView& view = r.rig->editor->view();
    for (const auto& [w, rect] : r.rig->layout().hostedWidgets())
        EXPECT_EQ(w->geometry(), QRectF(view.documentToViewport(rect.topLeft()), rect.size()).toAlignedRect())
            << w->metaObject()->className();
}

// ---- names for screen readers ----

TEST(BlockControls, NamedInEnglishAndChinese) {
    struct Case {
        const char* locale;
        QStringList names;
    } cases[] = {
        {"en", {"Fold or unfold", "Collapsible block title", "Collapsible block content", "Image", "Copy Image", "Delete",
                "Block menu"}},
        {"zh", {"折叠或展开", "折叠块标题", "折叠块内容", "图片", "复制图片", "删除", "块菜单"}},
    };
    for (const Case& c : cases) {
        ScopedLocalization language{QString::fromLatin1(c.locale)};
        CollapsibleRig fold("T", "B", true);
        CollapsibleBlockWidget* w = fold.widget();
        ImageRig r({block("i", "image", {}, {}, imageContent("att://pic"))}, {{"pic", pngBytes(20, 20)}});
        ImageBlockWidget* image = r.widget("i");
        ASSERT_TRUE(w && image);
        image->showMenu(image->mapToGlobal(QPoint(4, 4)));
        BlockCleanMenu* menu = image->openMenu();
        ASSERT_TRUE(menu);
        const QStringList names = {w->toggleButton()->accessibleName(), w->titleField()->accessibleName(),
                                   w->contentField()->accessibleName(), image->accessibleName(),
                                   menu->entryWidget("copy")->accessibleName(), menu->entryWidget("delete")->accessibleName(),
                                   menu->panel()->accessibleName()};
        EXPECT_EQ(names, c.names) << c.locale;
        menu->closeWith(std::nullopt);
        settle();
    }
}

// ---- header styles ----

TEST(HeaderStyle, IdsMarginsAndPreviews) {
    EXPECT_EQ(headerDensityFromId("expanded"), HeaderDensity::expanded);
    EXPECT_EQ(headerDensityFromId(""), HeaderDensity::comfortable);
    EXPECT_EQ(headerDensityFromId("roomy"), HeaderDensity::comfortable);
    struct Case {
        HeaderDensity density;
        HeaderStyle style;
        double width;
        double margin;
    } cases[] = {
        {HeaderDensity::comfortable, HeaderStyle::defaultStyle, 800, 40},
        {HeaderDensity::expanded, HeaderStyle::academic, 1400, 93.6},
        {HeaderDensity::compact, HeaderStyle::minimal, 500, 11.52},
        {HeaderDensity::comfortable, HeaderStyle::magazine, 600, 44},
        {HeaderDensity::comfortable, HeaderStyle::newspaper, 1200, 44},
    };
    for (const Case& c : cases) EXPECT_NEAR(calculateHeaderTopMargin(c.density, c.style, c.width), c.margin, 1e-9);
    EXPECT_EQ(headerPreviewKind(HeaderStyle::creative), HeaderPreviewKind::defaultCard);
    EXPECT_EQ(metaDisplayModeOf(HeaderStyle::creative), MetaDisplayMode::always);
    EXPECT_EQ(metaDisplayModeOf(HeaderStyle::magazine), MetaDisplayMode::hoverFadeIn);
    // Each style draws something of its own on the card.
    QSet<QByteArray> looks;
    for (HeaderStyle s : {HeaderStyle::defaultStyle, HeaderStyle::minimal, HeaderStyle::classic, HeaderStyle::magazine,
                          HeaderStyle::newspaper, HeaderStyle::academic}) {
        QImage image(148, 80, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        paintHeaderStylePreview(p, Qt::black, QColor(0xF5, 0xF5, 0xF5), s, image.size());
        p.end();
        looks.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), int(image.sizeInBytes())));
    }
    EXPECT_EQ(looks.size(), 6);
}

// ---- drop cap and first-line indent ----

TEST(DropCap, FirstContentParagraphGetsTheCap) {
    const DropCapGeometry g = dropCapGeometry(16);
    EXPECT_NEAR(g.capFontSize, 51.2, 1e-9);
    EXPECT_NEAR(g.box.height(), 76.8, 1e-9);
    EXPECT_NEAR(g.box.width(), 51.52, 1e-9);
    json::Object heading;
    heading["text"] = "Head";
    heading["spans"] = json::parse(R"([{"kind":"bold","start":0,"end":3}])");
    BlocksRig rig({block("h", "heading", "Head", attrs({{"level", 2}})), block("e", "paragraph", ""),
                   block("p", "paragraph", "Once upon a time"), block("q", "paragraph", "Later")},
                  [](RichDocEditorConfig& c) { c.dropCapEnabled = true; });
    auto* cap = rig.component<DropCapComponent>("p");
    ASSERT_TRUE(cap);
    EXPECT_EQ(cap->letter(), "O");
    EXPECT_FALSE(rig.component<DropCapComponent>("q"));
    EXPECT_FALSE(rig.component<DropCapComponent>("h"));
    // The letter stays in the document; only the display hides it.
    EXPECT_EQ(rig.editor->document().nodeById("p")->text()->text(), "Once upon a time");
    EXPECT_GE(cap->size().height(), 76.8);
    // Deleting the empty paragraph changes the count; the same paragraph is found again.
    rig.editor->kitEditor().execute(k::DeleteNodeRequest{"e"});
    EXPECT_TRUE(rig.component<DropCapComponent>("p"));
}

TEST(FirstLineIndent, FirstLineStartsTwiceTheFontSizeIn) {
    const QString text = QString("word ").repeated(60);
    BlocksRig plain({block("p", "paragraph", text), block("h", "heading", "Head", attrs({{"level", 2}}))});
    BlocksRig indented({block("p", "paragraph", text), block("h", "heading", "Head", attrs({{"level", 2}}))},
                       [](RichDocEditorConfig& c) { c.firstLineIndent = true; });
    auto* a = plain.component<k::TextComponent>("p");
    auto* b = indented.component<k::TextComponent>("p");
    ASSERT_TRUE(a && b);
    const double first = b->caretRect(k::TextPosition{0}).left() - a->caretRect(k::TextPosition{0}).left();
    EXPECT_NEAR(first, 32, 1.5);
    // The second line starts at the left edge.
    const int secondLine = b->textLayout()->lineEnd(0) + 1;
    EXPECT_NEAR(b->caretRect(k::TextPosition{secondLine}).left(), a->caretRect(k::TextPosition{0}).left(), 1.5);
    // Left at the start leaves the paragraph; headings are not indented.
    EXPECT_FALSE(b->moveLeft(k::TextPosition{0}, k::MoveUnit::character));
    EXPECT_NEAR(indented.component<k::TextComponent>("h")->caretRect(k::TextPosition{0}).left(),
                plain.component<k::TextComponent>("h")->caretRect(k::TextPosition{0}).left(), 0.5);
}

// ---- ruled paper and lifetimes ----

TEST(RuledPaper, BlocksTakeWholeRuleUnits) {
    Notes notes;
    notes.byTitle.insert("Plan", EmbedContent{"Plan", "Some text of the plan.", false});
    BlocksRig rig({block("c", "code_block", "x = 1\ny = 2", attrs({{"language", "py"}})),
                   block("a", "asset", "f.pdf", attrs({{"resource_id", "att://r"}, {"size_bytes", 10}})),
                   block("e", "embed", {}, attrs({{"target", "Plan"}})), block("r", "hr")},
                  [&](RichDocEditorConfig& c) {
                      c.lined = true;
                      c.onGetEmbedContent = notes.loader();
                  });
    settle();
    const double unit = rig.editor->bodyLineMetrics().height;
    ASSERT_GT(unit, 0);
    for (const QString id : {"c", "a", "e", "r"}) {
        // The block as laid out: its component in the snapper of the builders' step.
        const double h = rig.layout().componentOf(id)->size().height();
        EXPECT_NEAR(std::fmod(h + 1e-6, unit), 0, 1e-3) << id.toStdString() << " " << h << " " << unit;
    }
}

TEST(EmbedCard, AnAnswerAfterTheEditorWentDoesNothing) {
    Completion<std::optional<EmbedContent>> answer;
    bool resumed = false;
    auto rig = std::make_unique<BlocksRig>(std::vector<json::Object>{block("e", "embed", {}, attrs({{"target", "Plan"}}))},
                                           [&answer, &resumed](RichDocEditorConfig& c) {
                                               c.onGetEmbedContent = [&answer, &resumed](QString) -> QCoro::Task<std::optional<EmbedContent>> {
                                                   auto wait = answer;
                                                   auto content = co_await wait;
                                                   resumed = true;
                                                   co_return content;
                                               };
                                           });
    EXPECT_EQ(rig->component<EmbedCardComponent>("e")->body(), EmbedCardComponent::Body::loading);
    rig.reset();  // the loads go with their editor
    answer.complete(EmbedContent{"Plan", "late", false});
    settle();
    EXPECT_TRUE(resumed);  // the answer came back to loads that are gone (the sanitizers watch this)
}

// ---- the column ----

TEST(BlockLayout, TheNotesOwnBlocksAreLevelWithTheText) {
    json::Object fold;
    for (const char* part : {"title", "body"}) {
        json::Object t;
        t["text"] = part;
        t["spans"] = json::Array();
        fold[part] = t;
    }
    ImageRig r({block("p", "paragraph", "Text"), block("i", "image", {}, {}, imageContent("att://pic")),
                block("a", "asset", "f.pdf", attrs({{"resource_id", "att://f"}})), block("c", "code_block", "x = 1"),
                refBlock("r", attrs({{"target_title", "Plan"}})), block("f", "collapsible", {}, attrs({{"expanded", true}}), fold)},
               {{"pic", pngBytes(40, 30)}});
    ASSERT_TRUE(r.widget("i"));
    k::DocumentLayout& layout = r.rig->layout();
    const double text = layout.blockRect("p").left() + r.rig->component("p")->caretRect(k::TextPosition{0}).left();
    auto* asset = r.rig->component<AssetCardComponent>("a");
    auto* code = r.rig->component<CodeBlockComponent>("c");
    auto* ref = r.rig->component<ReferenceCardComponent>("r");
    ASSERT_TRUE(asset && code && ref);
    EXPECT_NEAR(layout.blockRect("a").left() + asset->cardRect().left(), text, 1);
    EXPECT_NEAR(layout.blockRect("c").left() + code->surfaceRect().left(), text, 1);
    EXPECT_NEAR(layout.blockRect("r").left() + ref->cardRect().left(), text, 1);
    int hosted = 0;
    for (const auto& [w, rect] : layout.hostedWidgets()) {
        EXPECT_NEAR(rect.left(), text, 1) << w->metaObject()->className();
        ++hosted;
    }
    EXPECT_EQ(hosted, 2);  // the picture and the collapsible block
}
