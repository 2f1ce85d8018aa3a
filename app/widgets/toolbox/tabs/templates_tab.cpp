#include "widgets/toolbox/tabs/templates_tab.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/toolbox/template_picker_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace skerrow {

namespace {

constexpr int kIndexRole = Qt::UserRole + 1;

QString summaryOf(const TemplateItem& t) {
    if (t.summary && !t.summary->trimmed().isEmpty()) return t.summary->trimmed();
    return TemplateLibrary::stripFrontMatterForPreview(t.content).split(QLatin1Char('\n')).mid(0, 6).join(QLatin1Char('\n')).trimmed();
}

}  // namespace

TemplatesTab::TemplatesTab(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("toolboxTemplatesTab"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(8);
    auto* top = new QHBoxLayout;
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("toolboxTemplateSearch"));
    search_->setClearButtonEnabled(true);
    search_->installEventFilter(this);
    top->addWidget(search_, 1);
    refresh_ = new QToolButton(this);
    refresh_->setObjectName(QStringLiteral("toolboxTemplateRefresh"));
    refresh_->setText(QStringLiteral("⟳"));
    refresh_->setAutoRaise(true);
    refresh_->setFocusPolicy(Qt::TabFocus);
    top->addWidget(refresh_);
    col->addLayout(top);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("toolboxTemplateList"));
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setIndentation(10);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformRowHeights(true);
    list_->setStyleSheet(QStringLiteral("QTreeWidget{background:transparent;}QTreeWidget::item{padding:4px 2px;}"));
    col->addWidget(list_, 1);
    empty_ = new QLabel(this);
    empty_->setObjectName(QStringLiteral("toolboxTemplateEmpty"));
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignCenter);
    col->addWidget(empty_, 1);
    skipped_ = new QLabel(this);
    skipped_->setObjectName(QStringLiteral("toolboxTemplateSkipped"));
    skipped_->setWordWrap(true);
    col->addWidget(skipped_);
    apply_ = new QPushButton(this);
    apply_->setObjectName(QStringLiteral("toolboxTemplateApply"));
    col->addWidget(apply_);

    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(refresh_, &QToolButton::clicked, this, [this] { reload(); });
    connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* row) {
        if (itemOf(row)) {
            list_->setCurrentItem(row);
            applyCurrent();
        }
    });
    connect(list_, &QTreeWidget::currentItemChanged, this, [this] { apply_->setEnabled(itemOf(list_->currentItem()) != nullptr); });
    connect(apply_, &QPushButton::clicked, this, [this] { applyCurrent(); });
    // The lists change after each scan (a reload asked for, or the folders changed on disk).
    connect(&TemplateLibrary::instance(), &TemplateLibrary::scanned, this, [this] { rebuild(); });
    retranslate();
    setPaperColorHex(in_.paperColorHex);
    rebuild();
}

void TemplatesTab::retranslate() {
    search_->setPlaceholderText(localized(QStringLiteral("Search template name/tags..."), QStringLiteral("搜索模板名称/标签…")));
    search_->setAccessibleName(localized(QStringLiteral("Search templates"), QStringLiteral("搜索模板")));
    // The field's own clear button.
    for (QToolButton* b : search_->findChildren<QToolButton*>()) {
        b->setAccessibleName(localized(QStringLiteral("Clear"), QStringLiteral("清除")));
        b->setToolTip(b->accessibleName());
    }
    refresh_->setToolTip(localized(QStringLiteral("Refresh"), QStringLiteral("刷新")));
    refresh_->setAccessibleName(refresh_->toolTip());
    list_->setAccessibleName(localized(QStringLiteral("Templates"), QStringLiteral("模板")));
    apply_->setText(localized(QStringLiteral("Apply Template"), QStringLiteral("应用模板")));
    apply_->setAccessibleName(apply_->text());
    apply_->setToolTip(localized(QStringLiteral("A whole-note template fills a short note and is added after the text of a longer one; a snippet goes in at the caret"),
                                 QStringLiteral("全文模板填入较短的笔记，较长的笔记则追加到末尾；片段插入到光标处")));
}

void TemplatesTab::setPaperColorHex(const QString& hex) {
    in_.paperColorHex = hex;
    const bool dark = relativeLuminance(QVcolorWithFallback(hex, Qt::white)) < 0.5;
    const QColor text = dark ? withOpacity(Qt::white, 0.9) : withOpacity(Qt::black, 0.87);
    const QString muted = withOpacity(text, 0.55).name(QColor::HexArgb);
    empty_->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(muted));
    skipped_->setStyleSheet(QStringLiteral("color:%1;font-size:11px;").arg(muted));
}

void TemplatesTab::reload() {
    // The load reads on a worker: the scan's signal lists the result.
    if (in_.load) in_.load();
    rebuild();
}

const TemplateItem* TemplatesTab::itemOf(QTreeWidgetItem* row) const {
    if (!row) return nullptr;
    const QVariant v = row->data(0, kIndexRole);
    if (!v.isValid()) return nullptr;
    const int i = v.toInt();
    return i >= 0 && i < shown_.size() ? &shown_[i] : nullptr;
}

bool TemplatesTab::applyCurrent() {
    const TemplateItem* t = itemOf(list_->currentItem());
    if (!t) return false;
    // A copy: applying may list the templates again.
    const TemplateItem chosen = *t;
    if (in_.apply) in_.apply(chosen);
    return true;
}

void TemplatesTab::rebuild() {
    TemplateLibrary& lib = TemplateLibrary::instance();
    const QString q = search_->text();
    shown_.clear();
    list_->clear();
    const std::pair<TemplateType, QString> groups[] = {
        {TemplateType::full, localized(QStringLiteral("Full Templates"), QStringLiteral("全文模板"))},
        {TemplateType::snippet, localized(QStringLiteral("Snippets"), QStringLiteral("片段模板"))}};
    for (const auto& [type, name] : groups) {
        const QList<TemplateItem>& all = type == TemplateType::full ? lib.fullTemplates() : lib.snippetTemplates();
        QList<const TemplateItem*> hits;
        for (const TemplateItem& t : all)
            if (TemplatePickerDialog::matchesSearch(t, q)) hits << &t;
        if (hits.isEmpty()) continue;
        auto* group = new QTreeWidgetItem(list_, {QStringLiteral("%1 (%2)").arg(name).arg(hits.size())});
        group->setFlags(Qt::ItemIsEnabled);
        QFont f = group->font(0);
        f.setBold(true);
        group->setFont(0, f);
        for (const TemplateItem* t : hits) {
            QString text = t->emoji.value_or(QStringLiteral("🧩")) + QStringLiteral("  ") + t->title;
            if (t->source == TemplateSource::vault) text += QStringLiteral("  [") + localized(QStringLiteral("Vault"), QStringLiteral("本库")) + QLatin1Char(']');
            auto* row = new QTreeWidgetItem(group, {text});
            row->setData(0, kIndexRole, int(shown_.size()));
            row->setData(0, Qt::AccessibleTextRole, t->title);
            row->setToolTip(0, summaryOf(*t));
            shown_ << *t;
        }
        group->setExpanded(true);
    }
    const bool none = shown_.isEmpty();
    list_->setVisible(!none);
    empty_->setVisible(none);
    if (none && lib.scanning())
        empty_->setText(localized(QStringLiteral("Loading templates..."), QStringLiteral("正在加载模板…")));
    else if (none)
        empty_->setText(localized(QStringLiteral("No templates found"), QStringLiteral("没有找到模板")) + QLatin1Char('\n') +
                        lib.rootDir());
    const QList<TemplateSkip>& skipped = lib.skipped();
    skipped_->setVisible(!skipped.isEmpty());
    skipped_->setText(TemplatePickerDialog::skippedSummary(skipped));
    skipped_->setToolTip(TemplatePickerDialog::skippedDetails(skipped));
    skipped_->setAccessibleName(skipped_->text());
    apply_->setEnabled(itemOf(list_->currentItem()) != nullptr);
}

bool TemplatesTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Down goes to the first template; Enter applies the current one, else the first.
        if (key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter) {
            QTreeWidgetItem* row = list_->currentItem();
            if (!itemOf(row)) {
                row = nullptr;
                for (QTreeWidgetItemIterator it(list_); *it && !row; ++it)
                    if (itemOf(*it)) row = *it;
            }
            if (!row) return true;
            list_->setCurrentItem(row);
            if (key == Qt::Key_Down) list_->setFocus();
            else applyCurrent();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TemplatesTab::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        rebuild();
    }
}

}  // namespace skerrow
