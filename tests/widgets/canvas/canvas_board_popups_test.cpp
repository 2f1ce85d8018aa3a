// The board's small popups on the dark theme: a label field on a white board keeps the board's
// ink and paper, whatever the application's rule for fields says.

#include "widgets/canvas/canvas_board_popups.h"

#include "config/s.h"
#include "theme/theme_config.h"
#include "utils/color_utils.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>

using namespace skerrow;

TEST(CanvasBoardPopups, TheLabelFieldReadsOnTheBoardsPaperInTheDarkTheme) {
    ScopedLocalization locale{"en"};
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_TRUE(app);
    QVTheme::getDarkTheme(QVTheme::defaultSeed()).applyTo(*app);
    {
        QWidget window;
        window.resize(600, 400);
        window.show();
        const QColor paper(Qt::white), ink = QVgetHighContrastInkColor(paper);
        std::optional<QString> answer;
        QWidget* layer =
            popupCanvasLabelEditor(&window, paper, ink, QStringLiteral("depends on"), QStringLiteral("Edge label"),
                                   QPoint(100, 100), [&answer](std::optional<QString> a) { answer = a; });
        ASSERT_NE(layer, nullptr);
        QApplication::processEvents();
        auto* field = layer->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        field->ensurePolished();
        const QColor text = field->palette().color(QPalette::Text);
        const QColor base = field->palette().color(QPalette::Base);
        EXPECT_EQ(base, paper);
        EXPECT_GE(contrastRatio(text, paper), 4.5) << qPrintable(text.name(QColor::HexArgb));
        // The hint reads too.
        QColor hint = field->palette().color(QPalette::PlaceholderText);
        const double a = hint.alphaF();
        hint = QColor::fromRgbF(hint.redF() * a + paper.redF() * (1 - a), hint.greenF() * a + paper.greenF() * (1 - a),
                                hint.blueF() * a + paper.blueF() * (1 - a));
        EXPECT_GE(contrastRatio(hint, paper), 4.5) << qPrintable(hint.name());
        layer->close();
    }
    app->setStyleSheet(QString());
    app->setPalette(QPalette());
}
