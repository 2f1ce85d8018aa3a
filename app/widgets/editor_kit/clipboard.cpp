#include "widgets/editor_kit/clipboard.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QTextDocumentFragment>
#include <utility>
#include <vector>

namespace skerrow::kit {

namespace {

const char* const kImageTypes[][2] = {
    {"image/png", "png"}, {"image/jpeg", "jpeg"}, {"image/gif", "gif"}, {"image/webp", "webp"}, {"image/bmp", "bmp"},
};

}  // namespace

QImage decodeImageBytes(const QByteArray& bytes, const QByteArray& format) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAllocationLimit(256);  // megabytes: a crafted header must not take the memory
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > 50'000'000) return {};
    return reader.read();
}

namespace {

bool isListBlock(const Node& node) { return node.kind() == NodeKind::listItem || node.kind() == NodeKind::task; }

bool isOrdered(const Node& node) {
    return node.kind() == NodeKind::listItem && static_cast<const ListItemNode&>(node).listType() == ListType::ordered;
}

QString escapedHtml(const QString& text) { return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")); }

QString blockHtml(const Node& node, const QString& text) {
    const QString escaped = escapedHtml(text);
    const QString type = node.blockType();
    switch (node.kind()) {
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

// A run of list items and tasks written as one list, nested by indent: an item deeper
// than the one before opens a list inside that item; a change of kind at one level
// starts a new list there. Tasks are unordered items with a checkbox.
class ListHtml {
public:
    void add(const Node& node, const QString& text) {
        const int depth = std::max(0, node.indent());
        const QString tag = isOrdered(node) ? QStringLiteral("ol") : QStringLiteral("ul");
        while (int(open_.size()) > depth + 1) closeLevel();
        if (int(open_.size()) == depth + 1) {
            if (open_.back() != tag) {
                closeLevel();
            } else {
                html_ += QStringLiteral("</li>");
            }
        }
        while (int(open_.size()) < depth + 1) {
            html_ += QLatin1Char('<') + tag + QLatin1Char('>');
            open_.push_back(tag);
            // A level skipped over holds an item without a marker, so that the deeper list sits inside an item.
            if (int(open_.size()) < depth + 1) html_ += QStringLiteral("<li style=\"list-style-type:none\">");
        }
        html_ += QStringLiteral("<li>");
        if (node.kind() == NodeKind::task)
            html_ += static_cast<const TaskNode&>(node).isCompleted() ? QStringLiteral("<input type=\"checkbox\" checked> ")
                                                                       : QStringLiteral("<input type=\"checkbox\"> ");
        html_ += escapedHtml(text);
    }
    bool isOpen() const { return !open_.empty(); }
    QString take() {
        while (!open_.empty()) closeLevel();
        return std::exchange(html_, QString());
    }

private:
    void closeLevel() {
        html_ += QStringLiteral("</li></") + open_.back() + QLatin1Char('>');
        open_.pop_back();
    }
    QString html_;
    std::vector<QString> open_;  // the list tag of each open level, outermost first
};

// The markers of list items and tasks in plain text: "- ", "1. " (numbered as the editor
// shows them, from the first copied item), "- [ ] " and "- [x] ", two spaces per indent.
class ListMarkers {
public:
    QString markerFor(const Node& node) {
        if (!isListBlock(node)) {
            counters_.clear();
            return {};
        }
        const int indent = std::max(0, node.indent());
        const QString pad(indent * 2, QLatin1Char(' '));
        if (node.kind() == NodeKind::task) {
            counters_.clear();  // the editor numbers ordered items again after a task
            return pad + (static_cast<const TaskNode&>(node).isCompleted() ? QStringLiteral("- [x] ")
                                                                            : QStringLiteral("- [ ] "));
        }
        counters_.resize(std::size_t(indent) + 1, 0);
        if (!isOrdered(node)) {
            counters_[std::size_t(indent)] = 0;
            return pad + QStringLiteral("- ");
        }
        return pad + QString::number(++counters_[std::size_t(indent)]) + QStringLiteral(". ");
    }

private:
    std::vector<int> counters_;
};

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
        QImage image = decodeImageBytes(bytes, format);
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
    // A part of one block is its text alone; whole lists carry their markers.
    const bool markers = a != b;
    QStringList lines;
    QString html;
    ListHtml list;
    ListMarkers numbering;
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
        const QString marker = numbering.markerFor(*n);
        lines.push_back(markers ? marker + text : text);
        if (isListBlock(*n)) {
            list.add(*n, text);
        } else {
            if (list.isOpen()) html += list.take();
            html += blockHtml(*n, text);
        }
    }
    if (list.isOpen()) html += list.take();
    c.plainText = lines.join(QLatin1Char('\n'));
    c.fragment = selectionToFragment(document, *clamped);
    c.html = QStringLiteral("<meta charset=\"utf-8\">") + html;
    return c;
}

}  // namespace skerrow::kit
