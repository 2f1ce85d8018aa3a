#pragma once

// Note ids arrive from outside (sync peers, the Agent API, older indexes) and
// become parts of file names ("notes/<id>.json.enc", ".trash/<id>.md",
// "history/<id>", "notes/attachments/<id>"). One rule decides which ids may
// ever be used that way; every path builder checks it again.

#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <compare>
#include <cstddef>
#include <functional>
#include <optional>

namespace skerrow {

// Longest id in UTF-8 bytes: leaves room for the longest suffix in a 255-byte file name.
inline constexpr int kMaxNoteIdBytes = 200;

// True for a non-empty id without "/", "\", ":", NUL or other control
// characters, that is neither "." nor "..", is valid UTF-16 and fits kMaxNoteIdBytes.
bool isSafeNoteId(QStringView id);

// ArgumentError "Invalid note id: ..." (control characters escaped) unless isSafeNoteId.
void requireSafeNoteId(QStringView id);

// The id in printable form for messages and logs: control characters escaped, long ids cut.
QString printableNoteId(QStringView id);

// A note's identity: an id that passed the rule above. Built explicitly from text, so a file
// path or a title never passes for one by accident; what comes from outside (a path, a peer, a
// request) is checked as it becomes one.
class NoteId {
public:
    NoteId() = default;
    // ArgumentError "Invalid note id: ..." unless isSafeNoteId.
    explicit NoteId(QString id);
    // Nothing for text the rule refuses.
    static std::optional<NoteId> tryFrom(QStringView id);

    bool isEmpty() const { return id_.isEmpty(); }
    const QString& toString() const { return id_; }

    friend bool operator==(const NoteId&, const NoteId&) = default;
    friend std::strong_ordering operator<=>(const NoteId& a, const NoteId& b) {
        const int c = QString::compare(a.id_, b.id_, Qt::CaseSensitive);
        return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
    }

private:
    QString id_;
};

inline size_t qHash(const NoteId& id, size_t seed = 0) noexcept { return qHash(id.toString(), seed); }

}  // namespace skerrow

template <>
struct std::hash<skerrow::NoteId> {
    size_t operator()(const skerrow::NoteId& id) const noexcept { return qHash(id.toString()); }
};
