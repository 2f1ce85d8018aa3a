#include "ui/editor_pane/source_highlighter.h"

#include <QFontDatabase>
#include <QHash>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextBlockUserData>
#include <QTextDocument>

namespace skerrow {

namespace {

// Block states: 0 when no fence is open after the block; otherwise odd, with the language's hash
// above the low bit, so that a changed language re-styles the blocks below like a changed flag.
constexpr int kClosed = 0;
bool isOpen(int state) { return state > 0 && (state & 1); }
int openState(const QString& language) { return int(((qHash(language) & 0x3FFFFFFFu) << 1) | 1u); }

struct FenceData : QTextBlockUserData {
    QString language;
};

}  // namespace

SourceHighlighter::SourceHighlighter(QTextDocument* document, const QColor& ink)
    : QSyntaxHighlighter(document), palette_(ink) {
    buildFormats();
    restyleAll();  // also drops the pass the base class would run in a later turn
}

void SourceHighlighter::restyleAll() {
    if (!document()) return;
    const QSignalBlocker quiet(document());
    rehighlight();
}

void SourceHighlighter::setInk(const QColor& ink) {
    if (ink.rgba() == palette_.ink().rgba()) return;
    palette_ = markdown::SourcePalette(ink);
    buildFormats();
    restyleAll();
}

QTextCharFormat SourceHighlighter::formatFor(markdown::SourceRole role) const { return formats_[size_t(role)]; }

QString SourceHighlighter::fenceLanguage(const QTextBlock& block) {
    if (!isOpen(block.userState())) return {};
    const auto* data = dynamic_cast<const FenceData*>(block.userData());
    return data ? data->language : QString();
}

void SourceHighlighter::buildFormats() {
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (size_t i = 0; i < formats_.size(); ++i) {
        const markdown::SourceLook look = palette_.look(markdown::SourceRole(i));
        QTextCharFormat f;
        if (look.color.isValid()) f.setForeground(look.color);
        if (look.weight > 0) f.setFontWeight(look.weight);
        if (look.italic) f.setFontItalic(true);
        if (look.strike) f.setFontStrikeOut(true);
        if (look.underline) {
            f.setFontUnderline(true);
            f.setUnderlineColor(look.underlineColor);
        }
        if (look.monospace) f.setFontFamilies({mono.family(), QStringLiteral("monospace")});
        if (look.background.isValid()) f.setBackground(look.background);
        if (look.letterSpacing > 0) f.setFontLetterSpacing(look.letterSpacing);
        if (look.letterSpacing > 0) f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        formats_[i] = f;
    }
}

void SourceHighlighter::highlightBlock(const QString& text) {
    markdown::SourceFenceState state;
    const QTextBlock previous = currentBlock().previous();
    if (previous.isValid() && isOpen(previous.userState())) {
        state.open = true;
        state.language = fenceLanguage(previous);
    }
    for (const markdown::SourceStyleRange& r : markdown::styleMarkdownSource(text, state))
        setFormat(r.start, r.end - r.start, formats_[size_t(r.role)]);
    if (state.open) {
        auto* data = new FenceData;
        data->language = state.language;
        setCurrentBlockUserData(data);
    } else {
        setCurrentBlockUserData(nullptr);
    }
    setCurrentBlockState(state.open ? openState(state.language) : kClosed);
}

}  // namespace skerrow
