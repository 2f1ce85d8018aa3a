#include "widgets/knowledge/organizer/clean_tags_dialog.h"

#include "config/s.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace skerrow {

using namespace knowledge;

CleanTagsDialog::CleanTagsDialog(std::vector<DuplicateGroup> groups, QSet<QString> preselected, const KnowledgeVault& vault,
                                 const std::vector<KnowledgeNote>& notes, QWidget* parent)
    : QDialog(parent), selected_(std::move(preselected)) {
    setObjectName(QStringLiteral("organizerCleanTags"));
    setWindowTitle(localized(QStringLiteral("Clean Duplicate Tags"), QStringLiteral("清理重复标签")));
    setAccessibleName(windowTitle());
    setModal(true);
    counts_ = noteCountsByTagId(notes, [&vault](const QString& entry) { return vault.resolveTagId(entry); });

    auto* col = new QVBoxLayout(this);
    auto* heading = new QLabel(windowTitle(), this);
    QFont hf = heading->font();
    hf.setPixelSize(16);
    hf.setWeight(QFont::DemiBold);
    heading->setFont(hf);
    col->addWidget(heading);
    auto* intro = new QLabel(localized(QStringLiteral("The following tags may be duplicates (case or language variants). Select tags to delete:"),
                                       QStringLiteral("以下标签可能是重复的（大小写或中英文变体）。勾选要删除的标签：")),
                             this);
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("font-size: 12px; color: #8a8a8a;"));
    col->addWidget(intro);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    for (const DuplicateGroup& g : groups) {
        auto* key = new QLabel(QStringLiteral("「%1」").arg(g.key), body);
        key->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: 600; color: #8a8a8a; margin-top: 8px;"));
        rows->addWidget(key);
        for (const QString& id : g.tagIds) {
            auto* row = new QHBoxLayout();
            const std::optional<KnowledgeTag> tag = vault.tag(id);
            auto* box = new QCheckBox(tag ? tag->name : id, body);
            box->setObjectName(QStringLiteral("organizerCleanTag"));
            box->setProperty("tagId", id);
            box->setChecked(selected_.contains(id));
            const int n = counts_.value(id);
            const QString badgeText =
                n == 1 ? localized(QStringLiteral("1 note"), QStringLiteral("1 篇笔记")) : localized(QStringLiteral("%1 notes"), QStringLiteral("%1 篇笔记")).arg(n);
            box->setAccessibleDescription(badgeText);
            connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
                if (on)
                    selected_.insert(id);
                else
                    selected_.remove(id);
                refresh();
            });
            auto* badge = new QLabel(badgeText, body);
            badge->setStyleSheet(QStringLiteral("font-size: 11px; padding: 1px 6px; border-radius: 8px; background: rgba(128,128,128,45);"));
            row->addWidget(box, 1);
            row->addWidget(badge);
            rows->addLayout(row);
        }
    }
    rows->addStretch(1);
    scroll->setWidget(body);
    col->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("organizerCleanCancel"));
    delete_ = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    delete_->setObjectName(QStringLiteral("organizerCleanDelete"));
    delete_->setStyleSheet(QStringLiteral("QPushButton:enabled { background: #b3261e; color: white; border-radius: 4px; padding: 4px 14px; }"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    col->addWidget(buttons);

    const int windowHeight = parent ? parent->window()->height() : 600;
    resize(420 + 24, std::clamp(int(windowHeight * 0.6), 300, 500));
    refresh();
}

void CleanTagsDialog::refresh() {
    for (QCheckBox* box : checkBoxes()) {
        QFont f = box->font();
        f.setPixelSize(13);
        f.setStrikeOut(box->isChecked());
        box->setFont(f);
        // The sheet draws the text (a widget's own font is not kept under the application's sheet).
        box->setStyleSheet(box->isChecked() ? QStringLiteral("QCheckBox { color: #8a8a8a; text-decoration: line-through; font-size: 13px; }")
                                            : QStringLiteral("QCheckBox { font-size: 13px; }"));
    }
    const QString label = localized(QStringLiteral("Delete"), QStringLiteral("删除")) + QStringLiteral(" (%1)").arg(selected_.size());
    delete_->setText(label);
    delete_->setAccessibleName(label);
    delete_->setEnabled(!selected_.isEmpty());
}

QList<QCheckBox*> CleanTagsDialog::checkBoxes() const { return findChildren<QCheckBox*>(QStringLiteral("organizerCleanTag")); }

}  // namespace skerrow
