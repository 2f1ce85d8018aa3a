// What the rich editor takes from the pane: the page's look from the settings (ruled paper,
// line height, alignment, first-line indent), the note's images through the owner with the
// same-note guard, and the address forms of a note's images.

#include "pane_fixture.h"

#include "core/paste/internal_rich_clipboard.h"
#include "qstring_printer.h"
#include "ui/editor_pane/pane_editor_params.h"
#include "utils/completion.h"

#include <QApplication>

using namespace skerrow;
using namespace skerrow::test;

namespace {

// An owner holding the note's pictures; a held answer waits until the test releases it.
struct PictureHost final : PaneHost {
    QStringList asked;
    bool hold = false;
    Completion<bool> release;
    void noteChanged() override {}
    QCoro::Task<std::optional<QString>> importAttachment(QString path) override {
        if (path.endsWith(QLatin1String(".bad"))) throw std::runtime_error("unreadable file");
        co_return QStringLiteral("att://") + path.section(QLatin1Char('/'), -1);
    }
    QCoro::Task<std::optional<QByteArray>> loadAttachment(QString resourceId) override {
        asked << resourceId;
        if (hold) co_await release;
        co_return QByteArray("bytes of ") + resourceId.toUtf8();
    }
};

QCoro::Task<void> keepAnswer(QCoro::Task<std::optional<QByteArray>> task, std::optional<QByteArray>* out) {
    *out = co_await std::move(task);
}

}  // namespace

TEST(PaneEditorParams, ImageAddressesNameTheirResource) {
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"att://pic.png", QStringLiteral("pic.png")},
        {"attachment://a%20b.png", QStringLiteral("a b.png")},
        {"att://x%2Fy.png@@Shown%20name", QStringLiteral("x/y.png")},
        {"qv://asset/img%201.jpg", QStringLiteral("img 1.jpg")},
        {"https://example.com/pic.png", std::nullopt},
        {"file:///tmp/pic.png", std::nullopt},
        {"att://", std::nullopt},
    };
    for (const auto& [url, id] : cases) EXPECT_EQ(paneImageResourceId(QString::fromLatin1(url)), id) << url;
}

class PaneEditorParamsTest : public EditorPaneTest {
protected:
    std::unique_ptr<EditorPane> paneWith(PaneHost& owner, std::shared_ptr<NoteEntry> note, AppSettings s,
                                         std::optional<PaneNoteLookup> lookup = std::nullopt) {
        EditorPane::Inputs in;
        in.session = paneSession();
        in.host = &owner;
        if (lookup) in.noteLookup = [lookup] { return *lookup; };
        in.settings = [s] { return s; };
        auto pane = std::make_unique<EditorPane>(std::move(note), in);
        pane->resize(800, 600);
        pane->show();
        run(pane->load());
        quiet(*pane);
        return pane;
    }
};

TEST_F(PaneEditorParamsTest, ThePageTakesRuledPaperLineHeightAlignmentAndIndentFromTheSettings) {
    const AppSettings plain = AppSettings().copyWith({.previewMode = "wysiwyg", .editorLineHeight = 1.5});
    auto flat = paneFor(noteWith("Flat", {"alpha"}), plain);
    EXPECT_FALSE(flat->richEditor()->currentPaper().rules);
    const double flatPitch = flat->richEditor()->bodyLineMetrics().height;

    const AppSettings ruled = plain.copyWith({.editorLineHeight = 2.0, .editorLined = true, .editorTextAlign = "center",
                                             .editorFirstLineIndent = true, .orderedListStyle = "roman"});
    auto lined = paneFor(noteWith("Lined", {"alpha"}), ruled);
    rich::RichDocEditor& ed = *lined->richEditor();
    EXPECT_TRUE(ed.currentPaper().rules);  // the rules are painted
    EXPECT_NEAR(ed.bodyLineMetrics().height / flatPitch, 2.0 / 1.5, 0.1);
    EXPECT_EQ(ed.configuration().textAlign, "center");
    EXPECT_TRUE(ed.configuration().firstLineIndent);
    EXPECT_EQ(ed.configuration().orderedListStyle, "roman");
    // The body paragraph is laid out centred.
    const kit::StyleProps style = ed.view().documentLayout().styleSheet().resolve(ed.document(), *ed.bodyNodes().front());
    EXPECT_EQ(style.textAlign, Qt::AlignHCenter);
}

TEST_F(PaneEditorParamsTest, ImagesResolveThroughTheOwnerOnlyForTheNoteThatAsked) {
    PictureHost owner;
    auto first = noteWith("Pictures", {"alpha"});
    auto pane = paneWith(owner, first, AppSettings().copyWith({.previewMode = "wysiwyg"}));
    const auto& resolve = pane->richEditor()->configuration().onImageResolve;
    ASSERT_TRUE(resolve);
    EXPECT_EQ(run(resolve(QStringLiteral("attachment://my%20pic.png"))), QByteArray("bytes of my pic.png"));
    // A web address is not the note's: nothing is asked of the owner.
    EXPECT_EQ(run(resolve(QStringLiteral("https://example.com/a.png"))), std::nullopt);
    EXPECT_EQ(owner.asked, QStringList{"my pic.png"});

    // A note switch while the bytes are on their way: they are dropped.
    owner.hold = true;
    auto late = pane->resolveImage(QStringLiteral("att://old.png"));
    std::optional<QByteArray> got = QByteArray("unset");
    auto w = keepAnswer(std::move(late), &got);
    drain(2);
    EXPECT_EQ(owner.asked.size(), 2);
    owner.hold = false;
    run(pane->setNote(noteWith("Other", {"beta"})));
    owner.release.complete(true);
    run(std::move(w));
    EXPECT_EQ(got, std::nullopt);
}

TEST_F(PaneEditorParamsTest, ImportsGoThroughTheOwnerAndAFailureGivesNothing) {
    PictureHost owner;
    auto pane = paneWith(owner, noteWith("Imports", {"alpha"}), AppSettings().copyWith({.previewMode = "wysiwyg"}));
    const auto& import = pane->richEditor()->configuration().onImportAttachment;
    ASSERT_TRUE(import);
    EXPECT_EQ(run(import(QStringLiteral("/tmp/some/file.pdf"))), QStringLiteral("att://file.pdf"));
    EXPECT_EQ(run(import(QStringLiteral("/tmp/broken.bad"))), std::nullopt);
    ASSERT_TRUE(pane->richEditor()->configuration().onSaveImageBytes);
    // Copies and pastes go through the program's one rich copy, shared with its other editors.
    EXPECT_EQ(pane->richEditor()->configuration().richClipboard, &paste::InternalRichClipboard::instance());
}

TEST_F(PaneEditorParamsTest, AWikiLinkToNoNoteOfTheVaultLooksMissing) {
    PictureHost owner;
    PaneNoteLookup lookup;
    auto known = newNote("Known");
    known->meta.aliases = {QStringLiteral("Also known")};
    lookup.notes = {known};
    auto pane = paneWith(owner, noteWith("Links", {"alpha"}), AppSettings().copyWith({.previewMode = "wysiwyg"}), lookup);
    const kit::StyleSheet& sheet = pane->richEditor()->view().documentLayout().styleSheet();
    kit::TextStyle base;
    base.color = Qt::black;
    const auto alpha = [&](const QString& target) {
        return sheet.inlineStyler(kit::AttributionSet{kit::Attribution::wikiLink(target)}, base).color.alphaF();
    };
    EXPECT_EQ(alpha(QStringLiteral("known")), alpha(QStringLiteral("Also known")));
    EXPECT_LT(alpha(QStringLiteral("Nowhere")), alpha(QStringLiteral("Known")));
}

// The AI writing aids follow their own switch only while AI itself is on.
TEST_F(PaneEditorParamsTest, GhostTextAndRagWritingNeedAiSwitchedOn) {
    const AppSettings off = AppSettings().copyWith({.previewMode = "wysiwyg"});
    AppSettings aidsOnly = off;
    aidsOnly.aiGhostTextEnabled = true;
    aidsOnly.aiRagWritingEnabled = true;
    aidsOnly.aiEnabled = false;
    auto pane = paneFor(noteWith("Aids", {"alpha"}), aidsOnly);
    EXPECT_FALSE(pane->richEditor()->configuration().ai.ghostText);
    EXPECT_FALSE(pane->richEditor()->configuration().ai.ragWriting);
    AppSettings on = aidsOnly;
    on.aiEnabled = true;
    auto both = paneFor(noteWith("Aids on", {"alpha"}), on);
    EXPECT_TRUE(both->richEditor()->configuration().ai.ghostText);
    EXPECT_TRUE(both->richEditor()->configuration().ai.ragWriting);
}
