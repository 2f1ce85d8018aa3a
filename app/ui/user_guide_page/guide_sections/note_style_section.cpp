#include "ui/user_guide_page/guide_sections/guide_catalogue.h"
#include "ui/user_guide_page/guide_sections/guide_sections.h"

namespace skerrow::guide {

namespace {

QString key(const char* commandId) { return guideKeyText(QLatin1String(commandId)); }

}  // namespace

std::vector<GuideBlock> noteStyleSection(bool chinese) {
    BodyBuilder b(chinese);
    b.paragraph({"The Page tab of the right-hand toolbox is the style control centre, with four segments: Presets, "
                 "Header, Paper and Text. Every change applies at once and follows a three-tier priority.",
                 "右侧工具箱的「页面」标签页是样式控制中心，分为四个分段：预设、页眉、纸张、文字。所有修改立即生效，"
                 "并遵循三层优先级。"});
    b.featureCard("auto_awesome", {"Presets — One-click themes", "预设 — 一键应用主题"},
                  {"Eight built-in themes apply with one click: Skerrow, Minimal, Writing, Structured, Editorial, "
                   "Nocturne, Stealth and Engineer. Clicking the active preset again restores the style from before it "
                   "was applied, and the current settings can be saved as a custom preset.",
                   "八套内置主题一键应用：岩苔、纯简、书写、理序、成章、墨夜、隐身、工程师。再次点击当前预设可恢复应用前的样式，"
                   "也可以把当前设置保存为自定义预设。"});
    b.featureCard("format_size", {"Header — Title area style", "页眉 — 标题区风格"},
                  {"Six header presets: Default, Minimal, Classic, Magazine, Newspaper and Academic; a density of "
                   "Compact, Comfortable or Expanded; and a drop cap for the Classic, Magazine and Newspaper presets.",
                   "六种页眉预设：默认、极简、经典、杂志、报纸、学术；密度可选 紧凑 / 舒适 / 展开；经典、杂志和报纸预设支持首字下沉。"});
    b.featureCard("article_outlined", {"Paper — Color, texture, lines", "纸张 — 底色、纹理、行线"},
                  {"Paper texture blank, lined, grid or dot grid; paper colour from swatches or a custom colour; whether "
                   "lines show and their colour. Each texture's thumbnail previews its structure. The page size is "
                   "adaptive or fixed (A4, Letter, A5, Legal or Custom).",
                   "纸张纹理可选 空白 / 横线 / 方格 / 点阵；纸色可从色板选择或自定义；可设置是否显示行线及其颜色。"
                   "每种纹理的缩略图会预览其结构。页面尺寸可自适应或固定（A4、Letter、A5、Legal 或自定义）。"});
    b.featureCard(
        "format_indent_increase", {"Page Setup — Per-note, with global defaults", "页面布局 — 每篇笔记独立保存"},
        {"Page size (A4, Letter, Legal, A5, Custom), orientation (Portrait / Landscape) and the four margins are saved "
         "per note; a new note starts from the global default and then keeps its own.\n\n"
         "The Global / Kind / This Note scope at the top of the Page tab decides where an edit goes: Global changes the "
         "default that every note without its own setting inherits, Kind makes all notes of one kind share a setting "
         "(for example all journals in A5), and This Note changes only the open note.\n\n"
         "Margins have four presets, None, Narrow, Standard and Wide, or Custom per side. A lock keeps the four sides "
         "equal; turn it off to edit them one by one. Inputs apply at once; hover over a number and turn the wheel to "
         "change it by 1 mm per step (5 mm with Shift).\n\n"
         "The export and print dialogs open with the current note's settings; a change made there applies to that one "
         "output and is not written back to the note.",
         "页面尺寸（A4、Letter、Legal、A5、自定义）、方向（纵向 / 横向）和四边页边距按笔记分别保存；新笔记从全局默认开始，"
         "之后保留自己的设置。\n\n"
         "页面标签页顶部的 全局 / 类型 / 本篇 范围决定修改写到哪里：全局修改所有没有独立设置的笔记所继承的默认值，"
         "类型让同一类型的所有笔记共享设置（例如所有日记都用 A5），本篇只修改当前笔记。\n\n"
         "页边距有四个预设 无 / 窄 / 标准 / 宽，也可以按边自定义。锁定时四边保持一致，解锁后可逐边编辑。输入立即生效；"
         "鼠标悬停在数字上滚动滚轮，每步改变 1 mm（按住 Shift 为 5 mm）。\n\n"
         "导出和打印对话框以当前笔记的设置打开；在其中所做的修改只作用于这一次输出，不会写回笔记。"});
    GuideBlock zoom;
    zoom.kind = GuideBlockKind::featureCard;
    zoom.icon = QStringLiteral("zoom_in");
    zoom.title = b.t("Page Zoom — See the whole page or zoom into details", "页面缩放 — 看清整页或放大细节");
    zoom.text =
        b.t("Hold Ctrl and turn the wheel, or pinch on a trackpad, to scale the whole page from 25 % to 400 %.\n\n"
            "The percentage button in the bottom-right corner opens a slider with a Reset link back to 100 %.\n\n"
            "Zooming changes only the view: the font size stays, and exports and prints keep the unscaled size. %1 / "
            "%2 change the font size itself. Each note remembers its own zoom level.",
            "按住 Ctrl 滚动滚轮，或在触控板上双指捏合，可在 25 % 到 400 % 之间缩放整个页面。\n\n"
            "右下角的百分比按钮打开滑块，点击「重置」回到 100 %。\n\n"
            "缩放只改变视图：字号不变，导出和打印保持未缩放的尺寸。%1 / %2 才会改变字号本身。每篇笔记记住各自的缩放比例。")
            .arg(key("editor.increaseFontSize"), key("editor.decreaseFontSize"));
    b.add(std::move(zoom));
    b.featureCard("text_fields", {"Text — Font, size, line height, alignment", "文字 — 字体、字号、行高、对齐"},
                  {"A font picker with search, size 10 to 48, line height 0.8 to 2.4, alignment Left or Justify, font "
                   "colour from swatches or custom, a ligatures switch and a live preview bar at the top. Justify "
                   "aligns the text to both margins for a book-like page.",
                   "带搜索的字体选择器，字号 10 到 48，行高 0.8 到 2.4，对齐方式 左对齐 / 两端对齐，字体颜色可从色板选择或自定义，"
                   "连字开关，以及顶部的实时预览栏。两端对齐让文字贴齐左右边距，呈现书页般的排版。"});
    b.featureCard("dashboard_customize", {"Three-tier style priority", "三层样式优先级"},
                  {"At the very top of the Page tab, three text labels — Global / Kind / This Note — choose the scope; "
                   "each has a tooltip, and every change below them is written to the chosen tier.",
                   "页面标签页最顶部的三个文字标签 全局 / 类型 / 本篇 用于选择范围；每个都有提示，下方的所有修改都写入所选层级。"});
    b.detailBox({{"🌐 Global Default — changes become the default look of every note that has no setting of its own",
                  "🌐 全局默认 — 修改成为所有没有独立设置的笔记的默认外观"},
                 {"📁 Kind Default — changes apply only to notes of the same kind (for example all Task notes) and only "
                  "on this device",
                  "📁 此类型默认 — 修改只作用于同一类型的笔记（例如所有任务笔记），且仅限本设备"},
                 {"📝 This Note Only — changes apply only to the current note, are saved with it and take part in "
                  "WebDAV sync",
                  "📝 仅本篇 — 修改只作用于当前笔记，随笔记保存并参与 WebDAV 同步"},
                 {"✕ Clear override — a field with an override shows a coloured bar and a × button beside its control; "
                  "click the button to clear the field, which then falls back to the tier below",
                  "✕ 清除覆盖 — 有覆盖的字段在控件旁显示彩色条和 × 按钮；点击按钮清除该字段，回退到下一层级"},
                 {"Priority — note over kind over global, each field falling back on its own (changing only the paper "
                  "colour inherits everything else from global)",
                  "优先级 — 本篇 > 类型 > 全局，每个字段独立回退（只改纸色时，其余设置仍继承全局）"},
                 {"Kind icon tint — when a kind has a theme, its icon in the note list is tinted with the theme colour",
                  "类型图标 tint — 类型设置了主题时，笔记列表中的类型图标会染上主题色"},
                 {"Shortcuts — Ctrl+1 to Ctrl+5 jump between the five segments of the Page tab",
                  "快捷键 — Ctrl+1 至 Ctrl+5 在页面标签页的五个分段之间跳转"}});
    return b.take();
}

}  // namespace skerrow::guide
