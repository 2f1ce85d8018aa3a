#pragma once

// Turns a note's primary document into the PNG of its first page (300 x 400 at ratio 2, so
// 600 x 800 pixels). What needs the vault is gathered by the caller on the UI thread
// (ThumbnailSources); decoding, layout, painting and PNG encoding run on a pool of two
// threads, inputs by copy, so a grid of many cards never paints more than two at once and
// never on the UI thread.

#include "core/thumbnail/thumbnail_page.h"
#include "utils/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow::thumbnail {

// The note's effective page style before its own override is applied.
struct EffectiveStyle {
    std::optional<QString> fontFamily;
    QString fontColorHex = QStringLiteral("#2A3420");
    QString paperColorHex = QStringLiteral("#EFF3E8");
    QString paperStyle = QStringLiteral("blank");
    bool lined = false;
    QString lineColorHex = QStringLiteral("#E6E6E6");
    QString lineStyle = QStringLiteral("solid");
    double lineHeight = 24;
};

struct ThumbnailSources {
    json::Object primary;
    QHash<QString, QByteArray> imageBytes;  // by resource id
    std::optional<QByteArray> coverBytes;
    QHash<QString, ThumbnailInk> ink;           // by block id
    QHash<QString, QByteArray> diagramPng;      // by block id
    QList<ThumbnailTag> tags;
    EffectiveStyle style;
};

class ThumbnailGenerator {
public:
    static constexpr int kBlockLimit = 30;
    static constexpr int kWorkers = 2;

    // The page to paint; none when "doc", "root" or "blocks" is not of the right kind.
    static std::optional<ThumbnailPage> buildPage(const ThumbnailSources& sources);
    // Builds, paints and encodes on the calling thread; none when there is no page.
    static std::optional<QByteArray> renderPng(const ThumbnailSources& sources);
    // renderPng on the generator's pool of kWorkers threads.
    static QCoro::Task<std::optional<QByteArray>> render(ThumbnailSources sources);

    // The resource ids of the image blocks among the first 30 blocks that exist.
    static QStringList collectImageIds(const json::Object& primary);
    // The cover's resource id, trimmed; none without one.
    static std::optional<QString> coverId(const json::Object& primary);
    // The note's tag texts in order without repeats: assignments by name (the id when the
    // lookup gives none), else the older "meta" "tags" list.
    static QStringList extractTags(const json::Object& primary,
                                   const std::function<std::optional<QString>(const QString& tagId)>& nameOf);
    // The tag ids of the assignments, in the order extractTags reads them.
    static QStringList assignmentTagIds(const json::Object& primary);
    // "#RRGGBB" / "#AARRGGBB"; the opaque #EFF3E8 when the text is no hexadecimal number.
    static QColor parseHex(const QString& text);
};

}  // namespace skerrow::thumbnail
