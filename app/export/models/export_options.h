#pragma once

// The options of one export run: a record per output family and the options several read.
// Immutable values: a change is a copy made by copyWith.

#include <QJsonObject>
#include <QString>
#include <optional>

#include "core/editor/blocks/list_numbering.h"  // ListBreakBehavior, shared with the editor
#include "export/models/page_margins.h"
#include "export/models/print_margin.h"
#include "models/paper_size.h"

namespace skerrow {

enum class PrintOrientation { portrait, landscape };
enum class ExportColorMode { standard, asEditor };
enum class HtmlOutputMode { singleFile, folder };
enum class HtmlTheme { system };
enum class ImageStrategy { link, copy, embed };
enum class PageNumberPosition { bottomCenter };

// Value names (JSON) and text forms ("ImageStrategy.link").
QString valueName(PrintOrientation v);
QString valueName(PrintMargin v);
QString valueName(ExportColorMode v);
QString valueName(HtmlOutputMode v);
QString valueName(HtmlTheme v);
QString valueName(ImageStrategy v);
QString valueName(ListBreakBehavior v);
QString valueName(PageNumberPosition v);
QString textForm(PrintOrientation v);
QString textForm(ExportColorMode v);
QString textForm(HtmlOutputMode v);
QString textForm(HtmlTheme v);
QString textForm(ImageStrategy v);
QString textForm(ListBreakBehavior v);
QString textForm(PageNumberPosition v);
// The setting's string ("anyNonList", ...) or the fallback for any other.
ListBreakBehavior listBreakBehaviorFromName(const QString& name,
                                            ListBreakBehavior fallback = ListBreakBehavior::headingOnly);

struct PdfExportOptions {
    PaperSize paperSize = PaperSize::a4;
    PrintOrientation orientation = PrintOrientation::portrait;
    PrintMargin margin = PrintMargin::standard;
    std::optional<PageMargins> customMargins;
    bool showHeader = true;
    bool showHeaderOnFirstPage = false;
    bool showFooter = true;
    bool showMetadata = true;
    bool pageBreakBetweenNotes = true;
    QString orderedListStyle = QStringLiteral("simple");
    ListBreakBehavior listBreakBehavior = ListBreakBehavior::headingOnly;

    struct Changes {
        std::optional<PaperSize> paperSize;
        std::optional<PrintOrientation> orientation;
        std::optional<PrintMargin> margin;
        std::optional<PageMargins> customMargins;
        bool clearCustomMargins = false;  // wins over customMargins
        std::optional<bool> showHeader;
        std::optional<bool> showHeaderOnFirstPage;
        std::optional<bool> showMetadata;
        std::optional<bool> pageBreakBetweenNotes;
        std::optional<QString> orderedListStyle;
        std::optional<ListBreakBehavior> listBreakBehavior;
    };
    PdfExportOptions copyWith(const Changes& c) const;
    // Custom margins when present, else the preset's.
    PageMargins effectiveMargins() const { return customMargins.value_or(PageMargins::fromPrintMargin(margin)); }
    QJsonObject toJson() const;
    friend bool operator==(const PdfExportOptions&, const PdfExportOptions&) = default;
};

struct WordExportOptions {
    PaperSize paperSize = PaperSize::a4;
    PrintOrientation orientation = PrintOrientation::portrait;
    PrintMargin margin = PrintMargin::standard;
    std::optional<PageMargins> customMargins;
    bool showMetadata = true;
    bool mapHeadingStyles = true;

    struct Changes {
        std::optional<PaperSize> paperSize;
        std::optional<PrintOrientation> orientation;
        std::optional<PrintMargin> margin;
        std::optional<PageMargins> customMargins;
        bool clearCustomMargins = false;
        std::optional<bool> showMetadata;
        std::optional<bool> mapHeadingStyles;
    };
    WordExportOptions copyWith(const Changes& c) const;
    PageMargins effectiveMargins() const { return customMargins.value_or(PageMargins::fromPrintMargin(margin)); }
    QJsonObject toJson() const;
    friend bool operator==(const WordExportOptions&, const WordExportOptions&) = default;
};

struct HtmlExportOptions {
    HtmlOutputMode mode = HtmlOutputMode::singleFile;
    HtmlTheme theme = HtmlTheme::system;
    bool embedFonts = false;
    bool showMetadata = true;
    std::optional<QString> customCss;

    struct Changes {
        std::optional<HtmlOutputMode> mode;
        std::optional<bool> embedFonts;
        std::optional<bool> showMetadata;
    };
    // The copy's theme is system and it carries no custom style sheet.
    HtmlExportOptions copyWith(const Changes& c) const;
    QJsonObject toJson() const;
    friend bool operator==(const HtmlExportOptions&, const HtmlExportOptions&) = default;
};

struct MarkdownExportOptions {
    bool includeFrontmatter = true;
    ImageStrategy imageStrategy = ImageStrategy::link;
    bool preserveWikilinks = true;

    struct Changes {
        std::optional<bool> includeFrontmatter;
        std::optional<ImageStrategy> imageStrategy;
        std::optional<bool> preserveWikilinks;
    };
    MarkdownExportOptions copyWith(const Changes& c) const;
    QJsonObject toJson() const;
    friend bool operator==(const MarkdownExportOptions&, const MarkdownExportOptions&) = default;
};

struct ExportOptions {
    PdfExportOptions pdf;
    HtmlExportOptions html;
    WordExportOptions word;
    MarkdownExportOptions markdown;
    bool includeImages = true;
    bool includeAttachments = true;
    bool compressAsZip = false;
    ExportColorMode colorMode = ExportColorMode::standard;
    std::optional<QString> paperColorHex;
    std::optional<QString> inkColorHex;
    std::optional<QString> editorFontFamily;
    std::optional<double> editorFontSize;
    std::optional<double> editorLineHeight;
    std::optional<bool> editorFirstLineIndent;
    std::optional<double> decorationFontScale;

    // The shared default value the context builder starts from.
    static const ExportOptions& defaults();

    // What copyWith may change; typography, includeImages and the decoration scale stay, and
    // an optional field cannot be cleared through it.
    struct Changes {
        std::optional<PdfExportOptions> pdf;
        std::optional<HtmlExportOptions> html;
        std::optional<WordExportOptions> word;
        std::optional<MarkdownExportOptions> markdown;
        std::optional<bool> includeAttachments;
        std::optional<bool> compressAsZip;
        std::optional<ExportColorMode> colorMode;
        std::optional<QString> paperColorHex;
        std::optional<QString> inkColorHex;
        std::optional<bool> editorFirstLineIndent;
    };
    ExportOptions copyWith(const Changes& c) const;
    // The four records and the three flags; colours, typography and scale are not written.
    QJsonObject toJson() const;
    friend bool operator==(const ExportOptions&, const ExportOptions&) = default;
};

}  // namespace skerrow
