#include "ui/sidebar/row_colors.h"
#include "ui/sidebar/row_delegates.h"

#include "qstring_printer.h"
#include "utils/hct.h"
#include "widgets/common/theme_roles.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::sidebar;

namespace {

std::shared_ptr<NoteEntry> note(NoteKind kind = NoteKind::note) {
    return std::make_shared<NoteEntry>(QStringLiteral("/v/notes/n1.md.enc"), NoteMeta(QStringLiteral("t"), false, kind, 1, {}),
                                       QString(), 1, true);
}

}  // namespace

TEST(RowColorsTest, WhitePaperGivesNeutralGreysAtTheThemeTones) {
    const QColor white(0xFF, 0xFF, 0xFF);
    struct Case {
        bool dark;
        double iconTone, badgeTone;
    };
    for (const Case c : {Case{false, 52, 93}, Case{true, 72, 15}}) {
        const QColor icon = deriveIconColor(white, c.dark);
        const QColor badge = deriveBadgeBg(white, c.dark);
        EXPECT_EQ(icon.red(), icon.green());
        EXPECT_EQ(icon.green(), icon.blue());
        EXPECT_EQ(badge.red(), badge.blue());
        EXPECT_NEAR(hct::toneOf(icon), c.iconTone, 0.6);
        EXPECT_NEAR(hct::toneOf(badge), c.badgeTone, 0.6);
    }
}

TEST(RowColorsTest, ColouredPaperKeepsItsHueInBothThemes) {
    const QColor paper = QColor::fromRgb(0xFFF8E1B0);  // warm yellow
    const hct::Hct p = hct::hctOf(paper);
    ASSERT_GE(p.chroma, 3);
    for (bool dark : {false, true}) {
        const hct::Hct icon = hct::hctOf(deriveIconColor(paper, dark));
        const hct::Hct badge = hct::hctOf(deriveBadgeBg(paper, dark));
        EXPECT_NEAR(icon.hue, p.hue, 4) << dark;
        EXPECT_NEAR(icon.chroma, std::clamp(p.chroma * 0.5 + 12, 16.0, 36.0), 1.5) << dark;
        EXPECT_NEAR(icon.tone, dark ? 72 : 52, 0.6);
        EXPECT_NEAR(badge.tone, dark ? 15 : 93, 0.6);
        EXPECT_NEAR(badge.chroma, std::clamp(p.chroma * 0.3, 4.0, 12.0), 1.5) << dark;
    }
}

TEST(RowColorsTest, PaperLookupOrder) {
    AppSettings settings;
    settings.editorPaperColorHex = QStringLiteral("#EFF3E8");
    NoteStyleOverride kindStyle;
    kindStyle.paperColorHex = QStringLiteral("#111111");
    settings.kindThemes[NoteKind::task] = kindStyle;
    QHash<QString, QString> hints{{QStringLiteral("n1"), QStringLiteral("#222222")}};
    auto n = note(NoteKind::task);
    EXPECT_EQ(resolveNotePaperHex(*n, hints, settings), QStringLiteral("#222222"));  // the hint beats the kind
    EXPECT_EQ(resolveNotePaperHex(*n, {}, settings), QStringLiteral("#111111"));
    NoteStyleOverride own;
    own.paperColorHex = QStringLiteral("#333333");
    n->meta.styleOverride = own;
    EXPECT_EQ(resolveNotePaperHex(*n, hints, settings), QStringLiteral("#333333"));
    EXPECT_EQ(resolveNotePaperHex(*note(), {}, settings), QStringLiteral("#EFF3E8"));
    EXPECT_EQ(parsePaperHex(QStringLiteral("#EFF3E8"))->rgba(), 0xFFEFF3E8u);
    EXPECT_FALSE(parsePaperHex(QStringLiteral("#nothex")));
}

TEST(RowColorsTest, BadgeByTaskStatusAndMarks) {
    RowContext c;
    c.scheme = ColorScheme::fromSeed(QColor(0x5B, 0x75, 0x53), false);
    c.settings.editorPaperColorHex = QStringLiteral("#EFF3E8");
    auto n = note(NoteKind::task);
    n->meta.taskStatus = QStringLiteral("completed");
    BadgeLook b = badgeLook(*n, c);
    EXPECT_EQ(b.icon, QStringLiteral("check_circle"));
    EXPECT_EQ(b.iconColor, c.scheme.tertiary);
    EXPECT_EQ(b.background, faded(c.scheme.tertiary, 0.1));
    n->meta.taskStatus = QStringLiteral("pending");
    b = badgeLook(*n, c);
    EXPECT_EQ(b.icon, QStringLiteral("pending_actions"));
    EXPECT_EQ(b.iconColor, deriveIconColor(QColor::fromRgba(0xFFEFF3E8), false));
    // An unreadable paper keeps the fallbacks.
    c.settings.editorPaperColorHex = QStringLiteral("#zz");
    b = badgeLook(*n, c);
    EXPECT_EQ(b.iconColor, faded(c.scheme.onSurface, 0.55));
    EXPECT_EQ(b.background, faded(c.scheme.onSurface, 0.06));
    EXPECT_EQ(titleIconColor(*n, c), faded(c.scheme.onSurface, 0.55));
    // Marks: the lock needs the note stored encrypted as well as a note password.
    n->meta.pinned = true;
    n->meta.hidden = true;
    n->meta.hasNp = true;
    n->meta.taskPriority = QStringLiteral("urgent");
    b = badgeLook(*n, c);
    EXPECT_TRUE(b.pinnedMark);
    EXPECT_TRUE(b.hiddenMark);
    EXPECT_FALSE(b.lockedMark);
    EXPECT_EQ(b.priorityDot, c.scheme.error);
    n->meta.enc = true;
    EXPECT_TRUE(badgeLook(*n, c).lockedMark);
    n->meta.taskPriority = QStringLiteral("high");
    EXPECT_EQ(badgeLook(*n, c).priorityDot, QColor(0xFF, 0x98, 0x00));
    n->meta.kind = NoteKind::meeting;
    EXPECT_EQ(badgeLook(*n, c).icon, QStringLiteral("forum_outlined"));
    EXPECT_FALSE(badgeLook(*n, c).priorityDot);
}
