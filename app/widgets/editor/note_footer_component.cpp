#include "widgets/editor/note_footer_component.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/common/theme_roles.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace skerrow {

namespace {

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

double easeInOut(double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }

// Points right when collapsed and down when expanded, turning with the list's fade.
class Chevron : public QToolButton {
public:
    Chevron(std::function<double()> shown, QWidget* parent) : QToolButton(parent), shown_(std::move(shown)) {
        setFixedSize(24, 24);
        setAutoRaise(true);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(-90.0 * (1.0 - shown_()));
        p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF pts[] = {{-4, -2}, {0, 2}, {4, -2}};
        p.drawPolyline(pts, 3);
    }

private:
    std::function<double()> shown_;
};

QToolButton* makeTab(QWidget* parent, const QString& objectName) {
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    auto* h = new QHBoxLayout(b);
    h->setContentsMargins(8, 2, 6, 2);
    h->setSpacing(6);
    auto* label = new QLabel(b);
    label->setObjectName(QStringLiteral("tabLabel"));
    auto* badge = new QLabel(b);
    badge->setObjectName(QStringLiteral("tabCount"));
    badge->setAlignment(Qt::AlignCenter);
    for (QLabel* l : {label, badge}) {
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(l);
    }
    // A tool button's own size ignores its layout.
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

}  // namespace

bool NoteFooterViewModel::sameAs(const NoteFooterViewModel& o) const {
    return nodeId == o.nodeId && noteId == o.noteId && paperColorHex == o.paperColorHex && inkColorHex == o.inkColorHex &&
           incoming == o.incoming && outgoing == o.outgoing;
}

LinkRowColors NoteFooterWidget::colorsFor(const QString& paperHex, const QString& inkHex) {
    const QColor paper = QVcolorFromHex(paperHex.isEmpty() ? QStringLiteral("#FFFFFF") : paperHex);
    const QColor ink = inkHex.trimmed().isEmpty() ? QVgetHighContrastInkColor(paper) : QVcolorFromHex(inkHex);
    return {ink, QVgetSubtleInkColor(paper)};
}

NoteFooterWidget::NoteFooterWidget(QWidget* parent) : QWidget(parent), in_(std::make_shared<NoteFooterInputs>()) {
    setObjectName(QStringLiteral("noteFooter"));
    fade_ = std::make_unique<ShareFade>(0.0, kFadeMs, easeInOut, [this] { return seen(); }, [this] { applyShown(); });
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(4);

    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("noteFooterHeader"));
    header_->setAttribute(Qt::WA_Hover);
    header_->installEventFilter(this);
    header_->setCursor(Qt::PointingHandCursor);
    auto* h = new QHBoxLayout(header_);
    h->setContentsMargins(8, 6, 6, 6);
    h->setSpacing(6);
    linkIcon_ = new QLabel(iconGlyph(QStringLiteral("link")), header_);
    linkIcon_->setFont(iconFont(16));
    linkIcon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(linkIcon_);
    incomingTab_ = makeTab(header_, QStringLiteral("footerIncomingTab"));
    outgoingTab_ = makeTab(header_, QStringLiteral("footerOutgoingTab"));
    h->addWidget(incomingTab_);
    h->addWidget(outgoingTab_);
    h->addStretch(1);
    chevron_ = new Chevron([this] { return fade_->value(); }, header_);
    chevron_->setObjectName(QStringLiteral("footerChevron"));
    h->addWidget(chevron_);
    layout_->addWidget(header_);
    connect(incomingTab_, &QToolButton::clicked, this, [this] { selectTab(LinkDirection::incoming); });
    connect(outgoingTab_, &QToolButton::clicked, this, [this] { selectTab(LinkDirection::outgoing); });
    connect(chevron_, &QToolButton::clicked, this, [this] { toggle(); });

    list_ = new QWidget(this);
    list_->setObjectName(QStringLiteral("noteFooterList"));
    new QVBoxLayout(list_);
    list_->layout()->setContentsMargins(4, 2, 4, 0);
    list_->layout()->setSpacing(0);
    listFade_ = new QGraphicsOpacityEffect(list_);
    list_->setGraphicsEffect(listFade_);
    layout_->addWidget(list_);
    list_->hide();
    header_->hide();
}

QToolButton* NoteFooterWidget::tab(LinkDirection d) const { return d == LinkDirection::incoming ? incomingTab_ : outgoingTab_; }

void NoteFooterWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && built_) rebuild();
}

void NoteFooterWidget::setInputs(std::shared_ptr<const NoteFooterInputs> inputs) {
    const bool lookChanged = !in_ || !inputs || in_->paperColorHex != inputs->paperColorHex || in_->fontColorHex != inputs->fontColorHex;
    in_ = inputs ? std::move(inputs) : std::make_shared<NoteFooterInputs>();
    if (lookChanged && built_) rebuild();
}

void NoteFooterWidget::setLinks(const std::vector<BacklinkEntry>& incoming, const std::vector<BacklinkEntry>& outgoing) {
    if (built_ && incoming == incoming_ && outgoing == outgoing_) return;
    incoming_ = incoming;
    outgoing_ = outgoing;
    rebuild();
}

void NoteFooterWidget::selectTab(LinkDirection d) {
    const bool changed = d != direction_;
    direction_ = d;
    if (changed) rebuildList();
    if (!expanded_) {
        expanded_ = true;
        startFade();
    }
    restyle();
}

void NoteFooterWidget::toggle() {
    expanded_ = !expanded_;
    startFade();
    restyle();
}

bool NoteFooterWidget::seen() const {
    const QWidget* w = window();
    return isVisible() && w && w->isActiveWindow();
}

void NoteFooterWidget::startFade() { fade_->moveTo(expanded_ ? 1.0 : 0.0); }

void NoteFooterWidget::applyShown() {
    const double shown = fade_->value();
    listFade_->setOpacity(shown);
    listFade_->setEnabled(shown < 1.0);
    const bool visible = !isEmpty() && (expanded_ || shown > 0.0);
    if (list_->isVisibleTo(this) != visible) {
        list_->setVisible(visible);
        resized();
    }
    chevron_->update();
}

void NoteFooterWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    fade_->land();
}

bool NoteFooterWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == header_) {
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            toggle();
            return true;
        }
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) header_->update();
        if (event->type() == QEvent::Paint) {
            QPainter p(header_);
            if (header_->underMouse()) {
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(faded(colorsFor(in_->paperColorHex, in_->fontColorHex).ink, 0.05));
                p.drawRoundedRect(header_->rect(), 6, 6);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NoteFooterWidget::mousePressEvent(QMouseEvent* event) { event->accept(); }

void NoteFooterWidget::paintEvent(QPaintEvent*) {
    if (isEmpty()) return;
    QPainter p(this);
    const LinkRowColors c = colorsFor(in_->paperColorHex, in_->fontColorHex);
    p.setPen(QPen(faded(c.subtle, 0.25), 1));
    p.drawLine(QPointF(0, 23.5), QPointF(width(), 23.5));
}

void NoteFooterWidget::restyle() {
    const LinkRowColors c = colorsFor(in_->paperColorHex, in_->fontColorHex);
    linkIcon_->setStyleSheet(QStringLiteral("color:%1;").arg(rgba(faded(c.ink, 0.6))));
    static_cast<Chevron*>(chevron_)->color = faded(c.ink, 0.6);
    chevron_->setAccessibleName(expanded_ ? localized(QStringLiteral("Collapse links"), QStringLiteral("收起链接"))
                                          : localized(QStringLiteral("Expand links"), QStringLiteral("展开链接")));
    for (LinkDirection d : {LinkDirection::incoming, LinkDirection::outgoing}) {
        QToolButton* b = tab(d);
        const bool selected = d == direction_;
        b->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:6px;background:%1;}")
                             .arg(rgba(faded(c.ink, selected ? 0.12 : 0.06))));
        auto* label = b->findChild<QLabel*>(QStringLiteral("tabLabel"));
        QFont f = label->font();
        f.setPointSizeF(10);
        f.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        label->setFont(f);
        label->setStyleSheet(QStringLiteral("color:%1;").arg(rgba(faded(c.ink, selected ? 0.9 : 0.6))));
        auto* badge = b->findChild<QLabel*>(QStringLiteral("tabCount"));
        QFont bf = f;
        bf.setPointSizeF(8);
        badge->setFont(bf);
        badge->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:6px;padding:0px 5px;")
                                 .arg(rgba(faded(c.ink, 0.7)), rgba(faded(c.ink, 0.1))));
        b->setChecked(selected);
        b->setAccessibleDescription(selected ? localized(QStringLiteral("selected"), QStringLiteral("已选中")) : QString());
    }
}

void NoteFooterWidget::retranslate() {
    setAccessibleName(localized(QStringLiteral("Note links"), QStringLiteral("笔记链接")));
    const std::pair<LinkDirection, QString> names[] = {
        {LinkDirection::incoming, localized(QStringLiteral("Incoming"), QStringLiteral("入站"))},
        {LinkDirection::outgoing, localized(QStringLiteral("Outgoing"), QStringLiteral("出站"))}};
    for (const auto& [d, name] : names) {
        QToolButton* b = tab(d);
        const size_t count = d == LinkDirection::incoming ? incoming_.size() : outgoing_.size();
        b->findChild<QLabel*>(QStringLiteral("tabLabel"))->setText(name);
        b->findChild<QLabel*>(QStringLiteral("tabCount"))->setText(QString::number(count));
        b->setAccessibleName(name + QLatin1Char(' ') + QString::number(count));
        b->layout()->activate();
        b->setFixedSize(b->layout()->sizeHint());
    }
}

void NoteFooterWidget::rebuild() {
    built_ = true;
    // Without links the footer is nothing at all: no header, no margins.
    layout_->setContentsMargins(0, isEmpty() ? 0 : 24, 0, isEmpty() ? 0 : 12);
    header_->setVisible(!isEmpty());
    retranslate();
    restyle();
    rebuildList();
    applyShown();
    resized();
    update();
}

// The page sets the footer's geometry; it is told the height changed.
void NoteFooterWidget::resized() {
    list_->layout()->activate();
    layout_->activate();
    updateGeometry();
    if (in_->heightChanged) in_->heightChanged();
}

void NoteFooterWidget::rebuildList() {
    auto* col = static_cast<QVBoxLayout*>(list_->layout());
    discardLinkRows(col);
    const LinkRowColors c = colorsFor(in_->paperColorHex, in_->fontColorHex);
    const bool out = direction_ == LinkDirection::outgoing;
    const std::vector<BacklinkEntry>& links = out ? outgoing_ : incoming_;
    if (links.empty()) {
        auto* none = new QLabel(out ? localized(QStringLiteral("No outgoing links"), QStringLiteral("暂无出站链接"))
                                    : localized(QStringLiteral("No incoming links"), QStringLiteral("暂无入站链接")),
                                list_);
        none->setObjectName(QStringLiteral("footerEmptyLine"));
        QFont f = none->font();
        f.setItalic(true);
        f.setPointSizeF(11);
        none->setFont(f);
        none->setStyleSheet(QStringLiteral("color:%1;padding:4px 8px;").arg(rgba(faded(c.subtle, 0.5))));
        col->addWidget(none);
        none->show();
    } else {
        auto* caption = new QLabel(out ? localized(QStringLiteral("Notes referenced by this page"), QStringLiteral("此页引用的笔记"))
                                       : localized(QStringLiteral("Notes referencing this page"), QStringLiteral("引用此页的笔记")),
                                   list_);
        caption->setObjectName(QStringLiteral("footerCaption"));
        QFont f = caption->font();
        f.setPointSizeF(10);
        caption->setFont(f);
        caption->setStyleSheet(QStringLiteral("color:%1;padding:2px 8px;").arg(rgba(faded(c.ink, 0.4))));
        col->addWidget(caption);
        caption->show();
        // The tap goes through the inputs of the moment it happens.
        QPointer<NoteFooterWidget> self = this;
        const auto open = [self](const BacklinkEntry& e) {
            if (self && self->in_->openLink) self->in_->openLink(e);
        };
        for (const BacklinkEntry& e : links) {
            QPushButton* row = buildNoteLinkRow(list_, e, direction_, c, open);
            col->addWidget(row);
            row->show();
        }
    }
    if (list_->isVisibleTo(this)) resized();
}

NoteFooterComponentBuilder::NoteFooterComponentBuilder(NoteFooterInputs inputs)
    : in_(std::make_shared<const NoteFooterInputs>(std::move(inputs))) {}

void NoteFooterComponentBuilder::setInputs(NoteFooterInputs inputs) {
    in_ = std::make_shared<const NoteFooterInputs>(std::move(inputs));
    if (widget_) widget_->setInputs(in_);
}

std::unique_ptr<kit::ViewModel> NoteFooterComponentBuilder::createViewModel(const kit::BuildContext& context, const kit::NodePtr& node) {
    const auto* footer = dynamic_cast<const NoteFooterNode*>(node.get());
    if (!footer) return nullptr;
    auto vm = std::make_unique<NoteFooterViewModel>();
    vm->nodeId = node->id();
    vm->node = node;
    vm->style = context.styleSheet.resolve(context.document, *node);
    vm->noteId = footer->noteId();
    vm->incoming = footer->incomingLinks();
    vm->outgoing = footer->outgoingLinks();
    vm->paperColorHex = in_->paperColorHex;
    vm->inkColorHex = in_->fontColorHex;
    return vm;
}

std::unique_ptr<kit::BlockComponent> NoteFooterComponentBuilder::createComponent(const kit::BuildContext& context, kit::ViewModel& vm) {
    auto* model = dynamic_cast<NoteFooterViewModel*>(&vm);
    if (!model || !context.widgetForKey) return nullptr;
    auto* widget = qobject_cast<NoteFooterWidget*>(context.widgetForKey(QStringLiteral("note_footer"), [] { return new NoteFooterWidget(); }));
    if (!widget) return nullptr;
    widget->setInputs(in_);
    widget->setLinks(model->incoming, model->outgoing);
    widget_ = widget;
    return std::make_unique<kit::HostedWidgetComponent>(vm.style, widget, false);
}

}  // namespace skerrow
