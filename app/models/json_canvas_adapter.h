#pragma once

// Boards to and from the open JSON Canvas format (".canvas" files), with three
// extension keys of our own for node styling.

#include "models/canvas_data.h"

#include <QByteArray>

namespace skerrow {

class JsonCanvasAdapter {
public:
    // {"nodes": [...], "edges": [...]}; positions and sizes rounded half away from zero,
    // held to the bounds the import accepts (a stored board may hold any number).
    static json::Object toJsonCanvas(const CanvasData& board);

    // A new board (version 2, default viewport) with the converted nodes and edges.
    // The object comes from outside: a wrongly typed key is a TypeError, and a
    // position or size that is not a finite number within sane bounds a FormatError.
    // Ids that are missing or repeated are replaced by fresh unique ones.
    static CanvasData fromJsonCanvas(const json::Object& json);

    struct ImportSummary {
        int nodesAdded = 0;
        int edgesAdded = 0;
        int nodesLeftOut = 0;  // beyond the board's node limit
    };
    // Reads a JSON Canvas file's bytes and appends its nodes (up to the node
    // limit) and the edges whose two ends were appended; each appended group holds the
    // appended nodes its box contains (the innermost group wins). Ids that clash with the
    // board's get fresh ones. Any failure throws before the board is touched.
    // A test may fix the clock reading behind the fresh ids (microseconds since the epoch).
    static ImportSummary importInto(CanvasData& board, const QByteArray& fileBytes,
                                    std::optional<qint64> fixedNowMicros = std::nullopt);

    // Largest accepted size in a JSON Canvas file; positions lie within the board's
    // bounds (kCanvasMaxCoordinate).
    static constexpr double kMaxSize = 1.0e6;

private:
    static std::optional<QString> guessMimeFromName(const QString& name);
};

}  // namespace skerrow
