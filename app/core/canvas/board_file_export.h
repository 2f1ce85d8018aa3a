#pragma once

// The board's files: a picture (PNG or JPEG) rendered off-screen, its JSON Canvas text and
// the writing of either. Rendering never touches a live view: it paints a copy of the board
// through a fitted view of its own.

#include "core/canvas/canvas_context.h"
#include "core/decoration/export/decoration_export.h"
#include "models/canvas_data.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <optional>

namespace skerrow {

struct PictureTarget {
    QString path;
    bool jpeg = false;
};
// ".jpg"/".jpeg" in any case give JPEG under that very path; any other path gives PNG,
// with ".png" appended unless it already ends so.
PictureTarget pictureTargetForPath(const QString& chosen);

// The whole board fitted into a view of viewSize (padding 40, zoom up to 5) at the pixel
// ratio, with no selection, hover, grid or guide, its decorations on top (stickers drawn from
// pictures, library stickers from stickers, the board's vault, for noteId, the board's note). A null image
// for a board without nodes, an empty view or a ratio outside 0.1..8; the longest side is held
// to 16384 pixels.
QImage renderBoardPicture(const CanvasData& board, const CanvasContext& context, QSizeF viewSize, double pixelRatio,
                          const DecorationPictureSource& pictures = {}, const QString& noteId = {},
                          const UserStickerLookup& stickers = {});

// PNG bytes; empty when encoding fails.
QByteArray encodeBoardPng(const QImage& image);
// The picture laid over opaque white, as JPEG at quality 92; empty when encoding fails.
QByteArray encodeBoardJpeg(const QImage& image);

// The board as JSON Canvas text: two blanks per level, UTF-8 without a byte-order mark.
QByteArray boardJsonCanvasText(const CanvasData& board);

// Replaces path with bytes through a save file: the earlier file stays whole unless the
// new one was written in full. The reason when it failed.
std::optional<QString> writeBoardFile(const QString& path, const QByteArray& bytes);

// Card files written beside an exported JSON Canvas file: the folder's name ("<stem>_files"
// for "<stem>.canvas") and the relative path a card's resource is written under (none for a
// resource id that is no plain file name).
QString boardFilesFolderName(const QString& exportPath);
std::optional<QString> boardFileRelativePath(const QString& exportPath, const QString& resourceId);

// A file an imported JSON Canvas file names, resolved inside the imported file's folder: the
// path comes from outside, so an absolute path, a drive or scheme, a ".." part, or a link
// leading out of the folder gives none, as does anything but an existing regular file.
std::optional<QString> boardFileInsideFolder(const QString& folder, const QString& relative);

// The user's messages for the three file commands.
QString boardExportEmptyMessage();
QString boardImageExportFailedMessage();
QString boardImageExportedMessage();
QString boardJsonExportedMessage();
QString boardWriteFailedMessage(const QString& path, const QString& reason);
QString boardImportUnreadableMessage(const QString& reason);
QString boardImportedMessage(int nodes, int edges, int leftOut);
// Imported cards whose text was cut to the board's text cap (longest: the longest such text
// as the file held it).
QString boardTextsCutMessage(int count, qsizetype longest);
// Card files an export could not write beside it, or an import could not read or store.
QString boardFilesLeftOutMessage(int count);
// A stored board whose connections could not all be read.
QString boardEdgesLeftOutMessage(int count);
// Said of a stored board that does not read (a key of the wrong type): it is kept unchanged.
QString boardUnreadableMessage();

}  // namespace skerrow
