// Export options: defaults and their JSON, copyWith rules, and the page margins value.

#include "export/models/export_options.h"

#include <gtest/gtest.h>
#include <QJsonDocument>
#include <cmath>

namespace skerrow {
namespace {

QJsonObject parse(const char* json) { return QJsonDocument::fromJson(json).object(); }

TEST(ExportOptionsTest, DefaultsSerialiseToTheKnownObject) {
    EXPECT_EQ(ExportOptions::defaults().toJson(), parse(R"({
        "pdf": {"paperSize": "a4", "orientation": "portrait", "margin": "standard", "showHeader": true,
                "showHeaderOnFirstPage": false, "showFooter": true, "showMetadata": true,
                "pageBreakBetweenNotes": true, "orderedListStyle": "simple", "listBreakBehavior": "headingOnly"},
        "html": {"mode": "singleFile", "theme": "system", "embedFonts": false, "showMetadata": true, "customCss": null},
        "word": {"paperSize": "a4", "orientation": "portrait", "margin": "standard", "showMetadata": true,
                 "mapHeadingStyles": true},
        "markdown": {"includeFrontmatter": true, "imageStrategy": "link", "preserveWikilinks": true},
        "includeImages": true, "includeAttachments": true, "compressAsZip": false})"));
}

TEST(ExportOptionsTest, CustomMarginsAppearOnlyWhenSet) {
    const PdfExportOptions pdf = PdfExportOptions{}.copyWith({.customMargins = PageMargins{20, 15, 20, 15}});
    EXPECT_EQ(pdf.toJson().value(QStringLiteral("customMargins")).toObject(),
              parse(R"({"topMm": 20.0, "rightMm": 15.0, "bottomMm": 20.0, "leftMm": 15.0})"));
    EXPECT_EQ(pdf.effectiveMargins(), (PageMargins{20, 15, 20, 15}));
    EXPECT_FALSE(PdfExportOptions{}.toJson().contains(QStringLiteral("customMargins")));
    EXPECT_EQ(PdfExportOptions{}.effectiveMargins(), PageMargins::uniform(25.4));
}

TEST(ExportOptionsTest, ClearingCustomMarginsWinsOverGivenOnes) {
    const PageMargins m{1, 2, 3, 4};
    const PdfExportOptions pdf = PdfExportOptions{}.copyWith({.customMargins = m});
    EXPECT_EQ(pdf.copyWith({.customMargins = m, .clearCustomMargins = true}).customMargins, std::nullopt);
    EXPECT_EQ(pdf.copyWith({.showHeader = false}).customMargins, m);  // kept when not given
    const WordExportOptions word = WordExportOptions{}.copyWith({.customMargins = m});
    EXPECT_EQ(word.copyWith({.customMargins = m, .clearCustomMargins = true}).customMargins, std::nullopt);
    EXPECT_EQ(word.copyWith({.margin = PrintMargin::wide}).effectiveMargins(), m);
    EXPECT_EQ(WordExportOptions{}.copyWith({.margin = PrintMargin::narrow}).effectiveMargins(),
              PageMargins::uniform(12.7));
}

TEST(ExportOptionsTest, CopyWithKeepsWhatItCannotChange) {
    ExportOptions o;
    o.editorFontFamily = QStringLiteral("Serif");
    o.editorFontSize = 17;
    o.editorLineHeight = 1.6;
    o.editorFirstLineIndent = true;
    o.decorationFontScale = 1.25;
    o.paperColorHex = QStringLiteral("#fff8e7");
    const ExportOptions c = o.copyWith({.colorMode = ExportColorMode::asEditor});
    EXPECT_EQ(c.colorMode, ExportColorMode::asEditor);
    EXPECT_EQ(c.editorFontFamily, QStringLiteral("Serif"));
    EXPECT_EQ(c.editorFontSize, 17);
    EXPECT_EQ(c.editorLineHeight, 1.6);
    EXPECT_EQ(c.editorFirstLineIndent, true);
    EXPECT_EQ(c.decorationFontScale, 1.25);
    EXPECT_EQ(c.paperColorHex, QStringLiteral("#fff8e7"));
    // Colour mode and the editor's colours are not part of the JSON.
    EXPECT_EQ(c.toJson(), ExportOptions::defaults().toJson());
    EXPECT_EQ(o.copyWith({.compressAsZip = true}).toJson().value(QStringLiteral("compressAsZip")), true);
}

TEST(ExportOptionsTest, HtmlCopyIsAlwaysSystemThemeWithoutCustomCss) {
    HtmlExportOptions h;
    h.customCss = QStringLiteral("p{}");
    const HtmlExportOptions c = h.copyWith({.mode = HtmlOutputMode::folder});
    EXPECT_EQ(c.mode, HtmlOutputMode::folder);
    EXPECT_EQ(c.customCss, std::nullopt);
    EXPECT_EQ(h.toJson().value(QStringLiteral("customCss")), QStringLiteral("p{}"));
    EXPECT_EQ(c.toJson().value(QStringLiteral("mode")), QStringLiteral("folder"));
}

TEST(ExportOptionsTest, EnumerationNamesAndTextForms) {
    EXPECT_EQ(textForm(ImageStrategy::link), QStringLiteral("ImageStrategy.link"));
    EXPECT_EQ(textForm(ListBreakBehavior::blockLevelOnly), QStringLiteral("ListBreakBehavior.blockLevelOnly"));
    EXPECT_EQ(listBreakBehaviorFromSetting(valueName(ListBreakBehavior::anyNonList)), ListBreakBehavior::anyNonList);
    EXPECT_EQ(MarkdownExportOptions{}
                  .copyWith({.imageStrategy = ImageStrategy::embed})
                  .toJson()
                  .value(QStringLiteral("imageStrategy")),
              QStringLiteral("embed"));
}

// Every field away from its default, through copyWith where it can be: each lands under its key.
TEST(ExportOptionsTest, EveryFieldReachesItsKey) {
    const PageMargins m{1, 2, 3, 4};
    const PdfExportOptions pdf = PdfExportOptions{}.copyWith({.paperSize = PaperSize::letter,
                                                              .orientation = PrintOrientation::landscape,
                                                              .margin = PrintMargin::narrow,
                                                              .customMargins = m,
                                                              .showHeader = false,
                                                              .showHeaderOnFirstPage = true,
                                                              .showMetadata = false,
                                                              .pageBreakBetweenNotes = false,
                                                              .orderedListStyle = QStringLiteral("academic"),
                                                              .listBreakBehavior = ListBreakBehavior::anyNonList});
    const WordExportOptions word = WordExportOptions{}.copyWith({.paperSize = PaperSize::legal,
                                                                 .orientation = PrintOrientation::landscape,
                                                                 .margin = PrintMargin::wide,
                                                                 .customMargins = m,
                                                                 .showMetadata = false,
                                                                 .mapHeadingStyles = false});
    HtmlExportOptions html =
        HtmlExportOptions{}.copyWith({.mode = HtmlOutputMode::folder, .embedFonts = true, .showMetadata = false});
    html.customCss = QStringLiteral("h1{}");
    const MarkdownExportOptions markdown = MarkdownExportOptions{}.copyWith(
        {.includeFrontmatter = false, .imageStrategy = ImageStrategy::copy, .preserveWikilinks = false});
    ExportOptions all = ExportOptions{}.copyWith({.pdf = pdf,
                                                  .html = html,
                                                  .word = word,
                                                  .markdown = markdown,
                                                  .includeAttachments = false,
                                                  .compressAsZip = true,
                                                  .colorMode = ExportColorMode::asEditor,
                                                  .paperColorHex = QStringLiteral("#010203"),
                                                  .inkColorHex = QStringLiteral("#040506"),
                                                  .editorFirstLineIndent = true});
    all.includeImages = false;
    EXPECT_EQ(all.toJson(), parse(R"({
        "pdf": {"paperSize": "letter", "orientation": "landscape", "margin": "narrow", "showHeader": false,
                "showHeaderOnFirstPage": true, "showFooter": true, "showMetadata": false,
                "pageBreakBetweenNotes": false, "orderedListStyle": "academic", "listBreakBehavior": "anyNonList",
                "customMargins": {"topMm": 1, "rightMm": 2, "bottomMm": 3, "leftMm": 4}},
        "html": {"mode": "folder", "theme": "system", "embedFonts": true, "showMetadata": false, "customCss": "h1{}"},
        "word": {"paperSize": "legal", "orientation": "landscape", "margin": "wide", "showMetadata": false,
                 "mapHeadingStyles": false, "customMargins": {"topMm": 1, "rightMm": 2, "bottomMm": 3, "leftMm": 4}},
        "markdown": {"includeFrontmatter": false, "imageStrategy": "copy", "preserveWikilinks": false},
        "includeImages": false, "includeAttachments": false, "compressAsZip": true})"));
    EXPECT_EQ(all.colorMode, ExportColorMode::asEditor);
    EXPECT_EQ(all.paperColorHex, QStringLiteral("#010203"));
    EXPECT_EQ(all.inkColorHex, QStringLiteral("#040506"));
    EXPECT_EQ(all.editorFirstLineIndent, true);
    // Changes left empty keep every field: a second copy is the same value.
    EXPECT_EQ(all.copyWith({}), all);
    EXPECT_EQ(pdf.copyWith({}), pdf);
    EXPECT_EQ(word.copyWith({}), word);
    EXPECT_EQ(markdown.copyWith({}), markdown);
}

// Each enumeration value has its own name and text form.
TEST(ExportOptionsTest, EveryEnumerationValueIsNamed) {
    struct Case {
        QString name, text, expectedName, expectedText;
    };
    const Case cases[] = {
        {valueName(PrintOrientation::portrait), textForm(PrintOrientation::portrait), "portrait",
         "PrintOrientation.portrait"},
        {valueName(PrintOrientation::landscape), textForm(PrintOrientation::landscape), "landscape",
         "PrintOrientation.landscape"},
        {valueName(ExportColorMode::standard), textForm(ExportColorMode::standard), "standard",
         "ExportColorMode.standard"},
        {valueName(ExportColorMode::asEditor), textForm(ExportColorMode::asEditor), "asEditor",
         "ExportColorMode.asEditor"},
        {valueName(HtmlOutputMode::singleFile), textForm(HtmlOutputMode::singleFile), "singleFile",
         "HtmlOutputMode.singleFile"},
        {valueName(HtmlOutputMode::folder), textForm(HtmlOutputMode::folder), "folder", "HtmlOutputMode.folder"},
        {valueName(HtmlTheme::system), textForm(HtmlTheme::system), "system", "HtmlTheme.system"},
        {valueName(ImageStrategy::link), textForm(ImageStrategy::link), "link", "ImageStrategy.link"},
        {valueName(ImageStrategy::copy), textForm(ImageStrategy::copy), "copy", "ImageStrategy.copy"},
        {valueName(ImageStrategy::embed), textForm(ImageStrategy::embed), "embed", "ImageStrategy.embed"},
        {valueName(ListBreakBehavior::headingOnly), textForm(ListBreakBehavior::headingOnly), "headingOnly",
         "ListBreakBehavior.headingOnly"},
        {valueName(ListBreakBehavior::blockLevelOnly), textForm(ListBreakBehavior::blockLevelOnly), "blockLevelOnly",
         "ListBreakBehavior.blockLevelOnly"},
        {valueName(ListBreakBehavior::anyNonList), textForm(ListBreakBehavior::anyNonList), "anyNonList",
         "ListBreakBehavior.anyNonList"},
        {valueName(PageNumberPosition::bottomCenter), textForm(PageNumberPosition::bottomCenter), "bottomCenter",
         "PageNumberPosition.bottomCenter"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.name, c.expectedName);
        EXPECT_EQ(c.text, c.expectedText);
    }
    const std::pair<PrintMargin, const char*> margins[] = {{PrintMargin::none, "none"},
                                                           {PrintMargin::narrow, "narrow"},
                                                           {PrintMargin::standard, "standard"},
                                                           {PrintMargin::wide, "wide"}};
    for (const auto& [margin, name] : margins) EXPECT_EQ(valueName(margin), QLatin1String(name));
}

// The setting's list break name reads back to its value; any other text gives the fallback.
TEST(ExportOptionsTest, ListBreakNamesReadBack) {
    for (ListBreakBehavior v :
         {ListBreakBehavior::anyNonList, ListBreakBehavior::blockLevelOnly, ListBreakBehavior::headingOnly})
        EXPECT_EQ(listBreakBehaviorFromName(valueName(v), ListBreakBehavior::anyNonList), v);
    EXPECT_EQ(listBreakBehaviorFromName(QStringLiteral("HeadingOnly"), ListBreakBehavior::anyNonList), ListBreakBehavior::anyNonList);
    EXPECT_EQ(listBreakBehaviorFromName(QString(), ListBreakBehavior::blockLevelOnly), ListBreakBehavior::blockLevelOnly);
}

TEST(PageMarginsTest, PresetsInMillimetres) {
    struct Case {
        PrintMargin preset;
        double mm;
    };
    for (const Case& c : {Case{PrintMargin::none, 0}, Case{PrintMargin::narrow, 12.7},
                          Case{PrintMargin::standard, 25.4}, Case{PrintMargin::wide, 108 * 25.4 / 72}}) {
        const PageMargins m = PageMargins::fromPrintMargin(c.preset);
        EXPECT_EQ(m, PageMargins::uniform(c.mm));
        EXPECT_TRUE(m.isUniform());
    }
    EXPECT_EQ(PageMargins::fromPrintMargin(PrintMargin::wide).topMm(), 38.099999999999994);
}

TEST(PageMarginsTest, UniformWithinFiveHundredthsOfAMillimetre) {
    EXPECT_TRUE((PageMargins{10, 10.04, 10, 10}).isUniform());
    EXPECT_FALSE((PageMargins{10, 10.05, 10, 10}).isUniform());
    EXPECT_FALSE((PageMargins{10, 10, 10, 9.9}).isUniform());
}

TEST(PageMarginsTest, CopyWithJsonAndEquality) {
    const PageMargins m = PageMargins::uniform(10).copyWith(std::nullopt, 5.5, std::nullopt, 7);
    EXPECT_EQ(m, (PageMargins{10, 5.5, 10, 7}));
    EXPECT_EQ(m.rightMm(), 5.5);
    EXPECT_EQ(m.leftMm(), 7);
    EXPECT_EQ(m.toJson(), parse(R"({"topMm": 10, "rightMm": 5.5, "bottomMm": 10, "leftMm": 7})"));
    EXPECT_NE(m, PageMargins::uniform(10));
    const PageMargins nan{std::nan(""), 1, 1, 1};
    EXPECT_NE(nan, nan);
}

}  // namespace
}  // namespace skerrow
