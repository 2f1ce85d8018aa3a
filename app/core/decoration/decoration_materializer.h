#pragma once

// Copies the picture of every user-library sticker of a decoration list into the open vault,
// named by its SHA-256, and records that hash in the decoration's "sha256", so the note shows
// the sticker on a machine whose library lacks it. The library and the vault are reached
// through the sources the caller hands over (they live in higher layers).

#include "core/decoration/decoration_data.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct MaterializeResult {
    QList<Decoration> decorations;
    bool changed = false;  // some decoration received a new "sha256"
};

struct MaterializerSources {
    // The library's index hash of a resource id: none, "" or a hash.
    std::function<QCoro::Task<std::optional<QString>>(QString resourceId)> sha256ForResourceId;
    // The plain PNG, or none.
    std::function<QCoro::Task<std::optional<QByteArray>>(QString resourceId)> readBytes;
    // Writes the vault's decoration blob; raises without an open, unlocked vault.
    std::function<QCoro::Task<void>(QString sha256Hex, QByteArray bytes)> writeDecorationBlob;
};

class DecorationMaterializer {
public:
    static QCoro::Task<MaterializeResult> materializeInsertedUserStickers(QList<Decoration> decorations, bool enabled,
                                                                          MaterializerSources sources);
    // The same, after one scan that touches neither library nor vault when nothing lacks a hash.
    static QCoro::Task<MaterializeResult> lazyBackfill(QList<Decoration> decorations, bool enabled, MaterializerSources sources);

    static bool isUserSticker(const Decoration& d) { return d.resourceId.startsWith(QLatin1String("user-")); }
    // Exactly 64 lower-case hexadecimal digits.
    static bool isValidSha256Hex(const QString& text);
    static bool needsMaterializing(const Decoration& d);
    // Log shortening: over 12 characters, the first 8 + "…(" + length + ")".
    static QString redact(const QString& text);
    // Over 120 characters, the first 120 + "…".
    static QString redactError(const QString& text);

private:
    static QCoro::Task<std::optional<QString>> materializeOne(QString resourceId, MaterializerSources sources);
};

}  // namespace skerrow
