#include "models/color_catalogues.h"

#include <array>

namespace skerrow {

namespace {


constexpr std::array<PaperColorOption, 55> kPaper{{
    {u"#FAF3E0", u"Soft Beige", u"warm_white"},
    {u"#FDF6EC", u"Ivory", u"warm_white"},
    {u"#FFF8DC", u"Cornsilk", u"warm_white"},
    {u"#FFFDF7", u"Warm White", u"warm_white"},
    {u"#F7F3EB", u"Parchment", u"warm_white"},
    {u"#FEF6CA", u"Legal Pad", u"warm_white"},
    {u"#E8DCC4", u"Kraft", u"warm_white"},
    {u"#F0EAD6", u"Linen", u"warm_white"},
    {u"#FAF9DE", u"Almond", u"warm_white"},
    {u"#FFF2E2", u"Autumn Brown", u"warm_white"},
    {u"#F4ECD8", u"Vintage Kindle", u"warm_white"},
    {u"#FFF8E7", u"Cosmic Latte", u"warm_white"},
    {u"#FDF6E3", u"Solarized Light", u"warm_white"},
    {u"#FFFFFF", u"Pure White", u"cool_gray"},
    {u"#F5F5F5", u"White Smoke", u"cool_gray"},
    {u"#FDFDFD", u"Ghost White", u"cool_gray"},
    {u"#EDEDED", u"Light Gray", u"cool_gray"},
    {u"#EAEAEA", u"Snow", u"cool_gray"},
    {u"#ECE8E1", u"Warm Gray", u"cool_gray"},
    {u"#E8F0F2", u"Cool Azure", u"cool_gray"},
    {u"#F5F5DC", u"Beige", u"cool_gray"},
    {u"#EDE7DB", u"Greige", u"cool_gray"},
    {u"#DCE2F1", u"Sky Blue", u"cool_gray"},
    {u"#EAEAEF", u"Aurora Gray", u"cool_gray"},
    {u"#E9EBFE", u"Lavender Blush", u"cool_gray"},
    {u"#ECEFF4", u"Nord Snow", u"cool_gray"},
    {u"#C7EDCC", u"Mung Bean", u"eye_care"},
    {u"#E3EDCD", u"Grass Green", u"eye_care"},
    {u"#CCE8CF", u"Mint Eye Care", u"eye_care"},
    {u"#2B2B2B", u"Graphite", u"dark_mode"},
    {u"#303030", u"Charcoal", u"dark_mode"},
    {u"#353535", u"Night Gray", u"dark_mode"},
    {u"#3A3A3A", u"Dark Gray", u"dark_mode"},
    {u"#121212", u"Pure Black (OLED)", u"dark_mode"},
    {u"#2F2B24", u"Coffee", u"dark_mode"},
    {u"#2C2A27", u"Warm Dark", u"dark_mode"},
    {u"#1F2022", u"Cool Dark", u"dark_mode"},
    {u"#0F172A", u"Midnight Blue", u"dark_mode"},
    {u"#1A1B26", u"Tokyo Night", u"dark_mode"},
    {u"#232136", u"Rose Pine", u"dark_mode"},
    {u"#1E2B22", u"Deep Green", u"dark_mode"},
    {u"#223026", u"Forest Green", u"dark_mode"},
    {u"#2A332A", u"Moss", u"dark_mode"},
    {u"#2D3A2F", u"Pine Needle", u"dark_mode"},
    {u"#25332B", u"Fir Green", u"dark_mode"},
    {u"#2B382E", u"Gray Green", u"dark_mode"},
    {u"#1F2A24", u"Dark Jade", u"dark_mode"},
    {u"#2C3B35", u"Mineral Green", u"dark_mode"},
    {u"#24332C", u"Night Moss", u"dark_mode"},
    {u"#2A3C36", u"Dark Cyan", u"dark_mode"},
    {u"#002B36", u"Solarized Dark", u"dark_mode"},
    {u"#282A36", u"Dracula", u"dark_mode"},
    {u"#2E3440", u"Nord Night", u"dark_mode"},
    {u"#272822", u"Monokai", u"dark_mode"},
    {u"#22272E", u"GitHub Dark", u"dark_mode"},
}};

constexpr std::array<PaperColorOption, 36> kLine{{
    {u"#1A1C2C", u"Ink Blue Black", u"modern_gray"},
    {u"#2C3E50", u"Dark Slate", u"modern_gray"},
    {u"#004D40", u"Deep Teal", u"modern_gray"},
    {u"#006064", u"Deep Cyan", u"modern_gray"},
    {u"#1A3636", u"Night Forest", u"modern_gray"},
    {u"#0D47A1", u"Prussian Blue", u"modern_gray"},
    {u"#002855", u"Navy Blue", u"modern_gray"},
    {u"#008080", u"Dark Teal", u"modern_gray"},
    {u"#4A2C2A", u"Dark Caramel", u"modern_gray"},
    {u"#3E2723", u"Dark Chocolate", u"modern_gray"},
    {u"#1A237E", u"Royal Blue", u"modern_gray"},
    {u"#311B92", u"Midnight Purple", u"modern_gray"},
    {u"#BF360C", u"Rust Red", u"modern_gray"},
    {u"#880E4F", u"Burgundy", u"modern_gray"},
    {u"#8B4513", u"Saddle Brown", u"modern_gray"},
    {u"#D4AF37", u"Antique Gold", u"modern_gray"},
    {u"#212121", u"Minimalist Dark Gray", u"modern_gray"},
    {u"#1A1A1A", u"Pure Black", u"modern_gray"},
    {u"#A69076", u"Kraft Brown", u"modern_gray"},
    {u"#D2B48C", u"Vintage Tan", u"modern_gray"},
    {u"#BC8F8F", u"Rosy Brown", u"modern_gray"},
    {u"#757575", u"Pencil Gray", u"modern_gray"},
    {u"#3F3F3F", u"Graphite", u"modern_gray"},
    {u"#9E9E9E", u"Concrete Gray", u"modern_gray"},
    {u"#B0C4DE", u"Binder Blue", u"modern_gray"},
    {u"#94A3B8", u"Pen Blue", u"modern_gray"},
    {u"#4682B4", u"Steel Blue", u"modern_gray"},
    {u"#93C5FD", u"Blueprint Blue", u"modern_gray"},
    {u"#B0BEC5", u"Cool Blue Gray", u"modern_gray"},
    {u"#A9BA9D", u"Ledger Green", u"modern_gray"},
    {u"#C8E6C9", u"Sprout Green", u"modern_gray"},
    {u"#D1C4E9", u"Pale Lavender", u"modern_gray"},
    {u"#CCCCCC", u"Standard Gray", u"modern_gray"},
    {u"#E0E0E0", u"Subtle Gray", u"modern_gray"},
    {u"#F1F5F9", u"Cloud Gray", u"modern_gray"},
    {u"#2D3748", u"Dark Night", u"modern_gray"},
}};

constexpr std::array<PaperColorOption, 31> kFont{{
    {u"#000000", u"Black", u"modern_gray"},
    {u"#333333", u"Charcoal", u"modern_gray"},
    {u"#191970", u"Midnight Blue", u"modern_gray"},
    {u"#2F4F4F", u"Dark Slate Gray", u"modern_gray"},
    {u"#800000", u"Maroon", u"modern_gray"},
    {u"#4B0082", u"Indigo", u"modern_gray"},
    {u"#8B4513", u"Saddle Brown", u"modern_gray"},
    {u"#008080", u"Teal", u"modern_gray"},
    {u"#6495ED", u"Cornflower Blue", u"modern_gray"},
    {u"#4682B4", u"Steel Blue", u"modern_gray"},
    {u"#708090", u"Slate Gray", u"modern_gray"},
    {u"#20B2AA", u"Light Sea Green", u"modern_gray"},
    {u"#5F9EA0", u"Cadet Blue", u"modern_gray"},
    {u"#DC143C", u"Crimson", u"modern_gray"},
    {u"#FF4500", u"Orange Red", u"modern_gray"},
    {u"#DAA520", u"Golden Rod", u"modern_gray"},
    {u"#556B2F", u"Dark Olive", u"modern_gray"},
    {u"#CD5C5C", u"Indian Red", u"modern_gray"},
    {u"#9932CC", u"Dark Orchid", u"modern_gray"},
    {u"#D2691E", u"Chocolate", u"modern_gray"},
    {u"#FF00FF", u"Magenta", u"modern_gray"},
    {u"#FF7F50", u"Coral", u"modern_gray"},
    {u"#1E90FF", u"Dodger Blue", u"modern_gray"},
    {u"#32CD32", u"Lime Green", u"modern_gray"},
    {u"#FFD700", u"Gold", u"modern_gray"},
    {u"#FF1493", u"Deep Pink", u"modern_gray"},
    {u"#00FF00", u"Terminal Green", u"modern_gray"},
    {u"#00FFFF", u"Cyan", u"modern_gray"},
    {u"#FF007F", u"Rose Red", u"modern_gray"},
    {u"#E6E6FA", u"Lavender", u"modern_gray"},
    {u"#F0E68C", u"Khaki", u"modern_gray"},
}};

constexpr std::array<QStringView, 4> kPaperGroups{u"warm_white", u"cool_gray", u"eye_care", u"dark_mode"};

}  // namespace

std::span<const PaperColorOption> paperColorCatalogue() { return kPaper; }
std::span<const PaperColorOption> lineColorCatalogue() { return kLine; }
std::span<const PaperColorOption> fontColorCatalogue() { return kFont; }

std::span<const PaperColorOption> colorCatalogue(ColorCatalogue which) {
    switch (which) {
    case ColorCatalogue::paper:
        return kPaper;
    case ColorCatalogue::line:
        return kLine;
    case ColorCatalogue::font:
        return kFont;
    }
    return {};
}

std::optional<PaperColorOption> findColorOption(ColorCatalogue which, QStringView hex) {
    for (const PaperColorOption& row : colorCatalogue(which))
        if (row.color.compare(hex, Qt::CaseInsensitive) == 0) return row;
    return std::nullopt;
}

std::optional<QString> findColorName(ColorCatalogue which, QStringView hex) {
    if (auto row = findColorOption(which, hex)) return row->name.toString();
    return std::nullopt;
}

std::span<const QStringView> paperColorGroups() { return kPaperGroups; }

}  // namespace skerrow
