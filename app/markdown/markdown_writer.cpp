#include "markdown/markdown_writer.h"

#include "markdown/inline_markdown.h"
#include "markdown/markdown_reader.h"
#include "models/document/draft_document.h"
#include "models/document/resource_urls.h"

#include <QDateTime>
#include <cmath>

namespace skerrow::markdown {

using doc::FormatText;

namespace {

const QString kZw = QString(doc::kZeroWidthSpace);

QString plain(const QString& text) { return text == kZw ? QString() : text; }

QString indentOf(const json::Object& attrs) {
    const auto it = attrs.find("indent");
    if (it == attrs.end()) return {};
    if (it->value().is_string()) return json::toQString(it->value().get_string());
    const auto n = json::integerValue(it->value());
    return n && *n > 0 ? QString(qsizetype(std::min<std::int64_t>(*n, 64)) * 2, QLatin1Char(' ')) : QString();
}

QString cellText(const json::Value& cell) {
    if (!cell.is_object()) return {};
    QString s = encodeInlineMarkdown(doc::textFromJson(&cell.get_object()));
    s.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Every bar escaped, also one after a backslash: the reader unescapes each "\|".
    s.replace(QLatin1Char('|'), QStringLiteral("\\|"));
    return s;
}

// A caption as an italic line, between the marks its text does not hold so that it reads
// back as a caption; a text holding both keeps its stars escaped.
QString captionLine(const QString& text) {
    if (!text.contains(QLatin1Char('*'))) return QLatin1Char('*') + text + QLatin1Char('*');
    if (!text.contains(QLatin1Char('_'))) return QLatin1Char('_') + text + QLatin1Char('_');
    return QLatin1Char('*') + QString(text).replace(QLatin1Char('*'), QStringLiteral("\\*")) + QLatin1Char('*');
}

class Writer {
public:
    QString write(const std::vector<json::Object>& blocks) {
        for (const json::Object& b : blocks) block(b);
        return std::move(out_);
    }

private:
    void line(const QString& s) {
        // A line that reads as a table's separator would make the line before it a table
        // header; one blank line between them keeps both what they are.
        if (!tableRows_ && s.contains(QLatin1Char('|')) && lastLine().contains(QLatin1Char('|')) && isTableSeparatorLine(s))
            blank();
        out_ += s;
        out_ += QLatin1Char('\n');
    }
    QStringView lastLine() const {
        if (!out_.endsWith(QLatin1Char('\n'))) return {};
        const qsizetype start = out_.lastIndexOf(QLatin1Char('\n'), out_.size() - 2) + 1;
        return QStringView(out_).mid(start, out_.size() - 1 - start);
    }
    void blank() { out_ += QLatin1Char('\n'); }
    // The blank line that opens a formula, diagram or canvas; after another blank
    // line it would read back as an empty paragraph.
    void separator() {
        if (!out_.isEmpty() && !out_.endsWith(QLatin1String("\n\n"))) blank();
    }

    static json::Object attrsOf(const json::Object& b) {
        const json::Object* a = doc::objectMember(b, "attrs");
        return a ? *a : json::Object();
    }

    void block(const json::Object& b) {
        const QString type = doc::blockType(b);
        const json::Object* content = doc::objectMember(b, "content");
        const json::Object attrs = attrsOf(b);
        const FormatText text = doc::textFromJson(content);
        if (type == doc::block::todoItem) {
            QString s = indentOf(attrs) + (json::isTrue(attrs, "checked") ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ")) +
                        toMarkdownLine(encodeInlineMarkdown(text));
            const auto due = attrs.find("dueDateMs");
            if (due != attrs.end()) {
                if (const auto ms = json::integerValue(due->value())) {
                    const QString when = QDateTime::fromMSecsSinceEpoch(*ms).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
                    s += QStringLiteral(" <!-- due:") + when;
                    const auto minutes = attrs.find("reminderMinutesBefore");
                    if (minutes != attrs.end())
                        if (const auto m = json::integerValue(minutes->value())) s += QStringLiteral(" remind:") + QString::number(*m);
                    s += QStringLiteral(" -->");
                }
            }
            line(s);
        } else if (type == doc::block::listItem) {
            QString marker = QStringLiteral("- ");
            if (doc::textMember(attrs, "list_type") == QLatin1String("ordered")) {
                std::int64_t number = 1;
                // A list node always stores "number" 1; a "3) " prefix line stores its own.
                const auto start = attrs.find("start_number");
                const auto stored = attrs.find("number");
                if (start != attrs.end() && json::integerValue(start->value()))
                    number = *json::integerValue(start->value());
                else if (stored != attrs.end())
                    number = json::integerValue(stored->value()).value_or(1);
                if (number < 1) number = 1;
                marker = QString::number(number) + QStringLiteral(". ");
            }
            line(indentOf(attrs) + marker + toMarkdownLine(encodeInlineMarkdown(text)));
        } else if (type == doc::block::image) {
            image(content ? *content : json::Object(), attrs);
        } else if (type == doc::block::table) {
            table(content ? *content : json::Object());
        } else if (type == doc::block::collapsible) {
            line(json::isTrue(attrs, "expanded") ? QStringLiteral("<details open>") : QStringLiteral("<details>"));
            line(QStringLiteral("<summary>") + encodeInlineMarkdown(doc::textFromJson(content ? doc::objectMember(*content, "title") : nullptr)) +
                 QStringLiteral("</summary>"));
            blank();
            // The reader trims the body: marks that are not written may not leave blanks at its ends.
            line(encodeInlineMarkdown(doc::textFromJson(content ? doc::objectMember(*content, "body") : nullptr)).trimmed());
            blank();
            line(QStringLiteral("</details>"));
        } else if (type == doc::block::imageCaption) {
            const QString t = plain(text.text).trimmed();
            if (!t.isEmpty()) line(captionLine(t));
        } else if (type == doc::block::asset) {
            // Every id in the vault form, encoded: one that looks like an address would not read back as an attachment.
            const QString target = QStringLiteral("qv://asset/") + doc::encodeUriComponent(doc::textMember(attrs, "resource_id"));
            line(QLatin1Char('[') + plain(text.text) + QStringLiteral("](") + encodeLinkAddress(target) + QLatin1Char(')'));
            blank();
        } else if (type == doc::block::mathBlock) {
            separator();
            line(QStringLiteral("$$"));
            line(plain(text.text));
            line(QStringLiteral("$$"));
            blank();
        } else if (type == doc::block::diagram) {
            QString language = doc::textMember(attrs, "language");
            if (language.isEmpty()) language = QStringLiteral("mermaid");
            separator();
            fenced(language, plain(text.text));
            blank();
        } else if (type == doc::block::canvas) {
            separator();
            const json::Object* data = content ? doc::objectMember(*content, "canvas_data") : nullptr;
            if (data) {
                const json::Array* nodes = data->contains("nodes") && data->at("nodes").is_array() ? &data->at("nodes").get_array() : nullptr;
                const json::Array* edges = data->contains("edges") && data->at("edges").is_array() ? &data->at("edges").get_array() : nullptr;
                line(QStringLiteral("<!-- Canvas: %1 nodes, %2 edges -->").arg(nodes ? nodes->size() : 0).arg(edges ? edges->size() : 0));
            }
            QString json = data ? json::write(*data) : QString();
            fenced(QStringLiteral("canvas"), json);
            blank();
        } else if (type == doc::block::embed) {
            line(QStringLiteral("![[") + doc::textMember(attrs, "target") + QStringLiteral("]]"));
            blank();
        } else if (type == doc::block::refBlock && !doc::textMember(attrs, "target_title").isEmpty()) {
            QString s = doc::textMember(attrs, "ref_mode") == QLatin1String("embed") ? QStringLiteral("![[") : QStringLiteral("[[");
            s += doc::textMember(attrs, "target_title");
            if (const QString id = doc::textMember(attrs, "target_block_id"); !id.isEmpty()) s += QStringLiteral("#^") + id;
            if (const QString p = doc::textMember(attrs, "ref_preview"); !p.isEmpty() && p != QLatin1String("snippet"))
                s += QStringLiteral("?preview=") + p;
            line(s + QStringLiteral("]]"));
            blank();
        } else if (type == doc::block::hr) {
            line(QStringLiteral("***"));
            blank();
        } else if (type == doc::block::codeBlock) {
            const QString language = doc::textMember(attrs, "language").trimmed();
            if (language == kFrontMatterLanguage && out_.isEmpty() && frontMatter(plain(text.text))) return;
            fenced(language, plain(text.text));
            blank();
        } else if (type == doc::block::heading || type == doc::block::blockquote || type == doc::block::paragraph ||
                   type == doc::block::refBlock) {
            paragraphLike(type, text, attrs);
        } else if (type == doc::block::inkCanvas) {
            line(kZw);
        } else {
            blank();
        }
    }

    // Front matter as it was read: between "---" lines, when the reader finds it there again
    // (no "---" line inside, the closing line at most 200 lines after the opening one).
    bool frontMatter(const QString& body) {
        const QStringList lines = body.split(QLatin1Char('\n'));
        if (lines.size() > 199 || std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.trimmed() == QLatin1String("---"); }))
            return false;
        line(QStringLiteral("---"));
        if (!body.isEmpty()) line(body);
        line(QStringLiteral("---"));
        blank();
        return true;
    }

    void fenced(const QString& info, const QString& body) {
        const QString fence = fenceFor(body);
        line(fence + info);
        // Every line of the body is written whole: a body that ends with a line feed keeps
        // its last, empty line, which the reader gives back.
        if (!body.isEmpty()) line(body);
        line(fence);
    }

    void paragraphLike(const QString& type, const FormatText& text, const json::Object& attrs) {
        if (type != doc::block::blockquote && plain(text.text).isEmpty() && !text.text.contains(doc::kObjectChar)) {
            if (type != doc::block::heading) {
                line(kZw);
                return;
            }
        }
        // A heading's text follows its marks, where no line form applies: it is not normalised.
        QString s = encodeInlineMarkdown(text);
        if (type != doc::block::heading) s = toMarkdownLine(s);
        // A text that is written as nothing or blanks (style marks, spaces) reads back as an
        // empty paragraph, so it is written as one.
        if (s.trimmed().isEmpty() && type != doc::block::heading && type != doc::block::blockquote) {
            line(kZw);
            return;
        }
        if (type == doc::block::heading) {
            const auto level = attrs.contains("level") ? json::integerValue(attrs.at("level")) : std::nullopt;
            const int n = int(std::clamp<std::int64_t>(level.value_or(1), 1, 6));
            // Always the level's marks, also before a text that starts with "#" itself
            // ("# C# tips"): the reader takes the first run of marks only.
            qsizetype lead = 0;
            while (lead < s.size() && s[lead].isSpace() && s[lead] != QLatin1Char('\n')) ++lead;
            line(QString(n, QLatin1Char('#')) + QLatin1Char(' ') + s.mid(lead));
        } else if (type == doc::block::blockquote) {
            for (const QString& l : s.split(QLatin1Char('\n'))) line(QStringLiteral("> ") + l);
        } else {
            line(s);
        }
    }

    void image(const json::Object& content, const json::Object& attrs) {
        QString url = doc::textMember(content, "url");
        const bool vault = url.startsWith(QLatin1String("att://")) || url.startsWith(QLatin1String("attachment://"));
        if (url.startsWith(QLatin1String("att://"))) url = QStringLiteral("qv://asset/") + url.mid(6);
        QString s = QStringLiteral("![") + doc::textMember(content, "alt");
        if (vault) {
            if (const auto it = attrs.find("width"); it != attrs.end())
                if (const auto w = json::numberValue(it->value()); w && std::isfinite(*w))
                    s += QLatin1Char(';') + QString::number(std::llround(*w));
            const QString align = doc::textMember(attrs, "align");
            if (align == QLatin1String("center") || align == QLatin1String("right")) s += QStringLiteral(";align=") + align;
        }
        s += QStringLiteral("](") + encodeLinkAddress(url) + linkTitle(doc::textMember(content, "title"));
        line(s + QLatin1Char(')'));
    }

    void table(const json::Object& content) {
        const auto cellsIt = content.find("cells");
        if (cellsIt == content.end() || !cellsIt->value().is_array()) return;
        const json::Array& rows = cellsIt->value().get_array();
        if (rows.empty() || !rows[0].is_array() || rows[0].get_array().empty()) return;
        const std::size_t cols = rows[0].get_array().size();
        auto rowLine = [&](const json::Value& row) {
            QStringList cells;
            for (std::size_t c = 0; c < cols; ++c)
                cells << (row.is_array() && c < row.get_array().size() ? cellText(row.get_array()[c]) : QString());
            line(QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |"));
        };
        rowLine(rows[0]);
        tableRows_ = true;
        QStringList dashes;
        for (std::size_t c = 0; c < cols; ++c) dashes << QStringLiteral("---");
        line(QStringLiteral("| ") + dashes.join(QStringLiteral(" | ")) + QStringLiteral(" |"));
        for (std::size_t r = 1; r < rows.size(); ++r) rowLine(rows[r]);
        tableRows_ = false;
        blank();
    }

    QString out_;
    bool tableRows_ = false;  // writing a table's own separator and body rows
};

}  // namespace

QString fenceFor(const QString& code) {
    int longest = 0, run = 0;
    for (QChar c : code) {
        run = c == QLatin1Char('`') ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return QString(longest >= 3 ? longest + 1 : 3, QLatin1Char('`'));
}

QString writeMarkdown(const std::vector<json::Object>& blocks) { return Writer().write(blocks); }

}  // namespace skerrow::markdown
