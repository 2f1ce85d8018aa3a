#include "widgets/editor_kit/clipboard.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QTextDocumentFragment>

namespace skerrow::kit {

namespace {

const char* const kImageTypes[][2] = {
    {"image/png", "png"}, {"image/jpeg", "jpeg"}, {"image/gif", "gif"}, {"image/webp", "webp"}, {"image/bmp", "bmp"},
};

QImage decodeImage(const QByteArray& bytes, const QByteArray& format) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAllocationLimit(256);  // megabytes: a crafted header must not take the memory
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > 50'000'000) return {};
    return reader.read();
}

QString blockHtml(const Node& node, const QString& text) {
    const QString escaped = text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    const QString type = node.blockType();
    switch (node.kind()) {
    case NodeKind::listItem:
        return static_cast<const ListItemNode&>(node).listType() == ListType::ordered
                   ? QStringLiteral("<ol><li>%1</li></ol>").arg(escaped)
                   : QStringLiteral("<ul><li>%1</li></ul>").arg(escaped);
    case NodeKind::task:
        return QStringLiteral("<ul><li><input type=\"checkbox\"%1> %2</li></ul>")
            .arg(static_cast<const TaskNode&>(node).isCompleted() ? QStringLiteral(" checked") : QString(), escaped);
    case NodeKind::image: {
        const auto& img = static_cast<const ImageNode&>(node);
        return QStringLiteral("<p><img src=\"%1\" alt=\"%2\"></p>")
            .arg(img.imageUrl().toHtmlEscaped(), img.altText().toHtmlEscaped());
    }
    case NodeKind::horizontalRule: return QStringLiteral("<hr>");
    default: break;
    }
    if (type.startsWith(QStringLiteral("header")) && type.size() == 7)
        return QStringLiteral("<h%1>%2</h%1>").arg(type.right(1), escaped);
    if (type == blocktype::blockquote) return QStringLiteral("<blockquote>%1</blockquote>").arg(escaped);
    return QStringLiteral("<p>%1</p>").arg(escaped);
}

}  // namespace

ClipboardContent ClipboardReader::read(const QMimeData* mime) {
    ClipboardContent c;
    if (!mime) return c;
    if (mime->hasText()) {
        QString text = mime->text();
        if (text.size() * 2 <= maxTextBytes) c.plainText = text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    if (mime->hasHtml()) {
        const QString html = mime->html();
        if (html.size() * 2 <= maxTextBytes) c.html = html;
    }
    for (const auto& [type, format] : kImageTypes) {
        if (!mime->hasFormat(QLatin1String(type))) continue;
        const QByteArray bytes = mime->data(QLatin1String(type));
        if (bytes.isEmpty() || bytes.size() > maxImageBytes) continue;
        QImage image = decodeImage(bytes, format);
        if (image.isNull()) continue;
        c.image = image;
        c.imageBytes = bytes;
        c.imageFormat = QLatin1String(format);
        break;
    }
    if (c.image.isNull() && mime->hasImage()) {
        // A platform image without an encoded form (a screenshot tool): offer it as PNG.
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        if (!image.isNull() && qint64(image.width()) * image.height() <= 50'000'000) {
            c.image = image;
            QBuffer buffer(&c.imageBytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            c.imageFormat = QStringLiteral("png");
        }
    }
    if (mime->hasFormat(kFragmentMimeType)) {
        const QByteArray bytes = mime->data(kFragmentMimeType);
        if (bytes.size() <= maxTextBytes)
            if (auto nodes = fragmentFromJson(bytes)) c.fragment = std::move(*nodes);
    }
    if (mime->hasUrls()) {
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) c.files.push_back(url);
    }
    // A list of local files often comes with their paths as text: the files are the content.
    if (!c.files.isEmpty() && c.html.isEmpty()) c.plainText.clear();
    return c;
}

QString ClipboardReader::htmlToPlainText(const QString& html) {
    if (html.isEmpty()) return {};
    QString text = QTextDocumentFragment::fromHtml(html).toPlainText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    text.remove(kPlaceholderChar);  // inline objects of the HTML are not ours
    return text;
}

std::unique_ptr<QMimeData> ClipboardWriter::write(const ClipboardContent& content) {
    auto mime = std::make_unique<QMimeData>();
    if (!content.plainText.isEmpty()) mime->setText(content.plainText);
    if (!content.html.isEmpty()) mime->setHtml(content.html);
    if (!content.image.isNull()) {
        mime->setImageData(content.image);
        if (!content.imageBytes.isEmpty() && !content.imageFormat.isEmpty())
            mime->setData(QStringLiteral("image/") + content.imageFormat, content.imageBytes);
    }
    if (!content.files.isEmpty()) mime->setUrls(content.files);
    if (!content.fragment.empty()) mime->setData(kFragmentMimeType, fragmentToJson(content.fragment));
    return mime;
}

ClipboardContent selectionToClipboard(const Document& document, const DocumentSelection& selection) {
    ClipboardContent c;
    const auto clamped = document.clamp(selection);
    if (!clamped || clamped->isCollapsed()) return c;
    const SelectionRange range = document.ordered(*clamped);
    const int a = document.indexOf(range.start.nodeId), b = document.indexOf(range.end.nodeId);
    QStringList lines;
    QString html;
    for (int i = a; i <= b; ++i) {
        const NodePtr n = document.nodeAt(i);
        QString text;
        if (const auto* t = n->text()) {
            const int from = (i == a && range.start.isText()) ? range.start.offset() : 0;
            const int to = (i == b && range.end.isText()) ? range.end.offset() : t->length();
            text = t->substring(from, to).plainText();
        } else if (n->kind() == NodeKind::block) {
            text = static_cast<const BlockNode&>(*n).plainText();
        } else if (n->kind() == NodeKind::image) {
            text = static_cast<const ImageNode&>(*n).altText();
        } else if (n->kind() == NodeKind::horizontalRule) {
            text = QStringLiteral("---");
        }
        // A non-text block only counts when the range holds it whole.
        if (!n->hasText() && ((i == a && std::get<BlockPosition>(range.start.position).edge == BlockEdge::downstream) ||
                              (i == b && std::get<BlockPosition>(range.end.position).edge == BlockEdge::upstream)))
            continue;
        lines.push_back(text);
        html += blockHtml(*n, text);
    }
    c.plainText = lines.join(QLatin1Char('\n'));
    c.fragment = selectionToFragment(document, *clamped);
    c.html = QStringLiteral("<meta charset=\"utf-8\">") + html;
    return c;
}

}  // namespace skerrow::kit
