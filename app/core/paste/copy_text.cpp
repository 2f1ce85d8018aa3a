#include "core/paste/copy_text.h"

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/note_header_footer.h"
#include "core/editor/model/fragment.h"
#include "models/document/resource_urls.h"

#include <QUrl>

namespace skerrow::paste {

namespace {

constexpr QChar kZeroWidthSpace(0x200B);

QString withoutZws(QString text) { return text.remove(kZeroWidthSpace); }

bool isAssetWithAddress(const kit::Node& node) {
    return node.kind() == kit::NodeKind::paragraph && rich::AssetBlockMeta::marks(node) &&
           !rich::AssetBlockMeta::read(node).resourceId.trimmed().isEmpty();
}

// The clipboard address of an image or attachment card; nothing for other nodes.
std::optional<QString> resourcePiece(const kit::Node& node) {
    if (node.kind() == kit::NodeKind::image) {
        const auto& img = static_cast<const kit::ImageNode&>(node);
        const QString url = img.imageUrl().trimmed();
        if (url.isEmpty()) return QString();
        QString name = img.altText().trimmed();
        if (name.isEmpty()) name = displayNameFromUrl(url);
        return encodeInternalResourceClipboardText(name, url).value_or(QString());
    }
    if (isAssetWithAddress(node)) {
        const QString url = rich::AssetBlockMeta::read(node).resourceId.trimmed();
        QString name = withoutZws(node.text()->plainText()).trimmed();
        if (name.isEmpty()) name = displayNameFromUrl(url);
        return encodeInternalResourceClipboardText(name, url).value_or(QString());
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> encodeInternalResourceClipboardText(const QString& displayName, const QString& url) {
    const QString u = url.trimmed();
    if (u.isEmpty()) return std::nullopt;
    const QString name = displayName.trimmed();
    if (name.isEmpty()) return u;
    if (u.startsWith(QLatin1String("att://")) || u.startsWith(QLatin1String("attachment://")))
        return u + QStringLiteral("@@") + doc::encodeUriComponent(name);
    return u;
}

QString displayNameFromUrl(const QString& url) {
    const QUrl parsed(url.trimmed());
    if (!parsed.isValid()) return {};
    const QString path = parsed.path();
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!segments.isEmpty()) return segments.last();
    return parsed.host(QUrl::FullyDecoded);
}

std::optional<QString> plainTextFromSelection(const kit::Document& document, const kit::DocumentSelection& selection) {
    if (document.indexOf(selection.base.nodeId) < 0 || document.indexOf(selection.extent.nodeId) < 0) return std::nullopt;
    const kit::SelectionRange range = document.ordered(selection);
    const int a = document.indexOf(range.start.nodeId), b = document.indexOf(range.end.nodeId);
    auto cut = [](const QString& text, int from, int to) {
        from = std::clamp(from, 0, int(text.size()));
        to = std::clamp(to, from, int(text.size()));
        return text.mid(from, to - from);
    };
    QString out;
    if (a == b) {
        const kit::NodePtr n = document.nodeAt(a);
        if (const auto piece = resourcePiece(*n)) return piece->isEmpty() ? std::nullopt : std::optional<QString>(*piece);
        if (!n->hasText() || isNoteHeaderOrFooter(*n)) return std::nullopt;
        const QString text = n->text()->plainText();
        if (range.start.isText() && range.end.isText()) {
            const int lo = std::min(range.start.offset(), range.end.offset());
            const int hi = std::max(range.start.offset(), range.end.offset());
            out = cut(text, lo, hi);
        } else {
            out = text;
        }
        out = withoutZws(out);
        return out.isEmpty() ? std::nullopt : std::optional<QString>(out);
    }
    bool written = false;
    for (int i = a; i <= b; ++i) {
        const kit::NodePtr n = document.nodeAt(i);
        if (isNoteHeaderOrFooter(*n)) continue;
        QString piece;
        bool always = false;
        if (const auto r = resourcePiece(*n)) {
            piece = *r;
        } else if (n->hasText()) {
            const QString text = n->text()->plainText();
            const int from = (i == a && range.start.isText()) ? range.start.offset() : 0;
            const int to = (i == b && range.end.isText()) ? range.end.offset() : int(text.size());
            piece = cut(text, from, to);
            always = true;
        }
        piece = withoutZws(piece);
        if (!always && piece.isEmpty()) continue;
        if (written) out += QLatin1Char('\n');
        out += piece;
        written = written || !out.isEmpty();
    }
    while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
    return out.isEmpty() ? std::nullopt : std::optional<QString>(out);
}

std::vector<kit::NodePtr> nodesForCopy(const kit::Document& document, const kit::DocumentSelection& selection) {
    std::vector<kit::NodePtr> out = kit::selectionToFragment(document, selection);
    std::erase_if(out, [](const kit::NodePtr& n) { return !n || isNoteHeaderOrFooter(*n); });
    return out;
}

}  // namespace skerrow::paste
