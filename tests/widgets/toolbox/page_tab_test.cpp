// The toolbox's style tab: segments by Ctrl+digit (a key that changes nothing passes on), the
// segment bar's labels only in wide cells, swatches that store their listed text, a colour
// picker closed without a choice, the page layout only in the modern layout, and every
// control named in both languages.

#include "widgets/toolbox/tabs/page_tab/page_tab.h"
#include "config/s.h"
#include "widgets/common/modal_overlay.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

using namespace skerrow;

namespace {

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Counts the digit keys that reach it from the tab (the modifier presses aside).
class KeyParent : public QWidget {
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9) ++keys;
        e->accept();
    }
};

struct Fixture {
    KeyParent parent;
    PageTab* tab = nullptr;
    std::vector<PageStyleWrite> writes;

    explicit Fixture(QString layoutMode = QStringLiteral("modern"), QString paper = QStringLiteral("#FFFFFF"),
                     bool canNote = true) {
        PageTab::Inputs in;
        in.model.global.paperColorHex = paper;
        in.model.global.paperStyle = QStringLiteral("blank");
        in.model.global.lineColorHex = QStringLiteral("#E0E0E0");
        in.model.global.lineStyle = QStringLiteral("solid");
        in.model.global.fontColorHex = QStringLiteral("#333333");
        in.model.global.textAlign = QStringLiteral("left");
        in.model.global.pageSizeMode = QStringLiteral("fixed");
        in.model.global.pagePaperPreset = QStringLiteral("A4");
        in.model.global.pageOrientation = QStringLiteral("portrait");
        in.model.layoutMode = layoutMode;
        in.model.canWriteNote = canNote;
        in.model.canWriteKind = true;
        in.model.chinese = localized(QStringLiteral("en"), QStringLiteral("zh")) == QLatin1String("zh");
        in.model.defaultFontName = localized(QStringLiteral("System Default"), QStringLiteral("系统默认"));
        in.write = [this](const PageStyleWrite& w) { writes.push_back(w); };
        tab = new PageTab(std::move(in), &parent);
        parent.resize(380, 800);
        tab->resize(380, 800);
        parent.show();
        tab->setFocus();
        settle();
    }
    QWidget* find(const QString& name) const { return tab->findChild<QWidget*>(name); }
    void click(const QString& name) {
        auto* b = tab->findChild<QAbstractButton*>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        b->click();
        settle();
    }
};

}  // namespace

TEST(PageTab, ControlDigitsSelectSegmentsAndAnUnchangedOnePassesOn) {
    ScopedLocalization en(QStringLiteral("en"));
    Fixture f;
    EXPECT_EQ(f.tab->segment(), 0);
    QTest::keyClick(f.tab, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(f.tab->segment(), 2);
    EXPECT_EQ(f.parent.keys, 0);
    ASSERT_NE(f.find(QStringLiteral("pageTabContent2")), nullptr);
    QTest::keyClick(f.tab, Qt::Key_3, Qt::ControlModifier);  // the same segment: not taken
    EXPECT_EQ(f.parent.keys, 1);
    QTest::keyClick(f.tab, Qt::Key_5);  // no Control
    EXPECT_EQ(f.tab->segment(), 2);
    EXPECT_EQ(f.parent.keys, 2);
    QTest::keyClick(f.tab, Qt::Key_5, Qt::ControlModifier | Qt::KeypadModifier);  // keypad digits are not shortcuts
    EXPECT_EQ(f.tab->segment(), 2);
    QTest::keyClick(f.tab, Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(f.tab->segment(), 4);
}

TEST(PageTab, SegmentLabelsOnlyInCellsOf88PxOrMore) {
    ScopedLocalization en(QStringLiteral("en"));
    Fixture f;
    f.tab->resize(300, 800);  // 60 px cells
    settle();
    ASSERT_LT(f.tab->segmentButton(0)->width(), PageTab::kLabelMinWidth);
    EXPECT_EQ(f.tab->segmentButton(0)->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(f.tab->segmentButton(0)->toolTip(), QStringLiteral("Presets"));
    f.tab->resize(600, 800);
    settle();
    ASSERT_GE(f.tab->segmentButton(0)->width(), PageTab::kLabelMinWidth);
    EXPECT_EQ(f.tab->segmentButton(0)->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
}

TEST(PageTab, SwatchesStoreTheirListedTextAndADismissedPickerPushesNothing) {
    ScopedLocalization en(QStringLiteral("en"));
    Fixture f(QStringLiteral("modern"), QStringLiteral("#faf3e0"));
    f.tab->selectSegment(2);
    settle();
    f.click(QStringLiteral("swatch_FAF3E0"));
    ASSERT_EQ(f.writes.size(), 1u);
    ASSERT_TRUE(f.writes[0].override);
    EXPECT_EQ(f.writes[0].override->paperColorHex, QStringLiteral("#FAF3E0"));

    f.writes.clear();
    auto* more = f.tab->findChildren<QAbstractButton*>(QStringLiteral("swatchMore")).value(0);
    ASSERT_NE(more, nullptr);
    more->click();
    settle();
    ModalOverlay* overlay = nullptr;
    for (ModalOverlay* o : f.parent.window()->findChildren<ModalOverlay*>())
        if (o->isVisible()) overlay = o;
    ASSERT_NE(overlay, nullptr);
    overlay->dismiss();
    settle();
    EXPECT_TRUE(f.writes.empty());
}

TEST(PageTab, ThePageLayoutSectionOnlyInTheModernLayout) {
    ScopedLocalization en(QStringLiteral("en"));
    Fixture modern;
    modern.tab->selectSegment(2);
    settle();
    EXPECT_NE(modern.find(QStringLiteral("pageLayoutSection")), nullptr);
    EXPECT_NE(modern.find(QStringLiteral("paperPresetBox")), nullptr);  // fixed page: its paper size
    Fixture classic(QStringLiteral("classic"));
    classic.tab->selectSegment(2);
    settle();
    EXPECT_EQ(classic.find(QStringLiteral("pageLayoutSection")), nullptr);
    classic.tab->selectSegment(1);
    settle();
    EXPECT_EQ(classic.find(QStringLiteral("headerStyle_classic")), nullptr);  // no header styles either
}

TEST(PageTab, AtGlobalScopeTheDecorationControlsAreDisabled) {
    ScopedLocalization en(QStringLiteral("en"));
    Fixture f(QStringLiteral("modern"), QStringLiteral("#FFFFFF"), false);
    f.tab->selectSegment(4);
    settle();
    EXPECT_FALSE(f.find(QStringLiteral("showDecorationsSwitch"))->isEnabled());
    EXPECT_FALSE(f.find(QStringLiteral("density_normal"))->isEnabled());
    EXPECT_NE(f.find(QStringLiteral("decorationGlobalHint")), nullptr);
    f.click(QStringLiteral("pack_builtin.tape"));
    ASSERT_EQ(f.writes.size(), 1u);
    EXPECT_EQ(f.writes[0].target, PageStyleWrite::Target::globalStyle);
    EXPECT_TRUE(f.writes[0].global.favoritePackIds.contains(QStringLiteral("builtin.tape")));
}

TEST(PageTab, EveryControlIsNamedInBothLanguages) {
    for (const char* lang : {"en", "zh"}) {
        ScopedLocalization l(QString::fromLatin1(lang));
        Fixture f;
        const QString note = f.tab->scopeButton(StyleScope::note)->text();
        EXPECT_EQ(note, QString::fromLatin1(lang) == QLatin1String("zh") ? QStringLiteral("本篇")
                                                                         : QStringLiteral("This Note"));
        for (int s = 0; s < PageTab::kSegments; ++s) {
            f.tab->selectSegment(s);
            settle();
            for (QWidget* w : f.tab->findChildren<QWidget*>()) {
                const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                                     qobject_cast<QSlider*>(w) || qobject_cast<QLineEdit*>(w);
                if (!control || !w->isVisibleTo(f.tab) || qobject_cast<QComboBox*>(w->parentWidget())) continue;
                if (w->parentWidget() && qobject_cast<QAbstractButton*>(w->parentWidget())) continue;
                // What the accessibility tree reads: the name, else a button's text.
                QString name = w->accessibleName();
                if (name.isEmpty())
                    if (auto* b = qobject_cast<QAbstractButton*>(w)) name = b->text();
                EXPECT_FALSE(name.trimmed().isEmpty())
                    << lang << " segment " << s << " " << w->metaObject()->className() << " "
                    << w->objectName().toStdString();
            }
        }
    }
}

// The font picker by keyboard alone: Space opens it with the keyboard in its search, the
// typed text filters the list, Down and Enter choose a font, which goes out as one write and
// closes the picker; Escape closes it choosing nothing.
TEST(PageTab, TheFontPickerIsSearchedAndChosenByKeyboard) {
    ScopedLocalization en(QStringLiteral("en"));
    Fixture f;
    f.parent.activateWindow();
    QTest::keyClick(f.tab, Qt::Key_4, Qt::ControlModifier);
    settle();
    auto* header = f.tab->findChild<QToolButton*>(QStringLiteral("fontPickerHeader"));
    ASSERT_NE(header, nullptr);
    header->setFocus();
    QTest::keyClick(header, Qt::Key_Space);
    settle();
    auto* search = f.tab->findChild<QLineEdit*>(QStringLiteral("fontSearch"));
    auto* list = f.tab->findChild<QListWidget*>(QStringLiteral("fontList"));
    ASSERT_NE(search, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(search->isVisibleTo(f.tab));
    EXPECT_TRUE(search->hasFocus());

    QTest::keyClicks(search, QStringLiteral("noto"));
    settle();
    QStringList fonts;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->flags() & Qt::ItemIsEnabled) fonts << list->item(i)->data(Qt::UserRole).toString();
    EXPECT_EQ(fonts, (QStringList{"Noto Sans CJK SC", "Noto Serif CJK SC", "Noto Sans CJK JP", "Noto Serif CJK JP",
                                  "Noto Sans CJK KR", "Noto Serif CJK KR", "Noto Sans"}));
    EXPECT_TRUE(f.writes.empty());

    QTest::keyClick(search, Qt::Key_Down);
    EXPECT_TRUE(list->hasFocus());
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    settle();
    ASSERT_EQ(f.writes.size(), 1u);
    ASSERT_TRUE(f.writes[0].override);
    EXPECT_EQ(f.writes[0].override->fontFamily, QStringLiteral("Noto Serif CJK SC"));
    EXPECT_EQ(f.tab->model().values().selectedFont, QStringLiteral("Noto Serif CJK SC"));
    // Rebuilt with the picker closed and the keyboard on its header.
    header = f.tab->findChild<QToolButton*>(QStringLiteral("fontPickerHeader"));
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->hasFocus());
    EXPECT_FALSE(f.tab->findChild<QLineEdit*>(QStringLiteral("fontSearch"))->isVisibleTo(f.tab));

    // Enter in the search takes the first match; Escape closes without a choice.
    QTest::keyClick(header, Qt::Key_Space);
    settle();
    search = f.tab->findChild<QLineEdit*>(QStringLiteral("fontSearch"));
    QTest::keyClicks(search, QStringLiteral("zzz"));
    settle();
    QTest::keyClick(search, Qt::Key_Return);
    settle();
    EXPECT_EQ(f.writes.size(), 1u);  // nothing matched: nothing chosen
    QTest::keyClick(search, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(search->isVisibleTo(f.tab));
    EXPECT_EQ(f.writes.size(), 1u);
    EXPECT_EQ(f.parent.keys, 0);
    QTest::keyClick(header, Qt::Key_Space);
    settle();
    search = f.tab->findChild<QLineEdit*>(QStringLiteral("fontSearch"));
    EXPECT_TRUE(search->text().isEmpty());  // the search starts empty again
    QTest::keyClicks(search, QStringLiteral("georgia"));
    QTest::keyClick(search, Qt::Key_Enter);
    settle();
    ASSERT_EQ(f.writes.size(), 2u);
    EXPECT_EQ(f.writes[1].override->fontFamily, QStringLiteral("Georgia"));
}

// A change of segment lays the old segment's picture over the new one, fading out over 200 ms
// and then gone; an edit's rebuild of the same segment does not fade.
TEST(PageTab, AnotherSegmentCrossFadesInOver200Ms) {
    ScopedLocalization en(QStringLiteral("en"));
    Fixture f;
    EXPECT_EQ(f.tab->findChild<QWidget*>(QStringLiteral("pageTabFade")), nullptr);
    QTest::keyClick(f.tab, Qt::Key_3, Qt::ControlModifier);
    QWidget* fade = f.tab->findChild<QWidget*>(QStringLiteral("pageTabFade"));
    ASSERT_NE(fade, nullptr);
    EXPECT_TRUE(fade->isVisible());
    EXPECT_TRUE(fade->testAttribute(Qt::WA_TransparentForMouseEvents));
    auto* animation = fade->findChild<QVariantAnimation*>(QStringLiteral("pageTabFadeAnimation"));
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->duration(), PageTab::kFadeMs);
    EXPECT_EQ(animation->duration(), 200);
    // The new segment is in place under it from the first moment.
    EXPECT_NE(f.find(QStringLiteral("pageTabContent2")), nullptr);
    QTest::qWait(PageTab::kFadeMs + 150);
    settle();
    EXPECT_EQ(f.tab->findChild<QWidget*>(QStringLiteral("pageTabFade")), nullptr);

    f.click(QStringLiteral("swatch_FAF3E0"));  // an edit: rebuilt in place
    EXPECT_EQ(f.tab->findChild<QWidget*>(QStringLiteral("pageTabFade")), nullptr);
}

// A clicked control is rebuilt with the edit: the keyboard stays in the tab (on the control of
// the same name), so the next Ctrl+digit still changes the segment.
TEST(PageTab, TheKeyboardStaysInTheTabAcrossAnEditsRebuild) {
    ScopedLocalization en(QStringLiteral("en"));
    Fixture f;
    f.parent.activateWindow();
    f.tab->selectSegment(2);
    settle();
    auto* fixedCard = f.tab->findChild<QAbstractButton*>(QStringLiteral("pageMode_fixed"));
    ASSERT_NE(fixedCard, nullptr);
    fixedCard->setFocus();
    fixedCard->click();
    settle();
    ASSERT_EQ(f.writes.size(), 1u);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), QStringLiteral("pageMode_fixed"));
    EXPECT_NE(focused, fixedCard);  // the rebuilt card
    QTest::keyClick(focused, Qt::Key_4, Qt::ControlModifier);
    settle();
    EXPECT_EQ(f.tab->segment(), 3);
    EXPECT_EQ(f.parent.keys, 0);
}
