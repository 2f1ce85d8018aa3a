#include "widgets/ink_canvas/ink_canvas_settings_popover.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/ink_canvas/ink_popover.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace skerrow {
namespace {

struct NullStorage : InkCanvasStorage {
    QString schedule(const QString&, const std::optional<QString>& blobId, const QList<InkStroke>&,
                     const QList<InkEntity>&) override {
        return blobId.value_or(QStringLiteral("res_ink_settings"));
    }
};

class InkCanvasSettingsTest : public ::testing::Test {
protected:
    InkCanvasSettingsTest() {
        S::load(QLocale(QLocale::English));
        InkCanvasAttrs a;
        a.width = 2000;
        a.height = 1500;
        a.strokeBlobId = QStringLiteral("res_old");
        state_ = std::make_shared<InkCanvasState>(QStringLiteral("n"), QStringLiteral("b"), a, &storage_);
        QObject::connect(state_.get(), &InkCanvasState::attrsChangeRequested, [this](const InkCanvasAttrs& next) { sent_ << next; });
        window_.resize(800, 900);
        anchor_ = new QWidget(&window_);
        window_.show();
    }
    // The button of the open card whose accessible name is the text (a text ending in "*": a prefix).
    QAbstractButton* named(const QString& name) const {
        for (auto* b : window_.findChildren<QAbstractButton*>()) {
            if (!b->isVisible()) continue;
            const QString n = b->accessibleName();
            if (name.endsWith(QLatin1Char('*')) ? n.startsWith(name.chopped(1)) : n == name) return b;
        }
        return nullptr;
    }
    void press(const QString& name) {
        QAbstractButton* b = named(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        b->click();
        QApplication::processEvents();
    }

    NullStorage storage_;
    std::shared_ptr<InkCanvasState> state_;
    QList<InkCanvasAttrs> sent_;
    QWidget window_;
    QWidget* anchor_ = nullptr;
};

TEST_F(InkCanvasSettingsTest, EachChoiceMergesOnlyItsOwnFieldsIntoTheCurrentAttributes) {
    showInkCanvasSettingsPopover(anchor_, window_.mapToGlobal(QPoint(20, 20)), state_, Qt::white,
                                 {QStringLiteral("line"), QStringLiteral("dashed"), QStringLiteral("#123456")});
    // The drawing saves a new blob while the panel is open: no choice may bring the old id back.
    InkCanvasAttrs saved = state_->attrs();
    saved.strokeBlobId = QStringLiteral("res_new");
    saved.strokeCount = 3;
    state_->setAttrs(saved);
    press(QStringLiteral("Paper Style, Dot Grid"));
    press(QStringLiteral("Grid"));
    ASSERT_EQ(sent_.size(), 1);
    EXPECT_EQ(sent_.last().paperStyle, QStringLiteral("grid"));
    EXPECT_EQ(sent_.last().strokeBlobId, std::optional<QString>(QStringLiteral("res_new")));
    EXPECT_EQ(sent_.last().strokeCount, 3);
    press(QStringLiteral("Paper Style, Grid"));
    press(QStringLiteral("Grid"));  // the current one: nothing is sent
    EXPECT_EQ(sent_.size(), 1);
    press(QStringLiteral("Line spacing, 28 px"));
    press(QStringLiteral("40 px"));
    ASSERT_EQ(sent_.size(), 2);
    EXPECT_DOUBLE_EQ(sent_.last().lineHeight, 40);
    EXPECT_EQ(sent_.last().paperStyle, QStringLiteral("grid"));
    // Grid paper offers snapping to the grid; blank paper neither it nor the line rows.
    auto boxes = window_.findChildren<QCheckBox*>();
    ASSERT_EQ(std::count_if(boxes.begin(), boxes.end(), [](QCheckBox* c) { return c->isVisible(); }), 2);
    press(QStringLiteral("Reset to page style, Copy paper from the current page"));
    ASSERT_EQ(sent_.size(), 3);
    EXPECT_EQ(sent_.last().paperStyle, QStringLiteral("line"));
    EXPECT_EQ(sent_.last().lineStyle, QStringLiteral("dashed"));
    EXPECT_EQ(sent_.last().lineColorHex, QStringLiteral("#123456"));
    EXPECT_DOUBLE_EQ(sent_.last().lineHeight, 28);
    press(QStringLiteral("Line color, #123456"));
    press(QStringLiteral("More colours"));
    press(QStringLiteral("Deep Teal #004D40"));
    EXPECT_EQ(sent_.last().lineColorHex, QStringLiteral("#004D40"));
}

TEST_F(InkCanvasSettingsTest, TheSizePickerSendsOnlyAChangedSize) {
    showInkCanvasSettingsPopover(anchor_, window_.mapToGlobal(QPoint(20, 20)), state_, Qt::white, {});
    press(QStringLiteral("Drawing size, 2000 × 1500"));
    // Landscape: the Sketchpad tile is the current size and sends nothing again.
    ASSERT_NE(named(QStringLiteral("Sketchpad, 2000 × 1500")), nullptr);
    EXPECT_TRUE(named(QStringLiteral("Sketchpad, 2000 × 1500"))->isChecked());
    press(QStringLiteral("Sketchpad, 2000 × 1500"));
    EXPECT_TRUE(sent_.isEmpty());
    showInkSizePopover(anchor_, window_.mapToGlobal(QPoint(20, 20)), state_, Qt::white);
    press(QStringLiteral("A4, 1754 × 1240"));
    ASSERT_EQ(sent_.size(), 1);
    EXPECT_EQ(QSizeF(sent_.last().width, sent_.last().height), QSizeF(1754, 1240));
    EXPECT_EQ(sent_.last().strokeBlobId, std::optional<QString>(QStringLiteral("res_old")));
    // Portrait of a size that matches a preset commits it turned.
    showInkSizePopover(anchor_, window_.mapToGlobal(QPoint(20, 20)), state_, Qt::white);
    press(QStringLiteral("Portrait"));
    EXPECT_EQ(QSizeF(sent_.last().width, sent_.last().height), QSizeF(1240, 1754));
    // Custom sizes are clamped; an empty field sends nothing.
    showInkSizePopover(anchor_, window_.mapToGlobal(QPoint(20, 20)), state_, Qt::white);
    QLineEdit* w = nullptr;
    QLineEdit* h = nullptr;
    for (auto* f : window_.findChildren<QLineEdit*>())
        if (f->isVisible()) (f->accessibleName() == QLatin1String("Width") ? w : h) = f;
    ASSERT_TRUE(w && h);
    h->clear();
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_EQ(sent_.size(), 2);
    w->setText(QStringLiteral("50"));
    h->setText(QStringLiteral("20000"));
    QTest::keyClick(h, Qt::Key_Return);
    ASSERT_EQ(sent_.size(), 3);
    EXPECT_EQ(QSizeF(sent_.last().width, sent_.last().height), QSizeF(200, 10000));
}

}  // namespace
}  // namespace skerrow

namespace skerrow {
namespace {

// Each line-style option shows a 64 × 14 sample of its style in the drawing's line colour (the
// ink at 0.85 when none or a malformed one is set): solid is unbroken along the middle, dashed
// has gaps, and a set colour is the sample's.
TEST_F(InkCanvasSettingsTest, LineStyleOptionsShowSamplesInTheLineColour) {
    struct Case {
        QString lineColorHex;
        QColor want;
    };
    const Case cases[] = {
        {QStringLiteral("#004D40"), QColor(0x00, 0x4D, 0x40)},
        {QString(), QVgetHighContrastInkColor(Qt::white)},
        {QStringLiteral("#zz"), QVgetHighContrastInkColor(Qt::white)},
    };
    for (const Case& c : cases) {
        InkCanvasAttrs a = state_->attrs();
        a.paperStyle = QStringLiteral("line");
        a.lineColorHex = c.lineColorHex;
        state_->setAttrs(a);
        showInkCanvasSettingsPopover(anchor_, window_.mapToGlobal(QPoint(20, 20)), state_, Qt::white, {});
        press(QStringLiteral("Line Style, *"));
        auto sample = [&](const QString& id) {
            auto* b = window_.findChild<QAbstractButton*>(QStringLiteral("inkLineStyle_") + id);
            EXPECT_NE(b, nullptr) << id.toStdString();
            if (!b) return QImage();
            EXPECT_EQ(b->iconSize(), QSize(64, 14));
            return b->icon().pixmap(QSize(64, 14), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        };
        const QImage solid = sample(QStringLiteral("solid"));
        const QImage dashed = sample(QStringLiteral("dashed"));
        ASSERT_EQ(solid.size(), QSize(64, 14));
        int solidInked = 0, dashedInked = 0;
        for (int x = 2; x < 62; ++x) {
            solidInked += qAlpha(solid.pixel(x, 7)) > 100;
            dashedInked += qAlpha(dashed.pixel(x, 7)) > 100;
        }
        EXPECT_EQ(solidInked, 60) << c.lineColorHex.toStdString();
        EXPECT_GT(dashedInked, 10);
        EXPECT_LT(dashedInked, 55) << "a dashed sample has gaps";
        const QColor mid = QColor::fromRgba(solid.pixel(32, 7));
        EXPECT_NEAR(mid.red(), c.want.red(), 12) << c.lineColorHex.toStdString();
        EXPECT_NEAR(mid.green(), c.want.green(), 12);
        EXPECT_NEAR(mid.blue(), c.want.blue(), 12);
        for (InkPopover* pop : window_.findChildren<InkPopover*>()) pop->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(window_.findChildren<InkPopover*>().isEmpty());
    }
}

}  // namespace

// A page opens on its first option; Shift+Tab from there reaches Back, and Space on it returns
// to the main page: the keyboard's one way back (Escape closes the whole panel).
TEST_F(InkCanvasSettingsTest, ShiftTabReachesBackFromAPageAndSpaceReturns) {
    InkCanvasAttrs a = state_->attrs();
    a.paperStyle = QStringLiteral("grid");
    state_->setAttrs(a);
    showInkCanvasSettingsPopover(anchor_, window_.mapToGlobal(QPoint(20, 20)), state_, Qt::white, {});
    for (const QString& row : {QStringLiteral("Paper Style, *"), QStringLiteral("Line Style, *"), QStringLiteral("Line color, *")}) {
        SCOPED_TRACE(row.toStdString());
        press(row);
        QWidget* first = QApplication::focusWidget();
        ASSERT_NE(first, nullptr);
        EXPECT_NE(first->accessibleName(), QStringLiteral("Back")) << "the page opens on its first option";
        QWidget* at = first;
        for (int i = 0; i < 40 && at && at->accessibleName() != QStringLiteral("Back"); ++i) {
            QTest::keyClick(at, Qt::Key_Backtab, Qt::ShiftModifier);
            QApplication::processEvents();
            at = QApplication::focusWidget();
        }
        ASSERT_TRUE(at && at->accessibleName() == QStringLiteral("Back")) << "Shift+Tab never reached Back";
        QTest::keyClick(at, Qt::Key_Space);
        QApplication::processEvents();
        EXPECT_NE(named(QStringLiteral("Drawing size, *")), nullptr) << "Space on Back shows the main page";
        EXPECT_TRUE(sent_.isEmpty()) << "going back changes nothing";
    }
}

}  // namespace skerrow
