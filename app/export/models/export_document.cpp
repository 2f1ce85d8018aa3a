#include "export/models/export_document.h"

#include <QRegularExpression>

#include <QMetaType>
#include <cmath>

namespace skerrow {

namespace {

const char* const kBlockNames[] = {"paragraph", "heading",  "codeBlock", "mathBlock", "blockquote", "listItem",
                                   "todoItem",  "table",    "image",     "asset",     "hr",         "collapsible",
                                   "embed",     "refBlock", "raw",       "diagram",   "canvas",     "inkCanvas"};
const char* const kSpanNames[] = {"bold",        "italic",    "underline", "strikethrough", "code",
                                  "superscript", "subscript", "link",      "wikilink",      "mathInline",
                                  "highlight",   "textColor", "fontSize"};

bool isIntegral(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            return true;
        default:
            return false;
    }
}
bool isFloating(const QVariant& v) { return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float; }
bool present(const QVariant& v) { return v.isValid() && !v.isNull(); }

[[noreturn]] void typeError(const QString& key, const QVariant& v, const char* wanted) {
    throw ExportDataTypeError(
        QStringLiteral("\"%1\" holds %2, not %3")
            .arg(key, QString::fromLatin1(v.typeName() ? v.typeName() : "nothing"), QString::fromLatin1(wanted))
            .toStdString());
}

std::optional<QString> textAt(const QVariantMap& m, const QString& key) {
    const QVariant v = m.value(key);
    if (!present(v)) return std::nullopt;
    if (v.typeId() != QMetaType::QString) typeError(key, v, "a text");
    return v.toString();
}

// Integers; a whole float passes too, as stored JSON numbers carry no integer type.
std::optional<int> intAt(const QVariantMap& m, const QString& key) {
    const QVariant v = m.value(key);
    if (!present(v)) return std::nullopt;
    if (isIntegral(v)) return int(v.toLongLong());
    if (isFloating(v) && std::trunc(v.toDouble()) == v.toDouble()) return int(v.toDouble());
    typeError(key, v, "an integer");
}

bool isTrue(const QVariantMap& m, const QString& key) {
    const QVariant v = m.value(key);
    return v.typeId() == QMetaType::Bool && v.toBool();
}

// Optional sign, then decimal digits or "0x" and hexadecimal digits, white space around.
std::optional<int> parseIntLiteral(const QString& text) {
    QString s = text.trimmed();
    bool negative = false;
    if (s.startsWith(u'+') || s.startsWith(u'-')) {
        negative = s.startsWith(u'-');
        s.remove(0, 1);
    }
    int base = 10;
    if (s.startsWith(QLatin1String("0x")) || s.startsWith(QLatin1String("0X"))) {
        base = 16;
        s.remove(0, 2);
    }
    if (s.isEmpty()) return std::nullopt;
    for (QChar c : s) {
        const bool ok =
            base == 10 ? c.isDigit() && c.unicode() < 128 : QStringLiteral("0123456789abcdefABCDEF").contains(c);
        if (!ok) return std::nullopt;
    }
    bool ok = false;
    const qlonglong n = s.toLongLong(&ok, base);
    if (!ok || n > std::numeric_limits<int>::max()) return std::nullopt;
    return negative ? -int(n) : int(n);
}

ExportTextRun runFromMap(const QVariantMap& m) {
    const QVariant text = m.value(QStringLiteral("text"));
    return {present(text) ? text.toString() : QString(), parseSpans(m.value(QStringLiteral("spans")))};
}

}  // namespace

QString valueName(ExportBlockType t) { return QString::fromLatin1(kBlockNames[int(t)]); }
QString valueName(ExportSpanType t) { return QString::fromLatin1(kSpanNames[int(t)]); }
QString textForm(ExportBlockType t) { return QLatin1String("ExportBlockType.") + valueName(t); }
QString textForm(ExportSpanType t) { return QLatin1String("ExportSpanType.") + valueName(t); }

std::optional<ExportBlockType> exportBlockTypeFromName(const QString& name) {
    for (int i = 0; i < int(std::size(kBlockNames)); ++i)
        if (name == QLatin1String(kBlockNames[i])) return ExportBlockType(i);
    return std::nullopt;
}

ExportSpanType parseSpanType(const QVariant& name) {
    if (name.typeId() == QMetaType::QString)
        for (int i = 0; i < int(std::size(kSpanNames)); ++i)
            if (name.toString() == QLatin1String(kSpanNames[i])) return ExportSpanType(i);
    return ExportSpanType::bold;
}

std::optional<QString> normalizeHex(const std::optional<QString>& color) {
    if (!color || color->isEmpty()) return std::nullopt;
    if (color->startsWith(u'#')) return color;
    return u'#' + *color;
}

QList<ExportSpan> parseSpans(const QVariant& value) {
    QList<ExportSpan> spans;
    if (value.typeId() != QMetaType::QVariantList) return spans;
    for (const QVariant& e : value.toList()) {
        if (e.metaType() == QMetaType::fromType<ExportSpan>()) {
            spans.append(e.value<ExportSpan>());
        } else if (e.typeId() == QMetaType::QVariantMap) {
            const QVariantMap m = e.toMap();
            ExportSpan s;
            s.type = parseSpanType(m.value(QStringLiteral("type")));
            s.start = intAt(m, QStringLiteral("start")).value_or(0);
            s.end = intAt(m, QStringLiteral("end")).value_or(0);
            const QVariant data = m.value(QStringLiteral("data"));
            if (data.typeId() == QMetaType::QVariantMap) s.data = data.toMap();
            spans.append(s);
        }
    }
    return spans;
}

QVariantMap spanToMap(const ExportSpan& s) {
    QVariantMap m{{QStringLiteral("type"), valueName(s.type)},
                  {QStringLiteral("start"), s.start},
                  {QStringLiteral("end"), s.end}};
    if (s.data) m.insert(QStringLiteral("data"), *s.data);
    return m;
}

// ExportSpan

std::optional<QString> ExportSpan::url() const { return data ? textAt(*data, QStringLiteral("url")) : std::nullopt; }
std::optional<QString> ExportSpan::wikiTarget() const {
    return data ? textAt(*data, QStringLiteral("target")) : std::nullopt;
}
std::optional<QString> ExportSpan::latex() const {
    return data ? textAt(*data, QStringLiteral("latex")) : std::nullopt;
}
std::optional<double> ExportSpan::fontScale() const {
    if (!data) return std::nullopt;
    const QVariant v = data->value(QStringLiteral("scale"));
    if (!present(v)) return std::nullopt;
    if (!isIntegral(v) && !isFloating(v)) typeError(QStringLiteral("scale"), v, "a number");
    return v.toDouble();
}
std::optional<QString> ExportSpan::textColor() const {
    return data ? normalizeHex(textAt(*data, QStringLiteral("color"))) : std::nullopt;
}
std::optional<QString> ExportSpan::highlightColor() const { return textColor(); }
QString ExportSpan::toString() const {
    return QStringLiteral("ExportSpan(%1, %2-%3)").arg(textForm(type)).arg(start).arg(end);
}

QString ExportTextRun::toString() const {
    return QStringLiteral("ExportTextRun(\"%1\", %2 spans)").arg(text).arg(spans.size());
}

// ExportBlock

int ExportBlock::headingLevel() const { return intAt(data, QStringLiteral("level")).value_or(1); }
std::optional<QString> ExportBlock::codeLanguage() const { return textAt(data, QStringLiteral("language")); }
std::optional<QString> ExportBlock::diagramLanguage() const { return textAt(data, QStringLiteral("language")); }
std::optional<QString> ExportBlock::diagramCode() const { return textAt(data, QStringLiteral("code")); }
std::optional<QString> ExportBlock::latex() const { return textAt(data, QStringLiteral("latex")); }
std::optional<QString> ExportBlock::rawMarkdown() const { return textAt(data, QStringLiteral("raw")); }
std::optional<QString> ExportBlock::embedTarget() const { return textAt(data, QStringLiteral("target")); }
std::optional<QString> ExportBlock::altText() const { return textAt(data, QStringLiteral("alt")); }
std::optional<QString> ExportBlock::resourceId() const { return textAt(data, QStringLiteral("resourceId")); }
std::optional<QString> ExportBlock::imageAlign() const { return textAt(data, QStringLiteral("align")); }
std::optional<QString> ExportBlock::mimeType() const { return textAt(data, QStringLiteral("mime")); }
std::optional<QString> ExportBlock::listType() const { return textAt(data, QStringLiteral("listType")); }
bool ExportBlock::isOrderedList() const { return listType() == QStringLiteral("ordered"); }
bool ExportBlock::isChecked() const { return isTrue(data, QStringLiteral("checked")); }
bool ExportBlock::isExpanded() const { return isTrue(data, QStringLiteral("expanded")); }
std::optional<QString> ExportBlock::refTargetNoteId() const { return textAt(data, QStringLiteral("targetNoteId")); }
std::optional<QString> ExportBlock::refTargetBlockId() const { return textAt(data, QStringLiteral("targetBlockId")); }
std::optional<QString> ExportBlock::refMode() const { return textAt(data, QStringLiteral("refMode")); }
std::optional<QString> ExportBlock::refPreview() const { return textAt(data, QStringLiteral("refPreview")); }
int ExportBlock::tableRowCount() const { return intAt(data, QStringLiteral("rows")).value_or(0); }
int ExportBlock::tableColCount() const { return intAt(data, QStringLiteral("cols")).value_or(0); }

std::optional<int> ExportBlock::imageWidth() const {
    const QVariant v = data.value(QStringLiteral("width"));
    if (isIntegral(v)) return int(v.toLongLong());
    if (isFloating(v)) {
        const double d = v.toDouble();
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<int>::max()) return std::nullopt;
        return int(std::trunc(d));
    }
    if (v.typeId() == QMetaType::QString) return parseIntLiteral(v.toString());
    return std::nullopt;
}

std::optional<QList<double>> ExportBlock::columnWidths() const {
    const QVariant v = data.value(QStringLiteral("columnWidths"));
    if (v.typeId() != QMetaType::QVariantList) return std::nullopt;
    QList<double> out;
    for (const QVariant& e : v.toList()) {
        if (!isIntegral(e) && !isFloating(e)) typeError(QStringLiteral("columnWidths"), e, "a number");
        out.append(e.toDouble());
    }
    return out;
}

std::optional<QList<QList<ExportTableCell>>> ExportBlock::tableCells() const {
    const QVariant v = data.value(QStringLiteral("cells"));
    if (v.typeId() != QMetaType::QVariantList) return std::nullopt;
    QList<QList<ExportTableCell>> rows;
    for (const QVariant& row : v.toList()) {
        QList<ExportTableCell> cells;
        if (row.typeId() == QMetaType::QVariantList) {
            for (const QVariant& c : row.toList()) {
                ExportTableCell cell;
                if (c.typeId() == QMetaType::QVariantMap) {
                    const QVariantMap m = c.toMap();
                    cell.content = runFromMap(m);
                    cell.align = textAt(m, QStringLiteral("align"));
                    cell.resourceId = textAt(m, QStringLiteral("resource_id"));
                }
                cells.append(cell);
            }
        }
        rows.append(cells);
    }
    return rows;
}

std::optional<ExportTextRun> ExportBlock::collapsibleTitle() const {
    const QVariant v = data.value(QStringLiteral("title"));
    if (v.typeId() != QMetaType::QVariantMap) return std::nullopt;
    return runFromMap(v.toMap());
}

QString ExportBlock::toString() const {
    return QStringLiteral("ExportBlock(%1, id=%2, level=%3)").arg(textForm(type), id).arg(level);
}

// Front matter

QString frontmatterTime(const QDateTime& t) {
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString escapeFrontmatter(const QString& value) {
    // Plain where a YAML reader reads the same string back: letters first, no indicator
    // character, no word it takes for a boolean, a null or a number. Else double-quoted with
    // YAML's escapes, so that a backslash ("C:\new") stays a backslash.
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([\p{L}\p{N}]([\p{L}\p{N} _.,()/+-]*[\p{L}\p{N}_.)/+-])?)")));
    static const QRegularExpression taken(
        QRegularExpression::anchoredPattern(QStringLiteral(R"(y|n|yes|no|on|off|true|false|null|[-+]?[0-9][0-9_.eE+-]*)")),
        QRegularExpression::CaseInsensitiveOption);
    if (plain.match(value).hasMatch() && !taken.match(value).hasMatch()) return value;
    QString out = QStringLiteral("\"");
    out.reserve(value.size() + 2);
    for (QChar c : value) {
        switch (c.unicode()) {
            case u'\\': out += QLatin1String("\\\\"); break;
            case u'"': out += QLatin1String("\\\""); break;
            case u'\n': out += QLatin1String("\\n"); break;
            case u'\r': out += QLatin1String("\\r"); break;
            case u'\t': out += QLatin1String("\\t"); break;
            default:
                // Control characters, and the line breaks YAML folds, by their code.
                if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F) || c.unicode() == 0x2028 ||
                    c.unicode() == 0x2029 || c.unicode() == 0xFEFF)
                    out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                else
                    out += c;
        }
    }
    return out + u'"';
}

QString ExportMetadata::toFrontmatter() const {
    QString out = QStringLiteral("---\n");
    out += QLatin1String("title: ") + escapeFrontmatter(title) + u'\n';
    const auto list = [&out](const char* name, const QStringList& items) {
        if (items.isEmpty()) return;
        out += QLatin1String(name) + QLatin1String(":\n");
        for (const QString& item : items) out += QLatin1String("  - ") + escapeFrontmatter(item) + u'\n';
    };
    list("tags", tags);
    list("aliases", aliases);
    out += QLatin1String("created: ") + frontmatterTime(created) + u'\n';
    out += QLatin1String("updated: ") + frontmatterTime(updated) + u'\n';
    if (pinned) out += QLatin1String("pinned: true\n");
    if (kind) out += QLatin1String("kind: ") + *kind + u'\n';
    if (headerPresetId && *headerPresetId != QLatin1String("defaultStyle"))
        out += QLatin1String("header_preset: ") + *headerPresetId + u'\n';
    if (coverImageId && !coverImageId->isEmpty()) out += QLatin1String("cover_image: ") + *coverImageId + u'\n';
    if (subtitle && !subtitle->isEmpty()) out += QLatin1String("subtitle: ") + escapeFrontmatter(*subtitle) + u'\n';
    if (authorLine && !authorLine->isEmpty()) out += QLatin1String("author: ") + escapeFrontmatter(*authorLine) + u'\n';
    if (abstractText && !abstractText->isEmpty())
        out += QLatin1String("abstract: ") + escapeFrontmatter(*abstractText) + u'\n';
    if (dropCapEnabled) out += QLatin1String("drop_cap: true\n");
    out += QLatin1String("---\n");
    return out;
}

// Resources

void ExportResources::insert(const ResolvedResource& r) {
    for (ResolvedResource& item : items_) {
        if (item.id == r.id) {
            item = r;
            return;
        }
    }
    items_.push_back(r);
}

const ResolvedResource* ExportResources::find(const QString& id) const {
    for (const ResolvedResource& item : items_)
        if (item.id == id) return &item;
    return nullptr;
}

bool operator==(const ExportResources& a, const ExportResources& b) {
    if (a.items_.size() != b.items_.size()) return false;
    for (size_t i = 0; i < a.items_.size(); ++i) {
        const ResolvedResource& x = a.items_[i];
        const ResolvedResource& y = b.items_[i];
        if (x.id != y.id || x.bytes != y.bytes || x.mimeType != y.mimeType) return false;
    }
    return true;
}

QString ExportDocument::toString() const {
    return QStringLiteral("ExportDocument(noteId=%1, blocks=%2, resources=%3)")
        .arg(noteId)
        .arg(blocks.size())
        .arg(resources.size());
}

}  // namespace skerrow
