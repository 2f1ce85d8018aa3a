#include "ui/user_guide_page/guide_sections/guide_catalogue.h"
#include "ui/user_guide_page/guide_sections/guide_sections.h"

namespace skerrow::guide {

namespace {

QString key(const char* commandId) { return guideKeyText(QLatin1String(commandId)); }

GuideChip shortcutRow(const BodyBuilder& b, const char* commandId, Tx action) {
    return {QString(), b.t(action), QLatin1String(commandId), key(commandId)};
}

}  // namespace

std::vector<GuideBlock> graphSection(bool chinese) {
    BodyBuilder b(chinese);
    b.paragraph(
        {"The knowledge graph shows how your notes connect: each node is a note and each line a link. In the dot view, "
         "bigger nodes have more links; in the pill view each node is a rounded label with the full title and a width "
         "that fits it. Two notes that reference each other get one line. The statistics panel, the colour legend and "
         "the node info card count only the visible edges — valid links to notes that exist in the vault, broken "
         "references left out, a mutual reference counted as one edge — so every number matches the picture. The tag "
         "hierarchy clusters notes of one topic together.",
         "知识图谱展示笔记之间的关联：每个节点是一篇笔记，每条线是一个链接。圆点视图中，链接越多的节点越大；药丸视图中，"
         "每个节点是带完整标题的圆角标签，宽度随标题自适应。互相引用的两篇笔记只画一条线。统计面板、颜色图例和节点信息卡"
         "只统计可见的连线——指向库中存在的笔记的有效链接，不含失效引用，互相引用计为一条——因此每个数字都与图中一致。"
         "标签层级会把同一主题的笔记聚在一起。"});
    b.paragraph(
        {"The toolbar has two groups. On the left: the Notes/Tags graph toggle, the note count badge, the "
         "Overview/Current mode switch and the hop selector (1 to 3 hops, in Current mode); this group scrolls "
         "sideways on narrow windows. On the right, always right-aligned: search, reset view, locate, rebuild index, "
         "display settings and close. Four colouring modes — Default, By Tag, By Link Count and By Created Date — are "
         "chosen in the display settings; the tag panel on the left filters by hierarchy. On mobile every toolbar "
         "option sits in a ⋮ overflow menu, leaving the canvas as large as possible.",
         "工具栏分为两组。左侧：笔记/标签图谱切换、笔记数量徽标、全局/当前模式切换和跳数选择（当前模式下 1 到 3 跳）；"
         "窗口较窄时这一组可以横向滚动。右侧始终靠右：搜索、重置视图、定位、重建索引、显示设置和关闭。四种着色模式——默认、"
         "按标签、按链接数、按创建日期——在显示设置中选择；左侧的标签面板按层级筛选。移动端所有工具栏选项都收在 ⋮ "
         "溢出菜单中，让画布尽可能大。"});
    b.paragraph({"Label display, colouring, node shape, edge style and edge bundling are all in \"Display Settings\": "
                 "on desktop through the toolbar button, on mobile through ⋮ → Display Settings, which opens from the "
                 "bottom. Changes apply at once.",
                 "标签显示、着色、节点形状、连线样式和连线捆绑都在「显示设置」中：桌面端通过工具栏按钮打开，移动端通过 ⋮ → "
                 "显示设置从底部弹出。修改立即生效。"});
    b.paragraph({"The node shape \"Pills\" turns every node into a rounded label with its full title, for following links "
                 "one by one even when zoomed in; \"Dots\" sizes nodes by their number of links. Either shape goes with "
                 "any colouring mode.",
                 "节点形状「药丸」把每个节点变成带完整标题的圆角标签，放大时也便于逐条追踪链接；「圆点」按链接数决定节点大小。"
                 "两种形状都可以搭配任意着色模式。"});
    b.paragraph({"Drag a node and release it: it stays there with a small mark while the other nodes make room. Once any "
                 "node has been moved, \"Reset Positions\" shows in the toolbar and returns all nodes to the automatic "
                 "layout. The edge style follows the node shape by default (straight lines for dots, curves for pills) "
                 "or is fixed to straight or curved in the display settings. Pinned positions hold only while the graph "
                 "stays open; it is laid out afresh the next time it opens.",
                 "拖动节点后松开，节点会停在原处并带一个小标记，其他节点自动让出空间。只要移动过任一节点，工具栏就会出现"
                 "「重置位置」，可让所有节点回到自动布局。连线样式默认跟随节点形状（圆点用直线，药丸用曲线），也可以在显示设置中"
                 "固定为直线或曲线。固定的位置只在图谱打开期间保留，下次打开时会重新布局。"});
    b.paragraph({"Tapping a node keeps that note and its directly linked notes highlighted and dims the rest; tap the "
                 "node again or tap empty space to restore the view.",
                 "单击节点会高亮该笔记及其直接链接的笔记，其余变暗；再次单击该节点或点击空白处即可恢复。"});
    b.paragraph({"\"Bundle Similar Edges\" in the display settings gathers lines running the same way into strands; "
                 "switch it off again to trace a single link exactly.",
                 "显示设置中的「捆绑相近连线」会把走向相近的连线聚成束；关闭后可以精确追踪单条链接。"});
    GuideBlock gestures;
    gestures.kind = GuideBlockKind::infoGrid;
    gestures.tiles = {
        {QStringLiteral("zoom_in"), b.t("Zoom", "缩放"), b.t("Wheel or gesture", "滚轮或手势"), GuideColorRole::primary},
        {QStringLiteral("explore"), b.t("Drag", "拖拽"), b.t("Move nodes or canvas", "移动节点或画布"),
         GuideColorRole::secondary},
        {QStringLiteral("track_changes"), b.t("Tap", "单击"), b.t("Focus on node", "聚焦到节点"),
         GuideColorRole::tertiary},
        {QStringLiteral("expand_more"), b.t("Right-click/Hold", "右键/长按"), b.t("View note info", "查看笔记信息"),
         GuideColorRole::outline},
        {QStringLiteral("preview"), b.t("Double-tap", "双击"), b.t("Open note", "打开笔记"), GuideColorRole::error}};
    b.add(std::move(gestures));
    return b.take();
}

std::vector<GuideBlock> searchSection(bool chinese) {
    BodyBuilder b(chinese);
    b.paragraph({"The search box at the top of the left sidebar stays visible in the Library, Calendar and Tags views "
                 "and is the main way into search. Results update while you type; when AI is configured, semantic "
                 "search runs at the same time and the results come in two groups, \"Keyword\" and \"Semantic (AI)\".",
                 "左侧边栏顶部的搜索框在笔记库、日历、标签视图中始终可见，是搜索的主要入口。输入时结果实时更新；配置 AI 后，"
                 "语义搜索会同时进行，结果分为「关键词」和「语义（AI）」两组。"});

    b.heading({"Search Bar Interaction", "搜索框交互"});
    // Ctrl+F belongs to the editor's find, so the search box is named with its own key.
    b.bulletTexts({b.t("%1 focuses the search box at once", "%1 立即聚焦搜索框").arg(key("window.focusSearch")),
                   b.t("A result-count chip at the right end shows the number of matches; tap it to clear the search",
                       "右端的结果计数标签显示匹配数量，点击即可清除搜索"),
                   b.t("The chip is red when nothing matches and blue when something does",
                       "没有匹配时计数标签为红色，有匹配时为蓝色"),
                   b.t("While search is active (the box focused or holding text), the New Note button turns into a ⚙️ "
                       "search-settings button",
                       "搜索进行中（搜索框获得焦点或有内容）时，新建笔记按钮会变为 ⚙️ 搜索设置按钮")});

    b.heading({"Semantic Search (AI)", "语义搜索（AI）"});
    b.paragraph({"With the AI assistant configured, semantic search always runs beside keyword search, with no switch. "
                 "It finds notes by meaning, also where the wording differs.",
                 "配置 AI 助手后，语义搜索始终与关键词搜索同时进行，无需开关。它按含义查找笔记，措辞不同也能找到。"});
    b.bullets({{"It starts 0.5 s after you stop typing; a thin progress bar shows under the search box",
                "停止输入 0.5 秒后开始，搜索框下方显示细进度条"},
               {"Results are split into two groups headed \"Keyword N · Semantic (AI) M\", so the source of each hit is "
                "clear",
                "结果分为两组，标题为「关键词搜索 N · 语义搜索 (AI) M」，每条结果的来源一目了然"},
               {"On first use an embedding index of the vault is built in the background, with its progress under the "
                "search box",
                "首次使用时会在后台为笔记库建立向量索引，进度显示在搜索框下方"},
               {"⚙️ opens the semantic search settings (similarity threshold, number of results and more)",
                "⚙️ 打开语义搜索设置（相似度阈值、结果数量等）"},
               {"A local Ollama service is enough, and your data never leaves the device; without AI only keyword "
                "search works",
                "本地 Ollama 服务即可使用，数据不会离开设备；没有 AI 时只有关键词搜索"},
               {"When searching from the Calendar or Tags view, clicking the counter goes back to the full list with "
                "all results",
                "在日历或标签视图中搜索时，点击计数可回到包含全部结果的完整列表"}});

    b.heading({"Command Palette", "命令面板"});
    GuideBlock rows;
    rows.kind = GuideBlockKind::shortcutTable;
    rows.chips = {shortcutRow(b, "help.commandPalette", {"Open Command Palette", "打开命令面板"}),
                  shortcutRow(b, "help.shortcuts", {"View all shortcuts", "查看所有快捷键"})};
    b.add(std::move(rows));
    b.tip({"The command palette matches fuzzily: \"tb\" finds \"Toggle Bold\", and typing \"ghost\", \"rag\" or "
           "\"tag\" switches the AI modes at once.",
           "命令面板支持模糊匹配：输入「tb」即可找到「Toggle Bold」，输入「ghost」、「rag」或「tag」可直接切换 AI 模式。"});
    return b.take();
}

}  // namespace skerrow::guide
