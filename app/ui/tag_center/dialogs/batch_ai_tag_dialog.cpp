#include "ui/tag_center/dialogs/batch_ai_tag_dialog.h"
#include "ui/tag_center/dialogs/tag_dialog_frame.h"

#include "config/s.h"
#include "core/ai/ai_service.h"
#include "core/tags/tag_rename.h"
#include "core/tags/tag_service_v2.h"
#include "core/tags/tag_style_presets.h"
#include "ui/tag_center/widgets/quiet_text.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/next_emission.h"
#include "widgets/flow_layout.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

const QString kLogTag = QStringLiteral("TagCentre");

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QString chipName(const QString& noteId, const QString& tagId) {
    return QStringLiteral("aiChip:") + noteId + QLatin1Char(':') + tagId;
}

}  // namespace

BatchAiTagRecommendDialog::BatchAiTagRecommendDialog(TagServiceV2& service, QList<AiTagNote> notes, AiTagNoteWriter writer,
                                                     bool aiAvailable, QWidget* parent)
    : QDialog(parent), service_(service), writer_(std::move(writer)) {
    const QString title = localized(QStringLiteral("AI Tag Recommendations"), QStringLiteral("AI 标签推荐"));
    frameTagDialog(this, QStringLiteral("batchAiTagDialog"), title);
    // A note kept from AI is not offered at all, so it takes none of the 20 places.
    for (AiTagNote& n : notes) {
        if (n.keptFromAi) continue;
        if (taken_.size() == kMaxNotes) break;
        taken_.append(std::move(n));
    }
    if (!aiAvailable) {
        loading_ = false;
        error_ = localized(QStringLiteral("AI service not available. Please configure in Settings."),
                           QStringLiteral("AI 服务不可用，请在设置中配置。"));
    }
    connect(this, &QDialog::finished, this, [this] { closed_ = true; });

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 16);
    auto* head = new QHBoxLayout;
    auto* heading = new QLabel(QStringLiteral("✨  ") + title, this);
    QFont f = heading->font();
    f.setBold(true);
    f.setPixelSize(16);
    heading->setFont(f);
    head->addWidget(heading, 1);
    auto* x = tagDialogCloseButton(this);
    x->setObjectName(QStringLiteral("batchAiClose"));
    head->addWidget(x);
    col->addLayout(head);
    col->addWidget(divider(this));
    body_ = new QVBoxLayout;
    col->addLayout(body_, 1);
    footer_ = new QWidget(this);
    auto* foot = new QHBoxLayout(footer_);
    foot->setContentsMargins(0, 8, 0, 0);
    foot->addStretch(1);
    selectAll_ = new QPushButton(localized(QStringLiteral("Select All"), QStringLiteral("全选")), footer_);
    selectAll_->setObjectName(QStringLiteral("batchAiSelectAll"));
    connect(selectAll_, &QPushButton::clicked, this, &BatchAiTagRecommendDialog::selectAll);
    foot->addWidget(selectAll_);
    apply_ = new QPushButton(localized(QStringLiteral("Apply"), QStringLiteral("应用")), footer_);
    apply_->setObjectName(QStringLiteral("batchAiApply"));
    apply_->setDefault(true);
    connect(apply_, &QPushButton::clicked, this, [this] { auto t = applyAll(); });
    foot->addWidget(apply_);
    col->addWidget(footer_);
    setMaximumSize(520, 560);
    resize(520, 460);
    rebuild();
}

const AiTagNote* BatchAiTagRecommendDialog::note(const QString& id) const {
    for (const AiTagNote& n : taken_)
        if (n.id == id) return &n;
    return nullptr;
}

QCoro::Task<void> BatchAiTagRecommendDialog::fetchRecommendations() {
    if (error_) co_return;
    const QPointer<BatchAiTagRecommendDialog> self(this);
    TagServiceV2& service = service_;
    const QList<AiTagNote> notes = taken_;
    for (const AiTagNote& n : notes) {
        // Closed: what is not sent yet stays unsent.
        if (!self || closed_) co_return;
        try {
            QString body = n.body;
            if (reader_) {
                const AiTagBodyReader reader = reader_;
                auto reading = reader(n.id);
                body = co_await std::move(reading);
                if (!self || closed_) co_return;
            }
            const QString content = body.left(kMaxChars);
            auto asking = service.getRecommendations(content, n.tags, n.id, n.title);
            QList<TagRecommendation> found = co_await std::move(asking);
            if (!self) co_return;
            if (!found.isEmpty()) recommendations_.insert(n.id, std::move(found));
        } catch (const std::exception& e) {
            log::info(kLogTag, QStringLiteral("recommendations for a note failed: %1").arg(skerrow::errorText(e)));
            if (!self) co_return;
        }
        ++processed_;
        if (!closed_) rebuild();
    }
    if (!self) co_return;
    loading_ = false;
    if (!closed_) rebuild();
}

void BatchAiTagRecommendDialog::acceptTag(const QString& noteId, const QString& tagId) {
    QStringList& set = accepted_[noteId];
    if (!set.contains(tagId)) set.append(tagId);
    rebuild();
}

void BatchAiTagRecommendDialog::rejectTag(const QString& noteId, const QString& tagId) {
    if (QStringList* set = accepted_.find(noteId)) set->removeAll(tagId);
    rebuild();
}

void BatchAiTagRecommendDialog::selectAll() {
    for (const auto& [noteId, recs] : recommendations_) {
        QStringList all;
        for (const TagRecommendation& r : recs)
            if (!all.contains(r.tagId)) all.append(r.tagId);
        accepted_.insert(noteId, all);
    }
    rebuild();
}

QCoro::Task<void> BatchAiTagRecommendDialog::applyAll() {
    if (applying_ || loading_) co_return;
    const QPointer<BatchAiTagRecommendDialog> self(this);
    TagServiceV2& service = service_;
    int added = 0;
    QList<NoteTagChange> changes;
    QStringList missing;  // tags not live in the vault, in the order first accepted
    for (const auto& [noteId, set] : accepted_) {
        if (set.isEmpty()) continue;
        const AiTagNote* n = note(noteId);
        if (!n) continue;
        QStringList tags = n->tags;
        for (const QString& tagId : set) {
            if (tags.contains(tagId)) continue;
            tags.append(tagId);
            ++added;
            const TagNode* node = service.graph().node(tagId);
            if ((!node || !node->isLive()) && !missing.contains(tagId)) missing.append(tagId);
        }
        if (tags != n->tags) changes.append({noteId, tags});
    }
    applying_ = true;
    failure_.reset();
    rebuild();
    // The notes first: a failed write leaves the vault as it was and the picks in place.
    try {
        if (!changes.isEmpty()) {
            if (!writer_) throw StateError(QStringLiteral("no notes to write to"));
            const AiTagNoteWriter writer = writer_;
            auto writing = writer(changes);
            co_await std::move(writing);
        }
    } catch (const std::exception& e) {
        if (!self) co_return;
        applying_ = false;
        failure_ = localized(QStringLiteral("Apply failed: %1"), QStringLiteral("应用失败：%1")).arg(skerrow::errorText(e));
        rebuild();
        co_return;
    }
    for (const QString& tagId : missing) {
        try {
            // A binned tag comes back with what it had; a new one gets the style its name suggests.
            auto creating = createOrReuseTag(service, tagId);
            const CreatedTag made = co_await std::move(creating);
            if (made.how == TagCreation::created) {
                auto styling = service.setStyle(tagId, SmartPresets::suggestForName(tagId));
                co_await std::move(styling);
            }
        } catch (const std::exception& e) {
            log::swallowed(kLogTag, QStringLiteral("creating an accepted tag"), e);
        }
    }
    if (!self) co_return;
    for (const NoteTagChange& c : changes)
        for (AiTagNote& n : taken_)
            if (n.id == c.noteId) n.tags = c.tags;
    applying_ = false;
    result_ = added;
    done(added > 0 ? QDialog::Accepted : QDialog::Rejected);
}

QString BatchAiTagRecommendDialog::statusText() const {
    if (failure_) return *failure_;
    if (loading_) return QStringLiteral("%1 / %2").arg(processed_).arg(total());
    if (error_) return *error_;
    if (recommendations_.isEmpty())
        return localized(QStringLiteral("No suitable tag suggestions found"), QStringLiteral("未找到合适的标签建议"));
    return {};
}

QWidget* BatchAiTagRecommendDialog::buildList() {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 8, 0, 8);
    bool first = true;
    for (const auto& [noteId, recs] : recommendations_) {
        const AiTagNote* n = note(noteId);
        if (!first) col->addWidget(divider(inner));
        first = false;
        const QString title = n && !n->title.trimmed().isEmpty() ? n->title : QStringLiteral("Untitled");
        auto* t = new QLabel(inner);
        QFont f = t->font();
        f.setWeight(QFont::DemiBold);
        t->setFont(f);
        t->setText(t->fontMetrics().elidedText(title, Qt::ElideRight, 460));
        t->setToolTip(title);
        col->addWidget(t);
        auto* chips = new QWidget(inner);
        auto* flow = new FlowLayout(chips, 6);
        const QStringList accepted = accepted_.value(noteId);
        for (const TagRecommendation& r : recs) {
            const QString id = noteId;
            const QString tagId = r.tagId;
            const QString label = r.suggestedName.value_or(r.tagId);
            const bool on = accepted.contains(tagId);
            auto* b = new QPushButton((on ? QStringLiteral("✓ ") : QStringLiteral("🏷 ")) + label, chips);
            b->setObjectName(chipName(id, tagId));
            b->setCheckable(true);
            b->setChecked(on);
            b->setEnabled(!applying_);
            b->setAccessibleName(title + QStringLiteral(": ") + label);
            const QColor c = service_.getStyle(tagId).getPrimaryColor(
                palette().color(QPalette::Window).lightnessF() < 0.5 ? Brightness::dark : Brightness::light);
            QColor fill = c;
            fill.setAlphaF(0.25);
            b->setStyleSheet(on ? QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 12px; "
                                                 "padding: 3px 10px; }")
                                      .arg(fill.name(QColor::HexArgb), c.name())
                                : QStringLiteral("QPushButton { border: 1px solid palette(mid); border-radius: 12px; "
                                                 "padding: 3px 10px; }"));
            connect(b, &QPushButton::toggled, this, [this, id, tagId](bool checked) {
                // Rebuilding deletes the chip: after this signal, not inside it.
                QMetaObject::invokeMethod(this, [this, id, tagId, checked] {
                    if (checked) acceptTag(id, tagId);
                    else rejectTag(id, tagId);
                    if (QWidget* again = findChild<QWidget*>(chipName(id, tagId))) again->setFocus();
                }, Qt::QueuedConnection);
            });
            flow->addWidget(b);
        }
        col->addWidget(chips);
    }
    col->addStretch(1);
    scroll->setWidget(inner);
    return scroll;
}

void BatchAiTagRecommendDialog::rebuild() {
    const bool hadFocus = content_ && content_->isAncestorOf(focusWidget());
    if (content_) {
        content_->hide();
        content_->deleteLater();
        content_ = nullptr;
    }
    auto* box = new QWidget(this);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 8, 0, 0);
    status_ = new QLabel(statusText(), box);
    status_->setObjectName(QStringLiteral("batchAiStatus"));
    status_->setAccessibleName(status_->text());
    status_->setWordWrap(true);
    status_->setAlignment(Qt::AlignCenter);
    if (loading_) {
        auto* spin = new QProgressBar(box);
        spin->setRange(0, 0);
        spin->setTextVisible(false);
        spin->setAccessibleName(status_->text());
        col->addStretch(1);
        col->addWidget(spin);
        col->addWidget(status_);
        col->addStretch(1);
    } else if (error_ || recommendations_.isEmpty()) {
        if (error_) tag_centre::setErrorText(status_);
        else tag_centre::setQuietText(status_);
        col->addStretch(1);
        col->addWidget(status_);
        col->addStretch(1);
    } else {
        col->addWidget(buildList(), 1);
        if (failure_) {
            tag_centre::setErrorText(status_);
            col->addWidget(status_);
        } else {
            status_->hide();
        }
    }
    body_->addWidget(box, 1);
    content_ = box;
    bool anyAccepted = false;
    for (const auto& [noteId, set] : accepted_) anyAccepted = anyAccepted || !set.isEmpty();
    footer_->setVisible(!loading_ && !error_ && !recommendations_.isEmpty());
    selectAll_->setEnabled(!applying_);
    apply_->setEnabled(anyAccepted && !applying_);
    if (hadFocus) {
        if (QPushButton* firstChip = box->findChild<QPushButton*>()) firstChip->setFocus();
    }
}

QCoro::Task<std::optional<int>> BatchAiTagRecommendDialog::show(QWidget* context, TagServiceV2& service,
                                                                QList<AiTagNote> notes, AiTagNoteWriter writer,
                                                                AiTagBodyReader reader) {
    const bool ai = AiService::instance().isConfigured();
    QPointer<BatchAiTagRecommendDialog> dialog =
        new BatchAiTagRecommendDialog(service, std::move(notes), std::move(writer), ai, context);
    dialog->setBodyReader(std::move(reader));
    dialog->open();
    auto fetching = dialog->fetchRecommendations();
    co_await nextEmission(dialog.data(), &QDialog::finished);
    std::optional<int> result;
    if (dialog) {
        result = dialog->result();
        dialog->deleteLater();
    }
    co_return result;
}

}  // namespace skerrow
