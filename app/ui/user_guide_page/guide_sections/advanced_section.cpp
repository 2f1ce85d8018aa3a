#include "ui/user_guide_page/guide_sections/guide_catalogue.h"
#include "ui/user_guide_page/guide_sections/guide_sections.h"

namespace skerrow::guide {

namespace {

QString key(const char* id) { return guideKeyText(QLatin1String(id)); }

}  // namespace

std::vector<GuideBlock> advancedSection(bool chinese) {
    BodyBuilder b(chinese);
    const QString palette = key("help.commandPalette");

    b.featureCard("image_outlined", {"Images", "图片"},
                  {"Insert, resize, caption, replace and compress images.", "插入、调整大小、添加说明、替换和压缩图片。"});
    b.detailBoxTexts(
        {b.t("🖱️ Resize: hovering an image shows a handle on its right edge; drag it left or right.",
             "🖱️ 调整大小：鼠标悬停在图片上时右边缘出现手柄，左右拖动即可。"),
         b.t("✏️ Caption: click the caption area to edit in place; Enter saves.", "✏️ 说明文字：点击说明区域就地编辑，按 Enter 保存。"),
         b.t("🔄 Replace: right-click → \"Replace Image\".", "🔄 替换：右键 →「替换图片」。"),
         b.t("📦 Auto-compress: large images (over 500KB) can be compressed when they come in.",
             "📦 自动压缩：大图（超过 500KB）在插入时可进行压缩。"),
         b.t("📋 Rich paste: content with images and text copied from browsers, Word and similar programs pastes with "
             "its images downloaded, encrypted and shown as image blocks, not as link text.",
             "📋 富文本粘贴：从浏览器、Word 等程序复制的图文内容粘贴时，图片会被下载、加密并显示为图片块，而不是链接文字。"),
         b.t("📎 Cross-note copy-paste: copying between notes keeps 100% of the formatting (headings, lists, code "
             "blocks, math) and the image attachments, whose resources are copied to the target note; %1 pastes plain "
             "text.",
             "📎 跨笔记复制粘贴：在笔记之间复制会 100% 保留格式（标题、列表、代码块、公式）和图片附件，附件资源会复制到目标笔记；%1 粘贴纯文本。")
             .arg(key("editor.pastePlainText"))});

    b.featureCard("functions", {"Math Formulas", "数学公式"},
                  {"LaTeX syntax: $...$ for inline and $$...$$ for block formulas.", "使用 LaTeX 语法：$...$ 为行内公式，$$...$$ 为块级公式。"},
                  "E = mc^2");
    b.detailBox({{"📝 Block formula: a single click selects it (highlighted border), a double click opens the editor.",
                  "📝 块级公式：单击选中（边框高亮），双击打开编辑器。"},
                 {"📝 Inline formula: a single click places the cursor, a double click opens the editor.",
                  "📝 行内公式：单击定位光标，双击打开编辑器。"},
                 {"🔄 Mode switch: the editor switches a formula between inline and block.", "🔄 模式切换：在编辑器中可将公式在行内和块级之间切换。"},
                 {"∑ Symbol panel: 200+ LaTeX symbols and templates, with favourites.", "∑ 符号面板：200+ 个 LaTeX 符号和模板，支持收藏。"},
                 {"➕ Insert: the toolbar's ＋ Insert menu → \"Math Formula\" opens the LaTeX formula panel.",
                  "➕ 插入：工具栏的 ＋ 插入菜单 →「数学公式」打开 LaTeX 公式面板。"}});

    b.featureCard("table_chart_outlined", {"Tables", "表格"},
                  {"A full-featured spreadsheet with formulas, auto-fill and cell styling.", "功能完整的电子表格，支持公式、自动填充和单元格样式。"});
    b.detailBox(
        {{"📐 Resize: drag column or row borders; double-click a column border to fit the width to its content.",
          "📐 调整大小：拖动行列边框；双击列边框使列宽适应内容。"},
         {"🔢 Formulas: type a formula such as =SUM(A1:A10); click or drag over cells to insert references.",
          "🔢 公式：输入 =SUM(A1:A10) 等公式；点击或拖选单元格即可插入引用。"},
         {"📋 Auto-fill: drag the fill handle to continue a sequence (1→2→3, or Item 1→Item 2).",
          "📋 自动填充：拖动填充柄延续序列（1→2→3，或 项目 1→项目 2）。"},
         {"🎨 Cell styling: background colour, font colour and font size from the right-click menu, with instant preview.",
          "🎨 单元格样式：通过右键菜单设置背景色、字体颜色和字号，实时预览。"},
         {"🖼 Cell images: inserted from the right-click menu in edit mode, cleared from it outside edit mode.",
          "🖼 单元格图片：编辑模式下通过右键菜单插入，非编辑模式下通过右键菜单清除。"},
         {"🔤 Headers: column letters (A/B/C) and row numbers (1/2/3) show while the table is active; right-click them "
          "for whole-row and whole-column operations.",
          "🔤 表头：表格激活时显示列字母（A/B/C）和行号（1/2/3）；右键可进行整行整列操作。"},
         {"↔ Wide tables: scroll horizontally when wider than the page.", "↔ 宽表格：超出页面宽度时可横向滚动。"},
         {"🔗 Merged cells: rowspan and colspan; the merge structure survives pasting from Excel and importing through "
          "the Agent API.",
          "🔗 合并单元格：支持跨行和跨列；从 Excel 粘贴或通过 Agent API 导入时保留合并结构。"},
         {"📥 Style import: HTML tables imported through the Agent API keep cell background colour, text colour and "
          "alignment (background-color, color, text-align).",
          "📥 样式导入：通过 Agent API 导入的 HTML 表格保留单元格背景色、文字颜色和对齐方式（background-color、color、text-align）。"},
         {"📏 Auto row height: rows follow their content until resized by hand; \"Autofit row\" in the context menu "
          "fits all rows; very long content is capped at 150px and shown whole on hover.",
          "📏 自动行高：行高随内容变化，手动调整后固定；右键菜单中的「适应内容」使所有行适应内容；过长的内容限制为 150px，悬停时完整显示。"},
         {"↕ Drag reorder: drag row numbers or column letters to reorder rows and columns.",
          "↕ 拖动排序：拖动行号或列字母调整行列顺序。"},
         {"🔀 Sort: right-click a column header to sort ascending or descending; the first row counts as the header and "
          "stays in place.",
          "🔀 排序：右键列头按升序或降序排序；第一行视为表头，保持不动。"},
         {"📊 Cell text alignment: right-click a column header and pick left, center or right under \"Cell text align\".",
          "📊 单元格文本对齐：右键列头，在「单元格文本对齐」中选择左、中或右对齐。"},
         {"🎯 Table alignment: right-click a selected table; left, center and right icon buttons at the top of the menu "
          "move the whole table; center or right first narrows the table to its content once, and going back to left "
          "restores the full width.",
          "🎯 表格对齐：右键选中的表格，菜单顶部的左、中、右图标按钮移动整个表格；居中或右对齐时会先将表格收窄到内容宽度，切回左对齐则恢复全宽。"},
         {"📐 Auto-fit column widths: \"Auto-fit cols\" in the context menu shrinks every column to its own content.",
          "📐 自动适应列宽：右键菜单中的「Auto-fit cols」将每列收缩到其内容宽度。"},
         {"↔ Resize whole table: a thin vertical handle on the right edge of a selected table scales all columns "
          "proportionally and stops at the editor's edge.",
          "↔ 整表缩放：选中表格右边缘的细竖手柄可按比例缩放所有列，到编辑器边缘为止。"},
         {"📜 Ruled-paper look: on notes with ruled lines the table's cells are opaque; the space beside a table narrower "
          "than the page still shows the lines.",
          "📜 横线纸效果：在有横线的笔记中表格单元格不透明；比页面窄的表格旁边仍显示横线。"}});

    b.featureCard("code", {"Code Blocks", "代码块"},
                  {"Syntax highlighting for the major programming languages; pasting multi-line code keeps it in one "
                   "code block.",
                   "支持主流编程语言的语法高亮；粘贴多行代码时保持在同一个代码块中。"});

    b.featureCard("account_tree_outlined", {"Mermaid Diagrams", "Mermaid 图表"},
                  {"A built-in Mermaid renderer with 20+ diagram types: flowchart, sequence, class, state, ER, Gantt, "
                   "pie, mindmap, Git graph, timeline, journey, quadrant, XY chart, Sankey, requirement, C4, ZenUML, "
                   "packet, block, architecture and more.",
                   "内置 Mermaid 渲染器，支持 20+ 种图表：流程图、时序图、类图、状态图、ER 图、甘特图、饼图、思维导图、Git 图、时间线、用户旅程、象限图、XY 图、桑基图、需求图、C4、ZenUML、数据包图、块图、架构图等。"});
    b.detailBoxTexts(
        {b.t("➕ Insert: Command Palette (%1) → \"Insert Diagram\", or the toolbar's + button.",
             "➕ 插入：命令面板（%1）→「插入图表」，或工具栏的 + 按钮。")
             .arg(palette),
         b.t("✏️ Edit: double-click the diagram for split mode (code and preview side by side); click outside it or press "
             "Esc to return to the preview. It renders 800 ms after typing stops, Ctrl+Enter renders at once; in "
             "preview, hovering shows the block drag handle that moves the whole block like an image.",
             "✏️ 编辑：双击图表进入分屏模式（代码与预览并排）；点击外部或按 Esc 返回预览。停止输入 800 毫秒后自动渲染，Ctrl+Enter 立即渲染；预览时悬停显示块拖动手柄，可像图片一样移动整个块。"),
         b.t("⛶ Fullscreen: the toolbar's fullscreen button; drag the centre divider to set the code/preview ratio; the "
             "top-right exit button or Esc saves and leaves.",
             "⛶ 全屏：工具栏的全屏按钮；拖动中间分隔线调整代码与预览的比例；右上角退出按钮或 Esc 保存并退出。"),
         b.t("⇥ Multi-line indent: with several lines selected, Tab indents all of them and Shift+Tab dedents them.",
             "⇥ 多行缩进：选中多行后按 Tab 整体缩进 2 格，Shift+Tab 整体取消缩进。"),
         b.t("🎨 Themes: the theme chip picks one of 5 themes, Modern, Minimal, Blueprint, Pastel and Custom, which adapt "
             "to the editor's colours.",
             "🎨 主题：主题标签可在 5 种主题中选择：现代、极简、蓝图、粉彩、自定义，并自动适配编辑器配色。"),
         b.t("🎯 Custom theme: 12 accent presets (changed with the pencil icon) from which the whole palette is derived; "
             "font size, node gap, layer gap and inner spacing can be tuned.",
             "🎯 自定义主题：12 种强调色预设（点击铅笔图标更换），整套配色由此派生；可调整字号、节点间距、层间距和内边距。"),
         b.t("📋 Templates: 21 ready-to-use templates (flowchart, sequence, class, C4, ZenUML, packet and others).",
             "📋 模板：21 个开箱即用的模板（流程图、时序图、类图、C4、ZenUML、数据包图等）。"),
         b.t("📏 Render width: the toolbar's width chip sets the diagram canvas width, Auto / 600 / 800 / 1200 / 1600px "
             "/ Custom, which decides the detail of PNG output.",
             "📏 渲染宽度：工具栏的宽度标签设置图表画布宽度：自动 / 600 / 800 / 1200 / 1600px / 自定义，决定 PNG 输出的清晰度。"),
         b.t("💾 Export: right-click → \"Save As...\" (PNG or SVG).", "💾 导出：右键 →「另存为...」（PNG 或 SVG）。"),
         b.t("🔍 Preview zoom: Ctrl + scroll wheel.", "🔍 预览缩放：Ctrl + 滚轮。"),
         b.t("📐 Alignment & size: right-click for left, center or right alignment; drag the bottom-right corner to "
             "change the displayed width.",
             "📐 对齐与尺寸：右键选择左、中、右对齐；拖动右下角调整显示宽度。")});

    b.featureCard("palette_outlined", {"Built-in Theme Presets", "内置主题预设"},
                  {"The toolbox's \"Page\" tab → \"Presets\" segment offers 8 themes: Skerrow, Minimal, Writing, "
                   "Structured, Editorial, Nocturne, Stealth and Engineer. Clicking the active preset again restores "
                   "the style from before.",
                   "工具箱「页面」→「预设」分段提供 8 种主题：岩苔、纯简、书写、理序、成章、墨夜、隐身、工程师。再次点击当前预设可恢复之前的样式。"});
    b.detailBox({{"🌿 Skerrow: the default preset; sage-green paper with deep forest-green ink.",
                  "🌿 岩苔（Skerrow）：默认预设；鼠尾草绿纸张配深森林绿墨色。"},
                 {"⬜ Minimal: clean white paper, compact header.", "⬜ 纯简（Minimal）：洁净白纸，紧凑页眉。"},
                 {"✍️ Writing: warm lined paper, classic header, text and headings aligned to the ruled lines.",
                  "✍️ 书写（Writing）：暖色横线纸，经典页眉，正文和标题对齐横线。"},
                 {"📐 Structured: cool grid paper whose grid spacing follows the line height.",
                  "📐 理序（Structured）：冷色方格纸，格距跟随行高。"},
                 {"📰 Editorial: warm white paper, magazine header.", "📰 成章（Editorial）：暖白纸张，杂志页眉。"},
                 {"🌙 Nocturne: deep charcoal paper with warm ivory text.", "🌙 墨夜（Nocturne）：深炭色纸张配暖象牙色文字。"}});

    b.featureCard("format_size", {"Header Style & Drop Cap", "页眉样式与首字下沉"},
                  {"The \"Page\" → \"Header\" segment offers 6 header presets, Default, Minimal, Classic, Magazine, "
                   "Newspaper and Academic, and turns on the drop cap.",
                   "「页面」→「页眉」分段提供 6 种页眉预设：默认、极简、经典、杂志、报纸、学术，并可开启首字下沉。"});
    b.detailBox({{"🅰️ Drop Cap: the first letter of the first body paragraph becomes a large decorative capital; it suits "
                  "the Classic, Magazine and Newspaper headers.",
                  "🅰️ 首字下沉：正文第一段的首字变为大号装饰字，适合经典、杂志和报纸页眉。"},
                 {"📌 Applies to: only the first normal paragraph after the title; headings, lists, blockquotes, code "
                  "blocks and empty lines never take it.",
                  "📌 适用范围：仅标题后的第一个普通段落；标题、列表、引用块、代码块和空行不会应用。"},
                 {"✏️ Normal editing: selection, highlighting, bold, italic and other formatting work as in any "
                  "paragraph.",
                  "✏️ 正常编辑：选择、高亮、粗体、斜体等格式与普通段落一样可用。"},
                 {"🎨 Style sync: formatting applied to the first character also shows on the decorative capital.",
                  "🎨 样式同步：应用到首字的格式也会显示在装饰字上。"}});

    b.featureCard("format_indent_increase", {"First-Line Indent", "段落首行缩进"},
                  {"The \"Page\" → \"Text\" segment switches a first-line indent of 2 characters for paragraphs; it is "
                   "on by default for Chinese and Japanese locales and off for others, and the setting is sticky.",
                   "「页面」→「文字」分段可开关段落首行缩进 2 字符；中文和日文环境下默认开启，其他语言默认关闭，设置会被记住。"});
    b.detailBox({{"👁️ WYSIWYG: PDF, Word, HTML and Markdown exports show the same indent as the editor.",
                  "👁️ 所见即所得：PDF、Word、HTML 和 Markdown 导出与编辑器显示相同的缩进。"},
                 {"📌 Only plain paragraphs are indented; headings, lists, to-do items, blockquotes, code blocks and "
                  "tables are not.",
                  "📌 只缩进普通段落；标题、列表、待办、引用块、代码块和表格不缩进。"},
                 {"🌐 Three-tier scope: set independently at Global, Kind and Note level; the note's own setting beats "
                  "the kind's theme, which beats the global default.",
                  "🌐 三层作用域：可在「全局」「类型」「单篇」三级分别设置；单篇设置优先于类型主题，类型主题优先于全局默认。"},
                 {"🔄 When turned off: stored note content is not changed; the editor and the exports drop the indent "
                  "at once.",
                  "🔄 关闭时：不会改动已保存的笔记内容；编辑器和导出立即取消缩进。"}});

    b.featureCard("chevron_right", {"Title Metadata Bar", "标题元数据栏"},
                  {"The bar below the title shows the note kind icon, tags, backlink count, creation date and the like; "
                   "clicking the kind icon changes the note's type and can apply the type's built-in style.",
                   "标题下方的元数据栏显示笔记类型图标、标签、反链数量、创建日期等；点击类型图标可更改笔记类型，并可应用该类型的内置样式。"});
    b.detailBox({{"▶ Fold toggle: the chevron at the start of the bar switches the display mode, pointing down (▼) for "
                  "always visible and pointing right (▶) for visible on hover only.",
                  "▶ 折叠开关：栏首的箭头切换显示模式，向下（▼）为始终显示，向右（▶）为仅悬停时显示。"},
                 {"🏷️ Tag overflow: with more than 3 tags a +N badge is shown; clicking it shows all tags.",
                  "🏷️ 标签溢出：超过 3 个标签时显示 +N 角标，点击显示全部标签。"},
                 {"📋 Note kind: the kind icon opens a drop-down of types; the new type's built-in style theme can be "
                  "applied with it; switching to \"Task\" inserts a to-do skeleton.",
                  "📋 笔记类型：类型图标打开类型下拉列表，可同时应用新类型的内置样式主题；切换为「任务」会插入待办骨架。"}});

    b.featureCard("link", {"Wiki Links", "Wiki 链接"},
                  {"[[Note]] links notes with connections both ways and supports heading links and block references.",
                   "[[笔记]] 在笔记之间建立双向连接，支持标题链接和块引用。"});
    b.detailBoxTexts(
        {b.t("➕ Quick insert: typing / at the start of a line opens the insert menu; further typing filters it, ↑↓ "
             "choose, Enter inserts, Esc closes; it offers the same entries as the toolbar's ＋ menu (table, code block, "
             "formula, whiteboard, decorations and more).",
             "➕ 快速插入：在行首输入 / 打开插入菜单；继续输入可筛选，↑↓ 选择，Enter 插入，Esc 关闭；菜单项与工具栏的 ＋ 菜单相同（表格、代码块、公式、白板、装饰等）。"),
         b.t("🔗 Link: typing [[ starts note-title completion; Ctrl/Cmd+Click follows a link; links can also be made in "
             "the \"Insert Link\" dialog from the toolbar or the Command Palette (%1).",
             "🔗 链接：输入 [[ 开始补全笔记标题；Ctrl/Cmd+单击跳转链接；也可通过工具栏或命令面板（%1）打开「插入链接」对话框创建链接。")
             .arg(palette),
         b.t("📌 Heading link: typing [[Note# completes the note's headings and inserts [[Note#Heading]]; clicking it "
             "jumps to that section; the Insert Link dialog completes # headings as well.",
             "📌 标题链接：输入 [[笔记# 补全该笔记的标题并插入 [[笔记#标题]]；点击跳转到对应章节；插入链接对话框同样支持 # 标题补全。"),
         b.t("🧱 Block ref: the \"Display as block\" option of the Insert Link dialog references or embeds a given "
             "paragraph of another note.",
             "🧱 块引用：插入链接对话框中的「作为独立块显示」选项可引用或嵌入另一篇笔记的指定段落。"),
         b.t("✏️ Edit link: clicking an existing wiki link lets you change its target and display text, with note "
             "completion and heading browsing.",
             "✏️ 编辑链接：点击已有的 Wiki 链接可修改目标和显示文字，支持笔记补全和标题浏览。"),
         b.t("🔗 Links panel: the \"Links\" tab of the right toolbox has four views, Incoming, Outgoing, Unlinked and "
             "Related: who links here, what this note links to, text that matches other notes' titles and can be turned "
             "into a wiki link with one click, and notes recommended by AI with a similarity percentage.",
             "🔗 链接面板：右侧工具箱的「链接」标签页有四个视图：入站、出站、未链接、相关，分别显示谁链接到这里、本笔记链接到哪里、与其他笔记标题匹配且可一键转为 Wiki 链接的文字，以及 AI 推荐的笔记及相似度百分比。"),
         b.t("🔍 Hover preview: hovering a wiki link shows a preview card of the target, also for notes in encrypted "
             "vaults; a note with its own second password must be unlocked first.",
             "🔍 悬停预览：悬停在 Wiki 链接上显示目标笔记的预览卡片，加密笔记库中的笔记同样适用；设有独立二级密码的笔记需先解锁。"),
         b.t("⚠️ Broken link warning: the count badge of the Outgoing view turns into an orange warning while unresolved "
             "links exist.",
             "⚠️ 断链警告：存在无法解析的链接时，出站视图的计数角标变为橙色警告。")});

    b.add([&] {
        GuideBlock c;
        c.kind = GuideBlockKind::featureCard;
        c.icon = QStringLiteral("format_quote");
        c.title = b.t("Blockquotes", "引用块");
        c.text = b.t("> syntax or %1 turns a paragraph into a blockquote, drawn with a vertical bar on its left; several "
                     "lines and nesting are supported; pasted multi-line text stays in one blockquote.",
                     "使用 > 语法或 %1 将段落转为引用块，左侧显示竖线；支持多行和嵌套；粘贴的多行文字保持在同一个引用块中。")
                     .arg(key("editor.blockquote"));
        return c;
    }());
    b.add([&] {
        GuideBlock c;
        c.kind = GuideBlockKind::featureCard;
        c.icon = QStringLiteral("horizontal_rule");
        c.title = b.t("Horizontal Rule", "分隔线");
        c.text = b.t("Typing --- or *** makes a horizontal rule; the Command Palette (%1) inserts one too.",
                     "输入 --- 或 *** 生成分隔线；也可通过命令面板（%1）插入。")
                     .arg(palette);
        return c;
    }());
    b.featureCard("expand_more", {"Collapsible Sections", "折叠块"},
                  {"<details> tags make a collapsible area whose summary line expands and collapses the inner content.",
                   "使用 <details> 标签创建折叠区域，点击摘要行即可展开或收起内部内容。"});
    return b.take();
}

}  // namespace skerrow::guide
