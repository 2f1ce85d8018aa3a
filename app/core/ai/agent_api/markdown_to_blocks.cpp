#include "core/ai/agent_api/markdown_to_blocks.h"

#include "core/ai/agent_api/block_json_utils.h"
#include "core/ai/agent_api/input_sanitizer.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <cmath>
#include <cstring>
#include <memory>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

namespace skerrow {

namespace {

struct NodeFree {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct ParserFree {
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};

bool hasTypeString(cmark_node* node, const char* name) {
    const char* type = cmark_node_get_type_string(node);
    return type && std::strcmp(type, name) == 0;
}

QString literalOf(cmark_node* node) {
    const char* text = cmark_node_get_literal(node);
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

QString guessMime(const QString& id) {
    const QString lower = id.toLower();
    if (lower.endsWith(QLatin1String(".png"))) return QStringLiteral("image/png");
    if (lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg"))) return QStringLiteral("image/jpeg");
    if (lower.endsWith(QLatin1String(".gif"))) return QStringLiteral("image/gif");
    if (lower.endsWith(QLatin1String(".svg"))) return QStringLiteral("image/svg+xml");
    if (lower.endsWith(QLatin1String(".webp"))) return QStringLiteral("image/webp");
    if (lower.endsWith(QLatin1String(".pdf"))) return QStringLiteral("application/pdf");
    return QStringLiteral("application/octet-stream");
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
    const QString mime = guessMime(id);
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

struct Inline {
    QString text;
    json::Array spans;

    void spanSince(qsizetype start, const char* kind, std::optional<json::Object> data = {}) {
        if (text.size() > start) spans.emplace_back(BlockJsonUtils::span(kind, start, text.size() - 1, std::move(data)));
    }
};

class Converter {
public:
    explicit Converter(const MarkdownToBlocks::WikiResolver& resolver) : resolver_(resolver) {}

    MarkdownBlocksResult result;

    bool full() const { return result.root.size() >= MarkdownToBlocks::maxBlocks; }

    void add(json::Object block) {
        if (full()) return;
        const QString id = json::getString(block, "id");
        result.root.push_back(id);
        result.blocks[json::str(id)] = std::move(block);
    }

    void topLevel(cmark_node* node) {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_HEADING: {
            Inline in = inlines(node);
            add(BlockJsonUtils::createHeading(cmark_node_get_heading_level(node), in.text, std::move(in.spans)));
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
            const char* info = cmark_node_get_fence_info(node);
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
        for (cmark_node* c = cmark_node_first_child(node); c; c = cmark_node_next(c)) {
            const cmark_node_type t = cmark_node_get_type(c);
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
            const char* url = cmark_node_get_url(firstImage);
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
        const QString type = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST ? QStringLiteral("ordered")
                                                                                   : QStringLiteral("unordered");
        for (cmark_node* item = cmark_node_first_child(node); item && !full(); item = cmark_node_next(item)) {
            Inline in;
            bool collected = false;
            for (cmark_node* c = cmark_node_first_child(item); c; c = cmark_node_next(c)) {
                if (cmark_node_get_type(c) == CMARK_NODE_PARAGRAPH) {
                    in = inlines(c);
                    collected = true;
                    break;
                }
            }
            if (!collected) {
                for (cmark_node* c = cmark_node_first_child(item); c; c = cmark_node_next(c)) {
                    if (cmark_node_get_type(c) == CMARK_NODE_LIST) continue;
                    if (!in.text.isEmpty()) in.text += QLatin1Char('\n');
                    containerText(c, in);
                }
            }
            std::optional<bool> task;
            if (hasTypeString(item, "tasklist")) {
                task = cmark_gfm_extensions_get_tasklist_item_checked(item);
            } else if (in.text.startsWith(QLatin1String("[x] ")) || in.text.startsWith(QLatin1String("[X] "))) {
                task = true;
            } else if (in.text.startsWith(QLatin1String("[ ] "))) {
                task = false;
            }
            if (task)
                add(BlockJsonUtils::createTodoItem(*task, depth, in.text, std::move(in.spans)));
            else
                add(BlockJsonUtils::createListItem(type, depth, in.text, std::move(in.spans)));
            for (cmark_node* c = cmark_node_first_child(item); c; c = cmark_node_next(c))
                if (cmark_node_get_type(c) == CMARK_NODE_LIST) list(c, depth + 1);
        }
    }

    void table(cmark_node* node) {
        json::Array rows;
        int cols = 0;
        for (cmark_node* row = cmark_node_first_child(node); row; row = cmark_node_next(row)) {
            json::Array cells;
            for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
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
        switch (cmark_node_get_type(node)) {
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
        for (cmark_node* c = cmark_node_first_child(node); c; c = cmark_node_next(c)) {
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
        // Adjacent text (the parser splits it at brackets and the like) is read as one run,
        // so that wiki links and markers are found whole.
        QString run;
        auto flush = [&] {
            if (run.isEmpty()) return;
            textRun(run, out);
            run.clear();
        };
        for (cmark_node* c = cmark_node_first_child(node); c; c = cmark_node_next(c)) {
            const cmark_node_type t = cmark_node_get_type(c);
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
                const char* url = cmark_node_get_url(c);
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
        static const QRegularExpression re(
            QStringLiteral(R"(\{qv-(tc|bg|fs|u):?([^}\n]*)\}(.*?)\{/qv-\1\}|\[\[(.*?)\]\])"));
        qsizetype pos = 0;
        auto it = re.globalMatch(run);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            out.text += QStringView(run).mid(pos, m.capturedStart() - pos);
            pos = m.capturedEnd();
            const qsizetype start = out.text.size();
            if (m.capturedStart(4) >= 0) {
                const QString inner = m.captured(4);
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
            const QString kind = m.captured(1);
            const QString value = m.captured(2).trimmed();
            textRun(m.captured(3), out);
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

    const MarkdownToBlocks::WikiResolver& resolver_;
};

MarkdownBlocksResult oneParagraph(const QString& text) {
    MarkdownBlocksResult r;
    json::Object block = BlockJsonUtils::createParagraph(text);
    const QString id = json::getString(block, "id");
    r.root.push_back(id);
    r.blocks[json::str(id)] = std::move(block);
    return r;
}

}  // namespace

MarkdownBlocksResult MarkdownToBlocks::convert(const QString& markdown, const WikiResolver& resolveWikiLink) {
    const SanitizedMarkdown clean = InputSanitizer::sanitizeMarkdown(markdown);
    if (clean.text.trimmed().isEmpty()) return oneParagraph(QString());
    try {
        cmark_gfm_core_extensions_ensure_registered();
        std::unique_ptr<cmark_parser, ParserFree> parser(cmark_parser_new(CMARK_OPT_DEFAULT));
        if (!parser) throw StateError(QStringLiteral("Markdown parser unavailable"));
        for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
            if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
                cmark_parser_attach_syntax_extension(parser.get(), ext);
        }
        const QByteArray utf8 = clean.text.toUtf8();
        cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
        std::unique_ptr<cmark_node, NodeFree> doc(cmark_parser_finish(parser.get()));
        if (!doc) throw StateError(QStringLiteral("Markdown parser gave no document"));

        Converter converter(resolveWikiLink);
        for (cmark_node* node = cmark_node_first_child(doc.get()); node && !converter.full(); node = cmark_node_next(node))
            converter.topLevel(node);
        if (converter.result.root.isEmpty()) return oneParagraph(QString());
        return std::move(converter.result);
    } catch (const std::exception& e) {
        // Outside text must never fail a note operation: keep it as one plain paragraph.
        log::error(QStringLiteral("MarkdownToBlocks"), QStringLiteral("conversion failed, kept as text: ") + errorText(e));
        return oneParagraph(clean.text);
    }
}

}  // namespace skerrow
