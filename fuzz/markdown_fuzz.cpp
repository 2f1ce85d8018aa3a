// Markdown as a note is read from it: the block reader, the inline forms and the
// load path's probes. Whatever the bytes, the reader yields blocks; what the
// writer then writes, read and written again, stays as it is.

#include "fuzz_support.h"

#include "core/editor/blocks/block_kind.h"
#include "core/editor/blocks/draft_reader.h"
#include "markdown/inline_markdown.h"
#include "markdown/markdown_load_path.h"
#include "markdown/markdown_reader.h"
#include "models/document/draft_document.h"
#include "utils/clock.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

enum Mode : char { blocks = 0, inlineText = 1, loadPath = 2, modes = 3 };

void writeSeeds(const QString& folder) {
    const QDir fixtures(QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("../tests/markdown/fixtures")));
    for (const QString& name : fixtures.entryList({QStringLiteral("*.md")}, QDir::Files)) {
        const QByteArray md = fileBytes(fixtures.filePath(name));
        writeSeed(folder, blocks, md);
        writeSeed(folder, loadPath, md);
    }
    writeSeed(folder, blocks,
              QByteArrayLiteral("## Title\n- [ ] t <!-- due:2025-03-01T09:30:00.000 remind:15 -->\n  1. one\n"
                                "````md\n```js\nx\n```\n````\n![;320;align=center](att://i%2Fj)\n\n*Figure*\n"
                                "| a\\|b | c |\n| --- | :---: |\n| 1 | 2 | 3 |\n> q\n>> r\n![[Note#^b1?preview=full]]\n"
                                "[file.pdf](att://r1)\n<div align='center'>![cap|240](att://i)</div>\n\xe2\x80\x8b\n"
                                "<details open>\n<summary>S</summary>\n\nbody\n\n</details>\n$$\na^2\n$$\n***\n"));
    writeSeed(folder, inlineText,
              QByteArrayLiteral("**b** *i* `c` ~~s~~ <u>u</u> <sup>2</sup> <sub>1</sub> $x^2$ costs $5 [[T|l]] "
                                "[a](b) ![p](q) https://example.com/a. <mark style=\"background:#FFEB3B\">h</mark> "
                                "<span style=\"color:#f00\">c</span> <span style=\"font-size:1.25em\">z</span>"));
    writeSeed(folder, inlineText, QByteArrayLiteral("*a **b** c* [x *y*](u) `**` \xef\xbf\xbc \xe2\x81\xa1"));
    writeSeed(folder, loadPath,
              QByteArrayLiteral("---\ntitle: x\n---\n\xe3\x80\x80\xe3\x80\x80text\n| a |  \n```\n---\n```\n<details>\n"));
}

// Block kinds, a task's reminder counted as part of its kind.
QStringList kinds(const std::vector<json::Object>& blocks) {
    QStringList out;
    for (const json::Object& b : blocks) {
        const json::Object* attrs = doc::objectMember(b, "attrs");
        out << doc::blockType(b) + (attrs && attrs->contains("dueDateMs") ? QStringLiteral("+due") : QString());
    }
    return out;
}

// Read, kept as a draft, read back from it and written: the trip a note makes. The kinds
// of the blocks that were written, when asked.
QString roundTrip(const QString& md, QStringList* written = nullptr) {
    doc::NodeIdSource ids;
    const doc::DraftResult draft = doc::buildDraft(markdown::readMarkdown(md, ids).objects(), 1);
    const auto read = rich::readDraftBlocks(json::parseObject(draft.text), ids);
    check(read.has_value(), "a draft of read Markdown reads back");
    if (written) *written = kinds(*read);
    return rich::blocks::writeMarkdown(*read);
}

// The text without the characters that may be markup: style characters, blanks, and U+FFFC,
// which stands for a formula and is written only as one. Characters that pair into a link
// on the next read put its address into the writer's form, with "%20", "%28" and "%29" for
// a blank and parentheses: those are read back as the characters they stand for.
QString withoutStyleCharacters(QString text) {
    static const QRegularExpression marks(QStringLiteral("[*_~`$\\s\u200B\uFFFC]"));
    text.replace(QLatin1String("%28"), QLatin1String("(")).replace(QLatin1String("%29"), QLatin1String(")"));
    text.replace(QLatin1String("%20"), QLatin1String(" "));
    return text.remove(marks);
}

void blockTrip(const QString& md) {
    doc::NodeIdSource ids;
    check(!markdown::readMarkdown(md, ids).empty(), "the reader yields at least one block");
    QStringList written;
    const QString first = roundTrip(md, &written);
    const QString second = roundTrip(first);
    if (second == first) return;
    // The dialect has no escapes. A paragraph whose text, once read, looks like another
    // block ("![[N]]" from "![[N]]``", whose empty code vanishes; a task's text that looks
    // like its reminder) is written as it reads and comes back as that block; style
    // characters of the text ("*", "~", "`", "$") written as they are may pair into markup
    // on the next read. Either way the trip settles.
    const bool explained = kinds(markdown::readMarkdown(first, ids).objects()) != written ||
                           withoutStyleCharacters(first) == withoutStyleCharacters(second);
    if (!explained) checkSame(first, second, "a second trip changes nothing");
    QString last = second;
    for (int trip = 0; trip < 4; ++trip) {
        const QString next = roundTrip(last);
        if (next == last) return;
        last = next;
    }
    checkSame(last, roundTrip(last), "the trip settles");
}

void inlineTrip(const QString& text) {
    const doc::FormatText read = markdown::parseInlineMarkdown(text);
    for (const doc::FormatSpan& s : doc::canonicalSpans(read, true))
        check(s.start >= 0 && s.end >= s.start && s.end < read.text.size(), "canonical spans lie inside the text");
    const QString written = markdown::encodeInlineMarkdown(read);
    markdown::parseInlineMarkdown(written);
    markdown::legacyLinksToNative(text);
    markdown::toMarkdownLine(text);
}

void probes(const QString& md) {
    markdown::hasRuleOutsideFrontMatter(md);
    markdown::hasDetailsOutsideFrontMatter(md);
    markdown::stripLeadingFullWidthSpaces(md);
    const QString once = markdown::normalizeForEchoGuard(md);
    checkSame(once, markdown::normalizeForEchoGuard(once), "the echo guard's form is stable");
    doc::NodeIdSource ids;
    markdown::savedBlocksWin(markdown::readMarkdown(md, ids).objects(), md);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static ScopedManualClock clock;  // node ids from a fixed time: runs repeat exactly
    const QString text = textOf(bytesOf(data + 1, size - 1));
    switch (char(data[0] % modes)) {
    case blocks: blockTrip(text); break;
    case inlineText: inlineTrip(text); break;
    default: probes(text); break;
    }
    return 0;
}
