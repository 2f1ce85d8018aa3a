// The reader's agent dialect: Markdown of outside clients read by block structure
// (GitHub-flavoured: a paragraph runs over lines, lists and quotes nest, tables, task
// lists, autolinks), plus wiki links, the colour, highlight, size and underline markers
// and HTML tables. Tables are bounded: the Markdown parser pads every row of a table to
// its width, so a few kilobytes of a wide header over many short rows would otherwise
// take gigabytes.

#include "markdown/agent_dialect.h"

#include "config/s.h"
#include "markdown/block_json_utils.h"
#include "markdown/tex_block_syntax.h"
#include "models/document/resource_urls.h"
#include "utils/errors.h"
#include "utils/forward_finder.h"
#include "utils/log.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <vector>
#include <memory>
#include <mutex>

#include "markdown/cmark_setup.h"
#include "markdown/html_table_reader.h"
#include "platform/libcmark.h"
#include "platform/libgumbo.h"

namespace skerrow::markdown {

namespace {

struct NodeFree {
    void operator()(cmark_node* node) const { libcmark().cmark_node_free(node); }
};
struct ParserFree {
    void operator()(cmark_parser* parser) const { libcmark().cmark_parser_free(parser); }
};

bool hasTypeString(cmark_node* node, const char* name) {
    const char* type = libcmark().cmark_node_get_type_string(node);
    return type && std::strcmp(type, name) == 0;
}

QString literalOf(cmark_node* node) {
    const char* text = libcmark().cmark_node_get_literal(node);
    return text ? QString::fromUtf8(text) : QString();
}

QString chopOneNewline(QString text) {
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text;
}

const QHash<QString, QString>& namedColors() {
    static const QHash<QString, QString> colors = {
        {QStringLiteral("red"), QStringLiteral("#F44336")},     {QStringLiteral("blue"), QStringLiteral("#2196F3")},
        {QStringLiteral("green"), QStringLiteral("#4CAF50")},   {QStringLiteral("orange"), QStringLiteral("#FF9800")},
        {QStringLiteral("purple"), QStringLiteral("#9C27B0")},  {QStringLiteral("pink"), QStringLiteral("#E91E63")},
        {QStringLiteral("cyan"), QStringLiteral("#00BCD4")},    {QStringLiteral("teal"), QStringLiteral("#009688")},
        {QStringLiteral("yellow"), QStringLiteral("#FFEB3B")},  {QStringLiteral("brown"), QStringLiteral("#795548")},
        {QStringLiteral("gray"), QStringLiteral("#757575")},    {QStringLiteral("grey"), QStringLiteral("#757575")},
        {QStringLiteral("black"), QStringLiteral("#000000")},   {QStringLiteral("white"), QStringLiteral("#FFFFFF")},
        {QStringLiteral("crimson"), QStringLiteral("#DC143C")}, {QStringLiteral("indigo"), QStringLiteral("#3F51B5")},
        {QStringLiteral("violet"), QStringLiteral("#7B1FA2")},  {QStringLiteral("amber"), QStringLiteral("#FFC107")},
        {QStringLiteral("lime"), QStringLiteral("#CDDC39")},    {QStringLiteral("magenta"), QStringLiteral("#FF00FF")},
    };
    return colors;
}

QString colorValue(const QString& raw) { return namedColors().value(raw.toLower(), raw); }

std::optional<double> parseFontSizeValue(const QString& raw) {
    const QString v = raw.trimmed().toLower();
    bool ok = false;
    if (v.endsWith(QLatin1String("em"))) {
        const double n = QString(v).remove(QLatin1String("em")).toDouble(&ok);
        if (ok && std::isfinite(n) && n > 0) return n;
    }
    const double n = v.toDouble(&ok);
    if (ok && std::isfinite(n) && n > 0) return n;
    if (v == QLatin1String("small")) return 0.85;
    if (v == QLatin1String("normal")) return 1.0;
    if (v == QLatin1String("large")) return 1.2;
    if (v == QLatin1String("xlarge") || v == QLatin1String("x-large")) return 1.5;
    return std::nullopt;
}


// An image or attachment of the vault ("qv://asset/<id>" or "att://<percent-encoded id>");
// any other address gives no block.
std::optional<json::Object> vaultImage(const QString& src, const QString& alt) {
    QString id;
    if (src.startsWith(QLatin1String("qv://asset/")))
        id = src.mid(11);
    else if (src.startsWith(QLatin1String("att://")))
        id = QUrl::fromPercentEncoding(src.mid(6).toUtf8());
    if (id.isEmpty()) return std::nullopt;
    const QString mime = doc::guessMimeFromName(id);
    if (mime.startsWith(QLatin1String("image/"))) return BlockJsonUtils::createImage(id, alt);
    return BlockJsonUtils::createAsset(id, mime, alt);
}

// A text that is one img tag pointing at a vault resource: its src and alt.
std::optional<std::pair<QString, QString>> rawHtmlImage(const QString& text) {
    static const QRegularExpression img(
        QStringLiteral(R"(^\s*<img\s[^>]*?\bsrc\s*=\s*(["'])((?:qv://asset/|att://)[^"']*)\1[^>]*?/?>\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = img.match(text);
    if (!m.hasMatch()) return std::nullopt;
    static const QRegularExpression alt(QStringLiteral(R"(alt=(["'])(.*?)\1)"));
    const QRegularExpressionMatch a = alt.match(text);
    return std::make_pair(m.captured(2), a.hasMatch() ? a.captured(2) : QString());
}


// ---- table bounds ---------------------------------------------------------------------

[[noreturn]] void refuseRowCells(qsizetype cells) {
    throw MarkdownTooLarge(localizedOrEnglish(
        QStringLiteral("Markdown refused: a table row has %1 cells (at most %2)").arg(cells).arg(kAgentMaxTableColumns),
        QStringLiteral("Markdown 已拒绝：表格的一行有 %1 个单元格（最多 %2 个）").arg(cells).arg(kAgentMaxTableColumns)));
}

[[noreturn]] void refuseTableCells(qsizetype cells) {
    throw MarkdownTooLarge(localizedOrEnglish(
        QStringLiteral("Markdown refused: a table has %1 cells (at most %2)").arg(cells).arg(kAgentMaxTableCells),
        QStringLiteral("Markdown 已拒绝：一个表格有 %1 个单元格（最多 %2 个）").arg(cells).arg(kAgentMaxTableCells)));
}

[[noreturn]] void refuseTotalCells(qsizetype cells) {
    throw MarkdownTooLarge(localizedOrEnglish(
        QStringLiteral("Markdown refused: its tables have %1 cells (at most %2)").arg(cells).arg(kAgentMaxTableCellsTotal),
        QStringLiteral("Markdown 已拒绝：表格共有 %1 个单元格（最多 %2 个）").arg(cells).arg(kAgentMaxTableCellsTotal)));
}

// The cells a line would split into as a table row: its unescaped bars, less a leading and a trailing one.
qsizetype rowCells(QStringView line) {
    qsizetype bars = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'\\') {
            ++i;
            continue;
        }
        if (line[i] == u'|') ++bars;
    }
    const QStringView t = line.trimmed();
    qsizetype cells = bars + 1;
    if (t.startsWith(u'|')) --cells;
    if (t.size() > 1 && t.endsWith(u'|')) --cells;
    return std::max<qsizetype>(cells, 1);
}

// The columns of a line that reads as a table's delimiter row ("|---|:-:|", after quote
// markers), or 0. Generous: whatever the parser could take for one counts.
qsizetype delimiterColumns(QStringView line) {
    qsizetype i = 0;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t' || line[i] == u'>')) ++i;
    bool bar = false, dash = false, inCell = false;
    qsizetype cells = 0;
    for (; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'|') {
            bar = true;
            if (inCell) ++cells;
            inCell = false;
        } else if (c == u'-' || c == u':') {
            dash = dash || c == u'-';
            inCell = true;
        } else if (c != u' ' && c != u'\t' && c != u'\r') {
            return 0;
        }
    }
    if (inCell) ++cells;
    return bar && dash ? cells : 0;
}

// Refuses Markdown whose tables the parser would pad beyond the bounds, before it runs:
// a table is a delimiter row under a header row and every line after it up to a blank
// one, each row as wide as the delimiter row. Counted without regard to code blocks,
// so that no reading of the text can hide a table from the count. Linear in the length.
// The cells of all tables.
qsizetype checkTableBounds(const QString& text) {
    qsizetype total = 0, columns = 0, rows = 0;
    bool inTable = false, previousBlank = true;
    QStringView previous;
    auto endTable = [&] {
        if (!inTable) return;
        inTable = false;
        total += rows * columns;
        if (total > kAgentMaxTableCellsTotal) refuseTotalCells(total);
    };
    const QStringView all(text);
    for (qsizetype start = 0; start <= all.size();) {
        // Lines end as the parser ends them: at a line feed, a carriage return, or both.
        qsizetype end = start;
        while (end < all.size() && all[end] != u'\n' && all[end] != u'\r') ++end;
        const QStringView line = all.mid(start, end - start);
        const qsizetype next = end + (end + 1 < all.size() && all[end] == u'\r' && all[end + 1] == u'\n' ? 2 : 1);
        const bool blank = line.trimmed().isEmpty();
        if (inTable && blank) endTable();
        if (inTable) {
            ++rows;
            if (const qsizetype cells = rowCells(line); cells > kAgentMaxTableColumns) refuseRowCells(cells);
            if (rows * columns > kAgentMaxTableCells) refuseTableCells(rows * columns);
        } else if (!blank && !previousBlank) {
            if (const qsizetype c = delimiterColumns(line); c > 0) {
                for (const QStringView row : {previous, line})
                    if (const qsizetype cells = rowCells(row); cells > kAgentMaxTableColumns)
                        refuseRowCells(cells);
                if (c > kAgentMaxTableColumns) refuseRowCells(c);
                inTable = true;
                columns = c;
                rows = 1;  // the header row
            }
        }
        previous = line;
        previousBlank = blank;
        start = next;
    }
    endTable();
    return total;
}

// ---- HTML tables ----------------------------------------------------------------------

// "background" also matches "background-color"; the value in the converter's colour form.
std::optional<QString> extractCssColor(const QString& style, const QString& property) {
    if (style.isEmpty()) return std::nullopt;
    const QString name = property == QLatin1String("background") ? QStringLiteral("background(?:-color)?")
                                                                  : QRegularExpression::escape(property);
    const QRegularExpression re(QStringLiteral(R"((?:^|;)\s*%1\s*:\s*([#\w]+))").arg(name),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(style);
    if (!m.hasMatch()) return std::nullopt;
    const QString value = m.captured(1).trimmed();
    if (value.startsWith(QLatin1Char('#'))) return value.toUpper();
    return colorValue(value);
}

// The first node of the subtree, in document order, for which visit returns true; the walk
// keeps its own stack, so that markup nested to any depth is read.
template <typename Visit>
const GumboNode* firstInTree(const GumboNode* root, Visit visit) {
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (visit(node)) return node;
        if (node->type != GUMBO_NODE_ELEMENT) continue;
        const GumboVector& children = node->v.element.children;
        for (unsigned i = children.length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(children.data[i]));
    }
    return nullptr;
}

QString gumboText(const GumboNode* node) {
    QString out;
    firstInTree(node, [&out](const GumboNode* n) {
        if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA)
            out += QString::fromUtf8(n->v.text.text);
        return false;
    });
    return out;
}

const char* attribute(const GumboNode* node, const char* name) {
    const GumboAttribute* a = libgumbo().gumbo_get_attribute(&node->v.element.attributes, name);
    return a ? a->value : nullptr;
}

const GumboNode* findElement(const GumboNode* node, GumboTag tag) {
    return firstInTree(node, [tag](const GumboNode* n) { return n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == tag; });
}

// The first image of the cell that points at a vault resource: its resource id.
std::optional<QString> cellAssetId(const GumboNode* cell) {
    std::optional<QString> id;
    firstInTree(cell, [&id](const GumboNode* n) {
        if (n->type != GUMBO_NODE_ELEMENT || n->v.element.tag != GUMBO_TAG_IMG) return false;
        const QString src = QString::fromUtf8(attribute(n, "src") ? attribute(n, "src") : "");
        if (src.startsWith(QLatin1String("qv://asset/")) && src.size() > 11)
            id = src.mid(11);
        else if (src.startsWith(QLatin1String("att://")) && src.size() > 6)
            id = QUrl::fromPercentEncoding(src.mid(6).toUtf8());
        return id.has_value();
    });
    return id;
}

// A table block from an HTML table: cells on the shared grid (merged regions fill their places
// with empty cells), colours and alignments from the cells' styles. Nothing for a table without
// cells. The grid is held to the table bounds as it grows (spans make a few tags cover many
// cells); cellBudget is what the text's tables may still use.
std::optional<json::Object> htmlTableBlock(const GumboNode* table, qsizetype& cellBudget) {
    const markdown::HtmlTableGrid read = markdown::readHtmlTable(
        table, [&cellBudget](int, int c, qsizetype gridCells, qsizetype) {
            if (c >= kAgentMaxTableColumns) refuseRowCells(c + 1);
            if (gridCells > kAgentMaxTableCells) refuseTableCells(gridCells);
            if (gridCells > cellBudget) refuseTotalCells(kAgentMaxTableCellsTotal - cellBudget + gridCells);
            return true;
        });
    auto emptyCell = [] {
        json::Object c;
        c["text"] = "";
        c["spans"] = json::Array();
        return c;
    };
    std::vector<std::vector<std::optional<json::Object>>> grid(size_t(read.rows));
    std::map<std::pair<int, int>, QString> styles;
    TableCellStyleMaps maps;
    for (const markdown::HtmlTableCell& placed : read.cells) {
        const auto* cell = reinterpret_cast<const GumboNode*>(placed.node);
        QString text = gumboText(cell).trimmed();
        if (text.toLower() == QLatin1String("nan")) text.clear();
        json::Object c;
        c["text"] = json::str(text);
        c["spans"] = json::Array();
        if (auto asset = cellAssetId(cell)) {
            c["type"] = "asset";
            c["resource_id"] = json::str(*asset);
        }
        auto& row = grid[size_t(placed.row)];
        if (int(row.size()) <= placed.col) row.resize(size_t(placed.col) + 1);
        row[size_t(placed.col)] = std::move(c);
        if (const char* style = attribute(cell, "style"); style && *style) styles[{placed.row, placed.col}] = QString::fromUtf8(style);
    }
    for (const markdown::MergeRegion& m : read.merges) {
        json::Object region;
        region["startRow"] = m.startRow;
        region["startCol"] = m.startCol;
        region["endRow"] = m.endRow;
        region["endCol"] = m.endCol;
        maps.mergedCells.emplace_back(std::move(region));
    }
    const int cols = read.cols;
    // Rows without a single cell give no table: the HTML stays as it was written.
    if (cols == 0) return std::nullopt;
    const qsizetype padded = qsizetype(grid.size()) * cols;
    if (padded > kAgentMaxTableCells) refuseTableCells(padded);
    if (padded > cellBudget) refuseTotalCells(kAgentMaxTableCellsTotal - cellBudget + padded);
    cellBudget -= padded;
    json::Array cells;
    for (auto& row : grid) {
        json::Array out;
        for (int c = 0; c < cols; ++c) out.emplace_back(c < int(row.size()) && row[size_t(c)] ? *row[size_t(c)] : emptyCell());
        cells.emplace_back(std::move(out));
    }
    static const QRegularExpression align(QStringLiteral(R"((?:^|;)\s*text-align\s*:\s*(left|center|right))"),
                                          QRegularExpression::CaseInsensitiveOption);
    for (const auto& [pos, style] : styles) {
        const QString key = QStringLiteral("%1,%2").arg(pos.first).arg(pos.second);
        if (auto bg = extractCssColor(style, QStringLiteral("background"))) maps.cellColors[json::str(key)] = json::str(*bg);
        if (auto fg = extractCssColor(style, QStringLiteral("color"))) maps.cellFontColors[json::str(key)] = json::str(*fg);
        if (auto m = align.match(style); m.hasMatch()) maps.cellAligns[json::str(key)] = json::str(m.captured(1).toLower());
    }
    const int rowCount = int(grid.size());
    return BlockJsonUtils::createTable(rowCount, cols, std::move(cells), std::move(maps));
}

struct TablePlaceholders {
    QString text;
    QHash<QString, json::Object> tables;  // placeholder -> table block
};

// The HTML parser takes time quadratic in the nesting of some markup (formatting tags left
// open), so only this many tags of one table, and of all tables of a text, are parsed;
// a table beyond them stays as the text it was written as.
constexpr qsizetype kMaxTableTags = 20'000;
constexpr qsizetype kMaxTableTagsTotal = 200'000;

// Each HTML table ("<table ...>" up to the next "</table>") becomes a placeholder line and a
// table block, parsed as an HTML fragment. Linear: every search starts where the last one ended.
TablePlaceholders replaceHtmlTables(const QString& in, qsizetype& cellBudget) {
    TablePlaceholders out;
    qsizetype copied = 0, pos = 0, tagBudget = kMaxTableTagsTotal;
    int n = 0;
    while ((pos = in.indexOf(QLatin1String("<table"), pos, Qt::CaseInsensitive)) >= 0) {
        const qsizetype after = pos + 6;
        if (after < in.size() && (in.at(after).isLetterOrNumber() || in.at(after) == u'_')) {
            pos = after;
            continue;
        }
        const qsizetype gt = in.indexOf(QLatin1Char('>'), after);
        if (gt < 0) break;
        const qsizetype close = in.indexOf(QLatin1String("</table>"), gt + 1, Qt::CaseInsensitive);
        if (close < 0) break;
        const qsizetype end = close + 8;
        const qsizetype tags = QStringView(in).mid(pos, end - pos).count(QLatin1Char('<'));
        if (tags > kMaxTableTags || tags > tagBudget) {
            pos = end;
            continue;
        }
        tagBudget -= tags;
        const QByteArray html = QStringView(in).mid(pos, end - pos).toUtf8();
        GumboOptions options = *libgumbo().kGumboDefaultOptions;
        options.fragment_context = GUMBO_TAG_DIV;
        options.fragment_namespace = GUMBO_NAMESPACE_HTML;
        GumboOutput* parsed = libgumbo().gumbo_parse_with_options(&options, html.constData(), size_t(html.size()));
        std::optional<json::Object> block;
        if (parsed) {
            // The parse is freed whether or not the table is refused.
            std::unique_ptr<GumboOutput, std::function<void(GumboOutput*)>> owned(
                parsed, [&options](GumboOutput* o) { libgumbo().gumbo_destroy_output(&options, o); });
            if (const GumboNode* table = findElement(parsed->root, GUMBO_TAG_TABLE)) block = htmlTableBlock(table, cellBudget);
        }
        if (block) {
            const QString name = QStringLiteral("QVTABLE%1PLACEHOLDER").arg(n++);
            out.text += QStringView(in).mid(copied, pos - copied);
            out.text += QLatin1Char('\n') + name + QLatin1Char('\n');
            out.tables.insert(name, std::move(*block));
            copied = end;
        }
        pos = end;
    }
    if (copied == 0) {
        out.text = in;
        return out;
    }
    out.text += QStringView(in).mid(copied);
    return out;
}

// Display formulas outside code fences become placeholder lines and math blocks: a whole
// formula on one line first, then the lines between "$$" (or "\\[" and "\\]") lines.
void replaceTexBlocks(TablePlaceholders& prepared) {
    if (!prepared.text.contains(QLatin1String("$$")) && !prepared.text.contains(QLatin1String("\\["))) return;
    const QStringList lines = prepared.text.split(QLatin1Char('\n'));
    QStringList out;
    out.reserve(lines.size());
    QString fence;
    int n = 0;
    auto place = [&](QString latex) {
        while (!latex.isEmpty() && latex.back() == QLatin1Char('\n')) latex.chop(1);
        const QString name = QStringLiteral("QVMATH%1PLACEHOLDER").arg(n++);
        prepared.tables.insert(name, BlockJsonUtils::createMathBlock(latex.isEmpty() ? QString(doc::kZeroWidthSpace) : latex));
        out << QString() << name << QString();
    };
    for (qsizetype i = 0; i < lines.size();) {
        const QString& line = lines.at(i);
        const QString trimmed = line.trimmed();
        if (!fence.isEmpty()) {
            if (trimmed.startsWith(fence)) fence.clear();
            out << line;
            ++i;
            continue;
        }
        if (trimmed.startsWith(QLatin1String("```")) || trimmed.startsWith(QLatin1String("~~~"))) {
            fence = trimmed.left(3);
            out << line;
            ++i;
            continue;
        }
        if (SingleLineMathBlockSyntax::canParse(line)) {
            const TexBlock block = SingleLineMathBlockSyntax::parse(lines, i);
            place(block.latex);
            i = block.next;
            continue;
        }
        if (TexBlockSyntax::canParse(line)) {
            const TexBlock block = TexBlockSyntax::parse(lines, i);
            place(block.latex);
            i = block.next;
            continue;
        }
        out << line;
        ++i;
    }
    if (n > 0) prepared.text = out.join(QLatin1Char('\n'));
}

// Text of a subtree without its formatting, one line per block; walked without
// recursion, so that any depth of nesting is read.
QString plainText(cmark_node* root) {
    QString out;
    cmark_iter* iter = libcmark().cmark_iter_new(root);
    for (cmark_event_type ev; (ev = libcmark().cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node* node = libcmark().cmark_iter_get_node(iter);
        switch (libcmark().cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
            out += literalOf(node);
            break;
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_HTML_BLOCK:
            out += chopOneNewline(literalOf(node));
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            out += QLatin1Char('\n');
            break;
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING:
            if (ev == CMARK_EVENT_EXIT && !out.isEmpty() && !out.endsWith(QLatin1Char('\n'))) out += QLatin1Char('\n');
            break;
        default:
            break;
        }
    }
    libcmark().cmark_iter_free(iter);
    while (out.endsWith(QLatin1Char('\n'))) out.chop(1);
    return out;
}

constexpr std::array<QLatin1String, 4> kMarkerKinds = {QLatin1String("tc"), QLatin1String("bg"), QLatin1String("fs"),
                                                       QLatin1String("u")};

// One wiki link or marker of a text run, as positions into the run.
struct RunMatch {
    qsizetype start = 0, end = 0;            // the whole match
    int kind = -1;                           // index into kMarkerKinds; -1 for a wiki link
    qsizetype valueStart = 0, valueEnd = 0;  // a marker's value
    qsizetype innerStart = 0, innerEnd = 0;  // a marker's content, a wiki link's inner text
};

// Finds, left to right, "{qv-K[:]value}content{/qv-K}" (the value up to the first "}", the
// content up to the nearest closing marker of its kind) and "[[inner]]" (up to the nearest
// "]]"), none of them across a line break. Every search only moves forward, so a run full
// of openings that never close is still read in linear time.
class RunScanner {
public:
    explicit RunScanner(const QString& run)
        : run_(run), brace_(run, QStringLiteral("}")), wikiClose_(run, QStringLiteral("]]")),
          valueBreak_(run, QStringLiteral("\n")), innerBreak_(run, QStringLiteral("\n")),
          wikiBreak_(run, QStringLiteral("\n")) {
        for (const QLatin1String kind : kMarkerKinds)
            closers_.emplace_back(run, QStringLiteral("{/qv-") + kind + QLatin1Char('}'));
    }

    std::optional<RunMatch> next() {
        for (; pos_ < run_.size(); ++pos_) {
            const QChar c = run_.at(pos_);
            std::optional<RunMatch> m;
            if (c == u'{')
                m = markerAt(pos_);
            else if (c == u'[')
                m = wikiAt(pos_);
            if (m) {
                pos_ = m->end;
                return m;
            }
        }
        return std::nullopt;
    }

private:
    static bool breakBefore(ForwardFinder& lineBreaks, qsizetype from, qsizetype to) {
        const qsizetype at = lineBreaks.from(from);
        return at >= 0 && at < to;
    }

    std::optional<RunMatch> markerAt(qsizetype p) {
        const QStringView rest = QStringView(run_).mid(p);
        if (!rest.startsWith(QLatin1String("{qv-"))) return std::nullopt;
        for (int k = 0; k < int(kMarkerKinds.size()); ++k) {
            const QLatin1String kind = kMarkerKinds[size_t(k)];
            if (!rest.mid(4).startsWith(kind)) continue;
            qsizetype value = p + 4 + kind.size();
            if (value < run_.size() && run_.at(value) == u':') ++value;
            const qsizetype valueEnd = brace_.from(value);
            if (valueEnd < 0 || breakBefore(valueBreak_, value, valueEnd)) return std::nullopt;
            const qsizetype inner = valueEnd + 1;
            const qsizetype closer = closers_[size_t(k)].from(inner);
            if (closer < 0 || breakBefore(innerBreak_, inner, closer)) return std::nullopt;
            return RunMatch{p, closer + 6 + kind.size(), k, value, valueEnd, inner, closer};
        }
        return std::nullopt;
    }

    std::optional<RunMatch> wikiAt(qsizetype p) {
        if (!QStringView(run_).mid(p).startsWith(QLatin1String("[["))) return std::nullopt;
        const qsizetype close = wikiClose_.from(p + 2);
        if (close < 0 || breakBefore(wikiBreak_, p + 2, close)) return std::nullopt;
        return RunMatch{p, close + 2, -1, 0, 0, p + 2, close};
    }

    const QString& run_;
    ForwardFinder brace_, wikiClose_, valueBreak_, innerBreak_, wikiBreak_;
    std::vector<ForwardFinder> closers_;
    qsizetype pos_ = 0;
};

struct Inline {
    QString text;
    json::Array spans;

    void spanSince(qsizetype start, const char* kind, std::optional<json::Object> data = {}) {
        if (text.size() > start) spans.emplace_back(BlockJsonUtils::span(kind, start, text.size() - 1, std::move(data)));
    }
};

class Converter {
public:
    Converter(const WikiResolver& resolver, std::size_t maxBlocks) : resolver_(resolver), maxBlocks_(maxBlocks) {}

    // Nesting deeper than this (quotes in quotes, emphasis in emphasis, lists in lists,
    // markers in markers) keeps its text without the formatting: outside text can nest
    // far deeper than the stack allows recursion.
    static constexpr int kMaxNesting = 32;

    AgentDialectBlocks result;

    bool full() const { return maxBlocks_ > 0 && std::size_t(result.root.size()) >= maxBlocks_; }
    // Whether a block was left out for want of room.
    bool dropped() const { return dropped_; }
    // The last line of the text (1-based) that a kept block came from.
    int keptEndLine() const { return keptEndLine_; }

    void add(json::Object block) {
        if (full()) {
            dropped_ = true;
            return;
        }
        const QString id = json::getString(block, "id");
        result.root.push_back(id);
        result.blocks[json::str(id)] = std::move(block);
        if (source_) keptEndLine_ = std::max(keptEndLine_, libcmark().cmark_node_get_end_line(source_));
    }

    void topLevel(cmark_node* node) {
        source_ = node;
        switch (libcmark().cmark_node_get_type(node)) {
        case CMARK_NODE_HEADING: {
            Inline in = inlines(node);
            add(BlockJsonUtils::createHeading(libcmark().cmark_node_get_heading_level(node), in.text,
                                              std::move(in.spans)));
            return;
        }
        case CMARK_NODE_PARAGRAPH:
            paragraph(node);
            return;
        case CMARK_NODE_BLOCK_QUOTE: {
            Inline in;
            containerText(node, in);
            add(BlockJsonUtils::createBlockquote(in.text, std::move(in.spans)));
            return;
        }
        case CMARK_NODE_CODE_BLOCK: {
            const char* info = libcmark().cmark_node_get_fence_info(node);
            const QString language = info ? QString::fromUtf8(info).trimmed().section(QLatin1Char(' '), 0, 0) : QString();
            const QString code = chopOneNewline(literalOf(node));
            add(language == QLatin1String("mermaid") ? BlockJsonUtils::createDiagram(code)
                                                     : BlockJsonUtils::createCodeBlock(language, code));
            return;
        }
        case CMARK_NODE_HTML_BLOCK: {
            const QString html = chopOneNewline(literalOf(node));
            if (html.trimmed().isEmpty()) return;
            if (auto img = rawHtmlImage(html)) {
                if (auto block = vaultImage(img->first, img->second)) add(std::move(*block));
                return;
            }
            add(BlockJsonUtils::createParagraph(html));
            return;
        }
        case CMARK_NODE_THEMATIC_BREAK:
            add(BlockJsonUtils::createHr());
            return;
        case CMARK_NODE_LIST:
            list(node, 0);
            return;
        default:
            break;
        }
        if (hasTypeString(node, "table")) {
            table(node);
            return;
        }
        Inline in;
        containerText(node, in);
        if (!in.text.trimmed().isEmpty()) add(BlockJsonUtils::createParagraph(in.text, std::move(in.spans)));
    }

private:
    void paragraph(cmark_node* node) {
        // A paragraph of images (and white space) is its first image.
        cmark_node* firstImage = nullptr;
        bool onlyImages = true;
        for (cmark_node* c = libcmark().cmark_node_first_child(node); c; c = libcmark().cmark_node_next(c)) {
            const cmark_node_type t = libcmark().cmark_node_get_type(c);
            if (t == CMARK_NODE_IMAGE) {
                if (!firstImage) firstImage = c;
            } else if (t == CMARK_NODE_SOFTBREAK || (t == CMARK_NODE_TEXT && literalOf(c).trimmed().isEmpty())) {
                continue;
            } else {
                onlyImages = false;
                break;
            }
        }
        if (onlyImages && firstImage) {
            const char* url = libcmark().cmark_node_get_url(firstImage);
            const QString alt = inlines(firstImage).text;
            if (auto block = vaultImage(url ? QString::fromUtf8(url) : QString(), alt)) add(std::move(*block));
            return;
        }
        Inline in = inlines(node);
        if (auto img = rawHtmlImage(in.text)) {
            if (auto block = vaultImage(img->first, img->second)) add(std::move(*block));
            return;
        }
        add(BlockJsonUtils::createParagraph(in.text, std::move(in.spans)));
    }

    void list(cmark_node* node, int depth) {
        const QString type = libcmark().cmark_node_get_list_type(node) == CMARK_ORDERED_LIST ? QStringLiteral("ordered")
                                                                                   : QStringLiteral("unordered");
        if (depth >= kMaxNesting) {
            add(BlockJsonUtils::createListItem(type, depth, plainText(node)));
            return;
        }
        for (cmark_node* item = libcmark().cmark_node_first_child(node); item;
             item = libcmark().cmark_node_next(item)) {
            if (full()) {
                dropped_ = true;
                return;
            }
            source_ = item;
            Inline in;
            bool collected = false;
            for (cmark_node* c = libcmark().cmark_node_first_child(item); c; c = libcmark().cmark_node_next(c)) {
                if (libcmark().cmark_node_get_type(c) == CMARK_NODE_PARAGRAPH) {
                    in = inlines(c);
                    collected = true;
                    break;
                }
            }
            if (!collected) {
                for (cmark_node* c = libcmark().cmark_node_first_child(item); c; c = libcmark().cmark_node_next(c)) {
                    if (libcmark().cmark_node_get_type(c) == CMARK_NODE_LIST) continue;
                    if (!in.text.isEmpty()) in.text += QLatin1Char('\n');
                    containerText(c, in);
                }
            }
            std::optional<bool> task;
            if (hasTypeString(item, "tasklist")) {
                task = libcmarkExtensions().cmark_gfm_extensions_get_tasklist_item_checked(item);
            } else if (in.text.startsWith(QLatin1String("[x] ")) || in.text.startsWith(QLatin1String("[X] "))) {
                task = true;
            } else if (in.text.startsWith(QLatin1String("[ ] "))) {
                task = false;
            }
            if (task)
                add(BlockJsonUtils::createTodoItem(*task, depth, in.text, std::move(in.spans)));
            else
                add(BlockJsonUtils::createListItem(type, depth, in.text, std::move(in.spans)));
            for (cmark_node* c = libcmark().cmark_node_first_child(item); c; c = libcmark().cmark_node_next(c))
                if (libcmark().cmark_node_get_type(c) == CMARK_NODE_LIST) list(c, depth + 1);
        }
    }

    // The bounds hold here too, whatever the parser made of the text.
    void table(cmark_node* node) {
        json::Array rows;
        int cols = 0;
        qsizetype cellCount = 0;
        for (cmark_node* row = libcmark().cmark_node_first_child(node); row; row = libcmark().cmark_node_next(row)) {
            json::Array cells;
            for (cmark_node* cell = libcmark().cmark_node_first_child(row); cell;
                 cell = libcmark().cmark_node_next(cell)) {
                if (qsizetype(cells.size()) >= kAgentMaxTableColumns) refuseRowCells(qsizetype(cells.size()) + 1);
                if (++cellCount > kAgentMaxTableCells) refuseTableCells(cellCount);
                if (++tableCells_ > kAgentMaxTableCellsTotal) refuseTotalCells(tableCells_);
                Inline in = inlines(cell);
                if (in.text.trimmed().toLower() == QLatin1String("nan")) in = Inline();
                json::Object c;
                c["text"] = json::str(in.text);
                c["spans"] = std::move(in.spans);
                cells.emplace_back(std::move(c));
            }
            cols = std::max(cols, int(cells.size()));
            rows.emplace_back(std::move(cells));
        }
        if (rows.empty()) return;
        for (auto& row : rows) {
            json::Array& cells = row.as_array();
            while (int(cells.size()) < cols) {
                json::Object empty;
                empty["text"] = "";
                empty["spans"] = json::Array();
                cells.emplace_back(std::move(empty));
            }
        }
        const int rowCount = int(rows.size());
        add(BlockJsonUtils::createTable(rowCount, cols, std::move(rows)));
    }

    // Text and spans of a block that holds blocks: one line per child block.
    void containerText(cmark_node* node, Inline& out) {
        if (depth_ >= kMaxNesting) {
            out.text += plainText(node);
            return;
        }
        const Deeper deeper(depth_);
        switch (libcmark().cmark_node_get_type(node)) {
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING:
            inlinesInto(node, out);
            return;
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_HTML_BLOCK:
            out.text += chopOneNewline(literalOf(node));
            return;
        default:
            break;
        }
        if (hasTypeString(node, "table_cell")) {
            inlinesInto(node, out);
            return;
        }
        bool first = true;
        for (cmark_node* c = libcmark().cmark_node_first_child(node); c; c = libcmark().cmark_node_next(c)) {
            if (!first && !out.text.isEmpty()) out.text += QLatin1Char('\n');
            first = false;
            containerText(c, out);
        }
    }

    Inline inlines(cmark_node* node) {
        Inline out;
        inlinesInto(node, out);
        return out;
    }

    void inlinesInto(cmark_node* node, Inline& out) {
        if (depth_ >= kMaxNesting) {
            out.text += plainText(node);
            return;
        }
        const Deeper deeper(depth_);
        // Adjacent text (the parser splits it at brackets and the like) is read as one run,
        // so that wiki links and markers are found whole.
        QString run;
        auto flush = [&] {
            if (run.isEmpty()) return;
            textRun(run, out);
            run.clear();
        };
        for (cmark_node* c = libcmark().cmark_node_first_child(node); c; c = libcmark().cmark_node_next(c)) {
            const cmark_node_type t = libcmark().cmark_node_get_type(c);
            if (t == CMARK_NODE_TEXT || t == CMARK_NODE_HTML_INLINE) {
                run += literalOf(c);
                continue;
            }
            flush();
            const qsizetype start = out.text.size();
            switch (t) {
            case CMARK_NODE_SOFTBREAK:
            case CMARK_NODE_LINEBREAK:
                out.text += QLatin1Char('\n');
                break;
            case CMARK_NODE_CODE:
                out.text += literalOf(c);
                out.spanSince(start, "code");
                break;
            case CMARK_NODE_EMPH:
                inlinesInto(c, out);
                out.spanSince(start, "italic");
                break;
            case CMARK_NODE_STRONG:
                inlinesInto(c, out);
                out.spanSince(start, "bold");
                break;
            case CMARK_NODE_LINK: {
                inlinesInto(c, out);
                const char* url = libcmark().cmark_node_get_url(c);
                const QString href = url ? QString::fromUtf8(url).trimmed() : QString();
                if (href.startsWith(QLatin1String("https://")) || href.startsWith(QLatin1String("http://")) ||
                    href.startsWith(QLatin1String("qv://asset/"))) {
                    json::Object data;
                    data["url"] = json::str(href);
                    out.spanSince(start, "link", std::move(data));
                }
                break;
            }
            case CMARK_NODE_IMAGE:
                break;  // inline images have no place in a text block
            default:
                inlinesInto(c, out);
                if (hasTypeString(c, "strikethrough")) out.spanSince(start, "strike");
                break;
            }
        }
        flush();
    }

    // Wiki links and markers in a run of plain text; the rest is written as it stands.
    void textRun(const QString& run, Inline& out) {
        qsizetype pos = 0;
        RunScanner scanner(run);
        while (const std::optional<RunMatch> m = scanner.next()) {
            out.text += QStringView(run).mid(pos, m->start - pos);
            pos = m->end;
            const qsizetype start = out.text.size();
            const QString inner = run.mid(m->innerStart, m->innerEnd - m->innerStart);
            if (m->kind < 0) {
                const qsizetype bar = inner.indexOf(QLatin1Char('|'));
                QString target = bar >= 0 ? inner.left(bar).trimmed() : inner;
                const QString label = bar >= 0 ? inner.mid(bar + 1).trimmed() : inner;
                target.remove(QLatin1String("../")).remove(QLatin1String("..\\"));
                target.remove(QLatin1Char('/')).remove(QLatin1Char('\\'));
                target = target.trimmed();
                out.text += label;
                if (out.text.size() > start && !target.isEmpty()) {
                    std::optional<QString> id;
                    if (resolver_) id = resolver_(target);
                    out.spans.emplace_back(BlockJsonUtils::wikiSpan(start, out.text.size() - 1, target, id));
                }
                continue;
            }
            const QLatin1String kind = kMarkerKinds[size_t(m->kind)];
            const QString value = run.mid(m->valueStart, m->valueEnd - m->valueStart).trimmed();
            if (depth_ >= kMaxNesting) {
                out.text += inner;
            } else {
                const Deeper deeper(depth_);
                textRun(inner, out);
            }
            if (out.text.size() == start) continue;
            if (kind == QLatin1String("tc")) {
                if (value.isEmpty()) continue;
                json::Object data;
                data["color"] = json::str(colorValue(value));
                out.spanSince(start, "text_color", std::move(data));
            } else if (kind == QLatin1String("bg")) {
                if (value.isEmpty()) continue;
                out.spans.emplace_back(BlockJsonUtils::highlightSpan(start, out.text.size() - 1, colorValue(value)));
            } else if (kind == QLatin1String("fs")) {
                if (auto scale = parseFontSizeValue(value)) {
                    json::Object data;
                    data["scale"] = *scale;
                    out.spanSince(start, "font_size", std::move(data));
                }
            } else {
                out.spanSince(start, "underline");
            }
        }
        out.text += QStringView(run).mid(pos);
    }

    struct Deeper {
        explicit Deeper(int& depth) : depth_(++depth) {}
        ~Deeper() { --depth_; }
        Deeper(const Deeper&) = delete;
        Deeper& operator=(const Deeper&) = delete;
        int& depth_;
    };

    const WikiResolver& resolver_;
    std::size_t maxBlocks_;  // 0: no cap
    int depth_ = 0;  // nested containerText, inlinesInto and markers now running
    cmark_node* source_ = nullptr;  // the node whose blocks are being added
    int keptEndLine_ = 0;
    bool dropped_ = false;
    qsizetype tableCells_ = 0;  // of every table converted so far
};

// Paragraphs that are a table placeholder give way, in place, to the table block.
void substitutePlaceholders(AgentDialectBlocks& result, const QHash<QString, json::Object>& tables) {
    for (QString& id : result.root) {
        auto it = result.blocks.find(json::str(id));
        if (it == result.blocks.end()) continue;
        const json::Object& block = it->value().as_object();
        if (json::getString(block, "type") != QLatin1String("paragraph")) continue;
        const QString text = json::stringOr(*json::optObject(block, "content"), "text", QString()).trimmed();
        auto table = tables.constFind(text);
        if (table == tables.constEnd()) continue;
        result.blocks.erase(it);
        id = json::getString(*table, "id");
        result.blocks[json::str(id)] = *table;
    }
}

// The Markdown parser of Debian 12 (cmark-gfm 0.29.0.gfm.6) walks every open image bracket
// each time it closes a link, so many "![" that never close followed by many "]" take
// quadratic time. Past a budget of such steps, the later "![" are escaped and read as "!"
// and a plain bracket: a note with that many images and brackets is built to stall.
constexpr double kBracketStepBudget = 5e7;

QString limitImageOpeners(const QString& text) {
    const qsizetype openers = text.count(QLatin1String("!["));
    const qsizetype closers = text.count(QLatin1Char(']'));
    if (double(openers) * double(closers) <= kBracketStepBudget) return text;
    qsizetype keep = qsizetype(kBracketStepBudget / double(closers));
    QString out;
    out.reserve(text.size() + openers);
    qsizetype copied = 0, pos = 0;
    while ((pos = text.indexOf(QLatin1String("!["), pos)) >= 0) {
        pos += 2;
        if (keep > 0) {
            --keep;
            continue;
        }
        out += QStringView(text).mid(copied, pos - 1 - copied);
        out += QLatin1Char('\\');
        copied = pos - 1;
    }
    out += QStringView(text).mid(copied);
    return out;
}

AgentDialectBlocks oneParagraph(const QString& text) {
    AgentDialectBlocks r;
    json::Object block = BlockJsonUtils::createParagraph(text);
    const QString id = json::getString(block, "id");
    r.root.push_back(id);
    r.blocks[json::str(id)] = std::move(block);
    return r;
}

// The share of the UTF-8 text up to the end of its line lastLine (1-based).
double shareUpToLine(const QByteArray& utf8, int lastLine) {
    if (utf8.isEmpty()) return 1.0;
    qsizetype end = 0;
    for (int line = 0; line < lastLine && end < utf8.size(); ++line) {
        const qsizetype nl = utf8.indexOf('\n', end);
        end = nl < 0 ? utf8.size() : nl + 1;
    }
    return double(end) / double(utf8.size());
}

}  // namespace

AgentDialectBlocks readAgentDialectBlocks(const QString& text, const ReadOptions& options) {
    if (text.trimmed().isEmpty()) return oneParagraph(QString());
    // Before the parsers run: they would spend the memory the bounds are there to save.
    qsizetype cellBudget = kAgentMaxTableCellsTotal - checkTableBounds(text);
    try {
        // Conversions run on worker threads at once: the extensions are registered first.
        ensureCmarkExtensionsRegistered();
        std::unique_ptr<cmark_parser, ParserFree> parser(libcmark().cmark_parser_new(CMARK_OPT_DEFAULT));
        if (!parser) throw StateError(QStringLiteral("Markdown parser unavailable"));
        for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
            if (cmark_syntax_extension* ext = libcmark().cmark_find_syntax_extension(name))
                libcmark().cmark_parser_attach_syntax_extension(parser.get(), ext);
        }
        TablePlaceholders prepared = replaceHtmlTables(text, cellBudget);
        replaceTexBlocks(prepared);
        const QByteArray utf8 = limitImageOpeners(prepared.text).toUtf8();
        libcmark().cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
        std::unique_ptr<cmark_node, NodeFree> doc(libcmark().cmark_parser_finish(parser.get()));
        if (!doc) throw StateError(QStringLiteral("Markdown parser gave no document"));

        Converter converter(options.resolveWikiLink, options.maxBlocks);
        cmark_node* node = libcmark().cmark_node_first_child(doc.get());
        for (; node && !converter.full(); node = libcmark().cmark_node_next(node)) converter.topLevel(node);
        if (!prepared.tables.isEmpty()) substitutePlaceholders(converter.result, prepared.tables);
        AgentDialectBlocks result = converter.result.root.isEmpty() ? oneParagraph(QString()) : std::move(converter.result);
        // Blocks left out, or nodes not reached, mean the blocks hold only the start of the text.
        result.truncated = converter.dropped() || node != nullptr;
        if (result.truncated) result.keptFraction = shareUpToLine(utf8, converter.keptEndLine());
        return result;
    } catch (const MarkdownTooLarge&) {
        throw;
    } catch (const std::exception& e) {
        // Outside text must never fail a note operation: keep it as one plain paragraph.
        log::error(QStringLiteral("MarkdownToBlocks"), QStringLiteral("conversion failed, kept as text: ") + errorText(e));
        return oneParagraph(text);
    }
}

MarkdownRead readAgentDialect(const QString& text, const ReadOptions& options) {
    const AgentDialectBlocks read = readAgentDialectBlocks(text, options);
    MarkdownRead out;
    for (const QString& id : read.root) out.blocks.push_back(read.blocks.at(json::str(id)).as_object());
    out.truncated = read.truncated;
    out.keptFraction = read.keptFraction;
    return out;
}

}  // namespace skerrow::markdown
