#include "core/ink_canvas/ink_layers_panel.h"

#include "config/s.h"

#include <algorithm>
#include <cmath>

namespace skerrow {

InkLayersPanel::InkLayersPanel(QList<InkLayer> layers, int activeLayerId, std::function<int()> allocateLayerId)
    : layers_(std::move(layers)), activeLayerId_(activeLayerId), allocateLayerId_(std::move(allocateLayerId)) {
    if (layers_.isEmpty()) layers_.append(InkLayer{.id = 0, .name = QStringLiteral("Layer 1")});
    if (std::none_of(layers_.begin(), layers_.end(), [&](const InkLayer& l) { return l.id == activeLayerId_; }))
        activeLayerId_ = layers_.first().id;
}

std::optional<InkLayersChange> InkLayersPanel::activate(int layerId) {
    if (layerId == activeLayerId_) return std::nullopt;
    if (std::none_of(layers_.begin(), layers_.end(), [&](const InkLayer& l) { return l.id == layerId; }))
        return std::nullopt;
    activeLayerId_ = layerId;
    return plain();
}

std::optional<InkLayersChange> InkLayersPanel::toggleVisible(int index) {
    if (!valid(index)) return std::nullopt;
    layers_[index] = layers_[index].copyWith({.visible = !layers_[index].visible});
    return plain();
}

std::optional<InkLayersChange> InkLayersPanel::toggleLocked(int index) {
    if (!valid(index)) return std::nullopt;
    layers_[index] = layers_[index].copyWith({.locked = !layers_[index].locked});
    return plain();
}

std::optional<InkLayersChange> InkLayersPanel::setOpacity(int index, double value) {
    if (!valid(index) || std::isnan(value)) return std::nullopt;
    const double v = std::clamp(value, 0.0, 1.0);
    if (v == layers_[index].opacity) return std::nullopt;
    layers_[index] = layers_[index].copyWith({.opacity = v});
    return plain();
}

void InkLayersPanel::startRename(int index) {
    if (valid(index)) renamingIndex_ = index;
}

std::optional<InkLayersChange> InkLayersPanel::commitRename(int index, const QString& text) {
    renamingIndex_.reset();
    const QString name = text.trimmed();
    if (!valid(index) || name.isEmpty() || name == layers_[index].name) return std::nullopt;
    layers_[index] = layers_[index].copyWith({.name = name});
    return plain();
}

std::optional<InkLayersChange> InkLayersPanel::mergeDown(int index) {
    if (!canMergeDown(index)) return std::nullopt;
    const int from = layers_[index].id, to = layers_[index - 1].id;
    layers_.removeAt(index);
    if (activeLayerId_ == from) activeLayerId_ = to;
    renamingIndex_.reset();
    InkLayersChange change = plain();
    change.mergedFromLayerId = from;
    change.mergedToLayerId = to;
    return change;
}

std::optional<InkLayersChange> InkLayersPanel::deleteLayer(int index) {
    if (!canDelete() || !valid(index)) return std::nullopt;
    const int gone = layers_[index].id;
    layers_.removeAt(index);
    if (activeLayerId_ == gone) activeLayerId_ = layers_.first().id;
    if (renamingIndex_ == index) renamingIndex_.reset();
    else if (renamingIndex_ && *renamingIndex_ > index) --*renamingIndex_;
    InkLayersChange change = plain();
    change.deletedLayerId = gone;
    return change;
}

std::optional<InkLayersChange> InkLayersPanel::addLayer() {
    if (!canAdd()) return std::nullopt;
    int id = allocateLayerId_();
    // An allocator behind the list (a stored drawing with higher ids) must not repeat an id.
    while (std::any_of(layers_.begin(), layers_.end(), [&](const InkLayer& l) { return l.id == id; }))
        id = allocateLayerId_();
    const QString n = QString::number(layers_.size() + 1);
    layers_.append(InkLayer{.id = id, .name = localizedOrEnglish(QStringLiteral("Layer "), QStringLiteral("图层 ")) + n});
    activeLayerId_ = id;
    return plain();
}

std::optional<InkLayersChange> InkLayersPanel::move(int from, int to) {
    if (!valid(from)) return std::nullopt;
    to = std::clamp(to, 0, int(layers_.size()) - 1);
    renamingIndex_.reset();
    if (from == to) return std::nullopt;
    layers_.move(from, to);
    return plain();
}

QString InkLayersPanel::opacityLabel(double opacity) {
    return QString::number(int(std::round(std::clamp(opacity, 0.0, 1.0) * 100.0))) + QLatin1Char('%');
}

QString InkLayersPanel::mergeQuestion(const QString& source, const QString& target) {
    return localizedOrEnglish(
        QStringLiteral("Strokes on “%1” will be moved into “%2” and the source layer removed. This action cannot be undone.")
            .arg(source, target),
        QStringLiteral("“%1” 图层的笔迹将合并到“%2”图层，源图层会被移除。此操作无法撤销。").arg(source, target));
}

QString InkLayersPanel::deleteQuestion(const QString& name) {
    return localizedOrEnglish(
        QStringLiteral("All strokes on “%1” will be removed. You can undo once afterwards.").arg(name),
        QStringLiteral("“%1” 图层上的所有笔迹将被删除。删除后可撤销一次。").arg(name));
}

}  // namespace skerrow
