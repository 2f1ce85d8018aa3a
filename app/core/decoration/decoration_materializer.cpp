#include "core/decoration/decoration_materializer.h"

#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QRegularExpression>

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("DecorationMaterializer");
}  // namespace

bool DecorationMaterializer::isValidSha256Hex(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{64}$"));
    return text.size() == 64 && re.match(text).hasMatch();
}

bool DecorationMaterializer::needsMaterializing(const Decoration& d) {
    if (!isUserSticker(d)) return false;
    if (!d.extras) return true;
    const auto it = d.extras->find("sha256");
    if (it == d.extras->end() || !it->value().is_string()) return true;
    return !isValidSha256Hex(json::toQString(it->value().get_string()));
}

QString DecorationMaterializer::redact(const QString& text) {
    if (text.size() <= 12) return text;
    return text.left(8) + QStringLiteral("…(") + QString::number(text.size()) + QLatin1Char(')');
}

QString DecorationMaterializer::redactError(const QString& text) {
    if (text.size() <= 120) return text;
    return text.left(120) + QStringLiteral("…");
}

QCoro::Task<std::optional<QString>> DecorationMaterializer::materializeOne(QString resourceId, MaterializerSources sources) {
    auto asking = sources.sha256ForResourceId(resourceId);
    const std::optional<QString> indexed = co_await std::move(asking);
    auto reading = sources.readBytes(resourceId);
    const std::optional<QByteArray> bytes = co_await std::move(reading);
    if (!bytes) co_return std::nullopt;
    const QString hash = sha256Hex(*bytes);
    if (indexed && *indexed != hash)
        log::info(kTag, QStringLiteral("manifest sha mismatch for %1 — using bytes hash").arg(redact(resourceId)));
    auto writing = sources.writeDecorationBlob(hash, *bytes);
    co_await std::move(writing);
    co_return hash;
}

QCoro::Task<MaterializeResult> DecorationMaterializer::materializeInsertedUserStickers(QList<Decoration> decorations,
                                                                                      bool enabled,
                                                                                      MaterializerSources sources) {
    MaterializeResult result{decorations, false};
    if (!enabled) co_return result;
    bool any = false;
    for (const Decoration& d : decorations) any = any || isUserSticker(d);
    if (!any) co_return result;
    QList<Decoration> out;
    out.reserve(decorations.size());
    for (const Decoration& d : decorations) {
        if (!needsMaterializing(d)) {
            out << d;
            continue;
        }
        std::optional<QString> hash;
        QString failure;
        try {
            hash = co_await materializeOne(d.resourceId, sources);
        } catch (const AppError& e) {
            failure = e.message();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!failure.isEmpty()) {
            log::info(kTag, QStringLiteral("materialize failed for %1: %2").arg(redact(d.resourceId), redactError(failure)));
            out << d;
            continue;
        }
        if (!hash) {
            out << d;
            continue;
        }
        json::Object extras = d.extras.value_or(json::Object());
        extras["sha256"] = json::str(*hash);
        out << d.copyWith({.extras = extras});
        result.changed = true;
    }
    result.decorations = out;
    co_return result;
}

QCoro::Task<MaterializeResult> DecorationMaterializer::lazyBackfill(QList<Decoration> decorations, bool enabled,
                                                                   MaterializerSources sources) {
    bool lacking = false;
    for (const Decoration& d : decorations) lacking = lacking || needsMaterializing(d);
    if (!enabled || !lacking) co_return MaterializeResult{decorations, false};
    co_return co_await materializeInsertedUserStickers(std::move(decorations), enabled, std::move(sources));
}

}  // namespace skerrow
