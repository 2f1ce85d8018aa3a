// What an outside agent sends as a note: Markdown through the sanitiser and the
// block converter, and a title, subtitle and tag name through their cleaners.
// The sanitised text holds nothing a second pass would remove; the blocks are
// well formed (ids, spans inside their text, tables on a full grid, links and
// images only to the addresses the converter allows, inline formulas on their
// placeholder character, folded sections with spans inside title and body, no
// block id twice, none of the converter's token characters left) and survive the
// JSON text they are stored as.

#include "fuzz_support.h"

#include "core/ai/agent_api/input_sanitizer.h"
#include "core/ai/agent_api/markdown_to_blocks.h"
#include "markdown/agent_dialect.h"
#include "utils/json.h"

#include <QSet>

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

// Bit 0: the bytes are UTF-16 code units (lone surrogates included) instead of UTF-8.
// Bit 1: wiki links resolve to a note id.
enum Flags : char { utf16 = 1, resolve = 2 };

void writeSeeds(const QString& folder) {
    const QByteArray seeds[] = {
        "# Title\n\nSome *text* here.\n\n> quoted **line**\n\n- one\n  - nested\n- [x] done\n  - [ ] open\n\n"
        "3. third\n\n```cpp\nint x = 1 < 2;\n```\n\n```mermaid\ngraph TD;\n```\n\n---\n\n## \xe4\xb8\xad\xe6\x96\x87\n",
        "x `a<b` ~~gone~~ [site](https://example.org) [bad](javascript:alert(1)) \xf0\x9f\x98\x80**y**",
        "see [[Plan|see plan]] and [[../Other]]\n\n{qv-tc:red}{qv-bg:yellow}hi{/qv-bg}{/qv-tc} {qv-tc:#abc}x{/qv-tc} "
        "{qv-fs:large}L{/qv-fs} {qv-u}u{/qv-u}",
        "![cat](att://my%20cat.png)\n\n![doc](qv://asset/report.pdf)\n\n<img src=\"att://pic.jpg\" alt=\"p\">\n\n"
        "![x](https://example.org/x.png)",
        "| a | b | c |\n|---|---|---|\n| 1 | **2** |\n| nan | x | y |\n",
        "before <script>alert(1)</script>after <img src=x onerror=alert(1)>\n\n<iframe src=\"http://evil\"></iframe>"
        "<scr<script>ipt>x</script> <a onclick=\"x\"onmouseover=y>t</a> <style>p{}</style><form action=x></form>",
        "<table><tr><td colspan=\"2\" style=\"background-color: red; text-align: CENTER\">wide</td><td>x</td></tr>\n"
        "<tr><td rowspan=3><img src=\"att://pic.png\"> pic</td><td style=\"color:#abc\">NaN</td></tr></table>\n\nafter",
        "> > > deep\n> > quote\n\n1. a\n   1. b\n      1. c\n\n***bold italic*** __x__ <b>inline</b>\n",
        "  <b>Plan</b> for <i>May</i> ",
        "a $x^2$ b \\(y_1\\) costs $5 and $10 `$c$` \\$d$ $$e$$ $ f$\n\n$$x=1$$\n\n$$\nx\n$$\n\n\\[\nz\n\\]\n",
        "<span style=\"color:red; font-size:1.5em\">big</span> <span class='c' style='background-color:#abc'>bg</span> "
        "<span style=\"color:blue\">a <span style=\"font-size:large\">b</span> c</span> <mark>m</mark> "
        "<mark style=\"background:green\">g</mark> <u>**u**</u> <span style=\"color:red\">open\nline</span>",
        "<details>\n<summary>Title *t* $x$</summary>\nBody [[N]]\n\n- item\n<table><tr><td>T</td></tr></table>\n</details>\n"
        "<DETAILS>\nno summary\n</details>\n<details>\nunclosed",
        "```html\n<script>alert(1)</script> <img onerror=x> $x$ [[w]]\n```\n`<u>x</u> $y$` <u>z</u>\n\n"
        "- item <table><tr><td>L</td></tr></table>\n\n> <table><tr><td>Q</td></tr></table>\n\nQVTABLE0PLACEHOLDER\n",
        "\xee\x80\x80" "0\xee\x80\x81 [a](JaVaScRiPt:x) [b](data:text/html,x) [c](mailto:a@b.c) <javascript:x> www.example.org",
    };
    for (const QByteArray& s : seeds) {
        writeSeed(folder, 0, s);
        writeSeed(folder, resolve, s);
    }
    // Tables the parser would pad into gigabytes, or split slowly: a wide header over
    // many short rows, one row of many cells, and spans that make a few tags many cells.
    QByteArray wide = "|" + QByteArray("a|").repeated(1800) + "\n|" + QByteArray("-|").repeated(1800) + "\n";
    wide += QByteArray("x\n").repeated(3000);
    writeSeed(folder, 0, wide);
    writeSeed(folder, 0, "|a|\n|-|\n" + QByteArray("|x").repeated(8000) + "\n");
    writeSeed(folder, 0, "|a|b|\n|-|-|\n" + QByteArray("|1|2|\n").repeated(2500));
    writeSeed(folder, 0, "<table>" + QByteArray("<tr><td colspan=50 rowspan=50>x</td></tr>").repeated(300) + "</table>");
    const QString mixed = QStringLiteral("a\xd800 [[b\xdc00]] **c**");
    writeSeed(folder, utf16, QByteArray(reinterpret_cast<const char*>(mixed.utf16()), mixed.size() * 2));
}

QString inputText(char flags, const uint8_t* data, size_t size) {
    if (!(flags & utf16)) return textOf(bytesOf(data, size));
    QString s;
    for (size_t i = 0; i + 1 < size; i += 2) s += QChar(char16_t(data[i] | (data[i + 1] << 8)));
    return s;
}

void checkShortText(const QString& in, const QString& out, qsizetype limit) {
    check(out.size() <= limit, "a cleaned short text is within its limit");
    check(InputSanitizer::stripTags(out) == out, "a cleaned short text holds no tag");
    check(out == out.trimmed(), "a cleaned short text is trimmed");
    const QString cut = InputSanitizer::cut(in, limit);
    check(cut.size() <= limit && in.startsWith(cut), "a cut is a prefix within the limit");
    check(cut.isEmpty() || !cut.back().isHighSurrogate() || cut.size() == in.size() || !in.at(cut.size()).isLowSurrogate(),
          "a cut does not split a surrogate pair");
}

bool isAllowedLink(const QString& url) { return markdown::isAllowedLinkAddress(url); }

void checkSpans(const json::Object& content) {
    const QString text = json::stringOr(content, "text", QString());
    const qsizetype length = text.size();
    check(!text.contains(QChar(0xE000)) && !text.contains(QChar(0xE001)), "no token character is left in a text");
    const json::Array* spans = json::optArray(content, "spans");
    check(spans != nullptr, "a text block has spans");
    for (const json::Value& v : *spans) {
        const json::Object& s = v.as_object();
        const std::int64_t start = json::getInt(s, "start"), end = json::getInt(s, "end");
        check(0 <= start && start <= end && end < length, "a span lies inside its text");
        const QString kind = json::getString(s, "kind");
        if (kind == QLatin1String("link"))
            check(isAllowedLink(json::getString(s.at("data").as_object(), "url")), "a link goes only where allowed");
        if (kind == QLatin1String("math_inline_new"))
            check(start == end && text.at(start) == QChar(0xFFFC), "an inline formula stands on its placeholder character");
    }
}

void checkTable(const json::Object& block) {
    const json::Object& content = block.at("content").as_object();
    const std::int64_t rows = json::getInt(content, "rows"), cols = json::getInt(content, "cols");
    const json::Array& cells = content.at("cells").as_array();
    check(rows >= 1 && cols >= 1 && std::int64_t(cells.size()) == rows, "a table has its rows");
    for (const json::Value& row : cells) {
        check(std::int64_t(row.as_array().size()) == cols, "every table row has every column");
        for (const json::Value& cell : row.as_array()) checkSpans(cell.as_object());
    }
    const json::Object& attrs = block.at("attrs").as_object();
    if (const json::Array* merged = json::optArray(attrs, "mergedCells"))
        for (const json::Value& m : *merged) {
            const json::Object& r = m.as_object();
            check(0 <= json::getInt(r, "startRow") && json::getInt(r, "startRow") <= json::getInt(r, "endRow") &&
                      json::getInt(r, "endRow") < rows && 0 <= json::getInt(r, "startCol") &&
                      json::getInt(r, "startCol") <= json::getInt(r, "endCol") && json::getInt(r, "endCol") < cols,
                  "a merged region lies inside its table");
        }
}

void checkBlocks(const MarkdownBlocksResult& r) {
    check(!r.root.isEmpty() && r.root.size() <= MarkdownToBlocks::maxBlocks, "one to maxBlocks blocks");
    check(r.keptFraction >= 0.0 && r.keptFraction <= 1.0, "the kept share is a share");
    check(r.truncated || r.keptFraction == 1.0, "whole text keeps all of it");
    check(!r.truncated || r.keptFraction < 1.0 || r.root.size() == MarkdownToBlocks::maxBlocks,
          "cut text keeps less than all of it");
    check(qsizetype(r.blocks.size()) == r.root.size(), "a block for every root id and no other");
    QSet<QString> seen;
    for (const QString& id : r.root) {
        check(!seen.contains(id), "block ids are unique");
        seen.insert(id);
        const json::Value* v = r.blocks.if_contains(json::str(id));
        check(v && v->is_object(), "every root id has its block");
        const json::Object& block = v->as_object();
        check(json::getString(block, "id") == id, "a block carries its own id");
        const QString type = json::getString(block, "type");
        const json::Object& content = block.at("content").as_object();
        check(block.at("attrs").is_object(), "a block has attributes");
        if (type == QLatin1String("table")) {
            checkTable(block);
        } else if (type == QLatin1String("image")) {
            check(json::getString(content, "url").startsWith(QLatin1String("att://")), "an image is a vault resource");
        } else if (type == QLatin1String("collapsible")) {
            checkSpans(content.at("title").as_object());
            checkSpans(content.at("body").as_object());
        } else if (type != QLatin1String("hr")) {
            checkSpans(content);
        }
    }
    // Stored as JSON text and read back, the blocks are the same.
    json::Object all = r.blocks;
    check(json::parseUtf8(json::writeUtf8(all)) == json::Value(all), "blocks read back from their JSON text");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char flags = char(data[0]);
    const QString text = inputText(flags, data + 1, size - 1);

    const SanitizedMarkdown clean = InputSanitizer::sanitizeMarkdown(text);
    check(!clean.truncated && clean.text.size() <= text.size(), "short text is not cut");
    // Whatever the first pass promises to remove is gone: a second pass finds nothing.
    check(InputSanitizer::sanitizeMarkdown(clean.text).text == clean.text, "sanitising twice changes nothing");

    checkShortText(text, InputSanitizer::sanitizeTitle(text), InputSanitizer::maxTitleLength);
    checkShortText(text, InputSanitizer::sanitizeSubtitle(text), InputSanitizer::maxSubtitleLength);
    checkShortText(text, InputSanitizer::sanitizeTagName(text), InputSanitizer::maxTagNameLength);

    MarkdownToBlocks::WikiResolver resolver;
    if (flags & resolve) resolver = [](const QString& title) -> std::optional<QString> {
        if (title.size() % 2) return std::nullopt;
        return QStringLiteral("note-") + title;
    };
    try {
        checkBlocks(MarkdownToBlocks::convert(text, resolver));
    } catch (const MarkdownTooLarge& e) {
        check(!e.message().isEmpty(), "a refusal gives its reason");
        check(text.contains(QLatin1Char('|')) || text.contains(QLatin1String("<table"), Qt::CaseInsensitive),
              "only tables can be refused");
    }
    return 0;
}
