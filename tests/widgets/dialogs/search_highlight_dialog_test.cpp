#include "config/app_settings.h"
#include "config/s.h"
#include "qstring_printer.h"
#include "utils/color_utils.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/search_highlight_dialog.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;
using W = SearchHighlightModel::Weight;

namespace {

struct Saved {
    std::vector<QString> calls;  // in order: "highlight #RRGGBB", "weights t g b p"
};

class SearchHighlightTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(900, 700);
        window.show();
    }
    SearchHighlightDialog* open(QColor colour = parseHex(QStringLiteral("#FFEB3B")),
                                SearchWeights4 weights = {6, 2, 1.5, 1}) {
        overlay = SearchHighlightDialog::show(
            &window, colour,
            [this](const QColor& c) { saved.calls.push_back(QStringLiteral("highlight ") + colorToHexRgb(c)); },
            [this](double t, double g, double b, double p) {
                saved.calls.push_back(QStringLiteral("weights %1 %2 %3 %4").arg(t).arg(g).arg(b).arg(p));
            },
            weights);
        QApplication::processEvents();
        return qobject_cast<SearchHighlightDialog*>(overlay->panel());
    }
    bool closed() const { return !overlay || overlay->isDismissed(); }

    ScopedLocalization en{QStringLiteral("en")};
    QWidget window;
    QPointer<ModalOverlay> overlay;
    Saved saved;
};

}  // namespace

TEST(SearchHighlightModel, WeightsSnapToHalfStepsWithinTheirRangesAndZeroIsKept) {
    struct Case {
        W which;
        double in, out;
    };
    const Case cases[] = {{W::title, 0, 0},     {W::tag, 0, 0},     {W::body, 0, 0},   {W::pin, 0, 0},
                          {W::title, 8, 8},     {W::title, 9, 8},   {W::pin, 2, 2},    {W::pin, 3, 2},
                          {W::body, 2.3, 2.5},  {W::tag, -1, 0},    {W::pin, 0.74, 0.5}};
    for (const Case& c : cases) {
        SearchHighlightModel m(QColor(Qt::yellow), {});
        m.setWeight(c.which, c.in);
        EXPECT_DOUBLE_EQ(m.weight(c.which), c.out) << int(c.which) << " " << c.in;
    }
}

TEST(SearchHighlightModel, SelectionComparesArgbAndAColourOutsideThePaletteSelectsNone) {
    EXPECT_EQ(SearchHighlightModel(parseHex(QStringLiteral("#c8e6c9")), {}).selectedIndex(), 3);
    EXPECT_EQ(SearchHighlightModel(parseHex(QStringLiteral("#123456")), {}).selectedIndex(), -1);
    // Same RGB, other alpha: not the same colour.
    EXPECT_EQ(SearchHighlightModel(QColor::fromRgba(0x80FFEB3B), {}).selectedIndex(), -1);
    SearchHighlightModel m(parseHex(QStringLiteral("#123456")), {});
    m.pick(7);
    EXPECT_EQ(colorToHexRgb(m.highlight()), QStringLiteral("#80CBC4"));
    m.resetWeights();
    EXPECT_EQ(colorToHexRgb(m.highlight()), QStringLiteral("#80CBC4"));  // reset keeps the colour
}

TEST_F(SearchHighlightTest, CancelAndCloseAfterChangesStoreNothing) {
    for (const char* button : {"searchHighlightCancel", "searchHighlightClose"}) {
        SearchHighlightDialog* d = open();
        d->slider(W::title)->setValue(0);
        QTest::mouseClick(d->chip(3), Qt::LeftButton);
        EXPECT_EQ(colorToHexRgb(d->model().highlight()), QStringLiteral("#C8E6C9"));
        QTest::mouseClick(d->findChild<QToolButton*>(QString::fromLatin1(button)), Qt::LeftButton);
        EXPECT_TRUE(closed()) << button;
        EXPECT_TRUE(saved.calls.empty()) << button;
    }
    // Reset then Cancel changes nothing either.
    SearchHighlightDialog* d = open();
    QTest::mouseClick(d->findChild<QToolButton*>(QStringLiteral("searchWeightsReset")), Qt::LeftButton);
    EXPECT_EQ(d->valueLabel(W::title)->text(), QStringLiteral("5.0"));
    QTest::mouseClick(d->findChild<QToolButton*>(QStringLiteral("searchHighlightCancel")), Qt::LeftButton);
    EXPECT_TRUE(saved.calls.empty());
}

TEST_F(SearchHighlightTest, SaveHandsColourThenWeightsAndCloses) {
    struct Case {
        const char* name;
        std::function<void(SearchHighlightDialog*)> act;
        std::vector<QString> calls;
    };
    const Case cases[] = {
        {"reset keeps the picked colour",
         [](SearchHighlightDialog* d) {
             QTest::mouseClick(d->chip(3), Qt::LeftButton);
             QTest::mouseClick(d->findChild<QToolButton*>(QStringLiteral("searchWeightsReset")), Qt::LeftButton);
         },
         {QStringLiteral("highlight #C8E6C9"), QStringLiteral("weights 5 3 1 0.5")}},
        {"every weight at 0",
         [](SearchHighlightDialog* d) {
             for (W w : {W::title, W::tag, W::body, W::pin}) d->slider(w)->setValue(0);
         },
         {QStringLiteral("highlight #FFEB3B"), QStringLiteral("weights 0 0 0 0")}},
        {"sliders by the keyboard, in half steps",
         [](SearchHighlightDialog* d) {
             d->slider(W::title)->setFocus();
             QTest::keyClick(d->slider(W::title), Qt::Key_End);
             QTest::keyClick(d->slider(W::pin), Qt::Key_Left);
         },
         {QStringLiteral("highlight #FFEB3B"), QStringLiteral("weights 8 2 1.5 0.5")}},
    };
    for (const Case& c : cases) {
        saved.calls.clear();
        SearchHighlightDialog* d = open();
        c.act(d);
        QTest::mouseClick(d->findChild<QToolButton*>(QStringLiteral("searchHighlightSave")), Qt::LeftButton);
        EXPECT_EQ(saved.calls, c.calls) << c.name;
        EXPECT_TRUE(closed()) << c.name;
    }
}

TEST_F(SearchHighlightTest, OpensAtTheSettingsValuesAndShowsThemWithOneDecimal) {
    // A settings file without "weights" gives the defaults.
    const AppSettings missing = AppSettings::fromJson(json::Object{});
    SearchHighlightDialog* d = open(parseHex(QStringLiteral("#ABCDEF")),
                                    {missing.searchWeightTitle, missing.searchWeightTag, missing.searchWeightBody,
                                     missing.searchWeightPin});
    EXPECT_EQ(d->model().weights(), SearchWeights4{});
    const std::pair<W, const char*> shown[] = {{W::title, "5.0"}, {W::tag, "3.0"}, {W::body, "1.0"}, {W::pin, "0.5"}};
    for (auto [w, text] : shown) EXPECT_EQ(d->valueLabel(w)->text(), QString::fromLatin1(text));
    EXPECT_EQ(d->slider(W::title)->maximum(), 16);
    EXPECT_EQ(d->slider(W::pin)->maximum(), 4);
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(d->chip(i)->isChecked()) << i;  // #ABCDEF is not in the palette
}

TEST_F(SearchHighlightTest, FullWindowBelow600AndACentredCardFrom600) {
    for (auto [width, full] : {std::pair{599, true}, std::pair{600, false}}) {
        window.resize(width, 700);
        SearchHighlightDialog* d = open();
        overlay->resize(window.size());
        overlay->updatePlacement();
        const QRect r = d->geometry();
        if (full) {
            EXPECT_EQ(r, QRect(QPoint(0, 0), window.size())) << width;
        } else {
            EXPECT_LE(r.width(), 420) << width;
            EXPECT_LE(r.height(), 560) << width;
            EXPECT_GE(r.left(), 40) << width;
            EXPECT_EQ(r.center().x(), QRect(QPoint(0, 0), window.size()).center().x()) << width;
        }
        overlay->dismiss();
    }
}

TEST_F(SearchHighlightTest, EveryControlIsNamedInBothLanguages) {
    for (const char* lang : {"en", "zh"}) {
        ScopedLocalization l{QString::fromLatin1(lang)};
        SearchHighlightDialog* d = open();
        for (QWidget* w : d->findChildren<QWidget*>()) {
            if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QSlider*>(w)) continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            ASSERT_TRUE(a);
            EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << lang << " " << w->objectName().toStdString();
        }
        if (QString::fromLatin1(lang) == QLatin1String("zh")) {
            EXPECT_EQ(d->chip(3)->toolTip(), QStringLiteral("薄荷绿"));
        } else {
            EXPECT_EQ(d->chip(3)->toolTip(), QStringLiteral("Mint"));
        }
        overlay->dismiss();
    }
}
