#include "core/document/doc_conversions.h"

#include "config/s.h"
#include "models/document/document_body.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QHash>
#include <QRegularExpression>

namespace skerrow::docconv {

namespace {

const QString kTag = QStringLiteral("DocConversions");
constexpr qsizetype kTextLimit = 600;
constexpr int kContextReach = 50;
constexpr int kWholeTextLimit = 121;
constexpr QChar kPlaceholder = QChar(0x200B);  // the whole text of an "empty" block

std::optional<QString> textMember(const json::Object& o, const char* key) {
    const json::Value* v = o.if_contains(key);
    if (!v || !v->is_string()) return std::nullopt;
    return json::toQString(v->as_string());
}

// ---- Index documents ----

QString textOf(const json::Value& v) { return v.is_string() ? json::toQString(v.get_string()) : QString(); }

const json::Object* objectAt(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    return it != o.end() && it->value().is_object() ? &it->value().get_object() : nullptr;
}

const json::Array* arrayAt(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    return it != o.end() && it->value().is_array() ? &it->value().get_array() : nullptr;
}

// A section the index is built from that holds another kind of value than its own.
void requireKind(const json::Object& o, std::string_view key, bool (json::Value::*is)() const noexcept,
                 const char* kind) {
    const json::Value* v = o.if_contains(key);
    if (v && !v->is_null() && !(v->*is)())
        throw FormatError(QStringLiteral("Damaged note document: \"%1\" is not %2")
                              .arg(QString::fromUtf8(key.data(), qsizetype(key.size())), QString::fromUtf8(kind)));
}

// Non-empty strings of the array; other items are left out.
json::Array idsOf(const json::Array* items, std::string_view member = {}) {
    json::Array out;
    if (!items) return out;
    for (const json::Value& v : *items) {
        QString id;
        if (member.empty())
            id = textOf(v);
        else if (v.is_object())
            if (auto it = v.get_object().find(member); it != v.get_object().end()) id = textOf(it->value());
        if (!id.isEmpty()) out.emplace_back(json::str(id));
    }
    return out;
}

// A wiki link's note: the one its title or alias names, else the id the link carries, else the text.
QString resolveTarget(const QString& target, const json::Object& data, const NoteTitleLookup& lookup) {
    if (lookup)
        if (std::optional<QString> id = lookup(target)) return *id;
    if (auto it = data.find("targetNoteId"); it != data.end() && !textOf(it->value()).isEmpty())
        return textOf(it->value());
    return target;
}

json::Object declaredRefs(const QString& noteId, const std::vector<const json::Object*>& blocks,
                          const NoteTitleLookup& lookup) {
    json::Object declared;
    int n = 0;
    for (const json::Object* block : blocks) {
        const json::Object* content = objectAt(*block, "content");
        const json::Array* spans = content ? arrayAt(*content, "spans") : nullptr;
        if (!spans) continue;
        const QString blockText = content->contains("text") ? textOf(content->at("text")) : QString();
        for (const json::Value& s : *spans) {
            if (!s.is_object()) continue;
            const json::Object& span = s.get_object();
            QString kind = span.contains("kind") ? textOf(span.at("kind")) : QString();
            if (kind.isEmpty() && span.contains("type")) kind = textOf(span.at("type"));
            if (kind != QLatin1String("wiki") && kind != QLatin1String("wikilink")) continue;
            const json::Object* data = objectAt(span, "data");
            const QString target = data && data->contains("target") ? textOf(data->at("target")) : QString();
            if (target.isEmpty()) continue;
            json::Object targetObj;
            targetObj["note_id"] = json::str(resolveTarget(target, *data, lookup));
            targetObj["block_id"] = nullptr;
            json::Object decl;
            decl["target"] = std::move(targetObj);
            decl["mode"] = "reference";
            if (std::optional<QString> context = extractRefContext(blockText, target))
                decl["context"] = json::str(*context);
            declared[json::str(QStringLiteral("ref_%1_%2").arg(noteId).arg(n++))] = std::move(decl);
        }
    }
    return declared;
}

// ---- Block summaries ----

// A value of an unexpected kind: ends the walk over a document's blocks.
struct UnexpectedValue {};

// A text member: empty when absent or null, the placeholder of empty blocks removed.
QString textAt(const json::Object* o, std::string_view key) {
    if (!o) return {};
    const json::Value* v = o->if_contains(key);
    if (!v || v->is_null()) return {};
    if (!v->is_string()) throw UnexpectedValue{};
    return json::toQString(v->as_string()).remove(kPlaceholder);
}

// The first of the members that is not empty.
QString firstText(std::initializer_list<std::pair<const json::Object*, std::string_view>> places) {
    for (const auto& [o, key] : places)
        if (QString t = textAt(o, key); !t.isEmpty()) return t;
    return {};
}

bool isTrue(const json::Object* o, std::string_view key) {
    const json::Value* v = o ? o->if_contains(key) : nullptr;
    return v && v->is_bool() && v->as_bool();
}

const json::Object* mapOrNone(const json::Object& o, std::string_view key) {
    const json::Value* v = o.if_contains(key);
    if (!v || v->is_null()) return nullptr;
    if (!v->is_object()) throw UnexpectedValue{};
    return &v->as_object();
}

// The first n characters and "...", never splitting a character made of two UTF-16 units.
QString cutTo(const QString& text, qsizetype n) {
    if (text.size() <= n) return text;
    if (text.at(n - 1).isHighSurrogate()) --n;
    return text.left(n) + QStringLiteral("...");
}

QString oneLine(QString text) { return text.replace(QLatin1Char('\n'), QLatin1Char(' ')); }

// A count stored as a list (its length) or, as the editor writes tables, as an integer.
qint64 countOf(const json::Object* content, std::initializer_list<std::string_view> keys) {
    if (!content) return 0;
    for (std::string_view key : keys) {
        const json::Value* v = content->if_contains(key);
        if (!v) continue;
        if (v->is_array()) return qint64(v->as_array().size());
        if (const std::optional<std::int64_t> n = json::integerValue(*v); n && *n >= 0) return *n;
    }
    return 0;
}

qint64 widestRow(const json::Object* content) {
    const json::Array* cells = content ? arrayAt(*content, "cells") : nullptr;
    qint64 widest = 0;
    if (cells)
        for (const json::Value& row : *cells)
            if (row.is_array()) widest = std::max(widest, qint64(row.as_array().size()));
    return widest;
}

// The summary of one stored block, or nothing when it has nothing to show.
std::optional<NoteBlockInfo> summaryOf(const QString& id, const json::Object& block) {
    const QString type = textAt(&block, "type");
    if (type == QLatin1String("raw")) return std::nullopt;
    const json::Object* content = mapOrNone(block, "content");
    if (!content) content = &block;  // older blocks keep their members beside the type
    const json::Object* attrs = mapOrNone(block, "attrs");
    const QString text = textAt(content, "text");
    const bool blank = text.trimmed().isEmpty();
    auto made = [&](const QString& summaryType, const QString& preview) -> std::optional<NoteBlockInfo> {
        if (preview.trimmed().isEmpty()) return std::nullopt;
        return NoteBlockInfo{id, preview, summaryType};
    };
    if (type == QLatin1String("paragraph") || type == QLatin1String("heading"))
        return blank ? std::nullopt : made(type, oneLine(cutTo(text, 80)));
    if (type == QLatin1String("code_block")) {
        // The editor keeps the code in "text" and the language among the attributes.
        const QString language = firstText({{content, "language"}, {attrs, "language"}});
        const QString code = firstText({{content, "code"}, {content, "text"}});
        const QString head = language.isEmpty() ? localizedOrEnglish(QStringLiteral("[Code] "), QStringLiteral("[代码] "))
                                                : QString(QLatin1Char('[') + language + QStringLiteral("] "));
        return made(QStringLiteral("code"), oneLine(head + cutTo(code, 60)));
    }
    if (type == QLatin1String("list_item") || type == QLatin1String("listItem")) {
        if (blank) return std::nullopt;
        const bool ordered = textAt(attrs, "list_type") == QLatin1String("ordered");
        return made(QStringLiteral("list"),
                    oneLine((ordered ? QStringLiteral("1.") : QStringLiteral("\u2022")) + QLatin1Char(' ') + cutTo(text, 70)));
    }
    if (type == QLatin1String("todo_item") || type == QLatin1String("task")) {
        if (blank) return std::nullopt;
        const bool checked = isTrue(attrs, "checked") || isTrue(content, "checked");
        return made(QStringLiteral("task"),
                    oneLine((checked ? QStringLiteral("\u2611") : QStringLiteral("\u2610")) + QLatin1Char(' ') + cutTo(text, 70)));
    }
    if (type == QLatin1String("blockquote"))
        return blank ? std::nullopt : made(type, oneLine(QStringLiteral("\u275D ") + cutTo(text, 70)));
    if (type == QLatin1String("hr"))
        return made(type, QString(11, QChar(0x2500)) + QLatin1Char(' ') +
                              localizedOrEnglish(QStringLiteral("(Divider)"), QStringLiteral("(分隔线)")));
    if (type == QLatin1String("math_block")) {
        const QString latex = firstText({{content, "latex"}, {content, "text"}});
        return latex.trimmed().isEmpty() ? std::nullopt : made(QStringLiteral("math"), oneLine(QStringLiteral("\u2211 ") + cutTo(latex, 60)));
    }
    if (type == QLatin1String("embed")) {
        const QString target = firstText({{attrs, "target"}, {content, "target"}});
        if (target.isEmpty()) return std::nullopt;
        return made(type, oneLine(localizedOrEnglish(QStringLiteral("\U0001F4E5 Embed: "), QStringLiteral("\U0001F4E5 嵌入: ")) + target));
    }
    if (type == QLatin1String("ref_block")) {
        // The editor writes the reference's fields among the attributes.
        const QString target = firstText({{content, "target_title"}, {content, "target"}, {attrs, "target_title"}, {attrs, "target"}});
        if (target.isEmpty()) return std::nullopt;
        const bool embedded = firstText({{content, "ref_mode"}, {attrs, "ref_mode"}}) == QLatin1String("embed");
        const QString head = embedded ? localizedOrEnglish(QStringLiteral("\U0001F4CC Embedded Reference: "), QStringLiteral("\U0001F4CC 嵌入引用: "))
                                      : localizedOrEnglish(QStringLiteral("\U0001F517 Reference: "), QStringLiteral("\U0001F517 引用: "));
        return made(type, oneLine(head + target));
    }
    if (type == QLatin1String("asset") || type == QLatin1String("asset_block")) {
        const QString mime = firstText({{content, "mime"}, {attrs, "mime"}});
        const QString label = firstText({{content, "label"}, {content, "text"}});
        if (mime.startsWith(QLatin1String("image/")))
            return made(QStringLiteral("image"),
                        oneLine(QStringLiteral("\U0001F5BC ") + (label.isEmpty() ? localizedOrEnglish(QStringLiteral("Image"), QStringLiteral("图片")) : label)));
        const QString name = label.isEmpty() ? firstText({{content, "resource_id"}, {attrs, "resource_id"}}) : label;
        return name.isEmpty() ? std::nullopt : made(QStringLiteral("attachment"), oneLine(QStringLiteral("\U0001F4CE ") + name));
    }
    if (type == QLatin1String("image")) {
        QString shown = firstText({{content, "alt"}, {content, "src"}, {content, "url"}});
        if (shown.isEmpty()) shown = localizedOrEnglish(QStringLiteral("Image"), QStringLiteral("图片"));
        return made(type, oneLine(QStringLiteral("\U0001F5BC ") + shown));
    }
    if (type == QLatin1String("table")) {
        // Lists of rows and columns, or (as the editor writes them) counts beside the cell grid.
        qint64 rows = countOf(content, {"rows"});
        qint64 columns = countOf(content, {"columns", "cols"});
        if (rows == 0) rows = countOf(content, {"cells"});
        if (columns == 0) columns = widestRow(content);
        return made(type, localizedOrEnglish(QStringLiteral("\U0001F4CA Table (%1 rows \u00D7 %2 cols)"),
                                             QStringLiteral("\U0001F4CA 表格 (%1行 \u00D7 %2列)"))
                              .arg(rows)
                              .arg(columns));
    }
    if (type == QLatin1String("collapsible")) {
        QString summary = textAt(content, "summary");
        // The editor keeps the summary line as a text record under "title".
        if (summary.isEmpty()) {
            const json::Value* title = content->if_contains("title");
            if (title && title->is_string()) summary = textAt(content, "title");
            else if (title && title->is_object()) summary = textAt(&title->as_object(), "text");
        }
        if (summary.trimmed().isEmpty()) summary = localizedOrEnglish(QStringLiteral("Collapsed Content"), QStringLiteral("折叠内容"));
        return made(type, oneLine(QStringLiteral("\u25B6 ") + summary));
    }
    if (text.isEmpty()) return std::nullopt;
    return made(type.isEmpty() ? QStringLiteral("unknown") : type, oneLine(cutTo(text, 80)));
}

// A deterministic 32-bit hash of the text (31 h + c over its UTF-16 units) in base 36.
QString hashId(const QString& text) {
    std::int32_t h = 0;
    for (QChar c : text) h = std::int32_t(std::uint32_t(h) * 31u + c.unicode());
    QString digits = QString::number(qint64(h), 36).remove(QLatin1Char('-'));
    return QStringLiteral("md") + digits.left(5);
}

}  // namespace

json::Object primaryJsonToIndexJson(const QString& noteId, const json::Object& doc, const NoteTitleLookup& lookup) {
    requireKind(doc, "meta", &json::Value::is_object, "an object");
    requireKind(doc, "doc", &json::Value::is_object, "an object");
    requireKind(doc, "resources", &json::Value::is_object, "an object");
    static const json::Object none;
    const json::Object* metaPtr = objectAt(doc, "meta");
    const json::Object& meta = metaPtr ? *metaPtr : none;
    const qint64 now = Clock::current().nowMs();

    json::Object outMeta;
    const QString title = meta.contains("title") ? textOf(meta.at("title")) : QString();
    outMeta["title"] = json::str(meta.contains("title") && meta.at("title").is_string() ? title : QStringLiteral("Untitled"));
    std::int64_t created = now;
    if (auto it = meta.find("created_at"); it != meta.end())
        if (const std::optional<std::int64_t> v = json::integerValue(it->value())) created = *v;
    std::int64_t updated = created;
    if (auto it = meta.find("updated_at"); it != meta.end())
        if (const std::optional<std::int64_t> v = json::integerValue(it->value())) updated = *v;
    outMeta["created_at"] = created;
    outMeta["updated_at"] = updated;

    json::Object tags;
    if (const json::Object* docTags = objectAt(doc, "tags")) {
        json::Array ids = idsOf(arrayAt(*docTags, "assignments"), "tag_id");
        tags["tag_ids"] = ids.empty() ? idsOf(arrayAt(*docTags, "tag_ids")) : std::move(ids);
    } else {
        tags["tag_ids"] = idsOf(arrayAt(meta, "tags"));
    }

    json::Object out;
    out["meta"] = std::move(outMeta);
    out["tags"] = std::move(tags);
    const json::Object* body = objectAt(doc, "doc");
    std::vector<const json::Object*> blocks;
    if (body) {
        std::optional<std::vector<const json::Object*>> stored = doc::storedBlocksOf(*body);
        if (!stored)
            throw FormatError(QStringLiteral("Damaged note document: \"doc\" \"blocks\" is neither an object nor a list"));
        blocks = std::move(*stored);
        out["doc"] = *body;
    } else {
        json::Object empty;
        empty["blocks"] = json::Object();
        out["doc"] = std::move(empty);
    }
    json::Object refs;
    refs["declared"] = declaredRefs(noteId, blocks, lookup);
    out["refs"] = std::move(refs);
    const json::Object* resources = objectAt(doc, "resources");
    out["resources"] = resources ? *resources : json::Object();
    return out;
}

json::Object markdownToIndexJson(const QString& text) {
    const qint64 now = Clock::current().nowMs();
    QString title = QStringLiteral("Untitled");
    json::Array tagIds;
    std::optional<qint64> created;
    std::optional<qint64> updated;
    QString body = text;
    const FrontMatterSplit split = splitFrontMatter(text);
    if (split.frontMatter) {
        body = split.body;
        auto unquote = [](QString v) { return v.remove(QLatin1Char('"')).remove(QLatin1Char('\'')).trimmed(); };
        static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
        for (const QString& line : split.frontMatter->split(breaks)) {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon <= 0) continue;
            const QString key = line.left(colon).trimmed();
            const QString value = line.mid(colon + 1).trimmed();
            if (key == QLatin1String("title")) {
                title = unquote(value);
            } else if (key == QLatin1String("tags") && value.startsWith(u'[') && value.endsWith(u']')) {
                tagIds.clear();  // a later tags line replaces an earlier one
                for (const QString& item : value.mid(1, value.size() - 2).split(QLatin1Char(',')))
                    if (const QString tag = unquote(item); !tag.isEmpty()) tagIds.emplace_back(json::str(tag));
            } else if (key == QLatin1String("created_ms") || key == QLatin1String("updated_ms")) {
                bool ok = false;
                const qint64 ms = value.toLongLong(&ok);
                if (ok) (key == QLatin1String("created_ms") ? created : updated) = ms;
            }
        }
    }
    json::Object content;
    content["text"] = json::str(body.trimmed());
    json::Object block;
    block["type"] = "paragraph";
    block["content"] = std::move(content);
    json::Array blocks;
    blocks.emplace_back(std::move(block));
    json::Object doc;
    doc["blocks"] = std::move(blocks);

    json::Object meta;
    meta["title"] = json::str(title);
    meta["created_at"] = created.value_or(now);
    meta["updated_at"] = updated.value_or(now);
    json::Object tags;
    tags["tag_ids"] = std::move(tagIds);
    json::Object refs;
    refs["declared"] = json::Object();
    json::Object out;
    out["meta"] = std::move(meta);
    out["tags"] = std::move(tags);
    out["doc"] = std::move(doc);
    out["refs"] = std::move(refs);
    out["resources"] = json::Object();
    return out;
}

std::optional<QString> extractRefContext(const QString& text, const QString& target) {
    if (text.isEmpty() || target.isEmpty()) return std::nullopt;
    const QString linked = QStringLiteral("[[") + target + QStringLiteral("]]");
    qsizetype pos = text.indexOf(linked);
    qsizetype length = linked.size();
    if (pos < 0) {
        pos = text.indexOf(target);
        length = target.size();
    }
    if (pos < 0) {
        const QString whole = text.trimmed();
        return text.size() < kWholeTextLimit && !whole.isEmpty() ? std::optional<QString>(whole) : std::nullopt;
    }
    const qsizetype start = std::max<qsizetype>(0, pos - kContextReach);
    const qsizetype end = std::min<qsizetype>(text.size(), pos + length + kContextReach);
    QString context = text.mid(start, end - start).simplified();
    if (context.isEmpty()) return std::nullopt;
    if (start > 0) context.prepend(QStringLiteral("…"));
    if (end < text.size()) context.append(QStringLiteral("…"));
    return context;
}

std::vector<NoteBlockInfo> extractBlocksFromPrimaryJson(const json::Object& document) {
    std::vector<NoteBlockInfo> out;
    const json::Object* doc = objectAt(document, "doc");
    const json::Array* root = doc ? doc::rootOf(*doc) : nullptr;
    const json::Object* blocks = doc ? doc::blocksOf(*doc) : nullptr;
    if (!root || !blocks) return out;
    try {
        for (const json::Value& id : *root) {
            if (!id.is_string()) continue;
            const json::Value* block = blocks->if_contains(id.as_string());
            if (!block || !block->is_object()) continue;
            if (std::optional<NoteBlockInfo> summary = summaryOf(json::toQString(id.as_string()), block->as_object()))
                out.push_back(std::move(*summary));
        }
    } catch (const UnexpectedValue&) {
        log::info(kTag, QStringLiteral("A block of unexpected shape ends the block list"));
    }
    return out;
}

std::vector<NoteBlockInfo> parseBlocksFromMarkdown(const QString& markdown) {
    static const QRegularExpression numbered(QStringLiteral("^\\d+\\.\\s"));
    static const QRegularExpression headingMarks(QStringLiteral("^#+\\s*"));
    std::vector<NoteBlockInfo> out;
    QHash<QString, int> seen;  // texts met before: a repeated text gets its own id
    QString buffer;
    QString pending;
    bool inCode = false;
    auto flush = [&] {
        const QString text = buffer.trimmed();
        if (text.isEmpty()) return;
        const int repeat = seen[text]++;
        const QString id = hashId(repeat == 0 ? text : QString(text + QLatin1Char('\n') + QString::number(repeat)));
        out.push_back({id, oneLine(cutTo(text, 80)), pending});
        buffer.clear();
        pending.clear();
    };
    auto add = [&](const QString& line) { buffer += line + QLatin1Char('\n'); };
    QString source = removeFrontMatter(markdown);
    source.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& line : source.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("```"))) {
            if (!inCode) {
                flush();
                pending = QStringLiteral("code");
                add(line);
                inCode = true;
            } else {
                add(line);
                flush();
                inCode = false;
            }
        } else if (inCode) {
            add(line);
        } else if (t.isEmpty()) {
            flush();
        } else if (line.startsWith(QLatin1Char('#'))) {
            flush();
            pending = QStringLiteral("heading");
            add(QString(line).remove(headingMarks));
            flush();
        } else if (t.startsWith(QLatin1String("- ")) || t.startsWith(QLatin1String("* ")) || numbered.match(t).hasMatch()) {
            if (pending != QLatin1String("list")) {
                flush();
                pending = QStringLiteral("list");
            }
            add(line);
        } else {
            if (pending.isEmpty()) pending = QStringLiteral("paragraph");
            add(line);
        }
    }
    flush();
    return out;
}

FrontMatterSplit splitFrontMatter(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace()) ++start;
    const QStringView rest = QStringView(text).mid(start);
    if (!rest.startsWith(QLatin1String("---\n")) && !rest.startsWith(QLatin1String("---\r\n"))) return {std::nullopt, text};
    const qsizetype close = rest.indexOf(QLatin1String("\n---"), 4);
    if (close < 0) return {std::nullopt, text};
    FrontMatterSplit split;
    split.frontMatter = rest.mid(4, close - 4).trimmed().toString();
    split.body = rest.mid(close + 4).toString();
    return split;
}

QString removeFrontMatter(const QString& text) {
    if (!text.startsWith(QLatin1String("---"))) return text;
    const qsizetype i = text.indexOf(QLatin1String("\n---"), 3);
    if (i <= 0) return text;
    return text.mid(i + 5).trimmed();
}

QString extractTextFromPrimaryJson(const json::Object& document, const QString& headingAnchor) {
    const json::Object* doc = objectAt(document, "doc");
    if (!doc) return {};
    const std::vector<const json::Object*> ordered = doc::storedBlocksOf(*doc).value_or(std::vector<const json::Object*>());
    const QString anchor = headingAnchor.toLower();
    bool started = anchor.isEmpty();
    QString out;
    bool first = true;
    for (const json::Object* block : ordered) {
        const json::Value* content = block->if_contains("content");
        if (!content || !content->is_object()) continue;
        std::optional<QString> text = textMember(content->as_object(), "text");
        if (!text) text = textMember(content->as_object(), "code");
        if (!started) {
            if (textMember(*block, "type") != std::optional<QString>(QStringLiteral("heading")) || !text ||
                text->toLower().trimmed() != anchor)
                continue;
            started = true;
        }
        if (!text || text->isEmpty()) continue;
        if (!first) out += QLatin1Char('\n');
        out += *text;
        first = false;
        if (out.size() > kTextLimit) break;
    }
    return out;
}

}  // namespace skerrow::docconv
