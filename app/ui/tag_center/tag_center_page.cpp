#include "ui/tag_center/tag_center_page.h"

#include "config/s.h"
#include "core/tags/tag_centre_views.h"
#include "core/tags/tag_rename.h"
#include "services/session/vault_session.h"
#include "ui/tag_center/dialogs/tag_analytics_dialog.h"
#include "ui/tag_center/dialogs/tag_import_export_dialog.h"
#include "ui/tag_center/dialogs/tag_merge_wizard.h"
#include "ui/tag_center/dialogs/tag_recycle_bin_dialog.h"
#include "ui/tag_center/dialogs/tag_style_editor.h"
#include "ui/tag_center/views/tag_views.h"
#include "ui/tag_center/widgets/tag_membership_dialog.h"
#include "ui/tag_center/widgets/tag_name_dialog.h"
#include "utils/completion.h"
#include "utils/errors.h"
#include "widgets/common/covered_content.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/flow_layout.h"
#include "widgets/qvtag_chip.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QString modeLabel(TagViewMode m) {
    switch (m) {
        case TagViewMode::tree: return localized(QStringLiteral("Tree"), QStringLiteral("树状"));
        case TagViewMode::card: return localized(QStringLiteral("Cards"), QStringLiteral("卡片"));
        case TagViewMode::cloud: return localized(QStringLiteral("Cloud"), QStringLiteral("云状"));
        case TagViewMode::list: return localized(QStringLiteral("List"), QStringLiteral("列表"));
    }
    return {};
}

QString modeGlyph(TagViewMode m) {
    switch (m) {
        case TagViewMode::tree: return QStringLiteral("🌳");
        case TagViewMode::card: return QStringLiteral("▦");
        case TagViewMode::cloud: return QStringLiteral("☁");
        case TagViewMode::list: return QStringLiteral("☰");
    }
    return {};
}

constexpr TagViewMode kModes[] = {TagViewMode::tree, TagViewMode::card, TagViewMode::cloud, TagViewMode::list};

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text.toUpper(), parent);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    l->setFont(f);
    l->setContentsMargins(8, 10, 8, 2);
    return l;
}

bool isTextInput(const QWidget* w) { return qobject_cast<const QLineEdit*>(w) != nullptr; }

const char* const kMessageName = "tagCentreMessage";

// The message line reads as an alert, so that screen readers speak each message as it shows.
QAccessibleInterface* messageAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("QLabel") && object && object->isWidgetType() &&
        object->objectName() == QLatin1String(kMessageName))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
    return nullptr;
}

}  // namespace

TagCenterPage::TagCenterPage(TagServiceV2& service, std::weak_ptr<VaultSession> session, TagCentreNotes notes,
                             QWidget* parent)
    : QFrame(parent), service_(service), session_(std::move(session)), notes_(std::move(notes)) {
    setObjectName(QStringLiteral("tagCenterPage"));
    setAccessibleName(localized(QStringLiteral("Tag Management Center"), QStringLiteral("标签管理中心")));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    buildSidebar();
    row->addWidget(sidebar_);

    auto* main = new QWidget(this);
    mainColumn_ = new QVBoxLayout(main);
    mainColumn_->setContentsMargins(0, 0, 0, 0);
    mainColumn_->setSpacing(0);
    auto* top = new QWidget(main);
    top->setFixedHeight(56);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(12, 9, 8, 9);
    search_ = new QLineEdit(top);
    search_->setMinimumHeight(38);
    search_->setAccessibleName(localized(QStringLiteral("Search tags…"), QStringLiteral("搜索标签…")));
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        searchText_ = text;  // as typed, not trimmed
        rebuildView();
    });
    topRow->addWidget(search_, 1);
    // The field's own clear button would have no name: this one, only while there is text.
    auto* clear = new QToolButton(top);
    clear->setText(QStringLiteral("⌫"));
    clear->setToolTip(localized(QStringLiteral("Clear"), QStringLiteral("清除")));
    clear->setAccessibleName(clear->toolTip());
    clear->hide();
    connect(clear, &QToolButton::clicked, this, [this] {
        search_->clear();
        search_->setFocus(Qt::OtherFocusReason);
    });
    connect(search_, &QLineEdit::textChanged, clear, [clear](const QString& text) { clear->setVisible(!text.isEmpty()); });
    topRow->addWidget(clear);
    viewMenu_ = new QToolButton(top);
    viewMenu_->setText(localized(QStringLiteral("View"), QStringLiteral("视图")));
    viewMenu_->setToolTip(viewMenu_->text());
    viewMenu_->setAccessibleName(viewMenu_->text());
    viewMenu_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(viewMenu_);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        for (TagViewMode m : kModes) {
            QAction* a = menu->addAction((m == mode_ ? QStringLiteral("✓  ") : QStringLiteral("    ")) + modeLabel(m));
            connect(a, &QAction::triggered, this, [this, m] { setViewMode(m); });
        }
        // Narrow, the sidebar is hidden: its tools are reached here.
        menu->addSeparator();
        for (const Tool& t : tools()) {
            if (t.id == QLatin1String("AiRecommend") && !aiToolShown()) continue;
            QAction* a = menu->addAction(t.label);
            a->setObjectName(QStringLiteral("menuTool") + t.id);
            const std::function<void()> run = t.run;
            connect(a, &QAction::triggered, this, [run] { run(); });
        }
    });
    viewMenu_->setMenu(menu);
    topRow->addWidget(viewMenu_);
    close_ = new QToolButton(top);
    close_->setText(QStringLiteral("✕"));
    close_->setToolTip(localized(QStringLiteral("Close"), QStringLiteral("关闭")));
    close_->setAccessibleName(close_->toolTip());
    connect(close_, &QToolButton::clicked, this, [this] { close(); });
    topRow->addWidget(close_);
    mainColumn_->addWidget(top);

    bar_ = new QFrame(main);
    bar_->setObjectName(QStringLiteral("multiSelectBar"));
    auto* barRow = new QHBoxLayout(bar_);
    barRow->setContentsMargins(12, 6, 12, 6);
    barLabel_ = new QLabel(bar_);
    QFont bf = barLabel_->font();
    bf.setWeight(QFont::DemiBold);
    barLabel_->setFont(bf);
    barRow->addWidget(barLabel_, 1);
    auto* batchDelete = new QPushButton(localized(QStringLiteral("Delete"), QStringLiteral("删除")), bar_);
    batchDelete->setObjectName(QStringLiteral("batchDelete"));
    batchDelete->setStyleSheet(QStringLiteral("color: #d32f2f;"));
    connect(batchDelete, &QPushButton::clicked, this, [this] {
        auto t = handleBatchDelete();
        Q_UNUSED(t);
    });
    auto* batchMerge = new QPushButton(localized(QStringLiteral("Merge Tags"), QStringLiteral("合并标签")), bar_);
    batchMerge->setObjectName(QStringLiteral("batchMerge"));
    connect(batchMerge, &QPushButton::clicked, this, [this] {
        if (multi_.size() < 2) return;
        const QStringList chosen = multi_;
        multi_.clear();
        rebuild();
        auto t = showMergeWizard(chosen);
        Q_UNUSED(t);
    });
    barRow->addWidget(batchMerge);
    auto* batchParent = new QPushButton(localized(QStringLiteral("Belongs to"), QStringLiteral("所属")), bar_);
    batchParent->setObjectName(QStringLiteral("batchSetParent"));
    connect(batchParent, &QPushButton::clicked, this, [this] {
        auto t = handleBatchSetParent();
        Q_UNUSED(t);
    });
    barRow->addWidget(batchParent);
    auto* batchCancel = new QPushButton(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), bar_);
    batchCancel->setObjectName(QStringLiteral("batchCancel"));
    connect(batchCancel, &QPushButton::clicked, this, [this] {
        multi_.clear();
        rebuild();
    });
    barRow->addWidget(batchDelete);
    barRow->addWidget(batchCancel);
    static const bool alertFactory = [] {
        QAccessible::installFactory(messageAccessibleFactory);
        return true;
    }();
    Q_UNUSED(alertFactory);
    message_ = new QLabel(main);
    message_->setObjectName(QLatin1String(kMessageName));
    message_->setWordWrap(true);
    message_->setContentsMargins(12, 6, 12, 6);
    message_->hide();
    messageTimer_ = new QTimer(this);
    messageTimer_->setSingleShot(true);
    connect(messageTimer_, &QTimer::timeout, message_, &QWidget::hide);
    mainColumn_->addStretch(1);  // the view replaces it
    mainColumn_->addWidget(bar_);
    mainColumn_->addWidget(message_);
    row->addWidget(main, 1);

    loadStatistics();
    loadNoteCounts();
    // One refresh per turn however many events a change posts.
    auto* pending = new QTimer(this);
    pending->setSingleShot(true);
    pending->setInterval(0);
    connect(pending, &QTimer::timeout, this, [this] {
        loadStatistics();
        loadNoteCounts();
        rebuild();
    });
    connect(&service_.events(), &TagEvents::updates, this, [pending] { pending->start(); });
    setViewMode(TagViewMode::tree);
    updateNarrow();
}

TagCenterPage::~TagCenterPage() = default;

tag_centre::TagViewBase* TagCenterPage::view() const { return view_.data(); }

void TagCenterPage::buildSidebar() {
    sidebar_ = new QFrame(this);
    sidebar_->setObjectName(QStringLiteral("tagCentreSidebar"));
    sidebar_->setFixedWidth(200);
    auto* col = new QVBoxLayout(sidebar_);
    col->setContentsMargins(8, 12, 8, 12);
    col->setSpacing(2);
    auto* header = new QLabel(QStringLiteral("🏷  ") + localized(QStringLiteral("Tag Management Center"), QStringLiteral("标签管理中心")), sidebar_);
    QFont hf = header->font();
    hf.setWeight(QFont::DemiBold);
    header->setFont(hf);
    header->setWordWrap(false);
    header->setMinimumWidth(0);
    header->setToolTip(localized(QStringLiteral("Tag Management Center"), QStringLiteral("标签管理中心")));
    col->addWidget(header);
    col->addWidget(sectionTitle(localized(QStringLiteral("View"), QStringLiteral("视图")), sidebar_));
    auto* group = new QButtonGroup(sidebar_);
    for (TagViewMode m : kModes) {
        auto* b = new QPushButton(modeGlyph(m) + QStringLiteral("  ") + modeLabel(m), sidebar_);
        b->setAccessibleName(modeLabel(m));
        b->setCheckable(true);
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 8px; border-radius: 8px; }"
                                        "QPushButton:checked { background: palette(highlight); color: palette(highlighted-text); font-weight: 600; }"));
        group->addButton(b);
        connect(b, &QPushButton::clicked, this, [this, m] { setViewMode(m); });
        modeButtons_ << b;
        col->addWidget(b);
    }
    col->addWidget(sectionTitle(localized(QStringLiteral("Statistics"), QStringLiteral("统计")), sidebar_));
    // A count and its noun in one text, in the order the language says them ("12 tags", "12 个标签").
    auto statRow = [this, col](QLabel*& value) {
        auto* w = new QWidget(sidebar_);
        auto* r = new QHBoxLayout(w);
        r->setContentsMargins(8, 2, 8, 2);
        value = new QLabel(w);
        QFont f = value->font();
        f.setWeight(QFont::DemiBold);
        value->setFont(f);
        r->addWidget(value, 1);
        col->addWidget(w);
    };
    statRow(tagCount_);
    statRow(orphanCount_);
    col->addWidget(sectionTitle(localized(QStringLiteral("Recently Used"), QStringLiteral("最近使用")), sidebar_));
    auto* scroll = new QScrollArea(sidebar_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    recent_ = new QWidget(scroll);
    scroll->setWidget(recent_);
    new FlowLayout(recent_, 6);
    col->addWidget(scroll, 1);
    col->addWidget(sectionTitle(localized(QStringLiteral("Tools"), QStringLiteral("工具")), sidebar_));
    auto* newTag = new QPushButton(QStringLiteral("＋  ") + localized(QStringLiteral("New Tag"), QStringLiteral("新建标签")), sidebar_);
    newTag->setObjectName(QStringLiteral("toolNewTag"));
    newTag->setAccessibleName(localized(QStringLiteral("New Tag"), QStringLiteral("新建标签")));
    newTag->setFlat(true);
    newTag->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 8px; }"));
    connect(newTag, &QPushButton::clicked, this, [this] {
        auto t = showCreateTagDialog();
        Q_UNUSED(t);
    });
    col->addWidget(newTag);
    for (const Tool& t : tools()) {
        auto* b = new QPushButton(t.glyph + QStringLiteral("  ") + t.label, sidebar_);
        b->setObjectName(QStringLiteral("tool") + t.id);
        b->setAccessibleName(t.label);
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 8px; }"));
        const std::function<void()> run = t.run;
        connect(b, &QPushButton::clicked, this, [run] { run(); });
        col->addWidget(b);
        if (t.id == QLatin1String("AiRecommend")) {
            aiTool_ = b;
            b->setVisible(aiToolShown());
        }
    }
}

QList<TagCenterPage::Tool> TagCenterPage::tools() {
    const QPointer<TagCenterPage> self(this);
    QList<Tool> out;
    out.append({QStringLiteral("AiRecommend"), QStringLiteral("✨"),
                    localized(QStringLiteral("AI Tag Recommendations"), QStringLiteral("AI 标签推荐")), [self] {
                        if (self) auto t = self->showAiRecommendations();
                    }});
    out.append({QStringLiteral("Merge"), QStringLiteral("⛙"), localized(QStringLiteral("Merge Tags"), QStringLiteral("合并标签")),
                [self] {
                    if (self) auto t = self->showMergeWizard();
                }});
    out.append({QStringLiteral("ImportExport"), QStringLiteral("⇅"), localized(QStringLiteral("Import/Export"), QStringLiteral("导入/导出")),
                [self] {
                    if (self) auto t = self->showImportExport();
                }});
    out.append({QStringLiteral("Analytics"), QStringLiteral("📊"), localized(QStringLiteral("Tag Analytics"), QStringLiteral("标签分析")),
                [self] {
                    if (self) auto t = self->showAnalytics();
                }});
    out.append({QStringLiteral("RecycleBin"), QStringLiteral("🗑"), localized(QStringLiteral("Recycle Bin"), QStringLiteral("回收站")),
                [self] {
                    if (self) auto t = self->showRecycleBin();
                }});
    return out;
}

QCoro::Task<void> TagCenterPage::showMergeWizard(QStringList preselected) {
    const QPointer<TagCenterPage> self(this);
    const std::optional<QList<TaggedNote>> notes = notes_ ? notes_() : std::nullopt;
    if (!notes || notes->isEmpty()) {
        showMessage(localized(QStringLiteral("No notes available for merge operation"), QStringLiteral("没有可用于合并操作的笔记")), true);
        co_return;
    }
    TagNoteWriter writer = writer_;
    const std::optional<TagMergeResult> result = co_await TagMergeWizard::show(this, service_, preselected, *notes, writer);
    if (!self || !result) co_return;
    refreshAll();
    showMessage(localizedCount(result->notesUpdated, QStringLiteral("Merge complete. %1 note updated to \"%2\"."),
                               QStringLiteral("Merge complete. %1 notes updated to \"%2\"."),
                               QStringLiteral("合并成功，已更新 %1 篇笔记至「%2」"))
                    .arg(result->notesUpdated)
                    .arg(result->targetTagId));
}

void TagCenterPage::setAiNotes(TagCentreAiNotes aiNotes, AiTagBodyReader reader) {
    aiNotes_ = std::move(aiNotes);
    aiBodies_ = std::move(reader);
    if (aiTool_) aiTool_->setVisible(aiToolShown());
}

void TagCenterPage::setNoteWriter(TagCentreNoteWriter writer) {
    writer_ = std::move(writer);
    if (aiTool_) aiTool_->setVisible(aiToolShown());
}

QCoro::Task<void> TagCenterPage::showAiRecommendations() {
    const QPointer<TagCenterPage> self(this);
    QList<AiTagNote> notes = aiNotes_ ? aiNotes_() : QList<AiTagNote>();
    notes.removeIf([](const AiTagNote& n) { return !n.tags.isEmpty(); });
    if (notes.isEmpty()) {
        showMessage(localized(QStringLiteral("All notes already have tags"), QStringLiteral("所有笔记都已有标签")));
        co_return;
    }
    const std::optional<int> added = co_await BatchAiTagRecommendDialog::show(this, service_, std::move(notes), writer_, aiBodies_);
    if (!self || !added) co_return;
    refreshAll();
    showMessage(localizedCount(*added, QStringLiteral("Applied %1 tag to notes"),
                               QStringLiteral("Applied %1 tags to notes"), QStringLiteral("已为笔记应用 %1 个标签"))
                    .arg(*added));
}

QCoro::Task<void> TagCenterPage::handleBatchSetParent() {
    const QPointer<TagCenterPage> self(this);
    const QStringList targets = multi_;
    if (targets.isEmpty()) co_return;
    const std::optional<QStringList> chosen = co_await TagMembershipDialog::askBatch(this, service_, targets);
    if (!self || !chosen) co_return;
    try {
        co_await applyMemberships(service_, targets, *chosen);
    } catch (const std::exception& e) {
        if (self) showMessage(errorText(e), true);
        co_return;
    }
    if (!self) co_return;
    multi_.clear();
    refreshAll();
    if (chosen->isEmpty())
        showMessage(localized(QStringLiteral("Membership removed for %1 tag(s)"), QStringLiteral("已移除 %1 个标签的所属"))
                        .arg(targets.size()));
    else
        showMessage(localized(QStringLiteral("Updated memberships for \"%1\" (%2)"), QStringLiteral("已更新 \"%1\" 的所属（%2 个）"))
                        .arg(targets.first())
                        .arg(chosen->size()));
}

QCoro::Task<void> TagCenterPage::showImportExport() {
    const QPointer<TagCenterPage> self(this);
    co_await TagImportExportDialog::show(this, service_);
    if (self) refreshAll();
}

QCoro::Task<void> TagCenterPage::showAnalytics() {
    const QPointer<TagCenterPage> self(this);
    const std::optional<QList<TaggedNote>> notes = notes_ ? notes_() : std::nullopt;
    co_await TagAnalyticsDialog::show(this, service_, notes.value_or(QList<TaggedNote>()));
    if (self) refreshAll();
}

QCoro::Task<void> TagCenterPage::showRecycleBin() {
    const QPointer<TagCenterPage> self(this);
    co_await TagRecycleBinDialog::show(this, service_);
    if (!self) co_return;
    refreshAll();
}

void TagCenterPage::rebuildSidebarContent() {
    for (int i = 0; i < modeButtons_.size(); ++i) modeButtons_[i]->setChecked(kModes[i] == mode_);
    tagCount_->setText(localizedCount(stats_.tagCount, QStringLiteral("%1 tag"), QStringLiteral("%1 tags"),
                                      QStringLiteral("%1 个标签"))
                           .arg(stats_.tagCount));
    orphanCount_->setText(localizedCount(stats_.orphanCount, QStringLiteral("%1 orphan"), QStringLiteral("%1 orphans"),
                                         QStringLiteral("%1 个孤立标签"))
                              .arg(stats_.orphanCount));
    tagCount_->setStyleSheet(QStringLiteral("color: palette(highlight);"));
    // The theme's error and hint colours: a fixed red and the border colour (mid) did not read
    // on the dark window.
    orphanCount_->setStyleSheet(stats_.orphanCount > 0 ? QStringLiteral("color: palette(bright-text);")
                                                       : QStringLiteral("color: palette(placeholder-text);"));
    QLayout* flow = recent_->layout();
    while (QLayoutItem* item = flow->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const QList<TagNode> recent = service_.getRecentlyUsedTags();
    if (recent.isEmpty()) {
        auto* none = new QLabel(localized(QStringLiteral("No recently used tags"), QStringLiteral("暂无最近使用的标签")), recent_);
        QFont f = none->font();
        f.setItalic(true);
        none->setFont(f);
        none->setWordWrap(true);
        flow->addWidget(none);
        return;
    }
    for (const TagNode& t : recent) {
        QVTagChip::Options o;
        o.label = t.name;
        o.style = service_.getStyle(t.tagId);
        o.dense = true;
        auto* chip = new QVTagChip(o, recent_);
        chip->setAccessibleName(t.name);
        chip->setToolTip(t.name);
        chip->setCursor(Qt::PointingHandCursor);
        const QString id = t.tagId;
        chip->onTap = [this, id] {
            auto task = showStyleEditor(id);
            Q_UNUSED(task);
        };
        flow->addWidget(chip);
    }
}

tag_centre::TagViewBase* TagCenterPage::makeView(TagViewMode mode) {
    switch (mode) {
        case TagViewMode::tree: return new tag_centre::TagTreeView(service_, session_, this);
        case TagViewMode::card: return new tag_centre::TagCardView(service_, session_, this);
        case TagViewMode::cloud: return new tag_centre::TagCloudView(service_, session_, this);
        case TagViewMode::list: return new tag_centre::TagListView(service_, session_, this);
    }
    return nullptr;
}

void TagCenterPage::setViewMode(TagViewMode mode) {
    const bool change = !view_ || mode != mode_;
    mode_ = mode;
    if (change) {
        const bool hadFocus = view_ && view_->isAncestorOf(focusWidget());
        if (view_) {
            mainColumn_->removeWidget(view_);
            view_->deleteLater();
        } else if (QLayoutItem* stretch = mainColumn_->itemAt(1); stretch && stretch->spacerItem()) {
            mainColumn_->removeItem(stretch);
            delete stretch;
        }
        view_ = makeView(mode);
        mainColumn_->insertWidget(1, view_, 1);
        // A 200 ms fade of the new view.
        auto* effect = new QGraphicsOpacityEffect(view_);
        view_->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", view_);
        fade->setDuration(200);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        connect(fade, &QPropertyAnimation::finished, view_, [v = view_.data()] { v->setGraphicsEffect(nullptr); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
        view_->show();
        rebuildView();
        if (hadFocus || isVisible()) view_->focusTarget()->setFocus(Qt::OtherFocusReason);
    }
    rebuild();
}

void TagCenterPage::rebuildView() {
    if (!view_) return;
    tag_centre::TagViewInputs in;
    in.searchQuery = searchText_;
    in.selectedTagId = selected_;
    QPointer<TagCenterPage> self(this);
    in.onTagSelected = [self](QString id) {
        if (self) self->selectTag(id);
    };
    in.onEditStyle = [self](QString id) {
        if (!self) return;
        auto t = self->showStyleEditor(id);
        Q_UNUSED(t);
    };
    in.noteCounts = noteCounts_;
    in.onRefresh = [self] {
        if (self) self->refreshAll();
    };
    in.onFilterNotes = [self](QString id) {
        if (self) self->filterNotes(id);
    };
    in.selectedTagIds = multi_;
    in.onToggleSelection = [self](QString id, bool on) {
        if (self) self->toggleSelection(id, on);
    };
    in.onCreateTag = [self] {
        if (!self) return;
        auto t = self->showCreateTagDialog();
        Q_UNUSED(t);
    };
    in.onMergeTags = [self](QStringList ids) {
        if (self && ids.size() > 1) auto t = self->showMergeWizard(ids);
    };
    in.onMessage = [self](QString text, bool error) {
        if (self) self->showMessage(text, error);
    };
    view_->setInputs(std::move(in));
    view_->rebuild();
}

void TagCenterPage::rebuildBar() {
    bar_->setVisible(!multi_.isEmpty());
    barLabel_->setText(QStringLiteral("✓  ") + localized(QStringLiteral("%1 selected"), QStringLiteral("%1 已选择")).arg(multi_.size()));
}

void TagCenterPage::rebuild() {
    rebuildSidebarContent();
    rebuildView();
    rebuildBar();
}

void TagCenterPage::loadStatistics() { stats_ = computeTagCentreStats(service_.graph()); }

void TagCenterPage::loadNoteCounts() {
    const std::optional<QList<TaggedNote>> notes = notes_ ? notes_() : std::nullopt;
    noteCounts_ = notes ? service_.getTagNoteCounts(*notes) : OrderedMap<qint64>();
}

void TagCenterPage::refreshAll() {
    loadStatistics();
    loadNoteCounts();
    rebuild();
}

void TagCenterPage::selectTag(const std::optional<QString>& tagId) {
    selected_ = tagId;
    if (view_) view_->showSelected(tagId);
}

void TagCenterPage::toggleSelection(const QString& tagId, bool selected) {
    if (selected && !multi_.contains(tagId)) multi_ << tagId;
    if (!selected) multi_.removeAll(tagId);
    rebuild();
}

void TagCenterPage::filterNotes(const QString& tagId) {
    result_ = tagId;
    close();
}

void TagCenterPage::close() {
    if (closing_) return;
    closing_ = true;
    if (onClose) onClose();
}

void TagCenterPage::showMessage(const QString& text, bool error) {
    message_->setText(text);
    message_->setStyleSheet(error ? QStringLiteral("background: #d32f2f; color: white; border-radius: 6px;")
                                  : QStringLiteral("background: palette(alternate-base); color: palette(text); "
                                                   "border: 1px solid palette(mid); border-radius: 6px;"));
    message_->setAccessibleName(text);
    // Shown anew for every message, so the bridges that speak an alert as it appears speak
    // each one, the same text twice too.
    if (message_->isVisible()) message_->hide();
    message_->show();
    messageTimer_->start(4000);
    QAccessibleEvent announce(message_, QAccessible::Alert);
    QAccessible::updateAccessibility(&announce);
    emit announced(text);
}

void TagCenterPage::updateNarrow() {
    const int width = window() ? window()->width() : this->width();
    narrow_ = isNarrowTagCentre(width);
    sidebar_->setVisible(!narrow_);
    viewMenu_->setVisible(narrow_);
    const QString hint = localized(QStringLiteral("Search tags…"), QStringLiteral("搜索标签…"));
    // The glyph stands in the hint: a field's icon action would be a nameless button.
    search_->setPlaceholderText(QStringLiteral("🔍  ") + (narrow_ ? hint : hint + QStringLiteral("  (Ctrl+F)")));
}

void TagCenterPage::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    updateNarrow();
}

void TagCenterPage::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    updateNarrow();
}

void TagCenterPage::keyPressEvent(QKeyEvent* event) {
    // Only keys the focused widget left alone arrive here; a text field's Enter, Delete and
    // F2 are its own even when it passes them on.
    const TagCentreKey action = tagCentreKeyAction(event->key(), event->modifiers(), event->isAutoRepeat(),
                                                   searchText_.isEmpty(), selected_.has_value());
    const bool inText = isTextInput(focusWidget());
    switch (action) {
        case TagCentreKey::focusSearch:
            search_->setFocus(Qt::ShortcutFocusReason);
            search_->selectAll();
            break;
        case TagCentreKey::clearSearch:
            search_->clear();
            break;
        case TagCentreKey::clearSelection:
            selectTag(std::nullopt);
            break;
        case TagCentreKey::editStyle:
        case TagCentreKey::deleteTag:
        case TagCentreKey::renameTag: {
            if (inText) {
                event->ignore();
                return;
            }
            QCoro::Task<void> t = action == TagCentreKey::editStyle ? showStyleEditor(*selected_)
                                  : action == TagCentreKey::deleteTag ? deleteSelectedTag()
                                                                      : renameSelectedTag();
            Q_UNUSED(t);
            break;
        }
        case TagCentreKey::none:
            // Escape with nothing to clear closes the centre.
            if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
                close();
                break;
            }
            QFrame::keyPressEvent(event);
            return;
    }
    event->accept();
}

QCoro::Task<void> TagCenterPage::showCreateTagDialog() {
    QPointer<TagCenterPage> self(this);
    TagNameDialog::Request request;
    request.title = localized(QStringLiteral("New Tag"), QStringLiteral("新建标签"));
    request.hint = localized(QStringLiteral("Enter tag name"), QStringLiteral("输入标签名称"));
    request.confirm = localized(QStringLiteral("Create"), QStringLiteral("创建"));
    request.completeFrom = [self]() -> TagServiceV2* { return self ? &self->service_ : nullptr; };
    const std::optional<QString> name = co_await TagNameDialog::ask(this, request);
    if (!self || !name) co_return;
    CreatedTag tag;
    try {
        tag = co_await createOrReuseTag(service_, *name);
    } catch (const std::exception& e) {
        if (self) showMessage(errorText(e), true);
        co_return;
    }
    if (!self || tag.id.isEmpty()) co_return;
    refreshAll();
    co_await showStyleEditor(tag.id);
}

QCoro::Task<void> TagCenterPage::showStyleEditor(QString tagId) {
    QPointer<TagCenterPage> self(this);
    auto used = service_.markTagUsed(tagId);  // not awaited
    Q_UNUSED(used);
    if (session_.expired()) co_return;  // the editor needs the open vault
    co_await TagStyleEditor::showModal(this, session_, tagId);
    if (self) rebuild();
}

QCoro::Task<void> TagCenterPage::renameSelectedTag() {
    if (!selected_) co_return;
    QPointer<TagCenterPage> self(this);
    const QString oldId = *selected_;
    TagNameDialog::Request request;
    request.title = localized(QStringLiteral("Rename Tag"), QStringLiteral("重命名标签"));
    request.label = localized(QStringLiteral("New Name"), QStringLiteral("新名称"));
    request.text = oldId;
    request.confirm = localized(QStringLiteral("Rename"), QStringLiteral("重命名"));
    const std::optional<QString> name = co_await TagNameDialog::ask(this, request);
    if (!self || !name || *name == oldId) co_return;
    const TagRenameOutcome outcome = co_await TagRename::run(service_, oldId, *name);
    if (!self) co_return;
    if (outcome.status == TagRenameStatus::renamed || outcome.status == TagRenameStatus::oldKept)
        selected_ = name->trimmed();
    refreshAll();
    if (const std::optional<TagCentreMessage> m = tagRenameMessage(outcome, oldId, *name)) showMessage(m->text, m->error);
}

QCoro::Task<void> TagCenterPage::deleteSelectedTag() {
    if (!selected_) co_return;
    QPointer<TagCenterPage> self(this);
    const QString id = *selected_;
    DialogService::Question q;
    q.title = localized(QStringLiteral("Confirm Delete"), QStringLiteral("确认删除"));
    q.text = localized(QStringLiteral("Are you sure you want to delete tag \"%1\"? This won't affect notes using this tag."),
                       QStringLiteral("确定要删除标签 \"%1\" 吗？此操作不会影响已使用该标签的笔记。"))
                 .arg(id);
    q.confirm = localized(QStringLiteral("Delete"), QStringLiteral("删除"));
    q.cancel = localized(QStringLiteral("Cancel"), QStringLiteral("取消"));
    const bool yes = co_await DialogService::instance().confirm(this, q);
    if (!self || !yes) co_return;
    const bool deleted = co_await service_.deleteTag(id);
    if (!self) co_return;
    if (deleted) {
        showMessage(localized(QStringLiteral("Tags deleted: %1"), QStringLiteral("已删除标签: %1")).arg(id));
        selected_.reset();
        multi_.removeAll(id);
        refreshAll();
    } else {
        showMessage(localized(QStringLiteral("Delete failed: Related notes are encrypted, unlock first"),
                              QStringLiteral("删除失败：相关笔记已加密，需先解锁")),
                    true);
    }
}

QCoro::Task<void> TagCenterPage::handleBatchDelete() {
    if (multi_.isEmpty()) co_return;
    QPointer<TagCenterPage> self(this);
    DialogService::Question q;
    q.title = localized(QStringLiteral("Batch Delete"), QStringLiteral("批量删除"));
    q.text = localized(QStringLiteral("Are you sure you want to delete the selected tags? This will delete %1"),
                       QStringLiteral("确定要删除选中的标签吗？将删除 %1"))
                 .arg(multi_.size());
    q.confirm = localized(QStringLiteral("Delete"), QStringLiteral("删除"));
    q.cancel = localized(QStringLiteral("Cancel"), QStringLiteral("取消"));
    const bool yes = co_await DialogService::instance().confirm(this, q);
    if (!self || !yes) co_return;
    const QStringList ids = multi_;
    TagServiceV2& service = service_;
    int done = 0;
    for (const QString& id : ids)
        if (co_await service.deleteTag(id)) ++done;
    if (!self) co_return;
    multi_.clear();
    if (selected_ && !service_.getTag(*selected_)) selected_.reset();
    refreshAll();
    showMessage(localized(QStringLiteral("Tags deleted: %1"), QStringLiteral("已删除标签: %1")).arg(done));
}

// ---- the movable frame and the dialog ----

TagCentreShell::TagCentreShell(TagCenterPage* page, QWidget* parent) : QFrame(parent), page_(page) {
    setObjectName(QStringLiteral("tagCentreShell"));
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("#tagCentreShell { border-radius: 16px; background: palette(window); }"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 8);
    col->setSpacing(0);
    strip_ = new QWidget(this);
    strip_->setObjectName(QStringLiteral("tagCentreStrip"));
    strip_->setFixedHeight(22);
    strip_->setCursor(Qt::OpenHandCursor);
    strip_->installEventFilter(this);
    col->addWidget(strip_);
    page->setParent(this);
    col->addWidget(page, 1);
}

void TagCentreShell::moveBy(QPoint delta) {
    offset_ = clampTagCentreOffset(offset_, delta, windowSize ? windowSize() : size());
    if (onMoved) onMoved();
}

void TagCentreShell::recentre() {
    offset_ = {};
    if (onMoved) onMoved();
}

bool TagCentreShell::eventFilter(QObject* watched, QEvent* event) {
    if (watched != strip_) return QFrame::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Paint: {
            QPainter p(strip_);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(palette().color(QPalette::Mid));
            p.drawRoundedRect(QRectF(strip_->width() / 2.0 - 18, 9, 36, 4), 2, 2);
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::LeftButton) {
                dragFrom_ = m->globalPosition().toPoint();
                strip_->setCursor(Qt::ClosedHandCursor);
            }
            return true;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(event);
            if (dragFrom_) {
                const QPoint now = m->globalPosition().toPoint();
                moveBy(now - *dragFrom_);
                dragFrom_ = now;
            }
            return true;
        }
        case QEvent::MouseButtonRelease:
            dragFrom_.reset();
            strip_->setCursor(Qt::OpenHandCursor);
            return true;
        case QEvent::MouseButtonDblClick:
            recentre();
            return true;
        default:
            return QFrame::eventFilter(watched, event);
    }
}

QCoro::Task<std::optional<QString>> TagCenterPage::showAsDialog(QWidget* host, std::weak_ptr<VaultSession> session,
                                                                TagCentreNotes notes, TagCentreNoteWriter writer,
                                                                TagCentreAiNotes aiNotes, AiTagBodyReader reader) {
    std::shared_ptr<VaultSession> open = session.lock();
    if (!host || !open || !open->isOpen()) co_return std::nullopt;
    auto* page = new TagCenterPage(open->tags(), session, std::move(notes));
    page->setNoteWriter(std::move(writer));
    page->setAiNotes(std::move(aiNotes), std::move(reader));
    open.reset();
    auto* shell = new TagCentreShell(page);
    QPointer<QWidget> window = host->window();
    shell->windowSize = [window] { return window ? window->size() : QSize(1000, 700); };
    // The margins are read once, at opening.
    const QMargins margins = tagCentreDialogMargins(window->size());
    ModalOverlay::Options options;
    options.escapeCloses = false;  // the page's Escape clears first, then closes
    auto* overlay = new ModalOverlay(host, shell, options);
    QPointer<TagCentreShell> guard(shell);
    overlay->setPlacement([guard, margins](const QSize& area, const QWidget&) {
        QRect r = QRect(QPoint(0, 0), area).marginsRemoved(margins);
        if (guard) r.translate(guard->offset());
        return r;
    });
    shell->onMoved = [overlay] { overlay->updatePlacement(); };
    overlay->updatePlacement();
    // The window under it leaves the accessibility tree, a picture of it showing dimmed.
    CoveredContent::follow(overlay, CoveredContent::Standin::picture);
    page->onClose = [overlay] { overlay->dismiss(); };
    Completion<std::optional<QString>> done;
    QPointer<TagCenterPage> pageGuard(page);
    QObject::connect(overlay, &ModalOverlay::closed, overlay, [done, pageGuard]() mutable {
        done.complete(pageGuard ? pageGuard->result() : std::nullopt);
    });
    QObject::connect(overlay, &QObject::destroyed, [done]() mutable { done.complete(std::nullopt); });
    page->refreshAll();
    // After the window's other overlays (the palette that opened this) gave the focus back.
    auto focusView = [pageGuard] {
        if (pageGuard && pageGuard->view()) pageGuard->view()->focusTarget()->setFocus(Qt::OtherFocusReason);
    };
    focusView();
    QTimer::singleShot(0, page, focusView);
    QTimer::singleShot(150, page, focusView);
    co_return co_await done;
}

}  // namespace skerrow
