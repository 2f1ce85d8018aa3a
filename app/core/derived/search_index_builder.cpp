#include "core/derived/search_index_builder.h"

#include "core/derived/search_folding.h"
#include "core/derived/search_postings.h"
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
    indexTogether(map);
}

void SearchIndexBuilder::indexTogether(SearchMap& map) {
    const std::shared_ptr<const SearchTextDictionary> dictionary = dictionaryOf(map);
    if (!dictionary) return;
    std::vector<SearchIndexEntry*> entries;
    entries.reserve(std::size_t(map.size()));
    for (auto& [id, entry] : map)
        if (entry.dictionary() == dictionary) entries.push_back(&entry);
    dictionary->setPostings(SearchPostings::build(
        quint32(entries.size()), [&](quint32 place) { return entries[place]->searchedUtf8(); }));
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i]->setPlace(quint32(i));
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

QString SearchIndexBuilder::snippetOf(const SearchIndexEntry::TextFound& found) {
    QString snippet = found.around;
    if (found.cutBefore) snippet.prepend(QLatin1String("..."));
    if (found.cutAfter) snippet.append(QLatin1String("..."));
    return snippet.simplified();
}

std::vector<SearchResult> SearchIndexBuilder::search(const SearchMap& map, const QString& query, int limit) const {
    std::vector<SearchResult> results;
    if (query.isEmpty() || limit <= 0) return results;
    const QString q = foldForSearch(query);
    const QByteArray q8 = q.toUtf8();
    const std::shared_ptr<const SearchTextDictionary> dictionary = dictionaryOf(map);
    const SearchPostings* postings = dictionary ? dictionary->postings().get() : nullptr;
    const SearchPostings::Found found = postings ? postings->find(q8) : SearchPostings::Found{};

    // Whether a text holds the query is known from the postings, or to be confirmed in the text
    // (a candidate of a longer query, a text packed since the postings were built).
    enum class Text : quint8 { no, yes, unknown };
    struct Hit {
        const QString* noteId;
        const SearchIndexEntry* entry;
        int score;
        Text text;
        SearchIndexEntry::TextFound where;  // once looked for
        bool looked = false;
    };
    std::vector<Hit> titled, textOnly;
    for (const auto& [id, entry] : map) {
        Text text = Text::unknown;
        const quint32 place = entry.place();
        if (postings && entry.dictionary() == dictionary && place < postings->count())
            text = !found.holds(place) ? Text::no : found.exact ? Text::yes : Text::unknown;
        const bool titleMatch = entry.titleHolds(q);
        if (!titleMatch && text == Text::no) continue;
        const int score = !titleMatch ? 0 : entry.titleIs(q) ? 30 : 10;
        (titleMatch ? titled : textOnly).push_back(Hit{&id, &entry, score, text, {}, false});
    }
    const qsizetype after = kSnippetContext;
    auto look = [&](Hit& h) {
        if (h.looked) return;
        h.where = h.entry->findInText(q8, q.size(), after);
        h.looked = true;
        h.text = h.where.found ? Text::yes : Text::no;
    };
    // Texts are looked at on the pool's threads as well when there is more to inflate than
    // handing it over costs (about half a millisecond of inflating).
    auto lookAll = [&](const std::vector<Hit*>& hits) {
        constexpr qsizetype kPoolFromBytes = 256 * 1024;
        qsizetype bytes = 0;
        for (const Hit* h : hits) bytes += h->looked ? 0 : h->entry->textBytes();
        if (bytes < kPoolFromBytes || hits.size() < 2) {
            for (Hit* h : hits) look(*h);
            return;
        }
        QtConcurrent::blockingMap(hits, [&](Hit* h) { look(*h); });
    };
    std::vector<Hit*> pending;
    for (Hit& h : titled)
        if (h.text == Text::unknown) pending.push_back(&h);
    lookAll(pending);
    // Titled hits come first (their text decides between their scores), then the others in map
    // order: only as many of those are looked at as the limit takes.
    for (Hit& h : titled)
        if (h.text == Text::yes) h.score += 1;
    std::stable_sort(titled.begin(), titled.end(), [](const Hit& a, const Hit& b) { return a.score > b.score; });
    const std::size_t keep = std::size_t(limit);
    std::vector<Hit*> taken;
    for (Hit& h : titled) {
        if (taken.size() >= keep) break;
        taken.push_back(&h);
    }
    for (std::size_t next = 0; taken.size() < keep && next < textOnly.size();) {
        // The next candidates, as many as are still wanted, confirmed together.
        const std::size_t end = std::min(textOnly.size(), next + std::max<std::size_t>(64, keep - taken.size()));
        pending.clear();
        for (std::size_t i = next; i < end; ++i)
            if (textOnly[i].text == Text::unknown) pending.push_back(&textOnly[i]);
        lookAll(pending);
        for (; next < end && taken.size() < keep; ++next)
            if (textOnly[next].text == Text::yes) {
                textOnly[next].score = 1;
                taken.push_back(&textOnly[next]);
            }
    }
    pending.clear();
    for (Hit* h : taken)
        if (h->text == Text::yes) pending.push_back(h);
    lookAll(pending);
    results.reserve(taken.size());
    for (const Hit* h : taken) {
        SearchResult r;
        r.noteId = *h->noteId;
        r.title = h->entry->title();
        r.score = h->score;
        r.titleMatch = h->score >= 10;
        r.contentMatch = h->text == Text::yes;
        if (r.contentMatch) r.snippet = snippetOf(h->where);
        results.push_back(std::move(r));
    }
    return results;
}

}  // namespace skerrow
