// The export panel as a widget: the save question per format, a cancelled question that leaves
// the panel open, the PDF engine kept by the service, a run through the progress dialog that
// the panel closes with, the password notice, and the controls' names in both languages.

#include "config/app_settings.h"
#include "config/s.h"
#include "qstring_printer.h"
#include "quiet_dialogs.h"
#include "widgets/dialogs/export_panel_dialog.h"

#include <QCheckBox>
#include <cmath>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "gtest_qtry.h"

using namespace skerrow;

namespace {

struct ScriptedDialogs : test::QuietDialogs {
    std::optional<QString> answer;  // the path every picker gives
    QStringList asked;              // "file <title> <name> <filter>" or "folder <title>"
    QCoro::Task<std::optional<QString>> pickFolder(QWidget*, QString title, QString) override {
        asked << QStringLiteral("folder ") + title;
        const std::optional<QString> a = answer;  // a member named in co_return would be moved from
        co_return a;
    }
    QCoro::Task<std::optional<QString>> pickSaveFileIn(QWidget*, QString title, QString name, QStringList ext,
                                                       QString) override {
        asked << QStringLiteral("file %1 %2 %3").arg(title, name, ext.join(u','));
        const std::optional<QString> a = answer;
        co_return a;
    }
};

QCoro::Task<std::optional<json::Object>> draftOf(QString id) {
    co_return json::parseObject(
        QStringLiteral(R"({"payload_kind":"blocks_v1_sub","doc":{"root":["p"],"blocks":{"p":{"id":"p","type":"paragraph","content":{"text":"body %1","spans":[]}}}}})")
            .arg(id));
}

QCoro::Task<void> settled() { co_return; }

class EchoWriter : public TextExportRenderer {
public:
    ExportFormat format() const override { return ExportFormat::markdownFolder; }
    QCoro::Task<QString> renderToString(ExportDocument doc, ExportContext) override { co_return doc.blocks.value(0).content.text; }
};

class ExportPanelDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        DialogService::install(&dialogs);
        service->registerRenderer(ExportFormat::markdownFolder, [](const ExportRunSettings&) { return std::make_unique<EchoWriter>(); });
        window.resize(900, 800);
        window.show();
    }
    void TearDown() override { DialogService::install(nullptr); }
    ExportPanelDialog* panel(ExportPanelInputs in) {
        ExportPanelDialog::Hooks hooks;
        hooks.loaders.loadDraftJson = [](QString id) { return draftOf(std::move(id)); };
        hooks.loaders.loadMarkdown = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        hooks.loaders.resolveResource = [](QString, QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
        hooks.loaders.getMetadata = [](QString id) -> QCoro::Task<std::optional<ExportNoteRecord>> {
            ExportNoteRecord r;
            r.id = id;
            r.title = QStringLiteral("Note ") + id;
            co_return r;
        };
        hooks.loaders.listAttachments = [](QString) -> QCoro::Task<QStringList> { co_return QStringList(); };
        hooks.flushNotes = [this] {
            ++flushes;
            return settled();
        };
        hooks.service = service;
        auto* p = new ExportPanelDialog(std::move(in), AppSettings(), std::move(hooks), &window);
        p->show();
        QObject::connect(p, &ExportPanelDialog::closedWith, p, [this] { closed = true; });
        return p;
    }
    static ExportPanelInputs notes(QStringList ids, std::optional<QString> title = std::nullopt) {
        ExportPanelInputs in;
        in.noteIds = std::move(ids);
        in.noteTitle = std::move(title);
        in.vaultName = QStringLiteral("Work");
        in.vaultPath = QStringLiteral("/v");
        return in;
    }

    ScopedLocalization en{QStringLiteral("en")};
    ScriptedDialogs dialogs;
    QWidget window;
    std::shared_ptr<ExportService> service = std::make_shared<ExportService>();
    int flushes = 0;
    bool closed = false;
};

}  // namespace

TEST_F(ExportPanelDialogTest, ACancelledSaveQuestionLeavesThePanelOpenAndTheEngineChosenForPdf) {
    ExportPanelDialog* p = panel(notes({QStringLiteral("a")}, QStringLiteral("a/b: c?")));
    const ExportPanelControls& c = p->controls();
    ASSERT_FALSE(c.render[0]->isVisibleTo(p));  // no raster engine offered by this service
    // HTML: the service's PDF engine stays as it was.
    service->setPdfRenderer(PdfRendererType::visual);
    c.chips[1]->click();
    c.exportButton->click();
    QTRY_VERIFY(!p->state().isExporting());
    EXPECT_EQ(service->pdfRendererType(), PdfRendererType::visual);
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_TRUE(dialogs.asked[0].startsWith(QStringLiteral("file Save Export As a_b_ c_.html html")));
    // PDF: the vector engine is the service's from the press on, though the question is cancelled.
    c.chips[0]->click();
    c.exportButton->click();
    QTRY_VERIFY(!p->state().isExporting());
    EXPECT_EQ(service->pdfRendererType(), PdfRendererType::semantic);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(c.exportButton->isEnabled());
    EXPECT_TRUE(c.cancel->isEnabled());
    EXPECT_EQ(flushes, 0);
}

TEST_F(ExportPanelDialogTest, MarkdownAsksForAFolderAndTheRunsResultClosesThePanel) {
    QTemporaryDir tmp;
    dialogs.answer = tmp.filePath(QStringLiteral("out"));
    ExportPanelDialog* p = panel(notes({QStringLiteral("a"), QStringLiteral("b")}));
    p->controls().chips[3]->click();
    EXPECT_TRUE(p->controls().markdown->isVisibleTo(p));
    EXPECT_FALSE(p->controls().pdf->isVisibleTo(p));
    p->controls().exportButton->click();
    ExportProgressDialog* progress = nullptr;
    QTRY_VERIFY((progress = window.findChild<ExportProgressDialog*>()) && progress->phase() == ExportProgressDialog::Phase::completed);
    EXPECT_EQ(dialogs.asked, QStringList{QStringLiteral("folder Select Export Folder")});
    EXPECT_EQ(flushes, 1);
    EXPECT_FALSE(p->controls().exportButton->isEnabled());  // both disabled while the run is open
    progress->doneButton()->click();
    QTRY_VERIFY(closed);
    ASSERT_TRUE(p->answer());
    EXPECT_EQ(p->answer()->successCount(), 2);
    QStringList files = QDir(*dialogs.answer).entryList(QDir::Files);
    EXPECT_EQ(files, (QStringList{QStringLiteral("Note a.md"), QStringLiteral("Note b.md")}));
}

TEST_F(ExportPanelDialogTest, NotesWithTheirOwnPasswordAreNamedAndLeftOutUnlessTheUserSays) {
    ExportPanelInputs in = notes({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    in.ownPasswordNoteIds = {QStringLiteral("b")};
    ExportPanelDialog* p = panel(in);
    const ExportPanelControls& c = p->controls();
    EXPECT_TRUE(c.passwordNotice->isVisibleTo(p));
    EXPECT_EQ(c.passwordNotice->text(), QStringLiteral("1 note has its own password; exported files are not encrypted."));
    EXPECT_TRUE(c.leaveOut->isChecked());
    EXPECT_EQ(p->state().exportedNoteIds(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    c.leaveOut->click();
    EXPECT_EQ(p->state().exportedNoteIds().size(), 3);
    // The header row's first-page switch goes with the header.
    EXPECT_TRUE(c.headerOnFirstPage->isVisibleTo(p));
    c.showHeader->click();
    EXPECT_FALSE(c.headerOnFirstPage->isVisibleTo(p));
}

TEST_F(ExportPanelDialogTest, ControlsAreNamedInEnglishAndChinese) {
    ExportPanelDialog* p = panel(notes({QStringLiteral("a"), QStringLiteral("b")}));
    const ExportPanelControls& c = p->controls();
    EXPECT_EQ(c.exportButton->accessibleName(), QStringLiteral("Export"));
    EXPECT_EQ(c.pdfPaper->accessibleName(), QStringLiteral("Paper Size"));
    EXPECT_EQ(c.chips[4]->text(), QStringLiteral("Notes Package"));
    EXPECT_EQ(c.summary->text(), QStringLiteral("2 notes selected"));
    ScopedLocalization zh{QStringLiteral("zh")};
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(p, &change);
    EXPECT_EQ(c.exportButton->accessibleName(), QStringLiteral("导出"));
    EXPECT_EQ(c.pdfPaper->accessibleName(), QStringLiteral("纸张大小"));
    EXPECT_EQ(c.chips[4]->text(), QStringLiteral("笔记包"));
    EXPECT_EQ(c.summary->text(), QStringLiteral("已选择 2 篇笔记"));
    EXPECT_EQ(c.zip->text(), QStringLiteral("压缩为 ZIP"));
    EXPECT_EQ(c.close->toolTip(), QStringLiteral("关闭"));
}

TEST_F(ExportPanelDialogTest, TheRenderModeIsReachedByTabAndChosenByKeyboard) {
    ExportPanelInputs in = notes({QStringLiteral("a")}, QStringLiteral("a"));
    in.rasterPdfOffered = true;
    ExportPanelDialog* p = panel(in);
    const ExportPanelControls& c = p->controls();
    p->activateWindow();
    c.chips[0]->setFocus();
    QTRY_VERIFY(c.chips[0]->hasFocus());
    QStringList stops;
    bool reached = false;
    for (int i = 0; i < 40 && !reached; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        stops << (f ? QString::fromLatin1(f->metaObject()->className()) + u':' + f->accessibleName() : QStringLiteral("none"));
        reached = f == c.render[0] || f == c.render[1];
    }
    ASSERT_TRUE(reached) << stops.join(u'|').toStdString() << " policies " << int(c.render[0]->focusPolicy()) << " " << int(c.render[1]->focusPolicy()) << " visible "
                         << c.render[1]->isVisible() << " checked " << c.render[1]->isChecked() << " enabled " << c.render[1]->isEnabled();
    QWidget* f = QApplication::focusWidget();
    QTest::keyClick(f, f == c.render[0] ? Qt::Key_Space : Qt::Key_Left);
    if (QApplication::focusWidget() == c.render[0] && !c.render[0]->isChecked()) QTest::keyClick(c.render[0], Qt::Key_Space);
    EXPECT_EQ(p->state().pdfRenderer(), PdfRendererType::visual);
}

namespace {
double channelLuminance(QRgb c) {
    const auto f = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * f(qRed(c)) + 0.7152 * f(qGreen(c)) + 0.0722 * f(qBlue(c));
}
double contrastOf(QRgb a, QRgb b) {
    const double x = channelLuminance(a), y = channelLuminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}
}  // namespace

// In a dark palette as in a light one the chosen format chip is filled and the others are not:
// its middle stands out from an unchosen chip's middle by 3:1 or more.
TEST_F(ExportPanelDialogTest, TheChosenFormatStandsOutInBothThemes) {
    for (const bool dark : {false, true}) {
        QPalette pal;
        pal.setColor(QPalette::Window, dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xFA, 0xFA, 0xFA));
        pal.setColor(QPalette::Button, dark ? QColor(0x2A, 0x2A, 0x2A) : QColor(0xF0, 0xF0, 0xF0));
        pal.setColor(QPalette::ButtonText, dark ? QColor(0xE6, 0xE6, 0xE6) : QColor(0x1C, 0x1B, 0x1F));
        pal.setColor(QPalette::WindowText, dark ? QColor(0xE6, 0xE6, 0xE6) : QColor(0x1C, 0x1B, 0x1F));
        pal.setColor(QPalette::Highlight, dark ? QColor(0x8A, 0xB4, 0xF8) : QColor(0x1A, 0x73, 0xE8));
        pal.setColor(QPalette::HighlightedText, dark ? QColor(0x10, 0x10, 0x10) : Qt::white);
        pal.setColor(QPalette::Mid, dark ? QColor(0x55, 0x55, 0x55) : QColor(0xB0, 0xB0, 0xB0));
        window.setPalette(pal);
        ExportPanelDialog* p = panel(notes({QStringLiteral("a")}));
        p->setPalette(pal);
        QApplication::processEvents();
        const ExportPanelControls& c = p->controls();
        QToolButton* chosen = nullptr;
        QToolButton* other = nullptr;
        for (QToolButton* chip : c.chips) {
            if (!chip || !chip->isVisible()) continue;
            if (chip->isChecked()) chosen = chip;
            else if (!other) other = chip;
        }
        ASSERT_NE(chosen, nullptr);
        ASSERT_NE(other, nullptr);
        const auto fillOf = [](QToolButton* b) {
            const QImage img = b->grab().toImage();
            return img.pixel(4, img.height() / 2);  // inside the border, beside the text
        };
        EXPECT_GE(contrastOf(fillOf(chosen), fillOf(other)), 3.0) << (dark ? "dark" : "light");
        delete p;
    }
}
