#include "services/thumbnails/thumbnail_generator.h"

#include "core/thumbnail/thumbnail_document_renderer.h"
#include "utils/worker.h"

#include <QBuffer>
#include <QCoreApplication>
#include "utils/log.h"

#include <QImage>
#include <QThreadPool>

namespace skerrow::thumbnail {

namespace {

QString textOf(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    return it != o.end() && it->value().is_string() ? json::toQString(it->value().get_string()) : QString();
}

const json::Object* objectAt(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    return it != o.end() && it->value().is_object() ? &it->value().get_object() : nullptr;
}

std::optional<QString> trimmedText(const json::Object& o, std::string_view key) {
    const QString t = textOf(o, key).trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

QThreadPool& pool() {
    static QThreadPool* p = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(ThumbnailGenerator::kWorkers);
        made->setObjectName(QStringLiteral("thumbnails"));
        // A picture still being drawn as the application goes ends first: its text needs the
        // font database, whose use after the application stops the program.
        qAddPostRoutine([] { pool().waitForDone(); });
        return made;
    }();
    return *p;
}

QImage decode(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    QImage image;
    image.loadFromData(bytes);
    return image;
}

}  // namespace

QColor ThumbnailGenerator::parseHex(const QString& text) {
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1Char('#'))) digits.remove(0, 1);
    if (digits.size() == 6) digits.prepend(QStringLiteral("FF"));
    bool ok = false;
    const qulonglong v = digits.toULongLong(&ok, 16);
    if (!ok || digits.isEmpty()) return QColor::fromRgba(0xFFEFF3E8);
    return QColor::fromRgba(QRgb(quint32(v)));
}

QStringList ThumbnailGenerator::collectImageIds(const json::Object& primary) {
    QStringList out;
    const json::Object* doc = objectAt(primary, "doc");
    if (!doc) return out;
    auto root = doc->find("root");
    const json::Object* blocks = objectAt(*doc, "blocks");
    if (root == doc->end() || !root->value().is_array() || !blocks) return out;
    int counted = 0;
    for (const json::Value& id : root->value().get_array()) {
        if (counted >= kBlockLimit) break;
        if (!id.is_string()) continue;
        auto b = blocks->find(id.get_string());
        if (b == blocks->end() || !b->value().is_object()) continue;
        ++counted;
        const QString rid = pictureResourceOf(b->value().get_object());
        if (!rid.isEmpty() && !out.contains(rid)) out << rid;
    }
    return out;
}

std::optional<QString> ThumbnailGenerator::coverId(const json::Object& primary) {
    const json::Object* meta = objectAt(primary, "meta");
    return meta ? trimmedText(*meta, "cover_image_id") : std::nullopt;
}

QStringList ThumbnailGenerator::assignmentTagIds(const json::Object& primary) {
    QStringList out;
    const json::Object* tags = objectAt(primary, "tags");
    if (!tags) return out;
    auto a = tags->find("assignments");
    if (a == tags->end() || !a->value().is_array()) return out;
    for (const json::Value& v : a->value().get_array()) {
        if (!v.is_object()) continue;
        const QString id = textOf(v.get_object(), "tag_id");
        if (!id.isEmpty()) out << id;
    }
    return out;
}

QStringList ThumbnailGenerator::extractTags(const json::Object& primary,
                                            const std::function<std::optional<QString>(const QString&)>& nameOf) {
    QStringList out;
    for (const QString& id : assignmentTagIds(primary)) {
        QString text = id;
        try {
            if (nameOf)
                if (const std::optional<QString> name = nameOf(id); name && !name->isEmpty()) text = *name;
        } catch (const std::exception&) {
        }
        if (!out.contains(text)) out << text;
    }
    if (!out.isEmpty()) return out;
    const json::Object* meta = objectAt(primary, "meta");
    if (!meta) return out;
    auto list = meta->find("tags");
    if (list == meta->end() || !list->value().is_array()) return out;
    for (const json::Value& v : list->value().get_array()) {
        if (!v.is_string() || v.get_string().empty()) continue;
        const QString t = json::toQString(v.get_string());
        if (!out.contains(t)) out << t;
    }
    return out;
}

std::optional<ThumbnailPage> ThumbnailGenerator::buildPage(const ThumbnailSources& sources) {
    const json::Object* doc = objectAt(sources.primary, "doc");
    if (!doc) return std::nullopt;
    auto root = doc->find("root");
    const json::Object* blocks = objectAt(*doc, "blocks");
    if (root == doc->end() || !root->value().is_array() || !blocks) return std::nullopt;

    static const json::Object emptyObject;
    const json::Object* metaPtr = objectAt(sources.primary, "meta");
    const json::Object& meta = metaPtr ? *metaPtr : emptyObject;
    const json::Object* override = objectAt(meta, "style_override");
    const json::Object& own = override ? *override : emptyObject;
    auto ownText = [&](std::string_view key, const QString& fallback) {
        const QString t = textOf(own, key);
        return t.isEmpty() ? fallback : t;
    };

    ThumbnailPage page;
    const EffectiveStyle& s = sources.style;
    page.paper = parseHex(ownText("paper_color", s.paperColorHex));
    page.font = parseHex(ownText("font_color", s.fontColorHex));
    if (const QString f = textOf(own, "font_family"); !f.isEmpty()) page.fontFamily = f;
    else if (s.fontFamily && !s.fontFamily->isEmpty() && *s.fontFamily != QStringLiteral("系统默认"))
        page.fontFamily = s.fontFamily;
    page.paperStyle = ownText("paper_style", s.paperStyle);
    page.lined = s.lined;
    if (auto l = own.find("lined"); l != own.end() && l->value().is_bool()) page.lined = l->value().get_bool();
    page.lineColorHex = ownText("line_color", s.lineColorHex);
    page.lineStyle = ownText("line_style", s.lineStyle);
    page.lineHeight = s.lineHeight;
    if (auto l = own.find("line_height"); l != own.end())
        if (const std::optional<double> v = json::numberValue(l->value())) page.lineHeight = *v;

    page.title = textOf(meta, "title");
    page.subtitle = trimmedText(meta, "subtitle");
    page.authorLine = trimmedText(meta, "author_line");
    page.abstractText = trimmedText(meta, "abstract_text");
    page.headerPreset = trimmedText(meta, "header_preset_id");
    page.tags = sources.tags;
    page.root = root->value().get_array();
    page.blocks = *blocks;
    for (auto it = sources.imageBytes.constBegin(); it != sources.imageBytes.constEnd(); ++it)
        if (QImage img = decode(it.value()); !img.isNull()) page.images.insert(it.key(), std::move(img));
    if (sources.coverBytes) page.cover = decode(*sources.coverBytes);
    page.ink = sources.ink;
    for (auto it = sources.diagramPng.constBegin(); it != sources.diagramPng.constEnd(); ++it) {
        QImage img = decode(it.value());
        if (img.isNull()) log::info(QStringLiteral("Thumb"), QStringLiteral("diagram decode failed blockId=") + it.key() + QStringLiteral(": not an image"));
        else page.diagrams.insert(it.key(), std::move(img));
    }
    page.blockLimit = kBlockLimit;
    return page;
}

std::optional<QByteArray> ThumbnailGenerator::renderPng(const ThumbnailSources& sources) {
    try {
        std::optional<ThumbnailPage> page = buildPage(sources);
        if (!page) return std::nullopt;
        const QImage image = ThumbnailDocumentRenderer(std::move(*page)).render(2.0);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG") || png.isEmpty()) {
            log::info(QStringLiteral("Thumb"), QStringLiteral("capture failed: PNG encoding gave nothing"));
            return std::nullopt;
        }
        return png;
    } catch (const std::exception& e) {
        log::info(QStringLiteral("Thumb"), QStringLiteral("generate failed: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

QCoro::Task<std::optional<QByteArray>> ThumbnailGenerator::render(ThumbnailSources sources) {
    auto work = [sources = std::move(sources)] { return renderPng(sources); };
    std::optional<QByteArray> png = co_await runInPool(&pool(), std::move(work));
    co_return png;
}

}  // namespace skerrow::thumbnail
