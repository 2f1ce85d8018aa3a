#include "models/ink_canvas/ink_entity.h"

#include "utils/errors.h"

#include <array>
#include <functional>

namespace skerrow {

namespace {

const std::array<const char*, 10> kToolNames = {"pen",    "highlighter", "eraserVector", "eraserPixel", "pencil",
                                                "marker", "select",      "fill",         "text",        "sticker"};
const std::array<const char*, kInkEntityKindCount> kKindNames = {
    "stroke", "shapeFill", "shapeRect", "shapeEllipse", "shapeLine", "shapeArrow", "textBox", "bezierStroke"};

template <typename T>
std::size_t hashOptional(const InkOptional<T>& v) {
    if (!v) return 0x51ed27u;
    if constexpr (std::is_floating_point_v<T>)
        return inkhash::ofDouble(*v) ^ 1u;
    else
        return std::hash<T>()(*v) ^ 1u;
}

std::size_t hashString(const QString& s) { return std::size_t(qHash(s)); }

}  // namespace

std::size_t inkhash::ofDouble(double v) {
    if (v == 0.0) v = 0.0;  // -0.0 equals 0.0, so it must hash alike
    return std::hash<double>()(v);
}

QString inkToolName(InkTool tool) {
    return QStringLiteral("InkTool.") + QLatin1String(kToolNames[std::size_t(tool)]);
}

QString inkEntityKindName(InkEntityKind kind) {
    return QStringLiteral("InkEntityKind.") + QLatin1String(kKindNames[std::size_t(kind)]);
}

quint8 InkToolCode::code(InkTool tool) {
    switch (tool) {
        case InkTool::pen: return 0;
        case InkTool::highlighter: return 1;
        case InkTool::eraserVector: return 2;
        case InkTool::eraserPixel: return 3;
        case InkTool::pencil: return 4;
        case InkTool::marker: return 5;
        case InkTool::select:
        case InkTool::fill:
        case InkTool::text:
        case InkTool::sticker: break;
    }
    throw StateError(inkToolName(tool) + QStringLiteral(" is a UI-only tool and must not be serialized."));
}

InkTool InkToolCode::fromCode(int code) {
    static constexpr std::array<InkTool, 6> kTools = {InkTool::pen,         InkTool::highlighter, InkTool::eraserVector,
                                                      InkTool::eraserPixel, InkTool::pencil,      InkTool::marker};
    if (code < 0 || code >= int(kTools.size()))
        throw ArgumentError(QStringLiteral("Unknown InkTool code: %1").arg(code));
    return kTools[std::size_t(code)];
}

std::size_t InkPoint::hash() const {
    std::size_t seed = 0;
    inkhash::combine(seed, inkhash::ofDouble(x));
    inkhash::combine(seed, inkhash::ofDouble(y));
    inkhash::combine(seed, hashOptional(pressure));
    inkhash::combine(seed, hashOptional(tilt));
    inkhash::combine(seed, hashOptional(orientation));
    inkhash::combine(seed, hashOptional(timestamp));
    return seed;
}

InkPointList::InkPointList(std::vector<InkPoint> points) {
    if (points.empty()) return;
    auto owned = std::make_shared<const std::vector<InkPoint>>(std::move(points));
    data_ = owned->data();
    size_ = owned->size();
    owner_ = std::move(owned);
}

std::size_t InkPointList::hash() const { return inkListHash(*this); }

bool operator==(const InkPointList& a, const InkPointList& b) {
    if (a.size_ != b.size_) return false;
    if (a.data_ == b.data_) return true;  // the same points (an object always equals itself)
    for (std::size_t i = 0; i < a.size_; ++i)
        if (!(a.data_[i] == b.data_[i])) return false;
    return true;
}

void InkPointBuffer::append(const InkPoint& point) {
    if (!block_ || block_->size() == block_->capacity()) {
        // A new block; the old one is left untouched for the views that hold it.
        const std::size_t old = block_ ? block_->size() : 0;
        auto next = std::make_shared<std::vector<InkPoint>>();
        next->reserve(std::max<std::size_t>(64, old * 2));
        if (block_) next->insert(next->end(), block_->begin(), block_->end());
        block_ = std::move(next);
    }
    block_->push_back(point);  // within capacity: existing elements never move
}

InkPointList InkPointBuffer::view() const {
    InkPointList list;
    if (!block_ || block_->empty()) return list;
    list.owner_ = block_;
    list.data_ = block_->data();
    list.size_ = block_->size();
    return list;
}

std::size_t InkStroke::hash() const {
    std::size_t seed = 0;
    inkhash::combine(seed, std::hash<qint64>()(id));
    inkhash::combine(seed, std::hash<int>()(layerId));
    inkhash::combine(seed, std::size_t(tool));
    inkhash::combine(seed, color);
    inkhash::combine(seed, inkhash::ofDouble(width));
    inkhash::combine(seed, textured ? 1 : 0);
    inkhash::combine(seed, points.hash());
    return seed;
}

StrokeEntity StrokeEntity::fromStroke(const InkStroke& s) {
    return StrokeEntity{s.id, s.layerId, s.color, s.tool, s.width, s.points, s.textured};
}

InkStroke StrokeEntity::toStroke() const { return InkStroke{id, layerId, tool, color, width, points, textured}; }

std::size_t StrokeEntity::hash() const {
    std::size_t seed = 0x5eed;
    inkhash::combine(seed, std::hash<qint64>()(id));
    inkhash::combine(seed, std::hash<int>()(layerId));
    inkhash::combine(seed, color);
    inkhash::combine(seed, std::size_t(tool));
    inkhash::combine(seed, inkhash::ofDouble(width));
    inkhash::combine(seed, textured ? 1 : 0);
    inkhash::combine(seed, points.hash());
    return seed;
}

std::size_t ShapeFillEntity::hash() const {
    std::size_t seed = 0xf111;
    inkhash::combine(seed, std::hash<qint64>()(id));
    inkhash::combine(seed, std::hash<int>()(layerId));
    inkhash::combine(seed, color);
    std::size_t vertices = std::size_t(polygon.size());
    for (const InkVertex& v : polygon) {
        inkhash::combine(vertices, inkhash::ofDouble(v.x));
        inkhash::combine(vertices, inkhash::ofDouble(v.y));
    }
    inkhash::combine(seed, vertices);
    return seed;
}

TextBoxEntity TextBoxEntity::copyWith(const TextBoxChanges& c) const {
    TextBoxEntity t = *this;
    if (c.id) t.id = *c.id;
    if (c.layerId) t.layerId = *c.layerId;
    if (c.color) t.color = *c.color;
    if (c.fontSize) t.fontSize = *c.fontSize;
    if (c.rotation) t.rotation = *c.rotation;
    if (c.bbox) t.bbox = *c.bbox;
    if (c.text) t.text = *c.text;
    if (c.fontFamily) t.fontFamily = *c.fontFamily;
    if (c.fontWeight) t.fontWeight = *c.fontWeight;
    if (c.italic) t.italic = *c.italic;
    if (c.textAlign) t.textAlign = *c.textAlign;
    return t;
}

std::size_t TextBoxEntity::hash() const {
    std::size_t seed = 0x7e47;
    inkhash::combine(seed, std::hash<qint64>()(id));
    inkhash::combine(seed, std::hash<int>()(layerId));
    inkhash::combine(seed, color);
    inkhash::combine(seed, inkhash::ofDouble(fontSize));
    inkhash::combine(seed, inkhash::ofDouble(rotation));
    for (double v : {bbox.left, bbox.top, bbox.right, bbox.bottom}) inkhash::combine(seed, inkhash::ofDouble(v));
    inkhash::combine(seed, hashString(text));
    inkhash::combine(seed, fontFamily ? hashString(*fontFamily) ^ 1u : 0x51ed27u);
    inkhash::combine(seed, std::hash<int>()(fontWeight));
    inkhash::combine(seed, italic ? 1 : 0);
    inkhash::combine(seed, std::hash<int>()(textAlign));
    return seed;
}

InkEntity::InkEntity(StrokeEntity e) : value_(std::move(e)) {}
InkEntity::InkEntity(ShapeFillEntity e) : value_(std::move(e)) {}
InkEntity::InkEntity(TextBoxEntity e) : value_(std::move(e)) {}
InkEntity::InkEntity(const InkEntity& other) = default;
InkEntity::InkEntity(InkEntity&& other) noexcept = default;
InkEntity& InkEntity::operator=(const InkEntity& other) = default;
InkEntity& InkEntity::operator=(InkEntity&& other) noexcept = default;
InkEntity::~InkEntity() = default;
bool operator==(const InkEntity& a, const InkEntity& b) { return a.value_ == b.value_; }

InkEntityKind InkEntity::kind() const {
    return std::visit([](const auto& e) { return std::decay_t<decltype(e)>::kind; }, value_);
}
qint64 InkEntity::id() const {
    return std::visit([](const auto& e) { return e.id; }, value_);
}
int InkEntity::layerId() const {
    return std::visit([](const auto& e) { return e.layerId; }, value_);
}
quint32 InkEntity::color() const {
    return std::visit([](const auto& e) { return e.color; }, value_);
}
std::size_t InkEntity::hash() const {
    return std::visit([](const auto& e) { return e.hash(); }, value_);
}

}  // namespace skerrow
