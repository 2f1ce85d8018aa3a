// The printout's owner on its own: what it prints comes from the pane's text and the owner's
// pictures; a pane that went to another note, or away, while a picture loaded prints nothing.

#include "ui/editor_pane/pane_printer.h"

#include "config/s.h"
#include "pane_pictures.h"
#include "test_support.h"

#include <QFile>
#include <QObject>
#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

// Opens the picture loads it holds when the test says so.
class Gate : public QObject {
    Q_OBJECT
public:
    void open() { emit opened(); }
Q_SIGNALS:
    void opened();
};

struct PictureHost final : PaneHost {
    Gate* gate = nullptr;  // none: pictures come at once
    QByteArray picture;
    int loads = 0;
    void noteChanged() override {}
    QCoro::Task<std::optional<QByteArray>> loadAttachment(QString resourceId) override {
        Q_UNUSED(resourceId);
        ++loads;
        if (gate) co_await qCoro(gate, &Gate::opened);
        co_return picture;
    }
};

class PanePrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        S::load(QLocale(QStringLiteral("en")));
        state.note = std::make_shared<NoteEntry>(tmp.file("loose/Quay.md"), NoteMeta(QStringLiteral("Quay"), false, NoteKind::note, 0, {}),
                                                 QString());
        state.host = &host;
        state.settings = [] { return AppSettings().copyWith({.previewMode = "markdown"}); };
        host.picture = pngBytes(40, 20, QColor("#3366cc"));
    }
    std::unique_ptr<PanePrinter> printer(std::optional<QString> markdown) {
        return std::make_unique<PanePrinter>(state, [markdown] { return markdown; }, [] { return nullptr; });
    }
    TempDir tmp;
    PaneState state;
    PictureHost host;
};

}  // namespace

TEST_F(PanePrinterTest, APaneWithNothingToPrintWritesNoFileAndSaysSo) {
    const QString pdf = tmp.file("nothing.pdf");
    QString error;
    EXPECT_FALSE(run(printer(std::nullopt)->printToPdf(pdf, &error)));
    EXPECT_EQ(error, QStringLiteral("Print failed"));
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(PanePrinterTest, TheNotesTextAndPicturePrintIntoThePdf) {
    const QString pdf = tmp.file("quay.pdf");
    QString error;
    ASSERT_TRUE(run(printer(QStringLiteral("Harbour lights\n\n![](att://gull.png)\n"))->printToPdf(pdf, &error)))
        << error.toStdString();
    EXPECT_EQ(host.loads, 1);
    const QByteArray bytes = readFile(pdf);
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // The picture went in at its own size (40 x 20), not as the grey placeholder.
    EXPECT_TRUE(bytes.contains("/Width 40"));
    EXPECT_TRUE(bytes.contains("/Height 20"));
}

// A note switch or the pane's teardown while a picture loads: the job is dropped.
TEST_F(PanePrinterTest, APaneThatMovedOnWhileAPictureLoadedPrintsNothing) {
    struct Case {
        const char* name;
        std::function<void(PaneState&)> moveOn;
    };
    const std::vector<Case> cases = {
        {"another note", [](PaneState& s) { ++s.loadGeneration; }},
        {"the pane torn down", [](PaneState& s) { s.mounted = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.mounted = true;
        Gate gate;
        host.gate = &gate;
        auto owner = printer(QStringLiteral("Harbour lights\n\n![](att://gull.png)\n"));
        const QString pdf = tmp.file(QString::fromUtf8(c.name) + QStringLiteral(".pdf"));
        QString error;
        QCoro::Task<bool> printing = owner->printToPdf(pdf, &error);
        ASSERT_EQ(host.loads, 1);  // held at the picture
        c.moveOn(state);
        gate.open();
        EXPECT_FALSE(run(std::move(printing)));
        EXPECT_FALSE(QFile::exists(pdf));
        host.loads = 0;
    }
}


// A printout carries the note's decorations unless its style turns them off: its own switch
// wins over its kind theme's, and without either they print.
TEST_F(PanePrinterTest, DecorationsPrintAsTheNotesStyleSays) {
    auto style = [](std::optional<bool> show) {
        NoteStyleOverride o;
        o.showDecorations = show;
        return o;
    };
    struct Case {
        const char* name;
        std::optional<bool> kind, own;
        bool shown;
    };
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt, true},
        {"kind off", false, std::nullopt, false},
        {"own off", std::nullopt, false, false},
        {"own on over kind off", false, true, true},
    };
    for (const Case& c : cases) {
        AppSettings settings;
        if (c.kind) settings.kindThemes[NoteKind::journal] = style(c.kind);
        const std::optional<NoteStyleOverride> own = c.own ? std::optional(style(c.own)) : std::nullopt;
        EXPECT_EQ(printShowsDecorations(settings, NoteKind::journal, own), c.shown) << c.name;
        EXPECT_TRUE(printShowsDecorations(settings, NoteKind::note, std::nullopt)) << c.name;  // another kind's theme
    }
}

#include "pane_printer_test.moc"
