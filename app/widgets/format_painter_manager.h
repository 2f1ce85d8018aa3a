#pragma once

// The format painter's state: the inline formats and the block format copied at the
// caret, waiting for the next selection. Single mode applies once; locked mode stays
// armed until toggled off or Escape.

#include "core/editor/model/attribution.h"
#include "utils/app_api.h"

#include <QString>
#include <functional>
#include <optional>

namespace skerrow {

struct BlockFormat {
    QString blockType;  // "paragraph", "task" or "listItem"
    std::optional<int> headingLevel;
    std::optional<QString> listType;  // "ordered" or "unordered"
    int indent = 0;
    bool operator==(const BlockFormat&) const = default;
    QString toString() const;
};

class SKERROW_APP_API FormatPainterManager {
public:
    FormatPainterManager(std::function<void()> onDisarmed, std::function<void()> onStateChanged);

    bool arm(std::optional<BlockFormat> blockFormat, const kit::AttributionSet& attributions);
    bool armLocked(std::optional<BlockFormat> blockFormat, const kit::AttributionSet& attributions);
    void disarm();
    // After an application: off unless locked.
    void onApplied();

    bool armed() const { return armed_; }
    bool locked() const { return locked_; }
    const std::optional<BlockFormat>& blockFormat() const { return blockFormat_; }
    kit::AttributionSet copiedAttributions() const { return copied_; }

    static bool isSupportedAttribution(const kit::Attribution& a);
    QString toString() const;

private:
    bool armWith(std::optional<BlockFormat> blockFormat, const kit::AttributionSet& attributions, bool locked);

    std::function<void()> onDisarmed_;
    std::function<void()> onStateChanged_;
    bool armed_ = false;
    bool locked_ = false;
    kit::AttributionSet copied_;
    std::optional<BlockFormat> blockFormat_;
};

}  // namespace skerrow
