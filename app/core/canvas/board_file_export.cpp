#include "core/canvas/board_file_export.h"

#include "config/s.h"
#include "core/canvas/board_decorations.h"
#include "core/canvas/board_renderer.h"
#include "core/canvas/canvas_view_math.h"
#include "models/json_canvas_adapter.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/json.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace skerrow {

PictureTarget pictureTargetForPath(const QString& chosen) {
    const QString lower = chosen.toLower();
    if (lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg"))) return {chosen, true};
    if (lower.endsWith(QLatin1String(".png"))) return {chosen, false};
    return {chosen + QStringLiteral(".png"), false};
}

QImage renderBoardPicture(const CanvasData& board, const CanvasContext& context, QSizeF viewSize, double pixelRatio,
                          const DecorationPictureSource& pictures, const QString& noteId,
                          const UserStickerLookup& stickers) {
    if (board.nodes.isEmpty() || !std::isfinite(pixelRatio) || pixelRatio < 0.1 || pixelRatio > 8) return {};
    if (!(viewSize.width() >= 1 && viewSize.height() >= 1)) return {};
    constexpr double kMaxSide = 16384;
    const double longest = std::max(viewSize.width(), viewSize.height()) * pixelRatio;
    if (longest > kMaxSide) pixelRatio *= kMaxSide / longest;
    // The stickers are part of the picture: the view fits them with the cards.
    QList<CanvasNode> boxes = board.nodes;
    for (const Decoration& d : board.decorations) {
        const QRectF r = boardDecorationBounds(d);
        if (!std::isfinite(r.left()) || !std::isfinite(r.top()) || !(r.width() > 0) || !(r.height() > 0)) continue;
        CanvasNode box;
        box.x = r.x();
        box.y = r.y();
        box.width = r.width();
        box.height = r.height();
        boxes << box;
    }
    const auto fitted = fitCanvasView(boxes, viewSize, 40, 5);
    if (!fitted) return {};
    const std::optional<BoardView> view = BoardView{viewSize, fitted->pan, fitted->zoom};
    QImage image(QSize(int(std::ceil(viewSize.width() * pixelRatio)), int(std::ceil(viewSize.height() * pixelRatio))),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    CanvasContext clean = context;
    clean.selectedIds.clear();
    clean.editingNodeId.reset();
    clean.hoveredNodeId.reset();
    clean.dropTargetId.reset();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintBoard(painter, board, *view, clean, false, true);
    paintBoardDecorations(painter, board, view->pan, view->zoom, viewSize, context.paperColor.name(), pictures, noteId, stickers);
    painter.end();
    return image;
}

namespace {

QByteArray encode(const QImage& image, const char* format, int quality) {
    if (image.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) writer.setQuality(quality);
    if (!writer.write(image)) return {};
    return bytes;
}

}  // namespace

QByteArray encodeBoardPng(const QImage& image) { return encode(image, "png", -1); }

QByteArray encodeBoardJpeg(const QImage& image) {
    if (image.isNull()) return {};
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(QColor(255, 255, 255));
    QPainter painter(&flat);
    QImage source = image;
    source.setDevicePixelRatio(1);
    painter.drawImage(QPoint(0, 0), source);
    painter.end();
    return encode(flat, "jpeg", 92);
}

QByteArray boardJsonCanvasText(const CanvasData& board) {
    return json::writeIndentedUtf8(json::Value(JsonCanvasAdapter::toJsonCanvas(board)), 2);
}

std::optional<QString> writeBoardFile(const QString& path, const QByteArray& bytes) {
    // Through a temporary sibling, every write checked: a failed one never leaves a cut file
    // where the earlier one was.
    try {
        fileio::writeAtomicSync(path, bytes);
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return std::nullopt;
}

QString boardFilesFolderName(const QString& exportPath) {
    return QFileInfo(exportPath).completeBaseName() + QStringLiteral("_files");
}

std::optional<QString> boardFileRelativePath(const QString& exportPath, const QString& resourceId) {
    if (resourceId.isEmpty() || resourceId == u"." || resourceId == u".." || resourceId.contains(QLatin1Char('/')) ||
        resourceId.contains(QLatin1Char('\\')) || resourceId.contains(QChar(0)) ||
        resourceId.contains(QLatin1Char(':')))
        return std::nullopt;
    return boardFilesFolderName(exportPath) + QLatin1Char('/') + resourceId;
}

std::optional<QString> boardFileInsideFolder(const QString& folder, const QString& relative) {
    if (relative.isEmpty() || folder.isEmpty() || relative.contains(QChar(0)) || relative.contains(QLatin1Char(':')))
        return std::nullopt;
    if (relative.startsWith(QLatin1Char('/')) || relative.startsWith(QLatin1Char('\\')) ||
        relative.startsWith(QLatin1Char('~')) || QDir::isAbsolutePath(relative))
        return std::nullopt;
    const QStringList parts = QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part == u"..") return std::nullopt;
    const QString base = QDir(folder).canonicalPath();
    if (base.isEmpty()) return std::nullopt;
    const QFileInfo info(QDir(base).filePath(parts.join(QLatin1Char('/'))));
    // Links are followed to where they lead, which must still be inside the folder.
    const QString real = info.canonicalFilePath();
    if (real.isEmpty() || !real.startsWith(base + QLatin1Char('/'))) return std::nullopt;
    const QFileInfo target(real);
    if (!target.isFile() || !target.isReadable()) return std::nullopt;
    return real;
}

QString boardFilesLeftOutMessage(int count) {
    return localizedOrEnglish(
               QStringLiteral("%1 card files could not be read or written; their cards show what is missing"),
               QString::fromUtf8("%1 个卡片文件无法读取或写入；其卡片标明缺少的文件"))
        .arg(count);
}

QString boardExportEmptyMessage() {
    return localizedOrEnglish(QStringLiteral("Canvas is empty, nothing to export"), QString::fromUtf8("白板为空，无法导出"));
}
QString boardImageExportFailedMessage() {
    return localizedOrEnglish(QStringLiteral("Image export failed"), QString::fromUtf8("图片导出失败"));
}
QString boardImageExportedMessage() {
    return localizedOrEnglish(QStringLiteral("Image exported successfully"), QString::fromUtf8("图片导出成功"));
}
QString boardJsonExportedMessage() {
    return localizedOrEnglish(QStringLiteral("JSON Canvas exported"), QString::fromUtf8("JSON Canvas 已导出"));
}
QString boardWriteFailedMessage(const QString& path, const QString& reason) {
    return localizedOrEnglish(QStringLiteral("Could not write %1: %2"), QString::fromUtf8("无法写入 %1：%2"))
        .arg(path, reason);
}
QString boardImportUnreadableMessage(const QString& reason) {
    return localizedOrEnglish(QStringLiteral("Could not import the JSON Canvas file: %1"),
                              QString::fromUtf8("无法导入 JSON Canvas 文件：%1"))
        .arg(reason);
}
QString boardEdgesLeftOutMessage(int count) {
    const QString en = count == 1 ? QStringLiteral("1 connection of this whiteboard could not be read and was left out")
                                  : QStringLiteral("%1 connections of this whiteboard could not be read and were left out");
    return localizedOrEnglish(en, QString::fromUtf8("此白板有 %1 条连线无法读取，已略去")).arg(count);
}
QString boardUnreadableMessage() {
    return localizedOrEnglish(QStringLiteral("This whiteboard could not be read; it is kept as it was"),
                              QString::fromUtf8("此白板无法读取，已原样保留"));
}
QString boardImportedMessage(int nodes, int edges, int leftOut) {
    QString text =
        localizedCount(nodes, QStringLiteral("Imported %1 card and %2"), QStringLiteral("Imported %1 cards and %2"),
                       QString::fromUtf8("已导入 %1 张卡片和 %2"))
            .arg(nodes)
            .arg(localizedCount(edges, QStringLiteral("%1 connection"), QStringLiteral("%1 connections"),
                                QString::fromUtf8("%1 条连线"))
                     .arg(edges));
    if (leftOut > 0)
        text += localizedCount(kCanvasNodeLimit, QStringLiteral("; %1 left out (a board holds at most %2 card)"),
                               QStringLiteral("; %1 left out (a board holds at most %2 cards)"),
                               QString::fromUtf8("；%1 张未导入（白板最多 %2 张卡片）"))
                    .arg(leftOut)
                    .arg(kCanvasNodeLimit);
    return text;
}

QString boardTextsCutMessage(int count, qsizetype longest) {
    const QLocale numbers(QLocale::English);
    const QString cap = numbers.toString(qlonglong(kCanvasTextCap));
    if (count == 1)
        return localizedOrEnglish(QStringLiteral("The text of 1 card was cut to its first %1 characters (of %2)"),
                                  QString::fromUtf8("1 张卡片的文字过长，只保留了前 %1 个字符（共 %2 个）"))
            .arg(cap, numbers.toString(qlonglong(longest)));
    const QString many =
        QStringLiteral("The texts of %1 cards were cut to their first %2 characters (the longest held %3)");
    return localizedCount(count, many, many,  // one card has its own text above
                          QString::fromUtf8("%1 张卡片的文字过长，只保留了前 %2 个字符（最长的有 %3 个）"))
        .arg(QString::number(count), cap, numbers.toString(qlonglong(longest)));
}

}  // namespace skerrow
