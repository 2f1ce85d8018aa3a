#pragma once

// What QPdfWriter cannot write, added to its output as an incremental update (the original
// bytes stay as they are, new objects and a new cross-reference section follow them):
// outline entries nested by heading level, the author field, and text maps of CJK faces
// whose glyphs the face shares between an ideograph and its radical or compatibility code
// point, so that a search for the ideograph finds it, and ligatures, so that "file" is found.
// Glyphs the writer's text maps leave unnamed (it names only glyphs of the first Unicode plane,
// so an emoji drawn is not found) are named by matching their outline with a face's glyph.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace skerrow {

struct PdfOutlineItem {
    int level = 1;
    QString title;
    int page = 0;    // 0-based
    double top = 0;  // points from the page's top edge
};

struct PdfInfoFields {
    QString title;
    QString author;
    QString creator;
};

// The update appended; input that is not the writer's plain cross-reference form comes back
// unchanged (the PDF still opens, without the additions).
// `equivalents` names, for code points of those blocks, the ideograph the CJK face draws with the
// same glyph (radicals without a compatibility decomposition need it).
// `glyphFaces` are the families whose supplementary-plane glyphs unnamed glyphs are matched against.
QByteArray pdfPostPass(const QByteArray& pdf, const std::vector<PdfOutlineItem>& outline, const PdfInfoFields& info,
                       const QHash<char32_t, char32_t>& equivalents = {}, const QStringList& glyphFaces = {});
// The update alone, to append where the PDF is (a file); empty when there is nothing to add.
QByteArray pdfPostPassUpdate(const QByteArray& pdf, const std::vector<PdfOutlineItem>& outline, const PdfInfoFields& info,
                             const QHash<char32_t, char32_t>& equivalents = {}, const QStringList& glyphFaces = {});

// For each glyph of an embedded TrueType subset that `cmap` does not name, the code point of the
// first of `faces` whose glyph for a code point above U+FFFF has the same outline. Exposed for the
// tests.
QHash<uint, char32_t> nameUnnamedGlyphs(const QByteArray& cmap, const QByteArray& fontProgram, const QStringList& faces);

// `cmap` with a section naming the given glyphs added before its end.
QByteArray addGlyphNames(const QByteArray& cmap, const QHash<uint, char32_t>& names);

// A text map's targets rewritten: code points of the radical and compatibility blocks become
// their equivalent ideograph, else their compatibility decomposition (U+2F42 becomes U+6587), and
// the Latin ligatures their letters ("ﬁ" becomes "fi"). Exposed for the tests.
QByteArray repairToUnicodeMap(const QByteArray& cmap, bool* changed = nullptr,
                              const QHash<char32_t, char32_t>& equivalents = {});

}  // namespace skerrow
