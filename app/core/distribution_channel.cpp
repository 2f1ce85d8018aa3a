#include "core/distribution_channel.h"

namespace skerrow {

namespace {
// The product's own addresses (configuration values of the release).
const QString kProductWebsite = QStringLiteral("https://skerrow-notes.example/");
const QString kProductTerms = QStringLiteral("https://skerrow-notes.example/terms");
const QString kProductPrivacy = QStringLiteral("https://skerrow-notes.example/privacy");
const QString kProductSupport = QStringLiteral("support@skerrow-notes.example");
}  // namespace

QString distributionChannelText(DistributionChannel channel) {
    static const char* const names[] = {"global", "sc", "student", "edu", "enterprise"};
    return QStringLiteral("DistributionChannel.") + QLatin1String(names[int(channel)]);
}

const ChannelConfig& channelConfig(DistributionChannel channel) {
    static const ChannelConfig configs[] = {
        {std::nullopt, std::nullopt, QString(), {}, {}, {}, {}},
        {QStringLiteral("zh"), QStringLiteral("简体中文版"), QStringLiteral("sc"),
         QStringLiteral("https://cn.skerrow-notes.example/"), QStringLiteral("support-cn@skerrow-notes.example"),
         QStringLiteral("https://cn.skerrow-notes.example/terms"), QStringLiteral("https://cn.skerrow-notes.example/privacy")},
        {std::nullopt, QStringLiteral("学生版"), QStringLiteral("student"), {}, {}, {}, {}},
        {std::nullopt, QStringLiteral("教育机构版"), QStringLiteral("edu"), {}, {}, {}, {}},
        {std::nullopt, QStringLiteral("企业版"), QStringLiteral("enterprise"), {}, {}, {}, {}},
    };
    return configs[int(channel)];
}

const ChannelConfig& kChannelConfig() { return channelConfig(kChannel); }
bool kLanguageLocked() { return kChannelConfig().locale.has_value(); }
std::optional<QString> kEditionLabel() { return kChannelConfig().editionLabel; }
QString kWebsiteUrl() { return kChannelConfig().websiteUrl.value_or(kProductWebsite); }
QString kTermsUrl() { return kChannelConfig().termsUrl.value_or(kProductTerms); }
QString kPrivacyUrl() { return kChannelConfig().privacyUrl.value_or(kProductPrivacy); }
QString kSupportEmail() { return kChannelConfig().supportEmail.value_or(kProductSupport); }

}  // namespace skerrow
