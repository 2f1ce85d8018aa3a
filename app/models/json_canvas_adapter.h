#pragma once

// Boards to and from the open JSON Canvas format (".canvas" files), with three
// extension keys of our own for node styling.

#include "models/canvas_data.h"

#include <QByteArray>
#include <QStringList>
#include <functional>

namespace skerrow {

class JsonCanvasAdapter {
public:
    // {"nodes": [...], "edges": [...]}; positions and sizes rounded half away from zero,
    // held to the bounds the import accepts (a stored board may hold any number).
    // Groups come first, each after the groups whose boxes hold it, so that readers drawing in
    // file order draw no group over its cards; the other nodes keep the board's order.
    // A picture or file card's "file" is "att://" and its resource id, unless fileOf names a
    // path for the card (a file written beside the exported one).
    using FileOf = std::function<std::optional<QString>(const CanvasNode& node)>;
    static json::Object toJsonCanvas(const CanvasData& board, const FileOf& fileOf = {});

    // A new board (version 2, default viewport) with the converted nodes and edges.
    // The object comes from outside: a wrongly typed key is a TypeError, and a
    // position or size that is not a finite number within sane bounds a FormatError.
    // Ids that are missing or repeated are replaced by fresh unique ones.
    // A "file" node naming a file by a path (a name with an extension, not "att://") becomes a
    // picture or file card: resolveFile gives the resource id the file was stored under, or
    // none when it could not be (the card then has no resource and keeps the path's file name
    // as its label: a placeholder). Without resolveFile such nodes are text cards.
    // A text longer than kCanvasTextCap (a card's text, label, link, file name or badge) is cut
    // to it; cuts, when given, receives each node so cut: its place in the node list and the
    // length of its longest cut text in the file (UTF-16 units).
    using ResolveFile = std::function<std::optional<QString>(const QString& path)>;
    struct CutText {
        qsizetype node = 0;
        qsizetype length = 0;
    };
    static CanvasData fromJsonCanvas(const json::Object& json, const ResolveFile& resolveFile = {},
                                     QList<CutText>* cuts = nullptr);
    // The paths such "file" nodes name, in file order, without repeats (a file that does not
    // parse names none).
    static QStringList filePaths(const QByteArray& fileBytes);
    // Whether a "file" value names a file by a path rather than a note or an attachment.
    static bool namesFilePath(const QString& value);

    struct ImportSummary {
        int nodesAdded = 0;
        int edgesAdded = 0;
        int nodesLeftOut = 0;  // beyond the board's node limit
        int textsCut = 0;      // appended nodes whose text was cut to kCanvasTextCap
        qsizetype longestCutText = 0;  // the longest such text as the file held it, in UTF-16 units
        struct CutCard {
            QString id;              // as the file names the node
            qsizetype length = 0;    // its longest cut text as the file held it, in UTF-16 units
        };
        QList<CutCard> cutCards;  // each such node, in file order
    };
    // Reads a JSON Canvas file's bytes and appends its nodes (up to the node
    // limit) and the edges whose two ends were appended; each appended group holds the
    // appended nodes its box contains (the innermost group wins). Ids that clash with the
    // board's get fresh ones. Any failure throws before the board is touched.
    // A test may fix the clock reading behind the fresh ids (microseconds since the epoch).
    static ImportSummary importInto(CanvasData& board, const QByteArray& fileBytes,
                                    std::optional<qint64> fixedNowMicros = std::nullopt,
                                    const ResolveFile& resolveFile = {});

    // Largest accepted size in a JSON Canvas file; positions lie within the board's
    // bounds (kCanvasMaxCoordinate).
    static constexpr double kMaxSize = 1.0e6;

private:
    static std::optional<QString> guessMimeFromName(const QString& name);
};

}  // namespace skerrow
