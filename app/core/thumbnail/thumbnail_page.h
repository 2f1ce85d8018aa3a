#pragma once

// Everything a note's thumbnail is drawn from, already read and decoded: the header texts,
// the tags with their dot colours, the blocks, decoded pictures and loaded drawings, and the
// resolved page style. A plain value, copied to the worker that paints it.

#include "models/ink_canvas/ink_entity.h"
#include "utils/json.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <optional>

namespace skerrow::thumbnail {

struct ThumbnailInk {
    enum class State { locked, loaded, error };
    State state = State::error;
    QList<InkStroke> strokes;
    QList<InkEntity> entities;
};

struct ThumbnailTag {
    QString text;
    QColor dot;
};

struct ThumbnailPage {
    QString title;
    std::optional<QString> subtitle, authorLine, abstractText, headerPreset;
    QList<ThumbnailTag> tags;
    json::Array root;
    json::Object blocks;
    QHash<QString, QImage> images;  // by resource id
    QImage cover;                   // null: no cover band
    QHash<QString, ThumbnailInk> ink;        // by block id
    QHash<QString, QImage> diagrams;         // by block id
    double width = 300;
    double height = 400;
    QColor paper = QColor::fromRgba(0xFFEFF3E8);
    QColor font = QColor::fromRgba(0xFF2A3420);
    std::optional<QString> fontFamily;
    QString paperStyle = QStringLiteral("blank");
    QString lineColorHex = QStringLiteral("#E6E6E6");
    QString lineStyle = QStringLiteral("solid");
    bool lined = false;
    double lineHeight = 24;
    int blockLimit = 30;
};

// The picture a block shows: an "image" block's or an "asset" block's content "resource_id",
// or an "asset" whose attrs name an image ("mime" image/...) by their "resource_id"; empty for
// other blocks. Empty also when the block names none.
QString pictureResourceOf(const json::Object& block);
// Whether the block is drawn as a picture band (an image, or an asset as above).
bool isPictureBlock(const json::Object& block);

// The tag dot's hue from the text alone (the same text, the same colour, in every run).
QColor fallbackTagDotColor(const QString& text, bool darkPaper);
// The style's colour when saturated enough (at least 0.15), else the fallback.
QColor tagDotColor(const QString& text, const std::optional<QColor>& styleColour, bool darkPaper);
bool isDarkPaper(const QColor& paper);

}  // namespace skerrow::thumbnail
