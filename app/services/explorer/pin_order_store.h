#pragma once

// The order of pinned notes in one vault: "pin_order.json" in the vault folder,
// note file path -> pin number, smaller first. Numbers are never renumbered
// (unpinning leaves a gap). Every save replaces the file atomically; saves of
// one file go through one queue, and a save that finds a newer one queued
// behind it leaves the writing to that one, so the newest order always wins.

#include "models/note_id.h"
#include "utils/ordered_map.h"

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow::explorer {

class PinOrderStore {
public:
    static inline const QString kFileName = QStringLiteral("pin_order.json");

    // The vault folder whose file this is; none while no vault is open.
    void setVaultDir(std::optional<QString> vaultDir);
    std::optional<QString> file() const;

    // Replaces the order by the file's; a missing, unreadable or malformed file (not an
    // object, a value that is not a number) gives an empty order. Never raises.
    void load();
    // Writes the order; failures are logged, never raised. Completes once this order, or a
    // newer one, is on disk (or failed).
    QCoro::Task<void> save();

    std::optional<qint64> number(const NoteId& id) const;
    // 0 when empty, else the largest number plus 1.
    qint64 nextIndex() const;
    // The toggle's bookkeeping: an unpinned note loses its number; a pinned one without a
    // number gets the next. True when the order changed (then it should be saved). Nothing
    // changes while no vault is open.
    bool setPinned(const NoteId& id, bool pinned);
    // The same by the file's key of the note (its nominal path).
    std::optional<qint64> number(const QString& key) const;
    bool setPinned(const QString& key, bool pinned);

    const OrderedMap<qint64>& order() const { return order_; }
    // The file's text: the object with an indentation of two blanks.
    QByteArray encode() const;

private:
    // The file names a note by its nominal "<vault>/notes/<id>.md.enc" path.
    std::optional<QString> keyOf(const NoteId& id) const;

    std::optional<QString> vaultDir_;
    OrderedMap<qint64> order_;
};

}  // namespace skerrow::explorer
