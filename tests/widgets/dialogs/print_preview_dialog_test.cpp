// The print preview dialog: the settings it opens with, its controls driven by keys (each change
// paginates again), Print only once pages exist, and page pictures made only for pages in view.

#include "widgets/dialogs/print_preview_dialog.h"

#include "config/s.h"
#include "core/editor/blocks/table_node.h"
#include "qstring_printer.h"
#include "widgets/common/margin_preset_chips.h"
#include "widgets/common/modal_overlay.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

std::vector<kit::NodePtr> fixture(int paragraphs) {
    std::vector<kit::NodePtr> nodes;
    for (int i = 0; i < paragraphs; ++i)
        nodes.push_back(kit::ParagraphNode::create(QStringLiteral("p%1").arg(i),
                                                   kit::AttributedText(QString(40, u' ').replace(u' ', QStringLiteral("harbour tide ")))));
    QVTableNode::Rows rows;
    for (int r = 0; r < 40; ++r) rows.push_back({kit::AttributedText(QStringLiteral("row %1").arg(r)), kit::AttributedText(QStringLiteral("x"))});
    nodes.push_back(QVTableNode::create(QStringLiteral("t"), rows));
    return nodes;
}

PrintPreviewDialog::Paginate paginator(std::vector<kit::NodePtr> nodes, int* calls) {
    return [nodes, calls](const PrintSettings& settings) {
        ++*calls;
        const print::PrintDocumentRenderer renderer({});
        return print::paginate({nodes, settings.contentSize(), nullptr, {}}, renderer);
    };
}

TEST(PrintPreviewDialogTest, OpensWithTheNotesPageSettings) {
    struct Case {
        const char* name;
        PageMargins margins;
        QString orientation, paper;
        PaperSize expectedPaper;
        PrintOrientation expectedOrientation;
        PrintMargin expectedMargin;
        bool custom;
    };
    const PaperSize fallback = PaperSize::getDefaultForLocale(QLocale::system());
    const Case cases[] = {
        {"narrow", PageMargins::uniform(12.7), "landscape", "a4", PaperSize::a4, PrintOrientation::landscape, PrintMargin::narrow, false},
        {"narrow within 0.05 mm", PageMargins::uniform(12.73), "portrait", "letter", PaperSize::letter, PrintOrientation::portrait, PrintMargin::narrow, false},
        {"custom", PageMargins{20, 15, 20, 15}, "Landscape", "LETTER", PaperSize::letter, PrintOrientation::portrait, PrintMargin::standard, true},
        {"unknown paper", PageMargins::uniform(25.4), "", "tabloid", fallback, PrintOrientation::portrait, PrintMargin::standard, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PrintSettings s = PrintPreviewDialog::initialSettings(c.margins, c.orientation, c.paper);
        EXPECT_EQ(s.paperSize(), c.expectedPaper);
        EXPECT_EQ(s.orientation(), c.expectedOrientation);
        EXPECT_EQ(s.margin(), c.expectedMargin);
        EXPECT_EQ(s.customMargins().has_value(), c.custom);
        if (c.custom) {
            EXPECT_EQ(*s.customMargins(), c.margins);
        }
    }
}

TEST(PrintPreviewDialogTest, KeysChangePaperOrientationAndMarginsAndEachPaginatesAgain) {
    ScopedLocalization language(QStringLiteral("en"));
    QWidget host;
    host.resize(1000, 800);
    host.show();
    int calls = 0;
    std::vector<PrintSettings> printed;
    PrintPreviewDialog::Config config{PageMargins::uniform(25.4), "portrait", "a4", "Harbour", {},
                                      [&](const PrintSettings& s, const print::PrintPagination&) {
                                          printed.push_back(s);
                                          return PrintOutcome::cancelled;
                                      }};
    PrintPreviewDialog* dialog = PrintPreviewDialog::show(&host, config);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // No pages yet: it says it is preparing and Print is off.
    EXPECT_FALSE(dialog->printButton()->isEnabled());
    EXPECT_EQ(dialog->pageLabel()->text(), QStringLiteral("Preparing pages…"));
    dialog->setPaginate(paginator(fixture(12), &calls));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(dialog->printButton()->isEnabled());
    const int a4Pages = dialog->pageCount();
    EXPECT_GT(a4Pages, 1);
    EXPECT_EQ(dialog->pageLabel()->text(), QStringLiteral("1 / %1").arg(a4Pages));

    // Paper: Letter is the next entry down.
    dialog->paperCombo()->setFocus();
    QTest::keyClick(dialog->paperCombo(), Qt::Key_Down);
    EXPECT_EQ(dialog->settings().paperSize(), PaperSize::letter);
    EXPECT_EQ(calls, 2);
    // Orientation: the landscape tile, pressed with the space bar.
    dialog->orientationButton(PrintOrientation::landscape)->setFocus();
    QTest::keyClick(dialog->orientationButton(PrintOrientation::landscape), Qt::Key_Space);
    EXPECT_EQ(dialog->settings().orientation(), PrintOrientation::landscape);
    EXPECT_EQ(dialog->settings().pageSize(), QSizeF(792, 612));
    EXPECT_EQ(calls, 3);
    EXPECT_GT(dialog->pageCount(), a4Pages);  // wider, far shorter pages
    // Margins: the Narrow chip.
    auto* narrow = dialog->marginChips()->findChild<QPushButton*>(QStringLiteral("preset_1"));
    ASSERT_NE(narrow, nullptr);
    narrow->setFocus();
    QTest::keyClick(narrow, Qt::Key_Space);
    EXPECT_EQ(dialog->settings().margin(), PrintMargin::narrow);
    EXPECT_FALSE(dialog->settings().customMargins().has_value());
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(dialog->pagination()->body, QSizeF(720, 540));
    // The chips show the new margins, and the keyboard is still on Narrow.
    EXPECT_EQ(dialog->marginChips()->selectedPreset(), PrintMargin::narrow);
    ASSERT_NE(dialog->focusWidget(), nullptr);
    EXPECT_EQ(dialog->focusWidget()->objectName(), QStringLiteral("preset_1"));

    QTest::keyClick(dialog->printButton(), Qt::Key_Space);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], dialog->settings());
    EXPECT_TRUE(dialog->isVisible());  // a cancelled system dialog leaves the preview open
    dialog->close();
}

TEST(PrintPreviewDialogTest, OnlyPagesInViewArePainted) {
    ScopedLocalization language(QStringLiteral("en"));
    QWidget host;
    host.resize(900, 700);
    host.show();
    int calls = 0;
    PrintPreviewDialog* dialog = PrintPreviewDialog::show(&host, {PageMargins::uniform(25.4), "portrait", "a4", "Long", paginator(fixture(300), &calls), {}});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ASSERT_GT(dialog->pageCount(), 40);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->cachedPictures() > 0; }, 5000));
    QTest::qWait(50);
    EXPECT_LT(dialog->cachedPictures(), 6);
    dialog->close();
}

// The preview's page pictures draw emoji with the colour face, in a paragraph and a table cell:
// the dialog shown with them has colour where the same dialog without them has none more.
TEST(PrintPreviewDialogTest, PagePicturesDrawEmojiInColour) {
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji"))) GTEST_SKIP() << "fonts-noto-color-emoji not installed";
    ScopedLocalization language(QStringLiteral("en"));
    auto coloured = [](bool emoji) {
        const QString mark = emoji ? QStringLiteral(" \U0001F389") : QString();
        std::vector<kit::NodePtr> nodes{kit::ParagraphNode::create(QStringLiteral("p"), kit::AttributedText(QStringLiteral("Launch day") + mark))};
        QVTableNode::Rows rows{{kit::AttributedText(QStringLiteral("Mood")), kit::AttributedText(QStringLiteral("hot") + mark)}};
        nodes.push_back(QVTableNode::create(QStringLiteral("t"), rows));
        QWidget host;
        host.resize(900, 700);
        host.show();
        int calls = 0;
        PrintPreviewDialog* dialog = PrintPreviewDialog::show(&host, {PageMargins::uniform(25.4), "portrait", "a4", "Emoji", paginator(nodes, &calls), {}});
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->cachedPictures() > 0; }, 5000));
        const QImage shot = dialog->grab().toImage();
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                n += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) >= 80 ? 1 : 0;
            }
        dialog->close();
        return n;
    };
    const int without = coloured(false);
    // Two emoji of some 10 to 20 pixels at the preview's scale.
    EXPECT_GT(coloured(true), without + 40);
}

TEST(PrintPreviewDialogTest, PrintedClosesAndAFailureSaysSo) {
    ScopedLocalization language(QStringLiteral("zh"));
    QWidget host;
    host.resize(900, 700);
    host.show();
    int calls = 0;
    PrintOutcome outcome = PrintOutcome::failed;
    PrintPreviewDialog* dialog = PrintPreviewDialog::show(
        &host, {PageMargins::uniform(25.4), "portrait", "a4", "笔记", paginator(fixture(2), &calls),
                [&](const PrintSettings&, const print::PrintPagination&) { return outcome; }});
    EXPECT_EQ(dialog->printButton()->text(), QStringLiteral("打印"));
    EXPECT_EQ(dialog->cancelButton()->text(), QStringLiteral("取消"));
    EXPECT_EQ(dialog->accessibleName(), QStringLiteral("打印预览"));
    dialog->print();
    EXPECT_TRUE(dialog->isVisible());
    const auto failure = [&] {
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (l->text() == QStringLiteral("打印失败") && l->isVisible()) return true;
        return false;
    };
    EXPECT_TRUE(failure());  // the dialog stays, and says so
    bool closedPrinted = false;
    QObject::connect(dialog, &PrintPreviewDialog::closed, [&](bool printed) { closedPrinted = printed; });
    outcome = PrintOutcome::printed;
    QPointer<ModalOverlay> overlay = ModalOverlay::of(dialog);
    dialog->print();
    EXPECT_TRUE(closedPrinted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return overlay.isNull(); }, 5000));
}

}  // namespace

namespace {

TEST(PrintPreviewDialogTest, NarrowWindowsShowPreviewAndSettingsAsTabs) {
    ScopedLocalization language(QStringLiteral("en"));
    for (int width : {599, 600}) {
        SCOPED_TRACE(width);
        QWidget host;
        host.resize(width, 700);
        host.show();
        int calls = 0;
        PrintPreviewDialog* dialog =
            PrintPreviewDialog::show(&host, {PageMargins::uniform(25.4), "portrait", "a4", "Harbour", paginator(fixture(2), &calls), {}});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QApplication::processEvents();
        EXPECT_EQ(dialog->tabbed(), width < 600);
        EXPECT_EQ(dialog->tabBar()->isVisible(), width < 600);
        EXPECT_EQ(dialog->settingsPanel()->isVisible(), width >= 600);
        if (width < 600) {
            EXPECT_EQ(dialog->tabBar()->tabText(1), QStringLiteral("Settings"));
            dialog->tabBar()->setCurrentIndex(1);
            EXPECT_TRUE(dialog->settingsPanel()->isVisible());
            EXPECT_TRUE(dialog->printButton()->isVisible());
        }
        dialog->close();
    }
}

}  // namespace
