#pragma once

// The formatting commands of the Markdown source field as pure text transformations: an
// editing value in, a new editing value out. No state, no clipboard, no widgets. Offsets count
// UTF-16 code units; a line is the text between two line feeds.

#include "utils/app_api.h"

#include <QRegularExpression>
#include <QString>
#include <utility>
#include <vector>

namespace skerrow::markdown {

struct MdValue {
    QString text;
    int base = -1;    // where the selection was started
    int extent = -1;  // where it ends
    int composeStart = -1;
    int composeEnd = -1;

    MdValue() = default;
    MdValue(QString t, int b, int e) : text(std::move(t)), base(b), extent(e) {}
    MdValue(QString t, int caret) : text(std::move(t)), base(caret), extent(caret) {}

    int start() const { return std::min(base, extent); }
    int end() const { return std::max(base, extent); }
    bool collapsed() const { return base == extent; }
    // A negative end means the field has no selection.
    bool valid() const { return start() >= 0 && end() >= 0; }
    bool operator==(const MdValue&) const = default;
};

enum class MdUiLanguage { english, chinese };

class SKERROW_APP_API MdActions {
public:
    static MdValue wrapOrUnwrap(const MdValue& v, const QString& left, const QString& right);
    static MdValue toggleBold(const MdValue& v) { return wrapOrUnwrap(v, QStringLiteral("**"), QStringLiteral("**")); }
    static MdValue toggleItalic(const MdValue& v) { return wrapOrUnwrap(v, QStringLiteral("*"), QStringLiteral("*")); }
    static MdValue toggleStrike(const MdValue& v) { return wrapOrUnwrap(v, QStringLiteral("~~"), QStringLiteral("~~")); }
    static MdValue toggleUnderline(const MdValue& v) {
        return wrapOrUnwrap(v, QStringLiteral("<u>"), QStringLiteral("</u>"));
    }
    static MdValue toggleCodeInline(const MdValue& v) { return wrapOrUnwrap(v, QStringLiteral("`"), QStringLiteral("`")); }
    static MdValue toggleSuperscript(const MdValue& v) {
        return wrapOrUnwrap(v, QStringLiteral("<sup>"), QStringLiteral("</sup>"));
    }
    static MdValue toggleSubscript(const MdValue& v) {
        return wrapOrUnwrap(v, QStringLiteral("<sub>"), QStringLiteral("</sub>"));
    }
    static MdValue toggleQuote(const MdValue& v);
    static MdValue toggleBullet(const MdValue& v);
    static MdValue toggleOrdered(const MdValue& v);
    static MdValue toggleTaskSmart(const MdValue& v);
    static MdValue insertFence(const MdValue& v);
    // 0: normal text; 1 to 6: that heading level (choosing the level all lines have undoes it).
    static MdValue setHeading(const MdValue& v, int level);
    static MdValue toggleFold(const MdValue& v, MdUiLanguage language);
    static MdValue indent(const MdValue& v);
    static MdValue outdent(const MdValue& v);
    // Replaces the selection with text and puts the caret after it (the pane's insert at cursor).
    static MdValue insertText(const MdValue& v, const QString& text);

    // Tables inserted from the table dialog, in both modes, stay within these.
    static constexpr int kMaxTableRows = 200;
    static constexpr int kMaxTableColumns = 50;
    // A line feed, the header row, the delimiter row and rows lines of cells, each line ending
    // in a line feed ("Header"/"Content" or "标题"/"内容").
    static QString tableSkeleton(int rows, int columns, MdUiLanguage language);
    // The Markdown line of an imported file: a picture (400 wide, left), a video, an audio
    // file or any other file, by the extension of its name.
    static QString resourceLine(const QString& name, const QString& url);

    // The link dialog's answer as Markdown: "[[target]]" (or "[[target|text]]") for a note,
    // "[text](target)" for an address, written as the note's writer writes link spans so that
    // the reader reads the same link back. Empty when the target is blank.
    static QString linkMarkdown(bool wiki, const QString& target, const QString& text);
    // Replaces start..end (clamped to the text) with text and puts the caret after it.
    static MdValue replaceRange(const MdValue& v, int start, int end, const QString& text);

    // The action of a format word ("bold", "italic", "strike", ...); false for an unknown word.
    static bool byCommandWord(const QString& word, const MdValue& v, MdValue* out, MdUiLanguage language);

private:
    struct Range {
        int start;
        int end;
    };
    static std::pair<Range, QString> expandToFullLines(const QString& text, int start, int end);
    static Range expandToWord(const QString& text, int offset);
    static MdValue replace(const QString& text, int start, int end, const QString& with, int newBase, int newExtent);
    static MdValue replaceCaret(const QString& text, int start, int end, const QString& with, int caretOffsetFromStart);
    static QString slice(const QString& text, int start, int end);
    static MdValue toggleLinePrefix(const MdValue& v, const QString& prefix, const QRegularExpression& matchRe,
                                    const std::vector<QRegularExpression>& cleanRes);
};

}  // namespace skerrow::markdown
