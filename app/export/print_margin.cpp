#include "export/print_margin.h"

#include "config/s.h"

namespace skerrow {

QString printMarginLabel(PrintMargin m) {
    switch (m) {
    case PrintMargin::none: return localized(QStringLiteral("None"), QStringLiteral("无边距"));
    case PrintMargin::narrow: return localized(QStringLiteral("Narrow"), QStringLiteral("窄"));
    case PrintMargin::standard: return localized(QStringLiteral("Standard"), QStringLiteral("标准"));
    case PrintMargin::wide: return localized(QStringLiteral("Wide"), QStringLiteral("宽"));
    }
    return {};
}

}  // namespace skerrow
