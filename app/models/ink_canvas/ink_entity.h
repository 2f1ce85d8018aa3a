#pragma once

// The drawing of an ink canvas: sample points, the stroke record passed between
// capture, store and painters, and the three stored entity kinds (strokes,
// filled regions, text boxes). All of them are immutable values compared field
// by field; doubles compare numerically.

#include <QList>
#include <QString>
#include <QtGlobal>
#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace skerrow {

// Tools of the canvas. The first six can draw a stroke; the rest belong to the user interface only.
enum class InkTool { pen, highlighter, eraserVector, eraserPixel, pencil, marker, select, fill, text, sticker };

// "InkTool.pen", ...
QString inkToolName(InkTool tool);

// Stored one-byte codes of the drawing tools.
struct InkToolCode {
    // StateError "InkTool.select is a UI-only tool and must not be serialized." for the UI-only tools.
    static quint8 code(InkTool tool);
    // ArgumentError "Unknown InkTool code: N" for codes above 5.
    static InkTool fromCode(int code);
};

// Entity kinds with their blob codes; 2 to 5 and 7 are reserved (no record layout).
enum class InkEntityKind : quint8 {
    stroke = 0,
    shapeFill = 1,
    shapeRect = 2,
    shapeEllipse = 3,
    shapeLine = 4,
    shapeArrow = 5,
    textBox = 6,
    bezierStroke = 7,
};
inline constexpr int kInkEntityKindCount = 8;

// "InkEntityKind.shapeRect", ...
QString inkEntityKindName(InkEntityKind kind);

// An optional number in the space of the number itself: "none" is one value of the type that
// samples never take (a NaN with a payload that no float widened to double can carry, or the
// lowest 64-bit integer). A drawing holds millions of points, so this halves their optional
// fields compared with std::optional.
template <typename T>
class InkOptional {
public:
    constexpr InkOptional() noexcept = default;
    constexpr InkOptional(std::nullopt_t) noexcept {}                  // NOLINT(google-explicit-constructor)
    constexpr InkOptional(T value) noexcept : value_(normalised(value)) {}  // NOLINT(google-explicit-constructor)
    constexpr InkOptional(const std::optional<T>& value) noexcept      // NOLINT(google-explicit-constructor)
        : value_(value ? normalised(*value) : none()) {}

    constexpr bool has_value() const noexcept { return !isNone(value_); }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    constexpr T operator*() const noexcept { return value_; }
    constexpr T value_or(T fallback) const noexcept { return has_value() ? value_ : fallback; }
    constexpr operator std::optional<T>() const noexcept {  // NOLINT(google-explicit-constructor)
        return has_value() ? std::optional<T>(value_) : std::nullopt;
    }

    // As std::optional: two absent values are equal, absent and present are not, values compare numerically.
    friend constexpr bool operator==(const InkOptional& a, const InkOptional& b) noexcept {
        return a.has_value() == b.has_value() && (!a.has_value() || a.value_ == b.value_);
    }
    friend constexpr bool operator==(const InkOptional& a, T b) noexcept { return a.has_value() && a.value_ == b; }

private:
    static constexpr T none() noexcept {
        if constexpr (std::is_floating_point_v<T>)
            return std::bit_cast<T>(kNoneBits);
        else
            return std::numeric_limits<T>::min();
    }
    static constexpr bool isNone(T v) noexcept {
        if constexpr (std::is_floating_point_v<T>)
            return std::bit_cast<std::uint64_t>(v) == kNoneBits;
        else
            return v == std::numeric_limits<T>::min();
    }
    // A value that happens to be the marker is kept as an ordinary NaN, or as the next integer.
    static constexpr T normalised(T v) noexcept {
        if (!isNone(v)) return v;
        if constexpr (std::is_floating_point_v<T>)
            return std::numeric_limits<T>::quiet_NaN();
        else
            return v + 1;
    }
    static constexpr std::uint64_t kNoneBits = 0x7FF8'0000'0000'0001ull;

    T value_ = none();
};

struct InkPoint {
    double x = 0.0;
    double y = 0.0;
    InkOptional<double> pressure;     // stylus only
    InkOptional<double> tilt;         // stylus only, radians from upright
    InkOptional<double> orientation;  // stored together with tilt; capture never sets it
    InkOptional<qint64> timestamp;    // microseconds since the stroke began

    std::size_t hash() const;
    friend bool operator==(const InkPoint&, const InkPoint&) = default;
};
static_assert(sizeof(InkPoint) == 48, "points are the bulk of a drawing; keep them compact");

// A read-only list of points that shares its storage. Copies are cheap, and the
// stroke capture hands out views of one growing buffer instead of a copy per
// sample (InkPointBuffer): a view sees the points that existed when it was
// made and those never change again.
class InkPointList {
public:
    InkPointList() = default;
    InkPointList(std::vector<InkPoint> points);  // NOLINT(google-explicit-constructor): a list is its points
    InkPointList(std::initializer_list<InkPoint> points) : InkPointList(std::vector<InkPoint>(points)) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const InkPoint& operator[](std::size_t i) const { return data_[i]; }
    const InkPoint& front() const { return data_[0]; }
    const InkPoint& back() const { return data_[size_ - 1]; }
    const InkPoint* begin() const { return data_; }
    const InkPoint* end() const { return data_ + size_; }
    std::vector<InkPoint> toVector() const { return {begin(), end()}; }

    std::size_t hash() const;
    friend bool operator==(const InkPointList& a, const InkPointList& b);

private:
    friend class InkPointBuffer;
    std::shared_ptr<const std::vector<InkPoint>> owner_;
    const InkPoint* data_ = nullptr;
    std::size_t size_ = 0;
};

// An append-only point buffer. Its storage is never moved while views of it
// exist: when full, appending continues in a new block twice the size (the old
// block stays with the views that hold it), so appending is amortised constant
// and a view may be read on another thread while the buffer grows.
class InkPointBuffer {
public:
    void append(const InkPoint& point);
    InkPointList view() const;
    std::size_t size() const { return block_ ? block_->size() : 0; }
    bool empty() const { return size() == 0; }
    const InkPoint& back() const { return block_->back(); }
    // Starts a new, empty buffer; views handed out so far keep their points.
    void reset() { block_.reset(); }

private:
    std::shared_ptr<std::vector<InkPoint>> block_;  // capacity fixed once made; never reallocates
};

// The stroke record of the canvas, the stroke store and the painters.
struct InkStroke {
    qint64 id = 0;
    int layerId = 0;
    InkTool tool = InkTool::pen;
    quint32 color = 0xFF111111u;
    double width = 2.5;
    InkPointList points;
    bool textured = false;

    std::size_t hash() const;
    friend bool operator==(const InkStroke&, const InkStroke&) = default;
};

struct InkVertex {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const InkVertex&, const InkVertex&) = default;
};

struct InkRect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    friend bool operator==(const InkRect&, const InkRect&) = default;
};

struct StrokeEntity {
    qint64 id = 0;
    int layerId = 0;
    quint32 color = 0xFF111111u;
    InkTool tool = InkTool::pen;
    double width = 2.5;
    InkPointList points;
    bool textured = false;

    static constexpr InkEntityKind kind = InkEntityKind::stroke;
    static StrokeEntity fromStroke(const InkStroke& stroke);
    InkStroke toStroke() const;

    // Decided by the first point alone; false without points.
    bool hasPressure() const { return !points.empty() && points.front().pressure.has_value(); }
    bool hasTilt() const {
        return !points.empty() && points.front().tilt.has_value() && points.front().orientation.has_value();
    }
    bool hasTimestamp() const { return !points.empty() && points.front().timestamp.has_value(); }

    std::size_t hash() const;
    friend bool operator==(const StrokeEntity&, const StrokeEntity&) = default;
};

// A region filled by the fill tool; the outline is implicitly closed.
struct ShapeFillEntity {
    qint64 id = 0;
    int layerId = 0;
    quint32 color = 0;
    QList<InkVertex> polygon;

    static constexpr InkEntityKind kind = InkEntityKind::shapeFill;
    std::size_t hash() const;
    friend bool operator==(const ShapeFillEntity&, const ShapeFillEntity&) = default;
};

// Fields that TextBoxEntity::copyWith replaces; an empty member keeps the field.
// fontFamily set to an empty inner optional clears the family.
struct TextBoxChanges {
    std::optional<qint64> id;
    std::optional<int> layerId;
    std::optional<quint32> color;
    std::optional<double> fontSize;
    std::optional<double> rotation;
    std::optional<InkRect> bbox;
    std::optional<QString> text;
    std::optional<std::optional<QString>> fontFamily;
    std::optional<int> fontWeight;
    std::optional<bool> italic;
    std::optional<int> textAlign;
};

struct TextBoxEntity {
    qint64 id = 0;
    int layerId = 0;
    quint32 color = 0xFF111111u;
    double fontSize = 18.0;
    double rotation = 0.0;  // radians about the centre of bbox
    InkRect bbox;           // unrotated box; text wraps at its width
    QString text;
    std::optional<QString> fontFamily;  // none: the default family
    int fontWeight = 400;
    bool italic = false;
    int textAlign = 0;  // 0 left, 1 centre, 2 right

    static constexpr InkEntityKind kind = InkEntityKind::textBox;
    TextBoxEntity copyWith(const TextBoxChanges& changes) const;
    std::size_t hash() const;
    friend bool operator==(const TextBoxEntity&, const TextBoxEntity&) = default;
};

// One stored drawing element of any kind.
class InkEntity {
public:
    InkEntity(StrokeEntity e);     // NOLINT(google-explicit-constructor)
    InkEntity(ShapeFillEntity e);  // NOLINT(google-explicit-constructor)
    InkEntity(TextBoxEntity e);    // NOLINT(google-explicit-constructor)
    // Out of line: GCC 12 at -O3 mistakes the inactive alternatives of an inlined variant move
    // for uninitialised reads.
    InkEntity(const InkEntity& other);
    InkEntity(InkEntity&& other) noexcept;
    InkEntity& operator=(const InkEntity& other);
    InkEntity& operator=(InkEntity&& other) noexcept;
    ~InkEntity();

    InkEntityKind kind() const;
    qint64 id() const;
    int layerId() const;
    quint32 color() const;

    template <typename T>
    const T* as() const {
        return std::get_if<T>(&value_);
    }
    template <typename F>
    decltype(auto) visit(F&& f) const {
        return std::visit(std::forward<F>(f), value_);
    }

    std::size_t hash() const;
    friend bool operator==(const InkEntity& a, const InkEntity& b);

private:
    std::variant<StrokeEntity, ShapeFillEntity, TextBoxEntity> value_;
};

// Order-sensitive hash over a list of values with hash().
template <typename List>
std::size_t inkListHash(const List& list);

namespace inkhash {
inline void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}
std::size_t ofDouble(double v);
}  // namespace inkhash

template <typename List>
std::size_t inkListHash(const List& list) {
    std::size_t seed = std::size_t(list.size());
    for (const auto& item : list) inkhash::combine(seed, item.hash());
    return seed;
}

}  // namespace skerrow
