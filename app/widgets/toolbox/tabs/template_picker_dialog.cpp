#include "widgets/toolbox/tabs/template_picker_dialog.h"

#include "config/s.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QString tr2(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

QString rgba(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// The card's preview: a whole-note template's summary, else the first lines of its text.
QString previewOf(const TemplateItem& t) {
    if (t.type == TemplateType::full && t.summary && !t.summary->trimmed().isEmpty()) return t.summary->trimmed();
    const QStringList lines = TemplateLibrary::stripFrontMatterForPreview(t.content).split(QLatin1Char('\n'));
    return lines.mid(0, 6).join(QLatin1Char('\n')).trimmed();
}

}  // namespace

QStringList TemplatePickerDialog::categoryKeys() {
    return {QStringLiteral("all"), QStringLiteral("work"), QStringLiteral("study"), QStringLiteral("research"),
            QStringLiteral("life")};
}

QString TemplatePickerDialog::categoryLabel(const QString& key) {
    if (key == QLatin1String("work")) return tr2("Work", "工作");
    if (key == QLatin1String("study")) return tr2("Study", "学习");
    if (key == QLatin1String("research")) return tr2("Research", "研究");
    if (key == QLatin1String("life")) return tr2("Life", "生活");
    return tr2("All", "全部");
}

bool TemplatePickerDialog::matchesSearch(const TemplateItem& item, const QString& search) {
    const QString q = search.trimmed().toLower();
    if (q.isEmpty()) return true;
    if (item.title.toLower().contains(q)) return true;
    for (const QString& t : item.tags)
        if (t.toLower().contains(q)) return true;
    for (const QString& k : item.keywords)
        if (k.toLower().contains(q)) return true;
    return item.subtitle && item.subtitle->toLower().contains(q);
}

bool TemplatePickerDialog::inCategory(const TemplateItem& item, const QString& key) {
    return key.isEmpty() || key == QLatin1String("all") || item.category == key;
}

TemplatePickerDialog::TemplatePickerDialog(TemplateLibrary& library, const QColor& paper, const QColor& ink, QWidget* parent)
    : QDialog(parent), library_(library) {
    setObjectName(QStringLiteral("templatePickerDialog"));
    setWindowTitle(tr2("Template Library", "模板库"));
    setAccessibleName(windowTitle());
    setModal(true);
    resize(860, 560);
    setStyleSheet(QStringLiteral("QDialog#templatePickerDialog { background: %1; }"
                                 " QDialog#templatePickerDialog QLabel { color: %2; background: transparent; }"
                                 " QListWidget { background: transparent; border: none; color: %2; }"
                                 " QListWidget::item { background: %3; border: 1px solid %4; border-radius: 10px; margin: 6px; }"
                                 " QListWidget::item:hover { border: 1px solid %2; }")
                      .arg(paper.name(), ink.name(), rgba(ink, 0.04), rgba(ink, 0.18)));

    auto* root = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("▦  ") + windowTitle());
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.25);
    f.setBold(true);
    title->setFont(f);
    header->addWidget(title);
    auto* folders = new QVBoxLayout;
    folders->setSpacing(0);
    path_ = new QLabel;
    path_->setObjectName(QStringLiteral("templateRoot"));
    path_->setMaximumWidth(360);
    path_->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(ink, 0.55)));
    folders->addWidget(path_);
    vaultPath_ = new QLabel;
    vaultPath_->setObjectName(QStringLiteral("templateVaultRoot"));
    vaultPath_->setMaximumWidth(360);
    vaultPath_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(rgba(ink, 0.55)));
    folders->addWidget(vaultPath_);
    header->addLayout(folders);
    folder_ = new QToolButton;
    folder_->setObjectName(QStringLiteral("templateFolder"));
    folder_->setText(QStringLiteral("📁"));
    folder_->setToolTip(tr2("Choose Template Folder", "选择模板文件夹"));
    folder_->setAccessibleName(folder_->toolTip());
    header->addWidget(folder_);
    defaultFolder_ = new QToolButton;
    defaultFolder_->setObjectName(QStringLiteral("templateDefaultFolder"));
    defaultFolder_->setText(QStringLiteral("↺"));
    defaultFolder_->setToolTip(tr2("Use the Default Template Folder", "使用默认模板文件夹"));
    defaultFolder_->setAccessibleName(defaultFolder_->toolTip());
    header->addWidget(defaultFolder_);
    header->addStretch();
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("templateSearch"));
    search_->setPlaceholderText(tr2("Search template name/tags...", "搜索模板名称/标签…"));
    search_->setAccessibleName(search_->placeholderText());
    search_->setMaximumWidth(240);
    search_->setClearButtonEnabled(true);
    header->addWidget(search_);
    auto* refreshButton = new QToolButton;
    refreshButton->setObjectName(QStringLiteral("templateRefresh"));
    refreshButton->setText(QStringLiteral("⟳"));
    refreshButton->setToolTip(tr2("Refresh", "刷新"));
    refreshButton->setAccessibleName(refreshButton->toolTip());
    header->addWidget(refreshButton);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("templateClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(tr2("Close", "关闭"));
    close->setAccessibleName(close->toolTip());
    header->addWidget(close);
    root->addLayout(header);

    auto* tabRow = new QHBoxLayout;
    tabs_ = new QTabBar;
    tabs_->setObjectName(QStringLiteral("templateTabs"));
    tabs_->addTab(tr2("Full Templates", "全文模板"));
    tabs_->addTab(tr2("Snippets", "片段模板"));
    tabs_->setAccessibleName(tr2("Template kinds", "模板类型"));
    tabs_->setDrawBase(false);
    tabRow->addWidget(tabs_);
    tabRow->addSpacing(16);
    categories_ = new QWidget;
    auto* chips = new QHBoxLayout(categories_);
    chips->setContentsMargins(0, 0, 0, 0);
    categoryGroup_ = new QButtonGroup(this);
    for (const QString& key : categoryKeys()) {
        auto* chip = new QPushButton(categoryLabel(key));
        chip->setObjectName(QStringLiteral("category_") + key);
        chip->setCheckable(true);
        chip->setChecked(key == category_);
        chip->setAccessibleName(chip->text());
        chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                           " border-radius: 12px; padding: 3px 12px; }"
                                           " QPushButton:checked { background: %3; font-weight: 600; }")
                                .arg(ink.name(), rgba(ink, 0.25), rgba(ink, 0.12)));
        categoryGroup_->addButton(chip);
        chips->addWidget(chip);
        connect(chip, &QPushButton::clicked, this, [this, key] { setCategory(key); });
    }
    tabRow->addWidget(categories_);
    tabRow->addStretch();
    root->addLayout(tabRow);

    grid_ = new QListWidget;
    grid_->setObjectName(QStringLiteral("templateGrid"));
    grid_->setAccessibleName(tr2("Templates", "模板"));
    grid_->setViewMode(QListView::IconMode);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setMovement(QListView::Static);
    grid_->setWordWrap(true);
    grid_->setGridSize(QSize(262, 164));
    grid_->setUniformItemSizes(true);
    grid_->setSpacing(0);
    root->addWidget(grid_, 1);
    empty_ = new QLabel;
    empty_->setObjectName(QStringLiteral("templateEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    root->addWidget(empty_, 1);
    skipped_ = new QLabel;
    skipped_->setObjectName(QStringLiteral("templateSkipped"));
    skipped_->setWordWrap(true);
    skipped_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(rgba(ink, 0.6)));
    root->addWidget(skipped_);

    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(tabs_, &QTabBar::currentChanged, this, [this] { rebuild(); });
    connect(refreshButton, &QToolButton::clicked, this, [this] {
        auto reading = library_.reloadInBackground();
        Q_UNUSED(reading);
    });
    // New lists after each scan (the refresh, the opening's, or the folders changed on disk).
    connect(&library_, &TemplateLibrary::scanned, this, [this] { refresh(); });
    connect(folder_, &QToolButton::clicked, this, &TemplatePickerDialog::chooseFolderRequested);
    connect(defaultFolder_, &QToolButton::clicked, this, &TemplatePickerDialog::defaultFolderRequested);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    connect(grid_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { choose(grid_->row(item)); });
    connect(grid_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choose(grid_->row(item)); });
    refresh();
}

QString TemplatePickerDialog::skippedSummary(const QList<TemplateSkip>& skipped) {
    if (skipped.isEmpty()) return {};
    const int n = int(skipped.size());
    return localizedOrEnglish(n == 1 ? QStringLiteral("1 file skipped") : QStringLiteral("%1 files skipped").arg(n),
                              QStringLiteral("已跳过 %1 个文件").arg(n));
}

QString TemplatePickerDialog::skippedDetails(const QList<TemplateSkip>& skipped) {
    QStringList lines;
    for (const TemplateSkip& s : skipped)
        lines << QStringLiteral("%1: %2").arg(QFileInfo(s.path).fileName(), TemplateLibrary::skipReasonText(s.reason));
    return lines.join(QLatin1Char('\n'));
}

void TemplatePickerDialog::showFolders() {
    QString root = library_.rootDir();
    if (!library_.missingChosenDir().isEmpty())
        root = tr2("Folder not found, the default is used: ", "未找到文件夹，已使用默认文件夹：") + library_.missingChosenDir();
    path_->setText(fontMetrics().elidedText(root, Qt::ElideMiddle, 360));
    path_->setToolTip(root);
    const QString vault = library_.vaultTemplateDir();
    vaultPath_->setVisible(!vault.isEmpty());
    // The vault's templates are plain files beside its encrypted notes.
    const QString vaultLine = tr2("This vault (plain files, not encrypted): ", "本库（普通文件，未加密）：") + vault;
    vaultPath_->setText(fontMetrics().elidedText(vaultLine, Qt::ElideMiddle, 360));
    vaultPath_->setToolTip(vaultLine);
    defaultFolder_->setVisible(!library_.usesDefaultRoot() || !library_.missingChosenDir().isEmpty());
    const QList<TemplateSkip>& skipped = library_.skipped();
    skipped_->setVisible(!skipped.isEmpty());
    skipped_->setText(skippedSummary(skipped) + (skipped.isEmpty() ? QString() : QStringLiteral(" — ") +
                                                     skippedDetails(skipped.mid(0, 3)).replace(QLatin1Char('\n'), QStringLiteral("; ")) +
                                                     (skipped.size() > 3 ? QStringLiteral("; …") : QString())));
    skipped_->setToolTip(skippedDetails(skipped));
    skipped_->setAccessibleName(skippedSummary(skipped));
}

void TemplatePickerDialog::refresh() {
    showFolders();
    rebuild();
}

void TemplatePickerDialog::setCategory(const QString& key) {
    category_ = key;
    for (QAbstractButton* b : categoryGroup_->buttons())
        b->setChecked(b->objectName() == QStringLiteral("category_") + key);
    rebuild();
}

void TemplatePickerDialog::choose(int row) {
    if (row < 0 || row >= shown_.size()) return;
    chosen_ = shown_[row];
    accept();
}

void TemplatePickerDialog::rebuild() {
    const bool full = tabs_->currentIndex() == 0;
    categories_->setVisible(full);
    shown_.clear();
    for (const TemplateItem& t : full ? library_.fullTemplates() : library_.snippetTemplates())
        if ((!full || inCategory(t, category_)) && matchesSearch(t, search_->text())) shown_ << t;
    grid_->clear();
    for (const TemplateItem& t : shown_) {
        QString head = t.emoji.value_or(QStringLiteral("🧩")) + QStringLiteral("  ") + t.title;
        if (t.source == TemplateSource::vault) head += QStringLiteral("  [") + tr2("Vault", "本库") + QLatin1Char(']');
        if (t.subtitle && !t.subtitle->isEmpty()) head += QStringLiteral(" — ") + *t.subtitle;
        QStringList preview = previewOf(t).split(QLatin1Char('\n')).mid(0, 5);
        QString text = head + QStringLiteral("\n\n") + preview.join(QLatin1Char('\n'));
        if (!t.tags.isEmpty()) text += QStringLiteral("\n\n#") + t.tags.mid(0, 4).join(QStringLiteral("  #"));
        auto* item = new QListWidgetItem(text, grid_);
        item->setSizeHint(QSize(250, 152));
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        item->setData(Qt::AccessibleTextRole, t.title);
        item->setToolTip(t.title);
    }
    const bool none = shown_.isEmpty();
    grid_->setVisible(!none);
    empty_->setVisible(none);
    if (none)
        empty_->setText(tr2("No templates found", "没有找到模板") + QLatin1Char('\n') +
                        tr2("Please check: ", "请检查：") + library_.rootDir() + QLatin1Char('\n') +
                        tr2("Should contain subdirectories: zh/ or en/ (by language) and snippets/",
                            "应包含子目录：zh/ 或 en/（按语言）和 snippets/") +
                        QLatin1Char('\n') + tr2("With .md files inside", "并放置 .md 文件"));
}

}  // namespace skerrow
