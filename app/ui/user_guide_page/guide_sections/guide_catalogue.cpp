#include "ui/user_guide_page/guide_sections/guide_catalogue.h"

#include "core/commands/command_bindings.h"
#include "ui/user_guide_page/guide_sections/guide_sections.h"

namespace skerrow {

namespace {

using Builder = std::vector<GuideBlock> (*)(bool);

struct Entry {
    const char* id;
    const char* icon;
    const char* enTitle;
    const char* enSubtitle;
    const char* zhTitle;
    const char* zhSubtitle;
    std::vector<const char*> enKeywords;
    std::vector<const char*> zhKeywords;
    Builder body;
};

const std::vector<Entry>& catalogue() {
    using namespace guide;
    static const std::vector<Entry> entries = {
        {"interface", "dashboard_outlined", "Interface Overview", "Understanding the layout", "界面概览", "了解应用布局",
         {"layout", "sidebar", "toolbox", "navigation", "mobile", "landscape"},
         {"layout", "sidebar", "toolbar", "mobile", "landscape"}, interfaceSection},
        {"writing", "edit_outlined", "Start Writing", "Create and edit notes", "开始写作", "创建和编辑笔记",
         {"edit", "format", "bold", "italic", "list", "quote", "link", "markdown", "WYSIWYG"},
         {"编辑", "格式", "粗体", "斜体", "列表", "引用", "链接", "markdown", "所见即所得"}, writingSection},
        {"tags", "label_outline", "Tag System", "Organize your notes", "标签系统", "组织你的笔记",
         {"category", "filter", "nested", "color", "dimension"}, {"分类", "筛选", "嵌套", "颜色", "维度"}, tagsSection},
        {"reminders", "notifications_outlined", "Reminders & Due Dates", "Track important items", "提醒与截止日期",
         "追踪重要事项", {"notification", "date", "alarm", "todo", "calendar"}, {"通知", "日期", "闹钟", "待办", "日历"},
         remindersSection},
        {"advanced", "auto_awesome_outlined", "Advanced Features", "Formulas, tables, code blocks", "高级功能",
         "公式、表格、代码块",
         {"LaTeX", "math", "code", "table", "collapsible", "task list", "mermaid", "diagram", "wikilink", "embed"},
         {"LaTeX", "math", "code", "table", "mermaid", "diagram", "wikilink", "embed"}, advancedSection},
        {"canvas", "dashboard_outlined", "Whiteboard", "Mind maps, flowcharts, node graphs, AI generation", "白板",
         "思维图、流程图、节点连线、AI 生成",
         {"canvas", "whiteboard", "mindmap", "flowchart", "node", "edge", "auto layout", "AI generate", "JSON Canvas",
          "align", "distribute", "style preset", "mermaid"},
         {"画板", "canvas", "白板", "whiteboard", "思维导图", "流程图", "节点", "连线", "自动布局", "auto layout", "AI 生成",
          "JSON Canvas", "对齐", "分布", "样式预设", "mermaid"},
         whiteboardSection},
        {"ink_canvas", "draw_outlined", "Drawing", "Ink, layers, shape snap, vector export", "画板",
         "笔迹、图层、形状识别、矢量导出",
         {"ink", "handwriting", "draw", "pen", "pencil", "marker", "highlighter", "layers", "shape recognition", "vector",
          "SVG", "eraser", "pressure", "Apple Pencil", "Surface Pen", "stylus", "sketch", "eyedropper"},
         {"手写", "笔迹", "画板", "钢笔", "铅笔", "马克笔", "荧光笔", "图层", "形状识别", "矢量", "SVG", "橡皮", "压感",
          "Apple Pencil", "Surface Pen", "触控笔", "手绘", "取色器"},
         drawingSection},
        {"decoration", "edit_note_outlined", "Decorations", "Stickers / tape / stamps / sticky notes — warm up your notes",
         "装饰", "贴纸 / 胶带 / 印章 / 便签 — 给笔记加点温度",
         {"decoration", "sticker", "tape", "stamp", "sticky note", "journal", "overlay", "drag", "delete",
          "Material Library", "upload image", "image formats", "JPG", "paste", "clipboard", "AI Suggest", "AI Generate",
          "draw stickers", "tint", "color picker"},
         {"装饰", "贴纸", "胶带", "印章", "便签", "sticker", "手账", "布局", "可拖动", "可删除", "素材库", "Material Library",
          "上传图片", "图片格式", "JPG", "粘贴", "paste", "AI 推荐", "AI Suggest", "AI 生成", "AI Generate", "画贴纸"},
         decorationsSection},
        {"graph", "schema", "Knowledge Graph", "Visualize connections", "知识图谱", "可视化笔记关联",
         {"node", "relationship", "network", "backlink"}, {"节点", "关系", "网络", "反向链接", "backlink"}, graphSection},
        {"search", "search", "Search & Commands", "Find content quickly", "搜索与命令", "快速找到内容",
         {"find", "replace", "Ctrl+F", "Ctrl+P", "command palette", "semantic search"},
         {"查找", "替换", "Ctrl+F", "Ctrl+P", "命令面板", "语义搜索"}, searchSection},
        {"vault", "folder_outlined", "Multiple Vaults", "Independent note spaces", "多笔记库", "独立的笔记空间",
         {"workspace", "switch", "password", "independent"}, {"工作区", "切换", "密码", "独立"}, vaultSection},
        {"security", "security", "Security & Encryption", "Protect your privacy", "安全与加密", "保护你的隐私",
         {"password", "encrypt", "AES", "lock", "note password", "privacy"},
         {"密码", "加密", "AES", "锁定", "笔记密码", "隐私"}, securitySection},
        {"sync", "sync", "Sync, Backup & History", "Data safety & recovery", "同步、备份与版本历史", "数据安全与恢复",
         {"WebDAV", "cloud", "backup", "restore", "conflict", "version", "history", "sandbox", "migration", "data safety"},
         {"WebDAV", "云同步", "备份", "恢复", "冲突", "版本", "历史", "沙盒", "迁移", "数据安全"}, syncSection},
        {"export", "download_outlined", "Export", "PDF, Word, Markdown", "导出", "PDF、Word、Markdown",
         {"PDF", "Word", "HTML", "print", "share"}, {"PDF", "Word", "HTML", "打印", "分享"}, exportSection},
        {"import", "upload_outlined", "Import Documents", "HTML, DOCX, PPTX, PDF, TXT, Markdown", "导入文档",
         "支持 HTML、DOCX、PPTX、PDF、TXT、Markdown", {"import", "HTML", "DOCX", "PPTX", "PDF", "TXT"},
         {"导入", "HTML", "DOCX", "PPTX", "PDF", "TXT"}, importSection},
        {"ai", "auto_awesome", "AI Assistant", "Smart tags, summaries, writing assist, search, Q&A & topic board",
         "AI 助手", "智能标签、摘要、写作辅助、语义搜索、知识问答、主题看板",
         {"AI", "smart", "summary", "translate", "polish", "RAG", "Q&A", "topic", "agent", "Agent API", "API", "MCP",
          "Claude", "chat", "organizer", "AI clients", "token"},
         {"AI", "智能", "摘要", "翻译", "润色", "RAG", "问答", "主题", "智能体", "Agent", "API", "MCP", "Claude", "聊天",
          "对话", "整理", "整理助手", "AI 客户端", "令牌"},
         aiSection},
        {"note_style", "palette_outlined", "Note Style Customization", "Three-tier style priority system", "笔记样式定制",
         "三层样式优先级个性化", {"font", "color", "theme", "paper", "ink", "page", "drop cap", "cover"},
         {"字体", "颜色", "主题", "纸色", "墨色", "页面", "首字下沉", "封面", "首行缩进", "段首缩进"}, noteStyleSection},
        {"shortcuts", "keyboard_outlined", "Keyboard Shortcuts", "Boost productivity", "快捷键", "提高效率",
         {"Ctrl", "Cmd", "shortcut", "undo", "redo", "Ctrl+Z", "Ctrl+B", "Ctrl+I"},
         {"Ctrl", "Cmd", "shortcut", "undo", "redo", "Ctrl+Z", "Ctrl+B", "Ctrl+I", "hotkey"}, shortcutsSection},
    };
    return entries;
}

QStringList words(const std::vector<const char*>& list) {
    QStringList out;
    for (const char* w : list) out << QString::fromUtf8(w);
    return out;
}

}  // namespace

bool GuideSection::matchesQuery(const QString& query) const {
    if (query.isEmpty()) return true;
    const QString q = query.toLower();
    if (title.toLower().contains(q) || subtitle.toLower().contains(q)) return true;
    for (const QString& k : keywords)
        if (k.toLower().contains(q)) return true;
    // The headings inside the body name its chapters ("AI Agent API"): a reader searches for those too.
    for (const GuideBlock& b : content) {
        if (b.kind == GuideBlockKind::heading && b.text.toLower().contains(q)) return true;
        if ((b.kind == GuideBlockKind::featureCard || b.kind == GuideBlockKind::infoBox) && b.title.toLower().contains(q))
            return true;
    }
    return false;
}

const QStringList& guideSectionIds() {
    static const QStringList ids = [] {
        QStringList out;
        for (const Entry& e : catalogue()) out << QLatin1String(e.id);
        return out;
    }();
    return ids;
}

std::vector<GuideSection> buildGuideSections(bool chinese) {
    std::vector<GuideSection> out;
    out.reserve(catalogue().size());
    for (const Entry& e : catalogue()) {
        GuideSection s;
        s.id = QLatin1String(e.id);
        s.icon = QLatin1String(e.icon);
        s.title = QString::fromUtf8(chinese ? e.zhTitle : e.enTitle);
        s.subtitle = QString::fromUtf8(chinese ? e.zhSubtitle : e.enSubtitle);
        s.keywords = words(chinese ? e.zhKeywords : e.enKeywords);
        s.content = e.body(chinese);
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<GuideSection> buildEnglishSections() { return buildGuideSections(false); }
std::vector<GuideSection> buildChineseSections() { return buildGuideSections(true); }

QString guideKeyText(const QString& commandId) {
    return keyTextOf(commandId).value_or(QStringLiteral("—"));
}

QStringList guideKeyTexts(const QString& commandId) {
    QStringList out;
    for (const KeyBinding& b : keyBindings()) {
        if (b.id != commandId && b.action() != commandId) continue;
        const QString text = formatActivator(b.keys, false);
        if (!out.contains(text)) out << text;
    }
    return out;
}

QString guideKeyText(const QString& commandId, const QString& preferred) {
    return guideKeyTexts(commandId).contains(preferred) ? preferred : guideKeyText(commandId);
}

}  // namespace skerrow
