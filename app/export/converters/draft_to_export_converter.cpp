#include "export/converters/draft_to_export_converter.h"

#include <QLoggingCategory>
#include <QStringDecoder>

#include "core/editor/blocks/block_kind.h"
#include "core/editor/blocks/draft_reader.h"
#include "export/converters/text_runs.h"

namespace skerrow::exporting {

Q_LOGGING_CATEGORY(lcExport, "skerrow.export", QtWarningMsg)

namespace {

const json::Object kEmpty;

const json::Object& objectAt(const json::Object& o, std::string_view key) {
    const json::Object* found = json::optObject(o, key);
    return found ? *found : kEmpty;
}

bool present(const json::Object& o, std::string_view key) {
    const auto it = o.find(key);
    return it != o.end() && !it->value().is_null();
}

QString textOr(const json::Object& o, std::string_view key, const QString& fallback = {}) {
    return present(o, key) ? json::getString(o, key) : fallback;
}

// Copies a present member under the export key.
void copyPresent(QVariantMap& data, const char* exportKey, const json::Object& o, std::string_view key) {
    if (present(o, key)) data.insert(QLatin1String(exportKey), variantOf(o.at(key)));
}

// Strict URI component decoding: a "%" must lead two hex digits and the bytes must be UTF-8.
std::optional<QString> percentDecoded(QStringView s) {
    QByteArray bytes;
    const QByteArray utf8 = s.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            bytes.append(utf8[i]);
            continue;
        }
        if (i + 2 >= utf8.size() || !isxdigit(uchar(utf8[i + 1])) || !isxdigit(uchar(utf8[i + 2]))) return std::nullopt;
        bytes.append(char(QByteArray::fromHex(utf8.mid(i + 1, 2)).at(0)));
        i += 2;
    }
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decode(bytes);
    if (decode.hasError()) return std::nullopt;
    return out;
}

ExportTextRun runOf(const rich::BlockParts& b) { return parseTextRun(b.text()); }

QVariantMap titleMap(const doc::FormatText& t) {
    QVariantList spans;
    for (const ExportSpan& s : convertSpans(t.spans, t.text.size())) spans.append(spanToMap(s));
    return {{QStringLiteral("text"), t.text}, {QStringLiteral("spans"), spans}};
}

// Column alignments from a list (position i) or an object keyed by integer texts.
QHash<int, QString> columnAligns(const json::Object& attrs) {
    QHash<int, QString> out;
    const auto it = attrs.find("columnAligns");
    if (it == attrs.end()) return out;
    if (it->value().is_array()) {
        const json::Array& list = it->value().get_array();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].is_string() && !list[i].get_string().empty())
                out.insert(int(i), json::toQString(list[i].get_string()));
    } else if (it->value().is_object()) {
        for (const auto& member : it->value().get_object()) {
            if (!member.value().is_string()) continue;
            ExportBlock probe;
            probe.data.insert(QStringLiteral("width"),
                              QString::fromUtf8(member.key().data(), qsizetype(member.key().size())));
            if (const std::optional<int> col = probe.imageWidth())
                out.insert(*col, json::toQString(member.value().get_string()));
        }
    }
    return out;
}

ExportBlock convertTable(const rich::BlockParts& b, const ConverterHooks& hooks) {
    ExportBlock out{b.id, ExportBlockType::table, 0, std::nullopt, {}, {}};
    const QHash<int, QString> aligns = columnAligns(b.attrs);
    QList<QList<QVariantMap>> rows;
    if (const json::Array* cells = json::optArray(b.content, "cells")) {
        for (const json::Value& row : *cells) {
            if (!row.is_array()) continue;
            QList<QVariantMap> converted;
            int col = 0;
            for (const json::Value& cell : row.get_array()) {
                QVariantMap m;
                std::optional<QString> align = aligns.contains(col) ? std::optional(aligns.value(col)) : std::nullopt;
                QString text;
                QList<ExportSpan> spans;
                if (cell.is_object()) {
                    const json::Object& c = cell.get_object();
                    if (present(c, "align")) align = json::getString(c, "align");
                    const doc::FormatText stored = doc::textFromJson(&c);
                    text = stored.text;
                    spans = convertSpans(stored.spans, text.size());
                    if (spans.isEmpty() && !text.isEmpty()) {
                        if (std::optional<ExportTextRun> parsed = parseInlineMarkdown(text)) {
                            text = parsed->text;
                            spans = parsed->spans;
                        }
                    }
                    if (present(c, "resource_id")) {
                        const QString ref = json::getString(c, "resource_id");
                        const QString id = extractResourceId(ref).value_or(ref);
                        if (!id.isEmpty()) m.insert(QStringLiteral("resource_id"), id);
                    }
                }
                QVariantList spanMaps;
                for (const ExportSpan& s : spans) spanMaps.append(spanToMap(s));
                m.insert(QStringLiteral("text"), text);
                m.insert(QStringLiteral("spans"), spanMaps);
                if (align) m.insert(QStringLiteral("align"), *align);
                converted.append(m);
                ++col;
            }
            rows.append(converted);
        }
    }
    const int rowCount = int(rows.size());
    int colCount = 0;
    for (const auto& r : rows) colCount = qMax(colCount, int(r.size()));
    if (hooks.evaluateFormula && rowCount > 0 && colCount > 0) {
        const ConverterHooks::CellTextAt cellTextAt = [&rows](int r, int c) {
            if (r < 0 || r >= rows.size() || c < 0 || c >= rows[r].size()) return QString();
            return rows[r][c].value(QStringLiteral("text")).toString();
        };
        for (int r = 0; r < rowCount; ++r) {
            for (int c = 0; c < rows[r].size(); ++c) {
                const QString text = rows[r][c].value(QStringLiteral("text")).toString();
                if (!text.startsWith(u'=')) continue;
                if (std::optional<QString> result = hooks.evaluateFormula(text, cellTextAt, colCount, c, r, rowCount)) {
                    rows[r][c].insert(QStringLiteral("text"), *result);
                    rows[r][c].insert(QStringLiteral("spans"), QVariantList());
                }
            }
        }
    }
    QVariantList cellRows;
    for (const auto& r : rows) {
        QVariantList list;
        for (const QVariantMap& m : r) list.append(m);
        cellRows.append(QVariant(list));
    }
    out.data.insert(QStringLiteral("rows"), int(json::optInt(b.content, "rows").value_or(2)));
    out.data.insert(QStringLiteral("cols"), int(json::optInt(b.content, "cols").value_or(2)));
    out.data.insert(QStringLiteral("cells"), cellRows);
    copyPresent(out.data, "columnWidths", b.attrs, "columnWidths");
    copyPresent(out.data, "rowHeights", b.attrs, "rowHeights");
    copyPresent(out.data, "mergedCells", b.attrs, "mergedCells");
    return out;
}

}  // namespace

std::optional<QString> extractResourceId(const QString& value) {
    if (value.startsWith(QLatin1String("att://"))) return percentDecoded(QStringView(value).mid(6));
    if (value.startsWith(QLatin1String("attachment://"))) return percentDecoded(QStringView(value).mid(13));
    if (value.startsWith(QLatin1String("qv://asset/"))) return value.mid(11);
    return value;
}

QVariant variantOf(const json::Value& v) {
    switch (v.kind()) {
        case boost::json::kind::object: {
            QVariantMap m;
            for (const auto& member : v.get_object())
                m.insert(QString::fromUtf8(member.key().data(), qsizetype(member.key().size())),
                         variantOf(member.value()));
            return m;
        }
        case boost::json::kind::array: {
            QVariantList l;
            for (const json::Value& e : v.get_array()) l.append(variantOf(e));
            return l;
        }
        case boost::json::kind::string:
            return json::toQString(v.get_string());
        case boost::json::kind::bool_:
            return v.get_bool();
        case boost::json::kind::int64:
            return qlonglong(v.get_int64());
        case boost::json::kind::uint64:
            return qulonglong(v.get_uint64());
        case boost::json::kind::double_:
            return v.get_double();
        case boost::json::kind::null:
            return {};
    }
    return {};
}

std::optional<ExportBlock> DraftToExportConverter::convertBlock(const json::Object& block, const QString& id,
                                                                QHash<int, int>& counters,
                                                                const ConverterHooks& hooks) {
    const rich::BlockParts b(block, id);
    if (b.type.isEmpty()) return std::nullopt;
    const QString& t = b.type;
    ExportBlock out{id, ExportBlockType::paragraph, 0, std::nullopt, {}, {}};
    const auto is = [&t](const char* name) { return t == QLatin1String(name); };
    if (is("heading")) {
        const int level = int(std::clamp<std::int64_t>(json::optInt(b.attrs, "level").value_or(1), 1, 6));
        out.type = ExportBlockType::heading;
        out.level = level;
        out.data.insert(QStringLiteral("level"), level);
        out.content = runOf(b);
    } else if (is("code_block")) {
        out.type = ExportBlockType::codeBlock;
        const doc::FormatText text = b.text();
        out.content = {text.text, convertSpans(text.spans, text.text.size())};
        const QString language = textOr(b.attrs, "language");
        if (!language.isEmpty()) out.data.insert(QStringLiteral("language"), language);
    } else if (is("math_block")) {
        out.type = ExportBlockType::mathBlock;
        out.content.text = textOr(b.content, "text");
        out.data.insert(QStringLiteral("latex"), out.content.text);
    } else if (is("blockquote")) {
        out.type = ExportBlockType::blockquote;
        out.content = runOf(b);
    } else if (is("list_item")) {
        const QString listType = textOr(b.attrs, "list_type", QStringLiteral("unordered"));
        const int indent = int(json::optInt(b.attrs, "indent").value_or(0));
        out.type = ExportBlockType::listItem;
        out.level = indent;
        out.data.insert(QStringLiteral("listType"), listType);
        out.data.insert(QStringLiteral("indent"), indent);
        out.content = runOf(b);
        if (listType == QLatin1String("ordered")) {
            out.listNumber = ++counters[indent];
            for (auto it = counters.begin(); it != counters.end();)
                it = it.key() > indent ? counters.erase(it) : std::next(it);
        } else {
            for (auto it = counters.begin(); it != counters.end();)
                it = it.key() >= indent ? counters.erase(it) : std::next(it);
        }
    } else if (is("todo_item")) {
        const int indent = int(json::optInt(b.attrs, "indent").value_or(0));
        out.type = ExportBlockType::todoItem;
        out.level = indent;
        out.data.insert(QStringLiteral("checked"), json::isTrue(b.attrs, "checked"));
        out.data.insert(QStringLiteral("indent"), indent);
        out.content = runOf(b);
    } else if (is("table")) {
        return convertTable(b, hooks);
    } else if (is("image")) {
        out.type = ExportBlockType::image;
        const QString url = textOr(b.content, "url");
        const QString alt = textOr(b.content, "alt");
        QString resourceId;
        if (present(b.content, "resource_id"))
            resourceId = json::getString(b.content, "resource_id");
        else
            resourceId = extractResourceId(url).value_or(url);  // a malformed escape: left unresolved
        out.data.insert(QStringLiteral("resourceId"), resourceId);
        out.data.insert(QStringLiteral("url"), url);
        out.data.insert(QStringLiteral("alt"), alt);
        copyPresent(out.data, "width", b.attrs, "width");
        copyPresent(out.data, "align", b.attrs, "align");
        out.content.text = alt;
    } else if (is("asset")) {
        out.type = ExportBlockType::asset;
        out.data.insert(QStringLiteral("resourceId"), textOr(b.attrs, "resource_id"));
        out.data.insert(QStringLiteral("mime"), textOr(b.attrs, "mime"));
        copyPresent(out.data, "sizeBytes", b.attrs, "size_bytes");
        copyPresent(out.data, "width", b.attrs, "width");
        copyPresent(out.data, "height", b.attrs, "height");
        copyPresent(out.data, "align", b.attrs, "align");
        copyPresent(out.data, "alt", b.attrs, "alt");
        out.content = runOf(b);
    } else if (is("hr")) {
        out.type = ExportBlockType::hr;
    } else if (is("collapsible")) {
        out.type = ExportBlockType::collapsible;
        out.data.insert(QStringLiteral("expanded"), json::isTrue(b.attrs, "expanded"));
        if (const json::Object* title = json::optObject(b.content, "title"))
            out.data.insert(QStringLiteral("title"), titleMap(doc::textFromJson(title)));
        if (const json::Object* body = json::optObject(b.content, "body"))
            out.content = parseTextRun(doc::textFromJson(body));
    } else if (is("embed")) {
        out.type = ExportBlockType::embed;
        const QString target = textOr(b.attrs, "target");
        out.data.insert(QStringLiteral("target"), target);
        out.content.text = QStringLiteral("![[") + target + QStringLiteral("]]");
    } else if (is("ref_block")) {
        out.type = ExportBlockType::refBlock;
        copyPresent(out.data, "refId", b.attrs, "ref_id");
        copyPresent(out.data, "refMode", b.attrs, "ref_mode");
        copyPresent(out.data, "targetNoteId", b.attrs, "target_note_id");
        copyPresent(out.data, "targetBlockId", b.attrs, "target_block_id");
        copyPresent(out.data, "refPreview", b.attrs, "ref_preview");
        copyPresent(out.data, "targetTitle", b.attrs, "target_title");
        out.content = runOf(b);
    } else if (is("raw")) {
        out.type = ExportBlockType::raw;
        out.content.text = textOr(b.content, "raw");
        out.data.insert(QStringLiteral("raw"), out.content.text);
        out.data.insert(QStringLiteral("rawKind"), textOr(b.content, "raw_kind", QStringLiteral("markdown")));
    } else if (is("diagram")) {
        out.type = ExportBlockType::diagram;
        out.content.text = textOr(b.content, "text");
        out.data.insert(QStringLiteral("code"), out.content.text);
        out.data.insert(QStringLiteral("language"), textOr(b.attrs, "language", QStringLiteral("mermaid")));
    } else if (is("canvas")) {
        out.type = ExportBlockType::canvas;
        if (const json::Object* data = json::optObject(b.content, "canvas_data"))
            out.data.insert(QStringLiteral("canvasData"), variantOf(*data));
    } else if (is("ink_canvas")) {
        out.type = ExportBlockType::inkCanvas;
        out.data.insert(QStringLiteral("inkAttrs"), variantOf(b.attrs));
        out.data.insert(QStringLiteral("width"), int(json::optDouble(b.attrs, "width").value_or(2000)));
        out.data.insert(QStringLiteral("height"), int(json::optDouble(b.attrs, "height").value_or(1500)));
        if (present(b.attrs, "stroke_blob_id") && b.attrs.at("stroke_blob_id").is_string())
            out.data.insert(QStringLiteral("strokeBlobId"), json::getString(b.attrs, "stroke_blob_id"));
    } else {
        out.content = runOf(b);  // paragraphs and kinds the export has no form for
    }
    return out;
}

QCoro::Task<void> DraftToExportConverter::addResource(ExportDocument& doc, QString id) {
    if (doc.resources.contains(id)) co_return;
    std::optional<ResolvedResource> r = co_await resolver_.resolve(doc.noteId, id);
    if (r) doc.resources.insert(*r);
}

QCoro::Task<ExportBlock> DraftToExportConverter::rasterizeInk(ExportDocument& doc, ExportBlock block,
                                                              json::Object attrs) {
    if (!hooks_.rasterizeInk) co_return block;
    std::optional<QByteArray> blob;
    const QString blobId = block.data.value(QStringLiteral("strokeBlobId")).toString();
    if (!blobId.isEmpty()) {
        std::optional<ResolvedResource> r = co_await resolver_.resolve(doc.noteId, blobId);
        if (r) blob = r->bytes;
    }
    const std::optional<QByteArray> png = hooks_.rasterizeInk(attrs, blob);
    if (!png || png->isEmpty()) co_return block;
    const QString id = QStringLiteral("__ink__/") + block.id + QStringLiteral(".png");
    doc.resources.insert(ResolvedResource::make(id, *png, QStringLiteral("image/png"),
                                                block.data.value(QStringLiteral("width")).toInt(),
                                                block.data.value(QStringLiteral("height")).toInt()));
    ExportBlock out = block;
    out.level = 0;
    out.data.insert(QStringLiteral("resourceId"), id);
    out.data.insert(QStringLiteral("mime"), QStringLiteral("image/png"));
    co_return out;
}

QCoro::Task<ExportDocument> DraftToExportConverter::convert(json::Object draft, ExportMetadata metadata,
                                                            QString noteId) {
    ExportDocument doc;
    doc.noteId = noteId;
    doc.metadata = std::move(metadata);
    const json::Object& meta = objectAt(draft, "meta");
    qsizetype storedDecorations = 0;
    if (const json::Array* list = json::optArray(meta, "decorations")) {
        storedDecorations = qsizetype(list->size());
        for (const json::Value& d : *list)
            if (d.is_object()) doc.decorations.append(variantOf(d).toMap());
    }
    doc.editorMarginLeftPx = json::optDouble(meta, "_export_editor_margin_left_px").value_or(0);
    doc.editorMarginTopPx = json::optDouble(meta, "_export_editor_margin_top_px").value_or(0);
    doc.editorPageHeightPx = json::optDouble(meta, "_export_editor_page_h_px").value_or(0);
    qCDebug(lcExport).noquote()
        << QStringLiteral("[Export][Deco] converter input meta.decorations=%1 → out=%2 editorMargin=(%3,%4) pageH=%5")
               .arg(storedDecorations)
               .arg(doc.decorations.size())
               .arg(doc.editorMarginLeftPx)
               .arg(doc.editorMarginTopPx)
               .arg(doc.editorPageHeightPx);
    if (!json::optObject(draft, "doc")) co_return doc;

    doc::NodeIdSource ids;
    const std::optional<std::vector<json::Object>> blocks = rich::readDraftBlocks(draft, ids);
    QHash<int, int> counters;
    for (const json::Object& stored : blocks.value_or(std::vector<json::Object>{})) {
        const QString id = doc::blockId(stored);
        if (id == QLatin1String("_raw_md")) continue;
        std::optional<ExportBlock> block = convertBlock(stored, id, counters, hooks_);
        if (!block) continue;
        if (block->isInkCanvas()) {
            ExportBlock ink = co_await rasterizeInk(doc, *block, rich::BlockParts(stored).attrs);
            block = std::move(ink);
        }
        doc.blocks.append(*block);
        const ExportBlock& added = doc.blocks.constLast();
        if (const std::optional<QString> rid = added.resourceId()) co_await addResource(doc, *rid);
        if (added.type == ExportBlockType::table) {
            const auto rows = added.tableCells().value_or(QList<QList<ExportTableCell>>{});
            for (const auto& row : rows)
                for (const ExportTableCell& cell : row)
                    if (cell.resourceId) co_await addResource(doc, *cell.resourceId);
        }
    }
    if (doc.metadata.coverImageId && !doc.metadata.coverImageId->isEmpty())
        co_await addResource(doc, *doc.metadata.coverImageId);
    co_return doc;
}

}  // namespace skerrow::exporting
