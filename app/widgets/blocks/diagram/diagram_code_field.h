#pragma once

// The Mermaid code field of a diagram block and of its fullscreen editor: a plain text editor
// whose colours come from the whole text at once (a string may span lines), that keeps still
// while an input method composes, indents by two spaces on Tab and Shift+Tab, keeps the line's
// indentation on Enter, and lets Ctrl+Tab and Ctrl+Shift+Tab move the focus out.

#include "utils/app_api.h"

#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <vector>

#include "core/diagram/mermaid_highlight.h"

namespace skerrow::rich {

class SKERROW_APP_API MermaidSyntaxHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit MermaidSyntaxHighlighter(QTextDocument* document);
    void setDark(bool dark);
    bool isDark() const { return dark_; }
    // While suspended every line is drawn plain; resuming colours the text again.
    void setSuspended(bool suspended);
    bool isSuspended() const { return suspended_; }

protected:
    void highlightBlock(const QString& text) override;

private:
    const std::vector<diagram::MermaidRun>& runs();
    void recheck();

    std::vector<diagram::MermaidRun> runs_;
    std::vector<diagram::MermaidRun> applied_;
    QString text_;
    bool fresh_ = false;
    bool dark_ = false;
    bool suspended_ = false;
    bool recheckQueued_ = false;
};

class SKERROW_APP_API DiagramCodeField : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr double kMinFontSize = 10;
    static constexpr double kMaxFontSize = 60;
    static constexpr double kDefaultFontSize = 13;

    explicit DiagramCodeField(QWidget* parent = nullptr);

    MermaidSyntaxHighlighter& highlighter() { return *highlighter_; }
    // The dark palette of the colours, for dark paper.
    void setDark(bool dark);
    // The text colour and the tint of the caret's line band and the gutter.
    void setInk(const QColor& ink);
    bool isComposing() const { return composing_; }

    // Replaces the whole text as one undoable edit, caret at the end.
    void replaceAll(const QString& text);

    // Line numbers beside the text and a band behind the caret's line (the fullscreen editor).
    void setLineNumbersVisible(bool visible);
    int gutterWidth() const;  // 0 without line numbers
    // Ctrl+= / Ctrl+- / Ctrl+0 and Ctrl+wheel change the font size (the fullscreen editor).
    void setFontSizeKeysEnabled(bool enabled) { fontKeys_ = enabled; }
    double codeFontSize() const { return fontSize_; }
    void setCodeFontSize(double size);

    // The gutter's width for a line count: 9 per digit plus 24, within 40 and 72.
    static int gutterWidthFor(int lineCount);

Q_SIGNALS:
    // The text changed (textChanged also comes when only the colours were laid anew).
    void codeEdited();
    // Ctrl+Enter.
    void renderRequested();
    void codeFontSizeChanged(double size);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void applyEdit(const QString& text, int start, int end);
    void updateGutter();
    void paintGutter(QPaintEvent* event);
    void updateBand();

    class Gutter;
    MermaidSyntaxHighlighter* highlighter_;
    Gutter* gutter_ = nullptr;
    QColor ink_;
    QString seenText_;
    double fontSize_ = kDefaultFontSize;
    bool composing_ = false;
    bool fontKeys_ = false;
};

}  // namespace skerrow::rich
