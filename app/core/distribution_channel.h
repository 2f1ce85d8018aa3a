#pragma once

// The edition of this build, fixed when it is built (CMake option SKERROW_CHANNEL),
// and what each edition shows: its label, a fixed interface language, its links.

#include "config/build_info.h"

#include <QString>
#include <optional>

namespace skerrow {

enum class DistributionChannel { global, sc, student, edu, enterprise };

// "DistributionChannel." followed by the value's name.
QString distributionChannelText(DistributionChannel channel);

struct ChannelConfig {
    std::optional<QString> locale;  // when set, the interface language is fixed to it
    std::optional<QString> editionLabel;
    QString channelId;
    std::optional<QString> websiteUrl;
    std::optional<QString> supportEmail;
    std::optional<QString> termsUrl;
    std::optional<QString> privacyUrl;
};

const ChannelConfig& channelConfig(DistributionChannel channel);

inline constexpr DistributionChannel kChannel = DistributionChannel::SKERROW_CHANNEL_VALUE;
const ChannelConfig& kChannelConfig();
bool kLanguageLocked();
std::optional<QString> kEditionLabel();
// The edition's value, or the product's own when it has none.
QString kWebsiteUrl();
QString kTermsUrl();
QString kPrivacyUrl();
QString kSupportEmail();

}  // namespace skerrow
