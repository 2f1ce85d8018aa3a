#include "core/derived/search_folding.h"

#include <QChar>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace skerrow {

namespace {

// The lower-case form of one code point that keeps its UTF-16 length.
char32_t foldCodePoint(char32_t c) {
    const char32_t simple = QChar::toLower(c);
    if (simple != c) return QChar::requiresSurrogates(simple) == QChar::requiresSurrogates(c) ? simple : c;
    if (!QChar::isUpper(c) && !QChar::isTitleCase(c)) return c;
    // Qt leaves letters with a special (multi-character) lower case alone in its simple
    // mapping; their full lower case begins with the letter we want (U+0130 gives "i").
    const QString full = QString::fromUcs4(&c, 1).toLower();
    if (full.isEmpty()) return c;
    char32_t first = full.at(0).unicode();
    if (full.at(0).isHighSurrogate() && full.size() > 1) first = QChar::surrogateToUcs4(full.at(0), full.at(1));
    return QChar::requiresSurrogates(first) == QChar::requiresSurrogates(c) ? first : c;
}

}  // namespace

QString foldForSearch(const QString& text) {
    const qsizetype n = text.size();
    const char16_t* src = reinterpret_cast<const char16_t*>(text.utf16());
    qsizetype i = 0;
    // Skip the prefix that folding leaves unchanged (most text is lower case already).
    for (; i < n; ++i) {
        const char16_t c = src[i];
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z') break;
            continue;
        }
        if (QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(src[i + 1])) {
                const char32_t cp = QChar::surrogateToUcs4(c, src[i + 1]);
                if (foldCodePoint(cp) != cp) break;
                ++i;
            }
            continue;
        }
        if (foldCodePoint(c) != c) break;
    }
    if (i == n) return text;

    QString out = text;
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    for (; i < n; ++i) {
        const char16_t c = dst[i];
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z') dst[i] = char16_t(c + 32);
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(dst[i + 1])) {
            const char32_t folded = foldCodePoint(QChar::surrogateToUcs4(c, dst[i + 1]));
            dst[i] = QChar::highSurrogate(folded);
            dst[i + 1] = QChar::lowSurrogate(folded);
            ++i;
            continue;
        }
        if (!QChar::isSurrogate(c)) dst[i] = char16_t(foldCodePoint(c));
    }
    return out;
}

qsizetype findFolded(QStringView haystack, QStringView needle) {
    const qsizetype n = haystack.size();
    const qsizetype m = needle.size();
    if (m == 0) return 0;
    if (m > n) return -1;
    const char16_t* h = haystack.utf16();
    const char16_t* q = needle.utf16();
    const qsizetype last = n - m;  // last possible start
    qsizetype i = 0;
#if defined(__SSE2__)
    // Compare the needle's first and last unit at eight starts at once; only starts where
    // both agree are compared in full.
    if (m > 1) {
        const __m128i first = _mm_set1_epi16(short(q[0]));
        const __m128i lastUnit = _mm_set1_epi16(short(q[m - 1]));
        for (; i + 7 <= last; i += 8) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + m - 1));
            unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, lastUnit))));
            while (mask) {
                const int bit = __builtin_ctz(mask);
                const qsizetype pos = i + bit / 2;
                if (std::char_traits<char16_t>::compare(h + pos + 1, q + 1, std::size_t(m - 2)) == 0) return pos;
                mask &= ~(3u << bit);
            }
        }
    }
#endif
    for (; i <= last; ++i)
        if (h[i] == q[0] && h[i + m - 1] == q[m - 1] &&
            std::char_traits<char16_t>::compare(h + i + 1, q + 1, std::size_t(m > 1 ? m - 2 : 0)) == 0)
            return i;
    return -1;
}

namespace {

inline unsigned char asciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

bool equalIgnoringAsciiCase(const unsigned char* h, const unsigned char* q, qsizetype m) {
    for (qsizetype k = 0; k < m; ++k)
        if (asciiLower(h[k]) != q[k]) return false;
    return true;
}

}  // namespace

namespace {

char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

}  // namespace

qsizetype findIgnoringAsciiCase(QStringView haystack, QStringView needle) {
    const qsizetype n = haystack.size();
    const qsizetype m = needle.size();
    if (m == 0) return 0;
    const char16_t* h = haystack.utf16();
    const char16_t* q = needle.utf16();
    for (qsizetype i = 0; i + m <= n; ++i) {
        qsizetype k = 0;
        while (k < m && asciiLower(h[i + k]) == q[k]) ++k;
        if (k == m) return i;
    }
    return -1;
}

bool equalsIgnoringAsciiCase(QStringView text, QStringView needle) {
    return text.size() == needle.size() && findIgnoringAsciiCase(text, needle) == 0;
}

qsizetype findIgnoringAsciiCase(QByteArrayView haystack, QByteArrayView needle) {
    const qsizetype n = haystack.size();
    const qsizetype m = needle.size();
    if (m == 0) return 0;
    if (m > n) return -1;
    const auto* h = reinterpret_cast<const unsigned char*>(haystack.data());
    const auto* q = reinterpret_cast<const unsigned char*>(needle.data());
    const qsizetype last = n - m;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Bytes with 0x20 set compare as themselves; A to Z gain it. A start is looked at in full
    // only where the needle's first and last byte agree so (other bytes may agree by chance).
    const bool firstLetter = q[0] >= 'a' && q[0] <= 'z';
    const bool lastLetter = q[m - 1] >= 'a' && q[m - 1] <= 'z';
    const __m128i first = _mm_set1_epi8(char(q[0]));
    const __m128i lastByte = _mm_set1_epi8(char(q[m - 1]));
    const __m128i firstOr = _mm_set1_epi8(firstLetter ? 0x20 : 0);
    const __m128i lastOr = _mm_set1_epi8(lastLetter ? 0x20 : 0);
    for (; i + 15 <= last; i += 16) {
        const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i)), firstOr);
        const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + m - 1)), lastOr);
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, lastByte))));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            if (equalIgnoringAsciiCase(h + i + bit, q, m)) return i + bit;
            mask &= mask - 1;
        }
    }
#endif
    for (; i <= last; ++i)
        if (asciiLower(h[i]) == q[0] && equalIgnoringAsciiCase(h + i, q, m)) return i;
    return -1;
}

}  // namespace skerrow
