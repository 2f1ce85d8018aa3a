#include "models/note_model.h"
#include "utils/boxed_optional.h"

#include <gtest/gtest.h>

namespace skerrow {
namespace {

TEST(BoxedOptional, CopiesAreDeepAndCompareByValue) {
    NoteStyleOverride style;
    style.paperColorHex = QStringLiteral("#FFF8F0");
    BoxedOptional<NoteStyleOverride> a = style;
    BoxedOptional<NoteStyleOverride> b = a;
    ASSERT_TRUE(b);
    EXPECT_EQ(a, b);
    b->paperColorHex = QStringLiteral("#000000");  // an edit of the copy leaves the first alone
    EXPECT_EQ(a->paperColorHex, QStringLiteral("#FFF8F0"));
    EXPECT_FALSE(a == b);

    b = std::nullopt;
    EXPECT_FALSE(b);
    EXPECT_FALSE(a == b);
    EXPECT_EQ(b, BoxedOptional<NoteStyleOverride>());
    const std::optional<NoteStyleOverride> back = a;
    ASSERT_TRUE(back);
    EXPECT_EQ(a, back);
}

TEST(BoxedOptional, ANoteMetaCopyKeepsItsOwnStyle) {
    NoteMeta meta(QStringLiteral("A"), false, NoteKind::note, std::nullopt, {});
    EXPECT_FALSE(meta.styleOverride);
    NoteStyleOverride style;
    style.fontFamily = QStringLiteral("Serif");
    meta.styleOverride = style;
    NoteMeta copy = meta;
    copy.styleOverride->fontFamily = QStringLiteral("Sans");
    EXPECT_EQ(meta.styleOverride->fontFamily, QStringLiteral("Serif"));
}

// What the records' optional members use of the standard optional's interface.
TEST(BoxedOptional, ReadsAndWritesAsTheStandardOptional) {
    BoxedOptional<qint64> due;
    EXPECT_EQ(due.value_or(7), 7);
    EXPECT_EQ(due, std::nullopt);
    EXPECT_THROW(due.value(), std::bad_optional_access);
    due = std::optional<long>(5);  // another integer type, as the JSON readers give
    ASSERT_TRUE(due);
    EXPECT_EQ(due, 5);
    EXPECT_NE(due, 6);
    EXPECT_EQ(due, std::optional<qint64>(5));
    EXPECT_EQ(std::optional<qint64>(5), due);
    due = std::optional<long>();
    EXPECT_FALSE(due);
    due.emplace(9);
    EXPECT_EQ(due.value(), 9);

    BoxedOptional<QString> status;
    status = "done";
    const QString* held = &*status;
    status = QStringLiteral("completed");  // a held value is assigned in place
    EXPECT_EQ(&*status, held);
    EXPECT_EQ(status.value_or(QString()), QStringLiteral("completed"));
    const std::optional<QString> copy = status;
    EXPECT_EQ(copy, std::optional<QString>(QStringLiteral("completed")));
    status = std::nullopt;
    EXPECT_EQ(status.value_or(QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_EQ(sizeof(BoxedOptional<QString>), sizeof(void*));
}

}  // namespace
}  // namespace skerrow
