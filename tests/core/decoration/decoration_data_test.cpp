#include "core/decoration/decoration_data.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

json::Object obj(const QString& text) { return json::parseObject(text); }

QString withMembers(const QString& anchor, const QString& transform, const QString& rest = {}) {
    return QStringLiteral(R"({"id":"d1","kind":"sticker","resource_id":"star","anchor":%1,"transform":%2%3})")
        .arg(anchor, transform, rest);
}

}  // namespace

TEST(Decoration, WritesMembersInOrderWithNullBlockIdForFreeAnchor) {
    Decoration d;
    d.id = QStringLiteral("deco-1");
    d.kind = DecorationKind::stickyNote;
    d.resourceId = QStringLiteral("sticky-note-yellow");
    d.anchor.rel = AnchorRelation::free;
    d.anchor.dx = 12;
    d.anchor.dy = -3.5;
    d.transform = DecorationTransform(2, 0.5, 3, 0.8);
    EXPECT_EQ(json::write(d.toJson()),
              QStringLiteral(R"({"id":"deco-1","kind":"sticky_note","resource_id":"sticky-note-yellow",)"
                             R"("anchor":{"block_id":null,"rel":"free","dx":12.0,"dy":-3.5},)"
                             R"("transform":{"scale":2.0,"rotation":0.5,"z_index":3,"opacity":0.8},"locked":false})"));

    const Decoration back = Decoration::fromJson(d.toJson());
    EXPECT_EQ(back, d);
    EXPECT_FALSE(back.anchor.blockId);
}

TEST(Decoration, ExtrasAbsentAndEmptyStayDistinct) {
    Decoration none = Decoration::fromJson(obj(withMembers(R"({"rel":"after","block_id":"b"})", "{}")));
    EXPECT_FALSE(none.extras);
    EXPECT_FALSE(none.toJson().contains("extras"));

    Decoration empty = Decoration::fromJson(obj(withMembers(R"({"rel":"after","block_id":"b"})", "{}", R"(,"extras":{})")));
    ASSERT_TRUE(empty.extras);
    EXPECT_TRUE(json::write(empty.toJson()).endsWith(QStringLiteral(R"("locked":false,"extras":{}})")));
    EXPECT_NE(none, empty);

    Decoration a = Decoration::fromJson(obj(withMembers(R"({"rel":"free"})", "{}", R"(,"extras":{"x":1,"y":"z"})")));
    Decoration b = Decoration::fromJson(obj(withMembers(R"({"rel":"free"})", "{}", R"(,"extras":{"y":"z","x":1})")));
    EXPECT_EQ(a, b);
}

TEST(Decoration, TransformDefaultsClampsAndTruncates) {
    struct Case {
        const char* transform;
        double scale;
        double rotation;
        qint64 z;
        double opacity;
    };
    const Case cases[] = {
        {"{}", 1.0, 0.0, 0, 1.0},
        {R"({"scale":50,"opacity":0})", 10.0, 0.0, 0, 0.15},
        {R"({"scale":0,"opacity":3})", 0.1, 0.0, 0, 1.0},
        {R"({"z_index":2.7,"rotation":-1.25})", 1.0, -1.25, 2, 1.0},
        {R"({"z_index":-2.7})", 1.0, 0.0, -2, 1.0},
    };
    for (const auto& c : cases) {
        const Decoration d = Decoration::fromJson(obj(withMembers(R"({"rel":"free"})", QString::fromUtf8(c.transform))));
        EXPECT_DOUBLE_EQ(d.transform.scale(), c.scale) << c.transform;
        EXPECT_DOUBLE_EQ(d.transform.rotation(), c.rotation) << c.transform;
        EXPECT_EQ(d.transform.zIndex(), c.z) << c.transform;
        EXPECT_DOUBLE_EQ(d.transform.opacity(), c.opacity) << c.transform;
    }
    EXPECT_DOUBLE_EQ(DecorationTransform(0.01).scale(), 0.1);
}

TEST(Decoration, MalformedInputFailsTheRead) {
    struct Case {
        QString json;
        QString message;  // empty: only the failure matters
    };
    const Case cases[] = {
        {QStringLiteral(R"({"id":"d","kind":"stickyNote","resource_id":"r","anchor":{"rel":"free"},"transform":{}})"),
         QStringLiteral("unknown DecorationKind: stickyNote")},
        {withMembers(R"({"rel":"inside"})", "{}"), QStringLiteral("unknown AnchorRelation: inside")},
        {withMembers(R"({"rel":"free"})", "{}", R"(,"locked":"true")"), {}},
        {QStringLiteral(R"({"id":"d","kind":"sticker","resource_id":"r","anchor":{"rel":"free"}})"), {}},
        {QStringLiteral(R"({"id":"d","kind":"sticker","resource_id":"r","anchor":[],"transform":{}})"), {}},
        {QStringLiteral(R"({"id":1,"kind":"sticker","resource_id":"r","anchor":{"rel":"free"},"transform":{}})"), {}},
        {withMembers(R"({"rel":"free","dx":"3"})", "{}"), {}},
        {withMembers(R"({"rel":"free"})", R"({"scale":"big"})"), {}},
        {withMembers(R"({"rel":"free"})", "{}", R"(,"extras":[])"), {}},
    };
    for (const auto& c : cases) {
        try {
            Decoration::fromJson(obj(c.json));
            ADD_FAILURE() << "accepted " << c.json.toStdString();
        } catch (const AppError& e) {
            if (!c.message.isEmpty()) {
                EXPECT_EQ(e.message(), c.message);
            }
        }
    }
}

TEST(Decoration, ListReaderDropsOnlyDamagedEntries) {
    const json::Value list = json::parse(QStringLiteral("[%1,7,%2,%3]").arg(
        withMembers(R"({"rel":"free"})", "{}"),
        QStringLiteral(R"({"id":"bad","kind":"glitter"})"),
        withMembers(R"({"rel":"before","block_id":"b2"})", R"({"z_index":4})").replace(QStringLiteral("\"d1\""), QStringLiteral("\"d2\""))));
    const QList<Decoration> read = decorationsFromJson(list.get_array());
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].id, QStringLiteral("d1"));
    EXPECT_EQ(read[1].id, QStringLiteral("d2"));
    EXPECT_EQ(read[1].anchor.blockId, QStringLiteral("b2"));
    EXPECT_EQ(json::write(decorationsToJson(read)).count(QStringLiteral("\"id\"")), 2);
}

TEST(Decoration, CopiesReplaceOnlyWhatTheyAreGiven) {
    Decoration d = Decoration::fromJson(obj(withMembers(R"({"rel":"after","block_id":"b1","dx":4,"dy":5})",
                                                        R"({"scale":2,"z_index":3})", R"(,"locked":true,"extras":{"text":"hi"})")));
    json::Object other;
    other["text"] = "new";
    struct Case {
        const char* name;
        Decoration::Edit edit;
        std::optional<QString> text;  // extras "text" of the copy; none when the copy has no extras
    };
    const Case cases[] = {
        {"nothing", {}, QStringLiteral("hi")},
        {"new extras", {.extras = other}, QStringLiteral("new")},
        {"clear wins over extras", {.extras = other, .clearExtras = true}, std::nullopt},
    };
    for (const Case& c : cases) {
        const Decoration copy = d.copyWith(c.edit);
        EXPECT_EQ(copy.id, d.id) << c.name;
        EXPECT_EQ(copy.kind, d.kind) << c.name;
        EXPECT_EQ(copy.resourceId, d.resourceId) << c.name;
        EXPECT_TRUE(copy.locked) << c.name;
        EXPECT_EQ(copy.anchor, d.anchor) << c.name;
        EXPECT_EQ(bool(copy.extras), bool(c.text)) << c.name;
        if (c.text) {
            EXPECT_EQ(copy.extraText("text"), *c.text) << c.name;
        }
    }
    EXPECT_EQ(d.copyWith({.id = QStringLiteral("d2")}).id, QStringLiteral("d2"));

    // The transform's copy goes through the clamps; the anchor keeps its block unless told.
    EXPECT_EQ(d.transform.copyWith({.scale = 0.01}).scale(), 0.1);
    EXPECT_EQ(d.transform.copyWith({.opacity = 0.0}).opacity(), 0.15);
    EXPECT_EQ(d.transform.copyWith({.zIndex = 9}).scale(), 2.0);
    EXPECT_EQ(d.anchor.copyWith({.dx = 1.0}).blockId, QStringLiteral("b1"));
    EXPECT_EQ(d.anchor.copyWith({.clearBlockId = true}).blockId, std::nullopt);

    const Decoration freed = d.copyWithAnchorMode(7, 8);
    EXPECT_EQ(freed.anchor, (DecorationAnchor{std::nullopt, AnchorRelation::free, 7, 8}));
    EXPECT_EQ(freed.extras, d.extras);
}

TEST(Decoration, HashesAgreeWithEqualityWhateverTheExtrasOrder) {
    const Decoration a = Decoration::fromJson(obj(withMembers(R"({"rel":"free"})", "{}", R"(,"extras":{"x":1,"y":"z"})")));
    const Decoration b = Decoration::fromJson(obj(withMembers(R"({"rel":"free"})", "{}", R"(,"extras":{"y":"z","x":1})")));
    const Decoration none = Decoration::fromJson(obj(withMembers(R"({"rel":"free"})", "{}")));
    const Decoration empty = Decoration::fromJson(obj(withMembers(R"({"rel":"free"})", "{}", R"(,"extras":{})")));
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(qHash(a), qHash(none));
    EXPECT_NE(qHash(none), qHash(empty)) << "absent and empty extras differ";
    EXPECT_NE(qHash(a), qHash(a.copyWith({.transform = DecorationTransform(2)})));
    EXPECT_NE(qHash(a.anchor), qHash(a.anchor.copyWith({.dx = 1.0})));
}

TEST(Decoration, DebugTexts) {
    const Decoration d = Decoration::fromJson(
        obj(withMembers(R"({"rel":"after","block_id":"b1","dx":1.5})", R"({"scale":2})", R"(,"extras":{"k":"v"})")));
    EXPECT_EQ(d.debugText(),
              QStringLiteral("Decoration(id: d1, kind: DecorationKind.sticker, resource: star, anchor: "
                             "DecorationAnchor(blockId: b1, rel: AnchorRelation.after, dx: 1.5, dy: 0), transform: "
                             "DecorationTransform(scale: 2, rotation: 0, zIndex: 0, opacity: 1), locked: false, "
                             R"(extras: {"k":"v"}))"));
    EXPECT_EQ(decorationKindDebugText(DecorationKind::stickyNote), QStringLiteral("DecorationKind.stickyNote"));
    EXPECT_EQ(zOrderOpDebugText(DecorationZOrderOp::toBack), QStringLiteral("DecorationZOrderOp.toBack"));
}

TEST(Decoration, ColourTexts) {
    struct Case {
        std::optional<QString> text;
        std::optional<QRgb> argb;
    };
    const Case cases[] = {
        {QStringLiteral("#FFEB3B"), 0xFFFFEB3B},
        {QStringLiteral("FFEB3B"), 0xFFFFEB3B},
        {QStringLiteral("#80FFEB3B"), 0x80FFEB3B},
        {QStringLiteral(" # ffeb3b "), 0xFFFFEB3B},  // the first "#" goes, then the blanks
        {QStringLiteral("#fff"), std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
        {QStringLiteral("#GGEB3B"), std::nullopt},
        {QStringLiteral("#+FEB3B"), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QColor> colour = colorFromHex(c.text);
        if (c.argb) {
            ASSERT_TRUE(colour) << c.text->toStdString();
            EXPECT_EQ(colour->rgba(), *c.argb) << c.text->toStdString();
        } else {
            EXPECT_FALSE(colour) << c.text.value_or(QStringLiteral("<none>")).toStdString();
        }
    }
    EXPECT_EQ(colorFromHex(QStringLiteral(" #ffeb3b "))->rgba(), 0xFFFFEB3B);
    EXPECT_EQ(argbToHex(0x80123456), QStringLiteral("#123456"));
    EXPECT_EQ(argbToHex(0xFF000000), QStringLiteral("#000000"));
    EXPECT_EQ(argbToHex(0xFF0a0b0c), QStringLiteral("#0A0B0C"));
}
