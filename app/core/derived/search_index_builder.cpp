#include "core/derived/search_index_builder.h"

#include "core/derived/search_folding.h"
#include "core/editor/blocks/block_kinds.h"
#include "models/canvas_data.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

namespace skerrow {

namespace {

void emitValue(QString& out, const std::optional<QString>& value) {
    if (!value || value->isEmpty()) return;
    out += *value;
    out += QLatin1Char('\n');
}

// Kinds whose words are their text (the registry's plain text of it): the others keep
// the index's own reading (a table's cells, a board's cards, a formula's source).
bool wordsAreItsText(const rich::BlockKind* kind) {
    return kind && kind != &rich::imageKind() && kind != &rich::assetKind() && kind != &rich::ruleKind() &&
           kind != &rich::canvasKind() && kind != &rich::embedKind() && kind != &rich::inkCanvasKind();
}

// The block's "text", else its words by its kind, else "content" / "text".
std::optional<QString> blockText(const json::Object& block, const json::Object* content) {
    std::optional<QString> text = json::optString(block, "text");
    if (!text && content) {
        text = json::optString(*content, "text");
        if (text && wordsAreItsText(rich::blocks::kindOf(block))) text = rich::blocks::plainTextOf(block);
    }
    return text;
}

bool isHeadingType(const QString& type) {
    return type.startsWith(QLatin1String("header")) || type == QLatin1String("heading");
}

}  // namespace

json::Object SearchResult::toJson() const {
    json::Object o;
    o["note_id"] = json::str(noteId);
    o["title"] = json::str(title);
    if (snippet) o["snippet"] = json::str(*snippet);
    o["score"] = score;
    o["title_match"] = titleMatch;
    o["content_match"] = contentMatch;
    return o;
}

SearchIndexEntry SearchIndexBuilder::buildForNote(const NoteSearchData& data) const {
    return SearchIndexEntry(data.updatedAt, data.title, extractPlainText(data.blocks),
                            extractHeadings(data.blocks));
}

SearchMap SearchIndexBuilder::buildFull(const std::vector<NoteSearchData>& records) const {
    SearchMap map;
    map.reserve(int(records.size()));
    for (const NoteSearchData& r : records) map.insert(r.noteId, buildForNote(r));
    return map;
}

void SearchIndexBuilder::updateNoteInIndex(SearchMap& map, const NoteSearchData& data) const {
    SearchIndexEntry entry = buildForNote(data);
    packLike(map, entry);
    map.insert(data.noteId, std::move(entry));
}

std::shared_ptr<const SearchTextDictionary> SearchIndexBuilder::dictionaryOf(const SearchMap& map) {
    return map.isEmpty() ? nullptr : map.begin()->second.dictionary();
}

void SearchIndexBuilder::packTogether(SearchMap& map) {
    // The pieces are read from the texts they come from, so only the sampled ones are inflated.
    const std::size_t count = std::size_t(map.size());
    const std::size_t wanted = std::size_t(SearchTextDictionary::kMaxBytes / SearchTextDictionary::kPieceBytes);
    const std::size_t stride = std::max<std::size_t>(1, count / wanted);
    std::vector<QByteArray> pieces;
    for (std::size_t i = 0; i < count; i += stride) {
        const QByteArray text = (map.begin() + std::ptrdiff_t(i))->second.plainTextUtf8();
        pieces.push_back(text.first(std::min(text.size(), SearchTextDictionary::kPieceBytes)));
    }
    std::vector<QByteArrayView> views(pieces.begin(), pieces.end());
    SearchTextPacker packer(SearchTextDictionary::sample(views), SearchTextPacker::Keep::inDictionary);
    if (!packer.dictionary()) return;
    for (auto& [id, entry] : map) entry.repack(packer);
}

void SearchIndexBuilder::packLike(const SearchMap& map, SearchIndexEntry& entry) {
    std::shared_ptr<const SearchTextDictionary> dictionary = dictionaryOf(map);
    if (!dictionary || dictionary == entry.dictionary()) return;
    SearchTextPacker packer(std::move(dictionary));
    entry.repack(packer);
}

QString SearchIndexBuilder::extractPlainText(const BlockList& blocks) {
    QString out;
    for (const json::Object* block : blocks) {
        const QString type = json::stringOr(*block, "type", {});
        const json::Object* content = json::optObject(*block, "content");
        const std::optional<QString> text = blockText(*block, content);
        const json::Object* attrs = json::optObject(*block, "attrs");

        if (type == QLatin1String("hr") || type == QLatin1String("image") || type == QLatin1String("asset")) continue;
        if (type == QLatin1String("canvas")) {
            if (content) json::optObject(*content, "canvas_data");  // a board of another type is an error
            const json::Object* data = rich::CanvasMeta::dataOf(*block);
            if (!data) continue;
            const CanvasData canvas = CanvasData::tryFromJson(*data);
            for (const CanvasNode& node : canvas.nodes) {
                emitValue(out, node.text);
                emitValue(out, node.label);
                emitValue(out, node.targetTitle);
            }
            for (const CanvasEdge& edge : canvas.edges) emitValue(out, edge.label);
            continue;
        }

        emitValue(out, text);
        if ((type == QLatin1String("code") || type == QLatin1String("code_block")) && !text && attrs)
            emitValue(out, json::optString(*attrs, "code"));
        if (type == QLatin1String("math_block")) {
            std::optional<QString> latex = content ? json::optString(*content, "latex") : std::nullopt;
            if (!latex && attrs) latex = json::optString(*attrs, "latex");
            emitValue(out, latex);
        }
        if (type == QLatin1String("table")) {
            if (attrs) extractTableText(*attrs, out);
            if (content) extractTableText(*content, out);
        }
        if (json::optArray(*block, "children")) {
            out += extractPlainText(indexdoc::children(*block));
            out += QLatin1Char('\n');
        }
    }
    return out.trimmed();
}

void SearchIndexBuilder::extractTableText(const json::Object& table, QString& out) {
    auto rows = table.find("rows");
    if (rows == table.end() || !rows->value().is_array()) return;
    for (const json::Value& row : rows->value().get_array()) {
        if (!row.is_object()) continue;
        auto cells = row.get_object().find("cells");
        if (cells == row.get_object().end() || !cells->value().is_array()) continue;
        for (const json::Value& cell : cells->value().get_array()) {
            if (!cell.is_object()) continue;
            const std::optional<QString> text = json::optString(cell.get_object(), "text");
            if (!text || text->isEmpty()) continue;
            out += *text;
            out += QLatin1Char(' ');
        }
    }
}

QStringList SearchIndexBuilder::extractHeadings(const BlockList& blocks) {
    QStringList out;
    for (const json::Object* block : blocks) {
        const QString type = json::stringOr(*block, "type", {});
        if (isHeadingType(type)) {
            const std::optional<QString> text = blockText(*block, json::optObject(*block, "content"));
            if (text && !text->isEmpty()) out << *text;
        }
        if (json::optArray(*block, "children")) out << extractHeadings(indexdoc::children(*block));
    }
    return out;
}

QString SearchIndexBuilder::extractSnippet(const QString& text, qsizetype pos, qsizetype length) {
    const qsizetype start = std::clamp<qsizetype>(pos - kSnippetContext, 0, text.size());
    const qsizetype end = std::clamp<qsizetype>(pos + length + kSnippetContext, 0, text.size());
    QString snippet = text.mid(start, end - start);
    if (start > 0) snippet.prepend(QLatin1String("..."));
    if (end < text.size()) snippet.append(QLatin1String("..."));
    return snippet.simplified();
}

std::vector<SearchResult> SearchIndexBuilder::search(const SearchMap& map, const QString& query, int limit) const {
    std::vector<SearchResult> results;
    if (query.isEmpty() || limit <= 0) return results;
    const QString q = foldForSearch(query);
    const QByteArray q8 = q.toUtf8();

    struct Hit {
        const QString* noteId;
        const SearchIndexEntry* entry;
        qsizetype textByte;  // where the folded text's UTF-8 holds the query; -1 for none
        int score;
    };
    // The texts are held deflated: slices of the map are inflated and searched on the pool's
    // threads and this one, then their hits taken in the map's order.
    const std::size_t count = std::size_t(map.size());
    constexpr std::size_t kSlice = 512;
    std::vector<std::vector<Hit>> found((count + kSlice - 1) / kSlice);
    std::vector<std::size_t> slices(found.size());
    for (std::size_t i = 0; i < slices.size(); ++i) slices[i] = i;
    QtConcurrent::blockingMap(slices, [&](std::size_t slice) {
        const auto from = map.begin() + std::ptrdiff_t(slice * kSlice);
        const auto to = map.begin() + std::ptrdiff_t(std::min(count, (slice + 1) * kSlice));
        for (auto it = from; it != to; ++it) {
            const SearchIndexEntry& entry = it->second;
            const bool titleMatch = entry.titleHolds(q);
            const qsizetype textByte = entry.findFoldedUtf8(q8);
            if (!titleMatch && textByte < 0) continue;
            int score = titleMatch ? 10 : 0;
            if (textByte >= 0) score += 1;
            if (entry.titleIs(q)) score += 20;
            found[slice].push_back(Hit{&it->first, &entry, textByte, score});
        }
    });
    std::vector<Hit> hits;
    for (std::vector<Hit>& part : found) hits.insert(hits.end(), part.begin(), part.end());
    // Snippets only for the hits returned.
    const std::size_t keep = std::min(hits.size(), std::size_t(limit));
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.score > b.score; });
    results.reserve(keep);
    for (std::size_t i = 0; i < keep; ++i) {
        const Hit& h = hits[i];
        SearchResult r;
        r.noteId = *h.noteId;
        r.title = h.entry->title();
        r.score = h.score;
        r.titleMatch = h.score >= 10;
        r.contentMatch = h.textByte >= 0;
        if (r.contentMatch) {
            // Folding keeps the UTF-16 length, so the folded prefix's length is the place in the text.
            const qsizetype textPos = h.entry->textPosOfFoldedByte(h.textByte);
            r.snippet = extractSnippet(h.entry->plainText(), textPos, q.size());
        }
        results.push_back(std::move(r));
    }
    return results;
}

}  // namespace skerrow
