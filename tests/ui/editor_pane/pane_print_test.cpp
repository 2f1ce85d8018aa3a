// Printing the open note, read back from the PDF it makes: the title on the first page, the
// rich text at its size in points and the source at its size on a 96 dpi screen, the note's own
// pictures decrypted from the vault (not placeholders), every page that pagination made with the
// text it placed there (Chinese included, searchable); and the editor menu's Export reaching the
// owner's export.

#include "pane_fixture.h"
#include "pane_pictures.h"

#include "main/home_pane_host.h"
#include "qstring_printer.h"
#include "quiet_dialogs.h"
#include "ui/editor_pane/pane_print.h"
#include "ui/editor_pane/print_preview_driver.h"
#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/table_node.h"
#include "export/print/print_output.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/rich_doc_editor/editor_clipboard.h"
#include "widgets/rich_doc_editor/editor_context_menu.h"

#include <QBuffer>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace skerrow;
using namespace skerrow::test;

namespace {

// An owner over the real vault: attachments go into the store and come back decrypted.
struct VaultHost final : PaneHost {
    std::weak_ptr<VaultSession> session;
    EditorPane* pane = nullptr;
    int exports = 0;
    bool exporting = false;
    void noteChanged() override {}
    QCoro::Task<std::optional<QString>> importAttachment(QString path) override {
        auto importing = importFileAsAttachment(session, pane->note().id(), std::move(path));
        co_return co_await std::move(importing);
    }
    QCoro::Task<std::optional<QByteArray>> loadAttachment(QString resourceId) override {
        auto loading = loadNoteAttachment(session, pane->note().id(), std::move(resourceId));
        co_return co_await std::move(loading);
    }
    bool exportsNotes() const override { return exporting; }
    void exportNote() override { ++exports; }
};

QString tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " did not run (poppler-utils, scripts/setup.sh): " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Word boxes of the PDF's text, heights in points.
struct Word {
    QString text;
    double height = 0;
    int page = 0;
};

std::vector<Word> wordsOf(const QString& pdf) {
    std::vector<Word> out;
    const QString xml = tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    static const QRegularExpression page(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    int pages = 0;
    for (auto it = page.globalMatch(xml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++pages;
            continue;
        }
        out.push_back({m.captured(5), m.captured(4).toDouble() - m.captured(2).toDouble(), pages});
    }
    return out;
}

std::optional<Word> word(const std::vector<Word>& words, const QString& text) {
    for (const Word& w : words)
        if (w.text == text) return w;
    return std::nullopt;
}

// Width and height of every picture the PDF holds.
QList<QSize> imagesOf(const QString& pdf) {
    QList<QSize> out;
    const QStringList rows = tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).split(QLatin1Char('\n'));
    for (const QString& row : rows) {
        const QStringList cols = row.simplified().split(QLatin1Char(' '));
        if (cols.size() > 4 && cols[2] == QLatin1String("image")) out << QSize(cols[3].toInt(), cols[4].toInt());
    }
    return out;
}

}  // namespace

class PanePrintTest : public EditorPaneTest {
protected:
    void SetUp() override {
        EditorPaneTest::SetUp();
        DialogService::install(&dialogs);
    }
    void TearDown() override {
        DialogService::install(nullptr);
        EditorPaneTest::TearDown();
    }
    std::unique_ptr<EditorPane> vaultPane(std::shared_ptr<NoteEntry> note, AppSettings settings) {
        vaultHost.session = session_->shared();
        EditorPane::Inputs in;
        in.session = paneSession();
        in.host = &vaultHost;
        in.settings = [settings] { return settings; };
        auto pane = std::make_unique<EditorPane>(std::move(note), in);
        vaultHost.pane = pane.get();
        pane->resize(900, 700);
        pane->show();
        run(pane->load());
        quiet(*pane);
        return pane;
    }
    VaultHost vaultHost;
    PickingDialogs dialogs;
};

// A 14 px body prints at 14 pt (points are the page's logical pixels) whatever the printer's
// resolution; the title heads the first page in larger type; a picture stored (encrypted) with
// the note prints as its own pixels.
TEST_F(PanePrintTest, ARichNotePrintsItsTitleItsTextAtScreenSizeAndItsPicture) {
    const AppSettings settings = AppSettings().copyWith({.previewMode = "wysiwyg", .editorFontSize = 14.0});
    auto note = noteWith("Harbour", {"Tidewater arrives early", "Second paragraph"});
    auto pane = vaultPane(note, settings);
    const QString picture = tmp_.file("gull.png");
    writeFile(picture, pngBytes(120, 60, QColor("#3366cc")));
    dialogs.files = QStringList{picture};
    run(pane->handleImage(true));
    ASSERT_TRUE(settle([&] { return pane->text().contains(QLatin1String("gull.png")); })) << pane->text().toStdString();

    const QString pdf = tmp_.file("harbour.pdf");
    QString error;
    ASSERT_TRUE(run(pane->printToPdf(pdf, &error))) << error.toStdString();
    const std::vector<Word> words = wordsOf(pdf);
    const std::optional<Word> title = word(words, "Harbour");
    const std::optional<Word> body = word(words, "Tidewater");
    ASSERT_TRUE(title && body) << words.size();
    EXPECT_EQ(title->page, 1);
    // 14 pt type has a box of about 16 pt (ascent and descent); far from 1.9 pt or 190 pt.
    EXPECT_GT(body->height, 13.0);
    EXPECT_LT(body->height, 19.5);
    EXPECT_GT(title->height, body->height * 1.3);

    const QList<QSize> images = imagesOf(pdf);
    ASSERT_EQ(images, QList<QSize>{QSize(120, 60)});
    // The picture's own colour, not the grey of a placeholder.
    const QString prefix = tmp_.file("img");
    tool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf, prefix});
    const QImage drawn(prefix + QStringLiteral("-000.png"));
    ASSERT_FALSE(drawn.isNull());
    const QColor c = drawn.pixelColor(60, 30);
    EXPECT_NEAR(c.red(), 0x33, 8);
    EXPECT_NEAR(c.green(), 0x66, 8);
    EXPECT_NEAR(c.blue(), 0xcc, 8);
}

// A picture pasted from a page keeps its bytes in the note as a data address: it prints as its
// own pixels too.
TEST_F(PanePrintTest, APictureCarriedAsADataAddressPrints) {
    const AppSettings settings = AppSettings().copyWith({.previewMode = "wysiwyg", .editorFontSize = 14.0});
    const QString data =
        QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBytes(120, 80, QColor("#cc3322")).toBase64());
    // Stored as a paste from a page stores it: an image block whose address is the data.
    json::Object doc = docMap({"Above the picture", "", "Below the picture"});
    json::Object& image = doc["blocks"].as_object()["b1"].as_object();
    image["type"] = "image";
    json::Object content;
    content["url"] = json::str(data);
    content["alt"] = "";
    image["content"] = std::move(content);
    auto note = newNote(QStringLiteral("Pasted page"));
    notes().savePrimaryJsonDebounced(doc, note, note->id());
    run(notes().flushPrimaryJson(note->id()));
    notes().clearAllPrimaryJsonCache();
    auto pane = vaultPane(note, settings);
    const QString pdf = tmp_.file("pasted.pdf");
    QString error;
    ASSERT_TRUE(run(pane->printToPdf(pdf, &error))) << error.toStdString();
    ASSERT_EQ(imagesOf(pdf), QList<QSize>{QSize(120, 80)});
    const QString prefix = tmp_.file("pasted-img");
    tool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf, prefix});
    const QImage drawn(prefix + QStringLiteral("-000.png"));
    ASSERT_FALSE(drawn.isNull());
    EXPECT_NEAR(drawn.pixelColor(60, 40).red(), 0xcc, 8);
    EXPECT_NEAR(drawn.pixelColor(60, 40).green(), 0x33, 8);
}

// The source mode: a first line that is the title as a heading prints the title once; a picture
// the vault does not hold is left a placeholder and the rest still prints.
TEST_F(PanePrintTest, ASourceNotePrintsItsTitleOnceAndAMissingPictureDoesNotStopIt) {
    const AppSettings settings = AppSettings().copyWith({.previewMode = "markdown", .editorFontSize = 14.0});
    auto note = noteWith("Ledger", {"x"});
    auto pane = vaultPane(note, settings);
    pane->sourceEdit()->setPlainText(QStringLiteral("# Ledger\n\nQuayside entries\n\n![](att://gone.png)\n"));
    const QString pdf = tmp_.file("ledger.pdf");
    QString error;
    ASSERT_TRUE(run(pane->printToPdf(pdf, &error))) << error.toStdString();
    const std::vector<Word> words = wordsOf(pdf);
    int titles = 0;
    for (const Word& w : words) titles += w.text == QLatin1String("Ledger");
    EXPECT_EQ(titles, 1);
    const std::optional<Word> body = word(words, "Quayside");
    ASSERT_TRUE(body);
    EXPECT_GT(body->height, 10.0);
    EXPECT_LT(body->height, 14.5);
}

// A note without a title prints under "Untitled Note"; a locked pane prints nothing.
TEST_F(PanePrintTest, AnUntitledNotePrintsUnderItsPlaceholderTitle) {
    PrintHeader header;
    header.title = printTitleFor(QString());
    auto doc = markdownPrintDocument(QStringLiteral("words"), AppSettings(), header);
    EXPECT_TRUE(doc->toPlainText().startsWith(QStringLiteral("Untitled Note"))) << doc->toPlainText().toStdString();
    const QString pdf = tmp_.file("untitled.pdf");
    QString error;
    ASSERT_TRUE(printDocumentToPdf(*doc, printSetupFrom(AppSettings(), QString()), pdf, &error)) << error.toStdString();
    EXPECT_TRUE(word(wordsOf(pdf), "Untitled").has_value());
}

// The source's emoji print in the outline face: a printer's PDF device draws nothing for the
// colour one the program's font configuration puts after every family (run with that rule to see
// the fault: the colour face is embedded and the emoji blank).
TEST_F(PanePrintTest, TheSourcesEmojiPrintInAnOutlineFace) {
    if (!QFontDatabase::families().contains(QStringLiteral("Symbola"))) GTEST_SKIP() << "fonts-symbola not installed";
    PrintHeader header;
    header.title = QStringLiteral("Party \U0001F381");
    // The program's font and a family of the editor's own.
    for (const QString& family : {QString(), QStringLiteral("DejaVu Sans")}) {
        SCOPED_TRACE(family.toStdString());
        auto doc = markdownPrintDocument(QStringLiteral("Launch day \U0001F389 is here\n\n| Mood | Note |\n|---|---|\n| \U0001F525 hot | ok |"),
                                         AppSettings(), header, family);
        const QString pdf = tmp_.file("emoji.pdf");
        QString error;
        ASSERT_TRUE(printDocumentToPdf(*doc, printSetupFrom(AppSettings(), QString()), pdf, &error)) << error.toStdString();
        QProcess fonts;
        fonts.start(QStringLiteral("pdffonts"), {pdf});
        ASSERT_TRUE(fonts.waitForFinished(-1));
        const QString list = QString::fromUtf8(fonts.readAllStandardOutput());
        EXPECT_TRUE(list.contains(QStringLiteral("Symbola"))) << list.toStdString();
        EXPECT_FALSE(list.contains(QStringLiteral("ColorEmoji"))) << list.toStdString();
        if (!family.isEmpty()) {
            EXPECT_TRUE(list.contains(family.simplified().remove(QLatin1Char(' ')))) << list.toStdString();
        }
    }
}

// The editor's right-click Export goes to the owner's export; an owner without one greys it.
TEST_F(PanePrintTest, TheEditorMenusExportReachesTheOwnersExport) {
    const auto exportEntry = [](EditorPane& pane) -> QAction* {
        rich::RichDocEditor* ed = pane.richEditor();
        ed->clipboard().showContextMenu(ed->mapToGlobal(QPoint(40, 40)));
        rich::EditorContextMenu* m = ed->clipboard().contextMenu();
        if (!m || !m->menu()) return nullptr;
        for (QAction* a : m->menu()->actions())
            if (a->objectName() == QLatin1String("export")) return a;
        return nullptr;
    };
    const AppSettings settings = AppSettings().copyWith({.previewMode = "wysiwyg"});
    vaultHost.exporting = true;
    auto pane = vaultPane(noteWith("Exported", {"alpha"}), settings);
    QAction* entry = exportEntry(*pane);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isEnabled());
    entry->trigger();
    EXPECT_EQ(vaultHost.exports, 1);
    pane->richEditor()->clipboard().contextMenu()->close();

    auto plain = paneFor(noteWith("Plain", {"beta"}), settings);
    QAction* greyed = exportEntry(*plain);
    ASSERT_NE(greyed, nullptr);
    EXPECT_FALSE(greyed->isEnabled());
    plain->richEditor()->clipboard().contextMenu()->close();
}

// The printing module loads when asked for (not before); without it, printing says it failed
// instead of failing unseen.
TEST_F(PanePrintTest, PrintingLoadsItsModuleAndSaysWhenItCannot) {
    EXPECT_FALSE(printPreviewLoaded());
    EXPECT_NE(printPagesEntry(), nullptr);
    EXPECT_TRUE(printPreviewLoaded());
    setPrintPreviewPlaces({tmp_.file("no-such-module")});
    print::PrintPagination pages;
    pages.body = PrintSettings().contentSize();
    pages.pages.emplace_back();
    QString error;
    EXPECT_EQ(printWithSystemDialog(nullptr, QStringLiteral("Harbour"), PrintSettings(), pages, &error), PrintOutcome::failed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(printPreviewLoaded());
    setPrintPreviewPlaces({});
}

namespace {

QStringList pageTexts(const QString& pdf) {
    QStringList pages = tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).split(QChar(0x0C));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

QString pdfInfo(const QString& pdf, const QString& field) {
    for (const QString& line : tool(QStringLiteral("pdfinfo"), {pdf}).split(QLatin1Char('\n')))
        if (line.startsWith(field + QLatin1Char(':'))) return line.mid(field.size() + 1).trimmed();
    return {};
}

}  // namespace

// The PDF holds every page pagination made, at the preview's paper size, each with the text
// pagination placed on it; Chinese that shares glyphs with radicals is found as itself.
TEST_F(PanePrintTest, PrintedPagesAreThePreviewsPagesWithTheirText) {
    auto c = std::make_shared<PrintContent>();
    c->title = QStringLiteral("Harbour log");
    c->rich = true;
    c->margins = PageMargins::uniform(25.4);
    c->paperPreset = QStringLiteral("a4");
    c->header.title = c->title;
    c->header.tags = {QStringLiteral("sea")};
    for (int i = 0; i < 40; ++i)
        c->nodes.push_back(kit::ParagraphNode::create(QStringLiteral("p%1").arg(i),
                                                      kit::AttributedText(QStringLiteral("Paragraph%1 the tide comes in at dawn and goes out at dusk").arg(i))));
    c->nodes.push_back(kit::ParagraphNode::create(QStringLiteral("zh"), kit::AttributedText(QStringLiteral("一日口 人大小 水火"))));
    for (int i = 0; i < 20; ++i)
        c->nodes.push_back(kit::ListItemNode::create(QStringLiteral("l%1").arg(i), kit::ListType::ordered, kit::AttributedText(QStringLiteral("Item%1").arg(i))));
    QVTableNode::Rows rows;
    for (int r = 0; r < 40; ++r) rows.push_back({kit::AttributedText(QStringLiteral("Row%1").arg(r)), kit::AttributedText(QStringLiteral("cell"))});
    c->nodes.push_back(QVTableNode::create(QStringLiteral("t"), rows));
    const PrintSettings settings = printSettingsOf(*c).copyWith(PaperSize::letter, PrintOrientation::landscape);
    const print::PrintPagination pages = paginatePrintContent(*c, settings);
    ASSERT_GT(pages.pageCount(), 3);

    const QString pdf = tmp_.file("pages.pdf");
    QString error;
    ASSERT_TRUE(print::writePrintPdf(pages, settings, c->title, pdf, &error)) << error.toStdString();
    EXPECT_EQ(pdfInfo(pdf, QStringLiteral("Pages")).toInt(), pages.pageCount());
    EXPECT_TRUE(pdfInfo(pdf, QStringLiteral("Page size")).startsWith(QStringLiteral("792 x 612")))
        << pdfInfo(pdf, QStringLiteral("Page size")).toStdString();
    const QStringList texts = pageTexts(pdf);
    ASSERT_EQ(texts.size(), pages.pageCount());
    // Each block's first word on the page pagination put it on (a block cut between pages on the first).
    QHash<QString, QString> firstWord;
    for (const kit::NodePtr& n : c->nodes) firstWord.insert(n->id(), n->text() ? n->text()->text().section(u' ', 0, 0) : QString());
    for (int i = 0; i < pages.pageCount(); ++i)
        for (const print::PrintSlice& s : pages.pages[std::size_t(i)].slices) {
            const QString word = firstWord.value(s.block->id);
            if (s.from == 0 && !word.isEmpty()) {
                EXPECT_TRUE(texts[i].contains(word)) << "page " << i + 1 << " lacks " << word.toStdString();
            }
        }
    const QString all = texts.join(QString());
    EXPECT_TRUE(all.contains(QStringLiteral("一日口"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Row39")));
    EXPECT_TRUE(all.contains(QStringLiteral("20."))) << all.mid(all.indexOf(QStringLiteral("Item17")) - 40, 200).toStdString();  // the list counted on over its page break
    EXPECT_TRUE(texts[0].contains(QStringLiteral("Harbour log")));
}

// A long Markdown source prints all its pages, not only the first.
TEST_F(PanePrintTest, ALongSourceNotePrintsEveryPage) {
    const AppSettings settings = AppSettings().copyWith({.previewMode = "markdown", .editorFontSize = 14.0});
    auto pane = vaultPane(noteWith("Ledger", {"x"}), settings);
    QString source;
    for (int i = 0; i < 150; ++i) source += QStringLiteral("Entry%1 of the harbour ledger\n\n").arg(i);
    pane->sourceEdit()->setPlainText(source);
    const QString pdf = tmp_.file("ledger-long.pdf");
    QString error;
    ASSERT_TRUE(run(pane->printToPdf(pdf, &error))) << error.toStdString();
    EXPECT_GT(pdfInfo(pdf, QStringLiteral("Pages")).toInt(), 2);
    const QString all = pageTexts(pdf).join(QString());
    EXPECT_TRUE(all.contains(QStringLiteral("Entry0 ")));
    EXPECT_TRUE(all.contains(QStringLiteral("Entry149 ")));
}

// A drawing prints with its strokes, read through the content's drawing loader by its blob id,
// on its paper at its own size.
TEST_F(PanePrintTest, ADrawingIsMadeFromItsStoredStrokes) {
    auto c = std::make_shared<PrintContent>();
    c->title = QStringLiteral("Sketch");
    c->rich = true;
    json::Object attrs{{"width", 400}, {"height", 300}, {"stroke_blob_id", "blob-1"}, {"paper_style", "blank"}};
    c->nodes.push_back(kit::ParagraphNode::create(QStringLiteral("ink"), kit::AttributedText(QString(QChar(0x200B))),
                                                  rich::InkCanvasMeta{attrs}.metadata()));
    QStringList asked;
    c->loadInk = [&asked](QString blobId) -> QCoro::Task<std::pair<QList<InkStroke>, QList<InkEntity>>> {
        asked << blobId;
        std::vector<InkPoint> pts;
        for (int i = 0; i <= 20; ++i) pts.push_back({.x = 50.0 + i * 15, .y = 150.0});
        co_return std::pair{QList<InkStroke>{InkStroke{.id = 1, .color = 0xFF000000u, .width = 12, .points = InkPointList(std::move(pts))}},
                            QList<InkEntity>{}};
    };
    run(preparePrintContent(c, {}));
    EXPECT_EQ(asked, QStringList{QStringLiteral("blob-1")});
    ASSERT_TRUE(c->inputs.ink.contains(QStringLiteral("ink")));
    const QImage image = c->inputs.ink.value(QStringLiteral("ink"));
    EXPECT_EQ(image.size(), QSize(400, 300));
    EXPECT_LT(qGray(image.pixel(200, 150)), 80);   // on the stroke
    EXPECT_GT(qGray(image.pixel(200, 40)), 200);   // the paper
}

namespace {

QCoro::Task<std::optional<QByteArray>> awaitHeld(Completion<std::optional<QByteArray>> held) {
    co_return co_await held;
}

// A magazine header whose cover picture the test hands over when it likes.
struct HeldCover {
    Completion<std::optional<QByteArray>> bytes;
    QStringList asked;
    std::shared_ptr<PrintContent> content() {
        auto c = std::make_shared<PrintContent>();
        c->title = QStringLiteral("Cover");
        c->rich = true;
        c->nodes.push_back(kit::ParagraphNode::create(QStringLiteral("p"), kit::AttributedText(QStringLiteral("Body"))));
        c->header.title = c->title;
        c->header.presetId = QStringLiteral("magazine");
        c->header.coverId = QStringLiteral("cover-1");
        c->header.hasCover = true;
        return c;
    }
    PrintResolver resolver() {
        return [this](QString id) {
            asked << id;
            return awaitHeld(bytes);
        };
    }
};

QByteArray redPng() {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

}  // namespace

// The cover band waits for its picture: bytes that come in time are the band's picture.
TEST_F(PanePrintTest, TheCoverBandWaitsForItsPicture) {
    ScopedManualClock clock;
    HeldCover held;
    auto c = held.content();
    auto preparing = preparePrintContent(c, held.resolver());
    EXPECT_EQ(held.asked, QStringList{QStringLiteral("cover-1")});
    clock->advance(kPrintCoverWaitMs - 1);
    EXPECT_FALSE(preparing.isReady());
    held.bytes.complete(std::optional<QByteArray>(redPng()));
    ASSERT_TRUE(preparing.isReady());
    EXPECT_EQ(c->header.cover.size(), QSize(40, 20));
    EXPECT_EQ(clock->pendingTimers(), 0);  // the limit went with the wait
}

// Bytes that never come end the wait at the limit with the empty band; a late answer changes
// nothing of what was prepared.
TEST_F(PanePrintTest, ACoverThatNeverArrivesLeavesTheBandEmptyAtTheLimit) {
    ScopedManualClock clock;
    HeldCover held;
    auto c = held.content();
    auto preparing = preparePrintContent(c, held.resolver());
    clock->advance(kPrintCoverWaitMs - 1);
    EXPECT_FALSE(preparing.isReady());
    clock->advance(1);
    ASSERT_TRUE(preparing.isReady());
    EXPECT_TRUE(c->header.cover.isNull());
    const print::PrintPagination pages = paginatePrintContent(*c, printSettingsOf(*c));
    EXPECT_EQ(pages.pageCount(), 1);
    held.bytes.complete(std::optional<QByteArray>(redPng()));
    EXPECT_TRUE(c->header.cover.isNull());
}

// A sticker after the last block is drawn over the last page only, and not at all when the
// note's style hides decorations.
TEST_F(PanePrintTest, ADecorationIsPaintedOverItsBlocksPage) {
    auto c = std::make_shared<PrintContent>();
    c->title = QStringLiteral("Stickers");
    c->rich = true;
    for (int i = 0; i < 60; ++i)
        c->nodes.push_back(kit::ParagraphNode::create(QStringLiteral("p%1").arg(i), kit::AttributedText(QStringLiteral("Line %1").arg(i))));
    Decoration note;
    note.id = QStringLiteral("n");
    note.kind = DecorationKind::stickyNote;
    note.anchor.blockId = QStringLiteral("p59");
    note.anchor.rel = AnchorRelation::after;
    c->decorations = {note};
    const print::PrintPagination pages = paginatePrintContent(*c, printSettingsOf(*c));
    ASSERT_GT(pages.pageCount(), 1);
    for (int i = 0; i < pages.pageCount(); ++i) EXPECT_EQ(bool(pages.pages[std::size_t(i)].overlay), i == pages.pageCount() - 1) << i;
    c->showDecorations = false;
    const print::PrintPagination hidden = paginatePrintContent(*c, printSettingsOf(*c));
    for (const print::PrintPage& page : hidden.pages) EXPECT_FALSE(page.overlay);
}
