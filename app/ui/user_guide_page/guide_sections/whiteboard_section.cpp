#include "ui/user_guide_page/guide_sections/guide_catalogue.h"
#include "ui/user_guide_page/guide_sections/guide_sections.h"

namespace skerrow::guide {

std::vector<GuideBlock> whiteboardSection(bool chinese) {
    BodyBuilder b(chinese);
    using R = GuideColorRole;
    b.paragraph({"The whiteboard joins node graphs, mind maps and flowcharts in one zoomable space. Embed one in any "
                 "note, or make a whole note a whiteboard. Its text is full-text indexed, edges between note-reference "
                 "nodes feed the knowledge graph's backlinks, and PDF / HTML / Word exports turn embedded whiteboards "
                 "into centred images.",
                 "白板把节点图、思维导图和流程图放进同一个可缩放的空间。它可以嵌入任何笔记，也可以让整篇笔记就是一块白板。"
                 "白板里的文字参与全文索引，笔记引用节点之间的连线会进入知识图谱的反向链接，导出 PDF / HTML / Word 时，"
                 "嵌入的白板会变成居中的图片。"});
    const QString palette = guideKeyText(QStringLiteral("help.commandPalette"));
    b.tipText(b.t("Insert a whiteboard: Command Palette %1 → \"Whiteboard\"; the editor toolbar's ⊞ \"Insert\" button → "
                  "\"Insert Whiteboard\"; right-click blank space in the editor → Insert Whiteboard; on mobile, the "
                  "keyboard accessory bar's ⊕ \"Insert\" button → Whiteboard. A long press on the tab bar's \"+\" → "
                  "Whiteboard creates a new note built around a whiteboard.",
                  "插入白板：命令面板 %1 →「白板」；编辑器工具栏的 ⊞「插入」按钮 →「插入白板」；在编辑器空白处右键 → 插入白板；"
                  "移动端键盘辅助栏的 ⊕「插入」按钮 → 白板。长按标签栏的「+」→ 白板，可新建一篇以白板为主体的笔记。")
                  .arg(palette));
    b.infoGrid({{"edit_outlined", {"Double-tap", "双击白板"}, {"Desktop inline; mobile fullscreen", "桌面内嵌编辑；移动端全屏"}, R::primary},
                {"track_changes", {"Double-click", "双击空白"}, {"New text card", "新建文本卡片"}, R::primary},
                {"link", {"Drag edge", "拖拽边缘"}, {"Pull connection", "从节点拉出连线"}, R::secondary},
                {"select_all", {"Shift+drag", "Shift+拖拽"}, {"Marquee select", "框选多个节点"}, R::tertiary},
                {"explore", {"Drag blank", "拖拽空白"}, {"Pan canvas", "平移视图"}, R::outline},
                {"fullscreen", {"⤢ Button", "⤢ 按钮"}, {"Enter fullscreen", "进入全屏"}, R::error}});

    b.heading({"Basics", "入门操作"});
    b.paragraph({"Double-click blank space for a new card, and double-click a card to edit its text. The last colour and "
                 "size are remembered for the next node. Ctrl+C / Ctrl+V / Ctrl+X / Ctrl+D work across canvases, and edges "
                 "travel with the copied nodes.",
                 "双击空白处新建卡片，双击卡片编辑文字。上次使用的颜色和尺寸会沿用到下一个节点。Ctrl+C / Ctrl+V / Ctrl+X / "
                 "Ctrl+D 可以跨白板使用，复制节点时连线会一起带走。"});
    b.bullets({{"Resize: select, then drag the corner handles; Shift locks 1:1 (circles stay round)",
                "调整大小：选中后拖动角上的手柄；按住 Shift 锁定 1:1（圆形保持正圆）"},
               {"Color: right-click a node → Color, 16 presets; new nodes take the last colour and size",
                "颜色：右键节点 → 颜色，16 种预设；新节点沿用上次的颜色和尺寸"},
               {"Group: select 2+ nodes → right-click → Create Group; dragging the group moves its children; right-click "
                "the group → Edit renames it",
                "分组：选中 2 个以上节点 → 右键 → 创建分组；拖动分组会带着子节点一起移动；右键分组 → 编辑可重命名"},
               {"Add/remove from group: right-click a node (long press on mobile) → \"Add to group ▸\" picks the target; "
                "for a node already in a group the menu shows ✓ with the current group's name and \"Remove from "
                "group\"; works on a whole multi-selection",
                "加入/移出分组：右键节点（移动端长按）→「加入分组 ▸」选择目标；已在分组中的节点会显示 ✓ 和当前分组名，"
                "以及「移出分组」；对整个多选同样有效"},
               {"Copy/paste: Ctrl+C / Ctrl+V / Ctrl+X across canvases; Ctrl+D duplicates in place, edges included",
                "复制/粘贴：Ctrl+C / Ctrl+V / Ctrl+X 可跨白板；Ctrl+D 原地复制，连线一并复制"},
               {"Preview-mode right-click: before the whiteboard is activated, right-clicking the block offers \"Enter "
                "edit mode / Fit all / Copy / Import JSON Canvas / Export JSON Canvas / Export as Image / Delete\" "
                "(Delete asks first); after Copy, Ctrl+V in any note rebuilds a complete whiteboard with its nodes, "
                "edges and viewport",
                "预览态右键：激活白板之前右键该块，可选「进入编辑 / 适配视图 / 复制 / 导入 JSON Canvas / 导出 JSON Canvas / "
                "导出为图片 / 删除」（删除需确认）；复制之后在任意笔记按 Ctrl+V，会重建一块完整的白板，节点、连线和视口都在"},
               {"Snap to grid: right-click blank space → Snap to Grid; holding Alt inverts snapping for the moment",
                "对齐网格：右键空白处 → 对齐网格；按住 Alt 可临时反转吸附"},
               {"Desktop side toolbar: a floating panel at the top left while the board is active, with add node / undo / "
                "redo / auto layout / align / fit view / default line style / snap grid; a chip at its bottom shows the "
                "node and edge counts",
                "桌面端侧边工具栏：白板激活时左上角的浮动面板，含添加节点 / 撤销 / 重做 / 自动布局 / 对齐 / 适应视图 / "
                "默认线型 / 网格吸附；底部的小标签显示节点数和连线数"},
               {"Stickers, sticky notes, tape, stamps: with the whiteboard active, \"Add decoration\" in the side "
                "toolbar opens the decoration panel; the chosen piece lands at the board's centre; drag to move it; "
                "tapping it shows a toolbar with bring-to-front / send-to-back / opacity / delete; exports to PDF / "
                "HTML / Word include them",
                "贴纸、便签、胶带、印章：白板激活时，侧边工具栏的「添加装饰」打开装饰面板；选中的装饰落在白板中央，"
                "拖动即可移动；点击装饰会出现置顶 / 置底 / 透明度 / 删除工具栏；导出 PDF / HTML / Word 时一并包含"},
               {"Decorations without activating the whiteboard: a tap selects one, Esc clears the selection, Delete "
                "removes it, a double tap on a sticky note edits its text in place",
                "无需激活白板即可操作装饰：点击选中，Esc 取消选中，Delete 删除，双击便签可直接编辑文字"},
               {"Mobile bottom toolbar: while the board is active the keyboard accessory bar shows copy / delete / undo / "
                "redo / fit / done; fullscreen adds ⊕ Add, ⊞ Auto Layout and Align as first-level buttons; Auto Layout "
                "opens the same 5-item sheet as on the desktop: \"Auto / Tree ↓ / Tree → / Layered / Force\"",
                "移动端底部工具栏：白板激活时键盘辅助栏显示复制 / 删除 / 撤销 / 重做 / 适配 / 完成；全屏时另有 ⊕ 添加、"
                "⊞ 自动布局和对齐作为一级按钮；自动布局打开与桌面相同的 5 项面板：「自动 / 树形 ↓ / 树形 → / 分层 / 力导向」"},
               {"Mobile More sheet: the same choices as the desktop right-click menu: multi-select mode (a tap adds a "
                "node to the selection, no Shift needed), snap to grid, paste / cut / duplicate (enabled by clipboard "
                "and selection), add web embed, default line style, auto layout, import / export JSON Canvas, export "
                "PNG, AI generate (when AI is available)",
                "移动端「更多」面板：与桌面右键菜单相同的选项：多选模式（点击即可把节点加入选择，无需 Shift）、对齐网格、"
                "粘贴 / 剪切 / 复制副本（随剪贴板和选择启用）、添加网页嵌入、默认线型、自动布局、导入 / 导出 JSON Canvas、"
                "导出 PNG、AI 生成（AI 可用时）"},
               {"Fullscreen: the top-right button while the board is active; the same button or Esc returns to the "
                "inline board with the viewport kept",
                "全屏：白板激活时右上角的按钮；再次点击该按钮或按 Esc 回到内嵌白板，视口保持不变"},
               {"Undo semantics: on the inline board Ctrl+Z undoes at the editor level (the whole block returns to its "
                "previous snapshot); the fullscreen board has its own undo stack, and its button or Ctrl+Z undoes board "
                "edits only",
                "撤销规则：内嵌白板上 Ctrl+Z 在编辑器层面撤销（整个块回到上一个快照）；全屏白板有独立的撤销栈，"
                "其按钮或 Ctrl+Z 只撤销白板内的编辑"},
               {"Minimap: a bottom-right thumbnail of the whole board; a click jumps there",
                "小地图：右下角整块白板的缩略图，点击即可跳转"}});

    b.heading({"Node Types & Styling", "节点类型与样式"});
    b.paragraph({"Four node types live side by side: text, note reference, image and web embed. Text cards hold free-form "
                 "notes, a note dragged in from the sidebar becomes a clickable reference, images come from files or "
                 "the clipboard, and web embeds fetch title, description and thumbnail into a preview card.",
                 "四种节点可以并存：文本、笔记引用、图片和网页嵌入。文本卡片用来随手记录，从侧边栏拖入的笔记会变成可点击的引用，"
                 "图片来自文件或剪贴板，网页嵌入会抓取标题、描述和缩略图，做成预览卡片。"});
    b.bullets({{"Note-ref: drag a note from the sidebar, or right-click blank space → \"Add Note Reference\"; a click "
                "shows or hides a read-only preview, a double click opens the note",
                "笔记引用：从侧边栏拖入笔记，或右键空白处 →「添加笔记引用」；单击显示或隐藏只读预览，双击打开该笔记"},
               {"Image nodes: right-click blank space → \"Add Image\" picks a file; or paste an image from the clipboard",
                "图片节点：右键空白处 →「添加图片」选择文件；也可以从剪贴板粘贴图片"},
               {"Web embeds: right-click blank space → \"Add Web Embed\" and enter a URL; title, description and "
                "thumbnail are fetched; ↗ opens the page in the browser",
                "网页嵌入：右键空白处 →「添加网页嵌入」并输入网址；自动抓取标题、描述和缩略图；↗ 在浏览器中打开网页"},
               {"Shapes: right-click a node → \"Shape\": rectangle, rounded rectangle, circle, diamond, capsule, hexagon",
                "形状：右键节点 →「形状」：矩形、圆角矩形、圆形、菱形、胶囊、六边形"},
               {"Border: right-click a node → \"Border\": solid, dashed or none", "边框：右键节点 →「边框」：实线、虚线或无"},
               {"Style presets: right-click a node → \"Style Preset\" applies a colour, shape and border together; 8 "
                "sets: Default, Alert, Success, Warning, Info, Idea, Focus, Minimal",
                "样式预设：右键节点 →「样式预设」同时应用颜色、形状和边框；共 8 套：默认、警示、成功、警告、信息、灵感、焦点、极简"},
               {"Emoji badge: right-click a node → \"Emoji Badge\": an inline emoji marker, 32 presets plus custom input; "
                "applies to a whole multi-selection",
                "Emoji 徽章：右键节点 →「Emoji 徽章」：行内 emoji 标记，32 个预设并支持自定义输入；可作用于整个多选"},
               {"Floating toolbar: above the selected nodes, with colour, shape, preset, emoji, collapse, copy and delete "
                "at one tap; > expands border, align and distribute",
                "浮动工具栏：显示在选中节点上方，一键设置颜色、形状、预设、emoji、折叠、复制和删除；点 > 展开边框、对齐和分布"}});

    b.heading({"Connections", "连线"});
    b.paragraph({"Hovering a node's edge shows connection handles. Drag to a target node to connect the two; drop on "
                 "blank space to create a new card that is already connected. Edges take a colour, a label, an arrow "
                 "direction and one of 4 line styles, which can be mixed on one board: bezier for loose ideas, "
                 "orthogonal for flows, bracket for mind maps.",
                 "鼠标移到节点边缘会出现连接手柄。拖到目标节点即可把两者连起来；松手在空白处会新建一张已连好的卡片。"
                 "连线可以设置颜色、标签、箭头方向和 4 种线型之一，同一块白板上可以混用：贝塞尔适合发散的想法，"
                 "直角适合流程，括号适合思维导图。"});
    b.bullets({{"4 line styles: Bezier (the default, free-form), Straight (simple relations, force graphs), Orthogonal "
                "(right-angled flowchart paths), Bracket (mind-map fan-out)",
                "4 种线型：贝塞尔（默认，自由曲线）、直线（简单关系、力导向图）、直角（流程图的直角折线）、括号（思维导图的分叉）"},
               {"Switch style: right-click an edge → \"Line Style\" sets that edge alone; right-click blank space → "
                "\"Default Line Style\" sets the board's default, which applies to new edges only and leaves hand-picked "
                "styles alone; \"Default Line Style → Apply to all edges\" makes every edge follow the default (Ctrl+Z "
                "undoes it)",
                "切换线型：右键连线 →「线型」只改这一条；右键空白处 →「默认线型」设置白板默认值，只作用于新连线，"
                "不影响手动设置过的线型；「默认线型 → 应用到所有连线」让所有连线跟随默认值（Ctrl+Z 可撤销）"},
               {"Color: right-click an edge → Color, 16 presets", "颜色：右键连线 → 颜色，16 种预设"},
               {"Arrow direction: right-click an edge → Arrow Direction: forward (→), backward (←), both (↔) or none "
                "(—); the current choice is marked ✓",
                "箭头方向：右键连线 → 箭头方向：正向（→）、反向（←）、双向（↔）或无（—）；当前选项标有 ✓"},
               {"Labels: right-click an edge → Label; the label sits at the edge's midpoint",
                "标签：右键连线 → 标签；标签位于连线中点"},
               {"Backlink integration: edges between note-reference nodes appear in the knowledge graph as links both "
                "ways",
                "反向链接集成：笔记引用节点之间的连线会以双向链接出现在知识图谱中"},
               {"Drag snap: while an edge is pulled from a node, a target within about 24 px highlights its nearest "
                "connection point and the preview snaps to it; outside that range the curve bends towards the cursor",
                "拖拽吸附：从节点拉出连线时，约 24 px 内的目标会高亮最近的连接点，预览线吸附过去；超出范围则曲线朝光标弯曲"},
               {"Width & dashing: right-click an edge → \"Line width\" thin / medium / thick, and \"Dashed\" toggles dashes",
                "线宽与虚线：右键连线 →「线粗」细 / 中 / 粗，「虚线」切换虚线"},
               {"Reverse direction: right-click an edge → \"Reverse direction\" swaps its ends, arrow included",
                "反转方向：右键连线 →「反转方向」交换两端，箭头随之反转"},
               {"Selecting a single edge brings up a small panel at the bottom right with line width, arrow, style, "
                "dashed, colour and reverse",
                "选中单条连线时，右下角会出现小面板，含线宽、箭头、线型、虚线、颜色和反转"}});

    b.heading({"Smart Layout", "智能布局"});
    b.paragraph({"One-click layouts tidy the board. \"Auto-detect\" looks at the topology first: a single root without "
                 "cycles → Tree, several roots without cycles → Layered, cycles or disconnected parts → Force. A layout "
                 "sets geometry only (positions and polyline routes) and never overwrites styles set by hand; \"Default "
                 "Line Style → Apply to all edges\" resets the edges' styles. Every automatic layout can be undone with "
                 "Ctrl+Z.",
                 "一键布局让白板变整齐。「自动检测」先看拓扑结构：单一根节点且无环 → 树形，多个根节点且无环 → 分层，"
                 "有环或有不相连的部分 → 力导向。布局只改几何（位置和折线路径），从不覆盖手动设置的样式；"
                 "「默认线型 → 应用到所有连线」才会重置连线样式。每次自动布局都可以用 Ctrl+Z 撤销。"});
    b.bullets({{"\"Auto-detect (Recommended)\": picks Tree, Layered or Force by topology; for a tree the growth direction "
                "follows the current extent of the nodes (wider → horizontal, taller → vertical)",
                "「自动检测（推荐）」：按拓扑选择树形、分层或力导向；树形的生长方向取决于节点当前的范围（更宽 → 横向，更高 → 纵向）"},
               {"\"Tree (Top → Bottom)\": root on top, children below; outlines, org charts",
                "「树形（自上而下）」：根在上，子节点在下；适合大纲、组织结构图"},
               {"\"Tree (Left → Right)\": root on the left, children to the right; wide screens, slides",
                "「树形（自左向右）」：根在左，子节点在右；适合宽屏、演示"},
               {"\"Layered layout (simplified Sugiyama)\": flowcharts and dependency graphs, long edges routed through "
                "waypoints",
                "「分层布局（简化 Sugiyama）」：适合流程图和依赖图，长连线经由拐点绕行"},
               {"\"Force-directed layout\": free-form boards and networks without a clear hierarchy",
                "「力导向布局」：适合没有明确层级的自由白板和网络"},
               {"Apply default to all edges: right-click blank space → \"Default Line Style\" → \"Apply to all edges\" "
                "clears every per-edge style (Ctrl+Z undoes it)",
                "默认应用到所有连线：右键空白处 →「默认线型」→「应用到所有连线」清除每条连线单独的线型（Ctrl+Z 可撤销）"},
               {"Align: right-click a multi-selection → Align: 6 directions (left / center-h / right / top / center-v / "
                "bottom)",
                "对齐：右键多选 → 对齐：6 个方向（左 / 水平居中 / 右 / 上 / 垂直居中 / 下）"},
               {"Distribute: select 3+ nodes → right-click → Distribute: equal spacing horizontally or vertically",
                "分布：选中 3 个以上节点 → 右键 → 分布：水平或垂直等间距"}});

    b.heading({"AI Canvas Generation", "AI 生成画板"});
    b.paragraph({"Three workflows: from a plain description, by organising existing notes, or around named notes. "
                 "Note-reference nodes made by the AI show the real note titles, and a double click opens the source "
                 "note.",
                 "三种方式：根据一段描述生成、整理已有笔记生成，或围绕指定笔记生成。AI 创建的笔记引用节点显示真实的笔记标题，"
                 "双击即可打开原笔记。"});
    b.bullets({{"Pure AI: right-click blank space → \"AI Generate\", or ask the AI assistant for a canvas about a topic",
                "纯 AI：右键空白处 →「AI 生成」，或让 AI 助手围绕某个主题生成画板"},
               {"Knowledge-base hybrid: ask the AI assistant to organise the notes about a topic into a canvas; the AI "
                "searches the vault and builds the graph",
                "知识库混合：让 AI 助手把某个主题的笔记整理成画板；AI 会搜索笔记库并搭建关系图"},
               {"Explicit refs: a list of note IDs passed through the Agent API; the AI lays out a structure around them",
                "指定引用：通过 Agent API 传入笔记 ID 列表；AI 围绕这些笔记排布结构"},
               {"AI-drawn maps mix node kinds: plain concepts, note references, foldable group frames, image placeholders "
                "and external link cards",
                "AI 绘制的图会混合多种节点：普通概念、笔记引用、可折叠的分组框、图片占位和外部链接卡片"},
               {"Image placeholder cards stand for a picture or screenshot the AI expects, named in their label; "
                "right-click → Add Image puts a real picture or file in their place",
                "图片占位卡片代表 AI 预期的一张图片或截图，名称写在标签里；右键 → 添加图片即可换成真实的图片或文件"},
               {"Edge thickness and dashing carry meaning: heavy solid lines for the backbone, thin lines for loose "
                "hints, dashed lines for contrasting pairs",
                "连线的粗细和虚实有含义：粗实线是主干，细线是松散的提示，虚线表示对比关系"},
               {"By default only the edges leaving the central node carry a label of 1–3 words; asking for short labels "
                "or the minimal style makes labels sparser",
                "默认只有从中心节点出发的连线带 1–3 个词的标签；要求简短标签或极简风格时，标签会更少"}});

    b.heading({"Interop & Export", "互通与导出"});
    b.paragraph({"Text cards are part of the full-text search, edges between note references feed the knowledge graph's "
                 "backlinks, the board reads and writes JSON Canvas, and PDF / HTML / Word / Markdown exports render "
                 "embedded boards as centred images that follow the export colour mode.",
                 "文本卡片参与全文搜索，笔记引用之间的连线进入知识图谱的反向链接，白板可读写 JSON Canvas，导出 PDF / HTML / "
                 "Word / Markdown 时嵌入的白板会渲染成居中的图片，并跟随导出的配色模式。"});
    b.bullets({{"JSON Canvas: right-click blank space → Import / Export JSON Canvas; exchanges boards with other tools that "
                "read JSON Canvas",
                "JSON Canvas：右键空白处 → 导入 / 导出 JSON Canvas；可与其他支持 JSON Canvas 的工具互换白板"},
               {"Export as image: right-click blank space → \"Export as Image\": a snapshot fitted to the content, as PNG "
                "or JPEG, without grid, minimap or selection frames",
                "导出为图片：右键空白处 →「导出为图片」：按内容适配的快照，PNG 或 JPEG，不含网格、小地图和选择框"},
               {"Embedded export: PDF / HTML / Word / Markdown exports render embedded boards as centred images; the "
                "paper colour follows the export colour mode, white for \"Standard\" and the editor's paper colour for "
                "\"Match editor\"",
                "嵌入导出：导出 PDF / HTML / Word / Markdown 时嵌入的白板渲染为居中图片；纸张颜色跟随导出配色模式，"
                "「标准」为白色，「与编辑器一致」为编辑器的纸张颜色"},
               {"Full-text search: the text of text cards is in the global search index",
                "全文搜索：文本卡片的文字在全局搜索索引中"},
               {"Knowledge graph backlinks: edges between note-reference nodes appear as links both ways",
                "知识图谱反向链接：笔记引用节点之间的连线显示为双向链接"}});

    b.heading({"Mobile", "移动端"});
    b.bullets({{"A long press on a node or on blank space opens the context menu in place of a right-click",
                "长按节点或空白处会打开上下文菜单，代替右键"},
               {"Touch targets grow automatically, so connection handles and resize knobs stay easy to hit",
                "触控区域自动放大，连接手柄和缩放手柄依然好点"},
               {"The floating toolbar works on mobile too: colour, shape, preset, delete",
                "浮动工具栏在移动端同样可用：颜色、形状、预设、删除"},
               {"With the soft keyboard up in the editor, the accessory bar's + → Canvas inserts a board in one tap",
                "编辑器中软键盘弹出时，辅助栏的「+ → 画板」一键插入白板"},
               {"Entering board edit mode swaps the keyboard accessory bar for a board toolbar of 8 buttons pinned to the "
                "bottom edge whatever the keyboard does: Select all/Deselect, Copy, Delete, Undo, Redo, Fit view, More, "
                "Done",
                "进入白板编辑模式后，键盘辅助栏换成固定在底部的 8 个按钮的白板工具栏，不随键盘移动：全选/取消选择、复制、"
                "删除、撤销、重做、适应视图、更多、完成"},
               {"Done (the rounded pill on the right) leaves board mode and the text toolbar comes back; More opens a "
                "second sheet with add node / align / auto layout / style preset / export PNG",
                "「完成」（右侧的圆角胶囊）退出白板模式，文字工具栏随之恢复；「更多」打开第二个面板，含添加节点 / 对齐 / "
                "自动布局 / 样式预设 / 导出 PNG"},
               {"The fullscreen board has its own bottom toolbar, with more first-level buttons, sharing the embedded "
                "board's commands",
                "全屏白板有自己的底部工具栏，一级按钮更多，命令与内嵌白板相同"}});
    return b.take();
}

}  // namespace skerrow::guide
