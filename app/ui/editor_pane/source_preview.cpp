#include "ui/editor_pane/source_preview.h"

#include "widgets/image_lightbox.h"

#include "config/s.h"
#include "models/document/resource_urls.h"
#include "platform/platform_utils.h"
#include "widgets/rich_doc_editor/typeset_math_renderer.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

namespace skerrow {

namespace {

QImage drawFormula(const QString& latex, bool display, double pixelSize, const QColor& ink, QSet<QString>& pending) {
    static const rich::TypesetMathRenderer renderer;
    const double size = display ? pixelSize * 1.15 : pixelSize * 1.08;
    // Not typeset yet: drawn as the estimate, and drawn again once the formula comes.
    if (!renderer.answer(rich::TypesetMathRenderer::cleaned(latex), display))
        pending.insert(rich::TypesetMathRenderer::keyFor(latex, display));
    const QSizeF s = renderer.size(latex, display, size);
    QImage image(QSize(std::max(1, int(std::ceil(s.width()))), std::max(1, int(std::ceil(s.height())))), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.paint(p, QPointF(0, 0), latex, display, size, ink);
    return image;
}

QImage greyBox() {
    QImage box(100, 100, QImage::Format_ARGB32_Premultiplied);
    box.fill(QColor(0xDD, 0xDD, 0xDD));
    return box;
}

}  // namespace

QVariant PreviewDocument::loadResource(int type, const QUrl& name) {
    if (type != QTextDocument::ImageResource) return {};
    const QString url = name.toString(QUrl::FullyEncoded);
    QString latex;
    bool display = false;
    if (markdown::parseFormulaImageUrl(url, &latex, &display)) return drawFormula(latex, display, fontSize, ink, pendingFormulas);
    if (const std::optional<QString> id = doc::resourceIdFromAttachmentUrl(url)) {
        if (lookup)
            if (std::optional<QImage> image = lookup(*id)) {
                // At most 800 wide unless the source gave a width of its own (the <img> width).
                if (image->width() > 800) return image->scaledToWidth(800, Qt::SmoothTransformation);
                return *image;
            }
        if (missing) missing(*id);
        return greyBox();
    }
    if (inlineData && url.startsWith(QLatin1String("data:image/"), Qt::CaseInsensitive)) {
        const QString decoded = QUrl::fromPercentEncoding(url.toLatin1());
        const qsizetype comma = decoded.indexOf(QLatin1Char(','));
        if (comma > 0 && decoded.left(comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) {
            const QImage image = QImage::fromData(QByteArray::fromBase64(decoded.mid(comma + 1).toLatin1()));
            if (!image.isNull()) return image;
        }
        return greyBox();
    }
    // Web addresses, local files, inline data in the preview and anything else are never loaded.
    return {};
}

MarkdownPreview::MarkdownPreview(QWidget* parent) : QTextBrowser(parent), doc_(new PreviewDocument(this)) {
    setObjectName(QStringLiteral("markdownPreview"));
    setAccessibleName(localized(QStringLiteral("Markdown preview"), QStringLiteral("Markdown 预览")));
    setDocument(doc_);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The note insets of the source field.
    setViewportMargins(56, 36, 42, 40);
    doc_->lookup = [this](const QString& id) -> std::optional<QImage> {
        const auto it = pictures_.constFind(id);
        if (it == pictures_.constEnd()) return std::nullopt;
        return *it;
    };
    doc_->missing = [this](const QString& id) { fetch(id); };
    connect(this, &QTextBrowser::anchorClicked, this, &MarkdownPreview::onAnchor);
    // The same text again once the formulas it drew as estimates are typeset.
    new rich::TypesetRelayout(this, [this](const QSet<QString>& keys) {
        if (!doc_->pendingFormulas.intersects(keys)) return;
        doc_->pendingFormulas.clear();
        const int scroll = verticalScrollBar()->value();
        setHtml(html_);
        verticalScrollBar()->setValue(scroll);
    });
}

void MarkdownPreview::show(const QString& source, const markdown::PreviewStyle& style, const QString& query) {
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(style.fontFamily)
                            .arg(style.fontSize)
                            .arg(style.lineHeight)
                            .arg(style.ink.name(QColor::HexArgb), query.trimmed(), source);
    if (key == key_) return;
    key_ = key;
    if (source != source_) expanded_.clear();
    source_ = source;
    query_ = query;
    style_ = style;
    render();
}

void MarkdownPreview::render() {
    doc_->ink = style_.ink;
    doc_->fontSize = style_.fontSize;
    markdown::PreviewStyle style = style_;
    style.expandedDetails = expanded_;
    html_ = markdown::renderPreviewHtml(source_, style, numbering_, query_).html;
    const int scroll = verticalScrollBar()->value();
    setHtml(html_);
    verticalScrollBar()->setValue(scroll);
    ++renders_;
}

QList<QRectF> MarkdownPreview::codeBoxes() const {
    QList<QRectF> boxes;
    QAbstractTextDocumentLayout* layout = doc_->documentLayout();
    // A box's first line carries its order; the lines after it are the unmarked preformatted
    // lines with its margins.
    bool open = false;
    double margin = 0;
    for (QTextBlock b = doc_->begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat f = b.blockFormat();
        const bool first = markdown::codeBoxOrder(b.userState()) >= 0;
        const bool more = open && b.userState() < 0 && f.nonBreakableLines() && f.leftMargin() == margin;
        if (!first && !more) {
            open = false;
            continue;
        }
        // The line's rectangle lies inside its margins; the box takes them in.
        const QRectF line = layout->blockBoundingRect(b);
        const QRectF r(line.left(), line.top() - 12, line.width() + f.leftMargin() + f.rightMargin(), line.height() + 24);
        if (more)
            boxes.back() = boxes.back().united(r);
        else
            boxes << r;
        open = true;
        margin = f.leftMargin();
    }
    // On whole pixels, so that the frame is drawn sharp.
    for (QRectF& box : boxes) box = QRectF(box.toAlignedRect());
    return boxes;
}

void MarkdownPreview::paintCodeBoxes(bool frames) {
    const QList<QRectF> boxes = codeBoxes();
    if (boxes.isEmpty()) return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    QColor ink = style_.ink;
    ink.setAlphaF(frames ? 0.15f : 0.04f);
    for (const QRectF& box : boxes) {
        if (frames) {
            p.setPen(QPen(ink, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawRoundedRect(box, 8, 8);
        }
    }
}

void MarkdownPreview::paintEvent(QPaintEvent* event) {
    // The fill under the text, the frame over it.
    paintCodeBoxes(false);
    QTextBrowser::paintEvent(event);
    paintCodeBoxes(true);
}

void MarkdownPreview::forgetPictures() {
    pictures_.clear();
    asked_.clear();
    key_.clear();
}

void MarkdownPreview::fetch(const QString& resourceId) {
    if (!load_ || asked_.contains(resourceId)) return;
    asked_.insert(resourceId);
    std::weak_ptr<bool> alive = alive_;
    auto run = [](MarkdownPreview* self, std::weak_ptr<bool> alive, LoadAttachment load, QString id) -> QCoro::Task<void> {
        std::optional<QByteArray> bytes;
        try {
            bytes = co_await load(id);
        } catch (const std::exception&) {
            bytes.reset();
        }
        if (alive.expired() || !bytes) co_return;
        QImage image;
        if (!image.loadFromData(*bytes)) co_return;
        self->pictures_.insert(id, image);
        // The same text again, now with the picture.
        const int scroll = self->verticalScrollBar()->value();
        self->setHtml(self->html_);
        self->verticalScrollBar()->setValue(scroll);
    };
    QTimer::singleShot(0, this, [this, alive, id = resourceId, run] {
        if (alive.expired()) return;
        auto t = run(this, alive, load_, id);
        Q_UNUSED(t);
    });
}

void MarkdownPreview::onAnchor(const QUrl& url) {
    const QString text = url.toString(QUrl::FullyEncoded);
    if (text.startsWith(QLatin1String("details:"))) {
        bool ok = false;
        const int index = text.mid(8).toInt(&ok);
        if (!ok || index < 0) return;
        if (!expanded_.remove(index)) expanded_.insert(index);
        render();
    } else if (text.startsWith(QLatin1String("wiki:"))) {
        emit wikiLinkActivated(QUrl::fromPercentEncoding(text.mid(5).toLatin1()));
    } else if (text.startsWith(QLatin1String("att://")) || text.startsWith(QLatin1String("attachment://"))) {
        // A picture shown here opens in the viewer; anything else goes to the pane.
        if (const std::optional<QString> id = doc::resourceIdFromAttachmentUrl(text)) {
            if (const auto it = pictures_.constFind(*id); it != pictures_.constEnd()) {
                emit pictureOpened(*id, ImageLightbox::open(*it, this));
                return;
            }
        }
        emit attachmentActivated(text);
    } else if (text.startsWith(QLatin1Char('#'))) {
        scrollToAnchor(text.mid(1));
    } else {
        safeLaunchUrl(text);
    }
}

}  // namespace skerrow
