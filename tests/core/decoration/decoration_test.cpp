#include "core/decoration/decoration.h"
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
