#include "widgets/tag_quick_popover.h"

#include "config/s.h"
#include "core/tags/tag_rename.h"
#include "core/tags/tag_service_v2.h"
#include "core/tags/tag_style_presets.h"
#include "utils/clock.h"
#include "utils/color_utils.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/flow_layout.h"
#include "widgets/qvtag_chip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <tuple>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("TagQuickPopover");
const char* const kChipMime = "application/x-skerrow-tag-chip-index";

QString parentsTooltip(const QStringList& parents) {
    return localized(QStringLiteral("Parents"), QStringLiteral("所属")) + QStringLiteral(": ") + parents.join(QStringLiteral(", "));
}

QStringList parentsOf(TagServiceV2* service, const QString& id) {
    if (!service) return {};
    const TagNode* n = service->graph().node(id);
    return n ? n->parents : QStringList();
}

QVTagChip* chipFor(TagServiceV2* service, const QString& id, bool dark, QWidget* parent) {
    QVTagChip::Options o;
    o.label = id;
    o.dense = true;
    if (service) o.style = service->getStyle(id);
    auto* chip = new QVTagChip(o, parent);
    chip->setBrightness(dark ? Brightness::dark : Brightness::light);
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    chip->setFocusPolicy(Qt::NoFocus);
    return chip;
}

QLabel* smallLabel(const QString& text, const QColor& color, QWidget* parent, int px = 11) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(px);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(color.name(QColor::HexArgb)));
    return l;
}

// A pressable part of the card: a rounded wash for hover and focus, a focus ring, Enter as a press.
class CardPressable : public QAbstractButton {
public:
    CardPressable(QColor ink, QWidget* parent) : QAbstractButton(parent), ink_(ink) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // The wash is `base` plus `hover` under the mouse plus `focus` with the keyboard.
    void paintBackdrop(QPainter& p, double base, double hover, double focus) const {
        p.setRenderHint(QPainter::Antialiasing);
        double a = base;
        if (underMouse()) a += hover;
        if (hasFocus()) a += focus;
        if (a > 0) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
            p.fillPath(path, withOpacity(ink_, a));
        }
        if (hasFocus()) {
            p.setPen(QPen(withOpacity(ink_, 0.6), 1));
            p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
        }
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(e);
    }
    void enterEvent(QEnterEvent* e) override {
        QAbstractButton::enterEvent(e);
        update();
    }
    void leaveEvent(QEvent* e) override {
        QAbstractButton::leaveEvent(e);
        update();
    }

    QColor ink_;
};

// A tag of the candidate list: its check, its first parent, the tag as a chip. The row toggles.
class CandidateRow final : public CardPressable {
public:
    CandidateRow(const QString& id, bool on, const QStringList& parents, QVTagChip* chip, QColor ink, QWidget* parent)
        : CardPressable(ink, parent) {
        setCheckable(true);
        setChecked(on);
        setAccessibleName(id);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(4);
        auto* check = smallLabel(on ? QStringLiteral("✓") : QString(), ink, this, 13);
        check->setFixedWidth(16);
        row->addWidget(check);
        if (!parents.isEmpty()) {
            row->addWidget(smallLabel(parents.front(), withOpacity(ink, 0.7), this));
            if (parents.size() > 1) {
                auto* sup = smallLabel(QStringLiteral("⁺%1").arg(parents.size() - 1), withOpacity(ink, 0.7), this, 9);
                sup->setToolTip(parentsTooltip(parents));
                row->addWidget(sup);
            }
            row->addWidget(smallLabel(QStringLiteral("›"), withOpacity(ink, 0.7), this, 13));
            setAccessibleDescription(parentsTooltip(parents));
        }
        chip->setParent(this);
        row->addWidget(chip);
        row->addStretch(1);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintBackdrop(p, isChecked() ? 0.10 : 0, 0.05, 0.08);
    }
};

// A flat text button of the card (create row, footer, "+" and collapse chips).
class CardButton final : public CardPressable {
public:
    CardButton(const QString& text, QColor ink, bool primary, QWidget* parent) : CardPressable(ink, parent) {
        setText(text);
        setAccessibleName(text);
        QFont f = font();
        f.setPixelSize(13);
        f.setBold(primary);
        setFont(f);
    }
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(text()) + 20, fm.height() + 10};
    }
    bool fill = false;  // a wide row (the create row) fills its width

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintBackdrop(p, 0, 0.06, 0.10);
        p.setPen(ink_);
        p.setFont(font());
        p.drawText(rect().adjusted(10, 0, -10, 0), (fill ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter, text());
    }
};

// A selected tag: drag handle, first parent (with the picker behind the superscript), the chip
// and a remove button. It is a drag source of its index and a drop target for the others.
class SelectedChip final : public QFrame {
public:
    SelectedChip(TagQuickPopover* owner, const QString& id, int index, TagServiceV2* service, QColor ink, bool dark)
        : QFrame(nullptr), owner_(owner), id_(id), index_(index), ink_(ink) {
        setObjectName(QStringLiteral("tagQuickChip"));
        setAccessibleName(id);
        setAcceptDrops(true);
        setCursor(Qt::OpenHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(6, 2, 4, 2);
        row->setSpacing(3);
        row->addWidget(smallLabel(QStringLiteral("⠿"), withOpacity(ink, 0.5), this, 12));
        const QStringList parents = parentsOf(service, id);
        if (!parents.isEmpty()) {
            row->addWidget(smallLabel(parents.front(), withOpacity(ink, 0.6), this));
            if (parents.size() > 1) {
                auto* sup = new QToolButton(this);
                sup->setObjectName(QStringLiteral("tagQuickParents"));
                sup->setText(QStringLiteral("⁺%1").arg(parents.size() - 1));
                sup->setToolTip(parentsTooltip(parents));
                sup->setAccessibleName(localized(QStringLiteral("Parents of %1"), QStringLiteral("%1 的所属")).arg(id));
                sup->setAccessibleDescription(parentsTooltip(parents));
                sup->setAutoRaise(true);
                sup->setCursor(Qt::PointingHandCursor);
                sup->setStyleSheet(QStringLiteral("QToolButton{color:%1;border:none;font-size:10px;padding:0 2px;}"
                                                  "QToolButton:focus{border:1px solid %1;border-radius:3px;}")
                                       .arg(ink.name()));
                QPointer<TagQuickPopover> o(owner);
                QObject::connect(sup, &QToolButton::clicked, this, [o, id, sup] {
                    if (o) o->openParentPicker(id, sup);
                });
                row->addWidget(sup);
            }
            row->addWidget(smallLabel(QStringLiteral("›"), withOpacity(ink, 0.6), this, 12));
        }
        row->addWidget(chipFor(service, id, dark, this));
        auto* remove = new QToolButton(this);
        remove->setObjectName(QStringLiteral("tagQuickRemove"));
        remove->setText(QStringLiteral("×"));
        remove->setAccessibleName(localized(QStringLiteral("Remove %1"), QStringLiteral("移除 %1")).arg(id));
        remove->setAutoRaise(true);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setStyleSheet(QStringLiteral("QToolButton{color:%1;border:none;padding:0 3px;font-size:13px;}"
                                             "QToolButton:focus{border:1px solid %1;border-radius:3px;}")
                                  .arg(ink.name()));
        QPointer<TagQuickPopover> o(owner);
        QObject::connect(remove, &QToolButton::clicked, this, [o, id] {
            if (o) o->removeSelected(id);
        });
        row->addWidget(remove);
        setStyleSheet(QStringLiteral("#tagQuickChip{background:%1;border-radius:12px;}").arg(withOpacity(ink, 0.06).name(QColor::HexArgb)));
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QFrame::paintEvent(e);
        if (!hovered_) return;
        QPainter p(this);
        p.fillRect(QRect(0, 2, 2, height() - 4), ink_);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) {
            pressAt_ = e->position().toPoint();
            pressMs_ = Clock::current().nowMs();
        }
        QFrame::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton) || pressMs_ < 0) return;
        const bool far = (e->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance();
        const bool held = Clock::current().nowMs() - pressMs_ >= 150;
        if (!far && !held) return;
        pressMs_ = -1;
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(kChipMime), QByteArray::number(index_));
        drag->setMimeData(mime);
        drag->setPixmap(grab());
        drag->setHotSpot(pressAt_);
        auto* fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(0.3);
        setGraphicsEffect(fade);
        QPointer<SelectedChip> self(this);
        drag->exec(Qt::MoveAction);
        if (self) setGraphicsEffect(nullptr);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        pressMs_ = -1;
        QFrame::mouseReleaseEvent(e);
    }
    void dragEnterEvent(QDragEnterEvent* e) override {
        bool ok = false;
        const int from = e->mimeData()->data(QString::fromLatin1(kChipMime)).toInt(&ok);
        if (!ok || from == index_) return e->ignore();
        hovered_ = true;
        update();
        e->acceptProposedAction();
    }
    void dragLeaveEvent(QDragLeaveEvent*) override {
        hovered_ = false;
        update();
    }
    void dropEvent(QDropEvent* e) override {
        hovered_ = false;
        bool ok = false;
        const int from = e->mimeData()->data(QString::fromLatin1(kChipMime)).toInt(&ok);
        if (!ok || from == index_) return e->ignore();
        e->acceptProposedAction();
        // After the drag has returned: the reorder rebuilds the row, this chip included.
        QPointer<TagQuickPopover> o(owner_);
        const int to = index_;
        QTimer::singleShot(0, o, [o, from, to] {
            if (o) o->reorder(from, to);
        });
    }

private:
    QPointer<TagQuickPopover> owner_;
    QString id_;
    int index_;
    QColor ink_;
    QPoint pressAt_;
    qint64 pressMs_ = -1;
    bool hovered_ = false;
};

// The grip in the card's lower right corner.
class Grip final : public QWidget {
public:
    Grip(TagQuickPopover* owner, QColor ink, QWidget* parent) : QWidget(parent), owner_(owner), ink_(ink) {
        setCursor(Qt::SizeFDiagCursor);
        setFixedSize(14, 14);
        setAccessibleName(localized(QStringLiteral("Resize"), QStringLiteral("调整大小")));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withOpacity(ink_, 0.45), 1.2));
        for (int k = 4; k <= 12; k += 4) p.drawLine(QPointF(width() - 2, height() - 2 - k), QPointF(width() - 2 - k, height() - 2));
    }
    void mousePressEvent(QMouseEvent* e) override { last_ = e->globalPosition().toPoint(); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        const QPoint now = e->globalPosition().toPoint();
        const QPoint d = now - last_;
        last_ = now;
        if (owner_) owner_->resizeBy(d.x(), d.y());
    }

private:
    QPointer<TagQuickPopover> owner_;
    QColor ink_;
    QPoint last_;
};

QFrame* divider(QColor ink, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(withOpacity(ink, 0.2).name(QColor::HexArgb)));
    return line;
}

// Tab stays inside a card: the visible, enabled focus stops under root in chain order.
bool cycleFocus(QWidget* root, bool next) {
    QList<QWidget*> stops;
    QWidget* w = root;
    do {
        w = w->nextInFocusChain();
        if (w != root && root->isAncestorOf(w) && w->isVisibleTo(root) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            stops << w;
    } while (w != root);
    if (stops.isEmpty()) return true;
    int at = int(stops.indexOf(QApplication::focusWidget()));
    at = at < 0 ? 0 : (at + (next ? 1 : -1) + int(stops.size())) % int(stops.size());
    stops[at]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TagQuickPopover* TagQuickPopover::current(QWidget* window) {
    if (!window) return nullptr;
    for (TagQuickPopover* p : window->findChildren<TagQuickPopover*>(Qt::FindDirectChildrenOnly))
        if (!p->closing_) return p;
    return nullptr;
}

void TagQuickPopover::hide(QWidget* window) {
    if (!window) return;
    for (TagQuickPopover* p : window->findChildren<TagQuickPopover*>(Qt::FindDirectChildrenOnly)) {
        p->closing_ = true;
        if (p->picker_) p->picker_->deleteLater();
        p->QWidget::hide();
        p->deleteLater();
    }
}

TagQuickPopover* TagQuickPopover::show(QWidget* anchor, QWidget* host, Inputs inputs) {
    QWidget* window = host ? host->window() : (anchor ? anchor->window() : nullptr);
    if (!window) return nullptr;
    hide(window);
    QRect box;
    if (inputs.anchorOffset) {
        box = QRect(*inputs.anchorOffset, QSize(0, 0));
    } else {
        if (!anchor || !anchor->isVisible()) return nullptr;
        box = QRect(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
    }
    auto* p = new TagQuickPopover(std::move(inputs), window);
    p->anchorPos_ = box.topLeft();
    p->placement_ = taginput::placePopover(box, window->size(), QMargins());
    p->width_ = p->placement_.width;
    p->buildCard();
    p->rebuild();
    p->QWidget::show();
    p->raise();
    p->search_->setFocus(Qt::PopupFocusReason);
    if (p->in_.recommend) {
        p->requested_ = true;
        p->loading_ = true;
        p->rebuildSuggestions();
        p->relayout();
        auto fetching = fetchSuggestions(QPointer<TagQuickPopover>(p));
        Q_UNUSED(fetching);
    }
    return p;
}

TagQuickPopover::TagQuickPopover(Inputs inputs, QWidget* window) : QWidget(window), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("tagQuickPopover"));
    setAccessibleName(localized(QStringLiteral("Tags"), QStringLiteral("标签")));
    restoreFocus_ = QApplication::focusWidget();
    paper_ = QVcolorWithFallback(in_.paperColorHex, Qt::white);
    // The subtle ink laid over the paper, opaque: style sheets then draw the same tone everywhere.
    const QColor subtle = QVgetSubtleInkColor(paper_);
    const auto mix = [&](double a, double b) { return a + (b - a) * subtle.alphaF(); };
    ink_ = QColor::fromRgbF(float(mix(paper_.redF(), subtle.redF())), float(mix(paper_.greenF(), subtle.greenF())),
                            float(mix(paper_.blueF(), subtle.blueF())));
    dark_ = !QVisLightColor(paper_);
    setGeometry(window->rect());
    window->installEventFilter(this);
    // The canonical index over the live tags; the first of two ids differing in case wins.
    if (TagServiceV2* s = service()) {
        for (const TagNode& n : s->graph().nodes()) {
            const QString c = taginput::canon(n.tagId);
            if (c.isEmpty() || index_.contains(c.toLower())) continue;
            index_.insert(c.toLower(), c);
            allTags_ << c;
        }
    }
    for (const QString& t : in_.current) {
        const QString c = taginput::canon(t);
        if (!c.isEmpty() && !selected_.contains(c)) selected_ << c;
    }
}

TagQuickPopover::~TagQuickPopover() {
    if (picker_) delete picker_.data();
}

TagServiceV2* TagQuickPopover::service() const { return in_.tags ? in_.tags() : nullptr; }

void TagQuickPopover::buildCard() {
    card_ = new QFrame(this);
    card_->setObjectName(QStringLiteral("tagQuickCard"));
    card_->setStyleSheet(QStringLiteral("#tagQuickCard{background:%1;border:1px solid %2;border-radius:12px;}"
                                        "QLabel{color:%3;background:transparent;}"
                                        "QLineEdit{background:%4;color:%3;border:1px solid %5;border-radius:8px;padding:5px 8px;"
                                        "selection-background-color:%6;}"
                                        "QLineEdit:focus{border:1px solid %3;}"
                                        "QScrollArea{background:transparent;border:none;}"
                                        "QScrollArea > QWidget > QWidget{background:transparent;}")
                             .arg(paper_.name(), withOpacity(ink_, 0.2).name(QColor::HexArgb), ink_.name(),
                                  withOpacity(ink_, 0.06).name(QColor::HexArgb), withOpacity(ink_, 0.3).name(QColor::HexArgb),
                                  withOpacity(ink_, 0.2).name(QColor::HexArgb)));
    auto* shadow = new QGraphicsDropShadowEffect(card_);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(0, 0, 0, 60));
    card_->setGraphicsEffect(shadow);
    auto* col = new QVBoxLayout(card_);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* title = smallLabel(QStringLiteral("TAGS"), withOpacity(ink_, 0.8), card_, 11);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    title->setFont(tf);
    header->addWidget(title);
    header->addStretch(1);
    if (in_.openTagCentre) {
        centre_ = new QToolButton(card_);
        centre_->setObjectName(QStringLiteral("tagQuickCentre"));
        centre_->setText(QStringLiteral("⚙"));
        centre_->setAutoRaise(true);
        centre_->setStyleSheet(QStringLiteral("QToolButton{color:%1;border:none;font-size:15px;padding:0 4px;}"
                                              "QToolButton:focus,QToolButton:hover{background:%2;border-radius:5px;}")
                                   .arg(ink_.name(), withOpacity(ink_, 0.1).name(QColor::HexArgb)));
        connect(centre_, &QToolButton::clicked, this, [this] {
            auto open = in_.openTagCentre;
            closeAndDispose();
            if (open) open();
        });
        header->addWidget(centre_);
    }
    col->addLayout(header);

    chipsHolder_ = new QWidget(card_);
    auto* chipsCol = new QVBoxLayout(chipsHolder_);
    chipsCol->setContentsMargins(0, 0, 0, 0);
    chipsCol->setSpacing(8);
    auto* chipsBox = new QWidget(chipsHolder_);
    chipsFlow_ = new FlowLayout(chipsBox, 6);
    chipsFlow_->setContentsMargins(0, 0, 0, 0);
    chipsCol->addWidget(chipsBox);
    chipsCol->addWidget(divider(ink_, chipsHolder_));
    col->addWidget(chipsHolder_);

    search_ = new QLineEdit(card_);
    search_->setObjectName(QStringLiteral("tagQuickSearch"));
    connect(search_, &QLineEdit::textChanged, this, [this] {
        rebuildList();
        relayout();
    });
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        if (search_->text().trimmed().isEmpty()) return;
        auto creating = createTag(QPointer<TagQuickPopover>(this), search_->text());
        Q_UNUSED(creating);
    });
    col->addWidget(search_);

    scroll_ = new QScrollArea(card_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    list_ = new QWidget;
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(1);
    scroll_->setWidget(list_);
    col->addWidget(scroll_, 1);

    suggestHolder_ = new QWidget(card_);
    suggestLayout_ = new QVBoxLayout(suggestHolder_);
    suggestLayout_->setContentsMargins(0, 0, 0, 0);
    suggestLayout_->setSpacing(6);
    col->addWidget(suggestHolder_);

    message_ = smallLabel(QString(), QColor(QStringLiteral("#C62828")), card_, 12);
    message_->setWordWrap(true);
    message_->hide();
    col->addWidget(message_);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    cancel_ = new CardButton(QString(), ink_, false, card_);
    cancel_->setObjectName(QStringLiteral("tagQuickCancel"));
    done_ = new CardButton(QString(), ink_, true, card_);
    done_->setObjectName(QStringLiteral("tagQuickDone"));
    connect(cancel_, &QAbstractButton::clicked, this, [this] { closeAndDispose(); });
    connect(done_, &QAbstractButton::clicked, this, [this] { applyTags(); });
    footer->addWidget(cancel_);
    footer->addWidget(done_);
    footer->addSpacing(8);
    col->addLayout(footer);

    grip_ = new Grip(this, ink_, card_);
    retranslate();
}

void TagQuickPopover::retranslate() {
    setAccessibleName(localized(QStringLiteral("Tags"), QStringLiteral("标签")));
    if (centre_) {
        const QString tip = localized(QStringLiteral("Tag Management Center"), QStringLiteral("标签管理中心"));
        centre_->setToolTip(tip);
        centre_->setAccessibleName(tip);
    }
    const QString hint = localized(QStringLiteral("Search or type to create..."), QStringLiteral("搜索或输入以创建..."));
    search_->setPlaceholderText(QStringLiteral("🔍  ") + hint);
    search_->setAccessibleName(hint);
    for (auto [button, en, zh] : {std::tuple{cancel_, "Cancel", "取消"}, std::tuple{done_, "Done", "完成"}}) {
        button->setText(localized(QString::fromUtf8(en), QString::fromUtf8(zh)));
        button->setAccessibleName(button->text());
    }
}

void TagQuickPopover::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange || !card_) return;
    // The texts in place; the search as typed and the selection stay.
    retranslate();
    rebuild();
}

void TagQuickPopover::rebuild() {
    rebuildChips();
    rebuildList();
    rebuildSuggestions();
    relayout();
}

void TagQuickPopover::rebuildChips() {
    while (QLayoutItem* item = chipsFlow_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    chipsHolder_->setVisible(!selected_.isEmpty());
    const int n = int(selected_.size());
    const bool collapsed = n >= 4 && !compactExpanded_;
    TagServiceV2* s = service();
    QWidget* box = chipsFlow_->parentWidget();
    for (int i = 0; i < (collapsed ? 2 : n); ++i) {
        auto* chip = new SelectedChip(this, selected_[i], i, s, ink_, dark_);
        chip->setParent(box);
        chipsFlow_->addWidget(chip);
        chip->show();
    }
    if (collapsed) {
        auto* more = new CardButton(QStringLiteral("+%1").arg(n - 2), ink_, false, box);
        more->setObjectName(QStringLiteral("tagQuickMoreChips"));
        more->setAccessibleName(localized(QStringLiteral("Show %1 more tags"), QStringLiteral("再显示 %1 个标签")).arg(n - 2));
        connect(more, &QAbstractButton::clicked, this, [this] { setCompactExpanded(true); });
        chipsFlow_->addWidget(more);
        more->show();
    } else if (compactExpanded_ && n > 3) {
        auto* fold = new CardButton(QStringLiteral("⌃"), ink_, false, box);
        fold->setObjectName(QStringLiteral("tagQuickFoldChips"));
        fold->setAccessibleName(localized(QStringLiteral("Show fewer tags"), QStringLiteral("收起标签")));
        connect(fold, &QAbstractButton::clicked, this, [this] { setCompactExpanded(false); });
        chipsFlow_->addWidget(fold);
        fold->show();
    }
}

void TagQuickPopover::rebuildList() {
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    createRow_ = nullptr;
    const QString query = search_->text().trimmed();
    const QString q = query.toLower();
    QStringList filtered;
    bool equal = false;
    for (const QString& id : allTags_) {
        const QString low = id.toLower();
        if (!q.isEmpty() && !low.contains(q)) continue;
        filtered << id;
        if (low == q) equal = true;
    }
    if (!query.isEmpty() && !equal) {
        auto* create = new CardButton(QStringLiteral("+  ") + localized(QStringLiteral("Create"), QStringLiteral("创建")) +
                                          QStringLiteral(" \"%1\"").arg(query),
                                      ink_, false, list_);
        create->fill = true;
        create->setObjectName(QStringLiteral("tagQuickCreate"));
        create->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(create, &QAbstractButton::clicked, this, [this, query] {
            auto creating = createTag(QPointer<TagQuickPopover>(this), query);
            Q_UNUSED(creating);
        });
        listLayout_->addWidget(create);
        create->show();  // a child added to a shown list stays hidden, and out of the layout, until shown
        createRow_ = create;
    }
    TagServiceV2* s = service();
    for (const QString& id : filtered) {
        auto* row = new CandidateRow(id, selected_.contains(id), parentsOf(s, id), chipFor(s, id, dark_, nullptr), ink_, list_);
        connect(row, &QAbstractButton::clicked, this, [this, id] { toggle(id); });
        listLayout_->addWidget(row);
        row->show();
    }
    if (filtered.isEmpty() && !createRow_) {
        auto* none = smallLabel(localized(QStringLiteral("No matching results"), QStringLiteral("无匹配结果")), withOpacity(ink_, 0.7),
                                list_, 13);
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumHeight(40);
        listLayout_->addWidget(none);
        none->show();
    }
    listLayout_->addStretch(1);
}

void TagQuickPopover::rebuildSuggestions() {
    while (QLayoutItem* item = suggestLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (inner->widget()) inner->widget()->deleteLater();
                delete inner;
            }
        }
        delete item;
    }
    const bool shown = loading_ || !suggestions_.isEmpty();
    suggestHolder_->setVisible(shown);
    if (!shown) return;
    const QColor accent = dark_ ? QColor(QStringLiteral("#9FA8DA")) : QColor(QStringLiteral("#5C6BC0"));
    // Children added to a shown holder stay hidden (and out of its layout) until shown.
    const auto add = [this](QWidget* w) {
        suggestLayout_->addWidget(w);
        w->show();
    };
    add(divider(ink_, suggestHolder_));
    auto* head = smallLabel(QStringLiteral("✦ ") + localized(QStringLiteral("Smart Suggestions"), QStringLiteral("智能推荐")), accent,
                            suggestHolder_, 12);
    QFont hf = head->font();
    hf.setBold(true);
    head->setFont(hf);
    add(head);
    if (loading_) {
        add(smallLabel(QStringLiteral("⟳ ") + localized(QStringLiteral("Getting suggestions…"), QStringLiteral("正在获取建议…")),
                                             withOpacity(ink_, 0.7), suggestHolder_, 12));
        return;
    }
    QList<TagRecommendation> visible;
    for (const TagRecommendation& r : suggestions_)
        if (!selected_.contains(r.tagId)) visible << r;
    auto* box = new QWidget(suggestHolder_);
    auto* flow = new FlowLayout(box, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    const int count = suggestionsExpanded_ ? int(visible.size()) : std::min<int>(4, int(visible.size()));
    const QColor aiBadge = dark_ ? QColor(QStringLiteral("#B388FF")) : QColor(QStringLiteral("#7C4DFF"));
    const QColor ruleBadge = dark_ ? QColor(QStringLiteral("#4DB6AC")) : QColor(QStringLiteral("#00897B"));
    for (int i = 0; i < count; ++i) {
        const TagRecommendation r = visible[i];
        const QString label = r.suggestedName.value_or(r.tagId);
        const bool ai = r.source == QLatin1String("ai");
        QString text = QStringLiteral("+ ") + label;
        if (r.suggestedName) text += QStringLiteral("  ·  ") + localized(QStringLiteral("New tag"), QStringLiteral("新标签"));
        text += QStringLiteral("  ·  ") + (ai ? QStringLiteral("AI") : QStringLiteral("RULE"));
        auto* chip = new CardButton(text, ai ? aiBadge : ruleBadge, false, box);
        chip->setObjectName(QStringLiteral("tagQuickSuggestion"));
        chip->setToolTip(r.reasons.isEmpty() ? QString() : r.reasons.front());
        chip->setAccessibleName(localized(QStringLiteral("Accept suggestion %1"), QStringLiteral("接受建议 %1")).arg(label));
        chip->setAccessibleDescription(text);
        chip->setStyleSheet(QString());
        connect(chip, &QAbstractButton::clicked, this, [this, r] {
            auto accepting = acceptSuggestion(QPointer<TagQuickPopover>(this), r);
            Q_UNUSED(accepting);
        });
        flow->addWidget(chip);
        chip->show();
    }
    if (!suggestionsExpanded_ && visible.size() > 4) {
        auto* more = new CardButton(QStringLiteral("+%1").arg(visible.size() - 4), ink_, false, box);
        more->setAccessibleName(localized(QStringLiteral("Show %1 more suggestions"), QStringLiteral("再显示 %1 条建议")).arg(visible.size() - 4));
        connect(more, &QAbstractButton::clicked, this, [this] { setSuggestionsExpanded(true); });
        flow->addWidget(more);
        more->show();
    } else if (suggestionsExpanded_ && visible.size() > 4) {
        auto* fold = new CardButton(QStringLiteral("⌃"), ink_, false, box);
        fold->setAccessibleName(localized(QStringLiteral("Show fewer suggestions"), QStringLiteral("收起建议")));
        connect(fold, &QAbstractButton::clicked, this, [this] { setSuggestionsExpanded(false); });
        flow->addWidget(fold);
        fold->show();
    }
    suggestLayout_->addWidget(box);
    box->show();
}

void TagQuickPopover::relayout() {
    QWidget* window = parentWidget();
    if (!window || !card_) return;
    setGeometry(window->rect());
    const int width = window->width() < 500 ? std::clamp(window->width() - 16, 280, 520) : width_;
    card_->setFixedWidth(std::max(0, std::min(width, window->width())));
    // The natural height: the list at the height of its rows, the rest as it lays out at this
    // width (the chip rows wrap).
    const int listHeight = list_->layout()->sizeHint().height() + 2;
    scroll_->setFixedHeight(listHeight);
    QLayout* column = card_->layout();
    column->invalidate();
    column->activate();
    const int natural = column->hasHeightForWidth() ? column->heightForWidth(card_->width()) : column->sizeHint().height();
    const int others = natural - listHeight;
    const QRect box = taginput::layoutPopover(placement_, anchorPos_, window->size(), QMargins(), 0, width_, heightOverride_, natural);
    scroll_->setFixedHeight(std::max(36, std::min(listHeight, box.height() - others)));
    const int height = std::max(box.height(), others + 36);
    // A card anchored by its lower edge keeps that edge when it needs more than the box.
    const bool byBottom = window->width() < 500 || !placement_.below;
    card_->setGeometry(box.x(), byBottom ? box.y() + box.height() - height : box.y(), card_->width(), height);
    grip_->move(card_->width() - grip_->width() - 3, card_->height() - grip_->height() - 3);
    grip_->raise();
}

void TagQuickPopover::select(const QString& id) {
    if (!selected_.contains(id)) selected_ << id;
}

void TagQuickPopover::toggle(const QString& tagId) {
    if (selected_.contains(tagId)) selected_.removeOne(tagId);
    else selected_ << tagId;
    search_->clear();
    rebuild();
    search_->setFocus();
}

void TagQuickPopover::removeSelected(const QString& tagId) {
    selected_.removeOne(tagId);
    rebuild();
    search_->setFocus();
}

void TagQuickPopover::reorder(int from, int to) {
    taginput::reorderChips(selected_, from, to);
    rebuild();
}

void TagQuickPopover::setCompactExpanded(bool expanded) {
    compactExpanded_ = expanded;
    rebuild();
    search_->setFocus();
}

void TagQuickPopover::setSuggestionsExpanded(bool expanded) {
    suggestionsExpanded_ = expanded;
    rebuild();
    search_->setFocus();
}

void TagQuickPopover::resizeBy(int dx, int dy) {
    if (parentWidget() && parentWidget()->width() >= 500) width_ = taginput::resizedWidth(width_, dx);
    heightOverride_ = heightOverride_.value_or(placement_.initialMaxHeight) + dy;
    relayout();
}

void TagQuickPopover::showMessage(const QString& text) {
    message_->setText(text);
    message_->setVisible(!text.isEmpty());
    relayout();
}

void TagQuickPopover::applyTags() {
    if (closing_) return;
    const QStringList chosen = selected_;
    auto apply = in_.apply;
    closeAndDispose();
    if (apply) apply(chosen);
}

void TagQuickPopover::closeAndDispose() {
    if (closing_) return;
    QPointer<QWidget> back = restoreFocus_;
    hide(parentWidget());
    if (back) back->setFocus(Qt::PopupFocusReason);
}

QCoro::Task<void> TagQuickPopover::createTag(QPointer<TagQuickPopover> self, QString text) {
    if (!self || self->closing_) co_return;
    const QString c = taginput::canon(text);
    if (c.isEmpty()) co_return;
    QString id = self->index_.value(c.toLower());
    if (id.isEmpty()) {
        TagServiceV2* s = self->service();
        if (!s) {
            self->showMessage(localized(QStringLiteral("The vault is closed: the tag was not created."),
                                        QStringLiteral("笔记库已关闭：标签未创建。")));
            co_return;
        }
        CreatedTag made;
        try {
            // A tag of that id in the recycle bin comes back with all it had, never replaced.
            auto creating = createOrReuseTag(*s, c);
            made = co_await std::move(creating);
        } catch (const std::exception& e) {
            if (self) self->showMessage(localized(QStringLiteral("The tag could not be created: %1"), QStringLiteral("无法创建标签：%1")).arg(errorText(e)));
            co_return;
        }
        if (!self || made.id.isEmpty()) co_return;
        id = made.id;
        if (!self->index_.contains(id.toLower())) {
            self->index_.insert(id.toLower(), id);
            self->allTags_ << id;
        }
    }
    if (self->closing_) co_return;
    self->select(id);
    self->showMessage(QString());
    self->search_->clear();
    self->rebuild();
    self->search_->setFocus();
}

QCoro::Task<void> TagQuickPopover::acceptSuggestion(QPointer<TagQuickPopover> self, TagRecommendation r) {
    if (!self || self->closing_) co_return;
    const QString key = r.tagId.toLower();
    QString id = self->index_.value(key);
    if (id.isEmpty()) {
        TagServiceV2* s = self->service();
        if (!s) co_return;
        CreatedTag made;
        try {
            auto creating = createOrReuseTag(*s, r.tagId);
            made = co_await std::move(creating);
            if (made.how == TagCreation::created && self) {
                auto styling = s->setStyle(made.id, SmartPresets::suggestForName(r.suggestedName.value_or(r.tagId)));
                co_await std::move(styling);
            }
        } catch (const std::exception& e) {
            if (self) self->showMessage(localized(QStringLiteral("The tag could not be created: %1"), QStringLiteral("无法创建标签：%1")).arg(errorText(e)));
            co_return;
        }
        if (!self || made.id.isEmpty()) co_return;
        id = made.id;
        if (!self->index_.contains(key)) {
            self->index_.insert(key, id);
            self->allTags_ << id;
        }
    }
    if (self->closing_) co_return;
    self->select(id);
    self->suggestions_.removeIf([&](const TagRecommendation& x) { return x.tagId == r.tagId; });
    self->rebuild();
    self->search_->setFocus();
}

QCoro::Task<void> TagQuickPopover::fetchSuggestions(QPointer<TagQuickPopover> self) {
    QList<TagRecommendation> answer;
    bool ok = true;
    try {
        auto asking = self->in_.recommend();
        answer = co_await std::move(asking);
    } catch (const std::exception& e) {
        ok = false;
        log::info(kTag, QStringLiteral("suggestions failed: %1").arg(errorText(e)));
    }
    // An answer after the card closed is dropped.
    if (!self || self->closing_) co_return;
    self->loading_ = false;
    if (ok) {
        self->suggestions_.clear();
        for (const TagRecommendation& r : answer) {
            if (self->suggestions_.size() >= 5) break;
            if (!self->selected_.contains(r.tagId)) self->suggestions_ << r;
        }
    }
    const bool hadFocus = self->search_->hasFocus();
    self->rebuild();
    if (hadFocus) self->search_->setFocus();
}

void TagQuickPopover::openParentPicker(const QString& tagId, QWidget* anchor) {
    if (picker_) delete picker_.data();
    QWidget* window = parentWidget();
    if (!anchor || !window || !anchor->isVisible()) return;
    auto* picker = new TagParentPicker(tagId, anchor->mapTo(window, QPoint(0, 0)), paper_, ink_, in_.tags, window);
    picker_ = picker;
    QPointer<TagQuickPopover> self(this);
    connect(picker, &TagParentPicker::closed, this, [self] {
        if (!self) return;
        self->rebuild();  // the chips show the parents as they are now
        self->search_->setFocus();
    });
    picker->show();
    picker->raise();
}

std::vector<QAbstractButton*> TagQuickPopover::rows() const {
    std::vector<QAbstractButton*> out;
    for (int i = 0; i < listLayout_->count(); ++i)
        if (auto* b = qobject_cast<QAbstractButton*>(listLayout_->itemAt(i)->widget()))
            if (b != createRow_) out.push_back(b);
    return out;
}

std::vector<QAbstractButton*> TagQuickPopover::suggestionChips() const {
    std::vector<QAbstractButton*> out;
    for (QAbstractButton* b : suggestHolder_->findChildren<QAbstractButton*>(QStringLiteral("tagQuickSuggestion")))
        if (!b->property("gone").toBool()) out.push_back(b);
    return out;
}

std::vector<QWidget*> TagQuickPopover::chips() const {
    std::vector<QWidget*> out;
    for (int i = 0; i < chipsFlow_->count(); ++i)
        if (QWidget* w = chipsFlow_->itemAt(i)->widget())
            if (w->objectName() == QLatin1String("tagQuickChip")) out.push_back(w);
    return out;
}

void TagQuickPopover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        closeAndDispose();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TagQuickPopover::mousePressEvent(QMouseEvent* event) {
    if (card_ && !card_->geometry().contains(event->position().toPoint())) {
        closeAndDispose();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool TagQuickPopover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && !closing_) relayout();
    return QWidget::eventFilter(watched, event);
}

bool TagQuickPopover::focusNextPrevChild(bool next) { return cycleFocus(card_, next); }

// ---------------------------------------------------------------------------------------------

TagParentPicker::TagParentPicker(QString tagId, QPoint anchor, QColor paper, QColor ink, std::function<TagServiceV2*()> tags,
                                 QWidget* window)
    : QWidget(window), tagId_(std::move(tagId)), anchor_(anchor), paper_(paper), ink_(ink), tags_(std::move(tags)) {
    setObjectName(QStringLiteral("tagParentPicker"));
    setAccessibleName(localized(QStringLiteral("Parents"), QStringLiteral("所属")));
    setGeometry(window->rect());
    if (TagServiceV2* s = tags_ ? tags_() : nullptr) {
        selected_ = parentsOf(s, tagId_);
        candidates_ = taginput::parentCandidates(s->graph(), tagId_);
    }
    card_ = new QFrame(this);
    card_->setObjectName(QStringLiteral("tagParentCard"));
    card_->setStyleSheet(QStringLiteral("#tagParentCard{background:%1;border:1px solid %2;border-radius:10px;}"
                                        "QLabel,QCheckBox{color:%3;background:transparent;}"
                                        "QCheckBox:focus{background:%4;border-radius:4px;}"
                                        "QScrollArea{background:transparent;border:none;}"
                                        "QScrollArea > QWidget > QWidget{background:transparent;}")
                             .arg(paper_.name(), withOpacity(ink_, 0.25).name(QColor::HexArgb), ink_.name(),
                                  withOpacity(ink_, 0.12).name(QColor::HexArgb)));
    auto* shadow = new QGraphicsDropShadowEffect(card_);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 70));
    card_->setGraphicsEffect(shadow);
    auto* col = new QVBoxLayout(card_);
    col->setContentsMargins(10, 8, 10, 8);
    col->setSpacing(4);
    const QString head = localized(QStringLiteral("Parents"), QStringLiteral("所属"));
    auto* title = smallLabel(head.toUpper() + QStringLiteral(" · ") + tagId_, withOpacity(ink_, 0.8), card_, 11);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    col->addWidget(title);
    auto* scroll = new QScrollArea(card_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* inner = new QWidget;
    rows_ = new QVBoxLayout(inner);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(2);
    scroll->setWidget(inner);
    col->addWidget(scroll, 1);
    message_ = smallLabel(QString(), QColor(QStringLiteral("#C62828")), card_, 12);
    message_->setWordWrap(true);
    message_->hide();
    col->addWidget(message_);
    rebuild();
    const QPoint at = taginput::placeParentPicker(anchor_, window->size());
    const int h = std::min(400, std::max(80, inner->sizeHint().height() + title->sizeHint().height() + 40));
    card_->setGeometry(at.x(), std::max(0, at.y()), 260, h);
    const auto boxes = this->boxes();
    for (QAbstractButton* b : boxes)
        if (b->isEnabled()) {
            b->setFocus(Qt::PopupFocusReason);
            break;
        }
}

std::vector<QAbstractButton*> TagParentPicker::boxes() const {
    std::vector<QAbstractButton*> out;
    for (int i = 0; i < rows_->count(); ++i)
        if (auto* b = qobject_cast<QAbstractButton*>(rows_->itemAt(i)->widget())) out.push_back(b);
    return out;
}

QString TagParentPicker::message() const { return message_->isVisible() ? message_->text() : QString(); }

void TagParentPicker::rebuild() {
    TagServiceV2* s = tags_ ? tags_() : nullptr;
    const std::vector<QAbstractButton*> existing = boxes();
    if (existing.empty()) {
        if (candidates_.isEmpty()) {
            QLabel* none = smallLabel(localized(QStringLiteral("No available parent tags"), QStringLiteral("没有可用的父标签")),
                                      withOpacity(ink_, 0.7), rows_->parentWidget(), 12);
            rows_->addWidget(none);
            none->show();
            return;
        }
        // The candidates are fixed for the picker's life: one box each, kept, so the keyboard stays.
        for (const QString& id : candidates_) {
            auto* box = new QCheckBox(id, rows_->parentWidget());
            box->setAccessibleName(id);
            connect(box, &QAbstractButton::clicked, this, [this, id] { toggleParent(id); });
            rows_->addWidget(box);
            box->show();
        }
        rows_->addStretch(1);
    }
    const std::vector<QAbstractButton*> all = boxes();
    for (int i = 0; i < int(all.size()) && i < int(candidates_.size()); ++i) {
        QAbstractButton* box = all[i];
        const QString& id = candidates_[i];
        // The tag graph decides what is ticked, whatever the box did on its own.
        box->setChecked(selected_.contains(id));
        const bool cycle = s && !selected_.contains(id) && s->graph().wouldCreateCycle(tagId_, id).hasCycle;
        const QString tip = cycle ? localized(QStringLiteral("Would create a cycle"), QStringLiteral("会形成循环")) : QString();
        box->setText(cycle ? QStringLiteral("⚠ ") + id : id);
        box->setToolTip(tip);
        box->setAccessibleDescription(tip);
        box->setEnabled(!cycle);
    }
}

void TagParentPicker::toggleParent(const QString& id) {
    TagServiceV2* s = tags_ ? tags_() : nullptr;
    if (!s) return;
    if (selected_.contains(id)) {
        auto removing = s->removeParent(tagId_, id);
        Q_UNUSED(removing);
        selected_.removeOne(id);
    } else if (s->graph().wouldCreateCycle(tagId_, id).hasCycle) {
        message_->setText(localized(QStringLiteral("Cannot add: would create a cycle"), QStringLiteral("无法添加：会形成循环")));
        message_->show();
        if (messageTimer_) Clock::current().cancel(messageTimer_);
        QPointer<TagParentPicker> self(this);
        messageTimer_ = Clock::current().schedule(2000, [self] {
            if (!self) return;
            self->messageTimer_ = 0;
            self->message_->hide();
        });
        rebuild();
        return;
    } else {
        try {
            auto adding = s->addParent(tagId_, id);  // the graph changes before the save waits
            Q_UNUSED(adding);
        } catch (const std::exception& e) {
            message_->setText(errorText(e));
            message_->show();
            return;
        }
        selected_.prepend(id);
    }
    rebuild();
}

void TagParentPicker::dismiss() {
    if (messageTimer_) Clock::current().cancel(messageTimer_);
    messageTimer_ = 0;
    QWidget::hide();
    emit closed();
    deleteLater();
}

void TagParentPicker::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TagParentPicker::mousePressEvent(QMouseEvent* event) {
    if (!card_->geometry().contains(event->position().toPoint())) {
        dismiss();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool TagParentPicker::focusNextPrevChild(bool next) { return cycleFocus(card_, next); }

}  // namespace skerrow
