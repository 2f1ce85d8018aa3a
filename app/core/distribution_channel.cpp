#include "core/distribution_channel.h"

namespace skerrow {

namespace {
// The product's own addresses, settings of the build; empty when the build has none.
QString productWebsite() {
    QString site = QStringLiteral(SKERROW_WEBSITE_URL_TEXT);
    if (!site.isEmpty() && !site.endsWith(QLatin1Char('/'))) site += QLatin1Char('/');
    return site;
}
QString productPage(const QString& page) {
    const QString site = productWebsite();
    return site.isEmpty() ? QString() : site + page;
}
}  // namespace

QString distributionChannelText(DistributionChannel channel) {
    static const char* const names[] = {"global", "sc", "student", "edu", "enterprise"};
    return QStringLiteral("DistributionChannel.") + QLatin1String(names[int(channel)]);
}

const ChannelConfig& channelConfig(DistributionChannel channel) {
    static const ChannelConfig configs[] = {
        {std::nullopt, std::nullopt, QString(), {}, {}, {}, {}},
        {QStringLiteral("zh"), QStringLiteral("简体中文版"), QStringLiteral("sc"), {}, {}, {}, {}},
        {std::nullopt, QStringLiteral("学生版"), QStringLiteral("student"), {}, {}, {}, {}},
        {std::nullopt, QStringLiteral("教育机构版"), QStringLiteral("edu"), {}, {}, {}, {}},
        {std::nullopt, QStringLiteral("企业版"), QStringLiteral("enterprise"), {}, {}, {}, {}},
    };
    return configs[int(channel)];
}

const ChannelConfig& kChannelConfig() { return channelConfig(kChannel); }
bool kLanguageLocked() { return kChannelConfig().locale.has_value(); }
std::optional<QString> kEditionLabel() { return kChannelConfig().editionLabel; }
QString kWebsiteUrl() { return kChannelConfig().websiteUrl.value_or(productWebsite()); }
QString kTermsUrl() { return kChannelConfig().termsUrl.value_or(productPage(QStringLiteral("terms"))); }
QString kPrivacyUrl() { return kChannelConfig().privacyUrl.value_or(productPage(QStringLiteral("privacy"))); }
QString kSupportEmail() { return kChannelConfig().supportEmail.value_or(QStringLiteral(SKERROW_SUPPORT_EMAIL_TEXT)); }

}  // namespace skerrow
