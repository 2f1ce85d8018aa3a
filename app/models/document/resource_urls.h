#pragma once

// Resource URLs of a note: "att://" + the percent-encoded resource id (the older
// "attachment://" is read everywhere, never written), plus the small helpers
// around them that drafts, pastes and the legacy image import use.

#include "utils/json.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace skerrow::doc {

// encodeURIComponent: everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ) as UTF-8 escapes.
QString encodeUriComponent(const QString& text);
// The reverse; nothing for a malformed escape or bytes that are not UTF-8.
std::optional<QString> decodeUriComponent(const QString& text);

// "att://" + encodeUriComponent(id).
QString attachmentUrl(const QString& resourceId);
// The resource id of an "att://" or "attachment://" URL (the raw remainder when it
// does not decode); nothing for any other text.
std::optional<QString> resourceIdFromAttachmentUrl(const QString& url);
// The resource id of an "att://" URL whose copy may carry "@@" and a display name: the part up
// to the first "@@" (kept whole when "@@" stands right at its start), decoded; nothing for an
// empty text or another scheme.
std::optional<QString> resourceIdFromResourceUrl(const QString& url);
// The attachment link of platform's attachmentLinkOf, where a text without an attachment
// scheme is a bare resource id (attachment cards).
QString attachmentLinkFor(const QString& idOrLink);
// The first resource URL in a text (as an import answers it), or nothing.
std::optional<QString> coerceToAttachmentUrl(const QString& text);
// The local file an image URL names (a "file://" URI or a path without "://"), or
// nothing for resource, web and data URLs.
std::optional<QString> localFilePathFromImageUrl(const QString& url);

// After copied resources got new URLs (old URL or bare id -> new "att://" URL):
// points the image and attachment blocks of a draft's "doc" at them, in place.
void rewriteResourceUrlsInDraftDoc(json::Object& doc, const QHash<QString, QString>& newUrls);

// The extension, with its dot, that picture bytes' magic number shows: ".png" (also for fewer
// than 4 bytes and anything unknown), ".jpg", ".gif", ".bmp", ".webp" or ".tiff".
QString imageExtFromBytes(const QByteArray& bytes);

// MIME type guessed from a file name's extension; "application/octet-stream" otherwise.
QString guessMimeFromName(const QString& name);

}  // namespace skerrow::doc
