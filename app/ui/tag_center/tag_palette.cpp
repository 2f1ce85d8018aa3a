#include "ui/tag_center/tag_palette.h"

#include "config/s.h"
#include "core/tags/tag_rename.h"
#include "core/tags/tag_service_v2.h"
#include "services/session/vault_session.h"
#include "ui/tag_center/dialogs/tag_style_editor.h"
#include "ui/tag_center/widgets/tag_name_dialog.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"
#include "widgets/qvtag_chip.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

constexpr int kRowIndexRole = Qt::UserRole + 1;
constexpr int kRowHeight = 48;

QLabel* keyHint(const QString& key, const QString& word, QHBoxLayout* row, QWidget* parent) {
    auto* badge = new QLabel(key, parent);
    badge->setObjectName(QStringLiteral("keyBadge"));
    badge->setStyleSheet(
        QStringLiteral("QLabel#keyBadge { border: 1px solid palette(mid); border-radius: 4px; "
                       "padding: 1px 5px; font-family: monospace; font-size: 11px; }"));
    auto* label = new QLabel(word, parent);
    label->setStyleSheet(QStringLiteral("color: palette(placeholder-text); font-size: 11px;"));
    row->addWidget(badge);
    row->addWidget(label);
    row->addSpacing(12);
    return label;
}

}  // namespace

// Paints a row: an icon box, the title (a tag as its chip), the subtitle, and "↵" when selected.
class TagPaletteRowDelegate : public QStyledItemDelegate {
public:
    TagPaletteRowDelegate(TagPalette* palette) : QStyledItemDelegate(palette), palette_(palette) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, kRowHeight}; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int i = index.data(kRowIndexRole).toInt();
        if (i < 0 || i >= palette_->filtered_.size()) return;
        const TagPaletteItem& item = palette_->filtered_[i];
        const bool selected = i == palette_->selected_;
        const QPalette& pal = option.palette;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect.adjusted(6, 2, -6, -2);
        if (selected) {
            QColor c = pal.color(QPalette::Highlight);
            c.setAlphaF(0.25);
            QPainterPath path;
            path.addRoundedRect(r, 8, 8);
            p->fillPath(path, c);
        }
        const QRect box(r.left() + 8, r.center().y() - 16, 32, 32);
        QColor boxColor = item.isAction() ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid);
        boxColor.setAlphaF(item.isAction() ? 0.10 : 0.25);
        QPainterPath boxPath;
        boxPath.addRoundedRect(box, 6, 6);
        p->fillPath(boxPath, boxColor);
        const QString glyph =
            iconGlyph(item.action == TagPaletteAction::openTagCenter ? QStringLiteral("account_tree")
                      : item.action == TagPaletteAction::createTag   ? QStringLiteral("add")
                                                                     : QStringLiteral("label_outlined"));
        p->setFont(iconFont(18));
        p->setPen(item.isAction() ? pal.color(QPalette::Highlight) : pal.color(QPalette::PlaceholderText));
        p->drawText(box, Qt::AlignCenter, glyph);

        const int textLeft = box.right() + 12;
        const int right = r.right() - (selected ? 32 : 8);
        const bool hasSub = item.subtitle.has_value();
        const int titleTop = hasSub ? r.top() + 4 : r.center().y() - 11;
        if (item.isAction()) {
            QFont f = option.font;
            f.setPixelSize(14);
            f.setWeight(QFont::Medium);
            p->setFont(f);
            p->setPen(pal.color(QPalette::Text));
            p->drawText(QRect(textLeft, titleTop, right - textLeft, 22), Qt::AlignVCenter | Qt::AlignLeft,
                        QFontMetrics(f).elidedText(item.title, Qt::ElideRight, right - textLeft));
        } else {
            // The chip's resolved look, painted here: a chip widget that was never shown draws nothing.
            chip_->setOptions({.label = item.title, .style = palette_->styleOf(*item.tagId), .dense = true});
            const QVTagChip::Look look = chip_->look();
            QFont f = option.font;
            f.setPixelSize(13);
            f.setWeight(QFont::Weight(look.fontWeight));
            f.setStrikeOut(look.strikethrough);
            p->setFont(f);
            // The painter's own metrics: those of the font alone can be another screen's.
            const QFontMetrics fm = p->fontMetrics();
            // Whole pixels of advance can fall short of the text's real width: cut only a pill
            // that had to be narrowed.
            const int natural = fm.horizontalAdvance(item.title) + 2;
            const int width = std::min(natural + 16, right - textLeft);
            const QString shown =
                width < natural + 16 ? fm.elidedText(item.title, Qt::ElideRight, width - 16) : item.title;
            const QRectF pill(textLeft, titleTop, width, 22);
            QPainterPath pillPath;
            pillPath.addRoundedRect(pill, std::min(look.radius, 11.0), std::min(look.radius, 11.0));
            if (look.opacity) p->setOpacity(*look.opacity);
            p->fillPath(pillPath, look.background.alpha() > 0 ? look.background : look.primary);
            if (look.border && look.borderWidth > 0) {
                p->setPen(QPen(*look.border, look.borderWidth));
                p->drawPath(pillPath);
            }
            p->setFont(f);
            p->setPen(look.background.alpha() > 0 ? look.content : QColor(Qt::white));
            p->drawText(pill.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, shown);
            p->setOpacity(1.0);
        }
        if (hasSub) {
            QFont f = option.font;
            f.setPixelSize(12);
            p->setFont(f);
            p->setPen(pal.color(QPalette::PlaceholderText));
            p->drawText(QRect(textLeft, titleTop + 22, right - textLeft, 16), Qt::AlignVCenter | Qt::AlignLeft,
                        QFontMetrics(f).elidedText(*item.subtitle, Qt::ElideRight, right - textLeft));
        }
        if (selected) {
            p->setFont(option.font);
            p->setPen(pal.color(QPalette::PlaceholderText));
            p->drawText(QRect(r.right() - 28, r.top(), 20, r.height()), Qt::AlignCenter, QStringLiteral("↵"));
        }
        p->restore();
    }

private:
    TagPalette* palette_;
    // One chip, never shown, drawn into each tag row.
    std::unique_ptr<QVTagChip> chip_ = std::make_unique<QVTagChip>(QVTagChip::Options{});
};

TagPalette::TagPalette(const TagServiceV2& tags, std::weak_ptr<VaultSession> session, std::function<void()> openCentre,
                       QWidget* parent)
    : QFrame(parent), session_(std::move(session)), openCentre_(std::move(openCentre)) {
    setObjectName(QStringLiteral("tagPalette"));
    setAccessibleName(localized(QStringLiteral("Tags"), QStringLiteral("标签")));
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* searchRow = new QWidget(this);
    auto* row = new QHBoxLayout(searchRow);
    row->setContentsMargins(16, 10, 12, 10);
    auto* icon = new QLabel(iconGlyph(QStringLiteral("label_outlined")), searchRow);
    icon->setFont(iconFont(20));
    icon->setStyleSheet(QStringLiteral("color: palette(highlight);"));
    search_ = new QLineEdit(searchRow);
    search_->setObjectName(QStringLiteral("tagPaletteSearch"));
    search_->setFrame(false);
    search_->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; font-size: 15px; }"));
    const QString hint = localized(QStringLiteral("Search tags…"), QStringLiteral("搜索标签…"));
    search_->setPlaceholderText(hint);
    search_->setAccessibleName(hint);
    clear_ = new QToolButton(searchRow);
    clear_->setText(QStringLiteral("×"));
    clear_->setAutoRaise(true);
    clear_->setFocusPolicy(Qt::NoFocus);
    clear_->setAccessibleName(localized(QStringLiteral("Clear"), QStringLiteral("清除")));
    clear_->hide();
    row->addWidget(icon);
    row->addWidget(search_, 1);
    row->addWidget(clear_);
    layout->addWidget(searchRow);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: palette(mid); border: none;"));
    layout->addWidget(divider);

    stack_ = new QStackedWidget(this);
    list_ = new QListWidget(stack_);
    list_->setObjectName(QStringLiteral("tagPaletteList"));
    list_->setAccessibleName(localized(QStringLiteral("Tags"), QStringLiteral("标签")));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setItemDelegate(new TagPaletteRowDelegate(this));
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setUniformItemSizes(true);
    empty_ = new QLabel(stack_);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setMinimumHeight(120);
    empty_->setText(
        QStringLiteral("<div style='font-size:36px'>%1</div><div>%2</div>")
            .arg(QStringLiteral("🔍"), localized(QStringLiteral("No matching results"), QStringLiteral("无匹配结果"))));
    empty_->setAccessibleName(localized(QStringLiteral("No matching results"), QStringLiteral("无匹配结果")));
    stack_->addWidget(list_);
    stack_->addWidget(empty_);
    layout->addWidget(stack_, 1);

    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("tagPaletteFooter"));
    footer->setAutoFillBackground(true);
    footer->setBackgroundRole(QPalette::AlternateBase);
    auto* keys = new QHBoxLayout(footer);
    keys->setContentsMargins(16, 6, 16, 6);
    keyHint(QStringLiteral("↑↓"), localized(QStringLiteral("navigate"), QStringLiteral("导航")), keys, footer);
    keyHint(QStringLiteral("↵"), localized(QStringLiteral("select"), QStringLiteral("选择")), keys, footer);
    keyHint(QStringLiteral("Esc"), localized(QStringLiteral("close"), QStringLiteral("关闭")), keys, footer);
    keys->addStretch(1);
    layout->addWidget(footer);

    const QList<TagNode> live = tags.allTags();
    items_ = buildTagPaletteItems(live, bool(openCentre_));
    for (const TagNode& t : live) styles_.insert(t.tagId, tags.getStyle(t.tagId));
    filtered_ = items_;
    rebuildList();

    connect(search_, &QLineEdit::textChanged, this, &TagPalette::setQuery);
    connect(clear_, &QToolButton::clicked, search_, &QLineEdit::clear);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int i = item->data(kRowIndexRole).toInt();
        if (i >= 0 && i < filtered_.size()) execute(filtered_[i]);
    });
    search_->installEventFilter(this);
}

TagStyle TagPalette::styleOf(const QString& tagId) const { return styles_.value(tagId); }

QSize TagPalette::sizeHint() const {
    const int rows = std::max(1, int(filtered_.size()));
    const int listHeight = filtered_.isEmpty() ? 120 : std::min(rows * kRowHeight + 8, 330);
    return {500, std::min(450, 52 + 1 + listHeight + 32)};
}

bool TagPalette::showsEmptyState() const { return stack_->currentWidget() == empty_; }

void TagPalette::setQuery(const QString& text) {
    clear_->setVisible(!text.isEmpty());
    selected_ = 0;
    filtered_ = filterTagPaletteItems(items_, text);
    if (selected_ >= filtered_.size()) selected_ = std::max(0, int(filtered_.size()) - 1);
    rebuildList();
    if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->updatePlacement();
}

void TagPalette::rebuildList() {
    list_->clear();
    for (int i = 0; i < filtered_.size(); ++i) {
        const TagPaletteItem& item = filtered_[i];
        auto* row =
            new QListWidgetItem(item.subtitle ? item.title + QStringLiteral(", ") + *item.subtitle : item.title);
        row->setData(kRowIndexRole, i);
        list_->addItem(row);
    }
    stack_->setCurrentWidget(filtered_.isEmpty() ? static_cast<QWidget*>(empty_) : list_);
    select(selected_);
}

void TagPalette::select(int index) {
    selected_ = index;
    QString chosen;
    if (index >= 0 && index < filtered_.size()) {
        chosen = filtered_[index].title;
        list_->scrollToItem(list_->item(index));
    }
    // The list never takes the focus: the field says which row Enter carries out.
    search_->setAccessibleDescription(chosen);
    list_->viewport()->update();
}

bool TagPalette::eventFilter(QObject* watched, QEvent* event) {
    if (watched != search_ || event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up:
            if (!filtered_.isEmpty())
                select(stepTagPaletteSelection(selected_, key->key() == Qt::Key_Down ? 1 : -1, int(filtered_.size())));
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!key->isAutoRepeat() && selected_ >= 0 && selected_ < filtered_.size()) execute(filtered_[selected_]);
            return true;
        case Qt::Key_Escape:
            if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->dismiss();
            return true;
        default:
            return QFrame::eventFilter(watched, event);
    }
}

void TagPalette::execute(const TagPaletteItem& item) {
    if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->dismiss();
    if (onExecute) {
        onExecute(item);
        return;
    }
    runDefault(item);
}

namespace {

// The create-tag dialog, then the style editor of the tag it names. Runs after the palette has
// gone, over the window that showed it.
QCoro::Task<void> createThenStyle(QPointer<QWidget> host, std::weak_ptr<VaultSession> session) {
    TagNameDialog::Request request;
    request.title = localized(QStringLiteral("New Tag"), QStringLiteral("新建标签"));
    request.hint = localized(QStringLiteral("Enter tag name"), QStringLiteral("输入标签名称"));
    request.confirm = localized(QStringLiteral("Create"), QStringLiteral("创建"));
    request.completeFrom = [session]() -> TagServiceV2* {
        const std::shared_ptr<VaultSession> s = session.lock();
        return s && s->isOpen() ? &s->tags() : nullptr;
    };
    const std::optional<QString> name = co_await TagNameDialog::ask(host, request);
    if (!name || !host) co_return;
    std::shared_ptr<VaultSession> open = session.lock();
    if (!open || !open->isOpen()) co_return;
    try {
        const CreatedTag tag = co_await createOrReuseTag(open->tags(), *name);
        if (!host || tag.id.isEmpty()) co_return;
        co_await TagStyleEditor::showModal(host, session, tag.id);
    } catch (const std::exception& e) {
        log::error(QStringLiteral("TagPalette"), QStringLiteral("Create tag failed: ") + errorText(e));
    }
}

QCoro::Task<void> editStyle(QPointer<QWidget> host, std::weak_ptr<VaultSession> session, QString tagId) {
    if (!host) co_return;
    co_await TagStyleEditor::showModal(host, std::move(session), std::move(tagId));
}

}  // namespace

void TagPalette::runDefault(const TagPaletteItem& item) {
    QPointer<QWidget> host = host_ ? host_.data() : window();
    const std::weak_ptr<VaultSession> session = session_;
    const std::function<void()> openCentre = openCentre_;
    const TagPaletteItem chosen = item;
    // After the palette has gone, so what opens sees the window without it.
    QTimer::singleShot(0, qApp, [host, session, openCentre, chosen] {
        switch (chosen.action) {
            case TagPaletteAction::openTagCenter:
                if (openCentre) openCentre();
                break;
            case TagPaletteAction::createTag: {
                auto t = createThenStyle(host, session);
                Q_UNUSED(t);
                break;
            }
            case TagPaletteAction::editStyle:
                if (chosen.tagId) {
                    auto t = editStyle(host, session, *chosen.tagId);
                    Q_UNUSED(t);
                }
                break;
        }
    });
}

ModalOverlay* TagPalette::show(QWidget* host, std::weak_ptr<VaultSession> session, std::function<void()> openCentre) {
    std::shared_ptr<VaultSession> open = session.lock();
    if (!open || !open->isOpen()) return nullptr;
    auto* palette = new TagPalette(open->tags(), std::move(session), std::move(openCentre));
    palette->host_ = host;
    auto* overlay = new ModalOverlay(host, palette);
    overlay->setPlacement(ModalOverlay::bounded({500, 450}, {24, 48, 24, 48}));
    palette->searchField()->setFocus(Qt::OtherFocusReason);
    return overlay;
}

}  // namespace skerrow
