#include "core/paste/html_to_markdown.h"

#include "core/editor/blocks/block_kind.h"
#include "markdown/markdown_reader.h"
#include "platform/libgumbo.h"
#include "utils/errors.h"

#include <QUrl>
#include <algorithm>
#include <cstring>
#include <memory>

namespace skerrow::paste {

namespace {

const char* attribute(const GumboNode* node, const char* name) {
    const GumboAttribute* a = libgumbo().gumbo_get_attribute(&node->v.element.attributes, name);
    return a ? a->value : nullptr;
}

QString attributeText(const GumboNode* node, const char* name) {
    const char* v = attribute(node, name);
    return v ? QString::fromUtf8(v) : QString();
}

// The notes' Markdown has no escapes, so characters that would read as markup are written as
// noncharacters (never in interchanged text) and put back after the read.
constexpr char16_t kEscapeBase = 0xFDD3;
constexpr char16_t kMarkupChars[] = u"*_`~$[]<>#|=^\\{}-+.!";
constexpr int kMarkupCount = int(sizeof(kMarkupChars) / sizeof(char16_t)) - 1;

QChar escapeChar(QChar c) {
    for (int i = 0; i < kMarkupCount; ++i)
        if (c.unicode() == kMarkupChars[i]) return QChar(char16_t(kEscapeBase + i));
    return c;
}

bool isEscapeRange(QChar c) { return c.unicode() >= kEscapeBase && c.unicode() < kEscapeBase + kMarkupCount; }

QString escaped(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (!isEscapeRange(c)) out += escapeChar(c);
    return out;
}

void unescape(QString& s) {
    for (QChar& c : s)
        if (isEscapeRange(c)) c = QChar(kMarkupChars[c.unicode() - kEscapeBase]);
}

void unescapeValue(json::Value& v) {
    // Iterative: blocks nest only a few levels, but nothing here depends on it.
    std::vector<json::Value*> stack{&v};
    while (!stack.empty()) {
        json::Value* x = stack.back();
        stack.pop_back();
        if (x->is_string()) {
            const json::String& str = x->get_string();
            QString t = QString::fromUtf8(str.data(), qsizetype(str.size()));
            bool any = false;
            for (QChar c : t) any = any || isEscapeRange(c);
            if (!any) continue;
            unescape(t);
            *x = json::str(t);
        } else if (x->is_array()) {
            for (json::Value& e : x->get_array()) stack.push_back(&e);
        } else if (x->is_object()) {
            for (auto& m : x->get_object()) stack.push_back(&m.value());
        }
    }
}

bool isSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Link targets a note may hold: no script or inline data, no anchors into the copied page.
std::optional<QString> safeLinkTarget(const QString& href) {
    const QString t = href.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char('#'))) return std::nullopt;
    const QString lower = t.left(16).toLower();
    for (const char* bad : {"javascript:", "vbscript:", "data:"})
        if (lower.startsWith(QLatin1String(bad))) return std::nullopt;
    return t;
}

// Text with formatting spans being gathered for one block.
struct InlineText {
    struct Open {
        QString kind;
        int start = 0;
        json::Object data;
        bool inner = false;  // inside an open span of its kind, which already covers it
    };
    QString text;
    std::vector<doc::FormatSpan> spans;
    std::vector<Open> open;

    // Appends with white space collapsed as HTML shows it.
    void append(const QString& s) {
        text.reserve(text.size() + s.size());
        for (QChar c : s) {
            if (isSpace(c)) {
                if (text.isEmpty() || text.back() == u' ') continue;
                text += u' ';
            } else if (c == QChar(0) || c == doc::kObjectChar || doc::isStyleSentinel(c) || isEscapeRange(c)) {
                continue;
            } else {
                text += escapeChar(c);
            }
        }
    }
    void separate() {
        if (!text.isEmpty() && text.back() != u' ') text += u' ';
    }
    // Nested styles of one kind (<b><b>, unclosed <s> tags opened again by the parser) make one
    // span: spans of a kind inside each other are written as runs of markers that read back as text.
    void push(const QString& kind, json::Object data = {}) {
        const bool inner = data.empty() && std::any_of(open.begin(), open.end(), [&](const Open& o) {
                               return o.kind == kind && o.data.empty();
                           });
        open.push_back({kind, int(text.size()), std::move(data), inner});
    }
    void pop(const QString& kind) {
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
            if (it->kind != kind) continue;
            close(*it);
            open.erase(std::next(it).base());
            return;
        }
    }
    void close(const Open& o) {
        if (!o.inner && int(text.size()) > o.start) spans.push_back({o.kind, o.start, int(text.size()) - 1, o.data, true});
    }
    // The gathered text, trimmed, with its spans; spans still open go on from the start of
    // the next text.
    doc::FormatText take() {
        for (const Open& o : open) close(o);
        for (Open& o : open) o.start = 0;
        int lead = 0;
        while (lead < int(text.size()) && text[lead] == u' ') ++lead;
        int end = int(text.size());
        while (end > lead && text[end - 1] == u' ') --end;
        doc::FormatText out;
        out.text = text.mid(lead, end - lead);
        for (doc::FormatSpan s : spans) {
            s.start = std::max(0, s.start - lead);
            s.end = std::min(int(out.text.size()) - 1, s.end - lead);
            if (s.end >= s.start) out.spans.push_back(std::move(s));
        }
        text.clear();
        spans.clear();
        if (!out.text.isEmpty()) out.spans = doc::canonicalSpans(out, true);
        return out;
    }
};

std::optional<QString> inlineKind(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_B:
    case GUMBO_TAG_STRONG: return doc::span::bold;
    case GUMBO_TAG_I:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_CITE:
    case GUMBO_TAG_DFN:
    case GUMBO_TAG_VAR: return doc::span::italic;
    case GUMBO_TAG_U:
    case GUMBO_TAG_INS: return doc::span::underline;
    case GUMBO_TAG_S:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_DEL: return doc::span::strike;
    case GUMBO_TAG_SUP: return doc::span::superscript;
    case GUMBO_TAG_SUB: return doc::span::subscript;
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_KBD:
    case GUMBO_TAG_SAMP:
    case GUMBO_TAG_TT: return doc::span::code;
    default: return std::nullopt;
    }
}

bool isSkipped(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_CANVAS:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_BUTTON: return true;
    default: return false;
    }
}

bool isBlockBoundary(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_IMG: return true;
    default: return false;
    }
}

QString codeLanguage(const GumboNode* node) {
    const QString cls = attributeText(node, "class");
    for (const QString& c : cls.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        for (const char* prefix : {"language-", "lang-"})
            if (c.startsWith(QLatin1String(prefix)) && c.size() > qsizetype(std::strlen(prefix)) && c.size() < 40)
                return c.mid(qsizetype(std::strlen(prefix)));
    }
    return {};
}

// Text with alt texts and separators between blocks: the content of one table cell.
doc::FormatText cellText(const GumboNode* cell) {
    InlineText t;
    struct Frame {
        const GumboNode* node;
        unsigned next;
    };
    std::vector<Frame> stack{{cell, 0}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        const GumboNode* node = f.node;
        if (node->type != GUMBO_NODE_ELEMENT) {
            if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA)
                t.append(QString::fromUtf8(node->v.text.text));
            stack.pop_back();
            continue;
        }
        const GumboTag tag = node->v.element.tag;
        if (f.next == 0 && node != cell) {
            if (isSkipped(tag)) {
                stack.pop_back();
                continue;
            }
            if (isBlockBoundary(tag)) t.separate();
            if (tag == GUMBO_TAG_IMG) t.append(attributeText(node, "alt"));
            if (auto kind = inlineKind(tag)) t.push(*kind);
            if (tag == GUMBO_TAG_A)
                if (auto target = safeLinkTarget(attributeText(node, "href"))) {
                    json::Object data;
                    data["url"] = json::str(*target);
                    t.push(doc::span::link, std::move(data));
                }
        }
        const GumboVector& children = node->v.element.children;
        if (f.next < children.length) {
            const auto* child = static_cast<const GumboNode*>(children.data[f.next++]);
            stack.push_back({child, 0});
            continue;
        }
        if (node != cell) {
            if (auto kind = inlineKind(tag)) t.pop(*kind);
            if (tag == GUMBO_TAG_A) t.pop(doc::span::link);
            if (isBlockBoundary(tag)) t.separate();
        }
        stack.pop_back();
    }
    return t.take();
}

class Converter {
public:
    Converter(const HtmlConversionLimits& limits, HtmlConversion& out) : limits_(limits), out_(out) {}

    void run(const GumboNode* root) {
        struct Frame {
            const GumboNode* node;
            unsigned next;
        };
        std::vector<Frame> stack{{root, 0}};
        while (!stack.empty()) {
            Frame& f = stack.back();
            const GumboNode* node = f.node;
            if (node->type != GUMBO_NODE_ELEMENT) {
                if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA)
                    text(QString::fromUtf8(node->v.text.text));
                stack.pop_back();
                continue;
            }
            if (f.next == 0 && !enter(node)) {
                stack.pop_back();
                continue;
            }
            const GumboVector& children = node->v.element.children;
            if (f.next < children.length) {
                const auto* child = static_cast<const GumboNode*>(children.data[f.next++]);
                stack.push_back({child, 0});
                continue;
            }
            leave(node);
            stack.pop_back();
        }
        flush();
    }

private:
    struct List {
        bool ordered = false;
        int start = 1;
        int items = 0;
    };
    struct Item {
        std::size_t listDepth = 0;
        bool ordered = false;
        int number = 1;
        bool used = false;
        std::optional<bool> task;  // checked state of a task item
    };

    void text(const QString& s) {
        if (preDepth_ > 0)
            pre_ += s;
        else
            inline_.append(s);
    }

    // False: the element's children are not visited.
    bool enter(const GumboNode* node) {
        const GumboTag tag = node->v.element.tag;
        if (isSkipped(tag)) return false;
        if (preDepth_ > 0) {
            if (tag == GUMBO_TAG_BR) pre_ += u'\n';
            if (tag == GUMBO_TAG_CODE && preLanguage_.isEmpty()) preLanguage_ = codeLanguage(node);
            return true;
        }
        if (auto kind = inlineKind(tag)) {
            inline_.push(*kind);
            return true;
        }
        switch (tag) {
        case GUMBO_TAG_A:
            if (auto target = safeLinkTarget(attributeText(node, "href"))) {
                json::Object data;
                data["url"] = json::str(*target);
                inline_.push(doc::span::link, std::move(data));
            }
            return true;
        case GUMBO_TAG_IMG: image(node); return false;
        case GUMBO_TAG_BR: flush(); return false;
        case GUMBO_TAG_HR:
            flush();
            add(ruleBlock());
            return false;
        case GUMBO_TAG_TABLE:
            flush();
            table(node);
            return false;
        case GUMBO_TAG_PRE:
            flush();
            ++preDepth_;
            pre_.clear();
            preLanguage_ = codeLanguage(node);
            return true;
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
            flush();
            heading_ = int(tag - GUMBO_TAG_H1) + 1;
            return true;
        case GUMBO_TAG_UL:
        case GUMBO_TAG_OL: {
            flush();
            List l;
            l.ordered = tag == GUMBO_TAG_OL;
            bool ok = false;
            const int start = attributeText(node, "start").left(9).trimmed().toInt(&ok);
            if (ok && start > 0) l.start = start;
            lists_.push_back(l);
            return true;
        }
        case GUMBO_TAG_LI: {
            flush();
            Item item;
            item.listDepth = lists_.size();
            if (!lists_.empty()) {
                List& l = lists_.back();
                item.ordered = l.ordered;
                item.number = l.start + l.items;
                ++l.items;
            }
            items_.push_back(item);
            return true;
        }
        case GUMBO_TAG_INPUT:
            if (!items_.empty() && !items_.back().used && inline_.text.trimmed().isEmpty() &&
                attributeText(node, "type").toLower() == QLatin1String("checkbox"))
                items_.back().task = attribute(node, "checked") != nullptr;
            return false;
        case GUMBO_TAG_BLOCKQUOTE:
            flush();
            ++quoteDepth_;
            return true;
        default:
            if (isBlockBoundary(tag)) flush();
            return true;
        }
    }

    void leave(const GumboNode* node) {
        const GumboTag tag = node->v.element.tag;
        if (preDepth_ > 0) {
            if (tag != GUMBO_TAG_PRE) return;
            if (--preDepth_ == 0) codeBlock();
            return;
        }
        if (auto kind = inlineKind(tag)) {
            inline_.pop(*kind);
            return;
        }
        switch (tag) {
        case GUMBO_TAG_A: inline_.pop(doc::span::link); return;
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
            flush();
            heading_ = 0;
            return;
        case GUMBO_TAG_UL:
        case GUMBO_TAG_OL:
            flush();
            if (!lists_.empty()) lists_.pop_back();
            return;
        case GUMBO_TAG_LI:
            flush();
            if (!items_.empty()) items_.pop_back();
            return;
        case GUMBO_TAG_BLOCKQUOTE:
            flush();
            --quoteDepth_;
            return;
        default:
            if (isBlockBoundary(tag)) flush();
            return;
        }
    }

    void add(json::Object block) { out_.blocks.push_back(std::move(block)); }

    json::Object ruleBlock() {
        json::Object b;
        b["id"] = json::str(ids_.next());
        b["type"] = "hr";
        b["content"] = json::Object();
        b["attrs"] = json::Object();
        return b;
    }

    void flush() {
        doc::FormatText t = inline_.take();
        if (t.text.isEmpty()) return;
        if (heading_ > 0) {
            json::Object attrs;
            attrs["level"] = heading_;
            add(doc::textBlock(ids_.next(), doc::block::heading, t, std::move(attrs), true));
            return;
        }
        if (!items_.empty() && !items_.back().used) {
            Item& item = items_.back();
            item.used = true;
            // Lists deeper than the editor indents sit at its deepest level.
            const int indent = int(std::min<std::size_t>(item.listDepth > 0 ? item.listDepth - 1 : 0, 8));
            json::Object attrs;
            if (item.task) {
                attrs["checked"] = *item.task;
                attrs["indent"] = indent;
                add(doc::textBlock(ids_.next(), doc::block::todoItem, t, std::move(attrs), true));
                return;
            }
            attrs["list_type"] = item.ordered ? "ordered" : "unordered";
            attrs["number"] = 1;
            attrs["indent"] = indent;
            if (item.ordered && item.number != 1) attrs["start_number"] = item.number;
            add(doc::textBlock(ids_.next(), doc::block::listItem, t, std::move(attrs), true));
            return;
        }
        add(doc::textBlock(ids_.next(), quoteDepth_ > 0 ? doc::block::blockquote : doc::block::paragraph, t, std::nullopt));
    }

    void codeBlock() {
        QString code = pre_;
        code.remove(QChar(0));
        if (code.startsWith(u'\n')) code.remove(0, 1);
        while (code.endsWith(u'\n')) code.chop(1);
        pre_.clear();
        if (code.trimmed().isEmpty()) return;
        json::Object attrs;
        if (!preLanguage_.isEmpty()) attrs["language"] = json::str(preLanguage_);
        add(doc::textBlock(ids_.next(), doc::block::codeBlock, doc::FormatText{code, {}}, std::move(attrs)));
    }

    void image(const GumboNode* node) {
        const QString src = attributeText(node, "src").trimmed();
        if (src.isEmpty()) return;
        flush();
        // The alt text sits between brackets in Markdown; brackets and line breaks would end it.
        QString alt = attributeText(node, "alt").simplified();
        alt.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        json::Object content;
        content["url"] = json::str(src);
        content["alt"] = json::str(escaped(alt));
        json::Object attrs;
        attrs["align"] = "left";
        json::Object b;
        b["id"] = json::str(ids_.next());
        b["type"] = "image";
        b["content"] = std::move(content);
        b["attrs"] = std::move(attrs);
        out_.images.push_back({out_.blocks.size(), src, escaped(alt)});
        add(std::move(b));
    }

    void table(const GumboNode* node) {
        const qint64 budget = limits_.maxTableCells - usedCells_;
        markdown::HtmlTableGrid grid =
            markdown::readHtmlTable(node, [budget](int, int, qsizetype, qsizetype padded) { return padded <= budget; });
        const int number = ++tables_;
        if (grid.cut)
            out_.notes << QStringLiteral("table %1 cut to %2 x %3 cells (at most %4 table cells per paste)")
                              .arg(number)
                              .arg(grid.rows)
                              .arg(grid.cols)
                              .arg(limits_.maxTableCells);
        std::vector<std::pair<int, doc::FormatText>> texts;  // slot index -> text
        texts.reserve(grid.cells.size());
        for (const markdown::HtmlTableCell& c : grid.cells)
            texts.push_back({c.row * grid.cols + c.col, cellText(reinterpret_cast<const GumboNode*>(c.node))});
        // A single column is no table in the notes' Markdown: its cells become paragraphs.
        if (grid.cols < 2) {
            for (auto& [slot, t] : texts)
                if (!t.text.isEmpty()) add(doc::textBlock(ids_.next(), doc::block::paragraph, t, std::nullopt));
            return;
        }
        usedCells_ += qint64(grid.rows) * grid.cols;
        std::vector<doc::FormatText> cellTexts(std::size_t(grid.rows) * std::size_t(grid.cols));
        for (auto& [slot, t] : texts) cellTexts[std::size_t(slot)] = std::move(t);
        json::Array rows;
        for (int r = 0; r < grid.rows; ++r) {
            json::Array row;
            for (int c = 0; c < grid.cols; ++c) {
                doc::FormatText& t = cellTexts[std::size_t(r) * std::size_t(grid.cols) + std::size_t(c)];
                row.push_back(doc::textToJson(t));
            }
            rows.push_back(std::move(row));
        }
        json::Object content;
        content["rows"] = grid.rows;
        content["cols"] = grid.cols;
        content["cells"] = std::move(rows);
        json::Object b;
        b["id"] = json::str(ids_.next());
        b["type"] = "table";
        b["content"] = std::move(content);
        add(std::move(b));
        out_.merges.push_back(std::move(grid.merges));
    }

    const HtmlConversionLimits& limits_;
    HtmlConversion& out_;
    doc::NodeIdSource ids_;
    InlineText inline_;
    std::vector<List> lists_;
    std::vector<Item> items_;
    int heading_ = 0;
    int quoteDepth_ = 0;
    int preDepth_ = 0;
    QString pre_;
    QString preLanguage_;
    qint64 usedCells_ = 0;
    int tables_ = 0;
};

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':';
}

// Elements that never nest: void ones, and those a parser closes when the next one opens (a
// link closes the link before it).
bool addsNoDepth(const QByteArray& name) {
    static const char* const names[] = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                                        "param", "source", "track", "wbr", "a", "p", "li", "dt", "dd", "tr", "td", "th",
                                        "option", "optgroup", "thead", "tbody", "tfoot", "colgroup", "rb", "rt", "rp"};
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

bool isRawText(const QByteArray& name) {
    for (const char* n : {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"})
        if (name == n) return true;
    return false;
}

// How deep the markup nests, counted in one pass over the bytes without building a tree: start
// tags of elements that nest add one, their end tags take one. Leftover unclosed formatting
// counts as the parser would nest it.
int nestingDepth(const QByteArray& html) {
    const char* p = html.constData();
    const qsizetype n = html.size();
    int depth = 0, deepest = 0;
    QByteArray name;
    for (qsizetype i = 0; i < n;) {
        const char* lt = static_cast<const char*>(std::memchr(p + i, '<', size_t(n - i)));
        if (!lt) break;
        i = lt - p + 1;
        if (i + 2 < n && p[i] == '!' && p[i + 1] == '-' && p[i + 2] == '-') {
            const qsizetype end = html.indexOf("-->", i + 3);
            if (end < 0) break;
            i = end + 3;
            continue;
        }
        const bool closing = i < n && p[i] == '/';
        if (closing) ++i;
        if (i >= n || !((p[i] >= 'a' && p[i] <= 'z') || (p[i] >= 'A' && p[i] <= 'Z'))) continue;
        name.clear();
        for (; i < n && isNameChar(p[i]); ++i)
            if (name.size() < 32) name += (p[i] >= 'A' && p[i] <= 'Z') ? char(p[i] + ('a' - 'A')) : p[i];
        // To the end of the tag; quoted values may hold ">".
        char quote = 0;
        bool selfClosing = false;
        for (; i < n; ++i) {
            const char c = p[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                selfClosing = i > 0 && p[i - 1] == '/';
                ++i;
                break;
            }
        }
        if (addsNoDepth(name)) continue;
        if (closing) {
            depth = std::max(0, depth - 1);
            continue;
        }
        if (isRawText(name)) {
            // Its text is not markup: skip to its end tag.
            const QByteArray end = "</" + name;
            qsizetype at = i;
            for (;;) {
                at = html.indexOf("</", at);
                if (at < 0 || html.mid(at, end.size()).toLower() == end) break;
                at += 2;
            }
            i = at < 0 ? n : at;
            continue;
        }
        if (selfClosing) continue;
        deepest = std::max(deepest, ++depth);
    }
    return deepest;
}

struct GumboOutputFree {
    void operator()(GumboOutput* output) const {
        libgumbo().gumbo_destroy_output(libgumbo().kGumboDefaultOptions, output);
    }
};
using ParsedHtml = std::unique_ptr<GumboOutput, GumboOutputFree>;

ParsedHtml parseHtml(const QByteArray& utf8Html) {
    return ParsedHtml(libgumbo().gumbo_parse_with_options(libgumbo().kGumboDefaultOptions, utf8Html.constData(),
                                                          size_t(utf8Html.size())));
}

}  // namespace

HtmlConversion convertHtml(const QByteArray& utf8Html, const HtmlConversionLimits& limits) {
    if (utf8Html.size() > limits.maxHtmlBytes)
        throw ArgumentError(QStringLiteral("HTML of %1 bytes is beyond the %2 bytes a paste takes")
                                .arg(utf8Html.size())
                                .arg(limits.maxHtmlBytes));
    // The parser's time and memory grow with the square of the nesting depth.
    if (const int depth = nestingDepth(utf8Html); depth > limits.maxNestingDepth)
        throw ArgumentError(QStringLiteral("HTML nested %1 levels deep is beyond the %2 levels a paste takes")
                                .arg(depth)
                                .arg(limits.maxNestingDepth));
    HtmlConversion out;
    const ParsedHtml parsed = parseHtml(utf8Html);
    if (!parsed) return out;
    Converter(limits, out).run(parsed->root);
    return out;
}

std::vector<std::vector<markdown::MergeRegion>> extractMergedCells(const QByteArray& utf8Html,
                                                                   const HtmlConversionLimits& limits) {
    std::vector<std::vector<markdown::MergeRegion>> out;
    if (utf8Html.size() > limits.maxHtmlBytes || nestingDepth(utf8Html) > limits.maxNestingDepth) return out;
    const ParsedHtml parsed = parseHtml(utf8Html);
    if (!parsed) return out;
    qint64 budget = limits.maxTableCells;
    std::vector<const GumboNode*> stack{parsed->root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT) continue;
        if (node->v.element.tag == GUMBO_TAG_TABLE) {
            const qint64 left = budget;
            markdown::HtmlTableGrid grid =
                markdown::readHtmlTable(node, [left](int, int, qsizetype, qsizetype padded) { return padded <= left; });
            budget -= qint64(grid.rows) * grid.cols;
            out.push_back(std::move(grid.merges));
        }
        const GumboVector& children = node->v.element.children;
        for (unsigned i = children.length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(children.data[i]));
    }
    return out;
}

bool isWebImageSource(const QString& source) {
    const QString lower = source.left(8).toLower();
    return lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"));
}

QString conversionMarkdown(HtmlConversion conversion, const std::vector<ImageOutcome>& outcomes) {
    for (std::size_t i = 0; i < conversion.images.size(); ++i) {
        const PastedImage& image = conversion.images[i];
        json::Object& block = conversion.blocks[image.block];
        const ImageOutcome outcome = i < outcomes.size() ? outcomes[i] : ImageOutcome{};
        if (outcome.keep) continue;
        if (!outcome.resourceAddress.isEmpty()) {
            block["content"].as_object()["url"] = json::str(outcome.resourceAddress);
            continue;
        }
        // Escaped, a text equal to its address is still written as a link, not as a bare address.
        doc::FormatText link{image.alt.isEmpty() ? escaped(image.source) : image.alt, {}};
        json::Object data;
        data["url"] = json::str(image.source);
        link.spans.push_back({doc::span::link, 0, int(link.text.size()) - 1, std::move(data), true});
        block = doc::textBlock(doc::blockId(block), doc::block::paragraph, link, std::nullopt);
    }
    return rich::blocks::writeMarkdown(conversion.blocks);
}

std::vector<json::Object> readPastedMarkdown(const QString& markdownText,
                                             const std::vector<std::vector<markdown::MergeRegion>>& merges,
                                             doc::NodeIdSource& ids) {
    std::vector<json::Object> blocks = markdown::readMarkdown(markdownText, ids).objects();
    for (json::Object& b : blocks)
        if (json::Value* content = b.if_contains("content")) unescapeValue(*content);
    std::size_t table = 0;
    for (json::Object& b : blocks) {
        if (table >= merges.size()) break;
        if (doc::blockType(b) != doc::block::table) continue;
        const std::vector<markdown::MergeRegion>& regions = merges[table++];
        if (regions.empty()) continue;
        const json::Object* content = doc::objectMember(b, "content");
        const json::Value* rowsValue = content ? content->if_contains("rows") : nullptr;
        const json::Value* colsValue = content ? content->if_contains("cols") : nullptr;
        const std::int64_t rows = rowsValue ? json::integerValue(*rowsValue).value_or(0) : 0;
        const std::int64_t cols = colsValue ? json::integerValue(*colsValue).value_or(0) : 0;
        json::Array kept;
        for (const markdown::MergeRegion& m : regions) {
            if (m.startRow >= rows || m.endRow >= rows || m.startCol >= cols || m.endCol >= cols) continue;
            json::Object region;
            region["startRow"] = m.startRow;
            region["startCol"] = m.startCol;
            region["endRow"] = m.endRow;
            region["endCol"] = m.endCol;
            kept.push_back(std::move(region));
        }
        if (kept.empty()) continue;
        json::Value& attrs = b["attrs"];
        if (!attrs.is_object()) attrs = json::Object();
        attrs.as_object()["mergedCells"] = std::move(kept);
    }
    return blocks;
}

bool hasRichHtmlMarkers(const QString& html) {
    static const char* const markers[] = {"<img",  "<table",       "<ul",  "<ol",   "<li",     "<h1", "<h2", "<h3",
                                          "<h4",   "<h5",          "<h6",  "<blockquote", "<pre", "<code", "<b>", "<b ",
                                          "<strong", "<em",        "<i>",  "<i ",   "<a ",     "<span ", "<sup", "<sub"};
    for (const char* m : markers)
        if (html.contains(QLatin1String(m))) return true;
    return false;
}

}  // namespace skerrow::paste
