// The diagram block's two pickers. The template picker: kept 8 px inside its window, opened
// under its anchor, chosen by keyboard, the outside press swallowed, closed with its anchor.
// The accent picker: the hex rules, the sliders by diagram kind and their reports, swatches by
// mouse and keyboard, the outside press closing it and still reaching below, its overlay entry,
// and nothing acting once its owner is gone.

#include "widgets/blocks/diagram/diagram_accent_picker.h"
#include "widgets/blocks/diagram/diagram_template_picker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include "config/s.h"
#include "widgets/editor_kit/layers.h"

namespace skerrow::rich {
namespace {

void settle() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

class PickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(800, 600);
        anchor = new QPushButton(QStringLiteral("anchor"), &window);
        anchor->setGeometry(50, 40, 80, 24);
        below = new QPushButton(QStringLiteral("below"), &window);
        below->setGeometry(600, 500, 100, 30);
        window.show();
        QApplication::setActiveWindow(&window);
        settle();
    }
    ScopedLocalization language{QStringLiteral("en")};
    QWidget window;
    QPushButton* anchor = nullptr;
    QPushButton* below = nullptr;
};

// ---- template picker -------------------------------------------------------------------------

TEST(DiagramTemplatePickerPlacement, StaysEightPixelsInside) {
    const QSize win(1000, 700);
    const std::pair<QPoint, QPoint> table[] = {
        {{100, 100}, {100, 100}}, {{900, 100}, {652, 100}}, {{2, -40}, {8, 8}}, {{100, 650}, {100, 332}}, {{995, 695}, {652, 332}},
    };
    for (const auto& [wished, at] : table)
        EXPECT_EQ(DiagramTemplatePicker::panelRect(wished, win, 500), QRect(at, QSize(340, 360))) << wished.x() << "," << wished.y();
    EXPECT_EQ(DiagramTemplatePicker::panelRect({20, 20}, win, 200).height(), 200);
}

TEST_F(PickerTest, TemplatePickerOpensUnderItsAnchorAndChoosesByKeyboard) {
    QStringList picked;
    QPointer<DiagramTemplatePicker> picker =
        DiagramTemplatePicker::open(anchor, QString(), [&](const diagram::DiagramTemplate& t) { picked << t.id; });
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->panel()->geometry().topLeft(), QPoint(50, 40 + 24 + 4));
    ASSERT_EQ(picker->cards().size(), 21);
    EXPECT_EQ(picker->cards()[0]->accessibleName(), QStringLiteral("Flowchart (Top-Down)"));
    EXPECT_EQ(picker->cards()[7]->accessibleDescription(),
              QStringLiteral("pie title Distribution\n    \"Category A\" : 40\n    \"Category B\" : 30"));
    EXPECT_EQ(picker->background(), QColor(Qt::white));
    EXPECT_TRUE(picker->cards()[0]->hasFocus());
    // Right, Down: the fifth card of a three-wide grid.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_TRUE(picker->cards()[4]->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(picker->cards()[4]->hasFocus()) << "Tab keeps to the cards";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(picked, QStringList{QStringLiteral("state")});
    EXPECT_FALSE(picker);
    EXPECT_TRUE(anchor->hasFocus()) << "the focus goes back to the opener";
}

TEST_F(PickerTest, TemplatePickerSwallowsTheOutsidePressAndEscapeCloses) {
    QSignalSpy belowClicks(below, &QPushButton::clicked);
    int picks = 0;
    QPointer<DiagramTemplatePicker> picker =
        DiagramTemplatePicker::open(anchor, QStringLiteral("#1E1E1E"), [&](const diagram::DiagramTemplate&) { ++picks; });
    EXPECT_EQ(picker->background(), QColor(0x1E, 0x1E, 0x1E));
    // The press goes where the window system sends it: to the topmost widget under it.
    const QPoint at = below->geometry().center();
    QWidget* hit = window.childAt(at);
    ASSERT_EQ(hit, picker.data());
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&window, at));
    settle();
    EXPECT_FALSE(picker);
    EXPECT_EQ(belowClicks.count(), 0) << "the press that closes the picker does nothing else";
    picker = DiagramTemplatePicker::open(anchor, QString(), [&](const diagram::DiagramTemplate&) { ++picks; });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(picker);
    EXPECT_EQ(picks, 0);
}

TEST_F(PickerTest, TemplatePickerClosesWithItsAnchor) {
    int picks = 0;
    QPointer<DiagramTemplatePicker> picker =
        DiagramTemplatePicker::open(anchor, QString(), [&](const diagram::DiagramTemplate&) { ++picks; });
    QAbstractButton* card = picker->cards()[2];
    delete anchor;
    anchor = nullptr;
    if (picker) card->click();  // still there until the deferred delete runs
    settle();
    EXPECT_FALSE(picker);
    EXPECT_EQ(picks, 0);
}

// ---- accent picker -------------------------------------------------------------------------

TEST(DiagramAccentHex, Normalised) {
    const std::pair<const char*, const char*> table[] = {
        {" 3b82f6 ", "#3B82F6"}, {"#abc", "#AABBCC"}, {"ABC", "#AABBCC"}, {"#3B82F6", "#3B82F6"},
        {"#12345", nullptr},     {"#GGGGGG", nullptr}, {"#3B82F6FF", nullptr}, {"", nullptr}, {"#", nullptr},
    };
    for (const auto& [in, out] : table) {
        const std::optional<QString> got = normalizeAccentHex(QString::fromLatin1(in));
        if (out) EXPECT_EQ(got, QString::fromLatin1(out)) << in;
        else EXPECT_FALSE(got.has_value()) << in;
    }
}

TEST(DiagramAccentSliders, EnabledByKind) {
    const char* keys[] = {"layoutFontSize", "layoutNodeSpacing", "layoutRankSpacing", "layoutPadding"};
    const std::pair<const char*, std::array<bool, 4>> table[] = {
        {"", {true, true, true, true}},          {"flowchart", {true, true, true, true}},
        {"sequence", {true, true, true, false}}, {"class", {true, false, false, true}},
        {"pie", {true, false, false, false}},    {"gantt", {true, false, false, true}},
    };
    for (const auto& [kind, applies] : table)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(layoutSliderApplies(QString::fromLatin1(keys[i]), QString::fromLatin1(kind)), applies[size_t(i)])
                << kind << " " << keys[i];
}

struct Reports {
    QStringList accents;
    QList<std::pair<QString, int>> layouts;
    DiagramSurfaceHooks::AccentCallbacks callbacks() {
        return {[this](QString hex) { accents << hex; }, [this](QString key, int v) { layouts.append({key, v}); }};
    }
};

TEST_F(PickerTest, AccentPickerSwatchesHexAndSliders) {
    Reports reports;
    DiagramAccentRequest request{QStringLiteral("#3b82f6"), {}, QStringLiteral("sequence")};
    request.layout.rankSpacing = 80;
    QPointer<DiagramAccentPicker> picker = DiagramAccentPicker::open(anchor, request, reports.callbacks());
    ASSERT_TRUE(picker);
    // The anchor's top-right corner, 230 left and 32 down, held 8 px inside the window.
    EXPECT_EQ(picker->pos(), QPoint(8, 40 + 32));
    EXPECT_EQ(picker->width(), 230);
    ASSERT_EQ(picker->swatches().size(), 12);
    EXPECT_TRUE(picker->swatches()[0]->isChecked()) << "the current accent is marked whatever its case";
    EXPECT_EQ(picker->swatches()[0]->accessibleName(), QStringLiteral("Accent colour #3B82F6"));
    EXPECT_TRUE(picker->swatches()[0]->hasFocus());

    // Keyboard: Tab to the next swatch, Space chooses it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(reports.accents, QStringList{QStringLiteral("#8B5CF6")});
    EXPECT_TRUE(picker->swatches()[1]->isChecked());
    EXPECT_FALSE(picker->swatches()[0]->isChecked());
    EXPECT_EQ(picker->hexField()->text(), QStringLiteral("#8B5CF6"));

    picker->hexField()->setText(QStringLiteral("zz"));
    QTest::keyClick(picker->hexField(), Qt::Key_Return);
    EXPECT_FALSE(picker->errorLabel()->isHidden());
    EXPECT_EQ(picker->errorLabel()->text(), QStringLiteral("Invalid"));
    picker->hexField()->setText(QStringLiteral(" ec4 "));
    picker->submitButton()->click();
    EXPECT_TRUE(picker->errorLabel()->isHidden());
    EXPECT_EQ(picker->hexField()->text(), QStringLiteral("#EECC44"));
    EXPECT_EQ(reports.accents.size(), 2);
    EXPECT_EQ(reports.accents.last(), QStringLiteral("#EECC44"));

    // Sliders: defaults where unset, the given value else; padding does not apply to sequences.
    EXPECT_EQ(picker->slider(QStringLiteral("layoutFontSize"))->value(), 14);
    EXPECT_EQ(picker->slider(QStringLiteral("layoutRankSpacing"))->value(), 80);
    EXPECT_FALSE(picker->slider(QStringLiteral("layoutPadding"))->isEnabled());
    EXPECT_EQ(picker->valueLabel(QStringLiteral("layoutPadding"))->text(), QStringLiteral("N/A"));
    QSlider* font = picker->slider(QStringLiteral("layoutFontSize"));
    font->setSliderDown(true);
    for (int v : {15, 16, 17, 18}) font->setValue(v);
    EXPECT_TRUE(reports.layouts.isEmpty()) << "nothing is reported while dragging";
    EXPECT_EQ(picker->valueLabel(QStringLiteral("layoutFontSize"))->text(), QStringLiteral("18"));
    font->setSliderDown(false);
    EXPECT_EQ(reports.layouts, (QList<std::pair<QString, int>>{{QStringLiteral("layoutFontSize"), 18}}));
    font->setFocus();
    QTest::keyClick(font, Qt::Key_Right);
    EXPECT_EQ(reports.layouts.last(), std::make_pair(QStringLiteral("layoutFontSize"), 19)) << "a key step reports at once";
    EXPECT_TRUE(picker) << "the picker stays open across choices";
}

TEST_F(PickerTest, AccentPickerOutsidePressClosesAndReachesBelow) {
    Reports reports;
    QSignalSpy belowClicks(below, &QPushButton::clicked);
    QPointer<DiagramAccentPicker> picker = DiagramAccentPicker::open(anchor, {QStringLiteral("#3B82F6"), {}, {}}, reports.callbacks());
    QTest::mouseClick(below, Qt::LeftButton);
    settle();
    EXPECT_FALSE(picker);
    EXPECT_EQ(belowClicks.count(), 1);
    EXPECT_TRUE(reports.accents.isEmpty());
}

TEST_F(PickerTest, AccentPickerIsAnOverlayEntryClosedWithItsOwner) {
    QWidget host(&window);
    host.setGeometry(0, 0, 800, 600);
    host.show();
    anchor->setParent(&host);
    anchor->show();
    kit::OverlayHost overlay(&host);
    Reports reports;
    QPointer<DiagramAccentPicker> picker =
        DiagramAccentPicker::open(anchor, {QStringLiteral("#3B82F6"), {}, {}}, reports.callbacks(), {}, &overlay);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->parentWidget(), &host);
    EXPECT_EQ(overlay.count(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(picker);
    EXPECT_EQ(overlay.count(), 0);

    picker = DiagramAccentPicker::open(anchor, {QStringLiteral("#3B82F6"), {}, {}}, reports.callbacks(), {}, &overlay);
    QAbstractButton* swatch = picker->swatches()[3];
    QSlider* font = picker->slider(QStringLiteral("layoutFontSize"));
    delete anchor;
    anchor = nullptr;
    // Until its deferred delete the panel still exists; it must not act for the gone owner.
    if (picker) {
        swatch->click();
        font->setValue(20);
    }
    settle();
    EXPECT_FALSE(picker);
    EXPECT_TRUE(reports.accents.isEmpty());
    EXPECT_TRUE(reports.layouts.isEmpty());
}

}  // namespace
}  // namespace skerrow::rich
