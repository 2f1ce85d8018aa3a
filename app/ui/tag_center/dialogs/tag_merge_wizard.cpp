#include "ui/tag_center/dialogs/tag_merge_wizard.h"
#include "ui/tag_center/dialogs/tag_dialog_frame.h"
#include "ui/tag_center/widgets/quiet_text.h"

#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "utils/errors.h"
#include "utils/next_emission.h"
#include "widgets/flow_layout.h"
#include "widgets/qvtag_chip.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace skerrow {

namespace {

QLabel* heading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPixelSize(15);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

QLabel* line(const QString& text, QWidget* parent, bool quiet = true) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    if (quiet) tag_centre::setQuietText(l);
    return l;
}

QStringList sortedIds(QStringList ids) {
    std::sort(ids.begin(), ids.end());  // code-unit order
    return ids;
}

Brightness brightness() {
    return QApplication::palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light;
}

}  // namespace

TagMergeWizard::TagMergeWizard(TagServiceV2& service, QList<TaggedNote> notes, TagNoteWriter writer,
                               QStringList preselected, QWidget* parent)
    : QDialog(parent), service_(service), notes_(std::move(notes)), writer_(std::move(writer)) {
    const QString title = localized(QStringLiteral("Merge Tags"), QStringLiteral("合并标签"));
    const bool narrow = frameTagDialog(this, QStringLiteral("tagMergeWizard"), title);
    for (const QString& id : preselected)
        if (!sources_.contains(id)) sources_ << id;
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(narrow ? 8 : 40, narrow ? 8 : 24, narrow ? 8 : 40, narrow ? 8 : 24);
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("⛙"), this));
    auto* titles = new QVBoxLayout;
    titles->addWidget(heading(title, this));
    stepLabel_ = new QLabel(this);
    stepLabel_->setObjectName(QStringLiteral("mergeStepLabel"));
    titles->addWidget(stepLabel_);
    head->addLayout(titles, 1);
    head->addWidget(tagDialogCloseButton(this), 0, Qt::AlignTop);
    col->addLayout(head);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 3);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(6);
    progress_->setAccessibleName(title);
    col->addWidget(progress_);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    content_ = new QStackedWidget(scroll);
    scroll->setWidget(content_);
    col->addWidget(scroll, 1);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("mergeMessage"));
    message_->setWordWrap(true);
    message_->hide();
    col->addWidget(message_);
    auto* foot = new QHBoxLayout;
    back_ = new QPushButton(localized(QStringLiteral("Back"), QStringLiteral("返回")), this);
    back_->setObjectName(QStringLiteral("mergeBack"));
    back_->setAutoDefault(false);
    foot->addWidget(back_);
    foot->addStretch(1);
    next_ = new QPushButton(this);
    next_->setObjectName(QStringLiteral("mergeNext"));
    next_->setAutoDefault(false);
    foot->addWidget(next_);
    col->addLayout(foot);
    connect(back_, &QPushButton::clicked, this, &TagMergeWizard::back);
    connect(next_, &QPushButton::clicked, this, [this] {
        if (step_ < 2) next();
        else auto t = executeMerge();
    });
    if (narrow) resize(parentWidget()->window()->size());  // narrow only beside a parent window
    else resize(520, 600);
    setMaximumSize(narrow ? parentWidget()->window()->size() : QSize(600, 680));
    rebuild();
}

int TagMergeWizard::affectedCount() const { return countNotesCarryingAny(notes_, sources_); }

bool TagMergeWizard::canProceed() const {
    if (step_ == 0) return !sources_.isEmpty();
    if (step_ == 1) return target_.has_value();
    return true;
}

QString TagMergeWizard::errorText() const { return messageIsError_ && !message_->isHidden() ? message_->text() : QString(); }
QString TagMergeWizard::infoText() const { return !messageIsError_ && !message_->isHidden() ? message_->text() : QString(); }

void TagMergeWizard::toggleSource(const QString& id, bool on) {
    if (on && !sources_.contains(id)) {
        sources_ << id;
        if (target_ == id) target_.reset();
    }
    if (!on) sources_.removeAll(id);
    rebuild();
}

void TagMergeWizard::chooseTarget(const std::optional<QString>& id) {
    target_ = id;
    rebuild();
}

void TagMergeWizard::setDeleteSources(bool on) {
    deleteSources_ = on;
}

void TagMergeWizard::next() {
    if (step_ >= 2 || !canProceed()) return;
    ++step_;
    message_->hide();
    rebuild();
}

void TagMergeWizard::back() {
    if (step_ <= 0) return;
    --step_;
    message_->hide();
    rebuild();
}

void TagMergeWizard::detectDuplicates() {
    const QList<QStringList> groups = findDuplicateTagGroups(service_.graph().tagIds());
    if (groups.isEmpty()) {
        groups_.reset();
        messageIsError_ = false;
        message_->setText(localized(QStringLiteral("No duplicate tags found"), QStringLiteral("未发现重复标签")));
        message_->setStyleSheet(QString());
        message_->setAccessibleName(message_->text());
        message_->show();
        rebuild();
        return;
    }
    sources_.clear();
    for (const QStringList& g : groups)
        for (const QString& id : g)
            if (!sources_.contains(id)) sources_ << id;
    groups_ = groups;
    rebuild();
}

QCoro::Task<void> TagMergeWizard::executeMerge() {
    if (merging_ || !target_ || sources_.isEmpty()) co_return;
    const QPointer<TagMergeWizard> self(this);
    merging_ = true;
    rebuild();
    TagServiceV2& tags = service_;
    const TagNoteWriter writer = writer_;
    const TagMergePlan plan = planTagMerge(notes_, sources_, *target_, deleteSources_);
    const QString target = *target_;
    try {
        if (!plan.changes.isEmpty()) {
            if (!writer) throw StateError(localized(QStringLiteral("No notes to write"), QStringLiteral("没有可写入的笔记")));
            co_await writer(plan.changes);
        }
    } catch (const std::exception& e) {
        if (!self) co_return;
        merging_ = false;
        messageIsError_ = true;
        message_->setText(localized(QStringLiteral("Merge failed: %1"), QStringLiteral("合并失败: %1")).arg(skerrow::errorText(e)));
        message_->setStyleSheet(QStringLiteral("background: #d32f2f; color: white; border-radius: 6px; padding: 6px;"));
        message_->setAccessibleName(message_->text());
        message_->show();
        rebuild();
        co_return;
    }
    // The notes carry the target now: binning a source strips it from no note.
    for (const QString& id : plan.deletions) {
        try {
            co_await tags.deleteTag(id);
        } catch (const std::exception&) {
            // a refused or failed deletion leaves that tag in place
        }
    }
    if (!self) co_return;
    merging_ = false;
    result_ = TagMergeResult{int(plan.changes.size()), target};
    accept();
}

QWidget* TagMergeWizard::chip(const QString& id, bool selected, double alpha, const QString& badge,
                              std::function<void(bool)> onToggle, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QStringLiteral("mergeChip:") + id);
    b->setCheckable(true);
    b->setChecked(selected);
    b->setText((selected ? QStringLiteral("✓ ") : QString()) + id + (badge.isEmpty() ? QString() : QStringLiteral("  ") + badge));
    b->setAccessibleName(id + (badge.isEmpty() ? QString() : QStringLiteral(" (") + badge + QStringLiteral(")")));
    const QColor c = service_.getStyle(id).getPrimaryColor(brightness());
    QColor fill = c;
    fill.setAlphaF(alpha);
    b->setStyleSheet(selected ? QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 12px; padding: 3px 10px; }")
                                    .arg(fill.name(QColor::HexArgb), c.name())
                              : QStringLiteral("QPushButton { border: 1px solid palette(mid); border-radius: 12px; padding: 3px 10px; }"));
    connect(b, &QPushButton::toggled, this, [this, onToggle, id](bool on) {
        // Rebuilding deletes the chip: after this signal, not inside it.
        QMetaObject::invokeMethod(this, [this, onToggle, on, id] {
            onToggle(on);
            if (QWidget* again = findChild<QWidget*>(QStringLiteral("mergeChip:") + id)) again->setFocus();
        }, Qt::QueuedConnection);
    });
    return b;
}

QWidget* TagMergeWizard::buildSourceStep() {
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    row->addWidget(heading(localized(QStringLiteral("Select tags to merge"), QStringLiteral("选择要合并的标签")), page), 1);
    auto* detect = new QPushButton(localized(QStringLiteral("Detect Duplicates"), QStringLiteral("检测重复")), page);
    detect->setObjectName(QStringLiteral("mergeDetect"));
    detect->setAutoDefault(false);
    connect(detect, &QPushButton::clicked, this, [this] {
        QMetaObject::invokeMethod(this, [this] { detectDuplicates(); }, Qt::QueuedConnection);
    });
    row->addWidget(detect);
    col->addLayout(row);
    col->addWidget(line(localized(QStringLiteral("These tags will be replaced with the target tag"), QStringLiteral("这些标签将被替换为目标标签")), page));
    if (groups_ && !groups_->isEmpty()) {
        auto* panel = new QFrame(page);
        panel->setObjectName(QStringLiteral("mergeDuplicates"));
        panel->setStyleSheet(QStringLiteral("#mergeDuplicates { background: rgba(255,193,7,0.18); border-radius: 8px; }"));
        auto* pc = new QVBoxLayout(panel);
        int total = 0;
        for (const QStringList& g : *groups_) total += int(g.size());
        pc->addWidget(line(localizedCount(qint64(groups_->size()), QStringLiteral("Found %1 duplicate group (%2 tags)"),
                                          QStringLiteral("Found %1 duplicate groups (%2 tags)"),
                                          QStringLiteral("发现 %1 组重复标签（共 %2 个）"))
                               .arg(groups_->size())
                               .arg(total),
                           panel, false));
        for (const QStringList& g : *groups_) pc->addWidget(line(g.join(QStringLiteral("  ≈  ")), panel, false));
        col->addWidget(panel);
    }
    auto* flowHost = new QWidget(page);
    auto* flow = new FlowLayout(flowHost, 6);
    for (const QString& id : sortedIds(service_.graph().tagIds()))
        flow->addWidget(chip(id, sources_.contains(id), 0.2, QString::number(countNotesCarrying(notes_, id)),
                             [this, id](bool on) { toggleSource(id, on); }, flowHost));
    col->addWidget(flowHost);
    if (!sources_.isEmpty()) {
        QLabel* info = line(QStringLiteral("%1 tag(s) selected, affecting %2 note(s)").arg(sources_.size()).arg(affectedCount()), page, false);
        info->setObjectName(QStringLiteral("mergeAffected"));
        col->addWidget(info);
    }
    col->addStretch(1);
    return page;
}

QWidget* TagMergeWizard::buildTargetStep() {
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->addWidget(heading(localized(QStringLiteral("Select target tag"), QStringLiteral("选择目标标签")), page));
    col->addWidget(line(localized(QStringLiteral("All source tags will be replaced with this tag"), QStringLiteral("所有源标签将被替换为此标签")), page));
    const auto group = [&](const QStringList& ids) {
        auto* host = new QWidget(page);
        auto* flow = new FlowLayout(host, 6);
        for (const QString& id : ids)
            flow->addWidget(chip(id, target_ == id, 0.3, QString(),
                                 [this, id](bool on) { chooseTarget(on ? std::optional<QString>(id) : std::nullopt); }, host));
        col->addWidget(host);
    };
    if (!sources_.isEmpty()) {
        col->addWidget(line(localized(QStringLiteral("From source tags:"), QStringLiteral("从源标签选择：")), page, false));
        group(sortedIds(sources_));
        auto* rule = new QFrame(page);
        rule->setFrameShape(QFrame::HLine);
        col->addWidget(rule);
    }
    col->addWidget(line(localized(QStringLiteral("Or select an existing tag:"), QStringLiteral("或选择其他现有标签：")), page, false));
    QStringList others;
    for (const QString& id : service_.graph().tagIds())
        if (!sources_.contains(id)) others << id;
    if (others.isEmpty()) {
        QLabel* none = line(localized(QStringLiteral("No other tags available"), QStringLiteral("没有其他可用标签")), page);
        QFont f = none->font();
        f.setItalic(true);
        none->setFont(f);
        col->addWidget(none);
    } else {
        group(sortedIds(others));
    }
    col->addStretch(1);
    return page;
}

QWidget* TagMergeWizard::buildConfirmStep() {
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->addWidget(heading(localized(QStringLiteral("Confirm merge"), QStringLiteral("确认合并")), page));
    auto* frame = new QFrame(page);
    frame->setObjectName(QStringLiteral("mergeSummary"));
    frame->setStyleSheet(QStringLiteral("#mergeSummary { border: 1px solid palette(mid); border-radius: 8px; }"));
    auto* fc = new QVBoxLayout(frame);
    fc->addWidget(line(localized(QStringLiteral("From:"), QStringLiteral("从：")), frame, false));
    auto* from = new QWidget(frame);
    auto* flow = new FlowLayout(from, 6);
    for (const QString& id : sources_) {
        QVTagChip::Options o;
        o.label = id;
        o.style = service_.getStyle(id);
        o.dense = true;
        auto* c = new QVTagChip(o, from);
        c->setAccessibleName(id);
        flow->addWidget(c);
        flow->addWidget(new QLabel(QStringLiteral("(%1)").arg(countNotesCarrying(notes_, id)), from));
    }
    fc->addWidget(from);
    fc->addWidget(line(QStringLiteral("↓"), frame, false));
    if (target_) {
        fc->addWidget(line(localized(QStringLiteral("To:"), QStringLiteral("到：")), frame, false));
        QVTagChip::Options o;
        o.label = *target_;
        o.style = service_.getStyle(*target_);
        auto* c = new QVTagChip(o, frame);
        c->setAccessibleName(*target_);
        fc->addWidget(c, 0, Qt::AlignLeft);
    }
    auto* rule = new QFrame(frame);
    rule->setFrameShape(QFrame::HLine);
    fc->addWidget(rule);
    auto* stats = new QHBoxLayout;
    const auto stat = [&](const QString& glyph, int value, const QString& label, const char* name) {
        auto* box = new QVBoxLayout;
        auto* v = new QLabel(glyph + QStringLiteral(" ") + QString::number(value), frame);
        v->setObjectName(QString::fromLatin1(name));
        QFont f = v->font();
        f.setPixelSize(20);
        f.setBold(true);
        v->setFont(f);
        v->setAccessibleName(QString::number(value) + QStringLiteral(" ") + label);
        box->addWidget(v, 0, Qt::AlignHCenter);
        box->addWidget(line(label, frame), 0, Qt::AlignHCenter);
        stats->addLayout(box);
    };
    stat(QStringLiteral("📝"), affectedCount(), localized(QStringLiteral("Notes"), QStringLiteral("篇笔记")), "mergeStatNotes");
    stat(QStringLiteral("🏷"), int(sources_.size()), localized(QStringLiteral("Tags merged"), QStringLiteral("个标签合并")), "mergeStatTags");
    fc->addLayout(stats);
    col->addWidget(frame);
    col->addWidget(heading(localized(QStringLiteral("Options"), QStringLiteral("选项")), page));
    auto* del = new QCheckBox(localized(QStringLiteral("Delete source tags after merge"), QStringLiteral("合并后删除源标签")), page);
    del->setObjectName(QStringLiteral("mergeDeleteSources"));
    del->setChecked(deleteSources_);
    connect(del, &QCheckBox::toggled, this, [this](bool on) { setDeleteSources(on); });
    col->addWidget(del);
    col->addWidget(line(localized(QStringLiteral("Source tags will be removed from the tag list"), QStringLiteral("源标签将从标签列表中移除")), page));
    QLabel* warn = line(localized(QStringLiteral("This action cannot be undone. Make sure to backup your vault before proceeding."),
                                  QStringLiteral("此操作无法撤销。请在继续前备份您的仓库。")), page, false);
    warn->setStyleSheet(QStringLiteral("background: rgba(255,160,0,0.22); border-radius: 8px; padding: 8px;"));
    col->addWidget(warn);
    col->addStretch(1);
    return page;
}

void TagMergeWizard::rebuild() {
    stepLabel_->setText(localized(QStringLiteral("Step %1 of %2"), QStringLiteral("第 %1 步，共 %2 步")).arg(step_ + 1).arg(3));
    progress_->setValue(step_ + 1);
    QWidget* page = step_ == 0 ? buildSourceStep() : step_ == 1 ? buildTargetStep() : buildConfirmStep();
    while (content_->count() > 0) {
        QWidget* old = content_->widget(0);
        content_->removeWidget(old);
        old->deleteLater();
    }
    content_->addWidget(page);
    content_->setCurrentWidget(page);
    back_->setEnabled(step_ >= 1 && !merging_);
    next_->setText(step_ < 2 ? localized(QStringLiteral("Next"), QStringLiteral("下一步"))
                             : merging_ ? QStringLiteral("…") : localized(QStringLiteral("Execute Merge"), QStringLiteral("执行合并")));
    next_->setAccessibleName(step_ < 2 ? next_->text() : localized(QStringLiteral("Execute Merge"), QStringLiteral("执行合并")));
    next_->setEnabled(canProceed() && !merging_);
}

QCoro::Task<std::optional<TagMergeResult>> TagMergeWizard::show(QWidget* context, TagServiceV2& service,
                                                                QStringList preselected, QList<TaggedNote> notes,
                                                                TagNoteWriter writer) {
    QPointer<TagMergeWizard> dialog = new TagMergeWizard(service, std::move(notes), std::move(writer), std::move(preselected), context);
    dialog->open();
    co_await nextEmission(dialog.data(), &QDialog::finished);
    if (!dialog) co_return std::nullopt;
    const std::optional<TagMergeResult> out = dialog->result();
    dialog->deleteLater();
    co_return out;
}

}  // namespace skerrow
