// The export panel's state without a widget: seeding from the opener and the settings, the
// option rows each format shows, the proposed save names, and the notes with their own
// password left out.

#include "config/app_settings.h"
#include "config/s.h"
#include "qstring_printer.h"
#include "widgets/dialogs/export_panel_state.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

ExportPanelInputs threeNotes() {
    ExportPanelInputs in;
    in.noteIds = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    in.vaultName = QStringLiteral("Work");
    in.vaultPath = QStringLiteral("/vaults/work");
    return in;
}

ExportPanelInputs oneNote(std::optional<QString> title) {
    ExportPanelInputs in = threeNotes();
    in.noteIds = {QStringLiteral("a")};
    in.noteTitle = std::move(title);
    return in;
}

AppSettings settingsWith(double top, double right, double bottom, double left) {
    AppSettings s;
    s.pageMarginTopMm = top;
    s.pageMarginRightMm = right;
    s.pageMarginBottomMm = bottom;
    s.pageMarginLeftMm = left;
    return s;
}

const QDateTime kAt(QDate(2024, 5, 1), QTime(9, 30, 0, 123));

}  // namespace

TEST(ExportPanelStateTest, MarginsFromTheEditorPickAPresetOrStayCustom) {
    struct Case {
        double top, right, bottom, left;
        PrintMargin preset;
        bool custom;
    };
    const Case cases[] = {
        {20, 15, 20, 15, PrintMargin::standard, true},  // no preset matches: custom, shown as standard
        {12.7, 12.7, 12.7, 12.7, PrintMargin::narrow, false},
        {0, 0, 0, 0, PrintMargin::none, false},
        {38.1, 38.1, 38.1, 38.1, PrintMargin::wide, false},
    };
    for (const Case& c : cases) {
        ExportPanelState state(threeNotes());
        state.seed(settingsWith(c.top, c.right, c.bottom, c.left));
        SCOPED_TRACE(c.top);
        EXPECT_EQ(state.options().pdf.margin, c.preset);
        EXPECT_EQ(state.options().word.margin, c.preset);
        EXPECT_EQ(state.options().pdf.customMargins.has_value(), c.custom);
        EXPECT_EQ(state.options().word.customMargins.has_value(), c.custom);
        ASSERT_TRUE(state.editorMargins());
        EXPECT_EQ(*state.editorMargins(), (PageMargins{c.top, c.right, c.bottom, c.left}));
        if (c.custom) {
            EXPECT_EQ(*state.options().pdf.customMargins, (PageMargins{c.top, c.right, c.bottom, c.left}));
        }
    }
}

TEST(ExportPanelStateTest, TheOpenersPageWinsOverTheSettingsSideBySide) {
    ExportPanelInputs in = oneNote(QStringLiteral("N"));
    in.pageMarginTopMm = 12.7;
    in.pageMarginBottomMm = 12.7;
    in.pagePaperPreset = QStringLiteral("LETTER");
    in.pageOrientation = QStringLiteral("landscape");
    AppSettings s = settingsWith(0, 12.7, 0, 12.7);
    s.pagePaperPreset = QStringLiteral("A5");
    s.listBreakBehavior = QStringLiteral("anyNonList");
    s.orderedListStyle = QStringLiteral("roman");
    s.editorFirstLineIndent = true;
    ExportPanelState state(in);
    state.seed(s);
    const ExportOptions& o = state.options();
    EXPECT_EQ(o.pdf.margin, PrintMargin::narrow);
    EXPECT_FALSE(o.pdf.customMargins);
    EXPECT_EQ(o.pdf.paperSize, PaperSize::letter);
    EXPECT_EQ(o.word.paperSize, PaperSize::letter);
    EXPECT_EQ(o.pdf.orientation, PrintOrientation::landscape);
    EXPECT_EQ(o.word.orientation, PrintOrientation::landscape);
    EXPECT_EQ(o.pdf.listBreakBehavior, ListBreakBehavior::anyNonList);
    EXPECT_EQ(o.pdf.orderedListStyle, QStringLiteral("roman"));
    EXPECT_EQ(o.editorFirstLineIndent, std::optional<bool>(true));
}

TEST(ExportPanelStateTest, UnknownSettingsTextsFallBackToTheDefaults) {
    AppSettings s;
    s.pagePaperPreset = QStringLiteral("Custom");
    s.pageOrientation = QStringLiteral("sideways");
    s.listBreakBehavior = QStringLiteral("whatever");
    ExportPanelState state(threeNotes());
    state.seed(s);
    EXPECT_EQ(state.options().pdf.paperSize, PaperSize::a4);
    EXPECT_EQ(state.options().pdf.orientation, PrintOrientation::portrait);
    EXPECT_EQ(state.options().pdf.listBreakBehavior, ListBreakBehavior::headingOnly);
}

TEST(ExportPanelStateTest, TheColourModeTakesTheOpenersColoursAndTypographyIsCarried) {
    ExportPanelInputs in = threeNotes();
    in.paperColorHex = QStringLiteral("#EFF3E8");
    in.inkColorHex = QStringLiteral("#2A3420");
    in.editorFontSize = 18;
    in.decorationFontScale = 1.5;
    ExportPanelState state(in);
    EXPECT_EQ(state.options().editorFontSize, std::optional<double>(18));
    EXPECT_EQ(state.options().decorationFontScale, std::optional<double>(1.5));
    EXPECT_FALSE(state.options().editorFirstLineIndent);
    state.setColorMode(ExportColorMode::asEditor);
    EXPECT_EQ(state.options().colorMode, ExportColorMode::asEditor);
    EXPECT_EQ(state.options().paperColorHex, std::optional<QString>(QStringLiteral("#EFF3E8")));
    EXPECT_EQ(state.options().inkColorHex, std::optional<QString>(QStringLiteral("#2A3420")));
}

TEST(ExportPanelStateTest, SwitchingTheFormatKeepsEveryOptionSetForAnother) {
    ExportPanelState state(threeNotes());
    state.seed(AppSettings());
    PdfExportOptions::Changes pdf;
    pdf.showHeader = false;
    state.changePdf(pdf);
    MarkdownExportOptions::Changes md;
    md.imageStrategy = ImageStrategy::copy;
    state.changeMarkdown(md);
    state.setFormat(ExportFormat::markdownFolder);
    state.setFormat(ExportFormat::doc);
    state.setFormat(ExportFormat::pdf);
    EXPECT_FALSE(state.options().pdf.showHeader);
    EXPECT_EQ(state.options().markdown.imageStrategy, ImageStrategy::copy);
    // Markdown in one archive is the Markdown chip with the switch on, never a chip of its own.
    state.setFormat(ExportFormat::markdownZip);
    EXPECT_EQ(state.format(), ExportFormat::markdownFolder);
}

TEST(ExportPanelStateTest, RowsShownDependOnTheNotesAndTheHeaderSwitch) {
    ExportPanelState one(oneNote(QStringLiteral("x")));
    EXPECT_FALSE(one.showsPageBreakRow());
    ExportPanelState three(threeNotes());
    EXPECT_TRUE(three.showsPageBreakRow());
    EXPECT_TRUE(three.showsHeaderOnFirstPageRow());
    PdfExportOptions::Changes off;
    off.showHeader = false;
    three.changePdf(off);
    EXPECT_FALSE(three.showsHeaderOnFirstPageRow());
    for (ExportFormat f : ExportPanelState::chipFormats()) {
        three.setFormat(f);
        EXPECT_EQ(three.showsColorModeRow(), f == ExportFormat::pdf || f == ExportFormat::html || f == ExportFormat::doc);
    }
}

TEST(ExportPanelStateTest, ProposedNamesAndTheSaveQuestionPerFormat) {
    ScopedLocalization en{QStringLiteral("en")};
    EXPECT_EQ(ExportPanelState::timeStamp(kAt), QStringLiteral("2024-05-01_09-30-00"));
    struct Case {
        ExportPanelInputs in;
        ExportFormat format;
        bool zip;
        QString name;  // empty: a folder is asked for
    };
    const Case cases[] = {
        {oneNote(QStringLiteral("a/b: c?")), ExportFormat::pdf, false, QStringLiteral("a_b_ c_.pdf")},
        {oneNote(QStringLiteral("  two\n lines\t<x>  ")), ExportFormat::doc, false, QStringLiteral("two_ lines _x_.docx")},
        {oneNote(std::nullopt), ExportFormat::pdf, false, QStringLiteral("note_2024-05-01_09-30-00.pdf")},
        {oneNote(QStringLiteral("   ")), ExportFormat::notesPackage, false, QStringLiteral("note_2024-05-01_09-30-00.qvn")},
        {threeNotes(), ExportFormat::html, false, QStringLiteral("Work_3notes_2024-05-01_09-30-00.html")},
        {threeNotes(), ExportFormat::html, true, QStringLiteral("Work_3notes_2024-05-01_09-30-00.zip")},
        {threeNotes(), ExportFormat::markdownFolder, true, QStringLiteral("Work_3notes_2024-05-01_09-30-00.zip")},
        {threeNotes(), ExportFormat::markdownFolder, false, QString()},
    };
    for (const Case& c : cases) {
        ExportPanelState state(c.in);
        state.setFormat(c.format);
        state.setCompressAsZip(c.zip);
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(state.asksForFolder(), c.name.isEmpty());
        if (!c.name.isEmpty()) {
            EXPECT_EQ(state.proposedFileName(kAt), c.name);
        }
    }
}

TEST(ExportPanelStateTest, NotesWithTheirOwnPasswordAreNamedOnceAndLeftOutByDefault) {
    ExportPanelInputs in = threeNotes();
    in.ownPasswordNoteIds = {QStringLiteral("b"), QStringLiteral("c")};
    ExportPanelState state(in);
    {
        ScopedLocalization en{QStringLiteral("en")};
        EXPECT_EQ(state.ownPasswordNotice(),
                  QStringLiteral("2 notes have their own password; exported files are not encrypted."));
    }
    {
        ScopedLocalization zh{QStringLiteral("zh")};
        EXPECT_EQ(state.ownPasswordNotice(), QStringLiteral("有 2 篇笔记设有独立密码，导出的文件不加密。"));
    }
    EXPECT_TRUE(state.leavesOutOwnPasswordNotes());
    EXPECT_EQ(state.exportedNoteIds(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(state.contextBuilder({}).noteIds, std::optional<QStringList>(QStringList{QStringLiteral("a")}));
    // One note left: the page-break row goes and the name is the single note's.
    EXPECT_FALSE(state.showsPageBreakRow());
    state.setLeaveOutOwnPasswordNotes(false);
    EXPECT_EQ(state.exportedNoteIds(), in.noteIds);

    ExportPanelInputs none = threeNotes();
    EXPECT_TRUE(ExportPanelState(none).ownPasswordNotice().isEmpty());
}

TEST(ExportPanelStateTest, ARunCannotStartWithNothingLeftOrAFormatWithoutAWriter) {
    ScopedLocalization en{QStringLiteral("en")};
    ExportPanelInputs locked = oneNote(QStringLiteral("secret"));
    locked.ownPasswordNoteIds = {QStringLiteral("a")};
    ExportPanelState state(locked);
    ASSERT_TRUE(state.startError());
    EXPECT_TRUE(state.startError()->contains(QStringLiteral("own password")));
    state.setLeaveOutOwnPasswordNotes(false);
    EXPECT_FALSE(state.startError());

    ExportPanelInputs noHtml = threeNotes();
    noHtml.offeredFormats = {ExportFormat::pdf, ExportFormat::doc, ExportFormat::markdownFolder,
                             ExportFormat::markdownZip, ExportFormat::notesPackage};
    ExportPanelState offered(noHtml);
    EXPECT_FALSE(offered.offers(ExportFormat::html));
    offered.setFormat(ExportFormat::html);
    EXPECT_EQ(offered.format(), ExportFormat::pdf);  // not chosen
    // The raster engine only when the service makes it.
    offered.setPdfRenderer(PdfRendererType::visual);
    EXPECT_EQ(offered.pdfRenderer(), PdfRendererType::semantic);

    ExportPanelInputs noPdf = threeNotes();
    noPdf.offeredFormats = {ExportFormat::doc};
    EXPECT_EQ(ExportPanelState(noPdf).format(), ExportFormat::doc);
}

TEST(ExportPanelStateTest, TheContextCarriesTheChosenFormatOptionsAndVault) {
    ExportPanelState state(threeNotes());
    state.setFormat(ExportFormat::doc);
    WordExportOptions::Changes w;
    w.mapHeadingStyles = false;
    state.changeWord(w);
    ExportContextBuilder b = state.contextBuilder({});
    EXPECT_EQ(b.format, std::optional<ExportFormat>(ExportFormat::doc));
    EXPECT_FALSE(b.options.word.mapHeadingStyles);
    EXPECT_EQ(b.vaultName, std::optional<QString>(QStringLiteral("Work")));
    EXPECT_EQ(b.vaultPath, std::optional<QString>(QStringLiteral("/vaults/work")));
}

TEST(ExportPanelStateTest, TheMarginChipsReportAPresetOrStandard) {
    EXPECT_EQ(ExportPanelState::presetForChips(PageMargins::uniform(12.7)), PrintMargin::narrow);
    EXPECT_EQ(ExportPanelState::presetForChips(PageMargins{20, 15, 20, 15}), PrintMargin::standard);
    ExportPanelState state(threeNotes());
    state.seed(settingsWith(20, 15, 20, 15));
    PdfExportOptions::Changes ch;
    ch.margin = ExportPanelState::presetForChips(PageMargins::uniform(38.1));
    ch.clearCustomMargins = true;
    state.changePdf(ch);
    EXPECT_EQ(state.options().pdf.margin, PrintMargin::wide);
    EXPECT_FALSE(state.options().pdf.customMargins);
    EXPECT_TRUE(state.options().word.customMargins);  // the other record untouched
}
