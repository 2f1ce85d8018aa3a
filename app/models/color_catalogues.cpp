#include "models/color_catalogues.h"

#include <array>

namespace skerrow {

namespace {

constexpr std::array<PaperColorOption, 55> kPaper{{
    {u"#FAF3E0", u"Soft Beige", u"柔和米色", u"warm_white"},
    {u"#FDF6EC", u"Ivory", u"象牙白", u"warm_white"},
    {u"#FFF8DC", u"Cornsilk", u"玉米丝色", u"warm_white"},
    {u"#FFFDF7", u"Warm White", u"暖白", u"warm_white"},
    {u"#F7F3EB", u"Parchment", u"羊皮纸", u"warm_white"},
    {u"#FEF6CA", u"Legal Pad", u"黄色便笺", u"warm_white"},
    {u"#E8DCC4", u"Kraft", u"牛皮纸", u"warm_white"},
    {u"#F0EAD6", u"Linen", u"亚麻", u"warm_white"},
    {u"#FAF9DE", u"Almond", u"杏仁白", u"warm_white"},
    {u"#FFF2E2", u"Autumn Brown", u"秋褐", u"warm_white"},
    {u"#F4ECD8", u"Vintage Kindle", u"复古纸书", u"warm_white"},
    {u"#FFF8E7", u"Cosmic Latte", u"宇宙拿铁", u"warm_white"},
    {u"#FDF6E3", u"Solarized Light", u"Solarized 浅色", u"warm_white"},
    {u"#FFFFFF", u"Pure White", u"纯白", u"cool_gray"},
    {u"#F5F5F5", u"White Smoke", u"白烟", u"cool_gray"},
    {u"#FDFDFD", u"Ghost White", u"幽灵白", u"cool_gray"},
    {u"#EDEDED", u"Light Gray", u"浅灰", u"cool_gray"},
    {u"#EAEAEA", u"Snow", u"雪白", u"cool_gray"},
    {u"#ECE8E1", u"Warm Gray", u"暖灰", u"cool_gray"},
    {u"#E8F0F2", u"Cool Azure", u"冷天蓝", u"cool_gray"},
    {u"#F5F5DC", u"Beige", u"米色", u"cool_gray"},
    {u"#EDE7DB", u"Greige", u"灰米色", u"cool_gray"},
    {u"#DCE2F1", u"Sky Blue", u"天蓝", u"cool_gray"},
    {u"#EAEAEF", u"Aurora Gray", u"极光灰", u"cool_gray"},
    {u"#E9EBFE", u"Lavender Blush", u"薰衣草紫", u"cool_gray"},
    {u"#ECEFF4", u"Nord Snow", u"Nord 雪白", u"cool_gray"},
    {u"#C7EDCC", u"Mung Bean", u"绿豆沙", u"eye_care"},
    {u"#E3EDCD", u"Grass Green", u"草绿", u"eye_care"},
    {u"#CCE8CF", u"Mint Eye Care", u"薄荷护眼", u"eye_care"},
    {u"#2B2B2B", u"Graphite", u"石墨", u"dark_mode"},
    {u"#303030", u"Charcoal", u"炭灰", u"dark_mode"},
    {u"#353535", u"Night Gray", u"夜灰", u"dark_mode"},
    {u"#3A3A3A", u"Dark Gray", u"深灰", u"dark_mode"},
    {u"#121212", u"Pure Black (OLED)", u"纯黑（OLED）", u"dark_mode"},
    {u"#2F2B24", u"Coffee", u"咖啡", u"dark_mode"},
    {u"#2C2A27", u"Warm Dark", u"暖黑", u"dark_mode"},
    {u"#1F2022", u"Cool Dark", u"冷黑", u"dark_mode"},
    {u"#0F172A", u"Midnight Blue", u"午夜蓝", u"dark_mode"},
    {u"#1A1B26", u"Tokyo Night", u"东京之夜", u"dark_mode"},
    {u"#232136", u"Rose Pine", u"玫瑰松", u"dark_mode"},
    {u"#1E2B22", u"Deep Green", u"深绿", u"dark_mode"},
    {u"#223026", u"Forest Green", u"森林绿", u"dark_mode"},
    {u"#2A332A", u"Moss", u"苔藓", u"dark_mode"},
    {u"#2D3A2F", u"Pine Needle", u"松针", u"dark_mode"},
    {u"#25332B", u"Fir Green", u"冷杉绿", u"dark_mode"},
    {u"#2B382E", u"Gray Green", u"灰绿", u"dark_mode"},
    {u"#1F2A24", u"Dark Jade", u"墨玉", u"dark_mode"},
    {u"#2C3B35", u"Mineral Green", u"矿物绿", u"dark_mode"},
    {u"#24332C", u"Night Moss", u"夜苔", u"dark_mode"},
    {u"#2A3C36", u"Dark Cyan", u"深青", u"dark_mode"},
    {u"#002B36", u"Solarized Dark", u"Solarized 深色", u"dark_mode"},
    {u"#282A36", u"Dracula", u"德古拉", u"dark_mode"},
    {u"#2E3440", u"Nord Night", u"Nord 夜色", u"dark_mode"},
    {u"#272822", u"Monokai", u"Monokai", u"dark_mode"},
    {u"#22272E", u"GitHub Dark", u"GitHub 深色", u"dark_mode"},
}};

constexpr std::array<PaperColorOption, 36> kLine{{
    {u"#1A1C2C", u"Ink Blue Black", u"蓝黑墨水", u"modern_gray"},
    {u"#2C3E50", u"Dark Slate", u"深石板", u"modern_gray"},
    {u"#004D40", u"Deep Teal", u"深蓝绿", u"modern_gray"},
    {u"#006064", u"Deep Cyan", u"深青", u"modern_gray"},
    {u"#1A3636", u"Night Forest", u"夜林", u"modern_gray"},
    {u"#0D47A1", u"Prussian Blue", u"普鲁士蓝", u"modern_gray"},
    {u"#002855", u"Navy Blue", u"海军蓝", u"modern_gray"},
    {u"#008080", u"Dark Teal", u"暗蓝绿", u"modern_gray"},
    {u"#4A2C2A", u"Dark Caramel", u"深焦糖", u"modern_gray"},
    {u"#3E2723", u"Dark Chocolate", u"黑巧克力", u"modern_gray"},
    {u"#1A237E", u"Royal Blue", u"宝蓝", u"modern_gray"},
    {u"#311B92", u"Midnight Purple", u"午夜紫", u"modern_gray"},
    {u"#BF360C", u"Rust Red", u"铁锈红", u"modern_gray"},
    {u"#880E4F", u"Burgundy", u"勃艮第红", u"modern_gray"},
    {u"#8B4513", u"Saddle Brown", u"马鞍棕", u"modern_gray"},
    {u"#D4AF37", u"Antique Gold", u"古金", u"modern_gray"},
    {u"#212121", u"Minimalist Dark Gray", u"极简深灰", u"modern_gray"},
    {u"#1A1A1A", u"Pure Black", u"纯黑", u"modern_gray"},
    {u"#A69076", u"Kraft Brown", u"牛皮纸棕", u"modern_gray"},
    {u"#D2B48C", u"Vintage Tan", u"复古棕褐", u"modern_gray"},
    {u"#BC8F8F", u"Rosy Brown", u"玫瑰褐", u"modern_gray"},
    {u"#757575", u"Pencil Gray", u"铅笔灰", u"modern_gray"},
    {u"#3F3F3F", u"Graphite", u"石墨", u"modern_gray"},
    {u"#9E9E9E", u"Concrete Gray", u"水泥灰", u"modern_gray"},
    {u"#B0C4DE", u"Binder Blue", u"活页夹蓝", u"modern_gray"},
    {u"#94A3B8", u"Pen Blue", u"钢笔蓝", u"modern_gray"},
    {u"#4682B4", u"Steel Blue", u"钢蓝", u"modern_gray"},
    {u"#93C5FD", u"Blueprint Blue", u"蓝图蓝", u"modern_gray"},
    {u"#B0BEC5", u"Cool Blue Gray", u"冷蓝灰", u"modern_gray"},
    {u"#A9BA9D", u"Ledger Green", u"账簿绿", u"modern_gray"},
    {u"#C8E6C9", u"Sprout Green", u"嫩芽绿", u"modern_gray"},
    {u"#D1C4E9", u"Pale Lavender", u"淡薰衣草", u"modern_gray"},
    {u"#CCCCCC", u"Standard Gray", u"标准灰", u"modern_gray"},
    {u"#E0E0E0", u"Subtle Gray", u"淡灰", u"modern_gray"},
    {u"#F1F5F9", u"Cloud Gray", u"云灰", u"modern_gray"},
    {u"#2D3748", u"Dark Night", u"暗夜", u"modern_gray"},
}};

constexpr std::array<PaperColorOption, 31> kFont{{
    {u"#000000", u"Black", u"黑色", u"modern_gray"},
    {u"#333333", u"Charcoal", u"炭灰", u"modern_gray"},
    {u"#191970", u"Midnight Blue", u"午夜蓝", u"modern_gray"},
    {u"#2F4F4F", u"Dark Slate Gray", u"深石板灰", u"modern_gray"},
    {u"#800000", u"Maroon", u"栗色", u"modern_gray"},
    {u"#4B0082", u"Indigo", u"靛蓝", u"modern_gray"},
    {u"#8B4513", u"Saddle Brown", u"马鞍棕", u"modern_gray"},
    {u"#008080", u"Teal", u"蓝绿", u"modern_gray"},
    {u"#6495ED", u"Cornflower Blue", u"矢车菊蓝", u"modern_gray"},
    {u"#4682B4", u"Steel Blue", u"钢蓝", u"modern_gray"},
    {u"#708090", u"Slate Gray", u"石板灰", u"modern_gray"},
    {u"#20B2AA", u"Light Sea Green", u"浅海绿", u"modern_gray"},
    {u"#5F9EA0", u"Cadet Blue", u"军服蓝", u"modern_gray"},
    {u"#DC143C", u"Crimson", u"深红", u"modern_gray"},
    {u"#FF4500", u"Orange Red", u"橙红", u"modern_gray"},
    {u"#DAA520", u"Golden Rod", u"金菊黄", u"modern_gray"},
    {u"#556B2F", u"Dark Olive", u"暗橄榄绿", u"modern_gray"},
    {u"#CD5C5C", u"Indian Red", u"印度红", u"modern_gray"},
    {u"#9932CC", u"Dark Orchid", u"暗兰紫", u"modern_gray"},
    {u"#D2691E", u"Chocolate", u"巧克力色", u"modern_gray"},
    {u"#FF00FF", u"Magenta", u"洋红", u"modern_gray"},
    {u"#FF7F50", u"Coral", u"珊瑚色", u"modern_gray"},
    {u"#1E90FF", u"Dodger Blue", u"道奇蓝", u"modern_gray"},
    {u"#32CD32", u"Lime Green", u"酸橙绿", u"modern_gray"},
    {u"#FFD700", u"Gold", u"金色", u"modern_gray"},
    {u"#FF1493", u"Deep Pink", u"深粉", u"modern_gray"},
    {u"#00FF00", u"Terminal Green", u"终端绿", u"modern_gray"},
    {u"#00FFFF", u"Cyan", u"青色", u"modern_gray"},
    {u"#FF007F", u"Rose Red", u"玫瑰红", u"modern_gray"},
    {u"#E6E6FA", u"Lavender", u"薰衣草", u"modern_gray"},
    {u"#F0E68C", u"Khaki", u"卡其色", u"modern_gray"},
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

QString colorOptionName(const PaperColorOption& option, bool chinese) {
    return (chinese ? option.nameZh : option.name).toString();
}

std::optional<QString> findColorName(ColorCatalogue which, QStringView hex, bool chinese) {
    if (auto row = findColorOption(which, hex)) return colorOptionName(*row, chinese);
    return std::nullopt;
}

std::span<const QStringView> paperColorGroups() { return kPaperGroups; }

}  // namespace skerrow
