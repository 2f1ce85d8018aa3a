#include "widgets/ink_canvas/ink_sticker_pictures.h"

#include "widgets/sticker_picker_dialog.h"

#include <QFont>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>

namespace skerrow {

DecorationPictureSource inkStickerPictures() {
    return [](const QString& resourceId) -> QImage {
        static QMutex mutex;
        static QHash<QString, QImage> made;
        QMutexLocker lock(&mutex);
        if (const auto it = made.constFind(resourceId); it != made.constEnd()) return *it;
        // Twice the 36-unit box, so a zoomed drawing still shows it sharp.
        QImage image(144, 144, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont font;
        font.setPixelSize(112);
        p.setFont(font);
        p.setPen(QColor(0x33, 0x33, 0x33));
        p.drawText(image.rect(), Qt::AlignCenter, stickerGlyph(resourceId));
        p.end();
        made.insert(resourceId, image);
        return image;
    };
}

Decoration inkDecorationForSticker(const QString& stickerId, const QString& packId, const json::Object& parameters) {
    Decoration d;
    const bool sticky = stickerId.startsWith(QLatin1String("sticky-note-"));
    json::Object extras = parameters;
    if (!packId.isEmpty()) extras["pack_id"] = json::str(packId);
    if (sticky) {
        static const QHash<QString, QString> colours{{QStringLiteral("sticky-note-yellow"), QStringLiteral("#FFEB3B")},
                                                     {QStringLiteral("sticky-note-pink"), QStringLiteral("#F8BBD0")},
                                                     {QStringLiteral("sticky-note-green"), QStringLiteral("#C5E1A5")},
                                                     {QStringLiteral("sticky-note-blue"), QStringLiteral("#90CAF9")}};
        extras["bg_color"] = json::str(colours.value(stickerId, QStringLiteral("#FFEB3B")));
        extras["text_color"] = json::str(QStringLiteral("#212121"));
        extras["text"] = json::str(QString());
    }
    if (!extras.empty()) d.extras = extras;
    const bool tape = json::optString(parameters, "render").value_or(QString()) == QLatin1String("tape");
    // Tape is a sticker drawn as tape (its "render" extra), as the note page stores it.
    d.kind = sticky ? DecorationKind::stickyNote : DecorationKind::sticker;
    d.resourceId = stickerId;
    d.transform = DecorationTransform(1.0, 0.0, 0, sticky || tape ? 1.0 : 0.85);
    return d;
}

}  // namespace skerrow
