#pragma once

// The release feed's announcement of a build.

#include "utils/json.h"

#include <QString>
#include <utility>
#include <vector>

namespace skerrow {

struct UpdateInfo {
    QString version;
    qint64 build = 0;
    // Platform key to download address, in the feed's order.
    std::vector<std::pair<QString, QString>> downloads;

    // TypeError when a member holds another type than the feed allows ("version" and
    // "release_date" strings, "build" a number, "release_notes" and "downloads" objects of
    // strings; each may be null or absent). A fractional build is cut to its integer part.
    static UpdateInfo fromJson(const json::Object& feed);
    // The address to open: this platform's, else the first in feed order; only https
    // addresses with a host count. Without one, the fixed download page.
    QString downloadUrl() const;
};

// The product's download page.
QString defaultDownloadPageUrl();
// Whether a feed address may be opened: https with a host.
bool isAcceptedDownloadUrl(const QString& address);

}  // namespace skerrow
