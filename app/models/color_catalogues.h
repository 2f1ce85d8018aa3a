#pragma once

// The named colours of the editor's page style: paper colours grouped by mood, ruled-line
// colours and font colours. Plain data; each screen lays them out its own way.

#include <QString>
#include <QStringView>
#include <optional>
#include <span>

namespace skerrow {

struct PaperColorOption {
    QStringView color;  // "#RRGGBB", upper-case digits: what a choice stores
    QStringView name;   // English
    QStringView nameZh;  // Chinese
    QStringView group;  // "warm_white", "cool_gray", "eye_care", "dark_mode" or "modern_gray"
};

enum class ColorCatalogue { paper, line, font };

std::span<const PaperColorOption> paperColorCatalogue();
std::span<const PaperColorOption> lineColorCatalogue();
std::span<const PaperColorOption> fontColorCatalogue();
std::span<const PaperColorOption> colorCatalogue(ColorCatalogue which);

// The first row of that one catalogue whose colour equals hex, ignoring letter case.
std::optional<PaperColorOption> findColorOption(ColorCatalogue which, QStringView hex);
// A row's name in Chinese or in English.
QString colorOptionName(const PaperColorOption& option, bool chinese);
// Its name in Chinese or in English, or none when the catalogue has no such colour.
std::optional<QString> findColorName(ColorCatalogue which, QStringView hex, bool chinese);

// The paper group keys in display order.
std::span<const QStringView> paperColorGroups();

}  // namespace skerrow
