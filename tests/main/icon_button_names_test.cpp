#include "home_page_fixture.h"

#include "ui/editor_pane/editor_pane.h"
#include "ui/tag_center/dialogs/icon_selector_dialog.h"
#include "widgets/common/glyph_button_names.h"
#include "widgets/common/modal_overlay.h"

// No button of the main window, of its note pane or of the panels it opens reads out to a
// screen reader as a glyph of the icon font, or as nothing: a table over the buttons found.

namespace {

// The buttons showing now under root that read out empty or with a private-use character.
QStringList badlyNamedButtons(QWidget* root) {
    QStringList bad;
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (!b->isVisible()) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
        const QString name = a ? a->text(QAccessible::Name) : QString();
        if (!name.trimmed().isEmpty() && !holdsPrivateUse(name)) continue;
        QString where = QStringLiteral("%1(%2) \"%3\"")
                            .arg(QString::fromLatin1(b->metaObject()->className()), b->objectName(), name);
        if (QWidget* p = b->parentWidget())
            where +=
                QStringLiteral(" in %1(%2)").arg(QString::fromLatin1(p->metaObject()->className()), p->objectName());
        bad << where;
    }
    return bad;
}

// How many buttons under root show a glyph of the icon font: the table must not be empty.
int glyphButtons(QWidget* root) {
    int n = 0;
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->isVisible() && holdsPrivateUse(b->text())) ++n;
    return n;
}

}  // namespace

// Each language in a fresh profile: the window is built in it.
class IconButtonNamesTest : public HomePageTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(IconButtonNamesTest, NoIconButtonReadsAsItsGlyph) {
    const QString vault = folder(QStringLiteral("Icons"));
    makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha")});
    setLocale(QString::fromLatin1(GetParam()));
    HomePage& home = start();
    ASSERT_TRUE(launchIdle(home));
    ASSERT_TRUE(openTyped(home, vault));
    finish(home.windowNotes().openNote(home.noteModel()->at(0).id));
    ASSERT_TRUE(waitUntil([&] { return home.pane() && home.pane()->isLoaded(); }));
    settle();
    EXPECT_EQ(badlyNamedButtons(window.get()), QStringList()) << "the main window";

    // The note's history: its back and close buttons are glyphs.
    home.pane()->showHistoryDialog();
    ASSERT_TRUE(waitUntil([&] { return window->findChild<ModalOverlay*>() != nullptr; }));
    settle();
    auto* history = window->findChild<ModalOverlay*>();
    EXPECT_GT(glyphButtons(history), 0);
    EXPECT_EQ(badlyNamedButtons(history), QStringList()) << "the history panel";
    history->dismiss();

    // The icon chooser: its close button and its grid of glyphs.
    IconSelectorDialog icons(TagIcon::material(QStringLiteral("work")), window.get());
    icons.show();
    QApplication::processEvents();
    EXPECT_GT(glyphButtons(&icons), 10);
    EXPECT_EQ(badlyNamedButtons(&icons), QStringList()) << "the icon chooser";
    auto* close = icons.findChild<QToolButton*>(QStringLiteral("closeButton"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(close)->text(QAccessible::Name),
              localized(QStringLiteral("Close"), QStringLiteral("关闭")));
    icons.hide();
    setLocale(QStringLiteral("en"));
}

INSTANTIATE_TEST_SUITE_P(Languages, IconButtonNamesTest, ::testing::Values("en", "zh"));
