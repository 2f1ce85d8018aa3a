// The pane on the dark theme: a note on the default light paper shows a dark page, toolbar and
// side panel, with its text light; the Insert menu's icons read on the menu; back in the light
// theme the page is light again; print keeps the note's own paper.

#include "pane_fixture.h"
#include "theme/paper_on_theme.h"
#include "theme/theme_config.h"
#include "ui/editor_pane/pane_side_panel.h"
#include "ui/editor_pane/pane_toolbar.h"
#include "utils/color_utils.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/toolbar/mini_md_toolbar.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMap>
#include <QMenu>
#include <QVBoxLayout>

namespace skerrow::test {
namespace {

void applyTheme(bool dark) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_TRUE(app);
    const AppTheme t =
        dark ? QVTheme::getDarkTheme(QVTheme::defaultSeed()) : QVTheme::getLightTheme(QVTheme::defaultSeed());
    t.applyTo(*app);
    drain(5);
}

// The colour covering most of a widget as it shows in the window (its icons and texts are a
// small part of it).
QColor mostOf(QWidget& window, QWidget* part) {
    const QImage img = window.grab().toImage();
    const QRect r(part->mapTo(&window, QPoint(0, 0)), part->size());
    QMap<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2) ++counts[img.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) most = it.value(), best = it.key();
    return QColor::fromRgb(best);
}

// The most opaque pixel of an icon: its glyph's colour.
QColor glyphOf(const QIcon& icon) {
    const QImage img = icon.pixmap(20, 20).toImage();
    QColor best(Qt::transparent);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).alpha() > best.alpha()) best = img.pixelColor(x, y);
    return best;
}

class PaneDarkThemeTest : public EditorPaneTest {
protected:
    void TearDown() override {
        applyTheme(false);
        EditorPaneTest::TearDown();
    }
    std::unique_ptr<EditorPane> paneIn(QWidget& window, std::shared_ptr<NoteEntry> note) {
        EditorPane::Inputs in;
        in.session = paneSession();
        in.host = &host;
        in.settings = [this] { return settings_; };
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto pane = std::make_unique<EditorPane>(std::move(note), in, &window);
        layout->addWidget(pane.get());
        window.resize(1100, 700);
        window.show();
        run(pane->load());
        quiet(*pane);
        return pane;
    }
    // The side panel's column, as the Outline entry shows it in a wide window.
    static void openOutline(EditorPane& pane) {
        ASSERT_NE(pane.sidePanel(), nullptr);
        pane.sidePanel()->toggle();
        drain(5);
    }
    static QColor pageOf(EditorPane& pane) {
        drain(3);
        const QImage img = pane.richEditor()->view().viewport()->grab().toImage();
        return img.pixelColor(img.width() - 12, img.height() - 12);
    }

    // The defaults as stored: the light paper and its dark ink.
    AppSettings settings_ = AppSettings().copyWith(
        {.previewMode = QStringLiteral("wysiwyg"), .editorLayoutMode = QStringLiteral("modern")});
};

TEST_F(PaneDarkThemeTest, TheDefaultPaperFollowsTheThemeOnPageToolbarAndSidePanel) {
    ASSERT_TRUE(isLightPaper(QVcolorFromHex(settings_.editorPaperColorHex)));
    applyTheme(true);
    QWidget window;
    auto pane = paneIn(window, noteWith(QStringLiteral("Dark"), {"# Heading", "some text"}));
    ASSERT_NE(pane->richEditor(), nullptr);
    openOutline(*pane);
    PaneSidePanel* side = pane->sidePanel();
    ASSERT_TRUE(side->column()->isVisible());

    const QColor page = pageOf(*pane);
    const QColor bar = mostOf(window, pane->toolbar()->widget());
    const QColor panel = mostOf(window, side->column());
    EXPECT_LT(relativeLuminance(page), 0.05) << qPrintable(page.name());
    EXPECT_LT(relativeLuminance(bar), 0.05) << qPrintable(bar.name());
    EXPECT_LT(relativeLuminance(panel), 0.05) << qPrintable(panel.name());
    // The text drawn on it reads: the stored dark ink gave way to a light one.
    const QColor ink = QVcolorFromHex(pane->noteLook().editorFontColorHex);
    EXPECT_GE(contrastRatio(ink, page), 4.5) << qPrintable(ink.name());
    // The stored settings are the user's: nothing of the theme is written back.
    EXPECT_EQ(settings_.editorPaperColorHex, AppSettings().editorPaperColorHex);

    // The Insert menu is a window on the theme's surface: its icons in the menu's text colour.
    QMenu* insert = pane->toolbar()->widget()->insertMenu();
    ASSERT_FALSE(insert->actions().isEmpty());
    const QColor menuBack = insert->palette().color(QPalette::Window);
    EXPECT_LT(relativeLuminance(menuBack), 0.05);
    const QColor glyph = glyphOf(insert->actions().front()->icon());
    EXPECT_GE(contrastRatio(glyph, menuBack), 4.5) << qPrintable(glyph.name());

    // The light theme again: the page and panel are the stored paper once more, the menu's
    // icons dark when it opens.
    applyTheme(false);
    drain(5);
    EXPECT_EQ(pageOf(*pane), QVcolorFromHex(settings_.editorPaperColorHex));
    EXPECT_EQ(mostOf(window, side->column()), QVcolorFromHex(settings_.editorPaperColorHex));
    emit insert->aboutToShow();
    const QColor lightGlyph = glyphOf(insert->actions().front()->icon());
    EXPECT_GE(contrastRatio(lightGlyph, insert->palette().color(QPalette::Window)), 4.5)
        << qPrintable(lightGlyph.name());
}

// A paper the user made dark stays as it is; so does the look print draws with.
TEST_F(PaneDarkThemeTest, ADarkPaperAndPrintKeepTheirColours) {
    applyTheme(true);
    settings_.editorPaperColorHex = QStringLiteral("#263238");
    settings_.editorFontColorHex = QStringLiteral("#ECEFF1");
    QWidget window;
    auto pane = paneIn(window, noteWith(QStringLiteral("Own"), {"text"}));
    EXPECT_EQ(pageOf(*pane), QColor(0x26, 0x32, 0x38));
    EXPECT_EQ(pane->noteLook().editorFontColorHex, QStringLiteral("#ECEFF1"));

    settings_.editorPaperColorHex = QStringLiteral("#FFF8F0");
    settings_.editorFontColorHex = QStringLiteral("#3D2800");
    pane->followSettings();
    drain(5);
    EXPECT_LT(relativeLuminance(pageOf(*pane)), 0.05);
    EXPECT_EQ(pane->printLook().editorPaperColorHex, QStringLiteral("#FFF8F0"));
    EXPECT_EQ(pane->printLook().editorFontColorHex, QStringLiteral("#3D2800"));
}

// The Insert menu opens on the theme's surface, not on the page: a dark page in the light theme
// keeps the menu's icons dark.
TEST_F(PaneDarkThemeTest, InsertMenuIconsReadOnTheMenuNotOnThePage) {
    applyTheme(false);
    settings_.editorPaperColorHex = QStringLiteral("#263238");
    settings_.editorFontColorHex = QStringLiteral("#ECEFF1");
    QWidget window;
    auto pane = paneIn(window, noteWith(QStringLiteral("Night page"), {"text"}));
    QMenu* insert = pane->toolbar()->widget()->insertMenu();
    ASSERT_FALSE(insert->actions().isEmpty());
    emit insert->aboutToShow();
    const QColor back = insert->palette().color(QPalette::Window);
    EXPECT_GT(relativeLuminance(back), 0.5);
    for (QAction* a : insert->actions()) {
        if (a->isSeparator()) continue;
        const QColor glyph = glyphOf(a->icon());
        EXPECT_GE(contrastRatio(glyph, back), 4.5) << qPrintable(a->objectName()) << " " << qPrintable(glyph.name());
    }
}

}  // namespace
}  // namespace skerrow::test
