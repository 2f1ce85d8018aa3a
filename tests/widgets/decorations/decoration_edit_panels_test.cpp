// The stamp, photo and colour panels on their own: what each control reports (live change,
// commit, cancel, pick, preview), driven by keys and clicks, on light and dark paper.

#include "widgets/decorations/decoration_color_swatch_panel.h"
#include "widgets/decorations/decoration_edit_panels.h"

#include "config/s.h"
#include "widgets/color_swatch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

QString show(const StampPanelValues& v) {
    QStringList parts;
    if (v.text) parts << QStringLiteral("text=") + *v.text;
    if (v.shape) parts << QStringLiteral("shape=") + *v.shape;
    if (v.font) parts << QStringLiteral("font=") + *v.font;
    if (v.pos) parts << QStringLiteral("pos=") + *v.pos;
    return parts.join(QLatin1Char(' '));
}

QString show(const PolaroidPanelValues& v) {
    QStringList parts;
    if (v.caption) parts << QStringLiteral("caption=") + *v.caption;
    if (v.frameOn) parts << QStringLiteral("frame=") + (*v.frameOn ? QStringLiteral("on") : QStringLiteral("off"));
    if (v.filter) parts << QStringLiteral("filter=") + *v.filter;
    return parts.join(QLatin1Char(' '));
}

class PanelTest : public ::testing::Test {
protected:
    std::unique_ptr<StampEditPanel> stamp(StampEditPanel::Inputs in) {
        in.onCommit = [this](const StampPanelValues& v) { log << QStringLiteral("commit ") + show(v); };
        in.onLiveChange = [this](const StampPanelValues& v) { log << QStringLiteral("live ") + show(v); };
        in.onCancel = [this] { log << QStringLiteral("cancel"); };
        auto p = std::make_unique<StampEditPanel>(std::move(in));
        p->show();
        p->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(p.get()));
        return p;
    }
    std::unique_ptr<PolaroidEditPanel> photo(PolaroidEditPanel::Inputs in) {
        in.onCommit = [this](const PolaroidPanelValues& v) { log << QStringLiteral("commit ") + show(v); };
        in.onLiveChange = [this](const PolaroidPanelValues& v) { log << QStringLiteral("live ") + show(v); };
        in.onCancel = [this] { log << QStringLiteral("cancel"); };
        auto p = std::make_unique<PolaroidEditPanel>(std::move(in));
        p->show();
        p->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(p.get()));
        return p;
    }
    static bool selected(QAbstractButton* chip) { return !chip->accessibleDescription().isEmpty(); }

    ScopedLocalization english{QStringLiteral("en")};
    QStringList log;
};

// Typing is tried at once and stored only on Enter; a chip pick reports its live change and
// one commit that carries the text typed so far.
TEST_F(PanelTest, StampTypingIsLiveUntilEnterAndEachPickCommitsWithTheText) {
    auto p = stamp({.paperColorHex = QStringLiteral("#FFFFFF"), .text = QStringLiteral("DONE")});
    QLineEdit* text = p->textField();
    QTRY_VERIFY(text->hasFocus());
    EXPECT_EQ(text->cursorPosition(), 4) << "the caret starts at the end";
    text->selectAll();
    QTest::keyClicks(text, QStringLiteral("ok"));
    EXPECT_EQ(log, (QStringList{"live text=o", "live text=ok"}));
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(log.last(), QStringLiteral("commit text=ok"));
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(log.size(), 3) << "an unchanged text commits nothing";

    QTest::keyClicks(text, QStringLiteral("!"));
    log.clear();
    QTest::mouseClick(p->fontChip(QStringLiteral("serif")), Qt::LeftButton);
    EXPECT_EQ(log, (QStringList{"live font=serif", "commit text=ok! font=serif"}));
    log.clear();
    QTest::mouseClick(p->fontChip(QStringLiteral("serif")), Qt::LeftButton);
    QTest::mouseClick(p->shapeChip(QStringLiteral("circle")), Qt::LeftButton);
    EXPECT_TRUE(log.isEmpty()) << "the value already chosen reports nothing";
    // By keyboard: Space and Enter pick the focused chip.
    p->shapeChip(QStringLiteral("shield"))->setFocus();
    QTest::keyClick(p->shapeChip(QStringLiteral("shield")), Qt::Key_Return);
    EXPECT_EQ(log, (QStringList{"live shape=shield", "commit text=ok! shape=shield"}));
}

// Off a circle the edge position is refused and "center" shows, while the stored choice stays
// for the circle's return; defaults are circle, condensed and arc.
TEST_F(PanelTest, StampPositionFollowsTheShape) {
    auto p = stamp({.paperColorHex = QStringLiteral("#FFFFFF")});
    EXPECT_EQ(p->shape(), QStringLiteral("circle"));
    EXPECT_EQ(p->font(), QStringLiteral("condensed"));
    EXPECT_EQ(p->effectivePos(), QStringLiteral("arc"));
    EXPECT_TRUE(selected(p->posChip(QStringLiteral("arc"))));
    QTest::mouseClick(p->shapeChip(QStringLiteral("hexagon")), Qt::LeftButton);
    EXPECT_TRUE(selected(p->posChip(QStringLiteral("center"))));
    EXPECT_FALSE(selected(p->posChip(QStringLiteral("arc"))));
    EXPECT_EQ(p->posChip(QStringLiteral("arc"))->toolTip(), QStringLiteral("Along the edge fits a circle only"));
    log.clear();
    QTest::mouseClick(p->posChip(QStringLiteral("arc")), Qt::LeftButton);
    EXPECT_TRUE(log.isEmpty()) << "a disabled chip does nothing";
    QTest::mouseClick(p->shapeChip(QStringLiteral("circle")), Qt::LeftButton);
    EXPECT_EQ(log, (QStringList{"live shape=circle", "commit text= shape=circle"})) << "no position commit";
    EXPECT_TRUE(selected(p->posChip(QStringLiteral("arc"))));

    auto hex = stamp({.paperColorHex = QStringLiteral("#FFFFFF"), .shape = QStringLiteral("hexagon"), .textPos = QStringLiteral("arc")});
    EXPECT_EQ(hex->effectivePos(), QStringLiteral("center"));
    EXPECT_EQ(hex->pos(), QStringLiteral("arc"));
}

// The text holds 24 letters; Escape cancels once and nothing is reported after it, not even
// by finishing; without Escape, finishing keeps the typed text.
TEST_F(PanelTest, StampEscapeCancelsOnceAndFinishKeepsPendingText) {
    auto p = stamp({.paperColorHex = QStringLiteral("#FFFFFF")});
    QLineEdit* text = p->textField();
    QTRY_VERIFY(text->hasFocus());
    QTest::keyClicks(text, QString(25, QLatin1Char('A')));
    EXPECT_EQ(text->text().size(), StampEditPanel::kMaxText);
    log.clear();
    p->finish();
    EXPECT_EQ(log, (QStringList{QStringLiteral("commit text=") + QString(24, QLatin1Char('A'))}));

    auto q = stamp({.paperColorHex = QStringLiteral("#FFFFFF")});
    QTRY_VERIFY(q->textField()->hasFocus());
    QTest::keyClicks(q->textField(), QStringLiteral("NO"));
    log.clear();
    QTest::keyClick(q->textField(), Qt::Key_Escape);
    QTest::keyClick(q->textField(), Qt::Key_Escape);
    QTest::keyClicks(q->textField(), QStringLiteral("X"));
    QTest::mouseClick(q->shapeChip(QStringLiteral("oval")), Qt::LeftButton);
    q->finish();
    EXPECT_EQ(log, QStringList{QStringLiteral("cancel")});
}

// The frame hides the caption without touching it; a filter pick commits an unsaved caption
// with it; the caption holds 28 letters.
TEST_F(PanelTest, PolaroidFrameFilterAndCaption) {
    auto p = photo({.paperColorHex = QStringLiteral("#FFFFFF"), .caption = QStringLiteral("Beach"), .frameOn = true});
    EXPECT_EQ(p->filter(), QStringLiteral("none"));
    EXPECT_TRUE(selected(p->filterChip(QStringLiteral("none"))));
    QTRY_VERIFY(p->captionField()->hasFocus());
    QTest::keyClicks(p->captionField(), QStringLiteral("!"));
    QTest::mouseClick(p->filterChip(QStringLiteral("sepia")), Qt::LeftButton);
    EXPECT_EQ(log, (QStringList{"live caption=Beach!", "live filter=sepia", "commit caption=Beach! filter=sepia"}));
    EXPECT_EQ(p->filterChip(QStringLiteral("sepia"))->toolTip(), QStringLiteral("Vintage"));
    log.clear();
    QTest::mouseClick(p->frameChip(false), Qt::LeftButton);
    EXPECT_EQ(log, (QStringList{"live frame=off", "commit caption=Beach! frame=off"}));
    EXPECT_FALSE(p->captionField()->isVisibleTo(p.get())) << "no caption without a frame";
    EXPECT_EQ(p->captionField()->text(), QStringLiteral("Beach!"));
    QTest::mouseClick(p->frameChip(true), Qt::LeftButton);
    EXPECT_TRUE(p->captionField()->isVisibleTo(p.get()));
    p->captionField()->setFocus();
    QTest::keyClicks(p->captionField(), QString(40, QLatin1Char('x')));
    EXPECT_EQ(p->captionField()->text().size(), PolaroidEditPanel::kMaxCaption);
    log.clear();
    QTest::keyClick(p->captionField(), Qt::Key_Escape);
    p->finish();
    EXPECT_EQ(log, QStringList{QStringLiteral("cancel")});
}

// The panels draw in the page's ink: a dark paper gives a light text.
TEST_F(PanelTest, PanelsTakeTheInkOfTheirPaper) {
    const struct {
        const char* paper;
        bool lightInk;
    } cases[] = {{"#FFFFFF", false}, {"#1E1E1E", true}};
    for (const auto& c : cases) {
        auto s = stamp({.paperColorHex = QString::fromLatin1(c.paper)});
        const QImage shot = s->grab().toImage();
        EXPECT_EQ(shot.pixelColor(2, 2).lightnessF() > 0.5, !c.lightInk) << c.paper << ": the card is the paper";
        EXPECT_EQ(s->textField()->styleSheet().contains(QStringLiteral("rgba(255,255,255")), c.lightInk) << c.paper;
    }
}

// The colour panel: the clear swatch and 24 colours, marks by upper-case "#RRGGBB", a sticky
// note's Background / Text switch with its fallback to the tint, the preview of the swatch
// under the keyboard, and a pick in the active purpose.
TEST_F(PanelTest, ColorPanelMarksPreviewsAndPicks) {
    QList<std::optional<DecorationColorPickResult>> previews;
    QList<DecorationColorPickResult> picks;
    const auto panel = [&](DecorationColorPurpose purpose, QString tint, QString bg = {}, QString text = {}) {
        DecorationColorSwatchPanel::Inputs in;
        in.paperColorHex = QStringLiteral("#FFFFFF");
        in.colorPurpose = purpose;
        in.tintColorHex = std::move(tint);
        in.bgColorHex = std::move(bg);
        in.textColorHex = std::move(text);
        in.onPick = [&](DecorationColorPickResult r) { picks << r; };
        in.onPreview = [&](std::optional<DecorationColorPickResult> r) { previews << r; };
        auto p = std::make_unique<DecorationColorSwatchPanel>(std::move(in));
        p->show();
        p->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(p.get()));
        return p;
    };
    const auto marked = [](const DecorationColorSwatchPanel& p) {
        for (int i = 0; i < p.swatches().size(); ++i)
            if (p.swatches()[i]->isMarked()) return i;
        return -1;
    };
    const struct {
        const char* tint;
        int marked;
    } marks[] = {{"", 0}, {"#e53935", 5}, {"#E53935", 5}, {"E53935", -1}, {"#FFE53935", -1}, {"#123456", -1}};
    for (const auto& m : marks) {
        auto p = panel(DecorationColorPurpose::stickerTint, QString::fromLatin1(m.tint));
        EXPECT_EQ(p->swatches().size(), 25);
        EXPECT_EQ(marked(*p), m.marked) << m.tint;
        EXPECT_EQ(p->height(), 244);
        EXPECT_EQ(p->purposeButton(DecorationColorPurpose::stickyBg), nullptr) << "no switch for a sticker";
    }

    auto sticky = panel(DecorationColorPurpose::stickyBg, QStringLiteral("#FFEB3B"), QString(), QStringLiteral("#111111"));
    EXPECT_EQ(sticky->height(), 290);
    EXPECT_TRUE(sticky->purposeButton(DecorationColorPurpose::stickyBg)->isChecked());
    EXPECT_EQ(marked(*sticky), 10) << "no background of its own: the tint";
    QTest::mouseClick(sticky->purposeButton(DecorationColorPurpose::stickyText), Qt::LeftButton);
    EXPECT_EQ(sticky->activePurpose(), DecorationColorPurpose::stickyText);
    EXPECT_EQ(marked(*sticky), 1);
    ColorSwatch* start = sticky->swatches()[1];
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Right);
    QTest::keyClick(sticky->swatches()[2], Qt::Key_Down);
    ASSERT_TRUE(sticky->swatches()[7]->hasFocus());
    ASSERT_GE(previews.size(), 3);
    ASSERT_TRUE(previews.last().has_value());
    EXPECT_EQ(previews.last()->hex, QStringLiteral("#FF5722"));
    EXPECT_EQ(previews.last()->purpose, DecorationColorPurpose::stickyText);
    EXPECT_TRUE(picks.isEmpty()) << "trying stores nothing";
    QTest::keyClick(sticky->swatches()[7], Qt::Key_Return);
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks[0].hex, QStringLiteral("#FF5722"));
    EXPECT_EQ(picks[0].purpose, DecorationColorPurpose::stickyText);
    QTest::mouseClick(sticky->swatches()[0], Qt::LeftButton);
    ASSERT_EQ(picks.size(), 2);
    EXPECT_TRUE(picks[1].hex.isEmpty()) << "the clear swatch removes the colour";
}

}  // namespace
