#include "models/note_id.h"

#include "utils/errors.h"

namespace skerrow {

bool isSafeNoteId(QStringView id) {
    if (id.isEmpty()) return false;
    if (id == u"." || id == u"..") return false;
    if (!id.isValidUtf16()) return false;
    for (QChar c : id) {
        const char16_t u = c.unicode();
        if (u == u'/' || u == u'\\' || u == u':') return false;
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) return false;  // NUL, C0, DEL and C1 controls
    }
    return id.toUtf8().size() <= kMaxNoteIdBytes;
}

QString printableNoteId(QStringView id) {
    constexpr int kMaxShown = 80;
    QString out;
    for (QChar c : id) {
        if (out.size() >= kMaxShown) {
            out += QStringLiteral("…");
            break;
        }
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

void requireSafeNoteId(QStringView id) {
    if (!isSafeNoteId(id)) throw ArgumentError(QStringLiteral("Invalid note id: ") + printableNoteId(id));
}

NoteId::NoteId(QString id) : id_(std::move(id)) { requireSafeNoteId(id_); }

std::optional<NoteId> NoteId::tryFrom(QStringView id) {
    if (!isSafeNoteId(id)) return std::nullopt;
    return NoteId(id.toString());
}

}  // namespace skerrow
