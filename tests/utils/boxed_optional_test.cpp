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

}  // namespace
}  // namespace skerrow
