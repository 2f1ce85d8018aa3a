#include "core/ink_canvas/ink_pen_presets.h"

#include "config/s.h"

#include <algorithm>
#include <cmath>

namespace skerrow {

QString InkPenPreset::displayName() const {
    if (id == QLatin1String("pencil")) return localized(QStringLiteral("Pencil"), QStringLiteral("铅笔"));
    if (id == QLatin1String("marker")) return localized(QStringLiteral("Marker"), QStringLiteral("马克笔"));
    if (id == QLatin1String("liner")) return localized(QStringLiteral("Liner"), QStringLiteral("勾线笔"));
    return id;
}

QString InkPenPreset::widthText() const {
    const bool whole = width == std::floor(width);
    return QString::number(width, 'f', whole ? 0 : 1) + QStringLiteral("px");
}

const QList<InkPenPreset>& inkPenPresets() {
    static const QList<InkPenPreset> list{
        {QStringLiteral("pencil"), InkPenFamily::pencils, InkTool::pencil, 0xFF333333u, 2.0},
        {QStringLiteral("marker"), InkPenFamily::markers, InkTool::marker, 0xFF3478F6u, 8.0},
        {QStringLiteral("liner"), InkPenFamily::markers, InkTool::pen, 0xFF111111u, 1.2},
    };
    return list;
}

const InkPenPreset& inkPenPresetById(const QString& id) {
    for (const InkPenPreset& p : inkPenPresets())
        if (p.id == id) return p;
    return inkPenPresets().front();
}

QList<InkNib> inkNibsFor(InkTool tool) {
    if (tool == InkTool::pen || tool == InkTool::highlighter || tool == InkTool::pencil || tool == InkTool::marker)
        return {InkNib::round};
    return {};
}

QString inkNibLabel(InkNib) { return localized(QStringLiteral("Round tip"), QStringLiteral("圆头")); }

bool inkToolHasPrefs(InkTool tool) {
    switch (tool) {
    case InkTool::pen:
    case InkTool::pencil:
    case InkTool::marker:
    case InkTool::highlighter:
    case InkTool::fill:
    case InkTool::text: return true;
    default: return false;
    }
}

InkPenToolState::InkPenToolState() {
    for (const auto& [tool, prefs] : inkToolPrefDefaults())
        if (inkToolHasPrefs(tool)) prefs_[tool] = prefs;
}

InkToolPrefs InkPenToolState::prefsFor(InkTool tool) const {
    const auto it = prefs_.find(tool);
    return it == prefs_.end() ? InkToolPrefs{} : it->second;
}

void InkPenToolState::tapRailPen(InkTool tool) {
    tool_ = tool;
    activePresetId_.reset();
}

void InkPenToolState::pickPreset(const InkPenPreset& preset) {
    tool_ = preset.tool;
    prefs_[preset.tool] = InkToolPrefs{preset.color, preset.width};
    activePresetId_ = preset.id;
}

bool InkPenToolState::setColor(quint32 argb) {
    const auto it = prefs_.find(tool_);
    if (it == prefs_.end()) return false;
    it->second = InkToolPrefs{argb, it->second.width};
    return true;
}

bool InkPenToolState::setWidth(double width) {
    const auto it = prefs_.find(tool_);
    if (it == prefs_.end()) return false;
    it->second = InkToolPrefs{it->second.color, width};
    return true;
}

void InkPenToolState::replacePrefs(InkTool tool, InkToolPrefs prefs) {
    const auto it = prefs_.find(tool);
    if (it != prefs_.end()) it->second = prefs;
}

bool InkPenToolState::isRailPenToolActive(InkTool tool) const {
    if (tool != tool_) return false;
    if (!activePresetId_) return true;
    const InkPenPreset& p = inkPenPresetById(*activePresetId_);
    if (tool == InkTool::pen) return p.family == InkPenFamily::fineTip;
    if (tool == InkTool::highlighter) return p.family == InkPenFamily::highlighters;
    return true;
}

bool InkPenToolState::isMorePensActive() const {
    if (tool_ == InkTool::pencil || tool_ == InkTool::marker) return true;
    if (!activePresetId_) return false;
    const InkPenFamily f = inkPenPresetById(*activePresetId_).family;
    return f != InkPenFamily::fineTip && f != InkPenFamily::highlighters;
}

bool InkPenToolState::isPresetSelected(const InkPenPreset& preset) const {
    if (preset.tool != tool_) return false;
    const auto it = prefs_.find(tool_);
    return it != prefs_.end() && it->second.color == preset.color && std::abs(it->second.width - preset.width) < 0.01;
}

double InkPenToolState::morePensMenuMaxHeight(double overlayHeight) { return std::clamp(overlayHeight * 0.7, 180.0, 520.0); }

}  // namespace skerrow
