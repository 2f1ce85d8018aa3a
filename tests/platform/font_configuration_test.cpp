// The program's font configuration: with an outline emoji face installed beside the colour one,
// emoji on screen stay in colour, and the outline face only fills glyphs no other face has.
#include "platform/font_configuration.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

using namespace skerrow;

namespace {

// The family each glyph run of the text is drawn in.
QStringList facesOf(const QString& text, const QString& family) {
    QTextLayout layout(text, QFont(family));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList out;
    for (const QGlyphRun& run : layout.glyphRuns()) out << run.rawFont().familyName();
    return out;
}

}  // namespace

TEST(FontConfiguration, ColourEmojiStayAheadOfAnInstalledOutlineFace) {
    const QStringList installed = QFontDatabase::families();
    for (const char* need : {"DejaVu Sans", "Noto Color Emoji", "Symbola"})
        if (!installed.contains(QLatin1String(need))) GTEST_SKIP() << need << " not installed";
    // Its end alone covers the reading: the rule is in the current configuration after it.
    startReadingFontConfiguration().waitForFinished();
    const QString body = QStringLiteral("DejaVu Sans");
    struct Case {
        QString text;
        QString face;
    };
    // ✨ and 🎉 both faces have (without the rule the outline face came first); ⧉ only the
    // outline face has; letters and ❤ stay in the family asked for.
    for (const Case& c : {Case{QStringLiteral("\u2728"), QStringLiteral("Noto Color Emoji")},
                          Case{QStringLiteral("\U0001F389"), QStringLiteral("Noto Color Emoji")},
                          Case{QStringLiteral("\u29C9"), QStringLiteral("Symbola")},
                          Case{QStringLiteral("Ab\u2764"), body}})
        EXPECT_EQ(facesOf(c.text, body), QStringList{c.face}) << c.text.toStdString();
}
