#include "ui/user_guide_page/user_guide_content.h"

#include "config/s.h"
#include "l10n/app_localizations.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace skerrow {

namespace {

struct Catalogue {
    const char* id;
    const char* enTitle;
    const char* enSubtitle;
    const char* zhTitle;
    const char* zhSubtitle;
};

// The guide's sections in reading order; both languages share the ids.
const Catalogue kCatalogue[] = {
    {"interface", "Interface Overview", "Understanding the layout", "界面概览", "了解应用布局"},
    {"writing", "Start Writing", "Create and edit notes", "开始写作", "创建和编辑笔记"},
    {"tags", "Tag System", "Organize your notes", "标签系统", "组织你的笔记"},
    {"reminders", "Reminders & Due Dates", "Track important items", "提醒与截止日期", "追踪重要事项"},
    {"advanced", "Advanced Features", "Formulas, tables, code blocks", "高级功能", "公式、表格、代码块"},
    {"canvas", "Whiteboard", "Mind maps, flowcharts, node graphs, AI generation", "白板", "思维图、流程图、节点连线、AI 生成"},
    {"ink_canvas", "Drawing", "Ink, layers, shape snap, vector export", "画板", "笔迹、图层、形状识别、矢量导出"},
    {"decoration", "Decorations", "Stickers / tape / stamps / sticky notes — warm up your notes", "装饰",
     "贴纸 / 胶带 / 印章 / 便签 — 给笔记加点温度"},
    {"graph", "Knowledge Graph", "Visualize connections", "知识图谱", "可视化笔记关联"},
    {"search", "Search & Commands", "Find content quickly", "搜索与命令", "快速找到内容"},
    {"vault", "Multiple Vaults", "Independent note spaces", "多笔记库", "独立的笔记空间"},
    {"security", "Security & Encryption", "Protect your privacy", "安全与加密", "保护你的隐私"},
    {"sync", "Sync, Backup & History", "Data safety & recovery", "同步、备份与版本历史", "数据安全与恢复"},
    {"export", "Export", "PDF, Word, Markdown", "导出", "PDF、Word、Markdown"},
    {"import", "Import Documents", "HTML, DOCX, PPTX, PDF, TXT, Markdown", "导入文档", "支持 HTML、DOCX、PPTX、PDF、TXT、Markdown"},
    {"ai", "AI Assistant", "Smart tags, summaries, writing assist, search, Q&A & topic board", "AI 助手",
     "智能标签、摘要、写作辅助、语义搜索、知识问答、主题看板"},
    {"note_style", "Note Style Customization", "Three-tier style priority system", "笔记样式定制", "三层样式优先级个性化"},
    {"shortcuts", "Keyboard Shortcuts", "Boost productivity", "快捷键", "提高效率"},
};

QString languageFor(const std::optional<QString>& locale) {
    if (!locale || *locale == QLatin1String("system")) {
        const bool chinese = S::isLoaded() && S::current().localeName().startsWith(QLatin1String("zh"));
        return chinese ? QStringLiteral("zh") : QStringLiteral("en");
    }
    return locale->startsWith(QLatin1String("zh")) ? QStringLiteral("zh") : QStringLiteral("en");
}

}  // namespace

bool UserGuideContent::Section::matchesQuery(const QString& query) const {
    if (query.isEmpty()) return true;
    const QString q = query.toLower();
    return title.toLower().contains(q) || subtitle.toLower().contains(q);
}

std::vector<UserGuideContent::Section> UserGuideContent::sectionsFor(const QString& language) {
    const bool zh = language == QLatin1String("zh");
    std::vector<Section> out;
    for (const Catalogue& c : kCatalogue)
        out.push_back({QLatin1String(c.id), QString::fromUtf8(zh ? c.zhTitle : c.enTitle),
                       QString::fromUtf8(zh ? c.zhSubtitle : c.enSubtitle)});
    return out;
}

UserGuideContent::UserGuideContent(std::optional<QString> locale, bool forceWideLayout, QWidget* parent)
    : QWidget(parent), locale_(std::move(locale)), forceWide_(forceWideLayout) {
    setObjectName(QStringLiteral("userGuide"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    nav_ = new QFrame(this);
    nav_->setObjectName(QStringLiteral("userGuideNav"));
    nav_->setFixedWidth(260);
    auto* navLayout = new QVBoxLayout(nav_);
    search_ = new QLineEdit(nav_);
    search_->setObjectName(QStringLiteral("userGuideSearch"));
    search_->setClearButtonEnabled(true);
    navList_ = new QListWidget(nav_);
    navList_->setObjectName(QStringLiteral("userGuideNavList"));
    navList_->setFrameShape(QFrame::NoFrame);
    navLayout->addWidget(search_);
    navLayout->addWidget(navList_, 1);
    row->addWidget(nav_);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    page_ = new QWidget(scroll_);
    pageLayout_ = new QVBoxLayout(page_);
    pageLayout_->setContentsMargins(32, 24, 32, 24);
    scroll_->setWidget(page_);
    row->addWidget(scroll_, 1);

    connect(search_, &QLineEdit::textChanged, this, [this] { refreshNavigation(); });
    connect(navList_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { scrollToSection(item->data(Qt::UserRole).toString()); });
    build();
}

void UserGuideContent::build() {
    language_ = languageFor(locale_);
    sections_ = sectionsFor(language_);
    const bool zh = language_ == QLatin1String("zh");
    search_->setPlaceholderText(zh ? QStringLiteral("搜索章节") : QStringLiteral("Search sections"));

    auto* hero = new QLabel(page_);
    hero->setProperty("role", QStringLiteral("title"));
    hero->setText(zh ? QStringLiteral("用户手册") : QStringLiteral("User Guide"));
    pageLayout_->addWidget(hero);
    for (const Section& s : sections_) {
        auto* card = new QFrame(page_);
        card->setProperty("card", true);
        card->setObjectName(QStringLiteral("guideSection_") + s.id);
        auto* layout = new QVBoxLayout(card);
        layout->setContentsMargins(24, 16, 24, 16);
        auto* title = new QLabel(s.title, card);
        QFont font = title->font();
        font.setPointSizeF(font.pointSizeF() * 1.3);
        font.setWeight(QFont::DemiBold);
        title->setFont(font);
        auto* subtitle = new QLabel(s.subtitle, card);
        subtitle->setWordWrap(true);
        layout->addWidget(title);
        layout->addWidget(subtitle);
        pageLayout_->addWidget(card);
        cards_.push_back(card);
    }
    pageLayout_->addStretch(1);
    refreshNavigation();
    nav_->setVisible(isNavigationShown());
}

bool UserGuideContent::isNavigationShown() const { return forceWide_ || width() > 900; }

void UserGuideContent::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    nav_->setVisible(isNavigationShown());
}

void UserGuideContent::refreshNavigation() {
    const QString query = search_->text().trimmed();
    navList_->clear();
    for (const Section& s : sections_) {
        if (!s.matchesQuery(query)) continue;
        auto* item = new QListWidgetItem(s.title, navList_);
        item->setData(Qt::UserRole, s.id);
        item->setToolTip(s.subtitle);
    }
}

QStringList UserGuideContent::listedSectionIds() const {
    QStringList ids;
    for (int i = 0; i < navList_->count(); ++i) ids << navList_->item(i)->data(Qt::UserRole).toString();
    return ids;
}

void UserGuideContent::setSearchQuery(const QString& query) { search_->setText(query); }

void UserGuideContent::scrollToSection(const QString& id) {
    for (size_t i = 0; i < sections_.size(); ++i)
        if (sections_[i].id == id) scroll_->verticalScrollBar()->setValue(cards_[i]->y());
}

}  // namespace skerrow
