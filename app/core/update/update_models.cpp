#include "core/update/update_models.h"

#include "core/distribution_channel.h"
#include "platform/platform_utils.h"
#include "utils/errors.h"

#include <QUrl>
#include <cmath>

namespace skerrow {

namespace {

void requireStringOrNull(const json::Object& o, std::string_view key) {
    const json::Value* v = o.if_contains(key);
    if (v && !v->is_null() && !v->is_string())
        throw TypeError(QStringLiteral("release feed: \"%1\" is not a string").arg(QLatin1String(key.data(), qsizetype(key.size()))));
}

const json::Object* stringMapOrNull(const json::Object& o, std::string_view key) {
    const json::Value* v = o.if_contains(key);
    const QString name = QString::fromLatin1(key.data(), qsizetype(key.size()));
    if (!v || v->is_null()) return nullptr;
    if (!v->is_object()) throw TypeError(QStringLiteral("release feed: \"%1\" is not an object").arg(name));
    for (const auto& m : v->get_object())
        if (!m.value().is_string())
            throw TypeError(QStringLiteral("release feed: \"%1\" holds a value that is not a string").arg(name));
    return &v->get_object();
}

}  // namespace

UpdateInfo UpdateInfo::fromJson(const json::Object& feed) {
    requireStringOrNull(feed, "version");
    requireStringOrNull(feed, "release_date");
    stringMapOrNull(feed, "release_notes");
    UpdateInfo info;
    info.version = json::optString(feed, "version").value_or(QString());
    if (const json::Value* b = feed.if_contains("build"); b && !b->is_null()) {
        const std::optional<double> number = json::numberValue(*b);
        if (!number) throw TypeError(QStringLiteral("release feed: \"build\" is not a number"));
        if (const std::optional<std::int64_t> whole = json::integerValue(*b)) {
            info.build = *whole;
        } else {
            const double cut = std::trunc(*number);
            if (!std::isfinite(cut) || std::abs(cut) > 9.0e18)
                throw TypeError(QStringLiteral("release feed: \"build\" is out of range"));
            info.build = qint64(cut);
        }
    }
    if (const json::Object* downloads = stringMapOrNull(feed, "downloads"))
        for (const auto& m : *downloads)
            info.downloads.emplace_back(json::toQString(m.key()), json::toQString(m.value().get_string()));
    return info;
}

bool isAcceptedDownloadUrl(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty();
}

QString UpdateInfo::downloadUrl() const {
    const QString platform = platformKey();
    for (const auto& [key, address] : downloads)
        if (key == platform && isAcceptedDownloadUrl(address)) return address;
    for (const auto& [key, address] : downloads)
        if (isAcceptedDownloadUrl(address)) return address;
    return defaultDownloadPageUrl();
}

QString defaultDownloadPageUrl() {
    QString site = kWebsiteUrl();
    if (site.isEmpty()) return {};  // a build without a website has no download page
    if (!site.endsWith(QLatin1Char('/'))) site += QLatin1Char('/');
    return site + QStringLiteral("download");
}

}  // namespace skerrow
