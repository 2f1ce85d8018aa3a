#include "core/sync/encrypted_index_codec.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "utils/owned_coroutine.h"

#include <QFile>

namespace skerrow {

namespace {

json::Object emptyIndex() {
    json::Object o;
    o["files"] = json::Object();
    return o;
}

std::optional<json::Value> tryParse(const QString& text) {
    try {
        return json::parse(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

RemoteIndexUndecryptable::RemoteIndexUndecryptable()
    : AppError(ErrorCode::wrongPassword, S::currentOrEnglish().sync_remote_index_wrong_key()) {}

RemoteNotSealed::RemoteNotSealed(const QString& name)
    : AppError(ErrorCode::wrongPassword, S::currentOrEnglish().sync_remote_not_sealed(name)) {}

EncryptedIndexCodec::EncryptedIndexCodec(std::shared_ptr<const SyncCrypto> crypto, KeySupplier supplier)
    : state_(std::make_shared<State>(State{std::move(crypto), std::move(supplier), nullptr})) {}

EncryptedIndexCodec EncryptedIndexCodec::withMkJson(std::shared_ptr<const SyncCrypto> crypto,
                                                    PasswordPrompt passwordPrompt, CurrentKey currentKey,
                                                    QString vaultDir) {
    const SyncCrypto* raw = crypto.get();
    KeySupplier supplier = ownedCoroutine([raw, passwordPrompt = std::move(passwordPrompt), currentKey = std::move(currentKey),
                            vaultDir = std::move(vaultDir)]() -> QCoro::Task<SyncKeyPtr> {
        if (currentKey) {
            if (SyncKeyPtr k = currentKey()) co_return k;
        }
        QFile file(vaultDir + QStringLiteral("/mk.json"));
        if (!file.open(QIODevice::ReadOnly))
            throw IoError(ErrorCode::notFound, S::currentOrEnglish().sync_mk_json_missing());
        const QString mkText = QString::fromUtf8(file.readAll());
        file.close();
        std::optional<QString> password;
        if (passwordPrompt) password = co_await passwordPrompt(QStringLiteral("请输入主口令以进行同步"));
        if (!password || password->isEmpty())
            throw StateError(ErrorCode::locked, QStringLiteral("SYNC_NEEDS_PASSWORD"));
        co_return co_await raw->keyFromMkJson(mkText, *password);
    });
    return EncryptedIndexCodec(std::move(crypto), std::move(supplier));
}

QCoro::Task<SyncKeyPtr> EncryptedIndexCodec::key() {
    auto state = state_;  // the codec may be moved while a derivation runs
    if (state->cached) {
        // A copy: co_return of the member itself would move the cached key out.
        SyncKeyPtr cached = state->cached;
        co_return cached;
    }
    SyncKeyPtr k = co_await state->supplier();
    if (!k) throw StateError(ErrorCode::locked, QStringLiteral("SYNC_NEEDS_PASSWORD"));
    state->cached = k;
    co_return k;
}

QCoro::Task<QString> EncryptedIndexCodec::encodeAsync(json::Object document) {
    co_return co_await encodeTextAsync(json::write(document));
}

QCoro::Task<QString> EncryptedIndexCodec::encodeTextAsync(QString plainText) {
    auto state = state_;
    const SyncKeyPtr k = co_await key();
    co_return state->crypto->encryptText(*k, plainText);
}

QCoro::Task<QString> EncryptedIndexCodec::decryptTextAsync(QString secretBoxJson) {
    auto state = state_;
    const SyncKeyPtr k = co_await key();
    auto plain = state->crypto->decryptText(*k, secretBoxJson);
    if (!plain) throw RemoteIndexUndecryptable();
    co_return *plain;
}

bool EncryptedIndexCodec::looksLikeSecretBoxJson(const QString& text) {
    const QString t = text.trimmed();
    if (!t.startsWith(u'{')) return false;
    const auto v = tryParse(t);
    const auto* o = v ? v->if_object() : nullptr;
    return o && o->contains("ct") && o->contains("nonce") && o->contains("mac");
}

bool EncryptedIndexCodec::isPlainObject(const QString& text) {
    const QString t = text.trimmed();
    if (!t.startsWith(u'{')) return false;
    const auto v = tryParse(t);
    const auto* o = v ? v->if_object() : nullptr;
    return o && !(o->contains("ct") && o->contains("nonce") && o->contains("mac"));
}

QCoro::Task<json::Object> EncryptedIndexCodec::decodeAsync(QString text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) co_return emptyIndex();
    if (looksLikeSecretBoxJson(t)) {
        const QString plain = co_await decryptTextAsync(t);
        const auto v = tryParse(plain);
        if (v && v->is_object()) co_return v->get_object();
        co_return emptyIndex();
    }
    const auto v = tryParse(t);
    if (v && v->is_object()) co_return v->get_object();
    co_return emptyIndex();
}

}  // namespace skerrow
