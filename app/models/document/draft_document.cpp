#include "models/document/draft_document.h"

#include "utils/clock.h"
#include "utils/encoding.h"

#include <algorithm>
#include <tuple>
#include <unordered_set>
#include <chrono>

namespace skerrow::doc {

QString NodeIdSource::next() {
    // The "n_<µs>_" part is made again only when the clock moved on.
    thread_local qint64 prefixMs = -1;
    thread_local QString prefix;
    const qint64 ms = Clock::current().nowMs();
    if (ms != prefixMs) {
        prefixMs = ms;
        prefix = QStringLiteral("n_") + QString::number(ms * 1000) + QLatin1Char('_');
    }
    // The sequence number's digits written in place: a reader makes an id per line.
    char16_t digits[20];
    int n = 0;
    for (quint64 v = quint64(seq_++);; v /= 10) {
        digits[n++] = char16_t(u'0' + v % 10);
        if (v < 10) break;
    }
    QString id(prefix.size() + n, Qt::Uninitialized);
    QChar* out = id.data();
    std::copy(prefix.constBegin(), prefix.constEnd(), out);
    for (int k = 0; k < n; ++k) out[prefix.size() + k] = QChar(digits[n - 1 - k]);
    return id;
}

QString NodeIdSource::unique(const QSet<QString>& taken) {
    QString id = next();
    while (taken.contains(id)) id = next();
    return id;
}

const json::Object* objectMember(const json::Object& o, std::string_view key) {
    const auto it = o.find(key);
    return it != o.end() && it->value().is_object() ? &it->value().get_object() : nullptr;
}

QString textMember(const json::Object& o, std::string_view key) {
    const auto it = o.find(key);
    return it != o.end() && it->value().is_string() ? json::toQString(it->value().get_string()) : QString();
}

QString blockType(const json::Object& block) { return textMember(block, "type"); }
QString blockId(const json::Object& block) { return textMember(block, "id"); }

std::shared_ptr<const json::Object> DraftResult::parsePayload(const QString& text) {
    boost::system::error_code ec;
    // Bytes of the text's length: the UTF-8 conversion holds room for three a character.
    QByteArray utf8 = utf8Bytes(text);
    json::Value v = boost::json::parse(boost::json::string_view(utf8.constData(), std::size_t(utf8.size())), ec);
    utf8 = QByteArray();
    return std::make_shared<const json::Object>(!ec && v.is_object() ? std::move(v.get_object()) : json::Object());
}

const json::Object& DraftResult::payload() const {
    if (!payload_) payload_ = parsePayload(text);
    return *payload_;
}

std::shared_ptr<const json::Object> DraftResult::sharedPayload() const {
    payload();
    return payload_;
}

void appendJsonString(QString& out, const QString& text) {
    out += QLatin1Char('"');
    bool plain = true;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == '"' || u == '\\') {
            plain = false;
            break;
        }
    }
    if (plain) {
        out += text;
        out += QLatin1Char('"');
        return;
    }
    for (QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        default:
            if (u < 0x20)
                out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
}

QString joinDraftText(qint64 updatedAtMs, const std::vector<DraftPiece>& pieces, std::vector<qsizetype>* blockAt) {
    const QString head = QStringLiteral(R"({"format":"qvnote.draft","schema_version":1,"payload_kind":"blocks_v1_sub","updated_at":)") +
                         QString::number(updatedAtMs) + QStringLiteral(R"(,"doc":{"root":[)");
    const QString middle = QStringLiteral(R"(],"blocks":{)");
    const QString tail = QStringLiteral(R"(},"inline_math":"spans"}})");
    qsizetype size = head.size() + middle.size() + tail.size();
    for (const DraftPiece& p : pieces) size += 2 * p.idLiteral->size() + p.blockText.size() + 3;
    // Written in place into a text of its final size: a 5,000-block draft is some 10,000
    // pieces, and appending them one by one cost more than copying their characters.
    QString out(size, Qt::Uninitialized);
    QChar* at = out.data();
    const auto put = [&at](QStringView piece) {
        std::copy_n(piece.data(), piece.size(), at);
        at += piece.size();
    };
    if (blockAt) blockAt->clear();
    put(head);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i) *at++ = QLatin1Char(',');
        put(*pieces[i].idLiteral);
    }
    put(middle);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i) *at++ = QLatin1Char(',');
        put(*pieces[i].idLiteral);
        *at++ = QLatin1Char(':');
        if (blockAt) blockAt->push_back(at - out.constData());
        put(pieces[i].blockText);
    }
    put(tail);
    out.truncate(at - out.constData());
    return out;
}

QString joinDraftText(qint64 updatedAtMs, const QStringList& root, const std::vector<QString>& blockTexts) {
    std::vector<QString> literals;
    literals.reserve(std::size_t(root.size()));
    for (const QString& id : root) {
        QString literal;
        appendJsonString(literal, id);
        literals.push_back(std::move(literal));
    }
    std::vector<DraftPiece> pieces;
    pieces.reserve(literals.size());
    for (std::size_t i = 0; i < literals.size(); ++i) pieces.push_back({&literals[i], QStringView(blockTexts[i])});
    return joinDraftText(updatedAtMs, pieces);
}

DraftResult buildDraft(const std::vector<json::Object>& blocks, qint64 updatedAtMs) {
    // The same text joinDraftText makes, written once as UTF-8: a draft of a million blocks
    // holds no text per block on the way.
    std::vector<const json::Object*> kept;
    kept.reserve(blocks.size());
    {
        std::unordered_set<std::string_view> seen;
        seen.reserve(blocks.size());
        for (const json::Object& b : blocks) {
            const auto it = b.find("id");
            if (it == b.end() || !it->value().is_string() || it->value().get_string().empty()) continue;
            const boost::json::string& id = it->value().get_string();
            if (seen.insert(std::string_view(id.data(), id.size())).second) kept.push_back(&b);
        }
    }
    auto appendId = [](QByteArray& out, const json::Object& b) {
        QString literal;
        appendJsonString(literal, json::toQString(b.at("id").get_string()));
        out += literal.toUtf8();
    };
    QByteArray out;
    out.reserve(qsizetype(kept.size()) * 160 + 160);
    out += R"({"format":"qvnote.draft","schema_version":1,"payload_kind":"blocks_v1_sub","updated_at":)";
    out += QByteArray::number(updatedAtMs);
    out += R"(,"doc":{"root":[)";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i) out += ',';
        appendId(out, *kept[i]);
    }
    out += R"(],"blocks":{)";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i) out += ',';
        appendId(out, *kept[i]);
        out += ':';
        const json::Value* carried = storedValueOf(*kept[i]);
        out += carried ? json::writeUtf8(*carried) : json::writeUtf8(*kept[i]);
    }
    out += R"(},"inline_math":"spans"}})";
    return DraftResult(QString::fromUtf8(out));
}

json::Object storedValueBlock(const QString& id, const json::Value& stored) {
    json::Object b;
    b["id"] = json::str(id);
    b[kStoredValueMember] = stored;
    return b;
}

const json::Value* storedValueOf(const json::Object& block) {
    if (block.size() != 2 || !block.contains("id")) return nullptr;
    return block.if_contains(kStoredValueMember);
}

QString blockJsonText(const json::Object& block) {
    const json::Value* carried = storedValueOf(block);
    return carried ? json::write(*carried) : json::write(block);
}

json::Object rawMarkdownBlock(const QString& id, const QString& markdown) {
    json::Object content;
    content["raw_kind"] = "markdown";
    content["raw"] = json::str(markdown);
    json::Object b;
    b["id"] = json::str(id);
    b["type"] = "raw";
    b["content"] = std::move(content);
    return b;
}

QString wrapMarkdownAsBlocksDraft(const QString& markdown, const std::vector<json::Object>& blocks, qint64 updatedAtMs) {
    std::vector<json::Object> all;
    all.reserve(blocks.size() + 1);
    for (const json::Object& b : blocks)
        if (blockId(b) != kRawMarkdownBlockId) all.push_back(b);
    all.push_back(rawMarkdownBlock(kRawMarkdownBlockId, markdown));
    return buildDraft(all, updatedAtMs).text;
}

QString wrapMarkdownOnlyDraft(const QString& markdown, qint64 updatedAtMs) {
    return buildDraft({rawMarkdownBlock(kMarkdownOnlyBlockId, markdown)}, updatedAtMs).text;
}

std::optional<QString> extractMarkdownFromDraft(const json::Object& draft) {
    const QString kind = textMember(draft, "payload_kind");
    if (kind == QLatin1String(kMarkdownCachePayloadKind)) {
        const auto it = draft.find("markdown");
        if (it != draft.end() && it->value().is_string()) return json::toQString(it->value().get_string());
        return std::nullopt;
    }
    if (kind != QLatin1String(kDraftPayloadKind)) return std::nullopt;
    const json::Object* doc = objectMember(draft, "doc");
    const json::Object* blocks = doc ? objectMember(*doc, "blocks") : nullptr;
    if (!blocks) return std::nullopt;
    for (const auto& member : *blocks) {
        if (!member.value().is_object()) continue;
        const json::Object& b = member.value().get_object();
        if (blockType(b) != block::raw) continue;
        const json::Object* content = objectMember(b, "content");
        if (!content || textMember(*content, "raw_kind") != QLatin1String("markdown")) continue;
        const auto raw = content->find("raw");
        if (raw != content->end() && raw->value().is_string()) return json::toQString(raw->value().get_string());
    }
    return std::nullopt;
}

namespace {

std::optional<json::Object> parseObjectQuietly(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    boost::system::error_code ec;
    // Bytes of the text's length: the UTF-8 conversion holds room for three a character.
    QByteArray utf8 = utf8Bytes(text);
    json::Value v = boost::json::parse(boost::json::string_view(utf8.constData(), std::size_t(utf8.size())), ec);
    if (ec || !v.is_object()) return std::nullopt;
    return std::move(v.get_object());
}

}  // namespace

std::optional<QString> extractMarkdownFromDraftJson(const QString& text) {
    auto map = parseObjectQuietly(text);
    if (!map) return std::nullopt;
    return extractMarkdownFromDraft(*map);
}

bool isBlocksDraft(const QString& text) {
    auto map = parseObjectQuietly(text);
    return map && textMember(*map, "payload_kind") == QLatin1String(kDraftPayloadKind);
}

bool hasStructuredBlocks(const QString& text) {
    auto map = parseObjectQuietly(text);
    if (!map || textMember(*map, "payload_kind") != QLatin1String(kDraftPayloadKind)) return false;
    const json::Object* doc = objectMember(*map, "doc");
    const json::Object* blocks = doc ? objectMember(*doc, "blocks") : nullptr;
    if (!blocks) return false;
    for (const auto& m : *blocks) {
        if (!m.value().is_object()) continue;
        const auto t = m.value().get_object().find("type");
        if (t != m.value().get_object().end() && t->value().is_string() && t->value().get_string() != "raw") return true;
    }
    return false;
}

json::Object textBlock(const QString& id, const QString& type, const FormatText& text, std::optional<json::Object> attrs,
                       bool attrsFirst, const boost::json::storage_ptr& storage) {
    json::Object b(storage);
    b.reserve(attrs ? 4 : 3);
    b.emplace("id", json::str(id, storage));
    b.emplace("type", json::str(type, storage));
    if (attrsFirst && attrs) b.emplace("attrs", std::move(*attrs));
    b.emplace("content", textToJson(text, storage));
    if (!attrsFirst && attrs) b.emplace("attrs", std::move(*attrs));
    return b;
}

namespace {

bool spanIsValid(const FormatSpan& s) {
    if (s.kind == span::bold || s.kind == span::italic || s.kind == span::underline || s.kind == span::strike ||
        s.kind == span::superscript || s.kind == span::subscript || s.kind == span::code || s.kind == span::mathInline)
        return true;
    if (s.kind == span::mathInlineNew) return !s.dataText("latex").isEmpty();
    if (s.kind == span::link) return !s.dataText("url").isEmpty();
    if (s.kind == span::wiki) return !s.dataText("target").isEmpty();
    if (s.kind == span::highlight || s.kind == span::textColor) return !s.dataText("color").isEmpty();
    if (s.kind == span::fontSize) {
        const auto it = s.data.find("scale");
        return it != s.data.end() && json::numberValue(it->value()).has_value();
    }
    return false;
}

}  // namespace

std::vector<FormatSpan> canonicalSpans(const FormatText& t, bool visibleOrder) {
    FormatText copy{t.text, t.spans};
    canonicalizeSpans(copy, visibleOrder);
    return std::move(copy.spans);
}

void canonicalizeSpans(FormatText& t, bool visibleOrder) {
    // Clamped into the text; spans whose end falls before their start dropped.
    const int length = int(t.text.size());
    std::vector<FormatSpan>& spans = t.spans;
    if (length < 1) spans.clear();
    // Each span's data becomes the one member its kind keeps; data that is already just that
    // member stays as it is.
    auto only = [](FormatSpan& s, std::string_view key, auto&& make) {
        if (s.data.size() == 1 && s.data.begin()->key() == key && make.fits(s.data.begin()->value())) return;
        json::Object data;
        data[key] = make(s);
        s.data = std::move(data);
    };
    struct Text {
        std::string_view key;
        bool fits(const json::Value& v) const { return v.is_string(); }
        json::Value operator()(const FormatSpan& s) const { return json::str(s.dataText(key)); }
    };
    struct Scale {
        bool fits(const json::Value& v) const { return v.is_double(); }
        json::Value operator()(const FormatSpan& s) const { return *json::numberValue(s.data.at("scale")); }
    };
    std::size_t kept = 0;
    for (FormatSpan& s : spans) {
        s.start = std::clamp(s.start, 0, length - 1);
        s.end = std::clamp(s.end, 0, length - 1);
        if (s.end < s.start || !spanIsValid(s)) continue;
        if (s.kind == span::mathInlineNew) {
            only(s, "latex", Text{"latex"});
            s.dataFirst = t.text[s.start] != kObjectChar;
            if (!s.dataFirst) s.end = s.start;
        } else if (s.kind == span::link) {
            only(s, "url", Text{"url"});
        } else if (s.kind == span::wiki) {
            only(s, "target", Text{"target"});
        } else if (s.kind == span::highlight || s.kind == span::textColor) {
            only(s, "color", Text{"color"});
        } else if (s.kind == span::fontSize) {
            only(s, "scale", Scale{});
        } else {
            s.data = json::Object();
        }
        if (s.data.empty()) s.dataFirst = true;
        if (&spans[kept] != &s) spans[kept] = std::move(s);
        ++kept;
    }
    spans.resize(kept);
    // Ranked once per span (the kind names are compared only here); the spans move once.
    struct Key {
        int rank, start, end;
        std::size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const FormatSpan& s = spans[i];
        keys.push_back({(visibleOrder ? visibleKindRank(s.kind) : cleanedKindRank(s.kind)) * 2 + (s.dataFirst ? 0 : 1), s.start, s.end, i});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return std::tie(a.rank, a.start, a.end, a.index) < std::tie(b.rank, b.start, b.end, b.index);
    });
    std::vector<FormatSpan> sorted;
    sorted.reserve(keys.size());
    for (const Key& k : keys) sorted.push_back(std::move(spans[k.index]));
    spans = std::move(sorted);
}

namespace {

bool isPlaceholderParagraph(const QString& text) {
    const QString t = text.trimmed();
    return (t.startsWith(QStringLiteral("正在加载文档")) || t.startsWith(QLatin1String("Loading document"))) &&
           (t.contains(QLatin1String("KB")) || t.contains(QLatin1String("blocks"))) && t.endsWith(QLatin1String("..."));
}

}  // namespace

bool keepsDollarFormulas(const json::Object& draft) {
    const json::Object* doc = objectMember(draft, "doc");
    return !doc || textMember(*doc, kInlineMathMember) != QLatin1String(kInlineMathSpans);
}

std::optional<std::vector<json::Object>> readDraftBlocks(const json::Object& draft, const DraftBlockCleaner& cleanBlock,
                                                         const MarkdownBlockReader& readMarkdown) {
    if (textMember(draft, "payload_kind") != QLatin1String(kDraftPayloadKind)) return std::nullopt;
    const json::Object* doc = objectMember(draft, "doc");
    if (!doc) return std::nullopt;
    const auto rootIt = doc->find("root");
    if (rootIt == doc->end() || !rootIt->value().is_array()) return std::nullopt;
    const json::Object* blocks = objectMember(*doc, "blocks");
    if (!blocks) return std::nullopt;
    const json::Array& root = rootIt->value().get_array();

    auto blockOf = [&](const QString& id) -> const json::Object* {
        const auto it = blocks->find(id.toStdString());
        return it != blocks->end() && it->value().is_object() ? &it->value().get_object() : nullptr;
    };

    // A draft saved while a long document was still loading holds the loading
    // paragraph next to the Markdown: the Markdown is the note.
    bool structured = false;
    for (const auto& m : *blocks) {
        if (!m.value().is_object()) continue;
        const auto t = m.value().get_object().find("type");
        if (t != m.value().get_object().end() && t->value().is_string() && t->value().get_string() != "raw") {
            structured = true;
            break;
        }
    }
    QSet<QString> skip;
    if (structured) {
        bool hasRawMarkdown = false;
        for (const auto& m : *blocks) {
            if (!m.value().is_object()) continue;
            const json::Object& b = m.value().get_object();
            const json::Object* content = objectMember(b, "content");
            if (blockType(b) == block::raw && content && textMember(*content, "raw_kind") == QLatin1String("markdown") &&
                !textMember(*content, "raw").isEmpty()) {
                hasRawMarkdown = true;
                break;
            }
        }
        if (hasRawMarkdown) {
            QStringList structuredIds;
            for (const json::Value& v : root) {
                if (!v.is_string()) continue;
                const QString id = json::toQString(v.get_string());
                const json::Object* b = blockOf(id);
                if (!b) continue;
                const auto t = b->find("type");
                if (t != b->end() && t->value().is_string() && t->value().get_string() != "raw") structuredIds << id;
            }
            if (structuredIds.size() == 1) {
                const json::Object* content = objectMember(*blockOf(structuredIds.front()), "content");
                if (content && isPlaceholderParagraph(textMember(*content, "text"))) {
                    skip.insert(structuredIds.front());
                    structured = false;
                }
            }
        }
    }

    std::vector<json::Object> out;
    out.reserve(root.size());
    QSet<QString> seen;
    for (const json::Value& v : root) {
        if (!v.is_string()) continue;
        const QString id = json::toQString(v.get_string());
        if (skip.contains(id) || seen.contains(id)) continue;
        seen.insert(id);
        const auto it = blocks->find(std::string_view(v.get_string()));
        if (it == blocks->end()) continue;
        // A value no block form has still reaches the cleaner, which keeps it as stored: left
        // out here, the next save would drop it. So does an object that a carrier could be
        // taken for once its id is added (a block of a kind holds more members).
        if (!it->value().is_object() ||
            (it->value().get_object().size() <= 2 && it->value().get_object().contains(kStoredValueMember))) {
            if (cleanBlock && !cleanBlock(id, storedValueBlock(id, it->value()), out)) return std::nullopt;
            continue;
        }
        const json::Object& b = it->value().get_object();
        const json::Object* content = objectMember(b, "content");
        if (content && blockType(b) == block::raw) {
            if (id == kRawMarkdownBlockId && structured) continue;
            const auto md = content->find("raw");
            if (textMember(*content, "raw_kind") == QLatin1String("markdown") && md != content->end() &&
                md->value().is_string()) {
                if (md->value().get_string().empty() || !readMarkdown) continue;
                for (json::Object& mb : readMarkdown(json::toQString(md->value().get_string()))) out.push_back(std::move(mb));
                continue;
            }
        }
        if (cleanBlock && !cleanBlock(id, b, out)) return std::nullopt;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace skerrow::doc
