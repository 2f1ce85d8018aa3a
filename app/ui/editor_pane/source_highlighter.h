#pragma once

// The source field's styling: each block styled from its own text and the fence state of the
// block above (kept in the block state and its user data), in looks that follow the field's
// ink. Formats only: the text, the caret and the input method's pre-edit are left alone.

#include "markdown/source_styler.h"
#include "utils/app_api.h"

#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <array>

class QTextDocument;

namespace skerrow {

class SKERROW_APP_API SourceHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    explicit SourceHighlighter(QTextDocument* document, const QColor& ink = QColor(0, 0, 0));

    // Re-styles everything when the ink changes (light and dark paper take other colours).
    void setInk(const QColor& ink);
    // Styles every block now, without telling the document's listeners that its text changed
    // (a restyle is no edit: the note is not saved for it).
    void restyleAll();
    const markdown::SourcePalette& palette() const { return palette_; }
    QTextCharFormat formatFor(markdown::SourceRole role) const;
    // The fence language of an open fence at the end of a block (empty when none or closed).
    static QString fenceLanguage(const QTextBlock& block);

protected:
    void highlightBlock(const QString& text) override;

private:
    void buildFormats();

    markdown::SourcePalette palette_;
    std::array<QTextCharFormat, size_t(markdown::SourceRole::Math) + 1> formats_;
};

}  // namespace skerrow
