#include "services/store/note_password_keys.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace skerrow::encstore {

QString NotePasswordKeys::slotOf(const crypto::MkKdfParams& params) {
    return params.salt + QLatin1Char('\n') + QString::number(params.iter) + QLatin1Char('\n');
}

QString NotePasswordKeys::tagOf(const QString& password) {
    if (!tagKey_) tagKey_ = crypto::SecretKey(crypto::randBytes(crypto::kKeyBytes));
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(password.toUtf8(), tagKey_->bytes(), QCryptographicHash::Sha256).toHex());
}

std::optional<crypto::SecretKey> NotePasswordKeys::find(const QString& noteId, const crypto::MkKdfParams& params,
                                                        const QString& password) {
    auto it = keys_.find(noteId);
    if (it == keys_.end()) return std::nullopt;
    const QString slot = slotOf(params);
    // Keys of other parameters belong to an earlier note password of the note.
    for (auto e = it->begin(); e != it->end();) e = e.key().startsWith(slot) ? std::next(e) : it->erase(e);
    auto k = it->constFind(slot + tagOf(password));
    if (k == it->constEnd()) return std::nullopt;
    return k.value();
}

void NotePasswordKeys::keep(const QString& noteId, const crypto::MkKdfParams& params, const QString& password,
                            crypto::SecretKey key) {
    keys_[noteId].insert(slotOf(params) + tagOf(password), std::move(key));
}

void NotePasswordKeys::drop(const QString& noteId, const crypto::MkKdfParams& params, const QString& password) {
    auto it = keys_.find(noteId);
    if (it != keys_.end()) it->remove(slotOf(params) + tagOf(password));
}

}  // namespace skerrow::encstore
