#include "widgets/knowledge/organizer/note_tag_cards.h"

#include "config/s.h"
#include "widgets/knowledge/organizer/organizer_parts.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace skerrow {

using namespace knowledge;

namespace {

constexpr const char* kSuggestion = "suggestion";
constexpr const char* kNewTag = "newTag";

// Chips flow into as many lines as they need.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~FlowLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int i) const override { return items_.value(i); }
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override {
        QSize s;
        for (QLayoutItem* item : items_) s = s.expandedTo(item->minimumSize());
        return s;
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    int place(const QRect& rect, bool apply) const {
        constexpr int gap = 6;
        int x = rect.x(), y = rect.y(), line = 0;
        for (QLayoutItem* item : items_) {
            const QSize hint = item->sizeHint();
            if (x > rect.x() && x + hint.width() > rect.right() + 1) {
                x = rect.x();
                y += line + gap;
                line = 0;
            }
            if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + gap;
            line = std::max(line, hint.height());
        }
        return y + line - rect.y();
    }
    QList<QLayoutItem*> items_;
};

}  // namespace

NoteTagCards::NoteTagCards(OrganizerState* state, QWidget* parent) : QScrollArea(parent), state_(state) {
    setObjectName(QStringLiteral("organizerNoteCards"));
    setAccessibleName(localized(QStringLiteral("Tags per note"), QStringLiteral("每篇笔记的标签")));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    body_ = new QWidget(this);
    column_ = new QVBoxLayout(body_);
    column_->setContentsMargins(0, 0, 4, 0);
    column_->setSpacing(8);
    column_->addStretch(1);
    setWidget(body_);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= verticalScrollBar()->maximum() - viewport()->height() / 2) buildMore();
    });
}

void NoteTagCards::rebuild() {
    takeOutItems(column_, 1);  // the closing stretch stays
    noteOrder_.clear();
    byNote_.clear();
    built_ = 0;
    const KnowledgeReport* r = state_->mutableReport();
    if (!r) return;
    for (size_t i = 0; i < r->tagSuggestions.size(); ++i) {
        const QString& id = r->tagSuggestions[i].noteId;
        auto [it, fresh] = byNote_.try_emplace(id);
        if (fresh) noteOrder_.push_back(id);
        it->second.push_back(i);
    }
    buildMore();
}

void NoteTagCards::buildMore() {
    const int end = std::min(noteCount(), built_ + kBatch);
    for (; built_ < end; ++built_) addCard(noteOrder_[size_t(built_)]);
}

void NoteTagCards::addCard(const QString& noteId) {
    const KnowledgeReport* r = state_->mutableReport();
    if (!r) return;
    auto* card = new QFrame(body_);
    card->setObjectName(QStringLiteral("organizerNoteCard"));
    card->setProperty("noteId", noteId);
    card->setFrameShape(QFrame::StyledPanel);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(10, 8, 10, 8);
    col->setSpacing(6);

    const std::optional<KnowledgeNote> note = state_->findNote(noteId);
    const QString title = note ? note->title : noteId.left(8);
    auto* head = new QLabel(card);
    head->setText(QStringLiteral("📄 ") + head->fontMetrics().elidedText(title, Qt::ElideRight, 560));
    head->setToolTip(title);
    QFont hf = head->font();
    hf.setWeight(QFont::DemiBold);
    head->setFont(hf);
    col->addWidget(head);
    card->setAccessibleName(title);

    // The note's tags as they stand: each list entry to its tag (by id, then by name); an entry
    // that names no live tag is not shown.
    if (note) {
        const KnowledgeVault& vault = state_->vault();
        QWidget* line = nullptr;
        for (const QString& entry : note->tags) {
            const std::optional<KnowledgeTag> tag = vault.tag(vault.resolveTagId(entry));
            if (!tag || !tag->live) continue;
            if (!line) {
                line = new QWidget(card);
                line->setObjectName(QStringLiteral("organizerCurrentTags"));
                new FlowLayout(line);
                col->addWidget(line);
            }
            auto* label = new QLabel(tag->name, line);
            label->setObjectName(QStringLiteral("organizerCurrentTag"));
            label->setStyleSheet(QStringLiteral("color: #8a8a8a; font-size: 11px;"));
            line->layout()->addWidget(label);
        }
    }
    for (const bool fresh : {false, true}) {
        QWidget* line = nullptr;
        for (const size_t i : byNote_[noteId]) {
            const TagSuggestion& s = r->tagSuggestions[i];
            if ((s.type == TagSuggestionType::createTag) != fresh) continue;
            if (!line) {
                line = new QWidget(card);
                line->setObjectName(fresh ? QStringLiteral("organizerNewTagChips") : QStringLiteral("organizerTagChips"));
                new FlowLayout(line);
                col->addWidget(line);
            }
            auto* chip = new QPushButton(line);
            chip->setObjectName(QStringLiteral("organizerTagChip"));
            chip->setProperty(kSuggestion, int(i));
            chip->setProperty(kNewTag, fresh);
            chip->setFocusPolicy(Qt::StrongFocus);
            chip->setCursor(Qt::PointingHandCursor);
            describeChip(chip, s);
            connect(chip, &QPushButton::clicked, this, [this, chip] { toggle(chip); });
            line->layout()->addWidget(chip);
        }
    }
    column_->insertWidget(column_->count() - 1, card);
}

void NoteTagCards::describeChip(QAbstractButton* chip, const TagSuggestion& s) {
    const bool fresh = chip->property(kNewTag).toBool();
    const bool accepted = s.status == SuggestionStatus::accepted || s.status == SuggestionStatus::modified;
    const bool rejected = s.status == SuggestionStatus::rejected;
    const QString badge = localized(QStringLiteral("new"), QStringLiteral("新建"));
    chip->setText((accepted ? QStringLiteral("✓ ") : QStringLiteral("+ ")) + s.tagName +
                  (fresh ? QStringLiteral("  ·  ") + badge : QString()));
    chip->setAccessibleName(s.tagName + (fresh ? QStringLiteral(", ") + badge : QString()) + QStringLiteral(", ") + suggestionStateWord(s.status));
    QFont f = chip->font();
    f.setStrikeOut(rejected);
    chip->setFont(f);
    // New tags in the tertiary family, existing ones in the primary; both tints read on light
    // and dark surfaces.
    const QString family = fresh ? QStringLiteral("150, 90, 200") : QStringLiteral("60, 130, 220");
    QString css;
    if (accepted)
        css = QStringLiteral("QPushButton { background: rgba(%1, 70); border: 1px solid rgba(%1, 170); }").arg(family);
    else if (rejected)
        css = QStringLiteral("QPushButton { background: transparent; color: #8a8a8a; text-decoration: line-through; border: 1px dashed palette(mid); }");
    else
        css = QStringLiteral("QPushButton { background: transparent; border: 1px solid palette(mid); }");
    css += QStringLiteral(" QPushButton { border-radius: 11px; padding: 3px 10px; }"
                          " QPushButton:focus { border: 2px solid palette(highlight); }");
    chip->setStyleSheet(css);
}

void NoteTagCards::toggle(QAbstractButton* chip) {
    KnowledgeReport* r = state_->mutableReport();
    const size_t i = size_t(chip->property(kSuggestion).toInt());
    if (!r || i >= r->tagSuggestions.size()) return;
    TagSuggestion& s = r->tagSuggestions[i];
    const bool accepted = s.status == SuggestionStatus::accepted || s.status == SuggestionStatus::modified;
    s.status = accepted ? SuggestionStatus::rejected : SuggestionStatus::accepted;
    describeChip(chip, s);
    emit toggled();
}

QList<QAbstractButton*> NoteTagCards::chips() const {
    QList<QAbstractButton*> out;
    for (QAbstractButton* b : body_->findChildren<QAbstractButton*>())
        if (b->property(kSuggestion).isValid()) out << b;
    return out;
}

QStringList NoteTagCards::currentTags(const QString& noteId) const {
    QStringList out;
    for (QFrame* card : body_->findChildren<QFrame*>(QStringLiteral("organizerNoteCard")))
        if (card->property("noteId").toString() == noteId)
            for (QLabel* l : card->findChildren<QLabel*>(QStringLiteral("organizerCurrentTag"))) out << l->text();
    return out;
}

}  // namespace skerrow
