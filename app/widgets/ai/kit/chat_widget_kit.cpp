#include "widgets/ai/kit/chat_widget_kit.h"

#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QTextDocument>

#include <cmath>

namespace skerrow {

ChatGlyphButton::ChatGlyphButton(const QString& glyph, const QString& tip, QWidget* parent, bool takeClickFocus)
    : QToolButton(parent) {
    setText(glyph);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(takeClickFocus ? Qt::StrongFocus : Qt::TabFocus);
    setTip(tip);
}

void ChatGlyphButton::setTip(const QString& tip) {
    setToolTip(tip);
    setAccessibleName(tip);
}

void ChatGlyphButton::setHandler(std::function<void()> handler) {
    disconnect(this, &QToolButton::clicked, nullptr, nullptr);
    setEnabled(bool(handler));
    if (handler) connect(this, &QToolButton::clicked, this, [handler] { handler(); });
}

namespace {

// Nothing named in a document is fetched or read: no network, no local file.
class InertDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;
    int requests = 0;

protected:
    QVariant loadResource(int, const QUrl&) override {
        ++requests;
        return {};
    }
};

}  // namespace

ChatTextView::ChatTextView(QWidget* parent) : QTextEdit(parent) {
    setDocument(new InertDocument(this));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(2);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { fitHeight(); });
}

int ChatTextView::resourceRequests() const { return static_cast<InertDocument*>(document())->requests; }

void ChatTextView::setPlainContent(const QString& text) {
    if (toPlainText() == text && !document()->isEmpty()) return;
    setPlainText(text);
    fitHeight();
}

void ChatTextView::setMarkdownContent(const QString& markdown) {
    document()->setMarkdown(markdownImagesAsAltText(markdown), QTextDocument::MarkdownDialectGitHub);
    fitHeight();
}

QSize ChatTextView::sizeHint() const {
    return {QTextEdit::sizeHint().width(), int(std::ceil(document()->size().height())) + 2};
}

void ChatTextView::resizeEvent(QResizeEvent* e) {
    QTextEdit::resizeEvent(e);
    fitHeight();
}

// The view lays the document out at its own width; the height follows the laid-out text.
void ChatTextView::fitHeight() {
    const int h = int(std::ceil(document()->size().height())) + 2 * frameWidth() + 2;
    if (h != height()) setFixedHeight(h);
}

QString markdownImagesAsAltText(const QString& markdown) {
    static const QRegularExpression image(QStringLiteral("!\\[([^\\]]*)\\]\\([^)]*\\)"));
    static const QRegularExpression refImage(QStringLiteral("!\\[([^\\]]*)\\]\\[[^\\]]*\\]"));
    static const QRegularExpression htmlImage(QStringLiteral("<img\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    QStringList lines = markdown.split(QLatin1Char('\n'));
    bool inFence = false;
    for (QString& line : lines) {
        const QString t = line.trimmed();
        if (t.startsWith(QStringLiteral("```")) || t.startsWith(QStringLiteral("~~~"))) {
            inFence = !inFence;
            continue;
        }
        if (inFence) continue;
        line.replace(image, QStringLiteral("\\1")).replace(refImage, QStringLiteral("\\1")).remove(htmlImage);
    }
    return lines.join(QLatin1Char('\n'));
}

QString chatFrameStyle(const QString& objectName, QColor background, QColor border, QColor text, int radius,
                       double borderWidth) {
    return QStringLiteral("#%1 { background: %2; border: %3px solid %4; border-radius: %5px; color: %6; }")
        .arg(objectName, ChatPalette::css(background))
        .arg(borderWidth)
        .arg(ChatPalette::css(border))
        .arg(radius)
        .arg(ChatPalette::css(text));
}

}  // namespace skerrow
