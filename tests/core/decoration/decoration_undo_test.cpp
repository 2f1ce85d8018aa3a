// The decoration history, z-order and anchor arithmetic, and the clipboard form.

#include "core/decoration/decoration_undo.h"

#include <gtest/gtest.h>

namespace skerrow {
namespace {

Decoration deco(const QString& id, qint64 z = 0) {
    Decoration d;
    d.id = id;
    d.resourceId = QStringLiteral("star");
    d.transform = DecorationTransform(1, 0, z, 1);
    return d;
}

TEST(DecorationUndoStack, KeepsAHundredAndAPushEmptiesRedo) {
    DecorationUndoStack s;
    for (int i = 0; i < 105; ++i) s.push({std::nullopt, deco(QString::number(i))});
    EXPECT_EQ(s.undoCount(), 100);
    std::optional<DecorationChange> last = s.popForUndo();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->after->id, QStringLiteral("104"));
    EXPECT_TRUE(s.canRedo());
    s.push({std::nullopt, deco("x")});
    EXPECT_FALSE(s.canRedo());
    for (int i = 0; i < 100; ++i) s.popForUndo();
    EXPECT_FALSE(s.canUndo());
    EXPECT_FALSE(s.popForUndo());
}

TEST(DecorationZOrder, EachOperationAgainstTheOthers) {
    const QList<Decoration> all{deco("a", 0), deco("b", 3), deco("c", 5)};
    struct Case {
        DecorationZOrderOp op;
        QString id;
        std::optional<qint64> z;
    };
    const std::vector<Case> cases{
        {DecorationZOrderOp::forward, "a", 4},   // lowest of the others at or above 0 is 3
        {DecorationZOrderOp::forward, "c", std::nullopt},
        {DecorationZOrderOp::backward, "c", 2},
        {DecorationZOrderOp::backward, "a", std::nullopt},
        {DecorationZOrderOp::toFront, "a", 6},
        {DecorationZOrderOp::toFront, "c", std::nullopt},  // already above every other
        {DecorationZOrderOp::toBack, "c", -1},
        {DecorationZOrderOp::toBack, "a", std::nullopt},
    };
    for (const Case& c : cases) {
        const Decoration* d = nullptr;
        for (const Decoration& x : all)
            if (x.id == c.id) d = &x;
        EXPECT_EQ(resolveLayerZIndex(all, c.op, *d), c.z) << c.id.toStdString() << int(c.op);
    }
    // Sharing the highest z index: to front moves one above.
    EXPECT_EQ(resolveLayerZIndex({deco("a", 5), deco("b", 5)}, DecorationZOrderOp::toFront, deco("a", 5)), 6);
}

TEST(DecorationAnchorResolver, PointsAndAnchorsRoundTrip) {
    // Block "p" spans 100..140 in document coordinates, x from 20; scrolled by 30.
    DecorationAnchorResolver r([](double y) -> std::optional<QString> { return y >= 0 ? std::optional<QString>("p") : std::nullopt; },
                               [](const QString& id) -> std::optional<QRectF> {
                                   if (id == QLatin1String("p")) return QRectF(20, 100, 300, 40);
                                   return std::nullopt;
                               },
                               [] { return 30.0; });
    const DecorationAnchor a = r.anchorFromViewportPoint(70, 90);
    EXPECT_EQ(a.blockId, QStringLiteral("p"));
    EXPECT_EQ(a.rel, AnchorRelation::after);
    EXPECT_DOUBLE_EQ(a.dx, 50);
    EXPECT_DOUBLE_EQ(a.dy, 90 - (140 - 30));
    EXPECT_EQ(r.viewportPointFromAnchor(a), QPointF(70, 90));
    EXPECT_EQ(r.anchorFromViewportPoint(5, -10).rel, AnchorRelation::free);
    Decoration d = deco("d");
    d.anchor = a;
    EXPECT_EQ(r.measureVisualPositionInDocCoords(d), QPointF(70, 120));
    d.anchor.blockId = QStringLiteral("gone");
    EXPECT_FALSE(r.viewportPointFromAnchor(d.anchor));
    EXPECT_FALSE(r.measureVisualPositionInDocCoords(d));
    EXPECT_EQ(r.measureVisualPositionInDocCoords(copyWithAnchorMode(d, 5, 6)), QPointF(5, 36));
}

TEST(DecorationClipboard, ReadsOnlyItsOwnForm) {
    Decoration d = deco("clip");
    d.anchor = DecorationAnchor{QStringLiteral("b1"), AnchorRelation::before, 3, 4};
    EXPECT_EQ(decorationFromClipboardText(decorationToClipboardText(d)), d);
    EXPECT_FALSE(decorationFromClipboardText(QStringLiteral("plain text")));
    EXPECT_FALSE(decorationFromClipboardText(QStringLiteral("skerrow-deco://{not json")));
    EXPECT_FALSE(decorationFromClipboardText(QStringLiteral("skerrow-deco://{\"id\":1}")));
}

}  // namespace
}  // namespace skerrow
