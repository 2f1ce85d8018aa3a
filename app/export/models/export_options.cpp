#include "export/models/export_options.h"

#include <QJsonValue>
#include <array>
#include <tuple>
#include <type_traits>

namespace skerrow {

namespace {

// The type named in each enumeration's text form and its JSON names, indexed by value.
template <std::size_t N>
struct EnumNames {
    const char* type;
    std::array<const char*, N> values;
};
constexpr EnumNames<2> namesOf(PrintOrientation) { return {"PrintOrientation", {"portrait", "landscape"}}; }
constexpr EnumNames<4> namesOf(PrintMargin) { return {"PrintMargin", {"none", "narrow", "standard", "wide"}}; }
constexpr EnumNames<2> namesOf(ExportColorMode) { return {"ExportColorMode", {"standard", "asEditor"}}; }
constexpr EnumNames<2> namesOf(HtmlOutputMode) { return {"HtmlOutputMode", {"singleFile", "folder"}}; }
constexpr EnumNames<1> namesOf(HtmlTheme) { return {"HtmlTheme", {"system"}}; }
constexpr EnumNames<3> namesOf(ImageStrategy) { return {"ImageStrategy", {"link", "copy", "embed"}}; }
constexpr EnumNames<3> namesOf(ListBreakBehavior) {
    return {"ListBreakBehavior", {"headingOnly", "blockLevelOnly", "anyNonList"}};
}
constexpr EnumNames<1> namesOf(PageNumberPosition) { return {"PageNumberPosition", {"bottomCenter"}}; }

template <typename E>
QString nameOf(E v) {
    constexpr auto names = namesOf(E{});
    const auto i = std::size_t(v);
    return i < names.values.size() ? QLatin1String(names.values[i]) : QString();
}

template <typename E>
QString dottedNameOf(E v) {
    return QLatin1String(namesOf(E{}).type) + u'.' + nameOf(v);
}

QJsonValue jsonOf(bool v) { return v; }
QJsonValue jsonOf(const QString& v) { return v; }
QJsonValue jsonOf(PaperSize v) { return v.name(); }
QJsonValue jsonOf(const PageMargins& v) { return v.toJson(); }
template <typename E>
requires std::is_enum_v<E> QJsonValue jsonOf(E v) { return nameOf(v); }
template <typename R>
requires requires(const R& r) { r.toJson(); }
QJsonValue jsonOf(const R& v) { return v.toJson(); }
template <typename V>
QJsonValue jsonOf(const std::optional<V>& v) {
    return v ? jsonOf(*v) : QJsonValue(QJsonValue::Null);
}

// One field of a record: its JSON key (null: not written) and the Changes member copyWith takes
// it from (null: copyWith keeps it). An empty optional is written as null unless omitWhenEmpty.
template <typename T, typename M, typename C>
struct Field {
    const char* key;
    M T::*member;
    C T::Changes::*change;
    bool omitWhenEmpty = false;
};

template <typename T, typename M, typename C>
constexpr Field<T, M, C> field(const char* key, M T::*member, C T::Changes::*change, bool omitWhenEmpty = false) {
    return {key, member, change, omitWhenEmpty};
}
template <typename T, typename M>
constexpr Field<T, M, std::optional<M>> written(const char* key, M T::*member) {
    return {key, member, nullptr};
}
template <typename T, typename M, typename C>
constexpr Field<T, M, C> changedOnly(M T::*member, C T::Changes::*change) {
    return {nullptr, member, change};
}

template <typename T, typename M, typename C>
void writeField(QJsonObject& out, const T& record, const Field<T, M, C>& f) {
    if (!f.key) return;
    const M& value = record.*f.member;
    if constexpr (requires { value.has_value(); })
        if (f.omitWhenEmpty && !value) return;
    out.insert(QLatin1String(f.key), jsonOf(value));
}

template <typename T, typename M, typename C>
void takeField(T& record, const typename T::Changes& changes, const Field<T, M, C>& f) {
    if (!f.change) return;
    if (const C& given = changes.*f.change) record.*f.member = *given;
}

template <typename T, typename Fields>
QJsonObject writeFields(const T& record, const Fields& fields) {
    QJsonObject out;
    std::apply([&](const auto&... f) { (writeField(out, record, f), ...); }, fields);
    return out;
}

template <typename T, typename Fields>
T takeFields(const T& record, const typename T::Changes& changes, const Fields& fields) {
    T out = record;
    std::apply([&](const auto&... f) { (takeField(out, changes, f), ...); }, fields);
    return out;
}

// The page set-up PDF and Word share; clearCustomMargins is applied after the table.
template <typename T>
constexpr auto pageFields() {
    using C = typename T::Changes;
    return std::tuple{field("paperSize", &T::paperSize, &C::paperSize),
                      field("orientation", &T::orientation, &C::orientation), field("margin", &T::margin, &C::margin),
                      field("customMargins", &T::customMargins, &C::customMargins, true),
                      field("showMetadata", &T::showMetadata, &C::showMetadata)};
}

template <typename T>
T withPageChanges(const T& record, const typename T::Changes& changes, const auto& fields) {
    T out = takeFields(record, changes, fields);
    if (changes.clearCustomMargins) out.customMargins.reset();
    return out;
}

using Pdf = PdfExportOptions;
using Word = WordExportOptions;
using Html = HtmlExportOptions;
using Markdown = MarkdownExportOptions;

// showFooter is always on: copyWith sets it and the JSON says so whatever the record holds.
const auto kPdfFields = std::tuple_cat(
    pageFields<Pdf>(),
    std::tuple{field("showHeader", &Pdf::showHeader, &Pdf::Changes::showHeader),
               field("showHeaderOnFirstPage", &Pdf::showHeaderOnFirstPage, &Pdf::Changes::showHeaderOnFirstPage),
               field("pageBreakBetweenNotes", &Pdf::pageBreakBetweenNotes, &Pdf::Changes::pageBreakBetweenNotes),
               field("orderedListStyle", &Pdf::orderedListStyle, &Pdf::Changes::orderedListStyle),
               field("listBreakBehavior", &Pdf::listBreakBehavior, &Pdf::Changes::listBreakBehavior)});

const auto kWordFields =
    std::tuple_cat(pageFields<Word>(),
                   std::tuple{field("mapHeadingStyles", &Word::mapHeadingStyles, &Word::Changes::mapHeadingStyles)});

// theme and customCss are written but copyWith resets them.
const auto kHtmlFields = std::tuple{field("mode", &Html::mode, &Html::Changes::mode), written("theme", &Html::theme),
                                    field("embedFonts", &Html::embedFonts, &Html::Changes::embedFonts),
                                    field("showMetadata", &Html::showMetadata, &Html::Changes::showMetadata),
                                    written("customCss", &Html::customCss)};

const auto kMarkdownFields =
    std::tuple{field("includeFrontmatter", &Markdown::includeFrontmatter, &Markdown::Changes::includeFrontmatter),
               field("imageStrategy", &Markdown::imageStrategy, &Markdown::Changes::imageStrategy),
               field("preserveWikilinks", &Markdown::preserveWikilinks, &Markdown::Changes::preserveWikilinks)};

// Colours and the first-line indent are taken but not written, includeImages is written but
// kept; typography and the decoration scale are neither.
const auto kExportFields = std::tuple{
    field("pdf", &ExportOptions::pdf, &ExportOptions::Changes::pdf),
    field("html", &ExportOptions::html, &ExportOptions::Changes::html),
    field("word", &ExportOptions::word, &ExportOptions::Changes::word),
    field("markdown", &ExportOptions::markdown, &ExportOptions::Changes::markdown),
    written("includeImages", &ExportOptions::includeImages),
    field("includeAttachments", &ExportOptions::includeAttachments, &ExportOptions::Changes::includeAttachments),
    field("compressAsZip", &ExportOptions::compressAsZip, &ExportOptions::Changes::compressAsZip),
    changedOnly(&ExportOptions::colorMode, &ExportOptions::Changes::colorMode),
    changedOnly(&ExportOptions::paperColorHex, &ExportOptions::Changes::paperColorHex),
    changedOnly(&ExportOptions::inkColorHex, &ExportOptions::Changes::inkColorHex),
    changedOnly(&ExportOptions::editorFirstLineIndent, &ExportOptions::Changes::editorFirstLineIndent)};

}  // namespace

QString valueName(PrintOrientation v) { return nameOf(v); }
QString valueName(PrintMargin v) { return nameOf(v); }
QString valueName(ExportColorMode v) { return nameOf(v); }
QString valueName(HtmlOutputMode v) { return nameOf(v); }
QString valueName(HtmlTheme v) { return nameOf(v); }
QString valueName(ImageStrategy v) { return nameOf(v); }
QString valueName(ListBreakBehavior v) { return nameOf(v); }
QString valueName(PageNumberPosition v) { return nameOf(v); }

ListBreakBehavior listBreakBehaviorFromName(const QString& name, ListBreakBehavior fallback) {
    for (ListBreakBehavior v :
         {ListBreakBehavior::anyNonList, ListBreakBehavior::blockLevelOnly, ListBreakBehavior::headingOnly})
        if (valueName(v) == name) return v;
    return fallback;
}

QString textForm(PrintOrientation v) { return dottedNameOf(v); }
QString textForm(ExportColorMode v) { return dottedNameOf(v); }
QString textForm(HtmlOutputMode v) { return dottedNameOf(v); }
QString textForm(HtmlTheme v) { return dottedNameOf(v); }
QString textForm(ImageStrategy v) { return dottedNameOf(v); }
QString textForm(ListBreakBehavior v) { return dottedNameOf(v); }
QString textForm(PageNumberPosition v) { return dottedNameOf(v); }

PdfExportOptions PdfExportOptions::copyWith(const Changes& c) const {
    PdfExportOptions o = withPageChanges(*this, c, kPdfFields);
    o.showFooter = true;
    return o;
}

QJsonObject PdfExportOptions::toJson() const {
    QJsonObject o = writeFields(*this, kPdfFields);
    o.insert(QStringLiteral("showFooter"), true);
    return o;
}

WordExportOptions WordExportOptions::copyWith(const Changes& c) const { return withPageChanges(*this, c, kWordFields); }

QJsonObject WordExportOptions::toJson() const { return writeFields(*this, kWordFields); }

HtmlExportOptions HtmlExportOptions::copyWith(const Changes& c) const {
    HtmlExportOptions o = takeFields(*this, c, kHtmlFields);
    o.theme = HtmlTheme::system;
    o.customCss.reset();
    return o;
}

QJsonObject HtmlExportOptions::toJson() const { return writeFields(*this, kHtmlFields); }

MarkdownExportOptions MarkdownExportOptions::copyWith(const Changes& c) const {
    return takeFields(*this, c, kMarkdownFields);
}

QJsonObject MarkdownExportOptions::toJson() const { return writeFields(*this, kMarkdownFields); }

const ExportOptions& ExportOptions::defaults() {
    static const ExportOptions value;
    return value;
}

ExportOptions ExportOptions::copyWith(const Changes& c) const { return takeFields(*this, c, kExportFields); }

QJsonObject ExportOptions::toJson() const { return writeFields(*this, kExportFields); }

}  // namespace skerrow
