// The reader's agent dialect: Markdown of outside clients read by block structure
// (GitHub-flavoured: a paragraph runs over lines, lists and quotes nest, tables, task
// lists, autolinks), plus wiki links, the colour, highlight, size and underline markers,
// styled span, mark and u tags, inline formulas ("\(…\)", "$…$"), display formulas,
// details sections and HTML tables. It reads in two passes: the first finds the code and
// turns the notations outside it into tokens, the second parses and walks the tree. Tables
// are bounded: the Markdown parser pads every row of a table to its width, so a few
// kilobytes of a wide header over many short rows would otherwise take gigabytes.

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
#include <algorithm>
#include <unordered_map>
#include <QUrl>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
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

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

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
    const auto patternOf = [](const QString& name) {
        return QRegularExpression(QStringLiteral(R"((?:^|;)\s*%1\s*:\s*([#\w]+))").arg(name),
                                  QRegularExpression::CaseInsensitiveOption);
    };
    // Compiled once: a text may hold hundreds of thousands of styled tags.
    static const QRegularExpression background = patternOf(QStringLiteral("background(?:-color)?"));
    static const QRegularExpression color = patternOf(QStringLiteral("color"));
    const QRegularExpressionMatch m = property == QLatin1String("background") ? background.match(style)
                                      : property == QLatin1String("color")    ? color.match(style)
                                                                              : patternOf(QRegularExpression::escape(property)).match(style);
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

// ---- pass 1: notations the parser would misread become private-use tokens -------------
//
// The Markdown parser takes the backslash of "\(" for an escape, lets a reference definition
// turn "[[x]]" into a link and splits a marker at emphasis inside it. So before it runs, the
// text outside code is searched for these notations, and each one found becomes a token:
// kTokenOpen, its number in this conversion's table, kTokenClose. Both characters are
// dropped from the client's text first, so no text of theirs ever reads as a token.

constexpr char16_t kTokenOpen = 0xE000;
constexpr char16_t kTokenClose = 0xE001;

struct StyleSpan {
    const char* kind;
    std::optional<json::Object> data;
};

struct Token {
    enum class Kind { blocks, formula, wiki, marker, styleOpen, styleClose };
    Kind kind = Kind::blocks;
    QString source;            // the text the token stands for
    QString value, inner;      // formula: inner is the LaTeX; wiki: inner; marker: both
    int marker = 0;            // a marker's index into kMarkerKinds
    std::vector<json::Object> blocks;  // blocks: the first is the one written there
    // blocks: made when the walk reaches the token instead, so that text past the block
    // cap costs no conversion of its sections
    std::function<std::vector<json::Object>()> makeBlocks;
    std::vector<StyleSpan> styles;     // styleOpen: outermost first
    std::size_t index = 0;             // in its table
};

class Tokens {
public:
    QString add(Token t) {
        t.index = list_.size();
        list_.push_back(std::move(t));
        used_.push_back(false);
        return QChar(kTokenOpen) + QString::number(list_.size() - 1) + QChar(kTokenClose);
    }

    // The token whose opening character is at pos, and the position after it.
    const Token* at(QStringView text, qsizetype pos, qsizetype& after) const {
        qsizetype i = pos + 1;
        std::size_t n = 0;
        while (i < text.size() && text[i].isDigit() && i - pos < 12) n = n * 10 + std::size_t(text[i++].unicode() - u'0');
        if (i >= text.size() || text[i] != QChar(kTokenClose) || i == pos + 1 || n >= list_.size()) return nullptr;
        after = i + 1;
        return &list_[n];
    }

    // Blocks are given out once: a second use of their token (never made) writes nothing.
    bool takeBlocks(const Token& t) {
        const std::size_t k = t.index;
        if (used_[k]) return false;
        used_[k] = true;
        return true;
    }

    // Which blocks were given out, to be put back when a walk is done again.
    std::vector<bool> useMarks() const { return used_; }
    void restoreUseMarks(const std::vector<bool>& marks) {
        for (std::size_t k = 0; k < used_.size(); ++k) used_[k] = k < marks.size() && marks[k];
    }

    // The text with every token back as what it stood for.
    QString restore(const QString& text) const {
        if (!text.contains(QChar(kTokenOpen))) return text;
        QString out;
        qsizetype pos = 0;
        for (qsizetype i = text.indexOf(QChar(kTokenOpen)); i >= 0; i = text.indexOf(QChar(kTokenOpen), pos)) {
            out += QStringView(text).mid(pos, i - pos);
            qsizetype after = i + 1;
            if (const Token* t = at(text, i, after)) out += t->source;
            pos = after;
        }
        out += QStringView(text).mid(pos);
        return out;
    }

private:
    // A deque: a token's blocks made during the walk add tokens while the walk holds others.
    std::deque<Token> list_;
    std::vector<bool> used_;
};

// Line starts as the parser counts lines: after a line feed, a carriage return, or both.
std::vector<qsizetype> lineStarts(const QString& text) {
    std::vector<qsizetype> starts{0};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
        if (c == u'\r' || c == u'\n') starts.push_back(i + 1);
    }
    return starts;
}

// Code spans of one leaf block's lines [from, to): a run of backticks opens code that the
// next run of exactly as many closes (an escaped backtick opens nothing). One pass.
void codeSpans(const QString& text, qsizetype from, qsizetype to, std::vector<TextRange>& out) {
    struct Run {
        qsizetype start, length;  // as a closer
        qsizetype openStart, openLength;  // as an opener: an escaped first backtick left out
    };
    std::vector<Run> runs;
    bool escaped = false;
    for (qsizetype i = from; i < to;) {
        const QChar c = text.at(i);
        if (c == u'\\' && !escaped) {
            if (i + 1 < to && text.at(i + 1) == u'`') {
                escaped = true;
                ++i;
            } else {
                i += 2;
            }
            continue;
        }
        if (c != u'`') {
            escaped = false;
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < to && text.at(j) == u'`') ++j;
        const qsizetype skip = escaped ? 1 : 0;
        runs.push_back({i, j - i, i + skip, j - i - skip});
        escaped = false;
        i = j;
    }
    if (runs.size() < 2) return;
    std::vector<std::ptrdiff_t> partner(runs.size(), -1);
    std::unordered_map<qsizetype, std::ptrdiff_t> nextOfLength;
    for (std::ptrdiff_t k = std::ptrdiff_t(runs.size()) - 1; k >= 0; --k) {
        const Run& r = runs[std::size_t(k)];
        if (const auto it = nextOfLength.find(r.openLength); it != nextOfLength.end() && r.openLength > 0)
            partner[std::size_t(k)] = it->second;
        nextOfLength[r.length] = k;
    }
    for (std::size_t k = 0; k < runs.size(); ++k) {
        if (partner[k] < 0) continue;
        const Run& close = runs[std::size_t(partner[k])];
        out.push_back({runs[k].openStart, close.start + close.length});
        k = std::size_t(partner[k]);
    }
}

QString blankImageOpeners(const QString& text);

// The parse tree's code blocks and the code spans of its leaf blocks, by their lines.
std::vector<TextRange> codeRangesOf(const QString& text) {
    std::vector<TextRange> out;
    const QByteArray utf8 = blankImageOpeners(text).toUtf8();
    // Tables beyond the bounds are refused before the second pass; read as tables here they
    // would be padded to their full grid first (a wide header over many rows, gigabytes).
    bool tables = true;
    try {
        checkTableBounds(text);
    } catch (const MarkdownTooLarge&) {
        tables = false;
    }
    ensureCmarkExtensionsRegistered();
    std::unique_ptr<cmark_parser, ParserFree> parser(libcmark().cmark_parser_new(CMARK_OPT_DEFAULT));
    if (!parser) throw StateError(QStringLiteral("Markdown parser unavailable"));
    if (cmark_syntax_extension* ext = tables ? libcmark().cmark_find_syntax_extension("table") : nullptr)
        libcmark().cmark_parser_attach_syntax_extension(parser.get(), ext);
    libcmark().cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    std::unique_ptr<cmark_node, NodeFree> doc(libcmark().cmark_parser_finish(parser.get()));
    if (!doc) throw StateError(QStringLiteral("Markdown parser gave no document"));
    const std::vector<qsizetype> starts = lineStarts(text);
    const auto begin = [&](int line) { return starts[std::size_t(std::clamp<qsizetype>(line - 1, 0, qsizetype(starts.size()) - 1))]; };
    const auto end = [&](int line) {
        return line >= 1 && std::size_t(line) < starts.size() ? starts[std::size_t(line)] : text.size();
    };
    // Block nodes only, walked without recursion in any order (the ranges are sorted after):
    // the inlines below them are not looked at.
    std::vector<cmark_node*> stack;
    for (cmark_node* c = libcmark().cmark_node_first_child(doc.get()); c; c = libcmark().cmark_node_next(c)) stack.push_back(c);
    while (!stack.empty()) {
        cmark_node* node = stack.back();
        stack.pop_back();
        const cmark_node_type type = libcmark().cmark_node_get_type(node);
        const int first = libcmark().cmark_node_get_start_line(node), last = libcmark().cmark_node_get_end_line(node);
        if (type == CMARK_NODE_CODE_BLOCK) {
            out.push_back({begin(first), end(last)});
        } else if (type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING || hasTypeString(node, "table")) {
            codeSpans(text, begin(first), end(last), out);
        } else if (type != CMARK_NODE_HTML_BLOCK && type != CMARK_NODE_THEMATIC_BREAK) {
            for (cmark_node* c = libcmark().cmark_node_first_child(node); c; c = libcmark().cmark_node_next(c)) stack.push_back(c);
        }
    }
    std::sort(out.begin(), out.end(), [](const TextRange& a, const TextRange& b) { return a.start < b.start; });
    std::vector<TextRange> merged;
    for (const TextRange& r : out) {
        if (!merged.empty() && r.start < merged.back().end)
            merged.back().end = std::max(merged.back().end, r.end);
        else if (r.end > r.start)
            merged.push_back(r);
    }
    return merged;
}

// Whether [start, end) meets a code range.
bool meetsCode(const std::vector<TextRange>& code, qsizetype start, qsizetype end) {
    auto it = std::upper_bound(code.begin(), code.end(), start, [](qsizetype p, const TextRange& r) { return p < r.end; });
    return it != code.end() && it->start < std::max(end, start + 1);
}

// ---- styled inline HTML ---------------------------------------------------------------

std::optional<QString> extractFontSizeRaw(const QString& style) {
    static const QRegularExpression re(QStringLiteral(R"((?:^|;)\s*font-size\s*:\s*([^\s;]+))"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(style);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).trimmed();
}

// The spans a styled span's style gives, outermost first: text colour, highlight, size.
std::vector<StyleSpan> spanStyles(const QString& style) {
    std::vector<StyleSpan> out;
    if (auto fg = extractCssColor(style, QStringLiteral("color"))) {
        json::Object data;
        data["color"] = json::str(*fg);
        out.push_back({"text_color", std::move(data)});
    }
    if (auto bg = extractCssColor(style, QStringLiteral("background"))) {
        json::Object data;
        data["color"] = json::str(*bg);
        out.push_back({"highlight", std::move(data)});
    }
    if (auto raw = extractFontSizeRaw(style))
        if (auto scale = parseFontSizeValue(*raw)) {
            json::Object data;
            data["scale"] = *scale;
            out.push_back({"font_size", std::move(data)});
        }
    return out;
}

// One run of styled tags read by the HTML parser: text stays text (as Markdown source, so
// formulas and wiki links in it are still read), span, mark and u become style tokens, and
// any other tag stays as it was written.
class StyledRun {
public:
    StyledRun(Tokens& tokens, QString& out) : tokens_(tokens), out_(out) {}

    // A run parsed with others: the children of the element that wrapped it.
    void readParsed(const GumboNode* wrapper) { children(wrapper, 0); }

    void read(QStringView html) {
        const QByteArray utf8 = html.toUtf8();
        GumboOptions options = *libgumbo().kGumboDefaultOptions;
        options.fragment_context = GUMBO_TAG_DIV;
        options.fragment_namespace = GUMBO_NAMESPACE_HTML;
        GumboOutput* parsed = libgumbo().gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
        if (!parsed) {
            out_ += html;
            return;
        }
        std::unique_ptr<GumboOutput, std::function<void(GumboOutput*)>> owned(
            parsed, [&options](GumboOutput* o) { libgumbo().gumbo_destroy_output(&options, o); });
        const GumboNode* root = parsed->root;
        children(root, 0);
    }

private:
    void children(const GumboNode* node, int depth) {
        const GumboVector& list = node->v.element.children;
        for (unsigned i = 0; i < list.length; ++i) this->node(static_cast<const GumboNode*>(list.data[i]), depth + 1);
    }

    void node(const GumboNode* n, int depth) {
        if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
            out_ += QString::fromUtf8(n->v.text.text);
            return;
        }
        if (n->type != GUMBO_NODE_ELEMENT) return;
        if (depth > 32) {  // deeper markup keeps its text without the styles
            children(n, depth);
            return;
        }
        std::vector<StyleSpan> styles;
        bool styled = true;
        const GumboTag tag = n->v.element.tag;
        if (tag == GUMBO_TAG_SPAN) {
            if (const char* style = attribute(n, "style")) styles = spanStyles(QString::fromUtf8(style));
        } else if (tag == GUMBO_TAG_MARK) {
            if (const char* style = attribute(n, "style")) {
                if (auto bg = extractCssColor(QString::fromUtf8(style), QStringLiteral("background"))) {
                    json::Object data;
                    data["color"] = json::str(*bg);
                    styles.push_back({"highlight", std::move(data)});
                }
            } else {
                json::Object data;
                data["color"] = "#FFEB3B";
                styles.push_back({"highlight", std::move(data)});
            }
        } else if (tag == GUMBO_TAG_U) {
            styles.push_back({"underline", std::nullopt});
        } else {
            styled = false;
        }
        const GumboStringPiece& open = n->v.element.original_tag;
        const GumboStringPiece& close = n->v.element.original_end_tag;
        if (!styled) {
            out_ += QString::fromUtf8(open.data, qsizetype(open.length));
            children(n, depth);
            out_ += QString::fromUtf8(close.data, qsizetype(close.length));
            return;
        }
        if (styles.empty()) {
            children(n, depth);
            return;
        }
        Token o;
        o.kind = Token::Kind::styleOpen;
        o.source = QString::fromUtf8(open.data, qsizetype(open.length));
        o.styles = std::move(styles);
        out_ += tokens_.add(std::move(o));
        children(n, depth);
        Token c;
        c.kind = Token::Kind::styleClose;
        c.source = QString::fromUtf8(close.data, qsizetype(close.length));
        out_ += tokens_.add(std::move(c));
    }

    Tokens& tokens_;
    QString& out_;
};

bool isStyledTagName(QStringView name) {
    return name.compare(QLatin1String("span"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("mark"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("u"), Qt::CaseInsensitive) == 0;
}

// A run of tags that reads through the HTML parser as a whole: more than this stays text
// (the parser is slow on long runs of tags left open).
constexpr int kMaxStyledRunTags = 2000;

struct RunRange {
    qsizetype start = 0, end = 0;  // in its line, end past the closing tag
};

// Runs of one line from an opening span, mark or u tag to the closing tag that balances it;
// an opening left unbalanced at the end of the line stays text with what follows it.
std::vector<RunRange> styledRunsOfLine(const QString& line) {
    std::vector<RunRange> runs;
    if (!line.contains(QLatin1Char('<'))) return runs;
    qsizetype runStart = -1;
    int depth = 0, tags = 0;
    ForwardFinder gt(line, QStringLiteral(">"));
    for (qsizetype i = line.indexOf(QLatin1Char('<')); i >= 0; i = line.indexOf(QLatin1Char('<'), i + 1)) {
        const bool closing = i + 1 < line.size() && line.at(i + 1) == u'/';
        qsizetype nameStart = i + (closing ? 2 : 1), nameEnd = nameStart;
        while (nameEnd < line.size() && isAsciiLetter(line.at(nameEnd))) ++nameEnd;
        if (nameEnd == nameStart) continue;
        if (depth > 0) ++tags;
        const QChar after = nameEnd < line.size() ? line.at(nameEnd) : QChar();
        if (!isStyledTagName(QStringView(line).mid(nameStart, nameEnd - nameStart)) ||
            !(after == u'>' || after == u'/' || after.isSpace()))
            continue;
        const qsizetype end = gt.from(nameEnd);
        if (end < 0) break;
        if (!closing && line.at(end - 1) != u'/') {
            if (depth++ == 0) {
                runStart = i;
                tags = 1;
            }
        } else if (closing && depth > 0 && --depth == 0) {
            if (tags <= kMaxStyledRunTags) runs.push_back({runStart, end + 1});
        }
        i = end;
    }
    return runs;
}

// Whether a run holds only tags that read the same inside a template element as in a div
// fragment (phrasing markup with no raw text, forms, tables or foreign content), so that it
// may be parsed together with other runs.
bool batchableRun(QStringView run) {
    static const std::array<QLatin1String, 24> kinds = {
        QLatin1String("span"), QLatin1String("mark"), QLatin1String("u"),      QLatin1String("b"),
        QLatin1String("i"),    QLatin1String("em"),   QLatin1String("strong"), QLatin1String("a"),
        QLatin1String("code"), QLatin1String("s"),    QLatin1String("del"),    QLatin1String("ins"),
        QLatin1String("sub"),  QLatin1String("sup"),  QLatin1String("small"),  QLatin1String("br"),
        QLatin1String("kbd"),  QLatin1String("q"),    QLatin1String("abbr"),   QLatin1String("cite"),
        QLatin1String("var"),  QLatin1String("samp"), QLatin1String("font"),   QLatin1String("big")};
    for (qsizetype i = run.indexOf(u'<'); i >= 0; i = run.indexOf(u'<', i + 1)) {
        qsizetype nameStart = i + 1;
        if (nameStart < run.size() && run[nameStart] == u'/') ++nameStart;
        if (nameStart >= run.size()) return false;
        qsizetype nameEnd = nameStart;
        while (nameEnd < run.size() && run[nameEnd].unicode() < 128 && run[nameEnd].isLetterOrNumber()) ++nameEnd;
        if (nameEnd == nameStart) {
            // "<" before a blank or a digit is text; "<!", "<?" and "</" with no name are not
            if (run[nameStart].isSpace() || run[nameStart].isDigit() || run[nameStart] == u'<' || run[nameStart] == u'=')
                continue;
            return false;
        }
        const QStringView name = run.mid(nameStart, nameEnd - nameStart);
        if (std::none_of(kinds.begin(), kinds.end(), [&](QLatin1String k) { return name.compare(k, Qt::CaseInsensitive) == 0; }))
            return false;
    }
    return true;
}

// One HTML parse for many runs of a text: each run inside a template element, whose
// formatting marker keeps what one run leaves open out of the next. A parse in which any
// wrapper is not where it was put (an attribute quote left open ran into the next run) is
// not used, and its runs are parsed one at a time.
class StyledRunBatch {
public:
    // Parses runs[from..) up to about this many bytes at once.
    static constexpr qsizetype kBatchBytes = 32 * 1024;

    void parse(const std::vector<QStringView>& runs, std::size_t from) {
        clear();
        first_ = from;
        std::vector<qsizetype> opens, closes;
        for (std::size_t k = from; k < runs.size() && (k == from || buffer_.size() < kBatchBytes); ++k) {
            if (!batchableRun(runs[k])) {
                wrappers_.push_back(nullptr);
                opens.push_back(-1);
                closes.push_back(-1);
                continue;
            }
            opens.push_back(buffer_.size());
            buffer_ += "<template>";
            buffer_ += runs[k].toUtf8();
            closes.push_back(buffer_.size());
            buffer_ += "</template>";
            wrappers_.push_back(nullptr);
        }
        if (buffer_.isEmpty()) return;
        options_ = *libgumbo().kGumboDefaultOptions;
        options_.fragment_context = GUMBO_TAG_DIV;
        options_.fragment_namespace = GUMBO_NAMESPACE_HTML;
        parsed_ = libgumbo().gumbo_parse_with_options(&options_, buffer_.constData(), size_t(buffer_.size()));
        if (!parsed_) return;
        const GumboVector& list = parsed_->root->v.element.children;
        std::size_t k = 0;
        bool whole = true;
        for (unsigned i = 0; i < list.length; ++i) {
            const auto* n = static_cast<const GumboNode*>(list.data[i]);
            while (k < opens.size() && opens[k] < 0) ++k;
            if (n->type != GUMBO_NODE_TEMPLATE || k >= opens.size() ||
                n->v.element.original_tag.data != buffer_.constData() + opens[k] ||
                n->v.element.original_end_tag.data != buffer_.constData() + closes[k]) {
                whole = false;
                break;
            }
            wrappers_[k++] = n;
        }
        while (k < opens.size() && opens[k] < 0) ++k;
        if (!whole || k != opens.size()) std::fill(wrappers_.begin(), wrappers_.end(), nullptr);
    }

    // The wrapper of run k when this batch holds it and read it apart from its neighbours.
    bool holds(std::size_t k) const { return k >= first_ && k < first_ + wrappers_.size(); }
    const GumboNode* wrapper(std::size_t k) const { return wrappers_[k - first_]; }

    ~StyledRunBatch() { clear(); }

private:
    void clear() {
        if (parsed_) libgumbo().gumbo_destroy_output(&options_, parsed_);
        parsed_ = nullptr;
        buffer_.clear();
        wrappers_.clear();
    }

    QByteArray buffer_;
    GumboOptions options_{};
    GumboOutput* parsed_ = nullptr;
    std::size_t first_ = 0;
    std::vector<const GumboNode*> wrappers_;
};

// The line with its runs (found by styledRunsOfLine) read as style tokens; the next
// run of the text is number `next` of all runs, read from the batch.
QString styledHtmlOfLine(const QString& line, const std::vector<RunRange>& runs, Tokens& tokens,
                         const std::vector<QStringView>& allRuns, std::size_t& next, StyledRunBatch& batch) {
    if (runs.empty()) return line;
    QString out;
    qsizetype copied = 0;
    for (const RunRange& r : runs) {
        out += QStringView(line).mid(copied, r.start - copied);
        if (!batch.holds(next)) batch.parse(allRuns, next);
        StyledRun reader(tokens, out);
        if (const GumboNode* w = batch.wrapper(next))
            reader.readParsed(w);
        else
            reader.read(QStringView(line).mid(r.start, r.end - r.start));
        ++next;
        copied = r.end;
    }
    out += QStringView(line).mid(copied);
    return out;
}

// ---- inline notations of one line ------------------------------------------------------

bool isAsciiPunctuation(QChar c) { return c.unicode() < 128 && (c.isPunct() || c.isSymbol()); }

// Markers, wiki links and formulas of one line (no code in it), left to right, each at the
// first place it can start, in the order markers, wiki links, "\(…\)", "$…$". A single
// "$" opens before a non-blank and closes after one, never next to another "$" and never
// before a digit, so amounts of money stay text. Every search only moves forward.
QString inlineTokensOfLine(const QString& line, Tokens& tokens) {
    if (!line.contains(QLatin1Char('{')) && !line.contains(QLatin1Char('[')) && !line.contains(QLatin1Char('\\')) &&
        !line.contains(QLatin1Char('$')))
        return line;
    const qsizetype n = line.size();
    ForwardFinder brace(line, QStringLiteral("}")), wikiClose(line, QStringLiteral("]]")),
        parenClose(line, QStringLiteral("\\)"));
    std::vector<ForwardFinder> closers;
    for (const QLatin1String kind : kMarkerKinds) closers.emplace_back(line, QStringLiteral("{/qv-") + kind + QLatin1Char('}'));
    ForwardFinder dollar(line, QStringLiteral("$"));
    // A notation never takes in a token of an earlier pass (a styled tag's open or close, a
    // table): "<u>[[</u>]]" is underlined "[[" before "]]", never a link whose text holds the
    // token. Its span then stays text, and the token is read where it stands.
    ForwardFinder token(line, QString(QChar(kTokenOpen)));
    const auto holdsToken = [&](qsizetype start, qsizetype end) {
        const qsizetype at = token.from(start);
        return at >= 0 && at < end;
    };
    // The dollar that closes a formula: after a non-blank that is no backslash, before
    // neither a digit nor another dollar.
    const auto closesFormula = [&](qsizetype j) {
        return !line.at(j - 1).isSpace() && line.at(j - 1) != u'\\' &&
               (j + 1 >= n || (!line.at(j + 1).isDigit() && line.at(j + 1) != u'$'));
    };
    QString out;
    qsizetype copied = 0;
    auto put = [&](qsizetype start, qsizetype end, Token t) {
        out += QStringView(line).mid(copied, start - copied);
        t.source = line.mid(start, end - start);
        out += tokens.add(std::move(t));
        copied = end;
    };
    for (qsizetype p = 0; p < n;) {
        const QChar c = line.at(p);
        if (c == u'{' && QStringView(line).mid(p).startsWith(QLatin1String("{qv-"))) {
            bool matched = false;
            for (int k = 0; k < int(kMarkerKinds.size()) && !matched; ++k) {
                const QLatin1String kind = kMarkerKinds[size_t(k)];
                if (!QStringView(line).mid(p + 4).startsWith(kind)) continue;
                qsizetype value = p + 4 + kind.size();
                if (value < n && line.at(value) == u':') ++value;
                const qsizetype valueEnd = brace.from(value);
                if (valueEnd < 0) break;
                const qsizetype closer = closers[size_t(k)].from(valueEnd + 1);
                if (closer < 0) break;
                if (holdsToken(p, closer)) break;
                Token t;
                t.kind = Token::Kind::marker;
                t.marker = k;
                t.value = line.mid(value, valueEnd - value).trimmed();
                t.inner = line.mid(valueEnd + 1, closer - valueEnd - 1);
                const qsizetype end = closer + 6 + kind.size();
                put(p, end, std::move(t));
                p = end;
                matched = true;
            }
            if (matched) continue;
        } else if (c == u'[' && p + 1 < n && line.at(p + 1) == u'[') {
            if (const qsizetype close = wikiClose.from(p + 2); close >= 0 && !holdsToken(p, close)) {
                Token t;
                t.kind = Token::Kind::wiki;
                t.inner = line.mid(p + 2, close - p - 2);
                put(p, close + 2, std::move(t));
                p = close + 2;
                continue;
            }
        } else if (c == u'\\' && p + 1 < n) {
            if (line.at(p + 1) == u'(') {
                if (const qsizetype close = parenClose.from(p + 2); close > p + 2 && !holdsToken(p, close)) {
                    Token t;
                    t.kind = Token::Kind::formula;
                    t.inner = line.mid(p + 2, close - p - 2);
                    put(p, close + 2, std::move(t));
                    p = close + 2;
                    continue;
                }
            }
            p += isAsciiPunctuation(line.at(p + 1)) ? 2 : 1;  // an escaped character opens nothing
            continue;
        } else if (c == u'$') {
            if (p + 1 < n && line.at(p + 1) == u'$') {
                while (p < n && line.at(p) == u'$') ++p;
                continue;
            }
            // A formula holds no dollar: the next one closes it or nothing does.
            if (p + 2 < n && !line.at(p + 1).isSpace()) {
                if (const qsizetype close = dollar.from(p + 1); close >= p + 2 && closesFormula(close) && !holdsToken(p, close)) {
                    Token t;
                    t.kind = Token::Kind::formula;
                    t.inner = line.mid(p + 1, close - p - 1);
                    put(p, close + 1, std::move(t));
                    p = close + 1;
                    continue;
                }
            }
        }
        ++p;
    }
    if (copied == 0) return line;
    out += QStringView(line).mid(copied);
    return out;
}

// Text without code, line by line: styled HTML first, then the inline notations.
void inlinePass(QStringView part, Tokens& tokens, QString& out) {
    struct Line {
        qsizetype start, end, next;
        QString text;
        std::vector<RunRange> runs;
    };
    // The styled runs of every line first, so that they are parsed in a few batches.
    std::vector<Line> lines;
    std::vector<QStringView> allRuns;
    for (qsizetype start = 0; start < part.size();) {
        qsizetype end = start;
        while (end < part.size() && part[end] != u'\n' && part[end] != u'\r') ++end;
        qsizetype next = end;
        if (next < part.size() && part[next] == u'\r') ++next;
        if (next < part.size() && part[next] == u'\n') ++next;
        Line l{start, end, next, part.mid(start, end - start).toString(), {}};
        l.runs = styledRunsOfLine(l.text);
        lines.push_back(std::move(l));
        start = next;
    }
    for (const Line& l : lines)
        for (const RunRange& r : l.runs) allRuns.push_back(QStringView(l.text).mid(r.start, r.end - r.start));
    StyledRunBatch batch;
    std::size_t nextRun = 0;
    for (const Line& l : lines) {
        out += inlineTokensOfLine(styledHtmlOfLine(l.text, l.runs, tokens, allRuns, nextRun, batch), tokens);
        out += part.mid(l.end, l.next - l.end);
    }
}

struct Replacement {
    qsizetype start = 0, end = 0;
    QString with;
};

struct PassContext {
    Tokens& tokens;
    qsizetype& cellBudget;
    const ReadOptions& options;
};

std::vector<json::Object> detailsBlocks(const QString& title, const QString& body, PassContext& context);

// A block token on a line of its own, so that it is a paragraph of its own.
QString blockLine(Tokens& tokens, std::vector<json::Object> blocks, QString source,
                  std::function<std::vector<json::Object>()> makeBlocks = {}) {
    Token t;
    t.kind = Token::Kind::blocks;
    t.blocks = std::move(blocks);
    t.makeBlocks = std::move(makeBlocks);
    t.source = std::move(source);
    return QStringLiteral("\n") + tokens.add(std::move(t)) + QStringLiteral("\n\n");
}

// Display formulas and details sections outside code, by whole lines.
void lineBlocks(const QString& text, const std::vector<TextRange>& code, PassContext& context,
                std::vector<Replacement>& out) {
    if (!text.contains(QLatin1String("$$")) && !text.contains(QLatin1String("\\[")) &&
        !text.contains(QLatin1String("<details"), Qt::CaseInsensitive))
        return;
    static const QRegularExpression detailsOpen(QStringLiteral(R"(^\s*<details>\s*$)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression summary(QStringLiteral(R"(^\s*<summary>(.*?)</summary>\s*$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression detailsClose(QStringLiteral(R"(^\s*</details>\s*$)"), QRegularExpression::CaseInsensitiveOption);
    const QStringList lines = text.split(QLatin1Char('\n'));
    std::vector<qsizetype> starts;
    starts.reserve(size_t(lines.size()) + 1);
    qsizetype at = 0;
    for (const QString& l : lines) {
        starts.push_back(at);
        at += l.size() + 1;
    }
    starts.push_back(text.size() + 1);
    const auto endOfLines = [&](qsizetype next) { return std::min(starts[size_t(next)], text.size()); };
    for (qsizetype i = 0; i < lines.size();) {
        const QString& line = lines.at(i);
        if (meetsCode(code, starts[size_t(i)], starts[size_t(i)] + line.size())) {
            ++i;
            continue;
        }
        if (line.contains(QLatin1String("<details"), Qt::CaseInsensitive) && detailsOpen.match(line).hasMatch()) {
            qsizetype j = i + 1;
            QString title;
            if (j < lines.size())
                if (const QRegularExpressionMatch m = summary.match(lines.at(j)); m.hasMatch()) {
                    title = m.captured(1).trimmed();
                    ++j;
                }
            const qsizetype bodyStart = j;
            while (j < lines.size() && !detailsClose.match(lines.at(j)).hasMatch()) ++j;
            const QString body = lines.mid(bodyStart, j - bodyStart).join(QLatin1Char('\n'));
            const qsizetype next = std::min(j + 1, lines.size());
            const qsizetype end = endOfLines(next);
            QString source = text.mid(starts[size_t(i)], end - starts[size_t(i)]);
            // A section with an HTML table is read here, in text order, as the cell budget
            // is spent in that order; any other only if the walk keeps it.
            if (title.contains(QLatin1String("<table"), Qt::CaseInsensitive) ||
                body.contains(QLatin1String("<table"), Qt::CaseInsensitive))
                out.push_back({starts[size_t(i)], end, blockLine(context.tokens, detailsBlocks(title, body, context), std::move(source))});
            else
                out.push_back({starts[size_t(i)], end,
                               blockLine(context.tokens, {}, std::move(source), [title, body, &context] {
                                   return detailsBlocks(title, body, context);
                               })});
            i = next;
            continue;
        }
        std::optional<TexBlock> block;
        if (SingleLineMathBlockSyntax::canParse(line))
            block = SingleLineMathBlockSyntax::parse(lines, i);
        else if (TexBlockSyntax::canParse(line))
            block = TexBlockSyntax::parse(lines, i);
        if (block) {
            QString latex = block->latex;
            while (!latex.isEmpty() && (latex.back() == QLatin1Char('\n') || latex.back() == QLatin1Char('\r'))) latex.chop(1);
            if (latex.isEmpty()) latex = QString(doc::kZeroWidthSpace);
            const qsizetype next = std::max(block->next, i + 1);
            const qsizetype end = endOfLines(next);
            out.push_back({starts[size_t(i)], end,
                           blockLine(context.tokens, {}, text.mid(starts[size_t(i)], end - starts[size_t(i)]), [latex] {
                               return std::vector<json::Object>{BlockJsonUtils::createMathBlock(latex)};
                           })});
            i = next;
            continue;
        }
        ++i;
    }
}

// The HTML parser takes time quadratic in the nesting of some markup (formatting tags left
// open), so only this many tags of one table, and of all tables of a text, are parsed;
// a table beyond them stays as the text it was written as.
constexpr qsizetype kMaxTableTags = 20'000;
constexpr qsizetype kMaxTableTagsTotal = 200'000;

// Each HTML table ("<table ...>" up to the next "</table>") outside code and the line blocks
// becomes a block token and a table block, parsed as an HTML fragment. Linear: every search
// starts where the last one ended.
void htmlTables(const QString& in, const std::vector<TextRange>& code, const std::vector<Replacement>& taken,
                PassContext& context, std::vector<Replacement>& out) {
    qsizetype pos = 0, tagBudget = kMaxTableTagsTotal;
    auto takenAt = taken.begin();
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
        while (takenAt != taken.end() && takenAt->end <= pos) ++takenAt;
        if (meetsCode(code, pos, end) || (takenAt != taken.end() && takenAt->start < end)) {
            pos = after;
            continue;
        }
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
            if (const GumboNode* table = findElement(parsed->root, GUMBO_TAG_TABLE))
                block = htmlTableBlock(table, context.cellBudget);
        }
        if (block) {
            std::vector<json::Object> blocks;
            blocks.push_back(std::move(*block));
            // In the text's flow: a table inside a list item or a quote follows that block.
            Token t;
            t.kind = Token::Kind::blocks;
            t.blocks = std::move(blocks);
            t.source = in.mid(pos, end - pos);
            out.push_back({pos, end, context.tokens.add(std::move(t))});
        }
        pos = end;
    }
}

// The text the parser reads: block notations as block tokens on lines of their own, inline
// notations as tokens, code as it was.
QString prepareText(const QString& text, PassContext& context, bool blockSyntaxes,
                    const std::vector<TextRange>* known = nullptr) {
    const std::vector<TextRange> code = known ? *known : codeRangesOf(text);
    std::vector<Replacement> replacements;
    if (blockSyntaxes) lineBlocks(text, code, context, replacements);
    std::vector<Replacement> tables;
    if (text.contains(QLatin1String("<table"), Qt::CaseInsensitive)) htmlTables(text, code, replacements, context, tables);
    if (!tables.empty()) {
        replacements.insert(replacements.end(), std::make_move_iterator(tables.begin()), std::make_move_iterator(tables.end()));
        std::sort(replacements.begin(), replacements.end(), [](const Replacement& a, const Replacement& b) { return a.start < b.start; });
    }
    QString out;
    out.reserve(text.size() + text.size() / 8);
    auto codeAt = code.begin();
    // A stretch between replacements: its code as written, the rest read for notations.
    auto stretch = [&](qsizetype from, qsizetype to) {
        while (from < to) {
            while (codeAt != code.end() && codeAt->end <= from) ++codeAt;
            const qsizetype codeStart = codeAt != code.end() ? std::max(codeAt->start, from) : to;
            if (codeStart >= to) {
                inlinePass(QStringView(text).mid(from, to - from), context.tokens, out);
                return;
            }
            inlinePass(QStringView(text).mid(from, codeStart - from), context.tokens, out);
            const qsizetype codeEnd = std::min(codeAt->end, to);
            out += QStringView(text).mid(codeStart, codeEnd - codeStart);
            from = codeEnd;
        }
    };
    qsizetype pos = 0;
    for (Replacement& r : replacements) {
        stretch(pos, r.start);
        out += r.with;
        pos = r.end;
    }
    stretch(pos, text.size());
    return out;
}

struct Inline {
    QString text;
    json::Array spans;
    std::vector<std::pair<qsizetype, const Token*>> open;  // style tokens not yet closed

    void spanSince(qsizetype start, const char* kind, std::optional<json::Object> data = {}) {
        if (text.size() > start) spans.emplace_back(BlockJsonUtils::span(kind, start, text.size() - 1, std::move(data)));
    }
};

class Converter {
public:
    Converter(const WikiResolver& resolver, std::size_t maxBlocks, Tokens& tokens)
        : resolver_(resolver), maxBlocks_(maxBlocks), tokens_(tokens) {}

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

    // Blocks whose tokens stood inside the block being read (a table in a list item, a
    // formula line in a quote) follow it; a text block left blank by them gives way to them.
    void add(json::Object block) {
        std::vector<json::Object> pending = std::move(pending_);
        pending_.clear();
        if (!pending.empty() && blankTextBlock(block)) {
            // the block was only the tokens' line
        } else {
            if (!pending.empty()) chopLineBreaks(block);
            addOne(std::move(block));
        }
        for (json::Object& b : pending) addOne(std::move(b));
    }

    void finish() {
        std::vector<json::Object> pending = std::move(pending_);
        pending_.clear();
        for (json::Object& b : pending) addOne(std::move(b));
    }

    // The line break a token's line left at the end of a text block.
    static void chopLineBreaks(json::Object& block) {
        const auto content = block.find("content");
        if (content == block.end() || !content->value().is_object()) return;
        json::Object& c = content->value().as_object();
        if (!c.contains("text") || json::getString(block, "type") == QLatin1String("code_block")) return;
        QString text = json::stringOr(c, "text", QString());
        qsizetype keep = text.size();
        while (keep > 0 && text.at(keep - 1).isSpace()) --keep;
        if (const json::Array* spans = json::optArray(c, "spans"))
            for (const auto& sp : *spans) keep = std::max<qsizetype>(keep, json::getInt(sp.as_object(), "end") + 1);
        if (keep == text.size()) return;
        text.truncate(keep);
        c["text"] = json::str(text);
    }

    static bool blankTextBlock(const json::Object& block) {
        const json::Object* content = json::optObject(block, "content");
        const QString type = json::getString(block, "type");
        return content && content->contains("text") && type != QLatin1String("code_block") &&
               json::stringOr(*content, "text", QString()).trimmed().isEmpty();
    }

    void addOne(json::Object block) {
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
            const QString code = chopOneNewline(tokens_.restore(literalOf(node)));
            add(language == QLatin1String("mermaid") ? BlockJsonUtils::createDiagram(code)
                                                     : BlockJsonUtils::createCodeBlock(language, code));
            return;
        }
        case CMARK_NODE_HTML_BLOCK: {
            Inline in;
            textRun(chopOneNewline(literalOf(node)), in);
            if (in.text.trimmed().isEmpty()) {
                if (!pending_.empty()) add(BlockJsonUtils::createParagraph(QString()));
                return;
            }
            if (auto img = rawHtmlImage(in.text)) {
                if (auto block = vaultImage(img->first, img->second)) add(std::move(*block));
                return;
            }
            add(BlockJsonUtils::createParagraph(in.text, std::move(in.spans)));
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
            add(BlockJsonUtils::createListItem(type, depth, tokens_.restore(plainText(node))));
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
            out.text += tokens_.restore(plainText(node));
            return;
        }
        const Deeper deeper(depth_);
        switch (libcmark().cmark_node_get_type(node)) {
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING:
            inlinesInto(node, out);
            return;
        case CMARK_NODE_CODE_BLOCK:
            out.text += chopOneNewline(tokens_.restore(literalOf(node)));
            return;
        case CMARK_NODE_HTML_BLOCK:
            // Its text was read for the inline notations too: their tokens are read here as at
            // the top level, never left in the text.
            textRun(chopOneNewline(literalOf(node)), out);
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
            out.text += tokens_.restore(plainText(node));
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
                out.text += tokens_.restore(literalOf(c));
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
                const QString href = url ? tokens_.restore(QString::fromUtf8(url)).trimmed() : QString();
                if (isAllowedLinkAddress(href)) {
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

    // A run of plain text: its tokens, and wiki links and markers in the text between them.
    void textRun(const QString& run, Inline& out) {
        if (!run.contains(QChar(kTokenOpen))) {
            markerRun(run, out);
            return;
        }
        qsizetype pos = 0;
        for (qsizetype i = run.indexOf(QChar(kTokenOpen)); i >= 0; i = run.indexOf(QChar(kTokenOpen), pos)) {
            markerRun(run.mid(pos, i - pos), out);
            qsizetype after = i + 1;
            if (const Token* t = tokens_.at(run, i, after)) token(*t, out);
            pos = after;
        }
        markerRun(run.mid(pos), out);
    }

    void token(const Token& t, Inline& out) {
        switch (t.kind) {
        case Token::Kind::blocks:
            if (!tokens_.takeBlocks(t)) return;
            if (t.makeBlocks) {
                std::vector<json::Object> made = t.makeBlocks();
                pending_.insert(pending_.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
            } else {
                pending_.insert(pending_.end(), t.blocks.begin(), t.blocks.end());
            }
            return;
        case Token::Kind::formula: {
            json::Object data;
            data["latex"] = json::str(t.inner);
            const qsizetype at = out.text.size();
            out.text += doc::kObjectChar;
            out.spans.emplace_back(BlockJsonUtils::span("math_inline_new", at, at, std::move(data)));
            return;
        }
        case Token::Kind::wiki:
            wiki(t.inner, out);
            return;
        case Token::Kind::marker:
            marker(t.marker, t.value, t.inner, out);
            return;
        case Token::Kind::styleOpen:
            out.open.emplace_back(out.text.size(), &t);
            return;
        case Token::Kind::styleClose: {
            if (out.open.empty()) return;
            const auto [start, opening] = out.open.back();
            out.open.pop_back();
            // Innermost first, as nested markers give them.
            for (auto it = opening->styles.rbegin(); it != opening->styles.rend(); ++it)
                out.spanSince(start, it->kind, it->data);
            return;
        }
        }
    }

    void wiki(const QString& inner, Inline& out) {
        const qsizetype start = out.text.size();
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
    }

    void marker(int k, const QString& value, const QString& inner, Inline& out) {
        const qsizetype start = out.text.size();
        const QLatin1String kind = kMarkerKinds[size_t(k)];
        if (depth_ >= kMaxNesting) {
            out.text += inner;
        } else {
            const Deeper deeper(depth_);
            markerRun(inner, out);
        }
        if (out.text.size() == start) return;
        if (kind == QLatin1String("tc")) {
            if (value.isEmpty()) return;
            json::Object data;
            data["color"] = json::str(colorValue(value));
            out.spanSince(start, "text_color", std::move(data));
        } else if (kind == QLatin1String("bg")) {
            if (value.isEmpty()) return;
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

    // Wiki links and markers in a run of plain text (a marker's content); the rest is written as it stands.
    void markerRun(const QString& run, Inline& out) {
        qsizetype pos = 0;
        RunScanner scanner(run);
        while (const std::optional<RunMatch> m = scanner.next()) {
            out.text += QStringView(run).mid(pos, m->start - pos);
            pos = m->end;
            const QString inner = run.mid(m->innerStart, m->innerEnd - m->innerStart);
            if (m->kind < 0)
                wiki(inner, out);
            else
                marker(m->kind, run.mid(m->valueStart, m->valueEnd - m->valueStart).trimmed(), inner, out);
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
    Tokens& tokens_;
    std::vector<json::Object> pending_;  // blocks of tokens read, to follow the block being read
};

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

// The same openers as limitImageOpeners leaves unescaped, the others with their bracket
// made a blank: the text keeps its length, for the parse that finds its code.
QString blankImageOpeners(const QString& text) {
    const qsizetype openers = text.count(QLatin1String("!["));
    const qsizetype closers = text.count(QLatin1Char(']'));
    if (double(openers) * double(closers) <= kBracketStepBudget) return text;
    qsizetype keep = qsizetype(kBracketStepBudget / double(closers));
    QString out = text;
    for (qsizetype pos = 0; (pos = text.indexOf(QLatin1String("!["), pos)) >= 0;) {
        pos += 2;
        if (keep > 0)
            --keep;
        else
            out[pos - 1] = QLatin1Char(' ');
    }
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


// The end of the first blank line (only blanks between two line feeds) after from, or -1.
qsizetype afterBlankLine(const QByteArray& utf8, qsizetype from) {
    for (qsizetype i = utf8.indexOf('\n', from); i >= 0; i = utf8.indexOf('\n', i + 1)) {
        qsizetype j = i + 1;
        while (j < utf8.size() && (utf8[j] == ' ' || utf8[j] == '\t' || utf8[j] == '\r')) ++j;
        if (j < utf8.size() && utf8[j] == '\n') return j + 1;
    }
    return -1;
}

// Prepared text parsed and walked; tokens and the cell budget are the conversion's.
AgentDialectBlocks readPrepared(const QString& text, PassContext& context, bool blockSyntaxes,
                                const std::vector<TextRange>* known = nullptr) {
    const QString prepared = prepareText(text, context, blockSyntaxes, known);
    const QByteArray utf8 = limitImageOpeners(prepared).toUtf8();
    const std::size_t maxBlocks = context.options.maxBlocks;
    // Reads the first `size` bytes; nullopt when a prefix ran out of top-level blocks before
    // the cap was reached. A block followed by another is closed, and the parser never looks
    // ahead, so it reads the same in a prefix as in the whole text, provided no reference
    // definition (a label and a colon) follows.
    qsizetype keptInPrefix = 0;
    const auto read = [&](qsizetype size) -> std::optional<AgentDialectBlocks> {
        std::unique_ptr<cmark_parser, ParserFree> parser(libcmark().cmark_parser_new(CMARK_OPT_DEFAULT));
        if (!parser) throw StateError(QStringLiteral("Markdown parser unavailable"));
        for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
            if (cmark_syntax_extension* ext = libcmark().cmark_find_syntax_extension(name))
                libcmark().cmark_parser_attach_syntax_extension(parser.get(), ext);
        }
        libcmark().cmark_parser_feed(parser.get(), utf8.constData(), size_t(size));
        std::unique_ptr<cmark_node, NodeFree> doc(libcmark().cmark_parser_finish(parser.get()));
        if (!doc) throw StateError(QStringLiteral("Markdown parser gave no document"));
        Converter converter(context.options.resolveWikiLink, maxBlocks, context.tokens);
        cmark_node* node = libcmark().cmark_node_first_child(doc.get());
        for (; node && !converter.full(); node = libcmark().cmark_node_next(node)) converter.topLevel(node);
        if (size < utf8.size() && !node) {
            keptInPrefix = converter.result.root.size();
            return std::nullopt;
        }
        converter.finish();
        AgentDialectBlocks result = std::move(converter.result);
        // Blocks left out, or nodes not reached, mean the blocks hold only the start of the text.
        result.truncated = converter.dropped() || node != nullptr;
        if (result.truncated) result.keptFraction = shareUpToLine(utf8, converter.keptEndLine());
        return result;
    };
    // A long text past the block cap: its first eighth or so, up to a blank line (which no
    // reference definition spans), is read alone when that holds the kept blocks; the rest
    // would only be parsed to be dropped. A prefix too short gives the length to try next.
    constexpr qsizetype kPrefixFrom = 1 << 20;
    qsizetype tryLength = utf8.size() / 8;
    for (int attempt = 0; attempt < 2 && maxBlocks > 0 && utf8.size() >= kPrefixFrom && tryLength < utf8.size() * 3 / 4;
         ++attempt) {
        const qsizetype cut = afterBlankLine(utf8, tryLength);
        if (cut <= 0 || cut >= utf8.size() || utf8.indexOf("]:", cut) >= 0) break;
        const std::vector<bool> used = context.tokens.useMarks();
        if (std::optional<AgentDialectBlocks> prefix = read(cut)) return std::move(*prefix);
        context.tokens.restoreUseMarks(used);
        tryLength = qsizetype(double(cut) * double(maxBlocks) / double(std::max<qsizetype>(keptInPrefix, 1)) * 1.25);
    }
    return *read(utf8.size());
}

// A text block's text and spans added to text and spans, on a line of its own; false for a
// block without text.
bool appendTextOf(const json::Object& block, QString& text, json::Array& spans) {
    const json::Object* content = json::optObject(block, "content");
    if (!content || !content->contains("text")) return false;
    if (!text.isEmpty()) text += QLatin1Char('\n');
    const qsizetype shift = text.size();
    text += json::stringOr(*content, "text", QString());
    if (const json::Array* own = json::optArray(*content, "spans"))
        for (const auto& v : *own) {
            json::Object span = v.as_object();
            span["start"] = std::int64_t(json::getInt(span, "start") + shift);
            span["end"] = std::int64_t(json::getInt(span, "end") + shift);
            spans.emplace_back(std::move(span));
        }
    return true;
}

// A details section: a collapsible block whose title and body are read with the inline
// notations (the body without the block notations), then any blocks of the body that hold
// no text (tables, pictures, rules), so that nothing sent is lost.
std::vector<json::Object> detailsBlocks(const QString& title, const QString& body, PassContext& context) {
    QString titleText, bodyText;
    json::Array titleSpans, bodySpans;
    std::vector<json::Object> after;
    if (!title.trimmed().isEmpty()) {
        const AgentDialectBlocks read = readPrepared(title, context, false);
        for (const QString& id : read.root) appendTextOf(read.blocks.at(json::str(id)).as_object(), titleText, titleSpans);
    }
    if (!body.trimmed().isEmpty()) {
        const AgentDialectBlocks read = readPrepared(body, context, false);
        for (const QString& id : read.root) {
            const json::Object& block = read.blocks.at(json::str(id)).as_object();
            if (!appendTextOf(block, bodyText, bodySpans)) after.push_back(block);
        }
    }
    std::vector<json::Object> out;
    out.push_back(BlockJsonUtils::createCollapsible(titleText, bodyText, std::move(bodySpans), std::move(titleSpans)));
    out.insert(out.end(), std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));
    return out;
}

}  // namespace

std::vector<TextRange> markdownCodeRanges(const QString& text) { return codeRangesOf(text); }

bool isAllowedLinkAddress(const QString& url) {
    // Blanks and control characters anywhere in the scheme are skipped, as browsers skip them.
    QString scheme;
    for (const QChar c : url) {
        if (c == u':') break;
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F) continue;
        if (c == u'/' || c == u'?' || c == u'#' || scheme.size() > 10) return false;
        scheme += c.toLower();
    }
    if (scheme.size() == url.size()) return false;
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto") ||
           scheme == QLatin1String("att") || scheme == QLatin1String("qv");
}

namespace {

AgentDialectBlocks readAgentDialectBlocksWith(const QString& rawText, const ReadOptions& options,
                                              const std::vector<TextRange>* known) {
    // The token characters are the converter's own: a client's are dropped (and with them
    // any code ranges found before).
    QString text = rawText;
    if (text.contains(QChar(kTokenOpen)) || text.contains(QChar(kTokenClose))) {
        text.remove(QChar(kTokenOpen)).remove(QChar(kTokenClose));
        known = nullptr;
    }
    if (text.trimmed().isEmpty()) return oneParagraph(QString());
    // Before the parsers run: they would spend the memory the bounds are there to save.
    qsizetype cellBudget = kAgentMaxTableCellsTotal - checkTableBounds(text);
    try {
        // Conversions run on worker threads at once: the extensions are registered first.
        ensureCmarkExtensionsRegistered();
        Tokens tokens;
        PassContext context{tokens, cellBudget, options};
        AgentDialectBlocks result = readPrepared(text, context, true, known);
        if (result.root.isEmpty()) {
            AgentDialectBlocks empty = oneParagraph(QString());
            empty.truncated = result.truncated;
            empty.keptFraction = result.keptFraction;
            return empty;
        }
        return result;
    } catch (const MarkdownTooLarge&) {
        throw;
    } catch (const std::exception& e) {
        // Outside text must never fail a note operation: keep it as one plain paragraph.
        log::error(QStringLiteral("MarkdownToBlocks"), QStringLiteral("conversion failed, kept as text: ") + errorText(e));
        return oneParagraph(text);
    }
}

}  // namespace

AgentDialectBlocks readAgentDialectBlocks(const QString& text, const ReadOptions& options,
                                          const std::vector<TextRange>& code) {
    return readAgentDialectBlocksWith(text, options, &code);
}

AgentDialectBlocks readAgentDialectBlocks(const QString& text, const ReadOptions& options) {
    return readAgentDialectBlocksWith(text, options, nullptr);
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
