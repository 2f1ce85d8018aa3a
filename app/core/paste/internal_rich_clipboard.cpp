#include "core/paste/internal_rich_clipboard.h"

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/table_node.h"
#include "core/secure_temp_manager.h"
#include "models/document/resource_urls.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace skerrow::paste {

namespace {

const QString kTag = QStringLiteral("Paste");


}  // namespace

InternalRichClipboard& InternalRichClipboard::instance() {
    static InternalRichClipboard holder;
    return holder;
}

bool InternalRichClipboard::store(quint64 capture, RichCopy copy) {
    if (capture != captures_) return false;
    copy_ = std::move(copy);
    return true;
}

bool InternalRichClipboard::matches(const QString& text) const {
    return copy_ && text.trimmed() == copy_->text.trimmed();
}

std::optional<QHash<QString, QByteArray>> InternalRichClipboard::resourceBytes(const QString& text) const {
    if (!matches(text) || copy_->resources.isEmpty()) return std::nullopt;
    return copy_->resources;
}

std::optional<std::vector<kit::NodePtr>> InternalRichClipboard::nodes(const QString& text) const {
    if (!matches(text) || copy_->nodes.empty()) return std::nullopt;
    return copy_->nodes;
}

QStringList resourceAddressesOf(const kit::Node& node) {
    QStringList out;
    auto add = [&](const QString& a) {
        const QString t = a.trimmed();
        if (!t.isEmpty() && !out.contains(t)) out << t;
    };
    if (node.kind() == kit::NodeKind::image) {
        add(static_cast<const kit::ImageNode&>(node).imageUrl());
        add(rich::metaText(node, rich::key::resourceId));
    } else if (node.kind() == kit::NodeKind::paragraph && rich::AssetBlockMeta::marks(node)) {
        add(rich::AssetBlockMeta::read(node).resourceId);
    } else if (const auto* table = dynamic_cast<const QVTableNode*>(&node)) {
        for (int r = 0; r < table->rowCount(); ++r)
            for (int c = 0; c < table->colCount(); ++c) add(table->cellImage(r, c));
    }
    return out;
}

std::vector<kit::NodePtr> relinkedForPaste(const std::vector<kit::NodePtr>& nodes, const std::function<QString()>& newId,
                                           const QHash<QString, QString>& newAddresses) {
    auto moved = [&](const QString& address) { return newAddresses.value(address.trimmed(), address); };
    QHash<QString, QString> ids;
    std::vector<kit::NodePtr> out;
    out.reserve(nodes.size());
    for (const kit::NodePtr& n : nodes) {
        if (!n) continue;
        const QString id = newId();
        ids.insert(n->id(), id);
        kit::NodePtr next = n->withId(id);
        if (!newAddresses.isEmpty()) {
            if (n->kind() == kit::NodeKind::image) {
                const auto& img = static_cast<const kit::ImageNode&>(*n);
                QVariantMap meta = img.metadata();
                if (meta.contains(rich::key::resourceId))
                    meta.insert(rich::key::resourceId, moved(meta.value(rich::key::resourceId).toString()));
                next = kit::ImageNode::create(id, moved(img.imageUrl()), img.altText(), meta);
            } else if (n->kind() == kit::NodeKind::paragraph && rich::AssetBlockMeta::marks(*n)) {
                next = next->withMetadataValue(rich::key::resourceId, moved(rich::AssetBlockMeta::read(*n).resourceId));
            } else if (const auto* table = dynamic_cast<const QVTableNode*>(n.get())) {
                QVTableNode::ImageGrid images(std::size_t(table->rowCount()));
                for (int r = 0; r < table->rowCount(); ++r)
                    for (int c = 0; c < table->colCount(); ++c) {
                        const QString image = table->cellImage(r, c);
                        images[std::size_t(r)].push_back(image.isEmpty() ? image : moved(image));
                    }
                next = QVTableNode::create(id, table->cells(), std::move(images), table->metadata());
            }
        }
        out.push_back(std::move(next));
    }
    // A caption follows its image when the image came along.
    for (kit::NodePtr& n : out) {
        const QString target = rich::metaText(*n, rich::key::captionFor);
        if (!target.isEmpty() && ids.contains(target)) n = n->withMetadataValue(rich::key::captionFor, ids.value(target));
    }
    return out;
}

QString reimportName(const QString& address) {
    QString rest;
    if (address.startsWith(QLatin1String("att://"))) rest = address.mid(6);
    else if (address.startsWith(QLatin1String("attachment://"))) rest = address.mid(13);
    else return QStringLiteral("attachment");
    const std::optional<QString> decoded = doc::decodeUriComponent(rest);
    if (!decoded || decoded->trimmed().isEmpty()) return QStringLiteral("attachment");
    return *decoded;
}

QString sanitizedFileName(const QString& name) {
    QString last = name;
    const qsizetype cut = std::max(last.lastIndexOf(QLatin1Char('/')), last.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0) last = last.mid(cut + 1);
    QString out;
    out.reserve(last.size());
    for (const QChar c : last) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) continue;
        static const QString refused = QStringLiteral(":*?\"<>|");
        out += refused.contains(c) ? QLatin1Char('_') : c;
    }
    out = out.trimmed();
    if (out.size() > 120) out = out.right(120);
    while (out.startsWith(QLatin1Char('.'))) out.remove(0, 1);
    if (out.isEmpty()) return QStringLiteral("attachment");
    return out;
}

QCoro::Task<std::optional<QString>> importCachedResourceBytes(QByteArray bytes, QString displayName,
                                                              PasteImageDownloader::ImportFile import) {
    if (!import) co_return std::nullopt;  // nowhere to stage or keep the bytes
    QString path;
    std::optional<QString> address;
    try {
        path = import.staging->createTrackedFile(sanitizedFileName(displayName));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
            throw IoError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
        file.close();
        const std::optional<QString> imported = co_await import.store(path);
        if (imported && !imported->trimmed().isEmpty()) address = imported->trimmed();
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("Failed to import cached resource: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!path.isEmpty()) {
        QFile::remove(path);
        QDir().rmdir(QFileInfo(path).absolutePath());
    }
    co_return address;
}

}  // namespace skerrow::paste
