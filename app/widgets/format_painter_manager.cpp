#include "widgets/format_painter_manager.h"

#include <QStringList>

namespace skerrow {

QString BlockFormat::toString() const {
    if (headingLevel) return QStringLiteral("H%1").arg(*headingLevel);
    if (blockType == QLatin1String("task")) return QStringLiteral("Task");
    if (blockType == QLatin1String("listItem"))
        return listType == QStringLiteral("ordered") ? QStringLiteral("OrderedList") : QStringLiteral("UnorderedList");
    return QStringLiteral("Paragraph");
}

FormatPainterManager::FormatPainterManager(std::function<void()> onDisarmed, std::function<void()> onStateChanged)
    : onDisarmed_(std::move(onDisarmed)), onStateChanged_(std::move(onStateChanged)) {}

bool FormatPainterManager::isSupportedAttribution(const kit::Attribution& a) {
    switch (a.kind()) {
    case kit::AttributionKind::fontSize:
    case kit::AttributionKind::textColor:
    case kit::AttributionKind::highlight: return true;
    case kit::AttributionKind::named: {
        static const QStringList ids = {"bold",        "italics",   "underline", "strikethrough", "inline_code",
                                        "superscript", "subscript", "highlight", "text_color",    "font_size"};
        return ids.contains(a.id());
    }
    default: return false;
    }
}

bool FormatPainterManager::armWith(std::optional<BlockFormat> blockFormat, const kit::AttributionSet& attributions,
                                   bool locked) {
    kit::AttributionSet kept;
    for (const kit::Attribution& a : attributions)
        if (isSupportedAttribution(a)) kept.add(a);
    copied_ = std::move(kept);
    blockFormat_ = std::move(blockFormat);
    armed_ = true;
    locked_ = locked;
    if (onStateChanged_) onStateChanged_();
    return true;
}

bool FormatPainterManager::arm(std::optional<BlockFormat> blockFormat, const kit::AttributionSet& attributions) {
    return armWith(std::move(blockFormat), attributions, false);
}

bool FormatPainterManager::armLocked(std::optional<BlockFormat> blockFormat, const kit::AttributionSet& attributions) {
    return armWith(std::move(blockFormat), attributions, true);
}

void FormatPainterManager::disarm() {
    if (!armed_) return;
    armed_ = false;
    locked_ = false;
    copied_.clear();
    blockFormat_.reset();
    if (onStateChanged_) onStateChanged_();
    if (onDisarmed_) onDisarmed_();
}

void FormatPainterManager::onApplied() {
    if (!locked_) disarm();
}

QString FormatPainterManager::toString() const {
    QStringList inl;
    for (const kit::Attribution& a : copied_) inl << a.debugText();
    return QStringLiteral("FormatPainterManager(armed: %1, locked: %2, inline: [%3], block: %4)")
        .arg(armed_ ? "true" : "false", locked_ ? "true" : "false", inl.join(QStringLiteral(", ")),
             blockFormat_ ? blockFormat_->toString() : QStringLiteral("none"));
}

}  // namespace skerrow
