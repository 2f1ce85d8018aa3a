// The downloaded release feed as the update check reads it. A feed either fails
// with an AppError or gives an announcement whose download address is the one
// the About dialog opens: https with a host and no user part, read the same by
// the strict check and by the opener, or the fixed download page.

#include "fuzz_support.h"

#include "core/update/update_models.h"
#include "platform/platform_utils.h"
#include "utils/json.h"

#include <QUrl>

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

void writeSeeds(const QString& folder) {
    const QByteArray seeds[] = {
        R"({"version":"2.1.0","build":12.9,"release_date":"2026-01-01","release_notes":{"en":"x","zh":"y"}})",
        R"({"downloads":{"other":"https://a.example/o","linux":"https://a.example/mine"}})",
        R"({"downloads":{"linux":"http://a.example/plain","zz":"https://a.example/safe"},"build":3})",
        R"J({"downloads":{"zz":"file:///bin/sh","yy":"javascript:alert(1)","xx":"https:///nohost"}})J",
        R"({"downloads":{"a":"https://user:pw@a.example/x","b":" https://a.example/ x","c":"HTTPS://A.EXAMPLE/%2e%2e/"}})",
        R"({"downloads":{"a":"https://a.example\\@b.example/","b":"https://[::1]:443/x","c":"https://a.example:99999/"}})",
        R"({"version":null,"build":null,"downloads":null})",
        R"({"build":1e300,"version":3})",
        R"({"build":-9.2e18})",
        R"({"downloads":{"a":1}})",
    };
    for (const QByteArray& s : seeds) writeSeed(folder, s);
}

void checkAddress(const QString& address) {
    if (address == defaultDownloadPageUrl()) return;
    check(isAcceptedDownloadUrl(address), "an announced address passes the feed's check");
    const QUrl strict(address, QUrl::StrictMode);
    const std::optional<QUrl> opened = launchableUrl(address);
    check(opened.has_value(), "an announced address can be opened");
    check(opened->scheme() == QLatin1String("https"), "an announced address opens as https");
    check(!opened->host().isEmpty() && opened->host() == strict.host(), "the opener reads the host the check read");
    check(opened->userInfo().isEmpty(), "an announced address has no user part");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body = bytesOf(data, size);
    UpdateInfo info;
    if (!tolerant([&] { info = UpdateInfo::fromJson(json::asObject(json::parseUtf8(body), "release feed")); })) return 0;
    checkAddress(info.downloadUrl());
    for (const auto& [key, address] : info.downloads)
        if (isAcceptedDownloadUrl(address)) checkAddress(address);
    // The address the dialog would open is the platform's when that one is accepted.
    const QString platform = platformKey();
    for (const auto& [key, address] : info.downloads)
        if (key == platform && isAcceptedDownloadUrl(address)) {
            check(info.downloadUrl() == address, "this platform's accepted address is the one announced");
            break;
        }
    return 0;
}
