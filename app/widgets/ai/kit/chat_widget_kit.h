#pragma once

// Small pieces the chat's widgets share: a flat glyph button named in the accessibility tree,
// a read-only text view that sizes itself to its text and loads nothing, and the style sheet
// that draws a widget from the chat palette (the application's sheet never hides chat text).

#include "widgets/ai/kit/chat_palette.h"

#include <QTextEdit>
#include <QToolButton>
#include <functional>

namespace skerrow {

// A flat button showing glyph, named and tipped by tip. takeClickFocus false: a click leaves
// focus (and the editor's selection) where it was; Tab still reaches it.
class SKERROW_APP_API ChatGlyphButton : public QToolButton {
    Q_OBJECT
public:
    ChatGlyphButton(const QString& glyph, const QString& tip, QWidget* parent = nullptr, bool takeClickFocus = false);
    void setTip(const QString& tip);
    void setHandler(std::function<void()> handler);
};

// Selectable text that grows to its content's height. Resources (images) are never loaded.
class SKERROW_APP_API ChatTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit ChatTextView(QWidget* parent = nullptr);
    void setPlainContent(const QString& text);
    // Finished answers: Markdown with images shown as their alt text and links drawn only.
    void setMarkdownContent(const QString& markdown);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {40, 20}; }
    int resourceRequests() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void fitHeight();
};

// Images in Markdown as their alt text, fenced code left alone.
SKERROW_APP_API QString markdownImagesAsAltText(const QString& markdown);

// A style sheet for a frame named objectName: background, border and text from the palette.
SKERROW_APP_API QString chatFrameStyle(const QString& objectName, QColor background, QColor border, QColor text,
                                       int radius, double borderWidth = 1);

}  // namespace skerrow
