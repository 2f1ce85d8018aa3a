#include "markdown/markdown_reader.h"

#include "config/s.h"
#include "markdown/agent_dialect.h"
#include "markdown/block_builder.h"
#include "markdown/inline_markdown.h"
#include "markdown/packed_blocks.h"
#include "models/document/resource_urls.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>
#include <optional>

namespace skerrow::markdown {

using doc::FormatSpan;
using doc::FormatText;

namespace {

const QString kZw = QString(doc::kZeroWidthSpace);

struct Patterns {
    QRegularExpression ol{QStringLiteral(R"(^(\s*)(\d+)\.\s+(.*)$)")};
    QRegularExpression ul{QStringLiteral(R"(^(\s*)[-*+]\s+(.*)$)")};
    QRegularExpression task{QStringLiteral(R"(^(\s*)[-*+]\s+\[( |x|X)\]\s+(.*)$)")};
    QRegularExpression header{QStringLiteral(R"(^\s{0,3}(#{1,6})\s+(.*)$)")};
    QRegularExpression table{QStringLiteral(R"(^\s*\|)")};
    QRegularExpression quote{QStringLiteral(R"(^(\s*)(>+)\s*(.*)$)")};
    QRegularExpression image{QStringLiteral(R"(^!\[(.*?)\]\((.+?)\)\s*$)")};
    QRegularExpression fence{QStringLiteral(R"(^\s*(`{3,}))")};
    QRegularExpression latexFence{QStringLiteral(R"(^\s*\$\$\s*$)")};
    QRegularExpression hr{QStringLiteral(R"(^\s*(?:-{3,}|\*{3,}|_{3,})\s*$)")};
    QRegularExpression attachment{QStringLiteral(R"(^\[(.*?)\]\((att://[^)]+|attachment://[^)]+|qv://asset/[^)]+)\)\s*$)"),
                                  QRegularExpression::CaseInsensitiveOption};
    QRegularExpression summary{QStringLiteral("<summary>(.*?)</summary>")};
    QRegularExpression divAlign{QStringLiteral(R"(align=["']?\s*(left|center|right)\s*["']?)"),
                                QRegularExpression::CaseInsensitiveOption};
    QRegularExpression divImage{QStringLiteral(R"(!\[(.*?)\]\((.+?)\))")};
    QRegularExpression reference{QStringLiteral(R"(^(!?)\[\[([^\]#\?]+)(?:#\^([^\]\?]+))?(?:\?([^\]]+))?\]\]$)")};
    QRegularExpression noteEmbed{QStringLiteral(R"(^!\[\[([^\]]+)\]\]$)")};
    QRegularExpression italicCaption{QStringLiteral(R"(^\*(?!\*)([^*]+)\*(?!\*)$|^_(?!_)([^_]+)_(?!_)$)")};
    QRegularExpression optionSeparator{QStringLiteral("[;\uFF1B]")};
    QRegularExpression separatorCell{QStringLiteral(R"(^:?-{3,}:?$)")};
    QRegularExpression reminder{QStringLiteral(R"(\s*<!--\s*due:([^\s]+)(?:\s+remind:(\d+))?\s*-->$)")};
    // "N." only: the writer writes every ordered item so, and "2) text" is a paragraph's text.
    QRegularExpression numberPrefix{QStringLiteral(R"(^(\d+)\.\s+)")};
};

const Patterns& patterns() {
    static const Patterns p;
    return p;
}

json::Object withAttr(json::Object attrs, const char* key, json::Value value) {
    attrs[key] = std::move(value);
    return attrs;
}

QString resourceIdOf(const QString& url) {
    if (url.startsWith(QLatin1String("qv://asset/"), Qt::CaseInsensitive)) {
        const QString rest = url.mid(11);
        return doc::decodeUriComponent(rest).value_or(rest);
    }
    return doc::resourceIdFromAttachmentUrl(url).value_or(QString());
}

// The image URL the editor keeps: "qv://asset/<id>" (the exported form) as "att://<id>".
QString imageUrlOf(const QString& url) {
    if (url.startsWith(QLatin1String("qv://asset/"), Qt::CaseInsensitive)) return QStringLiteral("att://") + url.mid(11);
    return url;
}

// The block's type compared as it is stored: no text made for it.
bool hasType(const json::Object& block, std::string_view type) {
    const json::Value* v = block.if_contains("type");
    return v && v->is_string() && std::string_view(v->get_string()) == type;
}

// An image width: a number, finite ("inf" and "nan" read as numbers but no document can
// hold them, so the note could not be saved); anything else stays caption text.
std::optional<double> widthOf(const QString& text) {
    bool ok = false;
    const double w = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(w)) return std::nullopt;
    return w;
}

QString listTypeOf(bool ordered) { return ordered ? QStringLiteral("ordered") : QStringLiteral("unordered"); }

bool isVaultUrl(const QString& url) {
    return url.startsWith(QLatin1String("att://")) || url.startsWith(QLatin1String("attachment://")) ||
           url.startsWith(QLatin1String("qv://asset/"), Qt::CaseInsensitive);
}

class Reader {
public:
    explicit Reader(doc::NodeIdSource& ids) : blocks_(ids) {}

    PackedBlocks read(const QString& markdown) {
        // Lines are views of the text: a text of many short lines is not copied line by line.
        for (qsizetype start = 0;;) {
            const qsizetype end = markdown.indexOf(QLatin1Char('\n'), start);
            lines_.push_back(QStringView(markdown).mid(start, (end < 0 ? markdown.size() : end) - start));
            if (end < 0) break;
            start = end + 1;
        }
        // The line feed that ends the last line opens no line of its own.
        if (lines_.size() > 1 && lines_.back().isEmpty()) lines_.pop_back();
        // Carriage returns that end a line are part of its line end, also on the last line.
        for (QStringView& l : lines_)
            while (l.endsWith(QLatin1Char('\r'))) l.chop(1);
        i_ = frontMatter();
        for (; i_ < qsizetype(lines_.size()); ++i_) line(lineText(i_));
        finishOpenBlocks();
        if (out_.empty()) add(paragraph(FormatText{kZw, {}}));
        return std::move(out_);
    }
    const TableCuts& cuts() const { return cuts_; }

private:
    const Patterns& p_ = patterns();

    json::Object paragraph(const FormatText& t) {
        return blocks_.text(doc::block::paragraph, t, std::nullopt, AttrsPlace::afterContent, arena_);
    }
    // A block is made in the arena, packed, and its arena memory taken back for the next:
    // the read holds only the packed blocks, and a block costs no allocation per key and value.
    void add(json::Object b) {
        {
            json::Object block(std::move(b));
            // A legacy prefix makes a list item too, which a later ordered item continues:
            // written back, the run then reads the same on the next trip.
            if (mayHavePrefix(block) && hasType(block, "paragraph")) convertPrefix(block);
            ListMark mark;
            if (hasType(block, "list_item")) {
                const json::Object* a = doc::objectMember(block, "attrs");
                mark.listItem = true;
                mark.indent = a ? int(json::integerValue(a->at("indent")).value_or(0)) : 0;
                mark.ordered = a && doc::textMember(*a, "list_type") == QLatin1String("ordered");
            }
            marks_.push_back(mark);
            out_.push_back(block);
        }
        // Made afresh, not released: release() keeps the doubled size of the next upstream
        // block, so each block that overflowed the buffer doubled the next one (a few dozen
        // long paragraphs asked for gigabytes).
        arenaResource_.emplace(arenaBuffer_, sizeof arenaBuffer_);
    }
    QString lineText(qsizetype j) const { return lines_[std::size_t(j)].toString(); }

    static FormatText converted(const QString& t) {
        FormatText f = readInlineText(t);
        doc::canonicalizeSpans(f, true);
        return f;
    }
    static FormatText styled(const QString& t) {
        FormatText f = parseInlineMarkdown(t);
        doc::canonicalizeSpans(f, true);
        return f;
    }

    void line(const QString& raw) {
        const bool hadZw = raw.contains(doc::kZeroWidthSpace);
        QString l = raw;
        if (hadZw) l.remove(doc::kZeroWidthSpace);
        const QString trimmed = l.trimmed();

        // Open blocks take their lines first: code and formulas are kept verbatim.
        if (codeOpen_ || mathOpen_ || detailsOpen_) blankRun_ = 0;
        if (codeOpen_) {
            const auto m = p_.fence.match(l);
            if (m.hasMatch() && m.capturedLength(1) >= fenceLength_ && l.mid(m.capturedEnd()).trimmed().isEmpty()) {
                closeCode();
            } else {
                codeLines_ << raw;
            }
            return;
        }
        if (mathOpen_) {
            if (p_.latexFence.match(l).hasMatch()) {
                closeMath();
            } else {
                mathLines_ << raw;
            }
            return;
        }
        if (detailsOpen_) {
            if (trimmed == QLatin1String("</details>")) {
                closeDetails();
            } else if (const auto m = summaryRead_ ? QRegularExpressionMatch() : p_.summary.match(l); m.hasMatch()) {
                // Only the first summary is the title: a later one is a line of the body.
                summary_ = m.captured(1);
                summaryRead_ = true;
                // Text beside the summary belongs to the body.
                appendDetailsLine((l.left(m.capturedStart()) + l.mid(m.capturedEnd())).trimmed(), false);
            } else if (trimmed.endsWith(QLatin1String("</details>"))) {
                QString body = l;
                body.chop(body.size() - body.lastIndexOf(QLatin1String("</details>")));
                appendDetailsLine(body, true);
                closeDetails();
            } else {
                appendDetailsLine(l, true);
            }
            return;
        }

        if (hadZw && trimmed.isEmpty()) {
            add(paragraph(FormatText{kZw, {}}));
            contentSeen_ = true;
            blankRun_ = 0;
            return;
        }
        if (trimmed.startsWith(QLatin1String("<details"))) {
            contentSeen_ = true;
            blankRun_ = 0;
            detailsExpanded_ = trimmed.left(trimmed.indexOf(QLatin1Char('>'))).contains(QLatin1String("open"));
            detailsText_.clear();
            detailsOpen_ = true;
            summary_ = QStringLiteral("点击展开");
            summaryRead_ = false;
            openDetailsLine(trimmed);
            return;
        }
        if (centredImage(trimmed)) return;
        if (trimmed.isEmpty()) {
            ++blankRun_;
            if (contentSeen_ && blankRun_ > 1) add(paragraph(FormatText{kZw, {}}));
            return;
        }
        contentSeen_ = true;
        blankRun_ = 0;
        // Each pattern below starts with a known character: the others are not tried.
        const QChar first = trimmed.front();
        const bool digit = first.isDigit();

        if (first == QLatin1Char('$') && p_.latexFence.match(l).hasMatch()) {
            mathLines_.clear();
            mathOpen_ = true;
            return;
        }
        if (first == QLatin1Char('[') && attachmentLine(trimmed)) return;
        if ((first == QLatin1Char('[') || first == QLatin1Char('!')) && referenceLine(trimmed)) return;
        // Patterns are matched only after their first character (an empty match costs an allocation).
        if (first == QLatin1Char('!') && embedLine(trimmed)) return;
        if (first == QLatin1Char('`') && fenceLine(l)) return;
        if (tableAt(l)) return;
        if (first == QLatin1Char('!') && imageLine(l)) return;
        if (first == QLatin1Char('>') && p_.quote.match(l).hasMatch()) {
            quote();
            return;
        }
        if (first == QLatin1Char('|') && p_.table.match(l).hasMatch()) {
            add(paragraph(FormatText{l, {}}));
            return;
        }
        if ((first == QLatin1Char('-') || first == QLatin1Char('*') || first == QLatin1Char('_')) && p_.hr.match(l).hasMatch()) {
            add(blocks_.object(doc::block::hr, json::Object(), json::Object()));
            return;
        }
        if (first == QLatin1Char('#')) {
            if (const auto m = p_.header.match(l); m.hasMatch()) {
                json::Object attrs = BlockBuilder::headingAttrs(int(m.capturedLength(1)));
                add(blocks_.text(doc::block::heading, styled(m.captured(2)), std::move(attrs), AttrsPlace::beforeContent, arena_));
                return;
            }
        }
        if (first == QLatin1Char('-') || first == QLatin1Char('*') || first == QLatin1Char('+')) {
            if (const auto m = p_.task.match(l); m.hasMatch()) {
                addTask(int(m.capturedLength(1)) / 2, m.captured(2).trimmed().toLower() == QLatin1String("x"), m.captured(3));
                return;
            }
            if (const auto m = p_.ul.match(l); m.hasMatch()) {
                addListItem(int(m.capturedLength(1)) / 2, false, 1, converted(m.captured(2)));
                return;
            }
        }
        if (digit) {
            if (const auto m = p_.ol.match(l); m.hasMatch()) {
                addListItem(int(m.capturedLength(1)) / 2, true, m.captured(2).toLongLong(), converted(m.captured(3)));
                return;
            }
        }
        add(paragraph(converted(l)));
    }

    bool embedLine(const QString& trimmed) {
        const auto m = p_.noteEmbed.match(trimmed);
        if (!m.hasMatch() || m.captured(1).isEmpty()) return false;
        add(blocks_.object(doc::block::embed, json::Object(), withAttr({}, "target", json::str(m.captured(1))),
                           AttrsPlace::beforeContent));
        return true;
    }

    bool fenceLine(const QString& l) {
        const auto m = p_.fence.match(l);
        if (!m.hasMatch()) return false;
        language_ = l.mid(m.capturedEnd()).trimmed();
        fenceLine_ = l;
        fenceLength_ = int(m.capturedLength(1));
        codeLines_.clear();
        codeOpen_ = true;
        return true;
    }

    // Front matter, found as the load path's probes find it (blank lines, a "---" line and
    // the next "---" line at most 200 lines on), is one code block of its lines, never two
    // rules around paragraphs; the writer gives it back as front matter. The index of the
    // first line after it.
    qsizetype frontMatter() {
        qsizetype first = 0;
        const qsizetype count = qsizetype(lines_.size());
        while (first < count && lineText(first).remove(doc::kZeroWidthSpace).trimmed().isEmpty()) ++first;
        if (first >= count || lines_[std::size_t(first)].trimmed() != QLatin1String("---")) return 0;
        for (qsizetype j = first + 1; j < count && j <= first + 200; ++j) {
            if (lines_[std::size_t(j)].trimmed() != QLatin1String("---")) continue;
            QStringList inside;
            for (qsizetype k = first + 1; k < j; ++k) inside << lineText(k);
            add(blocks_.text(doc::block::codeBlock, FormatText{inside.join(QLatin1Char('\n')), {}},
                               BlockBuilder::codeAttrs(kFrontMatterLanguage)));
            contentSeen_ = true;
            return j + 1;
        }
        return 0;
    }

    void addTask(int indent, bool checked, QString text) {
        json::Object attrs = BlockBuilder::todoAttrs(checked, indent);
        readReminder(text, attrs);
        add(blocks_.text(doc::block::todoItem, converted(text), std::move(attrs), AttrsPlace::beforeContent, arena_));
    }

    void readReminder(QString& text, json::Object& attrs) const {
        const auto m = p_.reminder.match(text);
        if (!m.hasMatch()) return;
        // A comment whose date does not read is no reminder: it stays in the text.
        const QDateTime due = QDateTime::fromString(m.captured(1), Qt::ISODateWithMs);
        if (!due.isValid()) return;
        text = text.left(m.capturedStart());
        attrs["dueDateMs"] = due.toMSecsSinceEpoch();
        bool ok = false;
        const qint64 minutes = m.captured(2).toLongLong(&ok);
        if (ok) attrs["reminderMinutesBefore"] = minutes;
    }

    // An ordered item that starts a run at another number than 1 keeps it as its start number.
    void addListItem(int indent, bool ordered, qint64 number, const FormatText& text) {
        json::Object attrs = BlockBuilder::listItemAttrs(listTypeOf(ordered), indent, true);
        if (ordered && number != 1 && number > 0 && !continuesOrderedRun(indent)) attrs["start_number"] = number;
        add(blocks_.text(doc::block::listItem, text, std::move(attrs), AttrsPlace::beforeContent, arena_));
    }

    bool continuesOrderedRun(int indent) const {
        for (auto it = marks_.rbegin(); it != marks_.rend(); ++it) {
            if (!it->listItem) return false;
            if (it->indent > indent) continue;
            if (it->indent < indent) return false;
            return it->ordered;
        }
        return false;
    }

    void closeCode() {
        QString code = codeLines_.join(QLatin1Char('\n'));
        if (language_ == QLatin1String("mermaid")) {
            add(blocks_.text(doc::block::diagram, FormatText{code.isEmpty() ? kZw : code, {}},
                               BlockBuilder::codeAttrs(QStringLiteral("mermaid"))));
        } else {
            json::Object attrs = language_.isEmpty() ? json::Object() : BlockBuilder::codeAttrs(language_);
            add(blocks_.text(doc::block::codeBlock, FormatText{code, {}}, std::move(attrs)));
        }
        codeLines_.clear();
        language_.clear();
        codeOpen_ = false;
    }

    void closeMath() {
        QString latex = mathLines_.join(QLatin1Char('\n'));
        while (!latex.isEmpty() && latex.back().isSpace()) latex.chop(1);
        add(blocks_.text(doc::block::mathBlock, FormatText{latex.isEmpty() ? kZw : latex, {}}, json::Object()));
        mathLines_.clear();
        mathOpen_ = false;
    }

    // What follows "<details ...>" on its own line: a summary, text of the body, even the
    // closing tag ("<details><summary>Title</summary>Body</details>").
    void openDetailsLine(const QString& trimmed) {
        const qsizetype tagEnd = trimmed.indexOf(QLatin1Char('>'));
        if (tagEnd < 0) return;
        QString rest = trimmed.mid(tagEnd + 1);
        bool closes = false;
        if (rest.trimmed().endsWith(QLatin1String("</details>"))) {
            rest = rest.trimmed();
            rest.chop(10);
            closes = true;
        }
        if (const auto m = p_.summary.match(rest); m.hasMatch()) {
            summary_ = m.captured(1);
            summaryRead_ = true;
            rest = rest.left(m.capturedStart()) + rest.mid(m.capturedEnd());
        }
        detailsText_ = rest.trimmed();
        if (closes) closeDetails();
    }

    void appendDetailsLine(const QString& text, bool keepEmpty) {
        if (text.isEmpty() && !keepEmpty) return;
        if (!detailsText_.isEmpty()) detailsText_ += QLatin1Char('\n');
        detailsText_ += text;
    }

    void closeDetails() {
        json::Object content;
        content["title"] = doc::textToJson(FormatText{summary_, {}});
        content["body"] = doc::textToJson(FormatText{detailsText_.trimmed(), {}});
        add(blocks_.object(doc::block::collapsible, std::move(content), withAttr({}, "expanded", detailsExpanded_)));
        detailsText_.clear();
        detailsOpen_ = false;
    }

    // Blocks left open at the end keep their lines: a fence or formula is closed
    // there, a details block ends there.
    void finishOpenBlocks() {
        if (codeOpen_) closeCode();
        if (mathOpen_) closeMath();
        if (detailsOpen_) closeDetails();
    }

    bool centredImage(const QString& trimmed) {
        const QString lower = trimmed.toLower();
        if (!lower.startsWith(QLatin1String("<div")) || !lower.endsWith(QLatin1String("</div>"))) return false;
        const auto align = p_.divAlign.match(trimmed);
        const auto image = p_.divImage.match(trimmed);
        if (!align.hasMatch() || !image.hasMatch()) return false;
        QString caption = image.captured(1);
        std::optional<double> width;
        if (caption.contains(QLatin1Char('|'))) {
            QStringList pieces = caption.split(QLatin1Char('|'));
            if (const auto w = widthOf(pieces.back())) {
                width = w;
                pieces.removeLast();
                caption = pieces.join(QLatin1Char('|'));
            }
        }
        addImage(image.captured(2), width, align.captured(1).toLower(), caption);
        contentSeen_ = true;
        blankRun_ = 0;
        return true;
    }

    QString addImage(const QString& target, std::optional<double> width, const QString& align, const QString& caption) {
        const QString id = blocks_.nextId();
        const auto [url, title] = splitLinkTitle(target);
        json::Object content;
        const QString keptUrl = imageUrlOf(url);
        const QString resourceId = resourceIdOf(url);
        if (!resourceId.isEmpty()) content["resource_id"] = json::str(resourceId);
        content["url"] = json::str(keptUrl);
        content["alt"] = "";
        if (!title.isEmpty()) content["title"] = json::str(title);
        json::Object attrs;
        if (width) attrs["width"] = *width;
        attrs["align"] = json::str(align);
        add(BlockBuilder::objectWithId(id, doc::block::image, std::move(content), std::move(attrs)));
        if (!caption.isEmpty()) addCaption(id, caption);
        return id;
    }

    void addCaption(const QString& imageId, const QString& text) {
        add(blocks_.text(doc::block::imageCaption, FormatText{text, {}},
                           withAttr({}, "for_node_id", json::str(imageId))));
    }

    bool attachmentLine(const QString& trimmed) {
        const auto m = p_.attachment.match(trimmed);
        if (!m.hasMatch()) return false;
        QString label = m.captured(1).trimmed();
        const QString url = m.captured(2).trimmed();
        const QString resourceId = resourceIdOf(url);
        if (resourceId.isEmpty()) return false;  // no attachment named: a line of text with a link
        if (label.isEmpty()) {
            const QUrl u(url);
            const QString path = u.path();
            const QString last = path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
            label = last.isEmpty() ? url : last;
        }
        json::Object attrs;
        attrs["resource_id"] = json::str(resourceId);
        attrs["mime"] = json::str(doc::guessMimeFromName(label));
        add(blocks_.text(doc::block::asset, FormatText{label.isEmpty() ? kZw : label, {}}, std::move(attrs)));
        return true;
    }

    bool referenceLine(const QString& trimmed) {
        const auto m = p_.reference.match(trimmed);
        if (!m.hasMatch()) return false;
        const bool embed = m.captured(1) == QLatin1String("!");
        const QString target = m.captured(2);
        const QString blockId = m.captured(3);
        const QString query = m.captured(4);
        QString preview = QStringLiteral("snippet");
        if (!query.isEmpty()) {
            const QUrlQuery q(query);
            if (q.hasQueryItem(QStringLiteral("preview")))
                preview = q.queryItemValue(QStringLiteral("preview"), QUrl::FullyDecoded);
        }
        if (blockId.isEmpty() && !(embed && !target.isEmpty() && !query.isEmpty())) return false;
        const QString refId = blocks_.nextId();
        json::Object attrs;
        attrs["ref_id"] = json::str(refId);
        attrs["ref_mode"] = embed ? "embed" : "reference";
        attrs["target_note_id"] = json::str(target);
        if (!blockId.isEmpty()) attrs["target_block_id"] = json::str(blockId);
        attrs["ref_preview"] = json::str(preview);
        attrs["target_title"] = json::str(target);
        add(blocks_.text(doc::block::refBlock, FormatText{target.isEmpty() ? kZw : target, {}}, std::move(attrs)));
        return true;
    }

    bool tableAt(const QString& l) {
        if (!l.contains(QLatin1Char('|')) || i_ + 1 >= qsizetype(lines_.size()) || !isTableSeparatorLine(lineText(i_ + 1))) return false;
        const QStringList header = splitTableRowCells(l);
        if (header.size() < 2 || header.size() > doc::kMaxTableCells) return false;
        // A row with more cells than the header widens the table: its further cells are text too.
        qsizetype cols = header.size();
        std::vector<QStringList> lines{header};
        std::int64_t padded = 0;
        qsizetype j = i_ + 2;
        for (; j < qsizetype(lines_.size()); ++j) {
            QString next = lineText(j);
            next.remove(doc::kZeroWidthSpace);
            if (next.trimmed().isEmpty() || !next.contains(QLatin1Char('|')) || p_.fence.match(next).hasMatch() ||
                p_.latexFence.match(next).hasMatch())
                break;
            // A table ends where it would pass the cell limit; its further lines are read on their own.
            QStringList cells = splitTableRowCells(next);
            const qsizetype wide = std::max(cols, qsizetype(cells.size()));
            const std::int64_t morePadding = std::int64_t(wide - cells.size()) + std::int64_t(wide - cols) * std::int64_t(lines.size());
            if (std::int64_t(lines.size() + 1) * wide > doc::kMaxTableCells ||
                paddedCells_ + padded + morePadding > doc::kMaxTableCells) {
                cutAt(j);
                break;
            }
            padded += morePadding;
            cols = wide;
            lines.push_back(std::move(cells));
        }
        paddedCells_ += padded;
        // The cells a row does not write are not stored: the table's size claims them and
        // they read as empty, so short rows under a wide header cost nothing per cell. The
        // header is stored whole, as writers of the table take its width from it.
        json::Array rows;
        for (const QStringList& cells : lines) {
            json::Array r;
            const qsizetype stored = rows.empty() ? cols : cells.size();
            r.reserve(std::size_t(stored));
            for (qsizetype c = 0; c < stored; ++c) {
                FormatText t = c < cells.size() && !cells[c].isEmpty() ? converted(cells[c]) : FormatText{};
                t.spans = doc::canonicalSpans(t, false);
                r.push_back(doc::textToJson(t));
            }
            rows.push_back(std::move(r));
        }
        json::Object content;
        content["rows"] = std::int64_t(rows.size());
        content["cols"] = std::int64_t(cols);
        content["cells"] = std::move(rows);
        add(blocks_.object(doc::block::table, std::move(content), std::nullopt));
        i_ = j - 1;
        return true;
    }

    // A table ends at line j, where it would pass the cell limit: the lines that would have
    // been more of its rows are read on their own, and counted as the table's rows cut.
    void cutAt(qsizetype j) {
        ++cuts_.tables;
        for (; j < qsizetype(lines_.size()); ++j) {
            QString next = lineText(j);
            next.remove(doc::kZeroWidthSpace);
            if (next.trimmed().isEmpty() || !next.contains(QLatin1Char('|')) || p_.fence.match(next).hasMatch() ||
                p_.latexFence.match(next).hasMatch())
                break;
            ++cuts_.rowsAsText;
        }
    }

    bool imageLine(const QString& l) {
        const auto m = p_.image.match(l);
        if (!m.hasMatch()) return false;
        QString caption = m.captured(1);
        const QString url = m.captured(2);
        std::optional<double> width;
        QString align = QStringLiteral("left");
        if (isVaultUrl(url) && (caption.contains(QLatin1Char(';')) || caption.contains(QChar(0xFF1B)))) {
            QStringList kept;
            for (const QString& piece : caption.split(p_.optionSeparator)) {
                const QString t = piece.trimmed();
                if (t.isEmpty()) continue;
                if (const auto w = widthOf(t)) {
                    width = w;
                } else if (t.toLower().startsWith(QLatin1String("align="))) {
                    const QString a = t.mid(t.indexOf(QLatin1Char('=')) + 1).trimmed().toLower();
                    align = a == QLatin1String("center") || a == QLatin1String("right") ? a : QStringLiteral("left");
                } else {
                    kept << piece;
                }
            }
            caption = kept.join(QLatin1Char(';'));
        }
        // Caption: an italic line after optional blank lines, else the alt text.
        qsizetype j = i_ + 1;
        while (j < qsizetype(lines_.size()) && lineText(j).remove(doc::kZeroWidthSpace).trimmed().isEmpty()) ++j;
        QString italic;
        if (j < qsizetype(lines_.size())) {
            const auto c = p_.italicCaption.match(lineText(j).remove(doc::kZeroWidthSpace).trimmed());
            if (c.hasMatch()) italic = (c.capturedLength(1) > 0 ? c.captured(1) : c.captured(2)).trimmed();
        }
        // The image line's own caption wins; an italic line then stays a paragraph of its own.
        if (caption.isEmpty() && !italic.isEmpty()) {
            addImage(url, width, align, italic);
            i_ = j;
        } else {
            addImage(url, width, align, caption);
        }
        return true;
    }

    void quote() {
        QStringList parts;
        parts << p_.quote.match(lineText(i_).remove(doc::kZeroWidthSpace)).captured(3);
        while (i_ + 1 < qsizetype(lines_.size())) {
            const QString next = lineText(i_ + 1).remove(doc::kZeroWidthSpace);
            const auto m = p_.quote.match(next);
            if (!m.hasMatch()) break;
            parts << m.captured(3);
            ++i_;
        }
        QString joined = parts.join(QLatin1Char('\n'));
        FormatText t = joined.isEmpty() ? FormatText{kZw, {}} : styled(joined);
        if (t.text.isEmpty()) t.text = kZw;
        add(blocks_.text(doc::block::blockquote, t, std::nullopt, AttrsPlace::afterContent, arena_));
    }

    // Whether a paragraph's text, after its spaces, starts with a character a legacy prefix
    // starts with ("-", "*", "+", a digit, or the UTF-8 lead byte of the bullets and boxes).
    static bool mayHavePrefix(const json::Object& b) {
        const json::Object* content = doc::objectMember(b, "content");
        const auto it = content ? content->find("text") : nullptr;
        if (!content || it == content->end() || !it->value().is_string()) return false;
        const boost::json::string& text = it->value().get_string();
        std::size_t k = 0;
        while (k < text.size() && text[k] == ' ') ++k;
        if (k >= text.size()) return false;
        const unsigned char c = static_cast<unsigned char>(text[k]);
        return c == '-' || c == '*' || c == '+' || (c >= '0' && c <= '9') || c == 0xE2;
    }

    // A plain paragraph that carries a legacy prefix ("☐ ", "☑ ", "- [ ] ", bullets,
    // "1. ") becomes a task or a list item; headings, quotes and other blocks stay.
    void convertPrefix(json::Object& b) const {
        FormatText t = doc::textFromJson(doc::objectMember(b, "content"));
        if (t.text.isEmpty()) return;
        int j = 0;
        while (j < t.text.size() && t.text[j] == QLatin1Char(' ')) ++j;
        const int indent = j / 2;
        const QString rest = t.text.mid(j);
        const QString id = doc::blockId(b);
        // A prefix is plain text: one made of code, a link or a style is content ("`100`. It").
        auto plainPrefix = [&](int length) {
            return std::none_of(t.spans.begin(), t.spans.end(), [&](const doc::FormatSpan& sp) { return sp.start < j + length; });
        };
        auto task = [&](bool checked, int strip) {
            FormatText body = doc::stripPrefix(t, j + strip);
            json::Object attrs = BlockBuilder::todoAttrs(checked, indent);
            if (p_.reminder.match(body.text).hasMatch()) {
                QString text = body.text;
                readReminder(text, attrs);
                body.text = text;
                body.spans = doc::clampSpans(body.spans, int(text.size()));
            }
            body.spans = doc::canonicalSpans(body, false);
            b = BlockBuilder::textWithId(id, doc::block::todoItem, body, std::move(attrs), AttrsPlace::beforeContent);
        };
        auto item = [&](bool ordered, int strip) {
            FormatText body = doc::stripPrefix(t, j + strip);
            body.spans = doc::canonicalSpans(body, false);
            json::Object attrs = BlockBuilder::listItemAttrs(listTypeOf(ordered), indent, true);
            b = BlockBuilder::textWithId(id, doc::block::listItem, body, std::move(attrs), AttrsPlace::beforeContent);
        };
        if (rest.startsWith(QStringLiteral("\u2610 ")) || rest.startsWith(QStringLiteral("\u2611 "))) {
            if (plainPrefix(2)) task(rest.startsWith(QStringLiteral("\u2611 ")), 2);
        } else if (rest.size() >= 6 && rest.startsWith(QLatin1String("- [")) && rest[4] == QLatin1Char(']') &&
                   rest[5] == QLatin1Char(' ') &&
                   (rest[3] == QLatin1Char(' ') || rest[3] == QLatin1Char('x') || rest[3] == QLatin1Char('X'))) {
            if (plainPrefix(6)) task(rest[3] != QLatin1Char(' '), 6);
        } else if ((rest.size() >= 2 && QStringLiteral("\u2022\u25E6\u25CB\u25A0\u25A1\u25B6\u25B7\u25AA").contains(rest[0]) &&
                    rest[1] == QLatin1Char(' ')) ||
                   (rest.size() >= 2 && (rest.startsWith(QLatin1String("- ")) || rest.startsWith(QLatin1String("* ")) ||
                                         rest.startsWith(QLatin1String("+ "))) &&
                    !rest.startsWith(QLatin1String("- [")))) {
            if (plainPrefix(2)) item(false, 2);
        } else if (const auto m = p_.numberPrefix.match(rest); m.hasMatch()) {
            if (plainPrefix(int(m.capturedLength()))) item(true, int(m.capturedLength()));
        }
    }

    // What a later ordered item needs to know of the blocks before it.
    struct ListMark {
        bool listItem = false;
        bool ordered = false;
        int indent = 0;  // the reader's own, made from an int
    };

    BlockBuilder blocks_;
    PackedBlocks out_;
    std::vector<ListMark> marks_;
    std::vector<QStringView> lines_;
    alignas(std::max_align_t) unsigned char arenaBuffer_[4096];
    std::optional<boost::json::monotonic_resource> arenaResource_{std::in_place, arenaBuffer_, sizeof arenaBuffer_};
    boost::json::storage_ptr arena_{&*arenaResource_};
    qsizetype i_ = 0;
    bool detailsOpen_ = false;
    bool detailsExpanded_ = false;
    QString summary_;
    bool summaryRead_ = false;  // the open details block has its title
    QString detailsText_;
    bool codeOpen_ = false;
    QString language_;
    QString fenceLine_;
    int fenceLength_ = 3;
    QStringList codeLines_;
    bool mathOpen_ = false;
    QStringList mathLines_;
    bool contentSeen_ = false;
    int blankRun_ = 0;
    std::int64_t paddedCells_ = 0;  // empty cells the document's short table rows claim
    TableCuts cuts_;
};

}  // namespace

QStringList splitTableRowCells(const QString& line) {
    QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('|'))) t.remove(0, 1);
    if (t.endsWith(QLatin1Char('|'))) t.chop(1);
    QStringList cells;
    QString buffer;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == QLatin1Char('\\') && i + 1 < t.size() && t[i + 1] == QLatin1Char('|')) {
            buffer += QLatin1Char('|');
            ++i;
        } else if (t[i] == QLatin1Char('|')) {
            cells << buffer.trimmed();
            buffer.clear();
        } else {
            buffer += t[i];
        }
    }
    cells << buffer.trimmed();
    return cells;
}

bool isTableSeparatorLine(const QString& line) {
    QString t = line.trimmed();
    if (t.isEmpty()) return false;
    if (t.startsWith(QLatin1Char('|'))) t.remove(0, 1);
    if (t.endsWith(QLatin1Char('|'))) t.chop(1);
    const QStringList pieces = t.split(QLatin1Char('|'));
    if (pieces.size() < 2) return false;
    for (const QString& piece : pieces) {
        const QString p = piece.trimmed();
        if (p.isEmpty() || !patterns().separatorCell.match(p).hasMatch()) return false;
    }
    return true;
}

PackedBlocks readMarkdown(const QString& markdown, doc::NodeIdSource& ids) { return Reader(ids).read(markdown); }

PackedBlocks readMarkdown(const QString& markdown, doc::NodeIdSource& ids, TableCuts& cuts) {
    Reader reader(ids);
    PackedBlocks blocks = reader.read(markdown);
    cuts = reader.cuts();
    return blocks;
}

std::pair<QString, QString> tableCutTexts(const TableCuts& cuts) {
    if (!cuts) return {};
    const QLocale english(QLocale::English);
    const QString limit = english.toString(qlonglong(doc::kMaxTableCells));
    const QString rows = english.toString(qlonglong(cuts.rowsAsText));
    if (cuts.tables == 1)
        return {QStringLiteral("A table was cut at %1 cells: its other %2 rows follow it as text").arg(limit, rows),
                QStringLiteral("表格超过 %1 个单元格，已截断：其余 %2 行作为文本放在表格之后").arg(limit, rows)};
    const QString tables = english.toString(cuts.tables);
    return {QStringLiteral("%1 tables were cut at %2 cells: their other %3 rows follow them as text").arg(tables, limit, rows),
            QStringLiteral("%1 个表格超过 %2 个单元格，已截断：其余 %3 行作为文本放在表格之后").arg(tables, limit, rows)};
}

QString tableCutNotice(const TableCuts& cuts) {
    const auto [en, zh] = tableCutTexts(cuts);
    return en.isEmpty() ? QString() : localizedOrEnglish(en, zh);
}

MarkdownRead readMarkdown(const QString& markdown, doc::NodeIdSource& ids, const ReadOptions& options) {
    if (options.dialect == Dialect::agent) return readAgentDialect(markdown, options);
    MarkdownRead read;
    read.blocks = Reader(ids).read(markdown);
    return read;
}

}  // namespace skerrow::markdown
