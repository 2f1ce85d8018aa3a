#pragma once

// The whiteboard document: free-placed cards (nodes), connectors (edges),
// decorations and a few view settings, with its one stored JSON form.

#include "core/decoration/decoration.h"
#include "utils/json.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <string_view>

namespace skerrow {

// The largest number of nodes a board holds; creation and import stop there.
inline constexpr int kCanvasNodeLimit = 200;

// Where a board's geometry lies. A stored board may come from a peer or a damaged disk,
// so reading holds node positions and waypoints to +-kCanvasMaxCoordinate and sizes to
// 0..kCanvasMaxSize (a box may span the whole plane): sums of a position and a size never
// overflow, and painting and layout stay finite. Every board made in the app lies inside.
inline constexpr double kCanvasMaxCoordinate = 1.0e7;
inline constexpr double kCanvasMaxSize = 2 * kCanvasMaxCoordinate;
// A position or a size held to those bounds.
inline double boardCoordinate(double v) { return std::clamp(v, -kCanvasMaxCoordinate, kCanvasMaxCoordinate); }
inline double boardExtent(double v) { return std::clamp(v, 0.0, kCanvasMaxSize); }

// The most of a card's text a board holds, paints and indexes, in UTF-16 units (some fifty
// pages; no card written on a board comes near it). A longer text is cut where a board is read
// or a JSON Canvas file imported, so that a board opens in memory of the size it shows.
inline constexpr qsizetype kCanvasTextCap = 100'000;

// The first kCanvasTextCap units of a UTF-8 text, converting no more of it than those (never
// half a surrogate pair); fullLength, when given, receives the whole text's length in units.
QString cappedCanvasText(std::string_view utf8, qsizetype* fullLength = nullptr);

// A stored card text that ran past the cap: the node shows `shown`, and as long as its text is
// still that, the board is written back with the text as it was stored.
struct CanvasCutText {
    QByteArray stored;           // UTF-8, as stored (implicitly shared between copies of the node)
    qsizetype storedLength = 0;  // UTF-16 units
    QString shown;

    friend bool operator==(const CanvasCutText&, const CanvasCutText&) = default;
};

struct CanvasViewport {
    double x = 0.0;
    double y = 0.0;
    double zoom = 1.0;
    std::optional<double> embedHeight;
    bool snapToGrid = false;
    std::optional<QString> defaultEdgeStyle;  // absent means "bezier"

    // embedHeight always takes the given value; x, y and zoom only when given.
    CanvasViewport copyWith(std::optional<double> newEmbedHeight, std::optional<double> newX = {},
                            std::optional<double> newY = {}, std::optional<double> newZoom = {}) const;

    json::Object toJson() const;
    static CanvasViewport fromJson(const json::Object& json);

    friend bool operator==(const CanvasViewport&, const CanvasViewport&) = default;
};

struct CanvasNode {
    QString id;
    QString type = QStringLiteral("text");
    double x = 0.0;
    double y = 0.0;
    double width = 200.0;
    double height = 120.0;
    qint64 zIndex = 0;
    std::optional<QString> text;
    std::optional<QString> color;
    std::optional<QString> targetNoteId;
    std::optional<QString> targetTitle;
    std::optional<QString> label;
    std::optional<QStringList> children;
    std::optional<QString> resourceId;
    std::optional<QString> mime;
    std::optional<QString> shape;        // absent means "rounded"
    std::optional<QString> borderStyle;  // absent means "solid"
    std::optional<QString> emojiBadge;
    std::optional<double> expandedHeight;
    bool collapsed = false;
    std::optional<QString> url;
    std::optional<QString> embedTitle;
    std::optional<QString> embedDescription;
    std::optional<QString> embedSiteName;
    std::optional<QString> embedThumbnailResourceId;
    bool isFrame = false;
    // Set by reading a stored text longer than kCanvasTextCap (text then holds its cut form).
    std::optional<CanvasCutText> cutText;

    // The text is the cut form of a longer stored one, not yet edited.
    bool textIsCut() const { return cutText && text == cutText->shown; }

    QRectF bounds() const { return QRectF(x, y, width, height); }
    QPointF center() const { return QPointF(x + width / 2, y + height / 2); }

    // Named replacements for copyWith; a field left empty keeps the old value.
    struct Changes {
        std::optional<QString> id;
        std::optional<double> x, y;
        std::optional<QString> color;
        std::optional<QString> label;
        std::optional<QStringList> children;
        std::optional<QString> shape;
        std::optional<QString> borderStyle;
        std::optional<QString> emojiBadge;
        std::optional<QString> embedTitle;
        std::optional<QString> embedDescription;
        std::optional<QString> embedSiteName;
        std::optional<QString> embedThumbnailResourceId;
        std::optional<bool> isFrame;
        bool clearColor = false;
        bool clearEmojiBadge = false;
    };
    CanvasNode copyWith(const Changes& changes) const;

    json::Object toJson() const;
    // Every key is optional; a present key of the wrong JSON type is a TypeError.
    // Position, size and expanded height are held to the board's bounds; a text beyond
    // kCanvasTextCap is cut and kept as stored in cutText.
    static CanvasNode fromJson(const json::Object& json);

    friend bool operator==(const CanvasNode&, const CanvasNode&) = default;
};

struct CanvasEdge {
    QString id;
    QString fromNode;
    QString toNode;
    std::optional<QString> fromSide;
    std::optional<QString> toSide;
    std::optional<QString> label;
    std::optional<QString> color;
    std::optional<QString> arrowMode;  // absent means "forward"
    std::optional<QString> style;      // absent means the board's default edge style
    std::optional<QList<QPointF>> waypoints;  // never an empty list
    std::optional<double> strokeWidth;
    std::optional<bool> dashed;

    struct Changes {
        std::optional<QString> id, fromNode, toNode;
        std::optional<std::optional<QString>> fromSide, toSide;
        std::optional<std::optional<QList<QPointF>>> waypoints;
    };
    CanvasEdge copyWith(const Changes& changes) const;

    json::Object toJson() const;
    // Waypoints are held to the board's bounds.
    static CanvasEdge fromJson(const json::Object& json);

    friend bool operator==(const CanvasEdge&, const CanvasEdge&) = default;
};

class CanvasData {
public:
    int version = 2;
    QList<CanvasNode> nodes;
    QList<CanvasEdge> edges;
    QList<Decoration> decorations;
    CanvasViewport viewport;
    QString align = QStringLiteral("center");
    // Set only by reading "pending_auto_layout": true; never written back.
    bool pendingAutoLayout = false;
    // Stored edges left out at reading because an end was missing (keys other than the
    // board's own, or empty): never written back, reported by whoever shows the board.
    int edgesLeftOut = 0;

    CanvasData() = default;

    // A copy with align and/or viewport replaced; the flag of the copy is false.
    CanvasData copyWith(std::optional<QString> newAlign, std::optional<CanvasViewport> newViewport = {}) const;

    CanvasNode* nodeById(const QString& id);
    const CanvasNode* nodeById(const QString& id) const;
    CanvasEdge* edgeById(const QString& id);
    const CanvasEdge* edgeById(const QString& id) const;

    json::Object toJson() const;
    // Throws TypeError when a present key has a value of the wrong JSON type.
    static CanvasData fromJson(const json::Object& json);
    // fromJson, or an empty board when that fails (indexing and previews).
    static CanvasData tryFromJson(const json::Object& json);
    // fromJson, or none when that fails: a board shown for editing must never stand in for
    // one that did not read.
    static std::optional<CanvasData> readable(const json::Object& json);
};

// New board ids: "n_" (nodes) and "e_" (edges) followed by microseconds since
// the epoch. Ids made together take consecutive numbers, numbers never repeat
// within the process, and a number already taken on the board is skipped.
class BoardIdAllocator {
public:
    explicit BoardIdAllocator(const CanvasData& board);
    // A test may fix the clock reading (microseconds since the epoch).
    BoardIdAllocator(const CanvasData& board, qint64 nowMicros);

    QString nextNodeId();
    QString nextEdgeId();
    // Marks an id as taken (one added by other means while the allocator lives).
    void reserve(const QString& id) { taken_.insert(id); }

private:
    QString next(const QString& prefix);

    QSet<QString> taken_;
    std::optional<qint64> fixedNow_;
};

// Microseconds since the epoch from the system clock.
qint64 currentMicros();

}  // namespace skerrow
