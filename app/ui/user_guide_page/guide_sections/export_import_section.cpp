#include "ui/user_guide_page/guide_sections/guide_catalogue.h"
#include "ui/user_guide_page/guide_sections/guide_sections.h"

namespace skerrow::guide {

std::vector<GuideBlock> exportSection(bool chinese) {
    BodyBuilder b(chinese);
    // The format grid: names read the same in both languages.
    GuideBlock formats;
    formats.kind = GuideBlockKind::infoGrid;
    formats.tiles = {
        {QStringLiteral("article"), QStringLiteral("PDF"), b.t("Style-accurate", "样式保真"),
         GuideColorRole::primary},
        {QStringLiteral("code"), QStringLiteral("HTML"), b.t("Web publishing", "网页发布"), GuideColorRole::primary},
        {QStringLiteral("article"), QStringLiteral("Word (.docx)"), b.t("Native OOXML format", "原生 OOXML 格式"),
         GuideColorRole::primary},
        {QStringLiteral("code"), QStringLiteral("Markdown"), b.t("Plain text", "纯文本"), GuideColorRole::primary}};
    b.add(std::move(formats));
    b.tipText(b.t("%1 opens the export panel.", "%1 打开导出面板。").arg(guideKeyText(QStringLiteral("file.export"))));
    b.paragraph({"Exporting or printing one note takes that note's paper size, orientation and margins as defaults; a "
                 "batch export of several notes takes the global defaults. Changing these options in the export dialog "
                 "does not change the note's saved settings.",
                 "导出或打印单篇笔记时，默认使用该笔记的纸张大小、方向和页边距；批量导出多篇笔记时使用全局默认值。"
                 "在导出对话框中修改这些选项不会改变笔记保存的设置。"});

    b.heading({"Color Mode", "配色模式"});
    b.bullets({{"Standard — white background with black text, for printing, sharing and archiving",
                "标准模式 — 白底黑字，适合打印、分享和归档"},
               {"As Editor — keeps the note's background, text colour and font, in PDF, HTML and Word alike",
                "原样模式 — 保留笔记的背景、文字颜色和字体，PDF、HTML 和 Word 均适用"}});
    b.paragraph({"Export file names default to the note title; metadata (tags and date) is switched with \"Show "
                 "Metadata\".",
                 "导出文件名默认使用笔记标题；元数据（标签和日期）通过「显示元数据」开关控制。"});

    b.heading({"PDF Vector Export", "PDF 矢量导出"});
    b.paragraph({"PDF is rendered as vectors by default, so its text can be searched and selected. Its main features:",
                 "PDF 默认以矢量方式渲染，文字可以搜索和选择。主要特性如下："});
    b.bullets({{"Syntax highlighting — code blocks coloured by their language (more than 30 languages)",
                "语法高亮 — 代码块按语言着色（支持 30 多种语言）"},
               {"Clickable links that open in the browser", "可点击的链接，在浏览器中打开"},
               {"PDF bookmarks — headings become the PDF outline in the reader's side panel",
                "PDF 书签 — 标题生成 PDF 大纲，显示在阅读器侧栏"},
               {"6 header styles — default / minimal / classic / magazine / newspaper / academic, the same as the "
                "editor's presets",
                "6 种页眉样式 — default / minimal / classic / magazine / newspaper / academic，与编辑器预设一致"},
               {"Cover image cropping — cover images of the magazine and newspaper styles are cropped around their "
                "centre, as in the editor",
                "封面图裁剪 — 杂志和报纸样式的封面图按中心裁剪，与编辑器一致"},
               {"Drop cap — when enabled (with the editor's setting), the first letter of the first paragraph is "
                "enlarged",
                "首字下沉 — 启用后（跟随编辑器设置），首段第一个字放大"},
               {"Long tables repeat their header row on every page", "长表格在每一页重复表头行"},
               {"Figure numbering — captions get the prefixes \"Figure 1:\", \"Figure 2:\" and so on",
                "图片编号 — 图注自动加上「图 1:」、「图 2:」等前缀"},
               {"Highlight marks are drawn as a background colour, not as a text colour",
                "高亮标记以背景色绘制，而不是文字颜色"}});

    b.heading({"Word DOCX Export", "Word DOCX 导出"});
    b.paragraph({"The Word export writes native .docx files (OOXML) with full page setup and every block type:",
                 "Word 导出生成原生 .docx 文件（OOXML），支持完整的页面设置和所有块类型："});
    b.bullets({{"Native OOXML — real .docx files that Word, WPS and LibreOffice open",
                "原生 OOXML — 真正的 .docx 文件，Word、WPS 和 LibreOffice 都能打开"},
               {"Page setup (paper size, orientation, margins) works natively in Word",
                "页面设置（纸张大小、方向、页边距）在 Word 中原生生效"},
               {"Syntax highlighting of code blocks (more than 30 languages)", "代码块语法高亮（支持 30 多种语言）"},
               {"LaTeX formulas embedded as high-resolution images", "LaTeX 公式以高分辨率图片嵌入"},
               {"Headings H1 to H6 mapped to Word's built-in heading styles, so a table of contents can be generated",
                "H1 到 H6 标题映射为 Word 内置标题样式，可直接生成目录"},
               {"The same 6 header styles as PDF", "与 PDF 相同的 6 种页眉样式"},
               {"Cover image cropping as for PDF", "封面图裁剪与 PDF 相同"},
               {"Mermaid diagrams embedded as pre-rendered PNG", "Mermaid 图表以预渲染的 PNG 嵌入"}});

    b.heading({"HTML Export", "HTML 导出"});
    b.bullets({{"The same 6 header styles as PDF and Word, with cover images, subtitles and abstract boxes",
                "与 PDF 和 Word 相同的 6 种页眉样式，包括封面图、副标题和摘要框"},
               {"Cover images centre-cropped with the CSS rule \"object-fit: cover\"",
                "封面图通过 CSS 规则「object-fit: cover」居中裁剪"},
               {"Colours, fonts and spacing as CSS custom properties (theme variables), easy to customise",
                "颜色、字体和间距使用 CSS 自定义属性（主题变量），便于定制"},
               {"Formulas rendered live in the browser with MathJax", "公式在浏览器中由 MathJax 实时渲染"},
               {"Mermaid diagrams rendered live in the browser", "Mermaid 图表在浏览器中实时渲染"}});

    b.heading({"Markdown Export", "Markdown 导出"});
    b.bullets({{"YAML front matter with title, tags, dates, header style, cover image id, subtitle and further metadata",
                "YAML front matter 包含标题、标签、日期、页眉样式、封面图 ID、副标题等元数据"},
               {"Three image modes: \"Reference Only\" keeps the internal links; \"Copy to Subfolder\" copies the "
                "image files to an assets subfolder and refers to them by relative paths; \"Embed in File\" writes the "
                "images into the Markdown as Base64, with no extra files",
                "三种图片模式：「仅保留引用」保留内部链接；「拷贝到子文件夹」把图片文件复制到 assets 子文件夹并用相对路径引用；"
                "「嵌入到文件中」把图片以 Base64 写入 Markdown，不产生额外文件"},
               {"ZIP compression — the export becomes one .zip file with the images packed in",
                "ZIP 压缩 — 导出为一个 .zip 文件，图片一并打包"}});
    return b.take();
}

std::vector<GuideBlock> importSection(bool chinese) {
    BodyBuilder b(chinese);
    b.paragraph({"Skerrow Notes imports documents of several formats and turns them into notes, in three ways:",
                 "Skerrow Notes 可以导入多种格式的文档并转换为笔记，有三种方式："});
    b.bullets({{"Drag and drop files straight into the window", "直接把文件拖放到窗口中"},
               {"In the note list: context menu → Import Documents", "在笔记列表中：右键菜单 → 导入文档"},
               {"In the editor: the ··· menu at the top right → Import Documents", "在编辑器中：右上角 ··· 菜单 → 导入文档"}});
    b.heading({"Supported Formats", "支持的格式"});
    b.bullets({{"TXT / Markdown (.txt, .md) — imported directly as plain text", "TXT / Markdown（.txt, .md）— 直接以纯文本导入"},
               {"HTML (.html, .htm) — converted to Markdown; inline Base64 images become attachments",
                "HTML（.html, .htm）— 转换为 Markdown，内联的 Base64 图片转为附件"},
               {"DOCX (.docx) — headings, bold, italic and strikethrough, tables, ordered and unordered lists, "
                "hyperlinks and embedded images",
                "DOCX（.docx）— 标题、粗体、斜体和删除线、表格、有序和无序列表、超链接以及嵌入图片"},
               {"PPTX (.pptx) — slide titles and body text, speaker notes and embedded images",
                "PPTX（.pptx）— 幻灯片标题和正文、演讲者备注以及嵌入图片"},
               {"PDF (.pdf) — the text, with page headers and footers filtered out and tables and lists detected "
                "heuristically",
                "PDF（.pdf）— 提取文字，过滤页眉页脚，并启发式识别表格和列表"}});
    b.tip({"The old .doc and .ppt formats are not supported: save such files as .docx or .pptx in Office first, then "
           "import them.",
           "不支持旧的 .doc 和 .ppt 格式：请先在 Office 中另存为 .docx 或 .pptx，再导入。"});
    return b.take();
}

}  // namespace skerrow::guide
