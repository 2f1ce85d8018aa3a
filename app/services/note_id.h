#pragma once

// Note ids arrive from outside (sync peers, the Agent API, older indexes) and
// become parts of file names ("notes/<id>.json.enc", ".trash/<id>.md",
// "history/<id>", "notes/attachments/<id>"). One rule decides which ids may
// ever be used that way; every path builder checks it again.

#include <QString>
#include <QStringView>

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

}  // namespace skerrow
